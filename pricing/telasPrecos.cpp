#include "pricing/telasPrecos.h"

#include "base/security/modeloMenu.h"
#include "pricing/frmAplicPerc.h"
#include "pricing/frmVarPreProduto.h"
#include "platform/ui/ClassRegistry.h"

void RegistraTelasPrecos(TModeloMenu& modelo) {
  const QString raiz = QStringLiteral("Comercial");
  const QString precos = QStringLiteral("Preços");
  modelo.RegistraTela(6, kCodigoTelaAplicPerc,
                      {raiz, precos, QStringLiteral("Atualização do Preço de Venda pela Nota de Compra")},
                      QStringLiteral("TfrmAplicPerc"));
  modelo.RegistraTela(6, kCodigoTelaVarPreProduto, {raiz, precos, QStringLiteral("Variação de Preços de Produtos")},
                      QStringLiteral("TfrmVarPreProduto"));
  ui::RegistraClasse(QStringLiteral("TfrmAplicPerc"), [](QWidget* p) -> QWidget* { return new TfrmAplicPerc(p); });
  ui::RegistraClasse(QStringLiteral("TfrmVarPreProduto"),
                     [](QWidget* p) -> QWidget* { return new TfrmVarPreProduto(p); });
}
