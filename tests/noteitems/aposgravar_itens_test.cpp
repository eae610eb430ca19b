// What follows an item's store on line: the check, the steps after it and
// one commit, with the header's totals in the same unit of work; a failure
// at any step after the store undoes the whole store (the item row, its
// automatic link, its release withdrawals) and leaves no transaction open;
// a batch holds the per-item commit back; a new item never starts inside a
// transaction left open; the item limit of the note. On both engines.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/security/senha.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmCusto.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace aposgravar_itens_test {

class NoteItemsStoreAposGravar : public ItensNotaTest {
 protected:
  void TearDown() override {
    TfrmNotaItensGrade::PassoAposGravar = nullptr;
    if (cabecalho) {
      aba.reset();
      cabecalho.reset();
    }
    ItensNotaTest::TearDown();
  }
  // Sale 1 (TOP 10) with item 1 of product 1, linked to order 2 whose item 1
  // (product 1, 10 units) is still pending: a new item of product 1 is
  // linked to it by LIGAUTORIG.
  void Prepara(const QVariantMap& topVenda = {}) {
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    ParamLogico(QStringLiteral("LIGAUTORIG"), "S");
    TOP(10, "V", topVenda);
    TOP(11, "P");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Nota(1, 10, "V");
    Nota(2, 11, "P");
    Item(2, 1, 1, 10, 10, {{"PENDENTE", "S"}});
    Item(1, 1, 1, 1, 10, {{"PENDENTE", "S"}});
    Ligacao(1, 1, 2, 1, 1);
    Aba(1);
  }
  // Appends an item of product 1 (qtd units of 10) and stores it: the
  // refusal, or empty when stored.
  QString NovoItem(double qtd) {
    db::DataSet& ds = *aba->dsetSingle;
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
    aba->Poe("QTDNEG", qtd);
    aba->Poe("VLRUNIT", 10);
    aba->Poe("VLRTOT", qtd * 10);
    return Mensagem([&] { ds.Post(); });
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  std::unique_ptr<TfrmResumo> cabecalho;
};

// An on-line insert runs the check, every step after the store in order and
// one commit; the header stored its totals inside the same unit of work.
TEST_P(NoteItemsStoreAposGravar, InclusaoOnLineGravaLigaEAtualizaCabecalho) {
  Prepara();
  Motor();
  cabecalho = Cria('V');
  cabecalho->AbrirNota(1, QLatin1Char('V'));
  aba->Anfitriao = cabecalho.get();
  QList<int> passos;
  TfrmNotaItensGrade::PassoAposGravar = [&](int n) {
    passos << n;
    EXPECT_TRUE(dm->dba.InTransaction()) << "step " << n << " runs inside the store";
  };
  EXPECT_EQ(NovoItem(2), QString());
  EXPECT_FALSE(dm->dba.InTransaction());
  // Every step once, in order (25 is the deferred mode's own).
  QList<int> esperado;
  for (int n = 1; n <= 35; ++n)
    if (n != 25 && n != 23) esperado << n;
  esperado.insert(esperado.indexOf(24), 23);
  std::sort(esperado.begin(), esperado.end());
  QList<int> ordenados = passos;
  std::sort(ordenados.begin(), ordenados.end());
  EXPECT_EQ(ordenados, esperado);
  EXPECT_EQ(passos.last(), 23) << "the commit closes the chain";
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 2 "
                                        "AND NUNOTAORIG = 2")).toDouble(), 2);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 1")).toDouble(), 30);
  EXPECT_DOUBLE_EQ(cabecalho->queTGFCAB->FieldByName(QStringLiteral("VLRNOTA")).AsFloat(), 30);
}

