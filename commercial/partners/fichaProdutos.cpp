/*
 * Builds the SQL and the small calculations behind a list of products moved by partners. Each
 * query builder turns the chosen options into lines of text plus a list of bound values, and adds
 * a value next to the condition that names it. The list query is either grouped or one row per
 * item, may be joined by UNION to the products of a partner profile, and is sorted by column
 * number, so its three select lists must keep the same columns in the same places. Other queries
 * give daily turnover, stock, the previous price and lot attributes. The turnover rows are meant
 * to be summed by month, and the lot attributes to be written out as a hint text.
 */
#include "commercial/partners/fichaProdutos.h"

#include <map>

#include "platform/Exception.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace fichaProdutosSql {

using fichaProdutos::TOpcoesProdutos;

// These three pair a value with the field type it is bound as. Dia does not check its date, so the
// list and grade conditions test isValid first; the start of the turnover and the limit of the
// previous price are bound as they come and must be valid.
db::BoundValue Inteiro(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
db::BoundValue Texto(const QString& v) { return {v, db::FieldType::String}; }
db::BoundValue Dia(const QDate& d) { return {QVariant(d), db::FieldType::Date}; }

// The net value of an item: total less discount, plus IPI and substitution tax, less VLRREPRED,
// times the note's INDITENS. With 100 of total, 10 of discount, 5 of IPI and INDITENS 0.98 it
// gives 95 * 0.98 = 93.10. COALESCE keeps one null part from turning the whole sum null. The text
// needs the aliases ITE and VCA, so a query that uses it must join VGFCAB as VCA.
const char* const kLiquido =
    "((COALESCE(ITE.VLRTOT, 0) - COALESCE(ITE.VLRDESC, 0) + COALESCE(ITE.VLRIPI, 0) + COALESCE(ITE.VLRSUBST, 0) - "
    "COALESCE(ITE.VLRREPRED, 0)) * VCA.INDITENS)";

// The grouped form, with one row for each kind, partner, product, lot and location. Every plain
// column here must also stand in the GROUP BY of SqlLista, and porVendedor adds the seller's two
// columns in both places. The averages are per item line and not weighted: lines of 2 and 4 units
// give MEDIAQTD 3. Columns with no meaning for a group go as 0.00 to hold their place.
QStringList SelectAgrupado(bool porVendedor) {
  const QString liq = QLatin1String(kLiquido);
  QStringList s{QStringLiteral("SELECT CAB.TIPMOV, CAB.CODPARC * 1.0 AS CODPARC, PAR.NOMEPARC, ITE.CODPROD * 1.0 AS CODPROD,"),
                QStringLiteral("  PRO.DESCRPROD, ITE.CONTROLE, PRO.CODVOL, ITE.CODLOCALORIG * 1.00 AS CODLOCALORIG,"),
                QStringLiteral("  COUNT(CAB.NUMNOTA) * 1.00 AS NRONEG, MIN(CAB.DTNEG) AS PRIMDTNEG, MAX(CAB.DTNEG) AS DTULTNEG,"),
                QStringLiteral("  SUM(ITE.QTDNEG) AS SOMAQTD, SUM(%1) AS SOMAVALOR, MIN(ITE.QTDNEG) AS MINQTD,").arg(liq),
                QStringLiteral("  MIN(%1) AS MINVALOR, AVG(ITE.QTDNEG) AS MEDIAQTD, AVG(%1) AS MEDIAVALOR,").arg(liq),
                QStringLiteral("  MAX(ITE.QTDNEG) AS MAXQTD, MAX(%1) AS MAXVALOR,").arg(liq),
                QStringLiteral("  SUM(ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) AS SOMAVLRUNITDESC,"),
                QStringLiteral("  AVG(ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) AS MEDIAVLRUNITDESC,"),
                QStringLiteral("  0.00 AS VLRIPI, 0.00 AS ALIQIPI, 0.00 AS CODTIPOPER, PRO.TIPCONTEST, PRO.REFERENCIA, PRO.REFFORN,"),
                QStringLiteral("  PRO.CODVOL AS CODVOLPRO%1, PRO.NCM")
                    .arg(porVendedor ? QStringLiteral(", CAB.CODVEND, VEN.APELIDO") : QString())};
  return s;
}

// The ungrouped form keeps the aliases of the grouped one but fills some with other things: NRONEG
// is the note number, not a count, SOMAVALOR the unit price, MEDIAVALOR the net value of the item
// and MAXVALOR that value per unit. The seller's columns are always present. The division by
// QTDNEG relies on SqlLista leaving out items with quantity zero.
QStringList SelectLinhas() {
  const QString liq = QLatin1String(kLiquido);
  return {QStringLiteral("SELECT CAB.TIPMOV, CAB.CODPARC * 1.0 AS CODPARC, PAR.NOMEPARC, ITE.CODPROD * 1.0 AS CODPROD,"),
          QStringLiteral("  PRO.DESCRPROD, ITE.CONTROLE, ITE.CODVOL, ITE.CODLOCALORIG * 1.00 AS CODLOCALORIG,"),
          QStringLiteral("  CAB.NUMNOTA * 1.00 AS NRONEG, CAB.DTNEG AS PRIMDTNEG, CAB.DTNEG AS DTULTNEG,"),
          QStringLiteral("  ITE.QTDNEG AS SOMAQTD, ITE.VLRUNIT AS SOMAVALOR, 0.00 AS MINQTD, 0.00 AS MINVALOR,"),
          QStringLiteral("  0.00 AS MEDIAQTD, %1 AS MEDIAVALOR, 0.00 AS MAXQTD, %1 / ITE.QTDNEG AS MAXVALOR,").arg(liq),
          QStringLiteral("  (ITE.VLRTOT - COALESCE(ITE.VLRDESC, 0)) AS SOMAVLRUNITDESC, 0.00 AS MEDIAVLRUNITDESC,"),
          QStringLiteral("  ITE.VLRIPI, ITE.ALIQIPI, CAB.CODTIPOPER * 1.00 AS CODTIPOPER, PRO.TIPCONTEST, PRO.REFERENCIA,"),
          QStringLiteral("  PRO.REFFORN, PRO.CODVOL AS CODVOLPRO, CAB.CODVEND, VEN.APELIDO, PRO.NCM")};
}

// The kinds and operation-type groups, bound.
void TiposEGrupos(const TOpcoesProdutos& o, const char* prefixo, QStringList& l, fichaFin::TParametros& p) {
  // No kinds means no condition at all. The prefix goes into the parameter names, so the list and
  // the grade can sit in one statement without sharing names: two kinds give :TIPMOV0 and :TIPMOV1
  // in the list, :NTIPMOV0 and :NTIPMOV1 in the grade.
  if (!o.TipMov.isEmpty()) {
    QStringList nomes;
    for (int i = 0; i < o.TipMov.size(); ++i) {
      nomes << QStringLiteral(":%1TIPMOV%2").arg(QLatin1String(prefixo)).arg(i);
      p << qMakePair(QStringLiteral("%1TIPMOV%2").arg(QLatin1String(prefixo)).arg(i), Texto(o.TipMov[i]));
    }
    l << QStringLiteral("AND CAB.TIPMOV IN (") + nomes.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  // Choosing none of the groups or all of them adds no condition. For the second case TotalGrupos
  // must be the number of groups offered, SEM GRUPO included if it is one of them.
  if (!o.Grupos.isEmpty() && o.Grupos.size() < o.TotalGrupos) {
    QStringList nomes;
    bool semGrupo = false;
    for (int i = 0; i < o.Grupos.size(); ++i) {
      const bool vazio = o.Grupos[i] == QLatin1String("SEM GRUPO");
      semGrupo = semGrupo || vazio;
      nomes << QStringLiteral(":%1GRUPO%2").arg(QLatin1String(prefixo)).arg(i);
      p << qMakePair(QStringLiteral("%1GRUPO%2").arg(QLatin1String(prefixo)).arg(i), Texto(vazio ? QString() : o.Grupos[i]));
    }
    // IN never matches a null, so SEM GRUPO needs its own IS NULL test. Because the operation type
    // comes by LEFT JOIN, that test also takes in notes whose type was not found. Choosing A and
    // SEM GRUPO out of five gives (TPO.GRUPO IS NULL OR TPO.GRUPO IN (:GRUPO0, :GRUPO1)).
    const QString lista = nomes.join(QStringLiteral(", "));
    l << (semGrupo ? QStringLiteral("AND (TPO.GRUPO IS NULL OR TPO.GRUPO IN (%1))").arg(lista)
                   : QStringLiteral("AND TPO.GRUPO IN (%1)").arg(lista));
  }
}

// The profile grade: the products of the partner's profile that he never
// moved in the selection, with zeros and blanks in the movement columns, so
// that both selects have the same columns.
void AcrescentaGrade(const TOpcoesProdutos& o, fichaFin::TSql& s) {
  // The same rule as in ExpressaoOrdem: the line form always has the seller's columns, the grouped
  // one only on request. If the two differ, the UNION has unequal column counts or the sort
  // numbers point at the wrong column.
  const bool vendedor = o.PorVendedor || !o.Agrupar;
  QString fim = QStringLiteral("  PRO.CODVOL AS CODVOLPRO") +
                (vendedor ? QStringLiteral(", 0 AS CODVEND, ' ' AS APELIDO") : QString()) + QStringLiteral(", PRO.NCM");
  // Each extra is a pair: the first text goes into the main select, the second into this one. They
  // are added in the same order, after PRO.NCM, so that they line up in the UNION.
  for (const auto& e : o.Extras) fim += QStringLiteral(", ") + e.second;
  // The rows are marked with kind 'G', which tells them from real movements. The parameter names
  // added here start with G or N to stay apart from those the main select has already bound.
  s.Linhas << QStringLiteral("UNION")
           << QStringLiteral("SELECT 'G' AS TIPMOV, 0.0 AS CODPARC, ' ' AS NOMEPARC, PRO.CODPROD * 1.0 AS CODPROD,")
           << QStringLiteral("  PRO.DESCRPROD, ' ' AS CONTROLE, PRO.CODVOL, 0.00 AS CODLOCALORIG, 0.00 AS NRONEG,")
           << QStringLiteral("  :GDTHOJE AS PRIMDTNEG, :GDTHOJE AS DTULTNEG, 0.00 AS SOMAQTD, 0.00 AS SOMAVALOR,")
           << QStringLiteral("  0.00 AS MINQTD, 0.00 AS MINVALOR, 0.00 AS MEDIAQTD, 0.00 AS MEDIAVALOR, 0.00 AS MAXQTD,")
           << QStringLiteral("  0.00 AS MAXVALOR, 0.00 AS SOMAVLRUNITDESC, 0.00 AS MEDIAVLRUNITDESC, 0.00 AS VLRIPI,")
           << QStringLiteral("  0.00 AS ALIQIPI, 0.00 AS CODTIPOPER, PRO.TIPCONTEST, PRO.REFERENCIA, PRO.REFFORN,") << fim
           << QStringLiteral("FROM TGFPRO PRO")
           << QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGFGRA G WHERE G.CODPROD = PRO.CODPROD AND G.CODTIPPARC = :GCODTIPPARC)")
           << QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFITE ITE")
           << QStringLiteral("  INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA")
           << QStringLiteral("  INNER JOIN TGFPAR PAR ON CAB.CODPARC = PAR.CODPARC")
           << QStringLiteral("  LEFT JOIN TGFTOP TPO ON CAB.CODTIPOPER = TPO.CODTIPOPER AND CAB.DHTIPOPER = TPO.DHALTER")
           << QStringLiteral("  WHERE ITE.CODPROD = PRO.CODPROD");
  // GDTHOJE is bound once and fills both date columns, so these rows carry the given day, or the
  // system's day when none was given, instead of a negotiation date.
  s.Params << qMakePair(QStringLiteral("GDTHOJE"), Dia(o.Hoje.isValid() ? o.Hoje : QDate::currentDate()))
           << qMakePair(QStringLiteral("GCODTIPPARC"), Inteiro(o.CodTipParc));
  if (o.DtInicio.isValid()) {
    s.Linhas << QStringLiteral("  AND CAB.DTNEG >= :GDATINI");
    s.Params << qMakePair(QStringLiteral("GDATINI"), Dia(o.DtInicio));
  }
  if (o.DtFim.isValid()) {
    s.Linhas << QStringLiteral("  AND CAB.DTNEG <= :GDATFIM");
    s.Params << qMakePair(QStringLiteral("GDATFIM"), Dia(o.DtFim));
  }
  // These conditions go inside the NOT EXISTS, which is still open. The partner condition below
  // closes its parenthesis in both branches, so a new condition on the movements must be added
  // before it.
  TiposEGrupos(o, "N", s.Linhas, s.Params);
  if (o.PorMatriz) {
    s.Linhas << QStringLiteral("  AND PAR.CODPARCMATRIZ = :GCODMATRIZ)");
    s.Params << qMakePair(QStringLiteral("GCODMATRIZ"), Inteiro(o.CodMatriz));
  } else {
    s.Linhas << QStringLiteral("  AND CAB.CODPARC = :GCODPARC)");
    s.Params << qMakePair(QStringLiteral("GCODPARC"), Inteiro(o.CodParc));
  }
  // The typed product narrows the grade too.
  if (o.CodProd != 0) {
    // Outside the subquery by now: this limits the products offered by the grade, not the
    // movements that exclude them.
    s.Linhas << QStringLiteral("AND PRO.CODPROD = :GCODPROD");
    s.Params << qMakePair(QStringLiteral("GCODPROD"), Inteiro(o.CodProd));
  }
}

}  // namespace fichaProdutosSql

