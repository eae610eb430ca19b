// The brand-6 driver over its simulated library: the returns text, the
// error and indicator texts, the tax codes, the management reports and the
// checks that must not let a refused command pass.
#include <QFile>

#include "platform/devices/FiscNetSimulada.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfFiscNET.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"

namespace ecfFiscNET_test {

using dvtest::Utf8;

class EcfFiscNet : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    for (const char* k : {"Emulador", "Rede", "Servidor", "RegistradorGRG"})
      os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
    os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Path"), Comandos());
    sim.Marca = QStringLiteral("URANO");
    sim.Modelo = QStringLiteral("URANO/1FIT LOGGER");
    sim.NumeroSerie = QStringLiteral("UR0912BR00000040517");
    sim.Aliquotas = {QStringLiteral("T1800"), QStringLiteral("S0500")};
  }
  void TearDown() override {
    for (const char* k : {"Path", "RegistradorGRG"}) os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QString::fromLatin1(k));
  }
  std::unique_ptr<TEcfFiscNET> CriaFiscNet() {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaFiscNetSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    TEcfParams p;
    p.Porta = QStringLiteral("COM1");
    return std::make_unique<TEcfFiscNET>(p, std::move(a));
  }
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
  for (const auto& c : casos) EXPECT_EQ(TEcfFiscNET::SeparaRetornos(QString::fromUtf8(c.texto)), c.linhas) << c.texto;
}

TEST_F(EcfFiscNet, CodigosDeTributacaoPorPosicaoEFixos) {
  auto ecf = CriaFiscNet();
  const struct {
    quint8 tributacao;
    bool servico;
    int aliquota;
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
  EXPECT_EQ(Textos(QStringLiteral("PagaCupom")).value(0), QStringLiteral("CodMeioPagamento=-2"));

  // Day closed and no paper: two lines, each after a line feed, before any command.
  sim.Indices.insert(QStringLiteral("Indicadores"), QStringLiteral("288"));
  const qsizetype antes = sim.Chamadas.size();
  EXPECT_EQ(dvtest::MensagemDe([&] { ecf->LeituraX(); }), Utf8("\nDia Fechado\nSem Papel"));
  for (qsizetype i = antes; i < sim.Chamadas.size(); ++i) EXPECT_NE(sim.Chamadas[i].funcao, QStringLiteral("EmiteLeituraX"));

  // Error 11010 and a printer out of reach are communication failures.
  sim.Indices.remove(QStringLiteral("Indicadores"));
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
  EXPECT_EQ(sim.CRZ, 0);
  // A refused item discount raises.
  TEcfItem item = Item(0, false, 18);
  item.ValorAjuste = num::Decimal::Inteiro(1);
  sim.Programa(QStringLiteral("AcresceItemFiscal"), 1600);
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->VendeItem(item); }).startsWith(QStringLiteral("1600-")));
  EXPECT_EQ(Textos(QStringLiteral("AcresceItemFiscal")),
            (QStringList{QStringLiteral("Cancelar=FALSE"), QStringLiteral("ValorAcrescimo=-1,00")}));
  // The management-report counter only from the register the station names.
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->ContadorRelatoriosGerenciais(); }).contains(QStringLiteral("RegistradorGRG")));
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("RegistradorGRG"), QStringLiteral("GRG"));
  sim.GRG = 4;
  sim.CDC = 9;
  EXPECT_EQ(ecf->ContadorRelatoriosGerenciais(), QStringLiteral("4"));
}

TEST_F(EcfFiscNet, RelatorioNomeadoEAchado) {
  auto ecf = CriaFiscNet();
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Meios Pagamento")), 0);
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Fechamento")), -1);
  ecf->NomeiaRelatorioGerencial(QStringLiteral("Fechamento"));
  EXPECT_EQ(Textos(QStringLiteral("DefineGerencial")), QStringList{QStringLiteral("NomeGerencial=Fechamento")});
  EXPECT_EQ(ecf->IndiceRelatorioGerencial(QStringLiteral("Fechamento")), 5);
}

