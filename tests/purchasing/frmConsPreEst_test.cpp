// The price and stock query on a small database (both engines): product 123
// with tables 1 and 2, stock in companies 1 and 2 with two partners each,
// the alternative unit CX of 12 kind "M". A description filter holding a
// quote and a percent sign, prices, the default stock grouping, the stock
// in boxes, the hand-over of a stock row to a note screen, the chosen
// products, the delayed detail refresh and the home page.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QSplitter>
#include <QTimer>

#include "base/TovQuery.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/frmFiltros.h"
#include <QComboBox>
#include <QListWidget>
#include "base/componentes/TovGrade.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IDmEst.h"
#include "base/servicos/IFrmConsPreEst.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/paramComerciais.h"
#include "commercial/purchasing/consPreEstRegras.h"
#include "commercial/purchasing/frmConsPreEst.h"
#include "commercial/purchasing/frmSimulaFinan.h"
#include "base/servicos/IFrmSimulaFinan.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/ClassRegistry.h"
#include "print/dmImpressoraImpressao.h"
#include "commercial/purchasing/frmSelecionaVendedor.h"
#include "commercial/purchasing/frmSuvinilPreco.h"
#include "base/servicos/IDmSuvinil.h"
#include "tests/support/Modal.h"
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

using Params = QList<QPair<QString, db::BoundValue>>;

// A note screen that takes the query's messages and reads the hand-over.
class TelaNota : public QWidget, public ui::TReceptorMensagens {
 public:
  // Keeps a reference to the query, not a copy, so the query must outlive this screen. Reabre
  // deletes the window behind q, which is why the tests build a TelaNota only after their last
  // Reabre.
  explicit TelaNota(compras::TfrmConsPreEst& q) : q_(q) {}
  bool RecebeMensagem(int, QWidget*) override { return false; }
  // The message itself carries just the product, in its last argument. The batch, quantity and
  // location are pulled from the query while the call is running, so these members show what a
  // real note screen would read at that moment. The third argument is ignored here, and true
  // reports the message as taken.
  bool RecebeMensagemParametros(int m, QWidget*, qint64, qint64 l) override {
    mensagem = m;
    produto = l;
    ++vezes;
    controles << q_.ControleSelecionado;
    controle = q_.ControleSelecionado;
    quantidade = q_.QuantidadeLevar();
    local = q_.LocalSelecionado();
    return true;
  }
  int mensagem = 0;
  int vezes = 0;
  // Grows by one batch per message, while the other members keep the last message only. A
  // hand-over of several rows is checked through this list and the vezes counter.
  QStringList controles;
  qint64 produto = 0;
  QString controle;
  // Starts at -1, like local, so a message that never came cannot be mistaken for a hand-over of
  // quantity or location 0.
  double quantidade = -1;
  int local = -1;

 private:
  compras::TfrmConsPreEst& q_;
};

// The shared data of the window tests. Product 123 has 36 + 12 in company 1 and 24 + 0 in company
// 2, so most expected figures come from 48, 24 and their sum 72. Its prices are 2.50 in table 1
// and 3.00 in table 2; product 125 costs 4.00 and 5.00, and product 124 has a description but no
// price and no stock.
class ConsultaPrecos : public DmTSITest {
 protected:
  // The base SetUp comes first because everything below writes through dm. The window is created
  // last: it reads parameters and settings when it opens, so rows that influence the opening must
  // exist before. A test that adds such rows later has to call Reabre.
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmEstComercial();
    CarregarParamComerciais(true);
    // Company 1 is updated and company 2 inserted, so the first must already exist in the base
    // test's data. Both end with EMPSOMA 1.
    Exec("UPDATE TGFEMP SET EMPSOMA = 1 WHERE CODEMP = 1");
    Exec("INSERT INTO TGFEMP (CODEMP, EMPSOMA) VALUES (2, 1)");
    Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1, 'LOJA')");
    // Partner 0 is a real row too, because several tests store stock or quotation lines under code
    // 0. The single :N fills both names, giving for example "PARCEIRO 10", which the optics test
    // reads back from a label.
    for (int p : {0, 10, 11})
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (:P, :N, :N)"),
                      {{QStringLiteral("P"), {p}}, {QStringLiteral("N"), {QStringLiteral("PARCEIRO %1").arg(p)}}});
    Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('UN', 'UNIDADE')");
    Exec("INSERT INTO TGFVOL (CODVOL, DESCRVOL) VALUES ('CX', 'CAIXA')");
    Produto(123, "CAFE 100% D'OURO");
    Produto(124, "CAFE 100X D'OURO");  // "%" as a wildcard would find it too
    Produto(125, "LEITE INTEGRAL");
    Exec("UPDATE TGFPRO SET HOMEPAGE = 'ftp://exemplo/cafe' WHERE CODPROD = 124");
    Exec("UPDATE TGFPRO SET HOMEPAGE = 'https://exemplo.com.br/cafe' WHERE CODPROD = 123");
    Exec("INSERT INTO TGFNTA (CODTAB, NOMETAB, ATIVO) VALUES (1, 'TABELA 1', 'S')");
    Exec("INSERT INTO TGFNTA (CODTAB, NOMETAB, ATIVO) VALUES (2, 'TABELA 2', 'S')");
    const QDateTime vigor(QDate(2024, 1, 1), QTime(0, 0));
    // :T fills both NUTAB and CODTAB, so in this data the two numbers coincide. That is why Preco
    // can be given a NUTAB while the tests look the same price up by CODTAB.
    for (int t : {1, 2})
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR) VALUES (:T, :T, :D)"),
                      {{QStringLiteral("T"), {t}}, {QStringLiteral("D"), {vigor, db::FieldType::Date}}});
    Preco(1, 123, 2.5);
    Preco(2, 123, 3.0);
    Preco(1, 125, 4.0);
    Preco(2, 125, 5.0);
    // The fourth of these rows holds a stock of 0 on purpose. It is invisible in sums but counts
    // as a row when partners are shown, which is how tests tell "grouped" (2 rows) from "not
    // grouped" (4 rows).
    Estoque(1, 10, 36);
    Estoque(1, 11, 12);
    Estoque(2, 10, 24);
    Estoque(2, 11, 0);
    // One box is 12 units with the kind "M", so 36 units show as 3 boxes and the unit price 2.50
    // becomes 30.00 per box. The blank CONTROLE is the same single space used in the stock and
    // price rows.
    Exec("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA, MULTIPVLR, ATIVO)"
         " VALUES (123, 'CX', ' ', 12, 'M', 0, 'S')");
    q = new compras::TfrmConsPreEst(nullptr);
    // Several tests call close() and go on using q, and TearDown deletes it. With the attribute
    // left on, Qt would delete the window on closing and the later delete would hit a dead object.
    q->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void TearDown() override {
    // The window goes before the base TearDown, since its queries run on the database of the base
    // test. The registration made in SetUp is emptied too, so that it does not leak into the next
    // test.
    delete q;
    RegistroDmEst::Registra({});
    DmTSITest::TearDown();
  }
  // For statements whose values are plain constants. Text with a quote in it, such as the
  // description of product 123, goes through a bound parameter instead, as in Produto.
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // A new window, reading the parameters and settings again.
  void Reabre() {
    // The old window is deleted before the new one is built, so there is one at a time. Fields,
    // filter forms or datasets fetched from the earlier q are dangling after this call and must be
    // fetched again.
    delete q;
    q = new compras::TfrmConsPreEst(nullptr);
    q->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  // Creates an active product whose unit is UN, with nothing else: no price, stock, group or batch
  // control. The description is bound, so a quote in it needs no escaping.
  void Produto(int cod, const char* descr) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, ATIVO, DECQTD, DECVLR, REFFORN)"
                                   " VALUES (:P, :D, 'UN', 'S', 3, 2, 'RF')"),
                    {{QStringLiteral("P"), {cod}}, {QStringLiteral("D"), {QString::fromUtf8(descr)}}});
  }
  // Writes the general price: location 0 and a blank batch. A price for one location has to be
  // inserted by the test itself, as PricesPerLocation does.
  void Preco(int nuTab, int prod, double v) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA)"
                                   " VALUES (:N, :P, 0, ' ', :V)"),
                    {{QStringLiteral("N"), {nuTab}}, {QStringLiteral("P"), {prod}}, {QStringLiteral("V"), {v}}});
  }
  // Fixed to product 123, location 1, a blank batch and kind "P", with nothing reserved or
  // blocked. Rows of other products, batches or locations need their own INSERT.
  void Estoque(int emp, int parc, double qtd) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE,"
                                   " RESERVADO, WMSBLOQUEADO, ATIVO, TIPO) VALUES (:E, 123, 1, ' ', :P, :Q, 0, 0, 'S', 'P')"),
                    {{QStringLiteral("E"), {emp}}, {QStringLiteral("P"), {parc}}, {QStringLiteral("Q"), {qtd}}});
  }
  // Filters the list by description and applies.
  void Filtra(const QString& descricao, const QString& codigo = QString()) {
    // Both fields are written each time, so a filter left by an earlier call cannot narrow the
    // next one. Filtra(QString()) therefore lists all products, and an empty description with a
    // code picks a single one. The button's handler is called directly, without a mouse click.
    q->ediDescrProd->setText(descricao);
    q->ediCodProd->setText(codigo);
    q->btnAplicarClick();
  }
  static double F(db::DataSet& ds, const char* campo) { return ds.FieldByName(QLatin1String(campo)).AsFloat(); }
  // Null until SetUp gets as far as creating the window; googletest runs TearDown even after a
  // fatal failure in SetUp, and deleting a null pointer does nothing.
  compras::TfrmConsPreEst* q = nullptr;
};

// The tests hang on this empty subclass, which is the name instantiated at the end of the file
// with the list of engines; the data and helpers stay in ConsultaPrecos.
class PriceQueryE2E : public ConsultaPrecos {};

