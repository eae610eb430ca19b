#pragma once
// "Documentos Anexados": the documents attached to a record (TSIATA rows
// naming a file by its path). Lists, adds, edits and deletes them and opens
// a file with the program associated with it, after the user confirms;
// programs and scripts are never opened.
#include "base/TovOkCan.h"

namespace db {
class Query;
}
class TTovGrade;
class QToolButton;

class TfrmAnexos : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmAnexos(QWidget* parent = nullptr);

  // Binds the list to the record (kind, code, sequence) and opens it.
  void AbreAnexos(qint64 codigo, const QString& tipo, int sequencia);
  // The "..." of the ARQUIVO cell: a file dialog in the current path's folder.
  void EscolheArquivo();
  // Opens the current row's file (double click, btnVisualizar).
  void btnVisualizarClick();
  // Answers whether the window may close (asks about pending changes).
  bool PodeFechar();

  db::Query* queAnexos = nullptr;
  TTovGrade* DBGridAta = nullptr;
  QToolButton* btnVisualizar = nullptr;

 public slots:
  void done(int resultado) override;

 private:
  qint64 codigo_ = 0;
  QString tipo_;
  int sequencia_ = 0;
  bool inserindo_ = false;
};

