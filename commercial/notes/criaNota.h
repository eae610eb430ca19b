#pragma once
// The one creation of a note (a TGFCAB row with its TGFITE lines) for the
// modules that generate notes from others (storage, weighing, contracts):
// the caller fills a request, the note engine claims the number, writes the
// header (a copy of a model or source note with the given columns over it,
// or the given columns alone), the lines and their origin links, lets the
// caller write its own rows tied to the note, and finishes the note in the
// engine's order: computed, its titles, confirmed. All in one transaction.
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include "base/conversoes.h"

class TDmTSI;

namespace criaNota {

using Colunas = QMap<QString, db::BoundValue>;

// Rows of another note copied into the new one (its lines or its origin
// links): every column as stored but NUNOTA, which is the new note's, and
// the given ones. `Filtro` narrows the source's rows beyond NUNOTA = Origem
// (":ORIGEM" is bound by the engine, the others come in `Parametros`).
struct TCopia {
  qint64 Origem = 0;
  QString Filtro;
  conv::Binds Parametros;
  Colunas Novos;
};

struct TPedidoNota {
  // The company whose "TGFCAB" counter gives the number.
  int EmpresaContador = 1;
  // The header: a copy of this note (0: none) with `Cabecalho` over it.
  qint64 Modelo = 0;
  Colunas Cabecalho;
  // The lines, in this order: the given rows, those worked out from the
  // header as written (its company, its contract), then the copied ones.
  QList<Colunas> Itens;
  std::function<QList<Colunas>(qint64 nuNota)> ItensDoCabecalho;
  QList<TCopia> ItensCopiados;
  // The origin links (TGFVAR): the given rows, then the copied ones.
  QList<Colunas> Origens;
  QList<TCopia> OrigensCopiadas;
  // The caller's own rows tied to the note, written once its lines stand
  // and before the note is computed.
  std::function<void(qint64 nuNota)> Vinculos;

  // The tail, in the engine's order.
  bool Calcula = false;      // taxes and totals (CalculaICMS, all items)
  std::optional<int> Titulos;  // the titles of the note with this ATUALFIN
  bool TitulosProvisorios = false;
  bool Confirma = false;
};

// Creates the note and returns its NUNOTA. Refuses a counter with no number
// left, a model that does not exist, NUNOTA among the given columns and a
// header without a model nor columns; nothing of the request stays written
// when a step is refused.
qint64 CriaNota(TDmTSI& dm, const TPedidoNota& pedido);

// The tail of a note written: computed, its titles, confirmed, each when
// the request asks for it.
void FinalizaNota(qint64 nuNota, const TPedidoNota& pedido);

}  // namespace criaNota
