// The one insert of a title: what a typed request stores, what it refuses,
// and two workstations adding titles to one note against one limit.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "finance/dmTGF.h"
#include "finance/titles/insereTitulo.h"
#include "platform/Exception.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace {
namespace insereTitulo_test {

using num::Decimal;

class FinanceTitlesInsere : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    for (const char* s :
         {"INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (5, 'CLIENTE')",
          "INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 1, 100)",
          "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALFIN) VALUES (10, '2026-01-01 00:00:00', 'V', 1)",
          "INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, SUBTIPOVENDA) VALUES (5, '2026-01-01 00:00:00', 0)",
          "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, CODTIPVENDA, DHTIPVENDA, VLRNOTA,"
          " DTNEG, STATUSNOTA, NUMNOTA) VALUES (1, 1, 10, '2026-01-01 00:00:00', 'V', 5, 5, '2026-01-01 00:00:00', 100,"
          " '2026-03-02', 'L', 0)",
          "INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, VLRDESDOB, DTNEG, DHMOV, DTVENC)"
          " VALUES (1, 1, 1, 1, 5, 40, '2026-03-02', '2026-03-02 00:00:00', '2026-04-01')"})
      dm->dba.ExecSQL(QString::fromUtf8(s));
  }
  static titulos::TPedidoTitulo Receita(const char* valor) {
    titulos::TPedidoTitulo p;
    p.CodEmp = 1;
    p.NuNota = 1;
    p.CodParc = 5;
    p.RecDesp = 1;
    p.VlrDesdob = Decimal::De(QString::fromLatin1(valor).toDouble());
    p.DtNeg = QDate(2026, 3, 2);
    p.DtVenc = QDate(2026, 4, 1);
    return p;
  }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
};

// The number comes from the counter; typed and further columns are stored
// with their types, and a limit the note's titles reach exactly admits.
TEST_P(FinanceTitlesInsere, GravaPedidoComNumeroDoContador) {
  titulos::TPedidoTitulo p = Receita("60.00");
  p.LimiteNota = Decimal::De(100);
  p.Outras = {{QStringLiteral("HISTORICO"), conv::Txt(QStringLiteral("FRETE"))},
              {QStringLiteral("DHMOV"), conv::DataHora(QDateTime(QDate(2026, 3, 2), QTime(10, 5)))}};
  EXPECT_EQ(titulos::InsereTitulo(*dm, p), 101);
  const QVariantMap t = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = 101"));
  EXPECT_EQ(conv::Quantia(t.value(QStringLiteral("VLRDESDOB"))), Decimal::De(60));
  EXPECT_EQ(conv::DiaDe(t.value(QStringLiteral("DTVENC"))), QDate(2026, 4, 1));
  EXPECT_EQ(t.value(QStringLiteral("DHMOV")).toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(10, 5)));
  EXPECT_EQ(conv::Texto(t, "HISTORICO"), QStringLiteral("FRETE"));
  EXPECT_EQ(conv::Inteiro(t, "CODPARC"), 5);
  EXPECT_EQ(Valor("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFFIN'").toLongLong(), 101);
}

// Each refusal writes nothing: the note keeps its one title.
TEST_P(FinanceTitlesInsere, Recusas) {
  struct Caso {
    const char* nome;
    std::function<void(titulos::TPedidoTitulo&)> muda;
    QString mensagem;
  };
  const std::vector<Caso> casos{
      {"limite passado por um centavo", [](auto& p) { p.VlrDesdob = Decimal::De(60.01); p.LimiteNota = Decimal::De(100); },
       QStringLiteral("Os títulos da nota 1 passariam de 100,00.")},
      {"mensagem do chamador", [](auto& p) { p.LimiteNota = Decimal::De(45); p.MensagemLimite = QStringLiteral("Acima."); },
       QStringLiteral("Acima.")},
      {"nota que não existe", [](auto& p) { p.NuNota = 9; p.LimiteNota = Decimal::De(100); },
       QStringLiteral("Nota não foi encontrada.")},
      {"receita/despesa inválida", [](auto& p) { p.RecDesp = 2; },
       QStringLiteral("Receita/Despesa do título deve ser 1, -1 ou 0 (recebido 2).")},
      {"valor negativo", [](auto& p) { p.VlrDesdob = Decimal::De(-1); },
       QStringLiteral("O valor do título não pode ser negativo.")},
      {"número dado pelo chamador", [](auto& p) { p.Outras = {{QStringLiteral("NUFIN"), conv::Int(7)}}; },
       QStringLiteral("O número do título é dado pelo financeiro.")},
      {"coluna repetida", [](auto& p) { p.Outras = {{QStringLiteral("codparc"), conv::Int(6)}}; },
       QStringLiteral("A coluna codparc do título foi informada duas vezes.")},
  };
  for (const Caso& c : casos) {
    titulos::TPedidoTitulo p = Receita("10.00");
    c.muda(p);
    try {
      titulos::InsereTitulo(*dm, p);
      ADD_FAILURE() << c.nome << ": not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem) << c.nome;
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 1) << c.nome;
  }
}

