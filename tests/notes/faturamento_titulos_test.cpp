#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "base/servicos/IDmGeraFin.h"
#include "commercial/notes/dmFaturamento.h"
#include "finance/dmGeraFin.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// A title generator that records what billing asks of it.
class TitulosGeraFinFalso : public TDMGeraFin {
 public:
  using TDMGeraFin::TDMGeraFin;
  int parcelas = 0;
  QStringList chamadas;     // the template form: "nunota atualfin modelo provisao valor"
  QStringList simples;      // the plain form
  QStringList completados;  // rows completed before posting: "recdesp tipmov vlrdesdob"
  int NroParcelasTipoVenda(qint64, TDateTime) override { return parcelas; }
  void GeraFinanceiro(qint64 nuNota, int atualFin, int reservado, const QString& provisao) override {
    simples << QStringLiteral("%1 %2 %3 %4").arg(nuNota).arg(atualFin).arg(reservado).arg(provisao);
  }
  void AplicaTaxasTitulo(db::DataSet& titulo, int recDesp, const QString& tipMov) override {
    completados << QStringLiteral("%1 %2 %3").arg(recDesp).arg(tipMov).arg(
                       titulo.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  }
  void ProporcionaRetencoes(db::DataSet& titulo, db::DataSet& cabecalho) override {
    titulo.FieldByName(QStringLiteral("VLRIRF")).SetAsFloat(cabecalho.FieldByName(QStringLiteral("VLRNOTA")).AsFloat() / 100);
  }
  // Leaves calls without template to the default (the plain form).
  bool soComModelo = false;

 protected:
  void GeraFinanceiroModelo(qint64 nuNota, int atualFin, db::DataSet* modelo, const QString& provisao,
                            double valor) override {
    if (soComModelo && !modelo) return TDMGeraFin::GeraFinanceiroModelo(nuNota, atualFin, modelo, provisao, valor);
    chamadas << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(nuNota)
                    .arg(atualFin)
                    .arg(modelo ? modelo->RecordCount() : -1)
                    .arg(provisao)
                    .arg(valor);
  }
};

// The origin order 100 (TOP 10) with three titles, and the new note 200
// (TOP 20) billed from it; the module's datasets opened on them as the
// billing core leaves them before the titles step.
class FaturamentoTitulosTest : public FaturamentoBaseTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistroDmGeraFin::Registra([this]() -> TDMGeraFin* {
      gf = new TitulosGeraFinFalso(QCoreApplication::instance());
      return gf;
    });
  }
  void TearDown() override {
    fat_.reset();
    RegistroDmGeraFin::Registra({});
    FaturamentoBaseTest::TearDown();
  }
  // The billing module's own generator.
  TitulosGeraFinFalso& GF() {
    RegistroDmGeraFin::Propria(&Fat());
    return *gf;
  }
  // TOPs: origin order 10 (TIPFATSERV given), destination 20 updating finance.
  void Cenario(const QString& tipFatServ, const QVariantMap& novo = {}, const QVariantMap& origem = {},
               const QString& tipMovNovo = QStringLiteral("V"), const QString& tipAtualFin = QStringLiteral("I")) {
    TOP(10, QStringLiteral("P"), {{"ATUALFIN", 0}, {"TIPFATSERV", tipFatServ}});
    TOP(20, tipMovNovo, {{"ATUALFIN", 1}, {"TIPATUALFIN", tipAtualFin}});
    QVariantMap o{{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 3}, {"VLRNOTA", 30}, {"VLRVENDOR", 3},
                  {"DTNEG", Dt(2026, 12, 1)}};
    o.insert(origem);
    Nota(100, 10, QStringLiteral("P"), o);
    QVariantMap n{{"CODPARC", 7}, {"CODTIPVENDA", 3}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 20},
                  {"VLRVENDOR", 2}, {"DTNEG", Dt(2026, 12, 11)}, {"DTENTSAI", Dt(2026, 12, 12)}};
    n.insert(novo);
    Nota(200, 20, tipMovNovo, n);
  }
  void Titulo(qint64 nuFin, int mes, int dia, double valor, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin},          {"NUNOTA", 100},          {"CODEMP", 1},
                  {"NUMNOTA", 55},           {"DESDOBRAMENTO", QString::number(nuFin)},
                  {"RECDESP", 1},            {"PROVISAO", "S"},        {"CODPARC", 5},
                  {"CODTIPOPER", 10},        {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2027, mes, dia)},
                  {"DTVENCINIC", Dt(2027, mes, dia)}, {"VLRDESDOB", valor}, {"VLRVENDOR", 1},
                  {"NOSSONUM", "123"},       {"NUBCO", 9},             {"NUMCONTRATO", 44},
                  {"ORDEMCARGA", 6},         {"HISTORICO", "H"},       {"CODNAT", 101},
                  {"DHMOV", DtHr(2026, 12, 1)}};
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  }
  void TresTitulos() {
    Titulo(1, 1, 10, 10);
    Titulo(2, 2, 10, 10);
    Titulo(3, 3, 10, 10);
  }
  void Abre() {
    TdmFaturamento& f = Fat();
    const auto abre = [](db::Query* q, const QList<QPair<const char*, QVariant>>& p) {
      q->Close();
      for (const auto& [nome, valor] : p) {
        if (valor.typeId() == QMetaType::Double)
          q->ParamByName(QString::fromLatin1(nome)).SetAsDateTime(valor.toDouble());
        else
          q->ParamByName(QString::fromLatin1(nome)).SetAsInteger(valor.toLongLong());
      }
      q->Open();
    };
    const QVariant agora(static_cast<double>(Data(2026, 12, 15)));
    abre(f.queTGFCAB, {{"NUNOTA", 200}});
    abre(f.quePesqCAB, {{"NUNOTA", 100}});
    abre(f.queTOP, {{"CODTIPOPER", 20}, {"DTREF", agora}});
    abre(f.quePesqTOP, {{"CODTIPOPER", 10}, {"DTREF", agora}});
    abre(f.quePesqFIN, {{"NUNOTA", 100}});
    f.MomentoFaturamento = Data(2026, 12, 15);
  }
  // The new note's titles: "DTVENC VLRDESDOB VLRVENDOR", by due date.
  QStringList TitulosNovos() {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT DTVENC, VLRDESDOB, VLRVENDOR FROM TGFFIN WHERE NUNOTA = 200 ORDER BY DTVENC");
    q.Open();
    QStringList r;
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1 %2 %3")
               .arg(os::ToQDateTime(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()).date().toString(Qt::ISODate))
               .arg(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat())
               .arg(q.FieldByName(QStringLiteral("VLRVENDOR")).AsFloat());
    return r;
  }
  QVariant Coluna(const QString& coluna, const QString& onde = QStringLiteral("NUNOTA = 200")) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFFIN WHERE %2").arg(coluna, onde));
  }

  TitulosGeraFinFalso* gf = nullptr;
};

