// The NF-e services window of one note against the simulated NF-e server
// (both engines): the services a note may choose, the DPEC switch read at
// opening, the situation question, the batch-result refusal, the
// justification and voiding checks, the printing rights, the cancelled
// note's form, and the batch summary shown in the messages window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/conversoes.h"
#include "fiscal/forms/frmServicosNFE.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Fotos.h"

namespace janelaServicos_test {

using namespace nfetest;
using nfetest::U;

// Most tests prepare a window without showing it and drive its buttons directly; what a click
// answers is read from the script's messages. Only windows the module opens by itself need a timer
// to operate them.
class NfeJanela : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    ASSERT_TRUE(servidor.Ouvindo());
    ParamTexto(QStringLiteral("IPSERVNFE"), QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()));
    Nfe().PastaArquivosXML = pasta.path();
    // The window's rights come from the logged-in user's record: IMPNFCENTRAL for printing and
    // CODEMP for the companies. The row must exist before a window is prepared.
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, IMPNFCENTRAL) VALUES (5, 'ANA', 'x', 'S')"));
    dm->CodUsuLogado = 5;
    fiscalforms::RegistraServicosNFe();
  }
  // The tests switch these rights off on dm. They are restored here and not in the test bodies, so
  // that a test ended early by an ASSERT restores them too.
  void TearDown() override {
    TdmNFEFiscal::JanelaServicos = nullptr;
    TdmNFEFiscal::JanelaMensagens = nullptr;
    dm->GerenteCentral = dm->PodeCancelarNotas = true;
    NotaNFeTest::TearDown();
  }
  std::unique_ptr<TdmNFEFiscal> NovoNFe() override { return std::make_unique<TdmNFEFiscal>(nullptr); }
  QStringList Servicos() {
    QStringList r;
    for (const auto& p : servidor.Pedidos()) r << p.servico;
    return r;
  }
  // Trimmed so that a column padded with blanks compares equal to the plain status letter. A null
  // column gives an empty string.
  QString Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  // Each call reads the note again through Prepara, which is how the tests see a change in the
  // database. The window is not shown, so visibility is tested with isVisibleTo.
  std::unique_ptr<TfrmServicosNFEletronica> Janela(qint64 nuNota, bool direitoEspecial = false) {
    auto j = std::make_unique<TfrmServicosNFEletronica>(Nfe());
    j->Prepara(nuNota, false, direitoEspecial, QString());
    return j;
  }
  // Chooses a service as a click does; the last message when refused.
  QString Escolhe(TfrmServicosNFEletronica& j, int servico) {
    // Comparing the count before and after keeps an older message from being taken for the answer
    // to this click; with no new message the result is empty.
    const int antes = script.script.Texts().size();
    j.grpServicos->button(servico)->click();
    return script.script.Texts().size() > antes ? script.script.Texts().last() : QString();
  }
  // Works like Escolhe, for the send button. A question asked during the processing counts as a
  // message too, so its text can be what comes back.
  QString Processa(TfrmServicosNFEletronica& j) {
    const int antes = script.script.Texts().size();
    j.btnEnviar->click();
    return script.script.Texts().size() > antes ? script.script.Texts().last() : QString();
  }
  devices::TServidorNFeSimulado servidor;
  QTemporaryDir pasta;
  ui::ScopedScript script;
};

