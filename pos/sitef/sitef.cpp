/*
 * Runs card payments through the client library, which leads the dialogue. IniciaFuncao opens a
 * transaction, then ExecutaInterativo calls the library in a loop, carries out the command it
 * returns and hands the answer back through buffer_, until the result is no longer 10000.
 * ArmazenaValor sorts the returned values into fields, and Confirma or Desfaz closes the
 * transaction. Files in the TEF folder outlive the process, so RecuperaPendentes can settle a
 * payment after an interruption. The library has to be loaded before any of this, which FormCreate
 * does.
 */
#include "pos/sitef/sitef.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "platform/Exception.h"
#include "platform/devices/BibliotecaFornecedor.h"
#include "platform/devices/SiTEFSimulado.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/Regional.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/Dialogs.h"
#include "pos/tef/tef.h"

using dispositivos::ArgFornecedor;
using dispositivos::ArgsFornecedor;

namespace {
namespace sitef_cpp {

const QString kDLL = QStringLiteral("CLISITEF32I.DLL");
const QString kDLLNaoCarregada =
    QStringLiteral("CLISITEF32I.DLL não carregada.\r\nEsta DLL é necessária para o funcionamento do TEF Dedicado.");
// Room for 20000 bytes of text and a closing zero. The library is told this size on each round.
constexpr int kTamanhoBuffer = 20001;

// A static inside the function is built on first use, so a factory can be registered even while
// other files' static objects are being built. It is empty until RegistraTelaSiTEF runs.
std::function<std::unique_ptr<ISiTEFTela>()>& Fabrica() {
  static std::function<std::unique_ptr<ISiTEFTela>()> f;
  return f;
}

// Without a window: every reading is cancelled.
class TelaSemJanela : public ISiTEFTela {
 public:
  // mrCancel sets Cancelado in TSiTEF, so the next round tells the library to stop instead of
  // waiting for an answer that cannot come.
  int LeCampo(sitef::TRegrasLeitura&, QString&, QString&) override { return ui::mrCancel; }
  int LeCheque(int, QString&) override { return ui::mrCancel; }
  int ExibeMenu(const QString&, int&) override { return ui::mrCancel; }
  void ExibeConsulta(const QStringList&) override {}
};

// 0 and 10000 give an empty text, which IniciaFuncao takes as nothing to show. Other positive
// codes mean a refusal by the authoriser, and codes below -5 share one text.
QString TextoResultado(int r) {
  switch (r) {
    case -1: return QStringLiteral("Módulo não inicializado.");
    case -2: return QStringLiteral("Operação cancelada pelo operador.");
    case -3: return QStringLiteral("Fornecida uma modalidade inválida.");
    case -4: return QStringLiteral("Falta de memória para rodar a função.");
    case -5: return QStringLiteral("Sem comunicação com o SiTef.");
    default: break;
  }
  if (r > 0 && r != 10000) return QStringLiteral("Negada pelo autorizador.");
  if (r < -5) return QStringLiteral("Erros detectados internamente pela rotina.");
  return {};
}

bool DizAprovado(const QString& t) {
  const QString u = t.toUpper();
  return u.contains(QLatin1String("TRANSACAO OK")) || u.contains(QLatin1String("APROVADA"));
}

// Tries the plain notation, then the station's regional one. An empty result is left to the
// caller: ArmazenaValor raises for fields 130 and 4029 and keeps the old value for 142.
std::optional<num::Decimal> Numero(const QString& t) {
  if (auto v = num::Decimal::DeTexto(t.trimmed())) return v;
  return num::Decimal::DeTextoRegional(t.trimmed());
}

}  // namespace sitef_cpp
}  // namespace

namespace sitef {
void RegistraTelaSiTEF(std::function<std::unique_ptr<ISiTEFTela>()> fabrica) { sitef_cpp::Fabrica() = std::move(fabrica); }

// One letter per argument, in call order: "i" an integer, "p" a text or buffer, "o" an integer the
// library fills in. A change in the argument lists built below needs the same change here.
QHash<QString, QByteArray> AssinaturasCliSiTEF() {
  return {{QStringLiteral("ConfiguraIntSiTefInterativoEx"), "pppip"},
          {QStringLiteral("IniciaFuncaoSiTefInterativo"), "ipppppp"},
          {QStringLiteral("ContinuaFuncaoSiTefInterativo"), "oooopii"},
          {QStringLiteral("FinalizaTransacaoSiTefInterativo"), "ippp"},
          {QStringLiteral("VerificaPresencaPinPad"), ""},
          {QStringLiteral("EscreveMensagemPermanentePinPad"), "p"},
          {QStringLiteral("LeCartaoDireto"), "pp"},
          {QStringLiteral("InterrompeLeCartaoDireto"), ""}};
}
}  // namespace sitef

// The library may be null, in which case CarregaDLL finds one. The window is the one given, else
// the registered factory's, else the stub, so tela_ is not null afterwards and is used without a
// test.
TSiTEF::TSiTEF(std::shared_ptr<dispositivos::TBibliotecaFornecedor> biblioteca, std::unique_ptr<ISiTEFTela> tela)
    : biblioteca_(std::move(biblioteca)), tela_(std::move(tela)), dirPrograma_(os::ProgramFolder()) {
  if (!tela_ && sitef_cpp::Fabrica()) tela_ = sitef_cpp::Fabrica()();
  if (!tela_) tela_ = std::make_unique<sitef_cpp::TelaSemJanela>();
  tela_->Cancelar = [this] { btnCancelarClick(); };
  buffer_ = QByteArray(sitef_cpp::kTamanhoBuffer, '\0');
  // The database server's time when the central module is connected, else
  // the station's clock, to whole seconds.
  DataHoraServidor = [] {
    if (DmTSIExiste()) return os::ToQDateTime(DmTSI().DataHoraServidor());
    QDateTime agora = QDateTime::currentDateTime();
    agora.setTime(QTime(agora.time().hour(), agora.time().minute(), agora.time().second()));
    return agora;
  };
}

