// The warehouse's settings and its checks before a send (both engines):
// the settings load once and leave the SQL alone the second time; the
// corrective-replenishment conflict is settled in memory; every refusal of
// the list, note and company checks; the partner merge never joins two
// partners.
#include <gtest/gtest.h>

#include <functional>

#include "logistics/wms/dmWMSEnvio.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "tests/logistics/WmsTest.h"

namespace regras_test {

// Drives the warehouse module through its settings load, unit ordering, pre-send checks and order
// grouping, comparing refusals word for word. Each test writes rows through the fixture, takes the
// module from Wms() and reads back values or the message a check raised. Settings are held in the
// module once loaded, so a changed setting counts only after NovoModulo(), which is why the
// updates come before it. The texts carry accents, so the expected messages pass through U() to be
// read as UTF-8.
QString U(const char* t) { return QString::fromUtf8(t); }

class WmsRegras : public WmsTest {
 protected:
  // Updates the general row (CODUSU = 0) and inserts nothing, so the key must already exist. A
  // module that has loaded its settings does not notice the change.
  void Logico(const char* chave, const char* valor) {
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = :V WHERE CHAVE = :C AND CODUSU = 0"),
         {{QStringLiteral("V"), conv::Txt(QString::fromLatin1(valor))}, {QStringLiteral("C"), conv::Txt(QString::fromLatin1(chave))}});
  }
};

TEST_P(WmsRegras, ParametrosCarregamUmaVez) {
  // The blanks around CX are deliberate: the loaded value must come back trimmed.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = ' CX ' WHERE CHAVE = 'UNPRIORSEPWMS'"));
  Logico("REABCORRECAOWMS", "S");
  Logico("SEPAREACONFWMS", "S");
  TdmWMSArmazem& w = Wms();
  EXPECT_EQ(w.Parametros().UnPriorSep, QStringLiteral("CX"));
  EXPECT_TRUE(w.Parametros().SepAreaConf);
  EXPECT_EQ(w.SepareConfWMS(), QStringLiteral("S"));
  // Corrective replenishment without picking priority: off for the run,
  // the stored setting untouched, the warning shown at most once a run.
  EXPECT_FALSE(w.Parametros().ReabCorrecao);
  // The database must still say S although the module now works with the setting off, which shows
  // the conflict was settled in memory alone.
  EXPECT_EQ(Valor(QStringLiteral("SELECT LOGICO FROM TSIPAR WHERE CHAVE = 'REABCORRECAOWMS'")).toString(),
            QStringLiteral("S"));
  // Recounts the shown messages on each call, so the second use below covers both modules
  // together. It matches by the opening words, whatever the rest of the warning says.
  const auto avisos = [&] {
    int n = 0;
    for (const QString& t : script.script.Texts()) n += t.startsWith(U("Parâmetro de Reabastecimento corretivo")) ? 1 : 0;
    return n;
  };
  // Zero is accepted as well as one, so the test does not depend on whether the warning was
  // already shown earlier in the run.
  EXPECT_LE(avisos(), 1);
  // A copy, not a reference: it must keep the texts of the first load to be compared after the
  // second.
  const auto textos = w.Sql().Textos();
  for (const QString& t : textos) EXPECT_FALSE(t.contains(QStringLiteral("ISNULL("))) << t.toStdString();
  // A second load changes nothing, not even the SQL texts; a second module
  // does not warn again.
  Logico("SEPAREACONFWMS", "N");
  // The row now says N, yet SepAreaConf has to stay true: calling the load again on the same
  // module must not read the setting afresh.
  w.CarregaParametros();
  EXPECT_TRUE(w.Parametros().SepAreaConf);
  EXPECT_EQ(w.Sql().Textos(), textos);
  NovoModulo();
  Wms();
  EXPECT_LE(avisos(), 1);
}

