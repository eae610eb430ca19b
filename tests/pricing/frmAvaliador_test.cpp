// The cost and price formula evaluator over a purchase note: formulas read
// the named sources through their table prefixes, the note indices and item
// costs with their edge cases, the cost rows of the product and its family
// (accumulate mode included) and sale prices in price-table versions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/report/funcoesRelatorio.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace avaliador_test {

using ParamsAvalTeste = QList<QPair<QString, db::BoundValue>>;

TDateTime DhTop() { return os::EncodeDate(2024, 1, 1) + os::EncodeTime(8, 0, 0, 0); }
// Cost date handed to the evaluator, and the zero point for the other dates: cost rows and sales
// are placed at offsets such as DiaCusto() - 10, which fixes their order against the entry being
// costed.
TDateTime DiaCusto() { return os::EncodeDate(2024, 3, 10); }

// Fixture that writes notes, items and products straight into the tables and then runs the
// evaluator over them. A test fills the rows first, builds an evaluator with Avaliador, which
// loads the header, costs an item with Custo, and reads the outcome through Var or from TGFCUS.
// Rows added after Avaliador are not part of what the header load saw.
class AvaliadorCostsE2E : public ModuloComercialTest {
 protected:
  // The base SetUp has to come first, since the inserts go through dm. The rows give each test the
  // same start: partner 10, operation 100, product 1 with margin 25, and note 1000 whose item 1
  // costs 100.00 a unit, 12.00 of it ICMS.
  void SetUp() override {
    ModuloComercialTest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, FORNECEDOR, IPIINCICMS) VALUES (10, 'FORNECEDOR', 'S', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, SOMASUBST, BONIFICACAO, COMPLEMENTO) "
         "VALUES (100, :DH, 'C', 'N', 'N', 'N')",
         {{QStringLiteral("DH"), {os::ToQDateTime(DhTop()), db::FieldType::DateTime}}});
    Produto(1, 25);
    // Note 1000: goods 1000.00 with ICMS 120.00, one item of 10 units.
    Nota(1000, 1000, 120);
    Item(1000, 1, 1, 10, 1000, 120, 1102);
  }
  void Exec(const char* sql, const ParamsAvalTeste& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  int Conta(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toInt(); }
  double Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toDouble(); }
  // Replaces a parameter for user 0: the old row is deleted first so that one value per key
  // remains, and the parameters are then reloaded. The column follows the variant's type, so 3.0
  // goes to NUMDEC while a plain 3 would go to INTEIRO; any other type, the text "N" included,
  // goes to LOGICO.
  void Par(const char* chave, const QVariant& valor) {
    const QString c = QString::fromLatin1(chave);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"), {{QStringLiteral("C"), {c}}});
    const char* coluna = valor.typeId() == QMetaType::Int ? "INTEIRO" : valor.typeId() == QMetaType::Double ? "NUMDEC" : "LOGICO";
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
                    {{QStringLiteral("C"), {c}}, {QStringLiteral("V"), {valor}}});
    CarregarParamComerciais(true);
  }
  // The defaults give a product with TIPSUBST "N" and formula code 0, which matches no TGFFOR row
  // inserted here, so its costs come from the built-in calculation. Columns left out, such as
  // MULTIPVENDA, are what the null tests rely on.
  void Produto(int cod, double margem, const char* tipSubst = "N", int codForm = 0) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARGLUCRO, TIPSUBST, CODFORMPREC) "
                                   "VALUES (:P, 'PRODUTO', :M, :T, :F)"),
                    {{QStringLiteral("P"), {cod}}, {QStringLiteral("M"), {margem}},
                     {QStringLiteral("T"), {QString::fromLatin1(tipSubst)}}, {QStringLiteral("F"), {codForm}}});
  }
  // Notes are created with operation 100. A test that needs another operation updates CODTIPOPER
  // afterwards, which works because the TGFTOP rows share the DhTop() version. The freight type
  // "S" or "N" tells whether vlrFrete is already inside vlrNota; this helper does not add it.
  void Nota(int nuNota, double vlrNota, double vlrIcms, const char* tipFrete = "N", double vlrFrete = 0) {
    dm->dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, CODVEND, VLRNOTA, VLRICMS, "
                       "TIPFRETE, VLRFRETE, TIPIPIEMB, ISSRETIDO, DTNEG) "
                       "VALUES (:N, 1, 100, :DH, 10, 0, :V, :I, :TF, :VF, 'N', 'N', :DT)"),
        {{QStringLiteral("N"), {nuNota}},
         {QStringLiteral("DH"), {os::ToQDateTime(DhTop()), db::FieldType::DateTime}},
         {QStringLiteral("V"), {vlrNota}},
         {QStringLiteral("I"), {vlrIcms}},
         {QStringLiteral("TF"), {QString::fromLatin1(tipFrete)}},
         {QStringLiteral("VF"), {vlrFrete}},
         {QStringLiteral("DT"), {os::ToQDateTime(DiaCusto()), db::FieldType::Date}}});
  }
  // The unit price is derived from the total: 1000.00 for 10 units gives 100.00. With quantity 0
  // the total itself becomes the unit price, which avoids the division and gives the zero-quantity
  // tests a known price.
  void Item(int nuNota, int seq, int codProd, double qtd, double vlrTot, double vlrIcms, int cfop, double vlrIpi = 0,
            const char* altPreco = "") {
    dm->dba.ExecSQL(
        QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRIPI, "
                       "VLRSUBST, VLRDESC, VLRICMS, ALIQICMS, CODCFO, ALTPRECO) "
                       "VALUES (:N, :S, 1, :P, :Q, :U, :T, :IPI, 0, 0, :I, 12, :C, :A)"),
        {{QStringLiteral("N"), {nuNota}},
         {QStringLiteral("S"), {seq}},
         {QStringLiteral("P"), {codProd}},
         {QStringLiteral("Q"), {qtd}},
         {QStringLiteral("U"), {qtd != 0 ? vlrTot / qtd : vlrTot}},
         {QStringLiteral("T"), {vlrTot}},
         {QStringLiteral("IPI"), {vlrIpi}},
         {QStringLiteral("I"), {vlrIcms}},
         {QStringLiteral("C"), {cfop}},
         {QStringLiteral("A"), {QString::fromLatin1(altPreco)}}});
  }
  // The header and item rows as datasets.
  std::unique_ptr<db::Query> Abre(const QString& sql, int nuNota, int seq = -1) {
    // The caller owns the open query. The SQL must contain :N, and :S as well when a sequence is
    // given.
    auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->SQL = QStringList{sql};
    q->ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    // The default of -1 leaves :S alone, because the header statement has no such parameter.
    if (seq >= 0) q->ParamByName(QStringLiteral("S")).SetAsInteger(seq);
    q->Open();
    return q;
  }
  std::unique_ptr<db::Query> Cab(int nuNota) {
    return Abre(QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :N"), nuNota);
  }
  std::unique_ptr<db::Query> Ite(int nuNota, int seq) {
    return Abre(QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = :S"), nuNota, seq);
  }
  // A new evaluator with the cost variables, after loading the note's header.
  std::unique_ptr<TfrmAvaliador> Avaliador(int nuNota = 1000, bool acumula = false) {
    // The variables are declared before the header is loaded, because assigning to an undeclared
    // name is ignored and the indices would be lost. The header dataset is destroyed on return, so
    // the evaluator has to work from what it took during CarregaCabecalho.
    auto a = std::make_unique<TfrmAvaliador>(*dm);
    a->IniciaVariaveis();
    auto cab = Cab(nuNota);
    a->CarregaCabecalho(*cab, acumula);
    return a;
  }
  // Runs the costing that writes to TGFCUS and returns the unit cost with ICMS. Tests that must
  // leave the cost rows untouched call SimulaCustoItem instead.
  double Custo(TfrmAvaliador& a, int nuNota, int seq) {
    auto ite = Ite(nuNota, seq);
    double comIcms = 0;
    a.CalculaCustoItem(*ite, 0, comIcms, DiaCusto(), QStringLiteral(" "), 1);
    return comIcms;
  }
  // An invalid variant converts to 0, so an undeclared name also reads as 0 here. A test that asks
  // whether a name exists has to check isValid() on Variavel.
  double Var(TfrmAvaliador& a, const char* nome) { return a.Variavel(QLatin1String(nome)).toDouble(); }
};

// The item is costed first so that the product source stands on product 1, whose margin is 25,
// before the formulas read it: 25 * 2 = 50.
TEST_P(AvaliadorCostsE2E, FormulasLeemFontesPeloNomeDaTabela) {
  auto a = Avaliador();
  Custo(*a, 1000, 1);
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("queTGFPRO.marglucro * 2")), 50.0);
  // Names match in any letter case, and surrounding blanks, the line break, "&" and the backslash
  // are dropped before evaluation. IndTot is 1 for note 1000, so 25 * 1 = 25.
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("  QueTgfPro.MargLucro\r\n & * IndTot\\ ")), 25.0);
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("   ")), 0.0);
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("queTGFPRO.MULTIPVENDA + 1")), 1.0) << "a null reads as 0";
  // A quoted text with a decimal comma still becomes a number.
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("'12,5'")), 12.5);
  // Unlike a null field, an unknown field is an error and does not read as 0.
  const QString erro = dvtest::MensagemDe([&] { a->AvaliaFormula(QStringLiteral("queTGFPRO.NAOEXISTE + 1")); });
  EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro na fórmula: Campo desconhecido"))) << erro.toStdString();
  EXPECT_TRUE(dvtest::MensagemDe([&] { a->AvaliaFormula(QStringLiteral("1 +")); })
                  .startsWith(QStringLiteral("Erro na fórmula: ")));
  // Undeclared names are ignored; declared ones take the value's kind.
  a->AtribuiVariavel(QStringLiteral("NaoDeclarada"), 3);
  EXPECT_FALSE(a->Variavel(QStringLiteral("NaoDeclarada")).isValid());
  // The value looks like the end of a text literal followed by a function call. It must come back
  // unchanged, as data that was not evaluated; reading it as VLRITE also shows that variable names
  // ignore case.
  a->AtribuiVariavel(QStringLiteral("VlrIte"), QStringLiteral("' + BUSCATSIPAR('X') + '"));
  EXPECT_EQ(a->Variavel(QStringLiteral("VLRITE")).toString(), QStringLiteral("' + BUSCATSIPAR('X') + '"));
}

