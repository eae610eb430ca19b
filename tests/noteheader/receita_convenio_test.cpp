// The header's prescription dialog driven through its grid and searches,
// its save across several ARTs and its failures; the entry points the
// header calls for the health-plan agreement and the seller's balance.
// With DV_SCREENSHOT_DIR set the dialogs are saved there.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "base/frmPesq.h"
#include "commercial/noteheader/filConsSaldAcresc.h"
#include "commercial/noteheader/filRecAgron.h"
#include "commercial/noteheader/frmConvenioRududo.h"
#include "commercial/noteheader/frmModImpNota.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/noteheader/ReceitaTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace receita_convenio_test {


// Products 300 and 301 need a prescription (dosage 2 L per 1 unit of
// area; 301 is sold by the litre in cans of 5 L); 302 has no dosage; 900 is
// a crop; diagnosis 7 belongs to every prescription product.
class HeaderDialogsReceitaGradeTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    TfilRecAgron::ExecutaModal = [](TfilRecAgron&) { return 0; };
    Parceiro(50, {{"AGRONOMO", "S"}});
    Parceiro(51, {{"AGRONOMO", "S"}, {"ARTPRECAD", "S"}});
    Produto(300, {{"RECEITUARIO", "S"}, {"DOSAGEM", 2}, {"VOLDOSAGEM", "L"}, {"DOSAGEMPOR", 1}});
    Produto(301, {{"RECEITUARIO", "S"}, {"DOSAGEM", 2}, {"VOLDOSAGEM", "L"}, {"DOSAGEMPOR", 1}});
    Produto(302, {{"RECEITUARIO", "S"}, {"DOSAGEM", 0}, {"VOLDOSAGEM", "L"}, {"DOSAGEMPOR", 1}});
    Produto(100);
    Produto(900, {{"CULTURA", "SOJA"}});
    Produto(901, {{"CULTURA", "MILHO"}});
    Insere(QStringLiteral("TGADIG"), {{"NUDIG", 7}, {"TIPO", "D"}, {"DESCRDIG", "FERRUGEM"}});
    Insere(QStringLiteral("TGADIG"), {{"NUDIG", 8}, {"TIPO", "D"}, {"DESCRDIG", "LAGARTA"}});
    for (int p : {300, 301, 302}) Insere(QStringLiteral("TGADPR"), {{"CODPROD", p}, {"NUDIG", 7}, {"TIPO", "D"}});
    Insere(QStringLiteral("TGADPR"), {{"CODPROD", 301}, {"NUDIG", 8}, {"TIPO", "D"}});
    Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 301}, {"CODVOL", "L"}, {"CONTROLE", " "}, {"QUANTIDADE", 5},
                                      {"DIVIDEMULTIPLICA", "D"}, {"ATIVO", "S"}});
    TOP(1, "V");
  }
  void TearDown() override {
    TfilRecAgron::ExecutaModal = [](TfilRecAgron& d) { return d.exec(); };
    TfilRecAgron::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    MotorNotasTest::TearDown();
  }
  // A sale of 20 units of each product given, then one other item.
  void NotaReceita(qint64 nuNota, std::initializer_list<int> produtos) {
    Nota(nuNota, 1, "V");
    int s = 0;
    for (int p : produtos) Item(nuNota, ++s, p, 20, 1, {{"CODVOL", "UN"}});
    Item(nuNota, s + 1, 100, 1, 1);
  }
  // Types a cell as the user would (the grid's own change signal).
  static void Digita(TfilRecAgron& d, int linha, int coluna, const QString& texto) {
    d.grdItens->setCurrentCell(linha, coluna);
    d.grdItens->item(linha, coluna)->setText(texto);
  }
  QString Receitas(qint64 nuNota) { return receita::ReceitasDaNota(*dm, nuNota); }
  ui::ScopedScript ui_;
};

TEST_P(HeaderDialogsReceitaGradeTest, HeaderEntryCountsPrescriptionItems) {
  Nota(1, 1, "V");
  Item(1, 1, 100, 1, 1);
  int mostrado = 0;
  TfilRecAgron::ExecutaModal = [&](TfilRecAgron& d) {
    mostrado = static_cast<int>(d.itens.size());
    return int(ui::mrOk);
  };
  EXPECT_EQ(TfilRecAgron::Receituario(*dm, 1), 0);
  EXPECT_EQ(mostrado, 0);
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Nenhum produto Exige Receituário Agronômico."));
  NotaReceita(2, {300, 301});
  EXPECT_EQ(TfilRecAgron::Receituario(*dm, 2), ui::mrOk);
  EXPECT_EQ(mostrado, 2);
}

