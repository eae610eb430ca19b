// Fixed assets and production lots on a database (both engines): a purchase
// generating its asset codes with the monthly credit dates, the monthly
// depreciation with its movements and balances, a write-off closing, the
// transfers out and back, the closing of production lots with their raw
// materials, and the cutting order of an item.
#include <gtest/gtest.h>

#include "assets/fixed/bensNotaMotor.h"
#include "assets/fixed/dmCalcDepreciacaoBens.h"
#include "assets/production/dmFecharLoteProducao.h"
#include "assets/production/dmTransfEtapaProducao.h"
#include "assets/production/ordemCorte.h"
#include "assets/portaBensAtivos.h"
#include "commercial/notes/confirmacaoNota.h"
#include "base/datas.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

namespace bens_producao_test {

using num::Decimal;

// Base of the database tests here. Int and Num turn a NULL into 0, so a test that must tell NULL
// from zero asks Valor(...).isNull() instead.
class AssetsProductionE2E : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    bens::RegistraRotinasBens();
    // Credit over 48 months and a generated suffix of 4 digits, which the expected dates and codes
    // below depend on. An UPDATE that finds no such key changes nothing and raises no error, so
    // both rows must already be there after the base SetUp.
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 48 WHERE CHAVE = 'QTDMESESCIAP'"));
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 4 WHERE CHAVE = 'QTDDIGGERBEM'"));
  }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // Trimmed so that padding of a character column cannot make a comparison fail on one engine
  // only.
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // An asset of product 45 bought for 1200.
  void Bem(const QString& codBem, double valor = 1200) {
    Insere(QStringLiteral("TCIBEM"), {{"CODPROD", 45}, {"CODBEM", codBem}, {"VLRAQUISICAO", valor}, {"VLRDEP", valor},
                                      {"VLRSALDO", 0}, {"NUNOTA", 100}, {"NUMCONTRATO", 0}});
  }
};

// Follows one confirmed purchase of 3 units from the proposed initials to the asset rows, their
// links to the note item and their locations, then asks again to show that a covered item yields
// no more codes.
TEST_P(AssetsProductionE2E, CompraGeraCodigosComDatasDoCiap) {
  Produto(45, {{"USOPROD", "I"}, {"TEMCIAP", "S"}});
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Nota(123, 10, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"DTENTSAI", Dt(2024, 3, 15)}, {"NUMNOTA", 77},
                                             {"VLRNOTA", 3000}, {"VLRICMS", 360}});
  Item(123, 1, 45, 3, 1000, {{"USOPROD", "I"}, {"VLRICMS", 360}});
  bens::TBensNotaMotor motor(*dm);
  // The initials are the note padded to 8 digits and the product padded to 6: 123 and 45 give
  // 00000123-000045.
  EXPECT_EQ(bens::TBensNotaMotor::IniciaisPropostas(123, 45), QStringLiteral("00000123-000045"));
  // One code per unit of the item: the initials plus a sequence of QTDDIGGERBEM digits, so 3 units
  // end in 0001 to 0003.
  const QStringList codigos = motor.GeraBensAutomaticamente(
      123, 1, 45, bens::TBensNotaMotor::Numeracao::InicialSequencia, QStringLiteral("00000123-000045"), 0);
  EXPECT_EQ(codigos, (QStringList{QStringLiteral("00000123-000045-0001"), QStringLiteral("00000123-000045-0002"),
                                  QStringLiteral("00000123-000045-0003")}));
  // The month of entry counts as the first of the 48, so an entry on 15 March 2024 runs from
  // 2024-03-01 to 2028-02-01, not to March 2028.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE NUNOTA = 123 AND TEMDEPRECIACAO = 'S'"
                               " AND DTINIREFCIAP = '2024-03-01' AND DTFIMREFCIAP = '2028-02-01' AND QTDMESESCIAP = 48")),
            3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 123 AND SEQUENCIA = 1")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCILOC WHERE NUNOTA = 123")), 3);
  // The item's ICMS is shared among its units: 360 / 3 = 120 for each asset.
  EXPECT_EQ(Int(QStringLiteral("SELECT CAST(VLRICMSCIAP AS INTEGER) FROM TCIBEM WHERE CODBEM = '00000123-000045-0002'")), 120);
  // Nothing left to generate.
  EXPECT_TRUE(motor.GeraBensAutomaticamente(123, 1, 45, bens::TBensNotaMotor::Numeracao::InicialSequencia,
                                            QStringLiteral("X"), 0)
                  .isEmpty());
}

