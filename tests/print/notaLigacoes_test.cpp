// Data a note template switches on by naming it, printed end to end through
// ImprimirNota: the first title's boleto ("LINDIG"), only the titles with a
// positive number (NUFINPOSITIVO), the classification list and the item
// discount totals.
#include <QCoreApplication>
#include <QFile>

#include "finance/collection/bankslip/dmNossoNumero.h"
#include "finance/dmTGF.h"
#include "platform/os/SettingsStore.h"
#include "tests/print/ImpressaoTest.h"

namespace {

class NotaLigacoesNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    RegistraDmNossoNumero();
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (1, '2026-01-01 00:00:00', 'V', 'VENDA')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, NUMNOTA) "
         "VALUES (100, 1, 50, 1, '2026-01-01 00:00:00', 'V', 123)");
    Exec("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'TAXBOLNOT' AND CODUSU = 0");
    Exec("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO, EMITEBOLETA) "
         "VALUES (5, 1, 341, '1234', '12345', '109', 0, 'S')");
  }
  void TearDown() override {
    if (!chave_.isEmpty()) os::SettingsStore::DeleteValue(SecaoImpressora(), chave_);
    imp.reset();
    RegistraFabricaNossoNumero({});
    RegistraFabricaDmTGF({});
    ImpressaoTest::TearDown();
  }
  void Exec(const char* sql) { ASSERT_GE(Db().ExecSQL(QString::fromUtf8(sql)), 0) << sql; }
  void Titulo(int nufin, const char* desdob, const char* dtvenc, double valor) {
    ASSERT_GE(Db().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, SERIENOTA, NUNOTA, "
                                          "DESDOBRAMENTO, RECDESP, CODPARC, CODBCO, CODCTABCOINT, DHMOV, DTNEG, DTVENC, "
                                          "VLRDESDOB, VLRJURO, VLRDESC, TIPJURO) VALUES (%1, 1, 123, '1', 100, '%2', 1, "
                                          "50, 341, 5, '2026-01-02 00:00:00', '2026-01-02', '%3', %4, 0, 0, '1')")
                               .arg(nufin)
                               .arg(QLatin1String(desdob), QLatin1String(dtvenc))
                               .arg(valor)),
              0);
  }
  static QString SecaoImpressora() { return TfrmFuncoesImpressao::ChaveRegistro() + QStringLiteral("\\Impressora"); }
  // Prints note 100 with a template of these lines to a "REGISTER:"
  // destination whose printer is a file of the test folder; the lines
  // written.
  QStringList Imprime(const QStringList& linhas) {
    // The template's first line holds its key words.
    QStringList texto = linhas;
    if (texto.isEmpty() || !texto.first().startsWith(QLatin1String("***"))) texto.prepend(QString());
    texto.first().prepend(QStringLiteral("*** NORUX *** "));
    const QString modelo = Modelo(QStringLiteral("nota.txt"), texto);
    const QString arquivo = pasta.filePath(QStringLiteral("saida.prn"));
    QFile::remove(arquivo);
    chave_ = QStringLiteral("DVLIGA") + QString::number(QCoreApplication::applicationPid());
    os::SettingsStore::WriteString(SecaoImpressora(), chave_, arquivo);
    EXPECT_TRUE(ImprimirNota(modelo, QStringLiteral("REGISTER:") + chave_, 100, 2, false, false, -1));
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("#SEM ARQUIVO")};
    QStringList saida = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!saida.isEmpty() && saida.last().isEmpty()) saida.removeLast();
    return saida;
  }
  QString Coluna(int nufin, const char* coluna) {
    return Db()
        .SelectValue(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = %2").arg(QLatin1String(coluna)).arg(nufin))
        .toString()
        .trimmed();
  }
  QString chave_;
};

