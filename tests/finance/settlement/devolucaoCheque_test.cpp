// The return of a deposited cheque: the withdrawal of what came back, the
// settled reversal, the new open title, the record of the return, the bank
// fee, a cheque worth more than its write-off, the checks and the right.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "finance/dmTGF.h"
#include "finance/settlement/devolucaoCheque.h"
#include "tests/base/DmTSITest.h"

namespace devolucaoChequeTest {

using devolucaoCheque::TDados;
using num::Decimal;

Decimal D(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }

class CompensationChequesDevolucao : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
    hoje = dm->DataServidor();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (50, 'CLIENTE')");
    Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('TGFFIN', 0, 1000)");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (900, '2026-01-01 00:00:00', 'I', 'BAIXA', 'S')");
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) VALUES (901, '2026-01-01 00:00:00', 'I', 'NOVO', 'S')");
    // A deposit of 1,500.00 holding the cheque.
    Exec("INSERT INTO TGFMBC (NUBCO, CODCTABCOINT, DTLANC, RECDESP, VLRLANC, HISTORICO) VALUES (70, 1, '2026-03-01 00:00:00', 1, 1500, 'DEPOSITO')");
  }
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql, const QList<QPair<QString, db::BoundValue>>& p = {}) { dm->dba.ExecSQL(sql, p); }
  void Exec(const char* sql) { Exec(QString::fromUtf8(sql)); }
  void Titulo(double vlrBaixa, double vlrCheque) {
    Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, CODPARC, RECDESP, DTNEG, DTVENC, DHMOV, VLRDESDOB, VLRBAIXA,"
                        " VLRCHEQUE, DHBAIXA, NUBCO, CODTIPTIT, NOSSONUM) VALUES (5, 1, 50, 1, '2026-02-01', '2026-02-20',"
                        " '2026-02-01 00:00:00', %1, %1, %2, :HOJE, 70, 3, '000123')")
             .arg(vlrBaixa)
             .arg(vlrCheque),
         {{QStringLiteral("HOJE"), conv::DataHora(hoje)}});
  }
  TDados Dados() {
    TDados d;
    d.codNat = 1;
    d.codTipTit = 4;
    d.topBaixa = 900;
    d.topNovo = 901;
    d.codLanc = 2;
    d.codCtaBcoInt = 1;
    d.alinea = 11;
    d.dataDevolucao = hoje;
    return d;
  }
  double Num(const QString& sql) { return dm->dba.SelectValue(sql).toDouble(); }
  TDateTime hoje = 0;
};

TEST_P(CompensationChequesDevolucao, ChequeDevolvido) {
  struct Caso {
    const char* nome;
    double vlrBaixa, vlrCheque;
    const char* devolvido;
    double saque, estornoDesdob, estornoBaixa, despCart, novo;
  } casos[] = {
      {"sem valor", 500, 0, "0", 500, 500, 500, 0, 500},
      {"com tarifa", 500, 0, "512", 512, 500, 512, 12, 500},
      {"cheque maior que a baixa", 250, 300, "0", 300, 300, 300, 0, 300},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec("DELETE FROM TGFFIN");
    Exec("DELETE FROM TGFMDC");
    Exec("DELETE FROM TGFMBC WHERE NUBCO <> 70");
    Titulo(c.vlrBaixa, c.vlrCheque);
    TDados d = Dados();
    d.valorDevolvido = D(c.devolvido);
    devolucaoCheque::Valida(*dm, d, Decimal::De(c.vlrCheque ? c.vlrCheque : c.vlrBaixa));
    const qint64 nuDev = devolucaoCheque::Processa(*dm, d, 70, 5);
    EXPECT_GT(nuDev, 0);
    // The withdrawal: what came back, on the chosen account, against the deposit.
    EXPECT_DOUBLE_EQ(Num("SELECT VLRLANC FROM TGFMBC WHERE NUBCO <> 70"), c.saque);
    EXPECT_EQ(dm->dba.SelectValue("SELECT RECDESP FROM TGFMBC WHERE NUBCO <> 70").toInt(), -1);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRLANC FROM TGFMBC WHERE NUBCO = 70"), 1500);
    // The settled reversal.
    const QString estorno = QStringLiteral("FROM TGFFIN WHERE RECDESP = -1");
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) " + estorno + " AND DHBAIXA IS NOT NULL AND NUDEV = " + QString::number(nuDev)).toInt(), 1);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRDESDOB " + estorno), c.estornoDesdob);
    EXPECT_DOUBLE_EQ(Num("SELECT VLRBAIXA " + estorno), c.estornoBaixa);
    EXPECT_DOUBLE_EQ(Num("SELECT DESPCART " + estorno), c.despCart);
    // The new open title, due as the returned one.
    const QString novo = QStringLiteral("FROM TGFFIN WHERE RECDESP = 1 AND NUFIN <> 5");
    EXPECT_DOUBLE_EQ(Num("SELECT VLRDESDOB " + novo), c.novo);
    EXPECT_TRUE(dm->dba.SelectValue("SELECT DHBAIXA " + novo).isNull());
    EXPECT_TRUE(dm->dba.SelectValue("SELECT NUDEV " + novo).isNull());
    EXPECT_EQ(dm->dba.SelectValue("SELECT DTVENC " + novo).toDate(), QDate(2026, 2, 20));
    EXPECT_EQ(dm->dba.SelectValue("SELECT CODTIPTIT " + novo).toInt(), 3);
    // The returned title keeps its write-off and takes the number.
    EXPECT_EQ(dm->dba.SelectValue("SELECT NUDEV FROM TGFFIN WHERE NUFIN = 5").toLongLong(), nuDev);
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFMDC WHERE NUFINORIG = 5 AND ALINEACHEQDEV = 11 AND CODTIPTIT = 3").toInt(), 1);
    // Returned once: a second return is refused and writes nothing.
    EXPECT_THROW(devolucaoCheque::Processa(*dm, d, 70, 5), Exception);
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN").toInt(), 3);
  }
}

