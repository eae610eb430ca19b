// Address registers of the central data module: numbering and stamping of new
// streets, neighbourhoods and cities, their transactions, refused changes, the
// not-in-list handlers and the city-inclusion dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "base/frmIncCid.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using db::FieldType;

// The helpers seed and read through Db(), a connection apart from dm->dba, on which the module
// writes, so whatever Db() finds has been committed. Inside an open transaction the tests have to
// count through dm->dba instead.
class Enderecos : public DmTSITest {
 protected:
  // The registers are live from the module's creation: no call of
  // AjustaEdicaoEnderecos before the handlers.
  QVariant Valor(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) {
    return Db().SelectValue(sql, p);
  }
  // A null or missing value becomes 0 here, so an absent row and a stored 0 look the same to the
  // caller.
  int Conta(const QString& sql) { return Valor(sql).toInt(); }
  // ultimo is the last code already given, not the next one: with 41 in the counter the next
  // street becomes 42.
  void Contador(const QString& arquivo, int ultimo) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD) VALUES (:ARQUIVO, 1, ' ', :ULTCOD)"),
                 {{QStringLiteral("ARQUIVO"), {arquivo, FieldType::String}},
                  {QStringLiteral("ULTCOD"), {ultimo, FieldType::Integer}}});
  }
  // Plain SQL goes past the dataset handlers: the test picks the code itself, the counter does not
  // move and DTALTER is not filled in.
  void Rua(int cod, const QString& nome) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (:C, :N, 'RUA')"),
                 {{QStringLiteral("C"), {cod, FieldType::Integer}}, {QStringLiteral("N"), {nome, FieldType::String}}});
  }
  // uf is the numeric code of the state, not its letters: 31 is the one that reads as MG in these
  // tests.
  void Cidade(int cod, const QString& nome, int uf) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (:C, :N, :U)"),
                 {{QStringLiteral("C"), {cod, FieldType::Integer}},
                  {QStringLiteral("N"), {nome, FieldType::String}},
                  {QStringLiteral("U"), {uf, FieldType::Integer}}});
  }
  // Goes through the register, so its handlers run on Post. The code is sent as 0 and the
  // counter's next one has to take its place. The query stays on the posted record, where the
  // caller can read the code and the date.
  void InsereRua(const QString& nome) {
    db::Query& q = Q("quedTSIEnd");
    q.Open();
    q.Append();
    q.FieldByName("CODEND").SetAsInteger(0);
    q.FieldByName("TIPO").SetAsString("RUA");
    q.FieldByName("NOMEEND").SetAsString(nome);
    q.Post();
  }
  // The record a lookup combo writes its code to, being edited.
  std::unique_ptr<db::MemoryTable> Combo(const QString& campo) {
    // The record is left in insert state, because the handlers write the code straight into its
    // field. The table must outlive the Field reference that a test takes from it.
    auto t = std::make_unique<db::MemoryTable>();
    t->setObjectName(QStringLiteral("rxmParceiro"));
    t->FieldDefs = {{campo, FieldType::Integer, 0, false}};
    t->Open();
    t->Append();
    return t;
  }
  // The first digit after "=" decides about insertion: "1" keeps it for streets, while "0111"
  // refuses it although the other digits are 1. The list is only text until AjustaEdicaoEnderecos
  // applies it, so that call comes last.
  void SemDireitoDeInclusao() {
    dm->CodUsuLogado = 5;
    dm->ListaAcessos = QStringList{QStringLiteral("TFTSIEND=1"), QStringLiteral("TFTSIBAI=0111"),
                                   QStringLiteral("TFTSICID=0111")};
    dm->AjustaEdicaoEnderecos();
  }
};

