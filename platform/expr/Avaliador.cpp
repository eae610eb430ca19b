// The report-expression evaluator: a small tokenizer, a recursive-descent
// parser that builds a tree once, and a tree walk per evaluation. Nothing
// escapes Value(): syntax errors, unknown names, wrong kinds, division by zero
// and exceptions thrown by registered functions or by the data layer all come
// back as an error result with a Portuguese message.
#include "platform/expr/Avaliador.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/expr/FuncoesEmbutidas.h"
#include "platform/os/Regional.h"

namespace expr {

// ---- Results -----------------------------------------------------------------

Resultado Resultado::DeInteiro(qint64 v) {
  // Each of these factories sets the kind and the one member that goes with it, so a reader has to
  // look at tipo before taking a value.
  Resultado r;
  r.tipo = TipoResultado::Inteiro;
  r.inteiro = v;
  return r;
}

Resultado Resultado::DeDecimal(double v) {
  Resultado r;
  r.tipo = TipoResultado::Decimal;
  r.decimal = v;
  return r;
}

Resultado Resultado::DeTexto(const QString& v) {
  Resultado r;
  r.tipo = TipoResultado::Texto;
  r.texto = v;
  return r;
}

Resultado Resultado::DeLogico(bool v) {
  Resultado r;
  r.tipo = TipoResultado::Logico;
  r.logico = v;
  return r;
}

Resultado Resultado::DeErro(const QString& mensagem) {
  Resultado r;
  r.tipo = TipoResultado::Erro;
  r.erro = mensagem;
  return r;
}

// Texts, logicals and errors read as 0, which looks like a real number; Aritmetica and Comparacao
// therefore check with EhNumero first. Integers beyond 2^53 may lose their last digits in the
// conversion.
double Resultado::ComoNumero() const {
  switch (tipo) {
    case TipoResultado::Inteiro: return static_cast<double>(inteiro);
    case TipoResultado::Decimal: return decimal;
    default: return 0;
  }
}

QString Resultado::ComoTexto() const {
  switch (tipo) {
    case TipoResultado::Inteiro: return os::IntToStr(inteiro);
    case TipoResultado::Decimal: return os::FloatToStr(decimal);
    case TipoResultado::Texto: return texto;
    case TipoResultado::Logico: return logico ? QStringLiteral("True") : QStringLiteral("False");
    case TipoResultado::Erro: return erro;
  }
  return QString();
}

namespace detalhe {

// These errors are plain results, so a function can return them directly as its answer. The parser
// borrows the message of this one for a wrong argument count in IF.
Resultado ErroNumeroArgumentos(const QString& funcao) {
  return Resultado::DeErro(QStringLiteral("Número de argumentos inválido na função %1.").arg(funcao));
}

Resultado ErroTipoArgumento(const QString& funcao) {
  return Resultado::DeErro(QStringLiteral("Tipo de argumento inválido na função %1.").arg(funcao));
}

Resultado ErroDivisaoPorZero() { return Resultado::DeErro(QStringLiteral("Divisão por zero.")); }

}  // namespace detalhe

// ---- Function registry -------------------------------------------------------

namespace {

// Definitions are held by shared pointer, so a call in progress keeps its function even if the
// entry is replaced or removed meanwhile.
struct Registro {
  QHash<QString, std::shared_ptr<const DefinicaoFuncao>> funcoes;
  // Changes with every registration, so that prepared calls look their
  // function up again.
  quint64 geracao = 1;
};

// The key form of a function name. The parser puts names in upper case to match it, so SUM, Sum
// and sum reach the same entry.
QString NomeRegistrado(const QString& nome) { return nome.trimmed().toUpper(); }

// The built-in functions are installed on first use, before a caller can register its own. They go
// in without touching the generation, which stays at 1 until the first change.
Registro& TheRegistro() {
  static Registro registro = [] {
    Registro r;
    for (const DefinicaoFuncao& d : detalhe::FuncoesEmbutidas()) {
      const QString nome = NomeRegistrado(d.nome);
      auto copia = std::make_shared<DefinicaoFuncao>(d);
      copia->nome = nome;
      r.funcoes.insert(nome, std::move(copia));
    }
    return r;
  }();
  return registro;
}

}  // namespace

// A definition under an existing name replaces it, built-in or not, and a blank name is ignored.
// The generation moves on so that trees prepared earlier drop the function they had cached.
void RegistraFuncao(const DefinicaoFuncao& definicao) {
  const QString nome = NomeRegistrado(definicao.nome);
  if (nome.isEmpty()) return;
  auto copia = std::make_shared<DefinicaoFuncao>(definicao);
  copia->nome = nome;
  Registro& r = TheRegistro();
  r.funcoes.insert(nome, std::move(copia));
  ++r.geracao;
}

// Removing an unknown name leaves the generation alone and spares prepared trees a new lookup.
// After a real removal, a prepared call answers with the unknown-function error.
void RemoveFuncao(const QString& nome) {
  Registro& r = TheRegistro();
  if (r.funcoes.remove(NomeRegistrado(nome)) > 0) ++r.geracao;
}

// The pointer belongs to the registry: do not keep it across a registration or removal of that
// name. Null means the name is unknown.
const DefinicaoFuncao* Funcao(const QString& nome) {
  const Registro& r = TheRegistro();
  auto it = r.funcoes.constFind(NomeRegistrado(nome));
  return it == r.funcoes.constEnd() ? nullptr : it.value().get();
}

// The hash has no order of its own, so the names are sorted to give a stable list.
QStringList NomesFuncoes() {
  QStringList nomes = TheRegistro().funcoes.keys();
  nomes.sort();
  return nomes;
}

// ---- Tokens ------------------------------------------------------------------

namespace avaliador_arvore {

// Trees deeper than this (a chain of hundreds of operators) and parentheses
// or signs nested deeper than the second limit are refused, so that neither
// parsing nor evaluation can exhaust the stack on hostile input.
constexpr int kProfundidadeMaxima = 400;
// The two limits catch different shapes. A chain such as 1+1+1 is read in a loop but makes a tree
// one level deeper per operand, so 400 operands pass and 401 are refused. Parentheses add no node
// but recurse through the whole chain of parser methods; the outer expression counts as one level,
// so 149 nested pairs pass and 150 are refused.
constexpr int kAninhamentoMaximo = 150;

// Thrown by the tokenizer and the parser and caught in Prepare, which turns it into a stored error
// result.
struct ErroSintaxe {
  QString mensagem;
};

QString MsgExpressaoMuitoComplexa() { return QStringLiteral("Expressão muito complexa."); }

struct Token {
  enum class Tipo { Numero, Texto, Nome, Simbolo, Fim };
  Tipo tipo = Tipo::Fim;
  QString texto;     // name, symbol or text contents
  QString conjunto;  // dataset part of DATASET.FIELD
  Resultado valor;   // a number's value
  int posicao = 0;   // 1-based position in the expression
};

bool InicioDeNome(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool ParteDeNome(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
// ASCII digits only, unlike ParteDeNome, because the digits found are handed on to the number
// conversions.
bool Digito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Cuts the expression into tokens, ending with a Fim token. For example A.B>=1.5 gives the name B
// of dataset A at position 1, the symbol >= at 4, the number 1.5 at 6 and Fim at 9.
std::vector<Token> Tokeniza(const QString& s) {
  std::vector<Token> tokens;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
        c == QLatin1Char('\n')) {
      ++i;
      continue;
    }
    Token t;
    t.posicao = static_cast<int>(i + 1);
    // A dot starts a number only when a digit follows, as in .5. Signs are left to the parser and
    // exponents are not read: 1e5 becomes the number 1 and the name e5, which the parser then
    // refuses.
    if (Digito(c) || (c == QLatin1Char('.') && i + 1 < n && Digito(s[i + 1]))) {
      qsizetype j = i;
      while (j < n && Digito(s[j])) ++j;
      bool decimal = false;
      if (j < n && s[j] == QLatin1Char('.')) {
        decimal = true;
        ++j;
        while (j < n && Digito(s[j])) ++j;
      }
      const QString numero = s.mid(i, j - i);
      bool ok = false;
      if (!decimal) {
        // The conversion fails above 9223372036854775807; ok then stays false and the same digits
        // are read again as a decimal number.
        const qint64 v = numero.toLongLong(&ok);
        if (ok) t.valor = Resultado::DeInteiro(v);
      }
      if (!ok) {
        // Decimal literals, and integers too large for 64 bits.
        const double v = numero.toDouble(&ok);
        if (!ok || !std::isfinite(v))
          throw ErroSintaxe{QStringLiteral("Número inválido na posição %1.").arg(t.posicao)};
        t.valor = Resultado::DeDecimal(v);
      }
      t.tipo = Token::Tipo::Numero;
      i = j;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      QString conteudo;
      // Scanning starts after the opening quote, and only the same kind of quote closes the text,
      // so the other kind can stand inside it. 'a''b' yields a'b.
      qsizetype j = i + 1;
      bool fechado = false;
      while (j < n) {
        if (s[j] == c) {
          if (j + 1 < n && s[j + 1] == c) {  // a doubled quote is one quote
            conteudo += c;
            j += 2;
            continue;
          }
          fechado = true;
          ++j;
          break;
        }
        conteudo += s[j++];
      }
      if (!fechado)
        throw ErroSintaxe{QStringLiteral("Texto sem aspas de fechamento na posição %1.").arg(t.posicao)};
      t.tipo = Token::Tipo::Texto;
      t.texto = conteudo;
      i = j;
    } else if (InicioDeNome(c)) {
      qsizetype j = i + 1;
      while (j < n && ParteDeNome(s[j])) ++j;
      t.tipo = Token::Tipo::Nome;
      t.texto = s.mid(i, j - i);
      // The dot joins two names only when a name follows directly. One level is read: in A.B.C the
      // second dot is left over and is refused as an invalid character.
      if (j + 1 < n && s[j] == QLatin1Char('.') && InicioDeNome(s[j + 1])) {
        qsizetype k = j + 2;
        while (k < n && ParteDeNome(s[k])) ++k;
        t.conjunto = t.texto;
        t.texto = s.mid(j + 1, k - j - 1);
        j = k;
      }
      i = j;
    } else {
      static const QString simbolosDuplos[] = {QStringLiteral("<>"), QStringLiteral("<="),
                                               QStringLiteral(">=")};
      t.tipo = Token::Tipo::Simbolo;
      // The two-character symbols are tried first; otherwise <= would be split into < and =.
      for (const QString& d : simbolosDuplos) {
        if (QStringView(s).mid(i, 2) == d) {
          t.texto = d;
          break;
        }
      }
      if (t.texto.isEmpty()) {
        if (!QStringLiteral("+-*/=<>(),").contains(c))
          throw ErroSintaxe{QStringLiteral("Caractere inválido \"%1\" na posição %2.")
                                .arg(c.isPrint() ? QString(c) : QStringLiteral("#%1").arg(c.unicode()))
                                .arg(t.posicao)};
        t.texto = QString(c);
      }
      i += t.texto.size();
    }
    tokens.push_back(std::move(t));
  }
  // The end marker lets the parser look at the current token without checking bounds, and gives
  // messages a position just past the text.
  Token fim;
  fim.posicao = static_cast<int>(n + 1);
  tokens.push_back(std::move(fim));
  return tokens;
}

// ---- Tree --------------------------------------------------------------------

enum class Operador {
  Soma, Subtracao, Multiplicacao, Divisao,
  Igual, Diferente, Menor, Maior, MenorIgual, MaiorIgual,
  E, Ou
};

// One node of the tree. The order of filhos is fixed by the kind: condition, then and else for Se;
// left and right for Binario; the arguments as written for Chamada; a single operand for the signs
// and NOT. profundidade is the height of the subtree, kept up by Adota.
struct No {
  enum class Tipo { Constante, Nome, Chamada, Se, Negativo, Positivo, Nao, Binario };
  Tipo tipo = Tipo::Constante;
  Operador op = Operador::Soma;
  QString simbolo;   // the operator as written, for messages
  Resultado valor;   // Constante
  QString nome;      // Nome: the field (or zero-argument function); Chamada: the function, upper case
  QString chave;     // Nome: the name in upper case, for the registry
  QString conjunto;  // Nome: dataset of DATASET.FIELD
  std::vector<std::unique_ptr<No>> filhos;
  int profundidade = 1;
  // The registry entry a call resolved to, and the registry generation it
  // belongs to; looked up again after any registration.
  mutable std::shared_ptr<const DefinicaoFuncao> funcao;
  // Zero matches no registry generation, since those start at 1, so the first evaluation looks the
  // function up. The cache is mutable because the tree is walked as const.
  mutable quint64 geracao = 0;
};

using PNo = std::unique_ptr<No>;

// Recursive descent with one method per precedence level, loosest first: OR, AND, NOT, comparison,
// + and -, * and /, sign, primary. Each level asks the tighter one for its operands, so in 1+2*3
// the product is complete before the sum node is made. An object parses its tokens once, through
// Analisa.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  PNo Analisa() {
    if (Atual().tipo == Token::Tipo::Fim) throw ErroSintaxe{QStringLiteral("Expressão vazia.")};
    PNo raiz = Expressao();
    // The grammar stops at the first token it cannot use, so without this check "1 2" would pass
    // as 1.
    if (Atual().tipo != Token::Tipo::Fim) Inesperado();
    return raiz;
  }

