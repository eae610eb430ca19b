// The brand-4 driver over its simulated library: settings file, model table,
// return codes, serial, downloads, SINTEGRA report and file names.
#include "platform/devices/SwedaSimulada.h"
#include "pos/drivers/ecfSweda.h"
#include "tests/pos/drivers/EcfTeste.h"
#include "tests/support/ErrosDoTeste.h"

namespace ecfSweda_test {

using dvtest::MensagemDe;
using dvtest::Utf8;

// Drives TEcfSweda against a simulated printer library, from the settings file and the model check
// at construction to the downloads and file names. SetUp puts SWC.INI in the system folder first,
// because the constructor needs it to find the command folder. A test then changes `sim`, creates
// the driver and compares the recorded calls. Model and serial number are set before CriaSweda,
// while return codes and the movement date can also change under a live driver.
class EcfSweda : public dvtest::EcfTeste {
 protected:
  void SetUp() override {
    EcfTeste::SetUp();
    sim.Marca = QStringLiteral("SWEDA");
    sim.Modelo = QStringLiteral("IF ST200");
    IniSweda(QStringLiteral("SWEDA"), QStringLiteral("DIRETORIO"), Comandos());
  }
  void IniSweda(const QString& secao, const QString& chave, const QString& valor, QString pastaIni = {}) {
    // No folder given means the system folder, the one where the driver looks for the file.
    if (pastaIni.isEmpty()) pastaIni = Sistema();
    os::IniFile(QDir(pastaIni).filePath(QStringLiteral("SWC.INI"))).WriteString(secao, chave, valor);
  }
  std::unique_ptr<TEcfSweda> CriaSweda(TEcfParams params = {}) {
    TAmbienteEcf a;
    a.biblioteca = dispositivos::CriaSwedaSimulada(sim);
    a.pastaPrograma = Programa();
    a.pastaSistema = Sistema();
    a.dorme = [this](int ms) { sonos << ms; };
    a.agora = [] { return QDateTime(QDate(2024, 2, 1), QTime(10, 30)); };
    return std::make_unique<TEcfSweda>(params, std::move(a));
  }
};

TEST_F(EcfSweda, ConfiguracaoSoNaPastaDoSistema) {
  auto ecf = CriaSweda();
  EXPECT_EQ(ecf->PastaComandos, Comandos());
  EXPECT_TRUE(ecf->ControlaPorta);
  EXPECT_TRUE(ecf->PortaAberta);
  EXPECT_FALSE(ecf->Rede);
  EXPECT_FALSE(ecf->Mfd);
  EXPECT_EQ(Chamadas().first(), QStringLiteral("ECF_AbrePortaSerial"));
  // Destroying the driver closes the port it opened, and that must be its last call to the
  // library.
  ecf.reset();
  EXPECT_EQ(Chamadas().last(), QStringLiteral("ECF_FechaPortaSerial"));

  // A copy in the program folder is not the file the library reads.
  const QString noSistema = QDir(Sistema()).filePath(QStringLiteral("SWC.INI"));
  // The file is moved, not copied, so the system folder no longer has one. Without the assert a
  // failed move would leave the driver a valid file and the next check would mislead.
  ASSERT_TRUE(QFile::rename(noSistema, QDir(Programa()).filePath(QStringLiteral("SWC.INI"))));
  EXPECT_EQ(MensagemDe([&] { CriaSweda(); }),
            Utf8("Arquivo de configurações SWC.INI não foi encontrado no diretório ") + Sistema() + u'.');
}

TEST_F(EcfSweda, TabelaDeModelos) {
  struct Caso {
    const char* texto;
    int codigo;  // 0: refused
    const char* letra;
    const char* serie;  // the serial query
  };
  // The similar names guard against loose matching: ST100 and ST2000, or 9000I and 9000IE, must
  // not be taken for each other. A trailing blank is accepted, but a difference in case is
  // refused. EMULADOR gets the same code and letter as the ST100.
  const Caso casos[] = {{"EMULADOR", 19, "A", "ECF_NumeroSerieMFD"},   {"IF ST100", 19, "A", "ECF_NumeroSerieMFD"},
                        {"IF ST2000", 23, "E", "ECF_NumeroSerieMFD"},  {"IF 9000IE", 24, "6", "ECF_NumeroSerie"},
                        {"IF 9000I", 28, "5", "ECF_NumeroSerie"},      {"IF 7000I", 31, "2", "ECF_NumeroSerie"},
                        {"IF ST100 ", 19, "A", "ECF_NumeroSerieMFD"},  {"If St100", 0, "", ""},
                        {"MP-20 FI", 0, "", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    sim.Modelo = QString::fromLatin1(c.texto);
    if (c.codigo == 0) {
      EXPECT_EQ(MensagemDe([&] { CriaSweda(); }), Utf8("Sistema não preparado para este modelo de impressora fiscal."));
      // The constructor threw, so there is no driver to question for this model.
      continue;
    }
    auto ecf = CriaSweda();
    EXPECT_EQ(ecf->Modelo(), c.codigo);
    EXPECT_EQ(ecf->LetraModelo, QString::fromLatin1(c.letra));
    // The constructor makes calls of its own, so the record is read from here on to see which
    // serial query this model uses.
    const qsizetype antes = sim.Chamadas.size();
    EXPECT_FALSE(ecf->NumeroSerie().isEmpty());
    EXPECT_EQ(Chamadas(antes).first(), QString::fromLatin1(c.serie));
  }
}

TEST_F(EcfSweda, ImpressoraMudaNaIdentificacao) {
  // A zero return from the identification is a communication failure, and it must raise as such
  // rather than as an unknown model.
  sim.Programa(QStringLiteral("MarcaModeloTipoImpressoraMFD"), 0);
  EXPECT_THROW(CriaSweda(), EComunicationErrorEcf);
}

TEST_F(EcfSweda, CodigosDeRetorno) {
  struct Caso {
    int codigo;
    int classe;
    const char* texto;
  };
  // Class 0 carries no text, 1 and 2 carry a message, and 3 is a communication failure. Below, a
  // class 1 code makes the operation return false, while a class 3 code raises.
  const Caso casos[] = {{0, 3, "Erro de Comunicação com a Impressora Fiscal."},
                        {-27, 3, "Erro de Comunicação com a Impressora Fiscal."},
                        {-4, 1, "Chave inválida !"},
                        {-3, 2, "Alíquota não programada !"},
                        {-30, 2, "Função não suportada pelo modelo de ECF utilizado."},
                        {-36, 1, "Forma de pagamento não finalizada."},
                        {-9, 0, ""},
                        {1, 0, ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    // Declared inside the loop so that each case starts empty and the text of the case before
    // cannot satisfy this one.
    QString mensagem;
    EXPECT_EQ(TEcfSweda::ClasseRetorno(c.codigo, mensagem), c.classe);
    EXPECT_EQ(mensagem, Utf8(c.texto));
  }
  // Through the driver: -4 only shows its text, -27 stops the operation.
  auto ecf = CriaSweda();
  sim.Programa(QStringLiteral("LeituraX"), -4);
  // No exception here: the message goes to the screen and the caller learns of the failure from
  // the false result.
  EXPECT_FALSE(ecf->LeituraX());
  EXPECT_EQ(telas.script.Last().text, Utf8("Chave inválida !"));
  sim.Programa(QStringLiteral("LeituraX"), -27);
  EXPECT_THROW(ecf->LeituraX(), EComunicationErrorEcf);
  // After the failed command the driver still asks the printer for its own status, and that query
  // is the last call made.
  EXPECT_EQ(Chamadas().last(), QStringLiteral("ECF_RetornoImpressora"));
}

TEST_F(EcfSweda, ReducaoPendenteEDownloads) {
  auto ecf = CriaSweda();
  EXPECT_FALSE(ecf->ReducaoZPendente());
  // The fixed clock says 1 February, so a movement still dated 31 January means that the reduction
  // is due.
  sim.DataMovimento = QDate(2024, 1, 31);
  EXPECT_TRUE(ecf->ReducaoZPendente());
  EXPECT_TRUE(ecf->LeReducoesZ(1, 5).empty());

  // Any dates or numbers: the whole memory into the one file.
  qsizetype antes = sim.Chamadas.size();
  ecf->DownloadMFDPorData(QDate(2024, 1, 1), QDate(2024, 1, 31));
  ecf->DownloadMFDPorCOO(10, 20);
  const QStringList download{Comandos() + QStringLiteral("DOWNLOAD.MFD")};
  QList<QStringList> recebidos;
  for (qsizetype i = antes; i < sim.Chamadas.size(); ++i)
    if (sim.Chamadas[i].funcao == u"ECF_DownloadMF") recebidos << sim.Chamadas[i].textos;
  // Each call carries one text, the target file, so neither the dates nor the numbers reached the
  // library.
  EXPECT_EQ(recebidos, (QList<QStringList>{download, download}));

  // Formatting downloads the range first, over an old file.
  antes = sim.Chamadas.size();
  ecf->FormataMFDPorCOO(10, 20);
  // The second text gives the kind of range: "2" for document numbers, here 10 to 20, and "1" for
  // dates. Dates go as day, month and two-digit year, so 2 January 2024 is 020124.
  EXPECT_EQ(Ultima(QStringLiteral("ECF_DownloadMFD"))->textos,
            (QStringList{download[0], QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("20"),
                         QStringLiteral("1")}));
  const QStringList nomes = Chamadas(antes);
  EXPECT_LT(nomes.indexOf(QStringLiteral("ECF_DownloadMFD")), nomes.indexOf(QStringLiteral("ECF_FormatoDadosMFD")));
  ecf->FormataMFDPorData(QDate(2024, 1, 2), QDate(2024, 1, 3));
  EXPECT_EQ(Ultima(QStringLiteral("ECF_DownloadMFD"))->textos.mid(1, 3),
            (QStringList{QStringLiteral("1"), QStringLiteral("020124"), QStringLiteral("030124")}));
}

TEST_F(EcfSweda, RelatorioSintegraComAnoDeDoisDigitos) {
  auto ecf = CriaSweda();
  ecf->GeraRelatorioSintegra(3, 2010, QStringLiteral("CURITIBA"), QStringLiteral("4133330000"), QStringLiteral("1"),
                             QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("RUA DAS FLORES"),
                             QStringLiteral("123456"), QString(), QStringLiteral("CENTRO"), QStringLiteral("80000000"),
                             QStringLiteral("MERCADO BOM PRECO LTDA"), QStringLiteral("4133330001"),
                             QStringLiteral("s"), QStringLiteral("/tmp/sintegra.txt"));
  const auto* c = Ultima(QStringLiteral("ECF_RelatorioSintegraMFD"));
  // Stops the test here, since the next check dereferences the pointer.
  ASSERT_NE(c, nullptr);
  // Most of the address texts have a fixed width: short ones are filled with blanks, the number
  // 123456 is cut to 12345, and the empty complement becomes 22 blanks. The company name goes
  // twice, once padded and once cut to its first 18 characters. Month 3 is sent as 03 and year
  // 2010 as 10.
  EXPECT_EQ(c->textos,
            (QStringList{QStringLiteral("3"), QStringLiteral("/tmp/sintegra.txt"), QStringLiteral("03"),
                         QStringLiteral("10"), QStringLiteral("MERCADO BOM PRECO LTDA             "),
                         QStringLiteral("RUA DAS FLORES                    "), QStringLiteral("12345"),
                         QString(22, u' '), QStringLiteral("CENTRO         "),
                         QStringLiteral("CURITIBA                      "), QStringLiteral("80000000"),
                         QStringLiteral("4133330001  "), QStringLiteral("4133330000"),
                         QStringLiteral("MERCADO BOM PRECO ")}));
  EXPECT_EQ(TEcfSweda::AnoSintegra(2008), QStringLiteral("08"));
  // The year keeps its last two digits with a leading zero, so 7 must give 07 and not a single
  // digit.
  EXPECT_EQ(TEcfSweda::AnoSintegra(7), QStringLiteral("07"));
}

TEST_F(EcfSweda, NomeDoArquivoPAFECat52) {
  sim.Modelo = QStringLiteral("IF ST100");
  sim.NumeroSerie = QStringLiteral("SW091010100011298765");
  auto ecf = CriaSweda();
  // The name takes the model letter A and the last five digits of the serial, 98765. The extension
  // has one character each for day, month and year, with letters going on from A for 10:
  // 01/01/2011 gives 1, 1, B, and 31/12/2010 below gives V, C, A.
  EXPECT_EQ(ecf->NomeArquivoPAF(QStringLiteral("01/01/2011")), Comandos() + QStringLiteral("SWA98765.11B"));
  QString arquivo;
  ecf->GeraRegistrosCAT52(QStringLiteral("/ignorado.mfd"), QStringLiteral("31/12/2010"), arquivo);
  EXPECT_EQ(arquivo, Comandos() + QStringLiteral("SWA98765.VCA"));
  // The path passed in is not used: the library gets the text "nil" and the date, and the caller
  // learns the file name through `arquivo`.
  EXPECT_EQ(Ultima(QStringLiteral("ECF_GeraRegistrosCAT52MFD"))->textos,
            (QStringList{QStringLiteral("nil"), QStringLiteral("31/12/2010")}));
}

}  // namespace ecfSweda_test
