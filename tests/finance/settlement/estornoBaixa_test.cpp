// Reversal of a write-off through the finance module: the titles of the bank
// movement reopen, the movement goes, a partial payment's written-off part
// merges back into its open remainder (amounts, taxes, commissions), and the
// refusals and options of the reversal; two workstations reversing one
// movement at once reverse it once.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "finance/dmTGF.h"
#include "finance/titles/frmEstornoBaixa.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/finance/settlement/estornoFixture.h"
#include "tests/support/Estacoes.h"

namespace {

// Joins the database test base with the builders of estornoFixture.h, so a test can lay out titles
// and movements and then call the real finance module. Answers queued with script.script.Push are
// taken in the order the questions appear; a question with no queued answer goes ahead as
// accepted, which is why many tests push nothing and still see the whole reversal. Texts() then
// tells which questions came up.
class WriteoffFeaturesEstorno : public DmTSITest, public dvtest::EstornoFixture {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    // The reversal records the logged-in user, and the tests look for this 3 in TGFFIN_EXC.CODUSU
    // and in CODUSUBAIXA, so the number must change in all of these places together.
    dm->CodUsuLogado = 3;
    Prepara(dm->dba);
  }
  void TearDown() override {
    // The factory registration outlives a single test, so it is withdrawn before the base class
    // takes down the data module.
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  // The cast to a reference throws std::bad_cast when dmTGF() is some other class, so a wrong
  // registration fails at once instead of yielding a null pointer.
  TdmTGFFinanceiro& Fin() { return dynamic_cast<TdmTGFFinanceiro&>(dmTGF()); }
  // Returns the refusal's text, or an empty string when nothing was thrown. Callers read empty as
  // success, so an exception without a message would look the same as no refusal.
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }
  QVariant V(const QString& sql) { return dm->dba.SelectValue(sql); }
};

