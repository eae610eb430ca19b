// The header's release and content checks before a confirmation, on both
// engines: the negotiation type's limits exactly reached, then passed with a
// request that keeps the note waiting until it is granted; a refused
// request; unanswered protective-equipment releases; the liberators that a
// result-centre change reassigns (a contract's release under the same
// number keeps its own); the NF-e access key of a third-party document; the
// freight services read as whole codes; and the margin statement whose cost
// comes through ObtemCusto from the cost rows the cost module wrote.
#include <gtest/gtest.h>

#include <QLabel>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/servicos/IFrmCompFinan.h"
#include "commercial/noteheader/frmResumo.h"
#include "base/security/frmSolicitLibLimite.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmCusto.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Modal.h"

namespace cabecalho_verificacoes_test {

// Fixture around one partner, one product and negotiation type 4, whose sales must lie between 100
// and 200. The engine's request callback is replaced by one that writes the TSILIB row itself and
// keeps a copy, so limit tests run without a dialog. A test stores a note with Pedido, runs the
// checks with PreConfirma, then looks at the message, at pedidos and at the rows left.
class NoteLinksLotsHeaderChecks : public ResumoTest {
 protected:
  // The base set-up comes first because dm and the insert helpers are used right after it. One
  // test also calls this by hand between rounds, so it has to work again after a TearDown.
  void SetUp() override {
    ResumoTest::SetUp();
    // Today is taken from the database server, not from the test machine's clock, so the notes
    // carry the date the server goes by.
    hoje = os::ToQDate(dm->DataServidor());
    Parceiro(3);
    Produto(1);
    TOP(10, "P", {{"ATUALFIN", 0}, {"ATUALEST", "N"}});
    // DHALTER identifies this version of the negotiation type; notes repeat the same moment in
    // DHTIPVENDA to point at these limits.
    Insere(QStringLiteral("TGFTPV"),
           {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"VENDAMIN", 100.0}, {"VENDAMAX", 200.0}});
    // Requests are stored as the request dialog would store them.
    Motor().SolicitaLiberacao = [this](const TSolicitacaoLiberacao& s, const QString&, bool) {
      // The copy holds the exact decimals that were asked for. It keeps growing until a test
      // clears it, so clear it before a run whose requests are to be counted.
      pedidos << s;
      // The old row goes before the new one is written, so asking twice leaves one request per
      // note, table and event. SEQUENCIA is not part of the match: requests for two items of one
      // note under the same event would replace each other here.
      Exec(QStringLiteral("DELETE FROM TSILIB WHERE NUCHAVE = :NUCHAVE AND TABELA = :TABELA AND EVENTO = :EVENTO"),
           {{QStringLiteral("NUCHAVE"), db::BoundValue{s.NuChave}},
            {QStringLiteral("TABELA"), db::BoundValue{s.Tabela}},
            {QStringLiteral("EVENTO"), db::BoundValue{s.Evento}}});
      // Written as unanswered: nothing released, no liberator, not refused and no DHLIB. A test
      // grants it later with an UPDATE.
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", s.NuChave},
                                        {"TABELA", s.Tabela},
                                        {"EVENTO", s.Evento},
                                        {"VLRATUAL", s.VlrAtual.Valor()},
                                        {"VLRLIMITE", s.VlrLimite.Valor()},
                                        {"VLRLIBERADO", 0},
                                        {"CODUSULIB", 0},
                                        {"REPROVADO", "N"}});
    };
  }
  // An open sales order of TOP 10 under negotiation type 4, worth its one
  // item.
  void Pedido(qint64 nuNota, double valor, const QVariantMap& extra = {}) {
    // DHTIPVENDA must equal the DHALTER of the type inserted in SetUp, or the note would not point
    // at the 100 to 200 limits.
    QVariantMap c{{"CODPARC", 3},      {"CODTIPVENDA", 4},       {"DHTIPVENDA", DtHr(2020, 1, 1)},
                  {"VLRNOTA", valor},  {"DTNEG", QVariant(hoje)}, {"CIF_FOB", "S"}};
    // Keys in extra replace the defaults of the same name, so a caller can change any header field
    // except the number, the TOP and the movement type passed separately below.
    c.insert(extra);
    Nota(nuNota, 10, "P", c);
    // One unit at the full value, so the item total agrees with VLRNOTA.
    Item(nuNota, 1, 1, 1, valor);
  }
  // Opens the note in a new form on each call, so a second call sees what the database holds now
  // and no state left in an earlier form. An empty result means the checks raised no message.
  QString PreConfirma(qint64 nuNota) {
    auto f = Cria('P');
    f->AbrirNota(nuNota, QLatin1Char('P'));
    return dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); });
  }
  // The condition is pasted into the statement as it is, so callers must pass complete SQL with
  // its own quoting.
  int Linhas(const QString& where) {
    return Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE ") + where).toInt();
  }
  QDate hoje;
  QList<TSolicitacaoLiberacao> pedidos;
};

