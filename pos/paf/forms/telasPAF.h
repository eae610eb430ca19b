#pragma once
// The point of sale's fiscal-file windows ("Ponto de Venda" > "PAF-ECF"):
// the movement file, the fiscal-memory readings, the detail-memory files,
// the complementary Z-reduction data and the type-60 records.
class TModeloMenu;
class TEcf;

namespace paf {

// The printer driver of this station's point-of-sale module.
TEcf& DriverPDV();

void RegistraTelasPAF(TModeloMenu& modelo);

}  // namespace paf
