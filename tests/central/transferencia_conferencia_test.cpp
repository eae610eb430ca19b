// Transfers from pending quantities and the conference of purchase notes by
// bar code, on both engines: no origin item served beyond what it has
// pending, weighted prices, counts stored under the note's lock, and the
// conclusion's split that keeps every total to the cent.
#include <gtest/gtest.h>

#include <QDate>

#include "base/DmTSI.h"
#include "commercial/central/conferenciaNota.h"
#include "commercial/central/frmValidacaoConferenciaNota.h"
#include "platform/ui/Dialogs.h"
#include "commercial/central/transferencia.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "base/servicos/frmNotaItens.h"
#include "platform/Exception.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"

namespace transferencia_conferencia_test {

using num::Dec;

// Drives two stock and purchase flows against a real test database and reads the resulting rows
// back with SQL, once for each engine the suites are instantiated for. The base fixture seeds two
// orders for the transfer tests, which load the pending lines, set quantities and a destination,
// then write a transfer note; the derived fixture seeds a purchase note whose counts are included
// and then concluded into split items. A further test compares blind counts with a purchase note
// and generates a return and an order. Tests share only the fixture's data module and the
// numbering counters, so the seeding helpers must run before any call under test. Expected
// refusals are checked by their exact message text.
class TransferConferenceE2E : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Contador(QStringLiteral("TGFCAB"), 0, 100);
    Contador(QStringLiteral("TGFCON"), 0, 500);
    Parceiro(5);
    RegistraNotaItens();  // the transfer's items go through the note's item tab
  }
  // The item tab factory is global and the billing module hangs on this test's data module, so
  // both are released here while dm still exists. The base TearDown has to come last: the delete
  // line dereferences dm.
  void TearDown() override {
    FabricaNotaItens() = nullptr;
    delete &DmFaturamento(*dm);  // the shared billing module of this test's database
    MotorNotasTest::TearDown();
  }
  QString Texto(const QString& sql) { return Valor(sql).toString(); }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // Returns an empty text when fn does not throw, so comparing with a non-empty message also fails
  // if the refusal never happens. Only Exception is caught; other exception types reach the test
  // framework.
  QString Mensagem(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const Exception& e) {
      return e.Message();
    }
    return {};
  }
  // Two orders of product 7: 50 has 6 at 3.00 at location 1 and 5 at 4.00
  // at location 2; 51 has 4 at 5.00 at location 1. Stock 100 at both.
  void Origens() {
    Motor();
    ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
    TOP(20, QStringLiteral("P"));
    // With ATUALEST at N a transfer only creates rows and links. The test that confirms one
    // switches this TOP to B before generating it.
    TOP(40, QStringLiteral("T"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    Produto(7, {{"USALOCAL", "S"}});
    // Both orders share the partner and the TOP because notes can only be transferred together
    // when company, TOP and partner match.
    for (int nota : {50, 51}) Nota(nota, 20, QStringLiteral("P"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}});
    Item(50, 1, 7, 6, 3, {{"CODLOCALORIG", 1}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    Item(50, 2, 7, 5, 4, {{"CODLOCALORIG", 2}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    Item(51, 1, 7, 4, 5, {{"CODLOCALORIG", 1}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    for (int local : {1, 2})
      Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 7}, {"CODLOCAL", local}, {"CONTROLE", " "},
                                        {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 100}, {"RESERVADO", 0}});
  }
  // Loads the lines anew on each call, so a later transfer works from what earlier ones left
  // pending. local1 goes to the line of location 1 and local2 to any other line; location 9 is the
  // destination of them all, in receiving company 2 and under TOP 40.
  qint64 Transfere(double local1, double local2) {
    auto linhas = transferencia::CarregaItens(*dm, {50, 51});
    for (auto& l : linhas) {
      l.QtdeTransf = Dec(l.CodLocalOrig == 1 ? local1 : local2);
      l.LocalDest = 9;
    }
    return transferencia::GravaNotaTransferencia(*dm, {50, 51}, {2, 5, 40}, linhas);
  }
  // The quantity each origin item served, "nota/seq=qtd" in key order.
  QString Ligacoes(qint64 nuNota) {
    // Each link starts with the serving item's own sequence and a colon, as in "1:50/1=6". The
    // quantity is cast to an integer, so this helper suits whole quantities only, and the ORDER BY
    // makes the joined text comparable on any engine.
    QStringList r;
    for (const QVariant& v :
         dm->dba.SelectColumn(QStringLiteral("SELECT CAST(SEQUENCIA AS VARCHAR(5)) || ':' || CAST(NUNOTAORIG AS VARCHAR(10)) || '/' ||"
                                             " CAST(SEQUENCIAORIG AS VARCHAR(5)) || '=' || CAST(CAST(QTDATENDIDA AS INTEGER)"
                                             " AS VARCHAR(10)) FROM TGFVAR WHERE NUNOTA = :N"
                                             " ORDER BY SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG"),
                              {{QStringLiteral("N"), {nuNota, db::FieldType::Integer}}}))
      r << v.toString();
    return r.join(QLatin1Char(' '));
  }
};

// Pending quantities of one product are gathered into one line per origin location, then served
// from the origins in note order until the requested quantity is used up.
TEST_P(TransferConferenceE2E, TransferenciaServeCadaOrigemDoSeuLocalAoPrecoMedio) {
  Origens();
  const auto linhas = transferencia::CarregaItens(*dm, {50, 51});
  ASSERT_EQ(linhas.size(), 2);
  // Location 1 adds 6 from note 50 and 4 from note 51; location 2 has only the 5 of 50/2.
  EXPECT_EQ(linhas.at(0).QtdNeg, Dec(10));
  EXPECT_EQ(linhas.at(1).QtdNeg, Dec(5));
  const qint64 nova = Transfere(8, 5);
  // Location 1 takes all 6 of 50/1 and 2 of 51/1; location 2 only 50/2.
  EXPECT_EQ(Ligacoes(nova), QStringLiteral("1:50/1=6 1:51/1=2 2:50/2=5"));
  // The price is weighted by what was taken, not by what was pending: (6 x 3.00 + 2 x 5.00) / 8 =
  // 3.50. Weighting the whole pending 10 would give 3.80.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(nova)), 3.5);
  // A single origin keeps its own price: all 5 come from 50/2 at 4.00.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 2").arg(nova)), 4);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(nova)), QStringLiteral("T"));
  // The destination is the item's destination row (the negative sequence),
  // and the item keeps it to show.
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = -1").arg(nova)).toInt(),
            9);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALDEST FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(nova)).toInt(),
            9);
  // A second transfer of the same origins sees what the first, not yet
  // confirmed, already took: 2 are left at location 1.
  EXPECT_EQ(Mensagem([&] { Transfere(3, 0); }),
            QStringLiteral("Quantidade a transferir não pode ser maior que a quantidade."));
  // Exactly the remainder is accepted. Item 50/1 was used up by the first transfer, so only 51/1
  // appears, with 4 - 2 = 2.
  const qint64 outra = Transfere(2, 0);
  EXPECT_EQ(Ligacoes(outra), QStringLiteral("1:51/1=2"));
}

