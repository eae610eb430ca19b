#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>

#include "base/security/frmSolicitLibLimite.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/notes/FaturamentoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace {

// The items of a new note (NUNOTA 50, sales TOP 20) billed from the sales
// order 10 (TOP 10).
class FaturamentoItensTest : public FaturamentoBaseTest {
 protected:
  void TOPs(const QVariantMap& destino = {}, const QVariantMap& origem = {}, const QString& tipMovNova = "V") {
    QVariantMap o{{"ATUALEST", "N"}};
    o.insert(origem);
    TOP(10, QStringLiteral("P"), o);
    QVariantMap d{{"ATUALEST", "N"}};
    d.insert(destino);
    TOP(20, tipMovNova, d);
  }
  void Pedido(qint64 nuNota = 10, const QVariantMap& extra = {}) {
    QVariantMap c{{"STATUSNOTA", "L"}, {"CODPARC", 5}};
    c.insert(extra);
    Nota(nuNota, 10, QStringLiteral("P"), c);
  }
  // Opens the origin, the destination TOP, the new header and items, and the
  // selection; the new-item rule copies the origin item and numbers it.
  void Prepara(const TSelecaoFaturamento& selecao = TSelecaoFaturamento::Pedido(10), const QString& tipoOrigem = "P",
               const QVariantMap& cabNova = {}, const QString& tipMovNova = "V") {
    QVariantMap c{{"CODPARC", 5}};
    c.insert(cabNova);
    Nota(50, 20, tipMovNova, c);
    Parceiro(5);
    Motor();  // the header totals go through the note engine
    TdmFaturamento& f = Fat();
    f.OpcoesAtuais.TipoOrigem = tipoOrigem;
    f.SelecaoAtual = selecao;
    f.quePesqCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(selecao.NuNotas.first());
    f.quePesqCAB->Open();
    f.quePesqTOP->ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(10);
    f.quePesqTOP->ParamByName(QStringLiteral("DTREF")).SetAsDateTime(Data(2026, 12, 1));
    f.quePesqTOP->Open();
    f.DefineTOPDestino(20);
    f.CarregaTOPDestino(20);
    f.queTGFCAB->Close();
    f.queTGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(50);
    f.queTGFCAB->Open();
    f.queTGFITE->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(50);
    f.queTGFITE->Open();
    f.MontaSelecaoItens(selecao, tipoOrigem, {});
    f.queTGFITE->OnNewRecord = [this](db::DataSet& ite) {
      db::Query& soma = *Fat().queSomaITE;
      for (const QString& nome : ite.FieldNames()) {
        if (nome == QLatin1String("NUNOTA") || nome == QLatin1String("SEQUENCIA")) continue;
        if (db::Field* o = soma.FindField(nome)) ite.FieldByName(nome).SetValue(o->Value());
      }
      ite.FieldByName(QStringLiteral("NUNOTA")).SetAsInteger(50);
      ite.FieldByName(QStringLiteral("SEQUENCIA")).SetAsInteger(++seq_);
      ite.FieldByName(QStringLiteral("PENDENTE")).SetAsString(QStringLiteral("N"));
      sessoes << dm->dba.SessionValue(QStringLiteral("SOESTOQUE"));
    };
  }
  // The new items as "SEQUENCIA:CODPROD:QTDNEG:VLRTOT".
  QStringList Itens() {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, CODPROD, QTDNEG, VLRTOT FROM TGFITE WHERE NUNOTA = 50"
                                       " ORDER BY SEQUENCIA")};
    for (q.Open(); !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2:%3:%4")
               .arg(q.Fields(0).AsInteger())
               .arg(q.Fields(1).AsInteger())
               .arg(q.Fields(2).AsFloat())
               .arg(q.Fields(3).AsFloat());
    return r;
  }
  // The links of the new note as "SEQUENCIA<-NUNOTAORIG/SEQUENCIAORIG:QTDATENDIDA".
  QStringList Ligacoes() {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA"
                                       " FROM TGFVAR WHERE NUNOTA = 50 ORDER BY SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG")};
    for (q.Open(); !q.Eof(); q.Next())
      r << QStringLiteral("%1<-%2/%3:%4")
               .arg(q.Fields(0).AsInteger())
               .arg(q.Fields(1).AsInteger())
               .arg(q.Fields(2).AsInteger())
               .arg(q.Fields(3).AsFloat());
    return r;
  }
  QString Pendente(qint64 nuNota, int seq) {
    return Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = %2").arg(nuNota).arg(seq))
        .toString();
  }
  void Estoque(int codProd, double qtd, const QString& controle = " ") {
    Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", codProd}, {"CODLOCAL", 0}, {"CONTROLE", controle},
                                      {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", qtd}, {"RESERVADO", 0}});
  }
  // Products 100 and 101 in group 1, whose stock rule is valEst.
  void Grupo(const QString& valEst) {
    Exec(QStringLiteral("DELETE FROM TGFGRU WHERE CODGRUPOPROD = 1"));
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 1}, {"DESCRGRUPOPROD", "G1"}, {"VALEST", valEst}});
  }
  // A fresh database and module for the next case of a table.
  void Reinicia() {
    if (usado_) {
      TearDown();
      SetUp();
    }
    usado_ = true;
    seq_ = 0;
    sessoes.clear();
  }
  bool usado_ = false;
  int seq_ = 0;
  QStringList sessoes;
};

