// The brand-6 driver over its simulated library: the returns text, the
// error and indicator texts, the tax codes, the management reports and the
// checks that must not let a refused command pass.
#include <QFile>

#include "platform/devices/FiscNetSimulada.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfFiscNet.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

namespace ecfFiscNet_test {

using dvtest::Utf8;

// Drives TEcfFiscNet against a simulated printer library and checks what the driver sends and how
// it reports refusals. The state shared with the driver is `sim`: a test sets its model, rates,
// indicators or programmed return codes there, calls the driver, then reads the recorded calls and
// their texts. Station settings and the printer model must be in place before CriaFiscNet, since
// the constructor acts on them. Return codes and indicators may be set later, because the running
// driver still sees changes made to `sim`.
class EcfFiscNet : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    // Settings live outside the fixture object, so a value left by an earlier test would change
    // how the next driver starts.
    for (const char* k : {"Emulador", "Rede", "Servidor", "RegistradorGRG"})
      os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Path"), Comandos());
    sim.Marca = QStringLiteral("URANO");
    sim.Modelo = QStringLiteral("URANO/1FIT LOGGER");
    sim.NumeroSerie = QStringLiteral("UR0912BR00000040517");
    // The order counts: T1800 is the first rate and S0500 the second, which the driver sends as
    // codes 00 and 01.
    sim.Aliquotas = {QStringLiteral("T1800"), QStringLiteral("S0500")};
  }
  void TearDown() override {
    for (const char* k : {"Path", "RegistradorGRG"}) os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
  }
  std::unique_ptr<TEcfFiscNet> CriaFiscNet() {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaFiscNetSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    // Waits are recorded in `sonos` instead of being slept through, and the clock below is fixed,
    // so the result does not depend on when the test runs.
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    TEcfParams p;
    p.Porta = QStringLiteral("COM1");
    return std::make_unique<TEcfFiscNet>(p, std::move(a));
  }
  // Builds a sellable item with a numeric code, which the driver requires, and a description with
  // double quotes, which it must strip. The rate is a whole percentage, so 18 stands for 18 %.
  static TEcfItem Item(quint8 tributacao, bool servico, int aliquota) {
    TEcfItem item;
    item.Codigo = QStringLiteral("123");
    item.Descricao = QStringLiteral("SERVICO \"A\"");
    item.TipoTributacao = tributacao;
    item.ServicoISS = servico;
    item.Aliquota = num::Decimal::Inteiro(aliquota);
    item.Quantidade = num::Decimal::Inteiro(1);
    item.ValorUnitario = num::Decimal::Inteiro(10);
    return item;
  }
  QStringList Textos(const QString& comando) const {
    const auto* c = Ultima(comando);
    // A call that was not made gives a marker text, so the comparison fails with a readable
    // message instead of dereferencing a null pointer.
    return c ? c->textos : QStringList{QStringLiteral("<não chamado>")};
  }
};

TEST(EcfFiscNetRetornos, SeparaNosBrancosForaDasAspas) {
  const struct {
    const char* texto;
    QStringList linhas;
  } casos[] = {
      {"ValorInteiro=12", {QStringLiteral("ValorInteiro=12")}},
      {"NomeMeioPagamento=\"Cartao Credito\" PermiteVinculado=Y",
       {QStringLiteral("NomeMeioPagamento=Cartao Credito"), QStringLiteral("PermiteVinculado=Y")}},
      {"ValorTexto=\"A #1\"  ValorInteiro=#7#", {QStringLiteral("ValorTexto=A #1"), QStringLiteral("ValorInteiro=7")}},
      {"", {}},
  };
  // Quotes are dropped but protect what they hold: "A #1" keeps its blank and its #, while #7#
  // outside quotes becomes 7. Two blanks in a row give no empty entry, and an empty text gives an
  // empty list.
  for (const auto& c : casos) EXPECT_EQ(TEcfFiscNet::SeparaRetornos(QString::fromUtf8(c.texto)), c.linhas) << c.texto;
}

TEST_F(EcfFiscNet, CodigosDeTributacaoPorPosicaoEFixos) {
  auto ecf = CriaFiscNet();
  const struct {
    quint8 tributacao;
    bool servico;
    int aliquota;
    // Type 0 looks the rate up and sends its position less one: 18 % is first, so 00, and 5 % as a
    // service is second, so 01. Types 1 to 3 send a fixed negative code that ignores the rate, and
    // the service form is 9 lower, as in -3 and -12.
    const char* codigo;
  } casos[] = {{0, false, 18, "00"}, {0, true, 5, "01"},  {1, false, 0, "-3"}, {1, true, 0, "-12"},
               {2, false, 0, "-2"},  {2, true, 0, "-11"}, {3, false, 0, "-4"}, {3, true, 0, "-13"}};
  for (const auto& c : casos) {
    TEcfItem item = Item(c.tributacao, c.servico, c.aliquota);
    ecf->VendeItem(item);
    EXPECT_EQ(Textos(QStringLiteral("VendeItem")).value(0), QStringLiteral("CodAliquota=") + QString::fromLatin1(c.codigo));
  }
  // The description goes without its double quotes; a code that is no
  // number is refused before anything is sent.
  EXPECT_EQ(Textos(QStringLiteral("VendeItem")).value(2), QStringLiteral("NomeProduto=SERVICO A"));
  TEcfItem letras = Item(1, false, 0);
  letras.Codigo = QStringLiteral("AB12");
  // The count is taken before the refused sale; an equal count afterwards proves that the check
  // comes before any call to the library.
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->VendeItem(letras); }).startsWith(Utf8("Código do item AB12")));
  EXPECT_EQ(sim.Chamadas.size(), antes);
}

