// The import under faults and hostile input: a server lost in the middle of
// an import, NUL characters in values, CR-only and mixed line ends, UTF-8
// files, numbers that do not fit their column, settings files too large or
// broken, a save cut short, and the modes of the files the program creates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSpinBox>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/MapeamentoComum.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmImpPlanilha.h"
#include "app/importacao/Fonte.h"
#include "base/DmTSI.h"
#include "base/sqltexto.h"
#include "base/xlsescrita.h"
#include "platform/db/Aliases.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/IniFile.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SettingsStore.h"
#include "tests/app/ImportacaoTest.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr qsizetype kBloco = 1 << 20;  // the line reader's block

QString GravaBytes(const QString& caminho, const QByteArray& bytes) {
  QFile f(caminho);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  return caminho;
}

QByteArray Utf8(const char* s) { return QByteArray(s); }
QByteArray Cp1252(const char* utf8) { return os::ToCp1252(QString::fromUtf8(utf8)); }

// ---- the line reader ------------------------------------------------------------------------------

struct CasoLeitor {
  const char* nome;
  QByteArray bytes;
  QStringList linhas;
};

TEST(LeitorLinhasTest, LineEndsAndEncodings) {
  const QByteArray longa(kBloco - 1, 'x');  // its line end starts at the last byte of the first block
  const QByteArray ascii = QByteArray("a;1\n").repeated(kBloco / 4 + 10);
  QStringList linhasAscii;
  for (int i = 0; i < kBloco / 4 + 10; ++i) linhasAscii << QStringLiteral("a;1");
  const std::vector<CasoLeitor> casos{
      {"CR LF", "a;1\r\nb;2\r\n", {"a;1", "b;2"}},
      {"LF", "a;1\nb;2\n", {"a;1", "b;2"}},
      {"CR alone", "a;1\rb;2\r", {"a;1", "b;2"}},
      {"no line end after the last line", "a\rb", {"a", "b"}},
      {"mixed line ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"CR then CR LF: an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"CR LF across two blocks", longa + "\r\nb", {QString::fromLatin1(longa), "b"}},
      {"CR alone at the end of a block", longa + "\rb", {QString::fromLatin1(longa), "b"}},
      {"CR at the end of the file", longa + "\r", {QString::fromLatin1(longa)}},
      {"UTF-8 with its mark", Utf8("\xEF\xBB\xBF" "20;AÇÃO\r\n"), {"20;AÇÃO"}},
      {"UTF-8 without a mark", Utf8("1;ação\n2;AÇÃO\n"), {"1;ação", "2;AÇÃO"}},
      {"Windows-1252 accents", Cp1252("1;ação\n2;AÇÃO\n"), {"1;ação", "2;AÇÃO"}},
      {"UTF-8 first seen after a block of ASCII", ascii + Utf8("ÁGUA\n"), linhasAscii + QStringList{"ÁGUA"}},
      {"valid UTF-8 at first, Windows-1252 later: Windows-1252",
       Utf8("Ç\n") + Cp1252("Ç\n"), {QString::fromUtf8("Ã‡"), "Ç"}},
      {"the mark decides even over bytes that are no UTF-8", Utf8("\xEF\xBB\xBF" "A\xC7"), {QString::fromUtf8("A\xEF\xBF\xBD")}},
      {"a NUL is a character of the line", QByteArray("a\0b\r\n", 5), {QString(QStringLiteral("a")) + QChar(0) + "b"}},
  };
  QTemporaryDir pasta;
  for (const CasoLeitor& c : casos) {
    SCOPED_TRACE(c.nome);
    importacao::LeitorLinhas leitor(GravaBytes(pasta.filePath(QStringLiteral("linhas.txt")), c.bytes));
    QStringList lidas;
    QString linha;
    while (leitor.Proxima(linha)) lidas << linha;
    EXPECT_EQ(lidas.size(), c.linhas.size());
    if (lidas.size() < 20) EXPECT_EQ(lidas, c.linhas);
    else EXPECT_TRUE(lidas == c.linhas);
    EXPECT_EQ(leitor.Linhas(), c.linhas.size());
  }
}

// ---- imports -------------------------------------------------------------------------------------

enum class Estrada { Delimitada, Posicionada, Planilha };

class FalhasImportacaoTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }

  // A dialog on TSTIMP with CODIGO and NOME mapped: fields 1 and 2 of a
  // delimited line, slices 1-6 and 7-26 of a fixed-width one, the columns
  // "CODIGO" and "NOME" of a workbook.
  std::unique_ptr<TfTovOkCan> Dialogo(Estrada e, const QString& arquivo) {
    if (e == Estrada::Planilha) {
      auto d = std::make_unique<TfrmImpPlanilha>();
      d->ArquivoOrigem = arquivo;
      d->TabelaDestino = QStringLiteral("TSTIMP");
      d->IndiceAba = 0;
      d->FormShow();
      for (const char* c : {"CODIGO", "NOME"}) {
        EXPECT_TRUE(d->rxmDados->Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(c)}));
        d->rxmDados->Edit();
        d->rxmDados->FieldByName(QStringLiteral("COLUNA_PLANILHA")).SetAsString(QString::fromLatin1(c));
        d->rxmDados->Post();
      }
      return d;
    }
    std::unique_ptr<TfrmImpTexto> d;
    if (e == Estrada::Delimitada) {
      auto delim = std::make_unique<TfrmImpArqDelim>();
      delim->Delimitador = QStringLiteral(";");
      d = std::move(delim);
    } else {
      d = std::make_unique<TfrmImpArqPosic>();
    }
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = QStringLiteral("TSTIMP");
    d->FormShow();
    if (e == Estrada::Delimitada) {
      Mapeia(*d, "CODIGO", "POSICAO", 1);
      Mapeia(*d, "NOME", "POSICAO", 2);
    } else {
      Mapeia(*d, "CODIGO", "POSICAO_INICIAL", 1);
      Mapeia(*d, "CODIGO", "COMPRIMENTO", 6);
      Mapeia(*d, "NOME", "POSICAO_INICIAL", 7);
      Mapeia(*d, "NOME", "COMPRIMENTO", 20);
    }
    return d;
  }
  static void Importa(TfTovOkCan& d) {
    if (auto* t = qobject_cast<TfrmImpTexto*>(&d)) t->btnOKClick();
    else static_cast<TfrmImpPlanilha&>(d).btnOKClick();
  }

  // Lines as the dialog of the road reads them.
  static QStringList Linhas(Estrada e, const std::vector<std::pair<int, QString>>& registros) {
    QStringList linhas;
    for (const auto& [codigo, nome] : registros)
      linhas << (e == Estrada::Delimitada ? QStringLiteral("%1;%2").arg(codigo).arg(nome)
                                          : QStringLiteral("%1%2").arg(codigo, 6, 10, QLatin1Char('0')).arg(nome, -20));
    return linhas;
  }

  QString Pasta(const std::vector<std::pair<int, QString>>& registros) {
    xlsescrita::TPlanilhaSimples p(QStringLiteral("Dados"));
    p.Texto(0, 0, QStringLiteral("CODIGO"));
    p.Texto(0, 1, QStringLiteral("NOME"));
    int l = 1;
    for (const auto& [codigo, nome] : registros) {
      p.Numero(l, 0, codigo, xlsescrita::Formato::Inteiro);
      p.Texto(l++, 1, nome);
    }
    const QString caminho = pasta.filePath(QStringLiteral("dados.xls"));
    p.Salva(caminho);
    return caminho;
  }

  QStringList Tabela() {
    QStringList linhas;
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CODIGO, NOME FROM TSTIMP ORDER BY CODIGO");
    q.Open();
    for (; !q.Eof(); q.Next()) linhas << q.Fields(0).AsString() + QLatin1Char('|') + q.Fields(1).AsString();
    return linhas;
  }
  QString Despejo() const { return Log().join(QLatin1Char('\n')); }
};
DV_DB_TEST_SUITE(FalhasImportacaoTest);

// The same rows whatever the line ends and the encoding of the file; the
// UTF-8 mark is no part of the first key, and slices count characters.
TEST_P(FalhasImportacaoTest, TextFilesWhateverTheirLineEndsAndEncoding) {
  struct Caso {
    const char* nome;
    const char* fimDeLinha;
    bool utf8, marca;
  };
  const Caso casos[] = {{"CR LF", "\r\n", false, false},
                        {"LF", "\n", false, false},
                        {"CR", "\r", false, false},
                        {"UTF-8 with its mark", "\r\n", true, true},
                        {"UTF-8 without a mark", "\n", true, false}};
  for (Estrada e : {Estrada::Delimitada, Estrada::Posicionada})
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (e == Estrada::Delimitada ? " delimited" : " fixed-width"));
      dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
      script.script.shown.clear();
      QByteArray bytes = c.marca ? QByteArray("\xEF\xBB\xBF") : QByteArray();
      for (const QString& l : Linhas(e, {{20, QStringLiteral("AÇÃO")}, {21, QStringLiteral("ÁGUA DOCE")}}))
        bytes += (c.utf8 ? l.toUtf8() : os::ToCp1252(l)) + c.fimDeLinha;
      const QString arquivo = GravaBytes(pasta.filePath(QStringLiteral("dados.txt")), bytes);
      auto d = Dialogo(e, arquivo);
      Importa(*d);
      EXPECT_EQ(Tabela(), (QStringList{"20|AÇÃO", "21|ÁGUA DOCE"})) << Despejo().toStdString();
      EXPECT_EQ(Mensagens(), QStringList{"Importação concluída com sucesso."});
      QFile::remove(pasta.filePath(QStringLiteral("$dados.txt")));
    }
}

