// The storage billing run over storage contracts of one product each and
// two half-months (1 and 16 March): per contract and reference a storage
// note and a technical-loss note for its deposit, each confirmed by the note
// engine, with the statements each note costs. The peer writes the same
// notes (header, item, storage movement) with plain INSERTs, one transaction
// per contract. Each side runs at 1,000 and 10,000 contracts on SQLite and
// 1,000 and 3,000 on PostgreSQL (DV_BENCH_TAMANHOS and DV_BENCH_TAMANHOS_PG
// change them).
//
//   ./dv_bench_cobranca_armazenagem   (PostgreSQL as well when DV_TEST_PG
//                                      names a server: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "logistics/storage/cobrancaArmazenagem.h"
#include "platform/db/Catalogue.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kNotasPorContrato = 4;  // two references, storage and loss

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm, int contratos)
      : base_(engine, dm, QStringLiteral("bench_cobranca_armazenagem")) {
    bench::CriaTabelaNumeros(dm.dba, engine, contratos);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    auto dia = [](int a, int m, int d) { return db::BoundValue{QDate(a, m, d), db::FieldType::Date}; };
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG) VALUES (5, 'DEPOSITANTE', 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, CODVOL, PERCQUEBRATEC) VALUES"
                             " (7, 'SOJA', 'R', 'S', 'KG', 0.25)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, CODVOL) VALUES"
                             " (92, 'ARMAZENAGEM', 'S', 'S', 'UN')"));
    for (const auto& [top, tipMov] : {std::pair{40, "1"}, {62, "4"}, {63, "3"}})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, ATUALFIN,"
                               " BASENUMERACAO, TIPONUMERACAO, CALCICMS, ATUALLIVFIS, PRECIFICA, TRAVAFIMIMP, CUPOMFISCAL)"
                               " VALUES (:TOP, :DH, :TM, 'TOP', 'S', 'N', 0, 'V', 'F', 'N', 'N', 'N', 'N', 'N')"),
                {{QStringLiteral("TOP"), db::BoundValue{top}}, {QStringLiteral("DH"), dh},
                 {QStringLiteral("TM"), db::BoundValue{QString::fromLatin1(tipMov)}}});
    for (const auto& [nota, top, tipMov] : {std::tuple{502, 62, "4"}, {503, 63, "3"}})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA,"
                               " CODPARC, DTNEG, PENDENTE, VLRNOTA) VALUES (:N, 1, :TOP, :DH, :TM, 'A', 0, 5, :DT, 'S', 0)"),
                {{QStringLiteral("N"), db::BoundValue{nota}}, {QStringLiteral("TOP"), db::BoundValue{top}},
                 {QStringLiteral("DH"), dh}, {QStringLiteral("TM"), db::BoundValue{QString::fromLatin1(tipMov)}},
                 {QStringLiteral("DT"), dia(2026, 1, 1)}});
    c.ExecSQL(QStringLiteral("INSERT INTO TCSCON (NUMCONTRATO, CODPARC, CODEMP, ATIVO, CODEMPRESP) SELECT I, 5, 1, 'S', 0"
                             " FROM BENCHN"));
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPSC (NUMCONTRATO, CODPROD, KITSERVICOS, UNIDCONVERSAO, RESPARMAZ) SELECT I,"
                             " 7, 'N', 60, 'D' FROM BENCHN"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGASAL (NUMCONTRATO, CODPROD, CODPARC, CODLOCAL, REFERENCIA, SALDO) SELECT I,"
                             " 7, 5, 0, :R, 30000 FROM BENCHN"),
              {{QStringLiteral("R"), dia(2026, 2, 16)}});
    c.ExecSQL(QStringLiteral("INSERT INTO TCSPRE (NUMCONTRATO, CODPROD, CODSERV, REFERENCIA, VALOR) SELECT I, 7, 92, :R,"
                             " 0.6 FROM BENCHN"),
              {{QStringLiteral("R"), dia(2026, 1, 1)}});
    // One confirmed deposit of 30,000 kg per contract (NUNOTA 1000 + I).
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA,"
                             " CODPARC, DTNEG, PENDENTE, VLRNOTA, NUMCONTRATO) SELECT 1000 + I, 1, 40, :DH, '1', 'L', I,"
                             " 5, :DT, 'S', 15000, I FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), dia(2026, 2, 20)}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG,"
                             " VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT 1000 + I, 1, 1, 7, 0,"
                             " ' ', 30000, 0.5, 15000, 'R', 'L', 0, 'N' FROM BENCHN"));
    for (const auto& [chave, valor] : {std::pair{"NOTAMODARMAZ", 502}, {"NOTAMODQUEBRA", 503}, {"CODSERVARM", 92}})
      c.ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = :V WHERE CHAVE = :C AND CODUSU = 0"),
                {{QStringLiteral("V"), db::BoundValue{valor}}, {QStringLiteral("C"), db::BoundValue{QString::fromLatin1(chave)}}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) VALUES"
                             " ('VENDA', 1, ' ', 0, 0, 0)"));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

