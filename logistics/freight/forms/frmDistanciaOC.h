#pragma once
// "Assistente para cadastro de distância": asked for a distance missing
// from the register between two stops, the user picks a city pair or a
// partner pair (a side whose codes are both 0 is not offered) and types the
// distance, stored as a TSIDIS row.
#include <functional>

#include "base/TovOkCan.h"
#include "logistics/freight/dmOrdemCargaFrete.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class TfrmDistanciaOCDialogo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmDistanciaOCDialogo(QWidget* parent = nullptr);
  void Prepara(qint64 parcOrig, qint64 parcDest, int cidDest, int cidOrig);
  void btnCidadeClick();
  void btnParceiroClick();
  // Stores the row; "Distância deve ser informada." without a distance.
  void Grava();
  QStackedWidget* pagDistancia = nullptr;
  QWidget *tbsPergunta = nullptr, *tbsCadastro = nullptr, *panParceiro = nullptr, *panCidade = nullptr;
  QLabel* labPergunta = nullptr;
  QPushButton *btnCidade = nullptr, *btnParceiro = nullptr;
  QLineEdit* calDESCMAX = nullptr;
  QPlainTextEdit* memOBS = nullptr;
  static std::function<int(TfrmDistanciaOCDialogo&)> ExecutaModal;

 private:
  qint64 parcOrig_ = 0, parcDest_ = 0;
  int cidOrig_ = 0, cidDest_ = 0;
  QLabel *labParceiros_ = nullptr, *labCidades_ = nullptr;
};

class TfrmDistanciaOC : public TPedeDistancia {
 public:
  using TPedeDistancia::TPedeDistancia;
  bool PedeDistancia(qint64 parcOrig, qint64 parcDest, int cidDest, int cidOrig) override;
};