// ---- grouped and item-by-item transfer -----------------------------------------------------

// Two order items of one product, location and lot become one item in
// grouped mode, linked to both with what each still had pending; item by
// item gives one new item per order item.
TEST_P(FaturamentoItensTest, AgrupadoEItemAItem) {
  for (const bool itemAItem : {false, true}) {
    SCOPED_TRACE(itemAItem ? "item a item" : "agrupado");
    Reinicia();
    TOPs();
    Produto(100);
    Produto(101);
    Pedido();
    Item(10, 1, 100, 5, 10);
    Item(10, 2, 100, 3, 10, {{"QTDENTREGUE", 1}});
    Item(10, 3, 101, 2, 7);
    if (itemAItem) ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
    Prepara();
    Fat().TransfereItens(false, false);
    if (!itemAItem) {
      EXPECT_EQ(Itens(), (QStringList{"1:100:7:70", "2:101:2:14"}));
      EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:5", "1<-10/2:2", "2<-10/3:2"}));
    } else {
      EXPECT_EQ(Itens(), (QStringList{"1:100:5:50", "2:100:2:20", "3:101:2:14"}));
      EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:5", "2<-10/2:2", "3<-10/3:2"}));
    }
    EXPECT_EQ(Valor(QStringLiteral("SELECT MIN(STATUSNOTA) FROM TGFVAR WHERE NUNOTA = 50")).toString(), "A");
    EXPECT_NEAR(Fat().TotalValorItens, 84, 1e-9);
  }
}

// Ignore-served bills the whole quantity and links nothing as served; a
// counted order check bills the counted quantity.
TEST_P(FaturamentoItensTest, IgnoraAtendidosEQuantidadeConferida) {
  TOPs();
  Produto(100);
  Pedido();
  Item(10, 1, 100, 5, 10, {{"QTDENTREGUE", 2}});
  Prepara();
  Fat().TransfereItens(true, false);
  EXPECT_EQ(Itens(), (QStringList{"1:100:5:50"}));
  EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:0"}));
}

// Refusals of the grouped mode: units that differ, and more than 8 deposit
// notes in one item.
TEST_P(FaturamentoItensTest, RecusasDoAgrupamento) {
  TOPs();
  Produto(100);
  Pedido();
  Item(10, 1, 100, 1, 10, {{"CODVOL", "UN"}});
  Item(10, 2, 100, 1, 10, {{"CODVOL", "CX"}});
  Prepara();
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
            QString::fromUtf8("Produto 100. Não podemos agrupar produtos com unidades diferentes."));
}

