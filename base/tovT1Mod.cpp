#include "base/tovT1Mod.h"

#include "base/forms/criacaoForm.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "base/DmTSI.h"
#include "platform/ui/Dialogs.h"

namespace {

// Dialogs that never write an access-log row (exact class names: a class
// derived from one of them under another name does write one).
bool ClasseSemLogAcesso(const QString& classe) {
  static const QStringList semLog{QStringLiteral("TfrmFRVar"), QStringLiteral("TfrmPrn"),
                                  QStringLiteral("TfrmContingenciaNFE"), QStringLiteral("TfrmComplementoItemNota"),
                                  QStringLiteral("TfrmMensagensNFE")};
  return semLog.contains(classe, Qt::CaseSensitive);
}

}  // namespace

TfTovr1Mod::TfTovr1Mod(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fTovr1Mod"));
  // Dialog border: fixed size, no minimise or maximise; above the other
  // windows of the program.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  setSizeGripEnabled(false);
  resize(312, 213);
  QFont fonte = font();
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) fonte.setFamily(QStringLiteral("Arial"));
  fonte.setPointSize(8);
  setFont(fonte);
}

void TfTovr1Mod::FormCreate() {
  // Access log (not for the excepted classes), visibility rules, field
  // adaptation: the steps every form of the library runs when created.
  PassosCriacaoForm(*this, !ClasseSemLogAcesso(QString::fromLatin1(metaObject()->className())));
}

void TfTovr1Mod::reject() {
  // The result is mrCancel, not QDialog::Rejected (0), so that callers read
  // every result as a ui::ModalResult; rejected() still tells listeners.
  done(ui::mrCancel);
  emit rejected();
}

void TfTovr1Mod::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (centrado_) return;
  centrado_ = true;
  // Inside a window of the main window's work area the dialog fills that
  // window: its size and place are the work area's.
  if (!isWindow()) return;
  // The size the dialog opens with is its size for good; it opens in the
  // middle of the screen.
  setFixedSize(size());
  QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  if (tela) {
    QRect area = frameGeometry();
    area.moveCenter(tela->availableGeometry().center());
    move(area.topLeft());
  }
}
