// Monthly accrual of an index-currency title: the months computed (real
// days in the first period, 30 for whole months, the day number for the
// last), continuing from stored month ends, the refusals, and the division
// of the accrued months with the title taking the pending values.
#include <gtest/gtest.h>

#include "finance/settlement/dmCalcJuroMensal.h"
#include "tests/base/DmTSITest.h"

namespace dmCalcJuroMensalTest {

using num::Decimal;

Decimal Dc(const char* t) { return *Decimal::DeTexto(QLatin1String(t)); }
TDateTime Dt(int d, int m) { return os::EncodeDate(2026, m, d); }

class WriteoffValuesJuroMensal : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    p.PercMulta = Dc("2");  // compound months, 2 % fine
    // Currency 5: 3 % a month at the first rate, none at the second, from
    // the first of January; currency 6 with a second rate of 1 %.
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSICOT (CODMOEDA, DTMOV, COTACAO, INDICE2) VALUES (5, '2026-01-01', 3, 0),"
                                   " (6, '2026-01-01', 3, 1)"));
    jum = std::make_unique<TdmCalcJuroMensal>(*dm, p);
  }
  void Calcula(TDateTime baixa, qint64 nuFin = 1, int moeda = 5, TDateTime venc = Dt(10, 1)) {
    jum->LimpaCalculo();
    jum->ExcluiJuroMensalNaoContabilizado(nuFin, baixa);
    jum->ConfereJuroMensalPosterior(nuFin, baixa);
    jum->CalculaJuroMensal(nuFin, moeda, Dc("1000"), Dc("0"), venc, baixa, juro, multa);
  }
  QStringList Gravados(qint64 nuFin = 1) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT REFERENCIA, FIMMES, VLRJURO, VLRMULTA FROM TGFJUM WHERE NUFIN = :N ORDER BY REFERENCIA")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuFin);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1 %2 %3 %4")
               .arg(os::DateToStr(q.FieldByName(QStringLiteral("REFERENCIA")).AsDateTime()),
                    q.FieldByName(QStringLiteral("FIMMES")).AsString(),
                    Decimal::De(q.FieldByName(QStringLiteral("VLRJURO")).AsFloat()).Texto(2),
                    Decimal::De(q.FieldByName(QStringLiteral("VLRMULTA")).AsFloat()).Texto(2));
    return r;
  }
  QString Erro(const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  TdmTGF::TParametrosFinanceiro p;
  std::unique_ptr<TdmCalcJuroMensal> jum;
  Decimal juro, multa;
};

TEST_P(WriteoffValuesJuroMensal, MesesDoVencimentoABaixa) {
  // Due on or after the write-off date: nothing.
  Calcula(Dt(10, 1));
  EXPECT_TRUE(jum->memTGFJUM().empty());
  EXPECT_TRUE(juro.Zero() && multa.Zero());
  // 10 January to 15 March: 21 days (rate x 21/30, fine here), February as
  // 30 days on the base with interest and fine, 15 days of March.
  Calcula(Dt(15, 3));
  ASSERT_EQ(jum->memTGFJUM().size(), 3u);
  EXPECT_EQ(jum->memTGFJUM()[0].VlrJuroMes, Dc("21"));
  EXPECT_EQ(jum->memTGFJUM()[0].Cotacao, Dc("2.1"));  // 3 % x 21/30
  EXPECT_EQ(jum->memTGFJUM()[0].VlrMultaMes, Dc("20"));
  EXPECT_EQ(jum->memTGFJUM()[1].VlrJuroMes, Dc("31.23"));  // 1,041.00 x 3 %
  EXPECT_EQ(jum->memTGFJUM()[2].VlrJuroMes, Dc("16.08"));  // 1,072.23 x 1.5 %
  EXPECT_EQ(juro, Dc("68.31"));
  EXPECT_EQ(multa, Dc("20"));
  jum->GravaJuroMensal();
  EXPECT_FALSE(jum->CalculoAberto());
  EXPECT_EQ(Gravados(), (QStringList{"31/01/2026 S 21.00 20.00", "28/02/2026 S 52.23 20.00", "15/03/2026 N 68.31 20.00"}));
  EXPECT_TRUE(jum->TemJuroMensal(1));
  EXPECT_FALSE(jum->TemJuroMensal(2));
}

TEST_P(WriteoffValuesJuroMensal, ContinuaDoUltimoFimDeMes) {
  Calcula(Dt(28, 2));
  jum->GravaJuroMensal();
  // A write-off on 30 April appends March and April only, from the stored
  // February totals.
  Calcula(Dt(30, 4));
  ASSERT_EQ(jum->memTGFJUM().size(), 2u);
  EXPECT_EQ(jum->memTGFJUM()[0].Referencia, Dt(31, 3));
  EXPECT_EQ(jum->memTGFJUM()[0].VlrJuroMes, Dc("32.17"));  // 1,072.23 x 3 %
  EXPECT_EQ(jum->memTGFJUM()[1].Referencia, Dt(30, 4));
  EXPECT_EQ(juro, Dc("117.53"));
  // The 30th of a 31-day month counts as the whole month, as the 31st does.
  Calcula(Dt(30, 3));
  ASSERT_EQ(jum->memTGFJUM().size(), 1u);
  EXPECT_EQ(jum->memTGFJUM()[0].VlrJuroMes, Dc("32.17"));
  jum->GravaJuroMensal();
  EXPECT_EQ(Gravados().last(), QStringLiteral("30/03/2026 N 84.40 20.00"));
  Calcula(Dt(31, 3));
  EXPECT_EQ(jum->memTGFJUM()[0].VlrJuroMes, Dc("32.17"));
  jum->GravaJuroMensal();
  // The partial 30 March is replaced by the month end (a later write-off
  // date deletes the partial months after it; the month end keeps them out).
  EXPECT_EQ(Gravados().mid(2), QStringList{"31/03/2026 S 84.40 20.00"});
}

