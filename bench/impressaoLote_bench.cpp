// A batch print from the sales-order hub: 500 confirmed five-item orders
// marked and their expedition documents printed in one run with the
// company's expedition model to a file printer (each note loaded, its items
// read, the template rendered and written). The peer reads the same headers
// and items with two prepared queries and writes the same kind of lines to
// the same file, note by note.
//
//   ./dv_bench_impressao_lote   (PostgreSQL as well when DV_TEST_PG names a
//                                server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmSelecao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "print/frmFuncoesImpressao.h"

namespace {

// Compares the sales-order hub's batch print with a hand-written loop over identically seeded
// orders. Each iteration of either side makes its own folder, data module and BancoBench, and
// starts the clock only when these are ready. The hub side drives the form through its click
// handlers, while the loop composes the lines from two queries. Both write EXPED.TXT by a relative
// name, so Pasta must make the temporary folder current before anything is printed. The rates are
// registered under the prefixes that main passes to ExecutaComparacao.
constexpr int kNotas = 500;
// Serves as the number of products and of items in an order: the item of sequence s carries
// product s.
constexpr int kItens = 5;

// Owns the temporary database and fills it with the orders, the products and the print model;
// modelo is the template path stored in the model row.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm, const QString& modelo)
      : base_(engine, dm, QStringLiteral("bench_implote")) {
    // One number for each order; the INSERT ... SELECT statements below turn them into NUNOTA
    // values 1 to 500.
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    // Bound both as the operation type's DHALTER and as the orders' DHTIPOPER; the two must stay
    // equal for an order to match its type row.
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    const db::BoundValue dt{QDate(2026, 12, 1), db::FieldType::Date};
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, "
                                  "ATUALFIN) VALUES (30, :DH, 'P', 'PEDIDO', 'S', 'N', 0)"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC) VALUES (1, 'CLIENTE DE TESTE')"));
    for (int p = 1; p <= kItens; ++p)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (:C, :D)"),
                     {{QStringLiteral("C"), {p, db::FieldType::Integer}},
                      {QStringLiteral("D"), {QStringLiteral("PRODUTO %1").arg(p), db::FieldType::String}}});
    // A single statement creates the 500 headers, with NUNOTA and NUMNOTA both taken from I. The
    // plain loop relies on this when it counts from 1 to kNotas.
    dm.dba.ExecSQL(QStringLiteral(
                       "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, "
                       "DTNEG, DTMOV, PENDENTE, VLRNOTA, CODTIPVENDA) "
                       "SELECT I, 1, 30, :DH, 'P', 'L', I, 1, :DT, :DT2, 'S', 100, 0 FROM BENCHN"),
                   {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), dt}, {QStringLiteral("DT2"), dt}});
    // Each pass adds one item to every order, so 5 statements write 2,500 rows. An item is worth 2
    // * 10 = 20 and five of them make the 100 stored in the header's VLRNOTA.
    for (int s = 1; s <= kItens; ++s)
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, "
                                    "VLRTOT, STATUSNOTA, PENDENTE) SELECT I, :S, 1, :S2, 'R', 2, 10, 20, 'L', 'S' FROM BENCHN"),
                     {{QStringLiteral("S"), {s, db::FieldType::Integer}}, {QStringLiteral("S2"), {s, db::FieldType::Integer}}});
    // Model 9 joins the template path with the output name EXPED.TXT; the update of TGFEMP below
    // is what ties company 1 to this model.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFMON (CODMODNF, CAMINHO, IMPEXPED, TIPOIMPRESSORA) "
                                  "VALUES (9, :C, 'EXPED.TXT', 2)"),
                   {{QStringLiteral("C"), {modelo, db::FieldType::String}}});
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET MODEXPED = 9 WHERE CODEMP = 1"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NRODIASNOTA', 0, 3650)"));
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFCAB"));
    dm.dba.Catalog().Invalidate();
  }

 private:
  // Initialised before the constructor's body runs, so the database is there for the first
  // statement.
  bench::BancoTemporario base_;
};

// The line between the INICIO and FIM markers stands for one item; the others are written around
// the items. BM_LacoSimples writes heading, customer, items and total in this same order.
const QStringList kModelo{QStringLiteral("*** NORUX ***"), QStringLiteral("EXPEDICAO &numnot"),
                          QStringLiteral("CLIENTE: &nomcli"), QStringLiteral("*** INICIO ITENS ***"),
                          QStringLiteral("&vcpr01 &vnom01 &vqtd01"), QStringLiteral("*** FIM ITENS ***"),
                          QStringLiteral("TOTAL &totnot")};

// The run's folder is the current one: the file printer's name is relative.
struct Pasta {
  QTemporaryDir dir;
  // Read before the constructor's body changes the folder, so it holds the folder to go back to.
  QString anterior = QDir::currentPath();
  Pasta() { QDir::setCurrent(dir.path()); }
  // Runs before the member dir is destroyed, so the process has left the folder by the time it is
  // removed; some systems refuse to delete a current folder.
  ~Pasta() { QDir::setCurrent(anterior); }
};

