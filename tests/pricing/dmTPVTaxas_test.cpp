// Rates of a negotiation type applied to an item's price: the product's own
// rate before its group's, the type version's rate as the fallback, and the
// four ways a version makes the rate act.
#include <gtest/gtest.h>

#include "base/dadosforms.h"
#include "base/rotinas.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/paramComerciais.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"

namespace {

using ParamsTaxas = QList<QPair<QString, db::BoundValue>>;

class TaxasTipoVendaPricingE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'BEBIDAS')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (1, 'COM TAXA PROPRIA', 10)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (2, 'SO DO GRUPO', 10)");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (3, 'SEM TAXA', 20)");
    item.FieldDefs = {{QStringLiteral("VLRUNIT"), db::FieldType::Float}, {QStringLiteral("PERCDESC"), db::FieldType::Float}};
    item.Open();
    item.Append();
  }
  void Exec(const char* sql, const ParamsTaxas& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // A version of type 5 at 01/03/2024 08:00.
  void Versao(const char* tipTaxa, const char* tipJuro, double taxa) {
    Exec("DELETE FROM TGFTPV");
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, TIPTAXA, TIPJURO, TAXAJURO) "
         "VALUES (5, :DH, 'PRAZO', :TT, :TJ, :TX)",
         {{QStringLiteral("DH"), {os::ToQDateTime(Dh()), db::FieldType::DateTime}},
          {QStringLiteral("TT"), {QString::fromLatin1(tipTaxa)}},
          {QStringLiteral("TJ"), {QString::fromLatin1(tipJuro)}},
          {QStringLiteral("TX"), {taxa}}});
  }
  static TDateTime Dh() { return os::EncodeDate(2024, 3, 1) + os::EncodeTime(8, 0, 0, 0); }
  // The item after the rate of type 5 was applied to a price of 10.00.
  QString Aplica(TdmTPVTaxas& t, int codProd, bool comDesconto = true) {
    item.FieldByName(QStringLiteral("VLRUNIT")).SetValue(10.0);
    item.FieldByName(QStringLiteral("PERCDESC")).SetValue(0.0);
    t.AplicarTaxa(codProd, 2, comDesconto ? &item.FieldByName(QStringLiteral("PERCDESC")) : nullptr,
                  item.FieldByName(QStringLiteral("VLRUNIT")), 10.0, Dh(), 5);
    return QStringLiteral("%1/%2")
        .arg(item.FieldByName(QStringLiteral("VLRUNIT")).AsFloat(), 0, 'f', 2)
        .arg(item.FieldByName(QStringLiteral("PERCDESC")).AsFloat(), 0, 'f', 2);
  }
  db::MemoryTable item;
};

TEST_P(TaxasTipoVendaPricingE2E, RatesByProductGroupAndVersion) {
  Exec("INSERT INTO TGFTAX (CODTIPVENDA, CODPROD, TAXAJURO) VALUES (5, 1, 5)");
  Exec("INSERT INTO TGFTAXG (CODTIPVENDA, CODGRUPOPROD, TAXA) VALUES (5, 10, 20)");
  TdmTPVTaxas t(*dm);
  EXPECT_TRUE(t.TemTaxa(5));
  EXPECT_FALSE(t.TemTaxa(6));
  EXPECT_DOUBLE_EQ(t.TaxaProduto(1, 5), 0.05);  // its own rate before its group's
  EXPECT_DOUBLE_EQ(t.TaxaProduto(2, 5), 0.20);
  EXPECT_DOUBLE_EQ(t.TaxaProduto(3, 5), 0.0);
  // product | TIPTAXA | TIPJURO | version's rate | DESCPRO | price/discount
  const struct {
    int produto;
    const char *tipTaxa, *tipJuro;
    double taxaVersao;
    const char* descPro;
    const char* esperado;
  } casos[] = {
      {1, "U", "I", 0, "", "10.50/0.00"},   // 5 % raises 10.00 to 10.50
      {2, "E", "I", 0, "", "8.00/0.00"},    // the group's 20 % lowers it
      {3, "U", "I", 3, "", "10.30/0.00"},   // no product or group rate: the version's
      {3, "U", "I", 0, "", "10.00/0.00"},   // no rate at all: nothing
      {1, "U", "O", 0, "", "10.00/0.00"},   // raises only in the price
      {1, "E", "O", 0, "", "10.00/5.00"},   // a discount percentage (DESCPRO missing reads as on)
      {1, "E", "O", 0, "N", "10.00/0.00"},  // DESCPRO off
      {1, "X", "I", 0, "", "10.00/0.00"},
  };
  for (const auto& c : casos) {
    Versao(c.tipTaxa, c.tipJuro, c.taxaVersao);
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'DESCPRO'");
    if (*c.descPro)
      Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('DESCPRO', 0, 'L', :L)",
           {{QStringLiteral("L"), {QString::fromLatin1(c.descPro)}}});
    CarregarParamComerciais(true);  // DESCPRO is read from the parameter record
    TdmTPVTaxas nova(*dm);  // the version is read again
    EXPECT_EQ(Aplica(nova, c.produto), QString::fromLatin1(c.esperado))
        << c.produto << " " << c.tipTaxa << c.tipJuro << " " << c.descPro;
  }
  // Without a discount field, "E"/"O" changes nothing.
  Versao("E", "O", 0);
  TdmTPVTaxas semCampo(*dm);
  EXPECT_EQ(Aplica(semCampo, 1, false), QStringLiteral("10.00/0.00"));
}

TEST_P(TaxasTipoVendaPricingE2E, NoRatesAnywhereAreAskedOncePerInstance) {
  Versao("U", "I", 10);
  TdmTPVTaxas t(*dm);
  EXPECT_EQ(Aplica(t, 1), QStringLiteral("11.00/0.00"));
  EXPECT_FALSE(t.queTPVTaxa->Active()) << "no product or group rate exists at all";
  // A rate added while this instance lives counts only in a new one.
  Exec("INSERT INTO TGFTAX (CODTIPVENDA, CODPROD, TAXAJURO) VALUES (5, 1, 5)");
  EXPECT_DOUBLE_EQ(t.TaxaProduto(1, 5), 0.0);
  TdmTPVTaxas nova(*dm);
  EXPECT_DOUBLE_EQ(nova.TaxaProduto(1, 5), 0.05);
}

DV_DB_TEST_SUITE(TaxasTipoVendaPricingE2E);

}  // namespace
