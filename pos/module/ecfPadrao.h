#pragma once
// The base of the point-of-sale module: it owns the fiscal-printer driver
// and the card payment of the coupon and lays over them the rules every
// coupon of the store goes through: a silent printer makes the operator
// choose between trying again and giving up (the interrupted flag then
// unwinds the closing), a coupon is closed end to end (card transactions,
// the printer's closing steps and payments, the card receipts as linked
// receipts or management reports, the confirmation or undoing of the card
// transactions), and every document the printer issued is reported through
// OnRegistraDocumentos. It holds no SQL: the derived module handles its
// events against the database.
#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

#include "base/servicos/IDmEcfVex.h"
#include "pos/drivers/ecf.h"
#include "pos/module/cartaoPdv.h"

// One document the printer issued (see TdmEcfPadrao::OnRegistraDocumentos).
struct TDocumentoEcf {
  int GRG = 0, CDC = 0, CCF = 0, GNF = 0, COO = 0, CRZ = 0;
  int Nota = 0;  // -1: the coupon's own note; 0: none
  int Hora = 0;  // hhnnss
  QString Tipo;  // "MP", "CC", "RV", "RG", "NC"
  QString FormaPagamento;
  num::Decimal ValorPago;
  QDate Data;  // invalid: no date
  bool Suprimento = false;
};

class TdmEcfPadrao : public TdmEcfVex {
 public:
  explicit TdmEcfPadrao(QObject* owner = nullptr);
  ~TdmEcfPadrao() override;

  // ---- events (all optional) ----
  // acao true: the payment goes on as it stands; false: the transaction is
  // repeated. mr 2 (cancel): the card transactions are undone and the
  // closing aborts.
  std::function<void(TEcfPagamento&, bool& acao, int& mr)> OnErroTef;
  std::function<void(TEcfPagamento&)> OnAjustarParcela;
  std::function<void(TEcfPagamento&)> OnLancarTroco;
  // After an approved card transaction: the network, the transaction kind
  // (the payment's sale subtype) and the transaction number it reported.
  std::function<void(TEcfPagamento&, const QString& rede, const QString& tipo, const QString& numero)> OnRedeTefChanged;
  std::function<void(QDateTime)> OnDataUltimaLMFChange;
  std::function<void()> OnCancelarCupomAbertoBD;
  std::function<void()> OnLoadPropertyECF;
  std::function<void()> OnConfirmarCupom;
  std::function<void()> OnTestaSeCaixaFechado;
  // Checks a supervisor's password typed during a card transaction.
  std::function<bool(const QString& supervisor, const QString& senha)> OnValidarSenha;
  std::function<void(const TDocumentoEcf&)> OnRegistraDocumentos;
  std::function<void(num::Decimal)> OnGravaAcrescimoGT;
  // The floating message window (shown text, timed text, close); the
  // point of sale's own window unless a caller sets others.
  std::function<void(const QString&)> MostraMensagem;
  std::function<void(const QString&, int segundos)> MostraMensagemTempo;
  std::function<void()> FechaMensagem;

  // ---- state ----
  bool TefFinanceiro = false;
  QString CaminhoArquivoRetornoECF;
  QDateTime DataUltimaLMF;
  bool Interrompido = false;
  bool ImprimeCupomAdicional = false;
  int ViasComprovante = 1;
  int LinhasMinimas = 5;
  quint8 TipoTEF = 0;
  QString TextoOperador;
  QString PastaTEF;  // ends with "/"
  // Attempts of a reading or report that answers failure before the
  // operator is asked whether to go on.
  static constexpr int kTentativasSemPerguntar = 3;

  // ---- the driver ----
  void CarregaECF(const TEcfParams& params);
  TEcf& Driver();
  TEcf* Ecf() const { return ecf_.get(); }
  bool TemDriver() const { return static_cast<bool>(ecf_); }

