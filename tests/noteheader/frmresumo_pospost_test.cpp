// The note header after a post (commit, reload, finishing steps), its
// state-driven buttons, cancel, edit conflicts, closing, the trace view and
// the TOP lookup texts, driven offscreen on both engines.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "base/TovQuery.h"
#include "base/servicos/IFrmNotaFinanceiro.h"
#include "base/servicos/IFrmNotaItens.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ResumoTest.h"

namespace frmresumo_pospost_test {

// An item sub-form that refuses to close.
class ItensQueRecusam : public TfrmNotaItens {
 public:
  using TfrmNotaItens::TfrmNotaItens;
  // QWidget::close() returns whether the close event was accepted. Ignoring it here and returning
  // true ends its handling, so closeEvent is not reached and close() gives false.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Close) {
      e->ignore();
      return true;
    }
    return TfrmNotaItens::event(e);
  }
};

// A financial sub-form whose titles cannot follow the header.
class FinanceiroQueFalha : public TfrmNotaFinanceiro {
 public:
  using TfrmNotaFinanceiro::TfrmNotaFinanceiro;
  // Stands in for a step the header runs between the post and its commit, so the exception reaches
  // the header while the post's transaction is still open.
  void AtualizaTitulosCabecalho() override { throw Exception(QStringLiteral("falha nos títulos")); }
};

// Fixture shared by both suites below. It builds a new note ready to post, counts header openings
// in aberturas and reads the database through a second connection.
class HeaderPostingBase : public ResumoTest {
 protected:
  // The two factories outlive a single test. Emptying them here keeps a sub-form replaced by one
  // test, such as the refusing or failing one, out of the next.
  void TearDown() override {
    FabricaNotaItens() = {};
    FabricaNotaFinanceiro() = {};
    ResumoTest::TearDown();
  }
  // Counts the reopenings of the header.
  void ContaAberturas(TfrmResumo& f) {
    // The handler already set is copied and called first, so the form's own work on opening still
    // happens and the counter rises only if that work did not throw. Hooking the same form twice
    // would count each opening twice.
    const db::DataSetEvent antes = f.queTGFCAB->AfterOpen;
    f.queTGFCAB->AfterOpen = [this, antes](db::DataSet& d) {
      if (antes) antes(d);
      ++aberturas;
    };
  }
  // A new P header filled as the posting rules would leave it, in the
  // transaction the post started.
  void PreencheNova(TfrmResumo& f, qint64 nuNota) {
    // The partner is inserted only when missing, because a test may call this helper more than
    // once against the same database, as the freight test does.
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = 3")).toInt() == 0) Parceiro(3);
    // Number 0 opens the header on a row being inserted; the fields below are written into that
    // row.
    f.AbrirNota(0, QLatin1Char('P'));
    db::DataSet& cab = *f.queTGFCAB;
    cab.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    cab.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    cab.FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(10);
    cab.FieldByName(QStringLiteral("DHTIPOPER")).SetValue(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    cab.FieldByName(QStringLiteral("STATUSNOTA")).SetAsString(QStringLiteral("A"));
    cab.FieldByName(QStringLiteral("NUMNOTA")).SetAsInteger(0);
    cab.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(3);
    cab.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("S"));
    cab.FieldByName(QStringLiteral("VLRNOTA")).SetAsFloat(0);
    // These marks put the form in the state its own rules would have reached before the post. With
    // RegrasPostDesligadas on, the values set above are not put through those rules again.
    f.NotaNova = true;
    f.NuNotaLembrado = nuNota;
    f.CabecalhoModificado = true;
    f.RegrasPostDesligadas = true;
    // Started last, so the partner inserted above lies outside it and a rollback of the post
    // leaves that row alone. The form keeps the ticket, and the tests expect it to be invalid once
    // the post has ended either way.
    f.TransacaoDoPost = dm->dba.StartTransaction();
  }
  // Counts over the second connection, which does not see rows still waiting in an open
  // transaction of dm->dba. A count of 1 therefore proves a commit, not merely a write.
  qint64 ContaOutra(const QString& sql) { return Outra()->SelectValue(sql).toLongLong(); }
  int aberturas = 0;
};

