// A sale confirmed end to end through the note engine: number from the
// counter, stock out of the stock rows, the cash movement, the print with
// the TOP's model to a file printer and the mail to the TOP's address; a
// confirmation whose caller commits nothing leaves nothing for others to
// see, and its rollback gives the number back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "base/dmEmail.h"
#include "base/servicos/IDmNFE.h"
#include "commercial/notes/ports/baixaImediataTitulos.h"
#include "finance/dmTGF.h"
#include "finance/settlement/lancamentoBaixaNota.h"
#include "platform/os/SettingsStore.h"
#include "print/frmFuncoesImpressao.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/notes/VendaConfirmavelTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

class EngineConfirmE2E : public VendaConfirmavelTest<MotorNotasTest> {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    PreparaVenda(QStringLiteral("DVCONFIRMA"));
  }
  void TearDown() override {
    DesfazVenda();
    MotorNotasTest::TearDown();
  }
  QString Impresso() const {
    QFile f(Saida());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }
  qint64 Int(db::Connection& c, const QString& sql) { return c.SelectValue(sql).toLongLong(); }
  double Estoque(db::Connection& c, int prod) {
    return c.SelectValue(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = %1 AND CODPARC = 0").arg(prod))
        .toDouble();
  }

  // The parts of the engine this test leans on that other work fills: the
  // test runs once none of them is missing.
  QStringList PartesAusentes() {
    QStringList ausentes;
    TdmNumeracaoMotor& m = Motor();
    if (!m.SemLiberacaoPendente(1000)) ausentes << QStringLiteral("liberações");
    dm->dba.RunUndone([&] {
      m.TravaNumeracao(QStringLiteral("V"), QStringLiteral("F"), QStringLiteral("100"), QStringLiteral(" "), 1, 5, 0);
      QString caminho;
      m.ModeloNota(1000, caminho);
      if (caminho.isEmpty()) ausentes << QStringLiteral("modelo de impressão");
      if (m.ProximoNumeroNota(0, QStringLiteral("V"), QStringLiteral("F"), QStringLiteral("100"), QStringLiteral("N"),
                              QStringLiteral(" "), 1, 5, 7, 0, Data(2026, 12, 1)) == 0)
        ausentes << QStringLiteral("numeração");
      m.AtualizaEstoqueNota(1000);
      if (Int(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1000 AND ATUALESTOQUE <> 0")) == 0)
        ausentes << QStringLiteral("estoque");
      dmTGF().RegistraMovimentoCaixa(1000, 1, 0, QStringLiteral("E"), num::Decimal::Inteiro(50));
      if (Int(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")) == 0)
        ausentes << QStringLiteral("caixa");
    });
    RegistroDmNumeracao::Libera();  // the probes leave no state behind
    return ausentes;
  }
  // Sales inside the state at 18 % of ICMS, computed by the TOP and the
  // company.
  void CalculaICMSA18() {
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "CIDADE 10"}, {"UF", 35}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFPAR SET CODCID = 10 WHERE CODPARC = 7"));
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 1}});
    Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = 'S' WHERE CODEMP = 1"));
    Exec(QStringLiteral("UPDATE TGFPRO SET TEMICMS = 'S'"));
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
    Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 35}, {"CODUFDEST", 35}, {"TIPRESTRICAO", "S"}, {"CODRESTRICAO", 0},
                                      {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}, {"ALIQUOTA", 18}, {"CODTRIB", 0}});
    Exec(QStringLiteral("UPDATE TGFTOP SET CALCICMS = 'C', TEMICMS = 'S' WHERE CODTIPOPER = 100"));
  }

};

