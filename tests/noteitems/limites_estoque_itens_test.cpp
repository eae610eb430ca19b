// The limits an item is held to when it is stored: the stock by the
// product's valuation kind (with the release of event 10 and the user's
// question), the maximum discount of the policy and of the negotiation
// type's formula (events 25 and 27) under each VALDESCMAX, and two users
// storing the last units of one product at once (PostgreSQL).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "base/security/frmSolicitLibLimite.h"
#include "base/security/senha.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Estacoes.h"

namespace limites_estoque_itens_test {

// Answers every release-request dialog with OK while it lives.
class AtendeLiberacoes {
 public:
  AtendeLiberacoes() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<TfrmSolicitLibLimite*>(QApplication::activeModalWidget())) {
        ++pedidos;
        d->btnOKClick();
      }
    });
    timer_.start(10);
  }
  int pedidos = 0;

 private:
  QTimer timer_;
};

class NoteItemsStoreLimites : public ItensNotaTest {
 protected:
  // A sale (note 10, TOP 1 taking stock out) of product 100 of group 7,
  // whose stock rule is `valEst`; item 1 is stored with 1 unit at 10.00.
  void Venda(const QString& valEst, const QVariantMap& top = {}, const QVariantMap& tpv = {}) {
    QVariantMap t{{"ATUALEST", "B"}, {"ADIARATUALEST", "N"}};
    t.insert(top);
    TOP(1, "V", t);
    QVariantMap v{{"CODTIPVENDA", 1}, {"DHALTER", DtHr(2020, 1, 1)}, {"DESCRTIPVENDA", "TPV 1"}, {"ATIVO", "S"}};
    v.insert(tpv);
    Insere(QStringLiteral("TGFTPV"), v);
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 7}, {"DESCRGRUPOPROD", "GRUPO 7"}, {"VALEST", valEst}});
    Produto(100, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"CODGRUPOPROD", 7}});
    Parceiro(50);
    Nota(10, 1, "V", {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
    Item(10, 1, 100, 1, 10, {{"VLRTOT", 10}, {"ATUALESTOQUE", -1}});
  }
  // The note's tab with its negotiation type, as the header hands it over.
  TfrmNotaItensGrade& AbaVenda() {
    TfrmNotaItensGrade& a = Aba(10);
    tpv = std::make_unique<TTovQuery>(nullptr, &dm->dba);
    tpv->SQL = {QStringLiteral("SELECT * FROM TGFTPV WHERE CODTIPVENDA = 1")};
    tpv->Open();
    a.DataSetTPV = tpv.get();
    return a;
  }
  void TearDown() override {
    aba.reset();
    tpv.reset();
    ItensNotaTest::TearDown();
  }
  std::unique_ptr<TTovQuery> tpv;
  QString Grava(double qtd, const QVariantMap& extra = {}) {
    QVariantMap v{{"QTDNEG", qtd}, {"VLRTOT", qtd * 10}};
    v.insert(extra);
    return GravaItem(v);
  }
  double QtdGravada() { return Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toDouble(); }
  int Liberacoes(int evento) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 10 AND EVENTO = :E"),
                 {{QStringLiteral("E"), db::BoundValue{static_cast<qint64>(evento)}}})
        .toInt();
  }
};

