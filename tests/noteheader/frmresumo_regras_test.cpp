// The rules checked when the header of a sales order is posted, driven
// offscreen on both engines: a table of refusals and accepted changes of a
// stored order, the NUNOTA a new order gets at its first post (in a
// transaction the after-post steps commit, rolled back on a refusal or a
// failed write), and message 1041 on a confirmed order below the negotiation
// type's minimum.
#include <gtest/gtest.h>

#include <functional>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/forms/DBInsp.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/paramComerciais.h"
#include "base/servicos/IFrmNotaItens.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Mensagens.h"
#include "tests/noteheader/ResumoTest.h"

namespace frmresumo_regras_test {

db::Field& C(TfrmResumo& f, const char* nome) { return f.queTGFCAB->FieldByName(QLatin1String(nome)); }

class RegrasHeaderPosting : public ResumoTest {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    Motor();
  }
  void TearDown() override {
    ResumoTest::TearDown();
  }
  // Posts the header; the refusal's text, empty when accepted.
  QString Grava(TfrmResumo& f) {
    try {
      f.queTGFCAB->Post();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
};

// ---- a stored order changed -----------------------------------------------------------------

TEST_P(RegrasHeaderPosting, TabelaDeRegras) {
  struct Caso {
    const char* nome;
    std::function<void(int base)> prepara;  // rows of the case (TOP, partner and note numbered from base)
    std::function<void(TfrmResumo&, int base)> altera;
    QString recusa;            // empty: accepted
    bool avisaNumero = false;  // the duplicate number only shown
  };
  auto campo = [](const char* nome, QVariant v) { return [nome, v](TfrmResumo& f, int) { C(f, nome).SetValue(v); }; };
  auto numero = [](TfrmResumo& f, int b) { C(f, "NUMNOTA").SetAsInteger(b); };
  auto numero2 = [](const char* nome) { return [nome](TfrmResumo& f, int b) { C(f, nome).SetAsInteger(b); }; };
  const QString dupl = QStringLiteral("Já existe uma nota com este número lançada no dia 01/12/2026.");
  const QString classif = QStringLiteral(
      "A Classificação de ICMS da TOP está marcada para \"Usar a do Parceiro\"\nA Classificação de ICMS do PARCEIRO "
      "está marcada para \"Usar a da Top\"\nEsta combinação não é permitida.");
  const Caso casos[] = {
      {"sem parceiro", nullptr, campo("CODPARC", 0), QStringLiteral("Parceiro deve ser informado.")},
      {"placa de 5", nullptr, campo("PLACA", "ABC12"), QStringLiteral("Placa do veículo está inválida.")},
      {"placa com branco", nullptr, campo("PLACA", "ABC 123"), QStringLiteral("Placa do veículo está inválida.")},
      {"placa de 7 aparada", nullptr, campo("PLACA", "  ABC1234 "), QString()},
      {"ICMS da TOP pelo parceiro que manda usar a da TOP",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET CLASSIFICMS = 'A' WHERE CODTIPOPER = %1").arg(b));
         Exec(QStringLiteral("UPDATE TGFPAR SET CLASSIFICMS = 'T' WHERE CODPARC = %1").arg(b));
       },
       campo("OBSERVACAO", "X"), classif},
      {"ICMS da TOP pelo parceiro com a sua",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET CLASSIFICMS = 'A' WHERE CODTIPOPER = %1").arg(b));
         Exec(QStringLiteral("UPDATE TGFPAR SET CLASSIFICMS = 'R' WHERE CODPARC = %1").arg(b));
       },
       campo("OBSERVACAO", "X"), QString()},
      // VALNUM "5": any partner of the same movement type, shown; "1": the
      // same partner only, refused; "3" shows one of a purchase.
      {"VALNUM 5 outro parceiro",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET VALNUM = '5' WHERE CODTIPOPER = %1").arg(b));
         Nota(b + 1, b, "P", {{"NUMNOTA", b}, {"CODPARC", 999}});
       },
       numero, QString(), true},
      {"VALNUM 5 outro tipo de movimento",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET VALNUM = '5' WHERE CODTIPOPER = %1").arg(b));
         Nota(b + 1, b, "V", {{"NUMNOTA", b}, {"CODPARC", 999}});
       },
       numero, QString()},
      {"VALNUM 1 mesmo parceiro",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET VALNUM = '1' WHERE CODTIPOPER = %1").arg(b));
         Nota(b + 1, b, "P", {{"NUMNOTA", b}, {"CODPARC", b}});
       },
       numero, dupl},
      {"VALNUM 1 outro parceiro",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET VALNUM = '1' WHERE CODTIPOPER = %1").arg(b));
         Nota(b + 1, b, "P", {{"NUMNOTA", b}, {"CODPARC", 999}});
       },
       numero, QString()},
      {"VALNUM 3 só avisa",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET VALNUM = '3' WHERE CODTIPOPER = %1").arg(b));
         Nota(b + 1, b, "C", {{"NUMNOTA", b}, {"CODPARC", b}});
       },
       numero, QString(), true},
      // A new contract number while fixed assets of the note sit under the
      // old one.
      {"contrato com bens",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFCAB SET NUMCONTRATO = 7 WHERE NUNOTA = %1").arg(b));
         Insere(QStringLiteral("TCIBEM"),
                {{"CODPROD", 1}, {"CODBEM", QString::number(b)}, {"NUMCONTRATO", 7}, {"NUNOTADEV", b}, {"NUNOTA", 1}});
       },
       campo("NUMCONTRATO", 8),
       QStringLiteral(
           "O número do contrato não pode ser alterado.\n\rExistem Bens registrados para esta nota no contrato: 7")},
      {"contrato sem bens da nota",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFCAB SET NUMCONTRATO = 7 WHERE NUNOTA = %1").arg(b));
         Insere(QStringLiteral("TCIBEM"),
                {{"CODPROD", 1}, {"CODBEM", QString::number(b)}, {"NUMCONTRATO", 7}, {"NUNOTA", b + 50}});
       },
       campo("NUMCONTRATO", 8), QString()},
      // Other refusals of the TOP, the partner and the dates.
      {"Funrural que a TOP não permite",
       [this](int b) { Exec(QStringLiteral("UPDATE TGFTOP SET TEMFUNRURAL = 'N' WHERE CODTIPOPER = %1").arg(b)); },
       campo("VLRINSS", 10.0), QStringLiteral("A TOP não permite Funrural/INSS.")},
      {"entrega no contato sem contato",
       [this](int b) { Exec(QStringLiteral("UPDATE TGFPAR SET ENTREGAENDCONTATO = 'S' WHERE CODPARC = %1").arg(b)); },
       campo("OBSERVACAO", "X"), QStringLiteral("É obrigatorio informar o contato do parceiro para entrega.")},
      {"remetente sem destinatário", nullptr, campo("CODPARCREMETENTE", 5),
       QStringLiteral("O Remetente ou o Destinatário não foi informado.")},
      {"entrada antes da negociação", nullptr, campo("DTENTSAI", DtHr(2026, 11, 30)),
       QStringLiteral("Data de Entrada/Saída deve ser maior ou igual a data de Negociação.")},
      {"faturamento na véspera", nullptr, campo("DTFATUR", DtHr(2026, 11, 30)),
       QStringLiteral("Data de Faturamento deve ser maior ou igual a data de Negociação.")},
      {"faturamento no dia da negociação", nullptr, campo("DTFATUR", DtHr(2026, 12, 1)), QString()},
      {"contrato que a TOP não permite",
       [this](int b) { Exec(QStringLiteral("UPDATE TGFTOP SET INFCONTRATO = 'N' WHERE CODTIPOPER = %1").arg(b)); },
       campo("NUMCONTRATO", 3), QStringLiteral("A TOP não permite informar o Número do Contrato.")},
      {"ordem de carga de saída numa TOP de entradas",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFTOP SET OC = 'E' WHERE CODTIPOPER = %1").arg(b));
         Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", b}, {"ENTSAI", "S"}});
       },
       numero2("ORDEMCARGA"), QStringLiteral("Esta TOP não permite Ordem de Carga de Saída.")},
      // Freight already billed for the note or calculated for a load order.
      {"frete com financeiro de frete gerado",
       [this](int b) { Insere(QStringLiteral("TGFFRE"), {{"NUFRE", b}, {"NUNOTA", b}, {"VLRFRETE", 5.0}}); },
       campo("VLRFRETE", 10.0),
       QStringLiteral("Frete não pode ser alterado, pois já foi gerado financeiro do frete desta nota/pedido.")},
      {"frete de ordem de carga calculada",
       [this](int b) {
         Exec(QStringLiteral("UPDATE TGFCAB SET ORDEMCARGA = %1 WHERE NUNOTA = %1").arg(b));
         Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", b}, {"FRETECALC", "S"}});
       },
       campo("VLRFRETE", 10.0), QStringLiteral("Frete já foi calculado para esta ordem de carga.")},
      {"para ordem de carga calculada",
       [this](int b) { Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", b}, {"FRETECALC", "S"}}); },
       numero2("ORDEMCARGA"), QStringLiteral("Frete já foi calculado para esta ordem de carga.")},
      {"para ordem de carga sem frete calculado",
       [this](int b) { Insere(QStringLiteral("TGFORD"), {{"CODEMP", 1}, {"ORDEMCARGA", b}, {"FRETECALC", "N"}}); },
       numero2("ORDEMCARGA"), QString()},
      // A coupon TOP needs items of positive quantity and price.
      {"para TOP de cupom com item sem preço",
       [this](int b) {
         TOP(b + 1, "P", {{"CUPOMFISCAL", "S"}});
         Item(b, 1, 1, 2, 0.0);
       },
       [](TfrmResumo& f, int b) {
         f.AprovandoPedido = true;
         C(f, "CODTIPOPER").SetAsInteger(b + 1);
       },
       QStringLiteral("Não é permitido alterar para uma top de cupom,\r\npois existe itens com:\r\nQuantidade "
                      "Negociada Zero ou Negativo ou\r\nValor Unitário Zero ou Negativo")},
      {"TOP indexada sem moeda",
       [this](int b) { Exec(QStringLiteral("UPDATE TGFTOP SET TEMINDEX = 'S' WHERE CODTIPOPER = %1").arg(b)); },
       campo("OBSERVACAO", "X"),
       QStringLiteral("Em Pedidos/Notas que utilizam indexação é obrigatório informar a Moeda utilizada.")},
      // An obligatory line of the header left blank.
      {"linha obrigatória", nullptr,
       [](TfrmResumo& f, int) { f.dbiCab->Lines().LinhaPorCampo(QStringLiteral("DTPREVENT"))->Obrigatorio = true; },
       QString()},  // message built below from the line's caption
  };
  int base = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    base += 10;
    TOP(base, "P");
    Parceiro(base);
    Nota(base, base, "P", {{"CODPARC", base}, {"CODNAT", 1}, {"CODCENCUS", 1}});
    if (c.prepara) c.prepara(base);
    auto f = Cria('P');
    f->AbrirNota(base, QLatin1Char('P'));
    ASSERT_FALSE(f->queTGFCAB->IsEmpty());
    f->queTGFCAB->Edit();
    c.altera(*f, base);
    QString esperado = c.recusa;
    if (QLatin1String(c.nome) == QLatin1String("linha obrigatória"))
      esperado = QStringLiteral("Campo Obrigatório \"") +
                 f->dbiCab->Lines().LinhaPorCampo(QStringLiteral("DTPREVENT"))->Rotulo() +
                 QStringLiteral("\" não preenchido");
    const size_t mostradas = ui_.script.shown.size();
    EXPECT_EQ(Grava(*f), esperado);
    bool avisou = false;
    for (size_t i = mostradas; i < ui_.script.shown.size(); ++i) avisou = avisou || ui_.script.shown[i].text == dupl;
    EXPECT_EQ(avisou, c.avisaNumero);
    // A refusal leaves the header in edit with the user's values; nothing
    // of a change stays open.
    EXPECT_EQ(f->queTGFCAB->State(), esperado.isEmpty() ? db::DataSetState::Browse : db::DataSetState::Edit);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(f->NuNotaLembrado, -1);
  }
}

