// Duplicate formation: groups by partner code, the group's due date, the
// totals, and the write of stamped and renegotiated duplicates on both
// engines, with two users forming the same titles at once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "finance/collection/formacaoDup.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace formacaoDup_test {

using num::Decimal;
using namespace formacaoDup;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }
// Gives the message of the refusal raised by f, or "(nada)" when nothing is raised, so a test that
// expects a refusal fails if the call is accepted.
QString Msg(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return MensagemDe(e);
  }
  return QStringLiteral("(nada)");
}
// Builds in memory a title row like those the list query returns, so grouping and totals can be
// tested without a database. The partner is also its own CODPARCMATRIZ, and the default amount of
// 100 makes a total simply the count of titles times 100.
QVariantMap T(qint64 nuFin, qint64 parc, const QDate& venc, double valor = 100, int recDesp = 1) {
  return {{"NUFIN", nuFin}, {"CODPARC", parc}, {"CODPARCMATRIZ", parc}, {"DTVENC", venc},
          {"VLRDESDOB", valor}, {"RECDESP", recDesp}, {"CODEMP", 1}};
}

TEST(CobrancaDuplicatas, VencimentoDoGrupo) {
  const QList<QVariantMap> ts = {T(1, 5, QDate(2026, 3, 5)), T(2, 5, QDate(2026, 3, 10)), T(3, 5, QDate(2026, 3, 20))};
  const QDate hoje(2026, 3, 31);
  struct Caso {
    int ajuste;
    QDate esperado;
  } casos[] = {
      {Primeiro, QDate(2026, 3, 5)},
      {Ultimo, QDate(2026, 3, 20)},
      {Media, QDate(2026, 3, 12)},  // 31 - round((26 + 21 + 11) / 3 = 19.33)
      {Fixo, QDate(2026, 4, 1)},
  };
  for (const Caso& c : casos) {
    TOpcoes o;
    o.Agrupar = true;
    o.Ajuste = c.ajuste;
    // The fixed date is given in all four cases, which shows that the other three adjustments pay
    // it no attention. It is later than today, and that is accepted.
    o.DataFixa = QDate(2026, 4, 1);
    EXPECT_EQ(VencimentoDoGrupo(ts, o, hoje), c.esperado) << c.ajuste;
  }
  // Halves go to the even day: ages 1 and 2 average 1.5, which gives 2.
  TOpcoes o;
  o.Agrupar = true;
  o.Ajuste = Media;
  EXPECT_EQ(VencimentoDoGrupo({T(1, 5, QDate(2026, 3, 30)), T(2, 5, QDate(2026, 3, 29))}, o, hoje), QDate(2026, 3, 29));
}

