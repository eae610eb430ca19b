// The Grade and Query pages of the report definition editor: the report's
// query built by the engine, its rows in a grid, its SQL, the table export
// and the e-mail command.
#include <QAction>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/report/designer.h"
#include "platform/db/GridModel.h"
#include "base/report/dmRelatImpressao.h"
#include "base/report/exportaTabela.h"
#include "base/report/relFormCadastro.h"
#include "base/report/relFormCadastroPaginas.h"
#include "base/report/relFormCadastroPaginasComum.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"

namespace {

// The column an expression ends with ("USU.INTERNO" gives INTERNO).
QString ColunaDaExpressao(const QString& expressao) {
  // Static, so the pattern is compiled once and not for each field checked.
  static const QRegularExpression fim(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
  const auto m = fim.match(expressao.trimmed());
  return m.hasMatch() ? m.captured(1) : QString();
}

// Marks the fields that hold a secret: a password column by name, or a
// label whose dictionary expression reads one. They stay out of the grid,
// the export and the mail composer. Done again before each use: reopening
// the query makes its fields anew.
void MarcaCamposSecretos(db::Query& consulta, db::Query* dicionario) {
  // Each field is tested twice: by its own name, and by the column read by the dictionary row
  // whose DESCRICAO equals that name, since a field may be named by its label. Secreto is only
  // ever set here, not cleared. Locate moves the dictionary's current row, and without an open
  // dictionary only the first test applies.
  for (int i = 0; i < consulta.FieldCount(); ++i) {
    db::Field& f = consulta.Fields(i);
    if (TTovQuery::ColunaSecreta(f.FieldName())) f.Secreto = true;
    if (dicionario && dicionario->Active() &&
        dicionario->Locate(QStringLiteral("DESCRICAO"), {f.FieldName()}, db::loCaseInsensitive) &&
        TTovQuery::ColunaSecreta(ColunaDaExpressao(dicionario->FieldByName(QStringLiteral("EXPRESSAO")).AsString())))
      f.Secreto = true;
  }
}

}  // namespace

void TrelFormCadastro::MontaPaginaGrade() {
  TPaginasCadastro& p = *Paginas;
  if (p.griDados) return;  // built once
  QWidget* pagina = paginascad::Pagina(tbsGrade, pgcRelatorio, QStringLiteral("Grade"), "tbsGrade");
  auto* barra = new QHBoxLayout;
  p.btnMontar = new QPushButton(QStringLiteral("&Montar"), pagina);
  p.btnMontar->setObjectName(QStringLiteral("btnMontar"));
  p.btnMontar->setToolTip(QStringLiteral("Monta/Remonta a consulta"));
  barra->addWidget(p.btnMontar);
  auto botao = [&](QToolButton*& b, const char* nome, Qt::ArrowType seta, const QString& dica) {
    b = new QToolButton(pagina);
    b->setObjectName(QLatin1String(nome));
    b->setArrowType(seta);
    b->setToolTip(dica);
    barra->addWidget(b);
  };
  botao(p.btnPrimeiro, "btnPrimeiro", Qt::UpArrow, QStringLiteral("Primeiro"));
  botao(p.btnAnterior, "btnAnterior", Qt::LeftArrow, QStringLiteral("Anterior"));
  botao(p.btnProximo, "btnProximo", Qt::RightArrow, QStringLiteral("Próximo"));
  botao(p.btnUltimo, "btnUltimo", Qt::DownArrow, QStringLiteral("Último"));
  barra->addStretch();
  if (auto* caixa = qobject_cast<QBoxLayout*>(pagina->layout())) caixa->addLayout(barra);
  p.griDados = new TTovGrade(pagina);
  p.griDados->setObjectName(QStringLiteral("griDados"));
  pagina->layout()->addWidget(p.griDados);

  p.mnuExportaTabela = new QAction(QStringLiteral("&Exporta Tabela"), this);
  p.mnuExportaTabela->setObjectName(QStringLiteral("mnuExportaTabela"));
  // Stays disabled until LigaConsulta follows a query and that query changes state.
  p.mnuExportaTabela->setEnabled(false);
  addAction(p.mnuExportaTabela);

  connect(p.btnMontar, &QPushButton::clicked, this, [this] { Protegido([this] { btnMontarClick(); }); });
  // The data set is looked up at each click and not captured, because the grid is bound and
  // unbound as the user changes pages. Without an open one the buttons do nothing.
  auto navega = [this](QToolButton* b, void (db::DataSet::*passo)()) {
    connect(b, &QToolButton::clicked, this, [this, passo] {
      db::DataSet* ds = Paginas->griDados->DataSet();
      if (ds && ds->Active()) Protegido([ds, passo] { (ds->*passo)(); });
    });
  };
  navega(p.btnPrimeiro, &db::DataSet::First);
  navega(p.btnAnterior, &db::DataSet::Prior);
  navega(p.btnProximo, &db::DataSet::Next);
  navega(p.btnUltimo, &db::DataSet::Last);
  connect(p.mnuExportaTabela, &QAction::triggered, this, [this] { Protegido([this] { ExportaTabela(); }); });
  // Leaving the page unbinds the grid and its navigator.
  connect(pgcRelatorio, &QTabWidget::currentChanged, this, [this] {
    if (pgcRelatorio->currentWidget() != tbsGrade && Paginas->griDados) Paginas->griDados->SetDataSet(nullptr);
  });
}

void TrelFormCadastro::MontaPaginaQuery() {
  TPaginasCadastro& p = *Paginas;
  if (p.memSQL) return;  // built once
  QWidget* pagina = paginascad::Pagina(tbsQuery, pgcRelatorio, QStringLiteral("Query"), "tbsQuery");
  p.memSQL = new QPlainTextEdit(pagina);
  p.memSQL->setObjectName(QStringLiteral("memSQL"));
  // The text is output only; MontaConsulta and LigaConsulta fill it.
  p.memSQL->setReadOnly(true);
  pagina->layout()->addWidget(p.memSQL);
}

// ---- the built query -------------------------------------------------------------------------

void TrelFormCadastro::MontaConsulta(bool pedeVariaveis) {
  TPaginasCadastro& p = *Paginas;
  // The working copy comes first, so that unsaved changes count; Definicao serves when the copy is
  // missing or closed.
  db::DataSet* def = Copia && Copia->Active() ? static_cast<db::DataSet*>(Copia) : Definicao;
  if (!def) return;
  // The destructor runs on leaving the function, also when the build throws, so the Query page
  // shows the engine's SQL for a failed build as well. It is declared before the build for that
  // reason.
  struct MostraSQL {
    TrelFormCadastro& ed;
    ~MostraSQL() {
      if (ed.Paginas->memSQL) ed.Paginas->memSQL->setPlainText(ed.Motor().SQLConsulta().join(QLatin1Char('\n')));
      ed.AjustaPersonalizado();
    }
  } mostra{*this};
  // Forgotten before the build, so that after a failure ConsultaMontada does not hand out the
  // previous query as the current one.
  p.Consulta = nullptr;
  db::Query& q = Motor().MontaConsulta(*def, CamposEscolhidos(), pedeVariaveis, QtdLinhas(), DistinctMarcado(),
                                       LinhasFiltro(), CamposOrdem());
  LigaConsulta(q);
}

// Ties the given query to the pages: the export action, the SQL text, the layout editor's data and
// the grid. It can be called again with the same query, as EntraGrade does.
void TrelFormCadastro::LigaConsulta(db::Query& consulta) {
  TPaginasCadastro& p = *Paginas;
  p.Consulta = &consulta;
  // Without this each call would add another connection, and an earlier query would go on
  // switching the export action.
  QObject::disconnect(p.estadoConsulta);
  p.estadoConsulta = connect(&consulta, &db::DataSet::StateChanged, this, [this] {
    if (Paginas->mnuExportaTabela) Paginas->mnuExportaTabela->setEnabled(ConsultaMontada() != nullptr);
  });
  MarcaCamposSecretos(consulta, Motor().queDisponiveis);
  if (p.memSQL) p.memSQL->setPlainText(consulta.SQL.join(QLatin1Char('\n')));
  if (p.qreLayout) p.qreLayout->Relatorio().dados = &consulta;
  // The grid is bound only while its page is in front; leaving the page unbinds it, and EntraGrade
  // comes back through here.
  if (p.griDados && pgcRelatorio && pgcRelatorio->currentWidget() == tbsGrade) {
    p.griDados->SetDataSet(&consulta);
    // Done after SetDataSet, since the columns belong to the data set just bound. Each column's
    // hidden state is set both ways, so one hidden for an earlier query shows again if its field
    // is not secret.
    for (int c = 0; p.griDados->Modelo() && c < p.griDados->Modelo()->columnCount(); ++c) {
      db::Field* f = p.griDados->CampoDaColuna(c);
      p.griDados->setColumnHidden(c, f && f->Secreto);
    }
  }
  AjustaPersonalizado();
}

db::Query* TrelFormCadastro::ConsultaMontada() const {
  // Consulta is a QPointer and turns null when the query is destroyed, so callers get either an
  // open query or null.
  return Paginas->Consulta && Paginas->Consulta->Active() ? Paginas->Consulta.data() : nullptr;
}

void TrelFormCadastro::btnMontarClick() {
  // The definition is checked before anything is built, and the order fields are refreshed before
  // MontaConsulta passes them to the engine.
  ValidaDefinicao();
  ui::Ampulheta ampulheta;
  AtualizaCamposOrdem();
  MontaConsulta(true);
}

void TrelFormCadastro::EntraGrade() {
  // Builds only when no query is open and at least one field is chosen. An open query is kept as
  // it is and bound to the grid again.
  if (!ConsultaMontada() && !CamposEscolhidos().isEmpty()) btnMontarClick();
  if (db::Query* q = ConsultaMontada()) LigaConsulta(*q);
}

// ---- table export and e-mail -----------------------------------------------------------------

void TrelFormCadastro::ExportaTabela() {
  db::Query* q = ConsultaMontada();
  if (!q) return;
  MarcaCamposSecretos(*q, Motor().queDisponiveis);
  ::ExportaTabela(*q);
}

void TrelFormCadastro::EnviaEmail(db::DataSet& definicao) {
  // A TTovQuery is first loaded into the editor, with its TIPO as the family when the editor has
  // none. Any other data set is not loaded, and the build uses what the editor already holds.
  if (auto* def = qobject_cast<TTovQuery*>(&definicao)) {
    QString familia = Familia;
    if (familia.isEmpty() && def->Active() && def->FindField(QStringLiteral("TIPO")))
      familia = def->FieldByName(QStringLiteral("TIPO")).AsString().trimmed();
    EditaRelatorio(*def, windowTitle(), false, QString(), familia);
  }
  // The query must be built first, as EnviaEmailConsulta returns without sending when none is
  // open.
  btnMontarClick();
  EnviaEmailConsulta();
}

void TrelFormCadastro::EnviaEmailConsulta() {
  db::Query* q = ConsultaMontada();
  if (!q) return;
  MarcaCamposSecretos(*q, Motor().queDisponiveis);
  EnviaEmailDados(*q, this);
}
