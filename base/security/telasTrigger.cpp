/*
 * Adds three screens to the menu model, two under the security menu and one under help, and
 * registers the functions that create the windows. A menu entry and its creator are tied together
 * only by the class name, so the two texts must stay equal.
 */
#include "base/security/telasTrigger.h"

#include "base/security/frmAuditoria.h"
#include "base/security/frmAuditoriaTrigger.h"
#include "base/security/frmAutoria.h"
#include "base/security/frmIdentificadorTrigger.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasTrigger(TModeloMenu& modelo) {
  // Tools without operations of their own: codes ending in 0.
  modelo.RegistraTela(3, 3350, {QStringLiteral("&Segurança"), QStringLiteral("Auditoria")},
                      QStringLiteral("TfrmAuditoria"));
  modelo.RegistraTela(3, 3360, {QStringLiteral("&Segurança"), QStringLiteral("Identificador de Triggers")},
                      QStringLiteral("TfrmIdentificadorTrigger"));
  modelo.RegistraTela(3, 3370, {QStringLiteral("Aj&uda"), QStringLiteral("Autoria")}, QStringLiteral("TfrmAutoria"));
  ui::RegistraClasse(QStringLiteral("TfrmAuditoria"), [](QWidget* pai) -> QWidget* { return new TfrmAuditoria(pai); });
  // This class gets a creator but no menu entry here, so the function gives it no code in the
  // model.
  ui::RegistraClasse(QStringLiteral("TfrmAuditoriaTrigger"),
                     [](QWidget* pai) -> QWidget* { return new TfrmAuditoriaTrigger(pai); });
  ui::RegistraClasse(QStringLiteral("TfrmIdentificadorTrigger"),
                     [](QWidget* pai) -> QWidget* { return new TfrmIdentificadorTrigger(pai); });
  ui::RegistraClasse(QStringLiteral("TfrmAutoria"), [](QWidget* pai) -> QWidget* { return new TfrmAutoria(pai); });
}
