// Card payment through the card-client library against the simulated
// library: scripted dialogues, the receipt and transaction files, the
// recovery at start, and the rules of the library's dialogs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <deque>

#include "platform/devices/SiTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/sitef/regrasSiTEF.h"
#include "pos/sitef/sitef.h"

namespace {
namespace sitef_test {

using dispositivos::TSiTEFSimulado;
using num::Decimal;
using Passo = TSiTEFSimulado::Passo;

// Dereferences the parse result unchecked, so the literal has to be valid decimal text.
Decimal D(const char* t) { return *Decimal::DeTexto(QString::fromLatin1(t)); }

// The operator, scripted: what each reading window answers.
class TelaTeste : public ISiTEFTela {
 public:
  std::deque<std::pair<int, QString>> campos;  // result, typed text (the password for field 500)
  std::deque<std::pair<int, int>> menus;       // result, option
  QList<QStringList> consultas;
  QStringList rotulos;
  bool painel = false, cancelaNoPainel = false;
  // Presses Cancelar only while the waiting panel is up and the test asked for it, so the
  // cancellation falls at the step that shows the panel.
  void Mostra() override {
    if (painel && cancelaNoPainel && Cancelar) Cancelar();  // "&Cancelar" pressed while the PIN pad waits
  }
  void MostraPainelCancelar(bool mostra) override { painel = mostra; }
  void MostraMensagem(const QString& t) override {
    if (!t.isEmpty()) rotulos << t;
  }
  // Any result other than mrOk returns at once and leaves the values untouched. Otherwise the text
  // passes through the real reading rules, so padding and upper-casing are part of the tested
  // path. For a password the supervisor is fixed as ana and the script supplies just the password.
  int LeCampo(sitef::TRegrasLeitura& r, QString& valor, QString& supervisor) override {
    const auto [res, texto] = campos.front();
    campos.pop_front();
    if (res != ui::mrOk) return res;
    sitef::TRegrasLeitura::Entrada e;
    if (r.Painel == sitef::PainelLeitura::Senha) {
      e.supervisor = QStringLiteral("ana");
      e.senha = texto;
    } else {
      e.texto = texto;
    }
    EXPECT_TRUE(r.Resposta(e, valor, supervisor));
    return ui::mrOk;
  }
  int LeCheque(int, QString& dados) override {
    dados = QStringLiteral("1:CMC7");
    return ui::mrOk;
  }
  int ExibeMenu(const QString&, int& opcao) override {
    const auto [res, o] = menus.front();
    menus.pop_front();
    opcao = o;
    return res;
  }
  void ExibeConsulta(const QStringList& linhas) override { consultas << linhas; }
};

// Builds a configured module over a simulated library, with scripted dialogs and a temporary
// program folder. Member order matters: sitef is declared last and so destroyed first, while the
// simulator and the dialogs it uses still exist. The pointer tela does not own the screen; the
// module does.
class SiTEFBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir().mkpath(Pasta("dlls"));
    // The settings have to be in place before FormCreate, which configures the library with them.
    const QString s = QStringLiteral("TEF");
    os::SettingsStore::WriteString(s, QStringLiteral("EnderecoIP"), QStringLiteral("sitef.loja.local"));
    os::SettingsStore::WriteString(s, QStringLiteral("IDLoja"), QStringLiteral("00000001"));
    os::SettingsStore::WriteString(s, QStringLiteral("IDTerminal"), QStringLiteral("QV000007"));
    os::SettingsStore::WriteString(s, QStringLiteral("PathDLLs"), Pasta("dlls"));
    os::SettingsStore::WriteString(s, QStringLiteral("MensagemPinPad"), QStringLiteral("LOJA DO BAIRRO - BEM VINDO"));
    os::SettingsStore::WriteString(s, QStringLiteral("ParamAdic"), QStringLiteral("[Param=1]"));
    // Set before the module is created, because FormCreate may already show a message, as it does
    // for an unconfigured terminal.
    ui::SetUi(&dialogos);
    auto t = std::make_unique<TelaTeste>();
    // The pointer is kept before ownership passes to the module, so that tests can still script
    // the screen.
    tela = t.get();
    sitef = std::make_unique<TSiTEF>(simulado.Biblioteca(), std::move(t));
    sitef->SetDiretorioPrograma(Pasta("prog"));
    sitef->FormCreate();
    // The payment number becomes the extension of the receipt and transaction files, here .001.
    sitef->NroPagamento = 1;
  }
  // The interaction is a member of the fixture, so the global pointer to it is cleared before it
  // is destroyed.
  void TearDown() override { ui::SetUi(nullptr); }
  QString Pasta(const char* p) const { return tmp.filePath(QString::fromLatin1(p)); }
  QString Tef(const QString& arq) const { return QDir(Pasta("prog")).filePath(QStringLiteral("TEF/") + arq); }
  // One fixed sale of 25.90 on coupon 123, started at 10:30:00. The start time is what later
  // identifies the sale to the library, apart from the transaction time that the library reports.
  void Venda() {
    sitef->EfetuaTransacao(QStringLiteral("123"), QStringLiteral("CAIXA 1"), QDateTime(QDate(2026, 12, 18), QTime(10, 30, 0)),
                           D("25.9"));
  }

