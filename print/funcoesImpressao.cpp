/*
 * Supplies the functions that document templates call, together with the line picker and the
 * select-list filter for secret columns. Registration hands each body to the evaluator under its
 * name; at a call the body checks its arguments and wraps what it finds in a result. The batch,
 * tax and analysis functions read the shared print module, so their answers depend on the note and
 * item loaded there before the call. The paint functions go through their own service, and the
 * line function rests on the same line picker that other C++ code can call.
 */
#include "print/funcoesImpressao.h"

#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/hierarquia.h"
#include "base/mascaras.h"
#include "base/servicos/IDmSuvinil.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "print/frmFuncoesImpressao.h"
#include "print/frmRich.h"

// Names of this file only (the library is compiled in combined units).
namespace funcoes_imp {
using expr::Resultado;
using expr::TipoResultado;
using Args = QList<Resultado>;

Resultado Erro() { return Resultado::DeErro(QStringLiteral("Erro na Expressão!")); }
bool EhInteiro(const Resultado& r) { return r.tipo == TipoResultado::Inteiro; }
bool EhTexto(const Resultado& r) { return r.tipo == TipoResultado::Texto; }
// Gives exactly largura characters: "ABC" at 5 gets two blanks, "ABCDEF" at 4 becomes "ABCD". A
// negative width counts as 0 and gives an empty text.
QString Ajusta(const QString& texto, qint64 largura) {
  return texto.leftJustified(static_cast<int>(std::max<qint64>(largura, 0)), QLatin1Char(' '), true);
}

// The text argument is trimmed and printed first, with the colorant description joined directly
// behind it.
Resultado SuvinilColorante(const Args& a) {
  if (a.size() != 3 || !EhInteiro(a[0]) || !EhInteiro(a[1]) || !EhTexto(a[2])) return Erro();
  return Resultado::DeTexto(a[2].texto.trimmed() +
                            RegistroDmSuvinil::Instancia().DescricaoColorantes(a[0].inteiro, static_cast<int>(a[1].inteiro)));
}

Resultado SuvinilBase(const Args& a) {
  if (a.size() != 2 || !EhInteiro(a[0]) || !EhInteiro(a[1])) return Erro();
  return Resultado::DeTexto(RegistroDmSuvinil::Instancia().DescricaoBase(a[0].inteiro, static_cast<int>(a[1].inteiro)));
}

// The batch attribute of the current item: the item fillers set the
// product, company, location and batch of the module's batch query; the
// title picks the attribute, whose kind says which column holds it.
QString ValorLote(const QString& titulo) {
  if (!ExisteFuncoesImpressao()) return QStringLiteral(" ");
  db::Query* q = FuncoesImpressao().queTGFLOT;
  if (!q) return QStringLiteral(" ");
  try {
    // Closed first so that Open runs the query again for this title. The product, company,
    // location and batch parameters keep the values the item filler gave them.
    q->Close();
    q->ParamByName(QStringLiteral("TITULO")).SetAsString(titulo);
    q->Open();
    if (q->IsEmpty()) return QStringLiteral(" ");
    const QString tipo = q->FieldByName(QStringLiteral("TIPO")).AsString().trimmed().toUpper();
    if (tipo == QLatin1String("I")) return q->FieldByName(QStringLiteral("INTEIRO")).AsString();
    if (tipo == QLatin1String("L"))
      return q->FieldByName(QStringLiteral("LOGICO")).AsString() == QLatin1String("S") ? QStringLiteral("Sim")
                                                                                          : QStringLiteral("Não");
    if (tipo == QLatin1String("N")) {
      const db::Field& n = q->FieldByName(QStringLiteral("NUMERO"));
      // A null number or date gives an empty text instead of a formatted zero; LoteInfo then pads
      // it to the column width.
      return n.IsNull() ? QString() : os::FloatToStr(n.AsFloat());
    }
    if (tipo == QLatin1String("D")) {
      const db::Field& d = q->FieldByName(QStringLiteral("DATA"));
      return d.IsNull() ? QString() : os::DateToStr(d.AsDateTime());
    }
    // A kind other than I, L, N or D, a blank one included, is read from the text column.
    return q->FieldByName(QStringLiteral("TEXTO")).AsString();
  } catch (const std::exception&) {
    // A batch without the attribute, or a query that cannot run, prints a
    // blank field rather than stopping the document.
    return QStringLiteral(" ");
  }
}

// ValorLote answers a blank where it finds nothing, so a missing attribute still fills its column
// and the rest of the template line keeps its place.
Resultado LoteInfo(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0]) || !EhInteiro(a[1])) return Erro();
  return Resultado::DeTexto(Ajusta(ValorLote(a[0].texto), a[1].inteiro));
}

