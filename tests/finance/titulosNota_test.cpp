// A note's titles from its negotiation type: values and the last title's
// rounding, split numbers, due dates (base date, partner's term, fixed day,
// weekends and holidays), which plan rows apply, withholdings, boleto fee
// and card discount, typed instalments, re-spreading, deletion and the
// refusals of titles that may not be replaced. Both engines.
#include <gtest/gtest.h>

#include "base/servicos/IDmGeraFin.h"
#include "pricing/paramComerciais.h"
#include "finance/dmGeraFin.h"
#include "finance/dmTGF.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class FinanceTitlesTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    CarregarParamComerciais(true);
    Insere("TSIUFS", {{"CODUF", 1}, {"UF", "SP"}, {"CODPAIS", 1}});
    Insere("TSICID", {{"CODCID", 10}, {"NOMECID", "CIDADE"}, {"UF", 1}});
    Insere("TGFPAR", {{"CODPARC", 5}, {"NOMEPARC", "CLIENTE"}, {"CODCID", 10}});
    Insere("TGFTOP", {{"CODTIPOPER", 10}, {"DHALTER", Momento()}, {"TIPMOV", "V"}, {"ATUALFIN", 1}});
    Insere("TGFTPV", {{"CODTIPVENDA", 5}, {"DHALTER", Momento()}, {"SUBTIPOVENDA", 0}});
  }
  void TearDown() override {
    gera.reset();
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  static QVariant Momento() { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); }
  void Insere(const char* tabela, const QVariantMap& colunas) {
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> binds;
    for (auto it = colunas.cbegin(); it != colunas.cend(); ++it) {
      nomes << it.key();
      marcas << QLatin1Char(':') + it.key();
      const int t = it.value().typeId();
      binds.append({it.key(), {it.value(), t == QMetaType::QDate       ? db::FieldType::Date
                                           : t == QMetaType::QDateTime ? db::FieldType::DateTime
                                                                       : db::FieldType::Unknown}});
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(QLatin1String(tabela), nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))),
                    binds);
  }
  void Param(const char* chave, const QVariantMap& v) {
    QVariantMap c = v;
    c.insert("CHAVE", QLatin1String(chave));
    c.insert("CODUSU", 0);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CODUSU = 0 AND CHAVE = '%1'").arg(QLatin1String(chave)));
    Insere("TSIPAR", c);
  }
  void Plano(int seq, int prazo, double perc, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODTIPVENDA", 5}, {"SEQUENCIA", seq}, {"PRAZO", prazo}, {"PERCENTUAL", perc}};
    c.insert(extra);
    Insere("TGFPPG", c);
  }
  void Nota(double valor, const QDate& dtNeg, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUNOTA", 1},          {"CODEMP", 1},        {"CODTIPOPER", 10},         {"DHTIPOPER", Momento()},
                  {"TIPMOV", "V"},        {"CODPARC", 5},       {"CODTIPVENDA", 5},         {"DHTIPVENDA", Momento()},
                  {"VLRNOTA", valor},     {"DTNEG", dtNeg},     {"STATUSNOTA", "A"},        {"NUMNOTA", 0}};
    c.insert(extra);
    Insere("TGFCAB", c);
  }
  // The generator, made after the test wrote its settings.
  TDMGeraFinFinanceiro& Gera() {
    if (!gera) gera = std::make_unique<TDMGeraFinFinanceiro>();
    return *gera;
  }
  struct Tit {
    double valor;
    QDate venc;
    QString desdob;
  };
  QList<Tit> Titulos(const QString& filtro = QString()) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT VLRDESDOB, DTVENC, DESDOBRAMENTO FROM TGFFIN WHERE NUNOTA = 1 ") + filtro +
                        QStringLiteral(" ORDER BY DTVENC, NUFIN")};
    q.Open();
    QList<Tit> r;
    for (q.First(); !q.Eof(); q.Next())
      r.append({q.FieldByName("VLRDESDOB").AsFloat(), os::ToQDate(q.FieldByName("DTVENC").AsDateTime()),
                q.FieldByName("DESDOBRAMENTO").AsString().trimmed()});
    return r;
  }
  QVariant Valor(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    return dm->dba.SelectValue(sql, p);
  }
  std::unique_ptr<TDMGeraFinFinanceiro> gera;
};

