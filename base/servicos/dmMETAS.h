#pragma once
// The goals module as other subsystems see it: the realised values of a
// goal recomputed over a period. There is one shared instance; the goals
// library installs its own (RegistraFabricaDmMETAS). Until it does, the
// plain module recomputes nothing and answers 0.
#include <functional>
#include <memory>

#include "platform/os/DateTime.h"

class TdmMETAS {
 public:
  virtual ~TdmMETAS() = default;
  // Recomputes the realised values of the goal (every active goal for 0)
  // between inicio and fim, zeroing them first when asked; the flags say
  // the database kind. Answers the number of goals recomputed.
  virtual int CalculaMetas(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                           TDateTime inicio) {
    (void)codMeta; (void)limpaAntes; (void)semFiltro; (void)firebird; (void)oracle; (void)fim; (void)inicio;
    return 0;
  }
  int RecalculaRealizado(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                         TDateTime inicio) {
    return CalculaMetas(codMeta, limpaAntes, semFiltro, firebird, oracle, fim, inicio);
  }
};

using TFabricaDmMETAS = std::function<std::unique_ptr<TdmMETAS>()>;
namespace servicos_dmmetas {
inline TFabricaDmMETAS& Fabrica() {
  static TFabricaDmMETAS fabrica;
  return fabrica;
}
}  // namespace servicos_dmmetas
inline void RegistraFabricaDmMETAS(TFabricaDmMETAS fabrica) { servicos_dmmetas::Fabrica() = std::move(fabrica); }
// A goals module for one operation (the caller owns it).
inline std::unique_ptr<TdmMETAS> CriaDmMETAS() {
  if (servicos_dmmetas::Fabrica()) return servicos_dmmetas::Fabrica()();
  return std::make_unique<TdmMETAS>();
}
