#pragma once
// The HTML print form: shows or prints the HTML pages the template printer
// writes (and plain text files) through a rich-text view. The page is laid
// out by the view's own document: no script of the page runs and no setting
// of another program is read or written. A page that asks to be printed
// whole ("PRINTALL()") prints without any dialog.
//
// One shared form (Instancia()), made on first use and forgotten when it is
// destroyed. The wait delay after a page is ready comes from the parameter
// IMPHTMLDELAY: 0 gives 200 ms, above 60000 gives 60000 ms.
#include <QWidget>
#include <functional>

#include "print/saidaHTML.h"

class QPrinter;
class QTextBrowser;
class TDmTSI;

class TfrmHTML : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmHTML(TDmTSI& dm, QWidget* parent = nullptr);
  ~TfrmHTML() override;

  // The shared form, made on first use with the main window as parent.
  static TfrmHTML& Instancia();
  static bool Existe();

  QTextBrowser* WebBrowser = nullptr;
  int Atraso = 200;               // wait delay in milliseconds
  bool DialogoImpressao = false;  // the next loaded page prints through the printer choice
  bool ImpressaoDireta = false;   // the next loaded page prints without a dialog
  int TamanhoTexto = 2;           // 0 smallest .. 4 largest
  // The wait delay a value of IMPHTMLDELAY gives.
  static int AtrasoDoParametro(qint64 valor);

  // Opens the file for viewing, maximised and in front.
  void Show(const QString& arquivo);
  // Prints the file at the text size (0 to 4); `direta`: without a dialog.
  void Print(const QString& arquivo, int tamanhoTexto, bool direta);
  // Loads a page that prints itself (without a dialog).
  void PrintAll(const QString& arquivo, int tamanhoTexto);
  // Waits until the page has been loaded, then the wait delay.
  void Wait();
  // Runs when a page has been loaded: applies the text size and prints as
  // the flags say.
  void DocumentComplete();
  // Prints the loaded page on the printer.
  void ImprimeDocumento(QPrinter& impressora);
  // Called with every printer the form prints on, before it prints (tests
  // send the pages to a PDF file).
  std::function<void(QPrinter&)> PreparaImpressora;
  // The file last loaded and whether it asked to be printed whole.
  QString Arquivo;
  bool PaginaImprimeTudo = false;

 private:
  void Navega(const QString& arquivo);
  void ImprimeSemDialogo();
  bool carregado_ = true;  // no page is loading
};

// The HTML output of the template printer through the shared form.
class TSaidaHTMLForm : public TSaidaHTML {
 public:
  void Mostra(const QString& arquivo) override;
  void Imprime(const QString& arquivo, int tamanhoTexto, bool semDialogo) override;
  void ImprimeTudo(const QString& arquivo, int tamanhoTexto) override;
  void Espera() override;
};
