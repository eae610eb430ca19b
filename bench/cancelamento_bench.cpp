// Notes per second of cancelling a remittance package: kNotas confirmed own
// fiscal sales linked in one chain through NUREM, one item each moving
// stock, the whole package cancelled through the cancellation module (the
// package collected, each note checked, recorded in TGFCAN, its stock given
// back, titles, items and header removed, one commit); beside a plain loop
// making the same writes per note on statements prepared once.
//
//   ./dv_bench_cancelamento   (PostgreSQL as well when DV_TEST_PG names a
//                              server, as for the tests: tools/pgtest start)
#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <chrono>

#include "base/DmTSI.h"
#include "bench/BancoBench.h"
#include "commercial/central/dmCancelNota.h"
#include "commercial/notes/rotinasNotas.h"
#include "pricing/dmEstComercial.h"
#include "pricing/paramComerciais.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kNotas = 200;

// Sales 1 to kNotas of TOP 21 (own fiscal, not electronic), note i naming
// note i + 1 in NUREM, each with one item of product 1 (2 units out of
// stock), and the stock row of product 1.
class BancoRemessa {
 public:
  BancoRemessa(db::Engine engine, TDmTSI& dm) : base_(engine, dm, QStringLiteral("bench_canc")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, kNotas);
    const QList<QPair<QString, db::BoundValue>> dh{
        {QStringLiteral("DH"), {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), db::FieldType::DateTime}},
        {QStringLiteral("DT"), {QDate(2026, 12, 1), db::FieldType::Date}}};
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER, ATIVO, ATUALEST, ATUALLIVFIS, "
                             "ALTNFCONF) VALUES (21, :DH, 'V', 'VENDA', 'S', 'B', 'S', 'S')"),
              {dh.first()});
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, ATIVO, USOPROD) VALUES (1, 'P', 'UN', 'S', 'R')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE, ESTOQUE, "
                             "RESERVADO) VALUES (1, 1, 0, ' ', 0, 'N', %1, 0)")
                  .arg(2 * kNotas));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, STATUSNOTA, NUMNOTA, "
                             "SERIENOTA, CODPARC, DTNEG, PENDENTE, VLRNOTA, NUREM) SELECT I, 1, 21, :DH, 'V', 'L', I + 1000, "
                             "'1', 0, :DT, 'N', 20, CASE WHEN I < %1 THEN I + 1 ELSE NULL END FROM BENCHN")
                  .arg(kNotas),
              dh);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, QTDNEG, "
                             "VLRUNIT, VLRTOT, USOPROD, STATUSNOTA, ATUALESTOQUE, RESERVA) SELECT I, 1, 1, 1, 0, ' ', 2, "
                             "10, 20, 'R', 'L', -1, 'N' FROM BENCHN"));
  }

 private:
  bench::BancoTemporario base_;
};

using bench::Conta;
using bench::Falha;

QString Confere(TDmTSI& dm) {
  if (Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAB")) != 0) return QStringLiteral("headers left");
  if (Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFITE")) != 0) return QStringLiteral("items left");
  if (Conta(dm, QStringLiteral("SELECT COUNT(*) FROM TGFCAN")) != kNotas) return QStringLiteral("records");
  if (Conta(dm, QStringLiteral("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1")) != 4 * kNotas) return QStringLiteral("stock");
  return {};
}

void BM_CancelaRemessa(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoRemessa>(engine, *dm);
    QString erro;
    {
      TDmEstComercial est(*dm);
      CarregarParamComerciais(true);
      TdmCancelNotaCentral m(*dm);
      m.DefineMotivo(QStringLiteral("pacote de remessa"));
      const quint64 comandos = dm->dba.StatementCount();
      const auto inicio = std::chrono::steady_clock::now();
      try {
        m.CancelaPacoteRemessa(1, false);
      } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Cancelamento ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
      bench::RegistraComandos(state, QStringLiteral("Cancelamento ") + bench::NomeMotor(engine),
                              dm->dba.StatementCount() - comandos, kNotas);
    }
    if (erro.isEmpty()) erro = Confere(*dm);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

void BM_EscritasDiretas(benchmark::State& state, db::Engine engine) {
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    auto banco = std::make_unique<BancoRemessa>(engine, *dm);
    {
      QSqlDatabase& h = dm->dba.Handle();
      QSqlQuery registro(h), estoque(h), itens(h), cabecalho(h), remessa(h);
      remessa.prepare(QStringLiteral("UPDATE TGFCAB SET NUREM = NULL WHERE NUNOTA = ?"));
      registro.prepare(QStringLiteral(
          "INSERT INTO TGFCAN (NUMNOTA, CODEMP, SERIENOTA, DTNEG, NUNOTA, MOTCANCEL, ATUALLIVFIS, VLRNOTA) SELECT NUMNOTA, "
          "CODEMP, SERIENOTA, DTNEG, NUNOTA, 'pacote', 'S', VLRNOTA FROM TGFCAB WHERE NUNOTA = ?"));
      estoque.prepare(QStringLiteral("UPDATE TGFEST SET ESTOQUE = ESTOQUE + 2 WHERE CODEMP = 1 AND CODPROD = 1"));
      itens.prepare(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = ?"));
      cabecalho.prepare(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = ?"));
      const auto inicio = std::chrono::steady_clock::now();
      {
        db::Transaction t(dm->dba);
        for (int n = 1; n <= kNotas; ++n) {
          remessa.bindValue(0, n);
          remessa.exec();
        }
        for (int n = kNotas; n >= 1; --n) {
          for (QSqlQuery* q : {&registro, &itens, &cabecalho}) q->bindValue(0, n);
          registro.exec();
          estoque.exec();
          itens.exec();
          cabecalho.exec();
        }
        t.Commit();
      }
      const auto fim = std::chrono::steady_clock::now();
      bench::Registra(state, QStringLiteral("Escritas ") + bench::NomeMotor(engine),
                      std::chrono::duration<double>(fim - inicio).count(), kNotas, "notas/s");
    }
    const QString erro = Confere(*dm);
    if (!erro.isEmpty()) Falha(state, erro);
    banco.reset();
    dm.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LadoBench cancela{"BM_CancelaRemessa", &BM_CancelaRemessa, "Cancelamento", "package cancelled"};
  const bench::LadoBench diretas{"BM_EscritasDiretas", &BM_EscritasDiretas, "Escritas", "plain writes"};
  return bench::ExecutaComparacao(argc, argv, cancela, diretas, "notes/s");
}
