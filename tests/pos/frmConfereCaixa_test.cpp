// The cash conference of a register: what it recorded per payment type,
// bleed and supply of its day, the counted amounts, the divergence titles
// with their bank and cash movements, and the register marked conferred.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "base/servicos/ValidaCaixaComEcf.h"
#include "finance/dmTGF.h"
#include "platform/db/MemoryTable.h"
#include "pos/cash/forms/frmConfereCaixa.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"

namespace {

class CashConference : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    dm->CodUsuLogado = 4;
    dm->CaixaAberto = 8;
    for (const char* sql : {
             "INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, TOPBAIXARECEITA, TOPBAIXADESPESA) VALUES (4, 'CAIXA1', 'x', 31, 32)",
             "INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CODCTABCOINT, CONFERIDO)"
             " VALUES (8, 4, '2026-03-01 08:00:00', 100, 5, 'N')",
             "INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, VENDILOUSA, CONFERENCIA) VALUES (1, 'DINHEIRO', 'S', 'S'),"
             " (2, 'CHEQUE', 'S', 'S'), (3, 'BOLETO', 'N', 'S')",
             "INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES (21, '2020-01-01 00:00:00', 'F', 'SOBRA'),"
             " (21, '2021-01-01 00:00:00', 'F', 'SOBRA'), (22, '2020-01-01 00:00:00', 'F', 'FALTA'),"
             " (31, '2020-01-01 00:00:00', 'F', 'BAIXA REC'), (32, '2020-01-01 00:00:00', 'F', 'BAIXA DESP')",
             "INSERT INTO TGFNAT (CODNAT, DESCRNAT, ANALITICA, ATIVA) VALUES (10, 'DIFERENCAS', 'S', 'S')",
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC, ATIVO) VALUES (5, 'CONSUMIDOR', 'S')",
             "INSERT INTO TGFHBC (CODLANC, DESCRLANCBCO, TIPLANC) VALUES (1, 'SOBRA DE CAIXA', 1), (2, 'FALTA DE CAIXA', -1)",
         })
      Exec(sql);
    // Sales paid in cash 100.00, by cheque 30.00 and by boleto 40.00 (a
    // type the point of sale does not count); a bleed of 20.00 and a supply
    // of 15.00 that day, and a supply of 50.00 recorded on another day.
    for (const auto& [nuFin, tipo, valor] : {std::tuple{50, 1, 100}, {51, 2, 30}, {52, 3, 40}}) {
      Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, CODPARC, CODTIPTIT, DTNEG, DTVENC, DHMOV,"
                          " VLRDESDOB) VALUES (%1, 1, 0, 1, 5, %2, '2026-03-01', '2026-03-01', '2026-03-01 09:00:00', %3)")
               .arg(nuFin).arg(tipo).arg(valor));
      Exec(QStringLiteral("INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU)"
                          " VALUES (8, %1, 'F', %1, '2026-03-01 09:00:00', %2, 1, 4)")
               .arg(nuFin).arg(valor));
    }
    for (const auto& [nuBco, hist, rd, valor, dia] :
         {std::tuple{900, "Sangria", -1, 20, "2026-03-01"}, {901, "Suprimento", 1, 50, "2026-02-28"},
          {902, "Suprimento", 1, 15, "2026-03-01"}}) {
      Exec(QStringLiteral("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, HISTORICO, CODUSU)"
                          " VALUES (%1, 5, '%2 10:00:00', %3, %4, '%5', 4)")
               .arg(nuBco).arg(QLatin1String(dia)).arg(rd).arg(valor).arg(QLatin1String(hist)));
      Exec(QStringLiteral("INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU, NUBCO)"
                          " VALUES (8, %1, 'F', 0, '2026-03-01 10:00:00', %2, %3, 4, %1)")
               .arg(nuBco).arg(valor).arg(rd));
    }
  }
  void TearDown() override {
    RegistraServicoCaixaEcf({});
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
  void Exec(const char* sql) { Db().ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const QString& sql) { return Db().SelectValue(sql); }
  // Counts the amount of a payment type in the grid, as a user does.
  static void Conta(TfrmConfereCaixa& f, const char* forma, double valor) {
    db::MemoryTable& t = *f.rxmFormas;
    ASSERT_TRUE(t.Locate({QStringLiteral("DESCRTIPTIT")}, {QString::fromLatin1(forma)}));
    t.Edit();
    t.FieldByName(QStringLiteral("CONFERENCIA")).SetValue(valor);
    t.Post();
  }
  static void Preferencias(TfrmConfereCaixa& f) {
    db::MemoryTable& p = *f.rxmPreferencias;
    if (p.State() == db::DataSetState::Browse) p.Edit();
    for (const auto& [campo, valor] : {std::pair{"EMPRESA", 1}, {"PARCEIRO", 5}, {"TOPRECEITA", 21}, {"TOPDESPESA", 22},
                                       {"CODLANCEREC", 1}, {"CODLANCEDESP", 2}, {"NATUREZA", 10}})
      p.FieldByName(QLatin1String(campo)).SetAsInteger(valor);
    f.edtObservacao->setText(QStringLiteral("DIFERENCA DO DIA"));
  }
};

