#pragma once
// "Configurações do email": the logged user's mail account (read-only) and,
// per user, the SMTP port and the number of addresses sent per message,
// kept in the TSIPAR row "MAILSMTP" (TEXTO: the port on the first line, the
// quantity on the second).
#include <memory>

#include "base/TovOkCan.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
namespace db {
class Query;
}

class TfrmMailConfig : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmMailConfig(QWidget* parent = nullptr);
  ~TfrmMailConfig() override;

  QTabWidget* pgcConfig = nullptr;
  QWidget* tabConta = nullptr;
  QWidget* tabServidor = nullptr;
  QLineEdit* edtNome = nullptr;
  QLineEdit* edtOrganizacao = nullptr;
  QLineEdit* edtEmail = nullptr;
  QLineEdit* edtResponderPara = nullptr;  // hidden
  QSpinBox* spnQuantidade = nullptr;
  QLineEdit* edtServidor = nullptr;
  QLineEdit* edtConta = nullptr;
  QSpinBox* spnPorta = nullptr;
  QComboBox* cmbAutenticacao = nullptr;
  QCheckBox* chkConfirmacao = nullptr;
  std::unique_ptr<db::Query> queMailSMTP;

  // Reads the settings row (the user's own, else the general row of user 0)
  // and shows it with the account of the logged user.
  void CarregaConfiguracao();
  // Writes port and quantity into the user's own row (created when he has
  // none; user 0 writes the general row) and closes with OK.
  void btnOKClick();
  int Porta() const;
  int Quantidade() const;
  // The user the shown row belongs to (-1 when there is none).
  int CodUsuLinha() const { return codUsuLinha_; }

  // Port (25 when not a number) and quantity (1 when not a number) of a
  // TEXTO value.
  static void LeTexto(const QString& texto, int& porta, int& quantidade);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void AbreLinha(int codUsu);
  int codUsuLinha_ = -1;
};
