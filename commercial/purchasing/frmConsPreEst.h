#pragma once
// "Consulta de Preços e Estoque": the counter clerk's product browser and the
// product picker of note entry. On the left the active products with two
// quick-filter panels, the saved filter and an incremental search; on the
// right, for the product under the cursor, its prices per table version
// with promotions and quantity steps, its stock by company, location, batch
// and partner, its stock and prices in alternative units, its alternative
// products, its characteristics and home page, and the chosen products
// ("Carrinho de Compra") with their totals and sales labels.
//
// Every detail query follows the current product, but only the queries of
// the active tab are open, and while the clerk moves through the list with
// Up or Down the details stay detached until 333 ms after the last key
// (fTimer; tests fire it by hand).
//
// A note screen that opens the query sets FormDestino (and FormRetorno) and
// receives the chosen product by messages 1025 (product list) and 1026
// (stock row), reading back ControleSelecionado, VolumeSelecionado,
// LocalSelecionado() and QuantidadeLevar(). One instance at a time serves
// the note screens (Instancia()).
#include <QHash>
#include <QPointer>
#include <QSet>

#include "base/forms/tovr1.h"
#include "commercial/purchasing/consPreEstRegras.h"
#include "platform/os/DateTime.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPixmap;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QWidget;
class TTovGrade;
class TTovQuery;
class TforFiltros;
class TdmDesconto;
class TfrmSelecionaVendedor;
class TModeloMenu;
struct TLinhaCarrinhoConsulta;
namespace db {
class DataSet;
class Field;
class MemoryTable;
class Query;
}  // namespace db

namespace compras {

class TfrmConsPreEst : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmConsPreEst(QWidget* parent = nullptr);
  ~TfrmConsPreEst() override;

  // The instance that serves the note screens (nullptr when none is open).
  static TfrmConsPreEst* Instancia();

  // ---- datasets ---------------------------------------------------------------------
  TTovQuery* queProduto = nullptr;
  TTovQuery* quePreco = nullptr;
  TTovQuery* quePrecoVolAlt = nullptr;
  TTovQuery* queTGFDPQ = nullptr;
  TTovQuery* quePrecoLocCont = nullptr;
  TTovQuery* queEstoque = nullptr;
  TTovQuery* queVolAlt = nullptr;
  TTovQuery* queTGFPAL = nullptr;
  db::Query* queHomePage = nullptr;
  TTovQuery* queReserva = nullptr;
  TTovQuery* quePedCompraPend = nullptr;
  db::Query* queUltimaCompra = nullptr;
  db::Query* queTGFLOT = nullptr;
  db::Query* queEstInNatura = nullptr;
  db::Query* queReentrega = nullptr;
  TTovQuery* queNotaConsig = nullptr;
  TTovQuery* queCotacoes = nullptr;
  // "Produção Programada" (only with PCP-CODMETA).
  TTovQuery* quePlanejamento = nullptr;
  // The warranty plans of the product for the price row's price (warranty
  // option).
  db::Query* queGarantias = nullptr;
  // "CN48": the product's recent sales per partner under the TOPs of
  // TOPSCN48, and the notes of the partner under the cursor.
  TTovQuery *queCN48Sint = nullptr, *queCN48 = nullptr;
  // The fixed-asset units of a stock row ("Total - Vinculado").
  db::Query* queTotalVinculado = nullptr;
  TTovQuery *queTGACLT = nullptr, *queTGACLI = nullptr;
  TTovQuery *queAutor = nullptr, *quePerfil = nullptr, *queConf = nullptr, *queSerie = nullptr, *queSerie2 = nullptr;
  db::Query* queTabDesc = nullptr;
  db::Query* queUsu = nullptr;
  db::Query* queGrupo = nullptr;
  db::Query* queTabelas = nullptr;
  db::MemoryTable* RxProdEsc = nullptr;

