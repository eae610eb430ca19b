/*
 * Builds and runs the item grid of a commercial note for a products, services or raw-materials
 * tab. The constructor creates the dataset, its statements, hooks, menu and grid; Configura then
 * shapes columns and SQL for the movement type, applies the user's stored layout and opens the
 * list through AbreItens. Posting a row goes through AntesDeGravar, which checks it and, on line,
 * opens the transaction the write belongs to; with cached updates the rows wait for
 * popSalvarClick, which stores them as one unit. Column state lives in estadoCampos_ and Tags, so
 * it survives closing and reopening the dataset.
 */
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/notes/dmNumeracao.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <optional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmImpostosProdutoEmpresa.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "base/servicos/IFrmConsProd.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmNotaItensGrade {

// Null while the main data module does not exist. The parameter readers, the layout routines and
// the constructor test this pointer and fall back to empty or zero values, so the grid can be
// built without a database session behind it.
TDmTSI* Dm() { return TfrmNotaItensGrade::DmAtivo(); }
// Tied to the existence of the main data module, because DmEst() is called just when DmTSIExiste()
// says yes. Callers must test for null: ReferenciaSetText, for one, takes product 0 when this is
// null.
TDmEstComercial* Est() { return DmTSIExiste() ? &DmEst() : nullptr; }

// The parameters of the tab: key, kind and the value a missing key has.
// Logical keys are on with "S"; those marked on unless "N" are on when
// missing. Read once per sub-form, in this order, and listed for
// "Parâmetros dos Itens...".
enum class TipoParam { Logico, LogicoSalvoN, Inteiro, Texto, Decimal };
// One row of the parameter table. padrao is used by LeParametros for the Texto kind alone, when
// the stored text is blank; for the other kinds the empty string here is a filler that is not
// read.
struct TParam {
  const char* chave;
  TipoParam tipo;
  const char* padrao;  // texts only
};
// A key must be listed here with its right kind before it is asked for through Ligado, Inteiro or
// Texto, since LeParametros fills lidos_ from this table. The kind decides what a missing key
// means: REPETELOCALANT is LogicoSalvoN and so is on when absent, while UTILIZALOCAL is Logico and
// so is off. A key may also be read directly in another kind, as Configura does with
// EDITMPSOMPRECO.
constexpr TParam kParametros[] = {
    {"LOCAISBLOQTRANS", TipoParam::Texto, ""},    {"LOTEDTVAL", TipoParam::Logico, ""},
    {"INIBESELECUSOPD", TipoParam::Logico, ""},   {"VALESTMULT", TipoParam::Logico, ""},
    {"PRECOTOP", TipoParam::Logico, ""},          {"COMBUSTIVEL", TipoParam::Logico, ""},
    {"MULTVLRPRC", TipoParam::Logico, ""},        {"RECDESCTPV", TipoParam::Logico, ""},
    {"EMPCSTTRANS", TipoParam::LogicoSalvoN, ""}, {"REPETECONTANT", TipoParam::LogicoSalvoN, ""},
    {"REPETELOCALANT", TipoParam::LogicoSalvoN, ""}, {"PERCSEMIMP", TipoParam::Logico, ""},
    {"TAXINCCUST", TipoParam::Logico, ""},        {"ARREDDESCITE", TipoParam::Logico, ""},
    {"LOTAUTCENT", TipoParam::Logico, ""},        {"EDITVLRUNITPAD", TipoParam::Logico, ""},
    {"EDITVLRUNITLIQ", TipoParam::Logico, ""},    {"TRANSFDIGQTDVLR", TipoParam::Logico, ""},
    {"ICMSPANASMPS", TipoParam::Logico, ""},      {"DECDESC2", TipoParam::Logico, ""},
    {"HABFLV", TipoParam::Logico, ""},
    {"CALCIMPMP", TipoParam::LogicoSalvoN, ""},   {"EDITLOTEMPCPA", TipoParam::LogicoSalvoN, ""},
    {"PERMITEVLRDEV", TipoParam::Logico, ""},     {"EDITMP", TipoParam::Inteiro, ""},
    {"TOPFECHALOTE", TipoParam::Texto, ""},       {"RECPRECOTPV", TipoParam::Inteiro, ""},
    {"UTILIZACONTROLE", TipoParam::Logico, ""},   {"UTILIZALOCAL", TipoParam::Logico, ""},
    {"INDUSTVID", TipoParam::Logico, ""},         {"STEMBUT", TipoParam::Logico, ""},
    {"DESCPRO", TipoParam::LogicoSalvoN, ""},     {"AGRUPAPROD", TipoParam::Logico, ""},
    {"ENTERTAB", TipoParam::Logico, ""},          {"DESCINDENIZ", TipoParam::Logico, ""},
    {"DISTJDCONF", TipoParam::Logico, ""},        {"ACEITARVLRZERO", TipoParam::Logico, ""},
    {"ACEITARUNITZERO", TipoParam::LogicoSalvoN, ""}, {"ATUALESTSERV", TipoParam::LogicoSalvoN, ""},
    {"ACEITACSENHA", TipoParam::Logico, ""},      {"CUSTOPOREMP", TipoParam::Logico, ""},
    {"CUSTOPORLOC", TipoParam::Logico, ""},       {"CUSTOPORCONT", TipoParam::Logico, ""},
    {"PRECOPORLOC", TipoParam::Logico, ""},       {"PRECOPORCONT", TipoParam::Logico, ""},
    {"ATUALCUSINDEP", TipoParam::Logico, ""},     {"ACEITARPRODREP", TipoParam::Logico, ""},
    {"CTRLPSERV", TipoParam::Logico, ""},         {"GERSOLCOMPARC", TipoParam::Logico, ""},
    {"CALCCUSTOMEDCAF", TipoParam::LogicoSalvoN, ""}, {"SEPARARITEMCAB", TipoParam::Logico, ""},
    {"VORDALINE", TipoParam::Logico, ""},         {"QTDOBSITEM", TipoParam::Inteiro, ""},
    {"CODOBSGARANTIDO", TipoParam::Inteiro, ""},  {"CODPROREF", TipoParam::Inteiro, ""},
    {"CUSTODEC", TipoParam::Inteiro, ""},         {"TIPATUALTAB", TipoParam::Inteiro, ""},
    {"VALDESCMAX", TipoParam::Inteiro, ""},       {"ALIQDESC", TipoParam::Inteiro, ""},
    {"DTPATUCUST", TipoParam::Inteiro, ""},       {"JANPESQITE", TipoParam::Inteiro, ""},
    {"TOPQTDZERO", TipoParam::Inteiro, ""},       {"CODPRODARMCLI", TipoParam::Inteiro, ""},
    {"CODPRODBLOCLI", TipoParam::Inteiro, ""},    {"QTDMETROVIDRO", TipoParam::Decimal, ""},
    {"PERCACRESVIDRO", TipoParam::Decimal, ""},   {"TOPTRANSFIE", TipoParam::Inteiro, ""},
    {"TOPTRANSFIEDV", TipoParam::Inteiro, ""},    {"DESCRLOCAL", TipoParam::Texto, "Local"},
    {"DESCRREF", TipoParam::Texto, ""},           {"DESCRCOMPL", TipoParam::Texto, ""},
    {"_MQTD", TipoParam::Texto, "###,###,##0.00"}, {"_MVEN", TipoParam::Texto, "###,###,##0.00"},
    {"KEP-TIPOCUSTO", TipoParam::Inteiro, ""},    {"TOPPEDBENEF", TipoParam::Inteiro, ""},
    {"CODVOLPROIB", TipoParam::Texto, ""},        {"CONSPECAVINC", TipoParam::LogicoSalvoN, ""},
    // Read by the creation of the sub-form.
    {"LIGAUTORIG", TipoParam::Logico, ""},        {"EXECEXCL", TipoParam::Logico, ""},
    {"INFMINLOC", TipoParam::Logico, ""},         {"ATUALCOMITE", TipoParam::Logico, ""},
    {"ALTPRECIGUAL", TipoParam::Logico, ""},
    // Read by Configura.
    {"VALM3DTENT", TipoParam::Logico, ""},        {"DECPERCDESCCPA", TipoParam::Inteiro, ""},
    {"EDITMPSOMPRECO", TipoParam::Inteiro, ""},   {"EDITMPSOMAEXT", TipoParam::Logico, ""},
    {"DESCPROG", TipoParam::Logico, ""},          {"QTDITENSCPA", TipoParam::Inteiro, ""},
    {"RUDUDOTNS", TipoParam::Inteiro, ""},        {"TOPCONSIGV", TipoParam::Texto, ""},
    {"TOPCONSIGC", TipoParam::Texto, ""},         {"ORDITENSCENTR", TipoParam::Logico, ""},
    {"TEMMPTRAN", TipoParam::Logico, ""},         {"TEMMPREQ", TipoParam::Texto, ""},
    {"TEMMPCOMPRA", TipoParam::Logico, ""},       {"TEMMPVENDA", TipoParam::Logico, ""},
    // Read by the product choice, the price lookup and the value fields.
    {"BLOQVLRMENORTAB", TipoParam::Logico, ""},   {"DESCFOB", TipoParam::Logico, ""},
    {"PERCDESCFOB", TipoParam::Logico, ""},       {"TOPFLEX", TipoParam::Texto, ""},
    {"TPVFLEX", TipoParam::Texto, ""},            {"CALCPRECICMS", TipoParam::Logico, ""},
    {"UNIDALTERNM3", TipoParam::Texto, ""},       {"UNIDALTERNM2", TipoParam::Texto, ""},
    {"COPCAROBS", TipoParam::Logico, ""},
    // The weight of one sack in kilograms (a setting of ours; 60 when not
    // set, see below).
    {"DV_PESOSACA", TipoParam::Decimal, ""},
    {"DESCBONIF", TipoParam::Logico, ""},       {"ACEITARPRODREPE", TipoParam::Logico, ""},
    {"SERVFRET", TipoParam::Texto, ""},         {"RECALCCFOGAR", TipoParam::Logico, ""},
    {"PLANDERUVOTE", TipoParam::Logico, ""},    {"EDITMPSOMCUSTO", TipoParam::Logico, ""},
    // Read by the raw-material, order-link, lot and deletion rules.
    {"EDITMPEXPLOD", TipoParam::Logico, ""},    {"ACEITACACIMA", TipoParam::Logico, ""},
    {"ACEITAFATACIMA", TipoParam::Logico, ""},  {"LOTAUTKIT", TipoParam::Logico, ""},
    {"LOTEINFO", TipoParam::Logico, ""},        {"LOTEDTFAB", TipoParam::Logico, ""},
    {"PERPRODVENC", TipoParam::Logico, ""},
    {"SALDOFLEXPEDIDO", TipoParam::Logico, ""}, {"EXTGARANTOBRIG", TipoParam::Logico, ""},
    {"KEP-CUSTOVEMMP", TipoParam::Logico, ""},
};

// A comma list of TOP codes as a set of whole codes ("0" and blanks left out).
QSet<qint64> ConjuntoTOPs(const QString& lista) {
  // Parts that do not parse as a whole number are dropped silently, so one bad entry does not
  // spoil the rest. For example "10, 0,abc,12" gives {10, 12}: the blank before 0 is trimmed, 0 is
  // refused by the test and "abc" leaves ok false. Keeping 0 out matters because a note without an
  // operation type converts to 0 and must not match the list.
  QSet<qint64> tops;
  for (const QString& parte : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 top = parte.trimmed().toLongLong(&ok);
    if (ok && top != 0) tops.insert(top);
  }
  return tops;
}

// The fields of the item dataset: caption, display format, and whether they
// are calculated, read-only, hidden or fixed (tag 1) as designed.
enum : unsigned { kCalc = 1, kRO = 2, kOculto = 4, kFixo = 8, kTexto = 16 };
// Flags are bits and are tested one by one: Referencia carries kCalc | kFixo | kTexto, which is 1
// + 8 + 16 = 25. The texts are stored as plain UTF-8 literals, hence fromUtf8 for titulo and
// fromLatin1 for the ASCII name and format where the constructor copies them.
struct TCampo {
  const char* nome;
  const char* titulo;
  const char* formato;
  unsigned flags;
};
// The order of these rows is the default column order, because the constructor appends the names
// to OrdemCampos as it walks the table. A calculated entry becomes a calculated field only if
// TGFITE has no column of that name (see CriaCampos). An entry also marks a column as known to the
// grid; an untitled column that is not listed gets hidden when the fields are defined.
constexpr TCampo kCampos[] = {
    {"PENDENTE", "Pendente", "", 0},
    {"Referencia", "Referência", "", kCalc | kFixo | kTexto},
    {"CODPROD", "Produto", "", kFixo},
    {"DESCRICAO", "Descrição", "", kCalc | kRO | kTexto},
    {"COMPLDESC", "Complemento", "", kCalc | kRO | kTexto},
    {"CODVOL", "Unidade", "", 0},
    {"QTDNEG", "Quantidade", "###,##0.00", 0},
    {"VLRUNIT", "Valor Unitário", "", 0},
    {"VLRTOT", "QTD x VLR", "", 0},
    {"VLRDESC", "Desconto", "", 0},
    {"PERCDESC", "% Desc.", "#0.00", kFixo},
    {"CODLOCALORIG", "Local", "", kFixo},
    {"CODLOCALDEST", "Local Destino", "", kCalc},
    {"CONTROLE", "Controle", "", kFixo},
    {"CONTROLEDEST", "Controle Destino", "", kCalc | kTexto},
    {"BASEIPI", "Base do IPI", "###,##0.00", 0},
    {"VLRIPI", "Valor do IPI", "###,##0.00", 0},
    {"BASEICMS", "Base do ICMS", "###,##0.00", 0},
    {"VLRICMS", "Valor do ICMS", "###,##0.00", 0},
    {"BASESUBSTIT", "Base de Substituição", "###,##0.00", 0},
    {"VLRSUBST", "Valor de Substituição", "###,##0.00", 0},
    {"OBSERVACAO", "Observação", "", 0},
    {"QTDENTREGUE", "Qtde Entregue", "###,##0.00", kRO},
    {"Tot-Desc", "Tot-Desc", "#,###,##0.00", kCalc},
    {"CODVEND", "Vendedor", "", 0},
    {"CODEXEC", "Executante", "", 0},
    {"CODCFO", "CFOP", "", 0},
    {"VLRLIQ", "Vlr.Unit.Líq.", "", kCalc | kRO},
    {"VLRREPRED", "Desc.Red.Base", "", kRO},
    {"VLRDESCBONIF", "Bonificação", "#,###,##0.00", 0},
    {"ATUALESTOQUE", "Atualiza Estoque", "", kOculto},
    {"RESERVA", "Reserva", "", kOculto},
    {"CODEMP", "Cód.Empresa", "", 0},
    {"QTDCONFERIDA", "Quantidade Conferida", "###,##0.00", kOculto},
    {"VLRCUS", "Preço/Custo", "#,###,##0.00", kRO},
    {"NUNOTA", "Número Único", "", kOculto},
    {"SEQUENCIA", "Sequência", "", kRO},
    {"STATUSNOTA", "", "", kOculto},
    {"NUTAB", "", "", kOculto},
    {"USOPROD", "Uso", "", 0},
    {"CODOBSPADRAO", "", "", kOculto},
    {"ALIQICMS", "Alíq.ICMS", "0.00", kRO},
    {"ALIQIPI", "Alíq.IPI", "0.00", kRO},
    {"CODTRIB", "Cód.Tributação(CST)", "", kRO},
    {"VlrUnitPadrao", "Vlr.Unid.Padrão", "", kCalc | kOculto},
    {"M3", "Metro Cúbico", "", kRO},
    {"RefForn", "Referência Forn.", "", kCalc | kFixo | kTexto},
    {"PERCDESCBONIF", "% Desc.Bonif.", "##0.00", 0},
    {"ALIQICMSRED", "Alíq.ICMS Red", "0.00", kOculto},
    {"PESOLIQ", "Peso Líquido", "#,###,##0.0000", kCalc},
    {"PESOBRUTO", "Peso Bruto", "#,###,##0.0000", kCalc},
    {"CUSTO", "Custo", "", kOculto},
    {"BASESUBSTSEMRED", "", "", kOculto},
    {"CODGRUPOPROD", "Cód.Grupo", "", kCalc | kRO},
    {"CODUSU", "", "", kOculto},
    {"DTALTER", "", "", kOculto},
    {"VLRDESCPE", "Desc./Acrésc.Pé da Nota", "#,###,##0.00", kCalc | kRO},
    {"VLRLIQPE", "Vlr.Tot.-Desc./Acrésc.Pé da Nota", "", kCalc | kRO},
    {"SOLCOMPRA", "Solicitação de Compras", "", 0},
    {"TERCEIROS", "Terceiros", "", kRO},
    {"ATUALESTTERC", "Estoque Terc.", "", kRO},
    {"ENDIMAGEM", "Imagem da Peça", "", 0},
    {"ALTURA", "Altura", "#0.00", 0},
    {"LARGURA", "Largura", "#0.00", 0},
    {"ESPESSURA", "Espessura", "#0.00", kRO},
    {"CODCAV", "", "", kOculto},
    {"CODPROC", "Cód.Processo", "", kOculto},
    {"QTDPECA", "Qtd.Peças", "###,##0.00", 0},
    {"PRECOBASE", "Preço Base", "#0.00", kRO},
    {"VLRRETENCAO", "Vlr.Retenção", "#0.00", kRO},
    {"VLRACRESCDESC", "Acréscimo/Desconto", "#0.00", kRO},
    {"CSTIPI", "C.S.T. IPI", "", kRO},
    {"PERCCOM", "% Com.Vendedor", "#0.00", kRO},
    {"VLRCOM", "Vlr.Com.Vendedor", "#,###,##0.00", kRO},
    {"PERCCOMGER", "% Com.Gerente", "#0.00", kRO},
    {"VLRCOMGER", "Vlr.Com.Gerente", "#,###,##0.00", kRO},
    {"ALTPRECO", "Altera Preço Igual", "", 0},
    {"QTDFIXADA", "Qtde.Fixada", "#0.00", kRO},
    {"QTDWMS", "Qtde Enviada WMS", "", kRO},
    {"BASICMMOD", "Mod.Base ICMS", "", kRO},
    {"BASICMSTMOD", "Mod.Base ICMS ST", "", kRO},
    {"MARCA", "Marca", "", kCalc | kRO | kTexto},
    {"NCM", "NCM", "", kCalc | kRO | kTexto},
    {"QTDFAT", "Qtd.Combustível", "###,##0.00", kOculto},
    {"BASESTUFDEST", "Base ST UF Dest.", "###,##0.00", 0},
    {"VLRICMSUFDEST", "Valor ICMS UF Dest.", "###,##0.00", 0},
    {"BASESTANT", "Base ST Operação Anterior", "###,##0.00", 0},
    {"GRUPOTRANSG", "", "", kOculto},
    {"CODPROMO", "Cód.Promoção", "", kRO},
    {"VLRPROMO", "Vlr.Promoção", "###,##0.00", kRO},
    {"PRECOBASEQTD", "Preço Base Flex Qtd", "", kOculto},
    {"RETDATACRITICA", "Restrição Data Critica", "", 0},
    {"PERCPUREZA", "% Pureza", "", kRO | kOculto},
    {"PERCGERMIN", "% Germinação", "", kRO | kOculto},
    {"VLRPTOPUREZA", "Vlr.Ponto Pureza", "", 0},
    {"NUPROMOCAO", "Nro.Ún.Desc.Prom.", "", kRO},
    {"STATUSLOTE", "Status do Lote", "", 0},
    {"QTDVOL", "Base Cálc.Amostragem", "", 0},
    {"SERIEINICIAL", "Série Inicial", "", kFixo},
    {"SERIEFINAL", "Série Final", "", kFixo},
    {"CODANTECIPST", "Cód.Antecipação ST", "", 0},
    {"VLRUNITDOLAR", "Vlr.Unitário em Dólar", "###,##0.00", kRO},
    {"PESO", "Qtd. em Kg", "###,##0.00", 0},
    {"VLRTOTDOLAR", "Vlr.Total em Dólar", "###,##0.00", kCalc | kRO},
    {"QTDSACAS", "Qtd.Sacas", "###,##0.00", kCalc | kRO},
    {"NUMPEDIDO2", "Número Pedido", "", 0},
    {"SEQPEDIDO2", "Seq. no Pedido", "", 0},
    {"DTINICIO", "Dt.Prev.Entrega", "dd/mm/yyyy", kOculto},
    {"CSOSN", "Cód.Sit.Op.SN", "", kRO},
    {"CODCFPS", "Cód. CFPS", "", 0},
    {"ALIQISS", "Alíq. ISS", "", 0},
    {"BASEISS", "Base ISS", "", 0},
    {"VLRISS", "Valor ISS", "", 0},
    {"VLRTROCA", "Valor da Troca", "###,##0.00", kRO},
    {"VlrEmUn", "Valor em Unidade", "", kCalc},
    {"PERCTROCA", "% da Troca", "", 0},
    {"SEQUENCIAFISCAL", "Seq.Fiscal", "", kRO},
};

