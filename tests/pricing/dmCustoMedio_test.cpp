// The average-cost walk over cost rows of January 2024: daily averages with
// the opening stock, exits below zero, price complements, cost decimals, the
// split company, hour mode with exits valued row by row, the kardex walk that
// leaves operation types out, filters, and the transaction that a failure
// rolls back whole.
#include <gtest/gtest.h>

#include <tuple>

#include "pricing/dmCusto.h"
#include "pricing/paramComerciais.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using ParamsCM = QList<QPair<QString, db::BoundValue>>;

TDateTime DiaCM(int d, int h = 0, int m = 0) { return os::EncodeDate(2024, 1, d) + os::EncodeTime(h, m, 0, 0); }
db::BoundValue MomentoCM(TDateTime t) { return {os::ToQDateTime(t), db::FieldType::DateTime}; }

// One cost row as the walk leaves it.
struct LinhaCM {
  double cusMedICM = 0, cusSemICM = 0, cusMed = 0, qtdNeg = 0, totComAnt = 0;
};

class CustoMedioCostsE2E : public ModuloComercialTest {
 protected:
  void Exec(const QString& sql, const ParamsCM& p = {}) { dm->dba.ExecSQL(sql, p); }
  void Par(const char* chave, const char* coluna, const QVariant& valor) {
    const QString c = QString::fromLatin1(chave);
    Exec(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :C AND CODUSU = 0"), {{QStringLiteral("C"), {c}}});
    Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, %1) VALUES (:C, 0, :V)").arg(QLatin1String(coluna)),
         {{QStringLiteral("C"), {c}}, {QStringLiteral("V"), {valor}}});
    CarregarParamComerciais(true);
  }
  // A cost row: the entry's unit cost (with and without ICMS alike), its
  // total and, for a row before the walk, the averages it already has.
  void Custo(int prod, TDateTime dt, double entrada, double total = 0, double media = 0, double qtd = 0,
             int emp = 1, double totalAnt = 0) {
    Exec(QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, ENTRADACOMICMS,"
                        " ENTRADASEMICMS, TOTALCOMICMS, TOTALSEMICMS, CUSGER, CUSREP, CUSMEDICM, CUSSEMICM, CUSMED,"
                        " QTDNEG, TOTALCOMICMSANT, TOTALSEMICMSANT) VALUES (:P, :E, 0, ' ', :DT, :EN, :EN, :T, :T,"
                        " :EN, :EN, :M, :M, :M, :Q, :TA, :TA)"),
         {{QStringLiteral("P"), {prod}}, {QStringLiteral("E"), {emp}}, {QStringLiteral("DT"), MomentoCM(dt)},
          {QStringLiteral("EN"), {entrada}}, {QStringLiteral("T"), {total}}, {QStringLiteral("M"), {media}},
          {QStringLiteral("Q"), {qtd}}, {QStringLiteral("TA"), {totalAnt}}});
  }
  void Mov(int prod, TDateTime dt, double entradas, double saidas, int emp = 1, int top = 1) {
    Exec(QStringLiteral("INSERT INTO TGFESE (CODEMP, CODPROD, CODLOCALORIG, CONTROLE, DTREFERENCIA, QTDENTRADAS,"
                        " QTDSAIDAS, CODTIPOPER, TIPMOV) VALUES (:E, :P, 0, ' ', :DT, :EN, :SA, :TOP, 'C')"),
         {{QStringLiteral("E"), {emp}}, {QStringLiteral("P"), {prod}}, {QStringLiteral("DT"), MomentoCM(dt)},
          {QStringLiteral("EN"), {entradas}}, {QStringLiteral("SA"), {saidas}}, {QStringLiteral("TOP"), {top}}});
  }
  void Estoque(int prod, double qtd, int emp = 1) {
    Exec(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE)"
                        " VALUES (:E, :P, 0, ' ', 0, 'N', :Q)"),
         {{QStringLiteral("E"), {emp}}, {QStringLiteral("P"), {prod}}, {QStringLiteral("Q"), {qtd}}});
  }
  LinhaCM Le(int prod, TDateTime dt, int emp = 1) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT CUSMEDICM, CUSSEMICM, CUSMED, QTDNEG, TOTALCOMICMSANT FROM TGFCUS"
                                       " WHERE CODPROD = :P AND CODEMP = :E AND DTATUAL = :DT")};
    q.ParamByName(QStringLiteral("P")).SetValue(prod);
    q.ParamByName(QStringLiteral("E")).SetValue(emp);
    q.ParamByName(QStringLiteral("DT")).SetValue(os::ToQDateTime(dt));
    q.ParamByName(QStringLiteral("DT")).DataType = db::FieldType::DateTime;
    q.Open();
    if (q.Eof()) throw Exception(QStringLiteral("sem linha de custo"));
    return {q.Fields(0).AsFloat(), q.Fields(1).AsFloat(), q.Fields(2).AsFloat(), q.Fields(3).AsFloat(),
            q.Fields(4).AsFloat()};
  }
  QString Calcula(const QString& emp, TDateTime de, TDateTime ate, const QStringList& filtros = {},
                  const TdmCusto::Progresso& progresso = {}) {
    TdmCusto custo(*dm);
    QString mensagem;
    custo.CalculaCustoMedio(emp, filtros, mensagem, progresso, false, ate, de);
    return mensagem;
  }
  // A confirmed note of a complement operation type with an item of the
  // product, dated by DTNEG.
  void NotaComplemento(int nuNota, int prod, TDateTime dtNeg) {
    Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, COMPLEMENTO) VALUES (50, :DH, 'C', 'S')"),
         {{QStringLiteral("DH"), MomentoCM(DiaCM(1))}});
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, STATUSNOTA, TIPMOV, DTNEG)"
                        " VALUES (:N, 1, 50, :DH, 'L', 'C', :DT)"),
         {{QStringLiteral("N"), {nuNota}}, {QStringLiteral("DH"), MomentoCM(DiaCM(1))},
          {QStringLiteral("DT"), {os::ToQDate(dtNeg), db::FieldType::Date}}});
    Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT)"
                        " VALUES (:N, 1, 1, :P, 0, 0, 20)"),
         {{QStringLiteral("N"), {nuNota}}, {QStringLiteral("P"), {prod}}});
  }
};

