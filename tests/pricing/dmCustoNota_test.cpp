// The per-note work of the cost module: the cost rows of a purchase note,
// the items' CUSTO (computed without keeping the rows, whatever the caller
// has pending), repriced requisitions, and the ST base from the variable
// cost of recent entries or a quotation with the TGFCTD rows it records.
#include <gtest/gtest.h>

#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmCusto.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsCustoNota = QList<QPair<QString, db::BoundValue>>;

// The note engine as far as the requisitions go: which notes it recomputed.
class MotorCustoNota : public TdmNumeracao {
 public:
  using TdmNumeracao::TdmNumeracao;
  // Replaces the base calculation without calling it, so no taxes are worked out here. Each call
  // only leaves a "note/mode" entry, such as "50/1", in the order the calls arrive.
  void CalculaICMS(qint64 nuNota, int modo) override { calculadas << QStringLiteral("%1/%2").arg(nuNota).arg(modo); }
  // Static because the registered factory creates the engine out of the test's reach, so a test
  // has no instance to ask. The list outlives a test, hence a test that reads it has to clear it
  // first.
  static QStringList calculadas;
};
QStringList MotorCustoNota::calculadas;

class CustoNotaCostsE2E : public ModuloComercialTest {
 protected:
  // The base SetUp has to come first, since Exec works through dm. The company, group, products
  // and TOPs inserted here are shared by the tests, which add only their own notes, items, costs
  // and parameters.
  void SetUp() override {
    ModuloComercialTest::SetUp();
    Exec("INSERT INTO TGFEMP (CODEMP) VALUES (2)");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'FERRAGENS')");
    for (int p : {1, 2, 5, 6})
      Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (:P, 'PRODUTO', 10)", {{"P", {p}}});
    // Product 1 belongs to the family of 5, with its sibling 6.
    Exec("INSERT INTO TGFFAM (CODPRODPAI, CODPRODFILHO) VALUES (5, 1)");
    Exec("INSERT INTO TGFFAM (CODPRODPAI, CODPRODFILHO) VALUES (5, 6)");
    // TOP | TIPMOV | PRECIFICA | COMPLEMENTO | ATUALLIVFIS | USACUSMEDBASEST
    Top(100, "C", "S", "N", "E", "N");  // purchase
    // TOPs 200 and 210 differ only in the last flag, so moving a note from one to the other
    // isolates the effect of USACUSMEDBASEST.
    Top(200, "V", "S", "N", "S", "S");  // sale with the ST base from cost
    Top(210, "V", "S", "N", "S", "N");  // sale without it
    Top(300, "C", "N", "N", "E", "N");  // purchase that does not price
    Top(400, "T", "S", "N", "E", "N");  // transfer
    Top(500, "O", "N", "N", "N", "N");  // quotation
    Top(600, "C", "S", "S", "E", "N");  // price complement
    Top(700, "Q", "N", "N", "N", "N");  // requisition
  }
  // Clears the registered engine factory before the base teardown, so that a test which registered
  // MotorCustoNota does not leave it in place for the next ones.
  void TearDown() override {
    RegistroDmNumeracao::Registra({});
    ModuloComercialTest::TearDown();
  }
  void Exec(const QString& sql, const ParamsCustoNota& p = {}) { dm->dba.ExecSQL(sql, p); }
  void Exec(const char* sql, const ParamsCustoNota& p = {}) { Exec(QString::fromUtf8(sql), p); }
  QVariant Valor(const QString& sql, const ParamsCustoNota& p = {}) { return dm->dba.SelectValue(sql, p); }
  QVariant Valor(const char* sql, const ParamsCustoNota& p = {}) { return Valor(QString::fromUtf8(sql), p); }
  static TDateTime Dia(int a, int m, int d) { return os::EncodeDate(a, m, d); }
  static db::BoundValue D(TDateTime d) { return {os::ToQDate(d), db::FieldType::Date}; }
  static db::BoundValue DH(TDateTime d) { return {os::ToQDateTime(d), db::FieldType::DateTime}; }
  // DHALTER is fixed at 01/01/2020, and Nota writes the same moment to DHTIPOPER. The two must
  // stay equal for a note to point at the TOP row inserted here.
  void Top(int top, const char* tipMov, const char* precifica, const char* complemento, const char* livFis,
           const char* baseST) {
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, PRECIFICA, COMPLEMENTO, ATUALLIVFIS, USACUSMEDBASEST) "
         "VALUES (:T, :DH, :M, :P, :C, :L, :B)",
         {{"T", {top}}, {"DH", DH(Dia(2020, 1, 1))}, {"M", {QString::fromLatin1(tipMov)}},
          {"P", {QString::fromLatin1(precifica)}}, {"C", {QString::fromLatin1(complemento)}},
          {"L", {QString::fromLatin1(livFis)}}, {"B", {QString::fromLatin1(baseST)}}});
  }
  // A codEmpNegoc of 0 means the note's own company is written to CODEMPNEGOC; only the transfer
  // test passes another one. VLRNOTA is not derived from the items, so a test that needs it passes
  // their total.
  void Nota(int nuNota, int top, const char* tipMov, TDateTime dtNeg, const char* status = "L", int codEmp = 1,
            double vlrNota = 0, int codEmpNegoc = 0) {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, DTNEG, VLRNOTA) "
         "VALUES (:N, :E, :EN, :T, :DH, :M, :S, :DT, :V)",
         {{"N", {nuNota}}, {"E", {codEmp}}, {"EN", {codEmpNegoc ? codEmpNegoc : codEmp}}, {"T", {top}},
          {"DH", DH(Dia(2020, 1, 1))}, {"M", {QString::fromLatin1(tipMov)}}, {"S", {QString::fromLatin1(status)}},
          {"DT", D(dtNeg)}, {"V", {vlrNota}}});
  }
  // VLRTOT is derived as qtd x vlrUnit, so a line with quantity 0 also gets total 0. In these
  // tests atualEstoque is 1 for entries, -1 for exits and 0 for a complement. The company is not
  // read from the note: an item of another company must say so.
  void Item(int nuNota, int seq, int codProd, double qtd, double vlrUnit, int atualEstoque = 1,
            const char* reserva = "N", int codEmp = 1) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, ATUALESTOQUE, RESERVA) "
         "VALUES (:N, :S, :E, :P, :Q, :U, :T, :A, :R)",
         {{"N", {nuNota}}, {"S", {seq}}, {"E", {codEmp}}, {"P", {codProd}}, {"Q", {qtd}}, {"U", {vlrUnit}},
          {"T", {qtd * vlrUnit}}, {"A", {atualEstoque}}, {"R", {QString::fromLatin1(reserva)}}});
  }
  // The place is fixed at 0 and the control at one blank, the same values the tests pass to
  // BaseSTCusto, so these rows match what it is asked for.
  void Custo(int codProd, TDateTime dtAtual, double cusVariavel, double cusSemICM = 0, int codEmp = 1) {
    Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSVARIAVEL, CUSSEMICM) "
         "VALUES (:P, :E, 0, ' ', :D, :V, :S)",
         {{"P", {codProd}}, {"E", {codEmp}}, {"D", DH(dtAtual)}, {"V", {cusVariavel}}, {"S", {cusSemICM}}});
  }
  // The column name is placed in the SQL text because a bind variable can carry only a value.
  // CODUSU is 0. Tests that set CUSTODEC, CUSTOPOREMP or CUSTOCOMHORA also call
  // CarregarParamComerciais(true) afterwards to reload the parameters.
  void Param(const char* chave, const char* coluna, const QVariant& valor) {
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
         {{"C", {QString::fromLatin1(chave)}}, {"V", {valor}}});
  }
  int Linhas(const char* tabela) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabela))).toInt();
  }
  // The TGFCTD rows as "item <- entry/seq quotation cost".
  QStringList CustosST() {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCTD ORDER BY NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG")};
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1/%2<-%3/%4 cot %5 %6 em %7 usu %8")
               .arg(q.FieldByName("NUNOTA").AsInteger())
               .arg(q.FieldByName("SEQUENCIA").AsInteger())
               .arg(q.FieldByName("NUNOTAORIG").AsInteger())
               .arg(q.FieldByName("SEQUENCIAORIG").AsInteger())
               .arg(q.FieldByName("NUNOTACOTACAO").IsNull() ? QStringLiteral("-")
                                                            : q.FieldByName("NUNOTACOTACAO").AsString())
               .arg(q.FieldByName("VLRCUS").AsFloat(), 0, 'f', 2)
               .arg(os::ToQDate(q.FieldByName("DHCUSTO").AsDateTime()).toString(QStringLiteral("dd/MM/yyyy")))
               .arg(q.FieldByName("CODUSU").AsInteger());
    return r;
  }
  // The sale note 20 of 15/03/2024 (TOP 200) with its item 1 of product 1.
  void NotaVenda(int top = 200) {
    Nota(20, top, "V", Dia(2024, 3, 15));
    Item(20, 1, 1, 3, 10, -1);
  }
};

