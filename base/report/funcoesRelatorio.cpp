/*
 * Supplies general-purpose functions to report expressions: text, date, rounding and
 * amount-in-words helpers, table look-ups, the current page, dialog values and variables that
 * outlive a single expression. RegistraFuncoesRelatorio hands the bodies to the evaluator's
 * registry; each body then receives a list of typed results, checks its own argument count and
 * kinds, and answers one result. State is shared in two places: a named-variable store attached to
 * the application object, and a set of hooks through which the report engine and the variables
 * dialog lend their callbacks. Database look-ups and saved variables go through the central data
 * module, which must exist before they are called. Bad arguments mostly give an error or neutral
 * answer, but some paths raise an exception instead.
 */
#include "base/report/funcoesRelatorio.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "base/DmTSI.h"
#include "base/dadosforms.h"
#include "base/nomesDatas.h"
#include "base/rotinas.h"
#include "base/servicos/extenso.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

// Names of this file only (the library is compiled in combined units).
namespace funcoes_rel {
using expr::Resultado;
using expr::TipoResultado;
using Args = QList<Resultado>;
}  // namespace funcoes_rel

// ---- the variable store ----------------------------------------------------------------

TTvlVariaveis::TTvlVariaveis(QObject* dono) : QObject(dono) { setObjectName(QStringLiteral("__TvlVariaveis")); }

// Names are looked up in upper case, as Cria stores them, so "total" and "TOTAL" are one variable.
// The pointer leads into the store itself, not to a copy: Atribui changes the variable by writing
// through it. Null means the variable does not exist.
TTvlVariavel* TTvlVariaveis::Localiza(const QString& nome) {
  auto it = variaveis_.find(nome.toUpper());
  return it == variaveis_.end() ? nullptr : &it.value();
}

namespace funcoes_rel {
QString Aspas(const QString& nome) { return QLatin1Char('"') + nome + QStringLiteral("\"."); }
bool EhNumero(const expr::Resultado& r) { return r.tipo == TipoResultado::Inteiro || r.tipo == TipoResultado::Decimal; }
bool EhTexto(const expr::Resultado& r) { return r.tipo == TipoResultado::Texto; }
}  // namespace

// Accepts just numbers and texts. Another kind raises before the container is touched, so a failed
// creation leaves no half-made entry behind.
TTvlVariavel& TTvlVariaveis::Cria(const QString& nome, const expr::Resultado& valor) {
  TTvlVariavel v;
  v.Nome = nome.toUpper();
  if (funcoes_rel::EhNumero(valor)) {
    v.tipo = TTvlVariavel::Tipo::Numero;
    v.Numero = valor.ComoNumero();
  } else if (funcoes_rel::EhTexto(valor)) {
    v.tipo = TTvlVariavel::Tipo::Texto;
    v.Texto = valor.texto;
  } else {
    throw Exception(QStringLiteral("Erro na criação da variável ") + funcoes_rel::Aspas(v.Nome));
  }
  // An entry of the same name is replaced, and the reference returned is to the stored entry, not
  // to the local v.
  return variaveis_[v.Nome] = v;
}

// The new value's kind decides the variable's kind from here on. With incrementa, a number is
// added and a text is appended: 5 incremented by "A" becomes the text "5A", and the text "10"
// incremented by 2.5 becomes the number 12.5. An unknown name is created with the value itself, so
// a running total needs no earlier MemSetVar.
TTvlVariavel& TTvlVariaveis::Atribui(const QString& nome, const expr::Resultado& valor, bool incrementa) {
  TTvlVariavel* v = Localiza(nome);
  if (!v) return Cria(nome, valor);
  if (!funcoes_rel::EhNumero(valor) && !funcoes_rel::EhTexto(valor))
    throw Exception(QStringLiteral("Erro na atualização da variável ") + funcoes_rel::Aspas(v->Nome));
  if (funcoes_rel::EhNumero(valor)) {
    // The old value must be read before tipo is overwritten below, because tipo tells which of the
    // two fields holds it. A text that does not read as a number counts as 0.
    double base = 0;
    if (incrementa)
      base = v->tipo == TTvlVariavel::Tipo::Numero ? v->Numero : os::StrToFloatDef(v->Texto, 0);
    v->tipo = TTvlVariavel::Tipo::Numero;
    // A variable incremented row by row is a running total: summed as a
    // decimal, so that it does not drift from the values it adds (values
    // beyond the decimal type's range, far above any amount, add in binary).
    const double parcela = valor.ComoNumero();
    // A NaN fails both comparisons as well, so it takes the binary addition and never reaches the
    // decimal type.
    const bool decimal = std::fabs(base) < 1e18 && std::fabs(parcela) < 1e18;
    if (!incrementa) v->Numero = parcela;
    else if (decimal) v->Numero = (num::Decimal::De(base) + num::Decimal::De(parcela)).Valor();
    else v->Numero = base + parcela;
    // Only the field that matches tipo carries a value; the other is reset so that no stale
    // content survives a change of kind.
    v->Texto.clear();
  } else {
    // Texto turns a numeric variable into its written form first, which is what lets a text be
    // appended to a number. It too has to run before tipo changes.
    const QString base = incrementa ? Texto(*v) : QString();
    v->tipo = TTvlVariavel::Tipo::Texto;
    v->Texto = base + valor.texto;
    v->Numero = 0;
  }
  return *v;
}