// Covers what may be chosen, what is checked again when sending, and which values the window keeps
// from its opening.
TEST_P(NfeJanela, EscolhaDeServicosEAberturaDPEC) {
  DuasCanetas(900, {{"STATUSNFE", "A"}});
  auto j = Janela(900);
  EXPECT_EQ(j->windowTitle(), U("Nota Fiscal Eletrônica - Número Único: 900"));
  EXPECT_EQ(j->Servico(), 0);
  // Cancelling is for the cancelled-notes window only; voiding shows its
  // group and the justification.
  EXPECT_EQ(Escolhe(*j, 5), U("Cancelamento de Nota deve ser chamado da tela de cancelamento."));
  // isVisible would be false for every control of a window not shown; isVisibleTo tells whether
  // the field would appear if the window were shown.
  EXPECT_FALSE(j->ediJustificativa->isVisibleTo(j.get()));
  // Left chosen after the refusal, it still sends nothing.
  j->ediJustificativa->setText(QStringLiteral("justificativa de quinze"));
  EXPECT_EQ(Processa(*j), U("Cancelamento de Nota deve ser chamado da tela de cancelamento."));
  EXPECT_EQ(Escolhe(*j, 4), QString());
  EXPECT_TRUE(j->grbInutilizacao->isVisibleTo(j.get()));
  EXPECT_TRUE(j->ediJustificativa->isVisibleTo(j.get()));
  EXPECT_EQ(Escolhe(*j, 2), QString());
  EXPECT_FALSE(j->grbInutilizacao->isVisibleTo(j.get()));
  // Without the cancel right both are refused by the user's record.
  dm->PodeCancelarNotas = false;
  EXPECT_EQ(Escolhe(*j, 4), U("Inutilização de Numeração proibida pelo cadastro de usuários."));
  EXPECT_EQ(Escolhe(*j, 5), U("Cancelamento de Nota proibida pelo cadastro de usuários."));
  // Selects by code instead of by a click, so the refusal that follows comes from the send
  // button's own check.
  j->SelecionaServico(4);
  EXPECT_EQ(Processa(*j), U("Inutilização de Numeração proibida pelo cadastro de usuários."));
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
  dm->PodeCancelarNotas = true;

  // A DPEC note not registered is sent as DPEC; the switch is read at
  // opening only.
  DuasCanetas(901, {{"STATUSNFE", ""}, {"TPEMISNFE", 4}, {"NUMNOTA", 124}});
  auto d = Janela(901);
  EXPECT_TRUE(d->Regras.EnviaComoDPEC);
  EXPECT_EQ(d->grpServicos->button(1)->text(), QStringLiteral("Enviar como DPEC"));
  // Changes the note behind the open window. The window d must go on with the empty status and the
  // DPEC label it read, while d2, opened afterwards, sees the registration.
  Exec(QStringLiteral("UPDATE TGFCAB SET NUMREGDPEC = '143000000000001', STATUSNFE = 'S' WHERE NUNOTA = 901"));
  EXPECT_TRUE(d->Regras.EnviaComoDPEC);
  EXPECT_EQ(d->Regras.StatusNFe, QString());
  auto d2 = Janela(901);
  EXPECT_FALSE(d2->Regras.EnviaComoDPEC);
  EXPECT_EQ(d2->grpServicos->button(1)->text(), U("Gerar Lote de Nota Fiscal Eletrônica"));
  // A note registered in DPEC queries its registration.
  d2->SelecionaServico(2);
  Processa(*d2);
  EXPECT_TRUE(Servicos().contains(QStringLiteral("sceConsultaDPEC"))) << Servicos().join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(Servicos().contains(QStringLiteral("nfeConsultaNF")));

  // A note that is no NF-e does not open.
  TOP(21, QStringLiteral("V"), {{"NFE", "M"}});
  Nota(902, 21, QStringLiteral("V"));
  // Built without the Janela helper so that only Prepara is inside the EXPECT_THROW.
  TfrmServicosNFEletronica outra(Nfe());
  EXPECT_THROW(outra.Prepara(902, false, false, QString()), Exception);
}