// A NUL character in a value refuses its line with the line and where the
// character stands, the same on both engines; nothing of the file stays.
TEST_P(FalhasImportacaoTest, ANulCharacterRefusesItsLine) {
  const QString comNulo = QStringLiteral("B") + QChar(0) + QStringLiteral("IA");
  const std::vector<std::pair<int, QString>> registros{{1, QStringLiteral("ANA")}, {2, comNulo}};
  struct Caso {
    Estrada estrada;
    QString mensagem;
  };
  const Caso casos[] = {
      {Estrada::Delimitada, QStringLiteral("Linha 2, posição 2: o valor contém um caractere nulo.")},
      {Estrada::Posicionada, QStringLiteral("Linha 2, posição 8: o valor contém um caractere nulo.")},
      {Estrada::Planilha, QStringLiteral("Linha 3, coluna NOME: o valor contém um caractere nulo.")}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensagem.toStdString());
    script.script.shown.clear();
    QFile::remove(ArqLog);
    const QString arquivo = c.estrada == Estrada::Planilha
                                ? Pasta(registros)
                                : Arquivo(QStringLiteral("nulo.txt"), Linhas(c.estrada, registros));
    auto d = Dialogo(c.estrada, arquivo);
    Importa(*d);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), 0);
    EXPECT_TRUE(Mensagens().contains(c.mensagem)) << Mensagens().join('\n').toStdString();
    const QStringList erros = Log().filter(QStringLiteral("Erro importando linha: "));
    ASSERT_EQ(erros.size(), 1) << Despejo().toStdString();
    EXPECT_THAT(erros[0].toStdString(), HasSubstr(c.mensagem.toStdString()));
    EXPECT_TRUE(QFile::exists(arquivo)) << "the file keeps its name";
  }
}

// A text longer than its column stops the import at its line, naming the
// line, the column and its size, like any other invalid value: nothing is
// cut, and the lines committed before stay.
TEST_P(FalhasImportacaoTest, ATextLongerThanItsColumnStopsAtItsLine) {
  // A partner's phone of 14 characters into TELEFONE (13) on line 202, after
  // a commit at line 200.
  {
    QStringList linhas;
    for (int i = 1; i <= 201; ++i) linhas << QStringLiteral("%1;ARMAZÉM %1;(31)3333-%2").arg(i).arg(i, 4, 10, QLatin1Char('0'));
    linhas << QStringLiteral("202;ARMAZÉM TRÊS;(31) 3333-1003") << QStringLiteral("203;ARMAZÉM QUATRO;3333-1004");
    TfrmImpArqDelim d;
    d.ArquivoOrigem = Arquivo(QStringLiteral("parceiros.txt"), linhas);
    d.TabelaDestino = QStringLiteral("TGFPAR");
    d.Delimitador = QStringLiteral(";");
    d.FormShow();
    Mapeia(d, "CODPARC", "POSICAO", 1);
    Mapeia(d, "NOMEPARC", "POSICAO", 2);
    Mapeia(d, "TELEFONE", "POSICAO", 3);
    d.spiLinhasCommit->setValue(200);
    d.btnOKClick();
    const QString mensagem =
        QStringLiteral("Linha 202, coluna TELEFONE: o valor \"(31) 3333-1003\" tem 14 caracteres, mais que os 13 da coluna.");
    EXPECT_TRUE(Mensagens().contains(mensagem)) << Mensagens().join('\n').toStdString();
    EXPECT_FALSE(Mensagens().contains(QStringLiteral("Importação concluída com sucesso.")));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC BETWEEN 1 AND 200")), 200);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC > 200")), 0);
    const QStringList erros = Log().filter(QStringLiteral("Erro importando linha: 202. ** "));
    ASSERT_EQ(erros.size(), 1) << Despejo().toStdString();
    EXPECT_THAT(erros[0].toStdString(), HasSubstr(mensagem.toStdString()));
  }
  // A workbook names its own row; blanks after a text are no part of it.
  script.script.shown.clear();
  QFile::remove(ArqLog);
  const QString longo = QString(41, QLatin1Char('A'));
  auto d = Dialogo(Estrada::Planilha, Pasta({{1, QString(40, QLatin1Char('B')) + QStringLiteral("   ")}, {2, longo}}));
  Importa(*d);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), 0);
  EXPECT_TRUE(Mensagens().contains(QStringLiteral("Linha 3, coluna NOME: o valor \"%1\" tem 41 caracteres, mais que os 40 da coluna.").arg(longo)))
      << Mensagens().join('\n').toStdString();
}

