/*
 * Keeps a printed report as a list of pages that can be shown, printed, saved and exported without
 * running the report again. The pages come from the report engine or from a saved file, and the
 * window shows one of them through a pointer into its own document. Each export reads a saved file
 * back and plays its pages to an output object, so saving as PDF or text first writes a temporary
 * saved report. Whoever replaces the window's document must call VaiPara straight after, or the
 * page view keeps a pointer to a page that is gone.
 */
#include "base/report/qrPrev.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/DmTSI.h"
#include "base/xlsescrita.h"
#include "platform/Erros.h"
#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/report/Saidas.h"
#include "platform/ui/Dialogs.h"

namespace {

// Five characters are written and compared, without the terminating null.
constexpr char kAssinaturaQrp[] = "DVQRP";
// The reader refuses any other number, so a change to the fields or their order in the two stream
// operators needs a new one.
constexpr qint32 kVersaoArquivoQrp = 1;
// Applies to a zoom typed in the spin box; the fit buttons may go below it.
constexpr int kZoomMinimoPreview = 55;

TQRStandardPreview::Impressora* g_impressoraPreview = nullptr;

// Writes the fields in the exact order operator>> reads them; a field added here must be added
// there at the same place. Enumerations and integers go out as qint32 so their size in the file
// does not depend on the type's declaration.
QDataStream& operator<<(QDataStream& s, const rel::Item& it) {
  s << it.banda << it.controle << it.topoDePagina << static_cast<qint32>(it.tipoBanda)
    << static_cast<qint32>(it.tipo) << it.area << it.texto << it.fonte.nome << static_cast<qint32>(it.fonte.pixels)
    << it.fonte.negrito << it.fonte.italico << it.fonte.sublinhado << static_cast<qint32>(it.alinhamento)
    << it.moldura.topo << it.moldura.base << it.moldura.esquerda << it.moldura.direita
    << static_cast<qint32>(it.moldura.largura) << static_cast<qint32>(it.forma) << it.imagem << it.arquivo
    << it.esticado << it.quebraLinhas << it.numero << it.valor;
  return s;
}

QDataStream& operator>>(QDataStream& s, rel::Item& it) {
  // The values stored as qint32 are read into locals first and converted afterwards. A short
  // stream raises nothing here; LeRelatorioGerado finds it by the stream status.
  qint32 tipoBanda = 0, tipo = 0, pixels = 0, alinhamento = 0, largura = 0, forma = 0;
  s >> it.banda >> it.controle >> it.topoDePagina >> tipoBanda >> tipo >> it.area >> it.texto >> it.fonte.nome >>
      pixels >> it.fonte.negrito >> it.fonte.italico >> it.fonte.sublinhado >> alinhamento >> it.moldura.topo >>
      it.moldura.base >> it.moldura.esquerda >> it.moldura.direita >> largura >> forma >> it.imagem >> it.arquivo >>
      it.esticado >> it.quebraLinhas >> it.numero >> it.valor;
  it.tipoBanda = static_cast<rel::TipoBanda>(tipoBanda);
  it.tipo = static_cast<rel::TipoControle>(tipo);
  it.fonte.pixels = pixels;
  it.alinhamento = static_cast<rel::Alinhamento>(alinhamento);
  it.moldura.largura = largura;
  it.forma = static_cast<rel::TipoForma>(forma);
  return s;
}

// A report of the document's paper for the outputs that want one.
std::unique_ptr<rel::Relatorio> RelatorioDoDocumentoGerado(const TRelatorioGerado& doc) {
  // Carries the title and paper settings alone; the pages themselves are handed to the output one
  // by one.
  auto r = std::make_unique<rel::Relatorio>();
  r->titulo = doc.titulo;
  r->papel = doc.papel;
  r->papelMm = doc.papelMm;
  r->orientacao = doc.orientacao;
  return r;
}

// Plays the finished pages to an output in the order it expects: start, pages, end. The temporary
// report lives until this returns, so an output must not use it later.
void EnviaDocumento(const TRelatorioGerado& doc, rel::Saida& saida) {
  const auto r = RelatorioDoDocumentoGerado(doc);
  saida.Inicia(*r);
  for (const rel::Pagina& p : doc.paginas) saida.Pagina(p);
  saida.Termina();
}

void GravaArquivoPreview(const QString& arquivo, const QByteArray& dados) {
  QFile f(arquivo);
  // Writing fewer bytes than asked counts as a failure, just like a file that does not open.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(arquivo));
}

// RTF: the text as a monospaced block; characters beyond ASCII as \uN?.
QString EscapaRtfPreview(const QString& texto) {
  QString r;
  for (const QChar c : texto) {
    // Works on UTF-16 units, so a character outside the basic plane gives two escapes.
    const ushort u = c.unicode();
    if (c == u'\\' || c == u'{' || c == u'}') {
      r += u'\\';
      r += c;
    } else if (u == '\n') {
      r += QStringLiteral("\\par\n");
    } else if (u == '\r') {
      // Dropped so that a CR LF pair gives one \par, which comes from the line feed.
      continue;
    } else if (u == '\f') {
      r += QStringLiteral("\\page\n");
    } else if (u < 128) {
      r += c;
    } else {
      r += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
    }
  }
  return r;
}

}  // namespace