class ResumoHeaderPosting : public HeaderPostingBase {};

// ---- after post ---------------------------------------------------------------------------

TEST_P(ResumoHeaderPosting, NovoCabecalhoGravadoEfetivaERecarrega) {
  TOP(10, "P");
  auto p = Cria('P');
  ContaAberturas(*p);
  PreencheNova(*p, 500);
  // PreencheNova has already opened the header once through AbrirNota. Zeroing the counter here
  // leaves only the reload made by the post to be counted.
  aberturas = 0;
  p->queTGFCAB->Post();

  // Committed: another connection sees the note and its first optical step.
  EXPECT_FALSE(dm->dba.InTransaction());
  // The ticket is checked apart from InTransaction: a form still holding a finished ticket could
  // try to end it again.
  EXPECT_FALSE(p->TransacaoDoPost.Valid());
  EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 500")), 1);
  EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFSTA WHERE NUNOTAORIG = 500 AND SEQOTICA = 1")), 1);
  // Reloaded by its number; the new-note mark is gone.
  EXPECT_EQ(aberturas, 1);
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 500);
  EXPECT_EQ(p->ParceiroAtual(), 3);
  EXPECT_FALSE(p->NotaNova);
}

TEST_P(ResumoHeaderPosting, AlteracaoSoRecarregaComRECARRECALCTOT) {
  TOP(10, "P");
  Nota(5, 10, "P");
  // The pass without the setting has to come first, since the setting stays in the database once
  // ParamLogico has written it.
  for (const bool recarrega : {false, true}) {
    SCOPED_TRACE(recarrega);
    if (recarrega) ParamLogico("RECARRECALCTOT", "S");
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    ContaAberturas(*p);
    aberturas = 0;
    // Replaces the remembered number with one that matches no note, so nothing here depends on
    // note 5 already being the remembered one.
    p->NuNotaLembrado = -1;
    p->CabecalhoModificado = true;
    p->queTGFCAB->Edit();
    // Each pass writes a different text, so the stored value checked below can only come from that
    // pass's post.
    p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(recarrega ? QStringLiteral("B") : QStringLiteral("A"));
    p->queTGFCAB->Post();
    EXPECT_EQ(aberturas, recarrega ? 1 : 0);
    EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 5")).toString(),
              recarrega ? QStringLiteral("B") : QStringLiteral("A"));
  }
}

TEST_P(ResumoHeaderPosting, ValorDoCupomFiscalNaoEDigitado) {
  TOP(10, "P");
  Nota(5, 10, "P", {{"SERIENOTA", "CF"}});
  Nota(6, 10, "P", {{"SERIENOTA", "1"}});
  auto p = Cria('P');
  // Both notes go through the same form, the coupon first. Note 6 thus also shows that the lock
  // set on VLRNOTA for note 5 is released for a note of another series.
  for (const qint64 nu : {5, 6}) {
    SCOPED_TRACE(nu);
    p->AbrirNota(nu, QLatin1Char('P'));
    p->AprovandoPedido = true;  // a coupon is stored only while an order is approved
    p->NuNotaLembrado = -1;
    p->CabecalhoModificado = true;
    p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("X"));
    p->queTGFCAB->Post();
    EXPECT_EQ(p->queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).ReadOnly, nu == 5);
  }
}

