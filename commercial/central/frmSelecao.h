#pragma once
// The selection hub ("Seleção"): the notes or orders of one movement type,
// listed by the filter panel, with the items of the current one below; the
// rows the user marks are invoiced ("Faturar (F2)") into notes of the
// generated movement type through the billing module. It is embedded in a
// scroll box of the service central, which receives its messages (1039 open
// a note, 1038 show the note just generated) with the hub's Tag or the
// central code of a letter and a NUNOTA.
//
// Sources: frmSelecao.cpp (creation, settings, listing, marks, items),
// frmSelecaoFaturamento.cpp (invoicing). The rules that need no widget are
// in selecaoRegras.h.
#include <QChar>
#include <functional>
#include <memory>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QKeySequence>
#include <QWidget>

#include "base/sqltexto.h"
#include "commercial/central/selecaoRegras.h"
#include "platform/os/DateTime.h"

class QAction;
class TfilCamposVisiveis;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class TCalendarioEdit;
class TDmTSI;
class TTovGrade;
class TTovQuery;
class TdmFaturamento;
class TfrmResumo;
class TfrmFatMultiplos;
class TfrmGeraTransf;
class TfrmLigacaoTroca;
class TfrmInsu001;
class TfrmImprimeFaturamento;
class TfrmFiltroPorProduto;
class TfrmSelecaoContaJanela;
class TdmCancelNota;
class TdmNFE;
class TdmCotacao;
class TforFiltros;
namespace db {
class Connection;
class DataSet;
class Field;
class Query;
}  // namespace db

// The electronic state of a note as the NF-e and NFS-e actions read it:
// operation type and company settings, statuses, lots with their receipt
// numbers, emission types.
struct TEstadoNFe {
  qint64 NuNota = 0;
  bool Existe = false;
  QString TopNFe, TopNFSe, StatusNota, ChaveNFe, StatusNFe, StatusNFSe, TpEmisNFSe, EmpNFe, EmpNFSe, NumReceb,
      NumRecebNFSe;
  qint64 NuLoteNFe = 0, NuLoteNFSe = 0, TpEmisNFe = 0, CodEmp = 0, CodTipOper = 0;
};
TEstadoNFe LeEstadoNFe(db::Connection& c, qint64 nuNota);

class TfrmSelecao : public QWidget {
  Q_OBJECT
 public:
  // A hub of the listed letter, owned by `dono` (which receives its
  // messages), embedded in `host` when given.
  TfrmSelecao(QWidget* dono, QChar letra, QScrollArea* host = nullptr);
  ~TfrmSelecao() override;

  // ---- state ---------------------------------------------------------------------------
  QChar Letra, LetraGerada;
  bool Compra = false;          // purchase side (C, O)
  bool DireitoFaturar = false;  // insert right on "TfrmResumo" + generated letter
  // While on, the notes an invoicing confirms are marked, numbered and
  // confirmed as security DANFE instead of being sent (the order selection's
  // "Fat.Direto como DANFE de Segurança...").
  bool DanfeSeguranca = false;
  bool PodeIncluir = false, PodeExcluir = false, DireitoEspecial = false;
  int Tag = 0;
  TfrmResumo* Resumo = nullptr;  // the central's header of the same family
  // Parameters read at creation.
  bool MultSelOrd = false, PedCpaPend = false, MudarEmp = false, ConfMultCodBar = false, InibeSelecUsoPD = false,
       DataVndPadrao = false, UsaCanalVenda = false, Vordaline = false, ExigeConfPedVda = false;
  bool RegraConferencia = false;  // EXIGECONFCPA / EXIGECONFENT / EXIGECONFTRANSF of the side
  bool WMSAtivo = false;
  QString MascaraValor;  // _MVEN
  // The last group condition handed to the billing module, with its bound
  // codes ("TGFITE.NUNOTA IN (...)" lists of at most 1000, joined by OR).
  TCondicaoCodigos CondicaoGrupo;