TEST_P(WriteoffValuesJuroMensal, Recusas) {
  Calcula(Dt(15, 3));
  jum->GravaJuroMensal();
  // A date before a stored month end.
  EXPECT_EQ(Erro([&] { jum->ConfereJuroMensalPosterior(1, Dt(15, 2)); }),
            QStringLiteral("Existe calc.de Juro/Multa Mensal após esta data.28/02/2026"));
  // March carried into the accounts (its entry dated on the row's day): the
  // row survives the clean-up, and new values for it are refused.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCBINT (NUNICO, CODEMP, REFERENCIA, NUMLANC, TIPLANC, ORIGEM, NUMLOTE, VLRLANC)"
                                 " VALUES (1, 1, '2026-03-01', 7, 'D', 'J', 3, 68.31)"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCBLAN (CODEMP, CODCTACTB, DTMOV, TIPLANC, VLRLANC, REFERENCIA, NUMLOTE, NUMLANC)"
                                 " VALUES (1, 1, '2026-03-15', 'D', 68.31, '2026-03-01', 3, 7)"));
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSICOT SET COTACAO = 4 WHERE CODMOEDA = 5"));
  jum->ExcluiJuroMensalNaoContabilizado(1, Dt(1, 3));
  EXPECT_EQ(Gravados().size(), 3);
  jum->LimpaCalculo();
  jum->CalculaJuroMensal(1, 5, Dc("1000"), Dc("0"), Dt(10, 1), Dt(15, 3), juro, multa);
  EXPECT_EQ(Erro([&] { jum->GravaJuroMensal(); }),
            QStringLiteral("Nro Único: 1\nReferência: 15/03/2026\n já conatabilizou Juro/Multa Mensal e os valores mudaram."));
  // The same values again are written without a refusal.
  dm->dba.ExecSQL(QStringLiteral("UPDATE TSICOT SET COTACAO = 3 WHERE CODMOEDA = 5"));
  Calcula(Dt(15, 3));
  EXPECT_NO_THROW(jum->GravaJuroMensal());
  // A missing quote.
  EXPECT_EQ(Erro([&] { Calcula(Dt(15, 3), 9, 8); }),
            QStringLiteral("Valores para Moeda \"8\" de 31/01/2026 não foram informados."));
}

TEST_P(WriteoffValuesJuroMensal, DivisaoComOTituloDaPendencia) {
  Calcula(Dt(15, 3), 1, 6);  // with a second rate
  const Decimal total = juro;
  jum->GravaJuroMensal();
  // Half the interest and 5.00 of the fine paid now.
  const Decimal pago = (total / Decimal::Inteiro(2)).Arredonda(2);
  jum->TransfereJuroMensal(1, 2, total, pago, Dc("5"));
  const QStringList orig = Gravados(1), dest = Gravados(2);
  ASSERT_EQ(orig.size(), 3);
  ASSERT_EQ(dest.size(), 3);
  EXPECT_TRUE(orig.last().endsWith(QStringLiteral(" %1 5.00").arg(pago.Texto(2)))) << orig.join(';').toStdString();
  EXPECT_TRUE(dest.last().endsWith(QStringLiteral(" %1 15.00").arg((total - pago).Texto(2)))) << dest.join(';').toStdString();
  // Each month's parts add up to the month's interest.
  const QVariant soma = dm->dba.SelectValue(QStringLiteral("SELECT SUM(VLRJUROMES + VLRJUROMES2) FROM TGFJUM"));
  EXPECT_EQ(Decimal::De(soma.toDouble()).Arredonda(2), total);
  // A destination that already has months is refused; a zero total leaves
  // everything where it is.
  EXPECT_EQ(Erro([&] { jum->TransfereJuroMensal(1, 2, total, pago, Dc("5")); }),
            QStringLiteral("Juros/Multas mensais de Destino contém dados."));
  jum->TransfereJuroMensal(1, 3, Decimal(), Decimal(), Decimal());
  EXPECT_FALSE(jum->TemJuroMensal(3));
  EXPECT_EQ(Gravados(1), orig);
}

TEST_P(WriteoffValuesJuroMensal, DivisaoComTodoOJuroPago) {
  Calcula(Dt(15, 3));
  jum->GravaJuroMensal();
  jum->TransfereJuroMensal(1, 2, juro, juro, multa);
  EXPECT_EQ(Gravados(1).last(), QStringLiteral("15/03/2026 N 68.31 20.00"));
  for (const QString& l : Gravados(2)) EXPECT_TRUE(l.endsWith(QStringLiteral(" 0.00 0.00"))) << l.toStdString();
}

DV_DB_TEST_SUITE(WriteoffValuesJuroMensal);

}  // namespace dmCalcJuroMensalTest
