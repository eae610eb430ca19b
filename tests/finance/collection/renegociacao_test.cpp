// Renegotiation of titles: the candidate query, the valuation at a
// reference date, the instalment plan, and create, apply and undo on both
// engines, with another user settling or renegotiating the same titles.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "base/servicos/dmMETAS.h"
#include "finance/collection/renegociacao.h"
#include "finance/dmTGF.h"
#include "platform/os/DateTime.h"
#include "platform/Erros.h"
#include "platform/db/Connection.h"
#include "tests/base/DmTSITest.h"
#include "tests/finance/settlement/baixaTituloTest.h"
#include "tests/support/Estacoes.h"

namespace renegociacao_test {

using num::Decimal;
using namespace renegociacao;

Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }
QString Msg(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return MensagemDe(e);
  }
  return QStringLiteral("(nada)");
}
Decimal V(const TTitulo& t, const char* c) { return Decimal::De(t.value(QLatin1String(c)).toDouble()).Arredonda(4); }

// ---- the filter ---------------------------------------------------------------------------
TEST(RenegociacaoFiltro, ConsultaPorCasos) {
  struct Caso {
    const char* nome;
    std::function<void(TFiltro&)> prepara;
    QStringList contem, naoContem;
  };
  const std::vector<Caso> casos = {
      {"numero ignora o resto",
       [](TFiltro& f) {
         f.Renegociacao = QStringLiteral("57");
         f.Parceiro = QStringLiteral("5");
         f.CondicaoFiltroSalvo = QStringLiteral("TGFFIN.CODNAT = 9");
         f.PeriodoInicio = QDate(2026, 1, 1);
       },
       {QStringLiteral("TGFFIN.RECDESP = 0 AND TGFFIN.NURENEG IN (:RENEG, :RENEGNEG)")},
       {QStringLiteral("CODNAT"), QStringLiteral(":CODPARC"), QStringLiteral("DTNEG")}},
      {"os dois tipos",
       [](TFiltro& f) {
         f.Parceiro = QStringLiteral("5");
         f.Receitas = f.Despesas = true;
       },
       {QStringLiteral("AND TGFFIN.CODPARC = :CODPARC"), QStringLiteral("(TGFFIN.NURENEG = 0 OR TGFFIN.NURENEG IS NULL)")},
       {QStringLiteral("RECDESP = 1"), QStringLiteral("RECDESP = -1")}},
      {"so despesas, mostrando renegociados",
       [](TFiltro& f) {
         f.OrdemCarga = QStringLiteral("12");
         f.Receitas = false;
         f.Despesas = true;
         f.MostrarRenegociados = true;
       },
       {QStringLiteral("AND TGFFIN.RECDESP = -1"), QStringLiteral("TGFCAB.ORDEMCARGA = :ORDEMCARGA")},
       {QStringLiteral("NURENEG IS NULL")}},
      {"ordem por vencimento",
       [](TFiltro& f) {
         f.Parceiro = QStringLiteral("5");
         f.Ordem = QStringLiteral("DTVENC");
         f.Descendente = true;
       },
       {QStringLiteral("ORDER BY TGFFIN.DTVENC DESC, TGFFIN.RECDESP DESC, TGFFIN.NUFIN")},
       {QStringLiteral(", TGFFIN.DTVENC")}},
      {"ordem por tipo",
       [](TFiltro& f) {
         f.Parceiro = QStringLiteral("5");
         f.Ordem = QStringLiteral("RECDESP");
       },
       {QStringLiteral("ORDER BY TGFFIN.RECDESP, TGFFIN.DTVENC, TGFFIN.NUFIN")},
       {QStringLiteral("RECDESP DESC")}},
  };
  for (const Caso& c : casos) {
    TFiltro f;
    c.prepara(f);
    const QString sql = MontaConsulta(f).Sql;
    for (const QString& s : c.contem) EXPECT_TRUE(sql.contains(s)) << c.nome << "\n" << sql.toStdString();
    for (const QString& s : c.naoContem) EXPECT_FALSE(sql.contains(s)) << c.nome << "\n" << sql.toStdString();
  }
}

TEST(RenegociacaoFiltro, RecusasEFimInclusivo) {
  TFiltro f;
  EXPECT_EQ(Msg([&] { MontaConsulta(f); }),
            QStringLiteral("Parceiro ou Número da Renegociação ou Ordem de Carga ou Filtro deve ser informado."));
  f.Parceiro = QStringLiteral("5 OR 1=1");
  EXPECT_EQ(Msg([&] { MontaConsulta(f); }), QStringLiteral("Valor inválido em Parceiro: 5 OR 1=1"));
  f.Parceiro = QStringLiteral("5");
  f.Ordem = QStringLiteral("NUFIN; DELETE FROM TGFFIN");
  EXPECT_EQ(Msg([&] { MontaConsulta(f); }), QStringLiteral("Impossível ordenar por este campo !"));
  f.Ordem = QStringLiteral("NOMEPARC");
  f.PeriodoInicio = QDate(2026, 3, 2);
  f.PeriodoFim = QDate(2026, 3, 1);
  EXPECT_EQ(Msg([&] { MontaConsulta(f); }),
            QStringLiteral("Período de Negociação não pode ter a data inicial maior que a data final."));
  f.PeriodoInicio = QDate(2026, 3, 1);
  const TConsulta q = MontaConsulta(f);
  EXPECT_TRUE(q.Sql.contains(QStringLiteral("ORDER BY PAR.NOMEPARC")));
  bool achou = false;
  for (const auto& [nome, valor] : q.Parametros)
    if (nome == QLatin1String("DATAFIN")) {
      achou = true;
      EXPECT_EQ(valor.toDate(), QDate(2026, 3, 2));
    }
  EXPECT_TRUE(achou);
}

TEST(RenegociacaoFiltro, TextoTipo) {
  const struct {
    int recDesp;
    qint64 nuReneg;
    const char* texto;
  } casos[] = {{1, 0, "Receita"},     {1, 7, "Receita Ren."}, {-1, 0, "Despesa"}, {-1, 7, "Despesa Ren"},
               {0, 7, "Receita Ren."}, {0, -7, "Despesa Ren."}, {0, 0, ""}};
  for (const auto& c : casos) EXPECT_EQ(TextoTipo(c.recDesp, c.nuReneg), QString::fromUtf8(c.texto)) << c.recDesp << c.nuReneg;
}

// ---- the plan (over a valuation made by hand) -------------------------------------------
TAvaliacao Avaliacao(const char* total, const QDate& vencimento = QDate(2026, 2, 19)) {
  TAvaliacao a;
  a.T = D(total);
  a.Receita = true;
  a.DataBase = QDate(2026, 3, 1);
  a.Historico = QStringLiteral("VENDA");
  TTitulo t;
  t[QStringLiteral("NUFIN")] = 1;
  t[QStringLiteral("RECDESP")] = 1;
  t[QStringLiteral("VLRDESDOB")] = a.T.Valor();
  t[QStringLiteral("DTVENC")] = vencimento.startOfDay();
  t[QStringLiteral("HISTORICO")] = a.Historico;
  a.Titulos << t;
  return a;
}
TContexto Contexto() {
  TContexto c;
  c.Servidor = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
  c.Renegociacao = 57;
  qint64 n = 1000;
  c.NovoNufin = [n]() mutable { return ++n; };
  return c;
}