  // ---- controls and datasets -----------------------------------------------------------
  QGroupBox* panFiltro = nullptr;
  TCalendarioEdit *intDtNegIni = nullptr, *intDtNegFim = nullptr, *intDtMovIni = nullptr, *intDtMovFim = nullptr;
  QLineEdit *pesPedidoIni = nullptr, *pesPedidoFim = nullptr, *pesParceiroIni = nullptr, *pesParceiroFim = nullptr;
  QGroupBox *gruPend = nullptr, *gruAprov = nullptr, *grpLiberacoes = nullptr, *grpPedido = nullptr;
  QCheckBox *chkPendentes = nullptr, *chkNaoPendentes = nullptr, *chkAprovados = nullptr, *chkNaoAprovados = nullptr;
  // Letter N without the grain-storage option: the notes' lab report
  // (" Laudo ") and weighing (" Pesado ") columns and their filter pairs;
  // unticking the last box of a pair ticks it again.
  QGroupBox *grpLaudo = nullptr, *grpPesado = nullptr;
  QCheckBox *chkLaudo = nullptr, *chkNaoLaudo = nullptr, *chkPesado = nullptr, *chkNaoPesado = nullptr;
  bool ColunasLaudoPesado() const;
  QCheckBox *chkLibSemPendencia = nullptr, *chkLibReprovado = nullptr, *chkLibPendente = nullptr,
            *chkLibAprovado = nullptr;
  // The crop groups (storage letters N, 2, 3 and 4): each keeps one box
  // ticked; the ticked boxes choose the TOPs listed.
  QGroupBox *grpEntradas = nullptr, *grpReservados = nullptr, *grpSaidas = nullptr, *grpFaturamento = nullptr;
  QCheckBox *chkRomaneio = nullptr, *chkNFTransp = nullptr, *chkImpurezaE = nullptr, *chkProcuracao = nullptr,
            *chkPDDevol = nullptr, *chkWarrant = nullptr, *chkNFDevol = nullptr, *chkQuebraTec = nullptr,
            *chkPerdas = nullptr, *chkImpurezaS = nullptr, *chkKitServicos = nullptr, *chkArmazenagem = nullptr;
  QPushButton *btnFiltrar = nullptr, *btnAplicar = nullptr, *btnFaturar = nullptr;
  QLabel* pesPedido = nullptr;             // the caption of the number interval
  QList<QWidget*> IntervaloParceiro;       // the partner interval's caption and edits
  // Captions and hidden columns of the note list set by a variant of the
  // hub, applied each time the list's fields are defined.
  QHash<QString, QString> RotulosVariante;
  QSet<QString> ColunasOcultas;
  bool AvisaListaVazia = true;  // off while a variant opens its list by itself
  TTovGrade* griSel = nullptr;
  TTovGrade* griAP = nullptr;
  QWidget* pnlProdutos = nullptr;
  QSplitter* dfsSplitter1 = nullptr;
  TTovQuery* queSel = nullptr;
  TTovQuery* queGri = nullptr;
  TforFiltros* Filtros = nullptr;
  QMenu* popItem = nullptr;
  QAction *popFormName = nullptr, *popVerSel = nullptr, *popVerProdutos = nullptr, *popMultSelect = nullptr,
          *mnuSelecTodos = nullptr, *mnuDesmarcarTodos = nullptr, *Pesquisar = nullptr, *popExibir = nullptr;
  QAction *mnuFiltroPorProduto = nullptr, *popEtiquetasProduto = nullptr, *popEtiquetasParceiro = nullptr,
          *popEtiquetasProdutoSerie = nullptr, *mnuReimprimirNota = nullptr, *popEnviaEMAIL = nullptr,
          *popExportImpNotadep = nullptr, *popLocalizaCupomFiscal = nullptr, *popExcLibOrc = nullptr,
          *popLiberacao = nullptr, *popAcompanhamento = nullptr;

  // ---- the user's settings (TSIUSU, read at creation) ----------------------------------
  bool AltCtaImpBol = false, AltCtaFat = false, ImpNFCentral = false, ExcLibOrc = false, ExibirValAnalRent = true;
  void CarregaPermissoesUsuario();

