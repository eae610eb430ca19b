// The commercial parameter record: what each key gives when missing, empty
// or out of range, that a failed load is retried, and the keying and date
// rules that read the record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace param_comerciais_test {

using Valores = QList<QPair<QString, db::BoundValue>>;

// These cases write rows into TSIPAR, load them and then look at the global ParamComerciais, so
// the whole way from table to record is exercised. The record and its loaded flag outlive a single
// test, which is why TearDown resets both.
class ParamComerciaisCarga : public DmTSITest {
 protected:
  void TearDown() override {
    // The record is the run's: leave a fresh load behind for other tests.
    ParamComerciais = TParamComerciais();
    // Without clearing the flag, the next unforced load would be skipped and the defaults just
    // assigned would pass for a loaded record.
    ParamComerciaisCarregados = false;
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const Valores& p = {}) { dm->dba.ExecSQL(sql, p); }
  // A general-row key (CODUSU 0) with its value in the column given.
  void Param(const char* chave, const char* coluna, const QVariant& valor) {
    // Deleting first lets a test write the same key again, as CUSTODEC goes from 3 to 5 below,
    // without leaving two rows for it. The delete goes by CHAVE alone, so rows of the key under
    // other CODUSU values go too.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C"), {{QStringLiteral("C"), {QString::fromLatin1(chave)}}});
    // A column name cannot be a bound parameter, so it is placed into the text with arg. The
    // callers pass fixed literals such as INTEIRO, LOGICO, TEXTO and NUMDEC, and the column must
    // suit the type of the value.
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
         {{QStringLiteral("C"), {QString::fromLatin1(chave)}}, {QStringLiteral("V"), {valor}}});
  }
};

TEST_P(ParamComerciaisCarga, MissingKeysGiveTheirDefaults) {
  // The forced load matters here: an ordinary call would keep whatever record an earlier test had
  // loaded.
  CarregarParamComerciais(true);
  ASSERT_TRUE(ParamComerciaisCarregados);
  const TParamComerciais& p = ParamComerciais;
  EXPECT_EQ(p.CustoDec, 2);
  EXPECT_EQ(p.TamLinhaObs, 78);
  // LinhaObsBranca is built from TamLinhaObs, so the two must agree: a length of 78 gives a line
  // of 78 blanks.
  EXPECT_EQ(p.LinhaObsBranca, QString(78, QLatin1Char(' ')));
  EXPECT_EQ(p.MascaraQtd, QStringLiteral("###,###,##0.00"));
  EXPECT_EQ(p.MascaraVen, QStringLiteral("###,###,##0.00"));
  // With no NRODIASNOTA, no days are taken off the server date.
  EXPECT_EQ(p.DataMinimaNota, dm->DataServidor());
  // The "<> N" keys are on when missing, the "= S" keys off.
  EXPECT_TRUE(p.SegIncICMS);
  EXPECT_TRUE(p.DescPro);
  EXPECT_TRUE(p.TransfVenc);
  for (bool igualS : {p.Custo.CustoPorEmp, p.Custo.CustoPorLoc, p.Custo.CustoPorCont, p.Custo.PrecoPorLoc,
                      p.Custo.PrecoPorCont, p.AtrasMatriz, p.UtilizaControle, p.UtilizaLocal, p.StEmBut, p.AgrupaProd,
                      p.HabFLV, p.LimCredMatriz, p.UsaDescGrdCar, p.ExigeConfEnt, p.RecalcCFOGar})
    EXPECT_FALSE(igualS);
  // These flags do not come from a key of their own but from the rows of TGFPRO. The last case of
  // the next test turns both on by inserting one product.
  EXPECT_FALSE(p.ExisteIPICompra);
  EXPECT_FALSE(p.ExisteSubstTribPAC);
  // A missing caption key gives a usable text, not an empty one. A key holding only blanks ends
  // the same way, as the DESCRREF case below shows.
  EXPECT_EQ(p.DescrLocal, QStringLiteral("Local"));
  EXPECT_EQ(p.DescrRef, QStringLiteral("Referência"));
  EXPECT_EQ(p.NomeCompProd, QStringLiteral("Site"));
  EXPECT_EQ(p.DescrCav, QStringLiteral("Cavalete"));
}

