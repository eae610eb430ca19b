// One sale on a brand-1 printer over the simulated library: the texts the
// vendor functions get and the call log, against a log written by hand.
#include <QFile>

#include "platform/os/Codec.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/Fixtures.h"

namespace {

class EcfVendaBematech : public dvtest::EcfTeste {};

TEST_F(EcfVendaBematech, CupomDeUmItemEmDinheiro) {
  TEcfParams params;
  params.GravaLog = true;
  auto ecf = Cria(params);
  ecf->AbreCupom(QStringLiteral("123.456.789-09"), QStringLiteral("MARIA DA SILVA"), QStringLiteral("RUA A 10"));
  TEcfItem item;
  item.Codigo = QStringLiteral("7891000100103");
  item.Descricao = QStringLiteral("CAFE TORRADO 500G");
  item.Aliquota = num::Decimal::Inteiro(18);
  item.Quantidade = num::Decimal::Inteiro(2);
  item.ValorUnitario = *num::Decimal::DeTexto(QStringLiteral("3.456"));
  ecf->VendeItem(item);
  ecf->IniciaFechamentoCupom(1, 1, {});
  TEcfPagamentos pagamentos;
  auto p = std::make_unique<TEcfPagamento>();
  p->Descricao = QStringLiteral("DINHEIRO");
  p->Valor = *num::Decimal::DeTexto(QStringLiteral("6.92"));
  pagamentos.Adiciona(std::move(p));
  ecf->EfetuaPagamentos(pagamentos);
  ecf->TerminaFechamentoCupom({QStringLiteral("Obrigado, volte sempre")});

  // What the library got: the item at the rate programmed in position 2.
  const auto* venda = Ultima(QStringLiteral("Bematech_FI_VendeItemDepartamento"));
  ASSERT_NE(venda, nullptr);
  EXPECT_EQ(venda->textos, (QStringList{QStringLiteral("7891000100103"), QStringLiteral("CAFE TORRADO 500G"),
                                        QStringLiteral("02"), QStringLiteral("3460"), QStringLiteral("2000"),
                                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
                                        QStringLiteral("UN")}));
  const auto* pagamento = Ultima(QStringLiteral("Bematech_FI_EfetuaFormaPagamento"));
  ASSERT_NE(pagamento, nullptr);
  EXPECT_EQ(pagamento->textos, (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("6,92")}));
  // The payment carries the printer's counters once printed.
  EXPECT_EQ(pagamentos.Pagamento(0).COO, 1);
  EXPECT_EQ(pagamentos.Pagamento(0).CRZ, 1);
  EXPECT_EQ(pagamentos.Pagamento(0).Data, QDate(2024, 2, 1));
  EXPECT_EQ(sim.GrandeTotal, *num::Decimal::DeTexto(QStringLiteral("6.92")));

  // The log, byte for byte; the customer's document, name and address masked.
  ecf.reset();
  QFile log(QDir(Programa()).filePath(QStringLiteral("LogBematech.TXT")));
  QFile esperado(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/venda_bematech.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  ASSERT_TRUE(esperado.open(QIODevice::ReadOnly));
  EXPECT_EQ(os::FromCp1252(log.readAll()), os::FromCp1252(esperado.readAll()));
  // Only its owner reads the log.
  EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(EcfVendaBematech, FimDePapelInterrompeAVenda) {
  auto ecf = Cria();
  ecf->AbreCupom(QString(), QString(), QString());
  sim.ST1 = 0x80 | 0x02;  // paper end, with other bits set
  TEcfItem item;
  item.Codigo = QStringLiteral("1");
  item.Descricao = QStringLiteral("ITEM");
  item.TipoTributacao = 3;
  item.Quantidade = num::Decimal::Inteiro(1);
  item.ValorUnitario = num::Decimal::Inteiro(1);
  try {
    ecf->VendeItem(item);
    FAIL() << "paper end not raised";
  } catch (const EComunicationErrorEcf& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("BIT 7 - Fim de Papel"));
  }
}

}  // namespace