// The columns updITE writes besides the key, in the stored row's order; the
// insert writes them all (the ISS columns included), as the modify does.
constexpr const char* kColunasGravadas[] = {
    "NUTAB", "CODEMP", "CODPROD", "CODLOCALORIG", "CONTROLE", "USOPROD", "CODCFO", "QTDNEG", "VLRUNIT", "VLRTOT",
    "VLRCUS", "BASEIPI", "VLRIPI", "BASEICMS", "VLRICMS", "VLRDESC", "PERCDESC", "BASESUBSTIT", "VLRSUBST",
    "PENDENTE", "CODVOL", "CODTRIB", "ATUALESTOQUE", "OBSERVACAO", "RESERVA", "STATUSNOTA", "CODOBSPADRAO",
    "ALIQICMS", "ALIQIPI", "CODVEND", "CODEXEC", "VLRDESCBONIF", "PERCDESCBONIF", "VLRREPRED", "CUSTO", "M3",
    "ALIQICMSRED", "BASESUBSTSEMRED", "CODUSU", "DTALTER", "SOLCOMPRA", "TERCEIROS", "ATUALESTTERC", "ENDIMAGEM",
    "ALTURA", "LARGURA", "ESPESSURA", "CODCAV", "CODPROC", "QTDPECA", "PRECOBASE", "PRECOBASEQTD", "VLRRETENCAO",
    "VLRACRESCDESC", "CSTIPI", "ALTPRECO", "QTDFIXADA", "QTDWMS", "BASICMMOD", "BASICMSTMOD", "PERCCOM", "VLRCOM",
    "PERCCOMGER", "VLRCOMGER", "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT", "QTDFAT", "GRUPOTRANSG", "CODPROMO",
    "VLRPROMO", "PERCPUREZA", "PERCGERMIN", "VLRPTOPUREZA", "RETDATACRITICA", "NUPROMOCAO", "QTDVOL",
    "SERIEINICIAL", "SERIEFINAL", "CODANTECIPST", "VLRUNITDOLAR", "PESO", "DTINICIO", "STATUSLOTE", "NUMPEDIDO2",
    "SEQPEDIDO2", "CSOSN", "ALIQISS", "BASEISS", "VLRISS", "CODCFPS", "SEQUENCIAFISCAL"};

// The item SQL as designed; Configura appends the tab's conditions.
QStringList SqlItensDesenhado() {
  return {QStringLiteral("SELECT *"),         QStringLiteral("/*alterado no fonte*/"),
          QStringLiteral("--"),               QStringLiteral("/*ORDENAR1*/"),
          QStringLiteral("/*ORDENAR2*/"),     QStringLiteral("/*ORDENAR3*/"),
          QStringLiteral("/*ORDENARCODGRUPOPROD*/"), QStringLiteral("FROM TGFITE I"),
          QStringLiteral("/*ORDENAR4*/"),     QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
          QStringLiteral("AND I.SEQUENCIA > 0"), QStringLiteral("/*ORDENAR5*/")};
}

// Holds accented characters, so it has to be turned into a QString with fromUtf8, as TravaNota
// does.
const char kNotaConfirmada[] = "A nota foi CONFIRMADA enquanto você digitava.";

// The cells an item is typed in, in the order a person types them.
const char* const kOrdemDigitacao[] = {"CODPROD", "QTDNEG", "VLRUNIT"};

// The item grid: Tab and Shift+Tab from a cell of the typing order go to
// the next (previous) cell of that order that can be typed, past the
// description, complement and unit between them; from any other cell they
// move as in every grid.
class GradeItens : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  // Runs for Tab and Shift+Tab, which Qt passes as MoveNext and MovePrevious. An invalid index
  // from CelulaDaOrdem means that the typing order has no answer here, and the default movement of
  // the table view takes over, so the cursor does not get stuck at either end of the order.
  QModelIndex moveCursor(CursorAction acao, Qt::KeyboardModifiers modificadores) override {
    if (acao == MoveNext || acao == MovePrevious) {
      const QModelIndex alvo = CelulaDaOrdem(acao == MoveNext);
      if (alvo.isValid()) return alvo;
    }
    return QTableView::moveCursor(acao, modificadores);
  }

 private:
  // Looks the column up by field name each time because the column order is the user's own and
  // changes with the stored layout. Gives -1 when the model is of another type or the field has no
  // column; callers must treat that as "not there", as it is no valid column number.
  int Coluna(const char* campo) const {
    auto* m = qobject_cast<db::GridModel*>(model());
    if (!m) return -1;
    for (int c = 0; c < m->columnCount(); ++c)
      if (const db::Field* f = m->FieldAt(c); f && f->FieldName() == QLatin1String(campo)) return c;
    return -1;
  }
  // Finds the current cell's place in kOrdemDigitacao and walks from there in the asked direction.
  // On CODPROD going forward, the candidates are QTDNEG and then VLRUNIT; if QTDNEG is read-only
  // the walk lands on VLRUNIT. It does not wrap: past either end, or from a column outside the
  // order, it returns an invalid index and moveCursor falls back.
  QModelIndex CelulaDaOrdem(bool adiante) const {
    const QModelIndex atual = currentIndex();
    if (!atual.isValid()) return {};
    const int n = static_cast<int>(std::size(kOrdemDigitacao));
    int i = 0;
    while (i < n && Coluna(kOrdemDigitacao[i]) != atual.column()) ++i;
    // i reached the end of the list, so the current column is not one of the typed ones.
    if (i == n) return {};
    for (int j = adiante ? i + 1 : i - 1; j >= 0 && j < n; j += adiante ? 1 : -1) {
      const int c = Coluna(kOrdemDigitacao[j]);
      if (c < 0 || isColumnHidden(c)) continue;
      const QModelIndex celula = model()->index(atual.row(), c);
      // Editability is asked of the model for this very row, since the read-only state of the
      // fields changes with the product and the tab's set-up.
      if (celula.flags() & Qt::ItemIsEditable) return celula;
    }
    return {};
  }
};

}  // namespace frmNotaItensGrade
}  // namespace

// NUNOTA and SEQUENCIA are not in the list because they form the key. The installation's own AD_
// columns, which the constructor adds after checking the catalogue, are not in it either.
QStringList TfrmNotaItensGrade::ColunasGravadas() {
  QStringList r;
  for (const char* c : frmNotaItensGrade::kColunasGravadas) r << QString::fromLatin1(c);
  return r;
}

TDmTSI* TfrmNotaItensGrade::DmAtivo() { return DmTSIExiste() ? &DmTSI() : nullptr; }

// ---- creation -----------------------------------------------------------------------------

