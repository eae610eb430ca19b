// The capture of a Z reduction from the printer's files into the fiscal
// tables and the day's movement file, against files worked out by hand.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "base/rotinas.h"
#include "base/security/senha.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/os/Codec.h"
#include "pos/module/dmEcfPonto.h"
#include "pos/module/dmEcfVexPDV.h"
#include "pos/paf/dmArquivoMovimento.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/registros60.h"
#include "pos/paf/registrosMovimento.h"
#include "tests/base/DmTSITest.h"
#include "tests/pos/PdvTeste.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace capturaMovimento_test {

using dvtest::MensagemDe;
using dvtest_pdv::EstacaoPdv;

// Drives a Z reduction through the simulated printer or straight through TdmReducaoZPDV, then
// reads back the fiscal tables and the movement file. The fixture prepares a station, a company
// and a printer whose digests agree with their rows; Cupons and ArquivosDoDia add the sales and
// the printer files of 5 March 2011. Tests of the movement file change rows by plain SQL and build
// the records again to see which are marked. The last suite runs two stations at once against one
// database to check that captures and tax indexes are not duplicated.
QString Paf(const char* nome) { return dvtest_pdv::Fixture("paf/") + QLatin1String(nome); }
// The result is dereferenced unchecked, so t has to be a valid decimal literal.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }
// Lists are joined into one std::string so that a failed comparison prints readable text with its
// line breaks.
std::string Txt(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }
std::string Txt(const QString& s) { return s.toStdString(); }

// Whether openssl accepts the file's last line as the signature of the
// lines before it, with the fixtures' public key.
bool AssinaturaConfere(const QString& arquivo, const QString& pasta) {
  const QStringList linhas = os::ReadTextLines(arquivo);
  if (linhas.isEmpty() || !linhas.last().startsWith(QLatin1String("EAD"))) return false;
  // Written with the text writer the tests use for other line files, because openssl checks bytes:
  // a different line ending or encoding would break a valid signature.
  os::WriteTextLines(pasta + QStringLiteral("/conteudo.txt"), linhas.mid(0, linhas.size() - 1));
  QFile sig(pasta + QStringLiteral("/assinatura.bin"));
  sig.open(QIODevice::WriteOnly);
  // After the three letters EAD the line holds the signature in hex; openssl wants the raw bytes.
  sig.write(QByteArray::fromHex(linhas.last().mid(3).toLatin1()));
  // Closed before openssl starts, or the process could read a file whose bytes are still in the
  // buffer.
  sig.close();
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-verify"),
                                            dvtest_pdv::Fixture("chavepub.pem"), QStringLiteral("-signature"),
                                            pasta + QStringLiteral("/assinatura.bin"), pasta + QStringLiteral("/conteudo.txt")});
  openssl.waitForFinished();
  // Both tests are needed: a process that could not start may still report exit code 0, but it
  // prints no "Verified OK".
  return openssl.exitCode() == 0 && openssl.readAllStandardOutput().contains("Verified OK");
}

