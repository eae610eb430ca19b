// Where a separation takes its goods (both engines): the corrective
// replenishment of a picking address up to its maximum plus what the
// separation takes, the movements already bringing the product shared
// without using more than they bring, the replenishment from a larger unit,
// the flow rack's reserve and picking; and, on PostgreSQL, two separations
// competing for one picking stock.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSReabastecimento.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "tests/logistics/WmsTest.h"
#include "tests/support/Estacoes.h"

namespace reabastecimento_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class ReabastecimentoSeparacao : public WmsTest {
 protected:
  void SetUp() override {
    WmsTest::SetUp();
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('WMSVALENTSAIPEN', 'PRIORPICKINGWMS', "
                        "'REABCORRECAOWMS')"));
    Endereco(103, "01.S1", {{"EXPEDICAO", "N"}});
    Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 3}, {"DESCRICAO", "SAIDA 1"}, {"CODEND", 103}, {"TIPDOCA", "S"}});
    DadosDocaTeste::escolha = TDadosDoca{3, Data(2026, 12, 2), 0, 0};
    // The picking of product 1 in units (maximum 20) holding 4, and a
    // storage address holding 50.
    Endereco(240, "01.P1", {{"PICKING", "S"}, {"PROIBIRPRODUTO", "N"}});
    Insere(QStringLiteral("TGWEXP"), {{"CODEND", 240}, {"CODPROD", 1}, {"CODVOL", "UN"}, {"ESTMAX", 20}, {"ESTMAXVOLPAD", 20}});
    Estoque(240, 1, "UN", 4);
    Endereco(250, "01.A1");
    Estoque(250, 1, "UN", 50);
  }
  QString Itens() {
    QStringList r;
    for (const TItemTarefa& i : Wms().Tarefas().ItensTarefa())
      r << QStringLiteral("%1:%2>%3 %4%5/%6%7")
               .arg(i.CodTarefa)
               .arg(i.CodEndOrigem)
               .arg(i.CodEndDestino)
               .arg(i.QtdOrig.Texto(), i.CodVolOrig, i.QtdDest.Texto(), i.CodVolDest);
    return r.join(QStringLiteral("; "));
  }
  // "waited task(seq) <- waiting task(seq) quantity"; the waiting item
  // named by its origin address.
  QString Esperas() {
    QStringList r;
    for (const TDependenciaTarefa& d : Wms().Tarefas().Dependencias()) {
      int origem = 0;
      for (const TItemTarefa& i : Wms().Tarefas().ItensTarefa())
        if (i.NuTarefa == d.NuTarefaDep && i.Sequencia == d.SequenciaDep) origem = i.CodEndOrigem;
      r << QStringLiteral("%1(%2)<-%3 %4").arg(d.NuTarefa).arg(d.Sequencia).arg(origem).arg(d.QtdDep.Texto());
    }
    return r.join(QStringLiteral("; "));
  }
  void Movimento(qint64 nuTarefa, int codTarefa, int destino, double qtd, double jaDependente) {
    Insere(QStringLiteral("TGWTAR"), {{"NUTAREFA", nuTarefa}, {"CODTAREFA", codTarefa}, {"SITUACAO", "A"}});
    Insere(QStringLiteral("TGWITT"), {{"NUTAREFA", nuTarefa}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"CODPROD", 1},
                                      {"CODENDORIGEM", 250}, {"CODENDDESTINO", destino}, {"QTDORIG", qtd},
                                      {"QTDDEST", qtd}, {"CODVOLORIG", "UN"}, {"CODVOLDEST", "UN"}, {"SITUACAO", "A"}});
    if (jaDependente > 0)
      Insere(QStringLiteral("TGWTDP"), {{"NUTAREFA", nuTarefa}, {"SEQUENCIA", 1}, {"NUTAREFADEP", 999},
                                        {"SEQUENCIADEP", 1}, {"QTDDEP", jaDependente}});
  }
};