TEST(CobrancaDuplicatas, GruposPorCodigoETitulosPorBoleto) {
  TFiltro f;
  f.Agrupar = true;
  TOpcoes o;
  // The grouping flag exists both in the filter and in the options, and Agrupa receives the two
  // structures; the tests turn on both.
  o.Agrupar = true;
  // Two partners of one name stay apart.
  QList<QVariantMap> l = {T(1, 5, QDate(2026, 3, 5)), T(2, 5, QDate(2026, 3, 6)), T(3, 6, QDate(2026, 3, 7))};
  l[0][QStringLiteral("NOMEPARC")] = l[1][QStringLiteral("NOMEPARC")] = l[2][QStringLiteral("NOMEPARC")] = QStringLiteral("JOSE");
  QList<TGrupo> g = Agrupa(l, f, o, QDate(2026, 3, 31));
  ASSERT_EQ(g.size(), 2);
  // Linhas holds positions in the list given to Agrupa, not title numbers: 0 and 1 stand for
  // titles 1 and 2. The list must therefore keep its order for as long as the groups are in use.
  EXPECT_EQ(g[0].Linhas, (QList<int>{0, 1}));
  EXPECT_TRUE(g[1].Unico);
  // Five titles, two per slip: 2, 2 and 1.
  QList<QVariantMap> cinco;
  for (int i = 1; i <= 5; ++i) cinco << T(i, 5, QDate(2026, 3, i));
  o.TitulosPorDuplicata = 2;
  g = Agrupa(cinco, f, o, QDate(2026, 3, 31));
  ASSERT_EQ(g.size(), 3);
  EXPECT_EQ(g[0].Linhas.size(), 2);
  // The second slip takes positions 2 and 3, that is titles 3 and 4, due on 3 and 4 March. The due
  // date is worked out for each slip and not for the whole partner, which would give 1 March.
  EXPECT_EQ(g[1].Vencimento, QDate(2026, 3, 3));
  EXPECT_TRUE(g[2].Unico);
  // The groups were formed before this option was turned on, so it is Totais that passes over the
  // single one: 5 titles less 1 leaves 4, 3 slips less 1 leaves 2, and 4 x 100 gives the 400,00 of
  // the message.
  o.SoVarios = true;
  const TTotais t = Totais(cinco, g, o);
  EXPECT_EQ(t.QtdTitulos, 4);
  EXPECT_EQ(t.QtdDuplicatas, 2);
  EXPECT_EQ(Confirmacao(t), QStringLiteral("Serão utilizados 4 títulos para formar 2 duplicatas no valor total de 400,00.\rConfirma?"));
  // Empty lists.
  EXPECT_EQ(Msg([&] { Totais({}, {}, o); }), QStringLiteral("Não foi encontrado mais de um título para atender o agrupamento!"));
  // The same empty input now gives the general message: the wording depends on whether single
  // titles were ruled out.
  o.SoVarios = false;
  EXPECT_EQ(Msg([&] { Totais({}, {}, o); }), QStringLiteral("Não foi encontrado nenhum título para gerar duplicata!"));
}

TEST(CobrancaDuplicatas, FiltroRecusas) {
  // One filter is carried through all the steps, and each step corrects or adds just enough to
  // reach the next refusal. The order of the steps matters, because an earlier problem would hide
  // a later one.
  TFiltro f;
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("A data inicial deve ser informada !"));
  f.Inicio = QDate(2026, 3, 2);
  f.Fim = QDate(2026, 3, 1);
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("O período informado é inválido !"));
  // The period is still reversed here, yet the complaint is now about the range of duplicates: in
  // a reprint the dates are not checked. The last step confirms it, since 9 to 12 is accepted with
  // the same reversed dates.
  f.Reimpressao = true;
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("Informe o intervalo de duplicatas para reimpressão !"));
  f.DuplicataInicio = 9;
  f.DuplicataFim = 3;
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("O intervalo informado é inválido !"));
  f.DuplicataFim = 12;
  EXPECT_TRUE(MontaLista(f).Sql.contains(QStringLiteral("F.NUMDUPL >= :NUMDUPLINI AND F.NUMDUPL <= :NUMDUPLFIM")));
}

TEST(CobrancaDuplicatas, OrdemPorColuna) {
  // The column name is looked up without regard to case and replaced by its qualified source. A
  // name that is not found raises the message below, so the text received is not itself placed in
  // the ORDER BY.
  EXPECT_EQ(OrigemOrdem(QStringLiteral("numnota")), QStringLiteral("F.NUMNOTA"));
  EXPECT_EQ(OrigemOrdem(QStringLiteral("NOMEPARC")), QStringLiteral("P.NOMEPARC"));
  EXPECT_EQ(OrigemOrdem(QStringLiteral("NOMEPARCMATRIZ")), QStringLiteral("MAT.NOMEPARC"));
  EXPECT_TRUE(OrigemOrdem(QStringLiteral("CODPARCMATRIZ")).startsWith(QStringLiteral("CASE WHEN")));
  for (const char* recusada : {"QUEBRA", "", "F.NUMNOTA; DROP TABLE TGFFIN"})
    EXPECT_EQ(Msg([&] { OrigemOrdem(QLatin1String(recusada)); }), QStringLiteral("Impossível ordenar por este campo !")) << recusada;
  TFiltro f;
  f.Inicio = QDate(2026, 3, 1);
  f.Fim = QDate(2026, 3, 31);
  f.Ordem = QStringLiteral("VLRDESDOB");
  f.Descendente = true;
  // DESC applies to the chosen column alone; F.NUFIN follows in ascending order so that titles of
  // equal amount keep a fixed order.
  EXPECT_TRUE(MontaLista(f).Sql.endsWith(QStringLiteral("ORDER BY F.VLRDESDOB DESC, F.NUFIN")));
  // Grouped, the groups' order stands.
  f.Agrupar = true;
  // The chosen column and the descending flag are still set in f, and grouping sets them aside in
  // favour of the partner's name and code. The code is needed after the name because two partners
  // may share a name.
  EXPECT_TRUE(MontaLista(f).Sql.contains(QStringLiteral("ORDER BY P.NOMEPARC, F.CODPARC")));
}