namespace fichaProdutos {

using namespace fichaProdutosSql;

// Name shown, movement letter and a number that sets the sales kinds (1) and the purchase kinds
// (2) apart from the rest (0). Perfil has no letter, as it is no movement kind: SqlLista takes the
// profile as an option of its own.
const TTipoMovimento kTiposMovimento[18] = {
    {"Pedido de Venda", "P", 1},      {"Venda", "V", 1},
    {"Devolução de Venda", "D", 1},   {"Pedido de Compra", "O", 2},
    {"Compra", "C", 2},               {"Devolução de Compra", "E", 2},
    {"Produção", "F", 0},             {"Transferência", "T", 0},
    {"Pedido de Requisição", "J", 0}, {"Requisição", "Q", 0},
    {"Devolução de Requisição", "L", 0}, {"Pedido de Safra", "8", 0},
    {"Entrada de Safra", "N", 0},     {"Devolução de Safra", "3", 0},
    {"NF Depósito", "1", 0},          {"PD Devol. / Procuração / Warrant", "2", 0},
    {"Faturamento", "4", 0},          {"Perfil", "", 0},
};

// Puts the statement together in a fixed order: select, joins, conditions, GROUP BY, the grade's
// UNION and last the ORDER BY. Several steps append to the last line so far, so moving one changes
// which line gets the text. An empty choice of kinds is refused unless the profile is asked for.
TSql SqlLista(const TOpcoesProdutos& o) {
  if (o.TipMov.isEmpty() && !o.Perfil)
    throw Exception(QStringLiteral("É obrigatória a escolha de pelo menos um Tipo de Movimento."));
  TSql s;
  s.Linhas = o.Agrupar ? SelectAgrupado(o.PorVendedor) : SelectLinhas();
  // Appended to the last select line, which ends in PRO.NCM without a comma. This has to happen
  // before the FROM lines are added.
  for (const auto& e : o.Extras) s.Linhas.last() += QStringLiteral(", ") + e.first;
  s.Linhas << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("INNER JOIN TGFITE ITE ON CAB.NUNOTA = ITE.NUNOTA")
           << QStringLiteral("INNER JOIN VGFCAB VCA ON CAB.NUNOTA = VCA.NUNOTA")
           << QStringLiteral("INNER JOIN TGFPRO PRO ON ITE.CODPROD = PRO.CODPROD")
           << QStringLiteral("INNER JOIN TGFPAR PAR ON CAB.CODPARC = PAR.CODPARC")
           << QStringLiteral("LEFT JOIN TGFVEN VEN ON CAB.CODVEND = VEN.CODVEND")
           << QStringLiteral("LEFT JOIN TGFTOP TPO ON CAB.CODTIPOPER = TPO.CODTIPOPER AND CAB.DHTIPOPER = TPO.DHALTER")
           << QStringLiteral("WHERE 1 = 1") << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */")
           << QStringLiteral("/* FIM CERTIFICACAO */");
  // The line form divides by the quantity in MAXVALOR, so items with quantity zero must not reach
  // it.
  if (!o.Agrupar) s.Linhas << QStringLiteral("AND ITE.QTDNEG <> 0");
  if (o.CodUsuInc != 0) {
    s.Linhas << QStringLiteral("AND CAB.CODUSUINC = :CODUSUINC");
    s.Params << qMakePair(QStringLiteral("CODUSUINC"), Inteiro(o.CodUsuInc));
  }
  if (o.DtInicio.isValid()) {
    s.Linhas << QStringLiteral("AND CAB.DTNEG >= :DATINI");
    s.Params << qMakePair(QStringLiteral("DATINI"), Dia(o.DtInicio));
  }
  if (o.DtFim.isValid()) {
    s.Linhas << QStringLiteral("AND CAB.DTNEG <= :DATFIM");
    s.Params << qMakePair(QStringLiteral("DATFIM"), Dia(o.DtFim));
  }
  TiposEGrupos(o, "", s.Linhas, s.Params);
  if (o.CodProd != 0) {
    s.Linhas << QStringLiteral("AND ITE.CODPROD = :CODPROD");
    s.Params << qMakePair(QStringLiteral("CODPROD"), Inteiro(o.CodProd));
  }
  if (!o.Controle.isEmpty()) {
    s.Linhas << QStringLiteral("AND ITE.CONTROLE = :CONTROLE");
    s.Params << qMakePair(QStringLiteral("CONTROLE"), Texto(o.Controle));
  }
  // Zero is a location code like the others; a negative number means every location.
  if (o.CodLocal >= 0) {
    s.Linhas << QStringLiteral("AND ITE.CODLOCALORIG = :CODLOCAL");
    s.Params << qMakePair(QStringLiteral("CODLOCAL"), Inteiro(o.CodLocal));
  }
  // CodParc decides whether there is a partner condition at all. With CodParc 0 none is added,
  // even when PorMatriz is set.
  if (o.CodParc != 0) {
    if (o.PorMatriz) {
      s.Linhas << QStringLiteral("AND PAR.CODPARCMATRIZ = :CODMATRIZ");
      s.Params << qMakePair(QStringLiteral("CODMATRIZ"), Inteiro(o.CodMatriz));
    } else {
      s.Linhas << QStringLiteral("AND CAB.CODPARC = :CODPARC");
      s.Params << qMakePair(QStringLiteral("CODPARC"), Inteiro(o.CodParc));
    }
  }
  if (o.Agrupar)
    s.Linhas << QStringLiteral("GROUP BY CAB.TIPMOV, CAB.CODPARC, PAR.NOMEPARC, ITE.CODPROD, PRO.DESCRPROD, PRO.TIPCONTEST, "
                               "ITE.CODLOCALORIG, ITE.CONTROLE, PRO.CODVOL, PRO.REFERENCIA, PRO.REFFORN, PRO.NCM") +
                    (o.PorVendedor ? QStringLiteral(", CAB.CODVEND, VEN.APELIDO") : QString());
  // Extends the GROUP BY line just added with the first word of each extra: "ITE.AD_X AS ITEAD_X"
  // gives ITE.AD_X. An extra must therefore be a plain column without spaces before its alias.
  if (o.Agrupar)
    for (const auto& e : o.Extras) s.Linhas.last() += QStringLiteral(", ") + e.first.section(QLatin1Char(' '), 0, 0);
  // Needs a partner and its profile. It comes after the GROUP BY, which belongs to the first
  // select alone, and before the ORDER BY, which sorts the whole UNION.
  if (o.Perfil && o.CodTipParc != 0 && o.CodParc != 0) AcrescentaGrade(o, s);
  QStringList campos;
  // The alias after the last " AS ", found in capitals only. All the extras go in, in select
  // order, because ExpressaoOrdem works out a column number from the place in this list.
  for (const auto& e : o.Extras) campos << e.first.mid(e.first.lastIndexOf(QLatin1String(" AS ")) + 4).trimmed();
  const QString ordem = ExpressaoOrdem(o.Ordem, o.Agrupar, o.PorVendedor, o.ExtrasOrdem, campos);
  // The first negotiation date, column 10, breaks ties and is always ascending, since DESC applies
  // to the chosen column only. It is left out when it is the chosen column, so that no column is
  // named twice.
  s.Linhas << QStringLiteral("ORDER BY ") + ordem + (o.Ascendente ? QString() : QStringLiteral(" DESC")) +
                  (ordem == QLatin1String("10") ? QString() : QStringLiteral(", 10"));
  return s;
}

// One row for each day and stock direction, from the start date on; SomaMensal adds such rows up
// by month. The value is the unit price times the quantity less the discount, not the net value of
// the list.
TSql SqlGiro(const TOpcoesProdutos& o, qint64 codProd, const QDate& inicio) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT CAB.DTNEG, ITE.ATUALESTOQUE, SUM(ITE.QTDNEG) AS QTDNEG,")
           << QStringLiteral("  SUM((ITE.VLRUNIT * ITE.QTDNEG) - COALESCE(ITE.VLRDESC, 0)) AS VLRNEG")
           << QStringLiteral("FROM TGFCAB CAB") << QStringLiteral("INNER JOIN TGFITE ITE ON CAB.NUNOTA = ITE.NUNOTA")
           << QStringLiteral("LEFT JOIN TGFTOP TPO ON CAB.CODTIPOPER = TPO.CODTIPOPER AND CAB.DHTIPOPER = TPO.DHALTER")
           << QStringLiteral("WHERE CAB.DTNEG >= :DTINI") << QStringLiteral("AND ITE.CODPROD = :CODPRODGIRO")
           << (o.DirecaoGiro == 1    ? QStringLiteral("AND ITE.ATUALESTOQUE = 1")
               : o.DirecaoGiro == -1 ? QStringLiteral("AND ITE.ATUALESTOQUE = -1")
               : o.DirecaoGiro == 2  ? QStringLiteral("AND ITE.ATUALESTOQUE <> ITE.ATUALESTOQUE")
                                     : QStringLiteral("AND ITE.ATUALESTOQUE <> 0"))
           << QStringLiteral("/* INICIO CERTIFICACAO TGFCAB=CAB */")
           << QStringLiteral("/* FIM CERTIFICACAO */");
  s.Params << qMakePair(QStringLiteral("DTINI"), Dia(inicio)) << qMakePair(QStringLiteral("CODPRODGIRO"), Inteiro(codProd));
  // The turnover ends on the final date, as its window says.
  if (o.DtFim.isValid()) {
    s.Linhas << QStringLiteral("AND CAB.DTNEG <= :DTFIMGIRO");
    s.Params << qMakePair(QStringLiteral("DTFIMGIRO"), Dia(o.DtFim));
  }
  if (o.CodUsuInc != 0) {
    s.Linhas << QStringLiteral("AND CAB.CODUSUINC = :CODUSUINC");
    s.Params << qMakePair(QStringLiteral("CODUSUINC"), Inteiro(o.CodUsuInc));
  }
  TiposEGrupos(o, "G", s.Linhas, s.Params);
  if (!o.Controle.isEmpty()) {
    s.Linhas << QStringLiteral("AND ITE.CONTROLE = :CONTROLE");
    s.Params << qMakePair(QStringLiteral("CONTROLE"), Texto(o.Controle));
  }
  if (o.CodLocal >= 0) {
    s.Linhas << QStringLiteral("AND ITE.CODLOCALORIG = :CODLOCAL");
    s.Params << qMakePair(QStringLiteral("CODLOCAL"), Inteiro(o.CodLocal));
  }
  if (o.CodParc != 0) {
    s.Linhas << QStringLiteral("AND CAB.CODPARC = :CODPARC");
    s.Params << qMakePair(QStringLiteral("CODPARC"), Inteiro(o.CodParc));
  }
  // Must stay last, as all the optional conditions above belong to the WHERE.
  s.Linhas << QStringLiteral("GROUP BY CAB.DTNEG, ITE.ATUALESTOQUE");
  return s;
}

