// The edit components: masks, the field link of the data-aware edits (text
// conversions and validation of the field run), date exits, lookup edits,
// the key-plus-description control's geometry, pop-up placement, the date
// pop-up, the e-mail edit and the attached label.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/EMailEdit.h"
#include "base/componentes/PesqEdit.h"
#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

namespace {

// A one-row table with a text field (with text handlers and a validation),
// a date field, a date-time field and a code field.
class TabelaTeste {
 public:
  // Leaves two posted rows, ana/1 and bia/2, with the cursor on ana and the dataset in Browse.
  // DATA, DTHORA and CEP stay null, which the tests of empty fields depend on. Tests declare this
  // table before the edits linked to it, so that the edits are destroyed first.
  TabelaTeste() {
    t.setObjectName(QStringLiteral("rxmTeste"));
    nome = &t.AddField(QStringLiteral("NOME"), db::FieldType::String, 10);
    data = &t.AddField(QStringLiteral("DATA"), db::FieldType::Date);
    hora = &t.AddField(QStringLiteral("DTHORA"), db::FieldType::DateTime);
    cod = &t.AddField(QStringLiteral("COD"), db::FieldType::Integer);
    cep = &t.AddField(QStringLiteral("CEP"), db::FieldType::String, 8);
    t.Open();
    t.Append();
    nome->SetAsString(QStringLiteral("ana"));
    cod->SetAsInteger(1);
    t.Post();
    t.Append();
    nome->SetAsString(QStringLiteral("bia"));
    cod->SetAsInteger(2);
    t.Post();
    t.First();
  }
  db::MemoryTable t;
  db::Field *nome, *data, *hora, *cod, *cep;
};

// The year part of the mask is as long as the year in the short date format: yyyy gives 9999 and
// yy gives 99.
TEST(Mascaras, MascaraDataSegueOFormatoCurto) {
  EXPECT_EQ(MascaraData(), QStringLiteral("!99/99/9999;1;_"));
  // The regional settings are shared by the whole process; without the reset below, later tests
  // would run with two-digit years.
  os::Regional().ShortDateFormat = QStringLiteral("dd/mm/yy");
  EXPECT_EQ(MascaraData(), QStringLiteral("!99/99/99;1;_"));
  os::ResetRegional();
}

// The middle section of the mask decides what Texto returns: with 0 the literals are left out
// (12345678), with 1 they are kept (01/02/2024). The display shows them in both cases.
TEST(Mascaras, TextoDoEditMascarado) {
  TTovEdit e;
  e.SetEditMask(QStringLiteral("99\\.999\\-999;0; "));
  e.setText(QStringLiteral("12345678"));
  EXPECT_EQ(e.displayText(), QStringLiteral("12.345-678"));
  EXPECT_EQ(e.Texto(), QStringLiteral("12345678"));
  e.SetEditMask(MascaraData());
  e.clear();
  // A blank masked date still returns its slashes and spaces from Texto, so emptiness has to be
  // asked of TemConteudo and not of the text's length.
  EXPECT_FALSE(e.TemConteudo());
  EXPECT_EQ(e.Texto(), QStringLiteral("  /  /    "));
  e.setText(QStringLiteral("01022024"));
  EXPECT_EQ(e.Texto(), QStringLiteral("01/02/2024"));
}

// Follows one text field through its three handlers: OnGetText makes what is shown, OnSetText
// turns what was typed into the stored value, and OnValidate can refuse that value.
TEST(EditDados, MostraEGravaPelosEventosDeTextoDoCampo) {
  TabelaTeste tab;
  QStringList gravados;
  // The flag tells display text from editing text. Only the former gets the "!", so the mark never
  // enters the text the user edits.
  tab.nome->OnGetText = [](const db::Field& f, QString& texto, bool exibe) {
    texto = exibe ? texto.toUpper() + QStringLiteral("!") : texto.toUpper();
  };
  // Gets the text exactly as typed and stores it in lower case, so the validation below sees the
  // converted value: a typed "X" arrives there as "x" and is refused.
  tab.nome->OnSetText = [&](db::Field& f, const QString& texto) {
    gravados << texto;
    f.SetAsString(texto.toLower());
  };
  tab.nome->OnValidate = [](db::Field& f) {
    if (f.AsString() == QLatin1String("x")) throw Exception(QStringLiteral("Nome inválido."));
  };
  QWidget janela;
  TPesqDBEdit edit(&janela);
  edit.SetDataSet(&tab.t);
  edit.SetDataField(QStringLiteral("NOME"));
  EXPECT_EQ(edit.text(), QStringLiteral("ANA!"));  // display text while not focused
  // Moving the dataset shows the other row.
  tab.t.Next();
  // The edit was not touched: moving the dataset's cursor is enough to refresh it through the
  // link.
  EXPECT_EQ(edit.text(), QStringLiteral("BIA!"));
  tab.t.First();

  // Typing puts the dataset into editing and the exit writes through
  // SetText; OnValidate refusing keeps the typed text and the old value.
  edit.selectAll();
  // The key replaces the selected text, and the first change alone moves the dataset from Browse
  // to Edit, before anything is written to the field.
  QTest::keyClicks(&edit, QStringLiteral("X"));
  EXPECT_EQ(tab.t.State(), db::DataSetState::Edit);
  EXPECT_THROW(edit.Sair(), Exception);
  EXPECT_EQ(tab.nome->AsString(), QStringLiteral("ana"));
  // Modified has to survive the refusal; it marks the typed text as still unwritten, so the next
  // exit tries again.
  EXPECT_TRUE(edit.Link()->Modified);
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("Carla"));
  edit.Sair();
  // The refused "X" was recorded here too, which is why only the last entry is compared.
  EXPECT_EQ(gravados.last(), QStringLiteral("Carla"));
  EXPECT_EQ(tab.nome->AsString(), QStringLiteral("carla"));
  EXPECT_EQ(edit.text(), QStringLiteral("CARLA!"));
  // Posting returns the dataset to Browse, so the state check at the end can show that keys typed
  // into a read-only link start no editing.
  tab.t.Post();

