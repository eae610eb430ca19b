// The SQL texts of the note engine's queries whose text the settings and the
// database kind rewrite, as defined (SQL Server dialect, with the marker
// comments the rewrites look for), and the rewrites themselves. Pure text:
// nothing here runs a statement.
#include <QLatin1Char>

#include "base/sqltexto.h"
#include "commercial/notes/dmNumeracao.h"

namespace {
namespace dmNumeracaoSQL {

// Each literal stays a separate list element. ReescreveSQL depends on that: it removes one line by
// whole-line equality and inserts another in front of a line found the same way.
QStringList NumeracaoSqlLinhas(std::initializer_list<const char*> linhas) {
  QStringList r;
  for (const char* l : linhas) r << QString::fromUtf8(l);
  return r;
}

// The comma list of integers, for an IN condition.
QString NumeracaoSqlInteiros(const QList<int>& lista) {
  // The list {3, 7} gives "3,7". An empty list gives an empty string, and "IN ()" is not valid
  // SQL, so ReescreveSQL tests isEmpty before it uses the result.
  QStringList partes;
  for (int v : lista) partes << QString::number(v);
  return partes.join(QLatin1Char(','));
}

}  // namespace dmNumeracaoSQL
}  // namespace

// The keys are the names ReescreveSQL looks up, and the lines are matched there by literal text.
// Spacing, case and markers are therefore part of the contract: a line changed here needs the same
// change in the search string of its rewrite.
QHash<QString, QStringList> TdmNumeracaoMotor::TextosSQLDefinidos() {
  QHash<QString, QStringList> t;
  // As defined, the USOPROD filter sits inside a block comment and every item of the note is read.
  // ReescreveSQL strips the two marker halves when CalcImpMP is off, and the filter then drops
  // uses 'D' and 'M', along with rows whose USOPROD is null, since NOT IN does not accept a null.
  t.insert(QStringLiteral("queInss"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, ITE.USOPROD",
                      "FROM TGFITE ITE",
                      "WHERE ITE.NUNOTA = :NUNOTA",
                      "/*alterado no fonte AND ITE.USOPROD NOT IN ('D', 'M') alterado no fonte*/"}));
  t.insert(QStringLiteral("queIrf"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, ITE.USOPROD",
                      "FROM TGFITE ITE",
                      "WHERE ITE.NUNOTA = :NUNOTA",
                      "AND ITE.VLRTOT > 0",
                      "/*alterado no fonte AND ITE.USOPROD NOT IN ('D', 'M') alterado no fonte*/"}));
  // The marked column and the marked join belong together, because DESCRPROD can be read only when
  // TGFPRO is joined. MAX lets the description into the select list without adding it to the GROUP
  // BY, so there is still one row per product.
  t.insert(QStringLiteral("queAgrupamento"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.CODPROD, SUM(ITE.QTDNEG) AS QTDNEG, SUM(ITE.VLRTOT) AS VLRTOT",
                      "/*USAR_TGFPRO , MAX(PRO.DESCRPROD) AS DESCRPROD USAR_TGFPRO*/",
                      "FROM TGFITE ITE",
                      "/*USAR_TGFPRO INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD USAR_TGFPRO*/",
                      "WHERE ITE.NUNOTA = :NUNOTA",
                      "GROUP BY ITE.CODPROD"}));
  t.insert(QStringLiteral("queItensEstoque"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.*",
                      "FROM TGFITE ITE",
                      "WHERE ITE.NUNOTA = :NUNOTA",
                      "ORDER BY ITE.SEQUENCIA"}));
  t.insert(QStringLiteral("queItensImposto"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.*",
                      "FROM TGFITE ITE",
                      "WHERE ITE.NUNOTA = :NUNOTA",
                      "AND ITE.SEQUENCIA > 0"}));
  // The 0 in the IN list keeps the statement valid until ReescreveSQL puts the configured
  // operation types in its place. SUM over no rows gives null, not zero.
  t.insert(QStringLiteral("queInsumosContrato"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT SUM(VLRNOTA) AS TOTAL",
                      "FROM TGFCAB",
                      "WHERE NUMCONTRATO = :NUMCONTRATO",
                      "AND CODTIPOPER IN (0)"}));
  // The company in :CODEMP is left out of the result. Both ISNULL calls are needed because a null
  // RESERVADO would turn the whole difference null: stock 10 with nothing reserved has to count as
  // 10.
  t.insert(QStringLiteral("queEstoqueIntercompany"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT EST.CODEMP, SUM(ISNULL(EST.ESTOQUE,0) - ISNULL(EST.RESERVADO,0)) AS DISPONIVEL",
                      "FROM TGFEST EST",
                      "WHERE EST.CODPROD = :CODPROD",
                      "AND EST.CODEMP <> :CODEMP",
                      "/*LOCAL ALTERADO NO FONTE*/",
                      "GROUP BY EST.CODEMP"}));
  // ISNULL on CODOBSPADRAO keeps items without a standard observation. A plain null compared with
  // <> is neither true nor false, and the row would be lost.
  t.insert(QStringLiteral("queResumoImpostos"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT DIN.CODIMP, SUM(ISNULL(DIN.BASE,0)) AS BASE, SUM(ISNULL(DIN.VALOR,0)) AS VALOR",
                      "FROM TGFDIN DIN",
                      "INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA",
                      "WHERE DIN.NUNOTA = :NUNOTA",
                      "AND ISNULL(ITE.CODOBSPADRAO,0) <> :CODOBSGARANTIDO",
                      "GROUP BY DIN.CODIMP"}));
  // A null QTDENTREGUE counts as nothing delivered, so 10 ordered gives 10 pending. The FROM line
  // must stay an element of its own, because ReescreveSQL inserts an extra column right before it.
  t.insert(QStringLiteral("quePedidosPendentes"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG - ISNULL(ITE.QTDENTREGUE,0) AS PENDENTE",
                      "FROM TGFITE ITE",
                      "INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA",
                      "WHERE ITE.CODPROD = :CODPROD",
                      "AND ITE.PENDENTE = 'S'",
                      "AND CAB.TIPMOV = 'O'"}));
  // ALIQICMSRED is used outside the SUM and so has to be in the GROUP BY. One ALIQICMS can
  // therefore return several rows: items at 18 with reduced rates 12 and 7 give two.
  t.insert(QStringLiteral("queResiduoICMSCupom"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT I.ALIQICMS,",
                      "CONVERT(DECIMAL(14,2), SUM(I.BASEICMS) * I.ALIQICMSRED / 100 ) AS VLRTRUNC,",
                      "SUM(I.VLRICMS) AS VLRICMS",
                      "FROM TGFITE I",
                      "WHERE I.NUNOTA = :NUNOTA",
                      "GROUP BY I.ALIQICMS, I.ALIQICMSRED"}));
  t.insert(QStringLiteral("queVariacaoCusto"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT TOP(:QTDCST) DTATUAL, CUSREP",
                      "FROM TGFCUS",
                      "WHERE CODPROD = :CODPROD",
                      "AND CODEMP = :CODEMP",
                      "AND DTATUAL <= GETDATE()",
                      "ORDER BY DTATUAL DESC"}));
  // HRMOV decides between orders of the same DTNEG, so that TOP takes the latest ones of the day.
  t.insert(QStringLiteral("queHistoricoPrazo"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT TOP (:QTDPEDPRZMED) CAB.PRZMED",
                      "FROM TGFCAB CAB",
                      "WHERE CAB.CODPARC = :CODPARC",
                      "AND CAB.TIPMOV = 'O'",
                      "AND CAB.DTNEG <= GETDATE()",
                      "ORDER BY CAB.DTNEG DESC, CAB.HRMOV DESC"}));
  t.insert(QStringLiteral("quePrazoPedido"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ISNULL(CAB.PRZMED,0) AS PRZMED",
                      "FROM TGFCAB CAB",
                      "WHERE CAB.NUNOTA = :NUNOTA"}));
  // This is the average term in days, weighted by instalment value and cut to whole days. With 100
  // due in 30 days and 300 due in 60, it is (3000 + 18000) / 400 = 52.5, which becomes 52. A note
  // without TGFFIN rows gives a null PRAZO.
  t.insert(QStringLiteral("quePrazoPedidoNota"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT CONVERT(INT, SUM((CONVERT(INT, FIN.DTVENC - FIN.DTNEG)) * FIN.VLRDESDOB) / SUM(FIN.VLRDESDOB)) AS PRAZO",
                      "FROM TGFFIN FIN",
                      "WHERE FIN.NUNOTA = :NUNOTA"}));
  // ROUND lacks its second argument while the marker is there, so this text can't run as defined.
  // ReescreveSQL fills in the number of decimals for both database kinds.
  t.insert(QStringLiteral("quePrazoNota"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ROUND(SUM((CONVERT(INT, DTVENC - DTNEG)) * VLRDESDOB) / SUM(VLRDESDOB), /*ARREDONDAMENTO*/) AS PRZMED",
                      "FROM TGFFIN",
                      "WHERE NUNOTA = :NUNOTA"}));
  t.insert(QStringLiteral("queTotalFinanceiro"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT SUM(FIN.VLRDESDOB) AS TOTAL",
                      "FROM TGFFIN FIN",
                      "WHERE FIN.NUNOTA = :NUNOTA",
                      "/* COLOCAR NATUREZA */"}));
  t.insert(QStringLiteral("queTrocaPedido"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ISNULL(SUM(VAR.QTDATENDIDA),0) AS QTDATENDIDA",
                      "FROM TGFVAR VAR",
                      "WHERE VAR.NUNOTAORIG = :NUNOTA"}));
  // The defaults 'N' and 'R' replace null columns of a product that exists. An unknown CODPROD
  // returns no row at all, not the defaults.
  t.insert(QStringLiteral("queParamProduto"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ISNULL(PRO.TIPCONTEST,'N') AS TIPCONTEST, ISNULL(PRO.USOPROD,'R') AS USOPROD",
                      "FROM TGFPRO PRO",
                      "WHERE PRO.CODPROD = :CODPROD"}));
  t.insert(QStringLiteral("queLocalBem"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT ISNULL(BEM.CODLOCAL,0) AS CODLOCAL",
                      "FROM TCIBEM BEM",
                      "WHERE BEM.CODBEM = :CODBEM"}));
  t.insert(QStringLiteral("queNumeroSerie"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT COUNT(1) AS QTD",
                      "FROM TGFCAB",
                      "WHERE NUMNOTA = :NUMNOTA",
                      "AND CODEMP = :CODEMP",
                      "AND SERIENOTA = :SERIE"}));
  t.insert(QStringLiteral("queNumeroSerieCab"),
           dmNumeracaoSQL::NumeracaoSqlLinhas({"SELECT COUNT(1) AS QTD",
                      "FROM TGFCAB CAB",
                      "WHERE CAB.NUMNOTA = :NUMNOTA",
                      "AND CAB.CODEMP = :CODEMP",
                      "AND CAB.SERIENOTA = :SERIE",
                      "AND CAB.DTNEG >= :DTINI"}));
  return t;
}