// Each flag lets in one class of stock: pp type P without a partner, pt type P with a partner, tp
// type T. A row with no type comes in with either pp or pt. With all three off the query returns
// nothing.
TSql SqlEstoque(qint64 codProd, bool pp, bool pt, bool tp) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT EST.CODEMP, EMP.NOMEFANTASIA AS NOMEEMP, EST.CODLOCAL, LOC.DESCRLOCAL AS NOMELOCAL,")
           << QStringLiteral("  EST.CONTROLE, EST.ESTOQUE, EST.RESERVADO, EST.ESTOQUE - EST.RESERVADO AS DISPONIVEL,")
           << QStringLiteral("  EST.ESTMIN, EST.ESTMAX, EST.ATIVO,")
           << QStringLiteral("  CASE WHEN EST.TIPO = 'T' THEN 'Terceiros' ELSE 'Próprio' END AS TIPO,")
           << QStringLiteral("  CASE WHEN EST.CODPARC <> 0 AND EST.TIPO = 'P' THEN 'Terceiros' ELSE 'Próprio' END AS PODER")
           << QStringLiteral("FROM TGFEST EST") << QStringLiteral("LEFT JOIN TSIEMP EMP ON EST.CODEMP = EMP.CODEMP")
           << QStringLiteral("LEFT JOIN TGFLOC LOC ON EST.CODLOCAL = LOC.CODLOCAL")
           << QStringLiteral("WHERE EST.CODPROD = :CODPROD")
           << QStringLiteral("AND ((:PP = 'S' AND (EST.TIPO IS NULL OR (EST.TIPO = 'P' AND COALESCE(EST.CODPARC, 0) = 0)))")
           << QStringLiteral("  OR (:PT = 'S' AND (EST.TIPO IS NULL OR (EST.TIPO = 'P' AND COALESCE(EST.CODPARC, 0) <> 0)))")
           << QStringLiteral("  OR (:TP = 'S' AND EST.TIPO = 'T'))") << QStringLiteral("ORDER BY EST.CODEMP, EST.CODLOCAL, EST.CONTROLE");
  // The flags are bound as S or N and compared inside the SQL, so the text of the statement is the
  // same for every combination.
  const auto sn = [](bool v) { return Texto(v ? QStringLiteral("S") : QStringLiteral("N")); };
  s.Params << qMakePair(QStringLiteral("CODPROD"), Inteiro(codProd)) << qMakePair(QStringLiteral("PP"), sn(pp))
           << qMakePair(QStringLiteral("PT"), sn(pt)) << qMakePair(QStringLiteral("TP"), sn(tp));
  return s;
}

