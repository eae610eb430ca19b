/*
 * Fills a combo box with the sellers of the finance module and keeps each code as the item's data,
 * so reading and choosing work through the code and not the shown text. The constructor creates
 * the box before it calls FormCreate, which fills it.
 */
#include "commercial/purchasing/frmSelecionaVendedor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "base/servicos/IDmTGF.h"
#include "platform/db/DataSet.h"

TfrmSelecionaVendedor::TfrmSelecionaVendedor(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmSelecionaVendedor"));
  setWindowTitle(QStringLiteral("Seleção do Vendedor"));
  btnHelp->hide();
  pesVendedor = new QComboBox(pnlCentro);
  pesVendedor->setObjectName(QStringLiteral("pesVendedor"));
  pesVendedor->setMinimumWidth(260);
  auto* f = new QFormLayout(pnlCentro);
  f->addRow(QStringLiteral("Vendedor:"), pesVendedor);
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  FormCreate();
}

void TfrmSelecionaVendedor::FormCreate() {
  TfTovOkCan::FormCreate();
  pesVendedor->clear();
  // The blank row carries code 0 and must stay first: Limpa selects index 0, and Codigo then
  // returns 0.
  pesVendedor->addItem(QString(), 0);
  db::DataSet& vendedores = dmTGF().quelTGFVen();
  if (!vendedores.Active()) return;
  for (vendedores.First(); !vendedores.Eof(); vendedores.Next()) {
    const qint64 cod = vendedores.FieldByName(QStringLiteral("CODVEND")).AsInteger();
    pesVendedor->addItem(QStringLiteral("%1 - %2").arg(cod).arg(vendedores.FieldByName(QStringLiteral("LOONOME")).AsString()),
                         cod);
  }
}

void TfrmSelecionaVendedor::Limpa() { pesVendedor->setCurrentIndex(0); }

int TfrmSelecionaVendedor::Codigo() const { return pesVendedor->currentData().toInt(); }

bool TfrmSelecionaVendedor::Escolhe(int codVend) {
  const int i = pesVendedor->findData(codVend);
  // A code missing from the list leaves the current choice as it was.
  if (i < 0) return false;
  pesVendedor->setCurrentIndex(i);
  return true;
}
