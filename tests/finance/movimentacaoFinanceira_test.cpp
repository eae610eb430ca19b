// The financial movement window driven offscreen: the filter bar against
// titles of every kind, the post's checks in their order, the delete's
// checks before its deletes, the column rules, the message that shows one
// title, the note variants and two sessions on one title.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTest>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/dadosforms.h"
#include "base/servicos/IDmTGF.h"
#include "finance/dmTGF.h"
#include "finance/titles/frmMovFinFilho.h"
#include "finance/titles/frmMovFinVariantes.h"
#include "finance/titles/frmPrefFinan.h"
#include "finance/titles/frmSenhaFinanceiro.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"
#include "base/servicos/ExibeOutrosNota.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/DBInsp.h"
#include "base/frmPesq.h"
#include <QDialog>

namespace {

// Fixture for tests that drive the window through its own widgets and datasets and then check the
// database directly. A test inserts its titles first, opens the window with Abre, applies the
// filter bar so the titles are loaded, moves to one with Vai and then edits, posts or deletes
// through dsetSingle. Rows inserted after the filter is applied are not in the list until it is
// applied again. Messages are read through dvtest::MensagemDe, and answers to questions are queued
// in script.script before the action that asks.
class FinanceMovementJanela : public DmTSITest {
 protected:
  // The base fixture goes first because Exec needs the connection in dm. The rows are picked for
  // the rules tested later: partner 5 is active with a valid CPF, 6 is inactive and so refused on
  // a title, and 7 is the other partner for filters and repeated numbers. Operation types 100 and
  // 105 differ in VALNUM, "N" against "5", which decides whether a repeated note number is
  // reported.
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO, CGC_CPF, TIPPESSOA) VALUES (5, 'CLIENTE', 'S', '12345678909', 'F')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (6, 'INATIVO', 'N')");
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (7, 'OUTRO', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, VALNUM) VALUES (100, '2020-01-01 00:00:00', 'I', 'FIN', 'N')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, VALNUM) VALUES (105, '2020-01-01 00:00:00', 'I', 'FIN5', '5')");
    // Today's titles with no dates typed: the window opens on an empty
    // period and every test applies the period it needs.
    dm->SalvarConfiguracao(0, QStringLiteral("FinMov"), {QStringLiteral("TipoVencto=3")});
  }
  // The window is destroyed before the base teardown, while the data module its datasets work on
  // is still there.
  void TearDown() override {
    janela.reset();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { dm->dba.ExecSQL(sql); }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // Reads straight from the database, so an expectation on it proves what was stored and not what
  // the window's dataset holds in memory.
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
  // A title: kind, provision, origin, due date, written off or not.
  void Titulo(qint64 nuFin, int recDesp, const char* provisao = "N", const char* origem = "F", const char* venc = "2026-03-10",
              bool baixado = false, const char* extras = "", const char* valores = "") {
    // %6 takes further column names and %8 their values, so both texts begin with a comma and list
    // the same number of items, as in ", NUMNOTA" with ", 77". %7 is the write-off date or NULL.
    // The title is worth 100, belongs to partner 5 and was negotiated on 1 March 2026, figures
    // that later expectations count on. DHTIPOPER repeats the DHALTER of operation type 100 from
    // SetUp.
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, ORIGEM, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB,"
                        " CODTIPOPER, DHTIPOPER, DHBAIXA%6) VALUES (%1, 1, %2, '%3', '%4', 5, '2026-03-01', '%5', '2026-03-01 00:00:00',"
                        " 100, 100, '2020-01-01 00:00:00', %7%8)")
             .arg(nuFin).arg(recDesp).arg(QLatin1String(provisao), QLatin1String(origem), QLatin1String(venc),
                  QString::fromUtf8(extras), baixado ? QStringLiteral("'2026-03-05 10:00:00'") : QStringLiteral("NULL"),
                  QString::fromUtf8(valores)));
  }
  // The reference is good only until the next Abre or janela.reset(). With a window already open,
  // the new one is built before the assignment destroys the old one, so a test that needs the
  // first closed beforehand resets janela itself.
  TfrmMovFinFilho& Abre() {
    janela = std::make_unique<TfrmMovFin>();
    return *janela->Filho;
  }
  // Collects the numbers into a set, so expectations do not depend on the order of the list. The
  // walk leaves the dataset at its end: call Vai before anything that works on the current title.
  QSet<qint64> Listados(TfrmMovFinFilho& j) {
    QSet<qint64> s;
    db::DataSet& d = *j.dsetSingle;
    for (d.First(); !d.Eof(); d.Next()) s.insert(d.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    return s;
  }
  // Gives false when the title is not among those the filter loaded, which is why callers assert
  // on it: an edit or delete after a failed search would hit another title.
  bool Vai(TfrmMovFinFilho& j, qint64 nuFin) { return j.dsetSingle->Locate(QStringLiteral("NUFIN"), {nuFin}); }
  // Owns the window under test; the references handed out by Abre point into it.
  std::unique_ptr<TfrmMovFin> janela;
};

// A user without a layout of his own sees the title's value and due date
// in a window of 1,280 pixels, the inspector beside the grid.
TEST_P(FinanceMovementJanela, ValorEVencimentoVisiveisSemLayoutProprio) {
  Titulo(1, 1);
  TfrmMovFinFilho& j = Abre();
  janela->resize(1280, 640);
  janela->show();
  // 850 and 430 add up to the 1,280 pixels of the window, so the grid is measured at the width it
  // has with the inspector open.
  j.splInspetor->setSizes({850, 430});
  j.calInicio->setText(QStringLiteral("01/01/2026"));
  j.btnAplicarClick();
  // Lets pending resize and layout events run; the column positions read below would otherwise be
  // those from before the new sizes.
  QCoreApplication::processEvents();
  TTovGrade& g = *j.gri1;
  for (const char* campo : {"DTVENC", "VLRDESDOB"}) {
    // Stays at -1 when no column shows the field, and the assertion then stops the test before the
    // geometry calls get a bad index.
    int coluna = -1;
    for (int c = 0; c < g.Modelo()->columnCount(); ++c)
      if (g.CampoDaColuna(c)->FieldName().compare(QLatin1String(campo), Qt::CaseInsensitive) == 0) coluna = c;
    ASSERT_GE(coluna, 0) << campo;
    EXPECT_FALSE(g.isColumnHidden(coluna)) << campo;
    // The column's right edge has to fall inside the visible area, so a column that is cut off or
    // reached only by scrolling fails.
    EXPECT_LE(g.columnViewportPosition(coluna) + g.columnWidth(coluna), g.viewport()->width()) << campo;
  }
  dvtest::Foto(*janela, "movimentacao_colunas_padrao.png");
}

