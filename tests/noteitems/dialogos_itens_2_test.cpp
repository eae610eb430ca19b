// Item dialogs: the cotton HVI report import with the explosion of a bale
// lot into one item per bale.
#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QHeaderView>
#include <QTableView>
#include <QCryptographicHash>
#include <QSplitter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "commercial/noteitems/dialogs/filTelefones.h"
#include "commercial/noteitems/dialogs/frmImpLaudoHvi.h"
#include "commercial/noteitems/dialogs/laudoHvi.h"
#include "platform/db/Catalogue.h"
#include "platform/db/GridModel.h"
#include <QMenu>

#include "base/exportaTexto.h"
#include "base/frmFiltros.h"
#include <QPlainTextEdit>
#include "base/servicos/ImpressaoLaudoLote.h"
#include "base/servicos/dmNFE.h"
#include "base/servicos/frmNotaItens.h"
#include "base/servicos/frmPesagem.h"
#include "platform/ui/Mensagens.h"
#include "commercial/noteitems/dialogs/frmAtendeItemLoteProd.h"
#include "commercial/noteitems/dialogs/frmCxVinculada.h"
#include "commercial/noteitems/dialogs/frmDadosArt.h"
#include "commercial/noteitems/dialogs/frmDevSorvi.h"
#include "platform/devices/LeitorDigitalSimulado.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Fotos.h"
#include "platform/os/DateTime.h"
#include "platform/os/ProgramFolder.h"
#include "platform/ui/ClassRegistry.h"
#include "base/conversoes.h"

using num::Decimal;

namespace {

// Tests that drive the note's item dialogs against a real database and then read the tables back.
// The dialogs opened through a menu command have a static ExecutaModal function; a test replaces
// it with a lambda that fills the fields, clicks the buttons and returns the modal result, so no
// window waits for a user. Note 10 and its bale lot, made in SetUp, are the common ground, and the
// derived fixtures further down add their own notes, boxes or registers on top. Since the hooks
// and registries are static, they outlive a test, and TearDown puts them back.
class ItemDialogs2 : public ItensNotaTest {
 protected:
  // The order follows the references between the rows: partner, product and operation type come
  // before the notes, the notes before their items, and the items before the tax and link rows
  // that name them by note and sequence.
  void SetUp() override {
    ItensNotaTest::SetUp();
    Parceiro(1);
    // DECQTD 3 and DECVLR 2 agree with the figures the tests expect: weights with three places,
    // such as 55,000, and values split to the cent, such as 166.67.
    Produto(7, {{"DECQTD", 3}, {"DECVLR", 2}});
    TOP(100, QStringLiteral("C"));
    Nota(10, 100, QStringLiteral("C"), {{"DTENTSAI", Dt(2026, 12, 10)}});
    // The bale lot: 600 kg for 1000.00, ICMS 120.00 on 1000.00.
    Item(10, 1, 7, 600, 1000.0 / 600, {{"VLRTOT", 1000.0}, {"BASEICMS", 1000.0}, {"VLRICMS", 120.0},
                                        {"BASEIPI", 0.0}, {"VLRIPI", 0.0}, {"BASESUBSTIT", 0.0}, {"VLRSUBST", 0.0}});
    // A second item of the same product that is not part of the lot. It occupies sequence 2, so
    // the first new bale item must take 3, and Itens() leaves it out so that the tests count bale
    // items alone.
    Item(10, 2, 7, 5, 2);
    // A tax kept in its own table rather than in the item row, so the explosion has to share it
    // out as well: 16.5 over 100, 250 and 250 kg becomes 2.75, 6.88 and 6.87.
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"CODIMP", 6}, {"CODINC", 0},
                                      {"BASE", 1000.0}, {"VALOR", 16.5}, {"BASERED", 0.0}, {"VLRREPRED", 0.0},
                                      {"VLRCRED", 0.0}});
    // The order the lot served.
    Nota(20, 100, QStringLiteral("O"));
    // The order item has the same 600 kg as the lot. The link row below says that the whole lot
    // served it, so the bales' shares of QTDATENDIDA must again add up to 600.
    Item(20, 1, 7, 600, 1);
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 20}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", 600.0}});
  }
  // Undoes what a test may have left in static places. Many hooks capture a test's local variables
  // by reference, so a hook that stayed set would point at a dead stack frame when the next test
  // opened the same dialog.
  void TearDown() override {
    TfrmImpLaudoHvi::ExecutaModal = [](TfrmImpLaudoHvi& d) { return d.exec(); };
    TfrmCxVinculada::ExecutaModal = [](TfrmCxVinculada& d) { return d.exec(); };
    TfrmDevSorvi::ExecutaModal = [](TfrmDevSorvi& d) { return d.exec(); };
    TfilTelefones::ExecutaModal = [](TfilTelefones& d) { return d.exec(); };
    TfrmDadosArt::ExecutaModal = [](TfrmDadosArt& d) { return d.exec(); };
    TfrmAtendeItemLoteProd::ExecutaModal = [](TfrmAtendeItemLoteProd& d) { return d.exec(); };
    RegistroImpressaoLaudoLote::Registra(nullptr);
    // The factory function returns a reference to one shared slot, so assigning null here takes
    // the simulated reader out for the tests that follow.
    dispositivos::FabricaLeitorDigital() = nullptr;
    // The simulated reader's script is also shared: captures, forced errors and the recorded calls
    // of one test would otherwise show up in the next one's.
    dispositivos::TLeitorDigitalSimulado::Roteiro().Limpa();
    ItensNotaTest::TearDown();
  }
  static QString Fixture(const char* nome) { return dvtest::PastaFixtures() + QStringLiteral("/hvi/") + QLatin1String(nome); }
  // Runs the dialog on the item as the user does: names the file, loads it
  // and imports. The modal result; the first refusal in `msg`.
  int Importa(const char* arquivo, QString* msg = nullptr, const QString& foto = QString()) {
    // The lambda captures this call's arguments and locals by reference, so the hook has a meaning
    // just while Executa runs below. Each call of Importa sets it again, and TearDown restores the
    // default.
    TfrmImpLaudoHvi::ExecutaModal = [&](TfrmImpLaudoHvi& d) {
      d.ediOrigem->setText(Fixture(arquivo));
      EXPECT_TRUE(d.btnCarregar->isEnabled());
      // Loading and importing are two steps, each of which can refuse. The import is clicked only
      // if the load gave no message, so `erro` holds the first refusal and a workbook that does
      // not load never reaches the writing step.
      QString erro = dvtest::MensagemDe([&] { d.btnCarregarClick(); });
      if (!foto.isEmpty()) dvtest::Foto(d, foto);
      if (erro.isEmpty()) erro = dvtest::MensagemDe([&] { d.btnOKClick(); });
      if (msg) *msg = erro;
      // No event loop runs here: the result is whatever btnOKClick left in the dialog. After a
      // refused load OK is not clicked, so the callers can test for anything other than mrOk.
      return d.result();
    };
    TfrmImpLaudoHvi d(*dm);
    // Note 10, item 1, and the same day as the note's DTENTSAI set in SetUp.
    const int r = d.Executa(10, 1, os::FromQDateTime(QDateTime(QDate(2026, 12, 10), QTime(0, 0))));
    // Checked on every path, success or refusal: whatever the dialog did, it must not leave its
    // transaction open on the shared connection, where later statements would silently become part
    // of it.
    EXPECT_FALSE(dm->dba.InTransaction());
    return r;
  }
  // The lot's item and the bale items made from it, in sequence order. The tests index this list
  // by position, so the ORDER BY is part of what they rely on.
  QList<QVariantMap> Itens() {
    return conv::Linhas(dm->dba,
                        QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT, BASEICMS, VLRICMS FROM TGFITE"
                                       " WHERE NUNOTA = 10 AND CODPROD = 7 AND SEQUENCIA <> 2 ORDER BY SEQUENCIA"));
  }
  // The item menu's entry of that caption, as the menu's set-up lays it
  // out, bound by the tab.
  // The tab read again (after a command wrote the note).
  void ReabreAba() {
    // The note's number is taken from the header's current record before Aba is called, so the
    // same note is opened again whichever test is running.
    const qint64 nuNota = cab->FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    Aba(nuNota);
    aba->dsetSingle->First();
  }
  // Binds the tab's commands first and then searches the popup menu and its submenus. If the
  // caption is not there, an action with it is added and the binding is run once more, so the new
  // action gets its command too. The test can therefore trigger the command in both cases.
  QAction* Comando(const QString& legenda) {
    aba->LigaComandosItensVI();
    // A std::function and not a plain auto lambda, because the search calls itself for each
    // submenu and a lambda declared with auto cannot name itself in its own body.
    const std::function<QAction*(QMenu*)> procura = [&](QMenu* menu) -> QAction* {
      for (QAction* a : menu->actions()) {
        // The ampersand marks the shortcut letter and is dropped on both sides, so "explos&ão"
        // matches the entry wherever the menu puts its own mark.
        if (QString(a->text()).remove(QLatin1Char('&')) == QString(legenda).remove(QLatin1Char('&'))) return a;
        if (a->menu())
          if (QAction* sub = procura(a->menu())) return sub;
      }
      return nullptr;
    };
    if (QAction* a = procura(aba->popProp)) return a;
    QAction* a = aba->popProp->addAction(legenda);
    aba->LigaComandosItensVI();
    return a;
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  // The note as the fixture made it: one lot item, one tax row, one link.
  void EsperaNotaIntacta() {
    const auto itens = Itens();
    // An ASSERT in a helper returns from the helper alone, not from the test that called it. Here
    // it keeps the itens[0] reads below from running on an empty list.
    ASSERT_EQ(itens.size(), 1);
    EXPECT_EQ(conv::Texto(itens[0], "CONTROLE"), QString());
    EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "QTDNEG"), 600);
    EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "VLRTOT"), 1000);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFHVI")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 10")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 10")), 1);
  }
};
// The TEST_P bodies are bound to one fixture class by name, so this line and the similar ones
// below are needed once for each fixture; a derived class does not inherit the instantiation of
// its base.
DV_DB_TEST_SUITE(ItemDialogs2);

// The whole path of a good import. The workbook holds bales of 100, 250 and 250 kg, together the
// item's 600. Of 1000.00, the 100 kg bale gets 1000 * 100 / 600 = 166.67, the third gets 416.67,
// and the second takes what is left, 1000 - 166.67 - 416.67 = 416.66. The same rule then has to
// show in the item values, the tax row and the order link.
TEST_P(ItemDialogs2, HviExplosionGivesOneItemPerBaleWithValuesTaxesAndLinksByWeight) {
  QString msg;
  ASSERT_EQ(Importa("tres_fardos.xls", &msg, QStringLiteral("laudo_hvi.png")), ui::mrOk) << msg.toStdString();
  // The first bale keeps the item; the third takes the next sequence; the
  // heaviest (the first of the two 250s) the last, with the remainders. The
  // quote in its internal number is only a character of the lot.
  const auto itens = Itens();
  // Stops the test here if the count is wrong, since the loop below reads itens[0] to itens[2]
  // without a check of its own.
  ASSERT_EQ(itens.size(), 3);
  // Listed by sequence, not in the workbook's order: the second bale stands last because it took
  // sequence 4. The ICMS of 120.00 divides evenly, 20 + 50 + 50, while the value and the base show
  // the cent of rounding.
  const struct {
    int seq;
    const char* controle;
    double qtd, vlrTot, base, icms;
  } esperado[] = {{1, "HV0001", 100, 166.67, 166.67, 20.00},
                  {3, "HV0003", 250, 416.67, 416.67, 50.00},
                  {4, "HV'0002", 250, 416.66, 416.66, 50.00}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(conv::Inteiro(itens[i], "SEQUENCIA"), esperado[i].seq);
    EXPECT_EQ(conv::Texto(itens[i], "CONTROLE"), QLatin1String(esperado[i].controle));
    // The weights are whole numbers and compared as exact doubles; the money values are decimal
    // fractions with no exact binary form, so those get a small tolerance.
    EXPECT_DOUBLE_EQ(conv::Numero(itens[i], "QTDNEG"), esperado[i].qtd);
    EXPECT_NEAR(conv::Numero(itens[i], "VLRTOT"), esperado[i].vlrTot, 1e-9);
    EXPECT_NEAR(conv::Numero(itens[i], "BASEICMS"), esperado[i].base, 1e-9);
    EXPECT_NEAR(conv::Numero(itens[i], "VLRICMS"), esperado[i].icms, 1e-9);
  }
  // One laboratory row per bale item, with the bale's data.
  const auto hvi = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CONTROLE, FARDO, PESO, CAR_UI, CAR_CG,"
                                                        " CLASSIFICACAO, NOMEFORN, CODPROD FROM TGFHVI ORDER BY SEQUENCIA"));
  ASSERT_EQ(hvi.size(), 3);
  // Index 2 is the row with the highest sequence, which belongs to bale 2 and not to bale 3. FARDO
  // "2" below confirms that the laboratory data travelled with its own bale when the sequences
  // were given out.
  EXPECT_EQ(conv::Texto(hvi[2], "CONTROLE"), QStringLiteral("HV'0002"));
  EXPECT_EQ(conv::Texto(hvi[2], "FARDO"), QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(conv::Numero(hvi[2], "PESO"), 250);
  EXPECT_DOUBLE_EQ(conv::Numero(hvi[2], "CAR_UI"), 84.5);
  EXPECT_EQ(conv::Texto(hvi[2], "CAR_CG"), QStringLiteral("31-4"));
  EXPECT_EQ(conv::Texto(hvi[0], "CLASSIFICACAO"), QStringLiteral("Tipo 41"));
  EXPECT_EQ(conv::Inteiro(hvi[0], "CODPROD"), 7);
  // The other taxes and the order link are shared the same way.
  const auto din = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, BASE, VALOR FROM TGFDIN WHERE NUNOTA = 10"
                                                        " ORDER BY SEQUENCIA"));
  ASSERT_EQ(din.size(), 3);
  // The same split applied to 16.5: 16.5 * 100 / 600 = 2.75, 16.5 * 250 / 600 = 6.875 rounded to
  // 6.88, and the last bale keeps 16.5 - 2.75 - 6.88 = 6.87.
  EXPECT_NEAR(conv::Numero(din[0], "VALOR"), 2.75, 1e-9);
  EXPECT_NEAR(conv::Numero(din[1], "VALOR"), 6.88, 1e-9);
  EXPECT_NEAR(conv::Numero(din[2], "VALOR"), 6.87, 1e-9);
  EXPECT_NEAR(conv::Numero(din[2], "BASE"), 416.66, 1e-9);
  const auto var = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, NUNOTAORIG, QTDATENDIDA FROM TGFVAR"
                                                        " WHERE NUNOTA = 10 ORDER BY SEQUENCIA"));
  ASSERT_EQ(var.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(conv::Inteiro(var[i], "NUNOTAORIG"), 20);
    // The link is shared by weight directly, so each bale's QTDATENDIDA is its own kilos: 100 +
    // 250 + 250 gives back the 600 of the original link.
    EXPECT_DOUBLE_EQ(conv::Numero(var[i], "QTDATENDIDA"), esperado[i].qtd);
  }
}

