#pragma once
// "Informações de Nome de Arquivo": a folder and a file name. The caller sets
// the caption and the initial folder and name, shows the dialog modally and
// reads Diretorio() and Arquivo() afterwards. The folder starts at the
// program's temporary folder.
#include "base/TovOkCan.h"

class QLineEdit;
class QToolButton;

class TfrmNomeArqTexto : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmNomeArqTexto(QWidget* parent = nullptr);

  QLineEdit* ediDiretorio = nullptr;  // "Diretório (*):"
  QToolButton* btnDiretorio = nullptr;  // browse
  QLineEdit* ediArquivo = nullptr;    // "Arquivo:"

  QString Diretorio() const;
  void SetDiretorio(const QString& pasta);
  QString Arquivo() const;
  void SetArquivo(const QString& nome);

  // Refuses an empty folder or file name; ends the folder with the
  // platform's separator; closes with OK.
  void btnOKClick();
  void btnDiretorioClick();
};
