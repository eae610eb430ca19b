// Supplier evaluation: which questions a supplier is asked, the refusal of
// a missing mandatory answer, the weights and criteria that combine the
// scores, and the result rows written per evaluation, note and product.
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>

#include "pricing/dmAvalFornec.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsAval = QList<QPair<QString, db::BoundValue>>;

db::BoundValue AvInt(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue AvTxt(const char* v) { return {QString::fromUtf8(v), db::FieldType::String}; }

// Supplier 7 (partner type 1) and supplier 8 (type 2); products 1 to 3 of
// group 10; purchase note 100 of TOP 5 by supplier 7 with one item per
// product given to Itens.
class AvalFornecCostsE2E : public ModuloComercialTest {
 protected:
  // The base SetUp has to run first, because Exec and the evaluator both work through dm, which
  // the base fixture provides.
  void SetUp() override {
    ModuloComercialTest::SetUp();
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (10, 'MATERIAIS')");
    for (int p = 1; p <= 3; ++p)
      Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (:P, 'PRODUTO', 10)", {{"P", AvInt(p)}});
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, FORNECEDOR) VALUES (7, 'FORNECEDOR A', 'S')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, FORNECEDOR) VALUES (8, 'FORNECEDOR B', 'S')");
    Exec("INSERT INTO TGFPPA (CODPARC, CODTIPPARC) VALUES (7, 1)");
    Exec("INSERT INTO TGFPPA (CODPARC, CODTIPPARC) VALUES (8, 2)");
    // The note's date and the date of its operation type share the single bound value :D, today at
    // midnight.
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, DTNEG) "
         "VALUES (100, 1, 5, :D, 'C', 7, :D)",
         {{"D", {os::ToQDateTime(os::Date()), db::FieldType::DateTime}}});
    aval = std::make_unique<TdmAvalFornec>(*dm);
    // Scores by question and product, in place of the answers' formulas.
    aval->Pontuacao = [this](int, int codPerg, const QString& formula, int, int codProd, int, int) {
      // Each formula handed over for scoring is kept, so a test can check its exact text or that
      // no scoring took place.
      formulas << formula;
      // A pair that no Resposta call registered gives 0, the default value of QHash. Answers
      // without a product are looked up under product 0.
      return notas.value({codPerg, codProd});
    };
  }
  void TearDown() override {
    // The evaluator was built on *dm, so it goes before the base class takes its own state down.
    aval.reset();
    ModuloComercialTest::TearDown();
  }
  // Takes plain C strings to keep the calls short and converts them to the parameter list that
  // ExecSQL expects. A name used twice in the statement is passed once.
  void Exec(const char* sql, const QList<QPair<const char*, db::BoundValue>>& p = {}) {
    ParamsAval ps;
    for (const auto& x : p) ps << qMakePair(QString::fromLatin1(x.first), x.second);
    dm->dba.ExecSQL(QString::fromUtf8(sql), ps);
  }
  // Items are numbered from 1 in the order given, always on note 100. A second call in the same
  // test would start again at 1 and repeat sequence numbers.
  void Itens(const QList<int>& produtos) {
    int seq = 0;
    for (const int p : produtos)
      Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, VLRTOT) VALUES (100, :S, 1, :P, 'R', 10)",
           {{"S", AvInt(++seq)}, {"P", AvInt(p)}});
  }
  // An evaluation that applies to TOP 5.
  void Avaliacao(int codAval, const char* tipoResult, double corte = 0) {
    Exec("INSERT INTO TGVAVAL (CODAVAL, DESCRAVAL, CORTE, TIPORESULT) VALUES (:A, 'AVALIACAO', :C, :T)",
         {{"A", AvInt(codAval)}, {"C", {corte, db::FieldType::Float}}, {"T", AvTxt(tipoResult)}});
    Exec("INSERT INTO TGVAVT (CODAVAL, CODTIPOPER) VALUES (:A, 5)", {{"A", AvInt(codAval)}});
  }
  // A question of the evaluation for partner type 1, TOP 5 and group 10.
  void Pergunta(int codAval, int codPerg, const char* regResp, double peso, const char* criterio = "E",
                const char* obrigatoria = "N", int validade = 30, const char* cotacao = "N") {
    // TIPORESP is fixed at 'N'. The regResp code decides what the question is asked about: in
    // these tests "I" gives one question per item, while "C" and "F" are answered without a
    // product and "P" with a product but no note.
    Exec("INSERT INTO TGVPERG (CODPERG, DESCRPERG, OBRIGATORIA, COTACAO, VALIDADE, TIPORESP, REGRESP) "
         "VALUES (:P, 'PERGUNTA', :O, :C, :V, 'N', :R)",
         {{"P", AvInt(codPerg)}, {"O", AvTxt(obrigatoria)}, {"C", AvTxt(cotacao)}, {"V", AvInt(validade)},
          {"R", AvTxt(regResp)}});
    // The question's cut is fixed at 1, and the formula is padded with blanks on purpose so that
    // the trimming can be tested.
    Exec("INSERT INTO TGVAVP (CODAVAL, CODPERG, PESO, CRITERIO, CORTE, FORMULA) VALUES (:A, :P, :W, :C, 1, '  NOTA  ')",
         {{"A", AvInt(codAval)}, {"P", AvInt(codPerg)}, {"W", {peso, db::FieldType::Float}}, {"C", AvTxt(criterio)}});
    // These three rows tie the question to partner type 1, TOP 5 and group 10. WhichQuestionsApply
    // changes one condition at a time and expects the question to drop out.
    Exec("INSERT INTO TGVPETP (CODPERG, CODTIPPARC) VALUES (:P, 1)", {{"P", AvInt(codPerg)}});
    Exec("INSERT INTO TGVPET (CODPERG, CODTIPOPER) VALUES (:P, 5)", {{"P", AvInt(codPerg)}});
    Exec("INSERT INTO TGVPEG (CODPERG, CODGRUPOPROD) VALUES (:P, 10)", {{"P", AvInt(codPerg)}});
  }
  // An answer of supplier 7 (product, note and quotation 0 for none) with its score.
  void Resposta(int codPerg, int codProd, int nuNota, double nota, int numCotacao = 0, int codParc = 7) {
    // A product, note or quotation of 0 is stored as NULL, not as 0. The answer is dated one day
    // back, since a TDateTime counts in days, which leaves room for a test to date a later answer.
    Exec("INSERT INTO TGVRES (NURES, CODPERG, CODPARC, CODPROD, NUNOTA, NUMCOTACAO, RESPOSTA, DHRES) "
         "VALUES (:N, :P, :F, :PR, :NO, :C, 'RESPOSTA', :D)",
         {{"N", AvInt(++nuRes)},
          {"P", AvInt(codPerg)},
          {"F", AvInt(codParc)},
          {"PR", codProd ? AvInt(codProd) : db::BoundValue{QVariant(), db::FieldType::Integer}},
          {"NO", nuNota ? AvInt(nuNota) : db::BoundValue{QVariant(), db::FieldType::Integer}},
          {"C", numCotacao ? AvInt(numCotacao) : db::BoundValue{QVariant(), db::FieldType::Integer}},
          {"D", {os::ToQDateTime(os::Now() - 1), db::FieldType::DateTime}}});
    // The score is keyed by question and product only, so a second answer for the same pair
    // replaces the first score even if it belongs to another note or quotation.
    notas[{codPerg, codProd}] = nota;
  }
  // The result rows as "evaluation/product/note/quotation=value", in order.
  QStringList Resultados() {
    // COALESCE puts NULL and 0 in the same place whatever the database's own ordering of NULLs.
    // NURAV comes last, so rows that repeat the same keys appear in the order of their numbers.
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral(
        "SELECT CODAVAL, CODPROD, NUNOTA, NUMCOTACAO, VALOR FROM TGVRAV ORDER BY CODAVAL, COALESCE(NUNOTA, 0), "
        "COALESCE(NUMCOTACAO, 0), COALESCE(CODPROD, 0), NURAV")};
    q.Open();
    QStringList r;
    for (q.First(); !q.Eof(); q.Next())
      r << QStringLiteral("%1/%2/%3/%4=%5")
               .arg(q.FieldByName(QStringLiteral("CODAVAL")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("CODPROD")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("NUMCOTACAO")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 0, 'f', 2);
    return r;
  }
  int Linhas() { return dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGVRAV")).toInt(); }

  std::unique_ptr<TdmAvalFornec> aval;
  // Key is question and product, with product 0 for an answer that has none.
  QHash<QPair<int, int>, double> notas;
  QStringList formulas;
  // Last NURES handed out. It starts at 0 for each test, so the first answer is number 1 and the
  // second number 2.
  int nuRes = 0;
};

