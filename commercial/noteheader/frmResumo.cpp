/*
 * Builds and configures the entry form for a note's header, for one movement letter such as V or
 * D. The constructor resolves the letter, creates the queries without opening them, then the
 * widgets and the menu, and FormCreate does the rest. FormCreate reads the settings and context of
 * the letter and derives from them the tables of lines, labels and menu entries that the Aplica
 * methods carry out. Order matters throughout: SQL text is edited before its query opens, the
 * header opens before lines are made from its fields, and lines are pruned before their controls
 * are built. FormClose and FormDestroy undo this.
 */
#include "commercial/noteheader/frmResumo.h"

#include "commercial/noteheader/dmNotaConf.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/sqltexto.h"
#include "base/servicos/IFrmFCNotaModal.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "base/servicos/IDmTGF.h"
#include "commercial/notes/qtdVol.h"
#include "pricing/dmEstComercial.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {
namespace frmResumo {

// The lines each inspector is designed with; a line whose field the header
// table lacks is left out.
const char* const kLinhasCab[] = {
    "NUNOTA",      "CODEMP",       "NUMNOTA",         "SERIENOTA",         "CODTIPOPER",      "CODTIPVENDA",
    "CODPARC",     "CODPARCDEST",  "CODCONTATO",      "DTNEG",             "DTMOV",           "HRMOV",
    "DTENTSAI",    "HRENTSAI",     "DTVAL",           "DTFATUR",           "DTPREVENT",       "CODVEND",
    "COMISSAO",    "CODEMPNEGOC",  "CODCENCUS",       "CODNAT",            "CODPROJ",         "CODEMPFUNC",
    "CODFUNC",     "CODAGENDA",    "KMVEICULO",       "CODUSUCOMPRADOR",   "NUNOTAPEDFRET",   "NROGAR",
    "CODPRODPERMUTA", "CIF_FOB",   "CODPARCREDESPACHO", "AD_RETORNO",      "calVlrComp",      "CODSITE",
    "NUMCONTRATO", "CODMOEDA",     "OBSERVACAO"};
const char* const kLinhasTotais[] = {
    "VLRNOTA",  "VLRDESCTOT", "PercDesc", "VLRSEG",   "VLRDESTAQUE", "VLRVENDOR", "VLRJURO",    "VLROUTROS",
    "VLRDESCSERV", "VLREMB",  "IPIEMB",   "TIPIPIEMB", "VENCIPI",    "TOTALREC",  "TROCO",      "MARGEM1",
    "MARGEM2",  "TOTDISPDESC"};
// BASEIPI and VLRIPI are designed here like the others and taken out again by AjustaCamposIPI when
// the context has no IPI.
const char* const kLinhasImpostos[] = {"BASEICMS", "VLRICMS",  "BASEIPI", "VLRIPI",  "BASESUBSTIT", "VLRSUBST",
                                       "BASEISS",  "VLRISS",   "BASEINSS", "VLRINSS", "IRFRETIDO",  "VLRIRF"};
// CODPARCREDESPACHO also stands in the header list, so one field can have a line in two
// inspectors. The removal lists in linhas_ are separate for each inspector, which lets a letter
// drop it from one and keep it in the other.
const char* const kLinhasTransporte[] = {
    "CODPARCTRANSP", "TIPFRETE",      "VLRFRETE",      "VENCFRETE",      "PLACA",           "CODVEICULO",
    "CODMOTORISTA",  "QTDVOL",
    "PESO",          "PESOBRUTO",     "ORDEMCARGA",    "SEQCARGA",       "VLRFRETECPL",     "FRETEVLRBRUTO",
    "FRETEVLRJUR",   "FRETEPERCDESC", "FRETEVLRDESC",  "FRETEVLRIMP",    "FRETEVLRPAGO",    "FRETEVLRNEGOC",
    "CODPARCREMETENTE", "CODPARCCONSIGNATARIO", "CODPARCREDESPACHO", "VLRMERCADORIA", "OCCN48"};

// The exclusive behaviour works among buttons with the same parent widget: checking one unchecks
// its siblings. The four detail buttons therefore have to share the form as parent; moving one
// into a panel of its own would take it out of the group. The tags used are 0, 1, 2 and 4, so they
// are not positions in the row.
QToolButton* BotaoDetalhe(QWidget* pai, const char* nome, const char* texto, int tag) {
  auto* b = new QToolButton(pai);
  b->setObjectName(QLatin1String(nome));
  b->setText(QString::fromUtf8(texto));
  b->setCheckable(true);
  b->setAutoExclusive(true);
  b->setProperty("Tag", tag);
  return b;
}

QPushButton* Botao(QWidget* pai, const char* nome, const QString& texto) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QLatin1String(nome));
  return b;
}

// Creates the query with its SQL but does not open it, so callers can still add columns or swap
// conditions. Without a data module the query gets a null connection but still exists, and code
// that only edits its text or holds its pointer works the same.
TTovQuery* Consulta(QObject* dono, TDmTSI* dm, const char* nome, const QStringList& sql) {
  auto* q = new TTovQuery(dono, dm ? &dm->dba : nullptr);
  q->setObjectName(QLatin1String(nome));
  q->SQL = sql;
  return q;
}

}  // namespace frmResumo
}  // namespace

// Can be null. FormCreate then takes the clock of this machine and skips the steps that need the
// database, so new code that reads settings or opens lists has to test it as well.
TDmTSI* TfrmResumo::Dm() const { return basesForm::Modulo(); }

// Gives 0 while the header query does not exist, is closed or has no NUNOTA field, so it can be
// called at any stage of creation. Callers have to read 0 as no note yet.
qint64 TfrmResumo::NuNota() const {
  db::Field* f = queTGFCAB && queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("NUNOTA")) : nullptr;
  return f ? f->AsInteger() : 0;
}

TfrmResumo::TfrmResumo(QWidget* dono, QChar letra, QWidget* scrollBox) : TfTovrSubForm(dono), scrollBox_(scrollBox) {
  setObjectName(QStringLiteral("frmResumo"));
  setWindowTitle(QStringLiteral("Lançamento"));
  // 1. The letter and its families.
  letra_ = LetraResumo(letra);
  // A letter that LetraResumo does not know comes back with a null Letra. The raw letter is kept
  // in its place because settings, rights and the TIPMOV parameter are looked up by letra_.Letra;
  // the other members stay as returned.
  if (letra_.Letra.isNull()) letra_.Letra = letra;
  SetTipMov(letra);
  CriaDatasets();
  CriaWidgets();
  CriaMenu();
  // 6. Settings keys of the four inspectors; the form lives in the scroll box.
  chavesInspetores_ = ChavesInspetoresResumo(letra, scrollBox ? scrollBox->objectName() : QString());
  // The reparenting hands ownership to the scroll box, which from here on deletes the form with
  // its own children. Qt also hides a widget when its parent changes, so the form has to be shown
  // afterwards.
  if (scrollBox) setParent(scrollBox);
  // 2. The inherited creation, with the header table for its duration.
  Tabela = QStringLiteral("TGFCAB");
  // Called from the constructor body, so this runs the version of this class even if a derived
  // class overrides it. Queries, widgets, menu and settings keys must all exist by now, since
  // FormCreate fills and wires them.
  FormCreate();
  LigaDadosCabecalhoV();
}