// A generated transfer of a TOP that takes from stock, confirmed: each
// item has its destination row (receiving company 2, location 9, entering
// stock), and confirming moves the stock out of both origin locations and
// into the destination.
TEST_P(TransferConferenceE2E, TransferenciaConfirmadaMoveOEstoqueNosDoisLados) {
  Origens();
  // The change must come before Transfere, because the generated rows already carry their stock
  // direction in ATUALESTOQUE, which the check below reads.
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALEST = 'B', BASENUMERACAO = 'V', TIPONUMERACAO = 'F', CALCICMS = 'N',"
                      " ATUALLIVFIS = 'N', PRECIFICA = 'N', TRAVAFIMIMP = 'N', CUPOMFISCAL = 'N' WHERE CODTIPOPER = 40"));
  Contador(QStringLiteral("VENDA"), 1, 70);
  const qint64 nova = Transfere(8, 5);
  QStringList destinos;
  for (const QVariant& v : dm->dba.SelectColumn(
           QStringLiteral("SELECT CAST(SEQUENCIA AS VARCHAR(5)) || ':' || CAST(CODEMP AS VARCHAR(5)) || '/' ||"
                          " CAST(CODLOCALORIG AS VARCHAR(5)) || '=' || CAST(CAST(QTDNEG AS INTEGER) AS VARCHAR(10)) ||"
                          " '@' || CAST(ATUALESTOQUE AS VARCHAR(5)) FROM TGFITE WHERE NUNOTA = :N ORDER BY SEQUENCIA"),
           {{QStringLiteral("N"), {nova, db::FieldType::Integer}}}))
    destinos << v.toString();
  // Reads as sequence:company/location=quantity@direction. Each destination row has its origin's
  // sequence negated, so -2 sorts first and pairs with 2; -1 marks stock leaving company 1 and 1
  // marks stock entering company 2.
  EXPECT_EQ(destinos.join(QLatin1Char(' ')), QStringLiteral("-2:2/9=5@1 -1:2/9=8@1 1:1/1=8@-1 2:1/2=5@-1"));
  Motor().ConfirmaNota(nova);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nova)), QStringLiteral("L"));
  // Sums the rows because TGFEST can hold several for one product and location, split by batch or
  // partner.
  const auto estoque = [this](int emp, int local) {
    return Num(QStringLiteral("SELECT SUM(ESTOQUE) FROM TGFEST WHERE CODPROD = 7 AND CODEMP = %1 AND CODLOCAL = %2")
                   .arg(emp)
                   .arg(local));
  };
  // 100 - 8 = 92 and 100 - 5 = 95 leave the origins, and 8 + 5 = 13 arrive. The three still add up
  // to the 200 seeded; no stock was seeded at location 9.
  EXPECT_DOUBLE_EQ(estoque(1, 1), 92);
  EXPECT_DOUBLE_EQ(estoque(1, 2), 95);
  EXPECT_DOUBLE_EQ(estoque(2, 9), 13);
}

