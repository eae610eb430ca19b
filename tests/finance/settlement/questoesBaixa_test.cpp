// The date window and the validation notice of the write-offs, and the
// models of the pending-values question and the overpayment choice.
#include <gtest/gtest.h>

#include "finance/settlement/dmValidacaoProcedure.h"
#include "finance/settlement/modelosBaixa.h"
#include "tests/base/DmTSITest.h"

namespace questoesBaixaTest {

using modelosBaixa::TPergDescPen;
using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

class WriteoffValuesJanela : public DmTSITest {};

TEST_P(WriteoffValuesJanela, DataDentroDaJanelaEAviso) {
  const TDateTime hoje = os::DateOf(dm->DataServidor());
  struct Caso {
    int antes, depois;
    TDateTime data;
    bool dentro;
  } casos[] = {
      {0, 0, hoje + os::EncodeTime(18, 0, 0), true},
      {0, 0, hoje - 1, false},
      {3, 0, hoje - 3, true},
      {3, 0, hoje - 4, false},
      {0, 2, hoje + 2 + os::EncodeTime(23, 59, 0), true},
      {0, 2, hoje + 3, false},
  };
  for (const Caso& c : casos) EXPECT_EQ(DataDentroJanela(*dm, c.antes, c.depois, c.data), c.dentro) << c.data - hoje;
  // A blank setting shows nothing; a filled one shows the notice at every
  // creation, and the module is created all the same.
  { TdmValidacaoProcedure v(*dm); }
  EXPECT_TRUE(script.script.shown.empty());
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = ' STP_VALIDA ' WHERE CHAVE = 'STPVALIDARBX'"));
  TdmValidacaoProcedure v1(*dm), v2(*dm);
  ASSERT_EQ(script.script.shown.size(), 2u);
  EXPECT_EQ(script.script.Last().text, TdmValidacaoProcedure::MsgProcedureInformada());
}

DV_DB_TEST_SUITE(WriteoffValuesJanela);

modelosBaixa::TTituloPendencia Titulo1000ComMulta() {
  modelosBaixa::TTituloPendencia t;
  t.VlrDesdob = Dc("1000");
  t.VlrMulta = Dc("50");
  t.TipMulta = 1;
  t.DtVenc = os::EncodeDate(2026, 2, 10);
  return t;
}

TEST(WriteoffValuesPendencia, PagamentoQueCobreOsAcrescimos) {
  TPergDescPen p;
  p.Carrega(Titulo1000ComMulta(), Dc("1050"), Dc("600"), {}, {});
  EXPECT_EQ(p.Cabecalho(), QStringLiteral("Valor da Baixa (600,00) menor que o Total Calculado (1050,00)"));
  EXPECT_TRUE(p.Mostra().isEmpty());
  EXPECT_TRUE(p.Cobre());
  EXPECT_EQ(p.Razao(), Dc("1"));
  EXPECT_EQ(p.V(TPergDescPen::Multa).corrente, Dc("50"));
  EXPECT_EQ(p.V(TPergDescPen::Valor).corrente, Dc("550"));
  EXPECT_EQ(p.V(TPergDescPen::Valor).pendente, Dc("450"));
  EXPECT_EQ(p.TotalBaixa(), Dc("600"));
  EXPECT_EQ(p.TotalPendente(), Dc("450"));
  EXPECT_NO_THROW(p.Confirma());
  EXPECT_TRUE(p.VencimentoDigitavel());
  p.ConsiderarDesconto = true;
  EXPECT_FALSE(p.VencimentoDigitavel());
  EXPECT_FALSE(p.Digitavel(TPergDescPen::Valor));
  // A current value equal to the original is refused.
  p.DefineCorrente(TPergDescPen::Valor, Dc("1000"));
  p.DefineCorrente(TPergDescPen::Multa, Dc("-400"));
  try {
    p.Confirma();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O Valor nao não pode ser maior ou igual ao Valor Original."));
  }
}

TEST(WriteoffValuesPendencia, PagamentoInsuficienteProporcional) {
  TPergDescPen p;
  p.Carrega(Titulo1000ComMulta(), Dc("1050"), Dc("30"), {}, {});
  EXPECT_EQ(p.Mostra(), (QStringList{QStringLiteral("Atenção!"),
                                     QStringLiteral("O valor da baixa é insuficiente para pagar Multa + Juros + etc.\n\n"
                                                    "A \"Baixa Corrente\" será calculada proporcional.")}));
  EXPECT_FALSE(p.Cobre());
  EXPECT_EQ(p.Razao(), Dc("30") / Dc("1050"));
  EXPECT_EQ(p.V(TPergDescPen::Valor).corrente, Dc("28.57"));
  EXPECT_EQ(p.V(TPergDescPen::Multa).corrente, Dc("1.43"));
  EXPECT_EQ(p.V(TPergDescPen::Multa).pendente, Dc("48.57"));
  EXPECT_TRUE(p.Digitavel(TPergDescPen::Multa));
  EXPECT_FALSE(p.Digitavel(TPergDescPen::Juro));
  EXPECT_EQ(p.TotalBaixa(), Dc("30"));
  // The user moves a cent from the value to the fine: the totals hold; a
  // total that misses the paid value is refused with the amounts.
  p.DefineCorrente(TPergDescPen::Valor, Dc("28.56"));
  EXPECT_EQ(p.V(TPergDescPen::Valor).pendente, Dc("971.44"));
  try {
    p.Confirma();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O Total da Baixa (R$29,99) deve ser igual ao Total Original da Baixa (R$30,00)."
                                          "\r\n\r\nVerifique os valores digitados na coluna dos valores da Baixa para corrigir a somatória."));
  }
  p.DefinePendente(TPergDescPen::Multa, Dc("48.56"));
  EXPECT_EQ(p.V(TPergDescPen::Multa).corrente, Dc("1.44"));
  EXPECT_NO_THROW(p.Confirma());
}

