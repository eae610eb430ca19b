// The outside warehouse's interface tables on both engines (exit kinds 0 to
// 7, entry kinds 0 to 7, an order WIS cancelled, the release for
// invoicing) and the optical envelope rules.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "commercial/central/dmAdmPedidos.h"
#include "commercial/central/dmOtica.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace wis_otica_test {

// Both warehouse tests share this fixture: two companies that use WIS, product 1 inside it and
// product 2 outside, and the operation types the notes refer to. Expected values in the tests,
// such as clients 300 and 400, come from the parameters set here.
class WisInterface : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // The list has one company per line. Companies 1 and 7 send; the exit test uses company 2 as
    // the one that must not.
    ParamTexto(QStringLiteral("EMPUSAWIS"), QStringLiteral("1\n7"));
    ParamTexto(QStringLiteral("TOPSAMOSTRA"), QStringLiteral("99"));
    ParamInteiro(QStringLiteral("CODPARCTRF"), 300);
    ParamInteiro(QStringLiteral("CODPARCREQ"), 400);
    ParamLogico(QStringLiteral("DV_MODWIS"), "S");
    // Kept after the parameter writes, so that the keys are loaded from the values set above.
    dm->CarregaChavesDV();
    Produto(1, {{"AD_WIS", "S"}});
    Produto(2, {{"AD_WIS", "N"}});
    // The operation code is the character value of the type letter, so 'E' is code 69. That is why
    // the tests can pass a letter to Nota as its operation code. Code 99 below cannot clash with
    // these capitals.
    for (const char* m : {"E", "T", "Q", "C", "D", "L", "F", "P"}) TOP(QByteArray(m).at(0), QLatin1String(m), {{"ATUALEST", "B"}});
    // Same type and stock setting as 'R' below. Only its listing in TOPSAMOSTRA sets it apart,
    // which is what the sample-only load order at the end of the load order test relies on.
    TOP(99, QStringLiteral("P"), {{"ATUALEST", "R"}});
    TOP('R', QStringLiteral("P"), {{"ATUALEST", "R"}});
  }
  // Builds a new module on each call and destroys the one before, so a reference kept from an
  // earlier call dangles. Nothing held in memory passes from one step to the next: what a later
  // call knows about an earlier send has to come from the database.
  TdmAdmPedidosCentral& W() {
    w = std::make_unique<TdmAdmPedidosCentral>(*dm);
    return *w;
  }
  QList<QVariantMap> Linhas(const QString& sql) { return conv::Linhas(dm->dba, sql); }
  std::unique_ptr<TdmAdmPedidosCentral> w;
};