TEST_P(FaturamentoItensTest, LimiteDeNotasDeDeposito) {
  TOPs();
  Produto(100);
  TSelecaoFaturamento sel;
  for (int n = 0; n < 9; ++n) {
    Pedido(10 + n, {{"DTNEG", Dt(2026, 11, 1 + n)}});
    Item(10 + n, 1, 100, 1, 10);
    sel.NuNotas << 10 + n;
  }
  Prepara(sel, QStringLiteral("1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
            QString::fromUtf8("Limite de itens ( 8 ) atingido.\r\nEscolha um número menor de notas de depósito."));
}

// Optical shop (its setting on): the two lenses of an order with a
// prescription, of one lens product in two batches, are billed as one item
// of the product made from them (TOTLEN.CODPRODIND), without batch and sold
// as resale, linked to both lenses; the frame and the service stay as they
// are and the service's origin is closed. Without a prescription each lens
// batch is an item of its own. Lenses of different units cannot become one.
TEST_P(FaturamentoItensTest, LentesDoReceituarioViramOProdutoFabricado) {
  struct Caso {
    const char* nome;
    bool receita;
    const char* volumeOE;
    QStringList itens, ligacoes;
    const char* erro;
  };
  const Caso casos[] = {
      {"com receita", true, nullptr, {"1:200:1:100", "2:402:1:30", "3:310:2:110"},
       {"1<-10/1:1", "2<-10/4:1", "3<-10/2:1", "3<-10/3:1"}, nullptr},
      {"sem receita", false, nullptr, {"1:200:1:100", "2:402:1:30", "3:300:1:50", "4:300:1:60"},
       {"1<-10/1:1", "2<-10/4:1", "3<-10/2:1", "4<-10/3:1"}, nullptr},
      {"unidades diferentes", true, "PC", {}, {},
       "Produto 310. Não podemos agrupar produtos com unidades diferentes."},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Reinicia();
    dm->ChavesDV.Modulos.Otica = true;
    TOPs();
    for (int p : {200, 300, 310, 402}) Produto(p);
    Insere(QStringLiteral("TOTLEN"), {{"CODPROD", 300}, {"GRUPOLENTE", "D"}, {"CODPRODIND", 310}});
    Pedido();
    if (k.receita) Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 10}});
    Item(10, 1, 200, 1, 100);
    Item(10, 2, 300, 1, 50, {{"CONTROLE", "LOTE64D"}, {"CODVOL", "UN"}});
    Item(10, 3, 300, 1, 60, {{"CONTROLE", "LOTE65E"}, {"CODVOL", k.volumeOE ? k.volumeOE : "UN"}});
    Item(10, 4, 402, 1, 30, {{"USOPROD", "S"}});
    Prepara();
    if (k.erro) {
      EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }), QString::fromUtf8(k.erro));
      continue;
    }
    Fat().TransfereItens(false, false);
    EXPECT_EQ(Itens(), k.itens);
    EXPECT_EQ(Ligacoes(), k.ligacoes);
    const QString ultimo = QStringLiteral(" FROM TGFITE WHERE NUNOTA = 50 AND SEQUENCIA = 3");
    EXPECT_EQ(Valor("SELECT CONTROLE" + ultimo).toString(), k.receita ? " " : "LOTE64D");
    EXPECT_EQ(Valor("SELECT USOPROD" + ultimo).toString(), k.receita ? "V" : "R");
    EXPECT_EQ(Pendente(10, 4), "N");
  }
}

// An origin item beyond the note's item limit waits for a further note.
TEST_P(FaturamentoItensTest, ItemQueNaoCabeFicaParaAProximaNota) {
  TOPs();
  Produto(100);
  Produto(101);
  Pedido();
  Item(10, 1, 100, 1, 10);
  Item(10, 2, 101, 1, 10);
  Prepara();
  Fat().LimiteItens = 1;
  Fat().TransfereItens(false, false);
  EXPECT_EQ(Itens(), (QStringList{"1:100:1:10"}));
  EXPECT_TRUE(Fat().MaisNotas);
}

// ---- stock cut and WMS separation ----------------------------------------------------------

