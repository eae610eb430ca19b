/*
 * Replaces a set of open titles with a new plan of instalments, and can later change or undo that
 * plan. MontaConsulta and Le fetch the candidates as column-name maps, Avalia works out their late
 * interest, fines and totals, and MontaPlano turns that valuation into new title maps without
 * writing them. Cria then runs the checks, locks and rereads the chosen titles and writes the
 * whole exchange in one transaction; Altera and Desfaz lock the new titles first and repeat or
 * make their checks on the locked rows. The steps share one convention: a replaced title has
 * RECDESP 0, and the sign of its NURENEG tells whether it was a receivable (positive) or a payable
 * (negative).
 */
#include "finance/collection/renegociacao.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/periodos.h"
#include "base/servicos/IDmTGF.h"
#include "base/servicos/dmMETAS.h"
#include "finance/dmCriterioRateio.h"
#include "finance/settlement/dmCalcJuroMensal.h"
#include "finance/titles/parcelar.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace renegociacaoLocal {

using num::Decimal;
using renegociacao::TTitulo;

inline QString S(const char* t) { return QString::fromUtf8(t); }

Decimal Valor(const TTitulo& t, const char* coluna) { return conv::Quantia4(t.value(QLatin1String(coluna))); }
// A column that is absent, null or not numeric reads as 0, so 0 stands for "none" wherever a code
// or a title number is tested below.
qint64 Int(const TTitulo& t, const char* coluna) { return t.value(QLatin1String(coluna)).toLongLong(); }
// Trimmed, so that a flag read with padding blanks still equals "S" or "1".
QString Txt(const TTitulo& t, const char* coluna) { return t.value(QLatin1String(coluna)).toString().trimmed(); }
// A null gives an invalid date; callers test isValid or compare it with another date before
// counting days.
QDate Dia(const TTitulo& t, const char* coluna) {
  const QVariant v = t.value(QLatin1String(coluna));
  if (conv::Nulo(v)) return {};
  return v.toDate();
}
bool Nulo(const TTitulo& t, const char* coluna) { return conv::Nulo(t.value(QLatin1String(coluna))); }
// A title's amount is kept in its map as the decimal, at the four places of
// a stored amount.
void Poe(TTitulo& t, const char* coluna, const Decimal& v) { t[QLatin1String(coluna)] = conv::ComoQuantia(v.Arredonda(4)); }
void Poe(TTitulo& t, const char* coluna, const QVariant& v) { t[QLatin1String(coluna)] = v; }

// The amount in cents rounded to the nearest, halves to even.
Decimal Centavos(const Decimal& v) { return v.ArredondaPar(2); }
// base^expoente with a real exponent, through a double (rates and days).
Decimal PotenciaReal(const Decimal& base, double expoente) {
  // The double carries about 15 significant digits, so callers round the final amount instead of
  // this factor. For example 1.01 to the power 1.5 gives about 1.015037, and the half period is
  // the reason a whole-number power would not do.
  return Decimal::De(std::pow(base.Valor(), expoente));
}

// Chooses the bound type from the value itself, for conditions where no column type is at hand. An
// amount kept as a decimal is tested first, because its variant type is none of those listed;
// whatever the switch does not know, an empty variant included, is bound as a string.
db::BoundValue Ligado(const QVariant& v) {
  if (conv::EQuantia(v)) return conv::NumDe(conv::Quantia(v));
  switch (v.typeId()) {
    case QMetaType::QDate: return {v, db::FieldType::Date};
    case QMetaType::QDateTime: return {v, db::FieldType::DateTime};
    case QMetaType::LongLong:
    case QMetaType::Int: return {v, db::FieldType::Integer};
    case QMetaType::Double: return {v, db::FieldType::Float};
    default: return {v, db::FieldType::String};
  }
}
// A map's value bound to a column of the column's type; an amount the map
// keeps as a decimal is bound as the decimal type.
db::BoundValue NaColuna(const QVariant& v, db::FieldType tipo) {
  if (conv::EQuantia(v)) return conv::NumDe(conv::Quantia(v));
  return {v, tipo};
}
conv::Binds Liga(const QList<QPair<QString, QVariant>>& ps) {
  conv::Binds b;
  for (const auto& [n, v] : ps) b << qMakePair(n, Ligado(v));
  return b;
}

// Inserts the row into the table with the columns it shares with the table.
void InsereLinha(db::Connection& c, const QString& tabela, const QVariantMap& linha,
                 const QList<QPair<QString, db::FieldType>>& colunas) {
  // Builds the column list from the table's own columns, so map entries the table does not have
  // are ignored, and the names joined into the SQL come from the database and not from the map.
  // Values travel as bound parameters named after their columns.
  QStringList nomes, marcas;
  conv::Binds b;
  for (const auto& [nome, tipo] : colunas) {
    const QVariant v = linha.value(nome);
    // A null is left out of the statement instead of being written, so the column gets the default
    // the table declares for it, or null where it declares none.
    if (conv::Nulo(v)) continue;
    nomes << nome;
    marcas << QStringLiteral(":") + nome;
    b << qMakePair(nome, NaColuna(v, tipo));
  }
  c.ExecSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, nomes.join(QStringLiteral(", ")),
                                                                  marcas.join(QStringLiteral(", "))),
            b);
}
// The condition that is never true brings back no row but still describes the result, which yields
// the names and types of the columns, those added by an installation too. The names are put in
// upper case to match the keys of the title maps.
QList<QPair<QString, db::FieldType>> Colunas(db::Connection& c, const QString& tabela) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(tabela)};
  q.Open();
  QList<QPair<QString, db::FieldType>> cols;
  for (int k = 0; k < q.FieldCount(); ++k) cols << qMakePair(q.Fields(k).FieldName().toUpper(), q.Fields(k).DataType());
  return cols;
}

// Columns of the candidate list the order may name, with their origin.
QString OrigemOrdem(const QString& coluna, db::Connection* c) {
  // The order column ends up as text in ORDER BY, where a value cannot be bound, so only a plain
  // identifier passes, and after that only a name from the lists below. An empty answer means
  // refused, and the caller raises the message.
  static const QRegularExpression nome(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
  const QString k = coluna.trimmed().toUpper();
  if (!nome.match(k).hasMatch()) return {};
  if (k == QLatin1String("NOMEPARC")) return QStringLiteral("PAR.NOMEPARC");
  if (k == QLatin1String("TIPMOV")) return QStringLiteral("CAB.TIPMOV");
  static const QStringList conhecidas = QStringLiteral(
      "NUFIN CODEMP NUMNOTA SERIENOTA DTNEG DHMOV DTVENC DTVENCINIC DTENTSAI DESDOBRAMENTO DESDOBDUPL NUMDUPL CODPARC "
      "CODCONTATO CODBCO CODCTABCOINT NUBCO CODNAT CODCENCUS CODPROJ CODTIPOPER CODVEND CODMOEDA CODTIPTIT RECDESP "
      "NURENEG NUNOTA NUMCONTRATO ORDEMCARGA HISTORICO NOSSONUM VLRDESDOB VLRJURO VLRMULTA VLRDESC VLRVENDOR VLRIRF "
      "VLRISS VLRINSS VLRCHEQUE VLRJUROEMBUT VLRMULTAEMBUT VLRJURONEGOC VLRMULTANEGOC DTALTER")
                                           .split(QLatin1Char(' '));
  if (conhecidas.contains(k)) return QStringLiteral("TGFFIN.") + k;
  // With a connection, columns of the live table outside the fixed list are accepted too.
  // MontaConsulta passes none, so there the fixed list decides alone.
  if (c) {
    for (const auto& [n, t] : Colunas(*c, QStringLiteral("TGFFIN")))
      if (n == k) return QStringLiteral("TGFFIN.") + k;
  }
  return {};
}

// Asks for the first value and takes a valid answer as "a row exists". Callers select a constant,
// or a column that the condition ties to a given number, so the answer does not depend on how a
// null column would come back.
bool TemLinha(db::Connection& c, const QString& sql, const conv::Binds& b) { return c.SelectValue(sql, b).isValid(); }

}  // namespace renegociacaoLocal