// The average price, weighted by quantity, on the last day before the given one that has a
// matching item. With 10 units at 2.00 and 30 at 4.00 on that day it gives 140 / 40 = 3.50. A
// codParc of 0 takes every partner.
TSql SqlPrecoAnterior(qint64 codProd, const QString& tipMov, qint64 codParc, const QDate& antes) {
  TSql s;
  // Used twice, outside and inside the subquery, so that the latest day is sought among the very
  // items that are averaged. The subquery declares CAB and ITE again, so there the names mean its
  // own tables.
  const QString cond = QStringLiteral(
      "ITE.CODPROD = :CODPROD AND ITE.QTDNEG <> 0 AND CAB.DTNEG < :DTANT AND CAB.TIPMOV = :TIPMOV AND "
      "(:CODPARC = 0 OR CAB.CODPARC = :CODPARC)");
  // The HAVING drops the result when the quantities cancel out, which would divide by zero, and
  // also when nothing matched, where the sum is null. The caller then gets no row instead of a
  // null price.
  s.Linhas << QStringLiteral("SELECT SUM(ITE.QTDNEG * ITE.VLRUNIT) / SUM(ITE.QTDNEG) AS VLRANT")
           << QStringLiteral("FROM TGFCAB CAB INNER JOIN TGFITE ITE ON CAB.NUNOTA = ITE.NUNOTA") << QStringLiteral("WHERE ") + cond
           << QStringLiteral("AND CAB.DTNEG = (SELECT MAX(CAB.DTNEG) FROM TGFCAB CAB INNER JOIN TGFITE ITE ON "
                             "CAB.NUNOTA = ITE.NUNOTA WHERE ") + cond + QLatin1Char(')')
           << QStringLiteral("HAVING SUM(ITE.QTDNEG) <> 0");
  s.Params << qMakePair(QStringLiteral("CODPROD"), Inteiro(codProd)) << qMakePair(QStringLiteral("DTANT"), Dia(antes))
           << qMakePair(QStringLiteral("TIPMOV"), Texto(tipMov)) << qMakePair(QStringLiteral("CODPARC"), Inteiro(codParc));
  return s;
}

