// Units and quantities of the warehouse (both engines): conversions to and
// from the standard unit in multiplied ("M") and divided ("D") units, the
// units that do not convert, rounding up to whole units, and the breaking
// of a quantity into whole packing units by exact division.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSUnidades.h"
#include "tests/logistics/WmsTest.h"

namespace unidades_test {

num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

class WmsUnidades : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    // Product 4 in kilograms: grams divide, "UM" is one to one, two units
    // that never convert (inactive, quantity 0).
    Produto(4, {{"UTILIZAWMS", "S"}, {"CODVOL", "KG"}, {"DECQTD", 3}});
    for (const auto& [vol, qtd, dm, ativo] :
         std::initializer_list<std::tuple<const char*, double, const char*, const char*>>{
             {"G", 1000, "D", "S"}, {"UM", 1, "M", "S"}, {"IN", 5, "M", "N"}, {"ZR", 0, "M", "S"}})
      Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 4}, {"CODVOL", vol}, {"QUANTIDADE", qtd},
                                        {"DIVIDEMULTIPLICA", dm}, {"ATIVO", ativo}});
  }
};

TEST_P(WmsUnidades, Conversoes) {
  TdmWMSArmazem& w = Wms();
  const struct {
    const char* caso;
    std::function<num::Decimal()> faz;
    const char* esperado;
  } casos[] = {
      {"2 caixas em unidades", [&] { return w.Unidades().ConverteParaVolPadrao(1, "CX", D("2")); }, "24"},
      {"30 unidades em caixas", [&] { return w.Unidades().ConverteDeVolPadrao(1, "CX", D("30")); }, "2.5"},
      {"1 caixa em unidades", [&] { return w.Unidades().ConverteVolume(1, "CX", D("1"), "UN"); }, "12"},
      {"30 unidades: 3 caixas inteiras", [&] { return w.Unidades().ConverteVolumeInteiro(1, "UN", D("30"), "CX"); },
       "3"},
      {"24 unidades: 2 caixas inteiras", [&] { return w.Unidades().ConverteVolumeInteiro(1, "UN", D("24"), "CX"); },
       "2"},
      {"2500 g em kg", [&] { return w.Unidades().ConverteParaVolPadrao(4, "G", D("2500")); }, "2.5"},
      {"2,5 kg em g", [&] { return w.Unidades().ConverteDeVolPadrao(4, "G", D("2.5")); }, "2500"},
      {"1 g arredondado a 3 casas", [&] { return w.Unidades().ConverteParaVolPadrao(4, "G", D("0.4")); }, "0"},
      {"unidade de quantidade 1", [&] { return w.Unidades().ConverteParaVolPadrao(4, "UM", D("7.12345")); }, "7.12345"},
      {"unidade inativa", [&] { return w.Unidades().ConverteParaVolPadrao(4, "IN", D("5")); }, "5"},
      {"quantidade zero", [&] { return w.Unidades().ConverteDeVolPadrao(4, "ZR", D("5")); }, "5"},
      {"unidade desconhecida", [&] { return w.Unidades().ConverteParaVolPadrao(4, "XX", D("5")); }, "5"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.faz(), D(c.esperado)) << c.caso << ": " << c.faz().Texto().toStdString();
  EXPECT_TRUE(w.Unidades().UnidadeDoProduto(1, "CX"));
  EXPECT_FALSE(w.Unidades().UnidadeDoProduto(1, "G"));
  EXPECT_EQ(w.Unidades().UnidadeAnterior(1, "UN"), QStringLiteral("CX"));
  EXPECT_EQ(w.Unidades().UnidadeSeguinte(1, "UN"), QString());
  EXPECT_EQ(w.Unidades().UnidadeAnterior(1, "CX"), QString());
}

TEST_P(WmsUnidades, QuebraEmUnidadesInteiras) {
  TdmWMSArmazem& w = Wms();
  const auto quebra = [&](int prod, const char* qtd) {
    const TQuebraUnidades q = w.Unidades().QuebraEmUnidades(w.Unidades().CarregaUnidadesProduto(prod), D(qtd));
    QStringList r;
    for (const auto& u : q.Unidades) r << u.first + QLatin1Char('=') + QString::number(u.second);
    r << QStringLiteral("resto=") + q.Resto.Texto();
    return r.join(QLatin1Char(' '));
  };
  EXPECT_EQ(quebra(1, "30"), QStringLiteral("CX=2 UN=6 resto=0"));
  EXPECT_EQ(quebra(1, "10"), QStringLiteral("UN=10 resto=0"));
  EXPECT_EQ(quebra(1, "36"), QStringLiteral("CX=3 resto=0"));
  // Largest first; the one-to-one unit before the standard one; grams last.
  EXPECT_EQ(quebra(4, "2.5005"), QStringLiteral("UM=2 G=500 resto=0.0005"));
}

DV_DB_TEST_SUITE(WmsUnidades);

}  // namespace unidades_test