// Each case prepares one obstacle on a new fixture, runs the import and then checks that the item,
// the tax row, the link and the laboratory table are as before. An empty expected message marks
// the case where the database itself refuses in the course of the writing; its wording differs
// between databases, so the test just asks for some text.
TEST_P(ItemDialogs2, HviImportRefusedBeforeAnyWrite) {
  const struct {
    const char* caso;
    std::function<void()> prepara;
    QString mensagem;
  } casos[] = {
      {"lot already in stock",
       [this] {
         // The lot number contains a quote, so this case also shows that the stock lookup finds
         // such a lot and that the message repeats it unchanged.
         Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 7}, {"CODLOCAL", 0}, {"CONTROLE", "HV'0002"},
                                             {"CODPARC", 0}, {"ESTOQUE", 1.0}});
       },
       QString::fromUtf8("Já existe estoque com este(s) controle(s): \r\nHV'0002")},
      {"report already imported for the item",
       [this] {
         // The row has an unrelated lot, "X", so the refusal can come just from the note and item
         // pair 10/1 and not from a lot in common with the workbook.
         Insere(QStringLiteral("TGFHVI"), {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"CODPROD", 7}, {"CONTROLE", "X"}});
       },
       QString::fromUtf8("Erro já foi importado um laudo HVI com está NF e Item.")},
      {"bale lot reported on another note",
       [this] {
         // The reverse of the case before: another note, 99, but the same product and the lot of
         // one of the workbook's bales. The product and lot pair alone must be enough for the
         // refusal.
         Insere(QStringLiteral("TGFHVI"), {{"NUNOTA", 99}, {"SEQUENCIA", 1}, {"CODPROD", 7}, {"CONTROLE", "HV0003"}});
       },
       QString::fromUtf8("Erro de Integridade, Já existe um registro com este código de produto é Controle.")},
      {"user column whose check refuses the third bale",
       [this] {
         // extras.xls brings a value for AD_NOTA per bale, and the one that lands on sequence 3
         // reads as 0 in the user-column test below. The check AD_NOTA > 0 refuses that row, so
         // the failure comes from the insert and not from the dialog's own checks.
         Exec(QStringLiteral("ALTER TABLE TGFHVI ADD COLUMN AD_NOTA INTEGER CHECK (AD_NOTA > 0)"));
         Exec(QStringLiteral("ALTER TABLE TGFHVI ADD COLUMN AD_OBS VARCHAR(10)"));
         // The columns were added behind the back of the connection's catalogue. Without this the
         // cached description of TGFHVI would still lack them and the import would not treat them
         // as user columns.
         dm->dba.Catalog().Invalidate();
       },
       QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The rows and columns added by a case would otherwise stay for the next one: the TGFEST row
    // of the first case, for example, would refuse all the others with its own message.
    Recria();
    c.prepara();
    const bool meio = c.mensagem.isEmpty();
    // Counted before the import because two of the cases put a row in TGFHVI themselves; zero
    // would be the wrong expectation for them.
    const int hviAntes = static_cast<int>(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFHVI")));
    QString msg;
    // The case with user columns needs the workbook that has them. With tres_fardos.xls the import
    // would stop at the structure check and never get as far as the database's constraint.
    EXPECT_NE(Importa(meio ? "extras.xls" : "tres_fardos.xls", &msg), ui::mrOk);
    if (meio)
      EXPECT_FALSE(msg.isEmpty());
    else
      EXPECT_EQ(msg, c.mensagem);
    // Nothing of the explosion reached the note.
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFHVI")), hviAntes);
    const auto itens = Itens();
    ASSERT_EQ(itens.size(), 1);
    EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "QTDNEG"), 600);
    EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "VLRTOT"), 1000);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 10")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 10")), 1);
  }
}

// User columns of TGFHVI, the ones starting with AD_ here, are filled from extra columns of the
// workbook. The first half adds two such columns and finds their values in the stored rows; the
// second half shows that the workbook and the table must agree on them.
TEST_P(ItemDialogs2, HviUserColumnsAreReadAndStored) {
  Exec(QStringLiteral("ALTER TABLE TGFHVI ADD COLUMN AD_NOTA INTEGER"));
  Exec(QStringLiteral("ALTER TABLE TGFHVI ADD COLUMN AD_OBS VARCHAR(10)"));
  dm->dba.Catalog().Invalidate();
  QString msg;
  ASSERT_EQ(Importa("extras.xls", &msg), ui::mrOk) << msg.toStdString();
  const auto hvi = conv::Linhas(dm->dba, QStringLiteral("SELECT CONTROLE, AD_NOTA, AD_OBS FROM TGFHVI ORDER BY SEQUENCIA"));
  ASSERT_EQ(hvi.size(), 3);
  // The rows come back by sequence: the first is the first bale, which keeps sequence 1, followed
  // by sequences 3 and 4. The middle value of 0 is the one that the check in the previous test
  // refuses.
  EXPECT_EQ(conv::Inteiro(hvi[0], "AD_NOTA"), 5);
  EXPECT_EQ(conv::Texto(hvi[0], "AD_OBS"), QStringLiteral("boa"));
  EXPECT_EQ(conv::Inteiro(hvi[1], "AD_NOTA"), 0);
  EXPECT_EQ(conv::Inteiro(hvi[2], "AD_NOTA"), 7);
  EXPECT_EQ(conv::Texto(hvi[2], "AD_OBS"), QStringLiteral("media"));
  // A workbook without the user columns does not fit this table.
  Recria();
  // After Recria a single user column is added, and the workbook has none. The import must refuse
  // this rather than store the bales with the column left empty.
  Exec(QStringLiteral("ALTER TABLE TGFHVI ADD COLUMN AD_NOTA INTEGER"));
  dm->dba.Catalog().Invalidate();
  EXPECT_NE(Importa("tres_fardos.xls", &msg), ui::mrOk);
  EXPECT_EQ(msg, QString::fromUtf8("Estrutura do arquivo diferente do permitido para os campos extras."));
}

// Two refusals that come from comparing the workbook with what it is meant for: its header row,
// and its total weight against the item's quantity.
TEST_P(ItemDialogs2, HviLoadRefusesWorkbooksThatDoNotFitTheItem) {
  QString msg;
  EXPECT_NE(Importa("cabecalho_errado.xls", &msg), ui::mrOk);
  EXPECT_EQ(msg, QString::fromUtf8("Estrutura do arquivo diferente do permitido."));
  // The bales add up to 600 kg, so an item of 599.5 is enough to differ. The half kilo shows that
  // the comparison does not round to whole units.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 599.5 WHERE NUNOTA = 10 AND SEQUENCIA = 1"));
  EXPECT_NE(Importa("tres_fardos.xls", &msg), ui::mrOk);
  EXPECT_EQ(msg, QString::fromUtf8("Soma da qtde de pesos do laudo é Diferente do Item da NF."));
  // The quantity is put back so that EsperaNotaIntacta, which expects 600, can show that the
  // refusals themselves changed nothing.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 600 WHERE NUNOTA = 10 AND SEQUENCIA = 1"));
  EsperaNotaIntacta();
}

