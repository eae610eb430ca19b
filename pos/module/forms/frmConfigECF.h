#pragma once
// "Configurações ECF": the station's fiscal-printer settings (brand, port,
// folder, access mode, detail-tape memory, log, low-paper warning, response
// time, emulator, additional coupon). The rules are TConfigEcf's; the dialog
// shows them and applies its control rules as the operator changes a box.
#include "base/TovOkCan.h"
#include "pos/module/configEcf.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

class TfrmConfigECF : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmConfigECF(QWidget* parent = nullptr);

  QComboBox* cmbMarca = nullptr;
  QComboBox* cmbPorta = nullptr;
  QLineEdit* ediPath = nullptr;
  QToolButton* btnPath = nullptr;
  QGroupBox* grpAcesso = nullptr;
  QCheckBox* chkLocal = nullptr;
  QCheckBox* chkRede = nullptr;
  QCheckBox* chkServidor = nullptr;
  QCheckBox* chkCliente = nullptr;
  QCheckBox* chkMFD = nullptr;
  QCheckBox* chkLog = nullptr;
  QCheckBox* chkPoucoPapel = nullptr;
  QSpinBox* spiTempoResp = nullptr;
  QCheckBox* chkEmulador = nullptr;
  QCheckBox* chkCupomAdicional = nullptr;
  QCheckBox* chkSimulador = nullptr;  // the program's simulated printer

  // The stored settings into the controls; a station never configured takes
  // them from a vendor file first, else says how to configure it.
  void CarregaConfiguracao();
  void SalvaConfiguracao(bool mensagem);
  void ValidaConfiguracao();
  // The driver's settings record of the stored settings.
  static void CarregaParametros(TEcfParams& params);
  void btnOKClick();

  // The controls as a configuration, and back.
  TConfiguracaoEcf Configuracao() const;
  void Mostra(const TConfiguracaoEcf& c);

 private:
  void MarcaAlterada();
  void Regra(void (*regra)(TConfiguracaoEcf&));
  bool mostrando_ = false;
};

class TModeloMenu;
namespace pos {
// The menu entries of the printer's settings and of the library check.
void RegistraTelasEcf(TModeloMenu& modelo);
}  // namespace pos
