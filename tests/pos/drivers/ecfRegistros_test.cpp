// The driver's records: the tax-rate table and its lookups, the defaults of
// an item and a payment, the totals of a Z reduction.
#include <gtest/gtest.h>

#include "pos/drivers/ecfRegistros.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;
using dvtest::Utf8;

namespace {

// Checks the rules of the driver's record types with no printer or fixture: how rate codes are
// validated, stored and looked up, which values a new record starts with, and how Z totals are
// found. Tabela fills a rate table through Adiciona, so the order of its arguments gives the
// positions that the lookups return. D reads a decimal from text and dereferences the result
// unchecked, so it must be given a valid number.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

TAliquotas Tabela(std::initializer_list<const char*> codigos) {
  TAliquotas t;
  for (const char* c : codigos) t.Adiciona(QString::fromLatin1(c));
  return t;
}

TEST(EcfRegistros, TabelaDeAliquotas) {
  const QString formato = Utf8("Formato da Alíquota inválido\r\nEx.:T1800\r\nEx.:S0300");
  TAliquotas t;
  // A code is T or S and exactly four digits. The cases break this one way each: no letter, letter
  // out of place, too short, wrong letter, too long.
  for (const char* c : {"1800", "1T00", "T18", "X1800", "T18000"})
    EXPECT_EQ(MensagemDe([&] { t.Adiciona(QString::fromLatin1(c)); }), formato) << c;
  // A refused code leaves the table as it was.
  EXPECT_EQ(t.Quantidade(), 0);

  t = Tabela({"T1800", "T1200", "s0500"});
  // Positions count from 1, and "s0500" was stored in upper case, so S0500 is found at 3.
  EXPECT_EQ(t.Indice(QStringLiteral("T1800")), 1);
  EXPECT_EQ(t.Indice(QStringLiteral("S0500")), 3);
  EXPECT_TRUE(t.Existe(QStringLiteral("t1200")));
  EXPECT_EQ(MensagemDe([&] { t.Indice(QStringLiteral("T0700")); }), Utf8("Alíquota T0700 não cadastrada no ECF."));
  // The four digits are hundredths of a percent, so 0325 is 3.25. The letter may be left out, and
  // the code need not be in the table: S0325 was not added.
  EXPECT_EQ(t.Percentual(QStringLiteral("T1800")), D("18"));
  EXPECT_EQ(t.Percentual(QStringLiteral("0700")), D("7"));
  EXPECT_EQ(t.Percentual(QStringLiteral("S0325")), D("3.25"));

  t = Tabela({"T1800", "T1200", "T0500"});
  // Marking position 3 turns T0500 into S0500 in place. Positions outside 1 to the table's size
  // return false.
  EXPECT_TRUE(t.MarcaISS(3));
  EXPECT_EQ(t.Codigos(), (QStringList{QStringLiteral("T1800"), QStringLiteral("T1200"), QStringLiteral("S0500")}));
  EXPECT_FALSE(t.MarcaISS(4));
  EXPECT_FALSE(t.MarcaISS(0));
}

TEST(EcfRegistros, AliquotaAproximada) {
  const TAliquotas t = Tabela({"T1200", "T1800", "T0700", "S1000"});
  struct Caso {
    const char* pedida;
    const char* esperada;
  } casos[] = {{"T1500", "12"}, {"T1800", "18"}, {"T2500", "18"}, {"T0500", "0"}, {"S1200", "10"}, {"S0500", "0"}};
  // The result is the highest rate of the same letter that is not above the one asked for: T1500
  // gives 12 and S1200 gives 10. T0500 gives 0 because the lowest T rate is 7. The table is
  // unsorted, so position must not decide.
  for (const Caso& c : casos)
    EXPECT_EQ(t.AliquotaAproximada(QString::fromLatin1(c.pedida)), D(c.esperada)) << c.pedida;
}

TEST(EcfRegistros, ValoresIniciais) {
  TEcfItem item;
  EXPECT_TRUE(item.Desconto);
  EXPECT_EQ(item.TipoTributacao, 0);
  item.Codigo = QStringLiteral("1");
  item.Desconto = false;
  // Clearing restores the defaults and does not just zero the fields: Desconto goes back to true.
  item.Limpa();
  EXPECT_TRUE(item.Codigo.isEmpty());
  EXPECT_TRUE(item.Desconto);
  TEcfPagamento p;
  EXPECT_EQ(p.Parcelas, 1);
  EXPECT_EQ(p.DiasEntreParcelas, 30);
  EXPECT_FALSE(p.PrimeiraParcelaNoDia);
  TEcfParams params;
  EXPECT_TRUE(params.NotificaPoucoPapel);
  EXPECT_EQ(params.ViasTEF, 1);
  EXPECT_EQ(params.LinhasAvanco, 5);
  TEcfPagamentos lista;
  // Adiciona returns a zero-based index, unlike the rate table's positions.
  EXPECT_EQ(lista.Adiciona(std::make_unique<TEcfPagamento>()), 0);
  EXPECT_EQ(lista.Adiciona(std::make_unique<TEcfPagamento>()), 1);
  EXPECT_EQ(lista.Quantidade(), 2);
}

TEST(EcfRegistros, TotalizadoresDaReducao) {
  TRegistroZ z;
  z.AdicionaTotalizador(QStringLiteral("CANC"), D("1.5"));
  EXPECT_EQ(z.IndiceTotalizador(QStringLiteral("CANC")), 0);
  // This lookup tells upper from lower case, unlike the rate table, and gives -1 when nothing
  // matches.
  EXPECT_EQ(z.IndiceTotalizador(QStringLiteral("canc")), -1);
  EXPECT_EQ(z.Totalizadores[0].ValorOriginal, D("1.5"));
}

}  // namespace
