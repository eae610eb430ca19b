// The value check of a share against its budget: the four reactions, the
// missing forecast, returns, the responsible up the cost-centre chain, the
// movements already decided, the level cuts and the release state.
#include "platform/Exception.h"
#include "tests/base/security/MetasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// ConfereTitulo sends one share of title 999 through ValidaOrcamentoTitulo. The tests then read
// what it left behind: release movements in TGMTRA, boxes in Avisos, the LiberacaoSolicitada flag,
// or the message of the exception. Centres 100 and 200 get users 3 and 2 as their responsibles, so
// a request for them finds someone to release it.
class MetasVerificacao : public MetasTest {
 protected:
  void SetUp() override {
    MetasTest::SetUp();
    Centro(100, 3);
    Centro(200, 2);
  }
  // Checks title 999 alone: centre 100, 20/03/2026.
  void ConfereTitulo(double valor, qint64 codCenCus = 100, qint64 nuNota = 0) {
    // All three dates are the same day, so the check falls in March 2026 whichever of them the
    // budget goes by.
    M().ValidaOrcamentoTitulo(nuNota, 999, 10, 1, codCenCus, 0, 0, 0, 0, 0, os::EncodeDate(2026, 3, 20),
                              os::EncodeDate(2026, 3, 20), os::EncodeDate(2026, 3, 20), valor);
  }
};

// One row of the table: what other titles realised plus the share under check, against a forecast
// of 1000 or none.
struct CasoReacao {
  const char* nome;
  const char* reacao;
  bool comPrevisao;
  double outros;      // realised by another title of the month
  double cota;
  double percAviso;
  int movimentos;     // release movements written
  double valorMov;
  const char* aviso;  // start of the information box, "" for none
};

TEST_P(MetasVerificacao, ReacoesDoOrcamento) {
  // With 700 + 400 = 1100 against 1000, L requests only the excess of 100, while S, and L without
  // a forecast, request the whole 400. 300 + 300 = 600 passes 50 % and only warns. A return is
  // requested whole: 1100 - 50 = 1050 is still above, so the movement is -50, but 900 - 50 = 850
  // passes under L without one.
  const CasoReacao casos[] = {
      {"L excedido", "L", true, 700, 400, 0, 1, 100, ""},
      {"L dentro", "L", true, 0, 400, 0, 0, 0, ""},
      {"L perto do limite", "L", true, 300, 300, 50, 0, 0, "Orçamento de Despesas próximo do limite !\rPrevisão ajustada: 1.000,00\r    Total Realizado: 600,00\rC.R.: CENTRO 100\n Meta/Orçamento: 1 01/03/2026"},
      {"A excedido", "A", true, 700, 400, 0, 0, 0, "Orçamento de Despesas excedido !\rPrevisão ajustada: 1.000,00\r    Total Realizado: 1.100,00\n Meta/Orçamento: 1 01/03/2026"},
      {"S dentro", "S", true, 0, 400, 0, 1, 400, ""},
      {"I excedido", "I", true, 700, 400, 0, 0, 0, ""},
      {"A sem previsao", "A", false, 0, 400, 0, 0, 0, "Não há previsão orçamentária para:\rC.R.: CENTRO 100\n Meta/Orçamento: 1 01/03/2026"},
      {"L sem previsao", "L", false, 0, 400, 0, 1, 400, ""},
      {"S sem previsao", "S", false, 0, 400, 0, 1, 400, ""},
      {"L devolucao ainda acima", "L", true, 1100, -50, 0, 1, -50, ""},
      {"L devolucao abaixo", "L", true, 900, -50, 0, 0, 0, ""},
      {"S devolucao", "S", true, 0, -50, 0, 1, -50, ""},
  };
  for (const CasoReacao& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases share one database, so budget, forecast, titles and movements of the previous case
    // go first; a title left over would add to the realised value of the next.
    Db().ExecSQL("DELETE FROM TGMCFG");
    Db().ExecSQL("DELETE FROM TGMTME");
    Db().ExecSQL("DELETE FROM TGMMET");
    Db().ExecSQL("DELETE FROM TGFFIN");
    Db().ExecSQL("DELETE FROM TGMTRA");
    script.script.shown.clear();
    Meta(1, {{"TIPOMSG", S(c.reacao)}, {"PERCAVISO", F(c.percAviso)}});
    if (c.comPrevisao) Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(100)}});
    if (c.outros != 0) Titulo(500, QDate(2026, 3, 2), c.outros, 100);
    ConfereTitulo(c.cota);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), c.movimentos);
    // At most one movement is expected per case, so the queries below need no WHERE.
    if (c.movimentos) {
      EXPECT_DOUBLE_EQ(Valor("SELECT VALOR FROM TGMTRA"), c.valorMov);
      EXPECT_EQ(Db().SelectValue("SELECT STATUS FROM TGMTRA").toString(), "P");
    }
    // A negative movement raises the flag too: a return that needs release counts as a request.
    EXPECT_EQ(M().LiberacaoSolicitada, c.movimentos > 0);
    if (QLatin1String(c.aviso).isEmpty())
      EXPECT_TRUE(Avisos().isEmpty()) << Avisos().join("|").toStdString();
    else
      EXPECT_EQ(Avisos(), QStringList{QString::fromUtf8(c.aviso)});
  }
}