TEST(RenegociacaoPlano, TresParcelasEEntradas) {
  TParametros p;
  TOpcoes o;
  o.Parcelas = 3;
  o.Frequencia = QStringLiteral("Mensal");
  QList<TTitulo> n = MontaPlano(Avaliacao("100"), o, p, Contexto());
  ASSERT_EQ(n.size(), 3);
  EXPECT_EQ(V(n[0], "VLRDESDOB"), D("33.33"));
  EXPECT_EQ(V(n[1], "VLRDESDOB"), D("33.33"));
  EXPECT_EQ(V(n[2], "VLRDESDOB"), D("33.34"));
  EXPECT_EQ(n[0].value(QStringLiteral("DTVENC")).toDate(), QDate(2026, 4, 1));  // one period after the base
  EXPECT_EQ(n[2].value(QStringLiteral("NURENEG")).toLongLong(), 57);
  EXPECT_EQ(n[2].value(QStringLiteral("DESDOBRAMENTO")).toString(), QStringLiteral("3"));

  // Ticked with an entry of 0: the first instalment falls on the base date
  // and the whole divides over all four.
  o.Parcelas = 4;
  o.ComEntrada = true;
  n = MontaPlano(Avaliacao("1000"), o, p, Contexto());
  ASSERT_EQ(n.size(), 4);
  EXPECT_EQ(n[0].value(QStringLiteral("DTVENC")).toDate(), QDate(2026, 3, 1));
  EXPECT_EQ(n[3].value(QStringLiteral("DTVENC")).toDate(), QDate(2026, 6, 1));
  for (const TTitulo& t : n) EXPECT_EQ(V(t, "VLRDESDOB"), D("250"));

  // An entry of 250.00 over four: the entry on the base date, the three
  // others one, two and three periods later.
  o.Entrada = D("250");
  n = MontaPlano(Avaliacao("1000"), o, p, Contexto());
  ASSERT_EQ(n.size(), 4);
  const QDate vencs[] = {QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 5, 1), QDate(2026, 6, 1)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(V(n[i], "VLRDESDOB"), D("250")) << i;
    EXPECT_EQ(n[i].value(QStringLiteral("DTVENC")).toDate(), vencs[i]) << i;
  }
  o.Parcelas = 1;
  EXPECT_EQ(Msg([&] { MontaPlano(Avaliacao("1000"), o, p, Contexto()); }),
            QStringLiteral("Com entrada, o nro de parcelas deve ser maior que 1."));
}

TEST(RenegociacaoPlano, DuplicacaoPerguntaPeloTotalMaior) {
  TParametros p;
  TOpcoes o;
  o.Parcelas = 2;
  o.Tipo = Duplicacao;
  const TAvaliacao a = Avaliacao("300");
  const QList<TTitulo> n = MontaPlano(a, o, p, Contexto());
  ASSERT_EQ(n.size(), 2);
  for (const TTitulo& t : n) EXPECT_EQ(V(t, "VLRDESDOB"), D("300"));
  QStringList perguntas;
  EXPECT_FALSE(ConfereTotais(a, n, p, [&](const QString& q) {
    perguntas << q;
    return false;
  }));
  EXPECT_EQ(perguntas, QStringList{QStringLiteral("Somatória dos novos títulos é superior aos títulos originais.\r\rConfirma?")});
}

TEST(RenegociacaoPlano, EmbutidoRestoNaUltimaEExtraNota) {
  TParametros p;
  TOpcoes o;
  o.Parcelas = 3;
  TAvaliacao a = Avaliacao("300");
  a.JE = D("1");
  const QList<TTitulo> n = MontaPlano(a, o, p, Contexto());
  EXPECT_EQ(V(n[0], "VLRDESDOB"), D("100"));
  EXPECT_EQ(V(n[2], "VLRDESDOB"), D("100"));
  EXPECT_EQ(V(n[0], "VLRJUROEMBUT"), D("0.33"));
  EXPECT_EQ(V(n[1], "VLRJUROEMBUT"), D("0.33"));
  EXPECT_EQ(V(n[2], "VLRJUROEMBUT"), D("0.34"));

  TTitulo t;
  t[QStringLiteral("VLRDESDOB")] = 100.0;
  t[QStringLiteral("VLRJURO")] = 5.0;
  t[QStringLiteral("VLRDESC")] = 1.0;
  t[QStringLiteral("TIPJURO")] = QStringLiteral("2");
  EXPECT_EQ(ValorMaisJuros(t), D("99"));
  t[QStringLiteral("TIPJURO")] = QStringLiteral("1");
  EXPECT_EQ(ValorMaisJuros(t), D("104"));
}

// Without a rate the interest share is counted once, whatever the choice.
TEST(RenegociacaoPlano, JuroSemTaxaContaUmaVez) {
  const struct {
    int grava;
    const char *desdob, *juro, *embut, *negoc;
  } casos[] = {{SeparadoDoValor, "100", "1", "0", "0"},
               {SomadoAoValor, "101", "0", "1", "0"},
               {SeparadoNegociado, "100", "0", "0", "1"}};
  for (const auto& c : casos) {
    TParametros p;
    TOpcoes o;
    o.Parcelas = 3;
    o.GravaJuros = c.grava;
    TAvaliacao a = Avaliacao("300");
    a.J = D("3");
    const QList<TTitulo> n = MontaPlano(a, o, p, Contexto());
    ASSERT_EQ(n.size(), 3);
    for (const TTitulo& t : n) {
      EXPECT_EQ(V(t, "VLRDESDOB"), D(c.desdob)) << c.grava;
      EXPECT_EQ(V(t, "VLRJURO"), D(c.juro)) << c.grava;
      EXPECT_EQ(V(t, "VLRJUROEMBUT"), D(c.embut)) << c.grava;
      EXPECT_EQ(V(t, "VLRJURONEGOC"), D(c.negoc)) << c.grava;
      EXPECT_EQ(t.value(QStringLiteral("TIPJURO")).toString(), QStringLiteral("1"));
    }
  }
}

