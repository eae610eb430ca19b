// DPEC against the simulated NF-e server (both engines): the registration
// of notes marked DPEC, a batch rejecting one key, the refusals before a
// request, and the query of a registration.
#include <gtest/gtest.h>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/aposAprovacao.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"

namespace dpecNFe_test {

using namespace nfetest;
using nfetest::U;

// The actions after approval heard, nothing printed or sent.
class VizinhosOuvidos : public TVizinhosNFe {
 public:
  explicit VizinhosOuvidos(QList<qint64>& o) : o_(o) {}
  void ZeraICMS(int, qint64, int, const QString&, const QString&, bool) override {}
  void GeraEDINota(qint64 n) override { o_ << n; }
  bool ImprimeDANFE(TdmNFEFiscal&, qint64) override { return true; }
  bool AgrupandoBoletos() override { return true; }
  void EnviaEmailNota(qint64) override {}
  void BaixaTitulosNota(qint64, bool) override {}
  void ImprimeNotaAdicional(qint64, int, int) override {}
  void ImprimeReceituario(qint64, bool) override {}
  qint64 GeraSolicitacaoCompra(qint64) override { return 0; }
  void FaturaProdutosComEstoque(qint64, int) override {}
  void GeraRemessa(qint64, int) override {}
  void EnviaEmailXML(TdmNFEFiscal&, qint64) override {}

 private:
  QList<qint64>& o_;
};

class NfeServicosDPEC : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ouvindo());
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override {
    auto n = std::make_unique<TdmNFEFiscal>(nullptr);
    n->DefineVizinhos(std::make_unique<VizinhosOuvidos>(aprovadas));
    return n;
  }
  // A confirmed note numbered in DPEC (its key of emission type 4).
  static QString ChaveDPEC(qint64 numero) {
    const QString semDigito = QStringLiteral("4326121122233300018155001") +
                              QString::number(numero).rightJustified(9, QLatin1Char('0')) +
                              QStringLiteral("400000007");
    return semDigito + QString::number(DigitoModulo11(semDigito));
  }
  void NotaDPEC(qint64 nuNota, qint64 numero, const QVariantMap& extra = {}) {
    QVariantMap c{{"NUMNOTA", numero}, {"CHAVENFE", ChaveDPEC(numero)}, {"TPEMISNFE", 4}, {"VLRNOTA", 29},
                  {"VLRICMS", 4.93}, {"BASEICMS", 29}, {"VLRSUBST", 0}};
    c.insert(extra);
    DuasCanetas(nuNota, c);
  }
  QString Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  QList<devices::TServidorNFeSimulado::Pedido> Pedidos(const char* servico) {
    QList<devices::TServidorNFeSimulado::Pedido> r;
    for (const auto& p : servidor.Pedidos())
      if (p.servico == QLatin1String(servico)) r << p;
    return r;
  }

  devices::TServidorNFeSimulado servidor;
  ui::ScopedScript script;
  QList<qint64> aprovadas;
};

TEST_P(NfeServicosDPEC, RegistroDeUmLote) {
  NotaDPEC(500, 601);
  NotaDPEC(501, 602, {{"CODPARC", 9}});  // abroad: an empty CNPJ
  QStringList notas{QStringLiteral("500"), QStringLiteral("501")}, memo;
  Nfe().EnviaDPEC(notas, &memo, false, false);
  EXPECT_EQ(notas, (QStringList{QStringLiteral("500"), QStringLiteral("501")})) << memo.join('\n').toStdString();
  const auto envio = Pedidos("sceRecepcaoDPEC");
  ASSERT_EQ(envio.size(), 1);
  EXPECT_EQ(envio.first().texto,
            QStringLiteral("sceRecepcaoDPEC:uf=RS;cnpj=11222333000181;tipoAmbiente=1;opcaoEnvio=4@<?xml version=\"1.0\" "
                           "encoding=\"UTF-8\"?><envDPEC xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
                           "<infDPEC Id=\"DPEC11222333000181\"><ideDec><cUF>43</cUF><tpAmb>1</tpAmb><verProc>") +
                TdmNFEFiscal::VersaoPrograma() +
                QStringLiteral("</verProc><CNPJ>11222333000181</CNPJ><IE>0961234567</IE></ideDec><resNFe><chNFe>") +
                ChaveDPEC(601) +
                QStringLiteral("</chNFe><CNPJ>33444555000170</CNPJ><UF>SP</UF><vNF>29.00</vNF><vICMS>4.93</vICMS><vST>0.00"
                               "</vST></resNFe><resNFe><chNFe>") +
                ChaveDPEC(602) +
                QStringLiteral("</chNFe><CNPJ></CNPJ><UF>EX</UF><vNF>29.00</vNF><vICMS>4.93</vICMS><vST>0.00</vST>"
                               "</resNFe></infDPEC></envDPEC>\r\n"));
  for (qint64 n : {500, 501}) {
    EXPECT_EQ(Cab(n, "STATUSNFE"), QStringLiteral("S")) << n;
    EXPECT_FALSE(Cab(n, "NUMREGDPEC").isEmpty()) << n;
  }
  EXPECT_EQ(aprovadas, (QList<qint64>{500, 501}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFICNF I JOIN TGFCNF C ON C.NUCONTING = I.NUCONTING WHERE "
                                 "C.TPEMISNFE = 4"))
                .toInt(),
            2);
  EXPECT_TRUE(memo.contains(QStringLiteral("Código do status da resposta ................: 124")));

  // Registered already: refused before any request.
  servidor.LimpaPedidos();
  notas = QStringList{QStringLiteral("500")};
  memo.clear();
  Nfe().EnviaDPEC(notas, &memo, false, false);
  EXPECT_TRUE(notas.isEmpty());
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
  EXPECT_TRUE(memo.contains(U("Nota de número único 500. Já está ENVIADA ou AGUARDANDO AUTORIZAÇÃO ou APROVADA ou "
                              "DENEGADA ou PENDENTE DE RETORNO ou ENVIADA DPEC.")));
}