// The priority unit is a bound value: a quote in it changes no SQL.
TEST_P(WmsRegras, UnidadePrioritariaVinculada) {
  // Adds a unit larger than the box, PL of 120 against CX of 12, so that size order and priority
  // order give different lists.
  Insere(QStringLiteral("TGFVOA"), {{"CODPROD", 1}, {"CODVOL", "PL"}, {"QUANTIDADE", 120}, {"DIVIDEMULTIPLICA", "M"},
                                    {"ATIVO", "S"}, {"CODBARRA", "27890001"}});
  // Asks the current module on each call, so the same lambda shows the effect of a setting once
  // NovoModulo() has run.
  const auto ordem = [&] {
    QStringList r;
    for (const TUnidadeProduto& u : Wms().Unidades().CarregaUnidadesProduto(1)) r << u.CodVol;
    return r;
  };
  EXPECT_EQ(ordem(), (QStringList{"PL", "CX", "UN"}));
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = ' CX ' WHERE CHAVE = 'UNPRIORSEPWMS'"));
  NovoModulo();
  // The priority unit moves to the front and the others stay largest first: CX, then PL, then UN.
  EXPECT_EQ(ordem(), (QStringList{"CX", "PL", "UN"}));
  // The doubled quotes are SQL escaping; the stored text is X' OR '1'='1. It equals no unit code,
  // so the order falls back to largest first.
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = 'X'' OR ''1''=''1' WHERE CHAVE = 'UNPRIORSEPWMS'"));
  NovoModulo();
  EXPECT_EQ(ordem(), (QStringList{"PL", "CX", "UN"}));
}

