// The NF-e document of 1,000 confirmed notes of 20 items each: every note
// loaded by the NF-e module and written (identification, parties, items
// and their taxes), with the statements each note costs. The peer reads
// the same items and tax rows with two plain queries per note and writes
// one det text per item.
//
//   ./dv_bench_nfe_xml     (PostgreSQL as well when DV_TEST_PG names a
//                           server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "bench/BancoBench.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "fiscal/nfe/dmNFEFiscal.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"

namespace {

// BENCHN is filled up to this number and also supplies the items and products, so kNotas must not
// fall below kItens.
constexpr int kNotas = 1000;
constexpr int kItens = 20;

class BancoBench {
 public:
  BancoBench(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_nfe_xml")) {
    bench::CriaTabelaNumeros(dm.dba, engine, kNotas);
    db::Connection& c = dm.dba;
    const db::BoundValue dh{QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime};
    const db::BoundValue dt{QDate(2026, 12, 1), db::FieldType::Date};
    // City 10 is used by both the company and partner 7 below, which places the two parties in the
    // same state.
    c.ExecSQL(QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF, CODMUNFIS) VALUES (10, 'PORTO ALEGRE', 43, "
                             "4314902)"));
    // Updates, not inserts: they count on company rows that are there before the seeding. Without
    // a WHERE they apply to every row of the table, and with no row they would change nothing and
    // raise no error.
    c.ExecSQL(QStringLiteral("UPDATE TSIEMP SET CGC = '11222333000181', INSCESTAD = '0961234567', CODCID = 10, "
                             "CODREGTRIB = 3"));
    c.ExecSQL(QStringLiteral("UPDATE TGFEMP SET NFE = '1', VERSAONFE = 401"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, CODCID, CODREG) "
                             "VALUES (7, 'BETA', 'BETA COMERCIO', 'J', '33444555000170', 10, 0)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, NFE, CODMODDOC, "
                             "ATUALLIVFIS, NATOPERSPED) VALUES (30, :DH, 'V', 'VENDA NF-E', 'S', 'N', 55, 'S', 'VENDA')"),
              {{QStringLiteral("DH"), dh}});
    // Products 1 to 20, one for each item sequence, because the items below use the same K.I for
    // SEQUENCIA and CODPROD.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, NCM, ORIGPROD, DECVLR, USOPROD, ATIVO) "
                             "SELECT I, 'PRODUTO ' || CAST(I AS VARCHAR(10)), 'UN', '96081000', '0', 2, 'R', 'S' "
                             "FROM BENCHN WHERE I <= %1")
                  .arg(kItens));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, TPEMISNFE, NUMALEATORIO, CHAVENFE) "
                             "SELECT I, 1, 30, :DH, 'V', 'L', I, '1', 7, :DT, 'N', 100, 1, 7, "
                             "'43261211222333000181550010000001231000000078' FROM BENCHN"),
              {{QStringLiteral("DH"), dh}, {QStringLiteral("DT"), dt}});
    // A cross join of BENCHN with itself: N gives the 1,000 notes and K, cut at 20, the items of
    // each, 20,000 rows in all. Each is 2 units at 5.25, total 10.50.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA, CODVOL, CODCFO, CODTRIB, "
                             "CSTIPI, ALIQICMS) SELECT N.I, K.I, 1, K.I, 0, ' ', 2, 5.25, 10.50, 'R', 'L', 0, 'N', "
                             "'UN', 5102, 0, -1, 17 FROM BENCHN N, BENCHN K WHERE K.I <= %1")
                  .arg(kItens));
    // One pass per tax, each adding a row to every item, so 60,000 rows in all. The amounts are
    // the rate on 10.50, rounded to cents: 17% is 1.785, stored as 1.79; 1.65% is 0.173, stored as
    // 0.17; 7.6% is 0.798, stored as 0.80. cst is pasted in as SQL text, which is how NULL arrives
    // as a real null and not as a string.
    for (const auto& [codImp, aliq, valor, cst] : {std::tuple{1, 17.0, 1.79, QStringLiteral("NULL")},
                                                   std::tuple{6, 1.65, 0.17, QStringLiteral("1")},
                                                   std::tuple{7, 7.6, 0.80, QStringLiteral("1")}})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFDIN (NUNOTA, SEQUENCIA, CODIMP, CODINC, BASE, BASERED, ALIQUOTA, VALOR, "
                               "CST, DIGITADO) SELECT NUNOTA, SEQUENCIA, %1, 1, 10.50, 10.50, %2, %3, %4, 'N' FROM TGFITE")
                    .arg(codImp)
                    .arg(aliq)
                    .arg(valor)
                    .arg(cst));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    c.Catalog().Invalidate();
  }

 private:
  bench::BancoTemporario base_;
};