// Notes not yet confirmed: with the confirmation asked, numbered in DPEC,
// confirmed by the note engine and registered; without it, left out.
TEST_P(NfeServicosDPEC, ConfirmaAsNotasAntesDoRegistro) {
  Exec(QStringLiteral("UPDATE TGFTOP SET BASENUMERACAO = 'V', TIPONUMERACAO = 'S', VALIDADATA = 'N' WHERE CODTIPOPER = 20"));
  Contador(QStringLiteral("VENDA"), 1, 122, {{"SERIE", "1"}});
  NotaDPEC(540, 0, {{"STATUSNOTA", "A"}, {"CHAVENFE", QVariant()}});
  QStringList notas{QStringLiteral("540")}, memo;
  Nfe().EnviaDPEC(notas, &memo, false, false);
  EXPECT_TRUE(notas.isEmpty());
  EXPECT_EQ(Cab(540, "STATUSNOTA"), QStringLiteral("A"));
  EXPECT_TRUE(Pedidos("sceRecepcaoDPEC").isEmpty());

  notas = QStringList{QStringLiteral("540")};
  Nfe().EnviaDPEC(notas, &memo, false, true);
  EXPECT_EQ(notas, QStringList{QStringLiteral("540")}) << memo.join('\n').toStdString()
      << Valor(QStringLiteral("SELECT MAX(OCORRENCIAS) FROM TGFACT WHERE NUNOTA = 540")).toString().toStdString();
  EXPECT_EQ(Cab(540, "STATUSNOTA"), QStringLiteral("L"));
  EXPECT_EQ(Cab(540, "STATUSNFE"), QStringLiteral("S"));
  EXPECT_EQ(Cab(540, "NUMNOTA"), QStringLiteral("123"));
  EXPECT_EQ(Cab(540, "CHAVENFE").mid(34, 1), QStringLiteral("4"));
  ASSERT_EQ(Pedidos("sceRecepcaoDPEC").size(), 1);
  EXPECT_TRUE(Pedidos("sceRecepcaoDPEC").first().texto.contains(Cab(540, "CHAVENFE")));
}

// The basic checks of each summary before the registration: a summary the
// authority refuses keeps its note out, logged; the others go on.
TEST_P(NfeServicosDPEC, ValidacaoBasicaDosResumos) {
  NotaDPEC(550, 650);
  NotaDPEC(551, 651);
  servidor.RespostaUnica(QStringLiteral("validarDPEC"), QStringLiteral("erro=Resumo com erro"));
  QStringList notas{QStringLiteral("550"), QStringLiteral("551")}, memo;
  Nfe().EnviaDPEC(notas, &memo, false, false);
  EXPECT_EQ(notas, QStringList{QStringLiteral("551")});
  EXPECT_TRUE(Valor(QStringLiteral("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 550"))
                  .toString()
                  .startsWith(U("Validação básica DPEC: ")));
  EXPECT_EQ(Cab(550, "STATUSNFE"), QStringLiteral("V"));
  EXPECT_EQ(Cab(551, "STATUSNFE"), QStringLiteral("S"));
  const auto validacoes = Pedidos("validarDPEC");
  ASSERT_EQ(validacoes.size(), 2);
  EXPECT_EQ(Pedidos("validarNota").size(), 2);
  const QString& p = validacoes.at(1).texto;
  EXPECT_TRUE(p.startsWith(QStringLiteral("validarDPEC:uf=RS;cnpj=11222333000181;tipoAmbiente=1;opcaoEnvio=4@<?xml "
                                          "version=\"1.0\" encoding=\"UTF-8\"?><envDPEC xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                          "versao=\"1.01\"><infDPEC Id=\"DPEC11222333000181\"><ideDec>")))
      << p.toStdString();
  EXPECT_TRUE(p.endsWith(QStringLiteral("<resNFe><chNFe>") + ChaveDPEC(651) +
                         QStringLiteral("</chNFe><CNPJ>33444555000170</CNPJ><UF>SP</UF><vNF>29.00</vNF><vICMS>4.93</vICMS>"
                                        "<vST>0.00</vST></resNFe></infDPEC></envDPEC>\r\n")))
      << p.toStdString();
}