// The simple-and-compound mode: each instalment's interest at its due
// date, 60 days (two monthly periods) after the negotiation at 2%.
TEST(RenegociacaoPlano, RecalculoNoVencimento) {
  const struct {
    int tipo;
    qint64 qtdDias;
    const char* juro;
  } casos[] = {{JuroSimples, 0, "4"}, {JuroComposto, 0, "4.04"}, {JuroSimplesComposto, 30, "4.04"},
               {JuroSimplesComposto, 90, "4"}};
  TParcelaModo s;
  s.Parcela = D("100");
  s.Total = D("100");
  for (const auto& c : casos) {
    TParametros p;
    p.ModoSimplesComposto = true;
    p.QtdDiaCalcJS = c.qtdDias;
    TOpcoes o;
    o.Tipo = c.tipo;
    o.Juro = D("2");
    TTitulo t;
    t[QStringLiteral("DTNEG")] = QDate(2026, 3, 1).startOfDay();
    t[QStringLiteral("DTVENC")] = QDate(2026, 4, 30).startOfDay();
    RecalculaParcela(t, s, o, p);
    EXPECT_EQ(V(t, "VLRDESDOB"), D("100")) << c.tipo << " " << c.qtdDias;
    EXPECT_EQ(V(t, "VLRJURO"), D(c.juro)) << c.tipo << " " << c.qtdDias;
  }
  TParametros p;
  TOpcoes o;
  o.Tipo = JuroSimplesComposto;
  o.Juro = D("2");
  TTitulo t;
  t[QStringLiteral("DTNEG")] = QDate(2026, 3, 1).startOfDay();
  t[QStringLiteral("DTVENC")] = QDate(2026, 2, 1).startOfDay();
  EXPECT_EQ(Msg([&] { RecalculaParcela(t, s, o, p); }), QStringLiteral("Informe a quantidade de dias no parâmetro QTDDIACALCJS."));
  p.QtdDiaCalcJS = 30;
  EXPECT_EQ(Msg([&] { RecalculaParcela(t, s, o, p); }),
            QStringLiteral("A data de vencimento não pode ser menor que a data de negociação."));
}

// The rental and slip-fee columns: one fee for all the chosen titles; the
// rental divided with the rest on the last instalment, the fee on each.
TEST(RenegociacaoPlano, LocacaoETaxaDeBoleto) {
  TAvaliacao a = Avaliacao("300");
  a.Titulos[0][QStringLiteral("AD_VLRLOC")] = 100.0;
  a.Titulos[0][QStringLiteral("AD_TXBOL")] = 2.5;
  TTitulo outro = a.Titulos[0];
  outro[QStringLiteral("AD_TXBOL")] = 3.0;
  EXPECT_EQ(Msg([&] { VerificaTaxaBoleto({a.Titulos[0], outro}); }),
            QStringLiteral("Os títulos selecionados devem possuir o mesmo valor p/Taxa de boleto."));
  EXPECT_NO_THROW(VerificaTaxaBoleto({a.Titulos[0], a.Titulos[0]}));
  a.Locacao = D("100");
  a.Taxa = D("2.5");
  TOpcoes o;
  o.Parcelas = 3;
  const QList<TTitulo> n = MontaPlano(a, o, TParametros(), Contexto());
  ASSERT_EQ(n.size(), 3);
  EXPECT_EQ(V(n[0], "AD_VLRLOC"), D("33.33"));
  EXPECT_EQ(V(n[2], "AD_VLRLOC"), D("33.34"));
  for (const TTitulo& t : n) EXPECT_EQ(V(t, "AD_TXBOL"), D("2.5"));
}

TEST(RenegociacaoPlano, JurosDaParcela) {
  EXPECT_EQ(ValorJuroSimples(D("2"), D("100")), D("102"));
  EXPECT_EQ(ValorJuroSimples(D("0"), D("100")), D("100"));
  EXPECT_EQ(ValorJuroComposto(2, D("10"), D("100")).Arredonda(4), D("121"));
  EXPECT_EQ(ValorJuroComposto(0, D("10"), D("100")).Arredonda(4), D("110"));
  // 1000 over 3 at 2%: 346.75 at the end of each period, 339.96 at the start.
  EXPECT_EQ(Prestacao(D("1000"), 3, D("2"), false).Arredonda(2), D("346.75"));
  EXPECT_EQ(Prestacao(D("1000"), 3, D("2"), true).Arredonda(2), D("339.96"));
  EXPECT_EQ(Prestacao(D("900"), 3, D("0"), false), D("300"));
}

// ---- the database ---------------------------------------------------------------------
class RenegociacaoDb : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    c().ExecSQL("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')");
    c().ExecSQL("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, PERCJUROS, PERCMULTA) VALUES (1, 'BOLETO', 3, 2)");
    c().ExecSQL("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, PERCJUROS, PERCMULTA) VALUES (2, 'CARTEIRA', 0, 0)");
    Param("JUROSIMPLES", "LOGICO", "'S'");
    Param("RENEGTIPTIT", "LOGICO", "'S'");
  }
  db::Connection& c() { return dm->dba; }
  void Param(const char* chave, const char* coluna, const char* valor) {
    c().ExecSQL(QStringLiteral("UPDATE TSIPAR SET %1 = %2 WHERE CHAVE = '%3' AND CODUSU = 0")
                    .arg(QLatin1String(coluna), QLatin1String(valor), QLatin1String(chave)));
  }
  void Titulo(qint64 nuFin, int recDesp, const char* valor, const QDate& venc = QDate(2026, 2, 19),
              const QString& extra = QString(), const QString& extraValores = QString()) {
    c().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, CODTIPTIT, DTNEG,"
                               " DTVENC, DTVENCINIC, DHMOV, VLRDESDOB, HISTORICO, DESDOBRAMENTO, CODTIPOPERBAIXA, CODTIPOPER%1)"
                               " VALUES (%2, 1, %2, %3, 'N', 5, 1, '2026-01-10', :V, :V, '2026-01-10 08:00:00', %4, 'VENDA', '1', 0, 0%5)")
                    .arg(extra)
                    .arg(nuFin)
                    .arg(recDesp)
                    .arg(QLatin1String(valor))
                    .arg(extraValores),
                {{QStringLiteral("V"), {venc, db::FieldType::Date}}});
  }
  qint64 Int(const QString& sql) { return c().SelectValue(sql).toLongLong(); }
  Decimal Dec(const QString& sql) { return Decimal::De(c().SelectValue(sql).toDouble()).Arredonda(4); }
  QList<TTitulo> Escolhidos(const QString& parceiro = QStringLiteral("5"), const QString& reneg = QString()) {
    TFiltro f;
    f.Parceiro = parceiro;
    f.Renegociacao = reneg;
    f.Ordem = QStringLiteral("NUFIN");
    return Le(c(), MontaConsulta(f));
  }
  // Values, plans and writes the chosen titles as the window does, the
  // questions answered yes.
  TResultado Renegocia(const QList<TTitulo>& escolhidos, TOpcoes o, QStringList* perguntas = nullptr,
                       const TParametros* parametros = nullptr) {
    const TParametros p = parametros ? *parametros : CarregaParametros(*dm);
    TCriacao r;
    r.Parametros = p;
    r.Avaliacao = Avalia(*dm, escolhidos, kReferencia, o, p, 0);
    r.Renegociacao = NovoNumeroRenegociacao(*dm);
    TContexto ctx;
    ctx.Servidor = QDateTime(kReferencia, QTime(9, 0));
    ctx.Renegociacao = r.Renegociacao;
    r.Novos = MontaPlano(r.Avaliacao, o, p, ctx);
    return Cria(*dm, r, [&](const QString& q) {
      if (perguntas) *perguntas << q;
      return true;
    });
  }
  static inline const QDate kReferencia = QDate(2026, 3, 1);
};