  // ---- shared routines -------------------------------------------------------------------
  static bool TemDados(const db::DataSet* q);
  // The text "(n1,n2,...)" of the marked NUNOTAs (the current row when none
  // is marked); the marks are cleared.
  QString ListaNotasSelecionadas();
  // The marked NUNOTAs separated by ", " (empty with none marked).
  QString TextoNotasMarcadas() const;

  // ---- listing -------------------------------------------------------------------------
  // The interval checks (raises with the focus on the interval).
  selecao::TFiltroIntervalos ValidaIntervalos();
  // The check-box pairs, letter and reference date as parameters.
  void MontaFiltroPadrao(db::Query& q);
  void btnAplicarClick();
  // The list after an action that changed only these notes: their rows read
  // again in place, or the whole list when their places may have changed.
  void ReleNotasDaLista(const QList<qint64>& notas);
  void btnFiltrarClick();
  // A title click on a column of the note list or of the item grid.
  virtual void griSelTitleButtonClick(const QString& campo);
  // Sort expressions of columns that a variant computes (its column name to
  // the expression that orders by it), used whether or not the list is open.
  QHash<QString, QString> OrigensOrdem;
  void griAPTitleButtonClick(const QString& campo);
  selecao::TOrdem OrdemNotas{QStringLiteral("DTNEG"), false};
  selecao::TOrdem OrdemItens{QStringLiteral("DESCRPROD"), false};
  void popVerSelClick();
  void popVerProdutosClick();
  void PesquisarClick();
  // Opening a note: 1039 with the Tag and the current NUNOTA (-1 when the
  // list is closed or empty).
  void AbreNotaAtual();
  // 1039 to the owner: open this note (the Tag's header).
  void EnviaAbreNota(qint64 nuNota);
  // The product filter condition of "Filtro Por Produto..." (bound values).
  QString FiltroItens;
  QList<QPair<QString, QVariant>> FiltroItensValores;

  // ---- marks ---------------------------------------------------------------------------
  // Rows of the note list (model rows) in the order they were marked.
  const QList<int>& Marcadas() const { return marcadas_; }
  bool Marcada(int linha) const { return marcadasSet_.contains(linha); }
  void MarcaLinha(int linha, bool marcar = true);
  void AlternaMarca(int linha);
  void mnuSelecTodosClick();
  void mnuDesmarcarTodosClick();
  void popMultSelectClick();
  // The rows an operation takes (marking order, or list order with
  // MULTSELORD; the current row when none is marked).
  QList<int> LinhasOperacao() const;
  qint64 NuNotaDaLinha(int linha) const;
  QVariant ValorDaLinha(int linha, const char* campo) const;

  // ---- items ---------------------------------------------------------------------------
  // The available stock of the item row by its stock-validation mode
  // (reserved stock included when ReservadoDisponivel).
  double EstoqueDisponivel(db::DataSet& linha);
  bool ReservadoDisponivel = false;
  void queGriCalcFields(db::DataSet& ds);
  void queGriQTDCONFERIDAUASetText(db::Field& campo, const QString& texto);

  // ---- crop boxes and TOP lists (frmSelecaoAcoes.cpp) ----------------------------------------
  // The group rule of a crop box just clicked: a group left with no box
  // ticked gets back the box its rule names.
  void chkGrupoClick(QCheckBox* clicado);
  // The TOPs of the ticked crop boxes of the hub's letter, from their
  // parameters, as a set of integers (empty: no row is listed).
  QList<qint64> ListaTOPsFiltros();
  // A parameter's TOP list as integers (its own refusals for a parameter
  // that is missing or holds anything but codes).
  QList<qint64> TOPsDoParametro(const QString& chave);

