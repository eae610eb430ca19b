// Billing stopped as a crash would stop it: a workstation bills orders with
// the notes confirmed and ends its process at once at a step boundary of
// the billing (after the note is made, after its confirmation, after its
// commit, after any commit of the run). Whatever the moment, no note is
// left confirmed without its number, the stock and the orders' links
// agree with the confirmed notes and the counter with the numbered notes;
// a second run then bills what is still pending.
#include <gtest/gtest.h>

#include "base/security/senha.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Estacoes.h"

namespace {

class FaturaParada : public MotorNotasTest {
 protected:
  const QString kSenha = QStringLiteral("senha de teste");
  const QList<qint64> kPedidos{10, 11, 12};

  // The order TOP 10 and the sales TOP 20 (stock out, numbered from the
  // sales counter, last number 41), products 100 and 101 with 1000 in
  // stock, and three confirmed orders (10 and 11 of partner 5, 12 of
  // partner 6) of 2 x product 100 at 10.00 and 1 x product 101 at 20.00.
  void SetUp() override {
    MotorNotasTest::SetUp();
    TOP(10, QStringLiteral("P"), {{"ATUALEST", "N"}, {"ATUALFIN", 0}, {"MARCARNAOPENDENTE", "S"}});
    TOP(20, QStringLiteral("V"),
        {{"ATUALEST", "B"}, {"ATUALFIN", 0}, {"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "G"},
         {"ATUALLIVFIS", "N"}, {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"EMITENOTA", "N"}});
    Contador(QStringLiteral("VENDA"), 1, 41);
    Parceiro(5);
    Parceiro(6);
    Produto(100);
    Produto(101);
    for (int p : {100, 101})
      Insere(QStringLiteral("TGFEST"), {{"CODEMP", 1}, {"CODPROD", p}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                        {"CODPARC", 0}, {"STATUSLOTE", "N"}, {"ESTOQUE", 1000.0},
                                        {"RESERVADO", 0.0}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                    {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), kSenha)}}});
    for (qint64 n : kPedidos) {
      Nota(n, 10, QStringLiteral("P"),
           {{"CODPARC", n == 12 ? 6 : 5}, {"STATUSNOTA", "L"}, {"CODTIPVENDA", 0}, {"VLRNOTA", 40.0}});
      Item(n, 1, 100, 2, 10, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
      Item(n, 2, 101, 1, 20, {{"STATUSNOTA", "L"}, {"PENDENTE", "S"}});
    }
  }

  dvtest::ResultadoEstacao Roda(const QString& modo, const QString& ponto, int vez) {
    QStringList args{modo, ponto, QString::number(vez)};
    for (qint64 n : kPedidos) args << QString::number(n);
    const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha,
                                        QStringLiteral("FaturaComParada"), {args}, 120000);
    return r.at(0);
  }
  qint64 Num(const QString& sql) { return Valor(sql).toLongLong(); }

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