// The CFOP decides whether IPI enters the unit value. For 1101 and 2101 it stays out, 1000 / 10 =
// 100; for 1102 and 5102 it is added, (1000 + 100) / 10 = 110.
TEST_P(AvaliadorCostsE2E, ValorDoProdutoPorCFOPEQuantidade) {
  // 1000.00 of goods plus 100.00 of IPI for 10 units.
  struct Caso {
    int cfop;
    double qtd;
    double vlrPro;
  };
  const Caso casos[] = {{1101, 10, 100}, {2101, 10, 100}, {1102, 10, 110}, {5102, 10, 110},
                        // without quantity the unit price stands
                        {1102, 0, 1000}};
  // Starts above the sequence that SetUp already used in note 1000, so the inserted items do not
  // collide with it.
  int seq = 10;
  for (const Caso& c : casos) {
    Item(1000, seq, 1, c.qtd, 1000, 120, c.cfop, 100);
    auto a = Avaliador();
    auto ite = Ite(1000, seq);
    double ger = 0, rep = 0, var = 0, sem = 0, com = 0;
    a->SimulaCustoItem(*ite, 0, ger, rep, var, sem, com, DiaCusto(), QStringLiteral(" "), 1);
    EXPECT_DOUBLE_EQ(Var(*a, "VlrPro"), c.vlrPro) << c.cfop << " " << c.qtd;
    // The item holds 120.00 of ICMS, yet without a quantity there is no amount per unit and the
    // variable is 0.
    if (c.qtd == 0) {
      EXPECT_DOUBLE_EQ(Var(*a, "VlrICM"), 0.0);
    }
    double u = 0, icms = 0;
    // The free function must agree with the evaluator on the same item, including the case without
    // quantity.
    CalculaValorUnitarioItem(*dm, *ite, u, icms, 0, 1, 1);
    EXPECT_DOUBLE_EQ(u, c.vlrPro) << c.cfop;
    ++seq;
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 0) << "a simulation writes no cost row";
}

