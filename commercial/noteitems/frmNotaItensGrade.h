#pragma once
// The item sub-form of one item tab of the note header (products, services,
// raw materials): a grid over the note's TGFITE rows of the tab, set up by
// Configura for its side and movement type, with the parameters it reads
// once, each user's stored column layout, the fields a product lets the user
// type into, on-line or deferred ("Salvar") saving, and the product lookups
// by code, reference, supplier reference or barcode.
//
// Each change asks the host first (message 1056, which may refuse it) and
// tells it afterwards (message 1041); an item is stored only after the
// note's row, locked inside the store's transaction, still says the note is
// not confirmed.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "base/servicos/TIncProd.h"
#include "commercial/noteitems/menuItens.h"
#include "commercial/noteitems/valoresItem.h"
#include "base/servicos/frmNotaItens.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/os/DateTime.h"

class QAction;
class QMenu;
class TDmTSI;
class TdmDesconto;
class TdmFaturamento;
class TdmLigaNotaPedido;
class TdmNumeracaoMotor;
class TfrmAvaliador;
class TfrmAviso;
class TfilDimensoes;
class TfrmPesq;
class TfrmDescontoProgressivo;
class QPushButton;
class QTableView;
class TTovQuery;
namespace db {
class Field;
class GridModel;
class Query;
class UpdateSQL;
}  // namespace db

class TfrmNotaItensGrade : public TfrmNotaItens {
 public:
  TfrmNotaItensGrade(TTipoAba tipo, QWidget* pagina);
  ~TfrmNotaItensGrade() override;

  // ---- components ---------------------------------------------------------------------
  TTovQuery* dsetSingle;
  db::UpdateSQL* updITE;
  db::GridModel* modelo;
  QTableView* gri1;
  db::Query *queCountITE, *queMaxSeq;
  QPushButton* btnSalvar;
  QMenu* popProp;
  QAction *popOnLine, *popSalvar, *popPesqCodBarra, *popPesqCodVol, *popPesqCodExec, *popTiraPesq;
  QAction* popDescontoProgressivo;

  // ---- state of the sub-form (fixed by the creation and Configura) --------------------
  QChar TipMov = QLatin1Char(' ');
  bool AbaServicos = false, AbaMateriaPrima = false;
  bool EhCompra = false, EhVenda = false, EhTransferencia = false, EhTransfIndustrializacao = false;
  bool EditaMP = false, DescIndenizacao = false, MPPrecoItem = false, MPPrecoPe = false;
  bool OrdenaCentral = false, CarrinhoTNS = false, EstoqueCortando = false, TemQtdSugerida = false;
  bool UsaLivre = false;  // the item SQL carries :LIVRE (lots closed by TOP)
  // The item table has the measure columns AD_MQTDE, AD_MLARG and AD_MCOMP
  // (kept on the sales side only).
  bool ItemComMedidas = false;
  QString NomeItem = QStringLiteral("Produto");
  QString RotuloExecutante = QStringLiteral("Executante");
  db::DataSet* DataSetTOP = nullptr;
  db::DataSet* DataSetTPV = nullptr;
  QStringList ParametrosLidos;
  QSet<qint64> TOPsFechaLote, TOPsModQuebra;
  int MaximoItens = 0;  // 0: no limit
  // Per row. On while the header applies the supplier's purchase table
  // (DefineTabelaFornecedor): that table prices the items and VLRUNIT is
  // not typed.
  bool PrecoUnitarioTravado = false;
  // The hand-over of a lookup to the product change (reset afterwards).
  int LocalPendente = 0;
  QString ControlePendente = QStringLiteral(" ");
  QString UnidadePendente;
  // Puts the pending unit, local and control back when the scope ends.
  struct TRepoePendentes {
    TfrmNotaItensGrade* f;
    ~TRepoePendentes() {
      f->LocalPendente = 0;
      f->ControlePendente = QStringLiteral(" ");
      f->UnidadePendente.clear();
    }
  };
  // The cell editor the control column uses for the current product
  // (empty: a plain cell).
  QString EditorControle;
  // Tags of the fields: 0 offered by the field chooser, 1 fixed, 2 hidden
  // by the set-up.
  QHash<QString, int> Tags;
  // The fields in their grid order (the stored layout's positions).
  QStringList OrdemCampos;
  // The rights of the tab (copied from the header's form).
  bool PodeIncluir = true, PodeAlterar = true, PodeExcluir = true, PodeProp = true, PodeEspeciais = true;

  // ---- parameters ---------------------------------------------------------------------
  // The parameters of the tab, read once (LeParametros) with their defaults.
  QString ParamLogico(const QString& chave);
  qint64 ParamInteiro(const QString& chave);
  QString ParamTexto(const QString& chave);
  double ParamDecimal(const QString& chave);
  // Logical settings read by LeParametros: "S" on; keys on unless "N" are
  // on when missing.
  bool Ligado(const QString& chave) const { return lidos_.value(chave).toBool(); }
  qint64 Inteiro(const QString& chave) const { return lidos_.value(chave).toLongLong(); }
  QString Texto(const QString& chave) const { return lidos_.value(chave).toString(); }
  void LeParametros();

  // ---- set-up -------------------------------------------------------------------------
  void Configura(QChar tipMov, db::DataSet* tpv, bool materiaPrima, bool servicos, bool ocultaST, bool ocultaIPI,
                 db::DataSet* top) override;
  // The key of the stored layout: "estuite" + tab letter + TipMov.
  QString ChaveLayout() const;
  void CarregaConfiguracao(const QString& chave);
  void SalvaConfiguracao(const QString& chave);

  // ---- lifecycle ----------------------------------------------------------------------
  bool OnLine() const;
  void popOnLineClick();
  // "Salvar": the deferred items stored as one unit of work.
  void popSalvarClick();
  void AjustaCamposEditaveis();
  void ConfiguraColunaControle(const QString& campo, const QString& titulo, const QString& sufixo);
  void ConfirmaItemEmEdicao() override;
  void CancelaEdicao() override;
  void FinalizaEdicao() override;
  // A new row (insert state) that has no product yet.
  bool LinhaNovaVazia() const;
  // A negative quantity (goods coming back) on a sale-side tab is refused
  // unless the note is an exchange one (its TOP in TOPSTROCA).
  static void ConfereQuantidadeNegativa(bool venda, bool troca, double quantidade);
  bool EstaVazio() override;
  void AtualizaItens() override;
  void RecalculaItens() override;
  TSomaDescontos SomaDescontosItens(bool validaItens) override;
  // The confirmation's checks of the whole tab (frmNotaItensConfirmacao.cpp).
  void VerificaConferenciaImpostos() override;
  // The store check run on every raw material of the items made of them,
  // each cancelled afterwards (products tab; the raw-material tab runs
  // ValidaItensMateriaPrima for the current item). "MP: " and the raw
  // material's description are shown before a refusal passes on.
  void ValidaMateriasPrimasNota() override;
  void ValidaItensMateriaPrima();
  void ValidaDataCritica() override;
  void ImprimeEtiquetasConfirmacao() override;

