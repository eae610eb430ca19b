#include "commercial/purchasing/frmModelosNota.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TdlgModelosNota::TdlgModelosNota(TDmTSI& dm, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmModelosNota"));
  setWindowTitle(QStringLiteral("Modelos de Nota Fiscal/Duplicatas/Boletos"));
  auto* layout = new QVBoxLayout(this);
  lista = new QListWidget(this);
  lista->setObjectName(QStringLiteral("lstModelos"));
  layout->addWidget(lista);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(botoes);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(lista, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODMODNF, DESCRICAO, CAMINHO"), QStringLiteral("FROM TGFMON"),
                      QStringLiteral("ORDER BY CODMODNF")};
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    auto* item = new QListWidgetItem(
        QStringLiteral("%1 - %2").arg(q.FieldByName(QStringLiteral("CODMODNF")).AsString(),
                                      q.FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed()),
        lista);
    item->setData(Qt::UserRole, q.FieldByName(QStringLiteral("CAMINHO")).AsString().trimmed());
  }
  q.Close();
  if (lista->count() > 0) lista->setCurrentRow(0);
}

QString TdlgModelosNota::CaminhoEscolhido() const {
  const QListWidgetItem* item = lista->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

bool TfrmModelosNotaCompras::Escolhe(QString& caminho) {
  TdlgModelosNota dlg(dm_);
  if (dlg.exec() != QDialog::Accepted) return false;
  caminho = dlg.CaminhoEscolhido();
  return true;
}

void RegistraModelosNotaCompras(TDmTSI& dm) {
  RegistroModelosNota::Registra([&dm] { return new TfrmModelosNotaCompras(dm, QCoreApplication::instance()); });
}
