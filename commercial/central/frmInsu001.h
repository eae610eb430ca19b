#pragma once
// "Exportação de Ped./Nota com suas dependências": the notes with every row
// they depend on as the text of the note export file, shown read-only,
// saved to a file or copied to the clipboard. The import tab is not built
// yet and stays hidden.
#include <QDialog>
#include <QList>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDmTSI;

class TfrmInsu001 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmInsu001(QWidget* dono = nullptr);
  QTabWidget* pgcPrincipal = nullptr;
  QWidget *tabExportar = nullptr, *tabImportar = nullptr;
  QLineEdit *ediNuNota = nullptr, *ediArquivo = nullptr;
  QPlainTextEdit* memExport = nullptr;
  QPushButton *btnLerBanco = nullptr, *btnSalvar = nullptr, *btnCopiar = nullptr;
  // Empty the text and the memory, export the notes, show the text.
  void ExportaNota(qint64 nuNota);
  void ExportaNotas(const QList<qint64>& notas);
  void btnLerBancoClick();
  void btnSalvarClick();
  void btnCopiarClick();
  // The hub's entry: the marked notes, the number locked when one.
  void PreparaParaNotas(const QList<qint64>& notas);

 private:
  QByteArray arquivo_;
  TDmTSI& dm_;
};
