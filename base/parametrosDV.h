#pragma once
// The settings of our own that live in TSIPAR (general row, CODUSU 0), all
// in one place with their defaults: the keys are reused by name wherever a
// module reads them. Keys start with "DV_" so that they never meet a key of
// the stock parameter list.
#include <QString>

class TDmTSI;

namespace dv {

// Text of the scrambling of trigger texts: "key;multiplier;sum".
inline constexpr const char* kEmbaralhaTrigger = "DV_EMBTRIGGER";
// Logical: collection users are chosen per partner (TGFPAR.CODUSUCOBR); "N".
inline constexpr const char* kCobrancaPorParceiro = "DV_COBRPORPARC";
// Integer: the price-table rule of TDmEst::ObtemNuTab (0 to 9); 0.
inline constexpr const char* kRegraTabela = "DV_REGRATAB";
// Text: the rule's query, one SELECT whose first column is a price-table
// code (TGFTAB.CODTAB) and whose parameters the rule names; empty.
inline constexpr const char* kRegraTabelaSql = "DV_REGRATABSQL";
// Logical: FTP uploads use passive data connections, for networks that let
// no connection in to the workstation; "N" (active).
inline constexpr const char* kFtpPassivo = "DV_FTPPASSIVO";
// Logical: a purchase whose operation type asks for sample reports
// generates the samples of its lots (TGFRAM); "S".
inline constexpr const char* kAmostrasLote = "DV_AMOSTRALOTE";
// Logical: lot status is controlled on stock rows; "N".
inline constexpr const char* kStatusLote = "DV_STATUSLOTE";
// Logical: item totals are truncated instead of rounded; "N".
inline constexpr const char* kTruncaTotalItem = "DV_TRUNCTOTITE";
// Logical: services with a zero unit price stay out of service counts; "N".
inline constexpr const char* kServicoZero = "DV_SERVZERO";
// Logical: note items of lot-report products may go without a lot (their
// lots are asked when the lot report prints); "N".
inline constexpr const char* kLaudoSemLote = "DV_LAUDOSEMLOT";
// Logical: a stock shortage that may be released is asked as a release
// request (TSILIB) and waits for it; "S". With "N" it is refused at once.
inline constexpr const char* kLiberacaoEmTSILIB = "DV_LIBTSILIB";
// Logical: the managerial ICMS of margin expressions goes through the
// database function TVL_getVlrREA; "N".
inline constexpr const char* kICMSREA = "DV_ICMSREA";
// Logical: purchases (TIPMOV "C") with a sender and a destination partner
// take their ICMS cities from the two partners, as sales do; "N".
inline constexpr const char* kRemetenteDestinoCompra = "DV_REMDESTCPA";
// Integer: above 0 the serial rows of products stand for placement dates
// (the serial checks of a confirmation then speak of placement dates); 0.
inline constexpr const char* kModoDataVeiculacao = "DV_DATAVEICUL";
// Logical: serials of products that use smart cards (TGFPRO.UTILSMARTCARD
// "S", control by serial number) carry their card's number; "N".
inline constexpr const char* kOpcaoSmartCard = "DV_SMARTCARD";
// Text: the note company pairs "CODEMP/CODEMPNEGOC", separated by commas,
// whose alternative-unit labels show the product's complement instead of
// its description; "1/501".
inline constexpr const char* kEtiquetaComplemento = "DV_ETQCOMPL";

// Text: the states (letters, separated by commas) whose carriers may share a
// state registration with another partner; empty.
inline constexpr const char* kUFsTransportadoraIERepetida = "DV_UFTRANSPIE";

// Integer: the price-table selection mode of the partner registrations
// (4: the short registration shows the partner's price table when
// APRESTABF2 is "S"); 0.
inline constexpr const char* kModoSelecaoTabela = "DV_MODOSELTAB";

// Integer: the largest supplier NF-e file (bytes) the XML import reads;
// 0 or missing: 10 MB.
inline constexpr const char* kTamanhoMaximoXmlNFe = "DV_XMLNFEMAX";

// Integer: the outside warehouse's client code of load orders and purchase
// returns (CD_CLIENTE); 3665.
inline constexpr const char* kClienteWis = "DV_CLIENTEWIS";

// Text: the folder every print model (TGFMON.CAMINHO) brought in by the
// note import must lie in; empty: the program folder's "modelos".
inline constexpr const char* kPastaModelos = "DV_PASTAMODELOS";
// Text: the folder the EDI files of notes are written under (a TOP's
// CAMINHOEDI is a folder inside it); empty: the program folder's "edi".
inline constexpr const char* kPastaEDI = "DV_PASTAEDI";

// Logical: the passphrase of the point of sale's signing key is read from
// the parameter ECFCHAVE (scrambled) instead of the station's own file; "N".
inline constexpr const char* kPafChaveBanco = "DV_PAFCHAVEBCO";
// Text: the scrambling of ECFCHAVE and of the developer's file,
// "key;multiplier;sum" (the schema writes the installation's numbers).
inline constexpr const char* kPafEmbaralha = "DV_PAFEMBARALHA";

// Installation options of the modules (logical, "N" unless set): the
// screens read them and switch columns, menu items and rules on or off.
inline constexpr const char* kModuloWMS = "DV_MODWMS";            // warehouse management
inline constexpr const char* kModuloWis = "DV_MODWIS";            // the outside warehouse system
inline constexpr const char* kModuloOtica = "DV_MODOTICA";        // optical shop
inline constexpr const char* kModuloPreVenda = "DV_MODPREVENDA";  // point-of-sale pre-sales
inline constexpr const char* kModuloNFe = "DV_MODNFE";            // electronic invoice
inline constexpr const char* kModuloNFSe = "DV_MODNFSE";          // electronic service invoice
inline constexpr const char* kModuloArmazem = "DV_MODARMAZEM";    // grain storage
inline constexpr const char* kModuloSementes = "DV_MODSEMENTES";  // seed purchases
inline constexpr const char* kModuloTelemarketing = "DV_MODTELEMKT";
inline constexpr const char* kModuloProjetos = "DV_MODPROJETOS";
inline constexpr const char* kModuloGarantia = "DV_MODGARANTIA";  // guarantee contracts
inline constexpr const char* kModuloSafra = "DV_MODSAFRA";        // crop contracts
inline constexpr const char* kModuloNegociacao = "DV_MODNEGOC";
inline constexpr const char* kModuloEPI = "DV_MODEPI";            // protective equipment
inline constexpr const char* kModuloAgrupaBoleto = "DV_MODAGRBOL";  // grouped boletos
inline constexpr const char* kModuloProducao = "DV_MODPRODUCAO";
inline constexpr const char* kModuloFinanciamento = "DV_MODFINANC";  // financing through finance companies
inline constexpr const char* kModuloCN48 = "DV_MODCN48";  // recent sales per partner in the price query
inline constexpr const char* kModuloVeiculos = "DV_MODVEICULOS";
inline constexpr const char* kOpcaoModoLocal = "DV_MODOLOCAL";    // location mode of stock
inline constexpr const char* kOpcaoProdutorRural = "DV_PRODRURAL";  // rural producer: active principles, dosages
inline constexpr const char* kOpcaoCaixas = "DV_CAIXAS";            // gallons packed in boxes
// Whole numbers (text): the product whose batches name gallons ("1"), and
// the locations of classification 1 ("1001") and 2 ("1002"); any other
// location is classification 3.
inline constexpr const char* kGalaoProduto = "DV_GALAOPRODUTO";
inline constexpr const char* kGalaoLocal1 = "DV_GALAOLOCAL1";
inline constexpr const char* kGalaoLocal2 = "DV_GALAOLOCAL2";
inline constexpr const char* kModuloLiberacaoLimites = "DV_MODLIBLIM";  // limit-release control
inline constexpr const char* kOpcaoFaturamentoDireto = "DV_FATDIRETO";  // direct invoicing of orders
// Text, per user (the user's own TSIPAR row wins over the general one): an
// SQL condition over the note header (alias CAB) that an administrator sets
// to narrow the note lists a user sees; empty. Checked once at login.
inline constexpr const char* kRestricaoNotas = "DV_RESTRNOTAS";
// Text: the path of the data collector's transfer utility, started after an
// order is exported to the collector's file; empty (no utility configured).
inline constexpr const char* kProgramaColetor = "DV_PROGCOLETOR";
// Text: the TOP codes, separated by commas, whose notes need a cotton HVI
// report (TGFHVI) for every item before they are confirmed; empty.
inline constexpr const char* kTOPsLaudoHVI = "DV_TOPSLAUDOHVI";
// Text: the folder the product pictures named by TGFPRO.ENDIMAGEM must lie
// in for the checking window to show them; empty: only stored pictures.
inline constexpr const char* kPastaImagensProduto = "DV_PASTAIMAGENS";
// Text: the display masks of the hierarchical codes ("9.99.9999;0": digit
// places "9" or "a", other characters separate levels, edit-mask options
// after ";"; the code width is the count of digit places). Empty, or a mask
// without digit places or longer than 30 characters: codes show plainly.
inline constexpr const char* kMascaraGrupoProduto = "DV_MASCGRUPRO";
inline constexpr const char* kMascaraLocal = "DV_MASCLOCAL";
inline constexpr const char* kMascaraCentroCusto = "DV_MASCCENCUS";
inline constexpr const char* kMascaraNatureza = "DV_MASCNATUR";
inline constexpr const char* kMascaraProjeto = "DV_MASCPROJ";
inline constexpr const char* kMascaraDepartamento = "DV_MASCDEPTO";
inline constexpr const char* kMascaraRegiao = "DV_MASCREGIAO";
inline constexpr const char* kMascaraGrupoRelacionamento = "DV_MASCGRUREL";
inline constexpr const char* kMascaraTipoParceiro = "DV_MASCTIPPARC";
inline constexpr const char* kMascaraListaServico = "DV_MASCLST";

}  // namespace dv

// The module options above as the central data module keeps them.
struct TModulosDV {
  bool WMS = false, Wis = false, Otica = false, PreVenda = false, NFe = false, NFSe = false, Armazem = false,
       Sementes = false, Telemarketing = false, Projetos = false, Garantia = false, Safra = false,
       Negociacao = false, EPI = false, AgrupaBoleto = false, Producao = false, Veiculos = false,
       ModoLocal = false, LiberacaoLimites = false, FaturamentoDireto = false;
};

// The values of the keys above that the central data module keeps for the
// run (TDmTSI::ChavesDV, loaded after connecting and again on demand).
struct TChavesDV {
  int RegraTabela = 0;
  QString RegraTabelaSql;
  bool ControlaStatusLote = false;
  bool TruncaTotalItem = false;
  bool ServicoZeroForaContagem = false;
  bool LaudoSemLote = false;
  bool LiberacaoEmTSILIB = true;
  bool ICMSREA = false;
  TModulosDV Modulos;
};