// Seven titles cover the combinations of kind, provision, origin and write-off, and one table of
// box settings says which of them each filter must bring. The rules of the bar that are not plain
// filtering follow: the box that checks itself, the refused periods, the typing mask and the kept
// preferences.
TEST_P(FinanceMovementJanela, FiltrosDaBarra) {
  Titulo(1, 1);
  Titulo(2, -1);
  Titulo(3, 1, "S");
  Titulo(4, 1, "N", "F", "2026-03-10", true);
  Titulo(5, 1, "S", "E", "2026-03-10", true);  // a note's provision written off: never listed
  // Due far beyond the end date of the other cases, so it appears only when the end is left empty.
  Titulo(6, 1, "N", "F", "2100-01-01");
  Titulo(7, 1, "S", "E", "2026-03-10", false);
  TfrmMovFinFilho& j = Abre();
  j.calInicio->setText(QStringLiteral("01/03/2026"));
  // In "real e provisao", 1, 2, 3 and 7 are pending and due by the end of 2026; 4 and 5 are
  // written off and 6 is due in 2100. "baixados" brings 4 alone although 5 is written off too,
  // because 5 is a provision that came from a note.
  const struct {
    const char* nome;
    bool rec, desp, real, prov, pend, baix;
    const char* fim;
    QSet<qint64> esperados;
  } casos[] = {
      {"receitas reais pendentes", true, false, true, false, true, false, "31/12/2026", {1}},
      {"despesas", false, true, true, false, true, false, "31/12/2026", {2}},
      {"real e provisao", true, true, true, true, true, false, "31/12/2026", {1, 2, 3, 7}},
      {"so provisao", true, true, false, true, true, false, "31/12/2026", {3, 7}},
      {"baixados", true, true, true, true, false, true, "31/12/2026", {4}},
      {"fim vazio le ate 9999", true, false, true, false, true, false, "", {1, 6}},
  };
  // The boxes are set without CaixaClick, so the combination under test reaches the filter as
  // written. btnAplicarClick then reloads the list from the bar.
  for (const auto& c : casos) {
    j.chkReceitas->setChecked(c.rec);
    j.chkDespesas->setChecked(c.desp);
    j.chkReal->setChecked(c.real);
    j.chkProvisao->setChecked(c.prov);
    j.chkPendentes->setChecked(c.pend);
    j.chkBaixados->setChecked(c.baix);
    j.calTermino->setText(QString::fromLatin1(c.fim));
    j.btnAplicarClick();
    EXPECT_EQ(Listados(j), c.esperados) << c.nome;
  }
  // Unchecking "Despesas" with "Receitas" unchecked checks "Receitas".
  j.chkReceitas->setChecked(false);
  j.chkDespesas->setChecked(false);
  // Changing the boxes from code left both off; this call stands for the user's click on
  // "Despesas" and is what applies the rule that one of the two stays checked.
  j.CaixaClick(regrasMovFin::Caixa::Despesas);
  EXPECT_TRUE(j.chkReceitas->isChecked());
  // A partner and a document number narrow the list; an inverted period is
  // refused.
  j.pesParceiro->setText(QStringLiteral("7"));
  j.btnAplicarClick();
  // The titles in this test belong to partner 5, so a search for partner 7 has to come back empty.
  EXPECT_TRUE(Listados(j).isEmpty());
  j.pesParceiro->clear();
  j.calTermino->setText(QStringLiteral("01/01/2026"));
  // The start is still 01/03/2026, so an end of 01/01/2026 comes before it. MensagemDe runs the
  // action and returns the text of the message it ended in.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnAplicarClick(); }), QStringLiteral("Intervalo de Datas Inválido."));
  // The dates take digits in the date's mask: typed over the date shown,
  // "31122026" is 31/12/2026 (not appended to it).
  j.calTermino->setText(QStringLiteral("01/01/2026"));
  // Typing starts at the first digit of a field that is already full, so the new digits have to
  // replace the old ones one by one.
  j.calTermino->setCursorPosition(0);
  QTest::keyClicks(j.calTermino, QStringLiteral("31122026"));
  EXPECT_EQ(j.calTermino->text(), QStringLiteral("31/12/2026"));
  // A due date that is no date is refused, not read as an open period.
  j.calTermino->setText(QStringLiteral("31022027"));
  // The mask shows the eight digits as 31/02/2027, a day February does not have. The message
  // quotes the text as shown, so the user can see what was refused.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnAplicarClick(); }),
            QStringLiteral("Data de vencimento inválida: 31/02/2027"));
  // The boxes are kept as the user's preferences.
  j.calTermino->clear();
  j.chkProvisao->setChecked(true);
  j.CaixaClick(regrasMovFin::Caixa::Provisao);
  j.btnAplicarClick();
  QStringList prefs;
  dm->CarregarConfiguracao(0, QStringLiteral("FinMov"), prefs);
  EXPECT_TRUE(prefs.contains(QStringLiteral("Provisao=S")));
  // Applying typed dates must leave the opening period as the user set it; only the boxes are
  // carried over.
  EXPECT_TRUE(prefs.contains(QStringLiteral("TipoVencto=3")));
  dvtest::Foto(*janela, "movimentacao_financeira.png");
}

// The due-date period a window opens with is the user's preference (the
// interval of "Preferências..."), counted from the server date: a period
// typed and applied serves that window only and is not kept; each user opens
// with his own preference.
TEST_P(FinanceMovementJanela, PeriodoDeAberturaVemDasPreferencias) {
  // Taken from the server because the window counts its opening period from there; the local clock
  // could be on another day.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  const auto texto = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
  // Two days back and five ahead: if the server says 10 March, the window opens on 8 to 15 March.
  dm->SalvarConfiguracao(0, QStringLiteral("FinMov"),
                         {QStringLiteral("TipoVencto=4"), QStringLiteral("Ultimos=2"), QStringLiteral("Proximos=5")});
  {
    // The inner block limits j to the life of the first window, which is closed at its end; the
    // second window is then opened on the preferences as they were left.
    TfrmMovFinFilho& j = Abre();
    EXPECT_EQ(j.calInicio->text(), texto(hoje.addDays(-2)));
    EXPECT_EQ(j.calTermino->text(), texto(hoje.addDays(5)));
    j.calInicio->setText(QStringLiteral("01/01/2020"));
    j.calTermino->clear();
    j.chkBaixados->setChecked(true);
    // The click is reported explicitly because setChecked alone is not the path a user's change
    // takes.
    j.CaixaClick(regrasMovFin::Caixa::Baixados);
    j.btnAplicarClick();
    janela.reset();
  }
  TfrmMovFinFilho& j = Abre();
  EXPECT_TRUE(j.chkBaixados->isChecked());  // the boxes are kept
  EXPECT_EQ(j.calInicio->text(), texto(hoje.addDays(-2)));
  EXPECT_EQ(j.calTermino->text(), texto(hoje.addDays(5)));
  QStringList prefs;
  dm->CarregarConfiguracao(0, QStringLiteral("FinMov"), prefs);
  EXPECT_TRUE(prefs.contains(QStringLiteral("TipoVencto=4")));
  // The typed start was in 2020, so an entry containing that year would mean the period had been
  // saved. The whole list is printed if the check fails.
  EXPECT_TRUE(prefs.filter(QStringLiteral("2020")).isEmpty()) << prefs.join(QLatin1Char(' ')).toStdString();
  janela.reset();
  // A user without preferences opens on today.
  dm->CodUsuLogado = 7;
  TfrmMovFinFilho& outro = Abre();
  EXPECT_EQ(outro.calInicio->text(), texto(hoje));
  EXPECT_EQ(outro.calTermino->text(), texto(hoje));
  EXPECT_FALSE(outro.chkBaixados->isChecked());
  janela.reset();
  // Put back once the window is gone, so the rest of the fixture works as the user it started
  // with.
  dm->CodUsuLogado = 0;
}

