// The brand-2 driver over its simulated library: settings, models, return
// check and status, item texts, the serial reading of reductions, the status
// messages and the fiscal record file.
#include <QFile>

#include "platform/devices/ElginSimulada.h"
#include "platform/os/Codec.h"
#include "platform/os/SettingsStore.h"
#include "pos/drivers/ecfElgin.h"
#include "pos/drivers/ecfMensagens.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"

namespace ecfElgin_test {

using dvtest::MensagemDe;
using dvtest::Utf8;

class EcfElgin : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    sim.Marca = QStringLiteral("ELGIN");
    sim.Modelo = QStringLiteral("ELGIN FIT");
    os::IniFile(QDir(Sistema()).filePath(QStringLiteral("ELGIN.INI")))
        .WriteString(QStringLiteral("Sistema"), QStringLiteral("Path"), Comandos());
  }
  std::unique_ptr<TEcfElgin> CriaElgin(TEcfParams params = {}) {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaElginSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    return std::make_unique<TEcfElgin>(params, std::move(a));
  }
  static TEcfItem Item(const char* codigo, int tributacao, bool servico, int aliquota = 0) {
    TEcfItem item;
    item.Codigo = QString::fromLatin1(codigo);
    item.Descricao = QStringLiteral("SERVICO");
    item.TipoTributacao = static_cast<quint8>(tributacao);
    item.ServicoISS = servico;
    item.Aliquota = num::Decimal::Inteiro(aliquota);
    item.Quantidade = *num::Decimal::DeTexto(QStringLiteral("1.5"));
    item.ValorUnitario = *num::Decimal::DeTexto(QStringLiteral("2.345"));
    return item;
  }
};

TEST_F(EcfElgin, ConstrucaoEModelos) {
  // The settings file counts only in the system folder.
  QFile::rename(QDir(Sistema()).filePath(QStringLiteral("ELGIN.INI")), QDir(Programa()).filePath(QStringLiteral("ELGIN.INI")));
  EXPECT_EQ(MensagemDe([&] { CriaElgin(); }),
            Utf8("Arquivo de configurações ELGIN.INI não foi encontrado no diretório ") + Sistema() + u'.');
  QFile::rename(QDir(Programa()).filePath(QStringLiteral("ELGIN.INI")), QDir(Sistema()).filePath(QStringLiteral("ELGIN.INI")));

  const struct {
    const char* modelo;
    int codigo;  // 0: refused
  } casos[] = {{"ELGIN FIT", '+'}, {"ELGIN FIT ", '+'}, {"Simulador V1.00", '+'}, {"ZPM/1FIT LOGGER", '*'},
               {"Elgin Fit", 0},   {"MP-20 FI", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modelo);
    sim.Modelo = QString::fromLatin1(c.modelo);
    if (c.codigo == 0) {
      EXPECT_EQ(MensagemDe([&] { CriaElgin(); }), Utf8("Sistema não preparado para este modelo de impressora fiscal."));
      continue;
    }
    auto ecf = CriaElgin();
    EXPECT_EQ(ecf->Modelo(), c.codigo);
    EXPECT_TRUE(ecf->Mfd);
    EXPECT_EQ(ecf->LetraModelo, QStringLiteral("1"));
    EXPECT_EQ(ecf->PastaComandos, Comandos());
    EXPECT_EQ(ecf->MarcaTexto, QStringLiteral("ELGIN"));
  }
}

