#pragma once
// Card and cheque payment through the outside card-payment manager (the
// "Gerenciador Padrão"), reached only by files: a request file in the
// network's request folder, a status file and a reply file in its reply
// folder. The component keeps, in the program's "TEF" folder, copies of the
// replies, the receipt of each approved transaction and the pending and
// confirmed transaction files, so that an interrupted transaction is undone
// at the next start (RecuperaPendente).
//
// The folders are polled every 100 ms through IRelogioTEF, so that tests
// (and the simulated manager) run without real waiting. No widget is
// reached from here: the wait window is an interface the screens register.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/Exception.h"
#include "platform/num/Decimal.h"

// The card-payment failures nobody handles.
class TEFException : public Exception {
 public:
  using Exception::Exception;
};

enum class TOperacaoTEF { ATV = 0, ADM = 1, CHQ = 2, CRT = 3, CNC = 4, CNF = 5, NCN = 6 };

namespace tef {

// Settings of the station (section "TEF" of the settings store) that the
// file exchange reads, with their defaults.
inline const QString kSecao = QStringLiteral("TEF");
// Seconds the component waits for the manager's reply before it gives up
// and goes the way of a transaction not done.
constexpr int kTempoMaximoRespostaPadrao = 180;
// The extra request copy: when the request folder is "PastaReqCopia"
// (empty: never), the request is also copied as "IntPos.001" into
// "PastaCopiaReq".

// The time source and the pause of every wait. The real one lets window
// messages run during the pause; tests advance a clock of their own.
class IRelogioTEF {
 public:
  virtual ~IRelogioTEF() = default;
  virtual qint64 AgoraMs() = 0;
  virtual void Pausa(int ms) = 0;
};
// The program's clock: the monotonic clock, window messages processed and
// the hooks run at each pause (the simulated manager answers there).
class TRelogioReal : public IRelogioTEF {
 public:
  TRelogioReal();
  qint64 AgoraMs() override;
  void Pausa(int ms) override;
  std::function<void()> AoPausar;

 private:
  qint64 inicio_ = 0;
};

// The window shown while the manager's reply is awaited ("Resposta TEF").
class IJanelaRespostaTEF {
 public:
  virtual ~IJanelaRespostaTEF() = default;
  virtual void Mostra(const QString& texto) = 0;
  // The operator asked to stop waiting.
  virtual bool Cancelado() = 0;
  virtual void Fecha() = 0;
};
using FabricaJanelaRespostaTEF = std::function<std::unique_ptr<IJanelaRespostaTEF>()>;
// The screens register their window; without one the wait shows nothing.
void RegistraJanelaRespostaTEF(FabricaJanelaRespostaTEF fabrica);

// A modal message of the card-payment manager to the operator ("Mensagem
// TEF"); without a registered window it goes through the message seam.
void RegistraMensagemTEFModal(std::function<void(const QString&)> exibe);
void ExibeMensagemTEFModal(const QString& texto);

// The amount as the requests write it: with n > 0 decimals the digits
// without separator (10.50 -> "1050", 0.05 -> "005"); with 0 at least two
// digits (7 -> "07").
QString FormataValorTEF(int decimais, num::Decimal valor);
// Pads on the right with the character up to the length, then cuts.
QString CompletaDireita(const QString& texto, int tamanho, QChar caractere);
// A reply amount in cents ("5" -> 0.05, "1050" -> 10.50); raises the
// conversion error for a text that is not digits.
num::Decimal ValorRespostaTEF(const QString& centavos);
// The approval rule of the status key 009-000: true approves, false does
// not; raises the conversion error for a value that is neither "P"/"R"
// led nor hexadecimal.
bool StatusAprovaTEF(const QString& valor);
// The value of a "nnn-nnn = value" line: the text after the first "=", or
// empty when there is none.
QString ValorCampo(const QString& linha);
// An existing file of the folder whose name matches without regard to
// case, else the folder joined with the name as written.
QString ArquivoNaPasta(const QString& pasta, const QString& nome);
bool ExisteArquivoNaPasta(const QString& pasta, const QString& nome);
// Whether the station uses the simulated manager and client library
// (settings "TEF" > "Simulador" = "S"; default "N").
bool UsaSimuladorTEF();
}  // namespace tef

class TTEFDiscado;
namespace tef {
// With the simulator on: the component's networks are answered by the
// simulated manager of the run at each pause of its waits; a component
// without folders gets TECBAN's "tef-simulado/req" and "tef-simulado/resp"
// in the program folder. Nothing happens with the simulator off.
void LigaSimuladorTEF(TTEFDiscado& componente);

}  // namespace tef

class TTEFDiscado {
 public:
  TTEFDiscado();
  ~TTEFDiscado();
  TTEFDiscado(const TTEFDiscado&) = delete;
  TTEFDiscado& operator=(const TTEFDiscado&) = delete;

