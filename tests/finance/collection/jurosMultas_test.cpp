// Late interest and fines of open titles: the formula by settings, the
// overdue rule shared by totals and calculation, the list's bound filter,
// and the write on both engines, with another user settling a title
// between the read and the write.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "finance/collection/jurosMultas.h"
#include "finance/dmTGF.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace jurosMultas_test {

using num::Decimal;
using namespace jurosMultas;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }
QString Msg(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return MensagemDe(e);
  }
  return QStringLiteral("(nada)");
}
const QDate kBase(2026, 3, 10);

TEST(CobrancaJuros, FormulaPorModo) {
  struct Caso {
    const char* nome;
    const char* taxa;
    bool simples;
    qint64 modo, qtdDias;
    int dias;
    const char* juro;
  } casos[] = {
      {"simples", "0.1", true, -1, 0, 10, "10.00"},
      {"composto diario", "0.1", false, -1, 0, 10, "10.05"},
      {"modo 1 composto diario", "0.1", false, 1, 30, 10, "10.05"},
      {"modo 2 ate os dias: simples ao mes", "2", false, 2, 30, 15, "10.00"},
      {"modo 2 no limite", "2", false, 2, 30, 30, "20.00"},
      {"modo 2 depois: composto ao mes", "2", false, 2, 30, 60, "40.40"},
      {"modo 2 sem dias: composto diario", "0.1", false, 2, 0, 10, "10.05"},
      {"sem atraso", "2", true, -1, 0, 0, "0"},
  };
  for (const Caso& c : casos) {
    TParametros p;
    p.TaxaDiaAtraso = D(c.taxa);
    p.JuroSimples = c.simples;
    p.UsaJuroSimplesCP = c.modo >= 0;
    p.JuroSimplesCP = c.modo;
    p.QtdDiaCalcJS = c.qtdDias;
    EXPECT_EQ(Juro(D("1000"), c.dias, p), D(c.juro)) << c.nome;
  }
  TParametros p;
  p.PercMulta = D("2.5");
  EXPECT_EQ(Multa(D("1000.30"), p), D("25.01"));  // 25.0075 rounded up
}

TEST(CobrancaJuros, BaseTiraRetidos) {
  QVariantMap t{{"VLRDESDOB", 1000.0}, {"DESPCART", 10.0},   {"VLRVENDOR", 5.0},  {"VLRMULTANEGOC", 2.0},
                {"VLRJURONEGOC", 3.0}, {"VLRDESC", 20.0},    {"VLRIRF", 15.0},    {"VLRISS", 7.0},
                {"VLRINSS", 11.0},     {"CARTAODESC", 1.0},  {"IRFRETIDO", "S"},  {"ISSRETIDO", "N"},
                {"INSSRETIDO", "N"}};
  // 1000 + 10 + 5 + 4 (other) + 6 (monthly) + 2 + 3 - 20 - 15 - 1
  EXPECT_EQ(BaseCalculo(t, D("4"), D("6")), D("994"));
  t[QStringLiteral("IRFRETIDO")] = QStringLiteral("N");
  EXPECT_EQ(BaseCalculo(t, D("4"), D("6")), D("1009"));
  t[QStringLiteral("ISSRETIDO")] = QStringLiteral("S");
  t[QStringLiteral("INSSRETIDO")] = QStringLiteral("S");
  EXPECT_EQ(BaseCalculo(t, D("4"), D("6")), D("991"));
}

