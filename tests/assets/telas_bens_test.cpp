// The screens of fixed assets and production, reached from the main
// window's menu (or, for the asset dialogs, from the service the note items
// call) and driven without a person: the asset card with its filters, the
// asset dialogs of a purchase and a write-off, the raw-material summary and
// its stand-alone form.
#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QFileInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include "assets/fixed/forms/frmBensDaNota.h"
#include "assets/fixed/forms/frmFichaPatrimonial.h"
#include "base/componentes/TovGrade.h"
#include "base/componentes/corTituloOrdem.h"
#include "base/frmFiltros.h"
#include "base/TovQuery.h"
#include "platform/db/GridModel.h"
#include "assets/production/forms/frmResumoMatPrima.h"
#include "base/forms/frmPrincipal.h"
#include "base/report/arquivoLayout.h"
#include "base/report/designer.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "base/servicos/BensDaNota.h"
#include "base/servicos/IFrmResMatPrima.h"
#include "base/security/modeloMenu.h"
#include "platform/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Fotos.h"

namespace telas_bens_test {

// Base of the screen tests: it registers the screens in a menu model of its own, so a test can
// hand that model to a main window and open a screen as a user would. Tests that need no menu
// build the forms directly.
class AssetsScreens : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    RegistraTelasBens(modelo);
    RegistraTelasProducao(modelo);
    bens::RegistraRotinasBens();
  }
  // The registrations are reached through free and static functions, not through the fixture, so
  // they are taken back here; otherwise they would still stand when the next test starts. The base
  // is torn down last, the reverse of SetUp.
  void TearDown() override {
    for (const char* c : {"TfrmFichaPatrimonial", "TfrmMPPorProducao"}) ui::RemoveClasse(QString::fromLatin1(c));
    RegistroBensDaNota::Registra({});
    RegistroFrmResMatPrima::Registra({});
    MotorNotasTest::TearDown();
  }
  // Finds the menu entry by the class name in its NomeClasse property, triggers it, lets pending
  // events run and returns the content of the active MDI window. The result is null when no entry
  // has that class or no window became active, so callers check the cast before use.
  QWidget* AbreDoMenu(TfrmPrincipal& principal, const QString& classe) {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == classe) {
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
        return sub ? sub->widget() : nullptr;
      }
    return nullptr;
  }
  // Three assets of product 45, bought on note 100. EMP-003 is written off afterwards, and EMP-001
  // alone has a balance row, with 850 depreciated. Tests count on these differences: two assets in
  // the default list, three with the written-off one.
  void Bens() {
    Produto(45, {{"USOPROD", "I"}, {"DESCRPROD", "EMPILHADEIRA"}});
    for (const char* c : {"EMP-001", "EMP-002", "EMP-003"})
      Insere(QStringLiteral("TCIBEM"), {{"CODPROD", 45}, {"CODBEM", c}, {"VLRAQUISICAO", 85000}, {"VLRDEP", 85000},
                                        {"NUNOTA", 100}, {"NUMNOTA", 1520}, {"DTCOMPRA", Dt(2024, 3, 15)},
                                        {"NUMCONTRATO", 0}, {"DESCRABREV", "EMPILHADEIRA ELETRICA"}});
    Exec(QStringLiteral("UPDATE TCIBEM SET DTBAIXA = '2024-06-01', NUNOTABAIXA = 130 WHERE CODBEM = 'EMP-003'"));
    Insere(QStringLiteral("TCISAL"), {{"CODPROD", 45}, {"CODBEM", "EMP-001"}, {"REFERENCIA", Dt(2024, 4, 1)},
                                      {"SALDO", 85000}, {"TOTALDEP", 850}});
  }
  TModeloMenu modelo;
};

// The text of a cell of the card's list, by field name.
QString Celula(TfrmFichaProduto& f, int linha, const char* campo) {
  for (int c = 0; c < f.gridBens->Modelo()->columnCount(); ++c)
    if (f.gridBens->CampoDaColuna(c)->FieldName() == QLatin1String(campo))
      return f.gridBens->TextoCelula(f.gridBens->Modelo()->index(linha, c));
  // A text no real cell is expected to hold, so a column that is not in the list fails the
  // comparison instead of passing for an empty cell.
  return QStringLiteral("<sem coluna>");
}
// Gives the model's column, which is the header's logical index and stays the same when the user
// drags columns. The result is -1 when the field is not shown, and a test relies on that to see a
// column gone.
int Coluna(TfrmFichaProduto& f, const char* campo) {
  for (int c = 0; c < f.gridBens->Modelo()->columnCount(); ++c)
    if (f.gridBens->CampoDaColuna(c)->FieldName() == QLatin1String(campo)) return c;
  return -1;
}

TEST_P(AssetsScreens, FichaPatrimonialPeloMenu) {
  Bens();
  EXPECT_EQ(modelo.ClassesDoCodigo(24104), QStringList{QStringLiteral("TFRMFICHAPATRIMONIAL")});
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* ficha = qobject_cast<TfrmFichaPatrimonial*>(AbreDoMenu(principal, QStringLiteral("TfrmFichaPatrimonial")));
  ASSERT_NE(ficha, nullptr);
  EXPECT_EQ(ficha->windowTitle(), QStringLiteral("Ficha Patrimonial"));
  // Assets not written off, then the written-off one too.
  EXPECT_EQ(ficha->Ficha->queBens->RecordCount(), 2);
  EXPECT_EQ(ficha->Ficha->labQtdBens->text(), QStringLiteral("Qtd de Bens: 2"));
  // The value comes from the TCISAL row of EMP-001, so this also fixes EMP-001 as the first row of
  // the list.
  EXPECT_EQ(Celula(*ficha->Ficha, 0, "TOTALDEPRECIADO"), QStringLiteral("850,00"));
  EXPECT_EQ(ficha->Ficha->labEstado->text(), QStringLiteral("Em Estoque"));
  // Ticking the box is followed by the button's handler, which reads the list again; EMP-003 then
  // makes it three.
  ficha->Ficha->chkBaixado->setChecked(true);
  ficha->Ficha->btnAplicarClick();
  EXPECT_EQ(ficha->Ficha->queBens->RecordCount(), 3);
  dvtest::Foto(principal, "ficha_patrimonial.png");
  // A quote in the search is a code like any other; a product that is no
  // number is refused.
  ficha->Ficha->pesBens->setText(QStringLiteral("EMP-001' OR '1' = '1"));
  ficha->Ficha->btnAplicarClick();
  // No row means the whole text was compared as one code. Had the quote closed the SQL string, the
  // OR would have been true for every asset.
  EXPECT_EQ(ficha->Ficha->queBens->RecordCount(), 0);
  ficha->Ficha->pesBens->setText(QStringLiteral("EMP-002"));
  ficha->Ficha->btnAplicarClick();
  EXPECT_EQ(ficha->Ficha->queBens->RecordCount(), 1);
  ficha->Ficha->pesProduto->setText(QStringLiteral("45 OR 1=1"));
  EXPECT_THROW(ficha->Ficha->btnAplicarClick(), Exception);
}