// Covers a form deleted without a close event, as when its parent is destroyed. fechado_ prevents
// a second FormClose after a normal close, and Ignora wraps the call because an exception leaving
// a destructor would end the program.
TfrmResumo::~TfrmResumo() {
  if (!fechado_) Ignora("TfrmResumo::~TfrmResumo", "a header torn down without closing", [this] { FormClose(); });
}

// Nothing is opened here. Several of these texts are later changed by searching for a fragment,
// such as "FROM TGFCAB", "TIPVEND <> " or "ORDER BY 1", so the wording and spacing of the lines
// matter: a fragment rewritten here has to be rewritten in the matching TrocaTextoLista call too.
void TfrmResumo::CriaDatasets() {
  TDmTSI* dm = Dm();
  // The header query is the inherited single dataset under another name, not a second one. What
  // the base class does with dsetSingle therefore acts on the header row, and this query must not
  // be replaced by a new object.
  queTGFCAB = dsetSingle;
  queTGFCAB->setObjectName(QStringLiteral("queTGFCAB"));
  // TIPMOV is part of the key on purpose: asking for a note number that belongs to another
  // movement type returns no row instead of showing that note under the wrong letter.
  queTGFCAB->SQL = QStringList{QStringLiteral("SELECT CAB.*"), QStringLiteral("FROM TGFCAB CAB"),
                               QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA"), QStringLiteral("AND CAB.TIPMOV = :TIPMOV")};
  // Code and DHALTER together pick one version of the operation type. With the code alone, a type
  // that was changed over time would return several rows, and a note has to be read with the
  // version stored in it. The negotiation type below works the same way.
  queTOP = frmResumo::Consulta(this, dm, "queTOP",
                    {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")});
  queTGFTPV = frmResumo::Consulta(this, dm, "queTGFTPV",
                       {QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = :CODTIPVENDA AND DHALTER = :DHALTER")});
  // The letter's partner filter becomes the last line of quedCli, directly after the CODPARC
  // condition. Its text must therefore continue the WHERE clause; a fragment beginning with its
  // own WHERE would break the query.
  const QString filtro = FiltroParceiroResumo(letra_);
  quedCli = frmResumo::Consulta(this, dm, "quedCli",
                     {QStringLiteral("SELECT PAR.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.CODCID, PAR.CODBAI"),
                      QStringLiteral("FROM TGFPAR PAR"), QStringLiteral("WHERE PAR.CODPARC = :CODPARC"), filtro});
  // The select list and FROM on lines of their own: extra columns go in
  // before the FROM line.
  const QStringList parceiro{QStringLiteral("SELECT PAR.CODPARC, PAR.NOMEPARC, PAR.RAZAOSOCIAL"),
                             QStringLiteral("FROM TGFPAR PAR"), QStringLiteral("WHERE PAR.CODPARC = :CODPARC")};
  quedCliRem = frmResumo::Consulta(this, dm, "quedCliRem", parceiro);
  quedCliRed = frmResumo::Consulta(this, dm, "quedCliRed", parceiro);
  quedCliConsig = frmResumo::Consulta(this, dm, "quedCliConsig", parceiro);
  quedcliMotorista = frmResumo::Consulta(this, dm, "quedcliMotorista", parceiro);
  // The TOPs of the letter in their latest version up to the reference
  // date, active, without a user restriction that leaves this user out (a
  // "N" row for him, or "S" rows none of which is his).
  quelSelTOP = frmResumo::Consulta(
      this, dm, "quelSelTOP",
      {QStringLiteral("SELECT TOP1.CODTIPOPER, TOP1.DESCROPER, TOP1.DHALTER"), QStringLiteral("FROM TGFTOP TOP1"),
       QStringLiteral("WHERE TOP1.TIPMOV = :TIPMOV"), QStringLiteral("AND TOP1.ATIVO = 'S'"),
       QStringLiteral("AND TOP1.DHALTER = (SELECT MAX(V.DHALTER) FROM TGFTOP V"),
       QStringLiteral("  WHERE V.CODTIPOPER = TOP1.CODTIPOPER AND V.DHALTER <= :DTREF)"),
       QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFREP REP WHERE REP.CODTIPOPER = TOP1.CODTIPOPER"),
       QStringLiteral("  AND REP.TIPREST = 'U' AND REP.RESTRICAO = 'N' AND REP.CODCOLREST = :CODUSU)"),
       QStringLiteral("AND (NOT EXISTS (SELECT 1 FROM TGFREP REP WHERE REP.CODTIPOPER = TOP1.CODTIPOPER"),
       QStringLiteral("  AND REP.TIPREST = 'U' AND REP.RESTRICAO = 'S')"),
       QStringLiteral("  OR EXISTS (SELECT 1 FROM TGFREP REP WHERE REP.CODTIPOPER = TOP1.CODTIPOPER"),
       QStringLiteral("  AND REP.TIPREST = 'U' AND REP.RESTRICAO = 'S' AND REP.CODCOLREST = :CODUSU))"),
       QStringLiteral("ORDER BY TOP1.DESCROPER")});
  quedTGFTPV = frmResumo::Consulta(this, dm, "quedTGFTPV",
                        {QStringLiteral("SELECT CODTIPVENDA, DESCRTIPVENDA FROM TGFTPV TPV"),
                         QStringLiteral("WHERE TPV.ATIVO = 'S' ORDER BY CODTIPVENDA")});
  // Both the "TIPVEND <> " and the "ORDER BY 1" here are anchors for AbreListasCriacao, which
  // turns the list into buyers or adds conditions in front of the sort. The sort has to stay the
  // last text of the query.
  quelTGFVen = frmResumo::Consulta(this, dm, "quelTGFVen",
                        {QStringLiteral("SELECT CODVEND, APELIDO FROM TGFVEN WHERE TIPVEND <> 'C'"),
                         QStringLiteral("ORDER BY 1")});
  quelTCSCON = frmResumo::Consulta(this, dm, "quelTCSCON", {QStringLiteral("SELECT NUMCONTRATO, CODPARC FROM TCSCON")});
  quedTGFCTT = frmResumo::Consulta(this, dm, "quedTGFCTT",
                        {QStringLiteral("SELECT * FROM TGFCTT WHERE CODPARC = :CODPARC")});
  quedTGFORD = frmResumo::Consulta(this, dm, "quedTGFORD",
                        {QStringLiteral("SELECT * FROM TGFORD WHERE CODEMP = :CODEMP AND ORDEMCARGA = :ORDEMCARGA")});
  queTGFCPL = frmResumo::Consulta(this, dm, "queTGFCPL", {QStringLiteral("SELECT * FROM TGFCPL WHERE CODPARC = :CODPARC")});
  queSite = frmResumo::Consulta(this, dm, "queSite", {QStringLiteral("SELECT * FROM TGFSIT")});
  quedCliTransp = frmResumo::Consulta(this, dm, "quedCliTransp", parceiro);
  // Lists the pending freight orders from DTREF on that still have at least one pending item among
  // the freight services. The comment after ITE.CODPROD is a placeholder: without a comparison put
  // in its place the EXISTS condition is incomplete, so the service list must be filled in before
  // this query opens.
  quePesqPedFrete = frmResumo::Consulta(
      this, dm, "quePesqPedFrete",
      {QStringLiteral("SELECT CAB.DTNEG, CAB.NUMNOTA, CAB.CODPARC, PAR.NOMEPARC, PAR.CGC_CPF, CAB.CODEMP, CAB.STATUSNOTA,"),
       QStringLiteral("  CAB.CODTIPOPER, TPO.DESCROPER, CAB.TIPMOV, CAB.NUNOTA, PAR.TIPPESSOA"),
       QStringLiteral("FROM TGFCAB CAB"),
       QStringLiteral("INNER JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
       QStringLiteral("INNER JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
       QStringLiteral("WHERE CAB.STATUSNOTA = 'L' AND CAB.TIPMOV = 'O' AND CAB.PENDENTE = 'S'"),
       QStringLiteral("AND CAB.DTNEG >= :DTREF AND TPO.PEDFRETE = 'S'"),
       QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.PENDENTE = 'S'"),
       QStringLiteral("  AND ITE.CODPROD /*LISTA_SERVICOS_FRETE*/)"),
       QStringLiteral("ORDER BY CAB.DTNEG")});
  quelTecnicos = frmResumo::Consulta(this, dm, "quelTecnicos",
                                     {QStringLiteral("SELECT CODVEND, APELIDO FROM TGFVEN WHERE TIPVEND = 'E'"),
                                      QStringLiteral("ORDER BY APELIDO")});
  queTFPFun = frmResumo::Consulta(this, dm, "queTFPFun",
                                  {QStringLiteral("SELECT NOMEFUNC AS LOONOME, CODEMP, CODFUNC, CODDEP FROM TFPFUN"),
                                   QStringLiteral("WHERE CODEMP = :CODEMP AND SITUACAO <> 0 ORDER BY NOMEFUNC")});
  queTGFCCM = frmResumo::Consulta(this, dm, "queTGFCCM",
                       {QStringLiteral("SELECT CCM.NUNOTA, CCM.SEQUENCIA, CCM.TIPO, CCM.DESCRICAO, CCM.VALOR, CCM.CODVEND, CCM.PERCCOM, CCM.OBS"),
                        QStringLiteral("FROM TGFCCM CCM"), QStringLiteral("WHERE CCM.NUNOTA = :NUNOTA"),
                        QStringLiteral("ORDER BY CCM.SEQUENCIA")});
  // Cost value of the items that may still take a discount: no discount yet,
  // sold at cost or above, neither service nor consumption, and a product
  // whose maximum discount reaches DESCMAX.
  queTOTDISPDESC = frmResumo::Consulta(
      this, dm, "queTOTDISPDESC",
      {QStringLiteral("SELECT SUM(ROUND(CAST(ITE.VLRCUS * ITE.QTDNEG AS NUMERIC(18, 6)), 2)) AS TOTDISPDESC"),
       QStringLiteral("FROM TGFITE ITE"), QStringLiteral("INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
       QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA"), QStringLiteral("AND COALESCE(ITE.USOPROD, ' ') NOT IN ('S', 'D')"),
       QStringLiteral("AND COALESCE(PRO.DESCMAX, 0) >= :DESCMAX"), QStringLiteral("AND COALESCE(ITE.VLRDESC, 0) = 0"),
       QStringLiteral("AND ITE.VLRUNIT >= COALESCE(ITE.VLRCUS, 0)")});
}

// Creates the widgets empty. No dataset is attached and no line added, because which lines exist
// depends on settings that FormCreate reads later.
void TfrmResumo::CriaWidgets() {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  auto* topo = new QHBoxLayout;
  lblTitulo = new QLabel(this);
  lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
  lblTitulo->setAutoFillBackground(true);
  QFont fonte = lblTitulo->font();
  fonte.setBold(true);
  lblTitulo->setFont(fonte);
  topo->addWidget(lblTitulo);
  labProdutos = new QLabel(this);
  labProdutos->setObjectName(QStringLiteral("labProdutos"));
  labQtd = new QLabel(this);
  labQtd->setObjectName(QStringLiteral("labQtd"));
  topo->addWidget(labProdutos);
  topo->addWidget(labQtd);
  btnConfirmar = frmResumo::Botao(this, "btnConfirmar", QStringLiteral("C&onfirmar"));
  btnConfirmar->setProperty("Glyph", QStringLiteral("SETABAI"));
  btnAprovacao = frmResumo::Botao(this, "btnAprovacao", QStringLiteral("Aprovação"));
  btnRateio = frmResumo::Botao(this, "btnRateio", QStringLiteral("Rateio"));
  btnRateio->setProperty("Glyph", QStringLiteral("RATEIO"));
  btnRelatorio = frmResumo::Botao(this, "btnRelatorio", QStringLiteral("Relatório"));
  for (QPushButton* b : {btnConfirmar, btnAprovacao, btnRateio, btnRelatorio}) topo->addWidget(b);
  topo->addStretch();
  // The top row must stay item 0 of the root layout. AplicaEntradas fetches it by that index to
  // insert buttons, and CriaPainelProdServ inserts its panel at index 1, between this row and the
  // body.
  raiz->addLayout(topo);

  auto* corpo = new QHBoxLayout;
  dbiCab = new TDBInspector(this);
  dbiCab->setObjectName(QStringLiteral("dbiCab"));
  corpo->addWidget(dbiCab, 1);

  auto* detalhe = new QVBoxLayout;
  auto* botoes = new QHBoxLayout;
  spbTotais = frmResumo::BotaoDetalhe(this, "spbTotais", "Totais  (F8)", 0);
  spbTransporte = frmResumo::BotaoDetalhe(this, "spbTransporte", "Tran&sporte", 1);
  btnImpostos = frmResumo::BotaoDetalhe(this, "btnImpostos", "&Impostos", 2);
  spbFinanceiro = frmResumo::BotaoDetalhe(this, "spbFinanceiro", "Financeiro (F7)", 4);
  for (QToolButton* b : {spbTotais, spbTransporte, btnImpostos, spbFinanceiro}) botoes->addWidget(b);
  // Totals, transport and taxes show their page and put the cursor in it.
  connect(spbTotais, &QToolButton::clicked, this, [this] { Protegido([this] { btnTotaisClick(); }); });
  connect(spbTransporte, &QToolButton::clicked, this, [this] { Protegido([this] { btnTransporteClick(); }); });
  connect(btnImpostos, &QToolButton::clicked, this, [this] { Protegido([this] { btnImpostosClick(); }); });
  connect(spbFinanceiro, &QToolButton::clicked, this, [this] { Protegido([this] { CabClick(spbFinanceiro); }); });
  botoes->addStretch();
  detalhe->addLayout(botoes);

  pnlTotais = new QWidget(this);
  pnlTotais->setObjectName(QStringLiteral("pnlTotais"));
  dbiTotais = new TDBInspector(pnlTotais);
  dbiTotais->setObjectName(QStringLiteral("dbiTotais"));
  (new QVBoxLayout(pnlTotais))->addWidget(dbiTotais);

  pnlTransporte = new QWidget(this);
  pnlTransporte->setObjectName(QStringLiteral("pnlTransporte"));
  pgcTransporte = new QTabWidget(pnlTransporte);
  pgcTransporte->setObjectName(QStringLiteral("pgcTransporte"));
  tabTransporte = new QWidget;
  tabTransporte->setObjectName(QStringLiteral("tabTransporte"));
  dbiTransporte = new TDBInspector(tabTransporte);
  dbiTransporte->setObjectName(QStringLiteral("dbiTransporte"));
  (new QVBoxLayout(tabTransporte))->addWidget(dbiTransporte);
  tabDocTransporte = new QWidget;
  tabDocTransporte->setObjectName(QStringLiteral("tabDocTransporte"));
  tabColetaEntrega = new QWidget;
  tabColetaEntrega->setObjectName(QStringLiteral("tabColetaEntrega"));
  pgcTransporte->addTab(tabTransporte, QStringLiteral("Transporte"));
  pgcTransporte->addTab(tabDocTransporte, QStringLiteral("Notas do Conhecimento de Transporte"));
  pgcTransporte->addTab(tabColetaEntrega, QStringLiteral("Coleta/Entrega"));
  // Connected after the three addTab calls because adding the first tab already emits
  // currentChanged. Connected earlier, pagTransporteChange would run while the form is half built.
  connect(pgcTransporte, &QTabWidget::currentChanged, this, [this] { Protegido([this] { pagTransporteChange(); }); });
  (new QVBoxLayout(pnlTransporte))->addWidget(pgcTransporte);

  pnlImpostos = new QWidget(this);
  pnlImpostos->setObjectName(QStringLiteral("pnlImpostos"));
  dbiImpostos = new TDBInspector(pnlImpostos);
  dbiImpostos->setObjectName(QStringLiteral("dbiImpostos"));
  (new QVBoxLayout(pnlImpostos))->addWidget(dbiImpostos);

  pnlFinanceiro = new QWidget(this);
  pnlFinanceiro->setObjectName(QStringLiteral("pnlFinanceiro"));
  // The four pages are stacked in the same column and none is hidden here. FormCreate picks the
  // first one near its end through CabClick(spbTotais).
  for (QWidget* p : {pnlTotais, pnlTransporte, pnlImpostos, pnlFinanceiro}) detalhe->addWidget(p, 1);
  corpo->addLayout(detalhe, 1);
  raiz->addLayout(corpo, 1);
}

// entradas_ finds each action by the caption it was designed with, or by a name such as mnuRateio.
// That key stays the same when AplicaEntradas changes the visible text, so look entries up by the
// designed caption and not by what the user sees.
void TfrmResumo::CriaMenu() {
  // The entries, their submenus and keys (frmResumoMenus.cpp).
  MontaMenuResumo();
  // These two captions are dereferenced without a test, so MontaMenuResumo has to create both.
  // Renaming one there without changing it here would crash the form on creation.
  for (const char* marcavel : {"Exibir Razão Social para o Parceiro", "Recalcular Custos/Preços automaticamente?"})
    entradas_.value(QString::fromUtf8(marcavel))->setCheckable(true);
  mnuRateio = entradas_.value(QStringLiteral("mnuRateio"));

  // Connects a menu entry to a method of this form, run inside Protegido. A caption that is not in
  // the map is skipped without any message, so a typing difference, even in an accent or the
  // closing dots, leaves the entry without an action.
  auto liga = [this](const char* caption, auto fn) {
    if (QAction* a = entradas_.value(QString::fromUtf8(caption)))
      connect(a, &QAction::triggered, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga("Imprimir nota...", &TfrmResumo::mnuImpNotaClick);
  liga("Exibir Notas/Pedidos Ligados...", &TfrmResumo::popExibNotPedLigadosClick);
  liga("Multiplicar...", &TfrmResumo::popMultiplicarClick);
  liga("Ajuste De Entrada...", &TfrmResumo::popAjusteDeEntradaClick);
  liga("Descontos: Promocional/Grande Carga/Progressivo...", &TfrmResumo::popDescGrandeCargaClick);
  liga("Desconto Progressivo...", &TfrmResumo::popDescProgClick);
  liga("Receituário Agronômico...", &TfrmResumo::popRecAgronClick);
  liga("Receituário (Óticas)...", &TfrmResumo::popReceitaOticaClick);
  liga("Ver Saldo p/Desconto de Vendedor...", &TfrmResumo::popVerSaldoClick);
  liga("Gerar Transferências pela Compra...", &TfrmResumo::popTransfCompraClick);
  liga("Gerar Transf.Aut.Entre Empresas", &TfrmResumo::popTransfAutEntreEmpClick);
  liga("Parâmetros...", &TfrmResumo::popParamClick);
  liga("Exportação de Nota com suas dependências..", &TfrmResumo::popExportImpNotacomsuasdepClick);
  liga("Exibir Razão Social para o Parceiro", &TfrmResumo::popExibirRazaoSocialClick);
  liga("mnuRateio", &TfrmResumo::btnRateioClick);
  connect(btnRateio, &QPushButton::clicked, this, [this] { Protegido([this] { btnRateioClick(); }); });
  // The header's commands follow the sub-form's own entries in the menu a
  // right click over the header opens (its inspectors and grids keep their
  // own menus).
  popProp->addSeparator();
  // The same QAction objects are shown in both menus, not copies. Hiding, disabling or deleting
  // one in AplicaEntradas thus takes effect in popProp as well.
  popProp->addActions(popResumo->actions());
  connect(popProp, &QMenu::aboutToShow, this, [this] { Protegido([this] { popResumoPopup(); }); });
}

// Returns null for an unknown caption and for an entry that AplicaEntradas removed because the
// letter does not have it.
QAction* TfrmResumo::Entrada(const QString& captionDesenhado) const { return entradas_.value(captionDesenhado); }

// Withdrawing the right empties the inspectors' menus. Granting it again does not refill them
// here, so the order true, false, true leaves them empty. The null test allows a call before the
// inspectors are created.
void TfrmResumo::SetPodeEspeciais(bool pode) {
  TfTovrSubForm::SetPodeEspeciais(pode);
  for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte})
    if (i && !pode) i->MenuOptions.clear();
}

void TfrmResumo::FormCreate() {
  TDmTSI* dm = Dm();
  // 1. and 10. ff. The settings of the letter, read once.
  if (dm) {
    // Settings and context come first because linhas_, rotulos_ and the menu entries are worked
    // out from them, and later steps read them again to decide which SQL to change and which lists
    // to open.
    param_ = LeParamResumo(*dm, letra_.Letra);
    contexto_ = LeContextoResumo(*dm, letra_);
    // The creation time comes from the server, so a workstation with a wrong clock does not pick
    // other settings or another version of an operation type: Hoje feeds CarregaParametrosCab and
    // the full time is the DTREF of the TOP list.
    DataHoraCriacao = os::ToQDateTime(dm->DataHoraServidor());
  } else {
    DataHoraCriacao = QDateTime::currentDateTime();
  }
  Hoje = DataHoraCriacao.date();
  for (const QString& c : param_.Chaves)
    if (!ChavesParametros.contains(c)) ChavesParametros << c;
  // 20. Both FOB discounts on: one message, the percentage one off.
  if (param_.ConflitoDescFob) ui::ShowMessage(QString::fromUtf8(kMsgDescFobPercDescFob));
  linhas_ = LinhasResumo(letra_, param_, contexto_);
  rotulos_ = RotulosResumo(letra_, param_, contexto_);

  TfTovrSubForm::FormCreate();
  // 26. Whether the user may print notes from the central (IMPNFCENTRAL).
  if (dm) LeImpressaoCentral();
  // The header is shown by its inspectors only: the base's hidden grid
  // would post a new row when its current row moves.
  gri1->SetDataSet(nullptr);
  // These steps work on queries that are still closed. The extra columns and conditions have to be
  // in the text before AbreListasCriacao opens the lists further down.
  if (dm) {
    AdicionaCamposExtrasListas();
    AjustaTamanhosListas();
    PreparaTotalDisponivelDesconto();
    PreparaConsultaParceiro();
  }
  // 12. The remaining settings of the header's loader, and the margin
  // statement.
  CarregaParametrosCab(Hoje);
  if (dm) PreparaConsultaMargem();
  // 17. The volume counter.
  QtdVol = new TQtdVol(this, dm ? &dm->dba : nullptr);
  QtdVol->setObjectName(QStringLiteral("QtdVol"));
  // Empty pieces are dropped but spaces are kept: "10,,20," gives the two entries 10 and 20, while
  // "10, 20" would give a second entry with a leading space. With no setting the list stays empty.
  if (dm && !param_.TopImpEtiqueta.isEmpty())
    TOPsEtiqueta = param_.TopImpEtiqueta.split(QLatin1Char(','), Qt::SkipEmptyParts);
  TiposNegociacao = CriaTiposDeNegociacao(this);
  // 27. Databases that keep the rejected notes apart read the header from
  // their copy.
  if (dm && DmEst().UsaTabelasErr())
    TrocaTextoLista(QStringLiteral("FROM TGFCAB"), queTGFCAB->SQL, QStringLiteral("FROM  TGFCAB_ERR"));
  // 28. A user who sees only his own notes.
  AplicaFiltroNotasUsuario();
  // 51. The header opens empty.
  LigaEventosCabecalho();
  // The flag is up just for this opening, so that code run by it can tell it from a later one. The
  // swap to TGFCAB_ERR and the filter on the user's own notes come before it, as they decide what
  // the header reads.
  PrimeiraAbertura = true;
  if (dm) AbreCabecalho(0);
  PrimeiraAbertura = false;
  // 30. Numbers read from the left; the hour as a time.
  AlinhaCamposCabecalho();
  // Must follow the opening of the header: a designed line is added only if FindField finds its
  // field, so on a header without fields the inspectors would come out empty.
  CriaInspetores();
  MostraNomesCodigos();
  AplicaLinhas();
  if (dm) MostraCamposAdicionaisCab();
  if (dm) MostraCamposDESBH();
  CriaPainelProdServ();
  if (dm) AbreListasCriacao();
  AplicaRotulos();
  AplicaEntradas();
  LigaEntradasMenu();
  LigaComandosPeriferia();
  MarcaServidorSMTP();
  AplicaTitulo();
  ArrumaBotoes();
  AjustaCamposIPI();
  // 42. The letter's own rights.
  if (dm) {
    // The rights are applied after the inspectors exist because SetPodeEspeciais(false) empties
    // their menus. The two tests that follow can clear further menus but give none back.
    const TDireitosResumo d = DireitosResumo(*dm, letra_.Letra);
    SetPodeIncluir(d.PodeIncluir);
    SetPodeAlterar(d.PodeAlterar);
    SetPodeExcluir(d.PodeExcluir);
    SetPodeProp(d.PodeProp);
    SetPodeEspeciais(d.PodeEspeciais);
  }
  if (linhas_.MenuInspetoresDesligado)
    for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte}) i->MenuOptions.clear();
  if (linhas_.MenuInspetorCabDesligado) dbiCab->MenuOptions.clear();
  // 53. The financial sub-form; the totals panel shown first.
  NotaFinanceiro = TfrmNotaFinanceiro::CreateSubForm(this, queTGFCAB->FindField(QStringLiteral("ALTNFCONF")),
                                                     queTGFCAB, pnlFinanceiro);
  // The financial sub-form gets the header's own check for confirmed notes, applied to whatever
  // dataset it passes in. The lambda captures nothing, so it holds no pointer to this form. A null
  // NotaFinanceiro is tolerated.
  if (NotaFinanceiro) NotaFinanceiro->VerificaConfirmacao = [](db::DataSet& cab) { VerificaNotaConfirmada(cab); };
  CriaCompensacaoAvisos();
  CriaAbasItens();
  CriaNotasParceiro();
  LigaConfirmacao();
  CabClick(spbTotais);
  // 54. The transport page is active.
  pgcTransporte->setCurrentWidget(tabTransporte);
  LigaComandosCabecalho();
}

void TfrmResumo::CriaInspetores() {
  LigaConfiguracaoInspetores();
  // Fills one inspector from its designed list. Automatic creation is off and the lines are added
  // between IniciaCarga and TerminaCarga; the controls wait for CriaControles in AplicaLinhas,
  // after the unwanted lines are gone. The list is taken by reference to the array, which is how
  // the loop knows its length.
  auto monta = [this](TDBInspector* insp, const auto& campos, const QString& chave) {
    insp->SetAutoCreate(false);
    insp->SetLabelWidth(150);
    insp->KeyToSave = chave;
    insp->SetDataSource(queTGFCAB);
    insp->IniciaCarga();
    for (const char* c : campos) {
      const QString nome = QLatin1String(c);
      if (!queTGFCAB->FindField(nome)) continue;
      TDBLine& l = insp->Lines().Add();
      l.SetFieldName(nome);
    }
    insp->TerminaCarga();
  };
  // The keys are taken by position: 0 header, 1 totals, 2 taxes, 3 transport.
  // ChavesInspetoresResumo has to return them in this order, or one inspector would load the
  // layout of another.
  monta(dbiCab, frmResumo::kLinhasCab, chavesInspetores_.value(0));
  monta(dbiTotais, frmResumo::kLinhasTotais, chavesInspetores_.value(1));
  monta(dbiImpostos, frmResumo::kLinhasImpostos, chavesInspetores_.value(2));
  monta(dbiTransporte, frmResumo::kLinhasTransporte, chavesInspetores_.value(3));
  // 34. The company line picks from the company list, or is a plain edit
  // with LISTAEMP "N".
  if (TDBLine* emp = dbiCab->Lines().LinhaPorCampo(QStringLiteral("CODEMP"))) {
    // The picker needs the finance module's company list, so without a data module the line falls
    // back to a plain edit even when the setting asks for the list. One dataset serves both as the
    // list to choose from and as the source of the name beside the code.
    if (param_.ListaEmp && Dm()) {
      db::DataSet& empresas = dmTGF().quelTGFEmp();
      emp->SetControlType(ctPesq);
      emp->ListTableDLG = &empresas;
      emp->LookupSource = &empresas;
      emp->LookupField = QStringLiteral("CODEMP");
      emp->LookupDisplay = QStringLiteral("LOONOME");
    } else {
      emp->SetControlType(ctEdit);
    }
  }
}

void TfrmResumo::AplicaLinhas() {
  // 7. and 8. Lines removed by letter and settings.
  auto remove = [](TDBInspector* insp, const QStringList& campos) {
    for (const QString& c : campos) insp->Lines().RemoveLinha(c);
  };
  remove(dbiCab, linhas_.Cab);
  remove(dbiTotais, linhas_.Totais);
  remove(dbiImpostos, linhas_.Impostos);
  remove(dbiTransporte, linhas_.Transporte);
  // Freed fields lose their lines everywhere.
  for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte}) remove(i, linhas_.CamposLiberados);
  if (queTGFCAB->Active()) {
    // Hidden fields are handled before visible ones, so a field named in both lists ends up
    // visible. These are properties of the dataset's fields, which is why the block needs an open
    // header.
    for (const QString& c : linhas_.CamposOcultos)
      if (db::Field* f = queTGFCAB->FindField(c)) f->Visible = false;
    for (const QString& c : linhas_.CamposVisiveis)
      if (db::Field* f = queTGFCAB->FindField(c)) f->Visible = true;
    for (const QString& c : linhas_.CamposSomenteLeitura)
      if (db::Field* f = queTGFCAB->FindField(c)) f->ReadOnly = true;
  }
  btnImpostos->setVisible(!linhas_.BotaoImpostosOculto);
  // The transport page is made current after hiding the other, so the page shown is one the user
  // can still reach by its tab.
  if (linhas_.AbaDocTransporteOculta) {
    pgcTransporte->setTabVisible(pgcTransporte->indexOf(tabDocTransporte), false);
    pgcTransporte->setCurrentWidget(tabTransporte);
  }
  // Controls are built here, after the removals above, so no control is made for a line that is
  // about to go. Each inspector has its own Ignora: if one fails, the remaining ones still get
  // their controls.
  for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte})
    Ignora("TfrmResumo::AplicaLinhas", "an inspector without its controls shows its lines empty",
           [i] { i->CriaControles(); });
}

void TfrmResumo::AplicaRotulos() {
  // 22. and 23. Labels of the header's fields; those of the lists' columns
  // (keys with a ':') follow their lists.
  if (!queTGFCAB->Active()) return;
  AplicaRotulosCampos();
  for (auto it = rotulos_.Campos.cbegin(); it != rotulos_.Campos.cend(); ++it) {
    // A key such as "site:codigo" belongs to a list column and is used by AbreListasCriacao on
    // queSite. The plain keys overwrite whatever AplicaRotulosCampos has just set, since they are
    // applied second.
    if (it.key().contains(QLatin1Char(':'))) continue;
    if (db::Field* f = queTGFCAB->FindField(it.key())) f->DisplayLabel = it.value();
  }
  if (db::Field* parc = queTGFCAB->FindField(QStringLiteral("CODPARC"))) parc->Required = rotulos_.ParceiroObrigatorio;
  if (db::Field* med = queTGFCAB->FindField(QStringLiteral("CODPARCREDESPACHO")))
    med->Required = rotulos_.MedicoObrigatorio;
  if (rotulos_.CondicaoMedicoAtiva) {
    for (QString& linha : quedCliRed->SQL)
      linha.remove(QStringLiteral("/*MEDICO")).remove(QStringLiteral("MEDICO*/"));
  }
  // The lines were created before these labels were set, so the inspectors have to be told to read
  // them again.
  for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte}) i->AtualizaRotulos();
}

