#pragma once
// The billing module: turns orders and confirmed notes into new notes
// (sales orders into invoices, purchase orders into purchase notes, notes
// into returns, shipment notes and transfers). One instance per process
// (DmFaturamento()), created on first use with the application as owner;
// freeing it clears the shared instance.
//
// Callers set the options of the next run (exit date and time, destination
// TOP, series, seller, bank accounts) and call FaturaPedido for one order or
// Fatura for a typed selection of order items. The module checks the orders
// against the destination TOP, selects their pending items (grouped per
// partner, branch partner, negotiation type or production lot) and hands
// each group to the billing core, which builds, numbers and commits one new
// note after another; it keeps the lists of the notes of the call, of the
// generated notes, of the notes to check and of the errors.
//
// Sources: dmFaturamento.cpp (creation, settings, options, entry points,
// small operations, the origin lock), dmFaturamentoSelecao.cpp (the typed
// selection, the item query and the pending-mark statements),
// dmFaturamentoValidacoes.cpp (the order checks and the destination TOP),
// dmFaturamentoNucleo.cpp (the billing core).
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TdmNumeracaoMotor;
namespace db {
class Query;
class Connection;
class DataSet;
class Field;
struct BoundValue;
}  // namespace db

// Settings read at creation and by CarregaParametros (TSIPAR). Logical keys
// are on only when the stored text is "S" unless the comment says "on
// unless N".
// Adds an amount to a running total that travels as a double: the sum is
// made in the decimal type, so no binary error builds up over the items.
inline void SomaValor(double& total, num::Decimal parcela) { total = (num::Dec(total) + parcela).Valor(); }

// The natureza a note takes from its negotiation type: the first CODNATPAD
// that is not 0 of the type's plan (by term, company and partner); 0 when
// the plan names none. Billing's new header and the note header use it.
qint64 NaturezaDoTipoNegociacao(db::Connection& dba, qint64 codTipVenda);

struct TParamFaturamento {
  // Read at creation.
  bool StEmbut = false;          // STEMBUT
  bool Vurza = false;            // VURZA
  bool DescFlexPeNota = false;   // DESCFLEXPENOTA
  bool DistJDConf = false;       // DISTJDCONF
  bool DistDescNFe = false;      // DISTDESCNFE
  bool UsaCanalVenda = false;    // USACANALVENDA
  bool InibeSelecUsoPD = false;  // INIBESELECUSOPD
  int DiasDtValAltSLT = 0;       // DIASDTVALALTSLT
  QString UnidAlternM3;          // UNIDALTERNM3
  QString UnidAlternM2;          // UNIDALTERNM2
  // Read by CarregaParametros.
  bool EmpCstTrans = true;       // EMPCSTTRANS, on unless N
  QString TopsCusIndNota;        // TOPSCUSINDNOTA
  bool LoteEnvioWMS = false;     // LOTEENVIOWMS
  int TpvParcDiv = 0;            // TPVPARCDIV
  int CodEmpBrinde = 0;          // CODEMPBRINDE
  int OrdItens = 0;              // ORDITENS
  bool PedCpaPend = false;       // PEDCPAPEND
  bool AgrupFatSEmp = false;     // AGRUPFATSEMP
  bool AgrupFatCpa = false;      // AGRUPFATCPA
  bool ArredDescIte = false;     // ARREDDESCITE
  bool AceitarUnitZero = true;   // ACEITARUNITZERO, on unless N
  bool AceitarProdRep = false;   // ACEITARPRODREP
  bool AceitaCSenha = false;     // ACEITACSENHA
  bool TopTransfIE = false;      // TOPTRANSFIE (any value other than 0)
  int TipTitCredCli = 0;         // TIPTITCREDCLI
  int TipTitDebFor = 0;          // TIPTITDEBFOR
  bool GerarPdCorte = false;     // GERARPDCORTE
  int CodProdArmCli = 0;         // CODPRODARMCLI
  int CodProdBloCli = 0;         // CODPRODBLOCLI
  bool ZerarQtdConf = true;      // ZERARQTDCONF, on unless N
  bool TaxBolNot = true;         // TAXBOLNOT, on unless N
  bool AgrupaControle = true;    // AGRUPACONTROLE, on unless N
  bool EditMPSomaExt = false;    // EDITMPSOMAEXT
  bool ValCortadas = false;      // VALCORTADAS
  bool Vordaline = false;        // VORDALINE
  bool VlrTotPriorFat = false;   // VLRTOTPRIORFAT
  int TopTabaco = 0;             // TOPTABACO
  QList<int> TopConsigV;         // TOPCONSIGV (its code list)
  QList<int> TopConsigC;         // TOPCONSIGC (its code list)
  QString KepTopProdOP;          // KEP-TOPPRODOP, trimmed and followed by ","
  int TopBrinde = 0;             // TOPBRINDE
  int TopBrindeNF = 0;           // TOPBRINDENF
  int TopTransfICMS = 0;         // TOPTRANSFICMS
  int TopRemConfLoc = 0;         // TOPREMCONFLOC
  QList<int> TopFechaLote;       // TOPFECHALOTE (the entry 0 removed)
  QList<int> EmpUsaWis;          // EMPUSAWIS, one company per line
  bool PreserQtdVol = false;     // PRESERQTDVOL
  bool OrdProdDescTot = false;   // ORDPRODDESCTOT
  bool FatEstReserv = true;      // FATEST-RESERV, on unless N
  bool DtValRecPreco = false;    // DTVALRECPRECO
  int DiasValPed = 0;            // DIASVALPED
  bool LoteAutCent = false;      // LOTAUTCENT
  bool CopiaRatCen = false;      // COPIARATCEN
  bool ContSoft = false;         // CONTSOFT
  int QtdItensCpa = 0;           // QTDITENSCPA
  bool EditMPSomPreco = false;   // EDITMPSOMPRECO (integer 1)
  bool AprovarCupomFat = false;  // APROVARCUPOMFAT
  bool GerSolCompArc = false;    // GERSOLCOMPARC
  bool DevQTipVenda = false;     // DEVQTIPVENDA
  bool DifVTipNegoc = false;     // DIFVTIPNEGOC
  bool DifCTipNegoc = false;     // DIFCTIPNEGOC
  bool QuebraTecAnual = false;   // QUEBRATECANUAL
  QString CodVolProib;           // CODVOLPROIB, trimmed
  int ModeloCpaSement = 0;       // MODELOCPASEMENT
  QList<int> TopFatLoteProd;     // TOPFATLOTEPROD (its code list)
  bool UsarUnidPadNFe = false;   // USARUNIDPADNFE
  bool ConsPecaVinc = true;      // CONSPECAVINC, on unless N
  int FatLocFifo = 0;            // FATLOCFIFO
};

