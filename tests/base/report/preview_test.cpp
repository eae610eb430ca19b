// The report preview: navigation and keys, zoom, the saved-report file and
// the exports, the log row of a save, load, and printing through its seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include "base/report/qrPrev.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/platform/report/report_fixture.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using rel::TipoBanda;
using rel::TipoControle;

// A report of `linhas` rows, 65 rows to a page (16-pixel rows on A4 less 10 mm margins).
struct RelatorioLinhas {
  // The report holds a bare pointer to this table, so the struct must live as long as the report
  // is being rendered. Being declared first, the table is destroyed after the report.
  std::unique_ptr<db::MemoryTable> dados;
  rel::Relatorio r;
  explicit RelatorioLinhas(int linhas) {
    QList<report_test::LinhaDados> l;
    // Codes run from 1 and the value is 1.5 times the code. The exports later look for texts such
    // as "item 2", which come from these rows.
    for (int i = 1; i <= linhas; ++i) l.append({QStringLiteral("G"), QStringLiteral("S"), i * 1.5, i});
    dados = report_test::TabelaVendas(l);
    r.dados = dados.get();
    r.titulo = QStringLiteral("Vendas do mês");
    rel::Banda& det = r.Adiciona(TipoBanda::Detalhe, QStringLiteral("Det"));
    rel::Controle& c = det.Adiciona(TipoControle::TextoDados, QStringLiteral("cod"));
    c.campo = QStringLiteral("Cód. Item");
    rel::Controle& d = det.Adiciona(TipoControle::TextoDados, QStringLiteral("desc"));
    d.campo = QStringLiteral("Descrição do item");
    // The description starts at 80, to the right of the code.
    d.esquerda = 80;
    d.largura = 200;
  }
};

// The pages are already laid out, so they go straight to the dump without running the engine
// again. Two documents can then be compared as text.
QString Despejo(const TRelatorioGerado& doc) {
  rel::SaidaDespejo d;
  for (const rel::Pagina& p : doc.paginas) d.Pagina(p);
  return d.resultado;
}

// Folders are left out and the names come sorted, and the export tests rely on both.
QStringList Arquivos(const QString& pasta) { return QDir(pasta).entryList(QDir::Files, QDir::Name); }

TEST(Preview, NavigationKeysAndPagePanel) {
  RelatorioLinhas q(150);
  TQRStandardPreview janela(q.r);
  // 150 rows at 65 to a page make pages of 65, 65 and 20.
  ASSERT_EQ(janela.TotalPaginas(), 3);
  EXPECT_EQ(janela.windowTitle(), QStringLiteral("Vendas do mês"));
  EXPECT_TRUE(janela.ZoomToWidth->isChecked());
  EXPECT_TRUE(janela.Print->isEnabled());
  EXPECT_EQ(janela.pnlPagina->text(), QStringLiteral("Página 1 de 3"));

  // The event is delivered before sendEvent returns, so the page read afterwards is already the
  // result of the key.
  const auto tecla = [&](int key, Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mod);
    QApplication::sendEvent(&janela, &e);
    return janela.PaginaAtual();
  };
  EXPECT_EQ(tecla(Qt::Key_PageDown, Qt::ControlModifier), 3);
  EXPECT_EQ(janela.pnlPagina->text(), QStringLiteral("Página 3 de 3"));
  EXPECT_EQ(tecla(Qt::Key_PageDown), 3);  // stays on the last page
  EXPECT_EQ(tecla(Qt::Key_PageUp), 2);
  EXPECT_EQ(tecla(Qt::Key_PageUp, Qt::ControlModifier), 1);
  // Going back from the first page stays there, like going forward from the last.
  EXPECT_EQ(tecla(Qt::Key_PageUp), 1);
  EXPECT_EQ(tecla(Qt::Key_End), 3);
  EXPECT_EQ(tecla(Qt::Key_Home), 1);
  // This button goes to the next page, from 1 to 2.
  janela.ToolButton2->trigger();
  EXPECT_EQ(janela.PaginaAtual(), 2);
  // The preview points into the document's own list of pages and holds no copy, so changing that
  // list while a page is shown would leave the pointer dangling.
  EXPECT_EQ(janela.QRPreview->pagina(), &janela.Documento().paginas[1]);
  janela.LastPage->trigger();
  janela.PreviousPage->trigger();
  EXPECT_EQ(janela.PaginaAtual(), 2);
  janela.FirstPage->trigger();
  EXPECT_EQ(janela.PaginaAtual(), 1);
}

