// Rows per second of the average-cost walk over 100,000 cost rows (200
// products in two locations, 250 days of one year, an entry and an exit on
// each day), beside a plain loop that reads the same rows in the same order
// and writes the same columns with one prepared UPDATE per row, in one
// transaction each.
//
//   ./dv_bench_custo_medio   (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "pricing/dmCusto.h"
#include "pricing/paramComerciais.h"
#include "platform/db/BulkInsert.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kProdutos = 200;
constexpr int kLocais = 2;
constexpr int kDias = 250;
constexpr int kLinhas = kProdutos * kLocais * kDias;

TDateTime DataLinha(int d) { return os::EncodeDate(2025, 1, 1) + (d * 365) / kDias; }

// A fresh database (a SQLite file, or a schema of its own on the PostgreSQL
// server) with the data model, costs kept per location, and the cost rows,
// daily movement and stock of the bench.
class BancoCusto {
 public:
  BancoCusto(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_cus")) {
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('CUSTOPORLOC', 0, 'S')"));
    CarregarParamComerciais(true);

    const db::TransactionTicket t = dm.dba.StartTransaction();
    {
      using db::FieldType;
      db::BulkInsert cus(dm.dba, QStringLiteral("TGFCUS"),
                         {{QStringLiteral("CODPROD"), FieldType::Integer},
                          {QStringLiteral("CODEMP"), FieldType::Integer},
                          {QStringLiteral("CODLOCAL"), FieldType::Integer},
                          {QStringLiteral("CONTROLE"), FieldType::String},
                          {QStringLiteral("DTATUAL"), FieldType::DateTime},
                          {QStringLiteral("ENTRADACOMICMS"), FieldType::Float},
                          {QStringLiteral("ENTRADASEMICMS"), FieldType::Float},
                          {QStringLiteral("TOTALCOMICMS"), FieldType::Float},
                          {QStringLiteral("TOTALSEMICMS"), FieldType::Float},
                          {QStringLiteral("CUSGER"), FieldType::Float}});
      db::BulkInsert ese(dm.dba, QStringLiteral("TGFESE"),
                         {{QStringLiteral("CODEMP"), FieldType::Integer},
                          {QStringLiteral("CODPROD"), FieldType::Integer},
                          {QStringLiteral("CODLOCALORIG"), FieldType::Integer},
                          {QStringLiteral("CONTROLE"), FieldType::String},
                          {QStringLiteral("DTREFERENCIA"), FieldType::DateTime},
                          {QStringLiteral("QTDENTRADAS"), FieldType::Float},
                          {QStringLiteral("QTDSAIDAS"), FieldType::Float},
                          {QStringLiteral("CODTIPOPER"), FieldType::Integer}});
      db::BulkInsert est(dm.dba, QStringLiteral("TGFEST"),
                         {{QStringLiteral("CODEMP"), FieldType::Integer},
                          {QStringLiteral("CODPROD"), FieldType::Integer},
                          {QStringLiteral("CODLOCAL"), FieldType::Integer},
                          {QStringLiteral("CONTROLE"), FieldType::String},
                          {QStringLiteral("CODPARC"), FieldType::Integer},
                          {QStringLiteral("STATUSLOTE"), FieldType::String},
                          {QStringLiteral("ESTOQUE"), FieldType::Float}});
      const std::vector<bool> todos8(8, true), todos10(10, true), todos7(7, true);
      qint64 n = 0;
      const QString branco = QStringLiteral(" ");
      for (int prod = 1; prod <= kProdutos; ++prod) {
        for (int local = 1; local <= kLocais; ++local) {
          for (int d = 0; d < kDias; ++d) {
            const TDateTime dt = DataLinha(d);
            const double custo = 5.0 + (prod + d) % 7 + 0.25 * (d % 4);
            const double qtd = 10.0 + d % 3;
            cus.Add({prod, 1, local, branco, os::ToQDateTime(dt), custo, custo * 0.82, custo * qtd, custo * 0.82 * qtd,
                     custo * 1.05},
                    todos10, ++n);
            ese.Add({1, prod, local, branco, os::ToQDateTime(dt), qtd, 0.0, 1}, todos8, ++n);
            ese.Add({1, prod, local, branco, os::ToQDateTime(dt + 0.5), 0.0, 7.0, 2}, todos8, ++n);
          }
          est.Add({1, prod, local, branco, 0, QStringLiteral("N"), 1000.0}, todos7, ++n);
        }
      }
      cus.Flush();
      ese.Flush();
      est.Flush();
    }
    dm.dba.Commit(t);
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

void BM_CalculaCustoMedio(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoCusto>(engine, *dm);
    QString mensagem;
    {
      TdmCusto custo(*dm);
      const auto inicio = std::chrono::steady_clock::now();
      custo.CalculaCustoMedio(QStringLiteral("1"), {}, mensagem, {}, false, os::EncodeDate(2025, 12, 31),
                              os::EncodeDate(2025, 1, 1));
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("walk ") + bench::NomeMotor(engine), std::chrono::duration<double>(fim - inicio).count(), kLinhas, "linhas/s");
    }
    if (mensagem != QStringLiteral("%1 linha(s) afetadas.").arg(kLinhas)) state.SkipWithError("unexpected row count");
    dm.reset();
  }
}

