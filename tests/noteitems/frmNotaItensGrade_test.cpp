// The item tab of the note header: edits through the grid and the item
// dataset recompute VLRTOT, ask the host first (1056) and tell it after
// (1041); a host's refusal keeps the item as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include "base/TovQuery.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "platform/Exception.h"
#include "platform/db/GridModel.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mensagens.h"
#include "tests/support/Erros.h"
#include "tests/support/TestDb.h"

namespace {

// The header window: records the messages of its sub-forms and refuses
// changes when asked to.
class Anfitriao : public QWidget {
 public:
  QList<int> recebidas;
  QString recusa;  // set: 1056 is refused with this reason
  bool recusar = false;

 protected:
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TEventoMensagemItens*>(e)) {
      recebidas << m->Mensagem;
      if (recusar && m->Mensagem == ui::MSG_PODE_ALTERAR) {
        m->Motivo = recusa;
        m->ignore();
      }
      return true;
    }
    return QWidget::event(e);
  }
};

class NotaItensTest : public dvtest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER) VALUES "
                                "(10, 3, 1, '2026-01-01 00:00:00'), (11, 3, 1, '2026-01-01 00:00:00')"));
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT) VALUES "
                                "(10, 1, 3, 100, 1, 0.333, 0.33), (10, 2, 3, 200, 2, 10, 20), "
                                "(11, 1, 3, 100, 5, 1, 5)"));
    cab = std::make_unique<db::Query>();
    cab->SQL = {QStringLiteral("SELECT NUNOTA, CODEMP FROM TGFCAB WHERE NUNOTA = 10")};
    cab->Open();
    host = std::make_unique<Anfitriao>();
    pagina = new QWidget(host.get());
    RegistraNotaItens();
    sub = dynamic_cast<TfrmNotaItensGrade*>(CriaNotaItens(TfrmNotaItens::TTipoAba::Produtos, pagina));
    ASSERT_NE(sub, nullptr);
    sub->Cabecalho = cab.get();
    sub->AtualizaItens();
  }
  void TearDown() override {
    host.reset();
    cab.reset();
    FabricaNotaItens() = nullptr;
    DbTest::TearDown();
  }
  double Total(int seq) {
    db::Query q;
    q.SQL = {QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = :S")};
    q.ParamByName(QStringLiteral("S")).SetValue(seq);
    q.Open();
    return q.FieldByName(QStringLiteral("VLRTOT")).AsFloat();
  }
  QModelIndex Celula(int linha, const QString& campo) {
    for (int c = 0; c < sub->modelo->columnCount(); ++c)
      if (sub->modelo->FieldAt(c)->FieldName() == campo) return sub->modelo->index(linha, c);
    return {};
  }
  // No box waits for a person: every box is answered and recorded.
  ui::ScopedScript ui_;
  std::unique_ptr<db::Query> cab;
  std::unique_ptr<Anfitriao> host;
  QWidget* pagina = nullptr;
  TfrmNotaItensGrade* sub = nullptr;
};

TEST_P(NotaItensTest, QuantidadeEditadaNaGradeRecalculaTotalEAvisaOCabecalho) {
  // Only the header's note, in the page, with the page's window as host.
  EXPECT_EQ(sub->modelo->rowCount(), 2);
  EXPECT_EQ(sub->gri1->parentWidget(), pagina);
  ASSERT_TRUE(sub->modelo->setData(Celula(0, QStringLiteral("QTDNEG")), QStringLiteral("3")));
  EXPECT_EQ(host->recebidas, QList<int>{ui::MSG_PODE_ALTERAR});
  // 3 x 0,333 = 0,999: two places.
  EXPECT_DOUBLE_EQ(sub->dsetSingle->FieldByName(QStringLiteral("VLRTOT")).AsFloat(), 1.0);
  ASSERT_TRUE(sub->modelo->submit());
  // The store has the header store its totals, then tells it the item
  // count (0: it counts).
  EXPECT_EQ(host->recebidas,
            (QList<int>{ui::MSG_PODE_ALTERAR, ui::MSG_ITENS_ALTERADOS, ui::MSG_CONTAGEM_ITENS}));
  EXPECT_DOUBLE_EQ(Total(1), 1.0);
  // The unit price too.
  ASSERT_TRUE(sub->modelo->setData(Celula(1, QStringLiteral("VLRUNIT")), QStringLiteral("2,505")));
  ASSERT_TRUE(sub->modelo->submit());
  EXPECT_DOUBLE_EQ(Total(2), 5.01);
  EXPECT_EQ(host->recebidas.size(), 6);
}