 private:
  const Token& Atual() const { return tokens_[pos_]; }
  // Stays on the Fim token at the end, which keeps pos_ within the list however often it is
  // called.
  void Avanca() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }
  bool EhSimbolo(const char* s) const {
    return Atual().tipo == Token::Tipo::Simbolo && Atual().texto == QLatin1String(s);
  }
  // Keywords arrive as ordinary names. A quoted 'AND' is a text token and T.AND carries a dataset,
  // so neither is taken for the operator.
  bool EhPalavra(const char* p) const {
    return Atual().tipo == Token::Tipo::Nome && Atual().conjunto.isEmpty() &&
           Atual().texto.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
  }
  bool ProximoEhAbreParentese() const {
    return pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].tipo == Token::Tipo::Simbolo &&
           tokens_[pos_ + 1].texto == QLatin1String("(");
  }
  // Running out of tokens, as in "1+", is reported as an incomplete expression; other tokens are
  // quoted back with their position.
  [[noreturn]] void Inesperado() const {
    const Token& t = Atual();
    if (t.tipo == Token::Tipo::Fim) throw ErroSintaxe{QStringLiteral("Expressão incompleta.")};
    QString visto;
    switch (t.tipo) {
      case Token::Tipo::Numero: visto = t.valor.ComoTexto(); break;
      case Token::Tipo::Texto: visto = QStringLiteral("'%1'").arg(t.texto); break;
      case Token::Tipo::Nome:
        visto = t.conjunto.isEmpty() ? t.texto : t.conjunto + QLatin1Char('.') + t.texto;
        break;
      default: visto = t.texto; break;
    }
    throw ErroSintaxe{QStringLiteral("Símbolo inesperado \"%1\" na posição %2.").arg(visto).arg(t.posicao)};
  }
  void Espera(const char* simbolo) {
    if (!EhSimbolo(simbolo)) {
      if (Atual().tipo == Token::Tipo::Fim) throw ErroSintaxe{QStringLiteral("Expressão incompleta.")};
      throw ErroSintaxe{QStringLiteral("Esperado \"%1\" na posição %2.")
                            .arg(QLatin1String(simbolo))
                            .arg(Atual().posicao)};
    }
    Avanca();
  }

  // The destructor gives the level back on return and also when a syntax error unwinds the parser.
  // A constructor that throws gets no destructor call, so it has to undo its own increment.
  struct Nivel {  // guards the parser's own recursion
    explicit Nivel(int& n) : n_(n) {
      if (++n_ > kAninhamentoMaximo) {
        --n_;
        throw ErroSintaxe{MsgExpressaoMuitoComplexa()};
      }
    }
    ~Nivel() { --n_; }
    int& n_;
  };

  static PNo Novo(No::Tipo tipo) {
    auto no = std::make_unique<No>();
    no->tipo = tipo;
    return no;
  }
  // Takes ownership of the child and raises the parent's height to one more than the tallest
  // child. Nodes must gain children through here, or the depth limit would miss them.
  static void Adota(No& pai, PNo filho) {
    pai.profundidade = std::max(pai.profundidade, filho->profundidade + 1);
    pai.filhos.push_back(std::move(filho));
    if (pai.profundidade > kProfundidadeMaxima) throw ErroSintaxe{MsgExpressaoMuitoComplexa()};
  }
  static PNo Binario(Operador op, const QString& simbolo, PNo esquerda, PNo direita) {
    PNo no = Novo(No::Tipo::Binario);
    no->op = op;
    no->simbolo = simbolo;
    Adota(*no, std::move(esquerda));
    Adota(*no, std::move(direita));
    return no;
  }

  PNo Expressao() {
    Nivel nivel(aninhamento_);
    return Ou();
  }

  PNo Ou() {
    PNo esquerda = E();
    while (EhPalavra("OR")) {
      Avanca();
      // The tree so far becomes the left child, so operators of one level group from the left. The
      // loops of the other binary levels work the same way.
      esquerda = Binario(Operador::Ou, QStringLiteral("OR"), std::move(esquerda), E());
    }
    return esquerda;
  }

  PNo E() {
    PNo esquerda = Nao();
    while (EhPalavra("AND")) {
      Avanca();
      esquerda = Binario(Operador::E, QStringLiteral("AND"), std::move(esquerda), Nao());
    }
    return esquerda;
  }

  // NOT is looser than comparison: NOT A = B means NOT (A = B). Calling itself allows NOT NOT A,
  // while A = NOT B is refused because a comparison takes its right side from a tighter level.
  PNo Nao() {
    if (EhPalavra("NOT")) {
      Nivel nivel(aninhamento_);
      Avanca();
      PNo no = Novo(No::Tipo::Nao);
      no->simbolo = QStringLiteral("NOT");
      Adota(*no, Nao());
      return no;
    }
    return Comparacao();
  }

  // Comparisons chain from the left: 1 < 2 = TRUE is (1 < 2) = TRUE and gives True, whereas 1 < 2
  // < 3 compares a logical with a number and fails when evaluated.
  PNo Comparacao() {
    PNo esquerda = Aditiva();
    for (;;) {
      Operador op;
      if (EhSimbolo("=")) op = Operador::Igual;
      else if (EhSimbolo("<>")) op = Operador::Diferente;
      else if (EhSimbolo("<")) op = Operador::Menor;
      else if (EhSimbolo(">")) op = Operador::Maior;
      else if (EhSimbolo("<=")) op = Operador::MenorIgual;
      else if (EhSimbolo(">=")) op = Operador::MaiorIgual;
      else return esquerda;
      // The symbol has to be copied before Avanca, after which Atual() is already the right
      // operand.
      const QString simbolo = Atual().texto;
      Avanca();
      esquerda = Binario(op, simbolo, std::move(esquerda), Aditiva());
    }
  }

  PNo Aditiva() {
    PNo esquerda = Multiplicativa();
    for (;;) {
      Operador op;
      if (EhSimbolo("+")) op = Operador::Soma;
      else if (EhSimbolo("-")) op = Operador::Subtracao;
      else return esquerda;
      const QString simbolo = Atual().texto;
      Avanca();
      // Grouping from the left is what makes 10-4-3 equal 3; grouped from the right it would give
      // 9.
      esquerda = Binario(op, simbolo, std::move(esquerda), Multiplicativa());
    }
  }

  PNo Multiplicativa() {
    PNo esquerda = Unaria();
    for (;;) {
      Operador op;
      if (EhSimbolo("*")) op = Operador::Multiplicacao;
      else if (EhSimbolo("/")) op = Operador::Divisao;
      else return esquerda;
      const QString simbolo = Atual().texto;
      Avanca();
      esquerda = Binario(op, simbolo, std::move(esquerda), Unaria());
    }
  }

  // A sign binds tighter than * and /, so -2*3 is (-2)*3. Since Multiplicativa takes its right
  // operand from here too, 2*-3 needs no parentheses.
  PNo Unaria() {
    if (EhSimbolo("-") || EhSimbolo("+")) {
      Nivel nivel(aninhamento_);
      const bool negativo = EhSimbolo("-");
      Avanca();
      PNo operando = Unaria();
      // A sign in front of a number literal is folded into it.
      if (negativo && operando->tipo == No::Tipo::Constante &&
          operando->valor.tipo == TipoResultado::Decimal) {
        operando->valor.decimal = -operando->valor.decimal;
        return operando;
      }
      // Parentheses leave no node behind, so -(5) is folded as well. The smallest 64-bit integer
      // is kept out because its negation does not fit; a Negativo node would handle it during
      // evaluation.
      if (negativo && operando->tipo == No::Tipo::Constante &&
          operando->valor.tipo == TipoResultado::Inteiro &&
          operando->valor.inteiro != std::numeric_limits<qint64>::min()) {
        operando->valor.inteiro = -operando->valor.inteiro;
        return operando;
      }
      // The plus sign keeps a node although it changes no number, so that +'a' is still reported
      // as a type error.
      PNo no = Novo(negativo ? No::Tipo::Negativo : No::Tipo::Positivo);
      no->simbolo = negativo ? QStringLiteral("-") : QStringLiteral("+");
      Adota(*no, std::move(operando));
      return no;
    }
    return Primaria();
  }

  // Reads from the opening to the closing parenthesis and allows an empty list. After a comma
  // another expression is required, so F(1,) is refused at the closing parenthesis.
  std::vector<PNo> Argumentos() {
    std::vector<PNo> args;
    Espera("(");
    if (EhSimbolo(")")) {
      Avanca();
      return args;
    }
    for (;;) {
      args.push_back(Expressao());
      if (EhSimbolo(",")) {
        Avanca();
        continue;
      }
      Espera(")");
      return args;
    }
  }

  // Reads a literal, a name, a call or a parenthesised expression. The reference t stays valid
  // after Avanca because the token list does not change during parsing.
  PNo Primaria() {
    const Token& t = Atual();
    switch (t.tipo) {
      case Token::Tipo::Numero: {
        PNo no = Novo(No::Tipo::Constante);
        no->valor = t.valor;
        Avanca();
        return no;
      }
      case Token::Tipo::Texto: {
        PNo no = Novo(No::Tipo::Constante);
        no->valor = Resultado::DeTexto(t.texto);
        Avanca();
        return no;
      }
      case Token::Tipo::Nome: {
        if (EhPalavra("TRUE") || EhPalavra("FALSE")) {
          PNo no = Novo(No::Tipo::Constante);
          // The word is read again here, so the token must not be advanced before this line.
          no->valor = Resultado::DeLogico(EhPalavra("TRUE"));
          Avanca();
          return no;
        }
        if (t.conjunto.isEmpty() && ProximoEhAbreParentese()) {
          const QString nome = t.texto.toUpper();
          Avanca();
          std::vector<PNo> args = Argumentos();
          // IF gets a node kind of its own so that just the chosen branch is evaluated: IF(X=0, 0,
          // 1/X) does not divide when X is 0. Its three arguments are checked now because the
          // evaluation indexes the children without looking at their number.
          const bool se = nome == QLatin1String("IF");
          if (se && args.size() != 3)
            throw ErroSintaxe{detalhe::ErroNumeroArgumentos(nome).erro};
          PNo no = Novo(se ? No::Tipo::Se : No::Tipo::Chamada);
          no->nome = nome;
          for (PNo& a : args) Adota(*no, std::move(a));
          return no;
        }
        // Whether the name is a variable, a field or a function is decided at evaluation, so
        // parsing needs no datasets.
        PNo no = Novo(No::Tipo::Nome);
        no->nome = t.texto;
        no->chave = t.texto.toUpper();
        no->conjunto = t.conjunto;
        Avanca();
        return no;
      }
      case Token::Tipo::Simbolo:
        if (EhSimbolo("(")) {
          Avanca();
          PNo dentro = Expressao();
          Espera(")");
          return dentro;
        }
        Inesperado();
      case Token::Tipo::Fim:
        Inesperado();
    }
    Inesperado();
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int aninhamento_ = 0;
};