  // ---- published properties ----
  void SetCaminhoReqTECBAN(const QString& v);
  void SetCaminhoRespTECBAN(const QString& v);
  void SetCaminhoReqVISANET(const QString& v);
  void SetCaminhoRespVISANET(const QString& v);
  void SetCaminhoReqHIPERCARD(const QString& v);
  void SetCaminhoRespHIPERCARD(const QString& v);
  QString CaminhoReqTECBAN() const { return reqTecban_; }
  QString CaminhoRespTECBAN() const { return respTecban_; }
  QString CaminhoReqVISANET() const { return reqVisanet_; }
  QString CaminhoRespVISANET() const { return respVisanet_; }
  QString CaminhoReqHIPERCARD() const { return reqHipercard_; }
  QString CaminhoRespHIPERCARD() const { return respHipercard_; }
  void SetNumeroCupomFiscal(const QString& v);
  QString NumeroCupomFiscal() const { return numeroCupom_; }
  num::Decimal PagamentoTotal;
  // Seconds to wait for the status file, 5 to 360.
  void SetTempoEspera(int segundos);
  int TempoEspera() const { return tempoEspera_; }
  std::function<void()> AposResposta;

  // ---- public state ----
  TOperacaoTEF Operacao = TOperacaoTEF::ATV;
  QString CodigoOperacao;
  QString Sequencial;
  bool Tecban = false, Visanet = false, Hipercard = false;
  void SetTecban(bool v);
  void SetVisanet(bool v);
  void SetHipercard(bool v);
  bool TecbanConfigurada = false, VisanetConfigurada = false, HipercardConfigurada = false;
  QString NomeRede, NroTransacao, DataTransacao, HoraTransacao, CodigoControle, MensagemOperador, SubtipoVenda;
  void SetDataTransacao(const QString& data);  // "05/07/2000" -> "05072000"
  void SetHoraTransacao(const QString& hora);  // "10:20:30" -> "102030"
  int QtdParcelas = 0;
  bool Aprovada = false, PossuiComprovante = false, EhVendaCartao = false;
  int IndicePendente = 0;
  bool VariosPagamentos = false;
  std::function<void()> TrazFormChamador;  // brings the caller's form to front
  QStringList Comprovante, LogOperacao;
  QStringList DadosPendentes;  // name=value lines
  QString LinhaExtra;
  // The program's folder and its "TEF" folder (with a trailing "/").
  QString DiretorioPrograma() const { return dirPrograma_; }
  QString DiretorioTEF() const;
  void SetDiretorioPrograma(const QString& pasta);
  // Seconds to wait for the reply before the transaction is given up
  // (settings "TEF" > "TempoMaximoResposta").
  int TempoMaximoResposta = tef::kTempoMaximoRespostaPadrao;
  // The waits' clock (the real one unless a test or the simulator sets one).
  void SetRelogio(std::shared_ptr<tef::IRelogioTEF> relogio) { relogio_ = std::move(relogio); }
  tef::IRelogioTEF& Relogio() { return *relogio_; }

  // ---- operations ----
  void VerificaGerenciador();
  void VendaCartao();
  void ConsultaCheque();
  void CancelaTransacao();
  void Confirma();
  void NaoConfirma();
  void Executa(TOperacaoTEF tipo);
  void SetOperacao(const QString& codigo);
  bool HabilitaRedes();
  bool ExisteRespostaPendente();
  void CarregaRespostaPendente();
  bool LeResposta();
  int IndiceTransacaoPendente() const;
  void TrazTelaAFrente();
  // The start of the point of sale: selects the networks whose reply is
  // kept, checks the manager and undoes a pending reply (NCN).
  void RecuperaPendente();

  // ---- steps (public for the point-of-sale module and the tests) ----
  QString CaminhoRequisicao() const;
  QString CaminhoResposta() const;
  QString AguardaArquivo();  // status wait: "", "ERRO" or "TEMPO_ESPERA"
  void CopiaResposta();
  void ApagaResposta();
  void ApagaArquivo(const QString& caminho);
  void GravaTransacaoTemporaria();
  void RegistraTransacaoConfirmada();
  void DescartaTransacao();
  void GravaLogErro(const QString& texto);
  int ProximoSequencial();
  static QString NomeOperacao(TOperacaoTEF tipo);
  static QString CodigoDe(TOperacaoTEF tipo);

 private:
  void ProcessaTransacao();
  void AguardaGerenciadorAtivo();
  void EsperaResposta();
  QString NomeCopiaRede() const;
  QString Indice() const;
  void CaminhoVerificado(QString& destino, const QString& valor, const QString& erro);

  QString reqTecban_, respTecban_, reqVisanet_, respVisanet_, reqHipercard_, respHipercard_;
  QString numeroCupom_;
  int tempoEspera_ = 7;
  QString dirPrograma_;
  std::shared_ptr<tef::IRelogioTEF> relogio_;
};