TEST_P(PriceQueryE2E, FilterPricesStockUnitsHandOverAndCart) {
  // A description with a quote and a percent sign: found, and "%" matches
  // itself only.
  Filtra(QStringLiteral("100% D'"));
  ASSERT_TRUE(q->queProduto->Active());
  ASSERT_EQ(q->queProduto->RecordCount(), 1);
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 123);
  Filtra(QStringLiteral("_AFE"));  // "_" is no wildcard either
  EXPECT_EQ(q->queProduto->RecordCount(), 0);
  // The previous filter found nothing, so product 123 has to be selected again before its prices
  // and stock are read below.
  Filtra(QStringLiteral("100% D'"));

  // Prices of both tables.
  ASSERT_TRUE(q->quePreco->Active());
  ASSERT_EQ(q->quePreco->RecordCount(), 2);
  // Table 2 is looked up first and the cursor then returned to the first row, which must be table
  // 1. That checks both the values and the order by table.
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {2}));
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PRECO"), 3.0);
  q->quePreco->First();
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PRECO"), 2.5);
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PrecoDesc"), 2.5);  // no discount typed

  // The default grouping: one row per company, the partners summed.
  ASSERT_TRUE(q->queEstoque->Active());
  ASSERT_EQ(q->queEstoque->RecordCount(), 2);
  q->queEstoque->First();
  EXPECT_EQ(q->queEstoque->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
  // 36 of partner 10 plus 12 of partner 11. Company 2 gives 24 + 0 = 24, and the total label below
  // adds both rows to 72, written with a decimal comma and three places.
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "ESTOQUE"), 48);
  q->queEstoque->Next();
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "ESTOQUE"), 24);
  EXPECT_EQ(q->labTotEstoque->text(), QStringLiteral("72,000"));
  // A grouped query does not select the partner at all, so the field is absent rather than empty.
  // FindField answers null for a missing field, which lets the test ask without an error.
  EXPECT_EQ(q->queEstoque->FindField(QStringLiteral("NOMEPARC")), nullptr);
  // With partners shown, the rows are the stock rows themselves.
  q->popEstParc->setChecked(true);
  // Changing the check mark from code is not a user's click in Qt, so the handler that rebuilds
  // the stock is called explicitly. The same pair of steps repeats wherever a stock option
  // changes.
  q->popEstPorClick();
  EXPECT_EQ(q->queEstoque->RecordCount(), 4);
  q->popEstParc->setChecked(false);
  q->popEstPorClick();
  // Fewer columns: only the company is kept.
  q->popEstLocal->setChecked(false);
  q->popEstControle->setChecked(false);
  q->popEstPorClick();
  // Still two rows, because all the stock lies in location 1 with a blank batch: leaving out those
  // columns merges nothing more. The missing DESCRLOCAL field is what proves that the option
  // reached the SQL.
  EXPECT_EQ(q->queEstoque->RecordCount(), 2);
  EXPECT_EQ(q->queEstoque->FindField(QStringLiteral("DESCRLOCAL")), nullptr);
  q->popEstLocal->setChecked(true);
  q->popEstControle->setChecked(true);
  q->popEstPorClick();
  dvtest::Foto(*q, "consulta_precos_estoque.png");

  // Stock and price in boxes of 12.
  q->looTabela->setCurrentIndex(q->looTabela->findData(1));
  q->pagProd->setCurrentWidget(q->tabVolAlt);
  ASSERT_TRUE(q->queVolAlt->Active());
  // The stock by units has a row per partner, so company 1 alone would be ambiguous (36 and 12).
  // The pair of company and stock picks the row of 36.
  ASSERT_TRUE(q->queVolAlt->Locate(QStringLiteral("CODEMP;ESTOQUE"), {1, 36}));
  // 36 units / 12 per box = 3 boxes, and the price in the next line is 2.50 x 12 = 30, using table
  // 1 chosen in the combo above.
  EXPECT_DOUBLE_EQ(F(*q->queVolAlt, "QtdDisAlt"), 3);
  EXPECT_DOUBLE_EQ(F(*q->queVolAlt, "PRECOALT"), 30);
  EXPECT_EQ(q->queVolAlt->FieldByName(QStringLiteral("TEXTO")).AsString(), QStringLiteral("CX contendo 12  UN"));
  // Sorted by the stock, descending on the second click; computed columns refuse.
  q->griVolAltTitleButtonClick(QStringLiteral("ESTOQUE"));
  q->griVolAltTitleButtonClick(QStringLiteral("ESTOQUE"));
  q->queVolAlt->First();
  EXPECT_DOUBLE_EQ(F(*q->queVolAlt, "ESTOQUE"), 36);
  // MensagemDe runs the lambda and returns the text of the message it showed. QtdDisAlt is worked
  // out after the rows are read, so the database has no such column to sort by and the click is
  // refused instead of reaching the SQL.
  EXPECT_EQ(dvtest::MensagemDe([&] { q->griVolAltTitleButtonClick(QStringLiteral("QtdDisAlt")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  q->griVolAltTitleButtonClick(QStringLiteral("CODEMP"));  // back to the company, ascending
  // Sorting runs the query again and moves the cursor, so the row is looked up anew before the
  // picture is taken.
  ASSERT_TRUE(q->queVolAlt->Locate(QStringLiteral("CODEMP;ESTOQUE"), {1, 36}));
  dvtest::Foto(*q, "consulta_precos_unidades.png");

  // A double click on a stock row hands the product to the note screen.
  q->pagProd->setCurrentWidget(q->tabPrecos);
  TelaNota tela(*q);
  q->FormDestino = &tela;
  // With this option on, the row's quantity goes along with the product. The grouped row of
  // company 1 is the first, hence 48 in the check below: the sum of both partners, not the 36 of
  // one of them.
  q->popLevarEstQtd->setChecked(true);
  q->queEstoque->First();
  q->griEstoqueDblClick();
  // The message number tells where the choice was made: 1026 for a stock row, 1025 for the product
  // list. A note screen can therefore tell whether batch, location and quantity come with the
  // product.
  EXPECT_EQ(tela.mensagem, 1026);
  EXPECT_EQ(tela.produto, 123);
  EXPECT_EQ(tela.controle, QStringLiteral(" "));
  EXPECT_DOUBLE_EQ(tela.quantidade, 48);
  EXPECT_EQ(tela.local, 1);
  // From the list: 1025.
  q->DBGrid1DblClick();
  EXPECT_EQ(tela.mensagem, 1025);
  // Detaches the note screen, a local object, from the query. From here on a double click on a
  // price row is only about the list of chosen products.
  q->FormDestino = nullptr;

  // "Carrinho de Compra": two products from table 1.
  q->popSelecionarLinha->setChecked(true);
  q->popSelecionarLinhaClick();
  q->quePreco->First();
  q->griPrecoDblClick();
  q->griPrecoDblClick();  // the same product with its unit again: once
  Filtra(QString(), QStringLiteral("125"));
  // The cursor is put on table 2, where product 125 costs 5.00. The total expected below is 2.50 +
  // 4.00 = 6.50, so the line was priced by table 1, the table of the first product chosen; taking
  // the row under the cursor would give 7.50.
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {2}));  // the cart keeps table 1
  q->griPrecoDblClick();
  ASSERT_EQ(q->RxProdEsc->RecordCount(), 2);
  EXPECT_EQ(q->labPrecoTotal->text(), QStringLiteral("6,50"));
  EXPECT_EQ(q->labValorTotal->text(), QStringLiteral("6,50"));
  EXPECT_EQ(q->labPercDesc->text(), QStringLiteral("0,00"));
  dvtest::Foto(*q, "consulta_precos_carrinho.png");
  // A discount typed before the next product: its value, and the totals.
  q->btnProdEscLimparClick();
  q->ediDesc->setText(QStringLiteral("10"));
  // Typing into the field is not enough: the discount is taken over when the field is left, so the
  // exit handler runs before the prices are read.
  q->ediDescExit();
  q->quePreco->First();
  // 4.00 less 10 % is 3.60, shown in the price list before anything is chosen. Choosing the row
  // carries the same figures into the totals: 3.60 net, 0.40 discount and 10,00 percent. The list
  // was emptied first, so nothing from the 6.50 above is mixed in.
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PrecoDesc"), 3.6);
  q->griPrecoDblClick();  // 4.00 less 10 %
  EXPECT_EQ(q->labValorTotal->text(), QStringLiteral("3,60"));
  EXPECT_EQ(q->labPercDesc->text(), QStringLiteral("10,00"));
  EXPECT_EQ(q->labDescontoTotal->text(), QStringLiteral("0,40"));
}

// Moving with the keys must not reopen all detail queries at each row. The details are switched
// off during the moves, a timer is started, and one refresh happens when it fires.
TEST_P(PriceQueryE2E, DetailsWaitForTheTimerWhileMovingWithTheKeys) {
  Filtra(QStringLiteral("CAFE"));
  ASSERT_EQ(q->queProduto->RecordCount(), 2);
  // Filtering has already opened the details, so the counter is compared with its value at this
  // point and not with zero.
  const int antes = q->AberturasDetalhe();
  // Down, up and down again: a net move of one row from 123 to 124. The single refresh must show
  // the product where the moves ended, not one it passed through.
  q->MovimentoTeclado(1);
  q->MovimentoTeclado(-1);
  q->MovimentoTeclado(1);
  EXPECT_FALSE(q->DetalhesLigados());
  EXPECT_EQ(q->AberturasDetalhe(), antes);  // nothing reopened while moving
  EXPECT_TRUE(q->fTimer->isActive());
  EXPECT_EQ(q->fTimer->interval(), 333);
  // The handler is called by hand in place of waiting 333 ms, which keeps the test independent of
  // the event loop and of the machine's speed.
  q->fTimerTimer();
  EXPECT_TRUE(q->DetalhesLigados());
  EXPECT_EQ(q->AberturasDetalhe(), antes + 1);
  // The detail belongs to 124, the product under the cursor. That product has no stored price in
  // this data, yet the price list still carries its code.
  EXPECT_EQ(q->quePreco->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 124);

  // Home page: only http and https are handed to the desktop.
  q->pagProd->setCurrentWidget(q->tabHomePage);
  EXPECT_EQ(q->ediHomePage->text(), QStringLiteral("ftp://exemplo/cafe"));
  // The address of product 124 starts with ftp, so it is refused with a message and nothing is
  // handed to the desktop; the recorded list of opened documents stays empty.
  EXPECT_EQ(dvtest::MensagemDe([&] { q->btnExibirClick(); }), QStringLiteral("Endereço inválido."));
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
  q->MovimentoTeclado(-1);
  // The home page is a detail like the others: after the key move it changes to the address of 123
  // only once the timer handler has run.
  q->fTimerTimer();
  EXPECT_EQ(q->ediHomePage->text(), QStringLiteral("https://exemplo.com.br/cafe"));
  q->btnExibirClick();
  EXPECT_EQ(script.script.openedDocuments, QStringList{QStringLiteral("https://exemplo.com.br/cafe")});
}

TEST_P(PriceQueryE2E, SettingsAndTheNoteScreensPicker) {
  // Three settings changed from what the first window opened with, to be read back from the stored
  // row by a second window. Without the change, a window that ignored its settings could pass too.
  q->popExibeEstoque->setChecked(false);
  q->popEstParc->setChecked(true);
  q->pesEmpresaFim->setText(QStringLiteral("1"));
  // A sort column that is no column of the list (a settings row edited by
  // hand) sorts by description.
  q->OrdemProdutoColuna = QStringLiteral("CODPROD; DELETE FROM TGFPRO");
  q->GravaConfiguracao(QStringLiteral("estCTabP"));
  Reabre();
  EXPECT_FALSE(q->popExibeEstoque->isChecked());
  EXPECT_TRUE(q->popEstParc->isChecked());
  // The company was typed into pesEmpresaFim but is read from pesEmpresaAltFim: both quick filters
  // must show the same stored company.
  EXPECT_EQ(q->pesEmpresaAltFim->text(), QStringLiteral("1"));
  // The shared instance must point at the window just built; after Reabre the former one no longer
  // exists.
  EXPECT_EQ(compras::TfrmConsPreEst::Instancia(), q);
  Filtra(QStringLiteral("CAFE"));
  EXPECT_EQ(q->queProduto->RecordCount(), 2);
  // The stored text is replaced by DESCRPROD when the list is built. A column name cannot be bound
  // as a parameter, so an order read from the settings may go into the SQL only if it is one of
  // the list's own columns. Both coffee products are still found.
  EXPECT_EQ(q->OrdemProdutoColuna, QStringLiteral("DESCRPROD"));

  // The picker of the note screens reuses the open query and reads back
  // from it.
  TModeloMenu modelo;
  compras::RegistraConsPreEst(modelo);
  TfrmConsPreEst& servico = RegistroFrmConsPreEst::Instancia();
  TelaNota tela(*q);
  // The service works on the window already open: it sets FormDestino of q itself, and the batch
  // it returns below is the one of q's current stock row, a single space.
  servico.DefineSolicitante(&tela, 10);
  EXPECT_EQ(q->FormDestino.data(), &tela);
  EXPECT_EQ(servico.ControleSelecionado(), QStringLiteral(" "));
  // The registration is global, while q is deleted at the end of this test. Emptying it keeps
  // later tests from being handed a service of a window that is gone.
  RegistroFrmConsPreEst::Registra({});
}

TEST_P(PriceQueryE2E, EveryStockGroupingRunsWithAFilter) {
  // Each grouping, with a stock filter's condition and both "greater than
  // zero" choices: valid SQL on the engine, the filter before GROUP BY.
  struct Caso {
    const char* nome;
    bool soma, empresa, local, controle, parceiro, maior, total;
    int linhas;
  } casos[] = {
      {"default: company, location, batch", false, true, true, true, false, false, false, 2},
      {"partners shown: no grouping", false, true, true, true, true, false, false, 4},
      {"summing company", true, false, true, true, false, false, false, 1},
      {"nothing but the stock", false, false, false, false, false, false, false, 1},
      {"stock above zero", false, true, true, true, true, true, false, 4},
      {"partners shown and both above zero", false, true, true, true, true, true, true, 4},
      {"grouped, both above zero", false, true, false, false, false, true, true, 2},
  };
  // Expected rows follow from the four stock rows. Grouped by company they are 2, not grouped 4,
  // and with companies summed or no columns at all 1. The "both above zero" grouped case keeps 2,
  // since 48 and 24 are both positive. The location condition removes nothing, as all four rows
  // lie in location 1; it is there to prove its place in the statement.
  for (const Caso& c : casos) {
    consPreEst::TAgrupamentoEstoque a;
    a.EmpresaSoma = c.soma;
    a.Empresa = c.empresa;
    a.Local = c.local;
    a.Controle = c.controle;
    a.Parceiro = c.parceiro;
    a.MaiorZero = c.maior;
    a.TotalMaiorZero = c.total;
    // A bare query on the same connection, with no window involved. What is tested is the SQL text
    // of SQLEstoque alone, run by the real engine.
    db::Query e(nullptr, &dm->dba);
    e.SQL = consPreEst::SQLEstoque(a, {QStringLiteral("(EST.CODLOCAL = :FLT1)")}, QStringLiteral("ESTOQUE"), false)
                .Linhas;
    e.ParamByName(QStringLiteral("CODPROD")).SetValue(123);
    // A company range of 0 to 999 covers both companies, so the row count depends on the grouping
    // only.
    e.ParamByName(QStringLiteral("EMPINI")).SetValue(0);
    e.ParamByName(QStringLiteral("EMPFIM")).SetValue(999);
    e.ParamByName(QStringLiteral("FLT1")).SetValue(1);
    // An error in the generated SQL appears when the query opens. The case name is added to the
    // failure text, because all cases share these lines; ASSERT stops the test, since counting
    // rows of an unopened query would say nothing.
    ASSERT_NO_THROW(e.Open()) << c.nome;
    // Partners shown and stock above zero: the row of company 2 with 0 of
    // partner 11 stays, since nothing is grouped and no HAVING applies.
    EXPECT_EQ(e.RecordCount(), c.linhas) << c.nome;
  }
}

TEST_P(PriceQueryE2E, PublicOperationsSortingAndStockFields) {
  // Pending notes of partner 10: an order of product 123 and a consignment
  // sale (operation 500) of product 125; a closed order of 124.
  const QDateTime dh(QDate(2024, 1, 1), QTime(0, 0));
  struct Nota {
    int nunota, top, prod;
    const char* tipmov;
    const char* pendente;
  } notas[] = {{1, 10, 123, "P", "S"}, {2, 500, 125, "V", "S"}, {3, 10, 124, "P", "N"}};
  // Three notes differ in one point each: note 1 is an ordinary pending order, note 2 uses
  // operation 500, and note 3 is like note 1 but its header is no longer pending.
  for (const Nota& n : notas) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                   " STATUSNOTA, PENDENTE) VALUES (:N, 1, :T, :D, :M, 10, 'L', :P)"),
                    {{QStringLiteral("N"), {n.nunota}},
                     {QStringLiteral("T"), {n.top}},
                     {QStringLiteral("D"), {dh, db::FieldType::DateTime}},
                     {QStringLiteral("M"), {QString::fromLatin1(n.tipmov)}},
                     {QStringLiteral("P"), {QString::fromLatin1(n.pendente)}}});
    // The item is pending in all three notes. Note 3 can therefore be left out of the list only
    // because of its header, which is the case the test wants to see.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, VLRUNIT, VLRTOT, PENDENTE) VALUES (:N, 1, 1, :P, 1, ' ', 1, 1, 1, 'S')"),
                    {{QStringLiteral("N"), {n.nunota}}, {QStringLiteral("P"), {n.prod}}});
  }
  // Makes operation 500 a sales consignment. The window was created in SetUp and is not reopened
  // here, so the lists below have to find this parameter when they run.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('TOPCONSIGV', 0, '500')");
  // Collects the product codes in list order. It walks the list to its end and leaves the cursor
  // there, so a check that depends on the current product must first go back with First().
  auto codigos = [&] {
    QList<qint64> l;
    for (q->queProduto->First(); !q->queProduto->Eof(); q->queProduto->Next())
      l << q->queProduto->FieldByName(QStringLiteral("CODPROD")).AsInteger();
    return l;
  };
  // The last argument separates the two kinds: true lists products of pending orders (123), false
  // those of consignments (125), both for the same partner and the same "V".
  q->ListaPendentesParceiro(10, QStringLiteral("V"), true);
  EXPECT_EQ(codigos(), QList<qint64>{123});
  q->ListaPendentesParceiro(10, QStringLiteral("V"), false);
  EXPECT_EQ(codigos(), QList<qint64>{125});
  q->ListaPendentesParceiro(10, QStringLiteral("C"), false);  // no purchase consignments: nothing
  EXPECT_TRUE(codigos().isEmpty());
  q->ListaConferencia({125, 123}, 1);
  // The codes went in as 125, 123 and come out as 123, 125: the list keeps its own order by
  // description, "CAFE" before "LEITE", and not the order of the argument.
  EXPECT_EQ(codigos(), (QList<qint64>{123, 125}));
  // The checking panel shows the note's quantities of the product.
  EXPECT_FALSE(q->pnlConf->isHidden());
  EXPECT_EQ(q->pagProd->currentWidget(), q->tabPendentes);
  q->queProduto->First();  // back on product 123 (the list was walked above)
  ASSERT_TRUE(q->queConf->Active());
  ASSERT_EQ(q->queConf->RecordCount(), 1);
  // Note 1 has a single item of product 123 with a quantity of 1, which is what the panel has to
  // show for the current product.
  EXPECT_DOUBLE_EQ(F(*q->queConf, "PEDIDO"), 1);
  q->pagProd->setCurrentWidget(q->tabPrecos);
  // An empty list of codes must give an empty product list. Treating "no codes" as "no condition"
  // would show every product.
  q->ListaConferencia({}, 1);
  EXPECT_TRUE(codigos().isEmpty());

  // The texts of the IPI and medicine columns.
  Exec("INSERT INTO TGFIPI (CODIPI, PERCENTUAL) VALUES (1, 10)");
  // One row covers three texts: the sale tax is on and takes its 10 % from code 1, the purchase
  // tax is off and shows nothing, and status 2 is shown as a word. DisplayText is checked because
  // the stored values stay "S", "N" and 2.
  Exec("UPDATE TGFPRO SET TEMIPIVENDA = 'S', TEMIPICOMPRA = 'N', CODIPI = 1, STATUSMED = 2 WHERE CODPROD = 123");
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("TEMIPIVENDA")).DisplayText(), QStringLiteral("IPI Venda 10.00%"));
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("TEMIPICOMPRA")).DisplayText(), QString());
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("STATUSMED")).DisplayText(), QStringLiteral("Descontinuado"));

  q->pagProd->setCurrentWidget(q->tabPrecos);
  Filtra(QString());  // a list of its own leaves the checking
  // isHidden looks at the panel's own state. isVisible would be false in any case here, because
  // the test never shows the window.
  EXPECT_TRUE(q->pnlConf->isHidden());

  // Sorting the list by code, twice: descending.
  Filtra(QString());
  q->DBGrid1TitleButtonClick(QStringLiteral("CODPROD"));
  // The first click on a new column sorts ascending and the next one on the same column reverses
  // it. The list started out sorted by description, so the first click is a change of column.
  EXPECT_EQ(codigos(), (QList<qint64>{123, 124, 125}));
  q->DBGrid1TitleButtonClick(QStringLiteral("CODPROD"));
  EXPECT_EQ(codigos(), (QList<qint64>{125, 124, 123}));
  EXPECT_EQ(dvtest::MensagemDe([&] { q->DBGrid1TitleButtonClick(QStringLiteral("EmPromocao")); }),
            QStringLiteral("Esta coluna não pode ser usada para ordenação."));

  // The stock sorted by its quantity, descending.
  Filtra(QString(), QStringLiteral("123"));
  // Three clicks in all on the same title: ascending, descending, ascending. After the second the
  // first row is 48, after the third it is 24.
  q->griEstoqueTitleButtonClick(QStringLiteral("ESTOQUE"));
  q->griEstoqueTitleButtonClick(QStringLiteral("ESTOQUE"));
  q->queEstoque->First();
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "ESTOQUE"), 48);
  q->griEstoqueTitleButtonClick(QStringLiteral("ESTOQUE"));
  q->queEstoque->First();
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "ESTOQUE"), 24);
  // The prices sorted by table, descending on the second click.
  q->griPrecoTitleButtonClick(QStringLiteral("CODTAB"));
  q->griPrecoTitleButtonClick(QStringLiteral("CODTAB"));
  q->quePreco->First();
  EXPECT_EQ(q->quePreco->FieldByName(QStringLiteral("CODTAB")).AsInteger(), 2);
  EXPECT_EQ(dvtest::MensagemDe([&] { q->griPrecoTitleButtonClick(QStringLiteral("PRECO")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  EXPECT_EQ(dvtest::MensagemDe([&] { q->CampoEstoque(QStringLiteral("COR")); }),
            QStringLiteral("Campo COR não encontrado na tabela de estoque."));
  // No product 999 exists. The expected result is an empty list without any message, not an error.
  EXPECT_EQ(dvtest::MensagemDe([&] { q->ListaComponentes(999); }), QString());
  EXPECT_TRUE(codigos().isEmpty());
}

// User-defined columns of the product and of the stock reach the list, the
// stock (as "EST" + column, through any grouping) and the filter editors;
// with medicines their columns show and filter by "Sim"/"Não" and by the
// status list.
TEST_P(PriceQueryE2E, ColunasDoUsuarioEMedicamentos) {
  // The columns are really added to the tables, since the query must select them from the engine.
  // The rows in TSITAB and TSICOL below then describe them with a title, kind and choices; one
  // half without the other would not be enough.
  Exec("ALTER TABLE TGFEST ADD COLUMN AD_TIPO VARCHAR(20)");
  Exec("ALTER TABLE TGFPRO ADD COLUMN AD_COR VARCHAR(20)");
  // Existing descriptions of the two tables are removed first, so that each table is described
  // once, under the numbers 911 and 912 used by the column rows.
  Exec("DELETE FROM TSITAB WHERE CODTABELA IN ('TGFEST', 'TGFPRO')");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (911, 'TGFEST', 'Estoque')");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (912, 'TGFPRO', 'Produtos')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, ORDEM, OPCOESCOMBO)"
       " VALUES (911, 'AD_TIPO', 'Tipo Estoque', 20, 'M', 'N', 1, 'Piso')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, ORDEM)"
       " VALUES (912, 'AD_COR', 'Cor', 20, 'T', 'N', 1)");
  Exec("UPDATE TGFEST SET AD_TIPO = 'Piso' WHERE CODEMP = 1");
  Exec("UPDATE TGFPRO SET AD_COR = 'VERDE', LISTALPM = 'S', ONEROSO = 'N', STATUSMED = 2 WHERE CODPROD = 123");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('MEDICAMENTOS', 0, 'S')");
  // The tables changed while the connection was already in use. What is remembered about the table
  // columns and about the additional fields is dropped here, otherwise the reopened window could
  // work with the columns from before the ALTER.
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  struct Libera {
    // Runs when the test body is left, also when an ASSERT returns early. The additional fields
    // read in this test are forgotten then, so the next test does not start with AD_TIPO and
    // AD_COR.
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  CarregarParamComerciais(true);
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_EQ(q->queProduto->RecordCount(), 1);
  const db::Field& cor = q->queProduto->FieldByName(QStringLiteral("AD_COR"));
  EXPECT_TRUE(cor.Visible);
  EXPECT_EQ(cor.AsString(), QStringLiteral("VERDE"));
  // Each entry is a column, its title and the text shown for the value stored above: "S" becomes
  // "Sim", "N" becomes "Não" and 2 becomes "Descontinuado". The title and text are decoded as
  // UTF-8 because of the accents.
  for (const auto& [campo, rotulo, texto] :
       {std::tuple{"LISTALPM", "Lista LPM", "Sim"}, std::tuple{"ONEROSO", "Oneroso", "Não"},
        std::tuple{"STATUSMED", "Status do Medicamento", "Descontinuado"}}) {
    const db::Field& f = q->queProduto->FieldByName(QLatin1String(campo));
    EXPECT_TRUE(f.Visible) << campo;
    EXPECT_EQ(f.DisplayName(), QString::fromUtf8(rotulo));
    EXPECT_EQ(f.DisplayText(), QString::fromUtf8(texto)) << campo;
  }
  TforFiltros *produto = nullptr, *estoque = nullptr;
  // The window has several filter forms as children. They are told apart by the query each one
  // works on, not by position or name, so adding another filter does not disturb the search.
  for (TforFiltros* f : q->findChildren<TforFiltros*>()) {
    if (f->Query1 == q->queProduto) produto = f;
    if (f->Query1 == q->queEstoque) estoque = f;
  }
  ASSERT_TRUE(produto && estoque);
  // A choice is written as title, "@", text, "=" and the value. The user sees "Descontinuado",
  // while the condition compares with '2'. For the stock column below, text and value are the same
  // word.
  EXPECT_TRUE(produto->Opcoes().contains(QStringLiteral("Status do Medicamento@Descontinuado='2'")));
  EXPECT_TRUE(estoque->Opcoes().contains(QStringLiteral("Tipo Estoque@Piso='Piso'")));
  // The stock by company, then by partner: the column follows each grouping.
  for (bool parceiro : {false, true}) {
    q->popEstParc->setChecked(parceiro);
    q->popEstPorClick();
    ASSERT_TRUE(q->queEstoque->Active()) << parceiro;
    // Only the rows of company 1 received "Piso", so the cursor must be there before the column is
    // read. CampoEstoque is asked for the plain column name; its caller does not need to know the
    // prefix used inside the stock query.
    ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP"), {1}));
    EXPECT_EQ(q->CampoEstoque(QStringLiteral("AD_TIPO")).AsString(), QStringLiteral("Piso")) << parceiro;
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { q->CampoEstoque(QStringLiteral("COR")); }),
            QStringLiteral("Campo COR não encontrado na tabela de estoque."));
}

// The sales central as the query reaches it: takes 1039 with the note.
class CentralTeste : public QWidget, public ui::TReceptorMensagens {
 public:
  using QWidget::QWidget;
  bool RecebeMensagem(int, QWidget*) override { return false; }
  bool RecebeMensagemParametros(int m, QWidget*, qint64 w, qint64 l) override {
    // Stores the number and both arguments as one text, so a single comparison checks all three:
    // "1039/1/20" is message 1039, first argument 1 and note 20.
    recebidas << QStringLiteral("%1/%2/%3").arg(m).arg(w).arg(l);
    return true;
  }
  // Static, because the screen is created by the class registry and the test holds no pointer to
  // it. It outlives each screen and each test, hence the clear() just before use.
  static inline QStringList recebidas;
};

TEST_P(PriceQueryE2E, ReservationsAndPendingPurchaseOrders) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('EXIBEVARCUSTO', 0, 'S')");
  // The parameter was inserted after SetUp had already opened a window, so a new one is needed to
  // read it.
  Reabre();
  const QDateTime dh(QDate(2024, 1, 1), QTime(0, 0));
  // Dates are counted back from today, so the 360-day limit for reservations holds whenever the
  // test runs. The operation date dh, in contrast, is the same fixed day for all notes.
  const QDateTime hoje = QDateTime(QDate::currentDate(), QTime(0, 0));
  struct Nota {
    int nunota;
    const char* tipmov;
    QDateTime dtneg;
    double vlrunit;
    const char* reserva;
  } notas[] = {{20, "P", hoje.addDays(-5), 9, "S"},     // a reserved sales order
               {21, "P", hoje.addDays(-400), 9, "S"},   // reserved, but older than 360 days
               {30, "C", hoje.addDays(-30), 8, "N"},    // the last purchase
               {31, "O", hoje.addDays(-2), 10, "N"}};   // the pending purchase order
  for (const Nota& n : notas) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                   " STATUSNOTA, PENDENTE, DTNEG, DTENTSAI) VALUES (:N, 1, 10, :D, :M, 10, 'L', 'S', :NG, :NG)"),
                    {{QStringLiteral("N"), {n.nunota}},
                     {QStringLiteral("D"), {dh, db::FieldType::DateTime}},
                     {QStringLiteral("M"), {QString::fromLatin1(n.tipmov)}},
                     {QStringLiteral("NG"), {n.dtneg, db::FieldType::DateTime}}});
    // Each item orders 5 and has 1 delivered, leaving 4. That 4 is the quantity expected both as
    // reserved in note 20 and as still to come in purchase order 31.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, QTDENTREGUE, VLRUNIT, VLRTOT, VLRDESC, PENDENTE, RESERVA)"
                                   " VALUES (:N, 1, 1, 123, 1, ' ', 5, 1, :V, :T, 0, 'S', :R)"),
                    {{QStringLiteral("N"), {n.nunota}},
                     {QStringLiteral("V"), {n.vlrunit}},
                     {QStringLiteral("T"), {n.vlrunit * 5}},
                     {QStringLiteral("R"), {QString::fromLatin1(n.reserva)}}});
  }
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabReservas);
  ASSERT_TRUE(q->queReserva->Active());
  // Notes 20 and 21 are both reserved; only the age of 400 days keeps 21 out. Notes 30 and 31
  // carry RESERVA "N".
  ASSERT_EQ(q->queReserva->RecordCount(), 1);
  EXPECT_EQ(q->queReserva->FieldByName(QStringLiteral("NUNOTA")).AsInteger(), 20);
  EXPECT_DOUBLE_EQ(F(*q->queReserva, "RESERVADO"), 4);
  dvtest::Foto(*q, "consulta_precos_reservas.png");

  // A double click opens the note in the sales central.
  ui::TJanelaPrincipalMdi principal;
  // The query opens the sales central by its registered class name. Registering CentralTeste under
  // that name makes the double click create this small receiver, so the message can be observed
  // without the real screen.
  ui::RegistraClasse(QStringLiteral("TfrmResumoP"), [](QWidget* p) -> QWidget* { return new CentralTeste(p); });
  CentralTeste::recebidas.clear();
  q->griReservaDblClick();
  EXPECT_EQ(CentralTeste::recebidas, QStringList{QStringLiteral("1039/1/20")});

  q->pagProd->setCurrentWidget(q->tabPendentes);
  ASSERT_TRUE(q->quePedCompraPend->Active());
  ASSERT_EQ(q->quePedCompraPend->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(F(*q->quePedCompraPend, "QTD"), 4);
  // The last purchase cost 8 and the pending order costs 10. The difference of 2 is taken over the
  // order's price: 2 / 10 = 20 %. Over the older price it would be 25 %.
  EXPECT_DOUBLE_EQ(F(*q->quePedCompraPend, "VARIACAO"), 20);
  EXPECT_EQ(q->ediQtdPedido->text(), QStringLiteral("4,00"));
  dvtest::Foto(*q, "consulta_precos_pendentes.png");
}