// A failure at each step after the store in turn: no item row, no link and
// no release row of the item, no transaction left open, and the item
// offered again with its product.
TEST_P(NoteItemsStoreAposGravar, FalhaEmCadaPassoDesfazTodaAGravacao) {
  Prepara();
  // The item's release request of event 40 (pending) is withdrawn by step 5
  // when stock leaves nothing to ask for: undone with the store as well.
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1}, {"TABELA", "TGFITE"}, {"EVENTO", 40}, {"SEQUENCIA", 2},
                                     {"NUCLL", 0}, {"SEQCASCATA", 0}, {"VLRATUAL", 2}});
  for (int falha = 1; falha <= 35; ++falha) {
    if (falha == 25) continue;  // deferred mode only
    SCOPED_TRACE(falha);
    TfrmNotaItensGrade::PassoAposGravar = [falha](int n) {
      if (n == falha) throw Exception(QStringLiteral("falha no passo %1").arg(n));
    };
    EXPECT_EQ(NovoItem(2), QStringLiteral("falha no passo %1").arg(falha));
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 1 AND SEQUENCIA = 2")), 1);
    // The failed item is offered again in a new row.
    db::DataSet& ds = *aba->dsetSingle;
    EXPECT_EQ(ds.State(), db::DataSetState::Insert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CODPROD")).AsInteger(), 1);
    ds.Cancel();
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  // Without a failure the same store keeps all of it.
  TfrmNotaItensGrade::PassoAposGravar = nullptr;
  EXPECT_EQ(NovoItem(2), QString());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 1 AND SEQUENCIA = 2")), 0);
}

// A sale whose TOP takes the ST base from the average cost: the cost rows
// the note engine computed for the new item are written with it, and go
// with it when the store fails.
TEST_P(NoteItemsStoreAposGravar, CustosDaBaseSTGravadosComOItem) {
  Prepara({{"USACUSMEDBASEST", "S"}});
  // A confirmed purchase of product 1 at 4.00 a unit, a few days before.
  TOP(100, "C", {{"PRECIFICA", "S"}, {"COMPLEMENTO", "N"}, {"ATUALLIVFIS", "E"}});
  Nota(5, 100, "C", {{"STATUSNOTA", "L"}, {"DTNEG", Dt(2026, 11, 20)}});
  Item(5, 1, 1, 10, 4, {{"ATUALESTOQUE", 1}, {"STATUSNOTA", "L"}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2026, 11, 20)}, {"CUSVARIAVEL", 4}});
  TdmNumeracaoMotor& motor = Motor();
  const QString custos = QStringLiteral("SELECT COUNT(*) FROM TGFCTD WHERE NUNOTA = 1 AND SEQUENCIA = 2");
  int falha = 0;
  TfrmNotaItensGrade::PassoAposGravar = [&](int n) {
    // The item's taxes are computed inside the store: the ST base caches
    // its cost rows in the engine.
    if (n == 1) EXPECT_DOUBLE_EQ(motor.Custo().BaseSTCusto(1, 2, 2, QStringLiteral(" "), 0, 1), 8.0);
    if (n == falha) throw Exception(QStringLiteral("falha no passo %1").arg(n));
  };
  falha = 10;
  EXPECT_EQ(NovoItem(2), QStringLiteral("falha no passo 10"));
  EXPECT_EQ(Conta(custos), 0);
  aba->dsetSingle->Cancel();
  falha = 0;
  EXPECT_EQ(NovoItem(2), QString());
  EXPECT_EQ(Conta(custos), 1);
  EXPECT_FALSE(dm->dba.InTransaction());
}

// An edit that fails after the store keeps the item as it was stored.
TEST_P(NoteItemsStoreAposGravar, EdicaoQueFalhaMantemOItemGravado) {
  Prepara();
  TfrmNotaItensGrade::PassoAposGravar = [](int n) {
    if (n == 20) throw Exception(QStringLiteral("impostos"));
  };
  EXPECT_EQ(GravaItem({{"QTDNEG", 4}, {"VLRTOT", 40}}), QStringLiteral("impostos"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")).toDouble(), 1);
  EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_DOUBLE_EQ(aba->dsetSingle->FieldByName(QStringLiteral("QTDNEG")).AsFloat(), 1);
}

// With ICMSPANASMPS the stored item's CFOP and tax code go to the raw
// materials linked to it, and to no other item; without it nothing moves.
TEST_P(NoteItemsStoreAposGravar, CFOPETributacaoVaoParaAsMateriasPrimas) {
  for (const bool ligado : {true, false}) {
    SCOPED_TRACE(ligado);
    Recria();
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    ParamLogico(QStringLiteral("ICMSPANASMPS"), ligado ? "S" : "N");
    TOP(10, "V");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Nota(1, 10, "V");
    Item(1, 1, 1, 1, 10, {{"CODCFO", 5102}, {"CODTRIB", 0}});
    Item(1, 2, 1, 1, 10, {{"CODCFO", 5101}, {"CODTRIB", 90}});
    Item(1, 3, 1, 1, 10, {{"CODCFO", 5101}, {"CODTRIB", 90}});
    Ligacao(1, 2, 1, 1, 0);
    RegistraDmNumeracaoMotor(*dm);
    Aba(1);
    EXPECT_EQ(GravaItem({{"CODCFO", 6102}, {"CODTRIB", 60}}), QString());
    RegistroDmNumeracao::Registra({});
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toInt(),
              ligado ? 6102 : 5101);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODTRIB FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toInt(),
              ligado ? 60 : 90);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 3")).toInt(), 5101);
  }
}