TEST_F(EcfFiscNet, ModeloEEmulador) {
  sim.Modelo = QStringLiteral("OUTRO");
  EXPECT_EQ(dvtest::MensagemDe([&] { CriaFiscNet(); }),
            Utf8("Sistema não preparado para este modelo de impressora fiscal."));
  sim.Modelo = QStringLiteral("PRT100 - FI");
  auto ecf = CriaFiscNet();
  EXPECT_EQ(ecf->LetraModelo, QStringLiteral("2"));
  EXPECT_FALSE(ecf->Emulador);
  ecf.reset();
  // The emulator only when the station turned it on.
  os::SettingsStore::WriteString(QStringLiteral("ECF"), QStringLiteral("Emulador"), QStringLiteral("S"));
  ecf = CriaFiscNet();
  os::SettingsStore::DeleteValue(QStringLiteral("ECF"), QStringLiteral("Emulador"));
  EXPECT_EQ(Textos(QStringLiteral("DLLG2_IniciaDriver")), QStringList{QStringLiteral("Emul")});
}

// The reduction records from a register fixture (invented: no reading of a
// real printer was at hand) and a Z report's detail-tape text.
class ReducaoFiscNet : public EcfFiscNet {
 protected:
  void SetUp() override {
    EcfFiscNet::SetUp();
    sim.Modelo = QStringLiteral("PRT100 - FI");
  }
  // The Z report of a day: the movement date 38 characters after its label,
  // the grand total 19 after its own.
  void RelatorioZ(int coo, const QString& movimento, const QString& grandeTotal = QStringLiteral("1.234.567,89")) {
    sim.Indices.insert(QStringLiteral("FitaDetalhe[%1]").arg(coo),
                       QStringLiteral("REDUCAO Z\r\nMOVIMENTO DO DIA:") + QString(21, u' ') + movimento +
                           QStringLiteral("\r\nTOTALIZADOR GERAL: ") + grandeTotal.rightJustified(29) +
                           QStringLiteral("\r\nFIM"));
  }
  void Registro(const char* nome, int n, const char* valor) {
    sim.Indices.insert(QStringLiteral("%1[%2]").arg(QString::fromLatin1(nome)).arg(n), QString::fromUtf8(valor));
  }
  // Reduction 1: 100.00 at 18 % in position 00, a service rate, the totals
  // outside the rates, one of them zero.
  void Reducao1() {
    sim.CRZ = 1;
    Registro("COOReducao", 1, "12");
    Registro("DataReducao", 1, "16/05/2024");
    Registro("HoraReducao", 1, "23:50:10");
    Registro("VendaBrutaReducao", 1, "4.570,25");
    for (const auto& [nome, valor] : std::initializer_list<std::pair<const char*, const char*>>{
             {"TotalAliquota00Reducao", "100,00"}, {"Aliquota00Reducao", "18,00"}, {"Aliquota00ICMSReducao", "1"},
             {"TotalAliquota01Reducao", "50,00"}, {"Aliquota01Reducao", "5,00"}, {"Aliquota01ICMSReducao", "0"},
             {"Aliquota02Reducao", "12,00"}, {"Aliquota02ICMSReducao", "1"},
             {"TotalAliquotaF1Reducao", "10,00"}, {"TotalAliquotaN1Reducao", "5,00"},
             {"CancelamentosICMSReducao", "2,50"}, {"DescontosReducao", "1,00"},
             {"OperacoesNaoFiscaisReducao", "30,00"}, {"AcrescimosReducao", "0,40"},
             {"TotalAliquotaFS1Reducao", "3,00"}, {"CancelamentosISSQNReducao", "1,00"},
             {"DescontosISSQNReducao", "0,50"}})
      Registro(nome, 1, valor);
    RelatorioZ(12, QStringLiteral("15/05/2024"));
  }
  static QString Fixture(const char* nome) {
    QFile f(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/") + QString::fromLatin1(nome)));
    return f.open(QIODevice::ReadOnly) ? os::FromCp1252(f.readAll()) : QString();
  }
  static QString Arquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? os::FromCp1252(f.readAll()) : QStringLiteral("<sem arquivo>");
  }
  // The reductions whose Z report the driver asked for.
  QStringList CoosLidos() const {
    QStringList c;
    for (const auto& ch : sim.Chamadas)
      if (ch.funcao == u"EmiteLeituraFitaDetalhe") c << ch.textos.value(0);
    return c;
  }
};

