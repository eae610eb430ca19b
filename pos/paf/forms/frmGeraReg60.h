#pragma once
// "Arquivo Sintegra Tipo 60": the printer's type-60 records of a month
// written into a file with the month's signed electronic files, or a file
// of type-60 records imported day by day into the Z reductions, after which
// the imported days are completed by hand.
#include "base/TovOkCan.h"
#include "pos/paf/registros60.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmGeraReg60 : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmGeraReg60(QWidget* parent = nullptr);

  QSpinBox* seMes = nullptr;
  QSpinBox* seAno = nullptr;  // four digits; two typed digits read as 20yy
  QGroupBox* rgTipo = nullptr;
  QRadioButton* tipoResumida = nullptr;
  QRadioButton* tipoCompleta = nullptr;
  QGroupBox* rgOrigem = nullptr;
  QRadioButton* origemImpressora = nullptr;
  QRadioButton* origemArquivo = nullptr;
  QLineEdit* ediCaminho = nullptr;
  QLineEdit* ediNome = nullptr;
  QLabel* lblNome = nullptr;
  QPushButton* btnArquivo = nullptr;
  QLabel* lblArquivos = nullptr;

  void rgOrigemClick();
  void gruTipoMemoriaExit();
  // Chooses the file to import (its folder and its name).
  void ediNomeAfterDialog(const QString& arquivo);
  void btnOKClick();
  // The last import (its per-day outcome).
  paf::TImportacao60 Importacao;
  // Opens the complementary-data dialog for the imported range; tests
  // replace it.
  std::function<void(int inicial, int final_, int codMaq, int codEmp)> AbreComplemento;
  // Signing errors of the month's electronic files, reported at the end.
  QStringList ErrosAssinatura;

 private:
  int Ano() const;
  void GeraDaImpressora(const QString& caminho, const QString& tipo, int codEmp);
  bool importa_ = false;
};
