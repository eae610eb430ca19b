// Confirming from the header's button on both engines: a sale with a
// freight order bills the order as the carrier's note before the
// confirmation's own transaction, and a later failure takes that note apart
// again and leaves the sale open; an NF-e's header discount under layout
// 4.01 needs DISTDESCNFE.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "base/DmTSI.h"
#include "base/forms/frmMsg_F12.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "base/servicos/IDmCancelNota.h"
#include "base/servicos/IDmCriterioRateio.h"
#include "base/servicos/IDmLaudo.h"
#include "commercial/notes/ports/metasNota.h"
#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "base/servicos/IFrmValidacaoConferenciaNota.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmFaturamento.h"
#include "finance/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "tests/noteheader/ResumoTest.h"
#include "tests/notes/VendaConfirmavelTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace confirmacao_cabecalho_test {

// A cash module that refuses to record: the confirmation fails inside its
// own transaction, after the freight order was billed.
class CaixaFechado : public TdmTGFFinanceiro {
 public:
  using TdmTGFFinanceiro::TdmTGFFinanceiro;
  void RegistraMovimentoCaixa(qint64, int, qint64, const QString&, num::Decimal) override {
    throw Exception(QStringLiteral("caixa fechado"));
  }
};

// The steps a confirmation runs, in their order, each with whether the
// confirmation's transaction (or a step's own) was open when it ran.
QStringList& Passos() {
  static QStringList p;
  return p;
}
// Only a step's first run counts (the apportionment also follows every
// store of the header).
void Passo(const char* nome) {
  for (const QString& p : std::as_const(Passos()))
    if (p.startsWith(QLatin1String(nome) + QLatin1Char(':'))) return;
  Passos() << QLatin1String(nome) + (DmTSI().dba.InTransaction() ? QStringLiteral(":T") : QStringLiteral(":-"));
}
class RateioGravado : public TdmCriterioRateio {
 public:
  using TdmCriterioRateio::TdmCriterioRateio;
  bool RateiaPorProdutoGrupo(qint64) override {
    Passo("rateio");
    return false;
  }
};
class MetasGravadas : public TdmMETAS {
 public:
  using TdmMETAS::TdmMETAS;
  void AtualizaMetasNota(qint64) override { Passo("metas"); }
};
class CaixaGravado : public TdmTGFFinanceiro {
 public:
  using TdmTGFFinanceiro::TdmTGFFinanceiro;
  void RegistraMovimentoCaixa(qint64 a, int b, qint64 c, const QString& d, num::Decimal e) override {
    Passo("caixa");
    TdmTGFFinanceiro::RegistraMovimentoCaixa(a, b, c, d, e);
  }
};
class BaixaGravada : public TBaixaTitulosNota {
 public:
  using TBaixaTitulosNota::TBaixaTitulosNota;
  void BaixaTitulosNota(qint64, bool) override { Passo("baixa"); }
};
class PAFGravado : public TdmPAF {
 public:
  using TdmPAF::TdmPAF;
  void GravaMD5Nota(qint64) override { Passo("md5"); }
};
// A blind check that finds differences and makes a return note 5000; a
// report module whose return note refuses.
class ConferenciaComDiferencas : public TfrmValidacaoConferenciaNota {
 public:
  using TfrmValidacaoConferenciaNota::TfrmValidacaoConferenciaNota;
  bool ValidaConferencia(qint64, QString& mensagem) override {
    mensagem = motivo;
    return motivo.isEmpty();
  }
  bool TemDivergencia() override { return true; }
  qint64 GeraNotaDevolucao() override {
    Passo("devolucao");
    DmTSI().dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA,"
                                       " NUMNOTA, CODPARC, DTNEG) SELECT 5000, CODEMP, CODTIPOPER, DHTIPOPER, 'E', 'A', 0,"
                                       " CODPARC, DTNEG FROM TGFCAB WHERE NUNOTA = 1000"));
    return 5000;
  }
  static inline QString motivo;
};
class LaudoRecusado : public TdmLaudo {
 public:
  using TdmLaudo::TdmLaudo;
  bool ExigeLiberacao(qint64) override { return true; }
  bool FaltaLiberacao(qint64) override { return true; }
  qint64 GeraDevolucaoLaudo(qint64) override {
    Passo("laudo");
    throw Exception(QStringLiteral("laudo recusado"));
  }
};

