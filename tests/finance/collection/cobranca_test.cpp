// The collection desk: call types, the due period's default and limit,
// the grouped list and its totals, the calls of a period, and the titles
// handed to the renegotiation, on both engines.
#include <gtest/gtest.h>

#include "finance/collection/cobranca.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "tests/base/DmTSITest.h"

namespace cobranca_test {

using num::Decimal;
using namespace cobranca;

// The result of DeTexto is dereferenced with no check, so pass only literals that parse as a
// number. The argument is read as Latin-1, which is enough for digits, sign and point.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }
// Turns a refusal into text: it runs f and gives back the message of the std::exception thrown, or
// "(nada)" when f ends normally. One string comparison can then prove both that a call is refused
// with the right words and that it is accepted. An exception of another kind passes through and
// fails the test.
QString Msg(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return MensagemDe(e);
  }
  return QStringLiteral("(nada)");
}

TEST(CobrancaDesk, TiposDeChamada) {
  const struct {
    const char* letra;
    const char* texto;
  } casos[] = {{"A", "Ativa"}, {"H", "DDD Receptiva a cobrar"}, {"P", "Nenhum"}, {"Q", "Distribuição"},
               {"Z", "Nenhum"}, {"", "Nenhum"}};
  // The letters outside the table ("Z" and the empty one) must read the same as "P". The expected
  // texts are decoded as UTF-8 because "Distribuição" has accents; the letter is streamed so that
  // a failure tells which case broke.
  for (const auto& c : casos) EXPECT_EQ(TextoTipoChamada(QString::fromLatin1(c.letra)), QString::fromUtf8(c.texto)) << c.letra;
  EXPECT_EQ(LetraTipoChamada(QStringLiteral("Nenhum")), QStringLiteral("P"));
  EXPECT_EQ(LetraTipoChamada(QString::fromUtf8("Distribuição")), QStringLiteral("Q"));
  EXPECT_EQ(LetraTipoChamada(QStringLiteral("EMAIL Ativa")), QStringLiteral("N"));
  // The way back has the same fallback: a text that is no known type gives "P", so converting an
  // unknown value to text and back settles on "Nenhum".
  EXPECT_EQ(LetraTipoChamada(QStringLiteral("qualquer")), QStringLiteral("P"));
  const auto opcoes = OpcoesTipoChamada();
  EXPECT_EQ(opcoes.size(), 16);
  EXPECT_EQ(opcoes.last().second, QStringLiteral("P"));
}

TEST(CobrancaDesk, PeriodoDeVencimento) {
  const QDate hoje(2026, 3, 10);
  // With no date given and the flag off, the end falls on the day before today: 10 March gives 9
  // March. With the flag on, it stays an invalid date, meaning no default. A date already given is
  // returned as it is, even the 20th, which is later than today; the limit belongs to ConfereFim.
  EXPECT_EQ(FimPadrao(QDate(), false, hoje), QDate(2026, 3, 9));
  EXPECT_FALSE(FimPadrao(QDate(), true, hoje).isValid());
  EXPECT_EQ(FimPadrao(QDate(2026, 3, 20), false, hoje), QDate(2026, 3, 20));
  // Today is refused and yesterday passes, so the limit is the last full day. The refusal needs
  // the first flag on and the second off: the last two checks turn one of them at a time and today
  // is then accepted.
  EXPECT_EQ(Msg([&] { ConfereFim(hoje, true, false, hoje); }),
            QStringLiteral("O período de vencimento não pode ultrapassar a data de ontem."));
  EXPECT_EQ(Msg([&] { ConfereFim(hoje.addDays(-1), true, false, hoje); }), QStringLiteral("(nada)"));
  EXPECT_EQ(Msg([&] { ConfereFim(hoje, false, false, hoje); }), QStringLiteral("(nada)"));
  EXPECT_EQ(Msg([&] { ConfereFim(hoje, true, true, hoje); }), QStringLiteral("(nada)"));
}

