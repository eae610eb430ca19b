// The release frame: which requests a liberator sees, the rules of a post
// (confirmed notes, expense goals, refusals) and what waits on a decision
// (weighings, analysis reports).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <QHeaderView>
#include <QRegularExpression>

#include "base/componentes/TovGrade.h"
#include "base/security/fraLiberacao.h"
#include "base/security/frmLibera.h"
#include "base/security/modeloMenu.h"
#include "base/security/telasLiberacao.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/db/Query.h"
#include "tests/base/security/LiberacoesTest.h"
#include "platform/db/GridModel.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

// Works with three users: ANA is logged in, BETO types his password in the frame and releases, and
// CAIO is another liberator. Requests are written straight into TSILIB and then read, posted or
// refused through the frame, and the results are checked in the database.
class FraLiberacaoTest : public LiberacoesTest {
 protected:
  void SetUp() override {
    LiberacoesTest::SetUp();
    Usu(1, QStringLiteral("ANA"));
    Usu(2, QStringLiteral("BETO"));
    Usu(3, QStringLiteral("CAIO"));
    // BETO gets a limit of 1000 for these events only. A request of an event outside the list,
    // such as 5, must stay out of his sight, and tests using other events add their own limit.
    for (int e : {3, 13, 16, 45, 47}) Limite(2, 0, e, QStringLiteral("V"), QStringLiteral("E"), 1000);
    Top(10);
    LogaComo(1);
  }
  // Writes a request by ANA for 1100 against a limit of 1000. A codUsuLib of 0 leaves it open to
  // anyone. The default of -1 means undecided: nothing released and no DHLIB. A value of 0 or more
  // counts as decided and fills DHLIB.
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
    // The filter must be set before the apply below, which is what loads the list.
    f->chkPendentes->setChecked(pendentes);
    f->edtUsuario->setText(nome);
    f->edtSenha->setText(QStringLiteral("senha"));
    f->btnAplicarClick();
    return f;
  }
  // Walks the whole list, so the frame's cursor ends past the last row. Callers that go on to act
  // on a request must locate it again. The sort makes the result independent of the order the list
  // is shown in.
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
    // Returns the message of a refused post, or an empty text when the post goes through.
    return dvtest::MensagemDe([&] {
      f.queLiberacoes->Edit();
      f.queLiberacoes->FieldByName(QStringLiteral("VLRLIBERADO")).SetAsFloat(liberado);
      f.queLiberacoes->FieldByName(QStringLiteral("REPROVADO")).SetAsString(reprovado);
      try {
        f.queLiberacoes->Post();
      } catch (...) {
        // A refused post leaves the row in edit mode. Cancel drops the typed values before the
        // error goes on, so the next case starts from the stored ones.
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
  // Request 1 is open to anyone and 2 is BETO's. 3 and 4 are CAIO's, 5 has an event without a
  // limit, and 6 is already decided.
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2}));
  f->chkPendentes->setChecked(false);
  f->btnAplicarClick();
  // Without the pending filter 6 comes in, but 4 stays out because it belongs to CAIO.
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2, 6}));
  // B substitutes C today.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSISUPL (CODUSU, CODUSUSUPL, DTINICIO, DTFIM) VALUES (3, 2, :I, :F)"),
               {{"I", {QDate::currentDate().addDays(-1), db::FieldType::Date}},
                {"F", {QDate::currentDate().addDays(1), db::FieldType::Date}}});
  f->chkPendentes->setChecked(true);
  f->btnAplicarClick();
  // Standing in for CAIO brings his request 3. His request 4 stays hidden, being decided while the
  // pending filter is on.
  EXPECT_EQ(Chaves(*f), (QList<qint64>{1, 2, 3}));
  // VORDALINE: requests of other liberators not fully released too.
  Db().ExecSQL(QStringLiteral("DELETE FROM TSISUPL"));
  // The substitution was deleted just before, so request 3 can now appear only through this
  // parameter.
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
  // Both notes carry status "L", which the post rules treat as confirmed.
  Nota(100, 10, 0, 5000, 0, QStringLiteral("L"));
  Nota(113, 10, 0, 5000, 0, QStringLiteral("L"));
  Pedido(100, 3, 2, QStringLiteral("TGFCAB"), 1050);
  Pedido(113, 13, 2, QStringLiteral("TGFCAB"), 1050);
  Pedido(116, 16, 2, QStringLiteral("TGFFIN"));
  Pedido(117, 3, 2, QStringLiteral("TGFFIN"));
  // The pending filter is off because requests 100 and 113 are already decided and would otherwise
  // be missing from the list.
  auto f = Frame(QStringLiteral("BETO"), false);
  struct Caso {
    qint64 chave;
    double liberado;
    const char* reprovado;
    const char* mensagem;
  };
  // Starting from 1050, event 3 may rise to 1100 but not fall to 1000, while event 13 may fall to
  // 1000 but not rise to 1060. Event 16 must be released in full, so 1050 of 1100 is refused. The
  // accepted posts come last, because the refused ones rely on 1050 still being stored.
  for (const Caso& c : {Caso{100, 0, "N", "Nota já Confirmada, liberação não pode ser eliminada."},
                        Caso{100, 1050, "S", "Nota já Confirmada, liberação não pode ser reprovada."},
                        Caso{100, 1000, "N", "Nota já Confirmada, liberação não pode ser reduzida."},
                        Caso{113, 1060, "N", "Nota já Confirmada, liberação não pode ser ampliada."},
                        Caso{116, 1050, "N", "Metas de Despesa não pode ser liberado a menor."},
                        Caso{100, 1100, "N", ""}, Caso{113, 1000, "N", ""}})
    EXPECT_EQ(Posta(*f, c.chave, c.liberado, QLatin1String(c.reprovado)), QString::fromUtf8(c.mensagem)) << c.chave;
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 100).toDouble(), 1100);
  EXPECT_DOUBLE_EQ(Lib(QStringLiteral("VLRLIBERADO"), 113).toDouble(), 1000);
  // The refused post must leave no trace of a decision on the request.
  EXPECT_TRUE(Lib(QStringLiteral("DHLIB"), 116).isNull());
  // A refusal keeps the liberator's own observation.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {117});
  f->queLiberacoes->Edit();
  f->queLiberacoes->FieldByName(QStringLiteral("OBSLIB")).SetAsString(QStringLiteral("sem garantia"));
  // The observation is stored before the refusal, which works on the current row and must not
  // replace the text.
  f->queLiberacoes->Post();
  f->btnNegarClick();
  EXPECT_EQ(Lib(QStringLiteral("OBSLIB"), 117).toString(), QStringLiteral("sem garantia"));
  EXPECT_EQ(Lib(QStringLiteral("REPROVADO"), 117).toString(), QStringLiteral("S"));
  EXPECT_EQ(Lib(QStringLiteral("CODUSULIB"), 117).toInt(), 2);
}

