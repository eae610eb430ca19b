#pragma once
// Column probes of every connection: whether the code columns that older
// databases keep as smallint are smallint in the connected one, and the
// widths of the text columns whose size differs between databases. The
// central data module's own datasets are adapted to the result.
class TDmTSI;

// Reads the seven smallint flags and the widths TamanhoControle,
// TamanhoNomeUsu and TamanhoMarca of `dm` from its connection, then adapts
// the fields of the module's datasets. Database errors (a missing table)
// reach the caller.
void ProvaColunas(TDmTSI& dm);