TEST_P(AvaliadorCostsE2E, IndicesECustosSemFormula) {
  // Freight of 100.00 outside the note value: the ratio shows but does not
  // reduce the cost without ICMS.
  Nota(2000, 1000, 120, "N", 100);
  Item(2000, 1, 1, 10, 1000, 120, 1102);
  // The same freight included in the note value.
  Nota(3000, 1100, 120, "S", 100);
  Item(3000, 1, 1, 10, 1000, 120, 1102);
  struct Caso {
    int nota;
    double indTot, indFre, semIcm, comIcm;
  };
  // The ICMS is 12.00 a unit. Note 1000 gives 100 - 12 = 88. In note 2000 the freight adds 10.00
  // to both costs, so 110 - 12 = 98. In note 3000 the index multiplies the cost without ICMS as
  // well, 88 x 1.1 = 96.8.
  const Caso casos[] = {{1000, 1.0, 0.0, 88.0, 100.0},
                        {2000, 1.1, 0.1, 98.0, 110.0},
                        // 1100 / (1100 - 100) = 1.1 over the goods; freight ratio 100 / 1000
                        {3000, 1.1, 0.1, 96.8, 110.0}};
  for (const Caso& c : casos) {
    auto a = Avaliador(c.nota);
    EXPECT_NEAR(Var(*a, "IndTot"), c.indTot, 1e-9) << c.nota;
    EXPECT_NEAR(Var(*a, "IndFre"), c.indFre, 1e-9) << c.nota;
    EXPECT_NEAR(Var(*a, "IndICMS"), 1.0, 1e-9) << c.nota;
    EXPECT_DOUBLE_EQ(Custo(*a, c.nota, 1), c.comIcm) << c.nota;
    EXPECT_NEAR(Var(*a, "CusSemICM"), c.semIcm, 1e-9) << c.nota;
    EXPECT_NEAR(Var(*a, "CusGer"), c.semIcm, 1e-9) << "a note without titles has no interest";
    EXPECT_EQ(a->Variavel(QStringLiteral("PrazoMedio")).toInt(), 0);
    // indFre starts at -1 so that a result of 0 proves the function wrote it.
    double indTot = 0, indIcms = 0, indFre = -1;
    auto cab = Cab(c.nota);
    CalculaIndicesNota(*dm, *cab, indTot, indIcms, QStringLiteral("N"), indFre);
    EXPECT_NEAR(indTot, c.indTot, 1e-9);
    // The free function reports the freight ratio only for note 3000, where freight is inside the
    // note value. For note 2000 it returns 0, while the evaluator's IndFre shows 0.1.
    EXPECT_NEAR(indFre, c.nota == 3000 ? 0.1 : 0.0, 1e-9);
  }
  // A note of value 0 takes the fallbacks.
  Nota(4000, 0, 0);
  // With nothing to divide by, the multiplying indices become 1, which leaves a cost as it is, and
  // the freight ratio becomes 0, which adds nothing.
  auto vazio = Avaliador(4000);
  for (const char* v : {"IndTot", "IndICMS", "IndExtraComICM", "IndExtraSemICM"})
    EXPECT_DOUBLE_EQ(Var(*vazio, v), 1.0) << v;
  EXPECT_DOUBLE_EQ(Var(*vazio, "IndFre"), 0.0);
}

TEST_P(AvaliadorCostsE2E, PrazoMedioEJuroNoCustoGerencial) {
  // Set before the evaluator is built, and as a double so that Par stores it in NUMDEC.
  Par("TAXAJURO", 3.0);
  // Two titles: 600.00 at 30 days and 400.00 at 60 days -> 42 days.
  for (int i = 0; i < 2; ++i)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, "
                                   "VLRDESDOB, DESDOBDUPL) VALUES (:F, 1, 1000, -1, 10, :DN, :DV, :DN, :V, 'A')"),
                    {{QStringLiteral("F"), {i + 1}},
                     {QStringLiteral("DN"), {os::ToQDateTime(DiaCusto()), db::FieldType::Date}},
                     {QStringLiteral("DV"), {os::ToQDateTime(DiaCusto() + (i ? 60 : 30)), db::FieldType::Date}},
                     {QStringLiteral("V"), {i ? 400.0 : 600.0}}});
  // The titles must exist by now: PrazoMedio is already known after the header load, before any
  // item is costed. It is weighted by value, (600 x 30 + 400 x 60) / 1000 = 42.
  auto a = Avaliador();
  EXPECT_EQ(a->Variavel(QStringLiteral("PrazoMedio")).toInt(), 42);
  Custo(*a, 1000, 1);
  // 88.00 less 100.00 x 3 % x 42 / 30 days
  EXPECT_NEAR(Var(*a, "CusGer"), 88.0 - 100.0 * 3 * 42 / 3000, 1e-9);
}

