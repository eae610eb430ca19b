// Product labels on text printers: the exact bytes of kinds 0, 2, 3 and 5
// (columns, separators, spacer lines, header rows per note, partial rows),
// the label counts and the printer types' control sequences.
#include <gtest/gtest.h>

#include "commercial/purchasing/etiquetasTexto.h"
#include "tests/support/ErrosDoTeste.h"

namespace {
namespace etiquetasTexto_test {

using etiquetasProduto::TLinhaEtiqueta;
using num::Decimal;

TLinhaEtiqueta Linha(int prod, qint64 nota, const char* qtd) {
  TLinhaEtiqueta l;
  l.CodProd = prod;
  l.NumNota = nota;
  l.DescrProd = QStringLiteral("CAMISA POLO");
  l.Referencia = QStringLiteral("REF-%1").arg(prod);
  l.Controle = QStringLiteral("M");
  l.RazaoSocial = QStringLiteral("LOJA EXEMPLO LTDA");
  l.CodBarra = QStringLiteral("7891234567895");
  l.Preco = QStringLiteral("R$ 49,90");
  l.Qtde = *Decimal::DeTexto(QLatin1String(qtd));
  return l;
}

QByteArray L(const QString& s) { return s.toLatin1() + "\r\n"; }
QString A(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }

TEST(EtiquetasTexto, LabelCountsAndPrinterCodes) {
  const struct {
    int tipo;
    const char* qtd;
    int n;
  } casos[] = {{3, "2.5", 2}, {3, "3.5", 4}, {11, "2.6", 3}, {9, "0.5", 0}, {0, "2.9", 2}, {4, "-1", 0}, {2, "0", 0}};
  for (const auto& c : casos)
    EXPECT_EQ(etiquetasProduto::QuantidadeEtiquetas(c.tipo, *Decimal::DeTexto(QLatin1String(c.qtd))), c.n)
        << c.tipo << " " << c.qtd;
  EXPECT_EQ(etiquetasProduto::CodigoCompressao(0), QByteArray());
  EXPECT_EQ(etiquetasProduto::CodigoCompressao(1), QByteArray("\x1e" "4"));
  EXPECT_EQ(etiquetasProduto::CodigoCompressao(3), QByteArray("\x1e" "4"));
  for (int t : {2, 5, 7}) EXPECT_EQ(etiquetasProduto::CodigoCompressao(t), QByteArray("\x0f")) << t;
  EXPECT_EQ(etiquetasProduto::CodigoCompressao(4), QByteArray("\x1b[6w"));
  EXPECT_EQ(etiquetasProduto::CodigoCompressao(6), QByteArray("\x1b(s16,7H"));
  EXPECT_EQ(dvtest::MensagemDe([] { etiquetasProduto::EtiquetasTexto(4, {}, {}); }),
            QStringLiteral("Tipo de etiqueta 4 não é de impressora de texto."));
}

// Three labels: a full row of two, three spacer lines, then the third alone
// with no spacer after it.
TEST(EtiquetasTexto, Kind0TwoColumns) {
  const QString l1 = A(QStringLiteral("LOJA EXEMPLO LTDA"), 40);
  const QString l2 = QStringLiteral("Codigo: 123       - REF-123             ");
  const QString l3 = A(QStringLiteral("CAMISA POLO"), 40);
  ASSERT_EQ(l2.size(), 40);
  const QString vinte(20, QLatin1Char(' '));
  QByteArray esperado = QByteArray("\x0f") + "\r\n";
  for (const QString& x : {l1, l2, l3}) esperado += L(x + vinte + x);
  esperado += " \r\n \r\n \r\n";
  for (const QString& x : {l1, l2, l3}) esperado += L(x + vinte);
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(0, {Linha(123, 0, "3")}, etiquetasProduto::CodigoCompressao(2)), esperado);
}

// Two notes, the first with 7 labels: the header row of note 1, a full row,
// the partial row of two when note 2 begins, the header row of note 2.
TEST(EtiquetasTexto, Kind2HeaderRowPerNote) {
  const QString cab = A(QStringLiteral("PEDIDO: 000010"), 19), est = A(QString(14, QLatin1Char('*')), 19);
  const QString ref = A(QStringLiteral("REF: REF-1"), 19), tam = A(QStringLiteral("TAM: M"), 19),
                cor = A(QStringLiteral("COR: SORTIDO"), 19);
  auto linha5 = [](const QString& x) { return L(x + " " + x + "  " + x + " " + x + "  " + x); };
  auto linha2 = [](const QString& x) { return L(x + " " + x + "  "); };
  QByteArray esperado = "\r\n";
  esperado += linha5(cab) + linha5(est) + linha5(est) + " \r\n";
  esperado += linha5(ref) + linha5(tam) + linha5(cor) + " \r\n";
  esperado += linha2(ref) + linha2(tam) + linha2(cor) + " \r\n";
  const QString cab2 = A(QStringLiteral("PEDIDO: 000011"), 19);
  esperado += linha5(cab2) + linha5(est) + linha5(est) + " \r\n";
  TLinhaEtiqueta outra = Linha(1, 11, "0");  // no label of its own
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(2, {Linha(1, 10, "7"), outra}, {}), esperado);
  // A first row of note 0 gets no header row.
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(2, {Linha(1, 0, "1")}, {}),
            QByteArray("\r\n") + L(ref + " ") + L(tam + " ") + L(cor + " ") + " \r\n");
}