// ---- the generated document and its file ----------------------------------------------

TRelatorioGerado GeraRelatorio(rel::Relatorio& relatorio) {
  // Runs the whole report at once; the pages are moved out of the engine's document, and the title
  // and paper settings are read from the report after the run.
  rel::Documento documento;
  rel::Motor motor(relatorio);
  motor.Imprime(documento);
  TRelatorioGerado g;
  g.titulo = relatorio.titulo;
  g.papel = relatorio.papel;
  g.papelMm = relatorio.papelMm;
  g.orientacao = relatorio.orientacao;
  g.paginas = std::move(documento.paginas);
  return g;
}

void GravaRelatorioGerado(const TRelatorioGerado& doc, const QString& arquivo) {
  // The whole content is built in memory first, so an existing file is not truncated until there
  // is something complete to write.
  QByteArray dados;
  {
    QDataStream s(&dados, QIODevice::WriteOnly);
    // Fixes the encoding of strings, sizes and images, so that a later Qt still reads the file;
    // LeRelatorioGerado must set the same version.
    s.setVersion(QDataStream::Qt_6_0);
    s.writeRawData(kAssinaturaQrp, 5);
    // The header ends with the number of pages, and each page's own header with its number of
    // items; the reader has no other way to know where they stop.
    s << kVersaoArquivoQrp << doc.titulo << static_cast<qint32>(doc.papel) << static_cast<qint32>(doc.orientacao)
      << static_cast<qint32>(doc.paginas.size());
    for (const rel::Pagina& p : doc.paginas) {
      s << static_cast<qint32>(p.numero) << p.tamanho << static_cast<qint32>(p.itens.size());
      for (const rel::Item& it : p.itens) s << it;
    }
  }
  GravaArquivoPreview(arquivo, dados);
}