TEST_P(RenegociacaoDb, CandidatosDoFiltro) {
  Titulo(1, 1, "10");
  Titulo(2, -1, "20");
  c().ExecSQL("UPDATE TGFFIN SET DTNEG = '2026-01-31' WHERE NUFIN = 2");
  Titulo(3, 1, "30");
  c().ExecSQL("UPDATE TGFFIN SET DTNEG = '2026-02-01', NURENEG = 4 WHERE NUFIN = 3");
  Titulo(4, 1, "40");
  c().ExecSQL("UPDATE TGFFIN SET RECDESP = 0, NURENEG = 9 WHERE NUFIN = 4");
  Titulo(5, -1, "50");
  c().ExecSQL("UPDATE TGFFIN SET RECDESP = 0, NURENEG = -9 WHERE NUFIN = 5");
  auto nufins = [](const QList<TTitulo>& l) {
    QList<qint64> r;
    for (const TTitulo& t : l) r << t.value(QStringLiteral("NUFIN")).toLongLong();
    return r;
  };
  TFiltro f;
  f.Parceiro = QStringLiteral("5");
  f.Despesas = true;
  f.Ordem = QStringLiteral("NUFIN");
  f.PeriodoInicio = QDate(2026, 1, 10);
  f.PeriodoFim = QDate(2026, 1, 31);  // inclusive
  EXPECT_EQ(nufins(Le(c(), MontaConsulta(f))), (QList<qint64>{1, 2}));
  f.MostrarRenegociados = true;
  f.PeriodoFim = QDate(2026, 2, 1);
  EXPECT_EQ(nufins(Le(c(), MontaConsulta(f))), (QList<qint64>{1, 2, 3}));
  // A number lists its replaced titles, receivable and payable alike.
  f.Renegociacao = QStringLiteral("9");
  const QList<TTitulo> r = Le(c(), MontaConsulta(f));
  EXPECT_EQ(nufins(r), (QList<qint64>{4, 5}));
  EXPECT_EQ(r[0].value(QStringLiteral("NOMEPARC")).toString(), QStringLiteral("CLIENTE"));
  // An empty search.
  f.Renegociacao = QStringLiteral("99");
  EXPECT_TRUE(Le(c(), MontaConsulta(f)).isEmpty());
}

TEST_P(RenegociacaoDb, AvaliacaoPorCasos) {
  const TParametros p0 = CarregaParametros(*dm);
  ASSERT_TRUE(p0.TipoTitulo);
  TOpcoes o;
  // Due on the reference date: no interest; the stored interest counts in JT.
  Titulo(1, 1, "100", kReferencia, QStringLiteral(", VLRJURO, VLRMULTA"), QStringLiteral(", 1.5, 0.5"));
  TAvaliacao a = Avalia(*dm, Escolhidos(), kReferencia, o, p0, 0);
  EXPECT_EQ(a.J, Decimal());
  EXPECT_EQ(a.M, Decimal());
  EXPECT_EQ(a.JT, D("1.5"));
  EXPECT_EQ(a.MT, D("0.5"));
  EXPECT_EQ(a.T, D("100"));
  c().ExecSQL("DELETE FROM TGFFIN");

  // Ten days late, 3% a month: 1.00 of interest; the fine of 2% is on the
  // value plus interest: 2.02.
  Titulo(1, 1, "100");
  a = Avalia(*dm, Escolhidos(), kReferencia, o, p0, 0);
  EXPECT_EQ(a.J, D("1"));
  EXPECT_EQ(a.M, D("2.02"));
  EXPECT_EQ(V(a.Titulos[0], "VLRJURO"), D("1"));
  EXPECT_EQ(V(a.Titulos[0], "VLRMULTA"), D("2.02"));
  c().ExecSQL("DELETE FROM TGFFIN");

  // A title type without rates takes TAXADIAATRASO a day and PERCMULTA.
  Param("TAXADIAATRASO", "NUMDEC", "0.2");
  Param("PERCMULTA", "NUMDEC", "1");
  Titulo(1, 1, "100", QDate(2026, 2, 19), QStringLiteral(", DTENTSAI"), QStringLiteral(", NULL"));
  c().ExecSQL("UPDATE TGFFIN SET CODTIPTIT = 2");
  a = Avalia(*dm, Escolhidos(), kReferencia, o, CarregaParametros(*dm), 0);
  EXPECT_EQ(a.J, D("2"));
  EXPECT_EQ(a.M, D("1.02"));
  c().ExecSQL("DELETE FROM TGFFIN");

  // Different initial due dates give none in common; a negative number
  // counts as payable with the renegotiation typed.
  Titulo(1, 1, "100", kReferencia);
  Titulo(2, -1, "30", QDate(2026, 3, 5));
  c().ExecSQL("UPDATE TGFFIN SET RECDESP = 0, NURENEG = 9 WHERE NUFIN = 1");
  c().ExecSQL("UPDATE TGFFIN SET RECDESP = 0, NURENEG = -9 WHERE NUFIN = 2");
  a = Avalia(*dm, Escolhidos(QString(), QStringLiteral("9")), kReferencia, o, p0, 9);
  EXPECT_EQ(a.T, D("70"));
  EXPECT_TRUE(a.Receita);
  EXPECT_TRUE(a.Despesa);
  EXPECT_FALSE(a.VencInicComum.isValid());
  EXPECT_EQ(a.RecDespPadrao, 1);
}

