// Interval boxes, the spin edit, the stock control edit and the calendar
// choice of a date editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/dbControle.h"
#include "base/forms/frmLista.h"
#include "base/forms/intervalos.h"
#include "base/forms/spinDBEdit.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Regional.h"

namespace {

// ---- interval boxes ---------------------------------------------------------------

TEST(IntervaloDatas, VazioValeZeroEPeriodoValido) {
  // A box without dates reads zero at both ends, gives empty strings and still counts as a valid
  // period.
  TGBIntervaloDatas box;
  EXPECT_EQ(box.size(), QSize(220, 49));
  EXPECT_EQ(box.DeslocamentoTopo(), 6);
  EXPECT_EQ(box.LarguraCalendario(), 94);
  EXPECT_EQ(box.Inicio(), 0);
  EXPECT_EQ(box.Fim(), 0);
  EXPECT_EQ(box.InicioAsString(), QString());
  EXPECT_EQ(box.FimAsString(), QString());
  EXPECT_TRUE(box.PeriodoValido());
  EXPECT_EQ(box.labA->text(), QStringLiteral("a"));

  // The handler receives the box as the sender, although the text changes inside one of its edits.
  // The pointer is checked after the loop.
  QObject* remetente = nullptr;
  box.OnChange = [&](QObject* s) { remetente = s; };
  struct Caso {
    const char* inicio;
    const char* fim;
    bool valido;
  };
  // The same day at both ends is valid. A missing end fails and a missing start passes, in line
  // with an empty date reading as zero, which comes before any real day. 31/02/2024 does not exist
  // and makes the period invalid.
  for (const Caso& c : {Caso{"10/03/2024", "09/03/2024", false}, Caso{"10/03/2024", "10/03/2024", true},
                        Caso{"10/03/2024", "", false}, Caso{"", "10/03/2024", true},
                        Caso{"31/02/2024", "10/03/2024", false}, Caso{"28/02/2024", "01/03/2024", true}}) {
    box.calInicio->setText(QLatin1String(c.inicio));
    box.calFim->setText(QLatin1String(c.fim));
    EXPECT_EQ(box.PeriodoValido(), c.valido) << c.inicio << " a " << c.fim;
  }
  EXPECT_EQ(remetente, &box);

  // A leap day makes the round trip from number to text and back.
  box.SetInicio(os::EncodeDate(2024, 2, 29));
  EXPECT_EQ(box.Inicio(), os::EncodeDate(2024, 2, 29));
  EXPECT_EQ(box.InicioAsString(), QStringLiteral("29/02/2024"));
  // The colour has to reach the edits inside the box, so it is read from the background role of
  // the second one.
  box.SetColor(Qt::yellow);
  EXPECT_EQ(box.Color(), QColor(Qt::yellow));
  EXPECT_EQ(box.calFim->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST(IntervaloDatas, AlargarMantemOSegundoA8PixelsDaBorda) {
  TGBIntervaloDatas box;
  // Measured rather than written as a number, because the height of an edit depends on the font
  // and the style.
  const int alturaEdit = box.calInicio->height();
  for (int largura : {220, 400}) {
    box.resize(largura, 49);
    box.Posiciona();
    // Centred in the height of 49 and then pushed down by the default offset of 6. An edit 21
    // pixels high would start at (49 - 21) / 2 + 6 = 20.
    const int topo = (49 - alturaEdit) / 2 + 6;
    EXPECT_EQ(box.calInicio->geometry(), QRect(8, topo, 94, alturaEdit));
    // The second edit keeps its width and follows the right border: it starts at 118 in a box 220
    // wide and at 298 in one 400 wide. The label takes the gap from 102 up to there, 16 or 196
    // pixels.
    EXPECT_EQ(box.calFim->geometry(), QRect(largura - 94 - 8, topo, 94, alturaEdit));
    EXPECT_EQ(box.labA->x(), 8 + 94);
    EXPECT_EQ(box.labA->y(), topo + 3);
    EXPECT_EQ(box.labA->width(), largura - 94 - 8 - (8 + 94));
  }
  box.SetDeslocamentoTopo(0);
  box.SetLarguraCalendario(80);
  // Laid out again after both setters, so that the geometry read next reflects the offset of 0 and
  // the width of 80.
  box.Posiciona();
  EXPECT_EQ(box.calInicio->geometry(), QRect(8, (49 - alturaEdit) / 2, 80, alturaEdit));
}

TEST(IntervaloPesquisa, ListaFonteECampo) {
  TGBIntervaloPesquisa box;
  EXPECT_EQ(box.size(), QSize(232, 43));
  EXPECT_EQ(box.labDe->text(), QStringLiteral("de"));
  db::MemoryTable lista, fonte;
  // The box passes its list on to both edits. A data source set later replaces it in the edits,
  // while the box goes on reporting its own list.
  box.SetListTableDLG(&lista);
  EXPECT_EQ(box.pesInicio->ListTableDLG(), &lista);
  EXPECT_EQ(box.pesFim->ListTableDLG(), &lista);
  box.SetDataSource(&fonte);
  EXPECT_EQ(box.pesFim->ListTableDLG(), &fonte);
  // A source without rows behind it leaves both edits without a list; the
  // box keeps its own.
  box.SetDataSource(nullptr);
  EXPECT_EQ(box.pesInicio->ListTableDLG(), nullptr);
  EXPECT_EQ(box.pesFim->ListTableDLG(), nullptr);
  EXPECT_EQ(box.ListTableDLG(), &lista);
  box.SetDataField(QStringLiteral("CODPARC"));
  EXPECT_EQ(box.pesInicio->LookupField, QStringLiteral("CODPARC"));
  EXPECT_EQ(box.pesFim->LookupField, QStringLiteral("CODPARC"));

  QObject* remetente = nullptr;
  box.OnChange = [&](QObject* s) { remetente = s; };
  // A value set from code raises the notice as well, again with the box as the sender.
  box.SetSecondValue(QStringLiteral("99"));
  EXPECT_EQ(box.SecondValue(), QStringLiteral("99"));
  EXPECT_EQ(remetente, &box);

  box.resize(300, 43);
  box.Posiciona();
  EXPECT_EQ(box.labDe->x(), 8);
  EXPECT_EQ(box.pesInicio->x(), 8 + box.labDe->width() + 4);
  // QRect's right() is the last pixel inside the rectangle, hence the + 1. In a box 300 wide the
  // second edit ends at 292.
  EXPECT_EQ(box.pesFim->geometry().right() + 1, 300 - 8);
  EXPECT_EQ(box.labA->x(), box.pesInicio->geometry().right() + 1);
  // The label fills the space between the two edits exactly, with neither gap nor overlap.
  EXPECT_EQ(box.labA->x() + box.labA->width(), box.pesFim->x());
}

// ---- spin edit -------------------------------------------------------------------

TEST(SpinDBEdit, GiraDentroDaFaixa) {
  struct Caso {
    int min, max, valor;
    bool sobe;
    int esperado;
  };
  // In a range of 1 to 12 the value wraps both ways: 12 goes up to 1, and 1 goes down to 12. Equal
  // limits mean no range at all, so 0..0 lets 0 go down to -1 and 5..5 lets 5 go up to 6.
  for (const Caso& c : {Caso{1, 12, 12, true, 1}, Caso{1, 12, 1, false, 12}, Caso{1, 12, 5, true, 6},
                        Caso{1, 12, 5, false, 4}, Caso{0, 0, 0, false, -1}, Caso{0, 0, 999, true, 1000},
                        Caso{5, 5, 5, true, 6}}) {
    TSpinDBEdit spin;
    spin.MinValue = c.min;
    spin.MaxValue = c.max;
    spin.SetValue(c.valor);
    c.sobe ? spin.Incrementa() : spin.Decrementa();
    EXPECT_EQ(spin.Value(), c.esperado) << c.min << ".." << c.max << " " << c.valor << (c.sobe ? " +" : " -");
  }
  TSpinDBEdit spin;
  spin.MinValue = 1;
  spin.MaxValue = 12;
  // Text that is not a number reads as the minimum.
  spin.setText(QStringLiteral("abc"));
  EXPECT_EQ(spin.Value(), 1);
  // A value outside the range becomes the minimum, not the nearest limit: 13 in 1..12 shows 1
  // rather than 12.
  spin.SetValue(13);
  EXPECT_EQ(spin.text(), QStringLiteral("1"));
  // Blocks spinning but not assignment: SetValue still puts in 4, and Incrementa leaves it there.
  spin.EditorEnabled = false;
  spin.SetValue(4);
  spin.Incrementa();
  EXPECT_EQ(spin.Value(), 4);
}

// Holds one posted record with MESES at 12, so a control bound to it starts with the dataset in
// browse state and the value at the upper limit.
struct TabelaSpin {
  TabelaSpin() {
    t.FieldDefs = {{QStringLiteral("MESES"), db::FieldType::Integer}};
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("MESES")).SetAsInteger(12);
    t.Post();
  }
  db::MemoryTable t;
};

TEST(SpinDBEdit, TeclasEModoDeEdicao) {
  // Declared before the edit, so the table is still alive when the bound edit is destroyed.
  TabelaSpin tab;
  TSpinDBEdit spin;
  spin.MinValue = 1;
  spin.MaxValue = 12;
  spin.SetDataSet(&tab.t);
  spin.SetDataField(QStringLiteral("MESES"));
  EXPECT_EQ(spin.text(), QStringLiteral("12"));
  EXPECT_TRUE(spin.isReadOnly());  // browsing

  // The Up key puts the dataset into editing and writes the wrapped value.
  QTest::keyClick(&spin, Qt::Key_Up);
  EXPECT_EQ(tab.t.State(), db::DataSetState::Edit);
  EXPECT_FALSE(spin.isReadOnly());
  EXPECT_EQ(tab.t.FieldByName(QStringLiteral("MESES")).AsInteger(), 1);
  QTest::keyClick(&spin, Qt::Key_Down);
  EXPECT_EQ(tab.t.FieldByName(QStringLiteral("MESES")).AsInteger(), 12);
  // Back to browse state, so that the next checks can tell which keys start an edit.
  tab.t.Post();

  // Letters and signs are refused; digits put the dataset into editing.
  spin.setCursorPosition(spin.text().size());
  QTest::keyClicks(&spin, QStringLiteral("a-+,"));
  EXPECT_EQ(spin.text(), QStringLiteral("12"));
  EXPECT_EQ(tab.t.State(), db::DataSetState::Browse);
  QTest::keyClick(&spin, Qt::Key_Backspace);
  EXPECT_EQ(tab.t.State(), db::DataSetState::Edit);
  QTest::keyClicks(&spin, QStringLiteral("7"));
  EXPECT_EQ(spin.text(), QStringLiteral("17"));
  // Esc shows the field's value again; leaving writes the typed text.
  QTest::keyClick(&spin, Qt::Key_Escape);
  EXPECT_EQ(spin.text(), QStringLiteral("12"));
  QTest::keyClicks(&spin, QStringLiteral("3"));
  spin.Sair();
  // Compared with the edit's own text instead of a literal, so the check does not depend on where
  // Esc left the cursor.
  EXPECT_EQ(tab.t.FieldByName(QStringLiteral("MESES")).AsInteger(), spin.text().toInt());
  // Discards the typed value; the field is at 12 again for the read-only check.
  tab.t.Cancel();

  // A read-only link refuses the spin and leaves the dataset alone.
  spin.SetReadOnly(true);
  spin.Incrementa();
  EXPECT_EQ(tab.t.State(), db::DataSetState::Browse);
  EXPECT_EQ(tab.t.FieldByName(QStringLiteral("MESES")).AsInteger(), 12);
}

// ---- stock control edit ----------------------------------------------------------

struct ProdutoEItem {
  // The product table starts without rows and the item table with one blank record, which gives
  // the CONTROLE field a row to be edited in.
  ProdutoEItem() {
    produto.FieldDefs = {{QStringLiteral("CODPROD"), db::FieldType::Integer},
                         {QStringLiteral("TIPCONTEST"), db::FieldType::String, 1},
                         {QStringLiteral("TITCONTEST"), db::FieldType::String, 20},
                         {QStringLiteral("LISCONTEST"), db::FieldType::Memo}};
    produto.Open();
    item.FieldDefs = {{QStringLiteral("CONTROLE"), db::FieldType::String, 20}};
    item.Open();
    item.Append();
    item.Post();
  }
  // Appends a product and stays on it. An edit bound to the table sees this as a move to another
  // product, which is what the tests use it for. A null tipo is stored as it is.
  void Produto(const QVariant& tipo, const QString& titulo = QString(), const QString& lista = QString()) {
    produto.Append();
    produto.FieldByName(QStringLiteral("CODPROD")).SetAsInteger(produto.RecordCount() + 1);
    produto.FieldByName(QStringLiteral("TIPCONTEST")).SetValue(tipo);
    produto.FieldByName(QStringLiteral("TITCONTEST")).SetAsString(titulo);
    produto.FieldByName(QStringLiteral("LISCONTEST")).SetAsString(lista);
    produto.Post();
  }
  db::MemoryTable produto, item;
};

TEST(DBControle, TipoDoProdutoDecideBotaoERotulos) {
  ProdutoEItem dados;
  QLabel rotulo;
  // Declared after the tables and the label it points to, so it is destroyed before them.
  TDBControle ed;
  ed.LbControle = &rotulo;
  ed.SetDataSet(&dados.item);
  ed.SetDataField(QStringLiteral("CONTROLE"));
  db::Field& controle = dados.item.FieldByName(QStringLiteral("CONTROLE"));
  EXPECT_EQ(ed.TipoControle(), QStringLiteral("N"));  // no product bound
  EXPECT_FALSE(controle.ReadOnly);
  EXPECT_EQ(ed.TituloControle(), QStringLiteral("Controle"));

  struct Caso {
    QVariant tipo;
    const char* titulo;
    const char* tipoLido;
    const char* rotuloEsperado;
    bool botao;
    bool calendario;
  };
  ed.SetDSProduto(&dados.produto);
  // A null type reads as "N". The product's title names the control for "I" and "S", with
  // "Controle" standing in when "I" has none. "L" ignores its title and shows "Lote", and the
  // unknown "X" ignores it too and shows "Controle".
  for (const Caso& c : {Caso{QVariant(), "", "N", "Sem Controle", false, false},
                        Caso{QStringLiteral("I"), "Série", "I", "Série", false, false},
                        Caso{QStringLiteral("I"), "", "I", "Controle", false, false},
                        Caso{QStringLiteral("L"), "Série", "L", "Lote", false, false},
                        Caso{QStringLiteral("N"), "", "N", "Sem Controle", false, false},
                        Caso{QStringLiteral("P"), "", "P", "Parceiros", true, false},
                        Caso{QStringLiteral("S"), "Cor", "S", "Cor", true, false},
                        Caso{QStringLiteral("V"), "", "V", "Data", true, true},
                        Caso{QStringLiteral("X"), "Outro", "X", "Controle", false, false}}) {
    // Old text is put in before the product changes, so that the empty text expected below proves
    // it was cleared.
    ed.setText(QStringLiteral("antigo"));
    dados.Produto(c.tipo, QString::fromUtf8(c.titulo));
    const QString r = QString::fromUtf8(c.rotuloEsperado);
    EXPECT_EQ(ed.TipoControle(), QLatin1String(c.tipoLido));
    EXPECT_EQ(ed.text(), QString()) << c.tipoLido;
    EXPECT_EQ(rotulo.text(), r + QLatin1Char(':')) << c.tipoLido;
    EXPECT_EQ(controle.DisplayLabel, r) << c.tipoLido;
    EXPECT_EQ(controle.ReadOnly, QLatin1String(c.tipoLido) == QLatin1String("N")) << c.tipoLido;
    // The button may be missing, so the pointer is tested first. Visibility is asked relative to
    // the edit because the edit itself is not shown, and isVisible() would then be false.
    ASSERT_EQ(ed.Button() && ed.Button()->isVisibleTo(&ed), c.botao) << c.tipoLido;
    if (c.botao) EXPECT_EQ(qobject_cast<TCalendarioButton*>(ed.Button()) != nullptr, c.calendario) << c.tipoLido;
  }
}

TEST(DBControle, ListaDeOpcoes) {
  ProdutoEItem dados;
  TDBControle ed;
  ed.SetDataSet(&dados.item);
  ed.SetDataField(QStringLiteral("CONTROLE"));
  ed.SetDSProduto(&dados.produto);
  // Opens the list and runs the given steps in it. BotaoClick returns after the list closes, so
  // the steps are queued first and run from the list's event loop. An ASSERT inside the timer
  // leaves that lambda alone, not the test.
  auto abreLista = [&ed](const std::function<void(TfrmLista&)>& age) {
    QTimer::singleShot(0, [&ed, age] {
      ASSERT_NE(ed.Lista(), nullptr);
      ASSERT_TRUE(ed.Lista()->isVisible());
      age(*ed.Lista());
    });
    ed.BotaoClick();
  };

  // An empty list: Esc leaves the text as it was.
  dados.Produto(QStringLiteral("S"), QStringLiteral("Cor"));
  // Set after the product, because changing the product clears the text.
  ed.setText(QStringLiteral("AZUL"));
  abreLista([](TfrmLista& l) {
    EXPECT_EQ(l.lisControle->count(), 0);
    QTest::keyClick(&l, Qt::Key_Escape);
  });
  EXPECT_EQ(ed.text(), QStringLiteral("AZUL"));

  // The current text is chosen on show; Enter takes the line chosen.
  dados.Produto(QStringLiteral("S"), QStringLiteral("Cor"), QStringLiteral("AZUL\r\nVERDE\nROXO"));
  ed.setText(QStringLiteral("VERDE"));
  abreLista([](TfrmLista& l) {
    EXPECT_EQ(l.lisControle->count(), 3);
    EXPECT_EQ(l.lisControle->currentRow(), 1);
    l.lisControle->setCurrentRow(2);
    QTest::keyClick(&l, Qt::Key_Return);
  });
  EXPECT_EQ(ed.text(), QStringLiteral("ROXO"));
  // The list object outlives its closing, so the chosen index can still be read.
  EXPECT_EQ(ed.Lista()->Indice, 2);
  // Leaving the edit is what writes the chosen text into the field.
  ed.Sair();
  EXPECT_EQ(dados.item.FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("ROXO"));
}

// ---- calendar choice ---------------------------------------------------------------

TEST(EscolheDataCalendario, LimparADataAnulaOCampo) {
  db::MemoryTable t;
  t.FieldDefs = {{QStringLiteral("DTVENC"), db::FieldType::Date}};
  t.Open();
  t.Append();
  t.FieldByName(QStringLiteral("DTVENC")).SetAsDateTime(os::EncodeDate(2024, 5, 10));
  t.Post();
  TTovDBEdit editor;
  editor.SetDataSet(&t);
  editor.SetDataField(QStringLiteral("DTVENC"));

  // Queues the steps for the calendar and then opens it, returning what EscolheDataCalendario
  // answers. The steps must be queued first because that call waits for the choice.
  auto escolhe = [&editor](const std::function<void(TFCalendPop&)>& age) {
    QTimer::singleShot(0, [age] {
      TFCalendPop* pop = nullptr;
      // Looks through the top-level windows by type and takes one that is shown, passing over a
      // calendar that exists but is hidden.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TFCalendPop*>(w); p && p->isVisible()) pop = p;
      ASSERT_NE(pop, nullptr);
      age(*pop);
    });
    return EscolheDataCalendario(&editor);
  };
  // A day picked and OK: the field takes it.
  EXPECT_TRUE(escolhe([](TFCalendPop& p) {
    // The calendar opens on the date already in the field, not on today.
    EXPECT_EQ(p.Value(), os::EncodeDate(2024, 5, 10));
    p.SetValue(os::EncodeDate(2024, 5, 20));
    p.BOK01Click();
  }));
  EXPECT_EQ(t.FieldByName(QStringLiteral("DTVENC")).AsDateTime(), os::EncodeDate(2024, 5, 20));
  // The bin empties the date: not OK, and the field is null.
  EXPECT_FALSE(escolhe([](TFCalendPop& p) { p.btnLixo01Click(); }));
  EXPECT_TRUE(t.FieldByName(QStringLiteral("DTVENC")).IsNull());
}

}  // namespace
