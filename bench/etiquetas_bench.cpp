// Product labels for one note of 2,000 items written to a file port: kind 4
// (EPL2, two labels per image, the stock bar code read per row) and kind 12
// (EPL2, five per image, the product read per row), through the label
// dialog's OK; beside a plain loop that selects the same items and writes
// one fixed line per label to a file.
//
//   ./dv_bench_etiquetas     (PostgreSQL as well when DV_TEST_PG names a
//                             server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "base/DmTSI.h"
#include "base/servicos/IDmImpressora.h"
#include "bench/BancoBench.h"
#include "commercial/purchasing/frmEtiqProduto.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Each of the items is sold in a quantity of 3, so a run must yield 2,000 x 3 = 6,000 labels; the
// literal 3 in the checks and rates below is that quantity.
constexpr int kItens = 2000;

// Stands in for the printer service with a single printer, ELTRON, whose path is an ordinary file,
// so that the labels can be read back and counted.
class Impressora : public TdmImpressora {
 public:
  explicit Impressora(const QString& caminho) { impressoras_ = {{QStringLiteral("ELTRON"), caminho}}; }
  // The printer name asked for is ignored: any name leads to the same file.
  QString CaminhoImpressora(const QString&) const override { return impressoras_.front().Caminho; }
};

// Seeds one purchase note whose items are products 1 to kItens, with a product row and a stock row
// for each. base_ comes first because the inserts in the body run on the database it prepares.
class BancoEtiquetas {
 public:
  BancoEtiquetas(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_etq")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kItens);
    dm.dba.ExecSQL(QStringLiteral(
        "INSERT INTO TGFPRO (CODPROD, DESCRPROD, REFERENCIA, CODVOL, ATIVO, MARCA, REFFORN) "
        "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), CAST(7890000000000 + I AS VARCHAR(20)), 'UN', 'S', 'MARCA', "
        "'F' || CAST(I AS VARCHAR(10)) FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kItens}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (1, 'LOJA')"));
    // The stock bar code differs from the product's REFERENCIA, so the two label kinds have
    // distinct data to read: product 7 has 2000000000007 here and 7890000000007 in TGFPRO.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, ESTOQUE, RESERVADO,"
                                  " ATIVO, TIPO, CODBARRA) SELECT 1, I, 1, ' ', 0, 10, 0, 'S', 'P',"
                                  " CAST(2000000000000 + I AS VARCHAR(20)) FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kItens}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG)"
                                  " VALUES (1, 1, 1, 10, '2024-01-01', 'C', '2026-12-16')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG,"
                                  " VLRUNIT, VLRTOT) SELECT 1, I, 1, I, 1, ' ', 3, 1, 3 FROM BENCHN WHERE I <= :N"),
                   {{QStringLiteral("N"), {kItens}}});
    // Freshly filled tables have no planner statistics in PostgreSQL until they are analysed, and
    // the joins could then get a poor plan.
    if (engine == db::Engine::PostgreSQL)
      for (const char* t : {"TGFPRO", "TGFEST", "TGFITE"}) dm.dba.ExecSQL(QStringLiteral("ANALYZE ") + QLatin1String(t));
    dm.dba.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

// Seconds on a monotonic clock. A single value means nothing, but the difference of two is not
// disturbed when the system time is changed.
double Agora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs one side on a new data module and database per iteration. medir does the work and returns
// the seconds it timed itself, so seeding stays out of the rate; a negative result means that the
// output was not as expected.
template <class F>
void Executa(benchmark::State& state, db::Engine engine, const char* nome, F&& medir) {
  ui::ScopedScript script;
  QTemporaryDir dir;
  const QString porta = dir.filePath(QStringLiteral("eltron.prn"));
  InstalaDmImpressora(std::make_unique<Impressora>(porta));
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoEtiquetas>(engine, *dm);
    const double segundos = medir(*dm, porta);
    if (segundos < 0) state.SkipWithError("unexpected result");
    bench::Registra(state, QString::fromLatin1(nome) + QLatin1Char(' ') + bench::NomeMotor(engine), segundos,
                    kItens * 3, "etiquetas/s");
    // The database object was built on a reference to dm, so it has to go first.
    banco.reset();
    dm.reset();
  }
  // The installed printer holds a path inside dir, which is deleted on return, so it is taken out
  // before that.
  InstalaDmImpressora(nullptr);
}