  QTemporaryDir tmp;
  TSiTEFSimulado simulado;
  ui::ScriptedInteraction dialogos;
  TelaTeste* tela = nullptr;
  std::unique_ptr<TSiTEF> sitef;
};

// ---- scripted dialogues ----
class SiTEFRoteiro : public SiTEFBase {};

TEST_F(SiTEFRoteiro, VendaComComprovantesEConfirmacao) {
  EXPECT_TRUE(sitef->DLLCarregada);
  // The configuration is the first call recorded, made by FormCreate in SetUp.
  EXPECT_EQ(simulado.Chamadas.value(0),
            QStringLiteral("ConfiguraIntSiTefInterativoEx(sitef.loja.local|00000001|QV000007|0|[Param=1])"));
  // The message is split after 16 characters, the first part being "LOJA DO BAIRRO -". The space
  // that follows stays at the head of the second part.
  EXPECT_EQ(simulado.MensagemPinPad, QStringLiteral("LOJA DO BAIRRO -| BEM VINDO"));
  // Each step gives a command, a field number, the length limits and a text. Command 0 hands over
  // a value to store, 1 shows a message, 21 opens a menu, 30 reads a field and 20 asks a yes or no
  // question. The answers queued below must follow the order in which these steps ask for them.
  simulado.Roteiro = {{1, -1, 0, 0, QStringLiteral("Aguarde. Processando")},
                      {21, -1, 0, 0, QStringLiteral("Credito;Debito")},
                      {0, 100, 0, 0, QStringLiteral("0003")},
                      {30, 505, 1, 2, QStringLiteral("Numero de parcelas")},
                      {0, 131, 0, 0, QStringLiteral("125")},
                      {0, 132, 0, 0, QStringLiteral("1")},
                      {0, 133, 0, 0, QStringLiteral("NSU1")},
                      {0, 134, 0, 0, QStringLiteral("HOST1")},
                      {0, 105, 0, 0, QStringLiteral("20261218103005")},
                      {0, 4029, 0, 0, QStringLiteral("150")},
                      {20, -1, 0, 0, QStringLiteral("Confirma a transacao?")},
                      {0, 121, 0, 0, QStringLiteral("L1\nL2\n")},
                      {0, 122, 0, 0, QStringLiteral("L3\nL4\nSEM QUEBRA")}};
  tela->menus = {{ui::mrOk, 1}};
  tela->campos = {{ui::mrOk, QStringLiteral("3")}};
  dialogos.Push(ui::mrYes);
  Venda();
  EXPECT_TRUE(sitef->TransacaoEfetuada);
  // The continuations are kept apart from Chamadas, so the start of the sale is still the last
  // call there. The amount goes with a comma and two decimals, the date and time as bare digits.
  EXPECT_EQ(simulado.Chamadas.last(),
            QStringLiteral("IniciaFuncaoSiTefInterativo(0|25,90|123|20261218|103000|CAIXA 1|{TipoTratamento=4})"));
  // The answers handed back: the menu's option, the instalments, the Yes.
  EXPECT_EQ(simulado.Respostas.value(1), QStringLiteral("1"));
  EXPECT_EQ(simulado.Respostas.value(3), QStringLiteral("03"));
  EXPECT_EQ(simulado.Respostas.value(10), QStringLiteral("0"));
  EXPECT_TRUE(tela->rotulos.contains(QStringLiteral("Aguarde.\r\n Processando")));
  // Set by the modality 0003 of field 100, not by the option chosen in the menu.
  EXPECT_EQ(sitef->TipoOperacao, 3);
  EXPECT_EQ(sitef->QtdParcelas, 3);
  EXPECT_EQ(sitef->NomeRedeTransacao(), QStringLiteral("VISANET"));
  EXPECT_EQ(sitef->Bandeira, QStringLiteral("VISA"));
  EXPECT_EQ(sitef->NSUSiTEF, QStringLiteral("NSU1"));
  // Field 4029 comes in cents without a separator, so 150 is 1.50.
  EXPECT_EQ(sitef->ValorDesconto, D("1.5"));
  // Two receipt copies in one file with three blank lines between them. Text after the last line
  // break is dropped, which is why SEM QUEBRA does not appear.
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("COMPROVANTE.001"))),
            (QStringList{"L1", "L2", " ", " ", " ", "L3", "L4"}));
  // The record that recovery relies on: coupon, transaction time from field 105, host number,
  // first receipt line, and S when the confirmation question was answered.
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("TRANSACAO.001"))),
            (QStringList{"123", "2026-12-18T10:30:05", "HOST1", "L1", "S"}));

  // The 1 confirms. The time sent is 103000, when the sale started, and not the 10:30:05 written
  // in the file. Once confirmed, both files are removed, so recovery finds nothing to settle.
  sitef->Confirma();
  EXPECT_EQ(simulado.Chamadas.last(), QStringLiteral("FinalizaTransacaoSiTefInterativo(1|123|20261218|103000)"));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("TRANSACAO.001"))));
  EXPECT_FALSE(QFileInfo::exists(Tef(QStringLiteral("COMPROVANTE.001"))));

  // The next transaction starts with nothing of this one's.
  simulado.Roteiro = {{0, 100, 0, 0, QStringLiteral("0003")}, {0, 121, 0, 0, QStringLiteral("X\n")}};
  Venda();
  EXPECT_TRUE(sitef->ValorDesconto.Zero());
  EXPECT_FALSE(sitef->ConfirmacaoRespondida);
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("TRANSACAO.001"))).value(4), QStringLiteral("N"));
}

