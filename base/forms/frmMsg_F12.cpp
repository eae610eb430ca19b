#include "base/forms/frmMsg_F12.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"

namespace {
namespace frmMsg_F12 {

QString LinhasF12(QString texto) {
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return texto;
}

}  // namespace frmMsg_F12

constexpr int kBordaPainel = 5;
constexpr int kLarguraMemo = 480;

QFont FonteArial(const QFont& base) {
  QFont f = base;
  if (QFontDatabase::hasFamily(QStringLiteral("Arial"))) f.setFamily(QStringLiteral("Arial"));
  return f;
}

void MostraF12(const QString& texto, bool aviso) {
  auto* janela = new TfrmMsg_F12();
  janela->setAttribute(Qt::WA_DeleteOnClose);
  janela->lblMensagem->setText(texto);
  if (aviso) janela->PreparaAviso();
  janela->exec();
}

}  // namespace

TfrmMsg_F12::TfrmMsg_F12(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMsg_F12"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
  setWindowTitle(QStringLiteral("Mensagem Erro - Leia com atenção"));
  setFont(FonteArial(font()));

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont negrito = Label1->font();
  negrito.setBold(true);
  Label1->setFont(negrito);
  Label1->setAutoFillBackground(true);
  raiz->addWidget(Label1);

  pnlFundo = new QFrame(this);
  pnlFundo->setObjectName(QStringLiteral("pnlFundo"));
  auto* fundo = new QVBoxLayout(pnlFundo);
  fundo->setContentsMargins(kBordaPainel, kBordaPainel, kBordaPainel, kBordaPainel);
  Memo1 = new QPlainTextEdit(pnlFundo);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFrameStyle(QFrame::NoFrame);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setContextMenuPolicy(Qt::NoContextMenu);
  QPalette cores = Memo1->palette();
  cores.setColor(QPalette::Base, cores.color(QPalette::Button));
  cores.setColor(QPalette::Text, Qt::red);
  Memo1->setPalette(cores);
  Memo1->document()->setDocumentMargin(0);
  fundo->addWidget(Memo1);
  lblMensagem = new QLabel(pnlFundo);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setVisible(false);
  raiz->addWidget(pnlFundo, 1);

  Label2 = new QLabel(QStringLiteral("Depois de ler esta mensagem, tecle F12 para fechar esta janela"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);
  raiz->addWidget(Label2);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  mnuFechar = PopupMenu1->addAction(QStringLiteral("Fechar"));
  mnuFechar->setObjectName(QStringLiteral("mnuFechar"));
  mnuFechar->setShortcut(QKeySequence(Qt::Key_F12));
  mnuFechar->setShortcutContext(Qt::WindowShortcut);
  addAction(mnuFechar);  // the shortcut works without the menu open
  connect(mnuFechar, &QAction::triggered, this, [this] { mnuFecharClick(); });
}

void TfrmMsg_F12::PreparaAviso() {
  setWindowTitle(QStringLiteral("AVISO"));
  Label1->setText(QStringLiteral("A T E N Ç Ã O"));
  QPalette cores = Label1->palette();
  cores.setColor(QPalette::Window, Qt::yellow);
  Label1->setPalette(cores);
}

void TfrmMsg_F12::FormShow() {
  // Every line break counts, whichever way the message was written (CR LF,
  // LF, or CR alone as older texts have it).
  const QString texto = frmMsg_F12::LinhasF12(lblMensagem->text());
  Memo1->setReadOnly(false);
  Memo1->setPlainText(texto);
  Memo1->setReadOnly(true);
  // The window takes the size its text needs, up to 80 % of the screen; a
  // longer text scrolls, and the window can be made larger.
  const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect area = tela ? tela->availableGeometry() : QRect(0, 0, 1024, 768);
  const int larguraMaxima = area.width() * 8 / 10;
  const int alturaMaxima = area.height() * 8 / 10;
  const QFontMetrics fm(Memo1->font());
  const int folga = 2 * static_cast<int>(Memo1->document()->documentMargin()) + 2 * Memo1->frameWidth() + 8 +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int larguraTexto = 0;
  for (const QString& linha : texto.split(QLatin1Char('\n')))
    larguraTexto = qMax(larguraTexto, fm.horizontalAdvance(linha));
  const int larguraMemo = qBound(kLarguraMemo, larguraTexto + folga, qMax(kLarguraMemo, larguraMaxima - 2 * kBordaPainel));
  const QRect caixa =
      fm.boundingRect(QRect(0, 0, larguraMemo - folga, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, texto);
  const int alturaMemo = qMax(fm.lineSpacing(), caixa.height()) + 2 * Memo1->frameWidth() + 6;
  Label1->setVisible(!Label1->text().isEmpty());
  const int label1 = Label1->text().isEmpty() ? 0 : Label1->sizeHint().height();
  Label2->setMinimumWidth(0);
  const int label2 = Label2->heightForWidth(larguraMemo) > 0 ? Label2->heightForWidth(larguraMemo)
                                                              : Label2->sizeHint().height();
  const int fixos = label1 + label2 + 2 * kBordaPainel;
  Memo1->setMinimumSize(0, fm.lineSpacing() + 6);
  Memo1->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setMinimumSize(qMin(kLarguraMemo, larguraMaxima), fixos + fm.lineSpacing() * 2);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(larguraMemo + 2 * kBordaPainel, qMin(alturaMemo + fixos, qMax(alturaMaxima, minimumHeight())));
}

void TfrmMsg_F12::mnuFecharClick() {
  fechando_ = true;
  done(ui::mrOk);
}

void TfrmMsg_F12::reject() {
  if (fechando_) QDialog::reject();
}

void TfrmMsg_F12::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TfrmMsg_F12::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F12 && e->modifiers() == Qt::NoModifier) {
    mnuFecharClick();
    e->accept();
    return;
  }
  // Enter and Esc close it as F12 does.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) &&
      (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    mnuFecharClick();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmMsg_F12::closeEvent(QCloseEvent* e) {
  if (!fechando_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TfrmMsg_F12::contextMenuEvent(QContextMenuEvent* e) { PopupMenu1->popup(e->globalPos()); }

void MostraMensagemF12(const QString& texto) { MostraF12(texto, false); }

void MostraAvisoF12(const QString& texto) { MostraF12(texto, true); }