// ---- copy of the origin's titles -------------------------------------------------------------

struct CasoCopia {
  const char* nome;
  QString tipFatServ;
  double vlrNota;            // the new note's value (origin 30, three titles of 10)
  QVariant dtNegNovo;        // the new DTNEG (origin 01/12)
  QVariant dtFaturNovo, dtFaturOrigem;
  bool primeiroBaixado;      // the first title settled (DHBAIXA set)
  QStringList esperado;      // "DTVENC VLRDESDOB VLRVENDOR"
};

class FaturamentoTitulosCopiaTest : public FaturamentoTitulosTest {
 protected:
  void Roda(const QList<CasoCopia>& casos) {
    for (const CasoCopia& c : casos) {
      SCOPED_TRACE(c.nome);
      for (const char* tabela : {"TGFFIN", "TGFCAB", "TGFTOP"}) Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tabela)));
      // The vendor part in the value's proportion (a tenth).
      Cenario(c.tipFatServ,
              {{"VLRNOTA", c.vlrNota}, {"VLRVENDOR", c.vlrNota / 10}, {"DTNEG", c.dtNegNovo},
               {"DTFATUR", c.dtFaturNovo}},
              {{"DTFATUR", c.dtFaturOrigem}});
      Titulo(1, 1, 10, 10, c.primeiroBaixado ? QVariantMap{{"DHBAIXA", DtHr(2026, 12, 5)}} : QVariantMap{});
      Titulo(2, 2, 10, 10);
      Titulo(3, 3, 10, 10);
      Abre();
      Fat().CopiaFinanceiroOrigem(QStringLiteral("S"));
      EXPECT_EQ(TitulosNovos().join(QLatin1Char('|')).toStdString(), c.esperado.join(QLatin1Char('|')).toStdString());
    }
  }
  const QVariant nulo;
};