TEST_P(ResumoHeaderPosting, FinalizacaoRodaAposFalha) {
  // The negotiated freight fails after the commit: the post stays, the error
  // reaches the caller, the finishing steps ran (the load order of a bound
  // route is read-only). A confirmation skips the check.
  Parametro(QStringLiteral("FRETEDESCMAX"), {{"NUMDEC", 10.0}});
  Motor();
  TOP(10, "P");
  // Load order 77 is the one bound to a route. Both notes refer to it, which is what makes
  // ORDEMCARGA read-only when the finishing steps run.
  Insere("TGFORD", {{"CODEMP", 1}, {"ORDEMCARGA", 77}, {"VINCROT", "S"}});
  for (const bool confirmando : {true, false}) {
    SCOPED_TRACE(confirmando);
    // Both passes commit their note, so each needs its own number.
    const qint64 nu = confirmando ? 501 : 500;
    auto p = Cria('P');
    PreencheNova(*p, nu);
    p->Confirmando = confirmando;
    p->queTGFCAB->FieldByName(QStringLiteral("ORDEMCARGA")).SetAsInteger(77);
    // A negotiated 80 against a gross 100 is 20 below, more than the 10 stored in FRETEDESCMAX, so
    // the check refuses unless the note is being confirmed.
    p->queTGFCAB->FieldByName(QStringLiteral("FRETEVLRNEGOC")).SetAsFloat(80);
    p->queTGFCAB->FieldByName(QStringLiteral("FRETEVLRBRUTO")).SetAsFloat(100);
    QString erro;
    try {
      p->queTGFCAB->Post();
    } catch (const Exception& e) {
      erro = e.Message();
    }
    EXPECT_EQ(erro, confirmando ? QString()
                                : QStringLiteral("Vlr Negoc. Frete não possui ocorrência registrada na tela de "
                                                 "acompanhamento."));
    // The count is 1 in both passes: the freight error comes after the commit and cannot undo the
    // note.
    EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = %1").arg(nu)), 1);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_FALSE(p->NotaNova);
    EXPECT_TRUE(p->queTGFCAB->FieldByName(QStringLiteral("ORDEMCARGA")).ReadOnly);
  }
}

