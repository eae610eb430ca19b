// The release frame: which requests a liberator sees, the rules of a post
// (confirmed notes, expense goals, refusals) and what waits on a decision
// (weighings, analysis reports).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "base/security/fraLiberacao.h"
#include "base/security/frmLibera.h"
#include "base/security/modeloMenu.h"
#include "base/security/telasLiberacao.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/db/Query.h"
#include "tests/base/security/LiberacoesTest.h"
#include "tests/support/Erros.h"

namespace {

class FraLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"));
    Usu(3, QStringLiteral("CAIO"));
    for (int e : {3, 13, 16, 45, 47}) Limite(2, 0, e, QStringLiteral("V"), QStringLiteral("E"), 1000);
    Top(10);
    LogaComo(1);
  }
  void Pedido(qint64 chave, int evento, int codUsuLib, const QString& tabela = QStringLiteral("TGFCAB"),
              double liberado = -1, int sequencia = 0, int nuCll = 0) {
    const bool decidido = liberado >= 0;
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, NUCLL, CODUSUSOLICIT, DHSOLICIT,"
                                " VLRLIMITE, VLRATUAL, VLRLIBERADO, CODUSULIB, DHLIB, REPROVADO) VALUES (:N, :T, :E, :S,"
                                " :C, 1, :D, 1000, 1100, :L, :U, :DL, 'N')"),
                 {{"N", I(chave)}, {"T", S(tabela)}, {"E", I(evento)}, {"S", I(sequencia)}, {"C", I(nuCll)},
                  {"D", {QDateTime::currentDateTime(), db::FieldType::DateTime}}, {"L", F(decidido ? liberado : 0)},
                  {"U", I(codUsuLib)},
                  {"DL", {decidido ? QVariant(QDateTime::currentDateTime()) : QVariant(), db::FieldType::DateTime}}});
  }
  std::unique_ptr<TfraLiberacao> Frame(const QString& nome, bool pendentes = true) {
    auto f = std::make_unique<TfraLiberacao>();
    f->Prepara(0, true);
    f->chkPendentes->setChecked(pendentes);
    f->edtUsuario->setText(nome);
    f->edtSenha->setText(QStringLiteral("senha"));
    f->btnAplicarClick();
    return f;
  }
  static QList<qint64> Chaves(TfraLiberacao& f) {
    QList<qint64> r;
    for (f.queLiberacoes->First(); !f.queLiberacoes->Eof(); f.queLiberacoes->Next())
      r << f.queLiberacoes->FieldByName(QStringLiteral("NUCHAVE")).AsInteger();
    std::sort(r.begin(), r.end());
    return r;
  }
  // Types a released value in the list and posts it.
  QString Posta(TfraLiberacao& f, qint64 chave, double liberado, const QString& reprovado = QStringLiteral("N")) {
    f.queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {chave});
    return dvtest::MensagemDe([&] {
      f.queLiberacoes->Edit();
      f.queLiberacoes->FieldByName(QStringLiteral("VLRLIBERADO")).SetAsFloat(liberado);
      f.queLiberacoes->FieldByName(QStringLiteral("REPROVADO")).SetAsString(reprovado);
      try {
        f.queLiberacoes->Post();
      } catch (...) {
        f.queLiberacoes->Cancel();
        throw;
      }
    });
  }
};
DV_DB_TEST_SUITE(FraLiberacaoTest);

