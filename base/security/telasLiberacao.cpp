/*
 * Adds the release screen to the menu model and registers the function that creates it, both under
 * the same class name.
 */
#include "base/security/telasLiberacao.h"

#include "base/security/frmLibera.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasLiberacao(TModeloMenu& modelo) {
  modelo.RegistraTela(3, 3150, {QStringLiteral("&Segurança"), QStringLiteral("Liberação de Limites")},
                      QStringLiteral("TfrmLibera"));
  ui::RegistraClasse(QStringLiteral("TfrmLibera"), [](QWidget* pai) -> QWidget* { return new TfrmLibera(pai); });
}