// Works on a copy of the texts and returns it, so the definitions can be rewritten again for other
// settings. The order of the steps matters where one search text contains something that a later
// step changes, as with ISNULL in the Oracle block.
QHash<QString, QStringList> TdmNumeracaoMotor::ReescreveSQL(const QHash<QString, QStringList>& textos,
                                                            const TParamNumeracao& p, const QString& banco,
                                                            bool colunaDespLocInter, bool tabelasErr) {
  QHash<QString, QStringList> t = textos;
  // Any other value, an empty one included, keeps the SQL Server dialect.
  const bool oracle = banco.compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) == 0;
  // A query name missing from the table is skipped, so a caller may pass just some of the texts.
  auto troca = [&t](const char* nome, const QString& procura, const QString& novo) {
    auto it = t.find(QString::fromLatin1(nome));
    if (it != t.end()) TrocaTextoLista(procura, *it, novo);
  };

  // The series condition of the numbering searches keeps null series apart.
  if (oracle) {
    // Oracle stores an empty string as null, and a null never equals :SERIE. With NVL, a note
    // without a series matches when '*' is bound.
    troca("queNumeroSerie", QStringLiteral("AND SERIENOTA"), QStringLiteral("AND NVL(SERIENOTA,'*')"));
    troca("queNumeroSerieCab", QStringLiteral("AND CAB.SERIENOTA"), QStringLiteral("AND NVL(CAB.SERIENOTA,'*')"));
  }
  // The opening and closing halves have to go together; removing just one would leave an
  // unbalanced comment and break the statement.
  if (!p.CalcImpMP) {
    for (const char* nome : {"queInss", "queIrf"}) {
      troca(nome, QStringLiteral("/*alterado no fonte"), QString());
      troca(nome, QStringLiteral("alterado no fonte*/"), QString());
    }
  }
  if (p.CodTabPMC != 0) {
    troca("queAgrupamento", QStringLiteral("/*USAR_TGFPRO"), QString());
    troca("queAgrupamento", QStringLiteral("USAR_TGFPRO*/"), QString());
  }
  if (tabelasErr) {
    // The two spaces in the new text matter. With a single one the result would still contain
    // "FROM TGFITE", and a second rewrite of the same text would turn it into TGFITE_ERR_ERR.
    troca("queItensEstoque", QStringLiteral("FROM TGFITE"), QStringLiteral("FROM  TGFITE_ERR"));
    troca("queItensImposto", QStringLiteral("FROM TGFITE"), QStringLiteral("FROM  TGFITE_ERR"));
  }
  // With types 101 and 205 the condition becomes IN (101,205).
  if (!p.TopsReqCon.isEmpty())
    troca("queInsumosContrato", QStringLiteral("AND CODTIPOPER IN (0)"),
          QStringLiteral("AND CODTIPOPER IN (%1)").arg(dmNumeracaoSQL::NumeracaoSqlInteiros(p.TopsReqCon)));
  // The column AD_DESPLOCINTER gets into the SQL through this flag alone. With the condition in
  // place, stock counts just at locations marked 'N'; a null mark leaves the location out.
  if (colunaDespLocInter)
    troca("queEstoqueIntercompany", QStringLiteral("/*LOCAL ALTERADO NO FONTE*/"),
          QStringLiteral("AND EXISTS (SELECT LOC.CODLOCAL FROM TGFLOC LOC WHERE LOC.CODLOCAL = EST.CODLOCAL AND "
                         "AD_DESPLOCINTER = 'N')"));
  // With code 0 the condition would exclude every item that has no observation, because ISNULL
  // turns those into 0. The line is dropped whole, and its parameter goes with it. This has to run
  // before the Oracle block, which changes ISNULL to NVL and would stop the whole-line match.
  if (p.CodObsGarantido == 0) {
    auto it = t.find(QStringLiteral("queResumoImpostos"));
    if (it != t.end()) it->removeAll(QStringLiteral("AND ISNULL(ITE.CODOBSPADRAO,0) <> :CODOBSGARANTIDO"));
  }
  if (!p.StpCalcQtdSugCP.isEmpty()) {
    auto it = t.find(QStringLiteral("quePedidosPendentes"));
    if (it != t.end()) {
      // The leading comma of the inserted line extends the select list that ends just above FROM.
      // If the FROM line is not found, the text stays as it is.
      const qsizetype i = it->indexOf(QStringLiteral("FROM TGFITE ITE"));
      if (i >= 0) it->insert(i, QStringLiteral(", ITE.AD_QTDSUGCOM"));
    }
  }
  if (oracle) {
    for (const char* nome : {"queEstoqueIntercompany", "queResumoImpostos", "queTrocaPedido", "queParamProduto",
                             "queLocalBem", "quePedidosPendentes"})
      troca(nome, QStringLiteral("ISNULL"), QStringLiteral("NVL"));
    troca("queResiduoICMSCupom",
          QStringLiteral("CONVERT(DECIMAL(14,2), SUM(I.BASEICMS) * I.ALIQICMSRED / 100 ) AS VLRTRUNC"),
          QStringLiteral("TRUNC(SUM(I.BASEICMS) * I.ALIQICMSRED / 100,2) AS VLRTRUNC"));
    troca("queVariacaoCusto", QStringLiteral("GETDATE()"), QStringLiteral("SYSDATE"));
    // Oracle numbers rows before it sorts them, so the sort goes into an inner query and ROWNUM
    // limits the outer one. This replacement opens the parenthesis that the ORDER BY replacement
    // closes, so both must apply or neither.
    troca("queVariacaoCusto", QStringLiteral("SELECT TOP(:QTDCST) DTATUAL"), QStringLiteral("SELECT * FROM(SELECT DTATUAL"));
    troca("queVariacaoCusto", QStringLiteral("ORDER BY DTATUAL DESC"),
          QStringLiteral("ORDER BY DTATUAL DESC) WHERE ROWNUM <= :QTDCST "));
    troca("queHistoricoPrazo", QStringLiteral("SELECT TOP (:QTDPEDPRZMED) CAB.PRZMED"),
          QStringLiteral("SELECT * FROM(SELECT CAB.PRZMED"));
    troca("queHistoricoPrazo", QStringLiteral("GETDATE()"), QStringLiteral("SYSDATE"));
    troca("queHistoricoPrazo", QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.HRMOV DESC"),
          QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.HRMOV DESC) WHERE ROWNUM <= :QTDPEDPRZMED "));
    troca("quePrazoPedido", QStringLiteral("ISNULL("), QStringLiteral("NVL("));
    // Subtracting two Oracle dates already gives a number of days, so the conversion is dropped
    // here and in quePrazoNota. The outer CONVERT becomes TRUNC, which still cuts 52.5 to 52.
    troca("quePrazoPedidoNota", QStringLiteral("CONVERT(INT, FIN.DTVENC - FIN.DTNEG)"),
          QStringLiteral("(FIN.DTVENC - FIN.DTNEG)"));
    troca("quePrazoPedidoNota", QStringLiteral("SELECT CONVERT(INT, "), QStringLiteral("SELECT TRUNC("));
    troca("quePrazoNota", QStringLiteral("(CONVERT(INT, DTVENC - DTNEG))"), QStringLiteral("(DTVENC - DTNEG)"));
  }
  // Outside the Oracle block because both dialects need the argument. With CustoDec 2 the call
  // ends in ", 2)".
  troca("quePrazoNota", QStringLiteral("/*ARREDONDAMENTO*/"), QString::number(p.CustoDec));
  // With an empty list the marker stays as a plain SQL comment and all titles of the note are
  // summed. Otherwise the listed natures are left out, and so are titles whose CODNAT is null.
  if (!p.NatTitNaoNot.isEmpty())
    troca("queTotalFinanceiro", QStringLiteral("/* COLOCAR NATUREZA */"),
          QStringLiteral("AND FIN.CODNAT NOT IN (%1)").arg(dmNumeracaoSQL::NumeracaoSqlInteiros(p.NatTitNaoNot)));
  return t;
}
