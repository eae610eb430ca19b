// The items a billing group bills: the typed selection turned into a
// condition on TGFITE with bound values, the item query of each group (per
// dialect: our engines share the portable text; the others keep their own
// expressions), and the statements that close pending items after billing.
#include "base/DmTSI.h"
#include "base/sqltexto.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/consultaMotor.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoSelecao {


// Text values are bound as strings and every other type goes through toLongLong, so these lists
// must hold only text and whole numbers: a date or a fraction would not survive the conversion.
// The name of each pair must be the placeholder written in the statement, without the colon.
void Vincula(db::Query& q, const QList<QPair<QString, QVariant>>& b) {
  for (const auto& [nome, valor] : b) {
    if (valor.typeId() == QMetaType::QString)
      q.ParamByName(nome).SetAsString(valor.toString());
    else
      q.ParamByName(nome).SetAsInteger(valor.toLongLong());
  }
}

// The lines of the kit-parent key sub-select after its key expression.
const QStringList kLinhasPai{QStringLiteral("FROM TGFVAR VAR"),
                             QStringLiteral(", TGFITE PAI"),
                             QStringLiteral("WHERE VAR.NUNOTA = TGFITE.NUNOTA"),
                             QStringLiteral("AND VAR.SEQUENCIA = TGFITE.SEQUENCIA"),
                             QStringLiteral("AND VAR.NUNOTAORIG = TGFITE.NUNOTA"),
                             QStringLiteral("AND PAI.NUNOTA = VAR.NUNOTAORIG"),
                             QStringLiteral("AND PAI.SEQUENCIA = VAR.SEQUENCIAORIG )")};

// The origin-letter, pending, extra-condition and purchase-request filters
// of the item query (the closing-lot filter only in the item query).
void FiltrosOrigem(const TdmFaturamento& f, TSQLFat& r, const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                   const QList<TFiltroItem>& filtros, bool fechaLote) {
  QStringList& l = r.Linhas;
  // This flag lifts two tests together, the PENDENTE mark of origins P and O and the open-balance
  // test further down; lifting only one would still drop items that were already served.
  const bool ignora = selecao.IgnoraAtendidos;
  if (tipoOrigem == QLatin1String("P") || tipoOrigem == QLatin1String("O")) {
    if (f.ModuloGarantia) l << QStringLiteral("AND NOT EXISTS( SELECT 1 FROM TGFGAR WHERE CODGAR = TGFITE.CODPROD )");
    if (!ignora) l << QStringLiteral("AND TGFITE.PENDENTE = 'S'");
    if (f.Param.InibeSelecUsoPD) l << QStringLiteral("AND TGFITE.USOPROD <> 'D'");
  }
  // For origin V an item of use D stays only when it carries a quantity of its own; a D item with
  // quantity 0 is left out.
  if (tipoOrigem == QLatin1String("V")) l << QStringLiteral("AND (TGFITE.USOPROD <> 'D' OR TGFITE.QTDNEG <> 0)");
  if (fechaLote && f.Param.TopFechaLote.contains(f.CodTipOperOrigem)) l << QStringLiteral("AND (TGFITE.USOPROD <> 'M')");
  // Keeps items with an open balance. Quantity 10 with 3 delivered and 2 checked leaves 5 and
  // stays; 10 with 4 and 6 leaves 0 and is left out. ABS makes negative quantities count the same
  // way, and COALESCE keeps a null from turning the whole test unknown, which would drop the item.
  // A WMS selection skips the test.
  if (!ignora && !selecao.WMS)
    l << QStringLiteral(
        "AND (ABS(TGFITE.QTDNEG) - ABS(COALESCE(TGFITE.QTDENTREGUE, 0)) - COALESCE(TGFITE.QTDCONFERIDA, 0)) > 0");
  // TextoFiltro writes the same placeholder, USOPRODSEP, for each separation-use filter, so the
  // value is bound once and comes from the first such filter. Filters of this kind with different
  // uses cannot share one statement.
  bool usoSep = false;
  for (const TFiltroItem& filtro : filtros) {
    l << QStringLiteral("AND ") + TdmFaturamento::TextoFiltro(filtro);
    if (filtro.Tipo == TFiltroItemFat::UsoSeparacao && !usoSep) {
      r.Binds.append({QStringLiteral("USOPRODSEP"), QString(filtro.Uso)});
      usoSep = true;
    }
  }
  // A null SOLCOMPRA counts as N. Unless purchase requests are being billed, items marked
  // otherwise stay out.
  if (!f.FaturandoSolCompra) l << QStringLiteral("AND (TGFITE.SOLCOMPRA IS NULL OR TGFITE.SOLCOMPRA = 'N')");
}

