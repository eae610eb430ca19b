#include "base/forms/spinDBEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/componentes/TovEdit.h"
#include "platform/Erros.h"
#include "platform/db/DataSet.h"

namespace {

constexpr int kLadoSpin = 15;

}  // namespace

TSpinDBEdit::TSpinDBEdit(QWidget* parent) : QLineEdit(parent), link_(new TLigacaoCampo(this)) {
  setObjectName(QStringLiteral("SpinDBEdit"));
  setReadOnly(true);  // writable only while the dataset is editing
  botao_ = new QWidget(this);
  botao_->setObjectName(QStringLiteral("Botao"));
  botao_->setFixedWidth(kLadoSpin);
  botao_->setCursor(Qt::ArrowCursor);
  auto* pilha = new QVBoxLayout(botao_);
  pilha->setContentsMargins(0, 0, 0, 0);
  pilha->setSpacing(0);
  btnSobe = new QToolButton(botao_);
  btnSobe->setObjectName(QStringLiteral("btnSobe"));
  btnSobe->setArrowType(Qt::UpArrow);
  btnDesce = new QToolButton(botao_);
  btnDesce->setObjectName(QStringLiteral("btnDesce"));
  btnDesce->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {btnSobe, btnDesce}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pilha->addWidget(b);
  }
  connect(btnSobe, &QToolButton::clicked, this, [this] { Protegido([this] { Incrementa(); }); });
  connect(btnDesce, &QToolButton::clicked, this, [this] { Protegido([this] { Decrementa(); }); });
  setTextMargins(0, 0, kLadoSpin + 2, 0);

  link_->OnDataChange = [this] { DataChange(); };
  link_->OnUpdateData = [this] { UpdateData(); };
}

void TSpinDBEdit::SetDataSet(db::DataSet* dataSet) {
  link_->SetDataSet(dataSet);
  DataChange();
}

db::DataSet* TSpinDBEdit::DataSet() const { return link_->DataSet(); }

void TSpinDBEdit::SetDataField(const QString& campo) { link_->SetDataField(campo); }

QString TSpinDBEdit::DataField() const { return link_->DataField(); }

db::Field* TSpinDBEdit::GetField() const { return link_->Field(); }

bool TSpinDBEdit::ReadOnly() const { return link_->ReadOnly; }

void TSpinDBEdit::SetReadOnly(bool ro) {
  link_->ReadOnly = ro;
  DataChange();
}

int TSpinDBEdit::Ajusta(int valor) const {
  if (MinValue == MaxValue) return valor;
  if (valor < MinValue) return MaxValue;
  if (valor > MaxValue) return MinValue;
  return valor;
}

int TSpinDBEdit::Value() const {
  bool ok = false;
  const int v = text().trimmed().toInt(&ok);
  return ok ? v : MinValue;
}

void TSpinDBEdit::SetValue(int valor) { setText(QString::number(Ajusta(valor))); }

void TSpinDBEdit::Incrementa() { Gira(Increment); }

void TSpinDBEdit::Decrementa() { Gira(-Increment); }

bool TSpinDBEdit::PodeEditar() {
  // Without a field the edit spins on its own; with one, the dataset must
  // accept editing.
  if (link_->DataField().isEmpty() || !link_->DataSet()) return true;
  return link_->Edit();
}

void TSpinDBEdit::Gira(int passo) {
  if (!EditorEnabled || link_->ReadOnly || !PodeEditar()) {
    Bipe();
    return;
  }
  SetValue(Value() + passo);
  // The value shown goes into the field at once.
  if (GetField()) {
    link_->Modified = true;
    link_->UpdateRecord();
  }
}

void TSpinDBEdit::DataChange() {
  db::Field* f = GetField();
  const bool editando = link_->Editando() && !link_->ReadOnly;
  setReadOnly(!editando);
  if (!f) {
    setInputMask(QString());
    setMaxLength(32767);
    setText(QString());
    return;
  }
  setInputMask(f->EditMask.isEmpty() ? QString() : TMascaraEdicao::Analisa(f->EditMask).MascaraQt);
  const bool texto = f->DataType() == db::FieldType::String || f->DataType() == db::FieldType::FixedChar;
  setMaxLength(texto && f->Size() > 0 ? f->Size() : 32767);
  setText(focado_ && link_->PodeModificar() ? f->Text() : f->DisplayText());
}

void TSpinDBEdit::UpdateData() {
  db::Field* f = GetField();
  if (!f) return;
  if (!link_->Editando() && !link_->Edit()) return;
  f->SetText(text());
}

void TSpinDBEdit::Sair() {
  try {
    link_->UpdateRecord();
  } catch (...) {
    selectAll();
    if (!hasFocus()) setFocus();
    throw;
  }
  focado_ = false;
  link_->Reset();
}

void TSpinDBEdit::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (k == Qt::Key_Up || k == Qt::Key_Down) {
    Protegido([&] { k == Qt::Key_Up ? Incrementa() : Decrementa(); });
    e->accept();
    return;
  }
  if (k == Qt::Key_Escape) {
    // Esc shows the field's value again.
    if (GetField()) {
      link_->Reset();
      selectAll();
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (k == Qt::Key_Return || k == Qt::Key_Enter) {
    e->ignore();  // for the dialog's default button
    return;
  }
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool cola = e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                    (k == Qt::Key_Insert && (e->modifiers() & Qt::ShiftModifier));
  const QString texto = e->text();
  const bool imprimivel = !ctrl && !texto.isEmpty() && texto[0].isPrint();
  const bool apaga = k == Qt::Key_Backspace;
  const bool suprime = k == Qt::Key_Delete;
  if (imprimivel || apaga) {
    // Digits only; with the editor disabled nothing but control keys other
    // than Backspace.
    const bool aceito = EditorEnabled && (apaga || texto.at(0).isDigit());
    if (!aceito) {
      Bipe();
      e->accept();
      return;
    }
  }
  if (cola && (!EditorEnabled || link_->ReadOnly)) {
    e->accept();
    return;
  }
  if (imprimivel || apaga || cola || suprime) {
    if (GetField()) {
      if (!link_->Edit()) {
        if (imprimivel) Bipe();
        e->accept();
        return;
      }
      link_->Modified = true;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TSpinDBEdit::focusInEvent(QFocusEvent* e) {
  focado_ = true;
  link_->Reset();
  QLineEdit::focusInEvent(e);
  if (AutoSelect) selectAll();
}

void TSpinDBEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  Protegido([this] { Sair(); });
}

void TSpinDBEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  // The smallest height that shows the text whole.
  const int fonte = fontMetrics().height();
  const int sistema = QFontMetrics(QApplication::font()).height();
  const int borda = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int minimo = 4 * borda + fonte + qMin(fonte, sistema) / 4 + 2;
  if (height() < minimo) {
    setMinimumHeight(minimo);
    return;
  }
  botao_->setGeometry(width() - kLadoSpin, 0, kLadoSpin, height());
}