// Cancel at a menu: the library is told (-1) and the sale ends silently.
TEST_F(SiTEFRoteiro, CancelamentosESupervisor) {
  // The second step is there to show that it is not reached: the dialogue ends once -1 is sent.
  // The first 0 opens the dialogue and the -1 answers the menu.
  simulado.Roteiro = {{21, -1, 0, 0, QStringLiteral("A;B")}, {0, 100, 0, 0, QStringLiteral("0003")}};
  tela->menus = {{ui::mrCancel, 0}};
  EXPECT_THROW(Venda(), EAbort);
  EXPECT_EQ(simulado.Continuacoes, (QList<int>{0, -1}));
  EXPECT_TRUE(dialogos.shown.empty());
  EXPECT_FALSE(sitef->TransacaoEfetuada);

  // "Retornar" goes back one step (flag 1).
  simulado.Continuacoes.clear();
  // The same question appears twice because the library repeats it after a step back. The flags
  // are 0 to start, 1 for the return and 0 for the accepted 12.
  simulado.Roteiro = {{30, 512, 0, 4, QStringLiteral("Codigo")}, {30, 512, 0, 4, QStringLiteral("Codigo")}};
  tela->campos = {{ui::mrRetry, QString()}, {ui::mrOk, QStringLiteral("12")}};
  Venda();
  EXPECT_EQ(simulado.Continuacoes, (QList<int>{0, 1, 0}));

  // A supervisor the module refuses cancels the sale after one message.
  simulado.Continuacoes.clear();
  // The callback receives the supervisor in upper case, ana becoming ANA, and the password as
  // typed. The false answer leads to one message and a -1 to the library.
  simulado.Roteiro = {{30, 500, 1, 8, QStringLiteral("Senha do supervisor")}, {0, 100, 0, 0, QStringLiteral("0003")}};
  tela->campos = {{ui::mrOk, QStringLiteral("segredo")}};
  QString supervisor, senha;
  sitef->OnValidarSenha = [&](const QString& s, const QString& p) {
    supervisor = s;
    senha = p;
    return false;
  };
  EXPECT_THROW(Venda(), EAbort);
  EXPECT_EQ(supervisor, QStringLiteral("ANA"));
  EXPECT_EQ(senha, QStringLiteral("segredo"));
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Operação não permitida para este usuário.")});
  EXPECT_EQ(simulado.Continuacoes, (QList<int>{0, -1}));

  // A refusal of the authoriser is shown, then the silent end.
  dialogos.shown.clear();
  simulado.Roteiro = {};
  // The dialogue itself runs to its end here and the refusal comes from the final return code. The
  // message is shown first, and the sale then ends with EAbort, which asks the caller for no
  // message of its own.
  simulado.RetornoFinal = 5;
  simulado.Roteiro = {{0, 100, 0, 0, QStringLiteral("0003")}};
  EXPECT_THROW(Venda(), EAbort);
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Negada pelo autorizador.")});
}

