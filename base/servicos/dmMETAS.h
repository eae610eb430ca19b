#pragma once
// The goals module as other subsystems see it: the realised values of a
// goal recomputed over a period, the budget commitments of a note and its
// check against them, and the window of a note's budget results. The goals
// library registers its module (RegistroDmMETAS); until it does, the plain
// module recomputes nothing, checks nothing and shows nothing.
#include <QObject>
#include <functional>
#include <memory>

#include "base/servicos/RegistroServico.h"
#include "platform/os/DateTime.h"

class TdmMETAS : public QObject {
 public:
  explicit TdmMETAS(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmMETAS")); }
  // Recomputes the realised values of the goal (every active goal for 0)
  // between inicio and fim, zeroing them first when asked; the flags say
  // the database kind. Answers the number of realised rows posted.
  virtual int CalculaMetas(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                           TDateTime inicio) {
    (void)codMeta; (void)limpaAntes; (void)semFiltro; (void)firebird; (void)oracle; (void)fim; (void)inicio;
    return 0;
  }
  int RecalculaRealizado(int codMeta, bool limpaAntes, bool semFiltro, bool firebird, bool oracle, TDateTime fim,
                         TDateTime inicio) {
    return CalculaMetas(codMeta, limpaAntes, semFiltro, firebird, oracle, fim, inicio);
  }
  // Checks the note against the approved budget commitments of the goals
  // of its TOP; raises on a mismatch.
  virtual void AtualizaMetasNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // The goal movements of a pending provision note or requisition.
  virtual void AtualizaPrevisaoMetas(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Rebuilds the budget commitments (TGMTRA) of the note.
  virtual void AtualizaCompromissoNota(qint64 nuNota) { Q_UNUSED(nuNota); }
  // Shows the budget results of the note's goal and period ("Resultados do
  // Orçamento"); the default has none to show.
  virtual void MostraSaldoMetas(qint64 nuNota) { Q_UNUSED(nuNota); }
};
using RegistroDmMETAS = TRegistroServico<TdmMETAS>;

using TFabricaDmMETAS = std::function<std::unique_ptr<TdmMETAS>()>;
namespace servicos_dmmetas {
inline TFabricaDmMETAS& Fabrica() {
  static TFabricaDmMETAS fabrica;
  return fabrica;
}
}  // namespace servicos_dmmetas
// A factory that wins over the registered module (tests stand in their own).
inline void RegistraFabricaDmMETAS(TFabricaDmMETAS fabrica) { servicos_dmmetas::Fabrica() = std::move(fabrica); }
// A goals module for one operation (the caller owns it).
inline std::unique_ptr<TdmMETAS> CriaDmMETAS() {
  if (servicos_dmmetas::Fabrica()) return servicos_dmmetas::Fabrica()();
  return RegistroDmMETAS::Nova();
}