// The corrective replenishment of the picking for a separation need, case
// by case: what it plans, what the separation item waits for, what it
// reports and what it leaves uncovered.
TEST_P(ReabastecimentoSeparacao, RessuprimentoCorretivo) {
  struct Caso {
    const char* nome;
    std::function<void()> prepara;
    int necessidade;
    const char* itens;
    const char* esperas;
    const char* erro;  // a piece of the planning error text, or ""
    int descoberto;
  };
  const Caso casos[] = {
      // 10 from a picking of 4 with maximum 20: 26 brought (20 + 6), the
      // separation of 10 waits for 6 of them.
      {"base", [] {}, 10, "15:250>240 26UN/26UN; 3:240>103 10UN/10UN", "-1(1)<-240 6", "", 0},
      // The picking's volume (0.2 m3 of 0.01) holds 16 more: the maximum
      // may be passed, the volume never.
      {"volume", [this] {
         Exec(QStringLiteral("UPDATE TGFPRO SET M3 = 0.01 WHERE CODPROD = 1"));
         Exec(QStringLiteral("UPDATE TGWEND SET M3MAX = 0.2 WHERE CODEND = 240"));
       },
       10, "15:250>240 16UN/16UN; 3:240>103 10UN/10UN", "-1(1)<-240 6", "", 0},
      {"picking basta", [] {}, 3, "", "", "", 3},
      {"bloqueado", [this] { Exec(QStringLiteral("UPDATE TGWEND SET BLOQUEADO = 'S' WHERE CODEND = 240")); }, 10, "",
       "", "Endereço de Picking: 240 do Produto: 1 - PRODUTO 1 está bloqueado.", 10},
      {"multiproduto", [this] { Exec(QStringLiteral("UPDATE TGWEND SET MULTIPROD = 'S' WHERE CODEND = 240")); }, 10, "",
       "", "Endereços MultiProduto não podem ser reabastecidos.", 10},
      {"sem picking", [this] { Exec(QStringLiteral("UPDATE TGWEND SET PICKING = 'N' WHERE CODEND = 240")); }, 10, "", "",
       "Possíveis causas: \r- Picking não configurado para o Produto ou\r- Estoque no Picking não está na unidade "
       "configurada para ele: UN\r\r",
       10},
      {"outro produto", [this] { Estoque(240, 2, "UN", 3); }, 10, "", "",
       "Existe outro produto armazenado no Picking deste produto.\rVerifique estoque no endereço de Picking: 240", 10},
      {"sem maximo", [this] { Exec(QStringLiteral("UPDATE TGWEXP SET ESTMAXVOLPAD = 0")); }, 10, "", "",
       "Estoque máximo no Picking endereço: 240 do Produto: 1 não foi configurado.", 10},
      // A reserve that cannot be split gives only its whole stock: 50 is
      // not the 26 wanted, so 6 stay uncovered and only 4 are separated.
      {"nao fragmenta", [this] { Exec(QStringLiteral("UPDATE TGWEND SET FRAGMENTAEST = 'N' WHERE CODEND = 250")); }, 10,
       "3:240>103 4UN/4UN", "", "suficiente para o Ressuprimento corretivo.", 6},
      // An open corrective replenishment bringing 10 with 6 promised
      // covers 4 first; the rest (2) is brought with the maximum.
      {"movimento aberto", [this] { Movimento(700, 15, 240, 10, 6); }, 10,
       "3:240>103 4UN/4UN; 15:250>240 22UN/22UN; 3:240>103 6UN/6UN", "700(1)<-240 4; -1(1)<-240 2", "", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    db::Transaction t(dm->dba);
    c.prepara();
    NovoModulo();
    Wms().Tarefas().AbreTarefas();
    Wms().Enderecos().LimpaEstoquePlanejado();
    num::Decimal q = num::Decimal::Inteiro(c.necessidade);
    Wms().Reabastecimento().GeraRessuprimentoCorretivo(1, 100, q, QStringLiteral(" "), QStringLiteral("UN"), 1, 103);
    EXPECT_EQ(Itens(), QString::fromLatin1(c.itens));
    EXPECT_EQ(Esperas(), QString::fromLatin1(c.esperas));
    if (*c.erro)
      EXPECT_TRUE(Wms().Reabastecimento().ErroPlanejamento().contains(U(c.erro)))
          << Wms().Reabastecimento().ErroPlanejamento().toStdString();
    else
      EXPECT_EQ(Wms().Reabastecimento().ErroPlanejamento(), QString());
    EXPECT_EQ(q, num::Decimal::Inteiro(c.descoberto));
    t.Rollback();
  }
}

// Open movements to the picking: corrective replenishment (15) before
// storage (2), a destination outside the picking passed over, the free
// quantity (brought less what already depends on it) never used twice in
// one generation.
TEST_P(ReabastecimentoSeparacao, MovimentosAbertosCompartilhados) {
  Movimento(700, 2, 240, 10, 6);
  Movimento(701, 15, 240, 3, 0);
  Movimento(702, 4, 250, 100, 0);
  Wms().Tarefas().AbreTarefas();
  EXPECT_EQ(Wms().Reabastecimento().UsaReabastecimentoPendente(1, num::Decimal::Inteiro(5), QStringLiteral("UN"),
                                                               QStringLiteral(" "), 1, 103),
            num::Decimal::Inteiro(5));
  EXPECT_EQ(Wms().Reabastecimento().UsaReabastecimentoPendente(1, num::Decimal::Inteiro(5), QStringLiteral("UN"),
                                                               QStringLiteral(" "), 1, 103),
            num::Decimal::Inteiro(2));
  EXPECT_EQ(Esperas(), QStringLiteral("701(1)<-240 3; 700(1)<-240 2; 700(1)<-240 2"));
}

// Without corrective replenishment the picking is filled by one larger
// unit from storage (code 4); a second need of the same generation uses
// what that replenishment still brings free; the largest unit has nothing
// to be replenished from.
TEST_P(ReabastecimentoSeparacao, ReabastecimentoDeUnidadeMaior) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'REABCORRECAOWMS'"));
  Exec(QStringLiteral("UPDATE TGWEXP SET ESTMAXVOLPAD = 40, ESTMAX = 40"));
  Estoque(250, 1, "CX", 3, {{"ESTOQUEVOLPAD", 36}});
  Exec(QStringLiteral("DELETE FROM TGWEST WHERE CODEND = 250 AND CODVOL = 'UN'"));
  Wms().Tarefas().AbreTarefas();
  Wms().Enderecos().LimpaEstoquePlanejado();
  EXPECT_EQ(Wms().Reabastecimento().ReabastecePicking(1, 100, num::Decimal::Inteiro(5), QStringLiteral("UN"),
                                                      QStringLiteral(" "), 1, 103),
            num::Decimal());
  EXPECT_EQ(Wms().Reabastecimento().ReabastecePicking(1, 100, num::Decimal::Inteiro(4), QStringLiteral("UN"),
                                                      QStringLiteral(" "), 1, 103),
            num::Decimal());
  EXPECT_EQ(Itens(), QStringLiteral("4:250>240 1CX/12UN; 3:240>103 5UN/5UN; 3:240>103 4UN/4UN"));
  EXPECT_EQ(Esperas(), QStringLiteral("-1(1)<-240 5; -1(1)<-240 4"));
  EXPECT_EQ(Wms().Reabastecimento().ReabastecePicking(1, 100, num::Decimal::Inteiro(1), QStringLiteral("CX"),
                                                      QStringLiteral(" "), 1, 103),
            num::Decimal::Inteiro(1));
  EXPECT_TRUE(Wms().Reabastecimento().ErroPlanejamento().contains(
      U("Não existe unidade para Reabastecimento do Produto: 1 na unidade: CX")));
}