// Opening stock 10 at 5.00 (the cost row of the 1st) and an entry of 10 at
// 7.00 on the 2nd: the stock value carries into the new average.
TEST_P(CustoMedioCostsE2E, DailyAverageCarriesOpeningStock) {
  Custo(1, DiaCM(1), 5, 50, 5, 10);
  Custo(1, DiaCM(2), 7, 70);
  Mov(1, DiaCM(1), 10, 0);
  Mov(1, DiaCM(2), 10, 0);
  Estoque(1, 20);
  // Opening stock 0: the entry's own costs and quantity.
  Custo(2, DiaCM(2), 7, 70);
  Mov(2, DiaCM(2), 10, 0);
  Estoque(2, 10);

  EXPECT_EQ(Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2)), QStringLiteral("2 linha(s) afetadas."));
  const LinhaCM a = Le(1, DiaCM(2));
  EXPECT_DOUBLE_EQ(a.cusMedICM, 6.0);
  EXPECT_DOUBLE_EQ(a.cusSemICM, 6.0);
  EXPECT_DOUBLE_EQ(a.cusMed, 6.0);
  EXPECT_DOUBLE_EQ(a.qtdNeg, 20.0);
  const LinhaCM b = Le(2, DiaCM(2));
  EXPECT_DOUBLE_EQ(b.cusMedICM, 7.0);
  EXPECT_DOUBLE_EQ(b.qtdNeg, 10.0);
  // The row before the period is read, not rewritten; the walked rows are
  // marked as calculated.
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(1)).qtdNeg, 10.0);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCUS WHERE CUSMEDCALC = 'S'")).toInt(), 2);
}

// Exits of 20 on the 2nd bring the stock of 10 down to -10: the entry of the
// 3rd starts from zero with its own costs, and the 4th averages from there.
TEST_P(CustoMedioCostsE2E, ExitsBelowZeroRestartFromTheNextEntry) {
  Custo(1, DiaCM(1), 5, 50);
  Custo(1, DiaCM(3), 7, 70);
  Custo(1, DiaCM(4), 9, 90);
  Mov(1, DiaCM(1), 10, 0);
  Mov(1, DiaCM(2), 0, 20);
  Mov(1, DiaCM(3), 10, 0);
  Mov(1, DiaCM(4), 10, 0);
  Estoque(1, 10);

  EXPECT_EQ(Calcula(QStringLiteral("0"), DiaCM(1), DiaCM(4)), QStringLiteral("3 linha(s) afetadas."));
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(1)).cusMedICM, 5.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(1)).qtdNeg, 10.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(3)).cusMedICM, 7.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(3)).qtdNeg, 10.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(4)).cusMedICM, 8.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(4)).qtdNeg, 20.0);
}