TEST_P(Enderecos, RuaNovaRecebeCodigoDoContadorEDataDoServidorEConfirma) {
  Contador(QStringLiteral("TSIEND"), 41);
  // Both bounds are read from the server's clock, like the stamp itself, so a client clock that
  // runs ahead or behind cannot fail the test.
  const TDateTime antes = dm->DataHoraServidor();
  InsereRua(QStringLiteral("DAS FLORES"));
  const TDateTime depois = dm->DataHoraServidor();

  EXPECT_EQ(Q("quedTSIEnd").FieldByName("CODEND").AsInteger(), 42);
  const TDateTime alter = Q("quedTSIEnd").FieldByName("DTALTER").AsDateTime();
  EXPECT_GE(alter, antes);
  EXPECT_LE(alter, depois);
  EXPECT_FALSE(dm->dba.InTransaction());
  // Committed: another connection sees the row and the counter.
  EXPECT_EQ(Valor("SELECT NOMEEND FROM TSIEND WHERE CODEND = 42").toString(), QStringLiteral("DAS FLORES"));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIEND WHERE CODEND = 42 AND DTALTER IS NOT NULL"), 1);
  // The counter has to move in the same commit as the row. Had it stayed at 41, the next street
  // would be given 42 again.
  EXPECT_EQ(Conta("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TSIEND' AND CODEMP = 1"), 42);
}

TEST_P(Enderecos, DentroDeTransacaoAbertaNaoConfirma) {
  db::TransactionTicket tx;
  // Written on the other connection before the transaction starts, so the counter row is already
  // committed and the rollback below leaves it in place.
  Contador(QStringLiteral("TSIEND"), 41);
  tx = dm->dba.StartTransaction();
  InsereRua(QStringLiteral("DAS FLORES"));
  EXPECT_TRUE(dm->dba.InTransaction());
  // Counted on the module's own connection, which sees its uncommitted row. The 1 here and the 0
  // after the rollback show that Post joined the caller's transaction and left the commit to it.
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TSIEND").toInt(), 1);
  dm->dba.Rollback(tx);
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TSIEND").toInt(), 0);

  // With no transaction open the next insert runs and commits its own.
  InsereRua(QStringLiteral("DOS IPES"));
  EXPECT_FALSE(dm->dba.InTransaction());
  // One row and not two: the first street went with the rollback, and reading through Db() shows
  // that the second was committed.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIEND"), 1);
}