// Both partners have the same name on purpose: grouping by name instead of code would join their
// titles, and the counts below would change.
class CobrancaDuplicatasDb : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'JOSE')");
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (6, 'JOSE')");
  }
  db::Connection& c() { return dm->dba; }
  // dia is a day of March 2026, and recDesp is 1 for a receivable and -1 for a payable. Each title
  // is stored with bank 1 and account 1, which the slip test relies on. The arg calls must follow
  // the order of the markers: number, kind, partner, amount.
  void Titulo(qint64 nuFin, const char* valor, int dia, int recDesp = 1, int parc = 5) {
    c().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                               " DTVENC, DHMOV, VLRDESDOB, CODMOEDA, CODTIPOPER, CODBCO, CODCTABCOINT)"
                               " VALUES (%1, 1, %1, %2, 'N', %3, 0, '2026-03-01', :V, '2026-03-01 08:00:00', %4, 0, 0, 1, 1)")
                    .arg(nuFin)
                    .arg(recDesp)
                    .arg(parc)
                    .arg(QLatin1String(valor)),
                {{QStringLiteral("V"), {QDate(2026, 3, dia), db::FieldType::Date}}});
  }
  // Fills the caller's filter as well as reading the list: the period, both kinds and the grouping
  // are overwritten, so a setting made earlier in those fields is replaced. The same f must then
  // go to Agrupa. Renegociar is not touched and has to be set before the call.
  QList<TTitulo> Lista(TFiltro& f) {
    f.Inicio = QDate(2026, 3, 1);
    f.Fim = QDate(2026, 3, 31);
    f.Receitas = f.Despesas = true;
    f.Agrupar = true;
    return renegociacao::Le(c(), MontaLista(f));
  }
  // Runs the whole path as the window would need it: list, groups, write. The option to
  // renegotiate is given to both the filter and the options. The namespace in the last call is
  // required, because this method hides the function of the same name.
  TResultado Forma(bool reneg) {
    TFiltro f;
    f.Renegociar = reneg;
    const QList<TTitulo> l = Lista(f);
    TOpcoes o;
    o.Agrupar = true;
    o.Renegociar = reneg;
    return formacaoDup::Forma(*dm, l, Agrupa(l, f, o, QDate(2026, 3, 31)), o);
  }
  qint64 Int(const QString& sql) { return c().SelectValue(sql).toLongLong(); }
  // The value passes through a double, so it is rounded to two places to make the comparison with
  // D exact.
  Decimal Dec(const QString& sql) { return Decimal::De(c().SelectValue(sql).toDouble()).Arredonda(2); }
};

TEST_P(CobrancaDuplicatasDb, CarimbaOsTitulos) {
  Titulo(1, "100", 5);
  Titulo(2, "200", 10);
  Titulo(3, "300", 20);
  Titulo(4, "50", 8, 1, 6);  // the other JOSE
  const TResultado r = Forma(false);
  ASSERT_EQ(r.Duplicatas.size(), 2);
  EXPECT_EQ(r.Mensagem, QStringLiteral("Foram formadas 2 duplicatas."));
  // The three titles of partner 5 share one number, and each takes the earliest due date of the
  // group, 5 March. Stamping changes the titles in place: no row goes to TGFREN.
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUMDUPL) FROM TGFFIN WHERE NUFIN IN (1, 2, 3)"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (1, 2, 3) AND DTVENC = '2026-03-05'"), 3);
  EXPECT_NE(Int("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = 4"), Int("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = 1"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 0);
  // Nothing left to form.
  TFiltro f;
  EXPECT_TRUE(Lista(f).isEmpty());
}