// Cancel pressed on the waiting panel: a question the library still asks is
// not put to the operator, and the sale ends silently.
TEST_F(SiTEFRoteiro, CancelarNoPainelDeEspera) {
  // Makes the simulator continue its script after a cancellation, as needed to reach the question.
  // Step 23 brings the waiting panel where the cancel is pressed, and the following question gets
  // -1 without any dialog.
  simulado.SegueAposCancelar = true;
  simulado.Roteiro = {{23, -1, 0, 0, QString()}, {20, -1, 0, 0, QStringLiteral("Imprimir comprovante?")}};
  simulado.RetornoFinal = -2;
  tela->cancelaNoPainel = true;
  EXPECT_THROW(Venda(), EAbort);
  EXPECT_EQ(simulado.Continuacoes, (QList<int>{0, -1, -1}));
  EXPECT_TRUE(dialogos.shown.empty());
  EXPECT_FALSE(sitef->ConfirmacaoRespondida);
}

// A receipt reprint is neither confirmed nor undone with the library.
TEST_F(SiTEFRoteiro, ReimpressaoNaoVaiABiblioteca) {
  // The script holds just the receipt text and no modality, so TipoOperacao stays 0. Desfaz shows
  // its message but must leave the number of library calls unchanged.
  simulado.Roteiro = {{0, 121, 0, 0, QStringLiteral("RE-IMPRESSAO\nCUPOM\n")}};
  Venda();
  EXPECT_EQ(sitef->TipoOperacao, 0);
  const int chamadas = simulado.Chamadas.size();
  sitef->Desfaz();
  EXPECT_EQ(simulado.Chamadas.size(), chamadas);
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Impressão não Concluída. Repetir o processo.")});
}

// The station's simulator stands in for the library when none is given.
TEST_F(SiTEFRoteiro, SimuladorDaEstacao) {
  // The setting is needed while the module is being created and goes back to N right after, so
  // that it does not reach other tests.
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("Simulador"), QStringLiteral("S"));
  // The station's simulator is shared by the process, so it is emptied both before and after use.
  TSiTEFSimulado::Padrao().Limpa();
  // The screen has no scripted answers, so the station's default dialogue must not ask for a menu
  // option or a field.
  TSiTEF s(nullptr, std::make_unique<TelaTeste>());
  s.SetDiretorioPrograma(Pasta("prog"));
  s.FormCreate();
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("Simulador"), QStringLiteral("N"));
  ASSERT_TRUE(s.DLLCarregada);
  s.NroPagamento = 2;
  s.EfetuaTransacao(QStringLiteral("9"), QStringLiteral("OP"), QDateTime::currentDateTime(), D("10"));
  EXPECT_TRUE(s.TransacaoEfetuada);
  EXPECT_EQ(s.NomeRedeTransacao(), QStringLiteral("VISANET"));
  EXPECT_EQ(os::ReadTextLines(Tef(QStringLiteral("COMPROVANTE.002"))).size(), 7);
  s.Confirma();
  EXPECT_TRUE(TSiTEFSimulado::Padrao().Chamadas.last().startsWith(QStringLiteral("FinalizaTransacaoSiTefInterativo(1|9|")));
  TSiTEFSimulado::Padrao().Limpa();
}

// ---- recovery at start ----
class SiTEFRecuperacao : public SiTEFBase {
 protected:
  void Pendente(int n, const QStringList& linhas) {
    QDir().mkpath(Tef(QString()));
    // The number is padded to three digits, 2 giving TRANSACAO.002, to match the names that the
    // module looks for.
    os::WriteTextLines(Tef(QStringLiteral("TRANSACAO.%1").arg(n, 3, 10, QLatin1Char('0'))), linhas);
  }
  // Keeps the finalisations alone, leaving out the configuration call made in SetUp.
  QStringList Finalizacoes() const {
    return simulado.Chamadas.filter(QStringLiteral("FinalizaTransacaoSiTefInterativo"));
  }
};

