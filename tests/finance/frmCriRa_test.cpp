// The apportionment criteria: the one automatic criterion per nature,
// centre and project, the split that must total 0 or 100 percent before the
// criterion is left, saved or cancelled, duplication with the split, and
// deletion with it. Both engines.
#include <gtest/gtest.h>

#include <QTimer>

#include "base/TovQuery.h"
#include "finance/dmCriterioRateio.h"
#include "finance/frmCriRa.h"
#include "finance/frmRateio.h"
#include "tests/finance/pesquisaTeste.h"
#include "base/componentes/PesqEdit.h"
#include "base/frmPesq.h"
#include "platform/ui/Dialogs.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

#define EXPECT_THROW_MSG(acao, msg) EXPECT_EQ(dvtest::MensagemDe([&] { acao; }), QString::fromUtf8(msg))

class FinancialTabCriterios : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmCriterioRateio();
    Exec("INSERT INTO TGFEMP (CODEMP, ATIVO) VALUES (3, 'S')");
    Exec("UPDATE TGFEMP SET ATIVO = 'N' WHERE CODEMP = 1");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) VALUES ('TGFCRI', 1, ' ', 0, 20, 0)");
    Exec("INSERT INTO TGFCRI (CODCRITERIO, DESCRICAO, CODEMP, CODNAT, CODCENCUS, CODPROJ, AUTOMATICO) VALUES"
         " (1, 'A TRES', 3, 0, 0, 0, 'N'), (2, 'B AUTOMATICO', 3, 5, 6, 0, 'S')");
    Exec("INSERT INTO TGFRAT (ORIGEM, NUFIN, CODNAT, CODCENCUS, CODPROJ, PERCRATEIO, DIGITADO) VALUES"
         " ('C', 1, 1, 10, 0, 50, 'S'), ('C', 1, 2, 10, 0, 30, 'S'), ('C', 1, 3, 10, 0, 20, 'S')");
  }
  void TearDown() override {
    tela.reset();
    RegistroDmCriterioRateio::Registra({});
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  TfrmCriRa& Abre() {
    tela = std::make_unique<TfrmCriRa>();
    return *tela;
  }
  std::unique_ptr<TfrmCriRa> tela;
};

TEST_P(FinancialTabCriterios, AutomaticoUnicoECriterioIncompleto) {
  TfrmCriRa& t = Abre();
  db::DataSet& d = *t.dsetSingle;
  ASSERT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(t.Rateio->queRateio->RecordCount(), 3) << "the first criterion's split";
  EXPECT_FALSE(t.panRateio->isEnabled());
  // A second automatic criterion for nature 5 and centre 6 is refused; a
  // criterion that is not automatic keeps none.
  d.Append();
  EXPECT_EQ(d.FieldByName("CODEMP").AsInteger(), 3);
  d.FieldByName("DESCRICAO").SetValue(QStringLiteral("C NOVO"));
  d.FieldByName("AUTOMATICO").SetValue(QStringLiteral("S"));
  d.FieldByName("CODNAT").SetValue(5);
  d.FieldByName("CODCENCUS").SetValue(6);
  EXPECT_THROW_MSG(d.Post(), "Já existe critério automático para a Natureza/Centro de Resultado/Projeto.");
  d.FieldByName("AUTOMATICO").SetValue(QStringLiteral("N"));
  d.Post();
  EXPECT_EQ(Valor("SELECT CODNAT + CODCENCUS FROM TGFCRI WHERE DESCRICAO = 'C NOVO'").toInt(), 0);
  EXPECT_GT(Valor("SELECT CODCRITERIO FROM TGFCRI WHERE DESCRICAO = 'C NOVO'").toInt(), 20);

  // A split of 70 percent can be neither left, saved nor cancelled.
  ASSERT_TRUE(d.Locate("DESCRICAO", {QStringLiteral("C NOVO")}));
  d.Edit();
  EXPECT_TRUE(t.panRateio->isEnabled());
  db::DataSet& r = *t.Rateio->queRateio;
  r.Append();
  r.FieldByName("CODNAT").SetValue(1);
  r.FieldByName("PERCRATEIO").SetText("70");
  r.Post();
  EXPECT_THROW_MSG(d.Post(), "O Título deve ser 100% rateado.");
  EXPECT_THROW_MSG(d.Cancel(), "O Título deve ser 100% rateado.");
  EXPECT_THROW_MSG(d.First(), "O Título deve ser 100% rateado.");
  EXPECT_EQ(d.State(), db::DataSetState::Edit);
  r.Edit();
  r.FieldByName("PERCRATEIO").SetText("100");
  r.Post();
  d.Post();
  t.resize(900, 650);
  t.show();
  dvtest::Foto(t, "criterios_rateio.png");

}

