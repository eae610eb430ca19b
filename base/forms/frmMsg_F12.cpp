#include "base/forms/frmMsg_F12.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Dialogs.h"

namespace {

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
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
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
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setContextMenuPolicy(Qt::NoContextMenu);
  QPalette cores = Memo1->palette();
  cores.setColor(QPalette::Base, cores.color(QPalette::Button));
  cores.setColor(QPalette::Text, Qt::red);
  Memo1->setPalette(cores);
  Memo1->document()->setDocumentMargin(0);
  Memo1->setFixedWidth(kLarguraMemo);
  fundo->addWidget(Memo1);
  lblMensagem = new QLabel(pnlFundo);
  lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
  lblMensagem->setVisible(false);
  raiz->addWidget(pnlFundo, 1);

  Label2 = new QLabel(QStringLiteral("Depois de ler esta mensagem, tecle F12 para fechar esta janela"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setAlignment(Qt::AlignCenter);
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
  Memo1->setReadOnly(false);
  Memo1->setPlainText(lblMensagem->text());
  Memo1->setReadOnly(true);
  // One line of "XXX" per wrapped line of the memo, plus the two labels and
  // the panel's border on both sides.
  const QFontMetrics fm(Memo1->font());
  const int largura = Memo1->width() - 2 * static_cast<int>(Memo1->document()->documentMargin()) - 4;
  const QRect caixa = fm.boundingRect(QRect(0, 0, largura, 1 << 20), Qt::TextWordWrap, lblMensagem->text());
  const int linhas = qMax(1, (caixa.height() + fm.lineSpacing() - 1) / fm.lineSpacing());
  const int alturaMemo = fm.boundingRect(QStringLiteral("XXX")).height() * linhas;
  const int alturaMemoUtil = qMax(alturaMemo, fm.lineSpacing() * linhas);
  Memo1->setFixedHeight(alturaMemoUtil + 4);
  const int label1 = Label1->text().isEmpty() ? 0 : Label1->sizeHint().height();
  Label1->setVisible(!Label1->text().isEmpty());
  setFixedSize(kLarguraMemo + 2 * kBordaPainel,
               alturaMemoUtil + 4 + label1 + Label2->sizeHint().height() + 2 * kBordaPainel);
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
  // Enter and Esc, which close the other dialogs, do nothing here.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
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
