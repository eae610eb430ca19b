// The amounts of a write-off: days late, interest rules and their rounding,
// the base, the days of grace, the index-currency accrual taking over, and
// the mandatory discount query run as one undone SELECT.
#include <gtest/gtest.h>

#include "base/datas.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmImpostos.h"
#include "finance/dmTGF.h"
#include "finance/settlement/valoresBaixa.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"

namespace valoresBaixaTest {

using num::Decimal;
using valoresBaixa::TTituloBaixa;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

TEST(WriteoffValues, DiasDeAtraso) {
  const TDateTime venc = os::EncodeDate(2026, 3, 10);
  struct Caso {
    TDateTime baixa, servidor;
    int dias;
  } casos[] = {
      {os::EncodeDate(2026, 3, 20), os::EncodeDate(2026, 1, 1), 10},               // the write-off date wins
      {0, os::EncodeDate(2026, 3, 15), 5},                                          // no date: the server's
      {os::EncodeDate(2026, 3, 1), 0, 0},                                           // early: never negative
      {os::EncodeDate(2026, 3, 12) + os::EncodeTime(18, 0, 0), 0, 3},              // nearest whole day
  };
  for (const Caso& c : casos) EXPECT_EQ(valoresBaixa::DiasAtraso(c.baixa, venc, c.servidor), c.dias);
}

TdmTGF::TParametrosFinanceiro Param(const char* taxa, bool simples, qint64 cp = -1, qint64 qtdJS = 0) {
  TdmTGF::TParametrosFinanceiro p;
  p.TaxaDiaAtraso = D(taxa);
  p.UsaJuroSimplesCP = cp >= 0;
  p.JuroSimplesCP = cp;
  p.QtdDiaCalcJS = qtdJS;
  p.JuroSimples = p.UsaJuroSimplesCP ? cp == 0 : simples;
  return p;
}

TEST(WriteoffValues, RegrasDeJurosEArredondamentoAoParMaisProximo) {
  struct Caso {
    const char* nome;
    TdmTGF::TParametrosFinanceiro p;
    const char* base;
    int dias;
    Decimal esperado;
  } casos[] = {
      {"simples", Param("1", true), "1000", 10, D("100")},
      {"simples pela linha JUROSIMPLESCP 0", Param("1", false, 0), "1000", 10, D("100")},
      {"composto diário", Param("1", false), "1000", 10, D("104.62")},
      {"misto, parte simples (20 de 30 dias)", Param("2", false, 2, 30), "1000", 20, D("13.33")},
      // 2 % a month for 40/30 months: 1.02 x (cube root of 1.02 = 1.0066227)
      // = 1.0267552, so 26.755 on 1,000.00.
      {"misto além dos 30 dias", Param("2", false, 2, 30), "1000", 40, D("26.76")},
      // 20/30 months: 1.0066227 squared = 1.0132893, so 13.289.
      {"misto sem QTDDIACALCJS: composto mensal", Param("2", false, 2, 0), "1000", 20, D("13.29")},
      {"meio centavo para baixo (0,125)", Param("1", true), "12.5", 1, D("0.12")},
      {"meio centavo para cima (0,135)", Param("1", true), "13.5", 1, D("0.14")},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(valoresBaixa::JuroAtraso(D(c.base), c.dias, c.p), c.esperado) << c.nome;
}

TTituloBaixa Receber() {
  TTituloBaixa t;
  t.NuFin = 7;
  t.RecDesp = 1;
  t.VlrDesdob = D("1000");
  t.VlrMultaGravada = D("9");
  t.VlrJuroGravado = D("8");
  return t;
}

TEST(WriteoffValues, BaseComImpostosRetidosSoComMarcaS) {
  TTituloBaixa t = Receber();
  t.DespCart = D("10");
  t.VlrVendor = D("5");
  t.OutrosImpostos = D("3");
  t.ImpostosMensais = D("-2");
  t.VlrMultaNegoc = D("4");
  t.VlrJuroNegoc = D("6");
  t.VlrDesc = D("20");
  t.CartaoDesc = D("1");
  t.VlrIrf = D("15");
  t.VlrIss = D("25");
  t.VlrInss = D("35");
  EXPECT_EQ(valoresBaixa::BaseJuros(t), D("1005"));
  t.IrfRetido = true;
  t.InssRetido = true;
  EXPECT_EQ(valoresBaixa::BaseJuros(t), D("955"));
  t.IssRetido = true;
  EXPECT_EQ(valoresBaixa::BaseJuros(t), D("930"));
}

TEST(WriteoffValues, MultaJurosCarenciaEMoedaIndice) {
  TdmTGF::TParametrosFinanceiro p = Param("1", true);
  p.PercMulta = D("2");
  p.DiasCarenciaJuro = 5;
  int chamadas = 0;
  auto acumulacao = [&chamadas](const TTituloBaixa&, Decimal& juro, Decimal& multa) {
    ++chamadas;
    juro = D("33.33");
    multa = D("11.11");
  };
  struct Caso {
    const char* nome;
    int recDesp, codMoeda, dias;
    const char* desdobDupl;
    Decimal multa, juro;
  } casos[] = {
      {"receber em atraso", 1, 0, 10, "", D("20"), D("100")},
      {"receber dentro da carência: ambos zerados", 1, 0, 5, "", D("0"), D("0")},
      {"pagar: mantém os gravados", -1, 0, 10, "", D("9"), D("8")},
      {"ZZ dentro da carência: mantém os gravados", 1, 0, 3, "ZZ", D("9"), D("8")},
      {"moeda índice dentro da carência", 1, 3, 2, "", D("11.11"), D("33.33")},
      {"moeda índice a pagar", -1, 3, 10, "", D("11.11"), D("33.33")},
  };
  for (const Caso& c : casos) {
    TTituloBaixa t = Receber();
    t.RecDesp = c.recDesp;
    t.CodMoeda = c.codMoeda;
    t.DesdobDupl = QLatin1String(c.desdobDupl);
    const valoresBaixa::TValores v = valoresBaixa::CalculaValores(t, c.dias, p, acumulacao, {});
    EXPECT_EQ(v.VlrMulta, c.multa) << c.nome;
    EXPECT_EQ(v.VlrJuro, c.juro) << c.nome;
  }
  EXPECT_EQ(chamadas, 2);
  // A variable-kind currency is computed as any other title.
  TTituloBaixa t = Receber();
  t.CodMoeda = 4;
  t.MoedaVariavel = true;
  EXPECT_EQ(valoresBaixa::CalculaValores(t, 10, p, acumulacao, {}).VlrJuro, D("100"));
  // Zero rates keep the stored fine and interest; JUROOBRIG makes the
  // interest a minimum.
  TdmTGF::TParametrosFinanceiro zero = Param("0", true);
  zero.JuroObrigatorio = true;
  const valoresBaixa::TValores v = valoresBaixa::CalculaValores(Receber(), 10, zero, acumulacao, {});
  EXPECT_EQ(v.VlrMulta, D("9"));
  EXPECT_EQ(v.VlrJuro, D("8"));
  EXPECT_EQ(v.JuroObrigatorio, D("8"));
}

TEST(WriteoffValues, ValorAPagarEAjusteDaDiferenca) {
  // Locked value on a payable: the window's monthly taxes replace the
  // stored ones; OUTROSIMPOSTOS replaces the computed other taxes.
  EXPECT_EQ(valoresBaixa::ValorAPagar(D("900"), true, -1, D("-30"), D("-12"), false, {}, {}), D("918"));
  EXPECT_EQ(valoresBaixa::ValorAPagar(D("900"), true, 1, D("-30"), D("-12"), false, {}, {}), D("900"));
  EXPECT_EQ(valoresBaixa::ValorAPagar(D("900"), false, -1, {}, {}, true, D("7"), D("5")), D("902"));
  Decimal desc = D("1"), juro = D("2");
  valoresBaixa::AjustaDiferencaBaixa(D("100"), D("90"), desc, juro);
  EXPECT_EQ(desc, D("11"));
  valoresBaixa::AjustaDiferencaBaixa(D("100"), D("103"), desc, juro);
  EXPECT_EQ(juro, D("5"));
  EXPECT_EQ(valoresBaixa::AjusteDesconto(D("10"), D("25"), D("3"), D("1")), D("-13"));
}

class WriteoffValuesDescObrig : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("CREATE TABLE DV_DESCONTOS (NOSSONUM VARCHAR(20), VALOR FLOAT)"));
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO DV_DESCONTOS VALUES ('A1', 12.5), ('B2', 40)"));
  }
  int Linhas() { return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM DV_DESCONTOS")).toInt(); }
  Decimal Roda(const char* sql) {
    return valoresBaixa::DescontoObrigatorio(dm->dba, QString::fromUtf8(sql), QStringLiteral("B2"),
                                             os::EncodeDate(2026, 5, 4));
  }
};

