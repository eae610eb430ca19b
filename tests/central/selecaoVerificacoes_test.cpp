// The hub's checking windows, the remittance of a check by location, the
// complement note, the freight document and the boleto of several notes,
// the sending to the warehouse module and the purchase requests, on both
// engines; and the plain rules of their entries' state.
#include <gtest/gtest.h>

#include <QAction>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "commercial/notes/ports/armazemNota.h"
#include "base/servicos/IFrmConfPedLocal.h"
#include "base/servicos/IFrmConferencia.h"
#include "base/servicos/IFrmConhecFrete.h"
#include "base/servicos/IFrmFormacaoDup.h"
#include "base/servicos/IFrmPrepNota.h"
#include "commercial/central/conferenciaRegras.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Query.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/central/HubTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace selecao_verificacoes_test {

using conferencia::CondicaoPecas;
using conferencia::EstadoAcoes;
using conferencia::TLinhaAcoes;

// ---- plain rules ---------------------------------------------------------------------------

TEST(HubChecksRules, CondicaoDasPecas) {
  // A single order gives a plain equality without parentheses. The leading word comes from the
  // caller, and the trailing space is part of the text, so more SQL can follow directly.
  const auto um = CondicaoPecas(QStringLiteral("AND"), {12});
  EXPECT_EQ(um.Texto, QStringLiteral("AND IPR.NUNOTA = :NUNOTA0 "));
  EXPECT_EQ(um.Valores, (QList<QPair<QString, qint64>>{{QStringLiteral("NUNOTA0"), 12}}));
  // From two orders on, the condition becomes an IN list in parentheses, with one numbered
  // parameter for each order. The parentheses keep a later OR between lists from escaping the
  // caller's AND.
  const auto dois = CondicaoPecas(QStringLiteral("WHERE"), {12, 13});
  EXPECT_EQ(dois.Texto, QStringLiteral("WHERE (IPR.NUNOTA IN (:NUNOTA0, :NUNOTA1)) "));
  EXPECT_EQ(dois.Valores.size(), 2);
  // More than 1000 orders: lists of 1000 joined by OR.
  QList<qint64> muitos;
  // 1001 is the smallest count that overflows a list: the first takes 1000 numbers and the second
  // takes the one left, still written with IN, hence two matches.
  for (qint64 n = 1; n <= 1001; ++n) muitos << n;
  EXPECT_EQ(CondicaoPecas(QStringLiteral("AND"), muitos).Texto.count(QStringLiteral(" IN (")), 2);
}

