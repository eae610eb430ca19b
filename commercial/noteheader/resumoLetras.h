#pragma once
// What the note header (TfrmResumo) is for each movement-type letter, as
// plain data the form applies to its widgets: the letter's families, title
// and colour, partner filter, inspector keys, the inspector lines and
// fields removed by letter and settings, the labels, the menu entries and
// buttons shown, hidden, enabled or freed, the settings read at creation
// and the rights of the letter's form key. Nothing here touches a widget,
// so every decision can be checked without the form.
#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class TDmTSI;
class TModeloMenu;

// ---- letters and families ----------------------------------------------------

enum class TCorTitulo { Padrao, Branco, Amarelo };

struct TLetraResumo {
  QChar Letra;
  bool LadoCompra = false;      // C, E, O
  bool LadoVenda = false;       // D, P, V
  bool LadoRequisicao = false;  // J, L, Q
  bool LadoCusto = false;       // purchase side and T, D, N: cost recalculation
  bool PedidoComFaturamento = false;  // J, O, P
  QChar LetraFaturamento;  // the letter an order bills into: P V, J Q, O C
  QChar LetraRelacionada;  // the order letter of a note: C O, Q L, V P
  QString Titulo;          // kept to restore it (a complement mark is appended later)
  TCorTitulo Cor = TCorTitulo::Padrao;
  bool Modelo = false;     // Z
};

// Every letter a header is made for, in the order of the letter table.
const QString& LetrasResumo();
// A letter outside LetrasResumo() has no family and an empty title.
TLetraResumo LetraResumo(QChar letra);

// The form key of a letter's rights and layouts: "TfrmResumo" + letter.
QString ClasseResumo(QChar letra);
// The condition the partner lookup adds for the letter.
QString FiltroParceiroResumo(const TLetraResumo& letra);
// Keys of the four inspectors' settings (header, totals, taxes, transport):
// the letter followed by "dbiCab" ..., or the "HH" keys when the host's
// scroll box is "sbxHHInsumo".
QStringList ChavesInspetoresResumo(QChar letra, const QString& nomeScrollBox);

// ---- settings read at creation ----------------------------------------------

// The message shown once per header when DESCFOB and PERCDESCFOB are both on.
extern const char* const kMsgDescFobPercDescFob;

struct TParamResumo {
  // Keys of the creation itself (a logical key is on when it holds "S",
  // unless noted).
  bool MostraInfConCac = false;   // MOSTRAINFCONCAC
  bool ExibRentNotaCac = false;   // EXIBRENTNOTACAC (per user, read on Oracle only)
  bool EditRatAut = false;        // EDITRATAUT
  bool DescMaxTpn = false;        // DESCMAXTPN
  bool CalcMensalRec = false;     // CALCMENSALREC
  bool VordaLine = false;         // VORDALINE
  double PercRetencao = 0;        // PERCRETENCAO
  bool RecarRecalcTot = false;    // RECARRECALCTOT
  bool ExpedSenha = false;        // EXPEDSENHA
  bool DescFob = false;           // DESCFOB
  bool PercDescFob = false;       // PERCDESCFOB (off when DESCFOB is on too)
  bool ConflitoDescFob = false;   // both were on: kMsgDescFobPercDescFob is due
  bool DescBonif = false;         // DESCBONIF
  bool LancComMult = false;       // LANCCOMMULT
  bool LancComMultCom = false;    // LANCCOMMULTCOM
  bool VendaCasada = false;       // VENDACASADA
  QString DescrDtValPcpa;         // DESCRDTVALPCPA
  QString DescrDtValPvda;         // DESCRDTVALPVDA
  int DtpDtVigor = 0;             // DTPDTVIGOR
  bool SalvaMultip = false;       // SALVAMULTIP
  bool ContIntProj = false;       // CONTINTPROJ
  double DescBasePeNota = 0;      // DESCBASEPENOTA
  bool DistAteMax = false;        // DISTATEMAX
  bool DistAteMaxPromo = false;   // DISTATEMAXPROMO
  int DiasValPed = 0;             // DIASVALPED as read
  bool VisuAdiCab = false;        // VISUADICAB
  bool ListaEmp = true;           // LISTAEMP, on unless "N"
  double LimCif = 0;              // LIMCIF as read
  QString TopConsigC, TopConsigV; // TOPCONSIGC, TOPCONSIGV
  int TransfVendaTop = 0, TransfVendaEmp = 0;  // TRANSFVENDATOP, TRANSFVENDAEMP
  QString TransfVendaSer;                      // TRANSFVENDASER
  int TransfPedTop = 0, TransfPedEmp = 0;      // TRANSFPEDTOP, TRANSFPEDEMP
  QString TransfPedSer;                        // TRANSFPEDSER
  bool BotaoExped = false;        // BOTAOEXPED
  bool VendEmp = false;           // VENDEMP
  bool TemFunrural = false;       // TEMFUNRURAL
  bool DescProg = false;          // DESCPROG
  int ExibPedAnt = 0;             // EXIBPEDANT
  QString DescrEquipamp, DescrAmbiente;  // DESCREQUIPAMP, DESCRAMBIENTE
  bool AvisarDebFor = false;      // AVISARDEBFOR
  bool AvisarCredCli = false;     // AVISARCREDCLI
  int TipTitDebFor = 0;           // TIPTITDEBFOR
  int TipTitCredCli = 0;          // TIPTITCREDCLI
  bool ExibParcCon = false;       // EXIBPARCCON
  bool UsaOccn48 = false;         // USAOCCN48
  int ParcCompCodBar = 0;         // PARCCOMPCODBAR
  int CodProdArmCli = 0;          // CODPRODARMCLI
  QString TopImpEtiqueta;         // TOPIMPETIQUETA, as a checked code list
  bool ValNotaConf = true;        // VALNOTACONF, on unless "N"
  bool InfDesBh = false;          // INFDESBH
  QString CodsDocOs;              // CODSDOCOS (per user, trimmed)
  bool BloqVendaVist = false;     // BLOQVENDAVIST
  bool ConfSemLaudo = false;      // CONFSEMLAUDO
  int TopNfDevolAgr = 0;          // TOPNFDEVOLAGR
  QString TopFatNegGrao;          // TOPFATNEGGRAO
  bool AprVarPNfCompra = false;   // APRVARPNFCOMPRA
  bool PesqParcPorTel = false;    // PESQPARCPORTEL
  bool ConfMultCodBar = false;    // CONFMULTCODBAR
  bool ClienteSorvi = false;      // CLIENTESORVI
  bool RegImpPed = false;         // REGIMPPED
  bool PercDescPe = true;         // PERCDESCPE, on unless "N"

