// The F12 message window, the numbering properties and the printer choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "base/componentes/TovEdit.h"
#include "base/forms/frmMsg_F12.h"
#include "base/forms/frmProp.h"
#include "base/forms/frmPrn.h"
#include "base/servicos/IDmImpressora.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDb.h"

namespace {

// Runs `mostra`, which shows the F12 window modally, and checks on the shown
// window that the close box leaves it open and `tecla` closes it.
void ConfereTeclaFecha(const std::function<void()>& mostra, const QString& titulo, const QString& cabecalho,
                       Qt::Key tecla) {
  bool visto = false;
  // Queued before mostra(), because that call blocks in the modal loop until the window closes;
  // the timer fires inside that loop. The captured references stay valid, as this function is
  // still running then.
  QTimer::singleShot(0, [&] {
    // A QPointer turns null if the window is deleted, so the later checks can test it after the
    // close and the key press.
    QPointer<TfrmMsg_F12> j = qobject_cast<TfrmMsg_F12*>(QApplication::activeModalWidget());
    // Inside a lambda ASSERT leaves only the lambda. visto then stays false, and the check after
    // mostra() fails as well.
    ASSERT_FALSE(j.isNull());
    visto = true;
    EXPECT_EQ(j->windowTitle(), titulo);
    EXPECT_EQ(j->Label1->text(), cabecalho);
    EXPECT_EQ(j->Memo1->toPlainText(), QStringLiteral("Crédito bloqueado."));
    EXPECT_TRUE(j->Memo1->isReadOnly());
    EXPECT_EQ(j->Label2->text(), QStringLiteral("Depois de ler esta mensagem, tecle F12 para fechar esta janela"));
    j->close();
    EXPECT_TRUE(j && j->isVisible()) << "the close box leaves it open";
    QTest::keyClick(j, tecla);
    // Without this way out, a window that ignored the key would keep the modal loop, and the whole
    // run, waiting.
    if (j && j->isVisible()) {
      ADD_FAILURE() << "a tecla " << tecla << " não fechou";
      j->mnuFecharClick();
    }
  });
  mostra();
  EXPECT_TRUE(visto);
}

TEST(JanelaF12, F12EnterEEscFecham) {
  // Return is the main key and Enter the keypad one; Qt gives them separate codes.
  for (Qt::Key tecla : {Qt::Key_F12, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    ConfereTeclaFecha([] { MostraMensagemF12(QStringLiteral("Crédito bloqueado.")); },
                      QStringLiteral("Mensagem Erro - Leia com atenção"), QString(), tecla);
    ConfereTeclaFecha([] { MostraAvisoF12(QStringLiteral("Crédito bloqueado.")); }, QStringLiteral("AVISO"),
                      QStringLiteral("A T E N Ç Ã O"), tecla);
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(JanelaF12, TextoLongoAumentaAJanela) {
  // FormShow sets the size and is called directly, so the height can be read without putting the
  // window on screen.
  auto altura = [](const QString& texto) {
    TfrmMsg_F12 j;
    j.lblMensagem->setText(texto);
    j.FormShow();
    return j.height();
  };
  const int curta = altura(QStringLiteral("Uma linha."));
  const int quatro = altura(QStringLiteral("1\n2\n3\n4"));
  // Every nine letters become eight and a space: still 2000 characters, but now 222 words and two
  // letters over, with places to wrap. There is no line break in it, so the height has to follow
  // wrapped lines too.
  const int longa = altura(QString(2000, QLatin1Char('x')).replace(QStringLiteral("xxxxxxxxx"), QStringLiteral("xxxxxxxx ")));
  EXPECT_GT(quatro, curta);
  EXPECT_GT(longa, quatro);
}

// Lines end at CR LF, LF or CR alone: a three-line message written with CR
// shows its three lines whole, without scrolling.
TEST(JanelaF12, TresLinhasComCRAparecemInteiras) {
  // CR LF has to count as one break; taken as two, it would give five blocks instead of three.
  for (const char* quebra : {"\r", "\n", "\r\n"}) {
    SCOPED_TRACE(quebra);
    const QString q = QString::fromLatin1(quebra);
    TfrmMsg_F12 j;
    j.lblMensagem->setText(QStringLiteral("Primeira linha da mensagem") + q + QStringLiteral("Segunda linha") + q +
                           QStringLiteral("Terceira linha, a última"));
    j.show();
    // Lets the layout settle first, as the scroll range depends on the final size.
    QApplication::processEvents();
    EXPECT_EQ(j.Memo1->document()->blockCount(), 3);
    EXPECT_EQ(j.Memo1->toPlainText().split(QLatin1Char('\n')).size(), 3);
    EXPECT_EQ(j.Memo1->verticalScrollBar()->maximum(), 0) << "the whole text is in view";
    // The window refuses close(), so it is closed through its own action.
    j.mnuFecharClick();
  }
}

// A text taller than the screen: the window stops at 80 % of it and the text
// scrolls; the window can be made larger.
TEST(JanelaF12, TextoMaiorQueATelaRola) {
  QStringList linhas;
  for (int i = 1; i <= 300; ++i) linhas << QStringLiteral("Linha %1 da mensagem de erro").arg(i);
  TfrmMsg_F12 j;
  j.lblMensagem->setText(linhas.join(QLatin1Char('\n')));
  j.show();
  QApplication::processEvents();
  const QRect area = j.screen()->availableGeometry();
  // The extra 1 leaves room for rounding: with a usable height of 1050 the limit is 840, and 841
  // still passes.
  EXPECT_LE(j.height(), area.height() * 8 / 10 + 1);
  EXPECT_LE(j.width(), area.width() * 8 / 10 + 1);
  EXPECT_GT(j.Memo1->verticalScrollBar()->maximum(), 0);
  EXPECT_LT(j.minimumHeight(), j.height());
  EXPECT_GT(j.maximumHeight(), j.height()) << "resizable";
  j.mnuFecharClick();
}

// Starts each test with two counters for company 1, both automatic and at 10. The dialogs work on
// TGFPAR; TGFPRO is there to reveal a write that reaches the wrong row.
class Propriedades : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    for (const char* t : {"TGFPAR", "TGFPRO"})
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, AUTOMATICO, ULTCOD) VALUES ('%1', 1, 'S', 10)")
                       .arg(QLatin1String(t)));
  }
  // Joins mode and last number into one text, such as S/10, so that one comparison covers both.
  QString Contador(const char* tabela) {
    return Db()
        .SelectValue(QStringLiteral("SELECT AUTOMATICO || '/' || CAST(ULTCOD AS VARCHAR(10)) FROM TGFNUM WHERE ARQUIVO = '%1'")
                         .arg(QLatin1String(tabela)))
        .toString();
  }
  ui::ScopedScript script;
};

