#pragma once
// The program's own read-only viewer of a text file (the import log, say),
// for a desktop that has no program for it. The file is read as
// Windows-1252 and shown from its end, where the newest lines are; it is
// never written.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace ui {

class TVisualizadorTexto : public QDialog {
  Q_OBJECT
 public:
  // Reads the file at once; throws Exception when it cannot be read.
  explicit TVisualizadorTexto(const QString& arquivo, QWidget* parent = nullptr);

  QPlainTextEdit* memTexto = nullptr;
  QPushButton* btnFechar = nullptr;
};

}  // namespace ui