// Each check of the chosen titles, on a small fixture that fails it.
TEST_P(RenegociacaoDb, VerificacoesDosEscolhidos) {
  const TParametros p = CarregaParametros(*dm);
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    std::function<void(const QList<TTitulo>&)> verifica;
    QString mensagem;
  };
  const QString imp = QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, TIPIMP) VALUES (%1, 5, 10, 1, 1)");
  const std::vector<Caso> casos = {
      {"protestado", [&] { c().ExecSQL("UPDATE TGFFIN SET CODPARCRESP = 9 WHERE NUFIN = 2"); },
       [&](const QList<TTitulo>& l) { VerificaSelecao(c(), l); }, QStringLiteral("Este título está Protestado.")},
      {"receitas e despesas com outros impostos",
       [&] {
         c().ExecSQL("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 3");
         c().ExecSQL(imp.arg(2));
         c().ExecSQL(imp.arg(3));
       },
       [&](const QList<TTitulo>& l) { VerificaSelecao(c(), l); },
       QStringLiteral("Não é possivel renegociar receitas com despesas que possuam outros impostos.\n\rTitulos:   1, 2, 3")},
      {"comissao do financeiro com comissao de nota",
       [&] {
         c().ExecSQL("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, VLRCOM) VALUES (0, 1, 0, 7, 5)");
         c().ExecSQL("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, VLRCOM) VALUES (0, 0, 900, 7, 5)");
         c().ExecSQL("UPDATE TGFFIN SET NUNOTA = 900 WHERE NUFIN = 3");
       },
       [&](const QList<TTitulo>& l) { VerificaComissaoOrigem(c(), l); },
       QStringLiteral("O título 1 tem sua comissão com origem no financeiro,\n\re não pode ser renegociado junto com o título 3\n\r"
                      "porque este possui comissão a ser paga com origem nas notas fiscais.")},
      {"INSS e INSS retido",
       [&] {
         c().ExecSQL("UPDATE TGFFIN SET VLRINSS = 1 WHERE NUFIN = 1");
         c().ExecSQL("UPDATE TGFFIN SET VLRINSS = 2, INSSRETIDO = 'S' WHERE NUFIN = 2");
       },
       [&](const QList<TTitulo>& l) { VerificaMisturaImpostos(Avalia(*dm, l, kReferencia, TOpcoes(), p, 0)); },
       QStringLiteral("Sistema não preparado para renegociar receitas que tenham INSS e INSS RETIDO.")},
      {"receitas e despesas com ISS",
       [&] {
         c().ExecSQL("UPDATE TGFFIN SET RECDESP = -1 WHERE NUFIN = 3");
         c().ExecSQL("UPDATE TGFFIN SET VLRISS = 1 WHERE NUFIN = 1");
       },
       [&](const QList<TTitulo>& l) { VerificaMisturaImpostos(Avalia(*dm, l, kReferencia, TOpcoes(), p, 0)); },
       QStringLiteral("Sistema não preparado para renegociar receitas e despesas juntas e que tenham INSS ou ISS ou IRF.")},
      {"armazem",
       [&] {
         c().ExecSQL("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (901, 1, 0, '2026-01-01 00:00:00', '3')");
         c().ExecSQL("UPDATE TGFFIN SET NUNOTA = 901, VLRDESDOB = 1234.5 WHERE NUFIN = 2");
       },
       [&](const QList<TTitulo>& l) { VerificaOrigemArmazem(c(), l); },
       QStringLiteral("Não é permitido renegociação de títulos originados do armazém.\nNúm.Único.: 2\nVlr Desdob.: 1.234,50")},
      {"contatos diferentes", [&] { c().ExecSQL("UPDATE TGFFIN SET CODCONTATO = 2 WHERE NUFIN = 3"); },
       [&](const QList<TTitulo>& l) { VerificaContatosENotas(c(), l, p, true); },
       QStringLiteral("Não é possível a renegociação dos títulos selecionados.\rExistem títulos com contatos diferentes.")},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    c().ExecSQL("DELETE FROM TGFFIN");
    c().ExecSQL("DELETE FROM TGFIMF");
    c().ExecSQL("DELETE FROM TGFCOM");
    c().ExecSQL("DELETE FROM TGFCAB");
    for (int i = 1; i <= 3; ++i) Titulo(i, 1, "10");
    k.prepara();
    TFiltro f;
    f.Parceiro = QStringLiteral("5");
    f.Receitas = f.Despesas = true;
    f.Ordem = QStringLiteral("NUFIN");
    const QList<TTitulo> l = Le(c(), MontaConsulta(f));
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(Msg([&] { k.verifica(l); }), k.mensagem);
  }
}

// The new titles against the chosen ones: a lower total is refused, or
// asked with RENMENOR; a total at too low a rate for the days gained is
// refused.
TEST(RenegociacaoPlano, TotaisEJuroMinimo) {
  TParametros p;
  TAvaliacao a = Avaliacao("300");
  TTitulo t = a.Titulos.first();
  t[QStringLiteral("VLRDESDOB")] = 299.0;
  EXPECT_EQ(Msg([&] { ConfereTotais(a, {t}, p, [](const QString&) { return true; }); }),
            QStringLiteral("A somatória dos novos títulos é inferior aos títulos originais."));
  p.Menor = true;
  QStringList perguntas;
  EXPECT_TRUE(ConfereTotais(a, {t}, p, [&](const QString& q) {
    perguntas << q;
    return true;
  }));
  EXPECT_EQ(perguntas, QStringList{QStringLiteral("Somatória dos novos títulos é inferior aos títulos originais.\r\rConfirma?")});
  t[QStringLiteral("VLRDESDOB")] = 300.0;
  t[QStringLiteral("VLRDESC")] = 1.0;
  EXPECT_EQ(Msg([&] { ConfereTotais(a, {t}, p, [](const QString&) { return true; }); }),
            QStringLiteral("A somatória dos novos descontos é superior aos descontos originais."));

  // 60 days later at a minimum of 1% a month: 306.03 at least.
  p.TaxaJuroMinima = D("1");
  p.DiasValJuro = 10;
  TTitulo novo = a.Titulos.first();
  novo[QStringLiteral("DTVENC")] = QDate(2026, 4, 20).startOfDay();
  novo[QStringLiteral("VLRDESDOB")] = 306.0;
  EXPECT_EQ(Msg([&] { VerificaJuroMinimo(a.Titulos, {novo}, p); }),
            QStringLiteral("A taxa de Juros está inferior ao permitido.\n\rIsto não é válido porque ultrapassou os Dias "
                           "toleráveis para perdoar juros na renegociação"));
  novo[QStringLiteral("VLRDESDOB")] = 306.03;
  EXPECT_NO_THROW(VerificaJuroMinimo(a.Titulos, {novo}, p));
  p.DiasValJuro = 60;
  novo[QStringLiteral("VLRDESDOB")] = 300.0;
  EXPECT_NO_THROW(VerificaJuroMinimo(a.Titulos, {novo}, p));
}

// The index correction runs back to the due date's month and stops at the
// first older quotation, whatever follows it.
TEST_P(RenegociacaoDb, CorrecaoParaNoMesDoVencimento) {
  c().ExecSQL("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (9, 'INDICE', 'I')");
  const char* cotacoes[][2] = {{"2026-02-10", "1"}, {"2026-01-10", "1"}, {"2025-12-10", "2"}, {"2025-11-10", "5"}, {"2026-03-10", "7"}};
  for (const auto& q : cotacoes)
    c().ExecSQL(QStringLiteral("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (9, '%1', %2)")
                    .arg(QLatin1String(q[0]), QLatin1String(q[1])));
  EXPECT_EQ(FatorCorrecao(c(), 9, QDate(2026, 1, 15), kReferencia), D("1.0201"));
  c().ExecSQL("UPDATE TGFTIT SET CODMOEDA = 9 WHERE CODTIPTIT = 1");
  Titulo(1, 1, "100", QDate(2026, 1, 15));
  const TAvaliacao a = Avalia(*dm, Escolhidos(), kReferencia, TOpcoes(), CarregaParametros(*dm), 0);
  // Correction 2.01; 45 days at 0.1% on 102.01: 4.59045, to the cent 4.59.
  EXPECT_EQ(a.J, D("6.6"));
  EXPECT_EQ(a.M, D("2.13"));  // 2% of 106.60
}

