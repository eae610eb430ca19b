// "Tipos de Negociação" as a seller meets it: the note header's entry opens
// the point of sale's window with the order's partner and its value net of
// interest; the type chosen there becomes the order's.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "base/servicos/IFrmTiposDeNegociacao.h"
#include "finance/dmTGF.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "pos/cash/forms/frmTiposDeNegociacaoLista.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace tiposNegociacaoCabecalho_test {

class TiposDeNegociacaoCabecalho : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Parceiro(1, {{"NOMEPARC", "MERCADO BOM PRECO"}, {"LIMCRED", 5000.0}});
    TOP(10, "P", {{"DESCROPER", "PEDIDO DE VENDA"}});
    Insere("TGFTPV", {{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "A VISTA"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 0}});
    Insere("TGFTPV", {{"CODTIPVENDA", 50}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "3X COM JUROS"},
                      {"ATIVO", "S"}, {"NROPARCELAS", 3}, {"TAXAJURO", 2}, {"PERCMINENTRADA", 10},
                      {"PRAZOMAXPRIPARC", 30}, {"VENDAMIN", 0}, {"VENDAMAX", 0}});
    RegistraDmTGF();
    RegistraTiposDeNegociacao();
  }
  void TearDown() override {
    RegistraFabricaDmTGF({});
    FabricaTiposDeNegociacao() = nullptr;
    ResumoTest::TearDown();
  }
};

TEST_P(TiposDeNegociacaoCabecalho, EscolhidoPelaEntradaDoCabecalho) {
  dvtest::PastaFotosGarantida fotos;
  // 1010.00 with 10.00 of interest: the window works on 1000.00.
  Nota(5, 10, "P",
       {{"CODPARC", 1}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"VLRNOTA", 1010.0}, {"VLRJURO", 10.0}});
  auto p = Cria('P');
  auto* tipos = dynamic_cast<TfrmTiposDeNegociacaoLista*>(p->TiposNegociacao);
  ASSERT_NE(tipos, nullptr);
  p->AbrirNota(5, QLatin1Char('P'));
  p->popResumoPopup();
  QAction* entrada = p->Entrada(QStringLiteral("Tipos de Negociações..."));
  ASSERT_NE(entrada, nullptr);
  ASSERT_TRUE(entrada->isEnabled());

  int linhas = -1;
  QString limite, parcela;
  auto resposta = dvtest::QuandoModal<QDialog>([&](QDialog& j) {
    tipos->edtEntrada->setText(QStringLiteral("100"));
    tipos->edtPrimeiraParcela->setText(QStringLiteral("15/12/2026"));
    tipos->btnApresentar->click();
    linhas = tipos->modelo->rowCount();
    limite = tipos->lblLimiteTotal->text();
    parcela = tipos->qryTipos->FieldByName(QStringLiteral("VLRPARCELA")).AsString();
    j.resize(760, 420);
    dvtest::Foto(j, "tipos_negociacao_cabecalho.png");
    tipos->grdTipos->setCurrentIndex(tipos->modelo->index(0, 0));
    tipos->btnOK->click();
    if (j.isVisible()) j.reject();
  });
  entrada->trigger();
  // Only the instalment type is listed for the value; the partner's limit
  // shows; the instalment follows from 1000.00 less the down payment.
  EXPECT_EQ(linhas, 1);
  EXPECT_EQ(limite, QStringLiteral("5.000,00"));
  EXPECT_DOUBLE_EQ(parcela.toDouble(), 306);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTIPVENDA FROM TGFCAB WHERE NUNOTA = 5")).toInt(), 50);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT VLRJURO FROM TGFCAB WHERE NUNOTA = 5")).isNull());
}

DV_DB_TEST_SUITE(TiposDeNegociacaoCabecalho);

}  // namespace tiposNegociacaoCabecalho_test