  // A read-only link swallows the keys.
  edit.Link()->ReadOnly = true;
  QTest::keyClicks(&edit, QStringLiteral("zz"));
  EXPECT_EQ(edit.text(), QStringLiteral("CARLA!"));
  EXPECT_EQ(tab.t.State(), db::DataSetState::Browse);
}

// The refused letter is dropped by itself: "7a8" leaves "78", and the digit after it is still
// accepted. The field changes on exit, from 1 to 78.
TEST(EditDados, CampoNumericoRecusaLetras) {
  TabelaTeste tab;
  TPesqDBEdit edit;
  edit.SetDataSet(&tab.t);
  edit.SetDataField(QStringLiteral("COD"));
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("7a8"));
  EXPECT_EQ(edit.text(), QStringLiteral("78"));
  edit.Sair();
  EXPECT_EQ(tab.cod->AsInteger(), 78);
}

TEST(EditDados, CampoDeDataGanhaAMascaraEASaidaDeData) {
  TabelaTeste tab;
  TTovDBEdit edit;
  TTovDBEdit editHora;
  // Set before the field is linked: linking gives a date field the standard mask when it has none,
  // as DATA shows, but must not replace one already there.
  tab.hora->EditMask = QStringLiteral("!99/99/9999 99:99;1;_");
  edit.SetDataSet(&tab.t);
  edit.SetDataField(QStringLiteral("DATA"));
  editHora.SetDataSet(&tab.t);
  editHora.SetDataField(QStringLiteral("DTHORA"));
  EXPECT_EQ(tab.data->EditMask, MascaraData());
  EXPECT_EQ(tab.hora->EditMask, QStringLiteral("!99/99/9999 99:99;1;_"));  // its own mask stays

  // Leaving an all-blank date on an empty field writes nothing.
  edit.Sair();
  // Still in Browse: passing through a blank date must not put the dataset into editing or leave a
  // change to post.
  EXPECT_EQ(tab.t.State(), db::DataSetState::Browse);
  EXPECT_TRUE(tab.data->IsNull());
  // A text that is no date on an empty field writes nothing either.
  QTest::keyClicks(&edit, QStringLiteral("99999999"));
  // The digits fill the mask as 99/99/9999, which is no date. As the field was null, the exit
  // clears the edit instead of raising.
  EXPECT_NO_THROW(edit.Sair());
  EXPECT_TRUE(tab.data->IsNull());
  EXPECT_FALSE(edit.TemConteudo());
  // Gives up any editing the keys began, so the real date below starts from the stored row.
  tab.t.Cancel();
  // A real date is written.
  edit.setCursorPosition(0);
  // The cursor goes to the start because a masked edit fills fixed positions from where it stands.
  // The digits skip the slashes and give 15/03/2024.
  QTest::keyClicks(&edit, QStringLiteral("15032024"));
  edit.Sair();
  EXPECT_EQ(tab.data->AsDateTime(), os::EncodeDate(2024, 3, 15));

  // "10:" in the time part becomes 10:00.
  editHora.setCursorPosition(0);
  // Eight digits fill the date and two the hour; the minutes stay blank, and the exit takes them
  // as zero. The expected value is the sum of a date and a time of day.
  QTest::keyClicks(&editHora, QStringLiteral("0102202410"));
  EXPECT_EQ(editHora.displayText(), QStringLiteral("01/02/2024 10:__"));
  editHora.Sair();
  EXPECT_EQ(tab.hora->AsDateTime(), os::EncodeDate(2024, 2, 1) + os::EncodeTime(10, 0, 0));
}

