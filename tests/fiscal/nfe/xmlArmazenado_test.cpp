// The XML documents kept per note, their files and the NF-e e-mails (the
// desktop mail program's way: an .eml file), on both engines. The processed
// documents below were worked out by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/dmEmail.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "fiscal/nfe/exportacaoNFe.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"
#include "base/security/senha.h"
#include "tests/fiscal/nfe/NotaNFeTest.h"
#include "tests/support/Estacoes.h"

namespace xmlArmazenado_test {

using namespace nfetest;
using nfetest::U;

class NfeXmlArmazenado : public NotaNFeTest {
 protected:
  void SetUp() override {
    NotaNFeTest::SetUp();
    Nfe().PastaArquivosXML = pasta_.path();
  }
  void TearDown() override {
    if (dmEmail) {
      delete dmEmail;
      dmEmail = nullptr;
    }
    NotaNFeTest::TearDown();
  }
  QString Coluna(const char* coluna, qint64 nuNota = 500) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFNFE WHERE NUNOTA = :N").arg(QLatin1String(coluna)),
                 {{QStringLiteral("N"), conv::Int(nuNota)}})
        .toString();
  }
  QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir pasta_;
  ui::ScopedScript script_;
};

TEST_P(NfeXmlArmazenado, DocumentosProcessados) {
  TdmNFEFiscal& n = Nfe();
  const QString versao = QStringLiteral("versao=\"2.00\"");
  // A protocol without the document as sent: stored alone, nothing built.
  EXPECT_TRUE(n.GravaXMLProcessado(500, QString::fromLatin1(kChave), QStringLiteral("<protNFe>P0</protNFe>"),
                                   QStringLiteral("XMLPROTAUTNOT"), versao));
  EXPECT_EQ(Coluna("XMLENVCLI"), QString());
  EXPECT_EQ(Coluna("CHAVENFE"), QString::fromLatin1(kChave));
  struct Caso {
    const char *enviado, *protocolo, *processado, *texto;
  } casos[] = {
      {"XML", "XMLPROTAUTNOT", "XMLENVCLI",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
       "versao=\"2.00\"> \r<NFe>A</NFe>\r<prot>B</prot>\r</nfeProc>"},
      {"XMLCANC", "XMLPROTCANC", "XMLENVCLICANC",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<procCancNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
       "versao=\"2.00\">\r<NFe>A</NFe>\r<prot>B</prot>\r</procCancNFe>"},
      {"XMLENVCARTA", "XMLPROTAUTCARTA", "XMLENVCLICARTA",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
       "versao=\"2.00\">\r<NFe>A</NFe>\r<prot>B</prot>\r</procEventoNFe>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.processado);
    EXPECT_TRUE(n.GravaXML(500, QStringLiteral("OUTRA"), QStringLiteral("<NFe>A</NFe>"), QLatin1String(c.enviado)));
    EXPECT_TRUE(n.GravaXMLProcessado(500, QString(), QStringLiteral("<prot>B</prot>"), QLatin1String(c.protocolo),
                                     versao));
    EXPECT_EQ(Coluna(c.processado), QLatin1String(c.texto));
  }
  // The key of the row is not touched by later stores.
  EXPECT_EQ(Coluna("CHAVENFE"), QString::fromLatin1(kChave));
  // An empty text stores nothing.
  EXPECT_FALSE(n.GravaXML(501, QString(), QString(), QStringLiteral("XML")));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNFE WHERE NUNOTA = 501")).toInt(), 0);
  // Only the XML columns.
  for (const char* coluna : {"XML = NULL, CHAVENFE", "CHAVENFE", "NUNOTA"}) {
    try {
      n.GravaXML(500, QString(), QStringLiteral("x"), QLatin1String(coluna));
      ADD_FAILURE() << coluna;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), U("Coluna \"%1\" não é uma coluna de XML da NF-e.").arg(QLatin1String(coluna)));
    }
  }
  EXPECT_EQ(Coluna("XML"), QStringLiteral("<NFe>A</NFe>"));
}

