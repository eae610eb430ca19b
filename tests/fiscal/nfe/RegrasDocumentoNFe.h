#pragma once
// The layout's rules every NF-e document keeps, checked on its text: a valid
// access key in its Id and cDV, a product code (cProd, 1 to 60 characters),
// one PIS and one COFINS group in each item's imposto, and at most one of
// the product-specific groups (vehicle, medicine, arms, fuel) in its prod.
#include <gtest/gtest.h>

#include <QString>

#include "fiscal/nfe/chaveAcesso.h"

namespace regrasDocumentoNFe {

inline void RegrasDoDocumento(const QString& xml) {
  const qsizetype id = xml.indexOf(QStringLiteral("Id=\"NFe"));
  ASSERT_GE(id, 0);
  const QString chave = xml.mid(id + 7, 44);
  EXPECT_TRUE(ChaveNFeValida(chave)) << chave.toStdString();
  EXPECT_NE(xml.indexOf(QStringLiteral("<cDV>") + chave.right(1) + QStringLiteral("</cDV>")), -1);
  int n = 0;
  for (qsizetype i = xml.indexOf(QStringLiteral("<det ")); i >= 0; i = xml.indexOf(QStringLiteral("<det "), i + 1)) {
    ++n;
    const QString det = xml.mid(i, xml.indexOf(QStringLiteral("</det>"), i) - i);
    const QString imposto = det.mid(det.indexOf(QStringLiteral("<imposto>")));
    const QString prod = det.left(det.indexOf(QStringLiteral("</prod>")));
    SCOPED_TRACE(n);
    const qsizetype cProd = prod.indexOf(QStringLiteral("<cProd>"));
    const qsizetype fimCProd = prod.indexOf(QStringLiteral("</cProd>"));
    ASSERT_GE(cProd, 0);
    const qsizetype tamanho = fimCProd - cProd - 7;
    EXPECT_TRUE(tamanho >= 1 && tamanho <= 60) << prod.toStdString();
    EXPECT_EQ(imposto.count(QStringLiteral("<PIS>")), 1);
    EXPECT_EQ(imposto.count(QStringLiteral("<COFINS>")), 1);
    int especificos = 0;
    for (const char* g : {"<veicProd>", "<med>", "<arma>", "<comb>"}) especificos += prod.count(QLatin1String(g));
    EXPECT_LE(especificos, 1);
  }
  EXPECT_GT(n, 0);
}

}  // namespace regrasDocumentoNFe