class NoteConfirmationCabecalho : public VendaConfirmavelTest<ResumoTest> {
 protected:
  void SetUp() override {
    ResumoTest::SetUp();
    PreparaVenda(QStringLiteral("DVCONFCABECALHO"), {{"UTILIZAWMS", "N"}});
    RegistraDmCancelNota();
    // The shared billing module of an earlier test served another database.
    delete &DmFaturamento(*dm);
  }
  void TearDown() override {
    resumo.reset();
    delete &DmFaturamento(*dm);
    Passos().clear();
    RegistroDmCriterioRateio::Registra({});
    RegistroDmMETAS::Registra({});
    RegistroBaixaTitulosNota::Registra({});
    RegistroDmPAF::Registra({});
    RegistroFrmValidacaoConferenciaNota::Registra({});
    RegistroDmLaudo::Registra({});
    RegistroDmCancelNota::Registra({});
    DesfazVenda();
    ResumoTest::TearDown();
  }
  qint64 Conta(const QString& sql) { return Outra()->SelectValue(sql).toLongLong(); }
  QString Status(qint64 nuNota) {
    return Outra()->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = %1").arg(nuNota)).toString();
  }
  TfrmResumo& Abre() {
    Motor();
    resumo = Cria('V');
    resumo->SetPodeIncluir(true);
    resumo->SetPodeAlterar(true);
    resumo->LigaConfirmacao();
    resumo->AbrirNota(1000, QLatin1Char('V'));
    return *resumo;
  }
  // Clicks the confirm button; the F12 windows it shows are read and closed.
  void Confirma() {
    ClicaLendoF12(resumo->btnConfirmar, mensagensF12);
  }
  // The freight order 2000 (TOP 200, billed as a purchase of TOP 201) with
  // its freight service of 30.00, named by the sale 1000.
  void PedidoFrete() {
    Exec(QStringLiteral("UPDATE TGFTOP SET EXIGEPEDFRET = 'S' WHERE CODTIPOPER = 100"));
    ParamTexto(QStringLiteral("SERVFRET"), QStringLiteral("9"));
    TOP(200, QStringLiteral("O"), {{"CODTIPOPERDESTINO", 201}, {"ATUALEST", "N"}, {"ATUALFIN", 0}, {"PEDFRETE", "S"}});
    TOP(201, QStringLiteral("C"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "A"}});
    Exec(QStringLiteral("UPDATE TGFPAR SET TRANSPORTADORA = 'S' WHERE CODPARC = 7"));
    Produto(9, {{"USOPROD", "S"}});
    Nota(2000, 200, QStringLiteral("O"), {{"CODPARC", 7}, {"STATUSNOTA", "L"}, {"VLRNOTA", 30.0}, {"DTNEG", QDate::currentDate()}});
    Item(2000, 1, 9, 1, 30, {{"PENDENTE", "S"}, {"STATUSNOTA", "L"}, {"USOPROD", "S"}});
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPFRETE = 'N', VLRFRETE = 30, NUNOTAPEDFRET = 2000, CODPARCTRANSP = 7"
                        " WHERE NUNOTA = 1000"));
  }
  qint64 NotaDoFrete() { return Conta(QStringLiteral("SELECT MAX(NUNOTA) FROM TGFCAB WHERE CODTIPOPER = 201")); }

  std::unique_ptr<TfrmResumo> resumo;
  QStringList mensagensF12;
};