// Each case starts from the same confirmed sales note, changes a few fields and checks only the
// flags it is about, so a flag missing from a predicate is not covered by that case.
TEST(HubChecksRules, EstadoDasEntradas) {
  TLinhaAcoes base;
  base.Letra = QLatin1Char('V');
  base.TemLinhas = true;
  base.StatusNota = QStringLiteral("L");
  // The name is printed when a case fails, muda edits the copied line, and espera judges the state
  // worked out from it.
  struct Caso {
    const char* nome;
    std::function<void(TLinhaAcoes&)> muda;
    std::function<bool(const conferencia::TEstadoAcoes&)> espera;
  };
  // The freight document needs two marked notes while the boleto grouping is content with one. The
  // last three cases show that reprinting and grouping exclude each other, AGRUPBOL choosing
  // between them, and that both stay hidden without the grouping option.
  const QList<Caso> casos{
      {"confirmada: local e solicitação", [](TLinhaAcoes&) {},
       [](const auto& e) { return e.ConfPedLoc && e.SolicitCompra && !e.ConferirPeso; }},
      {"não confirmada", [](TLinhaAcoes& l) { l.StatusNota = QStringLiteral("A"); },
       [](const auto& e) { return !e.ConfPedLoc && !e.SolicitCompra && !e.GerarNotaRemessa; }},
      {"com cotação", [](TLinhaAcoes& l) { l.NumCotacao = 9; }, [](const auto& e) { return !e.SolicitCompra; }},
      {"nota de complemento", [](TLinhaAcoes& l) { l.Complemento = QStringLiteral("S"); },
       [](const auto& e) { return !e.Complemento; }},
      {"frete: duas marcadas", [](TLinhaAcoes& l) { l.Marcadas = 2; },
       [](const auto& e) { return e.ConhecimentoFrete && e.AgruparBoleto; }},
      {"frete: uma marcada", [](TLinhaAcoes& l) { l.Marcadas = 1; },
       [](const auto& e) { return !e.ConhecimentoFrete && e.AgruparBoleto; }},
      {"cód. barra por EXIGECONF", [](TLinhaAcoes& l) { l.CodBarraPorExigeConf = true; },
       [](const auto& e) { return !e.ConfCodBarra; }},
      {"EXIGECONF S", [](TLinhaAcoes& l) { l.CodBarraPorExigeConf = true; l.ExigeConf = QStringLiteral("S"); },
       [](const auto& e) { return e.ConfCodBarra && e.ConferirPeso; }},
      {"remessa", [](TLinhaAcoes& l) { l.TopRemessa = 30; }, [](const auto& e) { return e.GerarNotaRemessa; }},
      {"remessa de NF-e não aprovada",
       [](TLinhaAcoes& l) { l.TopRemessa = 30; l.NotaNFe = true; l.StatusNFe = QStringLiteral("V"); },
       [](const auto& e) { return !e.GerarNotaRemessa; }},
      {"WMS recebimento não confirmada",
       [](TLinhaAcoes& l) {
         // Kind E is a receipt, which can be sent while the note is still unconfirmed; the base
         // line's L is replaced by A to prove it.
         l.WMSAtivo = true; l.UtilizaWMS = QStringLiteral("S"); l.TipAtualWMS = QStringLiteral("E");
         l.StatusNota = QStringLiteral("A");
       },
       [](const auto& e) { return e.EnviarWMS && e.EnviarWMSTexto == QStringLiteral("Enviar para o WMS (Recebimento)..."); }},
      {"WMS expedição enviada totalmente",
       [](TLinhaAcoes& l) {
         // A note already sent in full closes the entry, yet the caption must still follow the
         // kind, here B for expedition.
         l.WMSAtivo = true; l.UtilizaWMS = QStringLiteral("S"); l.TipAtualWMS = QStringLiteral("B");
         l.StatusWMS = QStringLiteral("Enviado totalmente");
       },
       [](const auto& e) { return !e.EnviarWMS && e.EnviarWMSTexto == QStringLiteral("Enviar para o WMS (Expedição)..."); }},
      {"WMS pedido não pendente",
       [](TLinhaAcoes& l) {
         // The letter changes to P because this case is about an order: once it is no longer
         // pending it cannot be sent, even with the module active and the type using it.
         l.Letra = QLatin1Char('P'); l.WMSAtivo = true; l.UtilizaWMS = QStringLiteral("S");
         l.TipAtualWMS = QStringLiteral("B"); l.Pendente = QStringLiteral("N");
       },
       [](const auto& e) { return !e.EnviarWMS; }},
      {"boleto agrupado", [](TLinhaAcoes& l) { l.OpcaoAgrupaBoleto = true; l.AgrupBol = QStringLiteral("A"); l.FinanceiroImediato = true; },
       [](const auto& e) { return e.ReimprimirBoletaVisivel && !e.ImpBoletaAgrupandoVisivel; }},
      {"boleto a agrupar", [](TLinhaAcoes& l) { l.OpcaoAgrupaBoleto = true; l.FinanceiroImediato = true; },
       [](const auto& e) { return !e.ReimprimirBoletaVisivel && e.ImpBoletaAgrupandoVisivel; }},
      {"sem a opção de agrupar", [](TLinhaAcoes& l) { l.AgrupBol = QStringLiteral("A"); l.FinanceiroImediato = true; },
       [](const auto& e) { return !e.ReimprimirBoletaVisivel && !e.ImpBoletaAgrupandoVisivel; }},
  };
  for (const Caso& c : casos) {
    // A fresh copy for each case keeps one case's changes from reaching the next.
    TLinhaAcoes l = base;
    c.muda(l);
    EXPECT_TRUE(c.espera(EstadoAcoes(l))) << c.nome;
  }
}