// 100.00 over three plan rows of 33.33 %: the last due date takes the cent;
// split numbers from 1; a due date on a Sunday moves to Monday.
TEST_P(FinanceTitlesTest, TresParcelasArredondamentoNaUltima) {
  for (int i = 1; i <= 3; ++i) Plano(i, 30 * i, 33.33);
  Insere("TGFVEN", {{"CODVEND", 3}, {"CODCENCUSPAD", 70}});
  Nota(100, QDate(2026, 3, 2), {{"DTMOV", QDate(2026, 3, 1)}, {"HRMOV", 140509}, {"CODVEND", 3}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  const QList<Tit> t = Titulos();
  ASSERT_EQ(t.size(), 3);
  EXPECT_DOUBLE_EQ(t[0].valor, 33.33);
  EXPECT_DOUBLE_EQ(t[1].valor, 33.33);
  EXPECT_DOUBLE_EQ(t[2].valor, 33.34);
  EXPECT_EQ(t[0].venc, QDate(2026, 4, 1));
  EXPECT_EQ(t[1].venc, QDate(2026, 5, 1));
  EXPECT_EQ(t[2].venc, QDate(2026, 6, 1)) << "31 May is a Sunday";
  EXPECT_EQ((QStringList{t[0].desdob, t[1].desdob, t[2].desdob}), (QStringList{"1", "2", "3"}));
  // Not confirmed and no provision: not yet in force.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0 AND ORIGEM = 'E' AND DTVENCINIC = DTVENC").toInt(), 3);
  EXPECT_EQ(Valor("SELECT SEQUENCIA FROM TGFFIN WHERE DESDOBRAMENTO = '3'").toInt(), 3);
  // The movement's date with its time; the seller's default centre.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE DHMOV = :D", {{"D", {QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)),
                                                                          db::FieldType::DateTime}}}).toInt(), 3);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE CODCENCUS = 70").toInt(), 3);
  EXPECT_NO_THROW(Gera().ConfereTotal(1));

  // Regenerating replaces them (provision: in force), keeping the user's
  // nature on the title of the same plan row.
  dm->dba.ExecSQL("UPDATE TGFFIN SET CODNAT = 77 WHERE DESDOBRAMENTO = '2'");
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("S"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1").toInt(), 3);
  EXPECT_EQ(Valor("SELECT CODNAT FROM TGFFIN WHERE DESDOBRAMENTO = '2'").toInt(), 77);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN_EXC").toInt(), 3) << "deleted titles are logged";
}