TSiTEF::~TSiTEF() = default;

QString TSiTEF::DiretorioTEF() const { return QDir(dirPrograma_).filePath(QStringLiteral("TEF")) + QLatin1Char('/'); }

// The payment number, padded to three digits, becomes the extension: "TRANSACAO." with payment 2
// gives TRANSACAO.002. RecuperaPendentes reads the number back from there.
QString TSiTEF::Arquivo(const QString& prefixo) const {
  return DiretorioTEF() + prefixo + QStringLiteral("%1").arg(NroPagamento, 3, 10, QLatin1Char('0'));
}

// The text is cut one byte short of the buffer, counted after conversion to code page 1252, and
// the buffer is zeroed first. So a closing zero remains and nothing of a longer earlier text
// follows it.
void TSiTEF::EscreveBuffer(const QString& texto) {
  const QByteArray b = os::ToCp1252(texto).left(sitef_cpp::kTamanhoBuffer - 1);
  buffer_.fill('\0');
  std::copy(b.begin(), b.end(), buffer_.begin());
}

QString TSiTEF::LeBuffer() const {
  const int fim = buffer_.indexOf('\0');
  return os::FromCp1252(fim < 0 ? buffer_ : buffer_.left(fim));
}

// Each step needs the one before: settings, library, configuration, PIN pad. Missing settings or a
// missing library only bring a warning, and the program goes on; EfetuaTransacao refuses later
// because DLLCarregada is false.
void TSiTEF::FormCreate() {
  CarregaConfiguracao();
  const bool configurado = !EnderecoIP.trimmed().isEmpty() && !IDLoja.trimmed().isEmpty() &&
                           !IDTerminal.trimmed().isEmpty() && !PathDLLs.trimmed().isEmpty();
  if (!configurado) {
    ui::MessageDlg(QStringLiteral("Este terminal ainda não foi configurado para operações SiTEF."), ui::MsgDlgType::Warning,
                   ui::mbOK);
  } else if (!CarregaDLL()) {
    ui::MessageDlg(sitef_cpp::kDLLNaoCarregada, ui::MsgDlgType::Warning, ui::mbOK);
  } else if (ConfiguraSiTEF() == 0) {
    tela_->MostraBotoesIniciais();
    VerificaPinPad();
  }
  Comprovante.clear();
  LimpaDados();
}

void TSiTEF::CarregaConfiguracao() {
  using os::SettingsStore;
  const QString s = tef::kSecao;
  EnderecoIP = SettingsStore::ReadString(s, QStringLiteral("EnderecoIP"));
  IDLoja = SettingsStore::ReadString(s, QStringLiteral("IDLoja"));
  IDTerminal = SettingsStore::ReadString(s, QStringLiteral("IDTerminal"));
  MensagemPinPad = SettingsStore::ReadString(s, QStringLiteral("MensagemPinPad"));
  PathDLLs = SettingsStore::ReadString(s, QStringLiteral("PathDLLs"));
  ParamAdic = SettingsStore::ReadString(s, QStringLiteral("ParamAdic"));
  TipoLeituraCheque = static_cast<int>(SettingsStore::ReadInteger(s, QStringLiteral("TipoLeituraCheque"), 0));
}

// Reads the store again, so settings saved since the start count at once. The PIN pad message and
// ParamAdic may be empty.
bool TSiTEF::ConfiguracaoCompleta() {
  CarregaConfiguracao();
  return !EnderecoIP.trimmed().isEmpty() && !IDLoja.trimmed().isEmpty() && !IDTerminal.trimmed().isEmpty() &&
         !PathDLLs.trimmed().isEmpty();
}

// DLLCarregada turns true only once the library is open and the six functions below are found. A
// library given to the constructor or opened by an earlier call is used again. A load that raises
// Exception is reported as false.
bool TSiTEF::CarregaDLL() {
  DLLCarregada = false;
  try {
    if (!biblioteca_) {
      if (tef::UsaSimuladorTEF()) {
        biblioteca_ = dispositivos::TSiTEFSimulado::Padrao().Biblioteca();
      } else {
        // By its absolute path only: never the system's search, never a
        // change of the current folder.
        const QString caminho =
            dispositivos::LocalizaBibliotecaFornecedor(sitef_cpp::kDLL, os::ProgramFolder(), dispositivos::PastaSistemaFornecedor());
        biblioteca_ = std::make_shared<dispositivos::TBibliotecaNativa>(caminho, sitef::AssinaturasCliSiTEF());
      }
    }
  } catch (const Exception&) {
    return false;
  }
  // The two LeCartaoDireto functions have signatures but are not required here, so a library
  // without them still counts as loaded.
  for (const QString& f : {QStringLiteral("ConfiguraIntSiTefInterativoEx"), QStringLiteral("IniciaFuncaoSiTefInterativo"),
                           QStringLiteral("ContinuaFuncaoSiTefInterativo"), QStringLiteral("FinalizaTransacaoSiTefInterativo"),
                           QStringLiteral("VerificaPresencaPinPad"), QStringLiteral("EscreveMensagemPermanentePinPad")})
    if (!biblioteca_->Existe(f)) return false;
  DLLCarregada = true;
  return true;
}