TEST(HubChecksRules, TituloDaConferencia) {
  // Letters P and O both give the order title; C gives the note title.
  EXPECT_EQ(TfrmConferencia::TituloConferencia(QStringLiteral("12"), QLatin1Char('P')),
            QStringLiteral("Conferência - Pedido: 12"));
  EXPECT_EQ(TfrmConferencia::TituloConferencia(QStringLiteral("12"), QLatin1Char('O')),
            QStringLiteral("Conferência - Pedido: 12"));
  EXPECT_EQ(TfrmConferencia::TituloConferencia(QStringLiteral("7"), QLatin1Char('C')),
            QStringLiteral("Conferência - Nota: 7"));
}

// ---- fakes of the other subsystems' windows ---------------------------------------------------

struct Chamadas {
  // The fakes are created by registered factories, out of the tests' reach, so they all append to
  // this one static list. Entries stay in call order, which lets a test compare the whole sequence
  // at once. It outlives a test and therefore is cleared in SetUp.
  static inline QStringList Lista;
};

// Its two methods write different first words, so the list shows which of the two checks the hub
// chose.
class ConferenciaRegistra : public TfrmConferencia {
 public:
  // Only the first order is recorded, so the list must not be empty. The rule flag is written as 1
  // or 0, as in "pedidos 10 10 1".
  bool ConferirPedidos(const QList<qint64>& notas, const QString& numero, bool regra) override {
    Chamadas::Lista << QStringLiteral("pedidos %1 %2 %3").arg(notas.first()).arg(numero).arg(regra);
    return true;
  }
  void ConferirNota(qint64 nuNota, const QString& numNota, QChar tipMov) override {
    Chamadas::Lista << QStringLiteral("nota %1 %2 %3").arg(nuNota).arg(numNota).arg(tipMov);
  }
};
// Plays the person at the check by location, who either finishes it or cancels it according to
// Confirma.
class LocalRegistra : public TfrmConfPedLocal {
 public:
  bool ConferirPorLocal(qint64 nuNota, int) override {
    Chamadas::Lista << QStringLiteral("local %1").arg(nuNota);
    // A finished check hands over number 7, the NUCONF the billing test inserts in TGFCOL and
    // TGFCOI; a cancelled one leaves 0. The two numbers must be changed together.
    NuConf = Confirma ? 7 : 0;
    return Confirma;
  }
  // Static because the test never holds the window the factory creates. SetUp puts it back to true
  // after a test that cancels.
  static inline bool Confirma = true;
};
class PecasRegistra : public TfrmConPecas {
 public:
  // The condition's trailing space is kept before the bar, so the expected text reads ":NUNOTA0
  // |1". The number after the bar is how many parameters came along.
  void CarregaPecas(const QString& c, const QList<QPair<QString, qint64>>& v) override {
    Chamadas::Lista << QStringLiteral("pecas %1|%2").arg(c).arg(v.size());
  }
  // Returns at once instead of showing a window, so the click handler can run to its end in a
  // test.
  int Exibe() override { return 1; }
};
class ProducaoRegistra : public TfrmConsProdu {
 public:
  void CarregaSituacao(const QString& c, const QList<QPair<QString, qint64>>& v) override {
    Chamadas::Lista << QStringLiteral("producao %1|%2").arg(c).arg(v.size());
  }
};
class PesoRegistra : public TfrmConfereFLV {
 public:
  void ConferirPesos(qint64 nuNota) override { Chamadas::Lista << QStringLiteral("pesos %1").arg(nuNota); }
};
class FreteRegistra : public TfrmConhecFrete {
 public:
  // Numbers are joined in the order received, which is what lets the freight test check the order
  // of the notes and not just their presence.
  void CarregaNotas(const QList<qint64>& notas) override {
    QStringList t;
    for (qint64 n : notas) t << QString::number(n);
    Chamadas::Lista << QStringLiteral("frete ") + t.join(QLatin1Char(','));
  }
};
class DuplicatasRegistra : public TfrmFormacaoDup {
 public:
  void FormarDuplicatasNotas(const QList<qint64>& notas) override {
    QStringList t;
    for (qint64 n : notas) t << QString::number(n);
    Chamadas::Lista << QStringLiteral("duplicatas ") + t.join(QLatin1Char(','));
  }
};
// Records which sending the hub chose, and answers for the items still to be sent.
class WMSRegistra : public TdmWMS {
 public:
  void EnviaSelecaoRecebimento(const QList<qint64>& notas) override {
    Chamadas::Lista << QStringLiteral("recebimento %1").arg(notas.size());
  }
  void EnviaSelecaoExpedicao(const QList<qint64>& notas, const QString& tipMov) override {
    // SemOrdemCarga is written down at the moment of the call, because the WMS test expects the
    // flag to be off again afterwards.
    Chamadas::Lista << QStringLiteral("separacao %1 %2 %3").arg(notas.size()).arg(tipMov).arg(SemOrdemCarga);
  }
  // Order 11 alone still has items to send, so one test can see both the refusal (11) and the pass
  // (10).
  bool ItensParaEnviarWMS(qint64 nuNota) override { return nuNota == 11; }
};
// The complement's preparation: the TOP chosen is TopEscolhida.
class PrepComplemento : public TfrmPrepNota {
 public:
  // Stands for a person who picks a type and accepts: the destination goes straight into the
  // billing module, the remaining arguments are ignored, and true lets the hub carry on.
  bool Prepara(TdmFaturamento& fat, const QString&, const QString&, int, bool, bool, int) override {
    fat.DefineTOPDestino(TopEscolhida);
    return true;
  }
  // SetUp does not touch this value, so a test that asks for a complement has to set it before the
  // click.
  static inline int TopEscolhida = 0;
};

