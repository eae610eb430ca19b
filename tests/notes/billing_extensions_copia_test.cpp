#include <gtest/gtest.h>

#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Two fiscal coupons of company 1 (TOP 30, series CF, numbers 501 and 502)
// with their discount totals, a sales note 20 of TOP 50 with items 3 and 5
// and rows hanging on it (releases, apportionment, transport detail,
// TGFCCM). The company accompanies its coupons with TOP 40 and series "2".
class BillingExtensionsE2E_Copia : public FaturamentoBaseTest {
 protected:
  void Cenario() {
    const QVariantMap venda{{"ATUALEST", "N"},       {"ATUALFIN", 0},      {"BASENUMERACAO", "V"},
                            {"TIPONUMERACAO", "F"},  {"CALCICMS", "G"},    {"ATUALLIVFIS", "N"},
                            {"PRECIFICA", "N"},      {"TRAVAFIMIMP", "N"}, {"PENDENTE", "N"},
                            {"COPIARLIBER", "S"}};
    QVariantMap cupom = venda;
    cupom.insert(QStringLiteral("CUPOMFISCAL"), QStringLiteral("S"));
    QVariantMap nf = venda;
    nf.insert(QStringLiteral("CUPOMFISCAL"), QStringLiteral("N"));
    TOP(30, QStringLiteral("V"), cupom);
    TOP(40, QStringLiteral("V"), nf);
    TOP(50, QStringLiteral("V"), nf);
    Contador(QStringLiteral("VENDA"), 1, 41);
    Exec(QStringLiteral("UPDATE TGFEMP SET CODTIPOPERACOMP = 40, SERIEACOMPCF = '2' WHERE CODEMP = 1"));
    Parceiro(5);
    Produto(100);
    Produto(101);
    Nota(11, 30, QStringLiteral("V"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"SERIENOTA", "CF"}, {"NUMNOTA", 501}, {"VLRNOTA", 20.0},
          {"VLRDESCTOT", 1.5}, {"VLRDESCTOTITEM", 0.5}, {"VLRDESCSERV", 0.0}, {"OBSERVACAO", "VENDA BALCAO"}});
    Nota(12, 30, QStringLiteral("V"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"SERIENOTA", "CF"}, {"NUMNOTA", 502}, {"VLRNOTA", 30.0},
          {"VLRDESCTOT", 2.5}, {"VLRDESCTOTITEM", 1.0}, {"VLRDESCSERV", 0.25}});
    Item(11, 1, 100, 2, 10, {{"STATUSNOTA", "L"}});
    Item(12, 1, 101, 1, 30, {{"STATUSNOTA", "L"}});
    Nota(20, 50, QStringLiteral("V"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"SERIENOTA", "1"}, {"VLRNOTA", 50.0}});
    Item(20, 3, 100, 2, 10, {{"STATUSNOTA", "L"}});
    Item(20, 5, 101, 1, 30, {{"STATUSNOTA", "L"}});
  }
  void Relacionados() {
    // Releases: a header release (event 10), one the TOP does not copy
    // (12), the event that never follows (18).
    for (int evento : {10, 12, 18})
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 20}, {"TABELA", "TGFCAB"}, {"EVENTO", evento}, {"SEQUENCIA", 0},
                                        {"SEQCASCATA", 0}, {"NUCLL", 0}, {"VLRLIMITE", 100.0}, {"VLRATUAL", 150.0},
                                        {"VLRLIBERADO", 150.0}, {"CODUSULIB", 3}, {"DHLIB", DtHr(2026, 12, 1)},
                                        {"OBSERVACAO", "LIMITE"}});
    Insere(QStringLiteral("TGFTOL"), {{"CODTIPOPER", 50}, {"EVENTO", 12}, {"COPIARLIBER", "N"}});
    Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "E"}, {"NUFIN", 20}, {"CODNAT", 1}, {"CODCENCUS", 7}, {"CODPROJ", 0},
                                      {"PERCRATEIO", 60.0}});
    Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "E"}, {"NUFIN", 20}, {"CODNAT", 1}, {"CODCENCUS", 8}, {"CODPROJ", 0},
                                      {"PERCRATEIO", 40.0}});
    Insere(QStringLiteral("TGFRAT"), {{"ORIGEM", "F"}, {"NUFIN", 20}, {"CODNAT", 1}, {"CODCENCUS", 9}, {"CODPROJ", 0},
                                      {"PERCRATEIO", 100.0}});
    Insere(QStringLiteral("TGFNCE"), {{"NUNOTA", 20}, {"SEQUENCIA", 1}, {"TIPO", "R"}, {"CODPARC", 5},
                                      {"CGC_CPF", "12345678000199"}, {"CODMUNFIS", 3550308}});
    Insere(QStringLiteral("TGFCCM"), {{"NUNOTA", 20}, {"SEQUENCIA", 1}, {"TIPO", "A"}, {"DESCRICAO", "ENTREGA"},
                                      {"VALOR", 12.5}});
  }
  static double Num(db::Connection& c, const QString& sql) { return c.SelectValue(sql).toDouble(); }
  static QString Txt(db::Connection& c, const QString& sql) { return c.SelectValue(sql).toString(); }
};