// A stored DAV order (its stored TOP numbers as "A") keeps its TOP and its
// number: a new value is refused as it is set, and the field keeps the
// stored one; another order's number may change, and a DAV being made is
// free.
TEST_P(RegrasHeaderPosting, DAVGuardaTOPENumero) {
  const struct {
    const char* nome;
    const char* baseNumeracao;  // of the stored TOP
    const char* campo;
    int delta;  // the new value: the stored one plus this
    QString recusa;
  } casos[] = {
      {"DAV troca TOP", "A", "CODTIPOPER", 1, QStringLiteral("Não é permitido alterar o tipo de operação em pedido \"DAV\"")},
      {"DAV para outra DAV", "A", "CODTIPOPER", 2, QStringLiteral("Não é permitido alterar o tipo de operação em pedido \"DAV\"")},
      {"DAV troca número", "A", "NUMNOTA", 5, QStringLiteral("Não é permitido alterar o número do pedido \"DAV\"")},
      {"DAV mesmo número", "A", "NUMNOTA", 0, QString()},
      {"outra base troca número", "V", "NUMNOTA", 5, QString()},
  };
  int base = 600;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    base += 10;
    TOP(base, "P", {{"BASENUMERACAO", c.baseNumeracao}});
    TOP(base + 1, "P");
    TOP(base + 2, "P", {{"BASENUMERACAO", "A"}});
    Parceiro(base);
    Nota(base, base, "P", {{"CODPARC", base}, {"CODNAT", 1}, {"CODCENCUS", 1}, {"NUMNOTA", base}});
    auto f = Cria('P');
    f->AbrirNota(base, QLatin1Char('P'));
    ASSERT_FALSE(f->queTGFCAB->IsEmpty());
    f->queTGFCAB->Edit();
    QString recusa;
    try {
      C(*f, c.campo).SetAsInteger(base + c.delta);
    } catch (const Exception& e) {
      recusa = e.Message();
    }
    EXPECT_EQ(recusa, c.recusa);
    EXPECT_EQ(C(*f, c.campo).AsInteger(), c.recusa.isEmpty() ? base + c.delta : base);
    f->queTGFCAB->Cancel();
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// The freight of a stored sales order from the distance table: the weight
// of the items times the freight between the company's city and the
// partner's delivery city (or its own), the negotiated value when lower,
// the negotiation type's interest, the discount and the tax.
TEST_P(RegrasHeaderPosting, FretePorDistancia) {
  Parametro(QStringLiteral("FRETEIMPOST"), {{"NUMDEC", 5.0}});
  Parametro(QStringLiteral("FRETEDESCMAX"), {{"NUMDEC", 10.0}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
  Insere("TSIDIS", {{"CODCIDORIG", 10}, {"CODCIDDEST", 20}, {"FRETE", 80.0}});
  Insere("TSIDIS", {{"CODCIDORIG", 10}, {"CODCIDDEST", 30}, {"FRETE", 40.0}});
  Insere("TSIDIS", {{"CODCIDORIG", 20}, {"CODCIDDEST", 10}, {"FRETE", 999.0}});
  Insere("TGFTPV", {{"CODTIPVENDA", 5}, {"DHALTER", DtHr(2020, 1, 1)}, {"TAXAJURO", 2.0}});
  Produto(70, {{"PESOLIQ", 500.0}});
  Produto(71, {{"PESOLIQ", 250.0}});
  TOP(700, "P");
  const struct {
    const char* nome;
    int entrega;          // the partner's delivery city (0: none)
    double negociado;     // FRETEVLRNEGOC
    double percDesc;      // FRETEPERCDESC
    double bruto, juro, desconto, imposto, frete;
  } casos[] = {
      // 1250 kg to city 20: 100.00; 2 % interest; 5 % of 102.00 off; 5 % tax.
      {"cidade de entrega", 20, 0, 5, 100.00, 2.00, 5.10, 4.85, 101.75},
      // Without a delivery city, the partner's own (30): 50.00.
      {"cidade do parceiro", 0, 0, 0, 50.00, 1.00, 0.00, 2.55, 53.55},
      // A negotiated value below the gross one is the base: 90 + 1.80.
      {"negociado menor", 20, 90, 5, 100.00, 1.80, 4.59, 4.36, 91.57},
      // One above the gross is ignored.
      {"negociado maior", 20, 120, 0, 100.00, 2.00, 0.00, 5.10, 107.10},
  };
  int base = 700;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++base;
    Parceiro(base, {{"CODCID", 30}});
    if (c.entrega) Insere("TGFCPL", {{"CODPARC", base}, {"CODCIDENTREGA", c.entrega}});
    Nota(base, 700, "P", {{"CODPARC", base}, {"CODTIPVENDA", 5}, {"DHTIPVENDA", DtHr(2020, 1, 1)},
                          {"FRETEVLRNEGOC", c.negociado}, {"FRETEPERCDESC", c.percDesc}});
    Item(base, 1, 70, 2, 10.0);
    Item(base, 2, 71, 1, 10.0);
    auto f = Cria('P');
    f->AbrirNota(base, QLatin1Char('P'));
    ASSERT_FALSE(f->queTGFCAB->IsEmpty());
    f->queTGFCAB->Edit();
    C(*f, "OBSERVACAO").SetAsString(QStringLiteral("X"));
    EXPECT_EQ(Grava(*f), QString());
    const auto lido = [&](const char* coluna) {
      return Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = %2").arg(QLatin1String(coluna)).arg(base))
          .toDouble();
    };
    EXPECT_NEAR(lido("FRETEVLRBRUTO"), c.bruto, 0.001);
    EXPECT_NEAR(lido("FRETEVLRJUR"), c.juro, 0.001);
    EXPECT_NEAR(lido("FRETEVLRDESC"), c.desconto, 0.001);
    EXPECT_NEAR(lido("FRETEVLRIMP"), c.imposto, 0.001);
    EXPECT_NEAR(lido("VLRFRETE"), c.frete, 0.001);
    EXPECT_FALSE(f->LiberacaoPendente);
  }
}

// A freight discount above what FRETEDESCMAX allows asks release event 49
// and leaves the order waiting; brought back within it, the unanswered
// request goes.
TEST_P(RegrasHeaderPosting, DescontoDeFretePedeLiberacao) {
  Parametro(QStringLiteral("FRETEIMPOST"), {{"NUMDEC", 5.0}});
  Parametro(QStringLiteral("FRETEDESCMAX"), {{"NUMDEC", 10.0}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
  Insere("TSIDIS", {{"CODCIDORIG", 10}, {"CODCIDDEST", 30}, {"FRETE", 80.0}});
  Produto(70, {{"PESOLIQ", 500.0}});
  TOP(700, "P");
  Parceiro(750, {{"CODCID", 30}});
  Nota(750, 700, "P", {{"CODPARC", 750}, {"FRETEPERCDESC", 15.0}});
  Item(750, 1, 70, 2, 10.0);
  Insere("TSILIB", {{"NUCHAVE", 750}, {"TABELA", "TGFCAB"}, {"EVENTO", 49}, {"SEQUENCIA", 0}});
  QList<TSolicitacaoLiberacao> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& s, const QString&, bool) { pedidos << s; };
  auto f = Cria('P');
  f->AbrirNota(750, QLatin1Char('P'));
  f->queTGFCAB->Edit();
  C(*f, "OBSERVACAO").SetAsString(QStringLiteral("X"));
  EXPECT_EQ(Grava(*f), QString());
  EXPECT_TRUE(f->LiberacaoPendente);
  EXPECT_NEAR(Valor(QStringLiteral("SELECT FRETEVLRDESC FROM TGFCAB WHERE NUNOTA = 750")).toDouble(), 12.00, 0.001);
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 49);
  EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(12.00));
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(8.00));
  f->queTGFCAB->Edit();
  C(*f, "FRETEPERCDESC").SetAsFloat(10.0);
  EXPECT_EQ(Grava(*f), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = 750 AND EVENTO = 49")).toInt(), 0);
}

// A stored order moved to a TOP outside TOPSPDSEMPFAT: the user is asked
// once, whatever item tabs are open, and Yes moves every item to the
// header's company; No refuses the post and leaves the items.
TEST_P(RegrasHeaderPosting, TrocaDeTOPAjustaEmpresaDosItens) {
  ParamComerciais.TemTOPSPdSemPFat = true;
  Motor().Param.TopsPDSemPFat = QStringLiteral("710");
  TOP(710, "P");
  TOP(711, "P");
  Parceiro(760);
  Nota(760, 710, "P", {{"CODPARC", 760}});
  Item(760, 1, 1, 1, 1, {{"CODEMP", 2}});
  Item(760, 2, 1, 1, 1, {{"CODEMP", 3}});
  const QString pergunta = QString::fromUtf8(
      "Houve troca da TOP, mas a TOP escolhida não faz parte da lista de TOP´s contidas no parâmetro "
      "\"TOPSPDSEMPFAT\".\nFaz-se necessário que a(s) empresa(s) do(s) item(ns) da nota seja(m) ajustado(s). "
      "Deseja continuar ?");
  auto perguntas = [&] {
    int n = 0;
    for (const auto& m : ui_.script.shown) n += m.text == pergunta;
    return n;
  };
  for (const bool sim : {false, true}) {
    SCOPED_TRACE(sim);
    auto f = Cria('P');
    f->ItensProdutos = new TfrmNotaItens();
    f->ItensServicos = new TfrmNotaItens();
    f->AbrirNota(760, QLatin1Char('P'));
    f->queTGFCAB->Edit();
    C(*f, "CODTIPOPER").SetAsInteger(711);
    const int antes = perguntas();
    ui_.script.Push(sim ? ui::mrYes : ui::mrNo);
    EXPECT_EQ(Grava(*f), sim ? QString() : QString::fromUtf8("Cancelado a pedido do usuário."));
    EXPECT_EQ(perguntas() - antes, 1);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 760 AND CODEMP = 1")).toInt(),
              sim ? 2 : 0);
    if (!sim) f->queTGFCAB->Cancel();
  }
}