// Numbers come back as decimals even when an integer was stored, since the store keeps a double
// and not the original kind.
expr::Resultado TTvlVariaveis::ComoResultado(const TTvlVariavel& v) {
  if (v.tipo == TTvlVariavel::Tipo::Texto) return expr::Resultado::DeTexto(v.Texto);
  return expr::Resultado::DeDecimal(v.Numero);
}

QString TTvlVariaveis::Texto(const TTvlVariavel& v) {
  return v.tipo == TTvlVariavel::Tipo::Texto ? v.Texto : os::FloatToStr(v.Numero);
}

// Finds the store by object name among the application's direct children and creates it there when
// missing, so callers share one instance. The QPointer turns null when the application deletes its
// child, and a later call then looks again instead of using a dead object. Without an application
// object the store has no parent.
TTvlVariaveis& TvlVariaveis() {
  static QPointer<TTvlVariaveis> store;
  if (!store) {
    QObject* app = QCoreApplication::instance();
    if (app) store = app->findChild<TTvlVariaveis*>(QStringLiteral("__TvlVariaveis"), Qt::FindDirectChildrenOnly);
    if (!store) store = new TTvlVariaveis(app);
  }
  return *store;
}

// ---- hooks of the report engine and of the variables dialog ----------------------------

namespace funcoes_rel {
// Each callback is paired with a guarded pointer to the object that lent it. When that object is
// destroyed its pointer turns null, and Pagina and Variavel test it before calling, so a callback
// is not run on behalf of a dead owner.
struct Ganchos {
  QPointer<const QObject> relatorio;
  std::function<int()> pagina;
  QPointer<const QObject> dialogo;
  std::function<QString(int)> variavel;
};
Ganchos& TheGanchos() {
  static Ganchos g;
  return g;
}
}  // namespace

// Passing null withdraws the report: the callback is dropped too, releasing whatever it captured,
// and Pagina answers 0 from then on.
void DefineRelatorioAtual(const QObject* relatorio, std::function<int()> paginaAtual) {
  funcoes_rel::TheGanchos().relatorio = relatorio;
  funcoes_rel::TheGanchos().pagina = relatorio ? std::move(paginaAtual) : std::function<int()>();
}

// Works like DefineRelatorioAtual, for the dialog: after a null, Variavel answers an empty text.
void DefineDialogoVariaveis(const QObject* dialogo, std::function<QString(int)> valorVariavel) {
  funcoes_rel::TheGanchos().dialogo = dialogo;
  funcoes_rel::TheGanchos().variavel = dialogo ? std::move(valorVariavel) : std::function<QString(int)>();
}

// ---- edit masks ------------------------------------------------------------------------------

QString MascaraCgcCpf(const QString& cgcCpf, const QString& tipPessoa) {
  // An empty document stays empty; without this test the mask would print its punctuation with
  // blanks between.
  if (cgcCpf.trimmed().isEmpty()) return {};
  // Person type "F" takes the 11-digit form, where 12345678901 becomes 123.456.789-01; other types
  // take the 14-digit form. The slash in the second mask is escaped because a bare one would be
  // replaced by the regional date separator. The trailing ";0" says that the text comes without
  // punctuation.
  return FormatMaskText(tipPessoa.trimmed() == QLatin1String("F") ? QStringLiteral("999.999.999-99;0")
                                                                 : QStringLiteral("99.999.999\\/9999-99;0"),
                        cgcCpf.trimmed());
}

// Walks the mask once and copies characters of the text into its placeholders, emitting the
// literals in between. The kind of a placeholder is not enforced: a letter fits a 9. Text left
// over after the last placeholder is dropped, and placeholders left over are filled with the blank
// character.
QString FormatMaskText(const QString& mascaraCompleta, const QString& texto) {
  // "mask;save literals;blank": the last two parts are optional.
  QString mascara = mascaraCompleta;
  // Literals count as present in the text unless the mask says "0". With "99-99", the text "12-34"
  // comes out as "12-34"; with "99-99;0" the text to pass is "1234".
  bool salvaLiterais = true;
  QChar branco = QLatin1Char('_');
  const QStringList partes = mascaraCompleta.split(QLatin1Char(';'));
  if (partes.size() >= 3) {
    // The options are taken from the end and the rest is joined again, so a mask with semicolons
    // of its own keeps them when both options are given.
    mascara = partes.mid(0, partes.size() - 2).join(QLatin1Char(';'));
    salvaLiterais = partes.at(partes.size() - 2).trimmed() != QStringLiteral("0");
    if (!partes.last().isEmpty()) branco = partes.last().at(0);
  } else if (partes.size() == 2) {
    mascara = partes.at(0);
    salvaLiterais = partes.at(1).trimmed() != QStringLiteral("0");
  }
  static const QString lugares = QStringLiteral("09#LlAaCc");
  enum class Caixa { Livre, Maiuscula, Minuscula } caixa = Caixa::Livre;
  QString saida;
  qsizetype pos = 0;
  for (qsizetype i = 0; i < mascara.size(); ++i) {
    const QChar c = mascara.at(i);
    if (c == QLatin1Char('!')) continue;
    // "<>" has to be tested before the single signs; otherwise its "<" would switch to lower case
    // and its ">" to upper case instead of ending the forced case.
    if (c == QLatin1Char('<') && i + 1 < mascara.size() && mascara.at(i + 1) == QLatin1Char('>')) {
      caixa = Caixa::Livre;
      ++i;
      continue;
    }
    if (c == QLatin1Char('>')) { caixa = Caixa::Maiuscula; continue; }
    if (c == QLatin1Char('<')) { caixa = Caixa::Minuscula; continue; }
    if (lugares.contains(c)) {
      // The position moves only while text remains, so a short text is padded and never read past
      // its end.
      QChar v = pos < texto.size() ? texto.at(pos++) : branco;
      if (caixa == Caixa::Maiuscula) v = v.toUpper();
      else if (caixa == Caixa::Minuscula) v = v.toLower();
      saida += v;
      continue;
    }
    QChar literal = c;
    // An escaped character is emitted as it is, and the extra step of i keeps it from being read
    // again as a placeholder or separator.
    if (c == QLatin1Char('\\') && i + 1 < mascara.size()) literal = mascara.at(++i);
    else if (c == QLatin1Char(':')) literal = os::Regional().TimeSeparator;
    else if (c == QLatin1Char('/')) literal = os::Regional().DateSeparator;
    saida += literal;
    // A text with the literals saved carries them at their places.
    if (salvaLiterais && pos < texto.size()) ++pos;
  }
  return saida;
}

