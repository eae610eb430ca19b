#pragma once
// The point-of-sale module as the fiscal files of pos/paf use it
// (paf::IModuloPDV): a view over the station's TdmEcfVexPDV.
#include "pos/paf/moduloPDV.h"

class TdmEcfVexPDV;

namespace pos {

class TModuloPAF final : public paf::IModuloPDV {
 public:
  explicit TModuloPAF(TdmEcfVexPDV& modulo) : modulo_(modulo) {}
  TEcf& Driver() override;
  QDate DataMovimento() override;
  QString UFEmpresa() const override;
  int CodMaquina() const override;
  void ComChavesEAD(const std::function<void(const QString& publica, const QString& privada)>& uso) override;
  void AssinaArquivoEAD(const QString& arquivo) override;

 private:
  TdmEcfVexPDV& modulo_;
};

// Makes the station's module (TDmTSI::PegaDmEcf) the one pos/paf finds,
// when it is the fiscal-printer point of sale.
void RegistraModuloPAF();

}  // namespace pos