TFiltroCobranca Marco() {
  TFiltroCobranca f;
  f.Inicio = QDate(2026, 3, 1);
  f.Fim = QDate(2026, 3, 31);
  return f;
}

void BM_Cobranca(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    const int contratos = bench::Tamanho(state), notas = contratos * kNotasPorContrato;
    auto banco = std::make_unique<BancoBench>(engine, *dm, contratos);
    auto est = std::make_unique<TDmEstComercial>(*dm);
    CarregarParamComerciais(true);
    RegistraDmNumeracaoMotor(*dm);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    {
      TCobrancaArmazenagem run(*dm);
      run.Gera(Marco());
      if (run.QtdArmazenagens + run.QtdQuebras != notas)
        bench::Falha(state, QStringLiteral("%1 storage and %2 loss notes").arg(run.QtdArmazenagens).arg(run.QtdQuebras));
    }
    cronometro.Para();
    bench::RegistraTamanho(state, "Cobrança de armazenagem", engine, cronometro, notas, "notas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Cobrança de armazenagem", engine, contratos),
                            dm->dba.StatementCount() - antes, notas);
    RegistroDmNumeracao::Registra({});
  }
}

void BM_Inserts(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    const int contratos = bench::Tamanho(state), notas = contratos * kNotasPorContrato;
    auto banco = std::make_unique<BancoBench>(engine, *dm, contratos);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    qint64 nuNota = 2000 + contratos;  // past the deposits
    for (int contrato = 1; contrato <= contratos; ++contrato) {
      db::Transaction t(dm->dba);
      for (const QDate r : {QDate(2026, 3, 1), QDate(2026, 3, 16)})
        for (const auto& [top, tipMov, qtd] : {std::tuple{62, "4", 30000}, {63, "3", 75}}) {
          const db::BoundValue n{++nuNota};
          dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA,"
                                         " NUMNOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, NUMCONTRATO) VALUES (:N, 1, :TOP,"
                                         " :DH, :TM, 'L', 0, 5, :R, 'S', 0, :C)"),
                          {{QStringLiteral("N"), n}, {QStringLiteral("TOP"), db::BoundValue{top}},
                           {QStringLiteral("DH"), db::BoundValue{QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                                                                 db::FieldType::DateTime}},
                           {QStringLiteral("TM"), db::BoundValue{QString::fromLatin1(tipMov)}},
                           {QStringLiteral("R"), db::BoundValue{r, db::FieldType::Date}},
                           {QStringLiteral("C"), db::BoundValue{contrato}}});
          dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE,"
                                         " QTDNEG, VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) VALUES"
                                         " (:N, 1, 1, 7, 0, ' ', :Q, 0.01, 300, 'R', 'L', 0, 'N')"),
                          {{QStringLiteral("N"), n}, {QStringLiteral("Q"), db::BoundValue{qtd}}});
          dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGAMOV (NUNOTA, SEQUENCIA, TIPMOV, NUMCONTRATO, CODPROD, CODPARC,"
                                         " DTNEG, QTD) VALUES (:N, 0, 'A', :C, 7, 5, :R, :Q)"),
                          {{QStringLiteral("N"), n}, {QStringLiteral("C"), db::BoundValue{contrato}},
                           {QStringLiteral("R"), db::BoundValue{r, db::FieldType::Date}},
                           {QStringLiteral("Q"), db::BoundValue{qtd}}});
        }
      t.Commit();
    }
    cronometro.Para();
    bench::RegistraTamanho(state, "INSERTs por nota", engine, cronometro, notas, "notas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("INSERTs por nota", engine, contratos),
                            dm->dba.StatementCount() - antes, notas);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Cobranca", &BM_Cobranca, "Cobrança de armazenagem", "storage and loss notes confirmed"},
      {"BM_Inserts", &BM_Inserts, "INSERTs por nota", "header, item and movement per note"}, "notes/s", {1000, 10000},
      {1000, 3000});
}