// The splitting alone, without dialog or tables. Each part is total * weight / sum rounded to the
// cent, except that of the heaviest bale, which takes the remainder so that the parts add up
// exactly to the total. Among equal weights the first counts as the heaviest: three thirds of 100
// give 33.34, 33.33 and 33.33.
TEST_P(ItemDialogs2, HviSplittingOfValuesByBaleWeight) {
  const auto D = [](double v) { return Decimal::De(v); };
  const struct {
    const char* caso;
    std::vector<double> pesos;
    double total;
    std::vector<int> sequencias;
    // For {300, 100, 200} the first bale is also the heaviest. It keeps sequence 1 and still takes
    // the remainder, 1000 - 166.67 - 333.33 = 500.00, while the others get 3 and 4 in order. When
    // the heaviest is not the first, it gets the highest sequence, as in 1, 4, 3.
    std::vector<double> partes;
  } casos[] = {
      {"heaviest in the middle", {100, 250, 250}, 1000, {1, 4, 3}, {166.67, 416.66, 416.67}},
      {"heaviest first keeps the item", {300, 100, 200}, 1000, {1, 3, 4}, {500.00, 166.67, 333.33}},
      {"single bale takes everything", {600}, 1000, {1}, {1000}},
      {"thirds", {1, 1, 1}, 100, {1, 3, 4}, {33.34, 33.33, 33.33}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::vector<Decimal> pesos;
    Decimal qtd;
    for (double p : c.pesos) {
      pesos.push_back(D(p));
      // The quantity is added up from the same decimals as the weights, so the shares are taken of
      // their exact sum.
      qtd += D(p);
    }
    // Only the first of the values is given; the rest of the array is zero-initialised. The check
    // on valores[1] below uses this to show that a value of zero stays zero in each part.
    std::array<Decimal, laudoHvi::kValoresItem> valores{D(c.total)};
    // The 1 is the sequence of the item being split and the 2 the highest one in use, which is why
    // the first new bale in the expected lists gets 3.
    const auto partes = laudoHvi::DivideItemHvi(pesos, qtd, valores, 1, 2);
    ASSERT_EQ(partes.size(), c.pesos.size());
    for (size_t i = 0; i < partes.size(); ++i) {
      EXPECT_EQ(partes[i].sequencia, c.sequencias[i]);
      EXPECT_EQ(partes[i].valores[0], D(c.partes[i])) << i;
      EXPECT_TRUE(partes[i].valores[1].Zero());
    }
  }
}

// The same import, this time started from the tab's popup menu, which adds two things to check:
// the tab shows the new items afterwards, and the command refuses to run over an item that is
// still being edited.
TEST_P(ItemDialogs2, HviCommandOfTheItemMenuExplodesTheCurrentItem) {
  Aba(10);
  aba->dsetSingle->First();
  TfrmImpLaudoHvi::ExecutaModal = [](TfrmImpLaudoHvi& d) {
    d.ediOrigem->setText(dvtest::PastaFixtures() + QStringLiteral("/hvi/tres_fardos.xls"));
    d.btnCarregarClick();
    d.btnOKClick();
    return d.result();
  };
  Comando(QString::fromUtf8("Importar laudo HVI com explos&ão de lote"))->trigger();
  EXPECT_EQ(Itens().size(), 3);
  // The tab lists the bale items.
  EXPECT_TRUE(aba->dsetSingle->Locate(QStringLiteral("CONTROLE"), {QStringLiteral("HV0003")}));
  // An item being edited is refused.
  aba->dsetSingle->Edit();
  EXPECT_EQ(Mensagem([&] { aba->popImprimirLaudoHviExpLoteClick(); }),
            QString::fromUtf8("Confirme ou cancele as informações primeiro."));
  // Takes the dataset out of edit mode, so that the item's unfinished change is dropped and not
  // left pending when the test ends.
  aba->dsetSingle->Cancel();
}

// The batch report command hands the current item's note, product and
// batch to the registered printing; without one it prints nothing.
TEST_P(ItemDialogs2, BatchReportCommandPrintsTheCurrentItemsProductAndBatch) {
  struct Chamada {
    qint64 nuNota = 0;
    int codProd = 0;
    QString controle;
    int vezes = 0;
  };
  // Static because a method of a local class cannot use the automatic variables of the function
  // around it, and the fake below has to write its record here.
  static Chamada chamada;
  // A static local keeps its contents when the test body runs again for another parameter, so the
  // count has to start from zero each time.
  chamada = {};
  struct Falsa : TImpressaoLaudoLote {
    using TImpressaoLaudoLote::TImpressaoLaudoLote;
    int ImprimeLaudoProdutoLote(qint64 nuNota, int codProd, const QString& controle) override {
      // The new record is built completely before it is assigned, so chamada.vezes + 1 still reads
      // the old count. The three values are replaced on each call and the count goes on.
      chamada = {nuNota, codProd, controle, chamada.vezes + 1};
      return 1;
    }
  };
  // Item 2 gets a lot of its own, and the tab is moved to it below. With item 1, whose lot is
  // empty, the test could not tell a passed lot from a missing one.
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'L7' WHERE NUNOTA = 10 AND SEQUENCIA = 2"));
  Aba(10);
  ASSERT_TRUE(aba->dsetSingle->Locate(QStringLiteral("SEQUENCIA"), {2}));
  // Only the plain default: nothing is printed and nothing fails.
  EXPECT_EQ(Mensagem([&] { aba->popImprimirLaudoProdloteClick(); }), QString());
  // The registry gets a factory and not an object: a new fake may be built for each print, which
  // is why the record of the calls lives outside the fake.
  RegistroImpressaoLaudoLote::Registra([] { return new Falsa(nullptr); });
  Comando(QStringLiteral("Imprimir laudo do produto/lote"))->trigger();
  EXPECT_EQ(chamada.vezes, 1);
  EXPECT_EQ(chamada.nuNota, 10);
  EXPECT_EQ(chamada.codProd, 7);
  EXPECT_EQ(chamada.controle, QStringLiteral("L7"));
  // An item being edited is refused before anything prints.
  aba->dsetSingle->Edit();
  EXPECT_EQ(Mensagem([&] { aba->popImprimirLaudoProdloteClick(); }),
            QString::fromUtf8("Confirme ou cancele as informações primeiro."));
  aba->dsetSingle->Cancel();
  // Still one after the refused click: the editing check comes before the printing, not after it.
  EXPECT_EQ(chamada.vezes, 1);
}

// Boxes are stored on the order's item. From an invoice the command has to follow the TGFVAR links
// back to the order, here over two steps, 32 to 31 to 30, and show the boxes found there: two of
// them, 25 + 30 = 55 kg.
TEST_P(ItemDialogs2, LinkedBoxesOfAnInvoiceAreTheOrderItemsBoxes) {
  TOP(300, QStringLiteral("P"));
  TOP(301, QStringLiteral("V"));
  Nota(30, 300, QStringLiteral("P"));
  // Item 1 will own the boxes and has their total weight as its quantity. Item 2 has none and
  // serves the refusal further down.
  Item(30, 1, 7, 55, 1);
  Item(30, 2, 7, 10, 1);
  for (const auto& [caixa, peso] : {std::pair{1, 25.0}, std::pair{2, 30.0}})
    Insere(QStringLiteral("TGFICX"), {{"NUNOTA", 30}, {"SEQUENCIA", 1}, {"NROCAIXA", caixa}, {"PESO", peso},
                                      {"CONTROLE", "L1"}, {"NROSERIAL", QStringLiteral("S%1").arg(caixa)},
                                      {"CODPROD", 7}, {"ATUALESTOQUE", -1}});
  // An invoice of the order, and an invoice made from that invoice.
  Nota(31, 301, QStringLiteral("V"));
  Item(31, 1, 7, 55, 1);
  Ligacao(31, 1, 30, 1, 55);
  Nota(32, 301, QStringLiteral("V"));
  Item(32, 1, 7, 55, 1);
  Ligacao(32, 1, 31, 1, 55);
  // The hook only collects what the dialog shows; the comparison is made after the command has
  // returned. An empty list would thus reveal that the dialog did not open at all.
  QStringList vistos;
  TfrmCxVinculada::ExecutaModal = [&](TfrmCxVinculada& d) {
    dvtest::Foto(d, QStringLiteral("caixas_vinculadas.png"));
    vistos << d.edtCaixas->text() << d.edtPesoTot->text()
           << d.queCxVinculada->FieldByName(QStringLiteral("SEQUENCIA")).AsString();
    return ui::mrOk;
  };
  Aba(32);
  Comando(QStringLiteral("Caixas Vinculadas..."))->trigger();
  EXPECT_EQ(vistos, (QStringList{QStringLiteral("2"), QStringLiteral("55,000"), QStringLiteral("1")}));
  // The order's own item without boxes, and an invoice item without links.
  Aba(30);
  aba->dsetSingle->Last();
  EXPECT_EQ(Mensagem([&] { aba->popCaixasVinculadasClick(); }),
            QString::fromUtf8("Não existem caixas vinculadas a este ítem."));
  // Added without a call to Ligacao, so the way back to an order breaks at the first step. This
  // gives another message than an order item that merely has no boxes.
  Item(31, 2, 7, 1, 1);
  Aba(31);
  aba->dsetSingle->Last();
  EXPECT_EQ(Mensagem([&] { aba->popCaixasVinculadasClick(); }), QStringLiteral("Erro na busca pelo pedido de Orgigem."));
}

// ---- header: NF-e check file, EDI folder, fingerprint authorisation ----------------------------

TEST_P(ItemDialogs2, NfeCheckFileNameAndEdiFolderInsideItsRoot) {
  // The note's number is padded with zeros to six digits, and the flag adds the _DPEC ending.
  EXPECT_EQ(TdmNFE::NomeArquivoXMLNota(42, false), QStringLiteral("NotaNFE_000042.xml"));
  EXPECT_EQ(TdmNFE::NomeArquivoXMLNota(42, true), QStringLiteral("NotaNFE_000042_DPEC.xml"));
  // Accepted paths come back absolute, with forward slashes and one slash at the end, whether they
  // were given relative, with backslashes or already in full below the root. "a/../../fora" starts
  // inside but ends outside, and "/srv/edi-outra" merely begins with the same letters as the root,
  // so the decision has to be made on the resolved path, folder by folder.
  const struct {
    const char* caminho;
    const char* pasta;  // null: refused
  } casos[] = {{"clientes", "/srv/edi/clientes/"},
               {"clientes\\norte\\", "/srv/edi/clientes/norte/"},
               {"/srv/edi/a", "/srv/edi/a/"},
               {"../fora", nullptr},
               {"a/../../fora", nullptr},
               {"/etc", nullptr},
               {"/srv/edi-outra", nullptr}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caminho);
    // Stays empty when the path is refused, because the refusal leaves PastaEDI before a folder is
    // returned; the message is what those cases compare.
    QString pasta;
    const QString msg = dvtest::MensagemDe(
        [&] { pasta = TdmIntercambio::PastaEDI(QStringLiteral("/srv/edi"), QString::fromUtf8(c.caminho)); });
    if (c.pasta)
      EXPECT_EQ(pasta, QLatin1String(c.pasta));
    else
      EXPECT_EQ(msg, QString::fromUtf8("Caminho p/geração de EDI fora da pasta permitida: ") + QString::fromUtf8(c.caminho));
  }
  // A layout's file name that leaves the root is refused before any file.
  QTemporaryDir raiz;
  // The root is a subfolder of the temporary directory and not the directory itself. A file that
  // did leave the root would still land in a place that the test can look at and that is deleted
  // afterwards.
  ParamTexto(QStringLiteral("DV_PASTAEDI"), raiz.path() + QStringLiteral("/edi"));
  Exec(QStringLiteral("UPDATE TGFTOP SET CODREMEDI = 10000, CAMINHOEDI = 'saida' WHERE CODTIPOPER = 100"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 10"));
  // The tripled quotes leave a quoted literal in the column: the file name is stored as an
  // expression. From <root>/saida two steps up lead to the parent of the root, which is where the
  // last check of this test looks for EDI.TXT.
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, TITULO, ATIVO, NOMEARQ) "
                      "VALUES (10000, 'C', 1, 'EDI', 'S', '''../../EDI.TXT''')"));
  // The layout needs at least one section with a query and one field, so that the generation has
  // something to write and the refusal can be put down to the file name.
  Exec(QStringLiteral("INSERT INTO TSIREM (CODIGO, MODULO, GRAU, TITULO, ATIVO, COMSELECT) "
                      "VALUES (10100, 'C', 2, 'Valores', 'S', 'SELECT NUNOTA FROM TGFCAB')"));
  Exec(QStringLiteral("INSERT INTO TSIIRE (CODIGO, MODULO, SEQUENCIA, TAMANHO, QTDDEC, CAMPO, TIPO) "
                      "VALUES (10100, 'C', 0, 10, 0, 'NUNOTA', 'F')"));
  TdmIntercambio edi(*dm);
  EXPECT_TRUE(dvtest::MensagemDe([&] { edi.GeraEDINota(10); }).contains(QStringLiteral("Arquivo fora da pasta permitida")));
  EXPECT_FALSE(QFile::exists(raiz.path() + QStringLiteral("/EDI.TXT")));
}

// The authorisation by fingerprint from the click to the stored text. The header writes who
// authorised, when, and a SHA-256 digest of the registered fingerprint, not the fingerprint
// itself, and it must not carry over to the next note opened in the same header.
TEST_P(ItemDialogs2, FingerprintAuthorisesOneNoteWithAReferenceNeverTheRecord) {
  Motor();
  TOP(400, QStringLiteral("P"), {{"AUTDIGITAL", "S"}});
  ParamLogico(QStringLiteral("AUTDIGITAL"), "S");
  // Two notes with the same operation type and employee. If the second ended up with an
  // authorisation text, it could only be the first note's, left over in the header.
  for (qint64 n : {40, 41}) Nota(n, 400, QStringLiteral("P"), {{"CODFUNC", 5}});
  Insere(QStringLiteral("TFPDIG"), {{"CODEMP", 1}, {"CODFUNC", 5}, {"DIGITAL01", "REGISTRO-A"},
                                    {"DIGITAL02", "REGISTRO-B"}, {"PODEREQ", "S"}});
  dispositivos::RegistraLeitorDigitalSimulado();
  auto& roteiro = dispositivos::TLeitorDigitalSimulado::Roteiro();
  // What the simulated reader will deliver for the one capture: the employee's first registered
  // finger.
  roteiro.capturas = {QStringLiteral("REGISTRO-A")};
  auto f = Cria('P');
  f->AbrirNota(40, QLatin1Char('P'));
  f->ConfiguraAutorizacaoDigital();
  ASSERT_TRUE(f->btnAutDigital);
  f->resize(900, 420);
  dvtest::Foto(*f, QStringLiteral("autorizacao_digital.png"));
  f->btnAutDigital->click();
  EXPECT_TRUE(f->AutorizadoDigital);
  // Opened when the button was set up and again for the identification;
  // only the first registered finger takes part.
  EXPECT_EQ(roteiro.chamadas, (QStringList{QStringLiteral("Abre"), QStringLiteral("Abre"), QStringLiteral("Captura"),
                                           QStringLiteral("Identifica 1")}));
  // The click leaves the header in edit mode with the authorisation pending; it reaches the table
  // with the Post below, which is why DIGITAL is read after it.
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Edit);
  f->queTGFCAB->Post();
  const QString digital = Valor(QStringLiteral("SELECT DIGITAL FROM TGFCAB WHERE NUNOTA = 40")).toString();
  const QString resumo = QString::fromLatin1(
      QCryptographicHash::hash(QByteArrayLiteral("REGISTRO-A"), QCryptographicHash::Sha256).toHex());
  // The text is checked from both ends, because the part after DH= is a moment in time that the
  // test cannot foresee.
  EXPECT_TRUE(digital.startsWith(QStringLiteral("EMP=1;FUNC=5;DH="))) << digital.toStdString();
  EXPECT_TRUE(digital.endsWith(QStringLiteral(";SHA256=") + resumo)) << digital.toStdString();
  EXPECT_FALSE(digital.contains(QStringLiteral("REGISTRO")));
  // The next note stored in the same header inherits nothing.
  f->AbrirNota(41, QLatin1Char('P'));
  // An ordinary change of another field forces a Post of note 41. Without it nothing would be
  // written and the check for a null DIGITAL would prove nothing.
  f->queTGFCAB->Edit();
  f->queTGFCAB->FieldByName(QStringLiteral("OBSERVACAO")).SetAsString(QStringLiteral("outra"));
  f->queTGFCAB->Post();
  EXPECT_TRUE(Valor(QStringLiteral("SELECT DIGITAL FROM TGFCAB WHERE NUNOTA = 41")).isNull());
}

