/*
 * Lets the requester fill in the kind and observation of budget movements straight in the caller's
 * query. Grid and navigator are bound to that query, so an edit shows in it at once and no copy
 * has to be carried back. The OK handler just accepts the dialog: the caller opens the query
 * beforehand and deals with its changes afterwards.
 */
#include "base/security/filLibOrcamento.h"

#include <QComboBox>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/f1DBSD.h"
#include "platform/Erros.h"
#include "platform/db/GridModel.h"
#include "platform/ui/Dialogs.h"

// The query is kept by reference and has to outlive the dialog.
TfilLibOrcamento::TfilLibOrcamento(TTovQuery& movimentos, QWidget* parent)
    : TfTovOkCan(parent), movimentos_(movimentos) {
  setObjectName(QStringLiteral("filLibOrcamento"));
  setWindowTitle(QStringLiteral("Solicitação de Liberação de Orçamento"));
  HelpContext = 1636;
  resize(700, 320);

  // Stays hidden because it serves as the cell editor of TIPO: the ControlType entry below refers
  // to it by its object name, so the two have to change together.
  looTipo = new QComboBox(this);
  looTipo->setObjectName(QStringLiteral("looTipo"));
  looTipo->hide();
  looTipo->addItem(QStringLiteral("Antecipação"), QStringLiteral("A"));
  looTipo->addItem(QStringLiteral("Suplementação"), QStringLiteral("S"));
  looTipo->addItem(QStringLiteral("Transferência"), QStringLiteral("T"));
  looTipo->addItem(QStringLiteral("Indefinido"), QStringLiteral("I"));
  // TIPO is edited through the list; no other column has an editor of its own.
  movimentos_.ControlType = QStringList{QStringLiteral("TIPO;CustomEdit;looTipo")};

  auto* layout = new QVBoxLayout(pnlCentro);
  dbnMovimentos = new TDBNavegador(pnlCentro);
  dbnMovimentos->setObjectName(QStringLiteral("dbnMovimentos"));
  for (QToolButton* b : dbnMovimentos->findChildren<QToolButton*>()) {
    const QString n = b->objectName();
    // Movements may be edited but not added, removed or read again from here.
    b->setVisible(n != QLatin1String("nbInsert") && n != QLatin1String("nbDelete") && n != QLatin1String("nbRefresh"));
  }
  dbnMovimentos->SetDataSet(&movimentos_);
  // Which buttons make sense depends on the edit state and on the current row, so both signals
  // refresh them.
  connect(&movimentos_, &db::DataSet::StateChanged, dbnMovimentos, &TDBNavegador::AtualizaBotoes);
  connect(&movimentos_, &db::DataSet::CurrentRowChanged, dbnMovimentos, &TDBNavegador::AtualizaBotoes);
  grdMovimentos = new TTovGrade(pnlCentro);
  grdMovimentos->setObjectName(QStringLiteral("grdMovimentos"));
  grdMovimentos->SetDataSet(&movimentos_);
  // Read-only cells in the button-face colour.
  if (db::GridModel* modelo = grdMovimentos->Modelo())
    modelo->CellStyle = [this](const db::Field& campo, int, int papel) -> QVariant {
      if (papel == Qt::BackgroundRole && campo.ReadOnly) return palette().color(QPalette::Button);
      return QVariant();
    };
  layout->addWidget(dbnMovimentos);
  layout->addWidget(grdMovimentos, 1);

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

bool TfilLibOrcamento::ConfirmaSolicitacao(TTovQuery& movimentos, QWidget* parent) {
  // The window goes when it is closed.
  auto* dlg = new TfilLibOrcamento(movimentos, parent);
  // exec hands its result back by value, so nothing reads the dialog after it has been deleted.
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  return dlg->exec() == ui::mrOk;
}

void TfilLibOrcamento::btnOKClick() { accept(); }
