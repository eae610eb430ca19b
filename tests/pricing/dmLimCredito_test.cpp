// Credit limits of a partner: the total limit against the open receivables,
// the monthly limit by due month, the limit from the average of past
// purchases and the limits per group of title types, on both engines.
#include <gtest/gtest.h>

#include <QDate>

#include "base/datas.h"
#include "pricing/dmLimCredito.h"
#include "pricing/paramComerciais.h"
#include "platform/os/DateTime.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsLim = QList<QPair<QString, db::BoundValue>>;

// Money is compared as whole ten-thousandths, so 600.00 becomes 6000000. Rounding instead of
// truncating keeps a product that lands just below an integer from losing a unit, and lets the
// tests compare amounts for exact equality.
qint64 CurLim(double v) { return qRound64(v * 10000); }

// Fixture for the credit limit tests. Each test writes partners, notes, titles and parameters
// straight into the tables, calls Modulo(), and only then runs the checks.
class LimiteCreditoTaxesE2E : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // The base SetUp has to run first, because Exec works through dm. The DHALTER of both sale
    // types must stay equal to the DHTIPVENDA that Cab writes, since code and date together
    // identify the version of a sale type.
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA) VALUES (1, :DH, 'PRAZO', 1)",
         {{QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
    Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA) VALUES (7, :DH, 'CARTAO', 7)",
         {{QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
  }
  void TearDown() override {
    // The module is released while the base fixture is still up, and the next test starts without
    // a module built from this test's parameters.
    LiberaDmLimCredito();
    DmTSITest::TearDown();
  }
  void Exec(const char* sql, const ParamsLim& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  // The column name is spliced into the SQL because an identifier can't be bound, so pass literals
  // only. This always inserts; a test that changes a parameter deletes or updates the old row
  // first.
  void Param(const char* chave, const char* coluna, const QVariant& v) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
                    {{QStringLiteral("C"), {QString::fromLatin1(chave)}}, {QStringLiteral("V"), {v}}});
  }
  // The module reads its parameters when made.
  TdmLimCredito& Modulo() {
    // Order matters: parameters are loaded again, the old module is dropped, and the last call
    // makes a new one. A test that changes TSIPAR must call Modulo() again before the next check.
    CarregarParamComerciais(true);
    LiberaDmLimCredito();
    return DmLimCredito();
  }
  // With matriz 0 the partner has no head office; any other value makes it a branch of that
  // partner.
  void Par(int cod, double limCred, double limMensal = 0, int matriz = 0) {
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, LIMCRED, LIMCREDMENSAL, CODPARCMATRIZ) VALUES (:C, 'P', :L, :M, :MZ)",
         {{QStringLiteral("C"), {cod}}, {QStringLiteral("L"), {limCred}}, {QStringLiteral("M"), {limMensal}},
          {QStringLiteral("MZ"), {matriz}}});
  }
  // Tests fill this by position, so reordering or inserting a field silently changes what their
  // brace lists mean.
  struct Tit {
    int codParc;
    double valor;
    QDate dtNeg;
    // The default applies only when the field is left off the end of the list. An explicit {}
    // gives an invalid date, which Fin replaces with the same 2024-05-10.
    QDate dtVenc = QDate(2024, 5, 10);
    int recDesp = 1;
    QString provisao = QStringLiteral("N");
    QVariant nuNota = QVariant();
    QDateTime dhBaixa = QDateTime();
    int codTipTit = 0;
    double vendor = 0;
  };
  // Inserts one title and returns its number, which a test can pass on to have that title left out
  // of a sum. DHMOV reuses the negotiation date.
  int Fin(const Tit& t) {
    ++nuFin_;
    Exec("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, PROVISAO, CODPARC, NUNOTA, DTNEG, DTVENC, DHMOV, VLRDESDOB, "
         "DHBAIXA, CODTIPTIT, VLRVENDOR) VALUES (:NF, 1, :RD, :PR, :CP, :NN, :DN, :DV, :DN, :V, :DB, :TT, :VV)",
         {{QStringLiteral("NF"), {nuFin_}},
          {QStringLiteral("RD"), {t.recDesp}},
          {QStringLiteral("PR"), {t.provisao}},
          {QStringLiteral("CP"), {t.codParc}},
          {QStringLiteral("NN"), {t.nuNota, db::FieldType::Integer}},
          {QStringLiteral("DN"), {t.dtNeg, db::FieldType::Date}},
          {QStringLiteral("DV"), {t.dtVenc.isValid() ? t.dtVenc : QDate(2024, 5, 10), db::FieldType::Date}},
          {QStringLiteral("V"), {t.valor}},
          {QStringLiteral("DB"), {t.dhBaixa, db::FieldType::DateTime}},
          {QStringLiteral("TT"), {t.codTipTit}},
          {QStringLiteral("VV"), {t.vendor}}});
    return nuFin_;
  }
  // :DH fills both DHTIPOPER and DHTIPVENDA with the date that SetUp gives the sale types.
  void Cab(int nuNota, int codParc, const char* tipMov, const char* status, QDate dtNeg, double vlrNota,
           int codTipVenda = 1, const char* pendente = "N") {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, STATUSNOTA, DTNEG, VLRNOTA, "
         "CODTIPVENDA, DHTIPVENDA, PENDENTE) VALUES (:N, 1, 1, :DH, :TM, :CP, :ST, :DN, :V, :TV, :DH, :PE)",
         {{QStringLiteral("N"), {nuNota}},
          {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
          {QStringLiteral("TM"), {QString::fromLatin1(tipMov)}},
          {QStringLiteral("CP"), {codParc}},
          {QStringLiteral("ST"), {QString::fromLatin1(status)}},
          {QStringLiteral("DN"), {dtNeg, db::FieldType::Date}},
          {QStringLiteral("V"), {vlrNota}},
          {QStringLiteral("TV"), {codTipVenda}},
          {QStringLiteral("PE"), {QString::fromLatin1(pendente)}}});
  }
  static TDateTime D(int a, int m, int d) { return os::EncodeDate(a, m, d); }
  // Googletest builds a new fixture object for each test, so the numbering restarts and the first
  // title is 1.
  int nuFin_ = 0;
};

