// Margin expressions: the building blocks and select items run over a note
// on both of our engines under each setting, the cost-key and
// seller/sales-type fitting of queries, the other-value rule, the database
// functions the expressions call, and the profit and contribution margin of
// a note.
#include <gtest/gtest.h>

#include <functional>

#include "pricing/dmMargem.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"

namespace {

using ParamsSql = QList<QPair<QString, db::BoundValue>>;

class MargemBase : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    CarregarParamComerciais(true);
  }
  void Exec(const QString& sql, const ParamsSql& p = {}) { dm->dba.ExecSQL(sql, p); }
  void Exec(const char* sql, const ParamsSql& p = {}) { Exec(QString::fromUtf8(sql), p); }
  // A general TSIPAR row: logical (S/N), integer or decimal.
  void ParL(const char* chave, const char* v) {
    Exec("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0", {{"C", {QString::fromLatin1(chave)}}});
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES (:C, 0, 'L', :V)",
         {{"C", {QString::fromLatin1(chave)}}, {"V", {QString::fromLatin1(v)}}});
  }
  void ParI(const char* chave, int v) {
    Exec("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0", {{"C", {QString::fromLatin1(chave)}}});
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES (:C, 0, 'I', :V)",
         {{"C", {QString::fromLatin1(chave)}}, {"V", {v}}});
  }
  void ParD(const char* chave, double v) {
    Exec("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0", {{"C", {QString::fromLatin1(chave)}}});
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, NUMDEC) VALUES (:C, 0, 'D', :V)",
         {{"C", {QString::fromLatin1(chave)}}, {"V", {v}}});
  }
  static QString S(const char* s) { return QString::fromUtf8(s); }
};

// ---- texts and queries ----------------------------------------------------------------

// 10 % fixed cost, cost types 1 and 3, commission from the note's columns
// (source 1), the ICMS restriction on, the seller's variable cost on and
// every other variable-cost key off.
class MargemTextos : public MargemBase {
 protected:
  void SetUp() override {
    MargemBase::SetUp();
    ParD("PERCCUSFIXO", 10);
    ParI("KEP-TIPOCUSTO", 1);
    ParI("KEP-TIPOCUSTO2", 3);
    ParI("KEP-TEMCOMISSAO", 1);
    ParI("KEP-COMISSAO", 1);
    ParL("CALCIE", "S");
    ParL("KEP-CVVEND", "S");
  }
};

const char* const kNB = "CASE WHEN TGFTOP.BONIFICACAO = 'S' THEN 0 ELSE 1 END";
const char* const kDesp2 =
    "(((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * (CASE WHEN TIPIPIEMB = 'I' THEN "
    "VLREMB + IPIEMB + VLRICMSEMB ELSE 0 END + VLRDESTAQUE + CASE WHEN TIPFRETE =  'S' OR CIF_FOB = 'C' THEN "
    "VLRFRETE ELSE 0 END)/ CASE WHEN VCA.VLRITENS = 0 THEN 1 ELSE VCA.VLRITENS END) +  ((ITE.VLRTOT - ITE.VLRDESC - "
    "ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * (CASE WHEN VCA.VLRITENS <> 0 AND TIPFRETE =  'N' AND CIF_FOB = 'C' "
    "THEN ICMSFRETE * -1 ELSE 0 END)  / CASE WHEN VCA.VLRITENS = 0 THEN 1 ELSE VCA.VLRITENS END  * CASE WHEN (VLRNOTA "
    "- VLRJURO + VLRDESCTOT - VLRDESTAQUE) = 0 THEN 1 ELSE (VLRNOTA / (VLRNOTA - VLRJURO + VLRDESCTOT - VLRDESTAQUE)) "
    "END ) )";

