#pragma once
// The printer list of the document printing: the installed printers, each
// with its port or share path, plus the entry "FILE". One module serves the
// whole process, created on first use. The plain module lists the printers
// the print system knows, each path being the printer's own name; the
// document printing may install a module of its own at program start.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TdmImpressora {
 public:
  struct Impressora {
    QString Nome;
    QString Caminho;
  };

  TdmImpressora();
  virtual ~TdmImpressora() = default;

  const std::vector<Impressora>& Impressoras() const { return impressoras_; }
  // The port or share path of the printer; the name itself when the list
  // does not know it.
  virtual QString CaminhoImpressora(const QString& nome) const;

 protected:
  std::vector<Impressora> impressoras_;
};

// The process-wide module (the plain one unless another was installed).
TdmImpressora& dmImpressora();
// Installs a module for the rest of the process (nullptr: the plain one
// again, made at the next use).
void InstalaDmImpressora(std::unique_ptr<TdmImpressora> modulo);