TEST_P(LimiteCreditoTaxesE2E, LimiteTotalComMensagemEAprovacao) {
  Par(1, 10000);
  // Sale type 7 is what keeps the 700.00 title of note 50, added below, out of the debt.
  Cab(50, 1, "V", "L", QDate(2024, 5, 2), 700, 7);  // a credit-card sale
  Fin({1, 6000, QDate(2024, 5, 2)});
  Fin({1, 3500, QDate(2024, 4, 2)});
  Fin({1, 999, QDate(2024, 4, 2), {}, 1, QStringLiteral("S")});                        // provisional
  // Note 90 is the one being checked. Its value arrives as an argument, so counting its stored
  // title too would charge it twice.
  Fin({1, 888, QDate(2024, 4, 2), {}, 1, QStringLiteral("N"), 90});                     // the note itself
  Fin({1, 777, QDate(2024, 4, 2), {}, -1});                                             // a payable
  Fin({1, 666, QDate(2024, 4, 2), {}, 1, QStringLiteral("N"), {}, QDateTime(QDate(2024, 4, 3), QTime(9, 0))});
  Fin({1, 700, QDate(2024, 5, 2), {}, 1, QStringLiteral("N"), 50});                     // card note
  Fin({2, 555, QDate(2024, 4, 2)});                                                     // another partner
  Modulo();

  // Starting at -1 shows that the check really writes both results.
  qint64 limite = -1, debito = -1;
  QString msg;
  // Only the first two titles count: 6,000 + 3,500 + 600 for the note = 10,100, which is over
  // 10,000.
  ValidarLimiteCred(1, 90, D(2024, 5, 15), CurLim(600), limite, debito, msg);
  EXPECT_EQ(limite, CurLim(10000));
  EXPECT_EQ(debito, CurLim(10100));
  EXPECT_EQ(msg, QString::fromUtf8("Limite Crédito: R$ 10.000,00. \rFinanceiro pendente mais esta nota: R$ 10.100,00."));

  // 9,500 + 500 = 10,000 equals the limit exactly, and that still passes.
  ValidarLimiteCred(1, 90, D(2024, 5, 15), CurLim(500), limite, debito, msg);
  EXPECT_EQ(debito, CurLim(10000));
  EXPECT_TRUE(msg.isEmpty());
}