TEST_P(FraLiberacaoTest, WeighingsAndAnalysisReportsFollowTheDecision) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPEC (NUPESAGEM, TIPOPESAGEM, STATUS) VALUES (300, 'INTERNA', 'A')"));
  // Both lines share the key 300 and differ only in SEQUENCIA, and each has its own request of
  // event 47.
  for (int s : {1, 2}) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFPEI (NUPESAGEM, SEQUENCIA, TARA, BRUTO) VALUES (300, :S, 10, 20)"),
                 {{"S", I(s)}});
    Pedido(300, 47, 2, QStringLiteral("TGFPEI"), -1, s);
  }
  Db().ExecSQL(QStringLiteral("INSERT INTO TGACLL (NUCLL, APROVADO, STATUS) VALUES (9, 'N', 'A')"));
  // The last argument, 9, ties the request to the analysis report above. The key 400 is not the
  // report's number.
  Pedido(400, 45, 2, QStringLiteral("TGFCAB"), -1, 0, 9);
  auto f = Frame(QStringLiteral("BETO"));
  // The key alone could land on either line, so the sequence is part of the search.
  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE;SEQUENCIA"), {300, 1}));
  f->btnLiberarClick();
  // One released deviation line: an internal weighing becomes "E".
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT STATUS FROM TGFPEC")).toString(), QStringLiteral("E"));
  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE;SEQUENCIA"), {300, 2}));
  f->btnLiberarClick();
  // With the second line released no deviation is left waiting, and the weighing moves on from "E"
  // to "F".
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT STATUS FROM TGFPEC")).toString(), QStringLiteral("F"));

  ASSERT_TRUE(f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {400}));
  f->btnLiberarClick();
  // The two columns are read as one text: "NA" at the start, "SL" once released, "NA" again when
  // reopened and "RR" when refused.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("SL"));
  f->LiberadoClick();  // reopened
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("NA"));
  // The request is still the current row after being reopened, so no new search is needed.
  f->btnNegarClick();
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT APROVADO || STATUS FROM TGACLL")).toString(), QStringLiteral("RR"));
}

