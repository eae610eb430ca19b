#pragma once
// The printer list of the document printing: Qt's printers, each with the
// path its text pages are written to, kept per workstation in the settings
// store's section "CaminhoImpressoras" (name = path; a path is a device or a
// file). A name that is no printer can be given a path there too ("lpt1:",
// a share such as "\\SERVIDOR\EPSON"), so that a template's destination
// reaches a device. A printer without a path has its own name as path and
// prints its text through Qt in a fixed-pitch font.
#include <QStringList>

#include "base/servicos/IDmImpressora.h"

class QPrinter;

class TdmImpressoraImpressao : public TdmImpressora {
 public:
  // The section of the settings store that holds the paths.
  static QString SecaoCaminhos();

  // Qt's printer list and default printer.
  TdmImpressoraImpressao();
  // A given list (a workstation without a print system, tests).
  TdmImpressoraImpressao(const QStringList& nomes, const QString& padrao);

  // The path of the row whose name equals nome (case-sensitive); the name
  // itself for a printer without a path and for a name the list lacks.
  QString CaminhoImpressora(const QString& nome) const override;
  // The path of the default printer (empty when there is none).
  QString CaminhoPadrao() const;

 private:
  void Carrega(const QStringList& nomes);
  QString padrao_;
};

// Installs the list above as the process-wide printer list (program start).
void InstalaImpressorasImpressao();

// The default printer's path through the process-wide list, whichever list
// is installed.
QString CaminhoImpressoraPadrao();

// Prints text lines on the printer in a fixed-pitch font: a form feed in a
// line starts a new page, other control characters are left out. False when
// the printer cannot start.
bool ImprimeTextoImpressora(QPrinter& impressora, const QStringList& linhas);
