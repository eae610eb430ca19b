#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "platform/ui/VisualizadorTexto.h"

namespace ui {

namespace {

Interaction* g_impl = nullptr;

QtInteraction& QtImpl() {
  static QtInteraction impl;
  return impl;
}

QString Caption() {
  const QString t = QApplication::applicationDisplayName();
  return t.isEmpty() ? QStringLiteral("Datavarro") : t;
}

// "Texto|*.a;*.b|..." becomes "Texto (*.a *.b);;...".
QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString text = parts[i];
    if (!text.contains(QLatin1Char('('))) text += QStringLiteral(" (%1)").arg(masks);
    out << text;
  }
  return out.join(QLatin1String(";;"));
}

struct ButtonDef {
  int flag;
  int result;
  const char* text;
  QMessageBox::ButtonRole role;
};
const ButtonDef kButtons[] = {
    {mbYes, mrYes, "&Sim", QMessageBox::YesRole},
    {mbNo, mrNo, "&Não", QMessageBox::NoRole},
    {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
    {mbCancel, mrCancel, "Cancelar", QMessageBox::RejectRole},
    {mbAbort, mrAbort, "&Abortar", QMessageBox::RejectRole},
    {mbRetry, mrRetry, "&Repetir", QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, "&Ignorar", QMessageBox::AcceptRole},
    {mbAll, mrAll, "&Todos", QMessageBox::AcceptRole},
    {mbNoToAll, mrNoToAll, "N&ão para todos", QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, "Sim para &todos", QMessageBox::YesRole},
    {mbHelp, mrNone, "&Ajuda", QMessageBox::HelpRole},
};

int FirstAnswer(int buttons) {
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrOk;
}

int BoxButtons(int flags) {
  switch (flags & 0xF) {
    case MB_OKCANCEL: return mbOK | mbCancel;
    case MB_ABORTRETRYIGNORE: return mbAbort | mbRetry | mbIgnore;
    case MB_YESNOCANCEL: return mbYes | mbNo | mbCancel;
    case MB_YESNO: return mbYes | mbNo;
    case MB_RETRYCANCEL: return mbRetry | mbCancel;
    default: return mbOK;
  }
}

MsgDlgType BoxType(int flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return MsgDlgType::Error;
    case MB_ICONQUESTION: return MsgDlgType::Confirmation;
    case MB_ICONWARNING: return MsgDlgType::Warning;
    case MB_ICONINFORMATION: return MsgDlgType::Information;
    default: return MsgDlgType::Custom;
  }
}

QString LinhasMensagem(QString texto) {
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return texto;
}

int ToBoxResult(int modal) { return modal; }  // the two numberings agree for OK..No

int RunBox(const QString& message, const QString& caption, MsgDlgType type, int buttons, int defaultButton) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(caption);
  // Every line break counts, whichever way the message was written.
  box.setTextFormat(Qt::PlainText);
  box.setText(LinhasMensagem(message));

  switch (type) {
    case MsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
  }
  std::vector<std::pair<QAbstractButton*, int>> made;
  for (const auto& b : kButtons) {
    if (!(buttons & b.flag)) continue;
    QPushButton* btn = box.addButton(QString::fromUtf8(b.text), b.role);
    made.push_back({btn, b.result});
    if (defaultButton == b.flag || (defaultButton == 0 && made.size() == 1)) box.setDefaultButton(btn);
    if (b.flag == mbCancel || (b.flag == mbNo && !(buttons & mbCancel))) box.setEscapeButton(btn);
  }
  // The title is never cut: the box is at least as wide as its title with
  // the frame's icon and buttons beside it (added last: the box lays itself
  // out again whenever its icon or buttons change).
  if (auto* grade = qobject_cast<QGridLayout*>(box.layout())) {
    const int largura = QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 13 / 10 + 160;
    grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grade->rowCount(), 0, 1,
                   grade->columnCount());
  }
  // The keys typed after the box go where they went before it: to the
  // widget that had the focus or, when the box's answer took it away (a
  // grid's cell editor closed meanwhile), to its nearest ancestor that
  // takes the focus. Never to the first button of the window.
  QList<QPointer<QWidget>> focados;
  for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget()) focados << w;
  box.exec();
  for (const QPointer<QWidget>& w : focados)
    if (w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
      if (w->window() != QApplication::activeWindow()) w->window()->activateWindow();
      w->setFocus(Qt::ActiveWindowFocusReason);
      break;
    }
  for (const auto& [btn, result] : made)
    if (box.clickedButton() == btn) return result;
  return buttons & mbCancel ? mrCancel : (buttons & mbNo ? mrNo : mrOk);
}

}  // namespace

Interaction& Ui() { return g_impl ? *g_impl : QtImpl(); }
void SetUi(Interaction* impl) { g_impl = impl; }

// ---- Qt ----------------------------------------------------------------------

// Every message box carries the program's name as its title; the icon tells
// its kind.
int QtInteraction::MessageDlg(const QString& message, MsgDlgType type, int buttons, int defaultButton) {
  return RunBox(message, Caption(), type, buttons, defaultButton);
}

int QtInteraction::MessageBox(const QString& text, const QString& caption, int flags) {
  const int buttons = BoxButtons(flags);
  int def = 0;
  if (flags & MB_DEFBUTTON2 || flags & MB_DEFBUTTON3) {
    int seen = 0;
    const int wanted = (flags & MB_DEFBUTTON3) ? 3 : 2;
    for (const auto& b : kButtons)
      if (buttons & b.flag && ++seen == wanted) def = b.flag;
  }
  return ToBoxResult(RunBox(text, caption, BoxType(flags), buttons, def));
}

void QtInteraction::ShowMessage(const QString& message) { RunBox(message, Caption(), MsgDlgType::Custom, mbOK, mbOK); }

