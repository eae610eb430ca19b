// Values of plan-row formulas and the report functions they may call
// (VALORIMPOSTO, VlrBonificacao, TotServico, TotTerceiros).
#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmEst.h"
#include "pricing/funcoesFormula.h"
#include "finance/dmGeraFin.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"

using gerafin::TNotaFin;
using num::Decimal;

namespace {
namespace dmGeraFinFuncoes {

// usos is joined into the IN list as SQL text, so it must be a ready quoted list such as 'F', 'B';
// only the note number is bound. A note with no such items sums to null, which becomes zero.
Decimal SomaItens(db::Connection& c, qint64 nuNota, const QString& usos) {
  return num::Dec(c.SelectValue(QStringLiteral("SELECT SUM(COALESCE(VLRTOT, 0) + COALESCE(VLRIPI, 0) + COALESCE(VLRSUBST, 0)"
                                               " - COALESCE(VLRDESC, 0)) FROM TGFITE WHERE NUNOTA = :NUNOTA AND USOPROD IN (") +
                                    usos + QStringLiteral(")"),
                                conv::Nota(nuNota))
                      .toDouble());
}

expr::Resultado ResultadoMoeda(const Decimal& v) { return expr::Resultado::DeDecimal(v.Valor()); }

}  // namespace dmGeraFinFuncoes
}  // namespace

// Tries the cheapest reading first: an empty formula is zero, then the fixed words, then a bare
// header column, and only what is left is evaluated as an expression. A fixed word therefore wins
// over a header column of the same name.
num::Decimal TDMGeraFinFinanceiro::ValorFormula(const QString& formulaTexto, const TNotaFin& nota) {
  const QString formula = formulaTexto.trimmed();
  if (formula.isEmpty()) return {};
  const QString f = formula.toUpper();
  if (f == QLatin1String("CHEQUE")) return nota.ValorTitulos() + nota.Valor("VLROUTROS");
  if (f == QLatin1String("TROCO")) return -nota.Valor("VLROUTROS");
  // The extra freight counts only when the header has VLRFRETE and TIPFRETE is not 'S'; otherwise
  // the row is worth zero. VLREMBEXTRA follows the same pattern with TIPIPIEMB and 'I'.
  if (f == QLatin1String("VLRFRETEEXTRA"))
    return nota.cab.contains(QStringLiteral("VLRFRETE")) && nota.Txt("TIPFRETE") != QLatin1String("S") ? nota.Valor("VLRFRETE")
                                                                                                        : Decimal();
  if (f == QLatin1String("VLREMBEXTRA"))
    return nota.cab.contains(QStringLiteral("VLREMB")) && nota.Txt("TIPIPIEMB") != QLatin1String("I") ? nota.Valor("VLREMB")
                                                                                                      : Decimal();
  db::Connection& c = Con();
  // The column name is one of two literals, so the formula's own text never enters the SQL.
  if (f == QLatin1String("ENTRADAFINANCEIRA") || f == QLatin1String("FINANCEIRA"))
    return num::Dec(c.SelectValue(QStringLiteral("SELECT %1 FROM TGFMFO WHERE NUNOTA = :NUNOTA")
                                      .arg(f == QLatin1String("FINANCEIRA") ? QStringLiteral("VLRFINANCIADO")
                                                                            : QStringLiteral("VLRENTRADA")),
                                  conv::Nota(nota.nuNota))
                        .toDouble());
  if (nota.cab.contains(f)) return nota.Valor(f.toLatin1().constData());

  // An expression over the note and its titles.
  RegistroDmEst::Instancia().NuNotaImposto = nota.nuNota;
  // The registered functions take no note argument and read these shared totals, so they must be
  // set before Avalia runs. Each evaluation overwrites the values of the note before.
  TotalBonificacao() = dmGeraFinFuncoes::SomaItens(c, nota.nuNota, QStringLiteral("'F', 'B'"));
  // The service sum costs a query, so it is made only when the formula mentions TOTSERV; otherwise
  // the total is reset to zero and no earlier note's value stays behind.
  TotalServico() = f.contains(QLatin1String("TOTSERV"))
                       ? dmGeraFinFuncoes::SomaItens(c, nota.nuNota, QStringLiteral("'S'")) - nota.Valor("VLRDESCSERV")
                       : Decimal();
  db::Query cab(nullptr, &c), fin(nullptr, &c);
  cab.setObjectName(QStringLiteral("queTGFCAB"));
  fin.setObjectName(QStringLiteral("queTGFFIN"));
  cab.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  fin.SQL = QStringList{Tit(QStringLiteral("SELECT * FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUNOTA <> 0 AND NUFIN > 0 ORDER BY NUFIN"))};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nota.nuNota);
  fin.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nota.nuNota);
  cab.Open();
  fin.Open();
  expr::Avaliador a;
  // The evaluator gets pointers to these local queries, so both must stay alive and open until
  // Avalia returns.
  a.DataSets = {&cab, &fin};
  // The functions of the price formulas and the note's own totals: an
  // instalment formula reads the note and its titles, never a setting,
  // another table or a person.
  static const QSet<QString> permitidas = [] {
    // Built once and static, because the evaluator is handed its address. A new function for
    // instalment formulas must be added here as well as registered.
    QSet<QString> s = formulas::FuncoesPermitidas();
    for (const char* n : {"VALORIMPOSTO", "VLRBONIFICACAO", "TOTSERVICO", "TOTTERCEIROS"}) s.insert(QString::fromLatin1(n));
    return s;
  }();
  a.FuncoesPermitidas = &permitidas;
  const expr::Resultado r = a.Avalia(formula);
  // Every numeric result passes through NoIntervalo; decimals and texts are then rounded to 2
  // places. A text is read as a regional number and counts as zero when it is not one.
  switch (r.tipo) {
    case expr::TipoResultado::Inteiro: return Decimal::De(formulas::NoIntervalo(static_cast<double>(r.inteiro)));
    case expr::TipoResultado::Decimal: return num::Dec(formulas::NoIntervalo(r.decimal)).Arredonda(2);
    case expr::TipoResultado::Texto: {
      const auto v = Decimal::DeTextoRegional(r.texto);
      return v ? Decimal::De(formulas::NoIntervalo(v->Valor())).Arredonda(2) : Decimal();
    }
    // An evaluation error stops the operation instead of giving a title of zero value.
    case expr::TipoResultado::Erro:
      throw Exception(QStringLiteral("Não foi possível resolver a fórmula da parcela do tipo de negociação,\n\r"
                                     "verifique se a mesma está escrita corretamente."));
    default: return {};
  }
}