TEST_P(WisInterface, SaidasDeNotasPorTipo) {
  // A note per exit kind: E purchase return (2, 3), T transfer (4, 5), Q
  // requisition (6, 7); a product outside WIS left out after Yes.
  const struct {
    // An even kind sends and the odd one after it cancels. Clients 300 and 400 are the CODPARCTRF
    // and CODPARCREQ values from SetUp.
    char tipMov;
    int envio, cancela;
    const char* tp;
    int cliente;
  } casos[] = {{'E', 2, 3, "3", 3665}, {'T', 4, 5, "1", 300}, {'Q', 6, 7, "1", 400}};
  qint64 n = 10;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tipMov);
    ++n;
    Nota(n, caso.tipMov, QString(QLatin1Char(caso.tipMov)), {{"STATUSNOTA", "L"}, {"CODEMP", 7}});
    // Items 1 and 3 are the same product: 2.0004 + 1 = 3.0004, which must reach WIS as exactly 3.
    // Item 2 is the product outside WIS, the reason for the question answered below.
    Item(n, 1, 1, 2.0004, 1);
    Item(n, 2, 2, 1, 1);
    Item(n, 3, 1, 1, 1);
    // Cancelling what was never sent does nothing.
    W().EnviarSaidaWis(caso.cancela, 7, 0, n);
    // The answer has to be queued before the call that asks. The repeated send that follows gets
    // no answer queued, as it is expected to be refused with the message.
    script.script.Push(ui::mrYes);
    W().EnviarSaidaWis(caso.envio, 7, 0, n);
    EXPECT_EQ(dvtest::MensagemDe([&] { W().EnviarSaidaWis(caso.envio, 7, 0, n); }),
              QStringLiteral("Esta ") + QString::fromUtf8(TdmAdmPedidosCentral::DefineTipoSaidaWis(caso.envio).descricao) +
                  QStringLiteral(" já foi enviada ao Wis."));
    script.script.Push(ui::mrYes);
    W().EnviarSaidaWis(caso.cancela, 7, 0, n);
    // The descending order puts situation 64 first and 52 second. Exactly two headers also proves
    // that the early cancel and the refused second send wrote nothing.
    const QList<QVariantMap> cab = Linhas(
        QStringLiteral("SELECT TP_PEDIDO, CD_SITUACAO, CD_CLIENTE, NU_PEDIDO_ORIGEM, CD_EMPRESA FROM WIS.INT_E_CAB_PEDIDO_SAIDA"
                       " WHERE NU_PEDIDO = %1 ORDER BY CD_SITUACAO DESC").arg(n));
    ASSERT_EQ(cab.size(), 2);
    EXPECT_EQ(conv::Texto(cab.at(0), "TP_PEDIDO"), QString::fromLatin1(caso.tp));
    EXPECT_EQ(conv::Inteiro(cab.at(0), "CD_SITUACAO"), 64);
    EXPECT_EQ(conv::Inteiro(cab.at(1), "CD_SITUACAO"), 52);
    EXPECT_EQ(conv::Inteiro(cab.at(0), "CD_CLIENTE"), caso.cliente);
    // The origin is the company padded to three digits followed by the number without padding, so
    // note 11 of company 7 gives 00711. CD_EMPRESA stays 1 even for company 7.
    EXPECT_EQ(conv::Texto(cab.at(0), "NU_PEDIDO_ORIGEM"), QStringLiteral("007%1").arg(n));
    EXPECT_EQ(conv::Inteiro(cab.at(0), "CD_EMPRESA"), 1);
    const QList<QVariantMap> det = Linhas(
        QStringLiteral("SELECT CD_PRODUTO, QT_SEPARAR FROM WIS.INT_E_DET_PEDIDO_SAIDA WHERE NU_PEDIDO = %1 AND NU_SEQ_PEDIDO = 1").arg(n));
    ASSERT_EQ(det.size(), 2);
    EXPECT_EQ(conv::Texto(det.at(0), "CD_PRODUTO"), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(conv::Numero(det.at(0), "QT_SEPARAR"), 3.0);
  }
  // A company outside EMPUSAWIS sends nothing; above 999 cannot be named.
  Nota(20, 'T', QStringLiteral("T"), {{"STATUSNOTA", "L"}, {"CODEMP", 2}});
  Item(20, 1, 1, 1, 1);
  // The arguments are kind, company, load order and note. Kinds sent by note pass 0 as the load
  // order; kind 0 does the reverse.
  W().EnviarSaidaWis(4, 2, 0, 20);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM WIS.INT_E_CAB_PEDIDO_SAIDA WHERE NU_PEDIDO = 20")).toInt(), 0);
  EXPECT_EQ(TdmAdmPedidosCentral::OrigemWis(7, 52), QStringLiteral("00752"));
  EXPECT_EQ(dvtest::MensagemDe([] { TdmAdmPedidosCentral::OrigemWis(1001, 23); }),
            QStringLiteral("Empresa 1001 não pode ser enviada ao WIS."));
}