// Numbers are checked against the declared type of their column, whatever
// their source, so that SQLite does not keep what PostgreSQL refuses.
TEST_P(FalhasImportacaoTest, NumbersOutsideTheirColumnsRange) {
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTFAIXA (CODIGO INTEGER NOT NULL, PEQ SMALLINT, INTE INTEGER, "
                                 "DEC DECIMAL(15,2), GRANDE BIGINT, PRIMARY KEY (CODIGO))"));
  dm->dba.Catalog().Invalidate();
  struct Caso {
    const char* coluna;
    const char* campo;  // POSICAO: the value is field 2 of the line; FIXO: a fixed value
    const char* valor;
    const char* recusa;  // the message, or nothing when the value is stored
    const char* guardado = nullptr;  // what is stored, when not the value as typed
  };
  const Caso casos[] = {
      {"PEQ", "POSICAO", "40000", "O valor 40000 está fora da faixa da coluna PEQ (SMALLINT)."},
      {"PEQ", "POSICAO", "-32769", "O valor -32769 está fora da faixa da coluna PEQ (SMALLINT)."},
      {"PEQ", "POSICAO", "-32768", nullptr},
      {"PEQ", "FIXO", "40000", "O valor 40000 está fora da faixa da coluna PEQ (SMALLINT)."},
      {"INTE", "POSICAO", "3000000000", "O valor 3000000000 está fora da faixa da coluna INTE (INTEGER)."},
      {"INTE", "POSICAO", "2147483647", nullptr},
      {"DEC", "POSICAO", "1,0E308", "está fora da faixa da coluna DEC (DECIMAL(15,2))."},
      {"DEC", "POSICAO", "10000000000000", "está fora da faixa da coluna DEC (DECIMAL(15,2))."},
      {"DEC", "POSICAO", "-9999999999999,99", nullptr},
      // The message quotes the value as typed, not as a number rounded.
      {"DEC", "POSICAO", "123456789012345,67", "O valor 123456789012345,67 está fora da faixa da coluna DEC (DECIMAL(15,2))."},
      // Both engines keep the column's two places, halves away from zero.
      {"DEC", "POSICAO", "1,005", nullptr, "1,01"},
      {"DEC", "POSICAO", "2,675", nullptr, "2,68"},
      {"DEC", "POSICAO", "0,125", nullptr, "0,13"},
      {"DEC", "POSICAO", "-2,675", nullptr, "-2,68"},
      {"DEC", "FIXO", "0,125", nullptr, "0,13"},
      // An amount is read exactly from its text, not through a binary
      // floating-point number that lies a hair below the half.
      {"DEC", "POSICAO", "10000000000,015", nullptr, "10000000000,02"},
      {"DEC", "POSICAO", "99999999999,995", nullptr, "100000000000"},
      {"DEC", "POSICAO", "9999999999999,995", "O valor 9999999999999,995 está fora da faixa da coluna DEC (DECIMAL(15,2))."},
      {"DEC", "POSICAO", "  12,5", nullptr, "12,5"},
      // An exponent is read as before; a point or thousands marks are no number.
      {"DEC", "POSICAO", "1,5E2", nullptr, "150"},
      {"DEC", "POSICAO", "1.234,56", "O valor 1.234,56 da Posição não é do tipo Decimal."},
      {"GRANDE", "POSICAO", "9223372036854775807", nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.coluna) + " " + c.campo + " " + c.valor);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTFAIXA"));
    QFile::remove(ArqLog);
    TfrmImpArqDelim d;
    d.ArquivoOrigem = Arquivo(QStringLiteral("faixa.csv"), {QStringLiteral("1;%1").arg(QLatin1String(c.valor))});
    d.TabelaDestino = QStringLiteral("TSTFAIXA");
    d.Delimitador = QStringLiteral(";");
    d.FormShow();
    Mapeia(d, "CODIGO", "POSICAO", 1);
    if (QLatin1String(c.campo) == QLatin1String("FIXO")) Mapeia(d, c.coluna, "FIXO", QLatin1String(c.valor));
    else Mapeia(d, c.coluna, "POSICAO", 2);
    d.btnOKClick();
    if (!c.recusa) {
      ASSERT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTFAIXA")), 1) << Despejo().toStdString();
      db::Query q(nullptr, &dm->dba);
      q.SQL << QStringLiteral("SELECT %1 FROM TSTFAIXA").arg(QLatin1String(c.coluna));
      q.Open();
      EXPECT_EQ(q.Fields(0).AsString(), QLatin1String(c.guardado ? c.guardado : c.valor));
      // The stored value itself, not only its text.
      if (c.guardado)
        EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTFAIXA WHERE DEC = %1")
                            .arg(QString::fromLatin1(c.guardado).replace(QLatin1Char(','), QLatin1Char('.')))),
                  1);
      continue;
    }
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTFAIXA")), 0);
    const QStringList erros = Log().filter(QStringLiteral("Erro importando linha: 1. ** "));
    ASSERT_EQ(erros.size(), 1) << Despejo().toStdString();
    EXPECT_THAT(erros[0].toStdString(), HasSubstr(c.recusa));
    EXPECT_TRUE(erros[0].endsWith(QStringLiteral(" - ") + QLatin1String(c.coluna))) << erros[0].toStdString();
  }
}

