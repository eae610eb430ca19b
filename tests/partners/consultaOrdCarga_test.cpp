// The load-order view: the order kept by the company that keeps the load
// orders of the note's company, shown even without carrier, vehicle or
// region. Both engines.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "commercial/partners/frmConsultaOrdCarga.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Fotos.h"

namespace {

class PartnerFinanceSheetOrdemCarga : public DmTSITest {
 protected:
  void Exec(const char* sql) { Db().ExecSQL(QLatin1String(sql)); }
};

TEST_P(PartnerFinanceSheetOrdemCarga, EmpresaDasOrdensESemTransportadora) {
  Exec("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, NOMEFANTASIA) VALUES (11, 'LOJA', 'LOJA'), (12, 'CD', 'CENTRO DE DISTRIB')");
  Exec("INSERT INTO TGFEMP (CODEMP, CODEMPOC) VALUES (11, 12), (12, NULL)");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (30, 'TRANSPORTES RAPIDO', 'TR')");
  Exec("INSERT INTO TSIREG (CODREG, NOMEREG) VALUES (4, 'SUL')");
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODPARCTRANSP, CODVEICULO, CODREG, SITUACAO, TIPCARGA, DTINIC, "
       "HORASAIDA, ROTEIRO) VALUES (12, 77, 30, 999, 4, 'A', 'R', '2026-03-02', '2026-03-02 14:30:00', 'CENTRO\nBAIRRO'), "
       "(11, 77, 31, 998, 5, 'F', 'F', '2026-03-03', NULL, NULL)");
  TfrmConsultaOrdCarga f;
  // The note of company 11: its load orders live in company 12.
  f.Abre(11, 77);
  ASSERT_EQ(f.dsetSingle->RecordCount(), 1);
  EXPECT_EQ(f.dbtEmpresa->text(), QStringLiteral("CENTRO DE DISTRIB"));
  EXPECT_EQ(f.dbtTransportadora->text(), QStringLiteral("TRANSPORTES RAPIDO"));
  EXPECT_TRUE(f.dbtVeiculo->text().isEmpty());  // no such vehicle: still shown
  EXPECT_EQ(f.dbtRegiao->text(), QStringLiteral("SUL"));
  EXPECT_EQ(f.dbtHoraSaida->text(), QStringLiteral("14:30:00"));
  EXPECT_EQ(f.dbtDtInic->text(), QStringLiteral("02/03/2026"));
  EXPECT_TRUE(f.rdbFracionada->isChecked());
  EXPECT_TRUE(f.rdbAberta->isChecked());
  EXPECT_EQ(f.memRoteiro->toPlainText(), QStringLiteral("CENTRO\nBAIRRO"));
  dvtest::Foto(f, "ordem_carga.png");
  // Company 11 keeps its own; an order without carrier, vehicle or region shows.
  Exec("UPDATE TGFEMP SET CODEMPOC = NULL WHERE CODEMP = 11");
  f.Abre(11, 77);
  ASSERT_EQ(f.dsetSingle->RecordCount(), 1);
  EXPECT_EQ(f.dbtEmpresa->text(), QStringLiteral("LOJA"));
  EXPECT_TRUE(f.dbtTransportadora->text().isEmpty());
  EXPECT_TRUE(f.rdbSitFechada->isChecked());
  f.Abre(11, 78);
  EXPECT_TRUE(f.dbtEmpresa->text().isEmpty());
}

DV_DB_TEST_SUITE(PartnerFinanceSheetOrdemCarga);

}  // namespace