// A fiscal-coupon screen that opened the query is shown again when the
// query closes; any other screen is left as it is.
class TfrmCupom : public QWidget {
  Q_OBJECT
};

// The two screens go through the same steps and differ only in their class. Q_OBJECT matters for
// that: without it TfrmCupom would report the class name of its base in Qt's metadata, just like
// the plain widget.
TEST_P(PriceQueryE2E, FecharTrazDeVoltaOCupomFiscal) {
  TfrmCupom cupom;
  QWidget outra;
  // Both entries must have the same type for the list to be deduced, hence the cast of the first
  // one. The window is shown and closed once per screen, which works because closing does not
  // delete it.
  for (QWidget* tela : {static_cast<QWidget*>(&cupom), &outra}) {
    tela->hide();
    q->FormRetorno = tela;
    q->show();
    q->close();
    EXPECT_EQ(tela->isVisible(), tela == &cupom);
  }
}

// The panel sizes come back from the settings (a value that is no number
// keeps the designed size, the stock keeps room for its title) and are
// written again when the query closes.
TEST_P(PriceQueryE2E, TamanhosDosPaineisNasConfiguracoes) {
  // Writes the settings row as a user's earlier session would have left it. "x" is the value that
  // is not a number, and SelecionarLinha=S turns on the chosen products, whose panel height is
  // checked below.
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("estCTabP"),
                         {QStringLiteral("HPnlEstoque=250"), QStringLiteral("HPnlProdesc=140"),
                          QStringLiteral("WgriPrecoLocCont=x"), QStringLiteral("SelecionarLinha=S")});
  // Sizes of panels are settled only when the window is laid out. It is therefore made large
  // enough for the stored heights, shown, and pending events are processed before any height is
  // read.
  const auto abre = [&] {
    Reabre();
    q->resize(1200, 1000);
    q->show();
    QCoreApplication::processEvents();
  };
  abre();
  EXPECT_EQ(q->pnlEstoque->height(), 250);
  EXPECT_EQ(q->pnlProdEsc->height(), 140);
  // The user moves the stock's splitter; closing keeps where he left it.
  auto* precoEstoque = static_cast<QSplitter*>(q->pnlEstoque->parentWidget());
  const QList<int> antes = precoEstoque->sizes();
  // The two parts still add up to the same total as before, with 300 going to the stock. A
  // different total would make the splitter share out the space by its own rule.
  precoEstoque->setSizes({antes[0] + antes[1] - 300, 300});
  // The height is read back and not assumed to be 300, since the splitter respects minimum sizes.
  // The saved and the restored value are compared with this real height.
  const int estoque = q->pnlEstoque->height();
  q->close();
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("estCTabP"), linhas);
  // Closing must write the height the user left, not the 250 that was loaded. The failure text
  // prints all lines of the settings to show what was stored. The panel nobody moved is written
  // with its 140 unchanged.
  EXPECT_TRUE(linhas.contains(QStringLiteral("HPnlEstoque=%1").arg(estoque))) << linhas.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(linhas.contains(QStringLiteral("HPnlProdesc=140")));
  abre();
  EXPECT_EQ(q->pnlEstoque->height(), estoque);
}

// With HABFLV the stock adds, per row, the stock of the product's in-natura
// form in the same company (and location, batch and kind); without it the
// column is not shown.
TEST_P(PriceQueryE2E, TotalMaisInNatura) {
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("EstMaisInNatura")).Visible);
  Produto(126, "CAFE EM GRAO");
  Exec("UPDATE TGFPRO SET CODPRODINNATURA = 126 WHERE CODPROD = 123");
  // Five stock rows of product 126, the in-natura form of 123. In company 1 the batch "L1" with
  // 100 and the kind "T" with 50 do not match the rows of 123 and must be left out, so only 5 + 2
  // = 7 counts; company 2 has 7. The replace below completes each text with the reserved quantity
  // and the active flag.
  for (const char* v : {"(1, 126, 1, ' ', 10, 5, 'P')", "(1, 126, 1, ' ', 11, 2, 'P')", "(1, 126, 1, 'L1', 10, 100, 'P')",
                        "(1, 126, 1, ' ', 0, 50, 'T')", "(2, 126, 1, ' ', 10, 7, 'P')"})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, TIPO,"
                                   " RESERVADO, ATIVO) VALUES ") +
                    QString::fromLatin1(v).replace(QStringLiteral("')"), QStringLiteral("', 0, 'S')")));
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('HABFLV', 0, 'S')");
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->queEstoque->Active());
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("EstMaisInNatura")).Visible);
  // 48 + 7 = 55 in company 1 and 24 + 7 = 31 in company 2. The big figures 100 and 50 make a
  // wrongly added row easy to recognise.
  for (const auto& [emp, total] : {std::pair{1, 48.0 + 7}, std::pair{2, 24.0 + 7}}) {
    ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP"), {emp}));
    EXPECT_DOUBLE_EQ(F(*q->queEstoque, "EstMaisInNatura"), total) << emp;
  }
  // By partner: only that partner's in-natura stock.
  q->popEstParc->setChecked(true);
  q->popEstPorClick();
  // With partners shown the addition narrows as well: partner 11 has 12 of its own and 2 in
  // natura, 14 in all. The 5 of partner 10 must not appear here.
  ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP;CODPARC"), {1, 11}));
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "EstMaisInNatura"), 12.0 + 2);
}

