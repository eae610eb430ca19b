// Items per location and control: the filter and grid editors by control
// kind, the filter that survives (or not) a change of product, the price of
// a row (table, currency, negotiation rate), the location of a row and the
// typing rules of the grid.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "base/DmTSI.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "commercial/noteheader/frmItensLocal.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteheader/ItensLocalTest.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace itens_local_test {

using dvtest::Foto;

// Fixture for the tests of TfrmItensLocal. Each test inserts its products and stock, then passes
// Lanca a lambda that plays the user: it picks a product, presses the buttons and checks fields
// and widgets while LancaItens is still running. One dialog serves all Lanca calls of a test, so
// state carried from one call to the next is under test as well.
class ItensLocalControleHeaderDialogs : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Set again for each test, because EditoresPorTipoDeControle turns it off at its end.
    ParamComerciais.UtilizaControle = true;
    for (int loc : {1, 2, 102})
      Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", loc}, {"DESCRLOCAL", QStringLiteral("LOCAL %1").arg(loc)}});
    // The one location with ANALITICO = N. The location test expects it to be absent from the
    // lookup and refused when typed.
    Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 9}, {"DESCRLOCAL", QStringLiteral("GRUPO")}, {"ANALITICO", "N"}});
    itens_local::PreparaItensETop(itens, top, QStringLiteral("N"));
  }
  // ExecutaModal is static and outlives the fixture, while the hook set by Lanca refers to locals
  // of that call. Putting exec() back keeps a later dialog from calling a dead lambda.
  void TearDown() override {
    TfrmItensLocal::ExecutaModal = [](TfrmItensLocal& d) { return d.exec(); };
    MotorNotasTest::TearDown();
  }
  // Stock row of company 1, the company Lanca opens the dialog for. The default control is one
  // blank, not an empty string.
  void Estoque(int codProd, int codLocal, const QString& controle = QStringLiteral(" ")) {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", codProd}, {"CODLOCAL", codLocal},
                                      {"CONTROLE", controle}, {"ATIVO", "S"}, {"ESTMIN", 9}, {"ESTMAX", 9},
                                      {"RESERVADO", 9}});
  }
  // Runs the dialog once for company 1, with `passo` as the user.
  void Lanca(const std::function<void(TfrmItensLocal&)>& passo, bool compra = false,
             db::DataSet* cabecalho = nullptr, db::DataSet* negociacao = nullptr,
             const QString& tipMov = QStringLiteral("V")) {
    // Built at the first call rather than in SetUp, so parameters and dm settings a test changes
    // before Lanca are already in place when the constructor runs.
    if (!dialogo) dialogo = std::make_unique<TfrmItensLocal>(*dm);
    // Replaces the modal loop: the step runs where exec() would block, and 0 is what a rejected
    // QDialog returns. The capture by reference holds because LancaItens is called before Lanca
    // returns.
    TfrmItensLocal::ExecutaModal = [&](TfrmItensLocal& f) {
      passo(f);
      return 0;
    };
    dialogo->LancaItens(1, 77, &itens, cabecalho, &top, negociacao, tipMov, compra);
  }
  // Picks the product in the dialog, calling the lookup directly after setting the text. It hides
  // the inherited Produto, which inserts a product in the database; that one has to be written
  // MotorNotasTest::Produto.
  static void Produto(TfrmItensLocal& f, int codProd) {
    f.PesProduto->setText(QString::number(codProd));
    f.LocalizaProduto();
  }
  // Joins the controls of the grid's rows in dataset order, trimmed, so a blank control gives an
  // empty entry. It walks the dataset and leaves the cursor at the end, so reposition before
  // reading a certain row.
  static QString Controles(TfrmItensLocal& f) {
    QStringList r;
    for (f.queTGFEST->First(); !f.queTGFEST->Eof(); f.queTGFEST->Next())
      r << f.queTGFEST->FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed();
    return r.join(QLatin1Char(','));
  }
  // Field of the current row. Writing through it needs queTGFEST in edit state, hence the Edit()
  // calls before SetText.
  static db::Field& Campo(TfrmItensLocal& f, const char* nome) { return f.queTGFEST->FieldByName(QLatin1String(nome)); }
  db::MemoryTable itens, top;
  // Declared after itens and top, so it is destroyed before the tables handed to it.
  std::unique_ptr<TfrmItensLocal> dialogo;
  ui::ScopedScript ui_;
};

