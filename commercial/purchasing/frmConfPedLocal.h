#pragma once
// "Conferência de Pedidos por Local": one order's items of a stock location
// (or group of locations) checked by typing, ticking or reading codes; OK
// records one check (conferenciaLocal.h). The window wires it.
#include "base/TovOkCan.h"
#include "base/servicos/IFrmConfPedLocal.h"
#include "commercial/purchasing/conferenciaLocal.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TPesqEdit;
class TNavegadorGrade;

class TfrmConfPedLocalJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfPedLocalJanela(QWidget* parent = nullptr);
  ~TfrmConfPedLocalJanela() override;
  confbarras::TConferenciaLocal Conf;
  TPesqEdit* pesLocal;        // the location: code, with its description beside
  QLineEdit* edtDescrLocal;
  QPlainTextEdit* memObs;
  QPushButton *btnAplicar, *btnIncluir, *btnFim;
  QWidget* pnlCodBarra;
  QLineEdit *ediCodBarra, *ediQuantidade, *ediControle;
  QLabel* lblDevolucao;
  QWidget* pnlUltima;           // the order's last check (VORDALINE)
  QLabel *lblUsuario, *lblUltima;
  QLabel* lblControle;
  QTableWidget* gri1;
  TNavegadorGrade* navLocal;
  QMenu* popMenu;
  QAction *mnuDevolucao, *mnuZerarTodos, *mnuModelo;
  bool Visualizacao = false;

  // Prepares the order (nuConf 0: a new check; another: that check shown).
  void Prepara(qint64 nuNota, int nuConf);
  void btnAplicarClick();
  void btnIncluirClick();
  void DigitaQuantidade(int linha, const QString& texto);
  void mnuDevolucaoClick();
  // A click on a column title: the sort column (again: the direction),
  // after the question, and the items loaded again.
  void OrdenaPorTitulo(int coluna);
  void mnuModeloClick();
  void btnOKClick(bool fim = false);
  void Atualiza();

 private:
  void PintaTitulos();
  bool preenchendo_ = false;
  bool ultimaConferencia_ = false;  // VORDALINE
  QString localLido_, ordemLida_;   // the settings as read
};

class TfrmConfPedLocalServico : public TfrmConfPedLocal {
 public:
  using TfrmConfPedLocal::TfrmConfPedLocal;
  bool ConferirPorLocal(qint64 nuNota, int nuConf) override;
};

void RegistraConfPedLocal();