// Without the picking first, the asked unit is taken wherever it stands;
// what it lacks is replenished into the picking from a box in storage and
// separated from there, waiting for it.
TEST_P(ReabastecimentoSeparacao, SemPrioridadeDoPickingReabastece) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE IN ('PRIORPICKINGWMS', 'REABCORRECAOWMS')"));
  Endereco(251, "01.A2");
  Estoque(251, 1, "CX", 2, {{"ESTOQUEVOLPAD", 24}});
  Wms().Tarefas().AbreTarefas();
  Wms().Enderecos().LimpaEstoquePlanejado();
  EXPECT_EQ(Wms().Reabastecimento().PlanejaSeparacaoProduto(1, 100, 1, QStringLiteral(" "), QStringLiteral("UN"),
                                                            num::Decimal::Inteiro(60), 103),
            num::Decimal());
  EXPECT_EQ(Itens(), QStringLiteral("3:250>103 50UN/50UN; 3:240>103 4UN/4UN; 4:251>240 1CX/12UN; 3:240>103 6UN/6UN"));
  EXPECT_EQ(Esperas(), QStringLiteral("-1(1)<-240 6"));
}

// Picking first without corrective replenishment: the picking gives its
// 4, the 6 it lacks come from storage as whole units of the unit itself
// (a replenishment the separation item waits for), then from a larger unit
// when the unit itself has none left.
TEST_P(ReabastecimentoSeparacao, PickingPrimeiroReabasteceDoEstoque) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'REABCORRECAOWMS'"));
  Wms().Tarefas().AbreTarefas();
  Wms().Enderecos().LimpaEstoquePlanejado();
  EXPECT_EQ(Wms().Reabastecimento().PlanejaSeparacaoProduto(1, 100, 1, QStringLiteral(" "), QStringLiteral("UN"),
                                                            num::Decimal::Inteiro(10), 103),
            num::Decimal());
  EXPECT_EQ(Itens(), QStringLiteral("3:240>103 4UN/4UN; 4:250>240 6UN/6UN; 3:240>103 6UN/6UN"));
  EXPECT_EQ(Esperas(), QStringLiteral("-1(1)<-240 6"));
  NovoModulo();
  Exec(QStringLiteral("DELETE FROM TGWEST WHERE CODEND = 250"));
  Estoque(250, 1, "CX", 1, {{"ESTOQUEVOLPAD", 12}});
  Wms().Tarefas().AbreTarefas();
  Wms().Enderecos().LimpaEstoquePlanejado();
  EXPECT_EQ(Wms().Reabastecimento().PlanejaSeparacaoProduto(1, 100, 1, QStringLiteral(" "), QStringLiteral("UN"),
                                                            num::Decimal::Inteiro(10), 103),
            num::Decimal());
  EXPECT_EQ(Itens(), QStringLiteral("3:240>103 4UN/4UN; 4:250>240 1CX/12UN; 3:240>103 6UN/6UN"));
}