TEST_P(AvaliadorCostsE2E, SubstituicaoCompradaEQuantidadeZero) {
  // With TIPSUBST "C" the ICMS of the purchase is not taken out. The item carries 120.00 at 12 %,
  // but both variables become 0 and the costs with and without ICMS are the same.
  Produto(2, 0, "C");
  Item(1000, 2, 2, 10, 1000, 120, 1102);
  auto a = Avaliador();
  Custo(*a, 1000, 2);
  EXPECT_DOUBLE_EQ(Var(*a, "VlrICM"), 0.0);
  EXPECT_DOUBLE_EQ(Var(*a, "AliqICM"), 0.0);
  EXPECT_DOUBLE_EQ(Var(*a, "CusSemICM"), Var(*a, "CusComICM"));

  // QTDNEG 0 reads the previous costs even with CUSTANT off.
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, CUSGER, ENTRADACOMICMS, NUNOTA, "
       "SEQUENCIA) VALUES (1, 1, 0, ' ', :D, 77, 66, 55, 0, 0)",
       {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto() - 5), db::FieldType::DateTime}}});
  // The 77, 66 and 55 in the earlier cost row differ on purpose-free columns, so each assertion
  // below shows which column its variable was filled from: AntCusRep from CUSREP and AntCusComICM
  // from ENTRADACOMICMS.
  Item(1000, 3, 1, 0, 40, 0, 1102);
  Item(1000, 4, 1, 10, 1000, 120, 1102);
  auto b = Avaliador();
  Custo(*b, 1000, 3);
  EXPECT_DOUBLE_EQ(Var(*b, "VlrPro"), 40.0);
  EXPECT_DOUBLE_EQ(Var(*b, "AntCusRep"), 77.0);
  EXPECT_DOUBLE_EQ(Var(*b, "AntCusComICM"), 55.0);
  // The same evaluator had 77 in AntCusRep from the item before. Costing an item with a quantity
  // must bring it back to 0, so that no previous cost carries over between items.
  Custo(*b, 1000, 4);
  EXPECT_DOUBLE_EQ(Var(*b, "AntCusRep"), 0.0) << "CUSTANT off and a quantity";
}

TEST_P(AvaliadorCostsE2E, FormulasDoProdutoNaOrdemEGravacao) {
  // The three formulas depend on their order. FORMULA sets CusGer, 88 * 2 = 176; FORCUSREP then
  // reads that result and adds the sequence, 176 + 2 = 178. In the reverse order CusRep would be
  // built on the CusGer from before the formula.
  Exec("INSERT INTO TGFFOR (CODFORMPREC, DESCRFORM, FORMULA, FORCUSREP, FORCUSCOMICMS) VALUES (7, 'F', "
       "'CusSemICM * 2', 'CusGer + QUETGFITE.SEQUENCIA', 'queTGFCAB.VLRNOTA / 10 + quePesoNota.PESOBRUTO')");
  Produto(3, 10, "N", 7);
  Exec("UPDATE TGFPRO SET PESOBRUTO = 2 WHERE CODPROD = 3");
  Nota(6000, 1000, 120);
  // The item is sequence 2, so the term added by QUETGFITE.SEQUENCIA shows in the result.
  Item(6000, 2, 3, 10, 1000, 120, 1102);
  auto a = Avaliador(6000);
  EXPECT_DOUBLE_EQ(Custo(*a, 6000, 2), 120.0);  // 1000 / 10 + 2 x 10
  EXPECT_DOUBLE_EQ(Var(*a, "CusGer"), 176.0);
  EXPECT_DOUBLE_EQ(Var(*a, "CusRep"), 178.0);
  // The total is the formula's unit cost times the quantity, 120 x 10 = 1200, not the 1000.00 of
  // the item.
  EXPECT_DOUBLE_EQ(Var(*a, "TotalComICM"), 1200.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSREP FROM TGFCUS WHERE CODPROD = 3"), 178.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT TOTALCOMICMS FROM TGFCUS WHERE CODPROD = 3"), 1200.0);
  // With a single entry the average equals CusGer, 176, after the formula was applied to it.
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSMED FROM TGFCUS WHERE CODPROD = 3"), 176.0);
  a->CarregaCustoMedio(DiaCusto());
  EXPECT_DOUBLE_EQ(Var(*a, "CusMed"), 176.0);

  // A failing formula stops the item: nothing written.
  Exec("UPDATE TGFFOR SET FORCUSREP = 'CusGer +' WHERE CODFORMPREC = 7");
  // Removes the row of the successful run, so the count of 0 below speaks only for the failing
  // one.
  Exec("DELETE FROM TGFCUS");
  auto b = Avaliador(6000);
  // FORCUSREP fails after FORMULA has already given a value. The row must be written only when the
  // formulas have all succeeded, otherwise a half-calculated cost would stay in the table.
  EXPECT_TRUE(dvtest::MensagemDe([&] { Custo(*b, 6000, 2); }).startsWith(QStringLiteral("Erro na fórmula: ")));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 0);

  // An item the note does not hold is refused, never read from another row.
  db::MemoryTable solto;
  // A dataset in memory with just the fields named here, holding sequence 99, which note 6000 does
  // not have. The product and the note do exist, so a lookup by either alone would find some other
  // row.
  solto.FieldDefs = {{QStringLiteral("NUNOTA"), db::FieldType::Integer},
                     {QStringLiteral("SEQUENCIA"), db::FieldType::Integer},
                     {QStringLiteral("CODPROD"), db::FieldType::Integer},
                     {QStringLiteral("QTDNEG"), db::FieldType::Float}};
  solto.Open();
  solto.Append();
  solto.FieldByName(QStringLiteral("NUNOTA")).SetValue(6000);
  solto.FieldByName(QStringLiteral("SEQUENCIA")).SetValue(99);
  solto.FieldByName(QStringLiteral("CODPROD")).SetValue(3);
  solto.FieldByName(QStringLiteral("QTDNEG")).SetValue(1.0);
  solto.Post();
  double com = 0;
  // The broken FORCUSREP is still stored, so this exact message also shows that the missing item
  // is detected before that formula is evaluated.
  EXPECT_EQ(dvtest::MensagemDe([&] { b->CalculaCustoItem(solto, 0, com, DiaCusto(), QStringLiteral(" "), 1); }),
            QStringLiteral("Item 99 da nota 6000 não encontrado para a fórmula."));
}

