// Tasks, task items and the stock they move (both engines): planning steps
// of one movement merge into one item written as a task with its pending
// stock; sorting renumbers the items and their dependencies; a typed
// destination passes the address checks; manual items move stock only from
// an origin that holds it; unit conversions at an address.
#include <gtest/gtest.h>

#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "tests/logistics/WmsTest.h"

namespace tarefas_test {

// The expected messages hold accented letters, so the literals are read as UTF-8. Read as Latin-1,
// each accented letter would become two characters and the comparison would fail.
QString U(const char* t) { return QString::fromUtf8(t); }
// The parse result is dereferenced without a check, so the text must be a valid decimal literal.
// Quantities compared through it are decimals, not doubles, so EXPECT_EQ needs no tolerance.
num::Decimal D(const char* t) { return *num::Decimal::DeTexto(QString::fromLatin1(t)); }

// The tests share one product and a few addresses whose attributes are picked so that each rule
// gives a result of its own. Address 101 and product 1 come from the base fixture; a box (CX) of
// product 1 holds 12 units (UN), which the conversions below rely on.
class WmsTarefas : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    // ORDEM runs against the address codes: 212 is first, 213 second, 211 third. A sort by code or
    // by insertion therefore cannot pass for a sort by ORDEM.
    Endereco(211, "01.B2", {{"ORDEM", 3}});
    Endereco(212, "01.B3", {{"ORDEM", 1}});
    Endereco(213, "01.B4", {{"ORDEM", 2}});
    // With the gross weight of 2 set below, a PESOMAX of 10 takes five units. Six units weigh 12
    // and must be refused.
    Endereco(214, "01.B5", {{"PESOMAX", 10}});
    Exec(QStringLiteral("UPDATE TGFPRO SET PESOBRUTO = 2 WHERE CODPROD = 1"));
  }
  // Builds a move of product 1 in units, with the same quantity at both ends. Sequencia is not set
  // here, so the task list numbers the item; a test that needs its own number sets it afterwards.
  TItemTarefa Item(int codTarefa, int origem, int destino, const char* qtd) {
    TItemTarefa i;
    i.CodTarefa = codTarefa;
    i.CodEmp = 1;
    i.CodProd = 1;
    i.CodEndOrigem = origem;
    i.CodEndDestino = destino;
    i.QtdOrig = i.QtdDest = D(qtd);
    i.CodVolOrig = i.CodVolDest = QStringLiteral("UN");
    return i;
  }
  double Campo(const char* sql) { return Valor(QString::fromLatin1(sql)).toDouble(); }
};

TEST_P(WmsTarefas, PassosDoMesmoMovimentoViramUmItem) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'WMSVALENTSAIPEN'"));
  TdmWMSArmazem& w = Wms();
  w.Tarefas().AbreTarefas();
  // Both calls return 1: the second step finds the item of the first and adds to it, 4 + 6 = 10,
  // instead of taking sequence 2.
  EXPECT_EQ(w.Tarefas().AdicionaItemTarefa(Item(2, 101, 211, "4")), 1);
  EXPECT_EQ(w.Tarefas().AdicionaItemTarefa(Item(2, 101, 211, "6")), 1);
  ASSERT_EQ(w.Tarefas().ItensTarefa().size(), 1u);
  EXPECT_EQ(w.Tarefas().ItensTarefa().front().QtdDest, D("10"));
  // The planned stock is known before any row is written, and it follows the merged quantity at
  // both ends.
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(211, 1), D("10"));
  EXPECT_EQ(w.Enderecos().SaidasPlanejadas(101, 1), D("10"));
  {
    // The task comes first because its number goes into the item rows. The pending stock is
    // validated after the items and before Commit, so an exception from it skips the Commit.
    db::Transaction t(dm->dba);
    const qint64 nu = w.Tarefas().CriaTarefa(2, 0, 0);
    w.Tarefas().GravaItensTarefa(nu, false, 0, 0);
    w.Estoque().ValidaPendentesEstoque();
    t.Commit();
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR WHERE CODTAREFA = 2 AND SITUACAO = 'A'")), 1);
  const QList<QVariantMap> itt = conv::Linhas(dm->dba, QStringLiteral("SELECT * FROM TGWITT"));
  ASSERT_EQ(itt.size(), 1);
  EXPECT_DOUBLE_EQ(conv::Numero(itt.first(), "QTDORIG"), 10.0);
  EXPECT_EQ(conv::Texto(itt.first(), "TIPTAREFA"), QStringLiteral("A"));
  // What was planned in memory is now in the stored pending columns: 10 to enter at 211 and 10 to
  // leave 101.
  EXPECT_DOUBLE_EQ(Campo("SELECT ENTRADASPEND FROM TGWEST WHERE CODEND = 211"), 10.0);
  EXPECT_DOUBLE_EQ(Campo("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 101"), 10.0);
  // With merging forbidden each step is an item and a row of its own.
  w.Tarefas().AbreTarefas();
  // AbreTarefas has dropped the earlier item, so the size of 2 below counts these two steps alone.
  w.Tarefas().ProibeAgrupar = true;
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 212, "4"));
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 212, "6"));
  EXPECT_EQ(w.Tarefas().ItensTarefa().size(), 2u);
  const qint64 nu = w.Tarefas().CriaTarefa(2, 0, 0);
  w.Tarefas().GravaItensTarefa(nu, false, 0, 0);
  // Counted by task number, because the merged item of the first task is still in the table.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT WHERE NUTAREFA = :N"), {{QStringLiteral("N"), conv::Int(nu)}}),
            2);
  w.Estoque().ValidaPendentesEstoque();
}