// ---- purchase requests of stocked products --------------------------------------------------

// With no event-40 request yet, the products tab asks one for each item of a
// product still in stock (a TOP that makes purchase requests) and the note
// waits; an item of a product out of stock asks none; once the request is
// granted the run goes on.
TEST_P(NoteLinksLotsHeaderChecks, SolicitacaoDeCompraDeProdutoEmEstoque) {
  // The products form comes from a factory that has to be registered before the note is opened;
  // the assertion on ItensProdutos below stops the test if the form was not created.
  RegistraNotaItens();
  // The factory is global. Clearing it in a destructor also covers the early return of a failed
  // ASSERT, so later tests do not inherit the products form.
  struct Limpa {
    ~Limpa() { FabricaNotaItens() = nullptr; }
  } limpa;
  Produto(2);
  TOP(12, "P", {{"ATUALFIN", 0}, {"ATUALEST", "N"}, {"SOLCOMPRA", "S"}});
  Nota(1, 12, "P", {{"CODPARC", 3}, {"VLRNOTA", 30.0}, {"DTNEG", QVariant(hoje)}, {"CIF_FOB", "S"}});
  // Both items are marked for a purchase request and differ in stock: product 1 gets a balance of
  // 5 below, product 2 gets no TGFEST row at all.
  Item(1, 1, 1, 2, 10, {{"SOLCOMPRA", "S"}});
  Item(1, 2, 2, 1, 10, {{"SOLCOMPRA", "S"}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"CODPARC", 0},
                                    {"ESTOQUE", 5}, {"RESERVADO", 0}, {"ATIVO", "S"}});
  auto f = Cria('P');
  f->AbrirNota(1, QLatin1Char('P'));
  ASSERT_NE(f->ItensProdutos, nullptr);
  // The request is confirmed as the user would in its dialog.
  auto ok = dvtest::QuandoModal<TfrmSolicitLibLimite>([](TfrmSolicitLibLimite& d) { d.btnOKClick(); });
  // The run asks for the release, the prepared click confirms it, and the note still stops because
  // a request that was only filed grants nothing.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); }).toStdString(),
            QString::fromUtf8("Aguardando Liberação de Limites.").toStdString());
  // The request belongs to the item, not to the header: table TGFITE, with the item's sequence in
  // SEQUENCIA.
  EXPECT_EQ(Linhas(QStringLiteral("NUCHAVE = 1 AND TABELA = 'TGFITE' AND EVENTO = 40 AND SEQUENCIA = 1")), 1);
  EXPECT_EQ(Linhas(QStringLiteral("NUCHAVE = 1 AND EVENTO = 40 AND SEQUENCIA = 2")), 0);
  // Granting means releasing the full requested value and stamping DHLIB, as an answer by user 1
  // would.
  Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = VLRATUAL, DHLIB = :D, CODUSULIB = 1 WHERE EVENTO = 40"),
       {{QStringLiteral("D"), db::BoundValue{QDateTime(hoje, QTime(8, 0))}}});
  // The prepared click is dropped because the second run should need no request dialog.
  ok.reset();
  // Only the waiting message is excluded. The run may still stop at a later check, which is not
  // what this test is about.
  EXPECT_NE(dvtest::MensagemDe([&] { f->ValidaAntesConfirmar(); }).toStdString(),
            QString::fromUtf8("Aguardando Liberação de Limites.").toStdString());
}