// Rebuilds a document from the layout GravaRelatorioGerado writes. Any mismatch raises, so a
// caller gets a complete document or none, and its own document stays untouched until the
// assignment.
TRelatorioGerado LeRelatorioGerado(const QString& arquivo) {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Não foi possível ler o arquivo %1.").arg(arquivo));
  QDataStream s(&f);
  s.setVersion(QDataStream::Qt_6_0);
  const auto invalido = [&] {
    return Exception(QStringLiteral("O arquivo %1 não é um relatório salvo.").arg(arquivo));
  };
  char assinatura[5] = {};
  qint32 versao = 0, papel = 0, orientacao = 0, paginas = 0;
  if (s.readRawData(assinatura, 5) != 5 || memcmp(assinatura, kAssinaturaQrp, 5) != 0) throw invalido();
  TRelatorioGerado doc;
  s >> versao >> doc.titulo >> papel >> orientacao >> paginas;
  // The status is tested along with the values because a stream that runs out leaves zeros, and
  // zero pages is a valid count.
  if (s.status() != QDataStream::Ok || versao != kVersaoArquivoQrp || paginas < 0) throw invalido();
  doc.papel = static_cast<QPageSize::PageSizeId>(papel);
  doc.orientacao = static_cast<QPageLayout::Orientation>(orientacao);
  for (qint32 i = 0; i < paginas; ++i) {
    rel::Pagina p;
    qint32 numero = 0, itens = 0;
    s >> numero >> p.tamanho >> itens;
    if (s.status() != QDataStream::Ok || itens < 0) throw invalido();
    p.numero = numero;
    // Stops at the first failed read, so a large item count in a cut-off file does not go on
    // adding empty items.
    for (qint32 j = 0; j < itens && s.status() == QDataStream::Ok; ++j) {
      rel::Item it;
      s >> it;
      p.itens.append(std::move(it));
    }
    if (s.status() != QDataStream::Ok) throw invalido();
    doc.paginas.append(std::move(p));
  }
  return doc;
}

// Shared by the printer and the PDF export, since both are paged paint devices.
void ImprimeRelatorioGerado(const TRelatorioGerado& doc, QPagedPaintDevice& dispositivo) {
  rel::SaidaDispositivo saida(dispositivo);
  EnviaDocumento(doc, saida);
  saida.Fecha();
}

void ExportaPdf(const QString& qrp, const QString& destino) {
  const TRelatorioGerado doc = LeRelatorioGerado(qrp);
  QPdfWriter pdf(destino);
  pdf.setTitle(doc.titulo);
  // Set before painting starts, because the output lays the pages out by the device's resolution.
  pdf.setResolution(300);
  ImprimeRelatorioGerado(doc, pdf);
  if (doc.paginas.isEmpty()) {
    // A report without pages still gives a (blank) document.
    QPainter p;
    if (!p.begin(&pdf)) throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(destino));
    p.end();
  }
  if (!QFileInfo::exists(destino)) throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(destino));
}

void ExportaRtf(const QString& qrp, const QString& destino) {
  rel::SaidaTexto texto;
  EnviaDocumento(LeRelatorioGerado(qrp), texto);
  // The text output supplies plain lines, and only that text is escaped; the header and closing
  // brace are RTF syntax and must stay as they are.
  const QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\\f0\\fs18\n") +
                      EscapaRtfPreview(texto.resultado) + QStringLiteral("}\n");
  // Latin-1 loses nothing here, since the escaping has left only ASCII characters.
  GravaArquivoPreview(destino, rtf.toLatin1());
}

void ExportaExcel(const QString& qrp, const QString& destino) {
  xlsescrita::TPlanilhaSimples planilha(QStringLiteral("Relatório"));
  rel::SaidaPlanilha saida;
  // Both callbacks must be set before the pages are sent. They fill the sheet in memory, and the
  // target is written by Salva at the end, so a saved report that cannot be read leaves the target
  // alone.
  saida.Texto = [&](int l, int c, const QString& t) { planilha.Texto(l, c, t); };
  saida.Numero = [&](int l, int c, double v) { planilha.Numero(l, c, v, xlsescrita::Formato::Geral); };
  EnviaDocumento(LeRelatorioGerado(qrp), saida);
  planilha.Salva(destino);
}

void ExportaHtml(const QString& qrp, const QString& destino) {
  rel::SaidaHtml html;
  EnviaDocumento(LeRelatorioGerado(qrp), html);
  GravaArquivoPreview(destino, html.resultado.toUtf8());
}

void ExportaTexto(const QString& qrp, const QString& destino) {
  rel::SaidaTexto texto;
  EnviaDocumento(LeRelatorioGerado(qrp), texto);
  // Uses the same text output as the RTF export, but turns it into the Windows-1252 code page
  // instead of escaping it.
  GravaArquivoPreview(destino, os::ToCp1252(texto.resultado));
}