namespace renegociacao {

using namespace renegociacaoLocal;

// ---- settings -------------------------------------------------------------------------
TParametros CarregaParametros(TDmTSI& dm) {
  // Gathers the settings once so that valuation, plan, checks and writes of one renegotiation work
  // from the same values. Some of them have a user-level or newer form that takes precedence over
  // the general one, as the steps below show.
  TParametros p;
  auto logico = [&dm](const char* chave) { return dm.ParamLogico(QLatin1String(chave)) == QLatin1String("S"); };
  p.TravaAltDhMov = logico("TRAVAALTDHMOV");
  p.PreservaUsuario = logico("RENPRESEVUSU");
  p.NaoAlteraDtNeg = logico("NALTDTNEG");
  p.TaxaJuroMinima = Decimal::De(dm.ParamDecimal(QStringLiteral("RENTAXJUROMIN")));
  p.DiasValJuro = dm.ParamInteiro(QStringLiteral("RENDIASVALJUR"));
  // The user's own number of tolerated days replaces the general one whenever it is filled in. A
  // stored 0 counts as filled in and leaves no tolerance; only a null falls back to the general
  // setting.
  const QVariant usuario = dm.dba.SelectValue(QStringLiteral("SELECT RENDIASVALJUR FROM TSIUSU WHERE CODUSU = :U"),
                                              {{QStringLiteral("U"), conv::Int(dm.CodUsuLogado)}});
  if (!conv::Nulo(usuario)) p.DiasValJuro = usuario.toLongLong();
  p.Menor = logico("RENMENOR");
  p.DescontoMaior = logico("RENDESCMAIOR");
  p.MultiEmpresa = logico("RENMULTEMP");
  p.TipoTitulo = logico("RENEGTIPTIT");
  p.ContaPadrao = dm.ParamInteiroUsuario(QStringLiteral("CONTAPADRAOFIN"));
  p.CopiaNota = logico("RENEGNOTA");
  p.ParceiroDiferente = logico("RENEGPARCDIF");
  p.RelatorioVisualizar = dm.ParamInteiro(QStringLiteral("COBTITVISU"));
  // The mere existence of the JUROSIMPLESCP row switches on the simple-and-compound mode. COALESCE
  // turns a row with a null number into mode 0, so that it cannot be confused with a missing row,
  // which leaves TipoJuroModo at -1 and lets JUROSIMPLES decide. For example a row holding 2 gives
  // the mode on, JuroSimples false and the day limit read from QTDDIACALCJS.
  const QVariant modo = dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(INTEIRO, 0) FROM TSIPAR WHERE CHAVE = 'JUROSIMPLESCP'"));
  p.ModoSimplesComposto = modo.isValid();
  p.TipoJuroModo = p.ModoSimplesComposto ? modo.toLongLong() : -1;
  p.JuroSimples = p.ModoSimplesComposto ? p.TipoJuroModo == 0 : logico("JUROSIMPLES");
  p.QtdDiaCalcJS = p.ModoSimplesComposto ? dm.ParamInteiro(QStringLiteral("QTDDIACALCJS")) : 0;
  p.TaxaDiaAtraso = Decimal::De(dm.ParamDecimal(QStringLiteral("TAXADIAATRASO")));
  p.PercMulta = Decimal::De(dm.ParamDecimal(QStringLiteral("PERCMULTA")));
  return p;
}

// ---- the filter -------------------------------------------------------------------------
qint64 CodigoDigitado(const QString& texto, const QString& campo) {
  // Blank text gives 0, which the caller reads as "no condition", and so does a typed 0. At most
  // 18 digits are accepted because any such number fits in 64 bits, so the conversion cannot
  // overflow. The message shows at most 40 characters of what was typed.
  const QString t = texto.trimmed();
  if (t.isEmpty()) return 0;
  static const QRegularExpression inteiro(QStringLiteral("^-?[0-9]{1,18}$"));
  if (!inteiro.match(t).hasMatch()) throw Exception(QStringLiteral("Valor inválido em %1: %2").arg(campo, t.left(40)));
  return t.toLongLong();
}

// Checks all the typed fields before building any SQL, so a refusal leaves nothing half made.
// Typed values are bound as parameters; the order column, after OrigemOrdem has accepted it, and
// the saved filter's condition are the parts that enter as text.
TConsulta MontaConsulta(const TFiltro& f) {
  // The order of the two dates is checked only when both are given; a period with one end open is
  // valid.
  if (f.PeriodoInicio.isValid() && f.PeriodoFim.isValid() && f.PeriodoInicio > f.PeriodoFim)
    throw Exception(S("Período de Negociação não pode ter a data inicial maior que a data final."));
  const qint64 reneg = CodigoDigitado(f.Renegociacao, S("Renegociação"));
  const qint64 empresa = CodigoDigitado(f.Empresa, S("Empresa"));
  const qint64 parceiro = CodigoDigitado(f.Parceiro, S("Parceiro"));
  const qint64 ordemCarga = CodigoDigitado(f.OrdemCarga, S("Ordem Carga"));
  const qint64 notaIni = CodigoDigitado(f.NotaInicio, S("Intervalo de Notas"));
  const qint64 notaFim = CodigoDigitado(f.NotaFim, S("Intervalo de Notas"));
  // One of these four has to narrow the list. Company, period, kind or note range do not count
  // here, since by themselves they could bring in a very large share of the titles.
  if (ordemCarga == 0 && parceiro == 0 && reneg == 0 && f.CondicaoFiltroSalvo.trimmed().isEmpty())
    throw Exception(S("Parceiro ou Número da Renegociação ou Ordem de Carga ou Filtro deve ser informado."));
  const QString ordem = OrigemOrdem(f.Ordem.isEmpty() ? QStringLiteral("NUMNOTA") : f.Ordem, nullptr);
  if (ordem.isEmpty()) throw Exception(S("Impossível ordenar por este campo !"));

  TConsulta q;
  QStringList l;
  l << QStringLiteral("SELECT TGFFIN.*, PAR.NOMEPARC, CAB.TIPMOV")
    << QStringLiteral("FROM TGFFIN INNER JOIN TGFPAR PAR ON TGFFIN.CODPARC = PAR.CODPARC")
    << QStringLiteral("LEFT JOIN TGFCAB CAB ON TGFFIN.NUNOTA = CAB.NUNOTA")
    << QStringLiteral("WHERE 1 = 1");
  if (reneg != 0) {
    // The replaced titles of the renegotiation, receivable and payable alike.
    l << QStringLiteral("AND TGFFIN.RECDESP = 0 AND TGFFIN.NURENEG IN (:RENEG, :RENEGNEG)");
    // Cria stores the number negated for a replaced payable, so both signs are bound. For
    // renegotiation 25 the list takes NURENEG 25 and -25. In this branch the other filters are not
    // applied: the number alone defines the set.
    q.Parametros << qMakePair(QStringLiteral("RENEG"), QVariant(reneg)) << qMakePair(QStringLiteral("RENEGNEG"), QVariant(-reneg));
  } else {
    if (!f.CondicaoFiltroSalvo.trimmed().isEmpty()) {
      // The parentheses keep an OR inside the saved condition from swallowing the conditions
      // joined after it with AND.
      l << QStringLiteral("AND (") + f.CondicaoFiltroSalvo + QStringLiteral(")");
      q.Parametros << f.ParametrosFiltroSalvo;
    }
    // RECDESP <> 0 leaves out titles already replaced. Unless renegotiated ones are asked for,
    // titles born of an earlier renegotiation, which carry its number, are left out too.
    if (f.MostrarRenegociados)
      l << QStringLiteral("AND TGFFIN.RECDESP <> 0");
    else
      l << QStringLiteral("AND (TGFFIN.NURENEG = 0 OR TGFFIN.NURENEG IS NULL) AND TGFFIN.RECDESP <> 0");
    l << QStringLiteral("AND TGFFIN.PROVISAO = 'N'") << QStringLiteral("AND TGFFIN.CODTIPOPERBAIXA = 0");
    // Adds a condition and its bound value together, so that a parameter cannot be left without
    // its marker or the reverse.
    auto inteiro = [&](const QString& linha, const QString& nome, qint64 v) {
      l << linha;
      q.Parametros << qMakePair(nome, QVariant(v));
    };
    if (parceiro != 0) inteiro(QStringLiteral("AND TGFFIN.CODPARC = :CODPARC"), QStringLiteral("CODPARC"), parceiro);
    if (empresa != 0) inteiro(QStringLiteral("AND TGFFIN.CODEMP = :CODEMP"), QStringLiteral("CODEMP"), empresa);
    if (ordemCarga != 0)
      inteiro(QStringLiteral("AND EXISTS (SELECT 1 FROM TGFCAB WHERE TGFCAB.NUNOTA = TGFFIN.NUNOTA AND TGFCAB.ORDEMCARGA = :ORDEMCARGA)"),
              QStringLiteral("ORDEMCARGA"), ordemCarga);
    // With both kinds ticked, or neither, no condition is added and both are listed.
    if (f.Receitas && !f.Despesas) l << QStringLiteral("AND TGFFIN.RECDESP = 1");
    if (f.Despesas && !f.Receitas) l << QStringLiteral("AND TGFFIN.RECDESP = -1");
    if (f.PeriodoInicio.isValid()) {
      l << QStringLiteral("AND TGFFIN.DTNEG >= :DATAINI");
      q.Parametros << qMakePair(QStringLiteral("DATAINI"), QVariant(f.PeriodoInicio));
    }
    if (f.PeriodoFim.isValid()) {
      // The end day is inclusive: before the next day.
      l << QStringLiteral("AND TGFFIN.DTNEG < :DATAFIN");
      // Comparing with the start of the next day also catches rows of the last day that carry a
      // time. For an end of 31 January the bound is 1 February, so 31 January at 18:00 is still
      // in.
      q.Parametros << qMakePair(QStringLiteral("DATAFIN"), QVariant(f.PeriodoFim.addDays(1)));
    }
    if (notaIni != 0) inteiro(QStringLiteral("AND TGFFIN.NUMNOTA >= :NOTAINI"), QStringLiteral("NOTAINI"), notaIni);
    if (notaFim != 0) inteiro(QStringLiteral("AND TGFFIN.NUMNOTA <= :NOTAFIM"), QStringLiteral("NOTAFIM"), notaFim);
  }
  // The chosen column leads, then come kind and due date unless already named, and the title
  // number at the end. That last key is unique per title, so rows equal in everything else keep
  // the same order from one reading to the next.
  QString ordenacao = QStringLiteral("ORDER BY ") + ordem + (f.Descendente ? QStringLiteral(" DESC") : QString());
  if (!ordenacao.contains(QLatin1String("RECDESP"))) ordenacao += QStringLiteral(", TGFFIN.RECDESP DESC");
  if (!ordenacao.contains(QLatin1String("DTVENC"))) ordenacao += QStringLiteral(", TGFFIN.DTVENC");
  ordenacao += QStringLiteral(", TGFFIN.NUFIN");
  l << ordenacao;
  q.Sql = l.join(QLatin1Char('\n'));
  return q;
}

TConsulta ConsultaNovos(qint64 renegociacao) {
  TConsulta q;
  // With no renegotiation yet the query still has to give the columns of TGFFIN to its reader, but
  // no rows, and a null title number matches no title that Cria wrote.
  if (renegociacao == 0) {
    q.Sql = QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN IS NULL");
    return q;
  }
  // RECDESP <> 0 separates the new titles from the replaced ones, which carry the same number with
  // RECDESP 0.
  q.Sql = QStringLiteral("SELECT * FROM TGFFIN WHERE RECDESP <> 0 AND (NURENEG = :N OR NURENEG = :NNEG) ORDER BY DESDOBRAMENTO, NUFIN");
  q.Parametros << qMakePair(QStringLiteral("N"), QVariant(renegociacao))
               << qMakePair(QStringLiteral("NNEG"), QVariant(-renegociacao));
  return q;
}

// A replaced title no longer tells its kind by RECDESP, which is 0, so the sign of the
// renegotiation number decides: 0 with -25 gives "Despesa Ren.". With both at 0 there is nothing
// to tell and the text is empty.
QString TextoTipo(int recDesp, qint64 nuReneg) {
  if (recDesp == 1) return nuReneg != 0 ? S("Receita Ren.") : S("Receita");
  if (recDesp == 0) return nuReneg > 0 ? S("Receita Ren.") : nuReneg < 0 ? S("Despesa Ren.") : QString();
  return nuReneg != 0 ? S("Despesa Ren") : S("Despesa");
}

// Copies each row with its keys in upper case, because the helpers above look columns up by
// upper-case names and a map lookup is case-sensitive; a key in another case would read as 0 or
// blank without any error.
QList<TTitulo> Le(db::Connection& c, const TConsulta& q) {
  QList<TTitulo> r;
  for (QVariantMap linha : conv::Linhas(c, q.Sql, Liga(q.Parametros))) {
    TTitulo t;
    for (auto it = linha.cbegin(); it != linha.cend(); ++it) t[it.key().toUpper()] = it.value();
    r << t;
  }
  return r;
}

// ---- valuation --------------------------------------------------------------------------
int PeriodoFrequencia(const QString& f, int dias) {
  // The key is the exact text shown in the window, accents included, so a change of wording there
  // has to be made here too. "Personalizada" takes the typed number of days, and an unknown text
  // counts as a period of one day.
  static const QHash<QString, int> periodos = {
      {S("Semanal"), 7},  {S("Dezena"), 10},      {S("Quinzenal"), 15},     {S("30/60/90/120..."), 30},
      {S("Mensal"), 30},  {S("Bimestral"), 60},   {S("Trimestral"), 90},    {S("Quadrimestral"), 120},
      {S("Semestral"), 180}, {S("Anual"), 365}};
  if (f == S("Personalizada")) return dias;
  return periodos.value(f, 1);
}

// Interest on p0 for d days at r percent, without the principal, rounded to cents. There are three
// formulas: proportional to the period within the day limit, simple per day, and compound. The d
// counts the days that earn interest, while diasAtraso only decides whether the day limit applies.
Decimal JuroAtraso(Decimal p0, int d, Decimal r, int periodo, const TParametros& p, int diasAtraso) {
  // Type 2 is simple interest up to QtdDiaCalcJS days late and compound after it. A limit of 0
  // switches the simple stretch off. With a limit of 30, a title 30 days late is still simple and
  // one 31 days late is compound.
  const bool limiteSimples = p.ModoSimplesComposto && p.TipoJuroModo == 2 && p.QtdDiaCalcJS != 0 &&
                             p.QtdDiaCalcJS >= diasAtraso;
  const Decimal cem = Decimal::Inteiro(100);
  // Protects the divisions by the period: a custom frequency with 0 days would otherwise divide by
  // zero.
  const int l = periodo <= 0 ? 1 : periodo;
  // Within the limit r is a rate per period: 1000.00 for 45 days at 3 percent per 30 days gives 45
  // / 30 * 0.03 * 1000 = 45.00. In the other simple case r is applied per day: 10 days at 0.1
  // percent on 1000.00 give 10.00.
  if (p.JuroSimples || limiteSimples) {
    if (limiteSimples)
      return Centavos(Decimal::Inteiro(d) / Decimal::Inteiro(l) * (r / cem) * p0);
    return Centavos(Decimal::Inteiro(d) * r / cem * p0);
  }
  // Compound interest with a fractional number of periods: 1000.00 for 45 days at 3 percent per 30
  // days uses the exponent 1.5 and gives 1045.34 - 1000.00 = 45.34. Outside the
  // simple-and-compound mode the rate is per day and the exponent is the number of days.
  const Decimal base = Decimal::Inteiro(1) + r / cem;
  const double expoente = p.ModoSimplesComposto ? static_cast<double>(d) / l : static_cast<double>(d);
  return Centavos(p0 * PotenciaReal(base, expoente) - p0);
}

// Accumulates the quotations of an index currency (TIPMOEDA 'I') from the month of the due date up
// to the reference date, each one taken as a percentage. Quotations of 0.5 and 0.4 give 1.005 *
// 1.004 = 1.00902. Without quotations, or for a currency of another type, the factor stays 1 and
// there is no correction.
Decimal FatorCorrecao(db::Connection& c, int codMoeda, const QDate& vencimento, const QDate& referencia) {
  const QList<QVariantMap> cotacoes = conv::Linhas(
      c,
      QStringLiteral("SELECT COT.DTMOV, COT.COTACAO FROM TSICOT COT INNER JOIN TSIMOE MOE ON MOE.CODMOEDA = COT.CODMOEDA"
                     " WHERE COT.CODMOEDA = :M AND MOE.TIPMOEDA = 'I' AND COT.DTMOV >= :INI AND COT.DTMOV <= :REF"
                     " ORDER BY COT.DTMOV DESC"),
      {{QStringLiteral("M"), conv::Int(codMoeda)},
       {QStringLiteral("INI"), conv::Dia(QDate(2001, 1, 1))},
       {QStringLiteral("REF"), conv::Dia(referencia)}});
  const QDate mesVenc(vencimento.year(), vencimento.month(), 1);
  Decimal fator = Decimal::Inteiro(1);
  for (const QVariantMap& l : cotacoes) {
    const QDate d = l.value(QStringLiteral("DTMOV")).toDate();
    // The rows come newest first, so the first one before the due month ends the work; another
    // order in the query would cut the product short. The comparison is by month, so a quotation
    // dated earlier in the due month than the due date still counts.
    if (QDate(d.year(), d.month(), 1) < mesVenc) break;
    fator = fator * (Decimal::Inteiro(1) + conv::Quantia(l.value(QStringLiteral("COTACAO"))) / Decimal::Inteiro(100));
  }
  return fator.Arredonda(8);
}

// Values the chosen titles as of the reference date and totals them for MontaPlano and the checks.
// J and M take interest and fines worked out here, while JT and MT sum whatever the titles hold
// afterwards, stored amounts included. T is signed, receivables positive and payables negative.
// The titles come back in a.Titulos with their calculated amounts; nothing stays written in the
// database.
TAvaliacao Avalia(TDmTSI& dm, const QList<TTitulo>& escolhidos, const QDate& referencia, const TOpcoes& o,
                  const TParametros& p, qint64 renegociacao) {
  if (escolhidos.isEmpty()) throw Exception(S("Não há títulos selecionados."));
  db::Connection& c = dm.dba;
  TAvaliacao a;
  a.Referencia = referencia;
  const Decimal cem = Decimal::Inteiro(100);
  // The same settings in the form the monthly accrual module takes, so that fixed-currency titles
  // follow the same rates as the others.
  TdmTGF::TParametrosFinanceiro fp;
  fp.PercMulta = p.PercMulta;
  fp.TaxaDiaAtraso = p.TaxaDiaAtraso;
  fp.UsaJuroSimplesCP = p.ModoSimplesComposto;
  fp.JuroSimplesCP = p.TipoJuroModo;
  fp.QtdDiaCalcJS = p.QtdDiaCalcJS;
  fp.JuroSimples = p.JuroSimples;
  bool primeiro = true;
  // A copy on purpose: the amounts put in t go to a.Titulos and the caller's list keeps what was
  // read, so valuing it again at another date starts from the stored values.
  for (TTitulo t : escolhidos) {
    const qint64 nuFin = Int(t, "NUFIN");
    const int recDesp = static_cast<int>(Int(t, "RECDESP"));
    const qint64 nuReneg = Int(t, "NURENEG");
    const Decimal vlr = Valor(t, "VLRDESDOB");
    // A sums the areas and B the values without embedded interest and fine. MontaPlano shares the
    // area by A / B, so embedded charges must not weigh in either side.
    a.A += Valor(t, "M2");
    a.B += vlr - Valor(t, "VLRJUROEMBUT") - Valor(t, "VLRMULTAEMBUT");
    QVariantMap tipo;
    if (p.TipoTitulo)
      tipo = conv::Linha(c, QStringLiteral("SELECT PERCMULTA, PERCJUROS, CODMOEDA FROM TGFTIT WHERE CODTIPTIT = :C"),
                         {{QStringLiteral("C"), conv::Int(Int(t, "CODTIPTIT"))}});
    // The first title gives the base date and the history text of the plan, so the order of the
    // chosen titles matters.
    if (primeiro) {
      primeiro = false;
      a.VencInicComum = Dia(t, "DTVENCINIC");
      const QChar base = o.BaseVencimento;
      // 'O' starts the plan from the first title's due date, 'N' from its negotiation date, and
      // anything else from the reference date.
      a.DataBase = base == QLatin1Char('O') ? Dia(t, "DTVENC") : base == QLatin1Char('N') ? Dia(t, "DTNEG") : referencia;
      a.Historico = Txt(t, "HISTORICO");
    } else if (Dia(t, "DTVENCINIC") != a.VencInicComum) {
      // One different date is enough to drop the common initial due date, and it stays dropped,
      // since a later title with a valid date differs from the empty one as well.
      a.VencInicComum = QDate();
    }
    // The direction of the title in the signed total. RECDESP gives it for an open title; for a
    // replaced one, where RECDESP is 0, the sign of NURENEG does. A replaced payable of 500.00
    // with NURENEG -25 therefore adds -500.00 to T.
    int sinal = recDesp;
    if (renegociacao != 0 && nuReneg != 0) sinal = nuReneg < 0 ? -1 : 1;
    if (sinal == 0) sinal = nuReneg < 0 ? -1 : 1;
    a.T += (vlr + Valor(t, "VLRMULTANEGOC") + Valor(t, "VLRJURONEGOC")) * Decimal::Inteiro(sinal);

    const QDate venc = Dia(t, "DTVENC");
    // Days late. A title without due date, due on the reference date or due later has none: it
    // skips the whole calculation and keeps the interest and fine it already had, which still
    // count in JT and MT.
    const int d = venc.isValid() ? static_cast<int>(venc.daysTo(referencia)) : 0;
    if (d > 0) {
      const int codMoeda = static_cast<int>(Int(t, "CODMOEDA"));
      // A currency whose type is not 'V' counts as fixed and accrues month by month; code 0 means
      // no currency. A code without a row in TSIMOE gives an empty type and so counts as fixed
      // too.
      const bool moedaFixa =
          codMoeda != 0 &&
          c.SelectValue(QStringLiteral("SELECT TIPMOEDA FROM TSIMOE WHERE CODMOEDA = :M"), {{QStringLiteral("M"), conv::Int(codMoeda)}})
                  .toString()
                  .trimmed() != QLatin1String("V");
      if (moedaFixa) {
        // The months are computed as if the unaccounted later months were
        // already gone, then everything is undone: nothing is written here.
        Decimal juro, multa;
        {
          // This transaction is left without a Commit, and leaving the block undoes it. The
          // accrual module needs the later months really removed before it calculates, so the
          // order of the three calls matters and Cria repeats it.
          db::Transaction ensaio(c);
          TdmCalcJuroMensal jm(dm, fp);
          jm.ExcluiJuroMensalNaoContabilizado(nuFin, os::FromQDate(referencia));
          jm.ConfereJuroMensalPosterior(nuFin, os::FromQDate(referencia));
          jm.CalculaJuroMensal(nuFin, codMoeda, vlr, Valor(t, "VLRVENDOR"), os::FromQDate(venc), os::FromQDate(referencia),
                               juro, multa);
        }
        Poe(t, "VLRJURO", juro);
        Poe(t, "VLRMULTA", multa);
        a.J += juro;
        a.M += multa;
        // Remembered so that Cria runs the accrual again for exactly these titles, this time
        // keeping the months.
        a.TitulosJuroMensal << nuFin;
      } else if (recDesp == 0 && nuReneg > 0 && p.TipoTitulo) {
        // A receivable that was already replaced keeps the interest stored in it; recalculating
        // would charge days after it stopped being an open title.
        a.J += Valor(t, "VLRJURO");
      } else if (recDesp == 1 && p.TipoTitulo) {
        // A receivable valued by its title type: the index correction first, then interest on the
        // corrected value, then the fine on value plus interest. A factor of 1.00902 on 1000.00
        // gives a correction of 9.02 and interest on 1009.02.
        Decimal correcao;
        const int moedaTipo = tipo.value(QStringLiteral("CODMOEDA")).toInt();
        if (moedaTipo != 0) {
          const Decimal fator = FatorCorrecao(c, moedaTipo, venc, referencia);
          correcao = (vlr * (fator - Decimal::Inteiro(1))).Arredonda(4);
        }
        const Decimal p0 = vlr + correcao;
        Decimal r;
        int periodo = 1;
        // In the simple-and-compound mode the rate and its period are those typed for the
        // renegotiation. Otherwise the title type's monthly percentage is brought to a day, 3
        // percent becoming 0.1, and a type with no percentage uses the general daily rate.
        if (p.ModoSimplesComposto) {
          r = o.Juro;
          periodo = PeriodoFrequencia(o.Frequencia, o.Dias);
        } else {
          const Decimal percJuros = conv::Quantia(tipo.value(QStringLiteral("PERCJUROS")));
          r = !percJuros.Zero() ? percJuros / Decimal::Inteiro(30) : p.TaxaDiaAtraso;
        }
        // The correction is recorded as part of the interest, since the new titles have no amount
        // of their own for it; the fine below is therefore charged on it as well.
        const Decimal juro = JuroAtraso(p0, d, r, periodo, p, d) + correcao;
        Decimal taxaMulta;
        if (p.ModoSimplesComposto) {
          taxaMulta = o.Multa;
        } else {
          const Decimal percMulta = conv::Quantia(tipo.value(QStringLiteral("PERCMULTA")));
          taxaMulta = !percMulta.Zero() ? percMulta : p.PercMulta;
        }
        // For a value of 1000.00, interest of 45.00 and a 2 percent fine: 0.02 * 1045.00 = 20.90.
        const Decimal multa = (taxaMulta / cem * (vlr + juro)).Arredonda(2);
        Poe(t, "VLRJURO", juro);
        Poe(t, "VLRMULTA", multa);
        a.J += juro;
        a.M += multa;
      } else if (o.JurosAteDataAtual && (recDesp == 1 || (recDesp == 0 && nuReneg > 0))) {
        // Plain daily interest goes into the total J alone. The title's own VLRJURO stays as read,
        // so JT does not contain this amount.
        TParametros diaria = p;
        a.J += JuroAtraso(vlr, d, p.TaxaDiaAtraso, 1, diaria, d);
      }
    }
    // Read from the map after the calculation above, so these sums hold the new amounts where the
    // title was recalculated and the stored ones where it was not.
    a.JT += Valor(t, "VLRJURO");
    a.MT += Valor(t, "VLRMULTA");
    a.D += Valor(t, "VLRDESC");
    a.JE += Valor(t, "VLRJUROEMBUT");
    a.ME += Valor(t, "VLRMULTAEMBUT");
    // Row 0 of the taxes is for receivables and row 1 for payables. Within a row the taxes go in
    // pairs, not withheld then withheld: INSS in 0 and 1, ISS in 2 and 3, IRF in 4 and 5. The
    // checks and the plan rely on this layout.
    const int k = sinal > 0 ? 0 : 1;
    if (k == 0) a.Receita = true; else a.Despesa = true;
    const auto retido = [&t](const char* coluna) { return Txt(t, coluna) == QLatin1String("S"); };
    a.Impostos[k][retido("INSSRETIDO") ? 1 : 0] += Valor(t, "VLRINSS");
    a.Impostos[k][retido("ISSRETIDO") ? 3 : 2] += Valor(t, "VLRISS");
    a.Impostos[k][retido("IRFRETIDO") ? 5 : 4] += Valor(t, "VLRIRF");
    // These two columns do not exist in every TGFFIN, so rental and slip fee are summed only when
    // the row brought both.
    if (k == 0 && t.contains(QStringLiteral("AD_VLRLOC")) && t.contains(QStringLiteral("AD_TXBOL"))) {
      a.Locacao += Valor(t, "AD_VLRLOC");
      a.Taxa += Valor(t, "AD_TXBOL");
    }
    a.Titulos << t;
  }
  // The plan has a single direction, that of the larger side: receivables of 800.00 against
  // payables of 1000.00 give T = -200.00 and payable new titles. A total of exactly zero counts as
  // receivable.
  a.RecDespPadrao = a.T >= Decimal() ? 1 : -1;
  return a;
}

// ---- checks of the chosen titles -------------------------------------------------------
void VerificaSelecao(db::Connection& c, const QList<TTitulo>& escolhidos) {
  QStringList todos;
  for (const TTitulo& t : escolhidos) todos << QString::number(Int(t, "NUFIN"));
  // The list is made of numbers converted by Int, separated by commas, and one protested title
  // among them refuses the whole selection.
  if (!todos.isEmpty() && DmTSI().TemTituloProtestado(todos.join(QLatin1Char(','))))
    throw Exception(S("Este título está Protestado."));
  // Looks for other taxes (TGFIMF) on both sides, since the sum per tax that Cria shares out could
  // not be told apart by kind.
  bool receitaImp = false, despesaImp = false;
  QString lista;
  for (const TTitulo& t : escolhidos) {
    const bool receita = Int(t, "RECDESP") > 0 || (Int(t, "RECDESP") == 0 && Int(t, "NURENEG") > 0);
    bool& achou = receita ? receitaImp : despesaImp;
    // One title with taxes settles the question for its kind, so the remaining titles of that kind
    // need no query.
    if (achou) continue;
    lista += QStringLiteral(", ") + QString::number(Int(t, "NUFIN"));
    achou = TemLinha(c, QStringLiteral("SELECT 1 FROM TGFIMF WHERE NUFIN = :N"), {{QStringLiteral("N"), conv::Int(Int(t, "NUFIN"))}});
  }
  if (receitaImp && despesaImp) {
    // Each number was added with a comma before it; the first comma becomes a blank so that the
    // text does not begin with one.
    lista[0] = QLatin1Char(' ');
    throw Exception(S("Não é possivel renegociar receitas com despesas que possuam outros impostos.\n\rTitulos: ") + lista);
  }
}

// A commission is tied either to the title itself (NUFINORIG with NUNOTAORIG 0) or to the note.
// Cria moves only the first sort to the new titles, so a selection that holds one of the first and
// one of the second with NUFIN still 0 is refused.
void VerificaComissaoOrigem(db::Connection& c, const QList<TTitulo>& escolhidos) {
  qint64 comFinanceiro = 0;
  for (const TTitulo& t : escolhidos)
    if (TemLinha(c, QStringLiteral("SELECT 1 FROM TGFCOM COM WHERE COM.NUFINORIG = :N AND COM.NUNOTAORIG = 0"),
                 {{QStringLiteral("N"), conv::Int(Int(t, "NUFIN"))}})) {
      comFinanceiro = Int(t, "NUFIN");
      break;
    }
  if (comFinanceiro == 0) return;
  for (const TTitulo& t : escolhidos) {
    const qint64 nota = Int(t, "NUNOTA");
    // A title without a note cannot have a commission coming from one; searching for note 0 would
    // instead match the commissions of financial origin.
    if (nota == 0) continue;
    if (TemLinha(c, QStringLiteral("SELECT 1 FROM TGFCOM COM WHERE COM.NUNOTAORIG = :N AND COM.NUFIN = 0"),
                 {{QStringLiteral("N"), conv::Int(nota)}}))
      throw Exception(S("O título ") + QString::number(comFinanceiro) + S(" tem sua comissão com origem no financeiro,") +
                      QStringLiteral("\n\r") + S("e não pode ser renegociado junto com o título ") +
                      QString::number(Int(t, "NUFIN")) + QStringLiteral("\n\r") +
                      S("porque este possui comissão a ser paga com origem nas notas fiscais."));
  }
}

// Works on the sums of Avalia, not on the titles. Receivables with payables are refused as soon as
// either side has a tax, because the new titles have one direction and could not carry taxes of
// both.
void VerificaMisturaImpostos(const TAvaliacao& a) {
  auto algum = [&a](int k) {
    for (const Decimal& v : a.Impostos[k])
      if (!v.Zero()) return true;
    return false;
  };
  if (a.Receita && a.Despesa && (algum(0) || algum(1)))
    throw Exception(S("Sistema não preparado para renegociar receitas e despesas juntas e que tenham ") +
                    S("INSS ou ISS ou IRF."));
  // The same tax withheld on some titles and not on others is refused: the new plan has one title
  // for the taxes, and that title has one withheld flag per tax. The step of 2 walks the pairs set
  // up in Avalia.
  for (int k = 0; k < 2; ++k) {
    if (!(k == 0 ? a.Receita : a.Despesa)) continue;
    for (int i = 0; i < 6; i += 2)
      if (!a.Impostos[k][i].Zero() && !a.Impostos[k][i + 1].Zero())
        throw Exception((k == 0 ? S("Sistema não preparado para renegociar receitas que tenham %1 e %2.")
                                : S("Sistema não preparado para renegociar despesas que tenham %1 e %2."))
                            .arg(QLatin1String(kNomesImpostos[i]), QLatin1String(kNomesImpostos[i + 1])));
  }
}

void VerificaOrigemArmazem(db::Connection& c, const QList<TTitulo>& escolhidos) {
  for (const TTitulo& t : escolhidos) {
    // The list already brings TIPMOV from its join. The note is looked up only when the map lacks
    // the column altogether; a column present but blank means there is no note or no type, and
    // another query would not add to that.
    QString tipMov = Txt(t, "TIPMOV");
    if (!t.contains(QStringLiteral("TIPMOV")) && Int(t, "NUNOTA") != 0)
      tipMov = c.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :N"),
                             {{QStringLiteral("N"), conv::Int(Int(t, "NUNOTA"))}})
                   .toString()
                   .trimmed();
    // The length test comes first because contains answers true for an empty text, which would
    // refuse every title without a note.
    if (tipMov.size() == 1 && QStringLiteral("12348N").contains(tipMov))
      throw Exception(S("Não é permitido renegociação de títulos originados do armazém.\nNúm.Único.: ") +
                      QString::number(Int(t, "NUFIN")) + QStringLiteral("\n") + S("Vlr Desdob.: ") +
                      os::FormatFloat(QStringLiteral("###,###,##0.00"), Valor(t, "VLRDESDOB").Valor()));
  }
}

