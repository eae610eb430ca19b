// The budget half of the users-and-budgets walk: a note over its monthly
// budget asks the cost centre's responsible for a release, a title's
// commitments are rebuilt, and an order's investment commitment is handed
// on to the note that invoices it.
#include <QApplication>
#include <QDir>

#include "base/security/filLibOrcamento.h"
#include "tests/support/Fotos.h"
#include "tests/base/security/MetasTest.h"

namespace {

// Exercises the budget module against a database: each case seeds goals, notes and titles with the
// helpers of MetasTest, calls the module through M() and reads back what it wrote. Release
// requests and title commitments are read from TGMTRA, investment commitments from TGMAIN. Seeding
// comes before the call under test, and later calls in a case build on the rows of earlier ones.
// The request dialog is reached through the fixture, which counts it in dialogos and hands its
// rows to editaDialogo.
class OrcamentoUsersBudgetsE2E : public MetasTest {};

TEST_P(OrcamentoUsersBudgetsE2E, NotaAcimaDoOrcamentoPedeLiberacaoAoResponsavelDoCentro) {
  // Centre 102 has no responsible; its parent 100 has CAIO.
  Centro(100, 3, 0, 1);
  Centro(102, 0, 100, 2);
  Meta(1);
  Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(102)}});
  Titulo(500, QDate(2026, 3, 5), 700, 102);
  // Neither the title's 700 nor this 400 passes the forecast of 1,000 alone; their sum does, so
  // the case fails if either is left out of the month.
  NotaM(900, QDate(2026, 3, 20), 400, 102, {{"STATUSNOTA", S("A")}});

  M().ValidaOrcamentoNota(900);

  EXPECT_TRUE(M().LiberacaoSolicitada);
  EXPECT_EQ(dialogos, 1);
  ASSERT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 1);
  auto q = Abre("SELECT TIPO, STATUS, CODUSULIB, GRAU, VALOR, CODCENCUS, CODUSU, NUNOTA, SINAL FROM TGMTRA");
  EXPECT_EQ(q->Fields(0).AsString(), "I");
  EXPECT_EQ(q->Fields(1).AsString(), "P");
  // User 3 comes from the parent centre 100, while CODCENCUS below stays 102: the search climbs
  // for the person, but the request keeps the note's centre.
  EXPECT_EQ(q->Fields(2).AsInteger(), 3);
  EXPECT_EQ(q->Fields(3).AsInteger(), 1);
  EXPECT_DOUBLE_EQ(q->Fields(4).AsFloat(), 100);  // 700 + 400 over 1,000
  EXPECT_EQ(q->Fields(5).AsInteger(), 102);
  EXPECT_EQ(q->Fields(6).AsInteger(), 1);
  EXPECT_EQ(q->Fields(7).AsInteger(), 900);
  EXPECT_EQ(q->Fields(8).AsInteger(), 1);
  // The note is dated the 20th, yet the reference date is the first of its month, the date the
  // forecast is stored under.
  EXPECT_EQ(os::ToQDate(Abre("SELECT DTREF FROM TGMTRA")->Fields(0).AsDateTime()), QDate(2026, 3, 1));

  QString liberador, situacao;
  M().SituacaoLiberacao(900, liberador, QStringLiteral("E"), false, situacao);
  EXPECT_EQ(situacao, "Pendente");
  EXPECT_EQ(liberador, "CAIO");

  // Checking again replaces the request instead of adding one.
  M().ExcluiLiberacoesOrcamento(900, QStringLiteral("E"));
  M().ValidaOrcamentoNota(900);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 1);
}

TEST_P(OrcamentoUsersBudgetsE2E, TituloReconstruidoDuasVezesGuardaUmConjuntoDeCompromissos) {
  Meta(1);
  Titulo(600, QDate(2026, 3, 5), 500, 100, {{"PROVISAO", S("S")}});
  // The split overrides the centre given to the title: 60% of 500 is 300 for centre 100, and 40%
  // is 200 for centre 200.
  Rateio(QStringLiteral("F"), 600, 100, 60);
  Rateio(QStringLiteral("F"), 600, 200, 40);

  M().AtualizaOrcamentoFinanceiro(600, 10, 0, 100, 0);
  // Same arguments on purpose: a rebuild that added without removing the first set would leave
  // four rows instead of two.
  M().AtualizaOrcamentoFinanceiro(600, 10, 0, 100, 0);

  auto q = Abre("SELECT CODCENCUS, VALOR, TIPO, STATUS, SINAL, SEQUENCIA, DTREF FROM TGMTRA WHERE NUFIN = 600"
                " ORDER BY CODCENCUS");
  ASSERT_EQ(q->RecordCount(), 2);
  EXPECT_EQ(q->Fields(0).AsInteger(), 100);
  EXPECT_DOUBLE_EQ(q->Fields(1).AsFloat(), 300);
  EXPECT_EQ(q->Fields(2).AsString(), "C");
  EXPECT_EQ(q->Fields(3).AsString(), "A");
  EXPECT_EQ(q->Fields(4).AsInteger(), 1);
  EXPECT_EQ(os::ToQDate(q->Fields(6).AsDateTime()), QDate(2026, 3, 1));
  q->Next();
  EXPECT_EQ(q->Fields(0).AsInteger(), 200);
  EXPECT_DOUBLE_EQ(q->Fields(1).AsFloat(), 200);
  // One share counter over the whole rebuild.
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT SEQUENCIA) FROM TGMTRA WHERE NUFIN = 600"), 2);
}