TEST_P(MetasVerificacao, ResponsavelPorEmpresaAntesDoCentroEFaltaDeResponsavel) {
  Meta(1, {{"TIPOMSG", S("S")}});
  // Company 1 has its own responsible for centre 100; company 0 another one.
  Insere("TSICEU", {{"CODCENCUS", I(100)}, {"CODEMP", I(0)}, {"CODUSU", I(2)}});
  // User 1 must win over user 2 of company 0 and over user 3, the responsible of the centre
  // itself.
  Insere("TSICEU", {{"CODCENCUS", I(100)}, {"CODEMP", I(1)}, {"CODUSU", I(1)}});
  Titulo(999, QDate(2026, 3, 20), 10, 100);
  ConfereTitulo(10);
  EXPECT_EQ(Db().SelectValue("SELECT CODUSULIB FROM TGMTRA").toInt(), 1);

  // A centre whose chain has nobody, and centre 0.
  Centro(300, 0, 301);
  // The chain goes from 300 to 301 and ends at 0, with no responsible on either step.
  Centro(301, 0, 0);
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10, 300); }),
            "Não existe responsável configurado p/liberar Orçamento para o C.R. 300.");
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10, 0); }),
            "Não existe responsável configurado p/liberar Orçamento para o C.R. 0.");
  // The refused checks undid their own writes: the earlier movement went
  // with the title's new check, and nothing else is left.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 1);
  // The row left is the one for centre 100 from the first check, so a refused check also restores
  // what it had removed.
  EXPECT_EQ(Db().SelectValue("SELECT CODCENCUS FROM TGMTRA").toInt(), 100);
  EXPECT_FALSE(Db().InTransaction());
}

// Budget reaction S would ask for a release every time, but a movement already decided takes over:
// approved for another key or another value is refused, approved for the same key and value
// passes, and rejected is refused.
TEST_P(MetasVerificacao, MovimentosJaDecididosDoTituloDeUmaNota) {
  Meta(1, {{"TIPOMSG", S("S")}});
  NotaM(900, QDate(2026, 3, 20), 10, 100);
  // The number is derived from the centre, so movements of different centres do not collide.
  auto movimento = [&](qint64 cencus, const char* status, double valor) {
    Insere("TGMTRA", {{"NUMTRANSF", I(50 + cencus)}, {"SEQUENCIA", I(0)}, {"CODMETA", I(1)}, {"DTREF", D(QDate(2026, 3, 1))},
                      {"CODCENCUS", I(cencus)}, {"NUNOTA", I(900)}, {"NUFIN", I(999)}, {"TIPO", S("I")},
                      {"STATUS", S(status)}, {"VALOR", F(valor)}, {"SINAL", I(1)}, {"CODUSULIB", I(3)}});
  };
  // The approval is for centre 200 while the title now has centre 100, which stands for a field
  // changed after the decision.
  movimento(200, "A", 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10, 100, 900); }),
            "Solicitação de Liberação de Orçamento já foi aprovada. Campos que influenciam no Orçamento não podem "
            "ser modificados.");
  Db().ExecSQL("DELETE FROM TGMTRA");
  movimento(100, "A", 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(20, 100, 900); }), "Valor aprovado diferente do valor informado.");
  ConfereTitulo(10, 100, 900);  // the approved value passes
  // Still one row: the approved movement was kept and no second request was written beside it.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 1);
  Db().ExecSQL("UPDATE TGMTRA SET STATUS = 'R'");
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10, 100, 900); }),
            "Solicitação de Liberação de Meta/Orçamento foi reprovada.");
}

TEST_P(MetasVerificacao, CancelarOPedidoApagaOsMovimentos) {
  Meta(1, {{"TIPOMSG", S("S")}});
  // The dialog opens once and is answered with no. The check then ends in an exception, with its
  // movement removed and the flag down.
  respostaDialogo = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10); }), "Cancelado a pedido do usuário.");
  EXPECT_EQ(dialogos, 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 0);
  EXPECT_FALSE(M().LiberacaoSolicitada);
}

TEST_P(MetasVerificacao, NaturezaQueNaoPermiteOTipoPedido) {
  Meta(1, {{"TIPOMSG", S("S")}, {"NATUREZA", I(2)}});
  Insere("TGMMSG", {{"CODMETA", I(1)}, {"CODNAT", I(0)}, {"PODEANTECIPAR", S("N")}});
  // This callback acts as the user in the dialog. The type is validated when the row is posted;
  // after the refusal the row is still being edited, so the type can be put back to S and posted.
  editaDialogo = [](TTovQuery& q) {
    q.Edit();
    q.FieldByName("TIPO").SetAsString("A");
    EXPECT_EQ(dvtest::MensagemDe([&] { q.Post(); }), "Natureza informada não permite Antecipação.");
    q.FieldByName("TIPO").SetAsString("S");
    q.Post();
  };
  ConfereTitulo(10);
  EXPECT_EQ(Db().SelectValue("SELECT TIPO FROM TGMTRA").toString(), "S");
}