// The stock check by the valuation kind the routine gives: 5 units in
// stock; the item's stored unit, on a note not confirmed yet, took nothing
// from it, so an edit has 5 available, not 6.
TEST_P(NoteItemsStoreLimites, EstoquePorTipoDeValidacao) {
  const QString insuficiente = QString::fromUtf8("Estoque insuficiente. Este item não será efetivado.");
  struct Caso {
    const char* nome;
    const char* valEst;
    bool comEstoque;
    double qtd;
    QVariantMap top;
    bool aceitaSenha;
    int resposta;  // to the question (0: none expected)
    QString mensagem;
    double gravada;     // the quantity stored afterwards
    int liberacoes10;   // rows of event 10 afterwards
  } casos[] = {
      {"I sem estoque", "E", false, 2, {}, false, 0,
       QString::fromUtf8("Produto inativo ou inexistente na tabela de Estoque."), 1, 0},
      {"N nunca recusa", "N", true, 50, {}, false, 0, {}, 50, 0},
      {"E dentro do estoque", "E", true, 5, {}, false, 0, {}, 5, 0},
      {"E o anterior não volta ao estoque", "E", true, 6, {}, false, 0, insuficiente, 1, 0},
      {"E acima", "E", true, 7, {}, false, 0, insuficiente, 1, 0},
      {"S acima", "S", true, 7, {}, false, 0, insuficiente, 1, 0},
      {"G acima", "G", true, 7, {}, false, 0, insuficiente, 1, 0},
      {"A pergunta: sim", "A", true, 7, {}, false, ui::mrYes, {}, 7, 0},
      {"A pergunta: não", "A", true, 7, {}, false, ui::mrNo, {}, 1, 0},
      {"A com senha e estoque na confirmação", "A", true, 8, {{"ADIARATUALEST", "S"}}, true, 0, {}, 8, 1},
      {"A com senha e estoque imediato", "A", true, 8, {}, true, 0, insuficiente, 1, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    if (c.aceitaSenha) ParamLogico(QStringLiteral("ACEITACSENHA"), "S");
    Venda(QString::fromLatin1(c.valEst), c.top);
    if (c.comEstoque) Estoque(100, 0, QStringLiteral(" "), 5);
    Aba(10);
    if (c.resposta != 0) ui_.script.Push(c.resposta);
    AtendeLiberacoes atende;
    const size_t antes = ui_.script.shown.size();
    EXPECT_EQ(Grava(c.qtd), c.mensagem);
    EXPECT_DOUBLE_EQ(QtdGravada(), c.gravada);
    EXPECT_EQ(Liberacoes(10), c.liberacoes10);
    EXPECT_EQ(atende.pedidos, c.liberacoes10);
    if (c.resposta != 0) {
      ASSERT_GT(ui_.script.shown.size(), antes);
      EXPECT_EQ(ui_.script.shown[antes].text,
                QString::fromUtf8("Não há estoque suficiente para \"100\". Deseja efetivá-lo?"));
    }
    if (c.liberacoes10 > 0) {
      // The request is of the missing quantity only, against the note.
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRATUAL FROM TSILIB WHERE NUCHAVE = 10 AND EVENTO = 10 AND "
                                            "TABELA = 'TGFCAB' AND SEQUENCIA = 1"))
                           .toDouble(),
                       c.qtd - 5);
    }
  }
}

// With HABFLV what the product's stock does not cover is served by its
// in-natura product: an item of its own (use "D") at the location with most
// of that product's free stock, linked to the stored item; a later store
// changes that item's quantity.
TEST_P(NoteItemsStoreLimites, ProdutoInNaturaCobreOQueFalta) {
  ParamLogico(QStringLiteral("HABFLV"), "S");
  Venda(QStringLiteral("E"));
  Exec(QStringLiteral("UPDATE TGFPRO SET CODPRODINNATURA = 200 WHERE CODPROD = 100"));
  Produto(200, {{"CODVOL", "KG"}, {"DECVLR", 2}, {"DECQTD", 2}, {"CODGRUPOPROD", 7}});
  Estoque(100, 0, QStringLiteral(" "), 5);
  Estoque(200, 3, QStringLiteral(" "), 10);
  Estoque(200, 4, QStringLiteral(" "), 4);
  Aba(10);
  EXPECT_EQ(Grava(8), QString());
  const QString inNatura = QStringLiteral("FROM TGFITE WHERE NUNOTA = 10 AND CODPROD = 200 AND USOPROD = 'D'");
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG ") + inNatura).toDouble(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALORIG ") + inNatura).toInt(), 3);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVOL ") + inNatura).toString().trimmed(), QStringLiteral("KG"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR V JOIN TGFITE I ON I.NUNOTA = V.NUNOTA AND "
                                 "I.SEQUENCIA = V.SEQUENCIA WHERE V.NUNOTA = 10 AND V.NUNOTAORIG = 10 AND "
                                 "V.SEQUENCIAORIG = 1 AND I.CODPROD = 200"))
                .toInt(),
            1);
  EXPECT_EQ(Grava(9), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) ") + inNatura).toInt(), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG ") + inNatura).toDouble(), 4);
}