TEST_P(MargemTextos, UnitFunctions) {
  // AdaptarSqlBanco on our engines: "+ NVL(0,0)" goes, NVL becomes COALESCE,
  // and the text runs; the sign of returns is -1 for "D" only.
  QString texto = S("(NVL(NULL,0) + NVL(0,0) + NVL(2,0))");
  AdaptarSqlBanco(texto, TBancoMargem::Nossos);
  EXPECT_FALSE(texto.contains(S("NVL")));
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
       "VALUES (1, 1, 1, '2024-01-01 00:00:00', 'D')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
       "VALUES (2, 1, 1, '2024-01-01 00:00:00', 'V')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) "
       "VALUES (3, 1, 1, '2024-01-01 00:00:00', NULL)");
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{S("SELECT TGFCAB.NUNOTA, ") + texto + S(" AS ADAPTADO, 10") +
                      SqlSinalDevolucao(TBancoMargem::Nossos) + S(" AS SINAL FROM TGFCAB ORDER BY TGFCAB.NUNOTA")};
  q.Open();
  QStringList r;
  for (; !q.Eof(); q.Next())
    r << QStringLiteral("%1:%2/%3").arg(q.Fields(0).AsInteger()).arg(q.Fields(1).AsFloat()).arg(q.Fields(2).AsFloat());
  EXPECT_EQ(r, (QStringList{"1:2/-10", "2:2/10", "3:2/10"}));

  const struct {
    int tipo;
    const char *campo, *descr;
  } tipos[] = {{0, "CUS.CUSREP", "Custo Reposição"},       {1, "CUS.CUSGER", "Custo Gerencial"},
               {2, "CUS.CUSVARIAVEL", "Custo Variável"},   {3, "CUS.CUSSEMICM", "Médio s/ICMS"},
               {4, "CUS.CUSMEDICM", "Médio c/ICMS"},       {5, "CUS.ENTRADASEMICMS", "Custo s/ICMS"},
               {6, "CUS.ENTRADACOMICMS", "Custo c/ICMS"},  {7, "", ""},
               {-1, "", ""}};
  for (const auto& t : tipos) {
    EXPECT_EQ(CampoTipoCusto(t.tipo), S(t.campo)) << t.tipo;
    EXPECT_EQ(DescrTipoCusto(t.tipo), S(t.descr)) << t.tipo;
  }

  // The expense formula follows EXTRAGASTVAR of the last made instance.
  ParL("EXTRAGASTVAR", "S");
  { TdmMargem m(*dm); }
  EXPECT_EQ(SqlDespesasRateadas(),
            S("((ITE.VLRTOT - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * CASE WHEN VCA.VLRITENS = 0 "
              "THEN 0 ELSE ( VLREMB + IPIEMB - CASE WHEN TIPIPIEMB = 'I' THEN 0 ELSE VLRICMSEMB END + VLRDESTAQUE + "
              "CASE WHEN TIPFRETE =  'S' THEN VLRFRETE WHEN CIF_FOB = 'C' THEN VLRFRETE - ICMSFRETE ELSE 0 END ) / "
              "VCA.VLRITENS END )"));
  ParL("EXTRAGASTVAR", "N");
  { TdmMargem m(*dm); }
  EXPECT_EQ(SqlDespesasRateadas(), S(kDesp2));
}

TEST_P(MargemTextos, OtherValueRule) {
  const QString vlrTot =
      S("ITE.VLRTOT + CASE WHEN ITE.STATUSNOTA = 'L' OR TGFCAB.TIPMOV = 'V' THEN ITE.AD_VLROUTROS WHEN PRO.DESCMAX >= "
        ":DESCMAX AND ITE.VLRDESC = 0 AND ITE.VLRUNIT = ITE.VLRCUS THEN ITE.VLRTOT * TGFCAB.PERCDESC / -100 ELSE 0 "
        "END");
  ParL("VORDALINE", "N");
  TdmMargem semRegra(*dm);
  semRegra.Preparar(true);
  const QString lucroSemRegra = semRegra.SqlLucro();
  QString intacto = S("ITE.VLRTOT * VCA.INDITENS2");
  AplicarRegraVlrOutros(intacto);
  EXPECT_EQ(intacto, S("ITE.VLRTOT * VCA.INDITENS2"));

  ParL("VORDALINE", "S");
  ParD("DESCBASEPENOTA", 7.5);
  TdmMargem m(*dm);
  m.Preparar(true);
  QString s = S("SUM(ITE.VLRTOT * VCA.INDITENS2 + ITE.VLRTOT * VCA.INDITENS)");
  AplicarRegraVlrOutros(s);
  EXPECT_EQ(s, "SUM(" + vlrTot + " * 1 + " + vlrTot + " * 1)");
  QString denovo = s;
  AplicarRegraVlrOutros(denovo);
  EXPECT_EQ(denovo, s) << "what the rule brought in is never replaced again";

  EXPECT_EQ(m.SqlValorVenda(), ",SUM( ((" + vlrTot +
                                   " - ITE.VLRDESC - ITE.VLRREPRED + ITE.VLRSUBST + ITE.VLRIPI) * 1) * " + S(kNB) +
                                   " * TGFTOP.KEPDEV ) AS VALORVENDA");
  // The profit item applies the rule over blocks that carry it already:
  // each item value of the plain text is replaced exactly once.
  const QString lucro = m.SqlLucro();
  EXPECT_EQ(lucro.count(S("ITE.AD_VLROUTROS")), lucroSemRegra.count(S("ITE.VLRTOT")));
  EXPECT_FALSE(lucro.contains(S("VCA.INDITENS")));
  QString lucroDenovo = lucro;
  AplicarRegraVlrOutros(lucroDenovo);
  EXPECT_EQ(lucroDenovo, lucro);

  // A caller's query gets the rule once and DESCMAX from DESCBASEPENOTA.
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{S("SELECT SUM(ITE.VLRTOT * VCA.INDITENS2) FROM TGFITE ITE, VGFCAB VCA, TGFCAB, TGFPRO PRO"),
                      S("WHERE ITE.NUNOTA = VCA.NUNOTA")};
  m.AjustarQuery(q);
  EXPECT_EQ(q.SQL.value(0), "SELECT SUM(" + vlrTot + " * 1) FROM TGFITE ITE, VGFCAB VCA, TGFCAB, TGFPRO PRO");
  EXPECT_DOUBLE_EQ(q.ParamByName(S("DESCMAX")).AsFloat(), 7.5);
  const QStringList ajustada = q.SQL;
  m.AjustarQuery(q);
  EXPECT_EQ(q.SQL, ajustada) << "a query that holds AD_VLROUTROS is not fitted again";
}

