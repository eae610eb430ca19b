// Product labels on pages: the EAN-13 font text of kind 6, its sheet from a
// start position with a blank label between products, and kind 15's A4
// form of ten lines per note (twenty-one past ten).
#include <gtest/gtest.h>

#include "commercial/purchasing/etiquetasPagina.h"

namespace {
namespace etiquetasPagina_test {

using namespace etiquetasProduto;

TEST(EtiquetasPagina, EanFontText) {
  // 7 | 891234 | 567895: "*" for the leading 7; 8 9 1 2 3 4 as 8 J 1 C 3 E;
  // the right half moved up to letters.
  EXPECT_EQ(TextoFonteEAN(QStringLiteral("7891234567895")), QStringLiteral("*!8J1C3E-fghijf!"));
  EXPECT_EQ(TextoFonteEAN(QStringLiteral("789123456789")), QStringLiteral("789123456789"));  // 12: unchanged
}

TEST(EtiquetasPagina, SheetFromAStartPosition) {
  const QList<TEtiquetaFolha> f =
      FolhaEAN(3, {{1, QStringLiteral("7000000000001"), QStringLiteral("A"), 2},
                   {2, QStringLiteral("7000000000002"), QStringLiteral("B"), 3},
                   {3, QStringLiteral("7000000000003"), QStringLiteral("C"), 0}});
  QStringList descricoes;
  for (const TEtiquetaFolha& e : f) descricoes << e.Descricao;
  EXPECT_EQ(descricoes, (QStringList{"", "", "A", "A", "", "B", "B", "B"}));
}

TEST(EtiquetasPagina, A4FormBlocksOfTenLines) {
  QList<TItemFormulario> itens;
  const struct {
    qint64 nota;
    int n;
  } notas[] = {{20, 3}, {21, 12}, {22, 11}, {23, 10}};
  for (const auto& n : notas)
    for (int i = 1; i <= n.n; ++i)
      itens << TItemFormulario{n.nota, 5, QStringLiteral("CLIENTE"), i, QStringLiteral("ITEM %1").arg(i),
                               num::Decimal::Inteiro(i)};
  const QList<TLinhaFormulario> linhas = FormularioA4({20, 21, 22, 23}, itens);
  QMap<qint64, int> porNota;
  for (const TLinhaFormulario& l : linhas) ++porNota[l.NuNota];
  EXPECT_EQ(porNota, (QMap<qint64, int>{{20, 10}, {21, 21}, {22, 21}, {23, 10}}));
  // Each note's items first, its empty lines after them.
  EXPECT_EQ(linhas[0].Ordem, QStringLiteral("00000000000001"));
  EXPECT_EQ(linhas[3].Ordem, QStringLiteral("00000999999999"));
  EXPECT_EQ(linhas[3].DescrProd, QString());
}

}  // namespace etiquetasPagina_test
}  // namespace