TEST_F(ReducaoFiscNet, RegistrosDaUltimaReducaoEArquivoEletronico) {
  Reducao1();
  auto ecf = CriaFiscNet();
  const QStringList registros = ecf->RegistrosTipo60();
  EXPECT_EQ(registros.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), Fixture("fiscnet_tipo60.txt"));
  for (const QString& r : registros) EXPECT_EQ(r.size(), 126) << r.toStdString();
  EXPECT_EQ(Arquivo(Comandos() + QStringLiteral("RETORNO.TXT")), Fixture("fiscnet_tipo60.txt"));
  // The electronic file of the movement day (15/05/2024: F, 5, O).
  const QString eletronico = Comandos() + QStringLiteral("UR240517.F5O");
  EXPECT_EQ(Arquivo(eletronico), Fixture("fiscnet_eletronico.txt"));
  const int larguras[] = {166, 272, 101};
  const QStringList linhas = Arquivo(eletronico).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  for (int i = 0; i < linhas.size(); ++i) EXPECT_EQ(linhas[i].size(), i < 3 ? larguras[i] : 72) << i;
  EXPECT_EQ(CoosLidos(), QStringList{QStringLiteral("COOInicial=12")});
}

TEST_F(ReducaoFiscNet, FalhaChegaAoChamador) {
  Reducao1();
  auto ecf = CriaFiscNet();
  // No empty list standing for a day without records.
  sim.Programa(QStringLiteral("EmiteLeituraFitaDetalhe"), 1700);
  EXPECT_TRUE(dvtest::MensagemDe([&] { ecf->RegistrosTipo60(); }).startsWith(QStringLiteral("1700-")));
  EXPECT_FALSE(QFile::exists(Comandos() + QStringLiteral("RETORNO.TXT")));
  // A Z report without its grand total does not convert.
  RelatorioZ(12, QStringLiteral("15/05/2024"), QStringLiteral("ABC"));
  sim.Indices[QStringLiteral("FitaDetalhe[12]")].replace(QStringLiteral("TOTALIZADOR GERAL:"), QStringLiteral("TOTAL:"));
  EXPECT_THROW(ecf->RegistrosTipo60(), EConvertError);
}

TEST_F(ReducaoFiscNet, MesPercorridoDaUltimaReducaoParaTras) {
  Reducao1();
  sim.CRZ = 3;
  Registro("COOReducao", 2, "40");
  Registro("COOReducao", 3, "60");
  RelatorioZ(40, QStringLiteral("20/05/2024"));
  RelatorioZ(60, QStringLiteral("03/06/2024"));
  auto ecf = CriaFiscNet();
  const QString destino = pasta.filePath(QStringLiteral("sintegra.txt"));
  auto gera = [&](int mes) {
    sim.Chamadas.clear();
    ecf->GeraRelatorioSintegra(mes, 24, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, destino);
    return Arquivo(destino).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  };
  // A month after the last reduction's: an empty file.
  EXPECT_EQ(gera(7), QStringList{});
  EXPECT_EQ(CoosLidos(), QStringList{QStringLiteral("COOInicial=60")});
  // June: the last reduction, then a May one stops the walk.
  const QStringList junho = gera(6);
  ASSERT_EQ(junho.size(), 1);
  EXPECT_EQ(junho[0].mid(3, 8), QStringLiteral("20240603"));
  EXPECT_EQ(junho[0].mid(36, 18), QStringLiteral("000040000059000003"));
  EXPECT_EQ(CoosLidos(), (QStringList{QStringLiteral("COOInicial=60"), QStringLiteral("COOInicial=40")}));
  // May: June passed, the two May days latest first, reduction 2 starting
  // after reduction 1's Z report.
  const QStringList maio = gera(5);
  ASSERT_EQ(maio.size(), 8);
  EXPECT_EQ(maio[0].mid(3, 8), QStringLiteral("20240520"));
  EXPECT_EQ(maio[0].mid(36, 18), QStringLiteral("000012000039000002"));
  EXPECT_EQ(maio.mid(1), Fixture("fiscnet_tipo60.txt").split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
}

TEST_F(ReducaoFiscNet, NomeDoArquivoEletronico) {
  auto ecf = CriaFiscNet();
  QString arquivo;
  ecf->GeraRegistrosCAT52(QStringLiteral("ignorado"), QStringLiteral("15/02/2009"), arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("UR240517.F29"));
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("31/12/2035")), Comandos() + QStringLiteral("UR240517.VCZ"));
  EXPECT_THROW(ecf->NomeArquivoPAF(QStringLiteral("aa/02/2009")), EConvertError);
  EXPECT_THROW(ecf->NomeArquivoPAF(QStringLiteral("15/02/2000")), Exception);
}

}  // namespace ecfFiscNET_test
