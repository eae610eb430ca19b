#pragma once
// The note engine: one instance per process (DmNumeracao()), created on first
// use with the application as owner and never freed by its callers; freeing
// it clears the shared instance, so the next caller gets a fresh one with its
// settings read again. It numbers notes (TGFNUM counters), validates and
// confirms them (stock, finance, costs, fiscal documents), chooses their
// print model, prints and e-mails them, keeps their fixed assets, liberation
// requests and exchange links. Its operations take a NUNOTA, reload the note
// and the version of its operation type themselves and run inside the
// caller's transaction; a routine that needs one works in a transaction of
// its own (a savepoint inside the caller's) and ends only what it began.
//
// Callers set FazCommit, VerificaAntes and IgnoraPrecificacao around a
// confirmation and put the defaults back in a finally block (or with
// TRestauraFlagsNumeracao).
//
// Sources: dmNumeracao.cpp (creation, settings, SQL texts, loading),
// dmNumeracaoNumeros.cpp (numbering), dmNumeracaoConfirma.cpp (checks
// before confirming, the confirmation, components, commissions),
// dmNumeracaoRegrasCabecalho.cpp (confirmation rules the note header
// applies too), dmNumeracaoRotina.cpp (the confirmation routine and its two
// halves),
// dmNumeracaoEstoque.cpp (stock at confirmation, stock rows, lots and
// serials), dmNumeracaoModelo.cpp (print models, e-mail),
// dmNumeracaoValidacoes.cpp (confirmation rules), dmNumeracaoLiberacoes.cpp
// (liberation requests, big-load discount), dmNumeracaoTroca.cpp (exchange
// links), dmNumeracaoBaixa.cpp (cross write-off), dmNumeracaoBens.cpp (fixed
// assets), dmNumeracaoEntregas.cpp (hand-overs: WMS, load order, tax copy,
// financial total), dmNumeracaoImpostos.cpp (the tax operations, filled by
// the tax engine).
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmImpostosDecimal.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
class TInfoEmail;
class TDadosImposto;
class TdmMetasONLine;
class TdmCusto;
class TdmCotacao;
class TdmIntercambio;
class TfrmCompFinan;
namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db

// Settings read once, at creation (TSIPAR). Logical keys are on only when
// the stored text is "S" unless the comment says "on unless N".
struct TParamNumeracao {
  bool PlanDerUvote = false;       // PLANDERUVOTE
  bool MeliQuortes = false;        // MELIQUORTES
  bool Vurza = false;              // VURZA
  bool Vordaline = false;          // VORDALINE
  double PercSTCat137SP = 0;       // PERCSTCAT137SP
  int CodRelRegVol = 0;            // CODRELREGVOL
  bool ValPlanAltPed = true;       // VALPLANALTPED, on unless N
  bool LoteDtVal = false;          // LOTEDTVAL
  bool ZerarNumTop = false;        // ZERARNUMTOP
  bool RedBaseIPIICMS = false;     // REDBASEIPIICMS
  bool Combustivel = false;        // COMBUSTIVEL
  bool CalcPrecICMS = false;       // EDITVLRUNITLIQ and CALCPRECICMS both S
  bool FretDigIcmCac = false;      // FRETDIGICMCAC
  bool BxCruzEmp = false;          // BXCRUZEMP
  bool ExigeConfTransf = false;    // EXIGECONFTRANSF
  bool EditMPSubICMSMP = false;    // EDITMPSUBICMSMP
  bool ICMSPanasMPS = false;       // ICMSPANASMPS
  bool EditMPSomaICMS = false;     // EDITMPSOMAICMS (forced off with ICMSPANASMPS)
  bool RecarRecalcTot = false;     // RECARRECALCTOT
  bool NotaAdicEmp = false;        // NOTAADICEMP
  bool CalcIE = false;             // CALCIE
  bool PautaCompra = false;        // PAUTACOMPRA: price-table ST base on purchases
  bool PautaVenda = true;          // PAUTACOMPRA: on sales
  bool AvisaCodTribErr = true;     // AVISACODTRIBERR logical, on unless N
  int AvisaCodTribErrInt = 0;      // AVISACODTRIBERR integer
  bool TemMPCompra = false;        // TEMMPCOMPRA
  bool TemMPVenda = false;         // TEMMPVENDA
  bool VlrAquisSemImp = false;     // VLRAQUISSEMIMP
  bool AceitaCSenha = false;       // ACEITACSENHA
  bool AjuDepDevBem = false;       // AJUDEPDEVBEM
  QString PathTemp;                // PATHTEMP (with a trailing separator)
  bool CopiarSeries = false;       // COPIARSERIES
  bool ObrigInterComp = false;     // OBRIGINTERCOMP
  int GrupoDecr5510 = 0;           // GRUPODECR5510
  bool LudoVant = false;           // LUDOVANT
  bool ValTotFinNot = false;       // VALTOTFINNOT
  bool EditMPSomPreco = false;     // EDITMPSOMPRECO: logical S and integer 1
  bool DistJuro = false;           // DISTJURO (off when EDITMPSOMPRECO is on)
  bool CalcImpMP = true;           // CALCIMPMP, on unless N
  int CodTabPMC = 0;               // CODTABPMC
  bool TaxBolTPV = false;          // TAXBOLTPV
  int ObsST = 0;                   // OBSST
  QString FormIRFFrete;            // FORMIRFFRETE ("&" removed, trimmed)
  int TopPISRedAquis = 0;          // TOPPISREDAQUIS
  int TopRomaneio = 0;             // TOPROMANEIO
  int TopProdSemNF = 0;            // TOPPRODSEMNF
  QStringList TopVlrSemICM;        // TOPVLRSEMICM, one code per line
  QString UnidadeSacaria;          // UNIDADESACARIA
  bool CalcCustoMedCAF = false;    // CALCCUSTOMEDCAF
  bool VendaCasada = false;        // VENDACASADA
  bool DistJDConf = false;         // DISTJDCONF
  bool DistDescNFe = false;        // DISTDESCNFE
  bool AvisarDebFor = false;       // AVISARDEBFOR
  bool AvisarCredCli = false;      // AVISARCREDCLI
  bool EntIPISemDesc = false;      // ENTIPISEMDESC
  bool SaiIPISemDesc = false;      // SAIIPISEMDESC
  QList<int> TopImpEtiqueta;       // TOPIMPETIQUETA (its code list)
  QList<int> TopsReqCon;           // TOPSREQCON
  double FreteDescMax = 0;         // FRETEDESCMAX
  double VlrMinAquDep = 0;         // VLRMINAQUDEP
  QString TopsTroca;               // exchange TOPs: "," + list + "," (empty when none)
  int ValBonifTroca = 0;           // VALBONIFTROCA
  QString TopsPDSemPFat;           // TOPSPDSEMPFAT (text, one code per line)
  QString TopsPedFatFLV;           // TOPSPEDFATFLV (text, one code per line)
  int CodObsGarantido = 0;         // CODOBSGARANTIDO
  QString StpCalcQtdSugCP;         // STPCALCQTDSUGCP
  int CustoDec = 2;                // CUSTODEC (2 when 0)
  QList<int> NatTitNaoNot;         // NATTITNAONOT
  int DecVlrFiscalCpa = 9;         // DECVLRFISCALCPA (9 when 0)
  bool TemFunrural = false;        // TEMFUNRURAL
  int NatVT = 0;                   // NATVT
  int NatVA = 0;                   // NATVA
  bool TemProdutoSerie = false;    // some product has TIPCONTEST "E"
};