// Walks through the steps of the authorisation and makes it stop at each in turn. The number of
// calls to the reader shows how far it came: 0 for refusals made from the register alone, 1 after
// opening, 2 after the capture, 3 after the identification.
TEST_P(ItemDialogs2, FingerprintRefusalsLeaveTheNoteUnauthorised) {
  Motor();
  TOP(400, QStringLiteral("P"), {{"AUTDIGITAL", "S"}});
  Nota(40, 400, QStringLiteral("P"), {{"CODFUNC", 5}});
  Nota(42, 400, QStringLiteral("P"));
  dispositivos::RegistraLeitorDigitalSimulado();
  auto& roteiro = dispositivos::TLeitorDigitalSimulado::Roteiro();
  const QString semDigitais = QString::fromUtf8(
      "Este funcionário não tem digitais cadastradas.\r\nO Processo de Indentificação Não pode Continuar!");
  const QString dispositivo = QString::fromUtf8(
      "Verifique se o dispositivo está conectado corretamente,\r\nLimpe o visor do dispositivo e tente novamente!");
  const struct {
    const char* caso;
    const char* poderEq;  // null: no fingerprints registered
    std::function<void()> prepara;
    QString mensagem;
    int chamadas;
  } casos[] = {
      {"no fingerprints", nullptr, [] {}, semDigitais, 0},
      {"may not authorise", "N", [] {}, QString::fromUtf8("Este Funcionário não pode fazer liberações!"), 0},
      {"reader does not open", "S", [&] { roteiro.erroAbertura = QStringLiteral("sem leitor"); }, dispositivo, 1},
      {"capture fails", "S", [&] { roteiro.erroCaptura = QStringLiteral("falha"); },
       QString::fromUtf8("Verifique se o equipamento está funcionando"), 2},
      {"another finger", "S", [&] { roteiro.capturas = {QStringLiteral("REGISTRO-B")}; }, QString(), 3},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The employee's register is rebuilt for each case with the PODEREQ it needs, or left empty
    // when poderEq is null.
    Exec(QStringLiteral("DELETE FROM TFPDIG"));
    if (c.poderEq)
      Insere(QStringLiteral("TFPDIG"), {{"CODEMP", 1}, {"CODFUNC", 5}, {"DIGITAL01", "REGISTRO-A"},
                                        {"DIGITAL02", "REGISTRO-B"}, {"PODEREQ", c.poderEq}});
    // Has to come before c.prepara(), which writes this case's errors or captures into the script;
    // clearing afterwards would wipe them out.
    roteiro.Limpa();
    c.prepara();
    auto f = Cria('P');
    f->AbrirNota(40, QLatin1Char('P'));
    // The list of messages grows over the whole test. Remembering its length here limits the
    // search below to those shown by this click.
    const size_t antes = ui_.script.shown.size();
    f->btnAutDigitalClick();
    EXPECT_FALSE(f->AutorizadoDigital);
    EXPECT_TRUE(f->TextoAutDigital.isEmpty());
    EXPECT_EQ(roteiro.chamadas.size(), c.chamadas);
    QString mostrada;
    for (size_t i = antes; i < ui_.script.shown.size(); ++i) mostrada = ui_.script.shown[i].text;
    // Compared by the beginning, so the program may add details after the known text. The "another
    // finger" case expects no message at all: REGISTRO-B is registered, but as the second finger,
    // which does not take part, so the identification simply finds no match.
    EXPECT_TRUE(c.mensagem.isEmpty() ? mostrada.isEmpty() : mostrada.startsWith(c.mensagem)) << mostrada.toStdString();
    if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  }
  // A note without its employee.
  auto f = Cria('P');
  f->AbrirNota(42, QLatin1Char('P'));
  // This refusal is raised as an exception and so caught by MensagemDe, unlike the ones in the
  // table above, which the header shows itself and leaves in the list of shown messages.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->btnAutDigitalClick(); }), QStringLiteral("Por Favor, escolha o funcionário primeiro"));
  // The simulated reader's dialogs come from the program folder, by their
  // absolute path.
  dispositivos::TLeitorDigitalSimulado leitor;
  EXPECT_TRUE(QDir::isAbsolutePath(leitor.Pele));
  EXPECT_TRUE(leitor.Pele.startsWith(os::ProgramFolder() + QLatin1Char('/')));
}

// ---- boxes returned on a return item ------------------------------------------------------------

class ItemDialogs2Caixas : public ItemDialogs2 {
 protected:
  // An order (49) whose item picked three boxes of lot L1, its sale (50,
  // `vendido` kg) and a return (51) of lot L1 from that sale; the return's
  // note already has a box made by weight, 000007.
  void Devolucao(double vendido) {
    // The sold weight is a parameter because it is the limit of what may be returned. The three
    // boxes weigh 12.5 + 20 + 8 = 40.5 kg, so 57.5 leaves room for all of them, and 10 leaves room
    // for just the smallest.
    TOP(300, QStringLiteral("P"));
    TOP(301, QStringLiteral("V"));
    TOP(302, QStringLiteral("D"));
    Nota(49, 300, QStringLiteral("P"));
    Item(49, 1, 7, 57.5, 2);
    const struct {
      int caixa;
      const char* serial;
      double peso;
    } caixas[] = {{1, "S1", 12.5}, {2, "S2", 20}, {3, "S3", 8}};
    for (const auto& c : caixas)
      Insere(QStringLiteral("TGFICX"), {{"NUNOTA", 49}, {"SEQUENCIA", 1}, {"NROCAIXA", c.caixa}, {"PESO", c.peso},
                                        {"CONTROLE", "L1"}, {"NROSERIAL", c.serial}, {"CODPROD", 7},
                                        {"TIPMERCADO", "N"}, {"ATUALESTOQUE", -1}});
    Nota(50, 301, QStringLiteral("V"));
    Item(50, 1, 7, vendido, 2);
    Ligacao(50, 1, 49, 1, vendido);
    Nota(51, 302, QStringLiteral("D"));
    Item(51, 1, 7, 1, 2, {{"CONTROLE", "L1"}});
    Ligacao(51, 1, 50, 1, 1);
    // A second return item holds box 7 with serial 51000007, the note's number followed by the box
    // number in six digits. Numbering runs over the whole note, so a new box of item 1 has to
    // continue with 8.
    Item(51, 2, 7, 1, 2, {{"CONTROLE", "L1"}});
    Insere(QStringLiteral("TGFICX"), {{"NUNOTA", 51}, {"SEQUENCIA", 2}, {"NROCAIXA", 7}, {"PESO", 1.0},
                                      {"CONTROLE", "L1"}, {"NROSERIAL", "51000007"}, {"CODPROD", 7}, {"ATUALESTOQUE", 1}});
  }
  // One text per box, number, serial and weight, ordered by serial. Serials of digits sort before
  // those starting with S, so the boxes made by weight come first in the expected lists.
  QStringList Caixas(int seq) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT NROCAIXA, NROSERIAL, PESO FROM TGFICX"
                                                                     " WHERE NUNOTA = 51 AND SEQUENCIA = %1 ORDER BY NROSERIAL")
                                                          .arg(seq)))
      r << QStringLiteral("%1 %2 %3").arg(conv::Inteiro(l, "NROCAIXA")).arg(conv::TextoBruto(l, "NROSERIAL")).arg(conv::Numero(l, "PESO"));
    return r;
  }
};
DV_DB_TEST_SUITE(ItemDialogs2Caixas);

// One box is returned by its serial and two by weight alone. The known box keeps its number and
// serial, 1 and S1, while the others have no origin box and get the next numbers of the note, 8
// and 9. Their 12.5 + 5 + 4.5 = 22 kg become the item's quantity, and at 2.00 a kilo its total is
// 44.
TEST_P(ItemDialogs2Caixas, ReturnBoxesBySerialAndByWeightAreNumberedAfterTheNotesLast) {
  Devolucao(57.5);
  TfrmDevSorvi::ExecutaModal = [](TfrmDevSorvi& d) {
    EXPECT_EQ(d.Restante(), Decimal::De(57.5));
    d.edtSerial->setText(QStringLiteral("S1"));
    d.btnIncluirClick();
    // The second weight is typed with a decimal comma, as a Brazilian user would, and has to be
    // read as 4.5.
    for (const char* peso : {"5", "4,5"}) {
      d.edtPeso->setText(QLatin1String(peso));
      d.btnIncluirClick();
    }
    dvtest::Foto(d, QStringLiteral("caixas_devolucao.png"));
    d.btnOKClick();
    return d.result();
  };
  Aba(51);
  aba->dsetSingle->First();
  Comando(QString::fromUtf8("Caixas para Devolução..."))->trigger();
  EXPECT_EQ(Caixas(1), (QStringList{QStringLiteral("8 51000008 5"), QStringLiteral("9 51000009 4.5"),
                                    QStringLiteral("1 S1 12.5")}));
  // The item takes the boxes' weight as its quantity.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 51 AND SEQUENCIA = 1")).toDouble(), 22);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 51 AND SEQUENCIA = 1")).toDouble(), 44);
  // The box left stock with the order, where it is stored with -1; on the return the same box must
  // be stored with +1.
  EXPECT_EQ(Valor(QStringLiteral("SELECT ATUALESTOQUE FROM TGFICX WHERE NUNOTA = 51 AND NROSERIAL = 'S1'")).toInt(), 1);
}

// The open weight is what was sold less what the list already holds, here 10 kg at the start. A
// box is taken whole or refused, whereas a typed weight can be reduced; this is why the two inputs
// behave differently below.
TEST_P(ItemDialogs2Caixas, ReturnBoxesStayWithinTheWeightStillOpen) {
  Devolucao(10);
  TfrmDevSorvi d(*dm);
  // The first pair is the return's item and the second the order's item that holds the boxes. The
  // tab's command finds the second pair by itself; here it is given directly.
  d.Prepara(51, 1, 49, 1);
  EXPECT_EQ(d.Restante(), Decimal::Inteiro(10));
  const struct {
    const char* caso;
    const char *serial, *peso;
    QString mensagem;
  } recusas[] = {
      {"heavier than what is open", "S1", "", QString::fromUtf8("Peso do registro, ultrapassa o total restante de caixas.")},
      {"unknown serial", "X9", "", QString::fromUtf8("Nro Serial não encontrado.")},
      {"nothing typed", "", "", QString::fromUtf8("Campos \"Nro Serial\" ou \"Peso\" é obrigatório para esta opção.")},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.caso);
    d.edtSerial->setText(QLatin1String(r.serial));
    // Both fields are set in each round, the unused one to empty, so that nothing left from the
    // round before decides which of the two the button uses.
    d.edtPeso->setText(QLatin1String(r.peso));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnIncluirClick(); }), r.mensagem);
    EXPECT_TRUE(d.Lista().empty());
  }
  // A weight above what is open is cut to it and told.
  d.edtSerial->clear();
  d.edtPeso->setText(QStringLiteral("11"));
  d.btnIncluirClick();
  EXPECT_EQ(d.edtPeso->text(), QStringLiteral("10,000"));
  // The first click merely corrects the field to 10,000 and tells the user; the box is not added
  // until the button is clicked again with the corrected weight.
  EXPECT_TRUE(d.Lista().empty());
  // Loading takes what fits (8) and skips the heavier boxes.
  d.edtPeso->clear();
  // Of 12.5, 20 and 8 kg only the last fits into 10, and 2 kg stay open. Boxes that do not fit are
  // passed over without stopping the load.
  d.btnCarregarClick();
  ASSERT_EQ(d.Lista().size(), 1u);
  EXPECT_EQ(d.Lista()[0].nroSerial, QStringLiteral("S3"));
  EXPECT_EQ(d.Restante(), Decimal::Inteiro(2));
  // A removed origin box comes back from the removed list.
  d.RemoveCaixa(QStringLiteral("S3"));
  d.edtSerial->setText(QStringLiteral("S3"));
  d.btnIncluirClick();
  EXPECT_EQ(d.Total(), Decimal::Inteiro(8));
}