TEST_P(AssetsProductionE2E, CompraSemCiapOuNaoConfirmada) {
  // The first three fields are the input: the product's TEMCIAP, the note's status and the ICMS.
  // The last two are what the asset must show: whether it has credit dates, and its
  // TEMDEPRECIACAO.
  struct Caso { const char* temCiap; const char* status; double icms; bool ciap; const char* temDep; };
  // Each case misses just one condition for the credit dates: the status, the product's flag or
  // the ICMS. TEMDEPRECIACAO turns to "N" only in the case with status "A"; the other two keep "S"
  // without any credit.
  const Caso casos[] = {{"S", "A", 360, false, "N"}, {"N", "L", 360, false, "S"}, {"S", "L", 0, false, "S"}};
  Produto(45, {{"USOPROD", "I"}});
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  qint64 nota = 300;
  for (const Caso& c : casos) {
    Exec(QStringLiteral("UPDATE TGFPRO SET TEMCIAP = '%1' WHERE CODPROD = 45").arg(QLatin1String(c.temCiap)));
    // Every case gets its own note, from 301 on, and an asset code built from it, so rows of an
    // earlier case cannot answer for a later one.
    Nota(++nota, 10, QStringLiteral("C"),
         {{"STATUSNOTA", c.status}, {"DTENTSAI", Dt(2024, 3, 15)}, {"VLRNOTA", 1000}, {"VLRICMS", c.icms}});
    Item(nota, 1, 45, 1, 1000, {{"USOPROD", "I"}, {"VLRICMS", c.icms}});
    bens::TBensNotaMotor(*dm).GravaBensCompra(nota, 1, 45, {bens::NovoBem{QStringLiteral("B%1").arg(nota), {}, {}, 0}});
    const QString w = QStringLiteral(" FROM TCIBEM WHERE CODBEM = 'B%1'").arg(nota);
    // Asked through Valor because Int would turn a missing date into 0.
    EXPECT_EQ(Valor(QStringLiteral("SELECT DTINIREFCIAP") + w).isNull(), !c.ciap) << nota;
    EXPECT_EQ(Txt(QStringLiteral("SELECT TEMDEPRECIACAO") + w), QLatin1String(c.temDep)) << nota;
  }
}

TEST_P(AssetsProductionE2E, CodigosETextos) {
  struct Caso { const char* texto; const char* erro; };
  // A null message means the text is accepted, the empty text included. Positions count from 1 and
  // the first bad character is the one reported: "A\nB\rC" stops at the line feed in position 2
  // and never gets to the Enter.
  const Caso casos[] = {{"", nullptr},
                        {"ABC", nullptr},
                        {" ABC", "Código do Bem possui Espaço em Branco no início."},
                        {"ABC ", "Código do Bem possui Espaço em Branco no final."},
                        {"A\nB\rC", "Código do Bem possui caracter inválido (Line Feed) na posição 2."},
                        {"AB\rC", "Código do Bem possui caracter inválido (Enter) na posição 3."}};
  for (const Caso& c : casos) {
    // Both directions are checked: a text accepted against expectation fails after the call, and
    // an unexpected refusal fails in the handler.
    try {
      bens::ValidaTextoCodigo(QStringLiteral("Código do Bem"), QString::fromUtf8(c.texto));
      EXPECT_EQ(c.erro, nullptr) << c.texto;
    } catch (const Exception& e) {
      ASSERT_NE(c.erro, nullptr) << c.texto;
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro));
    }
  }
  struct Mes { int meses; QDate data; QDate esperado; };
  // The starting month counts as month 1 and the result is the first day of the last month: 1
  // month from 15 March 2024 gives 1 March, and 12 months from 31 December 2024 give 1 November
  // 2025. Counts of 0 and -1 give no date.
  const Mes meses[] = {{48, {2024, 3, 15}, {2028, 2, 1}}, {1, {2024, 3, 15}, {2024, 3, 1}},
                       {12, {2024, 12, 31}, {2025, 11, 1}}, {0, {2024, 3, 15}, {}}, {-1, {2024, 3, 15}, {}}};
  for (const Mes& m : meses) {
    const TDateTime r = PrimeiroDiaAposMeses(m.meses, os::FromQDate(m.data));
    // A result of 0 or less stands for no date. It is mapped to an invalid QDate, which equals the
    // empty one in the table.
    EXPECT_EQ(r > 0 ? os::ToQDate(r) : QDate(), m.esperado) << m.meses;
  }
  // The generated sequence needs QTDDIGGERBEM within 1 to 10.
  for (int digitos : {0, 11}) {
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = %1 WHERE CHAVE = 'QTDDIGGERBEM'").arg(digitos));
    try {
      // The test inserts no note 1, so the message about the parameter has to come before anything
      // that needs the note.
      bens::TBensNotaMotor(*dm).GeraBensAutomaticamente(1, 1, 1, bens::TBensNotaMotor::Numeracao::Sequencial, {}, 0);
      ADD_FAILURE() << digitos;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Parâmetro QTDDIGGERBEM"))) << digitos;
    }
  }
}