  // ---- controls ---------------------------------------------------------------------
  TTovGrade *DBGrid1 = nullptr, *griPreco = nullptr, *griGarantias = nullptr, *griTGFDPQ = nullptr,
            *griEstoque = nullptr, *griEstOri = nullptr, *griVolAlt = nullptr, *griProdAlt = nullptr,
            *griProdEsc = nullptr, *griPrecoLocCont = nullptr, *griAutor = nullptr, *griPerfil = nullptr,
            *griConf = nullptr, *griConsig = nullptr, *griCotacoes = nullptr, *griTGACLT = nullptr,
            *griTGACLI = nullptr, *griSerie = nullptr, *griPlanejamento = nullptr, *griCN48Sint = nullptr, *griCN48 = nullptr, *griSerie2 = nullptr, *griReserva = nullptr, *griPedCompraPend = nullptr;
  QTabWidget* pagProd = nullptr;
  QWidget *tabPrecos = nullptr, *tabVolAlt = nullptr, *tabProdAlt = nullptr, *tabCaracteristicas = nullptr,
          *tabHomePage = nullptr, *tabReservas = nullptr, *tabPendentes = nullptr, *tabImagem = nullptr,
          *pnlConf = nullptr, *tabSerie = nullptr, *pnlConsig = nullptr, *tabCotacoes = nullptr,
          *tabClassificacao = nullptr, *tabPlanejamento = nullptr, *tabCN48 = nullptr;
  QWidget *pnlPrecoEstoque = nullptr, *pnlPrecoVolAlt = nullptr, *pnlDescQtd = nullptr, *pnlEstoque = nullptr,
          *pnlProdEsc = nullptr;
  QWidget *scrFiltrosRapidos = nullptr, *scrFiltrosRapidosCheck = nullptr;
  QLineEdit *pesProduto = nullptr, *ediCodProd = nullptr, *ediDescrProd = nullptr, *ediReferencia = nullptr,
            *ediMarcaProd = nullptr, *ediComplemento = nullptr, *ediLocalizacao = nullptr,
            *ediCaracteristicas = nullptr, *ediRFornecedor = nullptr, *ediFiltrar = nullptr;
  QComboBox* pesGrupo = nullptr;
  QCheckBox *chkCodigo = nullptr, *chkDescricao = nullptr, *chkReferencia = nullptr, *chkMarca = nullptr,
            *chkComplemento = nullptr, *chkLocalizacao = nullptr, *chkCaracteristicas = nullptr,
            *chkRefForn = nullptr, *chkProdEquivalente = nullptr;
  QPushButton *btnAplicar = nullptr, *btnFiltrar = nullptr, *btnLimparCampos = nullptr, *btnFiltrarEstoque = nullptr,
              *btnAplicarEstoque = nullptr, *btnFiltrarVolAlt = nullptr, *btnAplicarVolAlt = nullptr,
              *btnProdEscLimpar = nullptr, *btnEtiqueta = nullptr, *btnExibir = nullptr, *btnFiltrarSerie = nullptr,
              *btnAplicarSerie = nullptr;
  // The serial list's statement as the filter editor sees it (fields with
  // their long labels; never opened).
  db::Query* queSerieFiltro = nullptr;
  QLineEdit *pesTabela = nullptr, *pesTabelaFim = nullptr, *pesEmpresa = nullptr, *pesEmpresaFim = nullptr,
            *pesEmpresaAlt = nullptr, *pesEmpresaAltFim = nullptr, *ediDesc = nullptr, *ediHomePage = nullptr,
            *ediQtdPedido = nullptr, *datSerie = nullptr, *ediQtdNotasT = nullptr, *ediDispConisg = nullptr,
            *pesEmpIni = nullptr, *pesEmpFim = nullptr, *datCotIni = nullptr, *datCotFim = nullptr;
  QRadioButton *radVendas = nullptr, *radCompras = nullptr;
  QCheckBox* chlAgruparParceiro = nullptr;
  QComboBox* looTabela = nullptr;
  QLabel *labTabela = nullptr, *labTabelaA = nullptr;
  QLabel *labTotEstoque = nullptr, *labTotReservado = nullptr, *labTotBloqueado = nullptr, *labTotDisponivel = nullptr,
         *labTotEstUA = nullptr, *labTotResUA = nullptr, *labTotBlqUA = nullptr, *labTotDispUA = nullptr,
         *labEstOri = nullptr, *labPrecoTotal = nullptr, *labValorTotal = nullptr, *labPercDesc = nullptr,
         *labDescontoTotal = nullptr, *labCaracteristicas = nullptr, *labDesc = nullptr, *imgProduto = nullptr;
  QCheckBox *chkAutoSize = nullptr, *chkCenter = nullptr, *chkStrech = nullptr;
  QTimer* fTimer = nullptr;
  QMenu* popProp = nullptr;
  QAction *popAdicionarFavoritos = nullptr, *popPaginaAnterior = nullptr, *popProximaPagina = nullptr,
          *popPosicionarEnter = nullptr, *popExibirFiltrosRapidos = nullptr, *popExibirFiltrosRapidosCheck = nullptr,
          *popExibirUnidAltSemDecimais = nullptr, *popExibirPrecoVolAlt = nullptr, *popExibirPrecoPromo = nullptr,
          *popAtivEst = nullptr, *popLevarEstQtd = nullptr, *popSelecionarLinha = nullptr, *popExibeEstoque = nullptr,
          *popEstSoma = nullptr, *popEstEmp = nullptr, *popEstLocal = nullptr, *popEstControle = nullptr,
          *popEstParc = nullptr, *popEstMaior = nullptr, *popEstTotMaior = nullptr, *popDecQtd = nullptr, *popApresentarReentrega = nullptr,
          *popTabPreco = nullptr, *popSuvinilPreco = nullptr, *popPrecoUnidAlt = nullptr, *mnuSimularFinanc = nullptr;