// Takes the text, the width, the line number and, if wanted, a separator of exactly one character.
// Without the fourth argument separador stays empty, which makes LinhaDoTexto wrap by words.
Resultado Linha(const Args& a) {
  if (a.size() != 3 && a.size() != 4) return Erro();
  if (!EhTexto(a[0]) || !EhInteiro(a[1]) || !EhInteiro(a[2])) return Erro();
  if (a[1].inteiro < 1 || a[2].inteiro < 1) return Erro();
  QString separador;
  if (a.size() == 4) {
    if (!EhTexto(a[3]) || a[3].texto.size() != 1) return Erro();
    separador = a[3].texto;
  }
  return Resultado::DeTexto(
      LinhaDoTexto(a[0].texto, static_cast<int>(a[1].inteiro), static_cast<int>(a[2].inteiro), separador));
}

// Keeps the first n characters and then fills on the left: "42" at 5 gives three blanks and "42",
// while "1234567" at 5 gives "12345".
Resultado Padl(const Args& a) {
  if (a.size() != 2 || !EhTexto(a[0]) || !EhInteiro(a[1]) || a[1].inteiro < 1) return Erro();
  const int n = static_cast<int>(a[1].inteiro);
  return Resultado::DeTexto(a[0].texto.left(n).rightJustified(n, QLatin1Char(' ')));
}

