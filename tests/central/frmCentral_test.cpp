// The service central of a letter driven offscreen on both engines: the
// header in its scroll box with the item tab, a new order whose two items
// are typed in the item grid (the header posted before the first item, told
// after each), stored and opened again by NUNOTA; the header refusing an
// item; the letters' menu entries opening the central. With
// DV_SCREENSHOT_DIR set the centrals of P, V and C are saved there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

#include "base/TovQuery.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/IFrmFichaParceiro.h"
#include "base/menuEdicao.h"
#include "base/conversoes.h"
#include "base/report/dmRelatImpressao.h"
#include "platform/report/Modelo.h"
#include "platform/ui/Mensagens.h"
#include "base/security/modeloMenu.h"
#include "commercial/central/frmCanceladas.h"
#include "commercial/central/frmCentral.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/noteheader/frmResumo.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/Fotos.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "commercial/central/frmSelecao.h"

namespace central_test {

class Central : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    RegistraNotaItens();
    dm->CodUsuLogado = 0;
    TOP(10, "P");
    Parceiro(3);
    // Products entered by quantity and price (their note-entry kind); a
    // typed unit price keeps the product's value decimals (3 for 200).
    Produto(100, {{"TIPLANCNOTA", "A"}});
    Produto(200, {{"TIPLANCNOTA", "A"}, {"DECVLR", 3}});
  }
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    ResumoTest::TearDown();
  }
  static TfrmNotaItensGrade* Grade(TfrmCentral& c) {
    return dynamic_cast<TfrmNotaItensGrade*>(c.Resumo->ItensProdutos);
  }
  static QModelIndex Celula(TfrmNotaItensGrade& g, int linha, const char* campo) {
    for (int c = 0; c < g.modelo->columnCount(); ++c)
      if (g.modelo->FieldAt(c)->FieldName() == QLatin1String(campo)) return g.modelo->index(linha, c);
    return {};
  }
  // Types product, quantity and unit price in the grid's current (new) row
  // and leaves it.
  static void Digita(TfrmNotaItensGrade& g, int produto, const char* qtd, const char* unit) {
    const int linha = g.gri1->currentIndex().row();
    ASSERT_TRUE(g.modelo->setData(Celula(g, linha, "CODPROD"), QString::number(produto)));
    ASSERT_TRUE(g.modelo->setData(Celula(g, linha, "QTDNEG"), QLatin1String(qtd)));
    ASSERT_TRUE(g.modelo->setData(Celula(g, linha, "VLRUNIT"), QLatin1String(unit)));
    ASSERT_TRUE(g.modelo->submit());
  }
  // A new order's header as a user fills it; its NUNOTA comes at the post.
  static void PreencheCabecalho(TfrmCentral& c) {
    db::DataSet& cab = *c.Resumo->queTGFCAB;
    cab.FieldByName(QStringLiteral("CODNAT")).SetAsInteger(1);
    cab.FieldByName(QStringLiteral("CODCENCUS")).SetAsInteger(1);
    cab.FieldByName(QStringLiteral("CODEMP")).SetAsInteger(1);
    cab.FieldByName(QStringLiteral("CODPARC")).SetAsInteger(3);
    cab.FieldByName(QStringLiteral("CODTIPOPER")).SetAsInteger(10);
    cab.FieldByName(QStringLiteral("DHTIPOPER")).SetValue(DtHr(2020, 1, 1));
  }
};