// The month of the end date counts as one of the months: an end on 15 March with 3 months starts
// on 1 January. Fewer than one month is taken as one. An invalid end date gives an invalid start.
QDate InicioGiro(const QDate& fim, int meses) {
  const QDate primeiro(fim.year(), fim.month(), 1);
  return primeiro.addMonths(-(qMax(meses, 1) - 1));
}

// Adds the daily rows up by month and direction. Months without movement get no entry, so the
// result may have gaps.
QList<TMes> SomaMensal(const QList<TLinhaGiro>& linhas) {
  // Entries (1) first, then exits; newest month first within each.
  std::map<std::pair<int, qint64>, TMes> meses;
  for (const TLinhaGiro& l : linhas) {
    const QDate mes(l.Dia.year(), l.Dia.month(), 1);
    // The map's order is the order of the result: 0 puts entries before exits, and the negated day
    // number puts later months first. All days of a month share the key of its first day. A
    // direction other than 1 counts as an exit.
    TMes& m = meses[{l.AtualEstoque == 1 ? 0 : 1, -mes.toJulianDay()}];
    m.Mes = mes;
    m.AtualEstoque = l.AtualEstoque == 1 ? 1 : -1;
    m.Qtd += l.Qtd;
    m.Valor += l.Valor;
  }
  QList<TMes> r;
  for (const auto& [chave, m] : meses) r << m;
  return r;
}

