// Lots of billing: the lots of a whole note, the quantity stock can serve,
// the validity kept on stock rows, the critical-date mark, and the lab-report,
// location and reservation switches of the lot queries.
#include <gtest/gtest.h>

#include <QDate>

#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmProd.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class FaturamentoLotesTest : public FaturamentoBaseTest {
 protected:
  void TearDown() override {
    CriarDmProd().LimparCache();
    FaturamentoBaseTest::TearDown();
  }
  static QVariant Dia(int dias) { return QVariant(QDate::currentDate().addDays(dias)); }
  void Lote(int codProd, const QString& lote, double qtd, const QVariant& dtVal, int codLocal = 0,
            double reservado = 0, int codEmp = 1) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", codEmp},
                                      {"CODPROD", codProd},
                                      {"CODLOCAL", codLocal},
                                      {"CONTROLE", lote},
                                      {"CODPARC", 0},
                                      {"STATUSLOTE", "N"},
                                      {"ESTOQUE", qtd},
                                      {"RESERVADO", reservado},
                                      {"DTVAL", dtVal}});
  }
  QString Lotes(int codProd, bool laudo = false, int codLocal = 0) {
    db::Query* q = Fat().ConsultaLotes(codProd, codLocal, TdmFaturamento::TodosLotes(), QStringLiteral("N"), laudo, 1);
    if (!q) return QStringLiteral("none");
    QStringList r;
    for (q->First(); !q->Eof(); q->Next())
      r << QStringLiteral("%1:%2").arg(q->FieldByName("CONTROLE").AsString().trimmed()).arg(q->FieldByName("ESTOQUE").AsFloat());
    return r.join(QLatin1Char(' '));
  }
  // A note 50 of TOP 30 (CALCICMS as given) whose items take stock out.
  void NotaWMS(const QString& calcICMS = QStringLiteral("A")) {
    ParamLogico("LOTEENVIOWMS", "S");
    TOP(30, QStringLiteral("V"), {{"CALCICMS", calcICMS}, {"BLOQESTVENC", "S"}});
    Nota(50, 30, QStringLiteral("V"));
  }
  void ItemSaida(int seq, int codProd, double qtd, const QVariantMap& extra = {}) {
    QVariantMap c{{"ATUALESTOQUE", -1}, {"PERCDESC", 10.0}, {"VLRDESC", qtd}, {"VLRICMS", 1.5}, {"BASEICMS", 9.0}};
    c.insert(extra);
    Item(50, seq, codProd, qtd, 10, c);
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  QString Itens() {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT, VLRDESC, VLRICMS FROM TGFITE"
                            " WHERE NUNOTA = 50 ORDER BY SEQUENCIA")};
    q.Open();
    QStringList r;
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2:%3:%4:%5:%6")
               .arg(q.FieldByName("SEQUENCIA").AsInteger())
               .arg(q.FieldByName("CONTROLE").AsString().trimmed())
               .arg(q.FieldByName("QTDNEG").AsFloat())
               .arg(q.FieldByName("VLRTOT").AsFloat())
               .arg(q.FieldByName("VLRDESC").AsFloat())
               .arg(q.FieldByName("VLRICMS").AsFloat());
    return r.join(QLatin1Char(' '));
  }
};