TEST_P(NfeServicosDPEC, LoteRecusaUmaChaveERecusasAntesDoPedido) {
  NotaDPEC(510, 611);
  NotaDPEC(511, 612);
  servidor.RespostaUnica(QStringLiteral("sceRecepcaoDPEC"),
                         QStringLiteral("retDPEC.infDPECReg.cStat=539\r\nretDPEC.infDPECReg.xMotivo=Duplicidade\r\n"
                                        "retDPEC.infDPECReg.chNFe=") +
                             ChaveDPEC(612));
  QStringList notas{QStringLiteral("510"), QStringLiteral("511")}, memo;
  Nfe().EnviaDPEC(notas, &memo, false, false);
  EXPECT_EQ(Cab(511, "STATUSNFE"), QStringLiteral("R"));
  EXPECT_EQ(Cab(510, "STATUSNFE"), QString());
  EXPECT_EQ(Pedidos("sceRecepcaoDPEC").size(), 1);

  struct Caso {
    qint64 nuNota;
    QVariantMap extra;
    const char* recusa;
  };
  const Caso casos[] = {
      {520, {{"SERIENOTA", "900"}}, "Série da nota DPEC não pode ser maior ou igual a 900."},
      {521, {{"TPEMISNFE", 1}}, "\"Emissão NFe\" não está marcada como DPEC."},
  };
  servidor.LimpaPedidos();
  for (const Caso& c : casos) {
    NotaDPEC(c.nuNota, c.nuNota, c.extra);
    QStringList uma{QString::number(c.nuNota)}, linhas;
    Nfe().EnviaDPEC(uma, &linhas, false, false);
    EXPECT_TRUE(linhas.contains(QStringLiteral("Nota de número único %1. ").arg(c.nuNota) + U(c.recusa)))
        << linhas.join('\n').toStdString();
  }
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
  db::Transaction t(dm->dba);
  QStringList uma{QStringLiteral("510")};
  try {
    Nfe().EnviaDPEC(uma, nullptr, false, false);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("O banco de dados não pode estar em transação."));
  }
  t.Rollback();
}

TEST_P(NfeServicosDPEC, ConsultaDoRegistro) {
  NotaDPEC(530, 631, {{"NUMREGDPEC", "943000000000123"}, {"STATUSNFE", "S"}});
  servidor.RespostaUnica(
      QStringLiteral("sceConsultaDPEC"),
      QStringLiteral("retConsDPEC.cStat=125\r\nretConsDPEC.xMotivo=DPEC localizado\r\n"
                     "retConsDPEC.retDPEC.infDPECReg.nRegDPEC=943000000000123\r\n"
                     "retConsDPEC.retDPEC.infDPECReg.dhRegDPEC=2026-12-03T10:11:12"));
  QStringList memo;
  QString resposta;
  Nfe().ConsultaDPEC(530, &memo, resposta);
  const auto consulta = Pedidos("sceConsultaDPEC");
  ASSERT_EQ(consulta.size(), 1);
  EXPECT_TRUE(consulta.first().texto.startsWith(
      QStringLiteral("sceConsultaDPEC:uf=DPEC;cnpj=11222333000181;tipoAmbiente=1;opcaoEnvio=4@")));
  EXPECT_TRUE(consulta.first().xml.contains(QStringLiteral("<nRegDPEC>943000000000123</nRegDPEC></consDPEC>")));
  EXPECT_FALSE(consulta.first().xml.contains(QStringLiteral("<chNFe>")));
  EXPECT_TRUE(memo.contains(U("Data e hora de recebimento ..................: 03/12/2026 10:11:12")));
  EXPECT_FALSE(resposta.isEmpty());

  NotaDPEC(531, 632, {{"SERIENOTA", "901"}});
  Nfe().ConsultaDPEC(531, &memo, resposta);
  EXPECT_EQ(memo, (QStringList{U("Serviço de \"Consulta da DPEC\" não pode ser usado por essa nota."),
                               U("Série da nota não pode ser maior ou igual a 900.")}));
  EXPECT_TRUE(resposta.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeServicosDPEC, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace dpecNFe_test
