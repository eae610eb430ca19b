#pragma once
// "Baixa": the write-off of one open financial title. The window loads the
// title, chooses the write-off company, operation type, account, posting
// code and history as the user's settings and rights allow, shows the fine,
// interest, mandatory discount, monthly taxes and the amount due at the
// write-off date, recomputes them as the user changes the date or a value,
// and on "&Ok" checks the values, settles what the amount paid means (the
// pending-values question for a short payment, the overpayment choice for
// an excess) and hands over to EfetivaBaixa, which writes the write-off.
// Loading writes nothing to the database.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "base/TovOkCan.h"
#include "base/servicos/dmTGF.h"
#include "finance/settlement/baixaProduto.h"
#include "finance/settlement/lancamentoBaixa.h"
#include "finance/settlement/modelosBaixa.h"
#include "finance/settlement/valoresBaixa.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TCalendarioDBEdit;
class TCalendarioEdit;
class TdmCalcJuroMensal;
class TDBNavegador;
class TfrmCmc7;
class TdmValidacaoProcedure;
class TfrmPergDescPen;
class TPesqDBEdit;
class TTovDBEdit;
namespace lancamentoBaixa {
struct TLancamentoBaixa;
}  // namespace lancamentoBaixa
class QTabWidget;
namespace db {
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

// What a caller that shows no window answers for each title: the write-off
// date and amount paid (default: the date and amount the window proposes),
// whether "&Ok" is pressed, and the answers of the two questions.
struct TRespostasBaixa {
  std::optional<TDateTime> DataBaixa;
  std::optional<num::Decimal> ValorBaixa;
  bool Confirma = true;
  // A short payment: the rest as a discount, else as a pending title; and
  // whether the question is confirmed.
  bool ConsiderarDesconto = false;
  bool ConfirmaPendencia = true;
  // An excess: interest, change or credit; and whether the choice is
  // confirmed.
  modelosBaixa::TJurosTroco::Escolha Excesso = modelosBaixa::TJurosTroco::Juros;
  bool ConfirmaExcesso = true;
};

class TfrmBaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmBaixa(QWidget* parent = nullptr);
  ~TfrmBaixa() override;

  // ---- datasets -------------------------------------------------------------
  db::Query* queBaixa = nullptr;            // the title being written off
  db::Query* queGrid = nullptr;             // the rows the write-off writes (the title)
  db::Query* queMBC = nullptr;              // the bank movement being prepared
  db::Query* queCta = nullptr;              // accounts of the write-off company
  db::Query* queTOP = nullptr;              // write-off operation types offered
  db::Query* queBuscaTOP = nullptr;         // latest version of the chosen one
  db::Query* queTOPTemRestricao = nullptr;  // kind "D" restrictions of the title's own
  db::Query* quedTGFHBC = nullptr;          // posting codes
  db::Query* queNome = nullptr;             // partner name of the history
  db::Query* queTSIPAR = nullptr;           // the user's own rows of two settings
  db::Query* queTSIUCT = nullptr;           // the user's write-off account per company
  db::Query* queTSIUSU = nullptr;           // the user's write-off operation types
  db::Query* queTGFTIT = nullptr;           // the title type
  db::Query* quelTSIBco = nullptr;          // banks
  db::MemoryTable* RxImpBaixaParcial = nullptr;  // other taxes of a partial write-off