// ---- ST base from cost ----------------------------------------------------

TEST_P(CustoNotaCostsE2E, BaseSTFromEntriesIsWeightedByQuantityOverThreeMonths) {
  // The logged user ends up in CODUSU of the recorded rows, the "usu 7" expected below.
  dm->CodUsuLogado = 7;
  NotaVenda();
  // note | date | qty | variable cost | what makes it count or not
  Nota(10, 100, "C", Dia(2023, 12, 15));  // first day of the window
  Item(10, 1, 1, 10, 2);
  Custo(1, Dia(2023, 12, 15), 2);
  Nota(11, 100, "C", Dia(2024, 2, 10));
  Item(11, 1, 1, 10, 4);
  Custo(1, Dia(2024, 2, 10), 4);
  Nota(12, 100, "C", Dia(2024, 3, 15));  // the note's own day
  Item(12, 1, 1, 30, 6);
  Custo(1, Dia(2024, 3, 15), 6);
  Nota(13, 600, "C", Dia(2024, 3, 15));  // a complement weighs its quantity
  // The complement has no price and does not move stock, and takes the cost 6 of its own day.
  // Without its 10 units the average would be 240 / 50 = 4.80 and the base 14.40, so the expected
  // 15.00 proves that it counts.
  Item(13, 1, 1, 10, 0, 0);
  // Left out: before the window, reserved, not confirmed, not pricing,
  // another product and an exit.
  Nota(30, 100, "C", Dia(2023, 12, 14));
  Item(30, 1, 1, 100, 100);
  Custo(1, Dia(2023, 12, 14), 100);
  // The notes left out carry 100 units each, so one slipping in would show both as an extra row in
  // TGFCTD and as a changed average.
  Nota(31, 100, "C", Dia(2024, 3, 1));
  Item(31, 1, 1, 100, 100, 1, "S");
  Nota(32, 100, "C", Dia(2024, 3, 1), "A");
  Item(32, 1, 1, 100, 100);
  Nota(33, 300, "C", Dia(2024, 3, 1));
  Item(33, 1, 1, 100, 100);
  Item(12, 2, 2, 100, 100);
  Nota(34, 210, "V", Dia(2024, 3, 1));
  Item(34, 1, 1, 100, 100, -1);
  // Product 6 is a sibling of product 1 in the family, yet its entry stays out: the average is
  // taken for the product alone, not for its family.
  Nota(35, 100, "C", Dia(2024, 3, 2));
  Item(35, 1, 6, 100, 100);

  TdmCusto custo(*dm);
  // (2 x 10 + 4 x 10 + 6 x 30 + 6 x 10) / 60 = 5.00 a unit, for 3 units;
  // a plain average of the costs would give 4.50.
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1), 15.0);
  EXPECT_EQ(Linhas("TGFCTD"), 0) << "cached until applied";
  custo.AplicaCustosST();
  EXPECT_EQ(CustosST(), (QStringList{"20/1<-10/1 cot - 2.00 em 15/12/2023 usu 7", "20/1<-11/1 cot - 4.00 em 10/02/2024 usu 7",
                                     "20/1<-12/1 cot - 6.00 em 15/03/2024 usu 7", "20/1<-13/1 cot - 6.00 em 15/03/2024 usu 7"}));
  // One apply stamps all its rows with a single DHALTER, even though they come from four different
  // entries.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT DHALTER) FROM TGFCTD").toInt(), 1);

  // Computing the item again replaces its rows; cancelling leaves them.
  Exec("DELETE FROM TGFITE WHERE NUNOTA IN (10, 11, 13)");
  // Only item 12/1 is left for product 1, so the base is 6 x 3 = 18. The table still holds the
  // four old rows at this point, because the replacement happens on apply and not while computing.
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1), 18.0);
  custo.CancelaCustosST();
  EXPECT_EQ(Linhas("TGFCTD"), 4);
  // The cancel emptied the cache, so the item has to be computed again before the apply has
  // anything to write.
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1), 18.0);
  custo.AplicaCustosST();
  EXPECT_EQ(CustosST(), QStringList{"20/1<-12/1 cot - 6.00 em 15/03/2024 usu 7"});
}

