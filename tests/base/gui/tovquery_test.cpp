// The query's per-user layout in TSICONF: captured, stored, applied (older
// entries rewritten, unknown fields skipped), and nothing written when
// nothing changed.
#include <gtest/gtest.h>

#include "base/TovQuery.h"
#include "tests/base/DmTSITest.h"

namespace {

class TovQueryLayout : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dono.setObjectName(QStringLiteral("frmPaises"));
  }
  std::unique_ptr<TTovQuery> Nova(bool salva = true) {
    auto q = std::make_unique<TTovQuery>(&dono);
    q->setObjectName(QStringLiteral("quePais"));
    q->SQL << QStringLiteral("SELECT CODPAIS, DESCRICAO, CODPAISFIS") << QStringLiteral("FROM TSIPAI");
    q->Salva = salva;
    q->CodUsuario = 7;
    return q;
  }
  QString Conf() {
    return Db()
        .SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = 7 AND FORM = 'frmPaisesquePais'"))
        .toString();
  }
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSICONF")).toInt(); }
  void GravaConf(const QString& conf) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) VALUES (7, 'frmPaisesquePais', :CONF)"),
                 {{QStringLiteral("CONF"), {conf, db::FieldType::Memo}}});
  }
  QObject dono;
};

TEST_P(TovQueryLayout, GuardaEAplicaAOrdemEAsLarguras) {
  {
    auto q = Nova();
    q->Open();
    EXPECT_EQ(q->Chave(), QStringLiteral("frmPaisesquePais"));
    EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAIS", "DESCRICAO", "CODPAISFIS"}));
    // The user moves the last column to the front and widens the description.
    q->SetPosicaoCampo(q->FieldByName(QStringLiteral("CODPAISFIS")), 0);
    q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth = 33;
    q->Close();
  }  // destroyed: the layout is stored
  EXPECT_EQ(Conf(), QStringLiteral("C0=CODPAISFIS\r\nWC0=11\r\nC1=CODPAIS\r\nWC1=6\r\nC2=DESCRICAO\r\nWC2=33\r\n"));

  auto q = Nova();
  q->Open();
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "CODPAIS", "DESCRICAO"}));
  EXPECT_EQ(q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth, 33);
  // Closing and opening again keeps the arrangement without reading the row.
  q->SetPosicaoCampo(q->FieldByName(QStringLiteral("DESCRICAO")), 0);
  q->Close();
  Db().ExecSQL(QStringLiteral("DELETE FROM TSICONF"));
  q->Open();
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"DESCRICAO", "CODPAISFIS", "CODPAIS"}));
}

TEST_P(TovQueryLayout, EntradasAntigasSaoLidasEReescritas) {
  GravaConf(QStringLiteral("OUTRA=1\r\nquePais0=CODPAISFIS\r\nWquePais0=9\r\nC1=DESCRICAO\r\nWC1=25\r\n"));
  {
    auto q = Nova();
    q->Open();
    EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "DESCRICAO", "CODPAIS"}));
    EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAISFIS")).DisplayWidth, 9);
    EXPECT_EQ(q->FieldByName(QStringLiteral("DESCRICAO")).DisplayWidth, 25);
  }
  // Written in the new form; the other line stays.
  EXPECT_EQ(Conf(), QStringLiteral("OUTRA=1\r\nC1=DESCRICAO\r\nWC1=25\r\nC0=CODPAISFIS\r\nWC0=9\r\nC2=CODPAIS\r\nWC2=6\r\n"));
}

TEST_P(TovQueryLayout, CampoDesconhecidoELarguraInvalidaPulamSoASuaPosicao) {
  GravaConf(QStringLiteral("C0=SUMIU\r\nWC0=5\r\nC1=CODPAISFIS\r\nWC1=x\r\nC2=CODPAIS\r\nWC2=4\r\n"));
  auto q = Nova();
  q->Open();
  // Position 0 keeps whatever field lands there; the others are applied.
  EXPECT_EQ(q->OrdemCampos(), (QStringList{"CODPAISFIS", "DESCRICAO", "CODPAIS"}));
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAISFIS")).DisplayWidth, 0);
  EXPECT_EQ(q->FieldByName(QStringLiteral("CODPAIS")).DisplayWidth, 4);
}

TEST_P(TovQueryLayout, NadaEGravadoSemMudanca) {
  // A query without Salva never touches TSICONF.
  {
    auto q = Nova(false);
    q->Open();
    q->SetPosicaoCampo(q->FieldByName(QStringLiteral("DESCRICAO")), 0);
    q->SalvarLista();
  }
  EXPECT_EQ(Linhas(), 0);

  GravaConf(QStringLiteral("C0=DESCRICAO\r\nWC0=40\r\nC1=CODPAIS\r\nWC1=6\r\nC2=CODPAISFIS\r\nWC2=11\r\n"));
  {
    auto q = Nova();
    q->Open();
    // Marks the stored row: any write would replace the marker.
    Db().ExecSQL(QStringLiteral("UPDATE TSICONF SET CONF = 'MARCA=1'"));
    q->Close();
    q->Open();
    q->SalvarLista();
  }
  EXPECT_EQ(Conf(), QStringLiteral("MARCA=1"));
}

TEST_P(TovQueryLayout, CancelAvisaAntesEChaveTemVinteCaracteres) {
  auto q = Nova(false);
  q->SetChave(QStringLiteral("123456789012345678901234"));
  EXPECT_EQ(q->Chave(), QStringLiteral("12345678901234567890"));
  q->SQL = QStringList{QStringLiteral("SELECT * FROM TSIPAI")};
  q->RequestLive = true;
  q->Open();
  int avisos = 0;
  q->BeforeCancelMaster = [&](db::DataSet& ds) {
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    ++avisos;
  };
  q->Edit();
  q->Cancel();
  EXPECT_EQ(avisos, 1);
}

DV_DB_TEST_SUITE(TovQueryLayout);

}  // namespace
