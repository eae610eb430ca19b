/*
 * Creates a TfrmAvaliador with each TdmCusto, on the same data module, and lends it by reference.
 */
#include "commercial/pricing/dmCusto.h"

#include "base/DmTSI.h"
#include "commercial/pricing/frmAvaliador.h"

TdmCusto::TdmCusto(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm), avaliador_(new TfrmAvaliador(dm)) {}

TdmCusto::~TdmCusto() = default;

TfrmAvaliador& TdmCusto::Avaliador() { return *avaliador_; }
