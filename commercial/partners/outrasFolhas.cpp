/*
 * Chains six sheet registrations in a fixed order, so the caller makes one call; an exception from
 * one would keep the later ones from running.
 */
#include "commercial/partners/outrasFolhas.h"

#include "commercial/partners/frmCFCN48.h"
#include "commercial/partners/frmFCConsignacao.h"
#include "commercial/partners/frmFCContrato.h"
#include "commercial/partners/frmFCDebitos.h"
#include "commercial/partners/frmFCEquifax.h"
#include "commercial/partners/frmVisitaPrRural.h"

void RegistraOutrasFolhas() {
  RegistraFolhaDebitos();
  RegistraFolhaConsignacao();
  RegistraFolhaCN48();
  RegistraFolhaContratos();
  RegistraFolhaAreas();
  RegistraFolhaEquifax();
}