// A due date on Saturday moves to Monday, or to Tuesday when Monday is a
// holiday of the partner's city (also a recurring one stored in 1900);
// TRANSFVENC "N" moves nothing; a sales return is not moved off a weekend.
TEST_P(FinanceTitlesTest, DiasUteis) {
  struct Caso {
    const char* nome;
    const char* feriado;  // "": none, "N": on 6 April 2026, "S": recurring
    bool transfVencN;
    const char* tipMov;
    QDate esperado;
  };
  const Caso casos[] = {
      {"sabado", "", false, "V", QDate(2026, 4, 6)},
      {"segunda feriado", "N", false, "V", QDate(2026, 4, 7)},
      {"feriado recorrente", "S", false, "V", QDate(2026, 4, 7)},
      {"sem transferencia", "N", true, "V", QDate(2026, 4, 4)},
      {"devolucao", "", false, "D", QDate(2026, 4, 4)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    Plano(1, 29, 100);
    Nota(50, QDate(2026, 3, 6), {{"TIPMOV", c.tipMov}});
    if (QLatin1String(c.feriado) == QLatin1String("N"))
      Insere("TSIFER", {{"DTFERIADO", QDate(2026, 4, 6)}, {"CODCID", 10}, {"RECORRENTE", "N"}});
    if (QLatin1String(c.feriado) == QLatin1String("S"))
      Insere("TSIFER", {{"DTFERIADO", QDate(1900, 4, 6)}, {"CODCID", 10}, {"RECORRENTE", "S"}});
    if (c.transfVencN) Param("TRANSFVENC", {{"LOGICO", "N"}});
    Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
    const QList<Tit> t = Titulos();
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(t[0].venc, c.esperado);
  }
}

TEST(FinanceTitlesDatas, BasePrazoPrazoClienteEDiaFixo) {
  struct Base {
    QDate de;
    int basePrazo;
    QDate para;
  };
  const Base bases[] = {
      {QDate(2026, 3, 4), 1, QDate(2026, 3, 8)},   {QDate(2026, 3, 8), 1, QDate(2026, 3, 15)},
      {QDate(2026, 3, 5), 2, QDate(2026, 3, 10)},  {QDate(2026, 3, 15), 2, QDate(2026, 3, 20)},
      {QDate(2026, 4, 25), 2, QDate(2026, 4, 30)}, {QDate(2026, 3, 31), 2, QDate(2026, 3, 31)},
      {QDate(2026, 3, 15), 3, QDate(2026, 3, 15)}, {QDate(2026, 2, 16), 3, QDate(2026, 2, 28)},
      {QDate(2026, 2, 3), 4, QDate(2026, 2, 28)},  {QDate(2026, 2, 3), 0, QDate(2026, 2, 3)},
  };
  for (const Base& b : bases) EXPECT_EQ(gerafin::AjustaBasePrazo(b.de, b.basePrazo), b.para) << b.de.toString().toStdString();
  // PRAZOPAG 10 and DIAPAG 5 from 20 March: 30 March, then 5 April.
  EXPECT_EQ(gerafin::AplicaPrazoCliente(QDate(2026, 3, 20), 10, 5), QDate(2026, 4, 5));
  EXPECT_EQ(gerafin::AplicaPrazoCliente(QDate(2026, 4, 2), 1, 31), QDate(2026, 4, 30));
  EXPECT_EQ(gerafin::AplicaPrazoCliente(QDate(2026, 2, 2), 1, 31), QDate(2026, 2, 28));
  // Fixed day 31 from 31 January: 28 February (January to March steps
  // back), then the end of April.
  EXPECT_EQ(gerafin::AplicaDiaFixo(QDate(2026, 3, 2), 31, 1), QDate(2026, 2, 28));
  EXPECT_EQ(gerafin::AplicaDiaFixo(QDate(2026, 4, 1), 31, 2), QDate(2026, 4, 30));
  EXPECT_EQ(gerafin::AplicaDiaFixo(QDate(2026, 4, 9), 10, 3), QDate(2026, 4, 10));
  EXPECT_EQ(gerafin::AplicaDiaFixo(QDate(2026, 4, 25), 10, 4), QDate(2026, 5, 10));
}

// FIXAVENC: the prompt answers 31 January for the first of two rows of 30
// and 60 days; the second falls on 28 February. Weekends are not moved here.
TEST_P(FinanceTitlesTest, VencimentoFixoPerguntado) {
  Param("TRANSFVENC", {{"LOGICO", "N"}});
  dm->dba.ExecSQL("UPDATE TGFTPV SET FIXAVENC = 'S'");
  Plano(1, 30, 50);
  Plano(2, 60, 50);
  Nota(100, QDate(2026, 1, 5));
  QDate minimo, proposta;
  Gera().PerguntaVencimento = [&](const QDate& m, const QDate& p) {
    minimo = m;
    proposta = p;
    return QDate(2027, 1, 31);
  };
  dm->dba.ExecSQL("UPDATE TGFCAB SET DTNEG = :D", {{"D", {QDate(2027, 1, 5), db::FieldType::Date}}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(minimo, QDate(2027, 1, 5));
  EXPECT_EQ(proposta, QDate(2027, 2, 4));
  const QList<Tit> t = Titulos();
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].venc, QDate(2027, 1, 31));
  EXPECT_EQ(t[1].venc, QDate(2027, 2, 28));
}

// Which plan rows give a title: company and partner letters, a formula of
// value 0, a carrier or seller the note lacks, the à vista type.
TEST_P(FinanceTitlesTest, LinhasDoPlanoQueValem) {
  Insere("TGFPAR", {{"CODPARC", 7}, {"NOMEPARC", "OUTRO"}});
  Insere("TGFPAR", {{"CODPARC", 8}, {"NOMEPARC", "TRANSPORTADORA"}});
  Plano(1, 30, 50, {{"TIPOEMP", "C"}, {"CODEMP", 2}, {"TIPOPAR", "C"}, {"CODPARC", 7}});
  Plano(2, 30, 50, {{"TIPOPAR", "T"}});                 // no carrier: no title
  Plano(3, 60, 50, {{"TIPOPAR", "V"}});                 // no seller: no title
  Plano(4, 60, 50, {{"TIPOEMP", "X"}, {"CODEMP", 3}});  // another company: no title
  Plano(5, 90, 100, {{"FORMULA", "VLROUTROS"}});        // value 0: no title
  Plano(6, 90, 50);
  Nota(200, QDate(2026, 3, 2), {{"CODCONTATO", 3}, {"ORDEMCARGA", 9}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2);
  // The other company's and partner's title: its own split count, no
  // contact, no load order.
  EXPECT_EQ(Valor("SELECT CODPARC FROM TGFFIN WHERE CODEMP = 2").toInt(), 7);
  EXPECT_TRUE(Valor("SELECT CODCONTATO FROM TGFFIN WHERE CODEMP = 2").isNull());
  EXPECT_TRUE(Valor("SELECT ORDEMCARGA FROM TGFFIN WHERE CODEMP = 2").isNull());
  EXPECT_EQ(Valor("SELECT DESDOBRAMENTO FROM TGFFIN WHERE CODEMP = 2").toString().trimmed(), "1");
  EXPECT_EQ(Valor("SELECT DESDOBRAMENTO FROM TGFFIN WHERE CODEMP = 1").toString().trimmed(), "1");
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFFIN WHERE CODEMP = 1").toInt(), 3);
  // Each plan group is a complete plan of its own: its last title takes
  // what the group lacks of the note's value.
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE CODEMP = 1").toDouble(), 200);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE CODEMP = 2").toDouble(), 200);

  // With a carrier, the carrier's row applies; the formula row with a
  // value gets a negative SEQUENCIA.
  dm->dba.ExecSQL("UPDATE TGFCAB SET CODPARCTRANSP = 8, VLROUTROS = 20");
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 4);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE CODPARC = 8").toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE SEQUENCIA = -5").toDouble(), 20);
}

