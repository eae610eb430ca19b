// A whole note document: a note with its company, partner and carrier, three
// items at two ICMS rates, a service, three titles, linked orders and a
// contract, printed through ImprimirNota to a text file, matches the expected
// file. Beside it, small notes printed the same way check the ICMS lines of
// items at many rates.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "tests/support/Fixtures.h"
#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"

namespace nota_golden_teste {

QString NotaGoldenLe1252(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("#SEM ARQUIVO ") + caminho;
  const QByteArray bytes = f.readAll();
  QString s;
  for (char c : bytes) s.append(QChar(static_cast<unsigned char>(c)));
  return s;
}

class NotaGoldenNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) "
                            "VALUES (900, '2026-01-01 00:00:00', 'V', 'VENDA')"),
             QStringLiteral("UPDATE TSIEMP SET RAZAOSOCIAL = 'DATAVARRO COMERCIO LTDA', NOMEFANTASIA = 'DATAVARRO' "
                            "WHERE CODEMP = 1")});
  }
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  // Prints the note with the template to a text file of the test folder and
  // returns the file's text. The destination is kept upper-cased, so the
  // file is named in upper case relative to the test folder.
  QString Imprime(const QString& modelo, qint64 nuNota) {
    const QString anterior = QDir::currentPath();
    QDir::setCurrent(pasta.path());
    struct Volta {
      QString pasta;
      ~Volta() { QDir::setCurrent(pasta); }
    } volta{anterior};
    QFile::remove(pasta.filePath(QStringLiteral("NOTA.TXT")));
    EXPECT_TRUE(ImprimirNota(modelo, QStringLiteral("NOTA.TXT"), nuNota, 2, false, false, -1));
    return NotaGoldenLe1252(pasta.filePath(QStringLiteral("NOTA.TXT")));
  }
};