TEST_P(EngineConfirmE2E, VendaConfirmadaDePontaAPonta) {
  const QStringList ausentes = PartesAusentes();
  ASSERT_TRUE(ausentes.isEmpty()) << "partes do motor vazias: " << ausentes.join(", ").toStdString();
  auto outra = Outra();
  const QString status = QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1000");
  const QString numero = QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000");
  const QString ultCod = QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1");

  // The caller commits: nothing is visible to others, and its rollback
  // gives everything back, the number included.
  {
    TdmNumeracaoMotor& m = Motor();
    TRestauraFlagsNumeracao restaura(m);
    m.FazCommit = false;
    m.ConfirmaNotaOpcoes(1000, false, false, false, false);
    EXPECT_TRUE(dm->dba.InTransaction());
    EXPECT_EQ(Int(dm->dba, numero), 42);
    EXPECT_EQ(outra->SelectValue(status).toString(), QStringLiteral("A"));
    EXPECT_EQ(Int(*outra, ultCod), 41);
    EXPECT_DOUBLE_EQ(Estoque(*outra, 1), 10);
    const db::TransactionTicket deixada = m.TomaTransacao();
    ASSERT_TRUE(deixada.Valid());
    dm->Rollback(deixada);
  }
  EXPECT_EQ(Int(dm->dba, numero), 0);
  EXPECT_EQ(Int(dm->dba, ultCod), 41);
  EXPECT_EQ(Int(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NROUNICO = 1000")), 0);
  QFile::remove(Saida());
  const qsizetype mensagensAntes = servidor.Mensagens().size();

  Motor().ConfirmaNotaOpcoes(1000, false, false, false, false);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(outra->SelectValue(status).toString(), QStringLiteral("L"));
  EXPECT_EQ(Int(*outra, numero), 42);
  EXPECT_EQ(Int(*outra, ultCod), 42);
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1000 AND ATUALESTOQUE = -1 "
                                       "AND STATUSNOTA = 'L'")),
            2);
  EXPECT_DOUBLE_EQ(Estoque(*outra, 1), 7);
  EXPECT_DOUBLE_EQ(Estoque(*outra, 2), 16);
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE NUCAIXA = 3 AND NROUNICO = 1000 "
                                       "AND ORIGEM = 'E'")),
            1);
  EXPECT_TRUE(Impresso().contains(QLatin1String("NOTA DE VENDA"))) << Impresso().toStdString();
  ASSERT_GT(servidor.Mensagens().size(), mensagensAntes);
  EXPECT_EQ(servidor.Mensagens().last().destinatarios.value(0), QByteArray("<cliente@x.com.br>"));
}