// One product per control kind, numbered from 101 in table order and each with stock at location
// 1. All cases run in one dialog, so each also proves that the editor of the previous kind is
// gone.
TEST_P(ItensLocalControleHeaderDialogs, EditoresPorTipoDeControle) {
  // Expected below as the Size of CONTROLE; the display width stays 11 regardless.
  dm->TamanhoControle = 15;
  Parceiro(5);
  struct Caso {
    const char* tip;
    const char* titulo;
    const char* editor;  // the filter editor shown, "" for none
    const char* rotulo;  // column title; the label adds ":"
    // Expected ReadOnly of the CONTROLE field; only kind X, which has no editor, sets it.
    bool controleLeitura;
    const char* editorGrade;  // "lista A|B", "data" or "" for the plain editor
  };
  // An empty title falls back to a name that depends on the kind. Kinds E and S take the product's
  // own title (Chassi, Cor), while L shows Lote even though a title is given.
  const Caso casos[] = {
      {"E", "", "edTexto", "Série", false, ""},
      {"E", "Chassi", "edTexto", "Chassi", false, ""},
      {"I", "", "edTexto", "Controle", false, ""},
      {"L", "Ignorado", "edLote", "Lote", false, ""},
      {"N", "", "edControle", "Controle", false, ""},
      {"P", "", "pesParceiro", "Parceiros", false, "lista PARCEIRO 5=5"},
      {"S", "Cor", "cbxControle", "Cor", false, "lista A|B"},
      {"S", "", "cbxControle", "Controle", false, "lista A|B"},
      {"V", "", "edData", "Data", false, "data"},
      {"X", "", "", "Controle", true, ""},
  };
  int codProd = 100;
  for (const Caso& c : casos) {
    ++codProd;
    // Every product gets the same list, but only kind S shows it. The list ends in a line break
    // and still has to yield A|B, without an empty third entry.
    MotorNotasTest::Produto(codProd, {{"TIPCONTEST", c.tip}, {"TITCONTEST", c.titulo}, {"LISCONTEST", "A\r\nB\r\n"}});
    Estoque(codProd, 1);
  }
  Lanca([&](TfrmItensLocal& f) {
    // Restarts the numbering so that each case meets the product inserted for it above.
    codProd = 100;
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.tip) + "/" + c.titulo);
      Produto(f, ++codProd);
      f.btnAplicarClick();
      // A null editor becomes an empty name, which matches the "" of kind X and makes the loop
      // below expect all six editors hidden.
      const QString editor = f.EditorFiltro() ? f.EditorFiltro()->objectName() : QString();
      EXPECT_EQ(editor, QLatin1String(c.editor));
      // isVisibleTo tells whether a widget would show with its dialog. isVisible would be false
      // for all of them, as the dialog itself is never shown.
      for (const char* nome : {"edControle", "cbxControle", "pesParceiro", "edData", "edLote", "edTexto"})
        EXPECT_EQ(f.findChild<QWidget*>(QLatin1String(nome))->isVisibleTo(&f), editor == QLatin1String(nome)) << nome;
      EXPECT_EQ(f.lblControle->isVisibleTo(&f), !editor.isEmpty());
      EXPECT_EQ(f.lblControle->text(), QString::fromUtf8(c.rotulo) + QLatin1Char(':'));
      db::Field& controle = Campo(f, "CONTROLE");
      EXPECT_EQ(controle.DisplayLabel, QString::fromUtf8(c.rotulo));
      EXPECT_EQ(controle.ReadOnly, c.controleLeitura);
      EXPECT_EQ(controle.DisplayWidth, 11);
      EXPECT_EQ(controle.Size(), 15);
      // The grid's editor of the CONTROLE cell.
      QModelIndex celula;
      // Finds the column by field name, so the check doesn't depend on column order. Row 0 exists
      // thanks to the stock row; without it the index would be invalid and the ASSERT would leave
      // the lambda, skipping the remaining cases.
      for (int col = 0; col < f.griItens->model()->columnCount(); ++col)
        if (f.griItens->CampoDaColuna(col)->FieldName() == QLatin1String("CONTROLE"))
          celula = f.griItens->model()->index(0, col);
      ASSERT_TRUE(celula.isValid());
      // The delegate gives the editor the viewport as parent, yet the unique_ptr may own it:
      // deleting a child widget first removes it from its parent.
      std::unique_ptr<QWidget> grade(f.griItens->itemDelegateForIndex(celula)->createEditor(
          f.griItens->viewport(), QStyleOptionViewItem(), celula));
      QString tipoGrade;
      if (auto* lista = qobject_cast<QComboBox*>(grade.get())) {
        QStringList itensLista;
        // Entries with stored data are written text=data, so partner 5 reads "PARCEIRO 5=5".
        // Entries of a plain list carry no data and show only their text.
        for (int i = 0; i < lista->count(); ++i)
          itensLista << lista->itemText(i) +
                            (lista->itemData(i).isValid() ? QLatin1Char('=') + lista->itemData(i).toString() : QString());
        tipoGrade = QStringLiteral("lista ") + itensLista.join(QLatin1Char('|'));
      } else if (dynamic_cast<TCalendarioEdit*>(grade.get())) {
        tipoGrade = QStringLiteral("data");
      }
      EXPECT_EQ(tipoGrade, QLatin1String(c.editorGrade));
      // A choice in the list stores the partner's code, or the line.
      if (auto* lista = qobject_cast<QComboBox*>(grade.get())) {
        // Takes the last entry: B for the list A|B, and for kind P the only partner, whose stored
        // value is the code 5 and not the name.
        lista->setCurrentIndex(lista->count() - 1);
        f.griItens->itemDelegateForIndex(celula)->setModelData(lista, f.griItens->model(), celula);
        f.queTGFEST->First();
        EXPECT_EQ(Campo(f, "CONTROLE").AsString(), QLatin1String(*c.tip == 'P' ? "5" : "B"));
      }
    }
    Foto(f, "itenslocal_controle.png");
    QStringList titulos;
    // logicalIndex turns visual positions into model columns, so the titles come in the order seen
    // on screen. The current product is still the one of kind X, hence the title Controle.
    QHeaderView* h = f.griItens->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
      titulos << f.griItens->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    EXPECT_EQ(titulos.join(QLatin1Char('|')), QString::fromUtf8("Cód.Local|Local|Controle|Quantidade|Valor Unitário|QTD x VLR"));
    // Without controls in use the column is hidden and never typed.
    ParamComerciais.UtilizaControle = false;
    // 107 is the S product titled Cor, which had a combo box above. The missing editor therefore
    // comes from the parameter and not from the control kind.
    Produto(f, 107);
    f.btnAplicarClick();
    EXPECT_EQ(f.EditorFiltro(), nullptr);
    EXPECT_FALSE(f.lblControle->isVisibleTo(&f));
    EXPECT_FALSE(Campo(f, "CONTROLE").Visible);
    EXPECT_TRUE(Campo(f, "CONTROLE").ReadOnly);
    EXPECT_EQ(f.CriaEditorControle(&f), nullptr);
  });
}

