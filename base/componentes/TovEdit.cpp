#include "base/componentes/TovEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

#include "base/rotinas.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"

namespace {

constexpr int kLarguraBotao = 21;

// Characters the line edit's mask syntax reserves: a literal of the form's
// mask that is one of them must be escaped.
bool ReservadoQt(QChar c) {
  static const QString reservados = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
  return reservados.contains(c);
}

// A click that comes from the toolkit: a failure is shown, not thrown
// through it.
void ClickSeguro(TTovButton* b) {
  try {
    b->Click();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

bool CaractereValido(const db::Field& f, QChar c) {
  switch (f.DataType()) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::LargeInt:
      return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
    case db::FieldType::Float:
    case db::FieldType::BCD:
      // Both "," and "." pass: the field reads "1.100,00" and "1100.00" as
      // the same amount (a key dropped here would change the number).
      return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == os::Regional().DecimalSeparator ||
             c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('E') || c == QLatin1Char('e');
    default:
      return true;
  }
}

}  // namespace

// ---- masks ---------------------------------------------------------------------

QString MascaraData() {
  // The date 0 (30 December 1899) in the short date format, every character
  // but the date separator turned into "9".
  QString data = os::FormatDateTime(os::Regional().ShortDateFormat, 0);
  const QChar sep = os::Regional().DateSeparator;
  for (QChar& c : data)
    if (c != sep) c = QLatin1Char('9');
  return QStringLiteral("!") + data + QStringLiteral(";1;_");
}

TMascaraEdicao TMascaraEdicao::Analisa(const QString& mascara) {
  TMascaraEdicao m;
  m.Mascara = mascara;
  if (mascara.isEmpty()) return m;
  // "mask;save literals;blank": the two fields after the mask are optional.
  QString corpo = mascara;
  const int ultimo = corpo.lastIndexOf(QLatin1Char(';'));
  if (ultimo > 0 && corpo[ultimo - 1] != QLatin1Char('\\')) {
    const QString resto = corpo.mid(ultimo + 1);
    const QString antes = corpo.left(ultimo);
    const int penultimo = antes.lastIndexOf(QLatin1Char(';'));
    if (penultimo > 0 && antes[penultimo - 1] != QLatin1Char('\\')) {
      m.SalvaLiterais = antes.mid(penultimo + 1) != QLatin1String("0");
      if (!resto.isEmpty()) m.Branco = resto[0];
      corpo = antes.left(penultimo);
    } else {
      m.SalvaLiterais = resto != QLatin1String("0");
      corpo = antes;
    }
  }
  QString qt;
  for (int i = 0; i < corpo.size(); ++i) {
    const QChar c = corpo[i];
    auto literal = [&](QChar l) {
      if (ReservadoQt(l)) qt += QLatin1Char('\\');
      qt += l;
      m.Literal.push_back(true);
    };
    switch (c.unicode()) {
      case '!': break;
      case '>':
        if (i + 1 < corpo.size() && corpo[i + 1] == QLatin1Char('<')) {
          qt += QLatin1Char('!');
          ++i;
        } else {
          qt += QLatin1Char('>');
        }
        break;
      case '<':
        if (i + 1 < corpo.size() && corpo[i + 1] == QLatin1Char('>')) {
          qt += QLatin1Char('!');
          ++i;
        } else {
          qt += QLatin1Char('<');
        }
        break;
      case '\\':
        if (i + 1 < corpo.size()) literal(corpo[++i]);
        break;
      case '0': qt += QLatin1Char('9'); m.Literal.push_back(false); break;
      case '9': qt += QLatin1Char('0'); m.Literal.push_back(false); break;
      case '#': qt += QLatin1Char('#'); m.Literal.push_back(false); break;
      case 'L': qt += QLatin1Char('A'); m.Literal.push_back(false); break;
      case 'l': qt += QLatin1Char('a'); m.Literal.push_back(false); break;
      case 'A': qt += QLatin1Char('N'); m.Literal.push_back(false); break;
      case 'a': qt += QLatin1Char('n'); m.Literal.push_back(false); break;
      case 'C': qt += QLatin1Char('X'); m.Literal.push_back(false); break;
      case 'c': qt += QLatin1Char('x'); m.Literal.push_back(false); break;
      case '/': literal(os::Regional().DateSeparator); break;
      case ':': literal(os::Regional().TimeSeparator); break;
      default: literal(c); break;
    }
  }
  m.MascaraQt = qt + QLatin1Char(';') + m.Branco;
  return m;
}

// ---- field link ------------------------------------------------------------------

TLigacaoCampo::TLigacaoCampo(QObject* dono) : QObject(dono) {}

void TLigacaoCampo::SetDataSet(db::DataSet* dataSet) {
  if (dataSet_ == dataSet) return;
  for (const auto& c : conexoes_) disconnect(c);
  conexoes_.clear();
  dataSet_ = dataSet;
  if (dataSet) {
    auto mudou = [this] { Mudou(); };
    conexoes_ << connect(dataSet, &db::DataSet::ModelReset, this, mudou)
              << connect(dataSet, &db::DataSet::RowChanged, this, mudou)
              << connect(dataSet, &db::DataSet::CurrentRowChanged, this, mudou)
              << connect(dataSet, &db::DataSet::StateChanged, this, mudou)
              // A removed dataset unbinds the control.
              << connect(dataSet, &QObject::destroyed, this, [this] {
                   conexoes_.clear();
                   Modified = false;
                   if (OnDataChange) OnDataChange();
                 });
  }
  Modified = false;
  if (OnDataChange) OnDataChange();
}

void TLigacaoCampo::SetDataField(const QString& nome) {
  campo_ = nome;
  Modified = false;
  if (OnDataChange) OnDataChange();
}

db::Field* TLigacaoCampo::Field() const {
  if (!dataSet_ || campo_.isEmpty()) return nullptr;
  return dataSet_->FindField(campo_);
}

bool TLigacaoCampo::Ativo() const { return dataSet_ && dataSet_->Active(); }

bool TLigacaoCampo::Editando() const {
  return Ativo() && (dataSet_->State() == db::DataSetState::Edit || dataSet_->State() == db::DataSetState::Insert);
}

bool TLigacaoCampo::PodeModificar() const {
  db::Field* f = Field();
  return !ReadOnly && f && !f->ReadOnly && !f->IsCalculated();
}

bool TLigacaoCampo::Edit() {
  if (!Ativo() || !PodeModificar()) return false;
  if (Editando()) return true;
  if (!AutoEdit) return false;
  try {
    dataSet_->Edit();
  } catch (const std::exception& e) {
    ReportException(e);
    return false;
  }
  return Editando();
}

void TLigacaoCampo::UpdateRecord() {
  if (!Modified) return;
  Modified = false;
  try {
    if (OnUpdateData) OnUpdateData();
  } catch (...) {
    Modified = true;
    throw;
  }
}

void TLigacaoCampo::Reset() {
  Modified = false;
  if (OnDataChange) OnDataChange();
}

void TLigacaoCampo::Mudou() {
  // The text being typed is kept while the record is edited; it goes when
  // the record is posted, cancelled or left.
  if (Modified && Editando()) return;
  Modified = false;
  if (OnDataChange) OnDataChange();
}

// ---- embedded button -------------------------------------------------------------

TTovButton::TTovButton(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kLarguraBotao);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  botao_ = new QToolButton(this);
  botao_->setObjectName(QStringLiteral("botao"));
  botao_->setAutoRaise(true);
  botao_->setFocusPolicy(Qt::NoFocus);
  connect(botao_, &QToolButton::pressed, this, [this] { Pressionado(); });
  connect(botao_, &QToolButton::clicked, this, [this] { ClickSeguro(this); });
}