TEST_P(LimiteCreditoTaxesE2E, LimiteZeroEParceiroZero) {
  Par(1, 0, 0);
  Fin({1, 50000, QDate(2024, 4, 2)});
  Param("QTDMESMEDNEGOC", "INTEIRO", 3);
  Modulo();
  qint64 limite = -1, debito = -1;
  // The text starts non-empty so that the assertion below proves the check clears it.
  QString msg = QStringLiteral("x");
  // A limit of 0 means no limit here: 50,000 of open debt gives no message.
  ValidarLimiteCred(1, 0, D(2024, 5, 15), CurLim(1000), limite, debito, msg);
  EXPECT_EQ(limite, 0);
  EXPECT_TRUE(msg.isEmpty());
  // The argument order differs between the checks: ValidarLimiteCred takes the partner first and
  // the note second, the monthly and average checks the note first.
  ValidarLimiteCredMensal(0, 1, limite, debito, msg);
  EXPECT_TRUE(msg.isEmpty());

  const QString zero = QString::fromUtf8("Não existe Limite para o parceiro zero.");
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidarLimiteCred(0, 1, D(2024, 5, 15), 0, limite, debito, msg); }), zero);
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidarLimiteCredMensal(1, 0, limite, debito, msg); }), zero);
  EXPECT_EQ(dvtest::MensagemDe([&] { ValidarLimiteCredPorMedia(1, 0, limite, debito, msg); }), zero);
}

// VALLIMCRED 2 counts the month of the negotiation date only, provisional
// titles left out; VALLIMCRED 4 counts provisional titles.
TEST_P(LimiteCreditoTaxesE2E, ModosDoParametroVALLIMCRED) {
  Par(1, 1000);
  // The three amounts give a different sum for each selection: 300 + 200 = 500 for modes 0 and 1,
  // 200 alone for mode 2, and 300 + 200 + 100 = 600 for mode 4.
  Fin({1, 300, QDate(2024, 4, 30)});  // last day of the previous month
  Fin({1, 200, QDate(2024, 5, 1)});
  Fin({1, 100, QDate(2024, 5, 31), {}, 1, QStringLiteral("S")});
  struct Caso {
    int modo;
    double debito;
  };
  for (const Caso& c : {Caso{0, 500}, Caso{2, 200}, Caso{4, 600}, Caso{1, 500}}) {
    // Param only inserts, so the row of the previous round has to go first.
    Exec("DELETE FROM TSIPAR WHERE CHAVE = 'VALLIMCRED'");
    Param("VALLIMCRED", "INTEIRO", c.modo);
    Modulo();
    qint64 limite = 0, debito = 0;
    QString msg;
    ValidarLimiteCred(1, 0, D(2024, 5, 15), 0, limite, debito, msg);
    EXPECT_EQ(debito, CurLim(c.debito)) << "VALLIMCRED " << c.modo;
  }
}

TEST_P(LimiteCreditoTaxesE2E, FilialMedidaPeloLimiteDaMatriz) {
  Par(10, 1000);
  Par(11, 0, 0, 10);
  Par(12, 0, 0, 10);
  Fin({10, 400, QDate(2024, 4, 2)});
  Fin({12, 500, QDate(2024, 4, 2)});
  Fin({11, 200, QDate(2024, 4, 2)});
  qint64 limite = 0, debito = 0;
  QString msg;
  Modulo();  // LIMCREDMATRIZ off: the branch has no limit of its own
  ValidarLimiteCred(11, 0, D(2024, 5, 15), CurLim(10), limite, debito, msg);
  EXPECT_EQ(limite, 0);
  EXPECT_TRUE(msg.isEmpty());

  Param("LIMCREDMATRIZ", "LOGICO", QStringLiteral("S"));
  Modulo();
  // LimiteParceiro takes the partner by reference and replaces it with the one whose limit
  // applies, here head office 10.
  int parc = 11;
  EXPECT_EQ(DmLimCredito().LimiteParceiro(parc, QStringLiteral("LIMCRED")), CurLim(1000));
  EXPECT_EQ(parc, 10);
  // The debt is that of the whole family, head office and both branches: 400 + 500 + 200 + 10 =
  // 1,110 against 1,000.
  ValidarLimiteCred(11, 0, D(2024, 5, 15), CurLim(10), limite, debito, msg);
  EXPECT_EQ(limite, CurLim(1000));
  EXPECT_EQ(debito, CurLim(1110));
  EXPECT_FALSE(msg.isEmpty());
}

