#pragma once
// The point of sale's fiscal-file windows ("Ponto de Venda" > "PAF-ECF"):
// the movement file, the fiscal-memory readings, the detail-memory files,
// the complementary Z-reduction data and the type-60 records.
class TModeloMenu;
class TEcf;
class TdmEcfVexPDV;

namespace paf {

// The point of sale's module of this station and its printer driver.
TdmEcfVexPDV& ModuloPDV();
TEcf& DriverPDV();

void RegistraTelasPAF(TModeloMenu& modelo);

}  // namespace paf
