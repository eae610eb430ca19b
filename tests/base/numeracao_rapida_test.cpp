// Numbering over codes already in use just above the counter: the probe
// reads a window of codes at a time, and the codes given are those of the
// walk over every code in use (runs longer than a window, check digits,
// company filter, the limit, the special keys).
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <set>

#include "tests/base/DmTSITest.h"
#include "platform/db/Catalogue.h"

namespace {

class NumeracaoRapida : public DmTSITest {
 protected:
  void Contador(const QString& arquivo, int empresa, qint64 ultCod, qint64 limite) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('%1', %2, 'E', %3, %4)")
                        .arg(arquivo)
                        .arg(empresa)
                        .arg(ultCod)
                        .arg(limite));
  }
  qint64 UltCod(const QString& arquivo) {
    return dm->dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = :A"), {{"A", {arquivo, db::FieldType::String}}})
        .toLongLong();
  }
  // Partners with the codes from `de` to `ate`.
  void Parceiros(qint64 de, qint64 ate) {
    dm->dba.ExecSQL(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) "
                                   "INSERT INTO TGFPAR (CODPARC, NOMEPARC) SELECT I, 'P' FROM N")
                        .arg(de)
                        .arg(ate));
  }
  void Parceiros(const std::set<qint64>& codigos) {
    QStringList linhas;
    auto grava = [&] {
      if (linhas.isEmpty()) return;
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES ") + linhas.join(QLatin1Char(',')));
      linhas.clear();
    };
    for (qint64 c : codigos) {
      linhas << QStringLiteral("(%1, 'P')").arg(c);
      if (linhas.size() == 400) grava();
    }
    grava();
  }
  qint64 Codigo(int tpDigito, const QString& tabela = QStringLiteral("TGFPAR"), const QString& campo = QStringLiteral("CODPARC"),
                int empresa = 1) {
    return dm->PegaCodigo(tabela, campo, empresa, tpDigito);
  }
};

TEST_P(NumeracaoRapida, SkipsCodesInUseJustAboveTheCounter) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<qint64, qint64>> emUso;  // runs of partner codes
    qint64 limite;
    std::vector<qint64> esperados;  // codes of successive calls, from ULTCOD 10
  };
  const std::vector<Caso> casos = {
      {"scattered", {{11, 13}, {15, 15}}, 0, {14, 16, 17}},
      {"run longer than a window", {{11, 2510}}, 0, {2511, 2512}},
      {"one gap, then a run over several windows", {{11, 1010}, {1012, 3000}}, 0, {1011, 3001}},
      {"free code is the last allowed", {{11, 1999}}, 2000, {2000}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFPAR"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFNUM"));
    Contador(QStringLiteral("TGFPAR"), 1, 10, c.limite);
    for (const auto& [de, ate] : c.emUso) Parceiros(de, ate);
    for (qint64 esperado : c.esperados) EXPECT_EQ(Codigo(0), esperado);
    EXPECT_EQ(UltCod(QStringLiteral("TGFPAR")), c.esperados.back());
  }
}

TEST_P(NumeracaoRapida, EveryCodeUpToTheLimitInUseWarnsAndLeavesTheCounter) {
  Contador(QStringLiteral("TGFPAR"), 1, 10, 2000);
  Parceiros(11, 2000);
  Parceiros(2001, 2005);  // beyond the limit: never given anyway
  EXPECT_THROW(Codigo(0), Exception);
  ASSERT_FALSE(script.script.Texts().isEmpty());
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Acabou a disponibilidade de códigos para este Cadastro"));
  EXPECT_EQ(UltCod(QStringLiteral("TGFPAR")), 10);
}

TEST_P(NumeracaoRapida, CheckDigitCodesOverARunOfBases) {
  // Bases 11 to 400 in use with their digits: 390 bases, codes over several windows.
  std::set<qint64> usados;
  for (qint64 b = 11; b <= 400; ++b) usados.insert(TDmTSI::CodigoComDigito(b, 9));
  Parceiros(usados);
  Contador(QStringLiteral("TGFPAR"), 1, 10, 0);
  EXPECT_EQ(Codigo(1), TDmTSI::CodigoComDigito(401, 9));
  EXPECT_EQ(UltCod(QStringLiteral("TGFPAR")), 401);
  // Codes next to the candidate (another digit) do not count as in use.
  const qint64 proximo = TDmTSI::CodigoComDigito(402, 9);
  Parceiros(std::set<qint64>{proximo - 1, proximo + 1});
  EXPECT_EQ(Codigo(1), proximo);
}

// Against the walk over all codes in use, on random sets dense enough that
// runs span several windows.
TEST_P(NumeracaoRapida, SameCodesAsTheWalkOverAllCodesInUse) {
  for (int tpDigito : {0, 1}) {
    SCOPED_TRACE(tpDigito);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFPAR"));
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TGFNUM"));
    QRandomGenerator aleatorio(20240611u + tpDigito);
    const auto codigo = [&](qint64 b) { return tpDigito == 1 ? TDmTSI::CodigoComDigito(b, 9) : b; };
    std::set<qint64> usados;
    for (qint64 b = 101; b <= 4000; ++b)
      if (aleatorio.bounded(1000) < 995) usados.insert(codigo(b));
    Parceiros(usados);
    Contador(QStringLiteral("TGFPAR"), 1, 100, 0);
    qint64 ult = 100;
    for (int chamada = 0; chamada < 25; ++chamada) {
      qint64 base = ult + 1;
      while (usados.count(codigo(base))) ++base;
      ASSERT_EQ(Codigo(tpDigito), codigo(base)) << "call " << chamada;
      ult = base;
    }
    EXPECT_EQ(UltCod(QStringLiteral("TGFPAR")), ult);
  }
}