// The server drops the connection in the middle of an import (its backend is
// ended from another connection): the committed blocks stay, the log gets
// the error and the closing lines with the workstation's clock, and the
// person never sees the server's time fail.
TEST_P(FalhasImportacaoTest, TheServerLostInTheMiddleOfAnImport) {
  if (!Pg()) {
    // The embedded engine runs in this process; what is left to check is
    // the log line whose server time cannot be read.
    dm->dba.Close();
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    DmLodvar().GravaLog(ArqLog, QStringLiteral("sem servidor"));
    const QStringList linhas = os::ReadTextLines(ArqLog);
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_TRUE(linhas[0].endsWith(QStringLiteral(" -- sem servidor")));
    const QDateTime quando = os::ToQDateTime(os::StrToDateTime(linhas[0].section(QStringLiteral(" -- "), 0, 0)));
    EXPECT_GE(quando, antes);
    EXPECT_LE(quando, QDateTime::currentDateTime().addSecs(1));
    return;
  }
  const qint64 pid = dm->dba.SelectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
  std::unique_ptr<db::Connection> outra = Outra();
  db::Connection* admin = outra.get();
  int chamadas = 0;
  expr::RegistraFuncao({QStringLiteral("DVDERRUBA"), QString(), QString(), QString(),
                        [&chamadas, admin, pid](const QList<expr::Resultado>&) {
                          if (++chamadas == 300) {
                            admin->ExecSQL(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                            for (int i = 0; i < 200 && admin->SelectValue(QStringLiteral(
                                                          "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1")
                                                                           .arg(pid))
                                                               .toLongLong() > 0;
                                 ++i)
                              QThread::msleep(10);
                          }
                          return expr::Resultado::DeInteiro(7);
                        }});
  QStringList linhas;
  for (int i = 1; i <= 450; ++i) linhas << QStringLiteral("%1;N%1").arg(i);
  TfrmImpArqDelim d;
  d.ArquivoOrigem = Arquivo(QStringLiteral("queda.csv"), linhas);
  d.TabelaDestino = QStringLiteral("TSTIMP");
  d.Delimitador = QStringLiteral(";");
  d.FormShow();
  Mapeia(d, "CODIGO", "POSICAO", 1);
  Mapeia(d, "NOME", "POSICAO", 2);
  Mapeia(d, "CODPROD", "FORMULA", "DVDERRUBA()");
  d.spiLinhasCommit->setValue(200);
  d.btnOKClick();
  expr::RemoveFuncao(QStringLiteral("DVDERRUBA"));

  EXPECT_EQ(admin->SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")).toLongLong(), 200);
  const QStringList log = Log();
  const QStringList erros = log.filter(QStringLiteral("Erro importando linha: "));
  ASSERT_EQ(erros.size(), 1) << Despejo().toStdString();
  EXPECT_THAT(erros[0].toStdString(), Not(HasSubstr("ServerDataHora")));
  EXPECT_EQ(log.last(), QStringLiteral("*** Finalizando Importação Via TXT Delimitado da Tabela TSTIMP. ***"));
  for (const QString& m : Mensagens()) EXPECT_THAT(m.toStdString(), Not(HasSubstr("ServerDataHora")));
  // The server's own message is logged and shown, once.
  std::vector<QString> mostradas;
  for (const ui::ScriptedInteraction::Shown& s : script.script.shown)
    if (s.type == ui::MsgDlgType::Error) mostradas.push_back(s.text);
  ASSERT_EQ(mostradas.size(), 1u) << Mensagens().join('\n').toStdString();
  EXPECT_THAT(Despejo().toStdString(), HasSubstr((QStringLiteral(" ** ") + mostradas[0]).toStdString()));
  EXPECT_THAT(mostradas[0].toStdString(), HasSubstr("connection"));
  EXPECT_TRUE(QFile::exists(d.ArquivoOrigem));
}

// Settings files far too large for what they hold are refused at once:
// "PreConfig.ini" when the dialog opens (the mapping comes from the
// catalogue alone), "DePara.ini" when an import translates.
TEST_P(FalhasImportacaoTest, OversizedSettingsFilesAreRefusedAtOnce) {
  auto enorme = [](const QString& caminho) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(20 * 1024 * 1024));
  };
  enorme(ArqPreConfig);
  QElapsedTimer relogio;
  relogio.start();
  TfrmImpArqDelim d;
  d.ArquivoOrigem = Arquivo(QStringLiteral("dados.csv"), {QStringLiteral("1;ANA")});
  d.TabelaDestino = QStringLiteral("TSTIMP");
  d.Delimitador = QStringLiteral(";");
  try {
    d.FormShow();
    ADD_FAILURE() << "the pre-configuration was read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O arquivo %1 tem mais de 10 MB e não será lido.").arg(ArqPreConfig));
  }
  EXPECT_LT(relogio.elapsed(), 2000);
  EXPECT_EQ(d.rxmDados->RecordCount(), 6) << "the catalogue's rows are there";
  EXPECT_TRUE(d.rxmDados->FieldByName(QStringLiteral("COLUNA")).ReadOnly);
  QFile::remove(ArqPreConfig);

  enorme(ArqDePara);
  Mapeia(d, "CODIGO", "POSICAO", 1);
  Mapeia(d, "NOME", "POSICAO", 2);
  Mapeia(d, "NOME", "DE_PARA", "ANA>ANNA");
  try {
    d.btnOKClick();
    ADD_FAILURE() << "the value translations were read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("O arquivo %1 tem mais de 10 MB e não será lido.").arg(ArqDePara));
  }
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTIMP")), 0);
}

