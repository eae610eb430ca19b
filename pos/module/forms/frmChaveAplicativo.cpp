#include "pos/module/forms/frmChaveAplicativo.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "pos/module/dmEcfVexPDV.h"

namespace frmChaveAplicativo {

constexpr int kTamanhoMinimo = 8;

}  // namespace frmChaveAplicativo

using namespace frmChaveAplicativo;

TfrmChaveAplicativo::TfrmChaveAplicativo(bool nova, QWidget* parent) : TfTovOkCan(parent), nova_(nova) {
  setObjectName(QStringLiteral("frmChaveAplicativo"));
  setWindowTitle(QStringLiteral("Chave do Aplicativo"));
  btnHelp->hide();
  auto* form = new QFormLayout(pnlCentro);
  lblTexto = new QLabel(pnlCentro);
  lblTexto->setObjectName(QStringLiteral("lblTexto"));
  lblTexto->setWordWrap(true);
  lblTexto->setText(
      nova ? QStringLiteral("Este banco de dados ainda não tem a chave que assina os arquivos do PAF-ECF. Uma nova chave "
                            "será gerada e guardada sob a senha que você informar; as outras estações pedirão esta "
                            "mesma senha na sua primeira partida.")
           : QStringLiteral("Esta estação ainda não tem a senha da chave que assina os arquivos do PAF-ECF. Informe a "
                            "senha definida na estação que gerou a chave."));
  form->addRow(lblTexto);
  ediSenha = new QLineEdit(pnlCentro);
  ediSenha->setObjectName(QStringLiteral("ediSenha"));
  ediSenha->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Senha:"), ediSenha);
  ediConfirma = new QLineEdit(pnlCentro);
  ediConfirma->setObjectName(QStringLiteral("ediConfirma"));
  ediConfirma->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Confirme a senha:"), ediConfirma);
  if (!nova) {
    form->labelForField(ediConfirma)->hide();
    ediConfirma->hide();
  }
  connect(btnOK, &QPushButton::clicked, this, [this] {
    try {
      btnOKClick();
    } catch (const Exception& e) {
      ui::MessageDlg(e.Message(), ui::MsgDlgType::Error, ui::mbOK);
    }
  });
  resize(440, 200);
  ediSenha->setFocus();
}

QString TfrmChaveAplicativo::Senha() const { return ediSenha->text(); }

void TfrmChaveAplicativo::btnOKClick() {
  const QString senha = Senha();
  if (senha.isEmpty()) throw Exception(QStringLiteral("Informe a senha."));
  if (nova_) {
    if (senha.size() < kTamanhoMinimo)
      throw Exception(QStringLiteral("A senha deve ter pelo menos %1 caracteres.").arg(kTamanhoMinimo));
    // The key is made from the passphrase's bytes in the files' code page:
    // a character it lacks would make two passphrases the same.
    if (os::FromCp1252(os::ToCp1252(senha)) != senha)
      throw Exception(QStringLiteral("A senha tem caracteres que não podem ser usados."));
    if (ediConfirma->text() != senha) throw Exception(QStringLiteral("A confirmação não confere com a senha."));
  }
  accept();
}

void pos::RegistraJanelaChaveAplicativo() {
  TdmEcfVexPDV::PedeSenhaChave() = [](bool nova, QString& senha) {
    TfrmChaveAplicativo dlg(nova);
    if (dlg.exec() != QDialog::Accepted) return false;
    senha = dlg.Senha();
    return true;
  };
}