// The taxes on the road to the number: a note without an ICMS base is
// recomputed before it is numbered (18 % of the items' 50.00), and an NF-e
// whose header ICMS no longer matches its tax records is refused before
// any number is taken.
TEST_P(EngineConfirmE2E, ImpostosAntesDaNumeracao) {
  const QStringList ausentes = PartesAusentes();
  ASSERT_TRUE(ausentes.isEmpty()) << "partes do motor vazias: " << ausentes.join(", ").toStdString();
  CalculaICMSA18();
  Exec(QStringLiteral("UPDATE TGFCAB SET BASEICMS = 0, VLRICMS = 0 WHERE NUNOTA = 1000"));

  Motor().ConfirmaNotaOpcoes(1000, false, false, false, false);
  auto outra = Outra();
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1000")).toString(),
            QStringLiteral("L"));
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1000")), 42);
  EXPECT_DOUBLE_EQ(outra->SelectValue(QStringLiteral("SELECT BASEICMS FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 50);
  EXPECT_DOUBLE_EQ(outra->SelectValue(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 1000")).toDouble(), 9);
  EXPECT_DOUBLE_EQ(outra->SelectValue(QStringLiteral("SELECT SUM(VLRICMS) FROM TGFITE WHERE NUNOTA = 1000")).toDouble(),
                   9);
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFDIN WHERE NUNOTA = 1000 AND CODIMP = 1")), 2);

  // A second sale, an NF-e whose header says 99.00 of ICMS against records
  // of 9.00: refused, and the counter keeps its number.
  Exec(QStringLiteral("UPDATE TGFEMP SET NFE = '1' WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N', CALCICMS = 'G', CODMODDOC = 55 WHERE CODTIPOPER = 100"));
  RegistroDmNumeracao::Libera();
  Nota(1001, 100, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRNOTA", 50.0}, {"BASEICMS", 50}, {"VLRICMS", 99}});
  Item(1001, 1, 1, 5, 10, {{"STATUSNOTA", "P"}, {"BASEICMS", 50}, {"VLRICMS", 9}, {"ALIQICMS", 18}});
  Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 1001}, {"SEQUENCIA", 1}, {"CODIMP", 1}, {"CODINC", 1},
                                    {"BASE", 50}, {"BASERED", 50}, {"VALOR", 9}, {"ALIQUOTA", 18},
                                    {"DIGITADO", "N"}});
  const QString mensagem = dvtest::MensagemDe([&] { Motor().ConfirmaNotaOpcoes(1001, false, false, false, false); });
  EXPECT_FALSE(dm->dba.InTransaction());  // the refusal undid the engine's own work
  EXPECT_TRUE(mensagem.contains(QLatin1String(" VALOR ICMS"))) << mensagem.toStdString();
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT NUMNOTA FROM TGFCAB WHERE NUNOTA = 1001")), 0);
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 42);
}

// A sale whose payment plan marks its instalment for write-off: the title
// is written off inside the engine's transaction (nothing of it seen by
// others until the caller commits, nothing left after its rollback); a
// refused write-off is shown and leaves the engine's writes as they were;
// confirmed with the engine's own commit, the write-off is committed too.
TEST_P(EngineConfirmE2E, TituloMarcadoBaixadoNaTransacaoDoMotor) {
  const QStringList ausentes = PartesAusentes();
  ASSERT_TRUE(ausentes.isEmpty()) << "partes do motor vazias: " << ausentes.join(", ").toStdString();
  RegistraBaixaTitulosNota();
  struct Restaura {
    ~Restaura() { RegistroBaixaTitulosNota::Registra({}); }
  } restaura;
  // The sale's TOP makes its titles receivables.
  Exec(QStringLiteral("UPDATE TGFTOP SET ATUALFIN = 1 WHERE CODTIPOPER = 100"));
  Exec(QStringLiteral("UPDATE TGFCAB SET CODTIPVENDA = 9 WHERE NUNOTA = 1000"));
  Insere(QStringLiteral("TGFPPG"), {{"CODTIPVENDA", 9}, {"SEQUENCIA", 1}, {"PRAZO", 30}, {"PERCENTUAL", 100}, {"BAIXA", "S"}});
  Insere(QStringLiteral("TSICTA"), {{"CODCTABCOINT", 1}, {"CODEMP", 1}, {"DESCRICAO", "BANCO"}, {"ATIVA", "S"}, {"EXCLUSIVA", "N"}});
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 5000}, {"NUNOTA", 1000}, {"SEQUENCIA", 1}, {"CODEMP", 1}, {"NUMNOTA", 0},
                                    {"RECDESP", 1}, {"VLRDESDOB", 50}, {"DTNEG", QVariant(QDate::currentDate())},
                                    {"DTVENC", QVariant(QDate::currentDate().addDays(30))}, {"DHMOV", DtHr(2026, 12, 1)},
                                    {"PROVISAO", "N"}, {"CODPARC", 7}, {"CODCTABCOINT", 1}, {"TIPMULTA", 1}, {"TIPJURO", 1}});
  auto outra = Outra();
  const QString baixado = QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUFIN = 5000 AND DHBAIXA IS NOT NULL");
  const QString status = QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 1000");
  auto confirma = [&](bool fazCommit) {
    TdmNumeracaoMotor& m = Motor();
    TRestauraFlagsNumeracao r(m);
    m.FazCommit = fazCommit;
    m.ConfirmaNotaOpcoes(1000, false, false, false, false);
    return fazCommit ? db::TransactionTicket() : m.TomaTransacao();
  };

  // Refused (no write-off operation type): shown, the engine's work intact.
  {
    const db::TransactionTicket t = confirma(false);
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(Int(dm->dba, baixado), 0);
    EXPECT_EQ(dm->dba.SelectValue(status).toString(), QStringLiteral("L"));
    ASSERT_FALSE(script.script.shown.empty());
    EXPECT_EQ(script.script.Last().text, QStringLiteral("A TOP para a baixa deve ser informada !"));
    dm->Rollback(t);
  }
  TOP(900, QStringLiteral("R"));
  RegistroDmNumeracao::Libera();
  // Inside the engine's transaction, undone with it.
  {
    const db::TransactionTicket t = confirma(false);
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(Int(dm->dba, baixado), 1);
    EXPECT_EQ(Int(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
    EXPECT_EQ(Int(*outra, baixado), 0);
    dm->Rollback(t);
  }
  EXPECT_EQ(Int(dm->dba, baixado), 0);
  EXPECT_EQ(Int(dm->dba, QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 0);
  RegistroDmNumeracao::Libera();
  // The engine's own commit: the write-off committed too.
  confirma(true);
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Int(*outra, baixado), 1);
  EXPECT_EQ(Int(*outra, QStringLiteral("SELECT COUNT(*) FROM TGFMBC")), 1);
}

// A header discount takes its ICMS off the header once. The header values
// lower the header's ICMS base and ICMS in proportion to the discount; the
// confirmation spreads the discount over the items' tax rows (incidence 8);
// the header stays what the items' rows add up to, own rows and spread, as
// the electronic invoice's check wants it, and a recomputation of the
// confirmed note keeps it. Worked by hand, discount 4,99:
// - one item 30,00 at 18 % (5,40): base 30,00 x 25,01 / 30,00 = 25,01, ICMS
//   25,01 x 18 % = 4,5018 -> 4,50; spread -4,99 at 18 % = -0,8982 -> -0,90.
// - 30,00 at 18 % and 20,00 at 7 % (5,40 + 1,40 = 6,80): base 50,00 x 45,01 /
//   50,00 = 45,01, ICMS 45,01 x 6,80 / 50,00 = 6,1214 -> 6,12; spread -2,99
//   (-0,5382 -> -0,54) and -2,00 (-0,14) = -0,68; 6,80 - 0,68 = 6,12.
// Before, the spread was added to the header once more (4,50 - 0,90 = 3,60).
TEST_P(EngineConfirmE2E, DescontoDoCabecalhoTiraOICMSUmaVez) {
  const QStringList ausentes = PartesAusentes();
  ASSERT_TRUE(ausentes.isEmpty()) << "partes do motor vazias: " << ausentes.join(", ").toStdString();
  CalculaICMSA18();
  Exec(QStringLiteral("UPDATE TGFPRO SET CODGRUPOPROD = 2 WHERE CODPROD = 2"));
  Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "G"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 0}});
  Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 35}, {"CODUFDEST", 35}, {"TIPRESTRICAO", "G"}, {"CODRESTRICAO", 2},
                                    {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}, {"ALIQUOTA", 7}, {"CODTRIB", 0}});
  struct Caso {
    const char* nome;
    bool doisItens, calculaICMS;
    double desconto, base, icms, icmsItens, icmsDesconto;
  };
  const Caso casos[] = {
      {"um item", false, true, 0, 30, 5.40, 5.40, 0},
      {"um item com desconto", false, true, 4.99, 25.01, 4.50, 5.40, -0.90},
      {"duas alíquotas", true, true, 0, 50, 6.80, 6.80, 0},
      {"duas alíquotas com desconto", true, true, 4.99, 45.01, 6.12, 6.80, -0.68},
      {"empresa sem ICMS", true, false, 0, 0, 0, 0, 0},
      {"empresa sem ICMS com desconto", true, false, 4.99, 0, 0, 0, 0},
  };
  auto centavos = [&](const QString& sql) { return std::llround(Valor(sql).toDouble() * 100); };
  auto c2 = [](double v) { return std::llround(v * 100); };
  qint64 nuNota = 1000;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    Exec(QStringLiteral("UPDATE TGFEMP SET CALCICMS = '%1' WHERE CODEMP = 1").arg(c.calculaICMS ? 'S' : 'N'));
    RegistroDmNumeracao::Libera();
    Nota(nuNota, 100, QStringLiteral("V"),
         {{"CODPARC", 7}, {"VLRNOTA", 0.0}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"VLRDESCTOT", c.desconto}});
    Item(nuNota, 1, 1, 1, 30, {{"STATUSNOTA", "P"}});
    if (c.doisItens) Item(nuNota, 2, 2, 1, 20, {{"STATUSNOTA", "P"}});
    const QString n = QString::number(nuNota);
    const QString cab = QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = ") + n;
    const QString din = QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM TGFDIN WHERE NUNOTA = ") + n +
                        QStringLiteral(" AND CODIMP = 1 AND SEQUENCIA > 0");
    auto confere = [&](const char* quando) {
      SCOPED_TRACE(quando);
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("BASEICMS"))), c2(c.base));
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRICMS"))), c2(c.icms));
      EXPECT_EQ(centavos(QStringLiteral("SELECT COALESCE(SUM(VLRICMS), 0) FROM TGFITE WHERE NUNOTA = ") + n),
                c2(c.icmsItens));
      // The items' tax rows, own and spread, add up to the header.
      EXPECT_EQ(centavos(din.arg(QStringLiteral("BASERED"))), c2(c.base));
      EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR"))), c2(c.icms));
      EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")) + QStringLiteral(" AND CODINC = 8")), c2(c.icmsDesconto));
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRNOTA"))), c2((c.doisItens ? 50 : 30) - c.desconto));
    };
    Motor().ConfirmaNotaOpcoes(nuNota, false, false, false, false);
    ASSERT_EQ(Valor(cab.arg(QStringLiteral("STATUSNOTA"))).toString(), QStringLiteral("L"));
    confere("confirmada");
    Motor().CalculaICMS(nuNota, 1);
    confere("recalculada");
  }
}

