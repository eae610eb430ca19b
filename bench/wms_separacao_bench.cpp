// Orders per second through the separation of a load order: kPedidos
// confirmed orders of kItens products each sent as one separation (as in
// dv_bench_wms_envio), whose task is then planned and written (each product
// taken from its picking address, which a corrective replenishment from
// storage fills up to its maximum plus what the separation takes; the stock
// rows locked, the items, the replenishment tasks, their dependencies and
// the pending stock written, the consistency check, one commit).
//
//   ./dv_bench_wms_separacao   (PostgreSQL as well when DV_TEST_PG names a
//                               server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "base/DmTSI.h"
#include "base/servicos/IFrmDadosRecExp.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSSeparacao.h"
#include "platform/ui/Dialogs.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"

namespace {

// The seeding and Confere both build on these counts: each order asks 4 of a product, so 200
// orders take 800 of it against the 2,100 seeded (100 in picking, 2,000 in storage). Above 525
// orders the seeded stock would no longer cover the demand.
constexpr int kPedidos = 200;
constexpr int kItens = 3;

// Stands in for the dialog that asks for dock and date, so that the run needs no user. It answers
// with dock 3, the CODDOCA that BancoSeparacao inserts, and reports the dialog as confirmed.
class DocaBench : public TfrmDadosRecExp {
 public:
  using TfrmDadosRecExp::TfrmDadosRecExp;
  bool Exibe(const QString&, bool, bool, bool, int, qint64, const QString&) override {
    CodDoca = 3;
    Data = os::EncodeDate(2026, 12, 2);
    return true;
  }
};

// A fresh database: company 1 in the warehouse (root 01), the order TOP 40,
// kItens products with a picking address each (maximum 200, holding 100)
// and a storage address each (holding 2,000), exit dock 3, and kPedidos
// confirmed orders of load order 9 asking 4 of every product; picking
// first with corrective replenishment.
class BancoSeparacao {
 public:
  // The rows go in from the parameters down to the order items, and base_ is built in the
  // initialiser list, before the body first uses dm.dba.
  BancoSeparacao(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_wms_sep")) {
    db::Connection& c = dm.dba;
    // The later inserts draw their rows from BENCHN: unfiltered for the orders, cut at kItens for
    // the products. kItens must therefore not exceed kPedidos, or fewer products than expected
    // would be seeded and Confere would fail.
    bench::CriaTabelaNumeros(c, engine, kPedidos);
    // DH is both the DHALTER of TOP 40 and the DHTIPOPER of the orders, so the orders point at
    // that very version of the TOP. The TOP insert has no :DT, hence dh.first() there.
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("UPDATE TSIPAR SET LOGICO = 'S' WHERE CHAVE IN ('PRIORPICKINGWMS', 'REABCORRECAOWMS')"));
    c.ExecSQL(QStringLiteral("DELETE FROM TGFEMP WHERE CODEMP = 1"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEMP (CODEMP, UTILIZAWMS, CODENDWMS) VALUES (1, 'S', 100)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, UTILIZAWMS, "
                             "TIPATUALWMS) VALUES (40, :DH, 'P', 'PEDIDO', 'S', 'S', 'B')"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, "
                             "TEMICMS, TEMISS, TEMIPIVENDA, TEMIPICOMPRA, USALOCAL, CONFERE, UTILIZAWMS, RECEITUARIO, "
                             "PROMOCAO, CODVOL, REFERENCIA) SELECT I, 'PRODUTO', 0, 'R', 'S', 'N', 'S', 'N', 'N', 'N', "
                             "'N', 'N', 'S', 'N', 'N', 'UN', '789' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEND (CODEND, ENDERECO, ANALITICO) VALUES (100, '01', 'N')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEND (CODEND, ENDERECO, EXPEDICAO) VALUES (103, '01.S1', 'N')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWDCA (CODDOCA, DESCRICAO, CODEND, TIPDOCA) VALUES (3, 'SAIDA', 103, 'S')"));
    // Address codes follow from the product code: product 2 is picked from 202 ('01.P2') and
    // stored at 302 ('01.A2'). The stock and maximum rows below repeat the same sums and must
    // change together with these.
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEND (CODEND, ENDERECO, PICKING, PROIBIRPRODUTO) SELECT 200 + I, '01.P' || "
                             "CAST(I AS VARCHAR(4)), 'S', 'N' FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEND (CODEND, ENDERECO) SELECT 300 + I, '01.A' || CAST(I AS VARCHAR(4)) FROM "
                             "BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEXP (CODEND, CODPROD, CODVOL, ESTMAX, ESTMAXVOLPAD) SELECT 200 + I, I, 'UN', "
                             "200, 200 FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEST (CODEMP, CODLOCAL, CODPROD, CONTROLE, CODEND, CODVOL, ESTOQUE, "
                             "ESTOQUEVOLPAD) SELECT 1, 0, I, ' ', 200 + I, 'UN', 100, 100 FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGWEST (CODEMP, CODLOCAL, CODPROD, CONTROLE, CODEND, CODVOL, ESTOQUE, "
                             "ESTOQUEVOLPAD) SELECT 1, 0, I, ' ', 300 + I, 'UN', 2000, 2000 FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "CODPARC, DTNEG, PENDENTE, VLRNOTA, ORDEMCARGA) SELECT I, 1, 40, :DH, 'P', 'L', I, 0, :DT, "
                             "'S', 0, 9 FROM BENCHN"),
              dh);
    // The cross join gives every order one item per product, 200 x 3 = 600 rows, with the product
    // code doubling as SEQUENCIA.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) SELECT N.I, P.I, 1, "
                             "P.I, 0, ' ', 4, 1, 4, 'R', 'L', 0, 'N', 'S' FROM BENCHN N, BENCHN P WHERE P.I <= %1")
                  .arg(kItens));
    // Refreshes the planner's statistics after the bulk inserts; otherwise PostgreSQL might plan
    // the timed queries on estimates made for empty tables.
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
  }

 private:
  bench::BancoTemporario base_;
};