TEST_P(Central, PedidoComDoisItensDigitadosNaGradeEReaberto) {
  TfrmCentral central(nullptr, QLatin1Char('P'));
  EXPECT_EQ(central.windowTitle(), QStringLiteral("Central de Atendimento: Pedido  (Alt+F3)->Lançamento"));
  EXPECT_EQ(central.sbxLancamento->widget(), central.Resumo);
  EXPECT_EQ(central.Resumo->Letra(), QLatin1Char('P'));
  // The product tab alone (no services, no raw materials): no tab bar.
  TfrmNotaItensGrade* g = Grade(central);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Cabecalho, central.Resumo->queTGFCAB);
  EXPECT_EQ(g->Anfitriao, central.Resumo);
  EXPECT_EQ(central.Resumo->pagItens->count(), 1);
  EXPECT_EQ(central.Resumo->pagItens->widget(0), central.Resumo->tbsProdutos);
  EXPECT_TRUE(central.Resumo->tbsProdutos->isAncestorOf(g->gri1));
  EXPECT_FALSE(central.Resumo->pagItens->tabBar()->isVisibleTo(central.Resumo->pagItens));

  central.NovaNota();
  db::DataSet& cab = *central.Resumo->queTGFCAB;
  ASSERT_EQ(cab.State(), db::DataSetState::Insert);
  PreencheCabecalho(central);

  // Insert in the grid: the header is stored first (numbered and committed),
  // the item belongs to it.
  QTest::keyClick(g->gri1, Qt::Key_Insert);
  EXPECT_EQ(cab.State(), db::DataSetState::Browse);
  const qint64 nuNota = cab.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
  ASSERT_GT(nuNota, 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
  EXPECT_EQ(Valor(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota).toString(),
            QStringLiteral("P"));
  ASSERT_EQ(g->dsetSingle->State(), db::DataSetState::Insert);
  Digita(*g, 100, "2", "10,50");
  // The header heard of it (message 1041 stores it with the change date).
  EXPECT_EQ(cab.State(), db::DataSetState::Browse);
  EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota).isNull());
  // Down on the last row: the second item; 3 x 1,333 = 3,999 to two places.
  QTest::keyClick(g->gri1, Qt::Key_Down);
  ASSERT_EQ(g->dsetSingle->State(), db::DataSetState::Insert);
  Digita(*g, 200, "3", "1,333");

  db::Query itens(nullptr, &dm->dba);
  itens.SQL = {QStringLiteral("SELECT SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT FROM TGFITE"),
               QStringLiteral("WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
  itens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  itens.Open();
  ASSERT_EQ(itens.RecordCount(), 2);
  const struct {
    int produto;
    double qtd, unit, total;
  } esperados[] = {{100, 2, 10.5, 21.0}, {200, 3, 1.333, 4.0}};
  for (int i = 0; i < 2; ++i, itens.Next()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), i + 1);
    EXPECT_EQ(itens.FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
    EXPECT_EQ(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger(), esperados[i].produto);
    EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), esperados[i].qtd);
    EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("VLRUNIT")).AsFloat(), esperados[i].unit);
    EXPECT_DOUBLE_EQ(itens.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), esperados[i].total);
  }

  // Another central opens the order by its NUNOTA, items included; a text
  // that is no number opens nothing.
  TfrmCentral outra(nullptr, QLatin1Char('P'));
  outra.edtNuNota->setText(QStringLiteral("abc"));
  outra.btnAbrirNotaClick();
  EXPECT_TRUE(outra.Resumo->queTGFCAB->IsEmpty());
  outra.edtNuNota->setText(QStringLiteral(" %1 ").arg(nuNota));
  outra.btnAbrirNotaClick();
  ASSERT_FALSE(outra.Resumo->queTGFCAB->IsEmpty());
  EXPECT_EQ(outra.Resumo->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).AsInteger(), 3);
  EXPECT_EQ(Grade(outra)->modelo->rowCount(), 2);
}