TEST_P(ResumoHeaderPosting, PesoDosItensPorSaca) {
  // A note priced per sack weighs its items by their dollar value in sacks;
  // a note without a sack price keeps the weights typed on its items.
  TOP(10, "P");
  Produto(1);
  Nota(5, 10, "P");
  Item(5, 1, 1, 4, 10, {{"VLRUNITDOLAR", 12.5}, {"PESO", 7.5}});
  Item(5, 2, 1, 2, 10, {{"VLRUNITDOLAR", 0.0}, {"PESO", 3.0}});
  const auto peso = [this](int seq) {
    return Valor(QStringLiteral("SELECT PESO FROM TGFITE WHERE NUNOTA = 5 AND SEQUENCIA = %1").arg(seq)).toDouble();
  };
  // Worked for item 1: 4 units at 12.5 dollars are 50 dollars, which at 20 dollars a sack make 2.5
  // sacks. Without the setting a sack weighs 60, giving 150; with 50 it gives 125. Item 2 has no
  // dollar value, so its weight becomes 0. The case without a sack price must stay first, because
  // the later ones overwrite the typed weights 7.5 and 3.
  const struct {
    double saca;
    double pesoSaca;  // 0: the setting is not there
    double peso1, peso2;
  } casos[] = {{0, 0, 7.5, 3.0}, {20, 0, 150.0, 0}, {20, 50, 125.0, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.saca);
    SCOPED_TRACE(c.pesoSaca);
    // Written only for the last case, so the earlier ones run with the setting absent rather than
    // zero.
    if (c.pesoSaca > 0) Parametro(QStringLiteral("DV_PESOSACA"), {{"NUMDEC", c.pesoSaca}});
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    p->NuNotaLembrado = -1;
    p->CabecalhoModificado = true;
    p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("VLRSACADOLAR")).SetAsFloat(c.saca);
    p->queTGFCAB->Post();
    EXPECT_DOUBLE_EQ(peso(1), c.peso1);
    EXPECT_DOUBLE_EQ(peso(2), c.peso2);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(ResumoHeaderPosting, FalhaAntesDoCommitDesfazOPost) {
  // A step before the commit fails: the post's transaction is rolled back,
  // none stays open, the finishing steps still ran.
  FabricaNotaFinanceiro() = [](QObject* dono, db::Field*, db::DataSet*, QWidget*) {
    return new FinanceiroQueFalha(dono);
  };
  TOP(10, "P");
  // The factory is replaced before the form is created, so the form gets the failing sub-form
  // whenever it asks for one.
  auto p = Cria('P');
  PreencheNova(*p, 500);
  EXPECT_THROW(p->queTGFCAB->Post(), Exception);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_FALSE(p->TransacaoDoPost.Valid());
  // The mark is cleared by the finishing steps, so its absence shows that they ran despite the
  // failure.
  EXPECT_FALSE(p->NotaNova);
  // Zero seen from another connection could also mean a row not yet committed. Together with the
  // InTransaction check above it proves the rollback.
  EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 500")), 0);
}

TEST_P(ResumoHeaderPosting, PosPostDesligadoNaoEfetiva) {
  TOP(10, "P");
  auto p = Cria('P');
  PreencheNova(*p, 500);
  p->PosPostDesligado = true;
  p->queTGFCAB->Post();
  // None of the after-post steps ran; the post's transaction was committed.
  EXPECT_TRUE(p->NotaNova);
  // Switching off the after-post steps must not leave the transaction started in PreencheNova
  // hanging, so the commit has to happen without them.
  EXPECT_FALSE(p->TransacaoDoPost.Valid());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 500")), 1);
  // The optical step belongs to the after-post steps; an ordinary post of the same note writes
  // one, as the first test shows.
  EXPECT_EQ(ContaOutra(QStringLiteral("SELECT COUNT(*) FROM TGFSTA WHERE NUNOTAORIG = 500")), 0);
}

// ---- header state ------------------------------------------------------------------------

TEST_P(ResumoHeaderPosting, EstadoDoBotaoConfirmar) {
  TOP(10, "P", {{"COMPLEMENTO", "N"}});
  TOP(11, "P", {{"COMPLEMENTO", "S"}});
  // The buttons are enabled when the status is A and the note has items, or its TOP has
  // COMPLEMENTO S. A confirmed note (L) or one with an empty status disables both, whatever its
  // items.
  const struct {
    const char* nome;
    int top;
    const char* status;  // nullptr: empty
    bool itens;
    const char* aprovado;
    bool confirmar, aprovar;
  } casos[] = {
      {"aberta com itens", 10, "A", true, "N", true, true},
      {"confirmada", 10, "L", true, "N", false, false},
      {"sem status", 10, nullptr, true, "S", false, false},
      {"sem itens, TOP sem complemento", 10, "A", false, "S", false, false},
      {"sem itens, TOP de complemento", 11, "A", false, "N", true, true},
      {"sem itens, complemento confirmado", 11, "L", false, "N", false, false},
  };
  qint64 nu = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nu;
    Nota(nu, c.top, "P", {{"APROVADO", c.aprovado}});
    // NULL has to be written as an SQL literal, while a status letter goes in quotes, hence the
    // two statements.
    if (!c.status) Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = NULL WHERE NUNOTA = %1").arg(nu));
    else Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = '%1' WHERE NUNOTA = %2").arg(QLatin1String(c.status)).arg(nu));
    if (c.itens) Item(nu, 1, 1, 1, 10);
    auto p = Cria('P');
    p->AbrirNota(nu, QLatin1Char('P'));
    // The TOP's version is opened before the state change is handled, because COMPLEMENTO, which
    // decides the cases without items, is read from the TOP.
    p->AbreVersaoTOP();
    p->dsSingleStateChange();
    EXPECT_EQ(p->btnConfirmar->isEnabled(), c.confirmar);
    EXPECT_EQ(p->btnAprovacao->isEnabled(), c.aprovar);
  }
  // Inserting: never.
  auto p = Cria('P');
  // Uses the row being inserted, which has no stored status or items yet.
  p->AbrirNota(0, QLatin1Char('P'));
  p->dsSingleStateChange();
  EXPECT_FALSE(p->btnConfirmar->isEnabled());
}

