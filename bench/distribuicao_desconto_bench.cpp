// The header's "% Desconto" spread over the items of a sale of 2,000 items
// ("Distribuir Desconto entre os Produtos" of the note header, through the
// products tab's walk: each item's percentage and discount recomputed, its
// taxes cleared and recomputed and the item stored, in one unit of work;
// then the header's discount cleared and its totals recomputed). Beside it,
// the plain loop a programmer would write for the same result: one query of
// the items, one prepared UPDATE of percentage and discount per item, one
// commit. Items per second.
//
//   ./dv_bench_distribuicao_desconto   (PostgreSQL as well when DV_TEST_PG
//                                       names a server: tools/pgtest start)
#include <QDateTime>
#include <QElapsedTimer>

#include "bench/BancoBench.h"
#include "commercial/noteheader/frmResumo.h"
#include "commercial/notes/dmNumeracao.h"
#include "commercial/pricing/dmEstComercial.h"
#include "commercial/pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

void RegistraNotaItens();

namespace {

constexpr int kItens = 2000;

// Sale 500 of company 1 to partner 50: item I of product I, two units at
// 10.00 with no discount of its own; 5 % on the header.
void PreparaVenda(db::Connection& c, db::Engine engine) {
  bench::CriaTabelaNumeros(c, engine, kItens);
  const QList<QPair<QString, db::BoundValue>> dh{
      {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
      {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, USOPROD, ATIVO, TIPCONTEST, TIPLANCNOTA, CODVOL, DECVLR, "
      "DECQTD, DESCMAX) SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 0, 'R', 'S', 'N', 'Q', 'UN', 2, 2, 100 FROM BENCHN"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, CALCICMS, ATUALFIN) "
                           "VALUES (10, :DH, 'V', 'VENDA', 'S', 'A', 0)"),
            {dh.first()});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG, CLIENTE, ATIVO) VALUES (50, 'CLIENTE', 0, 'S', 'S')"));
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                           "CODPARC, DTNEG, PENDENTE, VLRNOTA, PERCDESC, CODNAT, CODCENCUS) "
                           "VALUES (500, 1, 10, :DH, 'V', 'A', 0, 50, :DT, 'S', 40000, 5, 1, 1)"),
            dh);
  c.ExecSQL(QStringLiteral(
      "INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, VLRUNIT, VLRTOT, "
      "USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PERCDESC, VLRDESC) "
      "SELECT 500, I, 1, I, 0, ' ', 'UN', 2, 10, 20, 'R', 'A', 0, 'N', 0, 0 FROM BENCHN"));
  if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
}

// Each run starts from items without discount and 5 % on the header.
void Reinicia(db::Connection& c) {
  c.ExecSQL(QStringLiteral("UPDATE TGFITE SET PERCDESC = 0, VLRDESC = 0 WHERE NUNOTA = 500"));
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 5 WHERE NUNOTA = 500"));
}

double SomaDescontos(db::Connection& c) {
  return c.SelectValue(QStringLiteral("SELECT SUM(VLRDESC) FROM TGFITE WHERE NUNOTA = 500")).toDouble();
}

void BM_DistribuiDesconto(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_dsd"));
  PreparaVenda(dm.dba, engine);
  TDmEstComercial est(dm);
  CarregarParamComerciais(true);
  RegistraDmNumeracaoMotor(dm);
  RegistraNotaItens();
  ui::ScopedScript roteiro;
  TfrmResumo resumo(nullptr, QLatin1Char('V'));
  resumo.SetPodeIncluir(true);
  resumo.SetPodeAlterar(true);
  for (auto _ : state) {
    Reinicia(dm.dba);
    resumo.AbrirNota(500, QLatin1Char('V'));
    QElapsedTimer t;
    t.start();
    try {
      resumo.popDistribuiDescontoentreosProdutosClick();
    } catch (const Exception& e) {
      bench::Falha(state, e.Message());
      return;
    }
    const double segundos = t.nsecsElapsed() / 1e9;
    if (SomaDescontos(dm.dba) < kItens * 0.99) {
      bench::Falha(state, QStringLiteral("discount not spread"));
      return;
    }
    bench::Registra(state, QStringLiteral("DistribuiDesconto %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    segundos, kItens, "itens/s");
  }
  RegistroDmNumeracao::Registra({});
}

// The peer: the items in one query, one prepared UPDATE of percentage and
// discount per item, the header's percentage cleared, one commit.
void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  TDmTSI dm;
  bench::BancoTemporario banco(engine, dm, QStringLiteral("bench_dsl"));
  PreparaVenda(dm.dba, engine);
  for (auto _ : state) {
    Reinicia(dm.dba);
    QElapsedTimer t;
    t.start();
    db::Transaction tr(dm.dba);
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT SEQUENCIA, PERCDESC, VLRTOT FROM TGFITE WHERE NUNOTA = 500 ORDER BY SEQUENCIA")};
    q.Open();
    for (; !q.Eof(); q.Next()) {
      num::Decimal perc = num::Dec(q.FieldByName(QStringLiteral("PERCDESC")).AsFloat()) + num::Decimal::Inteiro(5);
      if (perc > num::Decimal::Inteiro(100)) perc = num::Decimal::Inteiro(100);
      const num::Decimal desc = num::Dec(q.FieldByName(QStringLiteral("VLRTOT")).AsFloat()).Percentual(perc).Arredonda(2);
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET PERCDESC = :P, VLRDESC = :D WHERE NUNOTA = 500 AND SEQUENCIA = :S"),
                     {{QStringLiteral("P"), db::BoundValue{perc.Valor()}},
                      {QStringLiteral("D"), db::BoundValue{desc.Valor()}},
                      {QStringLiteral("S"), db::BoundValue{q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger()}}});
    }
    q.Close();
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 0, VLRDESCTOT = 0 WHERE NUNOTA = 500"));
    tr.Commit();
    bench::Registra(state, QStringLiteral("Laço simples %1").arg(QLatin1String(bench::NomeMotor(engine))),
                    t.nsecsElapsed() / 1e9, kItens, "itens/s");
  }
}

const bench::LadoBench kDistribui{"BM_DistribuiDesconto", BM_DistribuiDesconto, "DistribuiDesconto",
                                  "header discount spread over the items"};
const bench::LadoBench kLaco{"BM_LacoSimples", BM_LacoSimples, "plain loop", "one query, one UPDATE per item"};

}  // namespace

int main(int argc, char** argv) { return bench::ExecutaComparacao(argc, argv, kDistribui, kLaco, "items/s"); }