// A store within the stock drops the item's unanswered stock request; an
// answered one stays.
TEST_P(NoteItemsStoreLimites, LiberacaoDeEstoqueSemUsoSaiDaNota) {
  Venda(QStringLiteral("E"));
  Estoque(100, 0, QStringLiteral(" "), 5);
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 10}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1},
                                     {"VLRLIBERADO", 0}, {"VLRATUAL", 2}});
  Aba(10);
  EXPECT_EQ(Grava(3), QString());
  EXPECT_EQ(Liberacoes(10), 0);
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 10}, {"TABELA", "TGFCAB"}, {"EVENTO", 10}, {"SEQUENCIA", 1},
                                     {"VLRLIBERADO", 2}, {"VLRATUAL", 2}, {"DHLIB", DtHr(2026, 1, 1)}});
  EXPECT_EQ(Grava(4), QString());
  EXPECT_EQ(Liberacoes(10), 1);
}

// The item's discount against the policy's maximum (product DESCMAX 5 %,
// event 25) and the negotiation type's formula (5.00, event 27): 10.00
// given on 100.00.
TEST_P(NoteItemsStoreLimites, DescontoMaximoPorModo) {
  const QString cadastro = QString::fromUtf8("Desconto acima do permitido no cadastro.");
  const QString formula = QString::fromUtf8("Desconto do item acima do permitido na fórmula do Tipo de Negociação!!");
  struct Caso {
    int modo;
    QStringList avisos;
    int ev25, ev27;
  } casos[] = {
      {0, {}, 0, 0},
      {1, {cadastro, formula}, 0, 0},
      {4, {}, 0, 1},
      {2, {}, 1, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.modo);
    Recria();
    ParamInteiro(QStringLiteral("VALDESCMAX"), c.modo);
    Insere(QStringLiteral("TGFFDM"), {{"CODFORM", 4}, {"DESCRFORM", "MAXIMO"}, {"FORMULA", "5"}});
    Venda(QStringLiteral("N"), {{"ATUALEST", "N"}}, {{"CODFORMDESCMAXITENS", 4}, {"DESCPROM", "N"}});
    Exec(QStringLiteral("UPDATE TGFPRO SET DESCMAX = 5"));
    Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 1, VLRUNIT = 100, VLRCUS = 100, VLRTOT = 100"));
    AbaVenda();
    AtendeLiberacoes atende;
    ui_.script.shown.clear();
    EXPECT_EQ(GravaItem({{"VLRDESC", 10}}), QString());
    EXPECT_EQ(ui_.script.Texts(), c.avisos);
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 10")).toDouble(), 10)
        << "stored while a request waits";
    EXPECT_EQ(Liberacoes(25), c.ev25);
    EXPECT_EQ(Liberacoes(27), c.ev27);
    // A discount within both limits drops the unanswered requests.
    EXPECT_EQ(GravaItem({{"VLRDESC", 5}}), QString());
    EXPECT_EQ(Liberacoes(25) + Liberacoes(27), 0);
  }
}

// An approved discount release lapses when the item's local or control
// changes in the edit: the store asks again.
TEST_P(NoteItemsStoreLimites, LiberacaoAprovadaCaiComOutroControle) {
  ParamInteiro(QStringLiteral("VALDESCMAX"), 2);
  Venda(QStringLiteral("N"), {{"ATUALEST", "N"}}, {{"DESCPROM", "N"}});
  Exec(QStringLiteral("UPDATE TGFPRO SET DESCMAX = 5"));
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 1, VLRUNIT = 100, VLRCUS = 100, VLRTOT = 100, VLRDESC = 10"));
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 10}, {"TABELA", "TGFITE"}, {"EVENTO", 25}, {"SEQUENCIA", 1},
                                     {"VLRLIBERADO", 10}, {"VLRATUAL", 10}, {"DHLIB", DtHr(2026, 1, 1)},
                                     {"CODUSULIB", 1}});
  AbaVenda();
  AtendeLiberacoes atende;
  EXPECT_EQ(GravaItem({{"VLRDESC", 10}}), QString());
  EXPECT_EQ(atende.pedidos, 0) << "the approved release covers the discount";
  EXPECT_EQ(GravaItem({{"VLRDESC", 10}, {"CONTROLE", "L2"}}), QString());
  EXPECT_EQ(atende.pedidos, 1) << "the release lapsed with the control";
  EXPECT_DOUBLE_EQ(
      Valor(QStringLiteral("SELECT VLRLIBERADO FROM TSILIB WHERE NUCHAVE = 10 AND EVENTO = 25")).toDouble(), -1);
}