void VerificaTaxaBoleto(const QList<TTitulo>& escolhidos) {
  // The first title stands for the whole list: the maps come from the same query, so they have the
  // same columns. Without both columns there is nothing to compare.
  if (escolhidos.isEmpty() || !escolhidos.first().contains(QStringLiteral("AD_VLRLOC")) ||
      !escolhidos.first().contains(QStringLiteral("AD_TXBOL")))
    return;
  // MontaPlano gives the first title's fee to each new title, so a different fee on another title
  // would be lost; hence they have to be equal.
  const Decimal taxa = Valor(escolhidos.first(), "AD_TXBOL");
  for (const TTitulo& t : escolhidos)
    if (Valor(t, "AD_TXBOL") != taxa) throw Exception(S("Os títulos selecionados devem possuir o mesmo valor p/Taxa de boleto."));
}

// Refuses mixtures that the new titles could not represent, and answers which note they have to
// copy. An answer without a note number means nothing is to be copied: either the setting is off
// or no chosen title has a note.
TNotaCopia VerificaContatosENotas(db::Connection& c, const QList<TTitulo>& escolhidos, const TParametros& p,
                                  bool contatosIguais) {
  const QString prefixo = S("Não é possível a renegociação dos títulos selecionados.\r");
  if (contatosIguais && !escolhidos.isEmpty()) {
    const qint64 contato = Int(escolhidos.first(), "CODCONTATO");
    for (const TTitulo& t : escolhidos)
      if (Int(t, "CODCONTATO") != contato) throw Exception(prefixo + S("Existem títulos com contatos diferentes."));
  }
  TNotaCopia nota;
  // From here on the rules exist only for the copy of the note, so with the setting off mixed
  // notes, contracts and payables pass.
  if (!p.CopiaNota) return nota;
  QList<qint64> notas;
  int comNota = 0;
  QString pendente;
  for (const TTitulo& t : escolhidos) {
    if (Int(t, "RECDESP") < 0 || (Int(t, "RECDESP") == 0 && Int(t, "NURENEG") < 0))
      throw Exception(S("Não é possível a renegociação de despesas com o parâmetro RENEGNOTA ligado."));
    if (t.contains(QStringLiteral("AD_MATRICULAID")) &&
        t.value(QStringLiteral("AD_MATRICULAID")) != escolhidos.first().value(QStringLiteral("AD_MATRICULAID")))
      throw Exception(prefixo + S("Existem títulos de contratos diferentes."));
    const qint64 nu = Int(t, "NUNOTA");
    if (nu == 0) continue;
    ++comNota;
    const QString pend = c.SelectValue(QStringLiteral("SELECT PENDENTE FROM TGFCAB WHERE NUNOTA = :N"),
                                       {{QStringLiteral("N"), conv::Int(nu)}})
                             .toString()
                             .trimmed();
    // Each title with a note is compared with the previous one that had a note, which is enough to
    // make the pending state equal along the list. The first one has nothing to be compared with.
    if (comNota > 1 && pend != pendente)
      throw Exception(prefixo + S("Existe título de nota emitida junto com título de nota a emitir."));
    pendente = pend;
    if (!notas.contains(nu)) notas << nu;
  }
  // Either none of the titles comes from a note or each of them does: 2 of 3 with a note is
  // refused.
  if (comNota != 0 && comNota != escolhidos.size())
    throw Exception(prefixo + S("Existe título de nota e de lançamento direto."));
  if (notas.size() > 1) {
    // Each new title would take a copy of one of them: the renegotiation
    // copies one note only.
    QStringList nomes;
    for (qint64 n : notas) nomes << QString::number(n);
    throw Exception(prefixo + S("Os títulos pertencem a notas diferentes (") + nomes.join(QStringLiteral(", ")) +
                    S("); com o parâmetro RENEGNOTA ligado só se renegociam títulos de uma mesma nota."));
  }
  if (!notas.isEmpty()) {
    nota.NuNota = notas.first();
    // Cria copies the note only when it is still pending; otherwise the new titles are left
    // without a note.
    nota.Pendente = pendente == QLatin1String("S");
  }
  return nota;
}