// In a batch each item's store stays inside the batch's transaction: nothing
// is committed until the batch ends, and a batch that does not end undoes
// every item.
TEST_P(NoteItemsStoreAposGravar, LoteSeguraOCommitDeCadaItem) {
  Prepara();
  {
    TfrmNotaItensGrade::TLoteItens lote(*aba);
    EXPECT_EQ(NovoItem(1), QString());
    EXPECT_EQ(NovoItem(2), QString());
    EXPECT_TRUE(dm->dba.InTransaction()) << "held for the batch";
    if (dm->dba.GetEngine() == db::Engine::PostgreSQL)
      EXPECT_EQ(Outra()->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toLongLong(), 1)
          << "not seen by others before the batch commits";
    lote.Confirma();
  }
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 3);
  {
    TfrmNotaItensGrade::TLoteItens lote(*aba);
    EXPECT_EQ(NovoItem(3), QString());
    // A failure in the batch's next item undoes that item only.
    TfrmNotaItensGrade::PassoAposGravar = [](int n) {
      if (n == 9) throw Exception(QStringLiteral("ligação"));
    };
    EXPECT_EQ(NovoItem(4), QStringLiteral("ligação"));
    aba->dsetSingle->Cancel();
    EXPECT_TRUE(dm->dba.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 4);
    // Not confirmed: the batch is undone.
  }
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 3);
}

// A transaction found open before a new item is rolled back, never
// committed; the user is still told; its owner's commit then reports that
// nothing was stored.
TEST_P(NoteItemsStoreAposGravar, NovoItemComTransacaoAbertaDesfazEla) {
  Prepara();
  dm->NomeSuporte = QStringLiteral("Suporte");
  const db::TransactionTicket perdida = dm->dba.StartTransaction();
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET OBSERVACAO = 'PERDIDA' WHERE NUNOTA = 2"));
  aba->dsetSingle->Append();
  EXPECT_EQ(ui_.script.Last().text,
            QString::fromUtf8("O BD estava sem COMMIT. Anote o que você fez antes e avise ao seu Gerente ou a Suporte."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_TRUE(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 2")).toString().isEmpty());
  EXPECT_THROW(dm->dba.Commit(perdida), std::exception);
  // The new item goes on and is stored on its own.
  db::DataSet& ds = *aba->dsetSingle;
  ASSERT_EQ(ds.State(), db::DataSetState::Insert);
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
  aba->Poe("QTDNEG", 1);
  EXPECT_EQ(Mensagem([&] { ds.Post(); }), QString());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 2);
}

// The numbering row's item limit: the 4th item of a limit of 3 is refused,
// or, with AGRUPAPROD (which counts products), accepted after the warning.
TEST_P(NoteItemsStoreAposGravar, LimiteDeItensDaNota) {
  for (const bool agrupa : {false, true}) {
    SCOPED_TRACE(agrupa);
    Recria();
    ui::ScopedScript avisos;
    if (agrupa) ParamLogico(QStringLiteral("AGRUPAPROD"), "S");
    Contador(QStringLiteral("TOP-10"), 1, 0, {{"TOTITENSNOTA", 3}});
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    TOP(10, "V", {{"BASENUMERACAO", "T"}, {"TIPONUMERACAO", "U"}});
    Nota(1, 10, "V");
    // Three products (AGRUPAPROD counts products, not rows).
    for (int s = 1; s <= 3; ++s) {
      Produto(s, {{"TIPLANCNOTA", "A"}});
      Item(1, s, s, 1, 10);
    }
    Motor();
    Aba(1);
    const QString texto = QString::fromUtf8("Número máximo de Produto permitidos pela TOP atingido.");
    const QString msg = Mensagem([this] { aba->dsetSingle->Append(); });
    if (!agrupa) {
      EXPECT_EQ(msg, texto);
      EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Browse);
      EXPECT_FALSE(aba->EmEdicao);
    } else {
      EXPECT_EQ(msg, QString());
      ASSERT_FALSE(avisos.script.shown.empty());
      EXPECT_EQ(avisos.script.Last().text,
                texto + QLatin1Char('\r') +
                    QString::fromUtf8("Se você incluir um produto NÃO AGRUPAVEL, sua IMPRESSÃO ficará ERRADA."));
      EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Insert);
      aba->dsetSingle->Cancel();
    }
  }
}

