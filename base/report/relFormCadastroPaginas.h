#pragma once
// State of the Filtros, Layout, Grade and Query pages of the report
// definition editor.
struct TPaginasCadastro {};