// ---- queries fitted to the settings ------------------------------------------------------

TEST_P(MargemTextos, CostKeysOnTheNoteQuery) {
  const QStringList chaves = {S("AND ITE.CODEMP = CUS.CODEMP"),     S("AND CN.CODEMP = ITE.CODEMP"),
                              S("AND ITE.CONTROLE = CUS.CONTROLE"), S("AND CN.CONTROLE = ITE.CONTROLE"),
                              S("AND ITE.CODLOCALORIG = CUS.CODLOCAL"), S("AND CN.CODLOCAL = ITE.CODLOCALORIG")};
  // Costs kept under no key: every key condition gone, the rest untouched.
  {
    TdmMargem m(*dm);
    const QStringList antes = m.queMargem->SQL;
    m.Preparar(true);
    const QStringList depois = m.queMargem->SQL;
    ASSERT_EQ(depois.size(), antes.size());
    for (int i = 2; i < antes.size(); ++i) {
      if (chaves.contains(antes[i]) || antes[i] == S(", TGFVEN") || antes[i] == S("AND TGFCAB.CODVEND = TGFVEN.CODVEND"))
        continue;
      EXPECT_EQ(depois[i], antes[i]);
    }
    for (const QString& c : chaves) EXPECT_FALSE(depois.join(' ').contains(c)) << qPrintable(c);
    // The seller's variable cost keeps TGFVEN.
    EXPECT_TRUE(depois.contains(S(", TGFVEN")));
    EXPECT_TRUE(depois.value(1).startsWith(S(" SUM( ((")) && depois.value(1).endsWith(S(" AS LUCRO")));
  }
  // Costs per company, location and lot: every condition stays; the
  // seller's table goes when nothing needs it.
  ParL("CUSTOPOREMP", "S");
  ParL("CUSTOPORLOC", "S");
  ParL("CUSTOPORCONT", "S");
  ParL("KEP-CVVEND", "N");
  CarregarParamComerciais(true);
  TdmMargem m(*dm);
  m.Preparar(false);
  const QString sql = m.queMargem->SQL.join('\n');
  for (const QString& c : chaves) EXPECT_TRUE(sql.contains(c)) << qPrintable(c);
  EXPECT_FALSE(sql.contains(S("TGFVEN")));
  EXPECT_TRUE(m.queMargem->SQL.value(1).endsWith(S(" AS MARGEMCONTRIB")));
  // Only location off: its two conditions go.
  ParL("CUSTOPORLOC", "N");
  CarregarParamComerciais(true);
  QStringList linhas = {S("AND ITE.CODLOCALORIG = CUS.CODLOCAL AND ITE.CODEMP = CUS.CODEMP"),
                        S("AND CN.CODLOCAL = ITE.CODLOCALORIG")};
  m.AjustarFiltrosCusto(linhas);
  EXPECT_EQ(linhas, QStringList({S("  AND ITE.CODEMP = CUS.CODEMP"), S(" ")}));
}

TEST_P(MargemTextos, SellerAndSalesTypeJoinsOfACallersQuery) {
  const QStringList original = {S("SELECT 1 FROM TGFCAB, TGFITE ITE"),
                                S(", TGFVEN VEN"),
                                S(",TGFTPV"),
                                S("WHERE TGFCAB.NUNOTA = ITE.NUNOTA"),
                                S("AND TGFCAB.CODVEND = VEN.CODVEND"),
                                S("AND TGFCAB.CODTIPVENDA = TGFTPV.CODTIPVENDA"),
                                S("AND TGFCAB.DHTIPVENDA = TGFTPV.DHALTER")};
  // commission source (-1: off) | seller's table kept | sales type kept
  const struct {
    int fonte;
    bool vendedor, tipoVenda;
  } casos[] = {{-1, false, false}, {2, true, false}, {4, false, true}, {1, false, false}};
  ParL("KEP-CVVEND", "N");
  for (const auto& c : casos) {
    ParI("KEP-TEMCOMISSAO", c.fonte < 0 ? 0 : 1);
    ParI("KEP-COMISSAO", c.fonte < 0 ? 2 : c.fonte);
    TdmMargem m(*dm);
    db::Query q(nullptr, &dm->dba);
    q.SQL = original;
    m.AjustarQuery(q);  // prepares for profit on its own
    EXPECT_TRUE(m.Preparado());
    EXPECT_EQ(m.DispensaVendedor(), !c.vendedor) << c.fonte;
    const QString sql = q.SQL.join('\n');
    EXPECT_EQ(sql.contains(S("TGFVEN")), c.vendedor) << c.fonte << qPrintable(sql);
    EXPECT_EQ(sql.contains(S("VEN.CODVEND")), c.vendedor) << c.fonte << qPrintable(sql);
    EXPECT_EQ(sql.contains(S("TGFTPV")), c.tipoVenda) << c.fonte << qPrintable(sql);
    EXPECT_EQ(q.SQL.size(), original.size());
    EXPECT_FALSE(q.Params().FindParam(S("DESCMAX")));
  }
  // The region's variable cost needs the seller too.
  ParI("KEP-TEMCOMISSAO", 0);
  ParL("KEP-CVREG", "S");
  TdmMargem m(*dm);
  EXPECT_FALSE(m.DispensaVendedor());
}