// ---- Evaluation --------------------------------------------------------------

bool EhNumero(const Resultado& r) {
  return r.tipo == TipoResultado::Inteiro || r.tipo == TipoResultado::Decimal;
}

Resultado ErroTipos(const QString& simbolo) {
  return Resultado::DeErro(QStringLiteral("Tipos incompatíveis na operação \"%1\".").arg(simbolo));
}

// Infinity and NaN become an error at once instead of spreading through the rest of the
// calculation.
Resultado Decimal(double v) {
  if (!std::isfinite(v)) return Resultado::DeErro(QStringLiteral("Resultado numérico fora dos limites."));
  return Resultado::DeDecimal(v);
}

// The value of a field of the current record, typed by the field.
Resultado ValorDoCampo(const db::Field& campo) {
  // The integer test comes first so that whole-number fields keep exact 64-bit arithmetic. A null
  // number reads as 0 and a null logical as False, so an expression cannot tell null from those
  // values.
  const db::FieldType tipo = campo.DataType();
  if (db::IsIntegerType(tipo)) return Resultado::DeInteiro(campo.IsNull() ? 0 : campo.AsInteger());
  if (db::IsNumericType(tipo)) return Resultado::DeDecimal(campo.IsNull() ? 0.0 : campo.AsFloat());
  if (tipo == db::FieldType::Boolean) return Resultado::DeLogico(!campo.IsNull() && campo.AsBoolean());
  return Resultado::DeTexto(campo.AsString());  // null reads as an empty text
}