TEST_F(EcfElgin, RetornosEStatus) {
  const struct {
    int codigo;
    int classe;
    const char* texto;
  } casos[] = {{-50, 2, "Número de série inválido."}, {-5, 2, "Erro ao Abrir a Porta de Comunicação"},
               {-4, 2, "Arquivo Elgin.INI não encontrado. Verifique!"}, {-2, 2, "Parâmetro Inválido !"},
               {0, 3, "Erro de Comunicação com a Impressora Fiscal."}, {-1, 0, ""}, {1, 0, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    QString m;
    EXPECT_EQ(TEcfElgin::ClasseRetorno(c.codigo, m), c.classe);
    EXPECT_EQ(m, Utf8(c.texto));
  }
  auto ecf = CriaElgin();
  // A silent printer: the point of sale offers its retry.
  sim.Programa(QStringLiteral("LeituraX"), 0);
  EXPECT_THROW(ecf->LeituraX(), EComunicationErrorEcf);
  // A refusal the status does not explain is a failure, not a success.
  sim.Programa(QStringLiteral("LeituraX"), -1);
  EXPECT_EQ(MensagemDe([&] { ecf->LeituraX(); }), Utf8("A impressora fiscal recusou o comando (retorno -1)."));
  EXPECT_EQ(Chamadas().last(), QStringLiteral("Elgin_VerificaEstadoImpressoraMFD"));
  // A status that cannot be read either.
  sim.Programa(QStringLiteral("LeituraX"), -1);
  sim.Programa(QStringLiteral("VerificaEstadoImpressoraMFD"), 0);
  EXPECT_THROW(ecf->LeituraX(), EComunicationErrorEcf);
  // The status explains it: the extended code in the brand's words, shown.
  sim.Programa(QStringLiteral("LeituraX"), -1);
  sim.ST3 = 113;
  ecf->LeituraX();
  EXPECT_TRUE(telas.script.Last().text.endsWith(Utf8("PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO")));
}

TEST_F(EcfElgin, MensagensDeStatus) {
  const struct {
    int codigo;
    const char* texto;
  } casos[] = {{0, ""},
               {-1, ""},
               {214, ""},
               {1, "COMANDO INVÁLIDO"},
               {103, "PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO"},
               {113, "PARÂMETRO DE ACRÉSCIMO OU DESCONTO INVÁLIDO"},
               {117, "DESCRICAO SEM CARACTER ALFABÉTICO NÃO PERMITIDO"},
               {165, "DESCRIÇÃO DO PRIMEIRO ÍTEM DO BILHETE DE PASSAGEM DIFERENTE DE \"TARIFA\""},
               {199, "PROGRAMAÇÃO DA MOEDA COM ESPAÇOS EM BRACO NÃO PERMITIDO"},
               {213, "CRC DO CLICHE GRÁFICO DIFERENTE DO INFORMADO"}};
  for (const auto& c : casos) EXPECT_EQ(TextoErroElgin(c.codigo), Utf8(c.texto)) << c.codigo;
  for (int i = 1; i <= 213; ++i) EXPECT_FALSE(TextoErroElgin(i).isEmpty()) << i;
}

TEST_F(EcfElgin, TextosDoItem) {
  sim.Aliquotas = {QStringLiteral("T1200"), QStringLiteral("T1800"), QStringLiteral("S0700")};
  auto ecf = CriaElgin();
  ecf->AbreCupom(QString(), QString(), QString());
  const struct {
    TEcfItem item;
    const char* codigo;
    const char* tributo;
  } casos[] = {{Item("123", 1, true), "00000000000123", "IS"},  {Item("123", 1, false), "00000000000123", "II"},
               {Item("9", 2, true), "00000000000009", "FS"},    {Item("9", 3, true), "00000000000009", "NS"},
               {Item("55", 0, true, 7), "00000000000055", "03"}, {Item("12345678901234", 0, false, 18), "12345678901234", "02"}};
  for (auto c : casos) {
    SCOPED_TRACE(c.codigo);
    ecf->VendeItem(c.item);
    const auto* v = Ultima(QStringLiteral("Elgin_VendeItemDepartamento"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->textos, (QStringList{QString::fromLatin1(c.codigo), QStringLiteral("SERVICO"),
                                      QString::fromLatin1(c.tributo), QStringLiteral("2,350"), QStringLiteral("1,500"),
                                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("UN")}));
  }
  // A code the printer cannot take is refused before anything is sent.
  for (const char* codigo : {"ABC", "123456789012345", "12 3"}) {
    SCOPED_TRACE(codigo);
    const qsizetype antes = sim.Chamadas.size();
    TEcfItem item = Item(codigo, 1, false);
    EXPECT_TRUE(MensagemDe([&] { ecf->VendeItem(item); }).startsWith(Utf8("Código do item ")));
    EXPECT_EQ(sim.Chamadas.size(), antes);
  }
}

TEST_F(EcfElgin, LeituraSerialDasReducoes) {
  auto ecf = CriaElgin();
  // An invented reading (no sample of a real printer at hand).
  QFile::copy(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/leitura_elgin.txt")),
              Comandos() + QStringLiteral("ignorado.txt"));
  sim.LeituraMemoriaFiscal = os::FromCp1252([] {
    QFile f(QDir(dvtest::PastaFixtures()).filePath(QStringLiteral("ecf/leitura_elgin.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }());
  const auto zs = ecf->LeReducoesZ(11, 12);
  EXPECT_EQ(Ultima(QStringLiteral("Elgin_LeituraMemoriaFiscalSerialReducao"))->textos,
            (QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("c")}));
  ASSERT_EQ(zs.size(), 2u);
  auto valor = [](const TRegistroZ& z, const char* nome) {
    const int i = z.IndiceTotalizador(QString::fromLatin1(nome));
    return i < 0 ? QStringLiteral("-") : z.Totalizadores[static_cast<size_t>(i)].Valor.Texto(2);
  };
  EXPECT_EQ(zs[0]->NumeroReducao, 11);
  EXPECT_EQ(zs[0]->Data, QDate(2024, 2, 15));
  EXPECT_EQ(zs[0]->ContadorReducoes, 12);
  EXPECT_EQ(zs[0]->ContadorReinicio, 1);
  const QStringList nomes{QStringLiteral("CANC"), QStringLiteral("DESC"), QStringLiteral("T1800"), QStringLiteral("I"),
                          QStringLiteral("ISS"), QStringLiteral("N")};
  QStringList valores;
  for (const QString& n : nomes) valores << valor(*zs[0], n.toLatin1().constData());
  // The later "N1" line wins; "ISENTOS" is no ISS line.
  EXPECT_EQ(valores, (QStringList{QStringLiteral("12.50"), QStringLiteral("1.00"), QStringLiteral("100.00"),
                                  QStringLiteral("3.00"), QStringLiteral("5.00"), QStringLiteral("4.00")}));
  EXPECT_EQ(zs[0]->Totalizadores.size(), 6u);
  EXPECT_EQ(zs[1]->NumeroReducao, 12);
  EXPECT_EQ(valor(*zs[1], "F"), QStringLiteral("7.25"));
  EXPECT_EQ(valor(*zs[1], "T0700"), QStringLiteral("40.00"));

  // A block that ends at the next reduction line: one record.
  const QStringList curtas{QStringLiteral("VERSÃO:03.03.02"), QStringLiteral("Contador de Redu").leftJustified(44) + "0002",
                           QStringLiteral("Contador de Rein").leftJustified(45) + "001", QStringLiteral("CS=cancelamento"),
                           QString(), QStringLiteral("0001").leftJustified(23) + "01/02/2024",
                           QStringLiteral("CT     =        1,00"), QStringLiteral("0002").leftJustified(23) + "02/02/2024",
                           QStringLiteral("CT     =        2,00")};
  EXPECT_EQ(ecf->LeRetornoReducoes(curtas).size(), 1u);
  QStringList outraVersao = curtas;
  outraVersao[0] = QStringLiteral("VERSÃO:03.03.01");
  EXPECT_TRUE(MensagemDe([&] { ecf->LeRetornoReducoes(outraVersao); })
                  .startsWith(Utf8("Versão do FirmWare da Impressora Fiscal é Incompatível.\r\nVersão da Impressora: 03.03.01")));
  // No reply file: the message names the file looked for.
  sim.Programa(QStringLiteral("LeituraMemoriaFiscalSerialReducao"), -1);
  sim.ST1 = 0x40;  // only a notice in the status
  EXPECT_EQ(MensagemDe([&] { ecf->LeReducoesZ(1, 1); }),
            Utf8("Arquivo RETORNO.TXT não foi encontrado na pasta ") + Comandos() +
                Utf8("\r\nVerifique se o caminho está correto e se o arquivo existe."));
}

TEST_F(EcfElgin, ArquivosFiscais) {
  sim.NumeroSerie = QStringLiteral("EL010101000000054321");
  auto ecf = CriaElgin();
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("01/01/2011")), Comandos() + QStringLiteral("EL154321.11B"));
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("25/12/2010")), Comandos() + QStringLiteral("EL154321.PCA"));
  // With the serial read once, a second question does not reach the printer.
  const qsizetype antes = sim.Chamadas.size();
  ecf->NumeroSerie();
  EXPECT_EQ(sim.Chamadas.size(), antes);

  QString arquivo;
  ecf->GeraRegistrosCAT52(QString(), QStringLiteral("25/12/2010"), arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("EL154321.PCA"));
  EXPECT_TRUE(QFileInfo::exists(arquivo));
  const auto* rfd = Ultima(QStringLiteral("Elgin_GeraRFDBinario"));
  EXPECT_EQ(rfd->textos.mid(0, 4), (QStringList{QStringLiteral("20101225"), QStringLiteral("20101225"),
                                                QStringLiteral("1"), QStringLiteral("2")}));
  // The library named a file it did not write: refused, naming that file.
  QFile::remove(arquivo);
  dispositivos::TBibliotecaSimulada* lib = static_cast<dispositivos::TBibliotecaSimulada*>(ecf->Biblioteca.get());
  lib->Define(QStringLiteral("Elgin_GeraRFDBinario"), [this](dispositivos::ArgsFornecedor& a) {
    a[4].Escreve(Comandos() + QStringLiteral("nada.bin"));
    return 1;
  });
  EXPECT_EQ(MensagemDe([&] { ecf->GeraRegistrosCAT52(QString(), QStringLiteral("25/12/2010"), arquivo); }),
            Utf8("Arquivo ") + Comandos() + Utf8("nada.bin não foi gerado pela impressora fiscal."));
  EXPECT_FALSE(QFileInfo::exists(Comandos() + QStringLiteral("EL154321.PCA")));

  EXPECT_EQ(MensagemDe([&] {
              ecf->GeraRelatorioSintegra(1, 2024, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
            }),
            Utf8("Função não implementada na DLL do fabricante"));
  sim.DataMovimento = QDate(2024, 1, 31);
  EXPECT_TRUE(ecf->ReducaoZPendente());
}

}  // namespace ecfElgin_test