void TTovButton::SetaGlifo(const QString& nome, const QString& texto) {
  setProperty("Glifo", nome);
  botao_->setText(texto);
  QFont f = botao_->font();
  f.setBold(true);
  botao_->setFont(f);
}

void TTovButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  botao_->setGeometry(rect());
}

void TTovButton::Pressionado() {
  QWidget* alvo = FocusControl;
  if (alvo && alvo->focusPolicy() != Qt::NoFocus && alvo->isEnabled() && alvo->isVisible() && !alvo->hasFocus()) {
    FocaControle(alvo);
  }
}

void TTovButton::Click() {
  QWidget* pai = parentWidget();
  if (pai && !EditBloqueado(pai)) {
    if (OnClick) OnClick();
  } else {
    Bipe();
  }
}

TPesqButton::TPesqButton(QWidget* parent) : TTovButton(parent) { SetaGlifo(QStringLiteral("Pesquisa"), QStringLiteral("...")); }
TCalendarioButton::TCalendarioButton(QWidget* parent) : TTovButton(parent) {
  SetaGlifo(QStringLiteral("Calendario"), QStringLiteral("31"));
}
TCalculadoraButton::TCalculadoraButton(QWidget* parent) : TTovButton(parent) {
  SetaGlifo(QStringLiteral("Calculadora"), QStringLiteral("±"));
}
TEMailButton::TEMailButton(QWidget* parent) : TTovButton(parent) { SetaGlifo(QStringLiteral("EMAIL"), QStringLiteral("@")); }