TEST_P(FraLiberacaoTest, ReleaseWindowIsInTheMenuAndOpensByName) {
  TModeloMenu modelo;
  RegistraTelasLiberacao(modelo);
  // The menu keeps class names in capitals, while the window is created by its name in mixed case.
  EXPECT_EQ(modelo.ClassesDoCodigo(3150), QStringList{QStringLiteral("TFRMLIBERA")});
  std::unique_ptr<QWidget> janela(ui::CriaPorNome(QStringLiteral("TfrmLibera")));
  auto* libera = qobject_cast<TfrmLibera*>(janela.get());
  ASSERT_NE(libera, nullptr);
  EXPECT_EQ(libera->windowTitle(), QStringLiteral("Liberação de Limites"));
  // The apply timer must be idle in a window that was just created, before anybody has given a
  // name and password.
  EXPECT_FALSE(libera->fraLiberacao->tmrAplicar->isActive());
  ui::RemoveClasse(QStringLiteral("TfrmLibera"));

  // For one document: the list keeps to its key and the partner card is off.
  Pedido(1, 3, 0);
  Pedido(2, 3, 0);
  // ExecutaModal is shared by the whole class. The replacement stands in for the blocking dialog
  // and refers to local variables, so the original must be put back before this test ends.
  const auto padrao = TfrmLibera::ExecutaModal;
  QList<qint64> vistas;
  // The start values are the opposite of what is expected, so the test fails if the replacement
  // never runs.
  bool nroUnicoLivre = true, fichaVisivel = true;
  TfrmLibera::ExecutaModal = [&](TfrmLibera& j) {
    j.fraLiberacao->edtUsuario->setText(QStringLiteral("BETO"));
    j.fraLiberacao->edtSenha->setText(QStringLiteral("senha"));
    j.fraLiberacao->btnAplicarClick();
    vistas = Chaves(*j.fraLiberacao);
    nroUnicoLivre = j.fraLiberacao->edtNroUnico->isEnabled();
    // The window may not be on the screen here, where isVisible would be false for any button.
    // isVisibleTo tells whether the button would show if the window did.
    fichaVisivel = j.fraLiberacao->btnFichaParceiro->isVisibleTo(&j);
    return int(QDialog::Accepted);
  };
  TfrmLibera::ExibirLiberacoes(2);
  TfrmLibera::ExecutaModal = padrao;
  // Both requests are open to BETO, so only the document key can have removed request 1.
  EXPECT_EQ(vistas, QList<qint64>{2});
  EXPECT_FALSE(nroUnicoLivre);
  EXPECT_FALSE(fichaVisivel);
}

