#pragma once
// The report-expression evaluator: formulas of mapped import columns, report
// layouts and text exports. An expression is parsed once (Prepare) and
// evaluated for each row (Value); fields are looked up in the datasets the
// caller lists; functions come from a program-wide registry that every
// subsystem adds to.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class DataSet;
}

namespace expr {

enum class TipoResultado { Inteiro, Decimal, Texto, Logico, Erro };

struct Resultado {
  TipoResultado tipo = TipoResultado::Erro;
  qint64 inteiro = 0;
  double decimal = 0;
  QString texto;
  bool logico = false;
  QString erro;  // the message when tipo is Erro

  static Resultado DeInteiro(qint64 v);
  static Resultado DeDecimal(double v);
  static Resultado DeTexto(const QString& v);
  static Resultado DeLogico(bool v);
  static Resultado DeErro(const QString& mensagem);
  double ComoNumero() const;   // Inteiro or Decimal as a number
  QString ComoTexto() const;   // any kind as text (numbers with the regional settings)
};

// The body of a function. (Named apart from the lookup Funcao() below: one
// name cannot be both a type and a function in the same namespace.)
using CorpoFuncao = std::function<Resultado(const QList<Resultado>& argumentos)>;

struct DefinicaoFuncao {
  QString nome;       // upper case
  QString grupo;      // group shown by expression builders
  QString ajuda;      // "CALL(form)|description"
  QString argumentos; // argument code, as registered
  CorpoFuncao funcao;
};

// Registers (or replaces) a function by name, case-insensitive.
void RegistraFuncao(const DefinicaoFuncao& definicao);
// Removes a function by name (a module that registered it is going away).
void RemoveFuncao(const QString& nome);
// The registered function of that name, or null; the pointer stays valid
// until the name is registered again or removed.
const DefinicaoFuncao* Funcao(const QString& nome);
QStringList NomesFuncoes();  // every registered name, sorted

// The named entries that expressions may read by bare name, before any
// dataset field of that name: stored formulas and templates declare their
// variables here. An entry is defined as an expression text (evaluated when
// the environment is refreshed) or replaced by a typed value, which is kept
// as it is and never parsed again.
class Ambiente {
 public:
  void Limpa();
  // Defines (or redefines) an entry as an expression text.
  void Define(const QString& nome, const QString& expressao);
  // Replaces the value of a defined entry; false (nothing done) when the
  // name is not defined.
  bool Substitui(const QString& nome, const Resultado& valor);
  bool Existe(const QString& nome) const;
  // The entry's value; an error result when it is not defined.
  Resultado Consulta(const QString& nome) const;
  // Evaluates the entries still held as expression texts.
  void Atualiza(const QList<db::DataSet*>& dataSets = {});
  QStringList Nomes() const;

 private:
  struct Entrada {
    QString nome;          // as first defined, for Nomes()
    QString expressao;     // the definition, while no value replaced it
    Resultado valor;
    bool avaliada = false; // valor holds the definition's last value
    bool fixa = false;     // a typed value replaced the definition
  };
  // Evaluates an entry's definition; the depth guard stops entries defined
  // through each other.
  Resultado AvaliaDefinicao(const Entrada& e, const QList<db::DataSet*>& dataSets) const;
  QHash<QString, Entrada> entradas_;  // by upper-case name
  mutable int profundidade_ = 0;
};

class Avaliador {
 public:
  // The environment whose entries bare names resolve to first (may be null).
  const Ambiente* Variaveis = nullptr;

  // Datasets whose current-record fields the expression may name, as FIELD or
  // DATASET.FIELD (dataset by its object name), without regard to case.
  QList<db::DataSet*> DataSets;
  // When set, the only functions (upper-case names) the expression may call;
  // any other is refused with an error result.
  const QSet<QString>* FuncoesPermitidas = nullptr;

  // Parses the expression; a syntax error is kept and returned by Value().
  void Prepare(const QString& expressao);
  // Evaluates the prepared tree over the listed datasets' current records.
  // Never throws: every failure is an error result with its message.
  Resultado Value() const;
  Resultado Avalia(const QString& expressao);  // Prepare + Value
  bool Preparado() const;  // Prepare has run (even when it kept a syntax error)

  Avaliador();
  ~Avaliador();
  Avaliador(const Avaliador&) = delete;
  Avaliador& operator=(const Avaliador&) = delete;

 private:
  struct Arvore;
  Arvore* arvore_ = nullptr;
};

}  // namespace expr