// The header's item count: the note's items other than kit components
// (use D), shown with the volume count; AGRUPAPROD counts products.
TEST_P(NoteLinksLotsHeaderChecks, ContagemDeItensDoCabecalho) {
  // Each round needs an empty database because note 1 is inserted again, hence the TearDown and
  // SetUp by hand. The last SetUp is matched by the framework's own TearDown.
  for (const char* agrupa : {"N", "S"}) {
    SCOPED_TRACE(agrupa);
    TearDown();
    SetUp();
    ParamLogico(QStringLiteral("AGRUPAPROD"), agrupa);
    Pedido(1, 150);
    // All three lines are product 1, with quantities 1, 3 and 4. Leaving out the use D line gives
    // 2 items, or 1 when products are counted, and a quantity of 1 + 3 = 4 in both modes.
    Item(1, 2, 1, 3, 10);
    Item(1, 3, 1, 4, 10, {{"USOPROD", "D"}});
    auto f = Cria('P');
    f->AbrirNota(1, QLatin1Char('P'));
    const bool porProduto = QLatin1String(agrupa) == QLatin1String("S");
    EXPECT_EQ(f->ContagemItens, porProduto ? 1 : 2);
    EXPECT_EQ(f->labProdutos->text(), QStringLiteral(" Itens: ") + QString::number(porProduto ? 1 : 2));
    EXPECT_EQ(f->labQtd->text(), QStringLiteral(" Qtd: 4,00"));
  }
}

// ---- the negotiation type's limits ----------------------------------------------------------

TEST_P(NoteLinksLotsHeaderChecks, LimitesDoTipoDeNegociacaoNaPreConfirmacao) {
  // Both limits are inclusive: 100 and 200 pass, while one cent beyond either asks for a release,
  // event 13 below the minimum and 14 above the maximum.
  const QString aguardando = QStringLiteral("Aguardando Liberação de Limites.");
  const struct {
    const char* nome;
    double valor;
    int evento;        // the event asked for (0: none)
    double limite;     // the limit the request carries
  } casos[] = {
      {"exatamente no minimo", 100, 0, 0},
      {"exatamente no maximo", 200, 0, 0},
      {"abaixo do minimo", 99.99, 13, 100},
      {"acima do maximo", 200.01, 14, 200},
  };
  // Every case gets its own note number, so requests left by one case cannot answer or block the
  // next.
  qint64 nuNota = 100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    Pedido(nuNota, c.valor);
    // A request of an earlier attempt, unanswered, for both events.
    for (int ev : {13, 14})
      Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", nuNota}, {"TABELA", "TGFCAB"}, {"EVENTO", ev}, {"VLRATUAL", 1.0},
                                        {"VLRLIBERADO", 0}, {"CODUSULIB", 0}, {"REPROVADO", "N"}});
    pedidos.clear();
    const QString onde = QStringLiteral("NUCHAVE = %1 AND TABELA = 'TGFCAB'").arg(nuNota);
    // A note within the limits must also clear the stale requests of both events; otherwise an old
    // unanswered row could keep it waiting for a release it no longer needs.
    if (c.evento == 0) {
      EXPECT_EQ(PreConfirma(nuNota), QString());
      EXPECT_TRUE(pedidos.isEmpty());
      EXPECT_EQ(Linhas(onde + QStringLiteral(" AND EVENTO IN (13, 14)")), 0);
      continue;
    }
    // Beyond the limit: a request, and the run stops at the end of the limits.
    EXPECT_EQ(PreConfirma(nuNota), aguardando);
    // Checked with ASSERT because the lines below read the first element, which would be out of
    // range on an empty list.
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_EQ(pedidos[0].Evento, c.evento);
    // Compared as decimals, so 99.99 has to arrive as exactly 99.99.
    EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(c.valor));
    EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(c.limite));
    // The other event's old request went.
    EXPECT_EQ(Linhas(onde + QStringLiteral(" AND EVENTO = %1").arg(c.evento == 13 ? 14 : 13)), 0);
    // Still unanswered: the same again.
    pedidos.clear();
    // An unanswered request does not count as permission: the second attempt asks again and stops
    // with the same message.
    EXPECT_EQ(PreConfirma(nuNota), aguardando);
    EXPECT_EQ(pedidos.size(), 1);
    // Granted for the note's value: the run goes on, nothing more is asked.
    Exec(QStringLiteral("UPDATE TSILIB SET VLRLIBERADO = :V, DHLIB = :DH, CODUSULIB = 1 WHERE ") + onde,
         {{QStringLiteral("V"), db::BoundValue{c.valor}},
          {QStringLiteral("DH"), db::BoundValue{QVariant(QDateTime::currentDateTime()), db::FieldType::DateTime}}});
    pedidos.clear();
    // The UPDATE above could match by note and table alone because only the exceeded event's row
    // was left. A release equal to the note's value is enough.
    EXPECT_EQ(PreConfirma(nuNota), QString());
    EXPECT_TRUE(pedidos.isEmpty());
  }
}

