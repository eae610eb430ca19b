/*
 * Runs three form helpers: an edit that hands its address to the desktop as a mail link, an edit
 * whose text is edited in a small modal window, and a label that follows a control around. The
 * memo edit loads its text into the window and, on Ok, takes it back through the bound field when
 * that can be edited, or straight into the edit otherwise. The label watches its control through
 * an event filter and works out its own place again after a move or resize.
 */
#include "base/componentes/EMailEdit.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

// ---- e-mail edit ----------------------------------------------------------------

TEMailDBEdit::TEMailDBEdit(QWidget* parent) : TTovDBEdit(parent) {
  // The lambda calls the virtual EnviaEmail, so the button runs a subclass's override when there
  // is one.
  TrocaBotao(new TEMailButton, [this] { EnviaEmail(); });
}

void TEMailDBEdit::EnviaEmail() {
  // Trimmed before the test, so a text of blanks counts as empty and outer blanks stay out of the
  // link.
  const QString endereco = text().trimmed();
  if (endereco.isEmpty()) throw Exception(QStringLiteral("O E-Mail não foi informado."));
  // The shell's own failures are not reported.
  ui::Ui().OpenDocument(QStringLiteral("mailto:") + endereco);
}

// ---- memo window --------------------------------------------------------------------

TfrmMemo::TfrmMemo(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmMemo"));
  setWindowTitle(QStringLiteral("Memo"));
  resize(229, 176);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* l1 = new QVBoxLayout(Panel1);
  l1->setContentsMargins(1, 1, 1, 1);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  l1->addWidget(Memo1);
  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(33);
  auto* l2 = new QHBoxLayout(Panel2);
  l2->setContentsMargins(3, 3, 3, 3);
  btnOk = new QPushButton(QStringLiteral("Ok"), Panel2);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setFixedSize(75, 26);
  btnOk->setDefault(true);
  btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btnCancela = new QPushButton(QStringLiteral("Cancela"), Panel2);
  btnCancela->setObjectName(QStringLiteral("btnCancela"));
  btnCancela->setFixedSize(75, 26);
  btnCancela->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  l2->addStretch(1);
  l2->addWidget(btnOk);
  l2->addWidget(btnCancela);
  // The stretch of 1 gives the memo the extra height when the window grows; the button row keeps
  // its fixed 33 pixels.
  v->addWidget(Panel1, 1);
  v->addWidget(Panel2);
  // The buttons use done() with the ui codes instead of accept(), because AbrePesquisa compares
  // the result of exec() with ui::mrOk and passes it on in ModalResult.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  connect(btnCancela, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
}

void TfrmMemo::reject() { done(ui::mrCancel); }

void TfrmMemo::PosicionaSobEdit(QWidget* edit) {
  QScreen* tela = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
  if (tela) move(PosicaoPopup(edit, frameGeometry().size(), tela->geometry()));
}

// ---- memo edit ----------------------------------------------------------------------

TMemoDBEdit::TMemoDBEdit(QWidget* parent) : TPesqDBEdit(parent) {
  resize(70, height());
  if (QToolButton* b = Button()->Botao()) b->setText(QStringLiteral("•••"));
}

void TMemoDBEdit::AbrePesquisa() {
  if (OnClick) OnClick();
  // A blocked edit only beeps: ModalResult keeps its previous value and OnCloseUp does not run.
  if (Link()->ReadOnly || EditBloqueado(this)) {
    Bipe();
    return;
  }
  if (!memo_) {
    memo_ = new TfrmMemo(this);
    memo_->setWindowFlag(Qt::Tool, true);
    memo_->setSizeGripEnabled(true);
  }
  // Loaded at each opening, because the window is reused and would otherwise still hold a text
  // that was cancelled earlier.
  memo_->Memo1->setPlainText(text());
  memo_->PosicionaSobEdit(this);
  const int r = memo_->exec();
  if (r == ui::mrOk) {
    db::Field* f = GetField();
    const QString texto = memo_->Memo1->toPlainText();
    // Link()->Edit() is tried only when the dataset is already being edited or AutoEdit allows it.
    // Without a field, or when editing is refused, the text goes into the edit alone.
    if (f && (Link()->Editando() || Link()->AutoEdit) && Link()->Edit()) {
      f->SetValue(texto);
      Link()->Reset();
    } else {
      setText(texto);
    }
  }
  // Set before OnCloseUp so that the handler can read the result; it runs after a cancel too.
  ModalResult = r;
  if (OnCloseUp) OnCloseUp();
}

// ---- attached label --------------------------------------------------------------------

TGMSLabel::TGMSLabel(QWidget* parent) : QLabel(parent) {}
TGMSLabel::TGMSLabel(const QString& texto, QWidget* parent) : QLabel(texto, parent) {}

void TGMSLabel::SetAttachTo(QWidget* controle) {
  // Attaching the same control again only places the label anew, so the filter is not installed
  // twice.
  if (controle == controle_) {
    Reposiciona();
    return;
  }
  if (controle && controle_ && controle->parentWidget() != parentWidget()) {
    auto nome = [](const QWidget* w) { return w ? w->objectName() : QString(); };
    ui::ShowMessage(QStringLiteral("Must have the same parents ") + QLatin1Char('\n') +
                    QStringLiteral("AttachTo Parent is ") + nome(controle->parentWidget()) + QLatin1Char('\n') +
                    QStringLiteral("TGMSLabel Parent is ") + nome(parentWidget()));
    return;
  }
  if (controle_) controle_->removeEventFilter(this);
  controle_ = controle;
  if (controle_) {
    controle_->installEventFilter(this);
    Reposiciona();
  }
}

void TGMSLabel::SetAlignTo(TAlignTo lado) {
  lado_ = lado;
  Reposiciona();
}

// The place is worked out in the parent's coordinates. For a control at (100, 40) sized 80x22 and
// a label sized 50x16 with the gap of 6, alLeft gives (44, 43), alTop (100, 18), alRight (186, 43)
// and alBottom (100, 68).
void TGMSLabel::Reposiciona() {
  if (!controle_ || reposicionando_) return;
  reposicionando_ = true;
  const QRect c = controle_->geometry();
  const int w = width();
  const int h = height();
  switch (lado_) {
    case alLeft:
      // Right-aligned so that the text ends next to the control even when the label is wider than
      // its text.
      setAlignment(Qt::AlignRight | Qt::AlignTop);
      move(c.left() - w - gap_, c.top() + 3);
      break;
    case alTop:
      setAlignment(Qt::AlignLeft | Qt::AlignTop);
      move(c.left(), c.top() - h - gap_);
      break;
    case alBottom:
      setAlignment(Qt::AlignLeft | Qt::AlignTop);
      move(c.left(), c.top() + c.height() + gap_);
      break;
    case alRight:
      setAlignment(Qt::AlignLeft | Qt::AlignTop);
      move(c.left() + c.width() + gap_, c.top() + 3);
      break;
  }
  reposicionando_ = false;
}

bool TGMSLabel::eventFilter(QObject* o, QEvent* e) {
  // Qt sends these events after the geometry has changed, so Reposiciona reads the new one. The
  // event itself is passed on.
  if (o == controle_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) Reposiciona();
  return QLabel::eventFilter(o, e);
}
