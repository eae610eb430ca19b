#pragma once
// A dataset over a SQL text. The text is a list of lines (callers rewrite
// single lines and marker comments) with :NAME parameters. A live query
// (RequestLive) over one table writes posted rows back to it; a query with
// an update object writes them through that object's statements.
//
// Cached updates: while on, Post and Delete change only the rows of the
// dataset and record each change, in order; ApplyUpdates then writes them
// through the same road a direct post takes, on the query's connection and
// inside whatever transaction the caller has open.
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
  // A posted update or delete writes only if the row is still as this
  // dataset read it: beside the key, the statement's condition holds the
  // values as read of the changed columns (update) or of the whole row,
  // its change stamp included (delete). A write that finds no such row is
  // refused with db::MensagemRegistroAlterado() and the dataset is read again once the
  // user has seen the message (ReadAgainAfterConflicts). A dataset whose
  // rows this process alone writes may switch it off, saying why in a
  // one-line comment beside the assignment.
  bool VerifyAsRead = true;
  // Reads again every dataset refused by a conflict since the last call
  // (its pending edit and cached changes dropped). The place that shows
  // errors to the user calls it once the user has closed the message.
  static void ReadAgainAfterConflicts();

  Connection& Database() const;
  void SetDatabase(Connection* c) { database_ = c; }

  db::Params& Params();                      // follows the current SQL text
  Param& ParamByName(const QString& name);

  // Runs a statement that returns no rows.
  void ExecSQL();
  // Statements are prepared once per connection and text (Connection::
  // RunPrepared) whether or not these are called; kept for callers.
  void Prepare();
  void UnPrepare();

  // The table a live query writes to ("" when the text is not a plain
  // SELECT over one table).
  QString TableName() const;

  // Switching off with changes in the cache raises.
  void SetCachedUpdates(bool on);
  bool CachedUpdates() const { return cached_; }
  // Changes recorded and not yet committed or cancelled.
  bool UpdatesPending() const { return !cache_.empty(); }
  // Writes the recorded changes not yet applied, in order (a pending edit is
  // posted first). Starts no transaction. On failure the database error is
  // raised and the cache stays as it was: nothing counts as applied.
  void ApplyUpdates();
  // Forgets the cache (after a successful apply): the rows as they stand
  // become the rows as read.
  void CommitUpdates();
  // Forgets the cache and puts back the rows as they were read.
  void CancelUpdates();

 protected:
  std::vector<Row> InternalOpen() override;
  void InternalClose() override;
  void InternalInsert(Row& values, const std::vector<bool>& assigned) override;
  void InternalUpdate(const Row& oldValues, Row& values, const std::vector<bool>& changed) override;
  void InternalDelete(const Row& oldValues) override;
  bool CanModify() const override;

 private:
  void SyncParams();
  void BindParams(QSqlQuery& q, const QStringList& names);
  void CheckLiveTable();
  void WriteInsert(const Row& values, const std::vector<bool>& assigned);
  void WriteUpdate(const Row& oldValues, const Row& values, const std::vector<bool>& changed);
  void WriteDelete(const Row& oldValues);
  void Cache(int kind, const Row* oldValues, const Row* values, const std::vector<bool>& mask);
  QList<QPair<QString, BoundValue>> WhereKey(const Row& oldValues, QString& where);
  // Adds to where (and its values) that the columns of the fields `idx`
  // still hold their values as read.
  void WhereAsRead(const Row& oldValues, const std::vector<int>& idx, QString& where,
                   QList<QPair<QString, BoundValue>>& params);
  // The fields whose as-read values a delete checks: every stored column.
  std::vector<int> DeleteCheckFields() const;
  [[noreturn]] void Conflict();
  void ReadDefaultsAfterInsert(Row& values);

  Connection* database_;
  db::Params params_;
  QString parsedFrom_;
  QStringList parsedLines_;  // SQL as it stood when parsedFrom_ was made from it
  ParsedSql parsed_;
  bool prepared_ = false;
  QString liveTable_;
  QStringList liveKey_;
  // The last generated insert, reused while the same columns are written.
  std::vector<int> insertColumns_;
  QString insertSql_;
  // The cache of changes, and the rows as read before the first of them.
  struct Change {
    int kind;  // 0 insert, 1 update, 2 delete
    Row oldValues;
    Row values;
    std::vector<bool> mask;  // assigned (insert) or changed (update) fields
    bool applied = false;
  };
  bool cached_ = false;
  std::vector<Change> cache_;
  std::vector<Row> asRead_;
};

}  // namespace db