TEST_P(NumeracaoRapida, CompanyProbeSkipsOnlyTheCompanysRun) {
  Contador(QStringLiteral("TGFFIN"), 3, 0, 0);
  const QString titulos = QStringLiteral(
      "WITH RECURSIVE N(I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) "
      "INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB) "
      "SELECT I, %3, 1, 1, '2026-01-01', '2026-01-01', '2026-01-01 00:00:00', 0 FROM N");
  dm->dba.ExecSQL(titulos.arg(1).arg(1500).arg(3));
  dm->dba.ExecSQL(titulos.arg(1501).arg(1600).arg(4));
  EXPECT_EQ(Codigo(-1, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 3), 1501);
  EXPECT_EQ(Codigo(-1, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 3), 1502);
}

TEST_P(NumeracaoRapida, SpecialKeysProbeTheirTables) {
  // The probed tables, where the data model does not have them yet.
  db::Catalogue& cat = dm->dba.Catalog();
  if (!cat.TableExists(QStringLiteral("TCBLOT")))
    dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TCBLOT (CODEMP SMALLINT NOT NULL, REFERENCIA DATE NOT NULL, "
                                   "NUMLOTE INTEGER NOT NULL, PRIMARY KEY (CODEMP, REFERENCIA, NUMLOTE))"));
  if (!cat.TableExists(QStringLiteral("TGFREN")))
    dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TGFREN (NUFIN INTEGER NOT NULL, NURENEG INTEGER NOT NULL, PRIMARY KEY (NUFIN, NURENEG))"));
  if (!cat.ColumnExists(QStringLiteral("TGFMBC"), QStringLiteral("NUMTRANSF")))
    dm->dba.ExecSQL(QStringLiteral("ALTER TABLE TGFMBC ADD NUMTRANSF INTEGER"));
  cat.Invalidate();
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCBLOT (CODEMP, REFERENCIA, NUMLOTE) VALUES (1, '2026-01-01', 11)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCBLOT (CODEMP, REFERENCIA, NUMLOTE) VALUES (1, '2026-01-01', 12)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFREN (NUFIN, NURENEG) VALUES (1, 11)"));
  // Transfers: a new counter starts at the highest transfer plus 1, so its
  // first code is the highest plus 2.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, NUMTRANSF) VALUES (1, 1, '2026-01-01 00:00:00', 1, 7)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, NUMTRANSF) VALUES (2, 1, '2026-01-01 00:00:00', 1, 9)"));
  Contador(QStringLiteral("LOTE"), 1, 10, 0);
  Contador(QStringLiteral("RENEG"), 1, 10, 0);
  EXPECT_EQ(Codigo(0, QStringLiteral("LOTE"), QStringLiteral("NUMLOTE")), 13);
  EXPECT_EQ(Codigo(0, QStringLiteral("RENEG"), QStringLiteral("NURENEG")), 12);
  EXPECT_EQ(Codigo(0, QStringLiteral("TGFMBC_TRF"), QStringLiteral("NUMTRANSF")), 11);
  EXPECT_EQ(UltCod(QStringLiteral("TGFMBC_TRF")), 11);
}

// Inside one transaction the counter row is read once and kept between
// codes; changes the transaction itself makes to it are still followed.
TEST_P(NumeracaoRapida, CodesOfOneTransactionFollowItsOwnChangesToTheCounter) {
  db::TransactionTicket tx;
  Contador(QStringLiteral("TGFPAR"), 1, 10, 0);
  Parceiros(12, 12);
  const QString contador = QStringLiteral("UPDATE TGFNUM SET %1 = %2 WHERE ARQUIVO = 'TGFPAR'");
  tx = dm->dba.StartTransaction();
  EXPECT_EQ(Codigo(0), 11);
  EXPECT_EQ(Codigo(0), 13);
  dm->dba.ExecSQL(contador.arg(QStringLiteral("ULTCOD")).arg(500));
  EXPECT_EQ(Codigo(0), 501);
  // The limit lowered to the last code given, then raised one by one.
  dm->dba.ExecSQL(contador.arg(QStringLiteral("ULTNOTATALAO")).arg(501));
  EXPECT_THROW(Codigo(0), Exception);
  dm->dba.ExecSQL(contador.arg(QStringLiteral("ULTNOTATALAO")).arg(502));
  EXPECT_EQ(Codigo(0), 502);
  dm->dba.ExecSQL(contador.arg(QStringLiteral("ULTNOTATALAO")).arg(503));
  EXPECT_EQ(Codigo(0), 503);
  // A code given inside a savepoint rolled back is given again.
  EXPECT_THROW(dm->dba.Guarded([&] {
    EXPECT_EQ(Codigo(0), 504);
    throw Exception(QStringLiteral("desfaz"));
  }), Exception);
  dm->dba.ExecSQL(contador.arg(QStringLiteral("ULTNOTATALAO")).arg(0));
  EXPECT_EQ(Codigo(0), 504);
  dm->Commit(tx);
  EXPECT_EQ(UltCod(QStringLiteral("TGFPAR")), 504);
}

DV_DB_TEST_SUITE(NumeracaoRapida);

}  // namespace