// Moves one dialog through products of kinds N, N, V and P. A filter has to survive between two
// products of the same kind and vanish when the kind changes.
TEST_P(ItensLocalControleHeaderDialogs, FiltroSoValeParaOEditorDoTipoDoProduto) {
  MotorNotasTest::Produto(70, {{"TIPCONTEST", "N"}, {"TIPLANCNOTA", "Q"}});
  MotorNotasTest::Produto(73, {{"TIPCONTEST", "N"}, {"TIPLANCNOTA", "Q"}});
  MotorNotasTest::Produto(71, {{"TIPCONTEST", "V"}});
  MotorNotasTest::Produto(72, {{"TIPCONTEST", "P"}});
  for (const char* c : {"A", "B"}) Estoque(70, 1, QLatin1String(c));
  // Location 2 on purpose: with no location chosen, D is listed along with the controls of
  // location 1.
  Estoque(70, 2, QStringLiteral("D"));
  // Another company's control is not offered.
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 2}, {"CODPROD", 70}, {"CODLOCAL", 1}, {"CONTROLE", "Z"}, {"ATIVO", "S"}});
  // Shares only A with product 70. A kept filter shows "A", a lost one would show "A,C".
  for (const char* c : {"A", "C"}) Estoque(73, 1, QLatin1String(c));
  for (const char* c : {"01/02/2026", "05/02/2026"}) Estoque(71, 1, QLatin1String(c));
  for (const char* c : {"5", "6"}) Estoque(72, 1, QLatin1String(c));
  Parceiro(5);
  Parceiro(6);
  Lanca([&](TfrmItensLocal& f) {
    Produto(f, 70);
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("A,B,D"));
    // The lookup lists the product's controls of the company.
    QStringList lista;
    for (f.queControle->First(); !f.queControle->Eof(); f.queControle->Next())
      lista << f.queControle->FieldByName(QStringLiteral("CONTROLE")).AsString();
    EXPECT_EQ(lista.join(QLatin1Char(',')), QStringLiteral("A,B,D"));
    f.edControle->setText(QStringLiteral("A"));
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("A"));

    // The same control kind keeps the filter: the new product's rows come
    // under it, still holding stock figures until "A&plicar".
    Produto(f, 73);
    EXPECT_EQ(Controles(f), QStringLiteral("A"));
    // Confirming before btnAplicarClick must generate nothing: the message appears and itens stays
    // empty.
    f.btnOKClick();
    EXPECT_EQ(ui_.script.Last().text,
              QString::fromUtf8("Nenhum item foi gerado.\rVerifique a \"Quantidade\" e o \"Valor unitário\"."));
    EXPECT_EQ(itens.RecordCount(), 0);
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("A"));
    EXPECT_EQ(f.edControle->text(), QStringLiteral("A"));

    // A date product: the lookup's filter goes; the date editor filters.
    Produto(f, 71);
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("01/02/2026,05/02/2026"));
    f.edData->setText(QStringLiteral("05/02/2026"));
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("05/02/2026"));

    // A partner product: the date goes; the partner pair filters.
    Produto(f, 72);
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("5,6"));
    f.pesParceiro->SetText(QStringLiteral("6"));
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("6"));
  });
  // The next call starts with every editor empty.
  Lanca([&](TfrmItensLocal& f) {
    // The dialog is the same object that was left filtering by partner 6, so the clearing is done
    // by LancaItens and not by a new construction.
    EXPECT_TRUE(f.pesParceiro->Text().isEmpty());
    EXPECT_FALSE(f.queTGFEST->Active());
  });
}