TEST_P(ParamComerciaisCarga, KeysReadAsTheRecordRules) {
  // Read before the table is built, because the lambdas capture it by reference and compare the
  // loaded dates with it.
  const TDateTime hoje = dm->DataServidor();
  // Brings ints, doubles and bools to text so that one QString column can hold each expected
  // value: true becomes "true", 10.1235 becomes "10.1235".
  const auto texto = [](auto v) { return QVariant(v).toString(); };
  // Both functions run later, inside the loop: prepara before the load, valor after it.
  // Out-of-range input is handled per key. TAMLINHAOBS 0 falls back to 78, IMPITENSNFE 3 and -1
  // become 0 while 2 is kept, and 1000000 days give a zero DataMinimaNota but cap DiasCar at the
  // server's day number. A row with an empty value is not a missing row: CUSTODEC then reads 0,
  // not its default 2.
  const struct {
    const char* nome;
    std::function<void()> prepara;
    std::function<QString()> valor;
    QString esperado;
  } casos[] = {
      {"CUSTODEC with an empty value", [&] { Param("CUSTODEC", "INTEIRO", QVariant()); },
       [&] { return texto(ParamComerciais.CustoDec); }, QStringLiteral("0")},
      {"CUSTODEC 4", [&] { Param("CUSTODEC", "INTEIRO", 4); }, [&] { return texto(ParamComerciais.CustoDec); },
       QStringLiteral("4")},
      {"TAMLINHAOBS 0", [&] { Param("TAMLINHAOBS", "INTEIRO", 0); },
       [&] { return QStringLiteral("%1/%2").arg(ParamComerciais.TamLinhaObs).arg(ParamComerciais.LinhaObsBranca.size()); },
       QStringLiteral("78/78")},
      {"TAMLINHAOBS 10", [&] { Param("TAMLINHAOBS", "INTEIRO", 10); },
       [&] { return QStringLiteral("[%1]").arg(ParamComerciais.LinhaObsBranca); }, QStringLiteral("[          ]")},
      {"NRODIASNOTA beyond the server date", [&] { Param("NRODIASNOTA", "INTEIRO", 1000000); },
       [&] { return texto(ParamComerciais.DataMinimaNota); }, QStringLiteral("0")},
      {"NRODIASNOTA 5", [&] { Param("NRODIASNOTA", "INTEIRO", 5); },
       [&] { return texto(hoje - ParamComerciais.DataMinimaNota); }, QStringLiteral("5")},
      {"DIASCAR beyond the server date", [&] { Param("DIASCAR", "INTEIRO", 1000000); },
       [&] { return texto(ParamComerciais.DiasCar == static_cast<int>(std::trunc(hoje))); }, QStringLiteral("true")},
      {"IMPITENSNFE 3", [&] { Param("IMPITENSNFE", "INTEIRO", 3); },
       [&] { return texto(ParamComerciais.ImpItensNFe); }, QStringLiteral("0")},
      {"IMPITENSNFE -1", [&] { Param("IMPITENSNFE", "INTEIRO", -1); },
       [&] { return texto(ParamComerciais.ImpItensNFe); }, QStringLiteral("0")},
      {"IMPITENSNFE 2", [&] { Param("IMPITENSNFE", "INTEIRO", 2); },
       [&] { return texto(ParamComerciais.ImpItensNFe); }, QStringLiteral("2")},
      {"DESCPRO N", [&] { Param("DESCPRO", "LOGICO", QStringLiteral("N")); },
       [&] { return texto(ParamComerciais.DescPro); }, QStringLiteral("false")},
      {"SEGINCICMS blank is not N", [&] { Param("SEGINCICMS", "LOGICO", QStringLiteral(" ")); },
       [&] { return texto(ParamComerciais.SegIncICMS); }, QStringLiteral("true")},
      {"CUSTOPORCONT S", [&] { Param("CUSTOPORCONT", "LOGICO", QStringLiteral("S")); },
       [&] { return texto(ParamComerciais.Custo.CustoPorCont); }, QStringLiteral("true")},
      {"ATRASMATRIZ N", [&] { Param("ATRASMATRIZ", "LOGICO", QStringLiteral("N")); },
       [&] { return texto(ParamComerciais.AtrasMatriz); }, QStringLiteral("false")},
      {"TOPSPEDFATFLV without HABFLV",
       [&] { Param("TOPSPEDFATFLV", "TEXTO", QStringLiteral("1,2")); },
       [&] { return texto(ParamComerciais.TemTOPSPedFatFLV); }, QStringLiteral("false")},
      {"TOPSPEDFATFLV blank with HABFLV",
       [&] {
         // TemTOPSPedFatFLV needs HABFLV on as well as a list. With HABFLV on here, only the blank
         // list can be what keeps the flag off.
         Param("HABFLV", "LOGICO", QStringLiteral("S"));
         Param("TOPSPEDFATFLV", "TEXTO", QStringLiteral("   "));
       },
       [&] { return texto(ParamComerciais.TemTOPSPedFatFLV); }, QStringLiteral("false")},
      {"TOPSPEDFATFLV with HABFLV",
       [&] {
         // The counterpart of the two cases above: with both conditions met the flag turns on. The
         // order of the two inserts is irrelevant, since the load happens after both.
         Param("HABFLV", "LOGICO", QStringLiteral("S"));
         Param("TOPSPEDFATFLV", "TEXTO", QStringLiteral("1,2"));
       },
       [&] { return texto(ParamComerciais.TemTOPSPedFatFLV); }, QStringLiteral("true")},
      {"RECALCCFOGAR without CODOBSGARANTIDO", [&] { Param("RECALCCFOGAR", "LOGICO", QStringLiteral("S")); },
       [&] { return texto(ParamComerciais.RecalcCFOGar); }, QStringLiteral("false")},
      {"RECALCCFOGAR with CODOBSGARANTIDO",
       [&] {
         // RecalcCFOGar follows its own key only when CODOBSGARANTIDO is also given. The case
         // before has RECALCCFOGAR S alone and expects false.
         Param("CODOBSGARANTIDO", "INTEIRO", 7);
         Param("RECALCCFOGAR", "LOGICO", QStringLiteral("S"));
       },
       [&] { return texto(ParamComerciais.RecalcCFOGar); }, QStringLiteral("true")},
      {"VLRCALIRRF to 4 places", [&] { Param("VLRCALIRRF", "NUMDEC", 10.123456); },
       [&] { return texto(ParamComerciais.VlrCalIRRF); }, QStringLiteral("10.1235")},
      {"TOPSPDSEMPFAT", [&] { Param("TOPSPDSEMPFAT", "TEXTO", QStringLiteral("5")); },
       [&] { return texto(ParamComerciais.TemTOPSPdSemPFat); }, QStringLiteral("true")},
      {"_MQTD", [&] { Param("_MQTD", "TEXTO", QStringLiteral("#,##0.000")); },
       [&] { return ParamComerciais.MascaraQtd; }, QStringLiteral("#,##0.000")},
      {"DESCRREF blank", [&] { Param("DESCRREF", "TEXTO", QStringLiteral("   ")); },
       [&] { return ParamComerciais.DescrRef; }, QStringLiteral("Referência")},
      {"DESCRMARCA", [&] { Param("DESCRMARCA", "TEXTO", QStringLiteral("Fabricante")); },
       [&] { return ParamComerciais.DescrMarca; }, QStringLiteral("Fabricante")},
      {"products with purchase IPI and ST kind C",
       [&] {
         // One product is enough for both flags: TEMIPICOMPRA 'S' gives ExisteIPICompra and
         // TIPSUBST 'C' gives ExisteSubstTribPAC.
         Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMIPICOMPRA, TIPSUBST) VALUES (1, 'A', 'S', 'C')"));
       },
       [&] {
         const TParamComerciais& p = ParamComerciais;
         // Here arg writes a bool as 1 or 0, so the four flags become four digits. "1010" means
         // purchase IPI on, sale IPI off, PAC on and PA off, which also shows that neither setting
         // spills over into its neighbour.
         return QStringLiteral("%1%2%3%4")
             .arg(p.ExisteIPICompra)
             .arg(p.ExisteIPIVenda)
             .arg(p.ExisteSubstTribPAC)
             .arg(p.ExisteSubstTribPA);
       },
       QStringLiteral("1010")},
  };
  for (const auto& c : casos) {
    // Each case starts without the keys of the one before. Otherwise a HABFLV S left over from an
    // earlier case could change a later result. The VERSAOATUALDB row is kept.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE <> 'VERSAOATUALDB'"));
    Exec(QStringLiteral("DELETE FROM TGFPRO"));
    c.prepara();
    // The load has to be forced: the previous turn of the loop left the record marked as loaded,
    // and an ordinary call would return the old values.
    CarregarParamComerciais(true);
    EXPECT_EQ(c.valor(), c.esperado) << c.nome;
  }
}