// ---- a new order ----------------------------------------------------------------------------

TEST_P(RegrasHeaderPosting, NunotaNaPrimeiraGravacao) {
  TOP(10, "P");
  Parceiro(3);
  Contador(QStringLiteral("TGFCAB"), 0, 100);
  auto ultimo = [this] {
    return Valor(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFCAB' AND CODEMP = 0")).toLongLong();
  };
  auto novo = [&](const char* placa) {
    auto f = Cria('P');
    f->AbrirNota(0, QLatin1Char('P'));
    EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Insert);
    C(*f, "CODEMP").SetAsInteger(1);
    C(*f, "CODTIPOPER").SetAsInteger(10);
    C(*f, "DHTIPOPER").SetValue(DtHr(2020, 1, 1));
    C(*f, "CODPARC").SetAsInteger(3);
    C(*f, "CODNAT").SetAsInteger(1);
    C(*f, "CODCENCUS").SetAsInteger(1);
    C(*f, "NUMNOTA").Clear();
    C(*f, "PLACA").SetAsString(QLatin1String(placa));
    return f;
  };

  // A refusal after the number was taken: the counter and the transaction
  // rolled back, the header still inserting.
  {
    auto f = novo("AB");
    EXPECT_EQ(Grava(*f), QStringLiteral("Placa do veículo está inválida."));
    EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Insert);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_FALSE(f->TransacaoDoPost.Valid());
    EXPECT_FALSE(f->NotaNova);
    EXPECT_EQ(ultimo(), 100);
  }
  // Accepted: NUNOTA from the counter (with its check digit) inside the
  // post's transaction, still open when the rules end; an empty NUMNOTA
  // stored as 0 (no automatic numbering).
  qint64 nuNota = 0;
  {
    auto f = novo("ABC1234");
    bool abertaAoFimDasRegras = false, novaAoFimDasRegras = false;
    qint64 lembrado = 0;
    const db::DataSetEvent regras = f->queTGFCAB->BeforePost;
    f->queTGFCAB->BeforePost = [&](db::DataSet& d) {
      regras(d);
      abertaAoFimDasRegras = dm->dba.InTransaction() && f->TransacaoDoPost.Valid();
      novaAoFimDasRegras = f->NotaNova;
      lembrado = f->NuNotaLembrado;
    };
    EXPECT_EQ(Grava(*f), QString());
    EXPECT_TRUE(abertaAoFimDasRegras);
    nuNota = C(*f, "NUNOTA").AsInteger();
    EXPECT_EQ(nuNota / 10, 101);
    EXPECT_TRUE(novaAoFimDasRegras);
    EXPECT_EQ(lembrado, nuNota);
    EXPECT_TRUE(f->CabecalhoModificado);
    // The after-post steps committed the post's transaction and cleared the
    // new-note mark.
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_FALSE(f->TransacaoDoPost.Valid());
    EXPECT_FALSE(f->NotaNova);
    const QList<QPair<QString, db::BoundValue>> p{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
    EXPECT_EQ(Valor(QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), p).toLongLong(), 0);
    EXPECT_FALSE(Valor(QStringLiteral("SELECT DTALTER FROM TGFCAB WHERE NUNOTA = :NUNOTA"), p).isNull());
    EXPECT_EQ(ultimo(), 101);
  }
  // A failed write (DHTIPOPER is NOT NULL in the table) and a required field
  // left empty (checked by the dataset after the rules) roll back the
  // transaction the post started, the counter with it.
  for (const char* falha : {"DHTIPOPER", "OBSERVACAO"}) {
    SCOPED_TRACE(falha);
    auto f = novo("ABC1234");
    C(*f, falha).Clear();
    C(*f, falha).Required = QLatin1String(falha) == QLatin1String("OBSERVACAO");
    EXPECT_FALSE(Grava(*f).isEmpty());
    EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Insert);
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_FALSE(f->TransacaoDoPost.Valid());
    EXPECT_FALSE(f->NotaNova);
    EXPECT_EQ(ultimo(), 101);
  }
}

