// The freight of a load against the carriers' tables: rule choice per table
// and event, events calculated by their formulas, tables not offered.
#include <gtest/gtest.h>

#include "logistics/freight/simulacaoFrete.h"
#include "platform/db/MemoryTable.h"
#include "tests/logistics/FreteTest.h"

namespace simulacaoFrete_test {

class FreightE2ESimulacao : public FreteTest {
 protected:
  void SetUp() override {
    FreteTest::SetUp();
    Exec(QStringLiteral("UPDATE TSICID SET UF = 35"));
    Parceiro(5, {{"TRANSPORTADORA", "S"}});
    Parceiro(8, {{"TRANSPORTADORA", "S"}});
    for (int t : {1, 2, 3, 4})
      Insere(QStringLiteral("TGFCFR"), {{"NUCFR", t}, {"DESCRCALCFRET", QStringLiteral("TABELA %1").arg(t)}});
    Insere(QStringLiteral("TGFCFP"), {{"NUCFR", 1}, {"CODPARC", 8}});
    Insere(QStringLiteral("TGFCFP"), {{"NUCFR", 1}, {"CODPARC", 5}});
    Insere(QStringLiteral("TSIEVE"), {{"CODEVENTO", 1}, {"DESCREVENTO", "FRETE PESO"}});
  }
  void Regra(int nuCfr, int seq, int evento, double valor, const char* formula, const char* obrigatorio,
             const QVariantMap& criterios = {}) {
    QVariantMap c{{"NUCFR", nuCfr}, {"SEQUENCIA", seq}, {"CODEVENTO", evento}, {"VALOR", valor},
                  {"OBRIGATORIO", obrigatorio}};
    if (formula) c.insert(QStringLiteral("FORMULA"), QString::fromLatin1(formula));
    c.insert(criterios);
    Insere(QStringLiteral("TGFRCF"), c);
  }
};

TEST_P(FreightE2ESimulacao, TabelasOferecidasComSeusValores) {
  // Table 1: event 1 obligatory, the partner's rule beats the generic one of
  // equal VALOR; event 2 the higher VALOR wins whatever its criteria; event 3
  // reads event 1 through the table.
  Regra(1, 1, 1, 50, "VLRNOTA", "S");
  Regra(1, 2, 1, 50, "PESO * 0.1", "S", {{"CODPARCDEST", 21}, {"CODCIDDEST", 2}});
  Regra(1, 3, 2, 5, nullptr, "N", {{"CODPARCDEST", 21}});
  Regra(1, 4, 2, 8, nullptr, "N");
  Regra(1, 5, 2, 1, nullptr, "N");
  Regra(1, 6, 3, 0, "CalcEvento(1) * 0.1", "N");
  // Table 2: optional events only; table 3: worth 0; table 4: another state.
  Regra(2, 1, 1, 30, nullptr, "N");
  Regra(3, 1, 1, 0, "0", "S");
  Regra(4, 1, 1, 40, nullptr, "S", {{"UFDEST", 41}});
  TSimulacaoFrete s(*dm);
  const QList<TTabelaSimulada> t = s.Calcula(1, 21, num::Decimal::Inteiro(5000), 1000, 0, false);
  ASSERT_EQ(t.size(), 1);
  EXPECT_EQ(t[0].NuCfr, 1);
  EXPECT_EQ(t[0].Descricao, QStringLiteral("TABELA 1"));
  // 100 (1000 x 0.1) + 8 + 10.
  EXPECT_EQ(t[0].Valor.Texto(2), QStringLiteral("118.00"));
  EXPECT_EQ(t[0].Transportadoras,
            (QList<QPair<qint64, QString>>{{5, QStringLiteral("PARCEIRO 5")}, {8, QStringLiteral("PARCEIRO 8")}}));
  db::MemoryTable& e = *t[0].Eventos;
  ASSERT_TRUE(e.Locate(QStringLiteral("CODEVENTO"), {1}));
  EXPECT_EQ(e.FieldByName(QStringLiteral("DESCREVENTO")).AsString(), QStringLiteral("FRETE PESO"));

  // With the partner as the origin, the destination rules of partner 21 no
  // longer apply: event 1 is the generic VLRNOTA.
  const QList<TTabelaSimulada> o = s.Calcula(1, 21, num::Decimal::Inteiro(5000), 1000, 0, true);
  ASSERT_EQ(o.size(), 1);
  EXPECT_EQ(o[0].Valor.Texto(2), QStringLiteral("5508.00"));
}

DV_DB_TEST_SUITE(FreightE2ESimulacao);

}  // namespace simulacaoFrete_test

#include <QPushButton>
#include <QTableWidget>

#include "logistics/freight/forms/filSimularCalcFrete.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"

namespace simulacaoFrete_test {

class FreteTelaSimulacao : public FreightE2ESimulacao {
 protected:
  void TearDown() override {
    RegistroFilSimularCalcFrete::Registra({});
    TfilSimularCalcFreteDialogo::ExecutaModal = [](TfilSimularCalcFreteDialogo& d) { return d.exec(); };
    FreightE2ESimulacao::TearDown();
  }
};

// The window the header's "escolher frete" reaches: OK waits for a carrier;
// the chosen carrier and the table's value are answered.
TEST_P(FreteTelaSimulacao, EscolhaDaTransportadora) {
  dvtest::PastaFotosGarantida pasta;
  Regra(1, 1, 1, 50, "PESO * 0.1", "S");
  Regra(2, 1, 1, 70, nullptr, "S");
  Insere(QStringLiteral("TGFCFP"), {{"NUCFR", 2}, {"CODPARC", 5}});
  Insere(QStringLiteral("TGFCPL"), {{"CODPARC", 21}, {"CODPARCTRANSP", 8}});
  RegistraJanelasFrete();
  bool okAntes = true;
  TfilSimularCalcFreteDialogo::ExecutaModal = [&](TfilSimularCalcFreteDialogo& d) {
    EXPECT_EQ(d.griResult->rowCount(), 2);
    EXPECT_EQ(d.griTransp->rowCount(), 2);
    okAntes = d.btnOK->isEnabled();
    d.griResult->setCurrentCell(1, 0);
    EXPECT_EQ(d.griTransp->rowCount(), 1);
    d.griTransp->setCurrentCell(0, 0);
    EXPECT_TRUE(d.btnOK->isEnabled());
    d.griResult->setCurrentCell(0, 0);
    d.griTransp->setCurrentCell(1, 0);
    d.resize(1000, 560);
    EXPECT_TRUE(dvtest::Foto(d, "frete_simulacao.png"));
    return static_cast<int>(ui::mrOk);
  };
  std::unique_ptr<TfilSimularCalcFrete> s = RegistroFilSimularCalcFrete::Nova();
  ASSERT_TRUE(s->Simula(1, 21, 0, 0, 1000, 5000));
  EXPECT_FALSE(okAntes);
  EXPECT_EQ(s->Transportadora(), 8);
  EXPECT_DOUBLE_EQ(s->ValorFrete(), 100);
  // Closed without a choice: nothing answered.
  TfilSimularCalcFreteDialogo::ExecutaModal = [](TfilSimularCalcFreteDialogo&) { return static_cast<int>(ui::mrOk); };
  EXPECT_FALSE(s->Simula(1, 21, 0, 0, 1000, 5000));
  EXPECT_EQ(s->Transportadora(), 0);
}

DV_DB_TEST_SUITE(FreteTelaSimulacao);

}  // namespace simulacaoFrete_test