  // ---- other menu actions (frmSelecaoAcoes.cpp) -----------------------------------------
  void mnuFiltroPorProdutoClick();
  std::function<bool(TfrmFiltroPorProduto&)> MostraFiltroPorProduto;  // tests answer it
  void popEtiquetasProdutoClick();
  // Renumbers the current note (when its user agrees) and prints it again,
  // committed only once both went through.
  void mnuReimprimirNotaClick();
  // Prints the current note to e-mail with its numbering row's model.
  void popEnviaEMAILClick();
  // Lists the fiscal coupon of a bar code alone and invoices it.
  void popLocalizaCupomFiscalClick();
  // Deletes the budget releases of the current note, after asking.
  void popExcLibOrcClick();
  // "Acompanhamento de Pedido/Nota...": the follow-up of the current note.
  void popAcompanhamentoClick();
  // "Liberar Limites..." (F10): the releases of the row's note.
  void popLiberacaoClick();
  std::function<void(qint64 nuNota)> ImprimeNota;  // "Imprimir Nota..." (tests answer it)

  // ---- copy, paste, duplicate, cancel and delete (frmSelecaoNotas.cpp) ----------------------
  QAction *popCopiar = nullptr, *popColar = nullptr, *popDuplicar = nullptr, *popCancelar = nullptr,
          *popExcluir = nullptr;
  // The cancel right: the user's access letters lack "C".
  bool PodeCancelar = true;
  // Price-validity mode (DTVALRECPRECO "S" in the sales-order hub) and the
  // clearing of the load order of duplicated notes (LIMPAROC "S").
  bool ValidadePreco = false, LimpaOrdemCarga = false;
  // "Copiar...": the current row's note into the copy buffer.
  void popCopiarClick();
  // "Cancelar": one note through the cancellation module.
  void popCancelarClick();
  // "Excluir": each marked note in turn; a note refused is reported and the
  // others go on.
  void popExcluirClick();
  // "Duplicar...": each marked note copied into a new one of the same kind.
  void popDuplicarClick();
  // "Colar...": the copied note copied into a new one of this hub's kind.
  void popColarClick();
  // Ctrl+C and Ctrl+V belong to "Copiar..." and "Colar..." only while the
  // note grid has the focus.
  void griSelEnter();
  void griSelExit();
  // The requisition orders' "Marcar como não pendente ...": the marked
  // confirmed rows of the TOPs that TOPALTPENDEN allows lose their pending
  // mark, each in its own transaction.
  void MarcaComoNaoPendente();
  // "Exportação de Ped./Nota com suas dependências...": the marked notes in
  // the export window, shown modally (MostraExportacao answers in tests).
  void popExportImpNotadepClick();
  std::function<void(TfrmInsu001&)> MostraExportacao;
  // The pop-up's state for the current row, applied to its items.
  void popItemPopup();
  selecao::TLinhaMenu LinhaMenuAtual();
  // Before a note is deleted with the outside warehouse interface on: the
  // outside warehouse is told of the deletion by the hub's letter (an order
  // it already received refuses).
  void EnviaExclusaoWis(qint64 nuNota);
  // The hub's cancellation module, made on first use and owned by the hub.
  TdmCancelNota& CancelNota();

  // ---- printing (frmSelecaoImpressao.cpp) -------------------------------------------------------
  QAction *mnuImpNota = nullptr, *mnuImpDuplicata = nullptr, *mnuImpExpedicao = nullptr, *mnuImpAdicional1 = nullptr;
  // "Imprimir Nota...": each marked note printed with its numbering's
  // template, or its DANFE; an unconfirmed sales-side note is opened in its
  // header instead, a confirmed one without number is confirmed (and the
  // engine prints it), a fiscal coupon gets its accompanying note.
  void mnuImpNotaClick();
  // "Imprimir Boleto/Duplicata...": the boletos of the marked notes; a bank
  // number grouping several notes prints once per run.
  void mnuImpDuplicataClick();
  // "Imprimir Expedição...": the company's expedition model for each marked
  // note; with EXPEDSENHA one note only, after a checker's password.
  void mnuImpExpedicaoClick();
  // "Imprimir Adicional...": the current note with the additional model of
  // its company and TOP.
  void mnuImpAdicional1Click();
  // "Imprimir Faturamento..." (grouped-boleto option): the batch print of
  // invoiced notes, shown modally (tests answer it).
  QAction* mnuImprimirFaturamento = nullptr;
  void mnuImprimirFaturamentoClick();
  std::function<void(TfrmImprimeFaturamento&)> MostraImprimeFaturamento;
  // "Imprimir Etiquetas": the product or partner label dialog with the
  // item's layout number and the marked notes (the marks are cleared).
  QMenu* popImprimirEtiquetas = nullptr;
  void popImpEtiqProdClick(int layout);
  void popImpEtiqCliClick(int layout);