// ---- cancel, conflicts, closing ----------------------------------------------------------

TEST_P(ResumoHeaderPosting, CancelamentoRegistraOTipo) {
  TOP(10, "P");
  Nota(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(0, QLatin1Char('P'));
  p->queTGFCAB->Cancel();
  EXPECT_TRUE(p->CancelaNovoOuIntacto);  // a new row

  p->AbrirNota(5, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("X"));
  // Without these two conditions the cancel below would be that of an untouched row, and its
  // expected result would be the opposite.
  ASSERT_TRUE(p->queTGFCAB->Modified());
  ASSERT_EQ(p->queTGFCAB->State(), db::DataSetState::Edit);
  p->queTGFCAB->Cancel();
  EXPECT_FALSE(p->CancelaNovoOuIntacto);  // a modified row

  // Edited again without writing a field. The previous cancel left the flag false, so this one
  // must set it back to true.
  p->queTGFCAB->Edit();
  p->queTGFCAB->Cancel();
  EXPECT_TRUE(p->CancelaNovoOuIntacto);  // nothing changed
}

TEST_P(ResumoHeaderPosting, ConflitoDeEdicaoReabreQuieto) {
  TOP(10, "P");
  Nota(5, 10, "P");
  // Only the message text tells a conflict from other errors, so both the Portuguese and the
  // English wording are covered, with an unrelated text as the contrast.
  const struct {
    const char* msg;
    bool trata;
  } casos[] = {{"Não é possível editar pois outro usuário já alterou o registro.", true},
               {"Couldn't perform the edit because another user changed the record.", true},
               {"Outro erro qualquer.", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.msg);
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    ContaAberturas(*p);
    aberturas = 0;
    const Exception erro(QString::fromUtf8(c.msg));
    // The handler is called directly with a made-up error, so no second user is needed. True means
    // the conflict was handled and the header reopened.
    EXPECT_EQ(p->queTGFCABEditError(*p->queTGFCAB, erro), c.trata);
    EXPECT_EQ(aberturas, c.trata ? 1 : 0);
    // The switch starts on and is turned off by the first conflict handled; an unrelated error
    // leaves it on.
    EXPECT_EQ(p->RecarregaEmConflito, !c.trata);
    EXPECT_TRUE(ui_.script.shown.empty());
    // Once switched off, a second conflict goes on as an error.
    if (c.trata) EXPECT_FALSE(p->queTGFCABEditError(*p->queTGFCAB, erro));
  }
}

TEST_P(ResumoHeaderPosting, FecharComSubformQueRecusaNaoPergunta) {
  FabricaNotaItens() = [](TfrmNotaItens::TTipoAba tipo, QWidget* pagina) -> TfrmNotaItens* {
    // Only the products tab refuses to close; the other tabs get the ordinary sub-form.
    if (tipo == TfrmNotaItens::TTipoAba::Produtos) return new ItensQueRecusam(tipo, pagina);
    return new TfrmNotaItens(tipo, pagina);
  };
  TOP(10, "P");
  Nota(5, 10, "P");
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("X"));
  p->show();
  EXPECT_FALSE(p->close());
  // The header has an unsaved change, which would normally raise the question about saving. The
  // sub-form's refusal stops the closing first, so the user is not asked for nothing.
  EXPECT_TRUE(ui_.script.shown.empty()) << ui_.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(p->queTGFCAB->State(), db::DataSetState::Edit);
  EXPECT_TRUE(p->queTGFCAB->Active());
  // Drops the pending change, so the form is not destroyed in the middle of an edit.
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoHeaderPosting, PerguntaAoFechar) {
  TOP(10, "P");
  Nota(5, 10, "P", {{"OBSERVACAO", "ANTES"}});
  // Yes stores the change and closes, No discards it and closes, Cancel keeps the window open with
  // the row still being edited and nothing stored.
  const struct {
    int resposta;
    bool fecha;
    const char* gravado;
    db::DataSetState estado;
  } casos[] = {{ui::mrYes, true, "DEPOIS", db::DataSetState::Browse},
               {ui::mrNo, true, "ANTES", db::DataSetState::Browse},
               {ui::mrCancel, false, "ANTES", db::DataSetState::Edit}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta);
    // The Yes case leaves DEPOIS stored, so the starting text is restored before each pass.
    Exec(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'ANTES' WHERE NUNOTA = 5"));
    auto p = Cria('P');
    p->AbrirNota(5, QLatin1Char('P'));
    p->queTGFCAB->Edit();
    p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("DEPOIS"));
    ui_.script.shown.clear();
    // The answer is queued before the call, because the scripted dialog takes it as soon as the
    // question appears.
    ui_.script.Push(c.resposta);
    EXPECT_EQ(p->FormCloseQuery(), c.fecha);
    ASSERT_EQ(ui_.script.shown.size(), 1u);
    EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Janela Lançamento:\n\rDeseja gravar as alterações ?"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 5")).toString(),
              QLatin1String(c.gravado));
    EXPECT_EQ(p->queTGFCAB->State(), c.estado);
    // Matters for the mrCancel case, which is still editing here; the other two are already back
    // in Browse.
    p->queTGFCAB->Cancel();
  }
  // Not editing: closes without a question.
  auto p = Cria('P');
  p->AbrirNota(5, QLatin1Char('P'));
  ui_.script.shown.clear();
  EXPECT_TRUE(p->FormCloseQuery());
  EXPECT_TRUE(ui_.script.shown.empty());
}