TEST_P(CobrancaDuplicatasDb, RenegociaOGrupo) {
  Titulo(1, "100", 5);
  Titulo(2, "200", 10);
  Titulo(3, "300", 20);
  const TResultado r = Forma(true);
  ASSERT_EQ(r.NovosTitulos.size(), 1);
  const QString novo = QString::number(r.NovosTitulos[0]);
  // The new title is worth 100 + 200 + 300 = 600 and takes the earliest due date of the group.
  EXPECT_EQ(Dec("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = " + novo), D("600"));
  EXPECT_EQ(Int("SELECT RECDESP FROM TGFFIN WHERE NUFIN = " + novo), 1);
  EXPECT_EQ(c().SelectValue("SELECT DTVENC FROM TGFFIN WHERE NUFIN = " + novo).toDate(), QDate(2026, 3, 5));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 3);
  // A replaced title is not deleted: its RECDESP becomes 0 and it keeps the NURENEG of the title
  // that took its place. That shared number is the link between the old titles and the new one.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (1, 2, 3) AND RECDESP = 0 AND NURENEG = (SELECT NURENEG FROM TGFFIN WHERE NUFIN = " +
                novo + ")"),
            3);
  EXPECT_EQ(r.Mensagem, QStringLiteral("Foi formada 1 duplicata com o número %1.").arg(r.Duplicatas[0]));
  // Printed again: the number's renegotiated titles come with their renegotiation.
  TFiltro f;
  f.Reimpressao = true;
  // A single duplicate is asked for by giving the same number as start and end. No period is set,
  // since a reprint goes by number.
  f.DuplicataInicio = f.DuplicataFim = r.Duplicatas[0];
  f.Receitas = f.Despesas = true;
  const auto listas = ListasReimpressao(c(), renegociacao::Le(c(), MontaLista(f)));
  ASSERT_EQ(listas.size(), 1);
  EXPECT_EQ(listas[0].first, r.Duplicatas[0]);
  EXPECT_EQ(listas[0].second, (QList<qint64>{1, 2, 3}));
}

TEST_P(CobrancaDuplicatasDb, LiquidoDeReceitasEDespesas) {
  Titulo(1, "500", 5);
  Titulo(2, "200", 6, -1);
  TResultado r = Forma(true);
  ASSERT_EQ(r.NovosTitulos.size(), 1);
  // Payables are taken off the receivables: 500 - 200 = 300, and the new title is stored with the
  // positive net.
  EXPECT_EQ(Dec("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = " + QString::number(r.NovosTitulos[0])), D("300"));
  // The two titles carry the same renegotiation number with opposite signs, so a search for one
  // sign finds just one of them.
  EXPECT_EQ(Int("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 2"), -Int("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 1"));
  // A zero net is passed over and its titles left as they were.
  Titulo(103, "500", 5, 1, 6);
  Titulo(104, "500", 6, -1, 6);
  // 500 - 500 leaves nothing to charge: the group gives a warning and no duplicate. The empty list
  // also shows that the title created by the first run is not picked up again.
  r = Forma(true);
  EXPECT_TRUE(r.Duplicatas.isEmpty());
  ASSERT_EQ(r.Avisos.size(), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (103, 104) AND NUMDUPL IS NULL AND RECDESP <> 0"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN WHERE NUFIN IN (103, 104)"), 0);
}