  // Keys of the header's parameter loader that the creation and the first
  // header rules use.
  double FreteDescMax = 0;        // FRETEDESCMAX
  double FreteImpost = 0;         // FRETEIMPOST
  bool StEmbut = false;           // STEMBUT
  bool UtilizaLocal = false;      // UTILIZALOCAL
  bool DescPro = true;            // DESCPRO, on unless "N"
  bool DescTroca = true;          // DESCTROCA, on unless "N"
  bool DescTot = false;           // DESCTOT
  bool DistJDConf = false;        // DISTJDCONF
  bool DtNegServ = false;         // DTNEGSERV
  bool DtNegServCpa = false;      // DTNEGSERVCPA
  bool AtualEstServ = true;       // ATUALESTSERV, on unless "N"
  bool InfoMedRed = false;        // INFOMEDRED
  bool LibRateioCac = false;      // LIBRATEIOCAC
  bool DescIndeniz = false;       // DESCINDENIZ
  int EditMpSomPreco = 0;         // EDITMPSOMPRECO (1: raw-material pricing mode)
  bool DistJuro = false;          // DISTJURO (off in the raw-material pricing mode)
  bool ValEve18Ultimo = false;    // VALEVE18ULTIMO
  bool TaxBolNot = true;          // TAXBOLNOT, on unless "N"
  int NroDiasNota = 0;            // NRODIASNOTA
  int ValDescMax = 0;             // VALDESCMAX (0 none, 1 warn, 2 and 4 release, 3 without promotions)
  double AliqDesc = 0;            // ALIQDESC
  int DtCalcVenc = 0;             // DTCALCVENC
  int TopNfTrans = 0;             // TOPNFTRANS
  int TopSubNota = 0;             // TOPSUBNOTA
  QString TopsCusIndNota;         // TOPSCUSINDNOTA

  // Derived for the letter.
  bool ModoPrecoMP = false;        // EDITMPSOMPRECO = 1
  bool AvisosCompensacao = false;  // C, O: AVISARDEBFOR; P, V: AVISARCREDCLI
  int TipTitCompensacao = 0;       // TIPTITDEBFOR / TIPTITCREDCLI of that side
  int DiasValidadePedido = 0;      // P: DIASVALPED; others 0
  double MinimoCif = 0;            // P and V: LIMCIF; others 0
  bool JanelaNotasParceiro = false;  // P with EXIBPEDANT > 0: the partner-notes window is created
  int TransfTop = 0, TransfEmp = 0;  // target of the order/note transformation (P, V)
  QString TransfSerie;               // its series: the first two characters

  // Every key read, once each, in reading order (the header's parameters
  // menu lists them).
  QStringList Chaves;
};

// Reads the settings of a letter's header.
TParamResumo LeParamResumo(TDmTSI& dm, QChar letra);

// ---- inspector lines, labels, entries -----------------------------------------

// What the creation learns from the database or its host, besides the
// settings.
struct TContextoResumo {
  bool BancoOracle = false;
  bool TemIPI = true;              // some product has IPI on this side
  bool TemSubstituicao = true;     // some product has substitution tax on this side
  bool TemTOPCupomFiscal = false;  // some TOP has CUPOMFISCAL 'S'
  bool TemCampoADRetorno = false;  // TGFCAB has the extra column AD_RETORNO
  bool TemIntervaloUnico = false;  // an active goal of single-interval budgets (PERIODO 10) over this letter's TOPs
  bool TemProdutosAlternativos = false;  // some TGFPAL row
  bool PodeEspeciais = true;       // the letter's special right
  bool UsaDescGrdCar = false;      // commercial setting USADESCGRDCAR
  QString DescrSite = QStringLiteral("Site");  // commercial setting DESCRSITE
};
// Reads the context of a letter's header from the database, the commercial
// settings (loaded when they are not) and the logged user's rights.
TContextoResumo LeContextoResumo(TDmTSI& dm, const TLetraResumo& letra);

