/*
 * Runs the cross write-off of the note engine, BaixaCruzada, against a test database and reads the
 * outcome back with SQL. The fixture seeds two companies that are each other's partner, the set-up
 * row of the pair and the TOPs; its helpers insert notes and titles and turn result rows into
 * comparable values. A test builds its notes, calls the engine, then checks titles in TGFFIN
 * against bank movements in TGFMBC through their shared NUBCO. The same tables also serve the
 * deletion of a note's finance, the refusals and the notes that must be left untouched.
 */
#include <gtest/gtest.h>

#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Company 1 is partner 501 of company 2, company 2 is partner 502 of
// company 1; the pair (1, 502) has its write-off set-up.
class FinanceiroBaixaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(501);
    Parceiro(502);
    // Company 1 is updated rather than inserted, so its row has to exist once the base SetUp is
    // done. Without this partner code, company 2's sale to partner 501 would not lead back to
    // company 1.
    Exec(QStringLiteral("UPDATE TSIEMP SET CODPARC = 501 WHERE CODEMP = 1"));
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"CODPARC", 502}});
    // The expense and revenue codes differ on purpose (7/40/3 against 8/41/4), so a swapped side
    // shows up in the text of Movimento. CODCENCUS is 0 so that the service test can see the
    // title's own cost centre pass through, while CODNAT 99 and CODPROJ 5 replace the title's.
    Insere(QStringLiteral("TSIFAT"), {{"CODEMP", 1},
                                      {"CODPARC", 502},
                                      {"CODTIPOPERDESP", 40},
                                      {"CODTIPOPERREC", 41},
                                      {"CODCTABCOINTDESP", 7},
                                      {"CODCTABCOINTREC", 8},
                                      {"CODLANCDESP", 3},
                                      {"CODLANCREC", 4},
                                      {"CODNAT", 99},
                                      {"CODCENCUS", 0},
                                      {"CODPROJ", 5}});
    // Bank-movement TOPs: the version in force is the 2020 one.
    for (int top : {40, 41}) {
      TOP(top, QStringLiteral("F"));
      // A second version dated 2099 must not be picked for notes of 2026. Code that simply took
      // the newest version would fail in EsperaQuitado, which compares with the smallest DHALTER.
      TOP(top, QStringLiteral("F"), {{"DHALTER", DtHr(2099, 1, 1)}});
    }
    // TOPs 20 and 30 are the two ends of a trade that moves stock, payable (-1) and receivable
    // (1). TOP 50 has ATUALEST 'N' and gives the service case, where no twin note is looked for.
    TOP(20, QStringLiteral("C"), {{"ATUALEST", "E"}, {"ATUALFIN", -1}});
    TOP(30, QStringLiteral("V"), {{"ATUALEST", "B"}, {"ATUALFIN", 1}});
    TOP(50, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}});
  }

  void Titulo(qint64 nuFin, qint64 nuNota, int codEmp, int codParc, int recDesp, double valor,
              const QVariantMap& extra = {}) {
    QVariantMap c{{"NUFIN", nuFin},     {"NUNOTA", nuNota},          {"CODEMP", codEmp},
                  {"CODPARC", codParc}, {"RECDESP", recDesp},        {"VLRDESDOB", valor},
                  {"NUMNOTA", 555},     {"DTNEG", "2026-12-01"},      {"DTVENC", "2027-01-10"},
                  {"DHMOV", DtHr(2026, 12, 1)}, {"PROVISAO", "N"},    {"CODNAT", 10},
                  {"CODCTABCOINT", 1}};
    // Merged last so that keys in extra replace the defaults above. With no DHBAIXA in it the
    // title is open, which is what the write-off looks for.
    c.insert(extra);
    Insere(QStringLiteral("TGFFIN"), c);
  }
  // A purchase from company 2 (note 100) and its twin sale in company 2
  // (note 200), two instalments each.
  void CompraComGemea() {
    Nota(100, 20, QStringLiteral("C"), {{"CODPARC", 502}, {"NUMNOTA", 555}, {"VLRNOTA", 300}});
    // The twin mirrors company and partner and repeats NUMNOTA 555. That number ties the two notes
    // together: the refusal test changes it to 556 and the pair is no longer found.
    Nota(200, 30, QStringLiteral("V"), {{"CODEMP", 2}, {"CODPARC", 501}, {"NUMNOTA", 555}, {"VLRNOTA", 300}});
    // Both instalments fall due on the same day, so only NUFIN tells which is the first. The
    // different values, 100 and 200, reveal which one was settled.
    Titulo(1000, 100, 1, 502, -1, 100);
    Titulo(1001, 100, 1, 502, -1, 200);
    Titulo(2000, 200, 2, 501, 1, 100);
    Titulo(2001, 200, 2, 501, 1, 200);
  }
  // A NULL reads as 0 here, because a null QVariant converts to 0. That is why keys are checked
  // with "greater than 0" before they are used.
  qint64 Int(const QString& sql) { return Valor(sql).toLongLong(); }
  QString Txt(const QString& sql) { return Valor(sql).toString().trimmed(); }
  // A bank movement as text: account, TOP, posting code, sign, value,
  // origin, reconciled flag, user.
  QString Movimento(qint64 nuBco) {
    // The value is cast to an integer first, so the text does not depend on how a database prints
    // decimals. An expense movement of 100 under the set-up above reads "7/40/3/-1/100/F/N".
    return Txt(QStringLiteral("SELECT CAST(CODCTABCOINT AS VARCHAR(10)) || '/' || CAST(CODTIPOPER AS VARCHAR(10)) || '/'"
                              " || CAST(CODLANC AS VARCHAR(10)) || '/' || CAST(RECDESP AS VARCHAR(10)) || '/'"
                              " || CAST(CAST(VLRLANC AS INTEGER) AS VARCHAR(20)) || '/' || ORIGMOV || '/' || CONCILIADO"
                              " FROM TGFMBC WHERE NUBCO = %1")
                   .arg(nuBco));
  }
  // The title settled with its movement: same TOP and version, value, date.
  void EsperaQuitado(qint64 nuFin) {
    const qint64 nuBco = Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = %1").arg(nuFin));
    // A failed ASSERT leaves only this helper, not the calling test, so later checks of the test
    // still run. The title number in the message tells which call failed.
    ASSERT_GT(nuBco, 0) << nuFin;
    // One count carries the whole set of conditions: it is 1 when title and movement agree on all
    // of them and 0 as soon as one differs. The last condition requires the oldest version of the
    // TOP, the one in force.
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN FIN JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO"
                                 " WHERE FIN.NUFIN = %1 AND FIN.DHBAIXA IS NOT NULL AND FIN.VLRBAIXA = FIN.VLRDESDOB"
                                 " AND MBC.VLRLANC = FIN.VLRDESDOB AND FIN.CODTIPOPERBAIXA = MBC.CODTIPOPER"
                                 " AND FIN.DHTIPOPERBAIXA = MBC.DHTIPOPER AND MBC.DTLANC = FIN.DHBAIXA"
                                 " AND MBC.DHTIPOPER = (SELECT MIN(DHALTER) FROM TGFTOP WHERE CODTIPOPER = MBC.CODTIPOPER)")
                  .arg(nuFin)),
              1)
        << nuFin;
  }
};