TEST_F(EcfFiscNet, ErroDaImpressoraEIndicadores) {
  auto ecf = CriaFiscNet();
  sim.Programa(QStringLiteral("PagaCupom"), 8017);
  TEcfPagamentos pagamentos;
  auto p = std::make_unique<TEcfPagamento>();
  p->Descricao = QStringLiteral("dinheiro");
  p->Valor = num::Decimal::Inteiro(5);
  pagamentos.Adiciona(std::move(p));
  EXPECT_EQ(dvtest::MensagemDe([&] { ecf->EfetuaPagamentos(pagamentos); }),
            Utf8("8017-ErroCMDTotalPagoInferior\nComando PagaCupom recusado pela impressora simulada.\n"
                 "Total pago inferior ao total do cupom."));
  // The refused command is still in the record, and the lower-case "dinheiro" was recognised as
  // cash and sent as -2.
  EXPECT_EQ(Textos(QStringLiteral("PagaCupom")).value(0), QStringLiteral("CodMeioPagamento=-2"));

  // Day closed and no paper: two lines, each after a line feed, before any command.
  sim.Indices.insert(QStringLiteral("Indicadores"), QStringLiteral("288"));
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_EQ(dvtest::MensagemDe([&] { ecf->LeituraX(); }), Utf8("\nDia Fechado\nSem Papel"));
  // The driver may query the printer to learn its state, so the test looks for the report command
  // itself among the new calls rather than expecting no calls.
  for (qsizetype i = antes; i < sim.Chamadas.size(); ++i) EXPECT_NE(sim.Chamadas[i].funcao, QStringLiteral("EmiteLeituraX"));

  // Error 11010 and a printer out of reach are communication failures.
  sim.Indices.remove(QStringLiteral("Indicadores"));
  // With the indicators gone LeituraX gets as far as its command, so the exception comes from the
  // programmed return and not from the state check.
  sim.Programa(QStringLiteral("EmiteLeituraX"), 11010);
  EXPECT_THROW(ecf->LeituraX(), EComunicationErrorEcf);
  sim.Programa(QStringLiteral("AbreGaveta"), -1);
  EXPECT_THROW(ecf->AcionaGaveta(), EComunicationErrorEcf);
}

TEST_F(EcfFiscNet, RecusasQueNaoPassamEmSilencio) {
  auto ecf = CriaFiscNet();
  // A refused Z reduction raises.
  sim.Programa(QStringLiteral("EmiteReducaoZ"), 1500);
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->ReducaoZ(); }).startsWith(QStringLiteral("1500-")));
  // The reduction counter has not moved, so the refusal was not taken for a reduction that was
  // done.
  EXPECT_EQ(sim.CRZ, 0);
  // A refused item discount raises.
  TEcfItem item = Item(0, false, 18);
  // An item's adjustment is a discount by default, so 1 goes out as a negative surcharge, "-1,00",
  // in a second command after the sale. That second return must be checked too.
  item.ValorAjuste = num::Decimal::Inteiro(1);
  sim.Programa(QStringLiteral("AcresceItemFiscal"), 1600);
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->VendeItem(item); }).startsWith(QStringLiteral("1600-")));
  EXPECT_EQ(Textos(QStringLiteral("AcresceItemFiscal")),
            (QStringList{QStringLiteral("Cancelar=FALSE"), QStringLiteral("ValorAcrescimo=-1,00")}));
  // The management-report counter only from the register the station names.
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->ContadorRelatoriosGerenciais(); }).contains(QStringLiteral("RegistradorGRG")));
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("RegistradorGRG"), QStringLiteral("GRG"));
  sim.GRG = 4;
  // The two counters differ on purpose: a driver that read CDC instead of the register named in
  // the setting would answer 9, not 4.
  sim.CDC = 9;
  EXPECT_EQ(ecf->ContadorRelatoriosGerenciais(), QStringLiteral("4"));
}

TEST_F(EcfFiscNet, RelatorioNomeadoEAchado) {
  auto ecf = CriaFiscNet();
  // Zero is a valid index and -1 means not found, so a caller must not treat 0 as a missing
  // report.
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Meios Pagamento")), 0);
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Fechamento")), -1);
  ecf->NomeiaRelatorioGerencial(QStringLiteral("Fechamento"));
  EXPECT_EQ(Textos(QStringLiteral("DefineGerencial")), QStringList{QStringLiteral("NomeGerencial=Fechamento")});
  // The same driver finds the new report straight after naming it, without being created again.
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Fechamento")), 5);
}

TEST_F(EcfFiscNet, ModeloEEmulador) {
  sim.Modelo = QStringLiteral("OUTRO");
  // The refusal comes out of the constructor, so no driver object exists for an unknown model.
  EXPECT_EQ(dvtest::MensagemDe([&] { CriaFiscNet(); }),
            Utf8("Sistema não preparado para este modelo de impressora fiscal."));
  sim.Modelo = QStringLiteral("PRT100 - FI");
  auto ecf = CriaFiscNet();
  EXPECT_EQ(ecf->LetraModelo, QStringLiteral("2"));
  EXPECT_FALSE(ecf->Emulador);
  // The first driver is destroyed before the second is built; a plain assignment would build the
  // new one while the old one was still alive.
  ecf.reset();
  // The emulator only when the station turned it on.
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Emulador"), QStringLiteral("S"));
  ecf = CriaFiscNet();
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Emulador"));
  // With the emulator on, the start command gets "Emul" in place of the port COM1 given in the
  // parameters.
  EXPECT_EQ(Textos(QStringLiteral("DLLG2_IniciaDriver")), QStringList{QStringLiteral("Emul")});
}

}  // namespace ecfFiscNet_test