// While it lives the template printer does not commit after printing: a
// confirmation decides when its transaction ends.
class TImpressaoSemCommit {
 public:
  TImpressaoSemCommit();
  ~TImpressaoSemCommit();
  TImpressaoSemCommit(const TImpressaoSemCommit&) = delete;
  TImpressaoSemCommit& operator=(const TImpressaoSemCommit&) = delete;

 private:
  bool antes_;
};

// A liberation request that a check could not file because it must not end
// the caller's transaction: the owner of the transaction rolls back, files
// the requests (ArquivaLiberacoesPendentes) and shows the message.
struct TSolicitacaoLiberacao {
  qint64 NuChave = 0;
  int Evento = 0;
  QString Tabela;
  num::Decimal VlrAtual, VlrLimite, VlrTotal;
  int Sequencia = 0;
  QString Observacao;
};
class ELiberacaoPendente : public Exception {
 public:
  ELiberacaoPendente(const QString& mensagem, QList<TSolicitacaoLiberacao> solicitacoes)
      : Exception(mensagem), Solicitacoes(std::move(solicitacoes)) {}
  QList<TSolicitacaoLiberacao> Solicitacoes;
};

// The refusal of linking an exchange order that holds a link already
// (another user may have linked it meanwhile).
class ETrocaJaLigada : public Exception {
 public:
  ETrocaJaLigada() : Exception(QStringLiteral("Pedido de troca já possui ligação.")) {}
};

// Filter of the mail set-up rows (EnviaEmailNota): recipient kinds (empty:
// all) and the critical-date rows only.
struct TFiltroEmailNota {
  QString Tipos;
  bool SomenteDataCritica = false;
  bool Vazio() const { return Tipos.isEmpty() && !SomenteDataCritica; }
};

