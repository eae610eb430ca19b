// A month's movement file of one printer: coupons of two items and a
// payment each (1,000 and 10,000; DV_BENCH_TAMANHOS and DV_BENCH_TAMANHOS_PG
// change them), 30 Z reductions of two totalisers, every record's digest
// checked, written to the file (signing left out: one line at the end);
// beside the record writers alone over the same records held in memory.
// Before the timed run a generation stopped at its first progress report is
// checked to leave no file.
//
//   ./dv_bench_paf_movimento   (PostgreSQL as well when DV_TEST_PG names a server)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>

#include "base/DmTSI.h"
#include "base/linhaFixa.h"
#include "base/rotinas.h"
#include "bench/BancoBench.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"
#include "pos/paf/dmArquivoMovimento.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"
#include "pos/paf/registrosMovimento.h"

namespace {

class BancoMovimento {
 public:
  BancoMovimento(db::Engine engine, TDmTSI& dm, int cupons) : base_(engine, dm, QStringLiteral("bench_paf")) {
    db::Connection& c = dm.dba;
    bench::CriaTabelaNumeros(c, engine, cupons * 2);
    const QString dia = engine == db::Engine::SQLite ? QStringLiteral("DATE('2011-03-01', '+' || (I % 30) || ' days')")
                                                     : QStringLiteral("DATE '2011-03-01' + (I % 30)");
    c.ExecSQL(QStringLiteral("INSERT INTO TGFMAQ (CODMAQ, CODEMP, NROSERIE, MODELO, MARCA, TIPOECF, NROCAIXA, NUMUSUECF) "
                             "VALUES (1, 1, 'BE09101010001121', 'MP-4000 TH FI', 'BEMATECH', 'ECF-IF', 3, 1)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPAF (CODAPLICATIVO, NOMEAPLICATIVO) VALUES (0, 'PDV')"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, DECQTD, DECVLR) VALUES (7, 'ARROZ', 3, 2)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFTIE (CODMAQ, INDTRIB, TIPOTRIB, ALIQUOTA, ALIQUOTARED) VALUES (1, 1, 'T', 18, 18)"));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFECF (NUECF, CODEMP, CODMAQ, CONTZ, CONTREINICIO, DTMOV, DTEMISSAO, HREMISSAO, "
                             "COOREDZ, CONTINI, CONTFIM, TOTINI, TOTFIM) SELECT I, 1, 1, I, 1, %1, %1, 235000, I * 100, "
                             "0, 0, 0, 100 FROM BENCHN WHERE I <= 30")
                  .arg(dia));
    for (const char* t : {"01T1800", "F1"})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFIEC (NUECF, SEQUENCIA, TRIBUTACAO, VLRACUM) SELECT I, %1, '%2', 50 FROM BENCHN "
                               "WHERE I <= 30")
                    .arg(t[0] == '0' ? 1 : 2)
                    .arg(QLatin1String(t)));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODTIPVENDA, TIPMOV, SERIENOTA, "
                             "NUMNOTA, NUMCF, CODMAQ, DTNEG, DTFATUR, VLRNOTA, VLRDESCTOT, VLRJURO) SELECT I, 1, 10, "
                             "'2026-01-01 00:00:00', 3, 'V', 'CF', I, I, 1, %1, %1, 20, 0, 0 FROM BENCHN WHERE I <= %2")
                  .arg(dia)
                  .arg(cupons));
    for (int seq : {1, 2})
      c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, CODVOL, VLRUNIT, VLRDESC, "
                               "VLRTOT, ALIQICMS, ALIQICMSRED, CODTRIB, USOPROD) SELECT I, %1, 1, 7, 1.5, 'KG', 6.66, 0, "
                               "10, 18, 18, 0, 'R' FROM BENCHN WHERE I <= %2")
                    .arg(seq)
                    .arg(cupons));
    c.ExecSQL(QStringLiteral("INSERT INTO TGFDEE (NUDOCECF, CODMAQ, NUMCRZDOC, NUMCOODOC, NUMCCFCUPOM, TIPDOC, NUNOTA, "
                             "DESCRFORMAPAGTO, VLRPAGO, ESTORNADO, VLRESTORNO, DTEMISSAO, HREMISSAO) SELECT I, 1, 1, I, I, "
                             "'MP', I, 'Dinheiro', 20, 'N', 0, %1, 1 FROM BENCHN WHERE I <= %2")
                  .arg(dia)
                  .arg(cupons));
    if (engine == db::Engine::PostgreSQL) c.ExecSQL(QStringLiteral("ANALYZE"));
    QStringList dev;
    for (const char* t : {"1", "2", "3", "DEV", "APP", "1.0", "MD5"})
      dev << EmbaralhaTexto(QString::fromLatin1(t), 24719, 52845, 11719);
    os::WriteTextLines(pasta.filePath(QStringLiteral("ArqDesenvolvedora.txt")), dev);
  }
  QTemporaryDir pasta;

 private:
  bench::BancoTemporario base_;
};

