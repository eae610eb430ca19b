// The note export file's writer and reader: values that would break a
// tagged line survive a round trip, the older form (no declaration,
// Windows-1252, regional values, nothing escaped) is still read, and the
// reader's line rules.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "commercial/central/arquivoExportacao.h"
#include "platform/os/Codec.h"
#include "tests/support/ErrosDoTeste.h"

namespace arquivoExportacao_test {

using namespace exportacao;

TEST(ArquivoExportacao, ValoresDificeisIdaEVolta) {
  const QString dificeis[] = {QStringLiteral("Parafuso 3/8\" inox"), QStringLiteral("fecha /> aqui \"/> e"),
                              QStringLiteral("linha 1\r\nlinha 2\nlinha 3"), QStringLiteral("A & B <c> 'd'"),
                              QStringLiteral("Ação çã € ü"), QStringLiteral(""), QStringLiteral("  brancos  ")};
  TBloco b{QStringLiteral("TGFPRO"), {}};
  int i = 0;
  for (const QString& v : dificeis) b.Campos.append({QStringLiteral("C%1").arg(++i), v});
  b.Campos.append({QStringLiteral("NULO"), QString()});
  const QByteArray bytes = Arquivo({b, TBloco{QStringLiteral("TGFPAR"), {{QStringLiteral("CODPARC"), "5"}}}});
  // One element per line, CR LF, UTF-8 after the declaration.
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TABELA name=\"TGFPRO\">\r\n"));
  const QStringList linhas = LinhasArquivo(bytes);
  EXPECT_EQ(linhas.size(), 1 + 2 + 7 + 3);
  const TLeitura r = LeLinhas(linhas);
  EXPECT_TRUE(r.FormaAtual);
  ASSERT_EQ(r.Blocos.size(), 2);
  ASSERT_EQ(r.Blocos[0].Campos.size(), 7);  // the null one has no line
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.Blocos[0].Campos[k].Nome, QStringLiteral("C%1").arg(k + 1));
    EXPECT_EQ(r.Blocos[0].Campos[k].Valor, dificeis[k]);
  }
  EXPECT_TRUE(r.Blocos[0].Valor(QStringLiteral("NULO")).isNull());
  EXPECT_EQ(r.Blocos[1].Valor(QStringLiteral("CODPARC")), QStringLiteral("5"));
}

// A file of the older form: Windows-1252, no declaration, values as they
// stand (a quote included), regional dates and numbers.
TEST(ArquivoExportacao, FormaAntigaAindaLida) {
  const QString texto = QStringLiteral(
      "<TABELA name=\"TGFITE\">\r\n<CAMPO name=\"NUNOTA\" value=\"10\"/>\r\n</TABELA>\r\n"
      "<TABELA name=\"TGFCAB\">\r\n<CAMPO name=\"NUNOTA\" value=\"10\"/>\r\n"
      "<CAMPO name=\"OBSERVACAO\" value=\"Atenção: 3/4\" x\"/>\r\n"
      "  <CAMPO name=\"IGNORADA\" value=\"1\"/>\r\n"
      "<CAMPO name=\"DTNEG\" value=\"01/12/2026 10:20:30\"/>\r\n"
      "<CAMPO name=\"VLRNOTA\" value=\"1.234,56\"/>\r\nlixo\r\n</TABELA>\r\n"
      "<CAMPO name=\"FORA\" value=\"1\"/>\n"
      "<TABELA name=\"TGFPAR\">\n<CAMPO name=\"CODPARC\" value=\"7\"/>");
  const TLeitura r = LeLinhas(LinhasArquivo(os::ToCp1252(texto)));
  EXPECT_FALSE(r.FormaAtual);
  ASSERT_EQ(r.Blocos.size(), 3);
  EXPECT_EQ(r.Blocos[0].Tabela, QStringLiteral("TGFITE"));  // file order: the importer orders tables
  const TBloco& cab = r.Blocos[1];
  ASSERT_EQ(cab.Campos.size(), 4);
  EXPECT_EQ(cab.Valor(QStringLiteral("OBSERVACAO")), QStringLiteral("Atenção: 3/4\" x"));
  EXPECT_TRUE(cab.Valor(QStringLiteral("IGNORADA")).isNull());
  EXPECT_EQ(ValorColuna(cab.Valor(QStringLiteral("DTNEG")), db::FieldType::DateTime, false).toDateTime(),
            QDateTime(QDate(2026, 12, 1), QTime(10, 20, 30)));
  EXPECT_EQ(ValorColuna(cab.Valor(QStringLiteral("VLRNOTA")), db::FieldType::BCD, false).toString(),
            QStringLiteral("1234.56"));
  // A block left open at the end of the file still counts.
  EXPECT_EQ(r.Blocos[2].Valor(QStringLiteral("CODPARC")), QStringLiteral("7"));
}

TEST(ArquivoExportacao, TextoDosValoresPorTipo) {
  const struct {
    const char* nome;
    QVariant valor;
    db::FieldType tipo;
    const char* texto;
  } casos[] = {
      {"data", QDate(2024, 2, 29), db::FieldType::Date, "2024-02-29"},
      {"momento", QDateTime(QDate(2026, 12, 1), QTime(10, 20, 30)), db::FieldType::DateTime, "2026-12-01T10:20:30"},
      {"momento numa coluna de data", QDateTime(QDate(2026, 12, 1), QTime(0, 0)), db::FieldType::Date, "2026-12-01"},
      {"decimal do driver em texto", QStringLiteral("1234.5600"), db::FieldType::BCD, "1234.56"},
      {"double", 0.1 + 0.2, db::FieldType::Float, "0.3"},
      {"negativo", -2.5, db::FieldType::BCD, "-2.5"},
      {"inteiro", QVariant(qlonglong(12345678901)), db::FieldType::LargeInt, "12345678901"},
      {"texto vazio", QStringLiteral(""), db::FieldType::String, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const QString t = TextoValor(c.valor, c.tipo);
    EXPECT_EQ(t, QString::fromUtf8(c.texto));
    EXPECT_FALSE(t.isNull());
    // Read back in the current form, the value is the same.
    const QVariant volta = ValorColuna(t, c.tipo, true);
    if (c.tipo == db::FieldType::Date) EXPECT_EQ(volta.toDate(), c.valor.toDateTime().isValid() ? c.valor.toDateTime().date() : c.valor.toDate());
    else if (c.tipo == db::FieldType::DateTime) EXPECT_EQ(volta.toDateTime(), c.valor.toDateTime());
    else if (c.tipo == db::FieldType::String) EXPECT_EQ(volta.toString(), c.valor.toString());
    else EXPECT_EQ(volta.toString(), QString::fromUtf8(c.texto));
  }
  EXPECT_TRUE(TextoValor(QVariant(), db::FieldType::String).isNull());
  EXPECT_TRUE(ValorColuna(QString(), db::FieldType::Integer, true).isNull());
  EXPECT_EQ(dvtest::MensagemDe([] { ValorColuna(QStringLiteral("1,5"), db::FieldType::BCD, true); }),
            QStringLiteral("Valor inválido no arquivo: \"1,5\"."));
}

}  // namespace arquivoExportacao_test