// Both items share product, company, location and date, so they meet in one TGFCUS row.
// Accumulating gives the weighted cost (50 + 210) / 40 = 6.5, where a plain average of 5.00 and
// 7.00 would give 6.
TEST_P(AvaliadorCostsE2E, AcumulaDuasEntradasDoMesmoDia) {
  // 10 units at 5.00 and 30 units at 7.00 of product 1 on the same day.
  Nota(5000, 260, 0);
  Item(5000, 1, 1, 10, 50, 0, 1102);
  Item(5000, 2, 1, 30, 210, 0, 1102);
  auto a = Avaliador(5000, true);
  Custo(*a, 5000, 1);
  Custo(*a, 5000, 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTDNEG FROM TGFCUS"), 40.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT ENTRADACOMICMS FROM TGFCUS"), 6.5);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSREP FROM TGFCUS"), 6.5);
  EXPECT_DOUBLE_EQ(Valor("SELECT TOTALCOMICMS FROM TGFCUS"), 260.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSMEDICM FROM TGFCUS"), 6.5);

  // Without accumulating, the second entry replaces the first.
  Exec("DELETE FROM TGFCUS");
  // The flag is given at the header load, so the other mode needs a header loaded with false.
  auto b = Avaliador(5000, false);
  Custo(*b, 5000, 1);
  Custo(*b, 5000, 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT ENTRADACOMICMS FROM TGFCUS"), 7.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSREP FROM TGFCUS"), 7.0);

  // ATUALCUSREP "N": an existing row keeps its replacement cost.
  Par("ATUALCUSREP", QStringLiteral("N"));
  // The table is emptied so that item 1 creates the row with CUSREP 5. Item 2 then updates that
  // row: the entry cost moves to 7, while the replacement cost stays at 5.
  Exec("DELETE FROM TGFCUS");
  auto c = Avaliador(5000, false);
  Custo(*c, 5000, 1);
  Custo(*c, 5000, 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT ENTRADACOMICMS FROM TGFCUS"), 7.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSREP FROM TGFCUS"), 5.0);
}

TEST_P(AvaliadorCostsE2E, FamiliaRecebeOCustoDoFilho) {
  // 100 is the parent of 1, 2 and 3; 4 has no family.
  for (int p : {100, 2, 3, 4}) Produto(p, 0);
  // Product 1 comes from SetUp, so it is linked here but not created in the loop above.
  for (int f : {1, 2, 3}) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFAM (CODPRODPAI, CODPRODFILHO) VALUES (100, :F)"),
                    {{QStringLiteral("F"), {f}}});
  }
  auto a = Avaliador();
  Custo(*a, 1000, 1);
  // Four rows: the costed product 1, its parent 100 and the siblings 2 and 3.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 4);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS WHERE ENTRADACOMICMS = 100 AND ENTRADASEMICMS = 88"), 4);
  // The relatives receive the unit costs, but quantity and totals stay 0, since the goods entered
  // for product 1 alone. Copying the quantity would count the same 10 units four times.
  EXPECT_DOUBLE_EQ(Valor("SELECT QTDNEG FROM TGFCUS WHERE CODPROD = 100"), 0.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT TOTALCOMICMS FROM TGFCUS WHERE CODPROD = 2"), 0.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTDNEG FROM TGFCUS WHERE CODPROD = 1"), 10.0);

  Item(1000, 2, 4, 10, 1000, 120, 1102);
  Custo(*a, 1000, 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 5) << "a product without family writes its own row only";

  // Prices follow the family too.
  a->DefineTabelaPreco(3);
  // This call and GravaPrecoFamilia together leave one price row for each of the four family
  // members, all under a single version of table 3.
  EXPECT_TRUE(a->GravaPrecoVenda(1, 0, QString(), DiaCusto(), DiaCusto(), QStringLiteral(" "), 15));
  a->GravaPrecoFamilia(1, 0, DiaCusto(), DiaCusto(), QStringLiteral(" "), 15);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFEXC WHERE VLRVENDA = 15"), 4);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFTAB WHERE CODTAB = 3"), 1);
}

