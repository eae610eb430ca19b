/*
 * Lets the logged user replace his own password. The constructor lays out three masked fields and
 * prepares one query to read his row of TSIUSU and another to update it. Pressing OK runs a chain
 * of checks, first those that need only the typed text, then those that need the stored row. Each
 * failed check throws, so the update at the end is reached only when all have passed.
 */
#include "base/security/frmAltSenha.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "base/DmTSI.h"
#include "base/security/dmSE.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

QLineEdit* EditSenha(QWidget* dono, const char* nome) {
  auto* e = new QLineEdit(dono);
  e->setObjectName(QLatin1String(nome));
  e->setEchoMode(QLineEdit::Password);
  return e;
}

}  // namespace

TfrmAltSenha::TfrmAltSenha(QWidget* parent) : TfTovOkCan(parent) {
  setObjectName(QStringLiteral("frmAltSenha"));
  setWindowTitle(QStringLiteral("Alteração de Senha"));
  ediSenhaAnt = EditSenha(pnlCentro, "ediSenhaAnt");
  ediSenhaNova = EditSenha(pnlCentro, "ediSenhaNova");
  ediSenhaRep = EditSenha(pnlCentro, "ediSenhaRep");
  labDica = new QLabel(QStringLiteral("Procure não usar caracteres repetidos, nome de parentes, datas importantes, "
                                      "placa de carro. Evite palavras óbvias."),
                       pnlCentro);
  labDica->setObjectName(QStringLiteral("labDica"));
  labDica->setWordWrap(true);
  auto* form = new QFormLayout(pnlCentro);
  form->addRow(QStringLiteral("Senha Antiga:"), ediSenhaAnt);
  form->addRow(QStringLiteral("Senha Nova:"), ediSenhaNova);
  form->addRow(QStringLiteral("Confirmação:"), ediSenhaRep);
  form->addRow(labDica);
  resize(320, 200);

  queSenha = new db::Query(this, &DmTSI().dba);
  queSenha->setObjectName(QStringLiteral("queSenha"));
  queSenha->SQL << QStringLiteral("SELECT NOMEUSU, INTERNO, DTULTIMASENHA, NOMEUSUCPLT FROM TSIUSU WHERE CODUSU = :CODUSU");
  updSenha = new db::Query(this, &DmTSI().dba);
  updSenha->setObjectName(QStringLiteral("updSenha"));
  updSenha->SQL << QStringLiteral("UPDATE TSIUSU SET INTERNO = :INTERNO, DTULTIMASENHA = :DTULTIMASENHA WHERE CODUSU = :CODUSU");

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  FormCreate();
}

void TfrmAltSenha::btnOKClick() {
  TDmTSI& dm = DmTSI();
  const QString nova = AparaSenha(ediSenhaNova->text());
  if (nova == AparaSenha(ediSenhaAnt->text()))
    throw Exception(QStringLiteral("A senha nova deve ser diferente da antiga"));
  if (AparaSenha(ediSenhaRep->text()) != nova) throw Exception(QStringLiteral("A sua confirmação está incorreta."));

  queSenha->Close();
  queSenha->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  queSenha->Open();
  // Both names are copied out before the query is closed: nomeUsu goes into the check of the old
  // password, the formation rules and the new digest, nomeCompleto into the rules only.
  const QString nomeUsu = AparaSenha(queSenha->FieldByName(QStringLiteral("NOMEUSU")).AsString());
  const QString nomeCompleto = AparaSenha(queSenha->FieldByName(QStringLiteral("NOMEUSUCPLT")).AsString());
  // IsEmpty is tested first, so a user without a row in TSIUSU gets the same message as a wrong
  // old password.
  const bool confere = !queSenha->IsEmpty() &&
                       SenhaConfere(queSenha->FieldByName(QStringLiteral("INTERNO")).AsString(), nomeUsu,
                                    ediSenhaAnt->text());
  queSenha->Close();
  if (!confere) throw Exception(QStringLiteral("Digite a senha antiga corretamente."));

  TdmSE(this).ValidaSenha(ediSenhaNova->text(), nomeUsu, nomeCompleto);

  // Always the digest: the older scrambled form is never written again.
  const QString interno = DigestSenha(nomeUsu, nova);
  updSenha->ParamByName(QStringLiteral("INTERNO")).SetAsString(interno);
  // The whole part of the value is the day and the fraction the time, so floor keeps the date
  // alone: 45000.75, six in the evening, is stored as 45000.
  updSenha->ParamByName(QStringLiteral("DTULTIMASENHA")).SetAsDateTime(std::floor(dm.DataHoraServidor()));
  updSenha->ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  updSenha->ExecSQL();
  // The session's copies follow the row only after ExecSQL has returned; if it throws, they still
  // match the password that remains stored.
  dm.InternoUsuLogado = interno;
  dm.SenhaUsuLogado = nova;
  ui::ShowMessage(QStringLiteral("A sua senha foi alterada !"));
  accept();
}
