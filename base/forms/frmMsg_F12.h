#pragma once
// "Mensagem Erro - Leia com atenção": a modal message closed by F12 (the
// "Fechar" item of its pop-up menu), Enter or Esc; the close box leaves it
// open. It takes the size of its text, up to 80 % of the screen, and then
// scrolls; it can be made larger.
#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;

class TfrmMsg_F12 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMsg_F12(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QFrame* pnlFundo = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* lblMensagem = nullptr;  // holds the text until the window shows
  QLabel* Label2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* mnuFechar = nullptr;

  // The warning form: caption "AVISO" and the heading on yellow.
  void PreparaAviso();
  // On show: the memo gets the text (each CR LF, LF or CR a line break) and
  // the window the size it needs.
  void FormShow();
  void mnuFecharClick();

  // The close box and other close requests are refused: F12, Enter and Esc
  // close it.
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  bool fechando_ = false;
};

// Shows the text modally until F12, Enter or Esc is pressed.
void MostraMensagemF12(const QString& texto);
// The same as a warning ("AVISO", "A T E N Ç Ã O").
void MostraAvisoF12(const QString& texto);