  // ---- walks over all items after a header change (frmNotaItensRecalculo.cpp) --------
  void ReprecificaItens() override;
  void RecalculaImpostos(TfrmNotaItens* ligado, bool calculaICMS) override;
  // The one walk over the tab's items that repricing, retaxing and the
  // discount spreads share: passo runs on each item from the first, with
  // the display frozen, the store rules detached and the recalculation mark
  // on; the pending updates are applied and the list read again at the end.
  // With emTransacao the walk is one unit of work, undone whole when an item
  // refuses.
  void PercorreItensEmUnidade(bool emTransacao, const std::function<void()>& passo);
  void AplicaDescontoCabecalho() override;
  void AplicaDescontoCabecalhoLimitado() override;
  void AplicaDescontoCabecalhoTodos() override;
  // The costs of the items and, for a TOP that prices, the sale prices of
  // their products (frmNotaItensCustos.cpp).
  void CalculaCustosPrecos() override;
  // The cost date: the header's date column chosen by DTPATUCUST; an empty
  // date raises "A <column> deve ser informada.".
  TDateTime DataCusto();
  // The server date of the last cost run.
  TDateTime DataServidorCustos = 0;
  // Made on first use, owned by the sub-form.
  TfrmAvaliador* AvaliadorCustos = nullptr;
  class TdmCusto* CustoItens = nullptr;
  // Tests: called with each item's sequence before the repricing walk
  // prices it; a throw stands for a refusal at that item.
  static std::function<void(qint64 sequencia)> PassoReprecificacao;
  // The walk of the three discount spreads (0, 1, 2 in their order above).
  void EspalhaDescontoCabecalho(int modo);

  // ---- grid and lookup ----------------------------------------------------------------
  void ReferenciaSetText(const QString& texto);
  void RefFornSetText(const QString& texto);
  void IncluiProduto(qint64 produto, int local, const QString& unidade, const QString& controle);
  void EscolheProduto(qint64 produto) { IncluiProduto(produto, 0, QString(), QStringLiteral(" ")); }
  static bool LocalizaItem(db::DataSet& itens, qint64 produto, int local, const QString& controle);
  void looProdCustomDlg();
  void DefineProdutoIncluir(const TIncProd& produto) override { ProdutoIncluir = produto; temProdutoIncluir_ = true; }
  TIncProd ProdutoIncluir;
  // The column a user entered: raises "<NomeItem> deve ser informado." when
  // a new item has no product yet.
  void gri1ColEnter(const QString& campo);

  // The window that hears the messages: Anfitriao, else the page's window.
  QObject* Destino() const;
  qint64 NuNota() const;
  // A new item row at the end of the grid, made current.
  void NovoItem();

  // ---- items of an optical prescription (frmNotaItensReceita.cpp) -------------------
  void AdicionaItemReceita(qint64 produto, QChar tipo, bool blocoFornecido, const QString& controle,
                           double quantidade) override;
  void AdicionaServicoReceita(qint64 produto, double quantidade) override;
  void AdicionaArmacaoCliente(qint64 produto) override;
  // A new item of the product and batch, with its location rule applied.
  void NovoItemReceita(qint64 produto, const QString& controle);
  // VLRTOT of the item being added.
  void TotalReceita();


  // ---- product choice ------------------------------------------------------------------
  // State the header and the rules of an item set (see the header's rules).
  bool KitTinta = false, NPVMultipla = false, TemPrecoIndustria = false, NotaTroca = false;
  void DefineNotaTroca(bool troca) override { NotaTroca = troca; }
  void DefineTabelaFornecedor(int codTab, bool aplica) override;
  void DefineSequenciaFiscalSomenteLeitura(bool somenteLeitura) override {
    SomenteLeitura("SEQUENCIAFISCAL", somenteLeitura);
  }
  // The warehouse system handles the note: a movement it takes and a TOP
  // that does not turn it off.
  bool NotaNoWMS = false;
  void AtualizaWMS() override;
  void ConfiguraCSTIPI();
  // The combo a fiscal-code column is edited with (looCSTIPI, comCSOSN,
  // comCODANTECIPST; empty for other columns) and its lines: the entry IPI
  // situations on purchases and their returns, the exit ones on sales and
  // theirs, none elsewhere; the CSOSN and ST-anticipation lines.
  QString EditorCodigoFiscal(const QString& campo) const;
  QStringList ItensCodigoFiscal(const QString& campo) const;
  bool CarregandoProduto = false;  // on while a product fills the item
  int LocalPadraoUsuario = 0;
  // The previous stored item's local, control and destination local.
  int LocalAnteriorItem = 0, LocalDestAnteriorItem = 0;
  QString ControleAnteriorItem = QStringLiteral(" ");
  int LocalAnterior = 0;  // the local the item had when its local cell was entered
  int QtdEmpresasFaturamento = 0;
  QString MarcaOrigens;  // "E" when the user picks the billing company
  void dsetSingleCODPRODChange(db::Field& campo);
  QString UsoItem();
  void DefineEmpresaFaturamento(qint64 produto, qint64 parceiro, QChar tipMov, qint64 top);
  // The companies the user picks from in the company column (looCodEmpresa)
  // while the item's billing company is his choice: code and "code - name"
  // of each billing origin; empty otherwise.
  QList<QPair<int, QString>> EmpresasDaOrigem();
  // The company column's cell editor over those companies (set up once).
  void LigaEditorEmpresa();
  void AbreOrigensFaturamento(qint64 produto, qint64 parceiro, qint64 top);
  int EmpresaFaturamentoOutras(qint64 produto);
  int UFParceiro(qint64 parceiro);
  int LocalPadraoEmpresa(int empresa);
  bool TemUnidadeUN(qint64 produto);
  void SugereLocalComEstoque();
  void SugereLocalDestino();
  void InformaDimensoes();
  QString DescricaoItem(int empresa);
  // Refuses a use that does not fit the tab (message mode: shows it and
  // answers false).
  bool ValidaUsoNaAba(bool mensagem);