// The engine's entry shows the window modally and returns once it closes.
TEST(Preview, ExibeReturnsWhenTheWindowCloses) {
  RelatorioLinhas q(3);
  QString painel;
  // Exibe blocks until the window closes, so the check and the Escape key are queued beforehand
  // and run inside its event loop. Without the key the test would hang.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TQRStandardPreview*>(w)) {
        painel = p->pnlPagina->text();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(p, &esc);
      }
  });
  TQRStandardPreview::Exibe(q.r);
  EXPECT_EQ(painel, QStringLiteral("Página 1 de 1"));
  // Pending events are handled first, then no preview may be left among the top-level windows.
  QApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TQRStandardPreview*>(w), nullptr);
}

TEST(Preview, ZoomBoxHasAFloorOf55AndButtonsCopyTheirZoom) {
  RelatorioLinhas q(5);
  TQRStandardPreview janela(q.r);
  janela.resize(1000, 800);
  // Values below 55 are raised to it: 20 and 54 both give 55, while 55 and 150 pass unchanged.
  for (const auto& [digitado, zoom] : {std::pair{20, 55}, {54, 55}, {55, 55}, {150, 150}}) {
    janela.spnZoom->setValue(digitado);
    EXPECT_EQ(janela.Zoom(), zoom) << digitado;
  }
  janela.Zoom100->trigger();
  EXPECT_EQ(janela.Zoom(), 100);
  EXPECT_EQ(janela.spnZoom->value(), 100);
  // At 100 percent one unit of the page is one pixel on the screen.
  EXPECT_EQ(janela.QRPreview->width(), janela.Documento().paginas[0].tamanho.width());
  janela.ZoomFit->trigger();
  // Fitting computes its own zoom, and the box must follow it.
  EXPECT_EQ(janela.spnZoom->value(), janela.Zoom());
  EXPECT_LE(janela.QRPreview->height(), janela.rolagem->viewport()->height());
  // The zoom buttons exclude one another, so checking this one releases the width button that was
  // checked at the start.
  EXPECT_TRUE(janela.ZoomFit->isChecked());
  EXPECT_FALSE(janela.ZoomToWidth->isChecked());
}

TEST(Preview, ProgressPanelShowsSteps) {
  RelatorioLinhas q(1);
  TQRStandardPreview janela(q.r);
  // Each value against what the panel shows afterwards.
  for (const auto& [valor, texto] : {std::pair{3, ""}, {5, "5%"}, {8, "5%"}, {10, "10%"}, {40, "40%"}, {100, ""}}) {
    // The values build on one another, so their order matters: 3 shows nothing yet, 5 shows 5%, 8
    // leaves that text as it was, and 100 clears the panel.
    janela.Progresso(valor);
    EXPECT_EQ(janela.pnlProgresso->text(), QString::fromUtf8(texto)) << valor;
  }
}

