#pragma once
// "Mensagens": sends one message, with attachments, to the e-mail addresses
// found in the rows of a dataset, a configured number of addresses per
// message, through the shared e-mail module. An HTML message is shown in a
// rich-text view (no scripts, no remote content).
#include <memory>

#include "base/TovOkCan.h"
#include "base/dmEmail.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTextBrowser;
class QAction;
class TfrmMailConfig;
namespace db {
class DataSet;
}

class TfrmMail : public TfTovOkCan {
  Q_OBJECT
 public:
  explicit TfrmMail(QWidget* parent = nullptr);
  ~TfrmMail() override;

  QComboBox* cmbEMAIL = nullptr;
  QComboBox* cmbDestino = nullptr;
  QLineEdit* EdSubject = nullptr;
  QStackedWidget* stkMensagem = nullptr;
  QPlainTextEdit* memMensagem = nullptr;
  QTextBrowser* webMensagem = nullptr;
  QPushButton* btnAnexar = nullptr;
  QPushButton* btnMensagem = nullptr;
  QPushButton* btnConfigura = nullptr;
  QListWidget* lisAnexos = nullptr;
  QAction* LimparAnexos1 = nullptr;
  QAction* popLimparSelecionado = nullptr;
  QProgressBar* prbEnvio = nullptr;
  TfrmMailConfig* frmConfig = nullptr;

  // Binds the dataset (nothing when it is bound already) and offers its
  // text fields: those whose current value holds "@" as the e-mail field,
  // other ones longer than 20 characters as the name field.
  void DefineDados(db::DataSet* dados);
  void btnAnexarClick();
  void btnMensagemClick();
  void LimparAnexos1Click();
  void popLimparSelecionadoClick();
  void btnConfiguraClick();
  // Sends to every row's address, grouped per message; closes with OK.
  void btnOKClick();
  // Loads a message file: HTML (".htm", ".html") into the rich-text view,
  // anything else into the memo.
  void CarregaMensagem(const QString& arquivo);

  bool VURZA = false;
  TInfoEmail InfoEmail;

 private:
  db::DataSet* dados_ = nullptr;
};