void TfrmResumo::AplicaEntradas() {
  TDmTSI* dm = Dm();
  // Lets EntradasResumo ask about the right to include notes of another letter when an entry
  // depends on it. Without a data module the answer is yes, so entries are not hidden for lack of
  // a database.
  const auto podeIncluirLetra = [dm](QChar outra) {
    if (!dm) return true;
    return DireitosResumo(*dm, outra).PodeIncluir;
  };
  const QMap<QString, TEntradaResumo> e = EntradasResumo(letra_, param_, contexto_, podeIncluirLetra);
  // For these three buttons the loop applies visibility, enabled state and caption but does not
  // look at Existe: unlike menu entries, they are not deleted, because the form keeps using their
  // pointers.
  QMap<QString, QPushButton*> botoes{{QStringLiteral("btnRateio"), btnRateio},
                                     {QStringLiteral("btnAprovacao"), btnAprovacao},
                                     {QStringLiteral("btnRelatorio"), btnRelatorio}};
  // 41. The expedition and cost buttons exist only when the model says so.
  const TEntradaResumo exped = e.value(QStringLiteral("btnExpedicao"));
  if (exped.Existe) {
    btnExpedicao = frmResumo::Botao(this, "btnExpedicao", exped.Caption);
    btnExpedicao->setEnabled(exped.Habilitado);
    if (auto* topo = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) topo->insertWidget(1, btnExpedicao);
  }
  const TEntradaResumo custos = e.value(QStringLiteral("btnRecalculaCustos"));
  if (custos.Existe) {
    btnRecalculaCustos = frmResumo::Botao(this, "btnRecalculaCustos", custos.Caption);
    btnRecalculaCustos->setProperty("Glyph", QStringLiteral("Calculadora"));
    // Position 1 is just after the title. As this button goes in after btnExpedicao, with both
    // present the row reads title, cost button, expedition button, then the product labels.
    if (auto* topo = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) topo->insertWidget(1, btnRecalculaCustos);
  }
  for (auto it = e.cbegin(); it != e.cend(); ++it) {
    const TEntradaResumo& x = it.value();
    if (QPushButton* b = botoes.value(it.key())) {
      b->setVisible(x.Visivel);
      b->setEnabled(x.Habilitado);
      if (!x.Caption.isEmpty()) b->setText(x.Caption);
      continue;
    }
    if (it.key() == QLatin1String("btnImpostos")) {
      // The model may hide this button but not show it: AplicaLinhas has already decided its
      // visibility from linhas_, and setting it to visible here would undo that.
      if (!x.Visivel) btnImpostos->setVisible(false);
      continue;
    }
    QAction* a = entradas_.value(it.key());
    if (!a) continue;
    // The entry leaves the map before it is deleted, so a later Entrada call finds null and not a
    // dead pointer. Deleting a QAction also takes it off the menus it was added to. The loop runs
    // over e, so changing entradas_ here does not disturb it.
    if (!x.Existe) {
      entradas_.remove(it.key());
      delete a;
      continue;
    }
    a->setVisible(x.Visivel);
    a->setEnabled(x.Habilitado);
    if (!x.Caption.isEmpty()) a->setText(x.Caption);
    // Three cases: "-" takes the shortcut away, an empty text keeps the designed one, and other
    // text replaces it.
    if (x.Atalho == QLatin1String("-"))
      a->setShortcut(QKeySequence());
    else if (!x.Atalho.isEmpty())
      a->setShortcut(QKeySequence(x.Atalho));
  }
}