TEST_P(CobrancaDuplicatasDb, OutrosImpostosVaoParaORenegociado) {
  Titulo(1, "100", 5);
  Titulo(2, "200", 10);
  Titulo(3, "300", 20);
  // Tax 7 on two titles (a reversed row of the second counts against it);
  // tax 8 nets to zero and stays behind.
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (1, 7, 100, 1.5, 1.5, 1, 'S')");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (2, 7, 300, 4.5, 1.5, 1, 'S')");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (3, 7, 100, 1.5, 1.5, -1, 'S')");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (2, 8, 50, 5, 10, 1, 'S')");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (3, 8, 50, 5, 10, -1, 'S')");
  const TResultado r = Forma(true);
  ASSERT_EQ(r.NovosTitulos.size(), 1);
  const QString novo = QString::number(r.NovosTitulos[0]);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFIMF WHERE NUFIN = " + novo), 1);
  // Rows are added up with the sign of TIPIMP. For tax 7 the base is 100 + 300 - 100 = 300 and the
  // amount 1.5 + 4.5 - 1.5 = 4.5, which agrees with the rate of 1.5%. For tax 8 it is 50 - 50 and
  // 5 - 5, so no row is written.
  EXPECT_EQ(Dec("SELECT BASE FROM TGFIMF WHERE CODIMP = 7 AND NUFIN = " + novo), D("300"));
  EXPECT_EQ(Dec("SELECT VALOR FROM TGFIMF WHERE CODIMP = 7 AND NUFIN = " + novo), D("4.5"));
  EXPECT_EQ(Dec("SELECT ALIQUOTA FROM TGFIMF WHERE CODIMP = 7 AND NUFIN = " + novo), D("1.5"));
  EXPECT_EQ(Int("SELECT TIPIMP FROM TGFIMF WHERE CODIMP = 7 AND NUFIN = " + novo), 1);
  // The source rows have 'S' in this column; the row made by the sum must have 'N', not a copy.
  EXPECT_EQ(c().SelectValue("SELECT DIGITADO FROM TGFIMF WHERE CODIMP = 7 AND NUFIN = " + novo).toString(), QStringLiteral("N"));
}

// Receivables and payables may be netted, as the earlier test shows; what is refused is the mix
// when the titles also carry other taxes.
TEST_P(CobrancaDuplicatasDb, ReceitaEDespesaComImpostosRecusadas) {
  Titulo(1, "500", 5);
  Titulo(2, "200", 6, -1);
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (1, 7, 500, 5, 1, 1, 'S')");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO) VALUES (2, 7, 200, 2, 1, 1, 'S')");
  EXPECT_EQ(Msg([&] { Forma(true); }), QStringLiteral("Não é possivel renegociar receitas com despesas que possuam outros impostos.\n\r"
                                                      "Titulos: 1, 2"));
  // The duplicate's transaction is undone: no title stored, none replaced.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 2);
  // Looks for either trace of a partial write, a title already replaced or one already numbered.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0 OR NUMDUPL IS NOT NULL"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 0);
}

TEST_P(CobrancaDuplicatasDb, NumeroManualDasDespesas) {
  Titulo(1, "100", 5, -1);
  Titulo(2, "200", 6, -1, 6);
  TFiltro f;
  f.Receitas = false;
  const QList<TTitulo> l = Lista(f);
  ASSERT_EQ(l.size(), 2);
  TOpcoes o;
  o.Agrupar = true;
  qint64 manual = 900;
  // The counter belongs to the caller and is advanced through the pointer, so it must outlive the
  // call. It starts at 900, two duplicates take 900 and 901, and it is left at 902, the next
  // number to use.
  o.NumeroManual = &manual;
  const TResultado r = formacaoDup::Forma(*dm, l, Agrupa(l, f, o, QDate(2026, 3, 31)), o);
  EXPECT_EQ(r.Duplicatas, (QList<qint64>{900, 901}));
  EXPECT_EQ(manual, 902);
  EXPECT_EQ(Int("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = 2"), 901);
  // The company's counter is not touched.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND ULTCOD > 0"), 0);
}