  // ---- price lookup ---------------------------------------------------------------------
  TDateTime DataPreco = 0;        // 0: the header's DTNEG
  int TabelaCompraParceiro = -1;  // with PrecoUnitarioTravado (-1: none)
  int TabelaEscolhida = -1;       // the table picked among a seller's tables
  // Shows the list of the seller's tables (tests answer in its place).
  static std::function<int(TfrmPesq&)> MostraListaTabelas;
  bool MarcaAlteracao = false;    // the last lookup changed the price or discount
  void BuscaPreco();
  num::Decimal PrecoTabela();
  QVariant NuTabItem();
  num::Decimal PrecoSegundaTabela(TDateTime data);
  bool UsaPrecoCusto();
  bool UsaFlex();
  int EmpresaCusto();
  num::Decimal CustoItem();
  bool AplicaDescontoTabelaParceiro();
  num::Decimal AvaliaFormulaPreco(const QString& formula);
  bool EhUnidadeAlternativa();
  void dsetSingleADPercDescSetText(db::Field& campo, const QString& texto);
  void dsetSingleADPrecoSetText(db::Field& campo, const QString& texto);
  // The price date: DataPreco, else the header's DTNEG.
  TDateTime DataDoPreco() const;

  // ---- discount policy -----------------------------------------------------------------
  TdmDesconto* dmDescontoItens = nullptr;
  num::Decimal CalculaDescontoPromocao(qint64 produto, bool manter, num::Decimal preco, num::Decimal percentual);
  num::Decimal DescontoMaximo();
  num::Decimal DescMaxGrupo();
  int CodTabItem();
  num::Decimal BaseDesconto();
  num::Decimal IPISomado();
  void CalculaValorDesconto();
  void dsetSingleQTDNEGChange(db::Field& campo);
  void comDescontoCustomDlg();
  // The negotiation type's maximum-discount formula over every item (the
  // header after a TOP or negotiation-type change and at confirmation), or,
  // without a formula, the current item's release of the event dropped.
  void RevalidaDescontoMaximo(int evento) override;
  void ValidaDescontoFormulaTPV();
  TfrmAvaliador* avaliadorItens = nullptr;
  TfrmDescontoProgressivo* frmDescontoProgressivoItem = nullptr;
  TfilDimensoes* filDimensoesItem = nullptr;

  // ---- value fields ---------------------------------------------------------------------
  bool UnidadeM2M3 = false;
  bool CFOPAlterado = false;
  QString ClassifICMS;
  // The header's IPI-in-ICMS rule (empty until the header tells it: the
  // partner's setting is read then).
  QString IPIIncICMSCabecalho;
  void DefineIPIIncideICMS(const QString& ipiIncideICMS) override { IPIIncICMSCabecalho = ipiIncideICMS; }
  num::Decimal TextoParaNumero(const QString& texto);
  // The stored quantity and unit price in the item's unit.
  void ConverteParaUnidadeItem(num::Decimal& quantidade, num::Decimal& preco);
  void CalculaTotal(bool comDesconto = false);
  void LimpaImpostos();
  void LimpaICMS();
  void CalculaBonificacao();
  void CalculaValorDolar();
  void InicializaNota() override;
  void HabilitaCSOSN();
  void dsetSingleQTDNEGSetText(db::Field& campo, const QString& texto);
  void dsetSingleVLRUNITSetText(db::Field& campo, const QString& texto);
  void dsetSinglePERCDESCSetText(db::Field& campo, const QString& texto);
  void dsetSingleVLRTOTSetText(db::Field& campo, const QString& texto);
  void dsetSingleVLRDESCSetText(db::Field& campo, const QString& texto);
  void dsetSingleVLRLIQSetText(db::Field& campo, const QString& texto);
  // The partner's INDPRECOEMBUT when the item's ICMS rate row restricts to
  // the partner's ICMS group (the net price with ICMS), else 0.
  num::Decimal FatorPrecoComICMS();
  void dsetSingleVLRICMSSetText(db::Field& campo, const QString& texto);
  void dsetSinglePERCDESCBONIFSetText(db::Field& campo, const QString& texto);
  void dsetSingleVLRDESCBONIFSetText(db::Field& campo, const QString& texto);
  void dsetSingleVlrEmUnSetText(db::Field& campo, const QString& texto);
  void dsetSingleALTPRECOSetText(db::Field& campo, const QString& texto);
  void dsetSingleQTDNEGGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleVLRUNITGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleVLRDESCGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleVlrEmUnGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleALTPRECOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleVLRIPIChange(db::Field& campo);
  void dsetSingleVLRSUBSTChange(db::Field& campo);

  // ---- local, control, unit, use and company ---------------------------------------------
  void dsetSingleCODLOCALORIGChange(db::Field& campo);
  void dsetSingleCODLOCALORIGSetText(db::Field& campo, const QString& texto);
  void dsetSingleCODLOCALORIGGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleCONTROLEChange(db::Field& campo);
  void dsetSingleCODVOLChange(db::Field& campo);
  void dsetSingleCODEMPChange(db::Field& campo);
  void dsetSingleUSOPRODGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleUSOPRODSetText(db::Field& campo, const QString& texto);
  bool CustoPorLocal();
  bool CustoPorControle();
  void TrazEstoqueDoLote();
  void DefineClassificacaoICMS(const QString& classificacao) override;

  // ---- measures, pieces, weight and purity ------------------------------------------------
  num::Decimal QtdSacasCalculada;
  void dsetSingleQTDPECASetText(db::Field& campo, const QString& texto);
  void dsetSingleMedidaSetText(db::Field& campo, const QString& texto);
  void CalculaQuantidadeM3();
  bool DigitaPureza();
  void CalculaPrecoPureza();
  void CalculaPesoSacas();