// ---- the page view ------------------------------------------------------------------

TQRPreviewPagina::TQRPreviewPagina(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QRPreview"));
  // paintEvent fills the whole widget itself, so Qt need not paint a background first.
  setAutoFillBackground(false);
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
}

void TQRPreviewPagina::Mostra(const rel::Pagina* pagina, int zoom) {
  // Only the pointer is kept: the page must outlive its display or be replaced by another call.
  pagina_ = pagina;
  zoom_ = zoom;
  const QSize base = pagina ? pagina->tamanho : QSize(794, 1123);
  // Integer arithmetic rounds down: 794 x 1123 at 50% gives 397 x 561. The lower bound of 1 keeps
  // a tiny zoom from giving an empty widget.
  setFixedSize(std::max(1, base.width() * zoom / 100), std::max(1, base.height() * zoom / 100));
  update();
}

void TQRPreviewPagina::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Filled before the scale is set, since rect() is already in zoomed pixels; at 50% a scaled fill
  // would cover only a quarter of the page.
  p.fillRect(rect(), Qt::white);
  if (!pagina_) return;
  // Paper colours, whatever the palette of the surrounding view.
  p.setPen(Qt::black);
  // Items keep their unzoomed coordinates and the painter does the scaling, so a change of zoom
  // needs no change to the page.
  p.scale(zoom_ / 100.0, zoom_ / 100.0);
  rel::DesenhaPagina(p, *pagina_);
}

// ---- the window ---------------------------------------------------------------------

bool TQRStandardPreview::Impressora::Configura(QPrinter& impressora, QWidget* dono) {
  QPrintDialog dialogo(&impressora, dono);
  return dialogo.exec() == QDialog::Accepted;
}

void TQRStandardPreview::Impressora::Imprime(QPrinter& impressora, const TRelatorioGerado& doc) {
  ImprimeRelatorioGerado(doc, impressora);
}

// The object is not owned and must live as long as it is set; null brings back the standard
// printer dialog and output.
void TQRStandardPreview::DefineImpressora(Impressora* impressora) { g_impressoraPreview = impressora; }

TQRStandardPreview::TQRStandardPreview(rel::Relatorio& relatorio, QWidget* dono) : QMainWindow(dono) {
  // Comes first because Progresso and VaiPara write to labels and to the page view that Monta
  // creates.
  Monta();
  Progresso(0);
  doc_ = GeraRelatorio(relatorio);
  Progresso(100);
  VaiPara(1);
  if (!doc_.titulo.isEmpty()) setWindowTitle(doc_.titulo);
}

TQRStandardPreview::TQRStandardPreview(TRelatorioGerado documento, QWidget* dono)
    : QMainWindow(dono), doc_(std::move(documento)) {
  Monta();
  VaiPara(1);
  if (!doc_.titulo.isEmpty()) setWindowTitle(doc_.titulo);
}

TQRStandardPreview::~TQRStandardPreview() = default;

void TQRStandardPreview::Exibe(rel::Relatorio& relatorio, QWidget* dono, std::function<void()> imprime) {
  auto* janela = new TQRStandardPreview(relatorio, dono);
  // Must be set before ExibeModal, which returns only once the window is gone.
  janela->imprime_ = std::move(imprime);
  ExibeModal(janela);
}

void TQRStandardPreview::Exibe(TRelatorioGerado documento, QWidget* dono) {
  ExibeModal(new TQRStandardPreview(std::move(documento), dono));
}

// Shows the window and waits for it to be destroyed. The window deletes itself on closing, so it
// must come from new and the caller must not touch it afterwards.
void TQRStandardPreview::ExibeModal(TQRStandardPreview* nova) {
  QPointer<TQRStandardPreview> janela = nova;
  janela->setAttribute(Qt::WA_DeleteOnClose);
  janela->setWindowModality(Qt::ApplicationModal);
  QEventLoop laco;
  // Connected before the loop starts; the destruction of the window is what ends the wait, not
  // just its hiding.
  connect(janela, &QObject::destroyed, &laco, &QEventLoop::quit);
  janela->showMaximized();
  janela->raise();
  janela->activateWindow();
  laco.exec();
}

