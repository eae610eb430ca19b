/*
 * Lets the user view and edit report rights in two panes, groups above and users below, each a
 * grid with a row of navigation buttons over the same data set from the TDMSegRel module. A button
 * click becomes one data set call, after which the navigator works out again which buttons are
 * enabled. It does the same when the data set signals a new state or a reset, so changes made
 * outside the buttons count too. The frame also keeps a hidden combo of users, refilled whenever
 * its query resets.
 */
#include "base/report/fraRelSeg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/report/dmSegRel.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// ---- navigator -------------------------------------------------------------------------------

TNavegadorSeg::TNavegadorSeg(QWidget* parent, int botoes) : QWidget(parent) {
  // The order of this table is the order on screen, and the botoes mask picks the entries to
  // create. A new button needs a row here and a case in Executa, plus a rule in AtualizaBotoes if
  // an open data set is not enough to enable it.
  struct {
    Botao b;
    const char* nome;
    const char* texto;
    const char* dica;
  } const todos[] = {{Primeiro, "btnPrimeiro", "|<", "Primeiro"},  {Anterior, "btnAnterior", "<", "Anterior"},
                     {Proximo, "btnProximo", ">", "Próximo"},      {Ultimo, "btnUltimo", ">|", "Último"},
                     {Incluir, "btnIncluir", "+", "Incluir"},       {Excluir, "btnExcluir", "-", "Excluir"},
                     {Editar, "btnEditar", "^", "Alterar"},         {Gravar, "btnGravar", "\u2713", "Gravar"},
                     {Cancelar, "btnCancelar", "x", "Cancelar"}};
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  for (const auto& t : todos) {
    // The mask is tested bit by bit, so each Botao value needs a bit of its own: with Gravar |
    // Cancelar, only those two buttons are created.
    if (!(botoes & t.b)) continue;
    auto* botao = new QToolButton(this);
    botao->setObjectName(QLatin1String(t.nome));
    botao->setText(QString::fromUtf8(t.texto));
    botao->setToolTip(QString::fromUtf8(t.dica));
    // Copied because the lambda outlives this local table; a captured reference to t would dangle
    // by the first click.
    const Botao b = t.b;
    connect(botao, &QToolButton::clicked, this, [this, b] { Protegido([&] { Executa(b); }); });
    layout->addWidget(botao);
    botoes_.append({b, botao});
  }
  layout->addStretch();
  // No data set is attached yet, so all buttons start disabled.
  AtualizaBotoes();
}

void TNavegadorSeg::SetDataSet(db::DataSet* dataSet) {
  dataSet_ = dataSet;
  if (dataSet_) {
    connect(dataSet_, &db::DataSet::StateChanged, this, &TNavegadorSeg::AtualizaBotoes);
    connect(dataSet_, &db::DataSet::ModelReset, this, &TNavegadorSeg::AtualizaBotoes);
  }
  // Needed for a data set that is already open, which may send no signal after the connects, and
  // for null, which disables all buttons.
  AtualizaBotoes();
}

// Answers null for a button the mask left out, so callers must check the result.
QToolButton* TNavegadorSeg::BotaoDe(Botao b) const {
  for (const auto& p : botoes_)
    if (p.first == b) return p.second;
  return nullptr;
}

// A click with no open data set does nothing. If the data set call throws, the refresh at the end
// is skipped and the buttons then change only through the connected signals.
void TNavegadorSeg::Executa(Botao b) {
  if (!dataSet_ || !dataSet_->Active()) return;
  switch (b) {
    case Primeiro: dataSet_->First(); break;
    case Anterior: dataSet_->Prior(); break;
    case Proximo: dataSet_->Next(); break;
    case Ultimo: dataSet_->Last(); break;
    case Incluir: dataSet_->Append(); break;
    case Excluir:
      if (!dataSet_->IsEmpty()) dataSet_->Delete();  // without asking
      break;
    case Editar: dataSet_->Edit(); break;
    case Gravar: dataSet_->Post(); break;
    case Cancelar: dataSet_->Cancel(); break;
  }
  AtualizaBotoes();
}

void TNavegadorSeg::AtualizaBotoes() {
  const bool ativo = dataSet_ && dataSet_->Active();
  const bool editando = ativo && (dataSet_->State() == db::DataSetState::Edit ||
                                  dataSet_->State() == db::DataSetState::Insert);
  for (const auto& p : botoes_) {
    bool pode = ativo;
    // Saving and cancelling need a pending edit or insert; changing and deleting need a row and no
    // pending edit. The rest need only an open data set, so on an empty one Incluir is enabled
    // while Editar and Excluir are not.
    if (p.first == Gravar || p.first == Cancelar) pode = editando;
    else if (p.first == Editar || p.first == Excluir) pode = ativo && !editando && !dataSet_->IsEmpty();
    p.second->setEnabled(pode);
  }
}

