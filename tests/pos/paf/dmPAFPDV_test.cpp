// The integrity digests of the sales tables and the record counters of the
// watched tables, on both engines, and two stations writing notes at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/rotinas.h"
#include "base/security/senha.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace dmPAFPDV_test {

using dvtest::MensagemDe;

TEST(IntegridadePAF, TextosDosCampos) {
  struct Caso {
    QVariant valor;
    db::FieldType tipo;
    const char* texto;
  };
  const QList<Caso> casos{
      {10.5, db::FieldType::BCD, "10,5"},
      {3.0, db::FieldType::Float, "3"},
      {-0.25, db::FieldType::Float, "-0,25"},
      {0.1 + 0.2, db::FieldType::Float, "0,3"},
      {123456789.125, db::FieldType::BCD, "123456789,125"},
      {QVariant(qlonglong(-7)), db::FieldType::Integer, "-7"},
      {QDate(2011, 3, 5), db::FieldType::Date, "05/03/2011"},
      {QDateTime(QDate(2011, 3, 5), QTime(0, 0)), db::FieldType::DateTime, "05/03/2011"},
      {QDateTime(QDate(2011, 3, 5), QTime(14, 5, 9)), db::FieldType::DateTime, "05/03/2011 14:05:09"},
      {QStringLiteral(" ABC "), db::FieldType::String, " ABC "},
      {QVariant(), db::FieldType::Float, ""},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(paf::TextoCampo(c.valor, c.tipo), QString::fromUtf8(c.texto)) << c.valor.toString().toStdString();
}

TEST(IntegridadePAF, MD5Arquivo) {
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("a.txt"));
  QFile f(arquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("abc\r\n");
  f.close();
  // md5sum of the five bytes "abc\r\n".
  EXPECT_EQ(MD5Arquivo(arquivo), QStringLiteral("c13b6afecf97ea6b38d21a8f5167fa1e"));
  const QString falta = pasta.filePath(QStringLiteral("falta.txt"));
  EXPECT_EQ(MensagemDe([&] { MD5Arquivo(falta); }), QStringLiteral("Arquivo %1 não encontrado.").arg(falta));
}

class IntegridadePAFBanco : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    paf = std::make_unique<TdmPAFPDV>(*dm);
  }
  void TearDown() override {
    paf.reset();
    DmTSITest::TearDown();
  }
  void Sql(const QString& s) { dm->dba.ExecSQL(s); }
  QVariant Valor(const QString& s) { return dm->dba.SelectValue(s); }
  void Certificacao(const char* sn) {
    Sql(QStringLiteral("UPDATE TSIPAR SET LOGICO = '%1' WHERE CHAVE = 'CERTIFICACAOPAF'").arg(QLatin1String(sn)));
  }
  void Nota(int nuNota) {
    Sql(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, NUMCF, NUMNOTA, DTNEG, VLRNOTA, CODPARC, NUMCOO) "
                       "VALUES (%1, 1, 10, '2026-01-01 00:00:00', 3, 12, 345, '2011-03-05', 10.5, 0, 77)")
            .arg(nuNota));
  }
  std::unique_ptr<TdmPAFPDV> paf;
};

TEST_P(IntegridadePAFBanco, DigestsDaNotaDoItemEDoEstoque) {
  Nota(1);
  // md5sum of "1234505/03/201110,5077", upper case.
  EXPECT_EQ(paf->MD5Nota(1), QStringLiteral("D751CDFCD867A68D313833059F0C83AD"));
  paf->GravaMD5Nota(1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5PAF FROM TGFCAB WHERE NUNOTA = 1")).toString(),
            QStringLiteral("D751CDFCD867A68D313833059F0C83AD"));
  EXPECT_EQ(paf->MD5Nota(999), QString());

  Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (7, 'ARROZ')"));
  Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                     "ALIQICMS) VALUES (1, 1, 1, 7, 3, 'UN', 3.5, 0, 10.5, 18)"));
  for (int local : {1, 2})
    Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, TIPO, ESTOQUE, RESERVADO) "
                       "VALUES (1, 7, %1, ' ', 0, 'P', 10, 2.5)")
            .arg(local));
  paf->GravaMD5Item(1, 7, 1);
  // md5sum of "34505/03/201117ARROZ3UN3,5010,518" (ALIQISS NULL) and of
  // "717,5" (product, company, 10 - 2.5, no validity).
  EXPECT_EQ(Valor(QStringLiteral("SELECT MD5PAF FROM TGFITE WHERE NUNOTA = 1")).toString(),
            QStringLiteral("320F3E72DE20034AB01145E740C3218B"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 7 AND "
                                 "MD5PAF = '69975E9E073914D4744A03657DCB3F3A'")).toInt(),
            2);

  // An item whose product row is missing writes nothing at all.
  Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) "
                     "VALUES (1, 2, 1, 8, 1, 1, 1)"));
  paf->GravaMD5Item(1, 8, 2);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT MD5PAF FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).isNull());
}

