// The electronic freight bill's send file against a hand-written file, its
// field rules, and the key read back from the stand-in CT-e program's
// return file (both engines).
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "fiscal/nfe/chaveAcesso.h"
#include "fiscal/nfe/ctrc/arquivoCTRC.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/Exception.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ProgramaCTe.h"

namespace arquivoCTRC_test {

using namespace nfetest;
using nfetest::U;

TEST(NfeCtrcCampos, FormatosDosCampos) {
  EXPECT_EQ(ctrc::FormataValorCTRC(QStringLiteral("#0.00"), num::Decimal::De(12.5)), QStringLiteral("12.50"));
  EXPECT_EQ(ctrc::FormataValorCTRC(QStringLiteral("#0.0000"), num::Decimal::De(3)), QStringLiteral("3.0000"));
  EXPECT_EQ(ctrc::CampoCTRC(QStringLiteral("A|B\r\nC")), QStringLiteral("A B  C"));
  EXPECT_EQ(ctrc::RegistroCTRC(QStringLiteral("X01"), {QStringLiteral("a|b"), QString()}), QStringLiteral("X01|a b||"));
  EXPECT_EQ(ctrc::InscricaoCTRC(QStringLiteral(" 12.345-6 (7) ")), QStringLiteral("1234567"));
  EXPECT_EQ(ctrc::TelefoneCTRC(QStringLiteral("(51) 3222-1234.")), QStringLiteral("5132221234."));
  EXPECT_EQ(ctrc::NumeroEnderecoCTRC(QStringLiteral("12/14")), QStringLiteral("1214"));
  EXPECT_EQ(ctrc::NumeroEnderecoCTRC(QStringLiteral("  ")), QStringLiteral("0"));
  EXPECT_EQ(ctrc::DocumentoCTRC(QStringLiteral("123"), false), QStringLiteral("00000000123"));
  EXPECT_EQ(ctrc::DocumentoCTRC(QStringLiteral("123456789012345"), true), QStringLiteral("12345678901234"));
  // Names from the key's digits only: nothing of a path gets in.
  EXPECT_EQ(ctrc::NomeEnvioCTRC(QStringLiteral("../1/2")), QStringLiteral("ENV_12.txt"));
  EXPECT_EQ(ctrc::NomeRetornoCTRC(QStringLiteral("43")), QStringLiteral("retsai_cte43.txt"));
  EXPECT_TRUE(ctrc::ChaveCTeValida(QStringLiteral("43261211222333000181570010000000551123456788")));
  EXPECT_FALSE(ctrc::ChaveCTeValida(QStringLiteral("43261211222333000181570010000000551123456787")));
  EXPECT_FALSE(ctrc::ChaveCTeValida(QStringLiteral("4326121122233300018157001000000055112345678")));
  EXPECT_FALSE(ctrc::ChaveCTeValida(QStringLiteral("4326121122233300018157001000000055112345678X")));
}

class NfeCtrc : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    // The installation's own columns of the carried documents and the
    // company's RNTRC.
    for (const char* sql :
         {"ALTER TABLE TGFNCT ADD COLUMN AD_CHAVENFE VARCHAR(44)", "ALTER TABLE TGFNCT ADD COLUMN AD_VBC FLOAT",
          "ALTER TABLE TGFNCT ADD COLUMN AD_VICMS FLOAT", "ALTER TABLE TGFNCT ADD COLUMN AD_VBCST FLOAT",
          "ALTER TABLE TGFNCT ADD COLUMN AD_VST FLOAT", "ALTER TABLE TGFNCT ADD COLUMN AD_VPROD FLOAT",
          "ALTER TABLE TGFNCT ADD COLUMN AD_NCFOP INTEGER", "ALTER TABLE TSIEMP ADD COLUMN AD_RNTRC VARCHAR(20)"})
      Exec(QString::fromLatin1(sql));
    Exec(QStringLiteral("UPDATE TSIEMP SET AD_RNTRC = '12345678' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '%1' WHERE CHAVE = 'DIRENVIOCTRC' AND CODUSU = 0").arg(envio.path()));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '%1' WHERE CHAVE = 'DIRRETORNOCTRC' AND CODUSU = 0").arg(retorno.path()));
    Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'SEGURADORA X' WHERE CHAVE = 'SEGCTRC' AND CODUSU = 0"));
    Insere(QStringLiteral("TSICID"), {{"CODCID", 40}, {"NOMECID", "CAMPINAS"}, {"UF", 35}, {"CODMUNFIS", 3509502}});
    Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 5352}, {"DESCRCFO", "PRESTACAO DE SERVICO DE TRANSPORTE"}});
    Insere(QStringLiteral("TGFOBS"), {{"CODOBSPADRAO", 3}, {"OBSERVACAO", "MANUSEAR COM CUIDADO"}});
    Parceiro(20, {{"RAZAOSOCIAL", "REMETENTE|UM LTDA"}, {"NOMEPARC", "REMET"}, {"TIPPESSOA", "J"},
                  {"CGC_CPF", "44555666000177"}, {"IDENTINSCESTAD", "12.345-6"}, {"TELEFONE", "(11)4000-1000"},
                  {"CODEND", 200}, {"NUMEND", "12/14"}, {"CODBAI", 5}, {"CODCID", 40}, {"CEP", "13010000"}});
    Parceiro(21, {{"RAZAOSOCIAL", "MARIA SOUZA"}, {"NOMEPARC", "MARIA"}, {"TIPPESSOA", "F"}, {"CGC_CPF", "123"},
                  {"CODEND", 100}, {"NUMEND", ""}, {"COMPLEMENTO", "CASA 2"}, {"CODBAI", 5}, {"CODCID", 10},
                  {"CEP", "90010002"}});
    Parceiro(22, {{"RAZAOSOCIAL", "TERCEIRO SA"}, {"NOMEPARC", "TERC"}, {"TIPPESSOA", "J"},
                  {"CGC_CPF", "55666777000188"}, {"IDENTINSCESTAD", "0961112223"}, {"CODEND", 200},
                  {"NUMEND", "1"}, {"COMPLEMENTO", "CJ 5"}, {"CODBAI", 5}, {"CODCID", 40}, {"CEP", "13010001"}});
    TOP(57, QStringLiteral("V"), {{"CODMODDOC", 57}, {"COMPLEMENTO", "N"}});
    Produto(60, {{"DESCRPROD", "CARGA GERAL"}, {"CODVOL", "UN"}});
  }
  // A freight bill of number 55 carrying two documents, its partner paying
  // (the sender unless given).
  void Conhecimento(qint64 nuNota, const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 20},        {"CODPARCREMETENTE", 20},   {"CODPARCDEST", 21},
                  {"SERIENOTA", "1"},     {"NUMNOTA", 55},             {"DTNEG", Dt(2026, 12, 1)},
                  {"HRMOV", 143005},      {"CIF_FOB", "C"},            {"VLRNOTA", 150.5},
                  {"PESO", 1234.5},       {"OBSERVACAO", "CARGA | FRAGIL"}, {"CODOBSPADRAO", 3},
                  {"STATUSNOTA", "L"}};
    c.insert(extra);
    Nota(nuNota, 57, QStringLiteral("V"), c);
    Item(nuNota, 1, 60, 1, 150.5, {{"CODVOL", "UN"}, {"CODCFO", 5352}, {"CODTRIB", 0}});
    Din(nuNota, 1, 1, 1, 150.5, 12, 18.06);
    Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 1}, {"NUMERO", 1001}, {"SERIE", "1"},
                                      {"CODMODDOC", 1}, {"VLRNOTA", 100}, {"AD_VBC", 100}, {"AD_VICMS", 12},
                                      {"AD_VBCST", 0}, {"AD_VST", 0}, {"AD_VPROD", 100}, {"AD_NCFOP", 5102}});
    Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", nuNota}, {"SEQUENCIA", 2}, {"NUMERO", 1002}, {"SERIE", "1"},
                                      {"CODMODDOC", 55}, {"VLRNOTA", 50.25},
                                      {"AD_CHAVENFE", "43261211222333000181550010000010021000000010"}});
  }
  QStringList Linhas(qint64 nuNota, qint64 cCT = 12345678) {
    EXPECT_TRUE(Nfe().AbreCTRC(nuNota, cCT));
    return Nfe().LinhasCTRC();
  }
  QString Cab(qint64 nuNota, const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString()
        .trimmed();
  }
  QTemporaryDir envio, retorno;
};

