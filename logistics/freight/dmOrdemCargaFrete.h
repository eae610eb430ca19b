#pragma once
// The load-order freight: the route of a load order's notes over the
// distance register, the vehicle's freight formula over the trip totals,
// the apportionment of the freight over the notes, and the vehicle events
// the formulas reach through "OCEvento" and "CalcEvento". Registered behind
// base/servicos/IDmOrdemCarga.h.
//
// The whole calculation is one transaction (a savepoint inside a caller's)
// under the load order's row lock: a refusal leaves nothing changed, and of
// two sessions computing the same load order the second finds it computed.
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/servicos/IDmOrdemCarga.h"
#include "base/servicos/RegistroServico.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class Connection;
class DataSet;
class MemoryTable;
class Query;
}  // namespace db

// Asks the user for a missing distance between two stops (partners 0 for a
// city pair, cities 0 for a partner pair) and stores it in TSIDIS; true
// when one was registered. The default registers none.
class TPedeDistancia : public QObject {
 public:
  explicit TPedeDistancia(QObject* dono = nullptr) : QObject(dono) {}
  virtual bool PedeDistancia(qint64 parcOrig, qint64 parcDest, int cidDest, int cidOrig) {
    Q_UNUSED(parcOrig); Q_UNUSED(parcDest); Q_UNUSED(cidDest); Q_UNUSED(cidOrig);
    return false;
  }
};
using RegistroPedeDistancia = TRegistroServico<TPedeDistancia>;

// The trip totals offered to the freight formulas (dataset "Totais").
struct TTotaisFrete {
  QString Rota;
  int QtdNF = 0, QtdParceiro = 0;
  double Distancia = 0;
  num::Decimal PesoCab, PesoIte, Valor;
};

class TdmOrdemCargaFrete : public TdmOrdemCarga {
 public:
  explicit TdmOrdemCargaFrete(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmOrdemCargaFrete() override;

  // The header's entry: kind 3 takes the load order's manual value, any
  // other the vehicle formula; apportioned by item gross weight.
  void CalculaFreteNota(qint64 nuNota, qint64 ordemCarga, int modo) override;
  // modo: 0 by item gross weight, 1 by note value, 2 by per-note formula.
  void CalculaFrete(qint64 nuNota, int modo, int tipo);

  // Distances (km) from the register; a missing one is asked for.
  double Distancia(qint64 parcOrig, qint64 parcDest, int cidOrig, int cidDest);
  double DistanciaCidades(int cidOrig, int cidDest);
  double DistanciaParceiros(qint64 parcOrig, qint64 parcDest);

  // Formulas over the trip datasets (vehicle, load order, totals, vehicle
  // totals); a blank text is 0.
  double AvaliaFormula(const QString& formula);
  double CalculaFormulaFrete();
  // Evaluates every event of the table not yet calculated (VLRCALCULADO 0)
  // and stores its value; the table becomes the current event table.
  void CalculaEventos(db::DataSet& eventos);
  double AvaliaFormulaEventos(const QString& formula);
  // The vehicle and month end the "OCEvento" rows are read for.
  void PreparaEventosVeiculo(qint64 codVeiculo, TDateTime data);
  double ValorEventoVeiculo(int codEvento);
  double ValorCalcEvento(int codEvento);

  const TTotaisFrete& Totais() const { return totais_; }
  // Called after the checks read without a lock, before the calculation's
  // transaction (two workstations meet there in the tests).
  std::function<void()> AntesDeGravar;
  bool RecalcCustoFrete = false, DespEmpCalcFret = false;
  // The cost recomputation after a freight change (RECALCCUSTOFRET); tests
  // see which notes it is given.
  std::function<void(const QList<qint64>& notas)> RecalculaCustos;

 private:
  db::Connection& C();
  QList<QVariantMap> LeNotas(qint64 nuNota, int codEmp, qint64 ordemCarga);
  void MontaRota(const QList<QVariantMap>& notas, const QVariantMap& ordem, const QString& tipDist);
  double Perna(const QString& tipDist, qint64 parcOrig, qint64 parcDest, int cidOrig, int cidDest);
  void RateiaFrete(const QList<QVariantMap>& notas, int modo, num::Decimal total, const QString& tipDist,
                   const QVariantMap& ordem);
  void PreparaDataSets(qint64 codVeiculo, int codEmp, qint64 ordemCarga, TDateTime dtNeg);
  void PoeTotais();
  int EmpresaPar(int codEmp) const;

  TDmTSI& dm_;
  TTotaisFrete totais_;
  QString formula_, tipDistFormula_;
  std::unique_ptr<db::Query> veiculo_, ordem_, totaisVeiculo_;
  std::unique_ptr<db::MemoryTable> totaisDs_;
  db::DataSet* eventos_ = nullptr;
  qint64 veiculoEventos_ = 0;
  TDateTime refEventos_ = 0;
  QSet<int> avaliandoVeiculo_, avaliandoTabela_;
};

// Registers the freight module behind the load-order service and the two
// report functions for as long as it lives.
void RegistraDmOrdemCargaFrete(TDmTSI& dm);
