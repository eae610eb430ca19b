// The balance of an accounting account at a date over cost centres.
#include <gtest/gtest.h>

#include "base/report/dmTCB.h"
#include "tests/base/DmTSITest.h"

namespace {

class SaldoConta : public DmTSITest {
 protected:
  void Saldo(int centro, TDateTime referencia, const QVariant& valor, int conta = 100) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TCBSAL (CODEMP, CODCTACTB, CODCENCUS, REFERENCIA, SALDOINICMES) "
                                "VALUES (1, :CT, :CC, :R, :V)"),
                 {{QStringLiteral("CT"), {conta, db::FieldType::Integer}},
                  {QStringLiteral("CC"), {centro, db::FieldType::Integer}},
                  {QStringLiteral("R"), {os::ToQDate(referencia), db::FieldType::Date}},
                  {QStringLiteral("V"), {valor, db::FieldType::Float}}});
  }
  void Lanc(int centro, TDateTime data, const char* tipo, double valor, const char* liberado = "S") {
    Db().ExecSQL(QStringLiteral("INSERT INTO TCBLAN (CODEMP, CODCTACTB, CODCENCUS, DTMOV, TIPLANC, VLRLANC, LIBERADO) "
                                "VALUES (1, 100, :CC, :D, :T, :V, :L)"),
                 {{QStringLiteral("CC"), {centro, db::FieldType::Integer}},
                  {QStringLiteral("D"), {os::ToQDate(data), db::FieldType::Date}},
                  {QStringLiteral("T"), {QString::fromLatin1(tipo), db::FieldType::String}},
                  {QStringLiteral("V"), {valor, db::FieldType::Float}},
                  {QStringLiteral("L"), {QString::fromLatin1(liberado), db::FieldType::String}}});
  }
  static TDateTime D(int a, int m, int d) { return os::EncodeDate(a, m, d); }
};

TEST_P(SaldoConta, SaldoDoInicioDoDiaSobreOsCentros) {
  // Centre 1: January and February balances; centre 2: only January;
  // centre 3 outside the range; centre 4 has a null balance.
  Saldo(1, D(2024, 1, 1), 1000.0);
  Saldo(1, D(2024, 2, 1), 1500.0);
  Saldo(2, D(2024, 1, 1), 200.1234);
  Saldo(3, D(2024, 1, 1), 99999.0);
  Saldo(4, D(2024, 1, 1), QVariant());
  Saldo(1, D(2024, 1, 1), 7.0, 200);  // another account
  Lanc(1, D(2024, 2, 5), "D", 10.0);
  Lanc(1, D(2024, 2, 9), "R", 100.0);   // a credit lowers the balance
  Lanc(1, D(2024, 2, 10), "D", 50.0);   // on the date: not counted
  Lanc(1, D(2024, 1, 20), "D", 5000.0); // before February's reference
  Lanc(1, D(2024, 2, 6), "D", 70.0, "N");  // not released
  Lanc(2, D(2024, 1, 31), "D", 0.5);
  Lanc(2, D(2024, 2, 9), "R", 0.0001);
  Lanc(3, D(2024, 2, 1), "D", 1.0);

  TDmTCB tcb;
  EXPECT_EQ(tcb.CodEmp, 0);
  EXPECT_EQ(&DmTCB(), &tcb);
  // Centre 1: 1500 + 10 - 100 = 1410; centre 2: 200.1234 + 0.5 - 0.0001.
  EXPECT_EQ(tcb.SaldoConta(1, 100, D(2024, 2, 10), 1, 2), 14100000 + 2006233);
  // The day after, the entry of the 10th counts; the time of day is ignored.
  EXPECT_EQ(tcb.SaldoConta(1, 100, D(2024, 2, 11) + 0.75, 1, 2), 14100000 + 500000 + 2006233);
  // Before February, centre 1 uses January's balance and its entries.
  EXPECT_EQ(tcb.SaldoConta(1, 100, D(2024, 1, 31), 1, 1), 60000000);
  // Before any balance, and for an unknown account: 0.
  EXPECT_EQ(tcb.SaldoConta(1, 100, D(2023, 12, 31), 1, 2), 0);
  EXPECT_EQ(tcb.SaldoConta(1, 999, D(2024, 2, 10), 1, 9), 0);
  EXPECT_EQ(tcb.SaldoConta(1, 100, D(2024, 2, 10), 4, 4), 0);
}

DV_DB_TEST_SUITE(SaldoConta);

}  // namespace
