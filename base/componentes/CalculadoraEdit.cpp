#include "base/componentes/CalculadoraEdit.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <cmath>

#include "base/rotinas.h"
#include "platform/num/Decimal.h"
#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

// ---- arithmetic ----------------------------------------------------------------------

QString TCalculadora::TextoDivisaoPorZero() { return QStringLiteral("Divisão por zero"); }

double TCalculadora::Le(const QString& texto) {
  double v = 0;
  if (!os::TryStrToFloat(texto.trimmed(), v)) return 0;
  return v;
}

void TCalculadora::Reinicia() {
  Acumulador = 0;
  Pendente = QLatin1Char(' ');
  NovoNumero = false;
}

void TCalculadora::Digito(QString& texto, QChar digito) {
  if (NovoNumero) {
    if (!texto.isEmpty()) Acumulador = Le(texto);
    texto.clear();
    NovoNumero = false;
  }
  texto += digito;
}

void TCalculadora::Virgula(QString& texto) {
  if (NovoNumero) {
    if (!texto.isEmpty()) Acumulador = Le(texto);
    texto.clear();
    NovoNumero = false;
  }
  if (!texto.contains(QLatin1Char(','))) texto += QLatin1Char(',');
}

void TCalculadora::Limpa(QString& texto) {
  Acumulador = 0;
  texto.clear();
  NovoNumero = true;
  Pendente = QLatin1Char(' ');
}

void TCalculadora::LimpaEntrada(QString& texto) { texto.clear(); }

void TCalculadora::Apaga(QString& texto) { texto.chop(1); }

void TCalculadora::Operador(QString& texto, QChar k) {
  if (k == QLatin1Char('*') || k == QLatin1Char('x')) k = QLatin1Char('X');
  double v = Le(texto);
  if (k == QLatin1Char('%')) v = Acumulador * v / 100.0;
  if (Pendente == QLatin1Char('%') && k != QLatin1Char('%')) Pendente = k;
  switch (Pendente.unicode()) {
    case '+': v = Acumulador + v; break;
    case '-': v = Acumulador - v; break;
    case 'X':
    case '*':
      if (k != QLatin1Char('%')) v = Acumulador * v;
      break;
    case '/':
      if (v == 0) {
        // Nothing to show as a result: the text says why and the
        // calculation starts again with the next number.
        texto = TextoDivisaoPorZero();
        Acumulador = 0;
        Pendente = QLatin1Char(' ');
        NovoNumero = true;
        return;
      }
      v = Acumulador / v;
      break;
    default: break;
  }
  if (k != QLatin1Char('%')) Acumulador = v;
  Pendente = k;
  texto = os::FloatToStr(v);
  NovoNumero = true;
}

// ---- pop-up ------------------------------------------------------------------------

TCalculadora& TFCalculadoraPop::Estado() {
  static TCalculadora estado;
  return estado;
}

TFCalculadoraPop::TFCalculadoraPop(QWidget* owner) : QWidget(owner, Qt::Popup) {
  setObjectName(QStringLiteral("FCalculadoraPop"));
  setWindowTitle(QStringLiteral("Calculadora"));
  setFixedSize(115, 166);
  QFont f = font();
  f.setFamily(QStringLiteral("Arial"));
  setFont(f);
  auto* grade = new QGridLayout(this);
  grade->setContentsMargins(2, 2, 2, 2);
  grade->setSpacing(1);
  struct Def {
    const char* nome;
    const char* texto;
    int linha, coluna, largura;
    const char* tecla;
  };
  static const Def defs[] = {
      {"BC", "C", 0, 0, 1, "C"},      {"BCe", "Ce", 0, 1, 1, "Ce"},   {"BBack", "<-", 0, 2, 1, "<"},
      {"BPerc", "%", 0, 3, 1, "%"},   {"N7", "7", 1, 0, 1, "7"},      {"N8", "8", 1, 1, 1, "8"},
      {"N9", "9", 1, 2, 1, "9"},      {"BDiv", "/", 1, 3, 1, "/"},    {"N4", "4", 2, 0, 1, "4"},
      {"N5", "5", 2, 1, 1, "5"},      {"N6", "6", 2, 2, 1, "6"},      {"BMult", "X", 2, 3, 1, "X"},
      {"N1", "1", 3, 0, 1, "1"},      {"N2", "2", 3, 1, 1, "2"},      {"N3", "3", 3, 2, 1, "3"},
      {"BMenos", "-", 3, 3, 1, "-"},  {"N0", "0", 4, 0, 2, "0"},      {"BVirg", ",", 4, 2, 1, ","},
      {"BMais", "+", 4, 3, 1, "+"},   {"BOk", "OK", 5, 0, 2, ""},     {"BIgual", "=", 5, 2, 2, "="},
  };
  for (const Def& d : defs) {
    auto* b = new QPushButton(QString::fromUtf8(d.texto), this);
    b->setObjectName(QLatin1String(d.nome));
    b->setFocusPolicy(Qt::NoFocus);
    b->setFlat(true);
    b->setMinimumSize(10, 10);
    grade->addWidget(b, d.linha, d.coluna, 1, d.largura);
    const QString tecla = QString::fromLatin1(d.tecla);
    if (tecla.isEmpty()) {
      b->setDefault(true);
      b->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
      connect(b, &QPushButton::clicked, this, [this] {
        ModalResult = 1;
        Fecha();
      });
    } else {
      connect(b, &QPushButton::clicked, this, [this, tecla] { Tecla(tecla); });
    }
  }
}