TfrmNotaItensGrade::TfrmNotaItensGrade(TTipoAba tipo, QWidget* pagina) : TfrmNotaItens(tipo, pagina), pagina_(pagina) {
  // The tab kind given here is a starting point: Configura receives the same two flags again and
  // overwrites them. The order of the constructor matters: the column state is filled before
  // CriaCampos and before the grid's model exists, and LeParametros must run before anything is
  // asked through Ligado.
  AbaServicos = tipo == TTipoAba::Servicos;
  AbaMateriaPrima = tipo == TTipoAba::MateriasPrimas;
  NomeItem = AbaServicos ? QStringLiteral("Serviço")
                         : (AbaMateriaPrima ? QStringLiteral("Matéria Prima") : QStringLiteral("Produto"));
  dsetSingle = new TTovQuery(this);
  dsetSingle->setObjectName(QStringLiteral("dsetSingle"));
  dsetSingle->SQL = frmNotaItensGrade::SqlItensDesenhado();
  // A plain ordering so that the dataset has a complete statement from the start; Configura
  // replaces the whole text with the one for its tab.
  dsetSingle->SQL << QStringLiteral("ORDER BY SEQUENCIA");

  // The statements of the item by its old key.
  updITE = new db::UpdateSQL(this);
  updITE->setObjectName(QStringLiteral("updITE"));
  QStringList sets, colunas, valores;
  QStringList gravadas;
  for (const char* c : frmNotaItensGrade::kColunasGravadas) gravadas << QString::fromLatin1(c);
  // The installation's own item columns the tab fills, when the item table
  // has them: measures (all three or none), suggested quantity.
  if (TDmTSI* dm = frmNotaItensGrade::Dm()) {
    // Asks the database catalogue instead of assuming the columns. Naming a column that TGFITE
    // lacks in the update or insert statement would make every store of an item fail.
    auto existe = [dm](const char* c) {
      return dm->dba.Catalog().ColumnExists(QStringLiteral("TGFITE"), QString::fromLatin1(c));
    };
    ItemComMedidas = existe("AD_MQTDE") && existe("AD_MLARG") && existe("AD_MCOMP");
    if (ItemComMedidas) gravadas << QStringLiteral("AD_MQTDE") << QStringLiteral("AD_MLARG") << QStringLiteral("AD_MCOMP");
    if (existe("AD_QTDSUGCOM")) gravadas << QStringLiteral("AD_QTDSUGCOM");
  }
  // One pass builds the three matching lists, so the n-th column and the n-th parameter of the
  // insert stay in step. For QTDNEG it yields "QTDNEG = :QTDNEG" for the update, "QTDNEG" for the
  // insert's columns and ":QTDNEG" for its values.
  for (const QString& n : gravadas) {
    sets << n + QStringLiteral(" = :") + n;
    colunas << n;
    valores << QLatin1Char(':') + n;
  }
  // Beside the columns the user changed (the data layer checks those), the
  // price and discount the item's totals were worked out from must still be
  // those stored: a header's discount spread or another user's store since
  // the item was read refuses this one instead of leaving a discount that
  // no longer fits the total.
  updITE->ModifySQL = {QStringLiteral("UPDATE TGFITE SET ") + sets.join(QStringLiteral(", ")),
                       QStringLiteral("WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA"),
                       QStringLiteral("AND COALESCE(VLRUNIT, 0) = COALESCE(CAST(:OLD_VLRUNIT AS DOUBLE PRECISION), 0)"),
                       QStringLiteral("AND COALESCE(PERCDESC, 0) = COALESCE(CAST(:OLD_PERCDESC AS DOUBLE PRECISION), 0)"),
                       QStringLiteral("AND COALESCE(VLRDESC, 0) = COALESCE(CAST(:OLD_VLRDESC AS DOUBLE PRECISION), 0)")};
  updITE->InsertSQL = {QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, ") + colunas.join(QStringLiteral(", ")) +
                           QLatin1Char(')'),
                       QStringLiteral("VALUES (:NUNOTA, :SEQUENCIA, ") + valores.join(QStringLiteral(", ")) +
                           QLatin1Char(')')};
  updITE->DeleteSQL = {QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :OLD_NUNOTA AND SEQUENCIA = :OLD_SEQUENCIA")};
  dsetSingle->UpdateObject = updITE;

  // The text has to end inside the WHERE clause, because Configura appends the tab's own
  // conditions to it so that the count covers the same kinds of item as the list. With AGRUPAPROD
  // on, Configura swaps in a version that counts distinct products.
  queCountITE = new db::Query(this);
  queCountITE->setObjectName(QStringLiteral("queCountITE"));
  queCountITE->SQL = {QStringLiteral("SELECT COUNT(1) as CONT"), QStringLiteral("FROM TGFITE"),
                      QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("AND SEQUENCIA > 0")};
  queOrigFat = new db::Query(this);
  queOrigFat->setObjectName(QStringLiteral("queOrigFat"));
  queOrigFat->SQL = {QStringLiteral("SELECT OFT.CODEMP"), QStringLiteral(", EMP.NOMEFANTASIA"),
                     QStringLiteral("FROM TGFOFT OFT"), QStringLiteral(", TSIEMP EMP"),
                     QStringLiteral("WHERE OFT.CODEMP = EMP.CODEMP"), QStringLiteral("AND OFT.CODUF = :CODUF"),
                     QStringLiteral("AND OFT.CODPROD = :CODPROD")};
  queOrigFat->AfterOpen = [this](db::DataSet&) { queOrigFatAfterOpen(); };
  // A 0 in CODEMP or CODLOCAL switches that condition off: company 0 with local 5 finds the
  // product's rows of local 5 in any company. CONTROLE has no such escape and is compared as
  // given, which is why an absent lot is written as one blank elsewhere in this unit.
  queTGFEst = new db::Query(this);
  queTGFEst->setObjectName(QStringLiteral("queTGFEst"));
  queTGFEst->SQL = {QStringLiteral("SELECT CODEMP, CODPROD, CODLOCAL, CONTROLE, DTVAL, CODBARRA, ESTOQUE, RESERVADO,"),
                    QStringLiteral("  PERCGERMIN, PERCPUREZA, DTFABRICACAO"),
                    QStringLiteral("FROM TGFEST"), QStringLiteral("WHERE CODPROD = :CODPROD"),
                    QStringLiteral("AND (:CODEMP = 0 OR CODEMP = :CODEMP)"),
                    QStringLiteral("AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL)"),
                    QStringLiteral("AND CONTROLE = :CONTROLE")};
  queTGFEst->RequestLive = true;  // the lot commands add and change stock rows
  queTGFEst->OnNewRecord = [this](db::DataSet&) { queTGFEstNewRecord(); };
  queAltServ = new db::Query(this);
  queAltServ->setObjectName(QStringLiteral("queAltServ"));
  queAltServ->SQL = {QStringLiteral("SELECT VEN.CODVEND, VEN.TIPVEND"), QStringLiteral("FROM TGFVEN VEN"),
                     QStringLiteral(", TSIUSU USU"), QStringLiteral("WHERE USU.CODUSU = :CODUSU"),
                     QStringLiteral("AND VEN.CODFUNC = USU.CODFUNC"), QStringLiteral("AND VEN.CODEMP = USU.CODEMP")};
  quelTOTCON = new db::Query(this);
  quelTOTCON->setObjectName(QStringLiteral("quelTOTCON"));
  quelTOTCON->SQL = {QStringLiteral("SELECT CONTROLE, DIAMETRO, BASE, ADICAO, OLHO"), QStringLiteral("FROM TOTCON"),
                     QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("ORDER BY CONTROLE")};
  quelTOTCON->AfterOpen = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("OLHO")).DisplayLabel = QStringLiteral("Olho");
    ds.FieldByName(QStringLiteral("OLHO")).OnGetText = [this](const db::Field& c, QString& t, bool e) {
      quelTOTCONOLHOGetText(c, t, e);
    };
    // The lot as the lens products show it.
    ds.FieldByName(QStringLiteral("CONTROLE")).OnGetText = [this](const db::Field& c, QString& t, bool) {
      // The product comes from the parameter the query was opened with, since the result set does
      // not carry CODPROD. Without the data module the raw lot text is shown.
      const int produto = static_cast<int>(quelTOTCON->ParamByName(QStringLiteral("CODPROD")).AsInteger());
      t = TfrmNotaItensGrade::DmAtivo() ? RegistroDmEst::Instancia().DescrControleLente(produto, c.AsString())
                                        : c.AsString();
    };
  };
  quelTGFLOC = new db::Query(this);
  quelTGFLOC->setObjectName(QStringLiteral("quelTGFLOC"));
  quelTGFLOC->SQL = {QStringLiteral("SELECT DESCRLOCAL AS LOONOME, CODLOCAL, GRAU, ANALITICO, CODLOCALPAI"),
                     QStringLiteral("FROM TGFLOC"), QStringLiteral("WHERE ATIVO = 'S'"),
                     QStringLiteral("ORDER BY CODLOCAL")};
  quelTGFLOC->AfterOpen = [this](db::DataSet& ds) {
    ds.FieldByName(QStringLiteral("ANALITICO")).OnGetText = [this](const db::Field& c, QString& t, bool e) {
      quelTGFLOCANALITICOGetText(c, t, e);
    };
  };
  // The links of an item (the ORDER BY line is written per use), the sums of
  // an item's raw materials and the best location of a kit's components.
  queVAR = new db::Query(this);
  queVAR->setObjectName(QStringLiteral("queVAR"));
  queVAR->SQL = {QStringLiteral("SELECT QTDATENDIDA, NUNOTAORIG, SEQUENCIAORIG, NUNOTA, SEQUENCIA, STATUSNOTA"),
                 QStringLiteral("FROM TGFVAR"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
                 QStringLiteral("AND SEQUENCIA = :SEQUENCIA"), QStringLiteral("ORDER BY NUNOTAORIG")};
  // Adds up the raw materials linked to one item through TGFVAR, where both sides of the link are
  // in the same note. VLREXTRA is what exceeds the formula: with QTDNEG 12, QTDFORMULA 10 and
  // VLRUNIT 3.50 a row adds (12 - 10) * 3.50 = 7.00; at or below the formula it adds 0, and a row
  // with no formula quantity adds its whole VLRTOT. QTD tells an item without raw materials from
  // one whose sums are zero.
  queSomaMP = new db::Query(this);
  queSomaMP->setObjectName(QStringLiteral("queSomaMP"));
  queSomaMP->SQL = {
      QStringLiteral("SELECT SUM(VLRTOT) AS VLRTOT, SUM(VLRDESC) AS VLRDESC, SUM(CUSTO * QTDNEG) AS CUSTOTOTAL,"),
      QStringLiteral("  SUM(CASE WHEN QTDFORMULA IS NULL THEN VLRTOT WHEN QTDNEG > QTDFORMULA"),
      QStringLiteral("    THEN ROUND(CAST((QTDNEG - QTDFORMULA) * VLRUNIT AS NUMERIC(24, 8)), 2) ELSE 0 END) AS VLREXTRA, COUNT(*) AS QTD"),
      QStringLiteral("FROM TGFITE"), QStringLiteral("WHERE NUNOTA = :NUNOTA"),
      QStringLiteral("AND SEQUENCIA IN (SELECT SEQUENCIA FROM TGFVAR WHERE NUNOTA = :NUNOTA"),
      QStringLiteral("  AND NUNOTAORIG = :NUNOTA AND SEQUENCIAORIG = :SEQUENCIA)")};
  // Lists the stock of a product by location with the free quantity, stock less reserved. A
  // location without an order row in TGFOSL gets 32000, a number meant to rank after the ordered
  // ones. CODEMP is matched with itself and with the numbers 500 above and below, so 3 also
  // accepts 503. STATUSLOTE 'N' turns the lot-status condition off, and a lot without a validity
  // date counts as valid.
  queMenorLocal = new db::Query(this);
  queMenorLocal->setObjectName(QStringLiteral("queMenorLocal"));
  // The validity is compared with a bound date (the server's day).
  sqlMenorLocal_ = {QStringLiteral("SELECT CASE WHEN OSL.ORDEM IS NULL THEN 32000 ELSE OSL.ORDEM END AS ORDEM"),
                    QStringLiteral(", EST.CODLOCAL"), QStringLiteral(", (EST.ESTOQUE - EST.RESERVADO) AS ESTOQUE"),
                    QStringLiteral("FROM TGFEST EST"),
                    QStringLiteral("LEFT JOIN TGFOSL OSL ON OSL.CODTIPOPER = :CODTIPOPER AND OSL.CODLOCAL = EST.CODLOCAL"),
                    QStringLiteral("WHERE EST.CODPROD = :CODPROD"),
                    QStringLiteral("AND EST.CODEMP in (:CODEMP, :CODEMP + 500, :CODEMP - 500)"),
                    QStringLiteral("AND EST.ATIVO = 'S'"),
                    QStringLiteral("AND ((:STATUSLOTE = 'N') OR (EST.STATUSLOTE = :STATUSLOTE))"),
                    QStringLiteral("AND ((DTVAL IS NULL) OR (DTVAL >= :HOJE))"),
                    QStringLiteral("/*COLOCAR RESTRICAO*/")};
  // The designed text is also kept in sqlMenorLocal_, with its restriction slot still in place,
  // apart from the copy the query runs.
  queMenorLocal->SQL = sqlMenorLocal_;
  // COALESCE makes a note without items answer 0, so its first item gets 1. Only positive
  // sequences are looked at because a transfer keeps the destination half of each item in the same
  // table under the negated sequence.
  queMaxSeq = new db::Query(this);
  queMaxSeq->setObjectName(QStringLiteral("queMaxSeq"));
  queMaxSeq->SQL = {QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) as SEQ FROM TGFITE"),
                    QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA > 0")};

  // Every change is offered to the header first; a refusal aborts it.
  dsetSingle->BeforeEdit = [this](db::DataSet&) { dsetSingleBeforeEdit(); };
  // These hooks tie the life of a row together. For a post made on line, AntesDeGravar opens
  // transacaoItem_, the data layer writes, and then either the after-post hook ends the
  // transaction or the error hook has the failure to deal with. A new step that can refuse a row
  // belongs in AntesDeGravar, before the write.
  dsetSingle->BeforeInsert = [this](db::DataSet&) { dsetSingleBeforeInsert(); };
  dsetSingle->AfterInsert = [this](db::DataSet&) { dsetSingleAfterInsert(); };
  dsetSingle->BeforeDelete = [this](db::DataSet&) { dsetSingleBeforeDelete(); };
  dsetSingle->OnDeleteError = [this](db::DataSet&, const std::exception&) { dsetSingleDeleteError(); };
  dsetSingle->BeforePost = [this](db::DataSet&) { AntesDeGravar(); };
  dsetSingle->AfterPost = [this](db::DataSet&) { dsetSingleAfterPost(); };
  dsetSingle->OnPostError = [this](db::DataSet&, const std::exception&) { dsetSinglePostError(); };
  dsetSingle->AfterDelete = [this](db::DataSet&) { dsetSingleAfterDelete(); };
  // Runs when the dataset has its fields, which are built anew on opening. Whatever has to hold on
  // a field object, such as its handlers, visibility, read-only state, caption or format, must
  // therefore be put back here and cannot be set just once in the constructor.
  dsetSingle->OnFieldsDefined = [this](db::DataSet& ds) {
    LigaRegrasCampos(ds);
    ds.FieldByName(QStringLiteral("Referencia")).OnSetText = [this](db::Field&, const QString& t) {
      ReferenciaSetText(t);
    };
    ds.FieldByName(QStringLiteral("RefForn")).OnSetText = [this](db::Field&, const QString& t) { RefFornSetText(t); };
    // A stored description column shows the product's description.
    if (db::Field* d = ds.FindField(QStringLiteral("DESCRICAO")); d && !d->IsCalculated())
      d->OnGetText = [this](const db::Field& f, QString& texto, bool) {
        // The stored text wins. The product table is asked just when it is blank and there is a
        // product, and DescricaoProduto keeps the answer, so painting many rows does not repeat
        // the query for the same product.
        texto = f.AsString();
        if (!texto.isEmpty()) return;
        const qint64 produto = dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger();
        if (produto <= 0) return;
        texto = DescricaoProduto(produto);
      };
    // The state the set-up gave the fields outlives a reopening.
    for (auto it = estadoCampos_.cbegin(); it != estadoCampos_.cend(); ++it)
      if (db::Field* f = ds.FindField(it.key())) {
        f->Visible = it.value().visivel;
        f->ReadOnly = it.value().somenteLeitura;
        f->DisplayLabel = it.value().titulo;
        f->DisplayFormat = it.value().formato;
      }
    // A column of the item table that the grid was not designed with (one
    // the table gained later, or an installation's own column nobody
    // titled) stays out of the grid instead of showing its bare name.
    QSet<QString> desenhados;
    // Names are compared in upper case because the table mixes cases (Referencia, CODPROD) while
    // the database may report them differently. A column outside the table stays visible if
    // something gave it a caption.
    for (auto it = estadoCampos_.cbegin(); it != estadoCampos_.cend(); ++it) desenhados.insert(it.key().toUpper());
    for (int i = 0; i < ds.FieldCount(); ++i) {
      db::Field& f = ds.Fields(i);
      if (!desenhados.contains(f.FieldName().toUpper()) && f.DisplayLabel.isEmpty()) f.Visible = false;
    }
  };
  dsetSingle->OnCalcFields = [this](db::DataSet& ds) { CalculaCampos(ds); };
  dsetSingle->OnNewRecord = [this](db::DataSet&) { dsetSingleNewRecord(); };
  dsetSingle->AfterScroll = [this](db::DataSet& ds) {
    // RecalculaItens and popSalvarClick walk the whole list; adjusting columns at each step of
    // those walks would be wasted work and could change field states under the save.
    if (!ds.Active() || recalculando_ || salvando_) return;
    // The lot column depends on the product of the current row, so it is set up again on every
    // move. While a row is being edited it is left alone, as is an empty list, which has no
    // product to ask about.
    if (!TfrmNotaItensGrade::Editando(ds) && !ds.IsEmpty()) ConfiguraColunaControle(QStringLiteral("CONTROLE"),
                                                                                  QStringLiteral("Controle"), QString());
    // The serial numbers can be typed while the row is new and are locked once it is stored.
    if (db::Field* s = ds.FindField(QStringLiteral("SERIEINICIAL"))) s->ReadOnly = ds.State() != db::DataSetState::Insert;
    if (db::Field* s = ds.FindField(QStringLiteral("SERIEFINAL"))) s->ReadOnly = ds.State() != db::DataSetState::Insert;
    // Only ever locks. A price lock that is on must hold on each row reached, while unlocking is
    // left to AjustaCamposEditaveis, which weighs the other rules too.
    if (db::Field* v = ds.FindField(QStringLiteral("VLRUNIT")); v && PrecoUnitarioTravado) v->ReadOnly = true;
  };
  dsetSingle->AfterOpen = [this](db::DataSet& ds) {
    // CODTRIB is typed only when the TOP computes ICMS by typed values.
    const QString calc = CampoTOP("CALCICMS");
    // CALCICMS "D" and "B" leave CODTRIB open; any other value, including the empty text CampoTOP
    // gives when there is no operation type, locks it. This runs after each opening because the
    // fields are new then.
    SomenteLeitura("CODTRIB", calc != QLatin1String("D") && calc != QLatin1String("B"));
    // An empty list has no row to derive the rules from, so they are set here for product 0.
    if (ds.IsEmpty()) AjustaCamposEditaveis();
  };
  dsetSingle->AfterCancel = [this](db::DataSet&) { dsetSingleAfterCancel(); };

  // The fields as designed, then the columns for calculated values.
  for (const auto& c : frmNotaItensGrade::kCampos) {
    TEstadoCampo e;
    e.visivel = !(c.flags & frmNotaItensGrade::kOculto);
    e.somenteLeitura = (c.flags & frmNotaItensGrade::kRO) != 0;
    e.titulo = QString::fromUtf8(c.titulo);
    e.formato = QString::fromLatin1(c.formato);
    estadoCampos_.insert(QString::fromLatin1(c.nome), e);
    // The tag decides whether a stored layout may change the visibility: CarregaConfiguracao
    // honours the user's choice for tag 0 and ignores it for others. A fixed column such as
    // CODPROD therefore cannot be hidden by the layout.
    Tags.insert(QString::fromLatin1(c.nome), (c.flags & frmNotaItensGrade::kFixo) ? 1 : 0);
    OrdemCampos << QString::fromLatin1(c.nome);
  }
  // Must come before the dataset is opened, and is separate from the loop above because it also
  // asks the catalogue which of the columns are real ones.
  CriaCampos(*dsetSingle);

  modelo = new db::GridModel(dsetSingle, this);
  // Paints as grey the cells that cannot be typed in. On a raw-materials tab the whole grid is
  // grey unless raw materials are edited or the indemnity discount mode is on; otherwise it goes
  // by the field's ReadOnly, plus four columns that are grey even when the field itself is not
  // marked. An empty QVariant leaves the style to the model.
  modelo->CellStyle = [this](const db::Field& campo, int, int papel) -> QVariant {
    const QString nome = campo.FieldName();
    if (papel == Qt::FontRole && nome == QLatin1String("Tot-Desc")) {
      QFont f;
      f.setBold(true);
      return f;
    }
    if (papel != Qt::BackgroundRole) return {};
    const bool cinza = (AbaMateriaPrima && !EditaMP && !DescIndenizacao) || campo.ReadOnly ||
                       nome == QLatin1String("PESOLIQ") || nome == QLatin1String("PESOBRUTO") ||
                       nome == QLatin1String("DESCRICAO") || nome == QLatin1String("CODGRUPOPROD");
    if (cinza) return QBrush(QPalette().color(QPalette::Button));
    return {};
  };
  gri1 = new frmNotaItensGrade::GradeItens(pagina);
  // A second handle to the same grid, tested before use in AbreItens and used for the deletion in
  // the destructor, because the grid is a child of the page and the page may destroy it.
  grade_ = gri1;
  gri1->setObjectName(QStringLiteral("gri1"));
  gri1->setModel(modelo);
  gri1->installEventFilter(this);
  LigaEditorEmpresa();
  btnSalvar = new QPushButton(QStringLiteral("Sa&lvar"), pagina);
  btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
  btnSalvar->setVisible(false);
  // User actions go through Protegido so that an exception raised by a refused save does not
  // travel out of a Qt slot into the event loop.
  QObject::connect(btnSalvar, &QPushButton::clicked, this, [this] { Protegido([this] { popSalvarClick(); }); });
  popProp = new QMenu(pagina);
  popProp->setObjectName(QStringLiteral("popProp"));
  popOnLine = popProp->addAction(QStringLiteral("Atualização On-Line"));
  popOnLine->setObjectName(QStringLiteral("popOnLine"));
  popOnLine->setCheckable(true);
  popOnLine->setChecked(true);
  // Connected to triggered, which Qt emits when the user activates the action and not when
  // setChecked is called. popOnLineClick changes the tick itself, and with toggled it would call
  // itself again.
  QObject::connect(popOnLine, &QAction::triggered, this, [this] { Protegido([this] { popOnLineClick(); }); });
  popSalvar = popProp->addAction(QStringLiteral("Salvar"));
  popSalvar->setObjectName(QStringLiteral("popSalvar"));
  popSalvar->setVisible(false);
  QObject::connect(popSalvar, &QAction::triggered, this, [this] { Protegido([this] { popSalvarClick(); }); });
  auto marca = [this](const char* nome, const QString& texto, bool marcado) {
    QAction* a = popProp->addAction(texto);
    a->setObjectName(QString::fromLatin1(nome));
    a->setCheckable(true);
    a->setChecked(marcado);
    return a;
  };
  // The starting ticks matter to the layout code: of these four only the volume-code search starts
  // ticked, so CarregaConfiguracao unticks it on "N" and ticks the last two on "S".
  popPesqCodBarra = marca("popPesqCodBarra", QStringLiteral("Pesquisar por Cód.Barra do Estoque/Unid.Alternativa"), false);
  popPesqCodVol = marca("popPesqCodVol", QStringLiteral("Pesquisar por Cód.Volume"), true);
  popPesqCodExec = marca("popPesqCodExec", QStringLiteral("Pesquisar por Cód.Vend./Executante"), false);
  popTiraPesq = marca("popTiraPesq", QStringLiteral("Tirar auxiliar de pesquisa de produtos"), false);
  // The item's own progressive discount (enabled by Configura).
  popDescontoProgressivo = popProp->addAction(QStringLiteral("Desconto Progressivo"));
  popDescontoProgressivo->setObjectName(QStringLiteral("popDescontoProgressivo"));
  popDescontoProgressivo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  popDescontoProgressivo->setEnabled(false);
  QObject::connect(popDescontoProgressivo, &QAction::triggered, this,
                   [this] { Protegido([this] { comDescontoCustomDlg(); }); });
  // The whole menu in its designed order (frmNotaItensMenu.cpp).
  MontaMenuItens();
  if (pagina) {
    // Reuses the page's layout if it has one. A widget can hold a single layout, and Qt refuses a
    // second one.
    auto* layout = pagina->layout() ? pagina->layout() : new QVBoxLayout(pagina);
    layout->addWidget(gri1);
    layout->addWidget(btnSalvar);
  }
  // The bale, box, phone and prescription commands; entries that a later
  // set-up adds are bound when the menu shows.
  LigaComandosItensVI();
  QObject::connect(popProp, &QMenu::aboutToShow, this, [this] { LigaComandosItensVI(); });

  // The creation's own settings.
  if (TDmTSI* dm = frmNotaItensGrade::Dm()) {
    PodeIncluir = PodeAlterar = PodeExcluir = PodeProp = PodeEspeciais = true;
    CriarDmProd();
    // The discount rules the item's price and discount policy read.
    dmDescontoItens = new TdmDesconto(*dm, this);
    // Takes both an Oracle database and the parameter set to "S"; Configura switches it off again
    // for any tab other than the products of a transfer.
    EstoqueCortando = dm->BancoOracle && dm->ParamLogico(QStringLiteral("MELIQUORTES")) == QLatin1String("S");
    RotuloExecutante = dmTGF().UsaExecutante() ? QStringLiteral("Executante") : QStringLiteral("Assessor");
  }
  // Reads the table once and keeps it in lidos_. The stock-by-location test just below depends on
  // it, and so does Configura.
  LeParametros();
  // Stock by location: the location list and the user's own default local.
  if (TDmTSI* dm = frmNotaItensGrade::Dm(); dm && Ligado(QStringLiteral("UTILIZALOCAL"))) {
    quelTGFLOC->Open();
    // A user without this setting yields an empty value, which toInt turns into 0, the number used
    // for "no location".
    LocalPadraoUsuario =
        dm->dba
            .SelectValue(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'LOCALPADRAO' AND CODUSU = :CODUSU"),
                         {{QStringLiteral("CODUSU"), db::BoundValue{static_cast<qint64>(dm->CodUsuLogado)}}})
            .toInt();
  }
}

