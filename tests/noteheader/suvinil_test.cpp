/*
 * Runs database tests of how a tinted paint on a note is recognised, priced, split into its base
 * and colorants, checked against stock and described for print. The fixture fills the product,
 * price and formula tables and registers the module under test, which the tests then reach through
 * one shared accessor. Tests that need a note write its rows first, call the module, and compare
 * either the rows read back by SQL or the message raised. The expected figures all come from the
 * fixture's prices and quantities, so changing one of those shifts the results of several tests.
 */
#include <gtest/gtest.h>

#include "base/rotinas.h"
#include "commercial/noteheader/dmSuvinilNotas.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Paint 10 ("TINTAS BR", litre, margin 50 %) with formula F001: base 20
// (0.9 per litre) and colorants 30 (0.0077) and 31 (0.001). Price table 0
// in force since 2020 (a version of 2099 must be ignored): base 20 at 20,
// its gallon 21 at 60, colorants at 1000 and 2000; bases of another brand
// (22) or another maker's code (23) must never be taken.
class SuvinilTest : public MotorNotasTest {
 protected:
  // The base fixture goes first because dm, the table rows and the helpers used below all depend
  // on it. TOP 20 and partner 5 are the ones the notes of the tests refer to.
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraDmSuvinilNotas(*dm);
    TOP(20, QStringLiteral("V"));
    Parceiro(5);
    Tinta(10, "TINTA ACRILICA FOSCA", "777", "TINTAS BR", "LT", {{"MARGLUCRO", 50}});
    Tinta(20, "BASE ACRILICA FOSCA A 3,6L", "777", "TINTAS BR", "LT");
    Tinta(21, "BASE ACRILICA FOSCA A GL", "777", "TINTAS BR", "GL");
    // Products 22 and 23 each miss by one attribute only: 22 has the right AD_CODSUVINI and unit
    // but another MARCA, 23 the right MARCA and unit but another AD_CODSUVINI. Both descriptions
    // begin with "BASE ACRILICA", so the description alone would not keep them out.
    Tinta(22, "BASE ACRILICA FOSCA A 3,6L", "777", "OUTRA", "LT");
    Tinta(23, "BASE ACRILICA FOSCA B", "888", "TINTAS BR", "LT");
    Tinta(30, "COLORANTE AM AMARELO", "0", "TINTAS BR", "LT");
    Tinta(31, "COLORANTE PR PRETO", QVariant(), "TINTAS BR", "LT");
    Tinta(32, "COLORANTE ABCXY AZUL", QVariant(), "CORAL", "LT");
    Tinta(33, "COLORANTE ABCXY AZUL", QVariant(), " akzo nobel ", "LT");
    Tinta(34, "VERNIZ MARITIMO", "777", "TINTAS BR", "LT");
    // Both rows are versions of the same CODTAB 0 and differ in NUTAB and DTVIGOR, so only the
    // date can tell which one applies.
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2020, 1, 1)}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 2}, {"CODTAB", 0}, {"DTVIGOR", Dt(2099, 1, 1)}});
    for (auto [p, v] : {std::pair{20, 20.0}, {21, 60.0}, {22, 999.0}, {23, 500.0}, {30, 1000.0}, {31, 2000.0}}) {
      Preco(1, p, v);
      // In the 2099 version everything costs 1, so picking it by mistake would change every
      // expected price. Likewise the 999 and 500 of products 22 and 23 are far enough from 20 and
      // 60 to show up at once.
      Preco(2, p, 1);
    }
    Formula(10, "F001", 20, 0.9);
    Formula(10, "F001", 30, 0.0077);
    Formula(10, "F001", 31, 0.001);
    // Another variation of the formula never counts.
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", 10}, {"VARIACAO", 0}, {"CODLOCAL", 0}, {"CONTROLE", "F001"},
                                      {"CODMATPRIMA", 31}, {"QTDMISTURA", 5}, {"CODVOL", "LT"}});
  }
  // The module was registered with dm, which belongs to the base fixture, so the registration is
  // emptied before the base fixture is torn down. Tintas() must not be used after this point.
  void TearDown() override {
    RegistroDmSuvinil::Registra({});
    MotorNotasTest::TearDown();
  }
  // The registry hands out a more general type. The cast holds only because SetUp registered the
  // module of this class, so another registration made in between would break it.
  TdmSuvinilNotas& Tintas() { return static_cast<TdmSuvinilNotas&>(RegistroDmSuvinil::Instancia()); }

  void Tinta(int codProd, const char* descr, const QVariant& codSuvini, const char* marca, const char* codVol,
             const QVariantMap& extra = {}) {
    // Defaults shared by all the products; an empty QVariant for codSuvini leaves the product
    // without a maker's code.
    QVariantMap c{{"DESCRPROD", QString::fromUtf8(descr)}, {"AD_CODSUVINI", codSuvini}, {"MARCA", marca},
                  {"CODVOL", codVol}, {"DECQTD", 6}, {"DECVLR", 2}};
    // Inserting a whole map replaces keys already present, so a value in extra wins over the
    // default above.
    c.insert(extra);
    Produto(codProd, c);
  }
  // Prices hang on NUTAB, the version of the table, and not on CODTAB. That is how one product can
  // have a different price in each version.
  void Preco(int nuTab, int codProd, double valor) {
    Insere(QStringLiteral("TGFEXC"),
           {{"NUTAB", nuTab}, {"CODPROD", codProd}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", valor}});
  }
  void Formula(int codProd, const char* controle, int codMp, double qtd) {
    Insere(QStringLiteral("TGFICP"), {{"CODPROD", codProd}, {"VARIACAO", 1}, {"CODLOCAL", 0},
                                      {"CONTROLE", controle}, {"CODMATPRIMA", codMp}, {"QTDMISTURA", qtd},
                                      {"CODVOL", "LT"}});
  }
  // Note 500 with paint item 1 of formula F001.
  void NotaTinta(double qtd, double vlrTot, double vlrDesc = 0, const char* codVol = "LT") {
    Nota(500, 20, QStringLiteral("V"), {{"CODPARC", 5}});
    Item(500, 1, 10, qtd, 0,
         {{"CONTROLE", "F001"}, {"VLRTOT", vlrTot}, {"VLRDESC", vlrDesc}, {"CODVOL", codVol}, {"USOPROD", "R"}});
  }
  // The note's components linked to item 1, as the listed columns.
  QStringList Componentes(qint64 nuNota, const char* colunas = "CODPROD, QTDNEG, VLRTOT, VLRDESC, VLRUNIT") {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT %1 FROM TGFITE ITE WHERE NUNOTA = :N AND USOPROD = 'D'"
                                       " AND EXISTS (SELECT 1 FROM TGFVAR VAR WHERE VAR.NUNOTA = ITE.NUNOTA"
                                       " AND VAR.SEQUENCIA = ITE.SEQUENCIA AND VAR.NUNOTAORIG = ITE.NUNOTA"
                                       " AND VAR.SEQUENCIAORIG = 1 AND VAR.STATUSNOTA = 'P')"
                                       " ORDER BY CODPROD")
                            .arg(QLatin1String(colunas))};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next()) {
      QStringList linha;
      for (int i = 0; i < q.FieldCount(); ++i) {
        const QVariant v = q.Fields(i).Value();
        // Ten significant digits hide binary rounding, so a stored 17.97 reads "17.97" and a zero
        // reads "0", as the expected strings are written.
        linha << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 10) : v.toString().trimmed());
      }
      r << linha.join(QLatin1Char(':'));
    }
    return r;
  }
  int ItensNota(qint64 nuNota) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = :N"),
                 {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}})
        .toInt();
  }
};

