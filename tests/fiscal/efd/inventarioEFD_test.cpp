// Blocks H and 1 of a month: the inventory by ownership with the items'
// accounts, and the other information (the record list by layout, credit
// control, a direct export and a nature the file does not know). Lines
// worked out by hand.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "fiscal/efd/inventario.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"

namespace inventarioEFD_test {

using namespace efd;

const QDate kIni(2012, 7, 1);
const QDate kFim(2012, 7, 31);

class EfdApuracaoBlocosH1 : public MotorNotasTest {
 protected:
  QStringList Bloco(const char* bloco, const QStringList& regs, const QDate& inventario, const QString& efdh010 = {},
                    int versao = 5) {
    ConfiguracaoEFD cfg;
    cfg.Configura(regs);
    EscritorEFD w(cfg, versao);
    InventarioEFD h(dm->dba, w, 1, kIni, kFim, inventario, "SP", efdh010);
    h.Custo = custo;
    if (QLatin1String(bloco) == QLatin1String("H"))
      h.GeraBlocoH();
    else
      h.GeraBloco1();
    total = h.TotalInventario();
    return w.Linhas();
  }
  void Estoque(int codprod, const char* tipo, int codparc, double qtd, double custo, int conta3) {
    Produto(codprod, {{"CODVOL", "UN"}, {"COMPLDESC", QStringLiteral("Item %1").arg(codprod)}, {"CODCTACTB3", conta3}});
    Insere("TGFCTE", {{"DTCONTAGEM", QDateTime(kFim, QTime())}, {"CODEMP", 1}, {"CODPROD", codprod}, {"CODLOCAL", 0},
                      {"CONTROLE", " "}, {"QTDEST", qtd}, {"TIPO", tipo}, {"CODPARC", codparc}});
    Insere("TGFCUS", {{"CODPROD", codprod}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                      {"DTATUAL", QDateTime(QDate(2012, 6, 1), QTime())}, {"CUSMEDICM", custo}});
  }
  num::Decimal total;
  InventarioEFD::OpcoesCusto custo;
};

TEST_P(EfdApuracaoBlocosH1, InventoryByOwnershipWithTheChosenAccount) {
  const QStringList regs{"H001", "H005", "H010", "H990"};
  EXPECT_EQ(Bloco("H", regs, QDate()), QStringList({"|H001|1|", "|H990|2|"}));
  EXPECT_EQ(total, num::Decimal());
  Insere("TCBPLA", {{"CODCTACTB", 5}, {"CTACTB", "1.1.5"}});
  Estoque(10, "P", 0, 2, 1.5, 5);
  Estoque(11, "P", 9, 4, 2.25, 5);
  Estoque(12, "T", 9, 3, 0.333333, 0);
  EXPECT_EQ(Bloco("H", regs, kFim, "CONTAPRODUTO3"),
            QStringList({"|H001|0|", "|H005|31072012|13|01|", "|H010|10|UN|2,000|1,500000|3,00|0||Item 10|1.1.5|",
                         "|H010|11|UN|4,000|2,250000|9,00|1|000000009|Item 11|1.1.5|",
                         "|H010|12|UN|3,000|0,333333|1,00|2|000000009|Item 12||", "|H990|6|"}));
  EXPECT_EQ(total, num::Decimal::Inteiro(13));
  // Any other value of the setting is every item's account as it stands.
  EXPECT_EQ(Bloco("H", regs, kFim, "1.9.9").filter("|H010|").first(), "|H010|10|UN|2,000|1,500000|3,00|0||Item 10|1.9.9|");
}

TEST_P(EfdApuracaoBlocosH1, CostKindAndTheKeysCostsAreKeptBy) {
  // Counted at two locations: 2 at location 1 and 1 at location 2, each
  // with its own cost; location 2's is the newer one.
  Produto(20, {{"CODVOL", "UN"}, {"COMPLDESC", "Tinta"}});
  for (int local : {1, 2})
    Insere("TGFCTE", {{"DTCONTAGEM", QDateTime(kFim, QTime())}, {"CODEMP", 1}, {"CODPROD", 20}, {"CODLOCAL", local},
                      {"CONTROLE", " "}, {"QTDEST", local == 1 ? 2 : 1}, {"TIPO", "P"}, {"CODPARC", 0}});
  Insere("TGFCUS", {{"CODPROD", 20}, {"CODEMP", 1}, {"CODLOCAL", 1}, {"CONTROLE", " "},
                    {"DTATUAL", QDateTime(QDate(2012, 6, 1), QTime())}, {"CUSMEDICM", 10}, {"CUSSEMICM", 8},
                    {"CUSGER", 20}, {"CUSREP", 30}});
  Insere("TGFCUS", {{"CODPROD", 20}, {"CODEMP", 1}, {"CODLOCAL", 2}, {"CONTROLE", " "},
                    {"DTATUAL", QDateTime(QDate(2012, 6, 2), QTime())}, {"CUSMEDICM", 13}, {"CUSSEMICM", 11},
                    {"CUSGER", 26}, {"CUSREP", 36}});
  // A cost after the inventory date is not read.
  Insere("TGFCUS", {{"CODPROD", 20}, {"CODEMP", 1}, {"CODLOCAL", 2}, {"CONTROLE", " "},
                    {"DTATUAL", QDateTime(QDate(2012, 8, 1), QTime())}, {"CUSMEDICM", 99}, {"CUSSEMICM", 99},
                    {"CUSGER", 99}, {"CUSREP", 99}});
  struct Caso {
    int tipo;
    bool porLocal;
    const char* linha;
  } casos[] = {
      // Per location: (2 x 10 + 13) / 3.
      {0, true, "|H010|20|UN|3,000|11,000000|33,00|0||Tinta||"},
      {1, true, "|H010|20|UN|3,000|9,000000|27,00|0||Tinta||"},
      {2, true, "|H010|20|UN|3,000|22,000000|66,00|0||Tinta||"},
      // (2 x 30 + 36) / 3.
      {3, true, "|H010|20|UN|3,000|32,000000|96,00|0||Tinta||"},
      // Not per location: the newest cost for every unit.
      {0, false, "|H010|20|UN|3,000|13,000000|39,00|0||Tinta||"},
      {2, false, "|H010|20|UN|3,000|26,000000|78,00|0||Tinta||"},
  };
  for (const Caso& c : casos) {
    custo.tipo = c.tipo;
    custo.porLocal = c.porLocal;
    custo.porEmpresa = true;
    EXPECT_EQ(Bloco("H", {"H001", "H005", "H010", "H990"}, kFim).filter("|H010|"), QStringList({c.linha}))
        << c.tipo << c.porLocal;
  }
}

TEST_P(EfdApuracaoBlocosH1, RecordListOnlyFromItsLayoutAndCreditControlWithoutLineNine) {
  for (int nuaja : {1, 2})
    Insere("TGFAJA", {{"NUAJA", nuaja}, {"CODEMP", 1}, {"DTREF", kIni}, {"CODUF", 0}, {"TIPIMPOSTO", "C"},
                      {"TIPAPURACAO", nuaja == 1 ? 6 : 9}, {"SEQUENCIA", 1}, {"TIPAJUSTE", 5}});
  for (int nuaja : {1, 2})
    Insere("TGFAJC", {{"NUAJA", nuaja}, {"SEQUENCIA", 1}, {"SALDOCREDANT", 100}, {"CREDAPROPRIADO", 10},
                      {"CREDRECEBIDO", 0}, {"CREDUTILIZADO", 30}, {"SALDOCREDPROX", 80}});
  Insere("TGFAJU", {{"NUAJA", 1}, {"SEQUENCIA", 1}, {"TIPUTIL", "1"}, {"NUMDOC", "DOC1"}, {"TOTALCRED", 30}});
  const QStringList regs{"1001", "1010", "1200", "1210", "1990"};
  EXPECT_EQ(Bloco("1", regs, QDate()),
            QStringList({"|1001|0|", "|1010|N|S|N|N|N|N|N|N|N|", "|1200|SP020005|100,00|10,00|0,00|30,00|80,00|",
                         "|1210|SP01|DOC1|30,00|", "|1990|5|"}));
  // Before layout 105 there is no record list.
  EXPECT_TRUE(Bloco("1", regs, QDate(), {}, 4).filter("|1010|").isEmpty());
}

TEST_P(EfdApuracaoBlocosH1, DirectExportHasNoPurchasesForExportAndAnUnknownNatureStops) {
  TOP(700, "V");
  Nota(900, 700, "V", {{"NUMNOTA", 321}, {"CHAVENFE", "K900"}});
  Produto(10);
  Item(900, 1, 10, 1, 100);
  Insere("TGFLIV", {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMP", 1}, {"ENTSAI", "S"},
                    {"DTDOC", QDateTime(QDate(2012, 7, 5), QTime())}, {"CODMODDOC", 55}, {"SERIENOTA", "1"},
                    {"NUMNOTA", 321}, {"CODPARC", 0}});
  Insere("TGFEXP", {{"NUNOTA", 900}, {"NRODECLARACAO", "DE1"}, {"DTDECLARACAO", QDate(2012, 7, 5)}, {"NATUREZA", "1"},
                    {"NRORE", "RE1"}, {"DTRE", QDate(2012, 7, 6)}, {"NROCONHEC", "CHC1"},
                    {"DTCONHEC", QDate(2012, 7, 7)}, {"TIPOCONHEC", 1}, {"DTAVERBACAO", QDate(2012, 7, 10)}});
  // A purchase with the purpose of export: only an indirect export lists it.
  Insere("TGFVAR", {{"NUNOTA", 900}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 900}, {"SEQUENCIAORIG", 1},
                    {"QTDATENDIDA", 1}, {"NROMEMORANDO", 77}});
  // Layout 006: the record list 1010 is written though not configured.
  const QStringList regs{"1001", "1100", "1105", "1110", "1990"};
  EXPECT_EQ(Bloco("1", regs, QDate()),
            QStringList({"|1001|0|", "|1010|S|N|N|N|N|N|N|N|N|",
                         "|1100|0|DE1|05072012|0|RE1|06072012|CHC1|07072012|10072012|01|0|",
                         "|1105|55|1|321|K900|05072012|10|", "|1990|5|"}));
  Exec("UPDATE TGFEXP SET NATUREZA = '3'");
  try {
    Bloco("1", regs, QDate());
    FAIL() << "no stop";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Natureza da Exportação deve ser Direta ou Indireta. Nro Declaração: DE1"));
  }
}

