// The same sale on each brand's driver over its simulated library: the texts
// the vendor functions get, and each brand's call log against a log written
// by hand.
#include <QFile>

#include "platform/devices/DarumaSimulada.h"
#include "platform/devices/ElginSimulada.h"
#include "platform/devices/FiscNetSimulada.h"
#include "platform/devices/SwedaSimulada.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfDaruma.h"
#include "pos/drivers/ecfElgin.h"
#include "pos/drivers/ecfFiscNET.h"
#include "pos/drivers/ecfSweda.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/Fixtures.h"

namespace ecfVendaMarcas_test {

// Runs one identical sale through the driver of each brand and compares what reaches the simulated
// library, and the log left behind, with fixed expectations. Each test sets the brand and model in
// `sim`, writes the settings that the brand needs, builds the driver with ComLog and calls Venda.
// The driver must be destroyed before ComparaLog reads its file. Differences between the tests are
// therefore differences in how each brand formats the same data: code, rate, price, quantity and
// payment.
class EcfVendaMarcas : public dvtest::EcfTeste {
 protected:
  // One item of 2 x 3.456 at 18 %, paid with 6.92 in cash.
  static void Venda(TEcf& ecf) {
    // The steps follow the order of a receipt: open, sell, start the closing, pay, end. Customer
    // data is given so that the log comparison also covers how it is written.
    ecf.AbreCupom(QStringLiteral("123.456.789-09"), QStringLiteral("MARIA DA SILVA"), QStringLiteral("RUA A 10"));
    TEcfItem item;
    item.Codigo = QStringLiteral("7891000100103");
    item.Descricao = QStringLiteral("CAFE TORRADO 500G");
    item.Aliquota = num::Decimal::Inteiro(18);
    item.Quantidade = num::Decimal::Inteiro(2);
    // Three decimals on purpose: the drivers send the price rounded to 3.46, and 2 x 3.46 is the
    // 6.92 paid below. Unrounded, the total would be 6.912.
    item.ValorUnitario = *num::Decimal::DeTexto(QStringLiteral("3.456"));
    ecf.VendeItem(item);
    ecf.IniciaFechamentoCupom(1, 1, {});
    TEcfPagamentos pagamentos;
    auto p = std::make_unique<TEcfPagamento>();
    p->Descricao = QStringLiteral("DINHEIRO");
    p->Valor = *num::Decimal::DeTexto(QStringLiteral("6.92"));
    // The list takes ownership of the payment, so `p` is empty after this line.
    pagamentos.Adiciona(std::move(p));
    ecf.EfetuaPagamentos(pagamentos);
    ecf.TerminaFechamentoCupom({QStringLiteral("Obrigado, volte sempre")});
  }
  // The driver's log after it is gone, against the golden file, and readable
  // by its owner only.
  // `pasta` (the test's own folder), when given, is written "<cmd>/" in the
  // golden file.
  void ComparaLog(const QString& nomeLog, const QString& golden, const QString& pasta = {}) {
    QFile log(QDir(Programa()).filePath(nomeLog));
    QFile esperado(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/") + golden));
    // A failed assert leaves this helper but not the test that called it.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    ASSERT_TRUE(esperado.open(QIODevice::ReadOnly));
    // Both files are decoded from code page 1252 before comparing, so accented letters are
    // compared as characters.
    QString texto = os::FromCp1252(log.readAll());
    if (!pasta.isEmpty()) texto.replace(pasta, QStringLiteral("<cmd>/"));
    EXPECT_EQ(texto, os::FromCp1252(esperado.readAll()));
    // The mask keeps the group and other read bits, and the result must be empty; the owner's bits
    // are not looked at.
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  }
  QStringList Textos(const QString& funcao) const {
    const auto* c = Ultima(funcao);
    return c ? c->textos : QStringList{QStringLiteral("<não chamada>")};
  }
  // Turns logging on, which gives ComparaLog a file to open.
  static TEcfParams ComLog() {
    TEcfParams p;
    p.GravaLog = true;
    return p;
  }
};

TEST_F(EcfVendaMarcas, Marca1) {
  auto ecf = Cria(ComLog());
  Venda(*ecf);
  // The driver sends "Dinheiro" although the sale says "DINHEIRO", and writes the amount with a
  // decimal comma.
  EXPECT_EQ(Textos(QStringLiteral("Bematech_FI_EfetuaFormaPagamento")),
            (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("6,92")}));
  // Destroys the driver first, so that the log is complete when it is read.
  ecf.reset();
  ComparaLog(QStringLiteral("LogBematech.TXT"), QStringLiteral("venda_bematech.log"));
}

TEST_F(EcfVendaMarcas, Marca2) {
  sim.Marca = QStringLiteral("ELGIN");
  sim.Modelo = QStringLiteral("ELGIN FIT");
  // The command folder must be on disk before the driver is built on the next lines.
  os::IniFile(QDir(Sistema()).filePath(QStringLiteral("ELGIN.INI")))
      .WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), Comandos());
  auto ecf = std::make_unique<TEcfElgin>(ComLog(), Ambiente(dispositivos::CriaElginSimulada(sim)));
  Venda(*ecf);
  // A call under another prefix would mean that this driver had reached for another brand's
  // function.
  for (const QString& nome : sim.NomesChamados()) EXPECT_TRUE(nome.startsWith(u"Elgin_")) << nome.toStdString();
  // The code as 14 digits, quantity and price with the fixed ",".
  EXPECT_EQ(Textos(QStringLiteral("Elgin_VendeItemDepartamento")),
            (QStringList{QStringLiteral("07891000100103"), QStringLiteral("CAFE TORRADO 500G"), QStringLiteral("02"),
                         QStringLiteral("3,460"), QStringLiteral("2,000"), QStringLiteral("0"), QStringLiteral("0"),
                         QStringLiteral("00"), QStringLiteral("UN")}));
  EXPECT_EQ(Textos(QStringLiteral("Elgin_EfetuaFormaPagamentoMFD")),
            (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("6,92"), QStringLiteral("01"), QString()}));
  // The simulated printer adds up the sale from the texts it got, so 6.92 confirms that price and
  // quantity were understood as sent.
  EXPECT_EQ(sim.GrandeTotal, *num::Decimal::DeTexto(QStringLiteral("6.92")));
  // A short code and an exempt service: the item table of the brand's own
  // tests ("00000000000123", "IS").
  ecf.reset();
  ComparaLog(QStringLiteral("LogElgin.TXT"), QStringLiteral("venda_elgin.log"));
}

