#include "base/security/telasLimites.h"

#include "base/security/frmDuplUsu.h"
#include "base/security/frmLiberacoesPendentes.h"
#include "base/security/frmLimite.h"
#include "base/security/frmNomeArqTexto.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasLimites(TModeloMenu& modelo) {
  // The limits window is opened by the users screen for one user; its entry
  // gives the rights tree a place for it.
  modelo.RegistraTela(3, kCodigoTelaLimites,
                      {QStringLiteral("&Segurança"), QStringLiteral("Limites para Liberação")},
                      QStringLiteral("TfrmLimite"));
  ui::RegistraClasse(QStringLiteral("TfrmLimite"), [](QWidget* p) { return new TfrmLimite(p); });
  ui::RegistraClasse(QStringLiteral("TfrmDuplUsu"), [](QWidget* p) { return new TfrmDuplUsu(p); });
  ui::RegistraClasse(QStringLiteral("TfrmLiberacoesPendentes"),
                     [](QWidget* p) { return new TfrmLiberacoesPendentes(p); });
  ui::RegistraClasse(QStringLiteral("TfrmNomeArqTexto"), [](QWidget* p) { return new TfrmNomeArqTexto(p); });
}