// The edit brings its own mask, as the field has none. Leaving out the literals matters for the
// size: 86010020 fits the field's 8 characters, while 86.010-020 would need 10.
TEST(EditDados, CepGravaSemLiterais) {
  TabelaTeste tab;
  TDBCep cep;
  cep.SetDataSet(&tab.t);
  cep.SetDataField(QStringLiteral("CEP"));
  EXPECT_EQ(cep.EditMask(), QStringLiteral("99\\.999\\-999;0; "));
  cep.setCursorPosition(0);
  QTest::keyClicks(&cep, QStringLiteral("86010020"));
  EXPECT_EQ(cep.displayText(), QStringLiteral("86.010-020"));
  cep.Sair();
  EXPECT_EQ(tab.cep->AsString(), QStringLiteral("86010020"));
  EXPECT_EQ(cep.displayText(), QStringLiteral("86.010-020"));
}

// Valida looks the edit's text up in the list and leaves the list on the row it finds. With a list
// and no match it raises; without a list it just returns false.
TEST(PesquisaEdit, ValidaProcuraOCodigoNaLista) {
  db::MemoryTable lista;
  lista.AddField(QStringLiteral("CODIGO"), db::FieldType::String, 5);
  lista.Open();
  for (const char* c : {"A1", "b2"}) {
    lista.Append();
    lista.Fields(0).SetAsString(QLatin1String(c));
    lista.Post();
  }
  TPesqEdit simples;
  TPesqDBEdit dados;
  EXPECT_FALSE(simples.Valida());  // without a list: false, no message
  EXPECT_FALSE(dados.Valida());
  simples.SetListTableDLG(&lista);
  dados.SetListTableDLG(&lista);
  // Only the first name is the search field: the list has no OUTRO column, and the lookup works
  // all the same.
  simples.LookupField = dados.LookupField = QStringLiteral("CODIGO;OUTRO");
  simples.setText(QStringLiteral("b2"));
  EXPECT_TRUE(simples.Valida());
  EXPECT_EQ(lista.RecNo(), 2);
  // The first case has no message of its own and gets the default text; the second sets Mensagem,
  // which replaces it. "B2" fails because the list holds "b2".
  struct {
    QString texto, mensagem, esperado;
  } casos[] = {
      {QStringLiteral("B2"), QString(), QStringLiteral("Campo deve estar preenchido!")},  // case-sensitive
      {QStringLiteral("zz"), QStringLiteral("Escolha um código."), QStringLiteral("Escolha um código.")},
  };
  for (const auto& c : casos) {
    simples.setText(c.texto);
    simples.Mensagem = c.mensagem;
    try {
      simples.Valida();
      // Reached only if Valida returns without raising. The try block is used, and not
      // EXPECT_THROW, so that the message can be compared.
      ADD_FAILURE() << qPrintable(c.texto);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.esperado);
    }
  }
  dados.setText(QStringLiteral("zz"));
  try {
    dados.Valida();
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The data-aware edit has a default message of its own, different from the plain edit's.
    EXPECT_EQ(e.Message(), QStringLiteral("Linha não encontrada!"));
  }
}

