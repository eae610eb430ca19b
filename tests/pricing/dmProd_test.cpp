// The product cache: every getter reads its own column, answers its fixed
// value for an unknown product, reads a product once and an unknown one
// again on every call, and finds the current promotion of the day.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "pricing/dmProd.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"

namespace dm_prod_test {

using Valores = QList<QPair<QString, db::BoundValue>>;

// Turns a getter's result into text through QVariant, so numbers, flags and strings can share one
// table of expected texts. A bool becomes "true" or "false", 12.5 becomes "12.5" and a zero amount
// becomes "0", without trailing decimals.
template <typename T>
QString Txt(const T& v) {
  return QVariant(v).toString();
}

// Fixture for the cache tests. The rows are written with plain SQL, past the cache, so a test can
// change a table behind a live TdmProd and see whether the old or the new value comes back.
class CacheProdutos : public DmTSITest {
 protected:
  // The base SetUp runs first because Exec needs the database it prepares. Two products are then
  // stored: 1 with its columns filled and 2 with hardly more than a key. Codes 3 and 999 are left
  // out on purpose of the tests that need an unknown product, so adding them here would break
  // those tests.
  void SetUp() override {
    DmTSITest::SetUp();
    // The group's flags differ from what the getters answer without a group: VALEST 'S' against
    // "E", INFTRAPEZIO 'S' against "N". Its GRUPOICMS is 21 while product 1 carries 11, so a
    // getter that reads the wrong table shows up.
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, GRUPOICMS, VALEST, INFTRAPEZIO) "
         "VALUES (10, 'FERRAGENS', 21, 'S', 'S')");
    // Every column of the cache with a value of its own.
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, COMPLDESC, REFERENCIA, REFFORN, TIPCONTEST, TIPCONTESTWMS, "
         "TITCONTEST, CODVOL, CODVOLCOMPRA, DESCMAX, AGRUPMIN, TIPLANCNOTA, MARGLUCRO, PROMOCAO, CODGRUPOPROD, "
         "TEMIPICOMPRA, TEMIPIVENDA, CODFORMPREC, CODMOEDA, DECVLR, DECQTD, USALOCAL, M3, PESOBRUTO, CODIPI, "
         "CODTAB, TEMICMS, USOPROD, GRUPOICMS, TIPSUBST, PESOLIQ, DIMENSOES, PRAZOVAL, CODGAR, MARCA, NCM, "
         "SOLCOMPRA, QTDEMB, CSTIPIENT, CSTIPISAI, BALANCA, GRUPOTRANSG, MVAAJUSTADO, INFPUREZA, GRUPODESCPROD, "
         "USASTATUSLOTE, TAMLOTE, TAMSERIE, QTDPECAFRAC, UTILORDCORTE, CLASSUBTRIB, CODPRODINNATURA, "
         "UTILSMARTCARD, REGRAWMS, IMPLAUDOLOTE, LASTRO, CAMADAS, CODLOCALPADRAO, TEMISS, UNIDMINARMAZ) "
         "VALUES (1, 'PARAFUSO', 'ACO', 'REF1', 'RF1', 'L', 'W', 'Lote', 'UN', 'CX', 12.5, 6, 'A', 30, 'S', 10, "
         "'S', 'S', 3, 2, 4, 3, 'S', 0.25, 1.5, 8, 9, 'S', 'V', 11, 'P', 1.25, 'S', 30, 2, 'FORTE', '73181500', "
         "'S', 12, 49, 99, 'B', 3, 40.5, 'S', 'FIXACAO', 'S', 10, 20, 'S', 'S', 8, 5, 'S', 'F', 'S', 4, 5, 101, "
         "'S', 'PC')");
    // The least a product has: the table's defaults and nulls, a blank
    // control kind and a group that TGFGRU lacks.
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, TIPCONTEST) VALUES (2, 'MINIMO', 20, ' ')");
  }
  // Runs one statement with optional named parameters, given without the colon that marks them in
  // the SQL.
  void Exec(const char* sql, const Valores& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
};