TEST_P(WriteoffValuesDescObrig, UmaConsultaSelectComValoresLigados) {
  EXPECT_EQ(Roda("SELECT VALOR FROM DV_DESCONTOS WHERE NOSSONUM = :NOSSONUM AND CAST(:DATABAIXA AS DATE) IS NOT NULL"), D("40"));
  EXPECT_EQ(Roda("  select VALOR from DV_DESCONTOS where NOSSONUM = :NOSSONUM;  "), D("40"));
  EXPECT_EQ(Roda("SELECT VALOR FROM DV_DESCONTOS WHERE NOSSONUM = 'X;Y'"), D("0"));  // no row
  // Anything but one SELECT is refused before it runs, and nothing changes.
  for (const char* sql : {"UPDATE DV_DESCONTOS SET VALOR = 0", "DELETE FROM DV_DESCONTOS",
                          "SELECT 1; DELETE FROM DV_DESCONTOS", "SELECT 1 /* ; */; DROP TABLE DV_DESCONTOS", ""}) {
    try {
      Roda(sql);
      ADD_FAILURE() << sql;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), valoresBaixa::MsgDescontoObrigatorioInvalido()) << sql;
    }
  }
  EXPECT_EQ(Linhas(), 2);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT SUM(VALOR) FROM DV_DESCONTOS")).toDouble(), 52.5);
  // A broken query reaches the caller with the engine's error; the
  // connection stays usable, also inside a caller's transaction.
  auto t = dm->dba.StartTransaction();
  EXPECT_ANY_THROW(Roda("SELECT VALOR FROM TABELA_QUE_NAO_EXISTE"));
  EXPECT_EQ(Linhas(), 2);
  dm->dba.Rollback(t);
}