// With USAESTOQREENT and "Apresentar campos sobre Reentrega" each stock row
// shows what the redelivery TOPs moved: without a previous load order as
// invoiced, with one as redelivery; notes on a load order count only while
// the order is open.
TEST_P(PriceQueryE2E, QuantidadesDeReentrega) {
  // The parameters keep their values in different columns by kind: a logical one, a text with the
  // operations and an integer with the days. One statement with NULL in the unused columns serves
  // all three.
  for (const char* p : {"('USAESTOQREENT', 0, 'S', NULL, NULL)", "('TOPESTFATREENT', 0, NULL, '700', NULL)",
                        "('NRODIASREENT', 0, NULL, NULL, 30)"})
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO, TEXTO, INTEIRO) VALUES %1").arg(QLatin1String(p)).toUtf8().constData());
  Exec("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, SITUACAO) VALUES (1, 9, 'A')");
  // Order 8 has the same situation "A" as order 9 and differs by its departure time. That alone
  // must take note 4, with its 100, out of the figures.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, SITUACAO, HORASAIDA) VALUES (1, 8, 'A', :H)"),
                  {{QStringLiteral("H"), {QDateTime::currentDateTime(), db::FieldType::DateTime}}});
  const struct {
    int nunota, top, ordem, anterior;
    const char* status;
    double qtd;
  } notas[] = {{1, 700, 0, 0, "L", 5}, {2, 700, 0, 3, "L", 2}, {3, 700, 9, 0, "L", 4},
               {4, 700, 8, 0, "L", 100}, {5, 701, 0, 0, "L", 100}, {6, 700, 0, 0, "A", 100}};
  // Notes 1 and 3 count as invoiced, 5 + 4 = 9, and note 2, which had a previous load order,
  // counts 2 as redelivery. Notes 4, 5 and 6 fail in one point each: the order has left, the
  // operation is 701, or the status is "A". Each of them carries 100, so counting one by mistake
  // cannot go unnoticed.
  for (const auto& n : notas) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, STATUSNOTA,"
                                   " DTNEG, ORDEMCARGA, ORDEMCARGAANT) VALUES (:N, 1, :T, :D, 'V', 10, :S, :D, :O, :A)"),
                    {{QStringLiteral("N"), {n.nunota}}, {QStringLiteral("T"), {n.top}},
                     {QStringLiteral("S"), {QString::fromLatin1(n.status)}},
                     {QStringLiteral("D"), {QDateTime(QDate::currentDate(), QTime()), db::FieldType::Date}},
                     {QStringLiteral("O"), {n.ordem}}, {QStringLiteral("A"), {n.anterior}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, ATUALESTOQUE) VALUES (:N, 1, 1, 123, 1, ' ', :Q, -1)"),
                    {{QStringLiteral("N"), {n.nunota}}, {QStringLiteral("Q"), {n.qtd}}});
  }
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->queEstoque->Active());
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("TotalInterno")).Visible);
  // trigger() acts like the user's choice in the menu: it switches the check mark and fires the
  // action. The stock is therefore rebuilt through the real connection and no handler is called by
  // hand.
  q->popApresentarReentrega->trigger();
  ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP"), {1}));
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("TotalInterno")).Visible);
  // The items lower the stock (ATUALESTOQUE -1), so the quantities appear negative: -9 and -2. The
  // internal total adds them to the stock, 48 - 11 = 37. Company 2 has no such notes and keeps its
  // 24.
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "QtdFaturada"), -9);
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "QtdReentrega"), -2);
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "TotalInterno"), 48 - 11);
  ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP"), {2}));
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "TotalInterno"), 24);
}

TEST_P(PriceQueryE2E, PricesPerLocation) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('PRECOPORLOC', 0, 'S')");
  Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, VLRVENDA) VALUES (1, 123, 1, ' ', 2.75)");
  // Price parameters are held outside the window. They are read again first, and only then is the
  // window reopened to work with them.
  CarregarParamComerciais(true);
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->quePrecoLocCont->Active());
  ASSERT_EQ(q->quePrecoLocCont->RecordCount(), 1);  // location 1 (location 0 has no row of its own)
  EXPECT_EQ(q->quePrecoLocCont->FieldByName(QStringLiteral("DESCRLOCAL")).AsString(), QStringLiteral("LOJA"));
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {1}));
  // Table 1 has two prices for the product, 2.50 in general and 2.75 for location 1, where all its
  // stock lies. With prices per location the second one is shown.
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PRECO"), 2.75);
}

TEST_P(PriceQueryE2E, LabelsOfTheChosenProducts) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('IMPETICARCOMPRA', 0, 'S')");
  Reabre();
  EXPECT_FALSE(q->btnEtiqueta->isHidden());
  // The default printer is a label printer whose port is a file.
  QTemporaryDir dir;
  // The settings store follows this environment variable. The test points it at a temporary folder
  // so that the printer path written below does not end up in the user's own settings, and puts
  // the former value back at the end.
  const QByteArray antes = qgetenv("DATAVARRO_CONFIG");
  qputenv("DATAVARRO_CONFIG", dir.filePath(QStringLiteral("config")).toLocal8Bit());
  const QString porta = dir.filePath(QStringLiteral("etiquetas.prn"));
  os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("ETIQ"), porta);
  // The installed printer object knows one printer, ETIQ, which is also the default. Its port was
  // stored above as a plain file, so what would go to the printer can be read back as bytes.
  InstalaDmImpressora(std::make_unique<TdmImpressoraImpressao>(QStringList{QStringLiteral("ETIQ")}, QStringLiteral("ETIQ")));

  q->popSelecionarLinha->setChecked(true);
  q->popSelecionarLinhaClick();
  Filtra(QString(), QStringLiteral("123"));
  q->griPrecoDblClick();
  Filtra(QString(), QStringLiteral("125"));
  q->griPrecoDblClick();
  // The seller dialog cancelled: no label, the port untouched.
  auto cancela = dvtest::QuandoModal<TfrmSelecionaVendedor>([](TfrmSelecionaVendedor& d) { d.reject(); });
  // The dialog blocks the handler that opens it. The reaction to it is therefore prepared before
  // the click, and runs once the dialog is up.
  EXPECT_EQ(dvtest::MensagemDe([&] { q->btnEtiquetaClick(); }), QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_FALSE(QFile::exists(porta));
  // Accepted without a seller: one label per line, seller 000.
  auto aceita = dvtest::QuandoModal<TfrmSelecionaVendedor>([](TfrmSelecionaVendedor& d) { d.accept(); });
  q->btnEtiquetaClick();
  QFile f(porta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Two products were chosen, so two labels are expected. The codes checked next hold the product
  // number padded to five digits, followed by its unit.
  EXPECT_EQ(bytes.count("P1\r\n"), 2);
  EXPECT_TRUE(bytes.contains("\"#00123UN00000100\""));
  EXPECT_TRUE(bytes.contains("\"#00125UN00000100\""));
  // Removes the printer that writes into the temporary folder, so later tests do not print to a
  // path that no longer exists.
  InstalaDmImpressora(nullptr);
  qputenv("DATAVARRO_CONFIG", antes);
}

TEST_P(PriceQueryE2E, BatchHintAndDaysToExpiry) {
  for (const char* c : {"LOTEINFO", "LOTEDTVAL"})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES (:C, 0, 'S')"),
                    {{QStringLiteral("C"), {QString::fromLatin1(c)}}});
  Produto(126, "SEMENTE");
  Exec("UPDATE TGFPRO SET TIPCONTEST = 'L' WHERE CODPROD = 126");
  // The batch expires 10 days from today. Counting from the current date keeps the expected
  // QTDDIAS at 10 on any day the test runs.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                                 " ATIVO, TIPO, DTVAL) VALUES (1, 126, 1, 'L1', 0, 5, 0, 'S', 'P', :V)"),
                  {{QStringLiteral("V"), {QDateTime(QDate::currentDate().addDays(10), QTime(0, 0)), db::FieldType::DateTime}}});
  Exec("INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (126, 'Origem', 'T')");
  Exec("INSERT INTO TCIEST (CODPROD, TITULO, TIPO) VALUES (126, 'Umidade', 'N')");
  // The batch data is stored under location 0, while the stock row lies in location 1. The hint
  // must find it all the same.
  Exec("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, TEXTO) VALUES (126, 1, 0, 'L1', 'Origem', 'MG')");
  Exec("INSERT INTO TGFLOT (CODPROD, CODEMP, CODLOCAL, CONTROLE, TITULO, NUMERO) VALUES (126, 1, 0, 'L1', 'Umidade', 12.5)");
  Reabre();
  Filtra(QString(), QStringLiteral("126"));
  ASSERT_TRUE(q->queEstoque->Active());
  ASSERT_EQ(q->queEstoque->RecordCount(), 1);
  EXPECT_EQ(q->queEstoque->FieldByName(QStringLiteral("CONTROLE")).DisplayLabel, QStringLiteral("Lote"));
  EXPECT_EQ(q->queEstoque->FieldByName(QStringLiteral("QTDDIAS")).AsInteger(), 10);
  // The hint is built when the current stock row changes, so the handler is called for the only
  // row there is.
  q->griEstoqueRowChanged();
  // The batch comes first, under the column's title, and then one line per characteristic. The
  // text value appears as stored, and the number 12.5 is written with a decimal comma and two
  // places.
  EXPECT_EQ(q->griEstoque->toolTip(), QStringLiteral("Lote=L1\nOrigem=MG\nUmidade=12,50"));
}

TEST_P(PriceQueryE2E, CharacteristicsPictureAndPseudoColumns) {
  Exec("INSERT INTO TGFAUT (CODAUTOR, NOMEAUTOR, APELIDO) VALUES (1, 'MACHADO DE ASSIS', 'BRUXO')");
  Exec("INSERT INTO TGFTAU (CODTIPAUTOR, DESCRTIPAUTOR) VALUES (1, 'ESCRITOR')");
  Exec("INSERT INTO TGFPRA (CODPROD, CODAUTOR, CODTIPAUTOR) VALUES (123, 1, 1)");
  Exec("INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC) VALUES (5, 'VAREJO')");
  Exec("INSERT INTO TGFGRA (CODPROD, CODTIPPARC) VALUES (123, 5)");
  Exec("INSERT INTO TGFPAP (CODPARC, CODPROD, CODPROPARC, DESCRPROPARC) VALUES (10, 123, 'X-7', 'CAFE DELE')");
  QTemporaryDir dir;
  const QString figura = dir.filePath(QStringLiteral("cafe.png"));
  // The product stores only the path of its picture, so a real image file must exist for the
  // picture tab to load. The path is bound below, as it depends on the temporary folder.
  QPixmap px(40, 30);
  px.fill(Qt::darkRed);
  ASSERT_TRUE(px.save(figura));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFPRO SET ENDIMAGEM = :F, CARACTERISTICAS = 'TORRA MEDIA' WHERE CODPROD = 123"),
                  {{QStringLiteral("F"), {figura}}});
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabCaracteristicas);
  ASSERT_TRUE(q->queAutor->Active());
  EXPECT_EQ(q->queAutor->RecordCount(), 1);
  EXPECT_EQ(q->quePerfil->RecordCount(), 1);
  EXPECT_TRUE(q->labCaracteristicas->text().endsWith(QLatin1String("TORRA MEDIA")));
  dvtest::Foto(*q, "consulta_precos_caracteristicas.png");
  q->pagProd->setCurrentWidget(q->tabImagem);
  ASSERT_FALSE(q->imgProduto->pixmap().isNull());

  // Conditions on every pseudo-column, as the filter editor writes them,
  // run as bound EXISTS clauses on the engine.
  struct Caso {
    const char* linha;
    const char* valor;
    int achados;
  } casos[] = {
      {" AND ( (__AUTOR LIKE :FLT1) )", "%bruxo%", 1},
      {" AND ( (__TIPOAUTOR = :FLT1) )", "escritor", 1},
      {" AND ( (__PERFIL LIKE :FLT1) )", "%VAR%", 1},
      {" AND ( (__TUDO LIKE :FLT1) )", "%torra%", 1},
      {" AND ( (__CODLOCALEST = :FLT1) )", "1", 1},
      {" AND ( (__CODPROPARC LIKE :FLT1) )", "x-%", 1},
      {" AND ( (__CODPROPARC LIKE :FLT1) )", "Y%", 0},
  };
  // The values mix upper and lower case on purpose: "%bruxo%" must find the stored BRUXO and "x-%"
  // the stored X-7. "bruxo" is the author's nickname and not the name, so that column is searched
  // too. The last case must find nothing, which shows that the condition really restricts.
  for (const Caso& c : casos) {
    QStringList sql = consPreEst::SQLProduto(false, 0);
    sql << QString::fromLatin1(c.linha);
    consPreEst::Parametros p{{QStringLiteral("FLT1"), {QString::fromLatin1(c.valor), db::FieldType::String}}};
    // Names beginning with two underscores are no columns of the database; this call replaces them
    // in the SQL before it runs. The 10 matches the partner whose own product code was stored
    // above.
    consPreEst::SubstituiPseudoColunas(sql, p, 10);
    db::Query consulta(nullptr, &dm->dba);
    consulta.SQL = sql;
    // Binding follows the substitution and walks the list itself in place of naming FLT1, so it
    // covers whatever the list holds after that call.
    for (const auto& par : p) {
      consulta.ParamByName(par.first).SetValue(par.second.value);
      consulta.ParamByName(par.first).DataType = par.second.type;
    }
    ASSERT_NO_THROW(consulta.Open()) << c.linha;
    EXPECT_EQ(consulta.RecordCount(), c.achados) << c.linha;
  }
}