TEST_P(NfeJanela, SituacaoPerguntaEBuscaDeAutorizacao) {
  DuasCanetas(910, {{"STATUSNFE", "I"}});
  auto j = Janela(910);
  j->SelecionaServico(2);
  // An authority answer that approves this note's key, used twice below. It has to be handed to
  // the server again each time, since a canned answer serves one request.
  const QString aprovada = QStringLiteral("retConsSitNFe.versao=2.01\r\nretConsSitNFe.cStat=100\r\nretConsSitNFe.xMotivo=Autorizado\r\n"
                                          "retConsSitNFe.protNFe.infProt.cStat=100\r\nretConsSitNFe.protNFe.infProt.nProt=143000000000009\r\n"
                                          "retConsSitNFe.protNFe.infProt.chNFe=") +
                           QLatin1String(kChave) + QStringLiteral("\r\nretConsSitNFe.protNFe.infProt.dhRecbto=2026-12-04T08:00:00");
  // Answering No leaves the note as it was.
  servidor.RespostaUnica(QStringLiteral("nfeConsultaNF"), aprovada);
  // Queued before the click because the question comes up during the processing.
  script.script.Push(ui::mrNo);
  EXPECT_EQ(Processa(*j), U("A nota está \"Aprovada\" na SEFAZ e no sistema está \"Enviada\".\n\r"
                            "Deseja atualizar a nota para ficar com a mesma situação que está na SEFAZ?"));
  EXPECT_EQ(Cab(910, "STATUSNFE"), QStringLiteral("I"));
  EXPECT_TRUE(j->memMensagens->toPlainText().startsWith(U("Resposta da Consulta da Situação Atual da Nota")));
  // A note approved here is not asked about.
  EXPECT_EQ(j->Regras.PerguntaSituacao(QString()), QString());
  j->Regras.StatusNFe = QStringLiteral("A");
  EXPECT_EQ(j->Regras.PerguntaSituacao(aprovada), QString());
  j->Regras.StatusNFe = QStringLiteral("R");
  EXPECT_TRUE(j->Regras.PerguntaSituacao(aprovada).contains(U("\"Aguardando Correção\"")));
  // Yes brings the note to the authority's situation.
  j->Regras.StatusNFe = QStringLiteral("I");
  servidor.RespostaUnica(QStringLiteral("nfeConsultaNF"), aprovada);
  script.script.Push(ui::mrYes);
  Processa(*j);
  EXPECT_EQ(Cab(910, "STATUSNFE"), QStringLiteral("A"));

  // The batch result needs a note awaiting with its batch's receipt.
  DuasCanetas(911, {{"STATUSNFE", "R"}});
  auto r = Janela(911);
  r->SelecionaServico(6);
  EXPECT_EQ(Processa(*r), U("A Nota deve estar Aguardando Autoriz. ou Pendente de Retorno\n\r"
                            "e deve ter \"Número Recebimento do Lote\""));
  // A batch row without NUMRECEB: note 912 then has the right status and a batch, and lacks only
  // the receipt number.
  Insere(QStringLiteral("TGFLNF"), {{"NULOTE", 77}});
  DuasCanetas(912, {{"STATUSNFE", "E"}, {"NULOTENFE", 77}, {"NUMNOTA", 126}});
  EXPECT_EQ((Janela(912)->SelecionaServico(6), QString()), QString());
  auto semRecibo = Janela(912);
  semRecibo->SelecionaServico(6);
  EXPECT_TRUE(Processa(*semRecibo).startsWith(QStringLiteral("A Nota deve estar")));
  // The refusal has to come before the request, so the server must not have been asked for the
  // batch result.
  EXPECT_FALSE(Servicos().contains(QStringLiteral("nfeRetRecepcao")));

  // With it: the batch's return, whose summary shows in the messages
  // window, on red for the note the authority gave no expected answer.
  Exec(QStringLiteral("UPDATE TGFLNF SET NUMRECEB = '431000000000077' WHERE NULOTE = 77"));
  // A new window, so that it reads the receipt number just written.
  auto e = Janela(912);
  e->SelecionaServico(6);
  QString mensagens;
  bool vermelho = false;
  QTimer vigia;
  // The messages window is modal and holds up Processa until it is closed. The timer copies its
  // title, text and background before clicking OK, because they are checked after the window has
  // gone.
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (auto* m = qobject_cast<TfrmMensagensNFE*>(QApplication::activeModalWidget())) {
      mensagens = m->windowTitle() + QLatin1Char('|') + m->memMensagens->toPlainText();
      vermelho = m->memMensagens->palette().color(QPalette::Base) == QColor(Qt::red);
      dvtest::Foto(*m, "nfe_mensagens.png");
      m->btnOK->click();
    }
  });
  vigia.start(20);
  Processa(*e);
  vigia.stop();
  EXPECT_TRUE(mensagens.startsWith(U("Mensagens de Nota Fiscal Eletrônica|"))) << mensagens.toStdString();
  EXPECT_TRUE(mensagens.contains(QStringLiteral("Total de Notas Denegadas: 0"))) << mensagens.toStdString();
  EXPECT_TRUE(mensagens.contains(QStringLiteral("Total de Notas com Resposta não prevista: 1")));
  EXPECT_TRUE(vermelho);
}

