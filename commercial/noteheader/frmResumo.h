#pragma once
// The note header sub-form: the header of one kind of commercial document
// (sales orders, sales notes, purchases, returns, requisitions, transfers...)
// docked in its host's scroll box. What the header shows and offers depends
// on the movement-type letter it was created for and on the settings read
// once at creation; the decisions come from the letter-to-settings model
// (resumoLetras.h) and are applied here to the widgets.
//
// Source files:
//   frmResumo.cpp            creation, settings, lines, labels, entries, rights
//   frmResumoCarga.cpp       loading, showing and refreshing a note; messages
//   frmResumoEventos.cpp     dataset events: new record, edit, TOP, dates, note value
//   frmResumoRegras.cpp      the rules checked before the header is posted
//   frmResumoPosPost.cpp     after posting, cancel, edit conflicts, closing
//   frmResumoEstado.cpp      header state
//   frmResumoAbas.cpp        the item tabs and their messages
//   frmResumoParceiro.cpp    partner, company and seller changes
//   frmResumoExclusao.cpp    insert and delete rules
//   frmResumoPreConfirma.cpp checks and preparations before a confirmation
//   frmResumoConfirma.cpp    the confirmation from the header
//   frmResumoParametros.cpp  the header's parameter reading and set-ups
//   frmResumoTotais.cpp      totals and reloading
//   frmResumoGuardas.cpp     change guards
//   frmResumoValidacoes.cpp  release and content checks
//   frmResumoComandos.cpp    menu and button commands
//   frmResumoMenus.cpp       volume recount, negotiation types, order links;
//                            entries waiting for their module
//   frmResumoLeitura.cpp     captions, names beside codes, the hour as a time
//
// The classes the window holds for its parts, each created on first use:
//   resumoValores.cpp        new-header defaults, accessory values, discounts
//                            and recalculation (TResumoValores)
//   resumoItens.cpp          commands on the note's items (TResumoItens)
//   resumoLiberacoes.cpp     release checks of a post and of a confirmation
//                            (TResumoLiberacoes)
//   resumoTransporte.cpp     freight, carriers, weights (TResumoTransporte)
//   resumoImpressao.cpp      printing: note, slips, e-mail, additional note,
//                            expedition, reports (TResumoImpressao)
#include <QChar>
#include <QDate>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/forms/tovrSubForm.h"
#include "base/servicos/TIncProd.h"
#include "commercial/noteheader/resumoMenu.h"
#include "commercial/noteheader/resumoLetras.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/ui/Mensagens.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QDialog;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TDBInspector;
class TDmTSI;
class TfrmDescontoProgressivo;
class TQtdVol;
class TTovQuery;
class TfrmFCNotaModal;
class TfrmNotaFinanceiro;
class TfrmNotaItens;
class TfrmTiposDeNegociacao;
namespace dispositivos {
class TLeitorDigital;
}  // namespace dispositivos
namespace regrasConfirmacao {
class TNotaVista;
struct TLiberacoes;
}  // namespace regrasConfirmacao
namespace regrasCabecalho {
struct TCompensacaoNota;
}  // namespace regrasCabecalho

class TfrmResumo : public TfTovrSubForm, public ui::TReceptorMensagens {
  Q_OBJECT
 public:
  // Creates the header of a letter docked in the scroll box (may be null).
  TfrmResumo(QWidget* dono, QChar letra, QWidget* scrollBox = nullptr);
  ~TfrmResumo() override;

  // ---- datasets ---------------------------------------------------------------------
  TTovQuery* queTGFCAB = nullptr;  // the header (the base's single-record dataset)
  TTovQuery *queTOP = nullptr, *queTGFTPV = nullptr, *quedCli = nullptr, *quedCliRem = nullptr,
            *quedCliRed = nullptr, *quedCliConsig = nullptr, *quedcliMotorista = nullptr, *quelSelTOP = nullptr,
            *quedTGFTPV = nullptr, *quelTGFVen = nullptr, *quelTCSCON = nullptr, *quedTGFCTT = nullptr,
            *quedTGFORD = nullptr, *queTGFCPL = nullptr, *queSite = nullptr, *queTGFCCM = nullptr;

  // ---- widgets ----------------------------------------------------------------------
  QLabel* lblTitulo = nullptr;
  // The note's item count (" Itens: ") and volume count (" Qtd: ").
  QLabel* labProdutos = nullptr;
  QLabel* labQtd = nullptr;
  TDBInspector *dbiCab = nullptr, *dbiTotais = nullptr, *dbiImpostos = nullptr, *dbiTransporte = nullptr;
  QWidget *pnlTotais = nullptr, *pnlTransporte = nullptr, *pnlImpostos = nullptr, *pnlFinanceiro = nullptr;
  QTabWidget* pgcTransporte = nullptr;
  QWidget *tabTransporte = nullptr, *tabDocTransporte = nullptr, *tabColetaEntrega = nullptr;
  // The transport documents and the pickup/delivery places of the note,
  // each made the first time its tab is shown (none while the freight
  // subsystem offers no sub-form).
  class ISubFormTransporte *SubConhecimentos = nullptr, *SubColetaEntrega = nullptr;
  void pagTransporteChange();
  // Detail buttons (Tag 0 totals, 1 transport, 2 taxes, 4 financial).
  QToolButton *spbTotais = nullptr, *spbTransporte = nullptr, *btnImpostos = nullptr, *spbFinanceiro = nullptr;
  QPushButton *btnConfirmar = nullptr, *btnAprovacao = nullptr, *btnRateio = nullptr, *btnRelatorio = nullptr;
  QPushButton* btnExpedicao = nullptr;        // only with BOTAOEXPED
  QPushButton* btnRecalculaCustos = nullptr;  // only on the cost side
  QMenu* popResumo = nullptr;
  QMenu* popParametros = nullptr;

  // The menu entry designed with this caption (it keeps that key when the
  // creation recaptions it); null when freed or unknown.
  QAction* Entrada(const QString& captionDesenhado) const;
  QAction* mnuRateio = nullptr;

  // ---- what the creation decided ------------------------------------------------------
  QChar Letra() const { return letra_.Letra; }
  const TLetraResumo& Familias() const { return letra_; }
  const TParamResumo& Param() const { return param_; }
  const TLinhasResumo& Linhas() const { return linhas_; }
  const TRotulosResumo& Rotulos() const { return rotulos_; }
  const QStringList& ChavesInspetores() const { return chavesInspetores_; }
  QString Titulo() const { return letra_.Titulo; }
  // Every parameter key the header read, once each (the parameters menu).
  QStringList ChavesParametros;
  // Owned objects.
  TQtdVol* QtdVol = nullptr;
  TfrmTiposDeNegociacao* TiposNegociacao = nullptr;
  TfrmNotaFinanceiro* NotaFinanceiro = nullptr;
  TfrmFCNotaModal* NotasParceiro = nullptr;  // P with EXIBPEDANT > 0
  TfrmNotaItens *ItensProdutos = nullptr, *ItensServicos = nullptr, *ItensMateriasPrimas = nullptr;
  QStringList TOPsEtiqueta;
  QStringList CamposAlterados;  // header fields changed in the current edit
  QDateTime DataHoraCriacao;
  QDate Hoje;

  // Rights of the letter's form key; the specials right gives the
  // inspectors their menu.
  void SetPodeEspeciais(bool pode) override;

