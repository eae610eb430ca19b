#pragma once
// The searches of the financial screens answered without a person, over the
// finance module's lists; both go back to the program's own when the object
// goes.
#include "base/frmPesq.h"
#include "finance/dmTGF.h"
#include "finance/listasPesquisa.h"
#include "platform/ui/Dialogs.h"

class RespostaPesquisa {
 public:
  explicit RespostaPesquisa(int resposta) {
    RegistraDmTGF();
    Responde(resposta);
  }
  ~RespostaPesquisa() {
    TListasPesquisa::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    RegistraFabricaDmTGF({});
  }
  RespostaPesquisa(const RespostaPesquisa&) = delete;
  RespostaPesquisa& operator=(const RespostaPesquisa&) = delete;
  static void Responde(int resposta) {
    TListasPesquisa::MostraPesquisa = [resposta](TfrmPesq&) { return resposta; };
  }
};