  // ---- public fields of the hand-over -------------------------------------------------
  QPointer<QObject> FormDestino;  // receives 1025 and 1026; cleared when a message fails
  QPointer<QWidget> FormRetorno;  // shown again before a hand-over
  bool LevaProduto = true;        // a double-click on the list hands the product over
  QString ControleSelecionado = QStringLiteral(" ");
  QString VolumeSelecionado;
  int LocalSelecionado() const;
  double QuantidadeLevar() const;
  // The field "EST" + nome of the stock; raises "Campo %s não encontrado na
  // tabela de estoque.".
  db::Field& CampoEstoque(const QString& nome);

  // ---- public operations --------------------------------------------------------------
  void DefineParceiro(qint64 codigo);
  void DefineGrupo(qint64 codGrupoProd);
  void ListaComponentes(int codProd);
  void ListaPendentesParceiro(qint64 codParc, const QString& tipMov, bool somentePedidos);
  void ListaConferencia(const QList<qint64>& codigos, qint64 nuNota);

  // ---- handlers ----------------------------------------------------------------------
  void FormCreate() override;
  void FormShow() override;
  // The panel sizes kept in the settings, given to the panels shown.
  void AplicaTamanhos();
  void FormClose() override;
  void btnAplicarClick();
  void btnFiltrarClick();
  void btnLimparCamposClick();
  void fTimerTimer();
  // Up or Down in the list or in the search: the details are detached
  // until the timer fires.
  void MovimentoTeclado(int passo);
  void pagProdChange();
  void pesTabelaChange();
  void pesEmpresaChange();
  void DBGrid1DblClick();
  void DBGrid1TitleButtonClick(const QString& campo);
  void griEstoqueTitleButtonClick(const QString& campo);
  // The original-unit stock grid keeps its own sort column and direction
  // (ORDESTORI); the rows follow the stock grid's order.
  void griEstOriTitleButtonClick(const QString& campo);
  void griCotacoesTitleButtonClick(const QString& campo);
  void griSerieTitleButtonClick(const QString& campo);
  // The warranty plans for the current product and price (reopened only
  // when either changed); a title click orders them.
  void AtualizaGarantias();
  void griGarantiasTitleButtonClick(const QString& campo);
  // The TOPs of TOPSCN48 (one per line); an empty or invalid list shows
  // "Parâmetro TOPSCN48 com valores inválidos." and leaves the tab out.
  void PreparaCN48();
  // The summary of the current product (tab active only), and the notes of
  // its current partner.
  void AtualizaCN48();
  void queCN48SintAfterScroll();
  // The planned production of the product from now on.
  void AbrePlanejamento();
  void griPrecoTitleButtonClick(const QString& campo);
  void griVolAltTitleButtonClick(const QString& campo);
  // The columns the alternative-unit stock may be sorted by.
  static bool ColunaVolAlt(const QString& coluna);
  void griEstoqueRowChanged();
  void queEstoqueCalcFields(db::DataSet& ds);
  void griPrecoDblClick();
  void griEstoqueDblClick();
  void griGarantiasDblClick();
  void griProdAltDblClick();
  void griReservaDblClick();
  void griPedCompraPendDblClick();
  void btnAplicarEstoqueClick();
  void btnFiltrarEstoqueClick();
  void btnAplicarVolAltClick();
  void btnProdEscLimparClick();
  // The cart's rows for a note that takes them, and the cart read again
  // afterwards (its rows kept, the totals shown anew).
  QList<::TLinhaCarrinhoConsulta> LinhasCarrinho() const;
  void ReabreCarrinho();
  void btnEtiquetaClick();
  void btnExibirClick();
  void ediDescExit();
  void popSelecionarLinhaClick();
  void popExibirPrecoPromoClick();
  void popExibirPrecoVolAltClick();
  void popEstPorClick();
  void popSuvinilPrecoClick();
  // The batch status's text ("Aguardando Aprovação", "Quarentena",
  // "Aprovado", "Reprovado", "Nenhum"; empty for another letter).
  static QString TextoStatusLote(const QString& letra);
  // The financing simulation of the current price row's price.
  void mnuSimularFinancClick();
  void popAdicionarFavoritos1Click();
  void popPropPopup();
  void ExibeDescontoQuantidade();
  // Serial numbers: the lists from the start date, whether the tab exists,
  // and the list to a workbook (opened with abrir).
  void AtualizaSeries();
  bool VerificaSeries();
  // The serial filter ("estEs5"): edited, then the list read again with
  // its conditions.
  void btnFiltrarSerieClick();
  void btnAplicarSerieClick();
  // Consignments: the list of the chosen kind (sales or purchases), per
  // note or per partner.
  void radVendasClick();
  // Purchase quotations of the product started in the period (no end:
  // up to 31/12/2100).
  void btnAplicarCotClick();
  // The classification patterns of the product's group or of the product,
  // and the characteristics of the current one.
  void AbreClassificacao();
  void AbreCaracteristicasPadrao();
  void popExportarpExcelClick(bool abrir);
  void SincronizaEmpresas(QLineEdit* origem);

