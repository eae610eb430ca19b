#include <gtest/gtest.h>

#include "base/servicos/IDmPesagem.h"
#include "platform/os/DateTime.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class RegrasValidacoesTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parceiro(7);
    Produto(1);
    Produto(2);
  }
  QString Msg(const std::function<void()>& f) { return dvtest::MensagemDe(f); }
  void Limpa(std::initializer_list<const char*> tabelas) {
    for (const char* t : tabelas) Exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
  }
};
DV_DB_TEST_SUITE(RegrasValidacoesTest);

// Provisions must add up exactly to the item's quantity.
TEST_P(RegrasValidacoesTest, PrevisaoDeEntrega) {
  TOP(10, QStringLiteral("P"), {{"PROVISENTREGA", "S"}});
  Nota(500, 10, QStringLiteral("P"));
  EXPECT_EQ(Msg([&] { Motor().ValidaPrevisaoEntrega(500); }),
            QString::fromUtf8("Não existe nenhum item para Pedido/Nota número 500"));
  Item(500, 1, 1, 10, 1);
  EXPECT_EQ(Msg([&] { Motor().ValidaPrevisaoEntrega(500); }),
            QString::fromUtf8("A TOP exige previsão de entrega, mas o Produto 1  - PRODUTO 1 ( Sequência 1 ) não tem "
                              "previsão."));
  const struct {
    double primeira, segunda;
    bool aceita;
  } casos[] = {{6, 3.999, false}, {6, 4, true}, {6, 4.001, false}, {3.3, 6.7, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.segunda);
    Limpa({"TGFDTP"});
    Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQENTREGA", 1}, {"QTD", c.primeira}});
    Insere(QStringLiteral("TGFDTP"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQENTREGA", 2}, {"QTD", c.segunda}});
    EXPECT_EQ(
        Msg([&] { Motor().ValidaPrevisaoEntrega(500); }),
        c.aceita ? QString() : QString::fromUtf8("A quantidade do item e a quantidade da previsão estão diferentes."));
  }
  // The note is read again at each check: another TOP takes effect.
  TOP(20, QStringLiteral("P"));
  Exec(QStringLiteral("DELETE FROM TGFDTP"));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPOPER = 20 WHERE NUNOTA = 500"));
  EXPECT_NO_THROW(Motor().ValidaPrevisaoEntrega(500));
  // Purchases are not checked.
  TOP(30, QStringLiteral("C"), {{"PROVISENTREGA", "S"}});
  Nota(510, 30, QStringLiteral("C"));
  EXPECT_NO_THROW(Motor().ValidaPrevisaoEntrega(510));
}

// Negotiated freight below the gross freight needs a follow-up occurrence
// of kind F; how the refusal is told depends on the flags.
TEST_P(RegrasValidacoesTest, FreteNegociado) {
  const QString msg = QString::fromUtf8("Vlr Negoc. Frete não possui ocorrência registrada na tela de acompanhamento.");
  TOP(10, QStringLiteral("P"));
  TOP(20, QStringLiteral("V"));
  Nota(500, 10, QStringLiteral("P"), {{"FRETEVLRNEGOC", 80}, {"FRETEVLRBRUTO", 100}});
  Nota(501, 10, QStringLiteral("P"), {{"FRETEVLRNEGOC", 0}, {"FRETEVLRBRUTO", 100}});
  Nota(502, 20, QStringLiteral("V"), {{"FRETEVLRNEGOC", 80}, {"FRETEVLRBRUTO", 100}});
  Motor().Param.FreteDescMax = 10;
  EXPECT_TRUE(Motor().ValidaFreteNegociado(0, true, true));
  EXPECT_TRUE(Motor().ValidaFreteNegociado(501, true, true));
  EXPECT_TRUE(Motor().ValidaFreteNegociado(502, true, true));
  EXPECT_EQ(Msg([&] { Motor().ValidaFreteNegociado(500, true, true); }), msg);
  EXPECT_FALSE(Motor().ValidaFreteNegociado(500, true, false));
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, msg);
  const auto mostradas = script.script.shown.size();
  EXPECT_FALSE(Motor().ValidaFreteNegociado(500, false, false));
  EXPECT_EQ(script.script.shown.size(), mostradas);
  // An occurrence of another kind does not count; one of kind F does.
  Insere(QStringLiteral("TGFACT"), {{"NUNOTA", 500}, {"SEQUENCIA", 0}, {"REFERENCIA", "X"}, {"OCORRENCIAS", "x"}});
  EXPECT_FALSE(Motor().ValidaFreteNegociado(500, false, false));
  Exec(QStringLiteral("UPDATE TGFACT SET REFERENCIA = 'F'"));
  EXPECT_TRUE(Motor().ValidaFreteNegociado(500, true, true));
  Motor().Param.FreteDescMax = 0;
  Exec(QStringLiteral("DELETE FROM TGFACT"));
  EXPECT_TRUE(Motor().ValidaFreteNegociado(500, true, true));
}

// Services of an NFS-e share one service type: at item entry the first
// service is accepted; at confirmation every service needs its type and
// all types agree (an item's ISS row overrides its product's).
TEST_P(RegrasValidacoesTest, ServicosNFSe) {
  const QString m1 = QString::fromUtf8(
      "Para NFS-e, o campo \"Tipo de Serviço\" do cadastro de \n\rserviços tem que "
      "ser diferente de vazio.");
  const QString m2 = QString::fromUtf8(
      "Para NFS-e, todos os serviços devem ter a mesma informação no campo \n\r"
      "\"Tipo de Serviço\" do cadastro de serviços.");
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = '1' WHERE CODEMP = 1"));
  TOP(10, QStringLiteral("V"), {{"NFSE", "N"}});
  Produto(11, {{"USOPROD", "S"}, {"CODLST", 101}});
  Produto(12, {{"USOPROD", "S"}, {"CODLST", 102}});
  Produto(13, {{"USOPROD", "S"}});
  Nota(500, 10, QStringLiteral("V"));
  EXPECT_NO_THROW(Motor().ValidaServicosNFSe(500, 11));
  EXPECT_EQ(Msg([&] { Motor().ValidaServicosNFSe(500, 13); }), m1);
  EXPECT_EQ(Msg([&] { Motor().ValidaServicosNFSe(500, 1); }), m1);  // not a service
  Item(500, 1, 11, 1, 10, {{"USOPROD", "S"}});
  EXPECT_NO_THROW(Motor().ValidaServicosNFSe(500, 11));
  EXPECT_EQ(Msg([&] { Motor().ValidaServicosNFSe(500, 12); }), m2);
  EXPECT_NO_THROW(Motor().ValidaServicosNFSe(500, 0));
  Item(500, 2, 12, 1, 10, {{"USOPROD", "S"}});
  EXPECT_EQ(Msg([&] { Motor().ValidaServicosNFSe(500, 0); }), m2);
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 500}, {"SEQUENCIA", 2}, {"CODIMP", 4}, {"CODINC", 1}, {"CODLST", 101}});
  EXPECT_NO_THROW(Motor().ValidaServicosNFSe(500, 0));
  Item(500, 3, 13, 1, 10, {{"USOPROD", "S"}});
  EXPECT_EQ(Msg([&] { Motor().ValidaServicosNFSe(500, 0); }), QString::fromUtf8("Serviço 13. ") + m1);
  // A note that is no NFS-e is not checked.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFSE = 'N' WHERE CODEMP = 1"));
  EXPECT_NO_THROW(Motor().ValidaServicosNFSe(500, 0));
}