// A price complement on a day without entries adds its value, not its
// quantity: stock 10 at 5.00 plus 20.00 gives 7.00 on 10.
TEST_P(CustoMedioCostsE2E, ComplementAddsValueWithoutQuantity) {
  Custo(1, DiaCM(1), 5, 50, 5, 10);
  Custo(1, DiaCM(2), 20, 20);
  Mov(1, DiaCM(1), 10, 0);
  Estoque(1, 10);
  NotaComplemento(100, 1, DiaCM(2));

  Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2));
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, 7.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMed, 7.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).qtdNeg, 10.0);
}

// 3 at 1.00 plus 4 at 2.00 is 11 / 7 = 1.571428...: rounded to the cost
// decimals.
TEST_P(CustoMedioCostsE2E, AveragesRoundToTheCostDecimals) {
  struct Caso {
    int casas;
    double media;
  };
  for (const Caso& c : {Caso{2, 1.57}, Caso{4, 1.5714}, Caso{0, 2.0}}) {
    SCOPED_TRACE(c.casas);
    Exec(QStringLiteral("DELETE FROM TGFCUS"));
    Exec(QStringLiteral("DELETE FROM TGFESE"));
    Exec(QStringLiteral("DELETE FROM TGFEST"));
    Par("CUSTODEC", "INTEIRO", c.casas);
    Custo(1, DiaCM(1), 1, 3, 1, 3);
    Custo(1, DiaCM(2), 2, 8);
    Mov(1, DiaCM(1), 3, 0);
    Mov(1, DiaCM(2), 4, 0);
    Estoque(1, 7);
    Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2));
    EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, c.media);
    EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMed, c.media);
  }
}

// A failure in the middle of the walk (at the second product) leaves every
// row as it was; inside the caller's transaction the caller decides.
TEST_P(CustoMedioCostsE2E, FailureMidWalkRollsEverythingBack) {
  for (int prod : {1, 2}) {
    Custo(prod, DiaCM(2), 7, 70);
    Mov(prod, DiaCM(2), 10, 0);
    Estoque(prod, 10);
  }
  auto falha = [](const QString& texto) {
    if (texto == QLatin1String("C.M.Produto: 2")) throw Exception(QStringLiteral("falha injetada"));
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2), {}, falha); }),
            QStringLiteral("falha injetada"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, 0.0);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).qtdNeg, 0.0);

  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2));
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tChamador);
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, 0.0);
}

// A company that is not a number stops before anything is read or shown;
// filters narrow the rows by the cost keys, and a line naming anything else
// is refused.
TEST_P(CustoMedioCostsE2E, CompanyAndFilterChecks) {
  for (int prod : {1, 2}) {
    Custo(prod, DiaCM(2), 7, 70);
    Mov(prod, DiaCM(2), 10, 0);
    Estoque(prod, 10);
  }
  QStringList mostrados;
  auto mostra = [&](const QString& t) { mostrados << t; };
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(QStringLiteral("1 OR 1=1"), DiaCM(2), DiaCM(2), {}, mostra); }),
            QStringLiteral("'1 OR 1=1' não é um número inteiro válido."));
  EXPECT_TRUE(mostrados.isEmpty());

  EXPECT_EQ(Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2), {QStringLiteral("( :CODPROD: = 2) .E."),
                                                          QStringLiteral("( :controle: = ' ')")}),
            QStringLiteral("1 linha(s) afetadas."));
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, 0.0);
  EXPECT_DOUBLE_EQ(Le(2, DiaCM(2)).cusMedICM, 7.0);

  for (const char* linha : {"( :CODPROD: = 1) OR 1=1", "( :DESCRPROD: = 'X')", "CODPROD = 1"})
    EXPECT_TRUE(dvtest::MensagemDe([&] { Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2), {QLatin1String(linha)}); })
                    .startsWith(QStringLiteral("Filtros mal formados!")))
        << linha;
}