DV_DB_TEST_SUITE(MargemTextos);

// ---- the database functions --------------------------------------------------------------

class MargemFuncoes : public MargemBase {};

TEST_P(MargemFuncoes, ReturnSignAndReaIcms) {
  auto valor = [&](const char* sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{S(sql)};
    q.Open();
    return q.Fields(0).IsNull() ? -999.0 : q.Fields(0).AsFloat();
  };
  EXPECT_EQ(valor("SELECT TVL_DEVOLUCAO('D') FROM TGFEMP WHERE CODEMP = 1"), -1);
  EXPECT_EQ(valor("SELECT TVL_DEVOLUCAO('V') FROM TGFEMP WHERE CODEMP = 1"), 1);
  EXPECT_EQ(valor("SELECT TVL_DEVOLUCAO(NULL) FROM TGFEMP WHERE CODEMP = 1"), 1);
  EXPECT_DOUBLE_EQ(valor("SELECT TVL_getVlrREA(1, 2, 3, 5102, 'S', 100.5, 12.25) FROM TGFEMP WHERE CODEMP = 1"), 12.25);
  EXPECT_EQ(valor("SELECT TVL_getVlrREA(1, 2, 3, 5102, 'S', 100.5, NULL) FROM TGFEMP WHERE CODEMP = 1"), -999.0);
}

DV_DB_TEST_SUITE(MargemFuncoes);

// ---- the margin of a note on our engines -----------------------------------------------------