  // ---- NF-e and NFS-e actions (frmSelecaoNFe.cpp) ---------------------------------------------
  // Each walks the marked notes (the current row when none is marked),
  // keeps those whose electronic state fits, asks or skips the others, hands
  // them to the NF-e module and clears the marks. Without the module the
  // checks run and nothing is sent or changed.
  QMenu *popNFe = nullptr, *popNFSe = nullptr;
  QAction *popNotaFiscalEletronicaNFE = nullptr, *BuscarAutorizacaoNotasLote = nullptr,
          *popMarcarNotasComoPendenteDeRetorno = nullptr, *popMarcarNotasDANFESeguranca = nullptr,
          *popDesmarcarNotasDANFESeguranca = nullptr, *popMarcarNotasDANFESegurancaConfirmando = nullptr,
          *popMarcarComoDPEC = nullptr, *popDesmarcarDPEC = nullptr, *popEnviarDPEC = nullptr,
          *popGerarArquivoXMLDiretorio = nullptr, *popGerarXMLAssinadoNoBD = nullptr,
          *GerarXMLdaNFeEnviarEmail = nullptr, *popCartaCorrecao = nullptr, *popAcompEventoCartaCorrecao = nullptr,
          *popGerarArquivoSuframa = nullptr;
  QAction *popEnviarNFSe = nullptr, *popConsultarNFSe = nullptr, *popBuscarAutorizacaoEmpresaData = nullptr,
          *popMarcaraComoRPS = nullptr, *popRetirarMarcaoRPS = nullptr, *popInutilizacaoDeNumeracao = nullptr;
  // "Gerar Lote de Nota Fiscal Eletrônica": at most 50 marked notes of one
  // company whose TOP and company emit NF-e, claimed under a new lot number
  // (each read under its row lock; a note another lot took meanwhile is
  // left out) and handed to the NF-e module in the same transaction.
  QAction* popGerarLoteNFe = nullptr;
  void popGerarLoteNFeClick();
  // The lot of the last run (0: none) and its notes.
  qint64 UltimoLoteNFe = 0;
  QList<qint64> NotasUltimoLote;
  void popEnviarDPECClick();
  void BuscarAutorizacaoNotasLoteClick();
  void popMarcarNotasComoPendenteDeRetornoClick();
  void popMarcarNotasDANFESegurancaClick();
  void popMarcarNotasDANFESegurancaConfirmandoClick();
  void popDesmarcarNotasDANFESegurancaClick();
  void popMarcarComoDPECClick();
  void popDesmarcarDPECClick();
  void popGerarXMLAssinadoNoBDClick();
  // The XML of each marked note by e-mail; a failure is recorded for that
  // note (TGFACT) and the others go on.
  void GerarXMLdaNFeEnviarEmailClick();
  void popNotaFiscalEletronicaNFEClick();
  void popGerarArquivoXMLDiretorioClick();
  void popCartaCorrecaoClick();
  void popAcompEventoCartaCorrecaoClick();
  void popGerarArquivoSuframaClick();
  void popEnviarNFSeClick();
  void popConsultarNFSeClick();
  void popBuscarAutorizacaoEmpresaDataClick();
  void popMarcaraComoRPSClick();
  void popRetirarMarcaoRPSClick();
  void popInutilizacaoDeNumeracaoClick();
  // The list's electronic-invoice columns as texts.
  void queSelSTATUSNFEGetText(const db::Field& campo, QString& texto);
  void queSelTPEMISNFEGetText(const db::Field& campo, QString& texto);
  void queSelTPAMBNFEGetText(const db::Field& campo, QString& texto);
  void queSelSTATUSNFSEGetText(const db::Field& campo, QString& texto);
  void queSelTPEMISNFSEGetText(const db::Field& campo, QString& texto);