TEST_P(Enderecos, TextosObrigatorios) {
  struct Caso {
    const char* dataSet;
    QList<QPair<QString, QString>> valores;
    QString mensagem;
  };
  // Each case leaves one required text blank and fills the others, so just one message can come.
  // No characters, one, two or three blanks all count as missing.
  const std::vector<Caso> casos = {
      {"quedTSIEnd", {{"TIPO", "  "}, {"NOMEEND", "DAS FLORES"}}, "Tipo deve ser informado."},
      {"queTSIEndTrab", {{"TIPO", "AV"}, {"NOMEEND", " "}}, "Nome deve ser informado."},
      {"quedTSIBAI", {{"NOMEBAI", ""}}, "Nome deve ser informado."},
      {"quedTSICid", {{"NOMECID", "   "}, {"UF", "31"}}, "Nome da Cidade deve ser informado."},
  };
  for (const Caso& c : casos) {
    db::Query& q = Q(c.dataSet);
    SCOPED_TRACE(q.Name().toStdString());
    q.Open();
    q.Append();
    for (const auto& [campo, valor] : c.valores) q.FieldByName(campo).SetAsString(valor);
    try {
      q.Post();
      // Reached only if Post did not throw. ADD_FAILURE notes the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "gravou";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
    // A refused Post keeps the record in insert state, so the typed values can be corrected and
    // posted again, and it must not leave a transaction open behind it.
    EXPECT_EQ(q.State(), db::DataSetState::Insert);
    EXPECT_FALSE(dm->dba.InTransaction());
    // Drops the refused record, so that no pending insertion stays in the module's query.
    q.Cancel();
  }
}

TEST_P(Enderecos, AlteracaoEExclusaoRecusadasEmSilencio) {
  Rua(7, QStringLiteral("DAS FLORES"));
  db::Query& q = Q("quedTSIEnd");
  dm->AbreEndereco(q, QStringLiteral("7"));
  // The row must be loaded first: without a current record, a failing Edit or Delete would say
  // nothing about the register's refusal.
  ASSERT_EQ(q.RecordCount(), 1);
  // EAbort stops an operation without a message to the user, which is why the list of shown
  // dialogs must still be empty at the end.
  EXPECT_THROW(q.Edit(), EAbort);
  EXPECT_EQ(q.State(), db::DataSetState::Browse);
  EXPECT_THROW(q.Delete(), EAbort);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIEND WHERE CODEND = 7"), 1);
  EXPECT_TRUE(script.script.shown.empty());
}

TEST_P(Enderecos, AbreEnderecoLigaOCodigoEEvitaReabrir) {
  Rua(7, QStringLiteral("DAS FLORES"));
  Rua(8, QStringLiteral("DOS IPES"));
  dm->PreparaQueriesEndereco();
  db::Query& q = Q("queTSIEND");
  int aberturas = 0;
  // Counts the real openings, which tells a call that finds the query already on its code from one
  // that reads the database again.
  q.BeforeOpen = [&](db::DataSet&) { ++aberturas; };

  dm->AbreEndereco(q, QStringLiteral("7"));
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.FieldByName("NOMEEND").AsString(), QStringLiteral("DAS FLORES"));
  EXPECT_TRUE(q.SQL.contains(QStringLiteral("WHERE CODEND = :CODEND")));
  // The code travels as a bound parameter and never becomes part of the SQL text, so the command
  // stays the same for each street.
  EXPECT_FALSE(q.SQL.join(' ').contains('7'));
  // The same code (also with blanks) does not requery; another one does.
  dm->AbreEndereco(q, QStringLiteral(" 7 "));
  EXPECT_EQ(aberturas, 1);
  dm->AbreEndereco(q, QStringLiteral("8"));
  EXPECT_EQ(aberturas, 2);
  EXPECT_EQ(q.FieldByName("NOMEEND").AsString(), QStringLiteral("DOS IPES"));

  // Empty, zero and anything that is not an integer close the dataset.
  for (const char* codigo : {"", "  ", "0", "abc", "7 OR 1=1", "7'"}) {
    SCOPED_TRACE(codigo);
    // Opened on 8 in each turn, so a closed dataset afterwards is the work of the tested call and
    // not a leftover of the previous turn.
    dm->AbreEndereco(q, QStringLiteral("8"));
    ASSERT_TRUE(q.Active());
    dm->AbreEndereco(q, QString::fromLatin1(codigo));
    EXPECT_FALSE(q.Active());
  }
}

TEST_P(Enderecos, AjustaEdicaoPeloDireitoDeInclusao) {
  for (db::Query* q : {&Q("quedTSIEnd"), &Q("queTSIEND"), &Q("queTSIEndEntrega"), &Q("queTSIEndReceb"), &Q("queTSIEndTrab"),
                       &Q("quedTSIBAI"), &Q("queTSIBaiEntrega"), &Q("queTSIBaiReceb"), &Q("queTSIBaiTrab"), &Q("quedTSICid"),
                       &Q("queTSICidEntrega"), &Q("queTSICidReceb")})
    EXPECT_TRUE(q->RequestLive) << "live when created: " << q->Name().toStdString();
  SemDireitoDeInclusao();  // streets "1", neighbourhoods and cities "0..."
  for (db::Query* q : {&Q("quedTSIEnd"), &Q("queTSIEND"), &Q("queTSIEndEntrega"), &Q("queTSIEndReceb"), &Q("queTSIEndTrab")})
    EXPECT_TRUE(q->RequestLive) << q->Name().toStdString();
  for (db::Query* q : {&Q("quedTSIBAI"), &Q("queTSIBaiEntrega"), &Q("queTSIBaiReceb"), &Q("queTSIBaiTrab"), &Q("quedTSICid"),
                       &Q("queTSICidEntrega"), &Q("queTSICidReceb")})
    EXPECT_FALSE(q->RequestLive) << q->Name().toStdString();
  // A form missing from the list gives a logged user no rights.
  dm->ListaAcessos.clear();
  // Clearing the list changes nothing by itself. Only this call applies it, and then the streets,
  // still live a moment ago, lose insertion too.
  dm->AjustaEdicaoEnderecos();
  EXPECT_FALSE(Q("quedTSIEnd").RequestLive);
}