// The same sale is computed twice, first under a TOP with the setting off and then with it on. The
// first half also checks that a base of zero leaves no row to apply.
TEST_P(CustoNotaCostsE2E, BaseSTIsZeroWithoutTheTopSettingAndRoundsToTheCostDecimals) {
  NotaVenda(210);
  Nota(10, 100, "C", Dia(2024, 3, 1));
  Item(10, 1, 1, 3, 1);
  Custo(1, Dia(2024, 3, 1), 1.111);
  {
    TdmCusto custo(*dm);
    EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1), 0.0);
    custo.AplicaCustosST();
    EXPECT_EQ(Linhas("TGFCTD"), 0);
  }
  Exec("UPDATE TGFCAB SET CODTIPOPER = 200 WHERE NUNOTA = 20");
  Param("CUSTODEC", "INTEIRO", 3);
  CarregarParamComerciais(true);
  // A new object is created after the parameters are reloaded. With three decimals 3.8885 becomes
  // 3.889; rounding to two would give 3.89.
  TdmCusto custo(*dm);
  // 1.111 x 3.5 = 3.8885
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3.5, QStringLiteral(" "), 0, 1), 3.889);
}

// The fallback takes the unit price of the latest confirmed quotation within the configured days
// and TOPs. Ten days before 15/03 is 05/03, so note 42 of 04/03 is too old and note 41 of 12/03
// wins over note 40.
TEST_P(CustoNotaCostsE2E, BaseSTFromTheLatestQuotationOfTheConfiguredTops) {
  // The blanks around the codes are deliberate, as is 501, which has no TOP row: the list must
  // still match TOP 500.
  Param("COTCSTDEVTOP", "TEXTO", QStringLiteral(" 500, 501 "));
  Param("COTCSTDEVDIA", "INTEIRO", 10);
  NotaVenda();
  // Entries whose costs give nothing positive send it to the quotations.
  Nota(10, 100, "C", Dia(2024, 3, 1));
  Item(10, 1, 1, 10, 0);
  Custo(1, Dia(2024, 3, 1), 0);
  Nota(40, 500, "O", Dia(2024, 3, 10));
  Item(40, 1, 1, 1, 7);
  Nota(41, 500, "O", Dia(2024, 3, 12));  // the latest
  Item(41, 1, 1, 1, 8);
  Nota(42, 500, "O", Dia(2024, 3, 4));  // before the 10 days
  Item(42, 1, 1, 1, 9);
  // Newer than note 41 and priced at 99, so ignoring the TOP list would give 297 instead of 24.
  Nota(43, 210, "V", Dia(2024, 3, 14));  // not a quotation TOP
  Item(43, 1, 1, 1, 99, -1);
  Nota(44, 500, "O", Dia(2024, 3, 14), "P");  // not confirmed
  Item(44, 1, 1, 1, 99);

  TdmCusto custo(*dm);
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1), 24.0);
  custo.AplicaCustosST();
  // Both sources are recorded: the quotation with origin 0/0, which sorts first, and the entry
  // that was tried and gave a zero cost. The quotation row is dated by the quotation, not by the
  // sale.
  EXPECT_EQ(CustosST(), (QStringList{"20/1<-0/0 cot 41 8.00 em 12/03/2024 usu 0", "20/1<-10/1 cot - 0.00 em 01/03/2024 usu 0"}));
}

