// Lots of billed items end to end: an order billed item by item takes its
// lots first-expiring-first, the lot queries by the stock-validation scope of
// the product group, a specific lot past its validity, the expired-lot
// refusal and the drum lots of a note.
#include <gtest/gtest.h>

#include <QDate>

#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class BillingExtensionsE2E_Lotes : public FaturamentoBaseTest {
 protected:
  void TearDown() override {
    CriarDmProd().LimparCache();
    FaturamentoBaseTest::TearDown();
  }
  // Dates relative to the server's today, so that validity holds whenever
  // the test runs.
  static QVariant Dia(int dias) { return QVariant(QDate::currentDate().addDays(dias)); }
  void Lote(int codProd, const QString& lote, double qtd, const QVariant& dtVal, int codEmp = 1, int codLocal = 0) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", codEmp},
                                      {"CODPROD", codProd},
                                      {"CODLOCAL", codLocal},
                                      {"CONTROLE", lote},
                                      {"CODPARC", 0},
                                      {"STATUSLOTE", "N"},
                                      {"ESTOQUE", qtd},
                                      {"RESERVADO", 0.0},
                                      {"DTVAL", dtVal}});
  }
  // The lots ConsultaLotes finds, as "lot:stock" in its order; "none" when
  // it gives no query.
  QString Lotes(int codProd, const QString& lote = TdmFaturamento::TodosLotes(), int codEmp = 1) {
    db::Query* q = Fat().ConsultaLotes(codProd, 0, lote, QString(), false, codEmp);
    if (!q) return QStringLiteral("none");
    QStringList r;
    for (q->First(); !q->Eof(); q->Next())
      r << QStringLiteral("%1:%2").arg(q->FieldByName("CONTROLE").AsString().trimmed()).arg(q->FieldByName("ESTOQUE").AsFloat());
    return r.join(QLatin1Char(' '));
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // The order TOP 10 and the sales TOP 20 (with extra columns) of partner
  // 5, numbered from counter 41 of company 1.
  void PedidoEVenda(const QVariantMap& venda = {}) {
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}});
    QVariantMap v{{"ATUALEST", "B"},       {"ATUALFIN", 0},        {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                  {"CALCICMS", "G"},       {"ATUALLIVFIS", "N"},   {"PRECIFICA", "N"},     {"TRAVAFIMIMP", "N"},
                  {"CUPOMFISCAL", "N"}};
    v.insert(venda);
    TOP(20, QStringLiteral("V"), v);
    Contador(QStringLiteral("VENDA"), 1, 41);
    Parceiro(5);
  }
  // Bills order 10 item by item into TOP 20; the new note's NUNOTA.
  qint64 FaturaPedido10() {
    Motor();
    TdmFaturamento& f = Fat();
    f.DefineTOPDestino(20);
    const qint64 nova =
        f.FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), true, false, 0);
    EXPECT_NE(nova, 0) << f.Erros.join("\n").toStdString();
    return nova;
  }
};

