#pragma once
// "Ordem de Carga": the load order (TGFORD) a note belongs to, read-only.
// The order is looked up in the company that keeps the load orders of the
// note's company (TGFEMP.CODEMPOC, else the company itself); an order
// without carrier, vehicle or region still shows.
#include "base/tovT1Mod.h"

class QLabel;
class QPlainTextEdit;
class QRadioButton;
namespace db {
class Query;
}

class TfrmConsultaOrdCarga : public TfTovr1Mod {
  Q_OBJECT
 public:
  explicit TfrmConsultaOrdCarga(QWidget* parent = nullptr);

  // Parameters EMPRESA (the note's company) and ORDEM (the load order).
  db::Query* dsetSingle = nullptr;
  QLabel *dbtEmpresa = nullptr, *dbtOrdemCarga = nullptr, *dbtDtInic = nullptr, *dbtDtPrevSaida = nullptr,
         *dbtHoraSaida = nullptr, *dbtTransportadora = nullptr, *dbtVeiculo = nullptr, *dbtRegiao = nullptr;
  QPlainTextEdit* memRoteiro = nullptr;
  QRadioButton *rdbFechada = nullptr, *rdbFracionada = nullptr, *rdbAberta = nullptr, *rdbSitFechada = nullptr;

  // Opens the order of the note's company and number and fills the screen.
  void Abre(qint64 empresa, qint64 ordemCarga);
  // Shows the controls for the current row.
  void MostraDados();
};

// Registers the window by its class name (program start).
void RegistraConsultaOrdCarga();
