// The card payment's windows as an operator meets them: opened from the main
// window's menu, the reading dialog's answers, and the floating message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/GerenciadorTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/ClassRegistry.h"
#include "pos/sitef/forms/frmConfigSiTEF.h"
#include "pos/sitef/forms/frmLeitura.h"
#include "pos/sitef/forms/frmMenu.h"
#include "pos/sitef/forms/frmSiTEF.h"
#include "pos/sitef/sitef.h"
#include "pos/tef/forms/frmCancelamentoTEF.h"
#include "pos/tef/forms/frmMensagemTEF.h"
#include "pos/tef/forms/frmMessage.h"
#include "pos/tef/forms/frmTelaTEF.h"
#include "pos/tef/mensagemTEF.h"
#include "pos/tef/tef.h"
#include "pos/module/cartaoTEFDiscado.h"
#include <QTimer>
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Menu.h"

namespace {
namespace telasTEF_test {

// Drives the card payment windows as real widgets over a test database, checking their texts, the
// files they read and the settings they write. The first test opens its two screens through the
// main window's menu, out of the classes SetUp registers in modelo; the others build the dialogs
// or transactions directly. A simulated card library, a made-up clock and a simulated manager
// stand in for the outside parties. The window hooks, class registrations, settings and simulated
// manager outlive a single test, so TearDown and the tests themselves put them back.
class TelasCartao : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    pos::RegistraTelasTEF(modelo);
    pos::RegistraTelasSiTEF(modelo);
  }
  void TearDown() override {
    // These hooks are held outside the fixture. Left in place, they would let a later test open
    // windows registered by this one, so they are emptied before the base class takes down its own
    // state.
    tef::RegistraJanelaRespostaTEF(nullptr);
    tef::RegistraMensagemTEFModal(nullptr);
    tef::RegistraJanelaMensagemTEF(nullptr);
    sitef::RegistraTelaSiTEF(nullptr);
    // SetUp registers the screens again for the next test, so the two class names are taken out
    // here.
    for (const char* c : {"TfrmCancelamentoTEF", "TfrmConfigSiTEF"}) ui::RemoveClasse(QString::fromLatin1(c));
    DmTSITest::TearDown();
  }
  // The screen the main window's menu entry of the class opens.
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) { return dvtest::AbreDoMenu(principal, classe); }
  // Made anew for each test. The main window gets a pointer to it, and as a fixture member it
  // outlives the window, which is local to the test body.
  TModeloMenu modelo;
};

