// Numbers taken from tables by two workstations at the same moment, each
// through the routine the program uses: no number given twice and, where
// the counter allows no gap, none skipped; boletos printed at once keep on
// their titles the numbers they show; a day's price version made once.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

#include "base/security/senha.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"

namespace contadores_estacoes {

class ContadoresEstacoes : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    // The workstations ask nobody where their temporary files go.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('PATHTEMP', 0, 'T', :T)"),
                    {{QStringLiteral("T"), {temporarios.path(), db::FieldType::String}}});
  }
  QTemporaryDir temporarios;
  // Runs the scenario on two workstations at once (the same or each its
  // own arguments) and gives each one's answer split at the commas.
  std::vector<QStringList> Duas(const QString& cenario, const QStringList& a, const QStringList& b) {
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, cenario, {a, b}, 180000);
    std::vector<QStringList> saidas;
    for (const auto& e : r) {
      EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
      saidas.push_back(e.saida.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    return saidas;
  }
  QString Valor(const QString& sql) { return dm->dba.SelectValue(sql).toString(); }
  // Every number once, and (semGap) the numbers one after another.
  static void ConfereNumeros(const std::vector<QStringList>& saidas, int porEstacao, bool semGap) {
    ASSERT_EQ(saidas.size(), 2u);
    QSet<qint64> todos;
    for (const QStringList& s : saidas) {
      EXPECT_EQ(s.size(), porEstacao);
      for (const QString& n : s) todos.insert(n.section(QLatin1Char('='), -1).toLongLong());
    }
    EXPECT_EQ(todos.size(), 2 * porEstacao);
    if (semGap && !todos.isEmpty()) {
      const auto [menor, maior] = std::minmax_element(todos.begin(), todos.end());
      EXPECT_EQ(*maior - *menor, 2 * porEstacao - 1);
    }
  }
  const QString kSenha = QStringLiteral("senha de teste");
};

// The counters of TGFNUM made at their first use by both at once: print
// numbers of saved pages (claimed for the print too) and report codes.
TEST_P(ContadoresEstacoes, NumerosDeImpressaoECodigosDeRelatorio) {
  ASSERT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO IN ('TGFCTP', 'TSIIMP')")), QStringLiteral("0"));
  const QStringList cem{QStringLiteral("100")};
  ConfereNumeros(Duas(QStringLiteral("ReservaImpressao"), cem, cem), 100, true);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM DVRESERVAIMP")), QStringLiteral("200"));
  const QStringList codigos{QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), QStringLiteral("100")};
  ConfereNumeros(Duas(QStringLiteral("PegaCodigo"), codigos, codigos), 100, true);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO IN ('TGFCTP', 'TSIIMP')")), QStringLiteral("2"));
}

// A company's duplicate numbers from 1 (its counter row made by whichever
// comes first) and an account's bank numbers.
TEST_P(ContadoresEstacoes, DuplicatasDaEmpresaENossoNumeroDaConta) {
  for (int nufin : {1000, 2000})
    for (int i = 0; i < 100; ++i)
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, DHMOV, DTNEG, DTVENC, "
                                     "VLRDESDOB) VALUES (:N, 1, 1, 1, 0, '2025-01-02 00:00:00', '2025-01-02', '2025-02-02', 10)"),
                      {{QStringLiteral("N"), {nufin + i, db::FieldType::Integer}}});
  const auto dup = Duas(QStringLiteral("DuplicataTitulos"), {QStringLiteral("1000"), QStringLiteral("100"), QStringLiteral("1")},
                        {QStringLiteral("2000"), QStringLiteral("100"), QStringLiteral("1")});
  ConfereNumeros(dup, 100, true);
  for (const QStringList& s : dup)
    for (const QString& par : s)
      EXPECT_EQ(Valor(QStringLiteral("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = ") + par.section(QLatin1Char('='), 0, 0)),
                par.section(QLatin1Char('='), 1))
          << par.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = 1")),
            QStringLiteral("200"));

  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO) "
                                 "VALUES (5, 1, 341, '1234', '12345')"));
  const QStringList args{QStringLiteral("5"), QStringLiteral("100")};
  ConfereNumeros(Duas(QStringLiteral("NossoNumeroConta"), args, args), 100, false);
  EXPECT_EQ(Valor(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = 5")), QStringLiteral("200"));
}

// Both confirm prices of the same 100 days: one version a day, numbered
// one after another, and one price row in each.
TEST_P(ContadoresEstacoes, VersaoDePrecoDoDiaUmaSoVez) {
  const auto r = Duas(QStringLiteral("VersaoPreco"), {QStringLiteral("100"), QStringLiteral("10")},
                      {QStringLiteral("100"), QStringLiteral("20")});
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[0].size(), 100);
  EXPECT_EQ(r[0], r[1]);  // the same version of each day
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFTAB")), QStringLiteral("100"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT DTVIGOR) FROM TGFTAB")), QStringLiteral("100"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT MAX(NUTAB) - MIN(NUTAB) FROM TGFTAB")), QStringLiteral("99"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEXC")), QStringLiteral("100"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEXC EXC WHERE NOT EXISTS "
                                 "(SELECT 1 FROM TGFTAB T WHERE T.NUTAB = EXC.NUTAB)")),
            QStringLiteral("0"));
}