TEST_P(RenegociacaoDb, CriaTresParcelasComImpostosEComissoes) {
  Titulo(11, 1, "40");
  Titulo(12, 1, "30");
  Titulo(13, 1, "30");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP) VALUES (11, 5, 40, 1.00, 2.5, 1)");
  c().ExecSQL("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP) VALUES (12, 5, 30, 0.50, 1.6667, 1)");
  c().ExecSQL("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, VLRCOM) VALUES (0, 11, 0, 7, 10)");
  TOpcoes o;
  o.Parcelas = 3;
  QStringList perguntas;
  const TResultado r = Renegocia(Escolhidos(), o, &perguntas);
  ASSERT_EQ(r.Novos.size(), 3);
  const qint64 n = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0]));
  ASSERT_GT(n, 0);
  // Interest 0.40 + 0.30 + 0.30; fines 0.81 + 0.61 + 0.61 shared as 0.68
  // each: the new fines are higher, and the user confirmed.
  EXPECT_EQ(perguntas, QStringList{QStringLiteral("Somatória das novas multas é superior às multas originais.\r\rConfirma?")});
  QStringList valores;
  for (qint64 y : r.Novos)
    valores << Dec(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = %1").arg(y)).Texto(2);
  EXPECT_EQ(valores, (QStringList{"33.33", "33.33", "33.34"}));
  EXPECT_EQ(Dec(QStringLiteral("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0])), D("0.33"));
  EXPECT_EQ(Dec(QStringLiteral("SELECT VLRMULTA FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0])), D("0.68"));
  // The replaced titles: RECDESP 0, NURENEG +N, their interest and fine
  // of the title type written.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0 AND NURENEG = %1").arg(n)), 3);
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 11"), D("0.4"));
  EXPECT_EQ(Dec("SELECT VLRMULTA FROM TGFFIN WHERE NUFIN = 11"), D("0.81"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFREN WHERE NURENEG = %1 AND NURENEGORIG = 0").arg(n)), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'R'"), 3);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUACERTO) FROM TGFFRE WHERE TIPACERTO = 'R'"), 1);
  // Other taxes: 70 of base and 1.50 of value over the quotas .3333,
  // .3333 and the rest.
  QStringList impostos, comissoes;
  for (qint64 y : r.Novos) {
    impostos << Dec(QStringLiteral("SELECT BASE FROM TGFIMF WHERE NUFIN = %1 AND CODIMP = 5").arg(y)).Texto(2) + QLatin1Char('/') +
                    Dec(QStringLiteral("SELECT VALOR FROM TGFIMF WHERE NUFIN = %1 AND CODIMP = 5").arg(y)).Texto(2);
    comissoes << Dec(QStringLiteral("SELECT VLRCOM FROM TGFCOM WHERE NUFINORIG = %1 AND CODVEND = 7").arg(y)).Texto(4);
  }
  EXPECT_EQ(impostos, (QStringList{"23.33/0.50", "23.33/0.50", "23.34/0.50"}));
  EXPECT_EQ(comissoes, (QStringList{"3.3330", "3.3330", "3.3340"}));
  EXPECT_EQ(Dec(QStringLiteral("SELECT ALIQUOTA FROM TGFIMF WHERE NUFIN = %1").arg(r.Novos[2])), D("2.1429"));

  // Undone: the replaced titles open again, nothing of the new ones left.
  Desfaz(*dm, n, false, CarregaParametros(*dm));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND NURENEG IS NULL"), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFRE"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFIMF WHERE NUFIN NOT IN (11, 12)"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCOM WHERE NUFINORIG <> 11"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'F'"), 0);
}

TEST_P(RenegociacaoDb, DespesaDesfeitaVoltaAoSinal) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Titulo(21, -1, "80", QDate(2026, 4, 1));
  TOpcoes o;
  o.Parcelas = 2;
  TFiltro f;
  f.Parceiro = QStringLiteral("5");
  f.Receitas = false;
  f.Despesas = true;
  const TResultado r = Renegocia(Le(c(), MontaConsulta(f)), o);
  ASSERT_EQ(r.Novos.size(), 2);
  const qint64 n = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0]));
  EXPECT_EQ(Int("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 21"), -n);
  EXPECT_EQ(Int("SELECT RECDESP FROM TGFFIN WHERE NUFIN = 21"), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = -1 AND NURENEG = %1").arg(n)), 2);
  Desfaz(*dm, n, false, CarregaParametros(*dm));
  EXPECT_EQ(Int("SELECT RECDESP FROM TGFFIN WHERE NUFIN = 21"), -1);
  EXPECT_TRUE(c().SelectValue("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 21").isNull());
}

// A new title renegotiated again: the first renegotiation cannot be undone
// while the second exists; undoing the second gives its titles back the
// first number.
TEST_P(RenegociacaoDb, RenegociadoDuasVezes) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Titulo(31, 1, "100", QDate(2026, 4, 1));
  TOpcoes o;
  o.Parcelas = 2;
  const TResultado r1 = Renegocia(Escolhidos(), o);
  const qint64 n1 = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r1.Novos[0]));
  TFiltro f;
  f.Parceiro = QStringLiteral("5");
  f.MostrarRenegociados = true;
  const TResultado r2 = Renegocia(Le(c(), MontaConsulta(f)), o);
  const qint64 n2 = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r2.Novos[0]));
  ASSERT_NE(n1, n2);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFREN WHERE NURENEG = %1 AND NURENEGORIG = %2").arg(n2).arg(n1)), 2);
  const TParametros p = CarregaParametros(*dm);
  EXPECT_EQ(Msg([&] { Desfaz(*dm, n1, false, p); }), QStringLiteral("Algum título desta renegociação já foi renegociado novamente."));
  Desfaz(*dm, n2, false, p);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 1 AND NURENEG = %1").arg(n1)), 2);
  // A settled new title stops both changes and undo.
  c().ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2026-03-02 10:00:00' WHERE NUFIN = %1").arg(r1.Novos[0]));
  EXPECT_EQ(Msg([&] { Desfaz(*dm, n1, false, p); }), QStringLiteral("Renegociação já possui parcela baixada, estorne-a primeiro."));
}

// Another user settles one of the chosen titles after they were read: the
// create is refused and leaves nothing.
TEST_P(RenegociacaoDb, TituloBaixadoPorOutroDepoisDeLido) {
  Titulo(41, 1, "60");
  Titulo(42, 1, "40");
  const QList<TTitulo> escolhidos = Escolhidos();
  auto outra = Outra();
  outra->ExecSQL("UPDATE TGFFIN SET DHBAIXA = '2026-03-01 09:30:00', VLRBAIXA = 40 WHERE NUFIN = 42");
  TOpcoes o;
  o.Parcelas = 2;
  EXPECT_EQ(Msg([&] { Renegocia(escolhidos, o); }),
            QStringLiteral("O título de número 42 já foi baixado.\n\rVoce deve clicar no botão Aplicar para ler novamente o banco de dados."));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFRE"), 0);
  EXPECT_EQ(Int("SELECT RECDESP FROM TGFFIN WHERE NUFIN = 41"), 1);
  // Renegotiated by the other user meanwhile: refused with its number.
  outra->ExecSQL("UPDATE TGFFIN SET DHBAIXA = NULL WHERE NUFIN = 42");
  outra->ExecSQL("UPDATE TGFFIN SET RECDESP = 0, NURENEG = 77 WHERE NUFIN = 41");
  EXPECT_EQ(Msg([&] { Renegocia(escolhidos, o); }),
            QStringLiteral("O título de número 41 já pertence a renegociação 77.\n\rVoce deve clicar no botão Aplicar para ler novamente o banco de dados."));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN"), 2);
}