TEST_P(FraLiberacaoTest, BonusReleaseUsesTheLimitThatCoversIt) {
  // BETO's ordinary limit for event 23 is just 1, far below the request. Only the TSILBO limit of
  // 1200, valid from three days ago until three days ahead, can cover the release.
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
  // 1100 fits within 1200, and the request records the number of the limit it used.
  EXPECT_EQ(Lib(QStringLiteral("NULBO"), 500).toInt(), 8);
  // A value above what the limit has available is refused.
  EXPECT_EQ(Posta(*f, 501, 1300), QStringLiteral("Valor acima do permitido."));
  // 1300 is more than the whole 1200, even without counting the first release, so the request must
  // not be tied to the limit.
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
  // Packs two amounts into one number so that a single comparison checks both: 800 on the title
  // and nothing held back gives 8,000,000, the reverse gives 800. This works as long as the
  // held-back amount stays below 10,000.
  auto valores = [this](qint64 nuFin) {
    return Db().SelectValue(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :N"), {{"N", I(nuFin)}}).toDouble() *
               10000 +
           Db().SelectValue(QStringLiteral("SELECT VLRALIBERAR FROM TGFFIN WHERE NUFIN = :N"), {{"N", I(nuFin)}}).toDouble();
  };
  // The titles start in different states: 500 has its 800 held back, 501 has nothing in either
  // column, and 502 carries its full 800.
  titulo(500, 0, 800);
  titulo(501, 0, 0);
  titulo(502, 800, 0);
  Pedido(500, 16, 2, QStringLiteral("TGFFIN"));
  Pedido(501, 42, 2, QStringLiteral("TGFFIN"));
  Pedido(502, 42, 2, QStringLiteral("TGFFIN"));
  // Each request remembers the title's value of 800. It is set before the frame is built, so the
  // loaded list already has it.
  Db().ExecSQL(QStringLiteral("UPDATE TSILIB SET VLRDESDOB = 800"));
  auto f = Frame(QStringLiteral("BETO"));
  // Event 16 released: the held-back value returns to the title.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {500});
  f->btnLiberarClick();
  EXPECT_DOUBLE_EQ(valores(500), 800 * 10000 + 0);
  // Event 42 released for 100 less than requested: the title less 100.
  EXPECT_EQ(Posta(*f, 501, 1000), QString());
  // The request was for 1100 and 1000 was released, so the title gets 800 - 100 = 700, with
  // nothing held back.
  EXPECT_DOUBLE_EQ(valores(501), 700 * 10000 + 0);
  // Refused: the title's value is held back again.
  f->queLiberacoes->Locate(QStringLiteral("NUCHAVE"), {502});
  f->btnNegarClick();
  EXPECT_DOUBLE_EQ(valores(502), 0 + 800);
}

}  // namespace

namespace {

// Gives the logical column, which stays the same when the user moves columns; the place on screen
// has to be asked of the header. An unknown field is recorded as a failure and gives -1.
int ColunaDe(TTovGrade& g, const char* campo) {
  for (int c = 0; c < g.Modelo()->columnCount(); ++c)
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String(campo)) return c;
  ADD_FAILURE() << campo;
  return -1;
}