TEST_P(ParamComerciaisCarga, LoadedOncePerRunAndRetriedAfterAFailure) {
  CarregarParamComerciais(true);
  // The starting value must be the default 2, or the steps below could not tell an old record from
  // a new one.
  ASSERT_EQ(ParamComerciais.CustoDec, 2);
  // Changes to TSIPAR are seen only by a forced load.
  Param("CUSTODEC", "INTEIRO", 3);
  // The flag is set, so this call does not read the table: the 3 just written stays unseen and the
  // record still holds 2.
  CarregarParamComerciais();
  EXPECT_EQ(ParamComerciais.CustoDec, 2);
  CarregarParamComerciais(true);
  EXPECT_EQ(ParamComerciais.CustoDec, 3);

  // A load that fails after CUSTODEC was read (the product counts) raises,
  // keeps the last complete record and leaves the record not loaded.
  Param("CUSTODEC", "INTEIRO", 5);
  // Renaming makes the product counts fail while keeping the table and its definition, so it can
  // be put back below and the load can then succeed.
  Exec(QStringLiteral("ALTER TABLE TGFPRO RENAME TO TGFPRO_FORA"));
  // MensagemDe gives the text of the error raised by the call, so a text other than empty means
  // that the load did raise.
  EXPECT_NE(dvtest::MensagemDe([] { CarregarParamComerciais(true); }), QString());
  EXPECT_FALSE(ParamComerciaisCarregados);
  // Still 3 and not 5: a new value reaches the global record only when the whole load succeeds, so
  // readers do not see a half-filled one.
  EXPECT_EQ(ParamComerciais.CustoDec, 3);
  // An ordinary call tries again.
  EXPECT_NE(dvtest::MensagemDe([] { CarregarParamComerciais(); }), QString());
  // The flag was off, so unlike the unforced call further up this one did read the tables, and
  // failed again on the missing TGFPRO. A failed retry must not mark the record as loaded either.
  EXPECT_FALSE(ParamComerciaisCarregados);
  Exec(QStringLiteral("ALTER TABLE TGFPRO_FORA RENAME TO TGFPRO"));
  // No force is needed, since the flag left off by the failures is enough to trigger the load, and
  // the 5 written earlier is now taken.
  CarregarParamComerciais();
  EXPECT_TRUE(ParamComerciaisCarregados);
  EXPECT_EQ(ParamComerciais.CustoDec, 5);
}

