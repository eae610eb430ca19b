// The NFS-e batch of service notes against the scripted web services (both
// engines): notes chosen, numbered, confirmed and sent with the link tested
// first; the batch refused inside a caller's transaction and rolled back
// on an error; the RPS marks; two sessions numbering the same notes
// (PostgreSQL).
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "base/clienteWeb.h"
#include "base/conversoes.h"
#include "base/security/senha.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"
#include "tests/support/ServidorHttps.h"

namespace loteNFSe_test {

using namespace nfetest;
using nfetest::U;

class NfeServicosLoteNFSe : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ativo());
    ParamTexto(QStringLiteral("URLTOVRELAW"), servidor.Endereco());
    Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
    TOP(45, QStringLiteral("V"), {{"NFSE", "N"}, {"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"},
                                  {"TIPONUMERACAO", "S"}, {"VALIDADATA", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 300, {{"SERIE", "1"}});
    Motor();
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override {
    auto n = std::make_unique<TdmNFEFiscal>(nullptr);
    n->ClienteWeb->ArquivoCA = servidor.ArquivoCertificado();
    n->InformaServicoWeb = [this](const QString& t) { ditos << t; };
    return n;
  }
  void Servico(qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 7}, {"SERIENOTA", "1"}, {"DTMOV", Dt(2026, 12, 1)}, {"VLRNOTA", 10}};
    c.insert(extra);
    Nota(nuNota, 45, QStringLiteral("V"), c);
  }
  QString Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  qint64 Ultimo() { return Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(); }
  dvtest::RoteiroServicosWeb roteiro;
  dvtest::ServidorHttps servidor{roteiro.Atendente()};
  QStringList ditos;
  ui::ScopedScript script;
};

TEST_P(NfeServicosLoteNFSe, LoteNumeradoConfirmadoEEnviado) {
  // An approved note first: left out before the link test; an NF-e note is
  // not a service note.
  Servico(990, {{"STATUSNFSE", "A"}, {"NUMNOTA", 17}, {"STATUSNOTA", "L"}});
  Servico(991);
  Servico(992, {{"STATUSNOTA", "L"}});
  DuasCanetas(100);
  QStringList notas{QStringLiteral("990"), QStringLiteral("100"), QStringLiteral("991"), QStringLiteral("992")};
  QStringList memo;
  roteiro.Responde("ServicosNfeSP.gerarLoteServicoVEX", "1", "<resultado qtdRps=\"2\" qtdNFSe=\"0\"/>");
  Nfe().EnviaLoteNFSe(notas, &memo, true);
  EXPECT_EQ(notas, (QStringList{QStringLiteral("991"), QStringLiteral("992")}));
  EXPECT_TRUE(memo.contains(U("Nota de número único 990. Já está Aprovada."))) << memo.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Cab(991, "NUMNOTA"), QStringLiteral("301"));
  EXPECT_EQ(Cab(992, "NUMNOTA"), QStringLiteral("302"));
  EXPECT_EQ(Cab(990, "NUMNOTA"), QStringLiteral("17"));
  EXPECT_EQ(Cab(991, "STATUSNOTA"), QStringLiteral("L"));
  EXPECT_EQ(Cab(991, "CODUSU"), QString::number(dm->CodUsuLogado));
  EXPECT_EQ(Ultimo(), 302);
  // The link tested by a login and a logout, then the batch in a session
  // of its own; the login row cleared.
  EXPECT_EQ(roteiro.Servicos(), (QList<QByteArray>{"MobileLoginSP.login", "MobileLoginSP.logout", "MobileLoginSP.login",
                                                   "ServicosNfeSP.gerarLoteServicoVEX", "MobileLoginSP.logout"}));
  EXPECT_TRUE(roteiro.Pedidos()[3].Corpo.contains("<nunota>991</nunota>\r\n      <nunota>992</nunota>\r\n"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'IDTOVRW00000'")).isNull());
  EXPECT_EQ(ditos, QStringList{QStringLiteral("Quantidade de RPS : 2\r\nQuantidade de NFSe Autorizadas: 0")});
  EXPECT_FALSE(dm->dba.InTransaction());

  // Numbered already: the number stays; a list where no note survives
  // sends nothing.
  const int pedidos = roteiro.Pedidos().size();
  Nfe().NumeraNotaNFSe(991);
  EXPECT_EQ(Cab(991, "NUMNOTA"), QStringLiteral("301"));
  QStringList nenhuma{QStringLiteral("990"), QStringLiteral("0")};
  Nfe().EnviaLoteNFSe(nenhuma, nullptr, true);
  EXPECT_EQ(roteiro.Pedidos().size(), pedidos);
}

TEST_P(NfeServicosLoteNFSe, TransacaoDoChamadorFalhaELigacao) {
  Servico(993, {{"STATUSNOTA", "L"}});
  Servico(994, {{"STATUSNOTA", "L"}});
  QStringList notas{QStringLiteral("993"), QStringLiteral("994")};
  // Inside a caller's transaction: refused before anything.
  {
    db::Transaction t(dm->dba);
    EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().EnviaLoteNFSe(notas, nullptr, true); }), U("O banco de dados não pode estar em transação."));
    t.Rollback();
  }
  EXPECT_TRUE(roteiro.Pedidos().isEmpty());

  // An error once a note was numbered: the batch's transaction is rolled
  // back (numbers and counter as before, nothing left locked) and the
  // error goes on.
  Nfe().AposPrepararNFSe = [](qint64 n) {
    if (n == 994) throw Exception(QStringLiteral("falha no meio do lote"));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().EnviaLoteNFSe(notas, nullptr, true); }), QStringLiteral("falha no meio do lote"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Cab(993, "NUMNOTA"), QStringLiteral("0"));
  EXPECT_EQ(Ultimo(), 300);
  EXPECT_FALSE(roteiro.Servicos().contains("ServicosNfeSP.gerarLoteServicoVEX"));
  {
    // The counter row can be written at once by this connection's next
    // transaction.
    db::Transaction t(dm->dba);
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ULTCOD WHERE ARQUIVO = 'VENDA'"), {});
    t.Commit();
  }
  Nfe().AposPrepararNFSe = nullptr;

  // A failing link: its message, nothing changed.
  roteiro.Responde("MobileLoginSP.login", "0", {}, U("Usuário sem acesso"));
  const int pedidos = roteiro.Pedidos().size();
  notas = QStringList{QStringLiteral("993")};
  Nfe().EnviaLoteNFSe(notas, nullptr, true);
  EXPECT_EQ(script.script.Texts().last(),
            U("Não foi possível conectar ao servidor para enviar o lote.\nMotivo: Usuário sem acesso"));
  EXPECT_EQ(roteiro.Pedidos().size(), pedidos + 1);
  EXPECT_EQ(Cab(993, "NUMNOTA"), QStringLiteral("0"));
}