// The note's other taxes (TGFIMN) of one tax code, for an item or (sequence
// 0) for the note itself: base, rate, value or the tax's name.
Resultado Impostos(const Args& a) {
  if (a.size() != 3 || !EhInteiro(a[0]) || a[0].inteiro < 1 || !EhTexto(a[2])) return Erro();
  qint64 sequencia = 0;
  // The item sequence may come as a float from a template expression; its fraction is dropped, so
  // 2.9 means item 2.
  if (EhInteiro(a[1])) sequencia = a[1].inteiro;
  else if (a[1].tipo == TipoResultado::Decimal) sequencia = static_cast<qint64>(std::trunc(a[1].decimal));
  else return Erro();
  if (!ExisteFuncoesImpressao()) return Erro();
  TfrmFuncoesImpressao& f = FuncoesImpressao();
  // The note is the one open in the module's header dataset, so the function answers an error
  // unless that dataset is active and has NUNOTA.
  if (!f.TGFCAB || !f.TGFCAB->Active() || !f.TGFCAB->FindField(QStringLiteral("NUNOTA"))) return Erro();
  const qint64 nuNota = f.TGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  // Only the first letter counts, in either case: N gives the name, B the base and A the rate. Any
  // other letter, or an empty text, gives the value.
  const QChar modo = a[2].texto.isEmpty() ? QChar() : a[2].texto.at(0).toUpper();
  // A query of its own, gone at the return, so the module's open datasets keep their rows and
  // positions.
  db::Query q(nullptr, &f.Dm().dba);
  if (modo == QLatin1Char('N')) {
    q.SQL = QStringList{QStringLiteral("SELECT NOMEIMP FROM TGFIMC WHERE CODIMP = :CODIMP")};
    q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(a[0].inteiro);
    q.Open();
    return Resultado::DeTexto(q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("NOMEIMP")).AsString());
  }
  // The rate is worked out here, so that a zero base gives 0 on every engine.
  q.SQL = QStringList{QStringLiteral("SELECT SUM(N.VALOR) AS VALOR, SUM(N.BASE) AS BASE"),
                      QStringLiteral("FROM TGFIMN N"),
                      QStringLiteral("WHERE N.NUNOTA = :NUNOTA"),
                      QStringLiteral("AND N.CODIMP = :CODIMP"),
                      QStringLiteral("AND N.SEQUENCIA = :SEQUENCIA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(a[0].inteiro);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
  q.Open();
  // SUM without GROUP BY returns one row even when the note has no such tax, with both sums null,
  // so there is no empty result to test for here.
  const double valor = q.FieldByName(QStringLiteral("VALOR")).AsFloat();
  const double base = q.FieldByName(QStringLiteral("BASE")).AsFloat();
  if (modo == QLatin1Char('B')) return Resultado::DeTexto(FormataNumeroLargura(QStringLiteral("###,###,##0.00"), base));
  if (modo == QLatin1Char('A')) {
    // With a value of 36 on a base of 200 the rate is 36 / 200 * 100 = 18, printed with "%" behind
    // it.
    const double aliquota = base == 0 ? 0 : valor / base * 100;
    return Resultado::DeTexto(FormataNumeroLargura(QStringLiteral("#0.00"), aliquota) + QLatin1Char('%'));
  }
  return Resultado::DeTexto(FormataNumeroLargura(QStringLiteral("#####,##0.00"), valor));
}

// The code of the group's first-level group: the code through the group
// mask, cut before its first ".", filled with zeros to a group code's width.
Resultado Grau1Grupo(const Args& a) {
  if (a.size() != 1 || !EhInteiro(a[0])) return Erro();
  const TDmTSI::TMascaraHierarquia& h = DmTSI().HierGrupoProd;
  QString texto = FormataCodigoHierarquico(a[0].inteiro, h.Largura, h.Mascara);
  // If the masked code is "12.03.004" and the width is 7, the part before the first dot is "12",
  // which is filled on the right to "1200000" and returned as the integer 1200000.
  texto = texto.section(QLatin1Char('.'), 0, 0).trimmed();
  if (texto.size() < h.Largura) texto = texto.leftJustified(h.Largura, QLatin1Char('0'));
  bool ok = false;
  // Text that does not read as a whole number, such as a mask with letters in its first part, ends
  // as an error result.
  const qint64 codigo = texto.toLongLong(&ok);
  return ok ? Resultado::DeInteiro(codigo) : Erro();
}

// The result of a characteristic in a batch's laboratory analysis.
Resultado BuscaLaudo(const Args& a) {
  if (a.size() != 3 || !EhInteiro(a[0]) || !EhTexto(a[1]) || !EhInteiro(a[2])) return Erro();
  if (!ExisteFuncoesImpressao()) return Erro();
  // The module's method leaves the whole analysis row in its result table; only the numeric result
  // comes back here.
  return Resultado::DeDecimal(FuncoesImpressao().BuscaLaudo(static_cast<int>(a[0].inteiro), a[1].texto,
                                                            static_cast<int>(a[2].inteiro)));
}

// The help text is read as UTF-8 because it holds accented letters; the name and the argument
// string are plain ASCII, for which Latin-1 is enough.
void Registra(const char* nome, const char* ajuda, const char* argumentos, expr::CorpoFuncao corpo) {
  expr::RegistraFuncao({QString::fromLatin1(nome), QStringLiteral("TOVRELA"), QString::fromUtf8(ajuda),
                        QString::fromLatin1(argumentos), std::move(corpo)});
}
}  // namespace funcoes_imp