// A failure for one item discards the whole cache, including rows of items that succeeded earlier.
// Product 1 has no entry here and its only quotation is of 04/03, one day outside the window.
TEST_P(CustoNotaCostsE2E, BaseSTWithoutCostOrQuotationRaisesAndRecordsNothing) {
  Param("COTCSTDEVTOP", "TEXTO", QStringLiteral("500"));
  Param("COTCSTDEVDIA", "INTEIRO", 10);
  NotaVenda();
  Item(20, 2, 2, 1, 10, -1);
  Nota(10, 100, "C", Dia(2024, 3, 1));
  Item(10, 1, 2, 1, 5);
  Custo(2, Dia(2024, 3, 1), 5);
  Nota(42, 500, "O", Dia(2024, 3, 4));  // a quotation too old
  Item(42, 1, 1, 1, 9);

  TdmCusto custo(*dm);
  // This success is what puts a row in the cache; without it the final count of 0 would prove
  // nothing about the clean-up.
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 2, 1, QStringLiteral(" "), 0, 2), 5.0);
  EXPECT_EQ(dvtest::MensagemDe([&] { custo.BaseSTCusto(20, 1, 3, QStringLiteral(" "), 0, 1); }),
            QStringLiteral("Não encontramos o Custo ou a Cotação para calcular a Base da ST.\r\n"
                           "Verifique os custos do produto ou os parâmetros COTCSTDEVTOP e COTCSTDEVDIA"));
  // The rows cached before the failure went with it.
  custo.AplicaCustosST();
  EXPECT_EQ(Linhas("TGFCTD"), 0);
}