  // ---- creation ----------------------------------------------------------------------
  void FormCreate() override;
  void FormDestroy() override;
  void ArrumaBotoes();
  void AjustaCamposIPI();
  void CriaAbasItens();
  void CriaNotasParceiro();
  void AmpliaSelecaoTOP();
  // Creation steps that need the database or the host's widgets.
  void LigaConfiguracaoInspetores();   // the four inspectors keep their settings per user
  void AdicionaCamposExtrasListas();   // extra columns of the partner lookups and the commissions
  void PreparaConsultaParceiro();      // layout key of the partner lookup, its CODPARC 0
  void PreparaTotalDisponivelDesconto();  // DESCBASEPENOTA and VORDALINE on queTOTDISPDESC
  void MostraCamposAdicionaisCab();    // VISUADICAB: the header's extra columns
  void CriaPainelProdServ();           // products/services totals of the raw-material pricing mode
  void AbreListasCriacao();            // sites, sellers and commissions, filtered for the letter
  // Total available for discount of the note's items (TOTDISPDESC).
  TTovQuery* queTOTDISPDESC = nullptr;
  // The active employees of the requisition's employee company.
  TTovQuery* queTFPFun = nullptr;
  // Products/services totals (raw-material pricing mode on the sales side).
  QWidget* pnlProdServ = nullptr;
  TDBInspector* dbiProdServ = nullptr;
  // Height of the top panel: 57 with the products/services totals, else 28.
  int AlturaPainelTopo = 28;

  // ---- loading and showing (window messages 1056 and 1041) ---------------------------
  void AbrirNota(qint64 nuNota, QChar letra);
  void FechaEdicao();
  void FechaEdicaoDetalhes();
  void CancelaSemEvento();
  void CabClick(QAbstractButton* botao);
  void RecolocaPaineis();
  void ReacomodaPaineis();
  bool NotaSemItens();
  // The product or the service tab shows a row.
  bool ListasComItens();
  bool TemFormulaParcelasEspecial();
  void HabilitaBotoes();
  void AjustaOrdemCarga();
  void GuardaValoresAnteriores();
  void queTGFCABAfterScroll();
  void queTGFCABAfterCancel();
  // The actions each header state leaves enabled (frmResumoEstado.cpp).
  void dsSingleStateChange();
  void MsgPodeAlterar();
  void MsgItensAlterados();
  void MsgAtualizaItens();
  // The item count of the message (0: the header counts by itself).
  void MsgContagemItens(qint64 itens = 0);
  // Reads again the count of the note's items (SEQUENCIA > 0, use other
  // than D; distinct products with AGRUPAPROD) and shows it with the
  // note's volume count.
  void AtualizaContagemItens();
  // The count last read or received.
  qint64 ContagemItens = 0;
  bool RecebeMensagem(int mensagem, QWidget* origem) override;
  void FormClose();
  // Values remembered at load.
  qint64 ParceiroCarregado = 0;
  int EmpresaCarregada = 0;
  qint64 OrdemCargaCarregada = 0;
  double ValorNotaCalculado = 0;
  num::Decimal ValorNotaAnterior;
  int LiberacaoData = 0;
  bool PrimeiraAbertura = false;
  bool CancelandoCabecalho = false;
  bool CancelouUsuario = false;
  bool ImpostosConfirmados = false;
  bool CFOPConfirmado = false;
  QMap<QString, QVariant> ValoresAnteriores;

  // ---- parameters and set-ups (frmResumoParametros.cpp) ---------------------------------
  void CarregaParametrosCab(const QDate& hoje);
  bool LeParamLogico(const QString& chave);
  qint64 LeParamInteiro(const QString& chave);
  QString LeParamTexto(const QString& chave);
  double LeParamDecimal(const QString& chave);
  void popParamClick();
  // The header's margin statement (queRentabilidade): rows of CODEMP1 and
  // CODEMP2 with the managerial cost and the contribution margin, the cost
  // read by the database function ObtemCusto; opened for a note.
  void PreparaConsultaMargem();
  void AbreConsultaMargem(qint64 nuNota, int codEmp);
  // The companies of the two margin rows: a company of the second book (500
  // and above) and the one 500 lower, or the company and the one 500 higher.
  static QPair<int, int> ParEmpresasMargem(int codEmp);
  // "Exportação de Nota com suas dependências..": the service central's
  // export window for the stored note, its export already run.
  void popExportImpNotacomsuasdepClick();
  void AjustaExibicaoParceiro();
  void PreparaRentabilidade();
  bool TemIntervaloUnico(QChar letra);
  void AlinhaCamposCabecalho();
  QDate DataReferencia();
  bool ExibirRazaoSocial = false;

  // ---- what a person reads (frmResumoLeitura.cpp) ---------------------------------------
  // The caption of a header column (empty for a column without one).
  static QString RotuloCampo(const QString& campo);
  // HHMMSS as the regional long time ("03:59:57").
  static QString TextoHora(qint64 hhmmss);
  // Every header field with a caption of the table gets it.
  void AplicaRotulosCampos();
  // The partner, operation type, negotiation type, seller and carrier lines
  // show the name of their code beside it.
  void MostraNomesCodigos();
  // Opens the lists those names come from for the header's codes.
  void AbreListasNomes();
  TTovQuery* quedCliTransp = nullptr;  // the carrier's name
  // The freight orders an extra-note freight may name (lookup of
  // NUNOTAPEDFRET, showing NOMEPARC): confirmed, pending purchase orders of a
  // freight-order TOP negotiated since the reference date that still have a
  // pending freight service.
  // Its freight services bound at each opening, and the chosen order's
  // partner made the carrier, by the window's transport.
  TTovQuery* quePesqPedFrete = nullptr;
  TTovQuery* quelTecnicos = nullptr;   // the technicians (sellers of TIPVEND 'E')
  // The margin query of the totals (MARGEM1, MARGEM2): made only where the
  // profitability panel exists (Oracle), null here.
  TTovQuery* queRentabilidade = nullptr;
  // The compensation window of the compensation warnings (made once, tied to
  // the financial sub-form); null with the warnings off.
  class TfrmCompFinan* CompensacaoAvisos = nullptr;
  // Creation steps: field widths and the technicians (13), the user's note
  // filter (28), the SMTP tag of "Enviar EMAIL" (37), the compensation
  // window (57) and the DES-BH lines (60).
  void AjustaTamanhosListas();
  void AplicaFiltroNotasUsuario();
  void MarcaServidorSMTP();
  void CriaCompensacaoAvisos();
  void MostraCamposDESBH();

  // ---- totals and reloading (frmResumoTotais.cpp) ----------------------------------------
  void ReabreCabecalho();
  void LeLiberacaoData();
  // The products and services tabs take the term the releases granted.
  void InformaPrazoLiberado(int dias);
  // After the central opened a note: a consumer or cash sale (L, P, V)
  // opens its partner's overdue titles.
  void AbreAtrasoParceiro();
  qint64 ParceiroAtrasoAberto = 0;  // partner whose overdue titles AbreAtrasoParceiro opened
  void IniciaNovaNota();
  void RecalculaTotais(bool defineValorNota, bool aplicaJuro);
  bool TemDescontoProgressivo(qint64 nuNota, int sequencia);
  void DescartaDescontoProgressivo();
  void BloqueiaFretePedido();
  void AtualizaPrevisaoMetas();
  bool RateiaAutomaticamente();
  void AtualizaLimiteDezi();
  void AbreVersaoTOP();
  void AbreTOPAnterior();
  QString ChaveFinanceiro();
  double TotalProdutosNota();
  double TotalItensPromocao();
  double ValorBonificacao();
  void ZeraValorItens();
  void DistribuiJuroDesconto();
  void GravaDescontoProgressivo();
  void RecalculaKitICMS();
  void ProcessaKits(QString& etapa);
  void AtualizaValoresMoeda();
  // An item tab of products, services or raw materials with a line in edit
  // or insert refuses the header command that would reload it.
  void VerificaItensEmEdicao();
  void AtualizaFreteOrdemCarga();
  void AtualizaOrdemCarga();

