/*
 * Lists the titles of TGFFIN in a grid beside an inspector, filters them, and starts the
 * write-off, reversal, apportionment and printing. The shared state is the SQL of dsetSingle: the
 * lines before LinhaFiltro select, and the rest is cut off and built anew at each apply. The
 * constructor makes the queries, the bar and the field rules; FormCreate then reads rights and
 * parameters, and with origin F InicializaTela loads the preferences and opens the list. The
 * write-off and apportionment settle pending edits first and finish in ReabreNoTitulo, so the same
 * title stays current.
 */
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/filAprovReprov.h"
#include "finance/titles/filDescFinanc.h"
#include "finance/titles/frmMovFinRateio.h"
#include "finance/titles/frmEstornoBaixa.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/conversoes.h"
#include "base/dadosforms.h"
#include "base/datas.h"
#include "base/forms/DBInsp.h"
#include "base/forms/tovr1DB.h"
#include "base/frmFiltros.h"
#include "base/report/relCab.h"
#include "base/rotinas.h"
#include "base/security/metdreal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/IFrmRateio.h"
#include "finance/titles/camposMovFin.h"
#include "finance/titles/frmPrefFinan.h"
#include "finance/titles/registroTitulo.h"
#include "base/listas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/JanelaPrincipal.h"

namespace frmMovFinFilho {

// May be null, and the constructor, FormCreate and most handlers test it; code that runs without
// that test must be reached only when a module exists.
TDmTSI* DmMovFin() { return basesForm::Modulo(); }

// Columns never typed: the partner's, the write-off's, the key and the
// currency columns worked out when the titles are read.
const char* const kSomenteLeitura[] = {"NOMEPARCEIRO", "CGC_CPF", "TIPPESSOA", "CODREG", "DHBAIXA", "VLRBAIXA", "NUFIN",
                                       "VLRMOEDAATUAL", "VLRDESDOBMOEDA", "VLRDESDOBMOEDAATUAL"};

// Nothing here joins TGFPAR to the titles: the filter part must carry that condition, as
// ExibeTitulo does, or every title would come once per partner. Two texts are searched for later
// and must keep their spelling: "FIN.*" for the currency columns and "PAR.NOMEPARC AS
// NOMEPARCEIRO" for the company name.
const char* const kSelect[] = {
    "SELECT FIN.*, PAR.NOMEPARC AS NOMEPARCEIRO, PAR.CGC_CPF, PAR.TIPPESSOA, PAR.CODREG",
    "FROM TGFFIN FIN, TGFPAR PAR"};

QCheckBox* Caixa(QWidget* dono, const char* nome, const char* texto, bool marcada) {
  auto* c = new QCheckBox(QString::fromUtf8(texto), dono);
  c->setObjectName(QLatin1String(nome));
  c->setChecked(marcada);
  return c;
}

QPushButton* Botao(QWidget* dono, const char* nome, const char* texto) {
  auto* b = new QPushButton(QString::fromUtf8(texto), dono);
  b->setObjectName(QLatin1String(nome));
  return b;
}

QLineEdit* Edit(QWidget* dono, const char* nome, int largura) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  e->setMaximumWidth(largura);
  return e;
}

// The select line of the titles with the currency columns: the title's
// columns as the catalogue lists them (FIN.* would list VLRMOEDA twice),
// VLRMOEDA read through the quote of the title's currency on its
// negotiation date when none is stored, and the value in the currency and
// at today's quote (:HOJE, bound at every open). Each expression is cast,
// so that both engines give the columns one floating type.
QString SelectComMoeda(const QString& linha, const QStringList& colunas) {
  QStringList lista;
  for (const QString& c : colunas) lista << QStringLiteral("FIN.") + c;
  // The marker after the last column gives that column a comma too, so "FIN.VLRMOEDA," is found
  // wherever the catalogue lists it. The comma also keeps the search off longer names: in
  // "FIN.VLRMOEDA, FIN.VLRMOEDABAIXA, " only the first matches.
  QString texto = lista.join(QLatin1String(", ")) + QStringLiteral(", /*VLRMOEDAATUAL*/");
  // Picks the latest quote on or before the date put in %1, and null when there is none. With
  // quotes on the 1st and the 5th, a title negotiated on the 3rd gets that of the 1st.
  const QString cotacao = QStringLiteral(
      "(SELECT COT.COTACAO FROM TSICOT COT WHERE COT.CODMOEDA = FIN.CODMOEDA AND COT.DTMOV = (SELECT MAX(C2.DTMOV)"
      " FROM TSICOT C2 WHERE C2.CODMOEDA = FIN.CODMOEDA AND C2.DTMOV <= %1))");
  // A stored quote above zero wins; a title without currency keeps what it has, or 0. Only a title
  // with a currency and no stored quote is looked up in TSICOT.
  const QString moeda = QStringLiteral(
      "CASE WHEN COALESCE(FIN.CODMOEDA, 0) = 0 OR COALESCE(FIN.VLRMOEDA, 0) > 0 THEN COALESCE(FIN.VLRMOEDA, 0)"
      " ELSE COALESCE(%1, 0) END").arg(cotacao.arg(QLatin1String("FIN.DTNEG")));
  // A title without currency or already written off has no current quote and shows 0, which also
  // makes its value at today's quote 0.
  const QString atual = QStringLiteral(
      "CASE WHEN COALESCE(FIN.CODMOEDA, 0) = 0 OR FIN.DHBAIXA IS NOT NULL THEN 0 ELSE COALESCE(%1, 0) END")
                            .arg(cotacao.arg(QLatin1String(":HOJE")));
  auto real = [](const QString& e, const char* nome) {
    return QStringLiteral("CAST(%1 AS DOUBLE PRECISION) AS %2").arg(e, QLatin1String(nome));
  };
  // Each column is followed by a comma in the list but the last one.
  texto.replace(QStringLiteral("FIN.VLRMOEDA,"), real(moeda, "VLRMOEDA") + QLatin1Char(','));
  // Must come after the replacement of "FIN.VLRMOEDA,": the expressions put in here contain that
  // very text inside COALESCE and would be replaced as well. The tests above zero avoid a division
  // by zero. A title of 1000 negotiated at 5 with today's quote at 5.5 shows 200 in the currency
  // and 5.5 * 1000 / 5 = 1100 at today's quote.
  texto.replace(QStringLiteral("/*VLRMOEDAATUAL*/"),
                real(atual, "VLRMOEDAATUAL") + QStringLiteral(", ") +
                    real(QStringLiteral("CASE WHEN (%1) > 0 THEN FIN.VLRDESDOB / (%1) ELSE 0 END").arg(moeda), "VLRDESDOBMOEDA") +
                    QStringLiteral(", ") +
                    real(QStringLiteral("CASE WHEN (%1) > 0 AND (%2) > 0 THEN (%2) * FIN.VLRDESDOB / (%1) ELSE 0 END").arg(moeda, atual),
                         "VLRDESDOBMOEDAATUAL"));
  QString resultado = linha;
  return resultado.replace(QStringLiteral("FIN.*"), texto);
}

}  // namespace frmMovFinFilho

using frmMovFinFilho::DmMovFin;

