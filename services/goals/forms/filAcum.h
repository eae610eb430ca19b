#pragma once
// "Resultados do Orçamento": the budget, its changes, what was realised and
// committed, the balance and what awaits confirmation of the budget goal a
// note touches, for its period and for the year.
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFilAcum.h"
#include "services/goals/resultadoOrcamento.h"

class QLabel;
class QFrame;

class TfilAcumJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilAcumJanela(QWidget* parent = nullptr);
  // Fills the window for the note.
  void MostraSaldoMetas(qint64 nuNota);
  void Mostra(const metasReal::TResultadoOrcamento& r);
  // The modal run (tests drive the window instead).
  static std::function<int(TfilAcumJanela&)> ExecutaModal;

  QLabel *labPeriodo = nullptr, *labAno = nullptr, *labMeta = nullptr;
  QLabel *labVlrPrev = nullptr, *labVlrSuplem = nullptr, *labVlrAntecip = nullptr, *labVlrTransf = nullptr,
         *labVlrTransfSaldo = nullptr, *labVlrReal = nullptr, *labVlrComprom = nullptr, *labVlrSaldo = nullptr,
         *labVlrPend = nullptr;
  QLabel *labVlrPrevAno = nullptr, *labVlrSuplemAno = nullptr, *labVlrAntecipAno = nullptr, *labVlrTransfAno = nullptr,
         *labVlrTransfSaldoAno = nullptr, *labVlrRealAno = nullptr, *labVlrCompromAno = nullptr, *labVlrSaldoAno = nullptr,
         *labVlrPendAno = nullptr;
  QFrame* bevAno = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// The service the note header and the release frame call.
class TFilAcumServico : public TfilAcum {
 public:
  using TfilAcum::TfilAcum;
  void MostraSaldoMetas(qint64 nuNota) override;
};

// Registers the service.
void RegistraFilAcum();