// Every refusal of the checks before a send, each on the smallest list that
// shows it.
TEST_P(WmsRegras, RecusasAntesDoEnvio) {
  // These operation types each add a distinguishing trait: 31 the schedule, 32 manual use, 33
  // manual use with counter separation, 41 counter exit, 42 warranty exit. Pairing a note of one
  // with a plain note provokes the mixing refusals.
  TOP(31, QStringLiteral("C"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "E"}, {"EXIGEAGENDAWMS", "S"}});
  TOP(32, QStringLiteral("C"), {{"UTILIZAWMS", "M"}, {"TIPATUALWMS", "E"}});
  TOP(33, QStringLiteral("C"), {{"UTILIZAWMS", "M"}, {"TIPATUALWMS", "E"}, {"SEPBALCAO", "S"}});
  TOP(41, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"SEPBALCAO", "S"}});
  TOP(42, QStringLiteral("P"), {{"UTILIZAWMS", "S"}, {"TIPATUALWMS", "B"}, {"ENVGARANTIA", "S"}});
  // Under WMS control but given no barcode here, so note 506 is refused for the product itself and
  // not for an alternative unit.
  Produto(3, {{"UTILIZAWMS", "S"}, {"CODVOL", "UN"}});
  Parceiro(9);
  Compra(500);
  Compra(501, {{"CODTIPOPER", 31}});
  Compra(502, {{"CODTIPOPER", 32}});
  Compra(503, {{"CODTIPOPER", 33}});
  Compra(504, {}, 9);
  Nota(505, 30, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(505, 1, 2, 1, 1);
  Nota(506, 30, QStringLiteral("C"), {{"STATUSNOTA", "L"}, {"CODPARC", 8}});
  Item(506, 1, 3, 1, 1);
  Pedido(600);
  Pedido(601, {{"STATUSNOTA", "A"}});
  Pedido(602, {{"CODTIPOPER", 41}, {"ORDEMCARGA", 9}});
  Pedido(603, {{"CODTIPOPER", 42}});
  // Leaves product 1 without a barcode on its alternative units. The mixing cases on note 500
  // still expect their own messages, so those checks must come before the barcode one.
  Exec(QStringLiteral("UPDATE TGFVOA SET CODBARRA = NULL WHERE CODPROD = 1"));
  const struct {
    const char* nome;
    // May be empty, so the loop tests it before calling; calling an empty std::function would
    // throw.
    std::function<void()> prepara;
    // Receives the module as an argument because the loop replaces it before each case.
    std::function<void(TdmWMSArmazem&)> faz;
    QString mensagem;
  } casos[] = {
      {"sem itens do WMS",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioRecebimento({505}); },
       U("Não existem itens controlados no WMS pendentes de envio nesta seleção.")},
      {"agenda",
       {},
       [](TdmWMSArmazem& w) {
         w.Envio().ValidaEnvioRecebimento({500, 501});
       },
       U("Não podem haver notas com a Top parametrizada para\rexigir agenda no WMS e não exigir no mesmo envio para o "
         "WMS.")},
      {"automático e manual",
       {},
       [](TdmWMSArmazem& w) {
         w.Envio().ValidaEnvioRecebimento({500, 502});
       },
       U("Não podem haver notas com a Top parametrizada\rpara utilização do WMS de forma Automática e \rManual no "
         "mesmo envio para o WMS.\r")},
      {"balcão (também com uso diferente)",
       {},
       [](TdmWMSArmazem& w) {
         // Note 503 differs from 500 in both manual use and counter separation; the counter
         // message is expected, so that check has to win over the automatic/manual one.
         w.Envio().ValidaEnvioRecebimento({500, 503});
       },
       U("Não podem haver notas com a Top parametrizada para\rseparação Balcão e separação não Balcão no mesmo envio "
         "para o WMS.")},
      {"código de barras",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioRecebimento({506}); },
       U("Não foi possível enviar para o WMS.\rProdutos sem código de barras: \r\r\r3 PRODUTO 3")},
      {"código de barras da unidade alternativa",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioRecebimento({500}); },
       U("Não foi possível enviar para o WMS.\rProdutos sem código de barras: \r\r\r1 PRODUTO 1 na unidade "
         "alternativa.")},
      {"parceiros", [this] { Exec(QStringLiteral("UPDATE TGFVOA SET CODBARRA = '1'")); },
       [](TdmWMSArmazem& w) {
         // Both notes carry product 1, for partners 8 and 9. The barcodes filled just before let
         // the check get past the barcode refusal, and nothing clears them again, so this case
         // must stay after the barcode ones.
         w.Envio().ValidaEnvioRecebimento({500, 504});
       },
       U("Não foi possível enviar para o WMS.\r\rProduto: 1 em notas com parceiros diferentes.\rNota Nro único: 500. "
         "Parceiro: 8.\rNota Nro único: 504. Parceiro: 9.\r")},
      {"saída com TOP de entrada",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioRecebimento({600}); },
       U("Existem Notas na Seleção com a TOP configurada para \"Baixar\" no WMS. Nro único 600.\rPara enviar "
         "p/Recebimento no WMS a TOP de todas as notas da seleção devem estar configuradas para \"Entrar\" no WMS.")},
      {"entrada na expedição",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioExpedicao({500}); },
       U("Existem Notas na Seleção com a TOP configurada para \"Entrar\" no WMS. Nro único 500.\rPara enviar "
         "p/Expedição a TOP de todas as notas da seleção devem estar configuradas para \"Baixar\" no WMS.")},
      {"pedido não confirmado",
       {},
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioExpedicao({601}); },
       U("Para envio para o WMS a NF deve estar confirmada. Verifique a Nota/Pedido nro único: 601")},
      {"picking sem reabastecimento", [this] { Logico("PRIORPICKINGWMS", "S"); },
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioExpedicao({600}); },
       U("Parâmetro PRIORPICKINGWMS (define que a separação será feita sempre a partir do picking), exige que o "
         "parâmetro REABCORRECAOWMS (gerar reabastecimento corretivo) também esteja ligado.\rVerifique a configuração "
         "de seus parâmetros e tente novamente.")},
      {"sem OC", [this] { Logico("SEPAREACONFWMS", "S"); },
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioExpedicao({600}); },
       U("Apenas a TOP configurada para Venda Balcão permite envio para o WMS sem OC. Nota/Pedido nro único: 600 não "
         "é venda Balcão e não possui OC informada.")},
      {"balcão com OC", [this] { Logico("SEPAREACONFWMS", "S"); },
       [](TdmWMSArmazem& w) { w.Envio().ValidaEnvioExpedicao({602}); },
       U("Pedido/Nota de Venda Balcão não pode estar com a Ordem de Carga preenchida. Verifique a Nota/Pedido nro "
         "único: 602")},
      {"garantia misturada",
       [this] { Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 300 WHERE CHAVE = 'WMSCODENDGAR'")); },
       [](TdmWMSArmazem& w) {
         w.Envio().ValidaEnvioExpedicao({600, 603});
       },
       U("Não podem haver notas com a Top parametrizada para envio em garantia\rmisturadas com outros tipos de TOP no "
         "mesmo envio para o WMS.")},
  };
  for (const auto& c : casos) {
    // Undoes the switches earlier cases turned on. REABCORRECAOWMS is not touched, and the picking
    // case relies on it being off.
    Exec(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'N' WHERE CHAVE IN ('PRIORPICKINGWMS', 'SEPAREACONFWMS')"));
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'WMSCODENDGAR'"));
    if (c.prepara) c.prepara();
    // Must follow the preparation, or the check would run with the settings of the previous case.
    NovoModulo();
    EXPECT_EQ(dvtest::MensagemDe([&] { c.faz(Wms()); }), c.mensagem) << c.nome;
  }
}