// With criar false, FormCreate is not run here and the creator has to call it; until then the
// rights, LinhaFiltro and the parameters are not set.
TfrmMovFinFilho::TfrmMovFinFilho(QWidget* parent, QChar origem, bool criar) : TfTovrSubForm(parent), OrigemLetra(origem) {
  setObjectName(QStringLiteral("frmMovFinFilho"));
  setWindowTitle(QStringLiteral("Movimentação Financeira - Receitas e Despesas"));
  Tabela = QStringLiteral("TGFFIN");
  OrdemAtual = QStringLiteral("DTVENC");
  dsetSingle->SQL.clear();
  for (const char* l : frmMovFinFilho::kSelect) dsetSingle->SQL << QString::fromLatin1(l);
  dsetSingle->SQL << regrasMovFin::LinhasFiltroPadrao();
  // Without a layout of the user's own, the grid opens on what identifies
  // a title, its dates and its value.
  dsetSingle->OrdemPadrao = {QStringLiteral("NUFIN"),    QStringLiteral("NUMNOTA"),  QStringLiteral("DTNEG"),
                             QStringLiteral("DTVENC"),   QStringLiteral("VLRDESDOB"), QStringLiteral("RECDESP"),
                             QStringLiteral("CODPARC"),  QStringLiteral("NOMEPARCEIRO"), QStringLiteral("HISTORICO")};
  // Titles are written by the post's own statements; a delete goes through
  // the update object's statement.
  dsetSingle->RequestLive = false;
  updTitulo = new db::UpdateSQL(this);
  updTitulo->setObjectName(QStringLiteral("updTitulo"));
  // OLD_NUFIN is the key as the row was read, so the delete finds the title whatever the edit
  // buffer holds. Only the delete has a statement here.
  updTitulo->DeleteSQL = {QStringLiteral("delete from TGFFIN where NUFIN = :OLD_NUFIN")};
  dsetSingle->UpdateObject = updTitulo;
  dsetSingle->SetCachedUpdates(true);
  TDmTSI* dm = DmMovFin();
  db::Connection* c = dm ? &dm->dba : nullptr;
  // The queries are children of the window, which deletes them; without a module they are made
  // with no connection.
  auto consulta = [this, c](const char* nome, QStringList sql) {
    auto* q = new db::Query(this, c);
    q->setObjectName(QLatin1String(nome));
    q->SQL = std::move(sql);
    return q;
  };
  queParc = consulta("queParc", {QStringLiteral("SELECT NOMEPARC, CODPARC, ATIVO FROM TGFPAR WHERE CODPARC = :CODPARC")});
  // Lists the newest version of each operation type, and a type whose newest version is inactive
  // does not fall back to an older one. TIPMOV '*' takes all kinds of movement. For the
  // restrictions: if type 10 has an 'S' row for user 5, only user 5 sees it; an 'N' row for user 7
  // hides it from user 7 alone.
  queTop = consulta("queTop", {QStringLiteral("SELECT T.CODTIPOPER, T.DHALTER, T.DESCROPER, T.TIPMOV, T.OC, T.VALNUM,"
                                              " T.CODMODDOC FROM TGFTOP T"),
                               QStringLiteral("WHERE T.DHALTER = (SELECT MAX(X.DHALTER) FROM TGFTOP X WHERE X.CODTIPOPER = T.CODTIPOPER)"),
                               QStringLiteral("AND COALESCE(T.ATIVO, 'S') <> 'N' AND (:TIPMOV = '*' OR T.TIPMOV = :TIPMOV)"),
                               // The user's restrictions: a type denied to him
                               // is left out; a type reserved to some users
                               // is listed only for them.
                               QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFREP R WHERE R.CODTIPOPER = T.CODTIPOPER"
                                              " AND R.TIPREST = 'U' AND R.RESTRICAO = 'N' AND R.CODCOLREST = :CODUSU)"),
                               QStringLiteral("AND (NOT EXISTS (SELECT 1 FROM TGFREP R WHERE R.CODTIPOPER = T.CODTIPOPER"
                                              " AND R.TIPREST = 'U' AND R.RESTRICAO = 'S') OR EXISTS (SELECT 1 FROM TGFREP R"
                                              " WHERE R.CODTIPOPER = T.CODTIPOPER AND R.TIPREST = 'U' AND R.RESTRICAO = 'S'"
                                              " AND R.CODCOLREST = :CODUSU))"),
                               QStringLiteral("ORDER BY T.CODTIPOPER")});
  queTop->OnFieldsDefined = [](db::DataSet& ds) {
    if (db::Field* f = ds.FindField(QStringLiteral("TIPMOV")))
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoTipMov(c); };
    for (const auto& [nome, rotulo] : {std::pair{"CODTIPOPER", "Tipo de Operação"}, std::pair{"DHALTER", "Versão"},
                                       std::pair{"DESCROPER", "Descrição"}, std::pair{"TIPMOV", "Tipo de Movimento"},
                                       std::pair{"OC", "Ordem de Carga"}, std::pair{"VALNUM", "Valida Número"},
                                       std::pair{"CODMODDOC", "Modelo do Documento"}})
      if (db::Field* f = ds.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
  };
  // The quote in force on the negotiation date: the latest one not after DTNEG, and no row when
  // the currency has none by then.
  queCotacao = consulta("queCotacao", {QStringLiteral("SELECT COTACAO FROM TSICOT WHERE CODMOEDA = :CODMOEDA AND DTMOV ="
                                                      " (SELECT MAX(DTMOV) FROM TSICOT WHERE CODMOEDA = :CODMOEDA AND DTMOV <= :DTNEG)")});
  // The editable contact list: active contacts only, by telephone downwards. quedTGFCTT below
  // reads the same table but takes inactive contacts too and sorts by name.
  queTGFCTT = consulta("queTGFCTT", {QStringLiteral("SELECT CODCONTATO, NOMECONTATO, APELIDO, TELEFONE, CARGO, ATIVO, CODPARC, CPF"
                                                    " FROM TGFCTT WHERE CODPARC = :CODPARC AND ATIVO = 'S' ORDER BY TELEFONE DESC")});
  queTGFCTT->RequestLive = true;
  queINFCMC7 = consulta("queINFCMC7", {QStringLiteral("SELECT INFCMC7 FROM TGFTIT TIT WHERE CODTIPTIT = :CODTIPTIT")});
  // LOONOME is the alias that this query, quedTGFORD and quelTGFVei give to their descriptive
  // column; the label handlers below look it up by that name.
  queTFPFun = consulta("queTFPFun", {QStringLiteral("SELECT NOMEFUNC AS LOONOME, CODEMP, CODFUNC, CODDEP FROM TFPFUN"),
                                     QStringLiteral("WHERE CODEMP = :CODEMP AND SITUACAO <> 0 ORDER BY NOMEFUNC")});
  // The loads may belong to another company: with CODEMPOC 1 on company 3, the loads of company 1
  // are listed. When CODEMPOC is 0 or null, or the company has no row in TGFEMP, COALESCE falls
  // back to company 3 itself.
  quedTGFORD = consulta("quedTGFORD",
                        {QStringLiteral("SELECT VEI.PLACA AS LOONOME, ORD.ORDEMCARGA, ORD.DTINIC, ORD.ENTSAI"),
                         QStringLiteral("FROM TGFORD ORD LEFT JOIN TGFVEI VEI ON VEI.CODVEICULO = ORD.CODVEICULO"),
                         QStringLiteral("WHERE ORD.CODEMP = COALESCE((SELECT NULLIF(E.CODEMPOC, 0) FROM TGFEMP E"
                                        " WHERE E.CODEMP = :CODEMP), :CODEMP)"),
                         QStringLiteral("ORDER BY ORD.ORDEMCARGA")});
  quedTGFCTT = consulta("quedTGFCTT", {QStringLiteral("SELECT CODCONTATO, NOMECONTATO, APELIDO, TELEFONE, CARGO, ATIVO, CODPARC,"
                                                      " CPF FROM TGFCTT WHERE CODPARC = :CODPARC ORDER BY NOMECONTATO")});
  quelTGFVei = consulta("quelTGFVei", {QStringLiteral("SELECT PLACA AS LOONOME, CODVEICULO, MARCAMODELO FROM TGFVEI ORDER BY PLACA")});
  auto rotulos = [](db::DataSet& ds, std::initializer_list<std::pair<const char*, const char*>> lista) {
    // A column missing from the result is passed over, so a query may change its columns without
    // breaking the labels.
    for (const auto& [nome, rotulo] : lista)
      if (db::Field* f = ds.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
  };
  quedTGFORD->OnFieldsDefined = [rotulos](db::DataSet& ds) {
    rotulos(ds, {{"LOONOME", "Placa"}, {"ORDEMCARGA", "Ordem de Carga"}, {"DTINIC", "Dt.Início"}, {"ENTSAI", "Entrada/Saída"}});
  };
  for (db::Query* q : {quedTGFCTT, queTGFCTT})
    q->OnFieldsDefined = [rotulos](db::DataSet& ds) {
      rotulos(ds, {{"CODCONTATO", "Contato"}, {"NOMECONTATO", "Nome"}, {"APELIDO", "Apelido"}, {"TELEFONE", "Telefone"},
                   {"CARGO", "Cargo"}, {"ATIVO", "Ativo"}, {"CODPARC", "Parceiro"}, {"CPF", "CPF"}});
      if (db::Field* f = ds.FindField(QStringLiteral("ATIVO")))
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
    };
  quelTGFVei->OnFieldsDefined = [rotulos](db::DataSet& ds) {
    rotulos(ds, {{"LOONOME", "Placa"}, {"CODVEICULO", "Veículo"}, {"MARCAMODELO", "Marca/Modelo"}});
  };
  queTFPFun->OnFieldsDefined = [rotulos](db::DataSet& ds) {
    rotulos(ds, {{"LOONOME", "Nome"}, {"CODEMP", "Empresa"}, {"CODFUNC", "Funcionário"}, {"CODDEP", "Departamento"}});
  };
  // Saving a contact runs inside a transaction held in trContato_ from here to the end of the
  // post. AfterPost commits it; a refusal in queTGFCTTBeforePost or an error of the post releases
  // it uncommitted. Each way out must reset the pointer, so that no transaction stays open between
  // two posts.
  queTGFCTT->BeforePost = [this, c](db::DataSet&) {
    if (!c) return;
    trContato_ = std::make_unique<db::Transaction>(*c);
    try {
      queTGFCTTBeforePost();
    } catch (...) {
      trContato_.reset();
      throw;
    }
  };
  queTGFCTT->OnPostError = [this](db::DataSet&, const std::exception&) { trContato_.reset(); };
  queTGFCTT->AfterPost = [this](db::DataSet& q) {
    if (trContato_) trContato_->Commit();
    trContato_.reset();
    // Read again so that the saved contact takes its place in the order, or leaves the list if it
    // is no longer active.
    q.Close();
    q.Open();
  };
  // Comes before LigaCampos, whose handlers use the receipt button, the inspector and popAVista
  // made here.
  MontaBarra();
  MontaMenuOperacoes();
  LigaCampos();
  if (criar) FormCreate();
}

TfrmMovFinFilho::~TfrmMovFinFilho() {
  // No exception may leave a destructor, so a failure while closing is handed to Ignora. When
  // FormDestroy has already run, criada_ is false and the preferences are not saved a second time.
  Ignora("TfrmMovFinFilho::~TfrmMovFinFilho", "a window torn down keeps what it could save", [this] { FormDestroy(); });
}

