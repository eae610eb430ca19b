#pragma once
// "Permissões de acessos": the options of the rights listing of the current
// user (or group) or of all, and its preview.
#include "base/TovOkCan.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class TfrmImpAcesso : public TfTovOkCan {
  Q_OBJECT
 public:
  // A group listing when usuario is 0.
  TfrmImpAcesso(QWidget* parent, int grupo, int usuario);

  QGroupBox* rgpImprimir = nullptr;          // " Imprimir: "
  QRadioButton* rbtAtual = nullptr;          // "Usuário atual" / "Grupo atual"
  QRadioButton* rbtTodos = nullptr;          // "Todos os usuários" / "Todos os grupos"
  QCheckBox* chkAutorizados = nullptr;       // "Imprimir somente os autorizados"
  QLineEdit* ediOpcao = nullptr;             // "Opção a ser Impressa:"
  QPushButton* btnVisualizar = nullptr;      // "&Visualizar"

  int Grupo = 0, Usuario = 0;
  QStringList Linhas;  // the last listing built

  // Builds the listing and shows it in the program's text viewer.
  void btnVisualizarClick();
};
