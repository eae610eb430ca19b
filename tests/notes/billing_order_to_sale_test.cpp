#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The finance module's title generator as a recorder: "NUNOTA:template
// rows" per call.
class GeraFinGravador : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  QStringList chamadas;

 protected:
  void GeraFinanceiroModelo(qint64 nuNota, int, db::DataSet* modelo, const QString&, double) override {
    chamadas << QStringLiteral("%1:%2").arg(nuNota).arg(modelo ? modelo->RecordCount() : 0);
  }
};

// A confirmed sales order 10 (TOP 10) of partner 5 with three items: two of
// product 100 on the same location and lot (2 and 3 at 10.00), one of
// product 101 (1 at 20.00); two open titles of 35.00. The order TOP closes
// its orders once billed. Billed to the sales TOP 20 in grouped mode.
class BillingOrderToSaleE2E : public FaturamentoBaseTest {
 protected:
  void Cenario(const QVariantMap& topVenda = {}, double estoque100 = 10) {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}, {"MARCARNAOPENDENTE", "S"}});
    QVariantMap v{{"ATUALEST", "B"},        {"ATUALFIN", 1},        {"TIPATUALFIN", "I"},
                  {"TEMFINORIGEM", "S"},    {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                  {"CALCICMS", "G"},        {"ATUALLIVFIS", "N"},   {"PRECIFICA", "N"},
                  {"TRAVAFIMIMP", "N"},     {"CUPOMFISCAL", "N"}};
    v.insert(topVenda);
    TOP(20, QStringLiteral("V"), v);
    Contador(QStringLiteral("VENDA"), 1, 41);
    Parceiro(5);
    Produto(100);
    Produto(101);
    Estoque(100, estoque100);
    Estoque(101, 10);
    Nota(10, 10, QStringLiteral("P"),
         {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 70.0}});
    Item(10, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    Item(10, 2, 100, 3, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    Item(10, 3, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    for (int i : {1, 2})
      Insere(QStringLiteral("TGFFIN"), {{"NUFIN", i},
                                        {"NUNOTA", 10},
                                        {"CODEMP", 1},
                                        {"CODPARC", 5},
                                        {"DESDOBRAMENTO", QString::number(i)},
                                        {"DTNEG", Dt(2026, 12, 1)},
                                        {"DTVENC", Dt(2026, 12, 1 + 10 * i)},
                                        {"VLRDESDOB", 35.0},
                                        {"RECDESP", 1},
                                        {"PROVISAO", "S"},
                                        {"DHMOV", DtHr(2026, 12, 1)}});
  }
  void Estoque(int codProd, double qtd) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", codProd}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", qtd}, {"RESERVADO", 0.0}});
  }
  qint64 Fatura(bool confirmar) {
    Motor();
    TdmFaturamento& f = Fat();
    f.DefineTOPDestino(20);
    return f.FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), false, confirmar, 0);
  }
  static double Num(db::Connection& c, const QString& sql) { return c.SelectValue(sql).toDouble(); }
  static QString Txt(db::Connection& c, const QString& sql) { return c.SelectValue(sql).toString().trimmed(); }
};

// The order billed whole: one note of two items (product 100 grouped), the
// links serving each origin item, the origin closed, the header values and
// the copied titles adding up to the note value, all seen from a second
// connection.
TEST_P(BillingOrderToSaleE2E, PedidoAgrupadoEmUmaNota) {
  Cenario();
  const qint64 nova = Fatura(false);
  ASSERT_NE(nova, 0) << Fat().Erros.join("\n").toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  db::Connection& o = *outra;
  const QString n = QString::number(nova);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num(o, "SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 100"), 10) << "an open note moves no stock";
  EXPECT_EQ(Num(o, "SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 100"), 5);
  EXPECT_EQ(Num(o, "SELECT VLRTOT FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 100"), 50);
  EXPECT_EQ(Num(o, "SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 101"), 1);
  // Each new item is served by links that add up to its quantity.
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE I WHERE I.NUNOTA = " + n +
                       " AND I.QTDNEG <> (SELECT SUM(V.QTDATENDIDA) FROM TGFVAR V WHERE V.NUNOTA = I.NUNOTA"
                       " AND V.SEQUENCIA = I.SEQUENCIA AND V.NUNOTAORIG = 10)"),
            0);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 10"), 3);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND PENDENTE = 'S'"), 0);
  EXPECT_EQ(Num(o, "SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + n), 70);
  EXPECT_EQ(Txt(o, "SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("V"));
  // The origin's titles copied, adding up to the note value.
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num(o, "SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = " + n), 70);
}

// Billing from stock with product 100 three short: its quantity is cut to
// the stock (values follow the cut, titles are generated), the origin keeps its
// pending mark; product 101 goes whole.
TEST_P(BillingOrderToSaleE2E, FaturamentoPeloEstoqueCortaQuantidade) {
  Cenario({}, 2);
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 1}, {"DESCRGRUPOPROD", "G1"}, {"VALEST", "S"}});
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = 1"));
  GeraFinGravador* gf = nullptr;
  RegistroDmGeraFin::Registra([&gf]() -> TDMGeraFin* {
    gf = new GeraFinGravador(QCoreApplication::instance());
    return gf;
  });
  struct Limpa {
    ~Limpa() { RegistroDmGeraFin::Registra({}); }
  } limpa;
  Fat().FaturandoProdutosEstoque = true;
  const qint64 nova = Fatura(false);
  ASSERT_NE(nova, 0) << Fat().Erros.join("\n").toStdString();
  // The values moved: the titles are generated by the finance module with
  // the origin's two titles as template, not copied.
  ASSERT_NE(gf, nullptr);
  EXPECT_EQ(gf->chamadas, QStringList{QStringLiteral("%1:2").arg(nova)});
  auto outra = Outra();
  db::Connection& o = *outra;
  const QString n = QString::number(nova);
  EXPECT_EQ(Num(o, "SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 100"), 2);
  EXPECT_EQ(Num(o, "SELECT VLRTOT FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 100"), 20);
  EXPECT_EQ(Num(o, "SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CODPROD = 101"), 1);
  EXPECT_EQ(Num(o, "SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = " + n), 40);
  EXPECT_EQ(Num(o, "SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 10"), 3);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = " + n), 0);
  EXPECT_EQ(Num(o, "SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND PENDENTE = 'S'"), 3);
}