// Colours other than white and yellow keep the label's current palette. The Window role is painted
// because CriaWidgets turned on autoFillBackground for this label.
void TfrmResumo::AplicaTitulo() {
  lblTitulo->setText(letra_.Titulo);
  QPalette pal = lblTitulo->palette();
  if (letra_.Cor == TCorTitulo::Branco)
    pal.setColor(QPalette::Window, Qt::white);
  else if (letra_.Cor == TCorTitulo::Amarelo)
    pal.setColor(QPalette::Window, Qt::yellow);
  lblTitulo->setPalette(pal);
}

// Runs after AplicaEntradas and so has the last word on btnAprovacao: it shows for letter V when
// there are fiscal coupon operation types and is hidden otherwise, whatever the entry model said.
void TfrmResumo::ArrumaBotoes() {
  // Detail buttons on top; the others left-aligned in the top row.
  btnAprovacao->setVisible(letra_.Letra == QLatin1Char('V') && contexto_.TemTOPCupomFiscal);
}

void TfrmResumo::AjustaCamposIPI() {
  // 49. Without IPI, BASEIPI and VLRIPI are hidden.
  if (!contexto_.TemIPI) {
    dbiImpostos->Lines().RemoveLinha(QStringLiteral("BASEIPI"));
    dbiImpostos->Lines().RemoveLinha(QStringLiteral("VLRIPI"));
    for (const char* c : {"BASEIPI", "VLRIPI"})
      if (db::Field* f = queTGFCAB->Active() ? queTGFCAB->FindField(QLatin1String(c)) : nullptr) f->Visible = false;
  }
}

