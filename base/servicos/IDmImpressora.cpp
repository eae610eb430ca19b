#include "base/servicos/IDmImpressora.h"

#include <QPrinterInfo>

namespace {

std::unique_ptr<TdmImpressora>& Modulo() {
  static std::unique_ptr<TdmImpressora> modulo;
  return modulo;
}

}  // namespace

TdmImpressora::TdmImpressora() {
  for (const QString& nome : QPrinterInfo::availablePrinterNames()) impressoras_.push_back({nome, nome});
  impressoras_.push_back({QStringLiteral("FILE"), QStringLiteral("FILE")});
}

QString TdmImpressora::CaminhoImpressora(const QString& nome) const {
  for (const Impressora& i : impressoras_)
    if (i.Nome == nome) return i.Caminho;
  return nome;
}

TdmImpressora& dmImpressora() {
  if (!Modulo()) Modulo() = std::make_unique<TdmImpressora>();
  return *Modulo();
}

void InstalaDmImpressora(std::unique_ptr<TdmImpressora> modulo) { Modulo() = std::move(modulo); }