TEST_P(ParamComerciaisCarga, CostKeysAndCaptionsLoadedAlone) {
  // A full load comes first, so the two keys written next can only be seen through the partial
  // loads.
  CarregarParamComerciais(true);
  Param("CUSTOPORLOC", "LOGICO", QStringLiteral("S"));
  Param("DESCRCOMPL", "TEXTO", QStringLiteral("Detalhe"));
  // Reads the cost flags alone. The caption written beside them must still show its default
  // "Complemento" until CarregarDescrCampos runs.
  CarregarParamCustoComerciais();
  EXPECT_TRUE(ParamComerciais.Custo.CustoPorLoc);
  EXPECT_EQ(ParamComerciais.DescrCompl, QStringLiteral("Complemento"));
  CarregarDescrCampos();
  EXPECT_EQ(ParamComerciais.DescrCompl, QStringLiteral("Detalhe"));

  db::MemoryTable prod;
  // The field names decide which caption each field gets: COMPLDESC takes DescrCompl, MARCA takes
  // DescrMarca and Referencia takes DescrRef. The last is in mixed case, as a dataset may spell
  // it.
  prod.FieldDefs = {{QStringLiteral("COMPLDESC"), db::FieldType::String, 40},
                    {QStringLiteral("MARCA"), db::FieldType::String, 20},
                    {QStringLiteral("Referencia"), db::FieldType::String, 15}};
  // TemRegistros accepts a null pointer and a closed dataset and answers false for both, so
  // callers need not test for them first.
  EXPECT_FALSE(TemRegistros(nullptr));
  EXPECT_FALSE(TemRegistros(&prod));  // closed
  prod.Open();
  EXPECT_FALSE(TemRegistros(&prod));  // empty
  ParamComerciais.DescrMarca.clear();  // an empty caption leaves the label alone
  // The labels are set on the field objects, so the table needs no row for this, and it is still
  // empty here.
  AplicarDescrCampos(prod);
  EXPECT_EQ(prod.FieldByName(QStringLiteral("COMPLDESC")).DisplayLabel, QStringLiteral("Detalhe"));
  EXPECT_EQ(prod.FieldByName(QStringLiteral("MARCA")).DisplayLabel, QString());
  EXPECT_EQ(prod.FieldByName(QStringLiteral("Referencia")).DisplayLabel, QStringLiteral("Referência"));
  // The posted row has no values at all. It is the presence of a row that counts, not its content.
  prod.Append();
  prod.Post();
  EXPECT_TRUE(TemRegistros(&prod));
}