void TfrmResumo::CriaNotasParceiro() {
  if (param_.JanelaNotasParceiro && !NotasParceiro) NotasParceiro = CriaFCNotaModal(this);
}

// "WHERE 1 = 1" keeps a WHERE in place for the AND lines that follow. The swap also removes the
// TIPMOV parameter, so it has to come before the parameters are set and the list is opened.
void TfrmResumo::AmpliaSelecaoTOP() {
  // Models list the TOPs of every movement type.
  TrocaTextoLista(QStringLiteral("WHERE TOP1.TIPMOV = :TIPMOV"), quelSelTOP->SQL, QStringLiteral("WHERE 1 = 1"));
}

void TfrmResumo::LigaConfiguracaoInspetores() {
  // The settings query of the finance module keeps each inspector's layout
  // per user under its key; the settings are read when the controls are
  // built (after the lines exist) and saved when the inspector goes.
  db::Query* config = Dm() ? dmTGF().queDBI() : nullptr;
  for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte}) {
    // An inspector that already has a settings query is left as it is, so a second call does not
    // rewire it. KeyToSave is not needed yet: CriaInspetores sets it afterwards, still before the
    // controls read the layout.
    if (!i || i->DataSetToSave()) continue;
    i->SetSaveSettings(true);
    i->KeyFieldToSave = QStringLiteral("FORM");
    i->FieldToSave = QStringLiteral("CONF");
    i->SetDataSetToSave(config);
  }
  // A non-null config implies a data module, so Dm() can be used here without another test. The
  // parameter limits the layouts to those of the logged-in user.
  if (config)
    if (db::Param* p = config->Params().FindParam(QStringLiteral("CODUSU"))) p->SetAsInteger(Dm()->CodUsuLogado);
}