// The new record's status by the note and the TOP's postponed stock update.
TEST_P(NoteItemsStoreAposGravar, StatusDoNovoItem) {
  const struct {
    const char* statusNota;
    const char* adiar;
    const char* atualEst;
    const char* esperado;
  } casos[] = {{"A", "N", "B", "A"}, {"A", "S", "B", "P"}, {"A", "S", "R", "A"}, {"L", "S", "B", "L"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.statusNota, c.adiar, c.atualEst).toStdString());
    Recria();
    TOP(10, "V", {{"ADIARATUALEST", c.adiar}, {"ATUALEST", c.atualEst}, {"SOLCOMPRA", "S"}});
    Nota(1, 10, "V", {{"STATUSNOTA", c.statusNota}});
    Aba(1);
    aba->dsetSingle->Append();
    EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("STATUSNOTA")).AsString(), QLatin1String(c.esperado));
    EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("SOLCOMPRA")).AsString(), QStringLiteral("S"));
    EXPECT_EQ(aba->dsetSingle->FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), 0);
    aba->dsetSingle->Cancel();
  }
}

// Changing only the lot status of an item of a confirmed note runs every
// edit guard: the header refuses the change and nothing is written.
TEST_P(NoteItemsStoreAposGravar, StatusDoLoteEmNotaConfirmadaRecusado) {
  TOP(10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}});
  Nota(1, 10, "V", {{"STATUSNOTA", "L"}});
  Item(1, 1, 1, 1, 10, {{"STATUSNOTA", "L"}, {"STATUSLOTE", "N"}});
  Motor();
  cabecalho = Cria('V');
  cabecalho->AbrirNota(1, QLatin1Char('V'));
  Aba(1);
  aba->Anfitriao = cabecalho.get();
  aba->FocaCampo("STATUSLOTE");
  aba->dsetSingle->First();
  const QString msg = Mensagem([this] { aba->dsetSingle->Edit(); });
  EXPECT_EQ(msg, QString::fromUtf8("Alteração proibida. O Tipo de Operação (TOP) não permite ou usuário está com o "
                                   "campo \"Altera Nota Fiscal Confirmada\" desmarcado."));
  EXPECT_EQ(aba->dsetSingle->State(), db::DataSetState::Browse);
  EXPECT_FALSE(aba->EmEdicao);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSLOTE FROM TGFITE WHERE NUNOTA = 1")).toString(), QStringLiteral("N"));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A transfer's item stored: its destination row (the same note, the
// negative sequence) takes the destination local and the lot.
TEST_P(NoteItemsStoreAposGravar, TransferenciaAtualizaALinhaDeDestino) {
  ParamLogico(QStringLiteral("UTILIZALOCAL"), "S");
  TOP(1, "T");
  TPV(1);
  Produto(100, {{"CODVOL", "UN"}, {"DECVLR", 2}, {"DECQTD", 2}, {"USALOCAL", "S"}});
  Parceiro(50);
  Nota(10, 1, "T", {{"CODPARC", 50}, {"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}, {"CODEMPNEGOC", 1}});
  Item(10, 1, 100, 10, 10, {{"VLRTOT", 100}, {"CODLOCALORIG", 1}, {"CONTROLE", "L1"}});
  Item(10, -1, 100, 10, 10, {{"VLRTOT", 100}, {"CODLOCALORIG", 1}, {"CONTROLE", "L1"}});
  Aba(10);
  ASSERT_TRUE(aba->EhTransferencia);
  EXPECT_EQ(GravaItem({{"QTDNEG", 10}, {"CODLOCALDEST", 2}}), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = -1")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = -1")).toString(),
            QStringLiteral("L1"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALORIG FROM TGFITE WHERE NUNOTA = 10 AND SEQUENCIA = 1")).toInt(), 1);
}

DV_DB_TEST_SUITE(NoteItemsStoreAposGravar);

// Two workstations type items into one note at the same moment (PostgreSQL):
// every item gets a sequence of its own, and the header's total, stored by
// each store under the note's row lock, is the sum of the stored items.
class NoteItemsStoreAposGravarEstacoes : public ItensNotaTest {
 protected:
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
};

TEST_P(NoteItemsStoreAposGravarEstacoes, DuasEstacoesTotalDoCabecalhoEhASomaDosItens) {
  const QString senha = QStringLiteral("senha de teste");
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Nota(1, 10, "V");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const QStringList a{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
  const QStringList b{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("20"),
                      QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50")};
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("IncluiItensNota"), {a, b}, 180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 10);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(DISTINCT SEQUENCIA) FROM TGFITE WHERE NUNOTA = 1")), 10);
  EXPECT_EQ(Conta(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = 1")), 10);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 1")).toDouble(), 1650);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 1")).toDouble(), 1650);
}

DV_DB_TEST_SUITE_POSTGRES(NoteItemsStoreAposGravarEstacoes);

}  // namespace aposgravar_itens_test
