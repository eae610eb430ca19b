// Pages per second of the template printer: a note of 2,000 items (40 per
// page, 50 pages) loaded from its template and rendered to a file, each item
// filled into the variable store by a filler as the note fillers do, beside a
// plain loop that reads the same rows and writes the same lines to the same
// file, page by page.
//
//   ./dv_bench_impressao_modelos   (PostgreSQL as well when DV_TEST_PG names a
//                                   server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "base/DmTSI.h"
#include "base/mascaras.h"
#include "bench/BancoBench.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "print/frmFuncoesImpressao.h"

namespace {

// Renders one long note through the template printer and, as a yardstick, through a plain loop
// that builds its pages by hand. BancoNota seeds the note, Modelo supplies the template, and
// PreenchedorBench hands each row to the printer as named variables. The small formatting
// functions are shared, so both sides do the same text work for an item. Each iteration starts
// from a new database and folder, times loading and rendering only, and then checks that the
// expected number of pages came out.
constexpr int kItens = 2000;
constexpr int kPorPagina = 40;
// 2,000 / 40 = 50. The division drops a remainder, so kItens has to stay a multiple of kPorPagina:
// 2,010 items would still give 50 here while the loop would count 51 pages and fail its check.
constexpr int kPaginas = kItens / kPorPagina;

// Pads to 5 characters on the left; a longer code is kept whole and would push the columns after
// it.
QString Codigo(qint64 cod) { return QString::number(cod).rightJustified(5); }
// Cuts and then pads, so the result has exactly 30 characters: "PRODUTO 1 DE TESTE" has 18 and
// gains 12 spaces.
QString Descricao(const QString& d) { return d.left(30).leftJustified(30); }
QString Quantidade(double q) { return FormataNumeroLargura(QStringLiteral("####0.00"), q); }
QString Valor(double v) { return FormataNumeroLargura(QStringLiteral("###,##0.00"), v); }

// A fresh database with the note: 2,000 items of 100 products.
class BancoNota {
 public:
  // Inserts everything in one transaction, which spares a commit for each of the more than 2,000
  // rows.
  BancoNota(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_imp")) {
    const db::TransactionTicket t = dm.dba.StartTransaction();
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (1, '2025-01-01 00:00:00', 'P')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                                  "VALUES (1, 1, 1, '2025-01-01 00:00:00', 'P', 0)"));
    for (int p = 1; p <= 100; ++p)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (:C, :D)"),
                     {{QStringLiteral("C"), {p, db::FieldType::Integer}},
                      {QStringLiteral("D"), {QStringLiteral("PRODUTO %1 DE TESTE").arg(p), db::FieldType::String}}});
    const QString ins = QStringLiteral(
        "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT) "
        "VALUES (1, :S, 1, :P, 'R', :Q, 2.5, :T)");
    // Item 205, for example, gets product 1 + 5 = 6, quantity 1 + 2 = 3 and total 2.5 * 3 = 7.50.
    // Each product appears in 20 items.
    for (int s = 1; s <= kItens; ++s)
      dm.dba.ExecSQL(ins, {{QStringLiteral("S"), {s, db::FieldType::Integer}},
                           {QStringLiteral("P"), {1 + s % 100, db::FieldType::Integer}},
                           {QStringLiteral("Q"), {1.0 + s % 7, db::FieldType::Float}},
                           {QStringLiteral("T"), {2.5 * (1 + s % 7), db::FieldType::Float}}});
    // Reached only when every insert succeeded; the benchmarks read the note after this point.
    dm.dba.Commit(t);
  }

 private:
  bench::BancoTemporario base_;
};

// Built once, on the first call. ITEMAX takes kPorPagina so that the template breaks pages where
// the plain loop does, and the 42 on the closing marker is the line count to which that loop fills
// a page before its total.
const QStringList& Modelo() {
  static const QStringList linhas{
      QStringLiteral("*** NORUX *** ORDEM=1 AGRUPA=N"),
      QStringLiteral("PEDIDO 1   PAGINA &pagatu DE &nropag"),
      QStringLiteral("*** INICIO ITENS *** ITEMAX=%1").arg(kPorPagina),
      QStringLiteral("&codpro01 &despro01 &qtdneg01 &vlrtot01"),
      QStringLiteral("*** FIM ITENS ***   42"),
      QStringLiteral("TOTAL DA PAGINA: &pvlrtot"),
  };
  return linhas;
}

// Fills the item variables from the row, as the note fillers do.
class PreenchedorBench : public TPreenchedorImpressao {
 public:
  explicit PreenchedorBench(TfrmFuncoesImpressao& m) : m_(m) {}
  // Reads the row on which the data set stands and does not move it. The names must be those of
  // the template's item line without the "&"; the section and the flag make no difference here.
  void PreencheItem(db::DataSet& l, TSecaoImpressao, bool) override {
    m_.SetaVariavel(QStringLiteral("codpro01"), Codigo(l.FieldByName(QStringLiteral("CODPROD")).AsInteger()));
    m_.SetaVariavel(QStringLiteral("despro01"), Descricao(l.FieldByName(QStringLiteral("DESCRPROD")).AsString()));
    m_.SetaVariavel(QStringLiteral("qtdneg01"), Quantidade(l.FieldByName(QStringLiteral("QTDNEG")).AsFloat()));
    m_.SetaVariavel(QStringLiteral("vlrtot01"), Valor(l.FieldByName(QStringLiteral("VLRTOT")).AsFloat()));
  }

