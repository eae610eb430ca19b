// The validation of 1,000 open sales orders from the order selection: each
// order checked (commercial checks, releases waiting), confirmed through the
// note engine and written to the text log. The peer makes the same writes
// per order with plain statements (release count, status of header and
// items) and writes the same number of log lines.
//
//   ./dv_bench_validacao_pedidos   (PostgreSQL as well when DV_TEST_PG names a
//                                   server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <chrono>

#include "base/DmTSI.h"
#include "base/security/frmNomeArqTexto.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmSelPed.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

namespace {

// Also the number of rows in BENCHN, and so of orders in the fixture; BM_Validacao expects exactly
// this many confirmed at the end.
constexpr int kPedidos = 1000;

// Each iteration needs a new one: validation moves the orders from status 'A' to 'L', and a second
// pass over the same database would find none left open.
class BancoValidacao {
 public:
  BancoValidacao(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_val")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kPedidos);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, BASENUMERACAO, "
                             "ATUALEST, EMITENOTA, ATUALFIN, CUPOMFISCAL) VALUES (10, :DH, 'P', 'PEDIDO', 'S', 'A', "
                             "'N', 'P', 0, 'N')"),
              {dh.first()});
    // The code and name are repeated as fixed text in the log lines of the plain loop, so a change
    // here belongs there too.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODREG, CLIENTE, ATIVO) "
                             "VALUES (1, 'PARCEIRO', 'RAZAO', 0, 'S', 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST) "
                             "VALUES (1, 'PRODUTO', 0, 'R', 'S', 'N')"));
    // Every order starts with STATUSNOTA 'A', so any 'L' found afterwards was set by the run.
    // VLRNOTA 20 matches the one item of 2 units at 10.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, DTNEG, DTMOV, PENDENTE, APROVADO, VLRNOTA, CODTIPVENDA) SELECT I, 1, 10, :DH, "
                             "'P', 'A', I, 1, :DT, :DT, 'S', 'S', 20, 0 FROM BENCHN"),
              dh);
    // A single item per order, with SEQUENCIA fixed at 1, keeps the item update of the plain loop
    // to one row.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT I, 1, 1, 1, "
                             "0, ' ', 2, 10, 20, 'R', 'A', 0, 'N', 'S' FROM BENCHN"));
    c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NRODIASNOTA', 0, 3650)"));
    // Run once all the rows are in, so that PostgreSQL plans both sides on the real table sizes.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Drives the order selection with no user present: the handlers are called in the order a user
// would click, and only the validation itself is timed.
void BM_Validacao(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoValidacao>(engine, *dm);
    // The folder is deleted with its log when this object goes out of scope, so every iteration
    // writes a new file. It is declared before the screen, whose callback refers to it.
    QTemporaryDir pasta;
    qint64 confirmados = 0;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      dm->CarregaChavesDV();
      RegistraDmNumeracaoMotor(*dm);
      // The letter is the TIPMOV given to the orders in the fixture.
      TfrmSelPed tela(nullptr, QLatin1Char('P'));
      tela.LiberacaoLimites = true;
      // Takes the place of the file name dialog: it fills in folder and name and returns true, as
      // if the user had accepted, so the run does not stop to wait for an answer.
      tela.MostraNomeArquivo = [&](TfrmNomeArqTexto& d) {
        d.SetDiretorio(pasta.path());
        d.SetArquivo(QStringLiteral("validacao.txt"));
        return true;
      };
      // The state is set first and its handler then called directly, since no click takes place to
      // trigger it.
      tela.popVerProdutos->setChecked(false);
      tela.popVerProdutosClick();
      // The filter has to be applied before everything is selected, as the selection can only
      // cover orders already listed, and the validation works on that selection.
      tela.btnAplicarClick();
      tela.mnuSelecTodosClick();
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      // One call handles all 1,000 orders, so the time includes the log as well as the database
      // work.
      tela.ValidarPedidosSelecionados();
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Validacao ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kPedidos, "pedidos/s");
      bench::RegistraComandos(state, QStringLiteral("Validacao ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kPedidos);
      // Counted while the clock is already stopped, and kept outside the block for the comparison
      // below.
      confirmados = bench::Conta(*dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNOTA = 'L'"));
      // Undoes the registration made with this dm, so that none is left over once dm is gone.
      RegistroDmNumeracao::Registra({});
    }
    // Anything short of the full count fails the run: with two orders refused the message reads
    // "confirmed: 998".
    if (confirmados != kPedidos) bench::Falha(state, QStringLiteral("confirmed: %1").arg(confirmados));
    dm.reset();
  }
}

// Unlike the validation, this side knows the partner and the orders beforehand and reads nothing
// but the release count. Its statements are passed as text with named parameters on each call.
void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoValidacao>(engine, *dm);
    QTemporaryDir pasta;
    // The clock starts before the log is opened and stops after the block has closed it, so the
    // file's whole cost is in the rate.
    const auto inicio = std::chrono::steady_clock::now();
    {
      QFile f(pasta.filePath(QStringLiteral("validacao.txt")));
      f.open(QIODevice::WriteOnly | QIODevice::Text);
      // Declared after the file and so destroyed before it: the stream writes out its buffer while
      // the file is still open.
      QTextStream s(&f);
      for (qint64 n = 1; n <= kPedidos; ++n) {
        const db::TransactionTicket t = dm->dba.StartTransaction();
        const qint64 pendentes =
            dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE NUCHAVE = :N"),
                                {{QStringLiteral("N"), {n, db::FieldType::Integer}}})
                .toLongLong();
        // The fixture puts no rows in TSILIB, so the orders are expected to take this branch: one
        // count and two updates in each transaction.
        if (pendentes == 0) {
          dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = :N"),
                          {{QStringLiteral("N"), {n, db::FieldType::Integer}}});
          dm->dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET STATUSNOTA = 'L' WHERE NUNOTA = :N"),
                          {{QStringLiteral("N"), {n, db::FieldType::Integer}}});
        }
        dm->dba.Commit(t);
        // Two lines per order, 2,000 in the whole log, written after the commit of that order.
        s << "Pedido: " << n << " Parceiro: 1-PARCEIRO Nro Único: " << n << "\n  Confirmado.\n";
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    bench::Registra(state, QStringLiteral("Escritas diretas ") + bench::NomeMotor(engine),
                    std::chrono::duration<double>(fim - inicio).count(), kPedidos, "pedidos/s");
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The validation comes first and the plain writes second; each label is the text its function
  // registers in front of the engine name.
  return bench::ExecutaComparacao(argc, argv, {"BM_Validacao", &BM_Validacao, "Validacao", "validation with log"},
                                  {"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas diretas", "plain writes"},
                                  "orders/s");
}