// The list's popup entry "Deletar" turns the button into removing the
// typed serial's box, and back; OK computes the note's taxes and totals
// again in the boxes' transaction.
TEST_P(ItemDialogs2Caixas, DeleteModeRemovesTheTypedBoxAndOkComputesTheTaxes) {
  // The delete mode uses the same serial field and the same button as adding. A refusal in that
  // mode must leave the list as it was, which the size of 2 after each one shows.
  Devolucao(57.5);
  Exec(QStringLiteral("UPDATE TGFITE SET BASEICMS = 50, VLRICMS = 9 WHERE NUNOTA = 51"));
  // The header's totals are set to zero so that the figures checked at the end can only come from
  // the calculation started by OK.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 0, BASEICMS = 0, VLRICMS = 0 WHERE NUNOTA = 51"));
  Motor();
  TfrmDevSorvi d(*dm);
  d.Prepara(51, 1, 49, 1);
  for (const char* serial : {"S1", "S2"}) {
    d.edtSerial->setText(QLatin1String(serial));
    d.btnIncluirClick();
  }
  // The same menu entry switches the mode on and off, and the button's caption follows, so the
  // user can see what a click will do.
  d.popDeletar->trigger();
  EXPECT_TRUE(d.ModoExclusao);
  EXPECT_EQ(d.btnIncluir->text(), QStringLiteral("&Deletar"));
  const struct {
    const char* serial;
    const char* mensagem;
  } recusas[] = {{"", "Campo obrigatório para esta opção."}, {"X9", "Nro Serial não encontrado."}};
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.serial);
    d.edtSerial->setText(QLatin1String(r.serial));
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnIncluirClick(); }), QString::fromUtf8(r.mensagem));
    EXPECT_EQ(d.Lista().size(), 2u);
  }
  d.edtSerial->setText(QStringLiteral("S1"));
  d.btnIncluirClick();
  ASSERT_EQ(d.Lista().size(), 1u);
  EXPECT_EQ(d.Lista()[0].nroSerial, QStringLiteral("S2"));
  // Without S1 just the 20 kg of S2 are in the list: 57.5 - 20 = 37.5.
  EXPECT_EQ(d.Restante(), Decimal::De(37.5));
  d.popDeletar->trigger();
  EXPECT_FALSE(d.ModoExclusao);
  EXPECT_EQ(d.btnIncluir->text(), QStringLiteral("&Incluir"));
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Caixas(1), QStringList{QStringLiteral("2 S2 20")});
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 51 AND SEQUENCIA = 1")).toDouble(), 20);
  // The note's totals follow: 20 kg at 2.00 and the other item's 2.00.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 51")).toDouble(), 42);
  // Both items of the note were given an ICMS of 9 above, and the header shows their sum.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 51")).toDouble(), 18);
}

// Two returns of one note store their boxes made by weight at once: the
// other holds the note's row; this one waits, and then takes the number
// after the other's.
class ItemDialogs2CaixasConcorrencia : public ItemDialogs2Caixas {};
// Run on PostgreSQL alone: the test depends on a second connection waiting for a locked row and on
// that database's lock_timeout setting.
DV_DB_TEST_SUITE_POSTGRES(ItemDialogs2CaixasConcorrencia);

TEST_P(ItemDialogs2CaixasConcorrencia, TwoReturnsGetDistinctBoxNumbers) {
  Devolucao(57.5);
  Item(51, 3, 7, 1, 2, {{"CONTROLE", "L1"}});
  // Each dialog proposed number 8, because each saw box 7 as the last. The number shown is
  // therefore just a proposal, and the final one has to be found while storing, under the lock on
  // the note.
  auto caixaPorPeso = [] {
    TfrmDevSorvi::TCaixa c;
    c.peso = Decimal::Inteiro(3);
    c.soPeso = true;
    c.nroCaixa = 8;  // what each dialog showed
    return std::vector<TfrmDevSorvi::TCaixa>{c};
  };
  TfrmDevSorvi::TItem item1{51, 1, 7, 1, 0, 3, 2, QStringLiteral("L1"), Decimal::Inteiro(2)};
  TfrmDevSorvi::TItem item3 = item1;
  item3.sequencia = 3;
  auto outra = Outra();
  // The other connection stores its box and keeps the transaction open, so its lock on the note's
  // row is still held when this connection tries the same.
  const db::TransactionTicket t = outra->StartTransaction();
  auto deles = caixaPorPeso();
  TfrmDevSorvi::GravaCaixas(*outra, item3, deles, 0);
  EXPECT_EQ(deles[0].nroCaixa, 8);
  // Turns the endless wait for the lock into an error after 300 ms. The exception below is
  // therefore the proof that this side waits and does not simply take number 8 too.
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
  auto minhas = caixaPorPeso();
  EXPECT_THROW(TfrmDevSorvi::GravaCaixas(dm->dba, item1, minhas, 0), std::exception);
  // The failed attempt must have ended its own transaction; on PostgreSQL every further statement
  // in a failed transaction is refused, the SET below included.
  EXPECT_FALSE(dm->dba.InTransaction());
  outra->Commit(t);
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  // Starts again from the proposed number 8. Now that the other box is committed, the number is
  // found to be taken and the box gets 9, with its serial built from the new number.
  minhas = caixaPorPeso();
  TfrmDevSorvi::GravaCaixas(dm->dba, item1, minhas, 0);
  EXPECT_EQ(minhas[0].nroCaixa, 9);
  EXPECT_EQ(Caixas(1), QStringList{QStringLiteral("9 51000009 3")});
  EXPECT_EQ(Caixas(3), QStringList{QStringLiteral("8 51000008 3")});
}

// ---- produced boxes picked for an item ---------------------------------------------------------

class ItemDialogs2Separacao : public ItemDialogs2 {
 protected:
  // Lot LP1: five boxes of 25 kg; lot LP2: two of 30 kg; an order (60) of
  // 100 kg at 2.00.
  void Producao() {
    // Both the lot register and the stock of boxes need rows, as the list of lots is a join of the
    // two. The filter test later uses a column of the register, DTPREVINI.
    for (const char* lote : {"LP1", "LP2"})
      Insere(QStringLiteral("TGFNCX"), {{"LOTEPRODUCAO", lote}, {"CODPROD", 7}, {"TPMERCADO", "N"}});
    auto caixa = [this](const char* lote, int n, double peso) {
      // The serial is the lot and the box number, such as LP1-3, so the expected lists below can
      // be read without looking up the boxes.
      Insere(QStringLiteral("TGFECX"), {{"CODEMP", 1}, {"CODLOCAL", 0}, {"CODPROD", 7}, {"CONTROLE", lote},
                                        {"NROSERIAL", QStringLiteral("%1-%2").arg(QLatin1String(lote)).arg(n)},
                                        {"NROCAIXA", n}, {"TIPMERCADO", "N"}, {"ESTOQUE", peso}});
    };
    for (int n = 1; n <= 5; ++n) caixa("LP1", n, 25);
    for (int n = 1; n <= 2; ++n) caixa("LP2", n, 30);
    TOP(300, QStringLiteral("P"));
    Nota(60, 300, QStringLiteral("P"));
    Item(60, 1, 7, 100, 2);
  }
  // Picks the box in row `linha`, counted from 0, by a double click. It starts from the first row
  // each time, so the result does not depend on where the last pick left the cursor.
  void Caixa(TfrmAtendeItemLoteProd& d, int linha) {
    d.queTGFECX->First();
    for (int i = 0; i < linha; ++i) d.queTGFECX->Next();
    d.gridESTDblClick();
  }
  // The picking of the first item of order 60: lots listed, the first box of
  // LP1 and of LP2 picked.
  void PrimeiraCaixaDeCadaLote(TfrmAtendeItemLoteProd& d) {
    d.Prepara(1);
    d.BtnAplicarClick();
    Caixa(d, 0);
    ASSERT_TRUE(d.queTGFEST->Locate(QStringLiteral("CONTROLE"), {QStringLiteral("LP2")}));
    // Moving the cursor in the lots from code does not by itself fill the box list for this test;
    // AbreCaixas loads the boxes of LP2. Without it the next pick would be made in the list of
    // LP1.
    d.AbreCaixas();
    Caixa(d, 0);
  }
  // One text per stored box: item, serial, direction of the stock change and location. "1 LP1-1 -1
  // 0" is box LP1-1 on item 1, taken out of location 0.
  QStringList Icx(qint64 nuNota) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(
             dm->dba, QStringLiteral("SELECT SEQUENCIA, NROSERIAL, ATUALESTOQUE, CODLOCAL FROM TGFICX WHERE NUNOTA = %1"
                                     " ORDER BY SEQUENCIA, NROSERIAL").arg(nuNota)))
      r << QStringLiteral("%1 %2 %3 %4")
               .arg(conv::Inteiro(l, "SEQUENCIA"))
               .arg(conv::TextoBruto(l, "NROSERIAL"))
               .arg(conv::Inteiro(l, "ATUALESTOQUE"))
               .arg(conv::Inteiro(l, "CODLOCAL"));
    return r;
  }
};
DV_DB_TEST_SUITE(ItemDialogs2Separacao);

// The order asks for 100 kg. Boxes picked one by one stop there: four of 25 fill it and the fifth
// double click adds nothing. A double click on the lot takes all of it, 125 kg, and the difference
// field shows -25,000 to make the excess visible.
TEST_P(ItemDialogs2Separacao, PicksStopAtTheOrderAndAWholeLotGoesOnePast) {
  Producao();
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCRPROD = 'ALGODAO EM PLUMA TIPO 41-4 COMPRIMENTO 3' WHERE CODPROD = 7"));
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
  d.Prepara(1);
  // The item's product: its code and its description cut to 37 places, in red.
  EXPECT_EQ(d.edtCodigo->text(), QStringLiteral("7"));
  EXPECT_EQ(d.edtDescricao->text(), QStringLiteral("ALGODAO EM PLUMA TIPO 41-4 COMPRIMENT"));
  EXPECT_EQ(d.edtDescricao->palette().color(QPalette::Text), QColor(Qt::red));
  d.BtnAplicarClick();
  EXPECT_EQ(d.queTGFEST->RecordCount(), 2);
  EXPECT_EQ(d.panRodape->text(), QString::fromUtf8("Nº de Caixas do Lote: 5 Total Estoque: 125,000"));
  // Five clicks on five different boxes; the count of four below shows that it was the limit that
  // held back the last one.
  for (int i = 0; i < 5; ++i) Caixa(d, i);
  EXPECT_EQ(d.Selecionado(), Decimal::Inteiro(100));
  EXPECT_EQ(d.Selecionadas().size(), 4u);
  EXPECT_TRUE(d.btnOK->isEnabled());
  EXPECT_EQ(Mensagem([&] { Caixa(d, 0); }), QString::fromUtf8("Controle já incluso na Seleção."));
  // Emptied first, since the lot's boxes already picked would otherwise count towards the total
  // and hide what the double click on the lot adds.
  d.btnLimparClick();
  d.gridBuscaEstoqueDblClick();
  EXPECT_EQ(d.Selecionado(), Decimal::Inteiro(125));
  EXPECT_EQ(d.edtDiferenca->text(), QStringLiteral("-25,000"));
  // Nothing is written before OK.
  EXPECT_TRUE(Icx(60).isEmpty());
}

// A picking over two lots cannot stay on one item, because an item has a single CONTROLE. The item
// takes the first lot with its 50 kg, and a copy is made for the second with 60 kg. Together that
// is 110 kg for an order of 100, which the whole-lot pick allows.
TEST_P(ItemDialogs2Separacao, BoxesOfTwoLotsSplitTheItem) {
  Producao();
  // Takes up sequence 2, so the copy for LP2 has to go to 3 and its boxes have to be stored under
  // 3 as well.
  Item(60, 2, 7, 1, 1);
  TfrmAtendeItemLoteProd::ExecutaModal = [this](TfrmAtendeItemLoteProd& d) {
    d.BtnAplicarClick();
    Caixa(d, 0);
    Caixa(d, 1);
    EXPECT_TRUE(d.queTGFEST->Locate(QStringLiteral("CONTROLE"), {QStringLiteral("LP2")}));
    d.AbreCaixas();
    d.gridBuscaEstoqueDblClick();
    dvtest::Foto(d, QStringLiteral("separacao_carga.png"));
    d.btnOKClick();
    return d.result();
  };
  Aba(60);
  aba->dsetSingle->First();
  Comando(QString::fromUtf8("Separação de Carga..."))->trigger();
  const auto itens = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT FROM TGFITE"
                                                          " WHERE NUNOTA = 60 AND SEQUENCIA <> 2 ORDER BY SEQUENCIA"));
  ASSERT_EQ(itens.size(), 2);
  EXPECT_EQ(conv::Texto(itens[0], "CONTROLE"), QStringLiteral("LP1"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "QTDNEG"), 50);
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "VLRTOT"), 100);
  EXPECT_EQ(conv::Inteiro(itens[1], "SEQUENCIA"), 3);
  EXPECT_EQ(conv::Texto(itens[1], "CONTROLE"), QStringLiteral("LP2"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[1], "QTDNEG"), 60);
  EXPECT_EQ(Icx(60), (QStringList{QStringLiteral("1 LP1-1 -1 0"), QStringLiteral("1 LP1-2 -1 0"),
                                  QStringLiteral("3 LP2-1 -1 0"), QStringLiteral("3 LP2-2 -1 0")}));
  // An item that already has its lot is refused.
  EXPECT_EQ(Mensagem([&] { aba->popAtenderItemComLotesProdClick(); }), QString::fromUtf8("Item já possui um Controle."));
}