TEST_F(EcfVendaMarcas, Marca4) {
  sim.Marca = QStringLiteral("SWEDA");
  sim.Modelo = QStringLiteral("IF ST200");
  os::IniFile(QDir(Sistema()).filePath(QStringLiteral("SWC.INI")))
      .WriteString(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), Comandos());
  auto ecf = std::make_unique<TEcfSweda>(ComLog(), Ambiente(dispositivos::CriaSwedaSimulada(sim)));
  Venda(*ecf);
  // Every call under the brand's names.
  for (const QString& nome : sim.NomesChamados()) EXPECT_TRUE(nome.startsWith(u"ECF_")) << nome.toStdString();
  // Here price and quantity carry no separator: 3460 is 3.460 and 2000 is 2.000. The code stays at
  // 13 digits, unlike in brands 2 and 6.
  EXPECT_EQ(Textos(QStringLiteral("ECF_VendeItemDepartamento")),
            (QStringList{QStringLiteral("7891000100103"), QStringLiteral("CAFE TORRADO 500G"), QStringLiteral("02"),
                         QStringLiteral("3460"), QStringLiteral("2000"), QStringLiteral("0"), QStringLiteral("0"),
                         QStringLiteral("1"), QStringLiteral("UN")}));
  EXPECT_EQ(Textos(QStringLiteral("ECF_EfetuaFormaPagamento")),
            (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("6,92")}));
  EXPECT_EQ(sim.GrandeTotal, *num::Decimal::DeTexto(QStringLiteral("6.92")));
  ecf.reset();
  ComparaLog(QStringLiteral("LogSweda.TXT"), QStringLiteral("venda_sweda.log"));
}