TEST_P(TelasCartao, CancelamentoEConfiguracaoPeloMenu) {
  // The model gives the class names in capitals, while the menu is asked below for the mixed-case
  // name.
  EXPECT_EQ(modelo.ClassesDoCodigo(19141), QStringList{QStringLiteral("TFRMCANCELAMENTOTEF")});
  EXPECT_EQ(modelo.ClassesDoCodigo(20171), QStringList{QStringLiteral("TFRMCONFIGSITEF")});
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();

  auto* lista = qobject_cast<TfrmCancelamentoTEF*>(AbreDoMenu(principal, QStringLiteral("TfrmCancelamentoTEF")));
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->windowTitle(), QStringLiteral("Cancelamento Transação TEF"));
  QTemporaryDir tef;
  // The higher number is written first and the grid must still list 002 before 010. The file 002
  // has no NomeRede, so row 0 shows the unknown network text, and row 1 shows the 10,5 of the file
  // 010 as 10,50.
  os::WriteTextLines(QDir(tef.path()).filePath(QStringLiteral("TRANSACAO.010")),
                     {"VlrPago=10,5", "NomeRede=TECBAN", "NroTransacao=123456", "DataTransacao=18122026", "HoraTransacao=101010"});
  os::WriteTextLines(QDir(tef.path()).filePath(QStringLiteral("TRANSACAO.002")), {"VlrPago=25", "NroTransacao=77"});
  // The folder is set, with its closing slash, before the load, so that the list comes from the
  // two files above.
  lista->DiretorioTEF = tef.path() + QLatin1Char('/');
  lista->CarregaTransacoes();
  ASSERT_EQ(lista->wwDBGrid1->rowCount(), 2);
  EXPECT_EQ(lista->wwDBGrid1->item(0, 0)->text(), QStringLiteral("(rede desconhecida)"));
  EXPECT_EQ(lista->wwDBGrid1->item(1, 4)->text(), QStringLiteral("10,50"));
  dvtest::Foto(principal, "cancelamento_transacao_tef.png");

  // Both values must be stored before the screen opens, as it fills its fields from them: QV000012
  // appears as 012. ParamAdic is there to show that saving leaves it alone.
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("IDTerminal"), QStringLiteral("QV000012"));
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("ParamAdic"), QStringLiteral("[Site=1]"));
  auto* config = qobject_cast<TfrmConfigSiTEF*>(AbreDoMenu(principal, QStringLiteral("TfrmConfigSiTEF")));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->edtNumeroTerminal->text(), QStringLiteral("012"));
  config->edtEnderecoIP->setText(QStringLiteral("10.0.0.5"));
  config->edtCodLoja->setText(QStringLiteral("123"));
  config->edtMensagem->setText(QStringLiteral("BEM VINDO"));
  config->edtPathDLLs->setText(QStringLiteral("/opt/pinpad"));
  dvtest::Foto(principal, "configuracoes_sitef.png");
  // The number 900 is refused with an exception, and the same window must stay usable: the next
  // lines correct the field and press OK again.
  config->edtNumeroTerminal->setText(QStringLiteral("900"));
  EXPECT_THROW(config->btnOKClick(), Exception);
  config->edtNumeroTerminal->setText(QStringLiteral("7"));
  // This choice is what the last check reads back as TipoLeituraCheque 1.
  config->radLeitora->setChecked(true);
  EXPECT_FALSE(config->chkSimulador->isChecked());
  config->chkSimulador->setChecked(true);
  config->btnOKClick();
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("Simulador")), QStringLiteral("S"));
  // The setting would turn the simulator on for whoever reads it next, so it goes at once. A
  // failed EXPECT does not stop the test, so the removal runs even when the check above fails.
  os::SettingsStore::DeleteValue(QStringLiteral("TEF"), QStringLiteral("Simulador"));
  // The scripted dialogs keep the texts shown, and the restart notice must be the last. Its line
  // breaks and the blank before one of them are part of the comparison.
  EXPECT_EQ(script.script.Texts().last(),
            QStringLiteral("Você deve reiniciar o sistema\r\npara que as configurações \r\ntenham efeito."));
  // Saving puts back the prefix and the zeros: the 7 typed becomes QV000007, and the shop code 123
  // becomes 00000123, eight digits.
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("IDTerminal")), QStringLiteral("QV000007"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("IDLoja")), QStringLiteral("00000123"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("ParamAdic")), QStringLiteral("[Site=1]"));
  EXPECT_EQ(os::SettingsStore::ReadInteger(QStringLiteral("TEF"), QStringLiteral("TipoLeituraCheque")), 1);
}

// The reading dialog keeps the document kind chosen for the next field.
TEST_P(TelasCartao, LeituraDeCampos) {
  // One rules object and one dialog serve all three fields, as the choice made in the first must
  // carry over to the second. Each field needs regras prepared first and the dialog prepared from
  // it after.
  sitef::TRegrasLeitura regras;
  TfrmLeitura leitura;
  regras.Prepara(501, 0, QStringLiteral("Tipo do documento"), 0);
  leitura.Prepara(regras);
  EXPECT_TRUE(leitura.pnlTipoDocumento->isVisibleTo(&leitura));
  EXPECT_TRUE(leitura.radTipo1->isChecked());
  // The kinds count from zero: the first button is the default, and the second gives the value 1.
  leitura.radTipo2->setChecked(true);
  leitura.btnOKClick();
  EXPECT_EQ(leitura.Valor, QStringLiteral("1"));
  regras.Prepara(502, 14, QStringLiteral("Informe o CNPJ"), 14);
  leitura.Prepara(regras);
  // The CNPJ mask appears because the second document kind was chosen in the field before. The
  // value read below holds the 14 digits alone, without the mask's dots, slash and dash.
  EXPECT_EQ(leitura.edtLeitura->inputMask(), QStringLiteral("99.999.999/9999-99;_"));
  leitura.edtLeitura->setText(QStringLiteral("12345678000190"));
  leitura.btnOKClick();
  EXPECT_EQ(leitura.Valor, QStringLiteral("12345678000190"));
  regras.Prepara(505, 2, QStringLiteral("Numero de parcelas"), 1);
  leitura.Prepara(regras);
  // A single digit is filled with a zero on the left, so 3 comes back as 03.
  leitura.edtLeitura->setText(QStringLiteral("3"));
  leitura.show();
  dvtest::Foto(leitura, "sitef_leitura.png");
  leitura.btnOKClick();
  EXPECT_EQ(leitura.Valor, QStringLiteral("03"));

  TfrmMenu menu;
  // The window is sized by its options: the four separated by semicolons give a height of 233,
  // with the return button at 165. Another number of options or another button height would need
  // new figures here.
  menu.MontaMenu(QStringLiteral("A vista;Parcelado;Pre-datado;Consulta"));
  EXPECT_EQ(menu.height(), 233);
  auto* retornar = menu.findChild<QPushButton*>(QStringLiteral("btnRetornar"));
  ASSERT_NE(retornar, nullptr);
  EXPECT_EQ(retornar->y(), 165);
}