// Billing from stock cuts the quantity to the stock (to a multiple of the
// minimum grouping when the TOP asks); nothing in stock removes the item.
// Billing from stock closes the origin item either way.
TEST_P(FaturamentoItensTest, CorteDeEstoque) {
  struct Caso {
    double estoque;
    bool agrupMin;
    QStringList itens;
    QString pendente;
    QStringList ligacoes;  // what is served never exceeds the cut quantity
  };
  const QList<Caso> casos{{3, false, {"1:100:3:30"}, "N", {"1<-10/1:3"}},
                          {7, true, {"1:100:6:60"}, "N", {"1<-10/1:6"}},
                          {20, false, {"1:100:10:100"}, "N", {"1<-10/1:10"}},
                          {0, false, {}, "N", {}}};
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.estoque);
    Reinicia();
    TOPs({{"ATUALEST", "B"}, {"VALIDAAGRUPMIN", caso.agrupMin ? "S" : "N"}});
    Grupo(QStringLiteral("E"));
    Produto(100, {{"CODGRUPOPROD", 1}, {"AGRUPMIN", 3}});
    Estoque(100, caso.estoque);
    Pedido();
    Item(10, 1, 100, 10, 10);
    Prepara();
    Fat().NotaDeslocadaBoleto = true;  // billing from stock
    Fat().TransfereItens(false, false);
    EXPECT_EQ(Itens(), caso.itens);
    EXPECT_EQ(Ligacoes(), caso.ligacoes);
    EXPECT_EQ(Pendente(10, 1), caso.pendente);
  }
}

// A separation smaller than the pending quantity bills the separated
// quantity and writes the event, in both modes.
TEST_P(FaturamentoItensTest, SeparacaoWMSMenor) {
  for (const bool itemAItem : {false, true}) {
    SCOPED_TRACE(itemAItem);
    Reinicia();
    TOPs();
    Produto(100);
    Pedido();
    Item(10, 1, 100, 10, 10);
    Insere(QStringLiteral("TGWITE"), {{"NUNOTA", 10}, {"SEQNOTA", 1}, {"SEQWMS", 1}, {"QTDWMS", 6}});
    if (itemAItem) ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
    TSelecaoFaturamento sel = TSelecaoFaturamento::Pedido(10);
    sel.WMS = true;
    Prepara(sel);
    QStringList eventos;
    Fat().GravaEventoWMS = [&](const QString& m, const QString&, TDateTime) { eventos << m; };
    Fat().TransfereItens(false, false);
    EXPECT_EQ(Itens(), (QStringList{"1:100:6:60"}));
    EXPECT_EQ(eventos, (QStringList{QString::fromUtf8(
                           "Erro no processo de faturamento com WMS. Produto: 100 Qtde pendente de faturamento: 10 "
                           "Qtde separada no WMS: 6. Faturamento ajustado para qtde separada no WMS.")}));
  }
}

// A reserving origin item is cut to the stock only when billing from stock
// with FATEST-RESERV off; otherwise its stock is not asked.
TEST_P(FaturamentoItensTest, OrigemQueReservou) {
  for (const bool fatEstReserv : {false, true}) {
    SCOPED_TRACE(fatEstReserv);
    Reinicia();
    TOPs({{"ATUALEST", "B"}}, {{"VALEST", "E"}});
    Grupo(QStringLiteral("E"));
    Produto(100, {{"CODGRUPOPROD", 1}});
    Estoque(100, 3);
    Pedido();
    Item(10, 1, 100, 10, 10, {{"RESERVA", "S"}});
    if (!fatEstReserv) ParamLogico(QStringLiteral("FATEST-RESERV"), "N");
    Prepara();
    Fat().NotaDeslocadaBoleto = true;
    Fat().TransfereItens(false, false);
    EXPECT_EQ(Itens(), (QStringList{fatEstReserv ? "1:100:10:100" : "1:100:3:30"}));
  }
}

// The WMS-stock flag asks no stock: a product the stock routine does not
// know is billed.
TEST_P(FaturamentoItensTest, EstoqueWMSNaoConsulta) {
  TOPs({{"ATUALEST", "B"}});
  Produto(100);
  Pedido();
  Item(10, 1, 100, 2, 10);
  Prepara();
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
            QString::fromUtf8("Produto 100 inativo ou inexistente na tabela de Estoque."));
  Fat().queTGFITE->Cancel();
  seq_ = 0;
  Fat().TransfereItens(false, true);
  EXPECT_EQ(Itens(), (QStringList{"1:100:2:20"}));
}