TEST_P(AvalFornecCostsE2E, WeightsAveragesAndWeightZero) {
  Itens({1});
  // Two item questions of weights 2 and 3 scored 8 and 6 on one product.
  Avaliacao(1, "E");
  // Result type "E" divides the weighted sum by the sum of the weights, whereas type "S" in the
  // later tests leaves it as a plain sum.
  Pergunta(1, 11, "I", 2);
  Pergunta(1, 12, "I", 3);
  Resposta(11, 1, 100, 8);
  Resposta(12, 1, 100, 6);
  // Weight 0 counts as 1, in the score and in the average.
  Avaliacao(2, "E");
  // If weight 0 really counted as nothing, the result would be 6.00, the score of question 22
  // alone, instead of 5.00.
  Pergunta(2, 21, "F", 0);
  Pergunta(2, 22, "F", 1);
  Resposta(21, 0, 0, 4);
  Resposta(22, 0, 0, 6);

  // The arguments used here are the supplier first, then the note. The third switches off the
  // lookup of results that are still valid, and the last is the quotation.
  aval->AvaliaFornecedor(7, 100, false, 0, 0, 0);
  EXPECT_EQ(Resultados(), (QStringList{
                              "1/0/100/0=6.80",  // (16 + 18) / 5
                              "1/1/100/0=6.80",
                              "2/0/0/0=5.00",    // the supplier-level row: (4 + 6) / 2
                              "2/0/100/0=5.00",
                          }));
  EXPECT_EQ(aval->AvaliacoesAvaliadas(), QStringLiteral("1,2"));
  EXPECT_TRUE(formulas.contains(QStringLiteral("NOTA"))) << "the formula is trimmed";
  EXPECT_FALSE(formulas.contains(QStringLiteral("  NOTA  ")));

  // Every row carries the evaluation's moment, the user and the validity of
  // its questions (30 days).
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT NURAV, CODPARC, CODUSU, DTRAV, DHALTER, VALIDADE FROM TGVRAV")};
  q.Open();
  QList<qint64> numeros;
  for (q.First(); !q.Eof(); q.Next()) {
    numeros << q.FieldByName(QStringLiteral("NURAV")).AsInteger();
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODPARC")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), dm->CodUsuLogado);
    const TDateTime dtRav = q.FieldByName(QStringLiteral("DTRAV")).AsDateTime();
    // Both dates must match each other, while the comparison with the clock below allows one hour
    // (1/24 of a day), as time passes between the evaluation and the check.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("DHALTER")).AsDateTime(), dtRav);
    EXPECT_NEAR(q.FieldByName(QStringLiteral("VALIDADE")).AsDateTime() - dtRav, 30.0, 1e-6);
    EXPECT_NEAR(dtRav, os::Now(), 1.0 / 24);
  }
  // std::unique only drops neighbouring duplicates, so the numbers are sorted first. Four left
  // over means that all four rows have different numbers.
  std::sort(numeros.begin(), numeros.end());
  EXPECT_EQ(std::unique(numeros.begin(), numeros.end()) - numeros.begin(), 4) << "NURAV from the counters";
}