// ---- the plan ---------------------------------------------------------------------------
Decimal ValorJuroSimples(Decimal taxa, Decimal valor) {
  // Answers the value with one period's interest added, whatever the number of the instalment:
  // 1000.00 at 2 percent gives 1020.00 for the first and for the last.
  if (taxa.Zero()) return valor;
  return valor + taxa / Decimal::Inteiro(100) * valor;
}

// The value with interest compounded over k periods, counting at least one: 1000.00 at 2 percent
// over 3 gives 1061.208. It is not rounded here; MontaPlano rounds once the late interest share is
// added.
Decimal ValorJuroComposto(int k, Decimal taxa, Decimal valor) {
  if (k <= 0) k = 1;
  return valor * PotenciaReal(Decimal::Inteiro(1) + taxa / Decimal::Inteiro(100), k);
}

// The fixed instalment that pays the total in n periods. With f = (1 + i)^n it is total * i * f /
// (f - 1): 1000.00 in 3 at 2 percent gives about 346.75. With payment at the start of the period
// it is divided by 1 + i as well, giving about 339.96. The answer is not rounded.
Decimal Prestacao(Decimal total, int n, Decimal taxa, bool inicio) {
  if (n <= 0) return total;
  const double i = (taxa / Decimal::Inteiro(100)).Valor();
  // Without a rate the formula would be 0 / 0, so the total is simply divided.
  if (i == 0) return total / Decimal::Inteiro(n);
  const double f = std::pow(1 + i, n);
  return Decimal::De(total.Valor() * i * f / ((f - 1) * (1 + i * (inicio ? 1 : 0))));
}

// Divides the valuation into equal shares for RecalculaParcela. An entry with a value takes one of
// the instalments, so 4 with entry leaves 3 shares, and the divisor is kept at 1 or more. The
// shares are rounded to cents one by one and no remainder is handed out here.
TParcelaModo ParcelaModo(const TAvaliacao& a, const TOpcoes& o) {
  TParcelaModo s;
  const Decimal zero;
  const Decimal e = o.ComEntrada ? o.Entrada : zero;
  const int n = std::max(1, o.ComEntrada && e > zero ? o.Parcelas - 1 : o.Parcelas);
  const Decimal dn = Decimal::Inteiro(n);
  const bool positivo = a.T >= zero;
  // A payable total is negative, so interest and fine are subtracted to make it larger and the
  // entry is added to make it smaller: T -1000.00, J 20.00, M 10.00 and entry 100.00 give -930.00.
  // The principal share leaves interest and fine out: 900.00 over 3 gives 300.00.
  s.Total = positivo ? a.T + a.J + a.M - e : a.T - a.J - a.M + e;
  s.Parcela = ((positivo ? (a.T - e).Abs() : (a.T + e).Abs()) / dn).Arredonda(2);
  s.Juro = (a.J.Abs() / dn).Arredonda(2);
  s.Multa = (a.M.Abs() / dn).Arredonda(2);
  s.JuroEmbut = (a.JE.Abs() / dn).Arredonda(2);
  s.MultaEmbut = (a.ME.Abs() / dn).Arredonda(2);
  return s;
}

// Works out one new title again from its own negotiation and due dates, overwriting what
// MontaPlano put in its value, interest and fine columns. It needs both dates in the map to count
// days. With a rate of 0 it returns at once and the title keeps the amounts of the plan.
void RecalculaParcela(TTitulo& t, const TParcelaModo& s, const TOpcoes& o, const TParametros& p) {
  const Decimal r = o.Juro, zero;
  if (r.Zero()) return;
  // This type has to know where simple interest ends; a limit of 0 is refused instead of being
  // taken as "compound from the first day".
  if (o.Tipo == JuroSimplesComposto && p.QtdDiaCalcJS == 0)
    throw Exception(S("Informe a quantidade de dias no parâmetro QTDDIACALCJS."));
  // The base of interest and fine: the title's share of the principal with its shares of the late
  // interest and of the fine.
  const Decimal x = s.Parcela + s.Juro + s.Multa;
  const QDate neg = Dia(t, "DTNEG"), venc = Dia(t, "DTVENC");
  if (neg.isValid() && venc.isValid() && neg > venc)
    throw Exception(S("A data de vencimento não pode ser menor que a data de negociação."));
  const int d = neg.isValid() && venc.isValid() ? static_cast<int>(neg.daysTo(venc)) : 0;
  const int l = std::max(1, PeriodoFrequencia(o.Frequencia, o.Dias));
  const Decimal cem = Decimal::Inteiro(100);
  const double periodos = static_cast<double>(d) / l;
  // On 1000.00 at 3 percent per 30 days, a due date 45 days after the negotiation gives 1.5
  // periods: simple interest is 45.00 and compound 45.34. Both answer the interest alone, without
  // the base.
  auto simples = [&] { return (x * r / cem * Decimal::Inteiro(d) / Decimal::Inteiro(l)).Arredonda(2); };
  auto composto = [&] { return (x * PotenciaReal(Decimal::Inteiro(1) + r / cem, periodos) - x).Arredonda(2); };
  Decimal m;
  switch (o.Tipo) {
    case JuroSimples: m = simples(); break;
    case JuroComposto: m = composto(); break;
    case JuroCompostoFixas: {
      const int n = std::max(1, o.Parcelas);
      // Equal instalments: the interest is what the fixed instalment has above the base. A single
      // instalment has nothing to level out and uses plain compound interest over its days.
      m = n == 1 ? composto() : Prestacao(s.Total, n, r, false).Abs() - x;
      break;
    }
    case Duplicacao: Poe(t, "VLRDESDOB", x.Abs()); break;
    // Simple interest up to and including the limit of days, compound beyond it, over the whole
    // stretch and not just over the days after the limit.
    default: m = d > p.QtdDiaCalcJS ? composto() : simples(); break;
  }
  // The base is written first; the branches that add interest or fine to the value write over it
  // further down.
  Poe(t, "VLRDESDOB", x);
  const bool grava = o.Tipo != Duplicacao;
  if (grava) {
    t[QStringLiteral("TIPJURO")] = QStringLiteral("1");
    const Decimal juro = (s.Juro + m).Arredonda(2);
    if (o.GravaJuros == SeparadoDoValor) {
      // GravaJuros decides the column: apart in VLRJURO, inside the value with a record in
      // VLRJUROEMBUT, or in VLRJURONEGOC. TIPJURO "1" is what makes ValorMaisJuros count the
      // separate interest.
      Poe(t, "VLRJURO", juro);
    } else if (o.GravaJuros == SomadoAoValor) {
      Poe(t, "VLRJUROEMBUT", s.JuroEmbut + juro);
      Poe(t, "VLRDESDOB", (x + m).Arredonda(2));
    } else {
      Poe(t, "VLRJURONEGOC", s.JuroNegoc + juro);
    }
  }
  // The fine is charged on the same base as the interest, so 2 percent on 1000.00 adds 20.00
  // whatever the interest came to.
  const Decimal f = o.Multa > zero ? (o.Multa * x / cem).Arredonda(2) : zero;
  if (grava && (o.Multa > zero || s.Multa > zero)) {
    t[QStringLiteral("TIPMULTA")] = QStringLiteral("1");
    if (o.GravaMulta == SeparadoDoValor) {
      Poe(t, "VLRMULTA", s.Multa + f);
    } else if (o.GravaMulta == SomadoAoValor) {
      Poe(t, "VLRMULTAEMBUT", s.MultaEmbut + f + s.Multa);
      // The value is read back from the map because the interest may have been added to it just
      // above; starting from x again would lose that.
      Poe(t, "VLRDESDOB", Valor(t, "VLRDESDOB") + f + s.Multa);
    } else {
      Poe(t, "VLRMULTANEGOC", s.MultaNegoc + f + s.Multa);
    }
  }
}

// What the title is worth to whoever pays it: value less discount, plus interest and fine only
// where their type is "1". Embedded interest needs no term here because it is already inside
// VLRDESDOB.
Decimal ValorMaisJuros(const TTitulo& t) {
  Decimal v = Valor(t, "VLRDESDOB") - Valor(t, "VLRDESC");
  if (Txt(t, "TIPJURO") == QLatin1String("1")) v += Valor(t, "VLRJURO");
  if (Txt(t, "TIPMULTA") == QLatin1String("1")) v += Valor(t, "VLRMULTA");
  return v;
}

