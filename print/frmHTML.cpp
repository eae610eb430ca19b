#include "print/frmHTML.h"

#include <QApplication>
#include <QKeySequence>
#include <QFontDatabase>
#include <QShortcut>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/os/Codec.h"
#include "platform/ui/Dialogs.h"

namespace {
QPointer<TfrmHTML>& FormHTML() {
  static QPointer<TfrmHTML> f;
  return f;
}

// Text sizes 0 (smallest) to 4 (largest) as a scale of the page's fonts.
qreal EscalaTamanho(int tamanho) {
  static const qreal escalas[] = {0.7, 0.85, 1.0, 1.2, 1.45};
  return escalas[qBound(0, tamanho, 4)];
}
}  // namespace

TfrmHTML::TfrmHTML(TDmTSI& dm, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmHTML"));
  setWindowTitle(QStringLiteral("HTML"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  WebBrowser = new QTextBrowser(this);
  WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
  WebBrowser->setOpenLinks(false);
  layout->addWidget(WebBrowser);
  // Esc closes the view, as any viewer window.
  auto* fecha = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  fecha->setContext(Qt::WindowShortcut);
  connect(fecha, &QShortcut::activated, this, &QWidget::close);
  Atraso = AtrasoDoParametro(dm.ParamInteiro(QStringLiteral("IMPHTMLDELAY")));
  setAttribute(Qt::WA_DeleteOnClose);
}

TfrmHTML::~TfrmHTML() = default;

TfrmHTML& TfrmHTML::Instancia() {
  QPointer<TfrmHTML>& f = FormHTML();
  if (!f) f = new TfrmHTML(DmTSI());
  return *f;
}

bool TfrmHTML::Existe() { return !FormHTML().isNull(); }

int TfrmHTML::AtrasoDoParametro(qint64 valor) {
  if (valor == 0) return 200;
  if (valor > 60000) return 60000;
  return static_cast<int>(qMax<qint64>(valor, 0));
}

void TfrmHTML::Navega(const QString& arquivo) {
  Arquivo = arquivo;
  carregado_ = false;
  PaginaImprimeTudo = false;
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly)) {
    WebBrowser->clear();
    carregado_ = true;
    DocumentComplete();  // no page: the document-complete step says so
    return;
  }
  QString texto = os::FromCp1252(f.readAll());
  const QString pasta = QFileInfo(arquivo).absolutePath();
  WebBrowser->setSearchPaths({pasta});
  WebBrowser->document()->setBaseUrl(QUrl::fromLocalFile(pasta + QLatin1Char('/')));
  static const QRegularExpression html(QStringLiteral("<\\s*html"), QRegularExpression::CaseInsensitiveOption);
  if (html.match(texto).hasMatch()) {
    // Scripts never run here: the blocks are dropped; a page that calls
    // PRINTALL() asks to be printed whole.
    static const QRegularExpression script(QStringLiteral("<\\s*script\\b.*?<\\s*/\\s*script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    PaginaImprimeTudo = texto.contains(QLatin1String("PRINTALL()"), Qt::CaseInsensitive);
    texto.remove(script);
    WebBrowser->setHtml(texto);
    WebBrowser->document()->setDefaultFont(QApplication::font());
  } else {
    // A text template is laid out in columns: a fixed-pitch font keeps them.
    WebBrowser->document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    WebBrowser->setPlainText(texto);
  }
  // The window is titled as the document it shows.
  setWindowTitle(QFileInfo(arquivo).fileName());
  carregado_ = true;
  DocumentComplete();
}

void TfrmHTML::DocumentComplete() {
  QTextDocument* doc = WebBrowser->document();
  if (!doc || doc->isEmpty()) {
    DialogoImpressao = false;
    throw Exception(QStringLiteral("Não conseguimos abrir o navegador."));
  }
  // The text size scales the page's fonts, as a zoom would.
  QFont fonte = doc->defaultFont();
  const qreal base = fonte.pointSizeF() > 0 ? fonte.pointSizeF() : QApplication::font().pointSizeF();
  fonte.setPointSizeF(base * EscalaTamanho(TamanhoTexto));
  doc->setDefaultFont(fonte);
  if (ImpressaoDireta || PaginaImprimeTudo) {
    QThread::msleep(static_cast<unsigned long>(Atraso));
    ImprimeSemDialogo();
  } else if (DialogoImpressao) {
    DialogoImpressao = false;
    QString nome;
    if (!ui::Ui().ChoosePrinter(nome)) return;
    QPrinter impressora;
    if (!nome.isEmpty()) impressora.setPrinterName(nome);
    ImprimeDocumento(impressora);
  }
}

void TfrmHTML::ImprimeSemDialogo() {
  QPrinter impressora;
  ImprimeDocumento(impressora);
}

void TfrmHTML::ImprimeDocumento(QPrinter& impressora) {
  if (PreparaImpressora) PreparaImpressora(impressora);
  impressora.setFullPage(false);
  WebBrowser->document()->print(&impressora);
}

void TfrmHTML::Show(const QString& arquivo) {
  DialogoImpressao = false;
  ImpressaoDireta = false;
  move(0, 0);
  Navega(arquivo);
  showMaximized();
  raise();
  activateWindow();
}

void TfrmHTML::Print(const QString& arquivo, int tamanhoTexto, bool direta) {
  DialogoImpressao = !direta;
  ImpressaoDireta = direta;
  TamanhoTexto = tamanhoTexto;
  Navega(arquivo);
}

void TfrmHTML::PrintAll(const QString& arquivo, int tamanhoTexto) {
  DialogoImpressao = false;
  TamanhoTexto = tamanhoTexto;
  const bool direta = ImpressaoDireta;
  ImpressaoDireta = true;  // the page prints itself, without a dialog
  try {
    Navega(arquivo);
  } catch (...) {
    ImpressaoDireta = direta;
    throw;
  }
  ImpressaoDireta = direta;
}

void TfrmHTML::Wait() {
  while (!carregado_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QThread::msleep(static_cast<unsigned long>(Atraso));
}

void TSaidaHTMLForm::Mostra(const QString& arquivo) { TfrmHTML::Instancia().Show(arquivo); }
void TSaidaHTMLForm::Imprime(const QString& arquivo, int tamanhoTexto, bool semDialogo) {
  TfrmHTML::Instancia().Print(arquivo, tamanhoTexto, semDialogo);
}
void TSaidaHTMLForm::ImprimeTudo(const QString& arquivo, int tamanhoTexto) {
  TfrmHTML::Instancia().PrintAll(arquivo, tamanhoTexto);
}
void TSaidaHTMLForm::Espera() { TfrmHTML::Instancia().Wait(); }