// In a transfer every item has a counterpart with the negative sequence for the place of arrival.
// Each picked box is therefore stored twice: under 1 it leaves location 0 with -1, and under -1 it
// enters location 9 with +1.
TEST_P(ItemDialogs2Separacao, TransferCarriesEachBoxToItsDestination) {
  Producao();
  TOP(303, QStringLiteral("T"));
  Nota(70, 303, QStringLiteral("T"));
  Item(70, 1, 7, 10, 1);
  Item(70, -1, 7, 10, 1, {{"CODLOCALORIG", 9}});
  Aba(70);
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('T'), 70, 1, nullptr, aba.get());
  d.Prepara(1);
  d.BtnAplicarClick();
  Caixa(d, 0);
  // The item asks for 10 kg, less than one box of 25, and still both picks are taken.
  Caixa(d, 1);  // a transfer has no limit
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  EXPECT_EQ(Icx(70), (QStringList{QStringLiteral("-1 LP1-1 1 9"), QStringLiteral("-1 LP1-2 1 9"),
                                  QStringLiteral("1 LP1-1 -1 0"), QStringLiteral("1 LP1-2 -1 0")}));
}

// A click on a column's title orders its list by that column, the
// direction flipping on each click; the boxes keep the lot at hand.
TEST_P(ItemDialogs2Separacao, ColumnTitlesOrderTheLotsAndTheBoxes) {
  Producao();
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
  d.Prepara(1);
  d.BtnAplicarClick();
  // Reads one column from the first row to the last and goes back to the first, so the next check
  // starts from the top and the box list can belong to the first lot again.
  const auto coluna = [](db::Query& q, const char* campo) {
    QStringList r;
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QLatin1String(campo)).AsString().trimmed();
    q.First();
    return r;
  };
  const QStringList lp1lp2{QStringLiteral("LP1"), QStringLiteral("LP2")}, lp2lp1{QStringLiteral("LP2"), QStringLiteral("LP1")};
  EXPECT_EQ(coluna(*d.queTGFEST, "CONTROLE"), lp1lp2);
  // Stock is 125 kg for LP1 and 60 kg for LP2. The list starts by lot ascending, so the first
  // click on CONTROLE turns it round; ESTOQUE puts LP2 first when it is ascending and LP1 first
  // when it is clicked again.
  const struct {
    const char* campo;
    QStringList lotes;
  } cliques[] = {{"CONTROLE", lp2lp1}, {"ESTOQUE", lp2lp1}, {"ESTOQUE", lp1lp2}};
  for (const auto& c : cliques) {
    SCOPED_TRACE(c.campo);
    d.gridBuscaEstoqueTitleButtonClick(QLatin1String(c.campo));
    EXPECT_EQ(coluna(*d.queTGFEST, "CONTROLE"), c.lotes);
  }
  // The boxes of LP1 by box number, then by the title of that column.
  EXPECT_EQ(coluna(*d.queTGFECX, "NROCAIXA"), QStringLiteral("1 2 3 4 5").split(QLatin1Char(' ')));
  auto* m = qobject_cast<db::GridModel*>(d.gridEST->model());
  ASSERT_TRUE(m);
  int nroCaixa = -1;
  // The column is found by its field name, so the test does not depend on the order in which the
  // grid shows its columns.
  for (int i = 0; i < m->columnCount(); ++i)
    if (m->FieldAt(i)->FieldName() == QLatin1String("NROCAIXA")) nroCaixa = i;
  ASSERT_GE(nroCaixa, 0);
  // Sends the header's own signal instead of calling the handler, so the connection between the
  // grid's header and the ordering is tested too.
  emit d.gridEST->horizontalHeader()->sectionClicked(nroCaixa);
  EXPECT_EQ(coluna(*d.queTGFECX, "NROCAIXA"), QStringLiteral("5 4 3 2 1").split(QLatin1Char(' ')));
  // The new order must not lose the restriction to the current lot: five rows, all of LP1.
  EXPECT_EQ(coluna(*d.queTGFECX, "CONTROLE"), QStringList(5, QStringLiteral("LP1")));
  EXPECT_EQ(Mensagem([&] { d.gridESTTitleButtonClick(QStringLiteral("TOTAL")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
}

// The sizes the user gives the panels come back the next time the dialog
// is shown.
TEST_P(ItemDialogs2Separacao, PanelSizesAreKeptForTheUser) {
  Producao();
  // The first part of each of the three splitters. As the other part is whatever remains of the
  // width or height, one number per splitter is enough to compare positions.
  const auto primeiros = [](TfrmAtendeItemLoteProd& d) {
    return QList<int>{d.splEsquerda->sizes().value(0), d.splDireita->sizes().value(0), d.splLados->sizes().value(0)};
  };
  QList<int> iniciais, movidos;
  {
    // In a block of its own, so that this dialog is destroyed, and its sizes stored, before the
    // second one is created.
    TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
    d.Prepara(1);
    d.show();
    iniciais = primeiros(d);
    // The tops grow, the left side narrows (the lots' filter row needs its
    // width).
    for (auto [spl, passo] : {std::pair{d.splEsquerda, 37}, std::pair{d.splDireita, 37}, std::pair{d.splLados, -37}}) {
      const QList<int> t = spl->sizes();
      // What one side gains the other loses, so the sum stays the same and the splitter does not
      // have to rescale the sizes asked for.
      spl->setSizes({t[0] + passo, t[1] - passo});
    }
    movidos = primeiros(d);
  }
  // Makes sure the panels really moved. If a minimum size had held one back, the comparison at the
  // end would pass without showing that anything was kept.
  for (int i = 0; i < 3; ++i) EXPECT_NE(movidos[i], iniciais[i]) << i;
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
  d.Prepara(1);
  d.show();
  EXPECT_EQ(primeiros(d), movidos);
}

// OK computes the note's taxes and totals again in the picking's
// transaction, the copy of the further lot included.
TEST_P(ItemDialogs2Separacao, PickingComputesTheNotesTaxesAgain) {
  Producao();
  // An ICMS of 9 on a base of 50 is typed into the item and the header is set to zero, so each
  // figure found at the end shows whether it was computed again: 25 * 2 + 30 * 2 = 110 for the
  // note.
  Exec(QStringLiteral("UPDATE TGFITE SET BASEICMS = 50, VLRICMS = 9 WHERE NUNOTA = 60"));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 0, BASEICMS = 0, VLRICMS = 0 WHERE NUNOTA = 60"));
  Motor();
  Aba(60);
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1, nullptr, aba.get());
  PrimeiraCaixaDeCadaLote(d);
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 60")).toInt(), 2);
  // 25 kg and 30 kg at 2.00; the ICMS typed before is the store's to
  // compute again on each lot's item (the copy does not carry it), and the
  // note's is the sum of its items'.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 60")).toDouble(), 110);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 60 AND VLRICMS = 9")).toInt(), 0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 60")).toDouble(),
                   Valor(QStringLiteral("SELECT SUM(VLRICMS) FROM TGFITE WHERE NUNOTA = 60")).toDouble());
}

// OK stores every lot's item through the tab: the store's rules run for
// the item and for the copy (each store's steps, the total from quantity
// and price); a failure in the copy's store undoes the whole picking.
TEST_P(ItemDialogs2Separacao, PickingStoresThroughTheTabAllOrNothing) {
  Producao();
  // Deliberately not 100 * 2.00. If 999 is still there after the failure, the row was left or
  // restored exactly; after a good picking it must have given way to a computed total.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRTOT = 999 WHERE NUNOTA = 60"));
  QList<qint64> guardados;
  int falhaNaLoja = 0;
  // A hook that the tab calls with a step number while storing an item. The test notes a single
  // one of those steps, so each stored item appears once in `guardados`, in the order of storing.
  TfrmNotaItensGrade::PassoAposGravar = [&](int passo) {
    if (passo != 23) return;
    guardados << aba->Campo("SEQUENCIA").AsInteger();
    // Fails the store whose position is falhaNaLoja: 2 means the copy for the second lot, after
    // the item itself has been stored. The list has at least one entry here, so 0 never matches
    // and nothing fails.
    if (guardados.size() == falhaNaLoja) throw Exception(QStringLiteral("falha no segundo item"));
  };
  // The hook refers to locals of this test, and an ASSERT can leave the function early. The
  // destructor removes the hook on each way out.
  struct Limpa {
    ~Limpa() { TfrmNotaItensGrade::PassoAposGravar = nullptr; }
  } limpa;
  const auto separa = [&](QString* erro) {
    Aba(60);
    aba->dsetSingle->First();
    TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1, nullptr, aba.get());
    PrimeiraCaixaDeCadaLote(d);
    *erro = Mensagem([&] { d.btnOKClick(); });
    EXPECT_FALSE(dm->dba.InTransaction());
    return d.result();
  };
  QString erro;
  falhaNaLoja = 2;
  EXPECT_NE(separa(&erro), ui::mrOk);
  EXPECT_EQ(erro, QStringLiteral("Erro ao separar carga!\nfalha no segundo item"));
  // Both stores were reached, so the failure did come after the first item had been written. The
  // checks that follow then show that this write was undone too.
  EXPECT_EQ(guardados, (QList<qint64>{1, 2}));
  const auto item = conv::Linhas(dm->dba, QStringLiteral("SELECT CONTROLE, QTDNEG, VLRTOT FROM TGFITE WHERE NUNOTA = 60"));
  ASSERT_EQ(item.size(), 1);
  EXPECT_TRUE(conv::Texto(item[0], "CONTROLE").trimmed().isEmpty());
  EXPECT_DOUBLE_EQ(conv::Numero(item[0], "QTDNEG"), 100);
  EXPECT_DOUBLE_EQ(conv::Numero(item[0], "VLRTOT"), 999);
  EXPECT_TRUE(Icx(60).isEmpty());
  // The tab lists what is stored again.
  EXPECT_EQ(aba->dsetSingle->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(aba->Campo("QTDNEG").AsFloat(), 100);

  // The list has to start empty: it still holds the two entries of the failed attempt, and the
  // expected value is again exactly 1 and 2.
  guardados.clear();
  falhaNaLoja = 0;
  EXPECT_EQ(separa(&erro), ui::mrOk) << erro.toStdString();
  EXPECT_EQ(guardados, (QList<qint64>{1, 2}));
  // 25 kg and 30 kg at 2.00: the totals are the store's own.
  const auto itens = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT FROM TGFITE"
                                                          " WHERE NUNOTA = 60 ORDER BY SEQUENCIA"));
  ASSERT_EQ(itens.size(), 2);
  EXPECT_EQ(conv::Texto(itens[0], "CONTROLE"), QStringLiteral("LP1"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "VLRTOT"), 50);
  EXPECT_EQ(conv::Texto(itens[1], "CONTROLE"), QStringLiteral("LP2"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[1], "VLRTOT"), 60);
  EXPECT_EQ(Icx(60), (QStringList{QStringLiteral("1 LP1-1 -1 0"), QStringLiteral("2 LP2-1 -1 0")}));
}

// A lot whose boxes were all taken back gives no item: the item takes the
// lot still picked (never a quantity of zero).
TEST_P(ItemDialogs2Separacao, ALotTakenBackLeavesNoEmptyItem) {
  Producao();
  Aba(60);
  aba->dsetSingle->First();
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1, nullptr, aba.get());
  PrimeiraCaixaDeCadaLote(d);
  // Takes back the one box of LP1 by serial and lot. The lot was picked first and would have gone
  // to item 1, which now has to take LP2 with its 30 kg; no second item is made.
  d.RemoveSelecionada(QStringLiteral("LP1-1"), QStringLiteral("LP1"));
  d.btnOKClick();
  EXPECT_EQ(d.result(), ui::mrOk);
  const auto itens = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG FROM TGFITE WHERE NUNOTA = 60"));
  ASSERT_EQ(itens.size(), 1);
  EXPECT_EQ(conv::Texto(itens[0], "CONTROLE"), QStringLiteral("LP2"));
  EXPECT_DOUBLE_EQ(conv::Numero(itens[0], "QTDNEG"), 30);
  EXPECT_EQ(Icx(60), QStringList{QStringLiteral("1 LP2-1 -1 0")});
}

