#pragma once
// The financial movement window's writes of a title, apart from its
// widgets: the title's row inserted or changed as the user read it, its
// currency value, and its delete with the rows that hang on it, each
// refused when another user changed or wrote off the title meanwhile.
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace db {
class Connection;
class DataSet;
}  // namespace db

namespace gravaTitulo {

// A null or invalid value.
bool Nulo(const QVariant& v);
// Two values of a column compared as stored: numbers in the decimal type,
// dates by their moment, texts trimmed; a null equals only a null.
bool Iguais(const QVariant& a, const QVariant& b);

// The title of `titulo` (the window's dataset, its current record) written
// to TGFFIN: a new one with every column of the table it holds a value for;
// an existing one with the columns that differ from `espelho` (the row as
// read), each only while it still holds the value read and while the title
// is still open (or written off with the same write-off), else refused with
// "Não é possível editar pois outro usuário já alterou o registro.".
void EscreveTitulo(db::Connection& c, const db::DataSet& titulo, const QVariantMap& espelho, bool novo);
// The title's value in its currency, typed apart from the row.
void GravaValorMoeda(db::Connection& c, qint64 nuFin, const QVariant& vlrMoeda);

// The title under its row lock, refused when it no longer exists or no
// longer is as `espelho` holds it (db::MensagemRegistroAlterado()), or when
// it was written off ("Este lançamento já foi baixado.\rNão pode ser
// excluído."). Only the columns `titulo` shows (not calculated) count.
void ConfereAntesDeExcluir(db::Connection& c, qint64 nuFin, const db::DataSet& titulo, const QVariantMap& espelho);

// The title deleted in one transaction with what hangs on it: its transfer
// titles (`titulosRepasse`), the apportioned titles of its apportionment,
// the return's expense title and bank movement, its goal movements, its
// apportionment; checked first as ConfereAntesDeExcluir says, and the
// deleted row's log row takes the user `codUsu`.
void ExcluiTitulo(db::Connection& c, qint64 nuFin, const db::DataSet& titulo, const QVariantMap& espelho,
                  const QStringList& titulosRepasse, qint64 codUsu);

}  // namespace gravaTitulo
