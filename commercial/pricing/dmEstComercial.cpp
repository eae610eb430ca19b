/*
 * Builds TDmEstComercial and hands it out through RegistroDmEst, whose factory is registered on
 * demand. Construction registers the price and stock routines first, then runs the query steps and
 * DmEstCreate. Cost settings are taken from ParamComerciais, after a call to its loader.
 */
#include "commercial/pricing/dmEstComercial.h"

#include "base/DmTSI.h"
#include "commercial/pricing/dmTPVTaxas.h"
#include "commercial/pricing/paramComerciais.h"
#include "commercial/pricing/rotinasComerciais.h"

TDmEstComercial::TDmEstComercial(TDmTSI& dm, QObject* dono) : TDmEst(dono), dm_(dm) {
  RegistraRotinasPreco();
  RegistraRotinasEstoque();
  CriaConsultasCadastro();
  CriaConsultasPrecos();
  CriaConsultasEstoque();
  DmEstCreate();
}

TDmEstComercial::~TDmEstComercial() { DmEstDestroy(); }

void TDmEstComercial::CriaConsultasCadastro() {}

void TDmEstComercial::DmEstCreate() {}

void TDmEstComercial::DmEstDestroy() {}

void TDmEstComercial::AbreParceiro(const QString& codParc) { Q_UNUSED(codParc); }

void TDmEstComercial::CarregarParamCusto() {
  // Must come before the assignment, or ParamCusto would take whatever ParamComerciais held
  // earlier.
  CarregarParamCustoComerciais();
  ParamCusto = ParamComerciais.Custo;
}

QList<TDmEst::TItemLista> TDmEstComercial::ListaClientes() { return {}; }
QList<TDmEst::TItemLista> TDmEstComercial::ListaProdutosServicos() { return {}; }
bool TDmEstComercial::UsaLocalEstoque() { return false; }

int TDmEstComercial::CustoDec() {
  CarregarParamComerciais();
  return ParamComerciais.CustoDec;
}

TDmEstComercial& DmEst() {
  auto* est = dynamic_cast<TDmEstComercial*>(&RegistroDmEst::Instancia());
  if (!est) {
    RegistraDmEstComercial();
    // Unchecked cast, valid only if the registry now returns an object from the factory just
    // registered.
    est = static_cast<TDmEstComercial*>(&RegistroDmEst::Instancia());
  }
  return *est;
}

void RegistraDmEstComercial() {
  // DmTSI() is evaluated when the factory runs, not at registration.
  RegistroDmEst::Registra([] { return new TDmEstComercial(DmTSI(), &DmTSI()); });
}