// A TOP change of a listed order: to the same TOP or on a note without
// items nothing is asked; to another listed TOP it is refused; to an
// unlisted one the user is asked and Yes moves the items to the header
// company.
TEST_P(RegrasValidacoesTest, TrocaDeTOP) {
  ParamComerciais.TemTOPSPdSemPFat = true;
  Motor().Param.TopsPDSemPFat = QStringLiteral("10\n11");
  TOP(10, QStringLiteral("P"));
  Nota(500, 10, QStringLiteral("P"));
  EXPECT_NO_THROW(Motor().ValidaTrocaTOP(500, 10, 12, 1));
  Item(500, 1, 1, 1, 1, {{"CODEMP", 2}});
  EXPECT_NO_THROW(Motor().ValidaTrocaTOP(500, 10, 10, 1));
  EXPECT_TRUE(script.script.shown.empty());
  EXPECT_EQ(Msg([&] { Motor().ValidaTrocaTOP(500, 10, 11, 1); }),
            QString::fromUtf8("Não é permitido trocar uma TOP por outra que faz parte da lista de TOP´s contídas no "
                              "parâmetro \"TOPSPDSEMPFAT\"."));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(Msg([&] { Motor().ValidaTrocaTOP(500, 10, 12, 1); }), QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("Houve troca da TOP, mas a TOP escolhida não faz parte da lista de TOP´s contidas no "
                              "parâmetro \"TOPSPDSEMPFAT\".\nFaz-se necessário que a(s) empresa(s) do(s) item(ns) da "
                              "nota seja(m) ajustado(s). Deseja continuar ?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODEMP FROM TGFITE")).toInt(), 2);
  script.script.Push(ui::mrYes);
  EXPECT_NO_THROW(Motor().ValidaTrocaTOP(500, 10, 12, 1));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Outra()->SelectValue(QStringLiteral("SELECT CODEMP FROM TGFITE")).toInt(), 1);
}