// The card-client library's transaction time falls back on the database
// server's clock.
TEST_P(TelasCartao, HoraDoServidor) {
  TSiTEF s(std::make_shared<dispositivos::TBibliotecaSimulada>(QStringLiteral("x")));
  const QDateTime servidor = os::ToQDateTime(dm->DataHoraServidor());
  // The two clocks are read one after the other, so a few seconds between them are accepted, in
  // either direction.
  EXPECT_LE(qAbs(s.DataHoraServidor().secsTo(servidor)), 5);
}

// The reply wait's window: the operator's "Cancelar" ends the wait, and the
// sale is not done.
TEST_P(TelasCartao, CancelarAEsperaDaResposta) {
  QTemporaryDir pasta;
  for (const char* p : {"req", "resp"}) QDir().mkpath(QDir(pasta.path()).filePath(QString::fromLatin1(p)));
  // A clock that moves only when the wait pauses, so the test takes no real waiting time. Its
  // pause is also the one moment when the code under test hands over control, so the manager's and
  // the operator's parts are played there.
  struct Relogio : tef::IRelogioTEF {
    qint64 agora = 0;
    qint64 AgoraMs() override { return agora; }
    void Pausa(int ms) override {
      agora += ms;
      // The manager acknowledges but never answers; the operator gives up.
      QDir resp(resposta);
      // The acknowledgement must carry the number of the request being waited for, so it is asked
      // from the transaction at each pause. No answer file follows it, which leaves the wait
      // running until the click.
      os::WriteTextLines(resp.filePath(QStringLiteral("IntPos.STS")),
                         {"000-000 = CRT", "001-000 = " + sequencial(), "999-999 = 0"});
      // The transaction opens this window itself, so the test has no pointer to it and looks among
      // the application's top-level widgets, taking only a visible one. The text is copied before
      // the click, since the click ends the wait.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TfrmTelaTEF*>(w); t && t->isVisible()) {
          telaVista = t->lblMensagem->text();
          t->btnCancelar->click();
        }
    }
    QString resposta;
    // A function and not a copy of the number, because the sale may change the number after the
    // test has set up the clock.
    std::function<QString()> sequencial;
    QString telaVista;
  };
  auto relogio = std::make_shared<Relogio>();
  TTEFDiscado t;
  t.SetDiretorioPrograma(pasta.path());
  t.SetCaminhoReqTECBAN(QDir(pasta.path()).filePath(QStringLiteral("req")));
  t.SetCaminhoRespTECBAN(QDir(pasta.path()).filePath(QStringLiteral("resp")));
  t.SetTecban(true);
  t.SetRelogio(relogio);
  // Read back from the transaction after the setters, so that the acknowledgement lands exactly
  // where the transaction looks for it.
  relogio->resposta = t.CaminhoRespTECBAN();
  // The lambda holds a reference to t, so it may run only while t lives. The clock is declared
  // first and outlives t, but it is called just from the wait inside VendaCartao.
  relogio->sequencial = [&t] { return t.Sequencial; };
  t.PagamentoTotal = num::Decimal::Inteiro(12);
  EXPECT_THROW(t.VendaCartao(), TEFException);
  // The amount in the window comes from PagamentoTotal: 12 is shown as R$ 12,00.
  EXPECT_EQ(relogio->telaVista, QStringLiteral("Aguarde realização da operação TEF...\n Valor: R$ 12,00"));
  EXPECT_EQ(t.MensagemOperador, QStringLiteral("Operação TEF cancelada pelo operador."));
  EXPECT_FALSE(t.Aprovada);
}

// The SiTEF window: the library's message, and its "Cancelar" reaching the
// transaction.
TEST_P(TelasCartao, JanelaSiTEF) {
  auto janela = std::make_unique<TfrmSiTEF>();
  // The transaction takes ownership of the window in the next line. This plain pointer stays
  // usable only while s lives.
  TfrmSiTEF* f = janela.get();
  TSiTEF s(std::make_shared<dispositivos::TBibliotecaSimulada>(QStringLiteral("x")), std::move(janela));
  // The window must be on screen first, since Qt reports a child panel as visible only when its
  // parents are shown too.
  f->Mostra();
  f->MostraMensagem(QStringLiteral("Insira ou passe o cartao"));
  f->MostraPainelCancelar(true);
  EXPECT_TRUE(f->pnlCancelarLeitura->isVisible());
  dvtest::Foto(*f, "sitef_janela.png");
  // Checked before the click, so that showing the cancel panel is proved not to cancel by itself.
  EXPECT_FALSE(s.Cancelado);
  f->btnCancelar->click();
  EXPECT_TRUE(s.Cancelado);
}