// Drives the hub through its click handlers, with fakes in place of the windows it opens. A test
// seeds notes with Pedido, creates a hub, focuses or marks lines and clicks; the outcome is then
// read from Chamadas::Lista, from the messages shown or raised, or from the tables. Parameters
// that shape the menu have to be set before the hub is created.
class HubChecksE2E : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}});
    // The remittance of a check by location.
    TOP(30, QStringLiteral("P"),
        {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
         {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 41);
    // Type 50 has immediate finance (TIPATUALFIN I), which the boleto grouping asks for.
    TOP(50, QStringLiteral("V"), {{"ATUALEST", "N"}, {"ATUALFIN", 1}, {"TIPATUALFIN", "I"}});
    // COMPLEMENTO S is what makes type 51 acceptable as the target of a complement; type 50 lacks
    // it and is refused.
    TOP(51, QStringLiteral("V"),
        {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"COMPLEMENTO", "S"}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"},
         {"CALCICMS", "G"}, {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"},
         {"EMITENOTA", "N"}});
    // The counter stands at 100, away from the numbers 10 to 22 that the tests give to their own
    // notes.
    Contador(QStringLiteral("TGFCAB"), 0, 100);
    Parceiro(5);
    Parceiro(6);
    Produto(100);
    Produto(101);
    Chamadas::Lista.clear();
    // The factories are in place before a test creates its hub, since an entry whose window is not
    // registered comes up disabled.
    RegistroFrmConferencia::Registra([] { return new ConferenciaRegistra; });
    RegistroFrmConfPedLocal::Registra([] { return new LocalRegistra; });
    RegistroFrmConPecas::Registra([] { return new PecasRegistra; });
    RegistroFrmConsProdu::Registra([] { return new ProducaoRegistra; });
    RegistroFrmConfereFLV::Registra([] { return new PesoRegistra; });
    RegistroFrmConhecFrete::Registra([] { return new FreteRegistra; });
    RegistroFrmFormacaoDup::Registra([] { return new DuplicatasRegistra; });
    RegistroDmWMS::Registra([] { return new WMSRegistra; });
    RegistroPrepNota::Registra([] { return new PrepComplemento; });
    LocalRegistra::Confirma = true;
  }
  void TearDown() override {
    // An empty factory uninstalls the fake. The registries outlive the fixture, so without this a
    // later suite in the same program would get these windows.
    RegistroFrmConferencia::Registra({});
    RegistroFrmConfPedLocal::Registra({});
    RegistroFrmConPecas::Registra({});
    RegistroFrmConsProdu::Registra({});
    RegistroFrmConfereFLV::Registra({});
    RegistroFrmConhecFrete::Registra({});
    RegistroFrmFormacaoDup::Registra({});
    RegistroDmWMS::Registra({});
    RegistroPrepNota::Registra({});
    HubTest::TearDown();
  }
  // A confirmed pending order (or note, by TOP) with two items.
  void Pedido(qint64 n, int top = 10, const QString& tipMov = QStringLiteral("P"), const QVariantMap& extra = {}) {
    QVariantMap c{{"CODPARC", 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}, {"NUMNOTA", n},
                  {"APROVADO", "S"}, {"PENDENTE", "S"}, {"DTNEG", Dt(2026, 12, 1)}, {"DTMOV", Dt(2026, 12, 1)}};
    // Values in extra replace the defaults with the same key, such as CODPARC 6 or STATUSNOTA A.
    // They reach the header only; the items below stay confirmed and pending.
    c.insert(extra);
    Nota(n, top, tipMov, c);
    // Two units at 10 and one at 20 add up to the 40 in VLRNOTA.
    Item(n, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
    Item(n, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}, {"QTDENTREGUE", 0}});
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }
};