// An order opened in the central lists its items in the products tab; a
// product typed by its reference lands on a new row, and a product the
// header passes on (message 1027) is added with its quantity.
TEST_P(Central, ItensPorReferenciaEPelaMensagemDeInclusao) {
  ParamInteiro(QStringLiteral("CODPROREF"), 2);  // code and reference columns
  Exec(QStringLiteral("UPDATE TGFPRO SET REFERENCIA = 'REF-200' WHERE CODPROD = 200"));
  Produto(300, {{"TIPLANCNOTA", "A"}});
  Nota(600, 10, "P", {{"CODPARC", 3}, {"CODNAT", 1}, {"CODCENCUS", 1}});
  Item(600, 1, 100, 2, 10.0);
  TfrmCentral central(nullptr, QLatin1Char('P'));
  TfrmNotaItensGrade* g = Grade(central);
  ASSERT_NE(g, nullptr);
  central.AbreNota(600);
  ASSERT_EQ(g->modelo->rowCount(), 1);
  EXPECT_EQ(g->modelo->data(Celula(*g, 0, "CODPROD")).toString(), QStringLiteral("100"));

  // The reference typed in a new row.
  g->NovoItem();
  const int linha = g->gri1->currentIndex().row();
  EXPECT_EQ(linha, 1);
  ASSERT_TRUE(g->modelo->setData(Celula(*g, linha, "Referencia"), QStringLiteral("REF-200")));
  EXPECT_EQ(g->dsetSingle->FieldByName(QStringLiteral("CODPROD")).AsInteger(), 200);
  ASSERT_TRUE(g->modelo->setData(Celula(*g, linha, "QTDNEG"), QStringLiteral("4")));
  ASSERT_TRUE(g->modelo->setData(Celula(*g, linha, "VLRUNIT"), QStringLiteral("2,50")));
  ASSERT_TRUE(g->modelo->submit());

  // The product passed on by the header.
  TIncProd p;
  p.CodProd = 300;
  p.Quantidade = 3;
  g->DefineProdutoIncluir(p);
  TEventoMensagemItens m(ui::MSG_INCLUI_PRODUTO);
  QCoreApplication::sendEvent(g, &m);
  ASSERT_EQ(g->dsetSingle->State(), db::DataSetState::Insert);
  g->dsetSingle->FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(1);
  g->dsetSingle->Post();
  EXPECT_FALSE(dm->dba.InTransaction());

  db::Query itens(nullptr, &dm->dba);
  itens.SQL = {QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRTOT FROM TGFITE WHERE NUNOTA = 600"),
               QStringLiteral("ORDER BY SEQUENCIA")};
  itens.Open();
  QStringList linhas;
  for (; !itens.Eof(); itens.Next())
    linhas << QStringLiteral("%1:%2x%3=%4")
                  .arg(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
                  .arg(itens.FieldByName(QStringLiteral("CODPROD")).AsInteger())
                  .arg(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat())
                  .arg(itens.FieldByName(QStringLiteral("VLRTOT")).AsFloat());
  EXPECT_EQ(linhas.join(QLatin1Char(' ')), QStringLiteral("1:100x2=20 2:200x4=10 3:300x3=3"));
  EXPECT_EQ(g->modelo->rowCount(), 3);
}

TEST_P(Central, CabecalhoRecusaOItem) {
  TfrmCentral central(nullptr, QLatin1Char('P'));
  TfrmNotaItensGrade* g = Grade(central);
  ASSERT_NE(g, nullptr);
  // No note in the header: no item without a note.
  EXPECT_EQ(dvtest::MensagemDe([&] { g->NovoItem(); }), QStringLiteral("Nenhuma nota aberta para receber itens."));

  // A new order the header cannot store (no partner): the item is refused
  // with the header's reason, and the header stays in insert.
  central.NovaNota();
  PreencheCabecalho(central);
  central.Resumo->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).Clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { g->NovoItem(); }), QStringLiteral("Parceiro deve ser informado."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(g->dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_EQ(central.Resumo->queTGFCAB->State(), db::DataSetState::Insert);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toInt(), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE")).toInt(), 0);

  // A failure of the header while an item is stored reaches the grid and
  // undoes the item with it (the totals and the item are one unit of
  // work): a negative value on an order with finance.
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALFIN = 1 WHERE CODTIPOPER = 10"));
  Nota(502, 10, "P", {{"CODPARC", 3}, {"CODNAT", 1}, {"CODCENCUS", 1}, {"VLRNOTA", -1.0}});
  ui_.script.Push(ui::mrNo);  // the unsaved new header is discarded
  central.AbreNota(502);
  central.Resumo->AbreVersaoTOP();
  g->NovoItem();
  g->dsetSingle->FieldByName(QStringLiteral("CODPROD")).SetAsInteger(100);
  g->dsetSingle->FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(1);
  g->Poe("VLRUNIT", 10);
  g->Poe("VLRTOT", 10);
  EXPECT_EQ(dvtest::MensagemDe([&] { g->dsetSingle->Post(); }),
            QStringLiteral("Nota/Pedido com financeiro não pode ter valor negativo."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 502")).toInt(), 0);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(Central, EntradasDoMenuAbremACentralDaLetra) {
  TModeloMenu modelo;
  RegistraCentral();
  for (const char letra : {'P', 'V', 'C'}) {
    SCOPED_TRACE(letra);
    const QChar l = QLatin1Char(letra);
    const QStringList classes = modelo.ClassesDoCodigo(CodigoMenuResumo(l));
    ASSERT_EQ(classes, QStringList{ClasseResumo(l).toUpper()});
    std::unique_ptr<QWidget> w(ui::CriaPorNome(classes.first()));
    auto* central = dynamic_cast<TfrmCentral*>(w.get());
    ASSERT_NE(central, nullptr);
    EXPECT_EQ(central->Letra(), l);
    EXPECT_EQ(central->Resumo->Letra(), l);
    EXPECT_EQ(central->windowTitle(),
              QStringLiteral("Central de Atendimento: ") + central->RaizDaLetra(l) + QStringLiteral("->Lançamento"));
  }
  std::unique_ptr<QWidget> w(ui::CriaPorNome(QStringLiteral("TfrmCentral")));
  ASSERT_NE(dynamic_cast<TfrmCentral*>(w.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TfrmCentral*>(w.get())->Letra(), QLatin1Char('P'));
}

// The partner card's sheets as a label naming the sheet and its partner.
class FichaDeRotulos : public TfrmFichaParceiro {
 public:
  using TfrmFichaParceiro::TfrmFichaParceiro;
  bool TemFolhas() const override { return true; }
  QWidget* CriaFolha(const QString& folha, QWidget* pai, qint64 codParc) override {
    Feitas << folha + QLatin1Char(':') + QString::number(codParc);
    return new QLabel(folha, pai);
  }
  static inline QStringList Feitas;
};

// "Canceladas" hosts the cancelled-notes screen in its own scroll box, made
// once; the partner card's root shows only when the card offers sheets,
// each made for the header's partner (none: refused, but for telemarketing
// and the agenda).
TEST_P(Central, RaizesCanceladasEFichaDeParceiro) {
  {
    TfrmCentral central(nullptr, QLatin1Char('P'));
    QTreeWidgetItem* c = central.Raiz(QStringLiteral("Canceladas"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(central.Canceladas, nullptr);
    central.tvwCentralCliente->setCurrentItem(c);
    ASSERT_NE(central.Canceladas, nullptr);
    TfrmCanceladas* tela = central.Canceladas;
    EXPECT_EQ(central.pcAtendimento->currentWidget()->objectName(), QStringLiteral("sbxCanceladas"));
    EXPECT_EQ(central.pcAtendimento->currentWidget(), tela->parentWidget()->parentWidget());
    EXPECT_TRUE(central.windowTitle().endsWith(QStringLiteral("Canceladas")));
    central.SelecionaNo(QStringLiteral("Seleção (Ctrl+F3)"), QLatin1Char('P'));
    central.tvwCentralCliente->setCurrentItem(c);
    EXPECT_EQ(central.Canceladas, tela);
    EXPECT_EQ(central.Raiz(QStringLiteral("Ficha de Parceiro")), nullptr);
  }
  RegistroFichaParceiro::Registra([] { return new FichaDeRotulos; });
  struct Volta {
    ~Volta() { RegistroFichaParceiro::Registra({}); }
  } volta;
  FichaDeRotulos::Feitas.clear();
  TfrmCentral central(nullptr, QLatin1Char('P'));
  QTreeWidgetItem* f = central.Raiz(QStringLiteral("Ficha de Parceiro"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->childCount(), 7);
  EXPECT_EQ(central.tvwCentralCliente->indexOfTopLevelItem(f),
            central.tvwCentralCliente->indexOfTopLevelItem(central.Raiz(QStringLiteral("Canceladas"))) + 1);
  // Through the tree the refusal is shown (the tree's change handler).
  central.SelecionaNo(QStringLiteral("Financeiro  (Alt+1)"), QLatin1Char('F'));
  EXPECT_TRUE(ui_.script.Last().text.startsWith(QStringLiteral("O Parceiro não foi informado.")));
  EXPECT_TRUE(FichaDeRotulos::Feitas.isEmpty());
  central.SelecionaNo(QStringLiteral("Agenda  (Alt+5)"), QLatin1Char('F'));
  EXPECT_EQ(FichaDeRotulos::Feitas, QStringList{QStringLiteral("Agenda:0")});
  // With the header's partner, Alt+1 shows its financial sheet.
  central.NovaNota();
  central.Resumo->queTGFCAB->FieldByName(QStringLiteral("CODPARC")).SetAsInteger(3);
  QKeyEvent alt1(QEvent::KeyPress, Qt::Key_1, Qt::AltModifier);
  QCoreApplication::sendEvent(&central, &alt1);
  EXPECT_EQ(FichaDeRotulos::Feitas.value(1), QStringLiteral("Financeiro:3"));
  EXPECT_TRUE(central.windowTitle().endsWith(QStringLiteral("Ficha de Parceiro->Financeiro  (Alt+1)")));
}

// The shown screen's dataset is the central's current data source: the
// edit menu and the main window's link follow it, and print and preview
// list its rows once the not-confirmed panel is freed.
TEST_P(Central, FonteAtualDaTelaMostrada) {
  Nota(7, 10, QStringLiteral("P"), {{"CODPARC", 3}, {"DTNEG", DtHr(2026, 11, 10)}, {"DTMOV", DtHr(2026, 11, 10)}});
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 3650);
  CarregarParamComerciais(true);
  TfrmCentral central(nullptr, QLatin1Char('P'));
  ASSERT_NE(central.Resumo, nullptr);
  EXPECT_EQ(central.FonteAtual.data(), static_cast<db::DataSet*>(central.Resumo->queTGFCAB));
  EXPECT_EQ(central.mnuDB->DataSource(), static_cast<db::DataSet*>(central.Resumo->queTGFCAB));
  ASSERT_TRUE(central.SelecionaNo(QStringLiteral("Seleção (Ctrl+F3)"), QLatin1Char('P')));
  TfrmSelecao* hub = central.Selecoes.value(QLatin1Char('P'));
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(central.FonteAtual.data(), static_cast<db::DataSet*>(hub->queSel));
  EXPECT_EQ(central.mnuDB->DataSource(), static_cast<db::DataSet*>(hub->queSel));
  hub->btnAplicarClick();
  ASSERT_EQ(hub->queSel->RecordCount(), 1);
  int previas = 0;
  QString titulo;
  const auto antes = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [&](rel::Relatorio& r) {
    ++previas;
    titulo = r.titulo;
  };
  const auto volta = qScopeGuard([antes] { TdmRelatImpressao::ExibePreview = antes; });
  // While the not-confirmed panel stands only its list is printed.
  EXPECT_EQ(dvtest::MensagemDe([&] { central.RecebeMensagem(ui::MSG_VISUALIZAR, nullptr); }),
            QStringLiteral("Para visualizar na Lupa precisa selecionar uma nota."));
  // The first expansion of the tree frees it: the hub's rows are listed.
  central.tvwCentralCliente->topLevelItem(0)->setExpanded(false);
  central.tvwCentralCliente->topLevelItem(0)->setExpanded(true);
  EXPECT_TRUE(central.PainelLiberado);
  central.RecebeMensagem(ui::MSG_VISUALIZAR, nullptr);
  EXPECT_EQ(previas, 1);
  EXPECT_TRUE(titulo.startsWith(central.windowTitle())) << titulo.toStdString();
}

// An editor of the shown screen that refuses its value keeps the focus:
// while its dataset is being edited the tree stays on its node and the hot
// keys do nothing; an editor that lets go lets the tree move.
TEST_P(Central, ArvoreEsperaAEdicaoDaTela) {
  class Recusa : public QLineEdit {
   public:
    using QLineEdit::QLineEdit;
    bool recusa = true;

   protected:
    void focusOutEvent(QFocusEvent* e) override {
      QLineEdit::focusOutEvent(e);
      if (recusa) setFocus(Qt::OtherFocusReason);
    }
  };
  TfrmCentral central(nullptr, QLatin1Char('P'));
  central.resize(1000, 720);
  central.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&central));
  central.NovaNota();
  ASSERT_TRUE(conv::EmEdicao(*central.Resumo->queTGFCAB));
  auto* editor = new Recusa(central.Resumo);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTreeWidgetItem* antes = central.tvwCentralCliente->currentItem();
  central.SelecionaNo(QStringLiteral("Seleção (Ctrl+F3)"), QLatin1Char('P'));
  EXPECT_EQ(central.tvwCentralCliente->currentItem(), antes);
  EXPECT_EQ(central.FonteAtual.data(), static_cast<db::DataSet*>(central.Resumo->queTGFCAB));
  QKeyEvent ctrlF3(QEvent::KeyPress, Qt::Key_F3, Qt::ControlModifier);
  QCoreApplication::sendEvent(&central, &ctrlF3);
  EXPECT_EQ(central.tvwCentralCliente->currentItem(), antes);
  // The editor lets go: the tree moves.
  editor->recusa = false;
  QCoreApplication::sendEvent(&central, &ctrlF3);
  EXPECT_NE(central.tvwCentralCliente->currentItem(), antes);
  EXPECT_EQ(central.FonteAtual.data(), static_cast<db::DataSet*>(central.Selecoes.value(QLatin1Char('P'))->queSel));
  central.Resumo->queTGFCAB->Cancel();
}

TEST_P(Central, Telas) {
  // The walk runs without a folder named: its screenshots go to a
  // temporary one.
  const dvtest::PastaFotosGarantida pasta;
  for (const char letra : {'P', 'V', 'C'}) {
    TfrmCentral central(nullptr, QLatin1Char(letra));
    central.resize(1000, 720);
    central.NovaNota();
    central.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(central.Resumo->tbsProdutos->isVisible());
    EXPECT_TRUE(dvtest::Foto(central, QStringLiteral("central_%1.png").arg(letra)));
  }
}

DV_DB_TEST_SUITE(Central);

}  // namespace central_test