void BM_Documentos(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    TDmEstComercial est(*dm);
    CarregarParamComerciais(true);
    // Tied to this pass's dm, so it is repeated for each new data module and replaced by an empty
    // registration at the end of the pass.
    RegistraDmNumeracaoMotor(*dm);
    qint64 tamanho = 0;
    // Read after the set-up above, so only the statements spent on the documents are shared out
    // over the notes.
    const quint64 antes = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    {
      // One module serves all the notes, so its construction and destruction are timed once and
      // spread over 1,000 documents.
      TdmNFEFiscal nfe(nullptr);
      for (int n = 1; n <= kNotas; ++n) {
        QString xml;
        // A note that cannot be loaded ends the run as failed. It leaves the loop with break and
        // not with return, so the registration at the end of the pass is still emptied.
        if (!nfe.CarregaNota(n)) {
          bench::Falha(state, QStringLiteral("note %1 not loaded").arg(n));
          break;
        }
        // xml is the output and is declared anew for each note, so no text carries over from the
        // one before.
        nfe.GeraXMLNFe(true, QString(), xml);
        tamanho += xml.size();
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    const QString nome = QStringLiteral("Documentos NF-e ") + bench::NomeMotor(engine);
    bench::Registra(state, nome, std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    bench::RegistraComandos(state, nome, dm->dba.StatementCount() - antes, kNotas);
    // The average length of a document in characters. The peer reports the same counter, which
    // shows how much text stands behind each side's rate.
    state.counters["caracteres/nota"] = static_cast<double>(tamanho) / kNotas;
    // Must come before dm is destroyed at the end of the pass: the numbering registered above was
    // made with it.
    RegistroDmNumeracao::Registra({});
  }
}

void BM_LacoSimples(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoBench>(engine, *dm);
    qint64 tamanho = 0;
    const quint64 antes = dm->dba.StatementCount();
    const auto inicio = std::chrono::steady_clock::now();
    {
      // Both queries are made once and opened again for each note with another N; only the
      // parameter changes, not the SQL text.
      db::Query itens(nullptr, &dm->dba), impostos(nullptr, &dm->dba);
      itens.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA, ITE.QTDNEG, ITE.VLRUNIT, ITE.VLRTOT, PRO.DESCRPROD FROM TGFITE "
                                  "ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD WHERE ITE.NUNOTA = :N "
                                  "ORDER BY ITE.SEQUENCIA")};
      impostos.SQL = {QStringLiteral("SELECT SEQUENCIA, CODIMP, BASERED, ALIQUOTA, VALOR FROM TGFDIN WHERE NUNOTA = :N "
                                     "ORDER BY SEQUENCIA, CODIMP")};
      for (int n = 1; n <= kNotas; ++n) {
        QString xml;
        // Each query is closed before its parameter is set, then opened, so it reads the rows of
        // note n and not those of the previous one. Both results are open together from here on.
        for (db::Query* q : {&itens, &impostos}) {
          q->Close();
          q->ParamByName(QStringLiteral("N")).SetAsInteger(n);
          q->Open();
        }
        // Only the last number is given a format: a total of 10.5 is written as 10.50, while
        // quantity and unit price keep their short form, 2 and 5.25.
        for (itens.First(); !itens.Eof(); itens.Next())
          xml += QStringLiteral("<det nItem=\"%1\"><prod><xProd>%2</xProd><qCom>%3</qCom><vUnCom>%4</vUnCom>"
                                "<vProd>%5</vProd></prod></det>")
                     .arg(itens.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
                     .arg(itens.FieldByName(QStringLiteral("DESCRPROD")).AsString())
                     .arg(itens.FieldByName(QStringLiteral("QTDNEG")).AsFloat())
                     .arg(itens.FieldByName(QStringLiteral("VLRUNIT")).AsFloat())
                     .arg(itens.FieldByName(QStringLiteral("VLRTOT")).AsFloat(), 0, 'f', 2);
        // The tax amounts follow after all the items and are not matched to them: 3 taxes on 20
        // items add 60 values per note. They are written so that every tax row is really read.
        for (impostos.First(); !impostos.Eof(); impostos.Next())
          xml += QStringLiteral("<v>%1</v>").arg(impostos.FieldByName(QStringLiteral("VALOR")).AsFloat(), 0, 'f', 2);
        // Adding up the length uses the text built, and feeds the characters per note below.
        tamanho += xml.size();
      }
    }
    const auto fim = std::chrono::steady_clock::now();
    const QString nome = QStringLiteral("Laço simples ") + bench::NomeMotor(engine);
    bench::Registra(state, nome, std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    // Two queries are opened per note, the yardstick for the statements that the documents side
    // spends on each note.
    bench::RegistraComandos(state, nome, dm->dba.StatementCount() - antes, kNotas);
    state.counters["caracteres/nota"] = static_cast<double>(tamanho) / kNotas;
  }
}

}  // namespace

// Both sides go through the same 1,000 notes, so their rates in notes per second can be set
// against each other directly.
int main(int argc, char** argv) {
  return bench::ExecutaComparacao(
      argc, argv, {"BM_Documentos", &BM_Documentos, "Documentos NF-e", "documents written"},
      {"BM_LacoSimples", &BM_LacoSimples, "Laço simples", "two queries and a det per item"}, "notes/s");
}