void TQRStandardPreview::Monta() {
  setObjectName(QStringLiteral("QRStandardPreview"));
  setWindowState(Qt::WindowMaximized);
  barra = addToolBar(QStringLiteral("Ferramentas"));
  barra->setObjectName(QStringLiteral("barra"));
  barra->setMovable(false);
  // Creates a button, stores it in the member passed by reference and runs its handler through
  // Protegido. The connection outlives Monta, so this and the method pointer are captured by
  // value.
  const auto acao = [&](QAction*& a, const char* nome, const QString& texto, void (TQRStandardPreview::*f)()) {
    a = barra->addAction(texto);
    a->setObjectName(QLatin1String(nome));
    a->setToolTip(texto);
    connect(a, &QAction::triggered, this, [this, f] { Protegido([&] { (this->*f)(); }); });
  };
  acao(ZoomFit, "ZoomFit", QStringLiteral("Página inteira"), &TQRStandardPreview::ZoomFitClick);
  acao(Zoom100, "Zoom100", QStringLiteral("100%"), &TQRStandardPreview::Zoom100Click);
  acao(ZoomToWidth, "ZoomToWidth", QStringLiteral("Largura da página"), &TQRStandardPreview::ZoomToWidthClick);
  ZoomFit->setCheckable(true);
  Zoom100->setCheckable(true);
  ZoomToWidth->setCheckable(true);
  barra->addSeparator();
  acao(FirstPage, "FirstPage", QStringLiteral("Primeira página"), &TQRStandardPreview::FirstPageClick);
  acao(PreviousPage, "PreviousPage", QStringLiteral("Página anterior"), &TQRStandardPreview::PreviousPageClick);
  acao(ToolButton2, "ToolButton2", QStringLiteral("Próxima página"), &TQRStandardPreview::ToolButton2Click);
  acao(LastPage, "LastPage", QStringLiteral("Última página"), &TQRStandardPreview::LastPageClick);
  FirstPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
  PreviousPage->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
  ToolButton2->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
  LastPage->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
  barra->addSeparator();
  acao(PrintSetup, "PrintSetup", QStringLiteral("Configurar impressora"), &TQRStandardPreview::PrintSetupClick);
  acao(Print, "Print", QStringLiteral("Imprimir"), &TQRStandardPreview::PrintClick);
  barra->addSeparator();
  acao(SaveReport, "SaveReport", QStringLiteral("Salvar relatório"), &TQRStandardPreview::SaveReportClick);
  acao(LoadReport, "LoadReport", QStringLiteral("Abrir relatório"), &TQRStandardPreview::LoadReportClick);
  SaveReport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  LoadReport->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  barra->addSeparator();
  lblZoom = new QLabel(QStringLiteral("Zoom:"), barra);
  lblZoom->setObjectName(QStringLiteral("lblZoom"));
  barra->addWidget(lblZoom);
  spnZoom = new QSpinBox(barra);
  spnZoom->setObjectName(QStringLiteral("spnZoom"));
  spnZoom->setRange(1, 999);
  spnZoom->setSuffix(QStringLiteral("%"));
  spnZoom->setValue(100);
  barra->addWidget(spnZoom);
  // Connected after the range and the first value are set; otherwise those would call
  // spnZoomChange while the page view does not exist yet.
  connect(spnZoom, &QSpinBox::valueChanged, this, [this] { Protegido([&] { spnZoomChange(); }); });
  barra->addSeparator();
  ExitButton = barra->addAction(QStringLiteral("Fechar"));
  ExitButton->setObjectName(QStringLiteral("ExitButton"));
  ExitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(ExitButton, &QAction::triggered, this, &QWidget::close);

  rolagem = new QScrollArea(this);
  rolagem->setObjectName(QStringLiteral("rolagem"));
  rolagem->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  rolagem->setBackgroundRole(QPalette::Dark);
  QRPreview = new TQRPreviewPagina;
  // The scroll area takes ownership of the page view and scrolls over the fixed size that Mostra
  // gives it.
  rolagem->setWidget(QRPreview);
  setCentralWidget(rolagem);

  pnlProgresso = new QLabel(this);
  pnlProgresso->setObjectName(QStringLiteral("pnlProgresso"));
  pnlProgresso->setMinimumWidth(100);
  pnlPagina = new QLabel(this);
  pnlPagina->setObjectName(QStringLiteral("pnlPagina"));
  statusBar()->addWidget(pnlProgresso);
  statusBar()->addWidget(pnlPagina, 1);

  ZoomToWidth->setChecked(true);
  // The pages are generated before the window is built: printing is open.
  Print->setEnabled(true);
  PrintSetup->setEnabled(true);
}

