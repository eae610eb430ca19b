// Purchase requests made from confirmed notes: refusals before any write,
// the quotation header and the note's link, which items are written in each
// mode, DIFERENCIADOR, the buyer's choice and the transaction, on both
// engines.
#include <gtest/gtest.h>

#include <QDateTime>

#include "base/frmPesq.h"
#include "pricing/dmCotacao.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using CotBinds = QList<QPair<QString, db::BoundValue>>;
// The three helpers pair each value with an explicit field type, so a bind reaches the database as
// integer, string or float whatever C++ type the test wrote.
db::BoundValue CtI(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue CtS(const char* v) { return {QString::fromUtf8(v), db::FieldType::String}; }
db::BoundValue CtF(double v) { return {v, db::FieldType::Float}; }

// Refusals about the note or its items start with this sentence and a line break. The buyer's
// cancellation is reported without it, so that test compares the bare message.
const QString kNaoGera = QStringLiteral("Não será gerada Solicitação de Compras.\n");

// Fixture with two product groups and five products that cross the group's SOLCOMPRA with the
// product's own SOLCOMPRA and PERMCOMPPROD. The tests add notes, items and stock through the
// helpers, run TdmCotacao and read the tables back.
class CotacaoNoteChecksE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, SOLCOMPRA) VALUES (10, 'COMPRAVEIS', 'E', 'S')");
    Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, SOLCOMPRA) VALUES (20, 'SEM COMPRA', 'E', 'N')");
    // 1 and 3 in a group that asks for purchase; 2 and 4 in one that does
    // not, 4 asking for itself; 5 may not be bought.
    Produto(1, 10, "", "S");
    Produto(2, 20, "N", "");
    Produto(3, 10, "", "");
    Produto(4, 20, "S", "S");
    Produto(5, 10, "S", "N");
    // MostraPesquisa is static and outlives the test, so its value is kept here before a test
    // replaces it.
    saved_ = TdmCotacao::MostraPesquisa;
  }
  void TearDown() override {
    // Hooks set by the buyer test capture locals of the test body by reference. Left in place, a
    // later call would reach variables that no longer exist.
    TdmCotacao::MostraPesquisa = saved_;
    DmTSITest::TearDown();
  }

 public:
  // The helpers from here on are public because the lambdas in the refusal table call them through
  // a CotacaoNoteChecksE2E reference. The test body belongs to a derived class, which may not use
  // protected members through a base reference.
  void Exec(const char* sql, const CotBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const CotBinds& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }
  // Only inserts, for user 0: a test that changes a key must delete the old row first. The tests
  // call it before building the TdmCotacao that should see the value.
  void Param(const char* chave, const char* valor) {
    Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES (:C, 0, 'L', :V)", {{"C", CtS(chave)}, {"V", CtS(valor)}});
  }
  void Produto(int codProd, int grupo, const char* solCompra, const char* permComp) {
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, ATIVO, SOLCOMPRA, PERMCOMPPROD) "
         "VALUES (:P, 'PRODUTO', :G, 'S', :S, :PC)",
         {{"P", CtI(codProd)}, {"G", CtI(grupo)}, {"S", CtS(solCompra)}, {"PC", CtS(permComp)}});
  }
  // The defaults describe a note that can generate a quotation: status "L", no quotation yet,
  // buyer 5. The fixed 777, 101, 202, 3 and 'URGENTE' are the values the header test expects to
  // find copied, so change them together.
  void Nota(qint64 nuNota, const char* tipMov = "P", const char* status = "L", int numCotacao = 0, int comprador = 5) {
    Exec("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMCOTACAO, "
         "CODUSUCOMPRADOR, CODNAT, CODCENCUS, CODPROJ, OBSERVACAO) VALUES (:N, 777, 1, 1, :DH, :M, :S, :C, :U, 101, "
         "202, 3, 'URGENTE')",
         {{"N", CtI(nuNota)}, {"DH", {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
          {"M", CtS(tipMov)}, {"S", CtS(status)}, {"C", CtI(numCotacao)}, {"U", CtI(comprador)}});
  }
  // Filled by position, so the order of the fields matters: {3, 1, 4, 0, 0, "N", 4} has to spell
  // out the zeros and the mark to reach codLocal. What remains to buy is qtdNeg less entregue less
  // conferida.
  struct Ite {
    int seq, codProd;
    double qtdNeg, entregue = 0, conferida = 0;
    const char* solCompra = "N";
    int codLocal = 3;
  };
  void Item(qint64 nuNota, const Ite& i) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
         "QTDENTREGUE, QTDCONFERIDA, SOLCOMPRA, OBSERVACAO) VALUES (:N, :S, 1, :P, :L, 'LT1', 'UN', :Q, :E, :CF, :SC, "
         "'OBS ITEM')",
         {{"N", CtI(nuNota)}, {"S", CtI(i.seq)}, {"P", CtI(i.codProd)}, {"L", CtI(i.codLocal)}, {"Q", CtF(i.qtdNeg)},
          {"E", CtF(i.entregue)}, {"CF", CtF(i.conferida)}, {"SC", CtS(i.solCompra)}});
  }
  // Company 1, location 3 and control 'LT1' match what Item writes by default. An item given
  // another codLocal would not meet this stock.
  void Estoque(int codProd, double qtd) {
    Exec("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO) "
         "VALUES (1, :P, 3, 'LT1', 0, :Q, 0)",
         {{"P", CtI(codProd)}, {"Q", CtF(qtd)}});
  }
  // "product:quantity:differentiator" of the quotation's rows.
  QStringList Itens(qint64 numCotacao) {
    db::Query q(nullptr, &dm->dba);
    // CODLOCAL takes part in the order but not in the text, so rows of one product come out by
    // location first and only then by differentiator.
    q.SQL = QStringList{QStringLiteral("SELECT CODPROD, QTDCOTADA, DIFERENCIADOR FROM TGFITC WHERE NUMCOTACAO = :N "
                                       "ORDER BY CODPROD, CODLOCAL, DIFERENCIADOR")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(numCotacao);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2:%3")
               .arg(q.FieldByName(QStringLiteral("CODPROD")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("QTDCOTADA")).AsFloat())
               .arg(q.FieldByName(QStringLiteral("DIFERENCIADOR")).AsInteger());
    return r;
  }
  int Cotacoes() { return Valor("SELECT COUNT(*) FROM TGFCOT").toInt(); }
  qint64 Vinculo(qint64 nuNota) {
    // COALESCE makes a null link and a zero link read the same, so the tests need not care which
    // of them an unlinked note holds.
    return Valor("SELECT COALESCE(NUMCOTACAO, 0) FROM TGFCAB WHERE NUNOTA = :N", {{"N", CtI(nuNota)}}).toLongLong();
  }

  std::function<int(TfrmPesq&)> saved_;
};