// An instalment formula reaches the price formulas' functions and the
// note's totals only: one that reads a setting or any table or asks a
// person is refused with the formula message before it runs, and so is a
// result no amount column holds; the note's columns stay readable.
TEST_P(FinanceTitlesTest, FormulaDaParcelaHostilRecusada) {
  const QString recusa = QString::fromUtf8(
      "Não foi possível resolver a fórmula da parcela do tipo de negociação,\n\rverifique se a mesma está escrita "
      "corretamente.");
  struct Caso {
    const char* formula;
    QString erro;  // empty: a title of the value
    double valor;
  } casos[] = {
      {"BUSCATSIPAR('SEGREDO')", recusa, 0},
      {"PDES('TEXTO', 'TSIPAR', 'CHAVE = ''SEGREDO''')", recusa, 0},
      {"MEMEDTVAR('X', '1')", recusa, 0},
      {"queTGFCAB.VLRNOTA * 100000000000000000000 * 100000000000000000000",
       QString::fromUtf8("Erro na fórmula: resultado fora do intervalo dos valores (2e+42)."), 0},
      {"ROUND(queTGFCAB.VLRNOTA / 8, 2)", QString(), 25},
  };
  Nota(200, QDate(2026, 3, 2));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.formula);
    dm->dba.ExecSQL("DELETE FROM TGFPPG");
    dm->dba.ExecSQL("DELETE FROM TGFFIN");
    Plano(1, 30, 100, {{"FORMULA", QString::fromUtf8(c.formula)}});
    gera.reset();
    EXPECT_EQ(dvtest::MensagemDe([&] { Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N")); }), c.erro);
    if (c.erro.isEmpty())
      EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE SEQUENCIA = -1").toDouble(), c.valor);
    else
      EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 0);
  }
  EXPECT_TRUE(script.script.shown.empty());
}

// The GNRE row: only with tax substitution, a TOP and a company that
// generate GNRE and a tax office partner for the state; payable, on DTNEG.
TEST_P(FinanceTitlesTest, TituloGNRE) {
  Param("TIPTITGNREST", {{"INTEIRO", 9}});
  Insere("TGFPAR", {{"CODPARC", 90}, {"NOMEPARC", "SEFAZ"}});
  dm->dba.ExecSQL("UPDATE TSIUFS SET CODPARCSECRECEST = 90");
  dm->dba.ExecSQL("UPDATE TGFEMP SET GERAGNRE = 'S' WHERE CODEMP = 1");
  Plano(1, 30, 100);
  Plano(2, 0, 0, {{"CODTIPTITPAD", 9}});
  Nota(100, QDate(2026, 3, 2), {{"VLRSUBST", 12.5}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 1) << "the TOP does not generate GNRE";
  dm->dba.ExecSQL("UPDATE TGFTOP SET GERAGNRE = 'S'");
  // Confirmed: the payable GNRE title goes through the on-line budget check
  // (no budget set up here: accepted).
  dm->dba.ExecSQL("UPDATE TGFCAB SET STATUSNOTA = 'L'");
  gera.reset();
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  ASSERT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2);
  EXPECT_EQ(Valor("SELECT RECDESP FROM TGFFIN WHERE CODPARC = 90").toInt(), -1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE CODPARC = 90").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN WHERE CODPARC = 5").toDouble(), 100);
  EXPECT_NO_THROW(Gera().ConfereTotal(1)) << "the GNRE title stays outside the totals";
}