// The outcome depends on the released value against the requested one and on the refusal flag: 4
// released of 5 still waits, 1 of 1 passes, and REPROVADO S gives the refusal message instead of
// the waiting one.
TEST_P(NoteLinksLotsHeaderChecks, ReprovacaoOuEquipamentoDeProtecaoSemResposta) {
  const struct {
    const char* nome;
    const char* tabela;
    int evento;
    double atual, liberado;
    const char* reprovado;
    QString erro;
  } casos[] = {
      {"minimo reprovado", "TGFCAB", 13, 90, 0, "S", QStringLiteral("Solicitação de Liberação reprovada.")},
      {"EPI 36 sem resposta", "TGFITE", 36, 1, 0, "N", QStringLiteral("Aguardando Liberação de Limites.")},
      {"EPI 37 sem resposta", "TGFITE", 37, 1, 0, "N", QStringLiteral("Aguardando Liberação de Limites.")},
      {"EPI 37 liberado abaixo", "TGFITE", 37, 5, 4, "N", QStringLiteral("Aguardando Liberação de Limites.")},
      {"EPI 36 liberado", "TGFITE", 36, 1, 1, "N", QString()},
  };
  qint64 nuNota = 200;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    // Within the limits whatever is asked.
    Pedido(nuNota, QLatin1String(c.tabela) == QLatin1String("TGFCAB") ? 90 : 150);
    // CODUSULIB is filled even in the unanswered cases, so a liberator's code alone must not be
    // taken for an answer.
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", nuNota}, {"TABELA", c.tabela}, {"EVENTO", c.evento}, {"SEQUENCIA", 1},
                                      {"VLRATUAL", c.atual}, {"VLRLIBERADO", c.liberado}, {"CODUSULIB", 1},
                                      {"REPROVADO", c.reprovado}});
    // The refused case is worth 90, below the minimum of 100, so its event 13 request is really
    // needed. The others are worth 150, which leaves the equipment release as the deciding one.
    EXPECT_EQ(PreConfirma(nuNota), c.erro);
  }
}

// ---- liberators after a result-centre change -------------------------------------------------

