#pragma once
// The carrier's freight bill over several notes ("Conhecimento de Frete"):
// first the payable title in the financial movement window, then the notes with
// their freight share (the only editable column), apportioned by value or
// weight or typed, and OK writing title, links and notes at once.
#include <QList>
#include <functional>
#include <memory>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmConhecFrete.h"
#include "logistics/freight/conhecimentoFrete.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmConhecFreteDialogo : public TfTovPnl {
  Q_OBJECT
 public:
  explicit TfrmConhecFreteDialogo(TConhecimentoFrete& conhecimento, QWidget* parent = nullptr);
  // The financial panel: the bill's payable title in the financial
  // movement window, kept until the bill is confirmed.
  QWidget* panFinanceiro = nullptr;
  class TfrmMovFinFreteMultiplo* JanelaTitulo = nullptr;
  QPushButton *btnFinOK = nullptr, *btnFinCalcelar = nullptr;
  // The notes panel.
  QWidget* panGrid = nullptr;
  QTableWidget* griCab = nullptr;
  QLabel *labTotalNota = nullptr, *labTotalPeso = nullptr, *labTotalFrete = nullptr, *labVlrFrete = nullptr,
         *labProgresso = nullptr;
  QPushButton *btnRateaValor = nullptr, *btnRateaPeso = nullptr, *btnCancelar = nullptr, *btnOK = nullptr;
  void Prepara();
  void AceitaTitulo();  // btnFinOK
  void Confirma();      // btnOK
  qint64 NuFin = 0;
  static std::function<int(TfrmConhecFreteDialogo&)> ExecutaModal;

 private:
  void MostraNotas();
  void AtualizaTotalFrete();
  TConhecimentoFrete& cf_;
};

class TfrmConhecFreteJanela : public TfrmConhecFrete {
 public:
  using TfrmConhecFrete::TfrmConhecFrete;
  void CarregaNotas(const QList<qint64>& notas) override;
  int Exibe() override;

 private:
  std::unique_ptr<TConhecimentoFrete> cf_;
};