// The labels of the note through the dialog; the port holds one image
// closing line per full image.
double Etiquetas(int tipo, const QString& porta, int porImagem) {
  compras::TfrmEtiqProduto d;
  d.TipoEtiqueta = tipo;
  d.Notas = QStringLiteral("(1)");
  // The clock covers loading the note, choosing the printer and writing the labels, but neither
  // building the dialog nor reading the file back.
  const double inicio = Agora();
  d.FormShow();
  // Unless the combo box is editable, setCurrentText takes only a text already in its list, so the
  // name has to be there by now.
  d.cbImpressora->setCurrentText(QStringLiteral("ELTRON"));
  d.btnOKClick();
  const double fim = Agora();
  QFile f(porta);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const qsizetype imagens = f.readAll().count("P1\r\n");
  // Division rounded up, since a last, partly filled image counts too: 6,000 labels give (6000 +
  // 1) / 2 = 3,000 images of two and (6000 + 4) / 5 = 1,200 images of five.
  return imagens == (kItens * 3 + porImagem - 1) / porImagem ? fim - inicio : -1.0;
}

void BM_Tipo4(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Tipo4", [](TDmTSI&, const QString& porta) { return Etiquetas(4, porta, 2); });
}

void BM_Tipo12(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Tipo12", [](TDmTSI&, const QString& porta) { return Etiquetas(12, porta, 5); });
}

// The baseline: one join and one write per label, with no dialog and no printer service. Opening
// the query and the file is part of the time.
void BM_Simples(benchmark::State& state, db::Engine engine) {
  Executa(state, engine, "Simples", [](TDmTSI& dm, const QString& porta) {
    const double inicio = Agora();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.QTDNEG FROM TGFITE ITE JOIN TGFPRO PRO"
                            " ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = 1 ORDER BY ITE.CODPROD")};
    q.Open();
    QFile f(porta);
    // The path is shared by all iterations, so the file is emptied before writing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1.0;
    int n = 0;
    // The three copies are a fixed count that equals the seeded QTDNEG; changing the quantity in
    // TGFITE means changing this loop and the checks as well.
    for (q.First(); !q.Eof(); q.Next())
      for (int i = 0; i < 3; ++i, ++n)
        f.write("A70,155,0,1,1,2,N,\"" + q.Fields(1).AsString().toLatin1() + "\"\r\n");
    // Closing flushes QFile's buffer, so the last writes fall inside the measured time.
    f.close();
    const double fim = Agora();
    return n == kItens * 3 ? fim - inicio : -1.0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench t4{"BM_Tipo4", &BM_Tipo4, "Tipo4", "kind 4, EPL2 2 per image"};
  const bench::LadoBench t12{"BM_Tipo12", &BM_Tipo12, "Tipo12", "kind 12, EPL2 5 per image"};
  const bench::LadoBench simples{"BM_Simples", &BM_Simples, "Simples", "plain SELECT and write"};
  const auto motores = bench::ExecutaLados(argc, argv, {&t4, &t12, &simples});
  if (!motores) return 1;
  for (db::Engine e : *motores)
    for (const bench::LadoBench* a : {&t4, &t12}) {
      const double x = bench::TaxaLado(*a, e), y = bench::TaxaLado(simples, e);
      // A side without a positive rate prints no line, which also keeps y from being a zero
      // divisor. The ratio is dialog over plain loop: 20,000 against 80,000 labels/s prints 0.25.
      if (x > 0 && y > 0)
        std::printf("%s: %s %.0f labels/s, %s %.0f labels/s, ratio %.2f\n", bench::NomeMotor(e), a->rotulo, x,
                    simples.rotulo, y, x / y);
    }
  return 0;
}