// Partner and company of an order priced by partner and company cannot
// change once it has items; the company of the header must be in the items.
TEST_P(RegrasValidacoesTest, PedidoComPrecoPorParceiroEEmpresa) {
  ParamComerciais.TemTOPSPdSemPFat = true;
  Motor().Param.TopsPDSemPFat = QStringLiteral("10");
  dm->ChavesDV.RegraTabela = 9;
  TOP(10, QStringLiteral("P"));
  Nota(500, 10, QStringLiteral("P"));
  EXPECT_NO_THROW(Motor().ValidaTrocaParceiro(500, 8, 7, 10, QStringLiteral("P")));
  Item(500, 1, 1, 1, 1, {{"CODEMP", 2}});
  EXPECT_NO_THROW(Motor().ValidaTrocaParceiro(500, 7, 7, 10, QStringLiteral("P")));
  EXPECT_NO_THROW(Motor().ValidaTrocaParceiro(500, 8, 7, 11, QStringLiteral("P")));
  EXPECT_EQ(Msg([&] { Motor().ValidaTrocaParceiro(500, 8, 7, 10, QStringLiteral("P")); }),
            QString::fromUtf8("Não pode alterar o Parceiro desta Nota, para esta TOP, com itens já cadastrados.\n"
                              "Pois a TOP está contidas na lista do parâmetro \"TOPSPDSEMPFAT\". "));
  EXPECT_TRUE(Msg([&] {
                Motor().ValidaTrocaEmpresa(500, 2, 1, 10, QStringLiteral("P"));
              }).startsWith(QString::fromUtf8("Não pode alterar a Empresa desta Nota")));
  EXPECT_EQ(Msg([&] { Motor().ValidaEmpresaItens(500); }),
            QString::fromUtf8("A empresa da cabeçalho da nota não está presente nos itens na nota.\n"
                              "Troque a empresa do cabeçalho ou a dos itens."));
  Item(500, 2, 2, 1, 1);
  EXPECT_NO_THROW(Motor().ValidaEmpresaItens(500));
}

// Reserved shortages of own stock must go through the intercompany
// process, less what recent reserving items checked out; the look-back is
// never shorter than 360 days.
TEST_P(RegrasValidacoesTest, EstoqueIntercompany) {
  Motor().Param.ObrigInterComp = true;
  ParamComerciais.NroDiasNota = 30;
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1},
                                    {"CODPROD", 1},
                                    {"CODLOCAL", 0},
                                    {"CONTROLE", " "},
                                    {"TIPO", "P"},
                                    {"CODPARC", 0},
                                    {"ESTOQUE", 5},
                                    {"RESERVADO", 10}});
  TOP(10, QStringLiteral("P"));
  const QString msg =
      QString::fromUtf8("Existe produto sem estoque que deve ser resolvido pelo processo Intercompany.");
  EXPECT_EQ(Msg([&] { Motor().ValidaEstoqueIntercompany(QStringLiteral("P")); }), msg);
  EXPECT_NO_THROW(Motor().ValidaEstoqueIntercompany(QStringLiteral("V")));
  const struct {
    int diasAtras;
    bool recusa;
  } casos[] = {{200, false}, {400, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.diasAtras);
    Limpa({"TGFITE", "TGFCAB"});
    Nota(500, 10, QStringLiteral("P"), {{"DTNEG", QVariant(os::ToQDate(os::Date() - c.diasAtras))}});
    Item(500, 1, 1, 5, 1, {{"RESERVA", "S"}, {"PENDENTE", "S"}, {"QTDCONFERIDA", 5}});
    EXPECT_EQ(Msg([&] { Motor().ValidaEstoqueIntercompany(QStringLiteral("P")); }), c.recusa ? msg : QString());
  }
}