// ---- the functions -----------------------------------------------------------------------------

namespace funcoes_rel {

// The message is also put in the text field, so that a reader of the answer's text gets it too.
Resultado Erro(const QString& mensagem = QString()) {
  Resultado r = Resultado::DeErro(mensagem);
  r.texto = mensagem;
  return r;
}
Resultado ErroExpressao() { return Erro(QStringLiteral("Erro na Expressão!")); }
Resultado Texto(const QString& s) { return Resultado::DeTexto(s); }

// Drops the decimals towards zero: 2.9 gives 2 and -2.9 gives -2. Converting a double outside the
// 64-bit range is undefined in C++, so infinities and NaN give 0 and values from 9.2e18 on, just
// under the limit, are pinned to the type's extremes.
qint64 Inteiro(const Resultado& r) {
  if (r.tipo == TipoResultado::Inteiro) return r.inteiro;
  const double d = std::trunc(r.decimal);
  if (!std::isfinite(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}
// For lengths and digit counts: the clamp makes the narrowing to int lossless and keeps a huge
// argument from asking for a huge string.
int InteiroLimitado(const Resultado& r) {
  return static_cast<int>(std::clamp<qint64>(Inteiro(r), -1000000, 1000000));
}

// Raises rather than answering an error result, so an expression that needs the database stops
// with this message when the module is absent.
TDmTSI& Dm() {
  if (!DmTSIExiste()) throw Exception(QStringLiteral("O módulo de dados central não foi criado."));
  return DmTSI();
}

// -- text and date helpers

Resultado SimNao(const Args& a) {
  if (a.size() != 1) return Erro();
  // The comparison is exact: "s", an empty text or a number all give "Não".
  return Texto(EhTexto(a[0]) && a[0].texto == QStringLiteral("S") ? QStringLiteral("Sim") : QStringLiteral("Não"));
}

Resultado Abs(const Args& a) {
  if (a.size() != 1 || !EhNumero(a[0])) return Erro();
  if (a[0].tipo == TipoResultado::Decimal) return Resultado::DeDecimal(std::fabs(a[0].decimal));
  // The lowest 64-bit integer has no positive counterpart in the type, so negating it would
  // overflow; it is answered as a decimal.
  if (a[0].inteiro == std::numeric_limits<qint64>::min()) return Resultado::DeDecimal(-double(a[0].inteiro));
  return Resultado::DeInteiro(a[0].inteiro < 0 ? -a[0].inteiro : a[0].inteiro);
}

Resultado Ctod(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Erro();
  TDateTime d = 0;
  if (!os::TryStrToDate(a[0].texto, d)) return Erro();
  return Resultado::DeDecimal(d);
}

Resultado Dtoc(const Args& a) {
  if (a.size() != 1 || !EhNumero(a[0])) return Erro();
  // Inteiro cuts the fraction, which holds the time of day, so just the whole day is formatted.
  return Texto(os::FormatDateTime(QStringLiteral("dd/mm/yyyy"), double(Inteiro(a[0]))));
}

Resultado DdMmYyyy(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Erro();
  // An empty date gives eight zeros, keeping the width of the ddmmyyyy result; an unreadable one
  // is an error.
  if (a[0].texto.isEmpty()) return Texto(QStringLiteral("00000000"));
  TDateTime d = 0;
  if (!os::TryStrToDateTime(a[0].texto, d)) return Erro();
  return Texto(os::FormatDateTime(QStringLiteral("ddmmyyyy"), d));
}

Resultado Direita(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0]) || a[1].tipo != TipoResultado::Inteiro) return Erro();
  return Texto(CopiaDireita(a[0].texto, InteiroLimitado(a[1])));
}

Resultado Esquerda(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0]) || a[1].tipo != TipoResultado::Inteiro) return Erro();
  return Texto(CopiaEsquerda(a[0].texto, InteiroLimitado(a[1])));
}

// Positions start at 1: SUBSTR("ABCDE", 2, 3) gives "BCD". A start below 1 is taken as 1 without
// shortening the count, and a start past the end or a count of 0 or less gives an empty text.
Resultado SubStr(const Args& a) {
  if (a.size() != 3 || !EhTexto(a[0]) || a[1].tipo != TipoResultado::Inteiro || a[2].tipo != TipoResultado::Inteiro)
    return ErroExpressao();
  const QString& s = a[0].texto;
  const qint64 inicio = std::max<qint64>(a[1].inteiro, 1);
  const qint64 quantos = a[2].inteiro;
  if (inicio > s.size() || quantos <= 0) return Texto(QString());
  // The count is capped at what remains of the text, which also keeps a very large count harmless;
  // with the start above, min(3, 5 - 1) is 3.
  return Texto(s.mid(inicio - 1, std::min<qint64>(quantos, s.size() - (inicio - 1))));
}