// Returns the library's code, 0 for success. A failure raises nothing: it puts its text in the
// label, and the caller decides what to do. Calling this before CarregaDLL has succeeded does
// raise.
int TSiTEF::ConfiguraSiTEF() {
  if (!DLLCarregada) throw Exception(sitef_cpp::kDLLNaoCarregada);
  ArgsFornecedor a{ArgFornecedor::T(EnderecoIP), ArgFornecedor::T(IDLoja), ArgFornecedor::T(IDTerminal), ArgFornecedor::I(0),
                   ArgFornecedor::T(ParamAdic)};
  const int r = biblioteca_->Chama(QStringLiteral("ConfiguraIntSiTefInterativoEx"), a);
  QString texto;
  switch (r) {
    case 0: break;
    case 1: texto = QStringLiteral("Endereço IP inválido ou não resolvido."); break;
    case 2: texto = QStringLiteral("Código da loja inválido."); break;
    case 3: texto = QStringLiteral("Código de terminal invalido."); break;
    case 6: texto = QStringLiteral("Erro na inicialização do Tcp/Ip."); break;
    case 7: texto = QStringLiteral("Falta de memória."); break;
    case 8: texto = QStringLiteral("Não encontrou a CliSiTef ou ela está com problemas."); break;
    default: texto = QStringLiteral("Erro desconhecido."); break;
  }
  if (r != 0) {
    TextoRotulo = texto;
    tela_->MostraMensagem(texto);
  }
  return r;
}

void TSiTEF::VerificaPinPad() {
  // The PIN-pad libraries' folder is the library's business: it is checked,
  // never made the process's current folder.
  if (!QFileInfo(PathDLLs.trimmed()).isDir())
    throw Exception(QStringLiteral("Não foi possível acessar o diretório das DLLs do PinPad [%1].").arg(PathDLLs));
  ArgsFornecedor nada;
  const int r = biblioteca_->Chama(QStringLiteral("VerificaPresencaPinPad"), nada);
  // Only 1 means that a PIN pad answered, and only then is the permanent message sent. The other
  // results warn and return normally, unlike a missing folder, which raises above.
  if (r == 1) {
    ArgsFornecedor a{ArgFornecedor::T(sitef::MensagemPinPadFormatada(MensagemPinPad))};
    biblioteca_->Chama(QStringLiteral("EscreveMensagemPermanentePinPad"), a);
    return;
  }
  const QString aviso = r == -1  ? QStringLiteral("Biblioteca de acesso ao PinPad não encontrada.")
                        : r == 0 ? QStringLiteral("Não existe um PinPad conectado ao micro.")
                                 : QStringLiteral("Erros detectados internamente pela rotina ou\r\npela biblioteca de acesso ao PinPad.");
  ui::MessageDlg(aviso, ui::MsgDlgType::Warning, ui::mbOK);
}

// Sets the neutral state of a new transaction: type 4, one instalment, no interval. The coupon,
// date and time are cleared too, so IniciaFuncao must call this before it fills them.
void TSiTEF::LimpaDados() {
  TipoOperacao = 4;
  PrimeiraParcelaAVista = MesAberto = TransacaoEfetuada = AvisoExibido = false;
  QtdParcelas = 1;
  IntervaloParcelas = 0;
  ValorTroco = {};
  Rede.clear();
  NomeRedeAutorizadora.clear();
  SubtipoVenda.clear();
  Mensagem.clear();
  CupomFiscal.clear();
  DataFiscal.clear();
  HoraFiscal.clear();
  SupervisorInformado.clear();
  Valor111.clear();
  TextoRotulo.clear();
  tela_->MostraMensagem(QString());
  Comprovante.clear();
}

void TSiTEF::EfetuaTransacao(const QString& cupom, const QString& operador, const QDateTime& dataHora, num::Decimal valor) {
  if (!DLLCarregada) throw Exception(QStringLiteral("Operação cancelada.\r\n") + sitef_cpp::kDLLNaoCarregada);
  // The destructor closes the window on each way out, exceptions from the steps below included.
  struct Fecha {
    ISiTEFTela* t;
    ~Fecha() { t->Fecha(); }
  } fecha{tela_.get()};
  tela_->Mostra();
  // Set before the dialogue starts, because ExibeMensagem adds it to the payment-method prompt.
  // LimpaDados leaves it alone.
  ValorFormatado = valor.TextoRegional(2, false);
  const int r = IniciaFuncao(0, cupom, operador, dataHora, valor);
  // 10000 means the library wants the interactive loop, and 0 leaves nothing more to do. Any other
  // code is shown and ends in EAbort, so the caller need not report it again.
  if (r == 10000) {
    ExecutaInterativo();
  } else if (r != 0) {
    Mensagem = TextoRotulo;
    ui::MessageDlg(Mensagem, ui::MsgDlgType::Error, ui::mbOK);
    throw EAbort();
  }
}