bool EditBloqueado(const QWidget* edit) {
  if (!edit->isEnabled()) return true;
  if (const auto* e = qobject_cast<const QLineEdit*>(edit)) return e->isReadOnly();
  return false;
}

void Bipe() { QApplication::beep(); }

void EscreveNoEdit(QLineEdit* edit, const QString& texto) {
  if (!edit) return;
  auto* db = qobject_cast<TTovDBEdit*>(edit);
  if (db && db->GetField() && !db->Link()->Editando() && !db->EditCanModify()) return;
  edit->setText(texto);
  if (db) db->Link()->Modified = true;
}

QPoint PosicaoPopup(const QWidget* edit, const QSize& popup, const QRect& tela) {
  const QPoint origem = edit->mapToGlobal(QPoint(0, 0));
  int topo = origem.y() + edit->height();
  if (tela.y() + tela.height() < origem.y() + edit->height() + popup.height()) topo = origem.y() - popup.height() - 1;
  int esquerda = origem.x() - 1;
  if (tela.x() + tela.width() < popup.width() + origem.x() - 1) esquerda = tela.x() + tela.width() - popup.width() - 1;
  return {esquerda, topo};
}

// ---- base edit -------------------------------------------------------------------

TTovEdit::TTovEdit(QWidget* parent) : QLineEdit(parent) {}

void TTovEdit::TrocaBotao(TTovButton* botao, std::function<void()> clique) {
  delete botao_;
  botao_ = botao;
  botao_->setParent(this);
  botao_->FocusControl = this;
  botao_->OnClick = std::move(clique);
  setTextMargins(0, 0, botao_->width(), 0);
  PosicionaBotao();
  botao_->show();
}

void TTovEdit::PosicionaBotao() {
  if (!botao_) return;
  botao_->setGeometry(width() - botao_->width() - 2, 2, botao_->width(), qMax(0, height() - 4));
}

void TTovEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PosicionaBotao();
}

void TTovEdit::SetEditMask(const QString& mascara) {
  if (mascara == mascara_.Mascara) return;
  mascara_ = TMascaraEdicao::Analisa(mascara);
  setInputMask(mascara_.MascaraQt.isEmpty() ? QString() : mascara_.MascaraQt);
}

QString TTovEdit::Texto() const {
  if (mascara_.Mascara.isEmpty()) return text();
  const QString mostrado = displayText();
  QString t;
  for (int i = 0; i < mostrado.size(); ++i) {
    const bool literal = i < static_cast<int>(mascara_.Literal.size()) && mascara_.Literal[i];
    if (literal) {
      if (mascara_.SalvaLiterais) t += mostrado[i];
    } else {
      t += mostrado[i] == mascara_.Branco ? QLatin1Char(' ') : mostrado[i];
    }
  }
  return mascara_.SalvaLiterais ? t : TiraBrancosDireita(t);
}