// A load order's separation through the whole generation and writing: the
// corrective replenishment is a task of its own (code 15), the separation
// item waits for it in a dependency row, and every booking matches an open
// item.
TEST_P(ReabastecimentoSeparacao, TarefaComRessuprimentoGravada) {
  Nota(600, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", 9}});
  Item(600, 1, 1, 10, 2, {{"PENDENTE", "S"}});
  Wms().EnviaSelecaoExpedicao({600}, QStringLiteral("P"));
  const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSEP"));
  ASSERT_NE(sep, 0);
  QString msg;
  {
    db::Transaction t(dm->dba);
    ASSERT_TRUE(Wms().Separacao().GeraTarefaSeparacao(msg, 3, sep, 0, 0));
    EXPECT_EQ(msg, QString());
    Wms().Separacao().GravaTarefaSeparacao(sep, 1, 9);
    t.Commit();
  }
  const qint64 separa = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWSEP"));
  const qint64 reab = Conta(QStringLiteral("SELECT NUTAREFA FROM TGWTAR WHERE CODTAREFA = 15"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODTAREFA FROM TGWTAR WHERE NUTAREFA = %1").arg(separa)), 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTDP WHERE NUTAREFA = %1 AND SEQUENCIA = 1 AND NUTAREFADEP = %2 "
                                 "AND SEQUENCIADEP = 1 AND QTDDEP = 6")
                      .arg(reab)
                      .arg(separa)),
            1);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT QTDDEST FROM TGWITT WHERE NUTAREFA = %1").arg(reab)).toDouble(), 26.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ENTRADASPEND FROM TGWEST WHERE CODEND = 240")).toDouble(), 26.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 240")).toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 250")).toDouble(), 26.0);
}

