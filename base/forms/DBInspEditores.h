#pragma once
// The editors of the record panel's rows, made and bound in one place:
// CriaEditorInspetor makes the editor of a kind, LigaEditorInspetor binds it
// to its row's field and AplicaFixoEditor shows it fixed (read-only, no tab
// stop, button-face colour) or free. The spin and product-control kinds use
// the plain data-aware stand-ins below.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "base/componentes/TovEdit.h"
#include "base/forms/DBInspTipos.h"

class TDBLine;

// Data-aware drop-down list: shows the item of the field's value (through
// Values when given) and writes the chosen item's value at once.
class TDBComboInspetor : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBComboInspetor(QWidget* parent = nullptr);
  void SetDataSet(db::DataSet* dataSet) { link_->SetDataSet(dataSet); }
  void SetDataField(const QString& campo) { link_->SetDataField(campo); }
  TLigacaoCampo* Link() const { return link_; }
  void SetItens(const QStringList& itens, const QStringList& valores);
  // The value of the item shown (its text without a value list).
  QString Valor() const;
  void SetValor(const QString& valor);
  bool ReadOnly = false;

 private:
  void Mostra();
  void Escolheu(int indice);
  TLigacaoCampo* link_;
  QStringList valores_;
  bool mostrando_ = false;
};

// Data-aware memo: writes the text to the field when the editor is left.
class TDBMemoInspetor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TDBMemoInspetor(QWidget* parent = nullptr);
  void SetDataSet(db::DataSet* dataSet) { link_->SetDataSet(dataSet); }
  void SetDataField(const QString& campo) { link_->SetDataField(campo); }
  TLigacaoCampo* Link() const { return link_; }
  void Grava();

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  TLigacaoCampo* link_;
  bool mostrando_ = false;
};

// The tag of a kind's editor (1 to 8), by which a focused editor finds its row.
int TagEditorInspetor(TControlType tipo);
// The editor of a kind, not yet bound; raises "Controle com tipo não
// previsto" for a kind without one.
QWidget* CriaEditorInspetor(TControlType tipo, QWidget* parent);
// Binds the editor to the row's field of the dataset (nullptr: unbound) and
// gives it the row's items, lookup, bounds and password mode.
void LigaEditorInspetor(QWidget* editor, const TDBLine& linha, db::DataSet* dataSet);
// Read-only, no tab stop and button-face colour, or writable in window colour.
void AplicaFixoEditor(QWidget* editor, bool fixo);
// The editor's text as a value (for a mapped combo, the value of the item).
QString TextoEditorInspetor(const QWidget* editor);
// Shows a text in an unbound editor.
void MostraTextoEditorInspetor(QWidget* editor, const QString& texto);