TEST_P(WisInterface, OrdemDeCargaCanceladaPeloWisELiberacao) {
  Exec(QStringLiteral("INSERT INTO TGFORD (CODEMP, ORDEMCARGA, DTPREVSAIDA) VALUES (1, 52, :D)"),
       {{QStringLiteral("D"), {DtHr(2026, 12, 20), db::FieldType::DateTime}}});
  Nota(30, 'R', QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"ORDEMCARGA", 52}});
  // Of 5 ordered, 1 is already delivered, so 4 are left to separate. This is why an answer of 4
  // releases the order below and 3 counts as a cut.
  Item(30, 1, 1, 5, 1, {{"PENDENTE", "S"}, {"QTDENTREGUE", 1}});
  EXPECT_FALSE(W().JaEnviadoWis(0, 1, 52, false));
  W().EnviarSaidaWis(0, 1, 52, 0);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Ordem de Carga enviada com sucesso."));
  EXPECT_TRUE(W().JaEnviadoWis(0, 1, 52, false));
  // WIS has not answered: not released; separated as asked: released; a
  // cut: refused.
  EXPECT_FALSE(W().LiberadoFaturamentoWis(1, 52));
  // 00152 is company 001 followed by load order 52, the key that ties the WIS answer to what was
  // sent.
  Exec(QStringLiteral("INSERT INTO WIS.INT_S_DET_PEDIDO_SAIDA (NU_PEDIDO_ORIGEM, NU_SEQ_PEDIDO, CD_PRODUTO, QT_SEPARAR)"
                      " VALUES ('00152', 1, '1', 4)"));
  EXPECT_TRUE(W().LiberadoFaturamentoWis(1, 52));
  // No WHERE is needed because the answer inserted above is the only row this test puts in the
  // table.
  Exec(QStringLiteral("UPDATE WIS.INT_S_DET_PEDIDO_SAIDA SET QT_SEPARAR = 3"));
  EXPECT_EQ(dvtest::MensagemDe([&] { W().LiberadoFaturamentoWis(1, 52); }),
            QStringLiteral("Houve corte de produto(s) no Wis.\r\nO Faturamento só será permitido após o corte no Vex."));
  // WIS cancelled it: answered false and every row of the origin gone.
  Exec(QStringLiteral("INSERT INTO WIS.INT_S_CANCELAMENTO_OP (NU_PEDIDO_ORIGEM) VALUES ('00152')"));
  Exec(QStringLiteral("INSERT INTO WIS.T_CAB_PEDIDO_SAIDA (NU_PEDIDO_ORIGEM) VALUES ('00152')"));
  // More than a query: on finding the cancellation it also deletes the interface rows, so the load
  // order counts as not sent again.
  EXPECT_FALSE(W().JaEnviadoWis(0, 1, 52, false));
  // The counts cover whole tables, not one origin, so a row left by any other step of this test
  // would fail them too.
  for (const char* t : {"INT_S_CANCELAMENTO_OP", "T_CAB_PEDIDO_SAIDA", "INT_E_CAB_PEDIDO_SAIDA", "INT_E_DET_PEDIDO_SAIDA"})
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM WIS.%1").arg(QLatin1String(t))).toInt(), 0) << t;
  // A load order of sample orders only.
  Nota(31, 99, QStringLiteral("P"), {{"STATUSNOTA", "L"}, {"ORDEMCARGA", 53}});
  Item(31, 1, 1, 5, 1, {{"PENDENTE", "S"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { W().EnviarSaidaWis(0, 1, 53, 0); }),
            QStringLiteral("Ordem de Carga não tem pedidos com TOP que atualize estoque."));
}

TEST_P(WisInterface, EntradasPorTipo) {
  // Only the sending kind is listed; the test gets the cancelling kind as envio + 1.
  const struct {
    char tipMov;
    int envio;
    const char* tp;
  } casos[] = {{'F', 0, "PRD"}, {'C', 2, "FOR"}, {'D', 4, "DEV"}, {'L', 6, "DRQ"}};
  qint64 n = 40;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tp);
    ++n;
    Nota(n, caso.tipMov, QString(QLatin1Char(caso.tipMov)), {{"STATUSNOTA", "L"}, {"CODPARC", 5}, {"DTMOV", Dt(2026, 12, 2)}});
    Item(n, 1, 1, 3, 1, {{"BASESUBSTIT", 77}});
    Item(n, 2, 1, 4, 1);  // a raw material of a production (linked to itself)
    // The link goes from item 2 to item 1 of the same note. It is set up for all kinds, but only
    // production may drop item 2 because of it.
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", n}, {"SEQUENCIA", 2}, {"NUNOTAORIG", n}, {"SEQUENCIAORIG", 1}});
    // Cancelling an entry never sent writes nothing.
    W().EnviarEntradaWis(caso.envio + 1, n);
    W().EnviarEntradaWis(caso.envio, n);
    if (caso.envio == 0) EXPECT_EQ(script.script.Last().text, QStringLiteral("Produção enviada com sucesso!!!"));
    W().EnviarEntradaWis(caso.envio + 1, n);
    const QString desc = QString::fromUtf8(TdmAdmPedidosCentral::DefineTipoEntradaWis(caso.envio + 1).descricao);
    // A second cancel is refused with a message, whereas a cancel with no send before it passes
    // silently.
    EXPECT_EQ(dvtest::MensagemDe([&] { W().EnviarEntradaWis(caso.envio + 1, n); }), desc + QStringLiteral(" já foi enviada ao Wis."));
    const QList<QVariantMap> cab = Linhas(QStringLiteral(
        "SELECT CD_SITUACAO, TP_NOTA, CD_FORNECEDOR, NU_SERIE_NF FROM WIS.INT_E_CAB_NOTA_FISCAL WHERE NU_NOTA_FISCAL = '%1'"
        " ORDER BY CD_SITUACAO").arg(n));
    ASSERT_EQ(cab.size(), 2);
    EXPECT_EQ(conv::Inteiro(cab.at(0), "CD_SITUACAO"), 3);
    EXPECT_EQ(conv::Inteiro(cab.at(1), "CD_SITUACAO"), 4);
    EXPECT_EQ(conv::Texto(cab.at(0), "TP_NOTA"), QString::fromLatin1(caso.tp));
    EXPECT_EQ(conv::Inteiro(cab.at(0), "CD_FORNECEDOR"), 5);
    // Production sends only the produced item, with its quantity.
    const QList<QVariantMap> det = Linhas(QStringLiteral(
        "SELECT QT_PRODUTO FROM WIS.INT_E_DET_NOTA_FISCAL WHERE NU_NOTA_FISCAL = '%1' AND CD_SITUACAO = 3 ORDER BY NU_ITEM").arg(n));
    // Both items are product 1, yet entries keep them as separate rows of 3 and 4, while exits add
    // them up. Production keeps just the row of 3.
    ASSERT_EQ(det.size(), caso.envio == 0 ? 1 : 2);
    EXPECT_DOUBLE_EQ(conv::Numero(det.at(0), "QT_PRODUTO"), 3.0);
  }
}