// Builds the new titles as maps, in order, without writing them. Each one starts as a copy of the
// first chosen title and has its amounts, dates, taxes and number replaced. The principal is
// divided in equal shares with the rounding remainder in the last, and each amount is checked
// again later by ConfereTotais and Cria.
QList<TTitulo> MontaPlano(const TAvaliacao& a, const TOpcoes& o, const TParametros& p, const TContexto& ctx) {
  if (a.Titulos.isEmpty()) throw Exception(S("Selecione um ou mais títulos primeiro."));
  if (o.Parcelas < 1 || o.Parcelas > 1000) throw Exception(S("Número de parcelas inválido."));
  if (ctx.Renegociacao == 0) throw Exception(S("Esta renegociação ainda não possui uma numeração."));
  const TTitulo& primeiro = a.Titulos.first();
  const Decimal zero;
  const Decimal e = o.ComEntrada ? o.Entrada : zero;
  // An entry ticked with value 0 is no entry for the amounts: the instalments are then divided by
  // the full number.
  const bool comEntrada = o.ComEntrada && e > zero;
  const int n = comEntrada ? o.Parcelas - 1 : o.Parcelas;
  if (n < 1) throw Exception(S("Com entrada, o nro de parcelas deve ser maior que 1."));
  const Decimal dn = Decimal::Inteiro(n);
  const bool positivo = a.T >= zero;
  // Principal with late charges less the entry, signed like T. It is the value repeated by
  // Duplicacao and the one the fixed instalments pay off, while u, v and w are the separate shares
  // of principal, interest and fine.
  const Decimal t = positivo ? a.T + a.J + a.M - e : a.T - a.J - a.M + e;
  const Decimal u = ((positivo ? (a.T - e).Abs() : (a.T + e).Abs()) / dn).Arredonda(2);
  const Decimal v = (a.J.Abs() / dn).Arredonda(2);
  const Decimal w = (a.M.Abs() / dn).Arredonda(2);
  const Decimal jeParte = (a.JE.Abs() / dn).Arredonda(2);
  const Decimal meParte = (a.ME.Abs() / dn).Arredonda(2);
  Decimal fm, dm, im;
  // Splits over the instalments the stored discount, and the stored interest and fine beyond what
  // was calculated now. JT - J and MT - M avoid charging the calculated part twice, as that goes
  // into the shares v and w.
  if (o.Modo == Parcelar) {
    fm = ((a.MT - a.M).Abs() / dn).Arredonda(2);
    dm = (a.D.Abs() / dn).Arredonda(2);
    im = ((a.JT - a.J).Abs() / dn).Arredonda(2);
  } else if (o.Modo == Manter) {
    fm = a.MT.Arredonda(2);
    dm = a.D.Arredonda(2);
    im = a.JT.Arredonda(2);
  }
  const bool locacao = primeiro.contains(QStringLiteral("AD_VLRLOC")) && primeiro.contains(QStringLiteral("AD_TXBOL"));
  // The rental is divided by the full number of instalments, since the entry takes its part too,
  // unlike the other shares.
  const Decimal parteLocacao =
      locacao && a.Locacao > zero ? (a.Locacao / Decimal::Inteiro(o.Parcelas)).Arredonda(2) : zero;
  const bool gravaJuros = o.Tipo != Duplicacao;
  const int gravaJ = gravaJuros ? o.GravaJuros : SomadoAoValor;
  const int gravaM = gravaJuros ? o.GravaMulta : SomadoAoValor;
  const QDateTime s = ctx.Servidor;
  const Decimal r = o.Juro, multaTaxa = o.Multa;

  QList<TTitulo> novos;
  // g is the running due date, moved forward inside the loop; g0 keeps the starting date for the
  // entry.
  QDate g = a.DataBase.isValid() ? a.DataBase : s.date();
  const QDate g0 = g;
  Decimal principal, locAcumulada;
  bool parcelaFeita = false;
  for (int k = 1; k <= o.Parcelas; ++k) {
    TTitulo y = primeiro;
    // What a new title takes of the first chosen title, and what it drops.
    y.remove(QStringLiteral("NOMEPARC"));
    y.remove(QStringLiteral("TIPMOV"));
    // Without a numbering function the title number stays null, and Cria assigns one when it
    // writes the title.
    y[QStringLiteral("NUFIN")] = ctx.NovoNufin ? ctx.NovoNufin() : QVariant();
    if (p.ContaPadrao != 0) y[QStringLiteral("CODCTABCOINT")] = p.ContaPadrao;
    // The movement date is the server's time, unless the setting locks it, in which case the first
    // title's own is carried over.
    y[QStringLiteral("DHMOV")] = p.TravaAltDhMov ? primeiro.value(QStringLiteral("DHMOV")) : QVariant(s);
    if (Int(y, "RECDESP") == 0) y[QStringLiteral("RECDESP")] = a.RecDespPadrao;
    y[QStringLiteral("NOSSONUM")] = QVariant();
    // The amounts copied from the first title are zeroed, not left null: they belong to the old
    // title, and later steps add to some of them or test them for zero.
    for (const char* col : {"VLRIRF", "VLRISS", "BASEICMS", "ALIQICMS", "VLRCHEQUE", "VLRJUROEMBUT", "VLRMULTAEMBUT",
                            "VLRJURONEGOC", "VLRMULTANEGOC", "VLRINSS", "VLRDESDOB"})
      Poe(y, col, Decimal());
    for (const char* col : {"INSSRETIDO", "ISSRETIDO", "IRFRETIDO", "RATEADO"}) y[QLatin1String(col)] = QStringLiteral("N");
    y[QStringLiteral("NUNOTA")] = QVariant();
    for (const char* col : {"DHBAIXA", "DHTIPOPERBAIXA", "CODBARRA"}) y[QLatin1String(col)] = QVariant();
    for (const char* col : {"VLRBAIXA", "NUBCO", "CODTIPOPERBAIXA", "CODEMPBAIXA"}) y[QLatin1String(col)] = 0;
    y[QStringLiteral("NURENEG")] = ctx.Renegociacao;
    if (o.Modo == Zerar) {
      for (const char* col : {"VLRDESC", "VLRJURO", "VLRMULTA"}) Poe(y, col, Decimal());
    } else if (o.Modo == Manter) {
      Poe(y, "VLRDESC", a.D);
      Poe(y, "VLRJURO", a.JT);
      Poe(y, "VLRMULTA", a.MT);
    }

    // Moves the due date one step for each title, except while an entry was asked for and no
    // ordinary instalment has been made yet. Without entry the first title is due one step after
    // the base date. With entry the entry is due on the base date, the branch below makes the
    // step, and the second title uses it without moving again.
    if (!(o.ComEntrada && !parcelaFeita))
      g = os::ToQDate(parcelar::ProximoVencimento(os::FromQDate(g), o.Frequencia, o.Dias));
    const bool entrada = k == 1 && comEntrada;
    QDate vencimento = g;
    if (entrada) {
      Poe(y, "VLRDESDOB", e);
      vencimento = g0;
      g = os::ToQDate(parcelar::ProximoVencimento(os::FromQDate(g), o.Frequencia, o.Dias));
    } else {
      parcelaFeita = true;
      principal += u;
      Decimal x = u, yv, f;
      const bool ultima = k == o.Parcelas;
      // Duplicacao repeats the full total in each title instead of dividing it, so no remainder is
      // due.
      if (o.Tipo == Duplicacao) {
        x = t;
      } else if (ultima) {
        // The shares were rounded, so the last instalment absorbs the difference. For 100.00 in 3
        // the shares are 33.33, their sum 99.99, and the last becomes 33.34; for 200.00 in 3 the
        // shares are 66.67 and the last becomes 66.66. Differences up to 0.009 are below a cent
        // and ignored.
        const Decimal resto = a.T.Abs() - e - principal;
        if (resto.Abs() > Decimal::DeUnidades(9, 3)) x = u + resto;
      }
      // yv is the instalment with its interest, x the same without it; the difference is what gets
      // recorded as interest. With an entry the compound count is k - 1, because the second title
      // is the first one that is a period away.
      switch (o.Tipo) {
        case JuroSimples: yv = ValorJuroSimples(r, x); break;
        case JuroComposto: yv = ValorJuroComposto(comEntrada ? k - 1 : k, r, x); break;
        case JuroCompostoFixas:
          yv = n == 1 ? ValorJuroComposto(comEntrada ? k - 1 : k, r, x) : Prestacao(t, n, r, o.ComEntrada).Abs();
          break;
        case Duplicacao: Poe(y, "VLRDESDOB", x.Abs()); break;
        default: yv = x; break;
      }
      if (multaTaxa > zero) f += (multaTaxa * x / Decimal::Inteiro(100)).Arredonda(2);
      Decimal je = jeParte, me = meParte;
      // The last one takes what the earlier equal shares left: 10.00 embedded in 3 goes as 3.33,
      // 3.33 and 3.34. ConfereTotais compares these sums with the originals.
      if (ultima) {
        je = a.JE.Abs() - Decimal::Inteiro(n - 1) * jeParte;
        me = a.ME.Abs() - Decimal::Inteiro(n - 1) * meParte;
      }
      Poe(y, "VLRJUROEMBUT", je);
      Poe(y, "VLRMULTAEMBUT", me);
      // Duplicacao has already put its value; for the other types the value is still the zero set
      // above and gets the principal share here.
      if (Valor(y, "VLRDESDOB").Zero()) Poe(y, "VLRDESDOB", x);
      if (gravaJuros) {
        y[QStringLiteral("TIPJURO")] = QStringLiteral("1");
        // The interest of the instalment plus its share of the late interest: x 300.00, yv 306.00
        // and v 6.67 give 12.67.
        const Decimal kj = (yv - x + v).Arredonda(2);
        if (gravaJ == SeparadoDoValor) {
          Poe(y, "VLRJURO", kj);
        } else if (gravaJ == SomadoAoValor) {
          // When interest goes into the value, the part of it that is interest is kept in
          // VLRJUROEMBUT together with what was embedded before. The area share below, and Avalia
          // in a later renegotiation, subtract that column to get back to the principal.
          Poe(y, "VLRJUROEMBUT", kj + je);
          Poe(y, "VLRDESDOB", (yv + v).Arredonda(2));
        } else {
          Poe(y, "VLRJURONEGOC", kj);
        }
        // Without a rate the interest share is already in the value (or in
        // the negotiated interest); only "Separado do valor" keeps it apart.
        if (r.Zero()) Poe(y, "VLRJURO", (gravaJ == SeparadoDoValor ? im + v : im).Arredonda(2));
        // The fine of the plan, f, and the share of the late fine, w, travel together to whichever
        // column GravaMulta chooses. The value is read back from the map because the interest
        // branch may already have raised it.
        if (multaTaxa > zero || w > zero) {
          y[QStringLiteral("TIPMULTA")] = QStringLiteral("1");
          if (gravaM == SeparadoDoValor) {
            Poe(y, "VLRMULTA", f + w);
          } else if (gravaM == SomadoAoValor) {
            Poe(y, "VLRMULTAEMBUT", me + f + w);
            Poe(y, "VLRDESDOB", Valor(y, "VLRDESDOB") + f + w);
          } else {
            Poe(y, "VLRMULTANEGOC", f + w);
          }
        }
      }
    }
    if (o.HistoricoParcela)
      y[QStringLiteral("HISTORICO")] = a.Historico + QStringLiteral(" Par. %1/%2").arg(k).arg(o.Parcelas);
    y[QStringLiteral("RECDESP")] = a.RecDespPadrao;
    y[QStringLiteral("DTVENCINIC")] = QVariant(a.VencInicComum.isValid() ? a.VencInicComum.startOfDay() : g.startOfDay());
    y[QStringLiteral("DTVENC")] = QVariant(vencimento.startOfDay());
    if (!p.NaoAlteraDtNeg) {
      // Negotiation and entry dates become today by the server's clock; with the setting on they
      // remain those copied from the first title.
      y[QStringLiteral("DTNEG")] = QVariant(s.date().startOfDay());
      y[QStringLiteral("DTENTSAI")] = QVariant(s.date().startOfDay());
    }
    y[QStringLiteral("DESDOBRAMENTO")] = QString::number(k);
    // The entry is a plain payment: the discount and the earlier fine were divided by the ordinary
    // instalments only, so giving it a share would exceed the totals.
    if (o.Modo == Parcelar && !entrada) {
      Poe(y, "VLRMULTA", !multaTaxa.Zero() ? Valor(y, "VLRMULTA") + fm : fm);
      Poe(y, "VLRDESC", dm);
    }
    // The taxes go whole to the first title, because ConfereTotais accepts taxes on one new title
    // only and wants the sums unchanged.
    if (k == 1 && !(a.Receita && a.Despesa)) {
      const int kind = a.Receita ? 0 : 1;
      const char* colunas[3][2] = {{"VLRINSS", "INSSRETIDO"}, {"VLRISS", "ISSRETIDO"}, {"VLRIRF", "IRFRETIDO"}};
      for (int i = 0; i < 3; ++i) {
        // VerificaMisturaImpostos refuses a tax that is both withheld and not withheld, so at most
        // one of the two sums has a value and the flag follows it.
        if (!a.Impostos[kind][2 * i + 1].Zero()) {
          y[QLatin1String(colunas[i][1])] = QStringLiteral("S");
          Poe(y, colunas[i][0], a.Impostos[kind][2 * i + 1]);
        } else {
          Poe(y, colunas[i][0], a.Impostos[kind][2 * i]);
        }
      }
    }
    if (locacao) {
      Decimal parte = parteLocacao;
      // The sum includes the present share, so on the last title the difference is the rounding
      // remainder: 100.00 in 3 makes 99.99 and the last share becomes 33.34.
      locAcumulada += parte;
      if (k == o.Parcelas && (a.Locacao - locAcumulada).Abs() > Decimal::DeUnidades(9, 3))
        parte = parte + (a.Locacao - locAcumulada);
      const Decimal taxaComum = a.Titulos.isEmpty() ? zero : Valor(primeiro, "AD_TXBOL");
      Poe(y, "AD_TXBOL", taxaComum);
      Poe(y, "AD_VLRLOC", parte);
    }
    if (Valor(y, "VLRDESDOB").Zero()) throw Exception(S("Valor Desdobramento não pode ser zero."));
    // The area follows the value without embedded charges: with A 50, B 1000.00 and a net value of
    // 300.00 the title gets 300 * 50 / 1000 = 15. A sum B of zero would divide by zero, so the
    // area copied from the first title then stays.
    if (!a.B.Zero())
      Poe(y, "M2", ((Valor(y, "VLRDESDOB") - Valor(y, "VLRJUROEMBUT") - Valor(y, "VLRMULTAEMBUT")) * a.A / a.B).Arredonda(6));
    y[QStringLiteral("DTALTER")] = QVariant(s);
    y[QStringLiteral("CODUSU")] = ctx.CodUsu;
    novos << y;
  }
  // In the simple-and-compound mode each instalment's interest is worked
  // out at its due date; the entry keeps its value.
  if (p.ModoSimplesComposto) {
    const TParcelaModo partes = ParcelaModo(a, o);
    for (int k = comEntrada ? 1 : 0; k < novos.size(); ++k) RecalculaParcela(novos[k], partes, o, p);
  }
  return novos;
}

// ---- checks of the new titles -----------------------------------------------------------
namespace {
// Sums of the new titles laid out like those of TAvaliacao, with the same tax positions, so that
// ConfereTotais can compare them index by index.
struct TNovosTotais {
  Decimal NT, ND, NM, NME, NMN, NJE, Loc;
  Decimal Impostos[2][6];
};
TNovosTotais Totaliza(const QList<TTitulo>& novos) {
  TNovosTotais n;
  for (const TTitulo& t : novos) {
    const int rd = static_cast<int>(Int(t, "RECDESP"));
    n.NT += Valor(t, "VLRDESDOB") * Decimal::Inteiro(rd);
    n.ND += Valor(t, "VLRDESC");
    n.NM += Valor(t, "VLRMULTA");
    n.NME += Valor(t, "VLRMULTAEMBUT");
    n.NMN += Valor(t, "VLRMULTANEGOC");
    n.NJE += Valor(t, "VLRJUROEMBUT");
    // New titles carry their kind in RECDESP itself, so the sign of a renegotiation number is not
    // consulted here as it is in Avalia.
    const int k = rd >= 0 ? 0 : 1;
    const auto retido = [&t](const char* coluna) { return Txt(t, coluna) == QLatin1String("S"); };
    n.Impostos[k][retido("INSSRETIDO") ? 1 : 0] += Valor(t, "VLRINSS");
    n.Impostos[k][retido("ISSRETIDO") ? 3 : 2] += Valor(t, "VLRISS");
    n.Impostos[k][retido("IRFRETIDO") ? 5 : 4] += Valor(t, "VLRIRF");
    if (k == 0) n.Loc += Valor(t, "AD_VLRLOC");
  }
  return n;
}
}  // namespace

// Compares the new titles, which the user may have edited, with the originals. There are three
// outcomes: an exception when a difference is not allowed, false when a question is answered No,
// and true to go on. The question function has to be present; Cria skips the whole comparison when
// it was given none.
bool ConfereTotais(const TAvaliacao& a, const QList<TTitulo>& novos, const TParametros& p, const Pergunta& pergunta) {
  const TNovosTotais n = Totaliza(novos);
  // Compared in cents and without sign, so a payable total of -1000.00 in place of -1200.00 counts
  // as lower, and fractions below a cent raise no question.
  auto r2 = [](const Decimal& v) { return v.Arredonda(2).Abs(); };
  auto compara = [&](const Decimal& novo, const Decimal& original, bool menorPergunta, const char* menorPerg,
                     const char* menorErro, const char* maiorPerg) {
    // A lower sum loses money: it is refused unless the setting allows it, and even then it has to
    // be confirmed. A higher sum only needs confirming, and equal sums pass without a word.
    if (r2(novo) < r2(original)) {
      if (!menorPergunta) throw Exception(S(menorErro));
      if (!pergunta(S(menorPerg))) return false;
    } else if (r2(novo) > r2(original) && maiorPerg) {
      if (!pergunta(S(maiorPerg))) return false;
    }
    return true;
  };
  if (!compara(n.NT, a.T, p.Menor, "Somatória dos novos títulos é inferior aos títulos originais.\r\rConfirma?",
               "A somatória dos novos títulos é inferior aos títulos originais.",
               "Somatória dos novos títulos é superior aos títulos originais.\r\rConfirma?"))
    return false;
  if (!compara(n.NM + n.NME + n.NMN, a.MT + a.ME, p.Menor,
               "Somatória das novas multas é inferior às multas originais.\r\rConfirma?",
               "A somatória das novas multas é inferior às multas originais.",
               "Somatória das novas multas é superior às multas originais.\r\rConfirma?"))
    return false;
  // The test is turned round for discounts, where the larger sum is the one that gives money away;
  // a smaller discount passes without a question.
  if (r2(n.ND) > r2(a.D)) {
    if (!p.DescontoMaior) throw Exception(S("A somatória dos novos descontos é superior aos descontos originais."));
    if (!pergunta(S("Somatória dos novos descontos é superior aos descontos originais.\r\rConfirma?"))) return false;
  }
  if (!compara(n.NJE, a.JE, p.Menor,
               "Somatória dos novos Juros Embutidos é inferior aos Juros Embutidos originais.\r\rConfirma?",
               "A somatória dos novos Juros Embutidos é inferior aos Juros Embutidos originais.",
               "Somatória dos novos Juros Embutidos é superior aos Juros Embutidos originais.\r\rConfirma?"))
    return false;
  // Taxes.
  for (int k = 0; k < 2; ++k) {
    if (!(k == 0 ? a.Receita : a.Despesa)) continue;
    const QString inicio = k == 0 ? S("Receitas. ") : S("Despesas. ");
    // Taxes have to match to the cent, each in its withheld or not withheld position; no setting
    // or answer lets a difference through.
    for (int i = 0; i < 6; ++i)
      if (n.Impostos[k][i].Arredonda(2) != a.Impostos[k][i].Arredonda(2))
        throw Exception(inicio + S("A somatória dos novos valores de %1 é diferente da somatória dos valores originais de %1 .")
                                     .arg(QLatin1String(kNomesImpostos[i])));
    if (k == 0 && n.Loc.Arredonda(2) != a.Locacao.Arredonda(2))
      throw Exception(inicio + S("A somatória dos novos valores de %1 é diferente da somatória dos valores originais de %1 .")
                                   .arg(S("Valor Locação")));
  }
  int comImposto = 0;
  for (const TTitulo& t : novos) {
    if (!Valor(t, "VLRINSS").Zero() || !Valor(t, "VLRISS").Zero() || !Valor(t, "VLRIRF").Zero()) ++comImposto;
    // Only amounts flagged as withheld are counted, because they come out of what is paid on the
    // title, and more than its value cannot be held back.
    Decimal retidos;
    if (Txt(t, "INSSRETIDO") == QLatin1String("S")) retidos += Valor(t, "VLRINSS");
    if (Txt(t, "ISSRETIDO") == QLatin1String("S")) retidos += Valor(t, "VLRISS");
    if (Txt(t, "IRFRETIDO") == QLatin1String("S")) retidos += Valor(t, "VLRIRF");
    if (retidos > Valor(t, "VLRDESDOB"))
      throw Exception(S("A somatória dos retidos de INSS, ISS e IRF de uma parcela não pode ser maior que o valor da parcela."));
  }
  if (comImposto > 1) throw Exception(S("Somente um título entre os novos pode ter valor de INSS e/ou ISS e/ou IRF."));
  return true;
}