int TSiTEF::IniciaFuncao(int funcao, const QString& cupom, const QString& operador, const QDateTime& dataHora,
                         num::Decimal valor) {
  LimpaDados();
  // What the last transaction answered or granted is not this one's.
  ConfirmacaoRespondida = false;
  ValorDesconto = {};
  // The checks stand between LimpaDados and the library call: a refusal leaves the fields cleared
  // and no transaction opened.
  if (valor.Zero()) throw Exception(QStringLiteral("Valor da operação deve ser diferente de ZERO."));
  if (cupom.isEmpty()) throw Exception(QStringLiteral("Número do cupom fiscal deve ser informado."));
  if (operador.isEmpty()) throw Exception(QStringLiteral("Operador deve ser informado."));
  // Kept in fields because FinalizaTransacao passes them to the library again. 5 March 2024,
  // 14:07:09 becomes "20240305" and "140709".
  CupomFiscal = cupom;
  DataFiscal = dataHora.toString(QStringLiteral("yyyyMMdd"));
  HoraFiscal = dataHora.toString(QStringLiteral("HHmmss"));
  ArgsFornecedor a{ArgFornecedor::I(funcao),          ArgFornecedor::T(valor.TextoRegional(2, false)),
                   ArgFornecedor::T(CupomFiscal),     ArgFornecedor::T(DataFiscal),
                   ArgFornecedor::T(HoraFiscal),      ArgFornecedor::T(operador),
                   ArgFornecedor::T(QStringLiteral("{TipoTratamento=4}"))};
  const int r = biblioteca_->Chama(QStringLiteral("IniciaFuncaoSiTefInterativo"), a);
  const QString texto = sitef_cpp::TextoResultado(r);
  if (!texto.isEmpty()) {
    TextoRotulo = texto;
    tela_->MostraMensagem(texto);
  }
  return r;
}