TfrmNotaItensGrade::~TfrmNotaItensGrade() {
  // The layout of the user, when the tab was set up.
  if (configurado_ && frmNotaItensGrade::Dm()) {
    // Nothing may leave a destructor: an exception thrown here while another is in flight would
    // end the program. A layout that cannot be saved is given up so that the rest of the clean-up
    // still runs.
    try {
      SalvaConfiguracao(ChaveLayout());
    } catch (...) {
    }
  }
  // A ticket still valid here means a store began and was neither committed nor undone. It is
  // rolled back so that the locks taken by TravaNota and the checks are released.
  if (transacaoItem_.Valid()) {
    try {
      dsetSingle->Database().Rollback(transacaoItem_);
    } catch (...) {
    }
  }
  // The grid lives in the page, which may outlive the sub-form.
  delete grade_.data();
  delete btnSalvar;
  delete popProp;
}

void TfrmNotaItensGrade::CriaCampos(db::DataSet& ds) {
  // The calculated columns that are not columns of the item table (an
  // installation may store DESCRICAO, say: the stored one is then shown).
  db::Connection& banco = dsetSingle->Database();
  // The column kind follows kTexto: text columns become strings of 40 characters, the others
  // floats. When TGFITE already has the column, it is skipped, since the SELECT brings it and a
  // calculated field of the same name would collide.
  for (const auto& c : frmNotaItensGrade::kCampos) {
    if (!(c.flags & frmNotaItensGrade::kCalc)) continue;
    const QString nome = QString::fromLatin1(c.nome);
    if (banco.Catalog().ColumnExists(QStringLiteral("TGFITE"), nome)) continue;
    if (c.flags & frmNotaItensGrade::kTexto)
      ds.AddCalcField(nome, db::FieldType::String, 40);
    else
      ds.AddCalcField(nome, db::FieldType::Float);
  }
}

// ---- parameters -----------------------------------------------------------------------------

QString TfrmNotaItensGrade::ParamLogico(const QString& chave) {
  // The key is noted in ParametrosLidos before the module is tested, so the list shown to the user
  // names what was asked for even if no value could be read. The three readers below follow the
  // same pattern with their own neutral value.
  TDmTSI::AdicionaNaLista(chave, ParametrosLidos);
  TDmTSI* dm = frmNotaItensGrade::Dm();
  return dm ? dm->ParamLogico(chave) : QString();
}
qint64 TfrmNotaItensGrade::ParamInteiro(const QString& chave) {
  TDmTSI::AdicionaNaLista(chave, ParametrosLidos);
  TDmTSI* dm = frmNotaItensGrade::Dm();
  return dm ? dm->ParamInteiro(chave) : 0;
}
QString TfrmNotaItensGrade::ParamTexto(const QString& chave) {
  TDmTSI::AdicionaNaLista(chave, ParametrosLidos);
  TDmTSI* dm = frmNotaItensGrade::Dm();
  return dm ? dm->ParamTexto(chave) : QString();
}
double TfrmNotaItensGrade::ParamDecimal(const QString& chave) {
  TDmTSI::AdicionaNaLista(chave, ParametrosLidos);
  TDmTSI* dm = frmNotaItensGrade::Dm();
  return dm ? dm->ParamDecimal(chave) : 0;
}

// Fills lidos_ from kParametros and then derives what needs more than a lookup: the sack weight,
// the operation-type sets and the suggested-quantity routine. Both lists are cleared first, so
// calling it again gives fresh values without leftovers.
void TfrmNotaItensGrade::LeParametros() {
  using frmNotaItensGrade::TipoParam;
  ParametrosLidos.clear();
  lidos_.clear();
  for (const auto& p : frmNotaItensGrade::kParametros) {
    const QString chave = QString::fromLatin1(p.chave);
    switch (p.tipo) {
      case TipoParam::Logico:
        // On just for "S". A missing key reads as empty text and is off.
        lidos_.insert(chave, ParamLogico(chave).trimmed() == QLatin1String("S"));
        break;
      case TipoParam::LogicoSalvoN:
        // On for anything but "N", so a missing key, or an absent data module, leaves it on.
        lidos_.insert(chave, ParamLogico(chave).trimmed() != QLatin1String("N"));
        break;
      case TipoParam::Inteiro:
        lidos_.insert(chave, ParamInteiro(chave));
        break;
      case TipoParam::Decimal:
        lidos_.insert(chave, ParamDecimal(chave));
        break;
      case TipoParam::Texto: {
        const QString v = ParamTexto(chave);
        // Blankness is tested on the trimmed text but the value is stored as it came. DESCRLOCAL
        // left blank becomes "Local", and a blank _MQTD becomes "###,###,##0.00".
        lidos_.insert(chave, v.trimmed().isEmpty() ? QString::fromLatin1(p.padrao) : v);
        break;
      }
    }
  }
  // The sack of the grain trade weighs 60 kg unless the setting says otherwise.
  if (lidos_.value(QStringLiteral("DV_PESOSACA")).toDouble() <= 0) lidos_.insert(QStringLiteral("DV_PESOSACA"), 60.0);
  TOPsFechaLote = frmNotaItensGrade::ConjuntoTOPs(Texto(QStringLiteral("TOPFECHALOTE")));
  if (TDmTSI* dm = frmNotaItensGrade::Dm()) {
    // This key is not in the table, so it is added to the list by hand to show up with the others.
    TDmTSI::AdicionaNaLista(QStringLiteral("NOTAMODQUEBRA"), ParametrosLidos);
    TOPsModQuebra = frmNotaItensGrade::ConjuntoTOPs(dm->ParamTexto(QStringLiteral("NOTAMODQUEBRA")));
    // The suggested quantity runs only through a routine of ours; any other
    // configured name switches it off.
    const QString rotina = dm->ParamTexto(QStringLiteral("STPCALCQTDSUGCP")).trimmed();
    // Static, so the warning comes once per routine name for the run of the program and not with
    // each tab that is opened.
    static QSet<QString> avisados;
    if (!rotina.isEmpty() && !db::RoutineRegistered(rotina) && !avisados.contains(rotina)) {
      avisados.insert(rotina);
      qWarning("STPCALCQTDSUGCP: rotina \"%s\" não registrada; quantidade sugerida desligada.", qPrintable(rotina));
    }
    // Stays empty when the name is blank or not registered. Configura takes an empty name as "no
    // suggested quantity".
    rotinaQtdSugerida_ = db::RoutineRegistered(rotina) ? rotina : QString();
  }
}

// ---- set-up ---------------------------------------------------------------------------------

QString TfrmNotaItensGrade::CampoTOP(const char* campo) const {
  // An unset, closed or empty dataset and an unknown field all read as empty text. Callers can
  // therefore compare straight away: CampoTOP("USARPRECOCUSTO") == "O" is simply false when no
  // operation type is loaded. The header reader CampoCab works alike.
  if (!DataSetTOP || !DataSetTOP->Active() || DataSetTOP->IsEmpty()) return {};
  db::Field* f = DataSetTOP->FindField(QString::fromLatin1(campo));
  return f ? f->AsString().trimmed() : QString();
}
QString TfrmNotaItensGrade::CampoCab(const char* campo) const {
  if (!Cabecalho || !Cabecalho->Active() || Cabecalho->IsEmpty()) return {};
  db::Field* f = Cabecalho->FindField(QString::fromLatin1(campo));
  return f ? f->AsString().trimmed() : QString();
}

// Writes the state to both places: estadoCampos_, from which the fields are restored at the next
// opening, and the live field if there is one now. Setting just the field would be undone by the
// next AbreItens, and setting just the map would show no effect until then.
void TfrmNotaItensGrade::SomenteLeitura(const char* campo, bool somente) {
  const QString nome = QString::fromLatin1(campo);
  estadoCampos_[nome].somenteLeitura = somente;
  if (db::Field* f = dsetSingle->FindField(nome)) f->ReadOnly = somente;
}

// Beside hiding, it sets the tag that keeps a stored layout from bringing the column back. Like
// SomenteLeitura it updates the remembered state and the live field together. Naming a column that
// does not exist is harmless here: an entry is made in the map and no field is touched.
void TfrmNotaItensGrade::Oculta(const char* campo, int tag) {
  const QString nome = QString::fromLatin1(campo);
  estadoCampos_[nome].visivel = false;
  Tags[nome] = tag;
  if (db::Field* f = dsetSingle->FindField(nome)) f->Visible = false;
}

// Gives a separate layout to each tab and movement type: the products of movement V are kept under
// "estuitePV" and the services of the same movement under "estuiteSV". It depends on the flags and
// TipMov, so it is meaningful once Configura has set them.
QString TfrmNotaItensGrade::ChaveLayout() const {
  const QChar aba = AbaServicos ? QLatin1Char('S') : (AbaMateriaPrima ? QLatin1Char('M') : QLatin1Char('P'));
  return QStringLiteral("estuite") + aba + TipMov;
}