// Covers refusals at three levels: the whole transfer, the set of chosen notes and a single line.
TEST_P(TransferConferenceE2E, TransferenciaRecusas) {
  Origens();
  // The header count is taken first to prove that a refused transfer leaves no empty note behind.
  const qint64 antes = Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toLongLong();
  EXPECT_EQ(Mensagem([&] { Transfere(0, 0); }),
            QStringLiteral("Não é possivel gerar uma transferencia sem quantidade de produto"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB")).toLongLong(), antes);
  // Reserved stock is not available: 100 - 97 leaves 3. Asking for 4 is within the 5 pending at
  // location 2, so the stock limit is what refuses it.
  Exec(QStringLiteral("UPDATE TGFEST SET RESERVADO = 97 WHERE CODLOCAL = 2"));
  EXPECT_EQ(Mensagem([&] { Transfere(0, 4); }), QStringLiteral("Estoque neste local insuficiente para transferência."));
  // Note 52 differs from note 50 in its partner, which alone breaks the match. It also has no
  // items, so loading it on its own finds nothing pending.
  Nota(52, 20, QStringLiteral("P"), {{"CODPARC", 6}});
  EXPECT_EQ(Mensagem([&] { transferencia::ValidaNotas(*dm, {50, 52}, false); }),
            QStringLiteral("Só é permitido gerar transferência de notas da mesma Empresa, TOP e Parceiro."));
  EXPECT_EQ(Mensagem([&] { transferencia::CarregaItens(*dm, {52}); }),
            QStringLiteral("Não existe quantidade de produto pendente para transferência."));
  struct Caso {
    double qtd, est;
    const char* usaLocal;
    int destino;
    const char* msg;
  };
  // Every row is checked against a line with 5 pending. The first five each break one rule while
  // the other values stay acceptable, so the message shows which rule fired; 6 is refused with
  // stock 10, and 5 is refused with stock 4. The last row, with an empty message, is the accepted
  // case and shows that transferring the full pending 5 is allowed.
  const Caso casos[] = {
      {-1, 10, "S", 1, "Não é permitido informar valores negativo."},
      {6, 10, "S", 1, "Quantidade a transferir não pode ser maior que a quantidade."},
      {5, 4, "S", 1, "Estoque neste local insuficiente para transferência."},
      {5, 10, "S", 0, "Local de Destino deve ser informado."},
      {5, 10, "N", 3, "Não informe local para este produto, pois o produto não utiliza local."},
      {5, 10, "N", 0, ""},
  };
  for (const Caso& c : casos) {
    transferencia::TLinhaTransf l;
    l.QtdNeg = Dec(5);
    l.QtdeTransf = Dec(c.qtd);
    l.QtdEst = Dec(c.est);
    l.UsaLocal = QLatin1String(c.usaLocal);
    l.LocalDest = c.destino;
    EXPECT_EQ(Mensagem([&] { transferencia::ValidaLinha(l); }), QString::fromUtf8(c.msg));
  }
}

class TransferConferenceE2EConferencia : public TransferConferenceE2E {
 protected:
  // Purchase note 100: product 7, 10 at 3.33 (VLRTOT 33.30) with an ICMS
  // row (base 33.30, value 5.99) and served from order 90 item 1 with 10;
  // product 8, 10 at 2.00, served from order 90 item 2 with 10.
  void SetUp() override {
    // The parent's SetUp opens the database and sets the counters, so it has to run before any row
    // is inserted. Origens is not called here; the conference tests have no orders or stock from
    // it.
    TransferConferenceE2E::SetUp();
    TOP(30, QStringLiteral("C"));
    // The two products cover both places a bar code is looked up: product 7 by its own REFERENCIA
    // and product 8 by a row in TGFBAR.
    Produto(7, {{"REFERENCIA", "789A"}});
    Produto(8);
    Insere(QStringLiteral("TGFBAR"), {{"CODBARRA", "7891"}, {"CODPROD", 8}});
    Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"APROVADO", "N"}});
    Item(100, 1, 7, 10, 3.33, {{"VLRTOT", 33.30}, {"BASEICMS", 33.30}, {"VLRICMS", 5.99}, {"CODVOL", "UN"}});
    Item(100, 2, 8, 10, 2, {{"CODVOL", "UN"}});
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"CODINC", 0},
                                      {"BASE", 33.30}, {"VALOR", 5.99}});
    for (int seq : {1, 2})
      Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 100}, {"SEQUENCIA", seq}, {"NUNOTAORIG", 90},
                                        {"SEQUENCIAORIG", seq}, {"QTDATENDIDA", 10}, {"STATUSNOTA", "L"}});
    // Relative to today, so the default validity never falls into the past, which the inclusion
    // refuses.
    validade = QDate::currentDate().addDays(60);
  }
  // An omitted date arrives as an invalid QDate and takes the default validity; a test passes its
  // own only when the date is what it checks.
  conferencia::TLinhaConferencia Linha(double qtd, const QString& lote, QDate val = {}) {
    conferencia::TLinhaConferencia l;
    l.QtdConferida = Dec(qtd);
    l.Lote = lote;
    l.Validade = val.isValid() ? val : validade;
    return l;
  }
  // Gives one entry per item, "sequence:batch quantity total ICMS", in sequence order. The batch
  // is trimmed because a blank one may be stored as a space, and the money is fixed at two
  // decimals so that 12 reads as 12.00.
  QString Itens(int codProd) {
    QStringList r;
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, CONTROLE, QTDNEG, VLRTOT, VLRICMS FROM TGFITE WHERE NUNOTA = 100"
                            " AND CODPROD = :P ORDER BY SEQUENCIA")};
    q.ParamByName(QStringLiteral("P")).SetAsInteger(codProd);
    q.Open();
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1:%2 %3 %4 %5")
               .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed())
               .arg(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat())
               .arg(Dec(q.FieldByName(QStringLiteral("VLRTOT")).AsFloat()).Texto(2))
               .arg(Dec(q.FieldByName(QStringLiteral("VLRICMS")).AsFloat()).Texto(2));
    return r.join(QStringLiteral(" | "));
  }
  QDate validade;
};