// The write-off button depends on two things: whether a write-off window class is registered, and
// which title is current. Title 1 is real and title 3 a provision, so the same registration gives
// an enabled button on one and a disabled button on the other.
TEST_P(FinanceMovementJanela, BotaoBaixaEDireitos) {
  Titulo(1, 1);
  Titulo(3, 1, "S");
  TfrmMovFinFilho& j = Abre();
  // Without this box title 3 would not be loaded and the search for it below would fail.
  j.chkProvisao->setChecked(true);
  j.btnAplicarClick();
  // The write-off window is not in this installation: off, saying why.
  ASSERT_TRUE(Vai(j, 1));
  EXPECT_EQ(j.btnBaixa->text(), QStringLiteral("&Baixa"));
  EXPECT_FALSE(j.btnBaixa->isEnabled());
  EXPECT_FALSE(j.btnBaixa->toolTip().isEmpty());
  // A plain widget is enough, since the button only has to find a class under that name; the
  // window it creates is not opened here.
  ui::RegistraClasse(TfrmMovFinFilho::ClasseBaixa(), [](QWidget* p) -> QWidget* { return new QWidget(p); });
  // Registering a class does not move the current row, so the button is told to look again.
  j.AtualizaBotaoBaixa();
  EXPECT_TRUE(j.btnBaixa->isEnabled());
  ASSERT_TRUE(Vai(j, 3));
  EXPECT_FALSE(j.btnBaixa->isEnabled());
  // The handler is called directly, past the disabled button, to show that it refuses a provision
  // by itself.
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnBaixaClick(); }), QStringLiteral("Provisões não podem ser baixadas."));
  // The registration does not go away with the window. Left in place, it would break the next run
  // of this test, which expects the button off at the start.
  ui::RemoveClasse(TfrmMovFinFilho::ClasseBaixa());
}

// Walks through the checks a post makes, from the reserved "ZZ" to the repeated note number. A
// refused post leaves the record in edit, so the test either corrects the value and posts again or
// cancels before moving to another title.
TEST_P(FinanceMovementJanela, ChecagensDoPostEmOrdem) {
  // "ZZ" in DESDOBDUPL together with a NUMDUPL makes this title an advance; its TIPMULTA of "1" is
  // what the edit below tries to change.
  Titulo(10, 1, "N", "F", "2026-03-10", false, ", DESDOBDUPL, NUMDUPL, TIPMULTA, VLRMULTA", ", 'ZZ', 1, '1', 5");
  // The three fines are 6, 2 and 2, which puts the limit of what can be forgiven at 10.00.
  Titulo(11, 1, "N", "F", "2026-03-10", false, ", VLRMULTA, VLRMULTAEMBUT, VLRMULTANEGOC", ", 6, 2, 2");
  Titulo(12, 1, "S");
  Titulo(13, 1, "N", "F", "2026-03-10", false, ", NUMNOTA", ", 77");
  // Titulo writes partner 5, so the owner of note number 77 is changed afterwards; the repeated
  // number must belong to another partner.
  Exec("UPDATE TGFFIN SET CODPARC = 7 WHERE NUFIN = 13");
  TfrmMovFinFilho& j = Abre();
  j.chkProvisao->setChecked(true);
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  // Looks the field up on the current record at every use, so the same lambda serves after the
  // test moves, appends or cancels.
  auto campo = [&d](const char* n) -> db::Field& { return d.FieldByName(QLatin1String(n)); };
  // A new advance: the "ZZ" message comes first.
  d.Append();
  // The other fields get usable values, so that "ZZ" is what the post objects to.
  campo("CODEMP").SetValue(1);
  campo("CODPARC").SetValue(5);
  campo("CODTIPOPER").SetValue(100);
  campo("VLRDESDOB").SetValue(50);
  campo("DTVENC").SetValue(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
  campo("DESDOBDUPL").SetValue(QStringLiteral("ZZ"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Post(); }),
            QStringLiteral("Desdobramento de Duplicata igual a \"ZZ\" reservado para Adiantamento/Empréstimo."));
  // Drops the pending insert; the search that follows has to start from a dataset that is not
  // being edited.
  d.Cancel();
  // An advance whose kind of fine changed.
  ASSERT_TRUE(Vai(j, 10));
  d.Edit();
  campo("TIPMULTA").SetValue(QStringLiteral("2"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Post(); }), QStringLiteral("Juros/Multas não podem ser alterados p/Adiantamento/Empréstimo."));
  // Typing the value of an advance is refused by its column.
  EXPECT_EQ(dvtest::MensagemDe([&] { campo("VLRDESDOB").SetText(QStringLiteral("5")); }),
            QStringLiteral("Não pode alterar Valor do Desdobramento de Adiantamento/Empréstimo."));
  d.Cancel();
  // Forgiven fine up to the sum of the title's fines, in cents.
  ASSERT_TRUE(Vai(j, 11));
  d.Edit();
  // One cent above 6 + 2 + 2 = 10.00. The same record then passes with exactly 10.00, so the limit
  // itself is allowed.
  campo("VLRMULTALIB").SetValue(10.01);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Post(); }),
            QStringLiteral("Valor do Perdão de Multa não pode ser maior que a soma das multas do título."));
  campo("VLRMULTALIB").SetValue(10.00);
  // A receivable's cheque marking other than B and I is stored as I.
  campo("TIPMARCCHEQ").SetValue(QStringLiteral("A"));
  d.Post();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRMULTALIB FROM TGFFIN WHERE NUFIN = 11")).toDouble(), 10.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPMARCCHEQ FROM TGFFIN WHERE NUFIN = 11")).toString(), QStringLiteral("I"));
  // A provisional title forgives nothing.
  ASSERT_TRUE(Vai(j, 12));
  d.Edit();
  campo("VLRJUROLIB").SetValue(0.01);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Post(); }), QStringLiteral("Valor do Perdão de Juros deve ser igual a zero."));
  d.Cancel();
  // VALNUM "5": a number another partner used is only reported.
  d.Append();
  campo("CODEMP").SetValue(1);
  campo("CODPARC").SetValue(5);
  // Type 105 carries VALNUM "5", and 77 is the number title 13 of partner 7 already uses.
  campo("CODTIPOPER").SetValue(105);
  campo("NUMNOTA").SetValue(77);
  campo("VLRDESDOB").SetValue(30);
  campo("DTVENC").SetValue(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
  // Empties the record of messages, so that the one read below can only come from this post.
  script.script.shown.clear();
  d.Post();
  ASSERT_FALSE(script.script.shown.empty());
  // The date quoted is the negotiation date of title 13, written by Titulo. The post still goes
  // through, as the new NUFIN shows.
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Já existe um lançamento com este número no dia 01/03/2026."));
  const qint64 novo = campo("NUFIN").AsInteger();
  EXPECT_GT(novo, 0);
  // Three defaults read as one text: origin "F", cheque marking "I" and provision "N" join into
  // "FIN". The test filled in none of them.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ORIGEM || TIPMARCCHEQ || PROVISAO FROM TGFFIN WHERE NUFIN = %1").arg(novo)).toString(),
            QStringLiteral("FIN"));
  // A post ends the transaction it works in, also after the refusals above.
  EXPECT_FALSE(dm->dba.InTransaction());
}