// A description whose first word is BASE keeps two words, others keep one: "BASE A FOSCA" gives
// "BASE A", "VERNIZ MARITIMO" gives "VERNIZ". "BASEACRILICA" is a single word and stays whole. An
// unknown formula yields an empty description and no exception.
TEST_P(SuvinilTest, BasePrefix) {
  const std::pair<const char*, const char*> casos[] = {
      {"BASE", "BASE"},
      {"BASE A", "BASE A"},
      {"BASE A FOSCA", "BASE A"},
      {"BASE ACRILICA FOSCA", "BASE ACRILICA"},
      {"VERNIZ MARITIMO", "VERNIZ"},
      {"BASEACRILICA", "BASEACRILICA"},
      {"", ""},
  };
  for (const auto& [descr, prefixo] : casos)
    EXPECT_EQ(TdmSuvinilNotas::PrefixoBase(QLatin1String(descr)), QLatin1String(prefixo)) << descr;
  EXPECT_EQ(Tintas().DescricaoBaseFormula(10, QStringLiteral("F001")), QStringLiteral("BASE ACRILICA"));
  EXPECT_EQ(Tintas().DescricaoBaseFormula(10, QStringLiteral("F999")), QString());
}

TEST_P(SuvinilTest, WhichProductsHaveAFormula) {
  // Only the paint itself has a formula. Its base 20 and colorants 30 and 31 take part in F001 but
  // own none, and product 99 does not exist.
  const std::pair<int, bool> casos[] = {{10, true}, {20, false}, {34, false}, {30, false}, {31, false}, {99, false}};
  for (auto [codProd, temFormula] : casos)
    EXPECT_EQ(Tintas().ProdutoTemFormula(codProd, QStringLiteral("F001")), temFormula) << codProd;
}

