// Billing stopped as a crash would stop it: a workstation bills orders with
// the notes confirmed and ends its process at once at a step boundary of
// the billing (after the note is made, after its confirmation, after its
// commit, after any commit of the run). Whatever the moment, no note is
// left confirmed without its number, the stock and the orders' links
// agree with the confirmed notes and the counter with the numbered notes;
// a second run then bills what is still pending.
#include <gtest/gtest.h>

#include "tests/notes/FaturaEstacoesTest.h"
#include "tests/support/Estacoes.h"

namespace {

class FaturaParada : public FaturaEstacoesTest {
 protected:
  const QList<qint64> kPedidos{10, 11, 12};

  // Orders 10 and 11 of partner 5, 12 of partner 6.
  void SetUp() override {
    FaturaEstacoesTest::SetUp();
    Cenario({{10, 5}, {11, 5}, {12, 6}});
  }

  // Bills the orders that still have pending items.
  dvtest::ResultadoEstacao Roda(const QString& modo, const QString& ponto, int vez) {
    QStringList args{modo, ponto, QString::number(vez)};
    for (qint64 n : kPedidos)
      if (Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA = %1").arg(n)) > 0)
        args << QString::number(n);
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("FaturaComParada"), {args}, 120000);
    return r.at(0);
  }
  // What a crash may never leave behind.
  void Invariantes() {
    // No note confirmed without its number.
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20 AND STATUSNOTA = 'L'"
                                 " AND COALESCE(NUMNOTA, 0) = 0")),
              0);
    // Every note the billing left is confirmed and numbered (nothing else
    // of it is ever committed on its own).
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20 AND STATUSNOTA <> 'L'")), 0);
    // The stock went out by the confirmed notes' items, no more, no less.
    for (int p : {100, 101})
      EXPECT_EQ(Num(QStringLiteral("SELECT CAST(1000 - ESTOQUE AS INTEGER) FROM TGFEST WHERE CODPROD = %1").arg(p)),
                Num(QStringLiteral("SELECT CAST(COALESCE(SUM(I.QTDNEG), 0) AS INTEGER) FROM TGFITE I"
                                   " JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA"
                                   " WHERE C.CODTIPOPER = 20 AND C.STATUSNOTA = 'L' AND I.CODPROD = %1")
                        .arg(p)))
          << "produto " << p;
    // Every link belongs to a confirmed, numbered note; each order item's
    // delivered quantity is what its links serve.
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR V WHERE NOT EXISTS (SELECT 1 FROM TGFCAB C"
                                 " WHERE C.NUNOTA = V.NUNOTA AND C.STATUSNOTA = 'L' AND C.NUMNOTA > 0)")),
              0);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE I WHERE I.NUNOTA IN (10, 11, 12)"
                                 " AND COALESCE(I.QTDENTREGUE, 0) <> (SELECT COALESCE(SUM(V.QTDATENDIDA), 0)"
                                 " FROM TGFVAR V WHERE V.NUNOTAORIG = I.NUNOTA AND V.SEQUENCIAORIG = I.SEQUENCIA)")),
              0);
    // The counter moved once per numbered note.
    EXPECT_EQ(Num(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")),
              41 + Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20 AND NUMNOTA > 0")));
  }
};

// Each mode (P: order by order; G: one grouped run, a note per partner)
// stopped at each boundary, the first and the second time it is reached;
// then a run to the end bills every order once.
TEST_P(FaturaParada, NenhumaNotaConfirmadaSemNumero) {
  struct Caso {
    const char* modo;
    const char* ponto;
    int vez;
  };
  static const Caso casos[] = {{"P", "nota gerada", 1},     {"P", "nota confirmada", 1}, {"P", "nota gravada", 1},
                               {"P", "commit", 1},          {"P", "nota gerada", 2},     {"P", "commit", 2},
                               {"G", "nota gerada", 1},     {"G", "nota confirmada", 1}, {"G", "nota gravada", 1},
                               {"G", "commit", 1},          {"G", "nota gerada", 2},     {"G", "commit", 2}};
  bool primeiro = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(c.modo), QLatin1String(c.ponto)).arg(c.vez).toStdString());
    if (!primeiro) {
      // A fresh copy of the same rows for every stop.
      TearDown();
      SetUp();
    }
    primeiro = false;
    const dvtest::ResultadoEstacao parada = Roda(QLatin1String(c.modo), QLatin1String(c.ponto), c.vez);
    ASSERT_EQ(parada.codigo, 9) << "the run was not stopped: " << parada.saida.toStdString() << parada.erro.toStdString();
    Invariantes();
    // The next run bills what the stopped one left pending.
    const dvtest::ResultadoEstacao resto = Roda(QLatin1String(c.modo), QStringLiteral("-"), 0);
    ASSERT_EQ(resto.codigo, 0) << resto.erro.toStdString();
    Invariantes();
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA IN (10, 11, 12)"
                                 " AND COALESCE(QTDENTREGUE, 0) <> QTDNEG")),
              0);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 6);
  }
}

DV_DB_TEST_SUITE(FaturaParada);

}  // namespace