TEST_P(NoteLinksLotsHeaderChecks, ReatribuiSoAsLiberacoesDaPropriaNota) {
  // TOP 10 is set up for events 20 and 25, the two events whose requests are reassigned below.
  Insere(QStringLiteral("TGFLIC"), {{"CODTIPOPER", 10}, {"EVENTO", 20}, {"ORDEM", 0}});
  Insere(QStringLiteral("TGFLIC"), {{"CODTIPOPER", 10}, {"EVENTO", 25}, {"ORDEM", 0}});
  // User 9 answers for result centre 2, the centre of the note, and is therefore the expected new
  // liberator.
  Insere(QStringLiteral("TSICUS"), {{"CODCENCUS", 2}, {"CODUSURESP", 9}});
  // His limit of 1000 in both events is well above the 10 that each request asks for.
  for (int ev : {20, 25}) Insere(QStringLiteral("TSILIM"), {{"CODUSU", 9}, {"EVENTO", ev}, {"LIMITE", 1000.0}});
  Pedido(5, 150, {{"CODCENCUS", 2}});
  // Every request starts with liberator 7, so a 9 found later can only come from the reassignment.
  auto lib = [this](const char* tabela, int evento, int sequencia) {
    Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 5}, {"TABELA", tabela}, {"EVENTO", evento}, {"SEQUENCIA", sequencia},
                                      {"VLRATUAL", 10.0}, {"VLRLIBERADO", 0}, {"CODUSULIB", 7}, {"REPROVADO", "N"}});
  };
  lib("TGFCAB", 20, 0);
  lib("TCSCON", 20, 0);  // contract 5's own release
  lib("TGFITE", 25, 1);
  lib("TGFITE", 25, 2);
  auto f = Cria('P');
  f->AbrirNota(5, QLatin1Char('P'));
  f->ReatribuiLiberadores();
  auto liberador = [this](const char* tabela, int sequencia) {
    return Valor(QStringLiteral("SELECT CODUSULIB FROM TSILIB WHERE NUCHAVE = 5 AND TABELA = '%1' AND SEQUENCIA = %2")
                     .arg(QLatin1String(tabela))
                     .arg(sequencia))
        .toInt();
  };
  EXPECT_EQ(liberador("TGFCAB", 0), 9);
  // The contract shares both number 5 and event 20 with the note; only TABELA tells them apart, so
  // a reassignment filtering by number and event alone would fail here.
  EXPECT_EQ(liberador("TCSCON", 0), 7);
  EXPECT_EQ(liberador("TGFITE", 1), 9);
  EXPECT_EQ(liberador("TGFITE", 2), 9);
  // An answered release of the note refuses the change.
  Exec(QStringLiteral("UPDATE TSILIB SET DHLIB = :DH WHERE TABELA = 'TGFCAB'"),
       {{QStringLiteral("DH"), db::BoundValue{QVariant(QDateTime::currentDateTime()), db::FieldType::DateTime}}});
  // Only the header's row has an answer date, yet the whole reassignment is refused although the
  // item requests are still open.
  EXPECT_EQ(dvtest::MensagemDe([&] { f->ReatribuiLiberadores(); }),
            QStringLiteral("Existe APROVAÇÃO de liberação para este pedido/nota."));
}

// ---- budget release --------------------------------------------------------------------------

