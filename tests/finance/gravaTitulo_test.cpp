// The title writes of the financial movement window's engine, with a second
// session on the same title: the delete and the edit decide on the row as
// this user read it, never on what another user left meanwhile.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <thread>

#include "finance/titles/gravaTitulo.h"
#include "platform/db/Conflito.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Barreira.h"
#include "tests/support/ErrosDoTeste.h"

namespace gravaTitulo_test {

// The title as the window holds it: its dataset and the row as read.
struct Lido {
  std::unique_ptr<db::Query> q;
  QVariantMap espelho;
};

Lido Le(db::Connection& c, qint64 nuFin) {
  Lido l{std::make_unique<db::Query>(nullptr, &c), {}};
  l.q->SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = %1").arg(nuFin)};
  l.q->RequestLive = true;  // editable as the window's dataset, never posted here
  l.q->Open();
  for (int i = 0; i < l.q->FieldCount(); ++i) l.espelho.insert(l.q->Fields(i).FieldName(), l.q->Fields(i).Value());
  return l;
}

class FinanceMovementGravacao : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (5, 'CLIENTE', 'S')");
    Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
         " VALUES (70, 1, 1, 'N', 'F', 5, '2026-03-01', '2026-03-10', '2026-03-01 00:00:00', 100)");
    // A goal movement of the title: it goes with the title, and only then.
    Exec("INSERT INTO TGMTRA (NUMTRANSF, SEQUENCIA, NUFIN) VALUES (1, 0, 70)");
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  qint64 Conta(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toLongLong(); }
};

// What another user did to the title after this user read it refuses the
// delete, which then leaves the title and what hangs on it in place.
TEST_P(FinanceMovementGravacao, ExclusaoRecusadaQuandoOutroMudouOTitulo) {
  const struct {
    const char* outro;
    QString mensagem;
    int titulos;
  } casos[] = {
      {"UPDATE TGFFIN SET DHBAIXA = '2026-03-06 09:00:00', VLRBAIXA = 100 WHERE NUFIN = 70",
       QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."), 1},
      {"UPDATE TGFFIN SET VLRDESDOB = 90 WHERE NUFIN = 70", db::MensagemRegistroAlterado(), 1},
      {"DELETE FROM TGFFIN WHERE NUFIN = 70", db::MensagemRegistroAlterado(), 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.outro);
    Lido l = Le(dm->dba, 70);
    Outra()->ExecSQL(QString::fromUtf8(caso.outro));
    EXPECT_EQ(dvtest::MensagemDe([&] { gravaTitulo::ExcluiTitulo(dm->dba, 70, *l.q, l.espelho, {}, 0); }), caso.mensagem);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 70"), caso.titulos);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = 70"), 1);
    l.q->Close();
    // Each case starts from the same title.
    auto outra = Outra();
    outra->ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 70"));
    outra->ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV,"
                                  " VLRDESDOB) VALUES (70, 1, 1, 'N', 'F', 5, '2026-03-01', '2026-03-10',"
                                  " '2026-03-01 00:00:00', 100)"));
  }
  // Unchanged since it was read: the title and its goal movement go.
  Lido l = Le(dm->dba, 70);
  gravaTitulo::ExcluiTitulo(dm->dba, 70, *l.q, l.espelho, {}, 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 70"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = 70"), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

DV_DB_TEST_SUITE(FinanceMovementGravacao);

// Two users on one title at once, both held after reading it: one deletes
// it while the other changes its value. Whichever writes first wins; the
// other is refused and writes nothing.
class FinanceMovementGravacaoEstacoes : public FinanceMovementGravacao {};

TEST_P(FinanceMovementGravacaoEstacoes, ExclusaoEEdicaoDoMesmoTitulo) {
  QTemporaryDir encontro;
  const dvtest::Barreira barreira(encontro.path(), 2);
  QString edicao, erroThread;
  std::thread t([&] {
    try {
      auto c = Outra();
      Lido l = Le(*c, 70);
      barreira.Espera(QStringLiteral("B"));
      l.q->Edit();
      l.q->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(150);
      edicao = dvtest::MensagemDe([&] { gravaTitulo::EscreveTitulo(*c, *l.q, l.espelho, false); });
      l.q->Cancel();
    } catch (const std::exception& e) {
      erroThread = QString::fromUtf8(e.what());
    }
  });
  Lido l = Le(dm->dba, 70);
  barreira.Espera(QStringLiteral("A"));
  const QString exclusao = dvtest::MensagemDe([&] { gravaTitulo::ExcluiTitulo(dm->dba, 70, *l.q, l.espelho, {}, 0); });
  t.join();
  ASSERT_TRUE(erroThread.isEmpty()) << erroThread.toStdString();
  const qint64 titulos = Conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 70");
  if (exclusao.isEmpty()) {
    // The delete came first: the edit found no row as it read it.
    EXPECT_EQ(edicao, QStringLiteral("Não é possível editar pois outro usuário já alterou o registro."));
    EXPECT_EQ(titulos, 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = 70"), 0);
  } else {
    // The edit came first: the delete saw the title changed.
    EXPECT_EQ(exclusao, db::MensagemRegistroAlterado());
    EXPECT_TRUE(edicao.isEmpty()) << edicao.toStdString();
    EXPECT_EQ(titulos, 1);
    EXPECT_EQ(Conta("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 70"), 150);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA WHERE NUFIN = 70"), 1);
  }
  EXPECT_FALSE(dm->dba.InTransaction());
}

DV_DB_TEST_SUITE_POSTGRES(FinanceMovementGravacaoEstacoes);

}  // namespace gravaTitulo_test
