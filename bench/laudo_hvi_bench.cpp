// A cotton lot of 500 bales imported from its HVI report workbook: the item
// of 100,000 kg is exploded into one item per bale with its share of the
// values, other taxes and order link, and 500 laboratory rows, in one
// transaction (bales per second). The peer reads the same workbook alone,
// every cell of every bale, as the load does (bales per second): what the
// import adds to the reading is the explosion and its writes.
//
//   ./dv_bench_laudo_hvi   (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <chrono>

#include "platform/xlsread/XLSRead.h"
#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/noteitems/dialogs/frmImpLaudoHvi.h"
#include "commercial/noteitems/dialogs/laudoHvi.h"
#include "platform/Exception.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kFardos = 500;

// The workbook of the tests' fixtures, found from the program's folder (a
// build folder of the source tree) or from the working folder.
QString Planilha() {
  const QString arquivo = QStringLiteral("tests/fixtures/hvi/quinhentos_fardos.xls");
  for (const QString& raiz : {QCoreApplication::applicationDirPath() + QStringLiteral("/../.."), QDir::currentPath(),
                              QDir::currentPath() + QStringLiteral("/..")}) {
    const QString caminho = QDir(raiz).filePath(arquivo);
    if (QFileInfo::exists(caminho)) return QDir::cleanPath(caminho);
  }
  return arquivo;
}

void PreparaNota(db::Connection& c) {
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}};
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO) "
                           "VALUES (10, :DH, 'C', 'COMPRA', 'S')"),
            dh);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST) "
                           "VALUES (1, 'ALGODAO EM PLUMA', 0, 'R', 'S', 'L')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, PENDENTE, VLRNOTA) VALUES (1, 1, 10, :DH, 'C', 'A', 0, 0, 'S', 900000)"),
            dh);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                           "VLRUNIT, VLRTOT, BASEICMS, VLRICMS, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) "
                           "VALUES (1, 1, 1, 1, 0, ' ', 100000, 9, 900000, 900000, 108000, 'R', 'A', 0, 'N')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, VALOR) "
                           "VALUES (1, 1, 6, 0, 900000, 14850)"));
}

void BM_ImportaLaudo(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    bench::BancoTemporario banco(engine, *dm, QStringLiteral("bench_hvi"));
    PreparaNota(dm->dba);
    QString erro;
    double segundos = 0;
    TfrmImpLaudoHvi::ExecutaModal = [&](TfrmImpLaudoHvi& d) {
      const auto inicio = std::chrono::steady_clock::now();
      try {
        d.ediOrigem->setText(Planilha());
        d.btnCarregarClick();
        d.btnOKClick();
      } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
      }
      segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      return d.result();
    };
    {
      TfrmImpLaudoHvi d(*dm);
      d.Executa(1, 1, 0);
    }
    const qint64 itens =
        dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")).toLongLong();
    if (erro.isEmpty() && itens != kFardos) erro = QStringLiteral("%1 itens").arg(itens);
    if (!erro.isEmpty()) bench::Falha(state, erro);
    bench::Registra(state, QStringLiteral("Importacao HVI ") + bench::NomeMotor(engine), segundos, kFardos, "fardos/s");
  }
}

void BM_LeituraPlanilha(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    xlsread::TXLSRead xls;
    xls.FileName = Planilha();
    xls.Open();
    laudoHvi::ValidaEstrutura(xls, {});
    const auto fardos = laudoHvi::LeFardos(xls, {});
    xls.Close();
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (static_cast<int>(fardos.size()) != kFardos) bench::Falha(state, QStringLiteral("fardos lidos"));
    bench::Registra(state, QStringLiteral("Leitura da planilha ") + bench::NomeMotor(engine), segundos, kFardos,
                    "fardos/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacao(argc, argv,
                                  {"BM_ImportaLaudo", &BM_ImportaLaudo, "Importacao HVI", "HVI import"},
                                  {"BM_LeituraPlanilha", &BM_LeituraPlanilha, "Leitura da planilha", "workbook read"},
                                  "bales/s");
}
