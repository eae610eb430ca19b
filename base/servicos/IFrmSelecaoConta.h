#pragma once
// "Seleção de Contas Bancárias" as the note header's confirmation uses it:
// the two bank accounts (companies 1 to 500 and 501 to 999) of the notes an
// invoicing generates. The central subsystem registers its dialog; the
// default asks nothing and answers as a cancelled choice.
#include <QObject>

#include "base/servicos/RegistroServico.h"

class TfrmSelecaoConta : public QObject {
 public:
  explicit TfrmSelecaoConta(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("frmSelecaoConta")); }
  // Shows the choice modally; true on OK with the two accounts chosen.
  virtual bool EscolheContas(int& conta1, int& conta2) {
    conta1 = 0;
    conta2 = 0;
    return false;
  }
};
using RegistroFrmSelecaoConta = TRegistroServico<TfrmSelecaoConta>;
