#pragma once
// An integer edit with a spin button, bound to a dataset field. The spin
// (button, Up and Down keys) cycles through MinValue..MaxValue instead of
// stopping at the bounds; with MinValue equal to MaxValue it counts without
// bounds. Only digits can be typed. The edit is writable only while the
// dataset is editing; the first key or spin puts it into editing.
#include <QLineEdit>

class QToolButton;
class TLigacaoCampo;
namespace db {
class DataSet;
class Field;
}

class TSpinDBEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TSpinDBEdit(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const;
  void SetDataField(const QString& campo);
  QString DataField() const;
  db::Field* GetField() const;
  TLigacaoCampo* Link() const { return link_; }
  // The data link's read-only flag.
  bool ReadOnly() const;
  void SetReadOnly(bool ro);

  int Increment = 1;
  int MinValue = 0;
  int MaxValue = 0;
  bool EditorEnabled = true;
  bool AutoSelect = true;

  // The text as an integer (MinValue when it is none); writing stores the
  // value wrapped into the range.
  int Value() const;
  void SetValue(int valor);
  // The value a new one becomes in the range.
  int Ajusta(int valor) const;

  // Spin up and down (button, Up and Down keys).
  virtual void Incrementa();
  virtual void Decrementa();

  QWidget* Botao() const { return botao_; }
  QToolButton* btnSobe = nullptr;
  QToolButton* btnDesce = nullptr;

  // Shows the field again (mask, length, text).
  void DataChange();
  // Leaving: the text is written into the field; a failure selects the text,
  // keeps the focus and propagates.
  void Sair();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Gira(int passo);
  void UpdateData();
  bool PodeEditar();
  TLigacaoCampo* link_;
  QWidget* botao_;
  bool focado_ = false;
};