TEST_P(CustoNotaCostsE2E, StCostRowsAreDeletedByItemAndAppliedInTheCallersTransaction) {
  const char* insere =
      "INSERT INTO TGFCTD (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, VLRCUS) VALUES (:N, :S, :O, 1, 1)";
  Exec(insere, {{"N", {20}}, {"S", {1}}, {"O", {10}}});
  Exec(insere, {{"N", {20}}, {"S", {2}}, {"O", {10}}});
  Exec(insere, {{"N", {0}}, {"S", {1}}, {"O", {10}}});
  TdmCusto custo(*dm);
  custo.ExcluiCustosST(0, 1);
  EXPECT_EQ(Linhas("TGFCTD"), 3) << "note 0 deletes nothing";
  custo.ExcluiCustosST(20, 1);
  // The sum of the sequences identifies the survivor: 2 means that item 2 stayed and item 1 went.
  EXPECT_EQ(Valor("SELECT SUM(SEQUENCIA) FROM TGFCTD WHERE NUNOTA = 20").toInt(), 2);

  // Inside a caller's transaction the apply commits nothing: the caller
  // decides.
  NotaVenda();
  Nota(10, 100, "C", Dia(2024, 3, 1));
  Item(10, 1, 1, 1, 5);
  Custo(1, Dia(2024, 3, 1), 5);
  // Item 2 is computed for product 1 so that its new row meets the hand-made 20/2 row, which the
  // apply has to replace. The sequence serves as the key of the cached rows; note 20 has no item 2
  // in TGFITE.
  EXPECT_DOUBLE_EQ(custo.BaseSTCusto(20, 2, 1, QStringLiteral(" "), 0, 1), 5.0);
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  custo.AplicaCustosST();
  EXPECT_TRUE(dm->dba.InTransaction());
  // The row of note 0 belongs to another key and stays. It was inserted without date or user,
  // hence 30/12/1899 and user 0.
  EXPECT_EQ(CustosST(), (QStringList{"0/1<-10/1 cot - 1.00 em 30/12/1899 usu 0", "20/2<-10/1 cot - 5.00 em 01/03/2024 usu 0"}));
  dm->dba.Rollback(tChamador);
  // The rollback brings back the two original rows of 1.00 each. Had the apply committed by
  // itself, the sum would be 1.00 + 5.00 = 6.00.
  EXPECT_EQ(Valor("SELECT SUM(VLRCUS) FROM TGFCTD").toDouble(), 2.0);
}

// ---- Cost rows of a note and the items' cost -----------------------------

TEST_P(CustoNotaCostsE2E, NoteCostRowsOfAPurchaseAndNotesThatDoNotQualify) {
  // note | TOP | status | what happens
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 60);
  Item(10, 1, 1, 10, 5);
  Item(10, 2, 2, 4, 2.5);
  Nota(11, 100, "C", Dia(2024, 3, 6), "A", 1, 60);
  Item(11, 1, 2, 1, 60);
  Nota(12, 300, "C", Dia(2024, 3, 7), "L", 1, 60);
  Item(12, 1, 2, 1, 60);

  TdmCusto custo(*dm);
  QString mensagem;
  custo.CalculaCustoNota(10, mensagem);
  // The message counts the two items of the note. The rows written for the family, products 5 and
  // 6, are not part of that number.
  EXPECT_EQ(mensagem, QStringLiteral("2 linha(s) afetadas."));
  EXPECT_DOUBLE_EQ(custo.DataInicialCusto(), Dia(2024, 3, 5));
  EXPECT_DOUBLE_EQ(Valor("SELECT ENTRADACOMICMS FROM TGFCUS WHERE CODPROD = 1").toDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT ENTRADASEMICMS FROM TGFCUS WHERE CODPROD = 2").toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(Valor("SELECT QTDNEG FROM TGFCUS WHERE CODPROD = 1").toDouble(), 10.0);
  // The family of product 1: its parent and its sibling.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCUS WHERE CODPROD IN (5, 6)").toInt(), 2);
  const int linhas = Linhas("TGFCUS");

  // The same object is reused on purpose: the date 05/03 and the message of the previous call must
  // not carry over. 01/01/2100 is what DataInicialCusto holds when no row was computed.
  for (int nota : {11, 12, 99}) {
    custo.CalculaCustoNota(nota, mensagem);
    EXPECT_EQ(mensagem, QStringLiteral("0 linha(s) afetadas.")) << nota;
    EXPECT_DOUBLE_EQ(custo.DataInicialCusto(), Dia(2100, 1, 1)) << nota;
  }
  EXPECT_EQ(Linhas("TGFCUS"), linhas);
}