// A 10-unit item over a lot of 4 and a lot of 20: the item is cut to 4 with
// its total and discount, a copy carries the rest (taxes cleared) and finds
// the next lot; a second item of the product does not take the 4 again.
// Items with a lot, or of a product without lot control, are left alone.
TEST_P(FaturamentoLotesTest, DefineLotesNotaDivideItemEntreLotes) {
  NotaWMS();
  Produto(100, {{"TIPCONTEST", "L"}});
  Produto(101);
  Lote(100, QStringLiteral("B"), 20, Dia(60));
  Lote(100, QStringLiteral("A"), 4, Dia(10));
  Lote(100, QStringLiteral("V"), 50, Dia(-1));
  ItemSaida(1, 100, 10);
  ItemSaida(2, 100, 3);
  ItemSaida(3, 100, 2, {{"CONTROLE", "Z"}});
  ItemSaida(4, 101, 2);
  Fat().DefineLotesNota(50);
  EXPECT_EQ(Itens(), QStringLiteral("1:A:4:40:4:1.5 2:B:3:30:3:1.5 3:Z:2:20:2:1.5 4::2:20:2:1.5 5:B:6:60:6:0"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Refusals: a product whose group validates no stock, a product without
// stock in any valid lot, a TOP that types its taxes. A refusal leaves the
// lots given before it undone.
TEST_P(FaturamentoLotesTest, DefineLotesNotaRecusas) {
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 9}, {"DESCRGRUPOPROD", "N"}, {"VALEST", "N"}});
  const struct {
    const char* nome;
    const char* calcICMS;
    int grupo;
    bool temLote;
    const char* mensagem;
  } casos[] = {
      {"sem validacao", "A", 9, true, " Produto 101, impossível definir os Lotes. "},
      {"sem estoque", "A", 0, false, " Produto 101 com estoque insuficiente. "},
      {"nao calcula e digita", "B", 0, true,
       "Rotina de definição de Lote não preparada para TOP com marcação de Não Calcula e Digita."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFTOP"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    Exec(QStringLiteral("DELETE FROM TGFEST"));
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'LOTEENVIOWMS'"));
    CriarDmProd().LimparCache();
    fat_.reset();
    NotaWMS(QString::fromLatin1(c.calcICMS));
    Produto(100, {{"TIPCONTEST", "L"}});
    Produto(101, {{"TIPCONTEST", "L"}, {"CODGRUPOPROD", c.grupo}});
    Lote(100, QStringLiteral("A"), 10, Dia(10));
    if (c.temLote) Lote(101, QStringLiteral("C"), 10, Dia(10));
    Lote(101, QStringLiteral("V"), 10, Dia(-3));
    ItemSaida(1, 100, 2);
    ItemSaida(2, 101, 2);
    EXPECT_EQ(dvtest::MensagemDe([&] { Fat().DefineLotesNota(50); }), QString::fromUtf8(c.mensagem));
    EXPECT_EQ(Txt("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 50 AND SEQUENCIA = 1"), QString());
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// Without LOTEENVIOWMS nothing changes.
TEST_P(FaturamentoLotesTest, DefineLotesNotaDesligado) {
  TOP(30, QStringLiteral("V"), {{"CALCICMS", "A"}});
  Nota(50, 30, QStringLiteral("V"));
  Produto(100, {{"TIPCONTEST", "L"}});
  Lote(100, QStringLiteral("A"), 10, Dia(10));
  ItemSaida(1, 100, 2);
  Fat().DefineLotesNota(50);
  EXPECT_EQ(Txt("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 50"), QString());
}

// The quantity stock can serve: the item's quantity or the available stock,
// 0 when none is available, rounded down to the minimum grouping when the
// TOP asks for it.
TEST_P(FaturamentoLotesTest, QuantidadeDisponivelItem) {
  const struct {
    double qtd, estoque, reservado, agrupMin;
    const char* valida;
    double esperado;
  } casos[] = {{40, 30, 0, 12, "S", 24}, {20, 30, 0, 12, "S", 12}, {40, 30, 0, 12, "N", 30}, {40, 35, 5, 0, "S", 30},
               {40, 0, 0, 12, "S", 0},   {40, 2, 5, 0, "S", 0},    {10, 30, 0, 0, "S", 10}};
  int k = 0;
  for (const auto& c : casos) {
    ++k;
    SCOPED_TRACE(k);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFTOP"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    Exec(QStringLiteral("DELETE FROM TGFEST"));
    CriarDmProd().LimparCache();
    TOP(30, QStringLiteral("V"), {{"VALIDAAGRUPMIN", c.valida}});
    Produto(100, {{"AGRUPMIN", c.agrupMin}});
    Lote(100, QStringLiteral(" "), c.estoque, QVariant(), 0, c.reservado);
    Nota(50, 30, QStringLiteral("V"));
    Item(50, 1, 100, c.qtd, 1);
    TdmFaturamento& f = Fat();
    f.queTOP->Close();
    f.queTOP->ParamByName("CODTIPOPER").SetAsInteger(30);
    f.queTOP->ParamByName("DTREF").SetAsDateTime(os::Now());
    f.queTOP->Open();
    f.queTGFITE->Close();
    f.queTGFITE->ParamByName("NUNOTA").SetAsInteger(50);
    f.queTGFITE->Open();
    EXPECT_DOUBLE_EQ(f.QuantidadeDisponivelItem(), c.esperado);
  }
}

// The validity kept on stock rows: an existing row of the destination gets
// it; a missing one is created with stock 0 and the manufacture date and
// barcode of a row of the same lot and validity; no validity, no change. A
// lot code with a quote is stored as typed.
TEST_P(FaturamentoLotesTest, CriaLoteEstoque) {
  Lote(100, QStringLiteral("A'1"), 5, Dia(30));
  Lote(100, QStringLiteral("A'1"), 0, Dia(1), 0, 0, 2);
  Exec(QStringLiteral("UPDATE TGFEST SET DTFABRICACAO = :D, CODBARRA = '789'"),
       {{QStringLiteral("D"), db::BoundValue{Dia(-100), db::FieldType::Date}}});
  TdmFaturamento& f = Fat();
  const TDateTime val = os::FromQDate(Dia(30).toDate());
  f.CriaLoteEstoque(100, 0, val, QStringLiteral("A'1"), 2);
  EXPECT_EQ(Valor("SELECT DTVAL FROM TGFEST WHERE CODEMP = 2").toDate(), Dia(30).toDate());
  f.CriaLoteEstoque(100, 7, val, QStringLiteral("A'1"), 1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFEST"), 3);
  EXPECT_EQ(Num("SELECT ESTOQUE FROM TGFEST WHERE CODLOCAL = 7"), 0);
  EXPECT_EQ(Valor("SELECT DTVAL FROM TGFEST WHERE CODLOCAL = 7").toDate(), Dia(30).toDate());
  EXPECT_EQ(Valor("SELECT DTFABRICACAO FROM TGFEST WHERE CODLOCAL = 7").toDate(), Dia(-100).toDate());
  EXPECT_EQ(Txt("SELECT CODBARRA FROM TGFEST WHERE CODLOCAL = 7"), QStringLiteral("789"));
  EXPECT_EQ(Txt("SELECT CONTROLE FROM TGFEST WHERE CODLOCAL = 7"), QStringLiteral("A'1"));
  f.CriaLoteEstoque(100, 8, 0, QStringLiteral("A'1"), 1);
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFEST"), 3);
}

// The critical-date mark: its own transaction when none is open (none left
// open when the note does not exist), a savepoint in the caller's otherwise
// (the caller's transaction stays open and is the caller's to end).
TEST_P(FaturamentoLotesTest, GravaRetDataCritica) {
  Nota(50, 30, QStringLiteral("P"));
  Fat().GravaRetDataCritica(50, QStringLiteral("S"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Txt("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 50"), QStringLiteral("S"));
  Fat().GravaRetDataCritica(99, QStringLiteral("S"));
  EXPECT_FALSE(dm->dba.InTransaction());
  db::Transaction t(dm->dba);
  Fat().GravaRetDataCritica(50, QStringLiteral("N"));
  EXPECT_EQ(dm->dba.TransactionDepth(), 1);
  Fat().GravaRetDataCritica(99, QStringLiteral("N"));
  EXPECT_EQ(dm->dba.TransactionDepth(), 1);
  EXPECT_EQ(Txt("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 50"), QStringLiteral("N"));
  t.Rollback();
  EXPECT_EQ(Txt("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 50"), QStringLiteral("S"));
}

// With the lab-report check the lot query keeps lots with a valid report,
// or without report and with an analysis younger than DIASDTVALALTSLT days;
// the report's validity (or the analysis date plus the days) is the lot's.
TEST_P(FaturamentoLotesTest, LaudoDosLotes) {
  ParamInteiro(QStringLiteral("DIASDTVALALTSLT"), 10);
  Produto(100, {{"TIPCONTEST", "L"}});
  const auto agora = [](int dias) { return QVariant(QDateTime(QDate::currentDate().addDays(dias), QTime(0, 0))); };
  for (const char* l : {"R1", "R2", "S1", "S2", "N0"}) Lote(100, QString::fromLatin1(l), 1, Dia(100));
  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 1}});
  Insere(QStringLiteral("TGACLL"), {{"NUCLL", 2}});
  Insere(QStringLiteral("TGFRAM"), {{"CODPROD", 100}, {"CONTROLE", "R1"}, {"NUCLL", 1}});
  Insere(QStringLiteral("TGFRAM"), {{"CODPROD", 100}, {"CONTROLE", "R2"}, {"NUCLL", 2}});
  Insere(QStringLiteral("TGACLP"), {{"NULAUDO", 1}, {"NULAUDOPAI", 1}, {"DTVALIDADE", agora(20)}});
  Insere(QStringLiteral("TGACLP"), {{"NULAUDO", 2}, {"NULAUDOPAI", 2}, {"DTVALIDADE", agora(-1)}});
  Insere(QStringLiteral("TGAASL"), {{"NUASL", 1}, {"CODPROD", 100}, {"CONTROLE", "S1"}, {"DTALTER", agora(-5)}});
  Insere(QStringLiteral("TGAASL"), {{"NUASL", 2}, {"CODPROD", 100}, {"CONTROLE", "S2"}, {"DTALTER", agora(-15)}});
  EXPECT_EQ(Lotes(100), QStringLiteral("N0:1 R1:1 R2:1 S1:1 S2:1"));
  EXPECT_EQ(Lotes(100, true), QStringLiteral("R1:1 S1:1"));
  TdmFaturamento& f = Fat();
  EXPECT_EQ(os::ToQDate(f.ValidadeLaudoLote(100, "R1")), QDate::currentDate().addDays(20));
  EXPECT_EQ(os::ToQDate(f.ValidadeLaudoLote(100, "S1")), QDate::currentDate().addDays(5));
  for (const char* l : {"R2", "S2", "N0"})
    EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidadeLaudoLote(100, QString::fromLatin1(l)); }),
              QStringLiteral(" Produto 100 com laudo vencido para o Lote/Controle [%1]. ").arg(QString::fromLatin1(l)));
}