class TdmNumeracaoMotor : public TdmNumeracao {
 public:
  explicit TdmNumeracaoMotor(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmNumeracaoMotor() override;
  TDmTSI& Dm() const { return dm_; }

  TParamNumeracao Param;

  // Caller flags (defaults after creation). FazCommit: the confirmation
  // commits the transaction it began. Inside the caller's transaction it
  // works in a savepoint that it releases, whatever the flag: the caller
  // commits. With the flag off and no transaction of the caller, the
  // transaction the confirmation began stays open and its ticket waits in
  // TomaTransacao for the caller, who ends it.
  bool FazCommit = true;
  // VerificaAntes: the engine's checks before confirming (declared with the
  // engine's port, where the point of sale reaches it).
  bool IgnoraPrecificacao = false;
  // Called with the note number when a confirmation starts its work.
  std::function<void(qint64)> AoConfirmar;
  // The ticket of the transaction a confirmation left open for its caller
  // (FazCommit off, no transaction of the caller); invalid when none. Taking
  // it clears it.
  db::TransactionTicket TomaTransacao() {
    const db::TransactionTicket t = transacaoDeixada_;
    transacaoDeixada_ = db::TransactionTicket();
    return t;
  }
  db::TransactionTicket transacaoDeixada_;

  // ---- creation, settings, loading (dmNumeracao.cpp) ----------------------------------
  // The header (all of TGFCAB, live; its before-post stamps DTALTER and
  // CODUSU), the TOP version and the numbering control datasets.
  db::Query* queTGFCAB = nullptr;
  db::Query* queTGFTOP = nullptr;
  db::Query* queTGFNUM = nullptr;
  void AbreNota(qint64 nuNota);
  void AbreTOP(int codTipOper, TDateTime dhAlter);
  // Load the note (AbreNota) and its TOP version (CarregaNota). Inside an
  // operation on notes (while a TContextoNota lives) a note already loaded
  // is not read again while nothing was written to TGFCAB by this process
  // since it was read (see db::TableRowsEpoch; a rollback counts), no row
  // lock was taken and no transaction began or ended since (see
  // db::RowLockCount), and the header dataset is as the load (or
  // its own post) left it; outside one, and at the start of each operation,
  // it is read afresh.
  void CarregaNota(qint64 nuNota);
  // Forgets the loaded note (the next CarregaNota reads it) and the rows
  // kept for the operation.
  void EsqueceNotaCarregada();
  // A row read once per operation on notes (while a TContextoNota lives):
  // kept under its key while none of the tables it reads (upper case) was
  // written since (db::TableRowsEpoch); outside an operation le runs every
  // time.
  QVariantMap LinhaDaOperacao(const QString& chave, const QStringList& tabelas,
                              const std::function<QVariantMap()>& le);
  struct TLinhaOperacao {
    QVariantMap linha;
    QList<quint64> epocas;  // db::TableRowsEpoch of each table before the read
  };
  QHash<QString, TLinhaOperacao> linhasOperacao_;
  // A row of a version that never changes in place (a TOP version by
  // CODTIPOPER and DHALTER): read once and kept across operations on notes
  // while this process wrote none of its tables; outside an operation le
  // runs every time.
  QVariantMap LinhaDaVersao(const QString& chave, const QStringList& tabelas, const std::function<QVariantMap()>& le);
  QHash<QString, TLinhaOperacao> linhasVersao_;
  struct TNotaCarregada {
    qint64 NuNota = 0;
    quint64 Epoca = 0;  // db::TableRowsEpoch of the header's table before the read
    QStringList Texto;  // the header query's text it was read with
    quint64 EpocaTrava = 0;  // LockEpoch plus db::RowLockCount after the read
    // Read while this transaction held the note's row lock (TravaNota): no
    // other session can change the row until the lock goes, so later locks
    // on other rows (the counter's) leave the load current.
    bool SobTrava = false;
    quint64 EpocaTransacao = 0;  // LockEpoch of that read
  };
  TNotaCarregada notaCarregada_;
  // The note whose row the open transaction locked (TravaNota), with the
  // connection's LockEpoch at the lock; a transaction's end or a rollback to
  // a savepoint moves the epoch and the lock no longer counts.
  struct TNotaTravadaMotor {
    qint64 NuNota = 0;
    quint64 EpocaTransacao = 0;
  };
  TNotaTravadaMotor notaTravada_;
  // The server's date and time, read once per operation on notes (while a
  // TContextoNota lives) and the same for every stamp of the operation;
  // outside one, read at every call.
  TDateTime AgoraDaOperacao();
  std::optional<TDateTime> agoraOperacao_;
  // Notes that the open transaction holds the row lock of the note.
  void NotaTravadaNaTransacao(qint64 nuNota);
  // The loaded note's read is still as the locks left it.
  bool TravaDaNotaAtual() const;
  // The loaded note is still as stored (nothing written to its table since).
  bool NotaCarregadaAtual(qint64 nuNota) const;
  // A write of this process to the loaded note's header row outside the
  // header dataset (the stamp, the routine's status): when the load was
  // current right before the write (epocaAntes: db::TableRowsEpoch of TGFCAB
  // then) and that write is the last one to the table (epocaDepois, the
  // epoch right after it), the loaded row takes the values written and stays
  // current; otherwise the next load reads the row.
  void NotaCarregadaGravada(qint64 nuNota, quint64 epocaAntes, quint64 epocaDepois,
                            const QList<QPair<QString, QVariant>>& valores);
  // Whether the note is an NF-e, an NFS-e (as TDmTSI::NotaEhNFe and
  // NotaEhNFSe tell): inside an operation on notes, from the loaded header
  // and TOP version while the load is current and the company's row read
  // once per operation; otherwise read as those do.
  bool NotaEhNFeOperacao(qint64 nuNota);
  bool NotaEhNFSeOperacao(qint64 nuNota);
  // The NF-e and NFS-e settings of the loaded note's TOP version and company
  // (existe: the header, the TOP version and the company rows all found);
  // nullopt outside an operation or when the load is not current.
  struct TDocFiscalNota {
    bool existe = false;
    QString topNfe, topNfse, empNfe, empNfse;
  };
  std::optional<TDocFiscalNota> DocFiscalCarregado(qint64 nuNota);
  // Whether the note has no tax detail rows (TGFDIN) at all (todos) or none
  // that a recomputation deletes (not typed in): inside an operation on
  // notes the rows are counted at the first question and the answer holds
  // while this process writes no TGFDIN; otherwise (and once it wrote) false,
  // so that the caller reads and deletes as always.
  bool NotaSemDetalhesImposto(qint64 nuNota, bool todos);
  struct TDetalhesImposto {
    quint64 epoca = 0;  // db::TableRowsEpoch of TGFDIN before the count
    qint64 todos = 0, apagaveis = 0;
  };
  QHash<qint64, TDetalhesImposto> detalhesImposto_;
  bool postSobreNotaCarregada_ = false;  // the header's post started from a current load
  int contextosNota_ = 0;  // TContextoNota objects alive
  void AplicaCustosPendentes();
  void LePautaCompra();
  // Reads every setting into Param (creation; a refused list raises).
  void LeParametros();
  // Lines of the ICMS-rate diagnostics, and the tax record that every tax
  // computation reuses.
  QStringList Diagnostico;
  TDadosImposto& DadosImposto();
  // The texts of the rewritten queries as defined (SQL Server dialect, with
  // their marker comments).
  static QHash<QString, QStringList> TextosSQLDefinidos();
  // The SQL texts of the queries whose text the settings and the database
  // kind rewrite (by name: "queInss", "queIrf", "queAgrupamento",
  // "queItensEstoque", "queItensImposto", "queInsumosContrato",
  // "queEstoqueIntercompany", "queResumoImpostos", "quePedidosPendentes",
  // "queResiduoICMSCupom", "queVariacaoCusto", "queHistoricoPrazo",
  // "quePrazoPedido", "quePrazoPedidoNota", "quePrazoNota",
  // "queTotalFinanceiro", "queTrocaPedido", "queParamProduto",
  // "queLocalBem" and the series-bound numbering searches "queNumeroSerie"
  // and "queNumeroSerieCab"), as the last
  // creation left them; kept for the routines that use them.
  QStringList TextoSQL(const QString& nome) const;
  // The rewrites for a database kind ("ORACLE", "MSSQL", "FIREBIRD",
  // "POSTGRESQL", "SQLITE") over the texts as defined; used at creation.
  static QHash<QString, QStringList> ReescreveSQL(const QHash<QString, QStringList>& textos, const TParamNumeracao& p,
                                                  const QString& banco, bool colunaDespLocInter, bool tabelasErr);
  TdmMetasONLine& Orcamento();      // the budget module (owned)
  TdmCusto& Custo();                // created on demand
  TdmCotacao& Cotacao();            // created on demand
  TdmIntercambio& Intercambio();    // created on demand
  TfrmCompFinan& CompFinan(int modo);  // created once
  // The creation's steps after the datasets exist (constructor only).
  void Cria();

  // ---- numbering (dmNumeracaoNumeros.cpp) ---------------------------------------------
  void LocalizaNumeracao(const QString& base, const QString& tipo, const QString& codTipOper, const QString& serie,
                         int codEmp, int codModDoc, bool reabrir);
  void TravaNumeracao(const QString& base, const QString& tipo, const QString& codTipOper, const QString& serie,
                      int codEmp, int codModNF, int codModDoc);
  qint64 ProximoNumeroNota(qint64 numNota, const QString& base, const QString& tipo, const QString& codTipOper,
                           const QString& validaData, const QString& serie, int codEmp, int codModNF, int codParc,
                           int codModDoc, TDateTime dtNeg);
  int TotalItensNota();
  int TotalServicosNota();
  QString ImpressoraNota();
  int TipoImpressora();
  // Start of the used-number search of base V (0: the server date - 730).
  TDateTime DtIniNumeracao = 0;
  // The TOP's print model given to the last TravaNumeracao.
  int CodModNFNumeracao = 0;

  // ---- confirmation (dmNumeracaoConfirma.cpp; the steps in confirmacaoNota.cpp) --------
  void ConfirmaNota(qint64 nuNota) override;
  void ConfirmaNotaVista(qint64 nuNota, const QString& statusVisto) override;
  // statusVisto: the STATUSNOTA the caller's screen showed when the user
  // asked for the confirmation. Given, it decides whether a confirmed note
  // found under the row lock is another user's work (refused) or a
  // deliberate re-run; empty, the engine's own first read decides.
  void ConfirmaNotaOpcoes(qint64 nuNota, bool imprimir, bool manterNumero, bool naoTransmitir,
                          bool semRecalcularImpostos, const QString& statusVisto = QString());
  // The serial rows the serial check marked to go (inside the confirmation's
  // transaction).
  void ExcluiSeriesMarcadas();
  void VerificaAntesConfirmar(qint64 nuNota);
  void ValidaSeriesNota(qint64 nuNota);
  void ValidaFormulaRevenda(qint64 nuNota);
  void ValidaComponentes(qint64 nuNota, int sequencia);
  void CalculaComissaoNota(qint64 nuNota);
  // Files the requests of a pending-liberation refusal in a short
  // transaction of its own (call after rolling back).
  void ArquivaLiberacoesPendentes(const ELiberacaoPendente& e);
  bool EnvioWMSPendente = false;
  // Raised by the warehouse while it checks a note it is about to receive:
  // the send at confirmation is then its own and not refused here.
  bool VerificacaoPeloWMS = false;

  // ---- rules of the confirmation shared with the note header -------------------------
  // ---- (dmNumeracaoRegrasCabecalho.cpp) ----------------------------------------------
  // The refusals of the budget release whose texts differ between callers.
  struct TTextosLiberacaoOrcamento {
    QString EmAndamento;  // a request in progress; the liberator's name follows it
    QString Aguardando;   // the check asked for a release
    // The state is read again and the liberator's name fills %1 of Aguardando.
    bool AguardandoComLiberador = false;
  };
  // The note's budget release (kind "E"): a reproved or running request
  // refuses; without an approved one the note's budget movements are
  // deleted and the budget checked again, and a release that check asked
  // for refuses with Aguardando.
  void ValidaLiberacaoOrcamento(qint64 nuNota, const TTextosLiberacaoOrcamento& textos);
  // The budget's provisional flag: requisitions (J), and pending notes whose
  // TOP provisions expenses (TIPATUALFIN "P", ATUALFIN -1).
  static bool ProvisionaOrcamento(const QString& tipMov, const QString& pendente, const QString& tipAtualFin,
                                  qint64 atualFin);
  // The cash sign of a movement: +1 for P, V and E, -1 for O, C and D, else 0.
  static int SinalCaixa(const QString& tipMov);
  // Records the note in the cash register (origin "E") with the sign of its
  // movement, for the value given or else the stored VLRNOTA; nothing for a
  // movement without sign.
  void RegistraCaixaNota(qint64 nuNota, const QString& tipMov, std::optional<double> valor = std::nullopt);
  // PIS, COFINS, CSLL and the accessory taxes (all five) of the note, in this
  // order; passo hears 0 to 3 before each.
  void CalculaImpostosConfirmacao(qint64 nuNota, const std::function<void(int passo)>& passo = {});
  // ZeraICMS with the partner's SIMPLES flag.
  void ZeraICMSNota(int codEmp, qint64 nuNota, bool cupom, qint64 codParc, const QString& tipMov);
  // With the compensation warnings on and a TOP that does not provision
  // (TIPATUALFIN) and whose ATUALFIN is the expected one: the note's title of
  // the compensation type, when it has one, is compensated without the form
  // (true); aoCompensar runs just before.
  static bool CompensaTituloNota(qint64 nuNota, bool avisos, const QString& tipAtualFin, qint64 atualFin,
                                 qint64 atualFinEsperado, const std::function<void()>& aoCompensar = {});
  // A sent NF-e (STATUSNFE "E") with a receipt number: its lot's result is
  // fetched (true).
  static bool ConsultaRetornoLoteNota(qint64 nuNota, const QString& statusNFe, const QString& numReceb, qint64 nuLote,
                                      const QString& chaveNFe);
  // A return (devolucao) decides whether the boletos of its origin notes
  // are ungrouped (ValidaDesagrupamentoBoletos); other notes clear that
  // decision.
  void DecideDesagrupamentoBoletos(qint64 nuNota, bool devolucao);
  // Whether the payment type's authorisation group (one code) is one of the
  // partner's groups.
  static bool GrupoAutorizado(const QString& grupoTipo, const QString& gruposParceiro);
  // A value in a refusal's text: as "%8.2f" writes it, with the regional
  // decimal separator.
  static QString Formata82(double valor);
  // Reads the note header's confirmation decides on (they need no engine).
  // The load order's carrier (CODPARCTRANSP of TGFORD), 0 when it has none.
  static qint64 TransportadoraOrdemCarga(TDmTSI& dm, qint64 codEmp, qint64 ordemCarga);
  static bool NotaTemFinanceiro(TDmTSI& dm, qint64 nuNota);              // some TGFFIN row
  static bool TemMotivosConferenciaImpostos(TDmTSI& dm, qint64 nuNota);  // TGFCCI reasons other than 0 and 1
  static bool NotaConfirmadaGravada(TDmTSI& dm, qint64 nuNota);          // the stored STATUSNOTA is "L"
  static qint64 NumeroNotaGravado(TDmTSI& dm, qint64 nuNota);            // the stored NUMNOTA
  // Items that need an agronomic prescription must have one each (TGAARTS
  // rows of the note): "Existem ítens sem receituário Agronômico.".
  static void ValidaReceituarios(TDmTSI& dm, qint64 nuNota, qint64 itensComReceituario);
  // The prescription prints by itself (counter IMPRECEIT automatic) and the
  // note has products that need one.
  static bool ImprimeReceituarioAutomatico(TDmTSI& dm, qint64 nuNota);
  // The note's products whose number of notes reached their QTDNFLAUDOSINT
  // (at least 1): their raw-material report is checked.
  static QList<int> ProdutosLaudoInterno(TDmTSI& dm, qint64 nuNota);
  static bool NotaTemLiberacoes(TDmTSI& dm, qint64 nuNota);  // some TSILIB row keyed by the note

  // ---- the confirmation routine (dmNumeracaoRotina.cpp) -------------------------------
  void ExecutaConfirmacaoNota(qint64 nuNota, int recDesp, const QString& provisao);
  void ChamaConfirmaNota(qint64 nuNota, int recDesp, const QString& provisao);
  void PosConfirmaNota(qint64 nuNota);

  // ---- stock, lots and serials (dmNumeracaoEstoque.cpp) -------------------------------
  void AtualizaEstoqueNota(qint64 nuNota);
  void ValidaEstoqueAdiado(qint64 nuNota);
  void ValidaSeries(qint64 nuNota);
  void ProximoLoteMP(QString& lote);
  void GravaLoteMP(int numero, const QString& chave);
  void NumeraLotesMP(qint64 nuNota);
  void AbreItensExcluir(qint64 nuNota);
  void ExcluiEstoquesZeradosNota(qint64 nuNota);
  void ExcluiEstoqueZerado(int codEmp, int codProd, int codLocal, const QString& controle);
  // The items of the note linked to the item (its raw materials, TGFVAR
  // NUNOTAORIG/SEQUENCIAORIG) take its CFOP and tax code.
  void CopiaFiscalMPs(qint64 nuNota, int sequencia, int codTrib, int codCFO);
  bool LocalizaEstoque(int codEmp, int codProd, int codLocal, const QString& controle);
  void CopiaAtributosLote(int codEmp, int codProd, int codLocal, const QString& novoControle, TDateTime dtVal);
  void ExcluiAtributosLote(int codEmp, int codProd, int codLocal, const QString& controle);
  void AtualizaStatusLote(int codProd, const QString& controle, const QString& statusLote);

  // ---- print model and e-mail (dmNumeracaoModelo.cpp) ---------------------------------
  void ModeloNota(qint64 nuNota, QString& caminho);
  void ModeloNotaAdicional(QString& impressora, QString& caminho, int& tipoImpressora, bool& automatico, int codTipOper,
                           int codEmp);
  void ImprimeNotaAdicional(qint64 nuNota, int codTipOper, int codEmp);
  void EnviaEmailNota(qint64 nuNota, TInfoEmail* email, const TFiltroEmailNota& filtro, bool avisar);

  // ---- confirmation rules (dmNumeracaoValidacoes.cpp) ---------------------------------
  void ValidaDeclaracaoImportacao(qint64 nuNota);
  void ValidaDescontosPromocionais(qint64 nuNota);
  void ValidaServicosNFSe(qint64 nuNota, int codProd);
  void ValidaPesagem(qint64 nuNota);
  void ValidaPrevisaoEntrega(qint64 nuNota);
  bool TemOcorrencia(qint64 nuNota, int sequencia, const QString& referencia);
  bool ValidaFreteNegociado(qint64 nuNota, bool mostrar, bool gerarExcecao);
  void ValidaEmpresaItens(qint64 nuNota);
  bool TOPListadaSPDSemFat(int codTipOper) override;
  void ValidaDataValidadeLotes(qint64 nuNota);
  void ValidaItensNFe(qint64 nuNota);
  // An NF-e note's operation type (the version of the note's DHTIPOPER)
  // must name a document model with a government code: the access key and
  // the XML carry it. Refused before the note gets a number: both
  // confirmation lists run it after the items' check, the NF-e numbering
  // for a note without key. Any other note passes.
  void ValidaModeloDocumentoNFe(qint64 nuNota);
  void ValidaDesagrupamentoBoletos(qint64 nuNota);
  bool TemNotaOrigemAgrupBol(qint64 nuNota);
  void DesagrupaBoletos(qint64 nuNota);
  void ValidaTrocaTOP(qint64 nuNota, int codTipOperAnterior, int codTipOperNova, int codEmp);
  bool NotaTemItens(qint64 nuNota);
  void ValidaTrocaParceiro(qint64 nuNota, int codParcAtual, int codParcOriginal, int codTipOper, const QString& tipMov);
  void ValidaTrocaEmpresa(qint64 nuNota, int codEmpAtual, int codEmpOriginal, int codTipOper, const QString& tipMov);
  void ValidaEstoqueIntercompany(const QString& tipMov);
  void VerificaPlanejamentoProducao(qint64 nuNota);
  bool DesagruparBoletos = false;  // set by ValidaDesagrupamentoBoletos

  // ---- liberation requests and big load (dmNumeracaoLiberacoes.cpp) -------------------
  void ConsultaSolicitaLiberacao(const QString& observacao, const QString& descricaoEvento, qint64 nuNota, int evento,
                                 num::Decimal vlrAtual, num::Decimal vlrTotal, QString& status, QString& mensagem);
  bool ValidaLiberacoesCompra(qint64 nuNota);
  void ValidaVariacaoCustoMedio(qint64 nuNota);
  int ValidaPrazoMedioCompra(qint64 nuNota, bool somenteAtualiza);
  void ValidaVariacaoQtdPedidoNota(qint64 nuNota);
  void ValidaVariacaoCustoPedidoNota(qint64 nuNota);
  void ValidaPrazoPedidoNota(qint64 nuNota);
  void ValidaPedidosPendentes(qint64 nuNota);
  static int ArredondaParaCima(double valor);
  // True when a request was just registered; with an error list the
  // refusals are added to it instead of raised.
  bool ValidarTipNegoc(qint64 nuNota, QStringList* erros);
  void ValidarTipNegoc(qint64 nuNota, QStringList& erros) override { ValidarTipNegoc(nuNota, &erros); }
  bool ValidaLiberacaoConfirmacao(qint64 nuNota);
  bool ValidaLiberacaoTOP(qint64 nuNota);
  bool SemLiberacaoPendente(qint64 nuNota);
  void VerificaLiberacaoReprovada(qint64 nuNota);
  void ExcluiLiberacoesItensExcluidos(qint64 nuNota);
  bool LiberacaoPendente = false;
  // The first TSILIB row of a key, table and event as the checks read it (a
  // refused row first, then the highest ORDEM), or none.
  struct TLiberacaoLida {
    num::Decimal VlrLiberado, VlrAtual;
    bool TemDhLib = false;
    TDateTime DhLib = 0;
    bool Reprovada = false;
    QString Observacao;  // trimmed
    qint64 CodUsuLib = 0;
  };
  static std::optional<TLiberacaoLida> PrimeiraLiberacao(TDmTSI& dm, qint64 chave, const QString& tabela, int evento);
  // Files one liberation request; empty: through the request dialog of the
  // liberation module (tests put their own). titulo sets the dialog's
  // caption when not empty; travaValorAtual disables its current value.
  std::function<void(const TSolicitacaoLiberacao&, const QString& titulo, bool travaValorAtual)> SolicitaLiberacao;
  void ValidaDescontoGrandeCarga(qint64 nuNota, int sequencia);
  bool GrandeCargaConfirmada(qint64 nuNota) override;
  double AliquotaICMSConsumidor(int codProd, int codGrupoProd, int codEmp) override;

  // ---- exchange links (dmNumeracaoTroca.cpp) ------------------------------------------
  bool EhTOPTroca(qint64 nuNota);
  bool BuscaLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem);
  // Locks the exchange order, reads its link and the exchange balance again
  // under the lock (ETrocaJaLigada when linked, ValidaTroca's refusals at
  // "Ligacao") and writes the link and the ledger debit.
  bool LigaTroca(qint64 nuNotaTroca, qint64 nuNotaOrigem);
  bool DesfazLigacaoTroca(qint64 nuNota, qint64& nuNotaTroca, qint64& nuNotaOrigem);
  double SaldoTroca(qint64 nuNota);
  bool ValidaTroca(qint64 nuNota, qint64 nuNotaOrigem, double somar, double subtrair, const QString& momento);