// The date-and-time of a text argument, or false.
bool DataDoTexto(const Args& a, TDateTime& d) {
  return a.size() == 1 && EhTexto(a[0]) && os::TryStrToDateTime(a[0].texto, d);
}

Resultado DiaExt(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Erro();
  return Texto(NomeDiaSemanaData(os::StrToDateTime(a[0].texto)));  // an invalid date raises
}

// The date functions treat a bad date differently: this one answers a message as ordinary text,
// DiaExt raises, and the day, month and year functions answer 0.
Resultado MesExt(const Args& a) {
  TDateTime d = 0;
  if (!DataDoTexto(a, d)) return Texto(QStringLiteral("Data inválida"));
  return Texto(NomeMesData(d));
}

// parte selects the piece: 0 is the day, 1 the month and anything else the year.
Resultado ParteData(const Args& a, int parte) {
  TDateTime d = 0;
  if (!DataDoTexto(a, d)) return Resultado::DeInteiro(0);
  int ano = 0, mes = 0, dia = 0;
  os::DecodeDate(d, ano, mes, dia);
  return Resultado::DeInteiro(parte == 0 ? dia : parte == 1 ? mes : ano);
}

// -- amounts in words

// The amount of a numeric or text argument, as "#######0.00" of its absolute
// value; false for other kinds. A text that is no number raises.
bool TextoDoValor(const Resultado& v, QString& texto) {
  double valor = 0;
  if (EhNumero(v)) {
    valor = v.ComoNumero();
  } else if (EhTexto(v)) {
    QString s = v.texto;
    // The grouping marks go before the conversion: where the separator is a point, "1.234,56" is
    // read as "1234,56".
    s.remove(os::Regional().ThousandSeparator);
    valor = os::StrToFloat(s.trimmed());
  } else {
    return false;
  }
  // A currency amount: four decimal places.
  const double moeda = num::DeMoeda(num::ParaMoeda(valor));
  // The sign is lost here, so -12.5 and 12.5 read the same in words.
  texto = os::FormatFloat(QStringLiteral("#######0.00"), std::fabs(moeda));
  return true;
}

// The width is never below 20: a missing, negative or smaller size gives 20, so a call without a
// size cuts the words at 20 characters.
int Largura(const Args& a) {
  const int largura = a.size() >= 2 ? InteiroLimitado(a[1]) : 0;
  return largura >= 20 ? largura : 20;
}

Resultado Extenso(const Args& a) {
  if (a.isEmpty() || a.size() > 2 || (a.size() == 2 && a[1].tipo != TipoResultado::Inteiro)) return Erro();
  QString texto;
  if (!TextoDoValor(a[0], texto)) return Erro();
  // The words are followed by 30 characters of filler and then cut to the width, so the space
  // after the amount is marked as used. A width more than 30 beyond the words gives a text shorter
  // than asked.
  const QString palavras = ValorPorExtenso(texto) + QStringLiteral(" #####").repeated(5);
  return Texto(palavras.left(Largura(a)));
}

Resultado ExtensoNro(const Args& a) {
  const QString msg = QStringLiteral("Parâmetros passados p/função inválidos.");
  if (a.isEmpty() || a.size() > 3 || (a.size() >= 2 && a[1].tipo != TipoResultado::Inteiro)) return Erro(msg);
  QString texto;
  if (!TextoDoValor(a[0], texto)) return Erro();
  // With a third argument, a last decimal of 0 is read as the first one
  // (12,50 becomes 12,05).
  if (a.size() == 3 && texto.endsWith(QLatin1Char('0'))) {
    const qsizetype n = texto.size();
    std::swap(texto[n - 1], texto[n - 2]);
  }
  QString palavras = NumeroPorExtenso(texto);
  palavras.replace(QStringLiteral("HUM"), QStringLiteral("UM"));
  return Texto(palavras.left(Largura(a)));
}

// -- look-ups

Resultado BuscaTSIPAR(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return ErroExpressao();
  TDmTSI& dm = Dm();
  db::Query q(nullptr, &dm.dba);
  q.SQL << QStringLiteral("SELECT TIPO, LOGICO, INTEIRO, NUMDEC, DATA, TEXTO FROM TSIPAR ")
        << QStringLiteral("WHERE CHAVE = :CHAVE") << QStringLiteral("AND CODUSU = 0");
  q.ParamByName(QStringLiteral("CHAVE")).SetAsString(a[0].texto);
  q.Open();
  if (q.Eof()) return Texto(QString());  // no general row: a defined answer
  // Trimmed because a padded column value would match none of the letters below.
  const QString tipo = q.FieldByName(QStringLiteral("TIPO")).AsString().trimmed();
  if (tipo == QStringLiteral("I") || tipo == QStringLiteral("C"))
    return Resultado::DeInteiro(q.FieldByName(QStringLiteral("INTEIRO")).AsInteger());
  if (tipo == QStringLiteral("L")) return Texto(q.FieldByName(QStringLiteral("LOGICO")).AsString());
  if (tipo == QStringLiteral("T")) return Texto(q.FieldByName(QStringLiteral("TEXTO")).AsString());
  if (tipo == QStringLiteral("D")) {
    const db::Field& f = q.FieldByName(QStringLiteral("DATA"));
    return Texto(f.IsNull() ? QString() : os::DateToStr(f.AsDateTime()));
  }
  if (tipo == QStringLiteral("F")) return Resultado::DeDecimal(q.FieldByName(QStringLiteral("NUMDEC")).AsFloat());
  // A row with a type letter not handled above is an error, unlike a missing row, which answers an
  // empty text.
  return ErroExpressao();
}

