// The price lookup of an item (`BuscaPreco`) as "Recomputing all items" runs
// it: 500 products chosen one after the other on a new item of a sale in
// the products tab (the product's fill, the price table of the seller by
// price-table rule 1 with prices by local, the negotiation type's discount
// policy and the total), beside the plain STP_OBTEM_PRECO3 call it wraps for
// the same products: items per second.
//
//   ./dv_bench_precoitem   (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <QElapsedTimer>

#include "bench/NotaBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {

constexpr int kProdutos = 500;

// A sale of company 1 to partner 50 by seller 7, whose table 7 prices every
// product at local 0.
void PreparaVenda(db::Connection& c, db::Engine engine) {
  bench::PreparaNota(
      c, engine,
      {.produtos = kProdutos,
       .tipoVenda = true,
       .parceiro = true,
       .produto = {{QStringLiteral("DECVLR"), QStringLiteral("2")}, {QStringLiteral("DECQTD"), QStringLiteral("2")}},
       .top = {{QStringLiteral("CALCICMS"), QStringLiteral("'C'")},
               {QStringLiteral("USARPRECOCUSTO"), QStringLiteral("'T'")}},
       .cabecalho = {{QStringLiteral("CODVEND"), QStringLiteral("7")},
                     {QStringLiteral("CODTIPVENDA"), QStringLiteral("1")},
                     {QStringLiteral("DHTIPVENDA"), QStringLiteral(":DH")}},
       .ajustes = [](db::Connection& c) {
         bench::TabelaPrecos(c, 7);
         // Prices by local; the products are not kept by local, so the price
         // is looked up when the product is chosen.
         c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('PRECOPORLOC', 0, 'S')"));
         c.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, LOGICO) VALUES ('UTILIZALOCAL', 0, 'S')"));
         c.ExecSQL(QStringLiteral("UPDATE TGFPRO SET USALOCAL = 'N'"));
       }});
}

void Regra(TDmTSI& dm) {
  dm.ChavesDV.RegraTabela = 1;
  dm.ChavesDV.RegraTabelaSql = QStringLiteral("SELECT DISTINCT CODTAB FROM TGFTAB WHERE CODTAB = :CODVEND");
}

// Each product chosen on a new item of the tab, its price looked up, the
// item cancelled.
void BM_BuscaPreco(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_bpr"));
  PreparaVenda(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  Regra(dm);
  bench::AbaNota nota(dm, QLatin1Char('V'), true);
  TfrmNotaItensGrade& aba = nota.Aba();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    double soma = 0;
    try {
      db::DataSet& ds = *aba.dsetSingle;
      for (int p = 1; p <= kProdutos; ++p) {
        ds.Append();
        ds.FieldByName(QStringLiteral("CODPROD")).SetValue(p);
        soma += ds.FieldByName(QStringLiteral("VLRUNIT")).AsFloat();
        ds.Cancel();
      }
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
    if (soma <= 0) {
      bench::Falha(state, QStringLiteral("no price found"));
      return;
    }
    bench::Registra(state, QStringLiteral("BuscaPreco %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kProdutos, "itens/s");
  }
}

// The peer: the stored routine alone for the same products.
void BM_Rotina(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_bpq"));
  PreparaVenda(dm.dba, engine);
  TDmEstComercial est(dm);  // registers the price routines
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    double soma = 0;
    for (int p = 1; p <= kProdutos; ++p) {
      db::StoredProc stp(nullptr, &dm.dba);
      stp.StoredProcName = QStringLiteral("STP_OBTEM_PRECO3");
      stp.Params.CreateParam(QStringLiteral("P_DTVIGOR"), db::FieldType::DateTime)
          .SetAsDateTime(os::EncodeDate(2026, 12, 1));
      stp.Params.CreateParam(QStringLiteral("P_NUTAB"), db::FieldType::Integer).SetAsInteger(5);
      stp.Params.CreateParam(QStringLiteral("P_CODPROD"), db::FieldType::Integer).SetAsInteger(p);
      stp.Params.CreateParam(QStringLiteral("P_CODLOCAL"), db::FieldType::Integer).SetAsInteger(0);
      stp.Params.CreateParam(QStringLiteral("P_CONTROLE"), db::FieldType::String).SetAsString(QStringLiteral(" "));
      stp.Params.CreateParam(QStringLiteral("P_PRECO"), db::FieldType::Float, db::ParamDirection::Output);
      stp.ExecProc();
      soma += stp.ParamByName(QStringLiteral("P_PRECO")).AsFloat();
    }
    if (soma <= 0) {
      bench::Falha(state, QStringLiteral("no price found"));
      return;
    }
    bench::Registra(state, QStringLiteral("STP_OBTEM_PRECO3 %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kProdutos, "itens/s");
  }
}

const bench::LadoBench kBusca{"BM_BuscaPreco", BM_BuscaPreco, "BuscaPreco", "price lookup of an item"};
const bench::LadoBench kRotina{"BM_Rotina", BM_Rotina, "STP_OBTEM_PRECO3", "plain routine call"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kBusca, kRotina, "items/s"); }