TEST_P(CashConference, DivergenciasViramTitulosBaixados) {
  TfrmConfereCaixa f;
  f.Carrega();
  ASSERT_EQ(f.rxmFormas->RecordCount(), 2);  // the boleto is not counted
  EXPECT_EQ(f.lblNroCaixa->text(), QStringLiteral("8"));
  EXPECT_EQ(f.lblUsuario->text(), QStringLiteral("CAIXA1"));
  EXPECT_EQ(f.lblSaldoInicial->text(), QStringLiteral("R$ 100,00"));
  EXPECT_EQ(f.lblSangria->text(), QStringLiteral("R$ 20,00"));
  EXPECT_EQ(f.lblSuprimento->text(), QStringLiteral("R$ 15,00"));
  EXPECT_TRUE(f.btnGerarDivergencias->isEnabled());
  EXPECT_EQ(f.pgcConferencia->currentWidget(), f.tabFormas);
  EXPECT_EQ(f.TotalValor, num::Decimal::Inteiro(130));
  // Rows come only from the register.
  EXPECT_THROW(f.rxmFormas->Append(), EAbort);
  EXPECT_EQ(f.rxmFormas->RecordCount(), 2);

  // Nothing goes on until every row is counted.
  Conta(f, "DINHEIRO", 90);
  f.btnGerarDivergenciasClick();
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("É necessário a confêrencia de todos os valores do caixa para prosseguir."));
  Conta(f, "CHEQUE", 40);
  EXPECT_EQ(f.TotalConferencia, num::Decimal::Inteiro(130));
  EXPECT_EQ(f.TotalDiferenca, num::Decimal());
  // The final balance is the opening plus what was counted, supply and bleed.
  EXPECT_EQ(f.SaldoFinal, num::Decimal::Inteiro(225));
  EXPECT_EQ(f.lblSaldoFinal->text(), QStringLiteral("R$ 225,00"));
  f.resize(900, 560);
  dvtest::Foto(f, "conferencia_caixa.png");

  // The classification of the divergences is required, in its order.
  try {
    f.btnGerarDivergenciasClick();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Campo Empresa deve estar preenchido"));
  }
  EXPECT_TRUE(f.btnCancela->isEnabled());
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 3);
  Preferencias(f);
  f.btnGerarDivergenciasClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Lançamentos realizados com sucesso!"));
  EXPECT_EQ(f.result(), ui::mrOk);

  // 10.00 missing in cash: a payable with the expense TOP and the debit
  // code; 10.00 over in cheques: a receivable with the revenue TOP (its
  // newest version) and the credit code. Both written off at once.
  db::Query q(nullptr, &Db());
  q.SQL = {QStringLiteral("SELECT FIN.RECDESP, FIN.CODTIPOPER, FIN.DHTIPOPER, FIN.CODTIPOPERBAIXA, FIN.VLRDESDOB,"
                          " FIN.VLRBAIXA, FIN.CODTIPTIT, FIN.CODPARC, FIN.CODNAT, FIN.CODCTABCOINT, FIN.HISTORICO,"
                          " FIN.DHBAIXA, MBC.CODLANC, MBC.VLRLANC, MBC.RECDESP AS RDMBC, MBC.ORIGMOV,"
                          " (SELECT COUNT(*) FROM TGFMCX MCX WHERE MCX.NUCAIXA = 8 AND MCX.ORIGEM = 'F'"
                          "   AND MCX.NROUNICO = FIN.NUFIN AND MCX.NUBCO = FIN.NUBCO AND MCX.RECDESP = FIN.RECDESP) AS CAIXA"
                          " FROM TGFFIN FIN JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO WHERE FIN.NUFIN NOT IN (50, 51, 52)"
                          " ORDER BY FIN.RECDESP")};
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  const struct {
    int recDesp, top, topBaixa, tipo, codLanc;
    const char* versao;
  } esperados[] = {{-1, 22, 32, 1, 2, "2020-01-01"}, {1, 21, 31, 2, 1, "2021-01-01"}};
  for (const auto& e : esperados) {
    auto v = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsInteger(); };
    EXPECT_EQ(v("RECDESP"), e.recDesp);
    EXPECT_EQ(v("CODTIPOPER"), e.top);
    EXPECT_EQ(os::ToQDateTime(q.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime()).date(),
              QDate::fromString(QLatin1String(e.versao), Qt::ISODate));
    EXPECT_EQ(v("CODTIPOPERBAIXA"), e.topBaixa);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VLRBAIXA")).AsFloat(), 10.0);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("VLRLANC")).AsFloat(), 10.0);
    EXPECT_EQ(v("CODTIPTIT"), e.tipo);
    EXPECT_EQ(v("CODLANC"), e.codLanc);
    EXPECT_EQ(v("RDMBC"), e.recDesp);
    EXPECT_EQ(v("CODPARC"), 5);
    EXPECT_EQ(v("CODNAT"), 10);
    EXPECT_EQ(v("CODCTABCOINT"), 5);
    EXPECT_EQ(v("CAIXA"), 1);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("DHBAIXA")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ORIGMOV")).AsString(), QStringLiteral("F"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("HISTORICO")).AsString(), QStringLiteral("DIFERENCA DO DIA"));
    q.Next();
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONFERIDO FROM TGFCAI WHERE NUCAIXA = 8")).toString(), QStringLiteral("S"));

  // The preferences stay with the user; the register is not conferred twice.
  TfrmConfereCaixa outra;
  outra.Carrega();
  EXPECT_FALSE(outra.btnGerarDivergencias->isEnabled());
  EXPECT_EQ(outra.rxmPreferencias->FieldByName(QStringLiteral("TOPDESPESA")).AsInteger(), 22);
  EXPECT_TRUE(outra.rxmPreferencias->FieldByName(QStringLiteral("CR")).IsNull());
  EXPECT_EQ(outra.edtObservacao->text(), QStringLiteral("DIFERENCA DO DIA"));
}

