#pragma once
// Everything that waits for a person goes through this seam: message boxes,
// confirmations, input queries, file choosers, opening a file with its
// program, the printer choice. The program installs the Qt implementation;
// tests install the scripted one, which records what was shown and answers
// from a queue.
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace ui {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog (combine with |).
enum MsgDlgBtn : int {
  mbYes = 1 << 0, mbNo = 1 << 1, mbOK = 1 << 2, mbCancel = 1 << 3, mbAbort = 1 << 4,
  mbRetry = 1 << 5, mbIgnore = 1 << 6, mbAll = 1 << 7, mbNoToAll = 1 << 8, mbYesToAll = 1 << 9,
  mbHelp = 1 << 10
};
constexpr int mbYesNo = mbYes | mbNo;
constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int mbOKCancel = mbOK | mbCancel;

// What a dialog returns.
enum ModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

// Flags of the classic two-text message box (caption and text).
enum MessageBoxFlag : int {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200
};
// Results of the two-text message box.
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class Interaction {
 public:
  virtual ~Interaction() = default;
  // A message dialog with the given buttons; returns the ModalResult.
  virtual int MessageDlg(const QString& message, MsgDlgType type, int buttons, int defaultButton = 0) = 0;
  // The two-text message box; returns an ID* result.
  virtual int MessageBox(const QString& text, const QString& caption, int flags) = 0;
  virtual void ShowMessage(const QString& message) = 0;
  // The error box for an exception that reached the top.
  virtual void ShowError(const QString& message) = 0;
  // Returns false when cancelled; value comes in as the default and goes out typed.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
  // filter: "Descrição|*.ext|Outra|*.a;*.b" as the classic dialogs take it.
  virtual bool OpenFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) = 0;
  virtual bool SaveFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) = 0;
  virtual bool SelectDirectory(const QString& title, QString& directory) = 0;
  // Opens the file with the program the desktop associates with it; false
  // when the desktop has none (or it could not be started).
  virtual bool OpenDocument(const QString& path) = 0;
  virtual bool ChoosePrinter(QString& printerName) = 0;
  // Shows a Windows-1252 text file read-only in the program's own viewer
  // (for a file the desktop has no program for), until the person closes it.
  virtual void ViewTextFile(const QString& path) = 0;
};

Interaction& Ui();
// Installs an implementation (the program's or a test's); nullptr restores the Qt one.
void SetUi(Interaction* impl);

// Shortcuts used throughout the program.
inline int MessageDlg(const QString& m, MsgDlgType t, int b, int d = 0) { return Ui().MessageDlg(m, t, b, d); }
inline void ShowMessage(const QString& m) { Ui().ShowMessage(m); }
// A question answered Yes or No; true for Yes.
inline bool PerguntaSimNao(const QString& m) { return MessageDlg(m, MsgDlgType::Confirmation, mbYesNo) == mrYes; }

class QtInteraction : public Interaction {
 public:
  int MessageDlg(const QString& message, MsgDlgType type, int buttons, int defaultButton) override;
  int MessageBox(const QString& text, const QString& caption, int flags) override;
  void ShowMessage(const QString& message) override;
  void ShowError(const QString& message) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  bool OpenFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) override;
  bool SaveFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) override;
  bool SelectDirectory(const QString& title, QString& directory) override;
  bool OpenDocument(const QString& path) override;
  bool ChoosePrinter(QString& printerName) override;
  void ViewTextFile(const QString& path) override;
};

// Records every interaction and answers from a queue. With the queue empty,
// a message dialog answers its first offered button among OK, Yes, Cancel, No;
// a query, chooser or printer answers "cancelled".
class ScriptedInteraction : public Interaction {
 public:
  struct Shown {
    QString kind;      // "MessageDlg", "MessageBox", "ShowMessage", "ShowError", "InputQuery", "OpenFile", ...
    QString text;      // the message, prompt or title
    QString caption;
    MsgDlgType type = MsgDlgType::Information;
    int buttons = 0;
  };
  struct Answer {
    int result = mrOk;  // ModalResult / ID* result, or 1/0 for accepted/cancelled
    QString value;      // typed value, chosen file, folder or printer
  };

  void Push(int result, const QString& value = QString()) { answers.push_back({result, value}); }
  void PushText(const QString& value) { answers.push_back({mrOk, value}); }
  const Shown& Last() const { return shown.back(); }
  QStringList Texts() const;

  std::vector<Shown> shown;
  std::deque<Answer> answers;
  QStringList openedDocuments;
  bool desktopOpens = true;     // what OpenDocument answers: whether the desktop has a program
  QStringList viewedTextFiles;  // files shown in the program's own viewer

  int MessageDlg(const QString& message, MsgDlgType type, int buttons, int defaultButton) override;
  int MessageBox(const QString& text, const QString& caption, int flags) override;
  void ShowMessage(const QString& message) override;
  void ShowError(const QString& message) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  bool OpenFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) override;
  bool SaveFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) override;
  bool SelectDirectory(const QString& title, QString& directory) override;
  bool OpenDocument(const QString& path) override;
  bool ChoosePrinter(QString& printerName) override;
  void ViewTextFile(const QString& path) override;

 private:
  bool TakeAnswer(Answer& a);
};

// Installs a scripted implementation for the lifetime of the object.
class ScopedScript {
 public:
  ScopedScript() { SetUi(&script); }
  ~ScopedScript() { SetUi(nullptr); }
  ScriptedInteraction script;
};

}  // namespace ui