bool TTovEdit::TemConteudo() const {
  if (mascara_.Mascara.isEmpty()) return !text().isEmpty();
  const QString mostrado = displayText();
  for (int i = 0; i < mostrado.size(); ++i) {
    const bool literal = i < static_cast<int>(mascara_.Literal.size()) && mascara_.Literal[i];
    if (!literal && mostrado[i] != mascara_.Branco && mostrado[i] != QLatin1Char(' ')) return true;
  }
  return false;
}

void TTovEdit::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if ((e->modifiers() & Qt::AltModifier) &&
      (k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Up || k == Qt::Key_Down)) {
    if (botao_) ClickSeguro(botao_);
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TTovEdit::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  if (OnClick) OnClick();
}

bool TTovEdit::EhSaida(QFocusEvent* e) {
  // Another window taking over (a pop-up, a message) is no exit.
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

void TTovEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (EhSaida(e)) ExecutaSaida();
}

void TTovEdit::ExecutaSaida() {
  try {
    Sair();
  } catch (const std::exception& ex) {
    // The focus goes back once this focus change is over.
    QTimer::singleShot(0, this, [this] {
      setFocus(Qt::OtherFocusReason);
      selectAll();
    });
    ReportException(ex);
  }
}

void TTovEdit::Sair() {
  setCursorPosition(0);
  if (OnExit) OnExit();
}

// ---- data-aware base edit -------------------------------------------------------------

TTovDBEdit::TTovDBEdit(QWidget* parent) : TTovEdit(parent), link_(new TLigacaoCampo(this)) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  link_->OnDataChange = [this] { DataChange(); };
  link_->OnUpdateData = [this] { UpdateData(); };
  connect(this, &QLineEdit::textEdited, this, [this] { link_->Modified = true; });
}

void TTovDBEdit::SetDataSet(db::DataSet* dataSet) {
  link_->SetDataSet(dataSet);
  LigaCampo();
}

void TTovDBEdit::SetDataField(const QString& campo) {
  link_->SetDataField(campo);
  LigaCampo();
}

void TTovDBEdit::LigaCampo() {
  // Date and time fields without a mask of their own get the date mask.
  db::Field* f = GetField();
  if (f && db::IsDateTimeType(f->DataType()) && f->EditMask.isEmpty()) {
    f->EditMask = MascaraData();
    DataChange();
  }
}

void TTovDBEdit::DataChange() {
  db::Field* f = GetField();
  if (!f) {
    // Bound to a field that is not there (yet): nothing to show. An edit
    // without a dataset keeps its own text.
    if (link_->DataSet() && !link_->DataField().isEmpty()) setText(QString());
    return;
  }
  if (db::IsDateTimeType(f->DataType()) && f->EditMask.isEmpty()) f->EditMask = MascaraData();
  // The same text again keeps the caret and the selection (the first key
  // typed refreshes the edit before it takes effect).
  const QString antes = text();
  const int cursor = cursorPosition();
  const int inicio = selectionStart();
  const int tamanho = selectedText().size();
  const Qt::Alignment alinha = (f->Alignment & Qt::AlignHorizontal_Mask)
                                   ? (f->Alignment & Qt::AlignHorizontal_Mask)
                                   : (db::IsNumericType(f->DataType()) ? Qt::AlignRight : Qt::AlignLeft);
  if ((alignment() & Qt::AlignHorizontal_Mask) != alinha) {
    clear();
    setAlignment(alinha | Qt::AlignVCenter);
  }
  SetEditMask(f->EditMask.isEmpty() ? mascaraPropria_ : f->EditMask);
  // A field shown and typed through its own texts ("Incluso" for "I") is
  // limited by its entry rule, not by the width of the code it stores.
  const bool texto = f->DataType() == db::FieldType::String || f->DataType() == db::FieldType::FixedChar;
  const bool traduzido = static_cast<bool>(f->OnGetText) || static_cast<bool>(f->OnSetText);
  const int maximo = texto && f->Size() > 0 && !traduzido ? f->Size() : 32767;
  if (maxLength() != maximo) setMaxLength(maximo);
  QString t;
  if (f->DataType() == db::FieldType::Memo) t = f->AsString();
  else if (focado_ && link_->PodeModificar()) t = f->Text();
  else t = f->DisplayText();
  setText(t);
  if (text() == antes) {
    if (inicio >= 0) setSelection(inicio, tamanho);
    else setCursorPosition(cursor);
  }
}