// GERIMPOSTO: a note of 900.00 with IRF 100.00 over three titles: 30, 30
// and the rest (40) on the last generated title; a commission title and a
// settled one take no share.
TEST_P(FinanceTitlesTest, RetencoesRedistribuidas) {
  Param("GERIMPOSTO", {{"LOGICO", "S"}});
  for (int i = 1; i <= 3; ++i) Plano(i, 30 * i, i < 3 ? 33.3333 : 33.3334);
  Nota(900, QDate(2026, 3, 2), {{"VLRIRF", 100.0}});
  Insere("TGFFIN", {{"NUFIN", 900}, {"NUNOTA", 1}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1}, {"DESDOBDUPL", "V"},
                    {"DTNEG", QDate(2026, 3, 2)}, {"DTVENC", QDate(2026, 3, 2)}, {"DHMOV", Momento()}, {"VLRDESDOB", 300.0}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE VLRDESDOB = 300 AND NUFIN <> 900").toInt(), 3);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{"SELECT VLRIRF, IRFRETIDO FROM TGFFIN WHERE NUFIN <> 900 ORDER BY NUFIN"};
  q.Open();
  QList<double> irf;
  for (q.First(); !q.Eof(); q.Next()) {
    irf << q.FieldByName("VLRIRF").AsFloat();
    EXPECT_EQ(q.FieldByName("IRFRETIDO").AsString(), "S");
  }
  EXPECT_EQ(irf, (QList<double>{30, 30, 40}));
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRIRF FROM TGFFIN WHERE NUFIN = 900").toDouble(), 0);
}

// Minimum-boleto fee and card discount, by a table of cases.
TEST_P(FinanceTitlesTest, TaxaBoletoEDescontoCartao) {
  struct Caso {
    const char* nome;
    const char* taxBolNot;  // "" leaves the key out
    bool embutida;
    int sinal;
    const char* tipMov;
    double valor, juro, juroEmbut, cartao;
    const char* tipJuro;
  };
  const Caso casos[] = {
      {"juro", "N", false, 1, "V", 3.00, 2.50, 0, 0.09, "2"},
      {"embutida", "N", true, 1, "V", 5.50, 0, 2.50, 0.09, ""},
      {"chave S", "S", false, 1, "V", 3.00, 0, 0, 0.09, ""},
      {"sem chave", "", false, 1, "V", 3.00, 0, 0, 0.09, ""},
      {"despesa", "N", false, -1, "C", 3.00, 0, 0, 0.09, ""},
      {"devolucao", "N", false, 1, "D", 3.00, 2.50, 0, 0, "2"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    if (*c.taxBolNot) Param("TAXBOLNOT", {{"LOGICO", c.taxBolNot}});
    Insere("TSICTA", {{"CODCTABCOINT", 4}, {"CODEMP", 1}, {"CODBCO", 1}, {"VLRMINBOLETA", 5.0}, {"TAXA", 2.5}});
    Insere("TGFTIT", {{"CODTIPTIT", 3}, {"CARTAOTAXA", 3.0}});
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFTOP SET TIPMOV = '%1'").arg(QLatin1String(c.tipMov)));
    Plano(1, 30, 100, {{"CODCTABCOINT", 4}, {"CODTIPTITPAD", 3}});
    Nota(3, QDate(2026, 3, 2), {{"TIPMOV", c.tipMov}});
    Gera().TaxaBoletaEmbutida = c.embutida;
    Gera().GeraFinanceiro(1, c.sinal, 0, QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN").toDouble(), c.valor);
    EXPECT_DOUBLE_EQ(Valor("SELECT VLRJURO FROM TGFFIN").toDouble(), c.juro);
    EXPECT_DOUBLE_EQ(Valor("SELECT VLRJUROEMBUT FROM TGFFIN").toDouble(), c.juroEmbut);
    EXPECT_DOUBLE_EQ(Valor("SELECT CARTAODESC FROM TGFFIN").toDouble(), c.cartao);
    EXPECT_EQ(Valor("SELECT TIPJURO FROM TGFFIN").toString().trimmed(), QLatin1String(c.tipJuro));
    EXPECT_FALSE(Gera().TaxaBoletaEmbutida) << "back to false after each generation";
  }
}

// Refusals before anything is deleted; each leaves the titles as they were.
TEST_P(FinanceTitlesTest, TitulosQueNaoPodemSerSubstituidos) {
  struct Caso {
    const char* nome;
    const char* update;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"baixada", "UPDATE TGFFIN SET DHBAIXA = DHMOV WHERE DESDOBRAMENTO = '2'", "Já possui parcela baixada."},
      {"renegociada", "UPDATE TGFFIN SET NURENEG = 4 WHERE DESDOBRAMENTO = '2'", "Já possui parcela renegociada."},
      {"provisao baixada", "UPDATE TGFFIN SET NUFIN = -NUFIN WHERE DESDOBRAMENTO = '2'",
       "Financeiro não pode ser modificado. Já tem provisão baixada."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TearDown();
    SetUp();
    Plano(1, 30, 50);
    Plano(2, 60, 50);
    Nota(100, QDate(2026, 3, 2));
    Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
    dm->dba.ExecSQL(QLatin1String(c.update));
    for (const auto& via : std::vector<std::function<void()>>{
             [&] { Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N")); },
             [&] { Gera().RecalculaParcelasFormula(1, 1, QStringLiteral("N")); },
             [&] { Gera().RedistribuiParcelas(2, 1, num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), 1); },
             [&] { Gera().ExcluiFinanceiro(1); },
             [&] {
               Gera().ValorPendente = -1;
               Gera().GeraFinanceiroParcelado(5, 2, "N", num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), QDate(2026, 4, 1), 1, 1);
             }}) {
      try {
        via();
        ADD_FAILURE() << "not refused";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
      }
      EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2);
    }
    gera->ValorPendente = 0;
  }
}

// Refusals of the note itself.
TEST_P(FinanceTitlesTest, RecusasDaNota) {
  Plano(1, 30, 100);
  Nota(0, QDate(2026, 3, 2));
  EXPECT_THROW_MSG(Gera().GeraFinanceiro(1, 1, 0, "N"), "Valor da nota não pode ser zero para gerar financeiro.");
  dm->dba.ExecSQL("UPDATE TGFCAB SET VLRNOTA = 10");
  dm->dba.ExecSQL("UPDATE TGFTPV SET NROPARCELAS = 3");
  EXPECT_THROW_MSG(Gera().GeraFinanceiro(1, 1, 0, "N"),
                   "Erro na geração do financeiro para a nota 1\n\rO Sistema não está preparado para gerar financeiro "
                   "para o tipo de negociação\n\rque possui o campo número de parcelas diferente de zero.");
  dm->dba.ExecSQL("UPDATE TGFTPV SET NROPARCELAS = 0");
  // Others' items only, with a TOP that keeps them out of the finance.
  dm->dba.ExecSQL("UPDATE TGFTOP SET ATUALFINTERC = 'N', ATUALESTTERC = 'S'");
  Insere("TGFITE", {{"NUNOTA", 1}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1}, {"VLRTOT", 10.0}, {"TERCEIROS", "S"}});
  EXPECT_THROW_MSG(Gera().GeraFinanceiro(1, 1, 0, "N"),
                   "Valor da nota menos itens com/de terceiros não pode SER menor ou igual a zero p/gerar financeiro.");
  EXPECT_THROW_MSG(Gera().ExcluiFinanceiro(2), "Nota não foi encontrada.");
}

