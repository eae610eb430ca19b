#pragma once
// What the fiscal files need of the station's point-of-sale module: its
// printer driver, the movement day, the company's state, the printer's code
// and the application's signing key. The module implements it and registers
// where it is found, so this folder never reaches up into the module.
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class TEcf;

namespace paf {

class IModuloPDV {
 public:
  virtual ~IModuloPDV() = default;
  virtual TEcf& Driver() = 0;
  // The day of the printer's last Z reduction, else the day before its clock.
  virtual QDate DataMovimento() = 0;
  virtual QString UFEmpresa() const = 0;
  virtual int CodMaquina() const = 0;
  // Runs `uso` with the application's key pair (public, private deciphered);
  // the private key is wiped afterwards, also when `uso` raises.
  virtual void ComChavesEAD(const std::function<void(const QString& publica, const QString& privada)>& uso) = 0;
  // Appends the "EAD" signature line to a file written for the tax authority.
  virtual void AssinaArquivoEAD(const QString& arquivo) = 0;
};

// The station's module as the fiscal files see it; null when the station's
// point of sale drives no fiscal printer.
using FonteModuloPDV = std::function<std::unique_ptr<IModuloPDV>()>;
void RegistraModuloPDV(FonteModuloPDV fonte);
// The registered module; "O ponto de venda desta estação não usa a
// impressora fiscal." when there is none.
std::unique_ptr<IModuloPDV> ModuloPDV();

}  // namespace paf