TEST(CobrancaDesk, ChamadasCanceladasEParceiros) {
  TFiltroChamadas f;
  f.FiltroCancelado = true;
  EXPECT_EQ(Msg([&] { MontaChamadas(f, {}); }), QStringLiteral("Cancelado a pedido do usuário."));
  // The grouped list opens unfiltered when its filter is cancelled.
  TFiltroAgrupado a;
  // The condition and its parameter are set together, since the text names :N. When the filter is
  // cancelled the condition must stay out of the SQL, while the same structure with the flag off
  // must carry it unchanged.
  a.CondicaoFiltro = QStringLiteral("FIN.CODNAT = :N");
  a.ParametrosFiltro << qMakePair(QStringLiteral("N"), QVariant(3));
  a.FiltroCancelado = true;
  EXPECT_FALSE(MontaAgrupado(a, {}).Sql.contains(QStringLiteral("CODNAT")));
  a.FiltroCancelado = false;
  EXPECT_TRUE(MontaAgrupado(a, {}).Sql.contains(QStringLiteral("FIN.CODNAT = :N")));
  // The partner is free text in this filter. This value is refused while the query is being built,
  // before a connection is involved, and the message repeats the text so that the user sees what
  // was wrong.
  a.Parceiro = QStringLiteral("1; DELETE FROM TGFFIN");
  EXPECT_EQ(Msg([&] { MontaAgrupado(a, {}); }), QStringLiteral("Valor inválido em Parceiro: 1; DELETE FROM TGFFIN"));
  TParametrosConsulta ps;
  EXPECT_EQ(Msg([&] { CondicaoParceiros({}, ps); }), QStringLiteral("Selecione ao menos um parceiro."));
  // One parameter is created for each partner, numbered from 0, and its value is added to the list
  // passed in. The size of 2 also shows that the refused empty selection just before left nothing
  // behind in the same list.
  EXPECT_EQ(CondicaoParceiros({5, 7}, ps), QStringLiteral("FIN.CODPARC IN (:PARCSEL0, :PARCSEL1)"));
  EXPECT_EQ(ps.size(), 2);
}

// Puts four titles around an end date of 9 March 2026: partner 5 has 100 and 200, partner 6 has 50
// and 70. The 70 is due on the 10th, so the grouped list must count three titles worth 350.
class CobrancaDeskDb : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'ANA')");
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (6, 'BETO')");
    Titulo(1, 5, "100", QDate(2026, 3, 1));
    Titulo(2, 5, "200", QDate(2026, 3, 9));
    Titulo(3, 6, "50", QDate(2026, 3, 2));
    Titulo(4, 6, "70", QDate(2026, 3, 10));  // after the end
  }
  db::Connection& c() { return dm->dba; }
  // The due date goes in as a typed parameter, while the amount is pasted into the statement and
  // must therefore be a valid SQL number. QString::arg fills the lowest marker left, so the three
  // calls must stay in the order number, partner, amount; the number also serves as NUMNOTA.
  void Titulo(qint64 nuFin, int parc, const char* valor, const QDate& venc) {
    c().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                               " DTVENC, DHMOV, VLRDESDOB, VLRJURO, VLRMULTA, DESPCART, CODMOEDA, CODTIPOPER, CODTIPOPERBAIXA)"
                               " VALUES (%1, 1, %1, 1, 'N', %2, 0, '2026-01-10', :V, '2026-01-10 08:00:00', %3, 0, 0, 0, 0, 0, 0)")
                    .arg(nuFin)
                    .arg(parc)
                    .arg(QLatin1String(valor)),
                {{QStringLiteral("V"), {venc, db::FieldType::Date}}});
  }
  // Fixes today at 10 March 2026, so that the default end is always the 9th and the expected
  // counts do not depend on the day the tests run.
  TFiltroAgrupado Agrupado() {
    TFiltroAgrupado f;
    f.Fim = FimPadrao(QDate(), false, QDate(2026, 3, 10));
    return f;
  }
};

TEST_P(CobrancaDeskDb, AgrupadoEAteOntem) {
  const QList<QVariantMap> l = renegociacao::Le(c(), MontaAgrupado(Agrupado(), {}));
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0].value("CODPARC").toInt(), 5);
  EXPECT_EQ(l[0].value("TOT_QTDTIT").toInt(), 2);
  EXPECT_EQ(l[1].value("TOT_QTDTIT").toInt(), 1);  // the title due today is left out
  const TTotaisAgrupados t = TotaisAgrupados(l);
  EXPECT_EQ(t.Parceiros, 2);
  // 100 + 200 + 50 = 350. A total of 420 would mean that the title due on the 10th had been let
  // in.
  EXPECT_EQ(t.Total, D("350"));
}