TEST(CobrancaJuros, VencidoAntesDaCarencia) {
  struct Caso {
    QDate venc;
    qint64 carencia;
    bool vencido;
    int dias;
  } casos[] = {
      {QDate(2026, 3, 5), 5, false, 5},   // exactly base minus grace: not counted
      {QDate(2026, 3, 4), 5, true, 6},    // a day earlier: its days count from the due date
      {QDate(2026, 3, 7), 5, false, 3},   // 3 days late within 5 days of grace
      {QDate(2026, 3, 9), 0, true, 1},
      {QDate(2026, 3, 10), 0, false, 0},
      {QDate(2026, 3, 20), 0, false, 0},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Vencido(c.venc, kBase, c.carencia), c.vencido) << c.venc.toString().toStdString();
    EXPECT_EQ(DiasAtraso(c.venc, kBase), c.dias) << c.venc.toString().toStdString();
  }
  const QList<QVariantMap> lista = {
      {{"DTVENC", QDate(2026, 3, 4)}, {"VLRDESDOB", 100.0}, {"VLRJURO", 1.0}, {"DESPCART", 0.5}},
      {{"DTVENC", QDate(2026, 3, 5)}, {"VLRDESDOB", 200.0}},
      {{"DTVENC", QDate(2026, 2, 1)}, {"VLRDESDOB", 1000.0}, {"VLRMULTA", 2.0}},
  };
  const TTotais t = Totais(lista, kBase, 5);
  EXPECT_EQ(t.Qtde, 2);
  EXPECT_EQ(t.Total, D("1100"));
  EXPECT_EQ(t.ComJuros, D("1103.5"));
  EXPECT_EQ(Confirmacao(t),
            QStringLiteral("Serão calculados juros/multas para 2 títulos no valor total de R$ 1.100,00.\t\r\rConfirma?"));
  EXPECT_TRUE(Confirmacao(TTotais{1, D("5"), D("5")}).startsWith(QStringLiteral("Será calculado juro/multa para 1 título ")));
}

TEST(CobrancaJuros, ListaComValoresLigados) {
  TFiltro f;
  f.Parceiro = QStringLiteral("5 OR 1=1");
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("Valor inválido em Parceiro: 5 OR 1=1"));
  f.Parceiro = QStringLiteral("5");
  f.Ordem = QStringLiteral("JurosMulta");
  EXPECT_EQ(Msg([&] { MontaLista(f); }), QStringLiteral("Impossível ordenar por este campo !"));
  f.Ordem = QStringLiteral("NOMEPARC");
  f.Descendente = true;
  f.RecDesp = -1;
  f.Inicio = QDate(2026, 3, 1);
  f.Fim = QDate(2026, 3, 31);
  TConsulta q = MontaLista(f);
  EXPECT_TRUE(q.Sql.contains(QStringLiteral("AND FIN.CODPARC = :CODPARC")));
  EXPECT_TRUE(q.Sql.contains(QStringLiteral("FIN.DTVENC <= :DATAFIN")));
  EXPECT_TRUE(q.Sql.contains(QStringLiteral("AND FIN.VLRJURO = 0 AND FIN.VLRMULTA = 0")));
  EXPECT_TRUE(q.Sql.endsWith(QStringLiteral("ORDER BY PAR.NOMEPARC DESC, FIN.NUFIN")));
  QMap<QString, QVariant> ps;
  for (const auto& [n, v] : q.Parametros) ps[n] = v;
  EXPECT_EQ(ps.value("RECDESP").toInt(), -1);
  EXPECT_EQ(ps.value("CODPARC").toInt(), 5);
  EXPECT_EQ(ps.value("DATAFIN").toDate(), QDate(2026, 3, 31));
  // The next-contact period takes the whole end day.
  f.ProximoContato = true;
  f.ComJurosCalculados = true;
  q = MontaLista(f);
  for (const auto& [n, v] : q.Parametros) ps[n] = v;
  EXPECT_TRUE(q.Sql.contains(QStringLiteral("TEL.DHPROXCHAM < :DATAFIN")));
  EXPECT_EQ(ps.value("DATAFIN").toDateTime(), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
  EXPECT_FALSE(q.Sql.contains(QStringLiteral("VLRJURO = 0")));
  EXPECT_EQ(NumeroTitulo(QStringLiteral(" 9000000000 ")), 9000000000LL);
  for (const char* t : {"12 OR 1=1", "", "-3", "1e3"})
    EXPECT_TRUE(Msg([&] { NumeroTitulo(QString::fromLatin1(t)); }).startsWith(QStringLiteral("Valor inválido em Nro Único"))) << t;
}

