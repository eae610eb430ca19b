// The state file of a month of notes of three items (1,000 and 10,000
// notes; DV_BENCH_TAMANHOS, DV_BENCH_TAMANHOS_PG): the driver with
// registers 10, 11, 50, 51, 54, 75 and 90 (the item lines read again from
// the notes and spread to the book), in lines per second, with the
// statements each note costs and the progress shown after each line; a
// second run stopped halfway through "Cancelar" leaves no file. The peer
// reads the same book and item rows with one plain query each.
//
//   ./dv_bench_sintegra   (PostgreSQL as well when DV_TEST_PG names a
//                          server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "fiscal/sintegra/Sintegra.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"

namespace {

// Number of products and of items per note, and the factor in the check of register 54.
constexpr int kItens = 3;

// Fills a month of sales that are already in the fiscal book. The header, item and book rows are
// written with amounts that agree, since no invoicing code runs here to derive one from the other.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm, int notas) : base_(engine, dm, QStringLiteral("bench_sintegra")) {
    // Products and item numbers are taken from this table too, with I <= kItens, so fewer than
    // three notes would also give fewer than three items per note and the check of register 54
    // would fail.
    bench::CriaTabelaNumeros(dm.dba, engine, notas);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    const db::BoundValue mov{QDateTime(QDate(2026, 12, 10), QTime(0, 0)), db::FieldType::DateTime};
    c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (1, 'SAO PAULO', 35)"));
    // Without a WHERE the address and registration go to every company in the table. The city has
    // to exist first, as CODCID points to it.
    c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CODCID = 1, CGC = '12345678000195', INSCESTAD = '110042490114', "
                             "RAZAOSOCIAL = 'EMPRESA', NUMEND = '10', CEP = '01310100'"));
    // Clearing the table makes company 1, with GERARLIVROS on, its only row and avoids a clash
    // with one that may already be there.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFEMP"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, GERARLIVROS) VALUES (1, 'S')"));
    // The partner lives in the same city as the company, which agrees with SP as both origin and
    // destination in the book rows.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODCID, CODREG, CGC_CPF, IDENTINSCESTAD, "
                             "TIPPESSOA, CLASSIFICMS) VALUES (7, 'BETA', 1, 0, '11222333000181', '123456789012', "
                             "'J', 'R')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALLIVFIS, TIPICMS, "
                             "TIPIPI, CODCFO_SAIDA) VALUES (30, :DH, 'V', 'VENDA', 'S', 'S', '1', '1', 5102)"),
              {{QStringLiteral("DH"), dh}});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO, TEMICMS, TIPSUBST) "
                             "SELECT I, 'PRODUTO', 'R', 'S', 'S', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    // 30.00 of goods per note at 18 %, with a header discount of 1.00
    // spread over the items.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, BASEICMS, VLRICMS, VLRDESCTOT) "
                             "SELECT I, 1, 30, :DH, 'V', 'L', I, '1', 7, :DT, 'N', 29, 30, 5.4, 1 FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 10), db::FieldType::Date}}});
    // The join of BENCHN with itself gives each note its items: 1,000 notes make 3,000 rows. K.I
    // is both the sequence and the product. Three items with a base of 10 and a tax of 1.80 add up
    // to the header's 30 and 5.40.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, CODCFO, CODTRIB, ALIQICMS, "
                             "BASEICMS, VLRICMS) SELECT N.I, K.I, 1, K.I, 0, ' ', 1, 10, 10, 'R', 'L', 0, 'N', 5102, 0, "
                             "18, 10, 1.8 FROM BENCHN N, BENCHN K WHERE K.I <= %1")
                  .arg(kItens));
    // One book row per note, repeating the header: 30 of goods less the discount of 1 gives the 29
    // of VLRCTB, with the full 30 as the base at 18 %. The three dates are the 10th, inside the
    // month asked for in Opcoes.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFLIV (NUNOTA, SEQUENCIA, ORIGEM, CODEMP, CODEMPORIG, NUMNOTA, SERIENOTA, "
                             "DTFILT, DTDOC, DHMOV, ENTSAI, EMPPARC, CODPARC, UFORIGEM, UFDESTINO, CODCFO, CODMODDOC, "
                             "CODTRIB, TIPICMS, VLRCTB, BASEICMS, ALIQICMS, VLRICMS, BASEIPI, VLRIPI, DIGITADO) "
                             "SELECT I, 1, 'E', 1, 1, I, '1', :MOV, :MOV, :MOV, 'S', 'P', 7, 'SP', 'SP', 5102, 55, 0, "
                             "'1', 29, 30, 18, 5.4, 0, 0, 'N' FROM BENCHN"),
              {{QStringLiteral("MOV"), mov}});
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

// The window's part: the progress after each line, and a stop on request.
struct Progresso : sintegra::TProgressoSintegra {
  // passos counts the progress calls. pararEm is the count at which to stop, and -1 means run to
  // the end.
  qint64 passos = 0, pararEm = -1;
  void MostraProgresso(const QString&, const QString&) override { ++passos; }
  // The first condition is needed because passos is never below -1: without it the default would
  // stop the run at the first question.
  bool Parar() override { return pararEm >= 0 && passos >= pararEm; }
};