TEST_P(WmsTarefas, OrdemENumeracaoComDependencias) {
  TdmWMSArmazem& w = Wms();
  w.Tarefas().AbreTarefas();
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 211, "1"));  // order 3
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 212, "1"));  // order 1
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 213, "1"));  // order 2
  // Items are still numbered by insertion here: 1 goes to 211, 2 to 212 and 3 to 213. The
  // dependency says that 1 waits for 3.
  w.Tarefas().AdicionaDependencia(0, 3, D("1"), 1, 0);     // the first waits for the third
  w.Tarefas().OrdenaItensTarefa(2, true);
  QList<QPair<int, int>> r;
  for (const TItemTarefa& i : w.Tarefas().ItensTarefa()) r << qMakePair(i.Sequencia, i.CodEndDestino);
  EXPECT_EQ(r, (QList<QPair<int, int>>{{1, 212}, {2, 213}, {3, 211}}));
  ASSERT_EQ(w.Tarefas().Dependencias().size(), 1u);
  // The dependency has to follow its items to their new numbers. The move to 211 went from 1 to 3
  // and the move to 213 from 3 to 2, so "1 waits for 3" becomes "3 waits for 2". Left with the old
  // numbers, it would make the wrong item wait.
  EXPECT_EQ(w.Tarefas().Dependencias().front().Sequencia, 3);
  EXPECT_EQ(w.Tarefas().Dependencias().front().SequenciaDep, 2);
  // Separation order: replenishment items first, then the origin's order.
  w.Tarefas().AbreTarefas();
  w.Tarefas().AdicionaItemTarefa(Item(3, 211, 101, "1"));
  TItemTarefa reab = Item(4, 212, 213, "1");
  reab.Sequencia = 7;
  EXPECT_EQ(w.Tarefas().AdicionaItemTarefa(reab), 7);  // the planner's sequence stays
  w.Tarefas().AdicionaItemTarefa(Item(3, 213, 101, "1"));
  w.Tarefas().OrdenaItensTarefa(3, true);
  // Despite its name the list collects origin addresses. The item of task code 4 leads with 212;
  // then 213 (ORDEM 2) comes before 211 (ORDEM 3), although 211 was added first.
  QList<int> tarefas;
  for (const TItemTarefa& i : w.Tarefas().ItensTarefa()) tarefas << i.CodEndOrigem;
  EXPECT_EQ(tarefas, (QList<int>{212, 213, 211}));
}

