#pragma once
// The e-mail address edit (its button starts the mail program), the memo
// edit (its button opens a small memo window for texts longer than the edit
// shows) and the label that attaches itself to a control and keeps its
// place beside it.
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "base/componentes/PesqEdit.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;

class TEMailDBEdit : public TTovDBEdit {
  Q_OBJECT
 public:
  explicit TEMailDBEdit(QWidget* parent = nullptr);
  // Opens "mailto:" and the address with the desktop's mail program;
  // raises "O E-Mail não foi informado." for an empty edit.
  virtual void EnviaEmail();
};

// "Memo".
class TfrmMemo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMemo(QWidget* owner = nullptr);
  // Places the window under the edit (above it near the screen's bottom).
  void PosicionaSobEdit(QWidget* edit);
  // Esc and the close box: the result ui::mrCancel.
  void reject() override;

  QFrame* Panel1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QFrame* Panel2 = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancela = nullptr;
};

class TMemoDBEdit : public TPesqDBEdit {
  Q_OBJECT
 public:
  explicit TMemoDBEdit(QWidget* parent = nullptr);
  QString Value() const { return text(); }
  TfrmMemo* Memo() const { return memo_; }
  // The button: edits the text in the memo window.
  void AbrePesquisa() override;

 private:
  TfrmMemo* memo_ = nullptr;
};

class TGMSLabel : public QLabel {
  Q_OBJECT
 public:
  enum TAlignTo { alLeft, alTop, alBottom, alRight };
  explicit TGMSLabel(QWidget* parent = nullptr);
  explicit TGMSLabel(const QString& texto, QWidget* parent = nullptr);

  // The control the label belongs to (it must have the label's parent);
  // nullptr detaches.
  void SetAttachTo(QWidget* controle);
  QWidget* AttachTo() const { return controle_; }
  void SetAlignTo(TAlignTo lado);
  // Places the label beside its control.
  void Reposiciona();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QPointer<QWidget> controle_;
  TAlignTo lado_ = alLeft;
  int gap_ = 6;
  bool reposicionando_ = false;
};