TEST_P(AvalFornecCostsE2E, SeveralItemAnswersCombineByCriterion) {
  Itens({1, 2, 3});
  const struct {
    const char* criterio;
    const char* esperado;
  } casos[] = {{"M", "9.00"}, {"E", "7.00"}, {"X", "5.00"}};
  // With scores 5, 9 and 7, "M" takes the highest (9), "E" the average (21 / 3 = 7) and "X" the
  // lowest (5).
  for (const auto& c : casos) {
    // Each round uses evaluation 3 and question 31 again, so everything the previous round
    // inserted or wrote is removed first. Otherwise old result rows would also show up in
    // Resultados.
    Exec("DELETE FROM TGVRAV");
    Exec("DELETE FROM TGVRES");
    Exec("DELETE FROM TGVAVP");
    Exec("DELETE FROM TGVPERG");
    Exec("DELETE FROM TGVPETP");
    Exec("DELETE FROM TGVPET");
    Exec("DELETE FROM TGVPEG");
    Exec("DELETE FROM TGVAVT");
    Exec("DELETE FROM TGVAVAL");
    Avaliacao(3, "S");
    // Weight 1 and a single question keep the sum equal to the combined score, so only the
    // criterion can change the note's row.
    Pergunta(3, 31, "I", 1, c.criterio);
    Resposta(31, 1, 100, 5);
    Resposta(31, 2, 100, 9);
    Resposta(31, 3, 100, 7);
    aval->AvaliaFornecedor(7, 100, false, 0, 0, 0);
    // The note's row combines; each product keeps its own score.
    EXPECT_EQ(Resultados(), (QStringList{QStringLiteral("3/0/100/0=") + QLatin1String(c.esperado), "3/1/100/0=5.00",
                                         "3/2/100/0=9.00", "3/3/100/0=7.00"}))
        << c.criterio;
  }
}

