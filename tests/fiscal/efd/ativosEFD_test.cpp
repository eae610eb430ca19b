// Block G of a month: assets bought in the month, carried, in their last
// month and written off, with their documents and the share of taxed exits;
// the instalments already taken listed in January 2011; a month without
// assets. Lines worked out by hand.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "fiscal/efd/ativos.h"
#include "tests/notes/MotorNotasTest.h"

namespace ativosEFD_test {

using namespace efd;

class EfdApuracaoBlocoG : public MotorNotasTest {
 protected:
  void Bem(const char* codbem, int codprod, const QDate& compra, const QDate& ini, const QDate& fimRef, double icms,
           const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPROD", codprod}, {"CODBEM", codbem}, {"CODEMP", 1}, {"DTCOMPRA", compra},
                  {"DTINIREFCIAP", ini}, {"DTFIMREFCIAP", fimRef}, {"QTDMESESCIAP", 48}, {"VLRICMSCIAP", icms},
                  {"VLRICMSSTCIAP", 0}, {"VLRICMSFRTCIAP", 0}};
    c.insert(extra);
    Insere("TCIBEM", c);
  }
  void Livro(int nunota, const char* entsai, int cfop, const QDate& dia, double vlrctb, double base,
             const QVariantMap& extra = {}) {
    QVariantMap c{{"NUNOTA", nunota}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMP", 1}, {"ENTSAI", entsai},
                  {"DTDOC", QDateTime(dia, QTime())}, {"DHMOV", QDateTime(dia, QTime())}, {"CODCFO", cfop},
                  {"CODMODDOC", 55}, {"CODPARC", 9}, {"EMPPARC", "P"}, {"SERIENOTA", "1"}, {"VLRCTB", vlrctb},
                  {"BASEICMS", base}};
    c.insert(extra);
    Insere("TGFLIV", c);
  }
  void Cfop(int cfop, const char* tributadas) {
    Exec(QStringLiteral("DELETE FROM TGFCFO WHERE CODCFO = :C"), {{"C", conv::Int(cfop)}});
    Insere("TGFCFO", {{"CODCFO", cfop}, {"TRIBUTADASCIAP", tributadas}});
  }
  QStringList Bloco(const QDate& ini, const QDate& fim) {
    ConfiguracaoEFD cfg;
    cfg.Configura({"G001", "G110", "G125", "G126", "G130", "G140", "G990"});
    EscritorEFD w(cfg, 5);
    AtivosEFD g(dm->dba, w, 1, ini, fim);
    g.GeraBlocoG();
    bens = w.Bens().size();
    return w.Linhas();
  }
  int bens = 0;
};

TEST_P(EfdApuracaoBlocoG, MovementsOfTheMonthWithTheirDocuments) {
  const QDate ini(2012, 7, 1), fim(2012, 7, 31);
  // Bought in the month, with its purchase note and item.
  Bem("BEM1", 10, QDate(2012, 7, 5), ini, QDate(2016, 6, 1), 480, {{"NUNOTA", 800}});
  TOP(500, "C");
  Nota(800, 500, "C", {{"NUMNOTA", 123}});
  Produto(10);
  Item(800, 1, 10, 1, 1000);
  Insere("TCIIBE", {{"NUNOTA", 800}, {"SEQUENCIA", 1}, {"CODPROD", 10}, {"CODBEM", "BEM1"}});
  Livro(800, "E", 1551, QDate(2012, 7, 5), 1000, 0, {{"NUMNOTA", 123}});
  // Fifth month; last month; written off in the month by a note whose
  // operation says how.
  Bem("BEM2", 10, QDate(2012, 2, 20), QDate(2012, 3, 1), QDate(2016, 2, 1), 240, {{"VLRICMSSTCIAP", 24}});
  Bem("BEM3", 10, QDate(2008, 7, 20), QDate(2008, 8, 1), ini, 96);
  Bem("BEM4", 10, QDate(2011, 12, 20), QDate(2012, 1, 1), QDate(2015, 12, 1), 120,
      {{"DTBAIXA", QDate(2012, 7, 10)}, {"NUNOTABAIXA", 801}});
  TOP(600, "V", {{"TIPMOVBEMSPED", "AT"}, {"BASENUMERACAO", "V"}});
  Nota(801, 600, "V", {{"NUMNOTA", 124}});
  Livro(801, "S", 5551, QDate(2012, 7, 10), 300, 0,
        {{"NUMNOTA", 124}, {"CHAVENFE", "35120712345678000195550010000001241000001240"}});
  // Already out before the month: not an asset of the period.
  Bem("BEM5", 10, QDate(2011, 12, 20), QDate(2012, 1, 1), QDate(2015, 12, 1), 120, {{"DTBAIXA", QDate(2012, 6, 30)}});
  // Exits: taxed by value, taxed by base, and one left out of both.
  Cfop(5101, "V");
  Cfop(6101, "B");
  Cfop(5949, "N");
  Livro(900, "S", 5101, QDate(2012, 7, 2), 1000, 1000);
  Livro(901, "S", 6101, QDate(2012, 7, 3), 500, 300);
  Livro(902, "S", 5949, QDate(2012, 7, 4), 1000, 0);
  EXPECT_EQ(Bloco(ini, fim),
            QStringList({"|G001|0|",
                         "|G110|01072012|31072012|480,00|17,50|1300,00|1500,00|0,86670000|15,17|0,00|",
                         "|G125|BEM1|05072012|IM|480,00|0,00|0,00|0,00|1|10,00|",
                         "|G130|1|000000009|55|1|123||05072012|",
                         "|G140|1|10|",
                         "|G125|BEM2|01072012|SI|240,00|24,00|0,00|0,00|5|5,50|",
                         "|G125|BEM3|01072012|SI|96,00|0,00|0,00|0,00|48|2,00|",
                         "|G125|BEM3|01072012|BA|96,00|0,00|0,00|0,00|||",
                         "|G125|BEM4|01072012|SI|120,00|0,00|0,00|0,00|7|0,00|",
                         "|G125|BEM4|10072012|AT|120,00|0,00|0,00|0,00|||",
                         "|G130|0|000000009|55|1|124|35120712345678000195550010000001241000001240|10072012|",
                         "|G990|12|"}));
  // The assets go to record 0300.
  EXPECT_EQ(bens, 4);
}