// The freight order is billed as the carrier's note, tied to the sale's
// values in TGFNCT, and the sale is confirmed.
TEST_P(NoteConfirmationCabecalho, PedidoDeFreteFaturadoNaConfirmacao) {
  PedidoFrete();
  Abre();
  Confirma();
  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Status(1000), QStringLiteral("L"));
  const qint64 frete = NotaDoFrete();
  ASSERT_GT(frete, 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFNCT WHERE NUNOTA = %1 AND SEQUENCIA = 1 AND VLRNOTA = 50")
                      .arg(frete)),
            1);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = %1 AND CODPROD = 9").arg(frete)), 1);
  EXPECT_TRUE(ui_.script.Texts().contains(
      QStringLiteral("Número Único gerado no Faturamento do pedido de frete: ") + QString::number(frete)))
      << ui_.script.Texts().join(QLatin1Char('|')).toStdString();

  const QString pastaImagens = QString::fromLocal8Bit(qgetenv("DV_SCREENSHOT_DIR"));
  if (!pastaImagens.isEmpty()) {
    resumo->resize(1000, 420);
    EXPECT_TRUE(dvtest::Foto(*resumo, QStringLiteral("resumo_confirmada_com_frete.png")));
  }
}

// An order item whose balance is not the note's freight gives one unit,
// at the freight's value, to a copy under the next sequence; the item keeps
// the rest of its value (the values add up).
TEST_P(NoteConfirmationCabecalho, PedidoDeFreteComSaldoDiferenteSeparaUmaUnidade) {
  PedidoFrete();
  Exec(QStringLiteral("UPDATE TGFITE SET QTDNEG = 3, VLRTOT = 90 WHERE NUNOTA = 2000 AND SEQUENCIA = 1"));
  Abre();
  Confirma();
  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Status(1000), QStringLiteral("L"));
  EXPECT_GT(NotaDoFrete(), 0);
  auto valor = [this](const char* coluna, int seq) {
    return Outra()
        ->SelectValue(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 2000 AND SEQUENCIA = %2")
                          .arg(QLatin1String(coluna))
                          .arg(seq))
        .toDouble();
  };
  EXPECT_DOUBLE_EQ(valor("QTDNEG", 1), 2);
  EXPECT_DOUBLE_EQ(valor("VLRTOT", 1), 60);
  EXPECT_DOUBLE_EQ(valor("VLRUNIT", 1), 30);
  EXPECT_DOUBLE_EQ(valor("QTDNEG", 2), 1);
  EXPECT_DOUBLE_EQ(valor("VLRUNIT", 2), 30);
  EXPECT_DOUBLE_EQ(valor("VLRTOT", 2), 30);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODPROD FROM TGFITE WHERE NUNOTA = 2000 AND SEQUENCIA = 2")), 9);
}

// A failure in the confirmation's own transaction, after the freight order
// was billed and committed: the carrier's note goes whole (header, items,
// links, TGFNCT), the order gets back what it delivered, the sale stays
// open. A freight order with nothing to bill refuses the step.
TEST_P(NoteConfirmationCabecalho, FalhaDepoisDoFreteExcluiANotaGerada) {
  PedidoFrete();
  RegistraFabricaDmTGF([]() -> TdmTGF* { return new CaixaFechado(&DmTSI()); });
  Abre();
  Confirma();
  ASSERT_EQ(mensagensF12.size(), 1);
  EXPECT_TRUE(mensagensF12[0].endsWith(QStringLiteral("caixa fechado"))) << mensagensF12[0].toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Status(1000), QStringLiteral("A"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 201")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA NOT IN (1000, 2000)")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFNCT")), 0);
  EXPECT_DOUBLE_EQ(
      Outra()->SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDENTREGUE), 0) FROM TGFITE WHERE NUNOTA = 2000")).toDouble(),
      0);

  // An order with nothing of the freight services to bill refuses the step.
  RegistraFabricaDmTGF({});
  Abre();
  EXPECT_EQ(dvtest::MensagemDe([&] {
              resumo->FaturaPedidoFrete(2999, 0, 0, num::Decimal::Inteiro(50), num::Decimal::Inteiro(30), 0);
            }),
            QStringLiteral("\"Nro Único Ped.Frete\" informado não foi encontrado para ser faturado."));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 201")), 0);
}