// Compares instead of subtracting, since the difference of two 64-bit integers can overflow.
int Compara(qint64 a, qint64 b) { return a < b ? -1 : a > b ? 1 : 0; }
int Compara(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Plus joins two texts, but a text with a number is a type error; nothing is converted implicitly.
// Otherwise both sides must be numbers.
Resultado Aritmetica(const No& no, const Resultado& a, const Resultado& b) {
  if (no.op == Operador::Soma && a.tipo == TipoResultado::Texto && b.tipo == TipoResultado::Texto)
    return Resultado::DeTexto(a.texto + b.texto);
  if (!EhNumero(a) || !EhNumero(b)) return ErroTipos(no.simbolo);
  // Division is done in decimals even for two integers, so 7/2 gives 3.5 and 6/2 gives a decimal
  // 3. The zero test covers integer and decimal divisors alike.
  if (no.op == Operador::Divisao) {
    if (b.ComoNumero() == 0) return detalhe::ErroDivisaoPorZero();
    return Decimal(a.ComoNumero() / b.ComoNumero());
  }
  // Two integers stay an integer while the result fits. 9223372036854775807 + 1 overflows, falls
  // through to the code below and comes back as a decimal of about 9.22e18.
  if (a.tipo == TipoResultado::Inteiro && b.tipo == TipoResultado::Inteiro) {
    qint64 r = 0;
    bool estouro = false;
    switch (no.op) {
      case Operador::Soma: estouro = __builtin_add_overflow(a.inteiro, b.inteiro, &r); break;
      case Operador::Subtracao: estouro = __builtin_sub_overflow(a.inteiro, b.inteiro, &r); break;
      default: estouro = __builtin_mul_overflow(a.inteiro, b.inteiro, &r); break;
    }
    if (!estouro) return Resultado::DeInteiro(r);
    // Beyond 64 bits the result carries on as a decimal number.
  }
  const double x = a.ComoNumero(), y = b.ComoNumero();
  switch (no.op) {
    case Operador::Soma: return Decimal(x + y);
    case Operador::Subtracao: return Decimal(x - y);
    default: return Decimal(x * y);
  }
}

// Reduces both sides to -1, 0 or 1 and then applies the operator. Integer pairs are not converted
// to decimals, where 9007199254740993 and 9007199254740992 would look equal. Texts compare with
// case, False sorts before True, and other mixed kinds are a type error.
Resultado Comparacao(const No& no, const Resultado& a, const Resultado& b) {
  int c = 0;
  if (a.tipo == TipoResultado::Inteiro && b.tipo == TipoResultado::Inteiro) c = Compara(a.inteiro, b.inteiro);
  else if (EhNumero(a) && EhNumero(b)) c = Compara(a.ComoNumero(), b.ComoNumero());
  else if (a.tipo == TipoResultado::Texto && b.tipo == TipoResultado::Texto) c = a.texto.compare(b.texto);
  else if (a.tipo == TipoResultado::Logico && b.tipo == TipoResultado::Logico) c = Compara(qint64(a.logico), qint64(b.logico));
  else return ErroTipos(no.simbolo);
  switch (no.op) {
    case Operador::Igual: return Resultado::DeLogico(c == 0);
    case Operador::Diferente: return Resultado::DeLogico(c != 0);
    case Operador::Menor: return Resultado::DeLogico(c < 0);
    case Operador::Maior: return Resultado::DeLogico(c > 0);
    case Operador::MenorIgual: return Resultado::DeLogico(c <= 0);
    default: return Resultado::DeLogico(c >= 0);
  }
}

// One evaluation of a tree, made anew by each Value() call. It keeps a reference to the dataset
// list and bare pointers, so it must not outlive them. Errors travel as results: the first one met
// is passed up without evaluating further operands.
class Avaliacao {
 public:
  Avaliacao(const QList<db::DataSet*>& conjuntos, const Ambiente* ambiente, const QSet<QString>* permitidas = nullptr)
      : conjuntos_(conjuntos), ambiente_(ambiente), permitidas_(permitidas) {}

  Resultado Avalia(const No& no) const {
    switch (no.tipo) {
      case No::Tipo::Constante: return no.valor;
      case No::Tipo::Nome: return Nome(no);
      case No::Tipo::Chamada: return Chamada(no);
      case No::Tipo::Se: {
        const Resultado condicao = Avalia(*no.filhos[0]);
        if (condicao.tipo == TipoResultado::Erro) return condicao;
        if (condicao.tipo != TipoResultado::Logico)
          return Resultado::DeErro(QStringLiteral("A condição da função IF deve ser um valor lógico."));
        return Avalia(*no.filhos[condicao.logico ? 1 : 2]);
      }
      case No::Tipo::Negativo:
      case No::Tipo::Positivo: {
        const Resultado a = Avalia(*no.filhos[0]);
        if (a.tipo == TipoResultado::Erro) return a;
        if (!EhNumero(a)) return ErroTipos(no.simbolo);
        if (no.tipo == No::Tipo::Positivo) return a;
        if (a.tipo == TipoResultado::Decimal) return Resultado::DeDecimal(-a.decimal);
        // The smallest 64-bit integer has no positive counterpart, so its negation continues as a
        // decimal.
        if (a.inteiro == std::numeric_limits<qint64>::min()) return Resultado::DeDecimal(-static_cast<double>(a.inteiro));
        return Resultado::DeInteiro(-a.inteiro);
      }
      case No::Tipo::Nao: {
        const Resultado a = Avalia(*no.filhos[0]);
        if (a.tipo == TipoResultado::Erro) return a;
        if (a.tipo != TipoResultado::Logico) return ErroTipos(no.simbolo);
        return Resultado::DeLogico(!a.logico);
      }
      case No::Tipo::Binario: return Binario(no);
    }
    return Resultado::DeErro(QStringLiteral("Expressão inválida."));
  }

 private:
  Resultado Binario(const No& no) const {
    const Resultado a = Avalia(*no.filhos[0]);
    if (a.tipo == TipoResultado::Erro) return a;
    // The right side is not even checked for its kind when the left decides: FALSE AND 5 is False,
    // while TRUE AND 5 is a type error. Once both sides are needed, the left is neutral and the
    // right side is the answer.
    if (no.op == Operador::E || no.op == Operador::Ou) {
      if (a.tipo != TipoResultado::Logico) return ErroTipos(no.simbolo);
      // Short circuit: the right side is not evaluated once the left decides.
      if (no.op == Operador::E && !a.logico) return a;
      if (no.op == Operador::Ou && a.logico) return a;
      const Resultado b = Avalia(*no.filhos[1]);
      if (b.tipo == TipoResultado::Erro) return b;
      if (b.tipo != TipoResultado::Logico) return ErroTipos(no.simbolo);
      return b;
    }
    const Resultado b = Avalia(*no.filhos[1]);
    if (b.tipo == TipoResultado::Erro) return b;
    switch (no.op) {
      case Operador::Soma:
      case Operador::Subtracao:
      case Operador::Multiplicacao:
      case Operador::Divisao: return Aritmetica(no, a, b);
      default: return Comparacao(no, a, b);
    }
  }

  // Resolves a name in a fixed order: environment, datasets in list order, then functions. A field
  // named DATE therefore hides the function DATE. A name with a dataset skips the environment and
  // functions, and the search goes on if a dataset of that name lacks the field.
  Resultado Nome(const No& no) const {
    if (!no.conjunto.isEmpty()) {
      for (db::DataSet* ds : conjuntos_) {
        if (!ds || ds->objectName().compare(no.conjunto, Qt::CaseInsensitive) != 0) continue;
        if (const db::Field* campo = ds->FindField(no.nome)) return ValorDoCampo(*campo);
      }
      return Resultado::DeErro(QStringLiteral("Campo desconhecido: %1.%2.").arg(no.conjunto, no.nome));
    }
    // An entry of the environment comes before any field of that name.
    if (ambiente_ && ambiente_->Existe(no.chave)) return ambiente_->Consulta(no.chave);
    for (db::DataSet* ds : conjuntos_) {
      if (!ds) continue;
      if (const db::Field* campo = ds->FindField(no.nome)) return ValorDoCampo(*campo);
    }
    // Not a field: a function without arguments may be named without
    // parentheses (DATE, TIME).
    if (permitidas_ && !permitidas_->contains(no.chave))
      return Resultado::DeErro(QStringLiteral("Campo ou função desconhecida: %1.").arg(no.nome));
    // The function receives an empty argument list and decides for itself whether it can work
    // without arguments.
    if (std::shared_ptr<const DefinicaoFuncao> f = Resolve(no, no.chave)) return Chama(*f, {});
    return Resultado::DeErro(QStringLiteral("Campo ou função desconhecida: %1.").arg(no.nome));
  }

  Resultado Chamada(const No& no) const {
    // A null list allows every function. The names in the list must be in upper case, because they
    // are compared exactly with the parser's form. IF has its own node and does not pass through
    // here.
    if (permitidas_ && !permitidas_->contains(no.nome))
      return Resultado::DeErro(QStringLiteral("Função não permitida: %1.").arg(no.nome));
    std::shared_ptr<const DefinicaoFuncao> f = Resolve(no, no.nome);
    if (!f) return Resultado::DeErro(QStringLiteral("Função desconhecida: %1.").arg(no.nome));
    QList<Resultado> args;
    args.reserve(static_cast<qsizetype>(no.filhos.size()));
    // Arguments are evaluated from left to right and the first error becomes the result of the
    // call, so a function called from here receives no error as an argument.
    for (const PNo& filho : no.filhos) {
      Resultado a = Avalia(*filho);
      if (a.tipo == TipoResultado::Erro) return a;
      args.push_back(std::move(a));
    }
    return Chama(*f, args);
  }

  // Finds the function of a node, going to the registry only if it changed since the last lookup.
  // A missing function is cached as null too, and is searched for again after the next
  // registration.
  static std::shared_ptr<const DefinicaoFuncao> Resolve(const No& no, const QString& nomeMaiusculo) {
    const Registro& r = TheRegistro();
    if (no.geracao != r.geracao) {
      no.funcao = r.funcoes.value(nomeMaiusculo);
      no.geracao = r.geracao;
    }
    return no.funcao;  // a copy: the function stays alive while it runs
  }

  static Resultado Chama(const DefinicaoFuncao& f, const QList<Resultado>& args) {
    if (!f.funcao) return Resultado::DeErro(QStringLiteral("Função sem implementação: %1.").arg(f.nome));
    // Exceptions from the function are not caught here; they pass through the tree walk to
    // Value().
    Resultado r = f.funcao(args);
    if (r.tipo == TipoResultado::Erro && r.erro.isEmpty()) {
      // Functions may answer an error without a message, or carry it in the
      // text value.
      r.erro = r.texto.isEmpty() ? QStringLiteral("Erro na função %1.").arg(f.nome) : r.texto;
    }
    return r;
  }

  const QList<db::DataSet*>& conjuntos_;
  const Ambiente* ambiente_;
  const QSet<QString>* permitidas_ = nullptr;
};

}  // namespace avaliador_arvore

