#pragma once
// Card, cheque and consultation transactions through the card-client
// library ("CLISITEF32I.DLL"), called by function name through the vendor
// library seam. The library drives the dialogue by handing back one command
// at a time; this class answers each through the screens' interface
// (ISiTEFTela) and keeps, in the program's "TEF" folder, the receipt and a
// transaction file per payment, so that a transaction left unconfirmed is
// confirmed or undone at the next start (RecuperaPendentes).
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/num/Decimal.h"
#include "pos/sitef/regrasSiTEF.h"

namespace dispositivos {
class TBibliotecaFornecedor;
}

// What the SiTEF window shows and asks. The reading windows answer with the
// dialog results ui::mrOk, ui::mrCancel or ui::mrRetry ("&Retornar").
class ISiTEFTela {
 public:
  virtual ~ISiTEFTela() = default;
  virtual void Mostra() {}
  virtual void Fecha() {}
  virtual void MostraMensagem(const QString& texto) { (void)texto; }
  virtual void MostraPainelCancelar(bool mostra) { (void)mostra; }
  // The library answered the configuration: the window's first buttons.
  virtual void MostraBotoesIniciais() {}
  virtual int LeCampo(sitef::TRegrasLeitura& regras, QString& valor, QString& supervisor) = 0;
  virtual int LeCheque(int tipoLeitura, QString& dados) = 0;
  virtual int ExibeMenu(const QString& opcoes, int& opcaoEscolhida) = 0;
  virtual void ExibeConsulta(const QStringList& linhas) = 0;
  // Set by TSiTEF: what the window's "&Cancelar" button does.
  std::function<void()> Cancelar;
};

namespace sitef {
// The screens register the window of the program; without one every
// reading is cancelled (no one to ask).
void RegistraTelaSiTEF(std::function<std::unique_ptr<ISiTEFTela>()> fabrica);
// The library's functions and their argument kinds, for the native loader.
QHash<QString, QByteArray> AssinaturasCliSiTEF();
}  // namespace sitef

using TSiTEFValidarSenhaEvent = std::function<bool(const QString& supervisor, const QString& senha)>;

class TSiTEF {
 public:
  // The library: the given one (tests), else the simulated one when the
  // station's "Simulador" of section "TEF" is on, else the native one by
  // its absolute path. The window: the given one, else the registered one.
  explicit TSiTEF(std::shared_ptr<dispositivos::TBibliotecaFornecedor> biblioteca = nullptr,
                  std::unique_ptr<ISiTEFTela> tela = nullptr);
  ~TSiTEF();
  TSiTEF(const TSiTEF&) = delete;
  TSiTEF& operator=(const TSiTEF&) = delete;

  // ---- what the point-of-sale module uses ----
  // The creation steps: settings, library, configuration, PIN pad.
  void FormCreate();
  bool ConfiguracaoCompleta();
  void EfetuaTransacao(const QString& cupom, const QString& operador, const QDateTime& dataHora, num::Decimal valor);
  void Confirma();
  void Desfaz();
  void GravaImpressaoPendente();
  void RecuperaPendentes();
  QString NomeRedeTransacao() const;
  void btnCancelarClick() { Cancelado = true; }

  int NroPagamento = 0;
  QString CupomFiscal, DataFiscal, HoraFiscal, ValorFormatado, Mensagem;
  int TipoOperacao = 4;
  QString SubtipoVenda, Rede, NomeRedeAutorizadora, Bandeira, NSUSiTEF, NSUHost;
  QDateTime DataHoraTransacao;
  int QtdParcelas = 1;
  bool PrimeiraParcelaAVista = false;
  int IntervaloParcelas = 0;
  bool MesAberto = false;
  num::Decimal ValorTroco, ValorDesconto;
  bool TransacaoEfetuada = false;
  // A yes/no question of the library was answered in this transaction
  // (cleared when a transaction starts; kept in its transaction file).
  bool ConfirmacaoRespondida = false;
  QStringList Comprovante;
  int LinhasEntreVias = 3;
  std::function<void(bool)> HabilitaChamador;  // the caller's form: disabled during the dialogue
  TSiTEFValidarSenhaEvent OnValidarSenha;
  bool DLLCarregada = false;
  bool Cancelado = false, Retornar = false, Aprovado = false, ExibeErro = true, AvisoExibido = false;
  QString SupervisorInformado;
  QString TextoRotulo;  // what lblMensagem shows
  QString EnderecoIP, IDLoja, IDTerminal, MensagemPinPad, PathDLLs, ParamAdic;
  int TipoLeituraCheque = 0;
  // Kept values nothing reads yet.
  QString Valor111, Valor135;
  QDate Data140, Data141;
  num::Decimal Valor142;
  // The server's date and time (the central module's when one is connected).
  std::function<QDateTime()> DataHoraServidor;
  QString DiretorioTEF() const;
  void SetDiretorioPrograma(const QString& pasta) { dirPrograma_ = pasta; }

  // ---- steps ----
  void CarregaConfiguracao();
  bool CarregaDLL();
  int ConfiguraSiTEF();
  void VerificaPinPad();
  void LimpaDados();
  int IniciaFuncao(int funcao, const QString& cupom, const QString& operador, const QDateTime& dataHora, num::Decimal valor);
  void ExecutaInterativo();
  void ArmazenaValor(int tipoCampo, const QString& valor);
  void DefineFuncao(int tipoCampo);
  void DefineModalidade(const QString& texto);
  static QString NomeBandeira(const QString& codigo);
  static QString NomeRede(const QString& codigo);
  void AdicionaComprovante(const QString& texto);
  void ExibeMensagem(const QString& texto);
  void ExibeConsulta(const QString& texto);
  QString ExibeMenu(const QString& opcoes);
  QString LeCheque();
  QString LeCampo(int tipoCampo, int maximo, const QString& prompt, int minimo);
  int AguardaCancelamento();
  void VerificaReimpressao();
  void GravaTransacao();
  void FinalizaTransacao(int confirma);
  void ApagaArquivos();
  bool ExisteImpressaoPendente() const;
  // The text of a library message as the label shows it.
  static QString QuebraMensagem(const QString& texto);
  // The lines of a text: each piece that ends with a line feed.
  static QStringList PecasComQuebra(const QString& texto);

 private:
  QString Arquivo(const QString& prefixo) const;
  void EscreveBuffer(const QString& texto);
  QString LeBuffer() const;

  std::shared_ptr<dispositivos::TBibliotecaFornecedor> biblioteca_;
  std::unique_ptr<ISiTEFTela> tela_;
  sitef::TRegrasLeitura leitura_;
  QByteArray buffer_;
  bool painelCancelar_ = false;
  QString dirPrograma_;
  struct Linha {
    int nroPagto;
    QString nsuHost;
  };
  QList<Linha> rx_;
};