// The company fixed by the caller, when the TOP lists ask for it.
void FiltroEmpresa(const TdmFaturamento& f, TSQLFat& r) {
  // A company of 0 means that none was fixed, and then neither the line nor the bind is added.
  // Text and bind must be added together, since a placeholder without a value, or a value without
  // its placeholder, breaks the statement.
  if ((ParamComerciais.TemTOPSPdSemPFat || (ParamComerciais.HabFLV && ParamComerciais.TemTOPSPedFatFLV)) &&
      f.CodEmpFaturamento != 0) {
    r.Linhas << QStringLiteral("AND TGFITE.CODEMP = :CODEMPFAT");
    r.Binds.append({QStringLiteral("CODEMPFAT"), static_cast<qint64>(f.CodEmpFaturamento)});
  }
}

// The items of the production lot being billed (sales orders).
void FiltroLoteProducao(TSQLFat& r, const TSelecaoFaturamento& selecao, const QString& tipoOrigem) {
  // This guard also protects the dereference of LoteProducao below: the optional value is read
  // only when it is present.
  if (tipoOrigem != QLatin1String("P") || !selecao.LoteProducao) return;
  r.Linhas << QStringLiteral(
      "AND EXISTS ( SELECT 1 FROM TGFPES WHERE TGFPES.CONTROLE = TGFITE.CONTROLE  AND TGFITE.CODPROD = "
      "TGFPES.CODPROD AND TGFPES.LOTEPRODUCAO = :LOTEPRODUCAO)");
  r.Binds.append({QStringLiteral("LOTEPRODUCAO"), *selecao.LoteProducao});
}

}  // namespace dmFaturamentoSelecao
}  // namespace

// Turns the selection into one condition on the given table and appends its values to binds. The
// orders and the goods check each give a part, and both must hold when both are given. The text
// has no leading WHERE or AND, and binds is only added to, so the caller can already have values
// in it. The table name goes into the text as it is and must be the name or alias used in the
// statement.
QString TdmFaturamento::CondicaoItens(const TSelecaoFaturamento& selecao, QList<QPair<QString, QVariant>>& binds,
                                      const QString& tabela) {
  QStringList partes;
  QList<qint64> notas;
  for (qint64 n : selecao.NuNotas) {
    if (n <= 0) throw Exception(QStringLiteral("Número único inválido na seleção do faturamento: %1.").arg(n));
    // Repeated orders are dropped here, so the size test below sees distinct numbers: a list of 10
    // and 10 becomes the single order 10 and takes the plain equality.
    if (!notas.contains(n)) notas << n;
  }
  // With a goods check even a single order takes the list form; the equality is kept for one order
  // and nothing else.
  if (notas.size() == 1 && !selecao.NuConf) {
    partes << tabela + QStringLiteral(".NUNOTA = :NUNOTA");
    binds.append({QStringLiteral("NUNOTA"), notas.first()});
  } else if (!notas.isEmpty()) {
    // The helper returns the text together with the names and values it used, so both must be
    // taken over as a pair.
    const TCondicaoCodigos c = CondicaoListaCodigos(tabela + QStringLiteral(".NUNOTA"), notas, QStringLiteral("NUNOTA"));
    for (const auto& [nome, valor] : c.Valores) binds.append({nome, valor});
    partes << c.Texto;
  }
  if (selecao.NuConf) {
    if (*selecao.NuConf <= 0)
      throw Exception(QStringLiteral("Conferência inválida na seleção do faturamento: %1.").arg(*selecao.NuConf));
    // On TGFITE the check is matched by order and sequence, so only the items that were checked
    // pass. Other tables are matched by order number alone, so one checked item is enough to
    // select its whole order.
    if (tabela == QLatin1String("TGFITE"))
      partes << QStringLiteral(
          "EXISTS (SELECT 1 FROM TGFCOI WHERE TGFCOI.NUCONF = :NUCONF AND TGFCOI.NUNOTAORIG = TGFITE.NUNOTA"
          " AND TGFCOI.SEQUENCIAORIG = TGFITE.SEQUENCIA)");
    else
      partes << tabela + QStringLiteral(".NUNOTA IN (SELECT TGFCOI.NUNOTAORIG FROM TGFCOI WHERE TGFCOI.NUCONF = :NUCONF)");
    binds.append({QStringLiteral("NUCONF"), *selecao.NuConf});
  }
  // An empty selection must stop here. The same text also feeds the UPDATE statements below, and
  // an empty condition would leave them with no limit on the orders they touch.
  if (partes.isEmpty()) throw Exception(QStringLiteral("ERRO: Nenhuma indicação para selecionar notas para faturamento."));
  return partes.join(QStringLiteral(" AND "));
}

// Returns a copy in which the current group's orders replace the selected ones, while the goods
// check, the WMS flag and the other options stay. Without a group, or when the group has no order
// list, the selection comes back unchanged and FiltroParceiroGrupo alone narrows it.
TSelecaoFaturamento TdmFaturamento::SelecaoDoGrupo(const TSelecaoFaturamento& selecao) const {
  if (!GrupoAtual || PedidosGrupoAtual.isEmpty()) return selecao;
  TSelecaoFaturamento s = selecao;
  s.NuNotas = PedidosGrupoAtual;
  return s;
}