void TfrmMovFinFilho::MontaBarra() {
  using namespace frmMovFinFilho;
  panFiltros = new QWidget(this);
  panFiltros->setObjectName(QStringLiteral("panFiltros"));
  panFiltros->setWindowTitle(QStringLiteral("Operações de Movimentação Financeira"));
  // Two rows: the boxes and the period; the partner, the document and the
  // buttons.
  auto* linhas = new QVBoxLayout(panFiltros);
  linhas->setContentsMargins(2, 2, 2, 2);
  auto* barra = new QHBoxLayout;
  auto* barra2 = new QHBoxLayout;
  linhas->addLayout(barra);
  linhas->addLayout(barra2);
  chkReceitas = Caixa(panFiltros, "chkReceitas", "Receitas", true);
  chkDespesas = Caixa(panFiltros, "chkDespesas", "Despesas", true);
  chkReal = Caixa(panFiltros, "chkReal", "Real", true);
  chkProvisao = Caixa(panFiltros, "chkProvisao", "Provisão", false);
  chkPendentes = Caixa(panFiltros, "chkPendentes", "Pendentes", true);
  chkBaixados = Caixa(panFiltros, "chkBaixados", "Baixados", false);
  btnBaixa = Botao(panFiltros, "btnBaixa", "&Baixa");
  btnRateio = Botao(panFiltros, "btnRateio", "Ra&teio");
  btnFiltrar = Botao(panFiltros, "btnFiltrar", "&Filtros");
  btnAplicar = Botao(panFiltros, "btnAplicar", "A&plicar");
  btnAplicar->setDefault(true);
  btnImprimeRecibo = Botao(panFiltros, "btnImprimeRecibo", "Recibo");
  btnImprimeRecibo->setEnabled(false);
  // The period's dates take digits in the date's mask (typed over what is
  // shown) and open the calendar.
  for (auto [campo, nome] : {std::pair{&calInicio, "calInicio"}, std::pair{&calTermino, "calTermino"}}) {
    auto* e = new TCalendarioEdit(panFiltros);
    e->setObjectName(QLatin1String(nome));
    e->setMinimumWidth(110);
    e->setMaximumWidth(130);
    *campo = e;
  }
  pesParceiro = Edit(panFiltros, "pesParceiro", 70);
  ediNota = Edit(panFiltros, "ediNota", 80);
  const std::pair<QCheckBox*, regrasMovFin::Caixa> pares[] = {
      {chkReceitas, regrasMovFin::Caixa::Receitas}, {chkDespesas, regrasMovFin::Caixa::Despesas},
      {chkReal, regrasMovFin::Caixa::Real},         {chkProvisao, regrasMovFin::Caixa::Provisao},
      {chkPendentes, regrasMovFin::Caixa::Pendentes}, {chkBaixados, regrasMovFin::Caixa::Baixados}};
  for (const auto& [c, caixa] : pares) {
    barra->addWidget(c);
    // A copy, because a name from a structured binding cannot be captured by a lambda before
    // C++20.
    const regrasMovFin::Caixa k = caixa;
    // Uses clicked and not toggled: PoeCaixas changes the boxes by setChecked, which emits toggled
    // but not clicked, so adjusting the other boxes does not come back here.
    connect(c, &QCheckBox::clicked, this, [this, k] { Protegido([&] { CaixaClick(k); }); });
  }
  barra->addWidget(new QLabel(QStringLiteral("Vencto:"), panFiltros));
  barra->addWidget(calInicio);
  barra->addWidget(new QLabel(QStringLiteral("à"), panFiltros));
  barra->addWidget(calTermino);
  barra->addStretch();
  barra2->addWidget(new QLabel(QStringLiteral("Parceiro:"), panFiltros));
  barra2->addWidget(pesParceiro);
  barra2->addWidget(new QLabel(QStringLiteral("Núm.Nota:"), panFiltros));
  barra2->addWidget(ediNota);
  for (QPushButton* b : {btnBaixa, btnRateio, btnFiltrar, btnAplicar, btnImprimeRecibo}) barra2->addWidget(b);
  barra2->addStretch();
  connect(btnAplicar, &QPushButton::clicked, this, [this] { Protegido([this] { btnAplicarClick(); }); });
  connect(btnFiltrar, &QPushButton::clicked, this, [this] { Protegido([this] { btnFiltrarClick(); }); });
  connect(btnBaixa, &QPushButton::clicked, this, [this] { Protegido([this] { btnBaixaClick(); }); });
  connect(btnRateio, &QPushButton::clicked, this, [this] { Protegido([this] { btnRateioClick(); }); });
  connect(btnImprimeRecibo, &QPushButton::clicked, this, [this] { Protegido([this] { btnImprimeReciboClick(); }); });
  for (QLineEdit* e : {pesParceiro, ediNota})
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      // The trimmed text is what is later tested for emptiness and saved, so a field of blanks
      // counts as no filter.
      e->setText(e->text().trimmed());
      MarcaPreferencias();
    });

  popRecarga = basesForm::ItemMenu(popProp, "popRecarga", "Recarga Automática", true);
  popAVista = basesForm::ItemMenu(popProp, "popAVista", "Incluir A Vista (Dt.Vencto=Dt.Negoc.)", true);
  popLimparFiltro = basesForm::ItemMenu(popProp, "popLimparFiltro", "Limpar Filtro");
  popLimparFiltro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  popBarraFiltros = basesForm::ItemMenu(popProp, "popBarraFiltros", "Barra de filtros", true);
  popBarraFiltros->setChecked(true);
  popPreferencias = basesForm::ItemMenu(popProp, "popPreferencias", "Preferências...");
  popCadResumido = basesForm::ItemMenu(popProp, "popCadResumido", "Cadastro resumido de parceiro...");
  popCadResumido->setShortcut(QKeySequence(Qt::Key_F2));
  popCadResumido->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut with this context works only for a widget the action was added to; in the menu
  // alone F2 would not answer in the grid or the inspector.
  addAction(popCadResumido);
  connect(popCadResumido, &QAction::triggered, this, [this] { Protegido([this] { popCadResumidoClick(); }); });
  popParcelamento = basesForm::ItemMenu(popProp, "popParcelamento", "Parcelamento...");
  connect(popParcelamento, &QAction::triggered, this, [this] { Protegido([this] { popParcelamentoClick(); }); });
  popCotacoes = basesForm::ItemMenu(popProp, "popCotacoes", "Cotação de moedas...");
  connect(popCotacoes, &QAction::triggered, this, [this] { Protegido([this] { popCotacoesClick(); }); });
  popCorrespondente = basesForm::ItemMenu(popProp, "popCorrespondente", "Linhas p/Correspondente Bancário...");
  connect(popCorrespondente, &QAction::triggered, this, [this] { Protegido([this] { popCorrespondenteClick(); }); });
  popDescontos = basesForm::ItemMenu(popProp, "popDescontos", "Descontos Financeiros por Parceiro...");
  connect(popDescontos, &QAction::triggered, this, [this] { Protegido([this] { popDescontosClick(); }); });
  popAprovacoes = basesForm::ItemMenu(popProp, "popAprovacoes", "Aprovações/Reprovações...");
  connect(popAprovacoes, &QAction::triggered, this, [this] { Protegido([this] { popAprovacoesClick(); }); });
  auto* favoritos = basesForm::ItemMenu(popProp, "popAdicionarFavoritos", "Adicionar a Favoritos");
  // Only marks the preferences as changed; they are written at the next apply or when the window
  // closes.
  connect(popRecarga, &QAction::triggered, this, [this] { MarcaPreferencias(); });
  connect(popAVista, &QAction::triggered, this, [this] { MarcaPreferencias(); });
  connect(popLimparFiltro, &QAction::triggered, this, [this] { Protegido([this] { popLimparFiltroClick(); }); });
  connect(popBarraFiltros, &QAction::triggered, this, [this] { popBarraFiltrosClick(); });
  connect(popPreferencias, &QAction::triggered, this, [this] { Protegido([this] { popPreferenciasClick(); }); });
  connect(favoritos, &QAction::triggered, this, [this] { AdicionarFavoritos(); });

  dbiMovFin = new TDBInspector(this);
  dbiMovFin->setObjectName(QStringLiteral("dbiMovFin"));
  dbiMovFin->SetAutoCreate(true);
  splInspetor = new QSplitter(Qt::Horizontal, this);
  splInspetor->setObjectName(QStringLiteral("splInspetor"));
  // Receivables in blue, payables in red (the selected row keeps the
  // selection's colours).
  if (gri1->Modelo())
    gri1->Modelo()->CellStyle = [this](const db::Field& f, int linha, int papel) -> QVariant {
      // An invalid value leaves the colour to the view, as for the current row and for roles other
      // than the text colour.
      if (papel != Qt::ForegroundRole || linha == dsetSingle->CurrentRow()) return {};
      const db::Field* rd = dsetSingle->FindField(QStringLiteral("RECDESP"));
      if (!rd) return {};
      // Reads the row being painted without moving the cursor; the field's own value would be that
      // of the current title in every row.
      const qint64 v = dsetSingle->ValueAt(linha, rd->Index()).toLongLong();
      if (v == 1) return QColor(Qt::blue);
      if (v == -1) return QColor(Qt::red);
      return {};
    };
  splInspetor->addWidget(gri1);
  splInspetor->addWidget(dbiMovFin);
  gri1->show();
  // The position is saved as the inspector's percentage of the width, so it holds for windows of
  // other sizes.
  connect(splInspetor, &QSplitter::splitterMoved, this, [this] { MarcaPreferencias(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panFiltros);
  layout->addWidget(splInspetor, 1);
}

// Wires the dataset to the window. The rules of the fields go into OnFieldsDefined, because they
// need the field objects; each is looked up by name and skipped when the SELECT does not bring it.
void TfrmMovFinFilho::LigaCampos() {
  db::DataSet& d = *dsetSingle;
  d.OnNewRecord = [this](db::DataSet&) { dsetSingleNewRecord(); };
  d.AfterScroll = [this](db::DataSet&) { dsetSingleAfterScroll(); };
  // Today's quote of the currency columns: the server's date, bound.
  d.BeforeOpen = [anterior = d.BeforeOpen](db::DataSet& ds) {
    // The handler found on the dataset is kept and runs first; replacing it outright would drop
    // what it does at every open.
    if (anterior) anterior(ds);
    auto& q = static_cast<db::Query&>(ds);
    // The parameter exists only when SelectComMoeda rewrote the SELECT; without it there is
    // nothing to bind.
    if (!q.Params().FindParam(QStringLiteral("HOJE"))) return;
    TDmTSI* dm = DmMovFin();
    const QDate hoje = dm ? os::ToQDate(dm->DataServidor()) : QDate::currentDate();
    // The last second of the day, so that a quote stored today with a time still meets DTMOV <=
    // :HOJE.
    q.ParamByName(QStringLiteral("HOJE")).SetValue(QDateTime(hoje, QTime(23, 59, 59)));
  };
  d.AfterEdit = [this](db::DataSet&) { dsetSingleAfterEdit(); };
  d.AfterDelete = [this](db::DataSet&) { dsetSingleAfterDelete(); };
  d.AfterOpen = [this](db::DataSet&) {
    btnImprimeRecibo->setEnabled(false);
    // The inspector gets its lines from the fields of the first open; the
    // user's layout of them is kept under the inspector's key.
    if (!dbiMovFin->DataSource()) {
      if (TDmTSI* dm = DmMovFin()) {
        if (db::Query* config = dmTGF().queDBI()) {
          // The place of the saved layout is set before SetDataSource, which gives the inspector
          // its lines. CODUSU limits the settings read to those of the logged user.
          dbiMovFin->KeyToSave = ChaveInspetor;
          dbiMovFin->KeyFieldToSave = QStringLiteral("FORM");
          dbiMovFin->FieldToSave = QStringLiteral("CONF");
          dbiMovFin->SetDataSetToSave(config);
          if (db::Param* p = config->Params().FindParam(QStringLiteral("CODUSU"))) p->SetAsInteger(dm->CodUsuLogado);
          dbiMovFin->SetSaveSettings(true);
        }
      }
      // The labels as wide as the widest caption.
      int largura = 0;
      for (int i = 0; i < dsetSingle->FieldCount(); ++i) {
        const db::Field& f = dsetSingle->Fields(i);
        largura = qMax(largura, dbiMovFin->fontMetrics().horizontalAdvance(f.DisplayLabel.isEmpty() ? f.FieldName()
                                                                                                    : f.DisplayLabel));
      }
      dbiMovFin->SetLabelWidth(largura + 16);
      dbiMovFin->SetDataSource(dsetSingle);
      ConfiguraLinhasPesquisa();
    }
    dsetSingleAfterScroll();
  };
  d.OnFieldsDefined = [this](db::DataSet& ds) {
    // The code columns shown and typed as texts (an advance's kind is kept).
    if (db::Field* f = ds.FindField(QStringLiteral("RECDESP"))) {
      f->OnGetText = [](const db::Field& c, QString& t, bool) { t = registroTitulo::TextoRecDesp(c.AsInteger()); };
      f->OnSetText = [this](db::Field& c, const QString& t) {
        // The handler reads Adiantamento when the text is typed, so it follows the title current
        // at that moment.
        if (Adiantamento) throw Exception(QStringLiteral("Não pode alterar Receita\\Despesa de Adiantamento/Empréstimo."));
        c.SetValue(registroTitulo::RecDespDoTexto(t.trimmed()));
      };
    }
    for (const char* nome : {"PROVISAO", "AUTORIZADO", "ISSRETIDO", "IRFRETIDO", "INSSRETIDO"})
      if (db::Field* f = ds.FindField(QLatin1String(nome))) {
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = TextoSimNao(c); };
        f->OnSetText = [](db::Field& c, const QString& t) {
          const QString v = t.trimmed();
          // "Sim" is stored as S and "Não" as N; another text goes to the column as typed, so S or
          // N can be typed directly too.
          c.SetAsString(v == QLatin1String("Sim") ? QStringLiteral("S") : v == QLatin1String("Não") ? QStringLiteral("N") : v);
        };
      }
    for (const char* nome : {"TIPMULTA", "TIPJURO"})
      if (db::Field* f = ds.FindField(QLatin1String(nome))) {
        f->OnGetText = [](const db::Field& c, QString& t, bool) { t = registroTitulo::TextoTipMultaJuro(c.AsString().trimmed()); };
        f->OnSetText = [](db::Field& c, const QString& t) {
          const QString v = t.trimmed();
          // Only "Incluso" or "1" gives 1; whatever else is typed, an empty text included, is
          // stored as 2.
          c.SetAsString(v == QLatin1String("Incluso") || v == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("2"));
        };
      }
    // Receives a function and not the value, so the rules see Adiantamento as it stands when they
    // run, not as it was when the fields were made.
    camposMovFin::AplicaRegrasCampos(ds, [this] { return Adiantamento; });
    // The captions of the title record's columns.
    const QList<QPair<const char*, const char*>> rotulos = {
        {"NUFIN", "Nro Único"},
        {"CODEMP", "Empresa"},
        {"NUMNOTA", "Núm. Nota"},
        {"DESDOBRAMENTO", "Desdob."},
        {"NUMDUPL", "Número Duplicata"},
        {"DESDOBDUPL", "Desdob.Duplicata"},
        {"NOSSONUM", "Nosso Número"},
        {"NUDEV", "Nro Único Devolução"},
        {"DTNEG", "Dt.Negociação (*)"},
        {"DTVENC", "Dt.Vencimento (*)"},
        {"DHMOV", "Data/Hora Movimentação (*)"},
        {"CODPARC", "Parceiro"},
        {"NOMEPARCEIRO", "Nome Parceiro"},
        {"VLRDESDOB", "Valor do Desdobramento (*)"},
        {"VLRMULTAEMBUT", "Valor da Multa Embutida"},
        {"VLRJUROEMBUT", "Valor do Juro Embutido"},
        {"VLRMULTANEGOC", "Valor da Multa Negociada"},
        {"VLRJURONEGOC", "Valor do Juro Negociado"},
        {"VLRMULTALIB", "Valor do Perdão de Multa"},
        {"VLRJUROLIB", "Valor do Perdão de Juros"},
        {"CARTAODESC", "Taxa Administradora"},
        {"RECDESP", "Receita/Despesa"},
        {"PROVISAO", "Provisão"},
        {"CODTIPOPER", "Tipo de Operação"},
        {"HISTORICO", "Histórico"},
        {"DHBAIXA", "Dt.Baixa"},
        {"VLRBAIXA", "Vlr.Baixa"},
        {"TIPMARCCHEQ", "Tipo Marcação Cheque"},
        {"CGC_CPF", "CNPJ/CPF"},
        {"SERIENOTA", "Série"},
        {"NUNOTA", "Nro Único Nota"},
        {"CODBARRA", "Código de Barras"},
        {"CODIGOBARRA", "Cód.Barras Receb."},
        {"LINHADIGITAVEL", "Linha Dig. Receb."},
        {"NUMREMESSA", "Nro Remessa"},
        {"NURENEG", "Nro Renegociação"},
        {"NUCOMPENS", "Número da Compensação/Acerto"},
        {"NUBCO", "Nro Movimento Bancário"},
        {"NUMCONTRATO", "Contrato"},
        {"ORDEMCARGA", "Ordem de Carga"},
        {"CODVEICULO", "Veículo"},
        {"CODFUNC", "Funcionário"},
        {"CODCONTATO", "Contato"},
        {"CODUSUCOBR", "Cobrador"},
        {"CARTA", "Carta de Cobrança"},
        {"NUMNFSE", "Número NFS-e"},
        {"CHAVECTE", "Chave CT-e"},
        {"CHAVECTEREF", "Chave CT-e Referenciado"},
        {"NUIMP", "Processo de Importação"},
        {"DTVENCINIC", "Vencimento Inicial"},
        {"DTENTSAI", "Dt.Entrada/Saída"},
        {"DTBAIXAPREV", "Dt.Baixa Prevista"},
        {"DTALTER", "Dt.Alteração"},
        {"VLRDESC", "Desconto"},
        {"VLRMULTA", "Multa"},
        {"VLRJURO", "Juros"},
        {"TIPMULTA", "Tipo de Multa"},
        {"TIPJURO", "Tipo de Juros"},
        {"VLRVENDOR", "Valor Vendor"},
        {"VLRIRF", "Valor IRF"},
        {"VLRISS", "Valor ISS"},
        {"VLRINSS", "Valor INSS"},
        {"IRFRETIDO", "IRF Retido"},
        {"ISSRETIDO", "ISS Retido"},
        {"INSSRETIDO", "INSS Retido"},
        {"DESPCART", "Desp.Cartório"},
        {"VLRCHEQUE", "Valor do Cheque"},
        {"BASEICMS", "Base ICMS"},
        {"ALIQICMS", "Alíquota ICMS"},
        {"VLRVARCAMBIAL", "Variação Cambial"},
        {"VLRALIBERAR", "Valor a Liberar"},
        {"CODMOEDA", "Moeda"},
        {"VLRMOEDA", "Cotação"},
        {"VLRMOEDABAIXA", "Cotação da Baixa"},
        {"VLRDESDOBMOEDA", "Valor na Moeda"},
        {"VLRMOEDAATUAL", "Cotação Atual"},
        {"VLRDESDOBMOEDAATUAL", "Valor na Cotação Atual"},
        {"ORIGEM", "Origem"},
        {"DHTIPOPER", "Versão da TOP"},
        {"CODNAT", "Natureza"},
        {"CODCENCUS", "Centro de Resultado"},
        {"CODPROJ", "Projeto"},
        {"CODTIPTIT", "Tipo de Título"},
        {"CODBCO", "Banco"},
        {"CODCTABCOINT", "Conta Bancária"},
        {"CODVEND", "Vendedor"},
        {"CODCFO", "CFOP"},
        {"AUTORIZADO", "Autorizado"},
        {"PDD", "PDD"},
        {"RATEADO", "Rateado"},
        {"CODEMPBAIXA", "Empresa da Baixa"},
        {"CODTIPOPERBAIXA", "TOP da Baixa"},
        {"DHTIPOPERBAIXA", "Versão da TOP da Baixa"},
        {"CODUSUBAIXA", "Usuário da Baixa"},
        {"CODUSU", "Usuário"},
        {"TIPPESSOA", "Tipo de Pessoa"},
        {"CODREG", "Região"},
        {"CODPARCRESP", "Parceiro Responsável"},
        {"SEQUENCIA", "Sequência"},
        {"DTCONTAB", "Dt.Contabilização"},
        {"DTCONTABBAIXA", "Dt.Contabilização da Baixa"},
        {"IMPORTADO", "Importado"},
        {"OUTROSIMPOSTOS", "Outros Impostos"},
        {"VLRPROV", "Valor Provisão"},
        {"VLRDESCEMBUT", "Desconto Embutido"},
        {"NFENTSEQFIX", "NF Entrada/Seq. Fixação"},
        {"NFCOMPLFIX", "NF Complemento Fixação"},
        {"DIGSAFRA", "Dígito Nosso Número"},
        {"SERIENFDES", "Série NF DES-BH"},
        {"MODELONFDES", "Modelo NF DES-BH"},
        {"NATUREZAOPERDES", "Natureza de Oper. DES-BH"},
        {"CONVENIO", "Convênio"},
        {"NRODOCTEF", "Nro. Documento TEF"},
        {"M2", "M2"}};
    for (const auto& [nome, rotulo] : rotulos)
      if (db::Field* f = ds.FindField(QLatin1String(nome))) f->DisplayLabel = QString::fromUtf8(rotulo);
    for (const char* nome : frmMovFinFilho::kSomenteLeitura)
      if (db::Field* f = ds.FindField(QLatin1String(nome))) f->ReadOnly = true;
    // The window's own extra read-only columns. RestauraApresentacao and LiberaCampos apply both
    // lists again after changing the fields, so a new read-only column belongs in one of these
    // lists and not in a single place.
    for (const QString& nome : SomenteLeitura)
      if (db::Field* f = ds.FindField(nome)) f->ReadOnly = true;
    // A history of 255 characters would take the whole grid; the narrower width only affects the
    // display.
    if (db::Field* f = ds.FindField(QStringLiteral("HISTORICO")); f && f->DisplayWidth >= 255) f->DisplayWidth = 80;
    if (db::Field* f = ds.FindField(QStringLiteral("CODPARC"))) f->OnChange = [this](db::Field&) { CODPARCChange(); };
    if (db::Field* f = ds.FindField(QStringLiteral("CODEMP"))) f->OnChange = [this](db::Field&) { CODEMPChange(); };
    if (db::Field* f = ds.FindField(QStringLiteral("CODMOEDA"))) f->OnChange = [this](db::Field&) { CODMOEDAChange(); };
    if (db::Field* f = ds.FindField(QStringLiteral("CODTIPTIT"))) f->OnChange = [this](db::Field&) { CODTIPTITChange(); };
    if (db::Field* f = ds.FindField(QStringLiteral("VLRMOEDA")))
      f->OnChange = [this](db::Field&) {
        if (MostraVlrMoeda) MoedaDigitada = true;
      };
    if (db::Field* f = ds.FindField(QStringLiteral("DTNEG"))) {
      f->OnValidate = [this](db::Field&) { DTNEGValidate(); };
      f->OnChange = [this](db::Field&) {
        // Outside an edit or insert the change does not come from the user's title, and nothing
        // must be derived from it.
        if (!conv::EmEdicao(*dsetSingle)) return;
        VersaoTipoOperacao(true);
        // For cash titles the due date follows the negotiation date only while inserting: a new
        // title moved from the 3rd to the 5th falls due on the 5th, while an existing title keeps
        // its due date.
        if (dsetSingle->State() == db::DataSetState::Insert && popAVista->isChecked())
          Poe("DTVENC", V("DTNEG"));
      };
    }
    if (db::Field* f = ds.FindField(QStringLiteral("CODTIPOPER")); f)
      f->OnChange = [this](db::Field&) {
        if (conv::EmEdicao(*dsetSingle)) VersaoTipoOperacao(false);
      };
    // The columns a written-off title keeps.
    static const char* const guardadas[] = {
        "CODEMP", "DTVENC", "VLRDESDOB", "CODPARC", "NOSSONUM", "DHMOV", "VLRVARCAMBIAL", "VLRVENDOR", "VLRIRF",
        "VLRISS", "VLRDESC", "VLRMULTA", "TIPMULTA", "VLRJURO", "TIPJURO", "DESPCART", "ISSRETIDO", "VLRCHEQUE",
        "IRFRETIDO", "INSSRETIDO", "CARTAODESC", "VLRMOEDA", "VLRMOEDABAIXA", "VLRMULTALIB", "VLRJUROLIB",
        "DTBAIXAPREV", "VLRINSS"};
    for (const char* nome : guardadas) {
      db::Field* f = ds.FindField(QLatin1String(nome));
      if (!f) continue;
      // The validation already on the field is kept and runs after this check; this loop must
      // therefore stay below the code that sets it, or one of the two would be lost.
      auto anterior = f->OnValidate;
      const bool inss = qstrcmp(nome, "VLRINSS") == 0;
      f->OnValidate = [this, anterior, inss](db::Field& c) {
        // Applies only to changing an existing written-off title, not to an insert. VLRINSS alone
        // stays open, and only to users with the special right.
        if (Baixado && dsetSingle->State() == db::DataSetState::Edit && !(inss && PodeEspeciais()))
          throw Exception(QStringLiteral("A coluna \"%1\" não pode ser alterada em títulos baixados.")
                              .arg(c.DisplayLabel.isEmpty() ? c.FieldName() : c.DisplayLabel));
        if (anterior) anterior(c);
      };
    }
  };
}