  // ---- cross write-off (dmNumeracaoBaixa.cpp) -----------------------------------------
  void BaixaCruzada(qint64 nuNota);
  void ExcluiFinanceiroNota(qint64 nuNota);

  // ---- fixed assets (dmNumeracaoBens.cpp) ---------------------------------------------
  void ValidaImobilizado(qint64 nuNota) override;
  void ConfereValorAquisicaoBens(qint64 nuNota);
  void AtualizaCompraBens(qint64 nuNota, qint64 numNota, bool compra, TDateTime data) override;
  void BaixaBens(qint64 nuNota) override;
  // The depreciation adjustment of one returning asset (BaixaBens).
  void AjustaDepreciacaoDevolucao(qint64 nuNota, qint64 codProd, const QString& codBem);

  // ---- hand-overs (dmNumeracaoEntregas.cpp) -------------------------------------------
  void EnviarWis(const QString& tipMov);
  bool AbreOrdemCarga(int codEmp, int ordemCarga);
  // The note takes its load order's carrier (true when it changed).
  bool AtualizaTransportadoraOC();
  void ImprimePedidosWMS(qint64 nuNota, const QString& tipMov);
  void CopiaImpostosLigacao(qint64 nuNotaOrig, qint64 nuNota);
  void CopiaImpostosItem(qint64 nuNotaOrig, int sequenciaOrig, qint64 nuNota, int sequencia, TDateTime dhAlter);
  bool ValidaTotalFinanceiro(qint64 nuNota, const QString& processo, bool gerarExcecao, QString& mensagem);
  bool TOPListadaSPEDFatFLV(int codTipOper);