TEST_P(HeaderDialogsReceitaGradeTest, GridTypingFillsTextsAndDefaultArea) {
  NotaReceita(1, {300, 301, 302});
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  ASSERT_EQ(d.grdItens->rowCount(), 3);
  EXPECT_EQ(d.grdItens->horizontalHeaderItem(TfilRecAgron::colAreaTratada)->text(), QStringLiteral("Área Tratada"));
  // Only the diagnosis, crop, area and unit cells can be typed.
  for (int c = 0; c < TfilRecAgron::colTotal; ++c) {
    const bool editavel = c == TfilRecAgron::colNuDig || c == TfilRecAgron::colCodCultura ||
                          c == TfilRecAgron::colAreaTratada || c == TfilRecAgron::colVolAreaTratada;
    EXPECT_EQ(bool(d.grdItens->item(0, c)->flags() & Qt::ItemIsEditable), editavel) << c;
  }

  // The first change of a row fills its area from the quantity: 20 / 2 x 1.
  Digita(d, 0, TfilRecAgron::colNuDig, QStringLiteral("7"));
  EXPECT_EQ(d.itens[0].descrDig, QStringLiteral("FERRUGEM"));
  EXPECT_EQ(d.grdItens->item(0, TfilRecAgron::colDescrDig)->text(), QStringLiteral("FERRUGEM"));
  EXPECT_DOUBLE_EQ(d.itens[0].areaTratada, 10);
  EXPECT_EQ(d.grdItens->item(0, TfilRecAgron::colAreaTratada)->text(), QStringLiteral("10,00"));
  Digita(d, 0, TfilRecAgron::colCodCultura, QStringLiteral("900"));
  EXPECT_EQ(d.grdItens->item(0, TfilRecAgron::colCultura)->text(), QStringLiteral("PRODUTO 900"));
  // A typed area stays; the area is not computed again for the row.
  Digita(d, 0, TfilRecAgron::colAreaTratada, QStringLiteral("3,5"));
  EXPECT_DOUBLE_EQ(d.itens[0].areaTratada, 3.5);
  Digita(d, 0, TfilRecAgron::colVolAreaTratada, QStringLiteral("ha"));
  EXPECT_EQ(d.itens[0].volAreaTratada, QStringLiteral("HA"));

  // Cans of 5 L divide: 20 x 5 / 2 = 50.
  Digita(d, 1, TfilRecAgron::colNuDig, QStringLiteral("8"));
  EXPECT_DOUBLE_EQ(d.itens[1].areaTratada, 50);
  // No dosage: the area stays 0, the typed value is taken and the failure told.
  EXPECT_EQ(dvtest::MensagemDe([&] { d.grdItensCellChanged(2, TfilRecAgron::colNuDig); }),
            QStringLiteral("Quantidade zero."));
  EXPECT_DOUBLE_EQ(d.itens[2].areaTratada, 0);
  dvtest::Foto(d, "recagron_grade.png");
}

TEST_P(HeaderDialogsReceitaGradeTest, LeavingAnEditedRowChecksIt) {
  NotaReceita(1, {300, 301});
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  Digita(d, 0, TfilRecAgron::colNuDig, QStringLiteral("8"));  // not a diagnosis of product 300
  EXPECT_EQ(dvtest::MensagemDe([&] { d.grdItens->setCurrentCell(1, 0); }), QString());
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Cód.Diagnóstico não encontrado no banco de dados."));
  EXPECT_EQ(d.grdItens->currentRow(), 0);
  Digita(d, 0, TfilRecAgron::colNuDig, QStringLiteral("7"));
  ui_.script.shown.clear();
  d.grdItens->setCurrentCell(1, 0);
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Cód.Cultura deve ser informado."));
  EXPECT_EQ(d.grdItens->currentRow(), 0);
  Digita(d, 0, TfilRecAgron::colCodCultura, QStringLiteral("900"));
  ui_.script.shown.clear();
  d.grdItens->setCurrentCell(1, 0);
  EXPECT_TRUE(ui_.script.shown.empty());
  EXPECT_EQ(d.grdItens->currentRow(), 1);
  // OK posts the row still in edit first: its checks come before the save's.
  Digita(d, 1, TfilRecAgron::colNuDig, QStringLiteral("7"));
  Digita(d, 1, TfilRecAgron::colCodCultura, QStringLiteral("100"));  // not a crop
  d.edtAgronomo->setText(QStringLiteral("50"));
  EXPECT_EQ(dvtest::MensagemDe([&] { d.btnOKClick(); }), QStringLiteral("Cód.Cultura não encontrado no banco de dados."));
  EXPECT_EQ(Receitas(1), QString());
}

