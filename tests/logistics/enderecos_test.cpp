// Storage addresses (both engines): the free capacity of an address by
// product maximum, volume, weight and pallet; the candidate addresses and
// their order; the refusals of one typed address.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSEnderecos.h"
#include "tests/logistics/WmsTest.h"

namespace enderecos_test {

// Checks how the address module measures free room, which addresses it offers and when it refuses
// one. The tests write addresses, stock and listing rows through the fixture's helpers, then ask
// Wms().Enderecos() and compare the full answer: a quantity, an ordered list of codes, or a
// refusal text that is empty when the address is accepted. Expected quantities go from text
// through D to num::Decimal, so they are compared as decimals rather than doubles; D dereferences
// the parse result, so its text has to be a valid number.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

class WmsEnderecos : public WmsTest {};

TEST_P(WmsEnderecos, Capacidade) {
  // These two values feed the volume and weight cases: 10 of M3MAX / 0.1 holds 100 units, less 20
  // in stock leaves 80; 100 of PESOMAX / 2 holds 50 and leaves 30. With both limits the smaller
  // wins: 50 / 2 - 20 = 5.
  Exec(QStringLiteral("UPDATE TGFPRO SET M3 = 0.1, PESOBRUTO = 2 WHERE CODPROD = 1"));
  // LASTRO x CAMADAS gives a pallet of 20 units, so 8 in stock leave 12.
  Produto(5, {{"UTILIZAWMS", "S"}, {"CODVOL", "UN"}, {"LASTRO", 5}, {"CAMADAS", 4}});
  // The product maximum of 50 less 20 in stock leaves 30 UN. Asked in CX, a box of 12, that is
  // 2.5; with CX as the storage unit it is cut to 2 whole boxes, answered as 24 UN. Stock of 60
  // over a maximum of 50 gives 0, not a negative number.
  const struct {
    const char* caso;
    int codEnd, codProd;
    QVariantMap endereco;
    double estoque;
    double maxProduto;
    const char* unidade;
    const char* unidArmaz;
    const char* esperado;  // nullptr: no limits
  } casos[] = {
      {"máximo do produto", 201, 1, {}, 20, 50, "UN", "", "30"},
      {"máximo do produto em caixas", 202, 1, {}, 20, 50, "CX", "", "2.5"},
      {"máximo cortado em caixas inteiras", 203, 1, {}, 20, 50, "UN", "CX", "24"},
      {"máximo já ocupado", 204, 1, {}, 60, 50, "UN", "", "0"},
      {"volume", 205, 1, {{"M3MAX", 10}}, 20, 0, "UN", "", "80"},
      {"peso", 206, 1, {{"PESOMAX", 100}}, 20, 0, "UN", "", "30"},
      {"o menor de volume e peso", 207, 1, {{"M3MAX", 10}, {"PESOMAX", 50}}, 20, 0, "UN", "", "5"},
      {"palete", 208, 5, {}, 8, 0, "UN", "", "12"},
      {"palete no picking não conta", 209, 5, {{"PICKING", "S"}}, 8, 0, "UN", "", nullptr},
      {"sem limites", 210, 1, {}, 20, 0, "UN", "", nullptr},
  };
  // Each case has its own address, so stock and limits of one never count in another.
  for (const auto& c : casos) {
    Endereco(c.codEnd, qPrintable(QStringLiteral("01.K%1").arg(c.codEnd)), c.endereco);
    if (c.estoque != 0) Estoque(c.codEnd, c.codProd, "UN", c.estoque);
    // Zero means no product maximum: no TGWEXP row is written and the other limits decide.
    if (c.maxProduto != 0)
      Insere(QStringLiteral("TGWEXP"),
             {{"CODEND", c.codEnd}, {"CODPROD", c.codProd}, {"CODVOL", "UN"}, {"ESTMAXVOLPAD", c.maxProduto}});
    const auto livre = Wms().Enderecos().CapacidadeLivre(c.codEnd, c.codProd, QString::fromLatin1(c.unidade),
                                                         QString::fromLatin1(c.unidArmaz));
    // No limit at all is an empty optional, which differs from a capacity of 0; the continue keeps
    // it from being dereferenced below.
    if (!c.esperado) {
      EXPECT_FALSE(livre.has_value()) << c.caso;
      continue;
    }
    ASSERT_TRUE(livre.has_value()) << c.caso;
    EXPECT_EQ(*livre, D(c.esperado)) << c.caso << ": " << livre->Texto().toStdString();
  }
  // What the run already planned into the address counts too.
  Wms().Enderecos().AdicionaEstoquePlanejado(QStringLiteral("E"), 206, 1, QString(), QStringLiteral("UN"), D("5"), 0);
  // 100 / 2 - 20 in stock - 5 planned = 25.
  EXPECT_EQ(*Wms().Enderecos().CapacidadeLivre(206, 1, QStringLiteral("UN")), D("25"));
  // Removing the same quantity under the same key restores the 30 and leaves no entry behind in
  // the planned list.
  Wms().Enderecos().RemoveEstoquePlanejado(QStringLiteral("E"), 206, 1, QString(), QStringLiteral("UN"), D("5"));
  EXPECT_EQ(*Wms().Enderecos().CapacidadeLivre(206, 1, QStringLiteral("UN")), D("30"));
  EXPECT_TRUE(Wms().Enderecos().EstoquePlanejadoUnidade().isEmpty());
}

TEST_P(WmsEnderecos, CandidatosEOrdem) {
  // ORDEM 5 is the highest here, so 210 can come first only because it is a picking address.
  Endereco(210, "01.B1", {{"PICKING", "S"}, {"ORDEM", 5}});
  Endereco(211, "01.B2", {{"ORDEM", 1}});
  Endereco(212, "01.B3", {{"ORDEM", 2}});
  Endereco(213, "01.B4", {{"ORDEM", 3}, {"MULTIPROD", "S"}});
  Endereco(214, "01.B5", {{"ORDEM", 1}, {"BLOQUEADO", "S"}});
  Endereco(215, "01.B6", {{"ORDEM", 1}, {"PROIBIRPRODUTO", "N"}});
  Endereco(216, "02.C1", {{"ORDEM", 1}});
  Endereco(217, "01.B7", {{"ORDEM", 1}, {"ANALITICO", "N"}});
  Endereco(218, "01.B8", {{"ORDEM", 2}});
  Endereco(219, "01.B9", {{"ORDEM", 1}, {"PROIBIRGRUPO", "N"}});
  Estoque(211, 1, "UN", 4);
  Estoque(212, 2, "UN", 4);
  Estoque(213, 2, "UN", 4, {{"CODEMP", 2}});
  // A stock row of another product with nothing in it: 218 has to count as an empty address.
  Estoque(218, 2, "UN", 0, {{"SAIDASPEND", 0}});
  TPedidoCandidatos p;
  p.CodEmp = 1;
  p.CodProd = 1;
  p.CodVol = QStringLiteral("UN");
  p.CodEndRaiz = 100;
  // Captures p by reference and calls Wms() on each run, so later changes to the request and a
  // renewed module both take effect.
  const auto lista = [&] {
    QList<int> r;
    for (const TEnderecoCandidato& c : Wms().Enderecos().EnderecosPermitidos(p)) r << c.CodEnd;
    return r;
  };
  // Picking first, then the address order; another product, a block, a
  // missing listing, another building and a synthetic address keep out; a
  // multi-product address and a zero stock row do not.
  EXPECT_EQ(lista(), (QList<int>{210, 211, 218, 213}));
  p.PermiteBloqueado = true;
  // 214 shares ORDEM 1 with 211 and comes right after it.
  EXPECT_EQ(lista(), (QList<int>{210, 211, 214, 218, 213}));
  p.PermiteBloqueado = false;
  p.Reabastecimento = true;
  EXPECT_EQ(lista(), QList<int>{});  // the picking address forbids products
  p.Reabastecimento = false;
  // Empty addresses first when asked.
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSPRIOENDVZARM'"));
  // The parameter was changed directly in the table, so the next list is asked of a new module.
  NovoModulo();
  // 218 moves ahead of 211 although its ORDEM is 2 against 1, because 211 holds 4 units; picking
  // still comes before both.
  EXPECT_EQ(lista(), (QList<int>{210, 218, 211, 213}));
  // A product with an exclusive address goes only there.
  Produto(3, {{"UTILIZAWMS", "S"}, {"CODVOL", "UN"}});
  // PROIBIRPRODUTO 'E' together with the TGWEXP row makes 220 exclusive to product 3.
  Endereco(220, "01.E1", {{"PROIBIRPRODUTO", "E"}});
  Insere(QStringLiteral("TGWEXP"), {{"CODEND", 220}, {"CODPROD", 3}, {"CODVOL", "UN"}});
  p.CodProd = 3;
  EXPECT_TRUE(Wms().Enderecos().ProdutoPossuiEnderecoExclusivo(3));
  EXPECT_EQ(lista(), QList<int>{220});
}

TEST_P(WmsEnderecos, RecusasDeUmEndereco) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'UTILIZALOCAL'"));
  // An UPDATE of a missing key changes no row and raises no error, so the parameter is inserted
  // when it isn't there. The reload below has to follow both statements.
  if (Conta(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'UTILIZALOCAL'")) == 0) ParamLogico("UTILIZALOCAL", "S");
  CarregarParamComerciais(true);
  Endereco(210, "01.B1", {{"PICKING", "S"}});
  Endereco(211, "01.B2");
  Endereco(212, "01.B3");
  Endereco(213, "01.B4", {{"MULTIPROD", "S"}});
  Endereco(215, "01.B6", {{"PROIBIRPRODUTO", "N"}});
  Endereco(216, "02.C1");
  Endereco(219, "01.B9");
  Endereco(221, "01.P1");
  Estoque(211, 1, "UN", 4, {{"DTREC", Dt(2026, 11, 1)}});
  Estoque(212, 2, "UN", 4);
  // One row serves two cases: company 2 makes the company check refuse, while product 2 is no
  // obstacle because the address is multi-product.
  Estoque(213, 2, "UN", 4, {{"CODEMP", 2}});
  Estoque(221, 1, "UN", 4, {{"IDPALETE", 77}});
  // Only product 9 is listed at 215, so product 1 is refused there; likewise 219 lists only local
  // 5 and refuses local 0.
  Insere(QStringLiteral("TGWEXP"), {{"CODEND", 215}, {"CODPROD", 9}, {"CODVOL", "UN"}});
  Insere(QStringLiteral("TGWEXL"), {{"CODEND", 219}, {"CODLOCAL", 5}});
  TdmWMSArmazem& w = Wms();
  const QString proibido = QString::fromUtf8("É proibido armazenar Estoque da Empresa: 1 no endereço informado.");
  // The checks run while this table is being built, so all rows and parameters must be in place
  // before it. The unit cases differ in cause: 210 is an empty picking address, 211 already holds
  // the product in UN.
  const struct {
    const char* caso;
    QString recusa;
    QString esperado;
  } casos[] = {
      {"fora do prédio", w.Enderecos().ValidaRaizEmpresa(216, 1),
       proibido + QString::fromUtf8("Prédio não configurado para esta empresa.")},
      {"no prédio", w.Enderecos().ValidaRaizEmpresa(211, 1), QString()},
      {"outra empresa", w.Enderecos().ValidaEmpresaEndereco(213, 1),
       proibido + QString::fromUtf8("Já existe outra empresa armazenada neste endereço.")},
      {"outro palete", w.Enderecos().ValidaPaleteEndereco(221, 78),
       QString::fromUtf8("É proibido armazenar o Estoque com ID de Palete: 78 no endereço informado.Já existe outro ID "
                         "de Palete armazenado neste endereço.")},
      {"o mesmo palete", w.Enderecos().ValidaPaleteEndereco(221, 77), QString()},
      {"outro produto", w.Enderecos().ValidaProdutoEndereco(212, 1),
       QString::fromUtf8("O endereço 01.B3 não é multi produto e já existe outro produto nele.")},
      {"produto não listado", w.Enderecos().ValidaProdutoEndereco(215, 1),
       QString::fromUtf8("Produto não pode ser armazenado no endereço informado.")},
      {"multiproduto", w.Enderecos().ValidaProdutoEndereco(213, 1), QString()},
      {"unidade no picking", w.Enderecos().ValidaUnidadeEndereco(210, 1, QStringLiteral("CX")),
       QString::fromUtf8("Endereço informado não permite armazenar na unidade indicada.")},
      {"unidade padrão no picking", w.Enderecos().ValidaUnidadeEndereco(210, 1, QStringLiteral("UN")), QString()},
      {"outra unidade ocupada", w.Enderecos().ValidaUnidadeEndereco(211, 1, QStringLiteral("CX")),
       QString::fromUtf8("Endereço informado não permite armazenar na unidade indicada.")},
      {"local", w.Enderecos().ValidaLocalEndereco(219, 0),
       QString::fromUtf8("Endereço informado não permite armazenar no local informado.")},
      {"local listado", w.Enderecos().ValidaLocalEndereco(219, 5), QString()},
      {"data de recebimento", w.Enderecos().ValidaDataRecEndereco(211, 1, Data(2026, 12, 1)),
       QString::fromUtf8("Endereço informado não permite armazenar produtos com esta data de recebimento.")},
      {"mesma data", w.Enderecos().ValidaDataRecEndereco(211, 1, Data(2026, 11, 1)), QString()},
  };
  for (const auto& c : casos) EXPECT_EQ(c.recusa, c.esperado) << c.caso;
}

DV_DB_TEST_SUITE(WmsEnderecos);

}  // namespace enderecos_test
