// The company's web services of the NF-e module against the scripted HTTPS
// server (both engines): addresses, counters and session, request bodies,
// the reply's status, the login row, and the refusals before any request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmExportacaoNFE.h"
#include "fiscal/forms/frmServicosNFSe.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"
#include "base/clienteWeb.h"
#include "base/conversoes.h"
#include "base/servicoWeb.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/ServidorHttps.h"

namespace servicosWeb_test {

using namespace nfetest;
using nfetest::U;

// Runs the NF-e module's web calls end to end and checks the exact bytes that leave it. The
// fixture points URLTOVRELAW at a local server, whose replies are set with Responde, and gathers
// the texts the module reports in ditos. A test then calls the module and reads roteiro.Pedidos(),
// which keeps growing through the test, so sizes and indexes depend on the order of the calls. A
// call that completes adds three requests: login, operation, logout. Crlf lets the expected bodies
// be written with plain newlines although the wire uses CR LF.
QByteArray Crlf(const char* linhas) { return QByteArray(linhas).replace("\n", "\r\n"); }

TEST(NfeServicosWebTextos, EnderecosEnvelopeERespostas) {
  EXPECT_EQ(servicoWeb::Base(QStringLiteral("https://h:1")), QStringLiteral("https://h:1/"));
  // An address that already ends in a slash gets no second one, so both ways of writing the
  // parameter lead to the same URL.
  EXPECT_EQ(servicoWeb::Base(QStringLiteral("https://h:1/")), QStringLiteral("https://h:1/"));
  // An empty base gives addresses that begin with the module.
  EXPECT_EQ(servicoWeb::Url(servicoWeb::Base(QString()), QStringLiteral("vexcom"), QStringLiteral("A.b"), 7),
            QStringLiteral("vexcom/service.sbr?serviceName=A.b&counter=7"));
  // Counter 0 leaves the parameter out altogether instead of sending counter=0.
  EXPECT_EQ(servicoWeb::Url(QStringLiteral("https://h/"), QStringLiteral("vexwms"), QStringLiteral("A.b"), 0),
            QStringLiteral("https://h/vexwms/service.sbr?serviceName=A.b"));
  EXPECT_EQ(servicoWeb::Envelope(QStringLiteral("X.y"), {QStringLiteral("<a>1</a>")}),
            Crlf("<serviceRequest serviceName=\"X.y\">\n  <requestBody>\n    <a>1</a>\n  </requestBody>\n"
                 "</serviceRequest>\n"));

  // The status message is Base64 with a CR LF in the middle of it. The decoder has to skip that
  // break, and the expected text also ends in a CR LF.
  const auto r = servicoWeb::LeResposta(
      "<serviceResponse status=\"1\"><statusMessage><![CDATA[T2xh\r\nIG11bmRv]]></statusMessage>"
      "<responseBody><jsessionid> J1 </jsessionid><resultado qtdRps=\"3\" qtdNFSe=\"x\"/></responseBody>"
      "</serviceResponse>");
  EXPECT_EQ(r.Status, QStringLiteral("1"));
  EXPECT_EQ(r.Mensagem, QStringLiteral("Ola mundo\r\n"));
  // The session id is trimmed, since it is later put into the address of the requests.
  EXPECT_EQ(r.IdSessao, QStringLiteral("J1"));
  EXPECT_TRUE(r.TemResultado);
  EXPECT_EQ(r.Quantidade(QStringLiteral("qtdRps")), 3);
  // An attribute that is not a number and one that is absent both give -1, so a caller cannot tell
  // the two cases apart. Zero stays free to be a real count.
  EXPECT_EQ(r.Quantidade(QStringLiteral("qtdNFSe")), -1);
  EXPECT_EQ(r.Quantidade(QStringLiteral("qtdOutra")), -1);
  // A resultado element without attributes counts as no result, even though the element is there.
  EXPECT_FALSE(servicoWeb::LeResposta("<serviceResponse status=\"1\"><resultado/></serviceResponse>").TemResultado);
  // XML cut short raises an Exception instead of passing for an empty reply.
  EXPECT_THROW(servicoWeb::LeResposta("<serviceResponse status="), Exception);
}

class NfeServicosWeb : public NotaNFeTest {
 protected:
  // The address and the user are in place before NovoModulo builds the module. ArquivoCA and
  // InformaServicoWeb belong to the module instance, so they are set after it and are lost when a
  // test calls NovoModulo again.
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ativo());
    ParamTexto(QStringLiteral("URLTOVRELAW"), servidor.Endereco());
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ANA', 'dg')"));
    dm->CodUsuLogado = 5;
    dm->NomeUsuLogado = QStringLiteral("ANA");
    // The spaces around the password are deliberate: the login body is expected to carry s3nha
    // without them.
    dm->SenhaUsuLogado = QStringLiteral(" s3nha ");
    dm->InternoUsuLogado = QStringLiteral("dg");
    NovoModulo();
    Nfe().ClienteWeb->ArquivoCA = servidor.ArquivoCertificado();
    Nfe().InformaServicoWeb = [this](const QString& t) { ditos << t; };
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override { return std::make_unique<TdmNFEFiscal>(nullptr); }
  // Gives the message of the Exception raised by f, or an empty string when nothing is raised, so
  // comparing with a message also fails if the call went through. Other exception types are not
  // caught here.
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  // Takes the digits between "counter=" (8 characters) and the next "&":
  // "...&counter=7&vexSession=SESS42" gives 7. A path without the parameter gives 0.
  static qint64 Contador(const dvtest::PedidoHttp& p) {
    const qsizetype i = p.Caminho.indexOf("counter=");
    return i < 0 ? 0 : p.Caminho.mid(i + 8).split('&').first().toLongLong();
  }
  // The user code 5 in the query has to match the CodUsuLogado set in SetUp.
  QVariant LinhaLogin() {
    return Valor(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'IDTOVRW00000' AND CODUSU = 5"));
  }

  // Must stay declared before servidor, whose initializer takes its handler from it. Members are
  // destroyed in reverse order, so the server also goes away before its script.
  dvtest::RoteiroServicosWeb roteiro;
  dvtest::ServidorHttps servidor{roteiro.Atendente()};
  QStringList ditos;
};

TEST_P(NfeServicosWeb, InutilizacaoDeRPSComLoginELogout) {
  // The checks come before any request.
  struct Caso {
    int emp;
    qint64 ini, fim;
    const char* erro;
  };
  // Each row breaks one rule and keeps the others, so the message shows which check fired. Equal
  // numbers are valid, as the call with 10 and 10 further down shows.
  const Caso casos[] = {{0, 1, 2, "Código da Empresa não pode ser zero."},
                        {1, 0, 2, "Número Inicial deve ser maior que zero."},
                        {1, 1, 0, "Número Final deve ser maior que zero."},
                        {1, 10, 9, "Número Inicial deve ser menor ou igual ao Número Final."}};
  for (const Caso& c : casos)
    EXPECT_EQ(Erro([&] { Nfe().InutilizaNumeracaoRPS(c.emp, c.ini, c.fim); }), U(c.erro)) << c.erro;
  // Empty means that not even a login was sent for the refused cases.
  EXPECT_TRUE(roteiro.Pedidos().isEmpty());

  Nfe().InutilizaNumeracaoRPS(1, 10, 10);
  const auto p = roteiro.Pedidos();
  ASSERT_EQ(roteiro.Servicos(), (QList<QByteArray>{"MobileLoginSP.login", "ServicosNfeSP.inutilizarNumeroRPS",
                                                   "MobileLoginSP.logout"}));
  // The operation's counter is drawn first, then the login's and the
  // logout's; the session travels after the login only.
  const qint64 c = Contador(p[1]);
  EXPECT_EQ(Contador(p[0]), c + 1);
  EXPECT_EQ(Contador(p[2]), c + 2);
  EXPECT_EQ(p[1].Caminho, QByteArray("/vexcom/service.sbr?serviceName=ServicosNfeSP.inutilizarNumeroRPS&counter=") +
                              QByteArray::number(c) + "&vexSession=SESS42");
  EXPECT_FALSE(p[0].Caminho.contains("vexSession"));
  // The login goes to the vex module, while the operation goes to vexcom.
  EXPECT_TRUE(p[0].Caminho.startsWith("/vex/service.sbr?serviceName=MobileLoginSP.login&counter="));
  EXPECT_TRUE(p[2].Caminho.endsWith("&vexSession=SESS42"));
  EXPECT_EQ(p[1].Corpo, Crlf("<serviceRequest serviceName=\"ServicosNfeSP.inutilizarNumeroRPS\">\n  <requestBody>\n"
                             "    <nroinicial>10</nroinicial>\n    <nrofinal>10</nrofinal>\n    <codemp>1</codemp>\n"
                             "  </requestBody>\n</serviceRequest>\n"));
  // The logout has no fields, yet its envelope keeps the empty requestBody element.
  EXPECT_EQ(p[2].Corpo, Crlf("<serviceRequest serviceName=\"MobileLoginSP.logout\">\n  <requestBody>\n"
                             "  </requestBody>\n</serviceRequest>\n"));
  // The login: the user's fields; its number was in the row and is cleared
  // by the logout.
  EXPECT_TRUE(p[0].Corpo.contains("    <NOMUSU>ANA</NOMUSU>\r\n    <INTERNO>s3nha</INTERNO>\r\n    <INTERNO2>dg</INTERNO2>\r\n"
                                  "    <CODUSU>5</CODUSU>\r\n    <CHAVE>IDTOVRW00000</CHAVE>\r\n    <INTEIRO>"));
  EXPECT_TRUE(LinhaLogin().isNull());
}

TEST_P(NfeServicosWeb, LoteAutorizacoesEStatusDaResposta) {
  // No "resultado": nothing told.
  Nfe().GeraLoteServico({QStringLiteral("950"), QStringLiteral("951")});
  EXPECT_TRUE(ditos.isEmpty());
  ASSERT_EQ(roteiro.Pedidos().size(), 3);
  EXPECT_EQ(roteiro.Pedidos()[1].Corpo,
            Crlf("<serviceRequest serviceName=\"ServicosNfeSP.gerarLoteServicoVEX\">\n  <requestBody>\n    <notas>\n"
                 "      <nunota>950</nunota>\n      <nunota>951</nunota>\n    </notas>\n  </requestBody>\n"
                 "</serviceRequest>\n"));
  // With it: the counts, a missing one as -1.
  roteiro.Responde("ServicosNfeSP.gerarLoteServicoVEX", "1", "<resultado qtdRps=\"2\"/>");
  Nfe().GeraLoteServico({QStringLiteral("950")});
  // ditos holds this one text only: the first call, whose reply had no resultado, added nothing.
  // The reply gave qtdRps alone, hence 2 and -1.
  EXPECT_EQ(ditos, QStringList{QStringLiteral("Quantidade de RPS : 2\r\nQuantidade de NFSe Autorizadas: -1")});
  roteiro.Responde("ServicosNfeSP.buscarAutorizacaoNotasServico", "1", "<resultado qtdNFSe=\"1\"/>");
  Nfe().BuscaAutorizacaoNFSe({7});
  EXPECT_EQ(ditos.last(), QStringLiteral("Quantidade de NFSe Autorizadas: 1"));
  // The logout is the last request of a completed call, so size() - 2 is the operation itself,
  // however many calls came before.
  EXPECT_TRUE(roteiro.Pedidos()[roteiro.Pedidos().size() - 2].Corpo.contains(
      "    <vex>true</vex>\r\n    <notas>\r\n      <nunota>7</nunota>\r\n    </notas>\r\n"));

  // By date: the checks, then the date as dd/mm/yyyy.
  EXPECT_EQ(Erro([&] { Nfe().BuscaAutorizacaoNFSePorData(0, QDate(2026, 12, 1)); }),
            U("Código da Empresa não pode ser zero."));
  EXPECT_EQ(Erro([&] { Nfe().BuscaAutorizacaoNFSePorData(1, QDate()); }), U("Data do Movimento deve ser informada."));
  // This service returns its count in qtdNFSeAutorizadas, whereas the search by note above uses
  // qtdNFSe. The text shown to the user is the same.
  roteiro.Responde("ServicosNfeSP.buscarAutorizacaoNotasServicoPorData", "1", "<resultado qtdNFSeAutorizadas=\"4\"/>");
  Nfe().BuscaAutorizacaoNFSePorData(3, QDate(2026, 12, 1));
  EXPECT_EQ(ditos.last(), QStringLiteral("Quantidade de NFSe Autorizadas: 4"));
  // Day 1 and month 12 differ, so swapping them would be noticed, and the leading zero of the day
  // is checked too.
  EXPECT_TRUE(roteiro.Pedidos()[roteiro.Pedidos().size() - 2].Corpo.contains(
      "    <data>01/12/2026</data>\r\n    <codemp>3</codemp>\r\n"));

  // Status "2": a failure naming the address without the session; nothing
  // told; the logout still runs. Status "0": the server's message.
  const int antes = ditos.size();
  // The reply carries a count on purpose: with status "2" it must not be reported as if the batch
  // had worked.
  roteiro.Responde("ServicosNfeSP.gerarLoteServicoVEX", "2", "<resultado qtdRps=\"2\"/>", QStringLiteral("Lote recusado"));
  const QString e = Erro([&] { Nfe().GeraLoteServico({QStringLiteral("950")}); });
  EXPECT_TRUE(e.startsWith(U("Erro na utilização do serviço no TovrelaW.\r\nLote recusado\r\nURL: https://127.0.0.1:")))
      << e.toStdString();
  // Ending exactly at the counter shows that the session parameter was cut off. The counter is
  // read back from the request because its value is not fixed by the test.
  EXPECT_TRUE(e.endsWith(QStringLiteral("serviceName=ServicosNfeSP.gerarLoteServicoVEX&counter=") +
                         QString::number(Contador(roteiro.Pedidos()[roteiro.Pedidos().size() - 2]))));
  EXPECT_FALSE(e.contains(QStringLiteral("SESS42")));
  EXPECT_EQ(ditos.size(), antes);
  EXPECT_EQ(roteiro.Servicos().last(), QByteArray("MobileLoginSP.logout"));
  roteiro.Responde("MobileLoginSP.login", "0", {}, U("Usuário sem acesso"));
  // The message is compared whole: a status "0" adds neither the prefix nor the URL that status
  // "2" does.
  EXPECT_EQ(Erro([&] { Nfe().InutilizaNumeracaoRPS(1, 1, 2); }), U("Usuário sem acesso"));
  // A refused login: nothing more is sent, and its number is not kept.
  EXPECT_EQ(roteiro.Servicos().last(), QByteArray("MobileLoginSP.login"));
  EXPECT_TRUE(LinhaLogin().isNull());
}

TEST_P(NfeServicosWeb, CancelamentoEtiquetasERecusas) {
  // Only NFS-e notes are sent; a list of others sends nothing and is left
  // empty.
  TOP(40, QStringLiteral("V"), {{"NFSE", "N"}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  Nota(950, 40, QStringLiteral("V"));
  DuasCanetas(100);
  QStringList notas{QStringLiteral("100"), QStringLiteral("0")};
  Nfe().CancelaNFSe(notas, QStringLiteral("x"));
  // The list is passed by reference and filtered in place, so the caller can see which notes were
  // really sent. Here both 100 and 0 are dropped.
  EXPECT_TRUE(notas.isEmpty());
  EXPECT_TRUE(roteiro.Pedidos().isEmpty());
  notas = QStringList{QStringLiteral("100"), QStringLiteral("950")};
  // The reason travels inside an XML attribute, so the ampersand, quotes and angle brackets must
  // be escaped, while the accented letter goes out as UTF-8.
  Nfe().CancelaNFSe(notas, QStringLiteral("Erro & \"preço\" <x>"));
  EXPECT_EQ(notas, QStringList{QStringLiteral("950")});
  ASSERT_EQ(roteiro.Pedidos().size(), 3);
  EXPECT_TRUE(roteiro.Pedidos()[1].Corpo.contains(
      U("    <notasCanceladas justificativa=\"Erro &amp; &quot;preço&quot; &lt;x&gt;\">\r\n      <nunota>950</nunota>\r\n"
        "    </notasCanceladas>\r\n")
          .toUtf8()));

  // The label services carry no counter.
  Nfe().RegistraEtiquetasVolume(12, 3);
  Nfe().RegistraEtiquetasConferenciaDoca(4);
  const auto p = roteiro.Pedidos();
  // Three completed calls of three requests each. The cancellation took 0 to 2, the volume labels
  // 3 to 5 and the dock labels 6 to 8, so the operations sit at 4 and 7.
  ASSERT_EQ(p.size(), 9);
  EXPECT_EQ(p[4].Caminho, QByteArray("/vexwms/service.sbr?serviceName=VexWmsSP.registraEtiquetasVolume&vexSession=SESS42"));
  EXPECT_TRUE(p[4].Corpo.contains("    <ETIQUETAS>\r\n      <NUCONFERENCIA>12</NUCONFERENCIA>\r\n      <QTDEVOLUMES>3</QTDEVOLUMES>\r\n"
                                  "    </ETIQUETAS>\r\n"));
  EXPECT_EQ(p[7].Caminho, QByteArray("/vexwms/service.sbr?serviceName=VexWmsSP.registraEtiquetasConferenciaDoca&vexSession=SESS42"));
  EXPECT_TRUE(p[7].Corpo.contains("      <CODDOCA>4</CODDOCA>\r\n"));

  // Inside a transaction the login refuses before writing or sending.
  {
    // The inner block limits the transaction's life, so that the refusals tested after it are not
    // caught by this same check.
    db::Transaction t(dm->dba);
    EXPECT_EQ(Erro([&] { Nfe().RegistraEtiquetasConferenciaDoca(4); }),
              U("Rotina \"loginServicoNFSe\" não pode ser utilizada\r\nporque o banco de dados está em transação."));
    t.Rollback();
  }
  // A plain http address, or a certificate the client does not trust.
  ParamTexto(QStringLiteral("URLTOVRELAW"), QString(servidor.Endereco()).replace(QLatin1String("https"), QLatin1String("http")));
  // The module is built again after the address changes, as SetUp does, so the new value is the
  // one in use.
  NovoModulo();
  EXPECT_EQ(Erro([&] { Nfe().RegistraEtiquetasConferenciaDoca(4); }),
            U("O endereço dos serviços web deve começar por https://."));
  ParamTexto(QStringLiteral("URLTOVRELAW"), servidor.Endereco());
  // The address is right again, but this new module was not given ArquivoCA, so the server's
  // certificate cannot be verified and the connection fails.
  NovoModulo();
  EXPECT_EQ(Erro([&] { Nfe().RegistraEtiquetasConferenciaDoca(4); }), U("Não foi possível conectar ao serviço web."));
  // Still nine: none of the three refusals, by transaction, by address or by certificate, let a
  // request through.
  EXPECT_EQ(roteiro.Pedidos().size(), 9);
}

TEST_P(NfeServicosWeb, DialogosPeloMenu) {
  // The menu of a user with every right.
  dm->CodUsuLogado = 0;
  TModeloMenu modelo;
  fiscalforms::RegistraTelasNFe(modelo);
  // In place before the first click, so the texts of the message boxes can be read through
  // Texts(), the latest one last.
  ui::ScopedScript script;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 640);
  principal.show();

  // The RPS voiding: its own checks, then the call, the message, the
  // fields emptied.
  auto* inu = qobject_cast<TfrmNFDeServicoEletronica*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmNFDeServicoEletronica")));
  ASSERT_NE(inu, nullptr);
  // Ties the form to the fixture's module, so its requests reach the scripted server and its
  // reports land in ditos.
  inu->Modulo = &Nfe();
  EXPECT_EQ(inu->windowTitle(), U("Inutilização de Numeração"));
  // isVisibleTo looks at the field's own state relative to the form, so the result does not depend
  // on the form being on screen.
  EXPECT_FALSE(inu->ediJustificativa->isVisibleTo(inu));
  inu->pesEmpresa->SetText(QStringLiteral("1"));
  struct Caso {
    int ini, fim;
    const char* erro;
  };
  // These texts say "Nota" where the module's own checks say "Número", which proves that the form
  // stopped the call before the module saw it.
  for (const Caso& c : {Caso{0, 5, "Nota Inicial deve ser maior que zero."}, Caso{5, 0, "Nota Final deve ser maior que zero."},
                        Caso{10, 9, "Nota Inicial deve ser menor ou igual à Nota Final."}}) {
    inu->spiNotaInicial->setValue(c.ini);
    inu->spiNotaFinal->setValue(c.fim);
    inu->btnEnviar->click();
    EXPECT_EQ(script.script.Texts().last(), U(c.erro));
  }
  EXPECT_TRUE(roteiro.Pedidos().isEmpty());
  inu->spiNotaInicial->setValue(10);
  inu->spiNotaFinal->setValue(12);
  dvtest::Foto(principal, "inutilizacao_rps.png");
  inu->btnEnviar->click();
  EXPECT_EQ(script.script.Texts().last(), U("Inutilização de Numeração concluída com sucesso."));
  ASSERT_EQ(roteiro.Pedidos().size(), 3);
  EXPECT_TRUE(roteiro.Pedidos()[1].Corpo.contains("<nroinicial>10</nroinicial>\r\n    <nrofinal>12</nrofinal>\r\n    <codemp>1</codemp>"));
  EXPECT_EQ(inu->spiNotaInicial->value(), 0);
  EXPECT_TRUE(inu->pesEmpresa->Text().isEmpty());
  // A company that does not exist is refused by its field.
  inu->pesEmpresa->SetText(QStringLiteral("77"));
  inu->spiNotaInicial->setValue(1);
  inu->spiNotaFinal->setValue(1);
  inu->btnEnviar->click();
  // The count has not moved since the successful call, so the invalid company was stopped without
  // even a login.
  EXPECT_EQ(roteiro.Pedidos().size(), 3);
  EXPECT_EQ(script.script.Texts().last(), U("Preencha este campo com um valor válido existente no Banco de Dados!"));
  inu->pesEmpresa->SetText(QString());
  inu->btnOK->click();
  // Lets the events left by closing the first form run before the next one is opened.
  QApplication::processEvents();

  // The authorisations of a company's date.
  auto* aut = qobject_cast<TfrmAutorizacaoEmpData*>(dvtest::AbreDoMenu(principal, QStringLiteral("TfrmAutorizacaoEmpData")));
  ASSERT_NE(aut, nullptr);
  aut->Modulo = &Nfe();
  EXPECT_EQ(aut->windowTitle(), U("Buscar Autorização por Empresa/Data"));
  aut->pesEmpresa->SetText(QStringLiteral("1"));
  aut->btnEnviar->click();
  EXPECT_EQ(script.script.Texts().last(), U("Data do Movimento de ser informada."));
  aut->calDtMov->SetValue(os::EncodeDate(2026, 12, 3));
  dvtest::Foto(principal, "autorizacao_empresa_data.png");
  roteiro.Responde("ServicosNfeSP.buscarAutorizacaoNotasServicoPorData", "1", "<resultado qtdNFSeAutorizadas=\"2\"/>");
  aut->btnEnviar->click();
  EXPECT_EQ(ditos.last(), QStringLiteral("Quantidade de NFSe Autorizadas: 2"));
  // Requests 0 to 2 belong to the voiding above; this call's login is 3 and its operation is 4.
  // The attempt without a date sent nothing, or the index would be off.
  EXPECT_TRUE(roteiro.Pedidos()[4].Corpo.contains("<data>03/12/2026</data>"));
  // Zero is the value of the emptied date field, as the form clears itself after a successful
  // call.
  EXPECT_EQ(aut->calDtMov->Value(), 0);
  // The class registry is shared by the whole process and this test runs again for each engine, so
  // the names are taken out for the next run.
  for (const char* c : {"TfrmExportacaoNFE", "TfrmComplementoItemNota", "TfrmNFDeServicoEletronica", "TfrmAutorizacaoEmpData"})
    ui::RemoveClasse(QString::fromLatin1(c));
  // Static members outlive the fixture; resetting them keeps later tests from going through
  // windows left by this one.
  TdmNFEFiscal::JanelaServicos = nullptr;
  TdmNFEFiscal::JanelaMensagens = nullptr;
}

// Runs each TEST_P above once per engine given by TestEngines, with the engine's name in the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, NfeServicosWeb, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace servicosWeb_test