using namespace avaliador_arvore;

// ---- Avaliador ---------------------------------------------------------------

struct Avaliador::Arvore {
  // A parsed tree has raiz set; after a syntax error raiz is null and erro holds the message.
  PNo raiz;
  Resultado erro;  // the syntax error when raiz is empty
};

Avaliador::Avaliador() = default;

Avaliador::~Avaliador() { delete arvore_; }

// Parses once and keeps either the tree or the syntax error, which Value() then returns; nothing
// is reported here. The new result is complete before the old one is deleted.
void Avaliador::Prepare(const QString& expressao) {
  auto arvore = std::make_unique<Arvore>();
  try {
    arvore->raiz = Parser(Tokeniza(expressao)).Analisa();
  } catch (const ErroSintaxe& e) {
    arvore->erro = Resultado::DeErro(e.mensagem);
  } catch (const std::bad_alloc&) {
    arvore->erro = Resultado::DeErro(MsgExpressaoMuitoComplexa());
  }
  delete arvore_;
  arvore_ = arvore.release();
}

// Can be called again and again on one prepared tree, for example after moving to another record.
// DataSets, Variaveis and FuncoesPermitidas are read at the time of the call, so changing them
// needs no new Prepare.
Resultado Avaliador::Value() const {
  if (!arvore_) return Resultado::DeErro(QStringLiteral("Expressão não preparada."));
  if (!arvore_->raiz) return arvore_->erro;
  try {
    return Avaliacao(DataSets, Variaveis, FuncoesPermitidas).Avalia(*arvore_->raiz);
  } catch (const Exception& e) {
    return Resultado::DeErro(e.Message().isEmpty() ? QStringLiteral("Avaliação interrompida.") : e.Message());
  } catch (const std::exception& e) {
    return Resultado::DeErro(QString::fromUtf8(e.what()));
  } catch (...) {
    return Resultado::DeErro(QStringLiteral("Erro desconhecido ao avaliar a expressão."));
  }
}