// A fiscal-coupon TOP takes at most 3 decimals and rounds the quantity to
// the product's decimals.
TEST_P(FaturamentoItensTest, RegraDeCupomFiscal) {
  TOPs({{"CUPOMFISCAL", "S"}});
  Produto(100, {{"DECQTD", 4}});
  Produto(101, {{"DECQTD", 2}, {"DECVLR", 2}});
  Pedido();
  Item(10, 1, 101, 2.125, 10);
  Item(10, 2, 100, 1, 10);
  Prepara();
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
            QString::fromUtf8("Impressora fiscal permite no máximo 3 casas decimais na \r\nquantidade e no valor "
                              "unitário do produto/serviço.\r\nProduto/Serviço: 100"));
  EXPECT_EQ(Itens(), (QStringList{"1:101:2.13:21.3"}));
}

// An automatic lot that covers part of an origin item keeps the origin
// item for the next new item; each new item is linked with its quantity.
TEST_P(FaturamentoItensTest, LoteAutomaticoDivideOItem) {
  TOPs({{"ATUALEST", "B"}});
  Produto(100, {{"TIPCONTEST", "L"}});
  Pedido();
  Item(10, 1, 100, 5, 10);
  ParamLogico(QStringLiteral("LOTAUTCENT"), "S");
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  Prepara();
  QStringList lotes{"L1", "L2"};
  Fat().LoteAutomaticoItem = [&] {
    db::Query& ite = *Fat().queTGFITE;
    const bool ultimo = lotes.size() == 1;
    ite.FieldByName("CONTROLE").SetAsString(lotes.takeFirst());
    ite.FieldByName("QTDNEG").SetAsFloat(ultimo ? 2 : 3);
    return ultimo;
  };
  Fat().TransfereItens(false, false);
  EXPECT_EQ(Itens(), (QStringList{"1:100:3:30", "2:100:2:20"}));
  EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:3", "2<-10/1:2"}));
}

