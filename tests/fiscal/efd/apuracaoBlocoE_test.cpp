// Block E of a month: the sub-periods of the book frequencies, the own
// assessment with its adjustments and their documents, the substituted tax
// per state and the IPI, each against lines worked out by hand.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "fiscal/efd/DmLIV.h"
#include "fiscal/efd/apuracao.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

namespace apuracaoBlocoE_test {

using namespace efd;
using num::Decimal;

const QDate kIni(2012, 7, 1);
const QDate kFim(2012, 7, 31);

TEST(EfdApuracaoSubperiodos, FrequenciesSplitTheMonth) {
  struct Caso {
    const char* freq;
    QDate ini, fim;
    bool ipi;
    QList<QPair<int, int>> dias;
  };
  const QList<Caso> casos{
      {"M", kIni, kFim, false, {{1, 31}}},
      {"D", kIni, kFim, false, {{1, 10}, {11, 20}, {21, 31}}},
      {"Q", kIni, kFim, false, {{1, 15}, {16, 31}}},
      {"D", QDate(2012, 7, 5), QDate(2012, 7, 25), true, {{5, 10}, {11, 20}, {21, 25}}},
      {"D", QDate(2012, 2, 12), QDate(2012, 2, 29), false, {{12, 20}, {21, 29}}},
      {"Q", QDate(2012, 7, 1), QDate(2012, 7, 10), false, {{1, 10}}},
  };
  for (const Caso& k : casos) {
    QList<QPair<int, int>> dias;
    for (const Subperiodo& s : Subperiodos(k.freq, k.ini, k.fim, k.ipi)) dias.append({s.inicio.day(), s.fim.day()});
    EXPECT_EQ(dias, k.dias) << k.freq << " " << k.ini.toString().toStdString();
  }
  auto mensagem = [](const char* freq, bool ipi) {
    try {
      Subperiodos(freq, kIni, kFim, ipi);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(mensagem("S", false), QString::fromUtf8("A empresa deve estar configurada com \"Freqüência do saldo livro "
                                                    "ICMS\" decendial, quinzenal ou mensal."));
  EXPECT_EQ(mensagem("Q", true), QString::fromUtf8("A empresa deve estar configurada com \"Freqüência do saldo livro "
                                                   "IPI\" decendial ou mensal."));
}

class EfdApuracaoBlocoE : public MotorNotasTest {
 protected:
  void Ajuste(int nuaja, const QDate& dtref, int coduf, const char* imposto, int linha, double valor,
              int tipAjuste = 0, int codObs = 0) {
    Insere("TGFAJA", {{"NUAJA", nuaja}, {"CODEMP", 1}, {"DTREF", dtref}, {"CODUF", coduf}, {"TIPIMPOSTO", imposto},
                      {"TIPAPURACAO", linha}, {"SEQUENCIA", 1}, {"CODOBSPADRAO", codObs}, {"VLRAJUSTE", valor},
                      {"TIPAJUSTE", tipAjuste}, {"DEBESP", "N"}});
  }
  void Nota(int nuaja, int seq, int nunota, double valor, int numdoc) {
    Insere("TGFAJN", {{"NUAJA", nuaja}, {"NUNOTA", nunota}, {"SEQUENCIA", 0}, {"SEQAJA", seq}, {"VLRAJUSTE", valor},
                      {"CODPARC", 9}, {"NUMDOC", numdoc}, {"DTDOC", kIni.addDays(2)}, {"SERIENOTA", "1"},
                      {"CODMODDOC", 55}});
  }
  // The block's lines with the records configured.
  QStringList Bloco(const QStringList& registros, const QString& freq, const QString& freqIPI = "M",
                    const std::function<void(EscritorEFD&)>& antes = {}) {
    ConfiguracaoEFD cfg;
    cfg.Configura(registros);
    cfg.Configura({"E001", "E990"});
    EscritorEFD w(cfg, 5);
    if (antes) antes(w);
    TdmLIV liv(dm->dba);
    ParametrosApuracao p;
    p.codemp = 1;
    p.inicio = kIni;
    p.fim = kFim;
    p.ufEmpresa = "SP";
    p.saldoLivQuinz = freq;
    p.saldoLivQuinzIPI = freqIPI;
    ApuracaoEFD e(liv, dm->dba, w, p, [](const QDate&, const QDate&) { return ApuracaoEFD::TotaisAjuste{}; });
    e.GeraBlocoE();
    erros = w.ListagemErros();
    return w.Linhas();
  }
  QStringList erros;
};

TEST_P(EfdApuracaoBlocoE, OwnAssessmentPerSubPeriodNeverOwesANegative) {
  // Monthly: one group. Debits 100, credits 30, previous balance 200: the
  // balance is a credit of 130, nothing is owed, the stored 130 is carried.
  Ajuste(1, kIni, 0, "C", 1, 100);
  Ajuste(2, kIni, 0, "C", 5, 30);
  Ajuste(3, kIni, 0, "C", 9, 200);
  Ajuste(4, kIni, 0, "C", 14, 130);
  EXPECT_EQ(Bloco({"E100", "E110"}, "M"),
            QStringList({"|E001|0|", "|E100|01072012|31072012|",
                         "|E110|100,00|0,00|0,00|0,00|30,00|0,00|0,00|0,00|200,00|0,00|0,00|0,00|130,00|0,00|",
                         "|E990|4|"}));
  // E110 stays as typed; with no documents written the listing names both
  // totals against the documents' 0,00.
  EXPECT_EQ(erros.mid(3),
            QStringList({QString::fromUtf8("REGISTRO: E110    MENSAGEM: VL_TOT_DEBITOS do E110 (100,00) difere do total "
                                           "dos documentos do período (0,00: ICMS das saídas em C190, C390, C490, C590, "
                                           "D190 e D590)."),
                         QString::fromUtf8("REGISTRO: E110    MENSAGEM: VL_TOT_CREDITOS do E110 (30,00) difere do total "
                                           "dos documentos do período (0,00: ICMS das entradas em C190, C590, D190 e "
                                           "D590).")}));
  // Ten-day: three groups, each read at its own start; the second owes 40.
  Ajuste(5, QDate(2012, 7, 11), 0, "C", 1, 50);
  Ajuste(6, QDate(2012, 7, 11), 0, "C", 5, 10);
  const QStringList l = Bloco({"E100", "E110"}, "D");
  EXPECT_EQ(l.filter("|E100|"), QStringList({"|E100|01072012|10072012|", "|E100|11072012|20072012|",
                                             "|E100|21072012|31072012|"}));
  EXPECT_EQ(l.at(4), "|E110|50,00|0,00|0,00|0,00|10,00|0,00|0,00|0,00|0,00|40,00|0,00|40,00|0,00|0,00|");
  // The first part's stored balance carried agrees; the other two store none.
  EXPECT_TRUE(erros.filter("Saldo credor").isEmpty()) << erros.join("\n").toStdString();
  // The month's typed debits (150,00) against its documents, once.
  EXPECT_EQ(erros.filter("VL_TOT_DEBITOS").size(), 1);
  EXPECT_TRUE(erros.filter("VL_TOT_DEBITOS").value(0).contains("(150,00)"));
}

TEST_P(EfdApuracaoBlocoE, StoredCarriedBalanceThatDisagreesIsListed) {
  Ajuste(1, kIni, 0, "C", 5, 30);
  Ajuste(2, kIni, 0, "C", 14, 25);
  const QStringList l = Bloco({"E100", "E110"}, "M");
  EXPECT_TRUE(l.at(2).endsWith("|25,00|0,00|")) << l.at(2).toStdString();
  ASSERT_EQ(erros.filter("Saldo credor").size(), 1);
  EXPECT_TRUE(erros.filter("Saldo credor").first().contains("(25,00)"));
  EXPECT_TRUE(erros.filter("Saldo credor").first().contains("(30,00)"));
}

TEST_P(EfdApuracaoBlocoE, AdjustmentsTakeTheSumOfTheirNotes) {
  Insere("TGFOBS", {{"CODOBSPADRAO", 4}, {"OBSERVACAO", "Estorno"}});
  // Other debits (digit 0): a document and a note without a number.
  Ajuste(1, kIni, 0, "C", 2, 999, 7, 4);
  Nota(1, 1, 500, 5, 10);
  Nota(1, 2, 501, 3, 0);
  // Other credits (digit 2) whose notes cancel out.
  Ajuste(2, kIni, 0, "C", 6, 0, 8, 4);
  Nota(2, 1, 502, 5, 11);
  Nota(2, 2, 503, -5, 11);
  // Without its observation the row is not an adjustment of the file.
  Ajuste(3, kIni, 0, "C", 2, 0, 9, 77);
  Nota(3, 1, 504, 1, 13);
  const QStringList l = Bloco({"E100", "E110", "E111", "E113"}, "M");
  EXPECT_EQ(l.mid(2, 4), QStringList({"|E110|0,00|0,00|8,00|0,00|0,00|0,00|0,00|0,00|0,00|8,00|0,00|8,00|0,00|0,00|",
                                      "|E111|SP000007|Estorno|8,00|", "|E113|000000009|55|1||10|03072012||5,00|",
                                      "|E111|SP020008|Estorno|0,00|"}));
  EXPECT_EQ(l.filter("|E113|").size(), 1);
  // E113 not configured: the value is still the notes' sum.
  const QStringList sem = Bloco({"E100", "E110", "E111"}, "M");
  EXPECT_EQ(sem.filter("|E111|").first(), "|E111|SP000007|Estorno|8,00|");
  EXPECT_TRUE(sem.filter("|E113|").isEmpty());
}

TEST_P(EfdApuracaoBlocoE, InformationAndObligationsOnlyInTheirOwnPart) {
  const QDate segunda(2012, 7, 11);
  Insere("TGFIAA", {{"CODEMP", 1}, {"DTREF", kIni}, {"CODIGO", "SP000001"}, {"VALOR", 4}, {"DESCRIAA", "Info"}});
  Insere("TGFIAA", {{"CODEMP", 1}, {"DTREF", kIni}, {"CODIGO", "SP000002"}, {"VALOR", -1}, {"DESCRIAA", "Negativa"}});
  Insere("TGFOIR", {{"CODEMP", 1}, {"DTREF", segunda}, {"TIPAPURACAO", "C"}, {"CODUF", 0}, {"SEQUENCIA", 1},
                    {"CODOBR", 0}, {"VALOR", 40}, {"DTVCTO", QDate(2012, 8, 9)}, {"CODREC", "046-2"}});
  const QStringList l = Bloco({"E100", "E110", "E115", "E116"}, "D");
  EXPECT_EQ(l.filter("|E115|"), QStringList({"|E115|SP000001|4,00|Info|"}));
  EXPECT_EQ(l.filter("|E116|"), QStringList({"|E116|000|40,00|09082012|046-2|||||072012|"}));
  // Each is written under the group of its own part.
  EXPECT_EQ(l.at(3), "|E115|SP000001|4,00|Info|");
  EXPECT_EQ(l.at(6), "|E116|000|40,00|09082012|046-2|||||072012|");
}

TEST_P(EfdApuracaoBlocoE, SubstitutedTaxPerStateWithItsOwnPreviousBalance) {
  Insere("TSIIUF", {{"CODEMP", 1}, {"CODUF", 33}, {"INSCRICAO", "123"}});
  // The company's state: 50 withheld, 20 of previous credit and 80 of
  // deductions (more than is owed: the rest is carried, nothing negative).
  Ajuste(1, kIni, 35, "S", 9, 20);
  Ajuste(2, kIni, 33, "S", 9, 7);
  Insere("TGFOBS", {{"CODOBSPADRAO", 4}, {"OBSERVACAO", "Deducao"}});
  Ajuste(3, kIni, 35, "S", 12, 0, 3, 4);
  Nota(3, 1, 600, 80, 0);
  const QStringList l = Bloco({"E200", "E210", "E220"}, "M", "M", [](EscritorEFD& w) {
    w.AcumulaICMSSTUF("SP", 5401, QDate(2012, 7, 9), Decimal::Inteiro(50));
  });
  // The states of the documents first, then those of the registrations.
  EXPECT_EQ(l.filter("|E200|"), QStringList({"|E200|SP|01072012|31072012|", "|E200|RJ|01072012|31072012|"}));
  EXPECT_EQ(l.at(2), "|E210|1|20,00|0,00|0,00|0,00|0,00|50,00|0,00|0,00|30,00|80,00|0,00|50,00|0,00|");
  EXPECT_EQ(l.at(3), "|E220|SP140003|Deducao|80,00|");
  // RJ: registered only, its own previous balance, no movement.
  EXPECT_EQ(l.at(5), "|E210|0|7,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|7,00|0,00|");
}

TEST_P(EfdApuracaoBlocoE, IpiLeavesOutOperationsAbroadFromDebitsAndCredits) {
  int nunota = 700;
  auto livro = [&](const char* entsai, int cfop, double ipi) {
    Insere("TGFLIV", {{"NUNOTA", ++nunota}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMP", 1}, {"ENTSAI", entsai},
                      {"DTDOC", QDateTime(QDate(2012, 7, 3), QTime())}, {"DHMOV", QDateTime(QDate(2012, 7, 4), QTime())},
                      {"CODCFO", cfop}, {"CODMODDOC", 55}, {"VLRCTB", ipi * 10}, {"BASEIPI", ipi * 10},
                      {"VLRIPI", ipi}});
  };
  livro("S", 5101, 10);
  livro("S", 7101, 4);
  livro("E", 1101, 3);
  Insere("TGFLOU", {{"CODEMP", 1}, {"DATA", kIni}, {"TIPOIMPOSTO", "P"}, {"CODIGO", 7}, {"VALOR", 2}});
  Insere("TGFLOU", {{"CODEMP", 1}, {"DATA", kIni}, {"TIPOIMPOSTO", "P"}, {"CODIGO", 11}, {"VALOR", 1.5},
                    {"CODAJUSTE", 1}, {"OBSERVACAO", "Outro\ndebito"}});
  const QStringList l = Bloco({"E500", "E510", "E520", "E530"}, "M", "M");
  EXPECT_EQ(l.mid(1), QStringList({"|E500|0|01072012|31072012|", "|E510|1101|49|30,00|30,00|3,00|",
                                   "|E510|5101|99|100,00|100,00|10,00|", "|E510|7101|99|40,00|40,00|4,00|",
                                   "|E520|2,00|10,00|3,00|1,50|0,00|0,00|6,50|",
                                   "|E530|0|1,50|001|||Outrodebito|", "|E990|8|"}));
}

DV_DB_TEST_SUITE(EfdApuracaoBlocoE);

}  // namespace apuracaoBlocoE_test