void TTovDBEdit::SetMascaraPropria(const QString& mascara) {
  mascaraPropria_ = mascara;
  db::Field* f = GetField();
  if (!f || f->EditMask.isEmpty()) SetEditMask(mascara);
}

void TTovDBEdit::UpdateData() {
  db::Field* f = GetField();
  if (!f) return;
  if (!link_->Editando() && !link_->Edit()) return;
  if (f->DataType() == db::FieldType::Memo) f->SetAsString(text());
  else f->SetText(EditMask().isEmpty() || TemConteudo() ? Texto() : QString());
}

bool TTovDBEdit::EditCanModify() {
  if (!link_->ReadOnly && link_->Edit()) return true;
  return link_->DataField().isEmpty();
}

void TTovDBEdit::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if ((e->modifiers() & Qt::AltModifier) &&
      (k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Up || k == Qt::Key_Down)) {
    TTovEdit::keyPressEvent(e);
    return;
  }
  if (k == Qt::Key_Escape && GetField()) {
    link_->Reset();
    selectAll();
    e->accept();
    return;
  }
  const bool cola = e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
  const bool apaga = k == Qt::Key_Delete || k == Qt::Key_Backspace;
  const QString texto = e->text();
  const bool caractere = !texto.isEmpty() && texto[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
  if (cola || apaga || caractere) {
    const bool antes = link_->Editando();
    if (link_->ReadOnly && cola) {  // paste and cut are ignored on a read-only link
      e->accept();
      return;
    }
    if (!EditCanModify()) {
      e->accept();
      return;
    }
    if (caractere && GetField() && !CaractereValido(*GetField(), texto[0])) {
      Bipe();
      e->accept();
      return;
    }
    if (!antes && link_->Editando() && !link_->DataField().isEmpty()) DataChange();
  }
  TTovEdit::keyPressEvent(e);
}

void TTovDBEdit::focusInEvent(QFocusEvent* e) {
  focado_ = true;
  link_->Reset();
  TTovEdit::focusInEvent(e);
}

void TTovDBEdit::Sair() {
  try {
    db::Field* f = GetField();
    if (f && (f->DataType() == db::FieldType::Date || f->DataType() == db::FieldType::DateTime)) SaidaData();
    else link_->UpdateRecord();
  } catch (...) {
    selectAll();
    if (hasFocus()) FocaControle(this);
    throw;
  }
  focado_ = false;
  link_->Reset();
  TTovEdit::Sair();
}

void TTovDBEdit::SaidaData() {
  db::Field* f = GetField();
  const os::FormatSettings& rs = os::Regional();
  QString t = Texto().trimmed();
  QString resto = t;
  resto.remove(QLatin1Char('_')).remove(rs.DateSeparator).remove(rs.TimeSeparator).remove(QLatin1Char(' '));
  TDateTime valor = 0;
  if (!resto.isEmpty()) {
    const int p = t.indexOf(rs.TimeSeparator);
    if (p >= 0) {
      // "10:" becomes "10:00".
      if (t.mid(p + 1, 2).trimmed().remove(QLatin1Char('_')).isEmpty()) t = t.left(p + 1) + QStringLiteral("00") + t.mid(p + 3);
      t.replace(rs.TimeSeparator + QStringLiteral(" "), rs.TimeSeparator + QStringLiteral("0"));
      t.replace(QStringLiteral(" ") + rs.TimeSeparator, QStringLiteral("0") + rs.TimeSeparator);
      setText(t);
      link_->Modified = true;
    }
    if (!os::TryStrToDateTime(t, valor)) valor = 0;
    if (valor < 0) throw Exception(QStringLiteral("Data inválida."));
  }
  if (f->AsDateTime() != valor) link_->UpdateRecord();
  else link_->Reset();
}

void TButtonDClick::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