// A sales order of 10 units of a lot-controlled product billed item by item
// with automatic lots: the lot expiring first (5 units) serves first, the
// next one (8 units) the rest; the expired lot is never taken; the links
// serve the whole origin line and the lots keep their validity.
TEST_P(BillingExtensionsE2E_Lotes, PedidoDezUnidadesEmLotesDeCincoEOito) {
  ParamLogico(QStringLiteral("LOTAUTCENT"), "S");
  PedidoEVenda({{"BLOQESTVENC", "S"}});
  Produto(100, {{"TIPCONTEST", "L"}});
  Lote(100, QStringLiteral("B"), 8, Dia(90));
  Lote(100, QStringLiteral("A"), 5, Dia(30));
  Lote(100, QStringLiteral("V"), 100, Dia(-1));
  Nota(10, 10, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 100.0}});
  Item(10, 1, 100, 10, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});

  const qint64 nova = FaturaPedido10();
  ASSERT_NE(nova, 0);
  const QString n = QString::number(nova);
  EXPECT_EQ(Txt("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = " + n + " ORDER BY SEQUENCIA"), QStringLiteral("A"));
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CONTROLE = 'A'"), 5);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CONTROLE = 'B'"), 5);
  EXPECT_EQ(Num("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = " + n), 100);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n + " AND CONTROLE = 'V'"), 0);
  EXPECT_EQ(Num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 10"), 10);
  EXPECT_EQ(Valor("SELECT DTVAL FROM TGFEST WHERE CODPROD = 100 AND CONTROLE = 'A'").toDate(), Dia(30).toDate());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// An order of a project whose sales channel has a critical date of 60 days:
// the billed item is spread over the lots still valid then (4 of lot B, 6
// of lot C), the lot expiring before is left, and the links serve the whole
// order line.
TEST_P(BillingExtensionsE2E_Lotes, CanalDeVendaDataCritica) {
  ParamLogico(QStringLiteral("USACANALVENDA"), "S");
  CarregarParamComerciais(true);
  PedidoEVenda();
  Produto(100, {{"TIPCONTEST", "L"}});
  Lote(100, QStringLiteral("A"), 5, Dia(30));
  Lote(100, QStringLiteral("B"), 4, Dia(90));
  Lote(100, QStringLiteral("C"), 20, Dia(120));
  Insere(QStringLiteral("TGFCVN"), {{"CODPROJ", 7}, {"DTACRITICA", 60}});
  Nota(10, 10, QStringLiteral("P"),
       {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 100.0}, {"CODPROJ", 7}});
  Item(10, 1, 100, 10, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});

  const qint64 nova = FaturaPedido10();
  ASSERT_NE(nova, 0);
  const QString n = QString::number(nova);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CONTROLE = 'B'"), 4);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = " + n + " AND CONTROLE = 'C'"), 6);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = " + n), 2);
  EXPECT_EQ(Num("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = " + n), 100);
  EXPECT_EQ(Num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = " + n + " AND NUNOTAORIG = 10"), 10);
  EXPECT_NE(Txt("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = " + n), QStringLiteral("S"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A sale billed item by item into a purchase swaps the company pair; with
// stock locations in use the new items take the destination location the
// person chose (answered here as location 9).
TEST_P(BillingExtensionsE2E_Lotes, LocalDeDestinoNaTrocaDeEmpresas) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  CarregarParamComerciais(true);
  TOP(12, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(22, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                               {"CALCICMS", "G"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"},
                               {"CUPOMFISCAL", "N"}});
  Contador(QStringLiteral("VENDA"), 2, 41);
  Parceiro(5);
  Produto(100);
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 9}, {"DESCRLOCAL", "DESTINO"}});
  Nota(11, 12, QStringLiteral("V"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 30.0},
                                     {"CODEMPNEGOC", 2}});
  Item(11, 1, 100, 3, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});

  Motor();
  TdmFaturamento& f = Fat();
  f.RespostasPreparo.CodLocalDestino = 9;
  f.DefineTOPDestino(22);
  const qint64 nova = f.FaturaPedido(11, false, false, false, QStringLiteral("C"), QStringLiteral("V"), true, false, 0);
  ASSERT_NE(nova, 0) << f.Erros.join("\n").toStdString();
  EXPECT_EQ(Num("SELECT CODEMP FROM TGFCAB WHERE NUNOTA = " + QString::number(nova)), 2);
  EXPECT_EQ(Num("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = " + QString::number(nova)), 9);
}