// One asset is taken from January to June, and each step builds on the rows the earlier months
// left, so the blocks cannot be reordered. The monthly amount is 1200 x 12 % / 12 = 12 throughout.
TEST_P(AssetsProductionE2E, DepreciacaoMensalMovimentosESaldos) {
  Bem(QStringLiteral("D1"));
  Insere(QStringLiteral("TCITAX"), {{"CODPROD", 45}, {"CODBEM", "<TODOS>"}, {"DTINICIO", Dt(2020, 1, 1)}, {"TAXA", 12}});
  TdmCalcDepreciacaoBens calc;
  // Every call passes the same two values of 1200, so a change in a later month's result can only
  // come from the rows in the database.
  auto mes = [&](int m) {
    calc.CalculaDepreciacao(45, QStringLiteral("D1"), QDate(2024, m, 1), {}, Decimal::Inteiro(1200),
                            Decimal::Inteiro(1200), Decimal());
  };
  for (int m = 1; m <= 3; ++m) mes(m);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE CODBEM = 'D1' AND TIPMOV = 'A' AND VLRDEP = 12"
                               " AND SEQUENCIA = 1")),
            3);
  // Depreciation adds up in TOTALDEP (3 x 12 = 36) and leaves SALDO at 1200; what is still to
  // depreciate is the difference of the two.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT TOTALDEP FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-03-01'")), 36);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SALDO FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-03-01'")), 1200);
  // A month computed again changes nothing.
  mes(2);
  // February is computed again while March already exists. There must be no fourth row, and
  // February's own total stays 24, neither 36 nor a restart at 12.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE CODBEM = 'D1'")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCISAL WHERE CODBEM = 'D1'")), 3);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT TOTALDEP FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-02-01'")), 24);
  // A value movement on the 16th moves only the month's closing balance; one
  // on the 15th enters the month's base.
  Insere(QStringLiteral("TCIMOV"), {{"CODPROD", 45}, {"CODBEM", "D1"}, {"REFERENCIA", Dt(2024, 4, 1)}, {"SEQUENCIA", 1},
                                    {"TIPMOV", "B"}, {"DTMOVTO", Dt(2024, 4, 16)}, {"VALOR", 100}, {"TIPO", 1}});
  // The base for April is still 1200, so the month gives 12 and not 13, while the closing balance
  // takes the 100 and becomes 1300. The typed movement already holds SEQUENCIA 1, so the
  // depreciation is written as 2.
  mes(4);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDEP FROM TCIMOV WHERE CODBEM = 'D1' AND TIPMOV = 'A' AND REFERENCIA = '2024-04-01'")), 12);
  EXPECT_EQ(Int(QStringLiteral("SELECT SEQUENCIA FROM TCIMOV WHERE CODBEM = 'D1' AND TIPMOV = 'A' AND REFERENCIA = '2024-04-01'")), 2);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SALDO FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-04-01'")), 1300);
  Insere(QStringLiteral("TCIMOV"), {{"CODPROD", 45}, {"CODBEM", "D1"}, {"REFERENCIA", Dt(2024, 5, 1)}, {"SEQUENCIA", 1},
                                    {"TIPMOV", "B"}, {"DTMOVTO", Dt(2024, 5, 15)}, {"VALOR", 100}, {"TIPO", -1}});
  // TIPO -1 takes the 100 off. Dated the 15th, it lowers the base before the month is computed:
  // (1300 - 100) x 1 % = 12, where an untouched base would give 13.
  mes(5);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDEP FROM TCIMOV WHERE CODBEM = 'D1' AND TIPMOV = 'A' AND REFERENCIA = '2024-05-01'")), 12);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SALDO FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-05-01'")), 1200);

  // A write-off in June closes what remains with one "C" movement.
  TOP(30, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  Nota(400, 30, QStringLiteral("V"), {{"STATUSNOTA", "L"}, {"DTENTSAI", Dt(2024, 6, 10)}});
  // This row ties D1 to the write-off note, whose operation type has ATUALBEM "B". It is what
  // makes June a closing month for the asset.
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 400}, {"SEQUENCIA", 1}, {"CODPROD", 45}, {"CODBEM", "D1"}, {"ORDEM", 1}});
  // Five months took 5 x 12 = 60, so the closing movement carries 1200 - 60 = 1140. TOTALDEP then
  // reaches 1200, equal to SALDO, and the difference checked below is 0.
  mes(6);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDEP FROM TCIMOV WHERE CODBEM = 'D1' AND TIPMOV = 'C' AND REFERENCIA = '2024-06-01'")),
                   1200 - 60);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT TOTALDEP - SALDO FROM TCISAL WHERE CODBEM = 'D1' AND REFERENCIA = '2024-06-01'")), 0);
  // Running the closing month again adds nothing. The count of 1 also shows that June got no
  // ordinary "A" movement beside the "C" one.
  mes(6);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE CODBEM = 'D1' AND REFERENCIA = '2024-06-01'")), 1);
}