// The rules of single columns: what they show for a payable and a receivable, and what they refuse
// as soon as a value is assigned, before any post.
TEST_P(FinanceMovementJanela, RegrasDasColunas) {
  Titulo(20, -1, "N", "F", "2026-03-10", true);
  Titulo(21, 1);
  TfrmMovFinFilho& j = Abre();
  j.chkBaixados->setChecked(true);
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  auto campo = [&d](const char* n) -> db::Field& { return d.FieldByName(QLatin1String(n)); };
  ASSERT_TRUE(Vai(j, 20));
  // Titulo leaves the cheque marking unset, so both titles hold the column's default. The text
  // differs by kind: here a payable, further down receivable 21 with "Sem emitir cheque".
  EXPECT_EQ(campo("TIPMARCCHEQ").DisplayText(), QStringLiteral("Nominal ao fornecedor"));
  // The partner row holds eleven bare digits; the mask is added for display only.
  EXPECT_EQ(campo("CGC_CPF").DisplayText(), QStringLiteral("123.456.789-09"));
  EXPECT_EQ(j.btnBaixa->text(), QStringLiteral("E&storno"));
  d.Edit();
  // The assignment itself is refused, so the user learns it on leaving the column and not at the
  // post. The column is named by its label.
  EXPECT_EQ(dvtest::MensagemDe([&] { campo("DTNEG").SetValue(QDateTime(QDate(2026, 2, 1), QTime(0, 0))); }),
            QStringLiteral("A coluna \"Dt.Negociação (*)\" não pode ser alterada em títulos baixados."));
  d.Cancel();
  ASSERT_TRUE(Vai(j, 21));
  EXPECT_EQ(campo("TIPMARCCHEQ").DisplayText(), QStringLiteral("Sem emitir cheque"));
  d.Edit();
  EXPECT_EQ(dvtest::MensagemDe([&] { campo("CODPARC").SetValue(6); }), QStringLiteral("Parceiro inativo."));
  campo("CODPARC").SetValue(5);
  // Typed text with a decimal comma. The value is kept to five decimals, so 1,234567 is stored as
  // 1.23457.
  campo("VLRMOEDA").SetText(QStringLiteral("1,234567"));
  campo("HISTORICO").SetValue(QStringLiteral("ALTERADO"));
  d.Post();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRMOEDA FROM TGFFIN WHERE NUFIN = 21")).toDouble(), 1.23457);
  EXPECT_EQ(Valor(QStringLiteral("SELECT HISTORICO FROM TGFFIN WHERE NUFIN = 21")).toString(), QStringLiteral("ALTERADO"));
}

// Deleting one title may take others with it, so the refusals must all come before the first row
// goes. The test counts the whole group after a refusal to prove nothing was removed, and again
// after the accepted delete.
TEST_P(FinanceMovementJanela, ExclusaoChecaTudoAntes) {
  // An apportionment of payable 30 over receivables 31 and 32.
  Titulo(30, -1);
  Titulo(31, 1);
  Titulo(32, 1);
  for (auto [nuFin, rd] : {std::pair{30, -1}, std::pair{31, 1}, std::pair{32, 1}})
    Exec(QStringLiteral("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP) VALUES (1, %1, %2)").arg(nuFin).arg(rd));
  // A cheque return's receivable 40 (cheque of title 41, expense 42).
  Titulo(40, 1);
  Titulo(41, 1, "N", "F", "2026-03-10", true);
  Titulo(42, -1, "N", "F", "2026-03-10", true);
  // The return ties the cheque's title 41, expense 42 and receivable 40 together and carries title
  // type 3, which reappears on title 41 when the return is undone.
  Exec("INSERT INTO TGFMDC (NUDEV, NUFINORIG, NUFINDESP, NUFINREC, CODTIPTIT) VALUES (1, 41, 42, 40, 3)");
  TfrmMovFinFilho& j = Abre();
  // Titles 41 and 42 are written off; 41 has to be listed for the last check of this test.
  j.chkBaixados->setChecked(true);
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  auto conta = [this](const char* onde) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE %1").arg(QLatin1String(onde))).toInt();
  };
  // A receivable of the group is refused here.
  ASSERT_TRUE(Vai(j, 31));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }),
            QStringLiteral("Este lançamento pertence a um Rateio de Valor por Parceiros.\rNão pode ser excluído nesta tela."));
  // A refusal at the rights step leaves the group's receivables in place.
  j.SetPodeExcluir(false);
  ASSERT_TRUE(Vai(j, 30));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }), QStringLiteral("Exclusão proibida pelo controle de acesso."));
  // All three still exist, so the right is checked before the receivables are deleted and not
  // after.
  EXPECT_EQ(conta("NUFIN IN (30, 31, 32)"), 3);
  // The payable takes its open receivables with it.
  j.SetPodeExcluir(true);
  ASSERT_TRUE(Vai(j, 30));
  d.Delete();
  EXPECT_EQ(conta("NUFIN IN (30, 31, 32)"), 0);
  // Deleted titles leave a copy in TGFFIN_EXC, also those that went along with the payable.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN_EXC WHERE NUFIN IN (30, 31, 32)")).toInt(), 3);
  // The cheque return answered No: nothing goes.
  ASSERT_TRUE(Vai(j, 40));
  // The answer is queued first because the question comes up inside Delete, which waits for it.
  script.script.Push(ui::mrNo);
  // An empty text means the delete stopped without an error message: the user said No and needs no
  // further notice.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }), QString());
  EXPECT_EQ(conta("NUFIN IN (40, 41, 42)"), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMDC")).toInt(), 1);
  // Yes: the receivable, the expense and the return go; the cheque's title
  // loses its return.
  ASSERT_TRUE(Vai(j, 40));
  script.script.Push(ui::mrYes);
  d.Delete();
  EXPECT_EQ(conta("NUFIN IN (40, 42)"), 0);
  // Title 41 was inserted without a type; the 3 comes from the return's own row, so it has to be
  // read before that row is deleted.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COALESCE(CODTIPTIT, 0) FROM TGFFIN WHERE NUFIN = 41")).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFMDC")).toInt(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  // A written-off title is refused before anything.
  ASSERT_TRUE(Vai(j, 41));
  // No answer is queued here: a written-off title is refused without a question.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }), QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
}