// With DESCINDENIZ, a component ("D") fully discounted gives its discount
// to the indemnity sum and keeps its item.
TEST_P(FaturamentoItensTest, DescontoIndenizacao) {
  TOPs();
  Produto(100);
  Pedido();
  Item(10, 1, 100, 2, 10, {{"USOPROD", "D"}, {"VLRDESC", 20}});
  ParamComerciais.DescIndeniz = true;
  Prepara();
  Fat().TransfereItens(false, false);
  EXPECT_EQ(Itens(), (QStringList{"1:100:2:20"}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 50")).toDouble(), 0);
  EXPECT_EQ(Fat().SomaDescIndeniz, 20);
  EXPECT_EQ(Fat().TotalValorItens, 0) << "components stay out of the header sums";
}

// An order of 2 x 125,00 (ICMS 45,00) and 3 x 10,00 (ICMS 2,10), header
// discount 4,99 and header ICMS 47,10, billed whole: a sale keeps the
// order's discount to the cent (280,00 - 4,99 = 275,01); only the ICMS
// transfer operation adds the share of the order's ICMS its items took
// (47,10 / 47,10 x 47,10) to the discount: 4,99 + 47,10 = 52,09.
TEST_P(FaturamentoItensTest, DescontoDoCabecalhoDoPedido) {
  struct Caso {
    bool transfereICMS;
    double desconto, valorNota;
  };
  for (const Caso& c : {Caso{false, 4.99, 275.01}, Caso{true, 52.09, 227.91}}) {
    SCOPED_TRACE(c.transfereICMS ? "ICMS transfer" : "sale");
    Reinicia();
    TOPs();
    Produto(100);
    Produto(101);
    Pedido(10, {{"VLRDESCTOT", 4.99}, {"VLRICMS", 47.10}, {"BASEICMS", 280}, {"VLRNOTA", 275.01}});
    Item(10, 1, 100, 2, 125, {{"BASEICMS", 250}, {"ALIQICMS", 18}, {"VLRICMS", 45}});
    Item(10, 2, 101, 3, 10, {{"BASEICMS", 30}, {"ALIQICMS", 7}, {"VLRICMS", 2.10}});
    Prepara();
    Fat().Param.TopTransfICMS = c.transfereICMS ? 20 : 0;
    Fat().TransfereItens(false, false);
    db::Query& cab = *Fat().queTGFCAB;
    EXPECT_EQ(std::llround(cab.FieldByName(QStringLiteral("VLRDESCTOT")).AsFloat() * 100), std::llround(c.desconto * 100));
    EXPECT_EQ(std::llround(cab.FieldByName(QStringLiteral("VLRNOTA")).AsFloat() * 100), std::llround(c.valorNota * 100));
  }
}

// ---- temporary modes -----------------------------------------------------------------------

// The stock-only mode is on while a company-1 transfer note takes its items
// and off afterwards, also when the transfer fails; a reserving origin
// with FATEST-RESERV on refuses billing from stock.
TEST_P(FaturamentoItensTest, ModoSoEstoque) {
  TOPs({}, {}, QStringLiteral("T"));
  Produto(100);
  Pedido();
  Item(10, 1, 100, 1, 10);
  Prepara(TSelecaoFaturamento::Pedido(10), QStringLiteral("P"), {}, QStringLiteral("T"));
  Fat().TransfereItens(false, false);
  EXPECT_EQ(sessoes, (QStringList{"S"}));
  EXPECT_TRUE(dm->dba.SessionValue(QStringLiteral("SOESTOQUE")).isEmpty());

  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 50"));
  Exec(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = 50"));
  // The order gets back what the first note delivered.
  Exec(QStringLiteral("UPDATE TGFITE SET CODVOL = 'CX', QTDENTREGUE = 0 WHERE NUNOTA = 10"));
  Item(10, 2, 100, 1, 10, {{"CODVOL", "UN"}});
  Fat().MontaSelecaoItens(TSelecaoFaturamento::Pedido(10), QStringLiteral("P"), {});
  EXPECT_NE(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }), QString());
  EXPECT_TRUE(dm->dba.SessionValue(QStringLiteral("SOESTOQUE")).isEmpty());
}

TEST_P(FaturamentoItensTest, OrigemReservandoComFatEstReserv) {
  TOPs({}, {{"ATUALEST", "R"}});
  Produto(100);
  Pedido();
  Item(10, 1, 100, 1, 10);
  Prepara();
  Fat().NotaDeslocadaBoleto = true;
  EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
            QString::fromUtf8("Quando faturando pelo estoque não é permitido a TOP de origem reservar e o parâmetro "
                              "FATEST-RESERV estar ligado."));
  EXPECT_TRUE(dm->dba.SessionValue(QStringLiteral("SOESTOQUE")).isEmpty());
}

// ---- links ---------------------------------------------------------------------------------

// A TOP that generates the recipient's shipment serves nothing; delivery
// forecasts follow with PROVISENTREGA; an origin that may not be billed
// again (FATURAR "N") is closed, one that may stays pending.
TEST_P(FaturamentoItensTest, GravaLigacaoRegras) {
  TOPs({{"GERARPARCDEST", "S"}, {"PROVISENTREGA", "S"}});
  Produto(100);
  Produto(101);
  Pedido();
  Item(10, 1, 100, 4, 10, {{"FATURAR", "N"}});
  Item(10, 2, 101, 4, 10);
  Insere(QStringLiteral("TGFDTP"),
         {{"NUNOTA", 10}, {"SEQUENCIA", 1}, {"SEQENTREGA", 1}, {"DTPREVISTA", Dt(2026, 12, 20)}, {"QTD", 4}});
  Prepara();
  Fat().TransfereItens(false, false);
  EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:0", "2<-10/2:0"}));
  EXPECT_EQ(Valor(QStringLiteral("SELECT QTD FROM TGFDTP WHERE NUNOTA = 50 AND SEQUENCIA = 1")).toDouble(), 4);
  EXPECT_EQ(Pendente(10, 1), "N");
  EXPECT_EQ(Pendente(10, 2), "S");
}