TEST_P(HubChecksE2E, ConferenciaPorCodigoDeBarrasPecasPesosEProducao) {
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  Pedido(10);
  Pedido(11);
  // EXIGECONF on the type decides the route of the same click: S goes to ConferirPedidos with the
  // rule on, N goes to ConferirNota.
  Exec(QStringLiteral("UPDATE TGFTOP SET EXIGECONF = 'S' WHERE CODTIPOPER = 10"));
  auto h = Hub();
  Posiciona(*h, 10);
  h->popConfCodBarraClick();
  Exec(QStringLiteral("UPDATE TGFTOP SET EXIGECONF = 'N' WHERE CODTIPOPER = 10"));
  // The change was made directly in the table, so the list is applied again and the order focused
  // anew before the second click.
  h->btnAplicarClick();
  Posiciona(*h, 10);
  h->popConfCodBarraClick();
  h->popConferirPesoPorCodBarraClick();
  // One comparison covers both routes, the weight check and their order.
  EXPECT_EQ(Chamadas::Lista, (QStringList{QStringLiteral("pedidos 10 10 1"), QStringLiteral("nota 10 10 P"),
                                          QStringLiteral("pesos 10")}));
  // Pieces and production need marked orders.
  Chamadas::Lista.clear();
  // Focus alone is not enough here: with no line marked the person gets a message and the window
  // is not called.
  h->popConferirPeasporCdBarraClick();
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Nenhum pedido foi selecionado."));
  EXPECT_TRUE(Chamadas::Lista.isEmpty());
  // With one order marked, production gets the equality form after WHERE. The second mark below
  // adds to the first, so pieces gets both orders in an IN list after AND.
  h->MarcaLinha(0);
  h->popConsultarSituaodaProduoClick();
  h->MarcaLinha(1);
  h->popConferirPeasporCdBarraClick();
  EXPECT_EQ(Chamadas::Lista, (QStringList{QStringLiteral("producao WHERE IPR.NUNOTA = :NUNOTA0 |1"),
                                          QStringLiteral("pecas AND (IPR.NUNOTA IN (:NUNOTA0, :NUNOTA1)) |2")}));
}

