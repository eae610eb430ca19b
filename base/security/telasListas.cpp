/*
 * Adds the e-mail settings screen to the menu model and registers its creator, both under the same
 * class name.
 */
#include "base/security/telasListas.h"

#include "base/security/frmMailConfig.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasListas(TModeloMenu& modelo) {
  modelo.RegistraTela(3, 3200, {QStringLiteral("&Segurança"), QStringLiteral("Configurações do email")},
                      QStringLiteral("TfrmMailConfig"));
  ui::RegistraClasse(QStringLiteral("TfrmMailConfig"), [](QWidget* pai) -> QWidget* { return new TfrmMailConfig(pai); });
}