  // The settings under "estCTabP".
  void CarregaConfiguracao(const QString& chave);
  void GravaConfiguracao(const QString& chave);

  // State that tests look at.
  bool DetalhesLigados() const { return detalhesLigados_; }
  int AberturasDetalhe() const { return aberturasDetalhe_; }
  QString OrdemEstoque = QStringLiteral("CODEMP");
  QString OrdemPreco = QStringLiteral("NOMETAB");
  QString OrdemVolAlt = QStringLiteral("CODEMP");
  bool AscEstoque = true;
  QString OrdemEstoqueOri = QStringLiteral("CODEMP");
  bool AscEstoqueOri = true;
  QString OrdemCotacao = QStringLiteral("DHINIC");
  bool AscCotacao = true;
  QString OrdemSerie = QStringLiteral("SERIE");
  bool AscSerie = true;
  QString OrdemProdutoColuna = QStringLiteral("DESCRPROD");
  bool Ascendente = true;
  consPreEst::TDescontoDigitado Desconto{num::Decimal(), num::Decimal::Inteiro(1)};
  int TabelaCarrinho = -1;  // price table of the chosen products (-1: none yet)

  // ---- module options: optics, location mode, rural producer, boxes --------------------
  // Optics: the lens services of the product priced in the optics partner's
  // table ("Óticas"), the lens quick filter, the lens batch filter of the
  // stock with the catalogue batches that have no stock.
  TTovQuery* queOtica = nullptr;
  db::Query *quePrecoOtica = nullptr, *queTOTLEN = nullptr, *quePesoGal = nullptr;
  QWidget *tabOtica = nullptr, *pnlOticaEstoque = nullptr, *scrFiltrosRapidosOticas = nullptr, *pnlModoLocal = nullptr;
  TTovGrade* griOtica = nullptr;
  QLineEdit *pesParceiro = nullptr, *pesEmpOtica = nullptr, *ediDescrProd2 = nullptr, *ediMarcaProd2 = nullptr,
            *pesLocal = nullptr;
  QLabel *labNomeParceiro = nullptr, *labDescrLocal = nullptr;
  QComboBox *looTipoProduto = nullptr, *looTipoLente = nullptr, *looTipoMaterial = nullptr, *looCor = nullptr,
            *looBase = nullptr, *looDiametro = nullptr, *looAdicao = nullptr, *looOlho = nullptr,
            *looEsferico = nullptr, *looCilindrico = nullptr, *cmbTipo = nullptr, *cmbColoracao = nullptr;
  QLineEdit* spiBloco = nullptr;
  QPushButton *btnInserirVenda = nullptr, *btnMarcarTodos = nullptr, *btnDesmarcarTodos = nullptr;
  QAction *popExibirFiltrosRapidosOticas = nullptr, *popFiltroEst = nullptr;
  // The optics partner's table version (refreshed on leaving the partner or
  // company edit): raises "Tabela não existe ou inativa.".
  void pesParceiroExit();
  void queOticaCalcFields(db::DataSet& ds);
  // The product's price in the optics table version (0 without one).
  double PrecoTabelaOtica(int nuTab, int codProd);
  consPreEst::TFiltroOticas FiltroOticas() const;
  void CarregaOpcoesEstoque();
  consPreEst::TFiltroModoLocal FiltroModoLocalEstoque() const;
  void pesLocalExit();
  void btnMarcarTodosClick();
  void btnDesmarcarTodosClick();
  // Every marked stock row (the current one when none is) handed to the
  // note screen by message 1026, from the last marked to the first.
  void btnInserirVendaClick();
  // The stock rows marked, in the order they were marked.
  QList<int> LinhasMarcadas() const;
  bool Otica() const { return otica_; }
  bool ModoLocal() const { return modoLocal_; }
  int ParceiroOtica() const { return codParcOtica_; }
  int EmpresaOtica() const { return codEmpOtica_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void CriaDatasets();
  void CriaTela();
  void CriaMenu();
  void LeParametros();
  void LigaGradesEstoque();
  int ProdutoAtual() const;
  int ProdutoDetalhe() const;
  void AtualizaDetalhes();
  void FechaDetalhes();
  void AbrePrecos();
  void AbrePrecosTabela();
  void MontaPrecoLocCont();
  void AbreEstoque();
  void AbreVolAlt();
  void AbreProdAlt();
  void AbreCaracteristicas();
  void AbreHomePage();
  void AbreImagem();
  void chkStrechClick();
  void AbrePendencias();
  void quePedCompraPendCalcFields(db::DataSet& ds);
  void AbreNotaNaCentral(db::DataSet& ds);
  consPreEst::TPromocaoProduto PromocaoProduto(int codProd);
  bool suspendeDetalhes_ = false;
  void quePrecoCalcFields(db::DataSet& ds);
  void quePrecoVolAltCalcFields(db::DataSet& ds);
  void queTGFDPQCalcFields(db::DataSet& ds);
  void queEstoqueAfterOpen();
  void queVolAltCalcFields(db::DataSet& ds);
  void queProdutoCalcFields(db::DataSet& ds);
  void RxProdEscAtualiza();
  void AbreProdutoPronto(QStringList sql, const consPreEst::Parametros& params);
  double PrecoDe(int codProd, int nuTab, int codTab, int codLocal, const QString& controle);
  QList<consPreEst::TRegraDesconto> RegrasDesconto(int codProd);
  void AdicionaCarrinho(const QString& chaves, const QVariantList& valores, const QString& codVol, int codLocal,
                        const QString& controle, std::optional<num::Decimal> preco, num::Decimal qtd);
  void Entrega(int mensagem, int codProd);
  void ExibeFiltroRapido(int painel);
  consPreEst::TAgrupamentoEstoque Agrupamento() const;
  // The stock of the in-natura product matching a stock row.
  num::Decimal EstoqueInNatura(const db::DataSet& ds);
  // The invoiced and the redelivery quantities of a stock row.
  std::pair<num::Decimal, num::Decimal> QuantidadesReentrega(const db::DataSet& ds);
  bool ExibeReentrega() const;
  // The fixed-asset units of the product linked to a stock row.
  num::Decimal TotalVinculado(const db::DataSet& ds);

  TforFiltros* filtroProduto_ = nullptr;
  TforFiltros* filtroEstoque_ = nullptr;
  TforFiltros* filtroVolAlt_ = nullptr;
  TforFiltros* filtroSerie_ = nullptr;
  QStringList sqlSerie_;  // the serial list's statement as made, without its order
  TdmDesconto* dmDesconto_ = nullptr;
  TfrmSelecionaVendedor* vendedor_ = nullptr;
  TDateTime hoje_ = 0;
  bool detalhesLigados_ = true;
  int aberturasDetalhe_ = 0;
  int produtoDetalhe_ = -1;  // the product the open details show
  qint64 codParc_ = 0;
  qint64 restricaoGrupo_ = 0;
  qint64 nuNotaConf_ = 0;
  QStringList sqlVolAlt_;
  QList<qint64> topsConsigV_, topsConsigC_;
  num::Decimal dispTotal_;  // the available stock total of the stock grid  // the alternative-unit stock as kept, before its filter
  QPixmap* imagem_ = nullptr;
  int empIni_ = 0, empFim_ = 999;
  int tabIni_ = 0, tabFim_ = 30000;
  bool criando_ = true;
  bool precoPorLoc_ = false, precoPorCont_ = false;
  bool utilizaLocal_ = true, utilizaControle_ = true;
  bool proibeSemFiltro_ = false;
  bool vordaline_ = false;
  // MEDICAMENTOS: the medicine columns of the list are shown and filtered.
  bool medicamentos_ = false;
  // HABFLV: the stock shows "Total + In natura", the available quantity
  // plus the stock of the product's in-natura form (prodInNatura_, read
  // when the stock opens).
  bool habFlv_ = false;
  int prodInNatura_ = 0;
  // USAESTOQREENT: invoiced and redelivery quantities per stock row, of the
  // notes of the TOPs of TOPESTFATREENT from today minus NRODIASREENT and
  // from the note INICIOCONTEST.
  bool usaReentrega_ = false;
  // PCP-CODMETA: the scheduled-production tab exists when not 0.
  qint64 pcpCodMeta_ = 0;
  // The financing option: "Simular Financiamento..." exists.
  bool financiamento_ = false;
  // The WMS option: the quantities the WMS blocked are shown; the batch
  // status option: the stock's "Status do Lote".
  bool wms_ = false, statusLote_ = false;
  bool garantia_ = false;
  bool cn48_ = false;
  QList<qint64> topsCN48_;
  QString ordemGarantias_ = QStringLiteral("CODPLANO");
  // CONSPECAVINC "N": the stock shows "Total - Vinculado", the available
  // quantity less the fixed-asset units linked to the row (products of
  // use "I", own stock).
  bool vinculados_ = false;
  QString usoProd_;
  QList<qint64> topsReentrega_;
  TDateTime dataReentrega_ = 0;
  qint64 inicioContEst_ = 0;
  // The select items of the product's user-defined columns, put before the
  // FROM of every product statement.
  QStringList itensProdutoAdicionais_;
  QSet<QString> camposProdutoAdicionais_;
  // Panel sizes read from the settings (only numbers), by setting name.
  QHash<QString, int> tamanhos_;
  QString mascaraGrupo_;
  int codEmpUsu_ = 0;
  bool impEtiCarCompra_ = false;
  bool exibeVarCusto_ = false;
  bool loteInfo_ = false, loteDtVal_ = false, sementes_ = false;
  int diasPendencias_ = 360;
  QHash<int, QList<consPreEst::TRegraDesconto>> regras_;  // the rules read per product
  // Module options and their state.
  void CriaOpcoes();
  void AplicaOpcoes();
  // The optics page refreshed for the stored company and partner 0.
  void IniciaOtica();
  void CarregaConfiguracaoOpcoes(const QHash<QString, QString>& v);
  QStringList ConfiguracaoOpcoes() const;
  // The optics quick filter's and the location mode's part of the stock
  // statement (after the statement's own filter), and the catalogue
  // batches united to it.
  void AplicaOpcoesEstoque(consPreEst::Parametros& params, const QStringList& colunas, int extras);
  bool FiltroOticasAtivo() const;
  num::Decimal PesoGaloes(const db::DataSet& ds);
  // The stock rows marked in location mode, in the order of marking.
  QList<int> marcas_;
  bool marcando_ = false;
  void MostraMarcas();
  void LigaMarcas();
  void SelecaoEstoqueAlterada();
  bool otica_ = false, modoLocal_ = false, produtorRural_ = false, caixas_ = false;
  consPreEst::TRegraGalao regraGalao_;
  int codParcOtica_ = 0, codEmpOtica_ = 0, codTabOtica_ = -1;
};

// Registers the query in the class registry and the menu model, and as the
// product picker of note entry (program start).
void RegistraConsPreEst(TModeloMenu& modelo);
// Rights tag of the query (subsystem 11's range).
constexpr int kCodigoTelaConsPreEst = 11103;  // consult and special operations

}  // namespace compras
