// The tax record and the item tax details store: nine-decimal amounts, the
// per-note cache that writes only what changed, rows typed by a user, and
// the translations of tax and incidence kinds.
#include <gtest/gtest.h>

#include "base/rotinas.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The 1e-10 addend settles both halves: 1.00000000045 becomes 1.00000000055 and rounds up to
// 1.000000001, while -1.0000000005 becomes -1.0000000004 and rounds to -1.0.
TEST(ArredondaImposto, NineDecimalsAtHalfBillionthBoundaries) {
  const struct {
    double valor, esperado;
  } casos[] = {
      {1.0000000005, 1.000000001},     // a half goes up
      {1.00000000045, 1.000000001},    // the 1e-10 addend lifts a value just below the half
      {1.0000000003, 1.0},             // well below the half
      {-1.0000000005, -1.0},           // a negative half goes towards zero
      {-1.0000000007, -1.000000001},
      {12.345678912345, 12.345678912},
      {0.0, 0.0},
  };
  // The comparison tolerates four units in the last place, about 1e-15 near 1, so an error of one
  // ninth decimal still fails.
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(ArredondaImposto(c.valor), c.esperado) << c.valor;
}

// The constructor flag decides whether the setters round, so the same input gives 1.23456789 in
// one record and all its digits in the other.
TEST(DadosImposto, SettersRoundUnlessTheEngineKeepsFullPrecision) {
  TDadosImposto arredonda(true), inteiro(false);
  arredonda.SetBase(1.23456789012);
  arredonda.SetValor(0.0000000006);
  inteiro.SetBase(1.23456789012);
  EXPECT_DOUBLE_EQ(arredonda.Base(), 1.23456789);
  EXPECT_DOUBLE_EQ(arredonda.Valor(), 0.000000001);
  EXPECT_DOUBLE_EQ(inteiro.Base(), 1.23456789012);
}

// Each field first gets a value other than the one it is reset to; a field that Limpa skipped
// would therefore show up.
TEST(DadosImposto, LimpaResetsEveryFieldButComIVA) {
  TDadosImposto d;
  d.Nunota = 5;
  d.Sequencia = 2;
  d.TipoImposto = 3;
  d.TipoIncidencia = 7;
  d.SetVlrItem(1);
  d.SetBase(2);
  d.SetBaseRed(3);
  d.SetPauta(4);
  d.SetAliquota(5);
  d.SetPercRedBase(6);
  d.SetValor(7);
  d.SetVlrRepRed(8);
  d.SetVlrCred(9);
  d.Tipo = -1;
  d.IPIIncideICMS = true;
  d.UsaBaseRedIVA = false;
  d.Indice = d.FatorIVA = d.FatorReducao = 0.5;
  d.RetemFin = QStringLiteral("S");
  d.PercVlr = QStringLiteral("V");
  d.ComIVA = QStringLiteral("S");
  d.CST = 60;
  d.IVA = 40;
  d.CodTribMunISS = QStringLiteral("X");
  d.TipoDedISS = QStringLiteral("Y");
  d.CodLST = 1401;
  d.Limpa();
  EXPECT_EQ(d.Nunota, 0);
  EXPECT_EQ(d.Sequencia, 0);
  EXPECT_EQ(d.TipoImposto, 0);
  // Incidence goes back to 1, not 0, so a record meant for incidence 0 has to set it after Limpa,
  // as Icms does below.
  EXPECT_EQ(d.TipoIncidencia, 1);
  for (double v : {d.VlrItem(), d.Base(), d.BaseRed(), d.Pauta(), d.Aliquota(), d.PercRedBase(), d.Valor(),
                   d.VlrRepRed(), d.VlrCred(), d.Indice, d.FatorIVA, d.FatorReducao, d.IVA})
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(d.Tipo, 0);
  EXPECT_FALSE(d.IPIIncideICMS);
  EXPECT_TRUE(d.UsaBaseRedIVA);
  EXPECT_EQ(d.RetemFin, QStringLiteral("N"));
  EXPECT_EQ(d.PercVlr, QStringLiteral("P"));
  // ComIVA is the exception: the "S" set before Limpa has to come through.
  EXPECT_EQ(d.ComIVA, QStringLiteral("S"));
  EXPECT_EQ(d.CST, 0);
  EXPECT_TRUE(d.CodTribMunISS.isEmpty());
  EXPECT_TRUE(d.TipoDedISS.isEmpty());
  // The empty service code is -1 because the other integer codes use 0; such a record is stored
  // with a null CODLST.
  EXPECT_EQ(d.CodLST, -1);
}

