/*
 * Runs a hub that lists notes of one movement letter with the items of the current note below, and
 * lets the user filter, sort, mark and open them. The constructor prepares controls, parameters,
 * queries and saved settings in a fixed order and keeps the prepared list text in sqlBase_. An
 * apply starts from that text, fills its markers and parameters and opens queSel; scrolling queSel
 * makes AbreItens reload queGri. Marks are zero-based row positions of the open list, so they are
 * dropped when queSel closes. Closing the hub writes the filter panel and the layouts back to the
 * user's settings.
 */
#include "commercial/central/frmSelecao.h"
#include "commercial/central/frmSelPed.h"

#include <QAction>
#include <tuple>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/frmFiltros.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/sqltexto.h"
#include "commercial/central/frmLocaliza.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"

namespace {
namespace frmSelecao {

// The columns of the note list that the grid shows, with their captions;
// the others stay readable by the hub's rules but hidden.
const QList<QPair<const char*, const char*>> kColunasNotas{
    {"NUNOTA", "Nro. Único"},    {"NUMNOTA", "Nro. Nota"},     {"DTNEG", "Dt. Negociação"},
    {"DTMOV", "Dt. Movimento"},  {"CODPARC", "Parceiro"},      {"NOMEPARC", "Nome do Parceiro"},
    {"VLRNOTA", "Vlr. Nota"},    {"CODTIPOPER", "TOP"},        {"DESCROPER", "Descrição da TOP"},
    {"APELIDO", "Vendedor"},     {"DESCRTIPVENDA", "Tipo de Negociação"}, {"NOMEFANTASIA", "Empresa"},
    {"PENDENTE", "Pendente"},    {"STATUSNOTA", "Confirmada"}, {"APROVADO", "Aprovado"},
    {"LIBERACAO", "Liberação"},  {"NOMEUSU", "Usuário"},       {"STATUSWMS", "Status WMS"},
    {"SITUACAOWMS", "Situação WMS"}, {"LAUDO", "Laudo"},          {"PESADO", "Pesado"}};

// The lab report of a note: its latest analysis (greatest NUCLL) approved;
// its weighing: at least one weighing row.
const char* const kExprLaudo =
    "CASE WHEN (SELECT CLL.APROVADO FROM TGACLL CLL WHERE CLL.NUCLL = (SELECT MAX(C2.NUCLL) FROM TGACLL C2"
    " WHERE C2.NUNOTA = CAB.NUNOTA)) = 'S' THEN 'S' ELSE 'N' END";
const char* const kExprPesado =
    "CASE WHEN EXISTS (SELECT 1 FROM TGAPCA PCA WHERE PCA.NUNOTA = CAB.NUNOTA) THEN 'S' ELSE 'N' END";

// Used three ways: a column listed here is shown, it takes this caption, and its place in the list
// becomes its place in the grid. Other item columns are hidden, apart from the user-defined ones.
// The names ending in UA, VLRLIQ and PENDENTEWMS are calculated fields, so they do not appear in
// kSQLItens.
const QList<QPair<const char*, const char*>> kColunasItens{
    {"CODPROD", "Produto"},        {"DESCRPROD", "Descrição"},        {"CONTROLE", "Controle"},
    {"CODVOLITE", "Unidade"},      {"QTDNEGUA", "Qtd. Negociada"},    {"QTDENTREGUEUA", "Qtd. Entregue"},
    {"QTDPENDUA", "Qtd. Pendente"}, {"QTDCONFERIDAUA", "Qtd Corte"},  {"VLRUNIT", "Vlr. Unit."},
    {"VLRLIQ", "Vlr.Unit.Líq."},   {"VLRTOT", "Vlr. Total"},          {"VALEST", "Validação do Estoque"},
    {"PENDENTE", "Pendente"},      {"USOPROD", "Uso"},                {"QTDWMS", "Qtd.Enviada WMS"},
    {"PENDENTEWMS", "Qtd.Pendente WMS"}};

// The base text of the note list (portable SQL); markers are filled at
// creation and at each apply.
const QStringList kSQLNotas{
    QStringLiteral("SELECT CAB.NUNOTA, CAB.NUMNOTA, CAB.NUMFORM, CAB.SERIENOTA, CAB.DTNEG, CAB.VLRNOTA, TPO.DESCROPER,"),
    QStringLiteral(" PAR.NOMEPARC, PAR.RAZAOSOCIAL, VEN.APELIDO, TPV.DESCRTIPVENDA, EMP.NOMEFANTASIA, CAB.PENDENTE,"),
    QStringLiteral(" CAB.STATUSNOTA, CAB.ORDEMCARGA, CAB.CODPARCTRANSP, CAB.CODUSU, USU.NOMEUSU, CAB.NUMCF,"),
    QStringLiteral(" CAB.CODTIPOPER, CAB.CODPARC, CAB.CODVEND, CAB.CODTIPVENDA, CAB.CODEMP, CAB.DTFATUR, CAB.DTENTSAI,"),
    QStringLiteral(" TPO.CODTIPOPERDESTINO, CAB.APROVADO, CAB.NUMCONTRATO, CAB.CODPARCDEST, CAB.CODCENCUS, CAB.CODNAT,"),
    QStringLiteral(" CAB.CODPROJ, TPO.ATUALEST, TPO.ATUALFIN, TPO.TIPATUALFIN, TPO.VALIDAATRASO, TPO.EMITENOTA,"),
    QStringLiteral(" TPO.EXIGECONF, TPO.CUPOMFISCAL, TPO.UTILIZAWMS, TPO.TIPATUALWMS, TPO.BASENUMERACAO,"),
    QStringLiteral(" /*IMPEXPED*/ CAST(0 AS FLOAT) AS IMPEXPED,"),
    QStringLiteral(" /*STATUSWMS*/"),
    QStringLiteral(" /*SITUACAOWMS*/"),
    QStringLiteral(" CAST('Liberação' AS VARCHAR(20)) AS LIBERACAO,"),
    QStringLiteral(" CAB.STATUSNFE, TPO.NFE, CAB.RETDATACRITICA, CAB.DTMOV, CAB.DHTIPOPER, CAB.TIPMOV,"),
    QStringLiteral(" CAB.TPEMISNFE, CAB.TPAMBNFE, CAB.STATUSNFSE, CAB.TPEMISNFSE,"),
    QStringLiteral(" TPO.MARCARNAOPENDENTE"),
    QStringLiteral("FROM TGFCAB CAB"),
    QStringLiteral("LEFT JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"),
    QStringLiteral("LEFT JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC"),
    QStringLiteral("LEFT JOIN TGFVEN VEN ON VEN.CODVEND = CAB.CODVEND"),
    QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"),
    QStringLiteral("LEFT JOIN TSIEMP EMP ON EMP.CODEMP = CAB.CODEMP"),
    QStringLiteral("LEFT JOIN TSIUSU USU ON USU.CODUSU = CAB.CODUSU"),
    QStringLiteral("WHERE CAB.DTMOV >= :DTREF AND CAB.TIPMOV = :TIPMOV"),
    QStringLiteral("AND CAB.PENDENTE IN (:PENDENTE, :NAOPENDENTE)"),
    QStringLiteral("AND (:APROVTODOS = '*' OR CAB.APROVADO IN (:APROV, :NAOAPROV))"),
    QStringLiteral("/*WHERE FILTRO_ITENS*/"),
    QStringLiteral("/*LIBERACOES*/"),
    QStringLiteral("/*RESTRICOES*/"),
    QStringLiteral("ORDER BY CAB.DTNEG")};

// QUANTIDADE is what is still to be delivered: 10 negotiated with 4 delivered gives 6, and a null
// delivered quantity counts as 0. AjustaSQLBase may turn the marker line into a condition; left
// alone it is a plain SQL comment.
const QStringList kSQLItens{
    QStringLiteral("SELECT P.REFERENCIA, I.NUNOTA, I.CODPROD, I.CODLOCALORIG AS CODLOCAL, I.CONTROLE, P.DESCRPROD,"),
    QStringLiteral(" P.COMPLDESC, I.QTDNEG AS QTDNEGOCIADA, I.QTDENTREGUE, I.QTDNEG - COALESCE(I.QTDENTREGUE, 0) AS QUANTIDADE,"),
    QStringLiteral(" I.QTDCONFERIDA, I.QTDWMS, I.FATURAR, P.TIPCONTEST, I.CODEMP, G.VALEST, I.RESERVA, I.PENDENTE,"),
    QStringLiteral(" I.SEQUENCIA, P.ATIVO, I.USOPROD, P.CODGRUPOPROD, G.DESCRGRUPOPROD, I.VLRUNIT, I.VLRTOT, I.VLRDESC,"),
    QStringLiteral(" I.VLRREPRED, I.VLRIPI, I.VLRSUBST, I.VLRICMS, I.BASEICMS, I.CODCFO, I.STATUSNOTA, P.CODVOL,"),
    QStringLiteral(" I.CODVOL AS CODVOLITE"),
    QStringLiteral("FROM TGFITE I"),
    QStringLiteral("JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
    QStringLiteral("LEFT JOIN TGFGRU G ON G.CODGRUPOPROD = P.CODGRUPOPROD"),
    QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.SEQUENCIA > 0"),
    QStringLiteral("/* INIBE USUPROD */"),
    QStringLiteral("ORDER BY P.DESCRPROD")};

// A column that is absent or null yields a default Decimal instead of an error, so the calculated
// fields can be worked out from rows with gaps.
num::Decimal Dec(const db::DataSet& ds, const char* campo) {
  db::Field* f = ds.FindField(QString::fromLatin1(campo));
  return f && !f->IsNull() ? num::Dec(f->AsFloat()) : num::Decimal();
}

// The alternative unit of an item: the product's TGFVOA row of the item's
// unit for its batch, else the one without batch.
selecao::TUnidadeAlternativa Unidade(db::Connection& c, const db::DataSet& ds) {
  selecao::TUnidadeAlternativa u;
  const QString codVol = conv::TextoSeAberto(ds, "CODVOL"), codVolIte = conv::TextoSeAberto(ds, "CODVOLITE");
  // An item without a unit, or with the product's own unit, needs no conversion: the result stays
  // not found and no query is made. Other rows cost one read of TGFVOA each time they are
  // calculated.
  if (codVolIte.isEmpty() || codVol == codVolIte) return u;
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT QUANTIDADE, DIVIDEMULTIPLICA, CONTROLE FROM TGFVOA"),
           QStringLiteral("WHERE CODPROD = :CODPROD AND CODVOL = :CODVOL")};
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(conv::Inteiro(ds, "CODPROD"));
  q.ParamByName(QStringLiteral("CODVOL")).SetAsString(codVolIte);
  q.Open();
  const QString lote = conv::TextoSeAberto(ds, "CONTROLE");
  for (; !q.Eof(); q.Next()) {
    const QString l = conv::Texto(q, "CONTROLE");
    // The row without batch is a fallback that a later exact match replaces. With rows (no batch,
    // 12) and (L1, 10), an item of batch L1 first takes 12, then 10, and stops; an item of batch
    // L2 keeps 12.
    if (l == lote || (!u.Encontrada && l.isEmpty())) {
      u.Encontrada = true;
      u.Quantidade = num::Dec(conv::Numero(q, "QUANTIDADE"));
      u.DivideMultiplica = conv::Texto(q, "DIVIDEMULTIPLICA");
      if (l == lote) break;
    }
  }
  return u;
}

// The quantity decimals of unit conversions.
constexpr int kCasasQtd = 4;

}  // namespace frmSelecao
}  // namespace