// Note 100 of company 1, sold under operation type 1100 (PIS and COFINS,
// no CSL, KEPDEV 1) with freight of 34 paid by us:
//   item 1: product 10, 2 x 150.00 = 300.00, ICMS 54.00, location 5;
//   item 2: product 20, 1 x 50.00 less 10.00 discount = 40.00, ICMS 7.20,
//           with its own PIS detail row of 0.66.
// Costs (kept per company only, so location 5 finds the rows of location 0):
//   product 10: CUSGER 40, CUSREP 35 on 01/03 (and 999 on 20/03, after the
//   note's date 10/03, never used); product 20: CUSGER 25, CUSREP 22.
// Company: PIS 1.65 %, CSL 1 %, COFINS 7.6 %, variable cost 2 %, margin
// 1 %, fixed cost of other goods 5 %; PERCCUSFIXO 10 %; commission a fixed
// 2 %; managerial ICMS on. The note's ICMS is 73.44 = 1.2 x the items' 61.2.
class MargemPricingE2E : public MargemBase {
 protected:
  void SetUp() override {
    MargemBase::SetUp();
    ParD("PERCCUSFIXO", 10);
    ParI("KEP-TIPOCUSTO", 1);
    ParI("KEP-TIPOCUSTO2", 0);
    ParI("KEP-TEMCOMISSAO", 1);
    ParI("KEP-COMISSAO", 0);
    ParD("PERCCOMISSAO", 2);
    ParL("CUSTOPOREMP", "S");
    CarregarParamComerciais(true);
    const db::BoundValue dh{os::ToQDateTime(os::EncodeDate(2024, 1, 2)), db::FieldType::DateTime};
    Exec("UPDATE TGFEMP SET PERCPIS = 1.65, PERCCSL = 1, PERCCOFINS = 7.6, PERCCUSVAR = 2, PERCMARGEM = 1, "
         "PERCCFSERVICO = 0, PERCCFFAB = 0, PERCCFOUTROS = 5, ICMSGERENCIA = 'S', TEMREAICMS = 'N' WHERE CODEMP = 1");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, TEMPIS, TEMCSL, TEMCOFINS, KEPDEV, BONIFICACAO) "
         "VALUES (1100, :DH, 'V', 'S', 'N', 'S', 1, 'N')",
         {{"DH", dh}});
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (10, :DH, 'A VISTA')", {{"DH", dh}});
    Exec("INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (5, 'ANA')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (10, 'CADEIRA')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (20, 'MESA')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODVEND, CODTIPVENDA, DHTIPVENDA, CODTIPOPER, DHTIPOPER, DTNEG, "
         "TIPMOV, VLRNOTA, VLRJURO, VLRDESCTOT, VLRDESTAQUE, VLRICMS, VLREMB, IPIEMB, VLRICMSEMB, TIPIPIEMB, VLRFRETE, "
         "ICMSFRETE, TIPFRETE, CIF_FOB, PERCDESC) VALUES (100, 1, 5, 10, :DH, 1100, :DH, :DT, 'V', 374, 0, 0, 0, "
         "73.44, 0, 0, 0, 'N', 34, 0, 'S', 'C', 0)",
         {{"DH", dh}, {"DT", {os::ToQDateTime(os::EncodeDate(2024, 3, 10)), db::FieldType::Date}}});
    Item(1, 10, 2, 150, 300, 0, 54, 300);
    Item(2, 20, 1, 50, 50, 10, 7.2, 40);
    Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, VALOR) VALUES (100, 2, 6, 0, 0.66)");
    Custo(10, 2024, 3, 1, 40, 35);
    Custo(10, 2024, 3, 20, 999, 999);
    Custo(20, 2024, 2, 15, 25, 22);
  }
  void Item(int seq, int prod, double qtd, double unit, double tot, double desc, double icms, double base) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, USOPROD, CODCFO, QTDNEG, "
         "VLRUNIT, VLRTOT, VLRDESC, VLRREPRED, VLRSUBST, VLRIPI, VLRICMS, BASEICMS, VLRCUS, AD_VLROUTROS) "
         "VALUES (100, :S, 1, :P, 5, ' ', 'R', 5102, :Q, :U, :T, :D, 0, 0, 0, :I, :B, 0, 0)",
         {{"S", {seq}}, {"P", {prod}}, {"Q", {qtd}}, {"U", {unit}}, {"T", {tot}}, {"D", {desc}}, {"I", {icms}},
          {"B", {base}}});
  }
  void Custo(int prod, int a, int m, int d, double cusGer, double cusRep) {
    Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSGER, CUSREP) "
         "VALUES (:P, 1, 0, ' ', :DT, :G, :R)",
         {{"P", {prod}},
          {"DT", {os::ToQDateTime(os::EncodeDate(a, m, d)), db::FieldType::DateTime}},
          {"G", {cusGer}},
          {"R", {cusRep}}});
  }
  // Every select item of the module summed over the note, by column name.
  QHash<QString, double> Itens(TdmMargem& m) {
    if (!m.Preparado()) m.Preparar(true);
    QStringList sql = m.queMargem->SQL;
    sql[1] = m.SqlCustoVariavel() + m.SqlValorVenda() + m.SqlCustoGerencial() + m.SqlParteCustoFixo() + m.SqlLucro() +
             m.SqlMargemContrib() + S(", ") + m.SqlCustoVariavel2().replace(S("AS CUSTOVARIAVEL"), S("AS CV2")) +
             m.SqlCustoGerencial2().replace(S("AS CUSTOGERENCIAL"), S("AS CG2")) +
             m.SqlLucro2().replace(S("AS LUCRO"), S("AS LUCRO2")) +
             m.SqlMargemContrib2().replace(S("AS MARGEMCONTRIB"), S("AS MC2"));
    db::Query q(nullptr, &dm->dba);
    q.SQL = sql;
    q.ParamByName(S("NUNOTA")).SetAsInteger(100);
    m.SetaDescMax(q);
    q.Open();
    QHash<QString, double> r;
    for (const char* c : {"CUSTOVARIAVEL", "VALORVENDA", "CUSTOGERENCIAL", "PARTCUSTOFIXO", "LUCRO", "MARGEMCONTRIB",
                          "CV2", "CG2", "LUCRO2", "MC2"})
      r[S(c)] = q.FieldByName(S(c)).AsFloat();
    return r;
  }
};

// Per item (V = net value, INDITENS 1):
//   taxes and variable %: item 1 (300 x (1.65 + 7.6) + 300 x (2 + 1)) / 100 = 36.75;
//                         item 2 (40 x 7.6 + 40 x 3) / 100 + its PIS row 0.66 = 4.90
//     (CSL is off on the operation type; item 2's own PIS row replaces the rate)
//   managerial ICMS: item ICMS x 73.44 / 61.2: 64.80 and 8.64
//   freight share 34 x V / 340: 30.00 and 4.00
//   commission 2 %: 6.00 and 0.80
//   cost CUSGER x qty: 80.00 and 25.00
//   fixed share V x (0.10 + 0.05): 45.00 and 6.00
// Profit: (300 - 36.75 - 64.80 - 30 - 6 - 80 - 45) + (40 - 4.90 - 8.64 - 4 - 0.80 - 25 - 6)
//       = 37.45 + (-9.34) = 28.11; the contribution margin adds the fixed share: 79.11.
TEST_P(MargemPricingE2E, ProfitAndMarginOfANote) {
  TdmMargem m(*dm);
  EXPECT_EQ(m.Banco(), TBancoMargem::Nossos);
  EXPECT_DOUBLE_EQ(m.LucroNota(100), 28.11);
  EXPECT_DOUBLE_EQ(m.MargemContribNota(100), 79.11) << "the same instance gives the margin after the profit";
  EXPECT_DOUBLE_EQ(m.LucroNota(100), 28.11);
  EXPECT_DOUBLE_EQ(m.LucroNota(999), 0.0) << "a note without priced items";

  // The simple forms: percentage variable cost (3 % of V: 9.00 and 1.20)
  // and CUSREP (70 and 22): (300 - 9 - 30 - 70 - 6 - 45) + (40 - 1.2 - 4 - 22 - 0.8 - 6) = 140 + 6.
  const QHash<QString, double> v = Itens(m);
  EXPECT_NEAR(v[S("VALORVENDA")], 340, 1e-9);
  EXPECT_NEAR(v[S("CUSTOVARIAVEL")], 36.75 + 64.80 + 30 + 6 + 4.90 + 8.64 + 4 + 0.80, 1e-9);
  EXPECT_NEAR(v[S("CUSTOGERENCIAL")], 105, 1e-9);
  EXPECT_NEAR(v[S("PARTCUSTOFIXO")], 51, 1e-9);
  EXPECT_NEAR(v[S("LUCRO")], 28.11, 1e-9);
  EXPECT_NEAR(v[S("MARGEMCONTRIB")], 79.11, 1e-9);
  EXPECT_NEAR(v[S("CV2")], 9 + 30 + 6 + 1.2 + 4 + 0.8, 1e-9);
  EXPECT_NEAR(v[S("CG2")], 92, 1e-9);
  EXPECT_NEAR(v[S("LUCRO2")], 146, 1e-9);
  EXPECT_NEAR(v[S("MC2")], 197, 1e-9);
}