// Under the mask 9.99, level 1 turns centre 102 into 100. Budget 1 therefore sees 80 of 1000 and
// stays silent, while budget 2 must still see centre 102, where 80 exceeds 50. Were the cut
// carried over, budget 2 would find no forecast for 100 and show the other message; without any
// cut, budget 1 would add a box of its own.
TEST_P(MetasVerificacao, SoOPrimeiroOrcamentoCortaOCentroNoNivel) {
  dm->HierCenCus.Mascara = QStringLiteral("9.99");
  dm->HierCenCus.Largura = 3;
  Centro(102, 3);
  Meta(1, {{"TIPOMSG", S("A")}});
  Meta(2, {{"TIPOMSG", S("A")}});
  Insere("TGMSUB", {{"CODMETA", I(1)}, {"CODCAMPO", S("CENTRORESULTADO")}, {"CAMPOSUBSTITUTO", S("FIN.CODCENCUS")},
                    {"GRAU", I(1)}});
  Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(100)}});
  Previsao(2, QDate(2026, 3, 1), 50, {{"CODCENCUS", I(102)}});
  ConfereTitulo(80, 102);
  // The lines below read the first box, so the test stops here if there is none.
  ASSERT_EQ(Avisos().size(), 1);
  EXPECT_TRUE(Avisos()[0].startsWith("Orçamento de Despesas excedido !")) << Avisos()[0].toStdString();
  EXPECT_TRUE(Avisos()[0].endsWith("Meta/Orçamento: 2 01/03/2026")) << Avisos()[0].toStdString();
}

// The substitute must be a plain column name. An expression is refused with a message naming the
// field and the budget, and no movement is written.
TEST_P(MetasVerificacao, CampoSubstitutoQueNaoEColunaRecusaACheck) {
  Meta(1, {{"TIPOMSG", S("S")}});
  Previsao(1, QDate(2026, 3, 1), 1000, {{"CODCENCUS", I(100)}});
  Insere("TGMSUB", {{"CODMETA", I(1)}, {"CODCAMPO", S("CENTRORESULTADO")},
                    {"CAMPOSUBSTITUTO", S("FIN.CODCENCUS OR 1 = 1")}, {"GRAU", I(0)}});
  EXPECT_EQ(dvtest::MensagemDe([&] { ConfereTitulo(10); }),
            "Campo substituto \"FIN.CODCENCUS OR 1 = 1\" do Orçamento 1 não é uma coluna válida.");
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TGMTRA"), 0);
}

TEST_P(MetasVerificacao, SituacaoDaLiberacao) {
  struct Caso {
    QStringList status;
    const char* situacao;
  };
  // One rejection outweighs everything else, even with approvals and pending rows beside it.
  // Approved needs every movement approved; a mix of pending and approved is in progress.
  const Caso casos[] = {{{}, "Sem Solicitação"},
                        {{"P", "P"}, "Pendente"},
                        {{"P", "A"}, "Em andamento"},
                        {{"A", "R", "P"}, "Reprovada"},
                        {{"A", "A"}, "Aprovada"}};
  for (const Caso& c : casos) {
    Db().ExecSQL("DELETE FROM TGMTRA");
    int n = 0;
    for (const QString& st : c.status)
      Insere("TGMTRA", {{"NUMTRANSF", I(++n)}, {"SEQUENCIA", I(0)}, {"NUNOTA", I(900)}, {"NUFIN", I(0)},
                        {"TIPO", S("I")}, {"STATUS", S(st)}, {"SINAL", I(1)}, {"CODUSULIB", I(2)}});
    // A commitment counts only when asked for.
    Insere("TGMTRA", {{"NUMTRANSF", I(99)}, {"SEQUENCIA", I(0)}, {"NUNOTA", I(900)}, {"NUFIN", I(0)},
                      {"TIPO", S("C")}, {"STATUS", S("R")}, {"SINAL", I(1)}});
    QString liberador, situacao;
    M().SituacaoLiberacao(900, liberador, QStringLiteral("E"), false, situacao);
    EXPECT_EQ(situacao, QString::fromUtf8(c.situacao));
    // The name appears once even when several movements belong to the same user, and stays empty
    // when only the commitment exists.
    EXPECT_EQ(liberador, c.status.isEmpty() ? QString() : QStringLiteral("BETO"));
    // With commitments included, the rejected one decides the state in every case, even where
    // there is no other movement.
    M().SituacaoLiberacao(900, liberador, QStringLiteral("E"), true, situacao);
    EXPECT_EQ(situacao, "Reprovada");
  }
}

DV_DB_TEST_SUITE(MetasVerificacao);

}  // namespace
