// The library's grid shows what a person can read: numbers with decimals in
// the regional format with their field's places, dates with four-digit
// years, columns wide enough for their titles and values, titles broken on
// "~" and wrapped rather than cut.
#include <gtest/gtest.h>

#include <QHeaderView>

#include "base/componentes/TovGrade.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace {

struct Coluna {
  const char* nome;
  db::FieldType tipo;
  int escala;
  QVariant valor;
  const char* esperado;
};

class GradeLegivel : public ::testing::Test {
 protected:
  void SetUp() override { os::ResetRegional(); }
  void TearDown() override { os::ResetRegional(); }
};

TEST_F(GradeLegivel, FormatosRegionaisComAsCasasDoCampo) {
  const QDateTime instante(QDate(2026, 3, 7), QTime(14, 5, 9));
  const std::vector<Coluna> colunas = {
      {"VLRMEIO", db::FieldType::Float, 2, 62.5, "62,50"},
      {"VLRMIL", db::FieldType::Float, 0, 1000.0, "1.000,00"},          // no scale: the currency's places
      {"PERC", db::FieldType::Float, 0, 49.9 / 1000 * 100, "4,99"},       // 4.990000000000001
      {"QTD", db::FieldType::BCD, 3, 1234567.8915, "1.234.567,892"},
      {"NEG", db::FieldType::Float, 2, -1234.5, "-1.234,50"},
      {"CODIGO", db::FieldType::Integer, 0, 123456, "123456"},           // codes get no thousands marks
      {"NULO", db::FieldType::Float, 2, QVariant(), ""},
      {"DATA", db::FieldType::Date, 0, QDateTime(QDate(2026, 3, 7), QTime()), "07/03/2026"},
      {"DATAHORA", db::FieldType::DateTime, 0, instante, "07/03/2026 14:05:09"},
  };
  db::MemoryTable t;
  for (const Coluna& c : colunas) t.AddField(QLatin1String(c.nome), c.tipo).Scale = c.escala;
  // A field that formats itself keeps its own text.
  db::Field& proprio = t.AddField(QStringLiteral("PROPRIO"), db::FieldType::Float);
  proprio.DisplayFormat = QStringLiteral("#0.0000");
  t.Open();
  t.Append();
  for (const Coluna& c : colunas)
    if (c.valor.isValid()) t.FieldByName(QLatin1String(c.nome)).SetValue(c.valor);
  proprio.SetAsFloat(2.5);
  t.Post();

  TTovGrade g;
  g.SetDataSet(&t);
  for (int c = 0; c < static_cast<int>(colunas.size()); ++c)
    EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, c)), QString::fromUtf8(colunas[c].esperado)) << colunas[c].nome;
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, static_cast<int>(colunas.size()))), QStringLiteral("2,5000"));

  // The places follow the regional settings when the column gives none.
  os::Regional().CurrencyDecimals = 3;
  os::Regional().DecimalSeparator = QLatin1Char('.');
  os::Regional().ThousandSeparator = QLatin1Char(',');
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, 1)), QStringLiteral("1,000.000"));
}