// Makes sure that putting the debt off earns a minimum interest. It compares the average due date
// of the old titles with that of the new ones, weighted by value, and when the delay is beyond the
// tolerated days the new total has to reach the old one plus RENTAXJUROMIN per 30 days.
void VerificaJuroMinimo(const QList<TTitulo>& escolhidos, const QList<TTitulo>& novos, const TParametros& p) {
  auto media = [](const QList<TTitulo>& l, Decimal& soma) {
    Decimal ponderada;
    soma = Decimal();
    for (const TTitulo& t : l) {
      const Decimal v = Valor(t, "VLRDESDOB");
      // The date enters as its day number: 1000.00 due on day 100 and 1000.00 due on day 130
      // average to day 115, and with 3000.00 on the second to 122.5.
      ponderada += Decimal::Inteiro(Dia(t, "DTVENC").toJulianDay()) * v;
      soma += v;
    }
    return soma.Zero() ? Decimal() : ponderada / soma;
  };
  Decimal so, sn;
  const Decimal mo = media(escolhidos, so);
  const Decimal mn = media(novos, sn);
  // A zero total leaves the average without meaning, so both sums are checked before the averages
  // are used.
  if (so.Zero()) throw Exception(S("Nenhum registro escolhido para ser renegociado."));
  if (sn.Zero()) throw Exception(S("Títulos renegociados não podem totalizar zero."));
  // Whole days of delay, the fraction dropped. A plan that brings payment forward gives a negative
  // number and normally ends at the next line.
  const qint64 f = (mn - mo).Trunca(0).EmUnidades(0);
  if (f <= p.DiasValJuro) return;
  // For 1000.00 put off by 60 days at a minimum of 2 percent: 1000 * 1.02^2 = 1040.40, and a new
  // total below that is refused.
  const Decimal minimo =
      (PotenciaReal(Decimal::Inteiro(1) + p.TaxaJuroMinima / Decimal::Inteiro(100), static_cast<double>(f) / 30) * so)
          .Arredonda(2);
  if (sn < minimo)
    throw Exception(S("A taxa de Juros está inferior ao permitido.\n\rIsto não é válido porque ultrapassou os Dias "
                      "toleráveis para perdoar juros na renegociação"));
}

// Applies only with release control on. The limit belongs to the logged user and the company of
// each chosen title; no row for that pair means no limit.
void VerificaQuantidadeParcelas(TDmTSI& dm, const QList<TTitulo>& escolhidos, int novos, const TParametros& p) {
  if (!p.ControlaLiberacao) return;
  for (const TTitulo& t : escolhidos) {
    const QVariant limite = dm.dba.SelectValue(
        QStringLiteral("SELECT QTDPARC FROM TGFQPR WHERE CODUSU = :CODUSU AND CODEMP = :CODEMP"),
        {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}, {QStringLiteral("CODEMP"), conv::Int(Int(t, "CODEMP"))}});
    if (!limite.isValid() || novos <= limite.toLongLong()) continue;
    Decimal atual;
    // Above the limit the title needs a release for this number of instalments; while
    // VerificaLiberacao does not grant it, the renegotiation stops and the message names the title
    // to be released.
    if (!dmTGF().VerificaLiberacao(Int(t, "NUFIN"), 39, atual, Decimal::Inteiro(novos), Decimal::Inteiro(novos), true))
      throw Exception(S("Aguardando liberação da Quantidade de Parcelas na Renegociação.\r\nNúmero Único: ") +
                      QString::number(Int(t, "NUFIN")));
  }
}

// ---- writes -----------------------------------------------------------------------------
qint64 NovoNumeroRenegociacao(TDmTSI& dm) {
  // The number is needed before the plan is built, since both MontaPlano and Cria refuse a
  // renegotiation numbered 0.
  const qint64 n = dm.PegaCodigo(QStringLiteral("RENEG"), QStringLiteral("NURENEG"), 1, 0);
  if (n == -1) throw Exception(S("Numeração estourada para Renegociação!"));
  return n;
}