// The condition of Pdes, "COLUMN = value [AND COLUMN = value ...]", as
// column and value pairs; a value is a quoted text ('' for a quote inside)
// or a number. False for anything else.
bool LeCondicao(const QString& condicao, QList<QPair<QString, QVariant>>& pares) {
  static const QRegularExpression termo(QStringLiteral(
      R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*('(?:[^']|'')*'|[+-]?\d+(?:\.\d+)?)\s*(?:(?i:AND)\s+|$))"));
  QString resto = condicao;
  if (resto.trimmed().isEmpty()) return true;
  while (!resto.trimmed().isEmpty()) {
    const QRegularExpressionMatch m = termo.match(resto);
    if (!m.hasMatch()) return false;
    const QString valor = m.captured(2);
    QVariant v;
    if (valor.startsWith(QLatin1Char('\''))) {
      // The outer quotes are cut first and the doubled ones inside reduced afterwards, so an empty
      // '' becomes an empty text.
      v = valor.mid(1, valor.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    } else if (valor.contains(QLatin1Char('.'))) {
      v = valor.toDouble();
    } else {
      bool ok = false;
      const qint64 n = valor.toLongLong(&ok);
      // A whole number beyond 64 bits makes the condition invalid rather than being stored as a
      // wrong value.
      if (!ok) return false;
      v = n;
    }
    pares.append({m.captured(1), v});
    resto = resto.mid(m.capturedLength());
    // "AND" must be followed by another term.
    if (m.captured(0).trimmed().endsWith(QStringLiteral("AND"), Qt::CaseInsensitive) && resto.trimmed().isEmpty())
      return false;
  }
  return true;
}

// Arguments come as column, table, condition. The condition is split into names and typed values,
// so the names can be checked against the catalogue before the look-up runs.
Resultado Pdes(const Args& a) {
  if (a.size() != 3 || !EhTexto(a[0]) || !EhTexto(a[1]) || !EhTexto(a[2])) return ErroExpressao();
  QList<QPair<QString, QVariant>> pares;
  if (!LeCondicao(a[2].texto, pares)) return ErroExpressao();
  TDmTSI& dm = Dm();
  // Table and columns must be the catalogue's; the look-up itself raises
  // what the database raises.
  try {
    db::Catalogue& cat = dm.dba.Catalog();
    const QString tabela = cat.CheckedTable(a[1].texto.trimmed());
    cat.CheckedColumn(tabela, a[0].texto.trimmed());
    for (const auto& p : pares) cat.CheckedColumn(tabela, p.first);
  } catch (const Exception&) {
    return ErroExpressao();
  }
  return Texto(dm.BuscaCampo(a[0].texto, a[1].texto, pares));
}

Resultado Variavel(const Args& a) {
  if (a.size() != 1 || a[0].tipo != TipoResultado::Inteiro) return Texto(QString());
  const Ganchos& g = TheGanchos();
  // Without a living dialog there is no filter to ask, so the answer is an empty text.
  if (!g.dialogo || !g.variavel) return Texto(QString());
  return Texto(g.variavel(static_cast<int>(a[0].inteiro)));
}

// The optional text is an offset added to the page: on page 5, Pagina("2") gives 7. Outside a
// report the answer is 0 and the offset is not read.
Resultado Pagina(const Args& a) {
  if (a.size() > 1 || (a.size() == 1 && !EhTexto(a[0]))) return Erro();
  const Ganchos& g = TheGanchos();
  if (!g.relatorio || !g.pagina) return Resultado::DeInteiro(0);
  qint64 pagina = g.pagina();
  if (a.size() == 1) pagina += os::StrToInt(a[0].texto);  // a text that is no integer raises
  return Resultado::DeInteiro(pagina);
}

// -- texts

Resultado Trim(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Texto(QString());
  const QString& s = a[0].texto;
  qsizetype ini = 0, fim = s.size();
  while (ini < fim && s[ini].unicode() <= ' ') ++ini;
  while (fim > ini && s[fim - 1].unicode() <= ' ') --fim;
  return Texto(s.mid(ini, fim - ini));
}

// The result has exactly n characters. For a width of 3, "7" becomes "  7" aligned right and "7  "
// aligned left. A longer text keeps its first n characters on either side, and a negative width
// counts as 0.
Resultado Alinha(const Args& a, bool aDireita) {
  if (a.size() != 2 || !EhTexto(a[0]) || a[1].tipo != TipoResultado::Inteiro) return Texto(QString());
  const int n = std::max(InteiroLimitado(a[1]), 0);
  const QString& s = a[0].texto;
  if (s.size() >= n) return Texto(s.left(n));
  const QString brancos(n - s.size(), QLatin1Char(' '));
  return Texto(aDireita ? brancos + s : s + brancos);
}

Resultado Substitui(const Args& a) {
  if (a.size() != 3 || !EhTexto(a[0]) || !EhTexto(a[1]) || !EhTexto(a[2]))
    return Texto(QStringLiteral("Substitui(erro)"));
  return Texto(TrocaTexto(a[0].texto, a[1].texto, a[2].texto));
}

Resultado RemoverEnter(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Texto(QStringLiteral("Remover(erro)"));
  QString s = a[0].texto;
  // Only the carriage return and line feed pair is replaced, by one blank; a lone line feed stays.
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return Texto(s);
}

Resultado Val(const Args& a) {
  double v = 0;
  // A text that is no number gives 0 and not an error, so a column of mixed texts can still be
  // summed.
  if (a.size() == 1 && EhTexto(a[0]) && os::TryStrToFloat(a[0].texto.trimmed(), v)) return Resultado::DeDecimal(v);
  return Resultado::DeDecimal(0);
}

// The blanks follow each letter, the last included: "ABC" with 1 gives "A B C " and its trailing
// blank.
Resultado EspacaTexto(const Args& a) {
  if (a.isEmpty() || a.size() > 2) return Erro(QStringLiteral("ERRO: número de argumentos inválidos!"));
  if (!EhTexto(a[0]) || (a.size() == 2 && a[1].tipo != TipoResultado::Inteiro))
    return Erro(QStringLiteral("ERRO: tipo dos argumentos inválido!"));
  const int n = a.size() == 2 ? std::clamp(InteiroLimitado(a[1]), 0, 1000) : 1;
  const QString brancos(n, QLatin1Char(' '));
  QString s;
  for (QChar c : a[0].texto) s += c + brancos;
  return Texto(s);
}

Resultado FormataTexto(const Args& a) {
  if (a.size() != 2) return Erro(QStringLiteral("ERRO: A função deve receber dois argumentos!"));
  if (!EhTexto(a[0]) || !EhTexto(a[1])) return Erro(QStringLiteral("ERRO: Os argumentos da função devem ser do tipo Texto!"));
  return Texto(FormatMaskText(a[0].texto, a[1].texto));
}

// -- numbers

enum class Corte { Round, Trunc, Floor };

Resultado Arredondamento(const Args& a, Corte corte) {
  const QString primeiro = QStringLiteral("ERRO: O primeiro argumento deve ser o número a ser arredondado!");
  if (a.isEmpty())
    return Erro(corte == Corte::Trunc ? QStringLiteral("ERRO: O número a truncar é obrigatório na função TRUNC.")
                                      : primeiro);
  if (!EhNumero(a[0]))
    return Erro(corte == Corte::Trunc ? QStringLiteral("ERRO: O primeiro argumento deve ser o número a ser truncado!")
                                      : primeiro);
  int decimais = 0;
  if (a.size() == 2) {
    // Trunc takes only an integer as the number of places, while the other two also take a decimal
    // and drop its fraction.
    const bool aceita = corte == Corte::Trunc ? a[1].tipo == TipoResultado::Inteiro : EhNumero(a[1]);
    if (!aceita) return Erro(QStringLiteral("ERRO: O segundo argumento deve ser a qtd de casas decimais!"));
    // The limit also makes the narrowing to qint16 below lossless.
    decimais = std::clamp(InteiroLimitado(a[1]), -15, 15);
  }
  const double v = a[0].ComoNumero();
  return Resultado::DeDecimal(corte == Corte::Round ? Arredonda(v, static_cast<qint16>(decimais))
                                                    : Trunca(v, static_cast<qint16>(decimais)));
}

Resultado StrZero(const Args& a) {
  if (a.size() != 2 || !EhNumero(a[0]) || !EhNumero(a[1]))
    return Erro(QStringLiteral("ERRO: Os argumentos devem ser o número e o tamanho!"));
  return Texto(IntToStrZero(Inteiro(a[0]), std::clamp(InteiroLimitado(a[1]), 0, 1000)));
}

// Arguments are a base, pairs of limit and result, and a closing default. The first limit strictly
// above the base wins, so limits should be given in ascending order. SeMenor(15, 10, 1, 20, 2, 9)
// skips 10 and answers 2 because 20 > 15; a base of 25 gets the default 9, and a base of 10 passes
// the limit 10.
Resultado SeMenor(const Args& a) {
  if (a.size() < 4) return Erro(QStringLiteral("Nro de parâmetros inválido."));
  auto posicao = [](int i) { return Erro(QStringLiteral("Parâmetro de posição %1 deve ser um valor.").arg(i)); };
  if (!EhNumero(a[0])) return posicao(0);
  const double base = a[0].ComoNumero();
  const int n = static_cast<int>(a.size());
  // i stands on the limits, at odd positions. It can land on the last argument only when the count
  // is even, and that argument is then the default. Arguments after the one that decides are not
  // checked.
  for (int i = 1; i < n; i += 2) {
    if (!EhNumero(a[i])) return posicao(i);
    if (i == n - 1) return Resultado::DeDecimal(a[i].ComoNumero());  // the default
    if (a[i].ComoNumero() > base) {
      if (!EhNumero(a[i + 1])) return posicao(i + 1);
      return Resultado::DeDecimal(a[i + 1].ComoNumero());
    }
  }
  // An odd count has no default: a base past every limit has no answer.
  return Erro();
}

// -- memory variables

Resultado MemSetInc(const Args& a, bool incrementa) {
  if (a.size() != 2 || !EhTexto(a[0])) return Erro();
  return TTvlVariaveis::ComoResultado(TvlVariaveis().Atribui(a[0].texto, a[1], incrementa));
}

Resultado MemGetVar(const Args& a) {
  if (a.size() != 1 || !EhTexto(a[0])) return Erro();
  const TTvlVariavel* v = TvlVariaveis().Localiza(a[0].texto);
  // A variable never set is an error, which keeps it apart from one holding 0 or an empty text.
  if (!v) return Erro();
  return TTvlVariaveis::ComoResultado(*v);
}

// A typed or stored value: a number when it reads as one, else a text.
Resultado ValorLido(const QString& texto) {
  double n = 0;
  if (os::TryStrToFloat(texto, n)) return Resultado::DeDecimal(n);
  return Texto(texto);
}

// The proposed value is the variable's current one if it exists; the second argument serves only
// the first time. The outcome is stored in either case, so the variable exists after the call even
// when the dialog is cancelled.
Resultado MemEdtVar(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0])) return Erro();
  TTvlVariaveis& store = TvlVariaveis();
  QString valor;
  if (const TTvlVariavel* v = store.Localiza(a[0].texto)) valor = TTvlVariaveis::Texto(*v);
  else if (a[1].tipo == TipoResultado::Inteiro) valor = QString::number(a[1].inteiro);
  else if (a[1].tipo == TipoResultado::Decimal) valor = os::FloatToStr(a[1].decimal);
  else valor = a[1].ComoTexto();
  // Cancelling keeps the proposed value, as the input box answers it.
  QString resposta = valor;
  if (!ui::Ui().InputQuery(QStringLiteral("Informe o valor da Variável ") + a[0].texto, QStringLiteral("Valor:"),
                           resposta))
    resposta = valor;
  return TTvlVariaveis::ComoResultado(store.Atribui(a[0].texto, ValorLido(resposta), false));
}