// The fixture note: sale 1000 of 05/03/2026, load order 12345, contract 7 of
// January, products of 900.00 at 12 % and 100.00 at 18 % (ICMS 126.00 on
// 1000.00, a rate of 12.60 %), a service of 1000.00 under the contract's
// 2.4 % ISS, three titles (100.00, 900.00 and 1000.00 at 30, 60 and 90
// days) and three linked orders.
TEST_P(NotaGoldenNotePrintE2E, NotaCompletaConfereComOArquivoEsperado) {
  const QString observacao = QStringLiteral("OBSERVACAO").repeated(20);
  Executa({
      QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, TIPPESSOA, CGC_CPF, CODCID, DESCFIN) "
                     "VALUES (50, 'CLIENTE MODELO', 'CLIENTE MODELO LTDA', 'J', '12345678000199', 10, 0)"),
      QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) "
                     "VALUES (60, 'TRANSPORTES RAPIDOS', 'TRANSPORTES RAPIDOS LTDA')"),
      QStringLiteral("INSERT INTO TSIUFS (CODUF, UF) VALUES (1, 'SP')"),
      QStringLiteral("INSERT INTO TSICID (CODCID, NOMECID, UF) VALUES (10, 'SAO PAULO', 1)"),
      QStringLiteral("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (512, 'VENDA')"),
      QStringLiteral("INSERT INTO TCSCON (NUMCONTRATO, DTCONTRATO) VALUES (7, '2026-01-10 00:00:00')"),
      QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, SERIENOTA, CODEMP, CODPARC, CODPARCTRANSP, CODTIPOPER, "
                     "DHTIPOPER, TIPMOV, DTNEG, ORDEMCARGA, NUMCONTRATO, VLRNOTA, BASEICMS, VLRICMS, BASEISS, VLRISS, "
                     "VLRFRETE, OBSERVACAO) VALUES (1000, 4321, '1', 1, 50, 60, 900, '2026-01-01 00:00:00', 'V', "
                     "'2026-03-05 00:00:00', 12345, 7, 2000, 1000, 126, 1000, 24, 0, '%1')")
          .arg(observacao),
      QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, DECVLR, TIPCONTEST, TEMISS, PESOBRUTO, PESOLIQ) VALUES "
                     "(10, 'PARAFUSO', 2, 'N', 'N', 0.5, 0.4), (11, 'PORCA', 3, 'N', 'N', 0.25, 0.2), "
                     "(12, 'MOTOR', 2, 'E', 'N', 12, 10), (20, 'INSTALACAO', 2, 'N', 'S', 0, 0)"),
      QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, CODCFO, QTDNEG, VLRUNIT, "
                     "VLRTOT, VLRDESC, ALIQICMS, BASEICMS, VLRICMS) VALUES "
                     "(1000, 1, 1, 10, 'R', 'UN', 512, 10, 50, 500, 0, 12, 500, 60), "
                     "(1000, 2, 1, 11, 'R', 'UN', 512, 8, 50.125, 401, 1, 12, 400, 48), "
                     "(1000, 3, 1, 12, 'R', 'UN', 512, 1, 100, 100, 0, 18, 100, 18), "
                     "(1000, 4, 1, 20, 'S', 'UN', 512, 1, 1000, 1000, 0, 0, 0, 0)"),
      QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1000, 3, 'M-77'), (1000, 3, 'M-78')"),
      // The orders the items came from.
      QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, DTNEG) VALUES "
                     "(11, 1001, 1, 900, '2026-01-01 00:00:00', 'P', '2026-02-01 00:00:00'), "
                     "(12, 1002, 1, 900, '2026-01-01 00:00:00', 'P', '2026-02-02 00:00:00'), "
                     "(13, 1003, 1, 900, '2026-01-01 00:00:00', 'P', '2026-02-03 00:00:00')"),
      QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES "
                     "(1000, 1, 11, 1, 10), (1000, 2, 12, 1, 8), (1000, 3, 13, 1, 1)"),
      // Titles, their rates, type, cost centre and bank.
      QStringLiteral("UPDATE TSIPAR SET NUMDEC = 2 WHERE CHAVE = 'PERCMULTA' AND CODUSU = 0"),
      QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, NUMDEC) VALUES ('TAXAPERMAN', 0, 0.5)"),
      QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (4, 'BOLETO')"),
      QStringLiteral("INSERT INTO TSICUS (CODCENCUS, DESCRCENCUS) VALUES (101, 'VENDAS')"),
      QStringLiteral("INSERT INTO TSIBCO (CODBCO, NOMEBCO, ABREVIATURA) VALUES (341, 'BANCO DA PRACA', 'PRACA')"),
      QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, NUNOTA, DESDOBRAMENTO, RECDESP, CODPARC, CODBCO, "
                     "CODTIPTIT, CODCENCUS, DHMOV, DTNEG, DTVENC, VLRDESDOB, VLRJURO, VLRDESC, TIPJURO) VALUES "
                     "(501, 1, 4321, 1000, '1', 1, 50, 341, 4, 101, '2026-03-05 00:00:00', '2026-03-05 00:00:00', "
                     "'2026-04-04 00:00:00', 100, 3, 5, '1'), "
                     "(502, 1, 4321, 1000, '2', 1, 50, 341, 4, 101, '2026-03-05 00:00:00', '2026-03-05 00:00:00', "
                     "'2026-05-04 00:00:00', 900, 4, 0, '2'), "
                     "(503, 1, 4321, 1000, '3', 1, 50, 0, 4, 0, '2026-03-05 00:00:00', '2026-03-05 00:00:00', "
                     "'2026-06-03 00:00:00', 1000, 0, 0, '2')"),
  });
  const QString fixtures = (dvtest::PastaFixtures() + QStringLiteral("/print/nota"));
  const QStringList impresso = Imprime(fixtures + QStringLiteral("/nota_modelo.txt"), 1000).split(QStringLiteral("\r\n"));
  const QStringList esperado = NotaGoldenLe1252(fixtures + QStringLiteral("/nota_esperada.txt")).split(QStringLiteral("\r\n"));
  for (qsizetype i = 0; i < qMax(impresso.size(), esperado.size()); ++i)
    EXPECT_EQ(impresso.value(i, QStringLiteral("#FALTA")).toStdString(), esperado.value(i, QStringLiteral("#FALTA")).toStdString())
        << "line " << i + 1;
  // One decimal separator in the whole document, the regional ",": a "."
  // only groups thousands (three digits follow it).
  const QRegularExpression pontoDecimal(QStringLiteral("\\d\\.\\d{1,2}(?!\\d)"));
  for (const QString& linha : impresso) EXPECT_FALSE(linha.contains(pontoDecimal)) << linha.toStdString();
}