// Tries the three ways to open the search: Alt+Down, the button and the direct call. A null
// Pesquisa() shows that the search window was not even created.
TEST(PesquisaEdit, BotaoDeEditSomenteLeituraNaoAbreAPesquisa) {
  TPesqEdit edit;
  edit.setReadOnly(true);
  bool clicou = false;
  edit.OnClick = [&] { clicou = true; };
  QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(edit.Pesquisa(), nullptr);
  edit.Button()->Click();
  EXPECT_EQ(edit.Pesquisa(), nullptr);
  edit.AbrePesquisa();
  EXPECT_TRUE(clicou);  // OnClick runs first, then the beep
  EXPECT_EQ(edit.Pesquisa(), nullptr);
}

// With Chave set the typed value is a key to look for, not data to store: the exit moves the
// dataset to the matching row and leaves the field as it is.
TEST(PesquisaEdit, ChaveNavegaNoDataSet) {
  TabelaTeste tab;
  TPesqDBEdit edit;
  edit.Chave = true;
  edit.SetDataSet(&tab.t);
  edit.SetDataField(QStringLiteral("COD"));
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("2"));
  edit.Sair();
  // Browse shows that the typing did not start an edit; otherwise the code of the row being left
  // could be overwritten.
  EXPECT_EQ(tab.t.State(), db::DataSetState::Browse);
  EXPECT_EQ(tab.t.RecNo(), 2);
  EXPECT_EQ(tab.cod->AsInteger(), 2);  // nothing was written
  // A code that does not exist leaves the dataset where it was.
  edit.selectAll();
  QTest::keyClicks(&edit, QStringLiteral("9"));
  edit.Sair();
  EXPECT_EQ(tab.t.RecNo(), 2);
  // After the failed search the edit shows the current row's code again, so text and dataset
  // agree.
  EXPECT_EQ(edit.text(), QStringLiteral("2"));
}

// The control is at least 120 wide, so asking for 100 gives 120. The key part is held between 40
// and the total width less 40: at 200 wide, 30 becomes 40 and 500 becomes 160.
TEST(PesquisaDuplo, LarguraMinimaELarguraDaChave) {
  QWidget janela;
  TPesqDuplo d(&janela);
  EXPECT_EQ(d.WidthChave(), 70);
  d.resize(100, d.height());
  EXPECT_EQ(d.width(), 120);
  d.resize(200, d.height());
  d.SetWidthChave(30);
  EXPECT_EQ(d.WidthChave(), 40);
  d.SetWidthChave(500);
  EXPECT_EQ(d.WidthChave(), 160);
  EXPECT_EQ(d.EditChave()->width(), 160);
  // The combo starts where the key edit ends and takes what is left: 200 - 160 = 40.
  EXPECT_EQ(d.ComboLookup()->x(), 160);
  EXPECT_EQ(d.ComboLookup()->width(), 40);
  EXPECT_EQ(d.EditChave()->height(), d.ComboLookup()->height());
}

// The control passes ReadOnly on to both of its parts, in both directions; setting it on one part
// alone would leave the other open to changes.
TEST(PesquisaDuplo, SomenteLeituraEFechamentoDaLista) {
  QWidget janela;
  TPesqDuplo d(&janela);
  d.SetReadOnly(true);
  EXPECT_TRUE(d.ReadOnly());
  EXPECT_TRUE(d.EditChave()->isReadOnly());
  EXPECT_TRUE(d.ComboLookup()->ReadOnly);
  d.SetReadOnly(false);
  EXPECT_FALSE(d.EditChave()->isReadOnly());
  EXPECT_FALSE(d.ComboLookup()->ReadOnly);
  // Closing either list calls the handler once.
  int fechamentos = 0;
  d.SetOnCloseUp([&] { ++fechamentos; });
  // The handlers are called directly, with no list opened. The assertion stops the test before an
  // empty handler could be called.
  ASSERT_TRUE(d.ComboLookup()->OnCloseUp);
  d.ComboLookup()->OnCloseUp();
  EXPECT_EQ(fechamentos, 1);
  ASSERT_TRUE(d.EditChave()->OnCloseUp);
  d.EditChave()->OnCloseUp();
  EXPECT_EQ(fechamentos, 2);
}