  // ---- controls ---------------------------------------------------------------
  TTovDBEdit* ediDtVenc = nullptr;
  TCalendarioDBEdit* ediDTBaixa = nullptr;
  TTovDBEdit *ediVlrDesdob = nullptr, *ediVlrINSS = nullptr, *ediVlrIRF = nullptr, *ediVlrISS = nullptr,
             *ediVlrVendor = nullptr, *ediVlrMulta = nullptr, *ediVlrDesc = nullptr, *ediVlrJuro = nullptr,
             *ediCartaoDesc = nullptr, *ediDespCart = nullptr, *ediVlrJuroNegoc = nullptr,
             *ediVlrMultaNegoc = nullptr, *ediVlrMultaLib = nullptr, *ediVlrJuroLib = nullptr,
             *ediVlrBaixa = nullptr, *ediEmpresa = nullptr, *calMoeda = nullptr, *ediVlrMoeda = nullptr;
  QCheckBox *chkISSRetido = nullptr, *chkIRFRetido = nullptr, *chkINSSRetido = nullptr;
  QComboBox *cbxTipJuro = nullptr, *cbxTipMulta = nullptr;
  TPesqDBEdit* pesTOP = nullptr;
  TPesqDBEdit* ediConta = nullptr;
  TPesqDBEdit* ediCodLanc = nullptr;
  TTovDBEdit *ediNumDoc = nullptr, *ediHistorico = nullptr;
  TCalendarioEdit* datConc = nullptr;
  QLabel* labConc = nullptr;
  QLineEdit *calOutrosImps = nullptr, *ediOutrosImpMensais = nullptr;
  QLabel* labAtraso = nullptr;
  QLabel* labDespCart = nullptr;
  QLabel* labErroValores = nullptr;  // why the amounts are not valid
  QLabel *labEmpresa = nullptr, *labTOP = nullptr, *labConta = nullptr, *labCodLanc = nullptr;  // names of the codes
  QTableView* GridTitulos = nullptr;
  // The simulation panel of the duplicates' values ("&Atualizar Valores");
  // hidden when the window writes off one title.
  QWidget* panSimula = nullptr;
  QPushButton* btnAtualizarValores = nullptr;
  QPushButton* btnVariosTitulos = nullptr;  // "Pagamento com &Vários Títulos"
  QPushButton* btnBaixaProduto = nullptr;   // "Por &Produto"

  // ---- window state -------------------------------------------------------------
  bool CalculaMensalReceita = false;   // CALCMENSALREC
  bool DescontoMoeda = false;          // CALCINDCDESCMOE
  bool DonoTransacao = true;
  bool FechamentoMoeda = false;
  bool ValorTravado = false;
  bool DataMovimento = false;          // the remainder title takes the movement date
  bool SetupFeito = false;
  qint64 ContaPadrao = 0;
  bool ContaTravada = false;
  bool ReciboBaixa = false, ReciboSemPergunta = false;
  int UsuarioAutenticacao = -1;
  QString TipTitAutentic;
  qint64 TipTitCredCli = 0;
  bool UsaAntecipBaixa = false;
  TDateTime DataHoraServidor = 0, DataServidor = 0;
  // The title as loaded: the write-off writes it only if these still hold.
  num::Decimal VlrDesdobOrig, VlrDescOrig;
  int RecDespOrig = 0;
  QDateTime DtAlterOrig;
  num::Decimal ValorDevido;        // last amount due
  num::Decimal JuroObrigatorio;    // the computed interest when interest is mandatory
  num::Decimal ImpostosMensais;    // monthly-base other taxes of this write-off
  bool MensaisCalculados = false;  // they were computed (and not written)
  num::Decimal AjusteDesconto;     // change of a typed discount
  TDateTime DataBaixa = 0;         // the write-off date (without time)
  TDateTime DataLembrada = 0;      // the date when its edit was entered
  QString ListaNuFin, ListaNuBco;
  qint64 NuFinPendente = 0;
  QString TipMov;                  // "R" or "G" of the lists
  // The values of the last computation, and whether it succeeded; "&Ok"
  // stays off while it has not.
  valoresBaixa::TValores Valores;
  bool ValoresValidos = false;
  QString ErroValores;
  TdmValidacaoProcedure* Validacao = nullptr;
  std::unique_ptr<TdmCalcJuroMensal> JuroMensal;
  // Answers of a caller that shows no window.
  std::optional<TRespostasBaixa> Respostas;

  // What the confirmation settled, read by EfetivaBaixa.
  num::Decimal ValorPago;          // N: the amount paid
  num::Decimal ValorAPagarFinal;   // R: the amount due at confirmation
  bool MantemPendente = false;     // the rest becomes a pending title
  num::Decimal ValorTroco, ValorCredito;
  modelosBaixa::TJurosTroco::Escolha EscolhaExcesso = modelosBaixa::TJurosTroco::Juros;
  std::unique_ptr<TfrmPergDescPen> PergDescPen;  // the pending-values question and its answers