// The size of the -10 is the limit in both directions, and with this value going past it only
// shows a message; the cost row is written all the same.
TEST_P(AvaliadorCostsE2E, VariacaoDoCustoSoInforma) {
  Exec("UPDATE TGFPRO SET PERCAUMENTCUSTO = -10 WHERE CODPROD = 1");
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP, NUNOTA, SEQUENCIA) "
       "VALUES (1, 1, 0, ' ', :D, 80, 0, 0)",
       {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto() - 5), db::FieldType::DateTime}}});
  auto a = Avaliador();
  Custo(*a, 1000, 1);  // CUSREP 100 against 80 + 10 %
  // ASSERT stops the test here when no message was shown, because Last() needs at least one entry.
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Produto: 1\rCusto calculado acima do percentual de aumento!"));
  // The row from five days before and the new one for the cost date.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFCUS"), 2);
  // The strict comparison raises only the older row. The second run must compare with that 200,
  // whose lower limit is 180, and not with the 100 the first run wrote on the cost date itself.
  Exec("UPDATE TGFCUS SET CUSREP = 200 WHERE DTATUAL < :D",
       {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto()), db::FieldType::DateTime}}});
  Custo(*a, 1000, 1);  // 100 against 200 - 10 %
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Produto: 1\rCusto calculado abaixo do percentual de variação!"));
}

TEST_P(AvaliadorCostsE2E, PrecoDeVendaPorModoETabela) {
  Par("DIMINUIPRECO", QStringLiteral("N"));
  auto a = Avaliador();
  a->DefineTabelaPreco(2);
  const QString c = QStringLiteral(" ");
  // Mode "N" with no earlier price writes nothing, and the refusal must not leave an empty table
  // version behind. The empty mode below does write the first price.
  EXPECT_FALSE(a->GravaPrecoVenda(1, 0, QStringLiteral("N"), DiaCusto(), DiaCusto() - 10, c, 10));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFTAB"), 0);
  EXPECT_TRUE(a->GravaPrecoVenda(1, 0, QString(), DiaCusto(), DiaCusto() - 10, c, 10));
  struct Caso {
    const char* modo;
    double preco;
    bool grava;
  };
  // A lower price than the last one is written only in mode "B".
  const Caso casos[] = {{"", 8, false}, {"M", 8, false}, {"B", 8, true}, {"M", 12, true}};
  for (const Caso& k : casos)
    EXPECT_EQ(a->GravaPrecoVenda(1, 0, QLatin1String(k.modo), DiaCusto(), DiaCusto(), c, k.preco), k.grava)
        << k.modo << " " << k.preco;
  // One version per table and date, the latest price in it.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFTAB WHERE CODTAB = 2"), 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT EXC.VLRVENDA FROM TGFEXC EXC INNER JOIN TGFTAB TAB ON TAB.NUTAB = EXC.NUTAB "
                         "ORDER BY TAB.DTVIGOR DESC"),
                   12.0);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT NUTAB) FROM TGFTAB"), 2);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFTAB WHERE CODTABORIG = 2"), 2);
}

TEST_P(AvaliadorCostsE2E, FontesDeUsuarioEFormulaDePreco) {
  Exec("INSERT INTO TGFFOR (CODFORMPREC, DESCRFORM, FORPRECOTAB) VALUES (8, 'P', 'CusComICM * 1.3')");
  // Reading a price formula and reaching a source work without declaring variables or loading a
  // header.
  TfrmAvaliador a(*dm);
  // The text of the formula is returned without being evaluated; an unknown code gives an empty
  // string.
  EXPECT_EQ(a.FormulaPrecoTabela(8), QStringLiteral("CusComICM * 1.3"));
  EXPECT_EQ(a.FormulaPrecoTabela(9), QString());
  db::Query* usu = a.Fonte(QStringLiteral("queusuario"));
  ASSERT_NE(usu, nullptr);
  // The source comes back closed, so its parameter has to be set before it is opened.
  usu->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(0);
  usu->Open();
  EXPECT_NE(usu->FindField(QStringLiteral("NOMEUSU")), nullptr);
  // The user source leaves these columns out of its result, so a formula has no such field to
  // name.
  for (const char* secreto : {"INTERNO", "SENHASMTP", "AD_SENHA"})
    EXPECT_EQ(usu->FindField(QLatin1String(secreto)), nullptr) << secreto;
}