void BM_Movimento(benchmark::State& state, db::Engine engine) {
  ui::ScopedScript script;
  for (auto _ : state) {
    auto dm = std::make_unique<TDmTSI>();
    paf::RegistraDmPAF();
    paf::RegistraDmReducaoZ();
    const int cupons = bench::Tamanho(state);
    auto banco = std::make_unique<BancoMovimento>(engine, *dm, cupons);
    paf::TArquivoMovimento arquivo(*dm);
    arquivo.Pasta = banco->pasta.path();
    arquivo.Assina = [](const QString&) {};
    arquivo.Progresso = [](int) { return false; };
    try {
      arquivo.Gera(1, QDate(2011, 3, 1), QDate(2011, 3, 31), QDate(2011, 3, 31));
    } catch (const std::exception&) {
    }
    if (QDir(banco->pasta.path()).entryList({QStringLiteral("0000*")}).size() != 0)
      bench::Falha(state, QStringLiteral("a stopped generation left a file"));
    int relatos = 0;
    arquivo.Progresso = [&relatos](int) {
      ++relatos;
      return true;
    };
    const quint64 comandos = dm->dba.StatementCount();
    bench::Cronometro cronometro;
    const QString caminho = arquivo.Gera(1, QDate(2011, 3, 1), QDate(2011, 3, 31), QDate(2011, 3, 31));
    cronometro.Para();
    const qsizetype linhas = os::ReadTextLines(caminho).size();
    bench::RegistraTamanho(state, "Movimento", engine, cronometro, static_cast<double>(linhas), "linhas/s");
    bench::RegistraComandos(state, bench::NomeTamanho("Movimento", engine, cupons), dm->dba.StatementCount() - comandos,
                            static_cast<double>(linhas));
    if (linhas != 1 + 30 + 60 + cupons * 4 || relatos == 0) bench::Falha(state, QStringLiteral("file not as expected"));
    RegistroDmPAF::Registra({});
    RegistroDmReducaoZ::Registra({});
    banco.reset();
    dm.reset();
  }
}

// The record writers alone over the same records, held in memory.
void BM_Escritores(benchmark::State& state, db::Engine engine) {
  const int cupons = bench::Tamanho(state);
  for (auto _ : state) {
    const paf::TCabecalhoMovimento cab{QStringLiteral("BE09101010001121"), QStringLiteral("MP-4000 TH FI"), 1};
    QTemporaryDir pasta;
    bench::Cronometro cronometro;
    QStringList linhas{paf::LinhaR01({})};
    for (int z = 1; z <= 30; ++z) {
      paf::TRegR02 r;
      r.contZ = z;
      linhas << paf::LinhaR02(cab, r);
    }
    for (int t = 0; t < 60; ++t) linhas << paf::LinhaR03(cab, {t / 2 + 1, QStringLiteral("01T1800"), {}, false});
    for (int c = 1; c <= cupons; ++c) {
      paf::TRegR04 r;
      r.coo = r.ccf = c;
      linhas << paf::LinhaR04(cab, r);
    }
    for (int i = 0; i < cupons * 2; ++i) {
      paf::TRegR05 r;
      r.coo = i / 2 + 1;
      r.descricao = QStringLiteral("ARROZ");
      r.quantidade = *num::Decimal::DeTexto(QStringLiteral("1.5"));
      r.decQtd = 3;
      linhas << paf::LinhaR05(cab, r);
    }
    for (int p = 1; p <= cupons; ++p) {
      paf::TRegR07 r;
      r.coo = p;
      r.forma = QStringLiteral("Dinheiro");
      linhas << paf::LinhaR07(cab, r);
    }
    GravaLinhasFixas(QDir(pasta.path()).filePath(QStringLiteral("m.txt")), linhas);
    cronometro.Para();
    bench::RegistraTamanho(state, "Escritores", engine, cronometro, static_cast<double>(linhas.size()), "linhas/s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return bench::ExecutaComparacaoTamanhos(argc, argv, {"BM_Movimento", &BM_Movimento, "Movimento", "movement file"},
                                          {"BM_Escritores", &BM_Escritores, "Escritores", "record writers alone"},
                                          "lines/s", {1000, 10000}, {1000, 10000});
}