  // The title as the values routines read it.
  valoresBaixa::TTituloBaixa TituloAtual() const;
  // The chosen company, operation type, account, posting code and history.
  int CodEmpBaixa() const;
  int CodTipOperBaixa() const;
  qint64 ContaBaixa() const;
  int CodLanc() const;
  QString Historico() const;

  // ---- creation, loading and preparation ------------------------------------------
  void FormCreate() override;
  void ConfiguraBaixaIndividual();
  int BaixaTitulo(qint64 nuFin);
  void SetFechamentoMoeda(bool valor);
  void FormShow();
  void FormActivate();
  void FormClose();
  void FormDestroy();
  void PreparaBaixa(bool reabreContas);
  void AbreContasEmpresa(int codEmp);
  void AbreParceiro();
  void ediEmpresaExit();
  void queMBCNewRecord();
  void queBaixaAfterOpen();
  void CarregaConfigGrade();
  void SalvaConfigGrade();
  void comBancoEnter();
  // A bank code not in the list: true when it was registered.
  bool comBancoNotInList(int codBco);
  void btnBaixaProdutoClick();

  // ---- values -----------------------------------------------------------------------
  int DiasAtraso();
  void CalculaValores(int dias);
  num::Decimal ValorAPagar(bool tabelaParcial = false, num::Decimal pago = {});
  void DefineValorBaixa(num::Decimal valor);
  void AjustaDiferencaBaixa(num::Decimal pago);
  void CalculaImpostosMensais(qint64 nuFin);
  // Records the monthly-base taxes of this write-off through the tax module,
  // in the caller's transaction (the posting's).
  void GravaImpostosMensais();
  void AtualizaCotacaoBaixa();
  void ZerarSeNull(db::DataSet& ds);
  void ediDTBaixaEnter();
  void ediDtBaixaChange();
  void ediVlrDescExit();
  void ediVlrBaixaEnter();
  // Leaving the total: the amount due recomputed, the typed total kept.
  void ediVlrBaixaExit();

  // ---- confirmation -------------------------------------------------------------------
  void btnOKClick();
  void ValidaTOPBaixa();
  // Writes the write-off once the checks and questions passed; true when it
  // was written. Here nothing is written.
  virtual bool EfetivaBaixa();

  // The window as the movement window's button opens it (the title in the
  // property NUFIN).
  int exec() override;

  // ---- frmBaixa.cpp: the other taxes and the write-off by product -------------------
  QPushButton* btnOutrosImpostos = nullptr;  // "Outros &Impostos"
  void btnOutrosImpostosClick();
  // The receipts of a write-off by product, recorded with the posting.
  std::vector<baixaProduto::TItem> RecebimentosProduto;