// One product on two lines of a purchase (10 x 5.00 and 10 x 7.00), then a
// second purchase (10 x 9.00) the next day, and the average-cost walk.
TEST_P(CustoNotaCostsE2E, TwoLinesOfOneProductAccumulateIntoOneRowForTheAverageWalk) {
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 120);
  Item(10, 1, 2, 10, 5);
  Item(10, 2, 2, 10, 7);
  Nota(11, 100, "C", Dia(2024, 3, 6), "L", 1, 90);
  Item(11, 1, 2, 10, 9);
  // The daily movement and the stock the confirmations left.
  for (const auto& [dia, qtd] : {std::pair{5, 20}, std::pair{6, 10}})
    Exec("INSERT INTO TGFESE (CODEMP, CODPROD, CODLOCALORIG, CONTROLE, DTREFERENCIA, QTDENTRADAS, QTDSAIDAS, "
         "CODTIPOPER, TIPMOV) VALUES (1, 2, 0, ' ', :D, :Q, 0, 100, 'C')",
         {{"D", DH(Dia(2024, 3, dia))}, {"Q", {qtd}}});
  Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE) "
       "VALUES (1, 2, 0, ' ', 0, 'N', 30)");
  // "day entry-with/without ICMS total quantity -> average with/without ICMS, managerial"
  auto linhas = [&] {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT DTATUAL, ENTRADACOMICMS, ENTRADASEMICMS, TOTALCOMICMS, QTDNEG, "
                                       "CUSMEDICM, CUSSEMICM, CUSMED FROM TGFCUS WHERE CODPROD = 2 ORDER BY DTATUAL")};
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1 %2/%3 %4 x%5 -> %6/%7 %8")
               .arg(os::ToQDate(q.Fields(0).AsDateTime()).toString(QStringLiteral("dd/MM")))
               .arg(q.Fields(1).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(2).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(3).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(4).AsFloat())
               .arg(q.Fields(5).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(6).AsFloat(), 0, 'f', 2)
               .arg(q.Fields(7).AsFloat(), 0, 'f', 2);
    return r;
  };

  TdmCusto custo(*dm);
  QString mensagem;
  // Computing a note again rebuilds its row rather than adding to it.
  for (int vez = 1; vez <= 2; ++vez) {
    custo.CalculaCustoNota(10, mensagem);
    // Two item lines are reported although they share a single row in TGFCUS.
    EXPECT_EQ(mensagem, QStringLiteral("2 linha(s) afetadas."));
    EXPECT_EQ(linhas(), QStringList{"05/03 6.00/6.00 120.00 x20 -> 6.00/6.00 6.00"}) << "computation " << vez;
  }
  custo.CalculaCustoNota(11, mensagem);
  EXPECT_EQ(linhas(), (QStringList{"05/03 6.00/6.00 120.00 x20 -> 6.00/6.00 6.00",
                                   "06/03 9.00/9.00 90.00 x10 -> 9.00/9.00 9.00"}));
  // The later date is passed before the earlier one, so the walk covers both days. It also
  // rewrites QTDNEG of the second day from the 10 units bought to the accumulated 30.
  custo.CalculaCustoMedio(QStringLiteral("1"), {}, mensagem, {}, false, Dia(2024, 3, 6), Dia(2024, 3, 5));
  EXPECT_EQ(mensagem, QStringLiteral("2 linha(s) afetadas."));
  // (20 x 6.00 + 10 x 9.00) / 30 = 7.00
  EXPECT_EQ(linhas(), (QStringList{"05/03 6.00/6.00 120.00 x20 -> 6.00/6.00 6.00",
                                   "06/03 9.00/9.00 90.00 x30 -> 7.00/7.00 7.00"}));
}

// The row of a product and day holds every entry of that day, whichever
// note is computed and how often: 10 x 5.00 + 10 x 7.00 (note 10) and
// 20 x 9.00 (note 12) give 7.50 over 40; note 13 of the next day and note
// 14, not confirmed, stay out; product 1 of note 12 is not touched.
TEST_P(CustoNotaCostsE2E, EveryNoteOfTheDayStaysInTheRowOfTheDay) {
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 120);
  Item(10, 1, 2, 10, 5);
  Item(10, 2, 2, 10, 7);
  Nota(12, 100, "C", Dia(2024, 3, 5), "L", 1, 190);
  Item(12, 1, 2, 20, 9);
  Item(12, 2, 1, 1, 10);
  Nota(13, 100, "C", Dia(2024, 3, 6), "L", 1, 100);
  Item(13, 1, 2, 10, 10);
  Nota(14, 100, "C", Dia(2024, 3, 5), "A", 1, 100);
  Item(14, 1, 2, 10, 100);
  auto linha = [&] {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT ENTRADACOMICMS, TOTALCOMICMS, QTDNEG FROM TGFCUS WHERE CODPROD = 2 "
                                       "AND DTATUAL = :D")};
    q.ParamByName(QStringLiteral("D")).SetAsDateTime(Dia(2024, 3, 5));
    q.Open();
    // A missing row gives "nenhuma", so a failure tells an absent row apart from one with zero
    // values.
    return q.Eof() ? QStringLiteral("nenhuma")
                   : QStringLiteral("%1 %2 x%3")
                         .arg(q.Fields(0).AsFloat(), 0, 'f', 2)
                         .arg(q.Fields(1).AsFloat(), 0, 'f', 2)
                         .arg(q.Fields(2).AsFloat());
  };
  TdmCusto custo(*dm);
  QString mensagem;
  // The order matters: the first run of note 10 must already include note 12, which has not been
  // computed yet, the second must not add its quantities again, and note 13 must leave the row of
  // 05/03 alone.
  for (int nota : {10, 12, 10, 13}) {
    custo.CalculaCustoNota(nota, mensagem);
    EXPECT_EQ(mensagem, QStringLiteral("%1 linha(s) afetadas.").arg(nota == 13 ? 1 : 2)) << nota;
    EXPECT_EQ(linha(), QStringLiteral("7.50 300.00 x40")) << "after note " << nota;
    EXPECT_EQ(DmEst().NotaImpostos, nota) << "the note taxes stay on the note computed";
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCUS WHERE CODPROD = 1").toInt(), 1) << "only note 12 wrote product 1";
}

