// Outputs of one small report: HTML, plain text, spreadsheet cells, a PDF,
// and the dump format.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include "tests/platform/report/report_fixture.h"
#include "tests/support/ErrosDoTeste.h"

namespace report_test {
namespace {

using rel::TipoBanda;
using rel::TipoControle;

// The report that both tests print: a page header with a fixed title and the page number, a detail
// line, and a summary. Controls whose top is not set share the top of their band, so the expected
// rows follow from the band heights alone. The dataset is borrowed and must outlive the report.
struct RelatorioPequeno {
  rel::Relatorio r;
  explicit RelatorioPequeno(db::DataSet* dados) {
    r.dados = dados;
    r.titulo = QStringLiteral("Vendas");
    rel::Banda& cab = r.Adiciona(TipoBanda::CabecalhoPagina, QStringLiteral("Cab"));
    rel::Controle& t = cab.Adiciona(TipoControle::Rotulo, QStringLiteral("titulo"));
    t.texto = QStringLiteral("Título & <b>");
    t.largura = 200;
    rel::Controle& p = cab.Adiciona(TipoControle::DadoSistema, QStringLiteral("pag"));
    p.esquerda = 300;
    p.largura = 100;
    p.alinhamento = rel::Alinhamento::Direita;
    rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
    rel::Controle& c = det.Adiciona(TipoControle::TextoDados, QStringLiteral("cod"));
    c.campo = QStringLiteral("Cód. Item");
    c.largura = 40;
    // det is used again after the summary band is added, so Adiciona must leave existing bands at
    // their address. The detail and the sum share one setup to line up in the same column.
    for (rel::Banda* b : {&det, &r.Adiciona(TipoBanda::Sumario, QStringLiteral("Soma"))}) {
      rel::Controle& v = b->Adiciona(TipoControle::Expressao, QStringLiteral("v"));
      v.expressao = b == &det ? QStringLiteral("Query1.Valor Total") : QStringLiteral("Sum(Query1.Valor Total)");
      v.mascara = QStringLiteral("0.00");
      v.esquerda = 100;
      v.largura = 80;
      v.alinhamento = rel::Alinhamento::Direita;
      // A top line on the sum alone lets the HTML check pick out that one cell.
      v.moldura.topo = b != &det;
    }
  }
};

TEST(ReportSaidas, DumpHtmlAndPlainText) {
  // The third value of a row is the amount, the fourth the item code: 1.5 and 2 give the sum 3,50.
  auto t = TabelaVendas({{"A", "x", 1.5, 1}, {"A", "x", 2, 2}});
  RelatorioPequeno q(t.get());
  const int m = rel::MmParaPixels(10);  // 38

  rel::Motor motor(q.r);
  rel::SaidaDespejo despejo;
  motor.Imprime(despejo);
  // A dump line holds page, band, x, y and text. Bands are 16 pixels high, so with the margin at
  // 38 the header sits at y 38, the details at 54 and 70, and the sum at 86. The title comes out
  // unescaped here.
  EXPECT_EQ(despejo.resultado, QStringLiteral("1;Cab;%1;%1;Título & <b>\n"
                                              "1;Cab;%2;%1;1\n"
                                              "1;Det;%1;%3;1\n"
                                              "1;Det;%4;%3;1,50\n"
                                              "1;Det;%1;%5;2\n"
                                              "1;Det;%4;%5;2,00\n"
                                              "1;Soma;%4;%6;3,50\n")
                                   .arg(m)
                                   .arg(m + 300)
                                   .arg(m + 16)
                                   .arg(m + 100)
                                   .arg(m + 32)
                                   .arg(m + 48));

  rel::SaidaHtml html;
  // The same report and dataset are printed again by a new Motor, so a run has to leave both fit
  // for another.
  rel::Motor(q.r).Imprime(html);
  EXPECT_TRUE(html.resultado.contains(QStringLiteral(">Título &amp; &lt;b&gt;</div>")));
  EXPECT_EQ(html.resultado.count(QStringLiteral("class=\"pagina\"")), 1);
  // The sum's cell: left 38 + 100 = 138, top 38 + 48 = 86.
  EXPECT_TRUE(html.resultado.contains(
      QStringLiteral("left:%1px;top:%2px;width:80px;height:16px;border-top:1px solid #000;").arg(m + 100).arg(m + 48)));
  EXPECT_TRUE(html.resultado.contains(QStringLiteral("text-align:right;")));

  rel::SaidaTexto texto;
  rel::Motor(q.r).Imprime(texto);
  // 8 x 16 pixels a character: the margin of 38 is column 4, row 2; right
  // alignment ends the text at the control's last column.
  const auto linha = [](const QList<QPair<int, QString>>& partes) {
    QString l;
    // leftJustified pads with blanks up to the column and cuts nothing, so the parts must be given
    // from left to right.
    for (const auto& [coluna, t] : partes) l = l.leftJustified(coluna, u' ') + t;
    return l + QStringLiteral("\r\n");
  };
  // The page number starts at pixel 338, column 42, and is 12 columns wide; one digit ending at
  // the right edge lands in column 53. The amounts start at column 17 and are 10 wide, so four
  // characters begin at 23.
  const QString esperado = QStringLiteral("\r\n\r\n") + linha({{4, QStringLiteral("Título & <b>")}, {42 + 11, "1"}}) +
                           linha({{4, "1"}, {17 + 6, "1,50"}}) + linha({{4, "2"}, {17 + 6, "2,00"}}) +
                           linha({{17 + 6, "3,50"}});
  EXPECT_EQ(texto.resultado, esperado);
}

TEST(ReportSaidas, SpreadsheetCellsAndPdf) {
  QList<LinhaDados> linhas;
  // 80 rows of 16 pixels need 1280 pixels, enough to force a second page; each amount is 1, so the
  // sum equals the row count.
  for (int i = 1; i <= 80; ++i) linhas.append({QStringLiteral("A"), QStringLiteral("x"), 1, i});
  auto t = TabelaVendas(linhas);
  RelatorioPequeno q(t.get());
  QMap<QPair<int, int>, QVariant> celulas;
  rel::SaidaPlanilha planilha;
  planilha.linhaInicial = 1;
  planilha.Texto = [&](int l, int c, const QString& s) { celulas[{l, c}] = s; };
  planilha.Numero = [&](int l, int c, double v) { celulas[{l, c}] = v; };
  const int paginas = rel::Motor(q.r).Imprime(planilha);
  ASSERT_EQ(paginas, 2);
  // The page header once; then one row per detail; then the sum.
  EXPECT_EQ(planilha.linhas, 1 + 80 + 1);
  EXPECT_EQ(celulas.value({1, 0}), QVariant(QStringLiteral("Título & <b>")));
  // Columns are shared by the bands and numbered by left position: 0, 100 and 300 become 0, 1 and
  // 2. The page number is therefore in column 2, with column 1 empty in its row.
  EXPECT_EQ(celulas.value({1, 2}), QVariant(QStringLiteral("1")));
  // Fields and sums arrive through Numero as plain doubles, without the 0.00 mask.
  EXPECT_EQ(celulas.value({2, 0}), QVariant(1.0));
  EXPECT_EQ(celulas.value({2, 1}), QVariant(1.0));
  EXPECT_EQ(celulas.value({81, 0}), QVariant(80.0));
  EXPECT_EQ(celulas.value({82, 1}), QVariant(80.0));
  EXPECT_FALSE(celulas.contains({83, 0}));
  // Texts: the title and page number of page 1 only (page 2's header left out).
  int textos = 0;
  for (const QVariant& v : celulas) textos += v.typeId() == QMetaType::QString;
  EXPECT_EQ(textos, 2);

  QTemporaryDir pasta;
  q.r.orientacao = QPageLayout::Landscape;
  const auto paginasDoPdf = [](const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return qsizetype(-1);
    const QByteArray c = f.readAll();
    if (!c.startsWith("%PDF-")) return qsizetype(-1);
    // The byte after /Page is part of the pattern so that the /Type /Pages tree node is not
    // counted as a page. The -1 of the early returns can match no expected count.
    return c.count("/Type /Page\n") + c.count("/Type /Page\r") + c.count("/Type /Page>");
  };
  const QString escritor = pasta.filePath(QStringLiteral("escritor.pdf"));
  {
    // The block destroys the writer before the file is read, so the PDF is complete by then.
    QPdfWriter pdf(escritor);
    rel::SaidaDispositivo saida(pdf);
    EXPECT_EQ(rel::Motor(q.r).Imprime(saida), 2);
    EXPECT_EQ(pdf.pageLayout().orientation(), QPageLayout::Landscape);
  }
  EXPECT_EQ(paginasDoPdf(escritor), 2);
  // A printer (here one that prints to a file) takes the same pages.
  const QString impressora = pasta.filePath(QStringLiteral("impressora.pdf"));
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(impressora);
    rel::SaidaDispositivo saida(printer);
    EXPECT_EQ(rel::Motor(q.r).Imprime(saida), 2);
    // Full page puts the origin at the corner of the paper, so the printer's own margins are not
    // added to those of the report.
    EXPECT_TRUE(printer.fullPage());
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  }
  EXPECT_EQ(paginasDoPdf(impressora), 2);
  {
    // A file that cannot be written is an error, not an empty report.
    QPdfWriter pdf(pasta.filePath(QStringLiteral("nao/existe/r.pdf")));
    rel::SaidaDispositivo saida(pdf);
    // Creating the writer and the output stays outside the checked call: the error has to come
    // from Imprime.
    EXPECT_FALSE(dvtest::MensagemDe([&] { rel::Motor(q.r).Imprime(saida); }).isEmpty());
  }
}

}  // namespace
}  // namespace report_test