TEST_P(HubChecksE2E, EntradasDasVerificacoesNaCriacao) {
  // Without the side's checking rule: no approval, no bar-code check.
  auto h = Hub();
  // These entries are hidden, not just disabled, when their rule is off.
  EXPECT_FALSE(h->popAprovarFatSemConf->isVisible());
  EXPECT_FALSE(h->popConfCodBarra->isVisible());
  EXPECT_FALSE(h->popConfPedLoc->isVisible());
  EXPECT_FALSE(h->popConferirPesoPorCodBarra->isVisible());
  EXPECT_FALSE(h->popComplemento->isVisible());
  // Sales orders checked without cut keep the bar-code check; CONFLOCSINT
  // brings the check by location (F6 without the rule).
  ParamLogico(QStringLiteral("CONFSEMCORTE"), "S");
  ParamLogico(QStringLiteral("CONFLOCSINT"), "S");
  // A new hub after each change of parameters, because the entries are set up when it is created.
  h = Hub();
  EXPECT_TRUE(h->popConfCodBarra->isVisible());
  EXPECT_TRUE(h->popConfPedLoc->isVisible());
  EXPECT_EQ(h->popConfPedLoc->shortcut(), QKeySequence(Qt::Key_F6));
  ParamLogico(QStringLiteral("EXIGECONFENT"), "S");
  h = Hub();
  // EXIGECONFENT moves the check by location from F6 to F7 and also brings the approval without
  // check.
  EXPECT_EQ(h->popConfPedLoc->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_TRUE(h->popAprovarFatSemConf->isVisible());
  ParamInteiro(QStringLiteral("EDITMPSOMPRECO"), 1);
  h = Hub();
  // EDITMPSOMPRECO wins: the bar-code check disappears although CONFSEMCORTE and EXIGECONFENT are
  // still S.
  EXPECT_FALSE(h->popConfCodBarra->isVisible());
  // Complement for sales notes; the freight document only for purchases.
  h = Hub('V');
  EXPECT_TRUE(h->popComplemento->isVisible());
  EXPECT_FALSE(h->popConhecimentoFrete->isVisible());
  EXPECT_TRUE(Hub('C')->popConhecimentoFrete->isVisible());
  // A window whose subsystem is not installed leaves its entry disabled.
  RegistroFrmConhecFrete::Registra({});
  // The hub must be created after the factory is removed for the entry to notice.
  h = Hub('C');
  EXPECT_FALSE(h->popConhecimentoFrete->isEnabled());
  // The tooltip must not be empty, so the person gets some text on the disabled entry.
  EXPECT_FALSE(h->popConhecimentoFrete->toolTip().isEmpty());
}

TEST_P(HubChecksE2E, ConferenciaPorLocalFaturaARemessa) {
  Pedido(10);
  Insere(QStringLiteral("TGFCOL"), {{"NUCONF", 7}});
  // Only item 1 of the order is in the check, with its full quantity of 2; item 2 is left out so
  // the test can tell a billing of the check from a billing of the whole order.
  Insere(QStringLiteral("TGFCOI"), {{"NUCONF", 7}, {"NUNOTAORIG", 10}, {"SEQUENCIAORIG", 1}, {"QTD", 2}});
  Motores();
  // A lambda, so the remittances are counted again at each call.
  auto gerados = [&] { return Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 30")); };
  // Cancelled by the person, or TOPREMCONFLOC 0: nothing is billed.
  LocalRegistra::Confirma = false;
  auto h = Hub();
  Posiciona(*h, 10);
  // The fake cancels this first click; the second one confirms but has no remittance type to bill
  // with.
  h->popConfPedLocClick();
  LocalRegistra::Confirma = true;
  h->popConfPedLocClick();
  EXPECT_EQ(gerados(), 0);
  // A sales-order hub with CONFLOCSINT only prints the check.
  ParamInteiro(QStringLiteral("TOPREMCONFLOC"), 30);
  ParamLogico(QStringLiteral("CONFLOCSINT"), "S");
  h = Hub();
  Posiciona(*h, 10);
  h->popConfPedLocClick();
  // Type 30 is configured by now, so CONFLOCSINT alone is what holds the billing back.
  EXPECT_EQ(gerados(), 0);
  Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE = 'CONFLOCSINT'"));
  h = Hub();
  Posiciona(*h, 10);
  h->popConfPedLocClick();
  // The remittance's number is read next and used in later queries, so there must be exactly one.
  ASSERT_EQ(gerados(), 1);
  const qint64 remessa = Num(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE CODTIPOPER = 30"));
  // Only the checked item went to the remittance.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1").arg(remessa)), 1);
  // The link points back to sequence 1, the checked item.
  EXPECT_EQ(Num(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = %1").arg(remessa)), 1);
  // The billing must have closed its transaction; one left open would hold the changes back and
  // spill into later work on this connection.
  EXPECT_FALSE(dm->dba.InTransaction());
  // All four clicks reached the window: cancelled, without a type, print only and billed. The
  // differences arise after it closes.
  EXPECT_EQ(Chamadas::Lista.count(QStringLiteral("local 10")), 4);
}

TEST_P(HubChecksE2E, Complemento) {
  Pedido(20, 50, QStringLiteral("V"));
  Pedido(21, 50, QStringLiteral("V"), {{"CODPARC", 6}});
  Motores();
  auto h = Hub('V');
  Posiciona(*h, 20);
  PrepComplemento::TopEscolhida = 50;
  // Type 50 is a plain sales type, so the hub refuses it after the preparation has returned it.
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popComplementoClick(); }), QStringLiteral("A TOP deve ser de complemento."));
  PrepComplemento::TopEscolhida = 51;
  // Marks are cleared first, so that exactly the two notes of partners 5 and 6 are taken.
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  // The type is a valid one this time, which leaves the two partners as the reason for the
  // refusal.
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popComplementoClick(); }),
            QStringLiteral("Não preparado para gerar complemnto para múltiplos parceiros."));
  // Neither refusal may leave a half-made complement behind.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 51")), 0);
  // One partner's note: the complement is written from it.
  h->mnuDesmarcarTodosClick();
  // With nothing marked, the focused note is the one used.
  Posiciona(*h, 20);
  h->popComplementoClick();
  ASSERT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 51")), 1);
  // Two links are expected, one for each item of note 20.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR V JOIN TGFCAB C ON C.NUNOTA = V.NUNOTA WHERE"
                               " C.CODTIPOPER = 51 AND V.NUNOTAORIG = 20")),
            2);
  // The billing module is shared through dm, so a price update flag left on would affect the next
  // billing.
  EXPECT_FALSE(DmFaturamento(*dm).AtualizarPreco);
  EXPECT_FALSE(dm->dba.InTransaction());
}