TEST(Preview, SavedReportFileShowsTheSamePagesAgain) {
  QTemporaryDir dir;
  // Seventy rows make two pages, 65 and 5, so the file has to keep more than one.
  RelatorioLinhas q(70);
  q.dados->First();
  q.dados->Edit();
  // Accents, braces and a backslash are characters that a careless file format would mangle, so
  // one row carries them through saving and loading.
  q.dados->FieldByName(QStringLiteral("Descrição do item")).SetAsString(QStringLiteral("ação {x} \\ fim"));
  q.dados->Post();
  TQRStandardPreview janela(q.r);
  const QString arquivo = dir.filePath(QStringLiteral("vendas.QRP"));
  janela.Salva(arquivo, 1);

  // The second window starts with no pages, so what it shows later can come from nowhere but the
  // file.
  TQRStandardPreview outra(TRelatorioGerado{});
  EXPECT_EQ(outra.TotalPaginas(), 0);
  EXPECT_EQ(outra.pnlPagina->text(), QStringLiteral("Página 0 de 0"));
  outra.Carrega(arquivo);
  EXPECT_EQ(outra.TotalPaginas(), 2);
  EXPECT_EQ(outra.Documento().titulo, QStringLiteral("Vendas do mês"));
  // The dump covers the contents of the pages but not their size, which is compared on the next
  // line.
  EXPECT_EQ(Despejo(outra.Documento()), Despejo(janela.Documento()));
  EXPECT_EQ(outra.Documento().paginas[0].tamanho, janela.Documento().paginas[0].tamanho);
  // A loaded report can be printed, but its printer set-up is switched off.
  EXPECT_FALSE(outra.PrintSetup->isEnabled());
  EXPECT_TRUE(outra.Print->isEnabled());
}

TEST(Preview, LoadRefusesMissingAndForeignFiles) {
  QTemporaryDir dir;
  // The script takes the place of message boxes and dialogs, which would otherwise wait for a
  // user.
  ui::ScopedScript script;
  TQRStandardPreview janela(TRelatorioGerado{});
  janela.Carrega(dir.filePath(QStringLiteral("nada.QRP")));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Arquivo não existe"));

  const QString estranho = dir.filePath(QStringLiteral("outro.QRP"));
  QFile f(estranho);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("DVQRP\x00\x00");
  f.close();
  EXPECT_FALSE(dvtest::MensagemDe([&] { janela.Carrega(estranho); }).isEmpty());
  // The refused file leaves the document as it was, with no pages.
  EXPECT_EQ(janela.TotalPaginas(), 0);

  // The open dialog's title and filter; cancelling does nothing.
  janela.LoadReportClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Abrir relatório"));
}

// Every export leaves its file and nothing else in the folder, and a file
// of the target's name ending in .qrp that was already there is left alone.
TEST(Preview, ExportsWriteTheTargetAndRemoveTheirTemporaryFile) {
  RelatorioLinhas q(3);
  TQRStandardPreview janela(q.r);
  struct Caso {
    int filtro;
    const char* nome;
    QByteArray inicio;
    // Null for the PDF and XLS cases, where the row texts are not looked up in the bytes. Those
    // two are checked by their opening bytes alone.
    const char* contem;
  };
  for (const Caso& c : {Caso{2, "saida.pdf", "%PDF", nullptr}, Caso{3, "saida.rtf", "{\\rtf1", "item 2"},
                        Caso{4, "saida.xls", QByteArray::fromHex("d0cf11e0"), nullptr},
                        Caso{5, "saida.html", "<!DOCTYPE html>", "item 3"}, Caso{6, "saida.txt", "", "item 1"}}) {
    // A fresh folder per case keeps one export's files out of the next one's listing.
    QTemporaryDir dir;
    const QString alvo = dir.filePath(QLatin1String(c.nome));
    // It shares the target's base name, so an export that made its temporary file by swapping the
    // extension would overwrite it.
    const QString vizinho = dir.filePath(QStringLiteral("saida.qrp"));
    {
      QFile f(vizinho);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("do usuário");
    }
    janela.Salva(alvo, c.filtro);
    QStringList esperados{QLatin1String(c.nome), QStringLiteral("saida.qrp")};
    // The folder listing is sorted, and the target falls before or after the neighbour depending
    // on its extension: saida.pdf before saida.qrp, saida.rtf after it.
    esperados.sort();
    EXPECT_EQ(Arquivos(dir.path()), esperados) << c.nome;
    QFile f(alvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dados = f.readAll();
    EXPECT_TRUE(dados.startsWith(c.inicio)) << c.nome;
    if (c.contem) {
      EXPECT_TRUE(dados.contains(c.contem)) << c.nome;
    }
    QFile v(vizinho);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("do usuário"));
  }
}