// A copy keeps every stored column but the changed ones; without a number
// among the changes it takes the counter's next; a missing title refuses.
TEST_P(FinanceTitlesInsere, CopiaTitulo) {
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET HISTORICO = 'CARTAO', CODTIPTIT = 3 WHERE NUFIN = 1"));
  EXPECT_EQ(titulos::CopiaTitulo(*dm, 1, {{QStringLiteral("VLRDESDOB"), conv::NumDe(Decimal::De(12.5))}}, QStringLiteral("x")), 101);
  EXPECT_EQ(titulos::CopiaTitulo(*dm, 1, {{QStringLiteral("NUFIN"), conv::Int(500)}, {QStringLiteral("RECDESP"), conv::Int(-1)}},
                                 QStringLiteral("x")),
            500);
  const QList<QVariantMap> l =
      conv::Linhas(dm->dba, QStringLiteral("SELECT NUFIN, RECDESP, VLRDESDOB, HISTORICO, CODTIPTIT, DTVENC FROM TGFFIN ORDER BY NUFIN"));
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(conv::Quantia(l[1].value(QStringLiteral("VLRDESDOB"))), Decimal::De(12.5));
  EXPECT_EQ(conv::Inteiro(l[2], "RECDESP"), -1);
  EXPECT_EQ(conv::Quantia(l[2].value(QStringLiteral("VLRDESDOB"))), Decimal::De(40));
  for (const QVariantMap& t : l) {
    EXPECT_EQ(conv::Texto(t, "HISTORICO"), QStringLiteral("CARTAO"));
    EXPECT_EQ(conv::Inteiro(t, "CODTIPTIT"), 3);
    EXPECT_EQ(conv::DiaDe(t.value(QStringLiteral("DTVENC"))), QDate(2026, 4, 1));
  }
  try {
    titulos::CopiaTitulo(*dm, 9, {}, QStringLiteral("Título 9 não encontrado."));
    ADD_FAILURE() << "not refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Título 9 não encontrado."));
  }
}

// A title with its bank movement and its cash movement in the user's open
// register: one NUBCO names the three rows. A closed register refuses the
// cash movement, and the bank movement and title of that request go too.
TEST_P(FinanceTitlesInsere, MovimentoBancarioECaixa) {
  RegistraDmTGF();
  struct Devolve {
    ~Devolve() { RegistraFabricaDmTGF(nullptr); }
  } devolve;
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFMBC', 1, 50)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, DTFECHAMENTO) VALUES"
                                 " (3, 0, '2026-03-02 08:00:00', NULL), (4, 0, '2026-03-02 08:00:00', '2026-03-02 18:00:00')"));
  titulos::TPedidoTitulo p = Receita("25.50");
  p.Outras = {{QStringLiteral("DHMOV"), conv::DataHora(QDateTime(QDate(2026, 3, 2), QTime(9, 0)))}};
  titulos::TPedidoMovimentoBancario m;
  m.CodCtaBcoInt = 2;
  m.CodLanc = 7;
  m.RecDesp = 1;
  m.VlrLanc = Decimal::De(25.5);
  m.Outras = {{QStringLiteral("ORIGMOV"), conv::Txt(QStringLiteral("F"))},
              {QStringLiteral("DTLANC"), conv::DataHora(QDateTime(QDate(2026, 3, 2), QTime(9, 0)))}};
  p.MovimentoBancario = m;
  p.MovimentoCaixa = true;
  dm->CaixaAberto = 3;
  EXPECT_EQ(titulos::InsereTitulo(*dm, p), 101);
  const QVariantMap b = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFMBC"));
  EXPECT_EQ(conv::Inteiro(b, "NUBCO"), 51);
  EXPECT_EQ(conv::Quantia(b.value(QStringLiteral("VLRLANC"))), Decimal::De(25.5));
  EXPECT_EQ(conv::Inteiro(b, "CODCTABCOINT"), 2);
  EXPECT_EQ(conv::Texto(b, "ORIGMOV"), QStringLiteral("F"));
  EXPECT_EQ(Valor("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 101").toLongLong(), 51);
  const QVariantMap x = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFMCX"));
  EXPECT_EQ(conv::Inteiro(x, "NUCAIXA"), 3);
  EXPECT_EQ(conv::Texto(x, "ORIGEM"), QStringLiteral("F"));
  EXPECT_EQ(conv::Inteiro(x, "NROUNICO"), 101);
  EXPECT_EQ(conv::Inteiro(x, "RECDESP"), 1);
  EXPECT_EQ(conv::Inteiro(x, "NUBCO"), 51);
  EXPECT_EQ(conv::Quantia(x.value(QStringLiteral("VALOR"))), Decimal::De(25.5));

  dm->CaixaAberto = 4;
  EXPECT_THROW(titulos::InsereTitulo(*dm, p), ESessaoEncerrada);
  dm->CaixaAberto = 0;
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFMBC").toInt(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN").toInt(), 2);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFMCX").toInt(), 1);
}