TEST_P(HeaderDialogsReceitaGradeTest, SearchButtonsSetTheCurrentRow) {
  NotaReceita(1, {301});
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  d.grdItens->setCurrentCell(0, TfilRecAgron::colNuDig);
  QStringList listados;
  TfilRecAgron::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    for (l->First(); !l->Eof(); l->Next()) listados << l->Fields(0).AsString();
    l->First();
    l->Next();  // the second row
    return int(ui::mrOk);
  };
  d.btnDiagnosticoClick();
  // The product's diagnoses by text: FERRUGEM (7), LAGARTA (8).
  EXPECT_EQ(listados, (QStringList{QStringLiteral("FERRUGEM"), QStringLiteral("LAGARTA")}));
  EXPECT_EQ(d.itens[0].nuDig, 8);
  EXPECT_EQ(d.itens[0].descrDig, QStringLiteral("LAGARTA"));
  EXPECT_DOUBLE_EQ(d.itens[0].areaTratada, 50);
  listados.clear();
  d.btnCulturaClick();
  EXPECT_EQ(listados, (QStringList{QStringLiteral("900"), QStringLiteral("901")}));
  EXPECT_EQ(d.itens[0].codCultura, 901);
  EXPECT_EQ(d.itens[0].cultura, QStringLiteral("PRODUTO 901"));
  // A cancelled search changes nothing.
  TfilRecAgron::MostraPesquisa = [](TfrmPesq&) { return int(ui::mrCancel); };
  d.btnCulturaClick();
  EXPECT_EQ(d.itens[0].codCultura, 901);
  // The agronomists' list shows whether each uses pre-registered ARTs.
  listados.clear();
  QStringList usaPre;
  TfilRecAgron::MostraPesquisa = [&](TfrmPesq& p) {
    db::DataSet* l = p.Lista();
    for (l->First(); !l->Eof(); l->Next())
      usaPre << l->FieldByName(QStringLiteral("CODPARC")).AsString() + QLatin1Char('=') +
                    l->FieldByName(QStringLiteral("ARTPRECAD")).Text();
    l->First();
    return int(ui::mrOk);
  };
  d.btnAgronomoClick();
  EXPECT_EQ(usaPre, (QStringList{QStringLiteral("50=Não"), QStringLiteral("51=Sim")}));
  EXPECT_EQ(d.edtAgronomo->text(), QStringLiteral("50"));
  EXPECT_EQ(d.lblNomeAgronomo->text(), QStringLiteral("PARCEIRO 50"));
  Contador(QStringLiteral("TGAART"), 0, 10);
  d.btnOKClick();
  EXPECT_EQ(Valor(QStringLiteral("SELECT CAST(NUDIG AS VARCHAR(5)) || '/' || CAST(CODCULTURA AS VARCHAR(5)) FROM "
                                 "TGAARTS WHERE NUNOTA = 1"))
                .toString(),
            QStringLiteral("8/901"));
}