// The line "NAME=value" of a settings list, or -1.
qsizetype LinhaDaVariavel(const QStringList& lista, const QString& nome) {
  for (qsizetype i = 0; i < lista.size(); ++i)
    if (lista[i].section(QLatin1Char('='), 0, 0).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Variables kept in the database: the general row (user 0) of the settings
// table for the key, as NAME=value lines, shared by every user.
Resultado BdGetVar(const Args& a) {
  if (a.size() != 3 || !EhTexto(a[0]) || !EhTexto(a[1])) return Erro();
  QStringList lista;
  Dm().CarregarConfiguracao(0, a[0].texto, lista);
  const QString nome = a[1].texto.toUpper();
  const qsizetype i = LinhaDaVariavel(lista, nome);
  // Takes everything after the first "=", so a value may contain that sign: "X=a=b" gives "a=b".
  const QString valor = i >= 0 ? lista[i].section(QLatin1Char('='), 1) : a[2].ComoTexto();
  return TTvlVariaveis::ComoResultado(TvlVariaveis().Atribui(nome, ValorLido(valor), false));
}

// Takes the settings key and the name; the value saved is the one in the memory store, so the
// variable must have been set there first.
Resultado BdSetVar(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0]) || !EhTexto(a[1])) return Erro();
  const TTvlVariavel* v = TvlVariaveis().Localiza(a[1].texto);
  if (!v) return Erro();
  // Copied because the pointer leads into the shared store; the line saved and the answer then
  // come from one same value.
  const TTvlVariavel copia = *v;
  TDmTSI& dm = Dm();
  QStringList lista;
  dm.CarregarConfiguracao(0, a[0].texto, lista);
  const QString linha = copia.Nome + QLatin1Char('=') + TTvlVariaveis::Texto(copia);
  const qsizetype i = LinhaDaVariavel(lista, copia.Nome);
  // The list is loaded, changed in one line and saved whole, so the key's other variables are
  // carried along.
  if (i >= 0) lista[i] = linha;
  else lista << linha;
  dm.SalvarConfiguracao(0, a[0].texto, lista);
  return TTvlVariaveis::ComoResultado(copia);
}