TEST_P(NfeXmlArmazenado, GravacaoDentroDaTransacaoDoChamador) {
  {
    db::Transaction t(dm->dba);
    EXPECT_TRUE(Nfe().GravaXML(500, QString::fromLatin1(kChave), QStringLiteral("<NFe/>"), QStringLiteral("XML")));
    EXPECT_TRUE(dm->dba.InTransaction());
    t.Rollback();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNFE")).toInt(), 0);
}

TEST_P(NfeXmlArmazenado, ArquivosDaNota) {
  const QString chave = QString::fromLatin1(kChave);
  QVariantMap linha{{"CHAVENFE", chave}, {"TIPANEXONFE", "X"}, {"XMLENVCLI", U("<nfeProc>ação</nfeProc>")},
                    {"XMLENVCLICANC", "<c/>"}, {"XMLENVCLICARTA", "<e/>"}, {"XML", "<x/>"}};
  TdmNFEFiscal& n = Nfe();
  const QDir d(pasta_.path());
  EXPECT_EQ(n.ArquivoXMLNota(linha, QStringLiteral("XMLENVCLI")), d.filePath(chave + QStringLiteral("-nfe.xml")));
  EXPECT_EQ(Le(d.filePath(chave + QStringLiteral("-nfe.xml"))), QByteArray("<nfeProc>a\xc3\xa7\xc3\xa3o</nfeProc>"));
  EXPECT_EQ(n.ArquivoXMLNota(linha, QStringLiteral("XMLENVCLICANC")), d.filePath(chave + QStringLiteral("-can.xml")));
  EXPECT_EQ(n.ArquivoXMLNota(linha, QStringLiteral("XMLENVCLICARTA")), d.filePath(chave + QStringLiteral("-cce.xml")));
  EXPECT_EQ(n.ArquivoXMLNota(linha, QStringLiteral("XML")), QString());
  // A key that is no number names no file.
  linha.insert(QStringLiteral("CHAVENFE"), QStringLiteral("../x"));
  EXPECT_EQ(n.ArquivoXMLNota(linha, QStringLiteral("XMLENVCLI")), QString());
  // Zipped: one entry, the XML file.
  linha.insert(QStringLiteral("CHAVENFE"), chave);
  linha.insert(QStringLiteral("TIPANEXONFE"), QStringLiteral("Z"));
  const QString zipado = n.ArquivoXMLNota(linha, QStringLiteral("XMLENVCLI"));
  ASSERT_EQ(zipado, d.filePath(chave + QStringLiteral("-nfe.Zip")));
  int erro = 0;
  zip_t* z = zip_open(QFile::encodeName(zipado).constData(), ZIP_RDONLY, &erro);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(zip_get_num_entries(z, 0), 1);
  EXPECT_STREQ(zip_get_name(z, 0, 0), (chave + QStringLiteral("-nfe.xml")).toLatin1().constData());
  zip_close(z);
  // Masks of the e-mail.
  EXPECT_EQ(TdmNFEFiscal::FormataCNPJCPF(QStringLiteral("12345678909")), QStringLiteral("123.456.789-09"));
  EXPECT_EQ(TdmNFEFiscal::FormataCNPJCPF(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81"));
  EXPECT_EQ(TdmNFEFiscal::FormataCNPJCPF(QStringLiteral("  ")), QString());
}

TEST_P(NfeXmlArmazenado, EmailDaNotaAprovada) {
  Exec(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'nfe@alfa.com.br' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFPAR SET RAZAOSOCIAL = :R WHERE CODPARC = 7"),
       {{QStringLiteral("R"), conv::Txt(U("A&B <Ltda> Ω"))}});
  DuasCanetas(500, {{"STATUSNFE", "A"}});
  TdmNFEFiscal& n = Nfe();
  n.GravaXML(500, QString::fromLatin1(kChave), QStringLiteral("<NFe/>"), QStringLiteral("XML"));
  n.GravaXML(500, QString(), QStringLiteral("<nfeProc/>"), QStringLiteral("XMLENVCLI"));
  TdmEmail& correio = DmEmail(*dm);
  correio.PastaEml = pasta_.path();
  correio.SMTP.MailOutlookPad = QStringLiteral("S");
  script_.script.Push(1);
  n.EnviaEmailXML(500);
  const QByteArray eml = Le(correio.UltimoEml);
  EXPECT_TRUE(eml.contains("To: nfe@beta.com.br, outro@beta.com.br\r\n")) << eml.left(400).toStdString();
  EXPECT_TRUE(eml.contains("Subject: \"NF-e\" gerada por: ALFA & CIA LTDA - Nota Fiscal nro: 123\r\n"));
  EXPECT_TRUE(eml.contains("Content-Type: text/html; charset=ISO-8859-1"));
  // The partner's name escaped in the body, the character the charset lacks as
  // a reference; the logo inline, the XML attached.
  const QString corpo = QString::fromLatin1(eml).remove(QStringLiteral("=\r\n"));
  EXPECT_TRUE(corpo.contains(QStringLiteral("para A&amp;B &lt;Ltda&gt; &#937; - CNPJ/CPF [33.444.555/0001-70]")));
  EXPECT_TRUE(corpo.contains(QStringLiteral("<img src=3D\"cid:logo_nfe.png\"")));
  EXPECT_TRUE(eml.contains("Content-Type: image/png; name=\"logo_nfe.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-ID: <logo_nfe.png>\r\nContent-Disposition: inline; filename=\"logo_nfe.png\""));
  EXPECT_TRUE(eml.contains(("Content-Type: text/xml; name=\"" + QString::fromLatin1(kChave) +
                            "-nfe.xml\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment")
                               .toLatin1()));
  // With a correction letter and a carrier: both files, the carrier copied.
  Parceiro(10, {{"NOMEPARC", "TRANS"}, {"EMAILNFE", "frete@trans.com.br"}});
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 10 WHERE NUNOTA = 500"));
  n.GravaXML(500, QString(), QStringLiteral("<procEventoNFe/>"), QStringLiteral("XMLENVCLICARTA"));
  script_.script.Push(1);
  n.EnviaEmailXML(500);
  const QByteArray comCarta = Le(correio.UltimoEml);
  EXPECT_TRUE(comCarta.contains("Subject: \"NF-e\" e \"CC-e\" geradas por: ALFA & CIA LTDA - Nota Fiscal nro: 123\r\n"));
  EXPECT_TRUE(comCarta.contains("To: nfe@beta.com.br, outro@beta.com.br, frete@trans.com.br\r\n"));
  EXPECT_TRUE(comCarta.contains((QString::fromLatin1(kChave) + "-cce.xml\"").toLatin1()));
  EXPECT_TRUE(QString::fromLatin1(comCarta).remove(QStringLiteral("=\r\n")).contains(QStringLiteral("possui Carta de Corre")));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODPARCTRANSP = 0 WHERE NUNOTA = 500"));
  // Zipped for a partner who asks.
  Exec(QStringLiteral("UPDATE TGFPAR SET TIPANEXONFE = 'Z' WHERE CODPARC = 7"));
  script_.script.Push(1);
  n.EnviaEmailXML(500);
  EXPECT_TRUE(Le(correio.UltimoEml).contains((QString::fromLatin1(kChave) + "-nfe.Zip\"").toLatin1()));
  // No partner address.
  Exec(QStringLiteral("UPDATE TGFPAR SET EMAILNFE = NULL WHERE CODPARC = 7"));
  try {
    n.EnviaEmailXML(500);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("Nota de Nro.Único 500. E-mail do parceiro ou da transportadora não está preenchido."));
  }
  // The company's own address with its setting "2".
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '2' WHERE CODEMP = 1"));
  script_.script.Push(1);
  n.EnviaEmailXML(500);
  EXPECT_TRUE(Le(correio.UltimoEml).contains("To: nfe@alfa.com.br\r\n"));
  // With VURZA the mail program is not used: the SMTP way is taken (no
  // server here: refused), and the settings come back.
  n.Vurza = true;
  EXPECT_THROW(n.EnviaEmailXML(500), Exception);
  EXPECT_EQ(correio.SMTP.MailOutlookPad, QStringLiteral("S"));
  n.Vurza = false;
  // A note not approved sends nothing.
  const QString ultimo = correio.UltimoEml;
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'E' WHERE NUNOTA = 500"));
  n.EnviaEmailXML(500);
  EXPECT_EQ(correio.UltimoEml, ultimo);
}

TEST_P(NfeXmlArmazenado, ExportacaoParaPasta) {
  // Three approved notes of December and one of November, one with a
  // correction letter; one cancelled note.
  const char* chaves[] = {"43261211222333000181550010000001011000000011", "43261211222333000181550010000001021000000012",
                          "43261211222333000181550010000001031000000013", "43261111222333000181550010000000991000000014"};
  for (int i = 0; i < 4; ++i) {
    const qint64 nuNota = 600 + i;
    NotaBase(nuNota, {{"STATUSNFE", "A"}, {"CHAVENFE", chaves[i]}, {"NUMNOTA", 101 + i},
                      {"DTNEG", Dt(2026, i == 3 ? 11 : 12, 10 + i)}});
    Nfe().GravaXML(nuNota, QString::fromLatin1(chaves[i]), QStringLiteral("<nfeProc>%1</nfeProc>").arg(nuNota),
                   QStringLiteral("XMLENVCLI"));
  }
  Nfe().GravaXML(601, QString(), QStringLiteral("<procEventoNFe/>"), QStringLiteral("XMLENVCLICARTA"));
  QTemporaryDir saida;
  nfeexporta::TFiltro f;
  f.Fim = QDate(2026, 12, 11);  // only an end date: every note up to the end of that day
  QList<std::pair<int, int>> passos;
  nfeexporta::TResultado r = nfeexporta::Exporta(*dm, f, saida.path(), [&](int n, int total) {
    passos.append({n, total});
    return true;
  });
  EXPECT_EQ(r.Notas, 3);
  EXPECT_EQ(passos, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  QDir d(saida.path());
  QStringList esperados{QString::fromLatin1(chaves[0]) + "-nfe.xml", QString::fromLatin1(chaves[1]) + "-cce.xml",
                        QString::fromLatin1(chaves[1]) + "-nfe.xml", QString::fromLatin1(chaves[3]) + "-nfe.xml"};
  esperados.sort();
  EXPECT_EQ(d.entryList(QDir::Files, QDir::Name).join(QLatin1Char(' ')).toStdString(),
            esperados.join(QLatin1Char(' ')).toStdString());
  EXPECT_EQ(Le(d.filePath(QString::fromLatin1(chaves[1]) + "-nfe.xml")), QByteArray("<nfeProc>601</nfeProc>"));
  // The stop is honoured after the note in hand.
  f = nfeexporta::TFiltro();
  f.CodEmp = 1;
  r = nfeexporta::Exporta(*dm, f, saida.path(), [](int n, int) { return n < 2; });
  EXPECT_EQ(r.Notas, 2);
  EXPECT_TRUE(r.Interrompido);
  // Cancelled notes: none yet.
  f.Canceladas = true;
  try {
    nfeexporta::Exporta(*dm, f, saida.path());
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("Não foram encontradas notas Canceladas para os filtros informados."));
  }
}

TEST_P(NfeXmlArmazenado, EmailDoCancelamento) {
  Exec(QStringLiteral("UPDATE TSIEMP SET EMAIL = 'nfe@alfa.com.br' WHERE CODEMP = 1"));
  Insere(QStringLiteral("TGFCAN"), {{"NUNOTA", 500}, {"NUMNOTA", 123}, {"CODEMP", 1}, {"SERIENOTA", "1"},
                                    {"DTNEG", DtHr(2026, 12, 1)}, {"CODPARC", 7}, {"CHAVENFE", kChave}});
  TdmNFEFiscal& n = Nfe();
  n.GravaXML(500, QString::fromLatin1(kChave), QStringLiteral("<procCancNFe/>"), QStringLiteral("XMLENVCLICANC"));
  TdmEmail& correio = DmEmail(*dm);
  correio.PastaEml = pasta_.path();
  correio.SMTP.MailOutlookPad = QStringLiteral("S");
  script_.script.Push(1);
  n.EnviaEmailCancelamento(500);
  const QByteArray eml = Le(correio.UltimoEml);
  EXPECT_TRUE(eml.contains("Subject: NF-e CANCELADA por: ALFA & CIA LTDA - Nota Fiscal nro: 123\r\n"));
  EXPECT_TRUE(eml.contains("To: nfe@beta.com.br, outro@beta.com.br\r\n"));
  EXPECT_TRUE(QString::fromLatin1(eml).remove(QStringLiteral("=\r\n")).contains(QStringLiteral("[123/1] CANCELADA por ALFA &amp; CIA LTDA")));
  EXPECT_TRUE(eml.contains((QString::fromLatin1(kChave) + "-can.xml\"").toLatin1()));
  Exec(QStringLiteral("UPDATE TGFPAR SET EMAILNFE = ' ' WHERE CODPARC = 7"));
  try {
    n.EnviaEmailCancelamento(500);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), U("Nota de Nro.Único 500. E-mail do parceiro não está preenchido."));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, NfeXmlArmazenado, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

// Two workstations storing the first document of note 500 at once, both
// past the read that found no row: different columns keep both documents;
// the same column keeps the first and refuses the second, or passes when
// the texts are the same.
class NfeXmlDuasEstacoes : public NotaNFeTest {};

TEST_P(NfeXmlDuasEstacoes, PrimeiroDocumentoDaNota) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'FISCAL1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("FISCAL1"), senha)}}});
  auto roda = [&](const QStringList& a, const QStringList& b) {
    Exec(QStringLiteral("DELETE FROM TGFNFE"));
    QStringList saidas;
    for (const auto& e : dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("FISCAL1"), senha,
                                                         QStringLiteral("GravaXMLNota"), {a, b}))
      saidas << (e.codigo == 0 ? e.saida.trimmed() : e.erro);
    saidas.sort();
    return saidas;
  };
  auto coluna = [&](const char* c) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFNFE WHERE NUNOTA = 500").arg(QLatin1String(c))).toString();
  };
  EXPECT_EQ(roda({"500", "XML", "<NFe>A</NFe>"}, {"500", "XMLENVCLI", "<nfeProc>B</nfeProc>"}),
            (QStringList{QStringLiteral("ok"), QStringLiteral("ok")}));
  EXPECT_EQ(coluna("XML"), QStringLiteral("<NFe>A</NFe>"));
  EXPECT_EQ(coluna("XMLENVCLI"), QStringLiteral("<nfeProc>B</nfeProc>"));

  const QStringList mesmaColuna = roda({"500", "XML", "<NFe>A</NFe>"}, {"500", "XML", "<NFe>B</NFe>"});
  ASSERT_EQ(mesmaColuna.size(), 2);
  EXPECT_EQ(mesmaColuna.filter(QStringLiteral("ok")).size(), 1) << mesmaColuna.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(mesmaColuna.filter(U("O XML (XML) da nota de número único 500 já foi gravado por outra sessão.")).size(), 1)
      << mesmaColuna.join(QLatin1Char('|')).toStdString();
  const QString ficou = coluna("XML");
  EXPECT_TRUE(ficou == QStringLiteral("<NFe>A</NFe>") || ficou == QStringLiteral("<NFe>B</NFe>")) << ficou.toStdString();

  EXPECT_EQ(roda({"500", "XML", "<NFe>A</NFe>"}, {"500", "XML", "<NFe>A</NFe>"}),
            (QStringList{QStringLiteral("ok"), QStringLiteral("ok")}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNFE")).toInt(), 1);
}

DV_DB_TEST_SUITE_POSTGRES(NfeXmlDuasEstacoes);

}  // namespace xmlArmazenado_test