TEST_P(HubChecksE2E, FreteEBoletoDeVariasNotas) {
  Pedido(20, 50, QStringLiteral("V"));
  Pedido(21, 50, QStringLiteral("V"), {{"STATUSNOTA", "A"}});
  Pedido(22, 50, QStringLiteral("V"));
  auto h = Hub('V');
  // The test does not assume how the hub sorts its lines: linha[0] holds the row of note 20,
  // linha[1] that of 21 and linha[2] that of 22.
  QList<int> linha(3);
  for (int l = 0; l < 3; ++l) linha[static_cast<int>(h->NuNotaDaLinha(l) - 20)] = l;
  // The freight document takes the marked notes in list order.
  h->MarcaLinha(std::max(linha[0], linha[2]));
  h->MarcaLinha(std::min(linha[0], linha[2]));
  h->popConhecimentoFreteClick();
  ASSERT_EQ(Chamadas::Lista.size(), 1);
  // takeFirst also empties the list, so the boleto comparison further down sees its own call only.
  EXPECT_EQ(Chamadas::Lista.takeFirst(), QStringLiteral("frete %1,%2")
                                             .arg(h->NuNotaDaLinha(std::min(linha[0], linha[2])))
                                             .arg(h->NuNotaDaLinha(std::max(linha[0], linha[2]))));
  // A note with freight titles already refuses the freight document.
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"NUNOTA", 22}, {"CODEMP", 1}, {"CODPARC", 5}, {"RECDESP", -1},
                                    {"VLRDESDOB", 5}, {"DTNEG", Dt(2026, 12, 1)}, {"DHMOV", DtHr(2026, 12, 1)},
                                    {"DTVENC", Dt(2027, 1, 10)}, {"DESDOBDUPL", "F"}});
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popConhecimentoFreteClick(); }),
            QStringLiteral("Já existe financeiro de frete para nota de nro único 22"));
  // Only the confirmed notes are grouped under one boleto.
  h->mnuDesmarcarTodosClick();
  // All three are marked, but 21 was created with status A, so the call below carries 20 and 22
  // only.
  for (int l = 0; l < 3; ++l) h->MarcaLinha(l);
  EXPECT_TRUE(h->MarcadasComFinanceiroImediato());
  h->popAgruparNotaEmUmaBoletaClick();
  EXPECT_EQ(Chamadas::Lista, QStringList{QStringLiteral("duplicatas 20,22")});
  // None confirmed: refused.
  h->mnuDesmarcarTodosClick();
  h->MarcaLinha(linha[1]);
  h->MarcaLinha(linha[0]);
  // Every note loses its confirmation, so whichever two lines are marked next, none qualifies.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A'"));
  h->btnAplicarClick();
  for (int l = 0; l < 2; ++l) h->MarcaLinha(l);
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popAgruparNotaEmUmaBoletaClick(); }),
            QStringLiteral("Entre as notas selecionadas não existe nota confirmada."));
  // A TOP without immediate finance.
  Exec(QStringLiteral("UPDATE TGFTOP SET TIPATUALFIN = 'P' WHERE CODTIPOPER = 50"));
  h->btnAplicarClick();
  EXPECT_FALSE(h->MarcadasComFinanceiroImediato());
}