// ---- the frame ---------------------------------------------------------------------------------

TFraRelSeg::TFraRelSeg(QWidget* parent, TDMSegRel* dm) : QWidget(parent), dm_(dm ? dm : &DMSegRel()) {
  setObjectName(QStringLiteral("FraRelSeg"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  splSeguranca = new QSplitter(Qt::Vertical, this);
  splSeguranca->setObjectName(QStringLiteral("splSeguranca"));
  layout->addWidget(splSeguranca);

  auto* topo = new QWidget(splSeguranca);
  auto* layoutTopo = new QVBoxLayout(topo);
  layoutTopo->setContentsMargins(0, 0, 0, 0);
  grdGrupos = new TTovGrade(topo);
  grdGrupos->setObjectName(QStringLiteral("grdGrupos"));
  grdGrupos->SetDataSet(dm_->dsGrupos);
  // Without Incluir and Excluir, this navigator can change group rows but not add or remove them.
  navGrupos = new TNavegadorSeg(topo, TNavegadorSeg::Primeiro | TNavegadorSeg::Anterior | TNavegadorSeg::Proximo |
                                          TNavegadorSeg::Ultimo | TNavegadorSeg::Editar | TNavegadorSeg::Gravar |
                                          TNavegadorSeg::Cancelar);
  navGrupos->setObjectName(QStringLiteral("navGrupos"));
  navGrupos->SetDataSet(dm_->dsGrupos);
  layoutTopo->addWidget(grdGrupos);
  layoutTopo->addWidget(navGrupos);

  auto* baixo = new QWidget(splSeguranca);
  auto* layoutBaixo = new QVBoxLayout(baixo);
  layoutBaixo->setContentsMargins(0, 0, 0, 0);
  lblUsuarios = new QLabel(QStringLiteral("Usuários do Grupo"), baixo);
  lblUsuarios->setObjectName(QStringLiteral("lblUsuarios"));
  grdUsuarios = new TTovGrade(baixo);
  grdUsuarios->setObjectName(QStringLiteral("grdUsuarios"));
  grdUsuarios->SetDataSet(dm_->dsoUsu);
  // The users pane gets the full set of buttons, so rows can also be added and deleted here.
  navUsuarios = new TNavegadorSeg(baixo, TNavegadorSeg::Primeiro | TNavegadorSeg::Anterior | TNavegadorSeg::Proximo |
                                             TNavegadorSeg::Ultimo | TNavegadorSeg::Incluir | TNavegadorSeg::Excluir |
                                             TNavegadorSeg::Editar | TNavegadorSeg::Gravar | TNavegadorSeg::Cancelar);
  navUsuarios->setObjectName(QStringLiteral("navUsuarios"));
  navUsuarios->SetDataSet(dm_->dsoUsu);
  cbUsuSel = new QComboBox(baixo);
  cbUsuSel->setObjectName(QStringLiteral("cbUsuSel"));
  cbUsuSel->hide();
  layoutBaixo->addWidget(lblUsuarios);
  layoutBaixo->addWidget(grdUsuarios);
  layoutBaixo->addWidget(navUsuarios);
  layoutBaixo->addWidget(cbUsuSel);

  // The direct call after the connect covers a query opened before this frame existed, whose reset
  // signal has already passed.
  connect(dm_->dsUsuSel, &db::DataSet::ModelReset, this, &TFraRelSeg::CarregaUsuariosSel);
  CarregaUsuariosSel();
}

// Clearing comes first, so a reload does not double the items and a closed query leaves the combo
// empty.
void TFraRelSeg::CarregaUsuariosSel() {
  cbUsuSel->clear();
  db::Query& q = *dm_->dsUsuSel;
  if (!q.Active()) return;
  // Rows are read by number rather than by stepping through the query. Each item shows NOMEUSU and
  // carries CODUSU as its data, so the code of a selection comes from currentData.
  for (int linha = 0; linha < q.ModelRowCount(); ++linha)
    cbUsuSel->addItem(q.ValueAt(linha, q.FieldByName(QStringLiteral("NOMEUSU")).Index()).toString(),
                      q.ValueAt(linha, q.FieldByName(QStringLiteral("CODUSU")).Index()));
}
