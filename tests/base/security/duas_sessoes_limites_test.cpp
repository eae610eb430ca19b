// Two workstations (two processes, two connections) consuming one limit at
// the same moment on PostgreSQL: one investment authorisation of 100 for two
// notes of 100, one monthly release limit of 100 for two excesses of 60, one
// budget of 1,000 for two titles of 600. Exactly one of each pair passes
// as it asked; the other is refused, or asks for a release, with what the
// first one took counted.
#include <algorithm>

#include <QLineEdit>

#include "base/security/fraLiberacao.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/base/security/MetasTest.h"
#include "tests/support/Estacoes.h"

namespace {

class DuasSessoesLimites : public MetasTest {
 protected:
  std::vector<dvtest::ResultadoEstacao> Roda(const QString& usuario, const QString& cenario,
                                             const std::vector<QStringList>& argumentos) {
    return dvtest::RodaEstacoes(fresh_->Params(), usuario, QStringLiteral("senha"), cenario, argumentos);
  }
  // The workstations that ended well, and the messages of the others.
  static int Passaram(const std::vector<dvtest::ResultadoEstacao>& r) {
    return static_cast<int>(std::count_if(r.begin(), r.end(), [](const auto& e) { return e.codigo == 0; }));
  }
  // The last line each failed workstation wrote (the scenario's message).
  static QStringList Erros(const std::vector<dvtest::ResultadoEstacao>& r) {
    QStringList e;
    for (const auto& x : r)
      if (x.codigo != 0) e << x.erro.trimmed().split(QLatin1Char('\n')).last().trimmed();
    return e;
  }
};
DV_DB_TEST_SUITE_POSTGRES(DuasSessoesLimites);

TEST_P(DuasSessoesLimites, TwoNotesOneInvestmentAuthorisation) {
  Meta(5, {{"INVESTIMENTO", S("S")}});
  Insere("TGMAI", {{"NUAUTINV", I(2)}, {"CODMETA", I(5)}, {"CODEMP", I(1)}, {"CODCENCUS", I(100)},
                   {"VLRAUTINV", F(100)}, {"BLOQUEADO", S("N")}});
  NotaM(700, QDate(2026, 3, 2), 100, 100);
  NotaM(701, QDate(2026, 3, 2), 100, 100);
  const auto r = Roda(QStringLiteral("ANA"), QStringLiteral("UsaAutorizacao"),
                      {{"700", "10", "100", "N"}, {"701", "10", "100", "N"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(Passaram(r), 1) << Erros(r).join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(Erros(r).size(), 1);
  EXPECT_TRUE(Erros(r).first().contains(QStringLiteral("Não tem Autorização de Investimento disponível.")))
      << Erros(r).first().toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMAIN"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRUSADO FROM TGMAI WHERE NUAUTINV = 2"), 100);
  EXPECT_DOUBLE_EQ(Valor("SELECT VLRCOMPROMISSO FROM TGMAI WHERE NUAUTINV = 2"), 0);
}

TEST_P(DuasSessoesLimites, TwoReleasesOneMonthlyLimit) {
  // BETO may release 100 of excess a month; two requests of 60 each.
  Limite(2, 0, 3, QStringLiteral("V"), QStringLiteral("M"), 100);
  for (const qint64 chave : {201, 202}) {
    Nota(chave, 10, 0, 5000);
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, SEQCASCATA, NUCLL,"
                                " CODUSUSOLICIT, DHSOLICIT, VLRLIMITE, VLRATUAL, VLRLIBERADO, VLRTOTAL, CODUSULIB,"
                                " REPROVADO) VALUES (:N, 'TGFCAB', 3, 0, 0, 0, 1, CURRENT_TIMESTAMP, 1000, 1060, 0,"
                                " 5000, 2, 'N')"),
                 {{"N", I(chave)}});
  }
  {
    // BETO's list filters are stored at his first use of the list: made
    // here, so that the two workstations only read them.
    LogaComo(2);
    TfraLiberacao f;
    f.Prepara(0, true);
    f.edtUsuario->setText(QStringLiteral("BETO"));
    f.edtSenha->setText(QStringLiteral("senha"));
    f.btnAplicarClick();
    ASSERT_EQ(f.queLiberacoes->RecordCount(), 2);
  }
  const auto r = Roda(QStringLiteral("BETO"), QStringLiteral("LiberaPedido"), {{"201", "1060"}, {"202", "1060"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(Passaram(r), 1) << Erros(r).join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Erros(r), QStringList{QStringLiteral("Valor acima do permitido.")})
      << r[0].erro.toStdString() << "|" << r[1].erro.toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSILIB WHERE DHLIB IS NOT NULL"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT SUM(VLRLIBERADO) FROM TSILIB"), 1060);
}

TEST_P(DuasSessoesLimites, TwoTitlesOneBudget) {
  Centro(100, 3);
  Meta(1);  // reaction "L": an excess asks for a release
  Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(100)}});
  const auto r = Roda(QStringLiteral("ANA"), QStringLiteral("OrcamentoTitulo"), {{"801", "600"}, {"802", "600"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(Passaram(r), 2) << Erros(r).join(QLatin1Char('|')).toStdString();
  QStringList saidas;
  for (const auto& e : r) saidas << e.saida.trimmed();
  saidas.sort();
  // The second title sees the first one realised: 1,200 against 1,000.
  EXPECT_EQ(saidas, (QStringList{QStringLiteral("ok"), QStringLiteral("pedido")}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 1);
  EXPECT_DOUBLE_EQ(Valor("SELECT VALOR FROM TGMTRA"), 200);
}

}  // namespace