TEST_P(LimiteCreditoTaxesE2E, LimiteMensalPorMesDeVencimento) {
  Par(1, 0, 3000);
  Fin({1, 2000, QDate(2024, 4, 1), QDate(2024, 5, 10)});
  Fin({1, 1500, QDate(2024, 4, 1), QDate(2024, 5, 20)});
  Fin({1, 500, QDate(2024, 4, 1), QDate(2024, 6, 5)});
  Modulo();
  qint64 limite = 0, debito = 0;
  QString msg;
  // Months are summed apart by due date: May has 2,000 + 1,500 = 3,500 and is over 3,000, while
  // June has only 500.
  ValidarLimiteCredMensal(0, 1, limite, debito, msg);
  EXPECT_EQ(limite, CurLim(3000));
  EXPECT_EQ(debito, CurLim(3500));
  EXPECT_EQ(msg, QString::fromUtf8("Limite Crédito Mensal: R$ 3.000,00. \rMes/Ano: 5/2024\rFinanceiro pendente: R$ 3.500,00."));

  // Within the limit: the debt is the first month with a sum; a title of the
  // note counts even when it is not a receivable.
  Exec("UPDATE TGFFIN SET VLRDESDOB = 1000 WHERE VLRDESDOB = 1500");
  // May is now 2,000 + 1,000 = 3,000, equal to the limit, and June is 500 + 100 = 600. Neither
  // exceeds, so May's sum is returned.
  Fin({1, 100, QDate(2024, 4, 1), QDate(2024, 6, 7), -1, QStringLiteral("N"), 77});
  ValidarLimiteCredMensal(77, 1, limite, debito, msg);
  EXPECT_TRUE(msg.isEmpty());
  EXPECT_EQ(debito, CurLim(3000));
  // June rises to 500 + 100 + 2,500 = 3,100. May still passes, so the month reported is the one
  // that exceeds, not the first.
  Fin({1, 2500, QDate(2024, 4, 1), QDate(2024, 6, 30), -1, QStringLiteral("N"), 77});
  ValidarLimiteCredMensal(77, 1, limite, debito, msg);
  EXPECT_EQ(debito, CurLim(3100));
  EXPECT_TRUE(msg.contains(QStringLiteral("Mes/Ano: 6/2024")));
}

TEST_P(LimiteCreditoTaxesE2E, LimitePelaMediaDasNegociacoes) {
  Par(1, 0);
  Param("QTDMESMEDNEGOC", "INTEIRO", 3);
  Param("PERAUMMEDNEGOC", "NUMDEC", 10.0);
  // The window is counted back from the server's date, so the notes are placed relative to it
  // rather than on fixed dates.
  const QDate hoje = os::ToQDate(dm->DataServidor());
  const QDate mes0(hoje.year(), hoje.month(), 1);
  // Three months ago sums to 1,000 and last month to 1,500 + 700 - 200 = 2,000. The month between
  // holds only an unconfirmed note, so it doesn't enter the divisor, which is 2 and not 3.
  Cab(1, 1, "V", "L", mes0.addMonths(-3).addDays(4), 1000);
  Cab(2, 1, "V", "L", mes0.addMonths(-1).addDays(2), 1500);
  Cab(3, 1, "P", "L", mes0.addMonths(-1).addDays(9), 700, 1, "S");
  Cab(4, 1, "D", "L", mes0.addMonths(-1).addDays(9), 200);   // a return lowers the month
  Cab(5, 1, "V", "A", mes0.addMonths(-2).addDays(3), 9999);  // not confirmed
  Cab(6, 1, "V", "L", mes0.addMonths(-4), 9999);              // before the window
  Cab(7, 1, "V", "L", mes0, 1000);                            // this month
  Cab(8, 1, "V", "A", mes0, 800);                             // the note under test
  Modulo();
  qint64 limite = 0, total = 0;
  QString msg;
  // Note 8 is unconfirmed but counts because it is the one passed in: 1,000 + 800 = 1,800.
  ValidarLimiteCredPorMedia(8, 1, limite, total, msg);
  EXPECT_EQ(limite, CurLim(1650));  // (1,000.00 + 2,000.00) / 2 months * 1.10
  EXPECT_EQ(total, CurLim(1800));
  EXPECT_EQ(msg, QString::fromUtf8("Limite Crédito pela Média de Negociações: R$ 1.650,00. \rTotal do mes mais esta nota: "
                                   "R$ 1.800,00."));
  // With note 0 the unconfirmed 800 drops out, leaving 1,000, which is under 1,650.
  ValidarLimiteCredPorMedia(0, 1, limite, total, msg);
  EXPECT_EQ(total, CurLim(1000));
  EXPECT_TRUE(msg.isEmpty());

  // No purchases in the window: limit 0, and any purchase this month exceeds it.
  Par(2, 0);
  Cab(9, 2, "V", "L", mes0, 10);
  // Unlike in the total and monthly checks, a limit of 0 is enforced here.
  ValidarLimiteCredPorMedia(0, 2, limite, total, msg);
  EXPECT_EQ(limite, 0);
  EXPECT_EQ(total, CurLim(10));
  EXPECT_FALSE(msg.isEmpty());

  // Zero months switches the average check off, so the same purchase that failed above now passes
  // with a total of 0.
  Exec("UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'QTDMESMEDNEGOC'");
  Modulo();
  ValidarLimiteCredPorMedia(0, 2, limite, total, msg);
  EXPECT_TRUE(msg.isEmpty());
  EXPECT_EQ(total, 0);
}