// Times marking and printing only: opening the form and filling its list happen before the clock
// starts.
void BM_ExpedicaoHub(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    // Declared first in the iteration, so the folder outlives the form, the database and the data
    // module.
    Pasta pasta;
    const QString modelo = pasta.dir.filePath(QStringLiteral("exped.txt"));
    os::WriteTextLines(modelo, kModelo);
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, modelo);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    // The 'P' is the TIPMOV given to the seeded orders.
    TfrmSelecao hub(nullptr, QLatin1Char('P'));
    // Setting the check mark from code does not count as a click in Qt, so the handler is called
    // by hand to make the form react.
    hub.popVerProdutos->setChecked(false);
    hub.popVerProdutosClick();
    hub.btnAplicarClick();
    // The rate below is computed for kNotas orders, so a list of any other length would make it
    // meaningless.
    if (hub.queSel->RecordCount() != kNotas) state.SkipWithError("unexpected list");
    const auto inicio = std::chrono::steady_clock::now();
    // Marking comes first because the batch print works on the marked orders.
    hub.mnuSelecTodosClick();
    hub.mnuImpExpedicaoClick();
    const auto fim = std::chrono::steady_clock::now();
    // Looks only for the file's presence, not at what was printed.
    if (!QFile::exists(pasta.dir.filePath(QStringLiteral("EXPED.TXT")))) state.SkipWithError("nothing printed");
    bench::Registra(state, QStringLiteral("expedicao ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    // The shared template printer reads through this run's data module.
    if (ExisteFuncoesImpressao()) delete &FuncoesImpressao();
  }
}

// The peer takes the same seeded database but no form, commercial parameters or print model.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    Pasta pasta;
    // Only stored in the model row: no template is written on this side, since the loop composes
    // its own lines.
    const QString modelo = pasta.dir.filePath(QStringLiteral("exped.txt"));
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm, modelo);
    // Started before the queries are set up, so their preparation is part of the measured time.
    const auto inicio = std::chrono::steady_clock::now();
    // Both queries keep their SQL for the whole run; from order to order only the NUNOTA parameter
    // changes.
    db::Query cab(nullptr, &dm->dba), ite(nullptr, &dm->dba);
    cab.SQL = {QStringLiteral("SELECT CAB.NUMNOTA, PAR.NOMEPARC, CAB.VLRNOTA FROM TGFCAB CAB"),
               QStringLiteral("JOIN TGFPAR PAR ON PAR.CODPARC = CAB.CODPARC WHERE CAB.NUNOTA = :NUNOTA")};
    ite.SQL = {QStringLiteral("SELECT I.CODPROD, P.DESCRPROD, I.QTDNEG FROM TGFITE I JOIN TGFPRO P ON P.CODPROD = I.CODPROD"),
               QStringLiteral("WHERE I.NUNOTA = :NUNOTA ORDER BY I.SEQUENCIA")};
    int notas = 0;
    for (qint64 n = 1; n <= kNotas; ++n) {
      // Each query is closed before its parameter changes and then opened again, which fetches the
      // rows of the new order.
      cab.Close();
      cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(n);
      cab.Open();
      ite.Close();
      ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(n);
      ite.Open();
      QStringList linhas{QStringLiteral("EXPEDICAO ") + cab.FieldByName(QStringLiteral("NUMNOTA")).AsString(),
                         QStringLiteral("CLIENTE: ") + cab.FieldByName(QStringLiteral("NOMEPARC")).AsString()};
      for (; !ite.Eof(); ite.Next())
        linhas << ite.FieldByName(QStringLiteral("CODPROD")).AsString() + QLatin1Char(' ') +
                      ite.FieldByName(QStringLiteral("DESCRPROD")).AsString() + QLatin1Char(' ') +
                      ite.FieldByName(QStringLiteral("QTDNEG")).AsString();
      // The header query is still open on its row here, so the total needs no second read.
      linhas << QStringLiteral("TOTAL ") + cab.FieldByName(QStringLiteral("VLRNOTA")).AsString();
      // Truncating makes each order replace the one before, so the file ends up holding order 500
      // alone. Opening, writing and closing are paid once per order.
      QFile f(QStringLiteral("EXPED.TXT"));
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.SkipWithError("cannot write");
      // Lines are separated by CR LF and the last one gets its own: heading, customer, five items
      // and total make 8 lines. The text is converted to Windows-1252 bytes.
      f.write(os::ToCp1252(linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
      ++notas;
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("laco ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), notas, "notas/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The third value of each side must equal the prefix used in its Registra label, "expedicao" or
  // "laco".
  return bench::ExecutaComparacao(argc, argv,
                                  {"BM_ExpedicaoHub", &BM_ExpedicaoHub, "expedicao", "hub expedition print"},
                                  {"BM_LacoSimples", &BM_LacoSimples, "laco", "plain loop"}, "notes/s");
}