// The scroll area, when given, is the parent and at the end takes the hub as its resizable
// content. The widget in dono is kept apart from that, because the open-note messages go to it in
// both cases.
TfrmSelecao::TfrmSelecao(QWidget* dono, QChar letra, QScrollArea* host)
    : QWidget(host ? static_cast<QWidget*>(host) : dono), dm_(DmTSI()), dono_(dono) {
  setObjectName(QStringLiteral("frmSelecao"));
  setWindowTitle(QStringLiteral("Seleção"));
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  Letra = letra;
  LetraGerada = selecao::LetraGerada(letra, m.Armazem, m.Sementes);
  Compra = letra == QLatin1Char('C') || letra == QLatin1Char('O');
  bool inc = false, alt = false, exc = false, prop = false, esp = false;
  // The right to invoice is the right to include notes of the letter that would be generated, not
  // of the listed one. Without a generated letter DireitoFaturar is left as declared. The flags
  // are reused for the listed letter below, so this result has to be stored first.
  if (!LetraGerada.isNull()) {
    dm_.PegaAcessoForm(QStringLiteral("TfrmResumo") + LetraGerada, inc, alt, exc, prop, esp);
    DireitoFaturar = inc;
  }
  dm_.PegaAcessoForm(QStringLiteral("TfrmResumo") + letra, inc, alt, exc, prop, esp);
  PodeIncluir = inc;
  PodeExcluir = exc;
  DireitoEspecial = esp;
  PodeCancelar = dm_.PodeCancelarNotas;

  // The order matters. The controls must exist before saved settings are put into them.
  // LeParametros sets WMSAtivo, Vordaline and InibeSelecUsoPD, which AjustaSQLBase reads.
  // CriaDatasets lets AdicionaCampos work on the queries before AjustaSQLBase stores the list text
  // in sqlBase_.
  CriaControles();
  CriaGruposSafra();
  CarregaPermissoesUsuario();
  CriaAcoes();
  CriaAcoesConferencia();
  LeParametros();
  AjustaAcoesConferencia();
  CriaDatasets();
  AjustaSQLBase();
  CarregaConfiguracao();
  if (host) {
    host->setWidget(this);
    host->setWidgetResizable(true);
  }
}

TfrmSelecao::~TfrmSelecao() = default;


// Runs before the datasets exist, so code executed here must not touch queSel or queGri; the
// connected handlers reach them later, when the user acts. Letter and modules are already known,
// which the visibility of the last two groups depends on.
void TfrmSelecao::CriaControles() {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(2, 2, 2, 2);
  panFiltro = new QGroupBox(this);
  panFiltro->setObjectName(QStringLiteral("panFiltro"));
  auto* grade = new QGridLayout(panFiltro);
  auto data = [this](const char* nome) {
    auto* e = new TCalendarioEdit(panFiltro);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
  };
  auto linha = [this](const char* nome) {
    auto* e = new QLineEdit(panFiltro);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
  };
  intDtNegIni = data("intDtNegIni");
  intDtNegFim = data("intDtNegFim");
  intDtMovIni = data("intDtMovIni");
  intDtMovFim = data("intDtMovFim");
  pesPedidoIni = linha("pesPedidoIni");
  pesPedidoFim = linha("pesPedidoFim");
  pesParceiroIni = linha("pesParceiroIni");
  pesParceiroFim = linha("pesParceiroFim");
  // Adds one from/to row in the first four grid columns and returns label, first field, "a" and
  // second field in that order; pesPedido is taken from the front of that list. The buddy link
  // also lets a variant find the label through its field, as TfrmSelVen does to rename it.
  auto intervalo = [&](int lin, const QString& titulo, QWidget* a, QWidget* b) {
    auto* r = new QLabel(titulo, panFiltro);
    r->setBuddy(a);
    grade->addWidget(r, lin, 0);
    grade->addWidget(a, lin, 1);
    auto* ate = new QLabel(QStringLiteral("a"), panFiltro);
    grade->addWidget(ate, lin, 2);
    grade->addWidget(b, lin, 3);
    return QList<QWidget*>{r, a, ate, b};
  };
  intervalo(0, QStringLiteral(" &Data da Negociação: "), intDtNegIni, intDtNegFim);
  intervalo(1, QStringLiteral(" Data do Movimento: "), intDtMovIni, intDtMovFim);
  pesPedido = qobject_cast<QLabel*>(intervalo(2, QStringLiteral(" Número do Pedido: "), pesPedidoIni, pesPedidoFim).first());
  pesPedido->setObjectName(QStringLiteral("pesPedido"));
  IntervaloParceiro = intervalo(3, QStringLiteral(" Parceiro: "), pesParceiroIni, pesParceiroFim);

  // Builds a Sim/Não pair with both boxes ticked and stores the boxes in the members passed by
  // reference, so the caller gets the group as the result and the two boxes as side results.
  auto par = [this](const char* nome, const QString& titulo, const char* sim, const char* nao, QCheckBox*& a,
                    QCheckBox*& b) {
    auto* g = new QGroupBox(titulo, panFiltro);
    g->setObjectName(QString::fromLatin1(nome));
    auto* l = new QHBoxLayout(g);
    a = new QCheckBox(QStringLiteral("Sim"), g);
    a->setObjectName(QString::fromLatin1(sim));
    b = new QCheckBox(QStringLiteral("Não"), g);
    b->setObjectName(QString::fromLatin1(nao));
    a->setChecked(true);
    b->setChecked(true);
    l->addWidget(a);
    l->addWidget(b);
    // Each pair keeps one box ticked: unticking the last ticks the other.
    QCheckBox* ca = a;
    // The rule holds copies of the pointers because a and b are reference parameters of this call,
    // while the connected lambdas outlive it. It listens to clicked, which setChecked does not
    // emit, so correcting the boxes does not start the rule again.
    QCheckBox* cb = b;
    auto regra = [ca, cb](bool clicouSim) {
      const auto [s, n] = selecao::MantemUmMarcado(ca->isChecked(), cb->isChecked(), clicouSim);
      ca->setChecked(s);
      cb->setChecked(n);
    };
    QObject::connect(a, &QCheckBox::clicked, g, [regra] { regra(true); });
    QObject::connect(b, &QCheckBox::clicked, g, [regra] { regra(false); });
    return g;
  };
  gruPend = par("gruPend", QStringLiteral(" Pendentes: "), "chkPendentes", "chkNaoPendentes", chkPendentes,
                chkNaoPendentes);
  gruAprov = par("gruAprov", QStringLiteral(" Aprovados: "), "chkAprovados", "chkNaoAprovados", chkAprovados,
                 chkNaoAprovados);
  grade->addWidget(gruPend, 0, 4, 2, 1);
  grade->addWidget(gruAprov, 2, 4, 2, 1);
  grpLaudo = par("grpLaudo", QStringLiteral(" Laudo "), "chkLaudo", "chkNaoLaudo", chkLaudo, chkNaoLaudo);
  grpPesado = par("grpPesado", QStringLiteral(" Pesado "), "chkPesado", "chkNaoPesado", chkPesado, chkNaoPesado);
  // In these pairs the box unticked last is ticked again.
  for (QCheckBox* c : {chkLaudo, chkNaoLaudo, chkPesado, chkNaoPesado}) {
    // Removes the rule that par connected to this box, or both would act on one click. With Sim
    // ticked alone, clicking it off brings Sim back here, whereas in the other pairs Não would be
    // ticked instead.
    QObject::disconnect(c, &QCheckBox::clicked, nullptr, nullptr);
    QCheckBox* outro = c == chkLaudo      ? chkNaoLaudo
                       : c == chkNaoLaudo ? chkLaudo
                       : c == chkPesado   ? chkNaoPesado
                                          : chkPesado;
    connect(c, &QCheckBox::clicked, this, [c, outro] {
      if (!c->isChecked() && !outro->isChecked()) c->setChecked(true);
    });
  }
  grade->addWidget(grpLaudo, 0, 7, 2, 1);
  grade->addWidget(grpPesado, 2, 7, 2, 1);
  // Hidden groups still take part in the filter: MontaFiltroPadrao reads their boxes as ticked, so
  // a group the user cannot see does not narrow the list.
  grpLaudo->setVisible(ColunasLaudoPesado());
  grpPesado->setVisible(ColunasLaudoPesado());

  grpLiberacoes = new QGroupBox(QStringLiteral(" Liberações: "), panFiltro);
  grpLiberacoes->setObjectName(QStringLiteral("grpLiberacoes"));
  auto* gl = new QGridLayout(grpLiberacoes);
  auto lib = [this, gl](const char* nome, const QString& texto, int l, int c) {
    auto* b = new QCheckBox(texto, grpLiberacoes);
    b->setObjectName(QString::fromLatin1(nome));
    b->setChecked(true);
    gl->addWidget(b, l, c);
    return b;
  };
  chkLibSemPendencia = lib("chkLibSemPendencia", QStringLiteral("Sem Pendência"), 0, 0);
  chkLibReprovado = lib("chkLibReprovado", QStringLiteral("Reprovado"), 0, 1);
  chkLibPendente = lib("chkLibPendente", QStringLiteral("Pendente"), 1, 0);
  chkLibAprovado = lib("chkLibAprovado", QStringLiteral("Aprovado"), 1, 1);
  // The group keeps one box ticked: "Sem Pendência" comes back.
  for (QCheckBox* b : {chkLibSemPendencia, chkLibReprovado, chkLibPendente, chkLibAprovado})
    connect(b, &QCheckBox::clicked, this, [this] {
      if (!chkLibSemPendencia->isChecked() && !chkLibReprovado->isChecked() && !chkLibPendente->isChecked() &&
          !chkLibAprovado->isChecked())
        chkLibSemPendencia->setChecked(true);
    });
  grade->addWidget(grpLiberacoes, 0, 5, 4, 1);

  auto* botoes = new QVBoxLayout;
  btnFiltrar = new QPushButton(QStringLiteral("&Filtros"), panFiltro);
  btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
  btnAplicar = new QPushButton(QStringLiteral("A&plicar"), panFiltro);
  btnAplicar->setObjectName(QStringLiteral("btnAplicar"));
  btnAplicar->setDefault(true);
  btnFaturar = new QPushButton(QStringLiteral("Faturar (F2)"), panFiltro);
  btnFaturar->setObjectName(QStringLiteral("btnFaturar"));
  btnFaturar->setEnabled(false);
  botoes->addWidget(btnFiltrar);
  botoes->addWidget(btnAplicar);
  botoes->addWidget(btnFaturar);
  botoes->addStretch();
  grade->addLayout(botoes, 0, 6, 4, 1);
  grade->setColumnStretch(8, 1);
  raiz->addWidget(panFiltro);

  dfsSplitter1 = new QSplitter(Qt::Vertical, this);
  dfsSplitter1->setObjectName(QStringLiteral("dfsSplitter1"));
  griSel = new TTovGrade(dfsSplitter1);
  griSel->setObjectName(QStringLiteral("griSel"));
  griSel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view's own selection is switched off because marks live in marcadas_ and are painted by
  // the CellStyle handler; two kinds of highlighted row would be hard to tell apart.
  griSel->setSelectionMode(QAbstractItemView::NoSelection);
  pnlProdutos = new QWidget(dfsSplitter1);
  pnlProdutos->setObjectName(QStringLiteral("pnlProdutos"));
  auto* lp = new QVBoxLayout(pnlProdutos);
  lp->setContentsMargins(0, 0, 0, 0);
  griAP = new TTovGrade(pnlProdutos);
  griAP->setObjectName(QStringLiteral("griAP"));
  griAP->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lp->addWidget(griAP);
  dfsSplitter1->setStretchFactor(0, 3);
  dfsSplitter1->setStretchFactor(1, 2);
  raiz->addWidget(dfsSplitter1, 1);

  popItem = new QMenu(this);
  popItem->setObjectName(QStringLiteral("popItem"));
  auto acao = [this](const char* nome, const QString& texto, const QKeySequence& atalho = {}) {
    return NovaAcao(nome, texto, atalho);
  };
  popFormName = acao("popFormName", QStringLiteral("TfrmSelecao"));
  popFormName->setEnabled(false);
  popExibir = acao("popExibir", QStringLiteral("Exibir"));
  popVerSel = acao("popVerSel", QStringLiteral("Ver Seleção"), QKeySequence(Qt::CTRL | Qt::Key_A));
  popVerSel->setCheckable(true);
  popVerSel->setChecked(true);
  popVerProdutos = acao("popVerProdutos", QStringLiteral("Ver Produtos"));
  popVerProdutos->setCheckable(true);
  popVerProdutos->setChecked(true);
  popMultSelect = acao("popMultSelect", QStringLiteral("Permitir seleção de múltiplas linhas"));
  popMultSelect->setCheckable(true);
  popMultSelect->setChecked(true);
  mnuSelecTodos = acao("mnuSelecTodos", QStringLiteral("Marcar Todos"), QKeySequence(Qt::CTRL | Qt::Key_T));
  mnuDesmarcarTodos = acao("mnuDesmarcarTodos", QStringLiteral("Desmarcar Todos"), QKeySequence(Qt::CTRL | Qt::Key_N));
  Pesquisar = acao("Pesquisar", QStringLiteral("Localizar/Pesquisar..."), QKeySequence(Qt::CTRL | Qt::Key_L));
  griSel->setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt gives this position relative to the viewport of a scrolling view, so the viewport maps it
  // to the screen. Mapping through the grid itself would shift the menu by the size of the
  // headers.
  connect(griSel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popItem->popup(griSel->viewport()->mapToGlobal(p)); });

  // Connects a signal to a member function through Protegido, so the button and menu handlers
  // share one guard. Passing this as context makes Qt drop the connection when the hub is
  // destroyed.
  auto liga = [this](auto* emissor, auto sinal, void (TfrmSelecao::*fn)()) {
    connect(emissor, sinal, this, [this, fn] { Protegido([this, fn] { (this->*fn)(); }); });
  };
  liga(btnAplicar, &QPushButton::clicked, &TfrmSelecao::btnAplicarClick);
  liga(btnFiltrar, &QPushButton::clicked, &TfrmSelecao::btnFiltrarClick);
  liga(btnFaturar, &QPushButton::clicked, &TfrmSelecao::btnFaturarClick);
  liga(popVerSel, &QAction::triggered, &TfrmSelecao::popVerSelClick);
  liga(popVerProdutos, &QAction::triggered, &TfrmSelecao::popVerProdutosClick);
  liga(popMultSelect, &QAction::triggered, &TfrmSelecao::popMultSelectClick);
  liga(mnuSelecTodos, &QAction::triggered, &TfrmSelecao::mnuSelecTodosClick);
  liga(mnuDesmarcarTodos, &QAction::triggered, &TfrmSelecao::mnuDesmarcarTodosClick);
  liga(Pesquisar, &QAction::triggered, &TfrmSelecao::PesquisarClick);
  liga(popExibir, &QAction::triggered, &TfrmSelecao::AbreNotaAtual);
  connect(griSel, &QAbstractItemView::doubleClicked, this, [this] { Protegido([this] { AbreNotaAtual(); }); });
  // The view's row is the same zero-based position that the marks use, so it goes to AlternaMarca
  // unchanged.
  connect(griSel, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    // A click on a row with Ctrl toggles its mark.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) AlternaMarca(i.row());
  });
  // The column number is turned into its field at the moment of the click, since visibility and
  // order of the columns can change while the hub is open. A section without a field is ignored.
  connect(griSel->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    Protegido([this, c] {
      if (db::Field* f = griSel->CampoDaColuna(c)) griSelTitleButtonClick(f->FieldName());
    });
  });
  connect(griAP->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    Protegido([this, c] {
      if (db::Field* f = griAP->CampoDaColuna(c)) griAPTitleButtonClick(f->FieldName());
    });
  });
}