TEST_P(LimiteCreditoTaxesE2E, LimitesPorGrupoDeTipoDeTitulo) {
  Exec("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT, GRUPOLIMCRED) VALUES (1, 'BOLETO', 5), (2, 'CHEQUE', 5), "
       "(3, 'CARTAO', 6), (4, 'DINHEIRO', 7)");
  Par(1, 0);
  Par(2, 0, 0, 1);  // a branch of partner 1
  // Group limits come from these rows, not from the partner's own LIMCRED, which is 0. Group 7
  // gets no row on purpose.
  Exec("INSERT INTO TGFLCP (CODPARC, GRUPOLIMCRED, LIMCRED) VALUES (1, 5, 1000), (1, 6, 5000)");
  // The note's titles: 300.00 + 50.00 vendor in group 5, 100.00 in group 6,
  // 999.00 in group 7 (no limit there).
  Fin({1, 300, QDate(2024, 5, 15), {}, 1, QStringLiteral("N"), 40, {}, 1, 50});
  Fin({1, 100, QDate(2024, 5, 15), {}, 1, QStringLiteral("N"), 40, {}, 3});
  Fin({1, 999, QDate(2024, 5, 15), {}, 1, QStringLiteral("N"), 40, {}, 4});
  // Open titles of the group 5: the partner's and its branch's.
  Fin({1, 400, QDate(2024, 5, 2), {}, 1, QStringLiteral("N"), {}, {}, 2});
  // The number is kept so that this title can be left out of its own check later.
  const int tituloFilial = Fin({2, 300, QDate(2024, 4, 2), {}, 1, QStringLiteral("N"), {}, {}, 1});
  Fin({2, 100, QDate(2024, 5, 3), {}, 1, QStringLiteral("S"), {}, {}, 1});  // provisional
  Modulo();

  qint64 limite = 0, valor = 0;
  QString msg;
  // Group 5 adds the note's 300 + 50 to the open 400 and the branch's 300: 1,050 against 1,000.
  // Group 6 has 100 against 5,000 and passes.
  DmLimCredito().ValidarGrupoLimCred(40, 1, D(2024, 5, 15), limite, valor, msg);
  EXPECT_EQ(limite, CurLim(1000));
  EXPECT_EQ(valor, CurLim(1050));
  EXPECT_EQ(msg, QStringLiteral("Grupo: 5 Lim.: 1.000,00 Total: 1.050,00"));

  // VALLIMCRED 2: the month of the negotiation, provisional titles included.
  Param("VALLIMCRED", "INTEIRO", 2);
  Modulo();
  // The branch's April title falls out and its provisional one comes in, for 850 in total. When no
  // group exceeds, limit and value both come back as 0.
  DmLimCredito().ValidarGrupoLimCred(40, 1, D(2024, 5, 15), limite, valor, msg);
  EXPECT_EQ(limite, 0);
  EXPECT_EQ(valor, 0);
  EXPECT_TRUE(msg.isEmpty());  // 400 + 100 + 350

  // One title: the title's own value, the given title left out, settled
  // titles not counted.
  Exec("DELETE FROM TSIPAR WHERE CHAVE = 'VALLIMCRED'");
  Modulo();
  DmLimCredito().ValidarGrupoLimCredTitulo(tituloFilial, 1, CurLim(250), D(2024, 5, 15), 2, limite, msg);
  EXPECT_TRUE(msg.isEmpty());  // 400 + 300 (note 40) + 250 = 950
  // With title 0 nothing is left out: 400 + 300 + 300 + 250 = 1,250. The vendor amount of 50 is
  // not part of this sum, though it is in the note's check.
  DmLimCredito().ValidarGrupoLimCredTitulo(0, 1, CurLim(250), D(2024, 5, 15), 2, limite, msg);
  EXPECT_EQ(limite, CurLim(1000));
  EXPECT_EQ(msg, QStringLiteral("Grupo: 5 Lim.: 1.000,00 Total: 1.250,00"));
  DmLimCredito().ValidarGrupoLimCredTitulo(0, 1, CurLim(250), D(2024, 5, 15), 4, limite, msg);
  EXPECT_TRUE(msg.isEmpty());  // no limit in group 7
}

// TEST_P bodies run only once their suite is instantiated with parameters, so this line must stay
// for the tests above to execute.
DV_DB_TEST_SUITE(LimiteCreditoTaxesE2E);

}  // namespace
