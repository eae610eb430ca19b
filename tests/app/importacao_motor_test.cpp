// The import loop shared by the three imports: the same rows from a
// delimited file, a fixed-width file and a workbook give the same table;
// commit points and the failing line at block boundaries; rows the
// database refuses after they were sent in a block; dates on the days a
// local clock skips or repeats; numbering beside keys the file gives.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <ctime>

#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmImpPlanilha.h"
#include "base/DmTSI.h"
#include "base/xlsescrita.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "tests/app/ImportacaoTest.h"

namespace {

// One source row in neutral form. The three writers below turn the same records into their own
// formats, so a difference in the resulting table comes from the import path and not from the
// data.
struct Registro {
  int codigo;
  const char* nome;
  double valor;
  int dia, mes, ano;
};

// The four rows each carry an edge: a plain one, a zero value with a leap day, accented letters
// with a negative value and a date whose midnight São Paulo skipped, and a value above a thousand
// with a one-letter name. The codes ascend, which lets the expected lists follow the ORDER BY in
// Tabela.
const std::vector<Registro>& Registros() {
  static const std::vector<Registro> r{{1, "ANA", 12.5, 15, 3, 2024},
                                       {2, "JOAO DA SILVA", 0, 29, 2, 2024},
                                       {3, "ÇÃO ÁGUA", -3.25, 4, 11, 2018},
                                       {4, "Z", 1234.75, 31, 12, 1999}};
  return r;
}

enum class Fonte { Delimitada, Posicionada, Planilha };

class MotorImportacaoTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }

  // Writes code, name, value and date in that order, separated by semicolons and without a header
  // line. The third record becomes 3;ÇÃO ÁGUA;-3,25;04/11/2018 when the decimal separator is a
  // comma. Day and month are padded to two digits.
  QString Delimitado(const std::vector<Registro>& rs) {
    QStringList linhas;
    for (const Registro& r : rs)
      linhas << QStringLiteral("%1;%2;%3;%4/%5/%6")
                    .arg(r.codigo)
                    .arg(QString::fromUtf8(r.nome))
                    .arg(os::FloatToStr(r.valor))
                    .arg(r.dia, 2, 10, QLatin1Char('0'))
                    .arg(r.mes, 2, 10, QLatin1Char('0'))
                    .arg(r.ano);
    return Arquivo(QStringLiteral("dados.csv"), linhas);
  }

  // Every line is 46 characters wide: 6 for the zero-padded code, 20 for the name, 10 for the
  // value and 10 for the date. The negative width pads the name on the right, while the value is
  // padded on the left. These widths must agree with the slices set in Importa, and a name longer
  // than 20 would push the later columns out of place, because arg() pads but does not cut.
  QString Posicionado(const std::vector<Registro>& rs) {
    QStringList linhas;
    for (const Registro& r : rs)
      linhas << QStringLiteral("%1%2%3%4/%5/%6")
                    .arg(r.codigo, 6, 10, QLatin1Char('0'))
                    .arg(QString::fromUtf8(r.nome), -20)
                    .arg(os::FloatToStr(r.valor), 10)
                    .arg(r.dia, 2, 10, QLatin1Char('0'))
                    .arg(r.mes, 2, 10, QLatin1Char('0'))
                    .arg(r.ano);
    return Arquivo(QStringLiteral("dados.txt"), linhas);
  }

  // Row 0 holds the headings and the records start at row 1. Importa maps columns by these heading
  // texts, so both lists of names have to stay equal. Numbers and dates go in as typed cells, not
  // as text, which makes the workbook exercise a different conversion from the two text files.
  QString Pasta(const std::vector<Registro>& rs) {
    xlsescrita::TPlanilhaSimples p(QStringLiteral("Dados"));
    const char* cab[] = {"CODIGO", "NOME", "VALOR", "DATA"};
    for (int c = 0; c < 4; ++c) p.Texto(0, c, QString::fromLatin1(cab[c]));
    int l = 1;
    for (const Registro& r : rs) {
      p.Numero(l, 0, r.codigo, xlsescrita::Formato::Inteiro);
      p.Texto(l, 1, QString::fromUtf8(r.nome));
      p.Numero(l, 2, r.valor, xlsescrita::Formato::Decimal2);
      p.Data(l, 3, os::EncodeDate(r.ano, r.mes, r.dia), false);
      ++l;
    }
    const QString caminho = pasta.filePath(QStringLiteral("dados.xls"));
    p.Salva(caminho);
    return caminho;
  }

  // Imports the records through one of the three dialogs; answers whether
  // the import completed.
  void Importa(Fonte fonte, const std::vector<Registro>& rs, int linhasCommit = 0) {
    switch (fonte) {
      case Fonte::Delimitada: Delimitada(Delimitado(rs), linhasCommit)->btnOKClick(); break;
      case Fonte::Posicionada: {
        TfrmImpArqPosic d;
        d.ArquivoOrigem = Posicionado(rs);
        d.TabelaDestino = QStringLiteral("TSTIMP");
        d.FormShow();
        // Positions count from 1 and each slice starts where the previous one ends: 1+6=7,
        // 7+20=27, 27+10=37, and the date fills 37 to 46.
        auto fatia = [&](const char* coluna, int inicio, int comprimento) {
          Mapeia(d, coluna, "POSICAO_INICIAL", inicio);
          Mapeia(d, coluna, "COMPRIMENTO", comprimento);
        };
        fatia("CODIGO", 1, 6);
        fatia("NOME", 7, 20);
        fatia("VALOR", 27, 10);
        fatia("DATA", 37, 10);
        d.spiLinhasCommit->setValue(linhasCommit);
        d.btnOKClick();
        break;
      }
      case Fonte::Planilha: {
        TfrmImpPlanilha d;
        d.ArquivoOrigem = Pasta(rs);
        d.TabelaDestino = QStringLiteral("TSTIMP");
        d.IndiceAba = 0;
        d.FormShow();
        for (const char* c : {"CODIGO", "NOME", "VALOR", "DATA"}) {
          // Locate also moves the grid's dataset to the row of that destination column, and the
          // Edit and Post below act on that current row. A failed ASSERT leaves only this helper,
          // so the calling test goes on and fails on its own checks as well.
          ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(c)}));
          d.rxmDados->Edit();
          d.rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).SetAsString(QString::fromLatin1(c));
          d.rxmDados->Post();
        }
        d.spiLinhasCommit->setValue(linhasCommit);
        d.btnOKClick();
        break;
      }
    }
  }

  // The table as text, row by row.
  QStringList Tabela() {
    QStringList linhas;
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CODIGO, NOME, VALOR, DATA FROM TSTIMP ORDER BY CODIGO");
    q.Open();
    for (; !q.Eof(); q.Next())
      linhas << QStringLiteral("%1|%2|%3|%4")
                    .arg(q.FieldByName(QStringLiteral("CODIGO")).AsString(), q.FieldByName(QStringLiteral("NOME")).AsString(),
                         q.FieldByName(QStringLiteral("VALOR")).AsString(), q.FieldByName(QStringLiteral("DATA")).AsString());
    return linhas;
  }
};
DV_DB_TEST_SUITE(MotorImportacaoTest);

