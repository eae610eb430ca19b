#pragma once
// The common layer of the library's edit components: the button that sits
// inside an edit's right edge (and its four glyph variants), the base edit
// with that button, the link between a control and one field of a dataset,
// the data-aware base edit, the date edit mask and the button that ignores
// double clicks.
//
// Edit masks are written as the forms of the library write them:
// "mask;save literals;blank" with 0 a required digit, 9 an optional digit,
// # digit or sign, L/l letter, A/a letter or digit, C/c any character,
// \ a literal, > upper case, < lower case, ! leading blanks (no effect
// here). They are turned into the line edit's own mask syntax.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "platform/db/DataSet.h"

class QToolButton;

// The edit mask of a date in the short date format ("!99/99/9999;1;_" for
// "dd/mm/yyyy").
QString MascaraData();

// An edit mask taken apart.
struct TMascaraEdicao {
  QString Mascara;             // as the forms write it
  QString MascaraQt;           // the line edit's syntax
  bool SalvaLiterais = true;   // the value keeps the literal characters
  QChar Branco = QLatin1Char('_');
  std::vector<bool> Literal;   // per position of the displayed text
  static TMascaraEdicao Analisa(const QString& mascara);
};

// The link of a control to one field of a dataset. It tells the control when
// to show the field again (OnDataChange) and asks it to write its text into
// the field (OnUpdateData) when the record is written.
class TLigacaoCampo : public QObject {
  Q_OBJECT
 public:
  explicit TLigacaoCampo(QObject* dono);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const { return dataSet_; }
  void SetDataField(const QString& nome);
  const QString& DataField() const { return campo_; }
  db::Field* Field() const;  // nullptr without dataset or field

  bool ReadOnly = false;
  // Whether the first key typed puts the dataset into editing.
  bool AutoEdit = true;
  // The control's text differs from the field.
  bool Modified = false;

  bool Ativo() const;       // bound to an open dataset
  bool Editando() const;    // the dataset is editing or inserting
  // Puts the dataset into editing (AutoEdit) when it is not; false when it
  // cannot be.
  bool Edit();
  // Whether the field can be written (not read-only anywhere).
  bool PodeModificar() const;
  // Writes the control's text when it changed.
  void UpdateRecord();
  // Forgets the typed text and shows the field again.
  void Reset();

  std::function<void()> OnDataChange;
  std::function<void()> OnUpdateData;

 private:
  void Mudou();
  QPointer<db::DataSet> dataSet_;
  QString campo_;
  QList<QMetaObject::Connection> conexoes_;
};

// The button inside an edit. Pressing it moves the focus to the edit it
// serves; clicking it runs OnClick when the edit is enabled and not
// read-only, and beeps otherwise.
class TTovButton : public QWidget {
  Q_OBJECT
 public:
  explicit TTovButton(QWidget* parent = nullptr);
  QWidget* FocusControl = nullptr;
  std::function<void()> OnClick;
  // The click of the button, also pressed by the edit's keyboard shortcut.
  void Click();
  QToolButton* Botao() const { return botao_; }

 protected:
  void SetaGlifo(const QString& nome, const QString& texto);
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Pressionado();
  QToolButton* botao_;
};

class TPesqButton : public TTovButton {
  Q_OBJECT
 public:
  explicit TPesqButton(QWidget* parent = nullptr);
};
class TCalendarioButton : public TTovButton {
  Q_OBJECT
 public:
  explicit TCalendarioButton(QWidget* parent = nullptr);
};
class TCalculadoraButton : public TTovButton {
  Q_OBJECT
 public:
  explicit TCalculadoraButton(QWidget* parent = nullptr);
};
class TEMailButton : public TTovButton {
  Q_OBJECT
 public:
  explicit TEMailButton(QWidget* parent = nullptr);
};

// The base edit: a masked line edit with its button inside the right edge;
// the text never runs under the button. Alt with Page Up, Page Down, Up or
// Down presses the button. Enter and Esc go on to the dialog's buttons.
class TTovEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TTovEdit(QWidget* parent = nullptr);

  TTovButton* Button() const { return botao_; }
  // Replaces the button (the previous one is freed); the edit becomes its
  // parent and focus control and its click runs `clique`.
  void TrocaBotao(TTovButton* botao, std::function<void()> clique);

  void SetEditMask(const QString& mascara);
  const QString& EditMask() const { return mascara_.Mascara; }
  const TMascaraEdicao& Mascara() const { return mascara_; }
  // The text as a value: with a mask, unfilled places read as blanks and
  // the literals stay only when the mask keeps them.
  QString Texto() const;
  // Whether a masked edit has any typed character.
  bool TemConteudo() const;

  // Runs after the edit's own exit steps.
  std::function<void()> OnExit;
  std::function<void()> OnClick;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Whether a focus change is the edit's exit (not a window change).
  static bool EhSaida(QFocusEvent* e);
  // The exit steps; a throw keeps the focus in the edit.
  virtual void Sair();
  void ExecutaSaida();

 private:
  void PosicionaBotao();
  TTovButton* botao_ = nullptr;
  TMascaraEdicao mascara_;
};

// The data-aware base edit: shows one field of a dataset and writes the
// typed text back through the field's text conversion, so the field's
// GetText/SetText and OnValidate run.
class TTovDBEdit : public TTovEdit {
  Q_OBJECT
 public:
  explicit TTovDBEdit(QWidget* parent = nullptr);

  void SetDataSet(db::DataSet* dataSet);
  db::DataSet* DataSet() const { return link_->DataSet(); }
  void SetDataField(const QString& campo);
  QString DataField() const { return link_->DataField(); }
  db::Field* GetField() const { return link_->Field(); }
  TLigacaoCampo* Link() const { return link_; }

  // Whether typing may change the field (puts the dataset into editing).
  bool EditCanModify();
  // The exit steps (public so that forms and tests can run them).
  void Sair() override;
  // Shows the field again.
  void DataChange();
  // The edit's own mask, used while the field has none.
  void SetMascaraPropria(const QString& mascara);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void UpdateData();
  void SaidaData();
  bool focado_ = false;

 private:
  void LigaCampo();
  TLigacaoCampo* link_;
  QString mascaraPropria_;
};

// A push button that takes a double click as one click.
class TButtonDClick : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The position of a pop-up of an edit: under it, above it when it would pass
// the screen's bottom, its left at the edit's left - 1 unless it would pass
// the right edge.
QPoint PosicaoPopup(const QWidget* edit, const QSize& popup, const QRect& tela);
// Whether the edit refuses its button (disabled or read-only).
bool EditBloqueado(const QWidget* edit);
void Bipe();
// Writes a text into an edit as if typed: a data-aware edit marks its field
// link modified, so the text is written to the field on exit.
void EscreveNoEdit(QLineEdit* edit, const QString& texto);