// Checks the state the constructor leaves, before any product is chosen: with CUSTOPORCONT = N the
// control lookup is visible and its query open, with S both are off.
TEST_P(ItensLocalControleHeaderDialogs, CriacaoMostraOLookupQuandoOCustoNaoEPorControle) {
  struct Caso {
    const char* custoPorCont;
    bool lookup;
  };
  for (const Caso c : {Caso{"N", true}, Caso{"S", false}}) {
    SCOPED_TRACE(c.custoPorCont);
    // Drops the row of the previous round, so that only the value under test exists for the key.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'CUSTOPORCONT'"));
    ParamLogico(QStringLiteral("CUSTOPORCONT"), c.custoPorCont);
    // A fresh dialog each round instead of Lanca, which would keep using the one built under the
    // first value.
    TfrmItensLocal d(*dm);
    EXPECT_EQ(d.edControle->isVisibleTo(&d), c.lookup);
    EXPECT_EQ(d.lblControle->isVisibleTo(&d), c.lookup);
    EXPECT_EQ(d.queControle->Active(), c.lookup);
    for (QWidget* w : {static_cast<QWidget*>(d.cbxControle), static_cast<QWidget*>(d.pesParceiro),
                       static_cast<QWidget*>(d.edData)})
      EXPECT_FALSE(w->isVisibleTo(&d)) << w->objectName().toStdString();
  }
}

