// Two workstations billing orders at the same moment (on SQLite the second
// writer waits for the first under the file lock): one order billed by both gives one note, the other workstation is
// refused and writes nothing; different orders of one counter get notes of
// their own, numbered apart.
#include <gtest/gtest.h>

#include <QSet>

#include "tests/notes/FaturaEstacoesTest.h"
#include "tests/support/Estacoes.h"

namespace {

class FaturaDuasEstacoes : public FaturaEstacoesTest {
 protected:
  // The confirmed orders given, of partner 5 each.
  void Cenario(const QList<qint64>& pedidos) {
    QList<QPair<qint64, int>> l;
    for (qint64 n : pedidos) l.append({n, 5});
    FaturaEstacoesTest::Cenario(l);
  }
  std::vector<dvtest::ResultadoEstacao> Roda(const std::vector<QStringList>& args) {
    return dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), kSenha, QStringLiteral("FaturaPedidos"),
                                args, 120000);
  }
};

// One order billed by both workstations at once, in several rounds (which
// one wins and at which check the other is stopped is up to the timing):
// each round gives one note of the order's two items, the loser gets one of
// the two refusals and leaves no header, item, link or number behind.
TEST_P(FaturaDuasEstacoes, MesmoPedidoUmaNota) {
  const QList<qint64> pedidos{10, 11, 12};
  Cenario(pedidos);
  const QSet<QString> recusas{
      QString::fromUtf8("Este Pedido/Nota foi alterado neste momento, outra pessoa pode estar faturando."),
      QString::fromUtf8(
          "Este Pedido/Nota foi alterado neste segundo, outra pessoa pode estar faturando neste momento."),
      // The other workstation billed and committed before this one read
      // the order: nothing of it is pending any more.
      QString::fromUtf8("Não encontramos produtos. Cancelando a operação.")};
  int rodada = 0;
  for (qint64 pedido : pedidos) {
    SCOPED_TRACE(pedido);
    ++rodada;
    const QStringList args{QStringLiteral("C"), QString::number(pedido)};
    const auto r = Roda({args, args});
    ASSERT_EQ(r.size(), 2u);
    int ok = 0;
    for (const auto& e : r) {
      if (e.codigo == 0) {
        ++ok;
        EXPECT_EQ(e.saida.trimmed().split(QLatin1Char(':')).value(1), QString::number(41 + rodada));
      } else {
        EXPECT_EQ(e.codigo, 1);
        // The message is the last line of the error output (Qt may warn before it).
        EXPECT_TRUE(recusas.contains(e.erro.trimmed().split(QLatin1Char('\n')).last().trimmed()))
            << e.erro.toStdString();
      }
    }
    EXPECT_EQ(ok, 1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
    const QString n = QString::number(pedido);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20")), rodada);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTAORIG = ") + n), 2);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE I JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA "
                                 "WHERE C.CODTIPOPER = 20")),
              2 * rodada);
    EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA = ") + n), 0);
    EXPECT_EQ(Num(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")), 41 + rodada);
  }
}

// Different orders billed and confirmed by two workstations at once: every
// order gets a note of its own, NUNOTA and NUMNOTA all distinct, the
// counter moved by the number of notes.
TEST_P(FaturaDuasEstacoes, PedidosDistintosNumerosDistintos) {
  const int porEstacao = 10;
  QList<qint64> pedidos;
  std::vector<QStringList> args(2, QStringList{QStringLiteral("C")});
  for (int i = 0; i < 2 * porEstacao; ++i) {
    pedidos << 100 + i;
    args[i % 2] << QString::number(100 + i);
  }
  Cenario(pedidos);
  const auto r = Roda(args);
  ASSERT_EQ(r.size(), 2u);
  QSet<qint64> nunotas, numeros;
  for (const auto& e : r) {
    ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
    const QStringList l = e.saida.trimmed().split(QLatin1Char(','));
    EXPECT_EQ(l.size(), porEstacao);
    for (const QString& par : l) {
      nunotas.insert(par.section(QLatin1Char(':'), 0, 0).toLongLong());
      numeros.insert(par.section(QLatin1Char(':'), 1, 1).toLongLong());
    }
  }
  EXPECT_EQ(nunotas.size(), 2 * porEstacao);
  EXPECT_EQ(numeros.size(), 2 * porEstacao);
  EXPECT_FALSE(nunotas.contains(0));
  EXPECT_FALSE(numeros.contains(0));
  EXPECT_EQ(Num(QStringLiteral("SELECT MIN(NUMNOTA) FROM TGFCAB WHERE CODTIPOPER = 20")), 42);
  EXPECT_EQ(Num(QStringLiteral("SELECT MAX(NUMNOTA) FROM TGFCAB WHERE CODTIPOPER = 20")), 41 + 2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20 AND STATUSNOTA = 'L'")),
            2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFVAR")), 2 * 2 * porEstacao);
  EXPECT_EQ(Num(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1")),
            41 + 2 * porEstacao);
}

DV_DB_TEST_SUITE(FaturaDuasEstacoes);

}  // namespace
