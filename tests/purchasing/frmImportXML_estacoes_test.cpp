// Two users import one supplier's file into one purchase note at the same
// moment, both holding the file read before either writes: the first
// writes the items, links and titles; the second is refused and writes
// nothing twice.
#include <gtest/gtest.h>

#include <QSet>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fixtures.h"

namespace {

// Starts two stations that import the same file into note 500 together, then judges their exit
// codes, their output and the final row counts. SetUp seeds all that both need before they start:
// company, supplier, products, the note with its two titles, one pending order and the user they
// log in as. The stations work on the test's own database through its connection parameters, so
// the counts read afterwards show what both of them left there.
class SupplierNfeImportTwoUsers : public DmTSITest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SÃO PAULO', 35), (2, 'BELO HORIZONTE', 31)");
    Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'COMERCIAL DESTINO SA', NOMEFANTASIA = 'DESTINO', CGC = '98765432000155',"
         " INSCESTAD = '0620001', CODCID = 2 WHERE CODEMP = 1");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF, IDENTINSCESTAD, CODCID, CEP, FORNECEDOR, ATIVO)"
         " VALUES (7, 'AÇAÍ', 'DISTRIBUIDORA AÇAÍ LTDA', '12345678000199', '111222333444', 1, '01001000', 'S', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, CALCICMS, TIPATUALFIN, EXIGECOTACAO)"
         " VALUES (100, '2026-01-01 00:00:00', 'C', 'B', 'I', 'S')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, USOPROD) VALUES"
         " (100, 'REMEDIO', '7891000000017', 'CX', 'R'), (101, 'Produto Sem Gtin', NULL, 'UN', 'R')");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, CODPARC) VALUES"
         " (500, 0, 100, '2026-01-01 00:00:00', 'C', 'A', 0)");
    // Two titles against the file's three instalments, so a single writing has to add exactly one.
    Exec("INSERT INTO TGFFIN (NUFIN, NUNOTA, CODEMP, DESDOBRAMENTO, RECDESP, DTNEG, DHMOV, DTVENC, VLRDESDOB, CODPARC)"
         " VALUES (1, 500, 1, '1', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-03-20', 75, 7),"
         " (2, 500, 1, '2', -1, '2011-02-15', '2011-02-15 10:00:00', '2011-04-20', 75, 7)");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD, ULTNOTATALAO) VALUES ('TGFFIN', 0, 100, 999999999)");
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, PENDENTE, CODPARC, NUMNOTA,"
         " DTNEG) VALUES (900, 1, 100, '2026-01-01 00:00:00', 'O', 'L', 'S', 7, 11, '2011-01-05')");
    // The order has 6 pending while the file brings 10 of this product, so only 6 can be linked.
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, QTDENTREGUE, PENDENTE) VALUES"
         " (900, 1, 1, 100, 6, 0, 'S')");
    // The digest is made from the user name and the password together, so both must match what the
    // stations log in with below.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'COMPRAS1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("COMPRAS1"), kSenha)}}});
  }
  // The SQL literals hold accented names, so they are decoded as UTF-8.
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  qint64 Num(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)).toLongLong(); }
};

TEST_P(SupplierNfeImportTwoUsers, TheSecondIsRefusedAndNothingIsWrittenTwice) {
  const QStringList args{QStringLiteral("500"), dvtest::PastaFixtures() + QStringLiteral("/nfe/nfe_proc_bom.xml")};
  // Both stations get identical arguments; the barrier holds them until each has read the file,
  // otherwise one could finish before the other began and no conflict would arise.
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("COMPRAS1"), kSenha,
                                                 QStringLiteral("ImportaXMLNota"), {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  // Which station wins is not fixed, so the loop accepts either order and only counts the winners.
  int escreveu = 0;
  for (const auto& e : r) {
    if (e.codigo == 0) {
      ++escreveu;
      EXPECT_EQ(e.saida.trimmed(), QStringLiteral("3"));
    } else {
      EXPECT_EQ(e.codigo, 1);
      // Only the last line of the error output is compared, as other lines may come before it.
      EXPECT_EQ(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed(),
                QString::fromUtf8("Registro alterado por outro usuário. Os dados serão lidos novamente."))
          << e.erro.toStdString();
    }
  }
  // 0 would mean that both were refused, 2 that both wrote.
  EXPECT_EQ(escreveu, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  // One writing: the lots' three items, the order's 6 linked once, the
  // file's three instalments.
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 500"), 3);
  // The sum is cast because Num reads whole numbers; linking the order twice would give 12.
  EXPECT_EQ(Num("SELECT CAST(SUM(QTDATENDIDA) AS INTEGER) FROM TGFVAR WHERE NUNOTA = 500"), 6);
  // The two seeded titles plus the one added.
  EXPECT_EQ(Num("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 500"), 3);
}

DV_DB_TEST_SUITE(SupplierNfeImportTwoUsers);

}  // namespace