// The confirmation's steps in their order: apportionment and goals before
// its transaction, the cash movement inside it, the titles' write-off and
// the fiscal digest after the commit.
TEST_P(NoteConfirmationCabecalho, PassosNaOrdemDaConfirmacao) {
  RegistroDmCriterioRateio::Registra([] { return new RateioGravado(QCoreApplication::instance()); });
  RegistroDmMETAS::Registra([] { return new MetasGravadas(QCoreApplication::instance()); });
  RegistraFabricaDmTGF([]() -> TdmTGF* { return new CaixaGravado(&DmTSI()); });
  RegistroBaixaTitulosNota::Registra([] { return new BaixaGravada(QCoreApplication::instance()); });
  RegistroDmPAF::Registra([] { return new PAFGravado(QCoreApplication::instance()); });
  Abre();
  Passos().clear();
  Confirma();
  EXPECT_TRUE(mensagensF12.isEmpty()) << mensagensF12.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Status(1000), QStringLiteral("L"));
  EXPECT_EQ(Passos(), (QStringList{QStringLiteral("rateio:-"), QStringLiteral("metas:-"), QStringLiteral("caixa:T"),
                                   QStringLiteral("baixa:-"), QStringLiteral("md5:-")}));
  EXPECT_FALSE(dm->dba.InTransaction());
}

// A purchase under blind checking and analysis reports: the blind check's
// return note is made in a transaction of its own; the reports' step
// refusing afterwards removes it, shows "Confirmação interrompida." and
// leaves the purchase open. A failed check refuses with its reasons.
TEST_P(NoteConfirmationCabecalho, ConferenciaCegaELaudoComUmaSoFalha) {
  Exec(QStringLiteral("UPDATE TGFTOP SET TIPMOV = 'C', ATUALEST = 'N', USARCONFCEGA = 'S', EXIGELAUDO = 'S'"
                      " WHERE CODTIPOPER = 100"));
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'C' WHERE NUNOTA = 1000"));
  ConferenciaComDiferencas::motivo.clear();
  RegistroFrmValidacaoConferenciaNota::Registra([] { return new ConferenciaComDiferencas(nullptr); });
  RegistroDmLaudo::Registra([] { return new LaudoRecusado(QCoreApplication::instance()); });
  Motor();
  resumo = Cria('C');
  resumo->SetPodeIncluir(true);
  resumo->SetPodeAlterar(true);
  resumo->AbrirNota(1000, QLatin1Char('C'));
  EXPECT_EQ(dvtest::MensagemDe([&] { resumo->btnConfirmaClick(resumo->btnConfirmar); }), QStringLiteral("laudo recusado"));
  EXPECT_EQ(Passos(), (QStringList{QStringLiteral("devolucao:T"), QStringLiteral("laudo:T")}));
  EXPECT_TRUE(ui_.script.Texts().contains(QStringLiteral("Confirmação interrompida.")))
      << ui_.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = 5000")), 0);
  EXPECT_EQ(Status(1000), QStringLiteral("A"));

  ConferenciaComDiferencas::motivo = QStringLiteral("Produto 1 conferido a menos.");
  EXPECT_EQ(dvtest::MensagemDe([&] { resumo->btnConfirmaClick(resumo->btnConfirmar); }),
            QStringLiteral("Validação da Conferência Cega da Nota não foi realizada com sucesso.\n\r"
                           "Produto 1 conferido a menos."));
  EXPECT_EQ(Status(1000), QStringLiteral("A"));
}