  // ---- invoicing (frmSelecaoFaturamento.cpp) ------------------------------------------------
  // The checks of the marked rows before anything is billed: storage
  // documents and contracts, protective equipment, exchange links and the
  // guarantee.
  void VerificaPreFaturamento(const QList<int>& linhas);
  // The first contract other than 0 binds every later row.
  void ValidaMesmoContrato(const QList<int>& linhas);
  // The outside warehouse must have released the load order.
  void VerificaLiberacaoWis(int codEmp, qint64 ordemCarga);
  // The sales-channel orders among the marked ones (raises for an order
  // marked with a critical date or without a project).
  QList<qint64> PedidosCanalVenda(const QList<qint64>& notas);
  // The orders billed apart by the companies of their items (TOPs listed in
  // TOPSPDSEMPFAT, or in TOPSPEDFATFLV for fruit and vegetables): the
  // marked orders of those TOPs with pending items, and the distinct
  // companies of those items. Filled by each invoicing run.
  struct TListaEmpresasItens {
    QList<qint64> Notas;
    QList<qint64> Empresas;
    bool Vazia() const { return Notas.isEmpty(); }
  };
  TListaEmpresasItens ListaEmpresaItem, ListaFLV;
  // The marked orders whose TOP is in `tops`, and the companies of their
  // pending items (codes bound, never spliced).
  TListaEmpresasItens ListaEmp(const QList<qint64>& notas, const QList<qint64>& tops);
  // Of `notas`, those whose TOP is in `tops` with pending items of company
  // `empresa`, in NUNOTA order.
  QList<qint64> TopsPdsEmpFat(const QList<qint64>& notas, const QList<qint64>& tops, qint64 empresa);
  // The two accounts of the titles, when the user chooses them; false when
  // the choice was given up.
  bool EscolheContaBancaria();
  std::function<bool(TfrmSelecaoContaJanela&)> MostraSelecaoConta;  // tests answer it
  // Notes confirmed by a batch run, for the NF-e batch.
  QStringList NotasConfirmadas;
  // The order selection runs its checks first.
  virtual void btnFaturarClick();
  qint64 Faturar(bool confirmar, bool dialogoDestino, bool lote, TDateTime data);
  void FaturarEAbrir(bool dialogoDestino, bool lote, TDateTime data);
  // Asks the invoicing date (0 when not asked); Cancel raises.
  TDateTime PedeDataFaturamento(const QString& chamador);
  // Builds the group condition over the marked rows and checks them.
  void MontaListaFaturamento(const QList<int>& linhas, bool mesmaTOPDestino);
  qint64 FaturaNotas(const QList<qint64>& notas, bool wms, bool lote, bool dialogoDestino, bool confirmar,
                     TDateTime data);
  qint64 FaturaNota(qint64 nuNota, int topDestino, bool wms, bool lote, bool dialogoDestino, bool confirmar,
                    TDateTime data);
  void VerificaConferencia(const QList<qint64>& notas);
  void DesaprovaPedidos(const QList<qint64>& notas);
  // The invoicing-date dialog (tests answer it); 0 from the dialog means
  // cancelled.
  std::function<bool(TDateTime& data)> DialogoData;
  // The manager's password (true when the user's letters include "E").
  bool SenhaGerente();
  // "Faturamento de Múltiplos Parceiros" over the group condition; anything
  // but its confirmation raises "Cancelado a pedido do usuário.". The
  // dialog is shown by MostraFatMultiplos (tests answer it).
  void ConfirmaFaturamentoMultiplosParceiros();
  std::function<bool(TfrmFatMultiplos&)> MostraFatMultiplos;