// Tax kinds count from 0 while CODIMP is one higher (0 gives 1, 8 gives 9); incidence keeps its
// number. The kinds tried outside 0 to 8 raise an error with a text particular to each function.
TEST(DadosImpostosCodigos, KindsTranslateAndOthersAreRefused) {
  EXPECT_EQ(TdmDadosImpostos::NomeImposto(1), QStringLiteral("ST"));
  EXPECT_EQ(TdmDadosImpostos::NomeImposto(8), QStringLiteral("CSSL"));
  EXPECT_EQ(TdmDadosImpostos::CodImp(0), 1);
  EXPECT_EQ(TdmDadosImpostos::CodImp(8), 9);
  EXPECT_EQ(TdmDadosImpostos::CodInc(8), 8);
  EXPECT_EQ(TdmDadosImpostos::CamposImpostoCabecalho(1),
            qMakePair(QStringLiteral("BASESUBSTIT"), QStringLiteral("VLRSUBST")));
  EXPECT_EQ(TdmDadosImpostos::CamposImpostoCabecalho(7), qMakePair(QStringLiteral("BASEIRF"), QStringLiteral("VLRIRF")));
  EXPECT_EQ(dvtest::MensagemDe([] { TdmDadosImpostos::NomeImposto(9); }),
            QStringLiteral("Erro na busca do nome do Imposto: tipo do imposto inválido."));
  EXPECT_EQ(dvtest::MensagemDe([] { TdmDadosImpostos::CodImp(9); }),
            QStringLiteral("Erro na busca do código do Imposto: tipo do imposto inválido."));
  EXPECT_EQ(dvtest::MensagemDe([] { TdmDadosImpostos::CodInc(9); }), QStringLiteral("tipo incidência inválido."));
  EXPECT_EQ(dvtest::MensagemDe([] { TdmDadosImpostos::CamposImpostoCabecalho(-1); }),
            QStringLiteral("Tipo de imposto inválido."));
}

// Works on note 100, for which only item 1 exists in TGFITE; a test that needs the second item
// inserts it. Writes go through din and checks read TGFDIN directly, so a change still in the
// cache is not seen.
class DadosImpostosTGFDIN : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The logged user ends up in CODUSU of the rows written, which the new-row test reads back as
    // 7.
    dm->CodUsuLogado = 7;
    din = std::make_unique<TdmDadosImpostos>(*dm);
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRTOT) VALUES (100, 1, 1, 1, 'R', 300)");
  }
  void TearDown() override {
    // The store was built on *dm, so it goes before the base class takes the database down.
    din.reset();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  // An ICMS record of item `seq` of note 100.
  TDadosImposto Icms(int seq, double base, double aliquota, double valor) {
    TDadosImposto d;
    d.Limpa();
    d.Nunota = 100;
    d.Sequencia = seq;
    d.TipoImposto = 0;
    // Replaces the 1 left by Limpa; with kind 0 the row's key becomes CODIMP 1, CODINC 0.
    d.TipoIncidencia = 0;
    d.SetBase(base);
    d.SetBaseRed(base);
    d.SetAliquota(aliquota);
    d.SetValor(valor);
    return d;
  }
  // The filter is pasted into the SQL as it stands; without one, all rows of the table count.
  qint64 Linhas(const char* filtro = "1 = 1") {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE %1").arg(QLatin1String(filtro))).toLongLong();
  }
  std::unique_ptr<TdmDadosImpostos> din;
};

