#pragma once
// One company's digital fiscal book file as the program's windows start it:
// the company's configuration, the block-0 source with the consumer rate of
// each product, the documents' parameters with the run's choices and the
// inventory setting, all read from one snapshot of the database.
#include <QString>
#include <functional>

#include "fiscal/efd/geradorEFD.h"

class TDmTSI;
class TdmLIV;

namespace efd {

struct PedidoEFD {
  int codemp = 0;
  OpcoesEFD opcoes;
  // Called before each record is written; a window shows it there and may
  // stop the run by throwing.
  std::function<void(const QString& registro, const QString& identificador)> progresso;
  // The assessment rows the window holds; none: the run reads its own.
  TdmLIV* apuracao = nullptr;
};

// Runs the file. The blocks read the books in several passes (documents,
// items, the assessment): all of them read one snapshot, so books
// regenerated and committed meanwhile never split one block from another.
// Inside the caller's transaction the reads are that transaction's.
ResultadoEFD ExecutaEFD(TDmTSI& dm, const PedidoEFD& pedido);

}  // namespace efd