  // ---- checking, cuts, transfers and grouped boletos (frmSelecaoConferencia.cpp) ----------
  QMenu* popCorte = nullptr;  // the item grid's cut menu (sales and order hubs)
  QAction *popConfCodBarra = nullptr, *popConfPedLoc = nullptr, *popConferirPeasporCdBarra = nullptr,
          *popConferirPesoPorCodBarra = nullptr, *popAprovarFatSemConf = nullptr,
          *popConsultarSituaodaProduo = nullptr, *popCortarTudo = nullptr, *popFaturarTudo = nullptr,
          *popCortarInativos = nullptr, *popEnviarWMS = nullptr, *popGerarNotaRemessa = nullptr,
          *popGerarSolicitCompra = nullptr, *popGerarSolicitCompraValEst = nullptr, *popLigacaoTroca = nullptr,
          *popRetirarLigacao = nullptr, *popGerarTransf = nullptr, *popComplemento = nullptr,
          *popConhecimentoFrete = nullptr, *popAgruparNotaEmUmaBoleta = nullptr, *mnuImpBoletaAgrupando = nullptr,
          *mnuReimprimirBoleta = nullptr;
  // Approves the current note for invoicing (or a transfer for its
  // confirmation) without checking it.
  void popAprovarFatSemConfClick();
  // The exchange-link window over the marked orders; the removal of the
  // marked orders' exchange links.
  void popLigacaoTrocaClick();
  void popRetirarLigacaoClick();
  std::function<int(TfrmLigacaoTroca&)> MostraLigacaoTroca;  // tests answer it
  // The transfer note of the marked rows' pending quantities.
  void popGerarTransfClick();
  std::function<int(TfrmGeraTransf&)> MostraGeraTransf;  // tests answer it
  // The cut quantities of the current note's items, all at once.
  void popCortarTudoClick();
  void popFaturarTudoClick();
  void popCortarInativosClick();
  // "Campos..." of the item grid's cut menu: the item columns shown, chosen
  // in "Campos dos Itens" by a user with the special right (tests answer
  // the dialog through EscolheCampos).
  QAction* popCampos = nullptr;
  void popCamposClick();
  std::function<bool(TfilCamposVisiveis&, db::DataSet&)> EscolheCampos;
  // The remittance note of the current row (or the number of the existing one).
  void popGerarNotaRemessaClick();
  // Before the marked orders are billed to one recipient: they must share
  // recipient, cost centre and number, and none may be billed already.
  void ValidaAgrupamentoDestinatario();
  // The marked notes' receivable titles grouped under one bank number.
  void mnuImpBoletaAgrupandoClick();
  void mnuReimprimirBoletaClick();
  // The cancellation of a note whose boleto is grouped: whether to ungroup
  // (asked when a title of the group is settled), then the ungrouping and
  // the cancellation in one transaction.
  void ConfirmaDesagruparBoletos(qint64 nuNota);
  void CancelaNotaBoletoAgrupado(qint64 nuNota);
  bool DesagruparAoCancelar = true;

  // ---- checking windows, complement, freight, WMS, purchase requests (frmSelecaoEnvios.cpp)
  // CONFLOCSINT, CONFSEMCORTE and TOPREMCONFLOC, read at creation.
  bool ConfLocSint = false, ConfSemCorte = false;
  int TOPRemConfLoc = 0;
  // The bar-code check of the current row: one note, or the orders' check.
  void popConfCodBarraClick();
  // The check by stock location: its document printed, and (TOPREMCONFLOC)
  // its checked quantities billed into a remittance note.
  void popConfPedLocClick();
  // The piece check and the production status of the marked orders.
  void popConferirPeasporCdBarraClick();
  void popConsultarSituaodaProduoClick();
  void popConferirPesoPorCodBarraClick();
  // A complement note of one partner's marked notes.
  void popComplementoClick();
  // The freight document of the marked notes.
  void popConhecimentoFreteClick();
  // One boleto per partner and due date of the marked notes (one note: the
  // boleto of its renegotiation).
  void popAgruparNotaEmUmaBoletaClick();
  // Every marked row (the current one when none is) updates finance for
  // real and at once.
  bool MarcadasComFinanceiroImediato();
  // The marked notes to the warehouse module, by the current row's kind.
  void popEnviarWMSClick();
  // The order must have no item still to send to separation.
  void VerificaEnvioSeparacaoWMS(qint64 nuNota);
  // Purchase requests of the current note (all items, or those without stock).
  void popGerarSolicitCompraClick();
  void popGerarSolicitCompraValEstClick();
  // The state of these entries for the current row (run as the pop-up opens).
  void AjustaMenuConferencia();