TEST_P(Enderecos, BairroNotInList) {
  Contador(QStringLiteral("TSIBAI"), 10);
  auto combo = Combo(QStringLiteral("CODBAI"));
  db::Field& campo = combo->FieldByName("CODBAI");

  // No text: code 0, accepted, nothing asked.
  campo.SetAsInteger(3);
  EXPECT_TRUE(dm->BairroNotInList(campo, QStringLiteral("  ")));
  EXPECT_EQ(campo.AsInteger(), 0);
  EXPECT_TRUE(script.script.shown.empty());

  // No: refused, nothing written.
  script.script.Push(ui::mrNo);
  EXPECT_FALSE(dm->BairroNotInList(campo, QStringLiteral("CENTRO")));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Bairro não Cadastrado. Deseja cadastrar?"));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Confirmation);
  EXPECT_EQ(script.script.Last().buttons, ui::mbYes | ui::mbNo);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIBAI"), 0);

  // Yes: the neighbourhood is numbered, committed and chosen.
  script.script.Push(ui::mrYes);
  EXPECT_TRUE(dm->BairroNotInList(campo, QStringLiteral("Centro")));
  // The counter stood at 10, so the new code is 11. The No answer before it used up no number.
  EXPECT_EQ(campo.AsInteger(), 11);
  EXPECT_EQ(Valor("SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = 11").toString(), QStringLiteral("Centro"));
  EXPECT_FALSE(dm->dba.InTransaction());
  // The list query must be open and already hold the new row, or code 11 would have no name to go
  // with it. The name is kept as typed, without a change to upper case.
  ASSERT_TRUE(Q("quelBai").Active());
  EXPECT_TRUE(Q("quelBai").Locate(QStringLiteral("CODBAI"), {11}));
  EXPECT_EQ(Q("quelBai").FieldByName("LOONOME").AsString(), QStringLiteral("Centro"));

  // Without the insert right: the refusal message, nothing asked or written.
  SemDireitoDeInclusao();
  // Emptied so that the count of 1 below covers this call alone and not the two questions asked
  // before.
  script.script.shown.clear();
  EXPECT_FALSE(dm->BairroNotInList(campo, QStringLiteral("VILA NOVA")));
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("ShowMessage"));
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Este Bairro não existe e você não tem autorização para cadastrar Bairros."));
  // The one row is "Centro" from the Yes answer; the refused name added none.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIBAI"), 1);
}

// Without the program's windows (no hook set) nobody can be asked: the
// question counts as No, the city inclusion as cancelled, and nothing is
// shown or written.
TEST_P(Enderecos, SemJanelasRespondeComoServicoAusente) {
  // A default-made struct takes the place of all the hooks at once, so neither the question nor
  // the city inclusion has anything to call.
  dm->Janelas = TJanelasDmTSI{};
  auto bairros = Combo(QStringLiteral("CODBAI"));
  auto cidades = Combo(QStringLiteral("CODCID"));
  EXPECT_FALSE(dm->BairroNotInList(bairros->FieldByName("CODBAI"), QStringLiteral("CENTRO")));
  EXPECT_FALSE(dm->CidadeNotInList(cidades->FieldByName("CODCID"), QStringLiteral("LAVRAS-MG")));
  SemDireitoDeInclusao();
  // The refusal message needs a window as well: without the right the answer is still false, but
  // the text is shown nowhere.
  EXPECT_FALSE(dm->BairroNotInList(bairros->FieldByName("CODBAI"), QStringLiteral("CENTRO")));
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIBAI"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICID"), 0);
}