// The change in percent to two places: 110 against 100 gives 10, and 90 gives -10. Without a
// previous value there is nothing to divide by, and a default Decimal comes back.
num::Decimal Variacao(num::Decimal valor, num::Decimal anterior) {
  if (anterior.Zero()) return {};
  return ((valor / anterior - num::Decimal::Inteiro(1)) * num::Decimal::Inteiro(100)).Arredonda(2);
}

// Accepts a column only if it is in the fixed list or among the sortable extras, ignoring case and
// outer spaces, and returns it in capitals; anything else becomes TIPMOV. The grouping makes no
// difference to the choice.
QString OrdemValida(const QString& coluna, bool agrupado, const QStringList& extras) {
  static const QStringList colunas{
      QStringLiteral("TIPMOV"),     QStringLiteral("CODPARC"),       QStringLiteral("NOMEPARC"),    QStringLiteral("CODPROD"),
      QStringLiteral("DESCRPROD"),  QStringLiteral("CONTROLE"),      QStringLiteral("CODVOL"),      QStringLiteral("CODLOCALORIG"),
      QStringLiteral("NRONEG"),     QStringLiteral("PRIMDTNEG"),     QStringLiteral("DTULTNEG"),    QStringLiteral("SOMAQTD"),
      QStringLiteral("SOMAVALOR"),  QStringLiteral("MINQTD"),        QStringLiteral("MINVALOR"),    QStringLiteral("MEDIAQTD"),
      QStringLiteral("MEDIAVALOR"), QStringLiteral("MAXQTD"),        QStringLiteral("MAXVALOR"),    QStringLiteral("SOMAVLRUNITDESC"),
      QStringLiteral("MEDIAVLRUNITDESC"), QStringLiteral("ALIQIPI"), QStringLiteral("CODTIPOPER"), QStringLiteral("REFERENCIA"),
      QStringLiteral("REFFORN"),    QStringLiteral("APELIDO"),       QStringLiteral("NCM")};
  const QString c = coluna.trimmed().toUpper();
  if (colunas.contains(c)) return c;
  for (const QString& e : extras)
    if (e.compare(c, Qt::CaseInsensitive) == 0) return c;
  Q_UNUSED(agrupado);
  return QStringLiteral("TIPMOV");
}