// The lot query by the product group's VALEST: the company, its summing
// group, every company, or none; a specific lot is found past its validity
// while the list of every lot leaves it out.
TEST_P(BillingExtensionsE2E_Lotes, LotesPorEscopoDeValidacao) {
  Exec(QStringLiteral("UPDATE TGFEMP SET EMPSOMA = 1 WHERE CODEMP = 1"));
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}, {"EMPSOMA", 1}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 3}, {"NFE", "N"}, {"NFSE", "N"}, {"EMPSOMA", 3}});
  const struct {
    const char* valEst;
    const char* esperado;
  } casos[] = {{"E", "L1:4"}, {"A", "L1:4"}, {"L", "L1:4"}, {"S", "L1:4 L2:6"}, {"G", "L1:4 L2:6 L3:7"},
               {"N", "none"}};
  int codGrupo = 0;
  for (const auto& c : casos) {
    ++codGrupo;
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", codGrupo}, {"DESCRGRUPOPROD", "G"}, {"VALEST", c.valEst}});
  }
  codGrupo = 0;
  for (const auto& c : casos) {
    ++codGrupo;
    const int codProd = 200 + codGrupo;
    Produto(codProd, {{"TIPCONTEST", "L"}, {"CODGRUPOPROD", codGrupo}});
    Lote(codProd, QStringLiteral("L3"), 7, Dia(60), 3);
    Lote(codProd, QStringLiteral("L2"), 6, Dia(20), 2);
    Lote(codProd, QStringLiteral("L1"), 4, Dia(10), 1);
    Lote(codProd, QStringLiteral("L0"), 9, Dia(-5), 1);
  }
  codGrupo = 0;
  for (const auto& c : casos) {
    ++codGrupo;
    EXPECT_EQ(Lotes(200 + codGrupo), QString::fromLatin1(c.esperado)) << c.valEst;
  }
  // A specific lot is returned whatever its validity; the validity carried
  // is that lot's.
  EXPECT_EQ(Lotes(201, QStringLiteral("L0")), QStringLiteral("L0:9"));
  EXPECT_EQ(QDate(os::ToQDate(Fat().ValidadeLoteAtual)), Dia(-5).toDate());
  // An unknown product counts as the company query.
  Lote(299, QStringLiteral("X"), 3, QVariant(), 1);
  EXPECT_EQ(Lotes(299), QStringLiteral("X:3"));
}

// An expired lot is refused with the lot's label; a lot valid today or
// without validity passes. A lot whose lab report expired is refused too.
TEST_P(BillingExtensionsE2E_Lotes, LoteVencidoRecusado) {
  Produto(100, {{"TIPCONTEST", "L"}});
  const TDateTime hoje = os::DateOf(dm->DataServidor());
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().ValidaValidadeLote(100, hoje - 1, QStringLiteral("Lote/Controle"), "A1"); }),
            QStringLiteral(" Produto 100 com data de validade vencida para o Lote/Controle [A1]. "));
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().ValidaValidadeLote(100, hoje, QStringLiteral("Lote"), "A1"); }), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().ValidaValidadeLote(100, 0, QStringLiteral("Lote"), "A1"); }), QString());

  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 1}});
  Insere(QStringLiteral("TGFRAM"), {{"CODPROD", 100}, {"CONTROLE", "A1"}, {"NUCLL", 1}});
  Insere(QStringLiteral("TGACLP"), {{"NULAUDO", 1}, {"NULAUDOPAI", 1}, {"DTVALIDADE", QVariant(QDateTime(Dia(-2).toDate(), QTime(0, 0)))}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().ValidadeLaudoLote(100, "A1"); }),
            QStringLiteral(" Produto 100 com laudo vencido para o Lote/Controle [A1]. "));
}