DV_DB_TEST_SUITE(WisInterface);

// Adds nothing to the base, but gives these tests their own suite without the WIS setup.
class EnvelopeOtica : public MotorNotasTest {};

TEST_P(EnvelopeOtica, ArmacaoBlocosEUltimaMovimentacao) {
  ParamTexto(QStringLiteral("CODGRUARMAC"), QStringLiteral("10"));
  // Two groups count together as blocks, and the space after the comma must be accepted.
  ParamTexto(QStringLiteral("CODGRUBLOCO"), QStringLiteral("20, 21"));
  Produto(1, {{"CODGRUPOPROD", 10}});
  Produto(2, {{"CODGRUPOPROD", 20}});
  Produto(3, {{"CODGRUPOPROD", 21}});
  TOP(1, QStringLiteral("P"));
  TdmOticaCentral o(*dm);
  const struct {
    const char* nome;
    QList<QList<double>> itens;  // product, quantity, use "S" when 1
    // The messages expected from the two checks; an empty string means the envelope passes. Frames
    // are counted by quantity, so one line of 2 fails like two lines of 1, and a line with use "S"
    // is left out. Blocks add up across groups: 1 + 1 passes, 2 + 1 = 3 does not, and none at all
    // is accepted.
    QString armacao, blocos;
  } casos[] = {
      {"sã", {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, QString(), QString()},
      {"sem armação", {{2, 1, 0}}, QStringLiteral("Não existe uma armação para este Envelope e isto não é válido."), QString()},
      {"duas armações", {{1, 1, 0}, {1, 1, 0}},
       QStringLiteral("Existem mais de uma armação para este Envelope e isto não é válido."), QString()},
      {"armação quantidade 2", {{1, 2, 0}}, QStringLiteral("Existem mais de uma armação para este Envelope e isto não é válido."),
       QString()},
      {"armação serviço", {{1, 1, 0}, {1, 1, 1}}, QString(), QString()},
      {"três blocos", {{1, 1, 0}, {2, 2, 0}, {3, 1, 0}}, QString(),
       QStringLiteral("Existem três ou mais Blocos para este Envelope e isto não é válido.")},
  };
  qint64 n = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ++n;
    Nota(n, 1, QStringLiteral("P"));
    int seq = 0;
    for (const QList<double>& i : caso.itens)
      Item(n, ++seq, static_cast<int>(i.at(0)), i.at(1), 1, {{"USOPROD", i.at(2) == 1 ? "S" : "R"}});
    // Both checks run on every case, so a frame error must not show up as a block error or the
    // reverse.
    EXPECT_EQ(o.ValidaArmacaoEnvelope(n), caso.armacao);
    EXPECT_EQ(o.ValidaBlocosEnvelope(n), caso.blocos);
  }
  // Notes 101 and 105 generated from a confirmed envelope: 105 may be
  // cancelled, 101 may not; a note not from an envelope always may.
  Nota(50, 1, QStringLiteral("P"), {{"STATUSNOTA", "L"}});
  // This row is what makes note 50 an envelope. Notes 101 and 105 exist only as links in TGFVAR,
  // and 200 has no link at all.
  Insere(QStringLiteral("TOTREC"), {{"NUNOTA", 50}});
  for (qint64 g : {101, 105}) Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", g}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 50}, {"SEQUENCIAORIG", 1}});
  EXPECT_TRUE(o.EhUltimaMovimentacao(105));
  EXPECT_FALSE(o.EhUltimaMovimentacao(101));
  EXPECT_TRUE(o.EhUltimaMovimentacao(200));
  // A group list that is not one never reaches the query.
  EXPECT_EQ(dvtest::MensagemDe([&] { o.QtdItensGrupos(1, QStringLiteral("10) OR (1=1")); }),
            QStringLiteral("Lista de grupos de produtos inválida: 10) OR (1=1"));
}

DV_DB_TEST_SUITE(EnvelopeOtica);

}  // namespace wis_otica_test