// The stock rows in the order of the product's rule: first in, first out
// (dated rows oldest first, undated last), by address order, or, for a
// product without a rule, by address text and date; the picking first
// under a rule.
TEST_P(ReabastecimentoSeparacao, OrdemDaRegraDoProduto) {
  Endereco(270, "01.C2", {{"ORDEM", 2}});
  Endereco(271, "01.C1", {{"ORDEM", 3}});
  Endereco(272, "01.C3", {{"ORDEM", 1}});
  Estoque(270, 1, "UN", 1, {{"DTREC", Dt(2026, 1, 5)}});
  Estoque(271, 1, "UN", 1, {{"DTREC", Dt(2026, 1, 1)}});
  Estoque(272, 1, "UN", 1);
  const struct {
    const char* regra;
    const char* ordem;
  } casos[] = {{"F", "240 271 270 250 272"}, {"O", "240 272 270 271 250"}, {nullptr, "250 271 270 272 240"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regra ? c.regra : "nenhuma");
    Exec(QStringLiteral("UPDATE TGFPRO SET REGRAWMS = :R WHERE CODPROD = 1"),
         {{QStringLiteral("R"), c.regra ? db::BoundValue{QString::fromLatin1(c.regra), db::FieldType::String}
                                        : db::BoundValue{QVariant(), db::FieldType::String}}});
    QStringList r;
    for (const auto& e : Wms().Reabastecimento().AbreEstoqueProduto(1, 100, 0, false, false, false,
                                                                    QStringLiteral("UN"), QStringLiteral(" "), 0, 1))
      r << QString::number(e.CodEnd);
    EXPECT_EQ(r.join(QLatin1Char(' ')), QString::fromLatin1(c.ordem));
  }
}

// With separation by area, a separation without area leaves the stock of
// a per-order area alone and says so.
TEST_P(ReabastecimentoSeparacao, AreaPorPedidoFicaDeFora) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE = 'SEPAREACONFWMS'"));
  Insere(QStringLiteral("TGWARS"), {{"CODAREASEP", 5}, {"NOMEAREASEP", "PEDIDOS"}, {"TIPOSEP", "P"}});
  Insere(QStringLiteral("TGWEAS"), {{"CODAREASEP", 5}, {"CODENDINI", 250}, {"CODENDFIM", 250}, {"ENDERECOINI", "01.A1"},
                                    {"ENDERECOFIM", "01.A9"}});
  Wms().Tarefas().AbreTarefas();
  Wms().Enderecos().LimpaEstoquePlanejado();
  EXPECT_EQ(Wms().Reabastecimento().SeparaDoEstoque(1, 100, QStringLiteral("UN"), QStringLiteral(" "), 1,
                                                    num::Decimal::Inteiro(10), QStringLiteral("UN"), false, 103),
            num::Decimal::Inteiro(6));
  EXPECT_EQ(Itens(), QStringLiteral("3:240>103 4UN/4UN"));
  EXPECT_EQ(Wms().Reabastecimento().ErroPlanejamento(),
            U("Endereço com Estoque disponível pertence a área de separação por pedido: 01.A1\r"));
}

DV_DB_TEST_SUITE(ReabastecimentoSeparacao);

// The flow rack serves what it holds: its reserve when that covers the
// quantity, else its picking, else both (reserve first), to the dock.
class ReabastecimentoSeparacaoFlowRack : public ReabastecimentoSeparacao {};