void TfrmSelecao::LeParametros() {
  // A switch is on when its parameter reads S; other results, an empty one included, count as off.
  // Some switches below are also tied to one letter and stay off in the other hubs whatever the
  // parameter says.
  auto logico = [this](const char* chave) { return dm_.ParamLogico(QString::fromLatin1(chave)) == QLatin1String("S"); };
  MultSelOrd = logico("MULTSELORD");
  PedCpaPend = Letra == QLatin1Char('O') && logico("PEDCPAPEND");
  MudarEmp = Letra == QLatin1Char('P') && logico("MUDAREMP");
  ConfMultCodBar = logico("CONFMULTCODBAR");
  InibeSelecUsoPD = logico("INIBESELECUSOPD");
  DataVndPadrao = logico("DATAVNDPADRAO");
  UsaCanalVenda = logico("USACANALVENDA");
  Vordaline = logico("VORDALINE");
  ExigeConfPedVda = logico("EXIGECONFPEDVDA");
  ValidadePreco = Letra == QLatin1Char('P') && logico("DTVALRECPRECO");
  LimpaOrdemCarga = logico("LIMPAROC");
  MascaraValor = dm_.ParamTexto(QStringLiteral("_MVEN")).trimmed();
  if (MascaraValor.isEmpty()) MascaraValor = QStringLiteral("###,###,##0.00");
  // The letter picks the parameter: C, E and O read EXIGECONFCPA, D, P and V read EXIGECONFENT,
  // and T reads EXIGECONFTRANSF. With another letter RegraConferencia keeps the value it had. The
  // flag later decides whether the APROVADO column is shown.
  if (QStringLiteral("CEO").contains(Letra)) RegraConferencia = logico("EXIGECONFCPA");
  else if (QStringLiteral("DPV").contains(Letra)) RegraConferencia = logico("EXIGECONFENT");
  else if (Letra == QLatin1Char('T')) RegraConferencia = logico("EXIGECONFTRANSF");
  // The hub's WMS columns need both the module and a letter that takes part in it, while the WMS
  // parameters are loaded for the module alone, whatever the letter.
  WMSAtivo = dm_.ChavesDV.Modulos.WMS && selecao::EhTipMovWMS(Letra);
  if (dm_.ChavesDV.Modulos.WMS) RegistroDmWMS::Instancia().CarregaParametros();
}

