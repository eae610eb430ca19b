// NF-e lots from the sales hub over confirmed NF-e notes (1,000 and 10,000
// on SQLite, 1,000 and 3,000 on PostgreSQL; DV_BENCH_TAMANHOS and
// DV_BENCH_TAMANHOS_PG change them): the hub
// opened, and lot after lot generated over the rows not yet taken (50 notes
// each, every note read, locked, claimed and handed to the NF-e module in
// the lot's transaction) until every note is in a lot. The module is the
// real one, against the simulated NF-e server: each note checked, keyed,
// its document written, validated and signed, the lot sent and received.
// The peer claims the same notes with one plain UPDATE per lot of 50 bound
// numbers.
//
//   ./dv_bench_lotenfe     (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/conversoes.h"
#include "base/servicos/IDmNFE.h"
#include "bench/BancoBench.h"
#include "commercial/central/frmSelecao.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/devices/ServidorNFeSimulado.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// Compares two ways of putting confirmed notes into lots of kLote. Each iteration builds a
// BancoBench, which holds the database and the simulated server, and starts the stopwatch only
// afterwards. BM_Lotes drives the sales hub through its click handlers, as a user would;
// BM_UpdateSimples writes the lot numbers straight into TGFCAB. Both end by asking SemLote whether
// a note was left over. The sizes must be multiples of kLote: with 1,020 notes the hub's last lot
// could hold only 20, and the check for 50 would stop the run.
constexpr int kLote = 50;

// The test data and the server it points at, kept together so that both last as long as the run.
// It uses the TDmTSI it is given and must be destroyed before it.
class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm, int notas) : base_(engine, dm, QStringLiteral("bench_lotenfe")) {
    bench::CriaTabelaNumeros(dm.dba, engine, notas);
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    // Operation 30 is found by code and date: DHALTER here and DHTIPOPER in the notes get the same
    // bound value. Model 55 is the NF-e.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, "
                                  "ATUALFIN, NFE, CODMODDOC) VALUES (30, :DH, 'V', 'VENDA NF-E', 'S', 'N', 0, 'N', 55)"),
                   {{QStringLiteral("DH"), dh}});
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401"));
    // The issuer, the partner and the product the documents name.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF, CODMUNFIS) VALUES (10, 'PORTO ALEGRE', 43, "
                                  "4314902)"));
    // Street 100, district 5 and city 10 are shared by the issuer and the partner below, so these
    // rows have to keep their codes.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIEND (CODEND, NOMEEND, TIPO) VALUES (100, 'DA PRAIA', 'R')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIBAI (CODBAI, NOMEBAI) VALUES (5, 'CENTRO')"));
    // An update, not an insert: the row of company 1 must already be in the new database.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', RAZAOSOCIAL = 'ALFA LTDA', INSCESTAD = "
                                  "'0961234567', CODEND = 100, NUMEND = '10', CODBAI = 5, CODCID = 10, CEP = "
                                  "'90010000', CODREGTRIB = 3 WHERE CODEMP = 1"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, "
                                  "IDENTINSCESTAD, CODEND, NUMEND, CODBAI, CODCID, CEP, CLASSIFICMS, ATIVO) VALUES (7, "
                                  "'BETA', 'BETA SA', 'J', '33444555000170', '0960000001', 100, '5', 5, 10, '90010001', "
                                  "'C', 'S')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, NCM, ORIGPROD, USOPROD, ATIVO) "
                                  "VALUES (1, 'CANETA', 'UN', '96081000', '0', 'R', 'S')"));
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (5102, 'VENDA')"));
    // NULOTENFE is not filled, which is what marks a note as free for SemLote. The totals agree
    // with the single item inserted next: 10 units at 1.50 make 15, and ICMS of 17 % on that is
    // 2.55.
    dm.dba.ExecSQL(QStringLiteral(
                       "INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, CODPARC, "
                       "DTNEG, DTMOV, PENDENTE, VLRNOTA, CODTIPVENDA, SERIENOTA, TPEMISNFE, BASEICMS, VLRICMS) "
                       "SELECT I, 1, 30, :DH, 'V', 'L', I, 7, :DT, :DT2, 'N', 15, 0, '1', 1, 15, 2.55 FROM BENCHN"),
                   {{QStringLiteral("DH"), dh},
                    {QStringLiteral("DT"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}},
                    {QStringLiteral("DT2"), db::BoundValue{QDate(2026, 12, 1), db::FieldType::Date}}});
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, "
                                  "QTDNEG, VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, PRODUTONFE, "
                                  "CODVOL, CODCFO, CODTRIB, CSTIPI, ALIQICMS) SELECT I, 1, 1, 1, 0, ' ', 10, 1.5, 15, "
                                  "'R', 'L', 0, 'N', '1', 'UN', 5102, 0, -1, 17 FROM BENCHN"));
    // Each text fills the seven columns from CODIMP to CST, in that order, so every note gets
    // three tax rows. The amounts follow from the base of 15: 17 % is 2.55, 1.65 % is 0.25 after
    // rounding and 7.6 % is 1.14.
    for (const char* din : {"1, 1, 15, 15, 17, 2.55, NULL", "6, 1, 15, 15, 1.65, 0.25, 1", "7, 1, 15, 15, 7.6, 1.14, 1"})
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, ALIQUOTA, "
                                    "VALOR, CST, DIGITADO) SELECT I, 1, %1, 'N' FROM BENCHN")
                         .arg(QLatin1String(din)));
    // The server's port is known only at run time, so the parameter is written here and not as
    // fixed data. It relies on the IPSERVNFE row being there already.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = :S WHERE CHAVE = 'IPSERVNFE'"),
                   {{QStringLiteral("S"), {QStringLiteral("127.0.0.1:%1").arg(servidor.Porta()), db::FieldType::String}}});
    if (engine == db::Engine::PostgreSQL) dm.dba.ExecSQL(QStringLiteral("ANALYZE TGFCAB"));
    dm.dba.Catalog().Invalidate();
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, INTEIRO) VALUES ('NRODIASNOTA', 0, 3650)"));
  }

 private:
  bench::BancoTemporario base_;

 public:
  // As a member it is constructed before the constructor's body runs, which needs its port.
  // Declared after base_, it is also destroyed before the database.
  devices::TServidorNFeSimulado servidor;
};