TEST_P(ReabastecimentoSeparacaoFlowRack, ReservaPickingOuAmbos) {
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE IN ('PRIORPICKINGWMS', 'REABCORRECAOWMS')"));
  Endereco(260, "01.F1", {{"FLOWRACK", "S"}});
  Endereco(261, "01.F2", {{"FLOWRACK", "S"}, {"PICKING", "S"}});
  Estoque(260, 1, "UN", 6);
  Estoque(261, 1, "UN", 10);
  const struct {
    int qtd;
    const char* itens;
  } casos[] = {{5, "3:260>103 5UN/5UN"}, {8, "3:261>103 8UN/8UN"}, {14, "3:260>103 6UN/6UN; 3:261>103 8UN/8UN"}};
  qint64 nu = 600;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.qtd);
    ++nu;
    Nota(nu, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", nu}});
    Item(nu, 1, 1, c.qtd, 2, {{"PENDENTE", "S"}});
    Wms().EnviaSelecaoExpedicao({nu}, QStringLiteral("P"));
    const qint64 sep = Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSXN WHERE NUNOTA = %1").arg(nu));
    QString msg;
    db::Transaction t(dm->dba);
    ASSERT_TRUE(Wms().Separacao().GeraTarefaSeparacao(msg, 3, sep, 0, 0));
    EXPECT_EQ(msg, QString());
    EXPECT_EQ(Itens(), QString::fromLatin1(c.itens));
    t.Rollback();
    // The dock free for the next case.
    for (const char* tabela : {"TGWITE", "TGWSXN", "TGWSEP"}) Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tabela)));
    Exec(QStringLiteral("UPDATE TGWDCA SET SITUACAO = 'L'"));
  }
}

DV_DB_TEST_SUITE(ReabastecimentoSeparacaoFlowRack);

// Two sessions plan the separations of two counter sales of 8 from one
// picking of 10 at once (PostgreSQL): the stock rows are read under their
// lock, so the second sees the first one's pending exits and never takes
// more than the stock.
class ReabastecimentoSeparacaoDuasEstacoes : public ReabastecimentoSeparacao {};

TEST_P(ReabastecimentoSeparacaoDuasEstacoes, DuasSeparacoesUmPicking) {
  const QString senha = QStringLiteral("senha de teste");
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'ARMAZEM1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("ARMAZEM1"), senha)}}});
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE IN ('PRIORPICKINGWMS', 'REABCORRECAOWMS')"));
  Exec(QStringLiteral("UPDATE TGWEST SET ESTOQUE = 10, ESTOQUEVOLPAD = 10 WHERE CODEND = 240"));
  Exec(QStringLiteral("DELETE FROM TGWEST WHERE CODEND = 250"));
  Endereco(104, "01.S2", {{"EXPEDICAO", "N"}});
  Insere(QStringLiteral("TGWDCA"), {{"CODDOCA", 4}, {"DESCRICAO", "SAIDA 2"}, {"CODEND", 104}, {"TIPDOCA", "S"}});
  for (qint64 nu : {600, 601}) {
    DadosDocaTeste::escolha.CodDoca = nu == 600 ? 3 : 4;
    Nota(nu, 40, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}, {"ORDEMCARGA", nu}});
    Item(nu, 1, 1, 8, 2, {{"PENDENTE", "S"}});
    Wms().EnviaSelecaoExpedicao({nu}, QStringLiteral("P"));
  }
  QStringList args;
  for (qint64 nu : {600, 601})
    args << QString::number(Conta(QStringLiteral("SELECT NUSEPARACAO FROM TGWSXN WHERE NUNOTA = %1").arg(nu)));
  auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("ARMAZEM1"), senha,
                                          QStringLiteral("WmsPlanejaSeparacao"), {{args.at(0)}, {args.at(1)}});
  ASSERT_EQ(r.size(), 2u);
  QStringList saidas;
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    saidas << e.saida.trimmed();
  }
  saidas.sort();
  EXPECT_TRUE(saidas.at(0).startsWith(QStringLiteral("Faltou 6 UN do produto 1"))) << saidas.at(0).toStdString();
  EXPECT_EQ(saidas.at(1), QStringLiteral("ok"));
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT SAIDASPEND FROM TGWEST WHERE CODEND = 240")).toDouble(), 8.0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGWTAR")), 1);
}

DV_DB_TEST_SUITE_POSTGRES(ReabastecimentoSeparacaoDuasEstacoes);

}  // namespace reabastecimento_test
