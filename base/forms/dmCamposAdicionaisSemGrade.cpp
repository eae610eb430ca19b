// Without the grid's control types and lookup fields the extra columns show
// only in inspectors.
#include "base/forms/dmCamposAdicionais.h"

void TdmCamposAdicionais::RegistraControle(db::DataSet&, const QString&) {}
void TdmCamposAdicionais::MarcaSecreto(db::Field&, bool) {}
void TdmCamposAdicionais::CriaCampoPesquisa(db::DataSet&, const QString&, const QString&, const TConsultaFK&) {}
void TdmCamposAdicionais::MostraNaGrade(const TColunaAdicional&, const QString&, db::DataSet*, TTovGrade*,
                                        const TConsultaFK&) {}
