#pragma once
// The closing of production lots at a note's confirmation: each item takes
// its quantity out of the lots waiting at the product's final stage, oldest
// first, and the note receives the raw materials each lot consumed, in
// proportion to what it gave. Runs in the caller's transaction (a savepoint
// in it).
#include <QString>
#include <functional>

#include "base/servicos/IDmFecharLote.h"

class TDmTSI;

class TDMFecharLoteProducao : public TDMFecharLote {
 public:
  explicit TDMFecharLoteProducao(QObject* dono = nullptr) : TDMFecharLote(dono) {}
  void FechaLoteNota(qint64 nuNota) override { FecharLote(nuNota); }
  void FecharLote(qint64 nuNota);
  // Called after the lots are read and before they are locked (tests hold
  // two sessions here).
  std::function<void()> AntesDeTravar;

  // The final stage of the product for the item; false when none.
  bool LocalizaEtapaFinal(qint64 codParc, int codProd, const QString& controle, int codLocal, int variacao,
                          bool defeito, int& etapa, bool& etapaParceiro);
};