TEST_P(Propriedades, ManualEsconteONumeroEEncolheAJanela) {
  TfrmProp dlg;
  EXPECT_EQ(TfrmProp::Instancia(), &dlg);
  EXPECT_EQ(dlg.HelpContext, 855);
  EXPECT_EQ(dlg.radTpNum->title(), QStringLiteral(" Numeração "));
  // The table name may come in lower case. The last argument puts the company into the title.
  dlg.Prepara(QStringLiteral("tgfpar"), 1, true);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Propriedades Empresa: 1"));
  dlg.show();
  EXPECT_TRUE(dlg.rbtAutomatica->isChecked());
  // Manual numbering takes 34 off the height, from 168 to 134, and going back to automatic has to
  // restore it in full. The visibility checks need the dialog shown first, since a child of a
  // hidden window never counts as visible.
  EXPECT_EQ(dlg.height(), 168);
  EXPECT_TRUE(dlg.eddNumIni->isVisible());
  EXPECT_EQ(dlg.eddNumIni->text(), QStringLiteral("10"));
  EXPECT_EQ(dlg.labNumIni->text(), QStringLiteral("Número Inicial:"));

  dlg.rbtManual->click();
  EXPECT_EQ(dlg.height(), 134);
  EXPECT_FALSE(dlg.eddNumIni->isVisible());
  EXPECT_FALSE(dlg.labNumIni->isVisible());
  dlg.rbtAutomatica->click();
  EXPECT_EQ(dlg.height(), 168);
  EXPECT_TRUE(dlg.eddNumIni->isVisible());

  // Cancel after a change writes nothing.
  dlg.rbtManual->click();
  dlg.btnCancela->click();
  EXPECT_EQ(dlg.result(), ui::mrCancel);
  EXPECT_EQ(Contador("TGFPAR"), QStringLiteral("S/10"));
}