void TfrmResumo::AdicionaCamposExtrasListas() {
  // 21. Extra columns of the commissions (multiple commissions only) and of
  // the partner lookups.
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  // The columns are inserted into the SQL of closed queries, before the FROM line. The commissions
  // query is extended under the same two settings that later make AbreListasCriacao open it.
  if (param_.LancComMult || param_.LancComMultCom) ad.AdicionaCampos(QStringLiteral("TGFCCM"), QStringLiteral("CCM"), nullptr, *queTGFCCM);
  for (TTovQuery* q : {quedCli, quedCliConsig, quedCliRem, quedCliRed})
    ad.AdicionaCampos(QStringLiteral("TGFPAR"), QStringLiteral("PAR"), nullptr, *q);
}

void TfrmResumo::PreparaTotalDisponivelDesconto() {
  // 29. Only with a maximum-discount base; VORDALINE leaves out the items
  // that took a promotional discount.
  if (param_.DescBasePeNota == 0) return;
  // The setting is the lowest maximum discount a product needs in order to count. With 10, an item
  // whose product allows 10 is summed and one that allows 9.99 is not; a product with no maximum
  // counts as 0. The extra condition can be appended as a last line because the query has no ORDER
  // BY.
  queTOTDISPDESC->ParamByName(QStringLiteral("DESCMAX")).SetAsFloat(param_.DescBasePeNota);
  if (param_.VordaLine) queTOTDISPDESC->SQL << QStringLiteral("AND (AD_TEMDESCPROM IS NULL OR AD_TEMDESCPROM = 'N')");
}