// The normal place is right under the edit, one pixel to the left of it. The screen is passed in
// as a rectangle, so the result does not depend on the real monitor's size.
TEST(Popups, FicamDentroDaTela) {
  QWidget janela;
  janela.setGeometry(0, 0, 800, 600);
  QLineEdit edit(&janela);
  edit.setGeometry(10, 20, 100, 22);
  janela.show();
  const QRect tela(0, 0, 800, 600);
  const QPoint origem = edit.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(PosicaoPopup(&edit, QSize(150, 160), tela), QPoint(origem.x() - 1, origem.y() + 22));
  // Near the bottom: above the edit; near the right edge: one pixel inside.
  edit.setGeometry(700, 560, 90, 22);
  const QPoint o2 = edit.mapToGlobal(QPoint(0, 0));
  // With the window at 0,0, the space below would end at 560 + 22 + 160 = 742, past 600, so the
  // pop-up goes above. To the right it would reach 699 + 150 = 849, past 800, so x becomes 649.
  EXPECT_EQ(PosicaoPopup(&edit, QSize(150, 160), tela), QPoint(800 - 150 - 1, o2.y() - 160 - 1));
}

// Steps the pop-up by month and by year and checks the edit after the steps. With a four-digit
// year the century may change; with two digits it may not.
TEST(Calendario, EscreveODiaNoEditEAnoNoSeculo) {
  TCalendarioEdit edit;
  edit.SetValue(os::EncodeDate(1999, 5, 10));
  EXPECT_EQ(edit.text(), QStringLiteral("10/05/1999"));
  edit.AbreCalendario();
  TFCalendPop* pop = edit.Calendario();
  ASSERT_TRUE(pop && pop->Armado());
  EXPECT_EQ(pop->pan001->text(), QStringLiteral("Maio"));
  EXPECT_EQ(pop->MesAnt01->text(), QStringLiteral("Abr"));
  // Each step writes the date into the edit.
  QTest::keyClick(pop->Calendar01, Qt::Key_PageDown);
  EXPECT_EQ(edit.text(), QStringLiteral("10/06/1999"));
  // Two steps back from June, past the starting month, end in April; the day stays 10 throughout.
  QTest::keyClick(pop->Calendar01, Qt::Key_PageUp);
  QTest::keyClick(pop->Calendar01, Qt::Key_PageUp);
  EXPECT_EQ(edit.text(), QStringLiteral("10/04/1999"));
  pop->AnoSeguinte();
  EXPECT_EQ(edit.text(), QStringLiteral("10/04/2000"));
  EXPECT_EQ(pop->labAno01->text(), QStringLiteral("2000"));
  pop->Fecha();
  EXPECT_FALSE(pop->Armado());

  // Two year letters: the years stay in one century.
  os::Regional().ShortDateFormat = QStringLiteral("dd/mm/yy");
  // Going on from 1999 wraps to 1900 and going back returns to 1999, since a two-digit year could
  // not show that the century had changed.
  TFCalendPop p2;
  p2.SetValue(os::EncodeDate(1999, 1, 1));
  p2.AnoSeguinte();
  EXPECT_EQ(os::ToQDate(p2.Value()).year(), 1900);
  p2.AnoAnterior();
  EXPECT_EQ(os::ToQDate(p2.Value()).year(), 1999);
  os::ResetRegional();
}