  // ---- display texts and small queries -----------------------------------------------------
  void dsetSingleCODTRIBGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleCODTRIBSetText(db::Field& campo, const QString& texto);
  void dsetSingleCSTIPIGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleCSTIPISetText(db::Field& campo, const QString& texto);
  void dsetSingleCODANTECIPSTGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleCODANTECIPSTSetText(db::Field& campo, const QString& texto);
  void dsetSingleCSOSNGetText(const db::Field& campo, QString& texto, bool exibicao);
  void dsetSingleCSOSNSetText(db::Field& campo, const QString& texto);
  void SimNaoGetText(const db::Field& campo, QString& texto, bool exibicao);
  void SimNaoSetText(db::Field& campo, const QString& texto);
  QString StatusLoteEstoque(qint64 produto, const QString& controle);
  // The companies that may bill a product in a state (:CODUF, :CODPROD);
  // after it opens QtdEmpresasFaturamento holds its rows.
  db::Query* queOrigFat = nullptr;
  void queOrigFatAfterOpen();
  // Stock rows of a product (:CODPROD, :CODEMP, :CODLOCAL, 0 any, and
  // :CONTROLE); a new row takes the parameters' keys and stock 0.
  db::Query* queTGFEst = nullptr;
  void queTGFEstNewRecord();
  // The lots of a lens product (:CODPROD) offered by the lens control
  // column, and the active stock locations.
  db::Query* quelTOTCON = nullptr;
  db::Query* quelTGFLOC = nullptr;
  void quelTOTCONOLHOGetText(const db::Field& campo, QString& texto, bool exibicao);
  void quelTGFLOCANALITICOGetText(const db::Field& campo, QString& texto, bool exibicao);
  // Opens the lens lots of a product (again only when it changes).
  void AbreControlesLente(int produto);

  // ---- values when editing began, executor rights ------------------------------------------------
  // The item as it was when its edit began (zero for a new item): what the
  // rules of a store compare against.
  struct TValoresIniciais {
    num::Decimal qtdNeg, vlrUnit, vlrDesc, vlrTot, vlrDescBonif, baseICMS, vlrICMS, aliqICMS, baseSubstit, vlrSubst;
    num::Decimal vlrAcrescDesc;
    qint64 codProd = 0, codExec = 0, csosn = 0, codEmp = 0;
    int codLocal = 0;
    QString codVol, controle;
  };
  TValoresIniciais ValoresIniciais;
  void GuardaValoresIniciais();
  // The logged user's seller row (CODVEND, TIPVEND) by his employee and
  // company.
  db::Query* queAltServ = nullptr;
  // With EXECEXCL: an executor touches only his own items and not their
  // prices, an ordinary seller no executor's item, a manager everything.
  void VerificaAlteracaoExecutante();
  void VerificaExclusaoExecutante();

  // ---- checks of an item before it is stored ------------------------------------------------
  // The checks in their order (the first refusal ends the store).
  void VerificaItemAntesDeGravar();
  void ValidaEmpresaItem();
  bool ValidaAlteracaoDAV(qint64 nuNota, bool verifica);
  void ValidaSerieCartao();
  void ValidaAlteracaoUnidade();
  void ValidaLocalBloqueadoTransf();
  bool TemPlanejamento(qint64 nuNota);
  // Makes the field's column the grid's current cell.
  void FocaCampo(const char* campo);
  // The store check's later steps, in their order: locations, seller,
  // executor, grouping and pending flag; unit, quantities, prices, bonuses,
  // repetitions, restrictions and freight services.
  void ChecaLocaisEValores();
  void ChecaUnidadeEQuantidades();
  // What a store leaves behind for the steps after it: the lot validity
  // date (the server's date), the raw product's stock to take, the last
  // executor, rack and product, the list of the product's controls.
  TDateTime DataValidadeLote = 0;
  num::Decimal QtdBaixaProdutoBruto;
  // Whether some product has alternatives (TGFPAL), read once.
  bool HaProdutosAlternativos = false, AlternativosLidos = false;
  QStringList ListaControle;
  qint64 UltimoExecutante = 0, UltimoCavalete = 0, UltimoProduto = 0;
  // On while an empty local becomes 0: the price lookup and the unit rule
  // wait.
  bool PreenchendoLocal = false;
  // The tab of the finished items above this raw-material tab.
  TfrmNotaItensGrade* ItensPai = nullptr;
  void VinculaItensPai(TfrmNotaItens* pai) override;
  int ProdutoPrincipal() const;
  void ValidaPedidoEnviadoWis(int codEmp, qint64 ordemCarga);
  void ValidaAlteracaoWMS();
  bool PermiteProdutoRepetido();
  // "Já existe na sequência n." when another item repeats this one, else
  // empty.
  QString VerificaProdutoRepetido();
  db::Query* queProdRep = nullptr;
  void ValidaRestricoesItem();
  int LocalDoParceiro(qint64 parceiro);
  int EmpresaFuncionario() const;
  void ChecaImpostos();
  void ChecaEPIEFechamento();
  // The steps that run once the store's transaction is open (on line:
  // iniciouTransacao): an automatic raw-material lot, the destination lot,
  // the stamp of the change and a purchase of a product that may be bought.
  void VerificaItemNaTransacao(bool iniciouTransacao);
  bool ProdutoEPI = false;  // the item is protective equipment handed out or returned
  int DiasValidadeEPI = 0;  // its validity in days (0 on returns)
  // What the last store was: an insert, and whether it opened the
  // database's transaction (for the steps after it).
  bool GravacaoInclusao = false, GravacaoIniciouTransacao = false;
  // The composition warning, made once (it lives with the grid).
  QPointer<TfrmAviso> frmAviso;
  // The note's base CFOP and whether it crosses state lines (the header's).
  int CFOPNota = 0;
  bool NotaInterestadual = false;
  void DefineCFOP(int codCfo, bool interestadual) override;
  static bool EmpresaCompativel(qint64 empresa, qint64 empresaLocal);
  qint64 EmpresaDoLocal(qint64 local);
  void ValidaEmpresaLocal();
  void ValidaEmpresaLocalDestino();
  void AjustaCFOPItem();
  void LimpaIPI();
  void CalculaICMS(bool notaInteira);
  int ProdutoFiscal();
  void GuardaLoteGerado();
  // Typed ICMS of an edited item on line: true when the typed values stand
  // (no recalculation); the TGFDIN rows to write are kept for the store's
  // transaction.
  bool GravaICMSDigitado();
  void EscreveImpostosDigitados();
  struct TImpostosDigitados {
    bool icms = false, st = false;
  };
  TImpostosDigitados ImpostosDigitados;