void TQRStandardPreview::VaiPara(int pagina) {
  // Pages count from 1, and 0 means a document without pages. A number out of range goes to the
  // nearest page: in a report of 12 pages, 0 gives 1 and 13 gives 12.
  pagina_ = doc_.paginas.isEmpty() ? 0 : std::clamp(pagina, 1, TotalPaginas());
  // Points into doc_.paginas, so this must run again whenever the document is replaced. The
  // current zoom is kept.
  QRPreview->Mostra(pagina_ > 0 ? &doc_.paginas[pagina_ - 1] : nullptr, QRPreview->zoom());
  AtualizaPainel();
}

void TQRStandardPreview::AtualizaPainel() {
  pnlPagina->setText(QStringLiteral("Página") + u' ' + QString::number(pagina_) + u' ' + QStringLiteral("de") + u' ' +
                     QString::number(TotalPaginas()));
}

// The navigation handlers test no limits of their own; VaiPara's clamp keeps them on the first or
// last page.
void TQRStandardPreview::FirstPageClick() { VaiPara(1); }
void TQRStandardPreview::PreviousPageClick() { VaiPara(pagina_ - 1); }
void TQRStandardPreview::ToolButton2Click() { VaiPara(pagina_ + 1); }
void TQRStandardPreview::LastPageClick() { VaiPara(TotalPaginas()); }

void TQRStandardPreview::AplicaZoom(int zoom) {
  QRPreview->Mostra(QRPreview->pagina(), std::max(1, zoom));
  // Without the blocker, setting the value would call spnZoomChange, which would push a fitted
  // zoom of 40% up to 55%.
  const QSignalBlocker bloqueio(spnZoom);
  spnZoom->setValue(QRPreview->zoom());
}

void TQRStandardPreview::ZoomFitClick() {
  // Lets pending layout and resize events finish, so that the viewport is measured at its present
  // size.
  QApplication::processEvents();
  const QSize pag = QRPreview->pagina() ? QRPreview->pagina()->tamanho : QSize(794, 1123);
  const QSize vista = rolagem->viewport()->size();
  // The smaller ratio wins so that both sides fit, and rounding down avoids an overflow: a 794 x
  // 1123 page in a 1000 x 700 view gives 125.9 and 62.3, hence 62%.
  AplicaZoom(static_cast<int>(std::floor(std::min(100.0 * vista.width() / pag.width(),
                                                  100.0 * vista.height() / pag.height()))));
  ZoomFit->setChecked(true);
  Zoom100->setChecked(false);
  ZoomToWidth->setChecked(false);
}

void TQRStandardPreview::Zoom100Click() {
  QApplication::processEvents();
  AplicaZoom(100);
  ZoomFit->setChecked(false);
  Zoom100->setChecked(true);
  ZoomToWidth->setChecked(false);
}