TEST_P(NoteLinksLotsHeaderChecks, LiberacaoDeOrcamentoGuardaAlteracoes) {
  // The expected messages name user 9 as GERENTE, so he must exist; the count avoids a duplicate
  // key where the base data already has him.
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = 9")).toInt() == 0)
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", 9}, {"NOMEUSU", "GERENTE"}, {"INTERNO", "GERENTE"}});
  Pedido(600, 150);
  auto f = Cria('P');
  f->AbrirNota(600, QLatin1Char('P'));
  const struct {
    const char* nome;
    // P alone or no movement leaves the note free, R refuses it, and A blocks changes except while
    // confirming. P together with L means the release is under way and blocks too.
    QStringList situacoes;  // STATUS of the note's budget movements
    bool confirmando;
    QString erro;
  } casos[] = {
      {"sem solicitacao", {}, false, QString()},
      {"pendente", {QStringLiteral("P")}, false, QString()},
      {"reprovada", {QStringLiteral("R")}, false,
       QStringLiteral("Solicitação de Liberação de Orçamento foi reprovada por GERENTE.")},
      {"aprovada", {QStringLiteral("A")}, false,
       QStringLiteral("Solicitação de Liberação de Orçamento foi aprovada, nota não pode ser alterada.")},
      {"aprovada na confirmacao", {QStringLiteral("A")}, true, QString()},
      {"em andamento", {QStringLiteral("P"), QStringLiteral("L")}, false,
       QStringLiteral("Solicitação de Liberação de Orçamento está em andamento, nota não pode ser alterada.\r"
                      "Aguardando: GERENTE")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // One form serves all the cases, so the movements are replaced each time and the check has to
    // read them again from the database.
    Exec(QStringLiteral("DELETE FROM TGMTRA"));
    int n = 0;
    for (const QString& st : c.situacoes)
      Insere(QStringLiteral("TGMTRA"), {{"NUMTRANSF", ++n}, {"NUNOTA", 600}, {"TIPO", "E"}, {"SINAL", 1},
                                        {"STATUS", st}, {"CODUSULIB", 9}});
    // This flag is the only difference between the two approved cases: the same A that forbids a
    // change lets the confirmation through.
    f->Confirmando = c.confirmando;
    EXPECT_EQ(dvtest::MensagemDe([&] { VerificaLiberacaoOrcamento(*f); }), c.erro);
  }
  f->Confirmando = false;
}

// ---- compensation typed in the financial ------------------------------------------------------

// The settlement's compensation window, recording what it was asked.
class CompensacaoPedida : public TfrmCompFinan {
 public:
  using TfrmCompFinan::TfrmCompFinan;
  void GravaCodigoBarrasNota(qint64 nuNota) override { Pedidos << QStringLiteral("barras %1").arg(nuNota); }
  // Answers true, as a compensation that was carried out, without touching any title.
  bool CompensaNota(qint64 nuNota) override {
    Pedidos << QStringLiteral("compensa %1").arg(nuNota);
    return true;
  }
  // Static because the header creates the window through the factory and the test never holds the
  // object. It outlives each window, so it is cleared before every case.
  static inline QStringList Pedidos;
};

TEST_P(NoteLinksLotsHeaderChecks, CompensacaoInformadaNoFinanceiro) {
  // Whatever asks the factory for the compensation window now gets the recording one; the factory
  // is global and is emptied at the end of the test.
  FabricaCompFinan() = [](int modo, QObject* dono) -> TfrmCompFinan* { return new CompensacaoPedida(modo, dono); };
  ParamLogico("AVISARCREDCLI", "S");
  ParamInteiro(QStringLiteral("TIPTITCREDCLI"), 7);
  ParamInteiro(QStringLiteral("PARCCOMPCODBAR"), 8);
  Parceiro(8);
  TOP(50, "V", {{"ATUALFIN", 1}});
  TOP(51, "D", {{"ATUALFIN", -1}});
  Nota(700, 50, "V", {{"CODPARC", 3}, {"VLRNOTA", 120.0}});
  Nota(701, 51, "D", {{"CODPARC", 8}, {"VLRNOTA", 120.0}});
  // Every title belongs to note 700 and has type 7, the type set in TIPTITCREDCLI, so its value
  // counts as compensation typed by the user.
  auto titulo = [this](int nuFin, double valor) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUNOTA", 700}, {"RECDESP", 1},
                                      {"CODPARC", 3}, {"CODTIPTIT", 7}, {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)}, {"VLRDESDOB", valor}});
  };
  // The titles' sum is held against the balance and against the note's 120: 50 + 30 = 80 fits
  // both, 60 + 50 = 110 exceeds a balance of 100, and 60 + 70 = 130 exceeds the note although the
  // balance is 500. With a zero balance the same 130 passes unchecked, and with no titles the
  // window is asked to compensate.
  const struct {
    const char* nome;
    std::vector<double> titulos;  // of the compensation type
    double saldo;                 // the partner's open balance
    QString erro;
    QString pedido;
  } casos[] = {
      {"sem titulo compensa com o saldo", {}, 100, QString(), QStringLiteral("compensa 700")},
      {"dentro do saldo e da nota", {50, 30}, 100, QString(), QString()},
      {"acima do saldo", {60, 50}, 100,
       QStringLiteral("Valor informado no financeiro para compensação maior que o crédito do cliente."), QString()},
      {"acima da nota", {60, 70}, 500,
       QStringLiteral("Valor informado no financeiro para compensação maior que o valor da nota."), QString()},
      {"sem saldo nada se ve", {60, 70}, 0, QString(), QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFFIN"));
    int nuFin = 0;
    for (double v : c.titulos) titulo(++nuFin, v);
    auto f = Cria('V');
    f->AbrirNota(700, QLatin1Char('V'));
    // Set after AbrirNota so that the case's balance is the one the check uses, whatever opening
    // the note left there.
    f->SaldoCompensavelParceiro = num::Dec(c.saldo);
    CompensacaoPedida::Pedidos.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaValorCompensacao(); }), c.erro);
    EXPECT_EQ(CompensacaoPedida::Pedidos.join(QLatin1Char('|')), c.pedido);
  }
  // A return to the bar-code partner: its bar code is written on the titles.
  auto d = Cria('D');
  d->AbrirNota(701, QLatin1Char('D'));
  CompensacaoPedida::Pedidos.clear();
  d->ValidaValorCompensacao();
  // Partner 8 is the one named in PARCCOMPCODBAR, so his return only has the bar code written and
  // no compensation is asked.
  EXPECT_EQ(CompensacaoPedida::Pedidos, QStringList{QStringLiteral("barras 701")});
  FabricaCompFinan() = nullptr;
}

