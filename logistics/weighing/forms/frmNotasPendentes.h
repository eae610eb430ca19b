#pragma once
// "Notas Pendentes": the trucks weighed once that wait for their second
// weighing, entries and exits of the scale's companies; a double click
// chooses the note.
#include <functional>

#include "base/forms/tovr1.h"

class QAction;
class QPushButton;
class QTableWidget;
class TModeloMenu;

inline constexpr int kCodigoTelaNotasPendentes = 22301;

class TfrmNotasPendentes : public TfTovr1 {
  Q_OBJECT
 public:
  explicit TfrmNotasPendentes(QWidget* parent = nullptr);
  // Fills both lists; refusals of the companies' setting are raised.
  void AbreNotas();
  // "Excluir Pesagem...": the open weighing of the focused grid's note.
  void mnuExcluirClick();

  QTableWidget *griEntradas = nullptr, *griSaidas = nullptr;
  QPushButton* btnFechar = nullptr;
  QAction* mnuExcluir = nullptr;
  qint64 NotaEscolhida = 0;  // NUNOTA of the chosen note, entries and exits alike
  bool EhSaida = false;
  std::function<void()> aoEscolher;
};

void RegistraTelaNotasPendentes(TModeloMenu& modelo);