TEST_P(SuvinilTest, FormulaPrice) {
  struct Caso {
    const char* codVol;
    double fator;
    const char* modo;
    double preco;
  };
  // Colorants 1000 x 0.0077 + 2000 x 0.001 = 9.70, with the margin 14.55;
  // the base of the unit plus its margin comes on top.
  const Caso casos[] = {
      {"LT", 1, "M", 1.5 * 20 + 14.55},
      {"GL", 3.6, "M", 1.5 * 60 + 14.55 * 3.6},
      {"GL", 3.6, "D", 1.5 * 60 + 14.55 / 3.6},
      {"LT", 0, "D", 1.5 * 20 + 14.55},  // a unit without factor converts nothing
      {"KG", 1, "M", 0},                  // no base in the unit sold
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.codVol) + c.modo + std::to_string(c.fator));
    EXPECT_NEAR(Tintas().PrecoFormula(10, QStringLiteral("F001"), c.fator, QLatin1String(c.modo),
                                      QLatin1String(c.codVol)),
                c.preco, 1e-9);
  }
  // A formula code made only of blanks counts as not given and is refused by message, unlike a
  // missing base, which just prices at 0.
  EXPECT_EQ(dvtest::MensagemDe([&] { Tintas().PrecoFormula(10, QStringLiteral("  "), 1, "M", "LT"); }),
            QString::fromUtf8("Código da Fórmula deve ser informado."));
}