// ---- NF-e key of a third-party document ------------------------------------------------------

TEST_P(NoteLinksLotsHeaderChecks, ChaveNFeDeTerceiros) {
  TOP(20, "C", {{"NFE", "T"}, {"CODMODDOC", 55}});
  const QString chave44(44, QLatin1Char('1'));
  QString comBranco = chave44;
  // Replacing a character keeps the length at 44, so this key can only be refused for its blank.
  comBranco[20] = QLatin1Char(' ');
  const QString recusa =
      QStringLiteral("Impostos: A \"Chave NF-e\" deve ser informada com 44 caracteres e sem espaço em branco.");
  const struct {
    const char* nome;
    QString chave;
    // True demands the key as a confirmation does; false is the check on saving, where an empty
    // key gives a warning on screen instead of stopping.
    bool exigir;
    QString erro;
    int avisos;
  } casos[] = {
      {"44 caracteres", chave44, true, QString(), 0},
      {"43 caracteres", chave44.left(43), true, recusa, 0},
      {"44 com branco", comBranco, true, recusa, 0},
      {"vazia na confirmacao", QString(), true,
       QStringLiteral("Impostos: O \"Modelo do Documento Fiscal\" precisa que os campos abaixo sejam informados:"
                      "\n\r\"Chave NF-e\""),
       0},
      {"vazia ao gravar", QString(), false, QString(), 1},
  };
  qint64 nuNota = 300;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    QVariantMap extra{{"CODPARC", 3}};
    // An empty key is left out of the insert, so the column keeps its default instead of receiving
    // an empty text.
    if (!c.chave.isEmpty()) extra.insert(QStringLiteral("CHAVENFE"), c.chave);
    Nota(nuNota, 20, "C", extra);
    auto f = Cria('C');
    f->AbrirNota(nuNota, QLatin1Char('C'));
    // Messages shown while the note was opening are dropped, so that only those of the check are
    // counted.
    ui_.script.shown.clear();
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaModeloDocumento(c.exigir); }), c.erro);
    EXPECT_EQ(ui_.script.shown.size(), static_cast<size_t>(c.avisos));
  }
}

// ---- freight services ------------------------------------------------------------------------