// Each round sends the previous answer, in buffer_ and continua, and receives the next command.
// continua is 0 to go on, 1 to go back and -1 to cancel. Result 0 ends the loop normally; any
// result other than 0 and 10000 leaves through EAbort.
void TSiTEF::ExecutaInterativo() {
  int resultado = 10000;
  Cancelado = false;
  Aprovado = false;
  ExibeErro = true;
  painelCancelar_ = false;
  int continua = 0;
  // processEvents below lets other windows handle input during the loop, so the caller is switched
  // off first. The guard switches it on again on each way out, EAbort included.
  if (HabilitaChamador) HabilitaChamador(false);
  struct Reabilita {
    TSiTEF* s;
    ~Reabilita() {
      if (s->HabilitaChamador) s->HabilitaChamador(true);
    }
  } reabilita{this};
  while (resultado == 10000) {
    LimpaTeclado();
    // Repaints and pending clicks are handled here, between two library calls; without this the
    // window would look frozen while the library is polled.
    QCoreApplication::processEvents();
    tela_->Mostra();
    // Passes on what the last command's window left behind. Retornar is tested second, so it wins
    // over a cancel, and is used up at once; Cancelado stays set until a later command resets it.
    if (Cancelado) continua = -1;
    if (Retornar) {
      Retornar = false;
      continua = 1;
    }
    // The order must match "oooopii" in the signature table: command, field type, minimum,
    // maximum, buffer, buffer size, continue flag.
    ArgsFornecedor a{ArgFornecedor::S(), ArgFornecedor::S(), ArgFornecedor::S(), ArgFornecedor::S(),
                     ArgFornecedor::B(sitef_cpp::kTamanhoBuffer), ArgFornecedor::I(sitef_cpp::kTamanhoBuffer),
                     ArgFornecedor::I(continua)};
    a[4].texto = buffer_;
    resultado = biblioteca_->Chama(QStringLiteral("ContinuaFuncaoSiTefInterativo"), a);
    // The text may come back with another length. Padding with zeros or cutting restores the fixed
    // size that EscreveBuffer copies into.
    buffer_ = a[4].texto.leftJustified(sitef_cpp::kTamanhoBuffer, '\0', true);
    continua = 0;
    // The mask keeps the low 16 bits of each length, read as an unsigned number from 0 to 65535.
    const int comando = a[0].inteiro, tipoCampo = a[1].inteiro, minimo = a[2].inteiro & 0xFFFF,
              maximo = a[3].inteiro & 0xFFFF;
    // Command 22 is judged by the label shown before it. This must happen ahead of the switch,
    // which uses Aprovado and clears the label.
    if (TipoOperacao == 1 && comando == 22) Aprovado = sitef_cpp::DizAprovado(TextoRotulo);
    if (resultado == 10000) {
      const QString buffer = LeBuffer();
      switch (comando) {
        case 0: ArmazenaValor(tipoCampo, buffer); break;
        case 1:
        case 2:
        case 3:
        case 4: ExibeMensagem(buffer); break;
        case 11:
        case 12:
        case 13:
        case 14:
          TextoRotulo.clear();
          tela_->MostraMensagem(QString());
          Mensagem.clear();
          break;
        case 20:
          // With the cancel panel up and a cancel already given, the question is not asked and the
          // buffer stays as received.
          if (!(painelCancelar_ && Cancelado)) {
            const bool sim = ui::MessageDlg(buffer, ui::MsgDlgType::Confirmation, ui::mbYesNo) == ui::mrYes;
            // Yes is "0" and No is "1". Either answer sets ConfirmacaoRespondida, which
            // GravaTransacao saves and RecuperaPendentes takes as a reason to confirm.
            EscreveBuffer(sim ? QStringLiteral("0") : QStringLiteral("1"));
            ArmazenaValor(tipoCampo, LeBuffer());
            ConfirmacaoRespondida = true;
          }
          break;
        case 21: {
          const QString opcao = ExibeMenu(buffer);
          // An empty option means cancel or return: the buffer is left alone and the next round's
          // continua tells the library.
          if (!opcao.isEmpty()) EscreveBuffer(opcao);
          break;
        }
        case 22:
          // In a type 1 operation the text that follows an approval is a listing and gets its own
          // window. Aprovado is used up, so a later text needs a new approval.
          if (TipoOperacao == 1 && Aprovado) {
            ExibeConsulta(buffer);
            Aprovado = false;
          } else {
            LiberaEntrada();
            ui::MessageDlg(buffer, ui::MsgDlgType::Information, ui::mbOK);
            TextoRotulo.clear();
            tela_->MostraMensagem(QString());
          }
          break;
        case 23:
          // The cancel travels in continua, so Cancelado can be cleared; left set, it would also
          // cancel the commands that follow. painelCancelar_ is set after the call, because
          // AguardaCancelamento opens the panel only while it is false.
          continua = AguardaCancelamento();
          painelCancelar_ = true;
          Cancelado = false;
          break;
        case 30: {
          const QString resposta = LeCampo(tipoCampo, maximo, buffer, minimo);
          // The flags decide, not the text, since a confirmed answer may be empty. After cancel or
          // return nothing is stored.
          if (!Cancelado && !Retornar) {
            EscreveBuffer(resposta);
            ArmazenaValor(tipoCampo, resposta);
          }
          break;
        }
        case 31: {
          const QString dados = LeCheque();
          if (!Cancelado && !Retornar) EscreveBuffer(dados);
          break;
        }
        case 34: {
          // Read as field 146, which Prepara maps to the amount panel, but stored under the field
          // type the library sent.
          const QString resposta = LeCampo(146, maximo, buffer, minimo);
          if (!Cancelado && !Retornar) {
            EscreveBuffer(resposta);
            ArmazenaValor(tipoCampo, resposta);
          }
          break;
        }
        default: break;
      }
    } else if (resultado >= -5 && resultado <= -1) {
      Mensagem = sitef_cpp::TextoResultado(resultado);
    } else if (resultado > 0) {
      Mensagem = sitef_cpp::TextoResultado(resultado);
    } else if (resultado < -5) {
      // Results below -5 show no message box here, though they still leave through EAbort.
      ExibeErro = false;
    }
    if (TipoOperacao == 1 && comando == 1) Aprovado = sitef_cpp::DizAprovado(LeBuffer());
    if (resultado != 10000 && resultado != 0) {
      // An operation the operator cancelled ends silently.
      if (ExibeErro && !Cancelado) ui::MessageDlg(Mensagem, ui::MsgDlgType::Error, ui::mbOK);
      // Leaving here skips everything after the loop: TransacaoEfetuada stays false and no
      // TRANSACAO file is written for this operation.
      throw EAbort();
    }
    // The panel stays up over a run of commands 23 and goes away with the first other command.
    if (painelCancelar_ && comando != 23) {
      tela_->MostraPainelCancelar(false);
      painelCancelar_ = false;
    }
    // The password is checked before the next round would send it on. After a refusal Cancelado
    // makes that round send -1, and ExibeErro keeps the library's result from bringing a second
    // message.
    if (!Cancelado && tipoCampo == 500 && OnValidarSenha) {
      if (!OnValidarSenha(SupervisorInformado, LeBuffer())) {
        Cancelado = true;
        ui::MessageDlg(QStringLiteral("Operação não permitida para este usuário."), ui::MsgDlgType::Error, ui::mbOK);
        ExibeErro = false;
      }
    }
  }
  TransacaoEfetuada = true;
  if (TipoOperacao != 0) GravaTransacao();
  if (!Comprovante.isEmpty()) {
    QDir().mkpath(DiretorioTEF());
    os::WriteTextLines(Arquivo(QStringLiteral("COMPROVANTE.")), Comprovante);
    // May set type 0 for a reprint. From then on Confirma and Desfaz leave the library alone, and
    // Mensagem is cleared below.
    VerificaReimpressao();
  }
  // A cancel still set when the library has finished counts as an aborted operation, but by now
  // TransacaoEfetuada is set and the files are written.
  if (Cancelado) throw EAbort();
  // PecasComQuebra takes only lines closed by a line break, hence the one added at the end;
  // without it the last line would be lost.
  if (TipoOperacao == 1)
    ExibeConsulta(Comprovante.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  else if (TipoOperacao == 0)
    Mensagem.clear();
}

// Sorts a value by the library's field number; numbers without a case are ignored. Besides the
// library's own data, the operator's answers from ExecutaInterativo pass through here.
void TSiTEF::ArmazenaValor(int tipoCampo, const QString& valor) {
  switch (tipoCampo) {
    case 19:
    case 36:
    case 2053: DefineFuncao(tipoCampo); break;
    case 100: DefineModalidade(valor); break;
    case 102: Rede = valor; break;
    case 105: {
      // The server's time is the fallback. It gives way only to a valid text of 14 digits such as
      // "20240305140709".
      DataHoraTransacao = DataHoraServidor();
      const QDateTime d = QDateTime::fromString(valor.trimmed(), QStringLiteral("yyyyMMddHHmmss"));
      if (d.isValid()) DataHoraTransacao = d;
      break;
    }
    case 111: Valor111 = valor; break;
    case 135: Valor135 = valor; break;
    case 120:
      // Shown only while no receipt text has arrived.
      if (Comprovante.isEmpty()) ui::MessageDlg(valor, ui::MsgDlgType::Information, ui::mbOK);
      break;
    case 121:
    case 122: AdicionaComprovante(valor); break;
    case 130:
      if (auto v = sitef_cpp::Numero(valor)) ValorTroco = *v;
      else throw EConvertError(QStringLiteral("'%1' não é um valor numérico válido.").arg(valor));
      break;
    case 131: NomeRedeAutorizadora = NomeRede(valor); break;
    case 132: Bandeira = NomeBandeira(valor); break;
    case 133: NSUSiTEF = valor; break;
    case 134: NSUHost = valor; break;
    case 140: Data140 = QDate::fromString(valor.trimmed(), QStringLiteral("yyyyMMdd")); break;
    case 141: Data141 = QDate::fromString(valor.trimmed(), QStringLiteral("yyyyMMdd")); break;
    case 142:
      if (auto v = sitef_cpp::Numero(valor)) Valor142 = *v;
      break;
    case 505: QtdParcelas = valor.trimmed().toInt(); break;
    case 507: PrimeiraParcelaAVista = valor == QLatin1String("0"); break;
    case 508: IntervaloParcelas = valor.trimmed().toInt(); break;
    case 509: MesAberto = valor == QLatin1String("0"); break;
    case 4029: {
      const auto v = sitef_cpp::Numero(valor);
      if (!v) throw EConvertError(QStringLiteral("'%1' não é um valor numérico válido.").arg(valor));
      // The value counts hundredths: "1250" becomes 12.50.
      ValorDesconto = v->Dividido(num::Decimal::Inteiro(100)).Arredonda(2);
      break;
    }
    default: break;
  }
}

// The field number itself serves as the mode code: 19 and 36 give type 1, 2053 falls to type 4,
// and none of them sets a subtype.
void TSiTEF::DefineFuncao(int tipoCampo) { DefineModalidade(QString::number(tipoCampo)); }

// The type comes from the first four characters read as a number, the subtype from the first two.
// "01" gives type 3 and subtype "8"; "0100" reads as 100 and gives type 4, again with subtype "8".
// Empty or non-numeric text raises.
void TSiTEF::DefineModalidade(const QString& texto) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) throw Exception(QStringLiteral("Tipo de Operação não foi retornado pela DLL."));
  bool ok = false;
  const int quatro = t.left(4).toInt(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(t.left(4)));
  switch (quatro) {
    case 0: TipoOperacao = 2; break;
    case 1:
    case 2:
    case 3:
    case 99: TipoOperacao = 3; break;
    case 19:
    case 36:
    case 9999: TipoOperacao = 1; break;
    default: TipoOperacao = 4; break;
  }
  const int dois = t.left(2).toInt(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(t.left(2)));
  if (dois == 1) SubtipoVenda = QStringLiteral("8");
  if (dois == 2) SubtipoVenda = QStringLiteral("7");
}