TEST_P(MotorImportacaoTest, TheThreeSourcesGiveTheSameTable) {
  const QStringList esperado{"1|ANA|12,5|15/03/2024", "2|JOAO DA SILVA|0|29/02/2024", "3|ÇÃO ÁGUA|-3,25|04/11/2018",
                             "4|Z|1234,75|31/12/1999"};
  for (Fonte f : {Fonte::Delimitada, Fonte::Posicionada, Fonte::Planilha}) {
    SCOPED_TRACE(static_cast<int>(f));
    // The sources share the keys 1 to 4, so the table is emptied before each one; otherwise rows
    // of the previous source would collide with or stand in for the new ones.
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    Importa(f, Registros());
    EXPECT_EQ(Tabela(), esperado) << Log().join('\n').toStdString();
    EXPECT_TRUE(Mensagens().contains(QStringLiteral("Importação concluída com sucesso.")));
  }
}

// Commit points and the line a failure names, on both sides of a block of
// N = 200 records: what stays is the committed blocks.
TEST_P(MotorImportacaoTest, CommitBlocksAndTheFailingLine) {
  // Holds the number of lines, the line with a bad value (0 for none, since lines count from 1),
  // the rows expected to stay and the commit marks expected in the log.
  struct Caso {
    int linhas, ruim, ficam;
    QStringList commits;
  };
  const std::vector<Caso> casos{{400, 0, 400, {"[200]", "[400]"}},
                                {401, 0, 401, {"[200]", "[400]"}},
                                {450, 450, 400, {"[200]", "[400]"}},
                                {450, 200, 0, {}},
                                {450, 201, 200, {"[200]"}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 linhas, ruim %2").arg(c.linhas).arg(c.ruim).toStdString());
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    // The log is removed for each case so that the marks and errors counted below belong to this
    // import alone.
    QFile::remove(ArqLog);
    QStringList linhas;
    for (int i = 1; i <= c.linhas; ++i)
      linhas << QStringLiteral("%1;N%1;%2;01/02/2024").arg(i).arg(i == c.ruim ? QStringLiteral("x") : QStringLiteral("1,5"));
    Delimitada(Arquivo(QStringLiteral("blocos.csv"), linhas), 200)->btnOKClick();
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), c.ficam);
    QStringList commits;
    for (const QString& l : Log())
      if (l.startsWith(QStringLiteral("Gravado no banco de dados até a linha "))) commits << l.mid(38);
    EXPECT_EQ(commits, c.commits);
    if (c.ruim) {
      EXPECT_EQ(Log().filter(QStringLiteral("Erro importando linha: %1. ** ").arg(c.ruim)).size(), 1)
          << Log().join('\n').toStdString();
    }
  }
}