// Two thirds of the order: each title scaled (6.67) and the last one takes
// the cent lost, for the value and for the vendor part; the due dates move
// by the 10 days between the orders, not with a service billing, not
// backwards; "P" copies the first open title only, unscaled.
TEST_P(FaturamentoTitulosCopiaTest, EscalaDeslocaEResiduo) {
  Roda({
      {"ParcialDezDias", "", 20, Dt(2026, 12, 11), nulo, nulo, false,
       {"2027-01-20 6.67 0.67", "2027-02-20 6.67 0.67", "2027-03-20 6.66 0.66"}},
      {"Integral", "", 30, Dt(2026, 12, 1), nulo, nulo, false,
       {"2027-01-10 10 1", "2027-02-10 10 1", "2027-03-10 10 1"}},
      {"ServicoSemDeslocamento", "S", 30, Dt(2026, 12, 11), nulo, nulo, false,
       {"2027-01-10 10 1", "2027-02-10 10 1", "2027-03-10 10 1"}},
      {"DataAnteriorNaoDesloca", "", 30, Dt(2026, 11, 25), nulo, nulo, false,
       {"2027-01-10 10 1", "2027-02-10 10 1", "2027-03-10 10 1"}},
      {"ParcelaPrimeiraAberta", "P", 20, Dt(2026, 12, 11), nulo, nulo, true, {"2027-02-10 10 0.67"}},
  });
}

// When due dates count from the billing date, the shift is between the two
// billing dates while both are set, else between the negotiation dates.
TEST_P(FaturamentoTitulosCopiaTest, DeslocamentoPelasDatasDeFaturamento) {
  ParamInteiro(QStringLiteral("DTCALCVENC"), 1);
  Roda({
      {"AmbasDatas", "", 30, Dt(2026, 12, 11), Dt(2026, 12, 4), Dt(2026, 12, 1), false,
       {"2027-01-13 10 1", "2027-02-13 10 1", "2027-03-13 10 1"}},
      {"SemDataNaOrigem", "", 30, Dt(2026, 12, 11), Dt(2026, 12, 4), nulo, false,
       {"2027-01-20 10 1", "2027-02-20 10 1", "2027-03-20 10 1"}},
  });
}

// A title partly settled counts with its settled part (VLRBAIXADO): the new
// title is open for its whole scaled value.
TEST_P(FaturamentoTitulosTest, CopiaSomaParteBaixada) {
  Cenario(QString(), {{"VLRNOTA", 15}});
  Titulo(1, 1, 10, 5);
  Titulo(-1, 1, 10, 5, {{"DHBAIXA", DtHr(2026, 12, 5)}});
  Titulo(2, 2, 10, 10);
  Titulo(3, 3, 10, 10);
  Abre();
  Fat().CopiaFinanceiroOrigem(QStringLiteral("S"));
  EXPECT_EQ(TitulosNovos().join(QLatin1Char('|')).toStdString(), "2027-01-20 5 0.5|2027-02-20 5 0.5|2027-03-20 5 1");
}