// Odd input is normalised on the way to the table: a blank CodTribMunISS and a CodLST of -1 become
// null, and a ComIVA of "X" is stored as "N".
TEST_P(DadosImpostosTGFDIN, NewRowCarriesTheRecordAndItsNulls) {
  TDadosImposto d = Icms(1, 100.123456789, 18, 18.02);
  d.CodTribMunISS = QStringLiteral("   ");
  d.ComIVA = QStringLiteral("X");
  d.Tipo = -1;
  d.CST = 60;
  din->GravaImposto(d, false, false);
  EXPECT_EQ(Linhas(), 0);  // cached until applied
  din->AplicaAlteracoes();
  // Applying closes the cached query, so the next write has to read the note again.
  EXPECT_FALSE(din->queImpostos->Active());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLST FROM TGFDIN")).isNull(), true);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTRIBMUNISS FROM TGFDIN")).isNull(), true);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPODEDISS FROM TGFDIN")).isNull(), true);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COMIVA || RETEMFIN || PERCVLR || DIGITADO FROM TGFDIN")).toString(),
            QStringLiteral("NNPN"));
  // Packs three columns into one number: CODIMP 1, CODINC 0 and CST 60 give 1000 + 0 + 60.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODIMP * 1000 + CODINC * 100 + CST FROM TGFDIN")).toInt(), 1060);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPO FROM TGFDIN")).toInt(), -1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODUSU FROM TGFDIN")).toInt(), 7);
  // The nine decimals survive the engine.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT BASE FROM TGFDIN")).toDouble(), 100.123456789);
}

// Amounts are compared one by one at nine decimals: BASE moves by 4e-10 and keeps its stored 100,
// while VALOR moves by 1e-8 and is written in the same update.
TEST_P(DadosImpostosTGFDIN, UpdateIgnoresDifferencesBelowTheNinthDecimal) {
  TDadosImposto inteiro(false);  // unrounded amounts, as the exact engines keep them
  inteiro.Nunota = 100;
  inteiro.Sequencia = 1;
  inteiro.TipoImposto = 0;
  inteiro.TipoIncidencia = 0;
  inteiro.SetBase(100);
  inteiro.SetValor(18);
  din->GravaImposto(inteiro, false, false);
  din->AplicaAlteracoes();
  inteiro.SetBase(100.0000000004);
  inteiro.SetValor(18.00000001);
  din->GravaImposto(inteiro, false, false);
  din->AplicaAlteracoes();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT BASE FROM TGFDIN")).toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFDIN")).toDouble(), 18.00000001);
}

// ALIQUOTANORMAL takes the rate only when three conditions hold: kind 0, a value other than zero
// and the keep flag. The first case meets them all and each other case breaks just one.
TEST_P(DadosImpostosTGFDIN, NormalRateKeptOnlyForIcmsWithValue) {
  const struct {
    int tipo;
    double valor;
    bool mantem;
    double esperado;
  } casos[] = {{0, 14.4, true, 12}, {0, 0, true, 0}, {0, 14.4, false, 0}, {2, 14.4, true, 0}};
  for (const auto& c : casos) {
    // Starts each case from an insert, so no rate kept by the case before can remain in the row.
    Exec("DELETE FROM TGFDIN");
    TDadosImposto d = Icms(1, 120, 12, c.valor);
    d.TipoImposto = static_cast<quint8>(c.tipo);
    din->GravaImposto(d, false, c.mantem);
    din->AplicaAlteracoes();
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ALIQUOTANORMAL FROM TGFDIN")).toDouble(), c.esperado)
        << c.tipo << " " << c.valor << " " << c.mantem;
  }
}

// The refused record asks to be applied at once, yet the error comes before anything is applied
// and leaves the two pending rows intact. These then go in together with one DHALTER.
TEST_P(DadosImpostosTGFDIN, OneChangeTimePerNoteAndInvalidIncidenceWritesNothing) {
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRTOT) VALUES (100, 2, 1, 1, 'R', 300)");
  din->GravaImposto(Icms(1, 100, 18, 18), false, false);
  din->GravaImposto(Icms(2, 100, 18, 18), false, false);
  TDadosImposto invalido = Icms(2, 100, 18, 18);
  invalido.TipoIncidencia = 9;
  EXPECT_EQ(dvtest::MensagemDe([&] { din->GravaImposto(invalido, true, false); }),
            QStringLiteral("tipo incidência inválido."));
  din->AplicaAlteracoes();
  EXPECT_EQ(Linhas(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT DHALTER) FROM TGFDIN")).toInt(), 1);
}