  // ---- settings ------------------------------------------------------------------------
  QString ChaveConfiguracao() const;
  void CarregaConfiguracao();
  void SalvaConfiguracao();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void CriaControles();
  void CriaGruposSafra();
  void CriaAcoes();
  void CriaAcoesConferencia();
  // The visibility of the checking entries by the parameters read.
  void AjustaAcoesConferencia();
  void GeraSolicitacaoCompra(bool semEstoque);
  TdmCotacao* cotacao_ = nullptr;
  // A new entry of the pop-up menu; its shortcut works anywhere in the hub.
  QAction* NovaAcao(const char* nome, const QString& texto, const QKeySequence& atalho = {});
  // Prints a note with its numbering row's model, to its printer or by e-mail.
  void ImprimeNotaModelo(qint64 nuNota, bool email);
  void CriaDatasets();
  void LeParametros();
  void AjustaSQLBase();
  void PreparaCamposNotas();
  void PreparaCamposItens();
  void AbreItens();
  void AjustaBotaoFaturar();
  void FiltroLiberacoes();
  void AplicaOrdem();
  TDmTSI& dm_;
  QPointer<QWidget> dono_;
  QStringList sqlBase_;
  QHash<QString, int> indices_;  // field index of each column of queSel
  QList<int> marcadas_;
  QSet<int> marcadasSet_;
  bool mostrado_ = false;
  bool diferentesParceiros_ = false;
  qint64 itensDaNota_ = -1;
  TfrmFiltroPorProduto* filtroProduto_ = nullptr;
  TdmCancelNota* cancelNota_ = nullptr;
  bool contasEscolhidas_ = false;
  qint64 topFix_ = -1, topFixCompl_ = -1;  // TOPFIX, TOPFIXCOMPL: read on the first delete
  bool eventFilter(QObject* o, QEvent* e) override;
  void CriaAcoesNotas();
  void CriaAcoesNFe();
  void CriaAcoesImpressao();
  void CriaAcoesEtiquetas();
  // The shared NF-e module when NF-e or NFS-e is on (null otherwise).
  TdmNFE* ModuloNFe();
  // The marked notes of an operation (list order when asked).
  QList<qint64> NotasDaOperacao(bool ordemDaLista);
  // The marked notes whose state fits; none raises `recusa`.
  QList<qint64> NotasQueCabem(const std::function<bool(const TEstadoNFe&)>& cabe, const QString& recusa);
  using TOperacaoNFe = std::function<void(TdmNFE&, const QList<qint64>&)>;
  void MarcaEmissao(bool marca, int tipo, const TOperacaoNFe& operacao, const QString& fimRecusa);
  void MarcaDesmarcaRPS(bool marca);
  // The note's template, printer and printer type by its numbering row.
  void ModeloNumeracao(const QVariantMap& nota, QString& modelo, QString& impressora, int& tipo);
  // Release event 18 of a purchase-side note, granted for its value.
  bool LiberadaParaImpressao(qint64 nuNota, double vlrNota);
  QList<qint64> MontaLoteNFSe(const char* statusRecusados);
  // An action of the pop-up runs a handler; a failure goes to the error box.
  void LigaAcao(QAction* a, void (TfrmSelecao::*fn)());
  // While set, the orders billed keep their approval until the end of the
  // company loop (which then clears it for all of them).
  std::unique_ptr<QList<qint64>> desaprovarDepois_;
  bool ocultaValorNota_ = false;   // CONTACESSO with "S": VLRNOTA hidden  // the run's accounts were chosen
};

// The hub of a letter as the central makes it: the variant of requisitions,
// requisition orders, their returns, transfers, models and returns, or the
// hub itself (frmSelecaoVariantes.cpp).
TfrmSelecao* CriaSelecao(QWidget* dono, QChar letra, QScrollArea* host);
