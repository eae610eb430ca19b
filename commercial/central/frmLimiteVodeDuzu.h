#pragma once
// The weekly-limit dialog of the service central ("Limite Zuvo"): the
// partner's product groups of the week (Sunday to Saturday) of a date with
// their weekly limit and consumption.
#include <QDialog>
#include <functional>

#include "base/servicos/frmLimiteVodeDuzu.h"

class QTableWidget;
class TDmTSI;

class TfrmLimiteVodeDuzuJanela : public QDialog {
 public:
  explicit TfrmLimiteVodeDuzuJanela(QWidget* parent = nullptr);
  QTableWidget* grdGrupos = nullptr;  // "Grupo", "Descrição", "Limite", "Consumo"
  // Fills the grid with the partner's groups of the week of data.
  void Carrega(TDmTSI& dm, int codParc, const QDate& data);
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
