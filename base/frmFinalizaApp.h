#pragma once
// Two small windows of the central data module: "Finalizando...", which
// counts down from 60 seconds before the program ends for lack of input
// (its one button keeps the program running), and "Informações do Caixa",
// which shows a cash register just opened for the user.
#include "base/TovOkCan.h"

class QLabel;
class QTimer;
class TTovDBEdit;
class TTovQuery;

class TfrmFinalizaApp : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmFinalizaApp(QWidget* parent = nullptr);

  // The base creation steps, then the counter at 60.
  void FormCreate() override;
  // Every second: shows the counter and counts down; after showing 0 the
  // window closes with the result Cancel.
  void Timer1Timer();
  int Contador() const { return contador_; }

  QLabel* labMensagem = nullptr;
  QLabel* labTempo = nullptr;
  QLabel* labSegundos = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  // Esc does nothing: the one button is not a cancel button.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int contador_ = 60;
  bool zeroMostrado_ = false;
};

class TfrmMostrarCaixa : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmMostrarCaixa(QWidget* parent = nullptr);
  void btnOKClick();

  TTovQuery* queTGFCAI = nullptr;
  QLabel* labNuCaixa = nullptr;
  QLabel* labUsuario = nullptr;
  QLabel* labConta = nullptr;
  QLabel* labSaldoInicial = nullptr;
  TTovDBEdit* ediNuCaixa = nullptr;
  TTovDBEdit* ediCodUsu = nullptr;
  TTovDBEdit* ediConta = nullptr;
  TTovDBEdit* ediSaldoInicial = nullptr;
};

// Shows the cash register's data (with `adiantamento` the balance reads as
// an advance); nothing when the register does not exist.
void MostraCaixa(int nuCaixa, bool adiantamento, QWidget* parent = nullptr);