// Extra filters of the items of one billing group (gifts, consignment,
// separation, tobacco): each is either the filter itself or its negation.
enum class TFiltroItemFat {
  BrindeNF,      // USOPROD = 'F'
  Brinde,        // USOPROD = 'B'
  Consignacao,   // CODCFO = 9999
  UsoSeparacao,  // USOPROD = the separation use of the origin TOP
  Tabaco,        // the product's ICMS group is 1
};
struct TFiltroItem {
  TFiltroItemFat Tipo = TFiltroItemFat::BrindeNF;
  bool Exclui = false;  // the items NOT matching the filter
  QChar Uso;            // the use letter of UsoSeparacao
  bool operator==(const TFiltroItem&) const = default;
};

// The items to bill as the caller chooses them: origin orders by number, or
// the items of one goods check (optionally limited to some orders), with
// the WMS, item-by-item and ignore-served options. The production lot is
// set by the billing run itself when it splits an order by lot.
struct TSelecaoFaturamento {
  QList<qint64> NuNotas;
  std::optional<qint64> NuConf;
  std::optional<QString> LoteProducao;
  bool WMS = false;
  bool ItemAItem = false;
  bool IgnoraAtendidos = false;
  bool Vazia() const { return NuNotas.isEmpty() && !NuConf; }
  static TSelecaoFaturamento Pedido(qint64 nuNota) {
    TSelecaoFaturamento s;
    s.NuNotas = {nuNota};
    return s;
  }
};

// A SQL text as lines with its bound values (a text bound as text, a
// number as an integer).
struct TSQLFat {
  QStringList Linhas;
  QList<QPair<QString, QVariant>> Binds;
  QString Texto() const { return Linhas.join(QLatin1Char('\n')); }
};

// The SQL dialect a selection text is written for: our two engines share the
// portable text; the others keep their own expressions.
enum class TDialetoFat { Portavel, Oracle, SQLServer };

// One group of the partner grouping of a billing run.
struct TGrupoFaturamento {
  qint64 CodParc = 0;
  qint64 NuNota = 0;  // the group's first origin order
  qint64 CodTipVenda = 0;
};
enum class TAgrupamentoFat { Nenhum, PorParceiro, PorParceiroTipoVenda, PorParceiroDiv };

// Arguments of Fatura besides the selection.
struct TOpcoesFatura {
  qint64 NuNota = 0;           // the order billed alone (no partner grouping)
  TDateTime DtFatur = 0;       // 0: the module's reference date-time
  bool Confirmar = false;
  QString TipoOrigem;          // movement letter of the billed notes
  QString TipoDestino;         // movement letter of the notes to generate
  bool FaturaDestinatario = false;
  bool OpcaoValidaPedido = false;  // handed to ValidaPedidoFaturamento
  bool ColetaErros = false;
};