// Returns are valued by the cost of the goods they send back, not by their own price. Operation
// 200, TIPMOV "E", is the purchase return and 300, TIPMOV "D", the sales return; operation 100
// serves for the purchase and the sales.
TEST_P(AvaliadorCostsE2E, DevolucoesLevamOCustoDaOrigem) {
  auto dh = [](TDateTime d) { return db::BoundValue{os::ToQDateTime(d), db::FieldType::DateTime}; };
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, BONIFICACAO) VALUES (200, :DH, 'E', 'N')",
       {{QStringLiteral("DH"), dh(DhTop())}});
  Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, BONIFICACAO) VALUES (300, :DH, 'D', 'N')",
       {{QStringLiteral("DH"), dh(DhTop())}});
  // Writes a cost row for product 1 with the same pair in the entry columns and the average
  // columns, so an expected value does not tell which of the two was read.
  auto custo = [&](int nuNota, TDateTime d, double com, double sem) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, NUNOTA, SEQUENCIA, "
                                   "ENTRADACOMICMS, ENTRADASEMICMS, CUSMEDICM, CUSSEMICM) "
                                   "VALUES (1, 1, 0, ' ', :D, :N, 1, :C, :S, :C, :S)"),
                    {{QStringLiteral("D"), dh(d)}, {QStringLiteral("N"), {nuNota}}, {QStringLiteral("C"), {com}},
                     {QStringLiteral("S"), {sem}}});
  };
  // Links item 1 of the return to item 1 of the source note; each note here has its item at
  // sequence 1.
  auto liga = [&](int nuNota, int origem, double qtd) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                                   "VALUES (:N, 1, :O, 1, :Q)"),
                    {{QStringLiteral("N"), {nuNota}}, {QStringLiteral("O"), {origem}}, {QStringLiteral("Q"), {qtd}}});
  };
  // A purchase return takes the purchase's own cost row.
  custo(1000, DiaCusto() - 40, 100, 88);
  Nota(7000, 200, 0);
  Exec("UPDATE TGFCAB SET CODTIPOPER = 200 WHERE NUNOTA = 7000");
  Item(7000, 1, 1, 2, 200, 0, 5202);
  liga(7000, 1000, 2);
  auto e = Avaliador(7000);
  // Two units at the purchase's 100.00 and 88.00 give totals of 200 and 176.
  Custo(*e, 7000, 1);
  EXPECT_DOUBLE_EQ(Var(*e, "TotalComICM"), 200.0);
  EXPECT_DOUBLE_EQ(Var(*e, "TotalSemICM"), 176.0);
  EXPECT_DOUBLE_EQ(e->AvaliaFormula(QStringLiteral("queCustoOrigem.ENTRADASEMICMS_ORIG")), 88.0);

  // A sales return takes the cost in force at the sale's date, or the
  // latest one before the cost date without links.
  custo(0, DiaCusto() - 30, 50, 40);
  // Product 1 now has rows at 40, 30 and 10 days before the cost date, with costs of 100, 50 and
  // 60, so each total points to one row.
  custo(0, DiaCusto() - 10, 60, 45);
  Nota(8000, 300, 0);
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 8000", {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto() - 20), db::FieldType::Date}}});
  Item(8000, 1, 1, 3, 300, 0, 5102);
  Nota(9000, 300, 0);
  Exec("UPDATE TGFCAB SET CODTIPOPER = 300 WHERE NUNOTA = 9000");
  Item(9000, 1, 1, 3, 300, 0, 1202);
  liga(9000, 8000, 3);
  Nota(9100, 300, 0);
  Exec("UPDATE TGFCAB SET CODTIPOPER = 300 WHERE NUNOTA = 9100");
  Item(9100, 1, 1, 3, 300, 0, 1202);
  // A cost row dated on the sale's own day is in force at the sale.
  Nota(8100, 300, 0);
  Exec("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 8100", {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto() - 10), db::FieldType::Date}}});
  Item(8100, 1, 1, 3, 300, 0, 5102);
  Nota(9200, 300, 0);
  Exec("UPDATE TGFCAB SET CODTIPOPER = 300 WHERE NUNOTA = 9200");
  Item(9200, 1, 1, 3, 300, 0, 1202);
  liga(9200, 8100, 3);
  struct Caso {
    int nota;
    double com, sem;
  };
  // Note 9000 returns a sale from day -20 and takes the row of day -30: 3 x 50 = 150 and 3 x 40 =
  // 120. Note 9100 has no link and takes the latest row, day -10: 3 x 60 = 180 and 3 x 45 = 135.
  // Note 9200 returns a sale made on day -10 itself and gets that same row.
  for (const Caso& c : {Caso{9000, 150, 120}, Caso{9100, 180, 135}, Caso{9200, 180, 135}}) {
    auto d = Avaliador(c.nota);
    double ger = 0, rep = 0, var = 0, sem = 0, com = 0;
    auto ite = Ite(c.nota, 1);
    // Simulated, because a cost row written for one case could become the latest cost for the
    // next.
    d->SimulaCustoItem(*ite, 0, ger, rep, var, sem, com, DiaCusto(), QStringLiteral(" "), 1);
    EXPECT_DOUBLE_EQ(Var(*d, "TotalComICM"), c.com) << c.nota;
    EXPECT_DOUBLE_EQ(Var(*d, "TotalSemICM"), c.sem) << c.nota;
  }
  // A sale before the company's kardex start is valued at that start.
  Exec("UPDATE TGFEMP SET DTINICIOKARDEX = :D WHERE CODEMP = 1",
       {{QStringLiteral("D"), {os::ToQDateTime(DiaCusto() - 10), db::FieldType::Date}}});
  {
    // The sale of day -20 lies before the start on day -10, so the row of day -10 applies: 3 x 60
    // = 180, where the same note gave 150 above.
    auto d = Avaliador(9000);
    double ger = 0, rep = 0, var = 0, sem = 0, com = 0;
    auto ite = Ite(9000, 1);
    d->SimulaCustoItem(*ite, 0, ger, rep, var, sem, com, DiaCusto(), QStringLiteral(" "), 1);
    EXPECT_DOUBLE_EQ(Var(*d, "TotalComICM"), 180.0);
  }

  // Tax details are read only when a formula names their source.
  Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR, CST) VALUES (1000, 1, 3, 0, 15, 0)");
  Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR, CST) VALUES (1000, 1, 1, 0, 120, 0)");
  Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR, CST) VALUES (1000, 1, 1, 1, 7, 101)");
  auto a = Avaliador();
  Custo(*a, 1000, 1);
  // Costing the item alone leaves the source closed; naming it in the formula below is what opens
  // it.
  EXPECT_FALSE(a->Fonte(QStringLiteral("queTGFDINIPI"))->Active());
  // 15 + 120 = 135. The row with CODINC 1 and value 7 must stay out, as it would make 142.
  EXPECT_DOUBLE_EQ(a->AvaliaFormula(QStringLiteral("queTGFDINIPI.VALOR + queTGFDINICMS.VALOR")), 135.0);
}

