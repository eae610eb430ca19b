// Orders per second sent to the warehouse: one load order of kPedidos
// confirmed orders of kItens items each, sent from the selection as one
// separation at a dock (every check before the send, the dock checked and
// reserved, each order locked and read again, its separation links and
// items written, its items' warehouse quantity raised, one commit); beside a
// plain loop writing the same rows on statements prepared once.
//
//   ./dv_bench_wms_envio   (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>
#include <cstdio>

#include "base/DmTSI.h"
#include "base/servicos/IFrmDadosRecExp.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "platform/ui/Dialogs.h"

namespace {

// BENCHN gets this many numbers and the products are drawn from it by I <= kItens, so kItens must
// not exceed kPedidos.
constexpr int kPedidos = 200;
constexpr int kItens = 3;

// The dock the bench chooses: exit dock 3.
class DocaBench : public TfrmDadosRecExp {
 public:
  using TfrmDadosRecExp::TfrmDadosRecExp;
  // Answers in place of the user, ignoring what it is asked to show: it fills in the dock and the
  // date and returns true for accepted. The dock must be one the fixture inserts; the date is the
  // day after the orders' own.
  bool Exibe(const QString&, bool, bool, bool, int, qint64, const QString&) override {
    CodDoca = 3;
    Data = os::EncodeDate(2026, 12, 2);
    return true;
  }
};

// A fresh database: company 1 in the warehouse, the order TOP 40 that
// leaves it, kItens warehouse products, exit dock 3, and kPedidos confirmed
// orders (NUNOTA 1 to kPedidos) of load order 9, item i of product i.
class BancoEnvio {
 public:
  BancoEnvio(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_wms")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kPedidos);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    // Deleting first lets the insert succeed whether or not the new database came with company 1,
    // and leaves one row for it, with UTILIZAWMS set.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = 1"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, UTILIZAWMS) VALUES (1, 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, UTILIZAWMS, "
                             "TIPATUALWMS) VALUES (40, :DH, 'P', 'PEDIDO', 'S', 'S', 'B')"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, "
                             "TEMICMS, TEMISS, TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, "
                             "PROMOCAO, CODVOL, REFERENCIA) SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', "
                             "'N', 'N', 'S', 'N', 'N', 'UN', '789' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    // The dock on the next line points to this address. The plain loop writes the same pair, dock
    // 3 and address 103, as constants.
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEND (CODEND, ENDERECO, EXPEDICAO) VALUES (103, '01.S1', 'N')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWDCA (CODDOCA, DESCRICAO, CODEND, TIPDOCA) VALUES (3, 'SAIDA', 103, 'S')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, DTNEG, PENDENTE, VLRNOTA, ORDEMCARGA) SELECT I, 1, 40, :DH, 'P', 'L', I, 0, :DT, "
                             "'S', 0, 9 FROM BENCHN"),
              dh);
    // Crossing the numbers with themselves, cut to three products, gives 200 * 3 = 600 items. Each
    // asks for 4 units, the quantity Confere later looks for.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT N.I, P.I, 1, "
                             "P.I, 0, ' ', 4, 1, 4, 'R', 'L', 0, 'N', 'S' FROM BENCHN N, BENCHN P WHERE P.I <= %1")
                  .arg(kItens));
    // Done after the last insert and before any timing, so the planner knows the loaded sizes.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Shared by both sides: an empty string means success, otherwise one word tells which of the three
// tables is wrong, the first mismatch winning.
QString Confere(TDmTSI& dm) {
  if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGWSXN")) != kPedidos) return QStringLiteral("links");
  // Filtering on the quantity checks number and value at once: a missing item and an item sent
  // with another quantity both leave the count below 600.
  if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGWITE WHERE QTDWMS = 4")) != kPedidos * kItens)
    return QStringLiteral("items");
  // This also shows that each order item was raised exactly once; a second raise would make it 8
  // and drop it from the count.
  if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE QTDWMS = 4")) != kPedidos * kItens)
    return QStringLiteral("order items");
  return {};
}

// The list is the NUNOTA values 1 to 200, as the fixture takes them from BENCHN.
QList<qint64> Pedidos() {
  QList<qint64> l;
  for (qint64 n = 1; n <= kPedidos; ++n) l << n;
  return l;
}