TEST_P(EfdApuracaoBlocosH1, CardTotalsPerAdministrator) {
  Insere("TGFTIT", {{"CODTIPTIT", 7}, {"DESCRTIPTIT", "Credito"}, {"SUBTIPOVENDA", "7"}, {"CODPARCTEF", 40}});
  Insere("TGFTIT", {{"CODTIPTIT", 8}, {"DESCRTIPTIT", "Debito"}, {"SUBTIPOVENDA", "8"}, {"CODPARCTEF", 40}});
  Insere("TGFTIT", {{"CODTIPTIT", 9}, {"DESCRTIPTIT", "Outro"}, {"SUBTIPOVENDA", "7"}, {"CODPARCTEF", 41}});
  int nufin = 0;
  auto titulo = [&](int tipo, double valor, const QDate& neg, const char* provisao = "N") {
    Insere("TGFFIN", {{"NUFIN", ++nufin}, {"CODEMP", 1}, {"RECDESP", 1}, {"PROVISAO", provisao}, {"CODPARC", 5},
                      {"CODTIPTIT", tipo}, {"DTNEG", neg}, {"DTVENC", neg}, {"DHMOV", QDateTime(neg, QTime())},
                      {"VLRDESDOB", valor}, {"ORIGEM", "E"}});
  };
  titulo(7, 100, QDate(2012, 7, 3));
  titulo(7, 50, QDate(2012, 7, 31));
  titulo(8, 30, QDate(2012, 7, 4));
  titulo(8, 999, QDate(2012, 8, 1));       // another month
  titulo(7, 999, QDate(2012, 7, 5), "S");  // a forecast
  titulo(9, 0, QDate(2012, 7, 5));         // nothing positive: left out
  const QStringList l = Bloco("1", {"1001", "1010", "1600", "1990"}, QDate());
  EXPECT_EQ(l, QStringList({"|1001|0|", "|1010|N|N|N|N|N|N|S|N|N|", "|1600|000000040|150,00|30,00|", "|1990|4|"}));
}

DV_DB_TEST_SUITE(EfdApuracaoBlocosH1);

}  // namespace inventarioEFD_test