// Two workstations each store 4 units against the last 5: the other one's
// store holds the product's stock rows while it writes its item; this store
// waits for them and then finds 1 unit left.
// The flex value of an item (10 units on a base price of 10.00) and its
// limits: the seller's 10 % discount and 5 % increase, the product's own
// limits and quantity steps, and the balance of the seller or the partner.
TEST_P(NoteItemsStoreLimites, FlexPorLimiteESaldo) {
  struct Caso {
    const char* nome;
    double vlrUnit;
    QString preparo;  // a statement run before the store
    QString mensagem;
    double flex;  // the stored VLRACRESCDESC when stored
  } casos[] = {
      {"desconto no limite do vendedor", 9.5, {}, {}, -5},
      {"desconto acima do vendedor", 8.5, {}, QString::fromUtf8("O Desconto Flex excedeu o Limite do Vendedor."), 0},
      {"desconto acima do produto", 9.5, QStringLiteral("UPDATE TGFPRO SET DESCMAXFLEX = 1"),
       QString::fromUtf8("O Desconto Flex excedeu o Limite do Produto."), 0},
      {"degrau acima da quantidade", 9.5, QStringLiteral("INSERT INTO TGFPRF (CODPROD, QTD, DESCPRECO, DESCMAXFLEX) "
                                                         "VALUES (100, 20, 0, 50)"),
       QString::fromUtf8("O Desconto Flex excedeu o Limite Quantitativo do Produto."), 0},
      {"saldo do vendedor", 9.5, QStringLiteral("UPDATE TGFVEN SET SALDODISP = 2"),
       QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Vendedor."), 0},
      {"saldo do parceiro", 9.5, QStringLiteral("UPDATE TGFVEN SET GRUPORETENCAO = 'PARCEIRO'"),
       QString::fromUtf8("O Valor do Desconto Excedeu o Saldo Disponível do Parceiro."), 0},
      {"acréscimo no limite", 10.5, {}, {}, 5},
      {"acréscimo um centavo acima", 10.51, {},
       QString::fromUtf8("O Acréscimo Flex excedeu o Limite do Vendedor."), 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Parametro(QStringLiteral("PERCRETENCAO"), {{QStringLiteral("NUMDEC"), 10.0}});
    Venda(QStringLiteral("N"), {{"ATUALEST", "N"}, {"ATUALACDC", "S"}}, {{"FLEX", "S"}});
    Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 5}, {"APELIDO", "VENDEDOR"}, {"GRUPORETENCAO", "G1"},
                                       {"DESCMAX", 10}, {"ACRESCMAX", 5}, {"SALDODISP", 100}});
    Exec(QStringLiteral("UPDATE TGFPAR SET FLEX = 'S', SALDODISP = 1"));
    Exec(QStringLiteral("UPDATE TGFEMP SET FLEX = 'S'"));
    Exec(QStringLiteral("UPDATE TGFCAB SET CODVEND = 5"));
    Exec(QStringLiteral("UPDATE TGFITE SET PRECOBASE = 10, VLRCUS = 10"));
    if (!c.preparo.isEmpty()) Exec(c.preparo);
    AbaVenda();
    const QString msg = GravaItem({{"QTDNEG", 10}, {"VLRUNIT", c.vlrUnit}, {"VLRTOT", c.vlrUnit * 10}});
    EXPECT_EQ(msg, c.mensagem) << msg.toStdString();
    if (c.mensagem.isEmpty()) {
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRACRESCDESC FROM TGFITE WHERE NUNOTA = 10")).toDouble(), c.flex);
      EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRRETENCAO FROM TGFITE WHERE NUNOTA = 10")).toDouble(),
                       c.flex > 0 ? c.flex / 10 : 0);
    }
  }
}