// Reads the rights, finds where the filter part begins and then loads the parameters, in that
// order: each step uses what the one before it set.
void TfrmMovFinFilho::FormCreate() {
  TDmTSI* dm = DmMovFin();
  // Empty lines at the end of the statement go.
  while (!dsetSingle->SQL.isEmpty() && dsetSingle->SQL.last().trimmed().isEmpty()) dsetSingle->SQL.removeLast();
  TfTovrSubForm::FormCreate();
  // One key of rights for the window and its variants.
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  // Without a module the five flags keep their initial true and the window opens with full rights.
  if (dm) dm->PegaAcessoForm(QStringLiteral("TfrmMovFin"), inc, alt, exc, prop, esp);
  SetPodeIncluir(inc);
  SetPodeAlterar(alt);
  SetPodeExcluir(exc);
  SetPodeProp(prop);
  SetPodeEspeciais(esp);
  popInclusaoContinua->setVisible(OrigemLetra == QLatin1Char('F'));
  // The filter part begins at the line holding WHERE.
  LinhaFiltro = -1;
  // Stops at the first line with WHERE. When there is none LinhaFiltro stays -1, and the methods
  // that rebuild the filter leave the SQL alone.
  for (int i = 0; i < dsetSingle->SQL.size(); ++i)
    if (dsetSingle->SQL[i].contains(QLatin1String("WHERE"), Qt::CaseInsensitive)) {
      LinhaFiltro = i;
      break;
    }
  // Must follow the search for WHERE: the currency columns put subselects with their own WHERE
  // into the first line, and a search made afterwards would take that line as the start of the
  // filter.
  if (dm) LeFatosEParametros();
  // Set before the list is opened, so that FormDestroy also saves the preferences of a window
  // whose first open failed.
  criada_ = true;
  // Only the plain window, with origin F, starts by itself; with another letter InicializaTela is
  // not called from here.
  if (OrigemLetra == QLatin1Char('F')) InicializaTela();
}