// TEST_P only defines the cases; GoogleTest runs them once the suite is instantiated, so a new
// TEST_P fixture needs such a line too.
DV_DB_TEST_SUITE(ParamComerciaisCarga);

// The keying and date rules over a record set by hand.
class RegrasParamComerciais : public ::testing::Test {
 protected:
  // These tests assign to the global record directly, so a copy of it is taken first, together
  // with the flag.
  void SetUp() override {
    salvo_ = ParamComerciais;
    carregado_ = ParamComerciaisCarregados;
  }
  // Record and flag go back as a pair. If only one were restored, hand-set values could count as
  // loaded, or a good record could be read again.
  void TearDown() override {
    ParamComerciais = salvo_;
    ParamComerciaisCarregados = carregado_;
  }
  TParamComerciais salvo_;
  bool carregado_ = false;
};

TEST_F(RegrasParamComerciais, KeysOfCostsAndPrices) {
  TParamCusto& c = ParamComerciais.Custo;
  // Turns the cost flags off whatever the record held before. Location 7 then becomes 0 and
  // control "L1" a single blank, the keys under which a cost not kept by location or control is
  // stored.
  c = TParamCusto();
  EXPECT_EQ(LocalCusto(7), 0);
  EXPECT_EQ(LocalPreco(7), 0);
  EXPECT_EQ(ControleCusto(QStringLiteral("L1")), QStringLiteral(" "));
  EXPECT_EQ(ControlePreco(QStringLiteral("L1")), QStringLiteral(" "));
  // Each flag now lets its own key through unchanged, so location 7 stays 7 and "L1" stays "L1".
  c.CustoPorLoc = c.CustoPorCont = c.PrecoPorLoc = c.PrecoPorCont = true;
  EXPECT_EQ(LocalCusto(7), 7);
  EXPECT_EQ(LocalPreco(7), 7);
  EXPECT_EQ(ControleCusto(QStringLiteral("L1")), QStringLiteral("L1"));
  EXPECT_EQ(ControlePreco(QStringLiteral("L1")), QStringLiteral("L1"));
  // Kept per control, but none given: a single blank, never an empty text.
  EXPECT_EQ(ControleCusto(QString()), QStringLiteral(" "));
  EXPECT_EQ(ControlePreco(QString()), QStringLiteral(" "));
}

TEST_F(RegrasParamComerciais, BaseDateOfDueDates) {
  // Three different days show which date was chosen, and three different fractions (18:00, 12:00
  // and 06:00) show that the time is cut off.
  const TDateTime entSai = os::EncodeDate(2024, 5, 3) + 0.75, fatur = os::EncodeDate(2024, 5, 2) + 0.5,
                  neg = os::EncodeDate(2024, 5, 1) + 0.25;
  // The rule in order: DTCALCVENC 2 with a DTENTSAI gives that date. Otherwise any value other
  // than 0, or a TIPMOV of C or O, gives DTFATUR when it is set. What remains gives DTNEG. For
  // example {1, "V", entSai, 0} skips DTENTSAI because the rule is not 2, finds no DTFATUR and
  // ends at DTNEG.
  const struct {
    int dtCalcVenc;
    const char* tipMov;
    TDateTime dtEntSai, dtFatur;
    TDateTime esperado;
  } casos[] = {
      {2, "V", entSai, fatur, std::trunc(entSai)},  // DTCALCVENC 2 with DTENTSAI
      {2, "V", 0, fatur, std::trunc(fatur)},        // 2 without DTENTSAI: DTFATUR, as any rule other than 0
      {0, "C", entSai, fatur, std::trunc(fatur)},   // a purchase uses DTFATUR even with 0
      {0, "O", 0, fatur, std::trunc(fatur)},
      {0, "C", 0, 0, std::trunc(neg)},              // without DTFATUR: DTNEG
      {0, "V", entSai, fatur, std::trunc(neg)},     // a sale with 0 uses DTNEG
      {1, "V", entSai, fatur, std::trunc(fatur)},
      {1, "V", entSai, 0, std::trunc(neg)},
  };
  db::MemoryTable cab;
  cab.FieldDefs = {{QStringLiteral("DTENTSAI"), db::FieldType::DateTime},
                   {QStringLiteral("TIPMOV"), db::FieldType::String, 1},
                   {QStringLiteral("DTFATUR"), db::FieldType::DateTime},
                   {QStringLiteral("DTNEG"), db::FieldType::DateTime}};
  cab.Open();
  for (const auto& c : casos) {
    // The rule is not an argument of DataBaseVencimento, so it has to be in the global record
    // before either overload is called.
    ParamComerciais.DtCalcVenc = c.dtCalcVenc;
    EXPECT_EQ(DataBaseVencimento(c.dtEntSai, QString::fromLatin1(c.tipMov), c.dtFatur, neg), c.esperado)
        << c.dtCalcVenc << c.tipMov;
    // The same through the header dataset, where an unset date is null.
    cab.Append();
    // A zero date is not written, which leaves the field null. The dataset overload must then
    // treat null just as the other treats 0.
    if (c.dtEntSai) cab.FieldByName(QStringLiteral("DTENTSAI")).SetAsDateTime(c.dtEntSai);
    cab.FieldByName(QStringLiteral("TIPMOV")).SetAsString(QString::fromLatin1(c.tipMov));
    if (c.dtFatur) cab.FieldByName(QStringLiteral("DTFATUR")).SetAsDateTime(c.dtFatur);
    cab.FieldByName(QStringLiteral("DTNEG")).SetAsDateTime(neg);
    cab.Post();
    // Rows pile up in cab from case to case, so this also relies on the overload reading the
    // current row, the one just posted, and not the first.
    EXPECT_EQ(DataBaseVencimento(cab), c.esperado) << "dataset " << c.dtCalcVenc << c.tipMov;
  }
}

