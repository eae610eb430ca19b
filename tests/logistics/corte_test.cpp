// Cuts of a shortage over the order lines of a product (both engines): the
// smallest or the largest lines first and whole, ties by note; in
// proportion to each line's open quantity with the rounding left on the
// last line; the minimum grouping; a cut on a separation's item and its
// labels; an unknown policy refused when cuts are on.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSCorte.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "tests/logistics/WmsTest.h"

namespace corte_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class WmsCorte : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    // Four orders of product 1 (3 decimals): 5, 8, 5 and 3 units; the
    // first already has 1 cut.
    const double qtd[] = {5, 8, 5, 3};
    for (int i = 0; i < 4; ++i) {
      Nota(600 + i, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
      Item(600 + i, 1, 1, qtd[i], 2, {{"PENDENTE", "S"}});
    }
  }
  void Politica(const char* tipo) {
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '%1' WHERE CHAVE = 'TIPOCORTEWMS'").arg(QLatin1String(tipo)));
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'CORTEFALTAWMS'"));
    NovoModulo();
  }
  QString Cortes() {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT NUNOTA, QTDCONFERIDA FROM TGFITE WHERE "
                                                                     "QTDCONFERIDA <> 0 ORDER BY NUNOTA")))
      r << QStringLiteral("%1:%2").arg(conv::Texto(l, "NUNOTA")).arg(conv::Numero(l, "QTDCONFERIDA"));
    return r.join(QLatin1Char(' '));
  }
};

TEST_P(WmsCorte, PoliticasDeCorte) {
  struct Caso {
    const char* politica;
    double corte;
    const char* esperado;
    int linhasRelatorio;
  };
  const Caso casos[] = {
      // Smallest first, whole: 3 of 603, then 4 of 600.
      {"Menor Qtde", 7, "600:4 603:3", 2},
      // Largest first; 600 and 602 tie at 5, the lower note goes first.
      {"Maior Qtde", 10, "600:2 601:8", 2},
      // More than all the lines hold: each line whole, nothing more.
      {"Menor Qtde", 30, "600:5 601:8 602:5 603:3", 4},
      // 7 of 21 by each line's share: 1.667 + 2.667 + 1.667 + 1 is 7.001;
      // the last line takes the difference, so the cuts add up to 7.
      {"Proporcionalizado", 7, "600:1.667 601:2.667 602:1.667 603:0.999", 5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.politica);
    Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 0"));
    Politica(c.politica);
    const QList<TLinhaCorte> linhas = Wms().Corte().AbrePedidosCorte({600, 601, 602, 603}, 1);
    ASSERT_EQ(linhas.size(), 4);
    Wms().Corte().DistribuiCorte(linhas, 0, num::Decimal::De(c.corte));
    EXPECT_EQ(Cortes(), QString::fromLatin1(c.esperado));
    EXPECT_EQ(Wms().Corte().RelatorioCorte().count(QLatin1Char('\r')), c.linhasRelatorio)
        << Wms().Corte().RelatorioCorte().toStdString();
  }
  EXPECT_TRUE(Wms().Corte().RelatorioCorte().endsWith(
      U("Nro único: 603 Seq: 1 / Produto: 1 - Quantidade Cortada: -0.001UN.\r")));
}

// A line already partly cut gives only what is still open.
TEST_P(WmsCorte, LinhaJaCortadaDaSoOAberto) {
  Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = 2 WHERE NUNOTA = 603"));
  Politica("Menor Qtde");
  Wms().Corte().DistribuiCorte(Wms().Corte().AbrePedidosCorte({600, 601, 602, 603}, 1), 0, num::Decimal::Inteiro(3));
  EXPECT_EQ(Cortes(), QStringLiteral("600:2 603:3"));
}

TEST_P(WmsCorte, PoliticaDesconhecidaRecusada) {
  Politica("Aleatorio");
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms(); }), U("Política de corte do WMS (TIPOCORTEWMS) inválida: Aleatorio."));
  // With cuts off the policy is not read.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'CORTEFALTAWMS'"));
  NovoModulo();
  Wms();
}

TEST_P(WmsCorte, AgrupamentoMinimo) {
  struct Caso {
    QVariant agrupMin;
    bool valida;
    double x, esperado;
  };
  const Caso casos[] = {
      {6, true, 7, 12}, {6, true, 12, 12}, {6, true, 0, 0},      {6, false, 7, 7},
      {2.5, true, 6, 7.5}, {QVariant(), true, 7, 7}, {6, true, 0.5, 6},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.x);
    dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPRO SET AGRUPMIN = :A WHERE CODPROD = 1"),
                    {{QStringLiteral("A"), c.agrupMin.isValid() ? conv::Num(c.agrupMin.toDouble())
                                                                : db::BoundValue{QVariant(), db::FieldType::Float}}});
    EXPECT_EQ(Wms().Corte().ArredondaAgrupMin(1, c.valida, num::Decimal::De(c.x)), num::Decimal::De(c.esperado));
  }
}

