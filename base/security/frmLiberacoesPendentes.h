#pragma once
// "Liberações Pendentes": the release requests still pending for a set of
// notes (header and item requests), shown before orders are invoiced.
#include <QString>

#include "base/tovT1Mod.h"

class QPushButton;
class TDBNavegador;
class TTovGrade;
namespace db {
class Query;
}

class TfrmLiberacoesPendentes : public TfTovr1Mod {
  Q_OBJECT
 public:
  explicit TfrmLiberacoesPendentes(QWidget* parent = nullptr);

  TDBNavegador* dbnPendentes = nullptr;  // first, prior, next, last
  TTovGrade* grdPendentes = nullptr;     // read only
  db::Query* queLiberacoes = nullptr;    // the list; "NUCHAVE IN (0)" names the notes
  QPushButton* btnSair = nullptr;        // "&Sair" (also Esc)

  // Lists the pending requests of the notes (numbers separated by commas,
  // groups of a thousand joined by ") OR NUCHAVE IN ("). With none, closes the
  // list and answers false without showing the window; otherwise shows it
  // modally and answers true. A text holding anything but such numbers is
  // refused.
  bool CarregaPendentes(const QString& notas);
  // The list without showing the window: true when some request is pending.
  bool AbrePendentes(const QString& notas);
  void btnSairClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// Creates the window, fills it, frees it; true when pending releases were
// found and shown.
bool MostraLiberacoesPendentes(const QString& notas);