// Returns of notes with grouped boletos: the boletos are ungrouped unless
// one of them was already settled and the user chooses to go on without.
TEST_P(RegrasValidacoesTest, DesagrupamentoDeBoletos) {
  TOP(10, QStringLiteral("V"));
  TOP(20, QStringLiteral("D"));
  Nota(700, 10, QStringLiteral("V"), {{"AGRUPBOL", "A"}});
  Nota(701, 10, QStringLiteral("V"), {{"AGRUPBOL", "A"}});
  Nota(702, 10, QStringLiteral("V"), {{"AGRUPBOL", "A"}});
  Nota(500, 20, QStringLiteral("D"));
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 700}, {"SEQUENCIAORIG", 1}});
  auto titulo = [&](int nuFin, qint64 nuNota, const char* nossoNum) {
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", nuFin},
                                      {"CODEMP", 1},
                                      {"NUNOTA", nuNota},
                                      {"RECDESP", 1},
                                      {"CODPARC", 7},
                                      {"DTNEG", Dt(2026, 12, 1)},
                                      {"DTVENC", Dt(2026, 12, 30)},
                                      {"DHMOV", DtHr(2026, 12, 1)},
                                      {"VLRDESDOB", 10},
                                      {"NOSSONUM", QString::fromLatin1(nossoNum)},
                                      {"CODIGOBARRA", "123"},
                                      {"NUMREMESSA", 4}});
  };
  titulo(1, 700, "X1");
  titulo(2, 701, "X1");
  titulo(3, 702, "X2");
  Motor().ValidaDesagrupamentoBoletos(500);
  EXPECT_TRUE(Motor().DesagruparBoletos);
  EXPECT_TRUE(script.script.shown.empty());
  Motor().DesagrupaBoletos(500);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE AGRUPBOL = 'I'")).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NOSSONUM IS NULL AND CODIGOBARRA IS NULL"
                                 " AND NUMREMESSA IS NULL"))
                .toInt(),
            2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT AGRUPBOL FROM TGFCAB WHERE NUNOTA = 702")).toString(), QStringLiteral("A"));

  // A settled boleto: No cancels, Yes goes on without ungrouping.
  Exec(QStringLiteral("UPDATE TGFCAB SET AGRUPBOL = 'A'"));
  Exec(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = 'X1' WHERE NUFIN IN (1, 2)"));
  Exec(QStringLiteral("UPDATE TGFFIN SET DHBAIXA = :D WHERE NUFIN = 2"), {{QStringLiteral("D"), {DtHr(2026, 12, 5)}}});
  script.script.Push(ui::mrNo);
  EXPECT_EQ(Msg([&] { Motor().ValidaDesagrupamentoBoletos(500); }),
            QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_EQ(script.script.Last().text,
            QString::fromUtf8("Não é possível desagrupar boletos ligado a nota de origem. Existem financeiros ligados "
                              "a boleto que já foram baixados. Continua ?"));
  script.script.Push(ui::mrYes);
  Motor().ValidaDesagrupamentoBoletos(500);
  EXPECT_FALSE(Motor().DesagruparBoletos);
}

// The smaller refusals, each with its passing case.
TEST_P(RegrasValidacoesTest, RegrasSimples) {
  // Import declarations need their additions.
  TOP(10, QStringLiteral("C"), {{"DIGINFIMPORTA", "S"}});
  Nota(500, 10, QStringLiteral("C"));
  Item(500, 1, 2, 1, 1);
  EXPECT_NO_THROW(Motor().ValidaDeclaracaoImportacao(500));
  Insere(QStringLiteral("TGFIDI"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", 1}});
  EXPECT_EQ(Msg([&] { Motor().ValidaDeclaracaoImportacao(500); }),
            QString::fromUtf8("Declaração de Importação. Cód.Produto: 2.\n\rExiste \"DECLARAÇÃO DE IMPORTAÇÃO - "
                              "DI\" sem informações de \"ADIÇÕES - AD\"."));
  Insere(QStringLiteral("TGFIAD"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"SEQDI", 1}, {"SEQAD", 1}});
  EXPECT_NO_THROW(Motor().ValidaDeclaracaoImportacao(500));

  // Promotional prices per company and location.
  Item(500, 2, 1, 1, 9, {{"CODPROMO", 3}, {"VLRPROMO", 10}});
  EXPECT_EQ(Msg([&] { Motor().ValidaDescontosPromocionais(500); }),
            QString::fromUtf8("Produto 1. Não pode ter o preço menor que o preço de descontos promocionais por "
                              "Empresa/Local."));
  Item(500, 3, 1, 1, 12);
  EXPECT_EQ(Msg([&] { Motor().ValidaDescontosPromocionais(500); }),
            QString::fromUtf8("Produto 1. Não pode estar na mesma nota com Descontos promocionais por Empresa/Local "
                              "diferentes."));

  // Production planning.
  Insere(QStringLiteral("TGFPPL"), {{"NUPLANEJ", 1}, {"NUNOTAORIG", 500}});
  EXPECT_EQ(Msg([&] { Motor().VerificaPlanejamentoProducao(500); }),
            QString::fromUtf8("Pedidos com planejamento de produção, não podem ser alterados."));
  Motor().Param.ValPlanAltPed = false;
  EXPECT_NO_THROW(Motor().VerificaPlanejamentoProducao(500));

  // Validity dates of lots.
  Motor().Param.LoteDtVal = true;
  Produto(3, {{"TIPCONTEST", "L"}});
  Item(500, 4, 3, 1, 1, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", 1}});
  Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", 3}, {"CODLOCAL", 0}, {"CONTROLE", "L1"}});
  EXPECT_EQ(Msg([&] { Motor().ValidaDataValidadeLotes(500); }),
            QString::fromUtf8("Falta informar Data de Validade em alguns produtos."));
  Exec(QStringLiteral("UPDATE TGFEST SET DTVAL = :D"), {{QStringLiteral("D"), {Dt(2027, 1, 1)}}});
  EXPECT_NO_THROW(Motor().ValidaDataValidadeLotes(500));

  // An NF-e needs an item.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 1"));
  TOP(20, QStringLiteral("V"), {{"NFE", "N"}, {"CODMODDOC", 55}});
  Nota(510, 20, QStringLiteral("V"));
  EXPECT_EQ(Msg([&] { Motor().ValidaItensNFe(510); }), QString::fromUtf8("Nota NF-e tem que ter pelo menos um item."));
  Item(510, 1, 1, 1, 1);
  EXPECT_NO_THROW(Motor().ValidaItensNFe(510));
}

// Weighing: a TOP that asks for it needs the weighing service to report a
// net weight for the note.
class PesagemTeste : public TdmPesagem {
 public:
  using TdmPesagem::TdmPesagem;
  bool NotaTemPesagem(qint64 nuNota) override { return nuNota == 501; }
};

TEST_P(RegrasValidacoesTest, Pesagem) {
  RegistroDmPesagem::Registra([] { return new PesagemTeste(QCoreApplication::instance()); });
  TOP(10, QStringLiteral("V"), {{"PODEPESAGEM", "S"}});
  TOP(20, QStringLiteral("V"));
  Nota(500, 10, QStringLiteral("V"));
  Nota(501, 10, QStringLiteral("V"));
  Nota(502, 20, QStringLiteral("V"));
  EXPECT_EQ(Msg([&] { Motor().ValidaPesagem(500); }),
            QString::fromUtf8("Confirmação não é permitida sem efetuar a pesagem."));
  EXPECT_NO_THROW(Motor().ValidaPesagem(501));
  EXPECT_NO_THROW(Motor().ValidaPesagem(502));
  RegistroDmPesagem::Registra({});
}

}  // namespace