// The digests of a period read together answer as one record at a time:
// past a group of 900 notes, for a note, an item and a document that do not
// exist (empty text), and for two items of one note.
TEST_P(IntegridadePAFBanco, DigestsLidosJuntosComoUmAUm) {
  QList<qint64> notas;
  for (int n = 1; n <= 901; ++n) {
    Nota(n);
    notas << n;
  }
  notas << 999;
  const QHash<qint64, QString> md5 = paf->MD5Notas(notas);
  ASSERT_EQ(md5.size(), notas.size());
  EXPECT_EQ(md5.value(1), QStringLiteral("D751CDFCD867A68D313833059F0C83AD"));
  EXPECT_EQ(md5.value(901), QStringLiteral("D751CDFCD867A68D313833059F0C83AD"));
  EXPECT_EQ(md5.value(999), QString());
  EXPECT_TRUE(md5.contains(999));

  Sql(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (7, 'ARROZ')"));
  for (const char* chave : {"1, 1", "1, 2", "901, 1"})
    Sql(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, VLRTOT, "
                       "ALIQICMS) VALUES (%1, 1, 7, 3, 'UN', 3.5, 0, 10.5, 18)")
            .arg(QLatin1String(chave)));
  const QList<TdmPAF::ChaveItem> itens{{1, 7, 1}, {1, 7, 2}, {901, 7, 1}, {2, 7, 1}};
  const QHash<QString, QString> md5Itens = paf->MD5Itens(itens);
  ASSERT_EQ(md5Itens.size(), itens.size());
  // The item of the digest test above.
  EXPECT_EQ(md5Itens.value(QStringLiteral("1/7/1")), QStringLiteral("320F3E72DE20034AB01145E740C3218B"));
  for (const TdmPAF::ChaveItem& i : itens)
    EXPECT_EQ(md5Itens.value(i.Texto()), paf->MD5Item(i.nuNota, i.codProd, i.sequencia)) << i.Texto().toStdString();
  EXPECT_EQ(md5Itens.value(QStringLiteral("2/7/1")), QString());

  for (int d : {1, 2})
    Sql(QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCOODOC, TIPDOC, DTEMISSAO) VALUES (%1, 1, %1, 'RG', "
                       "'2011-03-05')")
            .arg(d));
  const QHash<qint64, QString> md5Docs = paf::MD5Documentos(dm->dba, {1, 2, 404});
  ASSERT_EQ(md5Docs.size(), 3);
  for (qint64 d : {1, 2, 404}) EXPECT_EQ(md5Docs.value(d), paf::MD5Documento(dm->dba, d)) << d;
  EXPECT_FALSE(md5Docs.value(1).isEmpty());
  EXPECT_NE(md5Docs.value(1), md5Docs.value(2));
}

TEST_P(IntegridadePAFBanco, ContadoresSoComCertificacao) {
  Nota(1);
  auto contador = [&](const char* chave) {
    return Valor(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = '%1'").arg(QLatin1String(chave))).toLongLong();
  };
  // Off: nothing is compared or written, while the digest still is.
  paf->GravaMD5Nota(1);
  EXPECT_EQ(contador("NUMREGCAB"), 0);
  EXPECT_FALSE(paf->ContadoresDivergentes(TdmPAF::tCAB));
  EXPECT_FALSE(Valor(QStringLiteral("SELECT MD5PAF FROM TGFCAB WHERE NUNOTA = 1")).toString().isEmpty());

  Certificacao("S");
  EXPECT_TRUE(paf->ContadoresDivergentes(TdmPAF::tCAB));
  EXPECT_FALSE(paf->ContadoresDivergentes(0));
  // A note that does not exist still refreshes the three counters.
  paf->GravaMD5Nota(999);
  const qint64 notas = Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toLongLong();
  EXPECT_EQ(contador("NUMREGCAB"), notas);
  EXPECT_EQ(contador("NUMREGITE"), Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE")).toLongLong());
  EXPECT_FALSE(paf->ContadoresDivergentes(TdmPAF::tCAB | TdmPAF::tITE | TdmPAF::tEST));
  Nota(2);
  EXPECT_TRUE(paf->ContadoresDivergentes(TdmPAF::tCAB | TdmPAF::tITE));
  EXPECT_FALSE(paf->ContadoresDivergentes(TdmPAF::tITE));

  // A counter without its parameter row reads 0 and is never created.
  Sql(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'NUMREGMAQ'"));
  paf->AtualizaContadores(TdmPAF::tMAQ);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT CHAVE FROM TSIPAR WHERE CHAVE = 'NUMREGMAQ'")).isValid());
  Sql(QStringLiteral("INSERT INTO TGFMAQ (CODMAQ, NROSERIE) VALUES (1, 'X')"));
  EXPECT_TRUE(paf->ContadoresDivergentes(TdmPAF::tMAQ));
}

DV_DB_TEST_SUITE(IntegridadePAFBanco);

// Two stations writing a note each at once, each refreshing the counters
// at the end of its transaction: the counter is the table's row count.
class IntegridadePAFEstacoes : public IntegridadePAFBanco {};

TEST_P(IntegridadePAFEstacoes, ContadorDasNotasComDuasEstacoes) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  Certificacao("S");
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("NotaComContadores"),
                                                 {{QStringLiteral("801")}, {QStringLiteral("802")}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT INTEIRO FROM TSIPAR WHERE CHAVE = 'NUMREGCAB'")).toLongLong(),
            Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toLongLong());
}

TEST_P(IntegridadePAFEstacoes, DocumentosDeDuasEstacoesComCodigosDistintos) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("DocumentosEcf"), {{QStringLiteral("3")}, {QStringLiteral("3")}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NUDOCECF) FROM TGFDEE")).toInt(), 6);
}

TEST_P(IntegridadePAFEstacoes, FotoDoEstoqueTiradaUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  for (int local : {1, 2, 3})
    Sql(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, TIPO, ESTOQUE, RESERVADO) "
                       "VALUES (1, 7, %1, ' ', 0, 'P', 10, 0)")
            .arg(local));
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("FotoEstoque"), {{}, {}});
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEST_TMP")).toInt(), 3);
}

DV_DB_TEST_SUITE_POSTGRES(IntegridadePAFEstacoes);

}  // namespace dmPAFPDV_test