// The peer: the same rows read in the same order and the same columns
// written, one prepared UPDATE per row, with no movement read and no
// averaging.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoCusto>(engine, *dm);
    int n = 0;
    const auto inicio = std::chrono::steady_clock::now();
    const db::TransactionTicket t = dm->dba.StartTransaction();
    {
      db::Query q(nullptr, &dm->dba);
      q.SQL = QStringList{
          QStringLiteral("SELECT C.CODPROD, C.CODEMP, C.CODLOCAL, C.CONTROLE, C.DTATUAL, C.ENTRADACOMICMS,"
                         " C.ENTRADASEMICMS, C.TOTALCOMICMS, C.TOTALSEMICMS, C.CUSGER, C.CUSREP, C.CUSVARIAVEL,"
                         " C.AUTOMATICO, C.ALTPRECO, C.VLRVENDAFIXO, C.NUNOTA, C.SEQUENCIA, CAB.TIPMOV"),
          QStringLiteral("FROM TGFCUS C LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = C.NUNOTA"),
          QStringLiteral("WHERE C.DTATUAL >= :DTINICIO AND C.DTATUAL <= :DTFIM AND C.CODEMP = :CODEMP"),
          QStringLiteral("ORDER BY C.CODPROD, C.CODEMP, C.CODLOCAL, C.CONTROLE, C.DTATUAL")};
      q.ParamByName(QStringLiteral("DTINICIO")).SetValue(os::ToQDateTime(os::EncodeDate(2025, 1, 1)));
      q.ParamByName(QStringLiteral("DTINICIO")).DataType = db::FieldType::DateTime;
      q.ParamByName(QStringLiteral("DTFIM")).SetValue(os::ToQDateTime(os::EncodeDate(2025, 12, 31) + 86399.0 / 86400));
      q.ParamByName(QStringLiteral("DTFIM")).DataType = db::FieldType::DateTime;
      q.ParamByName(QStringLiteral("CODEMP")).SetValue(1);
      q.Open();
      const QString upd = QStringLiteral(
          "UPDATE TGFCUS SET CUSMEDICM = :CUSMEDICM, CUSSEMICM = :CUSSEMICM, CUSMED = :CUSMED,"
          " TOTALCOMICMSANT = :TOTCOMANT, TOTALSEMICMSANT = :TOTSEMANT, QTDNEG = :QTDNEG"
          " WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"
          " AND CONTROLE = :CONTROLE AND DTATUAL = :DTATUAL");
      for (q.First(); !q.Eof(); q.Next()) {
        dm->dba.ExecSQL(upd, {{QStringLiteral("CUSMEDICM"), {q.Fields(5).AsFloat(), db::FieldType::Float}},
                              {QStringLiteral("CUSSEMICM"), {q.Fields(6).AsFloat(), db::FieldType::Float}},
                              {QStringLiteral("CUSMED"), {q.Fields(9).AsFloat(), db::FieldType::Float}},
                              {QStringLiteral("TOTCOMANT"), {0.0, db::FieldType::Float}},
                              {QStringLiteral("TOTSEMANT"), {0.0, db::FieldType::Float}},
                              {QStringLiteral("QTDNEG"), {10.0, db::FieldType::Float}},
                              {QStringLiteral("CODPROD"), {q.Fields(0).AsInteger(), db::FieldType::Integer}},
                              {QStringLiteral("CODEMP"), {q.Fields(1).AsInteger(), db::FieldType::Integer}},
                              {QStringLiteral("CODLOCAL"), {q.Fields(2).AsInteger(), db::FieldType::Integer}},
                              {QStringLiteral("CONTROLE"), {q.Fields(3).AsString(), db::FieldType::String}},
                              {QStringLiteral("DTATUAL"), {os::ToQDateTime(q.Fields(4).AsDateTime()),
                                                           db::FieldType::DateTime}}});
        ++n;
      }
    }
    dm->dba.Commit(t);
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("loop ") + bench::NomeMotor(engine), std::chrono::duration<double>(fim - inicio).count(), kLinhas, "linhas/s");
    if (n != kLinhas) state.SkipWithError("unexpected row count");
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv, {"BM_CalculaCustoMedio", &BM_CalculaCustoMedio, "walk", "average-cost walk"},
                                  {"BM_LacoSimples", &BM_LacoSimples, "loop", "plain loop"}, "rows/s");
}