// Automatic numbering (a DAV TOP) runs in the post's transaction: a refusal
// after it gives the number back; a header with its own number keeps it.
TEST_P(RegrasHeaderPosting, NumeracaoAutomaticaNaTransacao) {
  TOP(20, "P", {{"BASENUMERACAO", "A"}});
  Parceiro(3);
  Contador(QStringLiteral("TGFCAB"), 0, 100);
  auto novo = [&] {
    auto f = Cria('P');
    f->AbrirNota(0, QLatin1Char('P'));
    C(*f, "CODEMP").SetAsInteger(1);
    C(*f, "CODTIPOPER").SetAsInteger(20);
    C(*f, "DHTIPOPER").SetValue(DtHr(2020, 1, 1));
    C(*f, "CODPARC").SetAsInteger(3);
    C(*f, "CODNAT").SetAsInteger(1);
    C(*f, "CODCENCUS").SetAsInteger(1);
    C(*f, "NUMNOTA").Clear();
    return f;
  };
  {
    // Refused by the last rule, after the number was given.
    auto f = novo();
    f->dbiCab->Lines().LinhaPorCampo(QStringLiteral("DTPREVENT"))->Obrigatorio = true;
    C(*f, "DTPREVENT").Clear();
    EXPECT_TRUE(Grava(*f).startsWith(QStringLiteral("Campo Obrigatório \"")));
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  qint64 numeros[2] = {0, 0};
  for (qint64& n : numeros) {
    auto f = novo();
    bool numeradaNaTransacao = false;
    const db::DataSetEvent regras = f->queTGFCAB->BeforePost;
    f->queTGFCAB->BeforePost = [&](db::DataSet& d) {
      regras(d);
      numeradaNaTransacao = dm->dba.InTransaction() && d.FieldByName(QStringLiteral("NUMNOTA")).AsInteger() > 0;
    };
    EXPECT_EQ(Grava(*f), QString());
    EXPECT_TRUE(numeradaNaTransacao);
    n = C(*f, "NUMNOTA").AsInteger();
  }
  EXPECT_EQ(numeros[0], 1);
  EXPECT_EQ(numeros[1], 2);
  auto f = novo();
  C(*f, "NUMNOTA").SetAsInteger(500);
  EXPECT_EQ(Grava(*f), QString());
  EXPECT_EQ(C(*f, "NUMNOTA").AsInteger(), 500);
}

// A note confirmed by another user while it was edited: refused and the
// header reloaded with the stored row.
TEST_P(RegrasHeaderPosting, ConfirmadaPorOutroUsuario) {
  TOP(10, "P");
  Parceiro(3);
  Nota(5, 10, "P", {{"CODPARC", 3}, {"CODNAT", 1}, {"CODCENCUS", 1}});
  auto f = Cria('P');
  f->AbrirNota(5, QLatin1Char('P'));
  f->queTGFCAB->Edit();
  C(*f, "OBSERVACAO").SetAsString(QStringLiteral("MINHA"));
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 5"));
  EXPECT_EQ(Grava(*f), QStringLiteral("A nota foi CONFIRMADA enquanto você digitava."));
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_EQ(C(*f, "STATUSNOTA").AsString(), QStringLiteral("L"));
  EXPECT_TRUE(Valor(QStringLiteral("SELECT OBSERVACAO FROM TGFCAB WHERE NUNOTA = 5")).isNull());
  EXPECT_FALSE(dm->dba.InTransaction());
}

// On a warehouse transfer only the note number and the observation may
// change, alone or together.
TEST_P(RegrasHeaderPosting, AlteracaoDeTransferenciaDoArmazem) {
  const struct {
    QStringList campos;
    bool aceita;
  } casos[] = {
      {{}, true},
      {{"NUMNOTA"}, true},
      {{"OBSERVACAO"}, true},
      {{"OBSERVACAO", "NUMNOTA"}, true},
      {{"CODPARC"}, false},
      {{"NUMNOTA", "CODPARC"}, false},
      {{"NUMNOTA", "OBSERVACAO", "CODEMP"}, false},
  };
  auto f = Cria('P');
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campos.join(QLatin1Char(' ')).toStdString());
    f->CamposAlterados = c.campos;
    QString msg;
    try {
      f->ValidaAlteracaoTransfArmazem();
    } catch (const Exception& e) {
      msg = e.Message();
    }
    EXPECT_EQ(msg, c.aceita ? QString()
                            : QStringLiteral("Só é permitido alterar os campos Número Nota e Observação\r\nem nota de "
                                             "transferência do armazém."));
  }
}

