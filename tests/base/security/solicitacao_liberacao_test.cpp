// The release request: the first-level liberator chosen by the rules of the
// note's operation type, and how a second request of the same document
// changes the stored one.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "base/security/frmSolicitLibLimite.h"
#include "base/security/regrasLiberador.h"
#include "tests/support/Fotos.h"
#include "tests/base/security/LiberacoesTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class SolicitacaoLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"));
    Usu(3, QStringLiteral("CAIO"));
    Usu(4, QStringLiteral("DUDA"));
    Top(10);
    Nota(100, 10, 102003, 5000);
  }
  // Registers without showing the dialog, as the logged user.
  void Registra(int solicitante, double vlrAtual, double vlrLimite = 1000, double vlrTotal = 5000, int evento = 3) {
    LogaComo(solicitante);
    TfrmSolicitLibLimite dlg;
    dlg.RegistrarSolicitacao(100, evento, QStringLiteral("TGFCAB"), num::Dec(vlrAtual), num::Dec(vlrLimite), num::Dec(vlrTotal),
                             false);
  }
};
DV_DB_TEST_SUITE(SolicitacaoLiberacaoTest);

TEST_P(SolicitacaoLiberacaoTest, FirstLevelLiberatorFollowsTheRulesAndTheRequester) {
  // A and B at level 1, C at level 2, all covering the value.
  Regra(10, 3, 1, QStringLiteral("U"), 1);
  Regra(10, 3, 1, QStringLiteral("U"), 2);
  Regra(10, 3, 2, QStringLiteral("U"), 3);
  struct Caso {
    int solicitante;
    int liberador;
    int ordem;
    bool avisoUmLiberador;
  };
  const QString aviso = QStringLiteral(
      "A primeira solicitação não pode ser para múltiplos liberadores. Incluindo apenas uma solicitação.");
  for (const Caso& c : {Caso{1, 2, 1, false}, Caso{4, 1, 1, true}, Caso{3, 0, 2, false}}) {
    Db().ExecSQL(QStringLiteral("DELETE FROM TSILIB"));
    script.script.shown.clear();
    Registra(c.solicitante, 1100);
    EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100).toInt(), c.liberador) << c.solicitante;
    EXPECT_EQ(Lib(QStringLiteral("ORDEM"), 100).toInt(), c.ordem) << c.solicitante;
    EXPECT_EQ(Lib(QStringLiteral("SEQCASCATA"), 100).toInt(), 1);
    EXPECT_EQ(Lib(QStringLiteral("CODUSUSOLICIT"), 100).toInt(), c.solicitante);
    EXPECT_EQ(script.script.Texts().contains(aviso), c.avisoUmLiberador) << c.solicitante;
  }
}

TEST_P(SolicitacaoLiberacaoTest, CostCentreRulesResolveTheResponsibleAtTheirLevel) {
  EXPECT_EQ(CentroResultadoNoNivel(QStringLiteral("9.99.999"), 102003, 2), 102000);
  EXPECT_EQ(CentroResultadoNoNivel(QStringLiteral("9.99.999"), 102003, 1), 100000);
  EXPECT_EQ(CentroResultadoNoNivel(QStringLiteral("9.99.999"), 102003, 3), 102003);
  dm->HierCenCus.Mascara = QStringLiteral("9.99.999");
  CentroResultado(100000, 3);
  CentroResultado(102000, 2);
  CentroResultado(102003, 4);
  Regra(10, 3, 1, QStringLiteral("2"), 0);
  Registra(1, 1100);
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100).toInt(), 2);
  EXPECT_EQ(Lib(QStringLiteral("CODCENCUS"), 100).toLongLong(), 102003);
  EXPECT_EQ(Lib(QStringLiteral("CODTIPOPER"), 100).toInt(), 10);
}

