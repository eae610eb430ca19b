/*
 * Saves, writes off, reverses and deletes provision titles in TGFFIN by comparing the row the user
 * read with the row as it stands under its lock. Le loads a title with its column types, and
 * Confere uses it as the gate that every change of an existing title passes before any write.
 * Atualiza then builds its UPDATE from that same read. Each public write opens its transaction
 * before the check, because the row lock has to last until the commit, and Baixa derives VLRBAIXA
 * from DHBAIXA for both saving and writing off.
 */
#include "finance/titles/provisaoTitulo.h"

#include "base/conversoes.h"
#include "finance/titles/parcelar.h"
#include "finance/titles/registroTitulo.h"
#include "platform/Exception.h"
#include "platform/db/Conflito.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace provisaoTitulo {

// The title's columns with their types, and its values, read under the lock.
struct TLido {
  QVariantMap valores;
  QList<QPair<QString, db::FieldType>> colunas;
  db::FieldType Tipo(const QString& nome) const {
    for (const auto& [n, t] : colunas)
      if (n == nome) return t;
    // Unknown doubles as the mark for a name the table lacks; the writers drop such keys instead
    // of putting them in the SQL.
    return db::FieldType::Unknown;
  }
};

TLido Le(db::Connection& c, qint64 nuFin) {
  db::Query q(nullptr, &c);
  // Number 0 asks only for the table's columns on behalf of an insert, so no lock is requested.
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N") + (nuFin != 0 ? c.GetDialect().RowLockSql() : QString())};
  q.ParamByName(QStringLiteral("N")).SetValue(nuFin);
  q.Open();
  TLido r;
  for (int k = 0; k < q.FieldCount(); ++k) {
    const db::Field& f = q.Fields(k);
    if (f.IsCalculated()) continue;
    // The types are gathered even when no row comes back: valores stays empty for a missing title
    // while colunas can still type an insert.
    r.colunas << qMakePair(f.FieldName().toUpper(), f.DataType());
    if (!q.IsEmpty()) r.valores[f.FieldName().toUpper()] = f.Value();
  }
  return r;
}

qint64 NuFin(const QVariantMap& m) { return m.value(QStringLiteral("NUFIN")).toLongLong(); }

// The stored title, locked, still as the user read it in `conferidas` (and
// in its change stamp and write-off); refused otherwise.
TLido Confere(db::Connection& c, const QVariantMap& lido, QStringList conferidas) {
  TLido atual = Le(c, NuFin(lido));
  if (atual.valores.isEmpty()) throw Exception(db::MensagemRegistroAlterado());
  if (atual.valores.value(QStringLiteral("PROVISAO")).toString().trimmed() != QLatin1String("S"))
    throw Exception(QStringLiteral("O título %1 não é uma provisão.").arg(NuFin(lido)));
  // The change stamp and the write-off are compared whatever columns the caller names, so a title
  // written off meanwhile is refused even if only its partner is being edited. A column missing
  // from lido is not compared.
  conferidas << QStringLiteral("DTALTER") << QStringLiteral("DHBAIXA");
  for (const QString& nome : conferidas)
    if (lido.contains(nome) && !parcelar::IguaisAoGravado(lido.value(nome), atual.valores.value(nome)))
      throw Exception(db::MensagemRegistroAlterado());
  return atual;
}

// Needs VLRDESDOB in the map when DHBAIXA is set: a value of 150 with a write-off date gives
// VLRBAIXA 150, and without the date 0.
void Baixa(QVariantMap& titulo) {
  const bool baixado = !conv::Nulo(titulo.value(QStringLiteral("DHBAIXA")));
  titulo[QStringLiteral("VLRBAIXA")] =
      baixado ? conv::Quantia4(titulo.value(QStringLiteral("VLRDESDOB"))).Valor() : 0.0;
}