TEST(WriteoffValuesPendencia, ProporcionalComImpostosAcimaDoPagamento) {
  modelosBaixa::TTituloPendencia t = Titulo1000ComMulta();
  t.OutrosImpostos = Dc("100");
  TPergDescPen p;
  p.Carrega(t, Dc("1150"), Dc("60"), {}, {});
  p.ModoProporcional();
  EXPECT_TRUE(p.Mostra().isEmpty());
  EXPECT_TRUE(p.Razao().Zero());
  for (TPergDescPen::Linha l : {TPergDescPen::Valor, TPergDescPen::Multa, TPergDescPen::Vendor})
    EXPECT_TRUE(p.V(l).corrente.Zero()) << l;
  EXPECT_TRUE(p.G(TPergDescPen::JuroNegoc).corrente.Zero());
}

TEST(WriteoffValuesPendencia, EscolhaDoExcesso) {
  modelosBaixa::TJurosTroco j;
  EXPECT_EQ(j.Opcoes(), (QStringList{QStringLiteral("Juros"), QStringLiteral("Troco")}));
  EXPECT_EQ(j.Escolhida(), modelosBaixa::TJurosTroco::Juros);
  j.AdicionaCreditoCompensar();
  j.AdicionaCreditoCompensar();
  EXPECT_EQ(j.Opcoes().size(), 3);
  EXPECT_EQ(j.Opcoes().last(), QStringLiteral("Crédito a Compensar"));
  j.DefineDiferenca(Dc("1234.5"), Dc("1000"));
  EXPECT_EQ(j.Diferenca(), QStringLiteral("R$ 234,50"));
  j.Escolhe(2);
  EXPECT_EQ(j.Escolhida(), modelosBaixa::TJurosTroco::CreditoCompensar);
  j.Escolhe(7);
  EXPECT_EQ(j.Escolhida(), modelosBaixa::TJurosTroco::CreditoCompensar);
}

}  // namespace questoesBaixaTest