// A code without a name here, or one that is not a number, comes back unchanged, so there is still
// something to show.
QString TSiTEF::NomeRede(const QString& codigo) {
  bool ok = false;
  switch (codigo.trimmed().toInt(&ok)) {
    case 1:
    case 9: return QStringLiteral("TECBAN");
    case 4:
    case 125:
    case 181: return QStringLiteral("VISANET");
    case 5: return QStringLiteral("REDECARD");
    case 6: return QStringLiteral("AMEX");
    case 21: return QStringLiteral("BANRISUL");
    case 51: return QStringLiteral("HIPERCARD");
    default: return codigo;
  }
}

// Unlike NomeRede, an unknown code gives an empty text.
QString TSiTEF::NomeBandeira(const QString& codigo) {
  switch (codigo.trimmed().toInt()) {
    case 1: return QStringLiteral("VISA");
    case 2: return QStringLiteral("MASTERCARD");
    case 3: return QStringLiteral("DINERS");
    case 4: return QStringLiteral("AMEX");
    case 5: return QStringLiteral("SOLLO");
    case 6: return QStringLiteral("SIDECARD (REDECARD)");
    case 7: return QStringLiteral("PRIVATE LABEL (REDECARD)");
    case 8: return QStringLiteral("REDESHOP");
    case 10: return QStringLiteral("FININVEST");
    case 12: return QStringLiteral("HIPERCARD");
    default: return {};
  }
}

// The name from field 131 comes first; the value of field 102 stands in while that one is empty.
QString TSiTEF::NomeRedeTransacao() const { return NomeRedeAutorizadora.isEmpty() ? Rede : NomeRedeAutorizadora; }

// A line counts only when a line break closes it: "A\r\nB\n" gives A and B, but in "A\nB" the B is
// left out. Empty lines are kept, and a carriage return before the break is removed.
QStringList TSiTEF::PecasComQuebra(const QString& texto) {
  QStringList linhas;
  int inicio = 0;
  for (int i = 0; i < texto.size(); ++i) {
    if (texto[i] != QLatin1Char('\n')) continue;
    QString linha = texto.mid(inicio, i - inicio);
    if (linha.endsWith(QLatin1Char('\r'))) linha.chop(1);
    linhas << linha;
    inicio = i + 1;
  }
  return linhas;
}

