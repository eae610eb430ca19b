#include "base/security/frmPesqEmpTrigger.h"

#include <QFormLayout>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

TfrmPesqEmpTrigger::TfrmPesqEmpTrigger(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmPesqEmpTrigger"));
  setWindowTitle(QStringLiteral("Seleção de Empresa"));
  queEmpresas = new db::Query(this, &DmTSI().dba);
  queEmpresas->setObjectName(QStringLiteral("queEmpresas"));
  queEmpresas->SQL << QStringLiteral("SELECT CODEMP, NOMEFANTASIA AS LOONOME FROM TSIEMP ORDER BY CODEMP");
  PesEmp = new TPesqDuplo(pnlCentro);
  PesEmp->setObjectName(QStringLiteral("PesEmp"));
  PesEmp->SetLookupField(QStringLiteral("CODEMP"));
  PesEmp->SetLookupDisplay(QStringLiteral("LOONOME"));
  PesEmp->SetLookUpSource(queEmpresas);
  PesEmp->SetListTableDLG(queEmpresas);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Empresa(*):"), PesEmp);
  resize(420, 120);
  queEmpresas->Open();
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

bool TfrmPesqEmpTrigger::Escolhe(int& codEmp, QWidget* parent) {
  TfrmPesqEmpTrigger dlg(parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  codEmp = dlg.CodEmp;
  return true;
}

void TfrmPesqEmpTrigger::btnOKClick() {
  bool ok = false;
  const int codigo = PesEmp->Text().trimmed().toInt(&ok);
  if (!ok) {
    PesEmp->setFocus();
    throw Exception(QStringLiteral("Favor selecionar uma empresa"));
  }
  CodEmp = codigo;
  accept();
}