// Drives the getters through one table of lambdas. A new getter needs one row with three texts:
// for product 1, for product 2 and for a code that TGFPRO lacks. Getters that take a group code,
// such as GrupoICMSGrupo and InfTrapezio, get it from CodGrupoProd, so an unknown product leads
// them to group 0.
TEST_P(CacheProdutos, EachGetterReadsItsColumnWithItsEmptyAndNotFoundValues) {
  TdmProd prod(*dm);
  // These two texts are no real masks, which makes the fallback visible. Product 2 has its own
  // places, 0 for quantity and 2 for value, and gives "#,0" and "#,0.00"; the unknown product
  // gives "QTD" and "VLR".
  prod.MascaraQtdPadrao = QStringLiteral("QTD");
  prod.MascaraVlrPadrao = QStringLiteral("VLR");
  using Getter = std::function<QString(TdmProd&, int)>;
  // getter | the full product | the least product | a product TGFPRO lacks
  const struct {
    // Printed with a failed comparison, since the lambda itself can't tell which getter it calls.
    const char* nome;
    Getter valor;
    // The last two texts differ wherever an empty column and a missing row are told apart.
    // REGRAWMS gives "" for product 2 but "O" for an unknown one, and DECVLR gives the stored 2
    // against 0. Both cases give "N" for TipContEst, as product 2's blank kind counts as no
    // control.
    const char *cheio, *minimo, *desconhecido;
  } casos[] = {
      {"AgrupMin", [](TdmProd& d, int c) { return Txt(d.AgrupMin(c)); }, "6", "0", "0"},
      {"CodFormPrec", [](TdmProd& d, int c) { return Txt(d.CodFormPrec(c)); }, "3", "0", "0"},
      {"CodGrupoProd", [](TdmProd& d, int c) { return Txt(d.CodGrupoProd(c)); }, "10", "20", "0"},
      {"CodMoeda", [](TdmProd& d, int c) { return Txt(d.CodMoeda(c)); }, "2", "0", "0"},
      {"CodVol", [](TdmProd& d, int c) { return d.CodVol(c); }, "UN", "", ""},
      {"CodVolCompra", [](TdmProd& d, int c) { return d.CodVolCompra(c); }, "CX", "", ""},
      {"UnidMinArmaz", [](TdmProd& d, int c) { return d.UnidMinArmaz(c); }, "PC", "", ""},
      {"ComplDesc", [](TdmProd& d, int c) { return d.ComplDesc(c); }, "ACO", "", ""},
      {"DecQtd", [](TdmProd& d, int c) { return Txt(d.DecQtd(c)); }, "3", "0", "0"},
      {"DecVlr", [](TdmProd& d, int c) { return Txt(d.DecVlr(c)); }, "4", "2", "0"},
      {"DescMax", [](TdmProd& d, int c) { return Txt(d.DescMax(c)); }, "12.5", "0", "0"},
      {"DescrProd", [](TdmProd& d, int c) { return d.DescrProd(c); }, "PARAFUSO", "MINIMO", ""},
      {"M3", [](TdmProd& d, int c) { return Txt(d.M3(c)); }, "0.25", "0", "0"},
      {"MargLucro", [](TdmProd& d, int c) { return Txt(d.MargLucro(c)); }, "30", "0", "0"},
      {"PesoBruto", [](TdmProd& d, int c) { return Txt(d.PesoBruto(c)); }, "1.5", "0", "0"},
      {"PesoLiq", [](TdmProd& d, int c) { return Txt(d.PesoLiq(c)); }, "1.25", "0", "0"},
      {"EmPromocao", [](TdmProd& d, int c) { return Txt(d.EmPromocao(c)); }, "true", "false", "false"},
      {"Referencia", [](TdmProd& d, int c) { return d.Referencia(c); }, "REF1", "", ""},
      {"RefForn", [](TdmProd& d, int c) { return d.RefForn(c); }, "RF1", "", ""},
      {"TemIPICompra", [](TdmProd& d, int c) { return Txt(d.TemIPICompra(c)); }, "true", "false", "false"},
      {"TemIPIVenda", [](TdmProd& d, int c) { return Txt(d.TemIPIVenda(c)); }, "true", "false", "false"},
      {"TipContEst", [](TdmProd& d, int c) { return d.TipContEst(c); }, "L", "N", "N"},
      {"TipContEstWMS", [](TdmProd& d, int c) { return d.TipContEstWMS(c); }, "W", "", ""},
      {"TipLancNota", [](TdmProd& d, int c) { return d.TipLancNota(c); }, "A", "", ""},
      {"TitContEst", [](TdmProd& d, int c) { return d.TitContEst(c); }, "Lote", "Controle", "Controle"},
      {"UsaLocal", [](TdmProd& d, int c) { return Txt(d.UsaLocal(c)); }, "true", "false", "false"},
      {"MascDecQtd", [](TdmProd& d, int c) { return d.MascDecQtd(c); }, "#,0.000", "#,0", "QTD"},
      {"MascDecVlr", [](TdmProd& d, int c) { return d.MascDecVlr(c); }, "#,0.0000", "#,0.00", "VLR"},
      {"CodIPI", [](TdmProd& d, int c) { return Txt(d.CodIPI(c)); }, "8", "0", "0"},
      {"CodTab", [](TdmProd& d, int c) { return Txt(d.CodTab(c)); }, "9", "0", "0"},
      {"GrupoICMS", [](TdmProd& d, int c) { return Txt(d.GrupoICMS(c)); }, "11", "0", "0"},
      {"TemICMS", [](TdmProd& d, int c) { return d.TemICMS(c); }, "S", "S", "N"},
      {"UsoProd", [](TdmProd& d, int c) { return d.UsoProd(c); }, "V", "R", ""},
      {"TipSubst", [](TdmProd& d, int c) { return d.TipSubst(c); }, "P", "", ""},
      {"GrupoICMSGrupo", [](TdmProd& d, int c) { return Txt(d.GrupoICMSGrupo(d.CodGrupoProd(c))); }, "21", "0", "0"},
      {"TemDimensoes", [](TdmProd& d, int c) { return Txt(d.TemDimensoes(c)); }, "true", "false", "false"},
      {"GrupoDescProd", [](TdmProd& d, int c) { return d.GrupoDescProd(c); }, "FIXACAO", "", ""},
      {"PrazoVal", [](TdmProd& d, int c) { return Txt(d.PrazoVal(c)); }, "30", "0", "0"},
      {"TemGarantia", [](TdmProd& d, int c) { return Txt(d.TemGarantia(c)); }, "true", "false", "false"},
      {"Marca", [](TdmProd& d, int c) { return d.Marca(c); }, "FORTE", "", ""},
      {"NCM", [](TdmProd& d, int c) { return d.NCM(c); }, "73181500", "", ""},
      {"TemSolCompra", [](TdmProd& d, int c) { return Txt(d.TemSolCompra(c)); }, "true", "false", "false"},
      {"QtdEmb", [](TdmProd& d, int c) { return Txt(d.QtdEmb(c)); }, "12", "0", "0"},
      {"CSTIPIEnt", [](TdmProd& d, int c) { return Txt(d.CSTIPIEnt(c)); }, "49", "0", "0"},
      {"CSTIPISai", [](TdmProd& d, int c) { return Txt(d.CSTIPISai(c)); }, "99", "0", "0"},
      {"Balanca", [](TdmProd& d, int c) { return d.Balanca(c); }, "B", "", ""},
      {"ValEst", [](TdmProd& d, int c) { return d.ValEst(c); }, "S", "E", "E"},
      {"GrupoTransg", [](TdmProd& d, int c) { return d.GrupoTransg(c).toString(); }, "3", "0", "1"},
      {"MVAAjustado", [](TdmProd& d, int c) { return Txt(d.MVAAjustado(c)); }, "40.5", "0", "0"},
      {"InfPureza", [](TdmProd& d, int c) { return d.InfPureza(c); }, "S", "", "N"},
      {"UsaStatusLote", [](TdmProd& d, int c) { return d.UsaStatusLote(c); }, "S", "N", "N"},
      {"TamLote", [](TdmProd& d, int c) { return Txt(d.TamLote(c)); }, "10", "0", "0"},
      {"TamSerie", [](TdmProd& d, int c) { return Txt(d.TamSerie(c)); }, "20", "0", "0"},
      {"QtdPecaFrac", [](TdmProd& d, int c) { return d.QtdPecaFrac(c); }, "S", "", "N"},
      {"UtilOrdCorte", [](TdmProd& d, int c) { return d.UtilOrdCorte(c); }, "S", "", "N"},
      {"InfTrapezio", [](TdmProd& d, int c) { return d.InfTrapezio(d.CodGrupoProd(c)); }, "S", "N", "N"},
      {"ClasSubTrib", [](TdmProd& d, int c) { return Txt(d.ClasSubTrib(c)); }, "8", "0", "0"},
      {"CodProdInNatura", [](TdmProd& d, int c) { return Txt(d.CodProdInNatura(c)); }, "5", "0", "0"},
      {"UtilSmartCard", [](TdmProd& d, int c) { return d.UtilSmartCard(c); }, "S", "", "N"},
      {"RegraWMS", [](TdmProd& d, int c) { return d.RegraWMS(c); }, "F", "", "O"},
      {"ImpLaudoLote", [](TdmProd& d, int c) { return d.ImpLaudoLote(c); }, "S", "", "N"},
      {"Lastro", [](TdmProd& d, int c) { return Txt(d.Lastro(c)); }, "4", "0", "0"},
      {"Camadas", [](TdmProd& d, int c) { return Txt(d.Camadas(c)); }, "5", "0", "0"},
      {"LocalPadrao", [](TdmProd& d, int c) { return Txt(d.LocalPadrao(c)); }, "101", "0", "0"},
      {"TemISS", [](TdmProd& d, int c) { return d.TemISS(c); }, "S", "N", "N"},
      // No promotion: the lists are two commas, the amounts 0.
      {"EmpresasPromocao", [](TdmProd& d, int c) { return d.EmpresasPromocao(c); }, ",,", ",,", ""},
      {"LocaisPromocao", [](TdmProd& d, int c) { return d.LocaisPromocao(c); }, ",,", ",,", ""},
      {"TipoPromocao", [](TdmProd& d, int c) { return d.TipoPromocao(c); }, "", "", ""},
      {"PercPromocao", [](TdmProd& d, int c) { return Txt(d.PercPromocao(c)); }, "0", "0", "0"},
      {"VlrDescPromocao", [](TdmProd& d, int c) { return Txt(d.VlrDescPromocao(c)); }, "0", "0", "0"},
      {"PrecoPromocao", [](TdmProd& d, int c) { return Txt(d.PrecoPromocao(c)); }, "0", "0", "0"},
  };
  // One instance serves the whole table, so a getter that kept the previous product's row would
  // answer with that product's value and fail here.
  for (const auto& c : casos) {
    // Asked in turns, so that each getter finds another product current.
    EXPECT_EQ(c.valor(prod, 1), QLatin1String(c.cheio)) << c.nome;
    // Asked between two known products: the miss must give the fixed value and not what was just
    // read for product 1.
    EXPECT_EQ(c.valor(prod, 999), QLatin1String(c.desconhecido)) << c.nome << " unknown";
    // Comes straight after a miss, so it also shows that a failed lookup doesn't stop the next
    // product from being found. Product 2 belongs to group 20, which has no row, hence ValEst "E"
    // although the product itself exists.
    EXPECT_EQ(c.valor(prod, 2), QLatin1String(c.minimo)) << c.nome << " least";
  }
  // Code 0 is not a product; the two tax flags give an empty text for it.
  EXPECT_FALSE(prod.PosicionaProduto(0));
  // Differs from unknown code 999, for which the table above expects "N" from both TemICMS and
  // TemISS.
  EXPECT_EQ(prod.TemICMS(0), QString());
  EXPECT_EQ(prod.TemISS(0), QString());
  // Code 0 shares the answer 1 with an unknown product. A stored product with nothing in the
  // column, like product 2, answers 0 instead.
  EXPECT_EQ(prod.GrupoTransg(0), QVariant(1));
  EXPECT_FALSE(prod.PosicionaGrupo(0));
}