TEST_F(SiTEFRecuperacao, ComImpressaoPendenteConfirma) {
  // Written in the order 2, 1 but finalised as 1, 2: the file number sets the order, not the time
  // of writing.
  Pendente(2, {"55", "2026-12-18T09:00:00", "H2", "L"});
  Pendente(1, {"55", "18/12/2026 08:59:58", "H1", "L"});  // the old regional form
  // The pending print mark is what turns the outcome into a confirmation. These files have no
  // fifth line, and without the mark such transactions are undone, as the next test shows.
  sitef->GravaImpressaoPendente();
  sitef->RecuperaPendentes();
  EXPECT_EQ(Finalizacoes(), (QStringList{"FinalizaTransacaoSiTefInterativo(1|55|20261218|085958)",
                                         "FinalizaTransacaoSiTefInterativo(1|55|20261218|090000)"}));
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Última transação foi confirmada.\nFavor reimprimir o último cupom.\n"
                                                         "Para Cielo utilizar os 6 ultimos digitos.\nNSU: H1\nNSU: H2\n")});
  // The pending print mark has to go together with the transaction files, or the next start would
  // confirm again.
  EXPECT_TRUE(QDir(Tef(QString())).entryList(QDir::Files).isEmpty());
}

TEST_F(SiTEFRecuperacao, SemImpressaoPendenteDesfazAvisandoUmaVez) {
  // A file with no fifth line and one with N are both undone, with code 0. Two transactions still
  // give a single message.
  Pendente(1, {"55", "2026-12-18T09:00:00", "H1", "L"});
  Pendente(2, {"55", "2026-12-18T09:01:00", "H2", "L", "N"});
  sitef->RecuperaPendentes();
  EXPECT_EQ(Finalizacoes().size(), 2);
  EXPECT_TRUE(Finalizacoes().first().startsWith(QStringLiteral("FinalizaTransacaoSiTefInterativo(0|")));
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Ultima transação não foi efetuada. Favor reter o Cupom.")});

  // A transaction whose question was answered is confirmed, alone.
  dialogos.shown.clear();
  simulado.Chamadas.clear();
  // The outcome is decided per file: S sends 1 and N sends 0 in the same pass. The closing message
  // lists the NSU of both.
  Pendente(3, {"56", "2026-12-18T09:02:00", "H3", "L", "S"});
  Pendente(4, {"57", "2026-12-18T09:03:00", "H4", "L", "N"});
  sitef->RecuperaPendentes();
  EXPECT_EQ(Finalizacoes(), (QStringList{"FinalizaTransacaoSiTefInterativo(1|56|20261218|090200)",
                                         "FinalizaTransacaoSiTefInterativo(0|57|20261218|090300)"}));
  EXPECT_EQ(dialogos.Texts().last(),
            QStringLiteral("Transação foi efetuada.\nFavor reimprimir o último cupom.\nNSU: H3\nNSU: H4\n"));
}

// ---- creation without settings or library ----
TEST_F(SiTEFRoteiro, SemConfiguracaoOuBiblioteca) {
  // One empty setting is enough to make the configuration incomplete. The notice comes at
  // creation, and a later sale then fails with its own error.
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("IDTerminal"), QString());
  dialogos.shown.clear();
  TSiTEF semConfig(simulado.Biblioteca(), std::make_unique<TelaTeste>());
  semConfig.FormCreate();
  EXPECT_FALSE(semConfig.ConfiguracaoCompleta());
  EXPECT_EQ(dialogos.Texts(), QStringList{QStringLiteral("Este terminal ainda não foi configurado para operações SiTEF.")});
  try {
    semConfig.EfetuaTransacao(QStringLiteral("1"), QStringLiteral("OP"), QDateTime::currentDateTime(), D("1"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Operação cancelada.\r\nCLISITEF32I.DLL não carregada.\r\n"
                                          "Esta DLL é necessária para o funcionamento do TEF Dedicado."));
  }
  // Uses the configured module from SetUp, so the refusals come from the arguments: a zero amount
  // here and an empty coupon number below.
  EXPECT_THROW(sitef->EfetuaTransacao(QStringLiteral("1"), QStringLiteral("OP"), QDateTime::currentDateTime(), D("0")),
               Exception);
  EXPECT_THROW(sitef->EfetuaTransacao(QString(), QStringLiteral("OP"), QDateTime::currentDateTime(), D("1")), Exception);
}