TEST_P(PriceQueryE2E, SerialNumbersAndTheirExport) {
  EXPECT_EQ(q->pagProd->indexOf(q->tabSerie), -1);  // no serial number yet: no tab
  const QDateTime dh(QDate(2024, 1, 1), QTime(0, 0));
  struct Serie {
    int nunota;
    const char* tipmov;
    const char* serie;
    int atualiza;
  } series[] = {{40, "C", "S1", 1}, {40, "C", "S2", 1}, {41, "V", "S1", -1}};
  // Note 40 is the purchase and note 41 the sale. Their dates are 40 and 41 days after 1 January
  // 2024, that is 10 and 11 February, and the date filter further down relies on this one day
  // between them.
  for (int n : {40, 41}) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                   " STATUSNOTA, DTNEG) VALUES (:N, 1, 10, :D, :M, 10, 'L', :G)"),
                    {{QStringLiteral("N"), {n}},
                     {QStringLiteral("D"), {dh, db::FieldType::DateTime}},
                     {QStringLiteral("M"), {n == 40 ? QStringLiteral("C") : QStringLiteral("V")}},
                     {QStringLiteral("G"), {dh.addDays(n), db::FieldType::DateTime}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, VLRUNIT, VLRTOT) VALUES (:N, 1, 1, 123, 1, ' ', 1, 1, 1)"),
                    {{QStringLiteral("N"), {n}}});
  }
  for (const Serie& sr : series)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE)"
                                   " VALUES (:N, 1, :S, 123, :A)"),
                    {{QStringLiteral("N"), {sr.nunota}},
                     {QStringLiteral("S"), {QString::fromLatin1(sr.serie)}},
                     {QStringLiteral("A"), {sr.atualiza}}});
  // Whether the serial number tab exists is decided when the window opens, so the rows just
  // written need a new one.
  Reabre();
  ASSERT_GE(q->pagProd->indexOf(q->tabSerie), 0);
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabSerie);
  ASSERT_TRUE(q->queSerie->Active());
  EXPECT_EQ(q->queSerie->RecordCount(), 3);
  q->queSerie->First();  // S1 by the latest date first: the sale
  EXPECT_EQ(q->queSerie->FieldByName(QStringLiteral("ATUALESTOQUE")).DisplayText(), QStringLiteral("Saída"));
  // S1 came in with 1 and went out with -1, leaving 0; S2 came in and stayed. The second list
  // shows only numbers with something left.
  ASSERT_EQ(q->queSerie2->RecordCount(), 1);  // only S2 is in stock
  EXPECT_EQ(q->queSerie2->FieldByName(QStringLiteral("SERIE")).AsString(), QStringLiteral("S2"));
  // A start date after the purchase leaves the sale only.
  q->datSerie->setText(dh.addDays(41).toString(QStringLiteral("dd/MM/yyyy")));
  q->AtualizaSeries();
  // The start date is 11 February, the day of the sale itself, so the first day belongs to the
  // period. The purchase of the day before, with both its numbers, drops out.
  EXPECT_EQ(q->queSerie->RecordCount(), 1);

  // The serial filter: "Série = S2" kept under its key and applied with
  // the value bound; the stock effect offers its texts.
  q->datSerie->setText(QStringLiteral("01/01/2001"));
  TforFiltros* filtro = nullptr;
  for (TforFiltros* f : q->findChildren<TforFiltros*>())
    if (f->Query1 == q->queSerieFiltro) filtro = f;
  ASSERT_NE(filtro, nullptr);
  EXPECT_TRUE(filtro->Opcoes().contains(QStringLiteral("Atualiza Estoque@Saída=-1")));
  // The field is chosen by the beginning of its caption, so the test does not depend on its
  // position among the fields of the filter.
  for (int i = 0; i < filtro->lisCampos->count(); ++i)
    if (filtro->lisCampos->item(i)->text().startsWith(QStringLiteral("Série ")))
      filtro->lisCampos->setCurrentRow(i);
  // These steps follow the user's order in the filter form: pick the field, the comparison and the
  // value, confirm the condition and apply. Only afterwards is the query told to run with the
  // stored filter.
  filtro->lisCamposClick();
  filtro->comSinal->setCurrentText(QStringLiteral("= igual a"));
  filtro->ediOperando->setText(QStringLiteral("S2"));
  filtro->btnOkClick();
  filtro->btnAplicarClick();
  q->btnAplicarSerieClick();
  ASSERT_TRUE(q->queSerie->Active());
  ASSERT_EQ(q->queSerie->RecordCount(), 1);
  EXPECT_EQ(q->queSerie->FieldByName(QStringLiteral("SERIE")).AsString(), QStringLiteral("S2"));
  // The right row alone would not show how the value got there. Looking for the quoted text in the
  // SQL proves that S2 travels as a parameter.
  EXPECT_FALSE(q->queSerie->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("'S2'")));

  // The list to a workbook, and opened when the desktop can.
  QTemporaryDir dir;
  const QString arquivo = dir.filePath(QStringLiteral("series.xls"));
  // The answer to the file dialog, the button and the chosen name, is queued before the export
  // starts. The simulated desktop is set to fail at opening files, which must lead to the message
  // while the workbook itself is still written.
  script.script.Push(ui::mrOk, arquivo);
  script.script.desktopOpens = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { q->popExportarpExcelClick(true); }),
            QStringLiteral("Não foi possível abrir a planilha ") + arquivo);
  EXPECT_TRUE(QFile::exists(arquivo));
}

TEST_P(PriceQueryE2E, ConsignmentsOfTheProduct) {
  // The parameter lists two operations with a comma and a space between them. Note 51, with
  // operation 501, must be recognised in spite of that space.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('TOPCONSIGV', 0, '500, 501')");
  const QDateTime dh(QDate(2024, 1, 1), QTime(0, 0));
  const QDateTime ontem(QDate::currentDate().addDays(-1), QTime(0, 0));
  struct Nota {
    int nunota, top, parc;
    double qtd;
  } notas[] = {{50, 500, 10, 3}, {51, 501, 11, 4}, {52, 600, 11, 9}};  // the last is no consignment
  for (const Nota& n : notas) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                   " STATUSNOTA, PENDENTE, DTNEG) VALUES (:N, 1, :T, :D, 'V', :P, 'L', 'S', :G)"),
                    {{QStringLiteral("N"), {n.nunota}},
                     {QStringLiteral("T"), {n.top}},
                     {QStringLiteral("D"), {dh, db::FieldType::DateTime}},
                     {QStringLiteral("P"), {n.parc}},
                     {QStringLiteral("G"), {ontem, db::FieldType::DateTime}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, QTDENTREGUE, VLRUNIT, VLRTOT, PENDENTE) VALUES (:N, 1, 1, 123, 1, ' ', :Q, 0, 1, 1, 'S')"),
                    {{QStringLiteral("N"), {n.nunota}}, {QStringLiteral("Q"), {n.qtd}}});
  }
  Reabre();
  EXPECT_EQ(q->pagProd->tabText(q->pagProd->indexOf(q->tabPendentes)), QStringLiteral("Entradas Pendentes/Consignações"));
  // Only sales consignments are configured, so the sales choice is preselected and the purchase
  // one cannot be used.
  EXPECT_TRUE(q->radVendas->isChecked());
  EXPECT_FALSE(q->radCompras->isEnabled());
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabPendentes);
  ASSERT_TRUE(q->queNotaConsig->Active());
  EXPECT_EQ(q->queNotaConsig->RecordCount(), 2);
  // 3 + 4 = 7; the 9 of note 52 belongs to operation 600 and is left out.
  EXPECT_EQ(q->ediQtdNotasT->text(), QStringLiteral("7,000"));
  EXPECT_EQ(q->ediDispConisg->text(), QStringLiteral("79,000"));  // 7 pending and 72 available
  q->chlAgruparParceiro->setChecked(true);
  // Each partner has one note, so grouping keeps 2 rows and the total 7. Operation 600 must stay
  // excluded here too, otherwise partner 11 would show 13 and the total would be 16.
  q->radVendasClick();
  EXPECT_EQ(q->queNotaConsig->RecordCount(), 2);  // one row per partner
  EXPECT_EQ(q->ediQtdNotasT->text(), QStringLiteral("7,000"));
}

TEST_P(PriceQueryE2E, PurchaseQuotationsOfAPeriod) {
  // The start times are at ten in the morning. That makes the last check meaningful: a period
  // ending at midnight at the start of its final day would lose quotation 1.
  const QDateTime hoje(QDate::currentDate(), QTime(10, 0));
  struct Cot {
    int num;
    QDateTime inicio;
    const char* situacao;
    int parc;
    const char* cab;
  } cots[] = {{1, hoje.addDays(-3), "A", 0, "N"},     // in the period
              {2, hoje.addDays(-60), "F", 0, "N"},    // before it
              {3, hoje.addDays(-1), "C", 10, "N"},    // a supplier's answer line: not listed
              {4, hoje.addDays(-2), "C", 10, "S"}};   // a header line
  for (const Cot& c : cots) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOT (NUMCOTACAO, DHINIC, SITUACAO, CODEMP) VALUES (:N, :D, :S, 1)"),
                    {{QStringLiteral("N"), {c.num}},
                     {QStringLiteral("D"), {c.inicio, db::FieldType::DateTime}},
                     {QStringLiteral("S"), {QString::fromLatin1(c.situacao)}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD, CODLOCAL, CONTROLE, QTDCOTADA,"
                                   " CABECALHO) VALUES (:N, :P, 123, 1, ' ', 10, :C)"),
                    {{QStringLiteral("N"), {c.num}}, {QStringLiteral("P"), {c.parc}},
                     {QStringLiteral("C"), {QString::fromLatin1(c.cab)}}});
  }
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabCotacoes);
  ASSERT_TRUE(q->queCotacoes->Active());
  // Quotations 1 and 4. Number 2 began 60 days ago, outside the period the window proposes, and
  // number 3 is a supplier's line that is no header. The first row is number 1 because it began a
  // day before number 4.
  ASSERT_EQ(q->queCotacoes->RecordCount(), 2);
  q->queCotacoes->First();
  EXPECT_EQ(q->queCotacoes->FieldByName(QStringLiteral("NUMCOTACAO")).AsInteger(), 1);
  EXPECT_EQ(q->queCotacoes->FieldByName(QStringLiteral("SITUACAO")).DisplayText(), QStringLiteral("Aberta"));
  q->datCotIni->setText(hoje.addDays(-90).date().toString(QStringLiteral("dd/MM/yyyy")));
  q->datCotFim->setText(hoje.addDays(-3).date().toString(QStringLiteral("dd/MM/yyyy")));
  // The period now runs from 90 to 3 days ago. Number 2 comes in and number 4, of two days ago,
  // goes out, so the count is 2 again but with other rows.
  q->btnAplicarCotClick();
  EXPECT_EQ(q->queCotacoes->RecordCount(), 2);  // 2 and 1 (the end day counts whole)
}

TEST_P(PriceQueryE2E, PromotionsAndQuantitySteps) {
  const QDateTime ini(QDate::currentDate().addDays(-1), QTime(0, 0)), fim(QDate::currentDate().addDays(30), QTime(0, 0));
  struct Regra {
    int nuPromocao, codTab;
    double vlrDesc, perc;
    const char* usaQtd;
  } regras[] = {{8, 2, 0.5, 0, "N"},    // table 2: 0.50 off
                {9, 1, 0, 0, "S"}};     // table 1: quantity steps
  // Two rules for the same product, one per table. Each starts some days before today, moved by
  // its own number, and ends 30 days from now, so both are in force whenever the test runs.
  for (const Regra& r : regras)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFDES (DTINICIAL, DTFINAL, CODEMP, CODLOCAL, CODPROD, CODPARC, CODVEND,"
                                   " PERCENTUAL, VLRDESC, VLRVENDA, NUPROMOCAO, CODTAB, USADESCQTD)"
                                   " VALUES (:I, :F, 0, 0, 123, 0, 0, :P, :V, 0, :N, :T, :U)"),
                    {{QStringLiteral("I"), {ini.addDays(-r.nuPromocao), db::FieldType::DateTime}},
                     {QStringLiteral("F"), {fim, db::FieldType::DateTime}},
                     {QStringLiteral("P"), {r.perc}},
                     {QStringLiteral("V"), {r.vlrDesc}},
                     {QStringLiteral("N"), {r.nuPromocao}},
                     {QStringLiteral("T"), {r.codTab}},
                     {QStringLiteral("U"), {QString::fromLatin1(r.usaQtd)}}});
  Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (9, 10, 5)");
  Exec("INSERT INTO TGFDPQ (NUPROMOCAO, QTDE, PERCDESC) VALUES (9, 50, 10)");
  q->popExibirPrecoPromo->setChecked(true);
  // The handler runs before the filter, so the promotion columns are already part of the prices
  // when product 123 is loaded.
  q->popExibirPrecoPromoClick();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {2}));
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PROMOCAO"), 2.5);  // 3.00 less 0.50
  EXPECT_EQ(q->quePreco->FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger(), 8);
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {1}));
  EXPECT_TRUE(q->quePreco->FieldByName(QStringLiteral("PROMOCAO")).IsNull());  // steps give no price of their own
  EXPECT_EQ(q->quePreco->FieldByName(QStringLiteral("NUPROMOCAO")).AsInteger(), 9);
  // Works on the current price row, which is table 1 with promotion 9, and so shows the steps of
  // that promotion.
  q->ExibeDescontoQuantidade();
  EXPECT_FALSE(q->pnlDescQtd->isHidden());
  ASSERT_TRUE(q->queTGFDPQ->Active());
  ASSERT_EQ(q->queTGFDPQ->RecordCount(), 2);
  q->queTGFDPQ->Last();
  // The last step starts at 50 units with 10 %: 2.50 x 10 % = 0.25 off, leaving 2.25. The step
  // from 10 units would give 5 %.
  EXPECT_DOUBLE_EQ(F(*q->queTGFDPQ, "VLRDESC"), 0.25);  // 10 % of 2.50
  EXPECT_DOUBLE_EQ(F(*q->queTGFDPQ, "PRECO"), 2.25);
  dvtest::Foto(*q, "consulta_precos_promocao.png");
}

// A tinted-paint module for the hand-over: every product is a paint.
class TintasConsulta : public TdmSuvinil {
 public:
  // With the module available and a formula for every product, the menu entry and the price dialog
  // can be used without the real paint module. The price is simply ten times the quantity.
  bool VerificaDisponivel() override { return true; }
  bool ProdutoTemFormula(int, const QString&) override { return true; }
  double PrecoFormula(int, const QString&, double q, const QString&, const QString&) override { return 10 * q; }
};

TEST_P(PriceQueryE2E, AlternativeProductsTintedPaintAndQuickFilterSettings) {
  Exec("INSERT INTO TGFPAL (CODPROD, CODPRODALT) VALUES (123, 124)");
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabProdAlt);
  ASSERT_TRUE(q->queTGFPAL->Active());
  EXPECT_EQ(q->queTGFPAL->RecordCount(), 2);  // the product itself and its alternative
  // The prices follow the alternative under the cursor.
  ASSERT_TRUE(q->queTGFPAL->Locate(QStringLiteral("CODPROD"), {124}));
  EXPECT_EQ(q->quePreco->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 124);
  TelaNota tela(*q);
  q->FormDestino = &tela;
  // With the cursor on the alternative, the product handed over must be 124, although the main
  // list still stands on 123.
  q->griProdAltDblClick();
  EXPECT_EQ(tela.mensagem, 1025);
  EXPECT_EQ(tela.produto, 124);

  // "Preço Suvinil...": the formula and packaging chosen go with 1026.
  q->pagProd->setCurrentWidget(q->tabPrecos);
  Exec("INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO) VALUES (123, 0, 'AZUL', 1)");
  // The registry keeps a function that creates the module, not an object. It is emptied again
  // below so that later tests run without paints.
  RegistroDmSuvinil::Registra([] { return new TintasConsulta; });
  // Menu entries are enabled or disabled at the moment the menu opens, so this is called before
  // asking whether the entry can be used.
  q->popPropPopup();
  EXPECT_TRUE(q->popSuvinilPreco->isEnabled());
  auto inclui = dvtest::QuandoModal<TfrmSuvinilPreco>([](TfrmSuvinilPreco& d) {
    d.looControle->setCurrentIndex(1);
    d.griPrecoDblClick();  // "&Incluir"
  });
  // The choice made in the dialog comes back in two places: the formula AZUL as the batch that the
  // note screen reads, and the packaging in VolumeSelecionado. The message is 1026, the number of
  // a stock row, because a batch goes with the product.
  q->popSuvinilPrecoClick();
  EXPECT_EQ(tela.mensagem, 1026);
  EXPECT_EQ(tela.produto, 123);
  EXPECT_EQ(tela.controle, QStringLiteral("AZUL"));
  EXPECT_EQ(q->VolumeSelecionado, QStringLiteral("CX"));  // the first packaging in order
  RegistroDmSuvinil::Registra({});

  // A settings row without the standard quick filter opens with the
  // alternative one.
  DmTSI().SalvarConfiguracao(DmTSI().CodUsuLogado, QStringLiteral("estCTabP"),
                             {QStringLiteral("ExibirFiltrosRapidos=N"), QStringLiteral("ExibirFiltrosRapidosCheck=S")});
  compras::TfrmConsPreEst outra(nullptr);
  // This window lives on the stack. Left to delete itself on closing, it would be destroyed a
  // second time at the end of the test.
  outra.setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_TRUE(outra.scrFiltrosRapidos->isHidden());
  // Exactly one of the two quick filters is open, and the menu's check mark has to agree with the
  // panel that is shown.
  EXPECT_FALSE(outra.scrFiltrosRapidosCheck->isHidden());
  EXPECT_TRUE(outra.popExibirFiltrosRapidosCheck->isChecked());
}