// Apply: edits of the new titles only.
TEST_P(RenegociacaoDb, AlteraSoOsNovosTitulos) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Titulo(51, 1, "100", QDate(2026, 4, 1));
  TOpcoes o;
  o.Parcelas = 2;
  const TResultado r = Renegocia(Escolhidos(), o);
  const qint64 n = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0]));
  QList<TTitulo> novos = Le(c(), ConsultaNovos(n));
  ASSERT_EQ(novos.size(), 2);
  novos[0][QStringLiteral("DTVENC")] = QDate(2026, 7, 7).startOfDay();
  novos[0][QStringLiteral("HISTORICO")] = QStringLiteral("ACORDO");
  Altera(*dm, n, {novos[0]});
  EXPECT_EQ(c().SelectValue(QStringLiteral("SELECT HISTORICO FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0])).toString(),
            QStringLiteral("ACORDO"));
  EXPECT_EQ(c().SelectValue(QStringLiteral("SELECT DTVENC FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0])).toDate(),
            QDate(2026, 7, 7));
  TTitulo estranho = novos[1];
  estranho[QStringLiteral("NUFIN")] = 51;  // a replaced title, not a new one
  EXPECT_EQ(Msg([&] { Altera(*dm, n, {estranho}); }), QStringLiteral("Só os títulos já gravados desta renegociação podem ser alterados."));
}

// With RENEGNOTA, the pending note of the chosen titles is copied for each
// new title, its items no longer pending; undo removes the copies and makes
// the items pending again. Titles of two notes are refused.
TEST_P(RenegociacaoDb, CopiasDaNota) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Param("RENEGNOTA", "LOGICO", "'S'");
  for (int nota : {700, 701}) {
    c().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, NUMNOTA, CODPARC, TIPMOV, PENDENTE, DTNEG, CODTIPOPER, DHTIPOPER)"
                               " VALUES (%1, 1, %1, 5, 'P', 'S', '2026-01-10', 0, '2026-01-01 00:00:00')").arg(nota));
    c().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, PENDENTE) VALUES (%1, 1, 1, 1, 'S')").arg(nota));
  }
  Titulo(61, 1, "50", QDate(2026, 4, 1), QStringLiteral(", NUNOTA"), QStringLiteral(", 700"));
  Titulo(62, 1, "50", QDate(2026, 4, 1), QStringLiteral(", NUNOTA"), QStringLiteral(", 700"));
  Titulo(63, 1, "50", QDate(2026, 4, 1), QStringLiteral(", NUNOTA"), QStringLiteral(", 701"));
  TOpcoes o;
  o.Parcelas = 2;
  const QList<TTitulo> todos = Escolhidos();
  EXPECT_TRUE(Msg([&] { Renegocia(todos, o); }).contains(QStringLiteral("notas diferentes (700, 701)")));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCAB"), 2);
  const TResultado r = Renegocia(todos.mid(0, 2), o);
  ASSERT_EQ(r.NotasCopiadas.size(), 2);
  EXPECT_NE(r.NotasCopiadas[0], r.NotasCopiadas[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Int(QStringLiteral("SELECT NUNOTA FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[i])), r.NotasCopiadas[i]);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(r.NotasCopiadas[i])), 1);
  }
  EXPECT_EQ(c().SelectValue("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 700").toString(), QStringLiteral("N"));
  const qint64 n = Int(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = %1").arg(r.Novos[0]));
  Desfaz(*dm, n, false, CarregaParametros(*dm));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFCAB"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFITE"), 2);
  EXPECT_EQ(c().SelectValue("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 700").toString(), QStringLiteral("S"));
}

// A title kept in a fixed currency: valuing it leaves its monthly rows as
// they were (an unaccounted later month included); the create writes them.
TEST_P(RenegociacaoDb, JuroMensalSoNaCriacao) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  c().ExecSQL("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (3, 'FIXA', 'F')");
  c().ExecSQL("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO, INDICE2) VALUES (3, '2026-01-01', 1, 0)");
  Titulo(71, 1, "100", QDate(2026, 1, 31), QStringLiteral(", CODMOEDA"), QStringLiteral(", 3"));
  c().ExecSQL("INSERT INTO TGFJUM (NUFIN, REFERENCIA, SINAL, VLRJURO, FIMMES) VALUES (71, '2026-03-31', 1, 9, 'S')");
  TOpcoes o;
  o.Parcelas = 1;
  const TParametros p = CarregaParametros(*dm);
  const TAvaliacao a = Avalia(*dm, Escolhidos(), kReferencia, o, p, 0);
  EXPECT_EQ(a.TitulosJuroMensal, QList<qint64>{71});
  // 28 days of February at 1% a month, then 1 day of March: 0.93 + 0.03.
  EXPECT_EQ(a.J, D("0.96"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFJUM"), 1);
  EXPECT_EQ(Dec("SELECT VLRJURO FROM TGFJUM WHERE NUFIN = 71"), D("9"));
  const TResultado r = Renegocia(Escolhidos(), o);
  ASSERT_EQ(r.Novos.size(), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFJUM WHERE REFERENCIA = '2026-03-31'"), 0);
  EXPECT_GE(Int("SELECT COUNT(*) FROM TGFJUM WHERE NUFIN = 71"), 1);
}

// The collection calls follow the titles: the replaced title's call ends
// and the new titles get a pending call of the same collector; undo reopens
// it. The goals by due date are recomputed for each month of the due dates.
class RenegociacaoChamadas : public RenegociacaoDb {
 protected:
  void SetUp() override {
    RenegociacaoDb::SetUp();
    RegistraDmTGF();
    RegistraFabricaDmMETAS([this] {
      struct Metas : TdmMETAS {
        QStringList* chamadas;
        int CalculaMetas(int meta, bool limpa, bool, bool, bool, TDateTime fim, TDateTime inicio) override {
          *chamadas << QStringLiteral("%1 %2-%3%4")
                           .arg(meta)
                           .arg(os::ToQDate(inicio).toString(QStringLiteral("MM/dd")), os::ToQDate(fim).toString(QStringLiteral("MM/dd")),
                                limpa ? QStringLiteral(" limpa") : QString());
          return 1;
        }
      };
      auto m = std::make_unique<Metas>();
      m->chamadas = &metas;
      return std::unique_ptr<TdmMETAS>(std::move(m));
    });
  }
  void TearDown() override {
    RegistraFabricaDmMETAS(nullptr);
    RegistraFabricaDmTGF(nullptr);
    RenegociacaoDb::TearDown();
  }
  QStringList metas;
};

TEST_P(RenegociacaoChamadas, ChamadasEMetasPorVencimento) {
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Titulo(91, 1, "60", QDate(2026, 4, 1));
  Titulo(92, 1, "40", QDate(2026, 5, 20));
  c().ExecSQL("UPDATE TGFFIN SET CODTIPOPER = 10");
  c().ExecSQL("INSERT INTO TGMCFG (CODMETA, DESCRMETA, TIPODATA, TIPMETA, PERIODO) VALUES (3, 'RECEBER', 'V', 'F', 4)");
  c().ExecSQL("INSERT INTO TGMTME (CODMETA, CODTIPOPER, RECDESP) VALUES (3, 10, 1)");
  c().ExecSQL("INSERT INTO TGFTEL (NUREL, CODPARC, PENDENTE, CODUSU, COMENTARIOS) VALUES (1, 5, 'S', 7, 'LIGAR')");
  c().ExecSQL("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (1, 92)");  // the last replaced title
  const TParametros p = CarregaParametros(*dm);
  TOpcoes o;
  o.Parcelas = 2;
  TCriacao r;
  r.Parametros = p;
  r.Avaliacao = Avalia(*dm, Escolhidos(), kReferencia, o, p, 0);
  r.Renegociacao = NovoNumeroRenegociacao(*dm);
  r.MetasPorVencimento = true;
  TContexto ctx;
  ctx.Servidor = QDateTime(kReferencia, QTime(9, 0));
  ctx.Renegociacao = r.Renegociacao;
  r.Novos = MontaPlano(r.Avaliacao, o, p, ctx);
  const TResultado res = Cria(*dm, r, [](const QString&) { return true; });
  ASSERT_EQ(res.Novos.size(), 2);
  EXPECT_EQ(metas, (QStringList{"3 05/01-05/31 limpa", "3 06/01-06/30 limpa", "3 04/01-04/30 limpa"}));
  EXPECT_EQ(c().SelectValue("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 1").toString(), QStringLiteral("N"));
  for (qint64 y : res.Novos)
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFTEL T INNER JOIN TGFREF R ON R.NUREL = T.NUREL"
                                 " WHERE R.NUFIN = %1 AND T.SITUACAO = 'P' AND T.CODUSU = 7 AND T.COMENTARIOS = 'LIGAR'").arg(y)),
              1);
  metas.clear();
  Desfaz(*dm, r.Renegociacao, true, p);
  EXPECT_EQ(c().SelectValue("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 1").toString(), QStringLiteral("S"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFTEL"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREF"), 1);
  EXPECT_EQ(metas, (QStringList{"3 05/01-05/31 limpa", "3 06/01-06/30 limpa", "3 04/01-04/30 limpa"}));
}

