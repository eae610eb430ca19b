#pragma once
// "Áreas de Plantio": a rural producer's planting areas, registered here
// (name, tenure, unit, total and cultivated area, land registry data,
// value), with the cultures planted in the current area shown read-only
// below. The partner card shows it through TfrmCFCVisPR, whose partner box
// is hidden and which reads the areas again each time it is shown.
#include "base/forms/tovrSubForm.h"
#include "commercial/partners/folhaFicha.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
class TDBNavegador;
class TfrmPesq;

class TfrmVisitaPrRural : public TfTovrSubForm {
  Q_OBJECT
 public:
  explicit TfrmVisitaPrRural(QWidget* parent = nullptr);

  QGroupBox* pnlParceiro = nullptr;
  QPushButton* btnAplicar = nullptr;
  // The tenure's three kinds, the list the grid edits TIPAREA with.
  QComboBox* cmbTipArea = nullptr;
  TDBNavegador* dbnAreas = nullptr;
  TTovGrade* griCultura = nullptr;
  TTovQuery *queCultura = nullptr, *queSafra = nullptr, *queUnidades = nullptr;
  qint64 CodParc = 0;
  QString OrdemCultura = QStringLiteral("CODPROD");
  bool OrdemCulturaAscendente = true;
  bool UsaControle = false;
  // Select items of the user-defined extra columns of the cultures.
  QStringList ExtrasCultura;

  // Hides the partner box, keeps the partner and opens its areas (also for
  // the same partner).
  void CarregaAreas(qint64 codParc);
  void AbreAreas();
  void AbreCulturas();
  virtual void ReabreQuery();
  // The navigator's refresh: the areas are opened again with the controls
  // disabled while they are read.
  void dbnAreasRefreshClick();
  // The button of the unit's cell (also Ctrl+Enter in the grid): the search
  // window over the units; on OK the area is put in edit with the chosen
  // unit. True when a unit was stored.
  bool gri1EditButtonClick(const QString& campo);
  // How the search window is shown (tests answer without a person).
  static std::function<int(TfrmPesq&)> MostraPesquisa;
  void griCulturaTitleClick(const QString& coluna);

  void dsetSingleAfterInsert() override;
  void dsetSingleBeforePost() override;
  void dsetSingleAfterPost() override;
};

// The card's variant: after a new area it reads the area list once more.
class TfrmCFCVisPR : public TFolhaFicha {
  Q_OBJECT
 public:
  explicit TfrmCFCVisPR(QWidget* dono);
  TfrmVisitaPrRural* Areas = nullptr;
  db::DataSet* FonteDados() override;

 protected:
  void CarregaDados(bool porMatriz, qint64 matriz, qint64 parceiro) override;
  void showEvent(QShowEvent* e) override;

 private:
  bool lido_ = false;
};

void RegistraFolhaAreas();