// The card keeps the user's states and filters, and exports what it lists.
TEST_P(AssetsScreens, FichaGuardaPreferenciasEExporta) {
  Bens();
  {
    // The inner block ends this form's life before the next one is built, so whatever the second
    // form shows must have been stored by the first.
    TfrmFichaPatrimonial f;
    f.Ficha->chkEstoque->setChecked(false);
    f.Ficha->chkBaixado->setChecked(true);
    f.Ficha->pesContrato->setText(QStringLiteral("7"));
    f.Ficha->popExibirDepartamento->setChecked(false);
    // The user moves the product's description to the front.
    f.Prepara(0);
    // moveSection takes visual positions, while Coluna gives a logical one. Here both are the same
    // as long as no section has been moved before.
    f.Ficha->gridBens->horizontalHeader()->moveSection(Coluna(*f.Ficha, "DESCRPROD"), 0);
  }
  TfrmFichaPatrimonial g;
  // Checked before Prepara: the department option is already back when the form has been
  // constructed.
  EXPECT_FALSE(g.Ficha->popExibirDepartamento->isChecked());
  g.Prepara(0);
  // logicalIndex(0) turns the first visible position into the model's column, which is needed now
  // that the two orders differ.
  EXPECT_EQ(g.Ficha->gridBens->CampoDaColuna(g.Ficha->gridBens->horizontalHeader()->logicalIndex(0))->FieldName(),
            QStringLiteral("DESCRPROD"));
  EXPECT_FALSE(g.Ficha->chkEstoque->isChecked());
  EXPECT_TRUE(g.Ficha->chkBaixado->isChecked());
  EXPECT_EQ(g.Ficha->pesContrato->text(), QStringLiteral("7"));
  // The remembered contract 7 would leave out the test's assets, whose contract is 0, so it is
  // cleared. With the stock state ticked again and the written-off state still ticked from the
  // stored preferences, product 45 lists all three.
  g.Ficha->pesContrato->clear();
  g.Ficha->chkEstoque->setChecked(true);
  g.Prepara(45);
  ASSERT_EQ(g.Ficha->queBens->RecordCount(), 3);
  // The directory and its content are deleted when this object goes out of scope, so it has to
  // outlive the check on the file.
  QTemporaryDir pasta;
  const QString arquivo = pasta.filePath(QStringLiteral("bens.xls"));
  // The answer to the file dialog is queued before the export asks for it; pushed later, it would
  // find the question already raised.
  script.script.Push(1, arquivo);
  g.Ficha->popExpExcellClick();
  EXPECT_TRUE(QFileInfo::exists(arquivo));
}