// Boletos printed by both at once, of different titles and of the same
// titles: each title keeps the bank number printed on every boleto of it.
TEST_P(ContadoresEstacoes, BoletosMantemNoTituloONumeroImpresso) {
  QTemporaryDir pasta;
  const QString modelo = pasta.filePath(QStringLiteral("boleto.txt"));
  {
    QFile f(modelo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("*** NORUX ***\r\nNOSSO NUMERO &nosnum\r\n");
  }
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE DO BOLETO')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO) VALUES (7, :C)"),
                  {{QStringLiteral("C"), {modelo, db::FieldType::String}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICTA (CODCTABCOINT, CODEMP, CODBCO, CODAGE, CODCTABCO, CARTEIRA, CONVENIO, "
                                 "EMITEBOLETA, IMPBOLETA, MODBOLETA) VALUES (5, 1, 341, '1234', '12345', '109', 0, "
                                 "'S', :D, 7)"),
                  {{QStringLiteral("D"), {pasta.filePath(QStringLiteral("saida.txt")), db::FieldType::String}}});
  for (int nufin = 10; nufin < 70; ++nufin)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, SERIENOTA, NUNOTA, DESDOBRAMENTO, RECDESP, "
                                   "CODPARC, CODBCO, CODCTABCOINT, DHMOV, DTNEG, DTVENC, VLRDESDOB, VLRJURO, VLRDESC, "
                                   "TIPJURO) VALUES (:N, 1, 123, '1', 1, '1', 1, 50, 341, 5, '2025-01-02 00:00:00', "
                                   "'2025-01-02', '2025-03-10', 100, 0, 0, '1')"),
                    {{QStringLiteral("N"), {nufin, db::FieldType::Integer}}});
  auto titulos = [](int de, int ate) {
    QStringList l;
    for (int n = de; n < ate; ++n) l << QString::number(n);
    return l;
  };
  auto confere = [&](const std::vector<QStringList>& r) {
    for (const QStringList& s : r)
      for (const QString& par : s) {
        EXPECT_FALSE(par.section(QLatin1Char('='), 1).isEmpty()) << par.toStdString();
        EXPECT_EQ(Valor(QStringLiteral("SELECT NOSSONUM FROM TGFFIN WHERE NUFIN = ") + par.section(QLatin1Char('='), 0, 0))
                      .trimmed(),
                  par.section(QLatin1Char('='), 1))
            << par.toStdString();
      }
  };
  const auto diferentes = Duas(QStringLiteral("ImprimeBoletos"), titulos(10, 30), titulos(30, 50));
  ConfereNumeros(diferentes, 20, false);
  confere(diferentes);
  const auto mesmos = Duas(QStringLiteral("ImprimeBoletos"), titulos(50, 70), titulos(50, 70));
  confere(mesmos);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(DISTINCT NOSSONUM) FROM TGFFIN WHERE NUFIN BETWEEN 10 AND 69")),
            QStringLiteral("60"));
}

DV_DB_TEST_SUITE(ContadoresEstacoes);

}  // namespace contadores_estacoes