// A cost row stamped at midnight of the note's own day is the cost in force
// that day, on both engines: item 1 then costs 50 x 2 = 100, not 80.
TEST_P(MargemPricingE2E, CostRowOfTheNoteDayCounts) {
  Custo(10, 2024, 3, 10, 50, 45);
  TdmMargem m(*dm);
  EXPECT_DOUBLE_EQ(m.LucroNota(100), 8.11);
}

TEST_P(MargemPricingE2E, OperationTypeAndKeysChangeTheSums) {
  // A bonus brings no revenue and no fixed-share item, but its costs count:
  // margin -(36.75 + 64.80 + 30 + 6 + 80) - (4.90 + 8.64 + 4 + 0.80 + 25) = -260.89;
  // the profit still takes the fixed share of the item value: -260.89 - 51 = -311.89.
  Exec("UPDATE TGFTOP SET BONIFICACAO = 'S'");
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.LucroNota(100), -311.89);
    EXPECT_DOUBLE_EQ(m.MargemContribNota(100), -260.89);
    const QHash<QString, double> v = Itens(m);
    EXPECT_NEAR(v[S("VALORVENDA")], 0, 1e-9);
    EXPECT_NEAR(v[S("PARTCUSTOFIXO")], 0, 1e-9);
    EXPECT_NEAR(v[S("CUSTOGERENCIAL")], 105, 1e-9);
  }
  // KEPDEV 0 adds nothing; -1 counts the note negatively.
  Exec("UPDATE TGFTOP SET BONIFICACAO = 'N', KEPDEV = 0");
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.MargemContribNota(100), 0.0);
  }
  Exec("UPDATE TGFTOP SET KEPDEV = -1");
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.LucroNota(100), -28.11);
  }
  Exec("UPDATE TGFTOP SET KEPDEV = 1");
  // The managerial ICMS through the REA function is the same amount.
  dm->ChavesDV.ICMSREA = true;
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.LucroNota(100), 28.11);
  }
  dm->ChavesDV.ICMSREA = false;
  // Costs kept per location: location 5 has no cost row, so no item is
  // priced.
  ParL("CUSTOPORLOC", "S");
  CarregarParamComerciais(true);
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.LucroNota(100), 0.0);
  }
}

