#pragma once
// "Conferência de Pedidos por Local": one order's items of a stock location
// (or group of locations) checked by typing, ticking or reading codes; OK
// records one check (conferenciaLocal.h). The window wires it.
#include "base/TovOkCan.h"
#include "base/servicos/frmConfPedLocal.h"
#include "commercial/purchasing/conferenciaLocal.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmConfPedLocalJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfPedLocalJanela(QWidget* parent = nullptr);
  confbarras::TConferenciaLocal Conf;
  QLineEdit* pesLocal;
  QPlainTextEdit* memObs;
  QPushButton *btnAplicar, *btnIncluir, *btnFim;
  QWidget* pnlCodBarra;
  QLineEdit *ediCodBarra, *ediQuantidade, *ediControle;
  QLabel* lblDevolucao;
  QTableWidget* gri1;
  QMenu* popMenu;
  QAction *mnuDevolucao, *mnuZerarTodos, *mnuModelo;
  bool Visualizacao = false;

  // Prepares the order (nuConf 0: a new check; another: that check shown).
  void Prepara(qint64 nuNota, int nuConf);
  void btnAplicarClick();
  void btnIncluirClick();
  void DigitaQuantidade(int linha, const QString& texto);
  void mnuDevolucaoClick();
  void btnOKClick(bool fim = false);
  void Atualiza();

 private:
  bool preenchendo_ = false;
};

class TfrmConfPedLocalServico : public TfrmConfPedLocal {
 public:
  using TfrmConfPedLocal::TfrmConfPedLocal;
  bool ConferirPorLocal(qint64 nuNota, int nuConf) override;
};

void RegistraConfPedLocal();