// Walks one asset through out, back, out again, undo and write-off. Each availability check
// depends on the movements before it, so the order of the calls is part of the test.
TEST_P(AssetsProductionE2E, TransferenciasEBaixaPorDisponibilidade) {
  Produto(45, {{"USOPROD", "I"}});
  Bem(QStringLiteral("T1"));
  // The ATUALBEM letter goes with the movement used on the note further down: "T" for an asset
  // going out, "D" for coming back, "B" for a write-off and "E" for a sale return.
  TOP(40, QStringLiteral("T"), {{"ATUALBEM", "T"}, {"INFCONTRATO", "N"}});
  TOP(41, QStringLiteral("T"), {{"ATUALBEM", "D"}, {"INFCONTRATO", "N"}});
  TOP(42, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  TOP(43, QStringLiteral("D"), {{"ATUALBEM", "E"}});
  for (qint64 n : {201, 203}) Nota(n, 40, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 7, 1)}});
  Nota(202, 41, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 7, 2)}});
  Nota(204, 42, QStringLiteral("V"), {{"DTENTSAI", Dt(2024, 7, 3)}, {"NUMCONTRATO", 9}});
  Nota(205, 42, QStringLiteral("V"), {{"DTENTSAI", Dt(2024, 7, 3)}});
  Nota(206, 43, QStringLiteral("D"), {{"DTENTSAI", Dt(2024, 7, 4)}});
  bens::TBensNotaMotor motor(*dm);
  using T = bens::TipoMovBem;
  // Out, back (an internal transfer is stamped too) and out again.
  motor.GravaMovimentoBens(T::TransfSaida, 201, 1, 45, {QStringLiteral("T1")});
  // T1 is still out on note 201, so it cannot leave on note 203 while VALBEMTRANSFRET is on.
  EXPECT_FALSE(motor.BemDisponivel(T::TransfSaida, 203, 45, QStringLiteral("T1")));
  // Without VALBEMTRANSFRET an asset out may go out again.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'VALBEMTRANSFRET'"));
  EXPECT_TRUE(motor.BemDisponivel(T::TransfSaida, 203, 45, QStringLiteral("T1")));
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'VALBEMTRANSFRET'"));
  EXPECT_TRUE(motor.BemDisponivel(T::TransfDevol, 202, 45, QStringLiteral("T1")));
  motor.GravaMovimentoBens(T::TransfDevol, 202, 1, 45, {QStringLiteral("T1")});
  // The return is stamped in a column of its own, NUNOTADEV. NUNOTASAIDA keeps the last note out,
  // which is how it can move to 203 and later fall back to 201.
  EXPECT_EQ(Int(QStringLiteral("SELECT NUNOTADEV FROM TCIBEM WHERE CODBEM = 'T1'")), 202);
  motor.GravaMovimentoBens(T::TransfSaida, 203, 1, 45, {QStringLiteral("T1")});
  EXPECT_EQ(Int(QStringLiteral("SELECT NUNOTASAIDA FROM TCIBEM WHERE CODBEM = 'T1'")), 203);
  // Removed from the last transfer, the asset's stamp goes back to 201.
  motor.GravaMovimentoBens(T::TransfSaida, 203, 1, 45, {}, {QStringLiteral("T1")});
  EXPECT_EQ(Int(QStringLiteral("SELECT NUNOTASAIDA FROM TCIBEM WHERE CODBEM = 'T1'")), 201);
  // Write-off: a contract on the note is refused; the asset, back in stock,
  // can be written off, and then only a sale return takes it.
  try {
    // Note 204 carries contract 9, and the refusal comes when the movement is opened, before any
    // asset is named.
    motor.VerificaAbertura(T::Baixa, 204);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Contrato da nota deve ser igual a zero."));
  }
  EXPECT_TRUE(motor.BemDisponivel(T::Baixa, 205, 45, QStringLiteral("T1")));
  // A sale return needs an asset that has been written off. The same question is asked again after
  // the write-off, and the answer turns to yes.
  EXPECT_FALSE(motor.BemDisponivel(T::DevolucaoVenda, 206, 45, QStringLiteral("T1")));
  motor.GravaMovimentoBens(T::Baixa, 205, 1, 45, {QStringLiteral("T1")});
  // The write-off date is set here by SQL, ahead of the refusal and the sale return checked next.
  Exec(QStringLiteral("UPDATE TCIBEM SET DTBAIXA = '2024-07-03' WHERE CODBEM = 'T1'"));
  try {
    // A different item of the same note, so it is the state of the asset that refuses it and not a
    // repeated item.
    motor.GravaMovimentoBens(T::Baixa, 205, 2, 45, {QStringLiteral("T1")});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O Bem T1 não está disponível para o produto 45"));
  }
  EXPECT_TRUE(motor.BemDisponivel(T::DevolucaoVenda, 206, 45, QStringLiteral("T1")));
  // One location per note that still carries it (201, 202, 205).
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCILOC WHERE CODBEM = 'T1'")), 3);
}

// Parts mounted in an equipment travel with it on a write-off (CONSPECAVINC
// "N"): one item each, quantity 1, USOPROD "D", values 0, linked to the
// equipment's item; not twice; gone with the equipment. A part typed on
// its own is refused; a part of another product's equipment of the same
// code does not travel.
TEST_P(AssetsProductionE2E, PecasVinculadasViajamComOEquipamento) {
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('CONSPECAVINC', 0, 'L', 'N')"));
  Produto(45, {{"USOPROD", "I"}});
  // The unit "PC" differs from the "UN" of the equipment's item, so the check below shows that a
  // part's item takes the unit of its own product.
  Produto(46, {{"USOPROD", "I"}, {"CODVOL", "PC"}});
  Produto(47, {{"USOPROD", "I"}});
  Bem(QStringLiteral("EQ1"));
  // A part points at its equipment by code and product together: EQ1 of product 45.
  for (auto [prod, cod] : {std::pair{46, "P1"}, std::pair{46, "P2"}})
    Insere(QStringLiteral("TCIBEM"), {{"CODPROD", prod}, {"CODBEM", cod}, {"CODBEMATUAL", "EQ1"}, {"CODPRODATUAL", 45},
                                      {"NUNOTA", 100}, {"NUMCONTRATO", 0}});
  // P9 names an EQ1 of product 99. A search by code alone would wrongly take it along.
  Insere(QStringLiteral("TCIBEM"), {{"CODPROD", 47}, {"CODBEM", "P9"}, {"CODBEMATUAL", "EQ1"}, {"CODPRODATUAL", 99},
                                    {"NUNOTA", 100}, {"NUMCONTRATO", 0}});
  TOP(42, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  Nota(500, 42, QStringLiteral("V"), {{"DTENTSAI", Dt(2024, 7, 3)}});
  // Value, ICMS and cost are all above zero here, so the zeros expected on the parts' items cannot
  // simply be copies of this item.
  Item(500, 1, 45, 1, 5000, {{"USOPROD", "I"}, {"VLRICMS", 600}, {"CUSTO", 4200}, {"CODVOL", "UN"}});
  bens::TBensNotaMotor motor(*dm);
  try {
    // P1 is mounted in EQ1, so it cannot be entered as an asset of its own; the message names both
    // the part and its equipment.
    motor.GravaMovimentoBens(bens::TipoMovBem::Baixa, 500, 1, 46, {QStringLiteral("P1")});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Inclusão não permitida.\r\nO bem \"P1\" do produto \"46\" está vinculado ao\r\n"
                                          "bem \"EQ1\" do produto \"45\"."));
  }
  motor.GravaMovimentoBens(bens::TipoMovBem::Baixa, 500, 1, 45, {QStringLiteral("EQ1")});
  // The count after both calls must be 2, one item for P1 and one for P2.
  motor.IncluiPecasVinculadas(500, 1, 45, {QStringLiteral("EQ1")});
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500 AND USOPROD = 'D' AND CODPROD = 46"
                               " AND QTDNEG = 1 AND VLRTOT = 0 AND VLRUNIT = 0 AND VLRICMS = 0 AND CUSTO = 0 AND CODVOL = 'PC'")),
            2);
  // Each part's item is linked to item 1 of the same note, so origin and target are both note 500.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 500 AND NUNOTAORIG = 500 AND SEQUENCIAORIG = 1")), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 500 AND CODPROD = 47")), 0);
  // The empty list adds nothing and the next one removes EQ1. Its two part items go with it,
  // leaving the typed item alone, and no asset row stays on the note.
  motor.GravaMovimentoBens(bens::TipoMovBem::Baixa, 500, 1, 45, {}, {QStringLiteral("EQ1")});
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 500")), 0);
}