// Rows per note and moment (hour mode) have one row per product at a
// moment: the note's second line of the product is averaged into it.
TEST_P(CustoNotaCostsE2E, HourModeTwoLinesOfOneProductShareTheRowOfTheirMoment) {
  Param("DTPATUCUST", "INTEIRO", 1);
  Param("CUSTOCOMHORA", "LOGICO", QStringLiteral("S"));
  CarregarParamComerciais(true);
  // A TDateTime counts days, with the time as the fraction, so adding the encoded time to the date
  // gives 05/03/2024 10:30.
  const TDateTime momento = Dia(2024, 3, 5) + os::EncodeTime(10, 30, 0, 0);
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 120);
  Exec("UPDATE TGFCAB SET DTENTSAI = :D, HRENTSAI = :H WHERE NUNOTA = 10",
       {{"D", D(Dia(2024, 3, 5))}, {"H", DH(momento)}});
  Item(10, 1, 2, 10, 5);
  Item(10, 2, 2, 10, 7);
  TdmCusto custo(*dm);
  QString mensagem;
  for (int vez = 1; vez <= 2; ++vez) {
    EXPECT_EQ(dvtest::MensagemDe([&] { custo.CalculaCustoNota(10, mensagem); }), QString()) << "computation " << vez;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, SEQUENCIA, DTATUAL, ENTRADACOMICMS, TOTALCOMICMS, QTDNEG "
                                       "FROM TGFCUS WHERE CODPROD = 2")};
    q.Open();
    // An assertion that stops the test, because the reads below need the row to exist.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 10);
    EXPECT_EQ(q.Fields(1).AsInteger(), 1);
    // Compared as QDateTime rather than as raw numbers, since the time is a binary fraction of a
    // day and may differ in its last digits after a trip through the database.
    EXPECT_EQ(os::ToQDateTime(q.Fields(2).AsDateTime()), os::ToQDateTime(momento));
    EXPECT_DOUBLE_EQ(q.Fields(3).AsFloat(), 6.0);
    EXPECT_DOUBLE_EQ(q.Fields(4).AsFloat(), 120.0);
    EXPECT_DOUBLE_EQ(q.Fields(5).AsFloat(), 20.0);
  }
}