class TdmFaturamento : public QObject {
 public:
  explicit TdmFaturamento(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmFaturamento() override;
  TDmTSI& Dm() const { return dm_; }

  // True while the billing of orders runs (the engine then prints no
  // boletos after a confirmation).
  bool FaturandoPedidos = false;

  // ---- creation and settings (dmFaturamento.cpp) ---------------------------------------
  TParamFaturamento Param;
  void CarregaParametros();
  // Module flags of the installation that billing reads: guarantees and
  // the optical shop from the installation's settings at creation;
  // indexation has no setting of its own and stays off unless a caller
  // sets it.
  bool ModuloGarantia = false, ModuloIndexacao = false, ModuloOtica = false;
  // The marker text of the billing core.
  QString Marcador = QStringLiteral("---");
  // The reference date-time (server time at creation and at each billing).
  TDateTime DataReferencia = 0;

  // Datasets: the new note's header and items (live), the origin header,
  // the origin items to bill, the destination and origin TOP versions,
  // partner data, the negotiation-type version, the links.
  db::Query* queTGFCAB = nullptr;
  db::Query* queTGFITE = nullptr;
  db::Query* quePesqCAB = nullptr;
  db::Query* queSomaITE = nullptr;
  db::Query* queTOP = nullptr;
  db::Query* quePesqTOP = nullptr;
  db::Query* quePesqFIN = nullptr;
  db::Query* queTGFPAR = nullptr;
  db::Query* queTGFCPL = nullptr;
  db::Query* queDataTPV = nullptr;
  db::Query* queInsVar = nullptr;
  // The new note's header as the billing core last read it into queTGFCAB:
  // the note, the rows-written epoch of TGFCAB and the connection's lock
  // epoch before the read. While neither moved, the dataset is the stored
  // row and is not read again.
  struct TCabecalhoLido {
    qint64 NuNota = 0;
    quint64 Epoca = 0, EpocaTrava = 0;
  };
  TCabecalhoLido CabecalhoLido;

  // ---- options (dmFaturamento.cpp) -------------------------------------------------------
  void DefineDataSaida(TDateTime data);  // also clears the exit time
  TDateTime DataSaida() const { return dataSaida_; }
  void DefineHoraSaida(TDateTime hora) { horaSaida_ = hora; }
  TDateTime HoraSaida() const { return horaSaida_; }
  void DefineTOPDestino(int codTipOper) { topDestino_ = codTipOper; }
  int TOPDestino() const { return topDestino_; }
  void DefineSerieDestino(const QString& serie) { serieDestino_ = serie; }
  QString SerieDestino() const { return serieDestino_; }
  void DefineVendedor(int codVend) { vendedor_ = codVend; }
  int Vendedor() const { return vendedor_; }
  // Accounts of the titles of companies 1-500 and 501-999 (0: not set).
  int ContaTitulos500 = 0;
  int ContaTitulos999 = 0;
  bool DeslocarEmpresaBoleto = false;  // the boleto company move
  // Commit at end: the billing commits the transaction it began (inside a
  // caller's transaction it only releases its savepoint; the caller
  // commits). Off, a transaction the billing began stays open and the
  // caller takes it with EntregaTransacao.
  bool ComitarAoFinal = true;
  bool AgruparParceiroDiv = false;     // grouping by branch partner
  bool AtualizarPreco = false;         // "Atualiza preço" of the preparation
  bool TOPDestinoFixa = false;         // the destination TOP cannot change
  bool CopiarLiberacoes = false;       // release copy of item-by-item billing
  bool ValidaConferencia = false;      // the module's own conference flag
  bool FaturandoSolCompra = false;     // the run bills purchase requests
  bool FaturandoProdutosEstoque = false;  // stocked-product billing
  // Leave-pending mode: the orders billed stay pending (set with the stock
  // mode by the order selection's "from stock leaving pending").
  bool DeixandoPendente = false;
  // Grouped-boleto billing mode: several marked orders are billed each by
  // itself, without asking whether one note should serve them all.
  bool AgrupandoBoleto = false;
  bool FaturandoRemessa = false;          // shipment billing
  bool NotaDeslocadaBoleto = false;       // a note was moved to the boleto company
  int CodEmpFaturamento = 0;              // company fixed by the caller (0: none)
  bool TOPOrigemComoDestino = false;      // the origin TOP names the destination
  // The wait between two notes of a group (500 ms; tests put none).
  std::function<void(int ms)> Espera;

  // ---- lists (dmFaturamento.cpp) ---------------------------------------------------------
  QStringList NotasChamada;    // notes of this call
  QStringList NotasGeradas;    // every generated note
  QStringList NotasConferir;   // generated notes to check
  QStringList Erros;           // one line per failed group
  QStringList ItensDistintos, ServicosDistintos;  // the core's item keys

  // ---- entry points (dmFaturamento.cpp) --------------------------------------------------
  qint64 Fatura(const TSelecaoFaturamento& selecao, const TOpcoesFatura& opcoes);
  qint64 FaturaPedido(qint64 nuNota, bool wms, bool coletaErros, bool faturaDestinatario,
                      const QString& tipoDestino, const QString& tipoOrigem, bool itemAItem, bool confirmar,
                      TDateTime dtFatur);
  qint64 FaturaPorUsoProduto(qint64 nuNotaOrigem, const TSelecaoFaturamento& selecao, const TOpcoesFatura& opcoes);
  qint64 FaturaGrupo(const TSelecaoFaturamento& selecao, const QList<TFiltroItem>& filtros,
                     const TOpcoesFatura& opcoes, qint64 nuNotaOrigem, int codTipOper, bool passeBrinde);
  // What the billing core reads of the group being billed: the run's
  // options, the selection, the group's filters and origin order, and the
  // billing date (DtFatur, or the reference date-time when 0).
  TOpcoesFatura OpcoesAtuais;
  TSelecaoFaturamento SelecaoAtual;
  QList<TFiltroItem> FiltrosAtuais;
  qint64 NuNotaOrigemAtual = 0;
  TDateTime DataFaturamento() const { return OpcoesAtuais.DtFatur != 0 ? OpcoesAtuais.DtFatur : DataReferencia; }
  // The groups of the current run and the one being billed.
  QList<TGrupoFaturamento> Grupos;
  std::optional<TGrupoFaturamento> GrupoAtual;
  // The orders of the selection in the group being billed, read when the
  // group starts: its item queries name these instead of every order of
  // the selection (the same rows: they also filter on the group).
  QList<qint64> PedidosGrupoAtual;
  // The orders of the run's selection with what the grouping compares
  // (partner, negotiation type, the company's branch partner), read once
  // per run when the first group asks for its orders; the groups filter
  // them in memory.
  struct TPedidoSelecao {
    qint64 NuNota = 0;
    QVariant CodParc, CodTipVenda, CodParcDiv;
  };
  std::optional<QList<TPedidoSelecao>> PedidosSelecao;
  TAgrupamentoFat Agrupamento = TAgrupamentoFat::Nenhum;
  bool ModoLoteProducao = false;
  bool ItemAItem = false;  // the core's item-by-item state
  // The production lots of a selection (TGFPES of its items' lots).
  QStringList LotesProducao(const TSelecaoFaturamento& selecao);
  // The orders of the selection in the current group.
  QList<qint64> PedidosDoGrupo(const TSelecaoFaturamento& selecao);
  // The partner groups of a selection (Grupos filled, Agrupamento set).
  void AbreGrupos(const TSelecaoFaturamento& selecao, const QString& tipoDestino);

  // ---- small operations (dmFaturamento.cpp) ----------------------------------------------
  bool TOPDestinoEhCupomFiscal();
  void MostraResumoNota(qint64 nuNota);
  bool PodeIncluirNotaDestino();
  void AlteraContaTitulos(qint64 nuNota);
  // faixa: 1 for companies 1-500, 2 for 501-999.
  void ValidaContaExclusiva(qint64 nuNota, int conta, int faixa);
  void EncerraPendenciaNota(qint64 nuNota);
  // The same for several notes in one statement.
  void EncerraPendenciaNotas(const QList<qint64>& notas);
  int TOPConsignacao(const QList<int>& tops, int codEmp);
  void ExcluiNotaNaoNumerada(qint64 nuNota);
  void DeslocaEmpresaBoleto();
  bool MantemPendenciaOrigem();
  bool FaturamentoEspecial();
  void TravaNotaOrigem();
  // Locks orders billed with the origin (CODUSU and DTALTER stamped, only
  // while pending) inside the billing's transaction, begun when none is
  // open; with `recusaNaoPendente`, an order no longer pending refuses as
  // the origin's lock does.
  void TravaPedidos(const QList<qint64>& pedidos, bool recusaNaoPendente);
  // The gift company of an origin company, and whether its gifts take the
  // first branch (F under TOPBRINDENF, B under TOPBRINDE).
  int EmpresaBrinde(int codEmpOrigem) const;
  bool PrimeiroRamoBrinde(int codEmpOrigem) const;
  bool PasseBrinde = false;       // the current group is the gift pass
  int CodEmpBrindeAtual = 0;      // the gift company of the gift groups
  int TOPConsigAtual = 0;         // the consignment TOP of the current order
  // Confirm a coupon note once approved (APROVARCUPOMFAT).
  bool ConfirmaAoAprovar = false;

  // ---- the billing's own transaction (dmFaturamento.cpp) ---------------------------------
  // The writes of a billing run in a transaction of the module's own, begun
  // by the first step that writes (the origin lock, a new note, the copies
  // of an order): the outermost transaction when the caller has none open,
  // else a savepoint in the caller's. Only that work is ever ended here.
  // Begins it unless it is open.
  void IniciaTransacao();
  bool TransacaoAberta() const;
  // A point where the billing's work is done: a savepoint is released (the
  // caller commits); the outermost transaction is committed when comitar is
  // true and otherwise stays open for the caller (EntregaTransacao).
  void ConcluiTransacao(bool comitar);
  // Undoes the billing's own open work (never a caller's); never raises.
  void DesfazTransacao();
  // The transaction the billing left open (ComitarAoFinal off): from now on
  // the caller's to end (an invalid ticket when none is open).
  db::TransactionTicket EntregaTransacao();
  // Undoes the billing transaction when the scope is left by an exception,
  // if it was begun inside the scope (one begun before is its owner's).
  class TDesfazSeFalhar {
   public:
    explicit TDesfazSeFalhar(TdmFaturamento& f);
    ~TDesfazSeFalhar();
    TDesfazSeFalhar(const TDesfazSeFalhar&) = delete;
    TDesfazSeFalhar& operator=(const TDesfazSeFalhar&) = delete;

   private:
    TdmFaturamento& f_;
    db::TransactionTicket antes_;
    int excecoes_;
  };

  // Billing is running: the session value read by the database logic while
  // the items of a new note are written (cleared on every way out).
  class TMarcaFaturando {
   public:
    explicit TMarcaFaturando(TdmFaturamento& f);
    ~TMarcaFaturando();
    TMarcaFaturando(const TMarcaFaturando&) = delete;
    TMarcaFaturando& operator=(const TMarcaFaturando&) = delete;

   private:
    db::Connection& c_;
  };

  // ---- the selection (dmFaturamentoSelecao.cpp) ------------------------------------------
  // The condition on TGFITE of a selection (binds NUNOTA0.., NUCONF).
  static QString CondicaoItens(const TSelecaoFaturamento& selecao, QList<QPair<QString, QVariant>>& binds,
                               const QString& tabela = QStringLiteral("TGFITE"));
  // The selection whose orders a group's item queries name: the group's
  // orders while a group is billed, else the selection itself.
  TSelecaoFaturamento SelecaoDoGrupo(const TSelecaoFaturamento& selecao) const;
  // Single-order mode: one order without partner groups.
  bool ModoPedidoUnico(const TSelecaoFaturamento& selecao) const;
  // The item query of a group, for a dialect.
  TSQLFat SQLSelecaoItens(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                          const QList<TFiltroItem>& filtros, TDialetoFat dialeto) const;
  // The partner-group condition of the current group (appended to lines).
  void FiltroParceiroGrupo(TSQLFat& sql) const;
  // The sums of the origin items of one product (location, lot, kit line)
  // that the grouped transfer reopens per new item (:CODPROD, :CODLOCAL,
  // :CONTROLE, :USOPROD, :PRODUTO_PAI, and the run's values bound here).
  TSQLFat SQLSomaItens2(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                        const QList<TFiltroItem>& filtros, TDialetoFat dialeto) const;
  db::Query* queSomaITE2 = nullptr;
  bool ModoTransbordo = false;  // transshipment billing (load order)
  int OrdemCargaTransbordo = 0;
  // Builds and opens queSomaITE for a group (queSomaITE2 prepared, not
  // opened); raises when nothing is left.
  void MontaSelecaoItens(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                         const QList<TFiltroItem>& filtros);
  // The pending-mark updates after billing (item by item; checked
  // quantities reset; origin notes closed per their TOP).
  void MarcaItensNaoPendentes(const TSelecaoFaturamento& selecao);
  void ZeraQtdConferida(const TSelecaoFaturamento& selecao);
  void EncerraPendenciaOrigens(const TSelecaoFaturamento& selecao);
  static QString TextoFiltro(const TFiltroItem& filtro);
  // Expressions of a dialect: the kit-parent key, the item's product as
  // text, the separated quantity, the sign of the net value.
  static QString ExprChavePai(TDialetoFat d);
  static QString ExprProdutoTexto(TDialetoFat d);
  static QString ExprQtdWMS(TDialetoFat d);
  static QString ExprSinalValor(TDialetoFat d);
  bool ModoWMS = false;
  bool BoletoReexecucao = false;  // a boleto re-run (no "no products" refusal)

  // ---- order checks (dmFaturamentoValidacoes.cpp) ----------------------------------------
  void ValidaPedidoFaturamento(qint64 nuNota, bool semValidar, bool semStatus, bool semRegras, bool abreTitulos);
  void CarregaTOPDestino(int codTipOper);
  TDateTime MomentoFaturamento = 0;
  int CodTipOperOrigem = 0;
  qint64 CodTipVendaOrigem = 0;
  int SinalEstoqueDestino = 0;
  int SinalEstoqueMPDestino = 0;
  QString ReservaOrigem;  // "S" when the origin TOP reserves with VALEST "S"

  // ---- header of the new note and its rules (dmFaturamentoCabecalho.cpp, dmFaturamentoRegras.cpp)
  // Header of the new note (queTGFCAB) appended as a copy of the origin
  // header (quePesqCAB) over ColunasCabecalho(), corrected for the
  // destination; not posted. tipoDestino is the destination movement letter
  // (" " keeps the TOP's own TIPMOV, "T" for transfers); codTipVenda the
  // caller's negotiation type (0: the origin's). The one-flag form takes the
  // letter of OpcoesAtuais.TipoDestino (" " when empty) and keeps the
  // origin's negotiation type.
  void CriaCabecalhoNota(bool transferencia);
  void CriaCabecalhoNota(const QString& tipoDestino, qint64 codTipVenda);
  // The TGFCAB columns a new header takes from its origin; a column missing
  // in either dataset fails the billing with its name.
  static const QStringList& ColunasCabecalho();
  void TrocaEmpresaNegociacao(const QString& tipoDestino);
  void FechaDadosNota();
  // Header for billing to a recipient.
  void PreparaCabecalhoNota();
  void ZeraValoresCabecalho();
  // DHALTER of the negotiation type's version in force at a date (the
  // sentinel 01/01/1998 for type 0; 0 when no version exists).
  TDateTime VersaoTipoNegociacao(qint64 codTipVenda, TDateTime data);
  // Installs the rules of this section on queTGFCAB and queTGFITE (done by
  // CriaCabecalhoNota; harmless to repeat).
  void InstalaRegrasNota();
  // Dataset rules of the new header and items (dmFaturamentoRegras.cpp).
  void queTGFCABBeforePost();
  void queTGFITENewRecord();
  void queTGFITEBeforePost();
  void queTGFITEAfterPost();
  void LimparRowGuid(db::DataSet& ds);
  // Whether the current origin item (queSomaITE) fits in the current note;
  // chave receives its key ("" when it counts against no limit);
  // notaCheia is set when the note is full.
  bool ChaveAgrupamentoItem(QString& chave, bool& notaCheia);
  void RetiraChaveAgrupamento(const QString& chave);
  // Item helpers of the billing core, on the current row of queTGFITE.
  void CalculaDescontoItem();
  // The product of the origin item, or the finished product of its
  // prescription lens.
  int ProdutoDoReceituario();
  bool UsaRegraCupom();
  bool TemVolumeAlternativo(int codProd, const QString& codVol, const QString& controle);
  // Decimals of the current item's unit value: the product's DECVLR, the
  // commercial decimals of unit values when the item's unit is not the
  // product's.
  int DecimaisValorItem();
  // CST of IPI moved for returns of a TOP that does not calculate taxes.
  static void AjustaCSTIPI(db::Field* campo, const QString& tipMov, const QString& calcIcms);
  void VerificaPermiteCompra(qint64 nuNota);
  void VerificaPermiteCompraProduto(int codProd);
  // State of the new note: the status of its items ("A", "L" or "X"), the
  // origin value kept for a shipment note, the exit date of seed purchases,
  // the company pair swap, the taxes-computed mark, the item counter, the
  // item and service limits of the note (0: none), copy mode, the lot
  // assigned by DefineLoteItem, seed mode, the core's swap location, the
  // billing mark, and the caller's currency value.
  QString StatusItensNovos = QStringLiteral("A");
  double VlrNotaOrigemRemessa = 0;
  TDateTime DtEntSaiSemente = 0;
  bool EmpresasTrocadas = false;
  bool ImpostosCalculados = false;
  int ContadorItens = 0;
  int LimiteItens = 0, LimiteServicos = 0;
  bool ModoCopia = false;
  bool LoteAtribuido = false;
  bool ModoSemente = false;
  int LocalTroca = 0;
  bool MarcaFaturandoChamada = false;
  double VlrMoeda = 0;
  // A shipment note's header (set by the shipment billing; 0: not given).
  struct TRemessaCabecalho {
    qint64 CodParc = 0;
    int CodEmp = 0, CodNat = 0, CodCenCus = 0, CodProj = 0, CodTipVenda = 0;
  };
  std::optional<TRemessaCabecalho> RemessaAtual;
  // Discount totals of the coupon notes of a coupon invoice.
  struct TDescontosCupom {
    double DescTotItem = 0, DescTot = 0, DescServ = 0;
  };
  std::optional<TDescontosCupom> DescontosCupom;
  // Makes a lot with its validity in stock (lot services); the rules call
  // it after an item was posted.
  std::function<void(int codProd, int codLocal, TDateTime dtVal, const QString& lote, int codEmp)> CriaLoteEstoque;
  // (end of the header section)

  // ---- items of the new note and their stock (dmFaturamentoItens.cpp) -------------------
  // Fills the items of the new note (queTGFCAB) from the origin items of
  // queSomaITE: one per origin item or one per product, location and lot,
  // with served quantities, prices, stock cuts and TGFVAR links.
  // ignoraAtendidos: no quantity counts as served; estoqueWMS: no stock
  // query (the answer is taken as "N").
  void TransfereItens(bool ignoraAtendidos, bool estoqueWMS);
  // Links the current new item to one origin item (TGFVAR) and closes the
  // origin item per the rules; regraFechamento: the origin's FATURAR is not
  // "N".
  void GravaLigacao(qint64 nuNotaOrig, int sequenciaOrig, bool ignoraAtendidos, bool regraFechamento,
                    double qtdAtendida);
  // The links of one new item, kept while the transfer walks its origin
  // rows and written with one statement when the item is done (only where
  // nothing in between reads TGFVAR); off outside the transfer.
  struct TLigacaoPendente {
    qint64 NuNota = 0;
    qint64 Sequencia = 0;
    qint64 NuNotaOrig = 0;
    qint64 SequenciaOrig = 0;
    double QtdAtendida = 0;
    QString StatusNota;
  };
  bool AdiaLigacoes = false;
  QList<TLigacaoPendente> LigacoesPendentes;
  void GravaLigacoesPendentes();
  // The eleven proportional values of queSomaITE2 copied to the new item
  // (what the item rules do unless CopiaValoresAgrupadosFn stands in).
  void CopiaValoresAgrupados();
  // Steps of the item rules answered elsewhere, called per new item when
  // set: the automatic lot of a lot-less item (false: the origin item is
  // not consumed yet) and the serial numbers of one origin row.
  std::function<bool()> LoteAutomaticoItem;
  std::function<void(qint64 nuNotaOrig, int sequenciaOrig)> CopiaSeriesOrigem;
  // The WMS event of a separation that differs from the pending quantity
  // (message, the notes it concerns, the billing moment). Unset: nothing.
  std::function<void(const QString& mensagem, const QString& notas, TDateTime momento)> GravaEventoWMS;
  // Totals of the last transfer (items other than "D"): VLRTOT + VLRIPI -
  // VLRDESC - VLRREPRED, ICMS base and ICMS.
  double TotalValorItens = 0, TotalBaseICMSItens = 0, TotalICMSItens = 0;

  // ---- stock of the new item (dmFaturamentoEstoque.cpp) ---------------------------------
  // Asks the stock of the current new item (queTGFITE); keeps the answer.
  void ConsultaEstoqueItem();
  // Validates the current new item against the stock; forca: validate an
  // item that takes no stock out too.
  void ValidaEstoqueItem(bool forca);
  // The last stock answer: available quantity and VALEST code.
  double EstoqueDisponivel = 0;
  QString ValEstItem = QStringLiteral("N");
  // (end of the items section)

  // ---- prices, values and totals of the new note (dmFaturamentoValores.cpp) -------------
  // The price rules of the current new item; true when its unit price
  // changed (recalculaDesconto: its discount must be computed again).
  bool AtualizaPrecoItem(bool& recalculaDesconto);
  // The current new item's values scaled from the origin quantity to the
  // billed quantity.
  void ProporcionalizaValores(double qtdFaturada, double qtdOrigem);
  // The flexible-price sums D, S and B of the new note.
  void SomaValoresFlex(double& d, double& s, double& b);
  // The header discount of the new note from the origin's, over the item
  // totals the transfer computed.
  void CalcularDescPeDaNota(double descontoExtra, double totalICMS, double totalBaseICMS, double totalValor);
  // The header totals of the new note (queTGFCAB).
  void RecalculaTotais();
  // The unit price and total of the current new item taken from its origin
  // for the quantity to bill: item by item from the origin item
  // (queSomaITE), grouped from the sums of queSomaITE2 (then the grouped
  // values are copied to the item).
  void PrecoItemOrigem(double quantidade);
  void PrecoItemAgrupado(double quantidade);
  // Price update of the current new item after its quantity and total are
  // settled: fixed cost or table price of the gift and cost-price TOP pairs,
  // re-pricing at billing, the flexible-price discount (over FlexD, FlexS,
  // FlexB). recalculaDesconto as in AtualizaPrecoItem.
  void AtualizaPrecoTransferencia(bool& recalculaDesconto);
  // The flexible-price sums of the note (SomaValoresFlex fills them).
  double FlexD = 0, FlexS = 0, FlexB = 0;
  // The indemnity discount summed over the items of the note being built.
  double SomaDescIndeniz = 0;
  // The values of the new note differ from its origin's: its titles are
  // generated, not copied.
  bool ValoresAlterados = false;
  // Steps of the item rules that other parts of the module provide; the
  // defaults: the item's value decimals (DecimaisValorItem), the module's coupon rule
  // (UsaRegraCupom), the item's IPI
  // (ALIQIPI, BASEIPI, VLRIPI) and ICMS values (ALIQICMS, ALIQICMSRED,
  // BASEICMS, VLRICMS, BASESUBSTIT, VLRSUBST) set to 0.
  std::function<int()> DecimaisValorItemFn;
  std::function<bool()> UsaRegraCupomFn;
  std::function<void()> ZeraImpostosItemFn;
  // The average price of the origin notes (no default: nothing changes);
  // the eleven grouped values of queSomaITE2 copied to the new item (the
  // default copies them); the purity and germination of the origin receipt
  // of a seed purchase (the default: none, 0 and 0).
  std::function<void()> PrecoMediaNotasOrigemFn;
  std::function<void()> CopiaValoresAgrupadosFn;
  std::function<void(double& pureza, double& germinacao)> PurezaGerminacaoFn;
  // The query of the origin notes the new note serves: per origin the
  // value served, the total of its items and its header values.
  db::Query* queAgruITE = nullptr;
  // (end of the values section)

  // ---- titles of the new note (dmFaturamentoFinanceiro.cpp) -----------------------------
  // "S" or "N": whether the new note's titles are provisions.
  QString TipoProvisao(bool modoCopia);
  // The new note's (queTGFCAB) titles generated by the finance module from
  // its negotiation type, or following the origin's titles (quePesqFIN) as
  // template when usaOrigemComoModelo allows it; provisao "S" or "N".
  void GeraFinanceiroNota(bool usaOrigemComoModelo, const QString& provisao);
  // The origin's titles (quePesqFIN) copied into the new note in proportion
  // to its value, due dates moved by the billing delay; provisao "S" or "N".
  void CopiaFinanceiroOrigem(const QString& provisao);
  // The new titles (TGFFIN, live, empty until appended); made on first use.
  db::Query* queTGFFIN = nullptr;
  // The TGFFIN columns a copied title takes from its origin title.
  static const QStringList& ColunasTituloCopiadas();
  // (end of the titles section)

  // ---- billing core (dmFaturamentoNucleo.cpp) ----
  // Builds, numbers, taxes and commits one note; returns its NUNOTA or 0.
  // The arguments of one call: copy mode, whether the origin's titles may
  // serve the new note, billing from the WMS stock, coupon invoice (copy
  // mode), billing date (0: the billing moment), served quantities ignored,
  // and whether the caller confirms the note afterwards.
  struct TArgsGeraNota {
    bool ModoCopia = false;
    bool FinanceiroOrigem = true;
    bool EstoqueWMS = false;
    bool NotaCupom = false;
    TDateTime DtFatur = 0;
    bool IgnoraAtendidos = false;
    bool Confirmar = false;
  };
  // The form the billing loop calls: arguments of the group being billed
  // (OpcoesAtuais, SelecaoAtual).
  qint64 GeraNotaFaturamento();
  qint64 GeraNotaFaturamento(const TArgsGeraNota& args);
  // The NUNOTA of the note being built (0 before numbering).
  qint64 NuNotaNova = 0;
  // The fiscal-coupon number of a coupon invoice ("" when none).
  QString NumeroCupomFiscal;
  // The NUNOTA whose NUREM receives the new note (shipment note; 0: none).
  qint64 NuNotaRemessaOrigem = 0;
  // Whether the core asks for one more note of the group.
  bool MaisNotas = false;
  // The seed-purchase rule of the destination TOP.
  void VerificaTOPCompraSemente();
  // The engine's check of a billed note's titles against its value.
  void LigaNotaFaturada(qint64 nuNota);
  // The embedded-ST check of a new note billed from a sales order.
  void ValidaSTEmbutida(qint64 nuNota);
  // Test hook: called by GeraNotaFaturamento before it does anything.
  std::function<qint64(TdmFaturamento&)> GanchoGeraNota;
  // A note written confirmed is numbered in the same unit of work: set by
  // FaturaGrupo for such a note, GeraNotaFaturamento then leaves its
  // transaction open (the commit is due) and FaturaGrupo commits once the
  // confirmation has numbered the note, so that no note is ever stored
  // confirmed without its number.
  bool NumeraNaMesmaTransacao = false;
  bool CommitPendenteNota = false;
  // Test hook: called with the name of each step boundary of a billing run
  // ("nota gerada", "nota confirmada", "nota gravada", "commit"); a test
  // stops the process there to prove what a crash at that point leaves.
  std::function<void(const char* ponto)> PontoParada;
  // (end of the billing core section)

  // ---- lots and validity (dmFaturamentoLotes.cpp) ----
  // The lot argument that asks for every lot of a product.
  static QString TodosLotes() { return QStringLiteral("[TODOS]"); }
  // The lots of a product with stock (CONTROLE, ESTOQUE, DTVAL, CODLOCAL,
  // DTFABRICACAO), first-expiring-first, in the companies the product
  // group's VALEST reaches (A, L, E: the company; S: its summing group; G:
  // any); nullptr for another VALEST. codLocal 0: any location; controle a
  // lot (found whatever its validity) or TodosLotes() (valid lots only);
  // statusLote "" or "N": any status; validaLaudo: lots with a valid lab
  // report or analysis only. The query is left open on its first lot.
  db::Query* ConsultaLotes(int codProd, int codLocal, const QString& controle, const QString& statusLote,
                           bool validaLaudo, int codEmp);
  // Gives the new item (queTGFITE) the first lot that can serve it; cuts it
  // to that lot's stock and leaves the rest in the origin row (queSomaITE,
  // quantity column colunaQtd), answering false, when the lot is short;
  // QTDNEG 0 when no lot can serve it.
  bool DefineLoteItem(const QString& colunaQtd);
  // The quantity of the new item the stock of its lot can serve.
  double QuantidadeDisponivelItem();
  // Installed in CriaLoteEstoque (header section): keeps the validity on
  // the stock row of product, location, lot and company, creating the row
  // (stock 0) when it does not exist; nothing for a validity of 0.
  void GravaLoteEstoque(int codProd, int codLocal, TDateTime dtVal, const QString& lote, int codEmp);
  // The validity of the lot's lab report (or analysis plus DIASDTVALALTSLT
  // days); raises when it expired.
  TDateTime ValidadeLaudoLote(int codProd, const QString& controle);
  // Refuses a lot whose validity is before today (0: no validity).
  void ValidaValidadeLote(int codProd, TDateTime dtVal, const QString& rotulo, const QString& controle);
  // TGFCAB.RETDATACRITICA of a note, in a transaction of its own when none
  // is open.
  void GravaRetDataCritica(qint64 nuNota, const QString& valor);
  // Spreads the new item (queTGFITE, being appended) over the lots that
  // stay valid until the critical date of the note's sales channel; every
  // full item is posted, added to the totals and linked by ligaItem; what
  // no lot covers stays in the item with a blank lot and marks the note.
  // qtdOrigem: the origin line's quantity (ajustaQtd runs when the item's
  // quantity differs from it).
  void DistribuiLotesDataCritica(int codProd, int codLocal, double& qtdRestante, double qtdOrigem,
                                 double& totalValor, double& totalBase, double& totalICMS,
                                 const std::function<void()>& ligaItem,
                                 const std::function<void()>& ajustaQtd = {});
  // Lots for the blank-lot items of a note (LOTEENVIOWMS), splitting items
  // over lots.
  void DefineLotesNota(qint64 nuNota);
  // The drum lots of a note (queLotesGaloes opened); whether it has any.
  bool TemLotesGaloes(qint64 nuNota);
  // Splits the note's first item into one item per drum lot.
  void ExplodeLotesGaloes(qint64 nuNota);
  // The same two as the drum-box dialog asks them.
  bool TemLotesCaixas(qint64 nuNota) { return TemLotesGaloes(nuNota); }
  void ExplodeLotesCaixas(qint64 nuNota) { ExplodeLotesGaloes(nuNota); }
  // The validity filter of the lot queries and the analysis query as the
  // other database kinds write them (our engines bind today's date).
  static QString FiltroValidadeLotes(TDialetoFat dialeto);
  static QStringList SQLAnaliseLote(TDialetoFat dialeto);
  // Datasets: the lot queries (company, summing group, global), the lab
  // report and analysis of a lot, the critical-date lots, the drum lots.
  db::Query* queLotesEmpresa = nullptr;
  db::Query* queLotesSoma = nullptr;
  db::Query* queLotesGlobal = nullptr;
  db::Query* queLaudoLote = nullptr;
  db::Query* queAnaliseLote = nullptr;
  db::Query* queDataCritica = nullptr;
  db::Query* queLotesGaloes = nullptr;
  // The validity of the lot last found by ConsultaLotes (0: none).
  TDateTime ValidadeLoteAtual = 0;
  // Creates the datasets above and installs LoteAutomaticoItem,
  // CriaLoteEstoque and PurezaGerminacaoFn (done at creation).
  void InstalaLotes();
  // (end of the lots section)

  // ---- note copy and copies of related rows (dmFaturamentoCopia.cpp, dmFaturamentoRelacionados.cpp) ----
  // A new note copied from an existing one: modo 0 a plain copy, otherwise
  // the invoice of fiscal coupons (the company's accompanying TOP, the
  // coupon series, the coupon number heading OBSERVACAO, links with
  // QTDATENDIDA 0). notasItens: the coupon notes whose items are copied
  // (their discount totals summed); empty: the items of nuNota.
  // numeroConhecido: the coupon number is not asked when one is known.
  // Returns the new NUNOTA (0 when none came out).
  qint64 CopiaNota(qint64 nuNota, int modo, const QString& numeroCupom, const QList<qint64>& notasItens = {},
                   bool numeroConhecido = false);
  // The items of the origin (queSomaITE) copied into the new note; called
  // by the billing core in copy mode.
  void CopiaItensNota(bool notaCupom);
  // Whether the copy under way is a coupon invoice.
  bool FaturaCupom = false;
  // Copies of the origin's related rows into a new note; the one-argument
  // forms take the origin being billed (NuNotaOrigemAtual). Each is a bound
  // INSERT ... SELECT that raises on failure.
  void CopiaLiberacoes(qint64 nuNota);
  void CopiaLiberacoes(qint64 nuNotaOrig, qint64 nuNotaNova);
  void CopiaTGFCCM(qint64 nuNota);
  void CopiaTGFCCM(qint64 nuNotaOrig, qint64 nuNotaNova);
  void CopiaRateio(qint64 nuNota);
  void CopiaRateio(qint64 nuNotaOrig, qint64 nuNotaNova);
  void CopiaTGFNCE(qint64 nuNota);
  void CopiaTGFNCE(qint64 nuNotaOrig, qint64 nuNotaNova);
  void CopiaDescontosNota(qint64 nuNota);
  void CopiaDescontosNota(qint64 nuNotaOrig, qint64 nuNotaNova);
  // Import declarations (TGFIII, TGFIDI, TGFIAD) of a complement TOP that
  // asks for them, their values zeroed.
  void CopiaDadosImportacao(qint64 nuNotaOrig, qint64 nuNotaNova);
  // Serial numbers of one origin item on a new item (twice for a transfer:
  // the entry side under minus the new SEQUENCIA).
  void CopiaSeries(const QString& tipMov, qint64 nuNotaNova, int sequenciaOrig, qint64 nuNotaOrig, int sequenciaNova);
  // Asset links (TCIIBE) of an origin item on a new item of the same
  // product, numbered after the new item's last ORDEM.
  void CopiaBensItem(qint64 nuNotaNova, int sequenciaNova, const QString& atualBem, int codProdOrig, int sequenciaOrig,
                     qint64 nuNotaOrig, int codProdNovo);
  int UltimaOrdemBem(qint64 nuNota, int sequencia, int codProd);
  // Internal links of asset components: mapa from "NUNOTA|SEQUENCIA" of the
  // origin item to the new SEQUENCIA; entries not in that form are skipped.
  void LigaBensNota(qint64 nuNotaNova, const QString& statusNota, const QList<QPair<QString, int>>& mapa);
  // The KG raw material of the production order that served the current new
  // item (from the given order item, or from queSomaITE's current row),
  // appended as a new item of use "D"; false when none was found.
  bool IncluiMateriaPrimaOP(qint64 pedido = -1, int seqPedido = -1);
  // Kit parents of the new note take the sums of their components; parents
  // billed with no component are deleted.
  void TotalizaItensPai(qint64 nuNota);
  // Volumes of the warehouse separation on the origin orders (TGFVOR) and
  // on the note.
  void CalculaVolumesWMS(qint64 nuNota);
  // Whether the note takes part in the flexible-price scheme.
  bool TemFlex(qint64 nuNota);
  // Returns priced at the average of their origin notes (current new item).
  // The link module answers through LigacaoOrigens (set by whoever
  // provides it); unset, the item is posted and left at its price.
  void PrecoMediaNotasOrigem();
  struct TLigacaoOrigens {
    std::function<void(qint64 nuNota, const QString& tipMov, qint64 codParc)> LigaItensPedidos;
    std::function<void(qint64 nuNota, const QString& letraOrigem)> VerificaAtendimento;
    std::function<double(qint64 nuNota, int sequencia, const QString& letraOrigem)> ValorAtendido;
  } LigacaoOrigens;
  // (end of the copy section)

  // ---- cut orders, multiplication, shipment notes, price variation (dmFaturamentoCorte.cpp, dmFaturamentoRemessa.cpp) ----
  // Sources: dmFaturamentoCorte.cpp (cut orders, multiplication),
  // dmFaturamentoRemessa.cpp (shipment notes, stocked products, commercial
  // checks), dmFaturamentoPreco.cpp (price variation, integration routines).
  //
  // Commercial checks of a new note before its confirmation: true when they
  // have nothing to say (otherwise the lines are shown).
  bool ValidaNotaComercial(qint64 nuNota);
  // Takes the checked quantities (QTDCONFERIDA) of an order out into a cut
  // order; usaTOPCorte: under the first cut TOP of the order's TOP (else the
  // order's own TOP version); faltaWMS: the WMS shortage mode. True when a
  // cut was made.
  bool GeraPedidoCorte(qint64 nuNota, bool usaTOPCorte, bool faltaWMS);
  // The checked items of the order open in queITEPedidoCorte copied into the
  // new order under the stock rule of a TOP's ATUALEST.
  void CopiaItensCorte(qint64 nuNotaNova, const QString& atualEst, bool faltaWMS);
  // The releases of the order being cut (tabela "TGFCAB" or "TGFITE") split
  // by the ratio into the new order: moved = value x ratio rounded to 2
  // decimals, kept = value - moved. Item releases name both SEQUENCIA.
  void CopiaLiberacoesCorte(const QString& tabela, qint64 nuNotaNova, double razao, int sequenciaNova,
                            int sequenciaPedido);
  // Whether the company is one of the lines of EMPUSAWIS.
  bool EmpresaUsaWis(int codEmp);
  // n - 1 copies of an open order (header, items, internal links), each
  // checked against the TOP restrictions and the insert right; codSite not
  // 0 is written into the copies.
  void MultiplicaPedido(qint64 nuNota, int n, int codSite = 0);
  // The stock rule of a TOP's ATUALEST for new items: ATUALESTOQUE and
  // RESERVA.
  static int AtualEstoqueRegra(const QString& atualEst);
  static QString ReservaRegra(const QString& atualEst);
  // The order being cut and its datasets (made on first use).
  qint64 NuNotaPedidoCorte = 0;
  db::Query* queCABPedidoCorte = nullptr;
  db::Query* queITEPedidoCorte = nullptr;
  db::Query* queInsITE = nullptr;
  db::Query* queTGFITE_Start = nullptr;
  db::Query* queTOPOrig = nullptr;
  db::Query* queTOPCorte = nullptr;
  db::Query* queTSILIBCorte = nullptr;
  db::Query* queInsTSILIBCorte = nullptr;

  // Generates and confirms the shipment note of a confirmed note under the
  // given TOP.
  void GeraRemessa(qint64 nuNota, int codTipOperRemessa);
  // Bills the note's stocked products into a note of the destination TOP.
  void FaturaProdutosComEstoque(qint64 nuNota, int codTipOperDestino);
  // While on, the links written by billing serve nothing of their origin
  // (QTDATENDIDA 0): set by the shipment of a TOP that bills the recipient
  // or of a shipment TOP of movement V or C.
  bool LigacaoSemAtendimento = false;

  // Warns once when the unit price of some item of the orders (NUNOTA
  // list, several joined by ", ") differs from its price now (MOSTVARPRELOFAT).
  void VerificaVariacaoPreco(const QString& nuNotas);
  // The company under which the cost of the current row of
  // quePesqAltPrecoITE is taken.
  int EmpresaCustoPreco();
  // Runs integration routine 1 (TVL_ATUALIZA_SISVEN) or 2
  // (TVL_PATUALIZA_MAILORDER) for a return note; mensagem is empty on
  // success and for any other kind.
  void ChamaProcedureIntegracao(int tipo, double pedido, QString& mensagem, TDateTime data, int codTipOper,
                                qint64 nuNota, qint64 numNota);
  db::Query* quePesqAltPrecoITE = nullptr;
  db::Query* queTOPPesqAltPreco = nullptr;
  db::DataSet* memTemporario = nullptr;
  // Registers the two integration routines (answering an empty message);
  // ChamaProcedureIntegracao does it on first use.
  static void RegistraRotinasIntegracao();
  // (end of the cut and shipment section)

  // ---- note preparation (dmFaturamentoPreparo.cpp; the dialogs are the
  // note header's preparation service) ----
  // The preparation of the notes a run generates under a TOP of its own (the
  // separation TOP of billing by product use): true when confirmed, false
  // when cancelled.
  bool PrepararNota(int codTipOper);
  // The ordinary preparation: the movement letter of the new documents,
  // their series, the origin TOP (counts only above 0) and the destination
  // TOP (-1: only dates, time and series are asked). Raises "Operação
  // cancelada pelo usuário." when cancelled.
  void PrepararNota(const QString& letra, const QString& serie, int topOrigem, int topDestino);
  // The general entry (destinatario: the variant that asks the seller of a
  // billing to a recipient).
  void ExibirPreparacaoNota(const QString& letra, const QString& serie, int topOrigem, bool destinatario,
                            bool origemInformada, int topDestino);
  // The destination stock location of a transfer of the note's items.
  int PerguntaLocalDestino(qint64 nuNota);
  // The location the note's items leave from (the lowest origin location).
  static int LocalOrigemNota(TDmTSI& dm, qint64 nuNota);
  // The dialogs are shown only once the program turned them on; until then
  // RespostasPreparo answers for the person (tests, batch runs): Ok false
  // cancels, AtualizaPreco is the "Atualiza preço" choice, CodLocalDestino
  // the destination location (0: the one proposed).
  static bool DialogosPreparo;
  struct TRespostasPreparo {
    bool Ok = true;
    bool AtualizaPreco = false;
    int CodLocalDestino = 0;
  } RespostasPreparo;
  // Set by the callers: a duplication of notes is running; the caller asks
  // that prices be updated (the "Atualiza preço" box then starts ticked
  // when ATUALPRECOCPVEN allows it).
  bool DuplicandoNotas = false;
  bool PedeAtualizarPreco = false;
  // (end of the preparation section)

 private:
  TDmTSI& dm_;
  TDateTime dataSaida_ = 0, horaSaida_ = 0;
  int topDestino_ = 0;
  QString serieDestino_;
  int vendedor_ = 0;
  // TOPConsignacao's last answer.
  int consigEmp_ = -1;
  QList<int> consigTops_;
  int consigTop_ = 0;
  // The billing's own transaction and how deep it lies (1: the outermost).
  db::TransactionTicket transacao_;
  int profundidade_ = 0;
  void Cria();
};

// Registers the database routines of billing (STP_SET_FATURANDO); the
// module's creation does it.
void RegistraRotinasFaturamento();

// The shared billing module (created on first use, owned by the
// application).
TdmFaturamento& DmFaturamento(TDmTSI& dm);
// Registers the invoicing module's drum lots as the service of the earlier
// subsystems (base/servicos/LotesCaixas.h).
void RegistraLotesCaixas(TDmTSI& dm);