// A payable passed on to others takes the titles created from it when it is deleted. One of them
// already written off blocks the whole delete; otherwise the user is shown the list and asked
// once.
TEST_P(FinanceMovementJanela, ExclusaoLevaTitulosDoRepasse) {
  RegistraDmTGF();
  // Payable 50 passed on as receivable 51 and payable 52; payable 60 as
  // receivable 61, already written off.
  Titulo(50, -1);
  Titulo(51, 1);
  Titulo(52, -1);
  Titulo(60, -1);
  Titulo(61, 1, "N", "F", "2026-03-10", true);
  Exec("INSERT INTO TGFFRP (NUFINORIG, NUFINREC, NUFINDESP) VALUES (50, 51, 52)");
  // Zero in NUFINDESP: payable 60 was passed on as a receivable only, so the list for it has the
  // single title 61.
  Exec("INSERT INTO TGFFRP (NUFINORIG, NUFINREC, NUFINDESP) VALUES (60, 61, 0)");
  // Asked from receivable 51, the list gives both titles made from payable 50 and leaves out 50
  // itself.
  EXPECT_EQ(dmTGF().ListaTitulosRepasse(51), (QStringList{"51", "52"}));
  TfrmMovFinFilho& j = Abre();
  j.chkReceitas->setChecked(true);
  j.chkDespesas->setChecked(true);
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  auto conta = [this](const char* sql) { return Valor(QString::fromUtf8(sql)).toInt(); };
  ASSERT_TRUE(Vai(j, 60));
  // The message names title 61, the one to reverse first, and not title 60 on which the delete was
  // tried.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }), QStringLiteral("Financeiro 61 baixado, estorne-o primeiro."));
  ASSERT_TRUE(Vai(j, 50));
  script.script.shown.clear();
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { d.Delete(); }), QString());
  ASSERT_FALSE(script.script.shown.empty());
  // The question counts and names only the titles that go along, 51 and 52; title 50 is the one
  // being deleted.
  EXPECT_EQ(script.script.shown.front().text,
            QStringLiteral("Este título foi criado pelo \"Rateio para BPO\" e para ser excluído, excluirá 2 títulos.\nConfirma a "
                           "exclusão?\n51, 52"));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (50, 51, 52)"), 3);
  ASSERT_TRUE(Vai(j, 50));
  script.script.Push(ui::mrYes);
  d.Delete();
  EXPECT_EQ(conta("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN IN (50, 51, 52)"), 0);
  // The link row goes with its titles, so no pass-on is left pointing at numbers that are gone.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM TGFFRP WHERE NUFINORIG = 50"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM TGFFIN_EXC WHERE NUFIN IN (50, 51, 52)"), 3);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(FinanceMovementJanela, DireitoDeBaixaDoUsuario) {
  // Without a registered class the button is off whatever the user's right, and the test would
  // prove nothing.
  ui::RegistraClasse(TfrmMovFinFilho::ClasseBaixa(), [](QWidget* p) -> QWidget* { return new QWidget(p); });
  Titulo(1, 1);
  // Opens a new window for each question, so the answer reflects the user's row as it stands then
  // and not what an earlier window had read.
  auto habilitado = [this] {
    TfrmMovFinFilho& j = Abre();
    EXPECT_TRUE(Vai(j, 1));
    j.AtualizaBotaoBaixa();
    return j.btnBaixa->isEnabled();
  };
  // No user row: the special right decides.
  EXPECT_TRUE(habilitado());
  // Title 1 is a receivable, so BAIXAREC "N" turns the button off; the "S" in BAIXADESP concerns
  // payables and must not help.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, BAIXAREC, BAIXADESP) VALUES (:U, 'OPERADOR', 'x', 'N', 'S')"),
                  {{QStringLiteral("U"), {static_cast<qint64>(dm->CodUsuLogado)}}});
  EXPECT_FALSE(habilitado());
  // A null written by another tool on a database without the column's
  // constraint reads as no choice of the user's: the special right decides.
  if (dm->dba.GetEngine() == db::Engine::PostgreSQL) {
    // The constraint has to go first or the update to null would be refused by the database.
    Exec("ALTER TABLE TSIUSU ALTER COLUMN BAIXAREC DROP NOT NULL");
    Exec("UPDATE TSIUSU SET BAIXAREC = NULL");
    EXPECT_TRUE(habilitado());
  }
  ui::RemoveClasse(TfrmMovFinFilho::ClasseBaixa());
}

// Another window can ask this one to show a title by message. Title 51 is a payable due in 2030,
// and the message has to bring it alone, whatever the filter bar holds.
TEST_P(FinanceMovementJanela, MensagemExibeTitulo) {
  Titulo(50, 1);
  Titulo(51, -1, "N", "F", "2030-01-01");
  Abre();
  // As the partner card sends it: the window found by its class name.
  QWidget* w = ProcuraFormAberto(QStringLiteral("TfrmMovFin"));
  ASSERT_EQ(w, janela.get());
  // The last argument carries the NUFIN; a true result means the window handled the message.
  EXPECT_TRUE(ui::EnviaMensagem(w, ui::MSG_EXIBE_TITULO, 0, 51));
  EXPECT_EQ(Listados(*janela->Filho), (QSet<qint64>{51}));
}