TEST_P(AvaliadorCostsE2E, SubstituicaoNoIndiceTotalECacheDesligado) {
  // ST of 50.00 on the header, 30.00 over the items.
  Nota(4100, 1050, 0);
  Exec("UPDATE TGFCAB SET VLRSUBST = 50 WHERE NUNOTA = 4100");
  Item(4100, 1, 1, 10, 1000, 0, 1102);
  Exec("UPDATE TGFITE SET VLRSUBST = 30 WHERE NUNOTA = 4100");
  auto cab = Cab(4100);
  struct Caso {
    const char* somaSubst;
    double indTot;
  };
  // With "N" the header's 50.00 is added to the note value, 1050 + 50 = 1100; with "S" the 1050
  // already contains it. In both cases the divisor is the upper figure less the header's 50.00
  // plus the items' 30.00, giving 1080 and 1030.
  for (const Caso& c : {Caso{"N", 1100.0 / 1080}, Caso{"S", 1050.0 / 1030}}) {
    double indTot = 0, indIcms = 0, indFre = 0;
    CalculaIndicesNota(*dm, *cab, indTot, indIcms, QLatin1String(c.somaSubst), indFre);
    EXPECT_NEAR(indTot, c.indTot, 1e-12) << c.somaSubst;
    EXPECT_DOUBLE_EQ(indIcms, 1.0);
  }
  // Without the cache every header load closes the item's sources.
  auto a = Avaliador(4100);
  a->DesativaCache();
  Custo(*a, 4100, 1);
  // Costing the item opened the product source, so the closed state checked after the next header
  // load is a real change.
  EXPECT_TRUE(a->Fonte(QStringLiteral("queProd"))->Active());
  a->CarregaCabecalho(*cab, false);
  EXPECT_FALSE(a->Fonte(QStringLiteral("queProd"))->Active());
  // Operation 100 has SOMASUBST "N", so the evaluator arrives at the same index as the "N" case
  // above.
  EXPECT_NEAR(Var(*a, "IndTot"), 1100.0 / 1080, 1e-12);
}

// A typed formula reaches only the functions of its kind: nothing that
// writes a setting, reads parameters or any table, or opens a dialog; a
// result beyond what a currency column holds is refused. The settings
// table is as it was.
TEST_P(AvaliadorCostsE2E, FormulasDigitadasSoComFuncoesPermitidas) {
  // The report functions are registered first, so the refusals below are tested with those
  // functions present.
  RegistraFuncoesRelatorio();
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('SEGREDO', 0, 'nao mostrar')");
  auto a = Avaliador();
  Custo(*a, 1000, 1);
  // Joins every field of every TSICONF row into one string, so that a changed, added or removed
  // setting makes the later comparison fail.
  auto retrato = [this] {
    QString r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT * FROM TSICONF")};
    q.Open();
    for (; !q.Eof(); q.Next())
      for (const QString& n : q.FieldNames()) r += q.FieldByName(n).AsString() + QLatin1Char('|');
    return r;
  };
  const QString antes = retrato();
  struct Caso {
    const char* formula;
    double valor;
    const char* erro;
  };
  // A null message marks a formula that must give a value, for example 3 + 1 + 2 = 6, where INT
  // cuts 2.7 to 2. The others must raise exactly the given text; with two refused functions in one
  // formula, the first is the one named.
  const Caso casos[] = {
      {"queTGFPRO.MARGLUCRO * 2", 50, nullptr},
      {"MAX(2, 3) + ABS(-1) + INT(2.7)", 6, nullptr},
      {"IF(queTGFPRO.MARGLUCRO > 10, 1, 0)", 1, nullptr},
      {"MEMSETVAR('X', 5) + BDSETVAR('CONF', 'X')", 0, "Erro na fórmula: Função não permitida: MEMSETVAR."},
      {"BDSETVAR('CONF', 'X')", 0, "Erro na fórmula: Função não permitida: BDSETVAR."},
      {"BUSCATSIPAR('SEGREDO')", 0, "Erro na fórmula: Função não permitida: BUSCATSIPAR."},
      {"MEMEDTVAR('X', '1')", 0, "Erro na fórmula: Função não permitida: MEMEDTVAR."},
      {"PDES('TEXTO', 'TSIPAR', 'CHAVE = ''SEGREDO''')", 0, "Erro na fórmula: Função não permitida: PDES."},
      {"BDGETVAR('CONF', 'X', 0)", 0, "Erro na fórmula: Função não permitida: BDGETVAR."},
      {"100000000000000000000 * 100000000000000000000", 0,
       "Erro na fórmula: resultado fora do intervalo dos valores (1e+40)."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.formula);
    if (!c.erro) {
      EXPECT_DOUBLE_EQ(a->AvaliaFormula(QString::fromLatin1(c.formula)), c.valor);
      continue;
    }
    EXPECT_EQ(dvtest::MensagemDe([&] { a->AvaliaFormula(QString::fromLatin1(c.formula)); }), QString::fromUtf8(c.erro));
  }
  // Compared after the whole list, since a refusal that came only after the function had run would
  // still show here.
  EXPECT_EQ(retrato(), antes);
}

// TEST_P only defines the test bodies; they need the suite to be instantiated with parameters
// before GoogleTest runs them.
DV_DB_TEST_SUITE(AvaliadorCostsE2E);

}  // namespace avaliador_test