// Turns the generic grid into the tab asked for. The sequence counts: flags and movement first,
// then column captions, masks and visibility, then the SQL, then the menu, and the stored layout
// near the end, because CarregaConfiguracao has to see which columns the rules have hidden. The
// list is opened after that, so the new fields receive the finished state.
void TfrmNotaItensGrade::Configura(QChar tipMov, db::DataSet* tpv, bool materiaPrima, bool servicos, bool ocultaST,
                                   bool ocultaIPI, db::DataSet* top) {
  // 1. and 2. The tab and its sides.
  AbaMateriaPrima = materiaPrima;
  AbaServicos = servicos;
  // A null character becomes a blank, so the comparisons below simply fail for it, and the letter
  // is stored in upper case for the same comparisons.
  TipMov = tipMov.isNull() ? QLatin1Char(' ') : tipMov.toUpper();
  if (materiaPrima || servicos || TipMov != QLatin1Char('T')) EstoqueCortando = false;
  const QString letra(TipMov);
  // C, E and O count as purchases, D, P and V as sales, T as a transfer. Other letters, such as Q
  // or J, are none of the three, so tests written as "not a purchase" and "is a sale" do not mean
  // the same thing.
  EhCompra = QStringLiteral("CEO").contains(TipMov) && TipMov != QLatin1Char(' ');
  EhVenda = QStringLiteral("DPV").contains(TipMov) && TipMov != QLatin1Char(' ');
  EhTransferencia = TipMov == QLatin1Char('T');
  // 4. The expected delivery of an order's items.
  if (TipMov == QLatin1Char('P') && Ligado(QStringLiteral("VALM3DTENT"))) {
    estadoCampos_[QStringLiteral("DTINICIO")].visivel = true;
    Tags[QStringLiteral("DTINICIO")] = 0;
    if (db::Field* f = dsetSingle->FindField(QStringLiteral("DTINICIO"))) f->Visible = true;
  }
  // 5. and 6.
  if (servicos || materiaPrima || !EhVenda || !Ligado(QStringLiteral("SEPARARITEMCAB"))) Oculta("USOPROD");
  // On for any sale side as soon as the parameter names an operation type; 0, the value of a
  // missing key, turns it off.
  EhTransfIndustrializacao = EhVenda && Inteiro(QStringLiteral("TOPTRANSFIE")) != 0;
  // 7. Masks.
  const QString mascVlr = Texto(QStringLiteral("_MVEN")), mascQtd = Texto(QStringLiteral("_MQTD"));
  for (const char* c : {"VLRTOT", "VLRDESC", "VLRCUS"}) estadoCampos_[QString::fromLatin1(c)].formato = mascVlr;
  estadoCampos_[QStringLiteral("QTDNEG")].formato = mascQtd;
  if (EhVenda) estadoCampos_[QStringLiteral("VLRCUS")].titulo = QStringLiteral("Preço");
  // 8. The measure columns serve sales only.
  if (!EhVenda) {
    for (const char* c : {"AD_MQTDE", "AD_MLARG", "AD_MCOMP"}) Oculta(c);
    ItemComMedidas = false;
  }
  // 9. Raw-material participation and the price modes.
  const qint64 editMP = Inteiro(QStringLiteral("EDITMP"));
  const bool participa = !EhTransferencia && ((!servicos && !materiaPrima && editMP == 1) ||
                                              (servicos && editMP == 2) || (materiaPrima && editMP != 0));
  if (participa && !Ligado(QStringLiteral("EDITMPSOMAEXT"))) {
    // Mode 1 sets MPPrecoPe and mode 2 sets MPPrecoItem. The same key may hold "S" instead of a
    // number: the number then reads 0, and on the products tab with EDITMP 1 that "S" also selects
    // MPPrecoItem. That is why the key is read again as a logical one.
    const qint64 modo = Inteiro(QStringLiteral("EDITMPSOMPRECO"));
    if (modo == 1) MPPrecoPe = true;
    if (modo == 2 || (modo == 0 && !materiaPrima && editMP == 1 && ParamLogico(QStringLiteral("EDITMPSOMPRECO")) == QLatin1String("S")))
      MPPrecoItem = true;
  }
  MPSomaPrecoLogico = ParamLogico(QStringLiteral("EDITMPSOMPRECO")).trimmed() == QLatin1String("S");
  DescIndenizacao = materiaPrima && Ligado(QStringLiteral("DESCINDENIZ")) && TipMov == QLatin1Char('P');
  // The raw-materials tab is editable if it takes part and is not in the indemnity discount mode;
  // CellStyle paints the tab grey when neither this nor DescIndenizacao holds.
  EditaMP = materiaPrima && participa && !DescIndenizacao;
  // 11. and 12.
  if (EhCompra) estadoCampos_[QStringLiteral("CODVEND")].titulo = QStringLiteral("Comprador");
  estadoCampos_[QStringLiteral("CODEXEC")].titulo = RotuloExecutante;
  // 13.
  if (!servicos && EhCompra) MaximoItens = static_cast<int>(Inteiro(QStringLiteral("QTDITENSCPA")));
  // 15.
  CarrinhoTNS = EhVenda && Inteiro(QStringLiteral("RUDUDOTNS")) != 0;
  // 18. and 19.
  DataSetTPV = tpv;
  // Both datasets are kept by pointer and belong to the caller. CampoTOP reads the operation type
  // through this one from here on, so a change of its current row is seen without a new set-up.
  DataSetTOP = top;
  if (ocultaIPI)
    for (const char* c : {"BASEIPI", "VLRIPI", "ALIQIPI"}) Oculta(c);
  if (ocultaST)
    for (const char* c : {"BASESUBSTIT", "VLRSUBST"}) Oculta(c);
  else if (EhTransferencia)
    for (const char* c : {"BASESUBSTIT", "VLRSUBST"}) SomenteLeitura(c, true);
  // Delivered quantity and the pending mark are shown for movements O and P alone.
  if (TipMov != QLatin1Char('O') && TipMov != QLatin1Char('P'))
    for (const char* c : {"QTDENTREGUE", "PENDENTE"}) Oculta(c);
  // Creation steps that depend on the parameters.
  if (!Ligado(QStringLiteral("COMBUSTIVEL")))
    for (const char* c : {"QTDFAT", "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT"}) Oculta(c);
  // 0 hides both reference columns and leaves the product code; 1 hides the product code and
  // leaves the references; any other value shows them together.
  const qint64 codProRef = Inteiro(QStringLiteral("CODPROREF"));
  if (codProRef == 0) {
    Oculta("Referencia");
    Oculta("RefForn");
  } else if (codProRef == 1) {
    Oculta("CODPROD");
  }
  if (!Ligado(QStringLiteral("UTILIZALOCAL"))) Oculta("CODLOCALORIG");
  // Hidden and locked as well, so the lot cannot be changed by code that respects ReadOnly.
  // ConfiguraColunaControle tests the same parameter and leaves at once, so it does not show the
  // column again.
  if (!Ligado(QStringLiteral("UTILIZACONTROLE"))) {
    for (const char* c : {"CONTROLE", "CONTROLEDEST"}) {
      Oculta(c);
      SomenteLeitura(c, true);
    }
  }
  const QString descrLocal = Texto(QStringLiteral("DESCRLOCAL"));
  // Both captions come from the same text, so an installation that calls it "Depósito" gets
  // "Depósito" and "Depósito Destino".
  estadoCampos_[QStringLiteral("CODLOCALORIG")].titulo = descrLocal;
  estadoCampos_[QStringLiteral("CODLOCALDEST")].titulo = descrLocal + QStringLiteral(" Destino");
  if (!Texto(QStringLiteral("DESCRREF")).trimmed().isEmpty())
    estadoCampos_[QStringLiteral("Referencia")].titulo = Texto(QStringLiteral("DESCRREF"));
  if (!Texto(QStringLiteral("DESCRCOMPL")).trimmed().isEmpty())
    estadoCampos_[QStringLiteral("COMPLDESC")].titulo = Texto(QStringLiteral("DESCRCOMPL"));
  if (Ligado(QStringLiteral("AGRUPAPROD")))
    queCountITE->SQL = {QStringLiteral("SELECT COUNT(DISTINCT CODPROD) AS CONT"), QStringLiteral("FROM TGFITE"),
                        QStringLiteral("WHERE NUNOTA = :NUNOTA"), QStringLiteral("AND SEQUENCIA > 0")};
  if (!Ligado(QStringLiteral("INDUSTVID")))
    for (const char* c : {"CODCAV", "CODPROC", "ENDIMAGEM"}) Oculta(c);
  if (!Ligado(QStringLiteral("ATUALCOMITE")))
    for (const char* c : {"PERCCOM", "VLRCOM"}) Oculta(c);
  // Hidden here without a condition, with the tag that keeps a stored layout from showing them.
  for (const char* c : {"VLRUNITDOLAR", "QTDSACAS", "PESO", "VLRTOTDOLAR"}) Oculta(c);
  if (TDmTSI* dm = frmNotaItensGrade::Dm();
      dm && dm->TOPsAcumulaTroca(false, false).trimmed().isEmpty())
    Oculta("VLRTROCA");
  // 20. The item SQL of the tab.
  QStringList& sql = dsetSingle->SQL;
  // Adds a condition to the list and its twin, without the alias I, to the count. The two have to
  // be changed together, or the count would cover other items than the grid shows. An empty second
  // text leaves the count alone.
  auto condicao = [&](const QString& item, const QString& contagem) {
    sql << item;
    if (!contagem.isEmpty()) queCountITE->SQL << contagem;
  };
  UsaLivre = false;
  OrdenaCentral = false;
  if (EhTransferencia) {
    // A transfer item is a pair of rows: the origin under its sequence and the destination under
    // the same number negated, so item 3 is joined with row -3 to show the destination's location
    // and lot. It is an inner join: an item whose destination row is missing does not appear in
    // the list.
    sql = {QStringLiteral("SELECT I.*, DEST.CODLOCALORIG as CODLOCALDEST, DEST.CONTROLE AS CONTROLEDEST"),
           QStringLiteral("FROM TGFITE I,"),
           QStringLiteral(" TGFITE DEST"),
           QStringLiteral("WHERE I.NUNOTA = :NUNOTA"),
           QStringLiteral("AND I.SEQUENCIA > 0"),
           QStringLiteral("AND DEST.NUNOTA = I.NUNOTA"),
           QStringLiteral("AND DEST.SEQUENCIA = (I.SEQUENCIA * -1)")};
    if (materiaPrima) {
      NomeItem = QStringLiteral("Matéria Prima");
      condicao(QStringLiteral("AND I.USOPROD IN ('D','M')"), QString());
    } else {
      condicao(QStringLiteral("AND I.USOPROD <> 'D'"), QStringLiteral("AND USOPROD <> 'D'"));
      condicao(QStringLiteral("AND I.USOPROD <> 'S'"), QStringLiteral("AND USOPROD <> 'S'"));
      if (Ligado(QStringLiteral("TEMMPTRAN"))) condicao(QStringLiteral("AND I.USOPROD <> 'M'"), QStringLiteral("AND USOPROD <> 'M'"));
      NomeItem = QStringLiteral("Produto");
      // The products of a transfer keep cached updates, applied after each post.
      dsetSingle->SetCachedUpdates(true);
    }
    sql << QStringLiteral("ORDER BY I.SEQUENCIA");
    for (const char* c : {"CODLOCALDEST", "CONTROLEDEST"}) estadoCampos_[QString::fromLatin1(c)].visivel = true;
  } else {
    sql = frmNotaItensGrade::SqlItensDesenhado();
    Oculta("CODLOCALDEST");
    Oculta("CONTROLEDEST");
    if (servicos) {
      NomeItem = QStringLiteral("Serviço");
      condicao(QStringLiteral("AND I.USOPROD = 'S'"), QStringLiteral("AND USOPROD = 'S'"));
    } else if (materiaPrima) {
      NomeItem = QStringLiteral("Matéria Prima");
      condicao(QStringLiteral("AND I.USOPROD IN ('D','M')"), QStringLiteral("AND USOPROD IN ('D','M')"));
    } else {
      NomeItem = QStringLiteral("Produto");
      condicao(QStringLiteral("AND I.USOPROD <> 'D'"), QStringLiteral("AND USOPROD <> 'D'"));
      condicao(QStringLiteral("AND I.USOPROD <> 'S'"), QStringLiteral("AND USOPROD <> 'S'"));
      QString temMP;
      if (TipMov == QLatin1Char('Q')) {
        // The requisition's own parameter comes first; when it is blank the purchase or the sale
        // setting is turned into "S" or "N". A requisition counts here as not being a purchase,
        // because Q is not among the purchase letters.
        temMP = Texto(QStringLiteral("TEMMPREQ")).trimmed();
        if (temMP.isEmpty())
          temMP = Ligado(EhCompra ? QStringLiteral("TEMMPCOMPRA") : QStringLiteral("TEMMPVENDA")) ? QStringLiteral("S")
                                                                                                  : QStringLiteral("N");
      }
      // Three alternative reasons to keep raw materials out of the products list, tried in order.
      // The first two do it for the whole tab. The third is decided for each note through :LIVRE,
      // which is why AbreItens must supply that parameter when UsaLivre is set.
      if (Ligado(QStringLiteral("ICMSPANASMPS")) && !EhCompra) {
        condicao(QStringLiteral("AND I.USOPROD <> 'M'"), QStringLiteral("AND USOPROD <> 'M'"));
      } else if (TipMov == QLatin1Char('Q') && temMP == QLatin1String("S")) {
        condicao(QStringLiteral("AND I.USOPROD <> 'M'"), QStringLiteral("AND USOPROD <> 'M'"));
      } else if (!TOPsFechaLote.isEmpty()) {
        condicao(QStringLiteral("AND (:LIVRE = 'S' OR I.USOPROD <> 'M')"),
                 QStringLiteral("AND (:LIVRE = 'S' OR USOPROD <> 'M')"));
        UsaLivre = true;
      }
    }
    sql << QStringLiteral("ORDER BY SEQUENCIA");
    // The central ordering: the product's columns come with the items.
    if (Ligado(QStringLiteral("ORDITENSCENTR")) && !dsetSingle->CachedUpdates()) {
      // The product's columns are joined into the list itself. From here on the rows come from two
      // tables, so the alias is needed in the ORDER BY, and changes are held as cached updates
      // instead of being written through the query.
      OrdenaCentral = true;
      // Compares the whole trimmed line, so a slot whose text was altered in SqlItensDesenhado
      // would silently stay as it is and its column would be missing.
      auto troca = [&sql](const QString& de, const QString& para) {
        for (QString& linha : sql)
          if (linha.trimmed() == de) linha = para;
      };
      troca(QStringLiteral("SELECT *"), QStringLiteral("SELECT I.*"));
      troca(QStringLiteral("/*ORDENAR1*/"), QStringLiteral(", PRO.DESCRPROD AS DESCRICAO"));
      troca(QStringLiteral("/*ORDENAR2*/"), QStringLiteral(", PRO.COMPLDESC AS COMPLDESC"));
      troca(QStringLiteral("/*ORDENAR3*/"), QStringLiteral(", PRO.MARCA AS MARCA, PRO.NCM AS NCM"));
      troca(QStringLiteral("/*ORDENARCODGRUPOPROD*/"), QStringLiteral(", PRO.CODGRUPOPROD AS CODGRUPOPROD"));
      troca(QStringLiteral("/*ORDENAR4*/"), QStringLiteral(", TGFPRO PRO"));
      troca(QStringLiteral("/*ORDENAR5*/"), QStringLiteral("AND PRO.CODPROD = I.CODPROD"));
      for (QString& linha : sql)
        if (linha == QLatin1String("ORDER BY SEQUENCIA")) linha = QStringLiteral("ORDER BY I.SEQUENCIA");
      dsetSingle->SetCachedUpdates(true);
    }
  }
  // The alternative item table.
  if (frmNotaItensGrade::Est() && frmNotaItensGrade::Est()->UsaTabelasErr())
    for (QString& linha : sql) linha.replace(QStringLiteral("FROM TGFITE I"), QStringLiteral("FROM  TGFITE_ERR I"));
  // The user may not leave the deferred mode while the central ordering relies on it.
  popOnLine->setEnabled(!OrdenaCentral);
  // 21. Requisitions show no discount, ICMS or destination-state columns.
  if (TipMov == QLatin1Char('Q'))
    for (const char* c : {"VLRDESC", "PERCDESC", "BASEICMS", "VLRICMS", "ALIQICMS", "BASESTUFDEST", "VLRICMSUFDEST",
                          "BASESTANT"})
      Oculta(c);
  // 25.
  if (!QStringLiteral("JPQV").contains(TipMov)) Oculta("SOLCOMPRA");
  if (!EhCompra)
    for (const char* c : {"QTDVOL", "STATUSLOTE"}) Oculta(c);
  if (!EhCompra && !EhVenda && !EhTransferencia)
    for (const char* c : {"SERIEINICIAL", "SERIEFINAL"}) Oculta(c);
  // The net unit value is typed only where the installation asks for it.
  SomenteLeitura("VLRLIQ", !Ligado(QStringLiteral("EDITVLRUNITLIQ")));
  // The progressive discount of an item.
  popDescontoProgressivo->setEnabled(Ligado(QStringLiteral("DESCPROG")) && !MPPrecoPe);
  // 26.
  if (servicos) estadoCampos_[QStringLiteral("CODPROD")].titulo = QStringLiteral("Serviço");
  // The suggested quantity: a registered routine on J and O notes.
  TemQtdSugerida = false;
  // Needs the column in the item table, a registered routine and a header of movement J or O. The
  // movement is read from the header here and not from TipMov.
  if (TDmTSI* dm = frmNotaItensGrade::Dm();
      dm && dm->dba.Catalog().ColumnExists(QStringLiteral("TGFITE"), QStringLiteral("AD_QTDSUGCOM"))) {
    const QString mov = CampoCab("TIPMOV");
    TemQtdSugerida = !rotinaQtdSugerida_.isEmpty() && (mov == QLatin1String("J") || mov == QLatin1String("O"));
    // The order of the values is visible, read-only, caption, format. The column is put in the map
    // in either case, so it counts as known to the grid and is hidden when the feature is off.
    estadoCampos_[QStringLiteral("AD_QTDSUGCOM")] = {TemQtdSugerida, true, QStringLiteral("AD_QTDSUGCOM"),
                                                    QStringLiteral("#,0.00")};
  }
  // The menu's entries of the tab (frmNotaItensMenu.cpp).
  ConfiguraMenuItens(servicos, materiaPrima);
  // From now on the destructor saves the layout. A tab that was created but not set up leaves the
  // user's stored layout untouched.
  configurado_ = true;
  // 23. and 26. The stored layout, then the list.
  CarregaConfiguracao(ChaveLayout());
  // abreDiferido_ was read from the layout just above. popOnLineClick then switches to cached
  // updates and opens the list itself, so AbreItens is called in the other branch alone. Transfers
  // already set their own mode earlier.
  if (abreDiferido_ && !EhTransferencia) {
    popOnLineClick();
  } else {
    btnSalvar->setVisible(false);
    AbreItens();
  }
  // The item menu is complete: its barcode, lot, tax and asset entries get
  // their commands.
  LigaComandosItensV();
}

// Closes first, so that without an active header the grid ends up empty and not with the items of
// the previous note. Parameters have to be set between closing and opening. The column order is
// given to the model afterwards, when the fields exist, and the widths are then fitted to the
// contents.
void TfrmNotaItensGrade::AbreItens() {
  dsetSingle->Close();
  if (!Cabecalho || !Cabecalho->Active()) return;
  dsetSingle->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  if (UsaLivre) {
    const qint64 top = CampoCab("CODTIPOPER").toLongLong();
    // "S" makes the condition true for any row, so raw materials are listed; "N" leaves them out.
    // If TOPFECHALOTE holds "10,12", a note of type 12 gets "N" and one of type 15 gets "S".
    dsetSingle->ParamByName(QStringLiteral("LIVRE")).SetValue(TOPsFechaLote.contains(top) ? QStringLiteral("N")
                                                                                          : QStringLiteral("S"));
  }
  dsetSingle->Open();
  modelo->SetColumnOrder(OrdemCampos);
  if (grade_) grade_->resizeColumnsToContents();
}

// ---- stored layout ----------------------------------------------------------------------------

void TfrmNotaItensGrade::SalvaConfiguracao(const QString& chave) {
  // Loads the stored list, changes or adds its own entries and writes the whole back, so entries
  // under other names that share the key are preserved.
  TDmTSI* dm = frmNotaItensGrade::Dm();
  if (!dm) return;
  QStringList lista;
  dm->CarregarConfiguracao(dm->CodUsuLogado, chave, lista);
  // Replaces the first line that starts with "name=" or appends one. The equals sign is part of
  // the comparison, which keeps C1 from matching C10.
  auto poe = [&lista](const QString& nome, const QString& valor) {
    const QString prefixo = nome + QLatin1Char('=');
    for (QString& linha : lista)
      if (linha.startsWith(prefixo)) {
        linha = prefixo + valor;
        return;
      }
    lista << prefixo + valor;
  };
  auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
  poe(QStringLiteral("CodVol"), sn(popPesqCodVol->isChecked()));
  poe(QStringLiteral("CodBarra"), sn(popPesqCodBarra->isChecked()));
  poe(QStringLiteral("CodExec"), sn(popPesqCodExec->isChecked()));
  poe(QStringLiteral("TiraPesq"), sn(popTiraPesq->isChecked()));
  // When the entry is not offered in the menu its tick says nothing about the user's wish, so on
  // line is stored.
  poe(QStringLiteral("OnLine"), popOnLine->isVisible() ? sn(popOnLine->isChecked()) : QStringLiteral("S"));
  // The older entries go; the fields in their order with width and
  // visibility.
  const int total = dsetSingle->FieldCount() > 0 ? std::max<int>(dsetSingle->FieldCount(), OrdemCampos.size())
                                                 : static_cast<int>(OrdemCampos.size());
  // Removes the entries of the earlier form. They must go, because CarregaConfiguracao reads that
  // form whenever it finds "campo0" and would then ignore the entries written below. The upper
  // bound is the number of columns plus 8, to reach entries of a layout that had a few more.
  for (int n = 0; n < total + 8; ++n)
    for (const QString& velho : {QStringLiteral("campo"), QStringLiteral("Wcampo"), QStringLiteral("Vcampo")}) {
      const QString prefixo = velho + QString::number(n) + QLatin1Char('=');
      lista.erase(std::remove_if(lista.begin(), lista.end(), [&](const QString& l) { return l.startsWith(prefixo); }),
                  lista.end());
    }
  for (int n = 0; n < OrdemCampos.size(); ++n) {
    const QString& nome = OrdemCampos[n];
    const db::Field* f = dsetSingle->FindField(nome);
    // The live field is the truth when the dataset has it; otherwise the remembered state is used.
    // The width 0 written for a missing field is ignored when the layout is loaded.
    const bool visivel = f ? f->Visible : estadoCampos_.value(nome).visivel;
    const int largura = f ? f->DisplayWidth : 0;
    poe(QStringLiteral("C%1").arg(n), nome);
    poe(QStringLiteral("WC%1").arg(n), QString::number(largura));
    poe(QStringLiteral("VC%1").arg(n), sn(visivel));
  }
  dm->SalvarConfiguracao(dm->CodUsuLogado, chave, lista);
}