// The letter is part of the key, so a user's column layout for one movement type does not
// overwrite that of another: letter V gives ESTUREVCLI. Code 0 gives the two lookups a defined
// parameter until a partner is set.
void TfrmResumo::PreparaConsultaParceiro() {
  // 36. The partner lookup keeps its grid layout per user under its own key.
  quedCli->SetChave(QStringLiteral("ESTURE") + letra_.Letra + QStringLiteral("CLI"));
  quedCli->Salva = true;
  quedCli->CodUsuario = Dm()->CodUsuLogado;
  quedCli->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(0);
  queTGFCPL->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(0);
}

void TfrmResumo::MostraCamposAdicionaisCab() {
  // 32. VISUADICAB: all extra columns in the grid and the header inspector
  // when some has no group, else each group in its inspector.
  if (!param_.VisuAdiCab) return;
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  const QString tabela = QStringLiteral("TGFCAB");
  if (!ad.TemCamposAdicionais(tabela)) return;
  // The module adds the extra lines itself: a designed one goes first so
  // that no field gets two lines.
  ad.AbreColunas(tabela);
  for (const TColunaAdicional& c : ad.Colunas())
    for (TDBInspector* i : {dbiCab, dbiTotais, dbiImpostos, dbiTransporte}) i->Lines().RemoveLinha(c.Coluna);
  // A single column without a group is enough to send all the extra columns to the header
  // inspector, including those that have one.
  if (ad.TemCamposSemGrupo(tabela)) {
    ad.MostraCampos(tabela, queTGFCAB, QString(), nullptr, gri1, dbiCab);
  } else {
    const QList<QPair<QString, TDBInspector*>> grupos{{QStringLiteral("Cabeçalho"), dbiCab},
                                                      {QStringLiteral("Totais"), dbiTotais},
                                                      {QStringLiteral("Impostos"), dbiImpostos},
                                                      {QStringLiteral("Transporte"), dbiTransporte}};
    // The group names are matched as text, accent included, and a group with another name gets no
    // call here. AD_RETORNO may come back through this step, because the module adds lines without
    // knowing the letter's rules; that is why the removal is repeated below.
    for (const auto& g : grupos) ad.MostraCamposGrupo(tabela, queTGFCAB, QString(), nullptr, g.first, gri1, g.second);
  }
  // The letter's own rule still holds: AD_RETORNO only for returns (D).
  if (linhas_.Cab.contains(QStringLiteral("AD_RETORNO")))
    if (dbiCab->Lines().RemoveLinha(QStringLiteral("AD_RETORNO"))) dbiCab->CriaControles();
}

