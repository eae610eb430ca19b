#pragma once
// The system's own functions of report expressions: text, date and number
// helpers, amounts in words, parameter and table look-ups, memory variables
// that live for the whole run of the program, variables kept in the
// database (BDGETVAR/BDSETVAR) and interval tables. They go into the
// evaluator's registry (platform/expr) by name, with their help texts and
// argument codes, when RegistraFuncoesRelatorio first runs; registering
// again does nothing.
//
// The functions answer error results rather than raising, except where a
// value cannot be turned into a variable, DiaExt's invalid date, Pagina's
// text that is no integer, Extenso's text that is no number and failures of
// the database; the evaluator turns those into failed expressions too.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/expr/Avaliador.h"

void RegistraFuncoesRelatorio();

// ---- memory variables ---------------------------------------------------------

// One variable of the store: a number or a text.
struct TTvlVariavel {
  enum class Tipo { Numero, Texto };
  QString Nome;  // upper case
  Tipo tipo = Tipo::Numero;
  double Numero = 0;
  QString Texto;
};

// The store of memory variables: one object named "__TvlVariaveis" owned by
// the application, made on first use and kept until the program ends, so a
// variable set while one report prints is still there for the next. Names
// are kept in upper case and looked up without regard to case.
class TTvlVariaveis : public QObject {
  Q_OBJECT
 public:
  explicit TTvlVariaveis(QObject* dono = nullptr);

  // The variable of that name, or null.
  TTvlVariavel* Localiza(const QString& nome);
  // A new variable with the value: an integer or a number make a number
  // variable, a text a text variable; any other kind raises "Erro na criação
  // da variável "NOME".".
  TTvlVariavel& Cria(const QString& nome, const expr::Resultado& valor);
  // Assigns (or, with incrementa, adds a number / appends a text) the value,
  // creating the variable when it is absent; a logical or error value raises
  // "Erro na atualização da variável "NOME".".
  TTvlVariavel& Atribui(const QString& nome, const expr::Resultado& valor, bool incrementa);
  // The variable's value as a result: a text variable gives a text, a number
  // variable a number.
  static expr::Resultado ComoResultado(const TTvlVariavel& variavel);
  // The value as text (a number by the float-to-text conversion).
  static QString Texto(const TTvlVariavel& variavel);

 private:
  QHash<QString, TTvlVariavel> variaveis_;
};

// The program's store.
TTvlVariaveis& TvlVariaveis();

// ---- what the report engine and the variables dialog offer ----------------------

// The report being printed and how to read its current page; "Pagina"
// answers 0 while there is none (or after that object is gone).
void DefineRelatorioAtual(const QObject* relatorio, std::function<int()> paginaAtual);
// The report variables dialog while it is open and how to read the value
// typed for its i-th variable; "Variavel" answers the empty text otherwise.
void DefineDialogoVariaveis(const QObject* dialogo, std::function<QString(int)> valorVariavel);

// ---- helpers shared with other report code ----------------------------------------

// A text formatted by an edit mask ("mask;save literals;blank"): 0, 9, #,
// L, l, A, a, C and c take one character of the text each, ">" and "<"
// switch to upper and lower case ("<>" back to as typed), "\" makes the next
// character a literal, ":" and "/" are the time and date separators. With
// the literals saved (the default) the text carries them at their places;
// with "0" the text holds only what is typed. Places left over show the
// blank character ("_" unless the mask names another).
QString FormatMaskText(const QString& mascara, const QString& texto);
// A partner's CNPJ ("99.999.999/9999-99") or, for a person (TIPPESSOA "F"),
// CPF ("999.999.999-99"); empty for an empty number.
QString MascaraCgcCpf(const QString& cgcCpf, const QString& tipPessoa);