TEST_P(FinancialTabCriterios, DuplicaEExcluiComORateio) {
  TfrmCriRa& t = Abre();
  db::DataSet& d = *t.dsetSingle;
  ASSERT_TRUE(d.Locate("CODCRITERIO", {1}));
  ASSERT_EQ(t.Rateio->queRateio->RecordCount(), 3);
  t.mnuDuplicarClick();
  const qint64 novo = d.FieldByName("CODCRITERIO").AsInteger();
  EXPECT_GT(novo, 20);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = %1").arg(novo)).toInt(), 3);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(PERCRATEIO) FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = %1").arg(novo)).toDouble(), 100);
  EXPECT_EQ(t.Rateio->Numero, novo);
  d.Edit();
  EXPECT_THROW_MSG(t.mnuDuplicarClick(), "Confirme ou cancele as alterações do Critério primeiro.");
  d.Cancel();
  ASSERT_TRUE(d.Locate("CODCRITERIO", {1}));
  d.Delete();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFRAT WHERE ORIGEM = 'C' AND NUFIN = 1").toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCRI WHERE CODCRITERIO = 1").toInt(), 0);
}

// The record panel's lookups show the automatic criterion's nature, centre
// and project with their descriptions; the grid's searches set those codes
// and move to a chosen criterion without touching its key; the code edit
// moves to a typed criterion.
TEST_P(FinancialTabCriterios, PesquisasDoPainelEDaGrade) {
  RespostaPesquisa pesquisa(ui::mrOk);
  Exec("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (5, 'VENDAS'), (7, 'COMPRAS')");
  Exec("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS, ANALITICO) VALUES (6, 'LOJA', 'S')");
  TfrmCriRa& t = Abre();
  db::DataSet& d = *t.dsetSingle;
  ASSERT_TRUE(d.Locate("CODCRITERIO", {2}));
  EXPECT_EQ(t.pesNatureza->ComboLookup()->Texto(), QStringLiteral("VENDAS"));
  EXPECT_EQ(t.pesCentro->ComboLookup()->Texto(), QStringLiteral("LOJA"));
  EXPECT_TRUE(t.panAutomatico->isEnabled());

  EXPECT_FALSE(t.gri1EditButtonClick(QStringLiteral("DESCRICAO")));
  EXPECT_TRUE(t.gri1EditButtonClick(QStringLiteral("CODNAT")));
  EXPECT_EQ(d.State(), db::DataSetState::Edit);
  EXPECT_EQ(d.FieldByName("CODNAT").AsInteger(), 7) << "the first nature by name";
  EXPECT_FALSE(t.gri1EditButtonClick(QStringLiteral("CODCRITERIO"))) << "not while editing";
  d.Post();
  EXPECT_EQ(Valor("SELECT CODNAT FROM TGFCRI WHERE CODCRITERIO = 2").toInt(), 7);

  // The criteria list by description: "A TRES" (1) first.
  EXPECT_TRUE(t.gri1EditButtonClick(QStringLiteral("CODCRITERIO")));
  EXPECT_EQ(d.FieldByName("CODCRITERIO").AsInteger(), 1);
  EXPECT_EQ(d.State(), db::DataSetState::Browse);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCRI WHERE CODCRITERIO IN (1, 2)").toInt(), 2) << "no key rewritten";
  EXPECT_EQ(t.Rateio->Numero, 1);

  // The code edit's own search moves as well.
  ASSERT_TRUE(d.Locate("CODCRITERIO", {2}));
  QTimer::singleShot(0, t.edtCodigo, [&t] {
    if (TfrmPesq* p = t.edtCodigo->Pesquisa()) p->btnOkClick();
  });
  t.edtCodigo->AbrePesquisa();
  EXPECT_EQ(t.edtCodigo->ModalResult, ui::mrOk);
  EXPECT_EQ(d.FieldByName("CODCRITERIO").AsInteger(), 1);
  EXPECT_EQ(d.State(), db::DataSetState::Browse);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCRI WHERE CODCRITERIO IN (1, 2)").toInt(), 2);

  // Codes in the nature's mask: shown with its levels, typed as digits.
  dm->HierNatureza.Mascara = QStringLiteral("9.99");
  dm->HierNatureza.Largura = 3;
  d.Edit();
  d.FieldByName("CODNAT").SetText(QStringLiteral("105"));
  EXPECT_EQ(d.FieldByName("CODNAT").AsInteger(), 105);
  EXPECT_EQ(d.FieldByName("CODNAT").Text(), QStringLiteral("1.05"));
  d.Cancel();
  dm->HierNatureza = {};

  // Leaving is never asked of the embedded split: it stays in place.
  t.show();
  t.Rateio->reject();
  EXPECT_TRUE(t.Rateio->isVisible());
  EXPECT_TRUE(t.Rateio->queRateio->Active());
}

DV_DB_TEST_SUITE(FinancialTabCriterios);

}  // namespace
