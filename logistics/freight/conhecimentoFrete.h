#pragma once
// A carrier's freight bill over several notes: the notes (freight not
// included in the price), their apportionment by value or weight, and the
// confirmation that writes the payable title, links each note to it
// (TGFFNF) and stores the notes' freight, all in one transaction.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "platform/num/Decimal.h"

class TDmTSI;

struct TNotaConhecimento {
  qint64 NuNota = 0, NumNota = 0, CodParc = 0, CodParcTransp = 0, NumCF = 0;
  int CodEmp = 0, CodNat = 0;
  QString NomeParc;
  num::Decimal VlrNota, Peso, VlrFrete;
};

class TConhecimentoFrete {
 public:
  explicit TConhecimentoFrete(TDmTSI& dm) : dm_(dm) {}
  // Loads the notes in NUNOTA order with their freight cleared, the totals
  // and the title already linked to any of them; the first note must have a
  // carrier.
  void CarregaNotas(const QList<qint64>& notas);
  QList<TNotaConhecimento> Notas;
  num::Decimal TotalNota, TotalPeso;
  qint64 NuFinExistente = 0;
  // The bill's value (the title's VLRDESDOB).
  num::Decimal Valor;

  // Each note's share of the value rounded to cents; the last note takes
  // what rounding left.
  void RateiaPorValor() { Rateia(false); }
  void RateiaPorPeso() { Rateia(true); }
  num::Decimal TotalFrete() const;

  // Writes the title (a new one with the given columns when none is linked,
  // number claimed), the links and the notes' freight in one transaction;
  // answers the title's NUFIN. Refused when the notes' freight does not add
  // up to the bill, or a note is linked to another title.
  // With RECALCCUSTOFRET the notes' costs are computed again after the
  // commit (a failure there leaves the bill written and is raised).
  qint64 Confirma(const QVariantMap& titulo);
  // The same with the title written by `gravaTitulo` inside the
  // transaction (it answers the title's NUFIN).
  qint64 ConfirmaComTitulo(const std::function<qint64()>& gravaTitulo);
  std::function<void()> AntesDeGravar;  // before the transaction (tests)
  // The cost recomputation's progress texts (empty: done).
  std::function<void(const QString&)> ProgressoCusto;

 private:
  void Rateia(bool porPeso);
  TDmTSI& dm_;
};