TEST_F(RegrasParamComerciais, CostDateFieldAndCostJoins) {
  const struct {
    int dtpAtuCust;
    const char* campo;
  } campos[] = {{0, "DTNEG"}, {1, "DTENTSAI"}, {2, "DTMOV"}, {3, "DTFATUR"}, {7, "DTMOV"}, {-1, "DTMOV"}};
  for (const auto& c : campos) {
    // Values 0, 1 and 3 each have a field of their own. 2 gives DTMOV, and so do values outside
    // the range, here 7 and -1.
    ParamComerciais.DtpAtuCust = c.dtpAtuCust;
    EXPECT_EQ(CampoDataCusto(), QLatin1String(c.campo)) << c.dtpAtuCust;
  }

  // The lines cover both aliases, CUS and CN, two conditions in one line and the same condition
  // twice in one line, so a removal that stopped at the first match would show.
  const QStringList sql = {
      QStringLiteral("SELECT * FROM TGFITE ITE, TGFCUS CUS WHERE ITE.CODPROD = CUS.CODPROD AND ITE.CODEMP = CUS.CODEMP"),
      QStringLiteral("AND ITE.CONTROLE = CUS.CONTROLE AND ITE.CODLOCALORIG = CUS.CODLOCAL"),
      QStringLiteral("AND CN.CODEMP = ITE.CODEMP AND CN.CODEMP = ITE.CODEMP"),
      QStringLiteral("AND CN.CONTROLE = ITE.CONTROLE AND CN.CODLOCAL = ITE.CODLOCALORIG")};
  TParamCusto& custo = ParamComerciais.Custo;
  custo = TParamCusto();
  custo.CustoPorEmp = custo.CustoPorCont = custo.CustoPorLoc = true;
  // AjustarSqlCusto changes the list it is given, so each check works on its own copy of sql.
  QStringList todas = sql;
  AjustarSqlCusto(todas);
  EXPECT_EQ(todas, sql) << "every key in use: nothing removed";

  custo.CustoPorEmp = false;  // per control and location only
  QStringList semEmpresa = sql;
  AjustarSqlCusto(semEmpresa);
  EXPECT_EQ(semEmpresa,
            (QStringList{QStringLiteral("SELECT * FROM TGFITE ITE, TGFCUS CUS WHERE ITE.CODPROD = CUS.CODPROD  "),
                         sql[1], QStringLiteral("   "), sql[3]}));

  custo = TParamCusto();
  QStringList nenhuma = sql;
  // With no key in use, the company, control and location conditions all go, but the CODPROD join
  // must remain, or each item would pair with the costs of other products.
  AjustarSqlCusto(nenhuma);
  EXPECT_EQ(nenhuma, (QStringList{QStringLiteral("SELECT * FROM TGFITE ITE, TGFCUS CUS WHERE ITE.CODPROD = CUS.CODPROD  "),
                                  QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("   ")}));
}

}  // namespace param_comerciais_test