// Returns a column number and never the text received, so nothing typed reaches the ORDER BY, and
// the same number serves both sides of the UNION. A change in the select lists must be repeated
// here.
QString ExpressaoOrdem(const QString& coluna, bool agrupado, bool porVendedor, const QStringList& extras,
                       const QStringList& campos) {
  // The list's columns by their place in the select list (the same in both
  // forms; the seller's two columns only when they are listed).
  static const QStringList ordem{
      QStringLiteral("TIPMOV"),    QStringLiteral("CODPARC"),        QStringLiteral("NOMEPARC"),     QStringLiteral("CODPROD"),
      QStringLiteral("DESCRPROD"), QStringLiteral("CONTROLE"),       QStringLiteral("CODVOL"),       QStringLiteral("CODLOCALORIG"),
      QStringLiteral("NRONEG"),    QStringLiteral("PRIMDTNEG"),      QStringLiteral("DTULTNEG"),     QStringLiteral("SOMAQTD"),
      QStringLiteral("SOMAVALOR"), QStringLiteral("MINQTD"),         QStringLiteral("MINVALOR"),     QStringLiteral("MEDIAQTD"),
      QStringLiteral("MEDIAVALOR"), QStringLiteral("MAXQTD"),        QStringLiteral("MAXVALOR"),     QStringLiteral("SOMAVLRUNITDESC"),
      QStringLiteral("MEDIAVLRUNITDESC"), QStringLiteral("VLRIPI"),  QStringLiteral("ALIQIPI"),      QStringLiteral("CODTIPOPER"),
      QStringLiteral("TIPCONTEST"), QStringLiteral("REFERENCIA"),    QStringLiteral("REFFORN"),      QStringLiteral("CODVOLPRO")};
  // extras says which extra columns may be sorted by, while campos lists all those selected, in
  // order, and gives their place.
  const QString c = OrdemValida(coluna, agrupado, extras);
  const bool vendedor = porVendedor || !agrupado;
  // indexOf gives -1 for a name not in the list, so pos becomes 0 and the steps below still have
  // to find it.
  int pos = static_cast<int>(ordem.indexOf(c)) + 1;
  // The first 28 columns are the same in all forms. With the seller, CODVEND is 29, APELIDO 30 and
  // NCM 31; without, NCM moves up to 29 and a sort by APELIDO falls back to column 1.
  if (c == QLatin1String("APELIDO")) pos = vendedor ? 30 : 1;
  if (c == QLatin1String("NCM")) pos = vendedor ? 31 : 29;
  // The extras follow NCM, from 32 with the seller and from 30 without: the second extra of a
  // grouped list without seller is 30 + 1 = 31. The loop is skipped when a place has been found
  // already.
  for (int i = 0; pos <= 0 && i < campos.size(); ++i)
    if (campos[i].compare(c, Qt::CaseInsensitive) == 0) pos = (vendedor ? 32 : 30) + i;
  return QString::number(pos > 0 ? pos : 1);
}

