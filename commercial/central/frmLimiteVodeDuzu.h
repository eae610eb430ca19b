#pragma once
// The weekly-limit window of the service central ("Limite Zuvo"): for one
// partner and the week (Sunday to Saturday) of a date, every product group
// of a given note that has a weekly limit, with the limit and the amount the
// partner consumed in that week. A data navigator moves over the list; what
// is typed, inserted or deleted there stays in the window's own copy and
// never reaches the database. Only "&Ok" is offered.
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmLimiteVodeDuzu.h"

class TDmTSI;
class TDBNavegador;
class TTovGrade;
namespace db {
class MemoryTable;
}

class TfrmLimiteVodeDuzuJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmLimiteVodeDuzuJanela(QWidget* parent = nullptr);
  ~TfrmLimiteVodeDuzuJanela() override;
  // One row per group: LIMCURVA_C "Limite", CONSUMIDO "Consumido",
  // DESCRGRUPOPROD "Grupo".
  db::MemoryTable* queLimiteZuvo = nullptr;
  TTovGrade* griLimite = nullptr;
  TDBNavegador* dbnLimite = nullptr;  // first ... cancel, no refresh
  // Fills the list with the partner's groups of the week of data that the
  // note's products belong to.
  void Carrega(TDmTSI& dm, qint64 nuNota, int codParc, const QDate& data);
  // The rows as the grid shows them, cells joined by "|" (tests, reading).
  QStringList TextoLinhas() const;
  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmLimiteVodeDuzuJanela&)> ExecutaModal;
};

class TfrmLimiteVodeDuzuCentral : public TfrmLimiteVodeDuzu {
 public:
  TfrmLimiteVodeDuzuCentral(TDmTSI& dm, QObject* dono) : TfrmLimiteVodeDuzu(dono), dm_(dm) {}
  void ExibeLimite(qint64 nuNota, int codParc, const QDate& data) override;

 private:
  TDmTSI& dm_;
};

// Installs the central's dialog as the weekly-limit service.
void RegistraLimiteVodeDuzu(TDmTSI& dm);