void TFCalculadoraPop::PreparaParaEdit(QLineEdit* edit) {
  edit_ = edit;
  Estado().Reinicia();
  ModalResult = 0;
  QScreen* tela = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
  if (tela) move(PosicaoPopup(edit, size(), tela->geometry()));
}

void TFCalculadoraPop::Tecla(const QString& tecla) {
  if (!edit_) return;
  TCalculadora& c = Estado();
  QString texto = edit_->text();
  if (tecla.size() == 1 && tecla[0].isDigit()) c.Digito(texto, tecla[0]);
  else if (tecla == QLatin1String(",")) c.Virgula(texto);
  else if (tecla == QLatin1String("C")) c.Limpa(texto);
  else if (tecla == QLatin1String("Ce")) c.LimpaEntrada(texto);
  else if (tecla == QLatin1String("<")) c.Apaga(texto);
  else if (tecla.size() == 1) c.Operador(texto, tecla[0]);
  EscreveNoEdit(edit_, texto);
}

void TFCalculadoraPop::Fecha() {
  edit_ = nullptr;
  hide();
}

void TFCalculadoraPop::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  switch (e->key()) {
    case Qt::Key_Escape:
      ModalResult = 2;
      Fecha();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ModalResult = 1;
      Fecha();
      return;
    case Qt::Key_Backspace: Tecla(QStringLiteral("<")); return;
    default: break;
  }
  if (t.size() == 1) {
    const QChar c = t[0];
    if (c.isDigit()) return Tecla(QString(c));
    if (c == QLatin1Char(',') || c == QLatin1Char('.')) return Tecla(QStringLiteral(","));
    if (c == QLatin1Char('C') || c == QLatin1Char('c')) return Tecla(QStringLiteral("C"));
    if (QStringLiteral("+-*Xx/%=").contains(c)) return Tecla(QString(c));
  }
  QWidget::keyPressEvent(e);
}

// ---- numeric edits ----------------------------------------------------------------

namespace {

// A currency amount keeps four decimal places in a 64-bit integer: a number
// beyond that range does not read as currency.
bool LeMoeda(const QString& texto, double& valor) {
  double v = 0;
  if (!os::TryStrToFloat(texto, v) || !std::isfinite(v)) return false;
  if (!(std::fabs(v) < 922337203685477.0)) return false;
  // A typed value enters the currency at four places, halves to even.
  valor = num::Decimal::De(v).ArredondaPar(4).Valor();
  return true;
}

// Whether Enter reaches a default button of the edit's dialog (the edits let
// Enter go on to it, as to the dialog's cancel button Esc).
bool TemBotaoPadrao(const QWidget* w) {
  const QWidget* janela = w->window();
  if (!janela || janela == w) return false;
  for (const QPushButton* b : janela->findChildren<QPushButton*>())
    if (b->isDefault() && b->isVisible() && b->window() == janela) return true;
  return false;
}

}  // namespace

