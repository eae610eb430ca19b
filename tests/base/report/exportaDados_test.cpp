// Writing a dataset to comma-separated and fixed-width text files, and the
// "&Exporta Tabela" command around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "base/report/exportaDados.h"
#include "base/report/exportaTabela.h"
#include "base/security/frmExportacao.h"
#include "tests/base/DmTSITest.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/os/DateTime.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

QByteArray Conteudo(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

TEST(AjustaLargura, FitsToTheWidth) {
  struct Caso {
    const char* texto;
    int largura;
    Qt::Alignment alinhamento;
    const char* esperado;
  };
  const Caso casos[] = {
      {"abc", 6, Qt::AlignHCenter, " abc  "}, {"abcd", 7, Qt::AlignHCenter, " abcd  "},
      {"abc", 5, Qt::AlignHCenter, " abc "},  {"abc", 5, Qt::AlignLeft, "abc  "},
      {"abc", 5, Qt::AlignRight, "  abc"},    {"abcdef", 4, Qt::AlignRight, "abcd"},
      {"abc", 3, Qt::AlignLeft, "abc"},       {"abc", 6, Qt::AlignJustify, "abc"},
      {"", 2, Qt::AlignLeft, "  "},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(AjustaLargura(QString::fromUtf8(c.texto), c.largura, c.alinhamento), QString::fromUtf8(c.esperado))
        << c.texto << " " << c.largura;
}

class ExportaDados : public ::testing::Test {
 protected:
  void SetUp() override {
    t.FieldDefs = {{"NOME", db::FieldType::String, 20}, {"VALOR", db::FieldType::Float},
                   {"DATA", db::FieldType::Date}, {"SENHA", db::FieldType::String, 10},
                   {"OCULTO", db::FieldType::Integer}};
    t.Open();
    t.FieldByName("SENHA").Secreto = true;
    t.FieldByName("OCULTO").Visible = false;
    Linha(QStringLiteral("Ana \"A\""), 1.5, QStringLiteral("seg1"));
    Linha(QStringLiteral("Bia, Ltda"), 10, QStringLiteral("seg2"));
    Linha(QString(), 2, QStringLiteral("seg3"));
    Linha(QStringLiteral("duas\nlinhas"), 3, QString());
  }
  void Linha(const QString& nome, double valor, const QString& senha) {
    t.Append();
    if (!nome.isNull()) t.FieldByName("NOME").SetAsString(nome);
    t.FieldByName("VALOR").SetAsFloat(valor);
    t.FieldByName("DATA").SetAsDateTime(os::EncodeDate(2024, 3, 5));
    if (!senha.isNull()) t.FieldByName("SENHA").SetAsString(senha);
    t.FieldByName("OCULTO").SetAsInteger(7);
    t.Post();
  }
  QString Arquivo(const char* nome) const { return QDir(pasta.path()).filePath(QLatin1String(nome)); }
  db::MemoryTable t;
  QTemporaryDir pasta;
};

TEST_F(ExportaDados, CommaSeparatedQuotesTextAndAnyValueHoldingTheSeparator) {
  t.SetRecNo(3);
  t.DisableControls();  // the caller's own disabling survives the export
  ExportaDataSet(t, pasta.path(), QStringLiteral("relatorio.v2.csv"), 0, QLatin1Char(','), kTipoTabelaASCII);
  EXPECT_EQ(Conteudo(Arquivo("relatorio.v2.csv")),
            QByteArray("\"Ana \"\"A\"\"\",\"1,5\",05/03/2024\r\n"
                       "\"Bia, Ltda\",10,05/03/2024\r\n"
                       ",2,05/03/2024\r\n"
                       "\"duas\nlinhas\",3,05/03/2024\r\n"));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_TRUE(t.ControlsDisabled());
  t.EnableControls();
  EXPECT_FALSE(t.ControlsDisabled());

  ExportaDataSet(t, pasta.path(), QStringLiteral("dois.CSV"), 2, QLatin1Char(';'), kTipoTabelaASCII);
  EXPECT_EQ(Conteudo(Arquivo("dois.CSV")), QByteArray("\"Ana \"\"A\"\"\";1,5;05/03/2024\r\n\"Bia, Ltda\";10;05/03/2024\r\n"));
}

TEST_F(ExportaDados, MemoFieldsGetTheirOwnBlock) {
  db::MemoryTable m;
  m.FieldDefs = {{"COD", db::FieldType::Integer}, {"OBS", db::FieldType::Memo}};
  m.Open();
  m.FieldByName("OBS").DisplayLabel = QStringLiteral("Observação");
  m.Append();
  m.FieldByName("COD").SetAsInteger(1);
  m.FieldByName("OBS").SetAsString(QStringLiteral("primeira\r\nsegunda"));
  m.Post();
  m.Append();
  m.FieldByName("COD").SetAsInteger(2);
  m.Post();
  ExportaDataSet(m, pasta.path(), QStringLiteral("m.csv"), 0, QLatin1Char(','), kTipoTabelaASCII);
  const QByteArray estrelas(66, '*'), tracos(66, '-');
  EXPECT_EQ(Conteudo(Arquivo("m.csv")), estrelas + "\r\n1\r\n" + tracos + "\r\n" + os::ToCp1252(QStringLiteral("Observação:")) +
                                            "\r\n" + tracos + "\r\nprimeira\r\nsegunda\r\n" + estrelas + "\r\n2\r\n" +
                                            tracos + "\r\n" + os::ToCp1252(QStringLiteral("Observação:")) + "\r\n" +
                                            tracos + "\r\n");
}

TEST_F(ExportaDados, FixedWidthNumbersSequenceAndHonoursTheLimit) {
  db::MemoryTable f;
  f.FieldDefs = {{"SEQ", db::FieldType::Integer}, {"TXT", db::FieldType::String, 6},
                 {"QTD", db::FieldType::Integer}, {"SENHA", db::FieldType::String, 4}};
  f.Open();
  f.FieldByName("SEQ").DisplayLabel = QStringLiteral("seqtxt");
  f.FieldByName("SEQ").DisplayWidth = 5;
  f.FieldByName("QTD").DisplayWidth = 4;
  f.FieldByName("SENHA").Secreto = true;
  for (int i = 1; i <= 100; ++i) {
    f.Append();
    f.FieldByName("SEQ").SetAsInteger(900 + i);
    f.FieldByName("TXT").SetAsString(i == 1 ? QStringLiteral("abc") : QStringLiteral("abcdefgh"));
    f.FieldByName("QTD").SetAsInteger(i);
    f.FieldByName("SENHA").SetAsString(QStringLiteral("segr"));
    f.Post();
  }
  ExportaDataSet(f, pasta.path(), QStringLiteral("f.txt"), 10, QLatin1Char(','), kTipoTabelaASCII,
                 {{QStringLiteral("TXT"), Qt::AlignHCenter}});
  const QList<QByteArray> linhas = Conteudo(Arquivo("f.txt")).split('\n');
  ASSERT_EQ(linhas.size(), 11);  // ten lines and the empty rest after the last line end
  EXPECT_EQ(linhas.at(0), QByteArray("00001 abc     1\r"));
  EXPECT_EQ(linhas.at(1), QByteArray("00002abcdef   2\r"));
  EXPECT_EQ(linhas.at(9), QByteArray("00010abcdef  10\r"));
}

TEST_F(ExportaDados, Refusals) {
  EXPECT_EQ(MensagemDe([&] { ExportaDataSet(t, pasta.path(), QStringLiteral("  "), 0, QLatin1Char(','), 4); }),
            QStringLiteral("Nome de Arquivo inválido!"));
  // Only the program's own text formats are written.
  for (auto [nome, tipo] : {std::pair{"a.db", kTipoTabelaParadox}, {"a.dbf", kTipoTabelaDBase}, {"a.xls", 4},
                            {"semextensao", 4}, {"a.csv.bak", 4}}) {
    EXPECT_FALSE(MensagemDe([&, nome = nome, tipo = tipo] {
      ExportaDataSet(t, pasta.path(), QLatin1String(nome), 0, QLatin1Char(','), tipo);
    })
                     .isEmpty())
        << nome;
    EXPECT_FALSE(QFile::exists(Arquivo(nome))) << nome;
  }
  EXPECT_FALSE(t.ControlsDisabled());
}

class ExportaTabelaTeste : public DmTSITest {};

TEST_P(ExportaTabelaTeste, AsksWritesAndTellsTheFullName) {
  QTemporaryDir pasta;
  db::MemoryTable t;
  t.FieldDefs = {{"NOME", db::FieldType::String, 10}, {"QTD", db::FieldType::Integer}};
  t.Open();
  for (int i = 1; i <= 3; ++i) {
    t.Append();
    t.FieldByName("NOME").SetAsString(QStringLiteral("item%1").arg(i));
    t.FieldByName("QTD").SetAsInteger(i);
    t.Post();
  }
  const QString arquivo = QDir(pasta.path()).filePath(QStringLiteral("itens.CSV"));
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmExportacao*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->edtArquivo->text().endsWith(QStringLiteral("/Exporta.CSV")));
    d->edtArquivo->setText(arquivo);
    d->rbIniciarClick();
    d->edtQuantidade->setText(QStringLiteral("2"));
    d->btnOK->click();
  });
  ASSERT_TRUE(ExportaTabela(t));
  EXPECT_EQ(Conteudo(arquivo), QByteArray("\"item1\",1\r\n\"item2\",2\r\n"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Tabela %1 criada com sucesso.").arg(arquivo));
  EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Information);

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TfrmExportacao*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->btnCancela->click();
  });
  EXPECT_FALSE(ExportaTabela(t));
}

DV_DB_TEST_SUITE(ExportaTabelaTeste);

}  // namespace