// Gives each test its own folder, station and database rows. The station must exist before the
// printer module is registered, and the company and printer rows are filled in before the
// application digest is recorded.
class PafCaptura : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    ASSERT_TRUE(pasta.isValid());
    estacao = std::make_unique<EstacaoPdv>(pasta.path());
    pos::RegistraModuloEcf();
    dm->UsaECF = true;
    EstacaoPdv::Cadastra(dm->dba);
    // This number opens the name of the movement file, where it appears padded as 000123.
    Sql(QStringLiteral("UPDATE TGFMAQ SET CODNACIONALIDENT = '123' WHERE CODMAQ = 1"));
    Sql(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', INSCESTAD = '123456' WHERE CODEMP = 1"));
    // The company's digest covers its code followed by its CGC: 1 and 11222333000181 give the
    // hashed text 111222333000181.
    Sql(QStringLiteral("UPDATE TSIEMP SET MD5PAF = '%1' WHERE CODEMP = 1")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash("111222333000181", QCryptographicHash::Md5).toHex())));
    RegistroDmPAF::Instancia().GravaMD5Aplicativo(0);
    // The printer's ICMS rate of 18 % holds the first index.
    Sql(QStringLiteral("INSERT INTO TGFTIE (CODMAQ, INDTRIB, TIPOTRIB, ALIQUOTA, ALIQUOTARED) VALUES (1, 1, 'T', 18, 18)"));
    EscreveDesenvolvedora();
  }
  void TearDown() override {
    // Empties the three registrations first, so that no module tied to this test's data module is
    // handed to the next one; the station and the database go after them.
    RegistraDmEcfVex({});
    RegistroDmPAF::Registra({});
    RegistroDmReducaoZ::Registra({});
    estacao.reset();
    DmTSITest::TearDown();
  }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  void Sql(const QString& s) { dm->dba.ExecSQL(s); }

  void EscreveDesenvolvedora() {
    QStringList linhas;
    // Seven values, each scrambled and followed by a line with one space, make a file of fourteen
    // lines. The order of the values matters, as the lines carry no labels.
    for (const char* t : {"33444555000166", "987654", "4321", "DESENVOLVEDORA DE TESTE LTDA", "DATAVARRO PDV", "1.0",
                          "0123456789abcdef0123456789abcdef"})
      linhas << EmbaralhaTexto(QString::fromLatin1(t), 24719, 52845, 11719) << QStringLiteral(" ");
    os::WriteTextLines(pasta.filePath(QStringLiteral("ArqDesenvolvedora.txt")), linhas);
  }

  // The day's coupons: one sold (a product of 1,5 kg and a service) to the
  // consumer, one cancelled (its rows moved as the cancellation moves them).
  void Cupons() {
    Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF) VALUES (9, 'CONSUMIDOR', '99999999999')"));
    Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CGC_CPF) VALUES (10, 'MARIA DA SILVA', '12345678909')"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, DECQTD, DECVLR) VALUES (7, 'ARROZ', 3, 2)"));
    Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, DECQTD, DECVLR, USOPROD) VALUES (8, 'INSTALACAO', 0, 2, 'S')"));
    // Coupon 1001 has document 101, counter 50 and a value of 80; coupon 1002 has document 102,
    // counter 51 and 25. Both carry reduction number 12, the one that the test later makes the
    // printer issue.
    for (int n : {1001, 1002})
      Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, TIPMOV, SERIENOTA, "
                         "NUMNOTA, NUMCF, CODMAQ, NROREDZ, DTNEG, DTFATUR, VLRNOTA, VLRDESCTOT, VLRJURO, CODPARC) VALUES "
                         "(%1, 1, 10, '2026-01-01 00:00:00', 3, 'V', 'CF', %2, %3, 1, 12, '2011-03-05', "
                         "'2011-03-05 10:15:00', %4, 0, 0, %5)")
              .arg(n)
              .arg(n == 1001 ? 101 : 102)
              .arg(n == 1001 ? 50 : 51)
              .arg(n == 1001 ? 80 : 25)
              .arg(n == 1001 ? 9 : 10));
    // 1.5 kg at 40 is 60, taxed at 18 % ICMS. With the service of 20 below it reaches the coupon's
    // 80.
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                       "ALIQICMS, ALIQICMSRED, ALIQISS, CODTRIB, USOPROD) VALUES (1001, 1, 1, 7, 1.5, 'KG', 40, 0, 60, "
                       "18, 18, 0, 0, 'R')"));
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                       "ALIQICMS, ALIQICMSRED, ALIQISS, CODTRIB, CODTRIBISS, USOPROD) VALUES (1001, 2, 1, 8, 1, 'UN', 20, "
                       "0, 20, 0, 0, 5, 41, 0, 'S')"));
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                       "ALIQICMS, ALIQICMSRED, ALIQISS, CODTRIB, USOPROD) VALUES (1002, 1, 1, 7, 1, 'KG', 25, 0, 25, 18, "
                       "18, 0, 0, 'R')"));
    TdmPAF& integridade = RegistroDmPAF::Instancia();
    // The digests are taken while both coupons are still whole. The copy into TGFCAN below carries
    // MD5PAF along, so recording them after the move would leave the cancelled coupon without one.
    for (int n : {1001, 1002}) integridade.GravaMD5Nota(n);
    integridade.GravaMD5Item(1001, 7, 1);
    integridade.GravaMD5Item(1001, 8, 2);
    integridade.GravaMD5Item(1002, 7, 1);
    // Copied before the header is deleted, since the SELECT reads the row that is about to go.
    Sql(QStringLiteral("INSERT INTO TGFCAN (NUMNOTA, CODEMP, SERIENOTA, DTNEG, NUNOTA, DTFATUR, MOTCANCEL, CODPARC, NROREDZ, "
                       "CODMAQ, NUMCF, VLRNOTA, MD5PAF) SELECT NUMNOTA, CODEMP, SERIENOTA, DTNEG, NUNOTA, DTFATUR, "
                       "'DESISTENCIA', CODPARC, NROREDZ, CODMAQ, NUMCF, VLRNOTA, MD5PAF FROM TGFCAB WHERE NUNOTA = 1002"));
    // The data model keeps a deleted item's row in TGFITE_EXC.
    Sql(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 1002"));
    Sql(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = 1002"));
  }

  // The printer's files of the day: its type-60 records and its electronic
  // file under the name the driver gives the day.
  QString ArquivosDoDia(TdmEcfVexPDV& ecf) {
    // The simulator takes decoded text, so the fixture's bytes are converted from code page 1252
    // here.
    Simulador().Registros60 = os::FromCp1252(LeArquivo(Paf("reducao_60.txt")));
    const QString eletronico = ecf.Driver().NomeArquivoPAF(QStringLiteral("05/03/2011"));
    QDir().mkpath(QFileInfo(eletronico).absolutePath());
    // QFile::copy refuses to overwrite, so a file left under that name would make the copy fail.
    QFile::remove(eletronico);
    EXPECT_TRUE(QFile::copy(Paf("reducao_eletronico.txt"), eletronico));
    return eletronico;
  }
  static QByteArray LeArquivo(const QString& a) {
    QFile f(a);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // The simulator is one shared object: what a test sets here is what the printer driver then
  // reports.
  static dispositivos::TEcfSimulado& Simulador() { return dispositivos::TEcfSimulado::Padrao(); }

  QTemporaryDir pasta;
  std::unique_ptr<EstacaoPdv> estacao;
};

class PafCapturaMovimento : public PafCaptura {};

// The Done scenario: a Z reduction of the simulated printer is captured
// from its files, and the day's movement file is written and signed.
TEST_P(PafCapturaMovimento, ReducaoZCapturadaEArquivoDoDia) {
  // Set before the printer module is fetched, because the module's GravarDadosRZ is expected to be
  // on as soon as it is returned.
  Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'GRAVARDADOSRZ'"));
  Cupons();
  auto* ecf = dynamic_cast<TdmEcfVexPDV*>(dm->PegaDmEcf());
  ASSERT_NE(ecf, nullptr) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  ASSERT_TRUE(ecf->GravarDadosRZ);
  const QString eletronico = ArquivosDoDia(*ecf);
  // With the counter at 11 the reduction becomes number 12, matching NROREDZ of the coupons.
  Simulador().CRZ = 11;
  Simulador().DataHora = QDateTime(QDate(2011, 3, 5), QTime(23, 50));
  script.script.shown.clear();
  // The answer is queued before the call, as ReducaoZ shows its dialogue while it runs; the
  // cleared list then holds just the messages of this reduction.
  script.script.Push(ui::mrOk);
  ecf->ReducaoZ();

  // The reduction, its totalisers (the printer's ISS index 03 becomes the
  // system's own second index), its documents and the printer.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTZ || '/' || CONTREINICIO || '/' || CONTINI || '/' || CONTFIM || '/' || "
                                 "COOREDZ || '/' || HREMISSAO FROM TGFECF"))
                .toString(),
            QStringLiteral("12/1/100/110/111/512"));
  // The grand total goes from 10000 to 10080. The difference of 80 is the coupon that was sold;
  // the cancelled 25 does not enter it.
  EXPECT_EQ(D("10000"), num::Decimal::De(Valor(QStringLiteral("SELECT TOTINI FROM TGFECF")).toDouble()));
  EXPECT_EQ(D("10080"), num::Decimal::De(Valor(QStringLiteral("SELECT TOTFIM FROM TGFECF")).toDouble()));
  // The emission date is 6 March although the movement belongs to the 5th: the two dates must not
  // be taken for one another.
  EXPECT_EQ(Valor(QStringLiteral("SELECT DTEMISSAO FROM TGFECF")).toDate(), QDate(2011, 3, 6));
  const qint64 nuEcf = Valor(QStringLiteral("SELECT NUECF FROM TGFECF")).toLongLong();
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5PAF FROM TGFECF")).toString(), paf::MD5ReducaoZ(dm->dba, nuEcf));
  // The length is checked as well, because two empty digests would also compare equal in the line
  // above.
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5PAF FROM TGFECF")).toString().size(), 32);
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, TRIBUTACAO, CFO, VLRACUM, BASECALC, VLRCONTAB, VLRICMS, MD5PAF FROM "
                                     "TGFIEC ORDER BY SEQUENCIA")};
  q.Open();
  QStringList totalizadores;
  // Each totaliser becomes one line of text. The last word tells whether its stored digest equals
  // the one computed again from the row, so amounts and digest are judged in one comparison.
  for (; !q.Eof(); q.Next())
    totalizadores << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                         .arg(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString())
                         .arg(q.Fields(3).AsFloat())
                         .arg(q.Fields(4).AsFloat())
                         .arg(q.Fields(5).AsFloat())
                         .arg(q.Fields(6).AsFloat())
                         .arg(QLatin1String(q.Fields(7).AsString() == paf::MD5Totalizador(dm->dba, nuEcf, static_cast<int>(q.Fields(0).AsInteger()))
                                                ? "true"
                                                : "false"));
  // Tax follows from base and rate: 18 % of 60 is 10.8 and 5 % of 20 is 1. In 02S0500 the parts
  // are index 02, kind S and rate 05.00.
  EXPECT_EQ(Txt(totalizadores), Txt(QStringList{QStringLiteral("1 01T1800 5102 60 60 60 10.8 true"),
                                                QStringLiteral("2 02S0500 0 20 20 20 1 true")}));
  // The fixture holds just index 1, so the service rate of 5 % must have been added by the capture
  // with the next free number.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFTIE WHERE TIPOTRIB = 'S' AND INDTRIB = 2 AND ALIQUOTA = 5")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MARCA || '|' || MODELO || '|' || TIPOECF || '|' || NUMUSUECF || '|' || "
                                 "HRINSTSB FROM TGFMAQ"))
                .toString(),
            QStringLiteral("BEMATECH|MP-4000 TH FI|ECF-IF|1|100000"));
  // One payment record for each coupon, the cancelled one included; ESTORNADO tells them apart.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'MP'")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTA FROM TGFDEE WHERE TIPDOC = 'MP' AND ESTORNADO = 'S'")).toInt(), 1002);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRFORMAPAGTO FROM TGFDEE WHERE TIPDOC = 'RG'")).toString(), QStringLiteral("OK"));
  EXPECT_TRUE(QFileInfo::exists(QFileInfo(eletronico).absolutePath() + QStringLiteral("/R60_") +
                                QFileInfo(eletronico).fileName()));

  // The day's movement file: the golden lines, then the signature line.
  const QString arquivo = pasta.filePath(QStringLiteral("0001230910101000112105032011.TXT"));
  ASSERT_TRUE(QFileInfo::exists(arquivo)) << script.script.Texts().join(QLatin1Char('|')).toStdString();
  QStringList linhas = os::ReadTextLines(arquivo);
  ASSERT_FALSE(linhas.isEmpty());
  // Checked on the complete file. The signature line is dropped afterwards, so that the golden
  // file need not contain one.
  EXPECT_TRUE(AssinaturaConfere(arquivo, pasta.path()));
  linhas.removeLast();
  EXPECT_EQ(Txt(linhas), Txt(os::ReadTextLines(Paf("movimento_dia.txt"))));
  EXPECT_TRUE(script.script.Texts().join(QLatin1Char('|')).contains(QStringLiteral("Arquivo gerado: ") + arquivo));

  // Changing a coupon outside the system, or removing its digest, marks
  // its record and the records of its items.
  paf::TArquivoMovimento movimento(*dm);
  movimento.Pasta = pasta.path();
  // Builds the records again at each call, so a change in the tables shows at once. The 20
  // characters from offset 24 are the model field; value() gives an empty string for a missing
  // record, which fails the comparison instead of ending the program.
  auto modelo = [&](int linha) {
    const QStringList l = movimento.Linhas(1, QDate(2011, 3, 5), QDate(2011, 3, 5));
    return Txt(l.value(linha).mid(24, 20));
  };
  // The mark fills the blanks of the model field: 13 characters of name and 7 blanks become the
  // name and 7 question marks.
  const std::string normal = "MP-4000 TH FI       ", marcado = "MP-4000 TH FI???????";
  EXPECT_EQ(modelo(4), normal);
  // The value changes and the stored digest does not, so the two disagree. Record 4 is the coupon
  // and 6 one of its items; 5 does not depend on this coupon and has to stay clean of marks.
  Sql(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 70 WHERE NUNOTA = 1001"));
  EXPECT_EQ(modelo(4), marcado);
  EXPECT_EQ(modelo(6), marcado);
  EXPECT_EQ(modelo(5), normal);
  // Putting the old value back clears the mark: it comes from comparing digest and row at each
  // run, and nothing is stored about the earlier change.
  Sql(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 80 WHERE NUNOTA = 1001"));
  EXPECT_EQ(modelo(4), normal);
  Sql(QStringLiteral("UPDATE TGFCAB SET MD5PAF = NULL WHERE NUNOTA = 1001"));
  EXPECT_EQ(modelo(4), marcado);
  // Rows older than the day the integrity data began are not judged.
  Sql(QStringLiteral("UPDATE TSIPAR SET TEXTO = '06/03/2011' WHERE CHAVE = 'DV_PAFINICIO'"));
  EXPECT_EQ(modelo(4), normal);
  // The printer altered marks every record.
  Sql(QStringLiteral("UPDATE TGFMAQ SET NROCAIXA = 4"));
  // mid(1) leaves out the first record, which is not compared.
  for (const QString& l : movimento.Linhas(1, QDate(2011, 3, 5), QDate(2011, 3, 5)).mid(1))
    EXPECT_EQ(Txt(l.mid(24, 20)), marcado) << l.left(3).toStdString();

  // A second capture of the same day writes nothing twice.
  const TResultadoCapturaZ r = RegistroDmReducaoZ::Instancia().CapturaReducaoZ(
      os::ReadTextLines(Paf("reducao_60.txt")), eletronico, false);
  EXPECT_TRUE(r.Ok()) << r.mensagem.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIEC")).toInt(), 2);
  // Two payment records and one for the reduction, the same as after the first capture.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE")).toInt(), 3);
}

// The totaliser rules of the electronic file, a capture that fails at any
// record leaving nothing, and the refusals.
TEST_P(PafCapturaMovimento, TotalizadoresFalhasERecusas) {
  TdmReducaoZPDV z(*dm);
  const QString serie = EstacaoPdv::kSerie.leftJustified(20);
  // The part common to the records: the serial padded to 20, a blank, the model padded to 20 and
  // 01, 43 characters in all. The fields are found by position, so the padding must be kept.
  const QString cab = serie + QLatin1Char(' ') + QStringLiteral("MP-4000 TH FI").leftJustified(20) + QStringLiteral("01");
  // The code is padded to 7 and the amount is 13 digits with two implied decimals: 0000000003000
  // is read as 30.
  auto e13 = [&](const char* codigo, const char* valor) {
    return QStringLiteral("E13") + cab + QStringLiteral("000020") + QString::fromLatin1(codigo).leftJustified(7) +
           QString::fromLatin1(valor);
  };
  // Six totalisers, the last with a zero amount; the capture stores five, so a zero totaliser
  // leaves no row.
  const QStringList eletronico{
      QStringLiteral("E12") + cab + QStringLiteral("000020000201000001201103072011030700100"),
      e13("F1", "0000000003000"), e13("FS1", "0000000000500"), e13("Can-T", "0000000001000"),
      e13("N1", "0000000000700"), e13("05S0200", "0000000000200"), e13("I1", "0000000000000")};
  // A fixed-width master record: the date from offset 3, the serial from 11 and the reduction
  // counter, here 000020, from 48. The refusals further down overwrite these positions.
  const QStringList reg60{QStringLiteral("60M20110307") + serie + QStringLiteral("0012D000200000210000020001") +
                          QStringLiteral("0000000000001000") + QStringLiteral("0000000000002000") + QString(37, u' ')};
  const QString arquivo = pasta.filePath(QStringLiteral("eletronico.txt"));
  os::WriteTextLines(arquivo, eletronico);

  // A failure at any record undoes the whole capture, reported in the
  // result with the report off and raised with it on.
  for (const QString& falha : {QStringLiteral("E12"), QStringLiteral("E13"), QStringLiteral("60M")}) {
    z.DepoisDoRegistro = [&](const QString& r) {
      if (r == falha) throw Exception(QStringLiteral("falha em ") + r);
    };
    const TResultadoCapturaZ r = z.CapturaReducaoZ(reg60, arquivo, false);
    EXPECT_EQ(r.situacao, TResultadoCapturaZ::Falhou);
    EXPECT_EQ(r.mensagem, QStringLiteral("falha em ") + falha);
    for (const char* t : {"TGFECF", "TGFIEC", "TGFDEE"})
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 0) << t;
    // Just the fixture's 18 % index remains. An index registered for a new rate during the failed
    // capture must be undone with the rest.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFTIE")).toInt(), 1);
  }
  z.DepoisDoRegistro = [](const QString& r) {
    if (r == QLatin1String("E13")) throw Exception(QStringLiteral("falha"));
  };
  EXPECT_EQ(MensagemDe([&] { z.CapturaReducaoZ(reg60, arquivo, true); }), QStringLiteral("falha"));
  // Inside a caller's transaction only the capture's own work is undone.
  {
    // The failed capture runs inside this open transaction. If it rolled back the whole of it, the
    // caller's row 77 would be lost and the commit would save nothing.
    db::Transaction t(dm->dba);
    Sql(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (77, 'DO CHAMADOR')"));
    EXPECT_EQ(z.CapturaReducaoZ(reg60, arquivo, false).situacao, TResultadoCapturaZ::Falhou);
    t.Commit();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 77")).toInt(), 1);
  // The hook would go on throwing, so it is emptied before the capture that must succeed.
  z.DepoisDoRegistro = {};

  ASSERT_TRUE(z.CapturaReducaoZ(reg60, arquivo, false).Ok());
  db::Query q_(nullptr, &dm->dba);
  q_.SQL = QStringList{QStringLiteral("SELECT TRIBUTACAO, CFO, VLRCONTAB FROM TGFIEC ORDER BY SEQUENCIA")};
  q_.Open();
  QStringList lidos;
  for (; !q_.Eof(); q_.Next())
    lidos << q_.Fields(0).AsString() + QLatin1Char(' ') + q_.Fields(1).AsString() + QLatin1Char(' ') +
                 QString::number(q_.Fields(2).AsFloat());
  // The printer's 05S0200 is stored as 02S0200: the rate keeps its value but takes the system's
  // own next index. F1 gets CFO 5405 and N1 gets 5102, while the service and cancellation
  // totalisers get 0.
  EXPECT_EQ(Txt(lidos), Txt(QStringList{QStringLiteral("F1 5405 30"), QStringLiteral("FS1 0 0"), QStringLiteral("Can-T 0 10"),
                                QStringLiteral("N1 5102 7"), QStringLiteral("02S0200 0 2")}));
  // No identification record: the printer keeps its brand and model.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT MARCA FROM TGFMAQ")).isNull());

  // Refusals: an unknown serial, a missing file, a master record without a
  // reduction counter, a wrong tax kind and the hundredth index.
  QStringList outro = reg60;
  outro[0].replace(11, 20, QStringLiteral("XX999").leftJustified(20));
  EXPECT_EQ(MensagemDe([&] { z.CapturaReducaoZ(outro, arquivo, false); }),
            QStringLiteral("O número de série ( XX999 ) não se encontra no cadastro de ECF."));
  // A missing file is reported in the result and not raised, so that a caller working through
  // several days can go on.
  const TResultadoCapturaZ sem = z.CapturaReducaoZ(reg60, pasta.filePath(QStringLiteral("falta.txt")), false);
  EXPECT_EQ(sem.situacao, TResultadoCapturaZ::SemArquivo);
  EXPECT_TRUE(sem.mensagem.startsWith(QStringLiteral("O arquivo ") + pasta.filePath(QStringLiteral("falta.txt")) +
                                      QStringLiteral(" que contém os dados da Redução Z,\r\ndo dia 07/03/2011")));
  QStringList zerado = reg60;
  zerado[0].replace(48, 6, QStringLiteral("000000"));
  // A zero counter is skipped even with the report on: no exception is expected, just the state
  // Ignorada.
  EXPECT_EQ(z.CapturaReducaoZ(zerado, arquivo, true).situacao, TResultadoCapturaZ::Ignorada);
  EXPECT_TRUE(MensagemDe([&] { z.achaTributacao(1, QStringLiteral("X"), D("1"), D("1"), true); })
                  .startsWith(QStringLiteral("O tipo de tributação da função \"achaTributacao\"")));
  // With the last argument false the search does not register the rate and answers -1 when it is
  // unknown.
  EXPECT_EQ(z.achaTributacao(1, QStringLiteral("T"), D("7"), D("7"), false), -1);
  // Indexes 1 and 2 are taken by the fixture and the capture, so this fills the range up to 99.
  // The rates run from 103 to 199, which keeps 7.5 unknown and forces a request for a hundredth
  // index.
  for (int i = 3; i <= 99; ++i)
    Sql(QStringLiteral("INSERT INTO TGFTIE (CODMAQ, INDTRIB, TIPOTRIB, ALIQUOTA, ALIQUOTARED) VALUES (1, %1, 'T', %2, %2)")
            .arg(i)
            .arg(i + 100));
  EXPECT_EQ(MensagemDe([&] { z.achaTributacao(1, QStringLiteral("T"), D("7.5"), D("7.5"), true); }),
            QStringLiteral("São permitidos no máximo 99 índices de tributação. TGFTIE"));
  // The table name is passed as text, so a name that carries a second statement must raise.
  EXPECT_THROW(z.MaiorIndice(QStringLiteral("TGFCAB; DROP TABLE TGFTIE"), QString(), QStringLiteral("NUNOTA"), 0, 0, 0),
               Exception);
}

// The reduced-rate summary's adjustment factor: every note counts whole.
TEST_P(PafCapturaMovimento, FuncaoDeAjusteDaNota) {
  // Multiplied by ten so that a fraction would be visible in the integer: a factor of 1 gives 10,
  // one of 0.5 would give 5.
  EXPECT_EQ(Valor(QStringLiteral("SELECT GET_INDICE_AJUSTE_NOTA(1001) * 10")).toInt(), 10);
}

// The electronic file of a date, found in the folder or named by pattern.
TEST(PafNomesArquivo, ArquivoEletronicoEMovimento) {
  // The number is trimmed and padded to six digits, the serial gives its last 14 characters and
  // the date is written as day, month and year.
  EXPECT_EQ(paf::NomeArquivoMovimento(QStringLiteral(" 123 "), QStringLiteral("BE09101010001121"), QDate(2011, 3, 5)),
            QStringLiteral("0001230910101000112105032011.TXT"));
  // One character stands for a number from 1 to 35: digits first, then A for 10 up to Z for 35, so
  // V is 31, the last day of a month. Outside that range it raises.
  EXPECT_EQ(paf::LetraArquivoPAF(1), u'1');
  EXPECT_EQ(paf::LetraArquivoPAF(10), u'A');
  EXPECT_EQ(paf::LetraArquivoPAF(31), u'V');
  EXPECT_EQ(paf::LetraArquivoPAF(35), u'Z');
  EXPECT_THROW(paf::LetraArquivoPAF(36), Exception);
  EXPECT_THROW(paf::LetraArquivoPAF(0), Exception);
}

TEST_P(PafCapturaMovimento, NomeDoArquivoEletronico) {
  TdmReducaoZPDV z(*dm);
  const QString pastaZ = pasta.filePath(QStringLiteral("z"));
  QDir().mkpath(pastaZ);
  // BE is the given prefix, 01121 the end of the serial number and 53B the date: day 5, month 3
  // and B for year 11. The question mark stands for a letter that is not known beforehand.
  const QString padrao = QDir(pastaZ).filePath(QStringLiteral("BE?01121.53B"));
  // With no matching file in the folder the pattern itself is returned.
  EXPECT_EQ(z.NomeArquivoEletronico(pastaZ, QStringLiteral("BE"), QStringLiteral("05/03/2011"), EstacaoPdv::kSerie), padrao);
  // A name with the prefix R60_ is accepted when there is no plain one; once BEF01121.53B exists
  // as well, the plain name wins.
  os::WriteTextLines(QDir(pastaZ).filePath(QStringLiteral("R60_BEX01121.53B")), {});
  EXPECT_EQ(z.NomeArquivoEletronico(pastaZ, QStringLiteral("BE"), QStringLiteral("05/03/2011"), EstacaoPdv::kSerie),
            QDir(pastaZ).filePath(QStringLiteral("R60_BEX01121.53B")));
  os::WriteTextLines(QDir(pastaZ).filePath(QStringLiteral("BEF01121.53B")), {});
  EXPECT_EQ(z.NomeArquivoEletronico(pastaZ, QStringLiteral("BE"), QStringLiteral("05/03/2011"), EstacaoPdv::kSerie),
            QDir(pastaZ).filePath(QStringLiteral("BEF01121.53B")));
  // Year 36 has no character, as the letters end at 35, so the name cannot be formed.
  EXPECT_THROW(z.NomeArquivoEletronico(pastaZ, QStringLiteral("BE"), QStringLiteral("05/03/2036"), EstacaoPdv::kSerie),
               Exception);
}

// The day lines of a printer without detail memory become its type-60
// records: the master first, one analytic record per amount that is not 0.
TEST(PafRegistros60, ConversaoDosDadosSintegra) {
  // The conversion works on lines alone and needs no database, hence a plain TEST.
  EXPECT_EQ(Txt(paf::ConverteDadosSintegra(os::ReadTextLines(Paf("dados_sintegra.txt")))),
            Txt(os::ReadTextLines(Paf("registros60_mes.txt"))));
}

// A file of two printers' records: the first printer's days, newest first,
// each reported; a day already complete is skipped on a second import.
TEST_P(PafCapturaMovimento, ImportacaoDeRegistros60PorDia) {
  const QString serie = EstacaoPdv::kSerie.leftJustified(20);
  QStringList arquivo = os::ReadTextLines(Paf("reducao_60.txt"));
  // An earlier day of the same printer, with reduction counter 000011 against 12 for the fixture's
  // day.
  const QString outroDia = QStringLiteral("60M20110304") + serie + QStringLiteral("0012D000090000099000011001") +
                           QStringLiteral("0000000000001000") + QStringLiteral("0000000001000000") + QString(37, u' ');
  const QString outraImpressora = QStringLiteral("60M20110306") + QStringLiteral("ZZ000000000000000001") +
                                  QStringLiteral("0012D000001000002000001001") + QString(32, u'0') + QString(37, u' ');
  // Put in front, so the file runs from old to new and the newest-first order of the result has to
  // come from the import.
  arquivo.prepend(outroDia);
  arquivo << outraImpressora;
  const QString pastaImp = pasta.filePath(QStringLiteral("importa"));
  QDir().mkpath(pastaImp);
  os::WriteTextLines(QDir(pastaImp).filePath(QStringLiteral("Registro60-03-11.txt")), arquivo);
  // Just 5 March gets an electronic file. The 4th must therefore end as SemArquivo without
  // stopping the import of the other day.
  QFile::copy(Paf("reducao_eletronico.txt"), QDir(pastaImp).filePath(QStringLiteral("BEX01121.53B")));

  paf::TImportacao60 r = paf::ImportaRegistros60(*dm, QDir(pastaImp).filePath(QStringLiteral("Registro60-03-11.txt")));
  EXPECT_EQ(r.serie, EstacaoPdv::kSerie);
  EXPECT_EQ(r.contZInicial, 11);
  EXPECT_EQ(r.contZFinal, 12);
  // The file holds three days, but the one of 6 March belongs to the second printer and is left
  // out.
  ASSERT_EQ(r.dias.size(), 2);
  EXPECT_EQ(r.dias[0].dia, QDate(2011, 3, 5));
  EXPECT_TRUE(r.dias[0].resultado.Ok());
  EXPECT_EQ(r.dias[1].resultado.situacao, TResultadoCapturaZ::SemArquivo);
  EXPECT_EQ(Txt(r.Relatorio().first()), "05/03/2011 (Redução Z 12): importado");
  EXPECT_TRUE(r.Relatorio().last().startsWith(QStringLiteral("04/03/2011 (Redução Z 11): não importado: O arquivo ")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);

  r = paf::ImportaRegistros60(*dm, QDir(pastaImp).filePath(QStringLiteral("Registro60-03-11.txt")));
  ASSERT_EQ(r.dias.size(), 2);
  // The second run still lists both days, with the captured one flagged as complete, and the table
  // counts stay as they were.
  EXPECT_TRUE(r.dias[0].completo);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIEC")).toInt(), 2);
}

// The totaliser code of each kind of item in its R05 record.
TEST_P(PafCapturaMovimento, TotalizadorDosItens) {
  Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (7, 'ARROZ')"));
  Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (8, 'INSTALACAO', 'S')"));
  Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, TIPMOV, SERIENOTA, NUMNOTA, "
                     "NUMCF, CODMAQ, DTNEG, DTFATUR, VLRNOTA) VALUES (3001, 1, 10, '2026-01-01 00:00:00', 3, 'V', 'CF', "
                     "201, 90, 1, '2011-03-07', '2011-03-07', 1)"));
  // The order of the cases is part of the test: a rate without an index takes the next free one as
  // the items are read. So 12 gets 02, the reduced 7 gets 03 and the ISS rate 5 gets 04, after the
  // fixture's 18 at 01.
  const struct {
    int codProd;
    const char* aliq;
    const char* red;
    const char* iss;
    int codTrib;
    int codTribIss;
    const char* uso;
    const char* esperado;
  } casos[] = {
      {7, "18", "18", "0", 0, 0, "R", "01T1800"},  // the printer's index of the rate
      {7, "12", "0", "0", 0, 0, "R", "02T1200"},   // taxed under no rule: an index of its rate
      {7, "18", "7", "0", 20, 0, "R", "03T0700"},  // reduced rate
      {7, "0", "0", "0", 41, 0, "R", "N1"},
      {7, "0", "0", "0", 40, 0, "R", "I1"},
      {7, "0", "0", "0", 60, 0, "R", "F1"},
      {7, "0", "0", "0", 90, 0, "R", "N1"},
      {8, "0", "0", "5", 0, 0, "S", "04S0500"},
      {8, "0", "0", "0", 0, 6, "S", "IS1"},
      {8, "0", "0", "0", 0, 1, "S", "NS1"},
  };
  int seq = 0;
  // SEQUENCIA starts at 1 and follows the table, which lets the codes be compared by position.
  for (const auto& k : casos)
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                       "ALIQICMS, ALIQICMSRED, ALIQISS, CODTRIB, CODTRIBISS, USOPROD) VALUES (3001, %1, 1, %2, 1, 'UN', 1, "
                       "0, 1, %3, %4, %5, %6, %7, '%8')")
            .arg(++seq)
            .arg(k.codProd)
            .arg(QLatin1String(k.aliq), QLatin1String(k.red), QLatin1String(k.iss))
            .arg(k.codTrib)
            .arg(k.codTribIss)
            .arg(QLatin1String(k.uso)));
  paf::TArquivoMovimento movimento(*dm);
  movimento.Pasta = pasta.path();
  QStringList codigos;
  // The totaliser code is the 7 characters from offset 223 of an R05 record; shorter codes such as
  // N1 are padded, hence the trim.
  for (const QString& l : movimento.Linhas(1, QDate(2011, 3, 7), QDate(2011, 3, 7)))
    if (l.startsWith(QLatin1String("R05"))) codigos << l.mid(223, 7).trimmed();
  QStringList esperados;
  for (const auto& k : casos) esperados << QString::fromLatin1(k.esperado);
  EXPECT_EQ(Txt(codigos), Txt(esperados));
}

