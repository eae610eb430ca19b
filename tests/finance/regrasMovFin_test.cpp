// The rules of the financial movement window without its widgets: the
// filter part and its values run against titles of every kind, the box
// pairs, the due-date periods, the preferences and the write-off button.
#include <gtest/gtest.h>

#include "finance/titles/regrasMovFin.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/support/TestDb.h"

namespace {

using namespace regrasMovFin;

// Checks the decisions behind the financial movement window as plain functions, then runs the
// resulting filter on a database. MontaFiltroPadrao edits the SQL text as a list of lines, while
// Parametros turns the check boxes and dates into the values bound to it. The other tests use
// tables of cases for the check-box pairs, due-date periods and write-off button, and a write and
// re-read for the preferences. The database test at the end joins text and values, so a change to
// either side alone shows up there.
TEST(FinanceMovementRegras, FiltroPadraoSubstituiDaLinhaDoWhere) {
  QStringList sql = {QStringLiteral("SELECT FIN.NUFIN"), QStringLiteral("FROM TGFFIN FIN, TGFPAR PAR"),
                     QStringLiteral("WHERE NUNOTA = :NUNOTA AND DESDOBDUPL = 'K'"),
                     QStringLiteral("AND FIN.CODPARC = PAR.CODPARC")};
  EXPECT_TRUE(MontaFiltroPadrao(sql, 2));
  // The two lines before index 2 stay and ten standard lines follow. Everything from the WHERE on
  // is dropped, including the old join condition.
  ASSERT_EQ(sql.size(), 12);
  EXPECT_EQ(sql.mid(2), LinhasFiltroPadrao());
  EXPECT_EQ(sql[2], QStringLiteral("WHERE FIN.DTVENC BETWEEN :DTINI AND :DTFIM"));
  EXPECT_EQ(sql[9], QStringLiteral("/* INICIO CERTIFICACAO TGFFIN=FIN */"));
  EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY FIN.DTVENC"));
  // Already the standard filter: left as it is (a saved filter's lines stay).
  sql.insert(10, QStringLiteral("AND FIN.CODEMP = 1"));
  // Leading blanks must not hide the standard WHERE line, or the saved filter would be
  // overwritten.
  sql[2] = QStringLiteral("  ") + sql[2];
  const QStringList antes = sql;
  EXPECT_FALSE(MontaFiltroPadrao(sql, 2));
  EXPECT_EQ(sql, antes);
  // Both conditions go in just before the last line, because a condition after ORDER BY would be
  // invalid SQL.
  AdicionaParceiroENota(sql, true, true);
  EXPECT_EQ(sql[sql.size() - 3], QStringLiteral("AND FIN.CODPARC = :CODPARC"));
  EXPECT_EQ(sql[sql.size() - 2], QStringLiteral("AND NUMNOTA = :NUMNOTA"));
  EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY FIN.DTVENC"));
}

TEST(FinanceMovementRegras, CaixasEmPares) {
  // Each row holds the boxes as they stand after the click, with desmarcada already off. The
  // values run Receitas, Despesas, Real, Provisao, Pendentes, Baixados. outraMarcada tells whether
  // the partner had to be checked so that the pair is not left empty; it is false when the partner
  // was already on or is disabled.
  const struct {
    const char* nome;
    Caixa desmarcada;
    TCaixas antes;
    bool outraMarcada;
  } casos[] = {
      {"despesas com receitas desmarcada", Caixa::Despesas, {false, false}, true},
      {"despesas com receitas marcada", Caixa::Despesas, {true, false}, false},
      {"receitas desabilitada fica", Caixa::Despesas, {false, false, true, false, true, false, false, true}, false},
      {"real acende provisao", Caixa::Real, {true, true, false, false}, true},
      {"baixados acende pendentes", Caixa::Baixados, {true, true, true, false, false, false}, true},
  };
  for (const auto& c : casos) {
    // Desmarcou changes the boxes it is given, so it works on a copy of the constant row.
    TCaixas t = c.antes;
    EXPECT_EQ(Desmarcou(t, c.desmarcada), c.outraMarcada) << c.nome;
  }
  // The rows above check the returned value; this one checks that the partner box is really
  // switched on.
  TCaixas t{true, false};
  t.Receitas = false;
  Desmarcou(t, Caixa::Receitas);
  EXPECT_TRUE(t.Despesas);
}

TEST(FinanceMovementRegras, PeriodosDoVencimento) {
  const QDate quarta(2026, 3, 4), domingo(2026, 3, 1);
  // Type 0 is today, 1 the week from Sunday to Saturday, 2 the whole month and 3 no limits, given
  // as null dates. An unknown type such as 7 falls back to today. QDate numbers Sunday as 7, so
  // the Sunday row catches a week that slips back to 22 February; February 2024 checks the leap
  // day.
  const struct {
    int tipo;
    QDate hoje;
    QDate inicio, fim;
  } casos[] = {
      {0, quarta, quarta, quarta},
      {1, quarta, domingo, QDate(2026, 3, 7)},
      {1, domingo, domingo, QDate(2026, 3, 7)},
      {1, QDate(2026, 3, 7), domingo, QDate(2026, 3, 7)},
      {2, QDate(2024, 2, 10), QDate(2024, 2, 1), QDate(2024, 2, 29)},
      {3, quarta, QDate(), QDate()},
      {7, quarta, quarta, quarta},
  };
  for (const auto& c : casos) {
    const TPeriodo p = PeriodoVencimento(c.tipo, c.hoje);
    EXPECT_EQ(p.Inicio, c.inicio) << c.tipo << " " << c.hoje.toString().toStdString();
    EXPECT_EQ(p.Fim, c.fim) << c.tipo;
  }
  // Type 4 counts days back and ahead from today: 4 March less 3 is the 1st, plus 10 is the 14th.
  const TPeriodo p = PeriodoVencimento(4, quarta, 3, 10);
  EXPECT_EQ(p.Inicio, QDate(2026, 3, 1));
  EXPECT_EQ(p.Fim, QDate(2026, 3, 14));
}

TEST(FinanceMovementRegras, Preferencias) {
  // An empty list stands for a user with nothing saved, so this fixes the defaults.
  const TPreferencias padrao = LePreferencias({});
  EXPECT_TRUE(padrao.Caixas.Receitas && padrao.Caixas.Despesas && padrao.Caixas.Real && padrao.Caixas.Pendentes);
  EXPECT_FALSE(padrao.Caixas.Provisao || padrao.Caixas.Baixados || padrao.AVista || padrao.RecargaAutomatica);
  EXPECT_EQ(padrao.Resize, 30);
  // Keys left out keep their defaults, text that is not a number reads as 0, and blanks around a
  // value are trimmed.
  TPreferencias p = LePreferencias({QStringLiteral("Receitas=N"), QStringLiteral("Provisao=S"), QStringLiteral("TipoVencto=4"),
                                    QStringLiteral("Ultimos=abc"), QStringLiteral("Proximos=15"), QStringLiteral("Parceiro= 12 "),
                                    QStringLiteral("AVista=S")});
  EXPECT_FALSE(p.Caixas.Receitas);
  EXPECT_TRUE(p.Caixas.Provisao);
  EXPECT_EQ(p.TipoVencto, 4);
  EXPECT_EQ(p.Ultimos, 0);
  EXPECT_EQ(p.Proximos, 15);
  EXPECT_EQ(p.Parceiro, QStringLiteral("12"));
  p.Caixas.Baixados = true;
  // Baixados and AVista are written from p although the second list lacks them. Ultimos is also
  // absent from that list, but its 0 gets no line.
  const QStringList gravadas = GravaPreferencias(p, {QStringLiteral("TipoVencto=4"), QStringLiteral("Proximos=15")});
  EXPECT_TRUE(gravadas.contains(QStringLiteral("Baixados=S")));
  EXPECT_TRUE(gravadas.contains(QStringLiteral("TipoVencto=4")));
  EXPECT_FALSE(gravadas.contains(QStringLiteral("Ultimos=0")));
  // Reading back what was written must give the same choices, which ties the key names of the two
  // functions together.
  const TPreferencias relida = LePreferencias(gravadas);
  EXPECT_TRUE(relida.Caixas.Baixados);
  EXPECT_TRUE(relida.AVista);
  EXPECT_EQ(relida.Proximos, 15);
}

TEST(FinanceMovementRegras, BotaoDeBaixa) {
  const QVariant nulo, sim(QStringLiteral("S")), nao(QStringLiteral("N"));
  // A title gives, in order: empty list, written off, revenue (1), expense (-1) or internal use
  // (0), and provisional. The rights give the special right, the X in the access, then the user's
  // own right for revenue and for expense. That own right, when not null, overrides the special
  // one: "N" refuses revenue despite it, and "S" allows an expense without it. Provisional and
  // internal titles stay disabled whatever the rights, and the X blocks a reversal even with an
  // "S".
  const struct {
    const char* nome;
    TTituloBotao titulo;
    TDireitosBaixa direitos;
    const char* caption;
    bool habilitado;
  } casos[] = {
      {"aberto com o direito especial", {false, false, 1, "N"}, {true, false, nulo, nulo}, "&Baixa", true},
      {"aberto sem o direito especial", {false, false, 1, "N"}, {false, false, nulo, nulo}, "&Baixa", false},
      {"provisório, mesmo com BAIXAREC", {false, false, 1, "S"}, {true, false, sim, nulo}, "&Baixa", false},
      {"uso interno", {false, false, 0, "N"}, {true, false, nulo, nulo}, "&Baixa", false},
      {"receita recusada ao usuário", {false, false, 1, "N"}, {true, false, nao, sim}, "&Baixa", false},
      {"despesa permitida ao usuário", {false, false, -1, "N"}, {false, false, nao, sim}, "&Baixa", true},
      {"baixado: estorno", {false, true, -1, "N"}, {true, false, nulo, nulo}, "E&storno", true},
      {"estorno com X no acesso", {false, true, -1, "N"}, {true, true, nulo, sim}, "E&storno", false},
      {"lista vazia", {true}, {true, false, nulo, nulo}, "&Baixa", false},
  };
  for (const auto& c : casos) {
    const TEstadoBotao e = EstadoBotaoBaixa(c.titulo, c.direitos);
    EXPECT_EQ(e.Caption, QString::fromUtf8(c.caption)) << c.nome;
    EXPECT_EQ(e.Habilitado, c.habilitado) << c.nome;
  }
  EXPECT_TRUE(BotaoRateioHabilitado(true));
  EXPECT_FALSE(BotaoRateioHabilitado(false));
}

// The filter part with its values over titles of each kind.
class FinanceMovementFiltro : public dvtest::DbTest {};

TEST_P(FinanceMovementFiltro, TitulosListadosPelasCaixas) {
  // The query also selects from TGFPAR, and a join with an empty table would return no titles at
  // all.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'ZECA')"));
  // NUFIN: kind, provisional, written off, origin, due date.
  const struct {
    int nuFin, recDesp;
    // A null baixa is inserted as SQL NULL, which leaves the title open.
    const char *provisao, *baixa, *origem, *vencimento;
  } titulos[] = {{1, 1, "N", nullptr, "F", "2026-03-02"},  {2, -1, "N", nullptr, "F", "2026-03-03"},
                 {3, 1, "S", nullptr, "F", "2026-03-04"},  {4, 1, "N", "2026-03-05", "F", "2026-03-05"},
                 {5, 1, "S", "2026-03-06", "E", "2026-03-06"}, {6, 1, "S", "2026-03-06", "F", "2026-03-06"},
                 {7, 1, "N", nullptr, "F", "9000-01-01"}};
  for (const auto& t : titulos)
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG,"
                                " DTVENC, DHMOV, VLRDESDOB, DHBAIXA) VALUES (%1, 1, 0, %2, '%3', '%4', 5, '2026-03-01',"
                                " '%5', '2026-03-01 00:00:00', 10, %6)")
                     .arg(t.nuFin)
                     .arg(t.recDesp)
                     .arg(QLatin1String(t.provisao), QLatin1String(t.origem), QLatin1String(t.vencimento))
                     .arg(t.baixa ? QStringLiteral("'%1 10:00:00'").arg(QLatin1String(t.baixa)) : QStringLiteral("NULL")));
  auto lista = [this](const TCaixas& caixas, const QDate& fim) {
    QStringList sql = {QStringLiteral("SELECT FIN.NUFIN"), QStringLiteral("FROM TGFFIN FIN, TGFPAR PAR")};
    // The list has just two lines, so replacing from index 2 simply appends the whole standard
    // filter.
    MontaFiltroPadrao(sql, 2);
    const TParametrosFiltro p = Parametros(caixas, QDate(2026, 3, 1), fim);
    db::Query q(nullptr, &Db());
    q.SQL = sql;
    // Parameters are filled in after the SQL is assigned, since their names come from its text.
    // Both dates are bound at midnight.
    q.ParamByName(QStringLiteral("DTINI")).SetAsDateTime(os::FromQDateTime(QDateTime(p.DtIni, QTime(0, 0))));
    q.ParamByName(QStringLiteral("DTFIM")).SetAsDateTime(os::FromQDateTime(QDateTime(p.DtFim, QTime(0, 0))));
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(p.Rec);
    q.ParamByName(QStringLiteral("DESP")).SetAsInteger(p.Desp);
    // The first element spells out std::pair so that the type can be deduced; the bare braces
    // after it are converted to that type.
    for (const auto& [nome, valor] : {std::pair{"SIM", p.Sim}, {"NAO", p.Nao}, {"PENDENTES", p.Pendentes},
                                      {"BAIXADOS", p.Baixados}})
      q.ParamByName(QLatin1String(nome)).SetAsString(valor);
    q.Open();
    QList<int> nufins;
    // Rows arrive by due date, and the inserted dates rise with NUFIN, so the expected lists are
    // in ascending order. Titles 5 and 6 share a date, but 5 is not listed in any case, so the tie
    // does no harm.
    for (; !q.Eof(); q.Next()) nufins << static_cast<int>(q.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    return nufins;
  };
  const QDate marco(2026, 3, 31);
  // Empty braces keep the default boxes: revenue, expense, real and pending. In March that leaves
  // out 3 (provisional), 4 (written off) and 7 (due in 9000). With a null end date Parametros must
  // supply a limit late enough to let title 7 in.
  const struct {
    const char* nome;
    TCaixas caixas;
    QDate fim;
    QList<int> esperados;
  } casos[] = {
      {"padrão: reais em aberto", {}, marco, {1, 2}},
      {"só receitas", {true, false}, marco, {1}},
      {"real e provisão", {true, true, true, true}, marco, {1, 2, 3}},
      {"só provisão", {true, true, false, true}, marco, {3}},
      // The note's provisional title written off is never listed.
      {"baixados de todo tipo", {true, true, true, true, false, true}, marco, {4, 6}},
      {"sem data final", {}, QDate(), {1, 2, 7}},
  };
  for (const auto& c : casos) EXPECT_EQ(lista(c.caixas, c.fim), c.esperados) << c.nome;
}

}  // namespace

DV_DB_TEST_SUITE(FinanceMovementFiltro);