void RegistraFuncoesImpressao() {
  using namespace funcoes_imp;
  Registra("SUVINILCOLORANTE", "SUVINILCOLORANTE(<CodProd>,<Controle>)|Colorantes (48).", "7SS", SuvinilColorante);
  Registra("SUVINILBASE", "SUVINILBASE(<CodProd>,<Controle>)|Base (40).", "7SS", SuvinilBase);
  Registra("LOTEINFO", "LOTEINFO(<Chave>,<Tamanho>)", "7SS", LoteInfo);
  Registra("LINHA", "LINHA(<Texto>,<Tamanho>,<Linha>)|Texto[linha] (Tamanho)", "7SSS", Linha);
  Registra("PADL", "PADL(<Texto>,<Tamanho>)", "7SS", Padl);
  Registra("IMPOSTOS", "IMPOSTOS(<int>,<int>|<'B' OU 'V' OU 'A'>)|Cód.Imp,Seq,(Base|Valor|Aliq.)", "7SSS", Impostos);
  Registra("Grau1Grupo", "Grau1Grupo(<CodGrupoProd>)", "7I", Grau1Grupo);
  Registra("BuscaLaudo", "BuscaLaudo(<int>,<str>,<int>)|CodProd, Controle, CodCaract", "7ISI", BuscaLaudo);
}

// Cuts the text into lines, then pads or trims the chosen one. The width must be at least 1, which
// Linha checks before it calls.
QString LinhaDoTexto(const QString& textoOriginal, int largura, int linha, const QString& separador) {
  QString resto = textoOriginal.trimmed();
  // The RTF mark is looked for anywhere in the text, not just at its start. The conversion can
  // leave blanks or line ends at the edges, hence the second trim.
  if (resto.contains(QLatin1String("{\\rtf1"))) resto = TextoDeRtf(resto).trimmed();
  QStringList linhas;
  if (!separador.isEmpty()) {
    while (!resto.isEmpty()) {
      const qsizetype p = resto.indexOf(separador);
      if (p < 0) {
        linhas << resto;
        break;
      }
      linhas << resto.left(p);
      // Trimming the rest drops blanks after a separator. "A;;B" still gives three lines, the
      // second empty, while "A;" gives just one, because nothing is left after the separator.
      resto = resto.mid(p + separador.size()).trimmed();
    }
  } else {
    // Wrapping stops once the wanted line exists, so the tail of a long text is not worked
    // through.
    while (!resto.isEmpty() && linhas.size() < linha) {
      QString parte;
      // A blank right after the width means that the last word ends exactly at the edge, so the
      // piece can be taken whole.
      if (resto.size() <= largura || resto.at(largura) == QLatin1Char(' ')) {
        parte = resto.left(largura);
      } else {
        // At width 10, "contrato de venda" would break inside "de"; the last blank among the first
        // ten characters is at 8, so the line is "contrato " and the next one starts at "de
        // venda".
        const qsizetype branco = resto.left(largura).lastIndexOf(QLatin1Char(' '));
        parte = branco >= 0 ? resto.left(branco + 1) : resto.left(largura);
      }
      linhas << parte;
      resto = resto.mid(parte.size()).trimmed();
    }
  }
  const QString escolhida = linha >= 1 && linha <= linhas.size() ? linhas.at(linha - 1) : QString();
  return escolhida.leftJustified(largura, QLatin1Char(' '), true);
}