// A purchase from a group company settles its first payable instalment and
// the twin sale's first receivable one, each with a bank movement of its
// side; the second instalments stay open.
TEST_P(FinanceiroBaixaTest, CompraDeEmpresaDoGrupoQuitaOsDoisLados) {
  CompraComGemea();
  Motor().BaixaCruzada(100);
  EsperaQuitado(1000);
  EsperaQuitado(2000);
  EXPECT_EQ(Movimento(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 1000"))),
            QStringLiteral("7/40/3/-1/100/F/N"));
  // Company 2's movement takes the revenue half of the same TSIFAT row that served company 1. No
  // row for the pair (2, 501) exists, and none is needed.
  EXPECT_EQ(Movimento(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 2000"))),
            QStringLiteral("8/41/4/1/100/F/N"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 2);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL AND NUFIN IN (1001, 2001)")), 2);
  // Still the four titles inserted: with a twin note present, its own title is settled and no copy
  // is created.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 4);
}

// A service billed to a group company: the partner company gets a payable
// copy of the title, both are settled and point at each other.
TEST_P(FinanceiroBaixaTest, ServicoCriaTituloDaEmpresaParceiraCompensado) {
  Nota(300, 50, QStringLiteral("V"), {{"CODPARC", 502}, {"VLRNOTA", 150}});
  // Cost centre 33 is set here because the set-up row holds 0 for it; the copy is expected to
  // inherit this value.
  Titulo(3000, 300, 1, 502, 1, 150, {{"CODCENCUS", 33}});
  Motor().BaixaCruzada(300);
  // The key of the copy is not known beforehand, so it is found by exclusion. This works only
  // while 3000 is the one other title, hence the further titles are inserted later.
  const qint64 copia = Int(QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE NUFIN <> 3000"));
  ASSERT_GT(copia, 0);
  // Read in order: company 2 and partner 501 mirror the original, -1 makes it payable, nature 99
  // and project 5 come from the set-up, cost centre 33 from the title, account 7 is the expense
  // account, and 3000 points back to the original. Note 300 and number 555 are carried over.
  EXPECT_EQ(Txt(QStringLiteral("SELECT CAST(CODEMP AS VARCHAR(5)) || '/' || CAST(CODPARC AS VARCHAR(5)) || '/'"
                               " || CAST(RECDESP AS VARCHAR(5)) || '/' || CAST(CODNAT AS VARCHAR(5)) || '/'"
                               " || CAST(CODCENCUS AS VARCHAR(5)) || '/' || CAST(CODPROJ AS VARCHAR(5)) || '/'"
                               " || CAST(CODCTABCOINT AS VARCHAR(5)) || '/' || CAST(NUCOMPENS AS VARCHAR(10)) || '/'"
                               " || HISTORICO || '/' || CAST(NUNOTA AS VARCHAR(10)) || '/' || CAST(NUMNOTA AS VARCHAR(10))"
                               " FROM TGFFIN WHERE NUFIN = %1")
                    .arg(copia)),
            QStringLiteral("2/501/-1/99/33/5/7/3000/BAIXA CRUZADA/300/555"));
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = %1 AND DTVENC = (SELECT DTVENC FROM TGFFIN"
                               " WHERE NUFIN = 3000) AND VLRDESDOB = 150")
                    .arg(copia)),
            1);
  EXPECT_EQ(Int(QStringLiteral("SELECT NUCOMPENS FROM TGFFIN WHERE NUFIN = 3000")), copia);
  EXPECT_EQ(Txt(QStringLiteral("SELECT HISTORICO FROM TGFFIN WHERE NUFIN = 3000")), QStringLiteral("BAIXA CRUZADA"));
  EsperaQuitado(3000);
  EsperaQuitado(copia);
  EXPECT_EQ(Movimento(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = %1").arg(copia))),
            QStringLiteral("7/40/3/-1/150/F/N"));
  EXPECT_EQ(Movimento(Int(QStringLiteral("SELECT NUBCO FROM TGFFIN WHERE NUFIN = 3000"))),
            QStringLiteral("8/41/4/1/150/F/N"));

  // Deleting the note removes both titles the write-off settled with their
  // movements, and its open titles; a provisional title, a title settled
  // otherwise and another note's title stay.
  Titulo(3001, 300, 1, 502, 1, 10, {{"PROVISAO", "S"}});
  Titulo(3002, 301, 1, 502, 1, 10);
  // Settled, but with another HISTORICO and neither NUCOMPENS nor a bank movement, so it does not
  // count as a cross write-off and must survive.
  Titulo(3003, 300, 1, 502, 1, 10, {{"DHBAIXA", DtHr(2026, 12, 2)}, {"HISTORICO", "CAIXA"}});
  Titulo(3004, 300, 1, 502, 1, 10);
  // Six titles exist at this point. The original 3000, its copy (which also carries note 300) and
  // the open 3004 go, leaving three.
  Motor().ExcluiFinanceiroNota(300);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")), 3);
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (3001, 3002, 3003)")), 3);
}

// The refusals; what the payable side wrote before the twin's title was
// found missing is left to the caller's rollback.
TEST_P(FinanceiroBaixaTest, Recusas) {
  const QString semOrigem = QString::fromUtf8("Não encontramos a nota de origem para baixa cruzada.");
  const QString semFinanceiro = QString::fromUtf8("Financeiro não encontrado para baixa cruzada.");
  const QString despesa = QString::fromUtf8("Sistema não está preparado para baixa cruzada de despesa.");
  // One refusal: how to build the data, which note to write off, the exact message and how many
  // bank movements are left behind when it is raised.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    qint64 nuNota;
    QString mensagem;
    int movimentos;
  };
  const std::vector<Caso> casos{
      {"sem nota gemea",
       [&] {
         CompraComGemea();
         Exec(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = 556 WHERE NUNOTA = 200"));
       },
       100, semOrigem, 0},
      {"gemea sem titulo a receber aberto",
       [&] {
         CompraComGemea();
         // With the twin's titles settled, the note itself counts as not found, so the message is
         // the one about the origin note and not the one about missing finance.
         Exec(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = DHMOV WHERE NUNOTA = 200"));
       },
       100, semOrigem, 0},
      {"primeiro titulo da compra a receber",
       [&] {
         CompraComGemea();
         // Title 1001 is still payable, but the engine does not move on to it: the first title
         // decides alone.
         Exec(QStringLiteral("UPDATE TGFFIN SET RECDESP = 1 WHERE NUFIN = 1000"));
       },
       100, semFinanceiro, 0},
      {"primeiro titulo da gemea a pagar",
       [&] {
         CompraComGemea();
         // Key 1999 sorts before 2000, so the twin's first title is a payable one. The twin is
         // still found through its open receivables, the purchase side is written, and only then
         // comes the refusal; hence one movement.
         Titulo(1999, 200, 2, 501, -1, 5);
       },
       100, semFinanceiro, 1},
      {"servico de despesa",
       [&] {
         TOP(51, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", -1}});
         Nota(300, 51, QStringLiteral("C"), {{"CODPARC", 502}});
         Titulo(3000, 300, 1, 502, -1, 150);
       },
       300, despesa, 0},
      {"servico sem titulo",
       [&] { Nota(300, 50, QStringLiteral("V"), {{"CODPARC", 502}}); },
       300, semFinanceiro, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Nothing is rolled back between cases, so what the previous one wrote, including a half-done
    // write-off, is cleared here. Rows that refer to a note go before the note itself.
    Exec(QStringLiteral("DELETE FROM TGFMBC"));
    Exec(QStringLiteral("DELETE FROM TGFFIN"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    Exec(QStringLiteral("DELETE FROM TGFTOP WHERE CODTIPOPER = 51"));
    c.prepara();
    EXPECT_EQ(dvtest::MensagemDe([&] { Motor().BaixaCruzada(c.nuNota); }), c.mensagem);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), c.movimentos);
  }
}

// Notes that are not a trade inside the group, or whose TOP has no
// definitive finance, are left alone.
TEST_P(FinanceiroBaixaTest, NotasForaDaBaixaCruzada) {
  struct Caso {
    const char* nome;
    const char* sql;
  };
  // Each statement breaks one condition of the write-off and leaves the rest of the scenario
  // intact. The last one makes TOP 20 a receivable while it still moves stock, so it is neither
  // the purchase nor the service case.
  const std::vector<Caso> casos{
      {"parceiro que nao e empresa", "UPDATE TSIEMP SET CODPARC = 0 WHERE CODEMP = 2"},
      {"sem configuracao do par", "DELETE FROM TSIFAT"},
      {"TOP provisoria", "UPDATE TGFTOP SET TIPATUALFIN = 'P' WHERE CODTIPOPER = 20"},
      {"TOP sem financeiro", "UPDATE TGFTOP SET ATUALFIN = 0 WHERE CODTIPOPER = 20"},
      {"venda com estoque", "UPDATE TGFTOP SET ATUALFIN = 1 WHERE CODTIPOPER = 20"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The statements also change rows made in SetUp, such as TSIEMP, TSIFAT and TGFTOP. The
    // rollback at the end of the pass restores them for the next case.
    db::Transaction t(dm->dba);
    CompraComGemea();
    Exec(QString::fromLatin1(c.sql));
    Motor().BaixaCruzada(100);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL")), 4);
    t.Rollback();
  }
}

// A bank-movement counter with no code left stops the write-off instead of
// writing key -1.
TEST_P(FinanceiroBaixaTest, SemCodigoParaMovimentoRecusa) {
  CompraComGemea();
  // The last code used and the upper limit are both 5, so the next movement has no number to take.
  Contador(QStringLiteral("TGFMBC"), 1, 5, {{"ULTNOTATALAO", 5}});
  const QString msg = dvtest::MensagemDe([&] { Motor().BaixaCruzada(100); });
  EXPECT_TRUE(msg.startsWith(QString::fromUtf8("Não foi possível gerar um código"))) << msg.toStdString();
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  // No title may keep a reference to a movement that was never written.
  EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO IS NOT NULL")), 0);
}

DV_DB_TEST_SUITE(FinanceiroBaixaTest);

}  // namespace