// Follows a price of 10.00 through currency and rate. Product 80 stays at 10, 81 gives 10 x 5 =
// 50, 82 gives 10 x 5 x 1.10 = 55, and 83, without currency, gives 10 x 1.10 = 11.
TEST_P(ItensLocalControleHeaderDialogs, PrecoDaTabelaNaMoedaComATaxaDaNegociacao) {
  // Table 0's version of 01/01/2026 prices the product at 10.00; currency 2
  // is quoted 5.0 on the negotiation date; type 5 raises prices 10 %.
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2026, 1, 1)}});
  // Same date as DTNEG in the header below, which is how the quotation is found.
  Insere(QStringLiteral("TSICOT"), {{"CODMOEDA", 2}, {"DTMOV", Dt(2026, 3, 2)}, {"COTACAO", 5.0}});
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2026, 1, 1)}, {"DESCRTIPVENDA", "PRAZO"},
                                    {"TIPTAXA", "U"}, {"TIPJURO", "I"}, {"TAXAJURO", 10.0}});
  db::MemoryTable cab, negociacao;
  cab.FieldDefs = {{QStringLiteral("CODEMP"), db::FieldType::Integer, 0, false},
                   {QStringLiteral("CODPARC"), db::FieldType::Integer, 0, false},
                   {QStringLiteral("CODVEND"), db::FieldType::Integer, 0, false},
                   {QStringLiteral("CODTIPVENDA"), db::FieldType::Integer, 0, false},
                   {QStringLiteral("DHTIPVENDA"), db::FieldType::DateTime, 0, false},
                   {QStringLiteral("DTNEG"), db::FieldType::DateTime, 0, false}};
  cab.Open();
  cab.Append();
  cab.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
  cab.FieldByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(5);
  // Equals the DHALTER of the TGFTPV row above; code and timestamp together point to that version
  // of the sale type.
  cab.FieldByName(QStringLiteral("DHTIPVENDA")).SetAsDateTime(Data(2026, 1, 1));
  cab.FieldByName(QStringLiteral("DTNEG")).SetAsDateTime(Data(2026, 3, 2));
  cab.Post();
  // Never receives a row: being open is enough for the rate to apply. The header carries type 5 in
  // all cases, yet 80 and 81 keep the price without the 10 % because this table is closed.
  negociacao.FieldDefs = {{QStringLiteral("CODTIPVENDA"), db::FieldType::Integer, 0, false}};
  struct Caso {
    int codProd, codMoeda;
    bool negociacaoAberta;
    double vlrUnit;
  };
  const Caso casos[] = {{80, 0, false, 10.0}, {81, 2, false, 50.0}, {82, 2, true, 55.0}, {83, 0, true, 11.0}};
  for (const Caso& c : casos) {
    MotorNotasTest::Produto(c.codProd, {{"TIPCONTEST", " "}, {"TIPLANCNOTA", "Q"}, {"DECVLR", 2}, {"CODMOEDA", c.codMoeda}});
    Estoque(c.codProd, 1);
    // The price is stored for location 0 and a blank control while the stock is at location 1, so
    // it has to be found for a location without a price of its own.
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", c.codProd}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"VLRVENDA", 10.0}});
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codProd);
    if (c.negociacaoAberta) negociacao.Open();
    else negociacao.Close();
    Lanca(
        [&](TfrmItensLocal& f) {
          Produto(f, c.codProd);
          f.btnAplicarClick();
          EXPECT_DOUBLE_EQ(Campo(f, "VLRUNIT").AsFloat(), c.vlrUnit);
          f.queTGFEST->Edit();
          Campo(f, "QTDNEG").SetText(QStringLiteral("2"));
          f.queTGFEST->Post();
          // The total follows the quantity typed: for product 82, 2 x 55 = 110.
          EXPECT_DOUBLE_EQ(Campo(f, "VLRTOT").AsFloat(), 2 * c.vlrUnit);
        },
        false, &cab, &negociacao);
  }
}