// The note header has its own transaction open while it calls the two services. Both dialogs must
// save their titles inside it and leave the commit to the header, so the database is checked after
// cabecalho.Commit().
TEST_P(FinanceMovementJanela, VariantesDaNota) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (9, 'TRANSPORTADORA', 'S')");
  // Through the services the note header calls, inside the header's
  // transaction: the variants write in a savepoint and never commit.
  RegistraVariantesMovFin();
  db::Transaction cabecalho(dm->dba);
  // Set up before the call, because ExibeOutrosNota blocks until its dialog closes. The handler
  // fills in the due date, takes the picture and confirms; the returned object is kept so that it
  // lasts until then.
  auto outros = dvtest::QuandoModal<QDialog>([](QDialog& d) {
    auto* o = d.findChild<TfrmMovFinOutros*>();
    o->dsetSingle->FieldByName(QStringLiteral("DTVENC")).SetValue(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    dvtest::Foto(d, "movimentacao_outros.png");
    d.findChild<QPushButton*>(QStringLiteral("btnConfirma"))->click();
  });
  EXPECT_TRUE(RegistroExibeOutrosNota::Instancia().ExibeOutrosNota(1, 9, 12.5, 900));
  TExibeFreteNota::TFrete frete;
  frete.CodEmp = 1;
  frete.CodParcTransp = 9;
  frete.NuNota = 900;
  frete.NumDupl = 123;
  // 24 of tax on a base of 200 is 12 %. The rate is not passed in, so the ALIQICMS of 12.0 checked
  // below has to be worked out from these two.
  frete.Valor = 200;
  frete.BaseIcms = 200;
  frete.ValorIcms = 24;
  frete.DtVenc = QDate(2026, 4, 10);
  frete.DtEntSai = QDate(2026, 3, 2);
  frete.DtNeg = QDate(2026, 3, 1);
  auto fretes = dvtest::QuandoModal<QDialog>([](QDialog& d) {
    dvtest::Foto(d, "movimentacao_frete.png");
    d.findChild<QPushButton*>(QStringLiteral("btnConfirma"))->click();
  });
  EXPECT_TRUE(RegistroExibeFreteNota::Instancia().ExibeFreteNota(frete));
  // Still open after both dialogs were confirmed: neither of them committed the header's work.
  EXPECT_TRUE(dm->dba.InTransaction());
  cabecalho.Commit();
  // Origin "E", instalment "K" and kind -1 read together as "EK-1": a payable that belongs to the
  // note.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ORIGEM || DESDOBDUPL || RECDESP FROM TGFFIN WHERE NUNOTA = 900 AND DESDOBDUPL = 'K'"))
                .toString(),
            QStringLiteral("EK-1"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ALIQICMS FROM TGFFIN WHERE NUNOTA = 900 AND DESDOBDUPL = 'F'")).toDouble(), 12.0);
  // The other-expense title of the note may be deleted in its window.
  TfrmMovFinOutros o;
  o.Prepara(1, 9, 0, 900);
  o.dsetSingle->Delete();
  // The note had two titles, "K" for the other expense and "F" for the freight; the freight title
  // remains.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUNOTA = 900")).toInt(), 1);
  // Empty services take the place of the ones registered above, so later tests do not reach these
  // dialogs.
  RegistroExibeOutrosNota::Registra({});
  RegistroExibeFreteNota::Registra({});
}

// A contact entered with code 0 gets the next free code of its partner, and its CPF is checked
// before it is saved.
TEST_P(FinanceMovementJanela, ContatoNovoTomaProximoCodigo) {
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (5, 3, 'ANA', 'S')");
  Titulo(60, 1);
  TfrmMovFinFilho& j = Abre();
  db::Query& c = *j.queTGFCTT;
  // The query is bound to one partner, so the parameter is set before Open.
  c.ParamByName(QStringLiteral("CODPARC")).SetValue(5);
  c.Open();
  c.Append();
  c.FieldByName(QStringLiteral("CODPARC")).SetValue(5);
  // Zero asks for a code. Partner 5 already has contact 3, so BETO becomes 4.
  c.FieldByName(QStringLiteral("CODCONTATO")).SetValue(0);
  c.FieldByName(QStringLiteral("NOMECONTATO")).SetValue(QStringLiteral("BETO"));
  c.FieldByName(QStringLiteral("ATIVO")).SetValue(QStringLiteral("S"));
  // The CPF for 123.456.789 ends in 09, so 00 fails the check digits. The corrected number is
  // given without punctuation and the same pending record is posted again.
  c.FieldByName(QStringLiteral("CPF")).SetValue(QStringLiteral("123.456.789-00"));
  EXPECT_EQ(dvtest::MensagemDe([&] { c.Post(); }), QStringLiteral("CNPJ/CPF inválido!"));
  c.FieldByName(QStringLiteral("CPF")).SetValue(QStringLiteral("12345678909"));
  c.Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCONTATO FROM TGFCTT WHERE NOMECONTATO = 'BETO'")).toInt(), 4);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Nothing is compared here: the test passes when the three dialogs can be built, loaded and
// pictured without an error.
TEST_P(FinanceMovementJanela, FotosDosDialogos) {
  TfrmPrefFinan p;
  p.Carrega(QStringLiteral("FinMov"));
  dvtest::Foto(p, "preferencias_financeiro.png");
  TfrmSenhaFinanceiro s;
  dvtest::Foto(s, "senha_financeiro.png");
  TfrmSenhaConferenteJanela c;
  dvtest::Foto(c, "senha_conferente.png");
  SUCCEED();
}

// The columns that show a title in its foreign currency exist only when the MOSTRAVLRMOEDA setting
// is on. The test covers where the quote comes from, what is worked out from it, and when a quote
// is stored or merely shown, along with an extra column added to the title table.
TEST_P(FinanceMovementJanela, ColunasDaMoeda) {
  // The currency's quotes: before, at and after the negotiation date (1 March
  // 2026) and one dated after today, which today's value never takes.
  for (const char* cot : {"'2026-02-20', 5", "'2026-03-05', 4", "'2100-01-01', 9"})
    Exec(QStringLiteral("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO) VALUES (2, %1)").arg(QLatin1String(cot)));
  // A VLRMOEDA of 0 means that no quote was stored; 81 has one of its own, 82 is written off and
  // 83 has no currency.
  Titulo(80, 1, "N", "F", "2026-03-10", false, ", CODMOEDA, VLRMOEDA", ", 2, 0");
  Titulo(81, 1, "N", "F", "2026-03-10", false, ", CODMOEDA, VLRMOEDA", ", 2, 6.25");
  Titulo(82, 1, "N", "F", "2026-03-10", true, ", CODMOEDA, VLRMOEDA", ", 2, 0");
  Titulo(83, 1);
  // Without the setting the three columns are not there.
  {
    TfrmMovFinFilho& j = Abre();
    j.btnAplicarClick();
    EXPECT_EQ(j.dsetSingle->FindField(QStringLiteral("VLRMOEDAATUAL")), nullptr);
    EXPECT_EQ(j.dsetSingle->FindField(QStringLiteral("VLRDESDOBMOEDA")), nullptr);
  }
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('MOSTRAVLRMOEDA', 0, 'L', 'S')");
  Exec("ALTER TABLE TGFFIN ADD AD_REFMOEDA VARCHAR(20)");
  // The catalogue keeps table structures in memory; without this the window would open without
  // knowing the new column.
  dm->dba.Catalog().Invalidate();
  TfrmMovFinFilho& j = Abre();
  j.chkBaixados->setChecked(true);
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  auto num = [&d](const char* c) { return QString::number(d.FieldByName(QLatin1String(c)).AsFloat(), 'f', 2); };
  // Title 80: on 1 March the latest quote is that of 20 February, 5, so 100 / 5 = 20.00; today's
  // quote is 4, and 20 x 4 = 80.00. Title 81 uses its own quote: 100 / 6.25 = 16.00 and 16 x 4 =
  // 64.00. The quote of 9 dated 2100 must not show up in either.
  const struct {
    qint64 nuFin;
    const char *moeda, *desdobMoeda, *atual, *desdobAtual;
  } casos[] = {
      {80, "5.00", "20.00", "4.00", "80.00"},   // no quote stored: the one of DTNEG
      {81, "6.25", "16.00", "4.00", "64.00"},   // the stored quote
      {82, "5.00", "20.00", "0.00", "0.00"},    // written off: no value today
      {83, "0.00", "0.00", "0.00", "0.00"},     // no currency
  };
  for (const auto& c : casos) {
    ASSERT_TRUE(Vai(j, c.nuFin));
    EXPECT_EQ(num("VLRMOEDA"), QLatin1String(c.moeda)) << c.nuFin;
    EXPECT_EQ(num("VLRDESDOBMOEDA"), QLatin1String(c.desdobMoeda)) << c.nuFin;
    EXPECT_EQ(num("VLRMOEDAATUAL"), QLatin1String(c.atual)) << c.nuFin;
    EXPECT_EQ(num("VLRDESDOBMOEDAATUAL"), QLatin1String(c.desdobAtual)) << c.nuFin;
  }
  EXPECT_EQ(d.FieldByName(QStringLiteral("VLRMOEDAATUAL")).DisplayLabel, QStringLiteral("Cotação Atual"));
  janela->resize(1280, 640);
  j.splInspetor->setSizes({850, 430});
  ASSERT_TRUE(Vai(j, 80));
  dvtest::Foto(*janela, "movimentacao_moeda.png");
  // A quote read, not typed, is not written back by a change of the title.
  ASSERT_TRUE(Vai(j, 80));
  d.Edit();
  d.FieldByName(QStringLiteral("HISTORICO")).SetValue(QStringLiteral("SEM MOEDA DIGITADA"));
  d.Post();
  // The window showed 5.00, but that was only looked up. Storing it would turn a displayed quote
  // into one agreed for the title.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRMOEDA FROM TGFFIN WHERE NUFIN = 80")).toDouble(), 0.0);
  // Choosing the currency takes the quote of DTNEG and the value in it; the
  // quote is stored; an extra column typed goes with the change.
  ASSERT_TRUE(Vai(j, 83));
  d.Edit();
  d.FieldByName(QStringLiteral("CODMOEDA")).SetValue(2);
  // Both figures follow at once from choosing the currency, before the post: the quote of 5 and
  // 100 / 5 = 20.
  EXPECT_EQ(num("VLRMOEDA"), QStringLiteral("5.00"));
  EXPECT_EQ(num("VLRDESDOBMOEDA"), QStringLiteral("20.00"));
  d.FieldByName(QStringLiteral("AD_REFMOEDA")).SetValue(QStringLiteral("CAMBIO"));
  d.Post();
  // The stored quote cast to 5 and the extra column are read as one text, which proves that both
  // went with the same update.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(VLRMOEDA AS INTEGER) || AD_REFMOEDA FROM TGFFIN WHERE NUFIN = 83")).toString(),
            QStringLiteral("5CAMBIO"));
  // A new title with the extra column: inserted with the filled columns.
  d.Append();
  d.FieldByName(QStringLiteral("CODEMP")).SetValue(1);
  d.FieldByName(QStringLiteral("CODPARC")).SetValue(5);
  d.FieldByName(QStringLiteral("CODTIPOPER")).SetValue(100);
  d.FieldByName(QStringLiteral("VLRDESDOB")).SetValue(40);
  d.FieldByName(QStringLiteral("DTVENC")).SetValue(QDateTime(QDate(2026, 3, 20), QTime(0, 0)));
  d.FieldByName(QStringLiteral("AD_REFMOEDA")).SetValue(QStringLiteral("NOVO"));
  d.Post();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE AD_REFMOEDA = 'NOVO' AND VLRDESDOB = 40")).toInt(), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Checks the lists offered while a title is edited: load orders, employees, operation types,
// contacts and the searches of the inspector lines. They follow the current title, so the test
// moves between titles 90 and 91, of different companies, and then changes company and partner
// within an edit.
TEST_P(FinanceMovementJanela, ListasDoRegistro) {
  // Company 1 loads under company 3's orders; company 2 under its own.
  Exec("UPDATE TGFEMP SET CODEMPOC = 3 WHERE CODEMP = 1");
  // Adds company 2 only if the base data lacks it; the update after it sets CODEMPOC to 0 in both
  // cases, which makes the company use its own orders.
  Exec("INSERT INTO TGFEMP (CODEMP, CODEMPOC) SELECT 2, 0 WHERE NOT EXISTS (SELECT 1 FROM TGFEMP WHERE CODEMP = 2)");
  Exec("UPDATE TGFEMP SET CODEMPOC = 0 WHERE CODEMP = 2");
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA) VALUES (1, 'ABC1D23')");
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO, ENTSAI) VALUES (3, 10, 1, 'S')");
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO, ENTSAI) VALUES (3, 12, 1, 'S')");
  // Order 11 sits under company 1 itself, which loads under company 3, so it must not be offered
  // to title 90.
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO, ENTSAI) VALUES (1, 11, 1, 'S')");
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, CODVEICULO, ENTSAI) VALUES (2, 20, 1, 'E')");
  Exec("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (1, 7, 'JOAO', 1)");
  Exec("INSERT INTO TFPFUN (CODEMP, CODFUNC, NOMEFUNC, SITUACAO) VALUES (1, 8, 'DEMITIDO', 0)");
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, INFCMC7) VALUES (4, 'CHEQUE', 'S')");
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, INFCMC7) VALUES (5, 'BOLETO', 'N')");
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (5, 1, 'ANA', 'S')");
  // Inactive, but it stays in the list; the check on ATIVO below expects it as "Não".
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (5, 2, 'BIA', 'N')");
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (7, 1, 'CAIO', 'S')");
  Titulo(90, 1, "N", "F", "2026-03-10", false, ", CODFUNC, CODTIPTIT", ", 7, 4");
  Titulo(91, 1, "N", "F", "2026-03-11", false, ", CODTIPTIT", ", 5");
  Exec("UPDATE TGFFIN SET CODEMP = 2 WHERE NUFIN = 91");
  TfrmMovFinFilho& j = Abre();
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  // Unlike Listados, this keeps the order of the rows, so the expectations also fix how the lists
  // are sorted.
  auto lista = [](db::DataSet& q, const char* campo) {
    QList<qint64> l;
    for (q.First(); !q.Eof(); q.Next()) l << q.FieldByName(QLatin1String(campo)).AsInteger();
    return l;
  };
  // The title's type reads the cheque's CMC7 line; the employees of the
  // company in activity are listed.
  ASSERT_TRUE(Vai(j, 90));
  EXPECT_TRUE(j.CMC7Habilitado);
  EXPECT_EQ(lista(*j.queTFPFun, "CODFUNC"), QList<qint64>{7});
  EXPECT_EQ(lista(*j.quedTGFORD, "ORDEMCARGA"), (QList<qint64>{10, 12}));
  // The operation types offered leave out those denied to the user and those
  // reserved to other users.
  {
    for (const char* top : {"106", "107"})
      Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (%1, '2020-01-01 00:00:00', 'I', 'T%1')")
               .arg(QLatin1String(top)));
    const QList<QPair<QString, db::BoundValue>> u = {{QStringLiteral("U"), {static_cast<qint64>(dm->CodUsuLogado)}}};
    // Three restrictions, three outcomes: "N" denies 105 to this user, "S" reserves 106 for the
    // user with the next code, and "S" reserves 107 for this user. With 100 unrestricted, 100 and
    // 107 remain.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (105, 'N', 'U', :U)"), u);
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (106, 'S', 'U', :U)"),
                    {{QStringLiteral("U"), {static_cast<qint64>(dm->CodUsuLogado) + 1}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST) VALUES (107, 'S', 'U', :U)"), u);
    // Closed first so that the filter call loads the list again with the types and restrictions
    // just inserted.
    j.queTop->Close();
    j.FiltraTiposOperacao(QStringLiteral("*"));
    EXPECT_EQ(lista(*j.queTop, "CODTIPOPER"), (QList<qint64>{100, 107}));
    EXPECT_EQ(j.queTop->FieldByName(QStringLiteral("TIPMOV")).DisplayText(), QStringLiteral("I-Financeiro"));
  }
  // The contact column lists the partner's contacts.
  EXPECT_EQ(lista(*j.quedTGFCTT, "CODCONTATO"), (QList<qint64>{1, 2}));
  ASSERT_TRUE(j.quedTGFCTT->Locate(QStringLiteral("CODCONTATO"), {2}));
  EXPECT_EQ(j.quedTGFCTT->FieldByName(QStringLiteral("ATIVO")).DisplayText(), QStringLiteral("Não"));
  // The inspector line searches the very dataset checked above, so the two cannot show different
  // contacts.
  EXPECT_EQ(j.dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("CODCONTATO"))->ListTableDLG.data(), j.quedTGFCTT);
  ASSERT_TRUE(Vai(j, 91));
  EXPECT_FALSE(j.CMC7Habilitado);
  EXPECT_EQ(lista(*j.quedTGFORD, "ORDEMCARGA"), QList<qint64>{20});
  // The load-order line searches the company's orders (the plate beside the
  // order) and puts the chosen one in the title.
  TDBLine* linha = j.dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("ORDEMCARGA"));
  ASSERT_NE(linha, nullptr);
  EXPECT_EQ(linha->ControlType(), ctPesq);
  EXPECT_EQ(linha->ListTableDLG.data(), j.quedTGFORD);
  ASSERT_NE(j.dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("CODFUNC")), nullptr);
  EXPECT_EQ(j.dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("CODFUNC"))->ListTableDLG.data(), j.queTFPFun);
  // The code lines search their lists.
  for (const char* campo :
       {"CODNAT", "CODCENCUS", "CODPROJ", "CODPARC", "CODBCO", "CODCTABCOINT", "CODTIPTIT", "CODVEICULO", "CODMOEDA"}) {
    TDBLine* l = j.dbiMovFin->Lines().LinhaPorCampo(QLatin1String(campo));
    ASSERT_NE(l, nullptr) << campo;
    EXPECT_EQ(l->ControlType(), ctPesq) << campo;
    EXPECT_NE(l->ListTableDLG.data(), nullptr) << campo;
  }
  // The currency line searches the currencies by name.
  {
    Exec(QStringLiteral("INSERT INTO TSIMOE (CODMOEDA, NOMEMOEDA, TIPMOEDA) VALUES (7, 'IENE', 'V')"));
    db::DataSet* moedas = j.dbiMovFin->Lines().LinhaPorCampo(QStringLiteral("CODMOEDA"))->ListTableDLG.data();
    // Reopened to bring in the currency inserted a moment ago; the list was loaded before it
    // existed.
    moedas->Close();
    moedas->Open();
    ASSERT_TRUE(moedas->Locate(QStringLiteral("CODMOEDA"), {7}));
    EXPECT_EQ(moedas->FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("IENE"));
  }
  ASSERT_TRUE(Vai(j, 90));
  d.Edit();
  d.FieldByName(QStringLiteral("CODTIPTIT")).SetValue(5);
  // The flag follows the type as it is assigned, without waiting for the post: type 5 has INFCMC7
  // "N".
  EXPECT_FALSE(j.CMC7Habilitado);
  auto* pesq = qobject_cast<TPesqDuplo*>(linha->Editor());
  ASSERT_NE(pesq, nullptr);
  // Prepared before AbrePesquisa, which blocks while the search window is open. It picks order 12
  // and presses OK as a user would.
  auto escolhe = dvtest::QuandoModal<TfrmPesq>([](TfrmPesq& p) {
    ASSERT_TRUE(p.Lista()->Locate(QStringLiteral("ORDEMCARGA"), {12}));
    dvtest::Foto(p, "pesquisa_ordem_carga.png");
    p.btnOkClick();
  });
  pesq->EditChave()->AbrePesquisa();
  EXPECT_EQ(d.FieldByName(QStringLiteral("ORDEMCARGA")).AsInteger(), 12);
  d.Post();
  // Two columns in one number: order 12 times 10 plus type 5 gives 125.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ORDEMCARGA * 10 + CODTIPTIT FROM TGFFIN WHERE NUFIN = 90")).toInt(), 125);
  // Another company of the title lists that company's orders, another
  // partner that partner's contacts.
  d.Edit();
  d.FieldByName(QStringLiteral("CODEMP")).SetValue(2);
  EXPECT_EQ(lista(*j.quedTGFORD, "ORDEMCARGA"), QList<qint64>{20});
  d.FieldByName(QStringLiteral("CODPARC")).SetValue(7);
  // Both partners have a contact 1, so finding the code is not enough; the name CAIO tells that
  // the list changed to partner 7.
  ASSERT_TRUE(j.quedTGFCTT->Locate(QStringLiteral("CODCONTATO"), {1}));
  EXPECT_EQ(j.quedTGFCTT->FieldByName(QStringLiteral("NOMECONTATO")).AsString(), QStringLiteral("CAIO"));
  d.Cancel();
}

