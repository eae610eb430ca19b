/*
 * Lets the user pick whose limits to copy and writes them to the user in CODUSUDESTINO.
 * CopiaLimites sets that target and runs the dialog; the OK button then reads the source rows and
 * inserts them one by one in a single transaction. OK is returned only once the commit has gone
 * through.
 */
#include "base/security/frmDuplUsu.h"

#include <QFormLayout>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/pesquisaUsuarios.h"
#include "platform/Erros.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

TfrmDuplUsu::TfrmDuplUsu(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmDuplUsu"));
  setWindowTitle(QStringLiteral("Cópia de Limites"));
  // No condition is passed here, so the search is not narrowed the way the personalisation dialogs
  // narrow it.
  PesUSU = CriaPesquisaUsuarios(pnlCentro, this, queUsuarios);
  PesUSU->SetValidate(true);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Usuário a ser Copiado:"), PesUSU);
  resize(420, 120);
  queUsuarios->Open();

  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  FormCreate();
}

int TfrmDuplUsu::CopiaLimites(int codUsuDestino, QWidget* parent) {
  TfrmDuplUsu dlg(parent);
  // Must be set before exec, because btnOKClick inserts under this code and its default is 0.
  dlg.CODUSUDESTINO = codUsuDestino;
  return dlg.exec();
}

void TfrmDuplUsu::btnOKClick() {
  PesUSU->Valida();
  TDmTSI& dm = DmTSI();
  db::Query origem(nullptr, &dm.dba);
  origem.SQL << QStringLiteral("SELECT EVENTO, TIPOEVENTO, TIPOLIMITE, LIMITE, ENVIAREMAIL FROM TSILIM")
             << QStringLiteral("WHERE CODUSU = :CODUSU ORDER BY CODGRU, EVENTO");
  origem.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(PesUSU->Text().trimmed().toLongLong());
  origem.Open();

  // CODGRU is a fixed 0 in the statement: a source limit stored under group 5 arrives under group
  // 0, and the source's group is not even selected.
  const QString insere = QStringLiteral(
      "INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, TIPOEVENTO, TIPOLIMITE, LIMITE, ENVIAREMAIL) VALUES (:CODUSU, 0, "
      ":EVENTO, :TIPOEVENTO, :TIPOLIMITE, :LIMITE, :ENVIAREMAIL)");
  {
    // Nothing of a failed copy stays: the error reaches the user as raised.
    db::Transaction t(dm.dba);
    // A source user without limits gives no pass through the loop; the empty transaction is
    // committed and the dialog still closes with OK.
    for (origem.First(); !origem.Eof(); origem.Next()) {
      // Keeps NULL as NULL instead of turning it into an empty text, and states the type, which an
      // empty QVariant cannot convey.
      auto texto = [&](const char* campo) {
        const db::Field& f = origem.FieldByName(QLatin1String(campo));
        return db::BoundValue{f.IsNull() ? QVariant() : QVariant(f.AsString()), db::FieldType::String};
      };
      dm.dba.ExecSQL(insere, {{QStringLiteral("CODUSU"), {CODUSUDESTINO, db::FieldType::Integer}},
                              {QStringLiteral("EVENTO"), {origem.FieldByName(QStringLiteral("EVENTO")).AsInteger(),
                                                          db::FieldType::Integer}},
                              {QStringLiteral("TIPOEVENTO"), texto("TIPOEVENTO")},
                              {QStringLiteral("TIPOLIMITE"), texto("TIPOLIMITE")},
                              {QStringLiteral("LIMITE"), {origem.FieldByName(QStringLiteral("LIMITE")).AsFloat(),
                                                          db::FieldType::Float}},
                              {QStringLiteral("ENVIAREMAIL"), texto("ENVIAREMAIL")}});
    }
    t.Commit();
  }
  // Reached only after the commit; an error above leaves the method first and the dialog stays
  // open.
  accept();
}
