#pragma once
// The HTML output of the template printer: a page that holds "<HTML>" is
// written to a Windows-1252 file in the work folder ("notahtml" + number +
// ".html") and handed to this service, which shows or prints it. The HTML
// print form implements it and installs its factory at program start; until
// then (and in a program without it) the plain service does nothing. Tests
// install a recorder of their own.
//
// The file holds the page as the template printer wrote it: Windows-1252
// text, CR LF line ends, variable values already HTML-escaped by the
// rendering. No script of the page runs: "PRINTALL()" in a page only asks
// ImprimeTudo, which prints without any dialog.
#include <QString>
#include <functional>
#include <memory>

class TSaidaHTML {
 public:
  virtual ~TSaidaHTML() = default;
  // Shows the file for viewing (HTML or plain text).
  virtual void Mostra(const QString& arquivo) { Q_UNUSED(arquivo); }
  // Prints the file at a text size of 0 (smallest) to 4 (largest); without
  // the print dialog when semDialogo is set.
  virtual void Imprime(const QString& arquivo, int tamanhoTexto, bool semDialogo) {
    Q_UNUSED(arquivo); Q_UNUSED(tamanhoTexto); Q_UNUSED(semDialogo);
  }
  // Prints the file at the text size without any dialog (pages that ask to
  // be printed whole).
  virtual void ImprimeTudo(const QString& arquivo, int tamanhoTexto) { Q_UNUSED(arquivo); Q_UNUSED(tamanhoTexto); }
  // Waits until the page handed last has been loaded (and printed).
  virtual void Espera() {}
};

// The process-wide service: made on first use by the installed factory (the
// plain service without one) and kept.
TSaidaHTML& SaidaHTML();
// The factory of the service (the HTML print form installs its own);
// the service already made is dropped, so the next use makes a new one.
void DefineFabricaSaidaHTML(std::function<std::unique_ptr<TSaidaHTML>()> fabrica);
// Puts a service in place for the rest of the process (nullptr: the next use
// makes one through the factory).
void InstalaSaidaHTML(std::unique_ptr<TSaidaHTML> saida);
