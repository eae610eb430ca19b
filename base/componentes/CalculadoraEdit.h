#pragma once
// Numeric edits and their calculator pop-up. The calculator has no display
// of its own: it works on the text of the edit it serves, so the result of a
// calculation stays in the edit when the pop-up closes.
#include <QPointer>
#include <QWidget>

#include "base/componentes/TovEdit.h"

class QPushButton;

// The calculator's arithmetic, on the text of an edit. Digits typed first
// extend the text; after an operator the next digit starts a new number.
// Every dividend is divided; a divisor of 0 shows the error text instead of
// a result and clears the calculation.
class TCalculadora {
 public:
  static QString TextoDivisaoPorZero();

  void Reinicia();  // accumulator 0, no pending operator, digits extend the text
  void Digito(QString& texto, QChar digito);
  void Virgula(QString& texto);
  void Limpa(QString& texto);         // "C"
  void LimpaEntrada(QString& texto);  // "Ce"
  void Apaga(QString& texto);         // back
  // One of "+", "-", "X", "/", "%", "=" ("*" and "x" count as "X").
  void Operador(QString& texto, QChar k);

  double Acumulador = 0;
  QChar Pendente = QLatin1Char(' ');
  bool NovoNumero = false;

 private:
  static double Le(const QString& texto);
};

// "Calculadora": the pop-up under a numeric edit.
class TFCalculadoraPop : public QWidget {
  Q_OBJECT
 public:
  explicit TFCalculadoraPop(QWidget* owner = nullptr);

  // Resets the calculation and places the pop-up for the edit; the caller
  // then shows it.
  void PreparaParaEdit(QLineEdit* edit);
  QLineEdit* Edit() const { return edit_; }
  // A button or key of the calculator ("0".."9", ",", "C", "Ce", "<", "+",
  // "-", "X", "/", "%", "=").
  void Tecla(const QString& tecla);
  void Fecha();
  int ModalResult = 0;

  // One calculation for all pop-ups: one is open at a time.
  static TCalculadora& Estado();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPointer<QLineEdit> edit_;
};

class TCalculadoraEdit : public TTovEdit {
  Q_OBJECT
 public:
  explicit TCalculadoraEdit(QWidget* parent = nullptr);

  virtual void AbreCalculadora();
  TFCalculadoraPop* Calculadora() const { return pop_; }
  // The typed number (thousands separators removed from the text first), 0
  // when it does not read; Value is rounded as a currency amount.
  double Value();
  double DoubleValue();
  void Sair() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QString TextoLimpo();
  TFCalculadoraPop* pop_;
};

class TCalculadoraDBEdit : public TTovDBEdit {
  Q_OBJECT
 public:
  explicit TCalculadoraDBEdit(QWidget* parent = nullptr);

  virtual void AbreCalculadora();
  TFCalculadoraPop* Calculadora() const { return pop_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TFCalculadoraPop* pop_ = nullptr;
};

// Turns "," and "." into the decimal separator; false when a numeric edit
// refuses the key (digits, the separator, "-" and control keys other than
// Enter pass; a plain edit takes "+" too). The edits let Enter go on to
// their dialog's default button when there is one.
bool TeclaNumerica(QKeyEvent* e, bool aceitaMais, QString& texto);