// A row the database refuses (a repeated key) after earlier rows of its
// block were written: the log names that row's line, and only the
// committed blocks stay.
TEST_P(MotorImportacaoTest, ARowRefusedByTheDatabaseNamesItsLine) {
  QStringList linhas;
  for (int i = 1; i <= 500; ++i) linhas << QStringLiteral("%1;N%1;1;01/02/2024").arg(i == 450 ? 10 : i);
  const QString arquivo = Arquivo(QStringLiteral("chaves.csv"), linhas);
  Delimitada(arquivo, 200)->btnOKClick();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), 400);
  const QStringList erros = Log().filter(QStringLiteral("Erro importando linha: "));
  ASSERT_EQ(erros.size(), 1) << Log().join('\n').toStdString();
  EXPECT_TRUE(erros[0].startsWith(QStringLiteral("Erro importando linha: 450. ** "))) << erros[0].toStdString();
  EXPECT_TRUE(Log().join('\n').contains(QStringLiteral(" - CODIGO"))) << Log().join('\n').toStdString();
  // A failed import must leave the source file in place.
  EXPECT_TRUE(QFile::exists(arquivo));
}

// Keys the file gives and keys the counter hands out, in one import: the
// counter's probe sees the keys already read.
TEST_P(MotorImportacaoTest, NumberingSkipsKeysTheFileGave) {
  // Row A claims the number expected next from the counter, and row B leaves its key empty. If
  // PegaCodigo answers 5, A holds 6 and B has to get something above 6. The order of the lines
  // matters, since A's key must have been read before B is numbered.
  const qint64 proximo = dm->PegaCodigo(QStringLiteral("TSTIMP"), QStringLiteral("CODIGO"), 1, 0) + 1;
  Delimitada(Arquivo(QStringLiteral("mistas.csv"), {QStringLiteral("%1;A;1;01/02/2024").arg(proximo),
                                                     QStringLiteral(";B;1;01/02/2024")}))
      ->btnOKClick();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), 2) << Log().join('\n').toStdString();
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODIGO FROM TSTIMP WHERE NOME = 'A'")), proximo);
  EXPECT_GT(Conta(QStringLiteral("SELECT CODIGO FROM TSTIMP WHERE NOME = 'B'")), proximo);
}