TEST_P(FraLiberacaoTest, ListShowsRequestsForTheLiberatorHisSubstitutedAndAnyone) {
  Pedido(1, 3, 0);
  Pedido(2, 3, 2);
  Pedido(3, 3, 3);            // for C
  Pedido(4, 3, 3, QStringLiteral("TGFCAB"), 1100);  // for C, released
  Pedido(5, 5, 0);            // an event B has no limit for
  Pedido(6, 3, 2, QStringLiteral("TGFCAB"), 1100);  // decided: only without the pending filter
  auto f = Frame(QStringLiteral("BETO"));
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2}));
  f->chkPendentes->setChecked(false);
  f->btnAplicarClick();
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2, 6}));
  // B substitutes C today.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSISUPL (CODUSU, CODUSUSUPL, DTINICIO, DTFIM) VALUES (3, 2, :I, :F)"),
               {{"I", {QDate::currentDate().addDays(-1), db::FieldType::Date}},
                {"F", {QDate::currentDate().addDays(1), db::FieldType::Date}}});
  f->chkPendentes->setChecked(true);
  f->btnAplicarClick();
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2, 3}));
  // VORDALINE: requests of other liberators not fully released too.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSISUPL"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('VORDALINE', 0, 'L', 'S')"));
  f->btnAplicarClick();
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2, 3}));
  // User 0 never releases; a wrong password stops the apply.
  CriaUsuario({0, QStringLiteral("SUP"), QStringLiteral("senha"), QString()});
  f->edtUsuario->setText(QStringLiteral("SUP"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnAplicarClick(); }), QStringLiteral("Usuário Zero não pode liberar limites!"));
  f->edtUsuario->setText(QStringLiteral("BETO"));
  f->edtSenha->setText(QStringLiteral("errada"));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnAplicarClick(); }), QStringLiteral("Usuário/Senha inválidos!"));
  // The three list options exclude each other.
  f->chkNegadas->click();
  EXPECT_FALSE(f->chkPendentes->isChecked());
  f->chkMenor->click();
  EXPECT_FALSE(f->chkNegadas->isChecked());
  EXPECT_EQ(dvtest::MensagemDe([&] { f->OrdenaPor(QStringLiteral("PERCSOLIC")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
}

TEST_P(FraLiberacaoTest, PostRulesOfConfirmedNotesGoalsAndRefusals) {
  Nota(100, 10, 0, 5000, 0, QStringLiteral("L"));
  Nota(113, 10, 0, 5000, 0, QStringLiteral("L"));
  Pedido(100, 3, 2, QStringLiteral("TGFCAB"), 1050);
  Pedido(113, 13, 2, QStringLiteral("TGFCAB"), 1050);
  Pedido(116, 16, 2, QStringLiteral("TGFFIN"));
  Pedido(117, 3, 2, QStringLiteral("TGFFIN"));
  auto f = Frame(QStringLiteral("BETO"), false);
  struct Caso {
    qint64 chave;
    double liberado;
    const char* reprovado;
    const char* mensagem;
  };
  for (const Caso& c : {Caso{100, 0, "N", "Nota já Confirmada, liberação não pode ser eliminada."},
                        Caso{100, 1050, "S", "Nota já Confirmada, liberação não pode ser reprovada."},
                        Caso{100, 1000, "N", "Nota já Confirmada, liberação não pode ser reduzida."},
                        Caso{113, 1060, "N", "Nota já Confirmada, liberação não pode ser ampliada."},
                        Caso{116, 1050, "N", "Metas de Despesa não pode ser liberado a menor."},
                        Caso{100, 1100, "N", ""}, Caso{113, 1000, "N", ""}})
    EXPECT_EQ(Posta(*f, c.chave, c.liberado, QLatin1String(c.reprovado)), QString::fromUtf8(c.mensagem)) << c.chave;
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 100).toDouble(), 1100);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 113).toDouble(), 1000);
  EXPECT_TRUE(Lib(QStringLiteral("DHLIB"), 116).isNull());
  // A refusal keeps the liberator's own observation.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {117});
  f->queLiberacoes->Edit();
  f->queLiberacoes->FieldByName(QStringLiteral("OBSLIB")).SetAsString(QStringLiteral("sem garantia"));
  f->queLiberacoes->Post();
  f->btnNegarClick();
  EXPECT_EQ(Lib(QStringLiteral("OBSLIB"), 117).toString(), QStringLiteral("sem garantia"));
  EXPECT_EQ(Lib(QStringLiteral("REPROVADO"), 117).toString(), QStringLiteral("S"));
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 117).toInt(), 2);
}

TEST_P(FraLiberacaoTest, WeighingsAndAnalysisReportsFollowTheDecision) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPEC (NUPESAGEM, TIPOPESAGEM, STATUS) VALUES (300, 'INTERNA', 'A')"));
  for (int s : {1, 2}) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPEI (NUPESAGEM, SEQUENCIA, TARA, BRUTO) VALUES (300, :S, 10, 20)"),
                 {{"S", I(s)}});
    Pedido(300, 47, 2, QStringLiteral("TGFPEI"), -1, s);
  }
  Db().ExecSQL(QStringLiteral("INSERT INTO TGACLL (NUCLL, APROVADO, STATUS) VALUES (9, 'N', 'A')"));
  Pedido(400, 45, 2, QStringLiteral("TGFCAB"), -1, 0, 9);
  auto f = Frame(QStringLiteral("BETO"));
  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE;SEQUENCIA"), {300, 1}));
  f->btnLiberarClick();
  // One released deviation line: an internal weighing becomes "E".
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT STATUS FROM TGFPEC")).toString(), QStringLiteral("E"));
  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE;SEQUENCIA"), {300, 2}));
  f->btnLiberarClick();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT STATUS FROM TGFPEC")).toString(), QStringLiteral("F"));

  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {400}));
  f->btnLiberarClick();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("SL"));
  f->LiberadoClick();  // reopened
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("NA"));
  f->btnNegarClick();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("RR"));
}

