/*
 * Exercises how pending orders are billed into notes, from the SQL that picks the items to the
 * transactions that hold the run. Tests seed rows and settings first, then get the module through
 * Fat(), choose the destination TOP, and either call single steps (order check, item query, origin
 * lock) or a whole billing run. In whole runs a hook replaces the note-writing core and records
 * the destination TOP and the selected items, so grouping, splitting, error handling and
 * savepoints can be read from those records and from the tables. The module keeps its destination
 * TOP, grouping, current group and result lists between calls, which makes the order of the calls
 * matter. Expected SQL is compared as text, with its bind values checked apart from it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "base/servicos/IDmCriterioRateio.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Shared by the direct check of CondicaoItens and by the empty-selection calls of Fatura, by lot
// and by partner, so the three places expect one and the same refusal.
const QString kSemSelecao = QString::fromUtf8("ERRO: Nenhuma indicação para selecionar notas para faturamento.");

// Common base of the fixtures below. It adds order and TOP helpers plus a reader of the selected
// items, so the derived fixtures differ mainly in the rows they seed.
class FaturamentoTest : public FaturamentoBaseTest {
 protected:
  // A confirmed, pending sales order of partner codParc under TOP 10.
  void Pedido(qint64 nuNota, int codParc, const QVariantMap& extra = {}) {
    // Defaults go in first and extra is merged over them, so a caller's value wins for a repeated
    // key: passing STATUSNOTA "A" turns the order into an unconfirmed one. CODTIPVENDA 3 is also
    // the negotiation type used in most partner groups of these tests, so changing it here shifts
    // which orders match a group.
    QVariantMap c{{"CODPARC", codParc}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 3}};
    c.insert(extra);
    Nota(nuNota, 10, QStringLiteral("P"), c);
  }
  // The sales-order TOP 10 and the sales TOP 20.
  void TOPsVenda() {
    // The order TOP touches neither stock nor finance, which leaves both to TOP 20. With any other
    // pairing the order checks could refuse the billing before a test reaches the point it is
    // about.
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}});
  }
  // Walks queSomaITE as the last selection left it, giving "note:sequence" for each row. It moves
  // the cursor to the end of the query and keeps the query's own order, so callers that compare
  // lists sort them first.
  QStringList Selecionados() {
    QStringList r;
    db::Query& q = *Fat().queSomaITE;
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2").arg(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    return r;
  }
};

// ---- settings ------------------------------------------------------------------------------

// Keys with an "<> N" rule are on when missing and off only with "N"; keys
// with an "= S" rule are off when missing.
TEST_P(FaturamentoTest, ParametrosLogicosPorRegra) {
  // The settings are written before the first Fat() of the test, because Param is read straight
  // from it below with no explicit load in between.
  ParamLogico(QStringLiteral("TAXBOLNOT"), "N");
  ParamLogico(QStringLiteral("AGRUPACONTROLE"), "X");
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  ParamInteiro(QStringLiteral("TOPTRANSFIE"), 7);
  ParamTexto(QStringLiteral("TOPFECHALOTE"), QStringLiteral("0,15,16"));
  ParamTexto(QStringLiteral("KEP-TOPPRODOP"), QStringLiteral(" 5,6 "));
  ParamTexto(QStringLiteral("EMPUSAWIS"), QStringLiteral("1\r\n3\n"));
  const TParamFaturamento& p = Fat().Param;
  // Missing "<> N" keys count as on.
  EXPECT_TRUE(p.ZerarQtdConf);
  // None of the keys behind this group of checks was seeded, so a default changed in the loader
  // shows up here and not only in the seeded keys.
  EXPECT_TRUE(p.FatEstReserv);
  EXPECT_TRUE(p.AceitarUnitZero);
  EXPECT_TRUE(p.ConsPecaVinc);
  EXPECT_TRUE(p.EmpCstTrans);
  EXPECT_TRUE(p.AgrupaControle);  // any text but "N"
  EXPECT_FALSE(p.TaxBolNot);
  // Missing "= S" keys count as off.
  EXPECT_FALSE(p.StEmbut);
  EXPECT_FALSE(p.Vordaline);
  EXPECT_FALSE(p.LoteAutCent);
  EXPECT_TRUE(p.AceitarProdRep);
  // The setting was stored as the integer 7 and is read as a plain switch: a nonzero TOP number
  // counts as on.
  EXPECT_TRUE(p.TopTransfIE);
  // Three list formats are parsed differently. "0,15,16" becomes {15, 16}, so the 0 entry is
  // dropped; " 5,6 " stays text, trimmed and closed with a comma as "5,6,"; and the company list
  // takes one number per line, accepting both CR LF and LF endings, to give {1, 3}.
  EXPECT_EQ(p.TopFechaLote, (QList<int>{15, 16}));
  EXPECT_EQ(p.KepTopProdOP, QStringLiteral("5,6,"));
  EXPECT_EQ(p.EmpUsaWis, (QList<int>{1, 3}));
  // A later load takes changed settings.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'TAXBOLNOT'"));
  // TAXBOLNOT goes from "N" to "S" in the table while the module already exists; the explicit
  // reload is what brings the new value into Param.
  Fat().CarregaParametros();
  EXPECT_TRUE(Fat().Param.TaxBolNot);
}

// ---- the item selection -------------------------------------------------------------------

class FaturamentoSelecaoTest : public FaturamentoTest {
 protected:
  // Order 10 is built so that its items leave the selection for different reasons. Item 2 has a
  // balance of 2 - 2 = 0 and item 3 is not pending, while items 1, 4 (gift use) and 5 (lot L1)
  // remain. Orders 11 and 12 have one item each, of partners 5 and 6, so a partner filter has
  // something to keep and something to drop.
  void SetUp() override {
    FaturamentoTest::SetUp();
    TOPsVenda();
    Pedido(10, 5);
    Pedido(11, 5);
    Pedido(12, 6);
    Item(10, 1, 100, 5, 10);
    Item(10, 2, 101, 2, 10, {{"QTDENTREGUE", 2}});  // fully delivered
    Item(10, 3, 102, 1, 10, {{"PENDENTE", "N"}});
    Item(10, 4, 103, 1, 10, {{"USOPROD", "B"}});
    Item(10, 5, 104, 1, 10, {{"CONTROLE", "L1"}});
    Item(11, 1, 100, 1, 10);
    Item(12, 1, 100, 1, 10);
    // Matches item 10:5 by both product and lot. The quote in the production lot would end a
    // literal early if the value were pasted into the SQL, so the lot case also proves that it
    // travels as a bind.
    Insere(QStringLiteral("TGFPES"), {{"CODPROD", 104}, {"CONTROLE", "L1"}, {"LOTEPRODUCAO", "O'BRIEN"}});
    // Conference 77 covers item 1 of the three orders. Billing it for partner 5 must therefore
    // give 10:1 and 11:1, leaving out 10:4 and 10:5, which have no conference row, and 12:1, which
    // belongs to partner 6.
    Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 77}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}, {"QTD", 3}});
    Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 77}, {"NUNOTAORIG", 11}, {"SEQUENCIAORIG", 1}, {"QTD", 1}});
    Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 77}, {"NUNOTAORIG", 12}, {"SEQUENCIAORIG", 1}, {"QTD", 1}});
    // Gives company 1 the branch partner 7. No order has 7 as its own partner, so a group of
    // partner 7 can find orders only through the company.
    Exec(QStringLiteral("UPDATE TSIEMP SET CODPARCDIV = 7 WHERE CODEMP = 1"));
  }
};

// Writes the binds in list order, with quotes around string values, so a test sees a wrong type as
// well as a wrong value: NUNOTA=10 but LOTEPRODUCAO='O'BRIEN'. The quotes are not escaped, since
// the text is only compared and is not run.
QString Binds(const TSQLFat& s) {
  QStringList r;
  for (const auto& [nome, valor] : s.Binds)
    r << nome + (valor.typeId() == QMetaType::QString ? QStringLiteral("='%1'") : QStringLiteral("=%1"))
                    .arg(valor.toString());
  return r.join(QLatin1Char(' '));
}

// Start of the query used for several orders or a conference. An item of use "D" takes the key of
// the item it is linked to in the same note, such as 100-0-L1 for product 100, location 0, lot L1;
// other items take their own product code. PRODUTO_PAI is the first column, which the ordering
// refers to by position, and ExpressoesPorDialeto reads these lines by index, so adding a line
// here means moving those indexes.
const QStringList kChavePai{
    QStringLiteral("SELECT"),
    QStringLiteral("  CASE WHEN TGFITE.USOPROD = 'D' THEN ( SELECT "),
    QStringLiteral(
        "CAST(PAI.CODPROD AS VARCHAR(20)) || '-' || CAST(PAI.CODLOCALORIG AS VARCHAR(20)) || '-' || PAI.CONTROLE"),
    QStringLiteral("FROM TGFVAR VAR"),
    QStringLiteral(", TGFITE PAI"),
    QStringLiteral("WHERE VAR.NUNOTA = TGFITE.NUNOTA"),
    QStringLiteral("AND VAR.SEQUENCIA = TGFITE.SEQUENCIA"),
    QStringLiteral("AND VAR.NUNOTAORIG = TGFITE.NUNOTA"),
    QStringLiteral("AND PAI.NUNOTA = VAR.NUNOTAORIG"),
    QStringLiteral("AND PAI.SEQUENCIA = VAR.SEQUENCIAORIG )"),
    QStringLiteral(" ELSE "),
    QStringLiteral("CAST(TGFITE.CODPROD AS VARCHAR(20))"),
    QStringLiteral("END AS PRODUTO_PAI"),
    QStringLiteral(", TGFITE.*")};
// Present in every mode of ConsultaPorModo, WMS included, which is why item 10:3 appears in none
// of the expected lists.
const QString kPendente = QStringLiteral("AND TGFITE.PENDENTE = 'S'");
// The balance still to bill must be above zero: quantity less delivered less checked, with nulls
// in the last two counted as 0. Item 10:2 gives 2 - 2 - 0 = 0 and drops out. ABS lets negative
// quantities be compared by size. The WMS query leaves this line out, so 10:2 comes back there.
const QString kSaldo = QStringLiteral(
    "AND (ABS(TGFITE.QTDNEG) - ABS(COALESCE(TGFITE.QTDENTREGUE, 0)) - COALESCE(TGFITE.QTDCONFERIDA, 0)) > 0");
// A null SOLCOMPRA counts the same as "N"; comparing with "N" alone would drop the null rows,
// since SQL treats that comparison as unknown.
const QString kSolCompra = QStringLiteral("AND (TGFITE.SOLCOMPRA IS NULL OR TGFITE.SOLCOMPRA = 'N')");
const QString kSequencia = QStringLiteral("AND (TGFITE.SEQUENCIA > 0)");
// Adds the WMS quantity to the row as an extra column. COALESCE turns the null sum of an item
// without TGWITE rows into 0, and the match uses the item's SEQNOTA there, not a column named
// SEQUENCIA.
const QString kQtdWMS = QStringLiteral(
    "(SELECT COALESCE(SUM(WITE.QTDWMS),0) FROM TGWITE WITE WHERE TGFITE.NUNOTA = WITE.NUNOTA AND TGFITE.SEQUENCIA = "
    "WITE.SEQNOTA) AS QTDSEPWMS");

// The item query per mode: its SQL and bind list on our engines, and the
// items it selects on the fixture (sorted).
TEST_P(FaturamentoSelecaoTest, ConsultaPorModo) {
  // One mode of the selection: the input and grouping, then the exact SQL lines, the binds in
  // order and the sorted items. An empty grupo means that no partner group is current.
  struct Caso {
    const char* nome;
    TSelecaoFaturamento sel;
    TAgrupamentoFat agrupamento;
    std::optional<TGrupoFaturamento> grupo;
    QList<TFiltroItem> filtros;
    QStringList sql;
    QString binds;
    QStringList itens;
  };
  // The WMS and production-lot selections are copies of this one with a single field changed, so a
  // difference in their SQL comes from that field.
  TSelecaoFaturamento pedido = TSelecaoFaturamento::Pedido(10);
  TSelecaoFaturamento wms = pedido;
  wms.WMS = true;
  TSelecaoFaturamento lote = pedido;
  lote.LoteProducao = QStringLiteral("O'BRIEN");
  TSelecaoFaturamento varios;
  varios.NuNotas = {10, 11, 12};
  TSelecaoFaturamento conferencia;
  conferencia.NuConf = 77;
  // The closing 1 is the position of PRODUTO_PAI. The single-order queries have no such first
  // column, and their product ordering, used in the branch-partner case, ends without it.
  const QStringList ordemProduto{QStringLiteral("ORDER BY TGFITE.CODPROD, TGFITE.CODLOCALORIG, TGFITE.CONTROLE, 1")};
  const QStringList filtroParceiro{QStringLiteral("AND EXISTS ( SELECT 1 FROM TGFCAB CAB WHERE CAB.NUNOTA = TGFITE.NUNOTA"),
                                   QStringLiteral(" AND CAB.CODPARC = :CODPARC_GRUPO"), QStringLiteral(")")};
  // The cases show when the partner filter is written. One order grouped by partner gets none and
  // keeps the order by sequence; several orders or a conference get the CODPARC filter; and
  // grouping by branch partner filters even a single order, through the company and the
  // negotiation type.
  const std::vector<Caso> casos{
      {"pedido unico",
       pedido,
       TAgrupamentoFat::Nenhum,
       {},
       {},
       {QStringLiteral("SELECT TGFITE.* FROM TGFITE WHERE NUNOTA = :NUNOTA"), kPendente, kSaldo, kSolCompra, kSequencia,
        QStringLiteral("ORDER BY TGFITE.SEQUENCIA")},
       QStringLiteral("NUNOTA=10"),
       {"10:1", "10:4", "10:5"}},
      {"pedido unico sem brinde",
       pedido,
       TAgrupamentoFat::PorParceiro,
       TGrupoFaturamento{5, 10, 3},
       {TFiltroItem{TFiltroItemFat::Brinde, true, {}}},
       {QStringLiteral("SELECT TGFITE.* FROM TGFITE WHERE NUNOTA = :NUNOTA"), kPendente, kSaldo,
        QStringLiteral("AND COALESCE(TGFITE.USOPROD, ' ') <> 'B'"), kSolCompra, kSequencia, QStringLiteral("ORDER BY TGFITE.SEQUENCIA")},
       QStringLiteral("NUNOTA=10"),
       {"10:1", "10:5"}},
      {"wms",
       wms,
       TAgrupamentoFat::Nenhum,
       {},
       {},
       {QStringLiteral("SELECT ") + kQtdWMS + QStringLiteral(", TGFITE.* FROM TGFITE WHERE NUNOTA = :NUNOTA"), kPendente,
        kSolCompra, kSequencia, QStringLiteral("ORDER BY TGFITE.SEQUENCIA")},
       QStringLiteral("NUNOTA=10"),
       {"10:1", "10:2", "10:4", "10:5"}},
      {"lote de producao",
       lote,
       TAgrupamentoFat::Nenhum,
       {},
       {},
       {QStringLiteral("SELECT TGFITE.* FROM TGFITE WHERE NUNOTA = :NUNOTA"), kPendente, kSaldo, kSolCompra, kSequencia,
        QStringLiteral("AND EXISTS ( SELECT 1 FROM TGFPES WHERE TGFPES.CONTROLE = TGFITE.CONTROLE  AND TGFITE.CODPROD = "
                       "TGFPES.CODPROD AND TGFPES.LOTEPRODUCAO = :LOTEPRODUCAO)"),
        QStringLiteral("ORDER BY TGFITE.SEQUENCIA")},
       QStringLiteral("NUNOTA=10 LOTEPRODUCAO='O'BRIEN'"),
       {"10:5"}},
      {"grupos de parceiro",
       varios,
       TAgrupamentoFat::PorParceiro,
       TGrupoFaturamento{5, 10, 3},
       {},
       kChavePai + QStringList{QStringLiteral("FROM TGFITE WHERE (TGFITE.NUNOTA IN (:NUNOTA0, :NUNOTA1, :NUNOTA2))"),
                               kPendente, kSaldo, kSolCompra, kSequencia} +
           filtroParceiro + ordemProduto,
       QStringLiteral("NUNOTA0=10 NUNOTA1=11 NUNOTA2=12 CODPARC_GRUPO=5"),
       {"10:1", "10:4", "10:5", "11:1"}},
      {"parceiro da filial",
       pedido,
       TAgrupamentoFat::PorParceiroDiv,
       TGrupoFaturamento{7, 10, 3},
       {},
       {QStringLiteral("SELECT TGFITE.* FROM TGFITE WHERE NUNOTA = :NUNOTA"), kPendente, kSaldo, kSolCompra, kSequencia,
        QStringLiteral("AND EXISTS ( SELECT 1 FROM TGFCAB CAB WHERE CAB.NUNOTA = TGFITE.NUNOTA"),
        QStringLiteral(
            " AND EXISTS (SELECT 1 FROM TSIEMP EMP WHERE EMP.CODEMP = CAB.CODEMP AND EMP.CODPARCDIV = :CODPARC_GRUPO)"),
        QStringLiteral("  AND CAB.CODTIPVENDA = :CODTIPVENDA_GRUPO"), QStringLiteral(")"),
        QStringLiteral("ORDER BY TGFITE.CODPROD, TGFITE.CODLOCALORIG, TGFITE.CONTROLE")},
       QStringLiteral("NUNOTA=10 CODPARC_GRUPO=7 CODTIPVENDA_GRUPO=3"),
       {"10:1", "10:4", "10:5"}},
      {"conferencia",
       conferencia,
       TAgrupamentoFat::PorParceiro,
       TGrupoFaturamento{5, 10, 3},
       {},
       kChavePai +
           QStringList{
               QStringLiteral(
                   ", (SELECT SUM(TGFCOI.QTD) FROM TGFCOI WHERE TGFCOI.NUCONF = :TGFCOI_NUCONF AND TGFCOI.NUNOTAORIG = "
                   "TGFITE.NUNOTA AND TGFCOI.SEQUENCIAORIG = TGFITE.SEQUENCIA) AS QTDTGFCOI FROM TGFITE WHERE EXISTS "
                   "(SELECT 1 FROM TGFCOI WHERE TGFCOI.NUCONF = :NUCONF AND TGFCOI.NUNOTAORIG = TGFITE.NUNOTA AND "
                   "TGFCOI.SEQUENCIAORIG = TGFITE.SEQUENCIA)"),
               kPendente, kSaldo, kSolCompra, kSequencia} +
           filtroParceiro + ordemProduto,
       QStringLiteral("TGFCOI_NUCONF=77 NUCONF=77 CODPARC_GRUPO=5"),
       {"10:1", "11:1"}},
  };
  // Destination first, then the order: the check compares the order's TOP with the destination
  // already set. Once is enough for all the cases, which then change just the grouping and the
  // selection.
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Grouping and current group are read from the object and are not arguments of the calls
    // below, so each case sets both. Assigning the empty group matters too, or a case without a
    // group would run with the one before it.
    f.Agrupamento = c.agrupamento;
    f.GrupoAtual = c.grupo;
    const TSQLFat sql = f.SQLSelecaoItens(c.sel, QStringLiteral("P"), c.filtros, TDialetoFat::Portavel);
    EXPECT_EQ(sql.Linhas, c.sql);
    EXPECT_EQ(Binds(sql), c.binds);
    // The text checked above is not the end of it: here the module builds the selection itself and
    // runs it on the test database, which catches SQL that reads as expected but fails or picks
    // other rows.
    f.MontaSelecaoItens(c.sel, QStringLiteral("P"), c.filtros);
    QStringList itens = Selecionados();
    std::sort(itens.begin(), itens.end());
    EXPECT_EQ(itens, c.itens);
  }
}

// The other databases keep their own expressions in the same query.
TEST_P(FaturamentoSelecaoTest, ExpressoesPorDialeto) {
  // The fragments that differ per database: the key of the linked item, the product code as text,
  // the WMS quantity and the first term of the ordering.
  struct Caso {
    TDialetoFat dialeto;
    const char* chavePai;
    const char* produto;
    const char* qtdWMS;
    const char* sinal;
  } casos[] = {
      {TDialetoFat::Oracle, "TO_CHAR(PAI.CODPROD) || '-' || TO_CHAR(PAI.CODLOCALORIG) || '-' || PAI.CONTROLE",
       "TO_CHAR(TGFITE.CODPROD)",
       "(SELECT NVL(SUM(WITE.QTDWMS),0) FROM TGWITE WITE WHERE TGFITE.NUNOTA = WITE.NUNOTA AND TGFITE.SEQUENCIA = "
       "WITE.SEQNOTA) AS QTDSEPWMS",
       "SIGN(VLRTOT - VLRDESC - VLRREPRED),"},
      {TDialetoFat::SQLServer, "CAST(PAI.CODPROD AS VARCHAR) + '-' + CAST(PAI.CODLOCALORIG AS VARCHAR) + '-' + PAI.CONTROLE",
       "CAST(TGFITE.CODPROD AS VARCHAR)",
       "(SELECT ISNULL(SUM(WITE.QTDWMS),0) FROM TGWITE WITE WHERE TGFITE.NUNOTA = WITE.NUNOTA AND TGFITE.SEQUENCIA = "
       "WITE.SEQNOTA) AS QTDSEPWMS",
       "CASE WHEN (VLRTOT - VLRDESC - VLRREPRED) = 0 THEN 0 ELSE 1 END,"},
  };
  // This switch puts the net-value expression in front of the ordering, which is what brings the
  // dialects' different forms of it into the last line. It is set before Fat() so that the module
  // starts with it on.
  ParamLogico(QStringLiteral("ORDPRODDESCTOT"), "S");
  TdmFaturamento& f = Fat();
  f.Agrupamento = TAgrupamentoFat::PorParceiro;
  f.GrupoAtual = TGrupoFaturamento{5, 10, 3};
  TSelecaoFaturamento s;
  s.NuNotas = {10, 11};
  s.WMS = true;
  // The texts are built but not run, since the test database need not understand the other
  // dialects.
  for (const Caso& c : casos) {
    const TSQLFat sql = f.SQLSelecaoItens(s, QStringLiteral("P"), {}, c.dialeto);
    // Positions follow kChavePai: 2 is the key of the linked item, 11 the product code, and 14 the
    // first line after TGFITE.*, where the WMS column is added.
    EXPECT_EQ(sql.Linhas.at(2), QString::fromUtf8(c.chavePai));
    EXPECT_EQ(sql.Linhas.at(11), QString::fromUtf8(c.produto));
    EXPECT_EQ(sql.Linhas.at(14), QStringLiteral(", ") + QString::fromUtf8(c.qtdWMS));
    EXPECT_EQ(sql.Linhas.last(), QStringLiteral("ORDER BY ") + QString::fromUtf8(c.sinal) +
                                     QStringLiteral("TGFITE.CODPROD, TGFITE.CODLOCALORIG, TGFITE.CONTROLE, 1"));
    // The values stay bound in every dialect.
    EXPECT_EQ(Binds(sql), QStringLiteral("NUNOTA0=10 NUNOTA1=11 CODPARC_GRUPO=5"));
  }
}

// The sums per product of the grouped transfer: prepared with the run's
// values and the partner group bound, the item's own set by the caller.
TEST_P(FaturamentoSelecaoTest, SomasPorProduto) {
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  f.Agrupamento = TAgrupamentoFat::PorParceiro;
  f.GrupoAtual = TGrupoFaturamento{5, 10, 3};
  TSelecaoFaturamento s;
  s.NuNotas = {10, 11, 12};
  // Builds the text directly, with its dialect given, to compare it line by line; the query that
  // is actually run comes from MontaSelecaoItens further down.
  const TSQLFat sql = f.SQLSomaItens2(s, QStringLiteral("P"), {}, TDialetoFat::Portavel);
  const QStringList inicio{
      QStringLiteral("SELECT SUM(TGFITE.QTDNEG) AS QTDNEG, SUM(TGFITE.QTDENTREGUE) AS QTDENTREGUE"),
      QStringLiteral(" , SUM(TGFITE.QTDCONFERIDA) AS QTDCONFERIDA"),
      QStringLiteral(" , SUM(TGFITE.VLRDESC) AS VLRDESC, SUM(TGFITE.VLRTOT) AS VLRTOT"),
      QStringLiteral(" , SUM(TGFITE.BASEIPI) as BASEIPI"),
      QStringLiteral(" , SUM(TGFITE.VLRIPI) as VLRIPI"),
      QStringLiteral(" , SUM(TGFITE.BASEICMS) as BASEICMS"),
      QStringLiteral(" , SUM(TGFITE.VLRICMS) as VLRICMS"),
      QStringLiteral(" , SUM(TGFITE.BASESUBSTIT) as BASESUBSTIT"),
      QStringLiteral(" , SUM(TGFITE.VLRSUBST) as VLRSUBST"),
      QStringLiteral(" , SUM(TGFITE.VLRDESCBONIF) as VLRDESCBONIF"),
      QStringLiteral(" , SUM(TGFITE.VLRREPRED) AS VLRREPRED"),
      QStringLiteral(" , SUM(TGFITE.VLRACRESCDESC) as VLRACRESCDESC"),
      QStringLiteral(" , SUM(TGFITE.VLRRETENCAO) AS VLRRETENCAO"),
      QStringLiteral(" , SUM(TGFITE.CUSTO * TGFITE.QTDNEG)/NULLIF(SUM(TGFITE.QTDNEG), 0) AS CUSTOMEDIO"),
      QStringLiteral(" , COUNT(DISTINCT TGFITE.CODVOL) as CODVOL"),
      QStringLiteral("FROM TGFITE "),
      QStringLiteral("WHERE (TGFITE.NUNOTA IN (:NUNOTA0, :NUNOTA1, :NUNOTA2))"),
      QStringLiteral("AND EXISTS ( SELECT 1 FROM TGFCAB CAB WHERE CAB.NUNOTA = TGFITE.NUNOTA"),
      QStringLiteral(" AND CAB.CODPARC = :CODPARC_GRUPO"),
      QStringLiteral(")"),
      QStringLiteral("AND ((:USOPROD <> 'D' AND TGFITE.USOPROD <> 'D') OR (:USOPROD = 'D' AND TGFITE.USOPROD = 'D' AND "
                     "(SELECT CAST(PAI.CODPROD AS VARCHAR(20)) || '-' || CAST(PAI.CODLOCALORIG AS VARCHAR(20)) || '-' "
                     "|| PAI.CONTROLE")};
  EXPECT_EQ(sql.Linhas.mid(0, inicio.size()), inicio);
  // The 7 steps over the lines between the subselect's column and its comparison with
  // :PRODUTO_PAI. A line added to or taken from that stretch moves this offset.
  EXPECT_EQ(sql.Linhas.mid(inicio.size() + 7),
            (QStringList{QStringLiteral(" = :PRODUTO_PAI))"), QStringLiteral("AND TGFITE.CODPROD = :CODPROD"),
                         QStringLiteral("AND TGFITE.CODLOCALORIG = :CODLOCAL"),
                         QStringLiteral("AND TGFITE.CONTROLE = :CONTROLE"), kPendente, kSaldo, kSolCompra,
                         kSequencia}));
  // Just the run's values are listed. USOPROD, PRODUTO_PAI, CODPROD, CODLOCAL and CONTROLE also
  // appear in the SQL, but they change per item and are filled before each opening.
  EXPECT_EQ(Binds(sql), QStringLiteral("NUNOTA0=10 NUNOTA1=11 NUNOTA2=12 CODPARC_GRUPO=5"));

  // Product 100 of partner 5's orders: 5 + 1 pending.
  f.MontaSelecaoItens(s, QStringLiteral("P"), {});
  db::Query& q = *f.queSomaITE2;
  // MontaSelecaoItens leaves this query closed, because opening it before the five item parameters
  // are set would sum for no product at all.
  EXPECT_FALSE(q.Active());
  q.ParamByName(QStringLiteral("USOPROD")).SetAsString(QStringLiteral("R"));
  // With a use other than "D" the first half of the condition decides and this key is not
  // compared; it is set all the same so that the query opens with its parameters filled.
  q.ParamByName(QStringLiteral("PRODUTO_PAI")).SetAsString(QStringLiteral("100"));
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(100);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
  // Items without a lot are matched on a single blank, not on null or on a missing parameter.
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
  q.Open();
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), 6);
  // The total follows the quantity: 5 x 10 from order 10 plus 1 x 10 from order 11. Order 12 has
  // the same product but partner 6, and the group bind keeps its 10 out.
  EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), 60);
  // The items are seeded without a cost. A null cost makes the sum null and a zero cost gives 0 /
  // 6, so both results are accepted, whichever the column holds by default.
  EXPECT_TRUE(q.FieldByName(QStringLiteral("CUSTOMEDIO")).IsNull() ||
              q.FieldByName(QStringLiteral("CUSTOMEDIO")).AsFloat() == 0);
}

// Nothing left to bill refuses the run, except for the TOPs that bill a
// part of the order that may be missing; numbers that are no order are
// refused before any SQL.
TEST_P(FaturamentoSelecaoTest, SemItensESelecaoInvalida) {
  ParamInteiro(QStringLiteral("TOPBRINDE"), 30);
  TOP(30, QStringLiteral("V"), {{"ATUALEST", "B"}});
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.ValidaPedidoFaturamento(12, false, false, false, false);
  // With false the filter keeps gift items, the opposite of the true used in ConsultaPorModo,
  // which writes the "<> 'B'" condition. The one item of order 12 is no gift, so nothing is left.
  const QList<TFiltroItem> brindes{{TFiltroItemFat::Brinde, false, {}}};
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MontaSelecaoItens(TSelecaoFaturamento::Pedido(12), QStringLiteral("P"), brindes); }),
            QString::fromUtf8("Não encontramos produtos. Cancelando a operação."));
  // TOP 30 is the one set as TOPBRINDE, so the same selection that was refused under TOP 20 now
  // passes and leaves an open, empty query.
  f.DefineTOPDestino(30);
  f.MontaSelecaoItens(TSelecaoFaturamento::Pedido(12), QStringLiteral("P"), brindes);
  EXPECT_EQ(f.queSomaITE->RecordCount(), 0);

  TSelecaoFaturamento ruim;
  // One bad number refuses the whole selection, although order 10 beside it is valid; the message
  // names the bad number.
  ruim.NuNotas = {10, -1};
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MontaSelecaoItens(ruim, QStringLiteral("P"), {}); }),
            QString::fromUtf8("Número único inválido na seleção do faturamento: -1."));
  // Called without a module, so this shows that the condition builder itself rejects a selection
  // with no order, list or conference, whoever calls it.
  QList<QPair<QString, QVariant>> b;
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmFaturamento::CondicaoItens(TSelecaoFaturamento{}, b); }), kSemSelecao);
}

// The orders of each partner group: the group's partner (or the company's
// branch partner) and, unless grouping by partner alone, its negotiation
// type; an order without items to bill and one outside the selection are
// none of them. The selection's orders are read once per run.
TEST_P(FaturamentoSelecaoTest, PedidosDoGrupo) {
  // Same partner as 10 and 11 but negotiation type 4: it belongs to the group by partner alone and
  // leaves when the negotiation type counts.
  Pedido(13, 5, {{"CODTIPVENDA", 4}});
  Item(13, 1, 100, 1, 10);
  Pedido(14, 5);  // no items
  Pedido(15, 5);  // not selected
  Item(15, 1, 100, 1, 10);
  // Neither its partner 9 nor its company 2, seeded without a branch partner, matches a group
  // below, so it must appear in no case, although it has an item to bill and is selected.
  Nota(16, 10, QStringLiteral("P"), {{"CODPARC", 9}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 3}, {"CODEMP", 2}});
  Item(16, 1, 100, 1, 10);
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"NOMEFANTASIA", "FILIAL"}});
  TSelecaoFaturamento s;
  // Given in descending order on purpose: the expected lists are ascending, so the result must not
  // simply follow the selection.
  s.NuNotas = {16, 14, 13, 12, 11, 10};
  struct Caso {
    const char* nome;
    TAgrupamentoFat agrupamento;
    TGrupoFaturamento grupo;
    QList<qint64> pedidos;
  } casos[] = {
      {"parceiro", TAgrupamentoFat::PorParceiro, {5, 10, 3}, {10, 11, 13}},
      {"parceiro e tipo de negociacao", TAgrupamentoFat::PorParceiroTipoVenda, {5, 10, 3}, {10, 11}},
      {"outro tipo de negociacao", TAgrupamentoFat::PorParceiroTipoVenda, {5, 13, 4}, {13}},
      {"parceiro da filial", TAgrupamentoFat::PorParceiroDiv, {7, 10, 3}, {10, 11, 12}},
      {"parceiro sem pedidos", TAgrupamentoFat::PorParceiro, {8, 10, 3}, {}},
  };
  TdmFaturamento& f = Fat();
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Drops the orders kept from the previous case, making each case a run of its own. It is not
    // done after the loop, where the kept orders are what is being tested.
    f.PedidosSelecao.reset();
    f.Agrupamento = k.agrupamento;
    f.GrupoAtual = k.grupo;
    EXPECT_EQ(f.PedidosDoGrupo(s), k.pedidos);
  }
  // The next group of the same run reads nothing.
  f.Agrupamento = TAgrupamentoFat::PorParceiro;
  f.GrupoAtual = TGrupoFaturamento{6, 12, 3};
  // Compares the connection's statement counter before and after. The answer for partner 6 is
  // right and the counter has not moved, so it came from the orders already read.
  const quint64 antes = dm->dba.StatementCount();
  EXPECT_EQ(f.PedidosDoGrupo(s), (QList<qint64>{12}));
  EXPECT_EQ(dm->dba.StatementCount(), antes);
}

// ---- the order checks ----------------------------------------------------------------------

class FaturamentoValidacaoTest : public FaturamentoTest {};

// The pairs of origin and destination TOP: stock, finance and WMS updated
// twice or not at all are refused.
TEST_P(FaturamentoValidacaoTest, ParesDeTOP) {
  // A pair of TOPs given by type and by the columns that matter; an empty message means that the
  // pair is accepted.
  struct Caso {
    const char* nome;
    const char* tipOrig;
    QVariantMap orig;
    const char* tipDest;
    QVariantMap dest;
    const char* mensagem;
  };
  // Neighbouring cases differ in few columns, so each isolates a rule. TEMFINORIGEM "S" lets both
  // TOPs update finance, but it does not excuse a sales destination that updates none after a
  // provisioned origin. That last refusal starts with "A Nota de origem" and not "O Pedido/Nota de
  // origem", so the two texts are not interchangeable.
  const std::vector<Caso> casos{
      {"pedido sem estoque para venda", "P", {{"ATUALEST", "N"}, {"ATUALFIN", 0}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 1}}, ""},
      {"compra que entrou e nota que entra", "O", {{"ATUALEST", "E"}, {"ATUALFIN", 0}}, "C",
       {{"ATUALEST", "E"}, {"ATUALFIN", 0}},
       "A TOP de origem já atualizou estoque, a TOP de destino não pode atualizar."},
      {"entrada desfeita por saida", "O", {{"ATUALEST", "E"}, {"ATUALFIN", 0}}, "C",
       {{"ATUALEST", "B"}, {"ATUALFIN", 0}}, ""},
      {"reserva na origem", "P", {{"ATUALEST", "R"}, {"VALEST", "S"}, {"ATUALFIN", 0}}, "V",
       {{"ATUALEST", "E"}, {"ATUALFIN", 0}}, ""},
      {"pedido que entrou e venda que baixa com financeiro duplo", "P", {{"ATUALEST", "E"}, {"ATUALFIN", 1}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 1}},
       "A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar."},
      {"financeiro da origem aceito pela TOP", "P", {{"ATUALEST", "E"}, {"ATUALFIN", 1}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"TEMFINORIGEM", "S"}}, ""},
      {"pedido com financeiro igual", "O", {{"ATUALEST", "N"}, {"ATUALFIN", -1}}, "C",
       {{"ATUALEST", "E"}, {"ATUALFIN", -1}},
       "A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar."},
      {"provisao e destino provisiona", "P", {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}},
       "O Pedido/Nota de origem provisionou financeiro, a TOP de destino não pode provisionar."},
      {"provisao e destino sem financeiro", "P", {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 0}},
       "O Pedido/Nota de origem provisionou financeiro, a TOP de destino tem que atualizar o financeiro."},
      {"provisao e devolucao sem financeiro", "P", {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}}, "D",
       {{"ATUALEST", "E"}, {"ATUALFIN", 0}}, ""},
      {"wms nas duas", "P", {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"UTILIZAWMS", "S"}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"UTILIZAWMS", "S"}},
       "A TOP de origem utiliza WMS, a TOP de destino não pode utilizar."},
      {"venda para venda com o mesmo estoque", "V", {{"ATUALEST", "B"}, {"ATUALFIN", 0}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 0}},
       "A atualização de estoque deve ser diferente entre a TOP de origem e a TOP de destino."},
      {"venda provisionada para venda sem financeiro", "V",
       {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}}, "V", {{"ATUALEST", "B"}, {"ATUALFIN", 0}},
       "O Pedido/Nota de origem provisionou financeiro, a TOP de destino tem que atualizar o financeiro."},
      {"venda provisionada para venda que aceita o financeiro sem atualizar", "V",
       {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "P"}}, "V",
       {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"TEMFINORIGEM", "S"}},
       "A Nota de origem provisionou financeiro, a TOP de destino tem que atualizar o financeiro."},
      {"venda com financeiro para venda com financeiro", "V", {{"ATUALEST", "B"}, {"ATUALFIN", 1}}, "V",
       {{"ATUALEST", "E"}, {"ATUALFIN", 1}},
       "A TOP de origem atualizou o financeiro, a TOP de destino não pode atualizar."},
      {"venda para devolucao com financeiro igual", "V", {{"ATUALEST", "B"}, {"ATUALFIN", 1}}, "D",
       {{"ATUALEST", "E"}, {"ATUALFIN", 1}},
       "A atualização do financeiro deve ser diferente entre a TOP de origem e a TOP de destino."},
      {"venda para devolucao com o mesmo estoque", "V", {{"ATUALEST", "B"}, {"ATUALFIN", 1}}, "D",
       {{"ATUALEST", "B"}, {"ATUALFIN", -1}},
       "A atualização de estoque deve ser diferente entre a TOP de origem e a TOP de destino."},
      {"venda para devolucao", "V", {{"ATUALEST", "B"}, {"ATUALFIN", 1}}, "D", {{"ATUALEST", "E"}, {"ATUALFIN", -1}},
       ""},
  };
  // Each case takes two new TOP numbers and a new note: 100 and 101 with note 1000, then 102 and
  // 103 with note 1001. No row needs deleting between cases, and no case can read the TOPs of
  // another.
  int top = 100;
  qint64 nuNota = 1000;
  TdmFaturamento& f = Fat();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const QString tipOrig = QString::fromLatin1(c.tipOrig);
    TOP(top, tipOrig, c.orig);
    TOP(top + 1, QString::fromLatin1(c.tipDest), c.dest);
    Nota(nuNota, top, tipOrig, {{"STATUSNOTA", "L"}});
    // The destination has to be set before the check, which takes just the order's number and
    // finds the destination in the module.
    f.DefineTOPDestino(top + 1);
    EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(nuNota, false, false, false, false); }),
              QString::fromUtf8(c.mensagem));
    // Not billing (a copy), or told to skip the rules: nothing refused.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(nuNota, true, false, false, false); }), QString());
    // The third flag alone is enough to skip the TOP rules; the second call above reaches the same
    // result through the first flag.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(nuNota, false, false, true, false); }), QString());
    top += 2;
    ++nuNota;
  }
}

// The order must exist, be pending and confirmed when billed; a copy takes
// it as it is.
TEST_P(FaturamentoValidacaoTest, EstadoDoPedido) {
  TOPsVenda();
  Pedido(10, 5, {{"PENDENTE", "N"}});
  Pedido(11, 5, {{"STATUSNOTA", "A"}});
  // Not pending, like order 10, but of type V. It is what separates the rule for orders from the
  // one for notes.
  Nota(12, 20, QStringLiteral("V"), {{"PENDENTE", "N"}, {"STATUSNOTA", "L"}});
  TOP(21, QStringLiteral("D"), {{"ATUALEST", "E"}, {"ATUALFIN", -1}});
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  // Exposes the first two flags and holds the other two at false, so each expectation below shows
  // which flag lifts which refusal: the first lifts the pending rule, the second the confirmation
  // rule.
  auto valida = [&](qint64 n, bool semValidar, bool semStatus) {
    return dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(n, semValidar, semStatus, false, false); });
  };
  EXPECT_EQ(valida(99, false, false), QString::fromUtf8("Não encontramos a nota."));
  EXPECT_EQ(valida(10, false, false), QString::fromUtf8("Para faturar, o pedido deve estar pendente."));
  EXPECT_EQ(valida(10, true, false), QString());
  EXPECT_EQ(valida(11, false, false), QString::fromUtf8("Deve ser confirmada primeiro."));
  EXPECT_EQ(valida(11, false, true), QString());
  // A note (not an order) need not be pending.
  f.DefineTOPDestino(21);
  // TOP 21 reverses the stock and finance updates of TOP 20, so the pair passes the TOP rules and
  // the pending mark is the one thing left to test. Billing note 12 into TOP 20 itself would be
  // refused for updating twice.
  EXPECT_EQ(valida(12, false, false), QString());
}

// The origin rules read the TOP version of the order's date, the
// destination the version in force at the billing moment.
TEST_P(FaturamentoValidacaoTest, VersoesDasTOPs) {
  TOP(10, QStringLiteral("O"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  // A second version of the same TOP, told apart by DHALTER. Version 2025 updates stock and the
  // earlier one does not, so the result of the check tells which one was read.
  TOP(10, QStringLiteral("O"), {{"DHALTER", DtHr(2025, 1, 1)}, {"ATUALEST", "E"}, {"ATUALFIN", 0}});
  TOP(20, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(20, QStringLiteral("C"), {{"DHALTER", DtHr(2025, 1, 1)}, {"ATUALEST", "E"}, {"ATUALFIN", 0}});
  // Not yet in force at the billing moment. If it were taken as the latest version, the
  // destination would update no stock, and neither the sign nor the refusal checked below would
  // come out.
  TOP(20, QStringLiteral("C"), {{"DHALTER", DtHr(2099, 1, 1)}, {"ATUALEST", "N"}, {"ATUALFIN", 0}});
  Nota(10, 10, QStringLiteral("O"), {{"STATUSNOTA", "L"}});                                   // 2020 version
  Nota(11, 10, QStringLiteral("O"), {{"STATUSNOTA", "L"}, {"DHTIPOPER", DtHr(2025, 6, 1)}});  // 2025 version
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(10, false, false, false, false); }), QString());
  // The sign 1 comes from ATUALEST "E" of the destination's 2025 version, so it proves the choice
  // of version even where the check refuses nothing.
  EXPECT_EQ(f.SinalEstoqueDestino, 1);
  // Order 11 is dated June 2025 and so falls under the origin's 2025 version: stock entered there
  // and would enter again in the destination.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(11, false, false, false, false); }),
            QString::fromUtf8("A TOP de origem já atualizou estoque, a TOP de destino não pode atualizar."));
}

// Seed-purchase mode: on only for a destination TOP listed in
// TOPSCPASEMENTE; an empty list leaves it off without complaint.
TEST_P(FaturamentoValidacaoTest, ModoSementePelaLista) {
  TOP(20, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TdmFaturamento& f = Fat();
  f.CarregaTOPDestino(20);
  EXPECT_FALSE(f.ModoSemente);
  // The second list holds 200, which contains the text 20: entries must be compared as whole
  // numbers, not searched as text.
  for (const auto& [lista, esperado] : {std::pair{"30\r\n20", true}, {"30\r\n200", false}}) {
    ParamTexto(QStringLiteral("TOPSCPASEMENTE"), QString::fromLatin1(lista));
    f.CarregaTOPDestino(20);
    EXPECT_EQ(f.ModoSemente, esperado) << lista;
    // Removes the row so that the next list is the sole value stored under this key.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'TOPSCPASEMENTE'"));
  }
}

// A billed note whose titles do not add up to its value is refused when the
// engine's check is on, with the process "Faturar".
TEST_P(FaturamentoValidacaoTest, TitulosDaNotaFaturada) {
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}});
  // The note is worth 50 and its one title 40, a gap of 10 that the first call lets through
  // because the check is still off.
  Nota(900, 20, QStringLiteral("V"), {{"VLRNOTA", 50.0}});
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"NUNOTA", 900}, {"CODEMP", 1}, {"CODPARC", 1}, {"RECDESP", 1},
                                    {"VLRDESDOB", 40.0}, {"DTNEG", "2026-12-01"}, {"DTVENC", "2026-12-31"},
                                    {"DHMOV", DtHr(2026, 12, 1)}});
  TdmFaturamento& f = Fat();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.LigaNotaFaturada(900); }), QString());
  // The switch belongs to the engine and not to the billing module, yet LigaNotaFaturada obeys it
  // at the next call, with no reload.
  Motor().Param.ValTotFinNot = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.LigaNotaFaturada(900); }),
            QString::fromUtf8("Processo: Faturar.\rNota com número único 900 está com o total do financeiro (40,00) "
                              "diferente do total da nota (50,00)."));
}

// Indemnity and indexation rules between order and destination.
TEST_P(FaturamentoValidacaoTest, IndenizacaoEIndexacao) {
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"ATUALINDENIZ", 1}, {"TEMINDEX", "S"}});
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"ATUALINDENIZ", 1}, {"TEMINDEX", "N"}});
  TOP(21, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"ATUALINDENIZ", 0}, {"TEMINDEX", "N"}});
  Pedido(10, 5);
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  // Both TOPs update indemnity and just the order uses indexation, but with the two switches still
  // off neither rule applies.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(10, false, false, false, false); }), QString());
  ParamComerciais.DescIndeniz = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(10, false, false, false, false); }),
            QString::fromUtf8("Quando o pedido atualizou indenização, a venda não pode atualizar."));
  ParamComerciais.DescIndeniz = false;
  // TOP 21 updates no indemnity, and that switch is off again, so the refusal expected next can
  // come from the indexation rule alone.
  f.DefineTOPDestino(21);
  f.ModuloIndexacao = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaPedidoFaturamento(10, false, false, false, false); }),
            QString::fromUtf8("Quando o pedido tem indexação, a top de venda também deve usar indexação."));
}


// ---- billing runs ------------------------------------------------------------------------------

// The billing core stands in as a hook: each note it is asked for records
// the destination TOP and the items of the group, and is written as a
// header row.
class FaturamentoFaturaTest : public FaturamentoTest {
 protected:
  void SetUp() override {
    FaturamentoTest::SetUp();
    TOPsVenda();
  }
  // Orders 10 (partner 5) and 11 (partner 6) of one item each, billed into
  // TOP 20; the group of partner 5 writes a note and then fails.
  TdmFaturamento& DoisPedidosOPrimeiroFalha() {
    // Order 10 goes to partner 5 and order 11 to partner 6, so grouping by partner gives two
    // groups, and one of them can fail while the other bills.
    Pedido(10, 5);
    Pedido(11, 6);
    Item(10, 1, 100, 1, 10);
    Item(11, 1, 100, 1, 10);
    Nucleo([this](TdmFaturamento& f) {
      // The group is optional, so its presence is tested before its partner is read. Note 950 is
      // written ahead of the throw to give the rollback something to undo; tests then look for
      // that number to tell whether it did.
      if (f.GrupoAtual && f.GrupoAtual->CodParc == 5) {
        Nota(950, 20, QStringLiteral("V"));
        throw Exception(QString::fromUtf8("falhou o núcleo"));
      }
    });
    TdmFaturamento& f = Fat();
    f.DefineTOPDestino(20);
    return f;
  }
  // Installs the hook on the module returned by Fat(), so a test writes its settings before
  // calling this. The optional function runs inside each note, where it can throw, ask for another
  // note or read the module's state.
  void Nucleo(std::function<void(TdmFaturamento&)> antes = {}) {
    Fat().GanchoGeraNota = [this, antes](TdmFaturamento& f) -> qint64 {
      // Read before the note is written, so the record shows exactly what the selection offered to
      // this pass, as "TOP=note:sequence,...".
      QStringList itens = Selecionados();
      std::sort(itens.begin(), itens.end());
      passes << QStringLiteral("%1=%2").arg(f.TOPDestino()).arg(itens.join(QLatin1Char(',')));
      // Taken at the moment of writing, since the marker is expected to be off again by the time
      // the call returns.
      sessao << dm->dba.SessionValue(QStringLiteral("FATURANDO"));
      if (antes) antes(f);
      // The number is taken after the extra function has run, so a pass that throws uses none up:
      // when partner 5 fails, partner 6 still gets 900.
      const qint64 n = proxima++;
      Nota(n, f.TOPDestino(), QStringLiteral("V"), {{"NUMNOTA", 1}});
      return n;
    };
  }
  // Plain options of a sales order billed into a sale. Confirmation and billing to the recipient
  // keep their defaults here, and the tests that need them set them on the returned copy.
  TOpcoesFatura Opcoes(bool coletaErros = false) {
    TOpcoesFatura o;
    o.TipoOrigem = QStringLiteral("P");
    o.TipoDestino = QStringLiteral("V");
    o.ColetaErros = coletaErros;
    return o;
  }
  // Both the counter and the records run on across several billings of one test, which is why a
  // second call expects 901 and why tests clear passes between calls.
  qint64 proxima = 900;
  QStringList passes, sessao;
};

// With errors collected, a failing partner group is rolled back and listed
// ("Parceiro %s. %s") and the other groups stay; without, the first error
// ends the call. The billing marker is on while a note is written and off
// afterwards, also after a failure.
TEST_P(FaturamentoFaturaTest, ErrosPorGrupo) {
  // Makes billing close the items of the origin. Without it, the pending marks compared at the end
  // would not tell the billed order from the failed one.
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'S' WHERE CODTIPOPER = 10"));
  TdmFaturamento& f = DoisPedidosOPrimeiroFalha();
  TSelecaoFaturamento s;
  s.NuNotas = {10, 11};
  // Returns the note of the group that succeeded; a failed group does not turn the result into a
  // failure, and its error is found in Erros alone.
  EXPECT_EQ(f.Fatura(s, Opcoes(true)), 900);
  EXPECT_EQ(f.Erros, QStringList{QString::fromUtf8("Parceiro 5. falhou o núcleo")});
  EXPECT_EQ(f.NotasChamada, QStringList{QStringLiteral("900")});
  EXPECT_EQ(f.NotasGeradas, QStringList{QStringLiteral("900")});
  EXPECT_TRUE(f.NotasConferir.isEmpty());
  EXPECT_FALSE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 950")).isValid());
  EXPECT_TRUE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 900")).isValid());
  EXPECT_FALSE(dm->dba.InTransaction());
  // Two entries although one note survived: the failing group also reached the core, with the
  // marker already on.
  EXPECT_EQ(sessao, (QStringList{QStringLiteral("S"), QStringLiteral("S")}));
  EXPECT_EQ(dm->dba.SessionValue(QStringLiteral("FATURANDO")), QStringLiteral("N"));
  EXPECT_EQ(f.TOPDestino(), 20);
  // Only the order that billed is closed.
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 10")).toString(), QStringLiteral("S"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 11")).toString(), QStringLiteral("N"));

  // Without collecting errors the first failure ends the call; the
  // generated-notes list keeps the notes of earlier calls.
  Pedido(12, 5);
  Item(12, 1, 100, 1, 10);
  s.NuNotas = {12};
  // Emptied by the test, so the check further down shows that an error which is thrown is not
  // listed as well.
  f.Erros.clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(s, Opcoes(false)); }), QString::fromUtf8("falhou o núcleo"));
  // The failed billing undid its own work and left nothing open.
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_FALSE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 950")).isValid());
  EXPECT_TRUE(f.Erros.isEmpty());
  // The list of the call starts afresh even when the call fails, so 900 must not linger here.
  EXPECT_TRUE(f.NotasChamada.isEmpty());
  EXPECT_EQ(f.NotasGeradas, QStringList{QStringLiteral("900")});
}

// Orders of two partners given interleaved: each partner's note takes its
// own orders' items only, and the orders of both groups are closed after.
TEST_P(FaturamentoFaturaTest, GruposComSeusPedidos) {
  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'S' WHERE CODTIPOPER = 10"));
  const std::initializer_list<std::pair<int, int>> pedidos{{10, 5}, {11, 6}, {12, 5}, {13, 6}, {14, 5}};
  for (const auto& [pedido, parceiro] : pedidos) {
    Pedido(pedido, parceiro);
    Item(pedido, 1, 100, 1, 10);
    Item(pedido, 2, 101, 2, 10);
  }
  Nucleo();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  TSelecaoFaturamento s;
  // Partner 6 comes first in this list, yet its note is expected second, so the groups do not
  // follow the order in which the numbers were given.
  s.NuNotas = {13, 10, 11, 14, 12};
  // Two groups give notes 900 and 901, and the call returns the last one.
  EXPECT_EQ(f.Fatura(s, Opcoes()), 901);
  EXPECT_EQ(passes, (QStringList{QStringLiteral("20=10:1,10:2,12:1,12:2,14:1,14:2"),
                                 QStringLiteral("20=11:1,11:2,13:1,13:2")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA BETWEEN 10 AND 14 AND PENDENTE = 'S'")).toInt(),
            0);
}

// Item by item, after a note: checked items of FATURAR "N" and "E" stop
// being pending, checked quantities go back to 0, and origins whose TOP
// marks them closed have every item closed.
TEST_P(FaturamentoFaturaTest, PendenciasAposFaturar) {
  Pedido(10, 5);
  // The four items cover the combinations that matter. Their balances also stay above zero, here 5
  // - 0 - 2 = 3, so the quantities already checked do not push an item out of the selection.
  Item(10, 1, 100, 5, 10, {{"QTDCONFERIDA", 2}, {"FATURAR", "N"}});
  Item(10, 2, 101, 5, 10, {{"QTDCONFERIDA", 1}, {"FATURAR", "E"}});
  Item(10, 3, 102, 5, 10, {{"QTDCONFERIDA", 0}, {"FATURAR", "N"}});
  Item(10, 4, 103, 5, 10, {{"QTDCONFERIDA", 3}, {"FATURAR", "S"}});
  Nucleo();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  TSelecaoFaturamento s = TSelecaoFaturamento::Pedido(10);
  // Turns on the step that handles checked items one by one; the second billing of this test
  // leaves it off and relies on the TOP's closing mark.
  s.ItemAItem = true;
  EXPECT_EQ(f.Fatura(s, Opcoes()), 900);
  EXPECT_EQ(passes, QStringList{QStringLiteral("20=10:1,10:2,10:3,10:4")});
  auto coluna = [&](const char* c) {
    QStringList r;
    for (const QVariant& v : dm->dba.SelectColumn(
             QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 10 ORDER BY SEQUENCIA").arg(QString::fromLatin1(c))))
      r << v.toString().trimmed();
    return r.join(QLatin1Char(','));
  };
  // Items 1 and 2 were checked and carry "N" and "E", so they close. Item 3 carries "N" but has
  // nothing checked, and item 4 is "S", so both stay pending. The checked quantity goes back to 0
  // in the four of them.
  EXPECT_EQ(coluna("PENDENTE"), QStringLiteral("N,N,S,S"));
  EXPECT_EQ(coluna("QTDCONFERIDA"), QStringLiteral("0,0,0,0"));

  Exec(QStringLiteral("UPDATE TGFTOP SET MARCARNAOPENDENTE = 'S' WHERE CODTIPOPER = 10"));
  Pedido(11, 5);
  Item(11, 1, 100, 5, 10);
  Item(11, 2, 101, 5, 10);
  // Same kind of order but a plain selection: with MARCARNAOPENDENTE on, both items close without
  // having a checked quantity.
  EXPECT_EQ(f.Fatura(TSelecaoFaturamento::Pedido(11), Opcoes()), 901);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 11 AND PENDENTE = 'S'")).toInt(), 0);
}

// Gift items go under their own TOPs: a company moved to the gift range
// (origin + 500) bills F under TOPBRINDENF and B under TOPBRINDE; company
// 500 is moved neither way and takes the other branch, as does a company
// above 500.
TEST_P(FaturamentoFaturaTest, BrindesPorEmpresa) {
  ParamInteiro(QStringLiteral("TOPBRINDE"), 30);
  ParamInteiro(QStringLiteral("TOPBRINDENF"), 31);
  TOP(30, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 0}});
  TOP(31, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 0}});
  // brinde is the gift company expected for empresa: 100 + 500 = 600, 600 - 500 = 100, and 500
  // stays 500. passes lists the notes in order, with %1 in place of the order number.
  struct Caso {
    int empresa;
    int brinde;
    const char* passes;
  } casos[] = {
      {100, 600, "20=%1:1|31=%1:2|30=%1:3"},
      {500, 500, "20=%1:1|30=%1:2|31=%1:3"},
      {600, 100, "20=%1:1|30=%1:2|31=%1:3"},
  };
  Nucleo();
  TdmFaturamento& f = Fat();
  qint64 nuNota = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.empresa);
    EXPECT_EQ(f.EmpresaBrinde(c.empresa), c.brinde);
    Pedido(nuNota, 5, {{"CODEMP", c.empresa}});
    Item(nuNota, 1, 100, 1, 10);
    Item(nuNota, 2, 101, 1, 10, {{"USOPROD", "F"}});
    Item(nuNota, 3, 102, 1, 10, {{"USOPROD", "B"}});
    passes.clear();
    f.DefineTOPDestino(20);
    f.Fatura(TSelecaoFaturamento::Pedido(nuNota), Opcoes());
    // arg replaces every %1 of the template at once: order 10 of company 100 gives
    // "20=10:1|31=10:2|30=10:3", the item of use F under 31 and the one of use B under 30.
    EXPECT_EQ(passes.join(QLatin1Char('|')), QString::fromLatin1(c.passes).arg(nuNota));
    ++nuNota;
  }
  // A gift company of its own always takes the first branch.
  f.Param.CodEmpBrinde = 7;
  EXPECT_EQ(f.EmpresaBrinde(500), 7);
  EXPECT_TRUE(f.PrimeiroRamoBrinde(500));
}

// Billing by production lot: one order at a time, one note per lot; an
// empty selection is refused in the lot and the partner modes.
TEST_P(FaturamentoFaturaTest, LotesDeProducao) {
  // Listing the destination TOP in this setting is what brings up the question, so each Fatura
  // call of this test needs an answer queued before it.
  ParamTexto(QStringLiteral("TOPFATLOTEPROD"), QStringLiteral("20"));
  Pedido(10, 5);
  Pedido(11, 5);
  Item(10, 1, 100, 1, 10, {{"CONTROLE", "L1"}});
  Item(10, 2, 100, 1, 10, {{"CONTROLE", "L2"}});
  Item(11, 1, 100, 1, 10, {{"CONTROLE", "L1"}});
  // Links each item lot to a production lot: L1 to A and L2 to B. Order 10 therefore spans two
  // production lots and order 11 one.
  Insere(QStringLiteral("TGFPES"), {{"CODPROD", 100}, {"CONTROLE", "L1"}, {"LOTEPRODUCAO", "A"}});
  Insere(QStringLiteral("TGFPES"), {{"CODPROD", 100}, {"CONTROLE", "L2"}, {"LOTEPRODUCAO", "B"}});
  Nucleo();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  const QString pergunta =
      QString::fromUtf8("Faturar separando itens por lotes de produção diferentes em notas diferentes?");
  TSelecaoFaturamento dois;
  dois.NuNotas = {10, 11};
  script.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(dois, Opcoes()); }),
            QString::fromUtf8("Faturamento de pedido por lote de produção: \r\n Deve ser feito um pedido por vez ou "
                              "vários com uma nota para cada."));
  // The recorded dialog text proves that the refusal came after the question had been asked and
  // answered.
  EXPECT_EQ(script.script.Last().text, pergunta);
  script.script.Push(ui::mrYes);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento{}, Opcoes()); }), kSemSelecao);
  // Answering no takes the partner path, where the empty selection must be refused with the same
  // text as in the lot path.
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento{}, Opcoes()); }), kSemSelecao);

  script.script.Push(ui::mrYes);
  EXPECT_EQ(f.Fatura(TSelecaoFaturamento::Pedido(10), Opcoes()), 901);
  // Two notes under the same TOP for a single order, one for each production lot, and the call
  // returns the second.
  EXPECT_EQ(passes, (QStringList{QStringLiteral("20=10:1"), QStringLiteral("20=10:2")}));
  EXPECT_EQ(f.NotasChamada, (QStringList{QStringLiteral("900"), QStringLiteral("901")}));
}

// Billing to the recipient is refused with indemnity discounts and with
// embedded substitution tax; a coupon TOP takes only DAV orders.
TEST_P(FaturamentoFaturaTest, RecusasDaChamada) {
  ParamLogico(QStringLiteral("STEMBUT"), "S");
  TOP(40, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}, {"CUPOMFISCAL", "S"}});
  Pedido(10, 5);
  Item(10, 1, 100, 1, 10);
  Nucleo();
  TdmFaturamento& f = Fat();
  TOpcoesFatura o = Opcoes();
  o.FaturaDestinatario = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento::Pedido(10), o); }),
            QString::fromUtf8("Faturamento p/Destinatário não pode ser usado com S.T.Embutida."));
  // Embedded tax is still on, so both reasons now hold at once; getting the indemnity text shows
  // that this rule is tested first.
  ParamComerciais.DescIndeniz = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento::Pedido(10), o); }),
            QString::fromUtf8("Faturamento p/Destinatário não pode ser usado com Desconto por Indenização."));
  ParamComerciais.DescIndeniz = false;
  // The options are plain again and order 10 is no DAV order, so the coupon flag of TOP 40 is the
  // one reason left to refuse.
  f.DefineTOPDestino(40);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento::Pedido(10), Opcoes()); }),
            QString::fromUtf8("\nSó é permitido faturar para cupom fiscal pedido \"DAV\"."));
  EXPECT_FALSE(dm->dba.InTransaction());
  // None of the three refusals reached the core, so nothing had been written that would need
  // undoing.
  EXPECT_TRUE(passes.isEmpty());
}

// Inside a caller's transaction the billing runs in a savepoint: commit at
// end commits nothing of the caller's, and a failing group (errors
// collected) undoes only its own work; the caller commits the rest.
TEST_P(FaturamentoFaturaTest, DentroDaTransacaoDoChamador) {
  TdmFaturamento& f = DoisPedidosOPrimeiroFalha();
  TSelecaoFaturamento s;
  s.NuNotas = {10, 11};
  const QString nota900 = QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 900");
  {
    db::Transaction t(dm->dba);
    // Changes the very order that will be billed, inside the caller's transaction. If the rollback
    // for partner 5 reached past its own savepoint, this text would be lost, which the last check
    // would show.
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'DO CHAMADOR' WHERE NUNOTA = 11"));
    EXPECT_EQ(f.Fatura(s, Opcoes(true)), 900);
    EXPECT_EQ(f.Erros, QStringList{QString::fromUtf8("Parceiro 5. falhou o núcleo")});
    EXPECT_EQ(dm->dba.TransactionDepth(), 1) << "the caller's transaction stays open";
    EXPECT_FALSE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 950")).isValid());
    EXPECT_EQ(Valor(nota900).toInt(), 1);
    // A second connection sees committed rows alone. The note exists inside the transaction, as
    // checked just above, but must not show here until the caller commits.
    EXPECT_EQ(Outra()->SelectValue(nota900).toInt(), 0) << "the billing committed the caller's transaction";
    t.Commit();
  }
  EXPECT_EQ(Outra()->SelectValue(nota900).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 11")).toString(),
            QStringLiteral("DO CHAMADOR"));
}

// A core that asks for one more note gets it after the wait between notes.
TEST_P(FaturamentoFaturaTest, EsperaEntreNotas) {
  Pedido(10, 5);
  Item(10, 1, 100, 1, 10);
  // True for the first pass and false from then on: the core asks for one more note once, and the
  // run ends after the second.
  bool mais = true;
  Nucleo([&](TdmFaturamento& f) {
    f.MaisNotas = mais;
    mais = false;
  });
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  EXPECT_EQ(f.FaturaPedido(10, false, false, false, QStringLiteral("V"), QStringLiteral("P"), false, false, 0), 901);
  // A single wait for two notes: it falls between them, and none follows the last. The fixture
  // records the waits it is asked for.
  EXPECT_EQ(esperas, QList<int>{500});
  EXPECT_EQ(f.NotasChamada, (QStringList{QStringLiteral("900"), QStringLiteral("901")}));
}

// An order split by item use: the main group, then consignment (CFOP
// 9999) under the partner company's consignment TOP, the separation use
// under the separation TOP (when the preparation is confirmed), tobacco
// under its TOP. A return bills the other uses first and the separation
// use under the separation TOP.
TEST_P(FaturamentoFaturaTest, GruposPorUsoDoProduto) {
  ParamTexto(QStringLiteral("TOPCONSIGV"), QStringLiteral("50"));
  ParamInteiro(QStringLiteral("TOPTABACO"), 60);
  // The separation is set on the origin's TOP, not on the destination: items of use "M" in orders
  // of TOP 10 go to TOP 70.
  Exec(QStringLiteral("UPDATE TGFTOP SET CODTIPOPERSEPARACAO = 70, USOPRODSEPARACAO = 'M' WHERE CODTIPOPER = 10"));
  TOP(21, QStringLiteral("D"), {{"ATUALEST", "E"}, {"ATUALFIN", 0}});
  for (int t : {50, 60, 70}) TOP(t, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 0}});
  // Ties consignment TOP 50 to company 1. A listed TOP without such a row is not chosen for the
  // company, as the test of TOPConsignacao shows.
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 50}, {"TIPREST", "E"}, {"CODCOLREST", 1}});
  for (int p : {100, 101, 103}) Produto(p);
  // The tobacco item is recognised by its product and not by the item row: 102 is the one product
  // with GRUPOICMS 1.
  Produto(102, {{"GRUPOICMS", 1}});
  // One item for each destination: 1 for the main group, 2 for consignment by its CFOP, 3 for
  // tobacco by its product, 4 for separation by its use.
  auto pedido = [&](qint64 n) {
    Pedido(n, 5);
    Item(n, 1, 100, 1, 10);
    Item(n, 2, 101, 1, 10, {{"CODCFO", 9999}});
    Item(n, 3, 102, 1, 10);
    Item(n, 4, 103, 1, 10, {{"USOPROD", "M"}});
  };
  pedido(10);
  pedido(11);
  pedido(12);
  Nucleo();
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.Fatura(TSelecaoFaturamento::Pedido(10), Opcoes());
  EXPECT_EQ(passes, (QStringList{QStringLiteral("20=10:1"), QStringLiteral("50=10:2"), QStringLiteral("70=10:4"),
                                 QStringLiteral("60=10:3")}));
  EXPECT_EQ(f.TOPDestino(), 20);

  passes.clear();
  // Without the confirmation, item 4 is left out of this billing altogether: it does not fall back
  // into the main group.
  f.RespostasPreparo.Ok = false;
  f.Fatura(TSelecaoFaturamento::Pedido(11), Opcoes());
  EXPECT_EQ(passes, (QStringList{QStringLiteral("20=11:1"), QStringLiteral("50=11:2"), QStringLiteral("60=11:3")}));

  passes.clear();
  f.RespostasPreparo.Ok = true;
  f.DefineTOPDestino(21);
  TOpcoesFatura devolucao = Opcoes();
  devolucao.TipoDestino = QStringLiteral("D");
  f.Fatura(TSelecaoFaturamento::Pedido(12), devolucao);
  EXPECT_EQ(passes, (QStringList{QStringLiteral("21=12:1,12:2,12:3"), QStringLiteral("70=12:4")}));
}

namespace {
// Apportionment that records its calls and fails when told to.
QStringList& Rateios() {
  // Kept in function statics because the registered factory creates the object out of the test's
  // reach. They outlive a test, so whoever uses them sets both at the start.
  static QStringList r;
  return r;
}
bool& RateioFalha() {
  static bool f = false;
  return f;
}
// Replaces the two apportionment calls. The first returns false, and the expected pair of records
// shows that the run then goes on to the second. The call is recorded before the throw, so a
// refused one still leaves its trace.
class FaturamentoRateioFalso : public TdmCriterioRateio {
 public:
  using TdmCriterioRateio::TdmCriterioRateio;
  bool RateiaPorProdutoGrupo(qint64 nuNota) override {
    Rateios() << QStringLiteral("produto %1").arg(nuNota);
    if (RateioFalha()) throw Exception(QString::fromUtf8("rateio recusado"));
    return false;
  }
  bool RateiaPelosPedidos(qint64 nuNota) override {
    Rateios() << QStringLiteral("pedidos %1").arg(nuNota);
    return true;
  }
};
}  // namespace

// With confirmation asked: a TOP that keeps its notes out of the check is
// apportioned and not confirmed; a failure in the confirmation steps
// deletes the new unnumbered note (VORDALINE) and reaches the caller; an
// approved coupon note is marked approved.
TEST_P(FaturamentoFaturaTest, ConfirmacaoDasNovasNotas) {
  Rateios().clear();
  RateioFalha() = false;
  RegistroDmCriterioRateio::Registra([] { return new FaturamentoRateioFalso(QCoreApplication::instance()); });
  ParamLogico(QStringLiteral("VORDALINE"), "S");
  ParamLogico(QStringLiteral("APROVARCUPOMFAT"), "S");
  Exec(QStringLiteral("UPDATE TGFTOP SET NAOINCCONF = 'S', PRECIFICA = 'N' WHERE CODTIPOPER = 20"));
  for (qint64 n : {10, 11}) {
    Pedido(n, 5);
    Item(n, 1, 100, 1, 10);
  }
  // The core commits the note it writes, unnumbered.
  Fat().GanchoGeraNota = [this](TdmFaturamento& f) -> qint64 {
    const qint64 n = proxima++;
    Nota(n, f.TOPDestino(), QStringLiteral("V"), {{"NUMNOTA", 0}, {"APROVADO", "N"}});
    // After this commit a rollback can no longer remove the note, so when the confirmation fails
    // it has to be deleted explicitly, which is what the check on note 901 looks for.
    f.ConcluiTransacao(true);
    return n;
  };
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  TOpcoesFatura o = Opcoes();
  o.Confirmar = true;
  EXPECT_EQ(f.Fatura(TSelecaoFaturamento::Pedido(10), o), 900);
  EXPECT_EQ(Rateios(), (QStringList{QStringLiteral("produto 900"), QStringLiteral("pedidos 900")}));
  EXPECT_TRUE(f.NotasConferir.isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 900")).toString().trimmed(),
            QStringLiteral("A"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 900")).toString().trimmed(),
            QStringLiteral("N"));  // not a coupon TOP

  RateioFalha() = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.Fatura(TSelecaoFaturamento::Pedido(11), o); }),
            QString::fromUtf8("rateio recusado"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_FALSE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 901")).isValid());
  // Registers an empty factory, so that later tests do not pick up this recording version.
  RegistroDmCriterioRateio::Registra({});
}

// The boleto company move: while it is on and the negotiation type's plan
// has no boleto title type, one more pass is made for the boleto company;
// a plan with a boleto ends after the first note.
TEST_P(FaturamentoFaturaTest, DeslocamentoParaEmpresaDoBoleto) {
  for (qint64 n : {10, 11}) {
    Pedido(n, 5);
    Item(n, 1, 100, 1, 10);
  }
  // Just type 1 is described as a boleto, and the plan of negotiation type 3, used by both orders,
  // points to type 2 at first, so the plan starts without a boleto.
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 1}, {"DESCRTIPTIT", "Boleto bancario"}});
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 2}, {"DESCRTIPTIT", "Dinheiro"}});
  Insere(QStringLiteral("TGFPPG"), {{"CODTIPVENDA", 3}, {"SEQUENCIA", 1}, {"CODTIPTITPAD", 2}});
  QList<bool> reexecucoes;
  Nucleo([&](TdmFaturamento& f) { reexecucoes << f.BoletoReexecucao; });
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  f.DeslocarEmpresaBoleto = true;
  // Two notes, 900 and 901, from a single order: the second is the extra pass, marked by
  // BoletoReexecucao.
  EXPECT_EQ(f.Fatura(TSelecaoFaturamento::Pedido(10), Opcoes()), 901);
  EXPECT_EQ(reexecucoes, (QList<bool>{false, true}));
  EXPECT_TRUE(f.DeslocarEmpresaBoleto);  // the caller's option comes back

  // The same plan now leads to the boleto type. The option is still on, so the single pass that
  // follows is due to the plan alone.
  Exec(QStringLiteral("UPDATE TGFPPG SET CODTIPTITPAD = 1"));
  reexecucoes.clear();
  EXPECT_EQ(f.Fatura(TSelecaoFaturamento::Pedido(11), Opcoes()), 902);
  EXPECT_EQ(reexecucoes, QList<bool>{false});
}

// ---- the origin lock -------------------------------------------------------------------------

// The order is taken by a compare-and-set on its DTALTER (and CODUSU): a
// change by someone else since it was read, or a change in this very
// second, refuses the billing.
TEST_P(FaturamentoTest, TravaNotaOrigem) {
  TOPsVenda();
  // The moment the order was last changed, kept in one variable because it is written, put back
  // before each case and finally compared with the new stamp.
  const QVariant lido = QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0));
  Pedido(10, 5, {{"DTALTER", lido}, {"CODUSU", 3}});
  // A date far ahead can't be earlier than the current moment, so it brings out the "this second"
  // refusal without depending on how fast the test runs.
  Pedido(11, 5, {{"DTALTER", QDateTime(QDate(2099, 1, 1), QTime(0, 0))}});
  TdmFaturamento& f = Fat();
  f.DefineTOPDestino(20);
  const QString momento =
      QString::fromUtf8("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando.");
  const QString segundo = QString::fromUtf8(
      "Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento.");
  struct Caso {
    const char* nome;
    const char* mudanca;
    QString mensagem;
  } casos[] = {
      {"alterado por outro", "UPDATE TGFCAB SET DTALTER = :D WHERE NUNOTA = 10", momento},
      {"outro usuario", "UPDATE TGFCAB SET CODUSU = 4 WHERE NUNOTA = 10", momento},
      // Another workstation billed it (the pending mark went with its note).
      {"faturado por outro", "UPDATE TGFCAB SET PENDENTE = 'N' WHERE NUNOTA = 10", momento},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Puts back the three columns that a case may change, so each case begins from the same order.
    Exec(QStringLiteral("UPDATE TGFCAB SET DTALTER = :D, CODUSU = 3, PENDENTE = 'S' WHERE NUNOTA = 10"),
         {{QStringLiteral("D"), {lido, db::FieldType::DateTime}}});
    // This is the reading that the lock compares with. The case's change must come after it and
    // before TravaNotaOrigem; made earlier, it would simply be read as the current state.
    f.ValidaPedidoFaturamento(10, false, false, false, false);
    Exec(QString::fromLatin1(c.mudanca),
         {{QStringLiteral("D"), {QDateTime(QDate(2026, 1, 1), QTime(10, 0, 5)), db::FieldType::DateTime}}});
    EXPECT_EQ(dvtest::MensagemDe([&] { f.TravaNotaOrigem(); }), c.mensagem);
    EXPECT_FALSE(dm->dba.InTransaction()) << "a refused lock leaves no transaction open";
  }
  f.ValidaPedidoFaturamento(11, false, false, false, false);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.TravaNotaOrigem(); }), segundo);
  EXPECT_FALSE(dm->dba.InTransaction());

  // Unchanged since read: the lock holds and stamps the order.
  Exec(QStringLiteral("UPDATE TGFCAB SET DTALTER = :D, CODUSU = 3, PENDENTE = 'S' WHERE NUNOTA = 10"),
       {{QStringLiteral("D"), {lido, db::FieldType::DateTime}}});
  f.ValidaPedidoFaturamento(10, false, false, false, false);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.TravaNotaOrigem(); }), QString());
  // On success the transaction stays open, unlike after a refusal: the lock lasts as long as it
  // does, so the caller must end the billing one way or the other.
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSU FROM TGFCAB WHERE NUNOTA = 10")).toInt(), dm->CodUsuLogado);
  // The stamp has to move past the value read, or a second workstation that had read the same
  // value could still pass its own comparison.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 10 AND DTALTER > :D"),
                  {{QStringLiteral("D"), {lido, db::FieldType::DateTime}}})
                .toInt(),
            1);
  // The lock is held by the billing's own transaction, which only the
  // billing ends.
  f.DesfazTransacao();
  EXPECT_FALSE(dm->dba.InTransaction());
}

// ---- small operations --------------------------------------------------------------------------

class FaturamentoOperacoesTest : public FaturamentoTest {
 protected:
  // A title with account 0 and bank 0, meaning none assigned yet, so a change made by the module
  // stands out.
  void Titulo(qint64 nuFin, qint64 nuNota, int codEmp) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", codEmp}, {"NUNOTA", nuNota}, {"RECDESP", 1},
                                     {"PROVISAO", "N"}, {"CODPARC", 0}, {"DTNEG", Dt(2026, 12, 1)},
                                     {"DTVENC", Dt(2026, 12, 31)}, {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", 10.0},
                                     {"CODCTABCOINT", 0}, {"CODBCO", 0}});
  }
  void Conta(int conta, int codEmp, const char* exclusiva, int codBco) {
    Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", conta}, {"CODEMP", codEmp}, {"ATIVA", "S"},
                                     {"EXCLUSIVA", exclusiva}, {"CODBCO", codBco}});
  }
  // Gives "title:account/bank" in title order, for all titles and not for one note, so a change
  // that spills over to another note is seen too.
  QString Contas() {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT NUFIN, CODCTABCOINT, CODBCO FROM TGFFIN ORDER BY NUFIN");
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2/%3").arg(q.FieldByName(QStringLiteral("NUFIN")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("CODCTABCOINT")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("CODBCO")).AsInteger());
    return r.join(QLatin1Char(' '));
  }
};

// Each account set goes to the note's titles of its company range; an
// exclusive account of another company is refused before anything changes.
TEST_P(FaturamentoOperacoesTest, ContasDosTitulos) {
  Conta(10, 1, "N", 341);
  // An exclusive account of company 501, the same company as title 2, which is why it is accepted
  // for that title.
  Conta(11, 501, "S", 1);
  Conta(12, 2, "S", 33);
  Titulo(1, 10, 1);
  Titulo(2, 10, 501);
  Titulo(3, 11, 1);
  TdmFaturamento& f = Fat();
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaContaExclusiva(10, 11, 2); }), QString());
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaContaExclusiva(11, 12, 2); }), QString());  // no title in 501-999
  // The last argument picks the company range. In range 1, note 10 has title 1 of company 1, while
  // account 12 is exclusive to company 2.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaContaExclusiva(10, 12, 1); }),
            QString::fromUtf8("Conta exclusiva de outra empresa."));
  f.ContaTitulos500 = 12;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.AlteraContaTitulos(10); }), QString::fromUtf8("Conta exclusiva de outra empresa."));
  // The refusal must come before the first write, so the three titles are still without an
  // account.
  EXPECT_EQ(Contas(), QStringLiteral("1:0/0 2:0/0 3:0/0"));
  f.ContaTitulos500 = 10;
  f.ContaTitulos999 = 11;
  f.AlteraContaTitulos(10);
  // Title 1, of company 1, takes account 10 with its bank 341, and title 2, of company 501, takes
  // account 11 with bank 1. Title 3 belongs to note 11 and is left alone.
  EXPECT_EQ(Contas(), QStringLiteral("1:10/341 2:11/1 3:0/0"));
  f.ContaTitulos500 = 0;
  f.ContaTitulos999 = 0;
  Exec(QStringLiteral("UPDATE TGFFIN SET CODCTABCOINT = 0, CODBCO = 0"));
  f.AlteraContaTitulos(10);
  EXPECT_EQ(Contas(), QStringLiteral("1:0/0 2:0/0 3:0/0"));
}

// The consignment TOP of a company among the listed TOPs; the unnumbered
// note of a failed confirmation goes (VORDALINE) with its items and links,
// a numbered one stays.
TEST_P(FaturamentoOperacoesTest, ConsignacaoEExclusaoDeNota) {
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 40}, {"TIPREST", "E"}, {"CODCOLREST", 1}});
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 41}, {"TIPREST", "E"}, {"CODCOLREST", 1}});
  Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 42}, {"TIPREST", "S"}, {"CODCOLREST", 1}});
  TdmFaturamento& f = Fat();
  EXPECT_EQ(f.TOPConsignacao({}, 1), 0);
  // 99 has no restriction row and is passed over; in the next check both listed TOPs qualify and
  // 40 is returned.
  EXPECT_EQ(f.TOPConsignacao({41, 99}, 1), 41);
  EXPECT_EQ(f.TOPConsignacao({40, 41}, 1), 40);
  // The row of TOP 42 has the same code 1 but TIPREST "S", so it does not count as a restriction
  // by company and the result is 0, none found.
  EXPECT_EQ(f.TOPConsignacao({42}, 1), 0);
  EXPECT_EQ(f.TOPConsignacao({40}, 2), 0);

  TOP(20, QStringLiteral("V"));
  Nota(900, 20, QStringLiteral("V"), {{"NUMNOTA", 0}});
  Item(900, 1, 100, 1, 1);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 1}});
  Nota(901, 20, QStringLiteral("V"), {{"NUMNOTA", 55}});
  Item(901, 1, 100, 1, 1);
  // The setting is still off, so the unnumbered note stays; the same call deletes it once
  // Param.Vordaline is on.
  f.ExcluiNotaNaoNumerada(900);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 900")).isValid());
  f.Param.Vordaline = true;
  f.ExcluiNotaNaoNumerada(900);
  f.ExcluiNotaNaoNumerada(901);
  EXPECT_FALSE(dm->dba.InTransaction());
  // One header and one item are left, both of note 901, which has the number 55; the link of note
  // 900 is gone along with it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA IN (900, 901)")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (900, 901)")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 900")).toInt(), 0);

  // Inside a caller's transaction: a numbered note (nothing deleted) undoes
  // nothing of the caller's, and an unnumbered one is deleted in a savepoint
  // the caller commits; the caller's transaction stays open either way.
  Nota(902, 20, QStringLiteral("V"), {{"NUMNOTA", 0}});
  {
    db::Transaction t(dm->dba);
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'DO CHAMADOR' WHERE NUNOTA = 901"));
    f.ExcluiNotaNaoNumerada(901);
    EXPECT_EQ(dm->dba.TransactionDepth(), 1);
    f.ExcluiNotaNaoNumerada(902);
    EXPECT_EQ(dm->dba.TransactionDepth(), 1);
    // For the other connection note 902 still exists, because its deletion waits for the caller's
    // commit.
    EXPECT_EQ(Outra()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 902")).toInt(), 1)
        << "the caller's transaction is not committed";
    t.Commit();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 901")).toString(),
            QStringLiteral("DO CHAMADOR"));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT 1 FROM TGFCAB WHERE NUNOTA = 902")).isValid());
}

// The summary of a note, the destination TOP's coupon flag and the insert
// right on its header.
TEST_P(FaturamentoOperacoesTest, ResumoEDestino) {
  Parceiro(5);
  TOP(20, QStringLiteral("V"), {{"CUPOMFISCAL", "S"}});
  Nota(900, 20, QStringLiteral("V"), {{"CODPARC", 5}, {"VLRNOTA", 12.5}});
  TdmFaturamento& f = Fat();
  f.MostraResumoNota(900);
  // The total is written with a decimal comma and no padding, 12,5 and not 12,50, unlike the
  // amounts in the message about the titles.
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("Número único: 900\r\n Valor Total: 12,5\r\n     Cliente: 5-PARCEIRO 5"));
  f.DefineTOPDestino(20);
  EXPECT_TRUE(f.TOPDestinoEhCupomFiscal());
  EXPECT_TRUE(f.PodeIncluirNotaDestino());
}

// Origins stay pending during special billings, for purchase orders with
// PEDCPAPEND and for sales orders with sales channels.
TEST_P(FaturamentoOperacoesTest, MantemPendenciaOrigem) {
  TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(11, QStringLiteral("O"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(20, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}});
  TOP(21, QStringLiteral("C"), {{"ATUALEST", "E"}, {"ATUALFIN", -1}});
  Nota(10, 10, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  Nota(11, 11, QStringLiteral("O"), {{"STATUSNOTA", "L"}});
  TdmFaturamento& f = Fat();
  // Crosses each setting with both kinds of order: PEDCPAPEND has no effect on the sales order 10,
  // nor sales channels on the purchase order 11. FaturandoRemessa keeps the origin pending with
  // both settings off.
  struct Caso {
    qint64 nuNota;
    int destino;
    bool pedCpaPend, canal, remessa;
    bool esperado;
  } casos[] = {
      {10, 20, false, false, false, false}, {10, 20, false, true, false, true},  {10, 20, true, false, false, false},
      {11, 21, true, false, false, true},   {11, 21, false, true, false, false}, {11, 21, false, false, true, true},
  };
  for (const Caso& c : casos) {
    f.DefineTOPDestino(c.destino);
    // Loads the order whose kind the answer depends on, so it is repeated per case; the switches
    // are set directly on the module afterwards, without going through the settings table.
    f.ValidaPedidoFaturamento(c.nuNota, false, false, false, false);
    f.Param.PedCpaPend = c.pedCpaPend;
    f.Param.UsaCanalVenda = c.canal;
    f.FaturandoRemessa = c.remessa;
    EXPECT_EQ(f.MantemPendenciaOrigem(), c.esperado) << c.nuNota << c.pedCpaPend << c.canal << c.remessa;
  }
}

// Parameterised tests run only for suites that are instantiated, and a derived fixture does not
// inherit this from its base, so a new fixture with TEST_P cases needs its own line here.
DV_DB_TEST_SUITE(FaturamentoTest);
DV_DB_TEST_SUITE(FaturamentoSelecaoTest);
DV_DB_TEST_SUITE(FaturamentoValidacaoTest);
DV_DB_TEST_SUITE(FaturamentoFaturaTest);
DV_DB_TEST_SUITE(FaturamentoOperacoesTest);

}  // namespace