// Pins down how long a value lives in the cache. The order matters: products 1 and 3 are asked
// before the tables change, so that one is held as found and the other has been missed once.
TEST_P(CacheProdutos, ReadOnceUntilClearedUnknownAskedAgain) {
  TdmProd prod(*dm);
  EXPECT_EQ(prod.DescrProd(1), QStringLiteral("PARAFUSO"));
  // Loads group 10 as well, through product 1. The check after LimparCache depends on this early
  // read.
  EXPECT_EQ(prod.ValEst(1), QStringLiteral("S"));
  // The first miss for product 3, which must not be remembered as an answer.
  EXPECT_EQ(prod.DescrProd(3), QString());
  Exec("UPDATE TGFPRO SET DESCRPROD = 'PREGO' WHERE CODPROD = 1");
  Exec("UPDATE TGFGRU SET VALEST = 'N' WHERE CODGRUPOPROD = 10");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (3, 'NOVO')");
  // Gives code 0 a real row, so the empty description expected below can't come from a missing
  // record.
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (0, 'ZERO')");
  // A product not found is looked up again; one found stays as read, as the
  // current row and when sought again after another product.
  EXPECT_EQ(prod.DescrProd(3), QStringLiteral("NOVO"));
  // Asked right after product 3, so product 1 has to be found again among the rows already read.
  // The second call then finds it as the current row. Both still say PARAFUSO although the table
  // now says PREGO.
  EXPECT_EQ(prod.DescrProd(1), QStringLiteral("PARAFUSO"));
  EXPECT_EQ(prod.DescrProd(1), QStringLiteral("PARAFUSO"));
  EXPECT_EQ(prod.DescrProd(0), QString()) << "code 0 is never looked up";
  // Clearing reads products again but keeps the groups.
  prod.LimparCache();
  EXPECT_EQ(prod.DescrProd(1), QStringLiteral("PREGO"));
  // The table has held 'N' since the update above; the 'S' shows that the group row outlived the
  // clearing. Code that changes a group can't rely on LimparCache to make the change visible.
  EXPECT_EQ(prod.ValEst(1), QStringLiteral("S"));
  // A new instance starts empty.
  TdmProd nova(*dm);
  EXPECT_EQ(nova.ValEst(1), QStringLiteral("N"));
}

