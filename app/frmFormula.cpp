/*
 * Lays out the formula editor and wires its three lists to the text. Choosing a row in lstDataSets
 * refills lstCampos through MostraCampos, while a double click on a field or a function passes
 * through Insere into memFormula. A caller gives the datasets and the starting text, runs the
 * dialog and reads Formula back if it was accepted. The text is not parsed or checked here.
 */
#include "app/frmFormula.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/db/DataSet.h"
#include "platform/expr/Avaliador.h"

TfrmFormula::TfrmFormula(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmFormula"));
  setWindowTitle(QStringLiteral("Fórmula"));
  resize(620, 380);

  labTitulo = new QLabel(QStringLiteral("Fórmula"), this);
  labTitulo->setObjectName(QStringLiteral("labTitulo"));
  QFont negrito = labTitulo->font();
  negrito.setBold(true);
  labTitulo->setFont(negrito);
  memFormula = new QPlainTextEdit(this);
  memFormula->setObjectName(QStringLiteral("memFormula"));
  // Tab moves the focus to the next control, so a tab character cannot be typed into the formula.
  memFormula->setTabChangesFocus(true);
  labTitulo->setBuddy(memFormula);

  lstDataSets = new QListWidget(this);
  lstDataSets->setObjectName(QStringLiteral("lstDataSets"));
  lstCampos = new QListWidget(this);
  lstCampos->setObjectName(QStringLiteral("lstCampos"));
  lstFuncoes = new QListWidget(this);
  lstFuncoes->setObjectName(QStringLiteral("lstFuncoes"));
  for (const QString& nome : expr::NomesFuncoes()) {
    const expr::DefinicaoFuncao* f = expr::Funcao(nome);
    auto* item = new QListWidgetItem(nome, lstFuncoes);
    // The tooltip takes what follows the first bar of the help text: "a|b|c" shows "b|c", and a
    // help without a bar shows nothing.
    if (f) item->setToolTip(f->ajuda.section(QLatin1Char('|'), 1));
  }

  auto* botoes = new QDialogButtonBox(this);
  btnOK = botoes->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancela = botoes->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
  btnCancela->setObjectName(QStringLiteral("btnCancela"));
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grade = new QGridLayout(this);
  grade->addWidget(labTitulo, 0, 0, 1, 3);
  grade->addWidget(memFormula, 1, 0, 1, 3);
  grade->addWidget(new QLabel(QStringLiteral("Tabelas"), this), 2, 0);
  grade->addWidget(new QLabel(QStringLiteral("Campos"), this), 2, 1);
  grade->addWidget(new QLabel(QStringLiteral("Funções"), this), 2, 2);
  grade->addWidget(lstDataSets, 3, 0);
  grade->addWidget(lstCampos, 3, 1);
  grade->addWidget(lstFuncoes, 3, 2);
  grade->addWidget(botoes, 4, 0, 1, 3);
  grade->setRowStretch(1, 1);
  grade->setRowStretch(3, 2);

  connect(lstDataSets, &QListWidget::currentRowChanged, this, [this] { MostraCampos(); });
  connect(lstCampos, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QListWidgetItem* conjunto = lstDataSets->currentItem();
    // With dataset X current, a double click on field Y inserts "X.Y"; with none current, the bare
    // field name goes in.
    Insere(conjunto ? conjunto->text() + QLatin1Char('.') + item->text() : item->text());
  });
  connect(lstFuncoes, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { Insere(item->text() + QStringLiteral("(")); });
}

void TfrmFormula::SetDataSets(const QList<QPair<QString, db::DataSet*>>& dataSets) {
  // The pointers are kept but not owned, so the datasets must outlive their use by the dialog.
  dataSets_ = dataSets;
  lstDataSets->clear();
  // Row i of the list is entry i of dataSets_, and MostraCampos depends on that match; sorting the
  // list widget would break it.
  for (const auto& par : dataSets_) lstDataSets->addItem(par.first);
  if (!dataSets_.isEmpty()) lstDataSets->setCurrentRow(0);
  // Needed for an empty list, where no row gets selected and the fields of earlier datasets would
  // otherwise stay listed.
  MostraCampos();
}

void TfrmFormula::MostraCampos() {
  lstCampos->clear();
  const int i = lstDataSets->currentRow();
  if (i < 0 || i >= dataSets_.size() || !dataSets_[i].second) return;
  lstCampos->addItems(dataSets_[i].second->FieldNames());
}

QString TfrmFormula::Formula() const { return memFormula->toPlainText(); }

void TfrmFormula::SetFormula(const QString& formula) { memFormula->setPlainText(formula); }

void TfrmFormula::Insere(const QString& texto) {
  memFormula->insertPlainText(texto);
  memFormula->setFocus();
}