void TfrmResumo::CriaPainelProdServ() {
  // 63. Raw-material pricing mode on the sales side: the top panel grows to
  // hold the products/services totals, read-only. A failure here leaves the
  // panel as far as it got.
  const bool prodServ = param_.ModoPrecoMP && letra_.LadoVenda;
  AlturaPainelTopo = prodServ ? 57 : 28;
  if (!prodServ) return;
  Ignora("TfrmResumo::CriaPainelProdServ", "the products/services totals are optional", [this] {
    pnlProdServ = new QWidget(this);
    pnlProdServ->setObjectName(QStringLiteral("pnlProdServ"));
    dbiProdServ = new TDBInspector(pnlProdServ);
    dbiProdServ->setObjectName(QStringLiteral("dbiProdServ"));
    (new QVBoxLayout(pnlProdServ))->addWidget(dbiProdServ);
    if (auto* raiz = qobject_cast<QVBoxLayout*>(layout())) raiz->insertWidget(1, pnlProdServ);
    dbiProdServ->SetAutoCreate(false);
    dbiProdServ->SetDataSource(queTGFCAB);
    dbiProdServ->IniciaCarga();
    // AD_TOTSERV and AD_TOTPROD always; the table columns only when present.
    for (const char* c : {"AD_TOTSERV", "AD_TOTPROD", "AD_DESCTAB", "AD_TOTPRETAB"}) {
      // The four columns pass the same test, so one that is absent from the header simply gets no
      // line. ReadOnly is set on the dataset field itself and therefore also holds for other
      // controls bound to it.
      db::Field* f = queTGFCAB->FindField(QLatin1String(c));
      if (!f) continue;
      f->ReadOnly = true;
      dbiProdServ->Lines().Add().SetFieldName(QLatin1String(c));
    }
    dbiProdServ->TerminaCarga();
    dbiProdServ->CriaControles();
  });
}

void TfrmResumo::AbreListasCriacao() {
  // 22. The site list with the site word in its labels.
  queSite->Open();
  const QList<QPair<const char*, const char*>> site{
      {"CODSITE", "site:codigo"}, {"NOMESITE", "site:nome"}, {"ABREVIATURA", "site:abreviatura"}};
  for (const auto& [campo, chave] : site)
    if (db::Field* f = queSite->FindField(QLatin1String(campo)))
      f->DisplayLabel = rotulos_.Campos.value(QLatin1String(chave));
  // 44. Sellers: buyers only on the purchase side; elsewhere (requisitions
  // and transfers have no seller list) without the 'E' sellers in the
  // raw-material pricing mode and, with VENDEMP, of the header's company.
  if (letra_.LadoCompra) {
    // The condition becomes TIPVEND ='C', the exact opposite of the designed one, so buyers are
    // listed instead of left out.
    TrocaTextoLista(QStringLiteral("TIPVEND <> "), quelTGFVen->SQL, QStringLiteral("TIPVEND ="));
    quelTGFVen->Open();
  } else if (!letra_.LadoRequisicao && letra_.Letra != QLatin1Char('T')) {
    if (param_.ModoPrecoMP)
      TrocaTextoLista(QStringLiteral("ORDER BY 1"), quelTGFVen->SQL, QStringLiteral("AND TIPVEND <> 'E' ORDER BY 1"));
    // Both swaps look for "ORDER BY 1", and the first one puts that text back so that the second
    // still finds it. With both settings on, the line ends as AND TIPVEND <> 'E' AND (CODEMP IS
    // NULL OR CODEMP = 0 OR CODEMP = :CODEMP) ORDER BY  1.
    if (param_.VendEmp) {
      TrocaTextoLista(QStringLiteral("ORDER BY 1"), quelTGFVen->SQL,
                      QStringLiteral("AND (CODEMP IS NULL OR CODEMP = 0 OR CODEMP = :CODEMP) ORDER BY  1"));
      db::Field* emp = queTGFCAB->Active() ? queTGFCAB->FindField(QStringLiteral("CODEMP")) : nullptr;
      // The company is read once, at creation. With 0, the list holds just the sellers tied to no
      // company; for a header with another company the parameter has to be set again and the list
      // reopened.
      quelTGFVen->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(emp ? emp->AsInteger() : 0);
    }
    quelTGFVen->Open();
  }
  // 46. The TOP list (models: every movement type), on its second row.
  if (letra_.Modelo) AmpliaSelecaoTOP();
  // FindParam is used because the parameter is gone for models, where AmpliaSelecaoTOP has
  // replaced its condition. DTREF and CODUSU remain in both forms of the query and are set
  // directly.
  if (db::Param* tipMov = quelSelTOP->Params().FindParam(QStringLiteral("TIPMOV"))) tipMov->SetAsString(letra_.Letra);
  quelSelTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(os::FromQDateTime(DataHoraCriacao));
  quelSelTOP->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(Dm()->CodUsuLogado);
  quelSelTOP->Open();
  quelSelTOP->First();
  quelSelTOP->Next();
  // The names beside the header's codes.
  AbreListasNomes();
  // 62. The note's commissions with multiple commissions.
  if (param_.LancComMult || param_.LancComMultCom) {
    // The header was opened on note 0 during creation, so this gets the commission list open with
    // its fields; the rows of a real note need the parameter set again.
    queTGFCCM->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(NuNota());
    queTGFCCM->Open();
  }
}

// Both objects were created with this form as owner and are deleted early here; a deleted QObject
// takes itself off its parent's list, so it is not deleted twice. Setting the pointers to null
// makes a second call harmless.
void TfrmResumo::FormDestroy() {
  TfTovrSubForm::FormDestroy();
  delete QtdVol;
  QtdVol = nullptr;
  delete TiposNegociacao;
  TiposNegociacao = nullptr;
  TOPsEtiqueta.clear();
  CamposAlterados.clear();
}

void TfrmResumo::closeEvent(QCloseEvent* e) {
  // The pending edit is settled by the inherited close first; the header
  // closes its datasets only when the window really closes.
  TfTovrSubForm::closeEvent(e);
  // An event the base class refused leaves the header open and usable. Once FormClose has run, the
  // destructor relies on fechado_ to know that nothing is left to close.
  if (e->isAccepted()) FormClose();
}