// An NF-e with a header discount: layout 4.00 confirms it as it is; 4.01
// refuses without DISTDESCNFE, before anything is written, and spreads the
// discount over the items with it.
TEST_P(NoteConfirmationCabecalho, DescontoDoCabecalhoNaNFe401) {
  if (Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")) == 0)
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}, {"NFE", "1"}, {"NFSE", "N"}, {"VERSAONFE", 401}});
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N', CODMODDOC = 55 WHERE CODTIPOPER = 100"));
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRDESCTOT = 5, VLRNOTA = 45 WHERE NUNOTA = 1000"));
  ASSERT_TRUE(dm->NotaEhNFe(1000)) << "the fixture must make the note an NF-e";
  Abre();
  EXPECT_EQ(dvtest::MensagemDe([&] { resumo->btnConfirmaClick(resumo->btnConfirmar); }),
            QStringLiteral("NFE 2.0 exige que o desconto do pé da nota seja distribuído entre os itens.\nExiste um "
                           "parâmetro (DISTJDCONF ou DISTDESCNFE) que automatiza esta distribuição."));
  EXPECT_EQ(Status(1000), QStringLiteral("A"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(Outra()->SelectValue(QStringLiteral("SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 5);

  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 400 WHERE CODEMP = 1"));
  Abre();
  resumo->DistribuiJuroDesconto();
  EXPECT_DOUBLE_EQ(Outra()->SelectValue(QStringLiteral("SELECT VLRDESCTOT FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 5);

  Exec(QStringLiteral("UPDATE TGFEMP SET VERSAONFE = 401 WHERE CODEMP = 1"));
  ParamLogico(QStringLiteral("DISTDESCNFE"), "S");
  Abre();
  resumo->DistribuiJuroDesconto();
  EXPECT_DOUBLE_EQ(
      Outra()->SelectValue(QStringLiteral("SELECT SUM(COALESCE(VLRDESC, 0)) FROM TGFITE WHERE NUNOTA = 1000")).toDouble(), 5);
  EXPECT_DOUBLE_EQ(
      Outra()->SelectValue(QStringLiteral("SELECT COALESCE(VLRDESCTOT, 0) FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 0);
}

// A sale confirmed from the header under CALCMENSALREC withholds the
// month's tax on its titles: tax 10 (minimum 5,000.00, 1.5 % for company 1)
// on the sale's title of 6,000.00 is 90.00. Without the setting nothing is
// withheld.
TEST_P(NoteConfirmationCabecalho, RetencaoMensalDaVenda) {
  Exec(QStringLiteral("INSERT INTO TGFIMC (CODIMP, DESCRICAO, ATIVO, REGRA, VLRMIN, CALCBASEMENSAL) VALUES (10, 'MENSAL',"
                      " 'S', 'S', 5000, 'S')"));
  Exec(QStringLiteral("INSERT INTO TGFIMA (CODIMP, TIPO, CODIGO, CALCULAR, ALIQUOTA, TIPIMP) VALUES (10, 'E', 1, 'S', 1.5, -1)"));
  const QDate hoje = QDate::currentDate();
  for (const bool mensal : {false, true}) {
    SCOPED_TRACE(mensal);
    Exec(QStringLiteral("DELETE FROM TGFIMF"));
    Exec(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = 900"));
    Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'A' WHERE NUNOTA = 1000"));
    Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 900}, {"CODEMP", 1}, {"NUNOTA", 1000}, {"RECDESP", 1}, {"CODPARC", 7},
                                      {"CODTIPOPER", 100}, {"DTNEG", hoje}, {"DTVENC", hoje}, {"DHMOV", hoje},
                                      {"VLRDESDOB", 6000}, {"PROVISAO", "N"}});
    ParamLogico(QStringLiteral("CALCMENSALREC"), mensal ? "S" : "N");
    Abre();
    Confirma();
    EXPECT_EQ(Status(1000), QStringLiteral("L"));
    EXPECT_DOUBLE_EQ(Outra()->SelectValue(QStringLiteral("SELECT COALESCE(SUM(VALOR), 0) FROM TGFIMF WHERE NUFIN = 900"
                                                         " AND CODIMP = 10")).toDouble(),
                     mensal ? 90 : 0);
  }
}

DV_DB_TEST_SUITE(NoteConfirmationCabecalho);

}  // namespace confirmacao_cabecalho_test