// Meter readings of a rented asset: written when it leaves under the
// contract, closed when it comes back; a final reading of 0 or below the
// initial one is refused.
TEST_P(AssetsProductionE2E, MedicoesDoBemLocado) {
  Produto(45, {{"USOPROD", "I"}, {"TEMMEDICAO", "S"}});
  Bem(QStringLiteral("M1"));
  // Both operation types have INFCONTRATO "S" and both notes name contract 9, so the reading
  // opened by note 701 is the one note 702 closes.
  TOP(40, QStringLiteral("T"), {{"ATUALBEM", "T"}, {"INFCONTRATO", "S"}});
  TOP(41, QStringLiteral("T"), {{"ATUALBEM", "D"}, {"INFCONTRATO", "S"}});
  Nota(701, 40, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 7, 1)}, {"DTNEG", Dt(2024, 7, 1)}, {"NUMCONTRATO", 9}});
  Nota(702, 41, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 8, 1)}, {"NUMCONTRATO", 9}});
  bens::TBensNotaMotor motor(*dm);
  // The fields are positional: the second is the initial reading of 120 and the third the final
  // one, left empty on the way out. The last flag is false here and true when the asset comes
  // back.
  bens::Medicao saida{QStringLiteral("M1"), Decimal::Inteiro(120), {}, Decimal::Inteiro(35), Decimal::Inteiro(100),
                      Decimal::Inteiro(10), false};
  motor.GravaMovimentoBens(bens::TipoMovBem::TransfSaida, 701, 1, 45, {QStringLiteral("M1")}, {}, {saida});
  // The reading is filed under the month of the note and stays open, with MEDFIM NULL, until the
  // return.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCSBME WHERE CODBEM = 'M1' AND NUMCONTRATO = 9 AND MEDINICIO = 120"
                               " AND REFERENCIA = '2024-07-01' AND MEDFIM IS NULL")),
            1);
  struct Caso { int medFim; const char* erro; };
  // The cases run in order against the same open reading of 120. The first two must leave it open,
  // or the 180 could not close it. The value 0 is also below 120, but gets the message for zero.
  const Caso casos[] = {{0, "Campo \"Horímetro Final\" deve ser maior que zero."},
                        {100, "Campo \"Horímetro Final\" deve ser maior ou igual ao \"Horímetro Inicial\"."},
                        {180, nullptr}};
  for (const Caso& c : casos) {
    bens::Medicao volta{QStringLiteral("M1"), {}, Decimal::Inteiro(c.medFim), {}, {}, {}, true};
    try {
      motor.GravaMovimentoBens(bens::TipoMovBem::TransfDevol, 702, 1, 45, {QStringLiteral("M1")}, {}, {volta});
      EXPECT_EQ(c.erro, nullptr) << c.medFim;
    } catch (const Exception& e) {
      ASSERT_NE(c.erro, nullptr) << c.medFim;
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro));
    }
  }
  EXPECT_EQ(Int(QStringLiteral("SELECT CAST(MEDFIM AS INTEGER) FROM TCSBME WHERE CODBEM = 'M1'")), 180);
  // The return also releases the asset from the contract: NUMCONTRATO goes back to 0.
  EXPECT_EQ(Int(QStringLiteral("SELECT NUMCONTRATO FROM TCIBEM WHERE CODBEM = 'M1'")), 0);
}

// Asset rows of items that left the note are removed only when the user
// agrees, and inside the caller's transaction nothing of it is committed.
TEST_P(AssetsProductionE2E, IntegridadePerguntaEUsaSavepoint) {
  Produto(45, {{"USOPROD", "I"}});
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Nota(150, 10, QStringLiteral("C"));
  Item(150, 1, 45, 1, 10, {{"USOPROD", "I"}});
  // Only item 1 exists on the note, so the row with SEQUENCIA 2 is the orphan.
  for (auto [seq, cod] : {std::pair{1, "OK1"}, std::pair{2, "ORFAO"}})
    Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 150}, {"SEQUENCIA", seq}, {"CODPROD", 45}, {"CODBEM", cod}, {"ORDEM", 1}});
  bens::TBensNotaMotor motor(*dm);
  QString perguntado;
  // Answering no makes the check return false and leaves both rows in place.
  EXPECT_FALSE(motor.VerificaIntegridade(150, [&](const QString& p) { perguntado = p; return false; }));
  EXPECT_TRUE(perguntado.endsWith(QStringLiteral("Esses bens serão eliminados!")));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 150")), 2);
  {
    // The caller's transaction is never committed, so leaving the block rolls it back.
    // InTransaction must still be true after the check: a commit inside it would end the caller's
    // transaction and make the removal final.
    db::Transaction chamador(dm->dba);
    EXPECT_TRUE(motor.VerificaIntegridade(150, [](const QString&) { return true; }));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 150")), 1);
    EXPECT_TRUE(dm->dba.InTransaction());
  }  // the caller's work undone: the removal with it
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 150")), 2);
  // With no outer transaction the removal stands, and only the row of item 1 is left.
  EXPECT_TRUE(motor.VerificaIntegridade(150, [](const QString&) { return true; }));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIIBE WHERE NUNOTA = 150")), 1);
}

