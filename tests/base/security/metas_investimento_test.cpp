// Investment authorisations: the walk over the available amounts, blocked
// authorisations, the refusals, the hand-over from origin notes and the row
// that adds to an existing use.
#include "tests/base/security/MetasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class MetasInvestimento : public MetasTest {
 protected:
  void SetUp() override {
    MetasTest::SetUp();
    Meta(5, {{"INVESTIMENTO", S("S")}});
    NotaM(700, QDate(2026, 3, 2), 120, 100);
  }
  void Autorizacao(int nu, double autorizado, const char* bloqueado = "N", double usado = 0) {
    Insere("TGMAI", {{"NUAUTINV", I(nu)}, {"CODMETA", I(5)}, {"CODEMP", I(1)}, {"CODCENCUS", I(100)},
                     {"VLRAUTINV", F(autorizado)}, {"VLRUSADO", F(usado)}, {"BLOQUEADO", S(bloqueado)}});
  }
  // "committed/used" of each authorisation, in order.
  QStringList Totais() {
    QStringList r;
    auto q = Abre("SELECT NUAUTINV, VLRCOMPROMISSO, VLRUSADO FROM TGMAI ORDER BY NUAUTINV");
    for (q->First(); !q->Eof(); q->Next())
      r << QStringLiteral("%1: c%2 u%3").arg(q->Fields(0).AsInteger()).arg(q->Fields(1).AsFloat()).arg(q->Fields(2).AsFloat());
    return r;
  }
  QStringList Usos() {
    QStringList r;
    auto q = Abre("SELECT NUAUTINV, NUNOTA, NUNOTADEST, VLRCOMPROMISSO, VLRUSADO, PENDENTE FROM TGMAIN"
                  " ORDER BY NUNOTA, NUAUTINV, NUNOTADEST");
    for (q->First(); !q->Eof(); q->Next())
      r << QStringLiteral("%1/%2/%3 c%4 u%5 %6")
               .arg(q->Fields(0).AsInteger())
               .arg(q->Fields(1).AsInteger())
               .arg(q->Fields(2).AsInteger())
               .arg(q->Fields(3).AsFloat())
               .arg(q->Fields(4).AsFloat())
               .arg(q->Fields(5).AsString());
    return r;
  }
};

TEST_P(MetasInvestimento, CaminhaPelasAutorizacoesDisponiveis) {
  Autorizacao(2, 100);
  Autorizacao(3, 80, "N", 30);  // 50 available
  Autorizacao(1, 500, "S");     // blocked: never gives an amount
  M().UsaAutorizacaoInvestimento(700, 10, 120, QStringLiteral("S"));
  EXPECT_EQ(Usos(), (QStringList{"2/700/0 c100 u0 S", "3/700/0 c20 u0 S"}));
  EXPECT_EQ(Totais(), (QStringList{"1: c0 u0", "2: c100 u0", "3: c20 u30"}));
  // A final note uses instead of committing; the earlier uses go first.
  M().UsaAutorizacaoInvestimento(700, 10, 120, QStringLiteral("N"));
  EXPECT_EQ(Usos(), (QStringList{"2/700/0 c0 u100 N", "3/700/0 c0 u20 N"}));
  EXPECT_EQ(Totais(), (QStringList{"1: c0 u0", "2: c0 u100", "3: c0 u50"}));
  // Nothing is left for another note.
  NotaM(704, QDate(2026, 3, 2), 31, 100);
  EXPECT_TRUE(dvtest::MensagemDe([&] { M().UsaAutorizacaoInvestimento(704, 10, 31, QStringLiteral("N")); })
                  .startsWith(QStringLiteral("Não tem Autorização de Investimento disponível.")));
  // A value of 0 only deletes them, and gives their amounts back.
  M().UsaAutorizacaoInvestimento(700, 10, 0, QStringLiteral("N"));
  EXPECT_TRUE(Usos().isEmpty());
  EXPECT_EQ(Totais(), (QStringList{"1: c0 u0", "2: c0 u0", "3: c0 u30"}));
}

