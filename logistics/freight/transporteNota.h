#pragma once
// The rules of a note's transport pages: the transport documents covering
// the note (TGFNCT) and its pickup/delivery places (TGFNCE), each numbered
// per note.
#include <QString>

namespace db {
class Connection;
}

namespace transporte {

enum class Tabela { Conhecimentos, ColetaEntrega };
// The next SEQUENCIA of the note's rows (1 for the first).
qint64 ProximaSequencia(db::Connection& c, Tabela tabela, qint64 nuNota);

// A transport document needs its fiscal document model.
void ValidaConhecimento(qint64 codModDoc);

// A pickup/delivery place: a registered partner, or a CNPJ/CPF, state
// registration and municipality. Normalised in place (texts trimmed, the
// document reduced to its digits, municipality 0 for none) and refused with
// the reason.
struct TColetaEntrega {
  qint64 CodParc = 0;
  QString CgcCpf, InscEstad;
  qint64 CodMunFis = 0;
};
void ValidaColetaEntrega(TColetaEntrega& local);

}  // namespace transporte
