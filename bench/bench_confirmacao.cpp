// Notes per second of the note engine's confirmation: open sales of
// five items each, confirmed one by one (each in its own transaction,
// committed by the engine: number from the counter, stock out of the stock
// rows, header and items confirmed), beside a plain loop that makes the
// same writes per note on statements prepared once (counter, header, items,
// five stock rows, one commit). 1,000 and 10,000 notes on each engine
// (DV_BENCH_TAMANHOS / DV_BENCH_TAMANHOS_PG choose others).
//
//   ./dv_bench_confirmacao   (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Dialect.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kItens = 5;
constexpr double kEstoqueInicial = 1000000;

// A fresh database with one sale TOP, its counter, five products with their
// stock rows and `notas` open notes of kItens items (item i takes i units of
// product i, its stock sign already set).
class BancoConfirmacao {
 public:
  BancoConfirmacao(db::Engine engine, TDmTSI& dm, int notas) : base_(engine, dm, QStringLiteral("bench_conf")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, notas);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, BASENUMERACAO, "
                             "TIPONUMERACAO, ATUALEST, EMITENOTA, ATUALFIN, CUPOMFISCAL, CALCICMS, PRECIFICA, "
                             "TRAVAFIMIMP, ATUALCOM) VALUES (100, :DH, 'V', 'VENDA', 'S', 'V', 'F', 'B', 'N', 0, "
                             "'N', 'G', 'N', 'N', 'N')"),
              {dh.first()});
    c.ExecSQL(
        QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, CODMODDOC, ULTCOD, ULTNOTATALAO) "
                       "VALUES ('VENDA', 1, ' ', 0, 0, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST) "
                             "SELECT I, 'PRODUTO', 0, 'R', 'S', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, "
                             "RESERVADO) SELECT 1, I, 0, ' ', 0, 'N', %1, 0 FROM BENCHN WHERE I <= %2")
                  .arg(kEstoqueInicial)
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, DTNEG, PENDENTE, VLRNOTA) SELECT I, 1, 100, :DH, 'V', 'A', 0, 0, :DT, 'S', 15 "
                             "FROM BENCHN"),
              dh);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT N.I, S.I, 1, S.I, 0, "
                             "' ', S.I, 1, S.I, 'R', 'A', -1, 'N' FROM BENCHN N CROSS JOIN BENCHN S WHERE S.I <= %1")
                  .arg(kItens));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// What the run must leave: every note confirmed with a number of its own,
// the counter moved by one per note, i units of product i out per note.
bool EstoqueConfere(TDmTSI& dm, int notas) {
  for (int p = 1; p <= kItens; ++p) {
    const double e =
        dm.dba.SelectValue(QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = %1").arg(p)).toDouble();
    if (e != kEstoqueInicial - static_cast<double>(notas) * p) return false;
  }
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'")).toLongLong() ==
             notas &&
         dm.dba.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT NUMNOTA) FROM TGFCAB WHERE NUMNOTA > 0"))
                 .toLongLong() == notas &&
         dm.dba.SelectValue(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA'")).toLongLong() == notas;
}

void BM_Confirmacao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    std::unique_ptr<BancoConfirmacao> banco;
    auto dm = std::make_unique<TDmTSI>();
    const int notas = bench::Tamanho(state);
    banco = std::make_unique<BancoConfirmacao>(engine, *dm, notas);
    bool confere = false;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      RegistraDmNumeracaoMotor(*dm);
      TdmNumeracaoMotor& motor = DmNumeracao();
      const quint64 comandos = dm->dba.StatementCount();
      bench::Cronometro cronometro;
      for (qint64 n = 1; n <= notas; ++n) {
        motor.VerificaAntes = false;
        TRestauraFlagsNumeracao restaura(motor);
        motor.ConfirmaNota(n);
      }
      cronometro.Para();
      bench::RegistraTamanho(state, "Confirmacao", engine, cronometro, notas, "notas/s");
      bench::RegistraComandos(state, bench::NomeTamanho("Confirmacao", engine, notas),
                              dm->dba.StatementCount() - comandos, notas);
      confere = EstoqueConfere(*dm, notas);
      RegistroDmNumeracao::Registra({});
    }
    if (!confere) state.SkipWithError("stock, status or numbers not as expected");
    dm.reset();
  }
}

void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    std::unique_ptr<BancoConfirmacao> banco;
    auto dm = std::make_unique<TDmTSI>();
    const int notas = bench::Tamanho(state);
    banco = std::make_unique<BancoConfirmacao>(engine, *dm, notas);
    {
      QSqlDatabase& h = dm->dba.Handle();
      QSqlQuery contador(h), cabecalho(h), itens(h), estoque(h), numero(h);
      numero.prepare(QStringLiteral("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'VENDA' AND CODEMP = 1") +
                     dm->dba.GetDialect().RowLockSql());
      contador.prepare(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ? WHERE ARQUIVO = 'VENDA' AND CODEMP = 1"));
      cabecalho.prepare(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = ?, STATUSNOTA = 'L' WHERE NUNOTA = ?"));
      itens.prepare(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L' WHERE NUNOTA = ?"));
      estoque.prepare(
          QStringLiteral("UPDATE TGFEST SET ESTOQUE = ESTOQUE - ? WHERE CODEMP = 1 AND CODPROD = ? "
                         "AND CODLOCAL = 0 AND CONTROLE = ' ' AND CODPARC = 0 AND STATUSLOTE = 'N'"));
      bench::Cronometro cronometro;
      for (qint64 n = 1; n <= notas; ++n) {
        const db::TransactionTicket t = dm->dba.StartTransaction();
        numero.exec();
        const qint64 ult = numero.next() ? numero.value(0).toLongLong() : 0;
        numero.finish();
        contador.bindValue(0, ult + 1);
        contador.exec();
        cabecalho.bindValue(0, ult + 1);
        cabecalho.bindValue(1, n);
        cabecalho.exec();
        itens.bindValue(0, n);
        itens.exec();
        for (int p = 1; p <= kItens; ++p) {
          estoque.bindValue(0, static_cast<double>(p));
          estoque.bindValue(1, p);
          estoque.exec();
        }
        dm->dba.Commit(t);
      }
      cronometro.Para();
      bench::RegistraTamanho(state, "Escritas", engine, cronometro, notas, "notas/s");
      // Per note: the counter read and written, header, items, one stock
      // row per item, begin and commit.
      bench::RegistraComandos(state, bench::NomeTamanho("Escritas", engine, notas),
                              static_cast<quint64>(notas) * (6 + kItens), notas);
    }
    if (!EstoqueConfere(*dm, notas)) state.SkipWithError("stock, status or numbers not as expected");
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Confirmacao", &BM_Confirmacao, "Confirmacao", "confirmation"},
      {"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas", "plain writes"}, "notes/s", {1000, 10000},
      {1000, 10000});
}