// Title 10 is the paid part of 60 and title 11 the open remainder of 40. The merge keeps 11 and
// deletes 10, so nearly all checks read title 11.
TEST_P(WriteoffFeaturesEstorno, ParcialEstornadaVoltaAUmTituloAbertoComComissaoEImpostos) {
  ParcialComResto(dm->dba);
  // The arguments are the title, its bank movement, its renegotiation number (0 for none) and the
  // title's own amount, which can be less than the movement's when several titles were paid
  // together.
  Fin().EstornaBaixa(10, 500, 0, num::Decimal::Inteiro(60));
  EXPECT_EQ(script.script.Texts(),
            (QStringList{QStringLiteral("Confirma o estorno?"), QStringLiteral("Deseja tentar recompor os títulos originais?")}));
  // One open title of 100.00: the remainder took the part back.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_DOUBLE_EQ(V("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 11").toDouble(), 100.0);
  EXPECT_TRUE(V("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 11").isNull());
  // Bases are added, 60 + 40 = 100, while the rate must not be: a merge that summed the rates too
  // would give 24.
  EXPECT_DOUBLE_EQ(V("SELECT BASEICMS FROM TGFFIN WHERE NUFIN = 11").toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(V("SELECT ALIQICMS FROM TGFFIN WHERE NUFIN = 11").toDouble(), 12.0);  // 12 % + 12 % stays 12 %
  // The interest sat on the paid part only, 1.5 against 0 on the remainder, so this shows that it
  // is carried over and not lost with title 10.
  EXPECT_DOUBLE_EQ(V("SELECT VLRJURO FROM TGFFIN WHERE NUFIN = 11").toDouble(), 1.5);
  // The commission 40 / 60 is one row of 100 again.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFCOM").toInt(), 1);
  // Both commission rows share NUFIN 900 and differ in NUFINORIG, so the surviving row has to be
  // the one pointing to the remainder.
  EXPECT_DOUBLE_EQ(V("SELECT VLRCOM FROM TGFCOM WHERE NUFINORIG = 11").toDouble(), 100.0);
  // Typed taxes summed; the monthly one and the part's rows are gone.
  EXPECT_DOUBLE_EQ(V("SELECT BASE FROM TGFIMF WHERE NUFIN = 11 AND CODIMP = 1").toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(V("SELECT VALOR FROM TGFIMF WHERE NUFIN = 11 AND CODIMP = 1").toDouble(), 5.0);
  // The fixture wrote three rows: the two typed ones become one (values 3 + 2 = 5) and the monthly
  // one of title 10 disappears, leaving one.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFIMF").toInt(), 1);
  // The movement is gone; the part was deleted in the user's name.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFMBC WHERE NUBCO = 500").toInt(), 0);
  EXPECT_EQ(V("SELECT CODUSU FROM TGFFIN_EXC WHERE NUFIN = 10").toInt(), 3);
  // The part's collection call went with it; the remainder's stays.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFTEL").toInt(), 1);
  // The reversal must close its own transaction; one left open would hold locks and pull later
  // statements into it.
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(WriteoffFeaturesEstorno, EntradaDaJanelaDeMovimentacaoEGanchoDaRecomposicao) {
  ParcialComResto(dm->dba);
  // The database's recomposition routine hears of each pair before its
  // merge and of (0, 0) at the end, whatever it answers.
  QList<QPair<qint64, qint64>> chamadas;
  // The hook gets the remainder first and the merged part second. It throws on every call to prove
  // that its failure neither stops the merge nor keeps the closing (0, 0) call from being made.
  Fin().SetRecomposicao = [&](qint64 a, qint64 b) {
    chamadas << qMakePair(a, b);
    throw Exception(QStringLiteral("falha do gancho"));
  };
  RegistraEstornoBaixa();
  ASSERT_TRUE(ui::ClasseRegistrada(QStringLiteral("TfrmEstornoBaixa")));
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmEstornoBaixa"));
  ASSERT_NE(qobject_cast<QDialog*>(w), nullptr);
  // Only the title number is handed over, so the dialog has to find movement 500 and the amount
  // from the title itself.
  w->setProperty("NUFIN", 10);
  EXPECT_EQ(qobject_cast<QDialog*>(w)->exec(), QDialog::Accepted);
  delete w;
  EXPECT_EQ(chamadas, (QList<QPair<qint64, qint64>>{{11, 10}, {0, 0}}));
  EXPECT_DOUBLE_EQ(V("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 11").toDouble(), 100.0);
  // The lambda refers to the local list, so it is removed before that list goes out of scope.
  Fin().SetRecomposicao = nullptr;
}

TEST_P(WriteoffFeaturesEstorno, SemRecomposicaoOTituloSoReabre) {
  ParcialComResto(dm->dba);
  // The order of the two pushes matters: the first answers the confirmation, the second the offer
  // to merge.
  script.script.Push(ui::mrYes);  // "Confirma o estorno?"
  script.script.Push(ui::mrNo);   // no merge
  Fin().EstornaBaixa(10, 500, 0, num::Decimal::Inteiro(60));
  // Title 10 reopens beside title 11, which was open all along, and each keeps its own amount and
  // commission.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL").toInt(), 2);
  EXPECT_DOUBLE_EQ(V("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 10").toDouble(), 60.0);
  EXPECT_EQ(V("SELECT COALESCE(NUBCO, 0) FROM TGFFIN WHERE NUFIN = 10").toInt(), 0);
  EXPECT_DOUBLE_EQ(V("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 10").toDouble(), 0.0);
  EXPECT_EQ(V("SELECT CODTIPOPERBAIXA FROM TGFFIN WHERE NUFIN = 10").toInt(), 0);
  // Unlike the other write-off fields, this one is not emptied: the fixture leaves it unset, so
  // the 3 is the user who made the reversal.
  EXPECT_EQ(V("SELECT CODUSUBAIXA FROM TGFFIN WHERE NUFIN = 10").toInt(), 3);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFCOM").toInt(), 2);
}

TEST_P(WriteoffFeaturesEstorno, DoisRestosCandidatosNadaSeRecompoe) {
  ParcialComResto(dm->dba);
  // With 11 and 12 both open under note 100, there is no single remainder to choose. The merge is
  // then not even offered, and the three titles stay separate.
  Titulo(dm->dba, {12, 1, 40, false, 0, 100});  // a second open title of the same instalment
  Fin().EstornaBaixa(10, 500, 0, num::Decimal::Inteiro(60));
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Confirma o estorno?")});
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL").toInt(), 3);
  EXPECT_DOUBLE_EQ(V("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 11").toDouble(), 40.0);
}

TEST_P(WriteoffFeaturesEstorno, RestoPorLigacaoDeVariosTitulos) {
  // A write-off that left its remainder linked by a settlement "P".
  Titulo(dm->dba, {20, 1, 60, true, 700});
  Titulo(dm->dba, {21, 1, 40, false, 0, 777});  // other note number: only the link ties them
  Movimento(dm->dba, 700, 60);
  // Both titles carry settlement 9. The written-off title has the higher sequence, and with it the
  // later DHALTER, because the fixture uses the sequence as the seconds of the time.
  Ligacao(dm->dba, 20, 9, "P", 0, 2);
  Ligacao(dm->dba, 21, 9, "P", 0, 1);
  Fin().EstornaBaixa(20, 700, 0, num::Decimal::Inteiro(60));
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_DOUBLE_EQ(V("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 21").toDouble(), 100.0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFRE WHERE NUACERTO = 9").toInt(), 0);  // the last lone link goes too
}

// Refusals before anything changes, and the options of the reopening.
TEST_P(WriteoffFeaturesEstorno, RecusasEOpcoes) {
  db::Connection& c = dm->dba;
  // One row of the table: prepara builds the data, the three numbers go to EstornaBaixa, and
  // confere runs afterwards in refused and accepted cases alike.
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    qint64 nuFin, nuBco, nuReneg;
    const char* erro;  // a part of the refusal, or empty
    std::function<void()> confere;
  };
  // The cases run in order on one database and nothing is cleaned up between them, so each uses
  // its own title and movement numbers. The order counts too: one case turns ZERARMULTEST on and
  // the next one turns it off.
  const Caso casos[] = {
      {"movimento sem títulos", [&] { Movimento(c, 800, 10); }, 30, 800, 0, "Financeiro já foi estornado.", [] {}},
      {"sem número", [] {}, 30, 0, 0, "Número Único não foi informado.", [] {}},
      {"receita de antecipação",
       [&] {
         Titulo(c, {31, 1, 10, true, 801});
         Movimento(c, 801, 10);
         // The link's NUFINORIG names the expense title, and the refusal repeats that number,
         // although no title 4321 exists here.
         Ligacao(c, 31, 4, "N", 4321, 1);
       },
       31, 801, 0, "Está ligado ao título de despesa com número único: 4321", [] {}},
      {"transferência de cheque",
       [&] {
         Titulo(c, {32, 1, 10, true, 802});
         Movimento(c, 802, 10);
         c.ExecSQL("INSERT INTO TGFTRC (NUFIN, NUBCOORIG, NUBCODEST) VALUES (32, 802, 803)");
       },
       32, 802, 0, "O título número 32 foi movimentado por uma transferência de cheque. Não pode ser estornado.", [] {}},
      {"repasse BPO",
       [&] {
         Titulo(c, {33, -1, 10, true, 804});
         Movimento(c, 804, 10);
         c.ExecSQL("INSERT INTO TGFFRP (NUFINORIG, NUFINREC, NUFINDESP) VALUES (33, 0, 0)");
       },
       33, 804, 0, "Este título participou de respasse de BPO, não pode ser estornado.", [] {}},
      {"fora da janela de datas",
       [&] {
         Titulo(c, {34, 1, 10, true, 805});
         // Dated five days back, where the other movements carry today's date; that alone brings
         // the refusal.
         Movimento(c, 805, 10, -5);
       },
       34, 805, 0, "Data da baixa fora do período permitido !", [] {}},
      {"multa mantida sem ZERARMULTEST",
       [&] {
         Titulo(c, {35, 1, 10, true, 806});
         c.ExecSQL("UPDATE TGFFIN SET VLRMULTA = 2 WHERE NUFIN = 35");
         Movimento(c, 806, 10);
       },
       35, 806, 0, "",
       [&] { EXPECT_DOUBLE_EQ(V("SELECT VLRMULTA FROM TGFFIN WHERE NUFIN = 35").toDouble(), 2.0); }},
      {"multa zerada com ZERARMULTEST",
       [&] {
         c.ExecSQL("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'ZERARMULTEST'");
         Titulo(c, {36, 1, 10, true, 807});
         c.ExecSQL("UPDATE TGFFIN SET VLRMULTA = 2 WHERE NUFIN = 36");
         Movimento(c, 807, 10);
       },
       36, 807, 0, "",
       [&] { EXPECT_DOUBLE_EQ(V("SELECT VLRMULTA FROM TGFFIN WHERE NUFIN = 36").toDouble(), 0.0); }},
      // the next reversal, with the setting off again, keeps the fine: the
      // options are this reversal's own
      {"multa mantida na reversão seguinte",
       [&] {
         c.ExecSQL("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'ZERARMULTEST'");
         Titulo(c, {37, 1, 10, true, 808});
         c.ExecSQL("UPDATE TGFFIN SET VLRMULTA = 2, NURENEG = 50 WHERE NUFIN = 37");
         // A second title of renegotiation 50, itself open, so that the check sees the number
         // cleared from the whole group and not just from the reversed title.
         Titulo(c, {38, 1, 10, false, 0, 555});
         c.ExecSQL("UPDATE TGFFIN SET NURENEG = 50 WHERE NUFIN = 38");
         Movimento(c, 808, 10);
       },
       37, 808, 50, "",
       [&] {
         EXPECT_DOUBLE_EQ(V("SELECT VLRMULTA FROM TGFFIN WHERE NUFIN = 37").toDouble(), 2.0);
         EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NURENEG = 50").toInt(), 0);  // cleared
       }},
      {"renegociação mantida com título RECDESP 0",
       [&] {
         Titulo(c, {39, 1, 10, true, 809});
         c.ExecSQL("UPDATE TGFFIN SET NURENEG = 51 WHERE NUFIN = 39");
         // The title with RECDESP 0 is what sets this case apart from the previous one: with it in
         // the group, title 39 reopens but keeps renegotiation 51.
         Titulo(c, {40, 0, 10, false, 0, 556});
         Titulo(c, {41, 1, 10, false, 0, 557});
         c.ExecSQL("UPDATE TGFFIN SET NURENEG = 51 WHERE NUFIN IN (40, 41)");
         Movimento(c, 809, 10);
       },
       39, 809, 51, "",
       [&] { EXPECT_EQ(V("SELECT NURENEG FROM TGFFIN WHERE NUFIN = 39").toInt(), 51); }},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    k.prepara();
    // Counted after prepara and before the call, so a refusal that had already reopened a title
    // would show up as a smaller number.
    const qint64 titulosAntes = V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL").toLongLong();
    const QString erro = Erro([&] { Fin().EstornaBaixa(k.nuFin, k.nuBco, k.nuReneg, num::Decimal::Inteiro(10)); });
    // An empty text in the table means that the reversal is expected to succeed, so only the first
    // character is tested.
    if (*k.erro) {
      EXPECT_TRUE(erro.contains(QString::fromUtf8(k.erro))) << erro.toStdString();
      EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NOT NULL").toLongLong(), titulosAntes);
    } else {
      EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
      EXPECT_TRUE(V(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = %1").arg(k.nuFin)).isNull());
    }
    k.confere();
    EXPECT_FALSE(c.InTransaction());
  }
}

TEST_P(WriteoffFeaturesEstorno, PerguntasDoMovimento) {
  db::Connection& c = dm->dba;
  Titulo(c, {50, 1, 10, true, 900});
  Movimento(c, 900, 25);  // paid with other titles
  // The movement of 25 pays 10 + 15. The different note number keeps this title from belonging to
  // the same instalment as title 50.
  Titulo(c, {51, 1, 15, true, 900, 558});
  c.ExecSQL("UPDATE TGFMBC SET CONCILIADO = 'S' WHERE NUBCO = 900");
  // Reconciled: No ends quietly.
  script.script.Push(ui::mrYes);
  script.script.Push(ui::mrNo);
  Fin().EstornaBaixa(50, 900, 0, num::Decimal::Inteiro(10));
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("A Baixa já foi conciliada. Ainda assim deseja estornar?"));
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO = 900").toInt(), 2);
  // Paid with others: No says it was cancelled.
  script.script.shown.clear();
  // The queue now needs three answers, since the questions come in a fixed order: confirmation,
  // reconciled movement, payment together with others.
  script.script.Push(ui::mrYes);
  script.script.Push(ui::mrYes);
  script.script.Push(ui::mrNo);
  Fin().EstornaBaixa(50, 900, 0, num::Decimal::Inteiro(10));
  EXPECT_EQ(script.script.Texts().last(), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO = 900").toInt(), 2);
  // Yes: both titles reopen.
  Fin().EstornaBaixa(50, 900, 0, num::Decimal::Inteiro(10));
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO = 900").toInt(), 0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL").toInt(), 2);
}

TEST_P(WriteoffFeaturesEstorno, DespesaDeAntecipacaoEstornaTodos) {
  db::Connection& c = dm->dba;
  Titulo(c, {60, -1, 100, true, 910});
  Movimento(c, 910, 100, 0, -1);
  Titulo(c, {61, 1, 5, true, 911, 559});  // the fee receivable the settlement made
  Movimento(c, 911, 5);
  // An origin of 0 marks title 60 as the expense itself, while title 61 points back to it. A
  // receivable that names an expense is refused instead, as the table in RecusasEOpcoes shows.
  Ligacao(c, 60, 7, "N", 0, 1);
  Ligacao(c, 61, 7, "N", 60, 2);
  Fin().EstornaBaixa(60, 910, 0, num::Decimal::Inteiro(100));
  EXPECT_EQ(script.script.Texts(), QStringList{QStringLiteral("Esta despesa participou de uma antecipação de baixa.\r"
                                                              "Deseja estornar TODOS os títulos integrantes desta antecipação ?")});
  EXPECT_TRUE(V("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 60").isNull());
  // The fee title exists only because of the settlement, so it is deleted and not reopened, and
  // its movement 911 goes as well.
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 61").toInt(), 0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFMBC WHERE NUBCO IN (910, 911)").toInt(), 0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFRE WHERE NUACERTO = 7").toInt(), 0);
}

TEST_P(WriteoffFeaturesEstorno, DescontoDeTitulosEstornaOsParticipantes) {
  db::Connection& c = dm->dba;
  Titulo(c, {70, 1, 1234.5, true, 920});
  Movimento(c, 920, 1234.5);
  Titulo(c, {71, -1, 34.5, true, 921, 560});  // the discounting's cost
  Movimento(c, 921, 34.5, 0, -1);
  Ligacao(c, 70, 8, "D", 0, 1);
  Ligacao(c, 71, 8, "D", 0, 2);
  Fin().EstornaBaixa(70, 920, 0, num::Decimal::De(1234.5));
  ASSERT_EQ(script.script.Texts().size(), 2);
  // The total in the question is net of the cost: 1234.50 received less the 34.50 expense gives
  // 1.200,00.
  EXPECT_EQ(script.script.Texts().first(), QStringLiteral("Este Título participou de um Desconto de Títulos no total de 1.200,00.\n"
                                                          "Fazer o estorno de todos os títulos participantes do desconto?"));
  EXPECT_TRUE(V("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 70").isNull());
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 71").toInt(), 0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFMBC").toInt(), 0);
}