// An empty result centre: a requisition's employee's department, else the
// seller's, else the user's; a filled one stays.
TEST_P(RegrasHeaderPosting, SugereCentroResultado) {
  Insere(QStringLiteral("TFPDEP"), {{"CODDEP", 4}, {"CODCENCUS", 40}});
  Insere(QStringLiteral("TFPFUN"), {{"CODEMP", 1}, {"CODFUNC", 8}, {"CODDEP", 4}, {"SITUACAO", 1}});
  Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 7}, {"CODCENCUSPAD", 70}});
  const QList<QPair<QString, db::BoundValue>> usu{{QStringLiteral("U"), db::BoundValue{dm->CodUsuLogado}}};
  if (Valor(QStringLiteral("SELECT COUNT(*) FROM TSIUSU WHERE CODUSU = :U"), usu).toLongLong() == 0)
    Insere(QStringLiteral("TSIUSU"),
           {{"CODUSU", dm->CodUsuLogado}, {"NOMEUSU", "U"}, {"INTERNO", QString(32, QLatin1Char('0'))}});
  Exec(QStringLiteral("UPDATE TSIUSU SET CODCENCUSPAD = 90 WHERE CODUSU = :U"), usu);
  const struct {
    char letra;
    int codFunc, codVend;
    QVariant atual;
    qint64 esperado;
  } casos[] = {{'Q', 8, 7, QVariant(), 40},
               {'Q', 9, 7, QVariant(), 70},
               {'P', 8, 7, QVariant(), 70},
               {'P', 0, 0, QVariant(), 90},
               {'P', 0, 7, QVariant(5), 5}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.letra);
    SCOPED_TRACE(c.codFunc);
    auto f = Cria(c.letra);
    f->AbrirNota(0, QLatin1Char(c.letra));
    C(*f, "CODEMPFUNC").SetAsInteger(1);
    C(*f, "CODFUNC").SetAsInteger(c.codFunc);
    C(*f, "CODVEND").SetAsInteger(c.codVend);
    C(*f, "CODCENCUS").SetValue(c.atual);
    f->SugereCentroResultado();
    EXPECT_EQ(C(*f, "CODCENCUS").AsInteger(), c.esperado);
    f->queTGFCAB->Cancel();
  }
}