TEST_P(SuvinilTest, ComponentsMadeToAddUpToTheItem) {
  struct Caso {
    double vlrTot, vlrDesc;
    QStringList componentes;  // CODPROD:QTDNEG:VLRTOT:VLRDESC:VLRUNIT
  };
  // The components cost 18.00 + 7.70 + 2.00 = 27.70 for one litre.
  const Caso casos[] = {
      // 0.03 above the item: within 2 % of the largest, which loses it.
      {27.67, 0, {"20:0.9:17.97:0:19.97", "30:0.0077:7.7:0:1000", "31:0.001:2:0:2000"}},
      // Far from the item: scaled.
      {55.40, 0, {"20:0.9:36:0:40", "30:0.0077:15.4:0:2000", "31:0.001:4:0:4000"}},
      // The item's discount spread first (4.6 of 60), then scaled to 55.40
      // and the rest taken from the largest.
      {60, 4.6, {"20:0.9:36.51:1.38:40.57", "30:0.0077:16.68:0.59:2166.23", "31:0.001:4.33:0.15:4330"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.vlrTot);
    // Each case reuses note 500, so the previous one is cleared first, starting with the links and
    // ending with the header.
    Exec(QStringLiteral("DELETE FROM TGFVAR"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    NotaTinta(1, c.vlrTot, c.vlrDesc);
    EXPECT_TRUE(Tintas().GeraItensFormula(500, 1));
    EXPECT_EQ(Componentes(500), c.componentes);
    // Whatever path the rounding took, the components net of discount must equal the item net of
    // discount to the cent.
    EXPECT_NEAR(Valor(QStringLiteral("SELECT SUM(VLRTOT - VLRDESC) FROM TGFITE WHERE NUNOTA = 500 AND USOPROD = 'D'"))
                    .toDouble(),
                c.vlrTot - c.vlrDesc, 1e-9);
    // Called without an open transaction, the run must not leave one behind.
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // A second run replaces the components (same rows, same links).
  EXPECT_TRUE(Tintas().GeraItensFormula(500, 1));
  EXPECT_EQ(Componentes(500), casos[2].componentes);
  // The paint item plus three components; seven would mean the first run's rows had stayed.
  EXPECT_EQ(ItensNota(500), 4);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 500")).toInt(), 3);
}

TEST_P(SuvinilTest, PaintSoldByTheGallonTakesTheGallonBase) {
  // One gallon holds 3.6 litres of the paint.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 10}, {"CODVOL", "GL"}, {"CONTROLE", " "}, {"QUANTIDADE", 3.6},
                                    {"DIVIDEMULTIPLICA", "M"}, {"ATIVO", "S"}});
  // The formula names base 20, yet 21 is expected: same maker's code, brand and description
  // prefix, but sold in GL. Its 0.9 litre becomes 0.9 / 3.6 = 0.25 gallon, while the colorants
  // stay in litres with their quantities unchanged.
  NotaTinta(1, 100, 0, "GL");
  Tintas().GeraItensFormula(500, 1);
  EXPECT_EQ(Componentes(500, "CODPROD, CODVOL, QTDNEG"), (QStringList{"21:GL:0.25", "30:LT:0.0077", "31:LT:0.001"}));
}

TEST_P(SuvinilTest, RefusalsLeaveNoComponent) {
  NotaTinta(1, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { Tintas().GeraItensFormula(500, 1); }),
            QString::fromUtf8("Valor do item não pode ser zero."));

  // A colorant without price stops the run; inside the caller's
  // transaction the caller's own work stays.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRTOT = 100 WHERE NUNOTA = 500"));
  // Removes the price from both versions of the table, so no price of any date is left for
  // colorant 31.
  Exec(QStringLiteral("DELETE FROM TGFEXC WHERE CODPROD = 31"));
  db::Transaction t(dm->dba);
  Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'DO CHAMADOR' WHERE NUNOTA = 500"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Tintas().GeraItensFormula(500, 1); }),
            QString::fromUtf8("Matéria Prima (31) com total igual a zero."));
  // The refusal must leave the caller's transaction open. The count of 1 shows that no component
  // stayed, and OBSERVACAO that the caller's update was not undone with them.
  ASSERT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(ItensNota(500), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 500")).toString(),
            QStringLiteral("DO CHAMADOR"));
  t.Commit();
  // Without a transaction of the caller: its own, rolled back.
  EXPECT_FALSE(dvtest::MensagemDe([&] { Tintas().GeraItensFormula(500, 1); }).isEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(ItensNota(500), 1);
}

// Component 40 of note 500 (ATUALESTOQUE -1 unless told) against 5 units in
// stock under the rule of its group.
TEST_P(SuvinilTest, ComponentStock) {
  // As the checks below show, "E" refuses a shortage outright, "A" asks the user and "N" lets it
  // pass.
  for (auto [grupo, valEst] : {std::pair{1, "E"}, {2, "A"}, {3, "N"}})
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", grupo}, {"DESCRGRUPOPROD", "G"}, {"VALEST", valEst}});
  Produto(40, {{"CODGRUPOPROD", 1}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 40}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"STATUSLOTE", "N"}, {"ESTOQUE", 5}, {"RESERVADO", 0}});
  Nota(500, 20, QStringLiteral("V"));
  Item(500, 1, 40, 10, 1, {{"ATUALESTOQUE", -1}, {"USOPROD", "D"}});
  db::Query ite(nullptr, &dm->dba);
  ite.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")};
  // Rewrites group, quantity and stock flags of the one component, then returns the message of the
  // check, empty when it passes. The query is closed and reopened because the check reads the
  // component from ite, which would otherwise still hold the earlier row.
  auto verifica = [&](int grupo, double qtd, int atualEstoque, const char* reserva) {
    Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = :G WHERE CODPROD = 40"),
         {{QStringLiteral("G"), {grupo, db::FieldType::Integer}}});
    Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = :Q, ATUALESTOQUE = :A, RESERVA = :R WHERE NUNOTA = 500"),
         {{QStringLiteral("Q"), {qtd, db::FieldType::Float}},
          {QStringLiteral("A"), {atualEstoque, db::FieldType::Integer}},
          {QStringLiteral("R"), {QString::fromLatin1(reserva), db::FieldType::String}}});
    ite.Close();
    ite.Open();
    return dvtest::MensagemDe([&] { Tintas().ValidaEstoqueComponente(ite); });
  };
  const QString insuficiente = QStringLiteral("Estoque insuficiente para \"40\".");
  const QString naoEfetivado = QString::fromUtf8("Estoque insuficiente. Este item não será efetivado.");
  EXPECT_EQ(verifica(1, 10, -1, "N"), insuficiente + QString::fromUtf8("\r\nEste item não será efetivado."));
  EXPECT_EQ(verifica(1, 10, 0, "S"), insuficiente + QString::fromUtf8("\r\nEste item não será efetivado."))
      << "a reservation is checked too";
  EXPECT_EQ(verifica(1, 5, -1, "N"), QString()) << "exactly the stock";
  EXPECT_EQ(verifica(1, 10, 0, "N"), QString()) << "no stock taken out nor reserved";
  EXPECT_EQ(verifica(3, 10, -1, "N"), QString()) << "a group that accepts";

  // Accepted by the user, or refused.
  script.script.Push(ui::mrNo);
  EXPECT_EQ(verifica(2, 10, -1, "N"), naoEfetivado);
  EXPECT_EQ(script.script.Last().text, insuficiente + QString::fromUtf8("\r\nDeseja efetivá-lo?"));
  script.script.Push(ui::mrYes);
  EXPECT_EQ(verifica(2, 10, -1, "N"), QString());

  // With releases: a release of event 10 of the note must exist.
  Tintas().Param.AceitaCSenha = true;
  const size_t mostrados = script.script.shown.size();
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 500}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1},
                                    {"VLRLIBERADO", 10}, {"CODUSULIB", 1}, {"DHLIB", DtHr(2026, 12, 1)}});
  // The same group and quantity that led to a question above now pass without one.
  EXPECT_EQ(verifica(2, 10, -1, "N"), QString());
  EXPECT_EQ(script.script.shown.size(), mostrados) << "no question when released";

  // An inactive product: the message, then a silent stop.
  Exec(QStringLiteral("UPDATE TGFPRO SET ATIVO = 'N' WHERE CODPROD = 40"));
  ite.Close();
  ite.Open();
  // The stop is an EAbort, so the text is looked up among the dialogs shown and not in the
  // exception.
  EXPECT_THROW(Tintas().ValidaEstoqueComponente(ite), EAbort);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Produto inativo ou inexistente na tabela de Estoque."));
}

