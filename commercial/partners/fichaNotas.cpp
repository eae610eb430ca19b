/*
 * Builds the statements of a notes list: its headers, their totals, the latest date of the largest
 * note, and the items of one note. Column tables map each listed name to its SQL expression, and
 * both the select list and the sort are drawn from them, so a column name given by the caller
 * reaches the text only if a table or the extras list knows it. The header statements share one
 * FROM and WHERE, so the same options pick the same notes in each. Option values travel as
 * parameters beside the lines. Small helpers convert quantities and prices between units and read
 * a mask's decimal places.
 */
#include "commercial/partners/fichaNotas.h"

namespace fichaNotasSql {

using fichaNotas::TOpcoesNotas;

db::BoundValue Inteiro(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }

// Each pair is a column name and its SQL expression, in select order, built once on the first
// call. An expression may use only the aliases joined in Corpo. An empty expression still lists
// the column, through Select's alias, but makes Expressao treat it as unsortable.
const QList<QPair<QString, QString>>& ColunasNotas() {
  static const QList<QPair<QString, QString>> c = [] {
    QList<QPair<QString, QString>> r;
    for (const char* n : {"NUNOTA", "NUMNOTA", "DTNEG", "VLRNOTA", "CODPARC", "CODTIPOPER", "CODTIPVENDA", "CODVEND",
                          "CODEMP"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CAB.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("NOMEFANTASIA"), QStringLiteral("EMP.NOMEFANTASIA"));
    for (const char* n : {"PENDENTE", "ORDEMCARGA", "VLRDESCTOT", "VLRSEG", "VLRDESTAQUE", "VLRJURO", "VLRVENDOR",
                          "VLROUTROS", "VLREMB", "VLRFRETE", "SEQCARGA", "BASEICMS", "VLRICMS", "BASEIPI", "VLRIPI",
                          "BASEISS", "VLRISS", "CODPARCTRANSP"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CAB.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("NOMETRANSP"), QStringLiteral("TRANSP.NOMEPARC"))
      << qMakePair(QStringLiteral("OBSERVACAO"), QString())  // a memo: listed, never sorted by
      << qMakePair(QStringLiteral("APELIDO"), QStringLiteral("VEN.APELIDO"));
    for (const char* n : {"DTFATUR", "DTENTSAI", "QTDVOL"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CAB.") + QLatin1String(n));
    // The value per volume falls back to the whole note value when the volume count is null or 0,
    // which also avoids a division by zero. A note of 100 with 4 volumes gives 25; with none it
    // gives 100.
    r << qMakePair(QStringLiteral("VLRVOLUME"),
                   QStringLiteral("CASE WHEN CAB.QTDVOL IS NULL OR CAB.QTDVOL = 0 THEN CAB.VLRNOTA "
                                  "ELSE CAB.VLRNOTA / CAB.QTDVOL END"))
      << qMakePair(QStringLiteral("TIPMOV"), QStringLiteral("CAB.TIPMOV"))
      << qMakePair(QStringLiteral("NOMEPARC"), QStringLiteral("PAR.NOMEPARC"))
      << qMakePair(QStringLiteral("RAZAOSOCIAL"), QStringLiteral("PAR.RAZAOSOCIAL"));
    for (const char* n : {"CODMOEDA", "VLRMOEDA", "NUMCONTRATO", "CODCID"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CAB.") + QLatin1String(n));
    r << qMakePair(QStringLiteral("NOMECID"), QStringLiteral("CID.NOMECID"));
    for (const char* n : {"BASESUBSTIT", "VLRSUBST"})
      r << qMakePair(QLatin1String(n), QStringLiteral("CAB.") + QLatin1String(n));
    return r;
  }();
  return c;
}

// The aliases here are the ones SqlItens joins. COALESCE counts missing discounts, taxes and
// deliveries as 0, since one null would turn the whole result null. With QTDNEG 10, VLRUNIT 5,
// VLRDESC 8, VLRSUBST 3, VLRIPI 2 and no VLRREPRED, TOTALLIQ is 50 - 8 + 3 + 2 = 47. With 4
// delivered, QTDPENDENTE is 6, TOTALPENDENTE 30 and TOTALLIQPENDENTE 47 / 10 * 6 = 28.20; that
// last one is 0 when QTDNEG is 0, to avoid the division.
const QList<QPair<QString, QString>>& ColunasItens() {
  static const QList<QPair<QString, QString>> c{
      {QStringLiteral("NUNOTA"), QStringLiteral("ITE.NUNOTA")},
      {QStringLiteral("CODPROD"), QStringLiteral("ITE.CODPROD")},
      {QStringLiteral("DESCRPROD"), QStringLiteral("PRO.DESCRPROD")},
      {QStringLiteral("USOPROD"), QStringLiteral("PRO.USOPROD")},
      {QStringLiteral("REFERENCIA"), QStringLiteral("PRO.REFERENCIA")},
      {QStringLiteral("PESTOTAL"), QStringLiteral("(ITE.QTDNEG * COALESCE(PRO.PESOBRUTO, 0))")},
      {QStringLiteral("CODVOL"), QStringLiteral("ITE.CODVOL")},
      {QStringLiteral("QTDNEG"), QStringLiteral("ITE.QTDNEG")},
      {QStringLiteral("VLRUNIT"), QStringLiteral("ITE.VLRUNIT")},
      {QStringLiteral("TOTAL"), QStringLiteral("(ITE.VLRUNIT * ITE.QTDNEG)")},
      {QStringLiteral("TOTALLIQ"), QStringLiteral("((ITE.QTDNEG * ITE.VLRUNIT) - COALESCE(ITE.VLRDESC, 0) - "
                                                  "COALESCE(ITE.VLRREPRED, 0) + COALESCE(ITE.VLRSUBST, 0) + "
                                                  "COALESCE(ITE.VLRIPI, 0))")},
      {QStringLiteral("VLRDESC"), QStringLiteral("ITE.VLRDESC")},
      {QStringLiteral("CONTROLE"), QStringLiteral("ITE.CONTROLE")},
      {QStringLiteral("DESCRLOCAL"), QStringLiteral("LOC.DESCRLOCAL")},
      {QStringLiteral("BASEICMS"), QStringLiteral("ITE.BASEICMS")},
      {QStringLiteral("VLRICMS"), QStringLiteral("ITE.VLRICMS")},
      {QStringLiteral("BASESUBSTIT"), QStringLiteral("ITE.BASESUBSTIT")},
      {QStringLiteral("VLRSUBST"), QStringLiteral("ITE.VLRSUBST")},
      {QStringLiteral("BASEIPI"), QStringLiteral("ITE.BASEIPI")},
      {QStringLiteral("VLRIPI"), QStringLiteral("ITE.VLRIPI")},
      {QStringLiteral("SEQUENCIA"), QStringLiteral("ITE.SEQUENCIA")},
      {QStringLiteral("QTDENTREGUE"), QStringLiteral("ITE.QTDENTREGUE")},
      {QStringLiteral("PENDENTE"), QStringLiteral("ITE.PENDENTE")},
      {QStringLiteral("OBSERVACAO"), QString()},
      {QStringLiteral("LARGURA"), QStringLiteral("ITE.LARGURA")},
      {QStringLiteral("ALTURA"), QStringLiteral("ITE.ALTURA")},
      {QStringLiteral("QTDPECA"), QStringLiteral("ITE.QTDPECA")},
      {QStringLiteral("QTDPENDENTE"), QStringLiteral("(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0))")},
      {QStringLiteral("TOTALPENDENTE"), QStringLiteral("((ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) * ITE.VLRUNIT)")},
      {QStringLiteral("TOTALLIQPENDENTE"),
       QStringLiteral("CASE WHEN ITE.QTDNEG = 0 THEN 0 ELSE ((ITE.QTDNEG * ITE.VLRUNIT) - COALESCE(ITE.VLRDESC, 0) - "
                      "COALESCE(ITE.VLRREPRED, 0) + COALESCE(ITE.VLRSUBST, 0) + COALESCE(ITE.VLRIPI, 0)) / ITE.QTDNEG * "
                      "(ITE.QTDNEG - COALESCE(ITE.QTDENTREGUE, 0)) END")},
      {QStringLiteral("CODEXEC"), QStringLiteral("ITE.CODEXEC")},
      {QStringLiteral("EXECUTANTE"), QStringLiteral("E.APELIDO")},
      {QStringLiteral("CODVEND"), QStringLiteral("ITE.CODVEND")},
      {QStringLiteral("VENDEDOR"), QStringLiteral("VEN.APELIDO")},
      {QStringLiteral("VLRDESCBONIF"), QStringLiteral("ITE.VLRDESCBONIF")},
      {QStringLiteral("CODLOCAL"), QStringLiteral("LOC.CODLOCAL")},
      {QStringLiteral("REFFORN"), QStringLiteral("PRO.REFFORN")},
      {QStringLiteral("CODVOLPRO"), QStringLiteral("PRO.CODVOL")}};
  return c;
}

// Returns the whole select list as a single string, so callers can append extra columns to that
// one line before the FROM is added.
QString Select(const QList<QPair<QString, QString>>& colunas, const char* alias) {
  QStringList l;
  for (const auto& c : colunas) {
    // An empty expression becomes the alias and the name, so OBSERVACAO is read as CAB.OBSERVACAO
    // or ITE.OBSERVACAO.
    const QString e = c.second.isEmpty() ? QLatin1String(alias) + QLatin1Char('.') + c.first : c.second;
    // An alias is written only when the field would not already come out under the listed name:
    // CAB.NUNOTA stays as it is, while E.APELIDO becomes E.APELIDO AS EXECUTANTE.
    l << (e.endsWith(QLatin1Char('.') + c.first) ? e : e + QStringLiteral(" AS ") + c.first);
  }
  return QStringLiteral("SELECT ") + l.join(QStringLiteral(", "));
}

// FROM and WHERE of the three header statements.
void Corpo(const TOpcoesNotas& o, QStringList& l, fichaFin::TParametros& p) {
  // The partner join is inner because the head office condition below reads PAR; the others are
  // left joins, so a note without a carrier, seller or city still appears. TGFPAR is joined twice,
  // as PAR for the partner and TRANSP for the carrier. WHERE 1 = 1 lets each later condition start
  // with AND, whichever ones are present.
  l << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("INNER JOIN TGFPAR PAR ON CAB.CODPARC = PAR.CODPARC")
    << QStringLiteral("LEFT JOIN TSIEMP EMP ON CAB.CODEMP = EMP.CODEMP")
    << QStringLiteral("LEFT JOIN TGFPAR TRANSP ON CAB.CODPARCTRANSP = TRANSP.CODPARC")
    << QStringLiteral("LEFT JOIN TGFVEN VEN ON CAB.CODVEND = VEN.CODVEND")
    << QStringLiteral("LEFT JOIN TSICID CID ON COALESCE(CAB.CODCID, 0) = CID.CODCID") << QStringLiteral("WHERE 1 = 1");
  // The reference date is exclusive, unlike the interval further down, which includes both its
  // ends.
  if (o.DtRef.isValid()) {
    l << QStringLiteral(" AND CAB.DTNEG > :DTREF");
    p << qMakePair(QStringLiteral("DTREF"), db::BoundValue{QVariant(o.DtRef), db::FieldType::Date});
  }
  // The marker pair names the table and its alias and must stay inside the WHERE clause, before
  // any ORDER BY. To the database both lines are plain SQL comments.
  l << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */") << QStringLiteral("/* FIM CERTIFICACAO */");
  if (o.CodUsuInc != 0) {
    l << QStringLiteral(" AND CAB.CODUSUINC = :CODUSUINC");
    p << qMakePair(QStringLiteral("CODUSUINC"), Inteiro(o.CodUsuInc));
  }
  // The parentheses keep an OR among the user's conditions from escaping the other restrictions.
  // Their values are added together with the text, and their parameter names must differ from the
  // ones bound here.
  if (!o.Filtros.isEmpty()) {
    l << QStringLiteral(" AND (") + o.Filtros.join(QLatin1Char(' ')) + QStringLiteral(" )");
    p += o.ParamsFiltros;
  }
  // Codigo changes meaning with the mode: a partner, a head office or a contract. Each mode has
  // its own parameter name.
  switch (o.modo) {
    case TOpcoesNotas::Modo::Parceiro:
      l << QStringLiteral(" AND CAB.CODPARC = :CODPARCFICHA");
      p << qMakePair(QStringLiteral("CODPARCFICHA"), Inteiro(o.Codigo));
      break;
    case TOpcoesNotas::Modo::Matriz:
      l << QStringLiteral(" AND PAR.CODPARCMATRIZ = :CODMATRIZFICHA");
      p << qMakePair(QStringLiteral("CODMATRIZFICHA"), Inteiro(o.Codigo));
      break;
    case TOpcoesNotas::Modo::Contrato:
      l << QStringLiteral(" AND CAB.NUMCONTRATO = :NUMCONTRATOFICHA");
      p << qMakePair(QStringLiteral("NUMCONTRATOFICHA"), Inteiro(o.Codigo));
      break;
  }
  // The kinds can be quoted straight into the text because MontaTipMov returns only its own fixed
  // letters; anything typed by a user would have to be bound.
  const QStringList tipos = fichaNotas::MontaTipMov(o);
  QStringList marcas;
  for (const QString& t : tipos) marcas << QLatin1Char('\'') + t + QLatin1Char('\'');
  l << QStringLiteral(" AND CAB.TIPMOV IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
  // The pending flag matters only when exactly one of the two order options is on. With PedVenda
  // alone, kind P rows need PENDENTE = 'S' and other kinds pass through the first half of the OR.
  // With both on no restriction is needed, and with both off P is already missing from the list
  // above.
  if (o.PedVenda != o.PedVendaN)
    l << QStringLiteral(" AND (CAB.TIPMOV <> 'P' OR (CAB.TIPMOV = 'P' AND CAB.PENDENTE = '%1'))")
             .arg(o.PedVenda ? QLatin1Char('S') : QLatin1Char('N'));
  if (o.PedCompra != o.PedCompraN)
    l << QStringLiteral(" AND (CAB.TIPMOV <> 'O' OR (CAB.TIPMOV = 'O' AND CAB.PENDENTE = '%1'))")
             .arg(o.PedCompra ? QLatin1Char('S') : QLatin1Char('N'));
  if (o.DtInicio.isValid()) {
    l << QStringLiteral(" AND CAB.DTNEG >= :DTINICIO");
    p << qMakePair(QStringLiteral("DTINICIO"), db::BoundValue{QVariant(o.DtInicio), db::FieldType::Date});
  }
  if (o.DtFim.isValid()) {
    l << QStringLiteral(" AND CAB.DTNEG <= :DTFIM");
    p << qMakePair(QStringLiteral("DTFIM"), db::BoundValue{QVariant(o.DtFim), db::FieldType::Date});
  }
  // Each code gets a numbered parameter, so two codes give IN (:TOPCONSIG0, :TOPCONSIG1). An empty
  // list means no restriction by operation type.
  if (!o.TopsConsignacao.isEmpty()) {
    QStringList nomes;
    for (int i = 0; i < o.TopsConsignacao.size(); ++i) {
      nomes << QStringLiteral(":TOPCONSIG%1").arg(i);
      p << qMakePair(QStringLiteral("TOPCONSIG%1").arg(i), Inteiro(o.TopsConsignacao[i]));
    }
    l << QStringLiteral(" AND CAB.CODTIPOPER IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
}

QString Expressao(const QList<QPair<QString, QString>>& colunas, const QString& coluna) {
  const QString c = coluna.trimmed().toUpper();
  for (const auto& p : colunas)
    if (p.first == c && !p.second.isEmpty()) return p.second;
  return QString();
}

}  // namespace fichaNotasSql

namespace fichaNotas {

using namespace fichaNotasSql;

// Each pair of order options shares one letter, so P or O appears once even when both are on;
// Corpo then tells pending from non-pending.
QStringList MontaTipMov(const TOpcoesNotas& o) {
  QStringList t;
  if (o.PedVenda || o.PedVendaN) t << QStringLiteral("P");
  if (o.Venda) t << QStringLiteral("V");
  if (o.DevVenda) t << QStringLiteral("D");
  if (o.PedCompra || o.PedCompraN) t << QStringLiteral("O");
  if (o.Compra) t << QStringLiteral("C");
  if (o.DevCompra) t << QStringLiteral("E");
  return t;
}

// Blank text is valid and gives an empty list, while one bad piece rejects the whole text. "10,
// 20" gives 10 and 20; "10,,20" gives nullopt because the middle piece is not a number. Callers
// must therefore tell nullopt from an empty list.
std::optional<QList<qint64>> LeListaTops(const QString& texto) {
  QList<qint64> r;
  if (texto.trimmed().isEmpty()) return r;
  for (const QString& parte : texto.split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 v = parte.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    r << v;
  }
  return r;
}

TSql SqlNotas(const TOpcoesNotas& o) {
  TSql s;
  s.Linhas << Select(ColunasNotas(), "CAB");
  // Extras must be appended before Corpo runs, while the last line is still the select list.
  for (const QString& e : o.Extras) s.Linhas.last() += QStringLiteral(", ") + e;
  Corpo(o, s.Linhas, s.Params);
  // A fixed order goes into the text as given and replaces the column, the direction and the
  // tie-breaker. Otherwise the name is validated first, so an unknown one sorts by DTNEG instead
  // of leaving ORDER BY empty. Descending VLRNOTA gives CAB.VLRNOTA DESC, CAB.NUNOTA: the
  // direction applies to the chosen column, and the note number keeps equal values in a stable
  // order.
  if (!o.OrdemFixa.isEmpty())
    s.Linhas << QStringLiteral("ORDER BY ") + o.OrdemFixa;
  else
    s.Linhas << QStringLiteral("ORDER BY ") + ExpressaoOrdemNotas(OrdemNotasValida(o.Ordem, o.ExtrasOrdem), o.ExtrasOrdem) +
                    (o.Ascendente ? QString() : QStringLiteral(" DESC")) + QStringLiteral(", CAB.NUNOTA");
  return s;
}

// There is no GROUP BY, so one row comes back even when no note matches: CONTADOR is then 0, and
// MAIOR and TOTAL are null.
TSql SqlTotaisNotas(const TOpcoesNotas& o) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT COUNT(1) AS CONTADOR, MAX(CAB.VLRNOTA) AS MAIOR, SUM(CAB.VLRNOTA) AS TOTAL");
  Corpo(o, s.Linhas, s.Params);
  return s;
}

// Takes the MAIOR found by SqlTotaisNotas and needs the same options, or the value may belong to a
// note outside this selection. When several notes share the value, the latest date wins.
TSql SqlDataMaior(const TOpcoesNotas& o, double maior) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT MAX(CAB.DTNEG) AS DTNEG");
  Corpo(o, s.Linhas, s.Params);
  // These conditions can follow Corpo directly because it ends inside the WHERE clause. The value
  // is bound as floating point, so a range of one hundredth replaces equality: 1500.10 accepts up
  // to 1500.11.
  s.Linhas << QStringLiteral(" AND CAB.VLRNOTA >= :VLRNOTA AND CAB.VLRNOTA <= :VLRNOTA + 0.01");
  s.Params << qMakePair(QStringLiteral("VLRNOTA"), db::BoundValue{maior, db::FieldType::Float});
  return s;
}

// TGFVEN is joined twice, as E for the executor and VEN for the seller, both optional. The item
// sequence breaks ties in ascending order, whatever the chosen direction.
TSql SqlItens(qint64 nuNota, const QString& ordem, bool ascendente, const QStringList& extras,
              const QStringList& extrasOrdem) {
  TSql s;
  s.Linhas << Select(ColunasItens(), "ITE");
  for (const QString& e : extras) s.Linhas.last() += QStringLiteral(", ") + e;
  s.Linhas << QStringLiteral("FROM TGFITE ITE")
           << QStringLiteral("INNER JOIN TGFPRO PRO ON ITE.CODPROD = PRO.CODPROD")
           << QStringLiteral("LEFT JOIN TGFLOC LOC ON ITE.CODLOCALORIG = LOC.CODLOCAL")
           << QStringLiteral("LEFT JOIN TGFVEN E ON ITE.CODEXEC = E.CODVEND")
           << QStringLiteral("LEFT JOIN TGFVEN VEN ON ITE.CODVEND = VEN.CODVEND")
           << QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA") << QStringLiteral("/* INICIO CERTIFICACAO TGFITE=ITE */")
           << QStringLiteral("/* FIM CERTIFICACAO */")
           << QStringLiteral("ORDER BY ") + ExpressaoOrdemItens(OrdemItensValida(ordem, extrasOrdem), extrasOrdem) +
                  (ascendente ? QString() : QStringLiteral(" DESC")) + QStringLiteral(", ITE.SEQUENCIA");
  s.Params << qMakePair(QStringLiteral("NUNOTA"), Inteiro(nuNota));
  return s;
}

// A zero factor means no conversion: the quantity returns unchanged and unrounded, and the
// division is never reached.
num::Decimal QuantidadeNaUnidade(num::Decimal qtd, const TFatorUnidade& f, int casas) {
  if (f.Quantidade.Zero()) return qtd;
  return (f.Multiplica ? qtd * f.Quantidade : qtd / f.Quantidade).Arredonda(casas);
}

// Applies the factor the opposite way from QuantidadeNaUnidade, so quantity times price is kept
// apart from rounding. With factor 12 and Multiplica off, 24 at 5 becomes 2 at 60, and both make
// 120.
num::Decimal ValorNaUnidade(num::Decimal vlr, const TFatorUnidade& f, int casas) {
  if (f.Quantidade.Zero()) return vlr;
  return (f.Multiplica ? vlr / f.Quantidade : vlr * f.Quantidade).Arredonda(casas);
}

// Only the part before the first semicolon counts. Digits are counted from the last point until
// another character: "#,##0.00;-#,##0.00" gives 2, "0.00 %" also 2, and a mask without a point 0.
int CasasDaMascara(const QString& mascara) {
  const QString m = mascara.section(QLatin1Char(';'), 0, 0);
  const qsizetype p = m.lastIndexOf(QLatin1Char('.'));
  if (p < 0) return 0;
  int n = 0;
  for (qsizetype i = p + 1; i < m.size() && (m[i] == QLatin1Char('0') || m[i] == QLatin1Char('#')); ++i) ++n;
  return n;
}

// Returns a column name, not an expression, trimmed and in upper case: " vlrnota " becomes
// VLRNOTA.
QString OrdemNotasValida(const QString& coluna, const QStringList& extras) {
  return ExpressaoOrdemNotas(coluna, extras).isEmpty() ? QStringLiteral("DTNEG") : coluna.trimmed().toUpper();
}
QString OrdemItensValida(const QString& coluna, const QStringList& extras) {
  return ExpressaoOrdemItens(coluna, extras).isEmpty() ? QStringLiteral("DESCRPROD") : coluna.trimmed().toUpper();
}
// The list's own columns are searched before the extras, so an extra with the same name cannot
// replace a sortable one. The result is empty when neither knows the name, which is how
// OrdemNotasValida detects a bad column.
QString ExpressaoOrdemNotas(const QString& coluna, const QStringList& extras) {
  const QString e = Expressao(ColunasNotas(), coluna);
  return e.isEmpty() ? fichaFin::ExpressaoExtra(coluna.trimmed(), extras) : e;
}
QString ExpressaoOrdemItens(const QString& coluna, const QStringList& extras) {
  const QString e = Expressao(ColunasItens(), coluna);
  return e.isEmpty() ? fichaFin::ExpressaoExtra(coluna.trimmed(), extras) : e;
}

}  // namespace fichaNotas