TEST_F(EcfVendaMarcas, Marca5) {
  const QString secao = QStringLiteral("ECF");
  // Clears station settings that could have been left by another test and would change how this
  // driver starts.
  for (const char* k : {"Porta", "MFD", "ConfigRede", "CupomAdicional"})
    os::SettingsStore::DeleteValue(secao, QString::fromLatin1(k));
  os::SettingsStore::WriteString(secao, QStringLiteral("Path"), Comandos());
  sim.Marca = QStringLiteral("DARUMA");
  sim.Modelo = QStringLiteral("FS2100");
  auto ecf = std::make_unique<TEcfDaruma>(ComLog(), Ambiente(dispositivos::CriaDarumaSimulada(sim)));
  // The constructor has already used the folder, so the setting can go now and does not leak into
  // other tests, even if a later check fails.
  os::SettingsStore::DeleteValue(secao, QStringLiteral("Path"));
  Venda(*ecf);
  // This brand marks its functions with a suffix, where the others tested here use a prefix or
  // plain names.
  for (const QString& nome : sim.NomesChamados())
    EXPECT_TRUE(nome.endsWith(u"_Daruma")) << nome.toStdString();
  // The sale by "iCFVender": rate position, quantity and price with ",",
  // discount kind "D$" and value "0", code, unit, description.
  EXPECT_EQ(Textos(QStringLiteral("iCFVender_ECF_Daruma")),
            (QStringList{QStringLiteral("02"), QStringLiteral("2,000"), QStringLiteral("3,460"), QStringLiteral("D$"),
                         QStringLiteral("0"), QStringLiteral("7891000100103"), QStringLiteral("UN"),
                         QStringLiteral("CAFE TORRADO 500G")}));
  EXPECT_EQ(Textos(QStringLiteral("iCFEfetuarPagamentoFormatado_ECF_Daruma")),
            (QStringList{QStringLiteral("Dinheiro"), QStringLiteral("6,92")}));
  // The promotional text goes as one string in which the line ends with a carriage return and a
  // line feed.
  EXPECT_EQ(Textos(QStringLiteral("iCFEncerrar_ECF_Daruma")),
            (QStringList{QStringLiteral("0"), QStringLiteral("Obrigado, volte sempre\r\n")}));
  EXPECT_EQ(sim.GrandeTotal, *num::Decimal::DeTexto(QStringLiteral("6.92")));
  ecf.reset();
  // This log contains the command folder, which belongs to the running test, so it is passed on to
  // be replaced before the comparison.
  ComparaLog(QStringLiteral("LogDaruma.TXT"), QStringLiteral("venda_daruma.log"), Comandos());
}

TEST_F(EcfVendaMarcas, Marca6) {
  const QString secao = QStringLiteral("ECF");
  for (const char* k : {"Emulador", "Rede", "Servidor"}) os::SettingsStore::DeleteValue(secao, QString::fromLatin1(k));
  os::SettingsStore::WriteString(secao, QStringLiteral("Path"), Comandos());
  sim.Marca = QStringLiteral("URANO");
  sim.Modelo = QStringLiteral("URANO/1FIT LOGGER");
  // Puts 18 % in the first position, so the sale below must send 00. With the fixture's own table
  // the other brands find the same rate in position 2.
  sim.Aliquotas = {QStringLiteral("T1800"), QStringLiteral("T1200")};
  TEcfParams params = ComLog();
  params.Porta = QStringLiteral("COM2");
  auto ecf = std::make_unique<TEcfFiscNET>(params, Ambiente(dispositivos::CriaFiscNetSimulada(sim)));
  os::SettingsStore::DeleteValue(secao, QStringLiteral("Path"));
  // With the emulator setting cleared, the start command gets the port from the parameters.
  EXPECT_EQ(Textos(QStringLiteral("DLLG2_IniciaDriver")), QStringList{QStringLiteral("COM2")});
  Venda(*ecf);
  // The rate's table position minus one; the code as 14 digits; cash by its code.
  EXPECT_EQ(Textos(QStringLiteral("VendeItem")),
            (QStringList{QStringLiteral("CodAliquota=00"), QStringLiteral("CodProduto=07891000100103"),
                         QStringLiteral("NomeProduto=CAFE TORRADO 500G"), QStringLiteral("PrecoUnitario=3,460"),
                         QStringLiteral("Quantidade=2,000"), QStringLiteral("Unidade=UN")}));
  EXPECT_EQ(Textos(QStringLiteral("PagaCupom")), (QStringList{QStringLiteral("CodMeioPagamento=-2"), QStringLiteral("Valor=6,92")}));
  EXPECT_EQ(Textos(QStringLiteral("EncerraDocumento")),
            QStringList{QStringLiteral("TextoPromocional=Obrigado, volte sempre")});
  EXPECT_EQ(sim.GrandeTotal, *num::Decimal::DeTexto(QStringLiteral("6.92")));
  // Five report lines go as line 1, lines 2 to 4 and line 5.
  QStringList linhas;
  for (int i = 1; i <= 5; ++i) linhas << QStringLiteral("Linha %1").arg(i);
  // Marks where the sale's calls end, so the pieces collected below come from the report alone.
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_TRUE(ecf->RelatorioGerencial(linhas));
  QStringList pecas;
  for (qsizetype i = antes; i < sim.Chamadas.size(); ++i)
    if (sim.Chamadas[i].funcao == u"ImprimeTexto") pecas << sim.Chamadas[i].textos.value(0).mid(11).simplified();
  EXPECT_EQ(pecas, (QStringList{QStringLiteral("Linha 1"), QStringLiteral("Linha 2 Linha 3 Linha 4"),
                                QStringLiteral("Linha 5")}));
  ecf.reset();
  ComparaLog(QStringLiteral("LogFiscNet.TXT"), QStringLiteral("venda_fiscnet.log"));
}

}  // namespace ecfVendaMarcas_test
