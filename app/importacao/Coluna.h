#pragma once
// One row of an import's mapping, read once before the first line: the
// destination column, its kind, and where its value comes from. The engine
// never reads the mapping grid while it imports.
#include <QString>
#include <optional>

#include "app/dmLodvar.h"

namespace importacao {

// The kind of a destination column as the catalogue query names it (TIPO).
enum class Tipo { Numerico, Decimal, Caracter, Data, Outro };
Tipo TipoDoTexto(const QString& tipo);

// How a group-by import treats a column (AGRUPAMENTO).
enum class Agrupamento { Nenhum, Agrupa, Soma };

struct Coluna {
  // As the mapping table holds them.
  QString nome;         // COLUNA
  Tipo tipo = Tipo::Outro;
  QString podeNulo;     // PODE_NULO, "SIM" or "NÃO"
  QString valorPadrao;  // VALOR_PADRAO as the catalogue gave it
  QString fixo, formula, dePara;
  QString origem;       // the workbook's source column name (COLUNA_PLANILHA)
  int posicao = 0;      // POSICAO, or POSICAO_INICIAL of a fixed-width file
  int comprimento = 0;  // COMPRIMENTO of a fixed-width file
  int indiceOrigem = -1;  // the workbook's column index; -1: no cell
  Agrupamento agrupamento = Agrupamento::Nenhum;

  // Worked out once by the engine.
  int campo = -1;             // index of the destination field in the insert row
  bool pula = false;          // nothing is assigned (no source at all)
  bool usaPadrao = false;     // the catalogue default applies
  bool temFormula = false;
  bool temDePara = false;     // a translation text that is not blank
  bool endereco = false;      // the address conversion may give its code
  // A decimal or date read from its place in a delimited line and nothing
  // else (no default, fixed value, formula or translation): stored straight
  // into its field by the row loop.
  bool direta = false;
  TdmLodvar::DeParaResolvido traducao;  // pairs and behaviour, read once
};

}  // namespace importacao