// The settings of the expressions, each run over the note on our engines.
// Starting from the fixture (variable cost 155.89 and 51.00 in the simple
// form, sale value 340.00):
//   the partner's and its region's variable cost (1 % + 2 %) add 3 % of V
//   to both forms: 9.00 + 1.20; with the seller's region (0.5 %) in place of
//   the partner's: 1.5 %; the title types' share (374.00 at 1 % over the
//   note's 374.00): 1 %; the seller's own 1 %: 1 %;
//   item 2's PIS row raised to 1.00 counts 0.34 more, unless PIS and COFINS
//   come from the company's rates only;
//   the manufacture share of company 1 (5 % of item 1's ICMS base of 300.00)
//   replaces its managerial ICMS of 64.80 by 15.00;
//   the ICMS restriction leaves out item 2 (an ICMS group, CFOP 6102):
//   8.64 less, unless KEP-CVCALCIE lifts it;
//   commission (6.80 at the fixed 2 %): the note's 3 % + 1 % 13.60, the
//   seller's 3 % 10.20, the products' 1 % + 1 % (item 1 only) 6.00, the
//   sales type's 5 % 17.00, none 0;
//   the other-value rule with item 1's other value of 10.00 sells 310.00 on
//   that item: taxes 37.975, freight 31.00, commission 6.20.
TEST_P(MargemPricingE2E, EachSettingGivesItsFigures) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, PERCCUSVAR) VALUES (7, 'CLIENTE', 3, 1)");
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG, PERCCUSVAR) VALUES (3, 'SUL', 2)");
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG, PERCCUSVAR) VALUES (4, 'NORTE', 0.5)");
  Exec("UPDATE TGFCAB SET CODPARC = 7, COMISSAO = 3, COMGER = 1");
  Exec("UPDATE TGFVEN SET CODREG = 4, PERCCUSVAR = 1, COMVENDA = 3");
  Exec("UPDATE TGFPRO SET COMVEND = 1, COMGER = 1 WHERE CODPROD = 10");
  Exec("UPDATE TGFTPV SET COMISSAO = 5");
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, PERCCUSVAR, VLRCUSVAR) VALUES (4, 'BOLETO', 1, 0)");
  Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, NUNOTA, RECDESP, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
       "VALUES (1, 1, 100, 1, 7, 4, '2024-03-10', '2024-04-10', '2024-03-10 00:00:00', 374)");
  const char* const chaves[] = {"KEP-CVPARC", "KEP-CVREG", "REGIAOVEND", "KEP-CVTIT", "KEP-CVVEND", "KEP-CVCALCIE",
                                "CALCIE", "VORDALINE"};
  const struct {
    const char* nome;
    std::function<void()> ajusta;
    double custoVar, custoVar2, venda;
  } casos[] = {
      {"fixture", [] {}, 155.89, 51, 340},
      {"partner and its region",
       [this] {
         ParL("KEP-CVPARC", "S");
         ParL("KEP-CVREG", "S");
       },
       166.09, 61.2, 340},
      {"partner and the seller's region",
       [this] {
         ParL("KEP-CVPARC", "S");
         ParL("KEP-CVREG", "S");
         ParL("REGIAOVEND", "S");
       },
       160.99, 56.1, 340},
      {"title types", [this] { ParL("KEP-CVTIT", "S"); }, 159.29, 54.4, 340},
      {"seller", [this] { ParL("KEP-CVVEND", "S"); }, 159.29, 54.4, 340},
      {"item PIS row", [this] { Exec("UPDATE TGFDIN SET VALOR = 1"); }, 156.23, 51, 340},
      {"PIS by the company's rates",
       [this] {
         Exec("UPDATE TGFDIN SET VALOR = 1");
         ParL("KEP-PISCOFINS", "N");
       },
       155.89, 51, 340},
      {"manufacture share",
       [this] {
         ParD("KEP-PERCFABPROP", 5);
         Exec("UPDATE TGFPRO SET USOPROD = 'V' WHERE CODPROD = 10");
       },
       106.09, 51, 340},
      {"ICMS restriction",
       [this] {
         ParL("CALCIE", "S");
         Exec("UPDATE TGFPRO SET GRUPOICMS = 1 WHERE CODPROD = 20");
         Exec("UPDATE TGFITE SET CODCFO = 6102 WHERE SEQUENCIA = 2");
       },
       147.25, 51, 340},
      {"ICMS restriction lifted",
       [this] {
         ParL("CALCIE", "S");
         ParL("KEP-CVCALCIE", "S");
         Exec("UPDATE TGFPRO SET GRUPOICMS = 1 WHERE CODPROD = 20");
         Exec("UPDATE TGFITE SET CODCFO = 6102 WHERE SEQUENCIA = 2");
       },
       155.89, 51, 340},
      {"commission of the note", [this] { ParI("KEP-COMISSAO", 1); }, 162.69, 57.8, 340},
      {"commission of the seller", [this] { ParI("KEP-COMISSAO", 2); }, 159.29, 54.4, 340},
      {"commission of the products", [this] { ParI("KEP-COMISSAO", 3); }, 155.09, 50.2, 340},
      {"commission of the sales type", [this] { ParI("KEP-COMISSAO", 4); }, 166.09, 61.2, 340},
      {"no commission", [this] { ParI("KEP-TEMCOMISSAO", 0); }, 149.09, 44.2, 340},
      {"other value",
       [this] {
         ParL("VORDALINE", "S");
         Exec("UPDATE TGFITE SET AD_VLROUTROS = 10 WHERE SEQUENCIA = 1");
       },
       158.315, 52.5, 350},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* k : chaves) ParL(k, "N");
    ParL("KEP-PISCOFINS", "S");
    ParD("KEP-PERCFABPROP", 0);
    ParI("KEP-TEMCOMISSAO", 1);
    ParI("KEP-COMISSAO", 0);
    Exec("UPDATE TGFDIN SET VALOR = 0.66");
    Exec("UPDATE TGFPRO SET USOPROD = 'R', GRUPOICMS = NULL");
    Exec("UPDATE TGFITE SET CODCFO = 5102, AD_VLROUTROS = 0");
    c.ajusta();
    CarregarParamComerciais(true);
    TdmMargem m(*dm);
    const QHash<QString, double> v = Itens(m);
    EXPECT_NEAR(v[S("CUSTOVARIAVEL")], c.custoVar, 1e-9);
    EXPECT_NEAR(v[S("CV2")], c.custoVar2, 1e-9);
    EXPECT_NEAR(v[S("VALORVENDA")], c.venda, 1e-9);
    // The profit is the sale less the variable cost, the goods and the fixed
    // share; the margin leaves the fixed share out.
    EXPECT_NEAR(v[S("LUCRO")], v[S("VALORVENDA")] - v[S("CUSTOVARIAVEL")] - v[S("CUSTOGERENCIAL")] - v[S("PARTCUSTOFIXO")],
                1e-9);
    EXPECT_NEAR(v[S("MARGEMCONTRIB")], v[S("LUCRO")] + v[S("PARTCUSTOFIXO")], 1e-9);
  }
}