// What a copied title takes from the note rather than its origin, and the
// finance module completing each row before it is posted.
TEST_P(FaturamentoTitulosTest, CopiaCamposDaNotaNova) {
  Cenario(QString(), {{"VLRNOTA", 30}});
  Titulo(1, 1, 10, 30, {{"DHBAIXA", DtHr(2026, 12, 5)}, {"VLRBAIXA", 30}});
  Abre();
  Fat().CopiaFinanceiroOrigem(QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 200 AND NUFIN NOT IN (1, -1)")).toInt(), 1);
  EXPECT_EQ(Coluna(QStringLiteral("NUMNOTA")).toInt(), 0);
  EXPECT_EQ(Coluna(QStringLiteral("CODTIPOPER")).toInt(), 20);
  EXPECT_EQ(Coluna(QStringLiteral("CODPARC")).toInt(), 5);  // the origin's partner
  EXPECT_EQ(Coluna(QStringLiteral("PROVISAO")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Coluna(QStringLiteral("RECDESP")).toInt(), 1);
  EXPECT_EQ(Coluna(QStringLiteral("CODTIPOPERBAIXA")).toInt(), 0);
  EXPECT_EQ(Coluna(QStringLiteral("DTNEG")).toDateTime().date(), QDate(2026, 12, 11));
  EXPECT_EQ(Coluna(QStringLiteral("DTENTSAI")).toDateTime().date(), QDate(2026, 12, 12));
  EXPECT_EQ(Coluna(QStringLiteral("DTVENCINIC")).toDateTime().date(), QDate(2027, 1, 20));
  EXPECT_EQ(Coluna(QStringLiteral("DHTIPOPERBAIXA")).toDateTime().date(), QDate(1998, 1, 1));
  EXPECT_EQ(Coluna(QStringLiteral("DHMOV")).toDateTime().date(), QDate(2026, 12, 15));
  for (const char* limpa : {"DHBAIXA", "VLRBAIXA", "NUBCO", "NOSSONUM", "NURENEG", "NUDEV", "NUMREMESSA"})
    EXPECT_TRUE(Coluna(QString::fromLatin1(limpa)).isNull()) << limpa;
  EXPECT_EQ(Coluna(QStringLiteral("NUMCONTRATO")).toInt(), 44);
  EXPECT_EQ(Coluna(QStringLiteral("ORDEMCARGA")).toInt(), 6);
  EXPECT_EQ(Coluna(QStringLiteral("HISTORICO")).toString(), QStringLiteral("H"));
  EXPECT_EQ(Coluna(QStringLiteral("CODNAT")).toInt(), 101);
  EXPECT_TRUE(Coluna(QStringLiteral("TIPMARCCHEQ")).isNull());
  EXPECT_EQ(GF().completados, QStringList{QStringLiteral("1 V 30")});
  EXPECT_DOUBLE_EQ(Coluna(QStringLiteral("VLRIRF")).toDouble(), 0.3);  // the retentions' share, posted
  // The origin title is untouched.
  EXPECT_EQ(Coluna(QStringLiteral("NUNOTA"), QStringLiteral("NUFIN = 1")).toInt(), 100);
}

// A return takes the return nature and the cheque mark; billing to the
// recipient takes the new note's partner; an unconfirmed note's titles that
// are no provision move no finance.
TEST_P(FaturamentoTitulosTest, CopiaDevolucaoDestinatarioERecDesp) {
  ParamInteiro(QStringLiteral("NATPADDEV"), 909);
  Cenario(QString(), {{"VLRNOTA", 30}}, {}, QStringLiteral("D"));
  Titulo(1, 1, 10, 30);
  Abre();
  Fat().OpcoesAtuais.FaturaDestinatario = true;
  Fat().CopiaFinanceiroOrigem(QStringLiteral("N"));
  EXPECT_EQ(Coluna(QStringLiteral("CODNAT")).toInt(), 909);
  EXPECT_EQ(Coluna(QStringLiteral("TIPMARCCHEQ")).toString(), QStringLiteral("I"));
  EXPECT_EQ(Coluna(QStringLiteral("CODPARC")).toInt(), 7);
  EXPECT_EQ(Coluna(QStringLiteral("RECDESP")).toInt(), 0);
  EXPECT_EQ(GF().completados, QStringList{QStringLiteral("1 D 30")});
}

TEST_P(FaturamentoTitulosTest, RecDespPorStatusEProvisao) {
  const struct {
    const char* status;
    const char* provisao;
    int recDesp;
  } casos[] = {{"A", "N", 0}, {"A", "S", 1}, {"L", "N", 1}};
  Cenario(QString(), {{"VLRNOTA", 30}});
  Titulo(1, 1, 10, 30);
  for (const auto& c : casos) {
    Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUNOTA = 200"));
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = :S WHERE NUNOTA = 200"),
         {{QStringLiteral("S"), {QString::fromLatin1(c.status), db::FieldType::String}}});
    Abre();
    Fat().CopiaFinanceiroOrigem(QString::fromLatin1(c.provisao));
    EXPECT_EQ(Coluna(QStringLiteral("RECDESP")).toInt(), c.recDesp) << c.status << c.provisao;
  }
}

// A column of the copied list the origin rows lack fails the billing with
// its name and writes no title.
TEST_P(FaturamentoTitulosTest, ColunaAusenteFalhaComONome) {
  Cenario(QString(), {{"VLRNOTA", 30}});
  Titulo(1, 1, 10, 30);
  Abre();
  db::Query& fin = *Fat().quePesqFIN;
  fin.Close();
  fin.SQL.clear();
  fin.SQL << QStringLiteral("SELECT NUFIN, CODEMP, DTVENC, VLRDESDOB, VLRVENDOR, DHBAIXA, 0 AS VLRBAIXADO")
          << QStringLiteral("FROM TGFFIN WHERE NUNOTA = :NUNOTA");
  fin.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(100);
  fin.Open();
  const QString erro = dvtest::MensagemDe([&] { Fat().CopiaFinanceiroOrigem(QStringLiteral("S")); });
  EXPECT_TRUE(erro.contains(QStringLiteral("SERIENOTA"))) << erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 200")).toInt(), 0);
}

// ---- provision flag -------------------------------------------------------------------------

TEST_P(FaturamentoTitulosTest, TipoProvisao) {
  const struct {
    const char* tipAtualFin;
    bool copia;
    const char* tipMov;
    const char* status;
    const char* esperado;
  } casos[] = {
      {"P", true, "V", "L", "S"},  {"I", true, "V", "A", "N"},  {"I", false, "V", "A", "S"},
      {"I", false, "C", "L", "N"}, {"I", false, "D", "A", "N"}, {"I", false, "C", "A", "S"},
  };
  TOP(10, QStringLiteral("P"), {{"ATUALFIN", 0}});
  int top = 20;
  for (const auto& c : casos) {
    TOP(top, QString::fromLatin1(c.tipMov), {{"ATUALFIN", 1}, {"TIPATUALFIN", c.tipAtualFin}});
    Nota(top * 10, top, QString::fromLatin1(c.tipMov), {{"STATUSNOTA", c.status}});
    TdmFaturamento& f = Fat();
    f.queTGFCAB->Close();
    f.queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(top * 10);
    f.queTGFCAB->Open();
    f.queTOP->Close();
    f.queTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(top);
    f.queTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(Data(2026, 12, 15));
    f.queTOP->Open();
    EXPECT_EQ(f.TipoProvisao(c.copia), QString::fromLatin1(c.esperado)) << c.tipAtualFin << c.copia << c.tipMov << c.status;
    ++top;
  }
}

// ---- generation by the finance module -------------------------------------------------------

// The origin's titles lead only with the flag, titles at the origin, the
// origin's partner and the same (or no) negotiation type; without template
// a fixed instalment count leaves the titles to the confirmation.
TEST_P(FaturamentoTitulosTest, GeraFinanceiroModeloOuPlano) {
  const struct {
    const char* nome;
    bool usaOrigem;
    bool titulos;
    bool destinatario;
    int codTipVenda;
    int parcelas;
    const char* esperado;  // "" for no generation
  } casos[] = {
      {"modelo", true, true, false, 3, 0, "200 1 2 S 0"},
      {"modeloSemTipoVenda", true, true, false, 0, 4, "200 1 2 S 0"},
      {"outroTipoVenda", true, true, false, 8, 0, "200 1 -1 S 0"},
      {"outroTipoVendaParcelasFixas", true, true, false, 8, 4, ""},
      {"semFlag", false, true, false, 3, 0, "200 1 -1 S 0"},
      {"origemSemTitulos", true, false, false, 3, 0, "200 1 -1 S 0"},
      {"destinatario", true, true, true, 3, 0, "200 1 -1 S 0"},
      {"planoParcelasFixas", false, true, false, 3, 2, ""},
  };
  Cenario(QString());
  Titulo(1, 1, 10, 15);
  Titulo(2, 2, 10, 15);
  for (const auto& c : casos) {
    Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = :T WHERE NUNOTA = 200"),
         {{QStringLiteral("T"), {c.codTipVenda, db::FieldType::Integer}}});
    Exec(QStringLiteral("UPDATE TGFFIN SET NUNOTA = :N WHERE NUFIN IN (1, 2)"),
         {{QStringLiteral("N"), {c.titulos ? 100 : 101, db::FieldType::Integer}}});
    Abre();
    GF().chamadas.clear();
    GF().parcelas = c.parcelas;
    Fat().OpcoesAtuais.FaturaDestinatario = c.destinatario;
    Fat().GeraFinanceiroNota(c.usaOrigem, QStringLiteral("S"));
    EXPECT_EQ(GF().chamadas.join(QLatin1Char('|')), QString::fromLatin1(c.esperado)) << c.nome;
  }
}

