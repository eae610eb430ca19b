#pragma once
// The cotton HVI report workbook and the explosion of a bale-lot item: the
// reading of the laboratory's workbook (one row per bale, twenty fixed
// columns and the user columns AD_ of TGFHVI after them), apart from the
// dialog that shows it, and the sharing of an item's quantity, values, other
// taxes and order links among its bales by weight.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

#include "platform/db/Field.h"
#include "platform/num/Decimal.h"

namespace db {
class Connection;
}
namespace xlsread {
class TXLSRead;
}

namespace laudoHvi {

// One of the twenty fixed columns of the workbook: its header text, the
// report field it fills ("" for none of TGFHVI's own) and how it is read
// ('S' text, 'F' number).
struct TColunaLaudo {
  const char* cabecalho;   // UTF-8
  const char* campo;       // report field
  const char* colunaHvi;   // TGFHVI column
  char tipo;
};
constexpr int kColunasFixas = 20;
extern const TColunaLaudo kColunas[kColunasFixas];

// A user column of TGFHVI (name beginning with AD_), in catalogue order.
struct TColunaExtra {
  QString nome;
  db::FieldType tipo = db::FieldType::String;
  int tamanho = 20;
};
// The AD_ columns of TGFHVI as the database's catalogue lists them.
std::vector<TColunaExtra> ColunasExtras(db::Connection& c);

// One bale: the values of its row (the twenty fixed columns, converted),
// the values of the user columns, and its weight.
struct TFardoHvi {
  QString controle;   // "Nro Interno"
  num::Decimal peso;
  std::array<QVariant, kColunasFixas> valores;
  QVariantList extras;
};

// "Data", "Ponto Flutuante", "Inteiro" or "Texto" for a type letter.
QString DescricaoTipo(char tipo);
// Checks the header row of the open workbook (first sheet) against the
// fixed columns and then the user columns; raises "Estrutura do arquivo
// diferente do permitido." or "... para os campos extras.".
void ValidaEstrutura(xlsread::TXLSRead& xls, const std::vector<TColunaExtra>& extras);
// Reads the bales from row 1 until the first row without "Nro Interno"
// (row 1 is always read). Raises the conversion message of a cell that does
// not hold its type and "O Campo \"Nro Interno\" deve ser único." for a
// repeated internal number.
std::vector<TFardoHvi> LeFardos(xlsread::TXLSRead& xls, const std::vector<TColunaExtra>& extras);

// The seven values of an item that its bales share.
constexpr int kValoresItem = 7;
extern const char* const kCamposValor[kValoresItem];  // VLRTOT, BASEIPI, ...

// One part of an exploded item.
struct TParteItem {
  int sequencia = 0;
  num::Decimal peso;
  std::array<num::Decimal, kValoresItem> valores;
};
// The index of the bale that takes the remainders: the first of the
// greatest weight.
int IndiceResto(const std::vector<num::Decimal>& pesos);
// Splits an item of quantity `qtdItem` into one part per bale weight: the
// first bale keeps the item's sequence; the others take, in file order,
// the sequences after `ultimaSequencia`, the remainder bale (the heaviest)
// last; each value is shared as weight x value / quantity rounded to 2
// places and the remainder bale takes what is left, so that the parts add
// up to the item. (The explosion's own splitting; a shared routine of the
// items may take its place.)
std::vector<TParteItem> DivideItemHvi(const std::vector<num::Decimal>& pesos, num::Decimal qtdItem,
                                      const std::array<num::Decimal, kValoresItem>& valores, int sequenciaItem,
                                      int ultimaSequencia);
// Shares each of `valores` among the bales by weight over `qtdItem`, rounded
// to `casas` places, the bale `resto` taking what is left: one row of
// shares per bale.
std::vector<std::vector<num::Decimal>> RateiaPorPeso(const std::vector<num::Decimal>& pesos, num::Decimal qtdItem,
                                                     const std::vector<num::Decimal>& valores, int resto, int casas);

}  // namespace laudoHvi