void TQRStandardPreview::ZoomToWidthClick() {
  QApplication::processEvents();
  const QSize pag = QRPreview->pagina() ? QRPreview->pagina()->tamanho : QSize(794, 1123);
  // The width left beside the vertical scroll bar the zoomed page will need.
  const int largura = rolagem->width() - 2 * rolagem->frameWidth() -
                      (rolagem->verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // A visible bar is already left out of the viewport; a hidden one is subtracted beforehand. With
  // a width of 1000, a frame of 1 and a bar of 16, 982 remain, and a page of 794 gets 123%.
  const int vista = rolagem->verticalScrollBar()->isVisible() ? rolagem->viewport()->width() : largura;
  AplicaZoom(static_cast<int>(std::floor(100.0 * vista / pag.width())));
  ZoomFit->setChecked(false);
  Zoom100->setChecked(false);
  ZoomToWidth->setChecked(true);
}

// A typed 30 is applied as 55, and AplicaZoom writes the 55 back into the box.
void TQRStandardPreview::spnZoomChange() { AplicaZoom(std::max(kZoomMinimoPreview, spnZoom->value())); }

void TQRStandardPreview::Progresso(int percentual) {
  if (percentual <= 0 || percentual >= 100) {
    pnlProgresso->clear();
    ultimoProgresso_ = 0;
    return;
  }
  // Shows steps of at least five points: after 10%, 14 is ignored and 15 is shown. The ends of the
  // range clear the label and start the count again.
  if (percentual - ultimoProgresso_ >= 5) {
    pnlProgresso->setText(QString::number(percentual) + u'%');
    ultimoProgresso_ = percentual;
  }
}

QPrinter& TQRStandardPreview::Impressora_() {
  // Made on first use and then kept, so what is chosen in the printer setup still holds for the
  // next print.
  if (!impressora_) impressora_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *impressora_;
}

void TQRStandardPreview::PrintClick() {
  // A print action handed to Exibe replaces the direct printing of the stored pages.
  if (imprime_) {
    imprime_();
    return;
  }
  Impressora padrao;
  (g_impressoraPreview ? g_impressoraPreview : &padrao)->Imprime(Impressora_(), doc_);
}

void TQRStandardPreview::PrintSetupClick() {
  Impressora padrao;
  (g_impressoraPreview ? g_impressoraPreview : &padrao)->Configura(Impressora_(), this);
}

QString TQRStandardPreview::FiltroSalvar() {
  return QStringLiteral("Relatório salvo (*.QRP)|*.QRP|") + QStringLiteral("(GT) Arquivo Adobe PDF (*.pdf)|*.pdf|") +
         QStringLiteral("(GT) Arquivo Word Rich Text Format (*.rtf)|*.rtf|") +
         QStringLiteral("(GT) Planilha Excel (*.xls)|*.xls|") + QStringLiteral("(GT) Página Web (*.html)|*.html|") +
         QStringLiteral("(GT) Arquivo Texto Puro (*.txt)|*.txt|");
}

QString TQRStandardPreview::FiltroAbrir() { return QStringLiteral("Relatório salvo (*.QRP)|*.QRP"); }

int TQRStandardPreview::FiltroDoArquivo(const QString& arquivo) {
  // The extension decides the format, whatever its case: "vendas.PDF" gives 2. An unknown one is
  // not found, so -1 + 1 gives 0, which Salva refuses.
  const QString ext = QFileInfo(arquivo).suffix().toLower();
  static const QStringList extensoes{QStringLiteral("qrp"), QStringLiteral("pdf"), QStringLiteral("rtf"),
                                     QStringLiteral("xls"), QStringLiteral("html"), QStringLiteral("txt")};
  return static_cast<int>(extensoes.indexOf(ext)) + 1;
}

void TQRStandardPreview::SaveReportClick() {
  QString arquivo;
  if (!ui::Ui().SaveFileName(QStringLiteral("Salvar relatório"), FiltroSalvar(), QString(), arquivo)) return;
  // The default extension.
  if (QFileInfo(arquivo).suffix().isEmpty()) arquivo += QStringLiteral(".QRP");
  Salva(arquivo, FiltroDoArquivo(arquivo));
}

void TQRStandardPreview::Salva(const QString& arquivo, int filtro) {
  using Exportacao = void (*)(const QString&, const QString&);
  // Filter 1 is the saved report itself, so filter 2 (PDF) is entry 0. The order must follow the
  // list of extensions in FiltroDoArquivo.
  static const Exportacao exportacoes[] = {ExportaPdf, ExportaRtf, ExportaExcel, ExportaHtml, ExportaTexto};
  if (filtro == 1) {
    GravaRelatorioGerado(doc_, arquivo);
  } else if (filtro >= 2 && filtro <= 6) {
    // The export renders a saved-report file written beside the target under
    // a name of its own, so that no file of the user's is overwritten; the
    // temporary file goes whatever happens.
    const QFileInfo destino(arquivo);
    // Qt replaces the XXXXXX with a unique part, so for "vendas.pdf" the name starts with
    // "vendas." and ends in ".qrp".
    QTemporaryFile temporario(destino.absolutePath() + QDir::separator() + destino.completeBaseName() +
                              QStringLiteral(".XXXXXX.qrp"));
    if (!temporario.open())
      throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(temporario.fileTemplate()));
    // Closed because GravaRelatorioGerado opens the file again by name; the name stays reserved
    // until the object is destroyed.
    temporario.close();
    GravaRelatorioGerado(doc_, temporario.fileName());
    exportacoes[filtro - 2](temporario.fileName(), arquivo);
  } else {
    throw Exception(QStringLiteral("Não foi possível salvar o arquivo."));
  }
  // Reached only after a successful save, as a failure above raises. A window shown without a
  // report type writes no log entry.
  if (DmTSIExiste() && !tipoRelatorio.isEmpty())
    DmTSI().GravaLogRelatorio(codigoRelatorio, tipoRelatorio, QStringLiteral("I"), consultaRelatorio, arquivo);
}

