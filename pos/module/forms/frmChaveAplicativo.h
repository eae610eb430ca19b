#pragma once
// The passphrase of the point of sale's signing key, asked at the first
// start of a station: a new key's passphrase typed twice, or the passphrase
// of the key the database already holds.
#include <QString>

#include "base/TovOkCan.h"

class QLabel;
class QLineEdit;

class TfrmChaveAplicativo : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmChaveAplicativo(bool nova, QWidget* parent = nullptr);

  QLabel* lblTexto = nullptr;
  QLineEdit* ediSenha = nullptr;
  QLineEdit* ediConfirma = nullptr;

  // Refuses a new passphrase shorter than 8 characters, with characters the
  // file's code page lacks, or that differs from its confirmation.
  void btnOKClick();
  QString Senha() const;

 private:
  bool nova_;
};

namespace pos {
// Makes the dialog the window in which the point of sale asks for the
// passphrase of its signing key.
void RegistraJanelaChaveAplicativo();
}  // namespace pos