// The raw list is counted, before CondicaoItens removes repeats, so the same order given twice
// goes through the groups. When this returns true, callers may take NuNotas.first() without
// testing for an empty list.
bool TdmFaturamento::ModoPedidoUnico(const TSelecaoFaturamento& selecao) const {
  // A goods check or several orders always go through the partner groups.
  return !selecao.NuConf && selecao.NuNotas.size() == 1;
}

// Gives the bare test; FiltrosOrigem puts the AND before it. The separation-use text holds a
// placeholder that the caller has to bind. The including forms need no COALESCE, because a null
// never equals the wanted value and so fails the test anyway.
QString TdmFaturamento::TextoFiltro(const TFiltroItem& f) {
  // An item without use or CFOP is none of the filtered kinds: the
  // exclusions keep it.
  const bool x = f.Exclui;
  switch (f.Tipo) {
    case TFiltroItemFat::BrindeNF:
      return x ? QStringLiteral("COALESCE(TGFITE.USOPROD, ' ') <> 'F'") : QStringLiteral("TGFITE.USOPROD = 'F'");
    case TFiltroItemFat::Brinde:
      return x ? QStringLiteral("COALESCE(TGFITE.USOPROD, ' ') <> 'B'") : QStringLiteral("TGFITE.USOPROD = 'B'");
    case TFiltroItemFat::Consignacao:
      return x ? QStringLiteral("COALESCE(TGFITE.CODCFO, 0) <> 9999") : QStringLiteral("TGFITE.CODCFO = 9999");
    case TFiltroItemFat::UsoSeparacao:
      return x ? QStringLiteral("COALESCE(TGFITE.USOPROD, ' ') <> :USOPRODSEP")
               : QStringLiteral("TGFITE.USOPROD = :USOPRODSEP");
    case TFiltroItemFat::Tabaco:
      // Both forms look the product up in TGFPRO, so an item whose product is not found there
      // passes neither the filter nor its exclusion. A null GRUPOICMS counts as not being group 1.
      return x ? QStringLiteral(
                     "EXISTS (SELECT 1 FROM TGFPRO PRO WHERE PRO.CODPROD = TGFITE.CODPROD"
                     " AND (PRO.GRUPOICMS <> 1 OR PRO.GRUPOICMS IS NULL))")
               : QStringLiteral(
                     "EXISTS (SELECT 1 FROM TGFPRO PRO WHERE PRO.CODPROD = TGFITE.CODPROD AND PRO.GRUPOICMS = 1)");
  }
  // A new filter kind needs its own case above: this empty text would leave a bare AND in the
  // statement.
  return {};
}

// Builds the text key of the parent item: product 15, place 3 and control A give 15-3-A. The item
// query returns it as PRODUTO_PAI and SQLSomaItens2 compares it with the :PRODUTO_PAI parameter,
// so both must use this same expression. The alias PAI comes from kLinhasPai, which also closes
// the parenthesis that the caller opens before SELECT.
QString TdmFaturamento::ExprChavePai(TDialetoFat d) {
  switch (d) {
    case TDialetoFat::Oracle:
      return QStringLiteral("TO_CHAR(PAI.CODPROD) || '-' || TO_CHAR(PAI.CODLOCALORIG) || '-' || PAI.CONTROLE");
    case TDialetoFat::SQLServer:
      return QStringLiteral(
          "CAST(PAI.CODPROD AS VARCHAR) + '-' + CAST(PAI.CODLOCALORIG AS VARCHAR) + '-' + PAI.CONTROLE");
    case TDialetoFat::Portavel:
      break;
  }
  return QStringLiteral(
      "CAST(PAI.CODPROD AS VARCHAR(20)) || '-' || CAST(PAI.CODLOCALORIG AS VARCHAR(20)) || '-' || PAI.CONTROLE");
}

// This is the ELSE branch of PRODUTO_PAI. The product code is turned into text because the other
// branch is the text key of the parent, and both branches of a CASE need compatible types.
QString TdmFaturamento::ExprProdutoTexto(TDialetoFat d) {
  switch (d) {
    case TDialetoFat::Oracle:
      return QStringLiteral("TO_CHAR(TGFITE.CODPROD)");
    case TDialetoFat::SQLServer:
      return QStringLiteral("CAST(TGFITE.CODPROD AS VARCHAR)");
    case TDialetoFat::Portavel:
      break;
  }
  return QStringLiteral("CAST(TGFITE.CODPROD AS VARCHAR(20))");
}

// A SUM over no rows is null, so an item without WMS rows would have no value; the null function
// of each dialect turns that into 0.
QString TdmFaturamento::ExprQtdWMS(TDialetoFat d) {
  const QString f = d == TDialetoFat::Oracle      ? QStringLiteral("NVL")
                    : d == TDialetoFat::SQLServer ? QStringLiteral("ISNULL")
                                                  : QStringLiteral("COALESCE");
  return QStringLiteral(
             "(SELECT %1(SUM(WITE.QTDWMS),0) FROM TGWITE WITE WHERE TGFITE.NUNOTA = WITE.NUNOTA"
             " AND TGFITE.SEQUENCIA = WITE.SEQNOTA) AS QTDSEPWMS")
      .arg(f);
}