TEST_P(WmsTarefas, DestinoDigitado) {
  TdmWMSArmazem& w = Wms();
  w.Tarefas().AbreTarefas();
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 211, "6"));
  // This is a reference to the item inside the list, not a copy, so the checks on i show what each
  // call did to the list.
  TItemTarefa& i = w.Tarefas().ItensTarefa().front();
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AlteraDestinoItem(i, QStringLiteral("21x")); }),
            U("Endereço de destino inválido: 21x"));
  // Weight for 5 units only: refused, the planned entry stays where it was.
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AlteraDestinoItem(i, QStringLiteral("214")); }),
            U("Endereço informado não possui capacidade para armazenar este produto."));
  // After a refusal the item and the planned stock must still agree: the destination is 211, with
  // all 6 units planned there and none at 214.
  EXPECT_EQ(i.CodEndDestino, 211);
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(211, 1), D("6"));
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(214, 1), D("0"));
  // Blanks around the typed code are ignored, and the item also takes the address text of the new
  // destination.
  w.Tarefas().AlteraDestinoItem(i, QStringLiteral(" 212 "));
  EXPECT_EQ(i.CodEndDestino, 212);
  EXPECT_EQ(i.EnderecoDest, QStringLiteral("01.B3"));
  // The planned entry moves whole with the item. If 6 stayed at 211, that address would look
  // fuller than it is to later planning.
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(211, 1), D("0"));
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(212, 1), D("6"));
  // A destination that takes only boxes: the item goes there in boxes; one
  // that takes no unit of the product is refused.
  Endereco(215, "01.B6");
  // A row in this table names a unit the address accepts. Address 215 accepts boxes, while 216
  // accepts PL, which product 1 does not have.
  Insere(QStringLiteral("TGWEXU"), {{"CODEND", 215}, {"CODVOL", "CX"}});
  Endereco(216, "01.B7");
  Insere(QStringLiteral("TGWEXU"), {{"CODEND", 216}, {"CODVOL", "PL"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AlteraDestinoItem(i, QStringLiteral("216")); }),
            U("Não existe unidade do produto permitida no endereço de destino informado."));
  EXPECT_EQ(i.CodEndDestino, 212);
  w.Tarefas().AlteraDestinoItem(i, QStringLiteral("215"));
  EXPECT_EQ(i.CodVolDest, QStringLiteral("CX"));
  // 6 units / 12 per box = 0.5 box. The planned entry at 215 is still counted in units, so it
  // stays 6.
  EXPECT_EQ(i.QtdDest, D("0.5"));
  EXPECT_EQ(w.Enderecos().EntradasPlanejadas(215, 1), D("6"));
  // Another origin must hold the quantity.
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AlteraOrigemItem(i, 213); }),
            U("Endereço informado não possui estoque suficiente para executar esta tarefa."));
  // With 10 units at 213 the quantity is no longer the obstacle. The next refusal comes from
  // FRAGMENTAEST = 'N', since taking 6 would leave 4 behind.
  Estoque(213, 1, "UN", 10, {{"ENTRADASPEND", 0}});
  Exec(QStringLiteral("UPDATE TGWEND SET FRAGMENTAEST = 'N' WHERE CODEND = 213"));
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AlteraOrigemItem(i, 213); }),
            U("Endereço informado não permite fragmentação do estoque. Estoque atual: 10 Qtde Tarefa: 6"));
}

TEST_P(WmsTarefas, ExecucaoManualSoComEstoqueNaOrigem) {
  Wms();
  // The task and its item are written straight to the tables, with no planning and no pending
  // stock. TIPTAREFA 'M' marks the item as manual, where the planned item in the first test was
  // stored with 'A'.
  Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", 90}, {"CODTAREFA", 5}, {"SITUACAO", "A"}});
  Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", 90}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1},
                                    {"CODENDORIGEM", 211}, {"CODENDDESTINO", 212}, {"QTDORIG", 5}, {"QTDDEST", 5},
                                    {"CODVOLORIG", "UN"}, {"CODVOLDEST", "UN"}, {"TIPTAREFA", "M"}});
  Estoque(211, 1, "UN", 3);
  EXPECT_EQ(dvtest::MensagemDe([&] { Wms().Tarefas().ExecutaItensManuais(90, 0); }),
            U("Endereço de origem não possui estoque suficiente para executar a tarefa. Seq: 1 Estoque: 3 Qtde: 5"));
  // A refused execution leaves both ends as they were: 3 units at the origin, and not even an
  // empty stock row at the destination.
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211"), 3.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = 212")), 0);
  // ESTOQUE counts in the row's own unit and ESTOQUEVOLPAD in the standard unit. This row is in
  // UN, so both must hold the same 8.
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = 8, ESTOQUEVOLPAD = 8 WHERE CODEND = 211"));
  Wms().Tarefas().ExecutaItensManuais(90, 0);
  // 8 - 5 = 3 remain at the origin, and the destination gets a new row with the 5.
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211"), 3.0);
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 212"), 5.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWITT WHERE NUTAREFA = 90")).toString(), QStringLiteral("F"));
}