// Typed instalments: 3 over 100.00 from 10 March; with a 10.00 down
// payment; from 31 January with the fixed day; ValorPendente.
TEST_P(FinanceTitlesTest, ParcelasDigitadas) {
  Param("TRANSFVENC", {{"LOGICO", "N"}});
  Plano(1, 30, 100);
  Nota(100, QDate(2026, 1, 5));
  Gera().GeraFinanceiroParcelado(5, 3, "N", num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), QDate(2026, 3, 10), 1, 1);
  QList<Tit> t = Titulos();
  ASSERT_EQ(t.size(), 3);
  EXPECT_DOUBLE_EQ(t[0].valor, 33.33);
  EXPECT_DOUBLE_EQ(t[2].valor, 33.34);
  EXPECT_EQ(t[1].venc, QDate(2026, 4, 10));
  EXPECT_EQ(t[2].venc, QDate(2026, 5, 10));
  EXPECT_EQ(t[2].desdob, "3");

  // ValorPendente 50: added to the existing titles.
  Gera().ValorPendente = 50;
  Gera().GeraFinanceiroParcelado(5, 2, "N", num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), QDate(2026, 6, 10), 1, 1);
  EXPECT_EQ(Titulos().size(), 5);
  // Negative: the generated titles go first; a commission title stays.
  Insere("TGFFIN", {{"NUFIN", 900}, {"NUNOTA", 1}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1}, {"DESDOBDUPL", "V"},
                    {"DTNEG", QDate(2026, 1, 5)}, {"DTVENC", QDate(2026, 1, 5)}, {"DHMOV", Momento()}, {"VLRDESDOB", 1.0}});
  Gera().ValorPendente = -1;
  Gera().GeraFinanceiroParcelado(5, 3, "N", num::Decimal::Inteiro(0), num::Decimal::Inteiro(10), num::Decimal::Inteiro(100), QDate(2026, 1, 31), 1, 1);
  t = Titulos("AND NUFIN <> 900");
  ASSERT_EQ(t.size(), 4);
  EXPECT_DOUBLE_EQ(t[0].valor, 10);
  EXPECT_EQ(t[0].venc, QDate(2026, 1, 5));
  EXPECT_EQ(t[0].desdob, "1");
  EXPECT_EQ(t[1].venc, QDate(2026, 1, 31));
  EXPECT_EQ(t[2].venc, QDate(2026, 2, 28));
  EXPECT_EQ(t[3].venc, QDate(2026, 4, 30));
  EXPECT_DOUBLE_EQ(t[1].valor, 30);
  EXPECT_EQ(t[3].desdob, "4");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 900").toInt(), 1);

  dm->dba.ExecSQL("UPDATE TGFCAB SET VLRVENDOR = 5");
  EXPECT_THROW_MSG(Gera().GeraFinanceiroParcelado(5, 3, "N", num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), QDate(2026, 3, 10), 1, 1),
                   "Não preparado p/trabalhar com Vendor.");
}

// Re-spreading 100.00 with a 10.00 down payment over n = 3: 10, 30, 30, 30;
// over n = 2 the fourth title goes, so that the titles add up.
TEST_P(FinanceTitlesTest, RedistribuiParcelas) {
  Param("TRANSFVENC", {{"LOGICO", "N"}});
  for (int i = 1; i <= 4; ++i) Plano(i, 30 * i, 25);
  Nota(100, QDate(2026, 3, 2));
  Gera().GeraFinanceiro(1, 1, 0, "N");
  Gera().RedistribuiParcelas(3, 1, num::Decimal::Inteiro(0), num::Decimal::Inteiro(10), num::Decimal::Inteiro(100), 1);
  QList<Tit> t = Titulos();
  ASSERT_EQ(t.size(), 4);
  EXPECT_EQ((QList<double>{t[0].valor, t[1].valor, t[2].valor, t[3].valor}), (QList<double>{10, 30, 30, 30}));
  Gera().RedistribuiParcelas(2, 1, num::Decimal::Inteiro(0), num::Decimal::Inteiro(10), num::Decimal::Inteiro(100), 1);
  t = Titulos();
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ((QList<double>{t[0].valor, t[1].valor, t[2].valor}), (QList<double>{10, 45, 45}));
}