// Names the first check that fails, or returns an empty text when the result is right. It runs
// after the clock has stopped.
QString Confere(TDmTSI& dm) {
  // Replenishment is expected per product, not per order: the 200 orders of the load share 3
  // tasks, and the dependency count below follows the same rule.
  if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGWTAR WHERE CODTAREFA = 15")) != kItens)
    return QStringLiteral("replenishments");
  if (bench::Conta(dm, QStringLiteral("SELECT SUM(QTDDEST) FROM TGWITT I JOIN TGWTAR T ON T.NUTAREFA = I.NUTAREFA WHERE "
                                      "T.CODTAREFA = 3")) != 4 * kPedidos * kItens)
    return QStringLiteral("separated quantity");
  if (bench::Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGWTDP")) != kItens) return QStringLiteral("dependencies");
  return {};
}

// The numbers 1 to kPedidos are the NUNOTA values that the constructor took from BENCHN.
QList<qint64> Pedidos() {
  QList<qint64> l;
  for (qint64 n = 1; n <= kPedidos; ++n) l << n;
  return l;
}

// Each iteration builds its own database, because a separation uses up the orders and stock it
// works on. Seeding and checking stay outside the interval between inicio and fim, from which the
// reported rate is worked out.
void BM_SeparaOrdemDeCarga(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoSeparacao>(engine, *dm);
    QString erro;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      RegistraDmNumeracaoMotor(*dm);
      RegistroFrmDadosRecExp::Registra([] { return new DocaBench(nullptr); });
      TdmWMSArmazem wms(*dm);
      wms.CarregaParametros();
      try {
        // Taken before the orders are sent, so the statement count covers sending, the lookup of
        // the separation number, planning and writing, spread over kPedidos.
        const quint64 comandos = dm->dba.StatementCount();
        const auto inicio = std::chrono::steady_clock::now();
        wms.EnviaSelecaoExpedicao(Pedidos(), QStringLiteral("P"));
        // The database is new and the whole selection goes out as one separation, so the highest
        // number is the one just made.
        const qint64 nuSep = bench::Conta(*dm, QStringLiteral("SELECT MAX(NUSEPARACAO) FROM TGWSEP"));
        {
          db::Transaction t(dm->dba);
          QString msg;
          // Planning can fail by its return value or by leaving a message; either one is raised,
          // so that an incomplete plan is never written and timed.
          if (!wms.Separacao().GeraTarefaSeparacao(msg, 3, nuSep, 0, 0) || !msg.isEmpty())
            throw Exception(QStringLiteral("not planned: ") + msg);
          wms.Separacao().GravaTarefaSeparacao(nuSep, 1, 9);
          t.Commit();
        }
        const auto fim = std::chrono::steady_clock::now();
        bench::Registra(state, QStringLiteral("Separacao ") + bench::NomeMotor(engine),
                        std::chrono::duration<double>(fim - inicio).count(), kPedidos, "pedidos/s");
        bench::RegistraComandos(state, QStringLiteral("Separacao ") + bench::NomeMotor(engine),
                                dm->dba.StatementCount() - comandos, kPedidos);
      } catch (const std::exception& e) {
        // The error is kept as text instead of leaving the loop, so that the registrations below
        // are still cleared and the database is still released.
        erro = QString::fromUtf8(e.what());
      }
      if (erro.isEmpty()) erro = Confere(*dm);
      // The factories registered above are replaced by empty ones, so nothing from this iteration
      // is still registered in the next.
      RegistroFrmDadosRecExp::Registra({});
      RegistroDmNumeracao::Registra({});
    }
    if (!erro.isEmpty()) bench::Falha(state, erro);
    // The database goes before the module it was built on, the reverse of their creation; est and
    // wms, which also refer to dm, ended with the block above.
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench separacao{"BM_SeparaOrdemDeCarga", &BM_SeparaOrdemDeCarga, "Separacao",
                                   "separated by the warehouse"};
  const auto motores = bench::ExecutaLados(argc, argv, {&separacao});
  // Without a result from the run there are no rates to print, and the exit code tells a calling
  // script so.
  if (!motores) return 1;
  for (db::Engine e : *motores)
    std::printf("%s: %s %.1f orders/s\n", bench::NomeMotor(e), separacao.rotulo, bench::TaxaLado(separacao, e));
  bench::ImprimeComandos();
  return 0;
}