TEST_P(CompensationChequesDevolucao, VerificacoesEDireito) {
  Titulo(500, 0);
  struct Caso {
    const char* nome;
    std::function<void(TDados&)> muda;
    const char* mensagem;
  } casos[] = {
      {"valor abaixo do baixado", [](TDados& d) { d.valorDevolvido = D("480"); },
       "Valor da devolução deve ser maior ou igual ao valor baixado!"},
      {"sem natureza", [](TDados& d) { d.codNat = 0; }, "Escolha a Natureza da Devolução!!!"},
      {"sem alínea", [](TDados& d) { d.alinea = 0; }, "Escolha a Alínea da Devolução!!!"},
      {"sem histórico", [](TDados& d) { d.historico = QStringLiteral("  "); },
       "Informe corretamente os dados sobre a devolução!"},
      {"sem conta", [](TDados& d) { d.codCtaBcoInt = 0; }, "Informe a Conta Bancária."},
      {"vencimento antes da devolução", [this](TDados& d) { d.novoVencimento = hoje - 1; },
       "Data de Vencimento para Novo Título deve ser maior ou igual a Data da Devolução."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDados d = Dados();
    c.muda(d);
    try {
      devolucaoCheque::Valida(*dm, d, D("500"));
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
    }
  }
  // A return date before the write-off names the title.
  TDados cedo = Dados();
  cedo.dataDevolucao = hoje - 2;
  try {
    devolucaoCheque::Processa(*dm, cedo, 70, 5);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Não é possível processar a Devolução para o título 5")));
  }
  // A cash operator, and a user without the special right of the window.
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = {QStringLiteral("TFRMMOVFIN=111111")};
  EXPECT_TRUE(devolucaoCheque::PodeDevolver(*dm));
  dm->CaixaAberto = 3;
  try {
    devolucaoCheque::Valida(*dm, Dados(), D("500"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Sistema não preparado para Operador de Caixa."));
  }
  dm->CaixaAberto = 0;
  dm->ListaAcessos = {QStringLiteral("TFRMMOVFIN=111110")};
  EXPECT_FALSE(devolucaoCheque::PodeDevolver(*dm));
  EXPECT_THROW(devolucaoCheque::Valida(*dm, Dados(), D("500")), Exception);
  EXPECT_THROW(devolucaoCheque::Processa(*dm, Dados(), 70, 5), Exception);
  EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFFIN").toInt(), 1);
  EXPECT_TRUE(dm->dba.SelectValue("SELECT NUDEV FROM TGFFIN WHERE NUFIN = 5").isNull());
}

TEST_P(CompensationChequesDevolucao, BloqueiaCreditoEComissoes) {
  struct Caso {
    const char* nome;
    const char* bloquearAntes;
    const char* motivoAntes;
    const char* motivoDepois;
  } casos[] = {
      {"parceiro livre", "N", "NULL", "Devolução de Cheque"},
      {"parceiro já bloqueado", "S", "'ATRASO'", "ATRASO"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* t : {"TGFFIN", "TGFMDC", "TGFCOM"}) Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    Exec("DELETE FROM TGFMBC WHERE NUBCO <> 70");
    Exec(QStringLiteral("UPDATE TGFPAR SET BLOQUEAR = '%1', MOTBLOQ = %2 WHERE CODPARC = 50")
             .arg(QLatin1String(c.bloquearAntes), QLatin1String(c.motivoAntes)));
    Titulo(500, 0);
    Exec("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, TIPO, VLRCOM) VALUES (9, 5, 0, 3, 'V', 25)");
    Exec("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, TIPO, VLRCOM) VALUES (-1, 5, 0, 3, 'V', 7)");
    TDados d = Dados();
    d.bloquear = true;
    devolucaoCheque::Processa(*dm, d, 70, 5);
    EXPECT_EQ(dm->dba.SelectValue("SELECT BLOQUEAR FROM TGFPAR WHERE CODPARC = 50").toString(), QStringLiteral("S"));
    EXPECT_EQ(dm->dba.SelectValue("SELECT MOTBLOQ FROM TGFPAR WHERE CODPARC = 50").toString(),
              QString::fromUtf8(c.motivoDepois));
    // The paid commission moves: minus on the reversal, plus on the new title.
    EXPECT_EQ(dm->dba.SelectValue("SELECT COUNT(*) FROM TGFCOM WHERE NUFIN < 0").toInt(), 0);
    EXPECT_DOUBLE_EQ(Num("SELECT SUM(VLRCOM) FROM TGFCOM WHERE NUFIN = 0"), 0);
    EXPECT_DOUBLE_EQ(
        Num("SELECT VLRCOM FROM TGFCOM F, TGFFIN T WHERE F.NUFIN = 0 AND T.NUFIN = F.NUFINORIG AND T.RECDESP = -1"), -25);
  }
}

DV_DB_TEST_SUITE(CompensationChequesDevolucao);

}  // namespace devolucaoChequeTest
