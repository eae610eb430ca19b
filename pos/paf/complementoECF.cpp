/*
 * Applies manual corrections to one Z reduction row, recording the old value of each changed
 * column and then renewing the row's digest. Everything happens in one transaction around a locked
 * read of the row, so values, audit rows and digest are kept or undone together.
 */
#include "pos/paf/complementoECF.h"

#include "base/DmTSI.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "pos/paf/dmPAFPDV.h"
#include "pos/paf/dmReducaoZ.h"

// Serves both as the select list and as the list of permitted columns, so a column added here
// becomes readable and editable at once.
const QStringList& paf::ColunasComplementoECF() {
  static const QStringList colunas{QStringLiteral("DTMOV"),  QStringLiteral("CONTINI"),      QStringLiteral("CONTFIM"),
                                   QStringLiteral("TOTINI"), QStringLiteral("TOTFIM"),       QStringLiteral("CONTREINICIO"),
                                   QStringLiteral("NROMAPA")};
  return colunas;
}

int paf::GravaComplementoECF(TDmTSI& dm, qint64 nuEcf, const QHash<QString, QVariant>& novos) {
  int alterados = 0;
  dm.dba.InOwnTransaction([&] {
    db::Query q(nullptr, &dm.dba);
    // The lock keeps another session from changing the row between the reading of the old values
    // and the updates.
    q.SQL = QStringList{QStringLiteral("SELECT ") + ColunasComplementoECF().join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM TGFECF WHERE NUECF = :NUECF") + dm.dba.GetDialect().RowLockSql()};
    q.ParamByName(QStringLiteral("NUECF")).SetAsInteger(nuEcf);
    q.Open();
    if (q.Eof()) throw Exception(QStringLiteral("Redução Z %1 não encontrada.").arg(nuEcf));
    // Taken once, so all audit rows of one call carry the same server time.
    const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
    for (auto it = novos.cbegin(); it != novos.cend(); ++it) {
      const QString coluna = it.key().toUpper();
      // The name is placed in the SQL text below, where a parameter cannot stand, so it must be
      // matched against the list first. A refusal also undoes columns already updated in this
      // call.
      if (!ColunasComplementoECF().contains(coluna))
        throw Exception(QStringLiteral("A coluna %1 da redução Z não pode ser alterada.").arg(coluna));
      const db::Field& f = q.FieldByName(coluna);
      const QString antes = paf::TextoCampo(f.Value(), f.DataType());
      QVariant novo = it.value();
      db::FieldType tipo = f.DataType();
      if (coluna == QLatin1String("DTMOV")) {
        // Drops any time of day: 10/03 at 14:30 becomes 10/03 at 00:00. A null stays null, to
        // clear the date.
        novo = novo.isNull() ? QVariant() : QVariant(QDateTime(novo.toDate(), QTime(0, 0)));
        tipo = db::FieldType::Date;
      }
      // Old and new are compared as text, so an unchanged value causes no update, no audit row and
      // no count.
      if (paf::TextoCampo(novo, tipo) == antes) continue;
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFECF SET %1 = :VALOR WHERE NUECF = :NUECF").arg(coluna),
                     {{QStringLiteral("VALOR"), {novo, tipo}}, {QStringLiteral("NUECF"), {nuEcf, db::FieldType::Integer}}});
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIALT (NOMETAB, CHAVE, CAMPO, DHACAO, CONTEUDO, CODUSU) VALUES "
                                    "('TGFECF', :CHAVE, :CAMPO, :DHACAO, :CONTEUDO, :CODUSU)"),
                     {{QStringLiteral("CHAVE"), {QString::number(nuEcf), db::FieldType::String}},
                      {QStringLiteral("CAMPO"), {coluna, db::FieldType::String}},
                      {QStringLiteral("DHACAO"), {agora, db::FieldType::DateTime}},
                      {QStringLiteral("CONTEUDO"), {antes, db::FieldType::String}},
                      {QStringLiteral("CODUSU"), {dm.CodUsuLogado, db::FieldType::Integer}}});
      ++alterados;
    }
    q.Close();
    // Runs after all the updates because the digest must cover the final values; with nothing
    // changed, the stored one is left alone.
    if (alterados > 0)
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFECF SET MD5PAF = :MD5PAF WHERE NUECF = :NUECF"),
                     {{QStringLiteral("MD5PAF"), {MD5ReducaoZ(dm.dba, nuEcf), db::FieldType::String}},
                      {QStringLiteral("NUECF"), {nuEcf, db::FieldType::Integer}}});
  });
  return alterados;
}