  // ---- discount, bonus and flex limits (frmNotaItensLimites.cpp) ----------------------------------
  // The item's unanswered release of the event (TSILIB, TABELA "TGFCAB" for
  // the stock event 10, else "TGFITE") is deleted.
  void ExcluiLiberacaoPendente(int evento);
  // The release row of the key covers nothing any more (VLRLIBERADO -1).
  void InvalidaLiberacao(qint64 nuChave, int evento, const QString& observacao, const QString& tabela,
                         qint64 sequencia);
  // An edit that changed the item's product, location or control.
  bool ChaveDoItemMudou() const;
  // What both discount checks do first: the pending request of the event
  // goes, an approved one lapses with a changed key, and a fiscal coupon
  // refuses a negative discount.
  void LiberacaoDoItemAntesDoLimite(int evento);
  QString DescricaoLiberacao(qint64 empresa);
  // VALDESCMAX not 0, movement type L, P or V, no promotion.
  bool SujeitoAoDescontoMaximo();
  struct TLimitesDesconto {
    num::Decimal permitido, dado, total, icms;
  };
  TLimitesDesconto CalculaLimitesDesconto(bool liquido);
  void VerificaExcessoDesconto(num::Decimal permitido, num::Decimal dado, num::Decimal total);
  void ValidaDescontoMaximo();
  void AplicaDescontoIndenizacao();
  num::Decimal DescontoFlexPorQuantidade();
  bool LinhaDeBonificacao();
  // The item's flex value (VLRACRESCDESC, PRECOBASEQTD), then its limits.
  void CalculaFlexItem();
  void ValidaLimitesFlex();

  // ---- stock check (frmNotaItensEstoque.cpp) ------------------------------------------------
  // The stock check of the current item (company 0: the item's).
  void ValidaEstoque(int empresa);
  void ValidaEstoqueItens(int empresa);
  bool UsaLoteAutomatico();
  // Forgets the recorded quantity when the item left its recorded key.
  void AjustaQtdAnterior(const QString& valEst, num::Decimal& qtdAnterior);
  bool OfereceProdutosAlternativos();
  bool EscolheProdutoAlternativo(db::DataSet& alternativos, const QString& texto);
  void TrocaPorProdutoAlternativo();
  // On while "Atender Lote por Data de Validade" posts items.
  bool AtendendoLotePorValidade = false;
  struct TAlternativo {
    qint64 codProd = 0;
    int codLocal = 0;
    QString controle;
  };
  TAlternativo Alternativo;
  // The validity of the item's lot found by the last stock check (0: none).
  TDateTime ValidadeLoteEncontrado = 0;
  // The lots and lab reports the stock check reads (made on first use).
  TdmFaturamento* dmFaturamentoItens = nullptr;

  // ---- after the store; new item, edit and cancel ----------------------------------------------
  // (frmNotaItensAposGravar.cpp, frmNotaItensNovoItem.cpp)
  //
  // What one stored item implies, in its order: the transfer's destination
  // row, protective equipment, automatic links, the serial explosion, raw
  // materials, other taxes, the dialogs of serials and lots, and the
  // header's totals. On line it all runs inside the store's transaction and
  // ends with its one commit; any failure undoes the whole store (the item
  // row included) and offers the item again.
  void dsetSingleAfterPost();
  // A transfer's new item: its destination row (the negative sequence) as a
  // copy of the stored item in the receiving company and location, with
  // the opposite stock movement.
  void GravaLinhaDestino(qint64 nuNota, qint64 sequencia, qint64 codEmpDest, qint64 codLocalDest,
                         const QString& controleDest);
  // The item columns the tab writes (besides NUNOTA and SEQUENCIA).
  static QStringList ColunasGravadas();
  // A new item without a sequence takes the note's next one (true when it
  // did).
  bool NumeraNovoItem();
  // Tests: called with the number of each step before it runs (1 to 35); a
  // throw from it stands for that step's failure.
  static std::function<void(int passo)> PassoAposGravar;
  // Items generated in a loop: while one lives, each item's store stays
  // inside the batch's transaction and the batch commits once (Confirma);
  // ended without it, everything is undone. Release requests met meanwhile
  // are written once the batch's transaction ends.
  class TLoteItens {
   public:
    explicit TLoteItens(TfrmNotaItensGrade& itens);
    ~TLoteItens();
    void Confirma();
    TLoteItens(const TLoteItens&) = delete;
    TLoteItens& operator=(const TLoteItens&) = delete;

   private:
    TfrmNotaItensGrade& itens_;
    db::TransactionTicket ticket_;
    bool anterior_ = false;
  };
  bool LoteEmAndamento = false;
  db::DataSet* Itens() override;
  std::unique_ptr<TfrmNotaItens::TLote> IniciaLote() override;
  // An edit or insert of this tab is in progress (from before-insert or
  // before-edit to after-store or after-cancel).
  bool EmEdicao = false;
  // The tinted paint's formula items could not be generated (cleared when
  // a new item starts); the warranty item itself is being stored.
  bool FalhaFormulaTinta = false, GarantiaEmAndamento = false;
  // "Inclusão Contínua": after an insert the next row is appended at once.
  bool InclusaoContinua = false;
  // Values remembered when an edit began, besides ValoresIniciais.
  QString StatusLoteInicial;
  num::Decimal M3Inicial, AcrescDescInicial;
  // Values a new item takes from the row that was current.
  struct TValoresLevados {
    int codLocal = 0, codLocalDest = 0;
    QString controle = QStringLiteral(" ");
    qint64 codVend = 0;
    QString endImagem;
  };
  TValoresLevados ValoresLevados;
  // The item limit's cache: the numbering keys of the last lookup.
  struct TCacheLimite {
    QString baseNumeracao, tipoNumeracao, serieNota;
    qint64 codTipOper = -1, codEmp = -1;
    int limite = 0;
  };
  TCacheLimite CacheLimite;
  bool DevolucaoComValor = false;
  // The raw-material tab below this one (it names this tab its parent).
  QPointer<TfrmNotaItensGrade> ItensMP;
  void dsetSingleBeforeInsert();
  void dsetSingleNewRecord();
  void dsetSingleAfterInsert();
  void dsetSingleBeforeEdit();
  void dsetSingleAfterCancel();
  void dsetSinglePostError();
  // CODTRIB typed only when the TOP's CALCICMS is "D" or "B".
  void AjustaEdicaoCODTRIB();
  int MaximoItensNota();
  void VerificaSeriesItem();
  bool DevolucaoPermiteValor();
  // The event-40 release of a purchase request of the current item.
  void VerificaLiberacaoSolicitacaoCompra();
  // The same for every item of the tab (releases asked in TSILIB and a TOP
  // with SOLCOMPRA), first to last, the grid frozen.
  void VerificaLiberacoesSolicitacaoCompra() override;
  void CalculaOutrosImpostosItem();
  bool GeraItemInNatura();
  void AbreVendaPorFormula();
  void RateiaPrecoKit(qint64 nuNota, int sequencia, num::Decimal vlrDesc, num::Decimal vlrTot);
  void AplicaAlteracoesPendentes();
  void ReabreItens(qint64 sequencia);
  void AtualizaListaMP();
  // Deferred mode: the caption of "Salvar" with the total of the tab.
  void AtualizaTotalSalvar();