  // ---- header commands: orders, discounts, freight, money (frmResumoCmdPedidos.cpp,
  // frmResumoCmdDescontos.cpp, frmResumoCmdFrete.cpp, frmResumoCmdFinanceiro.cpp) ----------
  // Connects the commands below to their menu entries and buttons, found by
  // their designed captions (an entry not laid out is skipped); once, at the
  // end of the creation.
  void LigaComandosCabecalho();
  // Binds the entry and display rules of the freight, discount and interest
  // fields (each time the header's fields are made).
  void LigaCamposComandos();
  QSet<const db::Field*> CamposLigadosComandos;
  // Orders: transformation, links, direct invoicing, approval, multiplying.
  void popTransfNotaPedClick();
  void popDesligaNotaPedidoClick();
  void mnuGerTransfClick();
  void popFaturamentoClick();
  void btnAprovaClick();
  void VerificaConferenciaPedido();
  // The window's items (TResumoItens) run these.
  void MultiplicaQuantidades(qint64 nuNota, int fator);
  // The kind the last transformation gave the note (1: an order, 2: a
  // sale), as its message to the host said.
  int UltimaTransformacao = 0;
  // Discounts and interest spread from the header.
  void popDistribuiDescontoentreosProdutosClick();
  void popDistDescMaxClick();
  void popDistDescMaxPromoClick();
  // The percentage a discount value makes of a gross value (4 places).
  static double PercentualDesconto(double desconto, double bruto);
  void queTGFCABVLRDESCSERVSetText(db::Field& campo, const QString& texto);
  void queTGFCABFRETEPERCDESCSetText(db::Field& campo, const QString& texto);
  void queTGFCABFRETEVLRDESCSetText(db::Field& campo, const QString& texto);
  void queTGFCABVLRJUROSetText(db::Field& campo, const QString& texto);
  // Freight.
  void popCalcularFreteClick(int tag);
  void popEscolherFreteClick();
  static QString TextoTipoFrete(const QString& tipFrete);
  static QString CodigoTipoFrete(const QString& texto);
  static QString TextoCifFob(const QString& cifFob);
  // Money: titles, compensation, costs, taxes, weights.
  void popRefazoFinanceiroClick();
  void popCompDevClick();
  void popCompFinanClick();
  void popCodBarCompFinanClick();
  void btnCustosClick();
  void popOutrosImpostosClick();
  void popVerPISCofinsClick();
  void popPesoBrutoClick();
  // "Ver configurações para cálculo de ICMS...": the note engine's
  // description of the ICMS settings of the note's items, in the memo dialog
  // dlgConfigICMS (made on first use, kept by the header).
  void popVerConfigICMSClick();
  // "Acompanhamento...": the follow-up of the note (no item).
  void popAcompanhamentoClick();
  QDialog* dlgConfigICMS = nullptr;
  QPlainTextEdit* memConfigICMS = nullptr;
  // The modal loop of dlgConfigICMS (tests replace it).
  static std::function<int(QDialog&)> ExecutaConfigICMS;
  // "Cotação de moedas...": the quotes of the header's currency; a TOP that
  // indexes the note takes the quote current when the window closes.
  void popMoedasClick();
  void popAvalFornceCabClick();
  // "Recalcular Custos/Preços automaticamente?": the check mark kept per
  // user as "RecalcCustPrecoAut" ("S"/"N").
  void popRecalcCustPrecoAutClick();
  // The text of the PIS/COFINS/CSSL message (empty without rows).
  QString TextoPISCofins(qint64 nuNota);
  // end: header commands

  // ---- change guards (frmResumoGuardas.cpp) ----------------------------------------------
  void CampoCabChanged(db::Field* campo);
  void queTGFCABCODTIPOPERSetText(db::Field& campo, const QString& texto);
  void queTGFCABCODTIPVENDAChange(db::Field& campo);
  void GuardaEstoqueTOP();
  // The TOP's ATUALEST, ATUALESTMP, ATUALESTTERC and ADIARATUALEST kept by
  // GuardaEstoqueTOP (empty until then).
  QStringList EstoqueTOPGuardado;
  void AbreFuncionarios();
  int EmpresaFuncionario();
  double DataReferenciaPreco();  // a TDateTime
  void AtualizaCamposGas();
  void AtualizaTagNFe();
  void AjustaTOPTroca(int top);
  QString TOPsTroca;
  bool TOPsTrocaLidas = false;
  void AjustaBotaoAutDigital();
  void AbrePedidosFrete();
  bool TOPMudouEstoque();
  void AtualizaEstoqueItens();
  // sempre: whatever the flags remembered (the blind check's step).
  void AtualizaEstoqueTerceiros(bool sempre = false);
  void AtualizaItensTrocaTOP();
  void RemoveLiberacoesDescontoItens();
  void ValidaFlexCabecalho();
  // The supplier's price table of the partner and cost centre for a
  // purchase (TOP VALTBCOMPCR, partner USATABCRFORN), handed to the tabs.
  void ConfiguraTabelaPrecoFornecedor(qint64 codParc, qint64 codCenCus);
  bool ConfigurandoTabelaFornecedor = false;
  qint64 TabelaFornecedor = -1;
  QPair<qint64, qint64> TabelaFornecedorChave{-1, -1};
  void ValidaPedidoWis();
  void VerificaConfirmadaCabecalho();
  // Before a stored note is stored again: a change to a fiscal-coupon TOP
  // needs items with positive quantities and prices; a changed freight may
  // not touch freight already billed or calculated for a load order.
  void ValidaItensTOPCupom();
  // Before a stored note is stored again: a new TOP or negotiation type (or
  // its discount formula) checks every item's discount again.
  void RevalidaDescontoItensTPV();
  // Before store of a purchase: the consumption data of a public-service
  // document (electricity, gas, water, communication) from the company or
  // typed within their ranges.
  void ValidaDadosServicosPublicos();
  void ValidaFreteNotaGerado();
  void ValidaFreteOrdemCarga();
  void ValidaFuncionarioEmpresa();
  // After a change of the note's result centre: refused with an answered
  // cascade release; the unanswered ones go to the new centre's
  // responsible user when he has a limit for their event (only the note's
  // own rows: its table, and its item's sequence for item events).
  void ReatribuiLiberadores();
  QString ClassificacaoICMS();
  QString IPIIncideICMS();
  void AvisaPedidosPendentes(bool temPendentes);
  // Every note is under budget control: true, with the form's on-line
  // budget module made on first use.
  bool UsaOrcamento();
  class TdmMetasONLine* MetasOnLine = nullptr;