TEST(EtiquetasTexto, Kind5PriceLabels) {
  const QString ref = A(QStringLiteral("REF: REF-1"), 19), branco(19, QLatin1Char(' ')),
                preco = A(QStringLiteral("R$ 49,90"), 19);
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(5, {Linha(1, 10, "2")}, {}),
            QByteArray("\r\n") + L(ref + " " + ref + "  ") + L(branco + " " + branco + "  ") +
                L(preco + " " + preco + "  ") + " \r\n");
}

// 2.5 rounds to 2 labels; the note line shows the note and date, or the
// bar code alone for note 0; the fourth column is cut to 29 characters.
TEST(EtiquetasTexto, Kind3FourColumns) {
  TLinhaEtiqueta comNota = Linha(55, 1234, "2.5");
  comNota.DtNeg = QDate(2026, 12, 16);
  TLinhaEtiqueta semNota = Linha(56, 0, "2");
  const QString a1 = A(QStringLiteral("Cod: 55      -REF-55"), 34), a3 = A(QStringLiteral("NF:1234  16/12/26 7891234567895"), 34);
  const QString b1 = A(QStringLiteral("Cod: 56      -REF-56"), 34), b3 = A(QStringLiteral("7891234567895"), 34);
  const QString d = A(QStringLiteral("CAMISA POLO"), 34);
  QByteArray esperado = "\x0f";
  esperado += L(a1 + "  " + a1 + "  " + b1 + "  " + b1.left(29));
  esperado += L(d + "  " + d + "  " + d + "  " + d.left(29));
  esperado += L(a3 + "  " + a3 + "  " + b3 + "  " + b3.left(29));
  esperado += " \r\n";
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(3, {comNota, semNota}, QByteArray("\x0f")), esperado);
  // A partial row closes with its line ends and a spacer; an empty run
  // writes nothing, not even the printer code.
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(3, {Linha(56, 0, "1")}, QByteArray("\x0f")),
            QByteArray("\x0f") + L(b1 + "  ") + L(d + "  ") + L(b3 + "  ") + " \r\n");
  EXPECT_EQ(etiquetasProduto::EtiquetasTexto(3, {Linha(56, 0, "0")}, QByteArray("\x0f")), QByteArray());
}

}  // namespace etiquetasTexto_test
}  // namespace
