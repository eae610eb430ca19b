// The authentication print of a write-off: the bytes sent to the port
// against golden files (two copies in the standard layout, the second
// layout with three cheques), the copies by QTDVIASNAOFISC, a port that
// cannot be opened printing the same line again, the counter raised in one
// step, and the authenticated title types compared as numbers.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/servicos/IDmImpressora.h"
#include "finance/dmTGF.h"
#include "finance/settlement/autentica.h"
#include "finance/settlement/frmAutentica.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace autenticaTest {

// The port "LPT1" is a file of the test.
class PortaArquivo : public TdmImpressora {
 public:
  explicit PortaArquivo(const QString& caminho) { impressoras_.push_back({QStringLiteral("LPT1"), caminho}); }
};

class WriteoffPostAutentica : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmTGF();
    autentica::RegistraJanela();
    dm->CodUsuLogado = 6;
    ASSERT_TRUE(pasta.isValid());
    porta = pasta.filePath(QStringLiteral("lpt1"));
    InstalaDmImpressora(std::make_unique<PortaArquivo>(porta));
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 100}, {"CODEMP", 1}, {"NUMNOTA", 10}, {"RECDESP", 1},
                                      {"VLRDESDOB", 150}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 30)},
                                      {"PROVISAO", "N"}, {"CODPARC", 7}, {"CODVEND", 12}, {"CODEMPBAIXA", 1}, {"DHMOV", DtHr(2026, 12, 1)},
                                      {"DHBAIXA", DtHr(2026, 12, 15)}, {"VLRBAIXA", 150}});
  }
  void TearDown() override {
    InstalaDmImpressora(nullptr);
    autentica::DefineJanela(nullptr);
    RegistraFabricaDmTGF(nullptr);
    MotorNotasTest::TearDown();
  }
  // The bytes printed, the authentication moment of each line (checked to be
  // now) replaced by "DD/MM/AA HH:MM".
  QByteArray Impresso() {
    QFile f(porta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString t = QString::fromLatin1(f.readAll());
    static const QRegularExpression momento(QStringLiteral("(\\d\\d/\\d\\d/\\d\\d) (\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d)"));
    for (auto it = momento.globalMatch(t); it.hasNext();) {
      const auto m = it.next();
      const QDateTime quando = QDateTime::fromString(m.captured(2), QStringLiteral("dd/MM/yy hh:mm")).addYears(100);
      EXPECT_LE(std::abs(quando.secsTo(QDateTime::currentDateTime())), 180) << m.captured(2).toStdString();
    }
    t.replace(momento, QStringLiteral("\\1 DD/MM/AA HH:MM"));
    return t.toLatin1();
  }
  static QByteArray Dourado(const char* nome) {
    QFile f(dvtest::PastaFixtures() + QStringLiteral("/autenticacao/") + QLatin1String(nome));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("ausente");
  }
  // Presses "&OK" until the dialog closes (at most `limite` times).
  int Pressiona(TfrmAutentica& f, int limite = 10) {
    int n = 0;
    while (!f.Encerrada() && n < limite) {
      f.btnOKClick();
      ++n;
    }
    return n;
  }
  QTemporaryDir pasta;
  QString porta;
};

TEST_P(WriteoffPostAutentica, LayoutPadraoDuasViasContraODourado) {
  TfrmAutentica f(*dm);
  f.Prepara(100, 7, QString(), num::Decimal::De(1234567.89));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Autenticação do documento"));
  f.show();
  dvtest::Foto(f, "autenticacao_documento.png");
  EXPECT_EQ(Pressiona(f), 2);
  EXPECT_EQ(Impresso(), Dourado("padrao_duas_vias.bin"));
}

// Copies: at least two whatever QTDVIASNAOFISC says below that.
TEST_P(WriteoffPostAutentica, ViasPorParametro) {
  for (auto [vias, linhas] : {std::pair{0, 2}, std::pair{1, 2}, std::pair{3, 3}}) {
    ParamInteiro(QStringLiteral("QTDVIASNAOFISC"), vias);
    QFile::remove(porta);
    TfrmAutentica f(*dm);
    f.Prepara(100, 7, QString(), num::Decimal::Inteiro(150));
    EXPECT_EQ(Pressiona(f), linhas) << vias;
    EXPECT_EQ(Impresso().count("\r\n"), linhas + 1) << vias;  // and the opening ESC "~1"
    EXPECT_TRUE(Impresso().endsWith(QByteArray("\x1b~0\x1b\x12\r\n")));
  }
}

// The second layout with three cheques of the payment's bank movements: the
// authentication line, then one line per cheque, the third ending it.
TEST_P(WriteoffPostAutentica, SegundoLayoutComTresChequesContraODourado) {
  ParamLogico(QStringLiteral("AUTENTEMP"), "N");
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 5}, {"DESCRTIPTIT", "CHEQUE PRE"}});
  Insere(QStringLiteral("TGFTIT"), {{"CODTIPTIT", 6}, {"DESCRTIPTIT", "DINHEIRO"}});
  for (int i = 1; i <= 4; ++i) {
    Insere(QStringLiteral("TGFMBC"), {{"NUBCO", 500 + i}, {"CODCTABCOINT", 1}, {"DTLANC", DtHr(2026, 12, 15)},
                                      {"RECDESP", 1}, {"VLRLANC", 50}, {"PREDATA", DtHr(2026, 12, 19 + i)}});
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 900 + i}, {"CODEMP", 1}, {"NUMNOTA", 900 + i}, {"RECDESP", 1},
                                      {"VLRDESDOB", 50}, {"DTNEG", Dt(2026, 12, 1)}, {"DTVENC", Dt(2026, 12, 30)},
                                      {"PROVISAO", "N"}, {"CODPARC", 7}, {"CODVEND", 0}, {"NUBCO", 500 + i}, {"DHMOV", DtHr(2026, 12, 1)},
                                      {"CODTIPTIT", i == 4 ? 6 : 5}, {"VLRBAIXA", 50}});
  }
  TfrmAutentica f(*dm);
  f.Prepara(100, 7, QStringLiteral("501,502,503,504"), num::Decimal::Inteiro(150));
  f.btnOKClick();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Identificação do 1º Cheque"));
  EXPECT_EQ(Pressiona(f), 3);
  EXPECT_EQ(Impresso(), Dourado("segundo_tres_cheques.bin"));
}