// Adds two open production lots to the database fixture. Tests declared with TEST_P belong to the
// suite they name, so those of the base class are not run again under this one.
class LotesTest : public AssetsProductionE2E {
 protected:
  // Lots of product 7 made by notes 501 (20, older) and 502 (15), each
  // using 2 of raw material 8 per unit, waiting at final stage 3.
  void Lotes() {
    Produto(7);
    Produto(8);
    Insere(QStringLiteral("TGFETA"), {{"CODETAPA", 3}, {"DESCRETAPA", "EMBALAGEM"}, {"TIPO", "I"}});
    Insere(QStringLiteral("TGFEPR"), {{"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 0},
                                      {"CODETAPA", 3}, {"FINAL", "S"}});
    TOP(50, QStringLiteral("F"), {{"ATUALESTMP", "-1"}});
    int acomp = 0;
    for (auto [nu, qtd, dia] : {std::tuple{501, 20, 1}, std::tuple{502, 15, 2}}) {
      Nota(nu, 50, QStringLiteral("F"), {{"DTMOV", Dt(2024, 1, dia)}});
      Item(nu, 1, 7, qtd, 0);
      // The raw material is 2 per unit, 40 for lot 501 and 30 for lot 502. The TGFVAR row below
      // ties it to item 1, the finished product.
      Item(nu, 2, 8, 2 * qtd, 0, {{"USOPROD", "M"}, {"ATUALESTOQUE", -1}});
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nu}, {"SEQUENCIA", 2}, {"NUNOTAORIG", nu}, {"SEQUENCIAORIG", 1}});
      // ATUALESTOQUE 1 marks a quantity that entered the stage. The closing writes rows with -1
      // for the same NUPROD, so what is open in a lot is the sum of the two.
      Insere(QStringLiteral("TGFEAC"), {{"NUACOMP", ++acomp}, {"NUPROD", nu}, {"NUNOTA", nu}, {"CODETAPA", 3},
                                        {"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"ATUALESTOQUE", 1},
                                        {"QTD", qtd}});
    }
    TOP(60, QStringLiteral("T"));
  }
};

// 30 units against lots of 20 and 15: the older lot goes whole and the next gives 10, which leaves
// 5 open for the refusal at the end.
TEST_P(LotesTest, FechamentoTomaLotesEmOrdemComMateriasPrimas) {
  Lotes();
  Nota(600, 60, QStringLiteral("T"), {{"DTMOV", Dt(2024, 2, 1)}});
  Item(600, 1, 7, 30, 0);
  TDMFecharLoteProducao fecha;
  fecha.FecharLote(600);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTD) FROM TGFEAC WHERE NUNOTA = 600 AND NUPROD = 501 AND ATUALESTOQUE = -1")), 20);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTD) FROM TGFEAC WHERE NUNOTA = 600 AND NUPROD = 502 AND ATUALESTOQUE = -1")), 10);
  // Raw materials per consumed lot: 2 x 20 and 2 x 10, linked to item 1.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 600 AND USOPROD = 'M' AND CODPROD = 8")), 2);
  // 2 x 20 + 2 x 10 = 60. The new items follow in lot order, so SEQUENCIA 2 carries 40 for lot 501
  // and SEQUENCIA 3 carries 20 for lot 502.
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTDNEG) FROM TGFITE WHERE NUNOTA = 600 AND USOPROD = 'M'")), 60);
  EXPECT_EQ(Int(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 600 AND SEQUENCIA = 3")), 20);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 600 AND NUNOTAORIG = 600 AND SEQUENCIAORIG = 1")), 2);
  // What is left (5) cannot close 6 more: refused.
  Nota(601, 60, QStringLiteral("T"), {{"DTMOV", Dt(2024, 2, 2)}});
  Item(601, 1, 7, 6, 0);
  try {
    // The 5 units that are open are not taken as a part closing: the whole note is refused and
    // leaves no row in TGFEAC.
    fecha.FecharLote(601);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Quantidade insuficiente nos lotes do produto 7 para fechar."));
  }
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFEAC WHERE NUNOTA = 601")), 0);
}