// A cut on a separation lowers the separation's item too and, with one
// label per unit, takes the newest labels of the line for each whole unit.
TEST_P(WmsCorte, CorteNaSeparacaoTiraEtiquetas) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'IMPETIQSEPOC'"));
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'IMPETQVOL'"));
  Politica("Maior Qtde");
  Insere(QStringLiteral("TGWSEP"), {{"NUSEPARACAO", 50}, {"SITUACAO", 1}, {"CODDOCA", 1}});
  Insere(QStringLiteral("TGWSXN"), {{"NUSEPARACAO", 50}, {"NUNOTA", 601}});
  Insere(QStringLiteral("TGWITE"), {{"NUSEPARACAO", 50}, {"SEQUENCIA", 1}, {"NUNOTA", 601}, {"SEQNOTA", 1},
                                    {"SEQWMS", 50}, {"QTDWMS", 8}});
  for (int i = 1; i <= 8; ++i)
    Insere(QStringLiteral("TGWREV"), {{"IDREV", i}, {"NUSEPARACAO", 50}, {"NUNOTA", 601}, {"SEQUENCIA", 1}});
  Wms().Corte().DistribuiCorte(Wms().Corte().AbrePedidosCorteSeparacao(50, 1), 50, num::Decimal::De(2.5));
  EXPECT_EQ(Cortes(), QStringLiteral("601:2.5"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDWMS FROM TGWITE WHERE NUSEPARACAO = 50")).toDouble(), 5.5);
  EXPECT_EQ(Conta(QStringLiteral("SELECT MAX(IDREV) FROM TGWREV")), 6);
  EXPECT_EQ(Conta(QStringLiteral("SELECT QTDVOL FROM TGFCAB WHERE NUNOTA = 601")), 6);
}

// A send of four orders (21 units) with 18 free at the expedition
// addresses: the shortage is shown, the user agrees to cut, and the 3
// units are cut from the largest order before the separation is built
// from what is left; the report lists the cut.
TEST_P(WmsCorte, EnvioCortaAFaltaAntesDaSeparacao) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'VALIDAESTWMS'"));
  Exec(QStringLiteral("UPDATE TGFCAB SET ORDEMCARGA = 9"));
  Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
  Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
  DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
  Endereco(241, "01.P2");
  Endereco(242, "01.P3");
  Estoque(241, 1, "UN", 10);
  Estoque(242, 1, "UN", 8);
  // Cuts off: the send ends after the report.
  script.script.Push(ui::mrOk);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600, 601, 602, 603}, QStringLiteral("P")); }),
            U("Processo de envio para o WMS abortado."));
  EXPECT_EQ(script.script.Last().text,
            U("Empresa: 1\rNão existe estoque suficiente para Separação (WMS) dos produtos:\r\r1 - PRODUTO 1\rA "
              "Separar: 21 UN Estoque Atual: 18 UN Entradas Pendentes: 0 UN.\r\r"));
  Politica("Maior Qtde");
  // No to the cut question cancels.
  script.script.Push(ui::mrOk);
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().EnviaSelecaoExpedicao({600, 601, 602, 603}, QStringLiteral("P")); }),
            U("Cancelado a pedido do usuário."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWSEP")), 0);
  script.script.Push(ui::mrOk);
  script.script.Push(ui::mrYes);
  Wms().EnviaSelecaoExpedicao({600, 601, 602, 603}, QStringLiteral("P"));
  EXPECT_EQ(Cortes(), QStringLiteral("601:3"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(QTDWMS) FROM TGWITE")).toDouble(), 18.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDWMS FROM TGWITE WHERE NUNOTA = 601")).toDouble(), 5.0);
  EXPECT_EQ(Wms().Separacao().RelatorioEnvio(),
            U("Foram cortados os pedidos e gravados no banco de dados: \rNro único: 601 Seq: 1 / "
              "Produto: 1 - Quantidade Cortada: 3UN.\r"));
}

// What the stock cannot cover: free stock in the standard unit, an
// address that cannot be broken into counting only when taken whole, the
// minimum grouping on top.
TEST_P(WmsCorte, QuantidadeQueOEstoqueNaoCobre) {
  Endereco(241, "01.P2");
  Endereco(242, "01.P3", {{"FRAGMENTAEST", "N"}});
  Estoque(242, 1, "CX", 1, {{"ESTOQUEVOLPAD", 12}});
  auto corte = [&](double q, bool agrup) {
    return Wms().Corte().QuantidadeCorte(1, 100, agrup, num::Decimal::De(q), QStringLiteral(" "), 1);
  };
  // Only a whole box of 12 that 7 cannot take: all 7 are cut.
  EXPECT_EQ(corte(7, false), num::Decimal::Inteiro(7));
  EXPECT_EQ(corte(15, false), num::Decimal::Inteiro(3));
  Estoque(241, 1, "UN", 4);
  EXPECT_EQ(corte(7, false), num::Decimal::Inteiro(3));
  Exec(QStringLiteral("UPDATE TGFPRO SET AGRUPMIN = 6 WHERE CODPROD = 1"));
  EXPECT_EQ(corte(7, true), num::Decimal::Inteiro(6));
  EXPECT_TRUE(corte(16, true) <= num::Decimal());
}

// A counter sale of 30.5 units: boxes and units go to the task, the half
// unit no address can give is cut from the order on the separation.
TEST_P(WmsCorte, RestoFracionadoCortadoNaSeparacao) {
  Politica("Menor Qtde");
  TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
  Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
  Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
  DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
  Endereco(240, "01.P1");
  Endereco(241, "01.P2");
  Estoque(240, 1, "CX", 3, {{"ESTOQUEVOLPAD", 36}});
  Estoque(241, 1, "UN", 10);
  Nota(700, 41, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(700, 1, 1, 30.5, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({700}, QStringLiteral("P"));
  EXPECT_EQ(Cortes(), QStringLiteral("700:0.5"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDWMS FROM TGWITE WHERE NUNOTA = 700")).toDouble(), 30.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT")), 2);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(ENTRPENDVOLPAD) FROM TGWEST WHERE CODEND = 103")).toDouble(), 30.0);
}

DV_DB_TEST_SUITE(WmsCorte);

}  // namespace corte_test
