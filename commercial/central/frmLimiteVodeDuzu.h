#pragma once
// The weekly-limit window of the service central ("Limite Zuvo"): for one
// partner and the week (Sunday to Saturday) of a date, every product group
// of a given note that has a weekly limit, with the limit and the amount the
// partner consumed in that week. Only "&Ok" is offered.
#include <QDialog>
#include <functional>

#include "base/servicos/frmLimiteVodeDuzu.h"

class QTableWidget;
class TDmTSI;

class TfrmLimiteVodeDuzuJanela : public QDialog {
 public:
  explicit TfrmLimiteVodeDuzuJanela(QWidget* parent = nullptr);
  QTableWidget* grdGrupos = nullptr;  // "Limite", "Consumido", "Grupo"
  // Fills the grid with the partner's groups of the week of data that the
  // note's products belong to.
  void Carrega(TDmTSI& dm, qint64 nuNota, int codParc, const QDate& data);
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