// The lots' filter editor: its conditions narrow the list (columns named
// through the join's aliases, values bound, a quote harmless), it is kept
// under the user's key and read back by the next dialog; the boxes have an
// editor of their own.
TEST_P(ItemDialogs2Separacao, FiltersNarrowTheListsAndAreKeptPerUser) {
  Producao();
  // Gives LP2 a planned start and leaves that of LP1 empty, so the date condition of the filter
  // fits LP2 alone, just like the lot condition.
  Exec(QStringLiteral("UPDATE TGFNCX SET DTPREVINI = '2026-12-01' WHERE LOTEPRODUCAO = 'LP2'"));
  // The text the filter editor works with: each column by its title between colons, dates between
  // # signs as day/month/year, and .E. joining the lines as AND.
  const QString lote = QString::fromUtf8("( :Lote: Like '%P2%') .E.\n( :Início Previsto: >= #01/11/2026#)");
  {
    TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
    d.Prepara(1);
    EXPECT_EQ(d.Filtros->windowTitle(), QString::fromUtf8("Filtros para Seleção de Produção"));
    EXPECT_EQ(d.Filtros2->windowTitle(), QString::fromUtf8("Filtros para Seleção de Produção"));
    d.BtnAplicarClick();
    EXPECT_EQ(d.queTGFEST->RecordCount(), 2);
    d.BtnFiltro->click();
    d.Filtros->memFiltros->setPlainText(lote);
    d.Filtros->btnAplicarClick();
    EXPECT_TRUE(d.BtnFiltro->isChecked());
    ASSERT_TRUE(d.queTGFEST->Active());
    EXPECT_EQ(d.queTGFEST->RecordCount(), 1);
    EXPECT_EQ(d.queTGFEST->FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed(), QStringLiteral("LP2"));
    // The boxes' filter: one box of LP2 by its number.
    d.Filtros2->memFiltros->setPlainText(QStringLiteral("( :Nro Caixa: = 2)"));
    d.Filtros2->btnAplicarClick();
    ASSERT_EQ(d.queTGFECX->RecordCount(), 1);
    EXPECT_EQ(d.queTGFECX->FieldByName(QStringLiteral("NROSERIAL")).AsString(), QStringLiteral("LP2-2"));
    // A quote in a typed value is a value, never SQL.
    d.Filtros->memFiltros->setPlainText(QStringLiteral("( :Lote: = 'LP1'' OR ''1''=''1')"));
    d.Filtros->btnAplicarClick();
    EXPECT_EQ(d.queTGFEST->RecordCount(), 0);
    // Applied again because the last filter applied is the one kept for the user, and the second
    // dialog below expects to find this one.
    d.Filtros->memFiltros->setPlainText(lote);
    d.Filtros->btnAplicarClick();
  }
  // The key is the prefix followed by the user's code in four digits, so user 7 would get
  // STQPRD0007. Several filters were applied above and still there must be a single row: storing
  // replaces the old one.
  const QString chave = QStringLiteral("STQPRD") + QStringLiteral("%1").arg(dm->CodUsuLogado, 4, 10, QLatin1Char('0'));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSIIMP WHERE TIPO = '%1'").arg(chave)).toInt(), 1);
  TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 60, 1);
  d.Prepara(1);
  EXPECT_EQ(d.Filtros->PegaFiltros().split(QLatin1Char('\n')), lote.split(QLatin1Char('\n')));
  EXPECT_TRUE(d.BtnFiltro->isChecked());
  d.BtnAplicarClick();
  EXPECT_EQ(d.queTGFEST->RecordCount(), 1);
  dvtest::Foto(*d.Filtros, QStringLiteral("separacao_carga_filtro.png"));
}

// Two users pick one produced box at once: the other holds the box's row
// while his picking writes; this one waits and is refused, and nothing of
// this picking stays written.
class ItemDialogs2SeparacaoConcorrencia : public ItemDialogs2Separacao {};
// Tied to PostgreSQL for the same reason as the other concurrency fixture: row locks between two
// connections and lock_timeout.
DV_DB_TEST_SUITE_POSTGRES(ItemDialogs2SeparacaoConcorrencia);

TEST_P(ItemDialogs2SeparacaoConcorrencia, OneBoxGoesToOneUserOnly) {
  Producao();
  Nota(61, 300, QStringLiteral("P"));
  Item(61, 1, 7, 25, 2);
  TfrmAtendeItemLoteProd::TCaixa caixa;
  caixa.sequencia = 1;
  caixa.lote = QStringLiteral("LP1");
  caixa.nroSerial = QStringLiteral("LP1-1");
  caixa.nroCaixa = 1;
  caixa.peso = Decimal::Inteiro(25);
  caixa.tipMercado = QStringLiteral("N");
  TfrmAtendeItemLoteProd::TItem deles{60, 1, 7, 1, 0, 0, QLatin1Char('P')};
  auto outra = Outra();
  const db::TransactionTicket t = outra->StartTransaction();
  // The same two steps that OK performs, in the same order: the reservation locks the box and
  // takes it from stock, then the pick is recorded. The transaction stays open, so the box is
  // neither free nor visibly taken for the others.
  TfrmAtendeItemLoteProd::ReservaCaixas(*outra, deles, {caixa});
  TfrmAtendeItemLoteProd::GravaCaixas(*outra, deles, {caixa}, 0);
  // This user picks the same first box of LP1 for note 61.
  Aba(61);
  aba->dsetSingle->First();
  // One complete picking by this user, from the open tab to OK. It runs twice with the same
  // clicks: first against the other's lock and then against his committed result.
  const auto separa = [&] {
    TfrmAtendeItemLoteProd d(*dm, QLatin1Char('P'), 61, 1, nullptr, aba.get());
    d.Prepara(1);
    d.BtnAplicarClick();
    Caixa(d, 0);
    const QString erro = Mensagem([&] { d.btnOKClick(); });
    EXPECT_NE(d.result(), ui::mrOk);
    EXPECT_FALSE(dm->dba.InTransaction());
    return erro;
  };
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
  // Just the beginning is compared, as the second line is the database's own text about the lock.
  EXPECT_TRUE(separa().startsWith(QStringLiteral("Erro ao separar carga!\n")));
  outra->Commit(t);
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  // With the other's transaction committed the row can be read again, the box is found to be
  // taken, and the user is told which one it is.
  EXPECT_EQ(separa(), QString::fromUtf8("Erro ao separar carga!\nA caixa 1 do lote LP1 já foi separada por outro usuário."));
  EXPECT_EQ(Icx(60), QStringList{QStringLiteral("1 LP1-1 -1 0")});
  EXPECT_TRUE(Icx(61).isEmpty());
  // The item must not have taken over the lot either, which shows that the refusal undid the
  // change of the item along with the box.
  EXPECT_TRUE(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 61")).toString().trimmed().isEmpty());
}

// ---- phone lines of an item -------------------------------------------------------------------

class ItemDialogs2Telefones : public ItemDialogs2 {
 protected:
  // A sale (80) of three phones at 99.90, TOP that takes them out of stock.
  void Venda(double qtd = 3) {
    TOP(310, QStringLiteral("V"), {{"ATUALEST", "B"}});
    Nota(80, 310, QStringLiteral("V"));
    Item(80, 1, 7, qtd, 99.9);
  }
  static QString Planilha(const char* nome) {
    return dvtest::PastaFixtures() + QStringLiteral("/telefones/") + QLatin1String(nome);
  }
};
DV_DB_TEST_SUITE(ItemDialogs2Telefones);

// From reading the workbook to the stored rows. Each phone number becomes the CONTROLE of an item
// derived from item 1, linked to it through TGFVAR within the same note, and the SIM card is
// stored as a text of that lot in TGFLOT.
TEST_P(ItemDialogs2Telefones, ImportedLinesBecomeOneDerivedItemPerPhone) {
  // Data from the eighth row; a number in column D is read as its digits.
  const auto linhas = TfilTelefones::LeLinhas(Planilha("telefones.xls"));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0].telefone, QStringLiteral("1132654321"));
  EXPECT_EQ(linhas[1].simcard, QStringLiteral("89550002"));
  EXPECT_EQ(linhas[1].telefone, QStringLiteral("1133334444"));
  Venda();
  TfilTelefones::ExecutaModal = [](TfilTelefones& d) {
    d.edtArquivo->setText(Planilha("telefones.xls"));
    d.btnImportarClick();
    // After a good import the button is off, so the same workbook cannot be added to the list
    // twice.
    EXPECT_FALSE(d.btnImportar->isEnabled());
    dvtest::Foto(d, QStringLiteral("telefones.png"));
    d.btnOKClick();
    return d.result();
  };
  Aba(80);
  aba->dsetSingle->First();
  Comando(QStringLiteral("Telefone e SIMCARD..."))->trigger();
  const auto itens = conv::Linhas(dm->dba, QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT, USOPROD, ATUALESTOQUE"
                                                          " FROM TGFITE WHERE NUNOTA = 80 AND SEQUENCIA > 1 ORDER BY SEQUENCIA"));
  ASSERT_EQ(itens.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // The derived items follow the one existing item: 2, 3 and 4, in the order of the workbook's
    // rows.
    EXPECT_EQ(conv::Inteiro(itens[i], "SEQUENCIA"), 2 + i);
    EXPECT_EQ(conv::Texto(itens[i], "CONTROLE"), linhas[i].telefone);
    EXPECT_DOUBLE_EQ(conv::Numero(itens[i], "QTDNEG"), 1);
    EXPECT_DOUBLE_EQ(conv::Numero(itens[i], "VLRTOT"), 99.9);
    EXPECT_EQ(conv::Texto(itens[i], "USOPROD"), QStringLiteral("D"));
    // The operation type made in Venda takes goods out of stock, and the derived items are the
    // ones that carry this, with -1 each.
    EXPECT_EQ(conv::Inteiro(itens[i], "ATUALESTOQUE"), -1);
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 80 AND NUNOTAORIG = 80"
                                 " AND SEQUENCIAORIG = 1 AND STATUSNOTA = 'P'")).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTO FROM TGFLOT WHERE TITULO = 'SIMCARD' AND CONTROLE = '1133334444'")).toString(),
            QStringLiteral("89550002"));
  // The item keeps its own quantity, and a second run is refused.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 80 AND SEQUENCIA = 1")).toDouble(), 3);
  // The tab still holds the records from before the command. It is read again so that the second
  // attempt starts from the note as it is now stored.
  ReabreAba();
  EXPECT_EQ(Mensagem([&] { aba->popTelefonesClick(); }), QString::fromUtf8("Já existe telefones lançados p/este produto."));
}

// The refusals before anything is written: a number repeated in the workbook, a number already
// registered as a lot, and a list whose length is not the item's quantity.
TEST_P(ItemDialogs2Telefones, DuplicatesAndCountsAreRefused) {
  Venda(2);
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 7}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", "1199998888"},
                                    {"TITULO", "SIMCARD"}, {"TEXTO", "X"}});
  TfilTelefones d(*dm);
  d.Prepara(80, 1);
  // A workbook that repeats a phone keeps none of its lines.
  d.edtArquivo->setText(Planilha("telefones_duplicados.xls"));
  d.btnImportarClick();
  // All or nothing: the lines before the repeated one are dropped as well, and the repeated number
  // is kept apart for the user to see.
  EXPECT_TRUE(d.Linhas().empty());
  EXPECT_EQ(d.Duplicados(), QStringList{QStringLiteral("1132654321")});
  EXPECT_EQ(ui_.script.shown.back().text, QStringLiteral("Existem duplicidades nesta planilha."));
  // A typed phone already registered.
  d.edtTelefone->setText(QStringLiteral("1199998888"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnIncluirClick(); }), QString::fromUtf8("Controle já existe!"));
  d.edtTelefone->setText(QStringLiteral("1122223333"));
  d.edtSimcard->setText(QStringLiteral("8955"));
  d.btnIncluirClick();
  // One line for two units: nothing written.
  d.btnOKClick();
  EXPECT_EQ(ui_.script.shown.back().text,
            QString::fromUtf8("Quantidade de controles informados (1), diferente da quantidade esperada (2)."));
  EXPECT_NE(d.result(), ui::mrOk);
  // Still just the sold item: the check on the count comes before the first derived item is
  // stored.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 80")).toInt(), 1);
}

// ---- ART data of an item ----------------------------------------------------------------------

