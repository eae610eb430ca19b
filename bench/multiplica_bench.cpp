// Notes per second of order multiplication: one open order of 20 items
// (with one internal kit link) copied 500 times by
// TdmFaturamento::MultiplicaPedido (each copy checked against the TOP's
// restrictions and the insert right, numbered by the counter, written and
// committed once); beside a plain loop writing the same header, items and
// link per copy on statements prepared once, numbered in memory, one
// commit.
//
//   ./dv_bench_multiplica   (PostgreSQL as well when DV_TEST_PG names a
//                            server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/ui/Dialogs.h"

namespace {

// Copies made, not orders left: with the source order the tables end with 501 headers.
constexpr int kCopias = 500;
constexpr int kItens = 20;
// The source order's number. The plain loop numbers its copies from here, 2 to 501, so none
// collides with it.
constexpr qint64 kPedido = 1;

// A fresh database with the order TOP 10, one partner, kItens products and
// the open order 1 of kItens items (item i: i units of product i at 1.00;
// item 2 a kit component of item 1).
class BancoMultiplica {
 public:
  BancoMultiplica(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_mult")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kItens);
    // Values bound by name. The TOP takes only the first, DH, while the header takes both; sharing
    // DH keeps the header's DHTIPOPER equal to the TOP's DHALTER.
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, ATUALFIN) "
                             "VALUES (10, :DH, 'P', 'PEDIDO', 'S', 'N', 0)"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CLIENTE, FORNECEDOR, TRANSPORTADORA, "
                             "VENDEDOR, MOTORISTA, AGRONOMO, USUARIO, ATIVO, BLOQUEAR, SIMPLES, TARE, IPIINCICMS, "
                             "TEMIPI, RETEMISS, RETEMINSS) VALUES (5, 'PARCEIRO', 0, 'S', 'S', 'N', 'N', 'N', 'N', "
                             "'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', 'N')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, "
                             "TEMICMS, TEMISS, TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, "
                             "PROMOCAO) SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', "
                             "'N', 'N' FROM BENCHN"));
    // The counter row for TGFCAB starts with ULTCOD 1, the number the source order already holds.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) "
                             "VALUES ('TGFCAB', 0, ' ', 0, 1, 0)"));
    // VLRNOTA 210 is the sum of the item totals inserted next: 1 + 2 + ... + 20. It has to be
    // worked out again if kItens changes, here and in the plain loop's header.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA) VALUES (1, 1, 10, :DH, 'P', 'A', 0, 5, 0, "
                             ":DT, 'S', 210)"),
              dh);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT 1, I, 1, I, "
                             "0, ' ', I, 1, I, 'R', 'A', 0, 'N', 'S' FROM BENCHN"));
    // NUNOTA and NUNOTAORIG are both 1, a link inside the same order. Confere recognises kit links
    // by that equality.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, "
                             "STATUSNOTA) VALUES (1, 2, 1, 1, 2, 'A')"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

using bench::Conta;
using bench::Falha;

// What a run must leave: kCopias more orders, each of kItens items and its
// own kit link.
QString Confere(TDmTSI& dm) {
  // The checks run in turn and the first one that fails gives the message. The source order counts
  // too, so 501 headers are expected.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB")); n != kCopias + 1)
    return QStringLiteral("%1 orders").arg(n);
  // 501 orders of 20 items make 10,020 rows, the source's own 20 among them.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE")); n != (kCopias + 1) * kItens)
    return QStringLiteral("%1 items").arg(n);
  // Counts the orders whose link points back to themselves. A copy numbered 2 whose link still
  // named order 1 as its origin would drop out, leaving fewer than 501.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(DISTINCT NUNOTA) FROM TGFVAR WHERE NUNOTA = NUNOTAORIG"));
      n != kCopias + 1)
    return QStringLiteral("%1 links").arg(n);
  // An empty text means that everything matched; both callers test it with isEmpty().
  return {};
}