// Creates both queries with their events and the painting of the grids. The events are in place
// before the first opening, so that opening already runs through them. A variant that sets
// OnFieldsDefined, AfterScroll or BeforeClose of queSel has to call the stored handler too, or
// captions, item loading or mark clearing are lost.
void TfrmSelecao::CriaDatasets() {
  queSel = new TTovQuery(this, &dm_.dba);
  queSel->setObjectName(QStringLiteral("queSel"));
  queSel->SQL = frmSelecao::kSQLNotas;
  queSel->Salva = true;
  queSel->CodUsuario = dm_.CodUsuLogado;
  queSel->SetChave(QStringLiteral("estusel") + Letra);
  queGri = new TTovQuery(this, &dm_.dba);
  queGri->setObjectName(QStringLiteral("queGri"));
  queGri->SQL = frmSelecao::kSQLItens;
  queGri->Salva = true;
  queGri->CodUsuario = dm_.CodUsuLogado;
  // The item layout key adds a V to the note layout key: in the P hub the two are estuselP and
  // estuselPV. Without the suffix both grids would save their layout under the same key.
  queGri->SetChave(QStringLiteral("estusel") + Letra + QLatin1Char('V'));
  // Titled at once: the grid shows these columns before the first opening.
  for (const char* c : {"VLRLIQ", "PENDENTEWMS", "QTDNEGUA", "QTDENTREGUEUA", "QTDPENDUA", "QTDCONFERIDAUA"}) {
    db::Field& f = queGri->AddCalcField(QString::fromLatin1(c), db::FieldType::Float);
    // The caption is looked up by the characters of the name, using qstrcmp, because comparing the
    // addresses of two equal literals would not be reliable.
    for (const auto& [coluna, rotulo] : frmSelecao::kColunasItens)
      if (qstrcmp(coluna, c) == 0) f.DisplayLabel = QString::fromUtf8(rotulo);
  }
  queGri->OnCalcFields = [this](db::DataSet& ds) { queGriCalcFields(ds); };
  // The item list does not take new rows and does not lose rows: inserting throws, and
  // BeforeDelete below shares the same handler, so a change here affects both.
  queGri->BeforeInsert = [](db::DataSet&) { throw Exception(QStringLiteral("Operação não permitida.")); };
  queGri->BeforeDelete = queGri->BeforeInsert;
  queGri->OnFieldsDefined = [this](db::DataSet&) { PreparaCamposItens(); };
  queSel->OnFieldsDefined = [this](db::DataSet&) { PreparaCamposNotas(); };
  queSel->AfterScroll = [this](db::DataSet&) { AbreItens(); };
  // The marks are cleared before the rows go away, since a marked position such as row 3 would
  // point to some other note in the next result.
  queSel->BeforeClose = [this](db::DataSet&) { mnuDesmarcarTodosClick(); };
  griSel->SetDataSet(queSel);
  griAP->SetDataSet(queGri);
  // Marked rows are drawn as selected; the rest by the note's colours.
  griSel->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    // A marked row returns from this block for each role, so the note's own colours are not mixed
    // with the dark blue and white of the mark.
    if (Marcada(linha)) {
      if (papel == Qt::BackgroundRole) return QColor(Qt::darkBlue);
      if (papel == Qt::ForegroundRole) return QColor(Qt::white);
      return {};
    }
    if (papel == Qt::BackgroundRole) {
      // Reads the painted row through ValorDaLinha and not the current record, because the grid
      // draws rows that are not current. An invalid colour is turned into an empty value, which
      // leaves the default background.
      const QColor c = selecao::CorFundoNota(ValorDaLinha(linha, "IMPEXPED").toDouble(), 0);
      return c.isValid() ? QVariant(c) : QVariant();
    }
    if (papel == Qt::ForegroundRole) {
      const QColor c = selecao::CorFonteNota(ValorDaLinha(linha, "RETDATACRITICA").toString());
      return c.isValid() ? QVariant(c) : QVariant();
    }
    return {};
  };
  griAP->Modelo()->CellStyle = [this](const db::Field&, int linha, int papel) -> QVariant {
    if (papel != Qt::ForegroundRole || !queGri->Active()) return {};
    // The column is searched by name on each call, and the value comes from the painted row. A
    // closed query or one without ATIVO gives no style, so painting goes on with the default
    // colours.
    const int i = queGri->FieldNames().indexOf(QStringLiteral("ATIVO"));
    if (i < 0) return {};
    const QColor c = selecao::CorFonteItem(queGri->ValueAt(linha, i).toString());
    return c.isValid() ? QVariant(c) : QVariant();
  };
  // The user-defined columns of the header and of the items; the header's
  // option columns become choices of the filter editor.
  QStringList opcoesAdicionais;
  TdmCamposAdicionais& ad = DmCamposAdicionais();
  ad.AdicionaCampos(QStringLiteral("TGFCAB"), QStringLiteral("CAB"), &opcoesAdicionais, *queSel);
  ad.AdicionaCampos(QStringLiteral("TGFITE"), QStringLiteral("I"), nullptr, *queGri);
  Filtros = new TforFiltros(this);
  Filtros->Query1 = queSel;
  // The key is made of the letter and the user number padded to four digits: letter P and user 37
  // give estsP0037. Filters are thus kept apart by hub and by user.
  Filtros->Inicializa(QStringLiteral("ests") + Letra + QStringLiteral("%1").arg(dm_.CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Filtros p/ Seleção"), btnFiltrar);
  for (const QString& o : opcoesAdicionais) Filtros->AdicionaOpcao(o);
}

void TfrmSelecao::AjustaSQLBase() {
  QStringList& sql = queSel->SQL;
  // The WMS columns: the status and situation of the note for the hub's
  // letter, or none.
  if (WMSAtivo) {
    // The markers are SQL comments, so one that gets no replacement can stay in the text without
    // effect. A replacement brings its own trailing comma, because it stands in the middle of the
    // column list; without the comma the next column would break the statement.
    conv::TrocaNasLinhas(
        sql, QStringLiteral("/*STATUSWMS*/"),
        QStringLiteral("CAST(") + selecao::ExprStatusWMS(Letra) + QStringLiteral(" AS VARCHAR(30)) AS STATUSWMS,"));
    const QString sit = selecao::ExprSituacaoWMS(Letra);
    if (!sit.isEmpty())
      conv::TrocaNasLinhas(sql, QStringLiteral("/*SITUACAOWMS*/"), sit + QStringLiteral(" AS SITUACAOWMS,"));
  }
  // Expedition prints count only when they need a checker's password.
  if (dm_.ParamLogico(QStringLiteral("EXPEDSENHA")) == QLatin1String("S") && QStringLiteral("JOP").contains(Letra))
    conv::TrocaNasLinhas(sql, QStringLiteral("/*IMPEXPED*/ CAST(0 AS FLOAT) AS IMPEXPED"),
                         QStringLiteral("(SELECT CAST(COUNT(*) AS FLOAT) FROM TGFACT ACT WHERE ACT.NUNOTA = CAB.NUNOTA"
                                        " AND ACT.OCORRENCIAS LIKE 'IMPRESSÃO DE EXPEDIÇÃO%') AS IMPEXPED"));
  // The user's own notes (the seller rule).
  QStringList restricoes;
  // Limits the list to the seller tied to the logged user through CODFUNC. The number is written
  // into the text itself, so an apply has no further parameter to fill for it.
  if (Vordaline) {
    const QVariant vend = dm_.dba.SelectValue(
        QStringLiteral("SELECT VEN.CODVEND FROM TGFVEN VEN JOIN TSIUSU USU ON USU.CODFUNC = VEN.CODFUNC"
                       " WHERE USU.CODUSU = :CODUSU"),
        {{QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)}});
    if (vend.isValid() && vend.toLongLong() != 0)
      restricoes << QStringLiteral("AND CAB.CODVEND = ") + QString::number(vend.toLongLong());
  }
  conv::TrocaNasLinhas(sql, QStringLiteral("/*RESTRICOES*/"), restricoes.join(QLatin1Char(' ')));
  if (InibeSelecUsoPD)
    conv::TrocaNasLinhas(queGri->SQL, QStringLiteral("/* INIBE USUPROD */"), QStringLiteral("AND I.USOPROD <> 'D' "));
  // From here on the text in queSel is a working copy. An apply starts again from sqlBase_, so the
  // conditions of an earlier apply do not pile up. A change meant to last has to be in the text
  // before this line, be written to sqlBase_ too, or be made again at each opening as TfrmSelVen
  // does.
  sqlBase_ = sql;
}

// Sets caption, visibility, sort origin and display text of the note columns. Later steps override
// earlier ones: first the caption table, then the rules for invoice state, value and approval,
// then the variant's captions, and last ColunasOcultas. A column named in both variant lists
// therefore ends hidden.
void TfrmSelecao::PreparaCamposNotas() {
  QHash<QString, QString> rotulos;
  for (const auto& [c, r] : frmSelecao::kColunasNotas) rotulos.insert(QString::fromLatin1(c), QString::fromUtf8(r));
  static const QHash<QString, QString> alias{{"DESCROPER", "TPO."}, {"NOMEPARC", "PAR."}, {"RAZAOSOCIAL", "PAR."},
                                             {"APELIDO", "VEN."},   {"DESCRTIPVENDA", "TPV."}, {"NOMEFANTASIA", "EMP."},
                                             {"NOMEUSU", "USU."},   {"UTILIZAWMS", "TPO."}, {"ATUALEST", "TPO."}};
  static const QStringList semOrigem{"LIBERACAO", "STATUSWMS", "SITUACAOWMS", "IMPEXPED", "LAUDO", "PESADO"};
  // Maps upper-case names to column positions for ValorDaLinha, which the painting calls for each
  // cell it draws. It is rebuilt with the fields because a different text can move the columns.
  indices_.clear();
  for (int i = 0; i < queSel->FieldCount(); ++i) {
    db::Field& f = queSel->Fields(i);
    const QString n = f.FieldName().toUpper();
    indices_.insert(n, i);
    // The user-defined columns of the header keep their own labels
    // (CABAD_RETORNO only in the returns' hub).
    if (n.startsWith(QLatin1String("CABAD_"))) {
      f.Visible = n != QLatin1String("CABAD_RETORNO") || Letra == QLatin1Char('D');
      // CABAD_RETORNO becomes CAB.AD_RETORNO: the first three letters are the table alias and the
      // rest is the name of the column in that table.
      f.Origin = QStringLiteral("CAB.") + n.mid(3);
      continue;
    }
    f.Visible = rotulos.contains(n);
    if (f.Visible) f.DisplayLabel = rotulos.value(n);
    // Columns in semOrigem are worked out in the SELECT, so there is no table column to name and
    // their origin is not set here. Elsewhere the origin is a qualified name, such as
    // TPO.DESCROPER or CAB.NUMNOTA.
    if (!semOrigem.contains(n)) f.Origin = alias.value(n, QStringLiteral("CAB.")) + n;
  }
  // Changes the displayed text alone: the stored code stays in the field, where rules and colours
  // go on reading it. A name the query does not have is passed over.
  auto texto = [this](const char* campo, QString (*fn)(const QString&)) {
    if (db::Field* f = queSel->FindField(QString::fromLatin1(campo)))
      f->OnGetText = [fn](const db::Field& c, QString& t, bool) { t = fn(c.AsString().trimmed()); };
  };
  texto("PENDENTE", selecao::TextoSimNaoS);
  texto("APROVADO", selecao::TextoSimNaoS);
  texto("STATUSNOTA", selecao::TextoConfirmada);
  texto("EMITENOTA", selecao::TextoEmiteNota);
  texto("VALIDAATRASO", selecao::TextoValidaAtraso);
  texto("UTILIZAWMS", selecao::TextoUtilizaWMS);
  texto("ATUALEST", selecao::TextoReservado);
  texto("CUPOMFISCAL", selecao::TextoSimNaoS);
  texto("LAUDO", selecao::TextoSimNaoS);
  texto("PESADO", selecao::TextoSimNaoS);
  // The electronic-invoice state, shown with the NF-e or NFS-e option.
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  // Takes a std::function where the helper above takes a plain function pointer, because these
  // handlers capture the hub to call its own methods. The module option decides visibility; with
  // the option off the column is still read but hidden.
  auto estado = [this](const char* campo, const QString& rotulo, bool visivel,
                       std::function<void(const db::Field&, QString&)> fn) {
    if (db::Field* f = queSel->FindField(QString::fromLatin1(campo))) {
      f->DisplayLabel = rotulo;
      f->Visible = visivel;
      f->OnGetText = [fn](const db::Field& c, QString& t, bool) { fn(c, t); };
    }
  };
  estado("STATUSNFE", QStringLiteral("Status NF-e"), m.NFe,
         [this](const db::Field& c, QString& t) { queSelSTATUSNFEGetText(c, t); });
  estado("TPEMISNFE", QStringLiteral("Tipo de Emissão NF-e"), m.NFe,
         [this](const db::Field& c, QString& t) { queSelTPEMISNFEGetText(c, t); });
  estado("TPAMBNFE", QStringLiteral("Ambiente NF-e"), m.NFe,
         [this](const db::Field& c, QString& t) { queSelTPAMBNFEGetText(c, t); });
  estado("STATUSNFSE", QStringLiteral("Status NFS-e"), m.NFSe,
         [this](const db::Field& c, QString& t) { queSelSTATUSNFSEGetText(c, t); });
  estado("TPEMISNFSE", QStringLiteral("Tipo de Emissão NFS-e"), m.NFSe,
         [this](const db::Field& c, QString& t) { queSelTPEMISNFSEGetText(c, t); });
  // A user whose letters hold "S" does not see the note values.
  if (db::Field* v = queSel->FindField(QStringLiteral("VLRNOTA"))) v->Visible = !ocultaValorNota_;
  // The query reads the approval in either case; the column is shown just when the checking rule
  // picked in LeParametros is on.
  if (db::Field* a = queSel->FindField(QStringLiteral("APROVADO"))) a->Visible = RegraConferencia;
  if (!WMSAtivo)
    for (const char* c : {"STATUSWMS", "SITUACAOWMS"})
      if (db::Field* f = queSel->FindField(QString::fromLatin1(c))) f->Visible = false;
  // The variants' own captions and hidden columns.
  for (auto i = RotulosVariante.cbegin(); i != RotulosVariante.cend(); ++i)
    if (db::Field* f = queSel->FindField(i.key())) {
      f->DisplayLabel = i.value();
      f->Visible = true;
    }
  for (const QString& c : ColunasOcultas)
    if (db::Field* f = queSel->FindField(c)) f->Visible = false;
}