TEST_P(CotacaoNoteChecksE2E, RecusasAntesDeQualquerEscrita) {
  // monta receives the fixture as an argument, so the table can be built once and each case run
  // later, after the tables are emptied.
  struct Caso {
    const char* nome;
    std::function<void(CotacaoNoteChecksE2E&)> monta;
    QString mensagem;
  };
  const std::vector<Caso> casos{
      {"cotacao existente", [](CotacaoNoteChecksE2E& t) { t.Nota(100, "P", "L", 9); },
       kNaoGera + QStringLiteral("Já existe cotação para este Número Único: 100.")},
      {"nao confirmada", [](CotacaoNoteChecksE2E& t) { t.Nota(100, "V", "A"); },
       kNaoGera + QStringLiteral("Este Número Único: 100 não está confirmado.")},
      {"compra", [](CotacaoNoteChecksE2E& t) { t.Nota(100, "C"); },
       kNaoGera + QStringLiteral("Este Número Único: 100 não foi encontrado no Banco de Dados.")},
      {"sem itens", [](CotacaoNoteChecksE2E& t) { t.Nota(100, "J"); },
       kNaoGera + QStringLiteral("Não encontramos produtos no Banco de Dados.")},
      {"so produto nao compravel",
       [](CotacaoNoteChecksE2E& t) {
         // Product 5 asks for purchase itself and its group asks too, yet PERMCOMPPROD 'N' wins,
         // and the note is treated as if it had no items.
         t.Nota(100, "Q");
         t.Item(100, {1, 5, 10});
       },
       kNaoGera + QStringLiteral("Não encontramos produtos no Banco de Dados.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every case builds note 100 again, so the rows of the case before must go first.
    Exec("DELETE FROM TGFITE");
    Exec("DELETE FROM TGFCAB");
    c.monta(*this);
    // Counted after the note is built and just before the call, so a difference could only come
    // from the generation itself.
    const int contadores = Valor("SELECT COUNT(*) FROM TGFNUM").toInt();
    TdmCotacao cot(*dm);
    EXPECT_EQ(dvtest::MensagemDe([&] { cot.GeraSolicitacaoCompra(100, false, false); }), c.mensagem);
    EXPECT_EQ(Cotacoes(), 0);
    // Not even a numbering counter was made.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFNUM").toInt(), contadores);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

TEST_P(CotacaoNoteChecksE2E, CabecalhoVinculoEItensDeTodosOsProdutos) {
  Nota(100);
  Item(100, {1, 1, 10, 3, 1});  // 6 still to buy
  Item(100, {2, 5, 4});         // may not be bought
  Item(100, {3, 2, 2});         // neither product nor group asks: all items mode writes it
  TdmCotacao cot(*dm);
  // The two flags choose the mode: false, false writes all items still pending; true, false only
  // those short of stock; true, true the marked items that ask for purchase.
  const qint64 num = cot.GeraSolicitacaoCompra(100, false, false);
  ASSERT_GT(num, 0);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Vinculo(100), num);
  // Product 1 has 10 - 3 - 1 = 6 left and product 2 its full 2. Product 5 is left out even in this
  // mode because it may not be bought.
  EXPECT_EQ(Itens(num), (QStringList{"1:6:0", "2:2:0"}));

  db::Query c(nullptr, &dm->dba);
  c.SQL = QStringList{QStringLiteral("SELECT * FROM TGFCOT")};
  c.Open();
  ASSERT_EQ(c.RecordCount(), 1);
  // Trimmed so that blanks padding a fixed-length column on either engine do not break the
  // comparison.
  auto campo = [&](const char* n) { return c.FieldByName(QLatin1String(n)).AsString().trimmed(); };
  EXPECT_EQ(c.FieldByName(QStringLiteral("NUMCOTACAO")).AsInteger(), num);
  // The person responsible is the note's buyer, 5 by default in Nota, while the requester is the
  // logged user.
  EXPECT_EQ(campo("CODUSURESP"), "5");
  EXPECT_EQ(c.FieldByName(QStringLiteral("CODUSUREQ")).AsInteger(), dm->CodUsuLogado);
  EXPECT_EQ(c.FieldByName(QStringLiteral("PESOPRECO")).AsFloat(), 1.0);
  EXPECT_EQ(campo("SITUACAO"), "A");
  EXPECT_EQ(campo("GERPEDREAL"), "S");
  EXPECT_EQ(campo("CODNAT") + "/" + campo("CODCENCUS") + "/" + campo("CODPROJ") + "/" + campo("CODEMP"), "101/202/3/1");
  EXPECT_EQ(campo("NUNOTAORIG") + "/" + campo("NUMNOTAORIG"), "100/777");
  EXPECT_EQ(campo("OBSERVACAO"), "URGENTE");
  EXPECT_FALSE(c.FieldByName(QStringLiteral("DHINIC")).IsNull());
  // Both columns must carry the same moment; reading the clock separately for each could make them
  // differ.
  EXPECT_EQ(c.FieldByName(QStringLiteral("DTALTER")).AsDateTime(), c.FieldByName(QStringLiteral("DHINIC")).AsDateTime());

  db::Query i(nullptr, &dm->dba);
  i.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITC WHERE CODPROD = 1")};
  i.Open();
  EXPECT_EQ(i.FieldByName(QStringLiteral("CODPARC")).AsInteger(), 0);
  EXPECT_EQ(i.FieldByName(QStringLiteral("CODLOCAL")).AsInteger(), 3);
  EXPECT_EQ(i.FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed(), "LT1");
  EXPECT_EQ(i.FieldByName(QStringLiteral("CODVOL")).AsString().trimmed(), "UN");
  EXPECT_EQ(i.FieldByName(QStringLiteral("OBS")).AsString(), "OBS ITEM");
  EXPECT_EQ(i.FieldByName(QStringLiteral("CODTIPVENDA")).AsInteger(), 0);
  EXPECT_EQ(i.FieldByName(QStringLiteral("CABECALHO")).AsString(), "S");

  // The note is now linked: a second generation is refused.
  EXPECT_EQ(dvtest::MensagemDe([&] { cot.GeraSolicitacaoCompra(100, false, false); }),
            kNaoGera + QStringLiteral("Já existe cotação para este Número Único: 100."));
}

TEST_P(CotacaoNoteChecksE2E, TudoEntregueDesfazCabecalhoEVinculo) {
  Nota(100);
  // 5 - 3 - 2 and, for the next item, 4 - 4 both leave 0. The note and its items pass the earlier
  // checks, so the refusal comes from the pending quantities, and no header, item or link may
  // remain.
  Item(100, {1, 1, 5, 3, 2});
  Item(100, {2, 3, 4, 4});
  TdmCotacao cot(*dm);
  EXPECT_EQ(dvtest::MensagemDe([&] { cot.GeraSolicitacaoCompra(100, false, false); }),
            kNaoGera + QStringLiteral("Os Produtos originais já foram todos entregues ou cortados."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Cotacoes(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITC").toInt(), 0);
  EXPECT_EQ(Vinculo(100), 0);
}

TEST_P(CotacaoNoteChecksE2E, DiferenciadorPorProdutoSemHistorico) {
  for (const char* hist : {"N", "S"}) {
    SCOPED_TRACE(hist);
    // Param only inserts, so the value of the previous pass has to be removed.
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'COTHIST'");
    Param("COTHIST", hist);
    // Nothing clears the notes between passes and note 100 is linked after the first one, so the
    // second pass needs a note of its own.
    const qint64 nuNota = hist[0] == 'N' ? 100 : 200;
    Nota(nuNota);
    Item(nuNota, {1, 1, 2, 0, 0, "N", 3});
    Item(nuNota, {2, 3, 7});
    Item(nuNota, {3, 1, 4, 0, 0, "N", 4});
    TdmCotacao cot(*dm);
    const qint64 num = cot.GeraSolicitacaoCompra(nuNota, false, false);
    // Without history the differentiator counts repeats within each product: product 1 gets 0 and
    // 1, and product 3, though between them, starts at 0. With history both rows of product 1 keep
    // 0 and differ by location.
    if (hist[0] == 'N')
      EXPECT_EQ(Itens(num), (QStringList{"1:2:0", "1:4:1", "3:7:0"}));
    else
      EXPECT_EQ(Itens(num), (QStringList{"1:2:0", "1:4:0", "3:7:0"}));
  }
}

TEST_P(CotacaoNoteChecksE2E, ComHistoricoItensDaMesmaChaveFormamUmaLinha) {
  Param("COTHIST", "S");
  Nota(100);
  Item(100, {1, 1, 2});
  Item(100, {2, 3, 7});
  Item(100, {3, 1, 4.5, 1});             // same product, location and control as item 1
  Item(100, {4, 1, 5, 0, 0, "N", 4});    // same product in another location
  TdmCotacao cot(*dm);
  qint64 num = 0;
  // Running the call inside MensagemDe turns an exception, such as a duplicate key from two items
  // of the same key, into a readable mismatch; an empty text means none was thrown.
  EXPECT_EQ(dvtest::MensagemDe([&] { num = cot.GeraSolicitacaoCompra(100, false, false); }), QString());
  // Items 1 and 3 share a row of 2 + (4.5 - 1) = 5.5. Item 4, in location 4, keeps its own 5 and
  // sorts after location 3.
  EXPECT_EQ(Itens(num), (QStringList{"1:5.5:0", "1:5:0", "3:7:0"}));
  EXPECT_EQ(Vinculo(100), num);
  // The joined row carries the observation once, not one copy per item.
  EXPECT_EQ(Valor("SELECT OBS FROM TGFITC WHERE CODPROD = 1 AND CODLOCAL = 3").toString(), QStringLiteral("OBS ITEM"));
}

TEST_P(CotacaoNoteChecksE2E, ModoConfirmacaoSoItensMarcadosQuePedemCompra) {
  Nota(100);
  Item(100, {1, 1, 2, 0, 0, "S"});  // group asks
  Item(100, {2, 2, 3, 0, 0, "S"});  // product and group both "N": skipped
  Item(100, {3, 4, 4, 0, 0, "S"});  // product asks, group does not
  Item(100, {4, 3, 5, 0, 0, "N"});  // not marked
  // No stock at all: the confirmation mode does not look at it.
  TdmCotacao cot(*dm);
  const qint64 num = cot.GeraSolicitacaoCompra(100, true, true);
  // Product 1 has no flag of its own, so its group decides; product 4's own "S" prevails over its
  // group's "N". Product 3 would qualify through its group but its item is not marked.
  EXPECT_EQ(Itens(num), (QStringList{"1:2:0", "4:4:0"}));
}

TEST_P(CotacaoNoteChecksE2E, ModoFaltaDeEstoqueGravaTodoOPendente) {
  Nota(100);
  Estoque(1, 10);
  Estoque(3, 5);
  Item(100, {1, 1, 10});       // stock enough: skipped
  Item(100, {2, 3, 8, 2, 0});  // 6 pending over 5 in stock: all 6 written
  TdmCotacao cot(*dm);
  // Arguments are company, product, control, location and quantity. Stock equal to the quantity is
  // enough: 10 against 10 is no shortage, while 6 against 5 is.
  EXPECT_FALSE(cot.FaltaEstoque(1, 1, QStringLiteral("LT1"), 3, 10));
  EXPECT_TRUE(cot.FaltaEstoque(1, 3, QStringLiteral("LT1"), 3, 6));
  const qint64 num = cot.GeraSolicitacaoCompra(100, true, false);
  // The whole pending 8 - 2 = 6 is requested, not just the 1 missing. The item is not marked in
  // SOLCOMPRA, so this mode does not depend on the mark.
  EXPECT_EQ(Itens(num), (QStringList{"3:6:0"}));
}

TEST_P(CotacaoNoteChecksE2E, NaTransacaoDoChamadorNadaEConfirmado) {
  Nota(100);
  Item(100, {1, 1, 2});
  Nota(200);
  // Fully delivered, 2 - 2 = 0, so generating from note 200 is refused while the caller's
  // transaction is open.
  Item(200, {1, 1, 2, 2});
  TdmCotacao cot(*dm);
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  const qint64 num = cot.GeraSolicitacaoCompra(100, false, false);
  EXPECT_TRUE(dm->dba.InTransaction());
  // The link is already visible inside the open transaction; the checks after the rollback show
  // that it was never committed.
  EXPECT_EQ(Vinculo(100), num);
  // A refusal inside the caller's transaction leaves ending it to the caller.
  EXPECT_FALSE(dvtest::MensagemDe([&] { cot.GeraSolicitacaoCompra(200, false, false); }).isEmpty());
  EXPECT_TRUE(dm->dba.InTransaction());
  // The notes were inserted before the transaction began, so they survive and note 100 can still
  // be read, now without its link.
  dm->dba.Rollback(tChamador);
  EXPECT_EQ(Cotacoes(), 0);
  EXPECT_EQ(Vinculo(100), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITC").toInt(), 0);
}

TEST_P(CotacaoNoteChecksE2E, CompradorEscolhidoNaPesquisa) {
  // CODFUNC ties each TGFVEN row to a user. User 7 matches a row of type 'C', user 8 one of type
  // 'V', and user 9 shares only the code 0, which must not count as a match.
  Exec("INSERT INTO TGFVEN (CODVEND, CODFUNC, TIPVEND) VALUES (1, 50, 'C')");
  Exec("INSERT INTO TGFVEN (CODVEND, CODFUNC, TIPVEND) VALUES (2, 60, 'V')");
  Exec("INSERT INTO TGFVEN (CODVEND, CODFUNC, TIPVEND) VALUES (3, 0, 'C')");
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODFUNC) VALUES (7, 'COMPRADOR', 'x', 50)");
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODFUNC) VALUES (8, 'VENDEDOR', 'x', 60)");
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CODFUNC) VALUES (9, 'SEM FUNCIONARIO', 'x', 0)");
  // Buyer 0 on the note, so the 7 found at the end can only come from the choice in the search.
  Nota(100, "P", "L", 0, 0);
  Item(100, {1, 1, 2});
  int vezes = 0;

  {
    // Off: nobody is asked and the quotation has no buyer.
    TdmCotacao::MostraPesquisa = [&](TfrmPesq&) {
      ++vezes;
      return static_cast<int>(ui::mrOk);
    };
    TdmCotacao cot(*dm);
    EXPECT_EQ(cot.EscolheComprador(), 0);
    EXPECT_EQ(vezes, 0);
  }

  Param("RESPCOTCOMPR", "S");
  // A new object, built after the parameter was inserted, since the one above was made while it
  // was off.
  TdmCotacao cot(*dm);
  ASSERT_TRUE(cot.RespCotCompr);
  // Cancelling must stop the whole generation, not go on without a buyer, and leave neither
  // quotation nor link.
  TdmCotacao::MostraPesquisa = [](TfrmPesq&) { return static_cast<int>(ui::mrCancel); };
  EXPECT_EQ(dvtest::MensagemDe([&] { cot.GeraSolicitacaoCompra(100, false, false); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(Cotacoes(), 0);
  EXPECT_EQ(Vinculo(100), 0);

  QString titulo;
  QStringList oferecidos;
  // Stands in for the user: records the title and the names offered, then picks a row. The names
  // accumulate over calls, so the later comparison with a single name also shows the search was
  // opened once.
  TdmCotacao::MostraPesquisa = [&](TfrmPesq& p) {
    titulo = p.windowTitle();
    db::DataSet& l = *p.Lista();
    for (l.First(); !l.Eof(); l.Next()) oferecidos << l.FieldByName(QStringLiteral("NOMEUSU")).AsString();
    // The loop leaves the list past its last row, so it must be placed on user 7 before mrOk
    // confirms the current row.
    l.Locate({QStringLiteral("CODUSU")}, {7});
    return static_cast<int>(ui::mrOk);
  };
  const qint64 num = cot.GeraSolicitacaoCompra(100, false, false);
  EXPECT_EQ(titulo, QStringLiteral("Comprador"));
  EXPECT_EQ(oferecidos, QStringList{QStringLiteral("COMPRADOR")});
  EXPECT_EQ(Valor("SELECT CODUSURESP FROM TGFCOT WHERE NUMCOTACAO = :N", {{"N", CtI(num)}}).toInt(), 7);
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters, here
// for the database engines.
DV_DB_TEST_SUITE(CotacaoNoteChecksE2E);

}  // namespace