// The release window as a person sees it at 1366x768: amounts and the
// requested percentage in the regional format with two places, dates with
// four-digit years, every column as wide as its title and values,
// "Reprovado" a check box, and the grid's layout kept per logged user.
TEST_P(FraLiberacaoTest, JanelaLegivelComLayoutPorUsuario) {
  // Event 1 isn't among the limits of the fixture, and without this one request 7 wouldn't be
  // listed.
  Limite(2, 0, 1, QStringLiteral("V"), QStringLiteral("E"), 1000);
  // This total is what the list must show as VLRNOTAFIN for request 7.
  Nota(7, 10, 0, 2500.75);
  auto pedido = [&](qint64 chave, int evento, double limite, double atual, double total) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSILIB (NUCHAVE, TABELA, EVENTO, SEQUENCIA, NUCLL, CODUSUSOLICIT, DHSOLICIT,"
                                " VLRLIMITE, VLRATUAL, VLRLIBERADO, VLRTOTAL, CODUSULIB, REPROVADO, OBSERVACAO)"
                                " VALUES (:N, 'TGFCAB', :E, 0, 0, 1, :D, :L, :A, 0, :T, 0, 'N', 'PEDIDO DO CLIENTE')"),
                 {{"N", I(chave)}, {"E", I(evento)},
                  {"D", {QDateTime(QDate(2026, 12, 28), QTime(9, 41, 7)), db::FieldType::DateTime}},
                  {"L", F(limite)}, {"A", F(atual)}, {"T", F(total)}});
  };
  pedido(7, 1, 62.5, 49.9, 1000);  // a percentage event: 4.99 % of the total
  pedido(8, 3, 1000, 1100, 0);
  auto abre = [&] {
    auto j = std::make_unique<TfrmLibera>();
    j->resize(1366, 768);
    j->fraLiberacao->edtUsuario->setText(QStringLiteral("BETO"));
    j->fraLiberacao->edtSenha->setText(QStringLiteral("senha"));
    j->fraLiberacao->btnAplicarClick();
    j->show();
    return j;
  };
  // Finds the row through the stored values, without moving the dataset's cursor. A missing key is
  // recorded as a failure and gives row 0, so the remaining checks still run.
  auto linhaDe = [](TTovGrade& g, qint64 chave) {
    db::DataSet& d = *g.DataSet();
    const int i = d.FieldByName(QStringLiteral("NUCHAVE")).Index();
    for (int r = 0; r < g.Modelo()->rowCount(); ++r)
      if (d.ValueAt(r, i).toLongLong() == chave) return r;
    ADD_FAILURE() << chave;
    return 0;
  };
  // Declared outside the block because the width is compared again after the first window is gone.
  int larguraEvento = 0;
  {
    auto j = abre();
    TTovGrade& g = *j->fraLiberacao->grdLiberacoes;
    // Stops the test here if a request is missing, since the width loop below reads two rows.
    ASSERT_EQ(g.Modelo()->rowCount(), 2);
    auto celula = [&](qint64 chave, const char* campo) {
      return g.TextoCelula(g.Modelo()->index(linhaDe(g, chave), ColunaDe(g, campo)));
    };
    EXPECT_EQ(celula(7, "VLRLIMITE"), QStringLiteral("62,50"));
    EXPECT_EQ(celula(8, "VLRLIMITE"), QStringLiteral("1.000,00"));
    EXPECT_EQ(celula(8, "VLRATUAL"), QStringLiteral("1.100,00"));
    EXPECT_EQ(celula(7, "PERCSOLIC"), QStringLiteral("4,99"));
    EXPECT_EQ(celula(7, "VLRNOTAFIN"), QStringLiteral("2.500,75"));
    EXPECT_EQ(celula(7, "DHSOLICIT"), QStringLiteral("28/12/2026 09:41:07"));
    // Every column shows its values and the words of its title.
    const QFontMetrics fm = g.fontMetrics();
    const QFontMetrics fmt = g.horizontalHeader()->fontMetrics();
    for (int c = 0; c < g.Modelo()->columnCount(); ++c) {
      for (int r = 0; r < 2; ++r) {
        const QString texto = g.TextoCelula(g.Modelo()->index(r, c));
        EXPECT_GE(g.columnWidth(c), fm.horizontalAdvance(texto) + 6)
            << g.CampoDaColuna(c)->FieldName().toStdString() << " " << texto.toStdString();
      }
      // A title may wrap between words, so the column needs room for its longest word and not for
      // the whole title.
      for (const QString& palavra : g.Modelo()->headerData(c, Qt::Horizontal).toString().split(QLatin1Char(' ')))
        EXPECT_GT(g.columnWidth(c), fmt.horizontalAdvance(palavra)) << palavra.toStdString();
    }
    EXPECT_TRUE(g.EhCheckBox(ColunaDe(g, "REPROVADO")));
    EXPECT_FALSE(g.Marcado(g.Modelo()->index(0, ColunaDe(g, "REPROVADO"))));
    dvtest::Foto(*j, "liberacao_limites.png");

    // The user narrows "Evento" and moves "Valor Liberado" to the front.
    larguraEvento = g.columnWidth(ColunaDe(g, "EVENTO"));
    g.horizontalHeader()->resizeSection(ColunaDe(g, "EVENTO"), 60);
    const int liberado = ColunaDe(g, "VLRLIBERADO");
    // moveSection works with positions on screen, so the logical column is converted first.
    g.horizontalHeader()->moveSection(g.horizontalHeader()->visualIndex(liberado), 0);
    // Closing stores the layout, which is why the row in TSICONF is looked for only after this.
    j->close();
  }
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSICONF WHERE CODUSU = 1 AND FORM = 'FRALIBERACAO'"))
                .toInt(),
            1);
  {
    auto j = abre();
    TTovGrade& g = *j->fraLiberacao->grdLiberacoes;
    // The width is kept in characters, so 60 pixels go through the conversion and back and may not
    // return as exactly 60.
    EXPECT_EQ(g.columnWidth(ColunaDe(g, "EVENTO")), g.PixelsDe(g.CaracteresDe(60)));
    EXPECT_EQ(g.horizontalHeader()->visualIndex(ColunaDe(g, "VLRLIBERADO")), 0);
  }
  // Another user keeps his own arrangement.
  LogaComo(3);
  {
    auto j = abre();
    TTovGrade& g = *j->fraLiberacao->grdLiberacoes;
    // BETO's password opens the list in each window, so only the logged user has changed. CAIO
    // must see the original width, which shows that the layout follows the login and not the
    // liberator.
    EXPECT_EQ(g.columnWidth(ColunaDe(g, "EVENTO")), larguraEvento);
    EXPECT_NE(g.horizontalHeader()->visualIndex(ColunaDe(g, "VLRLIBERADO")), 0);
  }
}

}  // namespace