void TfrmSelecao::queSelSTATUSNFEGetText(const db::Field& campo, QString& texto) {
  texto = dm_.StatusNFeGetText(campo, conv::InteiroOpcional(*queSel, "NUNOTA"));
}
void TfrmSelecao::queSelSTATUSNFSEGetText(const db::Field& campo, QString& texto) {
  texto = dm_.StatusNFSeGetText(campo, conv::InteiroOpcional(*queSel, "NUNOTA"));
}
void TfrmSelecao::queSelTPAMBNFEGetText(const db::Field& campo, QString& texto) {
  texto = TDmTSI::TpAmbNFeGetText(campo);
}
void TfrmSelecao::queSelTPEMISNFEGetText(const db::Field& campo, QString& texto) {
  texto = selecao::TextoTpEmisNFe(campo.AsString().trimmed());
}
void TfrmSelecao::queSelTPEMISNFSEGetText(const db::Field& campo, QString& texto) {
  texto = selecao::TextoTpEmisNFSe(campo.AsString().trimmed());
}

// Also reads the current note of queSel, because the WMS columns of the items depend on the note's
// TOP. A position set here is the starting layout of the grid, under the one the user may have
// saved.
void TfrmSelecao::PreparaCamposItens() {
  QHash<QString, QString> rotulos;
  for (const auto& [c, r] : frmSelecao::kColunasItens) rotulos.insert(QString::fromLatin1(c), QString::fromUtf8(r));
  static const QStringList doProduto{"DESCRPROD", "REFERENCIA", "TIPCONTEST", "ATIVO", "COMPLDESC", "CODGRUPOPROD", "CODVOL"};
  for (int i = 0; i < queGri->FieldCount(); ++i) {
    db::Field& f = queGri->Fields(i);
    const QString n = f.FieldName().toUpper();
    // The user-defined columns of the items show, read-only.
    if (n.startsWith(QLatin1String("IAD_"))) {
      f.Visible = true;
      f.ReadOnly = true;
      // One letter is cut here, against three for the header, because the item alias is the single
      // letter I: IAD_COR would become I.AD_COR.
      f.Origin = QStringLiteral("I.") + n.mid(1);
      continue;
    }
    f.Visible = rotulos.contains(n);
    if (f.Visible) f.DisplayLabel = rotulos.value(n);
    // Calculated fields have no column in the database. A default prefix would give them an origin
    // such as I.VLRLIQ, and a sort by it would ask for a column that does not exist.
    if (!f.IsCalculated())
      f.Origin = (doProduto.contains(n) ? QStringLiteral("P.")
                  : n == QLatin1String("VALEST") || n == QLatin1String("DESCRGRUPOPROD") ? QStringLiteral("G.")
                                                                                          : QStringLiteral("I.")) + n;
  }
  // These four names are aliases of the item query, so a prefix plus the name would not be a real
  // column. Each gets the column behind it, and QUANTIDADE gets the whole subtraction in brackets.
  if (db::Field* f = queGri->FindField(QStringLiteral("CODVOLITE"))) f->Origin = QStringLiteral("I.CODVOL");
  if (db::Field* f = queGri->FindField(QStringLiteral("CODLOCAL"))) f->Origin = QStringLiteral("I.CODLOCALORIG");
  if (db::Field* f = queGri->FindField(QStringLiteral("QTDNEGOCIADA"))) f->Origin = QStringLiteral("I.QTDNEG");
  if (db::Field* f = queGri->FindField(QStringLiteral("QUANTIDADE"))) f->Origin = QStringLiteral("(I.QTDNEG - COALESCE(I.QTDENTREGUE, 0))");
  auto texto = [this](const char* campo, QString (*fn)(const QString&)) {
    if (db::Field* f = queGri->FindField(QString::fromLatin1(campo)))
      f->OnGetText = [fn](const db::Field& c, QString& t, bool) { t = fn(c.AsString().trimmed()); };
  };
  texto("VALEST", selecao::TextoValEst);
  texto("STATUSNOTA", selecao::TextoStatusItem);
  texto("PENDENTE", selecao::TextoSimNaoS);
  texto("USOPROD", [](const QString& v) { return DescrUsoProd(v); });
  // The product first, the quantities in the item's unit, then the values
  // (a layout the user saved is applied over this one).
  int posicao = 0;
  // The position advances just for fields that are present, so a column missing from the query
  // leaves no gap in the numbering.
  for (const auto& [c, r] : frmSelecao::kColunasItens)
    if (db::Field* f = queGri->FindField(QString::fromLatin1(c))) queGri->SetPosicaoCampo(*f, posicao++);
  // The WMS columns show only for a note whose TOP uses the WMS.
  const QString usa = TemDados(queSel) ? conv::TextoSeAberto(*queSel, "UTILIZAWMS") : QString();
  // Blank and N both mean that the TOP does not use the WMS. Without a current note the text is
  // empty, so the two columns are hidden in that case as well.
  const bool usaWMS = WMSAtivo && !usa.isEmpty() && usa != QLatin1String("N");
  for (const char* c : {"QTDWMS", "PENDENTEWMS"})
    if (db::Field* f = queGri->FindField(QString::fromLatin1(c))) f->Visible = usaWMS;
  // The field is calculated, so a typed value needs its own handler: it converts the entry and
  // stores it in QTDCONFERIDA, the column the calculation reads.
  if (db::Field* f = queGri->FindField(QStringLiteral("QTDCONFERIDAUA")))
    f->OnSetText = [this](db::Field& c, const QString& t) { queGriQTDCONFERIDAUASetText(c, t); };
}

// Accepts a null pointer, so a caller can ask before the query exists. A closed query and an open
// one without rows both answer false, which makes this the test to use before reading the current
// row.
bool TfrmSelecao::TemDados(const db::DataSet* q) { return q && q->Active() && !q->IsEmpty(); }

// ---- listing ------------------------------------------------------------------------------

selecao::TFiltroIntervalos TfrmSelecao::ValidaIntervalos() {
  // Gathers the dates and the raw texts and leaves the checking to selecao::ValidaIntervalos. The
  // result holds condition lines and the values they name; btnAplicarClick inserts the lines first
  // and binds the values afterwards.
  selecao::TIntervalos i;
  i.DtNegIni = intDtNegIni->Value();
  i.DtNegFim = intDtNegFim->Value();
  i.DtMovIni = intDtMovIni->Value();
  i.DtMovFim = intDtMovFim->Value();
  i.PedidoIni = pesPedidoIni->text();
  i.PedidoFim = pesPedidoFim->text();
  i.ParceiroIni = pesParceiroIni->text();
  i.ParceiroFim = pesParceiroFim->text();
  try {
    return selecao::ValidaIntervalos(i);
  } catch (const selecao::ErroIntervalo& e) {
    // The error tells which interval failed, so the focus goes to the first field of that
    // interval. The field may be off the screen because the filter panel can be hidden, and then
    // the focus stays where it is. The error is thrown on so that the apply stops.
    QWidget* foco = e.Qual == selecao::TIntervalo::DtNeg    ? static_cast<QWidget*>(intDtNegIni)
                    : e.Qual == selecao::TIntervalo::DtMov  ? static_cast<QWidget*>(intDtMovIni)
                    : e.Qual == selecao::TIntervalo::Pedido ? static_cast<QWidget*>(pesPedidoIni)
                                                            : static_cast<QWidget*>(pesParceiroIni);
    if (foco->isVisible()) foco->setFocus();
    throw;
  }
}

// Binds the parameters named in the base text and, for the hub with LAUDO and PESADO, extends the
// text first. It writes to the query passed in but reads the boxes of this hub, so another query
// can be given the same filter.
void TfrmSelecao::MontaFiltroPadrao(db::Query& q) {
  // A box of a hidden group counts as ticked.
  const auto marcado = [](QGroupBox* g, QCheckBox* c) { return g->isHidden() || c->isChecked(); };
  const auto pend = selecao::ParPendentes(marcado(gruPend, chkPendentes), marcado(gruPend, chkNaoPendentes));
  q.ParamByName(QStringLiteral("PENDENTE")).SetAsString(pend.Pendente);
  q.ParamByName(QStringLiteral("NAOPENDENTE")).SetAsString(pend.NaoPendente);
  const auto aprov = selecao::ParAprovados(marcado(gruAprov, chkAprovados), marcado(gruAprov, chkNaoAprovados));
  q.ParamByName(QStringLiteral("APROVTODOS")).SetAsString(aprov.Todos);
  q.ParamByName(QStringLiteral("APROV")).SetAsString(aprov.Aprov);
  q.ParamByName(QStringLiteral("NAOAPROV")).SetAsString(aprov.NaoAprov);
  // The test allows a second call on a text that already has the columns: they are not added
  // again, while the parameters below are still filled from the current boxes.
  if (ColunasLaudoPesado() && !q.SQL.join(QLatin1Char(' ')).contains(QLatin1String("AS LAUDO"))) {
    // The two columns before the FROM line, their conditions before the
    // release marker.
    const QString laudo = QString::fromLatin1(frmSelecao::kExprLaudo), pesado = QString::fromLatin1(frmSelecao::kExprPesado);
    for (int i = 0; i < q.SQL.size(); ++i)
      if (q.SQL.at(i).startsWith(QLatin1String("FROM"))) {
        // Both inserts use the same position, so the later one ends up first and the columns read
        // LAUDO, PESADO. The leading commas continue the column list that ends just before FROM.
        q.SQL.insert(i, QStringLiteral(" ,CAST(") + pesado + QStringLiteral(" AS VARCHAR(1)) AS PESADO"));
        q.SQL.insert(i, QStringLiteral(" ,CAST(") + laudo + QStringLiteral(" AS VARCHAR(1)) AS LAUDO"));
        break;
      }
    int pos = q.SQL.indexOf(QStringLiteral("/*LIBERACOES*/"));
    // During an apply FiltroLiberacoes has already replaced the marker, so this fallback is taken:
    // the conditions go before the last line, which is the ORDER BY. Placed after it they would
    // not be valid SQL.
    if (pos < 0) pos = q.SQL.size() - 1;
    q.SQL.insert(pos, QStringLiteral("AND (:PESADOTODOS = '*' OR ") + pesado + QStringLiteral(" = :PESADO)"));
    q.SQL.insert(pos, QStringLiteral("AND (:LAUDOTODOS = '*' OR ") + laudo + QStringLiteral(" = :LAUDO)"));
  }
  if (ColunasLaudoPesado()) {
    // Each pair as the pending pair: "*" for both or neither, else its "S"/"N".
    for (const auto& [g, sim, nao, nome] : {std::tuple{grpLaudo, chkLaudo, chkNaoLaudo, QStringLiteral("LAUDO")},
                                            std::tuple{grpPesado, chkPesado, chkNaoPesado, QStringLiteral("PESADO")}}) {
      const auto par = selecao::ParAprovados(marcado(g, sim), marcado(g, nao));
      q.ParamByName(nome + QStringLiteral("TODOS")).SetAsString(par.Todos);
      q.ParamByName(nome).SetAsString(par.Aprov);
    }
    // LAUDO and PESADO are names of computed columns, not of table columns. Registering the
    // expressions lets AplicaOrdem sort by them instead of putting CAB. in front of the name.
    OrigensOrdem.insert(QStringLiteral("LAUDO"), QString::fromLatin1(frmSelecao::kExprLaudo));
    OrigensOrdem.insert(QStringLiteral("PESADO"), QString::fromLatin1(frmSelecao::kExprPesado));
  }
  // For letter Z the date value 0 is bound, so the condition on DTMOV does not cut the list at the
  // usual starting date; the other letters begin at DataMinimaNota.
  q.ParamByName(QStringLiteral("DTREF")).SetAsDate(Letra == QLatin1Char('Z') ? 0 : ParamComerciais.DataMinimaNota);
  q.ParamByName(QStringLiteral("TIPMOV")).SetAsString(QString(Letra));
}