class NoteItemsStoreLimitesConcorrencia : public NoteItemsStoreLimites {};

TEST_P(NoteItemsStoreLimitesConcorrencia, DuasEstacoesDisputamUltimasUnidades) {
  Venda(QStringLiteral("E"));
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  Estoque(100, 0, QStringLiteral(" "), 5);
  Nota(11, 1, "V", {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  TfrmNotaItensGrade& a = Aba(10);
  db::DataSet& ds = *a.dsetSingle;
  const auto inclui = [&] {
    ds.Append();
    a.Poe("CODPROD", 100);
    a.Poe("QTDNEG", 4);
    a.Poe("VLRUNIT", 10);
    a.Poe("VLRTOT", 40);
  };
  auto outra = Outra();
  const db::TransactionTicket t = outra->StartTransaction();
  outra->SelectValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT CODEMP FROM TGFEST WHERE CODPROD = 100 FOR UPDATE) T"));
  outra->ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, "
                                "QTDNEG, VLRUNIT, VLRTOT, ATUALESTOQUE, RESERVA, STATUSNOTA) VALUES (11, 1, 1, 100, 0, "
                                "' ', 4, 10, 40, -1, 'N', 'A')"));
  inclui();
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = '300ms'"));
  EXPECT_THROW(ds.Post(), std::exception) << "the store waits for the other's stock rows";
  EXPECT_FALSE(dm->dba.InTransaction());
  outra->Commit(t);
  dm->dba.ExecSQL(QStringLiteral("SET lock_timeout = 0"));
  if (ds.State() == db::DataSetState::Browse) inclui();
  EXPECT_EQ(Mensagem([&] { ds.Post(); }), QString::fromUtf8("Estoque insuficiente. Este item não será efetivado."));
  EXPECT_FALSE(dm->dba.InTransaction());
  ds.Cancel();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10")).toInt(), 0);
  // One unit still goes.
  inclui();
  a.Poe("QTDNEG", 1);
  a.Poe("VLRTOT", 10);
  EXPECT_EQ(Mensagem([&] { ds.Post(); }), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 10")).toInt(), 1);
}

DV_DB_TEST_SUITE(NoteItemsStoreLimites);
// Two workstations, each typing 4 units of the product into its own note
// with 5 in stock, store at the same moment: one item is stored, the other
// is refused for the stock.
TEST_P(NoteItemsStoreLimitesConcorrencia, DuasEstacoesDeVerdadeUmaLevaAsUltimasUnidades) {
  const QString senha = QStringLiteral("senha de teste");
  Venda(QStringLiteral("E"));
  Exec(QStringLiteral("DELETE FROM TGFITE"));
  Estoque(100, 0, QStringLiteral(" "), 5);
  Nota(11, 1, "V", {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Nota(12, 1, "V", {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("IncluiItensNota"),
                                      {{QStringLiteral("11"), QStringLiteral("100"), QStringLiteral("4")},
                                       {QStringLiteral("12"), QStringLiteral("100"), QStringLiteral("4")}},
                                      180000);
  ASSERT_EQ(r.size(), 2u);
  const int ok = (r[0].codigo == 0) + (r[1].codigo == 0);
  EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  const QString recusa = r[0].codigo != 0 ? r[0].erro : r[1].erro;
  EXPECT_TRUE(recusa.contains(QString::fromUtf8("Estoque insuficiente")))
      << recusa.toStdString() << " / " << r[0].saida.toStdString() << r[1].saida.toStdString();
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE CODPROD = 100")).toInt(), 1);
}

DV_DB_TEST_SUITE_POSTGRES(NoteItemsStoreLimitesConcorrencia);

}  // namespace limites_estoque_itens_test