// A position that is no integer, or does not fit one, is refused in the
// user's language naming the column, not wrapped into another position.
TEST_P(FalhasImportacaoTest, ABadPositionInAPreConfigurationIsRefused) {
  for (const char* posicao : {"99999999999", "3a"}) {
    SCOPED_TRACE(posicao);
    os::IniFile ini(ArqPreConfig);
    ini.WriteString(QStringLiteral("TSTIMPCvs"), QStringLiteral("CODIGO"), QStringLiteral("|1|||"));
    ini.WriteString(QStringLiteral("TSTIMPCvs"), QStringLiteral("NOME"),
                    QStringLiteral("|%1|||").arg(QLatin1String(posicao)));
    TfrmImpArqDelim d;
    d.TabelaDestino = QStringLiteral("TSTIMP");
    d.Delimitador = QStringLiteral(";");
    try {
      d.FormShow();
      ADD_FAILURE() << "the position was taken";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("A pré-configuração da coluna NOME tem um número inválido: \"%1\".")
                                 .arg(QLatin1String(posicao)));
    }
    ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {QStringLiteral("CODIGO")}));
    EXPECT_EQ(d.rxmDados->FieldByName(QStringLiteral("POSICAO")).AsInteger(), 1) << "rows before it keep what they read";
    ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {QStringLiteral("NOME")}));
    EXPECT_EQ(d.rxmDados->FieldByName(QStringLiteral("POSICAO")).AsInteger(), 0);
  }
}

// A save killed in the middle (the process ends between two rows of the
// mapping) leaves the previous pre-configuration whole.
TEST_P(FalhasImportacaoTest, ASaveKilledMidwayLeavesThePreviousFile) {
  TfrmImpArqDelim d;
  d.TabelaDestino = QStringLiteral("TSTIMP");
  d.Delimitador = QStringLiteral(";");
  d.FormShow();
  Mapeia(d, "CODIGO", "POSICAO", 1);
  Mapeia(d, "NOME", "POSICAO", 2);
  d.btnGravarClick();
  QFile arquivo(ArqPreConfig);
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  const QByteArray antes = arquivo.readAll();
  arquivo.close();
  ASSERT_TRUE(antes.contains("NOME=|2|||"));

  Mapeia(d, "CODIGO", "POSICAO", 3);
  Mapeia(d, "NOME", "POSICAO", 4);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    // Killed when the save moves past the third row of the mapping.
    int linhas = 0;
    d.rxmDados->AfterScroll = [&linhas](db::DataSet&) {
      if (++linhas == 3) raise(SIGKILL);
    };
    mapeamento::GravaPreConfiguracao(*d.rxmDados, {QStringLiteral("FIXO"), QStringLiteral("POSICAO"),
                                                   QStringLiteral("FORMULA"), QStringLiteral("DE_PARA")},
                                     QStringLiteral("TSTIMPCvs"));
    _exit(0);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(estado)) << "the save was not cut short";
  ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
  EXPECT_EQ(arquivo.readAll(), antes);
}