// One pop-up serves several edits in turn, so what it keeps from one to the next is under test
// here: the time must not be carried over, but an unreadable text leaves the earlier value.
TEST(Calendario, TamanhoHoraACadaAberturaEDuploCliqueNoRodape) {
  TFCalendPop pop;
  EXPECT_EQ(pop.size(), QSize(167, 150));
  pop.RetornaTime = true;
  // The time part is taken at every opening: a date alone gives 00:00:00,
  // never the time of the edit served before.
  const struct {
    const char* texto;
    const char* escrito;
  } casos[] = {{"10/05/1999 10:30:15", "10/05/1999 10:30:15"},
               {"11/05/1999", "11/05/1999 00:00:00"},
               {"12/05/1999 23:59:59", "12/05/1999 23:59:59"},
               {"data nenhuma", "12/05/1999 23:59:59"}};  // nothing read: as it was
  // The order of the cases matters: the last one expects the date and time of the case before it.
  // Loading and confirming are checked apart, because only BOK01Click may change the edit.
  for (const auto& c : casos) {
    QLineEdit edit(QString::fromLatin1(c.texto));
    pop.PreparaParaEdit(&edit);
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.texto)) << "loading writes nothing back";
    pop.BOK01Click();
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.escrito)) << c.texto;
  }
  // A double click on the bottom panel closes the pop-up, as on the title.
  for (QWidget* painel : {static_cast<QWidget*>(pop.pan002), static_cast<QWidget*>(pop.pan001)}) {
    QLineEdit edit(QStringLiteral("01/02/2003"));
    pop.PreparaParaEdit(&edit);
    pop.show();
    ASSERT_TRUE(pop.isVisible());
    // The click lands near the panel's corner, on the panel itself. Closing must also disarm the
    // pop-up, not just hide it.
    QTest::mouseDClick(painel, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(pop.isVisible()) << painel->objectName().toStdString();
    EXPECT_FALSE(pop.Armado());
  }
}

// Zero stands for no date in both directions: a blank edit reads as 0, and setting 0 brings back
// the blank mask.
TEST(Calendario, ValueVazioEDataEmBranco) {
  TCalendarioEdit edit;
  EXPECT_EQ(edit.Value(), 0);
  edit.SetValue(0);
  EXPECT_EQ(edit.displayText(), QStringLiteral("__/__/____"));
  EXPECT_EQ(edit.Value(), 0);
  edit.setText(QStringLiteral("31/02/2024"));
  // 31/02/2024 fits the mask but is not a day. Reading it quietly gives 0, while leaving the edit
  // raises, so a caller that only reads Value cannot tell it from a blank.
  EXPECT_EQ(edit.Value(), 0);
  EXPECT_ANY_THROW(edit.Sair());

  TabelaTeste tab;
  tab.t.Edit();
  tab.data->SetAsDateTime(os::EncodeDate(2024, 1, 2));
  tab.t.Post();
  TCalendarioDBEdit db;
  db.SetDataSet(&tab.t);
  db.SetDataField(QStringLiteral("DATA"));
  EXPECT_EQ(db.text(), QStringLiteral("02/01/2024"));
  db.AbreCalendario();
  ASSERT_TRUE(db.Calendario());
  db.Calendario()->btnLixo01Click();
  // The clear button sets the linked field to null at once, with no exit from the edit, and
  // answers mrNo so that it can be told from a chosen date.
  EXPECT_TRUE(tab.data->IsNull());
  EXPECT_EQ(db.Calendario()->ModalResult, ui::mrNo);
}

// The script stands in for the desktop: it records the address that would be opened, so no mail
// program starts. An empty edit raises before anything is opened.
TEST(EMail, AbreOProgramaDeEmail) {
  ui::ScopedScript script;
  TEMailDBEdit edit;
  try {
    edit.EnviaEmail();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O E-Mail não foi informado."));
  }
  edit.setText(QStringLiteral("ana@exemplo.com.br"));
  edit.EnviaEmail();
  EXPECT_EQ(script.script.openedDocuments, QStringList{QStringLiteral("mailto:ana@exemplo.com.br")});
}