// The card's department option and the user's filter on it, sorting by a
// title, the row colours, the search box's keys, several rows sent and the
// panel of who holds the asset.
TEST_P(AssetsScreens, FichaDepartamentoOrdemESelecao) {
  Bens();
  Insere(QStringLiteral("TFPDEP"), {{"CODDEP", 5}, {"DESCRDEP", "OFICINA"}});
  Insere(QStringLiteral("TCILOC"), {{"CODPROD", 45}, {"CODBEM", "EMP-001"}, {"DTENTRADA", Dt(2024, 3, 15)}, {"CODUSU", 0},
                                    {"CODEMP", 1}, {"CODDEPTO", 5}, {"NUNOTA", 100}, {"SEQUENCIA", 1}});
  Insere(QStringLiteral("TGFPAR"), {{"CODPARC", 77}, {"NOMEPARC", "CONSTRUTORA ALFA"}, {"RAZAOSOCIAL", "ALFA LTDA"}});
  Insere(QStringLiteral("TCSCON"), {{"NUMCONTRATO", 12}, {"CODPARC", 77}});
  // Contract 12 belongs to partner 77, which is what makes EMP-002 show as rented and names its
  // holder.
  Exec(QStringLiteral("UPDATE TCIBEM SET NUMCONTRATO = 12 WHERE CODBEM = 'EMP-002'"));
  // This parameter's text becomes the title of the EQUIPAMENTO column, as the header check further
  // down expects.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'Máquina' WHERE CHAVE = 'DESCREQUIPAMP' AND CODUSU = 0"));
  // The purchase note's item carries EMP-001 into location 3.
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  Nota(100, 10, QStringLiteral("C"));
  Item(100, 1, 45, 1, 85000, {{"CODLOCALORIG", 3}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 3}, {"DESCRLOCAL", "DEPOSITO 3"}});
  // Links EMP-001 to item 1 of note 100. Through this row the card reaches the item's
  // CODLOCALORIG, 3, and from there the location's description.
  Insere(QStringLiteral("TCIIBE"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"CODPROD", 45}, {"CODBEM", "EMP-001"}, {"ORDEM", 1}});
  TfrmFichaPatrimonial f;
  // The rented state is ticked so that EMP-002 is listed along with EMP-001, which is in stock.
  // EMP-003 stays out as written off.
  f.Ficha->chkLocado->setChecked(true);
  f.Prepara(45);
  TfrmFichaProduto& c = *f.Ficha;
  ASSERT_EQ(c.queBens->RecordCount(), 2);
  EXPECT_EQ(Celula(c, 0, "DESCRDEP"), QStringLiteral("OFICINA"));
  // The holder is shown by RAZAOSOCIAL, not by NOMEPARC, which is why the partner was given two
  // different names.
  EXPECT_EQ(Celula(c, 1, "POSSUIDOR"), QStringLiteral("ALFA LTDA"));
  EXPECT_EQ(c.queBens->FieldByName(QStringLiteral("CODLOCAL")).AsInteger(), 3);
  EXPECT_EQ(Celula(c, 0, "DESCRLOCAL"), QStringLiteral("DEPOSITO 3"));
  EXPECT_EQ(c.gridBens->Modelo()->headerData(Coluna(c, "EQUIPAMENTO"), Qt::Horizontal).toString(), QStringLiteral("Máquina"));
  // In stock blue, rented red.
  const auto cor = [&](int linha) {
    // Any column of the row would serve a row colour; the first is read, through the same role the
    // view uses to paint text.
    return c.gridBens->Modelo()->data(c.gridBens->Modelo()->index(linha, 0), Qt::ForegroundRole).value<QColor>();
  };
  EXPECT_EQ(cor(0), QColor(Qt::blue));
  EXPECT_EQ(cor(1), QColor(Qt::red));
  // A saved filter on the department: applied with the option, refused
  // without it.
  c.Filtros->InicializaTexto(QStringLiteral("PBENF0000"), QStringLiteral("Filtros p/ Seleção"),
                             QStringLiteral("( :Departamento: = 5)"), c.btnFiltrar);
  c.btnAplicarClick();
  // Of the two assets listed, EMP-001 is the one with a TCILOC row in department 5.
  ASSERT_EQ(c.queBens->RecordCount(), 1);
  EXPECT_EQ(Celula(c, 0, "CODBEM"), QStringLiteral("EMP-001"));
  // The option's handler is called right after the mark is changed, and it refuses because the
  // saved filter still uses the department.
  c.popExibirDepartamento->setChecked(false);
  try {
    c.popExibirDepartamentoClick();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Para usar \"Departamento\" no filtro, a opção \"Exibir Departamento\" do botão "
                                          "direito deve estar marcada."));
  }
  // The filter is emptied first; with it gone the list can be read without the department, and the
  // CODDEPTO column disappears.
  c.Filtros->InicializaTexto(QStringLiteral("PBENF0000"), QStringLiteral("Filtros p/ Seleção"), QString(), c.btnFiltrar);
  c.btnAplicarClick();
  EXPECT_EQ(Coluna(c, "CODDEPTO"), -1);
  // Sorting: the depreciation balance is refused; the code again reverses.
  try {
    c.gridBensTitleButtonClick(Coluna(c, "SALDOADEPRECIAR"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Impossível ordenar por este campo !"));
  }
  // The list starts in ascending order of CODBEM, so one click on that same title is enough to
  // turn it to descending.
  c.gridBensTitleButtonClick(Coluna(c, "CODBEM"));
  EXPECT_EQ(c.Ordem, QStringLiteral("CODBEM Desc"));
  // The cast is unchecked: it holds as long as the grid's header has a TCorTituloOrdem as its
  // style. If the header gets another style, this line must change with it.
  const auto* cores = static_cast<const TCorTituloOrdem*>(c.gridBens->horizontalHeader()->style());
  // Cor answers 0 for the column sorted in descending order and -1 for one that takes no part in
  // the sort. The summary's test further down sees 1 for ascending.
  EXPECT_EQ(cores->Cor(Coluna(c, "CODBEM")), 0);
  EXPECT_EQ(cores->Cor(Coluna(c, "CODPROD")), -1);
  EXPECT_EQ(Celula(c, 0, "CODBEM"), QStringLiteral("EMP-002"));
  // The search box's keys move the list; the panel follows the asset.
  EXPECT_EQ(c.labResponsavel->isVisibleTo(&c), true);
  // After the reversal EMP-002 is the first and current row, so the panel shows the rented asset;
  // moving to row 2 brings EMP-001, in stock.
  EXPECT_EQ(c.labEstado->text(), QStringLiteral("Locado"));
  EXPECT_TRUE(c.pesBensKeyDown(Qt::Key_PageDown));
  EXPECT_EQ(c.queBens->RecNo(), 2);
  EXPECT_EQ(c.labEstado->text(), QStringLiteral("Em Estoque"));
  EXPECT_TRUE(c.pesBensKeyDown(Qt::Key_Up));
  EXPECT_EQ(c.queBens->RecNo(), 1);
  // The handler returns true for the keys it used to move the list. A letter gets false, so it can
  // still be typed in the search box.
  EXPECT_FALSE(c.pesBensKeyDown(Qt::Key_A));
  // Without several lines the current row is sent; with them the rows
  // selected.
  c.btnEnviarSelecClick();
  EXPECT_EQ(f.Selecao, QStringList{QStringLiteral("EMP-002")});
  c.popSelecVarias->setChecked(true);
  c.popSelecVariasClick();
  // Both rows are added to the selection with Select; an ordinary selection of row 1 would replace
  // row 0 and one code would be sent.
  for (int linha : {0, 1})
    c.gridBens->selectionModel()->select(c.gridBens->Modelo()->index(linha, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  c.btnEnviarSelecClick();
  EXPECT_EQ(f.Selecao.size(), 2);
  f.show();
  dvtest::Foto(f.grab(), QStringLiteral("ficha_patrimonial_selecao.png"));
}

// Goes through one purchase and one write-off in sequence, and the steps depend on each other: the
// codes stored by the purchase dialog are later expected in the card that the write-off dialog
// opens.
TEST_P(AssetsScreens, DialogosDeBensDaNota) {
  Bens();
  TOP(10, QStringLiteral("C"), {{"ATUALBEM", "C"}});
  TOP(42, QStringLiteral("V"), {{"ATUALBEM", "B"}});
  Nota(200, 10, QStringLiteral("C"), {{"DTENTSAI", Dt(2024, 8, 1)}, {"VLRNOTA", 2000}});
  Item(200, 1, 45, 2, 1000, {{"USOPROD", "I"}});
  Nota(300, 42, QStringLiteral("V"), {{"DTENTSAI", Dt(2024, 8, 2)}});
  Item(300, 1, 45, 1, 1000, {{"USOPROD", "I"}});
  RegistraJanelasBensDaNota();
  // Two attributes describe the product's assets. MARCA has a list, its choices separated by line
  // breaks, and gets a combo box; CHASSI has none and gets a line edit. The casts below rely on
  // that difference.
  Insere(QStringLiteral("TCIEST"), {{"CODPROD", 45}, {"TITULO", "MARCA"}, {"TIPO", "M"}, {"ORDEM", 1}, {"TAMANHO", 20},
                                    {"LISTA", "TOYOTA\r\nHYSTER"}});
  Insere(QStringLiteral("TCIEST"), {{"CODPROD", 45}, {"TITULO", "CHASSI"}, {"TIPO", "M"}, {"ORDEM", 2}, {"TAMANHO", 20}});

  TfrmBensDaNotaCompra compra;
  // The arguments are the note, the item's sequence, its quantity and its product, matching item 1
  // of note 200 with 2 units.
  compra.Abre(200, 1, 2, 45);
  qobject_cast<QComboBox*>(compra.Atributo(QStringLiteral("MARCA")))->setCurrentText(QStringLiteral("HYSTER"));
  qobject_cast<QLineEdit*>(compra.Atributo(QStringLiteral("CHASSI")))->setText(QStringLiteral("H50FT-123"));
  compra.ediDescrAbrev->setText(QStringLiteral("EMPILHADEIRA HYSTER"));
  compra.IncluiCodigo(QStringLiteral("NOVO-01"));
  // The code is already in the dialog's own list, though nothing has been written to the database
  // yet, and the repetition is refused.
  EXPECT_THROW(compra.IncluiCodigo(QStringLiteral("NOVO-01")), Exception);
  compra.show();
  dvtest::Foto(compra.grab(), QStringLiteral("bens_da_nota_compra.png"));
  // OK asks a question at this point, so the Yes is queued before the handler runs.
  script.script.Push(ui::mrYes);
  compra.btnOKClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TCIBEM WHERE NUNOTA = 200")).toInt(), 1);
  // The attributes are stored as one text, a TITULO=value line for each, in the order given by
  // ORDEM.
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRBEM FROM TCIBEM WHERE CODBEM = 'NOVO-01'")).toString(),
            QStringLiteral("MARCA=HYSTER\r\nCHASSI=H50FT-123"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRABREV FROM TCIBEM WHERE CODBEM = 'NOVO-01'")).toString(),
            QStringLiteral("EMPILHADEIRA HYSTER"));
  // Only the first equals sign separates title from value, so a value may contain one:
  // "CHASSI=A=B" gives "A=B".
  EXPECT_EQ(bens::CarregaCamposDoTexto(QStringLiteral("MARCA=HYSTER\r\nCHASSI=A=B")).value(QStringLiteral("CHASSI")),
            QStringLiteral("A=B"));
  // A stored asset's description: choosing its row shows it, "Alterar" and
  // OK write it; an asset of another item is not this dialog's to change.
  compra.Abre(200, 1, 2, 45);
  compra.griBem->setCurrentCell(0, 0);
  // The edit is looked up again after Abre instead of keeping a pointer from the first opening,
  // whose attribute controls may not be the same objects.
  auto* chassi = qobject_cast<QLineEdit*>(compra.Atributo(QStringLiteral("CHASSI")));
  EXPECT_EQ(chassi->text(), QStringLiteral("H50FT-123"));
  EXPECT_EQ(compra.ediDescrAbrev->text(), QStringLiteral("EMPILHADEIRA HYSTER"));
  chassi->setText(QStringLiteral("H50FT-999"));
  compra.ediDescrAbrev->setText(QStringLiteral("HYSTER H50"));
  // The typed values first go into the current row of the dialog and reach the table when OK is
  // confirmed, hence two calls.
  compra.AlteraLinhaAtual();
  script.script.Push(ui::mrYes);
  compra.btnOKClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRBEM FROM TCIBEM WHERE CODBEM = 'NOVO-01'")).toString(),
            QStringLiteral("MARCA=HYSTER\r\nCHASSI=H50FT-999"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRABREV FROM TCIBEM WHERE CODBEM = 'NOVO-01'")).toString(),
            QStringLiteral("HYSTER H50"));
  // EMP-001 came in on note 100, so a change asked through item 1 of note 200 throws, and the next
  // check sees its description as it was.
  EXPECT_THROW(bens::TBensNotaMotor(DmTSI()).AlteraDescricoesBens(200, 1, 45, {bens::NovoBem{QStringLiteral("EMP-001"), {}, {}, 0}}),
               Exception);
  EXPECT_EQ(Valor(QStringLiteral("SELECT DESCRABREV FROM TCIBEM WHERE CODBEM = 'EMP-001'")).toString(),
            QStringLiteral("EMPILHADEIRA ELETRICA"));
  // NOVO-01 already fills one of the two units, so the generation adds a single asset. It is
  // numbered by its place, LOTE-0002, not LOTE-0001. No OK follows, yet the card opened later
  // lists that code, so generating already stores it.
  compra.Abre(200, 1, 2, 45);
  compra.popGerarBensAutClick(bens::TBensNotaMotor::Numeracao::InicialSequencia, QStringLiteral("LOTE"), 0);
  EXPECT_EQ(compra.QtdeBens(), 2);
  EXPECT_EQ(compra.UltimoProgresso, 2);
  EXPECT_EQ(compra.griBem->item(1, 0)->text(), QStringLiteral("LOTE-0002"));

  TfrmBensDaNotaBaixa baixa;
  baixa.Abre(300, 1, 1, 45);
  EXPECT_EQ(baixa.labTitulo->text(), QStringLiteral("Baixa de Bens - Produto: 45"));
  try {
    // EMP-003 was written off in the setup, and the message names both the asset and the product.
    baixa.IncluiCodigo(QStringLiteral("EMP-003"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O Bem EMP-003 não está disponível para o produto 45"));
  }
  // "..." opens the card of the item's product; of the rows sent, the asset
  // already written off is not taken.
  QStringList listados;
  // pesCodBemClick opens the card modally and does not return until it closes, so the steps in the
  // card are queued beforehand and run inside the dialog's own event loop. Capturing by reference
  // works because that call keeps this scope alive.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TfrmFichaPatrimonial*>(QApplication::activeModalWidget());
    // If another window is active the steps are skipped and listados stays empty, which the
    // comparison after the call reports.
    if (!f) return;
    TfrmFichaProduto& c = *f->Ficha;
    c.chkBaixado->setChecked(true);
    c.btnAplicarClick();
    for (int l = 0; l < c.queBens->RecordCount(); ++l) listados << Celula(c, l, "CODBEM");
    c.popSelecVarias->setChecked(true);
    c.popSelecVariasClick();
    // Rows 0 and 2 are EMP-001 and EMP-003 in the order listed, one asset that can be written off
    // and one that already was.
    for (int linha : {0, 2})
      c.gridBens->selectionModel()->select(c.gridBens->Modelo()->index(linha, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A real click goes through the button's signal and lets the modal card end; without it
    // pesCodBemClick would keep waiting.
    c.btnEnviarSelec->click();
  });
  baixa.pesCodBemClick();
  EXPECT_EQ(listados, (QStringList{"EMP-001", "EMP-002", "EMP-003", "LOTE-0002", "NOVO-01"}));
  ASSERT_EQ(baixa.QtdeBens(), 1);
  EXPECT_EQ(baixa.griBem->item(0, 0)->text(), QStringLiteral("EMP-001"));
  baixa.show();
  dvtest::Foto(baixa.grab(), QStringLiteral("bens_da_nota_baixa.png"));
  baixa.btnOKClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTABAIXA FROM TCIBEM WHERE CODBEM = 'EMP-001'")).toInt(), 300);

  TFrmObtemTipNumeracaoBem numeracao(bens::TBensNotaMotor::IniciaisPropostas(200, 45));
  // The proposal starts as a plain sequence. With radInicial it becomes the note in eight digits
  // and the product in six: 200 and 45 give "00000200-000045".
  EXPECT_EQ(numeracao.ediNumInicial->text(), QStringLiteral("0000001"));
  numeracao.radInicial->setChecked(true);
  EXPECT_EQ(numeracao.ediNumInicial->text(), QStringLiteral("00000200-000045"));
  numeracao.show();
  dvtest::Foto(numeracao.grab(), QStringLiteral("bens_numeracao.png"));
  // An initial code with a line break in it is refused when OK is pressed.
  numeracao.ediNumInicial->setText(QStringLiteral("A\nB"));
  EXPECT_THROW(numeracao.btnOKClick(), Exception);
}

// A transfer out under a contract of a metered product: the panel
// "Medição" takes the initial reading of each asset added.
TEST_P(AssetsScreens, PainelDeMedicaoNaTransferencia) {
  Bens();
  // The panel needs a metered product, and this note also carries contract 12 under an operation
  // with INFCONTRATO set.
  Exec(QStringLiteral("UPDATE TGFPRO SET TEMMEDICAO = 'S' WHERE CODPROD = 45"));
  TOP(40, QStringLiteral("T"), {{"ATUALBEM", "T"}, {"INFCONTRATO", "S"}});
  Nota(400, 40, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 9, 2)}, {"DTNEG", Dt(2024, 9, 2)}, {"NUMCONTRATO", 12}});
  Item(400, 1, 45, 1, 0, {{"USOPROD", "I"}});
  TfrmBensDaNotaTransfSaida saida;
  saida.Abre(400, 1, 1, 45);
  // The window has not been shown yet, so isVisible would be false whatever the panel's state;
  // isVisibleTo asks whether it would appear with its parent.
  EXPECT_TRUE(saida.grpMedicao->isVisibleTo(&saida));
  try {
    saida.IncluiCodigo(QStringLiteral("EMP-002"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Campo \"Horímetro Inicial\" deve ser informado."));
  }
  // Figures are typed in the Brazilian way, point for thousands and comma for decimals, so this is
  // 1250.5.
  saida.ediMedInicio->setText(QStringLiteral("1.250,5"));
  saida.ediPrecoMedicao->setText(QStringLiteral("0"));
  saida.ediMinMensal->setText(QStringLiteral("100"));
  saida.ediMaxDia->setText(QStringLiteral("10"));
  // The reading is now filled in but the price is zero, and the asset is still refused. Changing
  // just the price to 35,00 lets the same call pass.
  EXPECT_THROW(saida.IncluiCodigo(QStringLiteral("EMP-002")), Exception);
  saida.ediPrecoMedicao->setText(QStringLiteral("35,00"));
  saida.IncluiCodigo(QStringLiteral("EMP-002"));
  // The reading recorded shows read-only; another code opens empty figures.
  EXPECT_TRUE(saida.ediMedInicio->isReadOnly());
  EXPECT_EQ(saida.ediMedInicio->text(), QStringLiteral("1.250,50"));
  // EMP-001 has no reading in this dialog, so its figures open empty and editable. Going back to
  // EMP-002 afterwards must not lose the reading recorded for it, as the value stored after OK
  // proves.
  saida.SincronizaMedicao(QLatin1Char('I'), QStringLiteral("EMP-001"));
  EXPECT_FALSE(saida.ediMedInicio->isReadOnly());
  EXPECT_TRUE(saida.ediMedInicio->text().isEmpty());
  saida.SincronizaMedicao(QLatin1Char('S'), QStringLiteral("EMP-002"));
  saida.show();
  dvtest::Foto(saida.grab(), QStringLiteral("bens_da_nota_transferencia_medicao.png"));
  saida.btnOKClick();
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT MEDINICIO FROM TCSBME WHERE CODBEM = 'EMP-002' AND NUMCONTRATO = 12")).toDouble(),
                   1250.5);
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUNOTASAIDA FROM TCIBEM WHERE CODBEM = 'EMP-002'")).toInt(), 400);

  // Opened again, the asset's row shows the reading of the note's day,
  // read-only.
  TfrmBensDaNotaTransfSaida denovo;
  // A new form on the same note has nothing in memory, so the figures it shows were read from the
  // database.
  denovo.Abre(400, 1, 1, 45);
  EXPECT_EQ(denovo.ediMedInicio->text(), QStringLiteral("1.250,50"));
  EXPECT_EQ(denovo.ediPrecoMedicao->text(), QStringLiteral("35,00"));
  EXPECT_TRUE(denovo.ediMedInicio->isReadOnly());
  EXPECT_TRUE(denovo.ediMedFim->isReadOnly());

  // The return opens the final reading of the asset's latest reading under
  // the contract (not the older one of August).
  Insere(QStringLiteral("TCSBME"), {{"CODPROD", 45}, {"CODBEM", "EMP-002"}, {"NUMCONTRATO", 12}, {"DTINICIO", Dt(2024, 8, 1)},
                                    {"REFERENCIA", Dt(2024, 8, 1)}, {"MEDINICIO", 900}, {"MEDFIM", 1000},
                                    {"PRECOMEDICAO", 30}, {"MINMENSAL", 0}, {"MAXDIA", 0}});
  TOP(41, QStringLiteral("T"), {{"ATUALBEM", "D"}, {"INFCONTRATO", "S"}});
  Nota(410, 41, QStringLiteral("T"), {{"DTENTSAI", Dt(2024, 10, 1)}, {"DTNEG", Dt(2024, 10, 1)}, {"NUMCONTRATO", 12}});
  Item(410, 1, 45, 1, 0, {{"USOPROD", "I"}});
  TfrmBensDaNotaTransfDevol volta;
  volta.Abre(410, 1, 1, 45);
  // Before an asset is chosen there is no reading to close, so the final figure cannot be typed.
  EXPECT_TRUE(volta.ediMedFim->isReadOnly());
  volta.ediCodBem->setText(QStringLiteral("EMP-002"));
  EXPECT_TRUE(volta.SincronizaMedicao(QLatin1Char('I'), QStringLiteral("EMP-002")));
  // Mode A works on the reading that exists: the final figure is later found in the row that
  // already held the initial one.
  EXPECT_EQ(volta.ModoMedicao(), QLatin1Char('A'));
  // The September reading, 1250.5, is chosen over the August one, which began at 900. The initial
  // figure is locked and the final one opens.
  EXPECT_EQ(volta.ediMedInicio->text(), QStringLiteral("1.250,50"));
  EXPECT_TRUE(volta.ediMedInicio->isReadOnly());
  EXPECT_FALSE(volta.ediMedFim->isReadOnly());
  // EMP-001 has no reading under contract 12, so the call answers false and locks the final figure
  // again. Returning to EMP-002 reopens it before the value is typed.
  EXPECT_FALSE(volta.SincronizaMedicao(QLatin1Char('I'), QStringLiteral("EMP-001")));
  EXPECT_TRUE(volta.ediMedFim->isReadOnly());
  volta.SincronizaMedicao(QLatin1Char('I'), QStringLiteral("EMP-002"));
  // The point separates thousands here too: this is 1300, not 1.3.
  volta.ediMedFim->setText(QStringLiteral("1.300"));
  volta.IncluiCodigo(QStringLiteral("EMP-002"));
  volta.show();
  dvtest::Foto(volta.grab(), QStringLiteral("bens_da_nota_retorno_medicao.png"));
  volta.btnOKClick();
  // MEDINICIO tells the two readings apart, 1250.5 against 900. The first must receive 1300 and
  // the second must keep its 1000.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(MEDFIM AS INTEGER) FROM TCSBME WHERE CODBEM = 'EMP-002' AND MEDINICIO > 1000")).toInt(),
            1300);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(MEDFIM AS INTEGER) FROM TCSBME WHERE CODBEM = 'EMP-002' AND MEDINICIO = 900")).toInt(),
            1000);
}