  // ---- release and content checks (frmResumoValidacoes.cpp) -------------------------------
  void RemoveLiberacao(int evento);
  bool EhCupomFiscal();
  // The freight of a sales order from the distance between the company's
  // city and the partner's delivery city, with interest, discount (release
  // event 49) and tax (frmResumoGuardas.cpp); not re-entered while it runs.
  void CalculaFreteDistancia();
  // The negotiated freight when it is above 0 and below the gross freight,
  // else the gross freight.
  double FreteBase();
  bool CalculandoFreteDistancia = false;
  // The note value against the negotiation type's minimum (VENDAMIN, event
  // 13) and maximum (VENDAMAX, event 14), for movement types L, P and V:
  // within the limit the request of the event is withdrawn; beyond it a
  // release is asked (the note waits) or a granted one decides.
  void ValidaValorMinimo();
  void ValidaValorMaximo();
  void ValidaLimiteTipoNegociacao(bool minimo);
  // With SEPARARITEMCAB the bonus items (USOPROD F, B) stay out of the
  // value limits: their total with taxes less discount; 0 otherwise.
  num::Decimal ValorItensBonificados();
  void ValidaLimiteRefrigerante();
  void ValidaBonificacao();
  void ValidaLaudoMateriaPrima(int codProd);
  void ValidaPrazoContrato();
  void ValidaLimiteCreditoGrupoTitulo();
  void ValidaTitulosVencidosParceiro();
  void ValidaDescontoBonificacao();
  void ValidaBonificacaoProjeto();
  void ValidaLiberacoesItens(int evento, bool& pendente);
  void VerificaLiberacoesItensReprovadas(bool& pendente);
  void ValidaTOPExigeLiberacao(qint64 nuNota, bool exigeLiberacao);
  void ValidaAnaliseItens(qint64 nuNota, const QString& exigAnalItens);
  void ValidaEntradaMinima();
  // The down payment in the note's financial (0 without it), and the least
  // down payment's notice with the negotiation types offered again.
  num::Decimal ValorEntradaNota();
  void ReabreTiposNegociacao(const QString& aviso);
  void ValidaPrimeiraParcela();
  void ValidaTOPPedidoFrete();
  // The freight order of an extra-note freight (NUNOTAPEDFRET); with
  // checaSaldo its balance must cover the freight.
  void ValidaPedidoFrete(bool checaSaldo = true);
  void ValidaValorParcelas();
  void ValidaMinimoCIF();
  void ValidaLiberacaoEstoque();
  void ValidaValorCompensacao();
  // What the compensation check reads of the window: its side's settings,
  // the partner's balance and the compensation form.
  regrasCabecalho::TCompensacaoNota CompensacaoDaNota();
  void ValidaReceitaOtica();
  void AtualizaEPINota();
  void ValidaValidadeLotes(qint64 nuNota);
  void ValidaCamposGas();
  void ValidaConferenciaImpostos();
  void ValidaCupomItens();
  void ValidaFreteNegociadoCab();
  void ValidaLaudoHVI();
  // The document model and the NF-e fields of a document issued by another
  // party; exigir refuses what is missing, else it is only shown.
  void ValidaModeloDocumento(bool exigir = true);
  // The note as the header shows it, and the header's release requests,
  // for the confirmation's rules.
  regrasConfirmacao::TNotaVista NotaVista();
  regrasConfirmacao::TLiberacoes Liberacoes();
  void ValidaTOPSempreLiberacao();
  void ValidaTabelaCompraCR();
  bool LiberacaoPendente = false;
  // The freight services: SERVFRET as read at creation, and its whole
  // product codes (one per line or separated by commas), bound into the
  // freight-order statements, never pasted. A list with anything but whole
  // codes refuses when a freight check needs it.
  QString ServFretTexto;
  QList<qint64> ServicosFrete();
  // The whole codes of a list (lines or commas; blanks ignored); anything
  // else refuses, naming the key.
  static QList<qint64> CodigosDaLista(const QString& texto, const QString& chave);
  // " IN (:P0, :P1...)" over the codes, with their binds appended (a list
  // of one 0 when empty, which matches no product).
  static QString InCodigos(const QList<qint64>& codigos, const QString& prefixo,
                           QList<QPair<QString, db::BoundValue>>& binds);
  // The settings of the header's parameter loader that its rules read.
  struct TParamCarga {
    QString AltCtaFat;        // the user's ALTCTAFAT (TSIUSU)
    bool DescTotPromo = false, ValEstMult = false, RetemINSS = true, RetemFunrFin = false,
         ImpExpSemConf = false, SaldoFlexPedido = false, DescFlexPeNota = false, AceitarVlrMeIcm = false,
         DistDescNFe = false, SegIncICMS = true, LimCredMatriz = false, AgrupaProd = false,
         ExigLibCtCpa = false, ValLimProj = false, CompTitEmp = false, ExigeConf = false,
         ExigeConfTransf = false, BxCruzEmp = false, SeparaItemCab = false;
    qint64 DiasSemVenda = 0, ValLimCred = 0, TopImpFiscal = 0, TopExpedAut = 0, TopExpedAut2 = 0,
           TopTransfIE = 0, RecPrecoTPV = 0, RududoTNS = 0, Veiculos = 0, DiasPedFret = 0;
    QList<qint64> TopFechaLote;   // TOPFECHALOTE without its "0" entry
    QString TopCompraTransf;      // TOPCOMPRATRANSF with a trailing ","
    QString TopsNfTransp, TopsNfsDevolArm, TopImpurezas;
    QDate DataNotasPendentes;     // today - NRODIASNOTA
    QDate DataPedidosFrete;       // today - DIASPEDFRET
    bool FreteComTransportadora = false;  // "Cálculo de Frete com escolha de Transportadora..." shown
  } ParamCarga;
  // ---- commands (frmResumoComandos.cpp) --------------------------------------------------
  void btnRateioClick();
  void mnuImpNotaClick();
  void mnuImpAdicionalClick(QObject* sender);
  void popExibNotPedLigadosClick();
  void popReceitaOticaClick();
  void popMultiplicarClick();
  void popAjusteDeEntradaClick();
  void popFinanceiroFreteClick(QObject* sender);
  void popTransfCompraClick();
  void popTransfAutEntreEmpClick();
  void AplicaConvenio();
  void EnviaPedidoWis();
  void ExcluiNotasGeradas(const QString& lista);
  // Bills the freight order as the carrier's note of this note's freight
  // and ties it to this note (TGFNCT); the new note, 0 when none.
  qint64 FaturaPedidoFrete(qint64 nuNotaPedido, qint64 numNota, double dtNeg, const num::Decimal& vlrNota,
                           const num::Decimal& vlrFrete, int codModDoc);
  void GeraDevolucaoAutorizacaoVenda();
  // A purchase under a blind-checking TOP: the last check against the
  // items; with differences, the return note and the purchase order of
  // them (their NUNOTA join NotasGeradas), in a transaction of their own.
  void ConfereConferenciaCega();
  // A purchase under a TOP that demands analysis reports whose release is
  // missing: the reports' return note, in a transaction of its own.
  void GeraDevolucaoLaudo();
  // Orders invoiced when their products enter stock. Whether any TOP (in
  // its latest version) invoices so, asked once per header (0 not asked,
  // 1 yes, 2 no).
  bool ExisteTOPFatEntProd();
  int TOPFatEntProdTag = 0;
  // After an entry note is confirmed: the waiting orders of its products
  // whose TOP has FATENTPROD "A" invoiced one by one (those with "S" are
  // offered in the tied-sales window); a failure removes only the notes
  // this step made and passes on.
  void FaturaPedidosEntradaProducao();
  // One order invoiced; the new note, 0 when none.
  qint64 FaturaPedidoEntradaProducao(qint64 nuNotaPedido, const QString& tipMov, int codTipOper);
  // The movement an order is invoiced as: "P" as "V", "J" as "Q".
  static QString MovimentoFaturamento(const QString& tipMov);
  // The bank accounts of the invoicing, chosen once per confirmation when
  // the user may change them (TSIUSU.ALTCTAFAT).
  void EscolheContaFaturamento();
  bool ContaFaturamentoEscolhida = false;
  int ContaFaturamento1 = 0, ContaFaturamento2 = 0;
  void ImprimeExpedicao();
  void LigaDevolucaoOrigem();
  void MarcaItensFaturar(qint64 nuNota, const QString& faturar);