// Counts over the whole table, so zero proves that every note of the run got a lot number,
// whichever way it was written.
qint64 SemLote(TDmTSI& dm) {
  return dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NULOTENFE IS NULL")).toLongLong();
}

void BM_Lotes(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    const int notas = bench::Tamanho(state);
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    dm->CarregaChavesDV();
    // Set after the keys are loaded, so that the load cannot overwrite it.
    dm->ChavesDV.Modulos.NFe = true;
    RegistraDmNumeracaoMotor(*dm);
    // Removes an NF-e module left from before, so that this run does not work with one made for an
    // earlier database; deleting a null pointer does nothing.
    delete dmNFE.data();
    RegistraDmNFEFiscal();
    const quint64 antes = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    {
      // The hub is opened inside the timed span: building it, applying the filter and sorting the
      // grid count towards the notes per second.
      TfrmSelecao hub(nullptr, QLatin1Char('V'));
      // The option is set first and its handler called afterwards, since no real click does both.
      hub.popVerProdutos->setChecked(false);
      hub.popVerProdutosClick();
      hub.btnAplicarClick();
      // The rows are marked by position below, so the grid is put in note order before the first
      // lot.
      hub.griSelTitleButtonClick(QStringLiteral("NUNOTA"));
      // The user marks the next 50 rows each time.
      for (int inicioLote = 0; inicioLote < notas; inicioLote += kLote) {
        // The positions run on from lot to lot: the first takes rows 0 to 49, the second 50 to 99.
        // This needs the rows already taken to stay in the grid at their places.
        for (int l = inicioLote; l < inicioLote + kLote; ++l) hub.MarcaLinha(l);
        hub.popGerarLoteNFeClick();
        // Leaves only the loop over the lots; the checks and the clean-up after it still run.
        if (hub.NotasUltimoLote.size() != kLote) {
          state.SkipWithError("unexpected lot");
          break;
        }
      }
    }
    cronometro.Para();
    if (SemLote(*dm) != 0) state.SkipWithError("notes left out");
    // A lot number alone does not show that the lot was sent, so the notes with the status for
    // received are counted as well.
    const qint64 enviadas =
        dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE STATUSNFE = 'E'")).toLongLong();
    if (enviadas != notas) state.SkipWithError("notes not received by the server");
    bench::RegistraTamanho(state, "Lotes NF-e", engine, cronometro, notas, "notas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Lotes NF-e", engine, notas), dm->dba.StatementCount() - antes,
                            notas);
    // Deleted while this iteration's database and server still exist; both go at the closing
    // brace.
    delete dmNFE.data();
  }
}

// Starts from the same data as BM_Lotes but needs neither the hub nor the NF-e module. Reading the
// note numbers is timed too, as the hub also has to fetch its rows.
void BM_UpdateSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    const int notas = bench::Tamanho(state);
    auto banco = std::make_unique<BancoBench>(engine, *dm, notas);
    bench::Cronometro cronometro;
    {
      db::Query q(nullptr, &dm->dba);
      q.SQL = {QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE TIPMOV = 'V' ORDER BY NUNOTA")};
      q.Open();
      for (int i = 0; i < q.ModelRowCount(); i += kLote) {
        QStringList nomes;
        // Lots are numbered from 1: the notes from position 100 on get lot 100 / 50 + 1 = 3.
        conv::Binds b{{QStringLiteral("L"), conv::Int(i / kLote + 1)}};
        // The second condition lets the last lot be shorter, so this side also copes with a size
        // that is no multiple of 50. The names start again at :N0 in each lot, and the text and
        // the bound values must use the same ones.
        for (int k = i; k < i + kLote && k < q.ModelRowCount(); ++k) {
          nomes << QStringLiteral(":N%1").arg(k - i);
          b.append({QStringLiteral("N%1").arg(k - i), conv::Int(q.ValueAt(k, 0).toLongLong())});
        }
        // One transaction per lot, as on the hub's side, so that both pay for the same number of
        // lot commits.
        db::Transaction t(dm->dba);
        dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NULOTENFE = :L WHERE NUNOTA IN (") + nomes.join(QLatin1Char(',')) +
                            QStringLiteral(")"),
                        b);
        t.Commit();
      }
    }
    cronometro.Para();
    if (SemLote(*dm) != 0) state.SkipWithError("notes left out");
    bench::RegistraTamanho(state, "UPDATE simples", engine, cronometro, notas, "notas/s");
  }
}

}  // namespace

// The sizes make 20 and 200 lots on SQLite, 20 and 60 on PostgreSQL.
int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(
      argc, argv, {"BM_Lotes", &BM_Lotes, "Lotes NF-e", "hub lots of 50, claimed"},
      {"BM_UpdateSimples", &BM_UpdateSimples, "UPDATE simples", "one UPDATE per lot"}, "notes/s", {1000, 10000},
      {1000, 3000});
}