// A sort key that puts items whose net value is zero before those with a positive one: 100 less a
// discount of 100 gives 0, 100 less 20 gives 1. The trailing comma belongs to the text, because
// the caller always adds another key after it.
QString TdmFaturamento::ExprSinalValor(TDialetoFat d) {
  if (d == TDialetoFat::Oracle) return QStringLiteral("SIGN(VLRTOT - VLRDESC - VLRREPRED),");
  return QStringLiteral("CASE WHEN (VLRTOT - VLRDESC - VLRREPRED) = 0 THEN 0 ELSE 1 END,");
}

// Limits the items to orders of the current group through TGFCAB. Grouping by PorParceiroDiv
// compares the group's partner with CODPARCDIV of the order's company, the other groupings with
// the order's own partner; every grouping except PorParceiro also requires the sale type. The
// EXISTS opened in the first line is closed by the last one, so new conditions go between them.
void TdmFaturamento::FiltroParceiroGrupo(TSQLFat& sql) const {
  if (!GrupoAtual) return;
  sql.Linhas << QStringLiteral("AND EXISTS ( SELECT 1 FROM TGFCAB CAB WHERE CAB.NUNOTA = TGFITE.NUNOTA");
  if (Agrupamento == TAgrupamentoFat::PorParceiroDiv)
    sql.Linhas << QStringLiteral(
        " AND EXISTS (SELECT 1 FROM TSIEMP EMP WHERE EMP.CODEMP = CAB.CODEMP AND EMP.CODPARCDIV = :CODPARC_GRUPO)");
  else
    sql.Linhas << QStringLiteral(" AND CAB.CODPARC = :CODPARC_GRUPO");
  sql.Binds.append({QStringLiteral("CODPARC_GRUPO"), GrupoAtual->CodParc});
  if (Agrupamento != TAgrupamentoFat::PorParceiro) {
    sql.Linhas << QStringLiteral("  AND CAB.CODTIPVENDA = :CODTIPVENDA_GRUPO");
    sql.Binds.append({QStringLiteral("CODTIPVENDA_GRUPO"), GrupoAtual->CodTipVenda});
  }
  sql.Linhas << QStringLiteral(")");
}