void BM_MultiplicaPedido(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoMultiplica>(engine, *dm);
    QString erro;
    {
      // est and fat stay in this block so that they are destroyed before the database beneath
      // them. Building them and loading the parameters happens before the clock starts.
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      TdmFaturamento fat(*dm);
      const auto inicio = std::chrono::steady_clock::now();
      try {
        // The count passed includes the source order: 501 gives the 500 copies that the rate is
        // worked out over and that Confere looks for.
        fat.MultiplicaPedido(kPedido, kCopias + 1, 0);
      } catch (const std::exception& e) {
        // The refused run has undone its own copies.
        erro = QString::fromUtf8(e.what());
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Multiplica ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kCopias, "notas/s");
    }
    // The tables are only checked when nothing was thrown; otherwise the exception's own text is
    // kept as the reason.
    if (erro.isEmpty()) erro = Confere(*dm);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

void BM_InsercoesPreparadas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoMultiplica>(engine, *dm);
    {
      // The same connection that db::Transaction is opened on below, so these direct Qt statements
      // fall inside that one transaction.
      QSqlDatabase& h = dm->dba.Handle();
      // One query object per statement: the loop switches between header, items and link without
      // any of them losing its prepared text.
      QSqlQuery cabecalho(h), itens(h), ligacao(h);
      // The four markers are filled by position: number, TOP date, negotiation date, change time.
      // Values equal in every copy are written in the text itself.
      cabecalho.prepare(QStringLiteral(
          "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, "
          "CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA, DTALTER, CODUSU) VALUES (?, 1, 10, ?, 'P', 'A', 0, 5, 0, ?, 'S', "
          "210, ?, 0)"));
      itens.prepare(QStringLiteral(
          "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
          "USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) VALUES (?, ?, 1, ?, 0, ' ', ?, 1, ?, 'R', 'A', 0, "
          "'N', 'S')"));
      ligacao.prepare(QStringLiteral(
          "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND, ORDEMPROD, "
          "STATUSNOTA) VALUES (?, 2, ?, 1, 0, 0, 0, 'A')"));
      // Read once, outside the timed part, so all copies carry the same DTALTER.
      const QDateTime dh(QDate(2020, 1, 1), QTime(0, 0)), agora = QDateTime::currentDateTime();
      const QDate dt(2026, 12, 1);
      const auto inicio = std::chrono::steady_clock::now();
      // Opened and committed between the two clock readings, so the single commit is part of the
      // measured time.
      db::Transaction t(dm->dba);
      for (int k = 1; k <= kCopias; ++k) {
        const qint64 nova = kPedido + k;
        cabecalho.bindValue(0, nova);
        cabecalho.bindValue(1, dh);
        cabecalho.bindValue(2, dt);
        cabecalho.bindValue(3, agora);
        cabecalho.exec();
        for (int i = 1; i <= kItens; ++i) {
          // The number is bound again for each item, then i serves as sequence, product, quantity
          // and total, as in the source order: item 7 is 7 units of product 7 at 1, total 7.
          // Quantity and total go in as doubles, the keys as integers.
          itens.bindValue(0, nova);
          itens.bindValue(1, i);
          itens.bindValue(2, i);
          itens.bindValue(3, static_cast<double>(i));
          itens.bindValue(4, static_cast<double>(i));
          itens.exec();
        }
        // The new number goes to both NUNOTA and NUNOTAORIG, so each copy's item 2 is tied to its
        // own item 1 and not to the source's.
        ligacao.bindValue(0, nova);
        ligacao.bindValue(1, nova);
        ligacao.exec();
      }
      t.Commit();
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Insercoes ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kCopias, "notas/s");
    }
    // The same check as for the multiplication, so both rates stand for the same rows. An insert
    // that was refused in the loop shows up here as a missing row.
    const QString erro = Confere(*dm);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench nosso{"BM_MultiplicaPedido", &BM_MultiplicaPedido, "Multiplica", "multiplied"};
  const bench::LadoBench par{"BM_InsercoesPreparadas", &BM_InsercoesPreparadas, "Insercoes", "plain inserts"};
  return bench::ExecutaComparacao(argc, argv, nosso, par, "notes/s");
}