TEST_P(AvalFornecCostsE2E, HeaderScoresJoinEveryProductOfTheNote) {
  Itens({1, 2, 3});
  Avaliacao(4, "S");
  Pergunta(4, 41, "C", 1);
  Pergunta(4, 42, "I", 1, "M");
  Resposta(41, 0, 100, 2);
  Resposta(42, 1, 100, 3);
  Resposta(42, 2, 100, 5);  // product 3 unanswered: not mandatory, no score
  aval->AvaliaFornecedor(7, 100, false, 0, 0, 0);
  // The note's row is the header score plus the best item score, 2 + 5 = 7. Product 1 gets 2 + 3
  // and product 2 gets 2 + 5, while product 3 gets no row from the header score alone.
  EXPECT_EQ(Resultados(), (QStringList{"4/0/100/0=7.00", "4/1/100/0=5.00", "4/2/100/0=7.00"}));
  // The header question is asked once although the note has three items.
  int cabecalho = 0;
  // The comparison adds 1 for each entry of question 41 and 0 for the others.
  for (const auto& p : aval->Perguntas()) cabecalho += p.CODPERG == 41;
  EXPECT_EQ(cabecalho, 1);
}

TEST_P(AvalFornecCostsE2E, MissingMandatoryAnswerWritesNothing) {
  Itens({1, 2});
  Avaliacao(5, "S");
  Pergunta(5, 51, "F", 1, "E", "S");  // answered
  // The obligation holds per item: the answer for product 1 does not cover product 2 of the same
  // note.
  Pergunta(5, 52, "I", 1, "E", "S");  // answered for product 1 only
  Resposta(51, 0, 0, 4);
  Resposta(52, 1, 100, 4);
  EXPECT_EQ(dvtest::MensagemDe([&] { aval->AvaliaFornecedor(7, 100, false, 0, 0, 0); }),
            QStringLiteral("A pergunta 52 deve obrigatoriamente ser respondida."));
  // The refusal covers the whole evaluation, including question 51 and product 1, which do have
  // their answers.
  EXPECT_EQ(Linhas(), 0);
  // The mandatory answers are checked before the first score is asked for, so the Pontuacao
  // callback is never reached.
  EXPECT_TRUE(formulas.isEmpty()) << "nothing is scored either";
  // With the missing answer supplied, the same object evaluates normally, so the refused call
  // leaves nothing behind that blocks a new attempt.
  Resposta(52, 2, 100, 6);
  aval->AvaliaFornecedor(7, 100, false, 0, 0, 0);
  EXPECT_GT(Linhas(), 0);
}