// Only builds the text and its binds; MontaSelecaoItens runs them. Single-order mode reads the
// items of one order directly, while group mode adds PRODUTO_PAI as the first column and takes its
// condition from CondicaoItens. Both then share the filters and the ordering, so every filter line
// starts with AND and relies on a WHERE being there already.
TSQLFat TdmFaturamento::SQLSelecaoItens(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                                        const QList<TFiltroItem>& filtros, TDialetoFat dialeto) const {
  TSQLFat r;
  QStringList& l = r.Linhas;
  const bool unico = ModoPedidoUnico(selecao);
  const bool wms = selecao.WMS;
  const bool deposito = tipoOrigem == QLatin1String("1");
  // MAX(1) gives 1 when the order has at least one TOTREC row and null when it has none, which
  // becomes 0. The aliases TemReceituario and CODPRODIND are used again in the ORDER BY below, so
  // they must be renamed in both places.
  const QString itens = ModuloOtica
                            ? QStringLiteral("TGFITE.*, ") +
                                  (dialeto == TDialetoFat::Oracle ? QStringLiteral("NVL") : QStringLiteral("COALESCE")) +
                                  QStringLiteral("((SELECT MAX(1) FROM TOTREC REC WHERE REC.NUNOTA = TGFITE.NUNOTA),0)"
                                                 " AS TemReceituario , ") +
                                  (dialeto == TDialetoFat::Oracle ? QStringLiteral("NVL") : QStringLiteral("COALESCE")) +
                                  QStringLiteral("((SELECT MAX(CODPRODIND) FROM TOTLEN WHERE CODPROD = TGFITE.CODPROD),0)"
                                                 " AS CODPRODIND")
                            : QStringLiteral("TGFITE.*");

  if (unico) {
    const qint64 nuNota = selecao.NuNotas.first();
    // Single-order mode does not pass through CondicaoItens, so the number needs its own check
    // here.
    if (nuNota <= 0) throw Exception(QStringLiteral("Número único inválido na seleção do faturamento: %1.").arg(nuNota));
    if (deposito)
      l << QStringLiteral("SELECT ") + itens +
               QStringLiteral(" FROM TGFITE, TGFCAB WHERE TGFCAB.NUNOTA = TGFITE.NUNOTA AND TGFITE.NUNOTA = :NUNOTA");
    else if (wms)
      l << QStringLiteral("SELECT ") + ExprQtdWMS(dialeto) + QStringLiteral(", ") + itens +
               QStringLiteral(" FROM TGFITE WHERE NUNOTA = :NUNOTA");
    else
      l << QStringLiteral("SELECT ") + itens + QStringLiteral(" FROM TGFITE WHERE NUNOTA = :NUNOTA");
    r.Binds.append({QStringLiteral("NUNOTA"), nuNota});
  } else {
    // PRODUTO_PAI has to stay the first column, because the ORDER BY refers to it by position.
    // Items of use D show the key of their parent, all others their own product code.
    l << QStringLiteral("SELECT") << QStringLiteral("  CASE WHEN TGFITE.USOPROD = 'D' THEN ( SELECT ")
      << ExprChavePai(dialeto) << dmFaturamentoSelecao::kLinhasPai << QStringLiteral(" ELSE ") << ExprProdutoTexto(dialeto)
      << QStringLiteral("END AS PRODUTO_PAI") << QStringLiteral(", ") + itens;
    if (wms) l << QStringLiteral(", ") + ExprQtdWMS(dialeto);
    QList<QPair<QString, QVariant>> b;
    const QString cond = CondicaoItens(SelecaoDoGrupo(selecao), b);
    // The check number occurs twice in the text under two names, TGFCOI_NUCONF in the quantity
    // column and NUCONF in the condition, so it is bound twice. The binds are appended in the
    // order in which the placeholders appear.
    if (selecao.NuConf) {
      l << QStringLiteral(
               ", (SELECT SUM(TGFCOI.QTD) FROM TGFCOI WHERE TGFCOI.NUCONF = :TGFCOI_NUCONF AND TGFCOI.NUNOTAORIG = "
               "TGFITE.NUNOTA AND TGFCOI.SEQUENCIAORIG = TGFITE.SEQUENCIA) AS QTDTGFCOI FROM TGFITE WHERE ") +
               cond;
      r.Binds.append({QStringLiteral("TGFCOI_NUCONF"), *selecao.NuConf});
    } else if (deposito) {
      l << QStringLiteral("FROM TGFITE, TGFCAB WHERE TGFCAB.NUNOTA = TGFITE.NUNOTA AND ") + cond;
    } else {
      l << QStringLiteral("FROM TGFITE WHERE ") + cond;
    }
    r.Binds.append(b);
  }

  // Filters.
  dmFaturamentoSelecao::FiltrosOrigem(*this, r, selecao, tipoOrigem, filtros, true);
  dmFaturamentoSelecao::FiltroEmpresa(*this, r);
  // Rows with sequence zero or below are not billed; SQLSomaItens2 has the same line, so the list
  // and the sums agree.
  l << QStringLiteral("AND (TGFITE.SEQUENCIA > 0)");
  dmFaturamentoSelecao::FiltroLoteProducao(r, selecao, tipoOrigem);
  // A single order already fixes the partner, so the group filter is needed there only for
  // PorParceiroDiv.
  if (!unico || Agrupamento == TAgrupamentoFat::PorParceiroDiv) FiltroParceiroGrupo(r);

  // Order.
  QString ordem = ModuloOtica ? QStringLiteral("ORDER  BY TemReceituario, CODPRODIND, ") : QStringLiteral("ORDER BY ");
  if (!Param.QuebraTecAnual) {
    if (deposito) ordem += QStringLiteral("TGFCAB.DTNEG, TGFCAB.NUNOTA,");
    else if (tipoOrigem == QLatin1String("2")) ordem += QStringLiteral("TGFITE.VLRUNIT,");
  }
  if (Param.OrdProdDescTot) ordem += ExprSinalValor(dialeto);
  // Any of these options brings equal product, place and control next to each other; without them
  // the items keep the sequence of the order. Group mode alone is enough when repeated products
  // are not accepted.
  const bool porProduto = (!unico && !Param.AceitarProdRep) || Param.AgrupFatCpa || Param.AgrupFatSEmp ||
                          ParamComerciais.AgrupaProd || Agrupamento == TAgrupamentoFat::PorParceiroDiv ||
                          Param.OrdItens != 0;
  ordem += porProduto ? QStringLiteral("TGFITE.CODPROD, TGFITE.CODLOCALORIG, TGFITE.CONTROLE")
                      : QStringLiteral("TGFITE.SEQUENCIA");
  // Position 1 is PRODUTO_PAI, the last tie-break between equal keys. Single-order mode has no
  // such column, so position 1 would mean something else there.
  if (!unico) ordem += QStringLiteral(", 1");
  l << ordem;
  return r;
}