  // ---- taxes (dmNumeracaoImpostos.cpp; nothing done until the tax engine) --------------
  void CalculaICMS(qint64 nuNota, int modo) override;
  void RecalculaImpostosNota(qint64 nuNota);
  // The header totals from the items and the accessory values (the header
  // is the engine's loaded note, put in edit when a value changes).
  void TotalizaNota(db::DataSet& cabecalho, const QString& ipiIncICMS, bool recalculo, impostos::TDecimal& stSomado,
                    impostos::TDecimal& totalItens, const QString& somaSubst);
  bool TemSTComPauta(qint64 nuNota);
  bool DistribuiDescontoNaST(qint64 nuNota, double descontoCabecalho);
  bool Recalculando = false;  // set by RecalculaImpostosNota
  // A kit sold with its components: each finished item takes the ICMS of
  // its components (EDITMPSOMAICMS).
  void SomaICMSComponentes(qint64 nuNota);
  void CalculaPIS(qint64 nuNota);
  void CalculaCOFINS(qint64 nuNota);
  void CalculaCSLL(qint64 nuNota);
  void CalculaImpostosAcessorios(qint64 nuNota, bool ipi, bool icms, bool st, bool pis, bool cofins);
  void VerificaImpostosNFe(qint64 nuNota);
  void AjustaICMSCupom(qint64 nuNota);
  void ZeraICMS(int codEmp, qint64 nuNota, bool cupom, const QString& simples, const QString& tipMov);
  bool EhCupomFiscal(qint64 nuNota);
  void AbreTipoNegociacao(qint64 nuNota);
  db::Query* queTGFTPV = nullptr;  // the note's negotiation type (AbreTipoNegociacao)