// A component linked to its kit line in the order is linked to the new kit
// item in the note.
TEST_P(FaturamentoItensTest, LigacoesDeKit) {
  TOPs();
  Produto(100);
  Produto(101);
  Pedido();
  Item(10, 1, 100, 1, 10);
  Item(10, 2, 101, 2, 0, {{"USOPROD", "D"}});
  Insere(QStringLiteral("TGFVAR"),
         {{"NUNOTA", 10}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}, {"QTDATENDIDA", 0}});
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  Prepara();
  Fat().TransfereItens(false, false);
  EXPECT_EQ(Ligacoes(), (QStringList{"1<-10/1:1", "2<-10/2:2", "2<-50/1:0"}));
}

// ---- stock validation of an item -----------------------------------------------------------

// The stock answers of an item that takes 5 out of a stock of 2.
TEST_P(FaturamentoItensTest, ValidaEstoqueRespostas) {
  struct Caso {
    QString valEst;
    QString tipMov;
    int resposta;  // the answer to a question (0: none expected)
    QString erro;  // empty: accepted
    bool aceitaCSenha = false;
    QString statusNota = "A";
    int liberacoes = 0;  // release requests of event 10 filed for 3 missing
  };
  const QString recusa = QString::fromUtf8("Estoque insuficiente para \"100 - PRODUTO 100\". Este item não será efetivado.");
  const QList<Caso> casos{
      {"N", "V", 0, ""},
      {"E", "V", 0, recusa},
      {"L", "V", 0, recusa},
      {"A", "V", ui::mrYes, ""},
      {"A", "V", ui::mrNo, QString::fromUtf8("Estoque insuficiente. Este item não será efetivado.")},
      {"S", "V", 0, recusa},
      {"S", "T", 0, ""},
      {"G", "T", 0, ""},
      {"A", "V", 0, "", true, "A", 1},
      {"A", "V", 0, recusa, true, "L"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE((caso.valEst + caso.tipMov).toStdString());
    Reinicia();
    TOPs({{"ATUALEST", "B"}}, {}, caso.tipMov);
    Grupo(caso.valEst);
    Produto(100, {{"CODGRUPOPROD", 1}});
    Estoque(100, 2);
    Pedido();
    Item(10, 1, 100, 5, 10);
    if (caso.aceitaCSenha) ParamLogico(QStringLiteral("ACEITACSENHA"), "S");
    Prepara(TSelecaoFaturamento::Pedido(10), QStringLiteral("P"), {{"CODEMP", 2}, {"STATUSNOTA", caso.statusNota}},
            caso.tipMov);
    if (caso.resposta) script.script.Push(caso.resposta);
    std::unique_ptr<QTimer> dialogo;
    if (caso.liberacoes)
      dialogo = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
    const size_t antes = script.script.shown.size();
    const QString erro = dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); });
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(script.script.shown.size() - antes, caso.resposta ? 1u : 0u);
    if (caso.resposta)
      EXPECT_EQ(script.script.Last().text,
                QString::fromUtf8("Estoque insuficiente para \"100 - PRODUTO 100\".Deseja efetivá-lo?"));
    if (caso.erro.isEmpty()) EXPECT_EQ(Itens(), (QStringList{"1:100:5:50"}));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 50 AND EVENTO = 10 AND VLRATUAL = 3"))
                  .toInt(),
              caso.liberacoes);
  }
}