// Divergent goods move at once: one finished transfer task; an origin
// without the goods moves nothing.
TEST_P(WmsTarefas, TransferenciaImediata) {
  Estoque(211, 1, "UN", 10);
  EXPECT_EQ(dvtest::MensagemDe([&] {
              // The last two arguments are the destination and then the origin: 212 receives and
              // 211 gives. Swapping them would reverse the move.
              Wms().Tarefas().TransfereImediato(1, 1, D("12"), D("12"), QString(), QStringLiteral("UN"),
                                                QStringLiteral("UN"), 212, 211);
            }).left(46),
            U("Endereço de origem não possui estoque suficien"));
  // The refusal leaves no task header behind either.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 0);
  const qint64 t = Wms().Tarefas().TransfereImediato(1, 1, D("4"), D("4"), QString(), QStringLiteral("UN"),
                                                     QStringLiteral("UN"), 212, 211);
  EXPECT_EQ(Valor(QStringLiteral("SELECT SITUACAO FROM TGWTAR WHERE NUTAREFA = :T"), {{QStringLiteral("T"), conv::Int(t)}})
                .toString(),
            QStringLiteral("F"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTRA WHERE NUTAREFA = :T"), {{QStringLiteral("T"), conv::Int(t)}}), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITR")), 1);
  // 10 - 4 = 6 stay at the origin and 4 arrive.
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211"), 6.0);
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 212"), 4.0);
  // Deleting an item on a pallet deletes the pallet's row; without a pallet
  // no pallet row is touched.
  Insere(QStringLiteral("TGWEPL"), {{"IDPALETE", 77}, {"CODEMP", 1}, {"CODPROD", 1}, {"CODEND", 212}, {"CODVOL", "UN"}});
  Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", t}, {"SEQUENCIA", 2}, {"CODEMP", 1}, {"CODPROD", 1}, {"IDPALETE", 77}});
  // Item 1 has no pallet, so the pallet row must survive its deletion. Item 2 carries IDPALETE 77
  // and takes the row with it.
  Wms().Tarefas().ExcluiItemTarefa(t, 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEPL")), 1);
  Wms().Tarefas().ExcluiItemTarefa(t, 2);
  // Neither count can be negative, so a sum of 0 means that both tables are empty.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEPL")) + Conta(QStringLiteral("SELECT COUNT(*) FROM TGWITT")), 0);
}

