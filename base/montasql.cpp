#include "base/montasql.h"

#include <QStringList>
#include <algorithm>

#include "base/conversoes.h"
#include "platform/db/DataSet.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/UpdateSQL.h"

namespace {

// Whether the field belongs in the statements, and the column it writes.
bool Selecionado(const db::Field& f, const QString& prefixo, QString& coluna) {
  if (f.IsCalculated()) return false;
  const QString origem = f.Origin.trimmed();
  const bool adicional = origem.contains(QLatin1String("AD_"));
  if (!(origem.isEmpty() || origem.startsWith(prefixo) || adicional)) return false;
  coluna = f.FieldName();
  if (adicional) {
    const int p = coluna.indexOf(QLatin1String("AD_"));
    if (p > 0) coluna = coluna.mid(p);
  }
  return true;
}

bool Iguais(const QVariant& a, const QVariant& b) {
  if (conv::Nulo(a) || conv::Nulo(b)) return conv::Nulo(a) && conv::Nulo(b);
  return a == b;
}

}  // namespace

void CopiaRegistroMemoria(db::DataSet& query, db::MemoryTable& memoria) {
  memoria.Close();
  memoria.FieldDefs.clear();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.Fields(i);
    if (f.IsCalculated()) continue;
    memoria.FieldDefs.push_back({f.FieldName(), f.DataType(), f.Size(), false});
  }
  memoria.Open();
  memoria.Append();
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.Fields(i);
    if (f.IsCalculated()) continue;
    if (db::Field* destino = memoria.FindField(f.FieldName())) destino->SetValue(f.Value());
  }
  memoria.Post();
}

void MontaSQLInsert(const QString& tabela, const QString& prefixoOrigem, db::DataSet& query, db::UpdateSQL& update) {
  QStringList colunas, parametros;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.Fields(i);
    QString coluna;
    if (!Selecionado(f, prefixoOrigem, coluna) || f.IsNull()) continue;
    colunas << coluna;
    parametros << f.FieldName();
  }
  QString sql = QStringLiteral("INSERT INTO ") + tabela + QStringLiteral("(") + colunas.join(QLatin1String(", "));
  if (!parametros.isEmpty())
    sql += QStringLiteral(") values (:") + parametros.join(QLatin1String(", :")) + QStringLiteral(")");
  else
    sql += QStringLiteral(")");
  update.InsertSQL = QStringList{sql};
}

void MontaSQLUpdate(const QString& tabela, const QString& chaves, const QString& prefixoOrigem, db::DataSet& copia,
                    db::UpdateSQL& update, db::DataSet& query) {
  QStringList atribuicoes;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const db::Field& f = query.Fields(i);
    QString coluna;
    if (!Selecionado(f, prefixoOrigem, coluna)) continue;
    const db::Field* antes = copia.Active() ? copia.FindField(f.FieldName()) : nullptr;
    if (Iguais(f.Value(), antes ? antes->Value() : QVariant())) continue;
    atribuicoes << (f.IsNull() ? coluna + QStringLiteral(" = NULL") : coluna + QStringLiteral(" = :") + f.FieldName());
  }
  const QStringList lista = chaves.split(QLatin1Char(','));
  QString condicao = QStringLiteral(" WHERE ") + lista.first() + QStringLiteral(" = :OLD_") + lista.first().trimmed();
  for (int i = 1; i < lista.size(); ++i)
    condicao += QStringLiteral(" and ") + lista.at(i) + QStringLiteral(" = :OLD_") + lista.at(i).trimmed();
  QString sql = QStringLiteral("UPDATE ") + tabela + QStringLiteral(" SET ");
  if (!atribuicoes.isEmpty())
    sql += atribuicoes.join(QLatin1String(", ")) + condicao;
  else
    sql += lista.first().trimmed() + QStringLiteral(" = :") + lista.first().trimmed() + condicao;
  update.ModifySQL = QStringList{sql};
  copia.Close();
}

void CopiaRegistro(db::DataSet& origem, db::DataSet& destino) {
  destino.Append();
  const int n = std::min(origem.FieldCount(), destino.FieldCount());
  for (int i = 0; i < n; ++i) destino.Fields(i).SetValue(origem.Fields(i).Value());
}
