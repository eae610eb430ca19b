#pragma once
// The text form of stored layouts: components ("object Name: Class"), their
// properties ("Name = value") and nested components, closed by "end".
// Values: integers, floating point (with the single, currency and date-time
// suffixes), identifiers, strings and wide strings, sets, lists, raw bytes
// and collections. Reading and writing are exact inverses: a value keeps the
// text it was read from and is written back the same while it is unchanged.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace rel {

struct ValorTexto;
struct PropriedadeTexto;

struct ValorTexto {
  enum class Tipo { Inteiro, Decimal, Identificador, Texto, TextoLargo, Conjunto, Lista, Binario, Colecao };
  enum class Sufixo { Nenhum, Simples, Moeda, DataHora };  // "", "s", "c", "d"
  Tipo tipo = Tipo::Inteiro;
  qint64 inteiro = 0;
  double decimal = 0;
  Sufixo sufixo = Sufixo::Nenhum;
  QString texto;                 // identifier or string
  QStringList membros;           // set
  QList<ValorTexto> itens;       // list
  QByteArray bytes;              // raw data
  QList<QList<PropriedadeTexto>> colecao;  // collection items
  QString lido;                  // the text the value was read from (numbers and strings)

  static ValorTexto DeInteiro(qint64 v);
  static ValorTexto DeDecimal(double v, Sufixo s = Sufixo::Nenhum);
  static ValorTexto DeIdentificador(const QString& v);
  static ValorTexto DeTexto(const QString& v);  // wide when it holds characters from 256 up
  static ValorTexto DeConjunto(const QStringList& v);
  static ValorTexto DeBinario(const QByteArray& v);
  bool Logico() const;  // an identifier True (any case)
  double Numero() const;  // integer or floating point
  bool operator==(const ValorTexto& o) const;  // same value, whatever text it came from
};

struct PropriedadeTexto {
  QString nome;
  ValorTexto valor;
  bool operator==(const PropriedadeTexto& o) const { return nome == o.nome && valor == o.valor; }
};

struct ObjetoTexto {
  QString prefixo = QStringLiteral("object");  // "object", "inherited" or "inline"
  QString nome, classe;
  int posicao = -1;                            // " [n]" when stored at a fixed child position
  QList<PropriedadeTexto> propriedades;
  QList<ObjetoTexto> filhos;

  const ValorTexto* Propriedade(const QString& nome) const;  // case-insensitive
  void Define(const QString& nome, const ValorTexto& valor);  // replaces or appends
  bool operator==(const ObjetoTexto& o) const;
};

// What a model element keeps of the component it was read from.
struct OrigemTexto {
  QString prefixo = QStringLiteral("object");
  QString classe;
  int posicao = -1;
  QList<PropriedadeTexto> propriedades;
};

// Reads one component (and its children) from the text; throws Exception
// with the line number on malformed text.
ObjetoTexto LeFormaTexto(const QString& texto);
// Writes it, lines ending in CR LF, the last one too.
QString EscreveFormaTexto(const ObjetoTexto& objeto);

}  // namespace rel
