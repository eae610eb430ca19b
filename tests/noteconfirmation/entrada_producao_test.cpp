// Orders invoiced when an entry note brings their products in: a sales
// order invoiced as a sale and a requisition as a requisition out, once
// each, the accounts of the invoicing chosen once per confirmation, the
// orders of an offering TOP shown in the tied-sales window, a failure
// taking away only what the step invoiced; on PostgreSQL, two entries
// confirmed at once invoice a waiting order once.
#include <gtest/gtest.h>

#include <QDateTime>

#include "base/DmTSI.h"
#include "base/security/senha.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IFrmSelecaoConta.h"
#include "commercial/central/dmCancelNota.h"
#include "base/servicos/IFrmVendaCasada.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmFaturamento.h"
#include "platform/Exception.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Estacoes.h"

namespace entrada_producao_test {

class ContasDeTeste : public TfrmSelecaoConta {
 public:
  using TfrmSelecaoConta::TfrmSelecaoConta;
  bool EscolheContas(int& conta1, int& conta2) override {
    ++vezes;
    conta1 = 3;
    conta2 = 4;
    return true;
  }
  static inline int vezes = 0;
};

class VendasCasadasDeTeste : public TfrmVendaCasada {
 public:
  using TfrmVendaCasada::TfrmVendaCasada;
  void ExibirVendasCasadas(qint64 nuNota, bool) override { notas << nuNota; }
  static inline QList<qint64> notas;
};

class NoteConfirmationEntrada : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    ContasDeTeste::vezes = 0;
    VendasCasadasDeTeste::notas.clear();
    RegistroFrmSelecaoConta::Registra([] { return new ContasDeTeste(QCoreApplication::instance()); });
    RegistroFrmVendaCasada::Registra([] { return new VendasCasadasDeTeste(QCoreApplication::instance()); });
    RegistraDmCancelNota();
    delete &DmFaturamento(*dm);
  }
  void TearDown() override {
    resumo.reset();
    delete &DmFaturamento(*dm);
    RegistroFrmSelecaoConta::Registra({});
    RegistroFrmVendaCasada::Registra({});
    RegistroDmCancelNota::Registra({});
    ResumoTest::TearDown();
  }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  double Entregue(qint64 nota) {
    return Valor(QStringLiteral("SELECT COALESCE(SUM(QTDENTREGUE), 0) FROM TGFITE WHERE NUNOTA = %1").arg(nota)).toDouble();
  }
  // The confirmed entry 1000 (TOP 100) of 5 units of product 1; the sales
  // order 2000 (TOP 400, invoiced as TOP 401) waits for 4 of them.
  void Entrada() {
    Parceiro(1);
    Produto(1);
    TOP(100, QStringLiteral("C"), {{"ATUALEST", "E"}, {"ATUALFIN", 0}});
    TOP(400, QStringLiteral("P"), {{"FATENTPROD", "A"}, {"PENDENTE", "S"}, {"CODTIPOPERDESTINO", 401}, {"ATUALEST", "N"},
                                   {"ATUALFIN", 0}});
    TOP(401, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "A"}});
    Nota(1000, 100, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"VLRNOTA", 10.0}});
    Item(1000, 1, 1, 5, 2, {{"STATUSNOTA", "L"}});
    Pedido(2000, 400, QStringLiteral("P"), 4);
  }
  void Pedido(qint64 nota, int top, const QString& tipMov, double qtd) {
    Nota(nota, top, tipMov, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"VLRNOTA", qtd * 3}});
    Item(nota, 1, 1, qtd, 3, {{"PENDENTE", "S"}, {"STATUSNOTA", "L"}, {"QTDENTREGUE", 0}});
  }
  TfrmResumo& Abre() {
    Motor();
    resumo = Cria('C');
    resumo->SetPodeIncluir(true);
    resumo->SetPodeAlterar(true);
    resumo->AbrirNota(1000, QLatin1Char('C'));
    return *resumo;
  }
  std::unique_ptr<TfrmResumo> resumo;
};