TEST_P(DadosImpostosTGFDIN, TypedRowKeptAndApplyNowAppliesNothingThen) {
  Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, ALIQUOTA, VALOR, DIGITADO) "
       "VALUES (100, 2, 1, 0, 1, 2, 3, 4, 'S')");
  din->GravaImposto(Icms(1, 100, 18, 18), false, false);
  // Meeting a typed row ends the call before the apply step, even with the apply flag on, so item
  // 1 stays pending and only the typed row is in the table.
  din->GravaImposto(Icms(2, 100, 18, 18), true, false);  // the typed row: nothing applied
  EXPECT_EQ(Linhas(), 1);
  din->GravaImposto(Icms(1, 100, 18, 18), true, false);  // item 1 exists: applied now
  EXPECT_EQ(Linhas(), 2);
  // Each digit is one column: 1, 2, 3 and 4 give 1234, so a change to any of the four amounts
  // alters the sum.
  EXPECT_EQ(Valor(QStringLiteral("SELECT BASE * 1000 + BASERED * 100 + ALIQUOTA * 10 + VALOR FROM TGFDIN "
                                 "WHERE SEQUENCIA = 2"))
                .toDouble(),
            1234.0);
  // Deletes of computed rows leave it too.
  TDadosImposto d = Icms(2, 0, 0, 0);
  // The first delete aims at the typed row itself and the second at the whole note, which removes
  // item 1's computed row. Both reach the table without AplicaAlteracoes.
  din->ExcluiImpostoItem(d);
  din->ExcluiImpostoNota(d);
  EXPECT_EQ(Linhas(), 1);
  EXPECT_EQ(Linhas("DIGITADO = 'S'"), 1);
}

// The cache holds one note at a time. A write for another note is refused while changes are
// pending, keeps those changes, and is accepted once they are applied.
TEST_P(DadosImpostosTGFDIN, PendingChangesOfAnotherNoteAreNotDropped) {
  din->GravaImposto(Icms(1, 100, 18, 18), false, false);
  TDadosImposto outra = Icms(1, 50, 18, 9);
  outra.Nunota = 200;
  EXPECT_EQ(dvtest::MensagemDe([&] { din->GravaImposto(outra, false, false); }),
            QStringLiteral("Existem alterações de impostos pendentes de outra nota."));
  din->AplicaAlteracoes();
  din->GravaImposto(outra, false, false);
  din->AplicaAlteracoes();
  EXPECT_EQ(Linhas("NUNOTA = 100"), 1);
  EXPECT_EQ(Linhas("NUNOTA = 200"), 1);
}

TEST_P(DadosImpostosTGFDIN, RefusedApplyNamesTheTableAndDropsTheCache) {
  din->GravaImposto(Icms(1, 100, 18, 18), false, false);
  // Put in behind the cache, which was read while the table was empty and still holds an insert
  // for the same note, item, tax and incidence; applying it then collides with this row.
  Exec("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, DIGITADO) VALUES (100, 1, 1, 0, 'N')");
  const QString msg = dvtest::MensagemDe([&] { din->AplicaAlteracoes(); });
  EXPECT_TRUE(msg.startsWith(QStringLiteral("Erro de gravação na tabela de Impostos - TGFDIN.\n"))) << msg.toStdString();
  // Something must follow the fixed heading, so the message carries more than the table's name.
  EXPECT_GT(msg.size(), QStringLiteral("Erro de gravação na tabela de Impostos - TGFDIN.\n").size());
  EXPECT_FALSE(din->queImpostos->Active());
  // The next write reads the note again and updates the stored row.
  din->GravaImposto(Icms(1, 100, 18, 18), false, false);
  din->AplicaAlteracoes();
  // The row inserted by hand had no VALOR, so 18 shows that the second attempt updated it instead
  // of inserting again.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR FROM TGFDIN")).toDouble(), 18.0);
}

// TEST_P bodies run only through an instantiation, so the suite needs this line for its cases to
// execute.
DV_DB_TEST_SUITE(DadosImpostosTGFDIN);

}  // namespace