TEST_P(AssetsScreens, ResumoDaMateriaPrimaPeloMenu) {
  Produto(7);
  Produto(8, {{"DECQTD", 0}, {"REFERENCIA", "MP-8"}, {"DESCRPROD", "POLIOL"}});
  TOP(90, QStringLiteral("F"), {{"ALTNFCONF", "S"}});
  Nota(900, 90, QStringLiteral("F"));
  Item(900, 1, 7, 10, 0);
  int seq = 1;
  for (int q : {2, 3, 5}) {
    Item(900, ++seq, 8, q, 1.5, {{"USOPROD", "M"}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 900}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 900}, {"SEQUENCIAORIG", 1}});
  }
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  auto* mp = qobject_cast<TfrmMPPorProducao*>(AbreDoMenu(principal, QStringLiteral("TfrmMPPorProducao")));
  ASSERT_NE(mp, nullptr);
  EXPECT_EQ(mp->windowTitle(), QStringLiteral("Matéria Prima por produção"));
  try {
    // With no production typed the handler throws before there is anything to list.
    mp->btnAplicarClick();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Informe uma produção."));
  }
  mp->ediProducao->setText(QStringLiteral("900"));
  mp->btnAplicarClick();
  ASSERT_EQ(mp->queGri->rowCount(), 1);
  // Column 8 holds the quantity spent, the sum of the three rows; column 5, changed next, holds
  // the corrected quantity.
  EXPECT_EQ(mp->queGri->item(0, 8)->text(), QStringLiteral("10"));
  // Setting the item's text emits the table's change signal, as an edit by the user would, and so
  // the form enables the confirmation.
  mp->queGri->item(0, 5)->setText(QStringLiteral("12"));
  EXPECT_TRUE(mp->btnConfirma->isEnabled());
  dvtest::Foto(principal, "materia_prima_por_producao.png");
  mp->btnConfirmaClick();
  // Row 4 had 5 of 10, so it gets half of the corrected 12.
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 900 AND SEQUENCIA = 4")).toInt(), 6);
  // A planned 12 with 10 % allowed: 14 is asked about and No keeps 12; 13
  // passes without a question.
  Exec(QStringLiteral("UPDATE TGFITE SET QTDCONFERIDA = QTDNEG, QTDENTREGUE = 10 WHERE NUNOTA = 900 AND CODPROD = 8"));
  // The list is read again to bring in the planned quantities. They add up to 12, and 10 % more
  // allows 13.2, which puts 14 outside and 13 inside.
  mp->btnAplicarClick();
  const size_t perguntas = script.script.shown.size();
  // The question appears during setText itself, so the No has to be queued before the cell is
  // changed.
  script.script.Push(ui::mrNo);
  mp->queGri->item(0, 5)->setText(QStringLiteral("14"));
  ASSERT_EQ(script.script.shown.size(), perguntas + 1);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Valor fora do Desvio Padrão cadastrado!\r\nConfirma a gravação?"));
  // The answer No puts the former quantity back, and with no change pending the confirmation is
  // disabled.
  EXPECT_EQ(mp->queGri->item(0, 5)->text(), QStringLiteral("12"));
  EXPECT_FALSE(mp->btnConfirma->isEnabled());
  mp->queGri->item(0, 5)->setText(QStringLiteral("13"));
  // The count of questions has not moved since the one for 14, so 13 was accepted silently.
  EXPECT_EQ(script.script.shown.size(), perguntas + 1);
  EXPECT_TRUE(mp->btnConfirma->isEnabled());
  // The 13 is dropped, so the database keeps the 12 that the reports below expect.
  mp->btnRejeitaClick();

  // The summary the note items open through the service.
  TfrmResumoMatPrima resumo;
  resumo.MostraResumo(900, false, false);
  EXPECT_EQ(resumo.windowTitle(), QStringLiteral("Resumo da Matéria-Prima"));
  // Opened with false as its second argument the summary refuses corrections; the filter test
  // opens it with true and can change a quantity.
  EXPECT_THROW(resumo.AlteraQtdGasta(0, QStringLiteral("5")), Exception);
  // Its column report: the page header and one line per material.
  QString pagina;
  const auto anterior = TdmRelatImpressao::ExibePreview;
  // The preview is a static hook, replaced here by one that prints the report to text so that no
  // window opens. It writes to a local variable, so the former hook is put back as soon as the
  // report is done.
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    rel::SaidaDespejo despejo;
    rel::Motor(r).Imprime(despejo);
    pagina = despejo.resultado;
  };
  resumo.btnVisualizarClick();
  TdmRelatImpressao::ExibePreview = anterior;
  QStringList textos;
  // Each line of the dump has fields separated by semicolons. Taking everything from the fifth
  // field on keeps the printed text whole even if it contains a semicolon.
  for (const QString& l : pagina.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) textos << l.section(QLatin1Char(';'), 4);
  for (const char* t : {"Vex - Produção", "Resumo das Matérias-Primas", "Qtde Gasta", "POLIOL", "MP-8", "12"})
    EXPECT_TRUE(textos.contains(QString::fromUtf8(t))) << t << pagina.toStdString();
  dvtest::Foto(resumo.grab(), QStringLiteral("resumo_materia_prima.png"));

  // The formatted report: without a template the designer opens; a user's
  // template names the production's header and the materials.
  QTemporaryDir pasta;
  {
    rel::Relatorio m;
    // The smallest template that reads both data sets: the page header takes the production from
    // Cabecalho and the detail band repeats for the rows of MPs.
    rel::Banda& topo = m.Adiciona(rel::TipoBanda::CabecalhoPagina, QStringLiteral("bndTopo"));
    rel::Controle& nota = topo.Adiciona(rel::TipoControle::TextoDados);
    nota.conjunto = QStringLiteral("Cabecalho");
    nota.campo = QStringLiteral("NUNOTA");
    rel::Controle& conta = topo.Adiciona(rel::TipoControle::Expressao);
    // Adding 1 makes the result, 901, different from the field printed beside it, so finding it
    // shows that the expression was evaluated.
    conta.expressao = QStringLiteral("Cabecalho.NUNOTA + 1");
    conta.esquerda = 200;
    rel::Banda& detalhe = m.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("bndDetalhe"));
    // Inside this block the name mp is a report control and hides the form pointer of the same
    // name declared above.
    rel::Controle& mp = detalhe.Adiciona(rel::TipoControle::TextoDados);
    mp.conjunto = QStringLiteral("MPs");
    mp.campo = QStringLiteral("DESCRPROD");
    GravaTextoArquivoLayout(pasta.filePath(QStringLiteral("mp.PRT")), rel::EscreveLayout(m));
  }
  {
    TfrmResumoMatPrima formatado;
    formatado.MostraResumo(900, false, false);
    // A template can be chosen once the formatted report is marked; until then its menu entry is
    // disabled.
    EXPECT_FALSE(formatado.popArquivoModelo->isEnabled());
    formatado.popRelFormatado->setChecked(true);
    formatado.popRelFormatadoClick();
    EXPECT_TRUE(formatado.btnEditar->isEnabled());
    formatado.btnVisualizarClick();
    ASSERT_TRUE(formatado.Designer);
    EXPECT_TRUE(formatado.Designer->isVisible());
    dvtest::Foto(formatado.Designer->grab(), QStringLiteral("resumo_materia_prima_designer.png"));
    formatado.Designer->close();
    // The dialog answers with a name without extension, and the form adds .PRT, which makes it
    // match the file written above.
    script.script.Push(1, pasta.filePath(QStringLiteral("mp")));
    formatado.popArquivoModeloClick();
    EXPECT_EQ(formatado.Modelo, pasta.filePath(QStringLiteral("mp.PRT")));
    QString impresso;
    // The same replacement of the preview as before, into another variable; it is put back after
    // the print because the variable dies with this block.
    TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
      rel::SaidaDespejo despejo;
      rel::Motor(r).Imprime(despejo);
      impresso = despejo.resultado;
    };
    formatado.btnVisualizarClick();
    TdmRelatImpressao::ExibePreview = anterior;
    QStringList valores;
    for (const QString& l : impresso.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) valores << l.section(QLatin1Char(';'), 4);
    for (const char* t : {"900", "901", "POLIOL"}) EXPECT_TRUE(valores.contains(QString::fromUtf8(t))) << t << impresso.toStdString();
    // "Editar" opens the template itself.
    formatado.btnEditarClick();
    ASSERT_TRUE(formatado.Designer);
    // Two bands are what the template file holds, so the designer has loaded it rather than
    // started a blank report.
    EXPECT_EQ(formatado.Designer->Relatorio().bandas.size(), 2u);
    // Its "Salvar" writes the template file the next print reads.
    formatado.Designer->Relatorio().bandas.back()->Adiciona(rel::TipoControle::Rotulo).texto = QStringLiteral("FIM DA LISTA");
    // The new label exists just in the designer's copy until it is saved. The button is found by
    // its object name, which does not depend on its caption.
    for (QAction* a : formatado.Designer->barra->actions())
      if (a->objectName() == QLatin1String("btnSalvar")) a->trigger();
    TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
      rel::SaidaDespejo despejo;
      rel::Motor(r).Imprime(despejo);
      impresso = despejo.resultado;
    };
    // The form prints from the template file, so the label shows up only if the save reached the
    // disk.
    formatado.btnVisualizarClick();
    TdmRelatImpressao::ExibePreview = anterior;
    EXPECT_TRUE(impresso.contains(QStringLiteral("FIM DA LISTA"))) << impresso.toStdString();
    formatado.Designer->close();
  }
  // The choice and the file are the user's next time.
  TfrmResumoMatPrima outra;
  // The form that made these choices was destroyed with the block above, so this one has read them
  // from the stored preferences.
  EXPECT_TRUE(outra.popRelFormatado->isChecked());
  EXPECT_EQ(outra.Modelo, pasta.filePath(QStringLiteral("mp.PRT")));
}