// Freight, insurance and packaging whose ICMS or IPI the TOP spreads over the
// items (ICMSPROP... and IPIPROP... flags) enter the header's totals once.
// The header totals add each accessory's tax at the note's rate; the
// confirmation spreads the accessory over the items' tax rows (incidences 3,
// 4, 6), which give each item its share and add up to the header, before and
// after the confirmation and after a recomputation of the confirmed note.
// Worked by hand, one item 30,00 at 18 % ICMS (5,40), with IPI at 10 % (3,00):
// - freight 10,00: base 30,00 + 10,00 = 40,00, ICMS 5,40 + 1,80 = 7,20.
// - freight 10,00, insurance 5,00, packaging 5,00: base 50,00, ICMS 5,40 +
//   1,80 + 0,90 + 0,90 = 9,00.
// - flags off, freight 10,00 and insurance 5,00: no spread rows; the
//   insurance enters the base with its typed ICMS (0,00, the commercial
//   setting's default), the freight with its typed base (0,00): 35,00 / 5,40.
// - IPI of the freight: the items' IPI base over their value without IPI is
//   30,00 / 30,00, so the freight's base is 10,00 and its IPI 1,00: 40,00 /
//   4,00; with insurance and packaging under the ICMS flags too, 50,00 / 5,00.
// Before, the confirmation's first spread added the accessories' ICMS to the
// header once more (50,00 / 9,00; 70,00 / 12,60) and a recomputation of the
// confirmed note took it out again.
TEST_P(EngineConfirmE2E, AcessoriosEntramNoICMSDoCabecalhoUmaVez) {
  const QStringList ausentes = PartesAusentes();
  ASSERT_TRUE(ausentes.isEmpty()) << "partes do motor vazias: " << ausentes.join(", ").toStdString();
  CalculaICMSA18();
  Exec(QStringLiteral("UPDATE TGFEMP SET TRABCOMIPI = 'S', CSTIPISAI = 50 WHERE CODEMP = 1"));
  Exec(QStringLiteral("UPDATE TGFTOP SET TEMIPI = 'S' WHERE CODTIPOPER = 100"));
  Exec(QStringLiteral("UPDATE TGFPAR SET TEMIPI = 'S' WHERE CODPARC = 7"));
  // Product 2 bears IPI; product 1 none.
  Exec(QStringLiteral("UPDATE TGFPRO SET TEMIPIVENDA = 'S', CODIPI = 1, CSTIPISAI = 50 WHERE CODPROD = 2"));
  Insere(QStringLiteral("TGFIPI"), {{"CODIPI", 1}, {"PERCENTUAL", 10}, {"VLRPAUTA", 0}, {"CSTIPISAI", 50}});
  struct Caso {
    const char* nome;
    bool marcasICMS, marcasIPI;
    double frete, seguro, embalagem, base, icms, icmsAcessorios, baseIPI, ipi, ipiAcessorios;
  };
  const Caso casos[] = {
      {"frete", true, false, 10, 0, 0, 40, 7.20, 1.80, 0, 0, 0},
      {"frete, seguro e embalagem", true, false, 10, 5, 5, 50, 9.00, 3.60, 0, 0, 0},
      {"marcas desligadas", false, false, 10, 5, 0, 35, 5.40, 0, 0, 0, 0},
      {"IPI do frete", false, true, 10, 0, 0, 30, 5.40, 0, 40, 4.00, 1.00},
      {"IPI e ICMS de frete, seguro e embalagem", true, true, 10, 5, 5, 50, 9.00, 3.60, 50, 5.00, 2.00},
  };
  auto centavos = [&](const QString& sql) { return std::llround(Valor(sql).toDouble() * 100); };
  auto c2 = [](double v) { return std::llround(v * 100); };
  qint64 nuNota = 1000;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    auto marca = [](bool b) { return QLatin1String(b ? "S" : "N"); };
    Exec(QStringLiteral("UPDATE TGFTOP SET ICMSPROPFRETE = '%1', ICMSPROPSEG = '%1', ICMSPROPEMBALAGEM = '%1', "
                        "IPIPROPFRETE = '%2', IPIPROPSEG = '%2', IPIPROPEMBALAGEM = '%2' WHERE CODTIPOPER = 100")
             .arg(marca(c.marcasICMS), marca(c.marcasIPI)));
    RegistroDmNumeracao::Libera();
    Nota(nuNota, 100, QStringLiteral("V"),
         {{"CODPARC", 7}, {"VLRNOTA", 0.0}, {"BASEICMS", 0}, {"VLRICMS", 0}, {"TIPFRETE", "S"}, {"VLRFRETE", c.frete},
          {"VLRSEG", c.seguro}, {"TIPIPIEMB", "I"}, {"VLREMB", c.embalagem}});
    Item(nuNota, 1, c.marcasIPI ? 2 : 1, 1, 30, {{"STATUSNOTA", "P"}});
    const QString n = QString::number(nuNota);
    const QString cab = QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = ") + n;
    const QString din = QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM TGFDIN WHERE NUNOTA = ") + n +
                        QStringLiteral(" AND CODIMP = %2 AND SEQUENCIA > 0");
    auto confere = [&](const char* quando, bool linhas) {
      SCOPED_TRACE(quando);
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("BASEICMS"))), c2(c.base));
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRICMS"))), c2(c.icms));
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("BASEIPI"))), c2(c.baseIPI));
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRIPI"))), c2(c.ipi));
      EXPECT_EQ(centavos(QStringLiteral("SELECT COALESCE(SUM(VLRICMS), 0) FROM TGFITE WHERE NUNOTA = ") + n), 540);
      EXPECT_EQ(centavos(QStringLiteral("SELECT COALESCE(SUM(VLRIPI), 0) FROM TGFITE WHERE NUNOTA = ") + n),
                c.marcasIPI ? 300 : 0);
      if (!linhas) return;
      EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")).arg(1) + QStringLiteral(" AND CODINC IN (3, 4, 6)")),
                c2(c.icmsAcessorios));
      EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")).arg(3) + QStringLiteral(" AND CODINC IN (3, 4, 6)")),
                c2(c.ipiAcessorios));
      // The items' tax rows, own and spread, add up to the header when every
      // accessory with the tax is spread.
      if (c.marcasICMS) {
        EXPECT_EQ(centavos(din.arg(QStringLiteral("BASERED")).arg(1)), c2(c.base));
        EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")).arg(1)), c2(c.icms));
      }
      if (c.marcasIPI) {
        EXPECT_EQ(centavos(din.arg(QStringLiteral("BASERED")).arg(3)), c2(c.baseIPI));
        EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")).arg(3)), c2(c.ipi));
      }
    };
    Motor().CalculaICMS(nuNota, 1);
    confere("antes", false);
    Motor().ConfirmaNotaOpcoes(nuNota, false, false, false, false);
    ASSERT_EQ(Valor(cab.arg(QStringLiteral("STATUSNOTA"))).toString(), QStringLiteral("L"));
    confere("confirmada", true);
    EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRNOTA"))), c2(30 + c.frete + c.seguro + c.embalagem + c.ipi));
    Motor().CalculaICMS(nuNota, 1);
    confere("recalculada", true);
  }
}

