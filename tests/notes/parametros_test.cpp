/*
 * Checks how the note engine turns TSIPAR rows into the fields of Param, and how those fields and
 * the database kind change its SQL texts. The database tests write their rows first and then call
 * Motor(), because the engine reads the settings when it is created and keeps them;
 * RegistroDmNumeracao::Libera or Registra({}) makes the next Motor() call create a new one. The
 * MotorReescritaSQL tests need no database: they pass a parameter set, a database name and two
 * switches to ReescreveSQL and compare the lines it returns with the expected ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "pricing/paramComerciais.h"
#include "tests/notes/MotorNotasTest.h"

namespace {

// Adds nothing to the base fixture; the separate type gives these tests a suite name of their own,
// which the instantiation further down refers to.
class MotorParametrosTest : public MotorNotasTest {};

// Without any setting row the engine reads the documented defaults and says
// nothing.
TEST_P(MotorParametrosTest, SemLinhasLeOsPadroes) {
  // This call creates the engine, so the settings are read here. The reference points into that
  // engine and goes with it: take it after the rows are written, and again after a release.
  const TParamNumeracao& p = Motor().Param;
  EXPECT_TRUE(p.ValPlanAltPed);
  EXPECT_TRUE(p.CalcImpMP);
  EXPECT_TRUE(p.AvisaCodTribErr);
  EXPECT_EQ(p.AvisaCodTribErrInt, 0);
  EXPECT_FALSE(p.BxCruzEmp);
  EXPECT_FALSE(p.CalcPrecICMS);
  // 2 and 9 are also the values that replace a stored 0, as the next test shows, so a missing row
  // and a row with 0 give the same result.
  EXPECT_EQ(p.CustoDec, 2);
  EXPECT_EQ(p.DecVlrFiscalCpa, 9);
  EXPECT_FALSE(p.PautaCompra);
  EXPECT_TRUE(p.PautaVenda);
  EXPECT_FALSE(p.TemProdutoSerie);
  EXPECT_TRUE(p.TopImpEtiqueta.isEmpty());
  EXPECT_TRUE(p.TopsReqCon.isEmpty());
  EXPECT_TRUE(p.NatTitNaoNot.isEmpty());
  EXPECT_TRUE(p.TopsTroca.isEmpty());
  // Only the closing slash is checked, not the folder itself.
  EXPECT_TRUE(p.PathTemp.endsWith(QLatin1Char('/')));
  // Missing rows are a normal state: creation must neither open a message nor leave a diagnostic
  // text.
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_TRUE(Motor().Diagnostico.isEmpty());
}

// Each kind of setting: logical "S", on unless "N", pairs that must both be
// on, integers with a replacement for 0, decimals, trimmed texts, lists.
TEST_P(MotorParametrosTest, LeCadaTipoDeParametro) {
  ParamLogico(QStringLiteral("BXCRUZEMP"), "S");
  ParamLogico(QStringLiteral("LOTEDTVAL"), "N");
  ParamLogico(QStringLiteral("TEMFUNRURAL"), "S");
  ParamLogico(QStringLiteral("VALPLANALTPED"), "N");
  ParamLogico(QStringLiteral("CALCIMPMP"), "X");  // anything but N keeps it on
  // One row feeds two fields: LOGICO goes to AvisaCodTribErr and INTEIRO to AvisaCodTribErrInt.
  // The two are independent, so the integer 1 survives although the logical part is off.
  Parametro(QStringLiteral("AVISACODTRIBERR"), {{"LOGICO", "N"}, {"INTEIRO", 1}});
  // The first of this pair is on and the second off; CalcPrecICMS must come out false, so
  // EDITVLRUNITLIQ alone does not switch it on.
  ParamLogico(QStringLiteral("EDITVLRUNITLIQ"), "S");
  ParamLogico(QStringLiteral("CALCPRECICMS"), "N");
  // This setting needs both halves of its row, LOGICO "S" and INTEIRO 1. The next test stores 0 as
  // the integer and gets false.
  Parametro(QStringLiteral("EDITMPSOMPRECO"), {{"LOGICO", "S"}, {"INTEIRO", 1}});
  ParamLogico(QStringLiteral("DISTJURO"), "S");  // not read while EDITMPSOMPRECO is on
  ParamInteiro(QStringLiteral("CODRELREGVOL"), 7);
  ParamInteiro(QStringLiteral("NATVT"), 31);
  ParamInteiro(QStringLiteral("NATVA"), 32);
  // A stored 0 counts as not given here: CustoDec must come out as 2 and DecVlrFiscalCpa, from the
  // row below, as 9.
  ParamInteiro(QStringLiteral("CUSTODEC"), 0);
  ParamInteiro(QStringLiteral("DECVLRFISCALCPA"), 0);
  Parametro(QStringLiteral("PERCSTCAT137SP"), {{"NUMDEC", 12.5}});
  Parametro(QStringLiteral("FRETEDESCMAX"), {{"NUMDEC", 3.25}});
  // The outer blanks and the & marks around the name are removed, while the decimal comma stays:
  // the result is "VLRFRETE * 0,015".
  ParamTexto(QStringLiteral("FORMIRFFRETE"), QStringLiteral("  &VLRFRETE& * 0,015 "));
  // The path is trimmed and then closed with a slash, giving "/tmp/motor/". A slash added before
  // trimming would end up behind the blanks.
  ParamTexto(QStringLiteral("PATHTEMP"), QStringLiteral("  /tmp/motor  "));
  // Blanks around the numbers are tolerated, so this reads as 5, 7, 9; the row below does the same
  // with a tab after the comma.
  ParamTexto(QStringLiteral("TOPSREQCON"), QStringLiteral(" 5, 7 ,9 "));
  ParamTexto(QStringLiteral("NATTITNAONOT"), QStringLiteral("1010101,\t2020202"));
  Parametro(QStringLiteral("TOPIMPETIQUETA"), {{"INTEIRO", 3}, {"TEXTO", QStringLiteral("4\r\n5")}});
  // This list is split by line and stays text. Entries are trimmed and blank lines dropped, so
  // four pieces leave just "10" and "20".
  ParamTexto(QStringLiteral("TOPVLRSEMICM"), QStringLiteral("10\r\n 20 \r\n\r\n"));
  // Exchange TOPs: only those whose movement is E, P or V.
  TOP(10, QStringLiteral("V"));
  // Movement "C" is outside the accepted ones, so 20 is dropped from "10,20,30". The result
  // ",10,30," has a comma at both ends, so a search for ",10," cannot hit a code such as 110.
  TOP(20, QStringLiteral("C"));
  TOP(30, QStringLiteral("P"));
  ParamTexto(QStringLiteral("TOPSUSATROCA"), QStringLiteral("10,20,30"));

  // The engine is created only now, after the last setting and the three TOPs exist; the exchange
  // list depends on the TOPs' movements as well as on its own row.
  const TParamNumeracao& p = Motor().Param;
  EXPECT_TRUE(p.BxCruzEmp);
  EXPECT_FALSE(p.LoteDtVal);
  EXPECT_TRUE(p.TemFunrural);
  EXPECT_FALSE(p.ValPlanAltPed);
  EXPECT_TRUE(p.CalcImpMP);
  EXPECT_FALSE(p.AvisaCodTribErr);
  EXPECT_EQ(p.AvisaCodTribErrInt, 1);
  EXPECT_FALSE(p.CalcPrecICMS);
  EXPECT_TRUE(p.EditMPSomPreco);
  // The row says "S", yet the field stays false because EDITMPSOMPRECO is on. The next test has
  // the same DISTJURO row with that setting off and gets true.
  EXPECT_FALSE(p.DistJuro);
  EXPECT_EQ(p.CodRelRegVol, 7);
  EXPECT_EQ(p.NatVT, 31);
  EXPECT_EQ(p.NatVA, 32);
  EXPECT_EQ(p.CustoDec, 2);
  EXPECT_EQ(p.DecVlrFiscalCpa, 9);
  EXPECT_DOUBLE_EQ(p.PercSTCat137SP, 12.5);
  EXPECT_DOUBLE_EQ(p.FreteDescMax, 3.25);
  EXPECT_EQ(p.FormIRFFrete, QStringLiteral("VLRFRETE * 0,015"));
  EXPECT_EQ(p.PathTemp, QStringLiteral("/tmp/motor/"));
  EXPECT_EQ(p.TopsReqCon, (QList<int>{5, 7, 9}));
  EXPECT_EQ(p.NatTitNaoNot, (QList<int>{1010101, 2020202}));
  EXPECT_EQ(p.TopImpEtiqueta, (QList<int>{3, 4, 5}));
  EXPECT_EQ(p.TopVlrSemICM, (QStringList{QStringLiteral("10"), QStringLiteral("20")}));
  EXPECT_EQ(p.TopsTroca, QStringLiteral(",10,30,"));
  // The texts the settings rewrite follow them.
  EXPECT_EQ(Motor().TextoSQL(QStringLiteral("queInsumosContrato")).last(), QStringLiteral("AND CODTIPOPER IN (5,7,9)"));
}

// Non-zero decimals are kept; a setting switched off keeps its pair off.
TEST_P(MotorParametrosTest, DecimaisInformadosSaoMantidos) {
  ParamInteiro(QStringLiteral("CUSTODEC"), 4);
  ParamInteiro(QStringLiteral("DECVLRFISCALCPA"), 3);
  // INTEIRO 0 makes this setting false in spite of LOGICO "S", which in turn lets the DISTJURO row
  // below take effect.
  Parametro(QStringLiteral("EDITMPSOMPRECO"), {{"LOGICO", "S"}, {"INTEIRO", 0}});
  ParamLogico(QStringLiteral("DISTJURO"), "S");
  const TParamNumeracao& p = Motor().Param;
  EXPECT_EQ(p.CustoDec, 4);
  EXPECT_EQ(p.DecVlrFiscalCpa, 3);
  EXPECT_FALSE(p.EditMPSomPreco);
  EXPECT_TRUE(p.DistJuro);
  // The 4 of CUSTODEC becomes the digits argument of ROUND, so a change of this setting also
  // changes the precision of the average term this query returns.
  EXPECT_EQ(Motor().TextoSQL(QStringLiteral("quePrazoNota")).first(),
            QStringLiteral("SELECT ROUND(SUM((CONVERT(INT, DTVENC - DTNEG)) * VLRDESDOB) / SUM(VLRDESDOB), 4) AS PRZMED"));
}

// A list that is not made of integers refuses the creation; nothing is kept.
TEST_P(MotorParametrosTest, ListaInvalidaRecusaCriacao) {
  struct Caso {
    const char* chave;
    const char* valor;
  };
  // In the first value the semicolon leaves "2;3" as one piece that is no integer; in the second
  // the letter fails after a valid 5. One bad entry is enough to refuse the whole list.
  for (const Caso& c : {Caso{"NATTITNAONOT", "1,2;3"}, Caso{"TOPSREQCON", "5, X"}}) {
    SCOPED_TRACE(c.chave);
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    ParamTexto(QString::fromLatin1(c.chave), QString::fromLatin1(c.valor));
    // Makes the next Motor() call create an engine. One left from before would be returned as it
    // is, without reading the bad row, and no exception would come.
    RegistroDmNumeracao::Registra({});
    try {
      Motor();
      ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Parâmetro %1 tem valores inválidos.").arg(QString::fromLatin1(c.chave)));
    }
  }
}

// EDITMPSOMAICMS is forced off with ICMSPANASMPS on, with one warning.
TEST_P(MotorParametrosTest, EditMPSomaICMSDesligadoComICMSPanasMPS) {
  struct Caso {
    bool panas;
    bool esperado;
  };
  // The first case shows that EDITMPSOMAICMS works by itself, so the false of the second can only
  // come from ICMSPANASMPS.
  for (const Caso& c : {Caso{false, true}, Caso{true, false}}) {
    SCOPED_TRACE(c.panas);
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    RegistroDmNumeracao::Registra({});
    // The messages pile up in the script across cases; without clearing, an older one would spoil
    // both the count of one and the check for none.
    script.script.shown.clear();
    ParamLogico(QStringLiteral("EDITMPSOMAICMS"), "S");
    ParamLogico(QStringLiteral("ICMSPANASMPS"), c.panas ? "S" : "N");
    EXPECT_EQ(Motor().Param.EditMPSomaICMS, c.esperado);
    EXPECT_EQ(Motor().Param.ICMSPanasMPS, c.panas);
    if (c.panas) {
      // Motor() was called twice above and there is still one message: the warning comes from
      // creating the engine, not from fetching it.
      ASSERT_EQ(script.script.shown.size(), 1u);
      EXPECT_EQ(script.script.Last().text,
                QStringLiteral("Param.EDITMPSOMAICMS não pode estar ligado quando ICMSPANASMPS está ligado.\n"
                               "Desligando-o temporariamente."));
      EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Warning);
    } else {
      EXPECT_TRUE(script.script.shown.empty());
    }
  }
}

// PAUTACOMPRA: an older logical row becomes the list row it stands for;
// list rows say purchase, sale, both or neither.
TEST_P(MotorParametrosTest, PautaCompraLidaEConvertida) {
  // One PAUTACOMPRA row with the two fields it must give. The last member doubles as a switch: a
  // value below 0 ends the case after those two checks, because no conversion is expected.
  struct Caso {
    const char* nome;
    QVariantMap linha;  // empty: no row
    bool compra, venda;
    int inteiroGravado;  // -1: not checked
  };
  // INTEIRO selects the use: 0 purchase, 1 sale, 2 both, 3 neither. A logical "S" stands for 0 and
  // "N" for 1. Without a row the result is that of 1, sale only.
  const QList<Caso> casos{
      {"sem linha", {}, false, true, -1},
      {"logico S", {{"TIPO", "L"}, {"LOGICO", "S"}}, true, false, 0},
      {"logico N", {{"TIPO", "L"}, {"LOGICO", "N"}}, false, true, 1},
      {"lista 0", {{"TIPO", "C"}, {"INTEIRO", 0}}, true, false, -1},
      {"lista 1", {{"TIPO", "C"}, {"INTEIRO", 1}}, false, true, -1},
      {"lista 2", {{"TIPO", "C"}, {"INTEIRO", 2}}, true, true, -1},
      {"lista 3", {{"TIPO", "C"}, {"INTEIRO", 3}}, false, false, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TSIPAR"));
    RegistroDmNumeracao::Registra({});
    // Writing the row after Registra({}) is early enough, since the settings are read by the
    // Motor() call below.
    if (!c.linha.isEmpty()) Parametro(QStringLiteral("PAUTACOMPRA"), c.linha);
    EXPECT_EQ(Motor().Param.PautaCompra, c.compra);
    EXPECT_EQ(Motor().Param.PautaVenda, c.venda);
    if (c.inteiroGravado < 0) continue;
    // Shared tail of the four queries below. They look at the row of user 0, where the conversion
    // must have left its result.
    const QString onde = QStringLiteral(" FROM TSIPAR WHERE CHAVE = 'PAUTACOMPRA' AND CODUSU = 0");
    EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO") + onde).toString(), QStringLiteral("C"));
    // Reading the settings also writes here: logical "S" is stored as list entry 0 and "N" as 1,
    // which keeps the meaning for later engines.
    EXPECT_EQ(Valor(QStringLiteral("SELECT INTEIRO") + onde).toInt(), c.inteiroGravado);
    EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRICAO") + onde).toString(), QStringLiteral("Usa tabela p/base de S.T."));
    // The position of a line is the integer that selects it: "Na Compra" is 0 and "Não usa" is 3.
    // Reordering these lines would change what stored rows mean.
    EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTO") + onde).toString().split(QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("Na Compra"), QStringLiteral("Na Venda"), QStringLiteral("Ambas"),
                           QStringLiteral("Não usa")}));
    // The next creation reads the converted row the same way.
    RegistroDmNumeracao::Registra({});
    // Now the row has type "C", so this takes the list branch. Logical "S" became 0 and must again
    // give purchase true and sale false.
    EXPECT_EQ(Motor().Param.PautaCompra, c.compra);
    EXPECT_EQ(Motor().Param.PautaVenda, c.venda);
  }
}

// The serial-number steps run only when some product is controlled by
// serial (TIPCONTEST "E").
TEST_P(MotorParametrosTest, ProdutoComSerieLigaPassosDeSerie) {
  // A product with another control type does not count, so the engine created by the next line
  // starts with the flag off.
  Produto(1, {{"TIPCONTEST", "L"}});
  EXPECT_FALSE(Motor().Param.TemProdutoSerie);
  Produto(2, {{"TIPCONTEST", "E"}});
  EXPECT_FALSE(Motor().Param.TemProdutoSerie);  // read once, at creation
  RegistroDmNumeracao::Libera();
  EXPECT_TRUE(Motor().Param.TemProdutoSerie);
}

// Settings are read once: a change shows only in an engine made afterwards.
TEST_P(MotorParametrosTest, NovaInstanciaReleParametros) {
  // This call must come before the rows are written: it creates the engine whose old values the
  // test then expects to see again.
  EXPECT_FALSE(Motor().Param.BxCruzEmp);
  ParamLogico(QStringLiteral("BXCRUZEMP"), "S");
  ParamInteiro(QStringLiteral("CUSTODEC"), 5);
  EXPECT_FALSE(Motor().Param.BxCruzEmp);
  RegistroDmNumeracao::Libera();
  EXPECT_TRUE(Motor().Param.BxCruzEmp);
  EXPECT_EQ(Motor().Param.CustoDec, 5);
}

// CODOBSGARANTIDO must name a note observation; its value is shared.
TEST_P(MotorParametrosTest, ObservacaoDoGarantidoValidada) {
  // No TGFOBS row has the code 12 yet, so creating the engine must fail. The same setting is
  // accepted further down once the observation exists.
  ParamInteiro(QStringLiteral("CODOBSGARANTIDO"), 12);
  try {
    Motor();
    ADD_FAILURE() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("O conteúdo 12 do param.CODOBSGARANTIDO,"))) << e.Message().toStdString();
  }
  Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 12}});
  // Asks for a new creation now that the observation is there; the setting row itself has not
  // changed since the refusal.
  RegistroDmNumeracao::Registra({});
  EXPECT_EQ(Motor().Param.CodObsGarantido, 12);
  EXPECT_EQ(ParamComerciais.CodObsGarantido, 12);
  // With a code the tax summary keeps its condition on it.
  EXPECT_TRUE(Motor().TextoSQL(QStringLiteral("queResumoImpostos"))
                  .contains(QStringLiteral("AND ISNULL(ITE.CODOBSPADRAO,0) <> :CODOBSGARANTIDO")));
}

// Every post through the header stamps the server time and the logged user.
TEST_P(MotorParametrosTest, CabecalhoCarimbaAlteracao) {
  TOP(10, QStringLiteral("V"));
  // The note starts with user 1, so the 7 read at the end can only come from the post and not from
  // the inserted row.
  Nota(500, 10, QStringLiteral("V"), {{"CODUSU", 1}});
  dm->CodUsuLogado = 7;
  TdmNumeracaoMotor& m = Motor();
  m.CarregaNota(500);
  m.queTGFCAB->Edit();
  // The test sets nothing but the value; user and time are left to the post, which must fill them
  // without the caller's help.
  m.queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).SetAsFloat(12);
  m.queTGFCAB->Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSU FROM TGFCAB WHERE NUNOTA = 500")).toInt(), 7);
  const QDateTime alter = Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = 500")).toDateTime();
  EXPECT_TRUE(alter.isValid());
  // Server and test machine may have different clocks, and the post takes time, so a difference of
  // up to 120 seconds in either direction passes.
  EXPECT_LE(qAbs(alter.secsTo(QDateTime::currentDateTime())), 120);
}

// The TEST_P cases above need a parameter to run. The plain TEST cases that follow work on texts
// alone and stay outside this suite.
DV_DB_TEST_SUITE(MotorParametrosTest);

// ---- the query texts rewritten by settings and database kind --------------------------

struct MotorCasoReescrita {
  // One rewrite to check: ajusta changes a default parameter set, banco and the two switches go to
  // ReescreveSQL as they are, and of all the returned texts just the one named by consulta is
  // compared with esperado.
  const char* nome;
  std::function<void(TParamNumeracao&)> ajusta;
  const char* banco;
  bool despLocInter, tabelasErr;
  const char* consulta;
  QStringList esperado;
};

// One literal is one SQL line. Literals that stand side by side without a comma are joined by the
// compiler, which the AD_DESPLOCINTER case uses for a long line; a comma forgotten by mistake
// would merge two lines the same way.
QStringList MotorSqlLinhas(std::initializer_list<const char*> l) {
  QStringList r;
  for (const char* s : l) r << QString::fromUtf8(s);
  return r;
}

TEST(MotorReescritaSQL, TextosPorParametroEBanco) {
  auto nada = [](TParamNumeracao&) {};
  // Lines are compared exactly, blanks included, so leading and trailing spaces in the expected
  // texts matter. Where the expected value comes from TextosSQLDefinidos the case asserts that
  // nothing changes, as with SQLite or Firebird. The Oracle cases show ISNULL turned into NVL,
  // date differences without CONVERT, and row limits made by wrapping the query in a ROWNUM
  // condition.
  const QList<MotorCasoReescrita> casos{
      {"CALCIMPMP N", [](TParamNumeracao& p) { p.CalcImpMP = false; }, "SQLITE", false, false, "queInss",
       MotorSqlLinhas({"SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, ITE.USOPROD", "FROM TGFITE ITE",
               "WHERE ITE.NUNOTA = :NUNOTA", " AND ITE.USOPROD NOT IN ('D', 'M') "})},
      {"CALCIMPMP S", nada, "SQLITE", false, false, "queIrf",
       TdmNumeracaoMotor::TextosSQLDefinidos().value(QStringLiteral("queIrf"))},
      {"CODTABPMC", [](TParamNumeracao& p) { p.CodTabPMC = 3; }, "POSTGRESQL", false, false, "queAgrupamento",
       MotorSqlLinhas({"SELECT ITE.CODPROD, SUM(ITE.QTDNEG) AS QTDNEG, SUM(ITE.VLRTOT) AS VLRTOT",
               " , MAX(PRO.DESCRPROD) AS DESCRPROD ", "FROM TGFITE ITE",
               " INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD ", "WHERE ITE.NUNOTA = :NUNOTA",
               "GROUP BY ITE.CODPROD"})},
      {"tabelas de erro", nada, "ORACLE", false, true, "queItensEstoque",
       MotorSqlLinhas({"SELECT ITE.*", "FROM  TGFITE_ERR ITE", "WHERE ITE.NUNOTA = :NUNOTA", "ORDER BY ITE.SEQUENCIA"})},
      {"AD_DESPLOCINTER", nada, "SQLITE", true, false, "queEstoqueIntercompany",
       MotorSqlLinhas({"SELECT EST.CODEMP, SUM(ISNULL(EST.ESTOQUE,0) - ISNULL(EST.RESERVADO,0)) AS DISPONIVEL",
               "FROM TGFEST EST", "WHERE EST.CODPROD = :CODPROD", "AND EST.CODEMP <> :CODEMP",
               "AND EXISTS (SELECT LOC.CODLOCAL FROM TGFLOC LOC WHERE LOC.CODLOCAL = EST.CODLOCAL AND "
               "AD_DESPLOCINTER = 'N')",
               "GROUP BY EST.CODEMP"})},
      {"sem CODOBSGARANTIDO", nada, "SQLITE", false, false, "queResumoImpostos",
       MotorSqlLinhas({"SELECT DIN.CODIMP, SUM(ISNULL(DIN.BASE,0)) AS BASE, SUM(ISNULL(DIN.VALOR,0)) AS VALOR",
               "FROM TGFDIN DIN",
               "INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA",
               "WHERE DIN.NUNOTA = :NUNOTA", "GROUP BY DIN.CODIMP"})},
      {"CODOBSGARANTIDO no Oracle", [](TParamNumeracao& p) { p.CodObsGarantido = 4; }, "ORACLE", false, false,
       "queResumoImpostos",
       MotorSqlLinhas({"SELECT DIN.CODIMP, SUM(NVL(DIN.BASE,0)) AS BASE, SUM(NVL(DIN.VALOR,0)) AS VALOR", "FROM TGFDIN DIN",
               "INNER JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA",
               "WHERE DIN.NUNOTA = :NUNOTA", "AND NVL(ITE.CODOBSPADRAO,0) <> :CODOBSGARANTIDO",
               "GROUP BY DIN.CODIMP"})},
      {"STPCALCQTDSUGCP", [](TParamNumeracao& p) { p.StpCalcQtdSugCP = QStringLiteral("S"); }, "MSSQL", false,
       false, "quePedidosPendentes",
       MotorSqlLinhas({"SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG - ISNULL(ITE.QTDENTREGUE,0) AS PENDENTE",
               ", ITE.AD_QTDSUGCOM", "FROM TGFITE ITE", "INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA",
               "WHERE ITE.CODPROD = :CODPROD", "AND ITE.PENDENTE = 'S'", "AND CAB.TIPMOV = 'O'"})},
      {"NATTITNAONOT", [](TParamNumeracao& p) { p.NatTitNaoNot = {1010101, 7}; }, "SQLITE", false, false,
       "queTotalFinanceiro",
       MotorSqlLinhas({"SELECT SUM(FIN.VLRDESDOB) AS TOTAL", "FROM TGFFIN FIN", "WHERE FIN.NUNOTA = :NUNOTA",
               "AND FIN.CODNAT NOT IN (1010101,7)"})},
      {"prazo da nota Oracle", [](TParamNumeracao& p) { p.CustoDec = 3; }, "ORACLE", false, false, "quePrazoNota",
       MotorSqlLinhas({"SELECT ROUND(SUM((DTVENC - DTNEG) * VLRDESDOB) / SUM(VLRDESDOB), 3) AS PRZMED", "FROM TGFFIN",
               "WHERE NUNOTA = :NUNOTA"})},
      {"prazo da nota SQL Server", nada, "MSSQL", false, false, "quePrazoNota",
       MotorSqlLinhas({"SELECT ROUND(SUM((CONVERT(INT, DTVENC - DTNEG)) * VLRDESDOB) / SUM(VLRDESDOB), 2) AS PRZMED",
               "FROM TGFFIN", "WHERE NUNOTA = :NUNOTA"})},
      {"variação de custo Oracle", nada, "ORACLE", false, false, "queVariacaoCusto",
       MotorSqlLinhas({"SELECT * FROM(SELECT DTATUAL, CUSREP", "FROM TGFCUS", "WHERE CODPROD = :CODPROD",
               "AND CODEMP = :CODEMP", "AND DTATUAL <= SYSDATE", "ORDER BY DTATUAL DESC) WHERE ROWNUM <= :QTDCST "})},
      {"histórico de prazo Oracle", nada, "ORACLE", false, false, "queHistoricoPrazo",
       MotorSqlLinhas({"SELECT * FROM(SELECT CAB.PRZMED", "FROM TGFCAB CAB", "WHERE CAB.CODPARC = :CODPARC",
               "AND CAB.TIPMOV = 'O'", "AND CAB.DTNEG <= SYSDATE",
               "ORDER BY CAB.DTNEG DESC, CAB.HRMOV DESC) WHERE ROWNUM <= :QTDPEDPRZMED "})},
      {"prazo pedido x nota Oracle", nada, "ORACLE", false, false, "quePrazoPedidoNota",
       MotorSqlLinhas({"SELECT TRUNC(SUM(((FIN.DTVENC - FIN.DTNEG)) * FIN.VLRDESDOB) / SUM(FIN.VLRDESDOB)) AS PRAZO",
               "FROM TGFFIN FIN", "WHERE FIN.NUNOTA = :NUNOTA"})},
      {"prazo do pedido Oracle", nada, "ORACLE", false, false, "quePrazoPedido",
       MotorSqlLinhas({"SELECT NVL(CAB.PRZMED,0) AS PRZMED", "FROM TGFCAB CAB", "WHERE CAB.NUNOTA = :NUNOTA"})},
      {"resíduo ICMS cupom Oracle", nada, "ORACLE", false, false, "queResiduoICMSCupom",
       MotorSqlLinhas({"SELECT I.ALIQICMS,", "TRUNC(SUM(I.BASEICMS) * I.ALIQICMSRED / 100,2) AS VLRTRUNC,",
               "SUM(I.VLRICMS) AS VLRICMS", "FROM TGFITE I", "WHERE I.NUNOTA = :NUNOTA",
               "GROUP BY I.ALIQICMS, I.ALIQICMSRED"})},
      {"local do bem Oracle", nada, "ORACLE", false, false, "queLocalBem",
       MotorSqlLinhas({"SELECT NVL(BEM.CODLOCAL,0) AS CODLOCAL", "FROM TCIBEM BEM", "WHERE BEM.CODBEM = :CODBEM"})},
      {"série Oracle", nada, "ORACLE", false, false, "queNumeroSerie",
       MotorSqlLinhas({"SELECT COUNT(1) AS QTD", "FROM TGFCAB", "WHERE NUMNOTA = :NUMNOTA", "AND CODEMP = :CODEMP",
               "AND NVL(SERIENOTA,'*') = :SERIE"})},
      {"série com alias Oracle", nada, "ORACLE", false, false, "queNumeroSerieCab",
       MotorSqlLinhas({"SELECT COUNT(1) AS QTD", "FROM TGFCAB CAB", "WHERE CAB.NUMNOTA = :NUMNOTA",
               "AND CAB.CODEMP = :CODEMP", "AND NVL(CAB.SERIENOTA,'*') = :SERIE", "AND CAB.DTNEG >= :DTINI"})},
      {"série SQLite", nada, "SQLITE", false, false, "queNumeroSerieCab",
       TdmNumeracaoMotor::TextosSQLDefinidos().value(QStringLiteral("queNumeroSerieCab"))},
      {"troca de pedido Firebird", nada, "FIREBIRD", false, false, "queTrocaPedido",
       TdmNumeracaoMotor::TextosSQLDefinidos().value(QStringLiteral("queTrocaPedido"))},
  };
  const QHash<QString, QStringList> definidos = TdmNumeracaoMotor::TextosSQLDefinidos();
  for (const MotorCasoReescrita& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh set per case keeps one case's settings from leaking into the next; the defined texts
    // are const and shared for the same reason.
    TParamNumeracao p;
    c.ajusta(p);
    const auto r = TdmNumeracaoMotor::ReescreveSQL(definidos, p, QString::fromLatin1(c.banco), c.despLocInter,
                                                   c.tabelasErr);
    EXPECT_EQ(r.value(QString::fromLatin1(c.consulta)), c.esperado);
  }
}

// On our engines with the defaults only the rounding marker and the
// guaranteed-tax line change; every other text stays as defined.
TEST(MotorReescritaSQL, PadroesMexemSoNoNecessario) {
  const QHash<QString, QStringList> definidos = TdmNumeracaoMotor::TextosSQLDefinidos();
  for (const char* banco : {"SQLITE", "POSTGRESQL", "MSSQL"}) {
    const auto r = TdmNumeracaoMotor::ReescreveSQL(definidos, TParamNumeracao(), QString::fromLatin1(banco), false,
                                                   false);
    // The loop walks the defined keys and would not notice an additional text, so the number of
    // texts is compared first.
    ASSERT_EQ(r.size(), definidos.size());
    for (auto it = definidos.cbegin(); it != definidos.cend(); ++it) {
      if (it.key() == QLatin1String("quePrazoNota") || it.key() == QLatin1String("queResumoImpostos")) continue;
      EXPECT_EQ(r.value(it.key()), it.value()) << banco << " " << it.key().toStdString();
    }
    // Without a guaranteed-tax code its condition is removed as a whole line, so exactly one line
    // fewer remains on each of the three databases.
    EXPECT_EQ(r.value(QStringLiteral("queResumoImpostos")).size(),
              definidos.value(QStringLiteral("queResumoImpostos")).size() - 1);
  }
}

}  // namespace