TEST_P(AvalFornecCostsE2E, ValidResultStopsNewSupplierLevelRows) {
  Avaliacao(6, "S");
  Pergunta(6, 61, "F", 1);
  Pergunta(6, 62, "P", 1);
  Resposta(61, 0, 0, 4);
  // The answer names product 2 but no note, which is what produces a product row beside the
  // supplier's. Both rows come to 4 + 3 = 7.
  Resposta(62, 2, 0, 3);
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  // One row per supplier and product answered outside notes and quotations.
  EXPECT_EQ(Resultados(), (QStringList{"6/0/0/0=7.00", "6/2/0/0=7.00"}));
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  EXPECT_EQ(Linhas(), 2) << "still valid for 30 days";
  // Two rows are stored, yet the lookup returns a single entry for the evaluation.
  ASSERT_EQ(aval->ResultadosValidos().size(), 1);
  EXPECT_DOUBLE_EQ(aval->ResultadosValidos().first().VALOR, 7.0);
  // Passing true adds a new pair of rows next to the old ones and replaces nothing, so the count
  // goes from 2 to 4.
  aval->AvaliaFornecedor(7, 0, true, 0, 0, 0);
  EXPECT_EQ(Linhas(), 4) << "the lookup switched off";
  // A result past its validity is no longer valid.
  Exec("UPDATE TGVRAV SET VALIDADE = :V", {{"V", {os::ToQDateTime(os::Now() - 2), db::FieldType::DateTime}}});
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  EXPECT_EQ(Linhas(), 6);
}

TEST_P(AvalFornecCostsE2E, AnswersScoredByTheQuestionFormula) {
  // Without the callback the formula is really computed from the stored answer, so the scores
  // given to Resposta play no part in this test.
  aval->Pontuacao = nullptr;  // the evaluator's answer formula
  Avaliacao(10, "S");
  Pergunta(10, 101, "F", 2);
  // The doubled quotes are SQL escapes, so the stored formula compares with 'BOM'. Its outer
  // blanks are kept to show that a padded formula still evaluates.
  Exec("UPDATE TGVAVP SET FORMULA = '  IF(TRIM(queResposta.RESPOSTA) = ''BOM'', 4.5, 1)  ' WHERE CODPERG = 101");
  Resposta(101, 0, 0, 0);
  Exec("UPDATE TGVRES SET RESPOSTA = 'BOM'");
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  EXPECT_EQ(Resultados(), QStringList{"10/0/0/0=9.00"});  // 4.5 x weight 2
  // Only the latest answer counts.
  Resposta(101, 0, 0, 0);
  // Resposta dates both answers about one day back. Moving number 2 to half a day back makes it
  // clearly the latest.
  Exec("UPDATE TGVRES SET RESPOSTA = 'RUIM', DHRES = :D WHERE NURES = 2",
       {{"D", {os::ToQDateTime(os::Now() - 0.5), db::FieldType::DateTime}}});
  // The first result is still valid for 30 days, so the lookup is switched off to force a new one.
  // 'RUIM' takes the formula's other branch, 1 x weight 2 = 2.00, and the older row stays.
  aval->AvaliaFornecedor(7, 0, true, 0, 0, 0);
  EXPECT_EQ(Resultados(), (QStringList{"10/0/0/0=9.00", "10/0/0/0=2.00"}));
}

TEST_P(AvalFornecCostsE2E, ResultsCommitOnlyTheirOwnTransaction) {
  Avaliacao(9, "S");
  Pergunta(9, 91, "F", 1);
  Resposta(91, 0, 0, 4);
  // Inside the caller's transaction the caller decides.
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Linhas(), 1);
  dm->dba.Rollback(tChamador);
  EXPECT_EQ(Linhas(), 0);
  // Alone, it commits what it wrote: another connection sees the row.
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGVRAV")).toInt(), 1);
}