void BM_EnviaOrdemDeCarga(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoEnvio>(engine, *dm);
    QString erro;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      RegistraDmNumeracaoMotor(*dm);
      // Must be in place before the send, which asks for the dock through this registry; the
      // function makes a new DocaBench each time it is called.
      RegistroFrmDadosRecExp::Registra([] { return new DocaBench(nullptr); });
      TdmWMSArmazem wms(*dm);
      // Reads the settings after the fixture is written and before the clock and the statement
      // counter start, so this is not charged to the orders.
      wms.CarregaParametros();
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      try {
        // The whole selection goes in a single call, so the rate is the time of one large send
        // divided over 200 orders, not that of 200 separate sends.
        wms.EnviaSelecaoExpedicao(Pedidos(), QStringLiteral("P"));
      } catch (const std::exception& e) {
        // The text is kept rather than reported at once, so that the registrations below are still
        // cleared and the database objects of the block are released first.
        erro = QString::fromUtf8(e.what());
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Envio ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kPedidos, "pedidos/s");
      bench::RegistraComandos(state, QStringLiteral("Envio ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kPedidos);
      // After an exception the tables are not checked, since the reason for the failure is already
      // known.
      if (erro.isEmpty()) erro = Confere(*dm);
      // Both registrations outlive this block unless emptied, and the numbering one was made with
      // the dm about to be destroyed.
      RegistroFrmDadosRecExp::Registra({});
      RegistroDmNumeracao::Registra({});
    }
    if (!erro.isEmpty()) bench::Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

// Leaves the same links, items and raised quantities as the send, and is held to the same Confere,
// but checks and locks nothing on the way.
void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoEnvio>(engine, *dm);
    {
      QSqlDatabase& h = dm->dba.Handle();
      QSqlQuery sep(h), sxn(h), ite(h), qtd(h);
      // The separation number is fixed at 1 here and in the two inserts below, which works because
      // each iteration starts from a new database.
      sep.prepare(QStringLiteral("INSERT INTO TGWSEP (NUSEPARACAO, CODDOCA, CODENDDOCA, SITUACAO, NUMNOTA) VALUES (1, 3, "
                                 "103, 0, 0)"));
      sxn.prepare(QStringLiteral("INSERT INTO TGWSXN (NUSEPARACAO, NUNOTA, STATUSNOTA) VALUES (1, ?, 'N')"));
      // The placeholders are SEQUENCIA, NUNOTA and SEQNOTA, in that order; the item number i is
      // bound to the first and the third.
      ite.prepare(QStringLiteral("INSERT INTO TGWITE (NUSEPARACAO, SEQUENCIA, NUNOTA, SEQNOTA, SEQWMS, QTDWMS) VALUES "
                                 "(1, ?, ?, ?, 1, 4)"));
      // The fixture does not set QTDWMS, and NULL + 4 would stay NULL in SQL; COALESCE makes the
      // first raise come out as 4.
      qtd.prepare(QStringLiteral("UPDATE TGFITE SET QTDWMS = COALESCE(QTDWMS, 0) + 4 WHERE NUNOTA = ? AND SEQUENCIA = ?"));
      const auto inicio = std::chrono::steady_clock::now();
      {
        // One transaction spans all the orders, to match the single commit of the send; a commit
        // per order would make this side pay for 200. The extra block ends it before the clock is
        // read.
        db::Transaction t(dm->dba);
        sep.exec();
        // With the separation above, this makes 1 + 200 + 600 + 600 = 1,401 statements.
        for (int n = 1; n <= kPedidos; ++n) {
          sxn.bindValue(0, n);
          sxn.exec();
          for (int i = 1; i <= kItens; ++i) {
            ite.bindValue(0, i);
            ite.bindValue(1, n);
            ite.bindValue(2, i);
            ite.exec();
            // The update must name the item just linked, so it binds the order first and the
            // sequence second, the reverse of the first two values of the insert before it.
            qtd.bindValue(0, n);
            qtd.bindValue(1, i);
            qtd.exec();
          }
        }
        t.Commit();
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Escritas ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kPedidos, "pedidos/s");
    }
    // Checked outside the timed span, once the queries are gone and before the database is
    // released.
    const QString erro = Confere(*dm);
    if (!erro.isEmpty()) bench::Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Both descriptions are used twice, to run the sides and to look up their rates, so they have to
  // live until the end of main.
  const bench::LadoBench envio{"BM_EnviaOrdemDeCarga", &BM_EnviaOrdemDeCarga, "Envio", "sent to the warehouse"};
  const bench::LadoBench diretas{"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas", "plain writes"};
  const auto motores = bench::ExecutaLados(argc, argv, {&envio, &diretas});
  // With no engines returned there is nothing to compare, so the program ends here with an error
  // status.
  if (!motores) return 1;
  for (db::Engine e : *motores) {
    const double a = bench::TaxaLado(envio, e), b = bench::TaxaLado(diretas, e);
    // Prints only when both sides have a rate for this engine, which also rules out a division by
    // zero. At 100 orders/s against 400 the ratio is 0.250, meaning the full send runs at a
    // quarter of the speed of the bare writes.
    if (a > 0 && b > 0)
      std::printf("%s: %s %.1f orders/s, plain writes %.1f orders/s, ratio %.3f\n", bench::NomeMotor(e), envio.rotulo,
                  a, b, a / b);
  }
  bench::ImprimeComandos();
  return 0;
}
