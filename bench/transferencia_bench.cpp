// Notes per second of the automatic transfer between companies: kNotas
// confirmed sales of company 1, each of kItens items that belong to company
// 2 (one product per item, each with its cost row), every sale transferred
// in its own run (one transfer note of kItens items priced at cost,
// recalculated and confirmed by the note engine, one commit); beside a plain
// loop writing the same rows per note on statements prepared once (header,
// items, links, one commit).
//
//   ./dv_bench_transferencia   (PostgreSQL as well when DV_TEST_PG names a
//                               server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/noteheader/dmTransfAutEntreEmp.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

// BENCHN is filled with kItens numbers and the sales are drawn from it too, by I <= kNotas, so
// kNotas must not exceed kItens or fewer sales than expected would be made.
constexpr int kNotas = 10;
constexpr int kItens = 200;

// A fresh database with companies 1 and 2 keeping fiscal books, the sales
// TOP 20, the transfer TOP 50 (cost letter R) with its counter "TOP-50" of
// company 2, kItens products with a cost row each, and kNotas confirmed
// sales (NUNOTA 1 to kNotas) whose item i is 2 units of product i of
// company 2.
class BancoTransferencia {
 public:
  // Everything written here is input for both sides; the transfer notes and their links are left
  // for the timed part to create, since Confere counts them in whole tables.
  BancoTransferencia(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_transf")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kItens);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    // The new database may already hold company 1, so it is inserted only when absent; the update
    // that follows then sets GERARLIVROS in either case.
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = 1")).toInt() == 0)
      c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP) VALUES (1)"));
    c.ExecSQL(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S' WHERE CODEMP = 1"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, GERARLIVROS) VALUES (2, 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, NOMEFANTASIA, RAZAOABREV, CODEMPMATRIZ, "
                             "SIMPLES) VALUES (2, 'EMPRESA 2', 'EMPRESA 2', 'EMPRESA 2', 0, 'N')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, "
                             "ATUALLIVFIS) VALUES (20, :DH, 'V', 'VENDA', 'S', 'B', 'S')"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, BASENUMERACAO, "
                             "TIPONUMERACAO, ATUALEST, EMITENOTA, ATUALFIN, CUPOMFISCAL, CALCICMS, PRECIFICA, "
                             "USARPRECOCUSTO, ATUALLIVFIS) VALUES (50, :DH, 'T', 'TRANSFERENCIA', 'S', 'T', 'F', "
                             "'N', 'N', 0, 'N', 'G', 'N', 'R', 'S')"),
              {dh.first()});
    // The value must be the CODTIPOPER of the transfer TOP inserted just above.
    c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('TOPTRANSFIE', 0, 50)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) "
                             "VALUES ('TOP-50', 2, ' ', 0, 0, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, "
                             "TEMICMS, TEMISS, TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, "
                             "PROMOCAO) SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', 'N', 'N', 'N', "
                             "'N', 'N' FROM BENCHN"));
    // The cost row belongs to company 1, the seller, although the items belong to company 2. At
    // 1.5 each, an item of 2 units is worth 3 in the transfer, the figure the plain loop writes as
    // a constant.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSREP) "
                             "SELECT I, 1, 0, ' ', :DH, 1.5 FROM BENCHN"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA) SELECT I, 1, 20, :DH, 'V', 'L', I, 0, "
                             "0, :DT, 'N', %1 FROM BENCHN WHERE I <= %2")
                  .arg(kItens * 2 * 10)
                  .arg(kNotas),
              dh);
    // The table is crossed with itself, N giving the sale and S the item: 10 * 200 = 2,000 rows.
    // S.I serves as both SEQUENCIA and CODPROD, which lets the plain loop use one index for item
    // and product.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT N.I, S.I, "
                             "2, S.I, 0, ' ', 2, 10, 20, 'R', 'L', -1, 'N', 'N' FROM BENCHN N CROSS JOIN BENCHN S "
                             "WHERE N.I <= %1")
                  .arg(kNotas));
    // Fresh statistics matter here because the tables went from nearly empty to thousands of rows
    // just before the timed part.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

using bench::Conta;
using bench::Falha;

// What a run must leave: one transfer note per sale with kItens items, each
// item linked to its sale item; confirmed notes numbered apart.
QString Confere(TDmTSI& dm, bool confirmadas) {
  // An empty result means the run is right; otherwise the text names the first mismatch, with the
  // count found. The fixture's sales have TIPMOV 'V', so they do not enter this count.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE TIPMOV = 'T'")); n != kNotas)
    return QStringLiteral("%1 notes").arg(n);
  // The 2,000 items of the sales are in the same table, so the join to the header is needed to
  // count just the 2,000 of the transfers.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE I JOIN TGFCAB C ON C.NUNOTA = I.NUNOTA "
                                                "WHERE C.TIPMOV = 'T'"));
      n != kNotas * kItens)
    return QStringLiteral("%1 items").arg(n);
  // No filter is needed, as the fixture writes no links: every row found came from the run.
  if (const qint64 n = Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFVAR")); n != kNotas * kItens)
    return QStringLiteral("%1 links").arg(n);
  // Distinct numbers above zero must come to ten, so both a repeated number and a note left at 0
  // lower the count. Only the engine's run is asked this; the plain loop binds its own numbers.
  if (confirmadas &&
      Conta(dm, QStringLiteral("SELECT COUNT(DISTINCT NUMNOTA) FROM TGFCAB WHERE TIPMOV = 'T' AND NUMNOTA > 0")) !=
          kNotas)
    return QStringLiteral("numbers");
  return {};
}