  // ---- item ICMS and substitution tax (dmNumeracaoICMSItem.cpp) ----------------------
  // The ICMS of one item (the current record of `item`, in edit state; the
  // caller posts): tax situation, rate row, IPI, ICMS, fuel ICMS of the
  // destination state, ST and the Simples Nacional record, with their tax
  // records collected by the tax-detail module (apliqueAgora: applied at
  // once). notaInteira: called by the note recomputation (off from the item
  // screen, which also recomputes the item's other taxes). The header and
  // TOP version are the engine's loaded ones (CarregaNota).
  void CalculaICMSItem(bool notaInteira, bool entrada, bool apliqueAgora, int codProd, TDateTime dhTipOper,
                       int codParcRemetente, int codParcDest, int codParc, int codEmpNegoc, int codEmp,
                       int codTipOper, const QString& tipMov, const QString& classificacaoICMS,
                       const QString& calcICMS, db::DataSet& item, bool stEmbut, const QString& ipiIncICMS);
  // The ST of the item from the bases its ICMS formed (aliqICMS: the rate
  // as a fraction, 3 places).
  void CalculaSTItem(db::DataSet& item, bool entrada, bool apliqueAgora, const QString& maiorBaseST,
                     const QString& tipoSubst, int codTab, int codTrib, int codEmp, bool stEmbut,
                     impostos::TDecimal baseICMSMaisIPI, impostos::TDecimal baseValorST, double fatorBaseST,
                     double fatorBaseICMS, double aliqICMS);
  void LimpaICMSItem(db::DataSet& item);
  // Removes the item's tax record of that kind (0 ICMS, 1 ST) and incidence 1.
  void ExcluiImpostoItem(db::DataSet& item, int tipo);
  // Takes the ST out of the totals of the note's items that carry it.
  void RetiraSTDoValor(qint64 nuNota);
  static bool OperacaoTributada(bool entrada, const QString& calcICMS, const QString& classificacao,
                                int codParcRemetente, int codParcDest);
  struct EstadoICMSItem;
  std::shared_ptr<EstadoICMSItem> icmsItem_;
  // (end of the item ICMS section)

  // ---- tax settings and the ICMS rate row (dmNumeracaoAliquotas.cpp) -----------------
  // The partner whose tax data the settings read (TGFPAR: CODPARC, TARE,
  // CLASSIFICMS, IPIINCICMS, CODTIPPARC, SIMPLES); reopened only for another
  // partner. The rate lookup opens it itself.
  db::Query* queParceiroICMS = nullptr;
  void AbreParceiroICMS(int codParc);
  // TGFEMP.IPIINCICMS = "S" of the company; false without asking when
  // consultar is false.
  bool EmpresaIPINaBaseICMS(int codEmp, bool consultar);
  // The TOP's IPIINCICMS, or the partner's when the TOP's is "A" or null.
  void IPINaBaseICMS(QString& valor);
  // The ICMS classification: the TOP's unless "A" or null, then the
  // partner-company row (TGFPAEM) unless empty or "Z", then the partner's;
  // "T" is refused.
  void ClassificacaoICMS(int codEmp, QString& classif);
  void ClassificacaoICMSNota(qint64 nuNota, QString& classif);
  // The product an item is taxed under (its finished product with
  // ICMSPANASMPS), the CFOP of that finished-product item, and the fiscal
  // codes given to the components of a finished-product item.
  int ProdutoCalculoICMS(db::DataSet& item);
  int CFOPOrigem(qint64 nuNota, int sequencia);
  void AtualizaFiscalMPs(qint64 nuNota, int sequencia, int codCFO, int codTrib);
  // Origin and destination cities and states of an operation.
  void BuscaCidadesICMS(int codEmp, int codEmpNegoc, const QString& tipMov, int codParcDest, int codParcRemetente,
                        int codParc);
  int CidOrigemICMS = 0, CidDestinoICMS = 0, UFOrigemICMS = 0, UFDestinoICMS = 0;
  // The ICMS rate row of an operation: false when the operation takes no
  // rate; true when a lookup was made (the row may still be missing).
  bool BuscaAliquotaICMS(int codProd, int codGrupoProd, TDateTime dhTipOper, const QString& tipMov,
                         int codParcRemetente, int codParcDest, int codParc, int codEmpNegoc, int codEmp,
                         int codTipOper);
  // The service's form: the partners and the negotiating company are those
  // of the engine's loaded note when it is of the same company and TOP,
  // else none.
  bool BuscaAliquotaICMS(int codProd, int codGrupoProd, TDateTime dhTipOper, const QString& tipMov, int codEmp,
                         int codTipOper) override;
  bool AchouAliquotaConsumidor = false;
  // A column of the current rate row ("Alíquota não foi inicializada." before
  // any lookup) and its typed readers (null reads 0).
  db::Field& CampoAliquota(const QString& coluna);
  bool TemAliquotaAtual();  // the current rate dataset has a row
  int CodTribAtual();
  double AliquotaAtual() override;
  double RedBaseAtual();
  double RedBaseSTAtual();
  int CodObsAtual();
  bool EhInterestadual(int codEmp, int codEmpNegoc, int codParc, int codParcRemetente, int codParcConsignatario,
                       int codParcDest, const QString& tipMov) override;
  // Simples Nacional company (TSIEMP SIMPLES "S" and CODREGTRIB 1) and a
  // movement other than "C" and "O", or a partner in the regime too.
  bool SimplesNacionalNaOperacao(const QString& tipMov, const QString& simplesParceiro, int codEmp) override;
  struct EstadoAliquotas;
  std::shared_ptr<EstadoAliquotas> aliquotas_;
  // The restriction types the priority table uses (read once).
  QSet<QChar> TiposRestricaoICMS();
  // (end of the tax settings section)

  // ---- item IPI, item CFOP and small queries of the tax road (dmNumeracaoIPI.cpp) ----
  // What the IPI base reads of the item's ICMS rate row (TGFICM): its base
  // reduction REDBASE and whether it passes to the IPI (REPREDBASE2 "S").
  struct TReducaoICMSIPI {
    double RedBase = 0;
    QString RepRedBase2;
  };
  // The two values from a TGFICM row (null or missing columns: none).
  static TReducaoICMSIPI ReducaoICMSParaIPI(const db::DataSet* linhaTGFICM);
  // The item's CSTIPI and, when it bears IPI, BASEIPI, ALIQIPI, VLRIPI and
  // its IPI record (TGFDIN). The item must be the current record of an
  // open dataset (it is put in edit; the caller posts); the TOP version is
  // the engine's loaded one. entrada: TIPMOV C, O or E; livroEntrada: the
  // TOP's ATUALLIVFIS is E (the CST columns CSTIPIENT, else CSTIPISAI).
  void CalculaIPIItem(bool entrada, db::DataSet& item, bool apliqueAgora, int codProd, int codParc, int codEmp,
                      bool livroEntrada, const TReducaoICMSIPI& reducao);
  void LimpaIPIItem(db::DataSet& item);
  bool EmpresaTrabalhaComIPI(int codEmp);
  // The CFOP of the item (current record of the dataset) from the note's
  // base CFOP; the note and its TOP must be loaded (CarregaNota).
  int CFOPItem(int cfopBase, db::DataSet& item);
  void AtualizaCFOPItens(qint64 nuNota);
  // The answers the item CFOP takes from the tax-settings lookups: the
  // partner's ICMS classification for a company and the CFOP of the item's
  // finished product. Unset: the note partner's TGFPAR.CLASSIFICMS, and 0.
  std::function<QString(int codEmp)> ClassificacaoICMSParaCFOP;
  std::function<int(qint64 nuNota, int sequencia)> CFOPOrigemParaCFOP;
  bool TodosItensComOrigem(qint64 nuNota) override;
  bool TemItensComOrigem(qint64 nuNota);
  // The boleto-fee query: its text as TAXBOLTPV leaves it (made on first
  // use), and the fee of a note's titles.
  QStringList TextoTaxaBoleta();
  double TaxaBoletaNota(qint64 nuNota);
  // Points the engine's item query (and the header query) at the _ERR
  // tables once, when the database keeps them.
  void queTGFITEICMSBeforeOpen(db::Query& itens);
  static bool EhTipMovEntrada(const QString& tipMov);
  static bool EhTipMovSaida(const QString& tipMov);
  struct EstadoIPI;
  std::shared_ptr<EstadoIPI> ipi_;
  // (end of the IPI and CFOP section)