// Company 1 splits its products of use "V" into company 501: entries of 501
// enter CUSMED but not CUSMEDICM, and the 501 row gets its own entries as
// quantity. A registered company 501 refuses the walk.
TEST_P(CustoMedioCostsE2E, SplitCompanyWritesItsShareAndRefusesARealCompany) {
  Par("CUSTOPOREMP", "LOGICO", QStringLiteral("S"));
  Par("EMPPDESMCUS", "INTEIRO", 1);
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (1, 'DESMEMBRADO', 'V')"));
  Custo(1, DiaCM(1), 5, 50, 5, 10);
  Custo(1, DiaCM(2), 7, 70);
  Mov(1, DiaCM(1), 10, 0);
  Mov(1, DiaCM(2), 10, 0);
  Mov(1, DiaCM(2), 5, 0, 501);
  Estoque(1, 20);
  Estoque(1, 5, 501);

  Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2));
  const LinhaCM a = Le(1, DiaCM(2));
  EXPECT_DOUBLE_EQ(a.cusMedICM, 6.0);   // (10 x 5 + 10 x 7) / 20
  EXPECT_DOUBLE_EQ(a.cusMed, 6.2);      // (10 x 5 + 15 x 7) / 25
  EXPECT_DOUBLE_EQ(a.qtdNeg, 20.0);
  const LinhaCM s = Le(1, DiaCM(2), 501);
  EXPECT_DOUBLE_EQ(s.cusMedICM, 6.0);
  EXPECT_DOUBLE_EQ(s.cusMed, 6.2);
  EXPECT_DOUBLE_EQ(s.qtdNeg, 5.0);

  Exec(QStringLiteral("UPDATE TGFCUS SET CUSMEDICM = 0 WHERE CODEMP = 1 AND CODPROD = 1"));
  Exec(QStringLiteral("INSERT INTO TGFEMP (CODEMP) VALUES (501)"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2)); }),
            QStringLiteral("A empresa 501 usada para o custo desmembrado já existe no cadastro."));
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(2)).cusMedICM, 0.0);
}

// Hour mode: the stock value before a row is the previous row's value less
// the exits since it, each exit valued at 2 places (1 x 1.005 twice is 2.02,
// not 2.01); a second row of the day carries the first one's value.
TEST_P(CustoMedioCostsE2E, HourModeValuesExitsRowByRow) {
  Par("DTPATUCUST", "INTEIRO", 1);
  Par("CUSTOCOMHORA", "LOGICO", QStringLiteral("S"));
  Custo(1, DiaCM(1, 10), 1.005, 10.05, 1.005, 10);
  Custo(1, DiaCM(2, 9), 2, 20);
  Custo(1, DiaCM(2, 14), 3, 15);
  Mov(1, DiaCM(1, 10), 10, 0);
  Mov(1, DiaCM(1, 12), 0, 1);
  Mov(1, DiaCM(1, 13), 0, 1);
  Mov(1, DiaCM(2, 9), 10, 0);
  Mov(1, DiaCM(2, 14), 5, 0);
  Estoque(1, 23);

  EXPECT_EQ(Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2)), QStringLiteral("2 linha(s) afetadas."));
  const LinhaCM a = Le(1, DiaCM(2, 9));
  EXPECT_DOUBLE_EQ(a.totComAnt, 8.03);   // 10.05 - 2.02
  EXPECT_DOUBLE_EQ(a.cusMedICM, 1.56);   // (8.03 + 20) / 18
  EXPECT_DOUBLE_EQ(a.qtdNeg, 18.0);
  const LinhaCM b = Le(1, DiaCM(2, 14));
  EXPECT_DOUBLE_EQ(b.totComAnt, 28.03);
  EXPECT_DOUBLE_EQ(b.cusMedICM, 1.87);   // (28.03 + 15) / 23
  EXPECT_DOUBLE_EQ(b.qtdNeg, 23.0);
}