// ULTCOD and ULTNOTATALAO are both 10, so the next code, 11, would pass the limit. Numbering then
// throws after the Yes answer, with the insertion already begun, and the handler has to undo that
// before the exception leaves it.
TEST_P(Enderecos, FalhaAoNumerarNaoDeixaTransacaoNemRegistroPendente) {
  // A counter at its limit: no code can be given.
  Db().ExecSQL(QStringLiteral(
      "INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('TSIBAI', 1, ' ', 10, 10)"));
  auto combo = Combo(QStringLiteral("CODBAI"));
  db::Field& campo = combo->FieldByName("CODBAI");
  script.script.Push(ui::mrYes);
  EXPECT_ANY_THROW(dm->BairroNotInList(campo, QStringLiteral("CENTRO")));
  EXPECT_FALSE(dm->dba.InTransaction());
  // Back in browse state: the half-made record was dropped, so the next insertion can start from a
  // settled dataset.
  EXPECT_EQ(Q("quedTSIBAI").State(), db::DataSetState::Browse);
  // The code goes into the combo's field only after a successful Post, so a failure leaves it as
  // null as it began.
  EXPECT_TRUE(campo.IsNull());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSIBAI"), 0);
}

TEST_P(Enderecos, CidadeNotInListAbreAInclusaoComNomeEEstado) {
  QStringList chamadas;
  int resposta = 77;
  // Stands in for the dialog and notes what it was asked. resposta is captured by reference, so
  // changing it later changes the hook's answer without setting the hook again.
  dm->Janelas.IncluiCidade = [&](const QString& nome, const QString& uf) {
    // Name and state are joined with a bar, so one text checks both: "NOME-MG" arrives as
    // "NOME|MG" and "NOME" as "NOME|".
    chamadas << nome + QLatin1Char('|') + uf;
    return resposta;
  };
  auto combo = Combo(QStringLiteral("CODCID"));
  db::Field& campo = combo->FieldByName("CODCID");

  script.script.Push(ui::mrYes);
  EXPECT_TRUE(dm->CidadeNotInList(campo, QStringLiteral("NOME-MG")));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Cidade não Cadastrada. Deseja cadastrar?"));
  // The code is taken as the hook returns it. The fake adds no city row, so the handler cannot
  // have looked 77 up in the table.
  EXPECT_EQ(campo.AsInteger(), 77);
  EXPECT_TRUE(Q("quelCID").Active());

  // Without "-" the whole text is the name; a cancelled inclusion refuses.
  resposta = 0;
  script.script.Push(ui::mrYes);
  EXPECT_FALSE(dm->CidadeNotInList(campo, QStringLiteral("NOME")));
  // A refusal leaves the field alone, so it still holds the 77 of the accepted city.
  EXPECT_EQ(campo.AsInteger(), 77);
  EXPECT_EQ(chamadas, (QStringList{"NOME|MG", "NOME|"}));

  // Empty text: 0 and accepted; no right: the refusal message only.
  EXPECT_TRUE(dm->CidadeNotInList(campo, QString()));
  EXPECT_EQ(campo.AsInteger(), 0);
  SemDireitoDeInclusao();
  EXPECT_FALSE(dm->CidadeNotInList(campo, QStringLiteral("NOME-MG")));
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Esta Cidade não existe e você não tem autorização para cadastrar Cidades."));
  // Still two calls: neither the empty text nor the missing right gets as far as the hook.
  EXPECT_EQ(chamadas.size(), 2);
}