void TfrmNotaItensGrade::CarregaConfiguracao(const QString& chave) {
  // 1. Fields the set-up hid are not shown again by a stored layout.
  for (auto it = estadoCampos_.begin(); it != estadoCampos_.end(); ++it)
    if (!it.value().visivel) Tags[it.key()] = 2;
  // Exempted from the rule above: this column is designed hidden, yet the user may switch it on,
  // so its visibility must stay open to the stored layout.
  Tags[QStringLiteral("VlrUnitPadrao")] = 0;
  abreDiferido_ = false;
  TDmTSI* dm = frmNotaItensGrade::Dm();
  if (!dm) return;
  QStringList lista;
  dm->CarregarConfiguracao(dm->CodUsuLogado, chave, lista);
  // Without a stored layout the designed order and the visibility set by Configura stay as they
  // are; the fields take them from estadoCampos_ at the opening.
  if (lista.isEmpty()) return;
  auto valor = [&lista](const QString& nome) -> std::optional<QString> {
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString& l : lista)
      if (l.startsWith(prefixo)) return l.mid(prefixo.size());
    return std::nullopt;
  };
  // 3. The ticks.
  popPesqCodBarra->setChecked(TextoToBool(valor(QStringLiteral("CodBarra")).value_or(QString())));
  // Compared with the opposite of the starting tick, so a missing entry leaves the designed
  // choice: absent "CodVol" stays ticked, absent "CodExec" stays unticked.
  if (valor(QStringLiteral("CodVol")).value_or(QString()) == QLatin1String("N")) popPesqCodVol->setChecked(false);
  if (valor(QStringLiteral("CodExec")).value_or(QString()) == QLatin1String("S")) popPesqCodExec->setChecked(true);
  if (valor(QStringLiteral("TiraPesq")).value_or(QString()) == QLatin1String("S")) popTiraPesq->setChecked(true);
  abreDiferido_ = valor(QStringLiteral("OnLine")).value_or(QString()) == QLatin1String("N");
  // 4. Positions, widths and visibility (the older form when "campo0" is
  // there); a position naming no field is skipped.
  const bool antigo = valor(QStringLiteral("campo0")).has_value();
  const QString c = antigo ? QStringLiteral("campo") : QStringLiteral("C");
  const QString w = antigo ? QStringLiteral("Wcampo") : QStringLiteral("WC");
  const QString v = antigo ? QStringLiteral("Vcampo") : QStringLiteral("VC");
  QStringList ordem;
  // Walks C0, C1, C2 and so on and stops at the first number that has no entry, so positions must
  // be stored without gaps. A name unknown to both the column state and the dataset is skipped
  // without ending the walk, as after a column was dropped.
  for (int n = 0;; ++n) {
    const auto nome = valor(c + QString::number(n));
    if (!nome) break;
    if (!estadoCampos_.contains(*nome) && !dsetSingle->FindField(*nome)) continue;
    ordem << *nome;
    TEstadoCampo& e = estadoCampos_[*nome];
    const int largura = valor(w + QString::number(n)).value_or(QString()).toInt();
    if (db::Field* f = dsetSingle->FindField(*nome); f && largura > 0) f->DisplayWidth = largura;
    larguras_[*nome] = largura;
    // The stored choice applies where the column is visible and its tag is 0. A layout can thus
    // hide such a column, but cannot show what the set-up has hidden nor hide a fixed one. A
    // missing entry counts as "S".
    if ((e.visivel && Tags.value(*nome) == 0) || *nome == QLatin1String("VlrUnitPadrao"))
      e.visivel = valor(v + QString::number(n)).value_or(QStringLiteral("S")) != QLatin1String("N");
  }
  for (const QString& nome : OrdemCampos)
    if (!ordem.contains(nome)) ordem << nome;
  // The user's order comes first and the columns it does not mention follow in their former order,
  // so a column added to the grid later still appears, at the end.
  OrdemCampos = ordem;
  // The indemnity mode overrides the layout: five columns remain and of these the discount alone
  // keeps its typing state, the other four being locked. It runs last so that no stored choice can
  // undo it.
  if (DescIndenizacao) {
    for (auto it = estadoCampos_.begin(); it != estadoCampos_.end(); ++it) {
      static const QStringList visiveis{QStringLiteral("Referencia"), QStringLiteral("CODPROD"),
                                        QStringLiteral("QTDNEG"), QStringLiteral("DESCRICAO"),
                                        QStringLiteral("VLRDESC")};
      it.value().visivel = visiveis.contains(it.key());
      if (it.key() != QLatin1String("VLRDESC") && it.value().visivel) it.value().somenteLeitura = true;
    }
  }
  for (auto it = estadoCampos_.cbegin(); it != estadoCampos_.cend(); ++it)
    if (db::Field* f = dsetSingle->FindField(it.key())) f->Visible = it.value().visivel;
}

// ---- lifecycle -------------------------------------------------------------------------------

bool TfrmNotaItensGrade::OnLine() const { return popOnLine->isChecked(); }

// Switches between storing each row at once and collecting rows until Salvar. The dataset is
// closed around the change of mode and reopened through AbreItens, so the list is read afresh.
// Configura also calls it to start a tab in deferred mode.
void TfrmNotaItensGrade::popOnLineClick() {
  // The toggle of the action already happened when a user clicked it: the
  // wanted mode is read from the deferred state of the list.
  const bool paraDiferido = !dsetSingle->CachedUpdates() || EhTransferencia || OrdenaCentral;
  // A row in the middle of typing would be lost by the closing below. The tick, which the click
  // has already turned, is set back before refusing, so the menu keeps telling the true mode.
  if (TfrmNotaItensGrade::Editando(*dsetSingle)) {
    popOnLine->setChecked(!paraDiferido);
    throw Exception(QStringLiteral("Confirme ou cancele as alterações primeiro."));
  }
  if (paraDiferido && !dsetSingle->CachedUpdates()) {
    popSalvar->setVisible(true);
    btnSalvar->setVisible(true);
    dsetSingle->Close();
    dsetSingle->SetCachedUpdates(true);
    popOnLine->setChecked(false);
    AbreItens();
  } else {
    // Waiting rows are stored before the cache is switched off. If that save is refused the
    // exception leaves from here, with the deferred mode and the waiting rows still in place.
    if (dsetSingle->UpdatesPending()) popSalvarClick();
    popSalvar->setVisible(false);
    btnSalvar->setVisible(false);
    dsetSingle->Close();
    dsetSingle->SetCachedUpdates(false);
    popOnLine->setChecked(true);
    AbreItens();
  }
}

void TfrmNotaItensGrade::TravaNota() {
  // The note's row, locked until the store's transaction ends, must still
  // be in the state the header shows: another user's confirmation meanwhile
  // refuses the change.
  db::Connection& c = dsetSingle->Database();
  // The lock clause comes from the dialect since databases write it differently. The lock lasts as
  // long as the transaction, so this must be called after Begin; both AntesDeGravar and
  // popSalvarClick do so before they number items, which also keeps two users from taking the same
  // sequence.
  const QVariant status = c.SelectValue(
      QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + c.GetDialect().RowLockSql(),
      {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}});
  // Refuses just the change of state: stored "L" while the header on screen shows something else.
  // If the header already shows "L" this check passes and the decision is left to the other rules.
  const QString gravado = status.toString().trimmed();
  if (gravado == QLatin1String("L") && CampoCab("STATUSNOTA") != QLatin1String("L"))
    throw Exception(QString::fromUtf8(frmNotaItensGrade::kNotaConfirmada));
}

// Null in two cases: nothing is registered, or what is registered is not of this class. Callers
// have to test the result.
TdmNumeracaoMotor* TfrmNotaItensGrade::MotorNumeracao() {
  return RegistroDmNumeracao::Registrado() ? dynamic_cast<TdmNumeracaoMotor*>(&RegistroDmNumeracao::Instancia())
                                           : nullptr;
}

bool TfrmNotaItensGrade::Editando(const db::DataSet& ds) {
  return ds.Active() && (ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert);
}

// The last gate before a row is written. It first makes the checks that need no database, then
// takes one of two ways: under cached updates or a running batch it checks without a transaction
// of its own; on line it opens one, locks the note, numbers the row and checks inside it. Throwing
// from here stops the post and keeps the row in editing.
void TfrmNotaItensGrade::AntesDeGravar() {
  db::DataSet& ds = *dsetSingle;
  if (ds.FieldByName(QStringLiteral("CODPROD")).IsNull() || ds.FieldByName(QStringLiteral("CODPROD")).AsInteger() == 0)
    throw Exception(NomeItem + QStringLiteral(" deve ser informado."));
  // A negative quantity is goods coming back inside a sale: only a note of
  // an exchange operation type (parameter TOPSTROCA) takes it; elsewhere it
  // would lower the note's total without any return.
  ConfereQuantidadeNegativa(EhVenda, NotaTroca, ds.FieldByName(QStringLiteral("QTDNEG")).AsFloat());
  // Kept in a member because the state has gone back to browsing by the time the after-post step
  // runs, when a new row can no longer be told from a changed one.
  GravacaoInclusao = ds.State() == db::DataSetState::Insert;
  GravacaoIniciouTransacao = false;
  if (salvando_ || dsetSingle->CachedUpdates()) {
    // A new item of a transfer stored on line is written right after this
    // post (its cached row applied): it takes its sequence now, as the
    // deferred save would.
    if (!salvando_ && OnLine() && GravacaoInclusao) NumeraNovoItem();
    VerificaItemAntesDeGravar();
    // false says that this store did not open the database's transaction.
    VerificaItemNaTransacao(false);
    return;
  }
  // On line the store's transaction opens before the checks: what they read
  // and lock (the note's row, the product's stock rows) and what they write
  // (release rows, tax rows) belong to the store, and a refusal at any
  // check rolls all of it back. The commit follows the write.
  db::Connection& c = dsetSingle->Database();
  // A ticket left by an earlier attempt whose write failed is undone first, so that the new store
  // does not continue inside it.
  if (transacaoItem_.Valid()) {
    c.Rollback(transacaoItem_);
    transacaoItem_ = {};
  }
  // Whether this store opens the database's transaction (a batch may hold
  // one open around it).
  const bool abreTransacao = !c.InTransaction();
  // Taken after abreTransacao was worked out; asking afterwards would find a transaction open in
  // every case.
  transacaoItem_ = c.Begin();
  db::Field& seq = ds.FieldByName(QStringLiteral("SEQUENCIA"));
  bool numerou = false;
  try {
    // A new item's sequence is taken under the note's row lock.
    TravaNota();
    numerou = NumeraNovoItem();
    VerificaItemAntesDeGravar();
    GravacaoIniciouTransacao = abreTransacao;
    VerificaItemNaTransacao(abreTransacao);
  } catch (...) {
    // The transaction goes before anything else, which releases the note's lock at once. The
    // ticket is emptied so that neither the next attempt nor the destructor rolls it back a second
    // time.
    c.Rollback(transacaoItem_);
    transacaoItem_ = {};
    GravacaoIniciouTransacao = false;
    // The sequence was taken in the undone transaction: the next attempt
    // takes it again.
    if (numerou && ds.State() == db::DataSetState::Insert) {
      // The field is read-only for the user, so the lock is lifted for the assignment and put
      // back. Setting 0 makes NumeraNovoItem treat the row as unnumbered again.
      const bool ro = seq.ReadOnly;
      seq.ReadOnly = false;
      seq.SetValue(0);
      seq.ReadOnly = ro;
    }
    throw;
  }
  // The write runs next; AfterPost commits it (see the constructor).
}

// Gives the row the highest stored sequence plus one: 8 after 7, and 1 in an empty note. A row
// that already has a number is left alone and false is returned, which tells AntesDeGravar not to
// reset it after a refusal. The number is dependable just while the note's row is locked.
bool TfrmNotaItensGrade::NumeraNovoItem() {
  db::Field& seq = dsetSingle->FieldByName(QStringLiteral("SEQUENCIA"));
  if (!seq.IsNull() && seq.AsInteger() != 0) return false;
  queMaxSeq->Close();
  queMaxSeq->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  queMaxSeq->Open();
  const qint64 proxima = queMaxSeq->FieldByName(QStringLiteral("SEQ")).AsInteger() + 1;
  queMaxSeq->Close();
  const bool ro = seq.ReadOnly;
  seq.ReadOnly = false;
  seq.SetValue(proxima);
  seq.ReadOnly = ro;
  return true;
}

// Stores the waiting rows as one unit: the row being typed is posted, the note locked, new rows
// numbered, the changes applied and the header told, and after that the commit. Does nothing on
// line or when there is nothing to save, so ConfirmaItemEmEdicao and the menu can call it freely.
void TfrmNotaItensGrade::popSalvarClick() {
  if (!dsetSingle->CachedUpdates() || (!dsetSingle->UpdatesPending() && !TfrmNotaItensGrade::Editando(*dsetSingle)))
    return;
  if (TfrmNotaItensGrade::Editando(*dsetSingle)) dsetSingle->Post();
  // Asked again because the post above may have been of a row that leaves no change to save.
  if (!dsetSingle->UpdatesPending()) return;
  db::DataSet& ds = *dsetSingle;
  // 1. The note's maximum item count.
  if (MaximoItens > 0 && ds.RecordCount() > MaximoItens)
    throw Exception(QString::number(ds.RecordCount() - MaximoItens) + QLatin1Char(' ') + NomeItem.toLower() +
                    QStringLiteral("(s) a mais que o permitido."));
  // 2. One unit of work: committed on success, rolled back on any refusal.
  db::Connection& c = dsetSingle->Database();
  const db::TransactionTicket t = c.Begin();
  // While this is set, the posts made in the loop below take the short way through AntesDeGravar,
  // without opening a transaction per row, and the scroll hook stays quiet. It has to be cleared
  // on both ways out, or later single stores would skip their transaction.
  salvando_ = true;
  ds.DisableControls();
  try {
    TravaNota();
    queMaxSeq->Close();
    queMaxSeq->ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
    queMaxSeq->Open();
    // Read once under the note's lock and counted up in memory, because the new rows are not in
    // the table yet. With 7 stored and three new rows, they get 8, 9 and 10 in list order.
    qint64 ultima = queMaxSeq->FieldByName(QStringLiteral("SEQ")).AsInteger();
    queMaxSeq->Close();
    // 3. New items take the next sequences in list order.
    const qint64 maxObs = EhCompra ? 0 : Inteiro(QStringLiteral("QTDOBSITEM"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
      db::Field& seq = ds.FieldByName(QStringLiteral("SEQUENCIA"));
      // Rows that already have a sequence are stored ones that were changed; renumbering them
      // would break their key.
      if (!seq.IsNull() && seq.AsInteger() != 0) continue;
      ds.Edit();
      const bool ro = seq.ReadOnly;
      seq.ReadOnly = false;
      seq.SetValue(++ultima);
      seq.ReadOnly = ro;
      // The limit concerns new rows that carry a standard note code and is skipped for purchases,
      // where maxObs is 0. Reaching the limit refuses the whole save, not just this row.
      if (maxObs > 0 && !ds.FieldByName(QStringLiteral("CODOBSPADRAO")).IsNull()) {
        const qint64 obs = ds.FieldByName(QStringLiteral("CODOBSPADRAO")).AsInteger();
        const qint64 ja = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND "
                                                       "CODOBSPADRAO = :OBS AND SEQUENCIA > 0"),
                                        {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}},
                                         {QStringLiteral("OBS"), db::BoundValue{obs}}})
                              .toLongLong();
        if (ja >= maxObs)
          throw Exception(QStringLiteral("Número máximo de observações por ") + NomeItem +
                          QStringLiteral(" na nota atingido."));
      }
      ds.Post();
    }
    // 4. The writes, then the header's totals, then the commit.
    dsetSingle->ApplyUpdates();
    // The header works out its totals while the transaction is still open, so a refusal from it
    // raises an exception here and undoes the item writes too.
    Avisa(ui::MSG_ITENS_ALTERADOS);
    c.Commit(t);
    // Forgets the waiting changes after the database has accepted them. Doing it before the commit
    // would lose the user's rows if the commit failed.
    dsetSingle->CommitUpdates();
  } catch (...) {
    // The row left in editing by a failed step is cancelled first, so the dataset is back in
    // browsing when the controls are enabled again.
    if (TfrmNotaItensGrade::Editando(ds)) ds.Cancel();
    c.Rollback(t);
    salvando_ = false;
    ds.EnableControls();
    throw;
  }
  salvando_ = false;
  ds.EnableControls();
}

