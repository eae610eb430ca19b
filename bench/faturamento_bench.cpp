// Notes per second of billing orders into notes: 500 confirmed orders of
// five items each (100 partners, five orders each) billed in one call of
// TdmFaturamento::Fatura grouped by partner (one note of five items per
// partner, each item served by the five orders' links), once leaving the
// notes open and once confirming them; beside a plain loop writing the
// same rows per note on statements prepared once (header, items, links,
// origin items closed, one commit).
//
//   ./dv_bench_faturamento   (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
//
// DV_BENCH_PARCEIROS sets the partners (100 unless set; five orders each),
// so that the peak memory of billing 50 orders and of 500 can be compared:
// each billing run prints the peak resident memory of the process during
// the Fatura call (Linux: the peak is reset before the call).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmFaturamento.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace {

// An unset variable, text that is not an integer, zero and negative numbers all fall back to 100.
// A value of 10 gives 10 partners and so 50 orders.
int Parceiros() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("DV_BENCH_PARCEIROS", &ok);
  return ok && n > 0 ? n : 100;
}
// Read once, before main runs. kPedidos is computed from it, so it must stay declared after this
// constant: within one file such values are initialised in the order they are written.
const int kParceiros = Parceiros();
constexpr int kPedidosPorParceiro = 5;
const int kPedidos = kParceiros * kPedidosPorParceiro;
// Item i takes i units at 1.00, so an order is worth 1 + 2 + 3 + 4 + 5 = 15, the VLRNOTA written
// with the orders. A change here has to be carried to that figure and to the 15.0 in the plain
// writes.
constexpr int kItens = 5;
// Far more than a run can use: with 500 orders product 5 is the most wanted, at 5 x 500 = 2,500
// units.
constexpr double kEstoqueInicial = 1000000;

// A fresh database with the order TOP 10, the sales TOP 20 and its
// counter, five products with their stock rows, kParceiros partners and
// kPedidos confirmed orders (order n of partner 1 + (n - 1) % kParceiros),
// item i taking i units of product i at 1.00.
class BancoFaturamento {
 public:
  BancoFaturamento(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_fat")) {
    db::Connection& c = dm.dba;
    // The orders are inserted with no WHERE, one per number, so the table must hold exactly
    // kPedidos numbers. That also covers the smaller sets drawn from it: even one partner gives 5
    // orders, enough for the five products and items.
    bench::CriaTabelaNumeros(c, engine, kPedidos);
    // DH has to stay first, because the two TGFTOP inserts bind dh.first() alone while the order
    // headers bind the whole list. The same DH goes into DHALTER of the TOPs and DHTIPOPER of the
    // orders, so an order points at an existing version of its TOP.
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, ATUALFIN, "
                             "MARCARNAOPENDENTE) VALUES (10, :DH, 'P', 'PEDIDO', 'S', 'N', 0, 'S')"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, BASENUMERACAO, "
                             "TIPONUMERACAO, ATUALEST, EMITENOTA, ATUALFIN, CUPOMFISCAL, CALCICMS, PRECIFICA, "
                             "TRAVAFIMIMP, ATUALCOM, ATUALLIVFIS) VALUES (20, :DH, 'V', 'VENDA', 'S', 'V', 'F', 'B', "
                             "'N', 0, 'N', 'G', 'N', 'N', 'N', 'N')"),
              {dh.first()});
    // The counter starts at 0, which lets Confere expect ULTCOD to equal the number of confirmed
    // notes.
    c.ExecSQL(
        QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) "
                       "VALUES ('VENDA', 1, ' ', 0, 0, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CLIENTE, FORNECEDOR, TRANSPORTADORA, "
                             "VENDEDOR, MOTORISTA, AGRONOMO, USUARIO, ATIVO, BLOQUEAR, SIMPLES, TARE, IPIINCICMS, "
                             "TEMIPI, RETEMISS, RETEMINSS) SELECT I, 'PARCEIRO', 0, 'S', 'S', 'N', 'N', 'N', 'N', "
                             "'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kParceiros));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, "
                             "TEMICMS, TEMISS, TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, "
                             "PROMOCAO) SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', "
                             "'N', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    // The key columns (company 1, place 0, control of one blank) match those of the order items
    // below, so the items find their stock rows.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, "
                             "RESERVADO) SELECT 1, I, 0, ' ', 0, 'N', %1, 0 FROM BENCHN WHERE I <= %2")
                  .arg(kEstoqueInicial)
                  .arg(kItens));
    // With 100 partners the expression gives orders 1, 101, 201, 301 and 401 to partner 1, and
    // orders 100, 200, 300, 400 and 500 to partner 100. The plain writes rebuild the same order
    // numbers from the partner, so both formulas must change together.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA) SELECT I, 1, 10, :DH, 'P', 'L', 0, "
                             "1 + MOD(I - 1, %1), 0, :DT, 'S', 15 FROM BENCHN")
                  .arg(kParceiros),
              dh);
    // The cross join pairs each order N with the numbers 1 to 5 of S. S.I serves as sequence,
    // product, quantity and, at a price of 1, line total.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT N.I, S.I, "
                             "1, S.I, 0, ' ', S.I, 1, S.I, 'R', 'L', 0, 'N', 'S' FROM BENCHN N CROSS JOIN BENCHN S "
                             "WHERE S.I <= %1")
                  .arg(kItens));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