class CobrancaJurosDb : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')");
    Param("JUROSIMPLES", "LOGICO", "'S'");
    Param("TAXADIAATRASO", "NUMDEC", "0.1");
    Param("PERCMULTA", "NUMDEC", "2");
    Param("DIASCARCALCJURO", "INTEIRO", "5");
  }
  db::Connection& c() { return dm->dba; }
  void Param(const char* chave, const char* coluna, const char* valor) {
    c().ExecSQL(QStringLiteral("UPDATE TSIPAR SET %1 = %2 WHERE CHAVE = '%3' AND CODUSU = 0")
                    .arg(QLatin1String(coluna), QLatin1String(valor), QLatin1String(chave)));
  }
  void Titulo(qint64 nuFin, const QDate& venc, const char* valor = "1000", int moeda = 0) {
    c().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                               " DTVENC, DHMOV, VLRDESDOB, CODMOEDA, CODTIPOPER, VLRJURO, VLRMULTA)"
                               " VALUES (%1, 1, %1, 1, 'N', 5, 0, '2026-01-10', :V, '2026-01-10 08:00:00', %2, %3, 0, 0, 0)")
                    .arg(nuFin)
                    .arg(QLatin1String(valor))
                    .arg(moeda),
                {{QStringLiteral("V"), {venc, db::FieldType::Date}}});
  }
  QList<TTitulo> Lista() {
    TFiltro f;
    f.Parceiro = QStringLiteral("5");
    f.Ordem = QStringLiteral("NUFIN");
    return renegociacao::Le(c(), MontaLista(f));
  }
  qint64 Int(const QString& sql) { return c().SelectValue(sql).toLongLong(); }
  Decimal Dec(const QString& sql) { return Decimal::De(c().SelectValue(sql).toDouble()).Arredonda(2); }
};