// Asked both when the groups are built and when the filter is bound, so the boxes, the two columns
// and their conditions appear or stay away together.
bool TfrmSelecao::ColunasLaudoPesado() const {
  return Letra == QLatin1Char('N') && !dm_.ChavesDV.Modulos.Armazem;
}

// Works once on a fresh text: the placeholder and the marker disappear with the replacement, so
// newly ticked boxes take effect after an apply has restored sqlBase_. It must follow the
// insertion of the extra conditions, which use the marker to find their place.
void TfrmSelecao::FiltroLiberacoes() {
  QStringList& sql = queSel->SQL;
  conv::TrocaNasLinhas(sql, QStringLiteral("CAST('Liberação' AS VARCHAR(20))"),
                       QStringLiteral("CAST(") + selecao::ExprLiberacao() + QStringLiteral(" AS VARCHAR(20))"));
  conv::TrocaNasLinhas(sql, QStringLiteral("/*LIBERACOES*/"),
                       selecao::CondicaoLiberacoes(chkLibSemPendencia->isChecked(), chkLibReprovado->isChecked(),
                                                   chkLibPendente->isChecked(), chkLibAprovado->isChecked()));
}

// Writes the order kept in OrdemNotas into the current text of queSel. It has to run after the
// text was reset, or the new ORDER BY would be lost, and before the opening that is to use it.
void TfrmSelecao::AplicaOrdem() {
  QString coluna = OrdemNotas.Coluna;
  if (OrigensOrdem.contains(coluna.toUpper())) {
    coluna = OrigensOrdem.value(coluna.toUpper());
  } else if (queSel->Active()) {
    if (db::Field* f = queSel->FindField(coluna)) coluna = f->Origin.isEmpty() ? f->FieldName() : f->Origin;
  } else if (coluna.startsWith(QLatin1String("CABAD_"), Qt::CaseInsensitive)) {
    // CABAD_RETORNO loses its first three letters and is sorted as CAB.AD_RETORNO, the same form
    // that PreparaCamposNotas gives it as origin.
    coluna = QStringLiteral("CAB.") + coluna.mid(3);  // a user-defined column of the header
  } else if (!coluna.contains(QLatin1Char('.')) && coluna.compare(QLatin1String("LIBERACAO"), Qt::CaseInsensitive) != 0 &&
             coluna.compare(QLatin1String("STATUSWMS"), Qt::CaseInsensitive) != 0 &&
             coluna.compare(QLatin1String("SITUACAOWMS"), Qt::CaseInsensitive) != 0) {
    coluna = QStringLiteral("CAB.") + coluna;
  }
  // The note number breaks ties, so that the order of the rows is the same
  // on every engine.
  SetaOrderBy(queSel->SQL, coluna + (OrdemNotas.Desc ? QStringLiteral(" Desc") : QString()) +
                               (coluna == QLatin1String("CAB.NUNOTA") ? QString() : QStringLiteral(", CAB.NUNOTA")));
}

// Rebuilds the list from the filter panel. The intervals are checked first, so a bad one throws
// while the old list is still open, and the layout is saved before that list closes. Then the text
// is restarted, the conditions go in, the parameters are bound once the lines that name them are
// present, and the order is set last before the opening.
void TfrmSelecao::btnAplicarClick() {
  const selecao::TFiltroIntervalos intervalos = ValidaIntervalos();
  if (queSel->Active()) queSel->SalvarLista();
  queSel->Close();
  queSel->SQL = sqlBase_;
  if (Filtros && !Filtros->SemFiltro()) Filtros->MontaFiltro();
  // The restriction line of the user refuses the list when it failed its
  // check at login.
  const QString restricao = dm_.CondicaoRestricaoNotas();
  QStringList extras = intervalos.Linhas;
  if (!restricao.isEmpty()) extras << restricao;
  // Storage letters list the TOPs of the ticked crop boxes, bound; none
  // ticked with a TOP lists nothing.
  const TModulosDV& m = dm_.ChavesDV.Modulos;
  std::optional<TCondicaoCodigos> tops;
  // The condition is built here as text with named parameters, and VinculaCodigos fills them
  // further down, after the text is complete. In hubs outside this case tops stays empty and
  // nothing is bound.
  if (QStringLiteral("234N").contains(Letra) && !m.Armazem && !m.Negociacao) {
    tops = CondicaoListaCodigos(QStringLiteral("CAB.CODTIPOPER"), ListaTOPsFiltros(), QStringLiteral("TOPF"));
    extras << QStringLiteral("AND ") + tops->Texto;
  }
  if (!FiltroItens.isEmpty()) conv::TrocaNasLinhas(queSel->SQL, QStringLiteral("/*WHERE FILTRO_ITENS*/"), FiltroItens);
  int pos = queSel->SQL.indexOf(QStringLiteral("/*LIBERACOES*/"));
  if (pos < 0) pos = queSel->SQL.size() - 1;
  // Going from the last line to the first at a fixed position keeps the original order: of two
  // lines A and B, B is put in first and A then lands above it.
  for (int k = extras.size() - 1; k >= 0; --k) queSel->SQL.insert(pos, extras.at(k));
  FiltroLiberacoes();
  MontaFiltroPadrao(*queSel);
  for (const auto& [nome, valor] : intervalos.Valores) {
    // Datas lists the names to bind as dates; the other interval values are codes and go in as
    // integers. Binding a date as an integer would leave its type to the database's own
    // conversion.
    if (intervalos.Datas.contains(nome)) queSel->ParamByName(nome).SetAsDate(valor.toDouble());
    else queSel->ParamByName(nome).SetAsInteger(valor.toLongLong());
  }
  for (const auto& [nome, valor] : FiltroItensValores) {
    if (valor.typeId() == QMetaType::QString) queSel->ParamByName(nome).SetAsString(valor.toString());
    else queSel->ParamByName(nome).SetAsInteger(valor.toLongLong());
  }
  if (tops) VinculaCodigos(*queSel, *tops);
  AplicaOrdem();
  queSel->Open();
  AjustaBotaoFaturar();
  if (queSel->IsEmpty() && AvisaListaVazia)
    ui::ShowMessage(QStringLiteral("Não encontramos dados que atendam sua solicitação."));
  else if (griSel->isVisible())
    griSel->setFocus();
}

// A lot changes only its own notes: their rows are read again where they
// stand, through the list's own text narrowed to them, so that reopening
// after each lot costs the same whatever the length of the list. The whole
// list is read again when the rows could not stay where they are: a note no
// longer passes the list's conditions, a value the list is sorted by
// changed, or a note is not listed once.
void TfrmSelecao::ReleNotasDaLista(const QList<qint64>& notas) {
  db::Field* chave = queSel->Active() ? queSel->FindField(QStringLiteral("NUNOTA")) : nullptr;
  db::Field* ordem = chave ? queSel->FindField(OrdemNotas.Coluna) : nullptr;
  // The short path needs the sort column as a field of the list, a dataset that is not being
  // edited, no calculated fields to work out again, and the CAB alias in the text, because the
  // narrowing condition names CAB.NUNOTA. If one of these is missing, the normal apply does the
  // work.
  if (!ordem || notas.isEmpty() || queSel->State() != db::DataSetState::Browse || queSel->OnCalcFields ||
      !queSel->SQL.join(QLatin1Char(' ')).contains(QLatin1String("FROM TGFCAB CAB")))
    return btnAplicarClick();
  // Repeated numbers collapse in the set, so the sizes compared below count distinct notes and a
  // note passed twice does no harm.
  const QSet<qint64> procuradas(notas.cbegin(), notas.cend());
  // The row of each note: in the list, then in the narrowed read.
  const auto linhasDe = [&procuradas](const db::DataSet& ds, int coluna, QHash<qint64, int>& linhas) {
    for (int l = 0; l < ds.RecordCount(); ++l) {
      const qint64 n = ds.ValueAt(l, coluna).toLongLong();
      if (!procuradas.contains(n)) continue;
      // A note on two rows cannot be tied to one position, so it counts as a failure. Success
      // means that each wanted note was found exactly once: with 7 and 9 wanted and 7 alone found,
      // the sizes are 1 and 2 and the full apply follows.
      if (linhas.contains(n)) return false;
      linhas.insert(n, l);
    }
    return linhas.size() == procuradas.size();
  };
  QHash<qint64, int> naLista;
  if (!linhasDe(*queSel, chave->Index(), naLista)) return btnAplicarClick();

  db::Query q(nullptr, &dm_.dba);
  // Copying the text keeps the conditions, restrictions and added columns of the open list. A
  // separate query is used so that the list stays open, with its rows in place, while the fresh
  // values are read.
  q.SQL = queSel->SQL;
  qsizetype fim = q.SQL.size();
  // Searches from the end, so an ORDER BY earlier in the text is not mistaken for the one of the
  // list. Without such a line the condition is added at the end.
  for (qsizetype i = q.SQL.size() - 1; i >= 0; --i)
    if (q.SQL.at(i).trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
      fim = i;
      break;
    }
  const TCondicaoCodigos condicao = CondicaoListaCodigos(QStringLiteral("CAB.NUNOTA"), notas, QStringLiteral("RELENOTA"));
  q.SQL.insert(fim, QStringLiteral("AND ") + condicao.Texto);
  // The values come from the open list and not from the filter panel, whose contents may have
  // changed since the last apply. Taken from the panel, the read could judge the notes by other
  // conditions than those the list was built with.
  for (int i = 0; i < queSel->Params().Count(); ++i) {
    const db::Param& p = queSel->Params()[i];
    db::Param& d = q.ParamByName(p.Name);
    d.DataType = p.DataType;
    d.Value = p.Value;
  }
  VinculaCodigos(q, condicao);
  q.Open();
  QHash<qint64, int> lidas;
  db::Field* chaveLida = q.FindField(QStringLiteral("NUNOTA"));
  if (!chaveLida || !linhasDe(q, chaveLida->Index(), lidas)) return btnAplicarClick();
  // Each field of the list and its column in the read.
  std::vector<std::pair<QString, int>> colunas;
  for (int i = 0; i < queSel->FieldCount(); ++i) {
    const db::Field& f = queSel->Fields(i);
    if (f.Kind() != db::FieldKind::Data) continue;
    // A field the read does not have could not be refreshed, and its row would mix old and new
    // values. The fallback is still harmless here, because nothing in the list has been changed
    // yet.
    db::Field* lida = q.FindField(f.FieldName());
    if (!lida) return btnAplicarClick();
    colunas.emplace_back(f.FieldName(), lida->Index());
  }
  db::Field* ordemLida = q.FindField(ordem->FieldName());
  if (!ordemLida) return btnAplicarClick();
  for (auto it = naLista.cbegin(); it != naLista.cend(); ++it) {
    // Both values pass through Coerce of the same field, so like is compared with like. Two nulls
    // count as unchanged; a null against a value counts as a change, because the row might then
    // belong elsewhere in the order.
    const QVariant antes = ordem->Coerce(queSel->ValueAt(it.value(), ordem->Index()));
    const QVariant agora = ordem->Coerce(q.ValueAt(lidas.value(it.key()), ordemLida->Index()));
    if (antes.isNull() != agora.isNull() || (!antes.isNull() && antes != agora)) return btnAplicarClick();
  }

  // As an opening does: the layout kept, the marks cleared, the rows put in
  // without moving events, the grid told once, then the opening's events
  // and the first row current.
  queSel->SalvarLista();
  mnuDesmarcarTodosClick();
  {
    queSel->DisableControls();
    // Puts the scroll events and the controls back even if a write throws. The events are taken
    // out for the loop because SetRecNo would otherwise run AbreItens for the refreshed rows and
    // read their items one note after another.
    struct Volta {
      db::DataSet& ds;
      db::DataSetEvent antes, depois;
      ~Volta() {
        ds.BeforeScroll = antes;
        ds.AfterScroll = depois;
        ds.EnableControls();
      }
    } volta{*queSel, queSel->BeforeScroll, queSel->AfterScroll};
    queSel->BeforeScroll = {};
    queSel->AfterScroll = {};
    for (auto it = naLista.cbegin(); it != naLista.cend(); ++it) {
      // The positions in naLista start at 0 while records start at 1, so row 0 is record 1.
      queSel->SetRecNo(it.value() + 1);
      const int lida = lidas.value(it.key());
      for (const auto& [nome, coluna] : colunas) queSel->KeepStoredValue(nome, q.ValueAt(lida, coluna));
    }
  }
  // The dataset was not reopened, so its AfterOpen is called by hand. Variants hang work on it,
  // such as TfrmSelVen, which refreshes its buttons there.
  if (queSel->AfterOpen) queSel->AfterOpen(*queSel);
  queSel->First();
  AjustaBotaoFaturar();
  if (griSel->isVisible()) griSel->setFocus();
}