// With confirmation asked, the new note leaves confirmed ("L") and
// numbered from the sales counter, committed.
TEST_P(BillingOrderToSaleE2E, ConfirmadaENumerada) {
  Cenario();
  const qint64 nova = Fatura(true);
  ASSERT_NE(nova, 0) << Fat().Erros.join("\n").toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  db::Connection& o = *outra;
  const QString n = QString::number(nova);
  EXPECT_EQ(Txt(o, "SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("L"));
  EXPECT_EQ(Num(o, "SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = " + n), 42);
  // Written already confirmed, the note moved its stock once: 10 - 5 and
  // 10 - 1.
  EXPECT_EQ(Num(o, "SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 100"), 5);
  EXPECT_EQ(Num(o, "SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 101"), 9);
  EXPECT_EQ(Num(o, "SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1"), 42);
  EXPECT_EQ(Num(o, "SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = " + n), 70);
}

DV_DB_TEST_SUITE(BillingOrderToSaleE2E);

// The core's ways out on the same order: notes that are dropped, the zero
// value refusal, the note left open for printing, the billing date.
class FaturamentoNucleoTest : public BillingOrderToSaleE2E {};

// Every item cut to nothing while billing from stock: rolled back, no note,
// no message. An order whose items and value are 0 gives a note of value 0
// without the refusal; an order of value 70 whose items come to 0 is
// refused.
TEST_P(FaturamentoNucleoTest, NotasDescartadasEValorZero) {
  struct Caso {
    const char* nome;
    double estoque;
    double preco;
    double vlrPedido;
    bool nota;
    const char* erro;
  };
  const Caso casos[] = {
      {"sem estoque", 0, 10, 70, false, ""},
      {"pedido de valor zero", 10, 0, 0, true, ""},
      {"itens zerados", 10, 0, 70, false, "Nota com valor igual a zero. Cancelando operação."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    Cenario({}, c.estoque);
    Exec(QStringLiteral("UPDATE TGFITE SET VLRUNIT = :P, VLRTOT = QTDNEG * :P WHERE NUNOTA = 10"),
         {{QStringLiteral("P"), db::BoundValue{c.preco, db::FieldType::Float}}});
    Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = :V WHERE NUNOTA = 10"),
         {{QStringLiteral("V"), db::BoundValue{c.vlrPedido, db::FieldType::Float}}});
    if (c.estoque == 0) {
      Exec(QStringLiteral("UPDATE TGFEST SET ESTOQUE = 0"));
      Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 1}, {"DESCRGRUPOPROD", "G1"}, {"VALEST", "S"}});
      Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = 1"));
      Fat().FaturandoProdutosEstoque = true;
    }
    qint64 nova = -1;
    const QString erro = dvtest::MensagemDe([&] { nova = Fatura(false); });
    EXPECT_EQ(erro, QString::fromUtf8(c.erro));
    EXPECT_FALSE(dm->dba.InTransaction());
    auto outra = Outra();
    EXPECT_EQ(Num(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA <> 10")), c.nota ? 1 : 0);
    if (c.nota) {
      EXPECT_GT(nova, 0);
      EXPECT_EQ(Num(*outra, QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA <> 10")), 0);
    } else if (!*c.erro) {
      EXPECT_EQ(nova, 0);
    }
  }
}

// Called group by group: a TOP that holds the note until it is printed
// leaves the transaction open and the note unseen by others; otherwise the
// note is committed. The billing date given becomes DTFATUR.
TEST_P(FaturamentoNucleoTest, TravaAteImprimirEDataFaturamento) {
  for (const char* trava : {"S", "N"}) {
    SCOPED_TRACE(trava);
    TearDown();
    SetUp();
    Cenario({{"TRAVAFIMIMP", trava}});
    Motor();
    TdmFaturamento& f = Fat();
    f.DefineTOPDestino(20);
    TOpcoesFatura o;
    o.TipoOrigem = QStringLiteral("P");
    o.TipoDestino = QStringLiteral("V");
    o.DtFatur = os::EncodeDate(2026, 12, 5);
    f.ValidaPedidoFaturamento(10, false, false, false, false);
    const qint64 nova = f.FaturaGrupo(TSelecaoFaturamento::Pedido(10), {}, o, 10, 20, false);
    ASSERT_NE(nova, 0);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(nova);
    EXPECT_EQ(dm->dba.InTransaction(), *trava == 'S');
    EXPECT_EQ(Num(*Outra(), sql), *trava == 'S' ? 0 : 1);
    EXPECT_EQ(Valor(QStringLiteral("SELECT DTFATUR FROM TGFCAB WHERE NUNOTA = %1").arg(nova)).toDate(),
              QDate(2026, 12, 5));
    // The transaction kept open is handed over to the caller, who ends it.
    const db::TransactionTicket aberta = f.EntregaTransacao();
    EXPECT_EQ(aberta.Valid(), *trava == 'S');
    if (aberta.Valid()) dm->Rollback(aberta);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// Called group by group with no transaction open, a failure after the
// header was numbered and items were linked gives back the transaction the
// core began: nothing of the note stays and none is left open.
TEST_P(FaturamentoNucleoTest, FalhaDesfazTransacaoIniciada) {
  Cenario();
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = 'E' WHERE CODPROD = 101"));
  Fat().CopiaSeriesOrigem = [](qint64, int) { throw Exception(QStringLiteral("falha nas séries")); };
  Motor();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  TOpcoesFatura o;
  o.TipoOrigem = QStringLiteral("P");
  o.TipoDestino = QStringLiteral("V");
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  ASSERT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(dvtest::MensagemDe([&] { f.FaturaGrupo(TSelecaoFaturamento::Pedido(10), {}, o, 10, 20, false); }),
            QString::fromUtf8("falha nas séries"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA <> 10")), 0);
  EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10 AND PENDENTE = 'S'")), 3);
}

// The billing's debug lines, captured while a test runs.
QStringList linhasFaturamento;
void GuardaLinhaFaturamento(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
  if (tipo == QtDebugMsg && contexto.category && QLatin1String(contexto.category) == QLatin1String("datavarro.faturamento"))
    linhasFaturamento << texto;
}

// With the installation's lots and serials, the new note's item of a
// control-kind "C" product goes through the serial and lot explosion, which
// splits nothing and says so in the debug log; without the option, or for
// another control kind, nothing is called or logged.
TEST_P(FaturamentoNucleoTest, ExplosaoDeSeriesELotes) {
  struct Caso {
    const char* nome;
    bool opcional;
    const char* tipContEst;
    bool linha;
  };
  const Caso casos[] = {
      {"séries e lotes", true, "C", true},
      {"sem a opção", false, "C", false},
      {"produto de série", true, "E", false},
  };
  struct Captura {
    QtMessageHandler anterior;
    Captura() : anterior(qInstallMessageHandler(GuardaLinhaFaturamento)) {
      QLoggingCategory::setFilterRules(QStringLiteral("datavarro.faturamento.debug=true"));
    }
    ~Captura() {
      qInstallMessageHandler(anterior);
      QLoggingCategory::setFilterRules(QString());
    }
  } captura;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    linhasFaturamento.clear();
    Cenario();
    Exec(QStringLiteral("UPDATE TGFPRO SET TIPCONTEST = :T"), {{QStringLiteral("T"), {QString::fromLatin1(c.tipContEst)}}});
    dm->OpcionalSerieLote = c.opcional;
    const qint64 nova = Fatura(false);
    ASSERT_NE(nova, 0) << Fat().Erros.join("\n").toStdString();
    EXPECT_EQ(Num(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(nova)), 2);
    if (c.linha) {
      ASSERT_EQ(linhasFaturamento.size(), 1);
      EXPECT_TRUE(linhasFaturamento.first().startsWith(QStringLiteral("nota %1, item ").arg(nova)))
          << linhasFaturamento.first().toStdString();
      EXPECT_TRUE(linhasFaturamento.first().endsWith(QString::fromUtf8("séries e lotes não separados no faturamento")));
    } else {
      EXPECT_TRUE(linhasFaturamento.isEmpty());
    }
  }
  dm->OpcionalSerieLote = false;
}

DV_DB_TEST_SUITE(FaturamentoNucleoTest);

}  // namespace