  // ---- menu entries (frmResumoMenus.cpp) -------------------------------------------------
  // Connects the entries below, disables those whose window belongs to a
  // module not built yet (with a tooltip that says which) and names the
  // screen in the menu's first line.
  void LigaEntradasMenu();
  // The entries that follow the note when the menu opens.
  void AtualizaEntradasMenu();
  // "Disponível quando o módulo <modulo> existir".
  static QString TextoSemModulo(const QString& modulo);
  // Disabled, with that tooltip, for good (property "SemModulo").
  static void DesligaSemModulo(QAction* entrada, const QString& modulo);
  // Whether "Tipos de Negociações..." is off for this header (the posting
  // rule of instalment-based negotiation types reads it).
  bool TiposNegociacaoDesligados() const;
  // The guard of the commands that change the note: rights, and a note
  // associated by remittance (except during the header's confirmation).
  void VerificaAlteracaoPermitida();
  void popRefazerQtdVolClick();
  void popTiposdeNegociacoesClick();
  // "Refazer o Financeiro": the header posted, the titles made again (by
  // instalments when the negotiation type has them).
  void RefazFinanceiro();
  // "Calcular Financiamento..." (P and V): the note's financing simulated
  // and stored, or deleted; when the dialog confirms, the titles are made
  // again.
  void mnuCalcFinancClick();
  void popLigaNotaPedidoClick();
  // An item tab shows only the partner's pending orders' products.
  bool ItensSoPedidosPendentes() const;
  void mnuExibAproReprovClick();
  void mnuExibSaldoMetasClick();
  // "Análise de Rentabilidade...": the editable or the read-only analysis.
  void popAnaliseRentabilidadeClick();
  // "Liberar Limites..." (F10): the note's releases, through TSILIB or, with
  // that scheme off, in the older release dialog.
  void mnuLiberacaoClick();
  // "Conferência e Desmembramento...": the count of a purchase not yet
  // approved, through the conference service; the note is read again after
  // a conclusion.
  void popConfereDesmenbClick();

  // ---- state shared by the posting rules and the after-post steps ---------------------------
  // Set when the post inserted the row and got its NUNOTA; cleared after the
  // after-post steps.
  bool NotaNova = false;
  // The NUNOTA given at insert; -1 after a change.
  qint64 NuNotaLembrado = -1;
  // Whether the posted row was modified.
  bool CabecalhoModificado = false;
  // The transaction the post started (committed after the post, rolled back
  // when the post fails); invalid when the post started none.
  db::TransactionTicket TransacaoDoPost;
  // Company, partner and load order of the loaded note's first post.
  bool PrimeiroPostGuardado = false;
  int EmpresaPrimeiroPost = 0;
  qint64 ParceiroPrimeiroPost = 0;
  qint64 OrdemCargaPrimeiroPost = 0;
  // Switches of the posting rules and of the after-post steps.
  bool RegrasPostDesligadas = false;
  bool PosPostDesligado = false;
  // Marks of other steps that the rules read.
  bool Confirmando = false;        // a confirmation is running
  bool AprovandoPedido = false;    // the header is approving an order
  bool DigitandoDesconto = false;  // a discount is being typed

  // ---- dataset events: new record, edit, TOP, dates, note value (frmResumoEventos.cpp) ---
  void LigaEventosDataset();
  // Field handlers of the header attached when its fields are made (kept
  // across reopenings); handlers found there are chained.
  void LigaCamposDataset();
  void queTGFCABNewRecord();
  // The checks before an edit begins; comoEvento: run as the dataset's
  // event (the "FATURADO" question is asked only then).
  void queTGFCABBeforeEdit(bool comoEvento);
  void queTGFCABCODTIPOPERChange(db::Field& campo);
  // A stored DAV order (its stored TOP numbers as "A") keeps its TOP and
  // its number: a new value is refused as it is typed.
  void queTGFCABNUMNOTAValidate(db::Field& campo);
  void queTGFCABCODTIPOPERValidate(db::Field& campo);
  void queTGFCABDTMOVChange(db::Field& campo);
  void queTGFCABVLRNOTAChange(db::Field& campo);
  void AtualizaCFOPItens();
  void AplicaDataServidor();
  void CopiaNotaModelo();
  // A TOP column of the header's TOP version (reopened when it is not the
  // header's); empty without a TOP.
  QString CampoTOP(const QString& coluna);
  // A column of the header's negotiation type version; empty without one.
  QVariant CampoTipoNegociacao(const QString& coluna);
  bool TOPValidada = false;         // set by the TOP text handler, consumed by the TOP change
  bool TrocandoTOP = false;         // a TOP change is running
  bool RecalcularAposTOP = false;   // the TOP text handler asks for a full recalculation
  bool SnapshotCongelado = false;   // GuardaValoresAnteriores keeps the previous snapshot
  bool NotaInterestadual = false;   // kept by AtualizaCFOPItens
  qint64 ParceiroAtrasoVerificado = 0;  // partner of the last overdue check
  // Header fields this section gave handlers (a reopened header keeps its
  // field objects and their handlers).
  QSet<const db::Field*> CamposLigadosEventos;
  // end: dataset events

  // ---- accessory values, discounts and recalculation: the window's values (TResumoValores)
  // run them; the confirmation and the central call these.
  void RecalcularNota(bool cabecalho, bool suprime);
  void RecalculaNota();
  void CalculaICMSSeguroEmbalagem();
  // Re-entry marks of the value handlers (each cleared by the routine that
  // sets it, on every path).
  bool Recalculando = false;           // AfetaOTotal, the freight handler
  bool AplicandoPercentual = false;    // the percentage text handler
  bool AplicandoValorDesconto = false; // the discount value text handler
  bool RecalculoNotaRodando = false;   // RecalculaNota
  bool Abrindo() const { return PrimeiraAbertura; }  // the header is being opened
  // end: values

  // ---- rules checked before the header is posted (frmResumoRegras.cpp) --------------------
  void LigaEventosPost();
  // The rules of every post of the header, in their order; a refusal raises
  // and rolls back the transaction the post started.
  void queTGFCABBeforePost(db::DataSet& ds);
  // A failed write of the header: the transaction the post started is rolled
  // back.
  void queTGFCABPostError(db::DataSet& ds, const std::exception& e);
  // Rolls back the transaction the post started, if any.
  void DesfazTransacaoDoPost();
  void ValidaNumeroNota();
  void SugereCentroResultado();
  void ValidaAlteracaoTransfArmazem();
  // The stored header row with its TOP version (AbreTOPAnterior).
  TTovQuery* queTopAnt = nullptr;
  // Settings of the rules, read with the header's other settings.
  bool AceitarVlrMeIcm = false;    // ACEITARVLRMEICM
  QString TOPsContratoArmazem;     // TOPSPROCURACAO and TOPSWARRANT, a comma list
  // Marks the rules read and clear.
  QDate DataLimiteInferior;        // lowest DTMOV accepted (none when invalid)
  bool ToleraGrupoAutor = false;   // the negotiation type's author group only warns
  bool FreteComplementar = false;  // header created for a complementary freight
  bool TOPDigitada = false;        // the TOP was typed by hand
  QString TextoAutDigital;         // text kept by the fingerprint authorisation
  qint64 NuNotaPrimeiroPost = 0;   // the note whose first post is remembered
  // end: posting rules

  // ---- after posting, cancel, edit conflicts, closing (frmResumoPosPost.cpp) --------------
  void LigaEventosPosPost();
  // The after-post steps: stock flags of the items, the commit of the
  // post's transaction, titles, recalculations and the checks of a new note.
  // The finishing steps run also when a step fails.
  void queTGFCABAfterPost();
  void TerminaPosPost();
  // The inherited commit after a post waits for the after-post steps (it
  // stands when they are switched off).
  void dsetSingleAfterPost() override;
  // Records the kind of row the pending cancel discards: true for a new row
  // or a row left unmodified, false for a modified one.
  void queTGFCABBeforeCancel();
  bool CancelaNovoOuIntacto = false;
  // An edit refused because another user changed the row: with the
  // reload-on-conflict option on, the option goes off, the header is reopened
  // and true is returned (the edit is aborted quietly); false lets the error
  // go on.
  bool queTGFCABEditError(db::DataSet& dados, const std::exception& erro);
  bool RecarregaEmConflito = true;
  // The sub-forms are asked first (an item or financial sub-form that
  // ignores the close event refuses); then a header being edited or
  // inserted asks whether to save.
  bool FormCloseQuery() override;
  // The trace view: toggled by double-clicking the title; while on, a click
  // on the title shows the lines of the application's trace list.
  void labTituloDblClick();
  void labTituloClick();
  bool VisaoRastro = false;
  static QStringList& ListaRastro();
  // Display texts of the TOP lookup's ATUALFIN, TIPATUALFIN (empty while
  // ATUALFIN is 0) and ATUALEST.
  QString quelSelTOPATUALFINGetText(const db::Field& campo);
  QString quelSelTOPTIPATUALFINGetText(const db::Field& campo);
  QString quelSelTOPATUALESTGetText(const db::Field& campo);
  // Posts the header with the posting rules switched off (on again on every
  // path), remembering its NUNOTA.
  void GravaCabecalhoSemRegras();
  bool CabecalhoVazio();
  qint64 ParceiroAtual();
  // end: after posting