TEST_P(MetasInvestimento, TotaisAcompanhamOPedidoEONotaQueOFatura) {
  // An order of 300 committed on one authorisation, invoiced by a final
  // note of 100: the order keeps 200 committed, the note uses 100.
  Autorizacao(2, 500);
  NotaM(701, QDate(2026, 3, 9), 100, 100);
  Insere("TGFVAR", {{"NUNOTA", I(701)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});
  M().UsaAutorizacaoInvestimento(700, 10, 300, QStringLiteral("S"));
  EXPECT_EQ(Totais(), QStringList{"2: c300 u0"});
  M().UsaAutorizacaoInvestimento(701, 10, 100, QStringLiteral("N"));
  EXPECT_EQ(Usos(), (QStringList{"2/700/0 c200 u0 S", "2/700/701 c100 u0 N", "2/701/0 c0 u100 N"}));
  EXPECT_EQ(Totais(), QStringList{"2: c200 u100"});
  // The order's whole commitment taken by a second final note.
  NotaM(702, QDate(2026, 3, 9), 200, 100);
  Insere("TGFVAR", {{"NUNOTA", I(702)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});
  M().UsaAutorizacaoInvestimento(702, 10, 200, QStringLiteral("N"));
  EXPECT_EQ(Totais(), QStringList{"2: c0 u300"});
}

TEST_P(MetasInvestimento, RecusasDaAutorizacao) {
  Autorizacao(2, 100);
  Autorizacao(1, 500, "S");
  Insere("TSICUS", {{"CODCENCUS", I(100)}, {"DESCRCENCUS", S("OBRAS")}});
  EXPECT_EQ(dvtest::MensagemDe([&] { M().UsaAutorizacaoInvestimento(700, 10, 120, QStringLiteral("S")); }),
            "Não tem Autorização de Investimento disponível.\rTotal Autorizado: 100,00\rNecessidade: 120,00"
            "\rExistem A.I.bloqueadas.Orçamento: 5\rEmpresa: 1\rC.R.: OBRAS");
  EXPECT_TRUE(Usos().isEmpty());
  EXPECT_FALSE(Db().InTransaction());

  Meta(6, {{"INVESTIMENTO", S("S")}});
  EXPECT_EQ(dvtest::MensagemDe([&] { M().UsaAutorizacaoInvestimento(700, 10, 10, QStringLiteral("S")); }),
            "Só pode existir um Orçamento de investimento.");
}

TEST_P(MetasInvestimento, NotaDeOrigemJaTodaUsadaENecessidadeMaiorQueAOrigem) {
  NotaM(701, QDate(2026, 3, 9), 100, 100);
  Insere("TGFVAR", {{"NUNOTA", I(701)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});
  Insere("TGMAIN", {{"NUAUTINV", I(2)}, {"NUNOTA", I(700)}, {"NUNOTADEST", I(0)}, {"VLRCOMPROMISSO", F(60)},
                    {"PENDENTE", S("S")}});
  EXPECT_EQ(dvtest::MensagemDe([&] { M().UsaAutorizacaoInvestimento(701, 10, 100, QStringLiteral("N")); }),
            "Não tem Autorização de Investimento suficiente na origem.\rTotal Autorizado: 60,00\rNecessidade: 100,00");
  // The whole commitment taken: the origin row is linked and closed.
  M().UsaAutorizacaoInvestimento(701, 10, 60, QStringLiteral("N"));
  EXPECT_EQ(Usos(), (QStringList{"2/700/701 c60 u0 N", "2/701/0 c0 u60 N"}));
  NotaM(702, QDate(2026, 3, 9), 100, 100);
  Insere("TGFVAR", {{"NUNOTA", I(702)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});
  EXPECT_EQ(dvtest::MensagemDe([&] { M().UsaAutorizacaoInvestimento(702, 10, 10, QStringLiteral("N")); }),
            "Todas Autorizações comprometidas com a origem já foram usadas.");
}

TEST_P(MetasInvestimento, UsoNumaChaveJaUsadaSomaCompromissoEUsado) {
  // Two origin rows of one authorisation in two orders, both handed to the
  // same final note: its use row is written once and adds both.
  NotaM(701, QDate(2026, 3, 9), 100, 100);
  NotaM(703, QDate(2026, 3, 9), 100, 100);
  Insere("TGFVAR", {{"NUNOTA", I(701)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});
  Insere("TGFVAR", {{"NUNOTA", I(701)}, {"SEQUENCIA", I(2)}, {"NUNOTAORIG", I(703)}, {"SEQUENCIAORIG", I(1)}});
  Insere("TGMAIN", {{"NUAUTINV", I(2)}, {"NUNOTA", I(700)}, {"NUNOTADEST", I(0)}, {"VLRCOMPROMISSO", F(30)},
                    {"PENDENTE", S("S")}});
  Insere("TGMAIN", {{"NUAUTINV", I(2)}, {"NUNOTA", I(703)}, {"NUNOTADEST", I(0)}, {"VLRCOMPROMISSO", F(50)},
                    {"PENDENTE", S("S")}});
  M().UsaAutorizacaoInvestimento(701, 10, 70, QStringLiteral("N"));
  EXPECT_EQ(Usos(), (QStringList{"2/700/701 c30 u0 N", "2/701/0 c0 u70 N", "2/703/0 c10 u0 S",
                                 "2/703/701 c40 u0 N"}));
}

DV_DB_TEST_SUITE(MetasInvestimento);

}  // namespace