void Atualiza(db::Connection& c, const TLido& atual, const QVariantMap& novos) {
  QStringList sets;
  QList<QPair<QString, db::BoundValue>> params;
  for (auto it = novos.cbegin(); it != novos.cend(); ++it) {
    if (it.key() == QLatin1String("NUFIN") || atual.Tipo(it.key()) == db::FieldType::Unknown) continue;
    sets << it.key() + QStringLiteral(" = :") + it.key();
    params << qMakePair(it.key(), db::BoundValue{it.value(), atual.Tipo(it.key())});
  }
  if (sets.isEmpty()) return;
  // The trailing underscore keeps the key's parameter apart from those named after columns.
  params << qMakePair(QStringLiteral("NUFIN_"), db::BoundValue{NuFin(atual.valores)});
  c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE NUFIN = :NUFIN_"),
            params);
}

QVariantMap LeTravado(db::Connection& c, qint64 nuFin) { return Le(c, nuFin).valores; }

qint64 Grava(db::Connection& c, const QVariantMap& lido, QVariantMap titulo, const QDateTime& agora) {
  db::Transaction tr(c);
  titulo[QStringLiteral("DTALTER")] = agora;
  Baixa(titulo);
  qint64 nuFin = NuFin(titulo);
  if (nuFin == 0) {
    // Read for the column types alone, since the new title has no row yet.
    const TLido colunas = Le(c, 0);
    nuFin = registroTitulo::NovoNumeroTitulo();
    titulo[QStringLiteral("NUFIN")] = nuFin;
    titulo[QStringLiteral("PROVISAO")] = QStringLiteral("S");
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> params;
    for (auto it = titulo.cbegin(); it != titulo.cend(); ++it) {
      const db::FieldType t = colunas.Tipo(it.key());
      // Nulls are left out of the INSERT, so the column's own default applies.
      if (t == db::FieldType::Unknown || conv::Nulo(it.value())) continue;
      nomes << it.key();
      marcas << QStringLiteral(":") + it.key();
      params << qMakePair(it.key(), db::BoundValue{it.value(), t});
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (") + nomes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marcas.join(QStringLiteral(", ")) + QStringLiteral(")"),
              params);
    tr.Commit();
    return nuFin;
  }
  // Only what this write changes is checked and written.
  QVariantMap novos;
  // A key that lido lacks counts as changed. With VLRDESDOB read as 100 and now 120, that column
  // is checked against the stored row and written; an untouched one is neither.
  for (auto it = titulo.cbegin(); it != titulo.cend(); ++it)
    if (!lido.contains(it.key()) || !parcelar::IguaisAoGravado(lido.value(it.key()), it.value())) novos.insert(it.key(), it.value());
  const TLido atual = Confere(c, lido, novos.keys());
  // Set again because the comparison above leaves DTALTER out when it equals the stamp as read.
  novos[QStringLiteral("DTALTER")] = agora;
  Atualiza(c, atual, novos);
  tr.Commit();
  return nuFin;
}

void BaixaOuEstorna(db::Connection& c, const QVariantMap& lido, const QDateTime& agora) {
  db::Transaction tr(c);
  const TLido atual = Confere(c, lido, {});
  QVariantMap novos;
  const bool aberta = conv::Nulo(atual.valores.value(QStringLiteral("DHBAIXA")));
  // Written off at its due date, with the value it holds now.
  novos[QStringLiteral("DHBAIXA")] = aberta ? atual.valores.value(QStringLiteral("DTVENC")) : QVariant();
  // Lent to Baixa for its calculation and removed afterwards, so the title's value is not
  // rewritten. An open title of 150 due on 10 May gets DHBAIXA 10 May and VLRBAIXA 150; a second
  // call sets them to null and 0.
  novos[QStringLiteral("VLRDESDOB")] = atual.valores.value(QStringLiteral("VLRDESDOB"));
  Baixa(novos);
  novos.remove(QStringLiteral("VLRDESDOB"));
  novos[QStringLiteral("DTALTER")] = agora;
  Atualiza(c, atual, novos);
  tr.Commit();
}

void Exclui(db::Connection& c, const QVariantMap& lido) {
  db::Transaction tr(c);
  // Every column the user read is compared here, not just the stamp, as a deletion discards them
  // all.
  Confere(c, lido, lido.keys());
  c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), db::BoundValue{NuFin(lido)}}});
  tr.Commit();
}

}  // namespace provisaoTitulo
