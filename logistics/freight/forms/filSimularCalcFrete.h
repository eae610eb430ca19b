#pragma once
// The freight simulation window "Cálculo de Frete com escolha de
// Transportadora": the carrier tables offered for the load with their
// value, the carriers of the current table and its events. A double click
// on a table or a carrier takes that carrier and the table's value; OK stays
// disabled until a carrier is chosen.
#include <QList>
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFilSimularCalcFrete.h"
#include "logistics/freight/simulacaoFrete.h"

class QTableWidget;

class TfilSimularCalcFreteDialogo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfilSimularCalcFreteDialogo(QWidget* parent = nullptr);
  void Mostra(const QList<TTabelaSimulada>& tabelas, qint64 transpParceiro);
  // The current table's carrier row becomes the choice.
  void Escolhe();
  QTableWidget* griResult = nullptr;
  QTableWidget* griTransp = nullptr;
  QTableWidget* griCalc = nullptr;
  qint64 Transportadora = 0;
  num::Decimal ValorFrete;
  static std::function<int(TfilSimularCalcFreteDialogo&)> ExecutaModal;

 private:
  void MostraTabela(int linha);
  QList<TTabelaSimulada> tabelas_;
  qint64 transpParceiro_ = 0;
};

class TfilSimularCalcFreteJanela : public TfilSimularCalcFrete {
 public:
  using TfilSimularCalcFrete::TfilSimularCalcFrete;
  bool Simula(int codEmp, qint64 codParcDest, int codReg, double volume, double peso, double valor) override;
  qint64 Transportadora() const override { return transportadora_; }
  double ValorFrete() const override { return valor_.Valor(); }

 private:
  qint64 transportadora_ = 0;
  num::Decimal valor_;
};

// The freight windows the note header and the central reach.
void RegistraJanelasFrete();