TEST_P(SuvinilTest, ColorantPrintTexts) {
  struct Caso {
    int base;  // 0: no base
    double qtdBase;
    int colorante;
    double qtd;
    const char* texto;
  };
  // The number is the colorant per unit of base, divided by a step that depends on the colorant:
  // 0.0077 / 0.000154 = 50 for 30, but 0.0077 / 0.000308 = 25 for 32. Product 33, whose brand is
  // in lower case with blanks around it, uses the same step as 32: 0.01155 / 0.000308 = 37.5. With
  // 2 units of base, 0.0154 counts as 0.0077. The letters are the last two of the second word, so
  // ABCXY prints as XY.
  const Caso casos[] = {
      {20, 1, 30, 0.0077, "(AM 50)"},
      {20, 1, 32, 0.0077, "(XY 25)"},
      {20, 1, 33, 0.01155, "(XY 37.5)"},
      {20, 2, 30, 0.0154, "(AM 50)"},
      {0, 0, 30, 0.0154, "(AM 100)"},
      {20, 0, 30, 0.0077, "(AM 50)"},  // a base without quantity counts as one
  };
  qint64 nuNota = 600;
  for (const Caso& c : casos) {
    SCOPED_TRACE(nuNota);
    Nota(nuNota, 20, QStringLiteral("V"));
    Item(nuNota, 1, 10, 1, 50, {{"CONTROLE", "F001"}});
    int seq = 2;
    // Adds one component and its link to item 1, and moves seq on so that each row gets its own
    // number.
    auto componente = [&](int codProd, double qtd) {
      Item(nuNota, seq, codProd, qtd, 1, {{"USOPROD", "D"}});
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nuNota}, {"SEQUENCIA", seq}, {"NUNOTAORIG", nuNota},
                                        {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", 0}, {"STATUSNOTA", "P"}});
      ++seq;
    };
    // The colorant is written before the base, so the base has to be found wherever it stands
    // among the components.
    componente(c.colorante, c.qtd);
    if (c.base) componente(c.base, c.qtdBase);
    EXPECT_EQ(Tintas().DescricaoColorantes(nuNota, 1), PreencheDireita(QLatin1String(c.texto), 60, QLatin1Char(' ')));
    ++nuNota;
  }
  // A varnish is the base; colorants by description.
  Nota(700, 20, QStringLiteral("V"));
  Item(700, 1, 10, 1, 50, {{"CONTROLE", "F001"}});
  int seq = 2;
  // Colorant 31 is written first but printed second, and 0.000154 is exactly one step, hence "PR
  // 1".
  for (auto [codProd, qtd] : {std::pair{31, 0.000154}, {30, 0.0077}, {34, 1.0}}) {
    Item(700, seq, codProd, qtd, 1, {{"USOPROD", "D"}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 700}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 700}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 0}, {"STATUSNOTA", "P"}});
    ++seq;
  }
  EXPECT_EQ(Tintas().DescricaoColorantes(700, 1), PreencheDireita(QStringLiteral("(AM 50, PR 1)"), 60, QLatin1Char(' ')));
  EXPECT_EQ(Tintas().DescricaoBase(700, 1), PreencheDireita(QStringLiteral("VERNIZ MARITIMO"), 40, QLatin1Char(' ')));
  EXPECT_EQ(Tintas().DescricaoBase(700, 9), QString(40, QLatin1Char(' '))) << "an item without components";
  EXPECT_TRUE(Tintas().NotaTemFormula(700));
  Nota(701, 20, QStringLiteral("V"));
  Item(701, 1, 10, 1, 50, {{"CONTROLE", "F001"}});
  EXPECT_FALSE(Tintas().NotaTemFormula(701)) << "a paint without components";
}