// The header's confirmation of a TOPFECHALOTE note closes its lots in the
// step "Fechar Lote", through the assets registered at start.
TEST_P(LotesTest, ConfirmacaoDoCabecalhoFechaOLote) {
  // Lotes creates operation type 60, so it has to run before the UPDATE that switches off the
  // stock, finance and tax settings of that type.
  Lotes();
  RegistraModulosBens();
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'F', EMITENOTA = 'N', ATUALEST = 'N',"
                      " ATUALFIN = 0, CUPOMFISCAL = 'N', PRECIFICA = 'N', CALCICMS = 'G', TRAVAFIMIMP = 'N',"
                      " ATUALCOM = 'N' WHERE CODTIPOPER = 60"));
  // A list of operation types; 60 is its second entry, so the look-up has to go through the whole
  // list.
  ParamTexto(QStringLiteral("TOPFECHALOTE"), QStringLiteral("0,60"));
  Contador(QStringLiteral("VENDA"), 1, 0);
  Nota(620, 60, QStringLiteral("T"), {{"DTMOV", Dt(2024, 2, 1)}});
  Item(620, 1, 7, 25, 0);
  confirmacaoNota::TPedidoConfirmacao pedido;
  pedido.NuNota = 620;
  pedido.OrdemPassos = confirmacaoNota::Ordem::Cabecalho;
  pedido.Letra = QLatin1Char('T');
  QStringList etapas;
  pedido.Etapa = [&](const QString& e) { etapas << e; };
  // Every question of the confirmation is answered with no, so it has to get through without a
  // yes.
  pedido.Pergunta = [](const QString&) { return false; };
  const confirmacaoNota::TResultadoConfirmacao r = confirmacaoNota::Confirma(Motor(), pedido);
  // The registration outlives the test, so it is emptied as soon as the confirmation returns;
  // later tests would otherwise close lots as well.
  RegistroPortaBensNota::Registra({});
  EXPECT_TRUE(r.Confirmada);
  EXPECT_TRUE(etapas.contains(QStringLiteral("Fechar Lote"))) << etapas.join(QLatin1Char('|')).toStdString();
  // 25 units are lot 501 whole plus 5 of lot 502.
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTD) FROM TGFEAC WHERE NUNOTA = 620 AND ATUALESTOQUE = -1")), 25);
  EXPECT_EQ(Txt(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 620")), QStringLiteral("L"));
}

// The raw materials take the table price raised once by the negotiation
// type's rate (12.00 + 5 % = 12.60, not 13.23).
TEST_P(LotesTest, MateriaPrimaComPrecoETaxaUmaVez) {
  Lotes();
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", DtHr(2020, 1, 1)}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 8}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 12}});
  // The 5 % stands both here on the negotiation type and in TGFTAX for product 8. Applying the two
  // one after the other would give 12 x 1.05 x 1.05 = 13.23.
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "PRAZO"},
                                    {"TIPTAXA", "U"}, {"TIPJURO", "I"}, {"TAXAJURO", 5}});
  Insere(QStringLiteral("TGFTAX"), {{"CODTIPVENDA", 5}, {"CODPROD", 8}, {"TAXAJURO", 5}});
  // DHTIPVENDA repeats the DHALTER of the type's row, so the note points at exactly that version
  // of the negotiation type.
  Nota(630, 60, QStringLiteral("T"), {{"DTMOV", Dt(2024, 2, 1)}, {"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Item(630, 1, 7, 30, 0);
  TDMFecharLoteProducao().FecharLote(630);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT MAX(VLRUNIT) FROM TGFITE WHERE NUNOTA = 630 AND USOPROD = 'M'")), 12.6);
  // 30 finished units use 60 of raw material, and 60 x 12.60 = 756. The cost checked next stays at
  // 12, without the rate.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 630 AND USOPROD = 'M'")), 756);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT MAX(VLRCUS) FROM TGFITE WHERE NUNOTA = 630 AND USOPROD = 'M'")), 12);
}

TEST(AmostrasVolumes, ArredondaAntesDoTeto) {
  // A plain ceiling would turn 2.0000000001 into 3 because of floating-point noise. The cases put
  // the limit between 2.0000004, which is still 2, and 2.000001, which counts as a further volume.
  const std::pair<double, double> casos[] = {{2.0000000001, 2}, {2.1, 3}, {2.0, 2}, {0, 0}, {2.0000004, 2}, {2.000001, 3}};
  for (auto [v, esperado] : casos) EXPECT_EQ(TdmTransfEtapaProducao::VolumesAmostra(v), esperado) << v;
}

TEST_P(LotesTest, NotaComItensComESemDefeitoRecusada) {
  Lotes();
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'DEF' WHERE CHAVE = 'CONTRDEFEITO'"));
  Nota(610, 60, QStringLiteral("T"));
  // CONTROLE "DEF" matches the text of CONTRDEFEITO set above and marks a defective item. The
  // second item has no such mark, and it is the mix that is refused.
  Item(610, 1, 7, 1, 0, {{"CONTROLE", "DEF"}});
  Item(610, 2, 7, 1, 0);
  try {
    TDMFecharLoteProducao().FecharLote(610);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não é permitido nota que possua itens sem defeito e itens com defeito."));
  }
}

TEST(OrdemCorteGeometria, MontagensDosBlocos) {
  // Length, width, thickness, trapezoid allowance and quantity; a piece of 100 x 200 x 50 mm is
  // 0.001 m³.
  const corte::Dimensoes d{100, 200, 50, 0, 1000};
  // Worked out by hand: pieces along 2000 (4000), 1250, 1010; per block;
  // blocks; loss = block volume x blocks - 1000 x 0.001 m³.
  struct Caso { int n; bool grande; double c, l, a, pecas, blocos, perda; };
  // The six assemblies are the six ways to turn a piece in the block. Each edge drops its
  // fraction: assembly 1 gives 2000/100 = 20, 1250/200 = 6 and 1010/50 = 20, so 2400 pieces. The
  // loss takes the block at its nominal 2.5 m³, giving 2.5 - 1 = 1.5; the large block of 5 m³
  // gives 4.
  const Caso casos[] = {{1, false, 20, 6, 20, 2400, 1, 1.5},  {2, false, 20, 25, 5, 2500, 1, 1.5},
                        {3, false, 10, 12, 20, 2400, 1, 1.5}, {4, false, 10, 25, 10, 2500, 1, 1.5},
                        {5, false, 40, 12, 5, 2400, 1, 1.5},  {6, false, 40, 6, 10, 2400, 1, 1.5},
                        {1, true, 40, 6, 20, 4800, 1, 4.0},   {6, true, 80, 6, 10, 4800, 1, 4.0}};
  for (const Caso& c : casos) {
    const corte::Montagem m = corte::CalculaMontagem(d, c.n, c.grande);
    EXPECT_EQ(m.comprimento, c.c) << c.n;
    EXPECT_EQ(m.largura, c.l) << c.n;
    EXPECT_EQ(m.altura, c.a) << c.n;
    EXPECT_EQ(m.pecasBloco, c.pecas) << c.n;
    EXPECT_EQ(m.blocos, c.blocos) << c.n;
    EXPECT_DOUBLE_EQ(m.perda, c.perda) << c.n;
  }
  // The trapezoid allowance shortens the thickness's edge: (1010 - 10) / 50.
  EXPECT_EQ(corte::CalculaMontagem({100, 200, 50, 10, 1000}, 1, false).altura, 20);
  // (1010 - 30) / 50 = 19.6 and the fraction is dropped, so a larger allowance costs one layer.
  EXPECT_EQ(corte::CalculaMontagem({100, 200, 50, 30, 1000}, 1, false).altura, 19);
  // A dimension of 0 gives no pieces and no blocks.
  const corte::Montagem zero = corte::CalculaMontagem({0, 200, 50, 0, 1000}, 1, false);
  // A zero edge would otherwise be a divisor, and so would the zero pieces when the blocks are
  // counted.
  EXPECT_EQ(zero.pecasBloco, 0);
  EXPECT_EQ(zero.blocos, 0);
}

TEST_P(AssetsProductionE2E, OrdemDeCorteDespejo) {
  // The same measures and quantity as in the geometry test, so its figures for pieces and loss
  // come back on the printed order.
  Produto(9, {{"ALTURA", 100}, {"LARGURA", 200}, {"ESPESSURA", 50}});
  Parceiro(3, {{"NOMEPARC", "  ESPUMAS SUL  "}});
  TOP(70, QStringLiteral("P"));
  Nota(700, 70, QStringLiteral("P"), {{"CODPARC", 3}, {"NUMNOTA", 55}});
  Item(700, 1, 9, 1000, 1);
  TdmOrdemCorteProducao ordem;
  // The printed page: every variable's control shows its value.
  QString pagina;
  // ExibePreview is static and shared by the whole program. The replacement refers to the local
  // pagina, so the earlier handler must be put back before the test ends.
  const auto anterior = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo despejo;
    rel::Motor(r).Imprime(despejo);
    pagina = despejo.resultado;
  };
  ordem.ImprimeOrdemCorte(700, 1);
  TdmRelatImpressao::ExibePreview = anterior;
  QStringList textos;
  // The text of a control is everything from the fifth field on, so a semicolon inside the text
  // does not cut it off.
  for (const QString& l : pagina.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) textos << l.section(QLatin1Char(';'), 4);
  // The list is searched for whole entries, so spaces count: the partner's name must come out
  // trimmed, while the LOCAL line keeps its leading blank.
  for (const char* t : {"ORDEM DE CORTE", "ESPUMAS SUL", "__/__/____ 00:00", "00", "55", "2400", "1.50", "4800", "4.00",
                        "SUGESTÃO - BLOCO DE 2,50 M3", " LOCAL:  (   )BOX______   (   )RETIRA     (   )EXPED "})
    EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t;
  // A control that still showed the name of its variable would be one that was never filled.
  EXPECT_FALSE(textos.contains(QStringLiteral("vQTDPCMNTG1_25")));
  const QStringList linhas = ordem.Despejo().split(QLatin1Char('\n'));
  // The dump lists the variables as name=value with two decimals, where the page prints plain
  // 2400. The figures follow the geometry: assembly 2 in the large block is 40 x 25 x 5 = 5000
  // pieces, with a loss of 5 - 1 = 4.
  for (const char* l : {"vNOME_EMPRESA=ESPUMAS SUL", "vDATA=__/__/____ 00:00", "vREV=00", "vNUMNOTA=55",
                        "vDTENTREGA=...", "vMNTG12000=20.00", "vMNTG11240=6.00", "vMNTG11010=20.00",
                        "vQTDPCMNTG1_25=2400.00", "vQTDBLCMNTG1_25=1.00", "vQTDPERDAMNTG1_25=1.50",
                        "vMNTG24000=40.00", "vQTDPCMNTG2_5=5000.00", "vQTDPERDAMNTG2_5=4.00"})
    EXPECT_TRUE(linhas.contains(QString::fromUtf8(l))) << l;
  // The split keeps empty parts, so a line break at the very end counts as one more entry.
  EXPECT_EQ(linhas.size(), 10 + 72 + 1);
}

// A TEST_P suite runs only where it is instantiated, so the derived fixture needs a line of its
// own.
DV_DB_TEST_SUITE(AssetsProductionE2E);
DV_DB_TEST_SUITE(LotesTest);

}  // namespace bens_producao_test