// Items at many ICMS rates, each note printed alone: every rate has its
// line, the lines add up to the note's base and value, and what rounding
// leaves over goes to line 1.
TEST_P(NotaGoldenNotePrintE2E, LinhasDeIcmsPorAliquotaDeItensImpressos) {
  struct Caso {
    const char* nome;
    QList<int> aliquotas;  // one item of baseItem per rate
    double baseItem, baseNota, valorNota;
    QStringList primeiras;  // the first lines: rate, base and value, blanks collapsed
  };
  const QList<Caso> casos = {
      // 999.99 scaled to 1000.00: 333.33 each and the cent to line 1.
      {"tres aliquotas", {7, 12, 18}, 333.33, 1000.00, 123.34,
       {QStringLiteral("7 333,34 23,34"), QStringLiteral("12 333,33 40,00"), QStringLiteral("18 333,33 60,00")}},
      // 1099.89 scaled to 1000.00 gives 90.91 each, a cent too much: line 1
      // takes 90.90; the values (66.00 to 60.00) add up after scaling.
      {"onze aliquotas", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 99.99, 1000.00, 60.00,
       {QStringLiteral("1 90,90 0,91"), QStringLiteral("2 90,91 1,82")}},
  };
  auto numero = [](QString t) {
    return t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  };
  qint64 nuNota = 2000;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ++nuNota;
    const int quantas = qMax(10, static_cast<int>(c.aliquotas.size()));
    QStringList corpo{QStringLiteral("*** NORUX ***"), QStringLiteral("*** INICIO ITENS ***"), QStringLiteral("&vcpr01"),
                      QStringLiteral("*** FIM ITENS ***")};
    for (int n = 1; n <= quantas; ++n) corpo << QStringLiteral("ICMS &vali%1 &vbas%1 &vvic%1").arg(n);
    const QString modelo = Modelo(QStringLiteral("icms%1.txt").arg(nuNota), corpo);
    Executa({QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODPARC, CODTIPOPER, DHTIPOPER, TIPMOV, BASEICMS, "
                            "VLRICMS) VALUES (%1, 1, 0, 900, '2026-01-01 00:00:00', 'V', %2, %3)")
                 .arg(nuNota)
                 .arg(c.baseNota)
                 .arg(c.valorNota)});
    int seq = 0;
    for (int a : c.aliquotas) {
      ++seq;
      const double valor = std::round(c.baseItem * a) / 100;  // the item's ICMS, in cents
      Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) SELECT %1, 'P%1' WHERE NOT EXISTS "
                              "(SELECT 1 FROM TGFPRO WHERE CODPROD = %1)")
                   .arg(seq),
               QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, QTDNEG, VLRUNIT, VLRTOT, "
                              "VLRDESC, ALIQICMS, BASEICMS, VLRICMS) VALUES (%1, %2, 1, %2, 'R', 1, %3, %3, 0, %4, %3, %5)")
                   .arg(nuNota)
                   .arg(seq)
                   .arg(c.baseItem)
                   .arg(a)
                   .arg(valor)});
    }
    const QString texto = Imprime(modelo, nuNota);
    QStringList linhas;
    for (const QString& l : texto.split(QStringLiteral("\r\n")))
      if (l.startsWith(QLatin1String("ICMS "))) linhas << l.mid(5).simplified();
    ASSERT_EQ(linhas.size(), quantas) << qPrintable(texto);
    for (int k = 0; k < c.primeiras.size(); ++k) EXPECT_EQ(linhas[k], c.primeiras[k]) << k + 1;
    double bases = 0, valores = 0;
    int comItens = 0;
    for (const QString& l : linhas) {
      const QStringList partes = l.split(QLatin1Char(' '));
      ASSERT_EQ(partes.size(), 3) << qPrintable(l);
      comItens += partes[0] != QLatin1String("0");
      bases += numero(partes[1]);
      valores += numero(partes[2]);
    }
    EXPECT_EQ(comItens, c.aliquotas.size());
    EXPECT_NEAR(bases, c.baseNota, 0.001);
    EXPECT_NEAR(valores, c.valorNota, 0.001);
  }
}

DV_DB_TEST_SUITE(NotaGoldenNotePrintE2E);

}  // namespace nota_golden_teste