namespace {

// Ends the messages raised when a title changed after it was read, where repeating the same action
// on the same data would fail again.
const QString kAplicar = QStringLiteral("\n\r") + QString::fromUtf8("Voce deve clicar no botão Aplicar para ler novamente o banco de dados.");

// Copies the note (header and items) under a new number.
qint64 CopiaNota(TDmTSI& dm, qint64 nuNota) {
  // Runs inside the transaction of Cria, so a failure halfway leaves neither header nor items
  // behind. The header goes in before the items that refer to it.
  db::Connection& c = dm.dba;
  const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFCAB"), QStringLiteral("NUNOTA"), 1, 0);
  if (novo <= 0) throw Exception(S("Não conseguimos um código novo para realizar a inclusão."));
  QVariantMap cab = conv::Linha(c, QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = :N"), {{QStringLiteral("N"), conv::Int(nuNota)}});
  if (cab.isEmpty()) throw Exception(S("Não foi possível efetuar a renegociação da nota ") + QString::number(nuNota));
  // InsereLinha looks up upper-case names, so the keys are converted before the new number
  // replaces the old; otherwise the map could hold NUNOTA under two spellings.
  QVariantMap maiusc;
  for (auto it = cab.cbegin(); it != cab.cend(); ++it) maiusc[it.key().toUpper()] = it.value();
  maiusc[QStringLiteral("NUNOTA")] = novo;
  InsereLinha(c, QStringLiteral("TGFCAB"), maiusc, Colunas(c, QStringLiteral("TGFCAB")));
  // Read once for all the items, since each call opens a query.
  const auto colIte = Colunas(c, QStringLiteral("TGFITE"));
  for (const QVariantMap& ite : conv::Linhas(c, QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :N"),
                                             {{QStringLiteral("N"), conv::Int(nuNota)}})) {
    QVariantMap m;
    for (auto it = ite.cbegin(); it != ite.cend(); ++it) m[it.key().toUpper()] = it.value();
    m[QStringLiteral("NUNOTA")] = novo;
    InsereLinha(c, QStringLiteral("TGFITE"), m, colIte);
  }
  return novo;
}

// Divides `total` over the new titles in proportion to their values, the
// last taking what the others left. porQuota: each share is the total
// times the title's quota rounded to four places (other taxes); otherwise
// the total times the title's value over the new total (commissions).
QList<Decimal> Partes(const Decimal& total, const QList<TTitulo>& novos, const Decimal& nt, int casas,
                      bool porQuota = false) {
  // Example with 100.00 over titles of 333.33, 333.33 and 333.34: by quota each of the first two
  // has 0.3333 and gets 33.33, the last 33.34. Because the last is a subtraction, the shares add
  // up to the total exactly whatever the rounding. With a new total of zero the last title takes
  // everything.
  QList<Decimal> r;
  Decimal dado;
  for (int i = 0; i < novos.size(); ++i) {
    if (i == novos.size() - 1) {
      r << total - dado;
      break;
    }
    const Decimal v = Valor(novos[i], "VLRDESDOB").Abs();
    const Decimal parte = nt.Zero() ? Decimal()
                          : porQuota ? (total * (v / nt).Arredonda(4)).Arredonda(casas)
                                     : (total * v / nt).Arredonda(casas);
    r << parte;
    dado += parte;
  }
  return r;
}

// Recalculates the goals that are measured by due date and include the operation types of these
// titles. It uses just CODTIPOPER and DTVENC of each map, so callers may pass rows holding little
// else, even of titles already deleted.
void CalculaMetas(TDmTSI& dm, const QList<TTitulo>& titulos) {
  db::Connection& c = dm.dba;
  QList<qint64> tops;
  for (const TTitulo& t : titulos)
    if (Int(t, "CODTIPOPER") != 0 && !tops.contains(Int(t, "CODTIPOPER"))) tops << Int(t, "CODTIPOPER");
  if (tops.isEmpty()) return;
  conv::Binds b;
  QStringList marcas;
  // The number of types varies, so the markers are generated (:TOP0, :TOP1) and each type is still
  // bound as a value.
  for (int i = 0; i < tops.size(); ++i) {
    marcas << QStringLiteral(":TOP%1").arg(i);
    b << qMakePair(QStringLiteral("TOP%1").arg(i), conv::Int(tops[i]));
  }
  const QList<QVariantMap> metas = conv::Linhas(
      c,
      QStringLiteral("SELECT DISTINCT CFG.CODMETA, CFG.PERIODO FROM TGMCFG CFG, TGFTME TME WHERE CFG.TIPODATA = 'V'"
                     " AND CFG.TIPMETA = 'F' AND CFG.CODMETA = TME.CODMETA AND TME.CODTIPOPER IN (%1)")
          .arg(marcas.join(QStringLiteral(", "))),
      b);
  if (metas.isEmpty()) return;
  auto modulo = CriaDmMETAS();
  for (const QVariantMap& m : metas) {
    const int periodo = m.value(QStringLiteral("PERIODO")).toInt();
    // Several titles often fall due in the same period of a goal; keeping the distinct period
    // starts recalculates each period once.
    QList<TDateTime> inicios;
    for (const TTitulo& t : titulos) {
      const TDateTime i = InicioPeriodo(periodo, os::FromQDate(Dia(t, "DTVENC")));
      if (!inicios.contains(i)) inicios << i;
    }
    for (TDateTime s : inicios)
      modulo->RecalculaRealizado(m.value(QStringLiteral("CODMETA")).toInt(), true, true, dm.BancoInterbase, dm.BancoOracle,
                                 FimPeriodo(periodo, s), s);
  }
}

}  // namespace

void AtualizaMetasVencimento(TDmTSI& dm, const QList<TTitulo>& titulos) { CalculaMetas(dm, titulos); }

// Writes the renegotiation. The checks that need no lock come first, so most refusals happen
// before a row is held; then one transaction locks and rereads the chosen titles, inserts the new
// ones and moves commissions, taxes and notes over to them. An exception on the way undoes all of
// it. r.Novos is completed in place with numbers, dates and notes. A question answered No returns
// an empty result with nothing written.
TResultado Cria(TDmTSI& dm, TCriacao& r, const Pergunta& pergunta) {
  db::Connection& c = dm.dba;
  const TParametros& p = r.Parametros;
  TAvaliacao& a = r.Avaliacao;
  TResultado res;
  if (r.Novos.isEmpty()) throw Exception(S("Não há registros para serem criados."));
  if (r.Renegociacao == 0) throw Exception(S("Esta renegociação ainda não possui uma numeração."));
  const TNotaCopia nota = VerificaContatosENotas(c, a.Titulos, p, r.ContatosIguais);
  VerificaJuroMinimo(a.Titulos, r.Novos, p);
  VerificaComissaoOrigem(c, a.Titulos);
  VerificaQuantidadeParcelas(dm, a.Titulos, r.Novos.size(), p);
  VerificaMisturaImpostos(a);
  VerificaOrigemArmazem(c, a.Titulos);
  VerificaTaxaBoleto(a.Titulos);
  if (pergunta && !ConfereTotais(a, r.Novos, p, pergunta)) return res;
  // The bank's number of a title can pass on only when one title replaces one; with more on either
  // side it would be ambiguous or repeated.
  if (r.MantemNossoNumero && a.Titulos.size() == 1 && r.Novos.size() == 1)
    r.Novos[0][QStringLiteral("NOSSONUM")] = a.Titulos.first().value(QStringLiteral("NOSSONUM"));
  // The area's rounding remainder to the first title of the largest area.
  if (!a.A.Zero()) {
    // The area of each title was rounded to six places, so the sum can miss the original: 10 in 3
    // gives 9.999999 and 0.000001 goes to the largest. On equal areas the comparison keeps the
    // first.
    Decimal soma;
    int maior = 0;
    for (int i = 0; i < r.Novos.size(); ++i) {
      soma += Valor(r.Novos[i], "M2");
      if (Valor(r.Novos[i], "M2") > Valor(r.Novos[maior], "M2")) maior = i;
    }
    const Decimal resto = (a.A - soma).Arredonda(6);
    if (!resto.Zero()) r.Novos[maior][QStringLiteral("M2")] = conv::ComoQuantia(Valor(r.Novos[maior], "M2") + resto);
  }

  const QString trava = c.GetDialect().RowLockSql();
  db::Transaction tr(c);
  // One server time, taken once, stamps the rows written below, whatever the clock of the
  // workstation says.
  const QDateTime s = os::ToQDateTime(dm.DataHoraServidor());
  // The replaced titles, locked in the order of their numbers and read
  // again: each must still be open and as it was read.
  QList<TTitulo> ordem = a.Titulos;
  // A fixed order of locking makes two users who chose some of the same titles wait for each
  // other; in the order of their lists each could hold a row the other needs.
  std::sort(ordem.begin(), ordem.end(), [](const TTitulo& x, const TTitulo& y) { return Int(x, "NUFIN") < Int(y, "NUFIN"); });
  QHash<qint64, int> recDespAtual;
  for (const TTitulo& t : ordem) {
    const qint64 nuFin = Int(t, "NUFIN");
    const QVariantMap atual = conv::Linha(
        c, QStringLiteral("SELECT RECDESP, NURENEG, DHBAIXA FROM TGFFIN WHERE NUFIN = :N") + trava,
        {{QStringLiteral("N"), conv::Int(nuFin)}});
    const qint64 nuRenegAtual = atual.value(QStringLiteral("NURENEG")).toLongLong();
    // A row gone, already replaced, or with a renegotiation number other than the one read means
    // the valuation was made on old data, so the whole is refused.
    if (atual.isEmpty() || atual.value(QStringLiteral("RECDESP")).toInt() == 0 || nuRenegAtual != Int(t, "NURENEG"))
      throw Exception(S("O título de número ") + QString::number(nuFin) + S(" já pertence a renegociação ") +
                      QString::number(qAbs(nuRenegAtual)) + QStringLiteral(".") + kAplicar);
    if (!conv::Nulo(atual.value(QStringLiteral("DHBAIXA"))))
      throw Exception(S("O título de número ") + QString::number(nuFin) + S(" já foi baixado.") + kAplicar);
    // The kind as it stands in the locked row. It is needed further down for the sign of NURENEG,
    // after which RECDESP itself becomes 0.
    recDespAtual[nuFin] = atual.value(QStringLiteral("RECDESP")).toInt();
  }

  // The new titles.
  const QList<QPair<QString, db::FieldType>> colunasNovos = Colunas(c, QStringLiteral("TGFFIN"));
  for (TTitulo& y : r.Novos) {
    if (Valor(y, "VLRDESDOB").Zero()) throw Exception(S("Valor Desdobramento não pode ser zero."));
    if (!a.Taxa.Zero() && y.contains(QStringLiteral("AD_TXBOL")) && Valor(y, "AD_TXBOL").Zero())
      throw Exception(S("Taxa de Boleto deve ser informada."));
    // Titles planned without a number get one here, and it is put back in the map so that the rows
    // written below and the caller see the same number.
    if (Int(y, "NUFIN") == 0) {
      const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
      if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
      y[QStringLiteral("NUFIN")] = novo;
    }
    y[QStringLiteral("NURENEG")] = r.Renegociacao;
    // Operation types are kept in versions by date; the title points to the latest version that is
    // not later than now.
    const QVariant dhTop = c.SelectValue(
        QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP T1 WHERE CODTIPOPER = :CODIGO AND DHALTER <= :HOJE"),
        {{QStringLiteral("CODIGO"), conv::Int(Int(y, "CODTIPOPER"))}, {QStringLiteral("HOJE"), conv::DataHora(s)}});
    if (!conv::Nulo(dhTop)) y[QStringLiteral("DHTIPOPER")] = dhTop;
    y[QStringLiteral("DTALTER")] = s;
    y[QStringLiteral("CODUSU")] = static_cast<qint64>(dm.CodUsuLogado);
    if (p.ContaPadrao != 0) {
      y[QStringLiteral("CODCTABCOINT")] = p.ContaPadrao;
      const QVariant banco = c.SelectValue(QStringLiteral("SELECT CODBCO FROM TSICTA WHERE CODCTABCOINT = :C"),
                                           {{QStringLiteral("C"), conv::Int(p.ContaPadrao)}});
      if (banco.isValid()) y[QStringLiteral("CODBCO")] = banco;
    }
    y[QStringLiteral("NUNOTA")] = QVariant();
    // Each new title gets its own copy of the single note that VerificaContatosENotas found; the
    // copied numbers are returned in the result.
    if (p.CopiaNota && nota.NuNota != 0 && nota.Pendente) {
      const qint64 copia = CopiaNota(dm, nota.NuNota);
      y[QStringLiteral("NUNOTA")] = copia;
      res.NotasCopiadas << copia;
    }
    InsereLinha(c, QStringLiteral("TGFFIN"), y, colunasNovos);
    res.Novos << Int(y, "NUFIN");
  }
  // The settlement group of the new titles.
  const qint64 acerto = dm.PegaCodigo(QStringLiteral("TGFFRE"), QStringLiteral("NUACERTO"), 1, 0);
  if (acerto <= 0) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  // The rows of the group have type 'R' and share one NUACERTO, numbered from 1 in the order of
  // the instalments. Desfaz finds the whole group again through any one of these titles.
  for (int i = 0; i < res.Novos.size(); ++i)
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFRE (NUACERTO, SEQUENCIA, TIPACERTO, DHALTER, CODUSU, NUFIN)"
                             " VALUES (:NUACERTO, :SEQ, 'R', :DHALTER, :CODUSU, :NUFIN)"),
              {{QStringLiteral("NUACERTO"), conv::Int(acerto)},
               {QStringLiteral("SEQ"), conv::Int(i + 1)},
               {QStringLiteral("DHALTER"), conv::DataHora(s)},
               {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
               {QStringLiteral("NUFIN"), conv::Int(res.Novos[i])}});
  // The copies now carry the pending items, so those of the original note stop being pending;
  // Desfaz turns them back.
  if (p.CopiaNota && nota.NuNota != 0 && nota.Pendente)
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = :N AND PENDENTE = 'S'"),
              {{QStringLiteral("N"), conv::Int(nota.NuNota)}});

  // The total the shares divide: the absolute new total.
  Decimal nt;
  // The kinds are summed with their sign and the sign dropped at the end, because Partes divides
  // absolute values.
  for (const TTitulo& y : r.Novos) nt += Valor(y, "VLRDESDOB") * Decimal::Inteiro(Int(y, "RECDESP"));
  nt = nt.Abs();
  bool chamadas = false;
  for (const TTitulo& t : a.Titulos) {
    const qint64 nuFin = Int(t, "NUFIN");
    // A title has at most one row in TGFREN while it is replaced; finding one means another
    // renegotiation already holds it.
    const QVariant existente = c.SelectValue(QStringLiteral("SELECT NURENEG FROM TGFREN WHERE NUFIN = :NUFIN"),
                                             {{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    const qint64 anterior = Int(t, "NURENEG");
    if (existente.isValid())
      throw Exception(S("O título de número ") + QString::number(nuFin) + S(" já pertence a renegociação ") +
                      existente.toString() + QStringLiteral(".") + kAplicar);
    const int recDesp = recDespAtual.value(nuFin);
    // The sign keeps the kind that RECDESP is about to lose: a payable in renegotiation 25 is
    // stored as -25. The queries, Avalia and Desfaz read it back this way.
    const qint64 nuRenegNovo = recDesp * r.Renegociacao;
    c.ExecSQL(QStringLiteral("INSERT INTO TGFREN (NURENEG, NUFIN, NURENEGORIG, CODUSU, DHALTER)"
                             " VALUES (:NURENEG, :NUFIN, :NURENEGORIG, :CODUSU, :DHALTER)"),
              {{QStringLiteral("NURENEG"), conv::Int(nuRenegNovo)},
               {QStringLiteral("NUFIN"), conv::Int(nuFin)},
               {QStringLiteral("NURENEGORIG"), conv::Int(anterior)},
               {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
               {QStringLiteral("DHALTER"), conv::DataHora(s)}});
    // Commissions of financial origin follow the new titles.
    for (const QVariantMap& com : conv::Linhas(
             c, QStringLiteral("SELECT CODVEND, VLRCOM FROM TGFCOM COM WHERE COM.NUFINORIG = :N AND COM.NUNOTAORIG = 0"),
             {{QStringLiteral("N"), conv::Int(nuFin)}})) {
      const qint64 vend = com.value(QStringLiteral("CODVEND")).toLongLong();
      // Shared at four places by the value of each new title, the last taking the remainder, so
      // the vendor's commission keeps its total.
      const QList<Decimal> partes = Partes(conv::Quantia4(com.value(QStringLiteral("VLRCOM"))), r.Novos, nt, 4);
      for (int i = 0; i < r.Novos.size(); ++i) {
        const conv::Binds chave = {{QStringLiteral("N"), conv::Int(res.Novos[i])}, {QStringLiteral("V"), conv::Int(vend)}};
        // Two replaced titles may have commissions of the same vendor. The first creates the
        // vendor's row on the new title and the next ones add to it, hence the update first and
        // the insert only when it touched no row.
        const int feitas = c.ExecSQL(
            QStringLiteral("UPDATE TGFCOM SET VLRCOM = VLRCOM + :VALOR WHERE NUFINORIG = :N AND NUNOTAORIG = 0 AND NUFIN = 0"
                           " AND CODVEND = :V"),
            chave + conv::Binds{{QStringLiteral("VALOR"), conv::NumDe(partes[i])}});
        if (feitas == 0)
          c.ExecSQL(QStringLiteral("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, VLRCOM) VALUES (0, :N, 0, :V, :VALOR)"),
                    chave + conv::Binds{{QStringLiteral("VALOR"), conv::NumDe(partes[i])}});
      }
    }
    // Stores on the replaced title the interest and fine that Avalia worked out, so the old title
    // shows the amounts the new plan was based on.
    if (p.TipoTitulo)
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRMULTA = :VLRMULTA, VLRJURO = :VLRJURO WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("VLRMULTA"), conv::NumDe(Valor(t, "VLRMULTA"))},
                 {QStringLiteral("VLRJURO"), conv::NumDe(Valor(t, "VLRJURO"))},
                 {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    conv::Binds b = {{QStringLiteral("NURENEG"), conv::Int(nuRenegNovo)},
                     {QStringLiteral("DTALTER"), conv::DataHora(s)},
                     {QStringLiteral("NUFIN"), conv::Int(nuFin)},
                     {QStringLiteral("ANTIGO"), conv::Int(anterior)}};
    QString usuario;
    if (!p.PreservaUsuario) {
      usuario = QStringLiteral(", CODUSU = :CODUSU");
      b << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado));
    }
    // Only while still open and as read: another user's settlement or
    // renegotiation since then refuses the whole.
    if (c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET RECDESP = 0, NURENEG = :NURENEG, DTALTER = :DTALTER") + usuario +
                      QStringLiteral(" WHERE NUFIN = :NUFIN AND RECDESP <> 0 AND DHBAIXA IS NULL AND COALESCE(NURENEG, 0) = :ANTIGO"),
                  b) != 1)
      throw Exception(S("O título de número ") + QString::number(nuFin) + S(" já pertence a renegociação ") +
                      QString::number(qAbs(c.SelectValue(QStringLiteral("SELECT NURENEG FROM TGFFIN WHERE NUFIN = :N"),
                                                         {{QStringLiteral("N"), conv::Int(nuFin)}})
                                               .toLongLong())) +
                      QStringLiteral(".") + kAplicar);
    res.Substituidos << nuFin;
    // Remembers whether a replaced title has collection calls. They are updated after the commit,
    // so only the fact is noted here.
    if (TemLinha(c, QStringLiteral("SELECT 1 FROM TGFREF WHERE NUFIN = :N"), {{QStringLiteral("N"), conv::Int(nuFin)}}))
      chamadas = true;
  }
  // Other taxes of the replaced titles, per tax, over the new titles.
  for (const QVariantMap& imp : conv::Linhas(
           c,
           QStringLiteral("SELECT I.CODIMP, SUM(I.BASE * I.TIPIMP) AS BASE, SUM(I.VALOR * I.TIPIMP) AS VALOR"
                          " FROM TGFIMF I INNER JOIN TGFFIN F ON F.NUFIN = I.NUFIN"
                          " WHERE ABS(F.NURENEG) = :NURENEG AND F.RECDESP = 0 GROUP BY I.CODIMP ORDER BY I.CODIMP"),
           {{QStringLiteral("NURENEG"), conv::Int(r.Renegociacao)}})) {
    // The query sees the replaced titles by RECDESP 0 and their new NURENEG, so it has to run
    // after the updates above, in the same transaction. The sums are signed by TIPIMP, so taxes
    // added and taxes subtracted offset each other.
    Decimal vt = conv::Quantia4(imp.value(QStringLiteral("VALOR"))), bt = conv::Quantia4(imp.value(QStringLiteral("BASE")));
    // The rate is worked out again from the two sums, as the titles may have had different ones:
    // 15.00 on a base of 100.00 gives 15 percent.
    const Decimal aliquota = bt.Zero() ? Decimal() : (vt / bt * Decimal::Inteiro(100)).Arredonda(4);
    int tipImp = 0;
    // The rows are written with positive amounts and the sign in TIPIMP: a sum of -30.00 becomes
    // 30.00 with -1. When the amounts cancel out to zero nothing is written for that tax.
    if (vt < Decimal()) {
      vt = vt.Abs();
      bt = bt.Abs();
      tipImp = -1;
    } else if (vt > Decimal()) {
      bt = bt.Abs();
      tipImp = 1;
    }
    if (!(vt > Decimal() && bt > Decimal())) continue;
    const QList<Decimal> bases = Partes(bt, r.Novos, nt, 2, true), valores = Partes(vt, r.Novos, nt, 2, true);
    for (int i = 0; i < r.Novos.size(); ++i)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, BASE, VALOR, ALIQUOTA, TIPIMP, DIGITADO)"
                               " VALUES (:NUFIN, :CODIMP, :BASE, :VALOR, :ALIQUOTA, :TIPIMP, 'S')"),
                {{QStringLiteral("NUFIN"), conv::Int(res.Novos[i])},
                 {QStringLiteral("CODIMP"), conv::Int(imp.value(QStringLiteral("CODIMP")).toLongLong())},
                 {QStringLiteral("BASE"), conv::NumDe(bases[i])},
                 {QStringLiteral("VALOR"), conv::NumDe(valores[i])},
                 {QStringLiteral("ALIQUOTA"), conv::NumDe(aliquota)},
                 {QStringLiteral("TIPIMP"), conv::Int(tipImp)}});
  }
  TdmCriterioRateioFinanceiro().RateiaTitulosPelaOrigem(res.Substituidos, res.Novos);
  // The monthly accrual of titles in a fixed currency, written now.
  if (!a.TitulosJuroMensal.isEmpty()) {
    TdmTGF::TParametrosFinanceiro fp;
    fp.PercMulta = p.PercMulta;
    fp.TaxaDiaAtraso = p.TaxaDiaAtraso;
    TdmCalcJuroMensal jm(dm, fp);
    for (const TTitulo& t : a.Titulos) {
      const qint64 nuFin = Int(t, "NUFIN");
      // The same three calls, in the same order and for the same date as in Avalia, so the months
      // correspond to the valuation. GravaJuroMensal then writes them within this transaction.
      if (!a.TitulosJuroMensal.contains(nuFin)) continue;
      Decimal juro, multa;
      jm.ExcluiJuroMensalNaoContabilizado(nuFin, os::FromQDate(a.Referencia));
      jm.ConfereJuroMensalPosterior(nuFin, os::FromQDate(a.Referencia));
      jm.CalculaJuroMensal(nuFin, static_cast<int>(Int(t, "CODMOEDA")), Valor(t, "VLRDESDOB"), Valor(t, "VLRVENDOR"),
                           os::FromQDate(Dia(t, "DTVENC")), os::FromQDate(a.Referencia), juro, multa);
    }
    jm.GravaJuroMensal();
  }
  // The old titles are passed as well as the new ones, because the periods the old due dates fell
  // in lose value while the new periods gain it.
  if (r.MetasPorVencimento) CalculaMetas(dm, r.Novos + a.Titulos);
  tr.Commit();
  // Done after the commit, so it works on titles that are already final. The table carries the two
  // sides as separate rows, with 0 in the column that does not apply.
  if (chamadas) {
    db::MemoryTable pares;
    pares.AddField(QStringLiteral("NUFINORIG"), db::FieldType::Integer);
    pares.AddField(QStringLiteral("NUFIN"), db::FieldType::Integer);
    pares.Open();
    for (qint64 n : res.Substituidos) {
      pares.Append();
      pares.FieldByName(QStringLiteral("NUFINORIG")).SetValue(n);
      pares.FieldByName(QStringLiteral("NUFIN")).SetValue(0);
      pares.Post();
    }
    for (qint64 n : res.Novos) {
      pares.Append();
      pares.FieldByName(QStringLiteral("NUFINORIG")).SetValue(0);
      pares.FieldByName(QStringLiteral("NUFIN")).SetValue(n);
      pares.Post();
    }
    dmTGF().AtualizaChamadasBaixa(pares);
  }
  return res;
}

