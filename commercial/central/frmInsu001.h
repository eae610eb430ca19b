#pragma once
// "Exportação de Ped./Nota com suas dependências": the notes with every row
// they depend on as the text of the note export file, shown read-only,
// saved to a file or copied to the clipboard. Its "Importar" tab reads such
// a file into this database (importaNota.h); TfrmImportNota shows that tab
// alone.
#include <QDialog>
#include <QList>

#include "commercial/central/importaNota.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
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

  // ---- the "Importar" tab ----------------------------------------------------------------
  // The tables to import (configuration tables unticked), the file's lines,
  // the differences of the last collision, the log.
  QListWidget* chkTabelas = nullptr;
  QPlainTextEdit *memImport = nullptr, *memErroPK = nullptr;
  QTableWidget* griImport = nullptr;
  QLineEdit* ediArquivoImp = nullptr;
  QPushButton *btnLerArquivo = nullptr, *btnColar = nullptr, *btnImportar = nullptr;
  void btnLerArquivoClick();
  void btnColarClick();
  // Imports the memo's lines (needs the insert and alter rights of the
  // form); a collision shows its differences in the grid.
  void btnImportarClick();
  // Writes the last collision's imported values over the stored row.
  void griImportDblClick();
  importacao::TColisao UltimaColisao;

 protected:
  void CriaAbaImportar();

 private:
  QByteArray arquivo_;
  TDmTSI& dm_;
};

// The import alone ("Importação de Ped./Nota com suas dependências"),
// opened by its class name.
class TfrmImportNota : public TfrmInsu001 {
  Q_OBJECT
 public:
  explicit TfrmImportNota(QWidget* dono = nullptr);
};

class TModeloMenu;
// The import's screen in the menu model and its class in the registry; the
// export window offered to the note header.
void RegistraTelaImportNota(TModeloMenu& modelo);