TEST_P(SuvinilTest, WithoutTheColumnThereIsNoFormula) {
  // The note is written while the column still exists, so what follows differs only by the missing
  // column.
  NotaTinta(1, 100);
  Exec(QStringLiteral("ALTER TABLE TGFPRO DROP COLUMN AD_CODSUVINI"));
  // Asked inside the caller's transaction: the caller's work survives.
  {
    db::Transaction t(dm->dba);
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'ANTES' WHERE NUNOTA = 500"));
    // The question is put to a table that lacks the column, and the updates before and after it
    // must both reach the commit. "ANTES E DEPOIS" proves that they did.
    EXPECT_FALSE(Tintas().VerificaDisponivel());
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = OBSERVACAO || ' E DEPOIS' WHERE NUNOTA = 500"));
    t.Commit();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 500")).toString(),
            QStringLiteral("ANTES E DEPOIS"));
  EXPECT_FALSE(Tintas().ProdutoTemFormula(10, QStringLiteral("F001")));
  // The blank code that raises a message in FormulaPrice gives 0 here, so availability is tested
  // before the arguments.
  EXPECT_EQ(Tintas().PrecoFormula(10, QStringLiteral(" "), 1, QStringLiteral("M"), QStringLiteral("LT")), 0);
  // Without the column the run reports success but adds nothing, and the note keeps its single
  // item.
  EXPECT_TRUE(Tintas().GeraItensFormula(500, 1));
  EXPECT_EQ(ItensNota(500), 1);
  EXPECT_FALSE(Tintas().NotaTemFormula(500));
  // The text is truly empty here, not the 60 blanks wide field of the normal case.
  EXPECT_EQ(Tintas().DescricaoColorantes(500, 1), QString());
}

// TEST_P only defines the tests; googletest runs them once the suite is instantiated with
// parameters.
DV_DB_TEST_SUITE(SuvinilTest);

}  // namespace