// A sales order is invoiced as a sale of its destination TOP and a
// requisition as a requisition out; both once, however often the step
// runs. A user who may change the invoicing's accounts chooses them once,
// and the engine's accounts are back to 0 afterwards.
TEST_P(NoteConfirmationEntrada, PedidosFaturadosNaEntrada) {
  Entrada();
  TOP(402, QStringLiteral("J"), {{"FATENTPROD", "A"}, {"PENDENTE", "S"}, {"CODTIPOPERDESTINO", 403}, {"ATUALEST", "N"},
                                 {"ATUALFIN", 0}});
  TOP(403, QStringLiteral("Q"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "A"}});
  Pedido(2001, 402, QStringLiteral("J"), 2);
  const QList<QPair<QString, db::BoundValue>> usuario{
      {QStringLiteral("U"), db::BoundValue{static_cast<qint64>(dm->CodUsuLogado)}}};
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = :U"), usuario).toLongLong() == 0)
    Exec(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (:U, 'FATURISTA', '')"), usuario);
  Exec(QStringLiteral("UPDATE TSIUSU SET ALTCTAFAT = 'S' WHERE CODUSU = :U"), usuario);
  TfrmResumo& f = Abre();
  f.FaturaPedidosEntradaProducao();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 401 AND TIPMOV = 'V'")), 1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 403 AND TIPMOV = 'Q'")), 1);
  EXPECT_DOUBLE_EQ(Entregue(2000), 4);
  EXPECT_DOUBLE_EQ(Entregue(2001), 2);
  EXPECT_EQ(ContasDeTeste::vezes, 1);
  EXPECT_EQ(DmFaturamento(*dm).ContaTitulos500, 0);
  EXPECT_EQ(DmFaturamento(*dm).ContaTitulos999, 0);
  EXPECT_TRUE(VendasCasadasDeTeste::notas.isEmpty());

  f.FaturaPedidosEntradaProducao();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER IN (401, 403)")), 2);
  EXPECT_DOUBLE_EQ(Entregue(2000), 4);
}

// Orders of an offering TOP ("S") are shown in the tied-sales window, not
// invoiced; an entry of another product, or a TOP that does not bring
// stock in, invoices nothing.
TEST_P(NoteConfirmationEntrada, PedidosOferecidosOuDeOutroProduto) {
  Entrada();
  Exec(QStringLiteral("UPDATE TGFTOP SET FATENTPROD = 'S' WHERE CODTIPOPER = 400"));
  Abre().FaturaPedidosEntradaProducao();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 401")), 0);
  EXPECT_EQ(VendasCasadasDeTeste::notas, QList<qint64>{1000});

  Exec(QStringLiteral("UPDATE TGFTOP SET FATENTPROD = 'A' WHERE CODTIPOPER = 400"));
  Exec(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = 7 WHERE NUNOTA = 1000"));
  Abre().FaturaPedidosEntradaProducao();
  Exec(QStringLiteral("UPDATE TGFITE SET CODLOCALORIG = 0 WHERE NUNOTA = 1000"));
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALEST = 'N' WHERE CODTIPOPER = 100"));
  Abre().FaturaPedidosEntradaProducao();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 401")), 0);
  EXPECT_DOUBLE_EQ(Entregue(2000), 0);
}

// Only sales orders and requisitions may be invoiced so; an order of
// another movement refuses the step after a sales order was invoiced: the
// invoiced note goes, the order gets its quantity back, the entry stays
// confirmed.
TEST_P(NoteConfirmationEntrada, FalhaExcluiSoOQueOPassoFaturou) {
  const struct {
    const char* tipMov;
    const char* destino;
  } casos[] = {{"P", "V"}, {"J", "Q"}};
  for (const auto& c : casos)
    EXPECT_EQ(TfrmResumo::MovimentoFaturamento(QLatin1String(c.tipMov)), QLatin1String(c.destino));
  const QString recusa =
      QStringLiteral("Faturamento na Entrada de Produtos preparado apenas para Pedido de Venda e Pedido de Requisição.");
  EXPECT_EQ(dvtest::MensagemDe([] { TfrmResumo::MovimentoFaturamento(QStringLiteral("O")); }), recusa);

  Entrada();
  TOP(404, QStringLiteral("O"), {{"FATENTPROD", "A"}, {"PENDENTE", "S"}, {"CODTIPOPERDESTINO", 100}, {"ATUALEST", "N"},
                                 {"ATUALFIN", 0}});
  Pedido(2002, 404, QStringLiteral("O"), 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { Abre().FaturaPedidosEntradaProducao(); }), recusa);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 401")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA NOT IN (1000, 2000, 2002)")), 0);
  EXPECT_DOUBLE_EQ(Entregue(2000), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1000")).toString(), QStringLiteral("L"));
}

DV_DB_TEST_SUITE(NoteConfirmationEntrada);

// Two workstations run the step for two entries of the same product at the
// same moment (PostgreSQL): the waiting order is invoiced once, never past
// its quantity.
class NoteConfirmationEntradaEstacoes : public NoteConfirmationEntrada {};

TEST_P(NoteConfirmationEntradaEstacoes, DuasEntradasFaturamOPedidoUmaVez) {
  const QString senha = QStringLiteral("senha de teste");
  Entrada();
  Nota(1001, 100, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"VLRNOTA", 10.0}});
  Item(1001, 1, 1, 5, 2, {{"STATUSNOTA", "L"}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const QString momento = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 4000);
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("FaturaEntradaProducao"),
                                      {{momento, QStringLiteral("1000")}, {momento, QStringLiteral("1001")}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("ok"));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 401")), 1);
  EXPECT_DOUBLE_EQ(Entregue(2000), 4);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE QTDENTREGUE > QTDNEG")), 0);
}

DV_DB_TEST_SUITE_POSTGRES(NoteConfirmationEntradaEstacoes);

}  // namespace entrada_producao_test