  // ---- wrapped operations ----
  void fecharCupom(bool naoFiscal, TEcfPagamentos& pagamentos, bool desconto, bool porValor, num::Decimal valor,
                   QStringList textos, const QDateTime& dataHora, const QString& operador);
  void VendeItem(TEcfItem& item);
  void CancelaCupom();
  void IniciaFechamentoCupom(bool desconto, bool porValor, num::Decimal valor);
  void EfetuaPagamentos(TEcfPagamentos& pagamentos);
  void TerminaFechamentoCupom(const QStringList& textos);
  void CupomAdicional();
  void FechaCupomResumido(const QString& forma, const QString& texto);
  void ValidaFormasPagamentoTEF(TEcfPagamentos& pagamentos);
  // Cancels the coupon the printer still holds open (the restaurant's road).
  void checarCupomAbertoRestaurante();
  // The coupon number under the retry rule: the text it had when the
  // operator gave up (the interrupted flag is then on).
  QString LeNumeroCupom();
  // The same for the other subsystems: giving up raises, so that the
  // caller stops.
  QString NumeroCupom() override;
  QString ContadorCupomFiscal();
  num::Decimal SubTotal();
  bool CupomAberto();
  bool imprimeLeituraX();
  bool LeituraX() override { return imprimeLeituraX(); }
  bool FlagFiscal(int tipo) override { return Driver().FlagFiscal(tipo); }
  bool FechaRelatorioGerencial();
  bool AbreRelatorioGerencial(const QString& nome) override;
  bool ImprimeRelatorioGerencial(QStringList linhas) override;
  bool ImprimeRelatorioGerencialCorte(QStringList linhas);
  void RecebimentoNaoFiscal(TEcfPagamentos& pagamentos);
  void checarCupomAberto();
  void AguardaCupomFechado();
  void FinalizaPendencias();
  // The printer's date-time, refused when it is on another day or more than
  // 59 minutes apart from `computador`.
  QDateTime VerificaDataHoraImpressora(const QDateTime& computador);
  // Every month since DataUltimaLMF whose fiscal-memory reading is missing,
  // the oldest first.
  void EmiteLMFMensal(const QDate& hoje);

  // ---- helpers ----
  // The payments of a list whose card kinds are among `tipos`, in order;
  // the view does not own them.
  static std::vector<TEcfPagamento*> FiltraPagamentos(TEcfPagamentos& pagamentos, std::initializer_list<int> tipos);
  QString ArquivoComprovante(int sequencia) const;
  bool TemComprovante(const TEcfPagamento& p) const;
  QStringList CarregaComprovante(int sequencia) const;
  void ApagaComprovantes();
  void ApagaTransacoes();
  void ApagaTransacoesDesfeitas();
  void CompletaLinhas(QStringList& linhas) const;
  QString MensagemAguarde() const;
  void RegistraPagamento(const TEcfPagamento& p);
  void RegistraVenda();
  void RegistraRelatorioGerencial();
  void RegistraCancelamento();

  std::unique_ptr<ICartaoPdv> Cartao;

 protected:
  // The retry rule: the operation again while the operator answers Yes to
  // the question about a silent printer; false when he gave up (the
  // interrupted flag is then on).
  bool ComRetentativa(const std::function<void()>& operacao, bool fechaMensagem = true);
  // The same for an operation that answers failure without raising:
  // kTentativasSemPerguntar attempts, then the question.
  bool AteConseguir(const std::function<bool()>& operacao);
  bool PerguntaRetentativa();
  void Documento(TDocumentoEcf d);
  void Mensagem(const QString& texto) { if (MostraMensagem) MostraMensagem(texto); }
  void Fecha() { if (FechaMensagem) FechaMensagem(); }

 private:
  bool ImprimeComprovantesVinculados(const std::vector<TEcfPagamento*>& grupo);
  bool ImprimeComprovantesGerencial();
  bool ImprimeComprovantesGerencial(const QList<QStringList>& comprovantes);
  // The card's undoing, with the cancellation receipts printed here.
  void DesfazCartao();
  // Hands the card the module's supervisor check and coupon number.
  void PreparaCartao();
  bool ImprimeComprovanteCancelamento(const QStringList& linhas);
  std::unique_ptr<TEcf> ecf_;
  QString coo_;
};
