// The brand-5 driver's set-up, readings by index and return codes over its
// simulated library.
#include "platform/devices/DarumaSimulada.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfDaruma.h"
#include "pos/drivers/ecfDarumaMensagens.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

namespace ecfDaruma_test {

using dvtest::MensagemDe;
using dvtest::Utf8;
using os::SettingsStore;

const QString kSecao = QStringLiteral("ECF");

class EcfDaruma : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    for (const char* k : {"Porta", "Path", "MFD", "ConfigRede", "CupomAdicional", "TerminalServer", "ZAutomatica"})
      SettingsStore::DeleteValue(kSecao, QString::fromLatin1(k));
    SettingsStore::WriteString(kSecao, QStringLiteral("Path"), Comandos());
    sim.Marca = QStringLiteral("DARUMA");
    sim.Modelo = QStringLiteral("FS2100");
    sim.Tipo = QStringLiteral("ECF-IF");
    sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800")};
  }
  void TearDown() override {
    for (const char* k : {"Porta", "Path", "MFD", "ConfigRede", "CupomAdicional", "TerminalServer", "ZAutomatica"})
      SettingsStore::DeleteValue(kSecao, QString::fromLatin1(k));
  }
  std::unique_ptr<TEcfDaruma> CriaDaruma(TEcfParams params = {}) {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaDarumaSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    return std::make_unique<TEcfDaruma>(params, std::move(a));
  }
};