// ---- tables ----
TEST(SiTEFTabelas, ModalidadeRedeBandeiraEMensagens) {
  // FormCreate is not called, because the tables and conversions checked here work without a
  // loaded library.
  TSiTEF s(std::make_shared<dispositivos::TBibliotecaSimulada>(QStringLiteral("x")), std::make_unique<TelaTeste>());
  const std::tuple<const char*, int, const char*> modalidades[] = {
      {"0200", 4, "7"}, {"0100", 4, "8"}, {"0000", 2, ""}, {"0003", 3, ""}, {"0099", 3, ""}, {"0036", 1, ""}, {"9999", 1, ""}};
  for (const auto& [m, tipo, sub] : modalidades) {
    // Cleared on each turn so that an 8 left by modality 0100 is not taken for the result of a
    // later one that sets no subtype.
    s.SubtipoVenda.clear();
    s.DefineModalidade(QString::fromLatin1(m));
    EXPECT_EQ(s.TipoOperacao, tipo) << m;
    EXPECT_EQ(s.SubtipoVenda, QString::fromLatin1(sub)) << m;
  }
  EXPECT_THROW(s.DefineModalidade(QStringLiteral("  ")), Exception);
  s.DefineFuncao(19);
  EXPECT_EQ(s.TipoOperacao, 1);
  s.DefineFuncao(2053);
  EXPECT_EQ(s.TipoOperacao, 4);
  EXPECT_EQ(TSiTEF::NomeRede(QStringLiteral("125")), QStringLiteral("VISANET"));
  EXPECT_EQ(TSiTEF::NomeRede(QStringLiteral("9")), QStringLiteral("TECBAN"));
  EXPECT_EQ(TSiTEF::NomeRede(QStringLiteral("51")), QStringLiteral("HIPERCARD"));
  // An unknown network comes back as its code, whereas an unknown card brand gives an empty name.
  EXPECT_EQ(TSiTEF::NomeRede(QStringLiteral("777")), QStringLiteral("777"));
  EXPECT_EQ(TSiTEF::NomeBandeira(QStringLiteral("2")), QStringLiteral("MASTERCARD"));
  EXPECT_EQ(TSiTEF::NomeBandeira(QStringLiteral("9")), QString());
  // A break goes in after a full stop followed by a space. The closing dots of Processando... and
  // the stop in v.5 are not followed by one, so those texts stay whole.
  EXPECT_EQ(TSiTEF::QuebraMensagem(QStringLiteral("Passe o cartao. Aguarde")), QStringLiteral("Passe o cartao.\r\n Aguarde"));
  EXPECT_EQ(TSiTEF::QuebraMensagem(QStringLiteral("Processando...")), QStringLiteral("Processando..."));
  EXPECT_EQ(TSiTEF::QuebraMensagem(QStringLiteral("CliSiTef v.5 ok")), QStringLiteral("CliSiTef v.5 ok"));
  s.ArmazenaValor(4029, QStringLiteral("150"));
  EXPECT_EQ(s.ValorDesconto, D("1.5"));
  // A transaction time that does not convert keeps the server's.
  const QDateTime servidor(QDate(2026, 1, 2), QTime(3, 4, 5));
  s.DataHoraServidor = [&] { return servidor; };
  // Month 13 does not convert, so the server's time is used. A valid value arriving later still
  // replaces it.
  s.ArmazenaValor(105, QStringLiteral("20261318"));
  EXPECT_EQ(s.DataHoraTransacao, servidor);
  s.ArmazenaValor(105, QStringLiteral("20261218103005"));
  EXPECT_EQ(s.DataHoraTransacao, QDateTime(QDate(2026, 12, 18), QTime(10, 30, 5)));
}