// Deletion: generated titles go, commission and contract titles stay; a
// transaction of its own only when none is open.
TEST_P(FinanceTitlesTest, ExcluiFinanceiro) {
  Plano(1, 30, 100);
  Nota(100, QDate(2026, 3, 2));
  Gera().GeraFinanceiro(1, 1, 0, "N");
  for (auto [nufin, letra] : {std::pair{900, "V"}, std::pair{901, "M"}, std::pair{902, "T"}})
    Insere("TGFFIN", {{"NUFIN", nufin}, {"NUNOTA", 1}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1},
                      {"DESDOBDUPL", letra}, {"DTNEG", QDate(2026, 3, 2)}, {"DTVENC", QDate(2026, 3, 2)},
                      {"DHMOV", Momento()}, {"VLRDESDOB", 1.0}});
  Gera().ExcluiFinanceiro(1);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 3);
  EXPECT_EQ(Valor("SELECT MIN(NUFIN) FROM TGFFIN").toInt(), 900);
}

// The generator works inside the caller's transaction and never ends it.
TEST_P(FinanceTitlesTest, GeradorNaoEncerraATransacao) {
  Plano(1, 30, 100);
  Nota(100, QDate(2026, 3, 2));
  db::Transaction tr(dm->dba);
  Gera().GeraFinanceiro(1, 1, 0, "N");
  EXPECT_TRUE(dm->dba.InTransaction());
  tr.Rollback();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 0);
}

// Recomputing after the note's value changed keeps the titles (values
// follow); a plan row that no longer matches regenerates everything.
TEST_P(FinanceTitlesTest, RecalculaParcelas) {
  for (int i = 1; i <= 3; ++i) Plano(i, 30 * i, 33.33);
  Nota(100, QDate(2026, 3, 2));
  Gera().GeraFinanceiro(1, 1, 0, "N");
  const qint64 primeiro = Valor("SELECT MIN(NUFIN) FROM TGFFIN").toLongLong();
  dm->dba.ExecSQL("UPDATE TGFCAB SET VLRNOTA = 200");
  Gera().RecalculaParcelasFormula(1, 1, "N");
  EXPECT_EQ(Valor("SELECT MIN(NUFIN) FROM TGFFIN").toLongLong(), primeiro);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRDESDOB) FROM TGFFIN").toDouble(), 200);
  Plano(4, 120, 0);
  Gera().RecalculaParcelasFormula(1, 1, "N");
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 4);
  EXPECT_GT(Valor("SELECT MIN(NUFIN) FROM TGFFIN").toLongLong(), primeiro);
}

// A title below its account's minimum boleto value moves to the minimum
// account; the note's codes reach every title only with USACRPROJNATCAB.
TEST_P(FinanceTitlesTest, ContaBoletoMinimoECodigosDaNota) {
  Insere("TSICTA", {{"CODCTABCOINT", 4}, {"CODEMP", 1}, {"CODBCO", 1}, {"VLRMINBOLETA", 50.0}, {"CTAMINBOLETA", 6}});
  Insere("TSICTA", {{"CODCTABCOINT", 6}, {"CODEMP", 1}, {"CODBCO", 33}});
  Plano(1, 30, 20, {{"CODCTABCOINT", 4}});
  Plano(2, 60, 80, {{"CODCTABCOINT", 4}});
  Nota(100, QDate(2026, 3, 2));
  Gera().GeraFinanceiro(1, 1, 0, "N");
  gera.reset();
  Gera().AjustaContaBoletoMinimo(1);
  EXPECT_EQ(Valor("SELECT CODCTABCOINT FROM TGFFIN WHERE VLRDESDOB = 20").toInt(), 6);
  EXPECT_EQ(Valor("SELECT CODBCO FROM TGFFIN WHERE VLRDESDOB = 20").toInt(), 33);
  EXPECT_EQ(Valor("SELECT CODCTABCOINT FROM TGFFIN WHERE VLRDESDOB = 80").toInt(), 4);

  EXPECT_FALSE(Gera().AtualizaDadosDaNota(1, 3, 4, 5));
  Param("USACRPROJNATCAB", {{"LOGICO", "S"}});
  gera.reset();
  EXPECT_TRUE(Gera().AtualizaDadosDaNota(1, 3, 4, 5));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE CODCENCUS = 3 AND CODPROJ = 4 AND CODNAT = 5").toInt(), 2);
}