// Calls the rules directly where the window cannot produce the case, and goes through the buttons
// elsewhere.
TEST_P(NfeJanela, JustificativaInutilizacaoEImpressao) {
  // The justification, trimmed first.
  struct CasoJ {
    const char* texto;
    const char* erro;
  };
  // The second text has 17 characters with its blanks but 14 without, so counting before trimming
  // would let it through. The third has exactly 15 after trimming and is accepted.
  for (const CasoJ& c : {CasoJ{"   ", "Justificativa deve ser informada."},
                         CasoJ{"  12345678901234 ", "Justificativa deve ter pelo menos 15 caracteres."},
                         CasoJ{" 123456789012345 ", ""}}) {
    // Passed as a variable because the check trims it in place; the caller goes on with the
    // trimmed text.
    QString t = QString::fromLatin1(c.texto);
    EXPECT_EQ(TRegrasServicosNFe::ValidaJustificativa(t).Texto, U(c.erro)) << c.texto;
    EXPECT_EQ(t, QString::fromLatin1(c.texto).trimmed());
  }

  // The voiding fields in their order, each refusal before any request.
  DuasCanetas(920, {{"STATUSNFE", "A"}});
  auto j = Janela(920);
  j->SelecionaServico(4);
  j->radServicosClick();
  EXPECT_EQ(Processa(*j), U("Preencha este campo com um valor válido existente no Banco de Dados!"));
  j->pesEmpresa->SetText(QStringLiteral("1"));
  // One step of the sequence: muda corrects or fills a field, and erro is the refusal then
  // expected.
  struct Caso {
    std::function<void()> muda;
    const char* erro;
  };
  // The steps build on each other: every change cures the previous refusal and exposes the next,
  // so they cannot be reordered. The numbers 10 to 9 are refused as an inverted range; 10 to 12
  // passes and leaves the short justification as the fault.
  const Caso casos[] = {
      {[] {}, "Dt.Movimento deve ser informada."},
      {[&] { j->datMov->SetValue(os::EncodeDate(2026, 12, 1)); }, "Modelo deve ser maior que zero."},
      {[&] { j->spiModelo->setValue(55); j->spiSerieNota->setValue(-1); }, "Série da Nota deve ser maior ou igual a zero."},
      {[&] { j->spiSerieNota->setValue(1); }, "Nota Inicial deve ser maior que zero."},
      {[&] { j->spiNotaInicial->setValue(10); }, "Nota Final deve ser maior que zero."},
      {[&] { j->spiNotaFinal->setValue(9); }, "Nota Inicial deve ser menor ou igual à Nota Final."},
      {[&] { j->spiNotaFinal->setValue(12); j->ediJustificativa->setText(QStringLiteral("curta")); },
       "Justificativa deve ter pelo menos 15 caracteres."},
  };
  for (const Caso& c : casos) {
    c.muda();
    EXPECT_EQ(Processa(*j), U(c.erro));
  }
  EXPECT_TRUE(servidor.Pedidos().isEmpty());
  // A spin box always holds a number, so an empty series cannot be entered in the window and the
  // rule is called directly.
  TRegrasServicosNFe::TInutilizacao semSerie{true, 1, os::EncodeDate(2026, 12, 1), 55, QString(), 1, 1, QString()};
  EXPECT_EQ(TRegrasServicosNFe::ValidaInutilizacao(semSerie).Texto, U("Série da Nota deve ser informada."));
  // Besides the text, the result names the field at fault, here the series.
  EXPECT_EQ(TRegrasServicosNFe::ValidaInutilizacao(semSerie).Foco, TRegrasServicosNFe::SerieNota);

  // A user tied to company 1 may not void numbers of company 2.
  Exec(QStringLiteral("INSERT INTO TSIEMP (CODEMP, NOMEFANTASIA) VALUES (2, 'OUTRA')"));
  // The tie to company 1 must be written before the window is prepared, since the user's
  // restriction is read from the record.
  Exec(QStringLiteral("UPDATE TSIUSU SET CODEMP = 1 WHERE CODUSU = 5"));
  auto restrita = Janela(920);
  const QList<QVariantMap> empresas = conv::Linhas(dm->dba, restrita->Regras.SqlEmpresas());
  // An ASSERT and not an EXPECT, because first() on an empty list is not valid.
  ASSERT_EQ(empresas.size(), 1);
  EXPECT_EQ(conv::Inteiro(empresas.first(), "CODEMP"), 1);
  QStringList memo;
  // Company 2 is not in the list the user can pick from, so it is handed straight to Executa. The
  // other fields are filled in acceptably, which leaves the company as the reason to refuse.
  TRegrasServicosNFe::TInutilizacao outra{true, 2, os::EncodeDate(2026, 12, 1), 55, QStringLiteral("1"), 1, 1,
                                          QStringLiteral("numeracao pulada no sistema")};
  EXPECT_THROW(restrita->Regras.Executa(TRegrasServicosNFe::Inutilizacao, memo, outra), Exception);
  EXPECT_TRUE(servidor.Pedidos().isEmpty());

  // Printing: a user who may not print from the central is refused for a
  // sale; otherwise the manager is asked unless the user is a stock manager
  // (or the opener gave the special rights).
  int perguntas = 0;
  bool autoriza = false;
  auto p = Janela(920);
  // Takes the place of the manager's authorisation: it counts the questions and always answers
  // with autoriza, which stays false. It refers to local variables, so these are declared before
  // the window that holds it.
  p->Regras.AutorizaGerente = [&] {
    ++perguntas;
    return autoriza;
  };
  p->SelecionaServico(3);
  p->Regras.ImpNFCentral = false;
  EXPECT_EQ(Processa(*p), U("Impressão proibida pelo cadastro de usuário."));
  p->Regras.ImpNFCentral = true;
  dm->GerenteCentral = false;
  // A refusal by the manager gives no message of its own; it shows in the question counted once
  // and in the memo left empty.
  EXPECT_EQ(Processa(*p), QString());
  EXPECT_EQ(perguntas, 1);
  EXPECT_TRUE(p->memMensagens->toPlainText().isEmpty());
  dm->GerenteCentral = true;
  // The user is a stock manager now, so the count stays at 1 and the printing goes ahead, writing
  // to the memo.
  Processa(*p);
  EXPECT_EQ(perguntas, 1);
  EXPECT_FALSE(p->memMensagens->toPlainText().isEmpty());
}