DV_DB_TEST_SUITE(WriteoffValuesDescObrig);

// The monthly-base taxes of a payable at its write-off, computed through the
// tax module without being recorded, and computed again with the change of
// a typed discount; the quote of a variable-kind currency.
class WriteoffValuesMensais : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    hoje = dm->DataServidor();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'PRESTADOR')");
    // Monthly tax 10: minimum 5,000.00 in the partner's month, 1.5 % withheld.
    Exec("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) "
         "VALUES (10, 'MENSAL', 'S', 'S', 5000, 'S')");
    Exec("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)");
    Titulo(1, 3000, PrimeiroDiaMes(hoje) + 0.5);
    Titulo(2, 2500, 0);
  }
  void TearDown() override {
    RegistroDmEst::Registra(nullptr);
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const char* sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    dm->dba.ExecSQL(QString::fromUtf8(sql), p);
  }
  void Titulo(int nuFin, double valor, TDateTime baixa) {
    Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, CODTIPOPER, DTNEG, DTVENC, DHMOV, VLRDESDOB, "
         "DHBAIXA, NUBCO) VALUES (:N, 1, -1, 50, 7, :D, :D, :H, :V, :B, :N)",
         {{QStringLiteral("N"), {nuFin}},
          {QStringLiteral("D"), {os::ToQDate(hoje), db::FieldType::Date}},
          {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
          {QStringLiteral("V"), {valor}},
          {QStringLiteral("B"), baixa == 0 ? db::BoundValue{QVariant(), db::FieldType::DateTime}
                                           : db::BoundValue{os::ToQDateTime(baixa), db::FieldType::DateTime}}});
    Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC) VALUES (:N, 1, :H, -1, :V)",
         {{QStringLiteral("N"), {nuFin}},
          {QStringLiteral("H"), {os::ToQDateTime(hoje), db::FieldType::DateTime}},
          {QStringLiteral("V"), {valor}}});
  }
  TDateTime hoje = 0;
};

TEST_P(WriteoffValuesMensais, DescontoDigitadoRecalculaOsImpostosMensais) {
  TdmImpostos imp(*dm);
  // 3,000.00 settled this month and 2,500.00 now: 1.5 % of 5,500.00.
  EXPECT_EQ(valoresBaixa::ImpostosMensais(imp, 2, D("2500"), {}, hoje), D("-82.5"));
  // The tax module keeps the title's monthly rows; until they are discarded
  // a second computation is refused.
  EXPECT_ANY_THROW(valoresBaixa::ImpostosMensais(imp, 2, D("2500"), {}, hoje));
  // A discount of 500.00 typed in the window: the rows computed so far are
  // discarded and the month's base is 5,000.00.
  Exec("DELETE FROM TGFIMF WHERE NUFIN = 2 AND CODIMP IN (SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')");
  const Decimal ajuste = valoresBaixa::AjusteDesconto({}, D("500"), {}, {});
  EXPECT_EQ(valoresBaixa::ImpostosMensais(imp, 2, D("2000"), ajuste, hoje), D("-75"));
  // The title itself is not settled by the computation.
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COALESCE(VLRBAIXA, 0) FROM TGFFIN WHERE NUFIN = 2")).toDouble(), 0.0);
}

TEST_P(WriteoffValuesMensais, CotacaoDaMoedaVariavel) {
  RegistroDmEst::Registra([this] { return new TDmEstComercial(*dm); });
  Exec("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (4, '2026-02-02', 5.4321)");
  EXPECT_EQ(valoresBaixa::CotacaoBaixa(4, os::EncodeDate(2026, 2, 2)), D("5.4321"));
  try {
    valoresBaixa::CotacaoBaixa(9, os::EncodeDate(2026, 2, 2));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Valor para conversão de moeda na data \"02/02/2026\" não foi encontrado."));
  }
}

DV_DB_TEST_SUITE(WriteoffValuesMensais);

}  // namespace valoresBaixaTest