// Must run before a formula that uses these names is evaluated. The lambdas hold no state: they
// read what ValorFormula has just set for the note.
void RegistraFuncoesGeraFin() {
  const QString grupo = QStringLiteral("TOVRELA");
  expr::RegistraFuncao({QStringLiteral("VALORIMPOSTO"), grupo, QStringLiteral("VALORIMPOSTO(<int>,<B|V|A>)|Cód.Imp,(Base|Valor|Aliq.)"),
                        QStringLiteral("7SS"), [](const QList<expr::Resultado>& args) {
                          // The tax code must be a positive integer and the second argument a
                          // text; anything else gives an error result before the tax is looked up.
                          if (args.size() != 2 || args[0].tipo != expr::TipoResultado::Inteiro || args[0].inteiro <= 0 ||
                              args[1].tipo != expr::TipoResultado::Texto)
                            return expr::Resultado::DeErro(QStringLiteral("VALORIMPOSTO: argumentos inválidos"));
                          // Only the first letter counts, without regard to case or outer blanks:
                          // " base" becomes "B".
                          const QString letra = args[1].texto.trimmed().toUpper().left(1);
                          const qint64 v = RegistroDmEst::Instancia().ValorImpostoNota(static_cast<int>(args[0].inteiro), letra);
                          return expr::Resultado::DeDecimal(num::DeMoeda(v));
                        }});
  expr::RegistraFuncao(
      {QStringLiteral("VLRBONIFICACAO"), grupo, QStringLiteral("VlrBonificacao()|"), QStringLiteral("7SS"),
       [](const QList<expr::Resultado>&) { return dmGeraFinFuncoes::ResultadoMoeda(TDMGeraFinFinanceiro::TotalBonificacao()); }});
  expr::RegistraFuncao(
      {QStringLiteral("TOTSERVICO"), grupo, QStringLiteral("TotServico()|"), QStringLiteral("7SS"),
       [](const QList<expr::Resultado>&) { return dmGeraFinFuncoes::ResultadoMoeda(TDMGeraFinFinanceiro::TotalServico()); }});
  expr::RegistraFuncao(
      {QStringLiteral("TOTTERCEIROS"), grupo, QStringLiteral("TotTerceiros()|"), QStringLiteral("7SS"),
       [](const QList<expr::Resultado>&) { return dmGeraFinFuncoes::ResultadoMoeda(TDMGeraFinFinanceiro::TotalTerceiros()); }});
}
