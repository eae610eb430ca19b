#include "finance/settlement/frmTitDistParc.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/componentes/TovGrade.h"
#include "platform/ui/ClassRegistry.h"

std::function<int(TfrmTitDistParc&)> TfrmTitDistParc::ExecutaModal = [](TfrmTitDistParc& d) { return d.exec(); };

TfrmTitDistParc::TfrmTitDistParc(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmTitDistParc"));
  setWindowTitle(QStringLiteral("Títulos do parceiro(s)"));
  HelpContext = 1974;
  auto* l = new QVBoxLayout(pnlCentro);
  griTitulos = new TTovGrade(pnlCentro);
  griTitulos->setObjectName(QStringLiteral("griTitulos"));
  griTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  griTitulos->setSortingEnabled(false);
  griTitulos->horizontalHeader()->setSectionsClickable(false);
  l->addWidget(griTitulos);
  btnOK->setVisible(false);
  btnCancela->setText(QStringLiteral("&Sair"));
  resize(760, 420);
  FormCreate();
}

void TfrmTitDistParc::AtribuiDataSet(db::DataSet* dataSet) { griTitulos->SetDataSet(dataSet); }

void RegistraTitDistParc() {
  ui::RegistraClasse(QStringLiteral("TfrmTitDistParc"), [](QWidget* pai) -> QWidget* { return new TfrmTitDistParc(pai); });
}