// Refuses a renegotiation with a new title already settled, or with a title that went on into
// another renegotiation, since changing or undoing it would break what was built on top. It takes
// no lock itself, so its answer holds only where the caller has locked the titles.
void VerificaRenegociacaoAlteravel(db::Connection& c, qint64 n) {
  // Both signs, because the number is stored negated for payables.
  const conv::Binds b = {{QStringLiteral("N"), conv::Int(n)}, {QStringLiteral("NNEG"), conv::Int(-n)}};
  if (c.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFFIN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND RECDESP <> 0"
                                   " AND DHBAIXA IS NOT NULL"),
                    b)
          .toLongLong() > 0)
    throw Exception(S("Renegociação já possui parcela baixada, estorne-a primeiro."));
  if (TemLinha(c, QStringLiteral("SELECT 1 FROM TGFREN WHERE NURENEGORIG = :N OR NURENEGORIG = :NNEG"), b))
    throw Exception(S("Algum título desta renegociação já foi renegociado novamente."));
}

namespace renegociacao_desfaz {

// The new titles of renegotiation n, locked: nobody settles or changes one
// of them until this transaction ends.
QList<QVariantMap> TravaNovos(db::Connection& c, qint64 n, const QString& colunas) {
  // Ordered by number, like the locking in Cria, so that concurrent users take the rows in the
  // same sequence. The lock clause is the dialect's own and ends the statement.
  return conv::Linhas(c,
                      QStringLiteral("SELECT ") + colunas +
                          QStringLiteral(" FROM TGFFIN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND RECDESP <> 0"
                                         " ORDER BY NUFIN") +
                          c.GetDialect().RowLockSql(),
                      {{QStringLiteral("N"), conv::Int(n)}, {QStringLiteral("NNEG"), conv::Int(-n)}});
}

}  // namespace renegociacao_desfaz

// Changes titles already created, one update per title in one transaction: either the whole list
// is changed or none of it. The first check answers early without a lock, and the one after
// locking is the one that counts. The callback runs between the two, before the transaction opens.
void Altera(TDmTSI& dm, qint64 n, const QList<TTitulo>& editados, const std::function<void()>& antesDeTravar) {
  db::Connection& c = dm.dba;
  if (editados.isEmpty()) throw Exception(S("Não há registros para serem alterados. "));
  VerificaRenegociacaoAlteravel(c, n);
  if (antesDeTravar) antesDeTravar();
  // The columns that may be written. Anything else in the map, such as the title number, RECDESP
  // or NURENEG, is ignored, so an edit cannot take a title out of its renegotiation.
  static const QStringList editaveis = QStringLiteral(
      "CODEMP DTVENC DTNEG VLRDESDOB VLRJURO VLRMULTA VLRDESC VLRVENDOR TIPJURO TIPMULTA CODBCO CODMOEDA CODNAT "
      "CODCENCUS CODTIPOPER CODTIPTIT CODVEND CODPARC NUMNOTA CODCTABCOINT NOSSONUM NUMDUPL HISTORICO CODBARRA "
      "CODCONTATO CODPROJ")
                                           .split(QLatin1Char(' '));
  const QString trava = c.GetDialect().RowLockSql();
  db::Transaction tr(c);
  // Every new title of the renegotiation locked and the check made again:
  // one settled by another user since the first check refuses the change.
  renegociacao_desfaz::TravaNovos(c, n, QStringLiteral("NUFIN"));
  VerificaRenegociacaoAlteravel(c, n);
  const QDateTime s = os::ToQDateTime(dm.DataHoraServidor());
  const QList<QPair<QString, db::FieldType>> colunas = Colunas(c, QStringLiteral("TGFFIN"));
  for (const TTitulo& t : editados) {
    const qint64 nuFin = Int(t, "NUFIN");
    const QVariantMap atual = conv::Linha(
        c, QStringLiteral("SELECT NURENEG, RECDESP, DHBAIXA, NUBCO FROM TGFFIN WHERE NUFIN = :N") + trava,
        {{QStringLiteral("N"), conv::Int(nuFin)}});
    // Only the renegotiation's own new titles are changed here: adding or
    // removing titles would leave its group, commissions and taxes behind.
    if (atual.isEmpty() || qAbs(atual.value(QStringLiteral("NURENEG")).toLongLong()) != n ||
        atual.value(QStringLiteral("RECDESP")).toInt() == 0)
      throw Exception(S("Só os títulos já gravados desta renegociação podem ser alterados."));
    // Either sign of settlement is enough: a bank movement number or a settlement date.
    if (atual.value(QStringLiteral("NUBCO")).toLongLong() != 0 || !conv::Nulo(atual.value(QStringLiteral("DHBAIXA"))))
      throw Exception(S("Título já baixado, não pode ser alterado nesta tela."));
    QStringList sets;
    conv::Binds b;
    for (const auto& [nome, tipo] : colunas) {
      // A column missing from the map keeps its stored value, while one present with a null is
      // written as null; this is how a field is cleared.
      if (!editaveis.contains(nome) || !t.contains(nome)) continue;
      sets << nome + QStringLiteral(" = :") + nome;
      b << qMakePair(nome, NaColuna(t.value(nome), tipo));
    }
    // The underscore at the end keeps these two markers apart from those named after columns.
    sets << QStringLiteral("DTALTER = :DTALTER_");
    b << qMakePair(QStringLiteral("DTALTER_"), conv::DataHora(s)) << qMakePair(QStringLiteral("NUFIN_"), conv::Int(nuFin));
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET ") + sets.join(QStringLiteral(", ")) +
                  QStringLiteral(" WHERE NUFIN = :NUFIN_ AND DHBAIXA IS NULL"),
              b);
  }
  tr.Commit();
}

// Undoes a renegotiation in one transaction: what hangs on the new titles is deleted first, then
// the titles, and then each replaced title gets back its kind and its earlier renegotiation
// number. The checks run after locking, and an exception at any step leaves the renegotiation as
// it was.
void Desfaz(TDmTSI& dm, qint64 n, bool metasPorVencimento, const TParametros& p,
            const std::function<void()>& antesDeGravar) {
  db::Connection& c = dm.dba;
  const conv::Binds bn = {{QStringLiteral("N"), conv::Int(n)}, {QStringLiteral("NNEG"), conv::Int(-n)}};
  const QString trava = c.GetDialect().RowLockSql();
  db::Transaction tr(c);
  // The new titles locked and read inside the transaction, and the checks
  // made on what they hold now: a title another user settled since the
  // window was loaded refuses the undo instead of being deleted.
  const QList<QVariantMap> novos = renegociacao_desfaz::TravaNovos(c, n, QStringLiteral("*"));
  const QList<QVariantMap> substituidos = conv::Linhas(
      c, QStringLiteral("SELECT NUFIN, NURENEG, NUNOTA, DTVENC, CODTIPOPER FROM TGFFIN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND RECDESP = 0"
                        " ORDER BY NUFIN") + trava,
      bn);
  VerificaRenegociacaoAlteravel(c, n);
  for (const QVariantMap& y : novos) {
    const qint64 nuFin = y.value(QStringLiteral("NUFIN")).toLongLong();
    // NUFIN other than 0 marks a commission already paid through a title; deleting its origin
    // would leave that payment without a reason.
    if (TemLinha(c, QStringLiteral("SELECT 1 FROM TGFCOM COM WHERE COM.NUFINORIG = :N AND COM.NUFIN <> 0"),
                 {{QStringLiteral("N"), conv::Int(nuFin)}}))
      throw Exception(S("Não é possível Desfazer para o título ") + QString::number(nuFin) +
                      S(" porque já existe comissão paga para o mesmo."));
    const qint64 nota = y.value(QStringLiteral("NUNOTA")).toLongLong();
    // Applies to receivables with a copied note: when TGFVAR links the copy to another note, goods
    // or billing already followed from it and it can no longer be deleted.
    if (p.CopiaNota && nota != 0 && y.value(QStringLiteral("RECDESP")).toInt() > 0 &&
        TemLinha(c, QStringLiteral("SELECT NUNOTAORIG FROM TGFVAR WHERE NUNOTAORIG = :N AND NUNOTAORIG <> NUNOTA"),
                 {{QStringLiteral("N"), conv::Int(nota)}}))
      throw Exception(S("Não pode ser desfeito. Tem nota faturada."));
  }
  // Called once the checks have passed and before the first write; an exception from it still
  // stops the undo with nothing changed.
  if (antesDeGravar) antesDeGravar();
  const QDateTime s = os::ToQDateTime(dm.DataHoraServidor());
  if (!novos.isEmpty()) {
    // Cria put the new titles in one group, so the first title is enough to find it and delete all
    // its rows.
    const qint64 primeiro = novos.first().value(QStringLiteral("NUFIN")).toLongLong();
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE NUACERTO = (SELECT DISTINCT NUACERTO FROM TGFFRE F"
                             " WHERE F.NUFIN = :NUFIN AND TIPACERTO = 'R')"),
              {{QStringLiteral("NUFIN"), conv::Int(primeiro)}});
  }
  for (const QVariantMap& y : novos) {
    const conv::Binds b = {{QStringLiteral("NUFIN"), conv::Int(y.value(QStringLiteral("NUFIN")).toLongLong())}};
    // For groups of type 'P' the row goes only when no other title is in the group; a group shared
    // with another title is left alone.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE NUFIN = :NUFIN AND NUFINORIG IS NULL AND NOT EXISTS"
                             " (SELECT 1 FROM TGFFRE F WHERE F.NUACERTO = TGFFRE.NUACERTO AND F.NUFIN <> :NUFIN)"
                             " AND TIPACERTO = 'P'"),
              b);
    // The calls have to go before their links, because the subquery finds them through TGFREF.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFTEL WHERE NUREL IN (SELECT NUREL FROM TGFREF WHERE NUFIN = :NUFIN)"), b);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFREF WHERE NUFIN = :NUFIN"), b);
    // What the create wrote for the new title goes with it.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN = :NUFIN"), b);
    // The unpaid commissions of financial origin, in the form Cria wrote them; the check above has
    // already refused the undo if one was paid.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFCOM WHERE NUFINORIG = :NUFIN AND NUNOTAORIG = 0 AND NUFIN = 0"), b);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFRAT WHERE ORIGEM = 'F' AND NUFIN = :NUFIN"), b);
  }
  // The notes copied for the new titles, with their items; the items of the
  // copied-from notes pending again.
  if (p.CopiaNota) {
    QList<qint64> copias;
    for (const QVariantMap& y : novos) {
      const qint64 nota = y.value(QStringLiteral("NUNOTA")).toLongLong();
      if (nota != 0 && y.value(QStringLiteral("RECDESP")).toInt() > 0 && !copias.contains(nota)) copias << nota;
    }
    if (!copias.isEmpty()) {
      QList<qint64> origens;
      for (const QVariantMap& t : substituidos) {
        const qint64 nota = t.value(QStringLiteral("NUNOTA")).toLongLong();
        // The original notes are those of the replaced receivables, recognised by a positive
        // NURENEG. Their items are reopened only if some copy exists, as Cria closes them only
        // when it copies.
        if (nota != 0 && t.value(QStringLiteral("NURENEG")).toLongLong() > 0 && !origens.contains(nota)) origens << nota;
      }
      for (qint64 o : origens)
        c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'S' WHERE NUNOTA = :N AND PENDENTE = 'N'"),
                  {{QStringLiteral("N"), conv::Int(o)}});
    }
    // The titles let go of their notes before the notes are deleted, and below the items go before
    // the header, so no row refers to one that is gone.
    for (const QVariantMap& y : novos) c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUNOTA = NULL WHERE NUFIN = :N"),
                                                 {{QStringLiteral("N"), conv::Int(y.value(QStringLiteral("NUFIN")).toLongLong())}});
    for (qint64 nota : copias) {
      c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :N"), {{QStringLiteral("N"), conv::Int(nota)}});
      c.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :N"), {{QStringLiteral("N"), conv::Int(nota)}});
    }
  }
  // Only open titles go; the locked ones are all open, so a count short of
  // them means one was settled after all, and nothing of the undo stays.
  if (c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND RECDESP <> 0"
                               " AND DHBAIXA IS NULL"),
                bn) != novos.size())
    throw Exception(S("Renegociação já possui parcela baixada, estorne-a primeiro."));
  for (const QVariantMap& t : substituidos) {
    const qint64 nuFin = t.value(QStringLiteral("NUFIN")).toLongLong();
    const qint64 atual = t.value(QStringLiteral("NURENEG")).toLongLong();
    // Only for a replaced receivable: its latest collection call becomes pending again, since the
    // title is open once more.
    if (atual > 0)
      c.ExecSQL(QStringLiteral("UPDATE TGFTEL SET PENDENTE = 'S', DTALTER = :DTALTER WHERE NUREL ="
                               " (SELECT MAX(NUREL) FROM TGFREF WHERE NUFIN = :NUFIN)"),
                {{QStringLiteral("DTALTER"), conv::DataHora(s)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    // Read before the TGFREN row is deleted below, because that row is the one place where the
    // title's earlier renegotiation number was kept.
    const QVariant orig = c.SelectValue(
        QStringLiteral("SELECT NURENEGORIG FROM TGFREN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND NUFIN = :NUFIN"),
        bn + conv::Binds{{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
    const qint64 anterior = orig.toLongLong();
    // The sign of the present number gives the kind back: -25 restores RECDESP -1. An earlier
    // number of 0, or none, returns as null.
    conv::Binds b = {{QStringLiteral("RECDESP"), conv::Int(atual < 0 ? -1 : 1)},
                     {QStringLiteral("NURENEG"), anterior == 0 ? db::BoundValue{QVariant(), db::FieldType::Integer}
                                                               : conv::Int(anterior)},
                     {QStringLiteral("DTALTER"), conv::DataHora(s)},
                     {QStringLiteral("NUFIN"), conv::Int(nuFin)},
                     {QStringLiteral("ATUAL"), conv::Int(atual)}};
    QString usuario;
    if (!p.PreservaUsuario) {
      usuario = QStringLiteral(", CODUSU = :CODUSU");
      b << qMakePair(QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado));
    }
    // The condition repeats the state read under the lock; anything but exactly one row changed
    // means the title is no longer as expected, and the undo is refused as a whole.
    if (c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET RECDESP = :RECDESP, NURENEG = :NURENEG, DTALTER = :DTALTER") + usuario +
                      QStringLiteral(" WHERE NUFIN = :NUFIN AND RECDESP = 0 AND NURENEG = :ATUAL"),
                  b) != 1)
      throw Exception(S("O título de número ") + QString::number(nuFin) + S(" foi alterado por outro usuário.") + kAplicar);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFREN WHERE (NURENEG = :N OR NURENEG = :NNEG) AND NUFIN = :NUFIN"),
              bn + conv::Binds{{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
  }
  if (metasPorVencimento) {
    QList<TTitulo> titulos;
    // The new titles are already deleted, but their maps still hold the due dates and operation
    // types, so the periods they counted in are recalculated without them.
    for (const QVariantMap& y : novos + substituidos) titulos << y;
    CalculaMetas(dm, titulos);
  }
  tr.Commit();
}

}  // namespace renegociacao