TEST_P(SolicitacaoLiberacaoTest, ValueRangesAndOtherLevels) {
  // Level 1 covers only small values: a large request starts at level 2,
  // choosing among the rules whose range holds it.
  Regra(10, 3, 1, QStringLiteral("U"), 1, 0, 500);
  Regra(10, 3, 2, QStringLiteral("U"), 2, 500, 2000);
  Regra(10, 3, 2, QStringLiteral("U"), 3, 2000, 9000);
  Registra(4, 1100);
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 100).toInt(), 2);
  EXPECT_EQ(Lib(QStringLiteral("ORDEM"), 100).toInt(), 2);
  // No rule at all: anyone with a limit may release.
  Registra(4, 1100, 1000, 5000, 5);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE EVENTO = 5")).toInt(), 0);
}

TEST_P(SolicitacaoLiberacaoTest, Events23And41TakeTheirLiberatorFromTheNote) {
  // Event 23: the user who is the employee of the seller's manager.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODFUNC, CODGER) VALUES (10, 0, 20)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVEN (CODVEND, CODFUNC, CODGER) VALUES (20, 77, 0)"));
  Db().ExecSQL(QStringLiteral("UPDATE TSIUSU SET CODFUNC = 77 WHERE CODUSU = 4"));
  Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODVEND = 10 WHERE NUNOTA = 100"));
  Regra(10, 23, 1, QStringLiteral("U"), 2);  // rules do not apply to event 23
  Registra(1, 1, 0, 0, 23);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE EVENTO = 23")).toInt(), 4);
  // Event 41: the user who entered an origin note and may release the value.
  Nota(101, 10);
  Nota(102, 10);
  Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODUSUINC = 3 WHERE NUNOTA = 101"));
  Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODUSUINC = 2 WHERE NUNOTA = 102"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 1, 101, 1)"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 2, 102, 1)"));
  Limite(2, 0, 41, QStringLiteral("V"), QStringLiteral("E"), 10);   // too small for the excess of 100
  Limite(3, 0, 41, QStringLiteral("V"), QStringLiteral("E"), 100);
  Registra(1, 1100, 1000, 5000, 41);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE EVENTO = 41")).toInt(), 3);
}

// The excess and the percentage a liberator must cover are exact amounts:
// 1,10 over a limit of 0,90 is an excess of 0,20 (not 0,20000000000000007),
// and 0,07 of 1,00 is 7% (not 7,000000000000001%), so a liberator whose
// limit is exactly that is chosen.
TEST_P(SolicitacaoLiberacaoTest, LiberatorLimitEqualToTheExcessCoversIt) {
  Nota(101, 10);
  Db().ExecSQL(QStringLiteral("UPDATE TGFCAB SET CODUSUINC = 3 WHERE NUNOTA = 101"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG) VALUES (100, 1, 101, 1)"));
  const struct {
    const char* tipoEvento;
    double limiteLiberador, atual, limite, total;
  } casos[] = {{"V", 0.20, 1.10, 0.90, 5000}, {"P", 7, 0.07, 0, 1}};
  for (const auto& c : casos) {
    Db().ExecSQL(QStringLiteral("DELETE FROM TSILIB"));
    Db().ExecSQL(QStringLiteral("DELETE FROM TSILIM"));
    Limite(3, 0, 41, QString::fromLatin1(c.tipoEvento), QStringLiteral("E"), c.limiteLiberador);
    Registra(1, c.atual, c.limite, c.total, 41);
    EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE EVENTO = 41")).toInt(), 3)
        << c.tipoEvento;
  }
}

// A request renewed with the value it holds keeps its previous value: 0,30
// computed as 0,10 + 0,20 is the 0,30 stored.
TEST_P(SolicitacaoLiberacaoTest, SameAmountRenewedIsNoChange) {
  Registra(4, 0.30, 0.10, 1);
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET DHLIB = CURRENT_TIMESTAMP, VLRLIBERADO = 0.30, CODUSULIB = 2"));
  Registra(4, 0.10 + 0.20, 0.10, 1);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRANTERIOR"), 100).toDouble(), 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("PERCANTERIOR"), 100).toDouble(), 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100).toDouble(), 0.30);
}

TEST_P(SolicitacaoLiberacaoTest, RepeatedRequestsUpdateTheSameRow) {
  Registra(4, 1100);
  Registra(4, 1200, 900);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB")), 1);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100).toDouble(), 1200);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIMITE"), 100).toDouble(), 900);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("PERCLIMITE"), 100).toDouble(), 18);

  // Released: another value keeps the released one as the previous request,
  // a third value keeps the first change's values, the same value nothing.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET DHLIB = CURRENT_TIMESTAMP, VLRLIBERADO = 1200, CODUSULIB = 2"));
  Registra(4, 1300);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRANTERIOR"), 100).toDouble(), 1200);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("PERCANTERIOR"), 100).toDouble(), 24);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100).toDouble(), 1300);
  Registra(4, 1400, 1000, 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRANTERIOR"), 100).toDouble(), 1200);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRATUAL"), 100).toDouble(), 1400);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRTOTAL"), 100).toDouble(), 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 100).toDouble(), 1200);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB")), 1);

  // A decided later cascade level cannot change.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET SEQCASCATA = 2"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Registra(4, 1500); }),
            QStringLiteral("Liberação em cascata não pode ser alterada."));
}

