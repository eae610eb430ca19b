// Two workstations writing automatic transfers between companies at the
// same moment on the database server: every note gets its own transfer
// note, and the transfer counter gives each one a number of its own.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace {

class TransfereDuasEstacoes : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");

  // Confirmed sales of company 1 (TOP 20) whose two items belong to
  // company 2, the transfer TOP 50 numbered by the counter "TOP-50" of
  // company 2 (last number 100), costs of both products and the
  // workstations' user.
  void Cenario(const QList<qint64>& notas) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S' WHERE CODEMP = 1"));
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"GERARLIVROS", "S"}});
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                      {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 0}, {"SIMPLES", "N"}});
    TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALLIVFIS", "S"}});
    TOP(50, QStringLiteral("T"),
        {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"CALCICMS", "G"}, {"BASENUMERACAO", "T"}, {"TIPONUMERACAO", "F"},
         {"ATUALLIVFIS", "S"}, {"USARPRECOCUSTO", "R"}, {"PRECIFICA", "N"}, {"CUPOMFISCAL", "N"},
         {"EMITENOTA", "N"}});
    ParamInteiro(QStringLiteral("TOPTRANSFIE"), 50);
    Contador(QStringLiteral("TOP-50"), 2, 100);
    for (int p : {100, 101}) {
      Produto(p);
      Insere(QStringLiteral("TGFCUS"), {{"CODPROD", p}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"DTATUAL", DtHr(2026, 1, 1)}, {"CUSREP", 3.0}});
    }
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    for (qint64 n : notas) {
      Nota(n, 20, QStringLiteral("V"), {{"STATUSNOTA", "L"}});
      Item(n, 1, 100, 2, 10, {{"CODEMP", 2}, {"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
      Item(n, 2, 101, 1, 20, {{"CODEMP", 2}, {"ATUALESTOQUE", -1}, {"STATUSNOTA", "L"}});
    }
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
};

// Two workstations transferring different notes at once: each note gets
// one confirmed transfer note, every NUMNOTA is distinct, and the counter
// moved once per transfer note.
TEST_P(TransfereDuasEstacoes, TransferenciasSimultaneasNumerosDistintos) {
  DV_SOMENTE_POSTGRES();
  const int porEstacao = 6;
  QList<qint64> notas;
  std::vector<QStringList> args(2);
  for (int i = 0; i < 2 * porEstacao; ++i) {
    notas << 100 + i;
    args[i % 2] << QString::number(100 + i);
  }
  Cenario(notas);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                      QStringLiteral("TransfereNotas"), args, 120000);
  ASSERT_EQ(r.size(), 2u);
  QSet<qint64> nunotas, numeros;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    const QStringList l = e.saida.trimmed().split(QLatin1Char(','));
    EXPECT_EQ(l.size(), porEstacao);
    for (const QString& par : l) {
      nunotas.insert(par.section(QLatin1Char(':'), 0, 0).toLongLong());
      numeros.insert(par.section(QLatin1Char(':'), 1, 1).toLongLong());
    }
  }
  EXPECT_EQ(nunotas.size(), 2 * porEstacao);
  EXPECT_EQ(numeros.size(), 2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT MIN(NUMNOTA) FROM TGFCAB WHERE TIPMOV = 'T'")), 101);
  EXPECT_EQ(Num(QStringLiteral("SELECT MAX(NUMNOTA) FROM TGFCAB WHERE TIPMOV = 'T'")), 100 + 2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T' AND STATUSNOTA = 'L'")),
            2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 2 * 2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TOP-50' AND CODEMP = 2")),
            100 + 2 * porEstacao);
}

DV_DB_TEST_SUITE(TransfereDuasEstacoes);

}  // namespace