bool TeclaNumerica(QKeyEvent* e, bool aceitaMais, QString& texto) {
  texto = e->text();
  if (texto.size() != 1) return true;  // keys without a character (arrows, ...)
  QChar c = texto[0];
  // The keypad's decimal key types the decimal separator whatever the
  // keyboard's layout; "." and "," of the main keys stay as typed and are
  // read as the amount they mean when the edit is left.
  if ((e->modifiers() & Qt::KeypadModifier) && (c == QLatin1Char(',') || c == QLatin1Char('.'))) {
    c = os::Regional().DecimalSeparator;
    texto = QString(c);
  }
  if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('-')) return true;
  if (aceitaMais && c == QLatin1Char('+')) return true;
  if (c == QLatin1Char('\r')) return false;  // Enter is no character of a number
  return c.unicode() < 32;                   // Esc, Backspace and the other control characters
}

TCalculadoraEdit::TCalculadoraEdit(QWidget* parent) : TTovEdit(parent) {
  resize(106, height());
  TrocaBotao(new TCalculadoraButton, [this] { AbreCalculadora(); });
  pop_ = new TFCalculadoraPop(this);
}

void TCalculadoraEdit::AbreCalculadora() {
  if (!isEnabled()) return;
  pop_->PreparaParaEdit(this);
  pop_->show();
}

void TCalculadoraEdit::keyPressEvent(QKeyEvent* e) {
  // Enter presses the dialog's default button when there is one; otherwise
  // it is refused with a beep like any key that is no part of a number.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && TemBotaoPadrao(this)) {
    TTovEdit::keyPressEvent(e);  // the line edit passes Enter on to the dialog
    return;
  }
  QString texto;
  if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !TeclaNumerica(e, true, texto)) {
    Bipe();
    e->accept();
    return;
  }
  if (texto.size() == 1 && texto != e->text()) {
    QKeyEvent trocado(e->type(), e->key(), e->modifiers(), texto);
    TTovEdit::keyPressEvent(&trocado);
    return;
  }
  TTovEdit::keyPressEvent(e);
}

QString TCalculadoraEdit::TextoLimpo() {
  // The amount in the plain form; a text that reads as no one number is
  // kept as typed (the readers refuse it).
  const std::optional<QString> lido = os::NumeroDigitado(text());
  if (!lido) return text();
  if (*lido != text().trimmed()) setText(*lido);
  return *lido;
}

double TCalculadoraEdit::Value() {
  double v = 0;
  if (!LeMoeda(TextoLimpo().trimmed(), v)) return 0;
  return v;
}

double TCalculadoraEdit::DoubleValue() {
  double v = 0;
  if (!os::TryStrToFloat(TextoLimpo().trimmed(), v)) return 0;
  return v;
}

void TCalculadoraEdit::Sair() {
  // An amount typed grouped ("1.100,00") or with a decimal point
  // ("1100.00") is shown in the plain form it is read in.
  const QString t = TextoLimpo().trimmed();
  if (!t.isEmpty()) {
    try {
      // The text must read both as a currency amount and as a floating-point
      // number.
      double moeda = 0;
      os::StrToFloat(t);
      if (!LeMoeda(t, moeda)) throw EConvertError(os::TextoNumeroInvalido(t));
    } catch (...) {
      selectAll();
      if (hasFocus()) FocaControle(this);
      throw;
    }
  }
  TTovEdit::Sair();
}

TCalculadoraDBEdit::TCalculadoraDBEdit(QWidget* parent) : TTovDBEdit(parent) {
  TrocaBotao(new TCalculadoraButton, [this] { AbreCalculadora(); });
}

void TCalculadoraDBEdit::AbreCalculadora() {
  if (Link()->ReadOnly || !Link()->Edit()) {
    Bipe();
    return;
  }
  if (!pop_) pop_ = new TFCalculadoraPop(this);
  pop_->PreparaParaEdit(this);
  pop_->show();
}

void TCalculadoraDBEdit::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && TemBotaoPadrao(this)) {
    TTovDBEdit::keyPressEvent(e);
    return;
  }
  QString texto;
  if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !TeclaNumerica(e, false, texto)) {
    Bipe();
    e->accept();
    return;
  }
  if (texto.size() == 1 && texto != e->text()) {
    QKeyEvent trocado(e->type(), e->key(), e->modifiers(), texto);
    TTovDBEdit::keyPressEvent(&trocado);
    return;
  }
  TTovDBEdit::keyPressEvent(e);
}