// The caller's new title row: the note's header columns, the first plan
// row's defaults and its account, as a receivable of the last operation's
// provision letter.
TEST_P(FinanceTitlesTest, PreencheNovoTitulo) {
  Insere("TSICTA", {{"CODCTABCOINT", 4}, {"CODEMP", 1}, {"CODBCO", 341}});
  Plano(1, 30, 60, {{"CODNATPAD", 40}, {"CODTIPTITPAD", 2}, {"CODCTABCOINT", 4}});
  Plano(2, 60, 40, {{"CODNATPAD", 50}});
  Nota(100, QDate(2026, 3, 2), {{"CODVEND", 3}, {"NUMNOTA", 321}});
  Gera().GeraFinanceiro(1, -1, 0, QStringLiteral("N"));
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT * FROM TGFFIN WHERE 1 <> 1")};
  q.RequestLive = true;
  q.Open();
  q.Append();
  Gera().PreencheNovoTitulo(1, q);
  auto i = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsInteger(); };
  auto s = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsString().trimmed(); };
  EXPECT_EQ(i("NUNOTA"), 1);
  EXPECT_EQ(i("CODEMP"), 1);
  EXPECT_EQ(i("CODPARC"), 5);
  EXPECT_EQ(i("NUMNOTA"), 321);
  EXPECT_EQ(i("CODVEND"), 3);
  EXPECT_EQ(i("CODNAT"), 40);
  EXPECT_EQ(i("CODTIPTIT"), 2);
  EXPECT_EQ(i("CODCTABCOINT"), 4);
  EXPECT_EQ(i("CODBCO"), 341);
  EXPECT_EQ(s("TIPMARCCHEQ"), QStringLiteral("I")) << "a receivable, whatever the last operation's sign";
  EXPECT_EQ(s("PROVISAO"), QStringLiteral("N"));
  EXPECT_EQ(i("RECDESP"), 0) << "not confirmed, no provision";
  EXPECT_EQ(s("ORIGEM"), QStringLiteral("E"));
  EXPECT_EQ(os::ToQDate(q.FieldByName("DTNEG").AsDateTime()), QDate(2026, 3, 2));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2) << "nothing written: the caller posts";
}

// Where the commercial module works on the error tables, the titles are
// generated, rounded, re-spread and deleted in TGFFIN_ERR; TGFFIN is not
// touched.
TEST_P(FinanceTitlesTest, TabelaDeErros) {
  class GeraErr : public TDMGeraFinFinanceiro {
   protected:
    bool UsaTabelasErr() override { return true; }
  };
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TGFFIN_ERR AS SELECT * FROM TGFFIN WHERE 1 <> 1"));
  Insere("TGFFIN", {{"NUFIN", 900}, {"NUNOTA", 1}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", 1},
                    {"DTNEG", QDate(2026, 3, 2)}, {"DTVENC", QDate(2026, 3, 2)}, {"DHMOV", Momento()}, {"VLRDESDOB", 7.0}});
  for (int i = 1; i <= 3; ++i) Plano(i, 30 * i, 33.33);
  Nota(100, QDate(2026, 3, 2));
  GeraErr g;
  g.GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN_ERR WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRDESDOB) FROM TGFFIN_ERR").toDouble(), 100) << "the rounding on the last one";
  EXPECT_NO_THROW(g.ConfereTotal(1));
  g.RedistribuiParcelas(2, 1, num::Decimal::Inteiro(0), num::Decimal::Inteiro(0), num::Decimal::Inteiro(100), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN_ERR").toInt(), 2);
  EXPECT_DOUBLE_EQ(Valor("SELECT MAX(VLRDESDOB) FROM TGFFIN_ERR").toDouble(), 50);
  g.ExcluiFinanceiro(1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN_ERR").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRDESDOB FROM TGFFIN").toDouble(), 7);
}

// With the general row of permission 1230080, each title takes its share
// of the note's volume (quantity x product M3) by value; without it, none.
TEST_P(FinanceTitlesTest, ParteDoVolumeDaNota) {
  Insere("TGFPRO", {{"CODPROD", 1}, {"DESCRPROD", "CAIXA"}, {"M3", 0.5}});
  Insere("TGFPRO", {{"CODPROD", 2}, {"DESCRPROD", "SEM VOLUME"}});
  Plano(1, 30, 30);
  Plano(2, 60, 70);
  Nota(100, QDate(2026, 3, 2));
  Insere("TGFITE", {{"NUNOTA", 1}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1}, {"QTDNEG", 3.0}});
  Insere("TGFITE", {{"NUNOTA", 1}, {"SEQUENCIA", 2}, {"CODEMP", 1}, {"CODPROD", 2}, {"QTDNEG", 5.0}});
  Insere("TGFITE", {{"NUNOTA", 1}, {"SEQUENCIA", -1}, {"CODEMP", 1}, {"CODPROD", 1}, {"QTDNEG", 9.0}});
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(M2) FROM TGFFIN").toDouble(), 0) << "without the permission";
  Insere("TSIPER", {{"CODGRUPO", 0}, {"CODUSU", 0}, {"PERMISSAO", "1230080"}, {"TIPOACESSO", 1}});
  gera.reset();
  Gera().GeraFinanceiro(1, 1, 0, QStringLiteral("N"));
  // A volume of 1.5 (the negative sequence does not count).
  EXPECT_DOUBLE_EQ(Valor("SELECT M2 FROM TGFFIN WHERE VLRDESDOB = 30").toDouble(), 0.45);
  EXPECT_DOUBLE_EQ(Valor("SELECT M2 FROM TGFFIN WHERE VLRDESDOB = 70").toDouble(), 1.05);
}

DV_DB_TEST_SUITE(FinanceTitlesTest);

}  // namespace