// Loads what stays fixed while the window is open and adapts the SQL to it. Needs a module, which
// FormCreate checks, and the rights already set.
void TfrmMovFinFilho::LeFatosEParametros() {
  TDmTSI* dm = DmMovFin();
  db::Connection& c = dm->dba;
  TopsRecibo.clear();
  for (const QString& t : dm->ParamTexto(QStringLiteral("TOPSBOTMGE")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 v = t.trimmed().toLongLong(&ok);
    // Entries that are no number, or are zero, are skipped: "10, 0,abc,25" leaves 10 and 25.
    if (ok && v != 0) TopsRecibo << v;
  }
  auto sim = [dm](const char* chave) { return dm->ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  MostraVlrMoeda = sim("MOSTRAVLRMOEDA");
  AlteraTipTit = sim("ALTERATIPTIT");
  TravaAltDhMov = sim("TRAVAALTDHMOV");
  AbreRatDupFin = sim("ABRERATDUPFIN");
  InfDesBH = sim("INFDESBH");
  NaoAltDtNeg = sim("NALTDTNEG");
  // Compared with N and not with S: an unset parameter leaves the split into instalments
  // available, whereas those read through sim are off unless they hold S.
  ParcelaTelaFin = dm->ParamLogico(QStringLiteral("PARCELATELAFIN")) != QLatin1String("N");
  popParcelamento->setEnabled(ParcelaTelaFin);
  LeParametrosMenu();
  CodParcFuncs = dm->ParamInteiro(QStringLiteral("CODPARCFUNCS"));
  TipTitCredCli = dm->ParamInteiro(QStringLiteral("TIPTITCREDCLI"));
  TipTitDebFor = dm->ParamInteiro(QStringLiteral("TIPTITDEBFOR"));
  UsaRazaoSocial = dmTGF().UsaRazaoSocial();
  TemImportacao = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCEDESP")).toLongLong() > 0;
  TemVendaDireta = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPER WHERE PERMISSAO = '467107' AND TIPOACESSO <> 0"))
                       .toLongLong() > 0;
  // The rights are tested first, so a user who can change nothing does not cause the budget module
  // to be created and asked.
  ControlaOrcamento = (PodeIncluir() || PodeAlterar() || PodeExcluir()) && Metas() && Metas()->TemMetasAtivas();
  HoraServidor = os::ToQDateTime(dm->DataHoraServidor());
  dmTGF().CarregaParametrosFinanceiro();
  // The currency columns exist only under MOSTRAVLRMOEDA.
  if (MostraVlrMoeda && !dsetSingle->SQL.isEmpty() && dsetSingle->SQL[0].contains(QLatin1String("FIN.*"))) {
    QStringList colunas;
    for (const db::ColumnInfo& col : c.Catalog().Columns(QStringLiteral("TGFFIN"))) colunas << col.name.toUpper();
    // A database whose TGFFIN lacks VLRMOEDA keeps FIN.*, since the expressions name that column.
    if (colunas.contains(QStringLiteral("VLRMOEDA")))
      dsetSingle->SQL[0] = frmMovFinFilho::SelectComMoeda(dsetSingle->SQL[0], colunas);
  }
  if (UsaRazaoSocial) {
    // The alias is kept, so the grid, the labels and the read-only list still find NOMEPARCEIRO
    // while it holds the company name.
    for (QString& l : dsetSingle->SQL) l.replace(QLatin1String("PAR.NOMEPARC AS NOMEPARCEIRO"), QLatin1String("PAR.RAZAOSOCIAL AS NOMEPARCEIRO"));
    queParc->SQL[0].replace(QLatin1String("SELECT NOMEPARC"), QLatin1String("SELECT RAZAOSOCIAL AS NOMEPARC"));
  }
  // Selecting several titles at once is left to users with the special right.
  if (!PodeEspeciais()) gri1->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Created at first use and owned by the window; answers null when there is no module, so a caller
// must know there is one or test the result.
TdmMetasONLine* TfrmMovFinFilho::Metas() {
  if (!metas_ && DmMovFin()) metas_ = new TdmMetasONLine(this);
  return metas_;
}

db::Connection& TfrmMovFinFilho::Db() const { return dsetSingle->Database(); }

void TfrmMovFinFilho::InicializaTela() {
  TDmTSI* dm = DmMovFin();
  if (!dm) return;
  // Taken after the parameters changed the SELECT. AplicaFiltro rebuilds the filter part only when
  // this copy exists, that is, only in a window initialised here.
  SQLOriginal = dsetSingle->SQL;
  Filtros = new TforFiltros(this);
  Filtros->setObjectName(QStringLiteral("forFiltros"));
  Filtros->Query1 = dsetSingle;
  Filtros->TabelaAdicionais = QStringLiteral("TGFFIN");
  // The key of the saved filter is the window's key followed by the user in at least four digits:
  // user 7 gives a key ending in 0007, so each user has his own filter.
  Filtros->Inicializa(ChaveJanela + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0')),
                      QStringLiteral("Filtros p/Movimentação Financeira"), btnFiltrar);
  CarregaPreferencias();
  // After the preferences, because it unticks and disables the boxes of the kinds of title this
  // user may not see, which the saved preferences may have ticked.
  LeUsuario();
  dbiMovFin->KeyToSave = ChaveInspetor;
  // A window not shown yet counts as well, since its bar is never visible at this point. Only a
  // visible window with the bar hidden starts without a list.
  if (panFiltros->isVisible() || !isVisible()) btnAplicarClick();
  AlteraFin = dm->ParamLogico(QStringLiteral("ALTERAFIN")) == QLatin1String("S");
}

// The letters in CONTACESSO take rights away: "RX" hides the receivables and bars reversals. A
// user without a row loses nothing by letter, but his two write-off rights stay null for the
// button's rule to judge.
void TfrmMovFinFilho::LeUsuario() {
  TDmTSI* dm = DmMovFin();
  db::Query q(nullptr, &dm->dba);
  q.SQL = {QStringLiteral("SELECT CONTACESSO, BAIXAREC, BAIXADESP, EXCLIBORC FROM TSIUSU WHERE CODUSU = :CODUSU")};
  q.ParamByName(QStringLiteral("CODUSU")).SetValue(dm->CodUsuLogado);
  q.Open();
  const QString acesso = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("CONTACESSO")).AsString().toUpper();
  SemReceitas = acesso.contains(QLatin1Char('R'));
  SemDespesas = acesso.contains(QLatin1Char('D'));
  Direitos.SemEstorno = acesso.contains(QLatin1Char('X'));
  Direitos.BaixaRec = q.IsEmpty() ? QVariant() : q.FieldByName(QStringLiteral("BAIXAREC")).Value();
  Direitos.BaixaDesp = q.IsEmpty() ? QVariant() : q.FieldByName(QStringLiteral("BAIXADESP")).Value();
  ExcluiLibOrc = !q.IsEmpty() && q.FieldByName(QStringLiteral("EXCLIBORC")).AsString().trimmed() == QLatin1String("S");
  popExcluiLibOrc->setVisible(ExcluiLibOrc);
  if (SemReceitas) {
    chkReceitas->setChecked(false);
    chkReceitas->setEnabled(false);
  }
  if (SemDespesas) {
    chkDespesas->setChecked(false);
    chkDespesas->setEnabled(false);
  }
}

regrasMovFin::TCaixas TfrmMovFinFilho::Caixas() const {
  regrasMovFin::TCaixas c;
  c.Receitas = chkReceitas->isChecked();
  c.Despesas = chkDespesas->isChecked();
  c.Real = chkReal->isChecked();
  c.Provisao = chkProvisao->isChecked();
  c.Pendentes = chkPendentes->isChecked();
  c.Baixados = chkBaixados->isChecked();
  // The enabled state goes along, so that the rules can tell a box taken from the user from one he
  // merely unticked.
  c.ReceitasHabilitada = chkReceitas->isEnabled();
  c.DespesasHabilitada = chkDespesas->isEnabled();
  return c;
}

void TfrmMovFinFilho::PoeCaixas(const regrasMovFin::TCaixas& c) {
  // A disabled box stays unticked whatever the preferences or the rules ask, so a user's denied
  // titles cannot come back through them.
  chkReceitas->setChecked(c.Receitas && chkReceitas->isEnabled());
  chkDespesas->setChecked(c.Despesas && chkDespesas->isEnabled());
  chkReal->setChecked(c.Real);
  chkProvisao->setChecked(c.Provisao);
  chkPendentes->setChecked(c.Pendentes);
  chkBaixados->setChecked(c.Baixados);
}

// The box has already changed when this runs, so Caixas reads the new state. Desmarcou settles the
// set knowing which box was clicked, and the result is put back on the screen.
void TfrmMovFinFilho::CaixaClick(regrasMovFin::Caixa caixa) {
  regrasMovFin::TCaixas c = Caixas();
  regrasMovFin::Desmarcou(c, caixa);
  PoeCaixas(c);
  MarcaPreferencias();
}

QDate TfrmMovFinFilho::Data(const QLineEdit* e) const {
  // The mask's empty places read as blanks.
  const QString texto = e->text().replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
  // An untouched mask such as "__/__/____" is left with nothing but bars and gives an invalid
  // date. So does an impossible date like 31/02/2024; btnAplicarClick tells the two apart by
  // looking at the text again.
  if (QString(texto).remove(QLatin1Char('/')).trimmed().isEmpty()) return {};
  return QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
}

void TfrmMovFinFilho::CarregaPreferencias() {
  TDmTSI* dm = DmMovFin();
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveJanela, linhas);
  const regrasMovFin::TPreferencias p = regrasMovFin::LePreferencias(linhas);
  PoeCaixas(p.Caixas);
  pesParceiro->setText(p.Parceiro);
  ediNota->setText(p.Nota);
  popRecarga->setChecked(p.RecargaAutomatica);
  popAVista->setChecked(p.AVista);
  // The period is worked out from the server's date, so a wrong clock on the workstation does not
  // shift it.
  const regrasMovFin::TPeriodo per =
      regrasMovFin::PeriodoVencimento(p.TipoVencto, os::ToQDate(dm->DataServidor()), p.Ultimos, p.Proximos);
  calInicio->setText(per.Inicio.isValid() ? per.Inicio.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  calTermino->setText(per.Fim.isValid() ? per.Fim.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  if (splInspetor->count() == 2 && p.Resize > 0) {
    // The percentage is the inspector's share: 30 of 1000 pixels gives 700 and 300. A splitter not
    // laid out yet has little width, and the floor of 400 keeps the proportion meaningful.
    const int total = qMax(splInspetor->width(), 400);
    splInspetor->setSizes({total - total * p.Resize / 100, total * p.Resize / 100});
  }
  // Cleared last, so the values just loaded do not count as the user's changes and are not written
  // back.
  PreferenciasMarcadas = false;
}

void TfrmMovFinFilho::SalvaPreferencias() {
  TDmTSI* dm = DmMovFin();
  if (!dm || !PreferenciasMarcadas) return;
  QStringList anteriores;
  // Read again before writing, so that lines written by others since the window opened are kept.
  dm->CarregarConfiguracao(dm->CodUsuLogado, ChaveJanela, anteriores);
  regrasMovFin::TPreferencias p;
  p.Caixas = Caixas();
  p.Parceiro = pesParceiro->text();
  p.Nota = ediNota->text();
  p.RecargaAutomatica = popRecarga->isChecked();
  p.AVista = popAVista->isChecked();
  const QList<int> tamanhos = splInspetor->sizes();
  const int total = tamanhos.size() == 2 ? tamanhos[0] + tamanhos[1] : 0;
  // Inspector 300 beside grid 700 is saved as 30, which is also the value used when the splitter
  // has no width yet.
  p.Resize = total > 0 ? tamanhos[1] * 100 / total : 30;
  QStringList linhas = regrasMovFin::GravaPreferencias(p, anteriores);
  // Lines of other owners of the key (the preferences dialog's MostrarTela)
  // stay.
  for (const QString& l : anteriores) {
    const QString nome = l.section(QLatin1Char('='), 0, 0);
    bool tem = false;
    // Compares the names before the equals sign: an old line is carried over only when no new line
    // has its name, so none of them appears twice.
    for (const QString& n : linhas) tem = tem || n.section(QLatin1Char('='), 0, 0) == nome;
    if (!tem) linhas << l;
  }
  dm->SalvarConfiguracao(dm->CodUsuLogado, ChaveJanela, linhas);
  PreferenciasMarcadas = false;
}

// Puts the standard filter back into the SQL. Only when that changed the lines is CertificaQuery
// run again for the logged user, user 0 excepted.
void TfrmMovFinFilho::MontaFiltroPadrao() {
  if (LinhaFiltro < 0) return;
  if (!regrasMovFin::MontaFiltroPadrao(dsetSingle->SQL, LinhaFiltro)) return;
  if (TDmTSI* dm = DmMovFin(); dm && dm->CodUsuLogado != 0) dm->CertificaQuery(*dsetSingle, dm->CodUsuLogado);
}

// Every refusal comes before the Close, so a wrong date or a pending edit leaves the present list
// as it was.
void TfrmMovFinFilho::btnAplicarClick() {
  if (conv::EmEdicao(*dsetSingle)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  const QDate inicio = Data(calInicio), fim = Data(calTermino);
  // An empty date leaves its side of the period open; a text that is no date
  // is refused rather than read as open (the list would silently ignore it).
  for (const auto& [e, d] : {std::pair{calInicio, inicio}, std::pair{calTermino, fim}})
    if (!d.isValid() && !QString(e->text()).remove(QLatin1Char('/')).trimmed().isEmpty()) {
      e->setFocus();
      throw Exception(QStringLiteral("Data de vencimento inválida: %1").arg(e->text().replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed()));
    }
  // Compared only when both ends are given; equal dates are accepted and ask for one day.
  if (inicio.isValid() && fim.isValid() && fim < inicio) throw Exception(QStringLiteral("Intervalo de Datas Inválido."));
  dsetSingle->Close();
  MontaFiltroPadrao();
  AplicaFiltro();
  // Reached only if the query opened without an error, so a filter that breaks the query is not
  // saved as the user's preference.
  SalvaPreferencias();
  AvisaNotaForaDoPeriodo(inicio, fim);
}

void TfrmMovFinFilho::AvisaNotaForaDoPeriodo(const QDate& inicio, const QDate& fim) {
  // A note asked for by its number whose titles all fall outside the due
  // dates typed: said, so that an empty list is not read as "no titles".
  bool numero = false;
  const qint64 nota = ediNota->text().trimmed().toLongLong(&numero);
  // Says nothing unless the note is a number, the list is open and empty, and at least one date is
  // typed; without dates the period cannot be what hid the titles.
  if (!numero || !dsetSingle->Active() || !dsetSingle->IsEmpty() || (!inicio.isValid() && !fim.isValid())) return;
  const regrasMovFin::TParametrosFiltro p = regrasMovFin::Parametros(Caixas(), inicio, fim);
  // Looks only at the note number and the due dates, not at the boxes or the partner. With both
  // titles of a note due in May and June typed as the period, it finds 2 and the message names
  // that number.
  const qint64 fora =
      Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUMNOTA = :NUMNOTA AND (DTVENC < :DTINI OR DTVENC > :DTFIM)"),
                       {{QStringLiteral("NUMNOTA"), {nota, db::FieldType::Integer}},
                        {QStringLiteral("DTINI"), {QDateTime(p.DtIni, QTime(0, 0)), db::FieldType::DateTime}},
                        {QStringLiteral("DTFIM"), {QDateTime(p.DtFim, QTime(23, 59, 59)), db::FieldType::DateTime}}})
          .toLongLong();
  if (fora == 0) return;
  QStringList periodo;
  if (inicio.isValid()) periodo << QStringLiteral("de ") + inicio.toString(QStringLiteral("dd/MM/yyyy"));
  if (fim.isValid()) periodo << QStringLiteral("até ") + fim.toString(QStringLiteral("dd/MM/yyyy"));
  ui::MessageDlg(QStringLiteral("A nota %1 tem %2 título(s) com vencimento fora do período %3 de \"Vencto:\": apague as "
                                "datas ou mude o período para vê-los.")
                     .arg(nota)
                     .arg(fora)
                     .arg(periodo.join(QLatin1Char(' '))),
                 ui::MsgDlgType::Information, ui::mbOK);
}

void TfrmMovFinFilho::AplicaFiltro() {
  db::Query& q = *dsetSingle;
  // The standard filter part, then the saved filter's bound conditions and
  // the partner and document before the order.
  if (!SQLOriginal.isEmpty() && LinhaFiltro >= 0) {
    // Cut at LinhaFiltro, so the conditions of the former apply go and do not pile up. The
    // standard lines end with the order, on which the inserts below rely.
    q.SQL = q.SQL.mid(0, LinhaFiltro) + regrasMovFin::LinhasFiltroPadrao();
    if (TDmTSI* dm = DmMovFin(); dm && dm->CodUsuLogado != 0) dm->CertificaQuery(q, dm->CodUsuLogado);
  }
  QList<QPair<QString, db::BoundValue>> extras;
  if (Filtros && Filtros->TemFiltro()) {
    // When the filter cannot give its conditions the method ends here and the list stays closed.
    if (!Filtros->MontaCondicoes()) return;
    // The saved filter's conditions join the filter part as one more
    // condition.
    QStringList condicoes = Filtros->Condicoes();
    if (!condicoes.isEmpty()) {
      condicoes.first() = QStringLiteral(" AND (") + condicoes.first();
      condicoes << QStringLiteral(" )");
    }
    // Inserting before the last line keeps the order at the end and the conditions in sequence:
    // WHERE, ORDER BY becomes WHERE, A, B, ORDER BY.
    for (const QString& c : condicoes) q.SQL.insert(q.SQL.size() - 1, c);
    extras = Filtros->ParametrosCondicoes();
  }
  const regrasMovFin::TParametrosFiltro p = regrasMovFin::Parametros(Caixas(), Data(calInicio), Data(calTermino));
  const QString parceiro = pesParceiro->text().trimmed(), nota = ediNota->text().trimmed();
  regrasMovFin::AdicionaParceiroENota(q.SQL, !parceiro.isEmpty(), !nota.isEmpty());
  for (const QString& c : CondicoesFixas) q.SQL.insert(q.SQL.size() - 1, c);
  // The order: the sort field, checked against the dataset's columns.
  QString ordem = OrdemAtual.trimmed();
  bool desc = false;
  // The field carries its direction as a suffix of five characters, blank included: "DTVENC Desc"
  // leaves "DTVENC" and sets desc.
  if (ordem.endsWith(QLatin1String(" Desc"), Qt::CaseInsensitive)) {
    desc = true;
    ordem.chop(5);
  }
  static const QRegularExpression nomeValido(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  // A column name cannot be bound and goes into the text, so it must have the form of a name and
  // exist in TGFFIN. Otherwise the due date is used, with the direction kept.
  if (!nomeValido.match(ordem).hasMatch() || !Db().Catalog().ColumnExists(QStringLiteral("TGFFIN"), ordem))
    ordem = QStringLiteral("DTVENC");
  q.SQL.last() = QStringLiteral("ORDER BY FIN.") + ordem.toUpper() + (desc ? QStringLiteral(" DESC") : QString());
  // Values are bound only from here on, after the last change of the text. A parameter the SQL
  // does not have is skipped, so a window with fewer conditions can share this method.
  auto poe = [&q](const char* nome, const QVariant& v) {
    if (q.Params().FindParam(QLatin1String(nome))) q.ParamByName(QLatin1String(nome)).SetValue(v);
  };
  poe("REC", p.Rec);
  poe("DESP", p.Desp);
  poe("SIM", p.Sim);
  poe("NAO", p.Nao);
  poe("PENDENTES", p.Pendentes);
  poe("BAIXADOS", p.Baixados);
  // The start as a date (a due date stored without its time is the day's
  // first moment), the end as the day's last second.
  if (q.Params().FindParam(QStringLiteral("DTINI"))) q.ParamByName(QStringLiteral("DTINI")).SetAsDate(os::FromQDate(p.DtIni));
  poe("DTFIM", QDateTime(p.DtFim, QTime(23, 59, 59)));
  if (!parceiro.isEmpty()) poe("CODPARC", parceiro.toLongLong());
  if (!nota.isEmpty()) poe("NUMNOTA", nota.toLongLong());
  for (const auto& [nome, valor] : extras) q.ParamByName(nome).SetValue(valor.value);
  q.Open();
}

void TfrmMovFinFilho::btnFiltrarClick() {
  if (conv::EmEdicao(*dsetSingle)) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  if (!Filtros) return;
  // Cancelling the dialog leaves the list untouched, with no reload.
  if (Filtros->exec() == QDialog::Accepted) btnAplicarClick();
}

void TfrmMovFinFilho::popLimparFiltroClick() {
  if (Filtros) Filtros->LimpaFiltro();
  btnAplicarClick();
}

void TfrmMovFinFilho::popBarraFiltrosClick() { panFiltros->setVisible(popBarraFiltros->isChecked()); }

void TfrmMovFinFilho::popPreferenciasClick() {
  if (TfrmPrefFinan::Executa(ChaveJanela) == ui::mrOk) CarregaPreferencias();
}

void TfrmMovFinFilho::AdicionarFavoritos() { ui::EnviaMensagemPrincipal(ui::MSG_ADICIONA_FAVORITOS, this); }

void TfrmMovFinFilho::SetPodeEspeciais(bool pode) {
  TfTovrSubForm::SetPodeEspeciais(pode);
  // The inspector is the last of these controls MontaBarra makes, so once it exists the buttons
  // exist too. Before that only the right itself is stored.
  if (!dbiMovFin) return;
  dbiMovFin->MenuOptions = pode ? TMenuOptions{moFixar, moValor, moReposicionar, moCampos, moObrigatorio} : TMenuOptions{};
  // Without the apportionment window in this installation the button says
  // why it stays off.
  const bool rateio = RegistroRateio::Registrado();
  btnRateio->setEnabled(regrasMovFin::BotaoRateioHabilitado(pode) && rateio);
  btnRateio->setToolTip(rateio ? QString() : QStringLiteral("Ainda não disponível nesta instalação."));
  AtualizaBotaoBaixa();
}

// The caption and the basic state come from EstadoBotaoBaixa. On top of that the button needs a
// registered window for the action, reversal for a written-off title and write-off for another,
// and no edit in progress.
void TfrmMovFinFilho::AtualizaBotaoBaixa() {
  if (!btnBaixa) return;
  regrasMovFin::TTituloBotao t;
  t.Vazio = Vazio();
  // With no title there is nothing to read, and the remaining members keep their defaults for the
  // rule to judge.
  if (!t.Vazio) {
    t.Baixado = !dsetSingle->FieldByName(QStringLiteral("DHBAIXA")).IsNull();
    t.RecDesp = static_cast<int>(I("RECDESP"));
    t.Provisao = T("PROVISAO");
  }
  // A copy, so that the special right is taken as it is now without changing the rights read by
  // LeUsuario.
  regrasMovFin::TDireitosBaixa d = Direitos;
  d.PodeEspeciais = PodeEspeciais();
  const regrasMovFin::TEstadoBotao e = regrasMovFin::EstadoBotaoBaixa(t, d);
  btnBaixa->setText(e.Caption);
  // The write-off and reversal windows come with later work: until their
  // factory is registered the button stays off and says why.
  const bool disponivel = ui::ClasseRegistrada(t.Baixado && !t.Vazio ? ClasseEstorno() : ClasseBaixa());
  btnBaixa->setEnabled(e.Habilitado && disponivel && !conv::EmEdicao(*dsetSingle));
  btnBaixa->setToolTip(disponivel ? QString() : QStringLiteral("Ainda não disponível nesta instalação."));
}

// True means the title is no longer being edited and the caller may go on; on false the caller
// must stop. A Post that is refused throws, which stops the caller as well.
bool TfrmMovFinFilho::ConfirmaPendentes() {
  if (!conv::EmEdicao(*dsetSingle)) return true;
  switch (ui::MessageDlg(QStringLiteral("Confirma as alterações pendentes?"), ui::MsgDlgType::Confirmation,
                         ui::mbYesNoCancel)) {
    case ui::mrYes: dsetSingle->Post(); return true;
    case ui::mrNo: dsetSingle->Cancel(); return true;
    default: return false;
  }
}

// The same button writes off or reverses, by DHBAIXA of the current title. All refusals come
// before the question about pending edits, and the number is taken before it too, because posting
// or cancelling may leave another row current.
void TfrmMovFinFilho::btnBaixaClick() {
  if (Vazio()) return;
  if (T("PROVISAO") == QLatin1String("S")) {
    if (T("ORIGEM") == QLatin1String("E"))
      throw Exception(QStringLiteral("Provisões do Controle de Estoque, somente podem ser Baixadas e/ou Estornadas pelo Estoque."));
    throw Exception(QStringLiteral("Provisões não podem ser baixadas."));
  }
  const bool baixado = !dsetSingle->FieldByName(QStringLiteral("DHBAIXA")).IsNull();
  const QString classe = baixado ? ClasseEstorno() : ClasseBaixa();
  if (!ui::ClasseRegistrada(classe)) return;
  const qint64 nuFin = I("NUFIN");
  db::Connection& c = Db();
  const QList<QPair<QString, db::BoundValue>> pNuFin = {{QStringLiteral("N"), {nuFin}}};
  if (!baixado) {
    // Read again: another user may have written it off meanwhile.
    const QVariant dh = c.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = :N AND RECDESP <> 0"), pNuFin);
    // A title no longer found, or one with RECDESP 0, gives no value and is not refused at this
    // point.
    if (dh.isValid() && !dh.isNull()) throw Exception(QStringLiteral("Título já baixado."));
    if (TDmTSI* dm = DmMovFin(); dm && dm->TemTituloProtestado(QString::number(nuFin)))
      throw Exception(QStringLiteral("Título protestado, use a tela de \"Envio de Títulos p/Protesto\"."));
  } else if (I("NUBCO") == 0) {
    // A settlement of another window is reversed there.
    db::Query fre(nullptr, &c);
    // The settlement with the lowest NUACERTO decides which window the user is sent to: C the
    // compensation, L the suppliers, F or an empty type the freight, and another type a general
    // refusal. Only written-off titles without a bank movement get here.
    fre.SQL = {QStringLiteral("SELECT TIPACERTO FROM TGFFRE WHERE NUFIN = :N ORDER BY NUACERTO")};
    fre.ParamByName(QStringLiteral("N")).SetValue(nuFin);
    fre.Open();
    if (!fre.IsEmpty()) {
      const QString tipo = fre.FieldByName(QStringLiteral("TIPACERTO")).AsString().trimmed();
      if (tipo == QLatin1String("C")) throw Exception(QStringLiteral("Título deve ser estornado pela tela de Compensação Financeira."));
      if (tipo == QLatin1String("L")) throw Exception(QStringLiteral("Título deve ser estornado pela tela de Acerto com Fornecedores."));
      if (tipo.isEmpty() || tipo == QLatin1String("F"))
        throw Exception(QStringLiteral("Título deve ser estornado pela tela de Acerto de Frete."));
      throw Exception(QStringLiteral("Título não pode ser estornado porque existe dependência do Tipo de Acerto ") + tipo);
    }
  }
  if (!ConfirmaPendentes()) return;
  if (QWidget* w = ui::CriaPorNome(classe, this)) {
    // Set before exec, since the window is created by class name and this property is the only way
    // it learns its title; TfrmEstornoBaixa reads it as soon as exec starts.
    w->setProperty("NUFIN", nuFin);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The cast asks for QDialog itself, so it also works for a dialog such as TfrmEstornoBaixa
    // that declares no Q_OBJECT of its own.
    if (auto* d = qobject_cast<QDialog*>(w)) d->exec();
  }
  ReabreNoTitulo(nuFin);
  AtualizaBotaoBaixa();
}

// Under budget control the state of the title's release decides: a rejected one refuses the
// window, an approved one opens it read-only, and any other leaves it editable for users who may
// insert or change.
void TfrmMovFinFilho::btnRateioClick() {
  if (Vazio()) return;
  if (!ConfirmaPendentes()) return;
  if (Orcamento()) {
    QString liberador, situacao;
    Metas()->SituacaoLiberacao(I("NUFIN"), liberador, QStringLiteral("F"), false, situacao);
    if (situacao == QLatin1String("Reprovada"))
      throw Exception(QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por %1.").arg(liberador));
  }
  const qint64 nuFin = I("NUFIN");
  bool editavel = PodeIncluir() || PodeAlterar();
  if (editavel && Orcamento()) {
    QString liberador, situacao;
    // Asked again because ConfirmaPendentes may have posted the title, and only when the user
    // could edit at all.
    Metas()->SituacaoLiberacao(nuFin, liberador, QStringLiteral("F"), false, situacao);
    editavel = situacao != QLatin1String("Aprovada");
  }
  RegistroRateio::Instancia().MostraRateio(this, QStringLiteral("FINAN"), nuFin, editavel);
  ReabreNoTitulo(nuFin);
}

// Reopens with the same text and parameters. A title that no longer meets the filter, such as one
// just written off while Baixados is unticked, is not found and the cursor does not return to it.
void TfrmMovFinFilho::ReabreNoTitulo(qint64 nuFin) {
  if (!dsetSingle->Active()) return;
  dsetSingle->Close();
  dsetSingle->Open();
  dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin});
}

void TfrmMovFinFilho::ImprimeMovimentacao(bool imprimir) {
  if (!dsetSingle->Active()) return;
  TrelCadBa rel(this);
  rel.ImprimeDataSet(QStringLiteral("Movimentação Financeira"), *dsetSingle, imprimir);
}

void TfrmMovFinFilho::RestauraApresentacao() {
  if (!dsetSingle->Active()) return;
  // The inspector's lines hold the user's layout; visibility and the fixed state are copied from
  // them to the fields, which the grid shows too.
  for (int i = 0; i < dbiMovFin->Lines().Count(); ++i) {
    TDBLine& l = dbiMovFin->Lines().GetItem(i);
    if (db::Field* f = dsetSingle->FindField(l.FieldName())) {
      f->Visible = l.Visible;
      f->ReadOnly = l.Fixo();
    }
  }
  // The partner's name has no setting of its own here: hiding the code hides the name with it.
  const QList<QPair<const char*, const char*>> descricoes = {{"NOMEPARCEIRO", "CODPARC"}};
  for (const auto& [desc, codigo] : descricoes)
    if (db::Field* d = dsetSingle->FindField(QLatin1String(desc)))
      if (db::Field* c = dsetSingle->FindField(QLatin1String(codigo))) d->Visible = c->Visible;
  // Applied after the layout, which would otherwise make typed columns of the key or the write-off
  // when their lines are not fixed.
  for (const char* nome : frmMovFinFilho::kSomenteLeitura)
    if (db::Field* f = dsetSingle->FindField(QLatin1String(nome))) f->ReadOnly = true;
  for (const QString& nome : SomenteLeitura)
    if (db::Field* f = dsetSingle->FindField(nome)) f->ReadOnly = true;
  if (!Vazio()) queParc->Close();
}

void TfrmMovFinFilho::LiberaCampos() {
  if (!dsetSingle->Active()) return;
  for (int i = 0; i < dbiMovFin->Lines().Count(); ++i) {
    TDBLine& l = dbiMovFin->Lines().GetItem(i);
    // Lines the user fixed stay locked. The loop may also unlock columns that are never typed, so
    // the two lists below lock them again.
    if (db::Field* f = dsetSingle->FindField(l.FieldName()); f && !l.Fixo()) f->ReadOnly = false;
  }
  for (const char* nome : frmMovFinFilho::kSomenteLeitura)
    if (db::Field* f = dsetSingle->FindField(QLatin1String(nome))) f->ReadOnly = true;
  for (const QString& nome : SomenteLeitura)
    if (db::Field* f = dsetSingle->FindField(nome)) f->ReadOnly = true;
}

// Shows one title whatever the filter says: only the lines before LinhaFiltro are kept, followed
// by the key and the join. The next apply cuts at the same line, so the normal list comes back
// without other steps.
void TfrmMovFinFilho::ExibeTitulo(qint64 nuFin) {
  if (!ConfirmaPendentes()) return;
  dsetSingle->Close();
  if (LinhaFiltro < 0) return;
  dsetSingle->SQL = dsetSingle->SQL.mid(0, LinhaFiltro) +
                    QStringList{QStringLiteral("WHERE NUFIN = :NUFIN"), QStringLiteral("AND FIN.CODPARC = PAR.CODPARC")};
  dsetSingle->ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  dsetSingle->Open();
}

void TfrmMovFinFilho::FiltraTiposOperacao(const QString& tipMov) {
  // Types already listed for this kind of movement are not read again; a new restriction of the
  // user is therefore seen only after the kind changes or the query is closed.
  if (queTop->Active() && queTop->ParamByName(QStringLiteral("TIPMOV")).Value.toString() == tipMov) return;
  queTop->Close();
  queTop->ParamByName(QStringLiteral("TIPMOV")).SetValue(tipMov);
  TDmTSI* dm = DmMovFin();
  queTop->ParamByName(QStringLiteral("CODUSU")).SetValue(dm ? dm->CodUsuLogado : 0);
  queTop->Open();
}

bool TfrmMovFinFilho::RecebeMensagem(int mensagem, QWidget* origem) {
  // This form carries no parameters, so a message that names a title has to come through the other
  // one; here its number would be 0.
  return RecebeMensagemParametros(mensagem, origem, 0, 0);
}

bool TfrmMovFinFilho::RecebeMensagemParametros(int mensagem, QWidget*, qint64, qint64 lParam) {
  switch (mensagem) {
    // 1029 previews the titles, 1031 prints them.
    case ui::MSG_IMPRIMIR: ImprimeMovimentacao(false); return true;
    case ui::MSG_VISUALIZAR: ImprimeMovimentacao(true); return true;
    case ui::WM_USER + 16: RestauraApresentacao(); return true;
    case ui::WM_USER + 19: LiberaCampos(); return true;
    // The title's number travels in lParam; wParam is not used by this window.
    case ui::MSG_EXIBE_TITULO: ExibeTitulo(lParam); return true;
    default: return false;
  }
}

void TfrmMovFinFilho::FormDestroy() {
  // A window that never finished FormCreate has no preferences to save. The flag is cleared after
  // saving, so a second call, as from the destructor, goes straight to the base class.
  if (criada_) {
    Ignora("TfrmMovFinFilho::FormDestroy", "the preferences of a window closing are written when they can be",
           [this] { SalvaPreferencias(); });
    criada_ = false;
  }
  TfTovrSubForm::FormDestroy();
}

// ---- host ----------------------------------------------------------------------------------

TfrmMovFin::TfrmMovFin(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmMovFin"));
  setWindowTitle(QStringLiteral("Movimentação Financeira - Receitas e Despesas"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // The host owns the real window and only passes messages on, so the main window can treat it as
  // one screen while the variants use the inner window directly.
  Filho = new TfrmMovFinFilho(this);
  l->addWidget(Filho);
}

bool TfrmMovFin::RecebeMensagem(int mensagem, QWidget* origem) { return Filho->RecebeMensagem(mensagem, origem); }

bool TfrmMovFin::RecebeMensagemParametros(int mensagem, QWidget* origem, qint64 wParam, qint64 lParam) {
  // Both parameters are forwarded, since the request to show a title carries its number in them.
  return Filho->RecebeMensagemParametros(mensagem, origem, wParam, lParam);
}

void RegistraMovimentacaoFinanceira(TModeloMenu& modelo) {
  modelo.RegistraTela(13, kCodigoTelaMovFin,
                      {QStringLiteral("Financeiro"), QStringLiteral("Movimentação Financeira - Receitas e Despesas")},
                      QStringLiteral("TfrmMovFin"));
  // The same name stands in the menu entry above and in the rights read by FormCreate; the three
  // texts must stay equal, or the screen would not be found or would take other rights.
  ui::RegistraClasse(QStringLiteral("TfrmMovFin"), [](QWidget* p) -> QWidget* { return new TfrmMovFin(p); });
  RegistraVariantesMovFin();
  RegistraAprovReprov();
  RegistraDescFinanc();
  RegistraRateioParceiros();
  // Registers the reversal window by name; AtualizaBotaoBaixa keeps its button off for a class
  // nobody registered.
  RegistraEstornoBaixa();
}