Resultado Avaliador::Avalia(const QString& expressao) {
  Prepare(expressao);
  return Value();
}

// Also true after a syntax error: it tells that Prepare ran, not that the expression is valid.
bool Avaliador::Preparado() const { return arvore_ != nullptr; }

// ---- Ambiente ----------------------------------------------------------------

namespace {
// The same form the parser gives to a name's chave, so variables are found whatever their case.
QString ChaveAmbiente(const QString& nome) { return nome.trimmed().toUpper(); }
// Entries defined through each other stop here instead of exhausting the
// stack.
constexpr int kProfundidadeAmbiente = 32;
}  // namespace

void Ambiente::Limpa() { entradas_.clear(); }

// Stores the text without parsing it, so a mistake in the expression shows up when the entry is
// evaluated. A repeated name replaces the whole entry, including a value set by Substitui; a blank
// name is ignored.
void Ambiente::Define(const QString& nome, const QString& expressao) {
  const QString chave = ChaveAmbiente(nome);
  if (chave.isEmpty()) return;
  Entrada e;
  e.nome = nome.trimmed();
  e.expressao = expressao;
  entradas_.insert(chave, e);
}

// Puts a ready value in place of the expression and marks it fixed, so that Atualiza leaves it
// alone. An undefined name is not created; the answer is then false.
bool Ambiente::Substitui(const QString& nome, const Resultado& valor) {
  auto it = entradas_.find(ChaveAmbiente(nome));
  if (it == entradas_.end()) return false;
  it->expressao.clear();
  it->valor = valor;
  it->avaliada = true;
  it->fixa = true;
  return true;
}