TEST_P(EfdApuracaoBlocoG, January2011ListsTheInstalmentsAlreadyTaken) {
  Bem("BEM1", 10, QDate(2010, 8, 20), QDate(2010, 9, 1), QDate(2014, 8, 1), 480);
  Cfop(5101, "V");
  Cfop(6101, "B");
  // October had exits, two thirds of them taxed; the other months none.
  Livro(900, "S", 5101, QDate(2010, 10, 2), 200, 200);
  Livro(901, "S", 6101, QDate(2010, 10, 3), 100, 0);
  const QStringList l = Bloco(QDate(2011, 1, 1), QDate(2011, 1, 31));
  EXPECT_EQ(l, QStringList({"|G001|0|",
                            "|G110|01012011|31012011|480,00|10,00|0,00|0,00|0,00000000|0,00|36,66|",
                            "|G125|BEM1|01012011|SI|480,00|0,00|0,00|0,00|5|10,00|",
                            "|G126|01092010|30092010|1|10,00|0,00|0,00|1,00000000|10,00|",
                            "|G126|01102010|31102010|2|10,00|200,00|300,00|0,66670000|6,66|",
                            "|G126|01112010|30112010|3|10,00|0,00|0,00|1,00000000|10,00|",
                            "|G126|01122010|31122010|4|10,00|0,00|0,00|1,00000000|10,00|",
                            "|G990|8|"}));
}

TEST_P(EfdApuracaoBlocoG, TheEntrysIcmsDifferenceCountsPerUnit) {
  // Three units on the entry note with an ICMS difference of 100,00 in its
  // book row: 33,33 per asset, in its base and in the opening balance.
  Bem("BEMD", 10, QDate(2012, 2, 20), QDate(2012, 3, 1), QDate(2016, 2, 1), 480, {{"NUNOTA", 800}});
  TOP(500, "C");
  Nota(800, 500, "C", {{"NUMNOTA", 123}});
  Produto(10);
  Item(800, 1, 10, 3, 1000);
  Insere("TCIIBE", {{"NUNOTA", 800}, {"SEQUENCIA", 1}, {"CODPROD", 10}, {"CODBEM", "BEMD"}});
  Livro(800, "E", 1551, QDate(2012, 2, 20), 3000, 0, {{"NUMNOTA", 123}, {"DIFICMS", 100}});
  // The book row of the note's other item does not count.
  Livro(800, "E", 1551, QDate(2012, 2, 20), 3000, 0, {{"SEQUENCIA", 2}, {"DIFICMS", 900}});
  EXPECT_EQ(Bloco(QDate(2012, 7, 1), QDate(2012, 7, 31)),
            QStringList({"|G001|0|", "|G110|01072012|31072012|513,33|10,69|0,00|0,00|0,00000000|0,00|0,00|",
                         "|G125|BEMD|01072012|SI|480,00|0,00|0,00|33,33|5|10,69|", "|G990|4|"}));
}

TEST_P(EfdApuracaoBlocoG, NoAssetStillWritesAZeroSummary) {
  EXPECT_EQ(Bloco(QDate(2012, 7, 1), QDate(2012, 7, 31)),
            QStringList({"|G001|1|", "|G110|01072012|31072012|0,00|0,00|0,00|0,00|0,00000000|0,00|0,00|",
                         "|G990|3|"}));
}

DV_DB_TEST_SUITE(EfdApuracaoBlocoG);

}  // namespace ativosEFD_test