// A generator that knows only the plain form still gets the generation
// without template.
TEST_P(FaturamentoTitulosTest, GeraFinanceiroSemModeloPelaFormaSimples) {
  Cenario(QString());
  Abre();
  GF().soComModelo = true;
  Fat().GeraFinanceiroNota(true, QStringLiteral("N"));
  EXPECT_EQ(GF().simples, QStringList{QStringLiteral("200 1 0 N")});
}

// The finance implementation: NROPARCELAS of the version in force.
TEST_P(FaturamentoTitulosTest, NroParcelasDaVersaoDoTipoVenda) {
  RegistraDmGeraFin();
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2020, 1, 1)}, {"NROPARCELAS", 3}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 3}, {"DHALTER", DtHr(2021, 1, 1)}, {"NROPARCELAS", 0}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}});
  TDMGeraFin& g = RegistroDmGeraFin::Instancia();
  EXPECT_EQ(g.NroParcelasTipoVenda(3, Data(2020, 6, 1)), 3);
  EXPECT_EQ(g.NroParcelasTipoVenda(3, Data(2021, 1, 1)), 0);
  EXPECT_EQ(g.NroParcelasTipoVenda(4, Data(2020, 6, 1)), 0);   // none set
  EXPECT_EQ(g.NroParcelasTipoVenda(9, Data(2020, 6, 1)), 0);   // unknown type
  // With the finance implementation, a fixed count leaves the note without
  // titles at billing.
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2019, 1, 1)}, {"NROPARCELAS", 2}});
  Cenario(QString(), {{"CODTIPVENDA", 5}});
  Abre();
  Fat().GeraFinanceiroNota(false, QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 200")).toInt(), 0);
}

DV_DB_TEST_SUITE(FaturamentoTitulosTest);
DV_DB_TEST_SUITE(FaturamentoTitulosCopiaTest);

}  // namespace