// The floating message: nothing for an empty text, a refused time, and a
// window made anew after a close.
TEST_P(TelasCartao, MensagemFlutuante) {
  // Starts from no window hook, no message and an empty record. The record is cleared after the
  // close because closing can itself add an entry.
  tef::RegistraJanelaMensagemTEF(nullptr);
  tef::FechaMensagemTEF();
  tef::RegistroMensagemTEF().clear();
  tef::MostraMensagemTEF(QString());
  EXPECT_FALSE(tef::EstadoMensagem().Existe);
  try {
    tef::MostraMensagemTEFTempo(QStringLiteral("x"), 0, 300);
    // Reached only if the zero time is accepted; the expected path leaves by the exception.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Informe o tempo em segundos e sendo maior que ZERO."));
  }
  EXPECT_FALSE(tef::EstadoMensagem().Existe);
  tef::MostraMensagemTEFTempo(QStringLiteral("Imprimindo"), 5, 300);
  // The time is given in seconds and kept in milliseconds: 5 becomes 5000.
  EXPECT_EQ(tef::EstadoMensagem().IntervaloMs, 5000);
  EXPECT_TRUE(tef::EstadoMensagem().Temporizada);
  tef::MostraMensagemTEF(QStringLiteral("Ainda imprimindo"));  // the running timer goes on
  EXPECT_EQ(tef::EstadoMensagem().Contagens, 1);
  EXPECT_EQ(tef::EstadoMensagem().IntervaloMs, 5000);
  tef::MostraMensagemTEFTempo(QStringLiteral("Outra"), 8, 300);  // a new interval counts anew
  EXPECT_EQ(tef::EstadoMensagem().Contagens, 2);
  tef::FechaMensagemTEF();
  tef::MostraMensagemTEF(QStringLiteral("De novo"));
  // After a close nothing of the old timer remains: the message without a time gets 25000 ms and
  // is not marked as timed, instead of taking over the 8 seconds before it.
  EXPECT_EQ(tef::EstadoMensagem().IntervaloMs, 25000);
  EXPECT_FALSE(tef::EstadoMensagem().Temporizada);
  // The record proves the order, each time being set before its text is shown. The empty text and
  // the refused time left no entry, as the list begins with the 5 seconds.
  EXPECT_EQ(tef::RegistroMensagemTEF(),
            (QStringList{"tempo:5:300", "mostra:Imprimindo", "mostra:Ainda imprimindo", "tempo:8:300", "mostra:Outra", "fecha",
                         "mostra:De novo"}));
  tef::FechaMensagemTEF();

  // The program's window: the text shown, gone after the close.
  TfrmMensagemTEF* janela = nullptr;
  // The hook keeps the new window's address in a local variable for the checks below. TearDown
  // removes the hook, so it is not called once that variable is gone.
  tef::RegistraJanelaMensagemTEF([&]() -> tef::IJanelaMensagemTEF* { return janela = new TfrmMensagemTEF(); });
  tef::MostraMensagemTEF(QStringLiteral("Aguarde a impressora..."));
  ASSERT_NE(janela, nullptr);
  EXPECT_TRUE(janela->isVisible());
  EXPECT_EQ(janela->lblMensagem->text(), QStringLiteral("Aguarde a impressora..."));
  EXPECT_EQ(janela->lblMensagem->font().pixelSize(), 16);
  dvtest::Foto(*janela, "mensagem_flutuante.png");
  tef::FechaMensagemTEF();
  // The window is still asked after the close, so this check relies on the close hiding it without
  // destroying it at once.
  EXPECT_FALSE(janela->isVisible());
}