// Supplies the parameters for the suite; the TEST_P bodies above do not run without an
// instantiation.
DV_DB_TEST_SUITE(ResumoHeaderPosting);

// ---- helpers, trace view, TOP lookup texts ----------------------------------------------

class ResumoPosPost : public HeaderPostingBase {};

TEST_P(ResumoPosPost, GravaSemRegrasReligaEmQualquerCaminho) {
  TOP(10, "P");
  Nota(5, 10, "P");
  auto p = Cria('P');
  // Before a note is opened, the header counts as empty and its partner reads as 0 rather than
  // failing.
  EXPECT_TRUE(p->CabecalhoVazio());
  EXPECT_EQ(p->ParceiroAtual(), 0);
  p->AbrirNota(5, QLatin1Char('P'));
  EXPECT_FALSE(p->CabecalhoVazio());
  bool desligadasNoPost = false;
  const db::DataSetEvent antes = p->queTGFCAB->BeforePost;
  // Looks at the flag in the middle of the post, the only moment it should be on. The form's own
  // handler runs first, and the result goes into a local variable by reference, so this handler
  // must not be called after the test ends.
  p->queTGFCAB->BeforePost = [&, antes](db::DataSet& d) {
    if (antes) antes(d);
    desligadasNoPost = p->RegrasPostDesligadas;
  };
  p->queTGFCAB->Edit();
  p->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("X"));
  p->GravaCabecalhoSemRegras();
  EXPECT_TRUE(desligadasNoPost);
  EXPECT_FALSE(p->RegrasPostDesligadas);
  // The post itself remembers the note's number; the test does not set it.
  EXPECT_EQ(p->NuNotaLembrado, 5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 5")).toString(), QStringLiteral("X"));

  // A refused post switches the rules back on too.
  p->queTGFCAB->BeforePost = [](db::DataSet&) { throw Exception(QStringLiteral("recusado")); };
  p->queTGFCAB->Edit();
  // No field was changed, yet the post still reaches BeforePost and is refused there. The flag has
  // to be restored on the exception path too, or later posts would skip the rules.
  EXPECT_THROW(p->GravaCabecalhoSemRegras(), Exception);
  EXPECT_FALSE(p->RegrasPostDesligadas);
  // A refused post leaves the row in edit, so it is cancelled by hand.
  p->queTGFCAB->Cancel();
}