// What the bank movement refuses writes nothing.
TEST_P(FinanceTitlesInsere, RecusasMovimentoBancario) {
  struct Caso {
    const char* nome;
    std::function<void(titulos::TPedidoMovimentoBancario&)> muda;
    QString mensagem;
  };
  const std::vector<Caso> casos{
      {"sem direção", [](auto& m) { m.RecDesp = 0; },
       QStringLiteral("Receita/Despesa do movimento bancário deve ser 1 ou -1 (recebido 0).")},
      {"valor negativo", [](auto& m) { m.VlrLanc = Decimal::De(-0.01); },
       QStringLiteral("O valor do movimento bancário não pode ser negativo.")},
      {"número dado pelo chamador", [](auto& m) { m.Outras = {{QStringLiteral("nubco"), conv::Int(3)}}; },
       QStringLiteral("O número do movimento bancário é dado pelo financeiro.")},
      {"coluna repetida", [](auto& m) { m.Outras = {{QStringLiteral("VLRLANC"), conv::Int(3)}}; },
       QStringLiteral("A coluna VLRLANC do movimento bancário foi informada duas vezes.")},
  };
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFMBC', 1, 50)"));
  for (const Caso& c : casos) {
    titulos::TPedidoMovimentoBancario m;
    m.RecDesp = -1;
    m.VlrLanc = Decimal::De(10);
    m.Outras = {{QStringLiteral("DTLANC"), conv::DataHora(QDateTime(QDate(2026, 3, 2), QTime(9, 0)))}};
    c.muda(m);
    try {
      titulos::InsereMovimentoBancario(*dm, m);
      ADD_FAILURE() << c.nome << ": not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem) << c.nome;
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFMBC").toInt(), 0) << c.nome;
  }
}

DV_DB_TEST_SUITE(FinanceTitlesInsere);

// Two workstations add 40.00 each to note 1 (40.00 already stored, limit
// 100.00); both read the note's titles and find room before either writes.
// Finance's lock of the note makes the second insert read the titles after
// the first commits: one stands, the other is refused, and the note's
// titles stay within the limit.
class FinanceTitlesInsereEstacoes : public FinanceTitlesInsere {};

TEST_P(FinanceTitlesInsereEstacoes, DoisTitulosContraUmLimite) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (9, 'TITULOS', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("TITULOS"), QStringLiteral("titulos-9"))}}});
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("TITULOS"), QStringLiteral("titulos-9"),
                                           QStringLiteral("InsereTituloNota"), {{"1", "40", "100"}, {"1", "40", "100"}},
                                           180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  const int ok = r[0].saida.trimmed() == QLatin1String("ok") ? 0 : 1;
  EXPECT_EQ(r[ok].saida.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(r[1 - ok].saida.trimmed(), QStringLiteral("recusado: Os títulos da nota 1 passariam de 100,00."));
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRDESDOB) FROM TGFFIN WHERE NUNOTA = 1").toDouble(), 80);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUFIN) FROM TGFFIN").toInt(), 2);
}

DV_DB_TEST_SUITE_POSTGRES(FinanceTitlesInsereEstacoes);

}  // namespace insereTitulo_test
}  // namespace