TEST_P(CobrancaDuplicatasDb, BoletosDoNossoNumero) {
  Titulo(1, "100", 5);
  Titulo(2, "200", 10);
  Titulo(3, "300", 20, 1, 6);  // alone in its group
  // Title 3 moves to another account so that the two slips can be told apart: the title that
  // replaces 1 and 2 must keep their account 1, and the single one must show 4.
  c().ExecSQL("UPDATE TGFFIN SET CODCTABCOINT = 4 WHERE NUFIN = 3");
  const TResultado r = Forma(true);
  ASSERT_EQ(r.Titulos.size(), 2);
  // Two duplicates are formed but just the group of two titles is renegotiated; title 3, alone, is
  // stamped as it is. value(0) gives 0 for an empty list, and the comparison of the slip's titles
  // below would then fail.
  const qint64 novo = r.NovosTitulos.value(0);
  // With the option: the renegotiation title's slip and the single title's.
  const QList<TImpressao> boletos = Impressoes(c(), r, true);
  ASSERT_EQ(boletos.size(), 2);
  EXPECT_TRUE(boletos[0].Boleto);
  EXPECT_EQ(boletos[0].Titulos, (QList<qint64>{novo}));
  EXPECT_EQ(boletos[0].Conta, 1);
  EXPECT_EQ(boletos[1].Titulos, (QList<qint64>{3}));
  EXPECT_EQ(boletos[1].Conta, 4);
  // Without: each duplicate through the model.
  const QList<TImpressao> modelo = Impressoes(c(), r, false);
  ASSERT_EQ(modelo.size(), 2);
  EXPECT_FALSE(modelo[0].Boleto);
  // A stamped duplicate of several titles, or a payable, gets no slip.
  TResultado carimbado;
  // The result is built by hand with Titulos alone. Without a new title that stands for both,
  // titles 1 and 2 have no single title whose slip could be printed, so the list is empty rather
  // than an error.
  carimbado.Titulos = {{1, 2}};
  EXPECT_TRUE(Impressoes(c(), carimbado, true).isEmpty());
  Titulo(9, "50", 5, -1);
  carimbado.Titulos = {{9}};
  EXPECT_TRUE(Impressoes(c(), carimbado, true).isEmpty());
}

DV_DB_TEST_SUITE(CobrancaDuplicatasDb);

// Two users form the duplicates of the same titles at once: one
// duplicate, no number given twice.
class CobrancaDuplicatasEstacoes : public CobrancaDuplicatasDb {};

TEST_P(CobrancaDuplicatasEstacoes, MesmosTitulosPorDois) {
  // The stations log in as this user, so the stored digest must be made from the same name and
  // password given to RodaEstacoesComBarreira below.
  c().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COBRA', :I)"),
              {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COBRA"), QStringLiteral("dup-5"))}}});
  Titulo(1, "100", 5);
  Titulo(2, "200", 10);
  // The two empty entries ask for two stations with no arguments of their own. Both work on this
  // test's database and are held at a barrier, so that they compete for the same titles instead of
  // running one after the other.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COBRA"), QStringLiteral("dup-5"),
                                                 QStringLiteral("FormaDuplicatas"), {{}, {}}, 180000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) {
    // The station that loses must also end with code 0: finding the titles already taken is a
    // normal outcome, told in its output, not a failure of the program.
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (e.saida.trimmed().startsWith(QLatin1String("OK"))) ++ok;
    else EXPECT_TRUE(e.saida.contains(QStringLiteral("recebeu duplicata de outro usuário"))) << e.saida.toStdString();
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUMDUPL) FROM TGFFIN"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUMDUPL IS NULL"), 0);
  // The counter stands at 1, so the station that lost has not used up a number. With the two
  // checks above, both titles carry the one duplicate formed.
  EXPECT_EQ(Int("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS'"), 1);
}

// A derived fixture is a suite of its own for GoogleTest: it inherits the helpers but not the
// tests of its base, and needs this separate instantiation, here for PostgreSQL alone.
DV_DB_TEST_SUITE_POSTGRES(CobrancaDuplicatasEstacoes);

}  // namespace formacaoDup_test