class ItemDialogs2Art : public ItemDialogs2 {
 protected:
  // Agronomist 900, crop 500, diagnosis 1 of product 7, units HA and LT;
  // the agronomist's ART 70 already has `usadas` sequences.
  void Cadastro(int usadas) {
    Parceiro(900, {{"AGRONOMO", "S"}});
    Produto(500, {{"CULTURA", "Soja"}});
    Insere(QStringLiteral("TGADIG"), {{"NUDIG", 1}, {"TIPO", "D"}, {"DESCRDIG", "Ferrugem"}});
    Insere(QStringLiteral("TGADPR"), {{"CODPROD", 7}, {"NUDIG", 1}, {"TIPO", "D"}});
    for (const char* v : {"HA", "LT"}) Insere(QStringLiteral("TGFVOL"), {{"CODVOL", v}, {"DESCRVOL", v}});
    Insere(QStringLiteral("TGAART"), {{"NUART", 70}, {"AGRONOMO", 900}, {"ULTSEQ", usadas}});
    // The used places are given item numbers from 1001 on, so they cannot be mistaken for items 1
    // and 2, which the tests look up by SEQUENCIA.
    for (int s = 1; s <= usadas; ++s)
      Insere(QStringLiteral("TGAARTS"), {{"NUART", 70}, {"SEQART", s}, {"NUNOTA", 10}, {"SEQUENCIA", 1000 + s}});
    // Sets the table's number counter to 70, the ART just made, so the next one to be opened gets
    // 71.
    Contador(QStringLiteral("TGAART"), 0, 70);
  }
  void Preenche(TfrmDadosArt& d, const char* dosagem, const char* volDosagem) {
    d.edtAgronomo->setText(QStringLiteral("900"));
    // Applies the agronomist before the other fields are filled, in the order a user would go
    // through the window.
    d.btnAplicarClick();
    d.edtCultura->setText(QStringLiteral("500"));
    d.edtDiagnostico->setText(QStringLiteral("1"));
    d.edtArea->setText(QStringLiteral("12,5"));
    d.edtVolArea->setText(QStringLiteral("HA"));
    d.edtDosagem->setText(QLatin1String(dosagem));
    d.edtVolDosagem->setText(QLatin1String(volDosagem));
  }
};
DV_DB_TEST_SUITE(ItemDialogs2Art);

TEST_P(ItemDialogs2Art, ThirtiethLineStaysOnTheArtAndTheNextOpensANewOne) {
  Cadastro(29);
  // The opener knows the dialog just by its class name and calls it through Qt's meta-object
  // system, so the factory has to be registered under exactly this name.
  ui::RegistraClasse(QStringLiteral("TfrmDadosArt"), [this](QWidget* p) -> QWidget* { return new TfrmDadosArt(*dm, p); });
  TfrmDadosArt::ExecutaModal = [this](TfrmDadosArt& d) {
    Preenche(d, "1,5", "LT");
    dvtest::Foto(d, QStringLiteral("dados_art.png"));
    d.btnOKClick();
    return d.result();
  };
  // Opened by the prescription window for its item (600 kg to buy).
  int resultado = 0;
  QWidget* w = ui::CriaPorNome(QStringLiteral("TfrmDadosArt"));
  ASSERT_TRUE(w);
  // The argument types must match the signature of Executa as Qt knows it; otherwise the call is
  // not made and `resultado` stays 0, which the check below would show.
  QMetaObject::invokeMethod(w, "Executa", Q_RETURN_ARG(int, resultado), Q_ARG(qint64, 10), Q_ARG(int, 1), Q_ARG(int, 7),
                            Q_ARG(double, 600), Q_ARG(QString, QStringLiteral("KG")), Q_ARG(QString, QStringLiteral("S")));
  delete w;
  EXPECT_EQ(resultado, ui::mrOk);
  const auto linha = conv::Linhas(dm->dba, QStringLiteral("SELECT NUART, SEQART, PRIMEIRO, QTDADQUIRIR, VOLDOSAGEM,"
                                                          " VOLAREATRATADA, TIPO FROM TGAARTS WHERE SEQUENCIA = 1"));
  ASSERT_EQ(linha.size(), 1);
  EXPECT_EQ(conv::Inteiro(linha[0], "NUART"), 70);
  // ULTSEQ was 29, so this line is the thirtieth and the last one that ART 70 can take.
  EXPECT_EQ(conv::Inteiro(linha[0], "SEQART"), 30);
  EXPECT_EQ(conv::Texto(linha[0], "PRIMEIRO"), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(conv::Numero(linha[0], "QTDADQUIRIR"), 600);
  EXPECT_EQ(conv::Texto(linha[0], "VOLDOSAGEM"), QStringLiteral("LT"));
  // The 31st opens a new ART with sequence 1; a dosage of 0 keeps no unit.
  TfrmDadosArt d(*dm);
  d.Prepara(10, 2, 7, 5, QStringLiteral("KG"), QStringLiteral("N"));
  EXPECT_EQ(d.edtAgronomo->text(), QStringLiteral("900"));  // the note's agronomist proposed
  // The unit LT is filled in here as well, so the "0" found in VOLDOSAGEM below comes from the
  // dosage being zero and not from an empty field.
  Preenche(d, "0", "LT");
  d.btnOKClick();
  EXPECT_EQ(d.NuArt(), 71);
  // The new ART starts its own count and belongs to the same agronomist, as the last check shows.
  EXPECT_EQ(d.SeqArt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT VOLDOSAGEM FROM TGAARTS WHERE SEQUENCIA = 2")).toString(), QStringLiteral("0"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT AGRONOMO FROM TGAART WHERE NUART = 71")).toInt(), 900);
}

// Each case starts from a form that would be accepted and spoils one field, so the message can be
// put down to that field. At the end no line may have been stored for the item.
TEST_P(ItemDialogs2Art, ChoicesAndUnitsAreChecked) {
  Cadastro(0);
  TfrmDadosArt d(*dm);
  d.Prepara(10, 1, 7, 5, QStringLiteral("KG"), QStringLiteral("S"));
  const struct {
    const char* caso;
    std::function<void()> altera;
    QString mensagem;
  } casos[] = {
      {"crop without culture", [&] { d.edtCultura->setText(QStringLiteral("7")); }, QString::fromUtf8("Cultura inválida.")},
      {"diagnosis of another product", [&] { d.edtDiagnostico->setText(QStringLiteral("2")); },
       QString::fromUtf8("Diagnóstico inválido.")},
      {"area unit unknown", [&] { d.edtVolArea->setText(QStringLiteral("XX")); },
       QString::fromUtf8("Defina uma unidade válida para a área tratada.")},
      {"dosage unit unknown", [&] { d.edtVolDosagem->setText(QStringLiteral("ZZ")); },
       QString::fromUtf8("Defina uma unidade válida para a dosagem.")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    d.Prepara(10, 1, 7, 5, QStringLiteral("KG"), QStringLiteral("S"));
    Preenche(d, "2", "LT");
    // After Preenche and not before it, which would overwrite the spoilt field with a good value.
    c.altera();
    EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), c.mensagem);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAARTS WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toInt(), 0);
}

// ---- weighing and laudo windows ---------------------------------------------------------------

class PesagemDeTeste : public TfrmPesagem {
 public:
  void CarregaNota(qint64 nuNota, const QString& tipMov) override { carregadas << QStringLiteral("%1 %2").arg(nuNota).arg(tipMov); }
  void CarregaNotaItem(qint64 nuNota, qint64 sequencia, const QString& tipMov) override {
    carregadas << QStringLiteral("%1/%2 %3").arg(nuNota).arg(sequencia).arg(tipMov);
  }
  int Exibe(QWidget*) override { return ui::mrOk; }
  // Static because the window is made by a registered factory and the test never holds the object.
  // It also keeps its contents between tests, so each one clears it first.
  static QStringList carregadas;
};
QStringList PesagemDeTeste::carregadas;

// Two windows reached from a note. The weighing must receive the current item, not the note as a
// whole. For the laudo, the second refusal is provoked while the first one's cause still holds,
// which shows that the remittance is checked earlier.
TEST_P(ItemDialogs2, WeighingOfTheItemAndTheNotesLaudo) {
  PesagemDeTeste::carregadas.clear();
  RegistroFrmPesagem::Registra([] { return new PesagemDeTeste; });
  Aba(10);
  aba->dsetSingle->First();
  Comando(QStringLiteral("Pesagem Item..."))->trigger();
  EXPECT_EQ(PesagemDeTeste::carregadas, QStringList{QStringLiteral("10/1 C")});
  // Without the laudo module no product takes a laudo; a note associated by
  // remittance is refused first.
  Motor();
  auto f = Cria('C');
  f->AbrirNota(10, QLatin1Char('C'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popLaudoClick(); }),
            QString::fromUtf8("Não existem produtos configurados p/informar Laudo."));
  Exec(QStringLiteral("UPDATE TGFCAB SET NUREM = 5 WHERE NUNOTA = 10"));
  // Opened again because the header still holds the note as it was read before NUREM was set.
  f->AbrirNota(10, QLatin1Char('C'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->popLaudoClick(); }), QStringLiteral("Nota Associada por Remessa, não pode ser alterada."));
  // TearDown does not touch this registry, so the test takes its own factory out by registering an
  // empty one.
  RegistroFrmPesagem::Registra({});
}

// A page whose header refuses any change of the note.
class PaginaQueRecusa : public QWidget {
 public:
  int pedidos = 0;

 protected:
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TEventoMensagemItens*>(e)) {
      if (m->Mensagem == ui::MSG_PODE_ALTERAR) {
        ++pedidos;
        m->Motivo = QString::fromUtf8("Alteração proibida. Nota já está confirmada.");
        m->ignore();
      }
      // True means that the event was dealt with here. The refusal itself lies in the ignored flag
      // and in Motivo, which the sender reads afterwards.
      return true;
    }
    return QWidget::event(e);
  }
};

// The phone lines and the item's weighing change the note: both ask the
// header's change guards first and stop with their refusal.
TEST_P(ItemDialogs2, PhonesAndWeighingAskTheNotesChangeGuards) {
  PesagemDeTeste::carregadas.clear();
  RegistroFrmPesagem::Registra([] { return new PesagemDeTeste; });
  bool abriu = false;
  TfilTelefones::ExecutaModal = [&abriu](TfilTelefones&) {
    abriu = true;
    return static_cast<int>(ui::mrCancel);
  };
  auto* recusa = new PaginaQueRecusa;
  // The page has to be in place before Aba builds the tab, so that the tab's questions go to it.
  // `pagina` takes ownership, and the plain pointer is kept just to read the count.
  pagina.reset(recusa);
  Aba(10);
  aba->dsetSingle->First();
  // The handlers are called through pointers to members, so both commands go through exactly the
  // same check, and the two questions counted below are one for each.
  for (auto comando : {&TfrmNotaItensGrade::popTelefonesClick, &TfrmNotaItensGrade::mnuPesagemItemClick})
    EXPECT_EQ(Mensagem([&] { (aba.get()->*comando)(); }), QString::fromUtf8("Alteração proibida. Nota já está confirmada."));
  EXPECT_EQ(recusa->pedidos, 2);
  EXPECT_FALSE(abriu);
  EXPECT_TRUE(PesagemDeTeste::carregadas.isEmpty());
  RegistroFrmPesagem::Registra({});
}

// Whether the XML import may start depends on the note's status and on how its operation type
// computes taxes. The last case, an open note with typed taxes, must go through without a message,
// which shows that the other refusals come from the values set and not from the set-up.
TEST_P(ItemDialogs2, SupplierXmlImportAndNfeFileRefusals) {
  Motor();
  const struct {
    const char* caso;
    const char* status;
    const char* calcIcms;
    QString mensagem;
  } casos[] = {
      {"confirmed note", "L", "N", QString::fromUtf8("Importador de XML de NFe não atua sobre nota confirmada.")},
      {"taxes at confirmation", "A", "G",
       QString::fromUtf8("Importador de XML de NFe não atua sobre TOP configurada para calc.imposto na confirmação.")},
      {"taxes calculated, not typed", "A", "C",
       QString::fromUtf8("Importador de XML de NFe não atua sobre TOP configurada para calc.imposto do tipo "
                         "\"Calcula e Não Digita\".")},
      {"accepted", "A", "N", QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = :S WHERE NUNOTA = 10"), {{QStringLiteral("S"), {QString::fromLatin1(c.status)}}});
    Exec(QStringLiteral("UPDATE TGFTOP SET CALCICMS = :C WHERE CODTIPOPER = 100"), {{QStringLiteral("C"), {QString::fromLatin1(c.calcIcms)}}});
    // A new header for each case, made after the two updates, so it reads the status and the tax
    // setting that the case has just stored.
    auto f = Cria('C');
    f->AbrirNota(10, QLatin1Char('C'));
    EXPECT_EQ(dvtest::MensagemDe([&] { f->popImportarXMLClick(); }), c.mensagem);
    // The accepted case may leave the header in edit mode; the change is dropped so that nothing
    // is written before the next case.
    if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  }
  // Without an NF-e module that takes the note, no check file.
  auto f = Cria('C');
  f->AbrirNota(10, QLatin1Char('C'));
  EXPECT_EQ(dvtest::MensagemDe([&] { f->mnuGerarXMLdaNFeClick(); }),
            QString::fromUtf8("Gerar XML da Nota NF-e em Arquivo não pode ser usado por essa nota."));
}

}  // namespace