TEST(Preview, FailedExportStillRemovesItsTemporaryFileAndUnknownFilterIsRefused) {
  QTemporaryDir dir;
  RelatorioLinhas q(2);
  TQRStandardPreview janela(q.r);
  // The target is a folder: the export cannot write it.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("alvo.html")));
  EXPECT_FALSE(dvtest::MensagemDe([&] { janela.Salva(dir.filePath(QStringLiteral("alvo.html")), 5); }).isEmpty());
  // The folder alvo.html is not listed, since Arquivos returns files alone. Whatever showed up
  // here would be a leftover of the failed export.
  EXPECT_TRUE(Arquivos(dir.path()).isEmpty());
  // The filters run from 1 to 6, so 0 and 7 are the nearest values outside on either side.
  for (int filtro : {0, 7})
    EXPECT_EQ(dvtest::MensagemDe([&] { janela.Salva(dir.filePath(QStringLiteral("x.pdf")), filtro); }),
              QStringLiteral("Não foi possível salvar o arquivo."));
  EXPECT_TRUE(Arquivos(dir.path()).isEmpty());
}

TEST(Preview, SaveDialogFiltersAndExtensions) {
  // The position of a pair in this text is the filter number that Salva takes: 1 is the saved
  // report and 6 plain text. Reordering the pairs would change what gets written.
  EXPECT_EQ(TQRStandardPreview::FiltroSalvar(),
            QStringLiteral("Relatório salvo (*.QRP)|*.QRP|(GT) Arquivo Adobe PDF (*.pdf)|*.pdf|"
                           "(GT) Arquivo Word Rich Text Format (*.rtf)|*.rtf|(GT) Planilha Excel (*.xls)|*.xls|"
                           "(GT) Página Web (*.html)|*.html|(GT) Arquivo Texto Puro (*.txt)|*.txt|"));
  // The extension is compared without regard to case, and 0 stands for a name with an unknown
  // extension or none.
  for (const auto& [nome, filtro] : {std::pair{"a.QRP", 1}, {"a.qrp", 1}, {"b.PDF", 2}, {"c.rtf", 3}, {"d.xls", 4},
                                     {"e.html", 5}, {"f.txt", 6}, {"g.doc", 0}, {"h", 0}})
    EXPECT_EQ(TQRStandardPreview::FiltroDoArquivo(QLatin1String(nome)), filtro) << nome;

  QTemporaryDir dir;
  ui::ScopedScript script;
  TQRStandardPreview janela(TRelatorioGerado{});
  // The dialog's answer is queued before the click that opens it.
  script.script.Push(1, dir.filePath(QStringLiteral("semext")));  // the default extension is added
  janela.SaveReportClick();
  EXPECT_EQ(script.script.shown.front().text, QStringLiteral("Salvar relatório"));
  EXPECT_EQ(Arquivos(dir.path()), QStringList{QStringLiteral("semext.QRP")});
}

// This printer answers the set-up without a dialog by pointing the output at a PDF file, and
// counts what goes through it. Printing itself is left to the base class, so the real drawing code
// still runs.
class FakePrinter : public TQRStandardPreview::Impressora {
 public:
  bool Configura(QPrinter& impressora, QWidget*) override {
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(arquivo);
    ++configuracoes;
    // True stands for a set-up the user accepted.
    return true;
  }
  void Imprime(QPrinter& impressora, const TRelatorioGerado& doc) override {
    // Counted before handing over, so the number is there even if the base class fails to write.
    paginas = static_cast<int>(doc.paginas.size());
    TQRStandardPreview::Impressora::Imprime(impressora, doc);
  }
  QString arquivo;
  int configuracoes = 0;
  int paginas = 0;
};