struct TLinhasResumo {
  // Lines removed from each inspector, in the order of the rules.
  QStringList Cab, Totais, Impostos, Transporte;
  QStringList CamposOcultos;    // fields hidden besides their lines
  QStringList CamposLiberados;  // fields freed (they do not exist in the header)
  QStringList CamposVisiveis;   // fields made visible (NF-e and NFS-e, DES-BH, indemnity, average term)
  QStringList CamposSomenteLeitura;  // fields made read-only (the note discounts without DESCTOT)
  bool BotaoImpostosOculto = false;
  bool AbaDocTransporteOculta = false;  // transport-document tab hidden, transport page shown
  bool MenuInspetoresDesligado = false;  // all four inspectors lose their menu
  bool MenuInspetorCabDesligado = false; // the header inspector's menu (models)
};
TLinhasResumo LinhasResumo(const TLetraResumo& letra, const TParamResumo& p, const TContextoResumo& ctx);

struct TRotulosResumo {
  // Field -> label; the lists' columns under "site:", "comissao:" and
  // "contrato:" keys.
  QMap<QString, QString> Campos;
  bool ParceiroObrigatorio = true;  // the partner line looks required
  bool MedicoObrigatorio = false;   // CODPARCREDESPACHO required (doctor)
  bool CondicaoMedicoAtiva = false; // the doctor markers of the forwarding lookup are removed
};
TRotulosResumo RotulosResumo(const TLetraResumo& letra, const TParamResumo& p, const TContextoResumo& ctx);

// A menu entry or button as the creation leaves it. Entries are keyed by
// their caption as designed (the component keeps that caption until
// Caption says otherwise); buttons and entries without a caption of their
// own by their component name (btnExpedicao, btnImpostos, btnRateio,
// mnuRateio, btnAprovacao, btnRelatorio, btnRecalculaCustos).
struct TEntradaResumo {
  bool Existe = true;  // false: freed
  bool Visivel = true;
  bool Habilitado = true;
  QString Caption;     // empty: unchanged
  QString Atalho;      // "F5"; "-" removes the shortcut; empty: unchanged
};
// podeIncluirLetra: whether the user may insert in the header of another
// letter (the billing and transformation entries follow that right).
QMap<QString, TEntradaResumo> EntradasResumo(const TLetraResumo& letra, const TParamResumo& p,
                                             const TContextoResumo& ctx,
                                             const std::function<bool(QChar)>& podeIncluirLetra);

// ---- other databases' texts -------------------------------------------------------

// Some header queries are stored in the SQL Server form and rewritten at
// creation for Oracle and Firebird/InterBase. Our two engines run their own
// portable texts; these rewrites are kept as text only, so that the stored
// forms and what each database makes of them stay fixed.
struct TConsultasDialetoResumo {
  QMap<QString, QStringList> Consultas;  // query name -> its lines
  // The tag of quedTGFTPV: the index of its author-group line (the line the
  // negotiation-type filter replaces later); -1 when not marked.
  int LinhaGrupoAutor = -1;
};
// The stored (SQL Server) texts of the queries rewritten below: the
// negotiation-type list quedTGFTPV, the days without sale queParcSemVenda,
// the note count queQtdNotas, the pending orders quePedPendentes, the
// freight-order search, check, value and lookup (queBuscaPedFrete,
// queVerificaPedFrete, queValorPedFrete, quePedFrete), the two agronomic
// prescription counts (queQtdReceitas, queQtdReceitasItens) and the pick list
// queSelecao.
TConsultasDialetoResumo ConsultasOriginaisResumo();
// The texts as the creation leaves them on Oracle.
TConsultasDialetoResumo ConsultasResumoOracle();
// The texts as the creation leaves them on Firebird/InterBase.
TConsultasDialetoResumo ConsultasResumoFirebird();

// ---- rights -------------------------------------------------------------------

struct TDireitosResumo {
  bool PodeIncluir = false;
  bool PodeAlterar = false;
  bool PodeExcluir = false;
  bool PodeEspeciais = false;
  bool PodeProp = false;
};
// The logged user's rights on a letter's header (PegaAcessoForm of its form
// key).
TDireitosResumo DireitosResumo(TDmTSI& dm, QChar letra);

// The menu code (rights tree) of a letter's header: the centrals' entry
// that opens it, or the code of ours in subsystem 8's range for the letters
// no central opens (Q, K, M). 0 for a letter outside LetrasResumo().
int CodigoMenuResumo(QChar letra);
// Registers the letters no central opens in the menu model.
void RegistraTelasResumo(TModeloMenu& modelo);