// The outgoing line has product 2 and the receiving line, with sequence -1 and company 2, has
// product 1. The different products show which of the two was computed: one row, for product 1,
// under company 2.
TEST_P(CustoNotaCostsE2E, TransferRecomputesItsReceivingItemsUnderTheOtherCompany) {
  Param("CUSTOPOREMP", "LOGICO", QStringLiteral("S"));
  CarregarParamComerciais(true);
  Nota(10, 400, "T", Dia(2024, 3, 5), "L", 1, 50, 2);
  Item(10, 1, 2, 10, 5);
  Item(10, -1, 1, 10, 5, 1, "N", 2);
  TdmCusto custo(*dm);
  QString mensagem;
  custo.CalculaCustoNota(10, mensagem);
  EXPECT_EQ(mensagem, QStringLiteral("1 linha(s) afetadas."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCUS WHERE CODPROD = 2").toInt(), 0);
  EXPECT_EQ(Valor("SELECT CODEMP FROM TGFCUS WHERE CODPROD = 1").toInt(), 2);
}

// The complement of 20/03 is linked through TGFVAR to the purchase of 05/03, and with
// DTCOMPCALCCUSTO at 1 the start date comes from that purchase. The line has quantity 0, yet it is
// still counted as computed.
TEST_P(CustoNotaCostsE2E, ComplementIsDatedByItsOriginNoteWhenConfigured) {
  Param("DTCOMPCALCCUSTO", "INTEIRO", 1);
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 50);
  Item(10, 1, 1, 10, 5);
  Nota(11, 600, "C", Dia(2024, 3, 20), "L", 1, 20);
  Item(11, 1, 1, 0, 20);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (11, 1, 10, 1)");
  TdmCusto custo(*dm);
  QString mensagem;
  custo.CalculaCustoNota(11, mensagem);
  EXPECT_EQ(mensagem, QStringLiteral("1 linha(s) afetadas."));
  EXPECT_DOUBLE_EQ(custo.DataInicialCusto(), Dia(2024, 3, 5));
}

// The new costs must reach the items and the requisitions while TGFCUS ends up as the caller had
// it. A plain rollback would also drop the caller's pending row of product 6, so that row is there
// to be checked.
TEST_P(CustoNotaCostsE2E, ItemsCostLeavesCostRowsAndTheCallersPendingRowsAndRepricesRequisitions) {
  RegistroDmNumeracao::Registra([] { return new MotorCustoNota(QCoreApplication::instance()); });
  MotorCustoNota::calculadas.clear();
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 70);
  Item(10, 1, 1, 10, 5);
  Item(10, 2, 2, 3, 20.0 / 3);  // 6.666... a unit: CUSSEMICM rounds it
  Custo(1, Dia(2024, 3, 5), 0, 4.0);  // a row the recomputation would change
  // Requisitions 50 and 51 served by item 1, 52 by item 2; 53 is no
  // requisition.
  Nota(50, 700, "Q", Dia(2024, 3, 6));
  Item(50, 1, 1, 3, 1);
  Item(50, 2, 1, 1.5, 1);
  Nota(51, 700, "Q", Dia(2024, 3, 6));
  Item(51, 1, 1, 2, 1);
  Nota(52, 700, "Q", Dia(2024, 3, 6));
  Item(52, 1, 2, 0.5, 1);
  Nota(53, 210, "V", Dia(2024, 3, 6));
  Item(53, 1, 1, 1, 1, -1);
  const char* liga = "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (:N, :S, 10, :O)";
  // Note, item and the purchase item that served it. Note 50 has two links to show that its engine
  // call is made once, and note 53 is linked like the others so that only its type keeps it from
  // being repriced.
  const struct {
    int n, s, o;
  } ligacoes[] = {{50, 1, 1}, {50, 2, 1}, {51, 1, 1}, {52, 1, 2}, {53, 1, 1}};
  for (const auto& l : ligacoes) Exec(liga, {{"N", {l.n}}, {"S", {l.s}}, {"O", {l.o}}});

  TdmCusto custo(*dm);
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSSEMICM) VALUES (6, 1, 0, ' ', :D, 1)",
       {{"D", DH(Dia(2024, 1, 1))}});
  custo.AtualizaCustoItens(10, true);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Linhas("TGFCUS"), 2) << "the recomputed rows are not kept; the caller's pending row is";
  // The stored cost is still 4.0 while the item's CUSTO below is 5.0, which shows that the item
  // got the recomputed value and not the row found in the table.
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSSEMICM FROM TGFCUS WHERE CODPROD = 1").toDouble(), 4.0);
  dm->dba.Commit(tChamador);
  EXPECT_EQ(Linhas("TGFCUS"), 2);

  EXPECT_DOUBLE_EQ(Valor("SELECT CUSTO FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1").toDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSTO FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2").toDouble(), 6.67);
  // unit price = the new cost; VLRTOT = QTDNEG x VLRUNIT to 2 places
  const struct {
    // The total uses the rounded unit price: 0.5 x 6.67 = 3.335, stored as 3.34. Note 53 keeps its
    // price of 1.
    int nota, seq;
    double vlrUnit, vlrTot;
  } casos[] = {{50, 1, 5, 15}, {50, 2, 5, 7.5}, {51, 1, 5, 10}, {52, 1, 6.67, 3.34}, {53, 1, 1, 1}};
  for (const auto& c : casos) {
    const ParamsCustoNota chave{{"N", {c.nota}}, {"S", {c.seq}}};
    EXPECT_DOUBLE_EQ(Valor("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = :S", chave).toDouble(), c.vlrUnit)
        << c.nota << "/" << c.seq;
    EXPECT_DOUBLE_EQ(Valor("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = :S", chave).toDouble(), c.vlrTot)
        << c.nota << "/" << c.seq;
  }
  // One call for each requisition note, after two items of note 50 were repriced, and none for
  // note 53.
  EXPECT_EQ(MotorCustoNota::calculadas, (QStringList{"50/1", "51/1", "52/1"}));
}

// The same calculation with no transaction open beforehand: it must not leave one open, must leave
// TGFCUS empty and must still keep the CUSTO of the item. With false as the second argument the
// linked requisition keeps its price.
TEST_P(CustoNotaCostsE2E, ItemsCostWithoutACallersTransactionKeepsOnlyTheCost) {
  Nota(10, 100, "C", Dia(2024, 3, 5), "L", 1, 50);
  Item(10, 1, 1, 10, 5);
  Nota(50, 700, "Q", Dia(2024, 3, 6));
  Item(50, 1, 1, 3, 1);
  Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (50, 1, 10, 1)");
  TdmCusto custo(*dm);
  custo.AtualizaCustoItens(10, false);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Linhas("TGFCUS"), 0);
  EXPECT_DOUBLE_EQ(Valor("SELECT CUSTO FROM TGFITE WHERE NUNOTA = 10").toDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 50").toDouble(), 1.0) << "not asked to reprice";
}

// Tests written with TEST_P run only once their suite is instantiated, so removing this line would
// leave the tests above without a run.
DV_DB_TEST_SUITE(CustoNotaCostsE2E);

}  // namespace