namespace {
// Splits a select list at its top-level commas.
QStringList ImpItensSelect(const QString& lista) {
  QStringList itens;
  int profundidade = 0;
  bool aspas = false;
  QString atual;
  for (QChar c : lista) {
    // A doubled quote inside a literal flips the flag twice and leaves it as it was, so commas and
    // parentheses in quoted text are passed over.
    if (c == QLatin1Char('\'')) aspas = !aspas;
    if (!aspas) {
      if (c == QLatin1Char('(')) ++profundidade;
      else if (c == QLatin1Char(')')) --profundidade;
      else if (c == QLatin1Char(',') && profundidade == 0) {
        itens << atual;
        atual.clear();
        continue;
      }
    }
    atual += c;
  }
  // The last item has no comma behind it and is added here. Items keep their outer blanks, which
  // the caller trims.
  itens << atual;
  return itens;
}

// The name a select item gives its column.
QString ImpNomeItem(const QString& item) {
  static const QRegularExpression comAlias(QStringLiteral("\\s+AS\\s+(\\w+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = comAlias.match(item);
  if (m.hasMatch()) return m.captured(1);
  // Without AS, the last word after the last dot is the name: "U.INTERNO" gives INTERNO and
  // "U.INTERNO CHAVE" gives CHAVE.
  const QString t = item.trimmed();
  return t.mid(t.lastIndexOf(QLatin1Char('.')) + 1).section(QRegularExpression(QStringLiteral("\\s+")), -1);
}
}  // namespace

// Rebuilds the list between the first SELECT and its FROM. A text without either of them comes
// back as it came.
QStringList SemColunasSecretas(const QStringList& sql, const QStringList& colunasTabela) {
  const QString texto = sql.join(QLatin1Char('\n'));
  static const QRegularExpression select(QStringLiteral("\\bSELECT\\b(\\s+DISTINCT\\b)?"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression from(QStringLiteral("\\bFROM\\b"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch ms = select.match(texto);
  if (!ms.hasMatch()) return sql;
  // The list starts after DISTINCT, so that word stays in front and does not become part of the
  // first item.
  const qsizetype inicio = ms.capturedEnd();
  // The FROM of the outer select: the first one outside parentheses.
  qsizetype fim = -1;
  {
    int profundidade = 0;
    bool aspas = false;
    // Depth and quotes are followed so that the FROM of a subselect, of EXTRACT(YEAR FROM D) or of
    // a quoted text is not taken for the outer one.
    for (qsizetype i = inicio; i < texto.size(); ++i) {
      const QChar c = texto.at(i);
      if (c == QLatin1Char('\'')) aspas = !aspas;
      if (aspas) continue;
      if (c == QLatin1Char('(')) ++profundidade;
      else if (c == QLatin1Char(')')) --profundidade;
      else if (profundidade == 0 && from.match(texto, i, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption).hasMatch() &&
               (i == 0 || !texto.at(i - 1).isLetterOrNumber())) {
        fim = i;
        break;
      }
    }
  }
  if (fim < 0) return sql;
  static const QRegularExpression secreta(QStringLiteral("\\b(INTERNO|SENHASMTP|AD_SENHA)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  bool mudou = false;
  QStringList novos;
  for (const QString& item : ImpItensSelect(texto.mid(inicio, fim - inicio))) {
    const QString t = item.trimmed();
    static const QRegularExpression nulo(QStringLiteral("^NULL\\s+AS\\s+\\w+$"), QRegularExpression::CaseInsensitiveOption);
    // The item still contains the secret name, so it is tested before the secret pattern; a second
    // run over the function's own output then changes nothing.
    if (nulo.match(t).hasMatch()) {
      novos << t;  // already blanked
    } else if (t == QLatin1String("*") || t.endsWith(QLatin1String(".*"))) {
      // For "U.*" the prefix is "U.", so a column CODUSU becomes "U.CODUSU". COUNT(*) ends in a
      // parenthesis and is not expanded.
      const QString prefixo = t.left(t.size() - 1);
      for (const QString& c : colunasTabela)
        if (!TTovQuery::ColunaSecreta(c)) novos << prefixo + c;
      mudou = true;
    } else if (secreta.match(t).hasMatch()) {
      // The whole item is replaced, also when the column sits inside an expression:
      // "UPPER(INTERNO) AS X" becomes "NULL AS X". The column remains in the dataset, so an
      // expression that names it still finds a field.
      novos << QStringLiteral("NULL AS ") + ImpNomeItem(t);
      mudou = true;
    } else {
      novos << t;
    }
  }
  // The list as received goes back, with its own division into lines, when no item had to change.
  if (!mudou) return sql;
  const QString resultado =
      texto.left(inicio) + QLatin1Char(' ') + novos.join(QStringLiteral(", ")) + QLatin1Char('\n') + texto.mid(fim);
  return resultado.split(QLatin1Char('\n'));
}