TEST_P(WmsTarefas, ConversaoDeUnidadeNoEndereco) {
  Estoque(211, 1, "UN", 24);
  EXPECT_EQ(dvtest::MensagemDe([&] {
              // The quantity is given in the unit converted from, named after the target unit: 25
              // UN to become CX, against 24 in stock.
              Wms().Estoque().ConverteUnidadeEstoque(1, 0, D("25"), QStringLiteral("CX"), QStringLiteral("UN"),
                                                     QString(), 211, 1);
            }),
            U("Quantidade maior que o estoque disponível"));
  Wms().Estoque().ConverteUnidadeEstoque(1, 0, D("12"), QStringLiteral("CX"), QStringLiteral("UN"), QString(), 211, 1);
  // 12 UN become 12 / 12 = 1 CX, and 24 - 12 = 12 UN are left.
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'UN'"), 12.0);
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'CX'"), 1.0);
  // The whole stock of a unit moves: its row goes.
  Wms().Estoque().ConverteUnidadeEstoque(1, 0, D("12"), QStringLiteral("CX"), QStringLiteral("UN"), QString(), 211, 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'UN'")), 0);
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'CX'"), 2.0);
  Estoque(211, 1, "UN", 5);
  // The address now holds 2 CX and 5 UN side by side, and the answer is CX. Once the boxes are
  // converted back below, it is UN.
  EXPECT_EQ(Wms().Estoque().UnidadeEstoqueEndereco(1, 0, QString(), 211, 1), QStringLiteral("CX"));
  // Back to the standard unit: the boxes' row goes, their units join the
  // units' row.
  Wms().Estoque().ConverteEstoqueParaPadrao(1, 0, QStringLiteral("CX"), QString(), 211, 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'CX'")), 0);
  // 2 boxes x 12 + the 5 loose units = 29.
  EXPECT_DOUBLE_EQ(Campo("SELECT ESTOQUE FROM TGWEST WHERE CODEND = 211 AND CODVOL = 'UN'"), 29.0);
  EXPECT_EQ(Wms().Estoque().UnidadeEstoqueEndereco(1, 0, QString(), 211, 1), QStringLiteral("UN"));
}

// With vertical movement a move to a high address passes through its
// intermediate address (or the first free one under the same parent), the
// last leg waiting for the first.
TEST_P(WmsTarefas, MovimentacaoVertical) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'USAMOVVERTWMS'"));
  // The high address names 231 as its preferred intermediate. 231 and 232 share its parent 100 and
  // are marked for vertical movement, which makes 232 the fallback.
  Endereco(230, "01.H1", {{"CODENDPAI", 100}, {"CODENDPREF", 231}});
  Endereco(231, "01.V1", {{"CODENDPAI", 100}, {"ENDMOVVERTICAL", "S"}, {"ORDEM", 1}});
  Endereco(232, "01.V2", {{"CODENDPAI", 100}, {"ENDMOVVERTICAL", "S"}, {"ORDEM", 2}});
  TdmWMSArmazem& w = Wms();
  w.Tarefas().AbreTarefas();
  // One call adds two items and returns the sequence of the last leg, the one that reaches 230.
  const int ultimo = w.Tarefas().AdicionaItemTarefa(Item(2, 101, 230, "4"));
  QList<QPair<int, int>> pernas;
  for (const TItemTarefa& i : w.Tarefas().ItensTarefa()) pernas << qMakePair(i.CodEndOrigem, i.CodEndDestino);
  EXPECT_EQ(pernas, (QList<QPair<int, int>>{{101, 231}, {231, 230}}));
  EXPECT_EQ(ultimo, 2);
  ASSERT_EQ(w.Tarefas().Dependencias().size(), 1u);
  EXPECT_EQ(w.Tarefas().Dependencias().front().Sequencia, 2);
  EXPECT_EQ(w.Tarefas().Dependencias().front().SequenciaDep, 1);
  // The first leg also gets the lower SeqQuebra, so this field keeps the legs in the order they
  // must be done.
  EXPECT_LT(w.Tarefas().ItensTarefa().at(0).SeqQuebra, w.Tarefas().ItensTarefa().at(1).SeqQuebra);
  // The preferred address is in use by this run: the next free one.
  w.Tarefas().AdicionaItemTarefa(Item(2, 101, 230, "2"));
  // Index 2 is the first leg of the second move. It neither reuses 231 nor merges with the earlier
  // first leg.
  EXPECT_EQ(w.Tarefas().ItensTarefa().at(2).CodEndDestino, 232);
  // None left.
  Estoque(232, 2, "UN", 1);
  w.Tarefas().AbreTarefas();
  // With the list and the planned stock emptied, what keeps 231 and 232 from being free is the
  // stored stock of product 2.
  w.Enderecos().LimpaEstoquePlanejado();
  Estoque(231, 2, "UN", 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { w.Tarefas().AdicionaItemTarefa(Item(2, 101, 230, "2")); }),
            U("Erro na geração das tarefas. Não existe endereço de movimentação vertical disponível para o Endereço: "
              "230 / 01.H1"));
  // A planner may keep an end out of it.
  TItemTarefa direto = Item(2, 101, 230, "2");
  direto.SemVerticalDestino = true;
  w.Tarefas().AdicionaItemTarefa(direto);
  // One direct item, with no intermediate leg. The count also shows that the refused move above
  // left no leg in the list.
  EXPECT_EQ(w.Tarefas().ItensTarefa().size(), 1u);
}

// TEST_P cases run only through an instantiation, so without this line none of the tests above
// would be executed.
DV_DB_TEST_SUITE(WmsTarefas);

}  // namespace tarefas_test