// The rows fit companies 1 and 2 controlling WMS and 3 and 4 not. Equal companies mean no
// transfer. An exit transfer needs a controlling origin and a destination that does not control,
// as 1 to 3; an entry needs the reverse, as 3 to 2. An empty message means accepted.
TEST_P(WmsRegras, RegrasDasEmpresas) {
  const struct {
    int codEmp, codEmpTransf;
    const char* utiliza;
    const char* tipo;
    QString mensagem;
  } casos[] = {
      {1, 1, "N", "E", U("A TOP deve utilizar WMS. Nro único 9")},
      {3, 1, "S", "B", U("Empresa Origem de uma Transferência saindo do WMS deve controlar WMS. Nro único 9")},
      {1, 2, "S", "B", U("Empresa Destino de uma Transferência saindo do WMS não pode controlar WMS. Nro único 9")},
      {1, 3, "S", "B", QString()},
      {1, 2, "S", "E", U("Empresa Origem de uma Transferência para o WMS não pode controlar WMS. Nro único 9")},
      {3, 3, "S", "E", U("Empresa da Nota/Pedido selecionado não controla WMS. Nro único 9")},
      {3, 2, "S", "E", QString()},
      {3, 4, "S", "E", U("Empresa Destino de uma Transferência para o WMS deve controlar WMS. Nro único 9")},
      {1, 1, "S", "B", QString()},
  };
  for (const auto& c : casos)
    EXPECT_EQ(dvtest::MensagemDe([&] {
                Wms().Envio().ValidaEmpresasEnvio(c.codEmp, c.codEmpTransf, QString::fromLatin1(c.utiliza),
                                                  QString::fromLatin1(c.tipo), 9);
              }),
              c.mensagem)
        << c.codEmp << "/" << c.codEmpTransf << " " << c.tipo;
}

// Orders of one TOP are merged per partner and sale type only.
TEST_P(WmsRegras, AgrupamentoPorParceiro) {
  Parceiro(9);
  Pedido(600, {{"CODTIPVENDA", 1}});
  Pedido(601, {{"CODTIPVENDA", 1}}, 9);
  Pedido(602, {{"CODTIPVENDA", 1}});
  Pedido(603, {{"CODTIPVENDA", 1}}, 9);
  Pedido(604, {{"CODTIPVENDA", 2}});
  Pedido(605, {{"CODTIPVENDA", 1}}, 9);
  // Partners alternate in the input, so grouping cannot rely on neighbours. Order 604 is alone in
  // its sale type and appears in no group; the others keep their input order, giving 600, 602 and
  // 601, 603, 605.
  const QList<QList<qint64>> g = Wms().Envio().GruposPedidosParceiro({600, 601, 602, 603, 604, 605});
  EXPECT_EQ(g, (QList<QList<qint64>>{{600, 602}, {601, 603, 605}}));
}

DV_DB_TEST_SUITE(WmsRegras);

}  // namespace regras_test