// Sums the selected items that match one line of the item query. Binds carries only the values
// that hold for the whole run; parameters such as CODPROD, CODLOCAL, CONTROLE, USOPROD,
// PRODUTO_PAI, TEMREC and VLRUNIT stay unbound here and must be set before each opening. Filters
// have to follow SQLSelecaoItens, or the sums would cover other items than the list.
TSQLFat TdmFaturamento::SQLSomaItens2(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                                      const QList<TFiltroItem>& filtros, TDialetoFat dialeto) const {
  TSQLFat r;
  QStringList& l = r.Linhas;
  const bool unico = ModoPedidoUnico(selecao);
  const bool deposito = tipoOrigem == QLatin1String("1");
  const bool quebra = Param.QuebraTecAnual;
  const QString nulo = dialeto == TDialetoFat::Oracle      ? QStringLiteral("NVL")
                       : dialeto == TDialetoFat::SQLServer ? QStringLiteral("ISNULL")
                                                           : QStringLiteral("COALESCE");
  l << QStringLiteral("SELECT SUM(TGFITE.QTDNEG) AS QTDNEG, SUM(TGFITE.QTDENTREGUE) AS QTDENTREGUE")
    << QStringLiteral(" , SUM(TGFITE.QTDCONFERIDA) AS QTDCONFERIDA");
  // The inner sum collects the WMS rows of one item and the outer one adds up the items; the inner
  // null function makes an item without rows count as 0.
  if (selecao.WMS)
    l << QStringLiteral(
             " , SUM((SELECT %1(SUM(WITE.QTDWMS),0) FROM TGWITE WITE WHERE TGFITE.NUNOTA = WITE.NUNOTA AND "
             "TGFITE.SEQUENCIA = WITE.SEQNOTA)) AS QTDSEPWMS")
             .arg(nulo);
  l << QStringLiteral(" , SUM(TGFITE.VLRDESC) AS VLRDESC, SUM(TGFITE.VLRTOT) AS VLRTOT")
    << QStringLiteral(" , SUM(TGFITE.BASEIPI) as BASEIPI") << QStringLiteral(" , SUM(TGFITE.VLRIPI) as VLRIPI")
    << QStringLiteral(" , SUM(TGFITE.BASEICMS) as BASEICMS") << QStringLiteral(" , SUM(TGFITE.VLRICMS) as VLRICMS")
    << QStringLiteral(" , SUM(TGFITE.BASESUBSTIT) as BASESUBSTIT")
    << QStringLiteral(" , SUM(TGFITE.VLRSUBST) as VLRSUBST")
    << QStringLiteral(" , SUM(TGFITE.VLRDESCBONIF) as VLRDESCBONIF")
    << QStringLiteral(" , SUM(TGFITE.VLRREPRED) AS VLRREPRED")
    << QStringLiteral(" , SUM(TGFITE.VLRACRESCDESC) as VLRACRESCDESC")
    << QStringLiteral(" , SUM(TGFITE.VLRRETENCAO) AS VLRRETENCAO");
  // Our engines: a zero quantity gives no average instead of a division
  // error.
  l << (dialeto == TDialetoFat::Portavel
            ? QStringLiteral(" , SUM(TGFITE.CUSTO * TGFITE.QTDNEG)/NULLIF(SUM(TGFITE.QTDNEG), 0) AS CUSTOMEDIO")
            : QStringLiteral(" , SUM(TGFITE.CUSTO * TGFITE.QTDNEG)/SUM(TGFITE.QTDNEG) AS CUSTOMEDIO"));
  if (ModuloIndexacao) l << QStringLiteral(" , SUM(TGFITE.VLRUNITDOLAR * TGFITE.QTDNEG) AS VLRTOTDOLAR");
  // These plain columns sit beside sums, so they need the GROUP BY near the end, which is added
  // under the same condition. Change both together.
  if (deposito && !quebra) l << QStringLiteral(",TGFCAB.DTNEG ,TGFCAB.NUNOTA");
  // The view takes the alias TGFITE, so all conditions written for the table work on it unchanged.
  const QString de = ModuloOtica ? QStringLiteral("FROM VGFITEOTICA TGFITE") : QStringLiteral("FROM TGFITE");
  // CODVOL has two meanings: in this mode it is the product's unit and the rows are grouped by it,
  // otherwise it is the number of different units among the summed items, where 1 means that they
  // all share one.
  if (ModoTransbordo)
    l << QStringLiteral(" , TGFPRO.CODVOL") << de + QStringLiteral(", TGFPRO");
  else
    l << QStringLiteral(" , COUNT(DISTINCT TGFITE.CODVOL) as CODVOL") << de + QLatin1Char(' ');
  if (deposito) l << QStringLiteral(",TGFCAB");

  if (unico) {
    l << QStringLiteral("WHERE TGFITE.NUNOTA = :NUNOTA");
    r.Binds.append({QStringLiteral("NUNOTA"), selecao.NuNotas.first()});
  } else {
    QList<QPair<QString, QVariant>> b;
    l << QStringLiteral("WHERE ") + CondicaoItens(SelecaoDoGrupo(selecao), b);
    r.Binds.append(b);
    if (!ModoTransbordo) FiltroParceiroGrupo(r);
    // Items of use D are summed only with those of the same parent: a line with key 15-3-A does
    // not take in the same product under another parent. The other items are matched by not being
    // of use D. With filters given, this split is left out.
    if (filtros.isEmpty())
      l << QStringLiteral(
               "AND ((:USOPROD <> 'D' AND TGFITE.USOPROD <> 'D') OR (:USOPROD = 'D' AND TGFITE.USOPROD = 'D' AND "
               "(SELECT ") +
               ExprChavePai(dialeto) << dmFaturamentoSelecao::kLinhasPai << QStringLiteral(" = :PRODUTO_PAI))");
  }
  l << QStringLiteral("AND TGFITE.CODPROD = :CODPROD");
  // In these two modes the sum runs over all storage places and controls of the product, so
  // CODLOCAL has no placeholder in the statement.
  if (!ModoTransbordo && Agrupamento != TAgrupamentoFat::PorParceiroDiv) {
    l << QStringLiteral("AND TGFITE.CODLOCALORIG = :CODLOCAL");
    // Binding *I* as the control makes the test true for any control. TEMREC takes the 1 or 0 that
    // the item query returned as TemReceituario, so orders with and without TOTREC rows are summed
    // apart.
    if (ModuloOtica)
      l << QStringLiteral("AND (TGFITE.CONTROLE = :CONTROLE OR :CONTROLE = '*I*')")
        << QStringLiteral(
               "AND ((:TEMREC = 1 AND EXISTS (SELECT 1 FROM TOTREC REC WHERE REC.NUNOTA = TGFITE.NUNOTA)) OR (:TEMREC = "
               "0 AND NOT EXISTS (SELECT 1 FROM TOTREC REC WHERE REC.NUNOTA = TGFITE.NUNOTA)))");
    else
      l << QStringLiteral("AND TGFITE.CONTROLE = :CONTROLE");
  }
  dmFaturamentoSelecao::FiltrosOrigem(*this, r, selecao, tipoOrigem, filtros, false);
  if (ModoTransbordo) {
    // The first condition joins TGFPRO, listed in the FROM above; without it each item would be
    // paired with every product. The NOT EXISTS leaves out items already linked through TGFVAR to
    // a note with this destination TOP and load order, so a repeated run does not take them again.
    l << QStringLiteral("AND TGFPRO.CODPROD = TGFITE.CODPROD") << QStringLiteral("AND NOT EXISTS(")
      << QStringLiteral("SELECT 1 FROM TGFVAR, TGFCAB") << QStringLiteral("WHERE TGFVAR.NUNOTAORIG = TGFITE.NUNOTA")
      << QStringLiteral("AND TGFVAR.SEQUENCIAORIG = TGFITE.SEQUENCIA")
      << QStringLiteral("AND TGFCAB.NUNOTA = TGFVAR.NUNOTA") << QStringLiteral("AND TGFCAB.CODTIPOPER = :CODTIPOPER")
      << QStringLiteral("AND TGFCAB.ORDEMCARGA = :ORDEMCARGA)");
    r.Binds.append({QStringLiteral("CODTIPOPER"), static_cast<qint64>(TOPDestino())});
    r.Binds.append({QStringLiteral("ORDEMCARGA"), static_cast<qint64>(OrdemCargaTransbordo)});
  }
  // The unit value separates items of one product sold at different prices: 5 units at 10 and 5 at
  // 12 give two sums, not one of 10 units.
  if (deposito || tipoOrigem == QLatin1String("2")) {
    if (quebra) l << QStringLiteral("AND TGFITE.CONTROLE = :CONTROLE") << QStringLiteral("AND TGFITE.VLRUNIT = :VLRUNIT");
    else if (tipoOrigem == QLatin1String("2")) l << QStringLiteral("AND TGFITE.VLRUNIT = :VLRUNIT");
  }
  dmFaturamentoSelecao::FiltroEmpresa(*this, r);
  l << QStringLiteral("AND (TGFITE.SEQUENCIA > 0)");
  dmFaturamentoSelecao::FiltroLoteProducao(r, selecao, tipoOrigem);
  // This joins the TGFCAB that was added to the FROM for origin 1; without it the sums would be
  // multiplied by the number of orders in the table.
  if (deposito) l << QStringLiteral("AND TGFCAB.NUNOTA = TGFITE.NUNOTA");
  if (deposito && !quebra) l << QStringLiteral("GROUP BY TGFCAB.DTNEG, TGFCAB.NUNOTA");
  if (ModoTransbordo) l << QStringLiteral("GROUP BY TGFPRO.CODVOL");
  if (deposito) l << (quebra ? QStringLiteral("ORDER BY TGFCAB.DTNEG") : QStringLiteral("ORDER BY TGFCAB.DTNEG, TGFCAB.NUNOTA"));
  return r;
}