TEST_P(CobrancaJurosDb, CalculaEGravaSoOsVencidos) {
  Titulo(1, QDate(2026, 2, 28));  // 10 days late
  Titulo(2, QDate(2026, 3, 5));   // at the end of the grace
  Titulo(3, QDate(2026, 2, 18));  // removed from the list
  Titulo(4, QDate(2026, 3, 1), "500");
  c().ExecSQL("UPDATE TGFFIN SET DHBAIXA = '2026-03-01 10:00:00' WHERE NUFIN = 4");
  QList<TTitulo> lista = Lista();
  ASSERT_EQ(lista.size(), 3);  // the settled title is not listed
  lista.removeAt(2);
  const TParametros p = CarregaParametros(*dm);
  EXPECT_EQ(p.DiasCarenciaJuro, 5);
  QStringList perguntas;
  Decimal total;
  ASSERT_TRUE(Calcula(*dm, lista, kBase, p, [&](const QString& q) { perguntas << q; return true; }, &total));
  ASSERT_EQ(perguntas.size(), 1);
  EXPECT_TRUE(perguntas[0].startsWith(QStringLiteral("Será calculado juro/multa para 1 título no valor total de R$ 1.000,00.")));
  // Totals, question and calculation take the same titles.
  EXPECT_EQ(total, D("1030"));
  EXPECT_EQ(lista[0].value("VLRJURO").toDouble(), 10.0);
  EXPECT_EQ(lista[0].value("VLRMULTA").toDouble(), 20.0);
  EXPECT_FALSE(lista[1].value("CALCULADO").toBool());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0"), 0);  // nothing written yet
  EXPECT_TRUE(Grava(*dm, lista, kBase, p).isEmpty());
  EXPECT_EQ(Dec("SELECT VLRJURO + VLRMULTA FROM TGFFIN WHERE NUFIN = 1"), D("30"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0 OR VLRMULTA <> 0"), 1);
  // A question answered No changes nothing; an empty calculation is refused.
  QList<TTitulo> outra = Lista();
  EXPECT_FALSE(Calcula(*dm, outra, kBase, p, [](const QString&) { return false; }));
  EXPECT_FALSE(outra[0].contains(QStringLiteral("CALCULADO")));
  QList<TTitulo> vazia;
  EXPECT_EQ(Msg([&] { Calcula(*dm, vazia, kBase, p, {}); }), QStringLiteral("Nenhum título para calcular!"));
}

TEST_P(CobrancaJurosDb, BaixadoNoMeioFicaComoEstava) {
  Titulo(1, QDate(2026, 2, 28));
  Titulo(2, QDate(2026, 2, 28));
  QList<TTitulo> lista = Lista();
  const TParametros p = CarregaParametros(*dm);
  ASSERT_TRUE(Calcula(*dm, lista, kBase, p, {}));
  c().ExecSQL("UPDATE TGFFIN SET DHBAIXA = '2026-03-09 10:00:00' WHERE NUFIN = 2");
  const QList<qint64> baixados = Grava(*dm, lista, kBase, p);
  EXPECT_EQ(baixados, QList<qint64>{2});
  EXPECT_EQ(AvisoBaixados(baixados), QStringLiteral("Os títulos 2 foram baixados por outro usuário e não foram alterados."));
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 1"), D("10"));
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 2"), D("0"));
}

TEST_P(CobrancaJurosDb, ParadaNaoGravaNada) {
  Titulo(1, QDate(2026, 2, 28));
  Titulo(2, QDate(2026, 2, 28));
  QList<TTitulo> lista = Lista();
  const TParametros p = CarregaParametros(*dm);
  // A calculation stopped halfway leaves the list as it was.
  EXPECT_EQ(Msg([&] { Calcula(*dm, lista, kBase, p, {}, nullptr, [](int feito, int) { return feito < 1; }); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_FALSE(lista[0].contains(QStringLiteral("CALCULADO")));
  QList<int> vistos;
  ASSERT_TRUE(Calcula(*dm, lista, kBase, p, {}, nullptr, [&](int feito, int total) {
    vistos << feito << total;
    return true;
  }));
  EXPECT_EQ(vistos, (QList<int>{0, 2, 1, 2}));
  // A write stopped at the second title undoes the first.
  EXPECT_EQ(Msg([&] { Grava(*dm, lista, kBase, p, [](int feito, int) { return feito < 1; }); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE VLRJURO <> 0"), 0);
}

TEST_P(CobrancaJurosDb, MesesSoSaemAoGravar) {
  c().ExecSQL("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (7, 'INDICE', 'F')");
  c().ExecSQL("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO, INDICE2) VALUES (7, '2026-01-01', 3, 0)");
  Titulo(1, QDate(2026, 1, 10), "1000", 7);
  // A month stored after the base date by an earlier calculation.
  c().ExecSQL("INSERT INTO TGFJUM (NUFIN, REFERENCIA, SINAL, VLRJURO, FIMMES) VALUES (1, '2026-04-30', 1, 99, 'S')");
  QList<TTitulo> lista = Lista();
  const TParametros p = CarregaParametros(*dm);
  ASSERT_TRUE(Calcula(*dm, lista, kBase, p, {}));
  EXPECT_GT(lista[0].value("VLRJURO").toDouble(), 0.0);
  // Leaving without writing keeps the stored month.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 1 AND REFERENCIA = '2026-04-30'"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 1"), 1);
  Grava(*dm, lista, kBase, p);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 1 AND REFERENCIA = '2026-04-30'"), 0);
  EXPECT_GT(Int("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 1"), 0);
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 1"), Decimal::De(lista[0].value("VLRJURO").toDouble()).Arredonda(2));
}

TEST_P(CobrancaJurosDb, ProximoContatoNoDiaFinal) {
  Titulo(1, QDate(2026, 2, 28));
  Titulo(2, QDate(2026, 2, 28));
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, DHPROXCHAM) VALUES (1, 5, 'S', '2026-03-12 10:00:00')");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, DHPROXCHAM) VALUES (2, 5, 'S', '2026-03-13 00:00:00')");
  c().ExecSQL("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (1, 1)");
  c().ExecSQL("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (2, 2)");
  TFiltro f;
  f.ProximoContato = true;
  f.Inicio = QDate(2026, 3, 12);
  f.Fim = QDate(2026, 3, 12);
  const QList<TTitulo> l = renegociacao::Le(c(), MontaLista(f));
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0].value("NUFIN").toInt(), 1);
}

DV_DB_TEST_SUITE(CobrancaJurosDb);

// One workstation writes interest on two titles while the other settles
// one of them: the settled title keeps its amounts and is reported.
class CobrancaJurosEstacoes : public CobrancaJurosDb {};

TEST_P(CobrancaJurosEstacoes, BaixaDuranteAGravacao) {
  c().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COBRA', :I)"),
              {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COBRA"), QStringLiteral("juros-5"))}}});
  Titulo(91, QDate(2026, 2, 28));
  Titulo(92, QDate(2026, 2, 28));
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COBRA"), QStringLiteral("juros-5"),
                                                 QStringLiteral("JurosOuBaixa"), {{"juros", "5"}, {"baixa", "92"}}, 180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r[0].saida.trimmed(), QStringLiteral("BAIXADOS 92"));
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 91"), D("10"));
  EXPECT_EQ(Dec("SELECT VLRJURO + VLRMULTA FROM TGFFIN WHERE NUFIN = 92"), D("0"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 92 AND DHBAIXA IS NOT NULL"), 1);
}

DV_DB_TEST_SUITE_POSTGRES(CobrancaJurosEstacoes);

}  // namespace jurosMultas_test