void QtInteraction::ShowError(const QString& message) { RunBox(message, Caption(), MsgDlgType::Error, mbOK, mbOK); }

bool QtInteraction::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  bool ok = false;
  const QString v = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = v;
  return ok;
}

bool QtInteraction::OpenFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) {
  const QString start = fileName.isEmpty() ? initialDir : fileName;
  const QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start, QtFilter(filter));
  if (f.isEmpty()) return false;
  fileName = f;
  return true;
}

bool QtInteraction::SaveFileName(const QString& title, const QString& filter, const QString& initialDir, QString& fileName) {
  const QString start = fileName.isEmpty() ? initialDir : fileName;
  const QString f = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, QtFilter(filter));
  if (f.isEmpty()) return false;
  fileName = f;
  return true;
}

bool QtInteraction::SelectDirectory(const QString& title, QString& directory) {
  const QString d = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, directory);
  if (d.isEmpty()) return false;
  directory = d;
  return true;
}

namespace {

// Whether the desktop names a program for a local file. On Linux and BSD the
// file is opened through xdg-open, which starts and reports nothing when no
// program is associated with the file's type: ask xdg-mime first.
bool DesktopHasProgramFor(const QString& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return true;  // xdg-open decides alone
  const QString type = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
#else
  Q_UNUSED(path);
  return true;
#endif
}

}  // namespace

bool QtInteraction::OpenDocument(const QString& path) {
  const QString local = QFileInfo(path).absoluteFilePath();
  if (!DesktopHasProgramFor(local)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(local));
}

void QtInteraction::ViewTextFile(const QString& path) {
  TVisualizadorTexto viewer(path, QApplication::activeWindow());
  viewer.exec();
}

bool QtInteraction::ChoosePrinter(QString& printerName) {
  QPrinter printer;
  if (!printerName.isEmpty()) printer.setPrinterName(printerName);
  QPrintDialog dlg(&printer, QApplication::activeWindow());
  if (dlg.exec() != QDialog::Accepted) return false;
  printerName = printer.printerName();
  return true;
}

// ---- scripted ----------------------------------------------------------------

QStringList ScriptedInteraction::Texts() const {
  QStringList out;
  for (const auto& s : shown) out << s.text;
  return out;
}

bool ScriptedInteraction::TakeAnswer(Answer& a) {
  if (answers.empty()) return false;
  a = answers.front();
  answers.pop_front();
  return true;
}

int ScriptedInteraction::MessageDlg(const QString& message, MsgDlgType type, int buttons, int defaultButton) {
  shown.push_back({QStringLiteral("MessageDlg"), message, QString(), type, buttons});
  Answer a;
  return TakeAnswer(a) ? a.result : FirstAnswer(buttons);
}

int ScriptedInteraction::MessageBox(const QString& text, const QString& caption, int flags) {
  const int buttons = BoxButtons(flags);
  shown.push_back({QStringLiteral("MessageBox"), text, caption, BoxType(flags), buttons});
  Answer a;
  return TakeAnswer(a) ? a.result : FirstAnswer(buttons);
}

void ScriptedInteraction::ShowMessage(const QString& message) {
  shown.push_back({QStringLiteral("ShowMessage"), message, QString(), MsgDlgType::Custom, mbOK});
}

void ScriptedInteraction::ShowError(const QString& message) {
  shown.push_back({QStringLiteral("ShowError"), message, QString(), MsgDlgType::Error, mbOK});
}

bool ScriptedInteraction::InputQuery(const QString& caption, const QString& prompt, QString& value) {
  shown.push_back({QStringLiteral("InputQuery"), prompt, caption, MsgDlgType::Custom, 0});
  Answer a;
  if (!TakeAnswer(a) || a.result == mrCancel || a.result == 0) return false;
  value = a.value;
  return true;
}

bool ScriptedInteraction::OpenFileName(const QString& title, const QString& filter, const QString&, QString& fileName) {
  shown.push_back({QStringLiteral("OpenFile"), title, filter, MsgDlgType::Custom, 0});
  Answer a;
  if (!TakeAnswer(a) || a.result == mrCancel || a.result == 0) return false;
  fileName = a.value;
  return true;
}

bool ScriptedInteraction::SaveFileName(const QString& title, const QString& filter, const QString&, QString& fileName) {
  shown.push_back({QStringLiteral("SaveFile"), title, filter, MsgDlgType::Custom, 0});
  Answer a;
  if (!TakeAnswer(a) || a.result == mrCancel || a.result == 0) return false;
  fileName = a.value;
  return true;
}

bool ScriptedInteraction::SelectDirectory(const QString& title, QString& directory) {
  shown.push_back({QStringLiteral("SelectDirectory"), title, QString(), MsgDlgType::Custom, 0});
  Answer a;
  if (!TakeAnswer(a) || a.result == mrCancel || a.result == 0) return false;
  directory = a.value;
  return true;
}

bool ScriptedInteraction::OpenDocument(const QString& path) {
  shown.push_back({QStringLiteral("OpenDocument"), path, QString(), MsgDlgType::Custom, 0});
  if (!desktopOpens) return false;
  openedDocuments << path;
  return true;
}

void ScriptedInteraction::ViewTextFile(const QString& path) {
  shown.push_back({QStringLiteral("ViewTextFile"), path, QString(), MsgDlgType::Custom, 0});
  viewedTextFiles << path;
}

bool ScriptedInteraction::ChoosePrinter(QString& printerName) {
  shown.push_back({QStringLiteral("ChoosePrinter"), printerName, QString(), MsgDlgType::Custom, 0});
  Answer a;
  if (!TakeAnswer(a) || a.result == mrCancel || a.result == 0) return false;
  printerName = a.value;
  return true;
}

}  // namespace ui