TEST_P(AvalFornecCostsE2E, WhichQuestionsApply) {
  Itens({1});
  Avaliacao(7, "S");
  Pergunta(7, 71, "F", 1);
  Pergunta(7, 72, "I", 1);
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (4, 'OUTRO GRUPO', 20)");
  // Lists the questions as "question:product", with an R when answered. Sorting makes the
  // comparison independent of the order in which PreparaPerguntas finds them.
  auto perguntas = [&](int codParc, int nuNota, int codProd) {
    aval->PreparaPerguntas(codParc, nuNota, codProd, 0, 0);
    QStringList r;
    for (const auto& p : aval->Perguntas())
      r << QStringLiteral("%1:%2%3").arg(p.CODPERG).arg(p.CODPROD).arg(p.Respondida ? "R" : "");
    r.sort();
    return r;
  };
  // Question 71 is asked once without a product, while 72 takes product 1 from the note's item.
  EXPECT_EQ(perguntas(7, 100, 0), (QStringList{"71:0", "72:1"}));
  EXPECT_EQ(perguntas(8, 100, 0), QStringList()) << "supplier 8's partner type is not the questions'";
  EXPECT_EQ(perguntas(7, 0, 4), QStringList{"71:0"}) << "product 4's group is not the question's";
  Exec("INSERT INTO TGVPEPR (CODPERG, CODPROD) VALUES (72, 1)");
  EXPECT_EQ(perguntas(7, 0, 1), QStringList{"71:0"}) << "product excluded from the question";
  // The exclusion is removed again so that the next checks see question 72. The supplier exclusion
  // added further down stays until the end of the test.
  Exec("DELETE FROM TGVPEPR");
  Resposta(72, 1, 100, 5);
  EXPECT_EQ(perguntas(7, 100, 0), (QStringList{"71:0", "72:1R"}));
  Exec("INSERT INTO TGVPEP (CODPERG, CODPARC) VALUES (71, 7)");
  EXPECT_EQ(perguntas(7, 100, 0), QStringList{"72:1R"}) << "question not asked to this supplier";
  Exec("UPDATE TGFCAB SET CODTIPOPER = 6");
  EXPECT_EQ(perguntas(7, 100, 0), QStringList()) << "a TOP the questions do not list";
  // The evaluation filter.
  Exec("UPDATE TGFCAB SET CODTIPOPER = 5");
  aval->PreparaPerguntas(7, 100, 0, 99, 0);
  EXPECT_TRUE(aval->Perguntas().isEmpty());
}

TEST_P(AvalFornecCostsE2E, QuotationScoresAndResultQuery) {
  // The cut of 6 equals the combined score on purpose, which puts the supplier's row exactly on
  // the limit.
  Avaliacao(8, "S", 6);
  Pergunta(8, 81, "I", 1, "E", "N", 30, "S");
  Pergunta(8, 82, "I", 1, "E", "S", 30, "N");  // not asked in quotations: its absence does not stop
  Exec("INSERT INTO TGVAVG (CODAVAL, CODGRUPOPROD) VALUES (8, 10)");
  Exec("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD) VALUES (900, 7, 1)");
  Exec("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD) VALUES (900, 7, 2)");
  // Both answers belong to quotation 900 and to no note. The average criterion gives (4 + 8) / 2 =
  // 6 for the quotation, while each product keeps its own score.
  Resposta(81, 1, 0, 4, 900);
  Resposta(81, 2, 0, 8, 900);
  aval->AvaliaFornecedor(7, 0, false, 0, 0, 900);
  EXPECT_EQ(Resultados(), (QStringList{"8/0/0/900=6.00", "8/1/0/900=4.00", "8/2/0/900=8.00"}));
  ASSERT_EQ(aval->PerguntasCotacao().size(), 2);
  for (const auto& c : aval->PerguntasCotacao()) {
    EXPECT_DOUBLE_EQ(c.VALOR, 6.0);  // the combined score of the question
    // VALORCORTE is the question's own cut, set to 1 by Pergunta, and VALORCORTEAVAL is the
    // evaluation's cut of 6.
    EXPECT_DOUBLE_EQ(c.VALORCORTE, 1.0);
    EXPECT_DOUBLE_EQ(c.VALORCORTEAVAL, 6.0);
  }
  db::Query q(nullptr, &dm->dba);
  q.SQL = aval->SqlResultadoCotacaoAvaliadas();
  q.ParamByName(QStringLiteral("NUMCOTACAO")).SetAsInteger(900);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(7);
  q.Open();
  QStringList linhas;
  for (q.First(); !q.Eof(); q.Next())
    linhas << QStringLiteral("%1/%2=%3")
                  .arg(q.FieldByName(QStringLiteral("CODPROD")).AsInteger())
                  .arg(q.FieldByName(QStringLiteral("VALOR")).AsFloat(), 0, 'f', 2)
                  .arg(q.FieldByName(QStringLiteral("CORTE")).AsString());
  // Below the evaluation's cut of 6: "S".
  EXPECT_EQ(linhas, (QStringList{"0/6.00=N", "1/4.00=S", "2/8.00=N"}));
}

// The TEST_P bodies above run only once their suite is instantiated with parameters.
DV_DB_TEST_SUITE(AvalFornecCostsE2E);

}  // namespace