TEST_P(NfeJanela, NotaCanceladaPeloModulo) {
  const dvtest::PastaFotosGarantida fotos;
  // The cancelled note exists only in these two tables, with no TGFCAB row, so the window has to
  // take the key and protocol from here.
  Insere(QStringLiteral("TGFCAN"), {{"NUNOTA", 930}, {"NUMNOTA", 930}, {"CODEMP", 1}, {"SERIENOTA", "1"},
                                    {"DTNEG", DtHr(2026, 12, 1)}, {"CODPARC", 7}, {"CHAVENFE", kChave},
                                    {"NUMPROTOCNFE", "143260000000001"}});
  Insere(QStringLiteral("TGFCAB_EXC"),
         {{"NUNOTA", 930}, {"TIPMOV", "V"}, {"CODTIPOPER", 20}, {"DHTIPOPER", DtHr(2020, 1, 1)}});
  bool visto = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* j = qobject_cast<TfrmServicosNFEletronica*>(QApplication::activeModalWidget());
    // Lets the handler act on the window only once, since the timer may fire again before the
    // window has closed.
    if (!j || visto) return;
    visto = true;
    EXPECT_EQ(j->Servico(), 5);
    EXPECT_FALSE(j->radServicos->isEnabled());
    // This window is really shown by the module, so isVisible can be used here.
    EXPECT_TRUE(j->ediJustificativa->isVisible());
    EXPECT_TRUE(j->btnConsultarCancelada->isVisible());
    EXPECT_TRUE(j->Regras.StatusNFe.isEmpty());
    EXPECT_EQ(j->Regras.VersaoNFe, 0);
    j->btnConsultarCancelada->click();
    EXPECT_TRUE(j->memMensagens->toPlainText().startsWith(U("Resposta da Consulta da Situação Atual da Nota")))
        << j->memMensagens->toPlainText().toStdString();
    dvtest::Foto(*j, "nfe_servicos_cancelada.png");
    // Closes the modal window; without it ExibeServicosCancelada would not return.
    j->btnOK->click();
  });
  vigia.start(20);
  Nfe().ExibeServicosCancelada(930);
  vigia.stop();
  // The checks above run only if the window appeared; without this line a window that never opened
  // would let the test pass them by.
  EXPECT_TRUE(visto);
  EXPECT_EQ(Servicos(), QStringList{QStringLiteral("nfeConsultaNF")});
  // A number without a cancelled-note record is refused.
  Nfe().ExibeServicosCancelada(931);
  EXPECT_EQ(script.script.Texts().last(),
            U("Configurações desta Nota Cancelada não permitem uso de Nota Fiscal Eletrônica."));
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeJanela, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace janelaServicos_test
