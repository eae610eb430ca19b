// A month of company 1 through the four generations, compared row by row
// with the book worked out by hand (tests/fixtures/livros).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "tests/fiscal/books/LivrosTest.h"
#include "tests/support/Fixtures.h"

namespace livrosMes_test {

using namespace livros_teste;

class LivrosMesE2E : public LivroFiscal {};

TEST_P(LivrosMesE2E, DezembroDaEmpresa1) {
  Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S', NFE = '1'"));
  Exec(QStringLiteral("UPDATE TGFTOP SET NFE = 'N' WHERE CODTIPOPER = 30"));
  // Note 1: 1,000.00 of goods in two groups, 100.00 of freight in the note.
  NotaLivro(1, 30, "V", 10, {{"VLRNOTA", 1100}, {"VLRFRETE", 100}, {"TIPFRETE", "S"}, {"STATUSNFE", "A"}});
  ItemLivro(1, 1, 600);
  ItemLivro(1, 2, 400, {{"CODCFO", 5405}});
  // Note 2: an interstate purchase.
  NotaLivro(2, 40, "C", 20,
            {{"VLRNOTA", 1000}, {"BASEICMS", 1000}, {"VLRICMS", 120}, {"DTENTSAI", Dt(2026, 12, 3)}});
  ItemLivro(2, 1, 1000, {{"CODCFO", 6102}, {"ALIQICMS", 12}, {"BASEICMS", 1000}, {"VLRICMS", 120}});
  // Note 3: freight only; note 4: nine groups of a cent.
  NotaLivro(3, 31, "V", 10, {{"VLRNOTA", 80}, {"VLRFRETE", 80}, {"TIPFRETE", "S"}});
  ItemLivro(3, 1, 0);
  NotaLivro(4, 31, "V", 10, {{"VLRNOTA", 0.13}});
  const int csts[] = {0, 10, 20, 30, 40, 41, 50, 51, 60};
  for (int i = 0; i < 9; ++i) ItemLivro(4, i + 1, 0.01, {{"CODTRIB", csts[i]}});
  // Note 5: denied; a cancellation without note number.
  NotaLivro(5, 30, "V", 10, {{"VLRNOTA", 10}, {"STATUSNFE", "D"}, {"DTMOV", Dt(2026, 12, 9)}});
  ItemLivro(5, 1, 10);
  Insere(QStringLiteral("TGFCAN"), {{"NUMNOTA", 456}, {"CODEMP", 1}, {"SERIENOTA", "1"}, {"DTNEG", DtHr(2026, 12, 10)},
                                    {"NUNOTA", 0}, {"DTMOV", DtHr(2026, 12, 10)}, {"MOTCANCEL", "ERRO DE DIGITACAO"},
                                    {"ATUALLIVFIS", "S"}, {"CODPARC", 10}, {"CODMODDOC", 55}});
  // Two titles of one document.
  TOP(70, QStringLiteral("C"), {{"ATUALLIVFIS", "E"}, {"TIPICMS", "1"}, {"CODMODDOC", 0}});
  Insere(QStringLiteral("TGFCFO"), {{"CODCFO", 1253}});
  for (const auto& [nuFin, valor] : {std::pair{900, 100.0}, std::pair{901, 50.0}})
    Insere(QStringLiteral("TGFFIN"),
           {{"NUFIN", nuFin}, {"CODEMP", 1}, {"NUMNOTA", 77}, {"RECDESP", -1}, {"PROVISAO", "N"}, {"CODPARC", 10},
            {"DTNEG", Dt(2026, 12, 10)}, {"DTVENC", Dt(2027, 1, 10)}, {"DHMOV", DtHr(2026, 12, 10)},
            {"VLRDESDOB", valor}, {"ORIGEM", "F"}, {"CODTIPOPER", 70}, {"DHTIPOPER", DtHr(2020, 1, 1)},
            {"BASEICMS", valor}, {"ALIQICMS", 12}, {"CODCFO", 1253}});
  // A Z reduction.
  Insere(QStringLiteral("TGFMAQ"), {{"CODMAQ", 7}, {"CODEMP", 1}});
  Insere(QStringLiteral("TGFECF"), {{"NUECF", 1}, {"CODEMP", 1}, {"CODMAQ", 7}, {"CONTZ", 1},
                                    {"DTMOV", DtHr(2026, 12, 5)}, {"CONTINI", 100}, {"CONTFIM", 109},
                                    {"TOTFIM", 12345.67}});
  Insere(QStringLiteral("TGFIEC"), {{"NUECF", 1}, {"SEQUENCIA", 1}, {"TRIBUTACAO", "1800"}, {"CFO", 1102},
                                    {"BASECALC", 100}, {"VLRCONTAB", 100}, {"VLRICMS", 18}});

  livros::TArgsNotas notas;
  notas.Empresa = 1;
  notas.Inicio = Data(2026, 12, 1);
  notas.Fim = Data(2026, 12, 31);
  livros::TArgsGeracao outros;
  outros.Empresa = 1;
  outros.Inicio = notas.Inicio;
  outros.Fim = notas.Fim;
  const livros::TOpcoesEmpresa opcoes = livros::TOpcoesEmpresa::DaEmpresa(*dm, 1);
  G().GeraNotas(notas, opcoes);
  G().GeraCanceladas(outros, opcoes);
  G().GeraFinanceiro(outros, opcoes);
  G().GeraReducaoZ(outros, opcoes);

  QStringList obtido{QStringLiteral(
      "ORIGEM;NUNOTA;SEQUENCIA;ENTSAI;CODCFO;VLRCTB;BASEICMS;ALIQICMS;VLRICMS;ISENTASICMS;OUTRASICMS;DIFICMS;"
      "TIPICMS;OBSERVACAO")};
  for (const QVariantMap& l : conv::Linhas(
           dm->dba, QStringLiteral("SELECT * FROM TGFLIV ORDER BY ORIGEM, CASE WHEN NUNOTA < 0 THEN 0 ELSE 1 END, NUNOTA, "
                                   "SEQUENCIA"))) {
    QStringList c{conv::Texto(l, "ORIGEM"), QString::number(conv::Inteiro(l, "NUNOTA")),
                  QString::number(conv::Inteiro(l, "SEQUENCIA")), conv::Texto(l, "ENTSAI"),
                  QString::number(conv::Inteiro(l, "CODCFO"))};
    for (const char* v : {"VLRCTB", "BASEICMS", "ALIQICMS", "VLRICMS", "ISENTASICMS", "OUTRASICMS", "DIFICMS"})
      c << conv::Quantia(l.value(QLatin1String(v))).Texto(2);
    c << conv::Texto(l, "TIPICMS") << conv::Texto(l, "OBSERVACAO");
    obtido << c.join(QLatin1Char(';'));
  }
  QFile f(dvtest::PastaFixtures() + QStringLiteral("/livros/dezembro_empresa1.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList esperado;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString linha = in.readLine();
    if (!linha.isEmpty()) esperado << linha;
  }
  EXPECT_EQ(obtido.join(QLatin1Char('\n')).toStdString(), esperado.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Engines, LivrosMesE2E, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace livrosMes_test
