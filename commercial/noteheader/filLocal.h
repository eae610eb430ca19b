#pragma once
// The destination stock location of a transfer: shows the note's origin
// location ("Origem:", the lowest location of its items) and asks the
// destination ("Destino:"), which starts as the origin. Its caption is the
// commercial name of a location (DESCRLOCAL), "Local" when empty.
#include <functional>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;
class TDmTSI;
class TPesqDuplo;
namespace db {
class Query;
}

class TfilLocal : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilLocal(TDmTSI& dm, QWidget* parent = nullptr);

  QLabel* lblOrigem = nullptr;
  QLineEdit* edtOrigem = nullptr;    // "Origem:", read only
  QLabel* lblDestino = nullptr;
  TPesqDuplo* pesDestino = nullptr;  // "Destino:"
  db::Query* queLocais = nullptr;    // the location list (TGFLOC)

  // The origin of the note's items and the destination set to it; the
  // location list opened.
  void Prepara(qint64 nuNota);
  // OK: the destination must be an existing location.
  void btnOKClick();
  int Origem() const { return origem_; }
  int Destino() const;
  // The lowest origin location of the note's items (0 without items).
  static int LocalOrigemNota(TDmTSI& dm, qint64 nuNota);

  // Shows the dialog modally (tests replace it).
  static std::function<int(TfilLocal&)> ExecutaModal;

 private:
  TDmTSI& dm_;
  int origem_ = 0;
};