TEST_P(NfeServicosLoteNFSe, MarcasRPS) {
  struct Caso {
    qint64 nota;
    const char* status;
    const char* tpEmis;
    const char* depoisMarca;
  };
  const Caso casos[] = {{995, "", "", "2"}, {996, "A", "", ""}, {997, "V", "2", "2"}, {998, "P", "", ""}};
  for (const Caso& c : casos) {
    QVariantMap extra;
    if (*c.status) extra.insert(QStringLiteral("STATUSNFSE"), QString::fromLatin1(c.status));
    if (*c.tpEmis) extra.insert(QStringLiteral("TPEMISNFSE"), QString::fromLatin1(c.tpEmis));
    Servico(c.nota, extra);
  }
  Exec(QStringLiteral("UPDATE TGFCAB SET CODUSU = 99 WHERE NUNOTA = 997"));
  Nfe().MarcaRPS({995, 996, 997, 998, 0});
  for (const Caso& c : casos) EXPECT_EQ(Cab(c.nota, "TPEMISNFSE"), QString::fromLatin1(c.depoisMarca)) << c.nota;
  // A note marked already is not written again.
  EXPECT_EQ(Cab(997, "CODUSU"), QStringLiteral("99"));
  EXPECT_EQ(Cab(995, "CODUSU"), QString::number(dm->CodUsuLogado));
  // Unmarking inside a caller's transaction leaves its end to the caller.
  {
    db::Transaction t(dm->dba);
    Nfe().DesmarcaRPS({995, 997});
    EXPECT_TRUE(dm->dba.InTransaction());
    t.Rollback();
  }
  EXPECT_EQ(Cab(995, "TPEMISNFSE"), QStringLiteral("2"));
  Nfe().DesmarcaRPS({995, 997, 996});
  EXPECT_EQ(Cab(995, "TPEMISNFSE"), QString());
  EXPECT_EQ(Cab(997, "TPEMISNFSE"), QString());
  EXPECT_FALSE(dm->dba.InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeServicosLoteNFSe, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

// Two sessions numbering the same service notes at once: each note gets
// one number, the counter moves once per note.
class NfeServicosNFSeDuasEstacoes : public NotaNFeTest {};

TEST_P(NfeServicosNFSeDuasEstacoes, NumeracaoDasMesmasNotas) {
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  TOP(45, QStringLiteral("V"), {{"NFSE", "N"}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "S"}, {"VALIDADATA", "N"}});
  Contador(QStringLiteral("VENDA"), 1, 300, {{"SERIE", "1"}});
  for (qint64 n : {1700, 1701})
    Nota(n, 45, QStringLiteral("V"), {{"CODPARC", 7}, {"SERIENOTA", "1"}, {"STATUSNOTA", "L"}});
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  const QStringList args{QStringLiteral("1700"), QStringLiteral("1701")};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                 QStringLiteral("NumeraNotasNFSe"), {args, args});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("301,302"));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong(), 302);
}

DV_DB_TEST_SUITE_POSTGRES(NfeServicosNFSeDuasEstacoes);

}  // namespace loteNFSe_test