bool Ambiente::Existe(const QString& nome) const { return entradas_.contains(ChaveAmbiente(nome)); }

Resultado Ambiente::Consulta(const QString& nome) const {
  auto it = entradas_.constFind(ChaveAmbiente(nome));
  if (it == entradas_.constEnd())
    return Resultado::DeErro(QStringLiteral("Variável não definida: %1.").arg(nome.trimmed()));
  if (it->avaliada) return it->valor;
  // An entry not yet evaluated is worked out with no datasets, and the result is not kept: further
  // queries evaluate it again until Atualiza or Substitui stores a value.
  return AvaliaDefinicao(*it, {});
}

// Evaluates a definition with this environment as its variables, which lets entries refer to each
// other. With A defined as B and B as A, the calls alternate until the counter reaches 32 and an
// error comes back. Avalia returns failures as results, so the plain decrement below keeps the
// counter balanced.
Resultado Ambiente::AvaliaDefinicao(const Entrada& e, const QList<db::DataSet*>& dataSets) const {
  if (profundidade_ >= kProfundidadeAmbiente)
    return Resultado::DeErro(QStringLiteral("Definição circular da variável %1.").arg(e.nome));
  ++profundidade_;
  Avaliador a;
  a.Variaveis = this;
  a.DataSets = dataSets;
  Resultado r = a.Avalia(e.expressao);
  --profundidade_;
  return r;
}

