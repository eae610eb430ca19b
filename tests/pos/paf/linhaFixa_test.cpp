// The fixed-width field rules of the fiscal files and the spreading of a
// coupon's discount over its items.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/linhaFixa.h"
#include "base/servicos/IDmInfoCF.h"
#include "base/servicos/IDmReducaoZ.h"

namespace linhaFixa_test {

// Dereferences the parse result with no check, so pass a literal that parses, with a point as the
// decimal separator.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

// A text field is filled on the right, a number on the left, and both are cut on the right when
// too long. A number that overflows its width therefore keeps its leading digits: 1234567 in 6
// gives 123456. The minus sign takes one place of the width, ahead of the zeros.
TEST(PafLinhaFixa, CamposCortadosEPreenchidos) {
  struct Caso {
    QString obtido;
    const char* esperado;
  };
  // CampoValor writes cents and rounds half up: 12.345 is 1234.5 cents, so 1235, while 12.344
  // gives 1234. The second argument of CampoQuantidade is the number of decimals, not a width. The
  // field stays at seven places, so 0.125 with two decimals becomes 12.5 and then 0000013.
  const QList<Caso> casos{
      {TLinhaFixa::CampoTexto(QStringLiteral("ABC"), 5), "ABC  "},
      {TLinhaFixa::CampoTexto(QStringLiteral("ABCDEF"), 4), "ABCD"},
      {TLinhaFixa::CampoTexto(QStringLiteral("MOD"), 6, QLatin1Char('?')), "MOD???"},
      {TLinhaFixa::CampoTexto(QString(), 3), "   "},
      {TLinhaFixa::CampoNumero(42, 6), "000042"},
      {TLinhaFixa::CampoNumero(1234567, 6), "123456"},
      {TLinhaFixa::CampoNumero(-5, 5), "-0005"},
      {TLinhaFixa::CampoNumero(0, 3), "000"},
      {TLinhaFixa::CampoValor(D("12.345"), 8), "00001235"},
      {TLinhaFixa::CampoValor(D("12.344"), 8), "00001234"},
      {TLinhaFixa::CampoValor(D("0"), 4), "0000"},
      {TLinhaFixa::CampoValor(D("1000000.5"), 13), "0000100000050"},
      {TLinhaFixa::CampoQuantidade(D("1.5"), 3), "0001500"},
      {TLinhaFixa::CampoQuantidade(D("2"), 0), "0000002"},
      {TLinhaFixa::CampoQuantidade(D("0.125"), 2), "0000013"},
  };
  for (const Caso& c : casos) EXPECT_EQ(c.obtido, QString::fromLatin1(c.esperado));
}

TEST(PafLinhaFixa, LinhaComDatasHorasEArquivoEmCp1252) {
  // Each call appends one field and the chain order is the column order. A null date still takes
  // its eight places, as blanks, so the fields after it keep their positions. The integer form of
  // Hora is zero-filled to six places, 123 becoming 000123.
  const QString linha = TLinhaFixa(QStringLiteral("R06"))
                            .Texto(QStringLiteral("AÇÃO"), 6)
                            .Data(QDate(2011, 3, 5))
                            .Hora(QTime(9, 5, 7))
                            .Hora(123)
                            .Data(QDate())
                            .Zeros(2)
                            .Brancos(1)
                            .Linha();
  EXPECT_EQ(linha, QString::fromUtf8("R06AÇÃO  20110305090507000123        00 "));
  QTemporaryDir dir;
  const QString arq = dir.filePath(QStringLiteral("a.txt"));
  GravaLinhasFixas(arq, {QStringLiteral("AÇ"), QStringLiteral("B")});
  QFile f(arq);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Compared as raw bytes: Ç has to be the single byte C7, and the last line also ends in CR LF.
  EXPECT_EQ(f.readAll(), QByteArray("A\xC7\r\nB\r\n"));
}

TItemCF Item(const char* total, const char* aliquota = "18", quint8 situacao = TItemCF::Tributado) {
  TItemCF i;
  i.total = D(total);
  i.aliquota = D(aliquota);
  i.situacao = situacao;
  return i;
}

TEST(PafCupomDados, RateioDoDescontoEICMS) {
  struct Caso {
    QList<const char*> totais;
    const char* desconto;
    QList<const char*> esperados;
  };
  // Each item loses its share rounded to cents, and the cents left over go to the first item. With
  // 10, 10, 10 and a discount of 1 each share is 0.33, which sums to 0.99, so the first item gives
  // up 0.34 and ends at 9.66.
  const QList<Caso> casos{
      {{"10", "20"}, "1", {"9.67", "19.33"}},
      {{"10", "10", "10"}, "1", {"9.66", "9.67", "9.67"}},
      {{"5", "30", "30"}, "0.65", {"4.95", "29.70", "29.70"}},
      {{"7"}, "0", {"7"}},
  };
  for (const Caso& c : casos) {
    TInfoCF cf;
    cf.desconto = D(c.desconto);
    for (const char* t : c.totais) cf.AdicionaItem(Item(t));
    cf.RateiaDesconto();
    ASSERT_EQ(cf.QtdItens(), c.esperados.size());
    for (int n = 0; n < cf.QtdItens(); ++n) {
      // The total is overwritten with the net value, and the base and the tax come from that net
      // value: 9.67 at 18% is 1.7406, so 1.74.
      EXPECT_EQ(cf.Item(n).total, D(c.esperados[n])) << n;
      EXPECT_EQ(cf.Item(n).baseICMS, cf.Item(n).total);
      EXPECT_EQ(cf.Item(n).vlrICMS, cf.Item(n).total.Percentual(D("18")).Arredonda(2));
    }
  }
  // Substitution, exempt and not taxed items carry no ICMS.
  TInfoCF cf;
  // The situation decides, not the rate: this item carries 18% and still ends with no tax.
  cf.AdicionaItem(Item("10", "18", TItemCF::Substituicao));
  cf.AdicionaItem(Item("10", "0", TItemCF::NaoTributado));
  cf.AdicionaItem(Item("10", "7", TItemCF::Tributado));
  cf.RateiaDesconto();
  EXPECT_TRUE(cf.Item(0).vlrICMS.Zero());
  EXPECT_TRUE(cf.Item(1).baseICMS.Zero());
  EXPECT_EQ(cf.Item(2).vlrICMS, D("0.70"));
  EXPECT_EQ(cf.totalItens, D("30"));
}

// Without the point of sale the modules answer as absent.
TEST(PafCupomDados, ModulosAusentes) {
  // Absence shows differently per call: an empty list after loading a period, an exception for a
  // single coupon, a status for the capture and -1 for the tax lookup.
  TdmInfoCF cf;
  cf.CarregaPeriodo(1, 0, QDate(2011, 3, 1), QDate(2011, 3, 31));
  EXPECT_TRUE(cf.Cupons().isEmpty());
  EXPECT_THROW(cf.InfoCupom(1), Exception);
  TdmReducaoZ z;
  EXPECT_EQ(z.CapturaReducaoZ({}, {}, false).situacao, TResultadoCapturaZ::SemModulo);
  EXPECT_EQ(z.achaTributacao(1, QStringLiteral("T"), D("18"), D("18"), true), -1);
}

}  // namespace linhaFixa_test