DV_DB_TEST_SUITE(RenegociacaoChamadas);

DV_DB_TEST_SUITE(RenegociacaoDb);

// Two workstations renegotiate the same titles at once: one renegotiation
// stands, the other is refused, and each title has one history row.
class RenegociacaoEstacoes : public RenegociacaoDb {};

TEST_P(RenegociacaoEstacoes, MesmoTituloPorDois) {
  c().ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COBRA', :I)"),
              {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COBRA"), QStringLiteral("reneg-5"))}}});
  Param("RENEGTIPTIT", "LOGICO", "'N'");
  Titulo(81, 1, "60", QDate(2026, 4, 1));
  Titulo(82, 1, "40", QDate(2026, 4, 1));
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COBRA"), QStringLiteral("reneg-5"),
                                                 QStringLiteral("RenegociaTitulos"), {{"5", "2"}, {"5", "3"}}, 180000);
  ASSERT_EQ(r.size(), 2u);
  int ok = 0;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    if (e.saida.trimmed().startsWith(QLatin1String("OK"))) ++ok;
    else EXPECT_TRUE(e.saida.contains(QStringLiteral("já pertence a renegociação"))) << e.saida.toStdString();
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFREN"), 2);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NURENEG) FROM TGFREN"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP = 0"), 2);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NURENEG) FROM TGFFIN WHERE RECDESP <> 0 AND NURENEG IS NOT NULL"), 1);
  const qint64 novos = Int("SELECT COUNT(*) FROM TGFFIN WHERE RECDESP <> 0");
  EXPECT_TRUE(novos == 2 || novos == 3) << novos;
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT NUACERTO) FROM TGFFRE"), 1);
}

DV_DB_TEST_SUITE_POSTGRES(RenegociacaoEstacoes);

// Renegotiation 5 replaced title 100 (100.00) by the new titles 101 and 102
// (50.00 each). One workstation undoes or changes it while another writes
// 102 off; the barrier holds both after their read, and the one that reads
// first gives the other time to write before it goes on.
class RenegociacaoBaixaEstacoes : public BaixaTituloTest {
 protected:
  void SetUp() override {
    BaixaTituloTest::SetUp();
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'CAIXA6', :I)"),
         {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"))}}});
    Titulo(100, 100, {{"RECDESP", 0}, {"NURENEG", 5}});
    Titulo(101, 50, {{"NURENEG", 5}, {"HISTORICO", "PARCELA"}});
    Titulo(102, 50, {{"NURENEG", 5}, {"HISTORICO", "PARCELA"}});
    Insere(QStringLiteral("TGFREN"), {{"NURENEG", 5}, {"NUFIN", 100}, {"NURENEGORIG", 0}, {"CODUSU", 6},
                                      {"DHALTER", DtHr(2026, 12, 1)}});
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const std::vector<QStringList>& args) {
    auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA6"), QStringLiteral("baixa-6"),
                                             QStringLiteral("Um"), args, 180000);
    for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    return r;
  }
  static QString Saida(const dvtest::ResultadoEstacao& e) { return e.saida.trimmed(); }
};

// The undo locked the new titles first: it stands (100 open again at
// 100.00, 101 and 102 gone) and the write-off, kept waiting, is refused;
// no bank movement is left without its title.
TEST_P(RenegociacaoBaixaEstacoes, DesfazEnquantoOutroBaixaParcela) {
  const auto r = Roda({{"DesfazRenegociacao", "5"}, {"BaixaParcela", "102"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(Saida(r[0]), QStringLiteral("ok"));
  EXPECT_TRUE(Saida(r[1]).startsWith(QStringLiteral("recusado: "))) << Saida(r[1]).toStdString();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (101, 102)")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT RECDESP FROM TGFFIN WHERE NUFIN = 100")), 1);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 100")).isNull());
  EXPECT_DOUBLE_EQ(Dbl(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 100")), 100);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFREN")), 0);
}

// The write-off came first, between the change's first check and its
// transaction: the change is refused with the renegotiation's message and
// 101 keeps its history; 102 stays written off.
TEST_P(RenegociacaoBaixaEstacoes, AlteraDepoisQueOutroBaixouParcela) {
  const auto r = Roda({{"AlteraRenegociacao", "5", "101", "ACORDO"}, {"BaixaParcela", "102"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(Saida(r[0]), QStringLiteral("recusado: Renegociação já possui parcela baixada, estorne-a primeiro."));
  EXPECT_EQ(Saida(r[1]), QStringLiteral("ok"));
  EXPECT_EQ(Txt(QStringLiteral("SELECT HISTORICO FROM TGFFIN WHERE NUFIN = 101")), QStringLiteral("PARCELA"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 102 AND DHBAIXA IS NOT NULL")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 100 AND RECDESP = 0")), 1);
}

DV_DB_TEST_SUITE(RenegociacaoBaixaEstacoes);

}  // namespace renegociacao_test