TEST_P(WriteoffFeaturesEstorno, CreditoACompensar) {
  db::Connection& c = dm->dba;
  // Receivable 80 paid 100: the 20 over became a payable credit (81).
  Titulo(c, {80, 1, 100, true, 930});
  Movimento(c, 930, 100);
  Titulo(c, {81, -1, 20, false, 0, 561});
  Ligacao(c, 80, 6, "X", 0, 1);
  Ligacao(c, 81, 6, "X", 80, 2);
  // The credit already paid: refused, naming it.
  c.ExecSQL("UPDATE TGFFIN SET DHBAIXA = CURRENT_TIMESTAMP WHERE NUFIN = 81");
  // The refusal is a plain exception that leaves the data as it was, so the same call succeeds
  // below once the credit is open again.
  EXPECT_EQ(Erro([&] { Fin().EstornaBaixa(80, 930, 0, num::Decimal::Inteiro(100)); }),
            QStringLiteral("Despesa do Crédito a Compensar já foi baixada, estorne-a primeiro. Nro Único: 81"));
  c.ExecSQL("UPDATE TGFFIN SET DHBAIXA = NULL WHERE NUFIN = 81");
  Fin().EstornaBaixa(80, 930, 0, num::Decimal::Inteiro(100));
  EXPECT_TRUE(V("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 80").isNull());
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 81").toInt(), 0);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFRE WHERE TIPACERTO = 'X'").toInt(), 0);
}