// The confirmed card sales of a coupon that did not close, cancelled with
// the simulated manager one by one: the first with its receipt printed and
// confirmed; the manager refuses the second, its words come in the
// "Mensagem TEF" window, the sale stays listed for the next clearing and
// the operator is told of it.
TEST_P(TelasCartao, CancelamentoDasVendasPendentesMostraOGerenciador) {
  QTemporaryDir pasta;
  const QString req = QDir(pasta.path()).filePath(QStringLiteral("visa/req")),
                resp = QDir(pasta.path()).filePath(QStringLiteral("visa/resp")),
                pastaTEF = QDir(pasta.path()).filePath(QStringLiteral("TEF"));
  for (const QString& p : {req, resp, pastaTEF}) QDir().mkpath(p);
  // The request and answer folders and the simulator switch are read from the settings, so they
  // must be in place before TCartaoTEFDiscado is used.
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirReqVisa"), req);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("DirRespVisa"), resp);
  os::SettingsStore::WriteString(tef::kSecao, QStringLiteral("Simulador"), QStringLiteral("S"));
  auto& gerenciador = dispositivos::TGerenciadorTEFSimulado::Padrao();
  // Padrao gives one shared manager, so requests and scripts left by another test are thrown away
  // first.
  gerenciador.Limpa();
  dispositivos::TGerenciadorTEFSimulado::Roteiro nega;
  nega.resposta = dispositivos::TGerenciadorTEFSimulado::Resposta::Nega;
  // The scripts are taken in the order of the operations: the default one accepts the first
  // cancellation and the second script refuses the next.
  gerenciador.Roteiros = {dispositivos::TGerenciadorTEFSimulado::Roteiro(), nega};
  // Writes one pending sale as its file, with the number filled to three digits: 2 gives
  // TRANSACAO.002.
  auto registro = [&](int n, const char* valor) {
    os::WriteTextLines(QDir(pastaTEF).filePath(QStringLiteral("TRANSACAO.%1").arg(n, 3, 10, QLatin1Char('0'))),
                       {QStringLiteral("VlrPago=") + QLatin1String(valor), QStringLiteral("NomeRede=DIAL"),
                        QStringLiteral("NroTransacao=%1").arg(n), QStringLiteral("DataTransacao=18122026"),
                        QStringLiteral("HoraTransacao=101010")});
  };
  registro(1, "150,00");
  registro(2, "40,00");
  QStringList mensagens;
  QList<QStringList> impressos;
  QTimer vigia;
  // The message window is modal and would hold Desfaz until somebody answers. The timer still
  // fires inside the modal window's own event loop, where it notes the text and presses OK.
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (auto* m = qobject_cast<TfrmMessage*>(QApplication::activeModalWidget())) {
      mensagens << m->lblMensagem->text();
      EXPECT_EQ(m->windowTitle(), QStringLiteral("Mensagem TEF"));
      if (mensagens.size() == 1) dvtest::Foto(*m, "mensagem_tef_cancelamento.png");
      m->btnOK->click();
    }
  });
  vigia.start(10);
  {
    TCartaoTEFDiscado cartao(pastaTEF);
    cartao.ImprimeComprovanteCancelamento = [&](const QStringList& linhas) {
      impressos << linhas;
      // True reports the receipt as printed, which is what lets the first cancellation be
      // confirmed.
      return true;
    };
    cartao.Desfaz();
  }
  vigia.stop();
  // Removed before the checks, so that the folders and the simulator do not reach later tests
  // whatever the result.
  for (const char* v : {"DirReqVisa", "DirRespVisa", "Simulador"}) os::SettingsStore::DeleteValue(tef::kSecao, QLatin1String(v));
  QStringList operacoes;
  // The operation is what follows the equals sign in the first line of a request. The ATV requests
  // are left out, as the test follows only the cancellations and their confirmation.
  for (const QStringList& r : gerenciador.Requisicoes)
    if (const QString c = r.value(0).section(QLatin1Char('='), 1).trimmed(); c != QLatin1String("ATV")) operacoes << c;
  gerenciador.Limpa();
  // The accepted cancellation is followed by its confirmation; the refused one has none.
  EXPECT_EQ(operacoes, (QStringList{QStringLiteral("CNC"), QStringLiteral("CNF"), QStringLiteral("CNC")}));
  EXPECT_EQ(impressos, (QList<QStringList>{{QStringLiteral("COMPROVANTE TEF SIMULADO"), QStringLiteral("VIA CLIENTE")}}));
  EXPECT_EQ(mensagens, QStringList{QStringLiteral("TRANSACAO NEGADA")});
  // Only the cancelled sale's file is gone. The refused one keeps its file, which is how the next
  // clearing finds it.
  EXPECT_EQ(QDir(pastaTEF).entryList({QStringLiteral("TRANSACAO*")}, QDir::Files), QStringList{QStringLiteral("TRANSACAO.002")});
  EXPECT_TRUE(script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral(
      "Transações TEF confirmadas que não foram canceladas: DIAL 2 (40,00).")))
      << script.script.Texts().join(QLatin1Char('|')).toStdString();
}

// Instantiates the tests above with their database parameter; without it no TEST_P body would run.
DV_DB_TEST_SUITE(TelasCartao);

}  // namespace telasTEF_test
}  // namespace