// Decides for the current product which cells can be typed. Each rule ends in SomenteLeitura, so
// the result is remembered over a reopening. The inputs are the entry kind of the product, the
// operation type, the movement and the raw-material price mode; later steps may tighten or loosen
// what earlier ones found, so their order is part of the rule.
void TfrmNotaItensGrade::AjustaCamposEditaveis() {
  if (DescIndenizacao || !dsetSingle->Active() || !frmNotaItensGrade::Dm()) return;
  db::DataSet& ds = *dsetSingle;
  // An empty list has no current row to read, except when a first row is being inserted. Product 0
  // then stands for "none", and the tests below guard against it before asking the product module.
  const int produto = ds.IsEmpty() && ds.State() != db::DataSetState::Insert
                          ? 0
                          : static_cast<int>(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger());
  // 1.
  ConfiguraColunaControle(QStringLiteral("CONTROLE"), QStringLiteral("Controle"), QString());
  if (EhTransferencia) ConfiguraColunaControle(QStringLiteral("CONTROLEDEST"), QStringLiteral("Controle"),
                                               QStringLiteral(" Destino"));
  // 2.
  if (AbaMateriaPrima && MPPrecoPe) {
    // In this mode the raw materials' amounts are not typed at all, so everything is locked and
    // the remaining rules are skipped.
    for (const char* c : {"QTDNEG", "VLRUNIT", "VlrUnitPadrao", "VLRLIQ", "VLRTOT", "BASEICMS", "VLRICMS", "ALIQICMS",
                          "BASESUBSTIT", "VLRSUBST", "BASEIPI", "VLRIPI", "ALIQIPI", "VLRDESC", "PERCDESC",
                          "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT"})
      SomenteLeitura(c, true);
    return;
  }
  TdmProd* prod = dmProd;
  // 3. The entry kind of the product.
  const int codEmp = static_cast<int>(CampoCab("CODEMP").toLongLong());
  const bool comDm = frmNotaItensGrade::Dm() != nullptr;
  const bool usoD = comDm && produto > 0 && RegistroImpostosProdutoEmpresa::Instancia().UsoProduto(codEmp, produto) ==
                                       QLatin1String("D");
  const bool somaMP = MPPrecoItem || MPPrecoPe;
  // "Q" is the entry kind when the price comes from the raw materials and the product is not
  // asked. Otherwise the product's own kind is used: Q, A or V opens the quantity, U or A the unit
  // price, T or V the total. Without a product the kind is empty and opens nothing by itself,
  // though a purchase still does.
  QString tipo = QStringLiteral("Q");
  if ((MPPrecoItem && !usoD) || AbaServicos || !somaMP)
    tipo = prod && produto > 0 ? prod->TipLancNota(produto).trimmed() : QString();
  const bool transfDig = EhTransferencia && Ligado(QStringLiteral("TRANSFDIGQTDVLR"));
  // 4.
  SomenteLeitura("QTDNEG", !(tipo == QLatin1String("Q") || tipo == QLatin1String("A") || tipo == QLatin1String("V") ||
                             EhCompra || transfDig));
  // 5.
  const bool custo = CampoTOP("USARPRECOCUSTO") == QLatin1String("O");
  const bool devolucao = TipMov == QLatin1Char('D') && Ligado(QStringLiteral("PERMITEVLRDEV"));
  // Cost price from the operation type and the explicit price lock come before everything else.
  // Kind U opens the price in any movement; the other kinds open it for A, for purchases, for
  // transfers and for returns where PERMITEVLRDEV is on.
  bool unitRO;
  if (custo || PrecoUnitarioTravado)
    unitRO = true;
  else if (tipo == QLatin1String("U"))
    unitRO = false;
  else
    unitRO = !(tipo == QLatin1String("A") || EhCompra || EhTransferencia || devolucao);
  // A complementary note may change a price that the rules above locked, but not one locked by
  // cost price or by PrecoUnitarioTravado. The note number is tested first because a note without
  // one cannot be looked up.
  if (unitRO && !custo && !PrecoUnitarioTravado && frmNotaItensGrade::Est() && NuNota() > 0 && frmNotaItensGrade::Est()->EhNFComplementar(NuNota()))
    unitRO = false;
  // 6.
  bool totRO = custo || (tipo != QLatin1String("T") && tipo != QLatin1String("V") && !EhCompra && !transfDig);
  const bool cupom = CampoCab("SERIENOTA") == QLatin1String("CF") || CampoTOP("CUPOMFISCAL") == QLatin1String("S") ||
                     CampoTOP("BASENUMERACAO") == QLatin1String("A");
  // On a fiscal coupon, products entered by their total are turned round: the unit price becomes
  // the typed value and the total is locked.
  if (cupom && (tipo == QLatin1String("T") || tipo == QLatin1String("V"))) {
    unitRO = false;
    totRO = true;
  }
  // 7. Storage installations (a TOP list in NOTAMODQUEBRA): the unit price is
  // typed on storage notes and on the TOPs of the list only.
  if (!TOPsModQuebra.isEmpty())
    unitRO = unitRO || !(TipMov == QLatin1Char('1') || TOPsModQuebra.contains(CampoCab("CODTIPOPER").toLongLong()));
  // Applied after all the exceptions above. With a storage list of {20}, a note of type 30 ends
  // locked even if its product kind is U, while a note of type 20 keeps what the earlier steps
  // decided.
  SomenteLeitura("VLRUNIT", unitRO);
  if (Ligado(QStringLiteral("EDITVLRUNITPAD"))) SomenteLeitura("VlrUnitPadrao", unitRO);
  SomenteLeitura("VLRTOT", totRO);
  // 8. ISS.
  const QString calc = CampoTOP("CALCICMS");
  // CALCICMS A, C and G mean that the taxes are worked out, so their cells are closed; for other
  // values the product decides below.
  const bool calculado = calc == QLatin1String("A") || calc == QLatin1String("C") || calc == QLatin1String("G");
  if (CampoTOP("TEMISS") == QLatin1String("S"))
    for (const char* c : {"BASEISS", "VLRISS", "ALIQISS", "CODCFPS", "CODTRIB"}) SomenteLeitura(c, calculado);
  // 9. IPI and ICMS.
  bool ipiRO = calculado;
  // Purchases and sales ask different properties of the product. Without a product, or without the
  // product module, the IPI cells stay locked.
  if (!calculado) ipiRO = !(prod && produto > 0 && (EhCompra ? prod->TemIPICompra(produto) : prod->TemIPIVenda(produto)));
  for (const char* c : {"BASEIPI", "VLRIPI", "ALIQIPI"}) SomenteLeitura(c, ipiRO);
  const bool icmsRO = calculado || (comDm && produto > 0 && RegistroImpostosProdutoEmpresa::Instancia().TemICMSProduto(
                                                       codEmp, produto) == QLatin1String("N"));
  for (const char* c : {"BASEICMS", "VLRICMS", "BASESUBSTIT", "VLRSUBST", "BASESTUFDEST", "VLRICMSUFDEST", "BASESTANT",
                        "ALIQICMS"})
    SomenteLeitura(c, icmsRO);
  // 10. Discount.
  const bool descEditavel = !custo && Ligado(QStringLiteral("DESCPRO")) && (!somaMP || !(usoD && MPPrecoItem) || MPPrecoPe);
  // The discount is closed for cost-price operations, when DESCPRO is off, and for a product of
  // use D whose price is made up of its raw materials per item, unless MPPrecoPe is on.
  for (const char* c : {"VLRDESC", "PERCDESC"}) SomenteLeitura(c, !descEditavel);
  // 11. and 12. Locals.
  if (Ligado(QStringLiteral("UTILIZALOCAL"))) {
    // A product that keeps no stock by location has its location locked, and so has a row without
    // a product.
    const bool localRO = !(prod && produto > 0 && prod->UsaLocal(produto));
    SomenteLeitura("CODLOCALORIG", localRO);
    if (EhTransferencia) SomenteLeitura("CODLOCALDEST", localRO);
  }
  // Locking a cell is not enough while a row is being typed: it may still hold a value from the
  // product chosen before. A locked location is therefore set to 0 and a locked empty lot to one
  // blank. The lock is lifted around the assignment and put back.
  if (TfrmNotaItensGrade::Editando(ds)) {
    db::Field& local = ds.FieldByName(QStringLiteral("CODLOCALORIG"));
    if (local.ReadOnly && local.AsInteger() != 0) {
      local.ReadOnly = false;
      local.SetValue(0);
      local.ReadOnly = true;
    }
    db::Field& controle = ds.FieldByName(QStringLiteral("CONTROLE"));
    if (controle.ReadOnly && controle.AsString().isEmpty()) {
      controle.ReadOnly = false;
      controle.SetValue(QStringLiteral(" "));
      controle.ReadOnly = true;
    }
  }
}

// Adapts the caption, the typing state and the editor of a lot column to how the product controls
// its stock. AfterScroll calls it for stored rows and AjustaCamposEditaveis for the row at hand.
// For a transfer it runs twice, for the origin and for the destination with its caption suffix;
// both read the same product, so EditorControle ends the same.
void TfrmNotaItensGrade::ConfiguraColunaControle(const QString& campo, const QString& titulo, const QString& sufixo) {
  if (!dsetSingle->Active() || !Ligado(QStringLiteral("UTILIZACONTROLE"))) return;
  db::Field* f = dsetSingle->FindField(campo);
  const qint64 produto = dsetSingle->IsEmpty() && dsetSingle->State() != db::DataSetState::Insert
                             ? 0
                             : dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger();
  if (!f || produto <= 0 || !dmProd) return;
  const int p = static_cast<int>(produto);
  QString tipo = dmProd->TipContEst(p).trimmed();
  // One blank keeps at(0) valid. It matches no case, so the column is left visible and open with
  // the caption it had.
  if (tipo.isEmpty()) tipo = QStringLiteral(" ");
  TEstadoCampo& e = estadoCampos_[campo];
  // Starts from visible and open, so the restrictions of the previous row's product do not linger
  // when the cases below add none.
  e.visivel = true;
  e.somenteLeitura = false;
  EditorControle.clear();
  const QString tituloProduto = dmProd->TitContEst(p);
  switch (tipo.at(0).toLatin1()) {
    case 'E':
    case 'I':
      e.titulo = (tituloProduto.isEmpty() ? titulo : tituloProduto) + sufixo;
      e.somenteLeitura = tipo == QLatin1String("E");
      break;
    case 'L':
      EditorControle = QStringLiteral("CalCONTROLE");
      e.titulo = QStringLiteral("Lote") + sufixo;
      break;
    case 'N':
      e.somenteLeitura = true;
      e.titulo = titulo + sufixo;
      break;
    case 'O':
      EditorControle = QStringLiteral("looControleOtica");
      e.titulo = QStringLiteral("Controle") + sufixo;
      // The lens lots are loaded for this product here so that the editor has its list when the
      // cell is entered.
      AbreControlesLente(p);
      break;
    case 'P':
      EditorControle = QStringLiteral("looCONTROLE");
      e.titulo = QStringLiteral("Parceiros") + sufixo;
      break;
    case 'S':
      EditorControle = QStringLiteral("cbLISTA");
      e.titulo = tituloProduto + sufixo;
      break;
    case 'V':
      EditorControle = QStringLiteral("datCONTROLE");
      e.titulo = QStringLiteral("Data") + sufixo;
      break;
    default:
      break;
  }
  // Set on the live field and in the map alike, for the same reason as in SomenteLeitura.
  f->Visible = e.visivel;
  f->ReadOnly = e.somenteLeitura;
  f->DisplayLabel = e.titulo;
}

// Brings the tab to a stored state. A row without a product is dropped, whether new or existing,
// because a post would be refused. In deferred mode posting a row only moves it to the waiting
// list, so the batch save follows.
void TfrmNotaItensGrade::ConfirmaItemEmEdicao() {
  if (TfrmNotaItensGrade::Editando(*dsetSingle)) {
    if (dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger() == 0)
      dsetSingle->Cancel();
    else
      dsetSingle->Post();
  }
  if (!OnLine()) popSalvarClick();
}

// Throws away the row being typed and the waiting changes, in that order, and reads the list
// again, so the grid shows what the database holds.
void TfrmNotaItensGrade::CancelaEdicao() {
  if (TfrmNotaItensGrade::Editando(*dsetSingle)) dsetSingle->Cancel();
  if (dsetSingle->CachedUpdates() && dsetSingle->UpdatesPending()) dsetSingle->CancelUpdates();
  AtualizaItens();
}

// Closes an edit before other work, such as sums or a deletion. Unlike ConfirmaItemEmEdicao it
// does not run the batch save, so in deferred mode the row stays waiting.
void TfrmNotaItensGrade::FinalizaEdicao() {
  // A new row left without a product (Down on the last row, Insert) is
  // dropped, not stored: it is no item.
  if (LinhaNovaVazia()) {
    dsetSingle->Cancel();
    return;
  }
  if (TfrmNotaItensGrade::Editando(*dsetSingle)) dsetSingle->Post();
}

// -2 on a sale raises the message, while -2 on an exchange note or on a purchase passes, and so
// does 0. It takes its three inputs as arguments and reads no state of the grid.
void TfrmNotaItensGrade::ConfereQuantidadeNegativa(bool venda, bool troca, double quantidade) {
  if (venda && !troca && quantidade < 0)
    throw Exception(QStringLiteral("Quantidade negativa só é permitida em nota de troca (TOP listada no parâmetro TOPSTROCA)."));
}

// True for a row in insertion whose product is null or 0. An existing row whose product was
// cleared does not count, because it has a stored item behind it and cannot simply be dropped.
bool TfrmNotaItensGrade::LinhaNovaVazia() const {
  if (!dsetSingle->Active() || dsetSingle->State() != db::DataSetState::Insert) return false;
  const db::Field* produto = dsetSingle->FindField(QStringLiteral("CODPROD"));
  return !produto || produto->IsNull() || produto->AsInteger() == 0;
}

// A row being inserted makes the tab not empty, even before it has a product. A closed dataset
// counts as empty.
bool TfrmNotaItensGrade::EstaVazio() {
  if (!dsetSingle->Active()) return true;
  return dsetSingle->RecordCount() == 0 && dsetSingle->State() != db::DataSetState::Insert;
}

void TfrmNotaItensGrade::AtualizaItens() {
  // A product registered or renamed since the last opening shows anew; so
  // does the master data the item rules read.
  descricoes_.clear();
  cadastro.clear();
  AbreItens();
}

// Remembers each answer until AtualizaItens clears the cache. A product that is not found is
// remembered as empty text, so it is not asked for again at each repaint.
QString TfrmNotaItensGrade::DescricaoProduto(qint64 produto) {
  auto it = descricoes_.constFind(produto);
  if (it == descricoes_.cend())
    it = descricoes_.insert(produto, dsetSingle->Database()
                                         .SelectValue(QStringLiteral("SELECT DESCRPROD FROM TGFPRO WHERE CODPROD = :CODPROD"),
                                                      {{QStringLiteral("CODPROD"), db::BoundValue{produto}}})
                                         .toString());
  return it.value();
}

// ---- grid and lookup ---------------------------------------------------------------------------

void TfrmNotaItensGrade::ReferenciaSetText(const QString& texto) {
  // Blank text changes nothing. Otherwise the typed text is tried as a stock barcode, then as the
  // barcode of an alternative unit, both just when that search is ticked, and last as a reference.
  // The first hit wins.
  const QString t = texto.trimmed();
  if (t.isEmpty()) return;
  db::Connection& c = dsetSingle->Database();
  const TRepoePendentes repoe{this};
  // -1 stands for "no barcode matched", which lets the reference search below tell this apart from
  // any code found.
  qint64 produto = -1;
  if (popPesqCodBarra->isChecked()) {
    db::Query est(nullptr, &c);
    est.SQL = {QStringLiteral("SELECT CODPROD, CODLOCAL, CONTROLE FROM TGFEST WHERE CODBARRA = :CODBARRA")};
    est.ParamByName(QStringLiteral("CODBARRA")).SetValue(t);
    est.Open();
    if (!est.Eof()) {
      // A stock barcode names more than the product: the location and lot of that stock row are
      // put aside for the item before its product is set.
      LocalPendente = static_cast<int>(est.FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
      ControlePendente = est.FieldByName(QStringLiteral("CONTROLE")).AsString();
      produto = est.FieldByName(QStringLiteral("CODPROD")).AsInteger();
    } else {
      db::Query voa(nullptr, &c);
      voa.SQL = {QStringLiteral("SELECT CODPROD, CODVOL, CONTROLE FROM TGFVOA WHERE CODBARRA = :CODBARRA")};
      voa.ParamByName(QStringLiteral("CODBARRA")).SetValue(t);
      voa.Open();
      if (!voa.Eof()) {
        // This table gives a unit in place of a location, so a box code brings its own unit and
        // lot to the item.
        UnidadePendente = voa.FieldByName(QStringLiteral("CODVOL")).AsString().trimmed();
        ControlePendente = voa.FieldByName(QStringLiteral("CONTROLE")).AsString();
        produto = voa.FieldByName(QStringLiteral("CODPROD")).AsInteger();
      }
    }
  }
  if (produto < 0) produto = frmNotaItensGrade::Est() ? frmNotaItensGrade::Est()->ProdutoPorReferencia(t) : 0;
  // Done last, once the pending values are in place. Product 0, when no data module exists, clears
  // the choice instead of keeping the former product under the new reference.
  dsetSingle->FieldByName(QStringLiteral("CODPROD")).SetValue(produto);
}

void TfrmNotaItensGrade::RefFornSetText(const QString& texto) {
  // An unknown reference sets the product to 0. The post is then refused by AntesDeGravar, so a
  // mistyped reference cannot be stored under the product that was there before.
  const QVariant p = dsetSingle->Database().SelectValue(
      QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE REFFORN = :REFERENCIA"),
      {{QStringLiteral("REFERENCIA"), db::BoundValue{texto.trimmed()}}});
  dsetSingle->FieldByName(QStringLiteral("CODPROD")).SetValue(p.isValid() && !p.isNull() ? p.toLongLong() : 0);
}

// Moves the cursor as it searches: on true it stands on the item found, which the caller then
// edits; on false it has run to the end. Location and lot must match as well as the product, so
// the same product in two lots counts as two items. The lot is compared as stored, one blank
// meaning none.
bool TfrmNotaItensGrade::LocalizaItem(db::DataSet& itens, qint64 produto, int local, const QString& controle) {
  for (itens.First(); !itens.Eof(); itens.Next())
    if (itens.FieldByName(QStringLiteral("CODPROD")).AsInteger() == produto &&
        itens.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger() == local &&
        itens.FieldByName(QStringLiteral("CONTROLE")).AsString() == controle)
      return true;
  return false;
}

// Puts a chosen product into the grid, by filling the row being typed, by going to an item that
// already has the same product, location and lot, or by adding a row. Callers then set the
// quantity on the current row, so it must end with the right row in editing. Without an open note
// it returns with nothing done.
void TfrmNotaItensGrade::IncluiProduto(qint64 produto, int local, const QString& unidade, const QString& controle) {
  const TRepoePendentes repoe{this};
  if (!dsetSingle->Active()) AbreItens();
  if (!dsetSingle->Active()) return;
  db::DataSet& ds = *dsetSingle;
  // 1.
  LocalPendente = Ligado(QStringLiteral("UTILIZALOCAL")) ? local : 0;
  // An empty lot becomes one blank, the form in which it is stored; searching with an empty text
  // would miss the existing item.
  ControlePendente = controle.isEmpty() ? QStringLiteral(" ") : controle;
  UnidadePendente = unidade.trimmed();
  if (UnidadePendente.isEmpty() && dmProd) UnidadePendente = dmProd->CodVol(static_cast<int>(produto));
  // 2.
  const bool editando = TfrmNotaItensGrade::Editando(ds);
  // The current row is kept if it is being edited and already holds this product. Where the price
  // depends on the location or the lot it is filled anew all the same, because setting the product
  // again is what starts the item over.
  const bool novaLinha = !editando || ds.FieldByName(QStringLiteral("CODPROD")).AsInteger() != produto ||
                         Ligado(QStringLiteral("PRECOPORLOC")) || Ligado(QStringLiteral("PRECOPORCONT"));
  if (novaLinha) {
    // 3.
    const QString prodRep = CampoTOP("PRODREP");
    // The operation type has the last word when it says "S" or "N"; the general parameter counts
    // for other values. With PRODREP "N" and ACEITARPRODREP on, repeated products are not
    // accepted.
    const bool repetidos = prodRep == QLatin1String("S") ||
                           (prodRep != QLatin1String("N") && Ligado(QStringLiteral("ACEITARPRODREP")));
    if (repetidos) {
      if (!editando) ds.Append();
    } else if (editando) {
      // Asks the database and not the list, because searching the list would move the cursor off
      // the row being typed. The row is cancelled just when a stored item exists; if there is
      // none, it stays and receives the new product below.
      const qint64 existe = dsetSingle->Database().SelectValue(
          QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND "
                         "CODLOCALORIG = :CODLOCAL AND CONTROLE = :CONTROLE AND SEQUENCIA > 0"),
          {{QStringLiteral("NUNOTA"), db::BoundValue{NuNota()}}, {QStringLiteral("CODPROD"), db::BoundValue{produto}},
           {QStringLiteral("CODLOCAL"), db::BoundValue{local}}, {QStringLiteral("CONTROLE"), db::BoundValue{ControlePendente}}})
                                .toLongLong();
      if (existe > 0) {
        ds.Cancel();
        // After cancelling, the existing item becomes the one being edited, so the quantity the
        // caller sets next goes to it and no second row is made.
        if (LocalizaItem(ds, produto, local, ControlePendente)) ds.Edit();
      }
    } else if (LocalizaItem(ds, produto, local, ControlePendente)) {
      ds.Edit();
    } else {
      ds.Append();
    }
    // The grid shows the row before it is filled (moving the grid's row
    // afterwards would store the half-filled item).
    if (gri1 && ds.CurrentRow() >= 0)
      gri1->setCurrentIndex(modelo->index(ds.CurrentRow(), std::max(0, gri1->currentIndex().column())));
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(produto);
  } else {
    // 4.
    db::Field& l = ds.FieldByName(QStringLiteral("CODLOCALORIG"));
    // Same product on the same row: just the differences are written. Location 0 and a blank lot
    // mean "not told" and do not erase what the row has, and a locked cell is respected.
    if (local != 0 && local != l.AsInteger() && !l.ReadOnly) l.SetValue(local);
    db::Field& c = ds.FieldByName(QStringLiteral("CONTROLE"));
    if (controle != QLatin1String(" ") && !controle.isEmpty() && controle != c.AsString() && !c.ReadOnly)
      c.SetValue(controle);
  }
}