  // ---- PIS, COFINS and CSLL, taxes on accessory values (dmNumeracaoPIS.cpp) ---------
  // The contributions of one item (sequencia) or, with 0, of every item,
  // by the product's tax group and the TGFIFE rate row (incidence 0 rows of
  // TGFDIN; rows a user typed stay).
  void CalculaPIS(qint64 nuNota, int sequencia);
  void CalculaCOFINS(qint64 nuNota, int sequencia);
  void CalculaCSLL(qint64 nuNota, int sequencia);
  void CalculaPISDataset(db::DataSet& cabecalho);
  void CalculaCOFINSDataset(db::DataSet& cabecalho);
  void CalculaCSLLDataset(db::DataSet& cabecalho);
  // nomeImposto: "PIS", "COFINS" or "CSSL"; anything else is refused.
  void CalculaImpostoGrupo(const QString& nomeImposto, db::DataSet& cabecalho, int sequencia);
  // The accessory values of the header row (packaging, freight, insurance,
  // highlighted expenses, interest, total discount) spread over the items
  // per TOP flag, and the ICMS, ST and IPI of those spreads added into the
  // header totals.
  void CalculaImpostosAcessoriosCab(db::DataSet& cabecalho, bool ipi, bool icms, bool st, bool pis, bool cofins);
  // The freight reduction and rate of the note's ICMS rate row (REDBASEFRETE,
  // ALIQFRETE); empty when no row applies. Empty function: no row (the items'
  // own rates are kept). The rate-row lookup of the tax settings fills it.
  struct TAliquotaFrete {
    double RedBaseFrete = 0;
    double AliqFrete = 0;
  };
  std::function<std::optional<TAliquotaFrete>(qint64 nuNota)> AliquotaFreteNota;
  // The engine's answer: the rate row of the note's operation (it becomes
  // the current rate row).
  std::optional<TAliquotaFrete> AliquotaFreteDaNota(qint64 nuNota);
  struct EstadoPIS;
  std::shared_ptr<EstadoPIS> pis_;
  // (end of the PIS section)

  // ---- ISS, INSS, freight IRRF, consistency of tax records (dmNumeracaoISS.cpp) -----
  // ISS of the note's service items (the header is put in edit state).
  void CalculaISS(db::DataSet& cabecalho);
  // INSS of the items whose product and partner call for it, less the
  // deductions of a construction contract; calcular: partner CALCINSS "S"
  // and TOP TEMFUNRURAL not "N".
  void CalculaINSS(db::DataSet& cabecalho, bool calcular);
  // Freight IRRF of a sale: writes VLRIRF (only while the header is being
  // edited and FORMIRFFRETE is set) and returns it.
  double CalculaIRRFFrete(db::DataSet& cabecalho);
  // The same value, without the movement and state checks, not written.
  double ValorIRRFFrete(db::DataSet& nota);
  // Spreads the ICMS rounding of the lines an NF-e prints grouped over the
  // rows of the grouped items; true when some line needed it.
  bool AjustaAgrupamentoNFe(qint64 nuNota);
  // True when the header's tax totals agree with the item tax records (or
  // the note is no NF-e); otherwise mensagem tells which differ.
  bool ValidaImpostosNFe(qint64 nuNota, QString& mensagem);
  // The same check, as the NF-e module asks it before a note is sent.
  bool ValidaTGFDIN(qint64 nuNota, QString& mensagem) override { return ValidaImpostosNFe(nuNota, mensagem); }
  // An order's last item absorbs the difference between the note total and
  // the items' quantity x unit price (once per note; the loaded note).
  bool AjustaTotalItens(double vlrNota);
  // Switches the NF-e grouping and the order total adjustments on (on by
  // default).
  bool AjusteArredondamentoNFe = true;
  struct EstadoISS;
  std::shared_ptr<EstadoISS> iss_;

  // (end of the ISS section)

  // ---- typed item taxes, Simples Nacional and ICMS helpers (dmNumeracaoSimples.cpp) --
  // The item operations read the item from the given dataset (NUNOTA,
  // SEQUENCIA, CODPROD and the tax columns they name) and write the item's
  // columns to TGFITE; a dataset in edit or insert mode gets the same values
  // in its fields, so the caller's post keeps them. The tax records go
  // through the shared tax-detail module (apliqueAgora: applied at once).
  //
  // ICMS and ST records from the item's typed values (complemento: the
  // TOP's COMPLEMENTO is "S"); a negative VLRSUBST is refused.
  void GravaICMSDigitado(db::DataSet& item, bool apliqueAgora, bool complemento);
  // IPI record from the item's typed values.
  void GravaIPIDigitado(db::DataSet& item, bool apliqueAgora, bool complemento);
  // ISS record of a service item from its typed values, completing the one
  // of base, rate and value that is null; base and valor give the record's.
  void GravaISSDigitado(db::DataSet& item, double& base, double& valor, bool apliqueAgora);
  // TSIEMP SIMPLES "S" and CODREGTRIB 1.
  bool EmpresaSimplesNacional(int codEmp);
  // A Simples Nacional company and a movement other than "O" and "C", or a
  // partner in the regime too (SimplesNacionalNaOperacao).
  bool EmpresaSNSemICMS(const QString& tipMov, const QString& simplesParceiro, int codEmp);
  // The regime's rate row of the company for the note's date (DTNEG) and
  // the rate type of the product use ("S" 3, matching types 3 and 4; "V" 2;
  // others 1): the partition with the latest DTREF not after that date.
  // False when there is none. Reused while company, date and type agree.
  bool CarregaAliquotaSimples(qint64 nuNota, int codEmp, const QString& usoProd);
  // ALIQICMS and ALIQISS of the loaded row (0 without one).
  double AliquotaICMSSimplesCarregada();
  double AliquotaISSSimplesCarregada();
  // The ICMS record of an item of a Simples Nacional company (only when
  // EmpresaSNSemICMS holds): the regime's rate for CSOSN 101, 102, 201 and
  // 202, none for the others.
  void CalculaICMSSimples(db::DataSet& item, const QString& tipMov, const QString& simplesParceiro, int codEmp,
                          int csosn, double base, double baseRed, double percRedBase, bool apliqueAgora);
  // Zeroes the ICMS of the note's items and header for a Simples Nacional
  // operation, unless the note is a fiscal coupon or the NF-e process asks
  // to keep it (nfe3 on; then nfe1 with mode 2 or 4, or nfe2 with mode 2).
  void ZeraICMS(int codEmp, qint64 nuNota, int modoNFe, const QString& tipMov, const QString& simplesParceiro,
                bool nfe1, bool nfe2, bool nfe3);
  // Fuel ICMS for the destination state (COMBUSTIVEL) and the previously
  // withheld ST base, from the current ICMS rate row; prices of the tables'
  // versions in force at the server's date and time of the call.
  void CalculaICMSUFDestino(db::DataSet& item);
  // The TOP code is one of the TOPVLRSEMICM lines (both trimmed).
  bool TOPVlrSemICMS(const QString& codTipOper);
  // Decimals of an item's unit price: the product's DECVLR for the sack
  // unit (UNIDADESACARIA), the commercial decimals of unit values
  // (DecimaisValorUnidade of the commercial parameters) for any other unit.
  int DecimaisPrecoItem(int codProd);
  void AbreTabelaSimples(qint64 nuNota, int codEmp, const QString& letraImposto, const QString& servico) override;
  struct EstadoSimples;
  std::shared_ptr<EstadoSimples> simples_;
  // (end of the Simples Nacional section)