// Both ways of closing call OnCloseUp, so a handler has to look at ModalResult to know whether the
// text was accepted.
TEST(Memo, CancelarNaoMudaNadaMasAvisa) {
  TabelaTeste tab;
  TMemoDBEdit edit;
  edit.SetDataSet(&tab.t);
  edit.SetDataField(QStringLiteral("NOME"));
  int avisos = 0;
  edit.OnCloseUp = [&] { ++avisos; };
  // AbrePesquisa does not return until the memo window closes, so the answer is queued first and
  // runs in that window's event loop. The result is captured by value because the parameter is
  // gone by the time the timer fires.
  auto responde = [&](int resultado) {
    QTimer::singleShot(0, [&, resultado] {
      ASSERT_TRUE(edit.Memo());
      edit.Memo()->Memo1->setPlainText(QStringLiteral("novo"));
      (resultado == ui::mrOk ? edit.Memo()->btnOk : edit.Memo()->btnCancela)->click();
    });
  };
  responde(ui::mrCancel);
  edit.AbrePesquisa();
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(edit.ModalResult, ui::mrCancel);
  // The memo already held "novo" when it was cancelled; only Ok carries its text to the field.
  EXPECT_EQ(tab.nome->AsString(), QStringLiteral("ana"));
  TfrmMemo* memo = edit.Memo();
  responde(ui::mrOk);
  edit.AbrePesquisa();
  EXPECT_EQ(edit.Memo(), memo);  // reused
  EXPECT_EQ(avisos, 2);
  EXPECT_EQ(tab.nome->AsString(), QStringLiteral("novo"));
  EXPECT_EQ(edit.text(), QStringLiteral("novo"));
}

// The label keeps a gap of 6 from its control. On the left, x = 100 - 40 - 6 = 54, and y = 50 +
// (22 - 16) / 2 = 53 centres the lower label on the taller edit.
TEST(Rotulo, AcompanhaOControle) {
  ui::ScopedScript script;
  QWidget janela;
  QLineEdit edit(&janela);
  edit.setGeometry(100, 50, 80, 22);
  janela.show();
  TGMSLabel rotulo(QStringLiteral("Nome:"), &janela);
  rotulo.resize(40, 16);
  rotulo.SetAttachTo(&edit);
  EXPECT_EQ(rotulo.pos(), QPoint(54, 53));
  EXPECT_TRUE(rotulo.alignment() & Qt::AlignRight);
  edit.move(200, 50);
  // Only the edit was moved; the label follows by itself: 200 - 40 - 6 = 154.
  EXPECT_EQ(rotulo.x(), 154);
  rotulo.SetAlignTo(TGMSLabel::alTop);
  EXPECT_EQ(rotulo.pos(), QPoint(200, 50 - 16 - 6));
  rotulo.SetAlignTo(TGMSLabel::alRight);
  EXPECT_EQ(rotulo.pos(), QPoint(200 + 80 + 6, 53));

  // Another parent is refused and the attachment stays.
  QWidget outro;
  // Both parents get names because the message quotes them, which lets the whole text be compared.
  outro.setObjectName(QStringLiteral("pnlOutro"));
  janela.setObjectName(QStringLiteral("frmTeste"));
  QLineEdit estranho(&outro);
  rotulo.SetAttachTo(&estranho);
  // The refusal keeps the earlier attachment instead of leaving the label detached, and reports
  // through a message box, not an exception.
  EXPECT_EQ(rotulo.AttachTo(), &edit);
  ASSERT_EQ(script.script.shown.size(), 1u);
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Must have the same parents \nAttachTo Parent is pnlOutro\nTGMSLabel Parent is frmTeste"));

  // Detached, it no longer follows.
  rotulo.SetAttachTo(nullptr);
  // Taken after detaching, so the comparison covers nothing but the edit's later move.
  const QPoint antes = rotulo.pos();
  edit.move(10, 10);
  EXPECT_EQ(rotulo.pos(), antes);
}

// A double click on this button must count once, so that the action behind it does not run twice.
TEST(Botoes, DuploCliqueEUmClique) {
  TButtonDClick b;
  b.show();
  int cliques = 0;
  QObject::connect(&b, &QPushButton::clicked, [&] { ++cliques; });
  // What the window system sends: press, release, double click, release.
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::mouseDClick(&b, Qt::LeftButton);
  QTest::mouseRelease(&b, Qt::LeftButton);
  EXPECT_EQ(cliques, 1);
  // The same events on a plain button are the control case: Qt treats the double click as another
  // press, so the release after it gives a second clicked signal.
  QPushButton comum;
  comum.show();
  int cliquesComum = 0;
  QObject::connect(&comum, &QPushButton::clicked, [&] { ++cliquesComum; });
  QTest::mouseClick(&comum, Qt::LeftButton);
  QTest::mouseDClick(&comum, Qt::LeftButton);
  QTest::mouseRelease(&comum, Qt::LeftButton);
  EXPECT_EQ(cliquesComum, 2);
}

}  // namespace