// The second cost type and the caption of the first: CUSSEMICM (38.00 and
// 23.00 a unit) gives the simple forms' cost 99.00; the managerial cost
// stays CUSGER's 105.00.
TEST_P(MargemPricingE2E, SecondCostTypeFeedsTheSimpleForms) {
  Exec("UPDATE TGFCUS SET CUSSEMICM = CUSGER - 2");
  ParI("KEP-TIPOCUSTO2", 3);
  TdmMargem m(*dm);
  const QHash<QString, double> v = Itens(m);
  EXPECT_EQ(m.DescrCusto, S("Custo Gerencial"));
  EXPECT_NEAR(v[S("CUSTOGERENCIAL")], 105, 1e-9);
  EXPECT_NEAR(v[S("CG2")], 99, 1e-9);
  // 340 - 51 (variable) - 99 - 51 (fixed share)
  EXPECT_NEAR(v[S("LUCRO2")], 139, 1e-9);
  EXPECT_NEAR(v[S("MC2")], 190, 1e-9);
}

// The note view with a second index (0.5) halves the percentage terms but
// not the sale value; a substitution-credit view counts on no engine of ours.
TEST_P(MargemPricingE2E, ViewsProbedAtCreation) {
  Exec("CREATE VIEW VGFULTCPASUBST AS SELECT CODPROD, 5.0 AS VLRSUBSTUNIT FROM TGFPRO");
  {
    TdmMargem m(*dm);
    EXPECT_DOUBLE_EQ(m.LucroNota(100), 28.11);
  }
  Exec("DROP VIEW VGFCAB");
  Exec("CREATE VIEW VGFCAB AS SELECT CAB.NUNOTA, 1.0 AS INDITENS, 0.5 AS INDITENS2, 340.0 AS VLRITENS FROM TGFCAB CAB");
  dm->dba.Catalog().Invalidate();
  TdmMargem m(*dm);
  const QHash<QString, double> v = Itens(m);
  // Taxes and variable percentages: 18.375 and 2.12 + the PIS row 0.66.
  EXPECT_NEAR(v[S("CUSTOVARIAVEL")], 18.375 + 64.80 + 30 + 6 + 2.78 + 8.64 + 4 + 0.80, 1e-9);
  EXPECT_NEAR(v[S("CV2")], 4.5 + 30 + 6 + 0.6 + 4 + 0.8, 1e-9);
  EXPECT_NEAR(v[S("VALORVENDA")], 340, 1e-9);
}

// Every switch of the expressions at once must still be SQL both engines
// run: variable costs of titles, seller, partner and region, the
// manufacture share, the ICMS restriction, the other expense formula, the
// other-value rule, PIS and COFINS by the company, and each commission
// source.
TEST_P(MargemPricingE2E, EverySwitchRunsOnOurEngines) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, PERCCUSVAR) VALUES (7, 'CLIENTE', 3, 1)");
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG, PERCCUSVAR) VALUES (3, 'SUL', 2)");
  Exec("UPDATE TGFCAB SET CODPARC = 7");
  Exec("UPDATE TGFVEN SET CODREG = 3, PERCCUSVAR = 0.5, COMVENDA = 3");
  for (const char* chave : {"KEP-CVTIT", "KEP-CVVEND", "KEP-CVPARC", "KEP-CVREG", "CALCIE", "EXTRAGASTVAR"})
    ParL(chave, "S");
  ParD("KEP-PERCFABPROP", 5);
  dm->ChavesDV.ICMSREA = true;
  for (int fonte = 0; fonte <= 4; ++fonte) {
    ParI("KEP-COMISSAO", fonte);
    ParL("VORDALINE", fonte % 2 ? "S" : "N");
    ParL("KEP-PISCOFINS", fonte == 3 ? "N" : "S");
    ParL("REGIAOVEND", fonte == 4 ? "S" : "N");
    TdmMargem m(*dm);
    QHash<QString, double> v;
    ASSERT_NO_THROW(v = Itens(m)) << fonte;
    EXPECT_NEAR(v[S("VALORVENDA")], 340, 1e-9) << fonte;
    EXPECT_NEAR(v[S("MARGEMCONTRIB")] - v[S("LUCRO")], v[S("PARTCUSTOFIXO")], 1e-9) << fonte;
    EXPECT_NO_THROW(m.LucroNota(100)) << fonte;
  }
}

DV_DB_TEST_SUITE(MargemPricingE2E);

}  // namespace