TEST_P(PriceQueryE2E, ClassificationPatternsOfTheGroupAndTheProduct) {
  Exec("UPDATE TGFPRO SET CODGRUPOPROD = 102000 WHERE CODPROD = 123");
  Exec("INSERT INTO TGACLT (CODCLT, DESCRCLT, CODGRUPOPROD, ATIVO, TIPOLAUDO) VALUES (1, 'DO GRUPO', 102000, 'S', 'I')");
  Exec("INSERT INTO TGACLT (CODCLT, DESCRCLT, CODPROD, ATIVO, TIPOLAUDO) VALUES (2, 'DO PRODUTO', 123, 'N', 'E')");
  Exec("INSERT INTO TGACLT (CODCLT, DESCRCLT, CODPROD) VALUES (3, 'DE OUTRO', 125)");
  Exec("INSERT INTO TGACLC (CODCLC, NOMECLC) VALUES (7, 'UMIDADE')");
  Exec("INSERT INTO TGACLI (CODCLT, CODCLC, MINIMO, MAXIMO, DESCONTO) VALUES (1, 7, 0, 14, 1.5)");
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabClassificacao);
  ASSERT_TRUE(q->queTGACLT->Active());
  // The pattern of group 102000 and the one of product 123 itself; the third belongs to product
  // 125. The second is inactive and listed all the same, so this list does not filter by that
  // flag.
  ASSERT_EQ(q->queTGACLT->RecordCount(), 2);
  q->queTGACLT->First();
  EXPECT_EQ(q->queTGACLT->FieldByName(QStringLiteral("TIPOLAUDO")).DisplayText(), QStringLiteral("Interno"));
  EXPECT_EQ(q->queTGACLT->FieldByName(QStringLiteral("ATIVO")).DisplayText(), QStringLiteral("Sim"));
  ASSERT_TRUE(q->queTGACLI->Active());
  EXPECT_EQ(q->queTGACLI->RecordCount(), 1);
  // The characteristics follow the pattern under the cursor without any further call: 1 for the
  // group's pattern, 0 for the product's own.
  q->queTGACLT->Next();
  EXPECT_EQ(q->queTGACLI->RecordCount(), 0);  // the product's own pattern has no characteristic
}

TEST_P(PriceQueryE2E, PromotionsByCompanyAndLocation) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('VORDALINE', 0, 'S')");
  // The promotion below is restricted to company 1, so the logged-on user has to belong to it for
  // the product to be on promotion in the list.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODEMP) VALUES (:U, 'CAIXA', 'X', 1)"),
                  {{QStringLiteral("U"), {dm->CodUsuLogado}}});
  Exec("UPDATE TGFPRO SET PROMOCAO = 'S' WHERE CODPROD = 123");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPROM (CODPROMO, DESCRPROMO, DTINICIAL, ATIVO) VALUES (1, 'SEMANA', :D, 'S')"),
                  {{QStringLiteral("D"), {QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)), db::FieldType::DateTime}}});
  // The company list holds just "1" and the location is open to all. The kind "D" with 10 makes it
  // a percentage off the table's price.
  Exec("INSERT INTO TGFPROI (CODPROMO, CODPROD, LISEMPRESA, LISLOCAL, TIPO, PERCENTUAL) VALUES (1, 123, '1', 'TODOS', 'D', 10)");
  Reabre();
  q->popExibirPrecoPromo->setChecked(true);
  Filtra(QString(), QStringLiteral("123"));
  // The product is on promotion for the user's company 1 ...
  EXPECT_TRUE(q->queProduto->FieldByName(QStringLiteral("EmPromocao")).AsBoolean());
  // ... its price by the kind "D": 10 % off.
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {1}));
  // 2.50 less 10 % = 2.25, for the price of table 1.
  EXPECT_DOUBLE_EQ(F(*q->quePreco, "PROMOCAO"), 2.25);
  // ... and only the stock of company 1 is on promotion.
  q->queEstoque->First();
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("EmPromocao")).AsBoolean());
  q->queEstoque->Next();
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("EmPromocao")).AsBoolean());
  // In boxes: 10 % off the box price of 30,00 in company 1, none in 2.
  q->looTabela->setCurrentIndex(q->looTabela->findData(1));
  q->pagProd->setCurrentWidget(q->tabVolAlt);
  ASSERT_TRUE(q->queVolAlt->Locate(QStringLiteral("CODEMP;ESTOQUE"), {1, 36}));
  // The box price is 2.50 x 12 = 30.00, and 10 % off leaves 27. In company 2 the field must be
  // null: no promotion there is not the same as a promotional price of 0.
  EXPECT_DOUBLE_EQ(F(*q->queVolAlt, "PROMOCAO"), 27);
  ASSERT_TRUE(q->queVolAlt->Locate(QStringLiteral("CODEMP;ESTOQUE"), {2, 24}));
  EXPECT_TRUE(q->queVolAlt->FieldByName(QStringLiteral("PROMOCAO")).IsNull());
}

// The quotations and the serial numbers sort by a title click (the same
// column reverses), refuse what they do not select, and keep their columns
// in the settings with the original-unit stock's; a column edited by hand
// into the settings falls back to the list's default.
TEST_P(PriceQueryE2E, SortColumnsOfTheDetailListsAreKept) {
  const QDateTime hoje(QDate::currentDate(), QTime(10, 0));
  // Quotation n starts n days ago and asks for 10 x (4 - n): 30, 20 and 10. Number 3 is thus both
  // the oldest and the smallest, and only the descending order by quantity brings number 1 to the
  // top.
  for (int n : {1, 2, 3}) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOT (NUMCOTACAO, DHINIC, SITUACAO, CODEMP) VALUES (:N, :D, 'A', 1)"),
                    {{QStringLiteral("N"), {n}}, {QStringLiteral("D"), {hoje.addDays(-n), db::FieldType::DateTime}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITC (NUMCOTACAO, CODPARC, CODPROD, CODLOCAL, CONTROLE, QTDCOTADA,"
                                   " CABECALHO) VALUES (:N, 0, 123, 1, ' ', :Q, 'N')"),
                    {{QStringLiteral("N"), {n}}, {QStringLiteral("Q"), {10 * (4 - n)}}});
  }
  const QDateTime dh(QDate(2024, 1, 1), QTime(0, 0));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                 " STATUSNOTA, DTNEG) VALUES (40, 1, 10, :D, 'C', 10, 'L', :D)"),
                  {{QStringLiteral("D"), {dh, db::FieldType::DateTime}}});
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT)"
       " VALUES (40, 1, 1, 123, 1, ' ', 3, 1, 3)");
  // Inserted out of order, so that finding A1 first proves the sorting and not the order of
  // insertion.
  for (const char* serie : {"B2", "A1", "C3"})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE)"
                                   " VALUES (40, 1, :S, 123, 1)"),
                    {{QStringLiteral("S"), {QString::fromLatin1(serie)}}});
  Reabre();
  Filtra(QString(), QStringLiteral("123"));

  // Goes to the first row before reading, because each sort runs the query again. The value is
  // compared as text, which serves numbers and serials alike.
  auto primeiro = [](db::DataSet& ds, const char* campo) {
    ds.First();
    return ds.FieldByName(QLatin1String(campo)).AsString();
  };
  q->pagProd->setCurrentWidget(q->tabCotacoes);
  ASSERT_EQ(q->queCotacoes->RecordCount(), 3);
  EXPECT_EQ(primeiro(*q->queCotacoes, "NUMCOTACAO"), QStringLiteral("3"));  // the oldest start first
  q->griCotacoesTitleButtonClick(QStringLiteral("QTDCOTADA"));
  EXPECT_EQ(primeiro(*q->queCotacoes, "NUMCOTACAO"), QStringLiteral("3"));  // 10 is the least
  q->griCotacoesTitleButtonClick(QStringLiteral("QTDCOTADA"));
  EXPECT_EQ(primeiro(*q->queCotacoes, "NUMCOTACAO"), QStringLiteral("1"));  // the same column reverses
  EXPECT_EQ(dvtest::MensagemDe([&] { q->griCotacoesTitleButtonClick(QStringLiteral("NAOEXISTE")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  EXPECT_EQ(q->OrdemCotacao, QStringLiteral("QTDCOTADA"));

  q->pagProd->setCurrentWidget(q->tabSerie);
  ASSERT_EQ(q->queSerie->RecordCount(), 3);
  EXPECT_EQ(primeiro(*q->queSerie, "SERIE"), QStringLiteral("A1"));
  // The list opens sorted by SERIE, so already the first click on that title counts as the second
  // on the same column and reverses it.
  q->griSerieTitleButtonClick(QStringLiteral("SERIE"));  // already the column: descending
  EXPECT_EQ(primeiro(*q->queSerie, "SERIE"), QStringLiteral("C3"));
  q->griSerieTitleButtonClick(QStringLiteral("NUMNOTA"));
  EXPECT_TRUE(q->AscSerie);  // a new column sorts ascending
  // The original-unit list has its own order, kept apart from that of the stock grid; a click on
  // one must not change the other, even though both show a column named ESTOQUE.
  q->griEstOriTitleButtonClick(QStringLiteral("ESTOQUE"));
  EXPECT_EQ(q->OrdemEstoque, QStringLiteral("CODEMP"));  // the stock grid's order stays

  q->GravaConfiguracao(QStringLiteral("estCTabP"));
  Reabre();
  EXPECT_EQ(q->OrdemCotacao, QStringLiteral("QTDCOTADA"));
  EXPECT_EQ(q->OrdemSerie, QStringLiteral("NUMNOTA"));
  EXPECT_EQ(q->OrdemEstoqueOri, QStringLiteral("ESTOQUE"));
  QStringList linhas;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("estCTabP"), linhas);
  // The stored lines are changed as text, the way a hand-edited row would look. One value is no
  // column at all. The other, COT.DHINIC, names a column with a prefix that the list does not
  // offer, and must fall back as well.
  linhas.replaceInStrings(QStringLiteral("colunaSerie=NUMNOTA"), QStringLiteral("colunaSerie=SERIE; DELETE FROM TGFSER"));
  linhas.replaceInStrings(QStringLiteral("OrdCot=QTDCOTADA"), QStringLiteral("OrdCot=COT.DHINIC"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("estCTabP"), linhas);
  Reabre();
  EXPECT_EQ(q->OrdemSerie, QStringLiteral("SERIE"));
  // The default and the rejected text differ only by the prefix, so the comparison is exact: the
  // value must be one of the offered names and not merely contain one.
  EXPECT_EQ(q->OrdemCotacao, QStringLiteral("DHINIC"));
}

// "Produção Programada" exists only with PCP-CODMETA and lists the planned
// quantities whose date moved by the formula's production cycle is from now
// on, without notes that already move the product's stock.
TEST_P(PriceQueryE2E, ScheduledProductionFromNow) {
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_EQ(q->pagProd->indexOf(q->tabPlanejamento), -1);
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('PCP-CODMETA', 0, 1)");
  const QDateTime agora = QDateTime::currentDateTime();
  // Midnight at the beginning of yesterday. The plans below take their dates from it, and the
  // comparison at the end is by day, so the time at which the test runs does not change the
  // result.
  const QDateTime base(agora.date().addDays(-1), QTime(0, 0));
  struct Variacao {
    int variacao;
    double ciclo;
    const char* unidade;
  } ciclos[] = {{1, 2, "D"}, {2, 72, "H"}, {3, 1, "X"}, {4, 0.5, "H"}, {5, 3 * 86400, "S"}};
  // The same cycle in several units: 2 days, 72 hours = 3 days, and 3 x 86400 = 259200 seconds = 3
  // days. The unknown unit "X" counts as a month of 30 days. Variation 9, used by plan 5, is left
  // without a cycle on purpose.
  for (const Variacao& v : ciclos)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFFCP (CODPROD, CODLOCAL, CONTROLE, VARIACAO, CICLOPRODUCAO, UNIDCICLO)"
                                   " VALUES (123, 1, ' ', :V, :C, :U)"),
                    {{QStringLiteral("V"), {v.variacao}}, {QStringLiteral("C"), {v.ciclo}},
                     {QStringLiteral("U"), {QString::fromLatin1(v.unidade)}}});
  // A note whose item moves the stock takes its plan out.
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (70, 1, 10, '2024-01-01', 'F')");
  // The item raises the stock of the product (ATUALESTOQUE 1). Plan 6 points to this note, so what
  // it planned is already in stock and must not be announced again.
  Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT,"
       " ATUALESTOQUE) VALUES (70, 1, 1, 123, 1, ' ', 1, 1, 1, 1)");
  struct Plano {
    int nuplanej, variacao, nunota;
    double qtd;
    int diasAntes;
  } planos[] = {{1, 1, 0, 5, 1},    // yesterday + 2 days: tomorrow
                {2, 2, 0, 6, 1},    // yesterday + 72 hours
                {3, 3, 0, 7, 20},   // 20 days ago + a month of 30 days
                {4, 4, 0, 8, 1},    // yesterday + half an hour: past
                {5, 9, 0, 9, -1},   // no cycle: tomorrow as planned
                {6, 1, 70, 10, 1},  // its note moves the stock
                {7, 1, 0, 0, 1},    // nothing to make
                {8, 5, 0, 11, 1}};  // yesterday + 3 days in seconds
  // base is already yesterday, so 1 is added before the days are taken off: 1 gives yesterday, 20
  // gives twenty days ago, and -1 gives tomorrow.
  for (const Plano& p : planos)
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPPL (NUPLANEJ, NUNOTAORIG, CODPROD, QTD, DTMOV, NUNOTA, CODLOCAL,"
                                   " CONTROLE, VARIACAO) VALUES (:P, 0, 123, :Q, :D, :N, 1, ' ', :V)"),
                    {{QStringLiteral("P"), {p.nuplanej}},
                     {QStringLiteral("Q"), {p.qtd}},
                     {QStringLiteral("D"), {base.addDays(1 - p.diasAntes), db::FieldType::DateTime}},
                     {QStringLiteral("N"), {p.nunota}},
                     {QStringLiteral("V"), {p.variacao}}});
  Reabre();
  ASSERT_GE(q->pagProd->indexOf(q->tabPlanejamento), 0);
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabPlanejamento);
  ASSERT_TRUE(q->quePlanejamento->Active());
  QMap<int, QDate> datas;
  for (q->quePlanejamento->First(); !q->quePlanejamento->Eof(); q->quePlanejamento->Next())
    datas.insert(static_cast<int>(q->quePlanejamento->FieldByName(QStringLiteral("NUPLANEJ")).AsInteger()),
                 os::ToQDateTime(q->quePlanejamento->FieldByName(QStringLiteral("DTPROGRAMADA")).AsDateTime()).date());
  const QDate d = base.date();
  // From d = yesterday: plan 1 falls on d + 2, plans 2 and 8 on d + 3, plan 3 on d - 19 + 30 = d +
  // 11 and plan 5 on d + 2. Plan 4 ended at half past midnight yesterday, plan 6 has its note and
  // plan 7 has no quantity, so these three are missing from the map.
  const QMap<int, QDate> esperado{{1, d.addDays(2)}, {2, d.addDays(3)}, {3, d.addDays(-19 + 30)}, {5, d.addDays(2)},
                                  {8, d.addDays(3)}};
  EXPECT_EQ(datas, esperado);
  EXPECT_EQ(q->quePlanejamento->FieldByName(QStringLiteral("QTD")).DisplayLabel, QStringLiteral("Quantidade"));
  EXPECT_EQ(q->quePlanejamento->FieldByName(QStringLiteral("DTPROGRAMADA")).DisplayLabel,
            QStringLiteral("Data Programada"));
}