  // ---- order links and raw materials (frmNotaItensMateriaPrima.cpp) ---------------------------
  // The served quantities of the item's order links follow a change of its
  // quantity (diferenca: the old quantity less the new one): a decrease is
  // given back by the newest orders first, an increase served by the oldest
  // ones as far as they are open (EXIGECOTACAO refuses serving beyond).
  void AjustaQtdAtendida(qint64 nuNota, qint64 sequencia, num::Decimal diferenca);
  // Links a raw material to its parent item unless it has a link already.
  void LigaMateriaPrimaItem(qint64 nuNota, qint64 sequencia, const QString& statusNota, qint64 seqPai);
  // The raw materials of the current item totalled into its unit price
  // (9 places), discount and, with SomaCustoMateriaPrima, its cost.
  void TotalizaMateriaPrima(bool jaEmEdicao, bool tambemExtras);
  void AtualizaSomaMPItem(qint64 sequencia);
  void SomaCustoMateriaPrima(bool jaEmEdicao);
  // The raw materials of a kit item rebuilt from its composition.
  void ExplodeMateriaPrima();
  // The best-location query of the kit explosion for the current note.
  void PreparaMenorLocal();
  void ExcluiMateriaPrimaItem();
  // This tab's items take their values from their raw materials.
  bool SomaMateriaPrima() const;
  qint64 SequenciaOrigemServico(qint64 nuNota, qint64 sequencia);
  void AtualizaItemOrigemServico(qint64 nuNota, qint64 sequencia);
  void VinculaServicosProdutos(TfrmNotaItens* produtos) override;
  // The raw-material tab bound to the selected item of its parent tab, with
  // its totals or total-cost panel.
  void ConfiguraMateriaPrima(TfrmNotaItensGrade* pai);
  void SegueItemPai();
  void CriaPaineisMP();
  void AtualizaPaineisMP();
  struct TSomaMP {
    num::Decimal vlrTot, vlrDesc, custoTotal, vlrExtra;
    qint64 qtd = 0;
  };
  TSomaMP LeSomaMP(qint64 nuNota, qint64 sequencia);
  void CalculaValoresPelaMP(const TSomaMP& soma, bool tambemExtras);
  bool MPSomaPrecoLogico = false;  // EDITMPSOMPRECO read as logical "S"
  TfrmNotaItensGrade* SubFormProdutos = nullptr;
  db::Query *queVAR = nullptr, *queSomaMP = nullptr, *queMenorLocal = nullptr;
  db::Query *queSoma = nullptr, *queSomaCusto = nullptr;
  QWidget *panTotal = nullptr, *panCusTotMP = nullptr;
  class QLabel* labPai = nullptr;

  // ---- lots (frmNotaItensLotes.cpp) ---------------------------------------------------------------
  void AtribuiLoteAutomatico();
  void CompletaLoteAutomatico();
  void DefineControle(const QString& lote);
  qint64 MaiorSequencia();
  void InformaDataFabricacao();
  void popDataDeFabricaoClick();
  // "Data de Validade do Lote...": the validity date of the item's lot on
  // its stock row (the item navigator asks under its own caption).
  void popLoteDtValClick(bool peloNavegador = false);
  TDateTime DataValidadePedida = 0;  // server date of the last validity prompt
  // "Informações Adicionais do Lote...": the lot's attributes (TGFLOT); the
  // item list is read again afterwards, also when the dialog fails.
  void popLoteInfoClick();
  void CopiaValidadeLoteDestino(int codEmpOrig, int codProd, const QString& controle, int codLocalDest,
                                int codEmpDest, int codLocalOrig);
  void CopiaInfoLoteDestino(int codEmpOrig, int codProd, const QString& controle, int codLocalDest, int codEmpDest,
                            int codLocalOrig);
  void CopiaStatusLoteDestino(int codEmpOrig, int codProd, const QString& controle, int codLocalDest,
                              int codEmpDest, int codLocalOrig);
  TdmFaturamento& FaturamentoItens();
  // What the note's other stored items (not confirmed) took of a lot.
  num::Decimal LoteTomadoPelaNota(int produto, const QString& lote, int local);
  TDateTime DataReferenciaLote = 0, ValidadeLoteEscolhido = 0;
  num::Decimal RestoLote;
  class TdmTransfEtapa* dmTransfEtapaItens = nullptr;