// The invoice of two coupons: a note of the accompanying TOP and series
// whose observation is headed by the typed coupon number, the three
// discount totals of both coupons summed, every item renumbered and linked
// to its coupon item serving nothing, all committed.
TEST_P(BillingExtensionsE2E_Copia, FaturaDeDoisCupons) {
  Cenario();
  Motor();
  script.script.PushText(QStringLiteral("777"));
  const qint64 nova = Fat().CopiaNota(11, 1, QString(), {11, 12}, false);
  ASSERT_GT(nova, 0);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("InputQuery"));
  EXPECT_EQ(script.script.Last().caption, QStringLiteral("Cupom Fiscal"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Informe o número do cupom:"));
  EXPECT_FALSE(dm->dba.InTransaction());

  auto outra = Outra();
  db::Connection& o = *outra;
  const QString n = QString::number(nova);
  EXPECT_EQ(Num(o, "SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + n), 40);
  EXPECT_EQ(Txt(o, "SELECT SERIENOTA FROM TGFCAB WHERE NUNOTA = " + n).trimmed(), QStringLiteral("2"));
  EXPECT_TRUE(Txt(o, "SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = " + n)
                  .startsWith(QStringLiteral("CUPOM FISCAL: 777\r\n")));
  EXPECT_DOUBLE_EQ(Num(o, "SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = " + n), 4.0);
  EXPECT_DOUBLE_EQ(Num(o, "SELECT VLRDESCTOTITEM FROM TGFCAB WHERE NUNOTA = " + n), 1.5);
  EXPECT_DOUBLE_EQ(Num(o, "SELECT VLRDESCSERV FROM TGFCAB WHERE NUNOTA = " + n), 0.25);

  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num(o, "SELECT CODPROD FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 1"), 100);
  EXPECT_EQ(Num(o, "SELECT CODPROD FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 2"), 101);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n +
                       " AND ((SEQUENCIA = 1 AND NUNOTAORIG = 11 AND SEQUENCIAORIG = 1)"
                       " OR (SEQUENCIA = 2 AND NUNOTAORIG = 12 AND SEQUENCIAORIG = 1))"),
            2);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n + " AND QTDATENDIDA <> 0"), 0);
  // The coupon-invoice state of the module is cleared for the next copy.
  EXPECT_TRUE(Fat().NumeroCupomFiscal.isEmpty());
  EXPECT_FALSE(Fat().FaturaCupom);
  EXPECT_FALSE(Fat().DescontosCupom.has_value());
}

