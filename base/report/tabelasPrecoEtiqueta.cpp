/*
 * Finds the version of each price table that is in force on a given day and prepares the in-memory
 * tables that hold label rows. Both queries use the same rule, the latest DTVIGOR not after :HOJE.
 * AbreTabelasPreco needs a query whose text already has the HOJE parameter, as the text from
 * SQLTabelasPreco does.
 */
#include "base/report/tabelasPrecoEtiqueta.h"

#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"

namespace etiquetas {

QStringList SQLTabelasPreco(bool comOrigem) {
  QStringList sql{QStringLiteral("SELECT"), QStringLiteral("T1.CODTAB"), QStringLiteral(",T1.DTVIGOR"),
                  QStringLiteral(",T1.DTALTER"), QStringLiteral(",T1.NUTAB")};
  if (comOrigem) sql << QStringLiteral(",T1.CODTABORIG");
  // With versions starting on 1 January, 1 March and 1 June, 15 April selects the March one. A
  // table whose versions all start later gives no row.
  sql << QStringLiteral("FROM") << QStringLiteral("TGFTAB T1") << QStringLiteral("WHERE")
      << QStringLiteral("T1.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2")
      << QStringLiteral("               WHERE T2.CODTAB = T1.CODTAB AND T2.DTVIGOR <= :HOJE)")
      << QStringLiteral("ORDER BY T1.CODTAB");
  return sql;
}

void AbreTabelasPreco(db::Query& tabelas, TDateTime hoje) {
  // Closed first, so that a list already open is read again for the new day.
  tabelas.Close();
  tabelas.ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
  tabelas.Open();
}

int VersaoTabela(db::Connection& c, int codTab, TDateTime hoje) {
  db::Query q(nullptr, &c);
  q.SQL << QStringLiteral("SELECT") << QStringLiteral("T1.NUTAB") << QStringLiteral("FROM") << QStringLiteral("TGFTAB T1")
        << QStringLiteral("WHERE") << QStringLiteral("T1.CODTAB = :CODTAB")
        << QStringLiteral("AND T1.DTVIGOR = (SELECT MAX(T2.DTVIGOR) FROM TGFTAB T2")
        << QStringLiteral("                  WHERE T2.CODTAB = T1.CODTAB AND T2.DTVIGOR <= :HOJE)");
  q.ParamByName(QStringLiteral("CODTAB")).SetAsInteger(codTab);
  q.ParamByName(QStringLiteral("HOJE")).SetAsDate(hoje);
  q.Open();
  return q.Eof() ? -1 : static_cast<int>(q.FieldByName(QStringLiteral("NUTAB")).AsInteger());
}

void DefineCampos(db::MemoryTable& tabela, const QStringList& campos) {
  tabela.Close();
  for (const QString& c : campos) {
    const QStringList p = c.split(QLatin1Char(':'));
    const QString nome = p.value(0);
    // A field that already exists is kept as it is, so a repeated name is harmless.
    if (tabela.FindField(nome)) continue;
    // Type letters are upper case; a missing or unknown one means text. "DESCR:T:40" gives 40
    // characters, plain "DESCR" gives 60.
    const QChar tipo = p.value(1).isEmpty() ? QLatin1Char('T') : p.value(1).at(0);
    const int tamanho = p.value(2).toInt();
    switch (tipo.unicode()) {
      case 'I': tabela.AddField(nome, db::FieldType::Integer); break;
      case 'S': tabela.AddField(nome, db::FieldType::SmallInt); break;
      case 'F': tabela.AddField(nome, db::FieldType::Float); break;
      case 'C': tabela.AddField(nome, db::FieldType::BCD); break;
      case 'D': tabela.AddField(nome, db::FieldType::DateTime); break;
      default: tabela.AddField(nome, db::FieldType::String, tamanho > 0 ? tamanho : 60); break;
    }
  }
  tabela.Open();
}

}  // namespace etiquetas
