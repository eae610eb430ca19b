/*
 * Gives a row of flat buttons that drives one dataset, and builds the screen that carries such a
 * row above its detail part. A click comes back to the navigator as the button's object name,
 * BtnClick runs the matching dataset operation, and AtualizaBotoes then works out which buttons
 * are enabled. The navigator connects to no signal of the dataset, so code that moves, opens or
 * edits it by another way has to call AtualizaBotoes itself. The dataset is held as a plain
 * pointer, and a null one disables the whole row.
 */
#include "base/f1DBSD.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/db/DataSet.h"

// The buttons come out in the order of the table below, whatever the order in `nomes`, and a name
// the table lacks is skipped. The bar must not have a layout yet, since one is installed here.
// Each connection keeps its own copy of `clique` and ends with the bar, so what `clique` captures
// has to live as long as the bar.
QList<QToolButton*> BotoesNavegador(QWidget* barra, const QStringList& nomes,
                                    const std::function<void(const QString&)>& clique) {
  static const struct {
    const char* nome;
    const char* texto;
    const char* dica;
  } defs[] = {{"nbFirst", "|<", "Primeiro"},  {"nbPrior", "<", "Anterior"},   {"nbNext", ">", "Próximo"},
              {"nbLast", ">|", "Último"},     {"nbInsert", "+", "Incluir"},   {"nbDelete", "-", "Excluir"},
              {"nbEdit", "^", "Alterar"},     {"nbPost", "\u2713", "Gravar"}, {"nbCancel", "x", "Cancelar"},
              {"nbRefresh", "\u21bb", "Atualizar"}};
  auto* layout = new QHBoxLayout(barra);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QList<QToolButton*> botoes;
  for (const auto& d : defs) {
    const QString nome = QString::fromLatin1(d.nome);
    if (!nomes.contains(nome)) continue;
    auto* b = new QToolButton(barra);
    b->setObjectName(nome);
    b->setText(QString::fromUtf8(d.texto));
    b->setToolTip(QString::fromUtf8(d.dica));
    b->setAutoRaise(true);  // flat
    // A click leaves the focus where it was, so the field being edited gets no focus-out event
    // before the operation runs.
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QToolButton::clicked, barra, [clique, nome] { clique(nome); });
    layout->addWidget(b);
    botoes << b;
  }
  layout->addStretch();
  return botoes;
}

TDBNavegador::TDBNavegador(QWidget* parent) : QWidget(parent) {
  botoes_ = BotoesNavegador(this,
                            {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost",
                             "nbCancel", "nbRefresh"},
                            [this](const QString& nome) { BtnClick(nome); });
  AtualizaBotoes();
}

void TDBNavegador::SetDataSet(db::DataSet* dataSet) {
  dataSet_ = dataSet;
  AtualizaBotoes();
}

void TDBNavegador::BtnClick(const QString& botao) {
  if (!dataSet_) return;
  db::DataSet& d = *dataSet_;
  if (botao == QLatin1String("nbFirst")) d.First();
  else if (botao == QLatin1String("nbPrior")) d.Prior();
  else if (botao == QLatin1String("nbNext")) d.Next();
  else if (botao == QLatin1String("nbLast")) d.Last();
  else if (botao == QLatin1String("nbInsert")) d.Insert();
  else if (botao == QLatin1String("nbDelete")) d.Delete();
  else if (botao == QLatin1String("nbEdit")) d.Edit();
  else if (botao == QLatin1String("nbPost")) d.Post();
  else if (botao == QLatin1String("nbCancel")) d.Cancel();
  else if (botao == QLatin1String("nbRefresh")) d.Refresh();
  AtualizaBotoes();
}

void TDBNavegador::MostraSomente(const QStringList& botoes) {
  for (QToolButton* b : botoes_) b->setVisible(botoes.contains(b->objectName()));
}

// Any state of an open dataset other than Browse counts as editing and leaves just post and cancel
// enabled. Bof and Eof together are taken as an empty dataset: there first, prior, next, last,
// delete and edit go off, while insert and refresh stay on. `ativo` is tested ahead of each use of
// the pointer, so a null dataset is not touched.
void TDBNavegador::AtualizaBotoes() {
  const bool ativo = dataSet_ && dataSet_->Active();
  const bool editando = ativo && dataSet_->State() != db::DataSetState::Browse;
  const bool navega = ativo && !editando;
  for (QToolButton* b : botoes_) {
    const QString n = b->objectName();
    bool on = false;
    if (n == QLatin1String("nbFirst") || n == QLatin1String("nbPrior")) on = navega && !dataSet_->Bof();
    else if (n == QLatin1String("nbNext") || n == QLatin1String("nbLast")) on = navega && !dataSet_->Eof();
    else if (n == QLatin1String("nbInsert") || n == QLatin1String("nbRefresh")) on = navega;
    else if (n == QLatin1String("nbDelete") || n == QLatin1String("nbEdit"))
      on = navega && !(dataSet_->Bof() && dataSet_->Eof());
    else on = editando;  // post, cancel
    b->setEnabled(on);
  }
}

Tf1DBSD::Tf1DBSD(QWidget* parent) : Tf1DBS(parent) {
  setObjectName(QStringLiteral("f1DBSD"));
  auto* layout = new QVBoxLayout(pnlDBS1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  spl1 = new QSplitter(Qt::Vertical, pnlDBS1);
  spl1->setObjectName(QStringLiteral("spl1"));
  spl1->setHandleWidth(10);
  spl1->setChildrenCollapsible(false);
  spl1->setCursor(Qt::SplitVCursor);
  layout->addWidget(spl1);

  pnldbs11 = new QFrame(spl1);
  pnldbs11->setObjectName(QStringLiteral("pnldbs11"));
  pnldbs11->setMinimumHeight(1);
  pnldbs11->resize(pnldbs11->width(), 84);
  spl1->addWidget(pnldbs11);

  pnlDBS2 = new QFrame(spl1);
  pnlDBS2->setObjectName(QStringLiteral("pnlDBS2"));
  pnlDBS2->setMinimumHeight(1);
  spl1->addWidget(pnlDBS2);
  // Stretch 0 against 1 sends the extra height of a growing window to the detail, and the master
  // part keeps its own.
  spl1->setStretchFactor(0, 0);
  spl1->setStretchFactor(1, 1);
  spl1->setSizes({84, 300});

  auto* detalhe = new QVBoxLayout(pnlDBS2);
  detalhe->setContentsMargins(0, 0, 0, 0);
  detalhe->setSpacing(0);
  pnlFerramentas2 = new QFrame(pnlDBS2);
  pnlFerramentas2->setObjectName(QStringLiteral("pnlFerramentas2"));
  pnlFerramentas2->setFixedHeight(26);
  auto* ferramentas = new QHBoxLayout(pnlFerramentas2);
  ferramentas->setContentsMargins(0, 0, 0, 0);
  dbn3 = new TDBNavegador(pnlFerramentas2);
  dbn3->setObjectName(QStringLiteral("dbn3"));
  ferramentas->addWidget(dbn3);
  detalhe->addWidget(pnlFerramentas2);
  detalhe->addStretch();

  popInclusaoContinua->setVisible(false);
}

void Tf1DBSD::FormCreate() {
  Tf1DBS::FormCreate();
  // A master-detail screen never starts in continuous insertion.
  popInclusaoContinua->setChecked(false);
}