void BM_TransfereNotas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoTransferencia>(engine, *dm);
    // Declared outside the block so that a failure can be reported after the objects that worked
    // on the database are gone.
    QString erro;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      // This must come before the first transfer, since the notes are confirmed, and so numbered,
      // inside the timed loop.
      RegistraDmNumeracaoMotor(*dm);
      {
        TdmTransfAutEntreEmp transf(*dm);
        // Read after the parameters are loaded and transf is built, so their statements are not
        // charged to the notes.
        const quint64 comandos = dm->dba.StatementCount();
        const auto inicio = std::chrono::steady_clock::now();
        // An exception ends the loop at that note but not the iteration: the clock is still read,
        // the registration is still cleared and the database is still released before the error is
        // reported.
        try {
          // No transaction is opened here, unlike in the plain loop; the call handles the whole
          // transfer of sale n, including its commit.
          for (qint64 n = 1; n <= kNotas; ++n) transf.GeraTransferenciaNota(n);
        } catch (const std::exception& e) {
          erro = QString::fromUtf8(e.what());
        }
        const auto fim = std::chrono::steady_clock::now();
        bench::Registra(state, QStringLiteral("Transferencia ") + bench::NomeMotor(engine),
                        std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
        bench::RegistraComandos(state, QStringLiteral("Transferencia ") + bench::NomeMotor(engine),
                                dm->dba.StatementCount() - comandos, kNotas);
      }
      // The outcome is checked only when nothing was thrown, so the exception's message is not
      // replaced by the count mismatch it caused.
      if (erro.isEmpty()) erro = Confere(*dm, true);
      // The registration was made with this dm, so it is emptied before dm is destroyed and the
      // next iteration registers its own.
      RegistroDmNumeracao::Registra({});
    }
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

// Writes the rows a finished transfer leaves, with values worked out beforehand, so the gap to the
// other side is the cost of reading, checking and calculating.
void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoTransferencia>(engine, *dm);
    {
      QSqlDatabase& h = dm->dba.Handle();
      QSqlQuery cabecalho(h), itens(h), ligacoes(h);
      // The companies are the reverse of the sale's: the transfer is issued by company 2 with
      // company 1 as the other party. The five placeholders are NUNOTA, DHTIPOPER, NUMNOTA, DTNEG
      // and VLRNOTA.
      cabecalho.prepare(QStringLiteral(
          "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODEMPNEGOC, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
          "CODPARC, CODTIPVENDA, DTNEG, PENDENTE, VLRNOTA) VALUES (?, 2, 1, 50, ?, 'T', 'L', ?, 0, 0, ?, 'N', ?)"));
      // Quantity, price and total are constants that must agree with the fixture: 2 units at the
      // cost of 1.5 make 3.
      itens.prepare(QStringLiteral(
          "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, VLRUNIT, VLRTOT, "
          "VLRCUS, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) VALUES (?, ?, 2, ?, 0, ' ', 2, 1.5, 3, 1.5, "
          "'R', 'L', 0, 'N', 'N')"));
      // The first pair of values is the new note and item, the second the sale and item they came
      // from.
      ligacoes.prepare(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, "
                                      "STATUSNOTA) VALUES (?, ?, ?, ?, 0, 'L')"));
      const QDateTime dh(QDate(2020, 1, 1), QTime(0, 0));
      const QDate dt(2026, 12, 1);
      const auto inicio = std::chrono::steady_clock::now();
      for (int n = 1; n <= kNotas; ++n) {
        // The sales already hold NUNOTA 1 to 10, so the new notes take 1001 to 1010 and cannot
        // collide with them.
        const qint64 nova = 1000 + n;
        // One transaction covers a whole note: one header, 200 items and 200 links, 401 inserts
        // for a single commit.
        db::Transaction t(dm->dba);
        cabecalho.bindValue(0, nova);
        cabecalho.bindValue(1, dh);
        cabecalho.bindValue(2, n);
        cabecalho.bindValue(3, dt);
        // 200 items of 3 each give a note total of 600.
        cabecalho.bindValue(4, 3.0 * kItens);
        cabecalho.exec();
        for (int i = 1; i <= kItens; ++i) {
          // The index i is bound as sequence and as product, because item i of every sale is
          // product i.
          itens.bindValue(0, nova);
          itens.bindValue(1, i);
          itens.bindValue(2, i);
          itens.exec();
          ligacoes.bindValue(0, nova);
          ligacoes.bindValue(1, i);
          ligacoes.bindValue(2, n);
          ligacoes.bindValue(3, i);
          ligacoes.exec();
        }
        t.Commit();
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Escritas ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    }
    // Passing false leaves out the check on the numbers; notes, items and links are still counted.
    const QString erro = Confere(*dm, false);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The same two descriptions run the sides and later look up their rates, so the label must stay
  // equal to the prefix passed to Registra.
  const bench::LadoBench transf{"BM_TransfereNotas", &BM_TransfereNotas, "Transferencia",
                                "transferred and confirmed"};
  const bench::LadoBench diretas{"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas", "plain writes"};
  // The result is tested before use: without a list of engines there is nothing to compare, and
  // the program ends with status 1.
  const auto motores = bench::ExecutaLados(argc, argv, {&transf, &diretas});
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double a = bench::TaxaLado(transf, e), b = bench::TaxaLado(diretas, e);
    // A side with no rate for this engine gives no line, which also keeps the division away from
    // zero. At 5 notes/s against 50, the line shows 1000 items/s and a ratio of 0.100, so below 1
    // the transfer is the slower side.
    if (a > 0 && b > 0)
      std::printf("%s: %s %.2f notes/s (%.0f items/s), plain writes %.1f notes/s, ratio %.3f\n", bench::NomeMotor(e),
                  transf.rotulo, a, a * kItens, b, a / b);
  }
  bench::ImprimeComandos();
  return 0;
}