// Walks one product from lookup to a complete count, then clears it. The steps build on each
// other: the counts stored by one call are the balance the next is checked against.
TEST_P(TransferConferenceE2EConferencia, InclusaoGuardaContagensSobATravaDaNota) {
  // The code is read with spaces around it and must still match.
  const auto p = conferencia::LocalizaProduto(*dm, 100, QStringLiteral(" 789A "));
  EXPECT_EQ(p.CodProd, 7);
  EXPECT_EQ(p.CodVol, QStringLiteral("UN"));
  ASSERT_EQ(p.Lotes.size(), 1);
  EXPECT_EQ(p.Lotes.at(0).QtdNota, Dec(10));
  EXPECT_EQ(conferencia::LocalizaProduto(*dm, 100, QStringLiteral("7891")).CodProd, 8);
  EXPECT_EQ(Mensagem([&] { conferencia::LocalizaProduto(*dm, 100, QStringLiteral("000")); }),
            QStringLiteral("O código de barras (000) não representa nenhum produto da nota."));

  EXPECT_EQ(Mensagem([&] { conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(3, "A", QDate::currentDate().addDays(-1))}); }),
            QStringLiteral("Dt. Validade não pode ser menor que a data atual."));
  EXPECT_EQ(Mensagem([&] { conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(3, "")}); }),
            QStringLiteral("Só é possivel incluir conferências com Qtd. Conferida, Lote, Dt. Validade e Dt. Fabricação "
                           "prenchidos."));
  EXPECT_EQ(Mensagem([&] { conferencia::IncluiConferencia(*dm, 100, 7, "789A", {}); }),
            QStringLiteral("Efetue o lançamento do produto com Quantidade, Lote e Validade para incluir."));
  // Today is accepted; the second inclusion keeps the note's number and
  // goes on with its sequence.
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(3, "A", QDate::currentDate()), Linha(0, "X")});
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(3, "B")});
  // 3 + 3 are already counted, so 5 more would make 11 of 10. Nothing is stored, which is why the
  // 4 included next fits exactly.
  EXPECT_EQ(Mensagem([&] { conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(5, "C")}); }),
            QStringLiteral("Total conferido mais a conferência atual é maior que a quantidade da nota."));
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(4, "C")});
  // Once the 10 are reached the message changes: the item is reported as finished, not as
  // exceeded.
  EXPECT_EQ(Mensagem([&] { conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(1, "D")}); }),
            QStringLiteral("Conferência do item já foi concluída."));
  EXPECT_EQ(Texto(QStringLiteral("SELECT COUNT(DISTINCT NUCONF) FROM TGFCON WHERE NUNOTA = 100")), QStringLiteral("1"));
  // The counter was set to 500, so the first conference takes 501 and the later inclusions reuse
  // it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT NUCONF FROM TGFCON WHERE NUNOTA = 100 AND SEQUENCIA = 1")).toInt(), 501);
  EXPECT_EQ(Valor(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 3);
  EXPECT_EQ(Texto(QStringLiteral("SELECT CODBARRA FROM TGFCON WHERE SEQUENCIA = 2")), QStringLiteral("789A"));
  // The batch counted no longer shows as still to count.
  Exec(QStringLiteral("UPDATE TGFITE SET CONTROLE = 'A' WHERE NUNOTA = 100 AND SEQUENCIA = 1"));
  // Only counts of the item's own batch are deducted: 10 - 3 of A leaves 7. Deducting B and C as
  // well would leave 0.
  EXPECT_EQ(conferencia::LocalizaProduto(*dm, 100, QStringLiteral("789A")).Lotes.at(0).QtdNota, Dec(7));
  conferencia::LimpaConferencia(*dm, 100);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 100")).toInt(), 0);
}