TEST(Preview, PrintSetupAndPrintGoThroughTheSeam) {
  QTemporaryDir dir;
  FakePrinter fake;
  fake.arquivo = dir.filePath(QStringLiteral("impresso.pdf"));
  // The seam keeps a pointer to a local object and is shared by later tests.
  TQRStandardPreview::DefineImpressora(&fake);
  RelatorioLinhas q(70);
  TQRStandardPreview janela(q.r);
  janela.PrintSetup->trigger();
  janela.Print->trigger();
  // Reset before the first assertion, because a failing ASSERT returns at once and would leave the
  // seam pointing at a destroyed object.
  TQRStandardPreview::DefineImpressora(nullptr);
  // Print does not ask for the set-up again. It uses the printer configured by the step before,
  // which is why the file ends up at the chosen path.
  EXPECT_EQ(fake.configuracoes, 1);
  EXPECT_EQ(fake.paginas, 2);
  QFile f(fake.arquivo);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

// The log row of a save, with the report context copied when shown.
class PreviewLog : public DmTSITest {
 protected:
  // A row becomes a list of texts, so a test can compare the whole log in one step.
  QVariantList Linhas() {
    QVariantList l;
    db::Query q(nullptr, &Db());
    q.SQL << QStringLiteral("SELECT NUREL, CLASSNAME, TIPO, CONSULTA, IMPRESSORA FROM TSILRE");
    q.Open();
    for (; !q.Eof(); q.Next())
      l.append(QStringList{q.FieldByName(QStringLiteral("NUREL")).AsString(),
                           q.FieldByName(QStringLiteral("CLASSNAME")).AsString().trimmed(),
                           q.FieldByName(QStringLiteral("TIPO")).AsString(),
                           q.FieldByName(QStringLiteral("CONSULTA")).AsString(),
                           q.FieldByName(QStringLiteral("IMPRESSORA")).AsString()});
    return l;
  }
};

TEST_P(PreviewLog, SaveLogsAfterWritingAndOnlyWhenAReportIsCurrent) {
  QTemporaryDir dir;
  RelatorioLinhas q(3);
  TQRStandardPreview janela(q.r);

  // No report current: the file is written, nothing is logged.
  dm->TipoRelatorioAtual.clear();
  // The window has not been shown yet, so the context is copied by hand.
  janela.CopiaContexto();
  const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
  janela.Salva(pdf, 2);
  EXPECT_TRUE(QFile::exists(pdf));
  EXPECT_TRUE(Linhas().isEmpty());

  dm->CodigoRelatorioAtual = 7;
  dm->TipoRelatorioAtual = QStringLiteral("VENDAS");
  dm->ConsultaRelatorioAtual = QStringLiteral("SELECT 1");
  janela.show();  // copies the context
  dm->TipoRelatorioAtual = QStringLiteral("OUTRO");  // later changes are not seen
  janela.Salva(pdf, 2);
  // The save is logged with type I, and the printer column holds the path of the file. VENDAS and
  // not OUTRO shows that the copied context was used.
  EXPECT_EQ(Linhas(), (QVariantList{QStringList{QStringLiteral("7"), QStringLiteral("VENDAS"), QStringLiteral("I"),
                                                QStringLiteral("SELECT 1"), pdf}}));

  // A save that fails writes no row.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.txt")));
  EXPECT_FALSE(dvtest::MensagemDe([&] { janela.Salva(dir.filePath(QStringLiteral("pasta.txt")), 6); }).isEmpty());
  // Still the one row from the successful save.
  EXPECT_EQ(Linhas().size(), 1);
  janela.close();
}

DV_DB_TEST_SUITE(PreviewLog);

// A picture of the window, when DV_SCREENSHOT_DIR names a folder.
TEST(Preview, Screenshot) {
  const QString fotos = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // Without the variable the test is reported as skipped, not passed.
  if (fotos.isEmpty()) GTEST_SKIP() << "DV_SCREENSHOT_DIR";
  RelatorioLinhas q(70);
  TQRStandardPreview janela(q.r);
  janela.resize(1000, 700);
  janela.show();
  // Called after show, when the viewport has its real width to fit the page to.
  janela.ZoomToWidthClick();
  ASSERT_TRUE(dvtest::Foto(janela, QStringLiteral("report_preview.png")));
}

}  // namespace
