// What a person reads when the database refuses a statement or a
// connection: the program's sentence in Portuguese on the first line, the
// engine's own text below it, on both engines.
#include <gtest/gtest.h>

#include "platform/db/Errors.h"
#include "tests/support/TestDb.h"

using namespace db;

namespace {
namespace db_mensagens_erro_test {

class DbMensagensErro : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<dvtest::FreshDatabase>(GetParam(), false);
    Db().ExecSQL(QStringLiteral("CREATE TABLE ERRO_T (K INTEGER NOT NULL, V VARCHAR(10) NOT NULL, PRIMARY KEY (K))"));
    Db().ExecSQL(QStringLiteral("INSERT INTO ERRO_T (K, V) VALUES (1, 'um')"));
  }
  Connection& Db() { return fresh_->Db(); }
  // The message of the failure of `sql`, split into its lines.
  QStringList Falha(const QString& sql) {
    try {
      Db().ExecSQL(sql);
    } catch (const EDatabaseError& e) {
      return e.Message().split(QLatin1Char('\n'));
    }
    ADD_FAILURE() << "no failure: " << sql.toStdString();
    return {};
  }
  std::unique_ptr<dvtest::FreshDatabase> fresh_;
};

TEST_P(DbMensagensErro, FraseEmPortuguesComOTextoDoBancoAbaixo) {
  const struct {
    const char* sql;
    const char* frase;
    const char* doBanco;  // a piece of the engine's text (both engines name it)
  } casos[] = {
      {"INSERT INTO ERRO_T (K, V) VALUES (1, 'de novo')", "Violação de chave.", ""},
      {"INSERT INTO ERRO_T (K) VALUES (2)", "Campo obrigatório sem valor.", "V"},
      {"SELECT * FROM ERRO_NAO_EXISTE", "Erro no banco de dados.", "ERRO_NAO_EXISTE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sql);
    const QStringList linhas = Falha(QString::fromLatin1(c.sql));
    ASSERT_GE(linhas.size(), 2);
    EXPECT_EQ(linhas.first(), QString::fromUtf8(c.frase));
    EXPECT_FALSE(linhas.at(1).trimmed().isEmpty()) << "the engine's text is the detail line";
    EXPECT_TRUE(linhas.mid(1).join(QLatin1Char(' ')).contains(QLatin1String(c.doBanco), Qt::CaseInsensitive));
  }
  // The key violation keeps its own kind, for the callers that tell it apart.
  EXPECT_THROW(Db().ExecSQL(QStringLiteral("INSERT INTO ERRO_T (K, V) VALUES (1, 'x')")), EKeyViolation);
}

TEST_P(DbMensagensErro, ConexaoRecusadaEmPortugues) {
  ConnectionParams p = fresh_->Params();
  if (GetParam() == Engine::PostgreSQL) p.database = QStringLiteral("dv_banco_que_nao_existe");
  else p.database = QStringLiteral("/pasta/que/nao/existe/banco.db");
  Connection c(QStringLiteral("DBNErro"));
  try {
    c.Open(p);
    FAIL() << "connected";
  } catch (const EDatabaseError& e) {
    const QStringList linhas = e.Message().split(QLatin1Char('\n'));
    EXPECT_EQ(linhas.first(), QStringLiteral("Não foi possível conectar ao banco de dados."));
    ASSERT_GE(linhas.size(), 2);
    EXPECT_FALSE(linhas.at(1).trimmed().isEmpty()) << "the server's text is the detail line";
  }
}

INSTANTIATE_TEST_SUITE_P(Db, DbMensagensErro, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace db_mensagens_erro_test
}  // namespace