// Starts from one item per product and concludes with several batches each, so every row that
// hangs on an item has to be divided with it.
TEST_P(TransferConferenceE2EConferencia, ConclusaoDivideItensValoresImpostosELigacoes) {
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(3, "A"), Linha(3, "B")});
  // Compares only the fixed part up to "Detalhes:", since what follows depends on the items still
  // open. Here product 7 has 6 of 10 and product 8 has none.
  EXPECT_EQ(Mensagem([&] { conferencia::ConcluiConferencia(*dm, 100); }).left(95),
            QStringLiteral("Para concluir a conferência, todos os itens da nota tem que ser coferidos na integra. "
                           "Detalhes:\r\n").left(95));
  // The refused conclusion must leave the note unapproved.
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 100")), QStringLiteral("N"));
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(4, "C")});
  conferencia::IncluiConferencia(*dm, 100, 8, "7891", {Linha(6, "L1"), Linha(4, "L2")});
  conferencia::ConcluiConferencia(*dm, 100);

  // The first batch keeps the original item and the others get new sequences after the note's
  // highest, 3 and 4. ICMS shows the rounding: 5.99 x 0.3 gives 1.80 twice, and the last batch
  // takes the remainder, 5.99 - 3.60 = 2.39. Rounding it on its own would give 2.40 and a total of
  // 6.00.
  EXPECT_EQ(Itens(7), QStringLiteral("1:A 3 9.99 1.80 | 3:B 3 9.99 1.80 | 4:C 4 13.32 2.39"));
  EXPECT_EQ(Itens(8), QStringLiteral("2:L1 6 12.00 0.00 | 5:L2 4 8.00 0.00"));
  // The links follow the batches, so order 90 is still served 3 + 3 + 4 = 10 on item 1 and 6 + 4 =
  // 10 on item 2.
  EXPECT_EQ(Ligacoes(100), QStringLiteral("1:90/1=3 2:90/2=6 3:90/1=3 4:90/1=4 5:90/2=4"));
  QStringList din;
  for (const QVariant& v : dm->dba.SelectColumn(QStringLiteral(
           "SELECT BASE FROM TGFDIN WHERE NUNOTA = 100 AND CODIMP = 1 ORDER BY SEQUENCIA")))
    din << Dec(v.toDouble()).Texto(2);
  // The tax rows are divided like the items and again add up to 33.30.
  EXPECT_EQ(din.join(QLatin1Char(' ')), QStringLiteral("9.99 9.99 13.32"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = 100")), QStringLiteral("S"));
  // Conclusion stamps every count of the note, leaving none open.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCON WHERE NUNOTA = 100 AND DHCONF IS NULL")).toInt(), 0);
  // Each batch has a stock row with the counted validity.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 7 AND ESTOQUE = 0 AND DTVAL IS NOT NULL"))
                .toInt(),
            3);
  // The session outlives the conclusion, so this value has to read 0 again afterwards.
  EXPECT_EQ(dm->dba.SessionValue(QStringLiteral("CONFMULTCODBAR")), QStringLiteral("0"));
  EXPECT_EQ(Mensagem([&] { conferencia::ConcluiConferencia(*dm, 100); }), QStringLiteral("Conferência conlcuída."));
}