  // ---- deletion (frmNotaItensExclusao.cpp) ---------------------------------------------------------
  void dsetSingleBeforeDelete();
  void dsetSingleAfterDelete();
  void dsetSingleDeleteError();
  void GuardaDadosEstoque();
  void ExcluiLiberacoesItem(int evento);
  void ExcluiPrecificacao(int codProd, int codLocal, TDateTime data, const QString& controle);
  void VerificaLaudoGerminacao();
  void VerificaBemVinculado();
  void ValidaSaldoFlexExclusao();
  // Refuses when a production sample of the item is no longer pending.
  void VerificaAmostrasPendentes(qint64 nuNota, qint64 sequencia);
  // A linked warranty item asks a stock manager's authorisation.
  void AutorizaExclusaoGarantia();
  // Shows the stock manager's authorisation; true when granted (tests
  // answer in its place).
  static std::function<bool()> AutorizaGerenteGarantia;
  struct TDadosEstoque {
    num::Decimal qtdNeg;
    int codEmp = 0, codLocal = 0, codProd = 0;
    QString controle, codVol, temDescProm;
  };
  TDadosEstoque DadosEstoque;
  qint64 SequenciaOrigemExclusao = 0;
  QPair<qint64, qint64> ChaveExclusao;
  bool LimpaEstoqueVazio = false;
  // Menu commands that delete items in a loop ask nothing.
  bool ExclusaoSilenciosa = false;
  // Keeps the deletion's question off while it lives, then puts it back as
  // it was.
  struct TSemPerguntaExclusao {
    explicit TSemPerguntaExclusao(TfrmNotaItensGrade& f) : f_(f), antes_(f.ExclusaoSilenciosa) {
      f.ExclusaoSilenciosa = true;
    }
    ~TSemPerguntaExclusao() { f_.ExclusaoSilenciosa = antes_; }
    TSemPerguntaExclusao(const TSemPerguntaExclusao&) = delete;
    TSemPerguntaExclusao& operator=(const TSemPerguntaExclusao&) = delete;
    TfrmNotaItensGrade& f_;
    bool antes_;
  };
  // Keeps a dataset's controls off while it lives; at its end the dataset
  // goes back to the item of sequence `sequencia` (when given and the list
  // still has rows) and its controls come back on.
  struct TControlesDesligados {
    explicit TControlesDesligados(db::DataSet& d, std::optional<qint64> sequencia = std::nullopt)
        : d_(d), sequencia_(sequencia) {
      d_.DisableControls();
    }
    ~TControlesDesligados() {
      if (sequencia_ && d_.Active() && !d_.IsEmpty()) d_.Locate({QStringLiteral("SEQUENCIA")}, {*sequencia_});
      d_.EnableControls();
    }
    TControlesDesligados(const TControlesDesligados&) = delete;
    TControlesDesligados& operator=(const TControlesDesligados&) = delete;
    db::DataSet& d_;
    std::optional<qint64> sequencia_;
  };
  // Tests: called with the number of each deletion step before it runs (100
  // plus the step after the row went); a throw stands for its failure.
  static std::function<void(int passo)> PassoExclusao;

 private:
  // The steps of the after-store event, and the restoration of the item
  // list after a failure (the store's transaction already undone).
  void ExecutaAposGravar(qint64 sequencia);
  void RestauraAposFalha(qint64 sequencia);
  void Passo(int n);
  // Commits the store's transaction when this store opened it (a batch
  // holds it: its savepoint is released and the batch commits).
  void ConfirmaTransacaoItem();
  void DesfazTransacaoItem();
  void PassoExc(int n);
  void ExecutaExclusaoNaTransacao(qint64 sequencia, bool onLine);
  void DesfazExclusao();
  db::TransactionTicket transacaoExclusao_;
  QStringList sqlMenorLocal_;
  QList<qint64> locaisRestricao_;
  qint64 topRestricoes_ = -1;

 public:
  // ---- helpers of the item rules ------------------------------------------------------------
  // The dataset is open and its current row being edited or inserted.
  static bool Editando(const db::DataSet& ds);
  // The note engine, when the program registered it.
  static TdmNumeracaoMotor* MotorNumeracao();
  // A value of the master data (partner, company, seller, product, table)
  // read once per key while the note is open: the statement's :C (and :D)
  // take the keys. Cleared when the items are read again.
  QVariant Cadastro(const QString& sql, qint64 chave, qint64 chave2 = 0);
  QHash<QString, QVariant> cadastro;
  // The central data module when one is made (tests build tabs without it).
  static TDmTSI* DmAtivo();
  db::Field& Campo(const char* nome) const;
  num::Decimal Dec(const char* nome) const;
  // Writes a field even when it is read-only to the user; with soSeDiferente
  // an equal value is not written again (its change handler does not run).
  void Poe(const char* nome, const QVariant& valor, bool soSeDiferente = true);
  void PoeDec(const char* nome, num::Decimal valor, bool soSeDiferente = true);
  // The same with the field's change and text handlers detached.
  void PoeSemEvento(const char* nome, const QVariant& valor);
  int ProdutoAtual() const;
  int DecVlr();
  int DecQtd();
  int CustoDec();
  // The decimals of a typed unit price: cost decimals on the purchase side,
  // else the product's DECVLR.
  int CasasPreco();
  // The decimals of converted alternative-unit values.
  int CasasComerciais();
  valoresItem::TUnidadeItem UnidadeItem();
  QString TPV(const char* campo) const;
  bool EhCupomFiscal() const;

  bool event(QEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* e) override;

  // ---- barcode entry, lots, tax rows, assets and the other item dialogs (frmNotaItensCodigosLotes.cpp) ----
  // "Lançar por Cód.Barra...": every read line placed on an item (a line
  // that cannot be stored is told and skipped).
  void popLancCodBarraClick();
  // "Separação por cód. barra p/ produto selecionado...": the read lines
  // split the current item (DivideItem), all or nothing.
  void popLancCodBarra2Click();
  // "Pesquisar por Cód.Barra do Estoque/Unid.Alternativa" toggled.
  void popCodBarraClick();
  // The button of "Imagem da Peça": the chosen picture, which must lie
  // inside PATHSCANNER when that folder is set.
  void comImagemCodBarraCustomDlg();
  // "Desmembrar Item Por Lote...".
  void DesmembrarItemPorLote1Click();
  // "Atender Lote por Data de Validade": the note's items without lot
  // served from the lots of earliest validity (split where a lot is short).
  void popLoteAtenderClick();
  // A new lot status of the item being edited, after the rights and the
  // header's change checks; false when the item row was not written.
  bool AlteraStatusLote(const QString& novoStatus);
  // "Atualizar Estoque de todos os itens, EXCLUINDO os que estejam em falta".
  void popAtualEstCortandoClick();
  // "Consultar/Alterar Dados do Imposto do Item...".
  void popAltDadosImpostoClick();
  // "Outros Impostos...": the item's other taxes, typed only with the change
  // right on a note not confirmed (or whose operation type allows changing
  // confirmed notes); after a change the item's taxes follow.
  void popOutrosImpostosClick();
  // "Pesquisar sem pedido de origem...".
  void popPesqSemPedidoClick();
  // "Declaração de Importação e Adições...".
  void popDeclaracaoImportacaoAdicoesClick();
  // "Bens": the six asset commands.
  void mnuBemCompraClick();
  void mnuBemBaixaClick();
  void mnuBemTransferClick();
  void mnuBemRetornoClick();
  void mnuBemDevolucaoVendaClick();
  void mnuBemFaturamentoClick();
  // Extended warranty: the plan check before store, the choice after it
  // and the warranty item.
  void VerificaPlanoGarantia(int codProd, double valor);
  void EscolhePlanoGarantia(int codProd, double valor);
  void GravaItemGarantia(int codGar, int codPlano, qint64 sequencia, double preco);
  // Connects the item menu's entries of these commands (looked up by their
  // captions; a missing entry is skipped). Run once after the menu is built.
  void LigaComandosItensV();
  // end: frmNotaItensCodigosLotes.cpp