// The freight's ST under STPROPFRETE enters the header's ST once. One item
// 30,00 at 18 % with a margin of 40 %: ST base 42,00, ST 7,56 - 5,40 = 2,16.
// Freight 10,00: ST base 14,00, ST 2,52 less the freight's ICMS 1,80 = 0,72,
// header 56,00 / 2,88, which the ST rows add up to. Without the freight's
// ICMS deducted in the totals (VALORICMSFRETECALCST "N") the header takes
// 2,52: 56,00 / 4,68. Before, the confirmation's first spread added the
// freight's ST rows once more (70,00 / 3,60; 70,00 / 5,40).
TEST_P(EngineConfirmE2E, FreteEntraNoSTDoCabecalhoUmaVez) {
  CalculaICMSA18();
  Exec(QStringLiteral("UPDATE TGFICM SET CODTRIB = 10"));
  Exec(QStringLiteral("UPDATE TGFPRO SET TIPSUBST = 'P', MVAAJUSTADO = 40 WHERE CODPROD = 1"));
  auto centavos = [&](const QString& sql) { return std::llround(Valor(sql).toDouble() * 100); };
  struct Caso {
    const char* deduz;
    qint64 st;
    bool linhasIguais;
  };
  qint64 nuNota = 1000;
  for (const Caso& c : {Caso{"S", 288, true}, Caso{"N", 468, false}}) {
    SCOPED_TRACE(c.deduz);
    ++nuNota;
    Exec(QStringLiteral("UPDATE TGFTOP SET ICMSPROPFRETE = 'S', STPROPFRETE = 'S', VALORICMSFRETECALCST = '%1' "
                        "WHERE CODTIPOPER = 100")
             .arg(QLatin1String(c.deduz)));
    RegistroDmNumeracao::Libera();
    Nota(nuNota, 100, QStringLiteral("V"), {{"CODPARC", 7}, {"VLRNOTA", 0.0}, {"TIPFRETE", "S"}, {"VLRFRETE", 10}});
    Item(nuNota, 1, 1, 1, 30, {{"STATUSNOTA", "P"}});
    const QString n = QString::number(nuNota);
    const QString cab = QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = ") + n;
    const QString din = QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM TGFDIN WHERE NUNOTA = ") + n +
                        QStringLiteral(" AND CODIMP = 2 AND SEQUENCIA > 0");
    auto confere = [&](const char* quando) {
      SCOPED_TRACE(quando);
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("BASESUBSTIT"))), 5600);
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRSUBST"))), c.st);
      EXPECT_EQ(centavos(cab.arg(QStringLiteral("VLRICMS"))), 720);
    };
    Motor().CalculaICMS(nuNota, 1);
    confere("antes");
    Motor().ConfirmaNotaOpcoes(nuNota, false, false, false, false);
    ASSERT_EQ(Valor(cab.arg(QStringLiteral("STATUSNOTA"))).toString(), QStringLiteral("L"));
    confere("confirmada");
    EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR")) + QStringLiteral(" AND CODINC = 3")), 72);
    EXPECT_EQ(centavos(din.arg(QStringLiteral("BASERED"))), 5600);
    if (c.linhasIguais) EXPECT_EQ(centavos(din.arg(QStringLiteral("VALOR"))), c.st);
    Motor().CalculaICMS(nuNota, 1);
    confere("recalculada");
  }
}

DV_DB_TEST_SUITE(EngineConfirmE2E);

}  // namespace