// Opens the item query, then loads the text and run values of the sum query without opening it,
// and only then decides whether an empty result is an error. The sums are thus ready also for the
// runs that may go on with no items.
void TdmFaturamento::MontaSelecaoItens(const TSelecaoFaturamento& selecao, const QString& tipoOrigem,
                                       const QList<TFiltroItem>& filtros) {
  ModoWMS = selecao.WMS;
  const TSQLFat sql = SQLSelecaoItens(selecao, tipoOrigem, filtros, TDialetoFat::Portavel);
  queSomaITE->Close();
  queSomaITE->SQL = sql.Linhas;
  dmFaturamentoSelecao::Vincula(*queSomaITE, sql.Binds);
  queSomaITE->Open();
  // The sums per product are prepared with the run's values; the transfer
  // sets the item's own before opening them.
  const TSQLFat somas = SQLSomaItens2(selecao, tipoOrigem, filtros, TDialetoFat::Portavel);
  queSomaITE2->Close();
  queSomaITE2->SQL = somas.Linhas;
  dmFaturamentoSelecao::Vincula(*queSomaITE2, somas.Binds);
  if (queSomaITE->RecordCount() > 0) return;
  const int top = TOPDestino();
  // The test for 0 comes first because a parameter that is not set may also be 0, and an unset
  // destination would then match it and pass as exempt. The field of quePesqTOP is read only when
  // that dataset is open.
  const bool isento = (top != 0 && (top == Param.TopBrinde || top == Param.TopBrindeNF || top == Param.TopTabaco ||
                                    top == TOPConsigAtual)) ||
                      (quePesqTOP->Active() &&
                       quePesqTOP->FieldByName(QStringLiteral("CODTIPOPERSEPARACAO")).AsInteger() != 0) ||
                      FaturandoSolCompra || BoletoReexecucao;
  if (!isento) throw Exception(QStringLiteral("Não encontramos produtos. Cancelando a operação."));
}