// Drum lots: lot 7 of year 9 gives the lot "00709"; the note's item is split
// into one item per drum lot with the net weight less the samples, its
// discount shared per unit; the split item goes.
TEST_P(BillingExtensionsE2E_Lotes, LotesDeGaloes) {
  TOP(20, QStringLiteral("V"), {{"CALCICMS", "N"}});
  Produto(100, {{"CODVOL", "KG"}, {"TIPCONTEST", "L"}});
  Nota(30, 20, QStringLiteral("V"));
  Item(30, 1, 100, 100, 2, {{"CODVOL", "KG"}, {"VLRDESC", 10.0}, {"QTDENTREGUE", 3.0}});
  Insere(QStringLiteral("TGFGAL"), {{"GALAO", 1}, {"NUNOTA", 30}, {"LOTE", 7}, {"ANO", 9}, {"PESOAMOSTRA", 1.0}});
  Insere(QStringLiteral("TGFGAL"), {{"GALAO", 2}, {"NUNOTA", 30}, {"LOTE", 12}, {"ANO", 10}, {"PESOAMOSTRA", 0.0}});
  Insere(QStringLiteral("TGFIGA"), {{"GALAO", 1}, {"SEQUENCIA", 1}, {"LOTE", 7}, {"ANO", 9}, {"PESOLIQUIDO", 30.0}});
  Insere(QStringLiteral("TGFIGA"), {{"GALAO", 1}, {"SEQUENCIA", 2}, {"LOTE", 7}, {"ANO", 9}, {"PESOLIQUIDO", 21.0}});
  Insere(QStringLiteral("TGFIGA"), {{"GALAO", 2}, {"SEQUENCIA", 1}, {"LOTE", 12}, {"ANO", 10}, {"PESOLIQUIDO", 30.0}});
  Motor();
  ASSERT_TRUE(Fat().TemLotesGaloes(30));
  EXPECT_FALSE(Fat().TemLotesGaloes(31));
  ASSERT_TRUE(Fat().TemLotesGaloes(30));
  Fat().ExplodeLotesGaloes(30);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 30"), 2);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 30 AND SEQUENCIA = 1"), 0);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '00709'"), 50);
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '01210'"), 30);
  EXPECT_EQ(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '00709'"), 100);
  EXPECT_EQ(Num("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '00709'"), 5);
  EXPECT_EQ(Num("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '01210'"), 3);
  EXPECT_EQ(Num("SELECT SUM(QTDENTREGUE) FROM TGFITE WHERE NUNOTA = 30"), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A litre item takes the litres of each drum lot (weight / 1.02); a product
// registered in another unit is refused and the note stays as it was.
TEST_P(BillingExtensionsE2E_Lotes, LotesDeGaloesUnidades) {
  TOP(20, QStringLiteral("V"), {{"CALCICMS", "N"}});
  Produto(100, {{"CODVOL", "KG"}, {"TIPCONTEST", "L"}});
  Produto(101, {{"CODVOL", "UN"}, {"TIPCONTEST", "L"}});
  Nota(30, 20, QStringLiteral("V"));
  Item(30, 1, 100, 60, 1, {{"CODVOL", "LT"}});
  Nota(31, 20, QStringLiteral("V"));
  Item(31, 1, 101, 60, 1, {{"CODVOL", "UN"}});
  for (int nota : {30, 31}) {
    Insere(QStringLiteral("TGFGAL"), {{"GALAO", nota}, {"NUNOTA", nota}, {"LOTE", 1}, {"ANO", 26}, {"PESOAMOSTRA", 0.0}});
    Insere(QStringLiteral("TGFIGA"), {{"GALAO", nota}, {"SEQUENCIA", 1}, {"LOTE", 1}, {"ANO", 26}, {"PESOLIQUIDO", 51.0}});
  }
  Motor();
  ASSERT_TRUE(Fat().TemLotesGaloes(30));
  Fat().ExplodeLotesGaloes(30);
  EXPECT_NEAR(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 30 AND CONTROLE = '00126'"), 50, 1e-9);
  ASSERT_TRUE(Fat().TemLotesGaloes(31));
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().ExplodeLotesGaloes(31); }),
            QStringLiteral("A unidade do cadastro de Produtos deve ser KG.\rProduto: PRODUTO 101"));
  EXPECT_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 31 AND SEQUENCIA = 1"), 60);
}

DV_DB_TEST_SUITE(BillingExtensionsE2E_Lotes);

}  // namespace