 private:
  void Avisa(int mensagem);
  void LigaRegrasCampos(db::DataSet& ds);
 public:
  // The calculated fields of the item (each row read, each change).
  void CalculaCampos(db::DataSet& ds);
  void SomenteLeitura(const char* campo, bool somente);
 private:
  void CriaCampos(db::DataSet& ds);
  void AntesDeGravar();
  void Oculta(const char* campo, int tag = 2);

 public:
  QString CampoTOP(const char* campo) const;
  QString CampoCab(const char* campo) const;

  // ---- the item menu, its keys and its generic commands (frmNotaItensMenu.cpp) ----------
  // Lays the menu out in its designed order (the entries made above keep
  // their place in it) and connects the generic commands; entries of the
  // item dialogs are found by caption and connected with their dialog.
  void MontaMenuItens();
  QAction* EntradaItem(const QString& caption) const;
  // The item's state as the opening rule reads it, and the rule applied.
  TEstadoMenuItens EstadoMenuItens();
  void popPropPopup();
  // What the set-up of the tab decides of the menu: entries the tab, the
  // movement type and the parameters leave out or rename.
  void ConfiguraMenuItens(bool servicos, bool materiaPrima);
  // The grid's keys: the item menu's own keys win over the header's.
  bool TeclaMenuItens(QEvent* e);
  bool PodeAlterarItem() override;
  void IncluirItem() override;
  void AlterarItem() override;
  void LancarPorCodBarra() override;
  void FocaGrade() override;
  void popPedidosClick();
  void popNumerosSerieClick();
  void popRevendaFormulaClick();
  void popLancaItensLocalClick();
  void popDimensoesClick();
  void popProvEntregaClick();
  void popMultiplicadorClick();
  // Multiplies the note's items and the served quantities of their order
  // links in one transaction (undone on any refusal); item by item with a
  // stock check under VALESTMULT.
  void MultiplicaItens(double multiplicador);
  void popNaoPendenteClick();
  // "Incluir os Produtos do Carrinho de Compras": every row of the price and
  // stock window's cart becomes an item (unit, local, control, product,
  // quantity and, unless PRECOTOP, price typed as the clerk would).
  void popIncluirCarrinhoClick();
  // The asset entries off, with the missing module's hint, while the
  // fixed-asset subsystem has not registered its dialogs.
  void DesligaBensSemModulo();
  // The order-linking module of the items (made on first use, kept by the
  // central data module).
  static TdmLigaNotaPedido& ModuloLigaPedidos(TDmTSI& dm);
  void popResumoMPClick();
  void popOrdemCorteClick();
  void popAvaliacaoFornecedoresClick();
  void popBuscaMPTerceirosClick();
  // "Campos...": the fields the user may show or hide (special right).
  void popCamposClick();
  // "Visualizar...": the item list in landscape, titled with the note.
  void popVisualizarClick();
  QString TituloListagemItens();
  QMap<QString, QAction*> EntradasItens;
  // Made on first use inside the tab's page, which may go first.
  QPointer<class TfrmPedidos> JanelaPedidos;
  QPointer<class TfrmItensLocal> JanelaItensLocal;
  // end: the item menu
  // ---- frmNotaItensFardosCaixas.cpp: bale, box, phone and prescription commands ----
  // Binds the item menu's entries of these commands by caption (an entry
  // the menu lacks is skipped; each is bound once).
  void LigaComandosItensVI();
  // "Importar laudo HVI com explosão de lote".
  void popImprimirLaudoHviExpLoteClick();
  void popImprimirLaudoProdloteClick();
  // "Caixas Vinculadas...".
  void popCaixasVinculadasClick();
  // Replaces the note and item by the order (return, transfer) item they
  // were served from, following the links back; the error box when none.
  bool BuscaPedidoOrigem(qint64& nuNota, qint64& sequencia);
  // "Caixas para Devolução...".
  void popDevSorviClick();
  // "Separação de Carga...".
  void popAtenderItemComLotesProdClick();
  // "Telefone e SIMCARD...".
  void popTelefonesClick();
  // "Pesagem Item...": the item's weighings in the weighing window.
  void mnuPesagemItemClick();
  QPointer<class TfrmCxVinculada> cxVinculada_;

  // ---- the load picking's store (frmNotaItensFardosCaixas.cpp) ----
  // One lot of a picking stored through this tab: the item `sequencia`
  // itself (novaSequencia equal to it) or a copy of it under novaSequencia,
  // with the lot and its quantity; the total and taxes follow by the item
  // rules, and the store's checks and after-store steps run as for a typed
  // item. The caller holds a batch (TLoteItens).
  void GravaLoteSeparacao(qint64 sequencia, qint64 novaSequencia, const QString& controle, num::Decimal qtd);

 private:
  void TravaNota();
  void AbreItens();
  QWidget* pagina_;
  QPointer<QTableView> grade_;
  QHash<QString, QVariant> lidos_;
  bool recalculando_ = false, salvando_ = false, temProdutoIncluir_ = false, configurado_ = false;
  // The design state of each field, applied again whenever the item list
  // is reopened (its data fields are made anew).
  struct TEstadoCampo {
    bool visivel = true, somenteLeitura = false;
    QString titulo, formato;
  };
  QHash<QString, TEstadoCampo> estadoCampos_;
  // The transaction an on-line store opened (committed after the write).
  db::TransactionTicket transacaoItem_;
  QString rotinaQtdSugerida_;   // a registered routine, or empty
  bool abreDiferido_ = false;   // the stored layout asks for deferred mode
  QHash<QString, int> larguras_;
  QHash<qint64, QString> descricoes_;  // product descriptions shown
  QString DescricaoProduto(qint64 produto);
};

// Registers the sub-form's factory and its database routine (program start).
void RegistraNotaItens();