// Opens one of two search windows, by JANPESQITE. Neither returns a value here: the window is
// given this object as the requester, and the choice comes back later as a message handled in
// event().
void TfrmNotaItensGrade::looProdCustomDlg() {
  if (Inteiro(QStringLiteral("JANPESQITE")) != 0) {
    TfrmConsProd& janela = RegistroFrmConsProd::Instancia();
    janela.DefineSolicitante(this);
    janela.Exibe();
    return;
  }
  TfrmConsPreEst& janela = RegistroFrmConsPreEst::Instancia();
  // With the cart in use no requester is given, which matches event(), where such messages are
  // ignored.
  janela.DefineSolicitante(CarrinhoTNS ? nullptr : this, CampoCab("CODPARC").toLongLong());
  janela.Exibe();
}

// Receives the choices of the search windows. Handling them returns true even when the inclusion
// was refused, as Protegido deals with the error and the message must not go on to the base class.
// The other events pass through untouched.
bool TfrmNotaItensGrade::event(QEvent* e) {
  const int tipo = static_cast<int>(e->type());
  if (tipo != ui::MSG_ESCOLHE_PRODUTO && tipo != ui::MSG_ESCOLHE_PRODUTO_ESTOQUE && tipo != ui::MSG_INCLUI_PRODUTO)
    return TfrmNotaItens::event(e);
  if (CarrinhoTNS) return true;
  auto* m = dynamic_cast<TEventoMensagemItens*>(e);
  // Product 0 when the event is of the expected number but not of the expected class, so the cast
  // is never followed blindly.
  const qint64 produto = m ? m->Parametro : 0;
  Protegido([&] {
    if (tipo == ui::MSG_INCLUI_PRODUTO && temProdutoIncluir_) {
      // Cleared before the work and with the data copied, so a failing inclusion is not repeated
      // by the next message and a change to ProdutoIncluir meanwhile does not disturb this one.
      temProdutoIncluir_ = false;
      const TIncProd p = ProdutoIncluir;
      IncluiProduto(p.CodProd, p.CodLocal, p.CodVol, p.Controle);
      if (p.Quantidade > 0) {
        dsetSingle->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(p.Quantidade);
        // Assigning the quantity does not take the place of this call: the total is asked for
        // explicitly after the quantity is in the row. A quantity of 0 or less leaves the one that
        // IncluiProduto produced.
        CalculaTotal(true);
      }
    } else if (tipo == ui::MSG_ESCOLHE_PRODUTO_ESTOQUE && RegistroFrmConsPreEst::Registrado()) {
      TfrmConsPreEst& j = RegistroFrmConsPreEst::Instancia();
      IncluiProduto(produto, j.LocalSelecionado(), j.UnidadeSelecionada(), j.ControleSelecionado());
      if (j.QuantidadeLevar() > 0) {
        dsetSingle->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(j.QuantidadeLevar());
        CalculaTotal(true);
      }
    } else {
      EscolheProduto(produto);
    }
  });
  return true;
}

// Decides which keys the grid takes before Qt's own handling. Returning true ends the key here;
// false lets the grid have it. The order of the tests counts: an empty new row is dealt with
// first, then deletion, then the keys that store or add rows, and last the menu's own keys.
bool TfrmNotaItensGrade::eventFilter(QObject* alvo, QEvent* e) {
  // The item menu's keys belong to the grid (frmNotaItensMenu.cpp).
  // Insert and Ctrl+Del belong to the grid: they add and delete an item,
  // not a header in the note the window's edit menu points at.
  auto ctrlDel = [](QEvent* ev) {
    auto* k = static_cast<QKeyEvent*>(ev);
    return k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier);
  };
  if (alvo == gri1 && e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary KeyPress to this
    // widget and not to fire a matching shortcut of the window. The work itself is done further
    // down when that KeyPress arrives.
    if (ctrlDel(e) || (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier)) {
      e->accept();
      return true;
    }
    return TeclaMenuItens(e);
  }
  if (alvo != gri1 || e->type() != QEvent::KeyPress) return false;
  const int tecla = static_cast<QKeyEvent*>(e)->key();
  // Esc, Ctrl+Del or Up on a new row without a product drop it (nothing
  // to ask: it was never stored).
  if (LinhaNovaVazia() && (tecla == Qt::Key_Escape || tecla == Qt::Key_Up || ctrlDel(e))) {
    const int coluna = std::max(0, gri1->currentIndex().column());
    dsetSingle->Cancel();
    // The cancelled row was the last one, so the cursor goes to the row that is now last, in the
    // same column. With no rows left there is nothing to select.
    const int linha = modelo->rowCount() - 1;
    if (linha >= 0) gri1->setCurrentIndex(modelo->index(linha, coluna));
    return true;
  }
  // Ctrl+Del on a stored item deletes it: the deletion's own checks and its
  // question ("Exclui o registro?") run as the row goes.
  if (ctrlDel(e)) {
    Protegido([this] { ExcluiItemAtual(); });
    return true;
  }
  // Also true for an empty grid: the current row is then -1 and the last row is -1 as well, so
  // Down opens a first item.
  const bool ultima = gri1->currentIndex().row() >= modelo->rowCount() - 1;
  // A refusal leaves the keys in the grid, on the row being typed: what the
  // person types next corrects it, on this note.
  auto naGrade = [this](const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      ReportCurrentException();
      if (gri1->isVisible()) gri1->setFocus(Qt::OtherFocusReason);
    }
  };
  // The cell being typed goes into the row before the row is stored.
  if (tecla == Qt::Key_Down || tecla == Qt::Key_Insert)
    if (QWidget* editor = QApplication::focusWidget(); editor && gri1->viewport()->isAncestorOf(editor))
      if (QAbstractItemDelegate* d = gri1->itemDelegateForIndex(gri1->currentIndex())) {
        // Commit first, then close: the typed text reaches the dataset before the post below reads
        // it. NoHint keeps the delegate from opening the neighbouring cell's editor.
        emit d->commitData(editor);
        emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
      }
  // Down on the last row being typed stores it and opens the next one.
  if (tecla == Qt::Key_Down && ultima && conv::EmEdicao(*dsetSingle) && !LinhaNovaVazia()) {
    // If the post is refused the exception skips NovoItem, so the cursor stays on the faulty row.
    naGrade([this] {
      dsetSingle->Post();
      NovoItem();
    });
    return true;
  }
  // Insert opens a new item from any row, but Down just from the last one and when nothing is
  // being edited; elsewhere Down is ordinary movement and falls through.
  if (tecla == Qt::Key_Insert || (tecla == Qt::Key_Down && ultima && dsetSingle->State() == db::DataSetState::Browse)) {
    naGrade([this] { NovoItem(); });
    return true;
  }
  if (tecla == Qt::Key_D && (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ControlModifier)) {
    // The key is used up even when the discount is switched off, so it does not reach the grid as
    // typed text.
    if (popDescontoProgressivo->isEnabled()) Protegido([this] { comDescontoCustomDlg(); });
    return true;
  }
  if (tecla == Qt::Key_P && (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ControlModifier)) {
    Protegido([this] { looProdCustomDlg(); });
    return true;
  }
  return TeclaMenuItens(e);
}

// Finishes any edit, checks the right to delete, deletes and puts the cursor on a sensible row.
// Every exit before Delete leaves the items as they were.
void TfrmNotaItensGrade::ExcluiItemAtual() {
  if (!dsetSingle->Active() || EstaVazio()) return;
  // A row being edited is finished first (a new empty one is dropped).
  if (conv::EmEdicao(*dsetSingle)) FinalizaEdicao();
  // Checked again because finishing the edit may have dropped the only row. Only a dataset at rest
  // may delete, since the deletion would otherwise hit a row still in editing.
  if (!dsetSingle->Active() || EstaVazio() || dsetSingle->State() != db::DataSetState::Browse) return;
  if (!PodeExcluir) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
  const int coluna = std::max(0, gri1->currentIndex().column());
  try {
    dsetSingle->Delete();
  } catch (const EAbort&) {
    // "Não" to the question: the item stays.
  }
  // RecNo counts from 1 and the model's rows from 0, hence the minus one: record 4 is row 3. The
  // lower limit of 0 covers a record number of 0.
  if (dsetSingle->Active() && !EstaVazio()) gri1->setCurrentIndex(modelo->index(std::max(0, dsetSingle->RecNo() - 1), coluna));
}

// Reopens the list if it was closed, and gives up quietly if there is still no active note. The
// appended row is the last of the model, so the cursor goes there in the column the user was in.
void TfrmNotaItensGrade::NovoItem() {
  if (!dsetSingle->Active()) AtualizaItens();
  if (!dsetSingle->Active()) return;
  dsetSingle->Append();
  const int linha = modelo->rowCount() - 1;
  const int coluna = std::max(0, gri1->currentIndex().column());
  if (linha >= 0) gri1->setCurrentIndex(modelo->index(linha, coluna));
}

// The host set explicitly comes first, then the window around the page. May be null when there is
// neither, in which case Avisa does nothing.
QObject* TfrmNotaItensGrade::Destino() const {
  if (Anfitriao) return Anfitriao;
  return pagina_ ? pagina_->window() : nullptr;
}

// 0 stands for "no note": no header, an empty header or a number not yet given. Since the header
// is read on each call, the answer follows it when the user moves to another note.
qint64 TfrmNotaItensGrade::NuNota() const {
  if (!Cabecalho || !Cabecalho->Active() || Cabecalho->IsEmpty()) return 0;
  db::Field* f = Cabecalho->FindField(QStringLiteral("NUNOTA"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Sent and not posted, so the header has answered by the time the next line runs. The event can
// therefore live on the stack, and its accepted flag and Motivo carry the reply back. Callers
// inside a transaction rely on this: the exception raised from here makes them roll back.
void TfrmNotaItensGrade::Avisa(int mensagem) {
  QObject* destino = Destino();
  if (!destino) return;
  TEventoMensagemItens evento(mensagem);
  QCoreApplication::sendEvent(destino, &evento);
  // A refusal before the change aborts it; a failure of the header after
  // it (the item is stored) is raised all the same, so that it is seen.
  if (!evento.isAccepted()) {
    // A refusal without a reason is silent, because the user has already been told or has said no.
    if (evento.Motivo.isEmpty()) throw EAbort();
    throw Exception(evento.Motivo);
  }
}

// Finishes the row being typed first so that its amounts are counted, then sums in the database.
// Returned goods are left out of both sums and merely flagged: items of 100 with 10 off, 50
// without discount and one of quantity -1 give base 150, discount 10 and the negative flag set. A
// closed list gives the default sums.
TfrmNotaItens::TSomaDescontos TfrmNotaItensGrade::SomaDescontosItens(bool) {
  TSomaDescontos soma;
  if (!dsetSingle->Active()) return soma;
  FinalizaEdicao();
  db::Query q(nullptr, &dsetSingle->Database());
  q.SQL = {QStringLiteral("SELECT COALESCE(SUM(CASE WHEN QTDNEG >= 0 THEN VLRTOT ELSE 0 END), 0) AS BASE,"),
           QStringLiteral("  COALESCE(SUM(CASE WHEN QTDNEG >= 0 THEN COALESCE(VLRDESC, 0) ELSE 0 END), 0) AS DESCONTO,"),
           QStringLiteral("  COALESCE(SUM(CASE WHEN QTDNEG < 0 THEN 1 ELSE 0 END), 0) AS NEGATIVAS"),
           QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(NuNota());
  q.Open();
  soma.BaseValorItens = q.FieldByName(QStringLiteral("BASE")).AsFloat();
  soma.DescontoDado = q.FieldByName(QStringLiteral("DESCONTO")).AsFloat();
  // No item limit is told apart here, so both figures are the same.
  soma.DescontoSemMaximo = soma.DescontoDado;
  soma.TemQtdNegativa = q.FieldByName(QStringLiteral("NEGATIVAS")).AsInteger() > 0;
  return soma;
}

// Recomputes the items after something in the header has changed. The edit at hand is closed
// first, then the rows are walked with the controls off, and at the end the header is told once
// and the list read again. The first row that is refused ends the walk with its exception; rows
// already posted on line stay stored.
void TfrmNotaItensGrade::RecalculaItens() {
  if (!dsetSingle->Active()) return;
  FinalizaEdicao();
  // Each item's total again, posted without a message per item; the header
  // hears once that the items changed. After a change of the note's CFOP
  // (or of the ICMS classification) each item's CFOP is adjusted too.
  const bool ajustaCFOP = CFOPAlterado && dsetSingle->State() != db::DataSetState::Insert;
  // Cleared before the loop, so one change of the CFOP leads to one adjustment even if the walk is
  // interrupted.
  CFOPAlterado = false;
  // Keeps the scroll hook from setting up columns for each row passed. It must be cleared on both
  // ways out, or the lot column would no longer follow the cursor.
  recalculando_ = true;
  try {
    dsetSingle->DisableControls();
    for (dsetSingle->First(); !dsetSingle->Eof(); dsetSingle->Next()) {
      dsetSingle->Edit();
      CalculaTotal(false);
      if (ajustaCFOP) AjustaCFOPItem();
      dsetSingle->Post();
    }
    dsetSingle->EnableControls();
  } catch (...) {
    recalculando_ = false;
    // Drops the row that failed, so the dataset is at rest again before the controls come back.
    if (dsetSingle->State() != db::DataSetState::Browse) dsetSingle->Cancel();
    dsetSingle->EnableControls();
    throw;
  }
  recalculando_ = false;
  Avisa(ui::MSG_ITENS_ALTERADOS);
  AtualizaItens();
}

// Has to run at start-up, before a note form asks FabricaNotaItens for a tab and before
// LeParametros looks for the suggested-quantity routine; a routine that is not registered by then
// counts as switched off.
void RegistraNotaItens() {
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
    return new TfrmNotaItensGrade(tipo, pagina);
  };
  // The suggested purchase quantity of a product: what the company lacks
  // to reach the product's maximum stock (never below 0).
  db::RegisterRoutine(QStringLiteral("STP_CALC_AD_QTDSUGCOM"), [](db::Connection& c, db::Params& p) {
    // With a maximum of 100 and two stock rows, 30 with 5 reserved and 20 with none, the free
    // stock is 45 and the answer 55; with 120 free it would be -20 and max turns that into 0. The
    // left join keeps a product without stock rows, which then gets the full maximum. An unknown
    // product gives 0.
    const QVariant falta = c.SelectValue(
        QStringLiteral("SELECT COALESCE(MAX(PRO.ESTMAX), 0) - COALESCE(SUM(EST.ESTOQUE - COALESCE(EST.RESERVADO, 0)), 0) "
                       "FROM TGFPRO PRO LEFT JOIN TGFEST EST ON EST.CODPROD = PRO.CODPROD AND EST.CODEMP = :CODEMP "
                       "AND EST.CODPARC = 0 WHERE PRO.CODPROD = :CODPROD"),
        {{QStringLiteral("CODEMP"), db::BoundValue{p.ParamByName(QStringLiteral("P_CODEMP")).AsInteger()}},
         {QStringLiteral("CODPROD"), db::BoundValue{p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger()}}});
    p.ParamByName(QStringLiteral("P_QTDESUGE")).Value = std::max(0.0, falta.toDouble());
  });
}
