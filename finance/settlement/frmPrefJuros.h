#pragma once
// "Preferências para o Cálculo de Juros": the days of grace, the fine
// percentage, the interest rate and simple or compound interest, as the
// system parameters every user's write-offs read. Saving needs the change
// right of the parameters window, writes every row of each key (general and
// users') in one transaction, creates no key, and logs old and new values.
// In the collection-management mode a per-user option is added.
#include <functional>

#include "base/TovOkCan.h"
#include "platform/num/Decimal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class TCalculadoraEdit;
class TDmTSI;

namespace prefJuros {
struct TValores {
  qint64 dias = 0;
  int escolha = 0;  // the position in the list ("Simples", "Composto", "Ambos")
  num::Decimal multa, taxa;
};
// Writes the values (the JUROSIMPLESCP row when usaCP, else JUROSIMPLES).
void Grava(TDmTSI& dm, const TValores& v, bool usaCP);
QString MsgProibido();
}  // namespace prefJuros

class TfrmPrefJuros : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmPrefJuros(QWidget* parent = nullptr);

  QSpinBox* spiDias = nullptr;
  TCalculadoraEdit *calMulta = nullptr, *calTaxa = nullptr;
  QComboBox* cboJuroS = nullptr;
  QLabel *lblJuroS = nullptr, *lblTaxa = nullptr;
  QCheckBox* chkMostraTela = nullptr;
  bool GerenciaCobranca = false;

  void FormCreate() override;
  void PreparaGerenciaCobranca();
  void cboJuroSChange();
  void btnOKClick();
  static std::function<int(TfrmPrefJuros&)> ExecutaModal;

 private:
  bool usaCP_ = false;
};

void RegistraPrefJuros();