 private:
  // A reference without ownership: the printer must live as long as the filler is in use.
  TfrmFuncoesImpressao& m_;
};

void BM_ImprimeModelo(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    BancoNota banco(engine, *dm);
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("modelo.txt"));
    // The template has to be on disk before CarregarModelo reads it; writing it is left out of the
    // timing.
    os::WriteTextLines(arquivo, Modelo());
    auto imp = std::make_unique<TfrmFuncoesImpressao>(*dm);
    PreenchedorBench preenchedor(*imp);
    // Set before rendering, because the item variables get their values from this filler.
    imp->DefinePreenchedor(&preenchedor);
    imp->Destino = pasta.filePath(QStringLiteral("saida.txt"));

    const auto inicio = std::chrono::steady_clock::now();
    QStringList linhas;
    // Fills linhas with the loaded template, which the next call renders, so the measured time
    // covers both steps.
    imp->CarregarModelo(arquivo, linhas, -1, 1);
    imp->ModeloToImpressao(linhas, false);
    const auto fim = std::chrono::steady_clock::now();
    // The rate uses the page count kept by the printer itself, and the check that follows compares
    // it with the expected 50.
    bench::Registra(state, QStringLiteral("render ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), imp->Paginas, "paginas/s");
    if (imp->Paginas != kPaginas) state.SkipWithError("unexpected page count");
    // The filler would be destroyed before the printer at the end of the scope. Detaching it and
    // releasing the printer here means the printer never holds a pointer to a dead object.
    imp->DefinePreenchedor(nullptr);
    imp.reset();
  }
}

// The same rows and lines without the template printer: one query, the
// lines built with the same formatters and written page by page.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    BancoNota banco(engine, *dm);
    QTemporaryDir pasta;
    const QString saida = pasta.filePath(QStringLiteral("saida.txt"));

    const auto inicio = std::chrono::steady_clock::now();
    db::Query q(nullptr, &dm->dba);
    // Sorting by description compares text, so "PRODUTO 10" comes before "PRODUTO 2". The 20 items
    // of one product have no fixed order among themselves.
    q.SQL = QStringList{QStringLiteral("SELECT I.*, P.DESCRPROD"), QStringLiteral("FROM TGFITE I, TGFPRO P"),
                        QStringLiteral("WHERE I.NUNOTA = :NUNOTA AND I.CODPROD = P.CODPROD"),
                        QStringLiteral("ORDER BY P.DESCRPROD")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    q.Open();
    int paginas = 0;
    q.First();
    while (!q.Eof()) {
      // Counted before the heading is built, since the heading prints the current page number.
      ++paginas;
      QStringList pagina{QStringLiteral("PEDIDO 1   PAGINA %1 DE %2")
                             .arg(FormataNumeroLargura(QStringLiteral("###"), paginas),
                                  FormataNumeroLargura(QStringLiteral("###"), kPaginas))};
      double total = 0;
      // Stops after 40 rows or at the end of the data, and leaves the query on the first row of
      // the next page, where the outer loop goes on.
      for (int n = 0; n < kPorPagina && !q.Eof(); ++n, q.Next()) {
        pagina << Codigo(q.FieldByName(QStringLiteral("CODPROD")).AsInteger()) + QLatin1Char(' ') +
                      Descricao(q.FieldByName(QStringLiteral("DESCRPROD")).AsString()) + QLatin1Char(' ') +
                      Quantidade(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat()) + QLatin1Char(' ') +
                      Valor(q.FieldByName(QStringLiteral("VLRTOT")).AsFloat());
        // Sums this page alone: total is declared inside the outer loop and starts again at 0.
        total += q.FieldByName(QStringLiteral("VLRTOT")).AsFloat();
      }
      while (pagina.size() < 42) pagina << QStringLiteral(" ");
      pagina << QStringLiteral("TOTAL DA PAGINA: ") +
                    FormataValorLargura(QStringLiteral("###,###,##0.00"), 16, QLatin1Char('S'), total);
      // Each page replaces the one before, so the file finally holds the last page only.
      QFile f(saida);
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.SkipWithError("cannot write");
      f.write(os::ToCp1252(pagina.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("loop ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), paginas, "paginas/s");
    if (paginas != kPaginas) state.SkipWithError("unexpected page count");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // "render" and "loop" must match the label prefixes registered by the two benchmarks.
  return bench::ExecutaComparacao(argc, argv, {"BM_ImprimeModelo", &BM_ImprimeModelo, "render", "template printer"},
                                  {"BM_LacoSimples", &BM_LacoSimples, "loop", "plain loop"}, "pages/s");
}