TEST_P(NoteLinksLotsHeaderChecks, ServicosDeFreteSoCodigosInteiros) {
  TOP(30, "O", {{"PEDFRETE", "S"}});
  Produto(12);
  Produto(13);
  Nota(400, 30, "O", {{"CODPARC", 3}});
  // The order has exactly one item, service 12, so the outcome of each case depends on the
  // parameter's text alone.
  Item(400, 1, 12, 1, 50, {{"PENDENTE", "S"}});
  const QString umServico = QStringLiteral(
      "A TOP é de \"Pedido de Frete\".\n\rDeve ter somente um serviço e este deve estar no parâmetro SERVFRET.");
  // The list may be split by commas or by line breaks. Each piece must be a whole number, and a
  // piece that is not is quoted entire in the message; a valid list without 12, or no list, gives
  // the one-service message.
  const struct {
    const char* nome;
    QString servfret;
    QString erro;
  } casos[] = {
      {"um servico da lista", QStringLiteral("12"), QString()},
      {"lista em linhas", QStringLiteral("13\r\n12"), QString()},
      {"vazia", QString(), umServico},
      {"outro servico", QStringLiteral("13"), umServico},
      {"codigo que nao e inteiro", QStringLiteral("12,x"),
       QStringLiteral("O parâmetro SERVFRET deve ter somente códigos inteiros; \"x\" não é um código.")},
      {"texto de SQL", QStringLiteral("12) OR (1=1"),
       QStringLiteral("O parâmetro SERVFRET deve ter somente códigos inteiros; \"12) OR (1=1\" não é um código.")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The row is removed first, so the empty case runs with no parameter at all rather than with
    // the value of the case before.
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = 'SERVFRET'"));
    if (!c.servfret.isEmpty()) ParamTexto(QStringLiteral("SERVFRET"), c.servfret);
    auto f = Cria('O');
    f->AbrirNota(400, QLatin1Char('O'));
    EXPECT_EQ(dvtest::MensagemDe([&] { f->ValidaTOPPedidoFrete(); }), c.erro);
  }
}

// ---- the margin statement's cost -------------------------------------------------------------

// A purchase of 10 x 5.00 gives the cost module's row (ENTRADACOMICMS 5.00);
// a later sale of 3 units reads, through ObtemCusto in the header's margin
// statement, a managerial cost of 3 x 5.00.
TEST_P(NoteLinksLotsHeaderChecks, MargemPeloObtemCustoIgualAoCustoDoModulo) {
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
    Exec(QStringLiteral("INSERT INTO TGFEMP (CODEMP) VALUES (1)"));
  TOP(40, "C", {{"PRECIFICA", "S"}, {"COMPLEMENTO", "N"}, {"ATUALLIVFIS", "E"}});
  TOP(41, "V", {{"KEPDEV", 1.0}});
  // A second version of type 4, without the 100 to 200 limits. The sale below points at it through
  // DHTIPVENDA, since its value of 30 is under the other version's minimum.
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 2)}});
  Nota(10, 40, "C", {{"STATUSNOTA", "L"}, {"DTNEG", Dt(2024, 3, 5)}, {"VLRNOTA", 50.0}});
  // Confirmed and moving stock in, 10 units at 5.00, which makes up the purchase's 50.00.
  Item(10, 1, 1, 10, 5, {{"ATUALESTOQUE", 1}, {"STATUSNOTA", "L"}});
  TdmCusto custo(*dm);
  QString mensagem;
  // The real cost module writes the TGFCUS row, so the test ties what the module stores to what
  // the margin statement reads.
  custo.CalculaCustoNota(10, mensagem);
  const double custoModulo =
      Valor(QStringLiteral("SELECT ENTRADACOMICMS FROM TGFCUS WHERE CODPROD = 1 AND CODEMP = 1")).toDouble();
  // Stops here if the module's cost is wrong, because the later expectations are multiples of it.
  ASSERT_DOUBLE_EQ(custoModulo, 5.0);

  // Both cost parameters get the same type, 6, which is also the last argument of the direct
  // ObtemCusto call below.
  ParamInteiro(QStringLiteral("KEP-TIPOCUSTO"), 6);
  ParamInteiro(QStringLiteral("KEP-TIPOCUSTO2"), 6);
  ParamLogico("CUSTOPOREMP", "S");
  // Dated ten days after the purchase, so the purchase's cost is already in force on the sale's
  // date.
  Nota(20, 41, "V",
       {{"CODPARC", 3}, {"CODTIPVENDA", 4}, {"DHTIPVENDA", DtHr(2020, 1, 2)}, {"DTNEG", Dt(2024, 3, 15)}, {"VLRNOTA", 30.0}});
  Item(20, 1, 1, 3, 10);
  auto f = Cria('V');
  // Builds the query and its SQL; it has to run before AbreConsultaMargem, which opens that query
  // for a given note.
  f->PreparaConsultaMargem();
  ASSERT_NE(f->queRentabilidade, nullptr);
  EXPECT_TRUE(f->queRentabilidade->SQL.join(QLatin1Char('\n')).contains(QStringLiteral("ObtemCusto(")));
  f->AbreConsultaMargem(20, 1);
  ASSERT_FALSE(f->queRentabilidade->Eof());
  EXPECT_EQ(f->queRentabilidade->FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
  // Three units at 5.00 give 15.00: the statement must multiply the unit cost by the quantity
  // sold, not by the 10 units bought.
  EXPECT_DOUBLE_EQ(f->queRentabilidade->FieldByName(QStringLiteral("CUSTOGERENCIAL")).AsFloat(), 3 * custoModulo);
  // The function alone answers the same unit cost.
  EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT ObtemCusto(1, 'S', 1, 'N', 0, 'N', ' ', :DT, 6)"),
                         {{QStringLiteral("DT"), db::BoundValue{QVariant(QDateTime(QDate(2024, 3, 15), QTime(0, 0))),
                                                                db::FieldType::DateTime}}})
                       .toDouble(),
                   custoModulo);
}

DV_DB_TEST_SUITE(NoteLinksLotsHeaderChecks);

}  // namespace cabecalho_verificacoes_test