// Hour mode values a sales return at the average of the sale it returns
// (the origin's latest cost row on its day) and writes that cost back to the
// return's row.
TEST_P(CustoMedioCostsE2E, HourModeValuesASalesReturnAtItsOrigin) {
  Par("DTPATUCUST", "INTEIRO", 1);
  Par("CUSTOCOMHORA", "LOGICO", QStringLiteral("S"));
  Exec(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (60, :DH, 'V')"),
       {{QStringLiteral("DH"), MomentoCM(DiaCM(1))}});
  for (const auto& [nota, tipMov, dia] : {std::tuple{200, "V", 1}, std::tuple{300, "D", 2}})
    Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, STATUSNOTA, TIPMOV, DTNEG)"
                        " VALUES (:N, 1, 60, :DH, 'L', :T, :DT)"),
         {{QStringLiteral("N"), {nota}}, {QStringLiteral("DH"), MomentoCM(DiaCM(1))},
          {QStringLiteral("T"), {QString::fromLatin1(tipMov)}},
          {QStringLiteral("DT"), {os::ToQDate(DiaCM(dia)), db::FieldType::Date}}});
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT)"
                      " VALUES (300, 1, 1, 1, 2, 9, 18)"));
  Exec(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA)"
                      " VALUES (300, 1, 200, 1, 2)"));
  Custo(1, DiaCM(1, 10), 4, 40, 4, 10);
  Exec(QStringLiteral("UPDATE TGFCUS SET CUSSEMICM = 3"));
  Custo(1, DiaCM(2, 10), 9, 18);
  Exec(QStringLiteral("UPDATE TGFCUS SET NUNOTA = 300, SEQUENCIA = 1 WHERE ENTRADACOMICMS = 9"));
  Mov(1, DiaCM(1, 10), 10, 0);
  Mov(1, DiaCM(2, 10), 2, 0);
  Estoque(1, 12);

  Calcula(QStringLiteral("1"), DiaCM(2), DiaCM(2));
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT ENTRADACOMICMS, ENTRADASEMICMS, TOTALCOMICMS, TOTALSEMICMS, CUSMEDICM,"
                                     " QTDNEG FROM TGFCUS WHERE NUNOTA = 300")};
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_DOUBLE_EQ(q.Fields(0).AsFloat(), 4.0);
  EXPECT_DOUBLE_EQ(q.Fields(1).AsFloat(), 3.0);
  EXPECT_DOUBLE_EQ(q.Fields(2).AsFloat(), 8.0);
  EXPECT_DOUBLE_EQ(q.Fields(3).AsFloat(), 6.0);
  EXPECT_DOUBLE_EQ(q.Fields(4).AsFloat(), 4.0);   // (40 + 8) / 12
  EXPECT_DOUBLE_EQ(q.Fields(5).AsFloat(), 12.0);
}

// With operation types left out (DESPTOPCUSTO) the kardex walk counts from
// the company's kardex start: the count of that day plus the later movement
// of the other types.
TEST_P(CustoMedioCostsE2E, KardexWalkLeavesOperationTypesOut) {
  Par("DESPTOPCUSTO", "TEXTO", QStringLiteral("7, 8"));
  Exec(QStringLiteral("UPDATE TGFEMP SET DTINICIOKARDEX = :DT WHERE CODEMP = 1"),
       {{QStringLiteral("DT"), {os::ToQDate(DiaCM(1)), db::FieldType::Date}}});
  Exec(QStringLiteral("INSERT INTO TGFCTE (DTCONTAGEM, CODEMP, CODPROD, CODLOCAL, CONTROLE, QTDEST)"
                      " VALUES (:DT, 1, 1, 0, ' ', 30)"),
       {{QStringLiteral("DT"), MomentoCM(DiaCM(1))}});
  Custo(1, DiaCM(1), 5, 150, 5, 30);
  Custo(1, DiaCM(3), 7, 70);
  Mov(1, DiaCM(1), 5, 0);         // covered by the count
  Mov(1, DiaCM(2), 100, 0, 1, 7); // left out
  Mov(1, DiaCM(2), 0, 10);
  Mov(1, DiaCM(3), 10, 0);
  Estoque(1, 135);

  Calcula(QStringLiteral("1"), DiaCM(3), DiaCM(3));
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(3)).cusMedICM, 5.67);  // (20 x 5 + 10 x 7) / 30
  EXPECT_DOUBLE_EQ(Le(1, DiaCM(3)).qtdNeg, 30.0);

  Par("DESPTOPCUSTO", "TEXTO", QStringLiteral("7, X"));
  EXPECT_EQ(dvtest::MensagemDe([&] { TdmCusto custo(*dm); }),
            QStringLiteral("Nem todos os elementos da lista são números inteiros."));
}

DV_DB_TEST_SUITE(CustoMedioCostsE2E);

}  // namespace