void TfrmSelecao::AjustaBotaoFaturar() {
  // Needs the right to invoice, a Tag of 0 and at least one row. A button on which Tag was not set
  // reads as 0 and is not locked. Called again after a reopening, since the new list may be empty.
  btnFaturar->setEnabled(DireitoFaturar && btnFaturar->property("Tag").toInt() == 0 && TemDados(queSel));
}

void TfrmSelecao::btnFiltrarClick() {
  // Refused while the list is in edit mode, because an apply closes it. When MontaFiltro returns
  // false the open list is left as it is.
  if (conv::EmEdicao(*queSel)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  if (Filtros->MontaFiltro()) btnAplicarClick();
}

void TfrmSelecao::griSelTitleButtonClick(const QString& campo) {
  db::Field* f = queSel->FindField(campo);
  if (!f) return;
  // Called for its refusal alone and before OrdemNotas changes, so a rejected click leaves the
  // present order in force.
  selecao::ColunaOrdenacao(*f);  // refuses calculated columns and LIBERACAO
  OrdemNotas = selecao::CliqueTitulo(OrdemNotas, f->FieldName());
  if (!queSel->Active()) return;
  // The text of the last apply is kept apart from its ORDER BY, so changes made in the filter
  // panel since then do not come in with a sort. The close also clears the marks, whose positions
  // would belong to other notes after reordering.
  queSel->Close();
  AplicaOrdem();
  queSel->Open();
  AjustaBotaoFaturar();
}

void TfrmSelecao::griAPTitleButtonClick(const QString& campo) {
  db::Field* f = queGri->FindField(campo);
  if (!f) return;
  if (conv::EmEdicao(*queGri)) throw Exception(QStringLiteral("É proibido reordenar enquanto em edição!"));
  const QString coluna = selecao::ColunaOrdenacao(*f);
  OrdemItens = selecao::CliqueTitulo(OrdemItens, f->FieldName());
  SetaOrderBy(queGri->SQL, coluna + (OrdemItens.Desc ? QStringLiteral(" Desc") : QString()));
  if (!queGri->Active()) return;
  // AbreItens skips a note whose items are already loaded. Forgetting the note and closing the
  // query makes it read the same note again, this time in the new order.
  itensDaNota_ = -1;
  queGri->Close();
  AbreItens();
}

void TfrmSelecao::popVerSelClick() { panFiltro->setVisible(popVerSel->isChecked()); }

// With the pane hidden the item query is closed and AbreItens returns before reading, so moving
// through the notes costs no item reads. Showing the pane forgets the loaded note and loads the
// items of the current one.
void TfrmSelecao::popVerProdutosClick() {
  pnlProdutos->setVisible(popVerProdutos->isChecked());
  if (popVerProdutos->isChecked()) {
    itensDaNota_ = -1;
    AbreItens();
  } else {
    queGri->Close();
  }
}

void TfrmSelecao::PesquisarClick() {
  if (!TemDados(queSel)) return;
  TfrmLocaliza localiza(this, OrdemNotas.Coluna, queSel);
  localiza.exec();
}

void TfrmSelecao::AbreNotaAtual() {
  // When the value column is hidden, the note cannot be opened from the list either; a hub with
  // Tag 5 is exempt.
  if (db::Field* v = queSel->FindField(QStringLiteral("VLRNOTA")); v && !v->Visible && Tag != 5) return;
  qint64 nuNota = -1;
  if (TemDados(queSel)) {
    const QList<int> linhas = LinhasOperacao();
    // Makes the first operation row current, so the message carries the number of a marked note
    // even when the cursor stands elsewhere. With an empty list the number sent is -1.
    if (!linhas.isEmpty()) queSel->SetRecNo(linhas.first() + 1);
    nuNota = conv::Inteiro(*queSel, "NUNOTA");
  }
  mnuDesmarcarTodosClick();
  ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nuNota, this);
}

void TfrmSelecao::EnviaAbreNota(qint64 nuNota) { ui::EnviaMensagem(dono_, ui::MSG_ABRE_NOTA, Tag, nuNota, this); }

// ---- marks --------------------------------------------------------------------------------

void TfrmSelecao::MarcaLinha(int linha, bool marcar) {
  if (linha < 0) return;
  // The list keeps the order in which rows were marked and the set gives a quick membership test,
  // so the two must change together. In single-row mode the earlier marks are cleared before the
  // new one is added, which leaves one marked row.
  if (marcar && !marcadasSet_.contains(linha)) {
    if (!popMultSelect->isChecked()) mnuDesmarcarTodosClick();
    marcadas_ << linha;
    marcadasSet_.insert(linha);
  } else if (!marcar && marcadasSet_.remove(linha)) {
    marcadas_.removeOne(linha);
  }
  griSel->viewport()->update();
}

void TfrmSelecao::AlternaMarca(int linha) { MarcaLinha(linha, !Marcada(linha)); }

void TfrmSelecao::mnuSelecTodosClick() {
  if (!queSel->Active()) return;
  const int n = queSel->ModelRowCount();
  // Both containers are refilled directly in row order, with one repaint at the end. Going through
  // MarcaLinha would request a repaint for each row, and in single-row mode each mark would clear
  // the one before.
  marcadas_.clear();
  marcadasSet_.clear();
  marcadas_.reserve(n);
  marcadasSet_.reserve(n);
  for (int i = 0; i < n; ++i) {
    marcadas_ << i;
    marcadasSet_.insert(i);
  }
  griSel->viewport()->update();
}

void TfrmSelecao::mnuDesmarcarTodosClick() {
  marcadas_.clear();
  marcadasSet_.clear();
  if (griSel) griSel->viewport()->update();
}

void TfrmSelecao::popMultSelectClick() {
  // Several rows may be marked when the option is switched off, which single-row mode does not
  // allow, so the marks are dropped. Switching it on keeps the present mark.
  if (!popMultSelect->isChecked()) mnuDesmarcarTodosClick();
}

QList<int> TfrmSelecao::LinhasOperacao() const {
  // Records count from 1 and rows from 0, so record 3 is row 2, and -1 stands for no current row.
  // OrdemMarcadas then decides the rows and their order from the marks, the current row and the
  // MULTSELORD setting.
  const int atual = queSel->Active() && !queSel->IsEmpty() ? queSel->RecNo() - 1 : -1;
  return selecao::OrdemMarcadas(marcadas_, atual, MultSelOrd);
}

QVariant TfrmSelecao::ValorDaLinha(int linha, const char* campo) const {
  if (!queSel->Active()) return {};
  // Reads a row without moving the current record, so no scroll event runs and no items are
  // reloaded. An unknown column gives an empty value, as a closed list does, and NuNotaDaLinha
  // turns that into 0.
  const int i = indices_.value(QString::fromLatin1(campo), -1);
  return i < 0 ? QVariant() : queSel->ValueAt(linha, i);
}

qint64 TfrmSelecao::NuNotaDaLinha(int linha) const { return ValorDaLinha(linha, "NUNOTA").toLongLong(); }

// Builds a bracketed list such as (101,105). The numbers are collected before the marks are
// cleared, because LinhasOperacao reads the marks. If it gives no row, the result is a pair of
// empty brackets.
QString TfrmSelecao::ListaNotasSelecionadas() {
  QStringList n;
  for (int l : LinhasOperacao()) n << QString::number(NuNotaDaLinha(l));
  mnuDesmarcarTodosClick();
  return QLatin1Char('(') + n.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Unlike ListaNotasSelecionadas, this takes the marked rows in the order of marking, does not fall
// back on the current row, and leaves the marks as they are.
QString TfrmSelecao::TextoNotasMarcadas() const {
  QStringList n;
  for (int l : marcadas_) n << QString::number(NuNotaDaLinha(l));
  return n.join(QStringLiteral(", "));
}

// ---- items --------------------------------------------------------------------------------

void TfrmSelecao::AbreItens() {
  // An empty or closed note list has to close the items too, or those of the last note would stay
  // on the screen without a note above them.
  if (!TemDados(queSel)) {
    queGri->Close();
    itensDaNota_ = -1;
    return;
  }
  if (!popVerProdutos->isChecked()) return;
  const qint64 nuNota = conv::Inteiro(*queSel, "NUNOTA");
  // Scroll events can come again for the same note, and an item list already open for it is kept.
  // Code that needs a fresh read sets itensDaNota_ to -1 or closes queGri beforehand.
  if (nuNota == itensDaNota_ && queGri->Active()) return;
  itensDaNota_ = nuNota;
  queGri->Close();
  queGri->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  queGri->Open();
}

double TfrmSelecao::EstoqueDisponivel(db::DataSet& linha) {
  const QString sql = selecao::SQLEstoqueDisponivel(conv::TextoSeAberto(linha, "VALEST"), ReservadoDisponivel);
  // No text for the VALEST of this row means there is nothing to look up, and 0 is returned
  // without a query.
  if (sql.isEmpty()) return 0;
  QString controle = conv::TextoSeAberto(linha, "CONTROLE");
  // An item without batch is looked up with one space. On an engine that treats an empty string as
  // null, comparing with an empty text would match no row.
  if (controle.isEmpty()) controle = QStringLiteral(" ");
  conv::Binds b{{QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(linha, "CODPROD"))},
                {QStringLiteral("CONTROLE1"), conv::Txt(controle)},
                {QStringLiteral("CONTROLE2"), conv::Txt(controle)}};
  // The text varies with VALEST, so company and place are bound when it names them; the product
  // and the two batch parameters are filled for each text.
  if (sql.contains(QLatin1String(":CODEMP"))) b.append({QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(linha, "CODEMP"))});
  if (sql.contains(QLatin1String(":CODLOCAL")))
    b.append({QStringLiteral("CODLOCAL"), conv::Int(conv::InteiroOpcional(linha, "CODLOCAL"))});
  return dm_.dba.SelectValue(sql, b).toDouble();
}