// Counted as recorded: no title, the register conferred. A type that may not
// be counted holds the generation; a register without movements is asked.
TEST_P(CashConference, SemDiferencaTipoNaoConferivelECaixaVazio) {
  {
    TfrmConfereCaixa f;
    f.Carrega();
    Preferencias(f);
    Conta(f, "DINHEIRO", 100);
    Conta(f, "CHEQUE", 30);
    f.btnGerarDivergenciasClick();
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Lançamentos realizados com sucesso!"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 3);
    EXPECT_EQ(Valor(QStringLiteral("SELECT CONFERIDO FROM TGFCAI WHERE NUCAIXA = 8")).toString(), QStringLiteral("S"));
  }
  Exec("UPDATE TGFCAI SET CONFERIDO = 'N' WHERE NUCAIXA = 8");
  Exec("UPDATE TGFTIT SET CONFERENCIA = 'N' WHERE CODTIPTIT = 2");
  {
    TfrmConfereCaixa f;
    f.Carrega();
    ASSERT_TRUE(f.rxmFormas->Locate({QStringLiteral("DESCRTIPTIT")}, {QStringLiteral("CHEQUE")}));
    EXPECT_TRUE(f.rxmFormas->FieldByName(QStringLiteral("CONFERENCIA")).ReadOnly);
    ASSERT_TRUE(f.rxmFormas->Locate({QStringLiteral("DESCRTIPTIT")}, {QStringLiteral("DINHEIRO")}));
    EXPECT_FALSE(f.rxmFormas->FieldByName(QStringLiteral("CONFERENCIA")).ReadOnly);
    Conta(f, "DINHEIRO", 100);
    f.btnGerarDivergenciasClick();
    EXPECT_EQ(script.script.Last().text,
              QStringLiteral("É necessário a confêrencia de todos os valores do caixa para prosseguir."));
  }
  // A register with nothing recorded: No leaves it, Yes marks it conferred.
  Exec("INSERT INTO TGFCAI (NUCAIXA, CODUSU, DTABERTURA, SALDOINICIAL, CONFERIDO) VALUES (9, 4, '2026-03-02 08:00:00', 0, 'N')");
  dm->CaixaAberto = 9;
  for (const int resposta : {ui::mrNo, ui::mrYes}) {
    TfrmConfereCaixa f;
    f.Carrega();
    EXPECT_EQ(f.rxmFormas->RecordCount(), 0);
    script.script.Push(resposta);
    f.btnGerarDivergenciasClick();
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Nenhuma Movimentação encontrada.\nDeseja Continuar?"));
    EXPECT_EQ(Valor(QStringLiteral("SELECT CONFERIDO FROM TGFCAI WHERE NUCAIXA = 9")).toString(),
              resposta == ui::mrYes ? QStringLiteral("S") : QStringLiteral("N"));
  }
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFFIN")).toInt(), 3);
}

// The finance's conference of the register opens this window, and menus
// find it by its class name.
TEST_P(CashConference, FinanceiroAbreAConferencia) {
  TModeloMenu modelo;
  RegistraConfereCaixa(modelo);
  EXPECT_TRUE(ui::ClasseRegistrada(QStringLiteral("TfrmConfereCaixa")));
  EXPECT_EQ(modelo.ClassesDoCodigo(20124), QStringList{QStringLiteral("TFRMCONFERECAIXA")});
  ASSERT_TRUE(servicos_caixaecf::Servico().ConfereCaixa);
  servicos_caixaecf::Servico().ConfereCaixa = [] {
    TfrmConfereCaixa f;
    f.Carrega();
    EXPECT_EQ(f.rxmFormas->RecordCount(), 2);
  };
  dmTGF().ConfereCaixa();
  ui::RemoveClasse(QStringLiteral("TfrmConfereCaixa"));
}

}  // namespace

DV_DB_TEST_SUITE(CashConference);
