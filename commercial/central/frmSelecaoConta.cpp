/*
 * Lets the logged user choose two bank accounts and keeps the choice as that user's default. Both
 * lookups edit the same live TSIUSU row and share one list of accounts; a mouse press inside
 * either puts the row in edit, OK validates, copies the accounts and posts, and closing in any
 * other way cancels the edit. EscolheContas wraps the dialog for callers, who reach it through the
 * factory registered at the end.
 */
#include "commercial/central/frmSelecaoConta.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "commercial/central/botoesDialogo.h"
#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "platform/Erros.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

TfrmSelecaoContaJanela::TfrmSelecaoContaJanela(QWidget* dono) : QDialog(dono) {
  setObjectName(QStringLiteral("frmSelecaoConta"));
  setWindowTitle(QStringLiteral("Seleção de Contas Bancárias"));
  TDmTSI& dm = DmTSI();
  // Accounts exclusive to no operator or to this one.
  quelTSICta = new db::Query(this, &dm.dba);
  quelTSICta->setObjectName(QStringLiteral("quelTSICta"));
  quelTSICta->SQL = {QStringLiteral("SELECT DESCRICAO AS LOONOME, CODCTABCOINT, CODBCO, CODEMP, EXCLUSIVA, CLASSE,"),
                     QStringLiteral(" REMBCO, CODCTABCO, CODOPEREXCL, ATIVA"),
                     QStringLiteral("FROM TSICTA"),
                     QStringLiteral("WHERE COALESCE(CODOPEREXCL, 0) = 0 OR CODOPEREXCL = :CODUSU"),
                     QStringLiteral("ORDER BY DESCRICAO")};
  quelTSICta->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  quelTSICta->Open();
  queTSIUSU = new db::Query(this, &dm.dba);
  queTSIUSU->setObjectName(QStringLiteral("queTSIUSU"));
  queTSIUSU->SQL = {QStringLiteral("SELECT CODUSU, CODCTABCOINT, CODCTABCOINT2 FROM TSIUSU WHERE CODUSU = :CODUSU")};
  // The lookups write into this query, so it must be updatable, unlike the account list.
  queTSIUSU->RequestLive = true;
  queTSIUSU->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  queTSIUSU->Open();

  auto* raiz = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto conta = [this](const char* nome, const char* campo) {
    auto* p = new TPesqDuplo(this);
    p->setObjectName(QString::fromLatin1(nome));
    p->SetDataSet(queTSIUSU);
    p->SetDataField(QString::fromLatin1(campo));
    p->SetLookupField(QStringLiteral("CODCTABCOINT"));
    p->SetLookupDisplay(QStringLiteral("LOONOME"));
    p->SetLookUpSource(quelTSICta);
    p->SetListTableDLG(quelTSICta);
    p->SetValidate(true);
    p->setMinimumWidth(360);
    // The press lands on an inner widget of the lookup, not on the lookup itself, so the filter
    // goes on every child.
    for (QWidget* w : p->findChildren<QWidget*>()) w->installEventFilter(this);
    return p;
  };
  pesConta1 = conta("pesConta1", "CODCTABCOINT");
  pesConta2 = conta("pesConta2", "CODCTABCOINT2");
  form->addRow(QStringLiteral("Conta 1 :"), pesConta1);
  form->addRow(QStringLiteral("Conta 2 :"), pesConta2);
  raiz->addLayout(form);
  raiz->addLayout(central::LinhaOKCancelar(this, btnOK, btnCancelar, [this] { btnOKClick(); }));
}

TfrmSelecaoContaJanela::~TfrmSelecaoContaJanela() {
  // A choice left unconfirmed is not written.
  if (queTSIUSU && queTSIUSU->State() != db::DataSetState::Browse && queTSIUSU->Active()) queTSIUSU->Cancel();
}

bool TfrmSelecaoContaJanela::eventFilter(QObject* o, QEvent* e) {
  // The row enters edit before the press is delivered, and the event is then passed on, so the
  // lookup still reacts to it.
  if (e->type() == QEvent::MouseButtonPress) EditaUsuario();
  return QDialog::eventFilter(o, e);
}

void TfrmSelecaoContaJanela::EditaUsuario() {
  // Edit is asked for only from Browse, so a second click does not restart an edit under way.
  if (queTSIUSU->Active() && !queTSIUSU->IsEmpty() && queTSIUSU->State() == db::DataSetState::Browse)
    queTSIUSU->Edit();
}

void TfrmSelecaoContaJanela::btnOKClick() {
  // Validation comes first, so that the values read below are the checked ones.
  pesConta1->Valida();
  pesConta2->Valida();
  Conta1 = static_cast<int>(queTSIUSU->FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger());
  Conta2 = static_cast<int>(queTSIUSU->FieldByName(QStringLiteral("CODCTABCOINT2")).AsInteger());
  // Accounts accepted untouched leave the row in Browse, with nothing to post.
  if (queTSIUSU->State() == db::DataSetState::Edit) queTSIUSU->Post();
  accept();
}

bool TfrmSelecaoContaCentral::EscolheContas(int& conta1, int& conta2) {
  TfrmSelecaoContaJanela d;
  if (d.exec() != QDialog::Accepted) {
    // A cancelled dialog zeroes both accounts, overwriting what the caller passed in.
    conta1 = 0;
    conta2 = 0;
    return false;
  }
  conta1 = d.Conta1;
  conta2 = d.Conta2;
  return true;
}

void RegistraSelecaoConta() {
  // The application object is looked up when the factory runs, and it owns the instance created.
  RegistroFrmSelecaoConta::Registra([] { return new TfrmSelecaoContaCentral(QCoreApplication::instance()); });
}
