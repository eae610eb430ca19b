#pragma once
// The SQL texts of the warehouse queries and their composition. Each text
// is kept as defined and, once per settings load, as adapted to the
// connected engine (the null function and the concatenation written in the
// definitions' dialect become the engine's). A query is composed from the
// adapted text every time: its marker comments are replaced by parts built
// here (a list of notes from integers only, a condition of fixed text), so
// no earlier composition leaks into the next, and values are bound, never
// pasted.
#include <QHash>
#include <QList>
#include <QString>

#include "platform/db/Connection.h"

namespace wms {

// The markers the definitions hold.
inline constexpr const char* kListaNotas = "/*LISTA DE NOTAS*/";
inline constexpr const char* kInicioVoa = "/* INICIO VOA";
inline constexpr const char* kFimVoa = "FIM VOA */";

// "12,15,20" from the note numbers; "0" for an empty list (a list that
// matches no note rather than "IN ()").
QString ListaNotas(const QList<qint64>& notas);
// The definitions' dialect rewritten for the engine: ISNULL( becomes
// COALESCE( and a "+" between two quoted or column operands marked "+/*||*/"
// becomes "||". Applying it twice gives the same text.
QString AdaptaDialeto(const QString& texto, db::Engine engine);

}  // namespace wms

class TSqlWMS {
 public:
  // Registers the definitions (at module creation).
  void Define(const QString& nome, const QString& texto);
  // Adapts every definition for the engine (the settings load; a second
  // call does nothing).
  void Adapta(db::Engine engine);
  bool Adaptado() const { return adaptado_; }
  // Removes a pair of markers around a part of the adapted text, making
  // that part active (once per load, as the settings say).
  void AtivaTrecho(const QString& nome, const QString& inicio, const QString& fim);
  // Replaces a fixed piece of the adapted text (once per load).
  void TrocaNoAdaptado(const QString& nome, const QString& de, const QString& para);
  // The adapted text, with each marker replaced.
  QString Texto(const QString& nome, const QList<QPair<QString, QString>>& marcadores = {}) const;
  QHash<QString, QString> Textos() const { return adaptado_ ? adaptados_ : definidos_; }

 private:
  QHash<QString, QString> definidos_;
  QHash<QString, QString> adaptados_;
  bool adaptado_ = false;
};