// Fields 121 and 122 each add a part here. The spacer lines go between parts, not before the first
// one.
void TSiTEF::AdicionaComprovante(const QString& texto) {
  if (!Comprovante.isEmpty())
    for (int i = 0; i < LinhasEntreVias; ++i) Comprovante << QStringLiteral(" ");
  Comprovante << PecasComQuebra(texto);
}

// Breaks after the first full stop only. Texts with "..." or "v." stay whole, since there the stop
// need not end a sentence.
QString TSiTEF::QuebraMensagem(const QString& texto) {
  if (texto.contains(QLatin1String("...")) || texto.contains(QLatin1String("v.")) || !texto.contains(QLatin1Char('.')))
    return texto;
  QString t = texto;
  t.insert(t.indexOf(QLatin1Char('.')) + 1, QStringLiteral("\r\n"));
  return t;
}

// Mensagem keeps the library's text, while TextoRotulo may also carry the amount. The label is
// what ExecutaInterativo examines for an approval.
void TSiTEF::ExibeMensagem(const QString& texto) {
  Mensagem = QuebraMensagem(texto);
  TextoRotulo = Mensagem;
  if (Mensagem.contains(QLatin1String("Selecione a forma de pagamento")))
    TextoRotulo += QStringLiteral(" para o valor: ") + ValorFormatado;
  tela_->MostraMensagem(TextoRotulo);
}

void TSiTEF::ExibeConsulta(const QString& texto) {
  if (texto.trimmed().isEmpty()) return;
  tela_->ExibeConsulta(PecasComQuebra(texto));
}

int TSiTEF::AguardaCancelamento() {
  if (!painelCancelar_) tela_->MostraPainelCancelar(true);
  return Cancelado ? -1 : 0;
}

// Returns the chosen number as text, or an empty text with one of the two flags set: mrRetry means
// return, and any result other than mrOk and mrRetry counts as cancel. The flags are cleared first
// because the loop reads them right afterwards. LeCheque and LeCampo follow the same pattern.
QString TSiTEF::ExibeMenu(const QString& opcoes) {
  LiberaEntrada();
  Cancelado = Retornar = false;
  int escolhida = 0;
  const int r = tela_->ExibeMenu(opcoes, escolhida);
  if (r == ui::mrOk) return QString::number(escolhida);
  if (r == ui::mrRetry)
    Retornar = true;
  else
    Cancelado = true;
  return {};
}

QString TSiTEF::LeCheque() {
  Cancelado = Retornar = false;
  QString dados;
  const int r = tela_->LeCheque(TipoLeituraCheque, dados);
  if (r == ui::mrOk) return dados;
  if (r == ui::mrRetry)
    Retornar = true;
  else
    Cancelado = true;
  return {};
}

// leitura_ must be prepared before the window opens, since the window works from it. The same
// object serves all fields, which is how the document kind chosen in 501 reaches the mask of 502.
QString TSiTEF::LeCampo(int tipoCampo, int maximo, const QString& prompt, int minimo) {
  leitura_.Prepara(tipoCampo, maximo, prompt, minimo);
  ExibeMensagem(prompt);
  Cancelado = Retornar = false;
  QString valor, supervisor;
  const int r = tela_->LeCampo(leitura_, valor, supervisor);
  if (r == ui::mrOk) {
    // Kept for OnValidarSenha, which the loop calls with the password once this field has been
    // read.
    if (tipoCampo == 500) SupervisorInformado = supervisor;
    return valor;
  }
  if (r == ui::mrRetry)
    Retornar = true;
  else
    Cancelado = true;
  return {};
}

void TSiTEF::VerificaReimpressao() {
  for (const QString& l : Comprovante)
    if (l.contains(QLatin1String("RE-IMPRESSAO"))) TipoOperacao = 0;
}

// RecuperaPendentes reads these lines by position: 0 coupon, 1 date and time, 2 host number, 4 the
// answer mark. A new line belongs at the end. Without a receipt no file is written.
void TSiTEF::GravaTransacao() {
  if (Comprovante.isEmpty()) return;
  QDir().mkpath(DiretorioTEF());
  // The date-time in ISO form, whatever the station's regional settings;
  // the last line keeps whether a question of the library was answered.
  os::WriteTextLines(Arquivo(QStringLiteral("TRANSACAO.")),
                     {CupomFiscal, DataHoraTransacao.toString(Qt::ISODate), NSUHost, Comprovante.first(),
                      ConfirmacaoRespondida ? QStringLiteral("S") : QStringLiteral("N")});
}

// 1 confirms and 0 undoes. The files go only after the library call, so if that call raises they
// remain for RecuperaPendentes.
void TSiTEF::FinalizaTransacao(int confirma) {
  ArgsFornecedor a{ArgFornecedor::I(confirma), ArgFornecedor::T(CupomFiscal), ArgFornecedor::T(DataFiscal),
                   ArgFornecedor::T(HoraFiscal)};
  biblioteca_->Chama(QStringLiteral("FinalizaTransacaoSiTefInterativo"), a);
  ApagaArquivos();
}

void TSiTEF::Confirma() {
  // Type 0 is a reprint, with no transaction to close in the library; its files are removed all
  // the same.
  if (TipoOperacao != 0) FinalizaTransacao(1);
  TransacaoEfetuada = false;
  ApagaArquivos();
}