TEST_P(HubChecksE2E, EnvioAoWMSESeparacaoPendente) {
  // TIPATUALWMS chooses the sending: E leads to the receipt, B further down to the separation.
  Exec(QStringLiteral("UPDATE TGFTOP SET UTILIZAWMS = 'S', TIPATUALWMS = 'E' WHERE CODTIPOPER = 10"));
  Pedido(10);
  Pedido(11);
  auto h = Hub();
  h->MarcaLinha(0);
  h->MarcaLinha(1);
  // A receipt takes one note at a time, and the refusal comes before the module is called, as the
  // empty list shows.
  EXPECT_EQ(dvtest::MensagemDe([&] { h->popEnviarWMSClick(); }),
            QStringLiteral("Não é permitido selecionar mais de uma Nota p/Recebimento. Cada Nota deve ser recebida "
                           "separadamente."));
  EXPECT_TRUE(Chamadas::Lista.isEmpty());
  // With the marks gone the click sends a single note, recorded as "recebimento 1".
  h->mnuDesmarcarTodosClick();
  h->popEnviarWMSClick();
  // Separation of a transfer without load order; a TOP without kind sends
  // nothing.
  TOP(40, QStringLiteral("T"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}});
  Pedido(12, 40, QStringLiteral("T"));
  auto t = Hub('T');
  t->popEnviarWMSClick();
  // Without a kind there is neither receipt nor separation to choose, so this last click adds
  // nothing to the list.
  Exec(QStringLiteral("UPDATE TGFTOP SET TIPATUALWMS = NULL WHERE CODTIPOPER = 40"));
  t->btnAplicarClick();
  t->popEnviarWMSClick();
  // Three sendings were tried after the refusal but two are recorded. The final 1 of the
  // separation says that SemOrdemCarga was on during the call.
  EXPECT_EQ(Chamadas::Lista, (QStringList{QStringLiteral("recebimento 1"), QStringLiteral("separacao 1 T 1")}));
  // Instancia is shared, so the flag has to be off again or the next sending would also go without
  // load order.
  EXPECT_FALSE(RegistroDmWMS::Instancia().SemOrdemCarga);
  // Called directly, as the gate before billing: the fake reports items of 11 not yet sent, so it
  // raises the message.
  EXPECT_EQ(dvtest::MensagemDe([&] { h->VerificaEnvioSeparacaoWMS(11); }),
            QStringLiteral("O pedido número único: 11 não está liberado para faturamento.\n\rExistem itens que não "
                           "foram enviados para Separação no WMS."));
  // Order 10 has nothing left to send; the check here is that no exception comes out.
  h->VerificaEnvioSeparacaoWMS(10);
}

TEST_P(HubChecksE2E, SolicitacaoDeCompra) {
  Pedido(10);
  auto h = Hub();
  Posiciona(*h, 10);
  // Answers are queued before the click, since the handler asks its question while it runs.
  Ui().Push(ui::mrNo);
  h->popGerarSolicitCompraValEstClick();
  EXPECT_EQ(Ui().Last().text, QStringLiteral("Confirma a geração de Solicitação de Compras\npara produtos sem estoque?"));
  // Answering No leaves the order without a quotation; COALESCE makes a null number read as 0.
  EXPECT_EQ(Num(QStringLiteral("SELECT COALESCE(NUMCOTACAO, 0) FROM TGFCAB WHERE NUNOTA = 10")), 0);
  Ui().Push(ui::mrYes);
  h->popGerarSolicitCompraClick();
  // The count compares whole strings, so the longer question about products without stock is not
  // counted here.
  EXPECT_EQ(Ui().Texts().count(QStringLiteral("Confirma a geração de Solicitação de Compras?")), 1);
  // Answering Yes writes the quotation's number on the order, which is what later closes the entry
  // to a second request.
  EXPECT_GT(Num(QStringLiteral("SELECT COALESCE(NUMCOTACAO, 0) FROM TGFCAB WHERE NUNOTA = 10")), 0);
}

// Runs each TEST_P of this fixture on both engines, so the SQL written in the tests has to be
// valid on either.
DV_DB_TEST_SUITE(HubChecksE2E);

}  // namespace selecao_verificacoes_test