// The grid a person reads: the product with its description first, the
// quantities and values, local, control and executor, then the keys; every
// column titled in Portuguese, the note's number hidden, each column at
// least as wide as its title.
TEST_P(NotaItensTest, ColunasNaOrdemComTitulosEDescricaoDoProduto) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (100, 'ARROZ 5KG'), (200, 'FEIJAO 1KG')"));
  sub->AtualizaItens();
  QStringList campos, titulos;
  for (int c = 0; c < sub->modelo->columnCount(); ++c) {
    campos << sub->modelo->FieldAt(c)->FieldName();
    titulos << sub->modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  // The tab's own order: the product, its description, then the quantities
  // and values.
  EXPECT_EQ(campos.mid(2, 8), (QStringList{"CODPROD", "DESCRICAO", "COMPLDESC", "CODVOL", "QTDNEG", "VLRUNIT", "VLRTOT",
                                           "VLRDESC"}));
  EXPECT_EQ(titulos.mid(2, 8), (QStringList{"Produto", "Descrição", "Complemento", "Unidade", "Quantidade",
                                            "Valor Unitário", "QTD x VLR", "Desconto"}));
  EXPECT_FALSE(campos.contains(QStringLiteral("NUNOTA")));
  EXPECT_EQ(sub->modelo->data(Celula(0, QStringLiteral("DESCRICAO"))).toString(), QStringLiteral("ARROZ 5KG"));
  EXPECT_EQ(sub->modelo->data(Celula(1, QStringLiteral("QTDNEG"))).toString(), QStringLiteral("2,00"));
  const QFontMetrics fm(sub->gri1->horizontalHeader()->font());
  for (int c = 0; c < sub->modelo->columnCount(); ++c)
    EXPECT_GE(sub->gri1->columnWidth(c), fm.horizontalAdvance(titulos.at(c))) << titulos.at(c).toStdString();
  // A product typed shows its description; the description is not typed.
  // (Another product than the first item's: the use shown may not repeat.)
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (300, 'MILHO 1KG')"));
  ASSERT_TRUE(sub->modelo->setData(Celula(1, QStringLiteral("CODPROD")), QStringLiteral("300")));
  EXPECT_EQ(sub->dsetSingle->FieldByName(QStringLiteral("DESCRICAO")).DisplayText(), QStringLiteral("MILHO 1KG"));
  EXPECT_TRUE(sub->dsetSingle->FieldByName(QStringLiteral("DESCRICAO")).ReadOnly);
  ASSERT_TRUE(sub->modelo->submit());
  db::Query q;
  q.SQL = {QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 2")};
  q.Open();
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 300);
}

TEST_P(NotaItensTest, RecusaDoCabecalhoMantemOItem) {
  host->recusar = true;
  host->recusa = QStringLiteral("Nota confirmada.");
  try {
    sub->dsetSingle->Edit();
    FAIL() << "edit not refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nota confirmada."));
  }
  EXPECT_EQ(sub->dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_THROW(sub->dsetSingle->Append(), Exception);
  EXPECT_THROW(sub->dsetSingle->Delete(), Exception);
  EXPECT_EQ(sub->dsetSingle->RecordCount(), 2);
  // A refusal without a reason aborts silently.
  host->recusa.clear();
  EXPECT_THROW(sub->dsetSingle->Edit(), EAbort);
  EXPECT_FALSE(host->recebidas.contains(ui::MSG_ITENS_ALTERADOS));
}

TEST_P(NotaItensTest, ItemIncluidoPeloChamadorEExcluido) {
  // As the header's callers add an item: append, set, post.
  db::Query& q = *sub->dsetSingle;
  q.Append();
  q.FieldByName(QStringLiteral("CODPROD")).SetValue(300);
  q.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(4);
  q.FieldByName(QStringLiteral("VLRUNIT")).SetAsFloat(2.5);
  q.Post();
  EXPECT_EQ(host->recebidas,
            (QList<int>{ui::MSG_PODE_ALTERAR, ui::MSG_ITENS_ALTERADOS, ui::MSG_CONTAGEM_ITENS}));
  db::Query lido;
  lido.SQL = {QStringLiteral("SELECT SEQUENCIA, CODEMP, VLRTOT, CONTROLE FROM TGFITE WHERE NUNOTA = 10 AND CODPROD = 300")};
  lido.Open();
  ASSERT_EQ(lido.RecordCount(), 1);
  EXPECT_EQ(lido.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), 3);
  EXPECT_EQ(lido.FieldByName(QStringLiteral("CODEMP")).AsInteger(), 3);
  EXPECT_DOUBLE_EQ(lido.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), 10.0);

  host->recebidas.clear();
  q.First();
  q.Delete();
  EXPECT_EQ(host->recebidas, (QList<int>{ui::MSG_PODE_ALTERAR, ui::MSG_ITENS_ALTERADOS}));
  EXPECT_EQ(q.RecordCount(), 2);
}