// ---- public-service data of a purchase -----------------------------------------------------

TEST_P(RegrasHeaderPosting, DadosDeServicosPublicosDaCompra) {
  struct Caso {
    const char* nome;
    int modelo;
    QVariantMap empresa, digitado;
    const char* recusa;  // field whose range refuses, with the rest of the text
    const char* resto;
    QVariantMap gravado;  // header columns stored (text; "" for none)
  };
  const QString entre01e14 = QStringLiteral(" deve estar entre \"01\" e \"14\".");
  const Caso casos[] = {
      {"energia da empresa", 6,
       {{"TPLIGACAOINF", "N"}, {"TPLIGACAO", 2}, {"CODGRUPOTENSAO", "03"}, {"CLASCONS_ENERG", "5"}},
       {{"TPLIGACAO", 3}},
       nullptr, nullptr, {{"TPLIGACAO", "2"}, {"CODGRUPOTENSAO", "03"}, {"CLASCONS", "5"}}},
      {"energia digitada: 7 vira 07", 6, {{"TPLIGACAOINF", "S"}},
       {{"TPLIGACAO", 1}, {"CODGRUPOTENSAO", "7"}, {"CLASCONS", "8"}}, nullptr, nullptr,
       {{"TPLIGACAO", "1"}, {"CODGRUPOTENSAO", "07"}, {"CLASCONS", "8"}}},
      {"tensão 15", 6, {{"TPLIGACAOINF", "S"}}, {{"TPLIGACAO", 1}, {"CODGRUPOTENSAO", "15"}, {"CLASCONS", "8"}},
       "CODGRUPOTENSAO", "01-14", {}},
      {"ligação 4", 6, {{"TPLIGACAOINF", "S"}}, {{"TPLIGACAO", 4}, {"CODGRUPOTENSAO", "1"}, {"CLASCONS", "1"}},
       "TPLIGACAO", " deve estar entre 1 e 3.", {}},
      {"água fora da lista", 29, {{"TPLIGACAOINF_AGUA", "S"}}, {{"CLASCONS", "8"}}, "CLASCONS",
       " deve ser uma das opções [0,1,2,3,4,5,6,7,20,21,22,23,24,25,26,27,80,90,91,92,93,94,95,96,97,99].", {}},
      {"água 80 digitada, ligação apagada", 29, {{"TPLIGACAOINF_AGUA", "S"}}, {{"CLASCONS", "80"}, {"TPLIGACAO", 2}},
       nullptr, nullptr, {{"CLASCONS", "80"}, {"TPLIGACAO", ""}}},
      {"comunicação da empresa", 21, {{"TPASSINANTEINF", "N"}, {"TPASSINANTE", 3}}, {{"TPASSINANTE", 5}}, nullptr,
       nullptr, {{"TPASSINANTE", "3"}}},
      {"comunicação digitada 7", 22, {{"TPASSINANTEINF", "S"}}, {{"TPASSINANTE", 7}}, "TPASSINANTE",
       " deve estar entre 1 e 6.", {}},
      {"outro modelo apaga o assinante", 55, {}, {{"TPASSINANTE", 2}}, nullptr, nullptr, {{"TPASSINANTE", ""}}},
  };
  int base = 300;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    base += 10;
    TOP(base, "C", {{"CODMODDOC", c.modelo}});
    Parceiro(base);
    Nota(base, base, "C", {{"CODPARC", base}, {"CODNAT", 1}, {"CODCENCUS", 1}});
    Exec(QStringLiteral("UPDATE TGFEMP SET TPLIGACAOINF = 'N', TPLIGACAO = NULL, CODGRUPOTENSAO = NULL, CLASCONS_ENERG = "
                        "NULL, TPLIGACAOINF_AGUA = 'N', CLASCONS_AGUA = NULL, TPASSINANTEINF = 'N', TPASSINANTE = NULL "
                        "WHERE CODEMP = 1"));
    for (auto it = c.empresa.cbegin(); it != c.empresa.cend(); ++it)
      dm->dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET %1 = :V WHERE CODEMP = 1").arg(it.key()),
                      {{QStringLiteral("V"), db::BoundValue{it.value()}}});
    auto f = Cria('C');
    f->AbrirNota(base, QLatin1Char('C'));
    ASSERT_FALSE(f->queTGFCAB->IsEmpty());
    f->queTGFCAB->Edit();
    for (auto it = c.digitado.cbegin(); it != c.digitado.cend(); ++it) C(*f, qPrintable(it.key())).SetValue(it.value());
    QString esperado;
    if (c.recusa)
      esperado = QStringLiteral("Botão Impostos. ") + C(*f, c.recusa).DisplayName() +
                 (QLatin1String(c.resto) == QLatin1String("01-14") ? entre01e14 : QString::fromUtf8(c.resto));
    EXPECT_EQ(Grava(*f), esperado);
    EXPECT_FALSE(dm->dba.InTransaction());
    for (auto it = c.gravado.cbegin(); it != c.gravado.cend(); ++it)
      EXPECT_EQ(Valor(QStringLiteral("SELECT COALESCE(CAST(%1 AS VARCHAR(10)), '') FROM TGFCAB WHERE NUNOTA = %2")
                          .arg(it.key())
                          .arg(base))
                    .toString()
                    .trimmed(),
                it.value().toString())
          << it.key().toStdString();
    if (f->queTGFCAB->State() != db::DataSetState::Browse) f->queTGFCAB->Cancel();
  }
}