TEST_P(CobrancaDeskDb, LigacaoComARenegociacao) {
  // From the grouped list: the titles of the partner under the cursor.
  const QList<qint64> doParceiro = TitulosDoParceiro(c(), Agrupado(), {}, 5);
  EXPECT_EQ(doParceiro, (QList<qint64>{1, 2}));
  renegociacao::TFiltro f = FiltroRenegociacao(doParceiro);
  // The order is set by title number because the two lists are compared element by element.
  f.Ordem = QStringLiteral("NUFIN");
  QList<qint64> lidos;
  for (const QVariantMap& t : renegociacao::Le(c(), renegociacao::MontaConsulta(f))) lidos << t.value("NUFIN").toLongLong();
  EXPECT_EQ(lidos, doParceiro);
  // From the title list: every title listed, of any partner.
  f = FiltroRenegociacao({1, 3, 4});
  f.Ordem = QStringLiteral("NUFIN");
  // Title 4 is due after the end used by the grouped list and still comes back: the renegotiation
  // goes by the titles handed over, not by the desk's period. An empty selection, below, leaves
  // the saved condition empty.
  EXPECT_EQ(renegociacao::Le(c(), renegociacao::MontaConsulta(f)).size(), 3);
  EXPECT_TRUE(FiltroRenegociacao({}).CondicaoFiltroSalvo.isEmpty());
}

TEST_P(CobrancaDeskDb, ChamadasAteOFimDoDia) {
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM)"
              " VALUES (1, 5, 'S', 'A', '2026-03-01 09:00:00', '2026-03-12 10:00:00')");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM)"
              " VALUES (2, 5, 'S', 'A', '2026-03-01 09:00:00', '2026-03-13 00:00:00')");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM)"
              " VALUES (3, 5, 'N', 'A', '2026-03-01 09:00:00', '2026-03-12 08:00:00')");
  // A history kept out of collection hides its call.
  c().ExecSQL("INSERT INTO TGFHTE (CODHIST, DESCRHIST, COBRANCA) VALUES (9, 'INTERNO', 'N')");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM, CODHIST)"
              " VALUES (5, 5, 'S', 'A', '2026-03-01 09:00:00', '2026-03-12 10:00:00', 9)");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, TIPCHAM, DHCHAMADA, DHPROXCHAM)"
              " VALUES (4, 6, 'S', 'A', '2026-03-01 09:00:00', '2026-03-12 08:00:00')");
  TFiltroChamadas f;
  // A period of one day must reach to the end of that day: call 1, at 10:00 on the 12th, is in,
  // and call 2, at midnight on the 13th, is just out.
  f.Inicio = f.Fim = QDate(2026, 3, 12);
  f.Parceiro = 5;
  // The filter is captured by reference, so each change made to f below takes effect on the next
  // call. The expected lists also fix the order of the rows.
  auto nurels = [&] {
    QList<int> r;
    for (const QVariantMap& l : renegociacao::Le(c(), MontaChamadas(f, {}))) r << l.value("NUREL").toInt();
    return r;
  };
  EXPECT_EQ(nurels(), (QList<int>{1}));
  f.Resolvidos = true;
  EXPECT_EQ(nurels(), (QList<int>{1, 3}));
  // With the link to the partner off, f.Parceiro is still 5 but no longer limits the list, and
  // call 4 of partner 6 appears. Call 5 stays hidden, because its history rules it out whatever
  // the partner.
  f.LigaParceiro = false;
  EXPECT_EQ(nurels(), (QList<int>{1, 3, 4}));
  // Deleted at once.
  ExcluiChamada(*dm, 3);
  EXPECT_EQ(nurels(), (QList<int>{1, 4}));
}

// The TEST_P bodies above run only through this instantiation; a new database fixture needs a line
// of its own.
DV_DB_TEST_SUITE(CobrancaDeskDb);

}  // namespace cobranca_test