using bench::Conta;
using bench::Falha;

// The process's resident memory in kB (VmRSS) or its peak (VmHWM), from
// /proc/self/status; 0 where that file is missing.
qint64 MemoriaKb(const char* linha) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // The label is passed with its colon. A line such as "VmRSS:   81234 kB" loses the label, is
  // trimmed to "81234 kB" and gives its first word, 81234. A label that is not found ends in 0 as
  // well.
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(linha)) return l.mid(static_cast<int>(qstrlen(linha))).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Resets the peak resident memory of the process to its present size.
void ZeraPicoMemoria() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  // Linux takes the value 5 in this file as the order to reset VmHWM. If it cannot be opened
  // nothing is reset, and the peak read later also covers what came before the billing. The write
  // is flushed when f is destroyed, so the reset is done by the time the function returns.
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// What a run must leave: one sales note per partner of five items, each
// item served by five links, every origin item closed; confirmed notes
// numbered apart from the counter.
QString Confere(TDmTSI& dm, bool confirmadas) {
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE CODTIPOPER = 20")); n != kParceiros)
    return QStringLiteral("%1 notes").arg(n);
  // Taken with the count above, this proves one note per partner: 100 notes over 99 partners would
  // pass the first test and fail here.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(DISTINCT CODPARC) FROM TGFCAB WHERE CODTIPOPER = 20"));
      n != kParceiros)
    return QStringLiteral("%1 partners").arg(n);
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE I JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA "
                                                "WHERE C.CODTIPOPER = 20"));
      n != kParceiros * kItens)
    return QStringLiteral("%1 items").arg(n);
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFVAR")); n != kPedidos * kItens)
    return QStringLiteral("%1 links").arg(n);
  // The orders hold the numbers 1 to kPedidos, so the limit leaves out the new notes, whose own
  // items may still be pending.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE PENDENTE = 'S' AND NUNOTA <= %1")
                                     .arg(kPedidos));
      n != 0)
    return QStringLiteral("%1 origin items pending").arg(n);
  if (confirmadas) {
    // Two tests that complete each other: a number given to two notes lowers the distinct count,
    // while a number drawn and not used leaves the counter above the count of notes.
    if (Conta(dm, QStringLiteral("SELECT COUNT(DISTINCT NUMNOTA) FROM TGFCAB WHERE CODTIPOPER = 20 AND "
                                 "STATUSNOTA = 'L' AND NUMNOTA > 0")) != kParceiros ||
        Conta(dm, QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")) != kParceiros)
      return QStringLiteral("numbers");
  }
  return {};
}

// Bills all orders in one Fatura call per iteration, on a new database. Errors are gathered in
// erro and reported after the cleanup of the inner blocks, so a failed run still removes its
// registration.
void BM_Fatura(benchmark::State& state, db::Engine engine, bool confirmar) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoFaturamento>(engine, *dm);
    QString erro;
    {
      // The nested blocks set the lifetimes: fat is destroyed before est, and both before banco
      // and dm, which they work on.
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      // Registered for this iteration's dm, so it is cleared again below before dm is destroyed.
      RegistraDmNumeracaoMotor(*dm);
      {
        TdmFaturamento fat(*dm);
        fat.Espera = [](int) {};  // the pause between notes is not the work measured
        fat.DefineTOPDestino(20);
        TSelecaoFaturamento s;
        for (qint64 n = 1; n <= kPedidos; ++n) s.NuNotas << n;
        TOpcoesFatura o;
        // These repeat the TIPMOV of the two seeded TOPs: P for the orders' TOP 10 and V for the
        // sales TOP 20.
        o.TipoOrigem = QStringLiteral("P");
        o.TipoDestino = QStringLiteral("V");
        o.Confirmar = confirmar;
        // The counter runs for the whole connection. Its value before the call is subtracted
        // afterwards, which leaves the seeding out of the figure.
        const quint64 comandos = dm->dba.StatementCount();
        // The reset comes before the resident size is read, so that the difference printed is the
        // growth during the call: 80,000 kB before and a peak of 95,000 kB print +15,000 kB.
        ZeraPicoMemoria();
        const qint64 memoriaAntes = MemoriaKb("VmRSS:");
        const auto inicio = std::chrono::steady_clock::now();
        // An exception must not leave the loop body, or the numbering would stay registered for a
        // dm that no longer exists.
        try {
          fat.Fatura(s, o);
        } catch (const std::exception& e) {
          erro = QString::fromUtf8(e.what());
        }
        const auto fim = std::chrono::steady_clock::now();
        // Read right after the clock stops, before the output and the checks can raise the peak.
        const qint64 pico = MemoriaKb("VmHWM:");
        std::printf("%s %s, %d orders: resident memory before billing %lld kB, peak during billing %lld kB (+%lld kB)\n",
                    confirmar ? "billed and confirmed" : "billed", bench::NomeMotor(engine), kPedidos, memoriaAntes,
                    pico, pico - memoriaAntes);
        state.counters["pico_kB"] = static_cast<double>(pico);
        // The rate counts notes, one per partner, not orders; main multiplies by five to get
        // orders per second.
        bench::Registra(state,
                        QString::fromLatin1(confirmar ? "Confirmada " : "Aberta ") + bench::NomeMotor(engine),
                        std::chrono::duration<double>(fim - inicio).count(), kParceiros, "notas/s");
        bench::RegistraComandos(
            state, QString::fromLatin1(confirmar ? "Confirmada " : "Aberta ") + bench::NomeMotor(engine),
            dm->dba.StatementCount() - comandos, kParceiros);
        // Fatura can also report trouble through Erros without throwing. A thrown message takes
        // precedence, and Confere runs only when both are empty, so the first cause is the one
        // shown.
        if (erro.isEmpty() && !fat.Erros.isEmpty()) erro = fat.Erros.join(QLatin1Char('\n'));
      }
      if (erro.isEmpty()) erro = Confere(*dm, confirmar);
      RegistroDmNumeracao::Registra({});
    }
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

// The two wrappers fix the flag, which gives both functions the (state, engine) form that the
// entries in main point to.
void BM_FaturaAberta(benchmark::State& state, db::Engine engine) { BM_Fatura(state, engine, false); }
void BM_FaturaConfirmada(benchmark::State& state, db::Engine engine) { BM_Fatura(state, engine, true); }

// The baseline writes the rows that Confere counts and nothing more: stock and the numbering
// counter are left alone. With five items and five orders, a note takes 1 header, 5 items, 25
// links and 5 updates, 36 statements in one transaction.
void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoFaturamento>(engine, *dm);
    {
      QSqlDatabase& h = dm->dba.Handle();
      // The statements live in this inner block so that they are destroyed before banco and dm
      // are. They are prepared before the clock starts, so preparing is not timed.
      QSqlQuery cabecalho(h), itens(h), ligacoes(h), pendentes(h);
      cabecalho.prepare(QStringLiteral(
          "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, "
          "CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA) VALUES (?, 1, 20, ?, 'V', 'A', 0, ?, 0, ?, 'S', ?)"));
      itens.prepare(QStringLiteral(
          "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
          "USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) VALUES (?, ?, 1, ?, 0, ' ', ?, 1, ?, 'R', 'A', 0, "
          "'N', 'S')"));
      ligacoes.prepare(QStringLiteral(
          "INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (?, ?, ?, ?, ?)"));
      pendentes.prepare(QStringLiteral("UPDATE TGFITE SET PENDENTE = 'N' WHERE NUNOTA = ?"));
      const QDateTime dh(QDate(2020, 1, 1), QTime(0, 0));
      const QDate dt(2026, 12, 1);
      const auto inicio = std::chrono::steady_clock::now();
      for (int p = 1; p <= kParceiros; ++p) {
        // The first free number after the orders: with 500 orders partner 1 gets note 501 and
        // partner 100 gets note 600. The numbers must stay above kPedidos, the limit Confere uses
        // to tell the orders apart.
        const qint64 nova = kPedidos + p;
        // One transaction per note, so the rate includes a commit for each of them.
        db::Transaction t(dm->dba);
        cabecalho.bindValue(0, nova);
        cabecalho.bindValue(1, dh);
        cabecalho.bindValue(2, p);
        cabecalho.bindValue(3, dt);
        // Five orders worth 15 each are merged, so the note is worth 75.
        cabecalho.bindValue(4, 15.0 * kPedidosPorParceiro);
        cabecalho.exec();
        for (int i = 1; i <= kItens; ++i) {
          itens.bindValue(0, nova);
          itens.bindValue(1, i);
          itens.bindValue(2, i);
          // The quantities of the five orders are added up: item 3 gets 3 x 5 = 15 units. At a
          // price of 1 the line total, bound next, is the same number.
          itens.bindValue(3, static_cast<double>(i * kPedidosPorParceiro));
          itens.bindValue(4, static_cast<double>(i * kPedidosPorParceiro));
          itens.exec();
          for (int k = 0; k < kPedidosPorParceiro; ++k) {
            ligacoes.bindValue(0, nova);
            ligacoes.bindValue(1, i);
            // Inverts the partner formula of the seeding: for partner 1 of 100, k from 0 to 4
            // gives orders 1, 101, 201, 301 and 401. The origin sequence is i because item i is
            // product i in every order.
            ligacoes.bindValue(2, p + k * kParceiros);
            ligacoes.bindValue(3, i);
            ligacoes.bindValue(4, static_cast<double>(i));
            ligacoes.exec();
          }
        }
        // The update goes by order number and closes its five items at once, so five executions
        // settle the 25 origin items.
        for (int k = 0; k < kPedidosPorParceiro; ++k) {
          pendentes.bindValue(0, p + k * kParceiros);
          pendentes.exec();
        }
        t.Commit();
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Escritas ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kParceiros, "notas/s");
    }
    // The results of exec are not looked at in the loop; a row that was not written shows up here
    // as a wrong count. The flag is false because these notes keep status A and number 0.
    const QString erro = Confere(*dm, false);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench aberta{"BM_FaturaAberta", &BM_FaturaAberta, "Aberta", "billed"};
  const bench::LadoBench confirmada{"BM_FaturaConfirmada", &BM_FaturaConfirmada, "Confirmada", "billed and confirmed"};
  const bench::LadoBench diretas{"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas", "plain writes"};
  const auto motores = bench::ExecutaLados(argc, argv, {&aberta, &confirmada, &diretas});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double peer = bench::TaxaLado(diretas, e);
    for (const bench::LadoBench* lado : {&aberta, &confirmada}) {
      const double a = bench::TaxaLado(*lado, e);
      // Guards the division and drops a side that has no rate. A result of 40 notes/s prints as
      // 200 orders/s, and beside 1,000 plain notes/s as a ratio of 0.040.
      if (a > 0 && peer > 0)
        std::printf("%s: %s %.1f notes/s (%.1f orders/s), plain writes %.0f notes/s, ratio %.3f\n",
                    bench::NomeMotor(e), lado->rotulo, a, a * kPedidosPorParceiro, peer, a / peer);
    }
  }
  // The statement counts come from the two billing runs; the plain writes register none.
  bench::ImprimeComandos();
  return 0;
}
