#pragma once
// A dataset over a SQL text. The text is a list of lines (callers rewrite
// single lines and marker comments) with :NAME parameters. A live query
// (RequestLive) over one table writes posted rows back to it; a query with
// an update object writes them through that object's statements.
#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

namespace db {

class UpdateSQL;

class Query : public DataSet {
  Q_OBJECT
 public:
  explicit Query(QObject* parent = nullptr, Connection* database = nullptr);
  ~Query() override;

  QStringList SQL;
  bool RequestLive = false;
  UpdateSQL* UpdateObject = nullptr;

  Connection& Database() const;
  void SetDatabase(Connection* c) { database_ = c; }

  db::Params& Params();                      // follows the current SQL text
  Param& ParamByName(const QString& name);

  // Runs a statement that returns no rows.
  void ExecSQL();
  // Keeps the statement prepared for repeated ExecSQL and Open calls until
  // the SQL text changes.
  void Prepare();
  void UnPrepare();

  // The table a live query writes to ("" when the text is not a plain
  // SELECT over one table).
  QString TableName() const;

 protected:
  std::vector<Row> InternalOpen() override;
  void InternalClose() override;
  void InternalInsert(Row& values, const std::vector<bool>& assigned) override;
  void InternalUpdate(const Row& oldValues, Row& values, const std::vector<bool>& changed) override;
  void InternalDelete(const Row& oldValues) override;
  bool CanModify() const override;

 private:
  void SyncParams();
  QSqlQuery& PreparedStatement(const QString& sql);
  void BindParams(QSqlQuery& q, const QStringList& names);
  void CheckLiveTable();
  QList<QPair<QString, BoundValue>> WhereKey(const Row& oldValues, QString& where);

  Connection* database_;
  db::Params params_;
  QString parsedFrom_;
  ParsedSql parsed_;
  bool prepared_ = false;
  struct Statement {
    QSqlQuery* query;
    quint64 generation;
  };
  QHash<QString, Statement> statements_;  // prepared texts of this query
  QString liveTable_;
  QStringList liveKey_;
  // The last generated insert, reused while the same columns are written.
  std::vector<int> insertColumns_;
  QString insertSql_;
};

}  // namespace db