// Every column shows its whole title (on two lines at most) and its values,
// long texts up to a limit; a width the user gives stays.
TEST_F(GradeLegivel, LargurasCabemTituloEConteudo) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("DESCR"), db::FieldType::String, 255).DisplayLabel = QStringLiteral("Evento");
  t.AddField(QStringLiteral("DHSOLICIT"), db::FieldType::DateTime).DisplayLabel = QStringLiteral("Data Solicitação");
  t.AddField(QStringLiteral("VLR"), db::FieldType::Float).DisplayLabel = QStringLiteral("Vlr.");
  t.AddField(QStringLiteral("COD"), db::FieldType::Integer).DisplayLabel = QStringLiteral("Código do Produto Fornecido");
  t.AddField(QStringLiteral("AUTO"), db::FieldType::String, 1).DisplayLabel = QStringLiteral("Numeração~Automática");
  t.AddField(QStringLiteral("LONGO"), db::FieldType::String, 2000).DisplayLabel = QStringLiteral("Obs.");
  t.Open();
  const QString evento = QStringLiteral("Liberação de desconto acima do limite");
  t.Append();
  t.FieldByName(QStringLiteral("DESCR")).SetAsString(evento);
  t.FieldByName(QStringLiteral("DHSOLICIT")).SetValue(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 58)));
  t.FieldByName(QStringLiteral("VLR")).SetAsFloat(1234567.5);
  t.FieldByName(QStringLiteral("COD")).SetAsInteger(7);
  t.FieldByName(QStringLiteral("AUTO")).SetAsString(QStringLiteral("S"));
  t.FieldByName(QStringLiteral("LONGO")).SetAsString(QString(500, QLatin1Char('x')));
  t.Post();

  TTovGrade g;
  g.resize(1366, 400);
  g.SetDataSet(&t);
  const QFontMetrics fm = g.fontMetrics();
  const QFontMetrics fmt = g.horizontalHeader()->fontMetrics();
  for (int c = 0; c < 5; ++c) {
    const QString texto = g.TextoCelula(g.Modelo()->index(0, c));
    EXPECT_GE(g.columnWidth(c), fm.horizontalAdvance(texto) + 6) << c << " " << texto.toStdString();
    const QString titulo = g.Modelo()->headerData(c, Qt::Horizontal).toString();
    for (const QString& palavra : titulo.split(QRegularExpression(QStringLiteral("\\s"))))
      EXPECT_GT(g.columnWidth(c), fmt.horizontalAdvance(palavra)) << titulo.toStdString();
  }
  // A long title is broken rather than making a narrow value's column wide;
  // "~" breaks a title.
  EXPECT_LT(g.columnWidth(3), fmt.horizontalAdvance(QStringLiteral("Código do Produto Fornecido")));
  EXPECT_EQ(g.Modelo()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Numeração\nAutomática"));
  EXPECT_GE(g.horizontalHeader()->height(), 2 * fmt.height());
  // A very long text does not take the whole window.
  EXPECT_LT(g.columnWidth(5), 500);
  EXPECT_FALSE(g.wordWrap());

  // A width the user sets is the field's and stays when the rows change.
  g.horizontalHeader()->resizeSection(0, 90);
  const int caracteres = t.FieldByName(QStringLiteral("DESCR")).DisplayWidth;
  EXPECT_EQ(caracteres, g.CaracteresDe(90));
  t.Close();
  t.Open();
  EXPECT_EQ(g.columnWidth(0), g.PixelsDe(caracteres));
  // A date column fits a full date before it has rows.
  EXPECT_GE(g.columnWidth(1), fm.horizontalAdvance(QStringLiteral("28/12/2026 23:59:58")));
}

// A column is as wide as the rows the grid shows need, whatever the length
// of the list: a longer text far down does not widen it (so a reopened list
// of any length is laid out at the same cost), one among the first rows
// does.
TEST_F(GradeLegivel, LarguraMedidaNasLinhasMostradas) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("A"), db::FieldType::String, 60).DisplayLabel = QStringLiteral("A");
  t.AddField(QStringLiteral("B"), db::FieldType::String, 60).DisplayLabel = QStringLiteral("B");
  t.Open();
  const QString longo = QString(25, QLatin1Char('W'));
  for (int i = 0; i < 2000; ++i) {
    t.Append();
    t.FieldByName(QStringLiteral("A")).SetAsString(i == 1500 ? longo : QStringLiteral("x"));
    t.FieldByName(QStringLiteral("B")).SetAsString(i == 3 ? longo : QStringLiteral("x"));
    t.Post();
  }
  TTovGrade g;
  g.resize(800, 400);
  g.SetDataSet(&t);
  const int largo = g.fontMetrics().horizontalAdvance(longo);
  EXPECT_LT(g.columnWidth(0), largo);
  EXPECT_GE(g.columnWidth(1), largo);
}

}  // namespace