TEST(SiTEFTabelas, LeituraDeCampos) {
  // The rules object keeps state between fields: the choice made in field 501 decides the mask of
  // the next field 502. The order of the Prepara calls below therefore matters.
  sitef::TRegrasLeitura r;
  r.Prepara(502, 11, QStringLiteral("CPF"), 11);
  // The mask is the CNPJ one in spite of the length 11, so the length does not select it.
  EXPECT_EQ(r.Mascara, QStringLiteral("00.000.000/0000-00;0;_"));  // no choice yet
  r.Prepara(501, 0, QString(), 0);
  EXPECT_EQ(r.Painel, sitef::PainelLeitura::Escolha);
  EXPECT_EQ(r.Opcao1, QStringLiteral("CPF"));
  r.Prepara(502, 11, QString(), 11);
  EXPECT_EQ(r.Mascara, QStringLiteral("000.000.000-00;0;_"));
  r.Prepara(501, 0, QString(), 0);
  // Set after Prepara, as the window does when the operator picks an option. Index 1 is the second
  // option; left alone, the first, CPF, applies.
  r.OpcaoMarcada = 1;  // the operator chose "CNPJ"
  r.Prepara(502, 14, QString(), 14);
  EXPECT_EQ(r.Mascara, QStringLiteral("00.000.000/0000-00;0;_"));
  r.Prepara(506, 4, QString(), 4);
  EXPECT_EQ(r.Mascara, QStringLiteral("!00/00;0;_"));
  r.Prepara(513, 8, QString(), 8);
  EXPECT_EQ(r.Mascara, QStringLiteral("!00/00/0000;0;_"));
  r.Prepara(503, 10, QString(), 10);
  EXPECT_EQ(r.Mascara, QStringLiteral("!\\(00\\)0000-0000;0;_"));

  QString valor, sup;
  // The arguments are type, maximum, minimum and text, while Prepara takes the text before the
  // minimum. The value is cleared first so that a result of the previous case cannot pass, and the
  // date is fixed so that the default below does not depend on today.
  const auto texto = [&](int tipo, int max, int min, const char* t) {
    r.Prepara(tipo, max, QString(), min);
    sitef::TRegrasLeitura::Entrada e;
    e.texto = QString::fromLatin1(t);
    valor.clear();
    return r.Resposta(e, valor, sup, QDate(2026, 12, 18));
  };
  // The instalment count is filled to two digits. A blank one raises an error even with a minimum
  // of 0.
  EXPECT_TRUE(texto(505, 2, 1, "3"));
  EXPECT_EQ(valor, QStringLiteral("03"));
  EXPECT_THROW(texto(505, 2, 0, " "), Exception);
  EXPECT_FALSE(texto(512, 6, 4, "12"));  // shorter than the minimum: the window stays
  // An empty answer to field 141 takes the date passed in, written as day, month and year.
  EXPECT_TRUE(texto(141, 8, 8, ""));
  EXPECT_EQ(valor, QStringLiteral("18122026"));
  r.Prepara(500, 6, QString(), 1);
  sitef::TRegrasLeitura::Entrada senha;
  // The supervisor is missing first and then the password, and each gap raises an error. Both
  // values are trimmed and the name is put in upper case.
  EXPECT_THROW(r.Resposta(senha, valor, sup), Exception);
  senha.supervisor = QStringLiteral(" joao ");
  EXPECT_THROW(r.Resposta(senha, valor, sup), Exception);
  senha.senha = QStringLiteral("123 ");
  ASSERT_TRUE(r.Resposta(senha, valor, sup));
  EXPECT_EQ(sup, QStringLiteral("JOAO"));
  EXPECT_EQ(valor, QStringLiteral("123"));
  // An amount is read from the entry's decimal and not from its text. Left unset it answers 0,00
  // rather than an empty value.
  r.Prepara(146, 10, QString(), 0);
  sitef::TRegrasLeitura::Entrada quantia;
  r.Resposta(quantia, valor, sup);
  EXPECT_EQ(valor, QStringLiteral("0,00"));
  quantia.valor = D("1234.5");
  r.Resposta(quantia, valor, sup);
  EXPECT_EQ(valor, QStringLiteral("1.234,50"));
  r.Prepara(510, 0, QString(), 0);
  r.Resposta({}, valor, sup);
  EXPECT_EQ(valor, QStringLiteral("1"));
  r.Prepara(509, 0, QString(), 0);
  r.OpcaoMarcada = 1;
  r.Resposta({}, valor, sup);
  EXPECT_EQ(valor, QStringLiteral("1"));
}