// The summary's filter of materials: a saved filter narrows the rows; it
// cannot be changed while a correction is pending.
TEST_P(AssetsScreens, FiltroDoResumoDaMateriaPrima) {
  Produto(7);
  Produto(8, {{"REFERENCIA", "MP-8"}, {"DESCRPROD", "POLIOL"}});
  // Product 9 is given a brand and a supplier so that the filtered row can also prove those two
  // columns.
  Produto(9, {{"REFERENCIA", "MP-9"}, {"DESCRPROD", "ISOCIANATO"}, {"MARCA", "QUIMICA X"}, {"CODPARCFORN", 88}});
  Insere(QStringLiteral("TGFPAR"), {{"CODPARC", 88}, {"NOMEPARC", "FORNECEDOR QUIMICO"}});
  TOP(90, QStringLiteral("F"), {{"ALTNFCONF", "S"}});
  Nota(910, 90, QStringLiteral("F"));
  Item(910, 1, 7, 10, 0);
  int seq = 1;
  for (int prod : {8, 9}) {
    Item(910, ++seq, prod, 4, 1, {{"USOPROD", "M"}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 910}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 910}, {"SEQUENCIAORIG", 1}});
  }
  TfrmResumoMatPrima r;
  r.MostraResumo(910, true, false);
  EXPECT_EQ(r.queGri->rowCount(), 2);
  // Setting the filter does not change the rows on screen; the next MostraResumo reads them with
  // it.
  r.Filtros->InicializaTexto(QStringLiteral("PRDRMP0000"), QStringLiteral("Filtro Resumo MP"),
                             QStringLiteral("( :Referência: = 'MP-9')"), r.btnFiltro);
  r.MostraResumo(910, true, false);
  ASSERT_EQ(r.queGri->rowCount(), 1);
  EXPECT_EQ(r.queGri->item(0, 2)->text(), QStringLiteral("ISOCIANATO"));
  // The product's brand and preferred supplier.
  EXPECT_EQ(r.queGri->item(0, 12)->text(), QStringLiteral("QUIMICA X"));
  EXPECT_EQ(r.queGri->item(0, 15)->text(), QStringLiteral("FORNECEDOR QUIMICO"));
  // Ordering by a title, and its refusals; the columns as the user left
  // them come back.
  r.Filtros->InicializaTexto(QStringLiteral("PRDRMP0000"), QStringLiteral("Filtro Resumo MP"), QString(), r.btnFiltro);
  {
    // The filter was emptied through r, yet this new form lists both materials: the saved filter
    // is shared by the forms and not kept in one of them.
    TfrmResumoMatPrima o;
    o.MostraResumo(910, true, false);
    ASSERT_EQ(o.queGri->rowCount(), 2);
    EXPECT_EQ(o.queGri->item(0, 1)->text(), QStringLiteral("MP-8"));
    // The first click sorts ascending, which leaves MP-8 first, so the colour 1 in the title is
    // what shows that the order was applied. The second click reverses it.
    o.queGriTitleClick(1);
    EXPECT_EQ(o.queGri->item(0, 1)->text(), QStringLiteral("MP-8"));
    EXPECT_EQ(static_cast<const TCorTituloOrdem*>(o.queGri->horizontalHeader()->style())->Cor(1), 1);
    o.queGriTitleClick(1);
    EXPECT_EQ(o.Ordem, QStringLiteral("REFERENCIA Desc"));
    EXPECT_EQ(o.queGri->item(0, 1)->text(), QStringLiteral("MP-9"));
    try {
      o.queGriTitleClick(7);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Impossível ordenar por este campo !"));
    }
    // Column 2 goes to the front by its visual position, while its width is set by the logical
    // index, which remains 2 after the move.
    o.queGri->horizontalHeader()->moveSection(2, 0);
    o.queGri->setColumnWidth(2, 333);
  }
  {
    TfrmResumoMatPrima o;
    // Position and width are back as soon as the form is built, and the width must also survive
    // the filling of the list.
    EXPECT_EQ(o.queGri->horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(o.queGri->columnWidth(2), 333);
    o.MostraResumo(910, true, false);
    EXPECT_EQ(o.queGri->columnWidth(2), 333);
    // The descending order by reference was remembered as well, so MP-9 comes first without a
    // click.
    EXPECT_EQ(o.queGri->item(0, 1)->text(), QStringLiteral("MP-9"));
  }
  // r still shows the row it read with the filter, since it was not read again after the filter
  // was emptied. Changing its 4 to 5 leaves a correction pending, and the filter button then
  // refuses.
  r.AlteraQtdGasta(0, QStringLiteral("5"));
  try {
    r.btnFiltroClick();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Confirme ou Rejeite as alterações primeiro."));
  }
}

DV_DB_TEST_SUITE(AssetsScreens);

}  // namespace telas_bens_test
