/*
 * Lets a user pick the bank account on which a cash register is opened, and connects that dialog
 * to the rest of the program. The opening itself belongs to abertura_: the form supplies its
 * account query, shows itself when asked and hands back the chosen account. RegistraAberturaCaixa
 * has to run before the menu, the login or the cash engine needs these dialogs, since it installs
 * the hooks they go through.
 */
#include "pos/cash/forms/frmAbreCaixa.h"

#include <QFormLayout>
#include <QPushButton>

#include "base/DmTSI.h"
#include "base/componentes/PesqEdit.h"
#include "base/security/frmSenhaGerenteEstoque.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/AberturaCaixaLogin.h"
#include "platform/Erros.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "pos/retail/dmNotas.h"

namespace frmAbreCaixa {
constexpr int kCodigoTela = 20121;
}

TfrmAbreCaixa::TfrmAbreCaixa(QWidget* parent) : TfTovOkCan(parent), abertura_(DmTSI()) {
  setObjectName(QStringLiteral("frmAbreCaixa"));
  setWindowTitle(QStringLiteral("Abertura de caixa"));
  HelpContext = 1505;
  TDmTSI& dm = DmTSI();
  // Starts as the logged user, for the form opened from the menu; AbreCaixaUsuario replaces it
  // when the opening is for someone else.
  usuario_ = dm.CodUsuLogado;
  queContas = new db::Query(this, &dm.dba);
  queContas->setObjectName(QStringLiteral("queContas"));
  queContas->SQL = QStringList{TAbreCaixa::SqlContasDisponiveis()};
  rxmConta = new db::MemoryTable(this);
  rxmConta->setObjectName(QStringLiteral("rxmConta"));
  rxmConta->FieldDefs = {{QStringLiteral("CODCTABCOINT"), db::FieldType::Integer}};
  rxmConta->Open();
  // The lookup control is bound to a field of this in-memory table, so a record must exist for the
  // chosen account to be written into.
  rxmConta->Append();

  auto* campos = new QFormLayout(pnlCentro);
  pesConta = new TPesqDuplo(pnlCentro);
  pesConta->setObjectName(QStringLiteral("pesConta"));
  pesConta->SetListTableDLG(queContas);
  pesConta->SetLookUpSource(queContas);
  pesConta->SetLookupField(QStringLiteral("CODCTABCOINT"));
  pesConta->SetLookupDisplay(QStringLiteral("LOONOME"));
  pesConta->SetDataSet(rxmConta);
  pesConta->SetDataField(QStringLiteral("CODCTABCOINT"));
  pesConta->setMinimumWidth(360);
  campos->addRow(QStringLiteral("Conta:"), pesConta);
  btnOK->setText(QStringLiteral("&Abrir o caixa"));
  btnOK->setMinimumWidth(btnOK->fontMetrics().horizontalAdvance(btnOK->text()) + 24);
  btnCancela->setText(QStringLiteral("Sai&r"));
  connect(btnOK, &QPushButton::clicked, this, [this] { Protegido([this] { btnOKClick(); }); });
  queContas->Open();
}

// The form is not shown at once: abertura_ receives a callback and decides whether the user has to
// choose. The callback reports true only when the dialog ended with OK.
bool TfrmAbreCaixa::AbreCaixaUsuario(int usuario, bool mensagens) {
  usuario_ = usuario;
  return abertura_.AbreCaixaUsuario(usuario, mensagens, [this] { return exec() == ui::mrOk; });
}

// The dialog closes with OK only if AbreConta returns. If it raises, accept is not reached and the
// window stays open for another account.
void TfrmAbreCaixa::btnOKClick() {
  setResult(0);
  abertura_.AbreConta(usuario_, pesConta->Text());
  accept();
}

void RegistraAberturaCaixa(TModeloMenu& modelo) {
  modelo.RegistraTela(20, frmAbreCaixa::kCodigoTela, {QStringLiteral("Ponto de Venda"), QStringLiteral("Abertura de Caixa")},
                      QStringLiteral("TfrmAbreCaixa"));
  ui::RegistraClasse(QStringLiteral("TfrmAbreCaixa"), [](QWidget* p) -> QWidget* { return new TfrmAbreCaixa(p); });
  AberturaCaixaLogin() = [](int codUsu) {
    // A new window for each login, destroyed on return, so no account chosen by one user is
    // carried over to the next.
    TfrmAbreCaixa janela;
    return janela.AbreCaixaUsuario(codUsu, false);
  };
  // The cash engine asks for the cash manager through the manager dialog.
  TdmNotas::RegistraPedeGerenteCaixa([] {
    TfrmSenhaGerenteEstoque dlg;
    // Set before exec, so the dialog is already asking for the cash manager when it appears.
    dlg.SetGerenteCaixa(true);
    return dlg.exec() == ui::mrOk;
  });
}
