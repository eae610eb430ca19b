#pragma once
// "Aprovações/Reprovações": the approvals and refusals of a title or of a
// note, read only: the goal-approval transactions (TGMTRA) and the
// releases (TSILIB) with the user who decided, the date, the state, the
// value and the remark. Registered as the implementation of the
// approvals-history service.
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFilAprovReprov.h"

class TTovGrade;
namespace db {
class Query;
}

class TdlgAprovReprov : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TdlgAprovReprov(QWidget* parent = nullptr);
  TTovGrade* griHistorico = nullptr;
  db::Query* queHistorico = nullptr;
  // Reads the history of the title (nuFin) or of the note (nuNota); 0 for
  // the key not used.
  void Carrega(qint64 nuFin, qint64 nuNota);
  // The state's text: "Aprovado", "Reprovado", else "Pendente".
  static QString TextoStatus(const QString& status);
  // How the dialog is shown (tests answer without a person).
  static std::function<int(TdlgAprovReprov&)> ExecutaModal;
};

class TfilAprovReprovFinanceiro : public TfilAprovReprov {
 public:
  using TfilAprovReprov::TfilAprovReprov;
  void ExibeHistorico(qint64 nuFin, qint64 nuNota) override;
};

// Registers the implementation (program start, tests).
void RegistraAprovReprov();
