#pragma once
// "Conferência de Peso por Cód.Barra": an order's weighed products checked
// by bar codes and weight labels (conferenciaPeso.h); the window wires it.
#include "base/TovOkCan.h"
#include "base/servicos/IFrmConferencia.h"
#include "commercial/purchasing/conferenciaPeso.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QAction;

class TfrmConfereFLVJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfereFLVJanela(QWidget* parent = nullptr);
  confbarras::TConferenciaPeso Conf;
  QLineEdit* ediCodBarra;
  QPushButton *btnIncluir, *btnConfirmar, *btnLimpar, *btnSair;
  QTableWidget* griLinhas;
  QTableWidget* griResumo;
  QCheckBox *chkCortar, *chkDiferencas;
  QMenu* popLinhas;
  QAction *mnuZerarTodos, *mnuZerarProduto, *mnuSubtrair;

  // Prepares the order; false (after the message) when it cannot be
  // checked here.
  bool Conferir(qint64 nuNota);
  void LeCodigoBarra();
  void ediCodBarraChange(const QString& texto);
  void btnConfirmarClick();
  void btnLimparClick();
  void btnSairClick();
  void Atualiza();
};

class TfrmConfereFLVServico : public TfrmConfereFLV {
 public:
  using TfrmConfereFLV::TfrmConfereFLV;
  void ConferirPesos(qint64 nuNota) override;
};

void RegistraConfereFLV();