TEST_P(WriteoffFeaturesEstorno, DevolucaoDeChequeReabreOsTitulosUmaVez) {
  db::Connection& c = dm->dba;
  Titulo(c, {90, 1, 10, true, 0});
  Titulo(c, {91, 1, 20, true, 0, 562});
  c.ExecSQL("UPDATE TGFFIN SET NUDEV = 44 WHERE NUFIN IN (90, 91)");
  // These titles have no bank movement; NUDEV 44 is what ties them. Reversing title 90 alone
  // therefore reopens 91 too and clears the number on both, so a second reversal of 44 finds no
  // titles.
  TfrmEstornoBaixa::Estorna(90);
  EXPECT_EQ(V("SELECT COUNT(*) FROM TGFFIN WHERE DHBAIXA IS NULL AND NUDEV IS NULL").toInt(), 2);
  EXPECT_EQ(Erro([&] { Fin().EstornaDevolucao(44); }), QStringLiteral("Financeiro já foi estornado."));
}

// Two workstations reverse the same movement at the same moment: one does
// it, the other is refused, and the part is merged back once.
class WriteoffFeaturesEstornoEstacoes : public DmTSITest, public dvtest::EstornoFixture {};

TEST_P(WriteoffFeaturesEstornoEstacoes, DoisUsuariosUmEstorno) {
  db::Connection& c = dm->dba;
  const QString senha = QStringLiteral("estorno-2");
  // The stations log in for themselves, so a real user is needed, with the digest made from the
  // same name and password that are passed to RodaEstacoes.
  c.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
            {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  Prepara(c);
  ParcialComResto(c);
  const QStringList args{QStringLiteral("10"), QStringLiteral("500"), QStringLiteral("60")};
  // Two equal argument lists start two stations on this test's database, each reversing title 10
  // of movement 500 for 60.
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha, QStringLiteral("EstornoBaixa"),
                                      {args, args}, 120000);
  // Must stop the test here, because the messages below read r[0] and r[1].
  ASSERT_EQ(r.size(), 2u);
  int feitos = 0, recusados = 0;
  for (const auto& e : r) {
    // A station that fails for another reason counts in neither total, so a deadlock or a failed
    // login cannot pass for the expected refusal.
    if (e.codigo == 0) ++feitos;
    // The second finds the movement gone: at its lock, or, when the first
    // ended before it began, already at the reading of the movement.
    if (e.codigo == 1 && (e.erro.contains(QStringLiteral("Financeiro já foi estornado.")) ||
                          e.erro.contains(QStringLiteral("Não encontramos a movimentação bancária. NUBCO: 500"))))
      ++recusados;
  }
  EXPECT_EQ(feitos, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(recusados, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  // Merging the part twice would give 40 + 60 + 60 = 160 here, and the commission would grow in
  // the same way.
  EXPECT_DOUBLE_EQ(c.SelectValue("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 11").toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(c.SelectValue("SELECT VLRCOM FROM TGFCOM").toDouble(), 100.0);
  EXPECT_EQ(c.SelectValue("SELECT COUNT(*) FROM TGFMBC").toInt(), 0);
}

// TEST_P bodies run only for suites that are instantiated, so a new fixture class needs a line of
// its own here.
DV_DB_TEST_SUITE(WriteoffFeaturesEstorno);
DV_DB_TEST_SUITE_POSTGRES(WriteoffFeaturesEstornoEstacoes);

}  // namespace