// Works in two passes. Marking the entries as not evaluated first keeps a definition from reading
// a value left from the previous update: with A defined as B + 1, A comes first in name order and
// must not see the old B. Fixed entries keep their value in both passes.
void Ambiente::Atualiza(const QList<db::DataSet*>& dataSets) {
  // Definitions are evaluated in name order; one that reads another entry
  // still held as a text evaluates that one on the way.
  QStringList chaves = entradas_.keys();
  chaves.sort();
  for (const QString& chave : chaves) {
    auto it = entradas_.find(chave);
    if (it == entradas_.end() || it->fixa) continue;
    it->avaliada = false;
  }
  for (const QString& chave : chaves) {
    auto it = entradas_.find(chave);
    if (it == entradas_.end() || it->fixa) continue;
    const Resultado r = AvaliaDefinicao(*it, dataSets);
    // The iterator is taken again because registered functions may have run in between, and a
    // change to the hash could leave the old one invalid. The entry itself must still exist.
    it = entradas_.find(chave);
    it->valor = r;
    it->avaliada = true;
  }
}

// Returns the names as they were written in Define, without outer spaces, rather than the
// upper-case keys; sorting ignores case to match the lookup.
QStringList Ambiente::Nomes() const {
  QStringList nomes;
  for (const Entrada& e : entradas_) nomes << e.nome;
  nomes.sort(Qt::CaseInsensitive);
  return nomes;
}

}  // namespace expr