// Posting a payable to a self-employed partner works out social security and income tax and writes
// them to the title. The tables are seeded with just the brackets the example needs, and the
// result is checked in the database and in the window's own record.
TEST_P(FinanceMovementJanela, RetencoesDoAutonomoDepoisDoPost) {
  // A self-employed partner: 11 % of social security, income tax in brackets
  // with one dependant.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  // The tables are looked up by month, so their rows are dated the first day of the server's
  // current month, which keeps the test valid in any month.
  const QList<QPair<QString, db::BoundValue>> comp = {{QStringLiteral("C"), {QDate(hoje.year(), hoje.month(), 1), db::FieldType::Date}}};
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, TEMIRF, REDBASEIRF, TEMINSS, REDBASEINSS) VALUES (40, 'AUTONOMO', 'S', 0, 'S', 0)");
  auto exec = [this](const char* sql, const QList<QPair<QString, db::BoundValue>>& p) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); };
  exec("INSERT INTO TGFPTP (CODPARC, COMPETENCIA, CODPROD, DEPENDENTE) VALUES (5, :C, 40, 1)", comp);
  exec("INSERT INTO TGFPFX (COMPETENCIA, VLRDEPENDENTE, VLRMINIMO, VLRMAXIMO, REGIME) VALUES (:C, 189.59, 0, 800, 'N')", comp);
  exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'I', 99999, 11, 0)", comp);
  exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'R', 1903.98, 0, 0)", comp);
  // The taxable 2,480.41 lies above 1,903.98 and within 2,826.65, so this bracket applies: 7.5 %
  // is 186.03, less 142.80 leaves 43.23.
  exec("INSERT INTO TGFFAI (COMPETENCIA, TIPTABELA, VLRLIMITE, ALIQUOTA, VLRDEDUCAO) VALUES (:C, 'R', 2826.65, 7.5, 142.80)", comp);
  TfrmMovFinFilho& j = Abre();
  j.btnAplicarClick();
  TTovQuery& d = *j.dsetSingle;
  d.Append();
  d.FieldByName(QStringLiteral("CODEMP")).SetValue(1);
  d.FieldByName(QStringLiteral("CODPARC")).SetValue(5);
  d.FieldByName(QStringLiteral("CODTIPOPER")).SetValue(100);
  // The withholdings belong to what is paid to the partner, so the title is made a payable.
  d.FieldByName(QStringLiteral("RECDESP")).SetValue(-1);
  d.FieldByName(QStringLiteral("VLRDESDOB")).SetValue(3000);
  d.FieldByName(QStringLiteral("DTVENC")).SetValue(QDateTime(hoje.addDays(10), QTime(0, 0)));
  d.Post();
  const qint64 nuFin = d.FieldByName(QStringLiteral("NUFIN")).AsInteger();
  // 11 % of 3,000.00; 3,000.00 - 330.00 - 189.59 = 2,480.41 at 7.5 % less 142.80.
  auto gravado = [&](const char* c) {
    return QString::number(Valor(QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = %2").arg(QLatin1String(c)).arg(nuFin)).toDouble(), 'f', 2);
  };
  EXPECT_EQ(gravado("VLRINSS") + QLatin1Char('/') + gravado("VLRIRF"), QStringLiteral("330.00/43.23"));
  // The record on screen has to show the withheld amounts too, without the user applying the
  // filter again.
  EXPECT_DOUBLE_EQ(d.FieldByName(QStringLiteral("VLRINSS")).AsFloat(), 330.0);
  EXPECT_DOUBLE_EQ(d.FieldByName(QStringLiteral("VLRIRF")).AsFloat(), 43.23);
  // Back in browse: bringing the amounts in after the post must not leave the record in edit.
  EXPECT_EQ(d.State(), db::DataSetState::Browse);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Instantiates the parameterised tests above; a fixture derived later needs an instantiation of
// its own.
DV_DB_TEST_SUITE(FinanceMovementJanela);

// Two sessions on one title: one writes it off while the other edits it.
class FinanceMovementEstacoes : public FinanceMovementJanela {};

// The first session opens an edit, the second writes the title off and commits, and only then does
// the first one post. The post must notice the change and refuse, leaving the write-off as the
// other session made it.
TEST_P(FinanceMovementEstacoes, EdicaoRecusadaQuandoOutroBaixou) {
  Titulo(70, 1);
  TfrmMovFinFilho& j = Abre();
  j.btnAplicarClick();
  ASSERT_TRUE(Vai(j, 70));
  j.dsetSingle->Edit();
  j.dsetSingle->FieldByName(QStringLiteral("VLRDESDOB")).SetValue(150);
  {
    auto outra = Outra();
    db::Transaction t(*outra);
    // One row changed while the first session was already editing: the edit does not hold the
    // title locked, so the conflict can only be found at the post.
    EXPECT_EQ(outra->ExecSQL(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = '2026-03-06 09:00:00', VLRBAIXA = 100"
                                            " WHERE NUFIN = 70 AND DHBAIXA IS NULL")),
              1);
    // Committed before the first session posts, so that its check sees the write-off.
    t.Commit();
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { j.dsetSingle->Post(); }),
            QStringLiteral("Não é possível editar pois outro usuário já alterou o registro."));
  j.dsetSingle->Cancel();
  EXPECT_FALSE(dm->dba.InTransaction());
  // Still 100 and not the 150 typed: the refused post wrote nothing, and the write-off checked
  // below is intact.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = 70")).toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = 70")).toDouble(), 100.0);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = 70")).isNull());
}

DV_DB_TEST_SUITE_POSTGRES(FinanceMovementEstacoes);

}  // namespace
