/*
 * Keeps SQL texts by name and hands them out composed. Define stores the original, Adapta fills a
 * second set for the engine, and AtivaTrecho and TrocaNoAdaptado edit that second set, so they
 * belong after Adapta, which clears it. Texto always works on a copy.
 */
#include "logistics/wms/sqlWMS.h"

#include <QStringList>

#include "platform/Exception.h"

namespace wms {

QString ListaNotas(const QList<qint64>& notas) {
  QStringList partes;
  for (qint64 n : notas) partes << QString::number(n);
  return partes.isEmpty() ? QStringLiteral("0") : partes.join(QLatin1Char(','));
}

QString AdaptaDialeto(const QString& texto, db::Engine engine) {
  Q_UNUSED(engine);  // both engines here speak COALESCE and ||
  QString r = texto;
  r.replace(QStringLiteral("ISNULL("), QStringLiteral("COALESCE("));
  r.replace(QStringLiteral("+/*||*/"), QStringLiteral("||"));
  return r;
}

}  // namespace wms

void TSqlWMS::Define(const QString& nome, const QString& texto) {
  definidos_.insert(nome, texto);
  // A text defined after Adapta enters the adapted set as written, because Adapta will not run
  // over it again.
  if (adaptado_) adaptados_.insert(nome, texto);
}

void TSqlWMS::Adapta(db::Engine engine) {
  if (adaptado_) return;
  adaptados_.clear();
  for (auto it = definidos_.cbegin(); it != definidos_.cend(); ++it)
    adaptados_.insert(it.key(), wms::AdaptaDialeto(it.value(), engine));
  adaptado_ = true;
}

void TSqlWMS::AtivaTrecho(const QString& nome, const QString& inicio, const QString& fim) {
  QString& t = adaptados_[nome];
  t.remove(inicio);
  t.remove(fim);
}

void TSqlWMS::TrocaNoAdaptado(const QString& nome, const QString& de, const QString& para) {
  adaptados_[nome].replace(de, para);
}

QString TSqlWMS::Texto(const QString& nome, const QList<QPair<QString, QString>>& marcadores) const {
  const QHash<QString, QString>& fonte = adaptado_ ? adaptados_ : definidos_;
  auto it = fonte.constFind(nome);
  if (it == fonte.cend()) throw Exception(QStringLiteral("Consulta do WMS não definida: ") + nome);
  QString t = it.value();
  // Markers are replaced in list order, so a later one also acts on text an earlier one put in.
  for (const auto& m : marcadores) t.replace(m.first, m.second);
  return t;
}
