// The Filtros, Layout, Grade and Query pages of the report definition editor.
#include "base/report/relFormCadastro.h"
#include "base/report/relFormCadastroPaginas.h"

void TrelFormCadastro::MontaPaginaFiltros() {}
void TrelFormCadastro::MontaPaginaLayout() {}
void TrelFormCadastro::MontaPaginaGrade() {}
void TrelFormCadastro::MontaPaginaQuery() {}
void TrelFormCadastro::LimpaEntradaFiltro() {}
void TrelFormCadastro::FiltrosParaRegistro() {}
void TrelFormCadastro::EntraFiltros() {}
void TrelFormCadastro::AjustaPersonalizado() {}
void TrelFormCadastro::CarregaLayout() {}
void TrelFormCadastro::SalvaLayout() {}
void TrelFormCadastro::PerguntaSalvarLayout() {}
void TrelFormCadastro::EntraLayout() {}
void TrelFormCadastro::MarcaLayoutDocumentos() {}
bool TrelFormCadastro::UsaLayoutDocumentos() const { return false; }
void TrelFormCadastro::SalvaLayoutTexto() {}
void TrelFormCadastro::CarregaLayoutTexto() {}
void TrelFormCadastro::MontaConsulta(bool) {}
void TrelFormCadastro::EntraGrade() {}
void TrelFormCadastro::ExportaTabela() {}
void TrelFormCadastro::EnviaEmail(db::DataSet&) {}