TEST_P(Propriedades, OkGravaSoOContadorDaTabela) {
  {
    TfrmProp dlg;
    dlg.Prepara(QStringLiteral("TGFPAR"), 1, false);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Propriedades"));
    EscreveNoEdit(dlg.eddNumIni, QStringLiteral("25"));
    // Switching to manual doesn't discard the number typed before: OK stores N together with 25.
    dlg.radTpNumClick(false);
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), ui::mrOk);
  }
  // The block above has destroyed the dialog, and the instance pointer must be cleared with it.
  EXPECT_EQ(TfrmProp::Instancia(), nullptr);
  EXPECT_EQ(Contador("TGFPAR"), QStringLiteral("N/25"));
  EXPECT_EQ(Contador("TGFPRO"), QStringLiteral("S/10"));
  EXPECT_TRUE(script.script.shown.empty());
}

DV_DB_TEST_SUITE(Propriedades);

TEST(Impressoras, NomeDigitadoEhOProprioCaminhoECancelarEsvazia) {
  ui::ScopedScript script;
  TfrmPrn& dlg = TfrmPrn::Instancia();
  EXPECT_EQ(&TfrmPrn::Instancia(), &dlg);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Impressoras"));
  EXPECT_EQ(dlg.labImpressora->text(), QStringLiteral("Escolha uma Impressora ou Digite:"));
  EXPECT_EQ(dlg.cbxImpressora->maxVisibleItems(), 8);
  EXPECT_TRUE(dlg.cbxImpressora->isEditable());

  // exec() blocks, so the answer is queued first and given from inside its event loop. Name and
  // button are copied into the timer's lambda, which runs later.
  auto escolhe = [&dlg](const QString& nome, bool ok) {
    QTimer::singleShot(0, &dlg, [&dlg, nome, ok] {
      EXPECT_TRUE(dlg.NomeImpressora.isEmpty());  // cleared on every show
      dlg.cbxImpressora->setEditText(nome);
      if (ok) dlg.btnOK->click();
      else dlg.btnCancela->click();
    });
    return dlg.exec();
  };
  // A name that the printer module doesn't know serves as its own path.
  EXPECT_EQ(escolhe(QStringLiteral("Laser do Balcão"), true), ui::mrOk);
  EXPECT_EQ(dlg.NomeImpressora, QStringLiteral("Laser do Balcão"));
  EXPECT_EQ(dlg.CaminhoImpressora, QStringLiteral("Laser do Balcão"));
  EXPECT_EQ(escolhe(QStringLiteral("Outra"), false), ui::mrCancel);
  EXPECT_TRUE(dlg.NomeImpressora.isEmpty());

  // The list module knows FILE; a module of the document printing gives the
  // paths of its printers.
  EXPECT_EQ(dmImpressora().CaminhoImpressora(QStringLiteral("FILE")), QStringLiteral("FILE"));
  // Gives a printer whose path differs from its name, so that the result shows which of the two
  // was used.
  struct ComPorta : TdmImpressora {
    ComPorta() { impressoras_.push_back({QStringLiteral("Matricial"), QStringLiteral("\\\\caixa\\lpt1")}); }
  };
  // The dialog existed before this module was installed, so the path has to be looked up at the
  // moment of choice.
  InstalaDmImpressora(std::make_unique<ComPorta>());
  EXPECT_EQ(escolhe(QStringLiteral("Matricial"), true), ui::mrOk);
  EXPECT_EQ(dlg.CaminhoImpressora, QStringLiteral("\\\\caixa\\lpt1"));
  // The module is shared beyond this test and must not stay installed for the ones that run later.
  InstalaDmImpressora(nullptr);
}

}  // namespace