// ---- message 1041 on a confirmed order ------------------------------------------------------

TEST_P(RegrasHeaderPosting, ItensAlteradosAbaixoDoMinimo) {
  // Items of a confirmed order change only under a TOP that lets confirmed
  // notes be changed. Below the negotiation type's minimum the header asks
  // for the release of event 13 and is stored all the same: the request
  // stays pending for the confirmation.
  TOP(10, "P", {{"ALTNFCONF", "S"}});
  Parceiro(3);
  Insere(QStringLiteral("TGFTPV"), {{"CODTIPVENDA", 4}, {"DHALTER", DtHr(2020, 1, 1)}, {"VENDAMIN", 100.0}});
  for (qint64 n : {5, 6})
    Nota(n, 10, "P",
         {{"CODPARC", 3},
          {"STATUSNOTA", "L"},
          {"CODTIPVENDA", 4},
          {"DHTIPVENDA", DtHr(2020, 1, 1)},
          {"VLRNOTA", n == 5 ? 50.0 : 150.0}});
  // The header's totals come from the items.
  Produto(100);
  Item(5, 1, 100, 1, 50.0, {{"STATUSNOTA", "L"}});
  Item(6, 1, 100, 1, 150.0, {{"STATUSNOTA", "L"}});
  QList<TSolicitacaoLiberacao> pedidos;
  Motor().SolicitaLiberacao = [&pedidos](const TSolicitacaoLiberacao& p, const QString&, bool) { pedidos << p; };
  auto f = Cria('P');
  f->AbrirNota(5, QLatin1Char('P'));
  EXPECT_TRUE(ui::EnviaMensagem(f.get(), ui::MSG_ITENS_ALTERADOS));
  EXPECT_FALSE(dm->dba.InTransaction());
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].Evento, 13);
  EXPECT_EQ(pedidos[0].VlrAtual, num::Dec(50));
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(100));
  EXPECT_TRUE(f->LiberacaoPendente);
  // A released request of the event that the value does not reach: the
  // request is made again for the value.
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 5},
                                    {"TABELA", "TGFCAB"},
                                    {"EVENTO", 13},
                                    {"SEQUENCIA", 0},
                                    {"NUCLL", 0},
                                    {"VLRLIBERADO", 80.0},
                                    {"DHLIB", DtHr(2026, 12, 2)}});
  pedidos.clear();
  f->AbrirNota(5, QLatin1Char('P'));
  EXPECT_TRUE(ui::EnviaMensagem(f.get(), ui::MSG_ITENS_ALTERADOS));
  ASSERT_EQ(pedidos.size(), 1);
  EXPECT_EQ(pedidos[0].VlrLimite, num::Dec(80));
  // Above the minimum the header is stored and nothing is asked.
  pedidos.clear();
  f->AbrirNota(6, QLatin1Char('P'));
  EXPECT_TRUE(ui::EnviaMensagem(f.get(), ui::MSG_ITENS_ALTERADOS));
  EXPECT_EQ(f->queTGFCAB->State(), db::DataSetState::Browse);
  EXPECT_TRUE(pedidos.isEmpty());
}

DV_DB_TEST_SUITE(RegrasHeaderPosting);

}  // namespace frmresumo_regras_test