TEST_P(FraLiberacaoTest, ReleaseWindowIsInTheMenuAndOpensByName) {
  TModeloMenu modelo;
  RegistraTelasLiberacao(modelo);
  EXPECT_EQ(modelo.ClassesDoCodigo(3150), QStringList{QStringLiteral("TFRMLIBERA")});
  std::unique_ptr<QWidget> janela(ui::CriaPorNome(QStringLiteral("TfrmLibera")));
  auto* libera = qobject_cast<TfrmLibera*>(janela.get());
  ASSERT_NE(libera, nullptr);
  EXPECT_EQ(libera->windowTitle(), QStringLiteral("Liberação de Limites"));
  EXPECT_FALSE(libera->fraLiberacao->tmrAplicar->isActive());
  ui::RemoveClasse(QStringLiteral("TfrmLibera"));

  // For one document: the list keeps to its key and the partner card is off.
  Pedido(1, 3, 0);
  Pedido(2, 3, 0);
  const auto padrao = TfrmLibera::ExecutaModal;
  QList<qint64> vistas;
  bool nroUnicoLivre = true, fichaVisivel = true;
  TfrmLibera::ExecutaModal = [&](TfrmLibera& j) {
    j.fraLiberacao->edtUsuario->setText(QStringLiteral("BETO"));
    j.fraLiberacao->edtSenha->setText(QStringLiteral("senha"));
    j.fraLiberacao->btnAplicarClick();
    vistas = Chaves(*j.fraLiberacao);
    nroUnicoLivre = j.fraLiberacao->edtNroUnico->isEnabled();
    fichaVisivel = j.fraLiberacao->btnFichaParceiro->isVisibleTo(&j);
    return int(QDialog::Accepted);
  };
  TfrmLibera::ExibirLiberacoes(2);
  TfrmLibera::ExecutaModal = padrao;
  EXPECT_EQ(vistas, QList<qint64>{2});
  EXPECT_FALSE(nroUnicoLivre);
  EXPECT_FALSE(fichaVisivel);
}

TEST_P(FraLiberacaoTest, BonusReleaseUsesTheLimitThatCoversIt) {
  Limite(2, 0, 23, QStringLiteral("V"), QStringLiteral("E"), 1);
  Nota(500, 10);
  Nota(501, 10);
  Db().ExecSQL(QStringLiteral("INSERT INTO TSILBO (NULBO, CODUSU, EVENTO, DTINICIAL, DTFINAL, VLRLIMITE)"
                              " VALUES (8, 2, 23, :I, :F, 1200)"),
               {{"I", {QDate::currentDate().addDays(-3), db::FieldType::Date}},
                {"F", {QDate::currentDate().addDays(3), db::FieldType::Date}}});
  Pedido(500, 23, 2);
  Pedido(501, 23, 2);
  auto f = Frame(QStringLiteral("BETO"));
  EXPECT_EQ(Posta(*f, 500, 1100), QString());
  EXPECT_EQ(Lib(QStringLiteral("NULBO"), 500).toInt(), 8);
  // A value above what the limit has available is refused.
  EXPECT_EQ(Posta(*f, 501, 1300), QStringLiteral("Valor acima do permitido."));
  EXPECT_TRUE(Lib(QStringLiteral("NULBO"), 501).isNull());
}

TEST_P(FraLiberacaoTest, HeldBackTitlesOfEvents16And42) {
  Limite(2, 0, 42, QStringLiteral("V"), QStringLiteral("E"), 1000);
  auto titulo = [this](qint64 nuFin, double desdob, double aLiberar) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                                " VLRALIBERAR) VALUES (:N, 1, 1, 0, :D, :D, :H, :V, :A)"),
                 {{"N", I(nuFin)}, {"D", {QDate::currentDate(), db::FieldType::Date}},
                  {"H", {QDateTime::currentDateTime(), db::FieldType::DateTime}}, {"V", F(desdob)}, {"A", F(aLiberar)}});
  };
  auto valores = [this](qint64 nuFin) {
    return Db().SelectValue(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :N"), {{"N", I(nuFin)}}).toDouble() *
               10000 +
           Db().SelectValue(QStringLiteral("SELECT VLRALIBERAR FROM TGFFIN WHERE NUFIN = :N"), {{"N", I(nuFin)}}).toDouble();
  };
  titulo(500, 0, 800);
  titulo(501, 0, 0);
  titulo(502, 800, 0);
  Pedido(500, 16, 2, QStringLiteral("TGFFIN"));
  Pedido(501, 42, 2, QStringLiteral("TGFFIN"));
  Pedido(502, 42, 2, QStringLiteral("TGFFIN"));
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRDESDOB = 800"));
  auto f = Frame(QStringLiteral("BETO"));
  // Event 16 released: the held-back value returns to the title.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {500});
  f->btnLiberarClick();
  EXPECT_DOUBLE_EQ(valores(500), 800 * 10000 + 0);
  // Event 42 released for 100 less than requested: the title less 100.
  EXPECT_EQ(Posta(*f, 501, 1000), QString());
  EXPECT_DOUBLE_EQ(valores(501), 700 * 10000 + 0);
  // Refused: the title's value is held back again.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {502});
  f->btnNegarClick();
  EXPECT_DOUBLE_EQ(valores(502), 0 + 800);
}

}  // namespace
