// Two workstations on the same rows (PostgreSQL, held by the barrier after
// their reads): asset codes from the counter, one asset-month, and the lots
// two notes close.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace bens_estacoes_test {

// Each test sets up rows, hands Roda one argument list per station and then checks the tables for
// sums that hold whichever station went first.
class AssetsTwoStations : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Roda passes this same name and password on, so the user row must exist before a station
    // starts, with a digest of exactly that pair.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'BENS1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("BENS1"), senha)}}});
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const QString& cenario, const std::vector<QStringList>& args) {
    const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("BENS1"), senha, cenario, args);
    // A plain EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value. Without the check a missing station would only make the callers' loops shorter, and
    // they would still pass.
    EXPECT_EQ(r.size(), args.size());
    return r;
  }
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  const QString senha = QStringLiteral("senha de teste");
};

TEST_P(AssetsTwoStations, CodigosSequenciaisDistintos) {
  // Two notes of 2 units each take four codes after 123, that is 124 to 127, whichever station
  // draws first.
  Exec(QStringLiteral("UPDATE TGFNUM SET ULTCOD = 123 WHERE ARQUIVO = 'CODBEMSEQ'"));
  Produto(45, {{"USOPROD", "I"}});
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  for (qint64 n : {801, 802}) {
    Nota(n, 10, QStringLiteral("C"), {{"DTENTSAI", Dt(2024, 3, 15)}, {"VLRNOTA", 200}});
    Item(n, 1, 45, 2, 100, {{"USOPROD", "I"}});
  }
  // A set, since the split of the codes between the stations is not fixed. A code given twice
  // would leave fewer than four entries.
  QSet<QString> codigos;
  for (const auto& e : Roda(QStringLiteral("GeraBensSequencial"), {{"801", "1", "45"}, {"802", "1", "45"}})) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    for (const QString& c : e.saida.trimmed().split(QLatin1Char(','))) codigos.insert(c);
  }
  EXPECT_EQ(codigos, (QSet<QString>{QStringLiteral("0000124"), QStringLiteral("0000125"), QStringLiteral("0000126"),
                                    QStringLiteral("0000127")}));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE CODPROD = 45")), 4);
  EXPECT_EQ(Int(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'CODBEMSEQ'")), 127);
}

TEST_P(AssetsTwoStations, MesmoMesDepreciadoUmaVez) {
  // One month is 1200 x 12 % / 12 = 12. A TOTALDEP of 24 below would mean that both stations had
  // added the same month.
  Insere(QStringLiteral("TCIBEM"), {{"CODPROD", 45}, {"CODBEM", "D1"}, {"VLRAQUISICAO", 1200}, {"VLRDEP", 1200}});
  Insere(QStringLiteral("TCITAX"), {{"CODPROD", 45}, {"CODBEM", "<TODOS>"}, {"DTINICIO", Dt(2020, 1, 1)}, {"TAXA", 12}});
  // The station that comes second must also end with code 0: a month already done is no error.
  for (const auto& e : Roda(QStringLiteral("DepreciaMes"), {{"45", "D1", "2024-01-01"}, {"45", "D1", "2024-01-01"}}))
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCIMOV WHERE CODBEM = 'D1'")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TCISAL WHERE CODBEM = 'D1'")), 1);
  EXPECT_EQ(Int(QStringLiteral("SELECT CAST(TOTALDEP AS INTEGER) FROM TCISAL WHERE CODBEM = 'D1'")), 12);
}

TEST_P(AssetsTwoStations, LotesNuncaTomadosDuasVezes) {
  Produto(7);
  Insere(QStringLiteral("TGFETA"), {{"CODETAPA", 3}, {"TIPO", "I"}});
  Insere(QStringLiteral("TGFEPR"), {{"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 0},
                                    {"CODETAPA", 3}, {"FINAL", "S"}});
  TOP(50, QStringLiteral("F"));
  TOP(60, QStringLiteral("T"));
  int acomp = 0;
  // The lots hold 20 + 15 = 35 and the notes want 15 + 15 = 30. In date order that empties lot 501
  // and takes 10 from lot 502, so the sums below go by lot and not by note.
  for (auto [nu, qtd, dia] : {std::tuple{501, 20, 1}, std::tuple{502, 15, 2}}) {
    Nota(nu, 50, QStringLiteral("F"), {{"DTMOV", Dt(2024, 1, dia)}});
    Item(nu, 1, 7, qtd, 0);
    Insere(QStringLiteral("TGFEAC"), {{"NUACOMP", ++acomp}, {"NUPROD", nu}, {"NUNOTA", nu}, {"CODETAPA", 3},
                                      {"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"ATUALESTOQUE", 1},
                                      {"QTD", qtd}});
  }
  // NUACOMP 1 and 2 were inserted by hand above, so the counter is put at 100, clear of them.
  Contador(QStringLiteral("TGFEAC"), 1, 100);
  for (qint64 n : {601, 602}) {
    Nota(n, 60, QStringLiteral("T"), {{"DTMOV", Dt(2024, 2, 1)}});
    Item(n, 1, 7, 15, 0);
  }
  for (const auto& e : Roda(QStringLiteral("FechaLote"), {{"601"}, {"602"}})) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTD) FROM TGFEAC WHERE ATUALESTOQUE = -1 AND NUPROD = 501")), 20);
  EXPECT_EQ(Int(QStringLiteral("SELECT SUM(QTD) FROM TGFEAC WHERE ATUALESTOQUE = -1 AND NUPROD = 502")), 10);
}

DV_DB_TEST_SUITE_POSTGRES(AssetsTwoStations);

}  // namespace bens_estacoes_test