// ---- the lot input -------------------------------------------------------------------------

TControleProduto ControleDoProduto(const QString& tipContEst, const QString& titContEst, bool temProduto) {
  const QString tipo = tipContEst.trimmed().toUpper();
  const QString titulo = titContEst.trimmed();
  const QString controle = QStringLiteral("Controle:");
  if (!temProduto) return {TEditorControle::Texto, controle};
  if (tipo == QLatin1String("L")) return {TEditorControle::Texto, QStringLiteral("Lote:")};
  if (tipo == QLatin1String("I")) return {TEditorControle::Texto, titulo.isEmpty() ? controle : titulo + QLatin1Char(':')};
  if (tipo == QLatin1String("P")) return {TEditorControle::Parceiro, QStringLiteral("Parceiros:")};
  if (tipo == QLatin1String("S")) return {TEditorControle::Lista, titulo.isEmpty() ? controle : titulo + QLatin1Char(':')};
  if (tipo == QLatin1String("V")) return {TEditorControle::Data, QStringLiteral("Data:")};
  // N, an empty kind or one not known: the product has no lots.
  return {TEditorControle::Desabilitado, controle};
}

// Text left in a disabled editor does not count. The empty result makes SqlLista and SqlGiro leave
// out their lot condition.
QString ControleUsado(TEditorControle editor, const QString& texto) {
  return editor == TEditorControle::Desabilitado ? QString() : texto.trimmed();
}

// The attributes of one lot at one location, each with its type from TCIEST, matched by product
// and title. An attribute without a type row there is not returned. The same title may come once
// for each company, which is why the company leads the order.
TSql SqlAtributosLote(qint64 codProd, qint64 codLocal, const QString& controle) {
  TSql s;
  s.Linhas << QStringLiteral("SELECT LOT.TITULO, EST.TIPO, LOT.LOGICO, LOT.NUMERO, LOT.INTEIRO, LOT.DATA, LOT.TEXTO, LOT.CODEMP")
           << QStringLiteral("FROM TGFLOT LOT INNER JOIN TCIEST EST ON EST.CODPROD = LOT.CODPROD AND EST.TITULO = LOT.TITULO")
           << QStringLiteral("WHERE LOT.CODPROD = :CODPROD AND LOT.CODLOCAL = :CODLOCAL AND LOT.CONTROLE = :CONTROLE")
           << QStringLiteral("ORDER BY LOT.CODEMP, LOT.TITULO");
  s.Params << qMakePair(QStringLiteral("CODPROD"), Inteiro(codProd)) << qMakePair(QStringLiteral("CODLOCAL"), Inteiro(codLocal))
           << qMakePair(QStringLiteral("CONTROLE"), Texto(controle));
  return s;
}

// One line for the lot and one for each attribute, as title=value. An attribute without a value
// keeps its line with nothing after the equals sign. The type decides the format, and an unknown
// type is shown as plain text.
QString DicaLote(const QString& controle, const QList<TAtributoLote>& atributos) {
  QStringList l{QStringLiteral("Lote=") + controle.trimmed()};
  for (const TAtributoLote& a : atributos) {
    const QString tipo = a.Tipo.trimmed().toUpper();
    QString v;
    if (!a.Valor.isValid() || a.Valor.isNull()) {
      v.clear();
    } else if (tipo == QLatin1String("I")) {
      v = QString::number(a.Valor.toLongLong());
    } else if (tipo == QLatin1String("L")) {
      // Only a capital S reads as yes; any other value, an empty text included, shows as Não.
      v = a.Valor.toString().trimmed() == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não");
    } else if (tipo == QLatin1String("N")) {
      v = os::FormatFloat(QStringLiteral("0.####"), a.Valor.toDouble());
    } else if (tipo == QLatin1String("D")) {
      // The value may come as a date or as text. For text the first ten characters are read as an
      // ISO date, which drops a time part, and if that fails too the text is shown as it came.
      QDate d = a.Valor.toDate();
      if (!d.isValid()) d = QDate::fromString(a.Valor.toString().left(10), Qt::ISODate);
      v = d.isValid() ? os::DateToStr(os::FromQDate(d)) : a.Valor.toString().trimmed();
    } else {
      v = a.Valor.toString().trimmed();
    }
    l << a.Titulo.trimmed() + QLatin1Char('=') + v;
  }
  return l.join(QLatin1Char('\n'));
}

}  // namespace fichaProdutos