// Filled rows, then OK: the pre-registered ART in use runs out and the next
// one with room takes the rest; the warning names the ART used last.
TEST_P(HeaderDialogsReceitaGradeTest, PreRegisteredArtsTakeOverWhenOneIsFull) {
  ParamInteiro(QStringLiteral("QTDVINCARTAVIS"), 4);
  Insere(QStringLiteral("TGAART"), {{"NUART", 800}, {"AGRONOMO", 51}, {"ULTSEQ", 9}, {"QTDREC", 10},
                                    {"ARTPRECAD", "S"}, {"ARTCREA", "CREA800"}});
  Insere(QStringLiteral("TGAART"), {{"NUART", 801}, {"AGRONOMO", 51}, {"ULTSEQ", 0}, {"QTDREC", 5},
                                    {"ARTPRECAD", "S"}, {"ARTCREA", "CREA801"}});
  NotaReceita(1, {300, 301});
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  d.edtAgronomo->setText(QStringLiteral("51"));
  for (int l = 0; l < 2; ++l) {
    Digita(d, l, TfilRecAgron::colNuDig, QStringLiteral("7"));
    Digita(d, l, TfilRecAgron::colCodCultura, QStringLiteral("900"));
  }
  d.btnOKClick();
  EXPECT_EQ(Receitas(1), QStringLiteral("800/10/S 801/1/N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 800")).toInt(), 10);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 801")).toInt(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ARTCREA FROM TGAARTS WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("CREA801"));
  EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Restam 4 receitas disponíveis para o ART CREA801"));
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// A write that fails in the middle of the save (the second item's
// prescription row, refused by an index made for the test) leaves neither
// prescription rows nor an advanced ART, and the dialog open.
TEST_P(HeaderDialogsReceitaGradeTest, FailedSaveRollsBackEverything) {
  Contador(QStringLiteral("TGAART"), 0, 700);
  Insere(QStringLiteral("TGAART"), {{"NUART", 600}, {"AGRONOMO", 50}, {"ULTSEQ", 29}});
  for (int s = 1; s <= 29; ++s)
    Insere(QStringLiteral("TGAARTS"), {{"NUART", 600}, {"SEQART", s}, {"NUNOTA", 99}, {"SEQUENCIA", s}, {"PRIMEIRO", "S"}});
  NotaReceita(1, {300, 301, 300});
  TfilRecAgron d(*dm);
  d.AbreReceituario(1);
  d.edtAgronomo->setText(QStringLiteral("50"));
  for (int l = 0; l < 3; ++l) {
    Digita(d, l, TfilRecAgron::colNuDig, QStringLiteral("7"));
    Digita(d, l, TfilRecAgron::colCodCultura, QStringLiteral("900"));
  }
  // Items 1 and 2 share sequence 30 of ART 600; item 3 needs a new ART.
  Exec(QStringLiteral("CREATE UNIQUE INDEX TGAARTS_TESTE ON TGAARTS (NUNOTA, SEQART)"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { d.btnOKClick(); }).isEmpty());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Receitas(1), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTSEQ FROM TGAART WHERE NUART = 600")).toInt(), 29);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAART")).toInt(), 1);
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.itens[0].nuArt, 0);
  // Without the index the same dialog saves: 600/30 twice, then a new ART.
  Exec(QStringLiteral("DROP INDEX TGAARTS_TESTE"));
  d.btnOKClick();
  EXPECT_EQ(Receitas(1), QStringLiteral("600/30/S 600/30/N 701/1/S"));
}

DV_DB_TEST_SUITE(HeaderDialogsReceitaGradeTest);

// ---- the header's calls of the agreement and seller-balance dialogs -------------------

class HeaderDialogsConvenioEntradaTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(10, {{"CODRUDUDO", "12345678901234567"}});
  }
  void TearDown() override {
    TfrmConvenioRududo::ExecutaModal = [](TfrmConvenioRududo& d) { return d.exec(); };
    TfilConsSaldAcresc::ExecutaModal = [](TfilConsSaldAcresc& d) { return d.exec(); };
    TfilConsSaldAcresc::IdentificaVendedor = [] { return 0; };
    MotorNotasTest::TearDown();
  }
  ui::ScopedScript ui_;
};