// A known coupon number is not asked: a coupon's own number heads the
// observation, and without a list of coupons the origin's discount totals
// go to the new note.
TEST_P(BillingExtensionsE2E_Copia, NumeroDoCupomConhecido) {
  Cenario();
  Motor();
  const qint64 nova = Fat().CopiaNota(12, 1, QString(), {}, true);
  ASSERT_GT(nova, 0);
  EXPECT_TRUE(script.script.shown.empty());
  const QString n = QString::number(nova);
  EXPECT_TRUE(Txt(dm->dba, "SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = " + n)
                  .startsWith(QStringLiteral("CUPOM FISCAL: 502\r\n")));
  EXPECT_DOUBLE_EQ(Num(dm->dba, "SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = " + n), 2.5);
  EXPECT_EQ(Num(dm->dba, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 1);
}

// A plain copy keeps the item numbers and writes no link to its origin;
// the releases the TOP copies come along reset, the apportionment of the
// note's entries, the transport detail and the TGFCCM rows are copied.
TEST_P(BillingExtensionsE2E_Copia, CopiaSimplesComRelacionados) {
  Cenario();
  Relacionados();
  ParamLogico(QStringLiteral("COPIARATCEN"), "S");
  Motor();
  Fat().ModuloOtica = true;
  const qint64 nova = Fat().CopiaNota(20, 0, QString(), {}, false);
  ASSERT_GT(nova, 0);
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  db::Connection& o = *outra;
  const QString n = QString::number(nova);
  EXPECT_EQ(Num(o, "SELECT CODTIPOPER FROM TGFCAB WHERE NUNOTA = " + n), 50);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA IN (3, 5)"), 2);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n), 0);

  // Releases: event 10 only, reset, under the new note's TOP.
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = " + n), 1);
  EXPECT_EQ(Num(o, "SELECT EVENTO FROM TSILIB WHERE NUCHAVE = " + n), 10);
  EXPECT_EQ(Num(o, "SELECT VLRLIBERADO FROM TSILIB WHERE NUCHAVE = " + n), 0);
  EXPECT_TRUE(o.SelectValue("SELECT DHLIB FROM TSILIB WHERE NUCHAVE = " + n).isNull());
  EXPECT_EQ(Num(o, "SELECT CODTIPOPER FROM TSILIB WHERE NUCHAVE = " + n), 50);

  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'E' AND NUFIN = " + n), 2);
  EXPECT_EQ(Num(o, "SELECT SUM(PERCRATEIO) FROM TGFRAT WHERE NUFIN = " + n), 100);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = " + n), 0);
  EXPECT_EQ(Txt(o, "SELECT CGC_CPF FROM TGFNCE WHERE NUNOTA = " + n), QStringLiteral("12345678000199"));
  EXPECT_EQ(Num(o, "SELECT VALOR FROM TGFCCM WHERE NUNOTA = " + n), 12.5);
  EXPECT_EQ(Txt(o, "SELECT DESCRICAO FROM TGFCCM WHERE NUNOTA = " + n), QStringLiteral("ENTREGA"));
}

// A related-row copy that fails is not ignored: the copy raises and
// nothing of the new note stays.
TEST_P(BillingExtensionsE2E_Copia, FalhaNaCopiaDesfazANota) {
  Cenario();
  Relacionados();
  Exec(QStringLiteral("DROP TABLE TGFNCE"));
  Motor();
  EXPECT_FALSE(dvtest::MensagemDe([&] { Fat().CopiaNota(20, 0, QString(), {}, false); }).isEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  EXPECT_EQ(Num(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA NOT IN (11, 12, 20)")), 0);
  EXPECT_EQ(Num(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA NOT IN (11, 12, 20)")), 0);
  EXPECT_EQ(Num(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFCCM WHERE NUNOTA <> 20")), 0);
}

// The refusals of a copy: each leaves no note and no open transaction.
TEST_P(BillingExtensionsE2E_Copia, CopiasRecusadas) {
  struct Caso {
    const char* nome;
    const char* sql;  // what the case changes in the scenario ("" nothing)
    bool cancela;     // the coupon number is not given
    qint64 nuNota;
    int modo;
    QList<qint64> notas;
    const char* erro;
  };
  const Caso casos[] = {
      {"cupom em cópia simples", "", false, 11, 0, {}, "Proibido fazer cópia de cupom fiscal"},
      {"série CF em cópia simples", "UPDATE TGFCAB SET SERIENOTA = 'CF' WHERE NUNOTA = 20", false, 20, 0, {},
       "Proibido fazer cópia de cupom fiscal"},
      {"sem TOP de acompanhamento", "UPDATE TGFEMP SET CODTIPOPERACOMP = 0", false, 11, 1, {},
       "O parâmetro \"TOPIMPFISCAL\" ou as preferências da empresa não foram definidos com a TOP para NF."},
      {"número do cupom cancelado", "", true, 11, 1, {11, 12}, "Cancelado pelo usuário."},
      {"sem itens", "DELETE FROM TGFITE WHERE NUNOTA = 20", false, 20, 0, {},
       "Não encontramos produtos. Cancelando a operação."},
      {"maior que uma nota", "UPDATE TGFNUM SET TOTITENSNOTA = 1", false, 11, 1, {11, 12},
       "Número máximo de itens permitidos pela TOP atingido."},
      {"lista de notas inválida", "", false, 11, 1, {11, -12}, "Nota inválida na lista de notas a copiar: -12."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    Cenario();
    Motor();
    if (*c.sql) Exec(QString::fromUtf8(c.sql));
    script.script.answers.clear();
    if (c.cancela)
      script.script.Push(0);
    else
      script.script.PushText(QStringLiteral("777"));
    EXPECT_EQ(dvtest::MensagemDe([&] { Fat().CopiaNota(c.nuNota, c.modo, QString(), c.notas, false); }),
              QString::fromUtf8(c.erro));
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Num(*Outra(), QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA NOT IN (11, 12, 20)")), 0);
    EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA NOT IN (11, 12, 20)")), 0);
  }
}

// A TOP that re-prices at billing: the copy takes the new price and its
// totals follow; an item with flex values whose price changed is refused.
TEST_P(BillingExtensionsE2E_Copia, PrecoAtualizadoNaCopia) {
  for (double flex : {0.0, 1.0}) {
    SCOPED_TRACE(flex);
    TearDown();
    SetUp();
    Cenario();
    Exec(QStringLiteral("UPDATE TGFTOP SET ATUALPRECOFAT = 'S', USARPRECOCUSTO = 'R' WHERE CODTIPOPER = 50"));
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 100}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", 12.0}});
    Exec(QStringLiteral("UPDATE TGFITE SET VLRACRESCDESC = :F WHERE NUNOTA = 20 AND SEQUENCIA = 3"),
         {{QStringLiteral("F"), db::BoundValue{flex, db::FieldType::Float}}});
    Motor();
    qint64 nova = 0;
    const QString erro = dvtest::MensagemDe([&] { nova = Fat().CopiaNota(20, 0, QString(), {}, false); });
    EXPECT_FALSE(dm->dba.InTransaction());
    if (flex != 0) {
      EXPECT_EQ(erro, QString::fromUtf8("Pedido vencido com Flex não pode ser copiado."));
      EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA NOT IN (11, 12, 20)")), 0);
      continue;
    }
    ASSERT_EQ(erro, QString());
    const QString n = QString::number(nova);
    EXPECT_EQ(Num(dm->dba, "SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 3"), 12);
    EXPECT_EQ(Num(dm->dba, "SELECT VLRTOT FROM TGFITE WHERE NUNOTA = " + n + " AND SEQUENCIA = 3"), 24);
    EXPECT_EQ(Num(dm->dba, "SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + n), 54);
  }
}

DV_DB_TEST_SUITE(BillingExtensionsE2E_Copia);

}  // namespace