void TSiTEF::Desfaz() {
  if (TipoOperacao != 0) {
    FinalizaTransacao(0);
    LiberaEntrada();
    LimpaTeclado();
    // The notice appears once until LimpaDados resets the flag, so undoing several payments in a
    // row does not repeat it.
    if (!AvisoExibido)
      ui::MessageDlg(QStringLiteral("Ultima transação não foi efetuada. Favor reter o Cupom."), ui::MsgDlgType::Information,
                     ui::mbOK);
    AvisoExibido = true;
  } else {
    ui::MessageDlg(QStringLiteral("Impressão não Concluída. Repetir o processo."), ui::MsgDlgType::Information, ui::mbOK);
  }
  TransacaoEfetuada = false;
  ApagaArquivos();
}

// Works on the current NroPagamento, which must be set before. The pending-print mark carries no
// number, so it goes with whichever payment is closed first.
void TSiTEF::ApagaArquivos() {
  for (const QString& p : {QStringLiteral("TRANSACAO_TEMP."), QStringLiteral("TRANSACAO."), QStringLiteral("COMPROVANTE.")})
    QFile::remove(tef::ArquivoNaPasta(DiretorioTEF(), QFileInfo(Arquivo(p)).fileName()));
  QFile::remove(tef::ArquivoNaPasta(DiretorioTEF(), QStringLiteral("IMPRESSAO_PENDENTE.TMP")));
}

bool TSiTEF::ExisteImpressaoPendente() const {
  return tef::ExisteArquivoNaPasta(DiretorioTEF(), QStringLiteral("IMPRESSAO_PENDENTE.TMP"));
}

// The file's existence is the signal; its content is not read here.
void TSiTEF::GravaImpressaoPendente() {
  QDir().mkpath(DiretorioTEF());
  os::WriteTextLines(DiretorioTEF() + QStringLiteral("IMPRESSAO_PENDENTE.TMP"), {QStringLiteral("IMPRESSAO_PENDENTE")});
}

// Settles payments left by an interrupted run: a file is confirmed when the print mark exists or
// its own answer mark is "S", and undone otherwise. If there are files, the library must already
// be loaded, or ConfiguraSiTEF raises.
void TSiTEF::RecuperaPendentes() {
  // Read once before the loop, because the first Confirma or Desfaz deletes the mark through
  // ApagaArquivos; asked again, it would let the remaining payments be undone.
  const bool pendente = ExisteImpressaoPendente();
  QStringList arquivos;
  for (const QString& arq : QDir(DiretorioTEF()).entryList(QDir::Files, QDir::Name)) {
    const int ponto = arq.indexOf(QLatin1Char('.'));
    // The whole name before the dot must match, so TRANSACAO_TEMP files are not taken.
    if (ponto > 0 && arq.left(ponto).compare(QLatin1String("TRANSACAO"), Qt::CaseInsensitive) == 0) arquivos << arq;
  }
  bool respondida = false;
  if (!arquivos.isEmpty()) {
    ConfiguraSiTEF();
    for (const QString& arq : arquivos) {
      // TRANSACAO.002 gives payment 2. ApagaArquivos builds the names to delete from this number.
      NroPagamento = arq.mid(arq.indexOf(QLatin1Char('.')) + 1, 3).toInt();
      QStringList linhas;
      try {
        linhas = os::ReadTextLines(QDir(DiretorioTEF()).filePath(arq));
      } catch (const Exception&) {
      }
      // value() gives an empty text for a missing line, so a short or unreadable file does not
      // stop the loop.
      CupomFiscal = linhas.value(0);
      // ISO form; files of earlier versions hold the regional form.
      DataHoraTransacao = QDateTime::fromString(linhas.value(1), Qt::ISODate);
      if (!DataHoraTransacao.isValid())
        DataHoraTransacao = QDateTime::fromString(linhas.value(1), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
      if (!DataHoraTransacao.isValid())
        DataHoraTransacao = QDateTime::fromString(linhas.value(1), QStringLiteral("dd/MM/yyyy"));
      DataFiscal = DataHoraTransacao.toString(QStringLiteral("yyyyMMdd"));
      HoraFiscal = DataHoraTransacao.toString(QStringLiteral("HHmmss"));
      rx_ << Linha{NroPagamento, linhas.value(2)};
      // The answered question is this transaction's own, as its file says.
      ConfirmacaoRespondida = linhas.value(4) == QLatin1String("S");
      respondida = respondida || ConfirmacaoRespondida;
      // Any type but 0 would do: with 0, Confirma and Desfaz would skip the library call.
      TipoOperacao = 4;
      if (pendente || ConfirmacaoRespondida)
        Confirma();
      else
        Desfaz();
    }
  }
  // One message covers all files, with their host numbers in payment order. If the payments were
  // only undone, this message does not appear.
  if (pendente || respondida) {
    QString texto = respondida ? QStringLiteral("Transação foi efetuada.\nFavor reimprimir o último cupom.\n")
                               : QStringLiteral("Última transação foi confirmada.\nFavor reimprimir o último cupom.\n"
                                                "Para Cielo utilizar os 6 ultimos digitos.\n");
    std::stable_sort(rx_.begin(), rx_.end(), [](const Linha& a, const Linha& b) { return a.nroPagto < b.nroPagto; });
    for (const Linha& l : rx_) texto += QStringLiteral("NSU: ") + l.nsuHost + QLatin1Char('\n');
    ui::MessageDlg(texto, ui::MsgDlgType::Information, ui::mbOK);
  }
  // Both belong to the recovered files; a second recovery would otherwise list the same payments
  // again.
  rx_.clear();
  ConfirmacaoRespondida = false;
}
