#include "commercial/notes/ports/baixaImediataTitulos.h"

#include <QCoreApplication>

#include "base/DmTSI.h"
#include "finance/settlement/lancamentoBaixaNota.h"

namespace {

class TBaixaTitulosNotaFinanceiro : public TBaixaTitulosNota {
 public:
  using TBaixaTitulosNota::TBaixaTitulosNota;
  void BaixaTitulosNota(qint64 nuNota, bool fazCommit) override {
    Q_UNUSED(fazCommit);  // the posting ends only what it begins
    BaixaTitulosNotaSemJanela(DmTSI(), nuNota);
  }
};

}  // namespace

void RegistraBaixaTitulosNota() {
  RegistroBaixaTitulosNota::Registra([] { return new TBaixaTitulosNotaFinanceiro(QCoreApplication::instance()); });
}