// A port that cannot be opened refuses the press and the same line is
// printed at the next one: the copies stay whole, the number unchanged.
TEST_P(WriteoffPostAutentica, PortaFalhaImprimeAMesmaLinhaDepois) {
  const QString boa = porta;
  InstalaDmImpressora(std::make_unique<PortaArquivo>(pasta.filePath(QStringLiteral("nao/existe/lpt1"))));
  TfrmAutentica f(*dm);
  f.Prepara(100, 7, QString(), num::Decimal::Inteiro(150));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnOKClick(); }), QStringLiteral("Falha ao iniciar a porta da impressora."));
  EXPECT_FALSE(f.Encerrada());
  InstalaDmImpressora(std::make_unique<PortaArquivo>(boa));
  EXPECT_EQ(Pressiona(f), 2);
  EXPECT_EQ(Impresso().count("\r\n"), 2);
  EXPECT_EQ(Impresso().count("     7 15/12/26"), 2);
}

TEST_P(WriteoffPostAutentica, ContadorSobeNumPasso) {
  EXPECT_EQ(dvtest::MensagemDe([&] { autentica::ProximaAutenticacao(*dm, 6); }),
            QStringLiteral("Parâmetro \"AUTENTICA\" não foi encontrado para o usuário 6"));
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "AUTENTICA"}, {"CODUSU", 6}, {"LOGICO", "S"}, {"INTEIRO", 41}});
  EXPECT_EQ(autentica::ProximaAutenticacao(*dm, 6), 42);
  EXPECT_EQ(autentica::ProximaAutenticacao(*dm, 6), 43);
}

TEST(WriteoffPostAutenticaBytes, TiposEValor) {
  EXPECT_TRUE(autentica::TipoTituloAutenticado(QStringLiteral("10, 20,1"), 1));
  EXPECT_FALSE(autentica::TipoTituloAutenticado(QStringLiteral("10,20"), 1));
  EXPECT_FALSE(autentica::TipoTituloAutenticado(QString(), 0));
  EXPECT_EQ(autentica::TextoValor(num::Decimal::De(1234567.89)), QStringLiteral("1.234.567,"));
  EXPECT_EQ(autentica::TextoValor(num::Decimal::De(5)), QStringLiteral("      5,00"));
  EXPECT_EQ(autentica::Bytes(QStringLiteral("AÇ"), true), QByteArray("\x1b\x0f" "A\xc7" "\x1b~0\x1b\x12\r\n"));
}

// After a write-off: with authentication on for the user, the counter is
// raised and the dialog prints its lines; a title of an authenticated type
// (compared as numbers) gets the fiscal printer notice.
TEST_P(WriteoffPostAutentica, AposABaixa) {
  Exec(QStringLiteral("UPDATE TGFFIN SET CODTIPTIT = 2 WHERE NUFIN = 100"));
  Parametro(QStringLiteral("TIPTITAUTENTIC"), {{QStringLiteral("TEXTO"), QStringLiteral("12,20")}});
  EXPECT_EQ(autentica::AutenticaBaixa(*dm, 100, QString(), num::Decimal::Inteiro(150)), 0);  // off
  EXPECT_TRUE(script.script.shown.empty());
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "AUTENTICA"}, {"CODUSU", 6}, {"LOGICO", "S"}, {"INTEIRO", 8}});
  Parametro(QStringLiteral("TIPTITAUTENTIC"), {{QStringLiteral("TEXTO"), QStringLiteral("12,2")}});
  auto timer = dvtest::QuandoModal<TfrmAutentica>([this](TfrmAutentica& f) { Pressiona(f); });
  EXPECT_EQ(autentica::AutenticaBaixa(*dm, 100, QString(), num::Decimal::Inteiro(150)), 9);
  EXPECT_EQ(Impresso().count("     9 15/12/26"), 2);
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Este programa não pode usar a impressora fiscal"));
}

// With no authentication window registered the write-off only raises the
// counter: nothing is printed and nothing waits for a person.
TEST_P(WriteoffPostAutentica, SemJanelaSoOContador) {
  autentica::DefineJanela(nullptr);
  Insere(QStringLiteral("TSIPAR"), {{"CHAVE", "AUTENTICA"}, {"CODUSU", 6}, {"LOGICO", "S"}, {"INTEIRO", 8}});
  EXPECT_EQ(autentica::AutenticaBaixa(*dm, 100, QString(), num::Decimal::Inteiro(150)), 9);
  EXPECT_EQ(autentica::AutenticaBaixa(*dm, 100, QString(), num::Decimal::Inteiro(150)), 10);
  EXPECT_TRUE(Impresso().isEmpty());
}

DV_DB_TEST_SUITE(WriteoffPostAutentica);

}  // namespace autenticaTest