  // ---- item tabs and their messages (frmResumoAbas.cpp) ------------------------------------
  // The item tabs' page control and its three pages (a page without its
  // sub-form is removed); each sub-form is made inside its page's box.
  QTabWidget* pagItens = nullptr;
  QWidget *tbsProdutos = nullptr, *tbsServicos = nullptr, *tbsMP = nullptr;
  QWidget *scbProdutos = nullptr, *scbServicos = nullptr, *scbMP = nullptr;
  // Whether the letter and the settings give the header raw materials.
  bool TemMateriaPrima = false;
  // A message of an item sub-form (1056 before a change, 1041 after one),
  // sent to the header as a TEventoMensagemItens: the header's handler runs
  // and a refusal or failure ignores the event with its reason. False for
  // other events.
  bool TrataMensagemItens(QEvent* evento);
  // Before the first item of a new note: the header is posted (the items
  // need its NUNOTA); raises when the header has no note.
  void GravaCabecalhoParaItens();
  // end: item tabs

  // ---- header dialogs: d41a (frmResumoDescontos.cpp) ----
  // "Descontos: Promocional/Grande Carga/Progressivo...": refused while the
  // header, an item tab or the financial tab is being edited; the note is
  // reloaded when the dialog closes with OK.
  void popDescGrandeCargaClick();
  // end: header dialogs d41a

  // ---- the note's small dialogs (frmResumoDialogos.cpp) ----
  // "Desconto Progressivo...": the steps for the note's value before the
  // header discount; on OK "% Desconto" takes discount / value x 100.
  void popDescProgClick();
  // "Receituário Agronômico...": the prescriptions of the note's items
  // that require them.
  void popRecAgronClick();
  // "Ver Saldo p/Desconto de Vendedor...": the seller's own balance.
  void popVerSaldoClick();
  // When the header's menu opens: entries that depend on the note.
  void popResumoPopup();
  // end: the note's small dialogs