  // ---- frmBaixaVarios.cpp: the payment with several titles ---------------------------
  // The payments grid is GridTitulos (griPagamentos) on queGrid, in the panel
  // panVariasFormPag with its navigator and the labels of the total and the
  // difference; btnVariosTitulos turns the mode on and off.
  QWidget* panVariasFormPag = nullptr;
  QTableView* griPagamentos = nullptr;
  TDBNavegador* navPagamentos = nullptr;
  QLabel *lblTotalFormPag = nullptr, *lblDiferenca = nullptr;
  db::Query* quelTSICTA = nullptr;    // the accounts a payment row may use
  int TagVariasFormPag = 0;           // 1 while the payments grid is in use
  num::Decimal TotalPago;             // the rows' total in the mode, else the row's VLRBAIXA
  void MontaVariosTitulos();
  void btnVariasFormPagClick();
  // The button only for a full payment: an amount due paid whole.
  void HabilitaVariosTitulos();
  void queGridNewRecord();
  void queGridBeforePost();
  void queGridAfterPost();
  void queGridBeforeDelete();
  void queGridHISTORICOChange();
  void griPagamentosColExit(const QString& coluna);
  void ediContaExit();
  void LeBandaCMC7(bool qualquerTipo = false);
  void PreencheDadosCheque(const TfrmCmc7& cheque);
  // The rows of the grid as the posting takes them.
  std::vector<lancamentoBaixa::TLinha> LinhasPagamento();
  // ---- frmBaixaMoeda.cpp and frmBaixaAux.cpp: the currency closing tab and the window helpers ----
  QTabWidget* pgcMovimentos = nullptr;   // the movements' pages: the closing tab
  QWidget* tabFechamentoMoeda = nullptr;  // "Fechamento Baixa/Moeda", shown in the closing mode
  QLineEdit *calMoedaNegoc = nullptr, *calDesdobMoedaNegoc = nullptr, *calVlrDesdobOriginal = nullptr,
            *calDesdobMoedaAtual = nullptr, *calDesdobAtual = nullptr, *calMoedaVariacao = nullptr,
            *calVariacaoDesdob = nullptr, *calMoedaBaixa = nullptr, *calDesdobBaixa = nullptr;
  QComboBox* pesMoedaBaixa = nullptr;     // the write-off quotation, among the currency's
  db::Query* queCotacao = nullptr;        // the quotations of the title's currency, latest first
  bool CarregandoMoeda = false;           // the window itself sets the quotation: not typed
  num::Decimal CotacaoLembrada;           // VLRMOEDABAIXA when calMoeda was entered
  void MontaAbaMoeda();
  void calMoedaNegocChange();
  void pesMoedaBaixaChange();
  // Refuses a quotation the title's currency does not have on or before the
  // write-off date; the shown one goes back to the title's.
  void pesMoedaBaixaExit();
  void calDesdobAtualChange();
  void calDesdobBaixaExit();
  void calMoedaBaixaExit();
  void queCtaAfterOpen();
  void calMoedaEnter();
  void calMoedaExit();
  // The checks of a payment through an account kept in a currency.
  void ValidaContaMoeda();
  // The currency values of the write-off as the window holds them, handed to
  // the posting.
  void LancamentoMoeda(lancamentoBaixa::TLancamentoBaixa& l) const;
  // The discount of an index-currency title paid before its due date, set
  // whenever the write-off date changes (CALCINDCDESCMOE).
  void AplicaDescontoIndice();
  // frmBaixaAux.cpp
  // The bank movement row is never written from the window (the posting
  // writes it in its transaction): its post only settles the balance and
  // clears the cache.
  void queMBCBeforePost();
  void queMBCAfterPost();
  void CopiaDadosBaixaParaTitulo();
  void btnAtualizarValoresClick();
  int TOPBaixaUsuario(int recDesp);
  qint64 ContaPadraoUsuario(int codEmp);

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriaDados();
  void CriaControles();
  void LigaControles();
  void MostraDescricoes();
  void MarcaValores(bool validos, const QString& erro = QString());
  void RecalculaProtegido(int dias);
  void DescartaImpostosMensais();
  int Mostra();
  void Responde();
  num::Decimal Campo(const char* nome) const;
  QString SqlTOP_, SqlBuscaTOP_;
  bool mostrado_ = false, fechado_ = false, ativado_ = false;
  qint64 nomeAberto_ = -1;
  int ctaAberta_ = -1, hbcAberto_ = 0;
};

// The first account of the list with the bank, the company and the
// exclusivity given; the list stays on it.
bool LocalizaContaBancoEmpresa(db::DataSet& contas, int codBco, int codEmp, const QString& exclusiva);
bool LocalizaContaEmpresa(db::DataSet& contas, int codEmp, const QString& exclusiva);
// Money formats of the amount fields of a title dataset.
void FormataCamposValor(db::DataSet& ds);

// The titles of a confirmed note that its payment terms mark for write-off,
// in order, one write-off window each. With `respostas` no window is shown:
// each title is written off with those answers. A cancelled window does not
// stop the loop; a failure does. Gives how many windows ended with "&Ok".
int BaixaTitulosNota(qint64 nuNota, bool donoTransacao, const TRespostasBaixa* respostas = nullptr);
// The titles BaixaTitulosNota writes off.
QList<qint64> TitulosBaixaNota(qint64 nuNota);

// How every write-off window is made (the movement window's button and
// BaixaTitulosNota): a plain TfrmBaixa unless replaced, so that a window
// that posts (EfetivaBaixa) takes its place everywhere at once.
using TFabricaBaixa = std::function<TfrmBaixa*(QWidget* pai)>;
TFabricaBaixa& FabricaBaixa();

// Registers the window for the movement window's write-off button.
void RegistraBaixa();