// The reverse of the split: two items of one product counted as a single batch. The surplus item
// goes away and its values, taxes and link have to be merged into the one that stays.
TEST_P(TransferConferenceE2EConferencia, ConclusaoComMenosContagensQueItensApagaOsUltimos) {
  // Removing product 8 frees sequence 2 for the second item of product 7; the links are cleared so
  // that both can point at the same order item.
  Exec(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = 100 AND CODPROD = 8"));
  Exec(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = 100"));
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 6, VLRTOT = 19.98 WHERE NUNOTA = 100 AND SEQUENCIA = 1"));
  Item(100, 2, 7, 4, 3.33, {{"VLRTOT", 13.32}, {"VLRICMS", 0}});
  // Base 1 and value 1 do not match the item on purpose: the merged row can then be told apart
  // from one recalculated from the item total.
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 100}, {"SEQUENCIA", 2}, {"CODIMP", 1}, {"CODINC", 0},
                                    {"BASE", 1}, {"VALOR", 1}});
  // Both items serve order 90 item 1 (6 + 4 of its 10).
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 100}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 90}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 6}, {"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 100}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 90}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 4}, {"STATUSNOTA", "L"}});
  conferencia::IncluiConferencia(*dm, 100, 7, "789A", {Linha(10, "A")});
  conferencia::ConcluiConferencia(*dm, 100);
  // Quantities and totals are added: 6 + 4 = 10, 19.98 + 13.32 = 33.30, and the ICMS of 5.99 + 0
  // stays whole.
  EXPECT_EQ(Itens(7), QStringLiteral("1:A 10 33.30 5.99"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 100 AND SEQUENCIA = 2")).toInt(), 0);
  // 33.30 + 1 from the removed item's tax row.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT BASE FROM TGFDIN WHERE NUNOTA = 100 AND SEQUENCIA = 1")), 34.3);
  // The removed item's link went with it: the order is served 10, as before.
  EXPECT_EQ(Ligacoes(100), QStringLiteral("1:90/1=10"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 90 AND SEQUENCIAORIG = 1")),
                   10);
  // No link may remain whose item is gone, or the order would still count as served by it.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFVAR V WHERE NOT EXISTS (SELECT 1 FROM TGFITE I"
                                 " WHERE I.NUNOTA = V.NUNOTA AND I.SEQUENCIA = V.SEQUENCIA)"))
                .toInt(),
            0);
}