  // ---- the header's menu, its keys and the print commands (frmResumoMenus.cpp) ----------
  // Builds popResumo: the entries in display order, the submenus "Atalhos"
  // and "Outras Opções", the keys (also taken by the header itself, so they
  // work with the menu closed).
  void MontaMenuResumo();
  // The note's state as the menu's rule reads it, and the rule applied
  // (entries disabled for want of their module stay disabled).
  TEstadoMenuResumo EstadoMenuResumo();
  void AplicaRegrasMenuResumo();
  // The navigation entries and the detail buttons.
  void popCabecalhoClick();
  void popTotaisClick();
  void popFinanceiroClick();
  void popProdutosClick();
  void popIncluirClick();
  void popAlterarClick();
  void btnTotaisClick();
  void btnTransporteClick();
  void btnImpostosClick();
  // "Exibir Razão Social para o Parceiro": the tick kept in the user's
  // settings of the header (read again at the next creation) and the
  // partner's name shown accordingly.
  void popExibirRazaoSocialClick();
  // The active item tab's sub-form (products or services), or null.
  TfrmNotaItens* ItensAbaAtiva() const;
  // Messages 1025 (a product chosen, LParam its code) and 1027 (the pending
  // inclusion) passed on to the products tab.
  bool RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) override;
  void DefineProdutoIncluir(const TIncProd& produto);
  TIncProd ProdutoIncluirPendente;
  bool TemProdutoIncluirPendente = false;
  // The print commands, which the window's printing runs.
  void mnuImpDuplicataClick();
  void mnuReimprimirBoletaClick();
  void popEnviaEMAILClick();
  // end: the header's menu

  // ---- partner, company and seller changes; the titles follow (frmResumoParceiro.cpp) ----
  // Attaches the partner, company and seller change handlers to the
  // header's fields (chained after handlers found there; once per field).
  void LigaEventosParceiro();
  void LigaCamposParceiro();
  void queTGFCABCODPARCChange(db::Field& campo);
  void queTGFCABCODEMPChange(db::Field& campo);
  void queTGFCABCODVENDChange(db::Field& campo);
  // "Financeiro (F7)".
  void btnFinanceiroClick();
  // The titles after a post: kept, adjusted or regenerated against the
  // values kept by GuardaValoresAnteriores. A failure is raised (the
  // financial sub-form's pending edit cancelled, the kept values left as
  // they were and the note marked, so that the next update regenerates).
  void AtualizaFinanceiro();
  // Days since the partner's last confirmed sale against DIASSEMVENDA;
  // posting: called after a post (else: the partner was typed).
  void VerificaDiasSemNegociar(qint64 codParc, bool posting);
  void ValidaParceiro();
  // Keeps the partner's compensable balance and tells the user of it.
  void AvisaSaldoCompensavel(qint64 codParc);
  // Vehicle lookup: company and/or partner condition by VEICULOS.
  void FiltraVeiculos();
  void AbreVeiculos();
  // Negotiation types of the partner's authorisation groups (a set of
  // one-character codes, bound as parameters).
  void FiltraTiposNegociacao(const QString& grupos);
  void VerificaItensFinanceiro();
  TTovQuery* quelTGFVEI = nullptr;       // vehicles (made on first use)
  QStringList GruposTiposNegociacao;     // the codes quedTGFTPV is open with
  bool TiposNegociacaoFiltrados = false;
  num::Decimal SaldoCompensavelParceiro;   // the partner's compensable balance
  bool TrocandoEmpresa = false;          // a company change is running
  // The note whose titles failed to follow its header: its next financial
  // update regenerates them whatever the kept values say.
  qint64 NuNotaFinanceiroPendente = 0;
  QSet<const db::Field*> CamposLigadosParceiro;
  // end: partner changes

  // ---- release checks: discount, profit, margin, commercial limits; the window's
  // releases (TResumoLiberacoes) run them, the rules and the confirmation call these.
  bool SolicitaLiberacao(qint64 nuNota, int evento, const QString& texto, num::Decimal valorBase,
                         num::Decimal valorAtual, num::Decimal& limite);
  // A request as it is filed.
  struct TPedidoLiberacao {
    qint64 NuChave = 0;
    int Evento = 0;
    QString Tabela;
    num::Decimal VlrAtual, VlrLimite, VlrTotal;
    QString Observacao;
  };
  // The requests whose dialog waits for the open transaction to end.
  QList<TPedidoLiberacao> PedidosAdiados;
  // The checks and requests (TResumoLiberacoes says what each does).
  void ArquivaPedido(const TPedidoLiberacao& pedido);
  void ArquivaPedidosAdiados();
  void ValidaDescontoNota();
  void ValidaDescontoTipoNegociacao(num::Decimal desconto, num::Decimal descontoSemMaximo, num::Decimal abatimento);
  void ValidaLucroMinimo();
  void ValidaMargemMinima();
  void ValidaAtraso(bool verificaSempre);
  void ValidaLimiteCredito();
  void ValidaCreditoMedia();
  void ValidaPrazos();
  bool DispensaAnaliseCredito();
  bool EhVendaConsumidor();
  // The margin module of the profit and margin checks and of the margin
  // statement, created on first use, owned by the header.
  class TdmMargem* MargemNota = nullptr;
  // end: release checks

  // ---- insert and delete rules of the header (frmResumoExclusao.cpp) ------------------------
  // The dataset's insert and delete events run these rules.
  void dsetSingleBeforeInsert() override;
  void dsetSingleBeforeDelete() override;
  // Chains the after-insert and after-delete steps (once, at creation).
  void LigaEventosExclusao();
  // Before a new header row: one note per raw-material header, a leftover
  // transaction committed with a warning, rights, items still edited.
  void queTGFCABBeforeInsert(db::DataSet& ds);
  // Before a delete: the refusals and questions, then in a transaction the
  // note is undone (the cancellation module) and the values of the
  // after-delete step kept. A failure after the transaction started rolls
  // it back and goes on.
  void queTGFCABBeforeDelete(db::DataSet& ds);
  // After the row went: freight invoice, commit, refresh, the linked note
  // and the load-plan lines.
  void queTGFCABAfterDelete(db::DataSet& ds);
  // Deletes a linked note (its TOP restrictions checked, its items and
  // titles removed, its row deleted) and commits.
  void ExcluiNotaVinculada(qint64 nuNota);
  // The header was opened by the transfer-note generation window (a
  // leftover transaction is its own then).
  bool GeracaoTransferencia = false;
  // TOPs of fixation notes and of their complements (-1 until read).
  qint64 TOPFix = -1, TOPFixCompl = -1;
  // The linked note the delete takes with it (0 for none).
  qint64 NotaVinculadaExcluir = 0;
  // What the delete keeps for its after-delete step.
  struct TNotaExcluida {
    qint64 NuNota = 0;
    QString TipAtualWMS;
    qint64 NuNotaPedFret = 0, NumNota = 0;
    QDateTime DtNeg;
    double VlrNota = 0;
  } NotaExcluida;
  // The delete's transaction (started before the note is undone, committed
  // after the row went); invalid when none is open.
  db::TransactionTicket TransacaoDaExclusao;
  // The opening mark held while a new row is prepared.
  bool AbrindoInclusao = false;
  bool AberturaAnterior = false;
  // end: insert and delete

  // ---- checks and preparations before a confirmation (frmResumoPreConfirma.cpp) ------------
  // The checks and last adjustments before a confirmation, in their fixed
  // order: a refusal raises; the liberation checks only collect a pending
  // flag and raise "Aguardando Liberação de Limites." once, at the end of
  // their block. Leaves the header posted.
  // pergunta: the confirmation's questions (empty: the platform's dialog).
  void ValidaAntesConfirmar(const std::function<bool(const QString&)>& pergunta = {});
  // Numbers the note (the number given, or the engine's next number under
  // the counter's lock, inside a transaction started here when none is
  // open) with the header's post handlers detached meanwhile.
  void NumeraNota(std::optional<qint64> numero = std::nullopt);
  // Fixed assets of the note by the TOP's ATUALBEM.
  void AtualizaBensNota();
  // With DTCALCVENC 1 and no billing date: today's date, or a silent stop.
  void ValidaDataFaturamento();
  // Compensation of the note's titles; captionConfirmacao is the
  // confirmation's working caption ("Compensação" while it runs).
  void OfereceCompensacao(QString& captionConfirmacao);
  // The monthly withholding: it comes off the note value as the recomputed
  // totals give it at each attempt, so a repeated attempt takes it off once.
  void AplicaRetencaoMensal();
  // The stock reservation of the items, created on first use.
  class TReservarEstoque& ReservarEstoque();
  struct TApagaReservarEstoque {
    void operator()(TReservarEstoque* r) const;
  };
  std::unique_ptr<TReservarEstoque, TApagaReservarEstoque> ReservarEstoque_;
  // The note's transport (freight titles, computations, carriers), created
  // on first use.
  class TResumoTransporte& Transporte();
  struct TApagaTransporte {
    void operator()(TResumoTransporte* t) const;
  };
  std::unique_ptr<TResumoTransporte, TApagaTransporte> Transporte_;
  // The note's printing (note, slips, e-mail, additional note, expedition,
  // reports), created on first use.
  class TResumoImpressao& Impressao();
  // Each part's deleter is defined in the part's file, so that this file and
  // frmResumo.cpp need not know the parts.
  struct TApagaParte {
    void operator()(TResumoImpressao* p) const;
    void operator()(class TResumoItens* p) const;
    void operator()(class TResumoValores* p) const;
    void operator()(class TResumoLiberacoes* p) const;
  };
  std::unique_ptr<TResumoImpressao, TApagaParte> Impressao_;
  // Whether the user prints notes from this header (TSIUSU.IMPNFCENTRAL),
  // read at creation by the printing.
  void LeImpressaoCentral();
  // The commands on the note's items (reading and repricing the tabs,
  // spreading discounts, multiplying, weights, the prescription's items),
  // created on first use.
  class TResumoItens& Itens();
  std::unique_ptr<TResumoItens, TApagaParte> Itens_;
  // The note's values (a new header's defaults, the accessory values and
  // their ICMS, the header discount, the recalculation), created on first
  // use.
  class TResumoValores& Valores();
  std::unique_ptr<TResumoValores, TApagaParte> Valores_;
  // The note's releases (discount, profit, margin, overdue titles, credit,
  // terms), created on first use.
  class TResumoLiberacoes& LiberacoesDaNota();
  std::unique_ptr<TResumoLiberacoes, TApagaParte> LiberacoesDaNota_;
  bool ValidandoTipoNegociacao = false;  // the header is posted to check the negotiation type
  bool AtribuindoJuro = false;           // VLRJURO is being set to the boleto fee
  double ValorRetidoFonte = 0;           // monthly withholding of the last attempt
  // Owned by the header, made on first use: the link of the items to their
  // orders, the compensation form of substitution notes.
  class TdmLigaNotaPedido* LigaNotaPedido = nullptr;
  class TfrmCompFinan* CompFinanSubstituicao = nullptr;
  // end: before confirming

  // ---- the confirmation from the header (frmResumoConfirma.cpp) -----------------------------
  // The confirm button, the expedition button and the expedition print
  // entry (sender: the one that started it; the last two print the
  // expedition document at the end). Returns normally after success, after a
  // refusal that only shows a message, or when the note was found confirmed.
  void btnConfirmaClick(QObject* sender);
  // The steps of btnConfirmaClick: the window's checks, then a request to the
  // engine's one confirmation (confirmacaoNota.h) with the window's steps and
  // questions, and the follow-ups the window shows; transacaoIniciada turns
  // true when the confirmation's own transaction begins.
  void ConfirmaPeloCabecalho(QObject* sender, bool& transacaoIniciada);
  // Connects btnConfirmar and btnExpedicao to btnConfirmaClick.
  void LigaConfirmacao();
  // Message 1044 to the window hosting the header, with the note's number
  // in NumeroAvisado.
  void AvisaNumeroNota();
  void ImprimeBoletos();
  // Whether a code is one of the integer codes of a comma list (exact).
  static bool CodigoNaLista(const QString& lista, qint64 codigo);
  // State of one confirmation, reset at its start.
  QString EtapaConfirmacao;     // the step under way (part of a failure message)
  QString NotasGeradas;         // NUNOTA of notes made for it, each followed by ","
  bool ImprimeNaConfirmacao = false;
  bool NumeradaAqui = false;
  // This confirmation found the note open under its lock (not confirmed by
  // another user meanwhile): its success is told.
  bool ConfirmadaAqui = false;
  bool ConfirmacaoNFe = false, ConfirmacaoNFeDuasPartes = false, ConfirmacaoNFSe = false;
  qint64 NumeroAvisado = 0;     // NUMNOTA sent with message 1044
  // end: confirmation

  // ---- repricing, header lock, field texts and field rules (frmResumoRecalculo.cpp) ---------
  // Binds the rules of this section to the header's fields (each time the
  // header's fields are made) and to its scroll.
  void LigaRegrasRecalculo();
  void LigaCamposRecalculo();
  // After edit: APROVADO back to "N" where a conference is required.
  void queTGFCABAfterEdit();
  // After a scroll and after "Desconto Progressivo...": VLRDESCTOT and
  // "% Desconto" are read-only when the header discount option (DESCTOT) is
  // off or the note has progressive-discount rows of its own (sequence 0).
  // A failing look-up is shown and leaves both read-only; the next scroll
  // asks again.
  void TravaDescontoCabecalho();
  // ALIQIRF = VLRIRF / BASEIRF x 100 (2 places), null without a base.
  void CalculaAliquotaIRF();
  // The contribution margins of the note for its company and the company
  // 500 apart, over the note's net value (MARGEM1, MARGEM2); nothing for a
  // margin whose row is missing or without a net value.
  struct TMargensNota {
    std::optional<double> Margem1, Margem2;
  };
  TMargensNota CalculaMargens();
  // The net value of the note: (QTDNEG x VLRUNIT - VLRDESC + VLRIPI +
  // VLRSUBST) of its items.
  double ValorLiquidoNota();
  // The cost of the items with discount room (TOTDISPDESC): VLRCUS x QTDNEG
  // of the goods without discount sold at or above cost whose product
  // allows at least DESCBASEPENOTA.
  double TotalDisponivelDesconto();
  // Entry and display rules of the header's coded and amount fields.
  void queTGFCABTOTALRECSetText(db::Field& campo, const QString& texto);
  void queTGFCABVLRMOEDASetText(db::Field& campo, const QString& texto);
  void Arredonda2DecSetText(db::Field& campo, const QString& texto);
  void queTGFCABCODPARCSetText(db::Field& campo, const QString& texto);
  QString queTGFCABNUMNOTAGetText(const db::Field& campo);
  // The fingerprint authorisation button ("Aut. Digital"): shown only with
  // the TOP's and the parameter's AUTDIGITAL and a reader installed, placed
  // after the first visible of the report, approval, cost, apportionment
  // and expedition buttons; the reader is started then.
  void ConfiguraAutorizacaoDigital();
  void IniciaLeitorDigital();
  QPushButton* btnAutDigital = nullptr;
  // The reader started for the authorisation command (null: none).
  std::shared_ptr<dispositivos::TLeitorDigital> LeitorDigital;
  // Set while the items are repriced from the header.
  bool Reprecificando = false;
  // The values of the calculated total fields, as last computed.
  TMargensNota MargensCalculadas;
  // Header fields this section gave change rules (once per field object).
  QSet<const db::Field*> CamposLigadosRecalculo;
  // A negotiation-type change is running (its own writes do not re-enter).
  bool TrocandoTipoNegociacao = false;
  // end: repricing

  // ---- vehicles, driver, contacts and commissions of the header (frmResumoVeiculosContatos.cpp) ----
  // Installs the rules of the four datasets and of the header's vehicle
  // fields (run once, at creation).
  void LigaDadosCabecalhoV();
  void quelTGFVEINewRecord(db::DataSet& d);
  void quelTGFVEIBeforePost(db::DataSet& d);
  void quelTGFVEICalcFields(db::DataSet& d);
  void quedTGFCTTBeforeInsert(db::DataSet& d);
  void quedTGFCTTNewRecord(db::DataSet& d);
  // An inserted contact without code takes the partner's next one while the
  // partner's row is locked (until the contact is written).
  void quedTGFCTTBeforePost(db::DataSet& d);
  void quedTGFCTTAfterPost(db::DataSet& d);
  void queTGFCCMNewRecord(db::DataSet& d);
  // insert 'I', edit 'A', delete 'E' on a confirmed note.
  void VerificaDireitoComissao(char operacao);
  void queTGFCCMBeforePost(db::DataSet& d);
  void queTGFCCMAfterPost(db::DataSet& d);
  void queTGFCABCODVEICULOChange(db::Field& campo);
  void queTGFCABPLACAChange(db::Field& campo);
  void queTGFCABCODMOTORISTAChange(db::Field& campo);
  void popLancComissaoMultClick();
  bool comissaoInserida_ = false;  // the commission being stored was an insert
  QPointer<QWidget> panComissao_;
  QSet<const db::Field*> camposLigadosV_;  // header fields given the vehicle rules
  // end: frmResumoVeiculosContatos.cpp
  // ---- frmResumoPeriferia.cpp: NF-e check file, supplier XML import, EDI,
  // laudo, weighing, attachments and the fingerprint authorisation ----
  // Binds the header menu's entries of these commands by caption (an entry
  // the menu lacks is skipped) and the authorisation's life to the note.
  void LigaComandosPeriferia();
  void mnuGerarXMLdaNFeClick();
  void popImportarXMLClick();
  void popGerarEDIClick();
  void popLaudoClick();
  void mnuPesagemClick();
  void popAnexosClick();
  void btnAutDigitalClick();
  // The note's employee's first registered fingerprint, kept for the
  // identification (empty: none, or the employee may not authorise).
  void CarregaDigitaisFuncionario();
  // Captures a finger and identifies it against the kept fingerprint;
  // true when it matches (the authorisation reference is then kept).
  bool IdentificaDigital();
  // What the last identification authorised: the note (its NUNOTA when it
  // ran; the posting rule copies the reference only into that note) and
  // the result.
  qint64 AutDigitalNota = -1;
  bool AutorizadoDigital = false;
  // The reference written to DIGITAL: company, employee, moment and the
  // SHA-256 digest of the matched fingerprint record (never the record).
  static QString ReferenciaDigital(qint64 codEmp, qint64 codFunc, const QDateTime& momento, const QString& registro);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class TResumoTransporte;
  friend class TResumoImpressao;
  friend class TResumoItens;
  friend class TResumoValores;
  friend class TResumoLiberacoes;
  void CriaDatasets();
  void CriaWidgets();
  void CriaMenu();
  void CriaInspetores();
  void AplicaLinhas();
  void AplicaRotulos();
  void AplicaEntradas();
  void AplicaTitulo();
  void AbreCabecalho(qint64 nuNota);
  void LigaEventosCabecalho();
  TDmTSI* Dm() const;
  qint64 NuNota() const;

  TLetraResumo letra_;
  TParamResumo param_;
  TContextoResumo contexto_;
  TLinhasResumo linhas_;
  TRotulosResumo rotulos_;
  QStringList chavesInspetores_;
  QPointer<QWidget> scrollBox_;
  QMap<QString, QAction*> entradas_;
  bool fechado_ = false;
  // Kept after its first use, so pending steps can be written or dropped
  // with the header.
  QPointer<TfrmDescontoProgressivo> descontoProgressivo_;
};

// Whether the note may be included, changed or deleted ("Inclusão",
// "Alteração", "Exclusão"): false, or raises "%s proibida. %s".
bool PodeAlterarNota(TfrmResumo& form, const QString& operacao, bool direito);
// The whole guard: ParaItem for an item's insert, edit or delete; Exige
// raises the refusal instead of answering false; ConfereFinanceiro lets the
// note's titles refuse.
bool PodeAlterarNota(TfrmResumo& form, const QString& operacao, bool podeIncluir, bool paraItem, bool exige,
                     bool confereFinanceiro, bool podeExcluir, bool podeAlterar);
// False (or, with exige, the refusal) when a confirmed note is tied to an
// exchange order while exchange TOPs exist.
bool PodeAlterarNotaTroca(TfrmResumo& form, const QString& operacao, bool exige);
// Refuses changes to confirmed notes tied to exchanges.
void PodeAlterarNotaTroca(TfrmResumo& form, const QString& operacao);
// Refuses changes while the budget liberation is refused, approved or in
// progress.
void VerificaLiberacaoOrcamento(TfrmResumo& form);