TEST_P(SolicitacaoLiberacaoTest, ZeroTotalGivesZeroPercentage) {
  Registra(4, 1100, 1000, 0);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("PERCLIMITE"), 100).toDouble(), 0);
}

// The dialog shown: its answer decides whether anything is stored.
class DialogoRoteirizado : public TfrmSolicitLibLimite {
 public:
  std::function<int(TfrmSolicitLibLimite&)> resposta;
 protected:
  int ExecutaModal() override { return resposta(*this); }
};

TEST_P(SolicitacaoLiberacaoTest, CancellingTheDialogStoresNothingAndUserZCannotCancel) {
  Db().ExecSQL(QStringLiteral("UPDATE TSIUSU SET CONTACESSO = 'AZ' WHERE CODUSU = 3"));
  LogaComo(4);
  {
    DialogoRoteirizado dlg;
    dlg.resposta = [](TfrmSolicitLibLimite& d) {
      EXPECT_TRUE(d.btnCancela->isEnabled());
      return int(ui::mrCancel);
    };
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.SolicitarLiberacao(100, 3, QStringLiteral("TGFCAB"), num::Dec(1100), num::Dec(1000), num::Dec(5000)); }),
              QStringLiteral("Cancelado a pedido do usuário."));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB")), 0);
  LogaComo(3);
  DialogoRoteirizado dlg;
  dlg.resposta = [this](TfrmSolicitLibLimite& d) {
    EXPECT_FALSE(d.btnCancela->isEnabled());
    d.memObservacao->setPlainText(QStringLiteral("cliente antigo"));
    d.btnOKClick();
    const QPixmap foto = d.grab();
    const QString pasta = qEnvironmentVariable("DV_SCREENSHOT_DIR");
    if (!pasta.isEmpty() && !Pg()) dvtest::Foto(foto, QStringLiteral("solicitacao_liberacao.png"));
    return d.result();
  };
  dlg.SolicitarLiberacao(100, 3, QStringLiteral("TGFCAB"), num::Dec(1100), num::Dec(1000), num::Dec(5000));
  EXPECT_EQ(Lib(QStringLiteral("OBSERVACAO"), 100).toString(), QStringLiteral("cliente antigo"));

  // Shown from the release list: read-only, closed without raising.
  DialogoRoteirizado detalhe;
  detalhe.resposta = [](TfrmSolicitLibLimite& d) {
    EXPECT_FALSE(d.btnOK->isEnabled());
    EXPECT_TRUE(d.memObservacao->isReadOnly());
    EXPECT_EQ(d.memObservacao->toPlainText(), QStringLiteral("cliente antigo"));
    return int(ui::mrCancel);
  };
  EXPECT_NO_THROW(detalhe.ExibirSolicitacao(100, 3, QStringLiteral("TGFCAB"), num::Dec(1100), num::Dec(1000), num::Dec(5000)));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB")), 1);
}

}  // namespace
