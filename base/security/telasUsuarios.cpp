#include "base/security/telasUsuarios.h"

#include "base/security/TSIUsu.h"
#include "base/security/frmVolUsu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasUsuarios(TModeloMenu& modelo) {
  modelo.RegistraTela(3, kCodigoTelaUsuarios, {QStringLiteral("&Segurança"), QStringLiteral("Usuários...")},
                      QStringLiteral("TfTSIUsu"));
  modelo.RegistraTela(3, kCodigoTelaVolUsu,
                      {QStringLiteral("&Segurança"), QStringLiteral("Copiar Unidades de Outro Usuário...")},
                      QStringLiteral("TfrmVolUsu"));
  modelo.RegistraTela(3, kCodigoTelaTarefaUsu,
                      {QStringLiteral("&Segurança"), QStringLiteral("Copiar Tarefas de Outro Usuário...")},
                      QStringLiteral("TfrmTarefaUsu"));
  ui::RegistraClasse(QStringLiteral("TfTSIUsu"), [](QWidget* p) { return new TfTSIUsu(p, &ModeloMenu()); });
  ui::RegistraClasse(QStringLiteral("TfrmVolUsu"), [](QWidget* p) { return new TfrmVolUsu(p); });
  ui::RegistraClasse(QStringLiteral("TfrmTarefaUsu"), [](QWidget* p) { return new TfrmTarefaUsu(p); });
}