// Down on the last row opens a new row; left without a product it is no
// item: Esc, Ctrl+Del and Up drop it, and finishing the edit (as the
// confirmation does) drops it instead of refusing "Produto deve ser
// informado.".
TEST_P(NotaItensTest, LinhaNovaVaziaSaiSemGravar) {
  auto tecla = [this](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, m);
    QCoreApplication::sendEvent(sub->gri1, &e);
  };
  struct Caso {
    const char* nome;
    int tecla;
    Qt::KeyboardModifiers mod;
  } casos[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier},
               {"Ctrl+Del", Qt::Key_Delete, Qt::ControlModifier},
               {"acima", Qt::Key_Up, Qt::NoModifier},
               {"fim da edição", 0, Qt::NoModifier}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sub->gri1->setCurrentIndex(Celula(1, QStringLiteral("QTDNEG")));
    tecla(Qt::Key_Down);
    ASSERT_EQ(sub->dsetSingle->State(), db::DataSetState::Insert);
    EXPECT_EQ(sub->modelo->rowCount(), 3);
    if (c.tecla) tecla(c.tecla, c.mod);
    else EXPECT_NO_THROW(sub->FinalizaEdicao());
    EXPECT_EQ(sub->dsetSingle->State(), db::DataSetState::Browse);
    EXPECT_EQ(sub->modelo->rowCount(), 2);
    EXPECT_TRUE(ui_.script.Texts().isEmpty()) << ui_.script.Texts().join('|').toStdString();
  }
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10")).toInt(), 2);
}

// A negative quantity on a sale-side tab is refused unless the note's
// operation type is an exchange one (TOPSTROCA); purchases keep it.
TEST(NotaItensQuantidade, NegativaSoEmNotaDeTroca) {
  const QString recusa =
      QStringLiteral("Quantidade negativa só é permitida em nota de troca (TOP listada no parâmetro TOPSTROCA).");
  struct Caso {
    bool venda, troca;
    double qtd;
    bool recusada;
  } casos[] = {{true, false, -1, true}, {true, true, -1, false}, {true, false, 2, false}, {false, false, -1, false}};
  for (const Caso& c : casos) {
    const QString m = dvtest::MensagemDe([&] { TfrmNotaItensGrade::ConfereQuantidadeNegativa(c.venda, c.troca, c.qtd); });
    EXPECT_EQ(m, c.recusada ? recusa : QString()) << c.venda << c.troca << c.qtd;
  }
}

TEST_P(NotaItensTest, SomasRecalculoEVazio) {
  Db().ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRDESC = 1.5 WHERE NUNOTA = 10 AND SEQUENCIA = 2"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRDESC) "
                              "VALUES (10, 3, 3, 400, -1, 7, 9, 2)"));
  sub->AtualizaItens();
  // Items of negative quantity stay out of the sums but are flagged.
  TfrmNotaItens::TSomaDescontos s = sub->SomaDescontosItens(false);
  EXPECT_DOUBLE_EQ(s.BaseValorItens, 20.33);
  EXPECT_DOUBLE_EQ(s.DescontoDado, 1.5);
  EXPECT_TRUE(s.TemQtdNegativa);

  // Every total again (the stored 9 of -1 x 7 becomes -7), one message.
  host->recebidas.clear();
  sub->RecalculaItens();
  EXPECT_EQ(host->recebidas, (QList<int>{ui::MSG_PODE_ALTERAR, ui::MSG_PODE_ALTERAR, ui::MSG_PODE_ALTERAR,
                                         ui::MSG_ITENS_ALTERADOS}));
  db::Query t;
  t.SQL = {QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 3")};
  t.Open();
  EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), -7.0);
  EXPECT_EQ(sub->modelo->rowCount(), 3);

  EXPECT_FALSE(sub->EstaVazio());
  sub->dsetSingle->Close();
  EXPECT_TRUE(sub->EstaVazio());
  cab->Close();
  cab->SQL = {QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = 11")};
  cab->Open();
  sub->AtualizaItens();
  EXPECT_EQ(sub->modelo->rowCount(), 1);
}

DV_DB_TEST_SUITE(NotaItensTest);

}  // namespace