// The full run and the stopped run use the same options and differ only in the folder, so the
// second would write the same file if it were not interrupted.
sintegra::TOpcoesSintegra Opcoes(const QString& pasta) {
  sintegra::TOpcoesSintegra o;
  o.Empresa = 1;
  o.Inicio = os::EncodeDate(2026, 12, 1);
  o.Fim = os::EncodeDate(2026, 12, 31);
  o.Pasta = pasta;
  o.Arquivo = QStringLiteral("sint.txt");
  o.Reg51 = true;
  return o;
}

// Times one full run, then checks it, and afterwards makes the interrupted run outside the clock.
// The second run needs the first, because its stopping point is half of the lines found in the
// finished file.
void BM_Arquivo(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    // QTemporaryDir deletes the folder when it goes out of scope, so the file must be read back
    // within this iteration.
    QTemporaryDir pasta;
    Progresso p;
    // Counted from here, after the parameters are loaded, so that filling the database does not
    // show up in the statements per note.
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    sintegra::TGeradorSintegra g(*dm, Opcoes(pasta.path()), &p);
    const QString caminho = g.Gera();
    cronometro.Para();
    // Read before the second run, which sends statements of its own over the same connection.
    const quint64 comandos = dm->dba.StatementCount() - antes;
    // The lines are counted in the finished file on disk, after the clock has stopped, so reading
    // it back costs the result nothing.
    const qint64 linhas = os::ReadTextLines(caminho).size();
    // Each item must give one line of register 54: 3,000 lines for 1,000 notes.
    if (g.Contagens().at(QStringLiteral("54")) != notas * kItens)
      bench::Falha(state, QStringLiteral("%1 item lines").arg(g.Contagens().at(QStringLiteral("54"))));
    // More steps than lines are accepted; fewer mean that some line was written without the window
    // being told.
    if (p.passos < linhas) bench::Falha(state, QStringLiteral("%1 progress steps for %2 lines").arg(p.passos).arg(linhas));
    // "Cancelar" halfway: no file is left.
    QTemporaryDir outra;
    // This run gets a folder of its own, because the first one already holds a finished file and
    // could not show that nothing was left behind.
    Progresso parada;
    // Integer division: a file of 4,021 lines would stop at step 2,010, well after writing has
    // begun.
    parada.pararEm = linhas / 2;
    sintegra::TGeradorSintegra g2(*dm, Opcoes(outra.path()), &parada);
    bool parou = false;
    // Gera is expected to end a cancelled run with an exception, so a normal return leaves parou
    // false and fails the check below.
    try {
      g2.Gera();
    } catch (const std::exception&) {
      parou = true;
    }
    if (!parou || !QDir(outra.path()).entryList(QDir::Files).isEmpty())
      bench::Falha(state, QStringLiteral("the stopped run left a file"));
    // The rate is in lines, but the statements are divided over the notes, which shows whether the
    // cost per note stays level as the number of notes grows.
    bench::RegistraTamanho(state, "Arquivo Sintegra", engine, cronometro, static_cast<double>(linhas), "linhas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Arquivo Sintegra", engine, notas), comandos, notas);
  }
}

// The lower bound for the same data: no generator and no parameters, just the rows. For 1,000
// notes it reads 1,000 book rows and 3,000 item rows, so 4,000 lines.
void BM_Leitura(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    const int notas = bench::Tamanho(state);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    qint64 linhas = 0;
    for (const char* sql : {"SELECT LIV.NUNOTA, LIV.NUMNOTA, LIV.CODCFO, LIV.VLRCTB, LIV.BASEICMS, LIV.VLRICMS FROM "
                            "TGFLIV LIV ORDER BY LIV.NUNOTA",
                            "SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.CODPROD, ITE.QTDNEG, ITE.VLRTOT, ITE.BASEICMS FROM "
                            "TGFITE ITE JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA ORDER BY ITE.NUNOTA, ITE.SEQUENCIA"}) {
      db::Query q(nullptr, &dm->dba);
      q.SQL = {QLatin1String(sql)};
      q.Open();
      // Walks every row, so the time includes fetching the whole result and not only opening the
      // query.
      for (; !q.Eof(); q.Next()) ++linhas;
    }
    cronometro.Para();
    bench::RegistraTamanho(state, "Leitura", engine, cronometro, static_cast<double>(linhas), "linhas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Leitura", engine, notas), dm->dba.StatementCount() - antes,
                            notas);
  }
}

}  // namespace

// Both sides run at the same sizes, so each rate of the generator has a reading rate for the same
// number of notes beside it.
int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Arquivo", &BM_Arquivo, "Arquivo Sintegra", "state file lines written"},
      {"BM_Leitura", &BM_Leitura, "Leitura", "book and item rows read"}, "lines/s", {1000, 10000}, {1000, 10000});
}