// Whatever the umask, what the program creates is its user's alone: files
// 0600, folders 0700.
TEST_P(FalhasImportacaoTest, CreatedFilesArePrivate) {
  const mode_t mascara = umask(0);
  struct Volta {
    mode_t m;
    ~Volta() { umask(m); }
  } volta{mascara};
  auto modo = [](const QString& caminho) {
    struct stat st {};
    if (stat(QFile::encodeName(caminho).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
  };
  const QString config = pasta.filePath(QStringLiteral("config/datavarro"));
  const QString dados = pasta.filePath(QStringLiteral("dados"));
  const QByteArray configAntes = qgetenv("DATAVARRO_CONFIG"), dadosAntes = qgetenv("XDG_DATA_HOME");
  qputenv("DATAVARRO_CONFIG", config.toUtf8());
  qputenv("XDG_DATA_HOME", dados.toUtf8());
  struct VoltaAmbiente {
    QByteArray config, dados;
    ~VoltaAmbiente() {
      if (config.isEmpty()) qunsetenv("DATAVARRO_CONFIG");
      else qputenv("DATAVARRO_CONFIG", config);
      if (dados.isEmpty()) qunsetenv("XDG_DATA_HOME");
      else qputenv("XDG_DATA_HOME", dados);
    }
  } voltaAmbiente{configAntes, dadosAntes};

  struct Caso {
    const char* nome;
    std::function<void()> cria;
    QStringList arquivos, pastas;
  };
  const QString banco = pasta.filePath(QStringLiteral("novo.db"));
  const std::vector<Caso> casos{
      {"database",
       [&] {
         db::Connection c;
         db::ConnectionParams p;
         p.engine = db::Engine::SQLite;
         p.database = banco;
         c.Open(p);
         c.ExecSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
       },
       {banco},
       {}},
      {"program folder",
       [] {
         const QByteArray casa = qgetenv("DATAVARRO_HOME");
         qunsetenv("DATAVARRO_HOME");
         os::ProgramFolder();
         qputenv("DATAVARRO_HOME", casa);
       },
       {},
       {dados + QStringLiteral("/datavarro"), dados}},
      {"Aliases.ini", [] { db::EnsureEmbeddedAlias(); }, {db::AliasesFile()}, {}},
      {"settings", [] { os::SettingsStore::WriteString(QStringLiteral("VEX"), QStringLiteral("USUARIO"), "ANA"); },
       {os::SettingsStore::FilePath()},
       {config, QFileInfo(config).path()}},
      {"PreConfig.ini",
       [] { DmLodvar().GravaValorIni(ArqPreConfig, QStringLiteral("TSTIMPCvs"), QStringLiteral("CODIGO"), "|1|||"); },
       {ArqPreConfig},
       {}},
      {"DePara.ini", [] { DmLodvar().GravaValorIni(ArqDePara, QStringLiteral("TSTIMPCvs"), QStringLiteral("NOME"), "1|_|"); },
       {ArqDePara},
       {}},
      {"log", [] { DmLodvar().GravaLog(ArqLog, QStringLiteral("linha")); }, {ArqLog}, {}},
      {"SQL dump",
       [&] {
         os::SettingsStore::WriteBool(QLatin1String(kSecaoDepuracao), QLatin1String(kChaveDespejaSQL), true);
         db::Query q(nullptr, &dm->dba);
         q.setObjectName(QStringLiteral("queDespejo"));
         q.SQL << QStringLiteral("SELECT 1 AS UM");
         DespejaSQL(q);
       },
       {PastaDespejoSQL() + QStringLiteral("/queDespejo.txt")},
       {PastaDespejoSQL(), QFileInfo(PastaDespejoSQL()).path()}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.cria();
    for (const QString& a : c.arquivos) EXPECT_EQ(modo(a), 0600) << a.toStdString();
    for (const QString& p : c.pastas) EXPECT_EQ(modo(p), 0700) << p.toStdString();
  }
  // The database's journal takes the database's mode.
  for (const QString& sufixo : {QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFile::exists(banco + sufixo)) EXPECT_EQ(modo(banco + sufixo), 0600) << sufixo.toStdString();
  // A file that exists keeps its mode.
  ASSERT_TRUE(QFile::setPermissions(ArqPreConfig, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
  DmLodvar().GravaValorIni(ArqPreConfig, QStringLiteral("TSTIMPCvs"), QStringLiteral("NOME"), "|2|||");
  EXPECT_EQ(modo(ArqPreConfig), 0644);
}

// Beside each destination column the mapping shows, read-only, what the
// column holds (empty for a column the data model does not title), on both
// roads; the description is never saved with the pre-configuration.
TEST_P(FalhasImportacaoTest, TheMappingDescribesEachDestinationColumn) {
  const std::pair<const char*, const char*> casos[] = {{"CODPARC", "Cód. Parceiro"},
                                                       {"NOMEPARC", "Nome do Parceiro"},
                                                       {"LIMCRED", "Limite de Crédito"},
                                                       {"TELEFONE", "Telefone"},
                                                       {"CEP", "CEP"},
                                                       {"AD_EMPPARC", ""}};
  for (const Estrada e : {Estrada::Delimitada, Estrada::Planilha}) {
    SCOPED_TRACE(e == Estrada::Planilha ? "workbook" : "delimited");
    std::unique_ptr<TfTovOkCan> dono;
    db::MemoryTable* mapa = nullptr;
    if (e == Estrada::Planilha) {
      auto d = std::make_unique<TfrmImpPlanilha>();
      d->ArquivoOrigem = Pasta({{1, QStringLiteral("A")}});
      d->TabelaDestino = QStringLiteral("TGFPAR");
      d->IndiceAba = 0;
      d->FormShow();
      mapa = d->rxmDados;
      dono = std::move(d);
    } else {
      auto d = std::make_unique<TfrmImpArqDelim>();
      d->Delimitador = QStringLiteral(";");
      d->TabelaDestino = QStringLiteral("TGFPAR");
      d->FormShow();
      mapa = d->rxmDados;
      dono = std::move(d);
    }
    for (const auto& [coluna, descricao] : casos) {
      ASSERT_TRUE(mapa->Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(coluna)})) << coluna;
      EXPECT_EQ(mapa->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QString::fromUtf8(descricao)) << coluna;
    }
    db::Field& campo = mapa->FieldByName(QStringLiteral("DESCRICAO"));
    EXPECT_TRUE(campo.ReadOnly);
    // Shown beside the column's name.
    auto* modelo = dono->findChild<db::GridModel*>(QStringLiteral("dsoDados"));
    ASSERT_NE(modelo, nullptr);
    ASSERT_EQ(modelo->FieldAt(1), &campo);
    EXPECT_EQ(modelo->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Descrição"));
    // Saved with every required column given a fixed value.
    QStringList exigidas;
    for (mapa->First(); !mapa->Eof(); mapa->Next())
      if (mapa->FieldByName(QStringLiteral("PODE_NULO")).AsString() == QStringLiteral("NÃO"))
        exigidas << mapa->FieldByName(QStringLiteral("COLUNA")).AsString();
    for (const QString& coluna : exigidas) {
      ASSERT_TRUE(mapa->Locate(QStringLiteral("COLUNA"), {coluna}));
      mapa->Edit();
      mapa->FieldByName(QStringLiteral("FIXO")).SetAsString(QStringLiteral("1"));
      mapa->Post();
    }
    if (auto* t = qobject_cast<TfrmImpTexto*>(dono.get())) t->btnGravarClick();
    else static_cast<TfrmImpPlanilha&>(*dono).btnGravarClick();
    QFile arquivo(ArqPreConfig);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QString salvo = QString::fromLatin1(arquivo.readAll());
    EXPECT_TRUE(salvo.contains(QLatin1String("CODPARC="))) << "the mapping was saved";
    EXPECT_FALSE(salvo.contains(QLatin1String("Parceiro"))) << salvo.toStdString();
    arquivo.close();
    QFile::remove(ArqPreConfig);
  }
}

// Every column of the partners and the products, the two tables a first
// import fills, is described in the mapping (only the installation's own
// "AD_" columns are not), and a name that means one thing in each table is
// described as that table means it.
TEST_P(FalhasImportacaoTest, EveryPartnerAndProductColumnIsDescribed) {
  const std::tuple<const char*, const char*, const char*> proprias[] = {
      {"TGFPAR", "CODTAB", "Tabela de Preço"},
      {"TGFPRO", "CODTAB", "Tabela c/ Base p/ ST"},
      {"TGFPAR", "SITUACAO", "Situação (Conceito)"},
      {"TGFPRO", "CODPROD", "Cód. Produto"}};
  for (const char* tabela : {"TGFPAR", "TGFPRO"}) {
    SCOPED_TRACE(tabela);
    TfrmImpArqDelim d;
    d.Delimitador = QStringLiteral(";");
    d.TabelaDestino = QString::fromLatin1(tabela);
    d.FormShow();
    db::MemoryTable& mapa = *d.rxmDados;
    QStringList semDescricao;
    for (mapa.First(); !mapa.Eof(); mapa.Next()) {
      const QString coluna = mapa.FieldByName(QStringLiteral("COLUNA")).AsString();
      if (!coluna.startsWith(QLatin1String("AD_")) && mapa.FieldByName(QStringLiteral("DESCRICAO")).AsString().isEmpty())
        semDescricao << coluna;
    }
    EXPECT_TRUE(semDescricao.isEmpty()) << semDescricao.join(QLatin1Char(' ')).toStdString();
    for (const auto& [t, coluna, descricao] : proprias) {
      if (QLatin1String(t) != QLatin1String(tabela)) continue;
      ASSERT_TRUE(mapa.Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(coluna)})) << coluna;
      EXPECT_EQ(mapa.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QString::fromUtf8(descricao)) << coluna;
    }
  }
}

}  // namespace