void TfrmSelecao::queGriCalcFields(db::DataSet& ds) {
  using frmSelecao::Dec;
  selecao::TValoresItem v{Dec(ds, "VLRTOT"), Dec(ds, "VLRDESC"), Dec(ds, "VLRREPRED"),
                          Dec(ds, "VLRIPI"), Dec(ds, "VLRSUBST"), Dec(ds, "QTDNEGOCIADA")};
  const auto liq = selecao::VlrLiquido(v, dm_.ChavesDV.RegraTabela, selecao::LadoCompra(Letra));
  // The rule can end without a net value. The field is then cleared, so the grid shows a blank
  // where 0 would look like a real price.
  if (liq) ds.FieldByName(QStringLiteral("VLRLIQ")).SetAsFloat(liq->Valor());
  else ds.FieldByName(QStringLiteral("VLRLIQ")).Clear();
  // Without the QTDWMS column there is nothing to compute from, so PENDENTEWMS is left unset and
  // the other calculated fields still go on.
  if (ds.FindField(QStringLiteral("QTDWMS")))
    ds.FieldByName(QStringLiteral("PENDENTEWMS"))
        .SetAsFloat(selecao::PendenteWMS(Letra, Dec(ds, "QTDNEGOCIADA"), Dec(ds, "QTDWMS"), Dec(ds, "QTDENTREGUE"),
                                         Dec(ds, "QTDCONFERIDA"))
                        .Valor());
  // The quantities in the item's unit.
  const selecao::TUnidadeAlternativa u = frmSelecao::Unidade(dm_.dba, ds);
  // The unit is looked up once for the row and shared by the four quantities below. The source
  // columns hold amounts in the product's unit; the UA columns receive them in the item's unit,
  // with four decimals for the conversion.
  auto ua = [&](const char* destino, num::Decimal valor) {
    ds.FieldByName(QString::fromLatin1(destino))
        .SetAsFloat(selecao::QtdNaUnidade(valor, u, frmSelecao::kCasasQtd).Valor());
  };
  ua("QTDNEGUA", Dec(ds, "QTDNEGOCIADA"));
  ua("QTDENTREGUEUA", Dec(ds, "QTDENTREGUE"));
  ua("QTDPENDUA", Dec(ds, "QUANTIDADE"));
  ua("QTDCONFERIDAUA", Dec(ds, "QTDCONFERIDA"));
}

void TfrmSelecao::queGriQTDCONFERIDAUASetText(db::Field& campo, const QString& texto) {
  if (texto.trimmed().isEmpty()) throw Exception(QStringLiteral("Valor não foi informado."));
  QString t = texto.trimmed();
  // Points are taken as thousands separators and dropped before parsing, so 1.234,5 is read as
  // 1234,5. A point does not act as a decimal mark: 1.5 is read as 15.
  t.remove(QLatin1Char('.'));
  const auto v = num::Decimal::DeTextoRegional(t);
  if (!v) throw Exception(QStringLiteral("'%1' não é um valor válido.").arg(texto));
  // The row of the field (the item grid's, or the editable grid of a
  // variant over the same columns).
  db::DataSet& ds = campo.Owner();
  // The entry is stored as typed, in the item's unit, and QTDCONFERIDA below receives the same
  // amount converted back to the product's unit. Both must be set together, because
  // queGriCalcFields derives the first from the second at the next calculation.
  campo.SetAsFloat(v->Valor());
  const selecao::TUnidadeAlternativa u = frmSelecao::Unidade(dm_.dba, ds);
  ds.FieldByName(QStringLiteral("QTDCONFERIDA")).SetAsFloat(selecao::QtdDaUnidade(*v, u, frmSelecao::kCasasQtd).Valor());
}

// ---- settings -----------------------------------------------------------------------------

QString TfrmSelecao::ChaveConfiguracao() const { return QStringLiteral("estusel") + Letra; }

// Puts the saved filter panel back. A name missing from the settings leaves a box or a sort order
// as designed, but empties the number fields, since their text is taken as it comes.
void TfrmSelecao::CarregaConfiguracao() {
  QStringList lista;
  try {
    dm_.CarregarConfiguracao(dm_.CodUsuLogado, ChaveConfiguracao(), lista);
  } catch (const std::exception&) {
    return;  // unreadable settings fall back to the designed values
  }
  auto valor = [&lista](const char* nome) -> QString {
    const QString n = QString::fromLatin1(nome);
    // The name is compared without regard to case up to the first equals sign, and the rest of the
    // line is the value, so a value may contain an equals sign itself. Of two lines with the same
    // name the first one counts.
    for (const QString& l : lista)
      if (l.section(QLatin1Char('='), 0, 0).compare(n, Qt::CaseInsensitive) == 0) return l.section(QLatin1Char('='), 1);
    return {};
  };
  // A value other than S or N, a missing one included, leaves the box as the designer code set it.
  auto caixa = [&](QCheckBox* c, const char* nome) {
    const QString v = valor(nome);
    if (v == QLatin1String("S")) c->setChecked(true);
    else if (v == QLatin1String("N")) c->setChecked(false);
  };
  // An older number form of a pair: 0 "Sim" only, 1 "Não" only, 2 both.
  auto parAntigo = [&](QCheckBox* sim, QCheckBox* nao, const char* nome, bool soAmbos) {
    const QString v = valor(nome);
    // A 0 ticks Sim and clears Não, a 1 does the reverse and a 2 ticks both. With soAmbos just the
    // 2 is accepted, so for Aprov a 0 or 1 goes on to caixa, which ignores it.
    if (v == QLatin1String("2") || (!soAmbos && (v == QLatin1String("0") || v == QLatin1String("1")))) {
      sim->setChecked(v != QLatin1String("1"));
      nao->setChecked(v != QLatin1String("0"));
      return true;
    }
    return false;
  };
  if (!parAntigo(chkPendentes, chkNaoPendentes, "Pendentes", false)) {
    caixa(chkPendentes, "Pendentes");
    caixa(chkNaoPendentes, "NaoPendentes");
  }
  if (!parAntigo(chkAprovados, chkNaoAprovados, "Aprov", true)) {
    caixa(chkAprovados, "Aprov");
    caixa(chkNaoAprovados, "NaoAprov");
  }
  caixa(chkLibSemPendencia, "LibSemPendencia");
  caixa(chkLibReprovado, "LibReprovado");
  caixa(chkLibPendente, "LibPendente");
  caixa(chkLibAprovado, "LibAprovado");
  pesPedidoIni->setText(valor("PedidoI"));
  pesPedidoFim->setText(valor("PedidoF"));
  pesParceiroIni->setText(valor("ParceiroI"));
  pesParceiroFim->setText(valor("ParceiroF"));
  if (valor("VerSelecao") == QLatin1String("N")) popVerSel->setChecked(false);
  if (valor("MultSelect") == QLatin1String("N")) popMultSelect->setChecked(false);
  if (valor("VerProduto") == QLatin1String("N")) popVerProdutos->setChecked(false);
  // The menu handlers listen to triggered, which setChecked does not emit, so the two panes are
  // brought into line with the restored ticks by hand.
  panFiltro->setVisible(popVerSel->isChecked());
  pnlProdutos->setVisible(popVerProdutos->isChecked());
  const QString ordem = valor("Ordem");
  // The settings hold the column name without its direction, so a saved order comes back ascending
  // even if it was descending when the hub closed.
  if (!ordem.isEmpty()) OrdemNotas = {ordem, false};
  const QString ordemProd = valor("OrdemProd");
  if (!ordemProd.isEmpty()) OrdemItens = {ordemProd, false};
}

// The names written here must match the ones CarregaConfiguracao asks for. Boxes are written as S
// or N, so a pair read in the older number form is stored in the newer one at the next save.
void TfrmSelecao::SalvaConfiguracao() {
  auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
  QStringList l{QStringLiteral("PedidoI=") + pesPedidoIni->text(),
                QStringLiteral("PedidoF=") + pesPedidoFim->text(),
                QStringLiteral("ParceiroI=") + pesParceiroIni->text(),
                QStringLiteral("ParceiroF=") + pesParceiroFim->text(),
                QStringLiteral("Pendentes=") + sn(chkPendentes->isChecked()),
                QStringLiteral("NaoPendentes=") + sn(chkNaoPendentes->isChecked()),
                QStringLiteral("Aprov=") + sn(chkAprovados->isChecked()),
                QStringLiteral("NaoAprov=") + sn(chkNaoAprovados->isChecked()),
                QStringLiteral("LibSemPendencia=") + sn(chkLibSemPendencia->isChecked()),
                QStringLiteral("LibReprovado=") + sn(chkLibReprovado->isChecked()),
                QStringLiteral("LibPendente=") + sn(chkLibPendente->isChecked()),
                QStringLiteral("LibAprovado=") + sn(chkLibAprovado->isChecked()),
                QStringLiteral("VerSelecao=") + sn(popVerSel->isChecked()),
                QStringLiteral("MultSelect=") + sn(popMultSelect->isChecked()),
                QStringLiteral("VerProduto=") + sn(popVerProdutos->isChecked()),
                QStringLiteral("Ordem=") + OrdemNotas.Coluna,
                QStringLiteral("OrdemProd=") + OrdemItens.Coluna};
  // The layouts are saved after the settings within the same try, so a failure in the settings
  // skips the layouts as well. A query that is not open has no layout to save and is passed over.
  try {
    dm_.SalvarConfiguracao(dm_.CodUsuLogado, ChaveConfiguracao(), l);
    if (queSel->Active()) queSel->SalvarLista();
    if (queGri->Active()) queGri->SalvarLista();
  } catch (const std::exception&) {
    // Errors while saving the settings are ignored: the close goes on.
  }
}

void TfrmSelecao::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  mostrado_ = true;
}

void TfrmSelecao::closeEvent(QCloseEvent* e) {
  // The settings are written before the base handler runs, while the queries can still be open,
  // because the layouts are saved just for open ones.
  SalvaConfiguracao();
  QWidget::closeEvent(e);
}

void TfrmSelecao::keyPressEvent(QKeyEvent* e) {
  // The shortcut obeys the same conditions as the button: when it is disabled, F2 is passed on to
  // the base handler.
  if (e->key() == Qt::Key_F2 && btnFaturar->isEnabled()) {
    Protegido([this] { btnFaturarClick(); });
    return;
  }
  if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier) && TemDados(queSel)) {
    // Ctrl+Space toggles the mark of the current row. RecNo starts at 1 and marks at 0, hence the
    // subtraction.
    AlternaMarca(queSel->RecNo() - 1);
    return;
  }
  QWidget::keyPressEvent(e);
}