TEST_P(Enderecos, DialogoIncluiCidade) {
  // Code 5 goes in before 3, so the lowest code is not the first row inserted. Code 2 is lower
  // still but belongs to state 35, so a search by name alone would wrongly answer 2.
  Cidade(5, QStringLiteral("LAVRAS"), 31);
  Cidade(3, QStringLiteral("LAVRAS"), 31);
  Cidade(2, QStringLiteral("LAVRAS"), 35);
  Contador(QStringLiteral("TSICID"), 20);
  {
    // The dialog is known by its class name too.
    std::unique_ptr<QWidget> porNome(ui::CriaPorNome(QStringLiteral("TfrmIncCid"), nullptr));
    // Made without a parent, so the unique_ptr is its only owner. The cast succeeds only if the
    // registry built this very class.
    EXPECT_NE(qobject_cast<TfrmIncCid*>(porNome.get()), nullptr);
  }
  {
    // An existing city answers its lowest code of that state.
    TfrmIncCid dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Inclusão de Cidades"));
    dlg.Preenche(QStringLiteral("LAVRAS"), QStringLiteral("MG"));
    // The click handler is called without exec(), so no window opens and no event loop blocks the
    // test. result() then tells how the dialog was closed.
    dlg.btnOKClick();
    EXPECT_EQ(dlg.result(), ui::mrOk);
    EXPECT_EQ(dlg.CodCid, 3);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICID"), 3);
  }
  {
    // A new one is appended through the register: numbered and committed.
    TfrmIncCid dlg;
    // The state is typed in lower case and still has to match MG in the list, which gives 31
    // below.
    dlg.Preenche(QStringLiteral("PERDÕES"), QStringLiteral("mg"));
    dlg.btnOKClick();
    EXPECT_EQ(dlg.CodCid, 21);
    EXPECT_EQ(Conta("SELECT UF FROM TSICID WHERE CODCID = 21 AND NOMECID = 'PERDÕES' AND DTALTER IS NOT NULL"), 31);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  {
    // One dialog serves both refusals: after the first it must remain open and usable for the
    // second try.
    TfrmIncCid dlg;
    dlg.Preenche(QStringLiteral("LAVRAS"), QStringLiteral("XX"));
    dlg.btnOKClick();
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Escolha um estado Válido !"));
    EXPECT_NE(dlg.result(), ui::mrOk);
    // The state vanished from the database after the list was read.
    Db().ExecSQL(QStringLiteral("DELETE FROM TSIUFS WHERE UF = 'AC'"));
    // The list was read before the delete, so AC passes the check that stopped XX, and only the
    // lookup in the database finds it gone. This error arrives as an exception and not as a shown
    // message, so its text is fetched with MensagemDe.
    dlg.Preenche(QStringLiteral("RIO BRANCO"), QStringLiteral("AC"));
    EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QStringLiteral("Estado não existe no BD."));
    EXPECT_NE(dlg.result(), ui::mrOk);
    EXPECT_EQ(dlg.CodCid, 0);
  }
}

TEST_P(Enderecos, DialogoIncluiCidadeSemBrancosNasPontas) {
  Cidade(3, QStringLiteral("LAVRAS"), 31);
  Contador(QStringLiteral("TSICID"), 20);
  {
    // Blanks typed after the name still find the city.
    TfrmIncCid dlg;
    // isVisibleTo tells whether the button would show once the dialog does. isVisible would be
    // false for any child of a dialog not yet shown and so prove nothing.
    EXPECT_FALSE(dlg.btnHelp->isVisibleTo(&dlg));
    dlg.Preenche(QStringLiteral("LAVRAS   "), QStringLiteral("MG"));
    dlg.btnOKClick();
    EXPECT_EQ(dlg.CodCid, 3);
  }
  {
    // A new city is stored without them; the edit keeps upper case and 20
    // characters.
    TfrmIncCid dlg;
    dlg.Preenche(QStringLiteral("  nepomuceno  "), QStringLiteral("MG"));
    // The edit changes the case but keeps the blanks, so they are cut only when OK is handled.
    EXPECT_EQ(dlg.ediCidade->text(), QStringLiteral("  NEPOMUCENO  "));
    dlg.btnOKClick();
    EXPECT_EQ(dlg.CodCid, 21);
    // The leading blanks make this check strict, since some databases ignore trailing blanks when
    // they compare with "=".
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICID WHERE CODCID = 21 AND NOMECID = 'NEPOMUCENO'"), 1);
    EXPECT_EQ(dlg.ediCidade->maxLength(), 20);
  }
  // LAVRAS and NEPOMUCENO: the search with trailing blanks found its city and did not add a second
  // one.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM TSICID"), 2);
}