TEST(SiTEFTabelas, ChequeMenuEConfiguracao) {
  // The 0: marks typed data. The parts are zero-filled to widths 3, 3, 4, 1, 10, 1, 6 and 1, so
  // they read 001, 001, 0012, 5, 0000000123, 6, 000045 and 7.
  sitef::CamposCheque c{"1", "1", "12", "5", "123", "6", "45", "7"};
  EXPECT_EQ(sitef::DadosChequeDigitado(c), QStringLiteral("0:00100100125000000012360000457"));
  int falho = -1;
  // A field of blanks counts as empty. The index of the failing field is filled in before the
  // exception leaves, counting from 0, so the account is 4.
  c.conta = QStringLiteral(" ");
  try {
    sitef::DadosChequeDigitado(c, &falho);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Preencha o campo Conta."));
  }
  EXPECT_EQ(falho, 4);
  // Data from the reader gets the prefix 1: and loses its outer blanks; the inner marks stay.
  EXPECT_EQ(sitef::DadosChequeLeitora(QStringLiteral(" <123<456> ")), QStringLiteral("1:<123<456>"));
  EXPECT_THROW(sitef::DadosChequeLeitora(QString()), Exception);

  int altura = 0;
  // The empty entry is skipped without using up a tag, so four options remain and Outro has tag 4
  // at index 3. Buttons stand 33 apart: 3 x 33 = 99 for Outro, then 132 and 165 for the two fixed
  // buttons.
  const auto botoes = sitef::MontaMenu(QStringLiteral("Credito;Debito;;Voucher;Outro"), &altura);
  ASSERT_EQ(botoes.size(), 6);
  EXPECT_EQ(botoes[3].caption, QStringLiteral("&Outro"));
  EXPECT_EQ(botoes[3].tag, 4);
  EXPECT_EQ(botoes[3].topo, 99);
  EXPECT_EQ(botoes[4].caption, QStringLiteral("&Cancelar"));
  EXPECT_EQ(botoes[4].topo, 132);
  EXPECT_EQ(botoes[5].caption, QStringLiteral("&Retornar"));
  EXPECT_EQ(botoes[5].topo, 165);
  EXPECT_EQ(botoes[5].tag, -1);
  EXPECT_EQ(altura, 233);

  sitef::ConfigSiTEF cfg{QStringLiteral("192.168.0.10"), QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("Ola"),
                         QStringLiteral("/opt/pinpad"), 1, QString()};
  // Just outside the range on both sides, and a text that is not a number; the three share one
  // message.
  for (const char* t : {"0", "900", "x"}) {
    cfg.NumeroTerminal = QString::fromLatin1(t);
    try {
      sitef::GravaConfigSiTEF(cfg);
      ADD_FAILURE() << t;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Informe valores entre 1 e 899 para o Código Loja e para o Número do Terminal."));
    }
  }
  cfg.NumeroTerminal = QStringLiteral("7");
  // Refused forms: an address with two groups, a group above 255, an underscore in a name and a
  // leading hyphen. The accepted list below adds IPv6 and a bare host name.
  for (const char* ip : {"192.168", "10.0.0.300", "host_mau", "-x.com"}) {
    cfg.EnderecoIP = QString::fromLatin1(ip);
    EXPECT_THROW(sitef::GravaConfigSiTEF(cfg), Exception) << ip;
  }
  for (const char* ip : {"192.168.0.10", "fe80::1", "sitef", "sitef.loja.com.br"})
    EXPECT_TRUE(sitef::EnderecoServidorValido(QString::fromLatin1(ip))) << ip;
  cfg.EnderecoIP = QStringLiteral("fe80::1");
  // The address is valid again here, so the refusal comes from the empty store code.
  cfg.CodLoja = QString();
  EXPECT_THROW(sitef::GravaConfigSiTEF(cfg), Exception);
  cfg.CodLoja = QStringLiteral("12");
  cfg.ParamAdic = sitef::LeConfigSiTEF().ParamAdic;  // as the window read it
  os::SettingsStore::WriteString(QStringLiteral("TEF"), QStringLiteral("ParamAdic"), QStringLiteral("[Loja=X]"));
  cfg.ParamAdic = QStringLiteral("[Loja=X]");
  sitef::GravaConfigSiTEF(cfg);
  const sitef::ConfigSiTEF lida = sitef::LeConfigSiTEF();
  // The typed 7 is stored as QV and six digits and the store code as eight digits. Reading turns
  // the terminal back into three digits, 007, so the stored and the displayed forms differ.
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("IDTerminal")), QStringLiteral("QV000007"));
  EXPECT_EQ(os::SettingsStore::ReadString(QStringLiteral("TEF"), QStringLiteral("IDLoja")), QStringLiteral("00000012"));
  EXPECT_EQ(lida.NumeroTerminal, QStringLiteral("007"));
  EXPECT_EQ(lida.ParamAdic, QStringLiteral("[Loja=X]"));
  EXPECT_EQ(lida.TipoLeituraCheque, 1);
  os::SettingsStore::DeleteValue(QStringLiteral("TEF"), QStringLiteral("ParamAdic"));
  // With the setting removed and an empty parameter saved, reading gives the default text instead
  // of an empty one.
  cfg.ParamAdic = QString();
  sitef::GravaConfigSiTEF(cfg);
  EXPECT_EQ(sitef::LeConfigSiTEF().ParamAdic, QStringLiteral("[VersaoAutomacaoCielo=Tovrela ;10]"));
}

}  // namespace sitef_test
}  // namespace
