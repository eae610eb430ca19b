// The item listing of a note of 5,000 items ("Visualizar..." of the item
// grid: the items in landscape, with totals and the row count) rendered to
// the report engine's text dump, beside a plain query of the same rows
// writing one line per item: rows per second.
//
//   ./dv_bench_listagem_itens   (PostgreSQL as well when DV_TEST_PG names a
//                                server, as for the tests: tools/pgtest start)
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>

#include "base/TovQuery.h"
#include "base/report/dmRelatImpressao.h"
#include "bench/BancoBench.h"
#include "commercial/noteitems/frmNotaItensGrade.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"

namespace {

constexpr int kItens = 5000;
constexpr int kProdutos = 200;

// A sales order of company 1 with kItens items of kProdutos products.
void PreparaNota(db::Connection& c, db::Engine engine) {
  bench::CriaTabelaNumeros(c, engine, kItens);
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
      {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, TIPLANCNOTA, CODVOL) "
      "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 0, 'R', 'S', 'N', 'A', 'UN' FROM BENCHN WHERE I <= %1")
                .arg(kProdutos));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, CALCICMS) "
                           "VALUES (10, :DH, 'P', 'PEDIDO', 'S', 'C')"),
            {dh.first()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, DTNEG, PENDENTE, VLRNOTA) VALUES (500, 1, 10, :DH, 'P', 'A', 0, 0, :DT, 'S', 0)"),
            dh);
  c.ExecSQL(QStringLiteral(
                "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                "VLRUNIT, VLRTOT, VLRDESC, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PENDENTE) "
                "SELECT 500, I, 1, 1 + (I %% %1), 0, ' ', 'UN', 1 + (I %% 7), 2.5, (1 + (I %% 7)) * 2.5, 0, 'R', "
                "'A', 0, 'N', 'S' FROM BENCHN")
                .arg(kProdutos)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
}

// The tab set up once; each run lists its items to the text dump.
void BM_ListagemItens(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_lit"));
  PreparaNota(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  TTovQuery cab(nullptr, &dm.dba);
  cab.SQL = {QStringLiteral("SELECT * FROM TGFCAB WHERE NUNOTA = 500")};
  cab.Open();
  TTovQuery top(nullptr, &dm.dba);
  top.SQL = {QStringLiteral("SELECT * FROM TGFTOP WHERE CODTIPOPER = 10")};
  top.Open();
  QWidget pagina;
  TfrmNotaItensGrade aba(TfrmNotaItens::TTipoAba::Produtos, &pagina);
  aba.Cabecalho = &cab;
  aba.Anfitriao = &pagina;
  aba.Configura(QLatin1Char('P'), nullptr, false, false, false, false, &top);
  qint64 tamanho = 0;
  const auto antes = TdmRelatImpressao::ExibePreview;
  TdmRelatImpressao::ExibePreview = [&tamanho](rel::Relatorio& r) {
    rel::SaidaDespejo d;
    rel::Motor(r).Imprime(d);
    tamanho = d.resultado.size();
  };
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    try {
      aba.popVisualizarClick();
    } catch (const Exception& e) {
      TdmRelatImpressao::ExibePreview = antes;
      bench::Falha(state, e.Message());
      return;
    }
    if (tamanho == 0) {
      TdmRelatImpressao::ExibePreview = antes;
      bench::Falha(state, QStringLiteral("nothing listed"));
      return;
    }
    bench::Registra(state, QStringLiteral("listagem %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["bytes"] = static_cast<double>(tamanho);
  }
  TdmRelatImpressao::ExibePreview = antes;
}

// The peer: the same rows by a plain query, one text line per item.
void BM_ConsultaSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_liq"));
  PreparaNota(dm.dba, engine);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA > 0 ORDER BY SEQUENCIA")};
    q.Open();
    QString texto;
    int linhas = 0;
    for (; !q.Eof(); q.Next(), ++linhas) {
      QStringList campos;
      for (int c = 0; c < q.FieldCount(); ++c) campos << q.Fields(c).AsString();
      texto += campos.join(QLatin1Char(';')) + QLatin1Char('\n');
    }
    if (linhas != kItens) {
      bench::Falha(state, QStringLiteral("%1 rows in the query").arg(linhas));
      return;
    }
    bench::Registra(state, QStringLiteral("consulta %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "linhas/s");
    state.counters["bytes"] = static_cast<double>(texto.size());
  }
}

const bench::LadoBench kListagem{"BM_ListagemItens", BM_ListagemItens, "listagem", "item listing"};
const bench::LadoBench kConsulta{"BM_ConsultaSimples", BM_ConsultaSimples, "consulta", "plain query"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kListagem, kConsulta, "rows/s"); }
