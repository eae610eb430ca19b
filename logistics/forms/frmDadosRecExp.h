#pragma once
// The dock dialog ("Dados para Recebimento" / "Dados para Separação"): the
// date, a free dock of the asked kind and, when the operation asks for an
// agenda, the vehicle and the carrier. "&Confirmar" checks what was typed
// and that the dock is not in use before it closes; the send reserves it.
#include <functional>

#include "base/TovOkCan.h"
#include "base/servicos/IFrmDadosRecExp.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TdmWMSArmazem;

class TfrmDadosRecExpJanela : public TfTovOkCan {
  Q_OBJECT
 public:
  TfrmDadosRecExpJanela(TdmWMSArmazem& wms, QWidget* parent = nullptr);
  // Prepares the controls for the kind ("R" receiving, other separation).
  void Prepara(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC,
               qint64 ordemCarga, const QString& pedido);
  // The checks of "&Confirmar"; the dialog closes only when they pass.
  void Confirma();

  QComboBox* pesDoca = nullptr;
  QLineEdit* calData = nullptr;
  QLineEdit* pesCODVEICULO = nullptr;
  QLineEdit* pesCODPARCTRANSP = nullptr;
  QLineEdit* ediOC = nullptr;
  QLineEdit* pesPedido = nullptr;
  QCheckBox* chkSelecao = nullptr;
  QLabel* lblData = nullptr;
  QLabel* lblDoca = nullptr;
  QLabel* lblVeiculo = nullptr;
  QLabel* lblTransp = nullptr;
  QLabel* lblOC = nullptr;
  QLabel* lblPedido = nullptr;

  int CodDoca = 0;
  TDateTime Data = 0;
  int CodVeiculo = 0;
  int CodParcTransp = 0;

  // Shows the dialog modally (tests replace it).
  static std::function<int(TfrmDadosRecExpJanela&)> ExecutaModal;

 private:
  TdmWMSArmazem& wms_;
  bool mostraTransporte_ = false;
  int codEmpOC_ = 0;
  qint64 ordemCarga_ = 0;
};

// The dialog as the warehouse module asks for it.
class TfrmDadosRecExpWMS : public TfrmDadosRecExp {
 public:
  using TfrmDadosRecExp::TfrmDadosRecExp;
  bool Exibe(const QString& tipo, bool mostraTransporte, bool todosItens, bool balcao, int codEmpOC, qint64 ordemCarga,
             const QString& pedido) override;
};

// Installs the warehouse's dialogs (dock, errors, volumes).
void RegistraJanelasWMS();
