// Product labels on label printers: the exact command lines of the EPL2
// kinds (images of several labels, the closing P1 of a partial image, the
// bar-code choices of kinds 12 to 14, the alternative-unit label of kind 17)
// and the OS-214 format of kind 10; a double quote inside data never closes
// its field.
#include <gtest/gtest.h>

#include "commercial/purchasing/etiquetasEtiquetadora.h"
#include "tests/support/ErrosDoTeste.h"

namespace {
namespace etiquetasEtiquetadora_test {

using etiquetasProduto::TEtiquetaImpressora;

TEtiquetaImpressora Etiqueta(int etiquetas) {
  TEtiquetaImpressora e;
  e.CodProd = 123;
  e.NumNota = 4567;
  e.Etiquetas = etiquetas;
  e.DescrProd = QStringLiteral("TV 42\" LED");
  e.Referencia = QStringLiteral("7891234567895");
  e.Controle = QStringLiteral("L1");
  e.Marca = QStringLiteral("MARCA");
  e.RefForn = QStringLiteral("FORN-99");
  e.CodVol = QStringLiteral("UN");
  e.CodBarraEstoque = QStringLiteral("2000000001234");
  e.CodBarraNulo = false;
  e.DescrLocal = QStringLiteral("DEPOSITO");
  return e;
}

QByteArray Linhas(std::initializer_list<const char*> l) {
  QByteArray r;
  for (const char* s : l) r += QByteArray(s) + "\r\n";
  return r;
}

// Three labels: one full image of two, a new image at position 1, and the
// closing P1 with its empty line.
TEST(EtiquetasImpressora, Kind4TwoPerImage) {
  const QByteArray esperado = Linhas({"N", "Q212,21", "B70,20,0,1,2,4,90,N,\"2000000001234\"",
                                      "A70,120,0,1,2,2,N,\"2000000001234\"",
                                      "A70,155,0,1,1,2,N,\"TV 42\\\" LED                      \"",
                                      "A70,180,0,1,1,1,N,\"L1    DEPOSITO\"", "B440,20,0,1,2,4,90,N,\"2000000001234\"",
                                      "A440,120,0,1,2,2,N,\"2000000001234\"",
                                      "A440,155,0,1,1,2,N,\"TV 42\\\" LED                      \"",
                                      "A440,180,0,1,1,1,N,\"L1    DEPOSITO\"", "P1", "", "N", "Q212,21",
                                      "B70,20,0,1,2,4,90,N,\"2000000001234\"", "A70,120,0,1,2,2,N,\"2000000001234\"",
                                      "A70,155,0,1,1,2,N,\"TV 42\\\" LED                      \"",
                                      "A70,180,0,1,1,1,N,\"L1    DEPOSITO\"", "P1", ""});
  EXPECT_EQ(etiquetasProduto::EtiquetasImpressora(4, {Etiqueta(3)}), esperado);
  // No stock bar code: the reference; a "sem local" location is left out.
  TEtiquetaImpressora e = Etiqueta(1);
  e.CodBarraNulo = true;
  e.DescrLocal = QStringLiteral("Sem Local");
  const QByteArray r = etiquetasProduto::EtiquetasImpressora(4, {e});
  EXPECT_TRUE(r.contains("B70,20,0,1,2,4,90,N,\"7891234567895\"\r\n"));
  EXPECT_TRUE(r.contains("A70,180,0,1,1,1,N,\"L1    \"\r\n"));
}

TEST(EtiquetasImpressora, Kind12FivePerImage) {
  const QByteArray r = etiquetasProduto::EtiquetasImpressora(12, {Etiqueta(7)});
  EXPECT_EQ(r.count("P1\r\n\r\n"), 2);  // one full image and the closing one
  EXPECT_EQ(r.count("N\r\noW1,1,3,3,4\r\nQ83,16\r\nq840\r\nD15\r\nS2\r\nZB\r\n"), 2);
  EXPECT_TRUE(r.startsWith(Linhas({"N", "oW1,1,3,3,4", "Q83,16", "q840", "D15", "S2", "ZB",
                                   "B40,10,0,3,0,0,40,N,\"00123\"", "A70,52,0,3,1,1,N,\"00123\"",
                                   "B200,10,0,3,0,0,40,N,\"00123\""})));
  EXPECT_TRUE(r.endsWith(Linhas({"B200,10,0,3,0,0,40,N,\"00123\"", "A235,52,0,3,1,1,N,\"00123\"", "P1", ""})));
}

// The bar code of kinds 13 and 14: the reference unless it is empty or its
// value is the product code; the narrow bar 3 only without a reference.
TEST(EtiquetasImpressora, Kinds13And14BarCodeAndLines) {
  const struct {
    const char* referencia;
    const char* barra;
  } casos[] = {{"123", "B05,05,0,1,2,2,60,N,\"00123\""}, {"ABC", "B05,05,0,1,2,2,60,N,\"ABC\""},
               {"", "B05,05,0,1,3,2,60,N,\"00123\""}, {"0999", "B05,05,0,1,2,2,60,N,\"0999\""}};
  for (const auto& c : casos) {
    TEtiquetaImpressora e = Etiqueta(1);
    e.Referencia = QLatin1String(c.referencia);
    const QByteArray r = etiquetasProduto::EtiquetasImpressora(13, {e});
    EXPECT_TRUE(r.contains(QByteArray(c.barra) + "\r\n")) << c.referencia << "\n" << r.toStdString();
    EXPECT_TRUE(r.endsWith("P1\r\n\r\n"));
  }
  TEtiquetaImpressora e = Etiqueta(1);
  e.DescrProd = QStringLiteral("CAFE TORRADO E MOIDO EXTRA FORTE");  // 32 characters
  const QByteArray r = etiquetasProduto::EtiquetasImpressora(14, {e});
  EXPECT_TRUE(r.contains("A05,90,0,1,1,2,N,\"CAFE TORRADO E MOIDO EX\"\r\n"));
  EXPECT_TRUE(r.contains("A05,115,0,1,1,2,N,\"TRA FORTE\"\r\n"));
  EXPECT_TRUE(r.contains("A05,140,0,1,1,2,N,\"MARCA\"\r\n"));
}

TEST(EtiquetasImpressora, Kind8PriceAndKind16) {
  TEtiquetaImpressora e = Etiqueta(1);
  e.GrupoTopo = QStringLiteral(" ELETRO ");
  e.Moeda = QStringLiteral("R$ ");
  const QByteArray r = etiquetasProduto::EtiquetasImpressora(8, {e});  // a price of 0: no price text
  EXPECT_EQ(r, Linhas({"N", "q832", "S2", "Q139,22", "D15", "A05,0,0,1,1,1,N,\"ELETRO MARCA\"",
                       "A05,14,0,1,1,1,N,\"FORN-99\"", "B05,35,0,1,1,2,33,N,\"2000000001234\"",
                       "A10,70,0,1,1,2,N,\"2000000001234\"", "A220,05,0,3,1,1,N,\"R$\"", "A220,30,0,2,2,4,N,\"\"",
                       "A265,05,0,3,1,1,N,\" A VISTA \"", "P1", ""}));
  const QByteArray k16 = etiquetasProduto::EtiquetasImpressora(16, {Etiqueta(2)});
  EXPECT_TRUE(k16.contains("A655,115,0,1,1,2,N,\"L1\"\r\nP1\r\n\r\n"));
}

// Kind 17 without an alternative bar code: the reference as EAN-13 and the
// quantity text "QTE 001 UN"; the description's quote becomes two single
// quotes; no empty line after P1.
TEST(EtiquetasImpressora, Kind17AlternativeUnit) {
  TEtiquetaImpressora e = Etiqueta(1);
  e.Descricao = QStringLiteral("TV 42\" LED");
  const QString dq = QStringLiteral("TV 42'' LED").leftJustified(38, QLatin1Char(' '));
  const QByteArray esperado =
      Linhas({"N", "q800", "S2", "D8", "ZT", "TTh:m:s:,+", "TDy2.mn.dd", "B434,27,0,E30,3,3,101,B,\"7891234567895\"",
              "B35,29,0,E30,3,3,101,B,\"7891234567895\""}) +
      "A24,156,0,1,1,2,N,\"" + dq.toLatin1() + "\"\r\nA426,156,0,1,1,2,N,\"" + dq.toLatin1() + "\"\r\n" +
      Linhas({"A26,191,0,1,1,2,N,\"123\"", "A81,191,0,1,1,2,N,\" - LT 4567\"", "A270,191,0,1,1,2,N,\"QTE 001 UN\"",
              "A428,191,0,1,1,2,N,\"123\"", "A483,191,0,1,1,2,N,\" - LT 4567\"", "A672,191,0,1,1,2,N,\"QTE 001 UN\"",
              "P1"});
  EXPECT_EQ(etiquetasProduto::EtiquetasImpressora(17, {e}), esperado);
  // An interleaved 2 of 5 unit of 12: its first 13 digits; another type
  // prints nothing.
  e.TipoBarraAlt = QStringLiteral("B");
  e.CodBarraAlt = QStringLiteral("17891234567892");
  e.QtdUnidade = 12;
  const QByteArray b = etiquetasProduto::EtiquetasImpressora(17, {e});
  EXPECT_TRUE(b.contains("B30,16,0,2C,3,6,101,N,\"1789123456789\"\r\n"));
  EXPECT_TRUE(b.contains("\"QTE 012 UN\""));
  e.TipoBarraAlt = QStringLiteral("C");
  EXPECT_EQ(etiquetasProduto::EtiquetasImpressora(17, {e}), QByteArray());
}

TEST(EtiquetasImpressora, Kind10OS214Format) {
  TEtiquetaImpressora e = Etiqueta(12);
  e.DescrProd = QStringLiteral("TELEVISOR");
  EXPECT_EQ(etiquetasProduto::EtiquetasImpressora(10, {e, Etiqueta(0)}),
            Linhas({"\x02m", "\x02" "f730", "\x02L", "H15", "D11", "1211000000502107891234567895",
                    "1e22095004001007891234567895", "121200001700020000123   MARCA", "121200001700450UN",
                    "121200002300020TELEVISOR", "Q0012", "E"}));
  EXPECT_EQ(dvtest::MensagemDe([] { etiquetasProduto::EtiquetasImpressora(3, {}); }),
            QStringLiteral("Tipo de etiqueta 3 não é de impressora de etiquetas."));
}

TEST(EtiquetasImpressora, QuotedDataIsEscaped) {
  EXPECT_EQ(etiquetasProduto::DadoEPL(QStringLiteral("A\"B\\C")), QStringLiteral("A\\\"B\\\\C"));
  TEtiquetaImpressora e = Etiqueta(1);
  e.DescrProd = QStringLiteral("\",P1,\"");  // would print an extra label unescaped
  const QByteArray r = etiquetasProduto::EtiquetasImpressora(16, {e});
  EXPECT_TRUE(r.contains("A10,05,0,1,1,2,N,\"\\\",P1,\\\"\"\r\n"));
}

}  // namespace etiquetasEtiquetadora_test
}  // namespace