// With CONSPECAVINC "N" the stock shows "Total - Vinculado": the available
// quantity less the fixed-asset units whose latest movement left them in the
// row's company; a transfer counts at its receiving company, written-off
// units and the product-wide row do not count.
TEST_P(PriceQueryE2E, TotalLessLinkedAssets) {
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("DispMenosVinculado")).Visible);
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('CONSPECAVINC', 0, 'N')");
  Exec("UPDATE TGFPRO SET USOPROD = 'I' WHERE CODPROD = 123");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (60, 1, 10, '2024-01-01', 'C')");
  Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER, TIPMOV) VALUES (61, 1, 2, 11, '2024-01-01', 'T')");
  // Each short text holds a note and a sequence, and the replace adds the columns common to all.
  // The transfer 61 has two items, 1 and -1, for its two sides.
  for (const char* ite : {"(60, 1)", "(61, 1)", "(61, -1)"})
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG,"
                        " VLRUNIT, VLRTOT) VALUES %1")
             .arg(QString::fromLatin1(ite).replace(QStringLiteral(")"), QStringLiteral(", 1, 123, 1, ' ', 1, 1, 1)")))
             .toUtf8()
             .constData());
  for (const char* bem : {"A1", "A2", "A3", "<TODOS>"})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCIBEM (CODPROD, CODBEM) VALUES (123, :B)"),
                    {{QStringLiteral("B"), {QString::fromLatin1(bem)}}});
  dm->dba.ExecSQL(QStringLiteral("UPDATE TCIBEM SET DTBAIXA = :D WHERE CODBEM = 'A3'"),
                  {{QStringLiteral("D"), {QDateTime::currentDateTime(), db::FieldType::Date}}});
  for (const char* mov : {"(60, 1, 'A1', 'C')", "(60, 1, 'A2', 'C')", "(60, 1, 'A3', 'C')", "(60, 1, '<TODOS>', 'C')",
                          "(61, 1, 'A2', 'T')", "(61, -1, 'A2', 'T')"})
    Exec(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODBEM, ATUALBEM, CODPROD) VALUES %1")
             .arg(QString::fromLatin1(mov).replace(QStringLiteral("')"), QStringLiteral("', 123)")))
             .toUtf8()
             .constData());
  // The company's own stock beside the partners' (third-party power).
  Estoque(1, 0, 6);
  Estoque(2, 0, 5);
  // Product data is cached outside the window. USOPROD was changed directly in the table, so the
  // cache is emptied before the window is reopened; the same is needed after the second change
  // below.
  dmProd->LimparCache();
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->queEstoque->Active());
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("DispMenosVinculado")).Visible);
  const QString proprio = QStringLiteral("Próprio"), terceiros = QStringLiteral("Terceiros");
  // Company 1 has 6 of its own less A1 = 5. Company 2 has 5 less A2 = 4, because the transfer out
  // of company 1 is the unit's latest movement. The stock held with partners, 36 + 12 = 48, is not
  // reduced: linked units count against the company's own stock only.
  for (const auto& [emp, poder, total] : {std::tuple{1, proprio, 6.0 - 1}, std::tuple{2, proprio, 5.0 - 1},
                                          std::tuple{1, terceiros, 48.0}}) {
    ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP;PODER"), {emp, poder})) << emp;
    EXPECT_DOUBLE_EQ(F(*q->queEstoque, "DispMenosVinculado"), total) << emp << poder.toStdString();
  }
  // Another use: nothing is linked.
  Exec("UPDATE TGFPRO SET USOPROD = 'R' WHERE CODPROD = 123");
  dmProd->LimparCache();
  Reabre();
  Filtra(QString(), QStringLiteral("123"));
  // The units and their movements are still in the tables, but with the use "R" nothing is
  // subtracted and the full 6 remain.
  ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP;PODER"), {1, proprio}));
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "DispMenosVinculado"), 6.0);
}

// "Simular Financiamento..." exists only with the financing option and
// simulates the current price row's price, with no note.
TEST_P(PriceQueryE2E, FinancingSimulationOfThePrice) {
  EXPECT_FALSE(q->popProp->actions().contains(q->mnuSimularFinanc));
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODFINANC', 0, 'S')");
  Reabre();
  ASSERT_TRUE(q->popProp->actions().contains(q->mnuSimularFinanc));
  EXPECT_EQ(q->mnuSimularFinanc->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {2}));
  // The query reaches the simulation through a registered service. It is registered before the
  // click and removed again afterwards, so that other tests start without it.
  compras::RegistraSimulaFinan();
  QString titulo, total;
  // The title and the total are copied while the dialog is open, then its own button closes it.
  // After the click has returned the dialog is not looked at any more.
  auto t = dvtest::QuandoModal<compras::TfrmSimulaFinan>([&](compras::TfrmSimulaFinan& d) {
    titulo = d.windowTitle();
    total = d.ediVlrTotal->text();
    d.btnSairClick();
  });
  q->mnuSimularFinancClick();
  RegistroFrmSimulaFinan::Registra({});
  EXPECT_EQ(titulo, QStringLiteral("Simulação de Financiamento"));
  // The price of table 2, where the cursor was put above. The 2,50 of the first row would show
  // that the current row had been ignored.
  EXPECT_EQ(total, QStringLiteral("3,00"));
}

// The WMS option shows the blocked quantities (columns and totals, with the
// available total's label); the batch-status option the "Status do Lote"
// column with its texts.
TEST_P(PriceQueryE2E, WmsAndBatchStatusOptions) {
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("WMSBLOQUEADO")).Visible);
  EXPECT_FALSE(q->queEstoque->FieldByName(QStringLiteral("STATUSLOTE")).Visible);
  // isVisibleTo(q) answers whether the label would appear if the window were shown. The test does
  // not show it, so isVisible would be false with and without the option.
  EXPECT_FALSE(q->labTotBloqueado->isVisibleTo(q));
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODWMS', 0, 'S')");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_STATUSLOTE', 0, 'S')");
  Exec("UPDATE TGFEST SET STATUSLOTE = 'Q', WMSBLOQUEADO = 2 WHERE CODEMP = 1 AND CODPARC = 10");
  // The options whose keys begin with DV_ are kept in dm, not read by the window itself. They must
  // be loaded again before Reabre, otherwise the new window would still see them switched off.
  dm->CarregaChavesDV();
  Reabre();
  q->popEstParc->setChecked(true);
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->queEstoque->Active());
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("WMSBLOQUEADO")).Visible);
  EXPECT_TRUE(q->labTotBloqueado->isVisibleTo(q));
  // Just one stock row, company 1 with partner 10, has 2 blocked, so the total equals that row.
  // Partners are shown so that the same row can be found and its batch status read.
  EXPECT_EQ(q->labTotBloqueado->text(), QStringLiteral("2,000"));
  EXPECT_EQ(q->findChild<QLabel*>(QStringLiteral("labDisponivel"))->text(), QStringLiteral("Est-Res-Bloq.WMS:"));
  ASSERT_TRUE(q->queEstoque->Locate(QStringLiteral("CODEMP;CODPARC"), {1, 10}));
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("STATUSLOTE")).Visible);
  EXPECT_EQ(q->queEstoque->FieldByName(QStringLiteral("STATUSLOTE")).DisplayText(), QStringLiteral("Quarentena"));
  // The letter "X" is not a known status and must give an empty text, neither an error nor the
  // letter itself.
  for (const auto& [letra, texto] : {std::pair{"A", "Aguardando Aprovação"}, std::pair{"P", "Aprovado"},
                                     std::pair{"R", "Reprovado"}, std::pair{"N", "Nenhum"}, std::pair{"X", ""}})
    EXPECT_EQ(compras::TfrmConsPreEst::TextoStatusLote(QLatin1String(letra)), QString::fromUtf8(texto));
}

// The warranty option: the plans of the product's warranty group whose
// range holds the price row's price, in place of the alternative-unit
// prices; they follow the price row and sort by a title click.
TEST_P(PriceQueryE2E, WarrantyPlansOfThePrice) {
  Exec("INSERT INTO TGFPLA (CODPLANO, NOMEPLANO) VALUES (1, 'UM ANO')");
  Exec("INSERT INTO TGFPLA (CODPLANO, NOMEPLANO) VALUES (2, 'DOIS ANOS')");
  Exec("INSERT INTO TGFPLA (CODPLANO, NOMEPLANO) VALUES (3, 'ANO EXTRA')");
  // Code, plan, lowest price, highest price and the price of the warranty. Plan 1 covers 0 to
  // 2.75, plan 2 covers 0 to 10 and plan 3 starts at 2.76. The gap between 2.75 and 2.76 separates
  // the table prices 2.50 and 3.00.
  for (const char* g : {"(7, 1, 0, 2.75, 0.30)", "(7, 2, 0, 10, 0.50)", "(7, 3, 2.76, 10, 0.90)"})
    Exec(QStringLiteral("INSERT INTO TGFGAR (CODGAR, CODPLANO, VLRMIN, VLRMAX, PRECO) VALUES %1").arg(QLatin1String(g))
             .toUtf8()
             .constData());
  Exec("UPDATE TGFPRO SET CODGAR = 7 WHERE CODPROD = 123");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODGARANTIA', 0, 'S')");
  dm->CarregaChavesDV();
  Reabre();
  EXPECT_FALSE(q->popExibirPrecoVolAlt->isVisible());
  Filtra(QString(), QStringLiteral("123"));
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {1}));  // 2,50
  // Reads the price of the current row, so it is called after the cursor has moved to the wanted
  // table.
  q->AtualizaGarantias();
  ASSERT_TRUE(q->queGarantias->Active());
  QList<double> precos;
  for (q->queGarantias->First(); !q->queGarantias->Eof(); q->queGarantias->Next())
    precos << q->queGarantias->FieldByName(QStringLiteral("PRECO")).AsFloat();
  // At 2.50 the plans 1 and 2 apply. At 3.00, further down, plan 1 is out of range and plan 3
  // comes in.
  EXPECT_EQ(precos, (QList<double>{0.30, 0.50}));
  ASSERT_TRUE(q->quePreco->Locate(QStringLiteral("CODTAB"), {2}));  // 3,00
  q->AtualizaGarantias();
  q->griGarantiasTitleButtonClick(QStringLiteral("NOMEPLANO"));
  precos.clear();
  for (q->queGarantias->First(); !q->queGarantias->Eof(); q->queGarantias->Next())
    precos << q->queGarantias->FieldByName(QStringLiteral("PRECO")).AsFloat();
  EXPECT_EQ(precos, (QList<double>{0.90, 0.50}));  // "ANO EXTRA" before "DOIS ANOS"
}

// "CN48" exists with its option and a valid TOPSCN48: the product's sales of
// the last 30 days per partner (what is still to deliver) and the notes of
// the partner under the cursor; an invalid list hides the tab with its
// message.
TEST_P(PriceQueryE2E, CN48RecentSalesPerPartner) {
  EXPECT_EQ(q->pagProd->indexOf(q->tabCN48), -1);
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODCN48', 0, 'S')");
  // The operations stand one per line. A single wrong line, the "X", makes the whole list invalid:
  // the tab stays away even though 5 and 6 are good.
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('TOPSCN48', 0, '5\n6\nX')");
  Reabre();
  EXPECT_EQ(q->pagProd->indexOf(q->tabCN48), -1);
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Parâmetro TOPSCN48 com valores inválidos."));
  Exec("UPDATE TSIPAR SET TEXTO = '5\n6' WHERE CHAVE = 'TOPSCN48'");
  const QDateTime ontem(QDate::currentDate().addDays(-1), QTime(0, 0));
  const struct {
    int nunota, top, parc;
    const char* tipmov;
    double qtd, entregue;
    int dias;
  } notas[] = {{80, 5, 10, "V", 5, 1, 1},  {81, 6, 10, "V", 2, 0, 1},   // partner 10: 4 + 2 to deliver
               {82, 5, 11, "V", 3, 0, 1},  {83, 7, 11, "V", 9, 0, 1},   // TOP 7 is not listed
               {84, 5, 11, "V", 8, 0, 40}, {85, 5, 10, "D", 1, 0, 1}};  // too old; a return (notes only)
  // DIAS counts back from today: 1 is yesterday and 40 is forty days ago, beyond the 30 days. The
  // date expression adds one because ontem is already a day back.
  for (const auto& n : notas) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC,"
                                   " DTNEG) VALUES (:N, :N, 1, :T, '2024-01-01', :M, :P, :D)"),
                    {{QStringLiteral("N"), {n.nunota}},
                     {QStringLiteral("T"), {n.top}},
                     {QStringLiteral("M"), {QString::fromLatin1(n.tipmov)}},
                     {QStringLiteral("P"), {n.parc}},
                     {QStringLiteral("D"), {ontem.addDays(1 - n.dias), db::FieldType::DateTime}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                   " QTDNEG, QTDENTREGUE, VLRUNIT, VLRTOT, ATUALESTOQUE) VALUES (:N, 1, 1, 123, 1, ' ', :Q,"
                                   " :E, 1, 1, 1)"),
                    {{QStringLiteral("N"), {n.nunota}}, {QStringLiteral("Q"), {n.qtd}}, {QStringLiteral("E"), {n.entregue}}});
  }
  Reabre();
  ASSERT_GE(q->pagProd->indexOf(q->tabCN48), 0);
  Filtra(QString(), QStringLiteral("123"));
  q->pagProd->setCurrentWidget(q->tabCN48);
  ASSERT_TRUE(q->queCN48Sint->Active());
  ASSERT_EQ(q->queCN48Sint->RecordCount(), 2);
  q->queCN48Sint->First();
  EXPECT_EQ(q->queCN48Sint->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 10);
  // Partner 10 still has to receive 5 - 1 = 4 of note 80 and 2 - 0 = 2 of note 81, so 6. The
  // return 85 is not added here, yet it is listed among the notes, which makes three.
  EXPECT_DOUBLE_EQ(F(*q->queCN48Sint, "QTD"), 6.0);
  ASSERT_TRUE(q->queCN48->Active());
  EXPECT_EQ(q->queCN48->RecordCount(), 3);  // 80, 81 and the return 85
  q->queCN48Sint->Next();
  // The notes follow the partner under the cursor. The handler for the move is called directly,
  // after which only note 82 is left for partner 11: 83 has operation 7 and 84 is too old.
  q->queCN48SintAfterScroll();
  EXPECT_DOUBLE_EQ(F(*q->queCN48Sint, "QTD"), 3.0);
  EXPECT_EQ(q->queCN48->RecordCount(), 1);
}