  // ---- ICMS configuration report, internal rate (dmNumeracaoRelatorioICMS.cpp) -------
  // The plain-text report of every setting of company, TOP, partner and
  // product that steers the ICMS of a note's items, with the rate row found
  // for each item (sequencia 0: every item).
  QStringList DiagnosticoICMS(qint64 nuNota, int sequencia);
  // The ICMS rate of a product inside the company's own state (consumer
  // rows first, then the general rows; 0 when none).
  double AliquotaInternaProduto(int codProd, int codGrupoProd, int codEmp);
  struct EstadoRelatorioICMS;
  std::shared_ptr<EstadoRelatorioICMS> relatorioICMS_;
  // (end of the ICMS report section)

  // ---- note value and indemnity (dmNumeracaoValorNota.cpp) ------------------------
  // The note value from the items' total (total on entry; on return the note
  // value rounded to 2 places, which the caller stores as VLRNOTA): adds the
  // accessory values, keeps the indemnity (VLRINDENIZ) the TOP grants or
  // charges, runs the other taxes and, on a confirmed note, PIS, COFINS, CSLL
  // and the taxes on accessory values, and keeps the header's ICMS base
  // proportional to the part of the value that bears ICMS. ipiIncICMS: "S"
  // when the IPI is in the ICMS base; stSomado: the ST the totals added.
  // Writes VLRINDENIZ, BASEICMS and VLRICMS of the header (put in edit when
  // needed); both accessory totals are 0 afterwards.
  void CalculaValoresCabecalho(db::DataSet& cabecalho, const QString& ipiIncICMS, impostos::TDecimal stSomado,
                               impostos::TDecimal& total);
  // IPI and ST of the accessory values, added up by the note totals.
  impostos::TDecimal TotalIPIAcessorios;
  impostos::TDecimal TotalSTAcessorios;
  // (end of the note value section)

  // ---- note-level tax helpers (dmNumeracaoImpostosNota.cpp) -----------------------

  // The taxes of one header accessory value (packaging, freight, insurance,
  // expenses, interest) added into the note's running totals. fator: the
  // accessory's base factor; taxa: the rate as a fraction. valor (and base)
  // return what the accessory adds (0 when nothing).
  void SomaIPIAcessorio(double& baseTotal, double& valorTotal, double& valor, double fator, double taxa,
                        double acessorio, bool aplica);
  void SomaICMSAcessorio(double& baseTotal, double& valorTotal, double& base, double& valor, double acessorio,
                         double ipi, double fator, double taxa, bool somaIPI, bool aplica);
  // ST over the accessory's ICMS base less its ICMS; without ST, the ST
  // total is lowered by the accessory's ICMS (not with the outside
  // warehouse in use).
  void SomaSTAcessorio(double& baseTotal, double& valorTotal, double& valor, double base, double icms,
                       double taxaST, double fatorBase, double fatorICMS, bool aplicaST, bool aplicaICMS);
  // BASEICMSFRETE and ICMSFRETE of the header (put in edit only when they
  // change). somaIPI: "S" when the freight's IPI joins the ICMS base.
  void CalculaICMSFrete(db::DataSet& cabecalho, const QString& somaIPI, double taxa, double ipiFrete);
  // 1 - VLRDESCSERV / services total (1 without a service discount);
  // refuses a discount above the services.
  double FatorDescontoServicos(db::DataSet& cabecalho);
  // The note's withheld income tax: freight IRRF, else the IRF items; the
  // header's BASEIRF, VLRIRF and ALIQIRF and the item tax records.
  void CalculaIRFNota(db::DataSet& cabecalho);
  // Moves the ST of the guaranteed items (CODOBSGARANTIDO) out of baseST
  // and valorST into a TGFIMN row of the guaranteed tax (CODIMPGARANTIDO).
  void GravaImpostoGarantido(qint64 nuNota, double& baseST, double totalBaseST, double totalValorST,
                             double& valorST);

  // (end of the note-level helpers section)

 // State of each source file, made on first use by the file that owns it
  // (shared pointers: the file's own type stays out of this header).
  struct EstadoNumeros;
  struct EstadoConfirma;
  struct EstadoEstoque;
  struct EstadoModelo;
  struct EstadoValidacoes;
  struct EstadoLiberacoes;
  struct EstadoFinanceiro;
  std::shared_ptr<EstadoNumeros> numeros_;
  std::shared_ptr<EstadoConfirma> confirma_;
  std::shared_ptr<EstadoEstoque> estoque_;
  std::shared_ptr<EstadoModelo> modelo_;
  std::shared_ptr<EstadoValidacoes> validacoes_;
  std::shared_ptr<EstadoLiberacoes> liberacoes_;
  std::shared_ptr<EstadoFinanceiro> financeiro_;

 private:
  TDmTSI& dm_;
  struct Interno;
  std::unique_ptr<Interno> d_;
};

// The shared engine (created on first use once RegistraDmNumeracaoMotor has
// installed it).
TdmNumeracaoMotor& DmNumeracao();
// Installs the engine as the note-engine service (program start, tests).
void RegistraDmNumeracaoMotor(TDmTSI& dm);

// One operation on notes (a confirmation, the billing of one note, a
// transfer, the print of one document): while it lives the engine reuses
// the note it loaded instead of reading it in every step (CarregaNota).
// Each operation starts from a fresh read, so that what another user did
// before it began is seen; inside the operation the note is read again
// after every write and at every transaction boundary (its lock).
class TContextoNota {
 public:
  explicit TContextoNota(TdmNumeracaoMotor& m) : m_(m) {
    if (m_.contextosNota_++ == 0) m_.EsqueceNotaCarregada();
  }
  ~TContextoNota() {
    if (--m_.contextosNota_ == 0) m_.EsqueceNotaCarregada();
  }
  TContextoNota(const TContextoNota&) = delete;
  TContextoNota& operator=(const TContextoNota&) = delete;

 private:
  TdmNumeracaoMotor& m_;
};

// Puts the caller flags back to their defaults when it goes.
class TRestauraFlagsNumeracao {
 public:
  explicit TRestauraFlagsNumeracao(TdmNumeracaoMotor& m) : m_(m) {}
  ~TRestauraFlagsNumeracao() {
    m_.FazCommit = true;
    m_.VerificaAntes = true;
    m_.IgnoraPrecificacao = false;
  }

 private:
  TdmNumeracaoMotor& m_;
};