TEST_P(OrcamentoUsersBudgetsE2E, PedidoFaturadoPorNotaFinalPassaParteDoCompromisso) {
  Top(20, QStringLiteral("PEDIDO"));
  Top(21, QStringLiteral("COMPRA"));
  Meta(5, {{"INVESTIMENTO", S("S")}}, 20);
  Insere("TGMTME", {{"CODMETA", I(5)}, {"CODTIPOPER", I(21)}, {"RECDESP", I(-1)}});
  Insere("TGMAI", {{"NUAUTINV", I(1)}, {"CODMETA", I(5)}, {"CODEMP", I(1)}, {"CODCENCUS", I(100)}, {"VLRAUTINV", F(1000)}});
  NotaM(700, QDate(2026, 3, 2), 300, 100, {{"CODTIPOPER", I(20)}, {"TIPMOV", S("O")}});
  NotaM(701, QDate(2026, 3, 9), 100, 100, {{"CODTIPOPER", I(21)}});
  // Links note 701 to order 700; nothing else seeded here tells which order the 100 is taken from.
  Insere("TGFVAR", {{"NUNOTA", I(701)}, {"SEQUENCIA", I(1)}, {"NUNOTAORIG", I(700)}, {"SEQUENCIAORIG", I(1)}});

  M().UsaAutorizacaoInvestimento(700, 20, 300, QStringLiteral("S"));
  // Must follow the order's call: the note takes its 100 out of the 300 committed there.
  M().UsaAutorizacaoInvestimento(701, 21, 100, QStringLiteral("N"));

  auto q = Abre("SELECT NUAUTINV, NUNOTA, NUNOTADEST, VLRCOMPROMISSO, VLRUSADO, PENDENTE FROM TGMAIN"
                " ORDER BY NUNOTA, NUNOTADEST");
  ASSERT_EQ(q->RecordCount(), 3);
  // The order keeps 200 committed and hands 100 over to the note.
  EXPECT_EQ(q->Fields(1).AsInteger(), 700);
  EXPECT_EQ(q->Fields(2).AsInteger(), 0);
  EXPECT_DOUBLE_EQ(q->Fields(3).AsFloat(), 200);
  EXPECT_EQ(q->Fields(5).AsString(), "S");
  q->Next();
  EXPECT_EQ(q->Fields(1).AsInteger(), 700);
  EXPECT_EQ(q->Fields(2).AsInteger(), 701);
  EXPECT_DOUBLE_EQ(q->Fields(3).AsFloat(), 100);
  EXPECT_EQ(q->Fields(5).AsString(), "N");
  q->Next();
  EXPECT_EQ(q->Fields(1).AsInteger(), 701);
  // The note's own row commits nothing and shows its 100 as used, so the amount is not committed
  // twice.
  EXPECT_DOUBLE_EQ(q->Fields(3).AsFloat(), 0);
  EXPECT_DOUBLE_EQ(q->Fields(4).AsFloat(), 100);
  EXPECT_EQ(q->Fields(5).AsString(), "N");
}

TEST_P(OrcamentoUsersBudgetsE2E, JanelaDaSolicitacaoDeOrcamento) {
  Centro(100, 3);
  Meta(1);
  Previsao(1, QDate(2026, 3, 1), 100, {{"CODCENCUS", I(100)}});
  NotaM(900, QDate(2026, 3, 20), 400, 100, {{"STATUSNOTA", S("A")}});
  QString titulo, colunasEditaveis;
  // Runs inside ValidaOrcamentoNota below; the captured strings carry its findings out to the
  // checks after that call.
  editaDialogo = [&](TTovQuery& movimentos) {
    TfilLibOrcamento dlg(movimentos);
    titulo = dlg.windowTitle();
    // Read after the dialog is built, so a read-only flag set by its constructor counts. Each name
    // gets a trailing space, hence the one that ends the expected text.
    for (int i = 0; i < movimentos.FieldCount(); ++i)
      if (!movimentos.Fields(i).ReadOnly) colunasEditaveis += movimentos.Fields(i).FieldName() + QLatin1Char(' ');
    movimentos.Edit();
    movimentos.FieldByName("OBSERVACAO").SetAsString(QStringLiteral("Compra urgente"));
    movimentos.Post();
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (!pasta.isEmpty()) {
      dlg.resize(760, 320);
      dlg.show();
      QDir().mkpath(pasta);
      dvtest::Foto(dlg, QStringLiteral("solicitacao_orcamento.png"));
    }
  };
  M().ValidaOrcamentoNota(900);
  EXPECT_EQ(titulo, "Solicitação de Liberação de Orçamento");
  EXPECT_EQ(colunasEditaveis, "TIPO OBSERVACAO ");
  EXPECT_EQ(Db().SelectValue("SELECT OBSERVACAO FROM TGMTRA").toString(), "Compra urgente");
}

DV_DB_TEST_SUITE(OrcamentoUsersBudgetsE2E);

}  // namespace