// Five promotions of product 1 compete, and the percentage of each equals its code, so the value
// returned names the promotion that was chosen.
TEST_P(CacheProdutos, CurrentPromotionOfTheDay) {
  // The dates below are counted from the server's date, so the test holds on whatever day it runs.
  const TDateTime hoje = dm->DataServidor();
  // Stores a promotion's header in TGFPROM and its line for product 1 in TGFPROI. An empty fim
  // becomes a null DTFINAL, meaning a promotion without an end.
  auto promocao = [&](int codPromo, TDateTime inicio, std::optional<TDateTime> fim, const char* ativo,
                      const char* empresas, double perc) {
    Exec("INSERT INTO TGFPROM (CODPROMO, DTINICIAL, DTFINAL, ATIVO) VALUES (:P, :I, :F, :A)",
         {{QStringLiteral("P"), {codPromo}},
          {QStringLiteral("I"), {os::ToQDateTime(inicio), db::FieldType::Date}},
          {QStringLiteral("F"), {fim ? QVariant(os::ToQDateTime(*fim)) : QVariant(), db::FieldType::Date}},
          {QStringLiteral("A"), {QString::fromLatin1(ativo)}}});
    // The place list is stored in lower case and without outer commas, so the checks below can see
    // how the cache reshapes it.
    Exec("INSERT INTO TGFPROI (CODPROMO, CODPROD, LISEMPRESA, LISLOCAL, TIPO, PERCENTUAL, VLRDESC, PRECOPROM) "
         "VALUES (:P, 1, :E, 'a,b', 'P', :PC, 1.5, 9.9)",
         {{QStringLiteral("P"), {codPromo}},
          {QStringLiteral("E"), {QString::fromLatin1(empresas)}},
          {QStringLiteral("PC"), {perc}}});
  };
  promocao(1, hoje - 30, hoje - 1, "S", "1", 1);      // ended yesterday
  promocao(2, hoje - 10, std::nullopt, "S", "1,3", 2);  // current, no end
  promocao(3, hoje - 2, hoje, "S", "1,3", 3);          // current, ends today, the latest start
  promocao(4, hoje - 1, std::nullopt, "N", "1", 4);     // inactive
  promocao(5, hoje + 1, std::nullopt, "S", "1", 5);     // starts tomorrow
  TdmProd prod(*dm);
  // Promotions 2 and 3 are both valid today; 3 wins because it started two days ago and 2 ten days
  // ago. Its last day still counts.
  EXPECT_DOUBLE_EQ(prod.PercPromocao(1), 3);
  // The stored '1,3' gains a comma at each end, so a search for ",1," matches a whole entry and
  // not part of a longer code.
  EXPECT_EQ(prod.EmpresasPromocao(1), QStringLiteral(",1,3,"));
  // Unlike the stored 'a,b', the place codes come back in upper case.
  EXPECT_EQ(prod.LocaisPromocao(1), QStringLiteral(",A,B,"));
  EXPECT_EQ(prod.TipoPromocao(1), QStringLiteral("P"));
  EXPECT_DOUBLE_EQ(prod.VlrDescPromocao(1), 1.5);
  EXPECT_DOUBLE_EQ(prod.PrecoPromocao(1), 9.9);

  // The promotion is read once per product; the company list reads it again.
  Exec("UPDATE TGFPROI SET PERCENTUAL = 7, LISEMPRESA = '9' WHERE CODPROMO = 3");
  // Must stay ahead of the EmpresasPromocao call, which refreshes the promotion and changes this
  // answer from 3 to 7.
  EXPECT_DOUBLE_EQ(prod.PercPromocao(1), 3);
  EXPECT_EQ(prod.EmpresasPromocao(1), QStringLiteral(",9,"));
  EXPECT_DOUBLE_EQ(prod.PercPromocao(1), 7);
  // Once the later one is withdrawn, the earlier current one is found.
  Exec("UPDATE TGFPROM SET ATIVO = 'N' WHERE CODPROMO = 3");
  // Forces the promotion to be read again. Without it PercPromocao would go on answering from the
  // promotion already held.
  prod.CarregarPromocao(1);
  EXPECT_DOUBLE_EQ(prod.PercPromocao(1), 2);
}