TEST_P(ItensLocalControleHeaderDialogs, LocalDaLinhaPelaMascaraERecusaDoSintetico) {
  // Three digits laid over this mask turn location 102 into "1.02", the text expected in the row.
  dm->HierLocal.Mascara = QStringLiteral("9.99");
  dm->HierLocal.Largura = 3;
  ParamInteiro(QStringLiteral("USALISCTRLG"), 2);
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  // No stock is inserted for this product, so the rows A and B expected below can only come from
  // LISCONTEST.
  MotorNotasTest::Produto(90, {{"TIPCONTEST", "S"}, {"LISCONTEST", "A\r\nB"}, {"USALOCAL", "S"}, {"TIPLANCNOTA", "Q"}});
  Lanca([&](TfrmItensLocal& f) {
    Produto(f, 90);
    // Every active analytic location is offered, with or without stock.
    EXPECT_TRUE(f.pesLocal->isEnabled());
    QStringList locais;
    for (f.quelTGFLOC->First(); !f.quelTGFLOC->Eof(); f.quelTGFLOC->Next())
      locais << f.quelTGFLOC->FieldByName(QStringLiteral("CODLOCAL")).AsString();
    // A text sort, which puts 102 before 2. Location 9 is missing because it isn't analytic.
    locais.sort();
    EXPECT_EQ(locais.join(QLatin1Char(',')), QStringLiteral("1,102,2"));
    f.pesLocal->setText(QStringLiteral("102"));
    f.btnAplicarClick();
    EXPECT_EQ(Controles(f), QStringLiteral("A,B"));
    EXPECT_EQ(Campo(f, "CODLOCAL").Text(), QStringLiteral("1.02"));
    EXPECT_EQ(Campo(f, "DESCRLOCAL").AsString(), QStringLiteral("LOCAL 102"));
    // A synthetic location is refused and leaves no row behind.
    f.pesLocal->setText(QStringLiteral("9"));
    EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAplicarClick(); }), QString::fromUtf8("Não pode usar local sintético."));
    // The rows A and B of the previous search are gone too, and Browse shows that no half-made
    // insert is pending.
    EXPECT_EQ(f.queTGFEST->RecordCount(), 0);
    EXPECT_EQ(f.queTGFEST->State(), db::DataSetState::Browse);
  });
}

// Typing in a purchase, without header or negotiation. Quantity and unit price drive the total,
// and a typed total drives the unit price back.
TEST_P(ItensLocalControleHeaderDialogs, DigitacaoNaGrade) {
  MotorNotasTest::Produto(95, {{"TIPCONTEST", " "}, {"DECQTD", 3}, {"DECVLR", 2}});
  Estoque(95, 1);
  Lanca(
      [&](TfrmItensLocal& f) {
        Produto(f, 95);
        f.btnAplicarClick();
        f.queTGFEST->Edit();
        Campo(f, "QTDNEG").SetText(QStringLiteral("1000"));
        // The comma is the decimal separator. 2,006 is rounded to 2.01 before the total is worked
        // out, so 1000 x 2.01 gives 2010 and not 2006.
        Campo(f, "VLRUNIT").SetText(QStringLiteral("2,006"));  // to DECVLR places
        EXPECT_DOUBLE_EQ(Campo(f, "VLRUNIT").AsFloat(), 2.01);
        EXPECT_DOUBLE_EQ(Campo(f, "VLRTOT").AsFloat(), 2010.0);
        Campo(f, "QTDNEG").SetText(QString());  // an empty quantity changes nothing
        Campo(f, "VLRTOT").SetText(QStringLiteral("abc"));  // nor an unreadable total
        EXPECT_DOUBLE_EQ(Campo(f, "QTDNEG").AsFloat(), 1000.0);
        EXPECT_DOUBLE_EQ(Campo(f, "VLRTOT").AsFloat(), 2010.0);
        // The reverse way: 1500 / 1000 gives a unit price of 1.5, with the quantity left alone.
        Campo(f, "VLRTOT").SetText(QStringLiteral("1500"));
        EXPECT_DOUBLE_EQ(Campo(f, "VLRUNIT").AsFloat(), 1.5);
        f.queTGFEST->Post();
        // Three decimals from DECQTD, with a point for thousands and a comma for decimals: this is
        // one thousand, not one million.
        EXPECT_EQ(Campo(f, "QTDNEG").DisplayText(), QStringLiteral("1.000,000"));
        EXPECT_EQ(Campo(f, "VLRUNIT").DisplayText(), QStringLiteral("1,50"));
      },
      true, nullptr, nullptr, QStringLiteral("C"));
}

// TEST_P bodies only run once their suite is instantiated, so every test above depends on this
// line.
DV_DB_TEST_SUITE(ItensLocalControleHeaderDialogs);

}  // namespace itens_local_test
