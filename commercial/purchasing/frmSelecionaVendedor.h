#pragma once
// "Seleção do Vendedor": which seller the sales labels of the chosen
// products carry, from the finance module's seller list (CODVEND and its
// nickname). OK closes with OK; the field starts empty each time.
#include "base/TovOkCan.h"

class QComboBox;

class TfrmSelecionaVendedor : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmSelecionaVendedor(QWidget* parent = nullptr);
  QComboBox* pesVendedor = nullptr;
  void FormCreate() override;
  // Empties the seller field.
  void Limpa();
  // The chosen seller's code; 0 when none.
  int Codigo() const;
  // Chooses the seller of the code (tests, callers that know it).
  bool Escolhe(int codVend);
};