// FATLOCFIFO leaves out locations of independent stock; FATEST-RESERV "N"
// counts stock without the reservations.
TEST_P(FaturamentoLotesTest, LocalIndependenteEReservas) {
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 5}, {"DESCRLOCAL", "IND"}, {"VALESTINDEP", "S"}});
  Produto(100, {{"TIPCONTEST", "L"}});
  Lote(100, QStringLiteral("A"), 10, Dia(10), 5, 4);
  Lote(100, QStringLiteral("B"), 10, Dia(20), 0, 4);
  EXPECT_EQ(Lotes(100), QStringLiteral("A:6 B:6"));
  fat_.reset();
  ParamInteiro(QStringLiteral("FATLOCFIFO"), 9);
  ParamLogico("FATEST-RESERV", "N");
  EXPECT_EQ(Lotes(100), QStringLiteral("B:10"));
}

// The critical date of a sales channel: lots valid until the note's date
// plus the channel's days serve the item first-expiring-first, each full
// lot in an item of its own (posted, summed, linked); what no lot covers
// stays in the item without lot and marks the note once.
TEST_P(FaturamentoLotesTest, DistribuiLotesDataCritica) {
  const struct {
    const char* nome;
    bool loteGrande;
    const char* itens;     // posted items, then the open one
    double resta;
    const char* marca;
  } casos[] = {{"lotes curtos", false, "1:L2:4:40 2:L3:3:30 | :3", 3, "S"},
               {"lote cobre o resto", true, "1:L2:4:40 2:L3:3:30 | L4:3", 0, "N"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFEST"));
    Exec(QStringLiteral("DELETE FROM TGFCVN"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    CriarDmProd().LimparCache();
    fat_.reset();
    Produto(100, {{"TIPCONTEST", "L"}});
    Insere(QStringLiteral("TGFCVN"), {{"CODPROJ", 7}, {"DTACRITICA", 30}});
    Nota(60, 30, QStringLiteral("P"), {{"CODPROJ", 7}, {"DTNEG", Dia(0)}});
    Lote(100, QStringLiteral("L1"), 50, Dia(10));
    Lote(100, QStringLiteral("L2"), 4, Dia(40));
    Lote(100, QStringLiteral("L3"), 3, Dia(50));
    Lote(100, QStringLiteral("L9"), 50, Dia(45), 0, 0, 2);
    if (c.loteGrande) Lote(100, QStringLiteral("L4"), 20, Dia(60));
    TdmFaturamento& f = Fat();
    f.queTGFCAB->Close();
    f.queTGFCAB->ParamByName("NUNOTA").SetAsInteger(60);
    f.queTGFCAB->Open();
    db::Query& ite = *f.queTGFITE;
    ite.Close();
    ite.ParamByName("NUNOTA").SetAsInteger(60);
    ite.Open();
    int seq = 0;
    // The core's new-record rule: the origin's columns and the next number.
    ite.OnNewRecord = [&seq](db::DataSet& d) {
      d.FieldByName("NUNOTA").SetAsInteger(60);
      d.FieldByName("SEQUENCIA").SetAsInteger(++seq);
      d.FieldByName("CODEMP").SetAsInteger(1);
      d.FieldByName("CODPROD").SetAsInteger(100);
      d.FieldByName("CODLOCALORIG").SetAsInteger(0);
      d.FieldByName("USOPROD").SetAsString("R");
      d.FieldByName("QTDNEG").SetAsFloat(10);
      d.FieldByName("VLRUNIT").SetAsFloat(10);
      d.FieldByName("VLRTOT").SetAsFloat(100);
      d.FieldByName("PERCDESC").SetAsFloat(0);
    };
    ite.Append();
    double resta = 10, total = 0, base = 0, icms = 0;
    int ligados = 0;
    f.DistribuiLotesDataCritica(100, 0, resta, 10, total, base, icms, [&ligados] { ++ligados; });
    EXPECT_DOUBLE_EQ(resta, c.resta);
    EXPECT_EQ(ligados, 2);
    EXPECT_DOUBLE_EQ(total, 70);
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT FROM TGFITE WHERE NUNOTA = 60 ORDER BY SEQUENCIA")};
    q.Open();
    QStringList r;
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2:%3:%4")
               .arg(q.FieldByName("SEQUENCIA").AsInteger())
               .arg(q.FieldByName("CONTROLE").AsString().trimmed())
               .arg(q.FieldByName("QTDNEG").AsFloat())
               .arg(q.FieldByName("VLRTOT").AsFloat());
    r << QStringLiteral("|") << QStringLiteral("%1:%2").arg(ite.FieldByName("CONTROLE").AsString().trimmed())
                                  .arg(ite.FieldByName("QTDNEG").AsFloat());
    EXPECT_EQ(r.join(QLatin1Char(' ')), QString::fromLatin1(c.itens));
    EXPECT_EQ(Txt("SELECT RETDATACRITICA FROM TGFCAB WHERE NUNOTA = 60"), QString::fromLatin1(c.marca));
    ite.Cancel();
  }
}

// The validity filter and the analysis query as the other database kinds
// write them.
TEST(FaturamentoLotesTextos, DialetosDeOutrosBancos) {
  EXPECT_EQ(TdmFaturamento::FiltroValidadeLotes(TDialetoFat::Oracle),
            QStringLiteral("AND ( DTVAL IS NULL OR DTVAL >= TRUNC(SYSDATE) )"));
  EXPECT_EQ(TdmFaturamento::FiltroValidadeLotes(TDialetoFat::SQLServer),
            QStringLiteral("AND ((DTVAL IS NULL) OR (DTVAL >= CONVERT(VARCHAR(10), GETDATE(), 103)))"));
  EXPECT_EQ(TdmFaturamento::SQLAnaliseLote(TDialetoFat::Oracle),
            QStringList({QStringLiteral("SELECT (DTALTER + NVL((SELECT INTEIRO FROM TSIPAR WHERE CHAVE='DIASDTVALALTSLT'), 0)) AS DTALTER"),
                         QStringLiteral("FROM TGAASL"), QStringLiteral("WHERE CODPROD = :CODPROD"),
                         QStringLiteral("AND CONTROLE = :CONTROLE"),
                         QStringLiteral("AND (DTALTER + NVL((SELECT INTEIRO FROM TSIPAR WHERE CHAVE='DIASDTVALALTSLT'), 0)) >= SYSDATE")}));
}

DV_DB_TEST_SUITE(FaturamentoLotesTest);

}  // namespace