// The boleto of the note's first title by due date: its bank number and
// typeable line, made and kept on that title; the later title gets none.
TEST_P(NotaLigacoesNotePrintE2E, LinhaDigitavelDoPrimeiroTitulo) {
  Titulo(11, "2", "2026-04-10", 50);
  Titulo(10, "1", "2026-03-10", 100);
  const QStringList saida = Imprime({QStringLiteral("L &lindig FIM"), QStringLiteral("N &nosnum FIM")});
  ASSERT_EQ(saida.size(), 2) << qPrintable(saida.join(QLatin1Char('|')));
  const QString linhaDigitavel = Coluna(10, "LINHADIGITAVEL");
  ASSERT_FALSE(linhaDigitavel.isEmpty());
  EXPECT_EQ(saida[0], QStringLiteral("L %1 FIM").arg(linhaDigitavel));
  EXPECT_TRUE(saida[0].startsWith(QStringLiteral("L 3419")));
  const QString nossoNumero = Coluna(10, "NOSSONUM");
  ASSERT_FALSE(nossoNumero.isEmpty());
  EXPECT_TRUE(saida[1].contains(nossoNumero)) << qPrintable(saida[1]);
  EXPECT_TRUE(Coluna(11, "NOSSONUM").isEmpty());
}

// A template without "LINDIG" makes no bank number.
TEST_P(NotaLigacoesNotePrintE2E, SemLinhaDigitavelNaoFazBoleto) {
  Titulo(10, "1", "2026-03-10", 100);
  EXPECT_EQ(Imprime({QStringLiteral("V &vlrven01 FIM")}).value(0), QStringLiteral("V         100,00 FIM"));
  EXPECT_TRUE(Coluna(10, "NOSSONUM").isEmpty());
}

// NUFINPOSITIVO on the first line: the provisional titles (NUFIN below 1)
// are left out of the instalments; without it they print in due order.
TEST_P(NotaLigacoesNotePrintE2E, SoTitulosPositivos) {
  Titulo(-7, "1", "2026-03-10", 30);
  Titulo(10, "2", "2026-04-10", 100);
  const QStringList linhas{QStringLiteral("1 &vlrven01 FIM"), QStringLiteral("2 &vlrven02 FIM")};
  EXPECT_EQ(Imprime(linhas), (QStringList{QStringLiteral("1          30,00 FIM"), QStringLiteral("2         100,00 FIM")}));
  EXPECT_EQ(Imprime(QStringList{QStringLiteral("*** NUFINPOSITIVO ***")} + linhas),
            (QStringList{QStringLiteral("1         100,00 FIM"), QStringLiteral("2 %1 FIM").arg(QString(14, QLatin1Char(' ')))}));
}

// "vclas1" prints the note's IPI classifications; "desiteprod" the item
// discounts of products (services and items of sequence 0 apart).
TEST_P(NotaLigacoesNotePrintE2E, ClassificacaoEDescontosDosItens) {
  Exec("INSERT INTO TGFIPI (CODIPI, CODFISIPI) VALUES (3, '84713012'), (4, '85044010')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODIPI) VALUES (1, 'A', 3), (2, 'B', 4), (3, 'C', 0)");
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRDESC) VALUES "
       "(100, 1, 1, 1, 'R', 2.5), (100, 2, 1, 2, 'R', 10), (100, 3, 1, 3, 'S', 7), (100, 0, 1, 3, 'R', 99)");
  const QStringList saida = Imprime({QStringLiteral("C &vclas1 FIM"), QStringLiteral("D &desiteprod FIM")});
  ASSERT_EQ(saida.size(), 2) << qPrintable(saida.join(QLatin1Char('|')));
  EXPECT_EQ(saida[0], QStringLiteral("C %1 FIM").arg(QStringLiteral("3-8471.30.12 4-8504.40.10 ").leftJustified(60)));
  EXPECT_EQ(saida[1].simplified(), QStringLiteral("D 12,50 FIM"));
}

}  // namespace

DV_DB_TEST_SUITE(NotaLigacoesNotePrintE2E);