TEST_F(EcfDaruma, Configuracao) {
  // "Porta" missing: built without opening the port.
  auto ecf = CriaDaruma();
  EXPECT_FALSE(ecf->PortaAberta);
  EXPECT_FALSE(Chamadas().contains(QStringLiteral("eAbrirSerial_Daruma")));
  EXPECT_EQ(ecf->PastaComandos, Comandos());
  EXPECT_EQ(ecf->Modelo(), '\'');
  EXPECT_EQ(ecf->LetraModelo, QStringLiteral("2"));
  ecf.reset();
  SettingsStore::WriteInteger(kSecao, QStringLiteral("Porta"), 0);
  ecf = CriaDaruma();
  EXPECT_TRUE(ecf->PortaAberta);
  ecf.reset();
  EXPECT_EQ(Chamadas().last(), QStringLiteral("eFecharSerial_Daruma"));
  // A port that does not open: the point of sale's retry.
  sim.Programa(QStringLiteral("eAbrirSerial_Daruma"), 0);
  EXPECT_THROW(CriaDaruma(), EComunicationErrorEcf);
  ecf = CriaDaruma();

  // "ConfigRede": 1 and 2 are network mode, written back as 1; 3 is not.
  const struct {
    int valor;
    bool rede;
    int gravado;
  } casos[] = {{1, true, 1}, {2, true, 1}, {3, false, 3}, {0, false, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    SettingsStore::WriteInteger(kSecao, QStringLiteral("ConfigRede"), c.valor);
    ecf->CarregaConfiguracao();
    EXPECT_EQ(ecf->Rede, c.rede);
    EXPECT_EQ(SettingsStore::ReadInteger(kSecao, QStringLiteral("ConfigRede")), c.gravado);
  }
  // A network station without the folder of the command files is refused:
  // no folder is made up for it.
  SettingsStore::DeleteValue(kSecao, QStringLiteral("Path"));
  SettingsStore::WriteInteger(kSecao, QStringLiteral("ConfigRede"), 2);
  EXPECT_TRUE(MensagemDe([&] { ecf->CarregaConfiguracao(); })
                  .startsWith(Utf8("Caminho para os arquivos de comando do ECF não foi informado")));
}

TEST_F(EcfDaruma, Modelos) {
  const struct {
    const char* texto;
    int codigo;  // -1: refused
    const char* letra;
  } casos[] = {{"FS345", ' ', "4"}, {"FS318", '!', "3"},   {"FS2000", '"', "2"}, {"FS600", '#', "1"},
               {"MACH 2", '%', "2"}, {"FS2100 ", '\'', "2"}, {"fs2100", -1, ""},  {"FS9000", -1, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    sim.Modelo = QString::fromLatin1(c.texto);
    if (c.codigo < 0) {
      EXPECT_EQ(MensagemDe([&] { CriaDaruma(); }), Utf8("Sistema não preparado para este modelo de impressora fiscal."));
      continue;
    }
    auto ecf = CriaDaruma();
    EXPECT_EQ(ecf->Modelo(), c.codigo);
    EXPECT_EQ(ecf->LetraModelo, QString::fromLatin1(c.letra));
  }
}

TEST_F(EcfDaruma, CodigosDeRetorno) {
  const struct {
    int codigo;
    int classe;
    const char* texto;
  } casos[] = {{0, 3, "Erro de comunicação, não foi possível enviar o método."},
               {-6, 3, "Impressora desligada ou cabo de comunicação desconectado."},
               {-28, 3, "Time-Out, o Tempo esgotou e o Arquivo não foiu encontrado no Path passado como Parâmetro"},
               {-27, 3, "Foi Detectado Erro na Impressora"},
               {-24, 2, "Forma de pagamento não programada."},
               {-25, 2, "Totalizador Não Fiscal Não Programado."},
               {-118, 2, "Erro ao abrir porta serial"},
               {-4, 1, "A Chave ou Valor no Registry Não foi encontrado."},
               {-12, 0, ""},
               {1, 0, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    QString m;
    EXPECT_EQ(TEcfDaruma::ClasseRetorno(c.codigo, m), c.classe);
    EXPECT_EQ(m, Utf8(c.texto));
  }
  auto ecf = CriaDaruma();
  sim.Programa(QStringLiteral("rRetornarInformacao"), -6);
  EXPECT_THROW(ecf->NumeroCupom(), EComunicationErrorEcf);
  // -12: the last command's error and warning, read and shown.
  sim.Programa(QStringLiteral("rVerificarReducaoZ"), -12);
  dispositivos::TBibliotecaSimulada* lib = static_cast<dispositivos::TBibliotecaSimulada*>(ecf->Biblioteca.get());
  lib->Define(QStringLiteral("rStatusUltimoCmdInt_ECF_Daruma"), [](dispositivos::ArgsFornecedor& a) {
    a[0].inteiro = 22;
    a[1].inteiro = 0;
    return 1;
  });
  lib->Define(QStringLiteral("eInterpretarErro_ECF_Daruma"), [](dispositivos::ArgsFornecedor& a) {
    a[1].Escreve(TextoErroDaruma(a[0].inteiro));
    return 1;
  });
  ecf->ReducaoZPendente();
  EXPECT_EQ(ecf->CodigoErro, 22);
  EXPECT_EQ(telas.script.Last().text,
            Utf8("Erro = Cupom de Redução Z já foi emitido. IF inoperante até 0:00h do próximo dia\rAviso = "));

  EXPECT_EQ(TextoErroDaruma(17), Utf8("\"Estouro\" de capacidade numérica (overflow)"));
  EXPECT_EQ(TextoErroDaruma(999), QStringLiteral("TIME-OUT"));
  EXPECT_EQ(TextoErroDaruma(9), QString());
}

TEST_F(EcfDaruma, LeiturasPorIndice) {
  auto ecf = CriaDaruma();
  sim.Indices = {{QStringLiteral("9"), QStringLiteral("0000000010000") + QString(234, u'0')},
                 {QStringLiteral("6"), QStringLiteral("0000000025050") + QString(247, u' ')},
                 {QStringLiteral("8"), QStringLiteral("0000000005000")},
                 {QStringLiteral("169"), QString(560, u'0') + QStringLiteral("00000000000025")},
                 {QStringLiteral("85"), QStringLiteral("01022010153000")}};
  EXPECT_EQ(ecf->SaldoDinheiro(), *num::Decimal::DeTexto(QStringLiteral("300.25")));
  EXPECT_EQ(ecf->DataHoraGravacaoSoftwareBasico(), QStringLiteral("01/02/2010 15:30:00"));
  EXPECT_EQ(Ultima(QStringLiteral("rRetornarInformacao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("85"), QStringLiteral("[14]")}));
  sim.Programa(QStringLiteral("rRetornarInformacao"), -1);
  EXPECT_EQ(ecf->DataHoraGravacaoSoftwareBasico(), QString());
  // Empty or not numbers: nothing.
  sim.Indices = {{QStringLiteral("8"), QString()}};
  EXPECT_EQ(ecf->TotalSangria(), num::Decimal());

  // The grand total of the last reduction is the one stored with it, not the
  // running one.
  sim.Indices.clear();
  sim.GrandeTotal = num::Decimal::Inteiro(900);
  sim.GrandeTotalUltimaReducao = *num::Decimal::DeTexto(QStringLiteral("750.40"));
  sim.DataUltimaReducao = QDate(2024, 1, 31);
  EXPECT_EQ(ecf->GrandeTotal(), num::Decimal::Inteiro(900));
  EXPECT_EQ(ecf->GrandeTotalUltimaReducao(), *num::Decimal::DeTexto(QStringLiteral("750.40")));
  EXPECT_EQ(ecf->DataUltimaReducao(), QDate(2024, 1, 31));
  // The last-reduction indicator: "0001" at 927; an empty reading is unknown.
  sim.Indices = {{QStringLiteral("140"), QStringLiteral("31012024") + QString(918, u'0') + QStringLiteral("0001")}};
  EXPECT_TRUE(ecf->IndicadorUltimaReducao());
  sim.Indices = {{QStringLiteral("140"), QString()}};
  EXPECT_THROW(ecf->IndicadorUltimaReducao(), Exception);

  EXPECT_EQ(ecf->NumeroSerie(), sim.NumeroSerie);
  sim.DataMovimento = QDate(2024, 1, 31);
  EXPECT_TRUE(ecf->ReducaoZPendente());
  EXPECT_EQ(ecf->DataHoraImpressora(), QDateTime(QDate(2024, 2, 1), QTime(10, 30)));
}

TEST_F(EcfDaruma, ListasDaImpressora) {
  QStringList formas, tef;
  const struct {
    const char* texto;
    QStringList formas, tef;
  } casos[] = {{"Dinheiro;Cartao;;Dinheiro", {"DINHEIRO", "CARTAO"}, {"N", "S"}},
               {"dinheiro;DINHEIRO;Cheque", {"DINHEIRO", "CHEQUE"}, {"N", "S"}},
               {"", {}, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TEcfDaruma::CarregaFormasPagamento(QString::fromLatin1(c.texto), formas, tef);
    EXPECT_EQ(formas, c.formas);
    EXPECT_EQ(tef, c.tef);
  }
  sim.TotalizadoresNaoFiscais = {QStringLiteral("SANGRIA"), QStringLiteral(" Suprimento "), QStringLiteral("RECEBIMENTO"),
                                 QStringLiteral("PAGAMENTO"), QStringLiteral("ESTORNO RECEBIM"),
                                 QStringLiteral("ESTORNO PAGAMEN")};
  auto ecf = CriaDaruma();
  EXPECT_EQ(ecf->TotalizadoresNaoFiscais(),
            (QStringList{QStringLiteral("RECEBIMENTO"), QStringLiteral("PAGAMENTO"), QStringLiteral("ESTORNO RECEBIM"),
                         QStringLiteral("ESTORNO PAGAMEN")}));
  // The reports the construction named, by kind.
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Doc. Aux. Venda")), 5);
  ecf->NomeiaRelatorioGerencial(QStringLiteral("Novo Relatorio"));
  EXPECT_EQ(Ultima(QStringLiteral("confCadastrarPadrao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("RG"), QStringLiteral("Novo Relatorio")}));
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Novo Relatorio")), 6);
  ecf->ProgramaAliquota(QStringLiteral("0500"), 1);
  EXPECT_EQ(Ultima(QStringLiteral("confCadastrarPadrao_ECF_Daruma"))->textos,
            (QStringList{QStringLiteral("ALIQUOTA"), QStringLiteral("S0500")}));
  EXPECT_EQ(ecf->LeAliquotas(true)->Indice(QStringLiteral("T1800")), 2);
}

}  // namespace ecfDaruma_test
