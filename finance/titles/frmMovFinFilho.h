#pragma once
// "Movimentação Financeira - Receitas e Despesas": the window in which users
// list, type, change and delete financial titles (TGFFIN). A sub-form of one
// dataset (grid and field inspector) with a filter bar on top; the rules a
// title passes when it is inserted, changed, posted or deleted run as the
// events of its dataset. Two small variants (frmMovFinVariantes.h) show the
// other-expense and freight titles of one note.
//
// TfrmMovFin is the host the main window opens: it holds the sub-form and
// passes the main window's messages on (print, preview, show one title).
#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "base/forms/tovrSubForm.h"
#include "finance/titles/regrasMovFin.h"
#include "platform/ui/Mensagens.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TDBInspector;
class TforFiltros;
class TdmMetasONLine;
class TModeloMenu;
namespace db {
class Connection;
class Query;
class Transaction;
class UpdateSQL;
}  // namespace db

// The menu tag of the window among the finance screens.
constexpr int kCodigoTelaMovFin = 13202;

class TfrmMovFinFilho : public TfTovrSubForm, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  // origem: the ORIGEM given to titles typed here ('F'; 'E' in the note
  // variants). The variants set up their own filter before FormCreate.
  explicit TfrmMovFinFilho(QWidget* parent = nullptr, QChar origem = QLatin1Char('F'), bool criar = true);
  ~TfrmMovFinFilho() override;

  // ---- controls --------------------------------------------------------------------
  QWidget* panFiltros = nullptr;  // "Operações de Movimentação Financeira"
  QCheckBox *chkReceitas = nullptr, *chkDespesas = nullptr, *chkReal = nullptr, *chkProvisao = nullptr,
            *chkPendentes = nullptr, *chkBaixados = nullptr;
  QPushButton *btnBaixa = nullptr, *btnRateio = nullptr, *btnFiltrar = nullptr, *btnAplicar = nullptr,
              *btnImprimeRecibo = nullptr;
  QLineEdit *calInicio = nullptr, *calTermino = nullptr;  // dd/mm/yyyy, empty for none
  QLineEdit *pesParceiro = nullptr, *ediNota = nullptr;
  QSplitter* splInspetor = nullptr;
  TDBInspector* dbiMovFin = nullptr;
  QAction *popRecarga = nullptr, *popAVista = nullptr, *popLimparFiltro = nullptr, *popBarraFiltros = nullptr,
          *popPreferencias = nullptr, *popParcelamento = nullptr,
          *popCotacoes = nullptr, *popCorrespondente = nullptr, *popAprovacoes = nullptr,
          *popDescontos = nullptr, *popCadResumido = nullptr;
  TforFiltros* Filtros = nullptr;
  db::UpdateSQL* updTitulo = nullptr;
  db::Query *queParc = nullptr, *queTop = nullptr, *queCotacao = nullptr, *queTGFCTT = nullptr;
  // The title type's CMC7 flag, the employees of the title's company and
  // the load orders of its company (or of the company's CODEMPOC).
  db::Query *queINFCMC7 = nullptr, *queTFPFun = nullptr, *quedTGFORD = nullptr;
  // The contacts of the title's partner (the contact column's list).
  db::Query* quedTGFCTT = nullptr;
  // The vehicles (the vehicle column's list) and the code lists of the
  // natures, centres of result, projects, partners, banks and accounts.
  db::Query* quelTGFVei = nullptr;
  class TListasPesquisa* Listas = nullptr;

  // ---- state -----------------------------------------------------------------------------
  QString ChaveJanela = QStringLiteral("FinMov");  // "FinMoR" in the apportionment windows
  QString ChaveInspetor = QStringLiteral("dbiMovFin");
  QChar OrigemLetra;
  QString CampoOrdem = QStringLiteral("DTVENC");
  bool OrdemDescendente = false;
  QList<qint64> TopsRecibo;
  int LinhaFiltro = -1;
  QStringList SQLOriginal;  // the statement as the saved filter was bound to it
  bool PreferenciasMarcadas = false;
  QDateTime HoraServidor;
  // Settings read at creation.
  bool MostraVlrMoeda = false, AlteraTipTit = false, TravaAltDhMov = false, AlteraFin = false,
       AbreRatDupFin = false, UsaRazaoSocial = false, TemImportacao = false, TemVendaDireta = false,
       ControlaOrcamento = false, InfDesBH = false, NaoAltDtNeg = false, ParcelaTelaFin = true;
  qint64 CodParcFuncs = 0, TipTitCredCli = 0, TipTitDebFor = 0;
  // The user's flags (TSIUSU).
  regrasMovFin::TDireitosBaixa Direitos;
  bool SemReceitas = false, SemDespesas = false, ExcluiLibOrc = false;
  // Edit state of the current title.
  bool Baixado = false, Adiantamento = false, Inserindo = false, Duplicando = false, AprovadoOrcamento = false,
       MoedaDigitada = false, CalculandoOrcamento = false, AbrirRateio = false;
  // The title type reads the cheque's CMC7 line (TGFTIT.INFCMC7 "S"): the
  // popup's "CMC7" entry follows it.
  bool CMC7Habilitado = false;
  QVariantMap Instantaneo, InstantaneoOrcamento, Espelho;
  qint64 NuFinRecarga = 0, NuFinPostado = 0;
  // The titles of a transfer to the outsourced finance deleted with the
  // current one (found by the delete's checks).
  QStringList TitulosRepasse;
  // Conditions every listing adds before its order (the apportionment
  // windows list only the payables of a group).
  QStringList CondicoesFixas;
  // The write-off and reversal windows arrive with later work: until their
  // factories are registered (ui::ClasseRegistrada) the button stays off.
  // Each gets the title's NUFIN as its property "NUFIN".
  static QString ClasseBaixa() { return QStringLiteral("TfrmBaixa"); }
  static QString ClasseEstorno() { return QStringLiteral("TfrmEstornoBaixa"); }

  // ---- operations -------------------------------------------------------------------------
  virtual void MontaFiltroPadrao();
  virtual void InicializaTela();
  void SetPodeEspeciais(bool pode) override;
  void CarregaPreferencias();
  void SalvaPreferencias();
  void MarcaPreferencias() { PreferenciasMarcadas = true; }
  void AplicaFiltro();
  void btnAplicarClick();
  // After a listing: the note typed in "Nota" has titles the period hides.
  void AvisaNotaForaDoPeriodo(const QDate& inicio, const QDate& fim);
  void btnFiltrarClick();
  void popLimparFiltroClick();
  void popBarraFiltrosClick();
  void popPreferenciasClick();
  void CaixaClick(regrasMovFin::Caixa caixa);
  void AtualizaBotaoBaixa();
  void AtualizaBotaoRecibo();
  void btnBaixaClick();
  void btnRateioClick();
  // "Confirma as alterações pendentes?": false when the user cancels.
  bool ConfirmaPendentes();
  void ImprimeMovimentacao(bool imprimir);
  void RestauraApresentacao();   // message 1040
  void LiberaCampos();           // message 1043
  void ExibeTitulo(qint64 nuFin);  // message 1053
  void FiltraTiposOperacao(const QString& tipMov);
  void ReabreNoTitulo(qint64 nuFin);
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) override;
  void AdicionarFavoritos();

  // ---- the title dialogs ------------------------------------------------------------------
  // "Parcelamento...": splits the current open title into instalments.
  void popParcelamentoClick();
  // The quotes of the title's currency.
  void popCotacoesClick();
  // The title's lines for the banking correspondent (entry hidden where
  // the database has no such table).
  void popCorrespondenteClick();
  // The title's approvals and refusals.
  void popAprovacoesClick();
  // "Cadastro resumido de parceiro..." (F2): the short registration on the
  // title's partner; OK on a title being typed takes the partner chosen.
  void popCadResumidoClick();
  // "Descontos Financeiros por Parceiro...": the partner's discounts of the
  // current title.
  void popDescontosClick();
  // "Rateio de valor por Parceiros...": the apportionment of the current
  // title's group over partners.
  void popRateioParceirosClick();

  // ---- title rules (dataset events) -----------------------------------------------------
  void FormCreate() override;
  void FormDestroy() override;
  void dsetSingleBeforeInsert() override;
  void dsetSingleAfterInsert() override;
  void dsetSingleBeforeEdit() override;
  void dsetSingleBeforeDelete() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
  void dsetSingleAfterCancel() override;
  void dsetSingleNewRecord();
  void dsetSingleAfterEdit();
  void dsetSingleAfterScroll();
  void dsetSingleAfterDelete();
  void GuardaValoresOriginais();
  void VersaoTipoOperacao(bool soAviso);
  void ControleOrcamento(bool depois);
  // The budget check of the posted title after its post: the row is edited,
  // checked, and posted again at once without the post's own budget check
  // (a failed check parks the value). Returns the failed check's text, empty
  // when it passed or waits for a release.
  QString OrcamentoAposGravar();
  // Set while that second post runs: its after-post keeps only the cache.
  bool RepostandoOrcamento = false;
  // The post's write of the row (the apportionment windows keep it until
  // their confirmation).
  virtual void GravaTitulo();
  // The explicit INSERT of the filled columns, or the UPDATE of the changed
  // ones (against the mirror record) that also requires DHBAIXA as read.
  void EscreveTitulo(bool novo);
  // EscreveTitulo of a title posted earlier and kept: a changed one is
  // compared with the values it was read with (`lido`), whatever the mirror
  // holds now.
  void EscreveTituloGuardado(bool novo, const QVariantMap& lido);
  // Field handlers.
  void CODPARCChange();
  void CODEMPChange();
  void CODMOEDAChange();
  void CODTIPTITChange();
  // The CMC7 flag of the current title's type.
  void AbreINFCMC7();
  // The load-order list on the company's orders (or its CODEMPOC's); not
  // read again while it is on that company.
  void AbreOrdensCarga(qint64 codEmp);
  // The contact list on the partner's contacts; not read again while it is
  // on that partner.
  void AbreContatos(qint64 codParc);
  // The record panel's search lines: load order and employee.
  void ConfiguraLinhasPesquisa();
  void DTNEGValidate();
  // A new contact of the title's partner: its code and CPF check.
  void queTGFCTTBeforePost();

  // Variants' hooks: the columns they keep read-only, whether a note's
  // title of theirs may be deleted, the defaults of their new titles, and a
  // step before the post's checks.
  QStringList SomenteLeitura;
  virtual bool PodeExcluirDaNota() const { return false; }
  virtual void PadroesVariante() {}
  virtual void AntesDaGravacao() {}

  // ---- the popup menu's operations (frmMovFinFilhoMenu.cpp) ------------------------------
  QAction *popDuplicar = nullptr, *popCMC7 = nullptr, *popLiberaEstorno = nullptr, *popSelecaoBaixa = nullptr,
          *popBaixaAutomatica = nullptr, *popRenegociacao = nullptr, *popOutrosImpostos = nullptr,
          *popDevCheque = nullptr, *popRateioParceiros = nullptr, *popTransfCheques = nullptr,
          *popImprimeFinanceiro = nullptr, *popCobrador = nullptr, *popSelecaoAdicionais = nullptr,
          *popAltAdicionais = nullptr, *popExcluiLibOrc = nullptr;
  // PERDUPLFIN not "N" ("Duplicar" shown); LIBCASC "S" (approvals shown).
  bool PermiteDuplicar = true, MostraAprovacoes = false;
  // The duplicate being typed: its source and whether it takes the source's
  // apportionment after its post.
  qint64 NuFinDuplicado = 0;
  bool CopiaRateioDuplicado = false;
  // The windows of other work, created by class name. The automatic
  // write-off receives CarregaTitulosSelecionados(QVariantList NUFINs, bool
  // receivables, bool payables); the cheque return
  // ExibeDevolucaoIndividual(qint64 NUBCO, qint64 NUFIN, QString value); the
  // transfers ExibeTransferencias(qint64 NUFIN): each invokable by name.
  static QString ClasseBaixaAut() { return QStringLiteral("TfrmBaixaAut"); }
  static QString ClasseDevCheque() { return QStringLiteral("TfilDevolucaoCheque"); }
  static QString ClasseTransfCheques() { return QStringLiteral("TfilTransfCheques"); }
  void MontaMenuOperacoes();
  void LeParametrosMenu();
  // The enabled state of the entries, recomputed each time the menu opens.
  void AtualizaMenu();
  bool HabilitaDevCheque();
  bool ExisteCorrespBancario();
  bool TemLinhasCorrespBancario(qint64 nuFin);
  void mnuDuplicarClick();
  // The duplicate's post: the source's apportionment and its budget check.
  void AposGravarDuplicado();
  // The NUFINs of the rows selected in the grid, in grid order.
  QList<qint64> TitulosSelecionados() const;
  void popBaixaAutomaticaClick();
  // A Shift/Ctrl click on a row: false (and the message) for a title in a
  // foreign currency while the selection for the automatic write-off is on.
  bool PodeSelecionarLinha(int linha);
  void popSelecaoClick(QAction* marcada, QAction* outra);
  void LeCMC7();
  void popCobrTitClick();
  void popAltAdicionaisClick();
  void popExcluiLibOrcClick();
  void popDevChequeClick();
  void popTransfChequesClick();
  void popRenegociacaoClick();
  void popOutrosImpostosClick();
  void popLiberaEstornoClick();
  void popImprimeFinanceiroClick();
  // The brokers' commission receipts ("Recibo").
  bool UsaRecibosComissao();
  void btnImprimeReciboClick();
  // The receipts' text, as their reports print it (empty: no lines).
  QString ImprimeReciboPagador();
  QString ImprimeReciboCorretor();
  // The receipts' lines, for their reports.
  QString LinhasReciboPagador();
  QString LinhasReciboCorretor();
  QObject* FuncoesImpressao = nullptr;

 protected:
  QVariant V(const char* campo) const;
  QString T(const char* campo) const;
  qint64 I(const char* campo) const;
  void Poe(const char* campo, const QVariant& valor);
  bool Mudou(const char* campo) const;
  QVariant Antes(const char* campo) const { return Instantaneo.value(QLatin1String(campo)); }
  bool Orcamento() const;
  db::Connection& Db() const;
  TdmMetasONLine* Metas();
  // Whether the window was created (FormCreate ran).
  bool criada_ = false;
  // The filter bar's boxes as the listing reads them.
  virtual regrasMovFin::TCaixas Caixas() const;

 private:
  void MontaBarra();
  void LigaCampos();
  void LeFatosEParametros();
  void LeUsuario();
  void PoeCaixas(const regrasMovFin::TCaixas& c);
  QDate Data(const QLineEdit* e) const;
  void ChecaExclusao();
  // Refuses the delete unless the title, re-read under its lock, is still
  // open, not written off and as this user read it.
  void ConfereTituloAntesDeExcluir(qint64 nuFin);
  TdmMetasONLine* metas_ = nullptr;
  bool editando_ = false;
  // A new contact's code and row are claimed and written together.
  std::unique_ptr<db::Transaction> trContato_;
};

// The host window the main window opens ("TfrmMovFin", the name the rights
// and the other screens look the window up by).
class TfrmMovFin : public QWidget, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  explicit TfrmMovFin(QWidget* parent = nullptr);
  TfrmMovFinFilho* Filho = nullptr;
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) override;
};

// Registers the window (class registry and menu model) and the note
// variants' services (program start).
void RegistraMovimentacaoFinanceira(TModeloMenu& modelo);
// The note variants' services alone (frmMovFinVariantes.cpp).
void RegistraVariantesMovFin();