void TQRStandardPreview::LoadReportClick() {
  QString arquivo;
  if (!ui::Ui().OpenFileName(QStringLiteral("Abrir relatório"), FiltroAbrir(), QString(), arquivo)) return;
  Carrega(arquivo);
}

void TQRStandardPreview::Carrega(const QString& arquivo) {
  // A missing file gives a message and leaves the current document on screen.
  if (!QFileInfo::exists(arquivo)) {
    ui::ShowMessage(QStringLiteral("Arquivo não existe"));
    return;
  }
  // If reading raises, the assignment does not happen and the old pages stay valid for the view.
  doc_ = LeRelatorioGerado(arquivo);
  VaiPara(1);
  PrintSetup->setEnabled(false);
  Print->setEnabled(true);
}

// Takes a copy of the current report's data, so that a save made later is logged with the values
// from when the window was shown, even if the data module has moved on.
void TQRStandardPreview::CopiaContexto() {
  if (!DmTSIExiste()) return;
  TDmTSI& dm = DmTSI();
  codigoRelatorio = dm.CodigoRelatorioAtual;
  tipoRelatorio = dm.TipoRelatorioAtual;
  consultaRelatorio = dm.ConsultaRelatorioAtual;
}

void TQRStandardPreview::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Escape: close(); break;
    case Qt::Key_PageUp: ctrl ? FirstPageClick() : PreviousPageClick(); break;
    case Qt::Key_PageDown: ctrl ? LastPageClick() : ToolButton2Click(); break;
    case Qt::Key_Home: FirstPageClick(); break;
    case Qt::Key_End: LastPageClick(); break;
    // Returns before accept(), leaving it to the base class whether an unknown key is passed on.
    default: QMainWindow::keyPressEvent(e); return;
  }
  e->accept();
}

void TQRStandardPreview::showEvent(QShowEvent* e) {
  // Runs on each show, before the user can save anything, so Salva finds the context filled in.
  CopiaContexto();
  QMainWindow::showEvent(e);
}

void TQRStandardPreview::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // Repaints only; the zoom is not worked out again, so a page fitted to the width keeps its
  // percentage until the button is pressed again.
  QRPreview->update();
}