// Blind check of purchase note 100 (A 10 at 2.50, B 5 at 3.333) counted as
// A 8 and B 7: a return of 2 of A and a purchase order of 2 of B.
TEST_P(TransferConferenceE2E, ConferenciaCegaDevolveFaltasEPedeSobras) {
  // The three TOPs play the parts of the checked purchase, the return (E) and the purchase order
  // (O).
  TOP(30, QStringLiteral("C"), {{"USARCONFCEGA", "S"}, {"ATUALEST", "N"}, {"ATUALFIN", 0}});
  TOP(31, QStringLiteral("E"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
                                {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"},
                                {"CUPOMFISCAL", "N"}});
  TOP(32, QStringLiteral("O"), {{"ATUALEST", "E"}, {"PENDENTE", "S"}, {"ATUALFIN", 0}});
  // These rows tie the purchase TOP to the two destination TOPs; the generated notes are later
  // checked for their TIPMOV.
  for (int dest : {31, 32})
    Insere(QStringLiteral("TGFREP"), {{"CODTIPOPER", 30}, {"RESTRICAO", "S"}, {"TIPREST", "D"}, {"CODCOLREST", dest}});
  Contador(QStringLiteral("VENDA"), 1, 70);
  // Billing keeps the conferred quantities it read (with ZERARQTDCONF on it
  // clears them once the return is billed).
  ParamLogico(QStringLiteral("ZERARQTDCONF"), "N");
  Produto(7);
  Produto(8);
  Nota(100, 30, QStringLiteral("C"), {{"CODPARC", 5}, {"STATUSNOTA", "A"}, {"CODVEND", 0}});
  Item(100, 1, 7, 10, 2.5, {{"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}});
  // 5 x 3.333 = 16.665, stored as 16.67.
  Item(100, 2, 8, 5, 3.333, {{"PENDENTE", "S"}, {"QTDENTREGUE", 0}, {"QTDCONFERIDA", 0}, {"VLRTOT", 16.67}});
  // A count is a header in TGFCOL plus one TGFCOI row per note item, linked by NUNOTAORIG and
  // SEQUENCIAORIG.
  Insere(QStringLiteral("TGFCOL"), {{"NUCONF", 1}});
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1}, {"QTD", 8}});
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 2}, {"QTD", 7}});
  Motor();
  ui::ScopedScript roteiro;
  TfrmValidacaoConferenciaNotaCentral v(*dm);
  QString msg;
  // No count points at note 101, so validation returns false and explains it in msg.
  EXPECT_FALSE(v.ValidaConferencia(101, msg));
  EXPECT_EQ(msg, QStringLiteral("Conferência da nota ainda não foi realizada."));
  ASSERT_TRUE(v.ValidaConferencia(100, msg));
  ASSERT_TRUE(v.TemDivergencia());
  {
    // The window lists the two items with their differences.
    TfrmDivergenciasConferencia janela(v);
    // The difference is counted minus invoiced, so a shortage is negative: 8 - 10 = -2. The
    // surplus item is the second row.
    ASSERT_EQ(janela.queDivergencias->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(janela.queDivergencias->FieldByName(QStringLiteral("DIFERENCA")).AsFloat(), -2);
    EXPECT_EQ(janela.queDivergencias->FieldByName(QStringLiteral("QTDCONF")).DisplayLabel,
              QStringLiteral("Quantidade Conferida"));
    janela.show();
    dvtest::Foto(janela, "frmValidacaoConferenciaNota.png");
  }
  qint64 devolucao = 0, pedido = 0;
  // The four steps run in one transaction, so the marks and both notes stand or fall together. The
  // marks come first because billing the return reads the conferred quantities.
  dm->dba.InOwnTransaction([&] {
    v.MarcaConferidoTotal();
    v.MarcaConferidoParcial();
    devolucao = v.GeraNotaDevolucao();
    pedido = v.GeraPedidoCompra();
  });
  ASSERT_GT(devolucao, 0);
  ASSERT_GT(pedido, 0);
  // A short item is marked with what was counted, 8. A surplus item is capped at the invoiced 5,
  // although 7 were counted; the extra 2 go to the order.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 1")), 8);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDCONFERIDA FROM TGFITE WHERE NUNOTA = 100 AND SEQUENCIA = 2")), 5);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(devolucao)), QStringLiteral("E"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(CODPROD AS VARCHAR(5)) || '=' || CAST(CAST(QTDNEG AS INTEGER) AS"
                                 " VARCHAR(5)) FROM TGFITE WHERE NUNOTA = %1").arg(devolucao)),
            QStringLiteral("7=2"));
  // The check above reads a single value, so the count proves that the surplus product did not get
  // into the return.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(devolucao)).toInt(), 1);
  EXPECT_EQ(Texto(QStringLiteral("SELECT TIPMOV FROM TGFCAB WHERE NUNOTA = %1").arg(pedido)), QStringLiteral("O"));
  EXPECT_EQ(Texto(QStringLiteral("SELECT CAST(CODPROD AS VARCHAR(5)) || '=' || CAST(CAST(QTDNEG AS INTEGER) AS"
                                 " VARCHAR(5)) FROM TGFITE WHERE NUNOTA = %1").arg(pedido)),
            QStringLiteral("8=2"));
  // The order uses the note's price: 2 x 3.333 = 6.666, rounded to 6.67, and the header total has
  // to agree with its only item.
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = %1").arg(pedido)), 6.67);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(pedido)), 6.67);
  // Everything counted as invoiced: no divergence.
  Exec(QStringLiteral("UPDATE TGFCOI SET QTD = 10 WHERE SEQUENCIAORIG = 1"));
  Exec(QStringLiteral("UPDATE TGFCOI SET QTD = 5 WHERE SEQUENCIAORIG = 2"));
  // The same object is validated again and must read the changed counts. A true result means only
  // that a count exists; whether it differs from the note is asked separately.
  ASSERT_TRUE(v.ValidaConferencia(100, msg));
  EXPECT_FALSE(v.TemDivergencia());
}

// Parameterised tests run only for an instantiated suite, and the derived fixture is a suite of
// its own, so each class needs its line here.
DV_DB_TEST_SUITE(TransferConferenceE2E);
DV_DB_TEST_SUITE(TransferConferenceE2EConferencia);

}  // namespace transferencia_conferencia_test