// The condition of the pending-mark statements: the order in single-order
// mode, else the selection.
namespace {
namespace dmFaturamentoSelecao {
// Outside single-order mode this covers the whole selection and not just the current group, since
// SelecaoDoGrupo is not applied. Binds are appended, as in CondicaoItens.
QString CondicaoMarcas(const TdmFaturamento& f, const TSelecaoFaturamento& s, QList<QPair<QString, QVariant>>& b,
                       const QString& tabela) {
  if (f.ModoPedidoUnico(s)) {
    b.append({QStringLiteral("NUNOTA"), s.NuNotas.first()});
    return tabela + QStringLiteral(".NUNOTA = :NUNOTA");
  }
  return TdmFaturamento::CondicaoItens(s, b, tabela);
}
}  // namespace dmFaturamentoSelecao
}  // namespace

// Closes the checked items that are still pending, in one update for FATURAR N and another for E.
// It relies on QTDCONFERIDA, so it has to run before ZeraQtdConferida, which would leave it
// nothing to find.
void TdmFaturamento::MarcaItensNaoPendentes(const TSelecaoFaturamento& selecao) {
  QList<QPair<QString, QVariant>> b;
  const QString cond = dmFaturamentoSelecao::CondicaoMarcas(*this, selecao, b, QStringLiteral("TGFITE"));
  for (const char* faturar : {"N", "E"}) {
    // Each pass works on a fresh copy of the binds; appending to the shared list would give the
    // second statement two values for FATURAR.
    QList<QPair<QString, QVariant>> p = b;
    p.append({QStringLiteral("FATURAR"), QString::fromLatin1(faturar)});
    Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE ") + cond +
                         QStringLiteral(" AND TGFITE.QTDCONFERIDA > 0 AND TGFITE.PENDENTE = 'S'"
                                        " AND TGFITE.FATURAR = :FATURAR"),
                     BindsMotor(p));
  }
}

// The test for a nonzero quantity spares rows that are already 0 from a needless update; rows with
// a null quantity are not touched either.
void TdmFaturamento::ZeraQtdConferida(const TSelecaoFaturamento& selecao) {
  QList<QPair<QString, QVariant>> b;
  const QString cond = dmFaturamentoSelecao::CondicaoMarcas(*this, selecao, b, QStringLiteral("TGFITE"));
  Dm().dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 0 WHERE ") + cond +
                       QStringLiteral(" AND TGFITE.QTDCONFERIDA <> 0"),
                   BindsMotor(b));
}

// Picks the orders whose TOP asks for it and passes their numbers to EncerraPendenciaNotas. The
// TOP is read in the version in force at the order's own DHTIPOPER: with versions of day 1 and day
// 20, an order of day 10 uses the one of day 1, so later changes to the TOP do not alter the
// result.
void TdmFaturamento::EncerraPendenciaOrigens(const TSelecaoFaturamento& selecao) {
  QList<QPair<QString, QVariant>> b;
  const QString cond = dmFaturamentoSelecao::CondicaoMarcas(*this, selecao, b, QStringLiteral("TGFCAB"));
  const QVariantList notas = Dm().dba.SelectColumn(
      QStringLiteral("SELECT TGFCAB.NUNOTA FROM TGFCAB WHERE ") + cond +
          QStringLiteral(" AND EXISTS (SELECT 1 FROM TGFTOP T WHERE T.CODTIPOPER = TGFCAB.CODTIPOPER"
                         " AND T.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = TGFCAB.CODTIPOPER"
                         " AND T2.DHALTER <= TGFCAB.DHTIPOPER) AND T.MARCARNAOPENDENTE = 'S')"
                         " ORDER BY TGFCAB.NUNOTA"),
      BindsMotor(b));
  QList<qint64> codigos;
  for (const QVariant& n : notas) codigos << n.toLongLong();
  EncerraPendenciaNotas(codigos);
}