TEST_P(NfeCtrc, ArquivoDeEnvioComoEscritoAMao) {
  Conhecimento(1800);
  QFile esperado(dvtest::PastaFixtures() + QStringLiteral("/ctrc/envio_remetente.txt"));
  ASSERT_TRUE(esperado.open(QIODevice::ReadOnly));
  const QByteArray escrito = (Linhas(1800).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
  EXPECT_EQ(escrito.toStdString(), esperado.readAll().toStdString());
  EXPECT_EQ(Nfe().ChaveCTRC, QStringLiteral("43261211222333000181570010000000551123456788"));
  EXPECT_EQ(Nfe().DigitoCTRC, QStringLiteral("8"));
}

TEST_P(NfeCtrc, PagadorDocumentosESerie) {
  // The recipient pays: B28 with 3; another partner: its own records.
  Conhecimento(1801, {{"CODPARC", 21}});
  QStringList l = Linhas(1801);
  EXPECT_TRUE(l.contains(QStringLiteral("B28|3||")));
  Conhecimento(1802, {{"CODPARC", 22}});
  l = Linhas(1802);
  EXPECT_FALSE(l.join(QLatin1Char('\n')).contains(QStringLiteral("B28|")));
  const qsizetype b30 = l.indexOf(QStringLiteral("B30|4|0961112223|TERCEIRO SA|TERC|"));
  ASSERT_GE(b30, 0);
  EXPECT_EQ(l.value(b30 + 1), QStringLiteral("B31|55666777000188|"));
  EXPECT_EQ(l.value(b30 + 2),
            QStringLiteral("B36|AV PAULISTA|1|CJ 5|CENTRO|3509502|CAMPINAS|13010001|SP|1058|BRASIL|"));
  // A person as sender: E03 with the CPF in eleven digits; a person paying:
  // B32.
  Exec(QStringLiteral("UPDATE TGFPAR SET TIPPESSOA = 'F', CGC_CPF = '123' WHERE CODPARC = 22"));
  Conhecimento(1803, {{"CODPARC", 22}, {"CODPARCREMETENTE", 22}});
  l = Linhas(1803);
  EXPECT_TRUE(l.contains(QStringLiteral("E03|00000000123|")));
  EXPECT_TRUE(l.contains(QStringLiteral("B28|0||")));
  Conhecimento(1804, {{"CODPARC", 22}, {"CODPARCREMETENTE", 20}, {"CODPARCDEST", 21}});
  EXPECT_TRUE(Linhas(1804).contains(QStringLiteral("B32|00000000123|")));

  // Series 999: emission type 2 in the key and in B01; a series with a
  // letter is refused before any file.
  Conhecimento(1805, {{"SERIENOTA", "999"}});
  l = Linhas(1805);
  EXPECT_EQ(Nfe().ChaveCTRC.mid(34, 1), QStringLiteral("2"));
  EXPECT_TRUE(l.value(2).contains(QStringLiteral("|999|55|2026-12-01T14:30:05|1|2|")));
  Conhecimento(1806, {{"SERIENOTA", "A1"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().GeraArquivoCTRC(1806); }),
            U("\nPara gerar arquivo de CTRC a \"série da nota\" deve ser numérica e entre o intervalo 000 a 999"));
  EXPECT_EQ(Cab(1806, "NUMALEATORIO"), QStringLiteral("0"));
  EXPECT_TRUE(QDir(envio.path()).entryList(QDir::Files).isEmpty());

  // The ICMS lines by tax situation.
  struct Caso {
    int codTrib;
    double base, baseRed;
    const char* linha;
  };
  const Caso casos[] = {{20, 100, 60, "J12|40.00|60.00|12.00|18.06|"},
                        {41, 150.5, 150.5, "J13|41|"},
                        {90, 150.5, 150.5, "J16||150.50|12.00|18.06||"},
                        {60, 150.5, 150.5, nullptr}};
  qint64 n = 1810;
  for (const Caso& c : casos) {
    Conhecimento(n);
    Exec(QStringLiteral("UPDATE TGFITE SET CODTRIB = %1 WHERE NUNOTA = %2").arg(c.codTrib).arg(n));
    Exec(QStringLiteral("UPDATE TGFDIN SET BASE = %1, BASERED = %2 WHERE NUNOTA = %3").arg(c.base).arg(c.baseRed).arg(n));
    const QStringList j = Linhas(n).filter(QRegularExpression(QStringLiteral("^J1[1-6]")));
    EXPECT_EQ(j, c.linha ? QStringList{QString::fromLatin1(c.linha)} : QStringList()) << c.codTrib;
    ++n;
  }

  // Without a carried document there is no file.
  Nota(1820, 57, QStringLiteral("V"), {{"CODPARC", 20}, {"CODPARCREMETENTE", 20}, {"CODPARCDEST", 21}, {"SERIENOTA", "1"}});
  Item(1820, 1, 60, 1, 10, {{"CODCFO", 5352}});
  EXPECT_FALSE(Nfe().AbreCTRC(1820, 1));
  EXPECT_FALSE(dvtest::MensagemDe([&] { Nfe().GeraArquivoCTRC(1820); }).isEmpty());
}

TEST_P(NfeCtrc, EnvioERetornoPeloProgramaCTe) {
  Conhecimento(1830);
  // No return yet: the message with the file's path.
  Nfe().GeraArquivoCTRC(1830);
  const qint64 cCT = Cab(1830, "NUMALEATORIO").toLongLong();
  ASSERT_GT(cCT, 0);
  ASSERT_LT(cCT, 99999999);
  ASSERT_TRUE(Nfe().AbreCTRC(1830, cCT));
  const QString chave = Nfe().ChaveCTe();
  QFile enviado(QDir(envio.path()).filePath(QStringLiteral("ENV_") + chave + QStringLiteral(".txt")));
  ASSERT_TRUE(enviado.open(QIODevice::ReadOnly));
  EXPECT_EQ(enviado.readAll(), (Nfe().LinhasCTRC().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
  enviado.close();
  EXPECT_EQ(dvtest::MensagemDe([&] { Nfe().LeRetornoCTRC(1830); }),
            U("Arquivo de Retorno e-CTRC não localizado.\n") +
                QDir::toNativeSeparators(QDir(retorno.path()).filePath(QStringLiteral("retsai_cte") + chave + QStringLiteral(".txt"))));
  EXPECT_TRUE(Nfe().ChaveCTRC.isEmpty());

  // The stand-in answers: the key goes to the note.
  dvtest::ProgramaCTe programa(envio.path(), retorno.path());
  EXPECT_EQ(programa.Atende(), QStringList{chave});
  EXPECT_TRUE(Nfe().LeRetornoCTRC(1830));
  EXPECT_EQ(Cab(1830, "CHAVENFE"), chave);

  // A malformed key is refused and not stored; a short first line gives
  // no key.
  Conhecimento(1831);
  Nfe().GeraArquivoCTRC(1831);
  dvtest::ProgramaCTe errado(envio.path(), retorno.path());
  errado.ChaveResposta = QString(chave).replace(43, 1, QString::number((chave.right(1).toInt() + 1) % 10));
  ASSERT_EQ(errado.Atende().size(), 1);
  EXPECT_TRUE(dvtest::MensagemDe([&] { Nfe().LeRetornoCTRC(1831); }).startsWith(U("Chave de acesso inválida no arquivo de retorno e-CTRC")));
  EXPECT_EQ(Cab(1831, "CHAVENFE"), QString());
  ASSERT_TRUE(Nfe().AbreCTRC(1831, Cab(1831, "NUMALEATORIO").toLongLong()));
  QFile curto(Nfe().NomeArquivoRetornoCTRC());
  ASSERT_TRUE(curto.open(QIODevice::WriteOnly));
  curto.write("RETCTE\r\n");
  curto.close();
  EXPECT_FALSE(Nfe().LeRetornoCTRC(1831));
  EXPECT_EQ(Cab(1831, "CHAVENFE"), QString());
}

TEST_P(NfeCtrc, ColunasDaInstalacaoESimplesNacional) {
  // A referenced CT-e makes the bill a substitute one; the cargo's nature
  // from the note's own column; a Simples Nacional company marks J18.
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD COLUMN AD_REFCTE VARCHAR(44)"));
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD COLUMN AD_NATCARGA VARCHAR(60)"));
  Exec(QStringLiteral("UPDATE TSIEMP SET SIMPLES = 'S', CODREGTRIB = 1 WHERE CODEMP = 1"));
  Conhecimento(1840, {{"AD_REFCTE", "43261211222333000181570010000000541123456781"}, {"AD_NATCARGA", "GRAOS"}});
  const QStringList l = Linhas(1840);
  EXPECT_TRUE(l.value(2).contains(QStringLiteral("|1|1|8| |2|0|3.10|43261211222333000181570010000000541123456781|4314902|")))
      << l.value(2).toStdString();
  EXPECT_TRUE(l.contains(QStringLiteral("L01|150.25|GRAOS||")));
  EXPECT_EQ(l.indexOf(QStringLiteral("J18|1|")), l.indexOf(QStringLiteral("J11|150.50|12.00|18.06|")) + 1);
  EXPECT_EQ(l.value(l.indexOf(QStringLiteral("J18|1|")) + 1), QStringLiteral("K01"));
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeCtrc, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace arquivoCTRC_test