// Follows the life of the global dmProd pointer: created on demand, shared by later calls, and set
// back to null however the object dies.
TEST_P(CacheProdutos, OneSharedInstanceOwnedByTheCentralModule) {
  // The rest makes sense only from a clean start, so an instance left over from an earlier test
  // stops this one at once.
  ASSERT_EQ(dmProd, nullptr);
  TdmProd& prod = CriarDmProd();
  EXPECT_EQ(&prod, dmProd);
  EXPECT_EQ(&CriarDmProd(), dmProd);
  EXPECT_EQ(prod.parent(), dm.get());
  // Deleting the object directly must clear the global as well; otherwise the next CriarDmProd
  // could hand out a dangling reference. From here on prod is such a reference and must not be
  // used.
  delete dmProd;
  EXPECT_EQ(dmProd, nullptr);
  CriarDmProd();
  // Destroying the parent deletes its children, the usual Qt ownership. The fixture has no
  // database module after this line, so Exec can't be called any more and this step has to stay
  // last.
  dm.reset();  // the owner takes it along
  EXPECT_EQ(dmProd, nullptr);
}

DV_DB_TEST_SUITE(CacheProdutos);

// Needs no database, hence a plain TEST. Zero places drop the decimal point altogether, while -1
// keeps the point with no zeros after it.
TEST(MascaraDecimaisProduto, ByNumberOfPlaces) {
  const struct {
    int casas;
    const char* mascara;
  } casos[] = {{0, "#,0"}, {2, "#,0.00"}, {3, "#,0.000"}, {-1, "#,0."}};
  for (const auto& c : casos) EXPECT_EQ(MascaraDecimaisProd(c.casas), QLatin1String(c.mascara)) << c.casas;
}

}  // namespace dm_prod_test