// ---- registration --------------------------------------------------------------------------

QString Grupo(const char* codigo) {
  static const char* const grupos[] = {"Todas",   "Data & hora", "Mate & trig", "Estatística",
                                       "Banco Dados", "Lógica",  "Informação",  "Outra"};
  const int g = codigo[0] - '0';
  return QString::fromUtf8(g >= 0 && g <= 7 ? grupos[g] : grupos[7]);
}

void Registra(const char* nome, const char* ajuda, const char* argumentos, expr::CorpoFuncao corpo) {
  expr::RegistraFuncao({QString::fromUtf8(nome), Grupo(argumentos), QString::fromUtf8(ajuda),
                        QString::fromLatin1(argumentos), std::move(corpo)});
}

}  // namespace

// The flag makes repeated calls harmless: only the first one registers. Functions that share a
// body, such as the three date parts or MemSetVar and MemIncVar, are registered through small
// lambdas that fix the mode argument.
void RegistraFuncoesRelatorio() {
  using namespace funcoes_rel;
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  Registra("SIMNAO", "SIMNAO(<Texto>)|Retorna o valor Sim para S e Não para o resto.", "7S", SimNao);
  Registra("ABS", "ABS(<Valor>)|Retorna o valor sem sinal.", "2N", Abs);
  Registra("CTOD", "CTOD(<Texto>)|Converte texto para data.", "7S", Ctod);
  Registra("DTOC", "DTOC(<Data>)|Converte data para texto.", "7S", Dtoc);
  Registra("DDMMYYYY", "DDMMYYYY(<Data>)|Retorna Dia(DD),Mes(MM),Ano(YYYY).", "7S", DdMmYyyy);
  Registra("RIGHT", "RIGHT(<Texto>,<Tamanho>)|Ret.parte final do texto", "7SN", Direita);
  Registra("LEFT", "LEFT(<Texto>,<Tamanho>)|Ret.parte inicial do texto", "7SN", Esquerda);
  Registra("SUBSTR", "SUBSTR(<Texto>,<Inicio>,<Tamanho>)|Ret.pedaço do texto", "7SNN", SubStr);
  Registra("Extenso", "Extenso(<Valor>,<Tamanho>)|Retorna o valor por extenso.", "7NN", Extenso);
  Registra("ExtensoNro", "ExtensoNro(<Valor>,<Tamanho>)|Retorna o nro por extenso.", "7NN", ExtensoNro);
  Registra("DIAEXT", "DiaExt(<Data>)|Retorna o dia da semana por extenso.", "7S", DiaExt);
  Registra("MESEXT", "MesExt(<Data>)|Retorna o mes por extenso.", "7S", MesExt);
  Registra("DIA", "Dia(<Data>)|Retorna o dia.", "7S", [](const Args& a) { return ParteData(a, 0); });
  Registra("MES", "Mes(<Data>)|Retorna o mes.", "7S", [](const Args& a) { return ParteData(a, 1); });
  Registra("ANO", "Ano(<Data>)|Retorna o ano.", "7S", [](const Args& a) { return ParteData(a, 2); });
  Registra("BuscaTSIPAR", "BuscaTSIPAR(<STR>)|Busca <chave> na TSIPAR.", "7S", BuscaTSIPAR);
  Registra("TrocaEsp", "TrocaEsp(<STR>)|Troca os caracteres especiais do texto.", "7S", [](const Args& a) {
    if (a.size() != 1 || !EhTexto(a[0])) return Erro();
    return Texto(TiraAcentos(a[0].texto));
  });
  Registra("Pdes", "Pdes(<Campo>,<Tabela>,<Condição>)|Busca um determinado campo em qualquer tabela.", "7SSS", Pdes);
  Registra("Variavel", "Variavel(<i>)|Busca o valor da variável (i) do filtro.", "7S", Variavel);
  Registra("Pagina", "Pagina|Retorna o número da página atual.", "7S", Pagina);
  Registra("Trim", "Trim(<s>)|Remove os espaços em branco da esquerda e da direita.", "7S", Trim);
  Registra("Pad", "Pad(<Texto>,<Tamanho>)|Ret.parte final do texto, complementado com espaços.", "7SS",
           [](const Args& a) { return Alinha(a, false); });
  Registra("Pae", "Pae(<Texto>,<Tamanho>)|Ret.parte inicial do texto, complementado com espaços.", "7SS",
           [](const Args& a) { return Alinha(a, true); });
  Registra("Substitui", "Substitui(<Agulha>,<Palheiro>,<Novo>)|Substitui agulha no palheiro pelo novo.", "7SSS",
           Substitui);
  Registra("RemoverEnter", "RemoverEnter(<Texto>)|Remove enters do texto.", "7S", RemoverEnter);
  Registra("Val", "Val(<s>)|Converte uma string numérica para um valor númerico.", "7S", Val);
  Registra("MemSetVar", "MemSetVar(<Variavel>,<Valor>)|Coloca o Valor na Variável.", "7SN",
           [](const Args& a) { return MemSetInc(a, false); });
  Registra("MemGetVar", "MemGetVar(<Variavel>)|Retorna o Valor da Variável.", "7S", MemGetVar);
  Registra("MemIncVar", "MemIncVar(<Variavel>,<Valor>)|Incrementa o Valor na Variável.", "7SN",
           [](const Args& a) { return MemSetInc(a, true); });
  Registra("MemEdtVar", "MemEdtVar(<Variavel>,<Valor>)|Edita o Valor da Variável.", "7SS", MemEdtVar);
  Registra("BDGETVAR", "BDGETVAR(<Variavel>,<Valor>)|Busca o Valor da Variável no banco de dados.", "7SS", BdGetVar);
  Registra("BDSETVAR", "BDSETVAR(<Variavel>)|Coloca o Valor da Variável no banco de dados.", "7S", BdSetVar);
  Registra("EspacaTexto", "EspacaTexto(<Texto>,<QtdEspacos>)|Separa as letras com espaços.", "7SS", EspacaTexto);
  Registra("FormataTexto", "FormataTexto(<Máscara>,<Texto>)|Formata o Texto conforme a Máscara.", "7SS",
           FormataTexto);
  Registra("Round", "Round(<número>,<decimais>)|Número, Decimais", "2NVN",
           [](const Args& a) { return Arredondamento(a, Corte::Round); });
  Registra("Trunc", "Trunc(<número>,<decimais>)|Número, Decimais", "2NVN",
           [](const Args& a) { return Arredondamento(a, Corte::Trunc); });
  Registra("Floor", "Floor(<número>,<decimais>)|Número, Decimais", "2NVN",
           [](const Args& a) { return Arredondamento(a, Corte::Floor); });
  Registra("StrZero", "StrZero(<inteiro>,<inteiro>)|Número, Tamanho", "2NVN", StrZero);
  Registra("SeMenor", "SeMenor(Base, Limite, Resultado, L1, R1, Ln, Rn, resuldato)|Comparacao de intervalos.",
           "7NNNNNNNN", SeMenor);
}