// Company-group rules of a transfer: "S" refuses for a summing group of
// two companies or two stock locations; "G" for a location that validates
// on its own.
TEST_P(FaturamentoItensTest, ValidaEstoqueGrupoDeEmpresas) {
  struct Caso {
    QString valEst;
    std::function<void()> prepara;
  };
  const QList<Caso> casos{
      {"S", [this] {
         for (int emp : {1, 2}) {
           if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = %1").arg(emp)).toInt() == 0)
             Insere("TGFEMP", {{"CODEMP", emp}});
           Exec(QStringLiteral("UPDATE TGFEMP SET EMPSOMA = 1 WHERE CODEMP = %1").arg(emp));
         }
       }},
      {"S",
       [this] {
         Insere("TGFEST", {{"CODEMP", 1}, {"CODPROD", 100}, {"CODLOCAL", 7}, {"CONTROLE", " "}, {"CODPARC", 0},
                             {"STATUSLOTE", "N"}, {"ESTOQUE", 0}, {"RESERVADO", 0}});
       }},
      {"G", [this] { Insere("TGFLOC", {{"CODLOCAL", 0}, {"DESCRLOCAL", "L0"}, {"VALESTINDEP", "S"}}); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.valEst.toStdString());
    Reinicia();
    TOPs({{"ATUALEST", "B"}}, {}, QStringLiteral("T"));
    Grupo(caso.valEst);
    Produto(100, {{"CODGRUPOPROD", 1}});
    Estoque(100, 2);
    caso.prepara();
    Pedido();
    Item(10, 1, 100, 5, 10);
    Prepara(TSelecaoFaturamento::Pedido(10), QStringLiteral("P"), {}, QStringLiteral("T"));
    EXPECT_EQ(dvtest::MensagemDe([&] { Fat().TransfereItens(false, false); }),
              QString::fromUtf8("Estoque insuficiente para \"100 - PRODUTO 100\". Este item não será efetivado."));
  }
}

// An item that takes no stock out is not validated; an inactive product
// refuses; a lot-less item of a TOP reserving without lot counts every lot;
// billing from stock never refuses.
TEST_P(FaturamentoItensTest, ValidaEstoqueCasosDeBorda) {
  TOPs({{"ATUALEST", "B"}, {"RESERVASEMLOTE", "S"}});
  Grupo(QStringLiteral("E"));
  Produto(100, {{"CODGRUPOPROD", 1}});
  Produto(101, {{"CODGRUPOPROD", 1}, {"ATIVO", "N"}});
  Estoque(100, 2, "L1");
  Estoque(100, 3, "L2");
  Estoque(101, 9);
  Pedido();
  Item(10, 1, 100, 5, 10);
  Prepara();
  TdmFaturamento& f = Fat();
  db::Query& ite = *f.queTGFITE;
  ite.Append();
  ite.FieldByName("QTDNEG").SetAsFloat(5);
  ite.FieldByName("CODPROD").SetAsInteger(100);
  ite.FieldByName("CODEMP").SetAsInteger(1);
  ite.FieldByName("CODLOCALORIG").SetAsInteger(0);
  ite.FieldByName("CONTROLE").SetAsString(" ");
  ite.FieldByName("RESERVA").SetAsString("N");

  ite.FieldByName("ATUALESTOQUE").SetAsInteger(1);  // an entry
  f.ValidaEstoqueItem(false);
  EXPECT_EQ(f.ValEstItem, "N");
  EXPECT_EQ(f.EstoqueDisponivel, 0);
  f.ValidaEstoqueItem(true);  // forced: all lots of the product
  EXPECT_EQ(f.ValEstItem, "E");
  EXPECT_EQ(f.EstoqueDisponivel, 5);

  ite.FieldByName("ATUALESTOQUE").SetAsInteger(-1);
  ite.FieldByName("QTDNEG").SetAsFloat(6);
  f.NotaDeslocadaBoleto = true;
  f.ValidaEstoqueItem(false);  // billing from stock: no refusal
  EXPECT_EQ(f.EstoqueDisponivel, 5);
  f.NotaDeslocadaBoleto = false;
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaEstoqueItem(false); }),
            QString::fromUtf8("Estoque insuficiente para \"100 - PRODUTO 100\". Este item não será efetivado."));

  ite.FieldByName("CODPROD").SetAsInteger(101);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.ValidaEstoqueItem(false); }),
            QString::fromUtf8("Produto 101 inativo ou inexistente na tabela de Estoque."));
  ite.Cancel();
}

DV_DB_TEST_SUITE(FaturamentoItensTest);

}  // namespace
