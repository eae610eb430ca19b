#pragma once
// Helpers every form and data module uses to open, reopen, test and copy
// datasets, to set field values without needless changes, to find open
// forms and to report errors; and TCompositeCampo, a cache of one column of
// one table by integer key.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

class QWidget;
namespace db {
class Connection;
class DataSet;
class Field;
class Query;
}  // namespace db

// True when the dataset exists and is being edited or inserted.
bool EmEdicao(const db::DataSet* dataSet);
// Opens the query with its first parameter set to the value, unless it is
// already open with exactly that value.
void AbreComParametro(db::Query& query, qint64 valor);
// Closes, sets the first parameter and opens.
void ReabreComParametro(db::Query& query, qint64 valor);
// Reopens the dataset (its after-scroll handler kept out of the reopening)
// and, when key fields are given (";"-separated), locates the record with
// those values. Nothing happens for no dataset.
void ReabreDataSet(db::DataSet* dataSet, const QString& camposChave = QString(),
                   const QVariantList& valoresChave = {});
void ReabreQuery(db::DataSet* dataSet);
// Assigns the value only when it differs from the field's own; a read-only
// field is made writable for the assignment only.
void SetaValorCampo(db::Field& campo, const QVariant& valor);
// Moves to the first record, from the top, whose field equals the value;
// false (left at the end) when there is none; false without moving for a null
// value, an empty field name or a closed dataset.
bool LocalizaRegistro(db::DataSet& dataSet, const QString& campo, const QVariant& valor);
// Appends a copy of the current record, left in insert state; document keys,
// protocols, write-off data, delivery quantities and order links keep their
// new-record values.
void DuplicaRegistro(db::DataSet& dataSet);
int BoolToInt(bool valor);
// The first open form whose class name is the given one (any case).
QWidget* ProcuraFormAberto(const QString& nomeClasse);
// With `gera` raises Exception(mensagem); otherwise shows it in the error box
// and aborts silently (EAbort).
[[noreturn]] void GeraErro(const QString& mensagem, bool gera);
// Accented lower- and upper-case vowels and "ç" to their plain letters.
QString TiraAcentos(const QString& texto);

class TSingletonCampo {
 public:
  explicit TSingletonCampo(QString valor) : Valor(std::move(valor)) {}
  QString Valor;
};

// One column of one table by integer key, each key read once:
// " SELECT <campo> FROM <tabela> WHERE <chave> = :CHAVE". The table and the
// columns must exist in the catalogue of the connection.
class TCompositeCampo {
 public:
  TCompositeCampo(const QString& tabela, const QString& campoChave, const QString& campoResultado,
                  db::Connection* conexao = nullptr);
  ~TCompositeCampo();
  // The column's value as text; empty when there is no row.
  QString Valor(qint64 chave);

 private:
  std::unique_ptr<db::Query> query_;
  QHash<QString, std::shared_ptr<TSingletonCampo>> cache_;
};