TEST_P(ResumoPosPost, VisaoDeRastro) {
  auto p = Cria('P');
  EXPECT_FALSE(p->VisaoRastro);
  // The list belongs to the class, not to this form. It is filled before the first click, so the
  // silence that follows comes from the view being off, not from an empty list.
  TfrmResumo::ListaRastro() = QStringList{QStringLiteral("linha 1"), QStringLiteral("linha 2")};
  p->labTituloClick();  // off: nothing
  EXPECT_TRUE(ui_.script.shown.empty());
  // A double click toggles the view: on here, off again at the end of the test.
  p->labTituloDblClick();
  p->labTituloClick();
  ASSERT_EQ(ui_.script.shown.size(), 1u);
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("linha 1\nlinha 2"));
  TfrmResumo::ListaRastro().clear();
  p->labTituloClick();  // an empty list shows nothing
  // Still the one message from the earlier click.
  EXPECT_EQ(ui_.script.shown.size(), 1u);
  p->labTituloDblClick();
  EXPECT_FALSE(p->VisaoRastro);
}

TEST_P(ResumoPosPost, TextosDaListaDeTOPs) {
  // ATUALFIN gives Despesas for -1, Receitas for 1 and the bare number for a value without a text,
  // such as 2. TIPATUALFIN is blank when ATUALFIN is 0, even with P stored; otherwise P gives
  // Provisiona and the other letters tried give Inclui. An ATUALEST without a text, such as T, is
  // shown as stored.
  const struct {
    int top;
    int atualFin;
    const char* tipAtualFin;
    const char* atualEst;
    const char* textoFin;
    const char* textoTipo;
    const char* textoEst;
  } casos[] = {{1, 0, "P", "N", "Não atualiza", "", "Não atualiza"},
               {2, -1, "P", "E", "Despesas", "Provisiona", "Entrada"},
               {3, 1, "I", "B", "Receitas", "Inclui", "Baixa"},
               {4, 2, "X", "R", "2", "Inclui", "Reserva"},
               {5, 1, "P", "T", "Receitas", "Provisiona", "T"}};
  for (const auto& c : casos)
    TOP(c.top, "P", {{"ATUALFIN", c.atualFin}, {"TIPATUALFIN", c.tipAtualFin}, {"ATUALEST", c.atualEst}});
  auto p = Cria('P');
  TTovQuery& l = *p->quelSelTOP;
  l.Close();
  // The form's own query object is kept and only its SQL replaced, so the texts come from the
  // form's handling of these fields. ORDER BY matters: the loop below walks rows and cases in
  // step, and the cases are listed by ascending TOP.
  l.SQL = QStringList{QStringLiteral("SELECT CODTIPOPER, ATUALFIN, TIPATUALFIN, ATUALEST FROM TGFTOP ORDER BY CODTIPOPER")};
  l.Open();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.top);
    // Stops at once if there are fewer rows than cases, instead of comparing texts past the end.
    ASSERT_FALSE(l.Eof());
    EXPECT_EQ(l.FieldByName(QStringLiteral("ATUALFIN")).Text(), QString::fromUtf8(c.textoFin));
    EXPECT_EQ(l.FieldByName(QStringLiteral("TIPATUALFIN")).Text(), QString::fromUtf8(c.textoTipo));
    EXPECT_EQ(l.FieldByName(QStringLiteral("ATUALEST")).Text(), QString::fromUtf8(c.textoEst));
    l.Next();
  }
}

DV_DB_TEST_SUITE(ResumoPosPost);

}  // namespace frmresumo_pospost_test