TEST_P(Enderecos, InclusaoPadraoAbreODialogoModal) {
  Cidade(3, QStringLiteral("LAVRAS"), 31);
  auto responde = [](bool ok) {
    // exec() blocks the caller, so the reply is queued beforehand and runs once the dialog's own
    // event loop starts.
    QTimer::singleShot(0, [ok] {
      auto* dlg = qobject_cast<TfrmIncCid*>(QApplication::activeModalWidget());
      // The assertion leaves only this lambda, not the test, and keeps the lines below from using
      // a null dialog.
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->ediCidade->text(), QStringLiteral("LAVRAS"));
      EXPECT_EQ(dlg->looUF->currentText(), QStringLiteral("MG"));
      if (ok) dlg->btnOKClick();
      else dlg->btnCancela->click();
    });
  };
  responde(true);
  // The hook is not replaced here, so this is the module's own default, which returns the code the
  // dialog found.
  EXPECT_EQ(dm->Janelas.IncluiCidade(QStringLiteral("LAVRAS"), QStringLiteral("MG")), 3);
  responde(false);
  // Cancelling gives 0 although LAVRAS exists, the value that CidadeNotInList takes as a refusal.
  EXPECT_EQ(dm->Janelas.IncluiCidade(QStringLiteral("LAVRAS"), QStringLiteral("MG")), 0);
}

TEST_P(Enderecos, ListasDeEnderecoMostramLOONOME) {
  Rua(7, QStringLiteral("DAS FLORES"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIEND (CODEND, NOMEEND) VALUES (8, 'SEM TIPO')"));
  Cidade(3, QStringLiteral("LAVRAS"), 31);
  Q("quelEnd").Open();
  // Opening leaves the query on its first row, whichever that is, so each check first moves to its
  // code.
  ASSERT_TRUE(Q("quelEnd").Locate(QStringLiteral("CODEND"), {7}));
  EXPECT_EQ(Q("quelEnd").FieldByName("LOONOME").AsString(), QStringLiteral("DAS FLORES, RUA"));
  ASSERT_TRUE(Q("quelEnd").Locate(QStringLiteral("CODEND"), {8}));
  // A null TIPO counts as empty text: the name and the ", " remain, where a plain SQL join with
  // null could lose the whole text.
  EXPECT_EQ(Q("quelEnd").FieldByName("LOONOME").AsString(), QStringLiteral("SEM TIPO, "));
  Q("quelCID").Open();
  ASSERT_TRUE(Q("quelCID").Locate(QStringLiteral("CODCID"), {3}));
  // The text is the name, "-" with the state's letters, then the state's full name, both found
  // from the city's UF 31.
  EXPECT_EQ(Q("quelCID").FieldByName("LOONOME").AsString(), QStringLiteral("LAVRAS-MG MINAS GERAIS"));
}

TEST_P(Enderecos, UFEmpresa) {
  Cidade(3, QStringLiteral("LAVRAS"), 31);
  Db().ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 3 WHERE CODEMP = 1"));
  // Goes from the company to its city and on to the city's state: company 1, city 3, state 31.
  EXPECT_EQ(dm->UFEmpresa(1), 31);
  EXPECT_EQ(dm->UFEmpresa(99), 0);
  // Asked again after the miss, so the 0 of company 99 must not stick to later calls.
  EXPECT_EQ(dm->UFEmpresa(1), 31);
}

// A TEST_P body runs only for an instantiated suite, so the fixture needs this line for its tests
// to take place.
DV_DB_TEST_SUITE(Enderecos);

}  // namespace