TEST_P(HeaderDialogsConvenioEntradaTest, AgreementFillsPartnerAndNegotiationType) {
  {
    // The bar in the order of the buttons; "&Venda a Prazo" is not the default.
    TfrmConvenioRududo d(*dm);
    EXPECT_FALSE(d.btnOK->isDefault());
    d.show();
    int x = -1;
    for (QPushButton* b : {d.btnOK, d.btnSemConvenio, d.btnLimpar, d.btnCancela}) {
      EXPECT_GT(b->mapTo(&d, QPoint(0, 0)).x(), x) << b->text().toStdString();
      x = b->mapTo(&d, QPoint(0, 0)).x();
    }
  }
  enum Acao { Prazo, Outras, Cancela };
  const struct {
    qint64 param;
    Acao acao;
    bool mostrado, resultado;
    int codParc, codTipVenda;
  } casos[] = {{0, Prazo, false, false, 1, 3},
               {7, Prazo, true, true, 10, 7},
               {7, Outras, true, true, 10, 3},
               {7, Cancela, true, false, 1, 3}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.param * 10 + c.acao);
    if (c.param != 0 && !Valor(QStringLiteral("SELECT 1 FROM TSIPAR WHERE CHAVE = 'RUDUDOTNS'")).isValid())
      ParamInteiro(QStringLiteral("RUDUDOTNS"), c.param);
    bool mostrado = false;
    TfrmConvenioRududo::ExecutaModal = [&](TfrmConvenioRududo& d) {
      mostrado = true;
      if (c.acao == Cancela) return int(ui::mrCancel);
      d.memLeitura->setPlainText(QStringLiteral(";12345678901234567=") + QString(40, QLatin1Char('0')));
      c.acao == Prazo ? d.btnOKClick() : d.btnSemConvenioClick();
      return d.result();
    };
    int codParc = 1, codTipVenda = 3;
    EXPECT_EQ(TfrmConvenioRududo::InformaConvenio(*dm, codParc, codTipVenda), c.resultado);
    EXPECT_EQ(mostrado, c.mostrado);
    EXPECT_EQ(codParc, c.codParc);
    EXPECT_EQ(codTipVenda, c.codTipVenda);
  }
}

TEST_P(HeaderDialogsConvenioEntradaTest, SellerBalanceShownOnlyToASeller) {
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 5}, {"APELIDO", "JOAO"}, {"SALDODISP", 12}});
  const struct {
    int vendedor;
    bool mostrado;
    const char* erro;
  } casos[] = {{-1, false, ""}, {0, false, "Usuário não é vendedor."}, {5, true, ""}};
  for (const auto& c : casos) {
    TfilConsSaldAcresc::IdentificaVendedor = [&] { return c.vendedor; };
    QString titulo;
    TfilConsSaldAcresc::ExecutaModal = [&](TfilConsSaldAcresc& d) {
      titulo = d.windowTitle();
      return int(ui::mrOk);
    };
    EXPECT_EQ(dvtest::MensagemDe([&] { TfilConsSaldAcresc::VerSaldo(*dm); }), QString::fromUtf8(c.erro));
    EXPECT_EQ(!titulo.isEmpty(), c.mostrado) << c.vendedor;
    if (c.mostrado) EXPECT_EQ(titulo, QStringLiteral("JOAO"));
  }
}

DV_DB_TEST_SUITE(HeaderDialogsConvenioEntradaTest);

// ---- print model of a kind opened for the first time -------------------------------------

namespace modimp {

class HeaderDialogsModImpNovoTest : public MotorNotasTest {
 protected:
  ui::ScopedScript ui_;
  int Linhas() { return Valor(QStringLiteral("SELECT COUNT(*) FROM TGFNUM WHERE ARQUIVO = 'IMPMVFIN'")).toInt(); }
};

// The new row of a kind is pending until saved: closing asks, No and the
// Cancel button leave no row, Yes writes it.
TEST_P(HeaderDialogsModImpNovoTest, NewRowIsAPendingChange) {
  {
    TfrmModImpMovFin d(*dm);
    ASSERT_TRUE(d.Novo());
    ui_.script.Push(ui::mrCancel);
    EXPECT_FALSE(d.FormCloseQuery());
    EXPECT_EQ(ui_.script.Last().text, QStringLiteral("Deseja gravar as alterações ?"));
    ui_.script.Push(ui::mrNo);
    EXPECT_TRUE(d.FormCloseQuery());
    EXPECT_EQ(Linhas(), 0);
    ui_.script.shown.clear();
    d.btnCancela->click();
    EXPECT_EQ(d.result(), ui::mrCancel);
    EXPECT_TRUE(ui_.script.shown.empty());
    EXPECT_EQ(Linhas(), 0);
  }
  TfrmModImpMovFin d(*dm);
  ui_.script.Push(ui::mrYes);
  EXPECT_TRUE(d.FormCloseQuery());
  EXPECT_EQ(Linhas(), 1);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ULTNOTATALAO FROM TGFNUM WHERE ARQUIVO = 'IMPMVFIN'")).toInt(), 32700);
  // Saved, it asks no more.
  ui_.script.shown.clear();
  EXPECT_TRUE(d.FormCloseQuery());
  EXPECT_TRUE(ui_.script.shown.empty());
}

DV_DB_TEST_SUITE(HeaderDialogsModImpNovoTest);

}  // namespace modimp

}  // namespace receita_convenio_test