// Tests written with TEST_P run once their suite is instantiated. The name has to be that of the
// fixture class.
DV_DB_TEST_SUITE(PafCapturaMovimento);

// Two stations capture the same reduction at once: one capture.
class PafCapturaEstacoes : public PafCaptura {};

TEST_P(PafCapturaEstacoes, MesmaReducaoUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  // The stations log in as this user, so the stored digest must be made from the same name and
  // password that are passed to them below.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  // Both stations receive the same files and are held at a barrier, so that their captures overlap
  // instead of running one after the other.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("CapturaReducaoZ"),
                                                 {{Paf("reducao_60.txt"), Paf("reducao_eletronico.txt")},
                                                  {Paf("reducao_60.txt"), Paf("reducao_eletronico.txt")}});
  ASSERT_EQ(r.size(), 2u);
  // Both must end with code 0: the station that comes second has to accept the finished capture,
  // not fail on a duplicate key.
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFECF")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFIEC")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDEE WHERE TIPDOC = 'RG'")).toInt(), 1);
}

// Two stations register two new rates of the printer at once: each gets
// an index of its own.
TEST_P(PafCapturaEstacoes, IndicesDeTributacaoDistintos) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  // The two rates differ, so the stations compete for the next free number and not for the same
  // row.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("IndiceTributacao"), {{QStringLiteral("7")}, {QStringLiteral("12")}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT INDTRIB) FROM TGFTIE WHERE INDTRIB > 1")).toInt(), 2);
  // Index 1 belongs to the fixture. Two distinct indexes above it and a maximum of 3 mean exactly
  // 2 and 3, without a gap.
  EXPECT_EQ(Valor(QStringLiteral("SELECT MAX(INDTRIB) FROM TGFTIE")).toInt(), 3);
}

// This suite is instantiated for PostgreSQL alone, unlike the one above.
DV_DB_TEST_SUITE_POSTGRES(PafCapturaEstacoes);

}  // namespace capturaMovimento_test