// Under a zone with daylight saving, the day whose midnight the local clock
// skipped (4/11/2018 in São Paulo) and the hour it repeated keep their
// wall-clock values.
TEST_P(MotorImportacaoTest, DatesAroundDaylightSavingChanges) {
  const QByteArray zonaAntiga = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  // Restores the zone in its destructor, so a failed ASSERT that returns early does not leave the
  // whole process in São Paulo time. An empty saved value is treated as a variable that was not
  // set. Being declared before the dialog and the query, it is destroyed after them.
  struct Volta {
    QByteArray zona;
    ~Volta() {
      if (zona.isEmpty()) qunsetenv("TZ");
      else qputenv("TZ", zona);
      tzset();
    }
  } volta{zonaAntiga};
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTHORA (CODIGO INTEGER NOT NULL, DIA DATE, MOMENTO TIMESTAMP, "
                                 "PRIMARY KEY (CODIGO))"));
  // The table was created by direct SQL, so the cached catalog is dropped before the dialog looks
  // up its columns.
  dm->dba.Catalog().Invalidate();
  TfrmImpArqDelim d;
  // On 4/11/2018 the clock went from 00:00 to 01:00, so 00:30 did not exist; on 17/02/2018 the
  // hour from 23:00 ran twice. The third row puts a bare date into the timestamp, meaning a
  // midnight that did not exist, and it is expected back without a time part.
  d.ArquivoOrigem = Arquivo(QStringLiteral("horas.csv"), {"1;04/11/2018;04/11/2018 00:30:00",
                                                          "2;17/02/2018;17/02/2018 23:30:00",
                                                          "3;03/11/2018;04/11/2018"});
  d.TabelaDestino = QStringLiteral("TSTHORA");
  d.Delimitador = QStringLiteral(";");
  d.FormShow();
  Mapeia(d, "CODIGO", "POSICAO", 1);
  Mapeia(d, "DIA", "POSICAO", 2);
  Mapeia(d, "MOMENTO", "POSICAO", 3);
  d.btnOKClick();
  ASSERT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTHORA")), 3) << Log().join('\n').toStdString();
  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT DIA, MOMENTO FROM TSTHORA ORDER BY CODIGO");
  q.Open();
  QStringList lido;
  for (; !q.Eof(); q.Next())
    lido << q.Fields(0).AsString() + QLatin1Char('|') + q.Fields(1).AsString();
  EXPECT_EQ(lido, (QStringList{"04/11/2018|04/11/2018 00:30:00", "17/02/2018|17/02/2018 23:30:00",
                               "03/11/2018|04/11/2018"}));
}

// "&Importar" pressed again while a text file is imported (window messages
// run between lines) starts nothing: one import, one start line.
TEST_P(MotorImportacaoTest, ASecondPressDuringATextImportIsIgnored) {
  TfrmImpArqDelim d;
  d.ArquivoOrigem = Delimitado(Registros());
  d.TabelaDestino = QStringLiteral("TSTIMP");
  d.Delimitador = QStringLiteral(";");
  d.FormShow();
  TfrmImpArqDelim* dialogo = &d;
  // The formula presses the button from inside the import, once for each row it is evaluated on,
  // which makes the re-entry happen at a fixed point instead of depending on message timing. The
  // value 7 it returns shows in CODPROD that the outer import carried on after each press.
  expr::RegistraFuncao({QStringLiteral("DVREENTRA"), QString(), QString(), QString(),
                        [dialogo](const QList<expr::Resultado>&) {
                          dialogo->btnOKClick();
                          return expr::Resultado::DeInteiro(7);
                        }});
  Mapeia(d, "CODIGO", "POSICAO", 1);
  Mapeia(d, "NOME", "POSICAO", 2);
  Mapeia(d, "CODPROD", "FORMULA", "DVREENTRA()");
  d.btnOKClick();
  // The registered function keeps a pointer to the dialog on this stack frame, so it must be
  // removed before the dialog goes out of scope.
  expr::RemoveFuncao(QStringLiteral("DVREENTRA"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP WHERE CODPROD = 7")), 4) << Log().join('\n').toStdString();
  EXPECT_EQ(Log().filter(QStringLiteral("*** Iniciando")).size(), 1);
  EXPECT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso."));
}

}  // namespace
