/*
 * Makes the three label windows known to the program in two places: the menu model, with screen
 * code and menu path, and the class registry, with a function that creates the window. It ends by
 * registering the label functions.
 */
#include "base/report/telasEtiquetas.h"

#include "base/report/fTovrEtiqueta.h"
#include "base/report/frmEtiquetaSelPro.h"
#include "base/report/frmEtiquetasPro.h"
#include "base/report/funcoesEtiqueta.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasEtiquetas(TModeloMenu& modelo) {
  const QString raiz = QStringLiteral("Relatórios");
  const QString etiquetas = QStringLiteral("Etiquetas");
  modelo.RegistraTela(4, kCodigoTelaModelosEtiqueta, {raiz, etiquetas, QStringLiteral("Modelos de Etiquetas")},
                      QStringLiteral("TfTovrEtiqueta"));
  modelo.RegistraTela(4, kCodigoTelaEtiquetasNotas, {raiz, etiquetas, QStringLiteral("Etiquetas por Produto")},
                      QStringLiteral("TfrmEtiquetaSelPro"));
  modelo.RegistraTela(4, kCodigoTelaEtiquetasProdutos, {raiz, etiquetas, QStringLiteral("Etiquetas de Produtos")},
                      QStringLiteral("TfrmEtiquetasPro"));
  // The registered name must stay the same text as in the menu entry above, as that text is what
  // links the two. Each call creates a new window under the given parent.
  ui::RegistraClasse(QStringLiteral("TfTovrEtiqueta"), [](QWidget* p) -> QWidget* { return new TfTovrEtiqueta(p); });
  ui::RegistraClasse(QStringLiteral("TfrmEtiquetaSelPro"),
                     [](QWidget* p) -> QWidget* { return new TfrmEtiquetaSelPro(p); });
  ui::RegistraClasse(QStringLiteral("TfrmEtiquetasPro"), [](QWidget* p) -> QWidget* { return new TfrmEtiquetasPro(p); });
  RegistraFuncoesEtiqueta();
}