// The lens batch pattern of the optics stock filter, per lens group, and
// the gallons a batch names.
TEST(PriceQueryOptions, LensBatchPatternAndGallonKeys) {
  using consPreEst::TFiltroOticas;
  // Builds a filter in the order diameter, base, addition, sphere, cylinder and eye. The measures
  // are texts with a decimal comma, as typed on the screen, and an empty one means "any".
  auto f = [](const char* diam, const char* base, const char* adicao, const char* esf, const char* cil, const char* olho) {
    TFiltroOticas r;
    r.Diametro = QString::fromUtf8(diam);
    r.Base = QString::fromUtf8(base);
    r.Adicao = QString::fromUtf8(adicao);
    r.Esferico = QString::fromUtf8(esf);
    r.Cilindrico = QString::fromUtf8(cil);
    r.Olho = QString::fromUtf8(olho);
    return r;
  };
  const struct {
    const char* grupo;
    TFiltroOticas filtro;
    const char* padrao;
  } casos[] = {
      {"A", f("65", "4,00", "2,50", "", "", ""), "6504000250%"},
      {"B", f("", "", "", "-1,25", "-0,75", ""), "__-0125075%"},
      {"B", f("", "", "", "1,25", "-0,75", "OD"), "__00125075OD"},
      {"A", f("70", "", "2,00", "", "", ""), "70____0200%"},
      {"C", f("", "", "", "", "", ""), "__________%"},
      {"X", f("", "9", "9", "", "", ""), "__00000000%"},  // an unknown group counts both as 0
  };
  // Measures are written in hundredths without a comma: 65, 4,00 and 2,50 give 65 + 0400 + 0250.
  // An empty part becomes one "_" per position, as in 70____0200. In group B the sphere keeps its
  // sign, -1,25 giving -0125 and 1,25 giving 00125, while the cylinder drops it, 075. The eye
  // closes the pattern, or "%" when none is chosen.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.padrao);
    EXPECT_EQ(consPreEst::PadraoControleLente(QLatin1String(c.grupo), c.filtro), QLatin1String(c.padrao));
  }
  // The diameter has to be a whole number, so "6,5" fails although it would do as a base. Text
  // that is no number must raise the conversion error too, and not turn into 0.
  EXPECT_THROW(consPreEst::PadraoControleLente(QStringLiteral("A"), f("6,5", "", "", "", "", "")), EConvertError);
  EXPECT_THROW(consPreEst::PadraoControleLente(QStringLiteral("A"), f("", "abc", "", "", "", "")), EConvertError);

  const consPreEst::TRegraGalao r;
  // The batch "12307" splits into the batch number 123 and the year 07. The class comes from the
  // location: 1002 gives 2, 1001 gives 1 and another location such as 5 gives 3.
  const auto k = consPreEst::ChaveGalao(r, 1, 1002, QStringLiteral("12307"));
  // The result may be empty, so it is checked with ASSERT before the members are read. Another
  // product, a blank batch or a letter among the digits give no key.
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Lote, 123);
  EXPECT_EQ(k->Ano, 7);
  EXPECT_EQ(k->Classificacao, 2);
  EXPECT_EQ(consPreEst::ChaveGalao(r, 1, 1001, QStringLiteral("00101"))->Classificacao, 1);
  EXPECT_EQ(consPreEst::ChaveGalao(r, 1, 5, QStringLiteral("00101"))->Classificacao, 3);
  EXPECT_FALSE(consPreEst::ChaveGalao(r, 2, 1002, QStringLiteral("12307")));  // another product
  EXPECT_FALSE(consPreEst::ChaveGalao(r, 1, 1002, QStringLiteral(" ")));
  EXPECT_FALSE(consPreEst::ChaveGalao(r, 1, 1002, QStringLiteral("1A307")));
  // Lines may end in either style and carry spaces; they are trimmed and blank ones dropped. One
  // empty choice is added at the end, which lets the user choose "none".
  EXPECT_EQ(consPreEst::OpcoesCombo(QStringLiteral("Piso\r\n Parede \n\n")),
            (QStringList{QStringLiteral("Piso"), QStringLiteral("Parede"), QString()}));
}

// The optics option: the "Óticas" tab prices the lens and its service in the
// optics partner's table; the lens quick filter searches with bound values;
// the lens batch filter of the stock unites the catalogue's batches that
// have no stock. A partner without an active table shows its message and
// the query opens all the same.
TEST_P(PriceQueryE2E, OpticsTabQuickFilterAndLensBatches) {
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODOTICA', 0, 'S')");
  Exec("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE, CODSERV, TIPPROD) VALUES (123, 'A', 125, 'VISAO SIMPLES')");
  Exec("INSERT INTO TOTLEN (CODPROD, GRUPOLENTE, TIPPROD) VALUES (124, 'B', 'MULTIFOCAL')");
  Exec("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (123, '6504000250OD', 65, 4, 2.5, 'OD')");
  Exec("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (123, '6504000250OE', 65, 4, 2.5, 'OE')");
  Exec("INSERT INTO TOTCON (CODPROD, CONTROLE, DIAMETRO, BASE, ADICAO, OLHO) VALUES (123, '6504000200OE', 65, 4, 2, 'OE')");
  // Of the three catalogue batches only 6504000250OD gets stock. The other two exist in the
  // catalogue alone, and the last part of the test needs that difference.
  Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, WMSBLOQUEADO, ATIVO, TIPO)"
       " VALUES (1, 123, 1, '6504000250OD', 0, 3, 0, 0, 'S', 'P')");
  // The optics option is another DV_ key held in dm, so it is loaded before the window is opened
  // again.
  dm->CarregaChavesDV();
  Reabre();
  // Partner 0 has no table: the message, and the query is open.
  EXPECT_EQ(script.script.shown.back().text, QStringLiteral("Tabela não existe ou inativa."));
  ASSERT_GE(q->pagProd->indexOf(q->tabOtica), 0);
  EXPECT_TRUE(q->popFiltroEst->isVisible());

  // The lens quick filter: upper-cased, bound (a quote is only a value).
  q->popExibirFiltrosRapidosOticas->trigger();
  EXPECT_TRUE(q->scrFiltrosRapidosOticas->isVisibleTo(q));
  // Opening the lens filter closes the standard one: the quick filters take turns, and their check
  // marks have to follow.
  EXPECT_FALSE(q->popExibirFiltrosRapidos->isChecked());
  q->looTipoProduto->setCurrentText(QStringLiteral("VISAO SIMPLES"));
  q->btnAplicarClick();
  ASSERT_EQ(q->queProduto->RecordCount(), 1);
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 123);
  q->btnLimparCamposClick();
  // The apostrophe would break a statement put together from text. Bound as a value it simply
  // matches no lens, so the list is empty and no error appears.
  q->looOlho->setCurrentText(QStringLiteral("O'D"));
  q->btnAplicarClick();
  EXPECT_EQ(q->queProduto->RecordCount(), 0);
  q->btnLimparCamposClick();
  q->looAdicao->setCurrentText(QStringLiteral("2,50"));
  q->btnAplicarClick();
  ASSERT_EQ(q->queProduto->RecordCount(), 1);

  // Partner 10 buys by table 1: lens 2.50, service 4.00.
  Exec("UPDATE TGFPAR SET CODTAB = 1 WHERE CODPARC = 10");
  q->pesParceiro->setText(QStringLiteral("10"));
  // The partner is taken over when the field is left: the name is shown and the prices change to
  // the partner's table 1, which was assigned just before.
  q->pesParceiroExit();
  EXPECT_EQ(q->labNomeParceiro->text(), QStringLiteral("PARCEIRO 10"));
  q->pagProd->setCurrentWidget(q->tabOtica);
  ASSERT_TRUE(q->queOtica->Active());
  EXPECT_DOUBLE_EQ(F(*q->queOtica, "Preco"), 2.5);
  EXPECT_DOUBLE_EQ(F(*q->queOtica, "PRECOSERV"), 4.0);
  // The lens 2.50 from product 123 plus the service 4.00 from product 125 make 6.50, and the
  // double price is 13.00.
  EXPECT_DOUBLE_EQ(F(*q->queOtica, "PrecoJunto"), 6.5);
  EXPECT_DOUBLE_EQ(F(*q->queOtica, "PrecoDobro"), 13.0);
  // There is a single stock panel, which moves to whichever of the two tabs is open. It is a child
  // of the optics tab now and back in the prices tab at the end of the test.
  EXPECT_EQ(q->pnlEstoque->parentWidget(), q->pnlOticaEstoque);
  dvtest::Foto(*q, "consulta_precos_oticas.png");

  // The lens batch filter on the stock by batch: the stocked batch of the
  // pattern and the catalogue's batch of the pattern without stock.
  q->popFiltroEst->setChecked(true);
  // The addition 2,50 chosen further up is still set, so the pattern is 6504000250%. That is why
  // the batch 6504000200OE, with the same diameter and base, is missing from the result. The rows
  // with a blank batch do not fit the pattern either.
  q->looDiametro->setCurrentText(QStringLiteral("65"));
  q->looBase->setCurrentText(QStringLiteral("4,00"));
  q->popEstParc->setChecked(false);
  q->pagProdChange();
  ASSERT_TRUE(q->queEstoque->Active());
  QStringList lotes;
  for (q->queEstoque->First(); !q->queEstoque->Eof(); q->queEstoque->Next())
    lotes << q->queEstoque->FieldByName(QStringLiteral("CONTROLE")).AsString();
  // The result joins stocked batches with those of the catalogue, so the codes are sorted before
  // comparing and the test does not depend on the order of the two parts. The batch with stock
  // must appear once, not twice.
  lotes.sort();
  EXPECT_EQ(lotes, (QStringList{QStringLiteral("6504000250OD"), QStringLiteral("6504000250OE")}));
  // A measure that is not a number stops the stock with the conversion
  // error.
  q->looBase->setCurrentText(QStringLiteral("x"));
  EXPECT_THROW(q->pagProdChange(), EConvertError);
  q->pagProd->setCurrentWidget(q->tabPrecos);
  EXPECT_EQ(q->pnlEstoque->parentWidget(), q->pnlPrecoEstoque);
}

// Location mode: the type and colouring options of the stock's own columns,
// a location that does not exist refused, "Marcar Todos" marks the rows with
// stock and "Inserir na Venda" hands each marked row over. The box option:
// the weight of the unlinked gallons a batch names. The rural producer's
// columns show the active principle.
TEST_P(PriceQueryE2E, LocationModeBoxWeightAndRuralColumns) {
  Exec("ALTER TABLE TGFEST ADD COLUMN AD_TIPO VARCHAR(20)");
  Exec("DELETE FROM TSITAB WHERE CODTABELA = 'TGFEST'");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (911, 'TGFEST', 'Estoque')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, ORDEM, OPCOESCOMBO)"
       " VALUES (911, 'AD_TIPO', 'Tipo', 20, 'M', 'N', 1, 'Piso\nParede')");
  // Marks the two existing rows of company 1. The row for location 1002 is inserted later and so
  // has no type, which keeps it out when the list is narrowed to "Piso".
  Exec("UPDATE TGFEST SET AD_TIPO = 'Piso' WHERE CODEMP = 1");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_MODOLOCAL', 0, 'S')");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_CAIXAS', 0, 'S')");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('DV_PRODRURAL', 0, 'S')");
  Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('DV_GALAOPRODUTO', 0, '123')");
  Exec("INSERT INTO TGADIG (NUDIG, TIPO, DESCRDIG) VALUES (7, 'P', 'GLIFOSATO')");
  Exec("UPDATE TGFPRO SET PRINCATIVO = '7', DOSAGEM = 1.5 WHERE CODPROD = 123");
  Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1002, 'DEPOSITO 2')");
  // Location 1002 and batch 12307 are chosen to fit the gallon rule: batch 123, year 7 and, from
  // the location, class 2. DV_GALAOPRODUTO above names product 123 as the one sold in gallons.
  Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO, WMSBLOQUEADO, ATIVO, TIPO)"
       " VALUES (1, 123, 1002, '12307', 0, 5, 0, 0, 'S', 'P')");
  // Gallons of batch 123, year 7: 10 + 5 of class 2 unlinked; one linked to
  // an order and one of another class do not count.
  Exec("INSERT INTO TGFGAL (GALAO, NUNOTA, LOTE, ANO, CLASSIFICACAO) VALUES (1, NULL, 123, 7, 2)");
  Exec("INSERT INTO TGFGAL (GALAO, NUNOTA, LOTE, ANO, CLASSIFICACAO) VALUES (2, 99, 123, 7, 2)");
  Exec("INSERT INTO TGFGAL (GALAO, NUNOTA, LOTE, ANO, CLASSIFICACAO) VALUES (3, NULL, 123, 7, 1)");
  Exec("INSERT INTO TGFIGA (GALAO, SEQUENCIA, LOTE, ANO, PESOLIQUIDO) VALUES (1, 1, 123, 7, 10)");
  Exec("INSERT INTO TGFIGA (GALAO, SEQUENCIA, LOTE, ANO, PESOLIQUIDO) VALUES (1, 2, 123, 7, 5)");
  Exec("INSERT INTO TGFIGA (GALAO, SEQUENCIA, LOTE, ANO, PESOLIQUIDO) VALUES (2, 1, 123, 7, 100)");
  Exec("INSERT INTO TGFIGA (GALAO, SEQUENCIA, LOTE, ANO, PESOLIQUIDO) VALUES (3, 1, 123, 7, 50)");
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  struct Libera {
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  dm->CarregaChavesDV();
  Reabre();
  ASSERT_TRUE(q->ModoLocal());
  QStringList tipos;
  for (int i = 0; i < q->cmbTipo->count(); ++i) tipos << q->cmbTipo->itemText(i);
  EXPECT_EQ(tipos, (QStringList{QStringLiteral("Piso"), QStringLiteral("Parede"), QString()}));
  q->pesLocal->setText(QStringLiteral("99"));
  // The code is checked when the field is left. Location 99 does not exist, and the exception
  // keeps it from being used as a filter that would silently show no stock.
  EXPECT_THROW(q->pesLocalExit(), Exception);
  q->pesLocal->setText(QStringLiteral("1002"));
  q->pesLocalExit();
  EXPECT_EQ(q->labDescrLocal->text(), QStringLiteral("DEPOSITO 2"));

  q->popEstParc->setChecked(true);
  Filtra(QString(), QStringLiteral("123"));
  EXPECT_TRUE(q->queProduto->FieldByName(QStringLiteral("DESCRPRINCATIVO")).Visible);
  EXPECT_EQ(q->queProduto->FieldByName(QStringLiteral("DESCRPRINCATIVO")).AsString(), QStringLiteral("GLIFOSATO"));
  // Only location 1002: the batch's gallons weigh 15.
  ASSERT_TRUE(q->queEstoque->Active());
  ASSERT_EQ(q->queEstoque->RecordCount(), 1);
  EXPECT_TRUE(q->queEstoque->FieldByName(QStringLiteral("PESOGALAO")).Visible);
  // Gallon 1 has two items, 10 + 5 = 15. Gallon 2 with 100 is linked to note 99 and gallon 3 with
  // 50 is of class 1, so either of them would change the figure clearly.
  EXPECT_DOUBLE_EQ(F(*q->queEstoque, "PESOGALAO"), 15.0);
  q->pesLocal->clear();
  q->cmbTipo->setCurrentText(QStringLiteral("Piso"));
  q->btnAplicarEstoqueClick();
  EXPECT_EQ(q->queEstoque->RecordCount(), 2);  // company 1, partners 10 and 11
  // The last entry is the empty choice, so this takes the type filter off again. With the location
  // cleared as well, the four rows of the common data and batch 12307 appear: 5.
  q->cmbTipo->setCurrentIndex(q->cmbTipo->count() - 1);
  q->btnAplicarEstoqueClick();
  ASSERT_EQ(q->queEstoque->RecordCount(), 5);
  q->btnMarcarTodosClick();
  // The rows with 36, 12, 24 and 5 are marked. The fifth, partner 11 in company 2, has a stock of
  // 0 and nothing to hand over.
  EXPECT_EQ(q->LinhasMarcadas().size(), 4);  // the row without stock is left

  TelaNota tela(*q);
  q->FormDestino = &tela;
  q->btnInserirVendaClick();
  // One message per marked row, each sent while the query stands on that row's values. The
  // collected batches therefore include 12307, whatever position it has among the four.
  EXPECT_EQ(tela.vezes, 4);
  EXPECT_EQ(tela.mensagem, ui::MSG_ESCOLHE_PRODUTO_ESTOQUE);
  EXPECT_TRUE(tela.controles.contains(QStringLiteral("12307")));
  // Without marks the current row goes.
  q->btnDesmarcarTodosClick();
  // The counter is set back so that the next check sees only the second hand-over. With no marks,
  // the row under the cursor counts as the choice and exactly one message goes out.
  tela.vezes = 0;
  q->btnInserirVendaClick();
  EXPECT_EQ(tela.vezes, 1);
  dvtest::Foto(*q, "consulta_precos_modo_local.png");
}

// Runs each PriceQueryE2E test once per engine from TestEngines, with the engine in the test's
// name. The plain TEST on lens patterns and gallons needs no database and runs only once.
INSTANTIATE_TEST_SUITE_P(Motores, PriceQueryE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace

#include "frmConsPreEst_test.moc"
