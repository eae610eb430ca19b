// The documents of the digital fiscal book file for a month of purchase
// notes of three items each (1,000 and 10,000 notes; DV_BENCH_TAMANHOS,
// DV_BENCH_TAMANHOS_PG): C100, C170 and C190 built and written
// in memory, in records per second, with the statements each note costs.
// The peer reads the same book rows joined with their items and products
// once and writes nothing.
//
//   ./dv_bench_efd     (PostgreSQL as well when DV_TEST_PG names a server,
//                       as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "bench/BancoBench.h"
#include "fiscal/efd/documentos.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kItens = 3;
// Per note: C100, three C170 and one C190.
constexpr int kRegistrosNota = 1 + kItens + 1;

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm, int notas) : base_(engine, dm, QStringLiteral("bench_efd")) {
    bench::CriaTabelaNumeros(dm.dba, engine, notas);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    const db::BoundValue dia{QDateTime(QDate(2012, 7, 10), QTime(0, 0)), db::FieldType::DateTime};
    c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SAO PAULO', 35)"));
    c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 1"));
    c.ExecSQL(QStringLiteral("DELETE FROM TGFEMP"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, NFE) VALUES (1, 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODREG) VALUES (7, 'BETA', 1, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALLIVFIS, "
                             "BASENUMERACAO, ATUALFIN) VALUES (30, :DH, 'C', 'COMPRA', 'S', 'E', 'P', 1)"),
              {{QStringLiteral("DH"), dh}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, TEMICMS, TIPSUBST, CODVOL, "
                             "ORIGPROD) SELECT I, 'PRODUTO', 'R', 'S', 'S', 'N', 'UN', '0' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, CIF_FOB) "
                             "SELECT I, 1, 30, :DH, 'C', 'L', I, '1', 7, :DT, 'N', 30, 'C' FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), dia}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, CODCFO, CODTRIB, ALIQICMS, "
                             "BASEICMS, VLRICMS, SEQUENCIAFISCAL) SELECT N.I, K.I, 1, K.I, 0, ' ', 1, 10, 10, 'R', 'L', "
                             "1, 'N', 1102, 0, 18, 10, 1.8, 0 FROM BENCHN N, BENCHN K WHERE K.I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFLIV (NUNOTA, SEQUENCIA, ORIGEM, CODEMP, NUMNOTA, SERIENOTA, DTDOC, DHMOV, "
                             "ENTSAI, EMPPARC, CODPARC, UFORIGEM, UFDESTINO, CODCFO, CODMODDOC, CODTRIB, BASEICMS, "
                             "ALIQICMS, VLRICMS, VLRCTB) SELECT NUNOTA, SEQUENCIA, 'E', 1, NUNOTA, '1', :DT, :DT2, 'E', "
                             "'P', 7, 'RJ', 'SP', 1102, 55, 0, 10, 18, 1.8, 10 FROM TGFITE"),
              {{QStringLiteral("DT"), dia}, {QStringLiteral("DT2"), dia}});
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Documentos(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    efd::ConfiguracaoEFD cfg;
    cfg.Configura({"C001", "C100", "C170", "C190", "C990"});
    efd::EscritorEFD w(cfg, 5);
    efd::ParametrosDocumentos p = efd::CarregaParametrosDocumentos(*dm, dm->dba, 1);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    efd::DocumentosEFD(*dm, dm->dba, w, 1, QDate(2012, 7, 1), QDate(2012, 7, 31), QString(), p).GeraBlocoC();
    cronometro.Para();
    if (w.Contador(QStringLiteral("C170")) != notas * kItens)
      bench::Falha(state, QStringLiteral("%1 C170 written").arg(w.Contador(QStringLiteral("C170"))));
    bench::RegistraTamanho(state, "EFD bloco C", engine, cronometro, notas * kRegistrosNota, "registros/s");
    bench::RegistraComandos(state, bench::NomeTamanho("EFD bloco C", engine, notas), dm->dba.StatementCount() - antes,
                            notas);
  }
}

void BM_Leitura(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    const QList<QVariantMap> linhas = conv::Linhas(
        dm->dba,
        QStringLiteral("SELECT LIV.NUNOTA, LIV.SEQUENCIA, LIV.CODCFO, LIV.BASEICMS, LIV.VLRICMS, LIV.VLRCTB, "
                       "ITE.CODPROD, ITE.QTDNEG, ITE.VLRTOT, PRO.CODVOL FROM TGFLIV LIV JOIN TGFITE ITE ON "
                       "ITE.NUNOTA = LIV.NUNOTA AND ITE.SEQUENCIA = LIV.SEQUENCIA JOIN TGFPRO PRO ON "
                       "PRO.CODPROD = ITE.CODPROD ORDER BY LIV.NUNOTA, LIV.SEQUENCIA"));
    cronometro.Para();
    if (linhas.size() != notas * kItens) bench::Falha(state, QStringLiteral("%1 rows read").arg(linhas.size()));
    bench::RegistraTamanho(state, "Leitura simples", engine, cronometro, notas * kRegistrosNota, "registros/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Leitura simples", engine, notas),
                            dm->dba.StatementCount() - antes, notas);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Documentos", &BM_Documentos, "EFD bloco C", "C100, C170 and C190 built and written"},
      {"BM_Leitura", &BM_Leitura, "Leitura simples", "one read of the same rows"}, "records/s", {1000, 10000},
      {1000, 10000});
}
