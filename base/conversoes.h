#pragma once
// Small conversions shared by the commercial libraries (and the budget
// module): the values bound to a SQL text's :NAME parameters, lists of them,
// and the readers of a dataset's current record, of a field and of a row
// read into a map.
//
// The readers' names say what they do with a column the dataset lacks and
// whether they trim:
//   Texto, Inteiro, Numero, Nulo,     the column must exist (FieldByName
//   TextoMaiusculo, InteiroCurto      throws); the texts are trimmed
//   ...Opcional                       a missing column reads as null: empty
//                                     text, 0, true for NuloOpcional
//   TextoSeAberto                     empty when the dataset is closed or
//                                     lacks the column; not trimmed
// A null column reads as empty text and 0 in every reader (Field's own
// As-conversions).
#include <QChar>
#include <QDate>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

namespace conv {

// ---- Values bound to parameters --------------------------------------------

// A SQL text's parameters, by name.
using Binds = QList<QPair<QString, db::BoundValue>>;

// qint64 and qlonglong are the same type, so an integer is bound with the
// same QVariant whichever of the two a caller names.
static_assert(std::is_same_v<qint64, qlonglong>);

inline db::BoundValue Int(qint64 v) { return {QVariant(static_cast<qlonglong>(v)), db::FieldType::Integer}; }
inline db::BoundValue Txt(const QString& v) { return {v, db::FieldType::String}; }
// A number, bound as a float (FieldType::Float, not a decimal type).
inline db::BoundValue Num(double v) { return {v, db::FieldType::Float}; }
// An amount, bound as the decimal type: the double whose shortest text is
// the amount's digits (both engines read that text back exactly).
inline db::BoundValue NumDe(const num::Decimal& v) { return {v.Valor(), db::FieldType::BCD}; }
// A moment, date and time.
inline db::BoundValue DataHora(TDateTime v) { return {os::ToQDateTime(v), db::FieldType::DateTime}; }
inline db::BoundValue DataHora(const QDateTime& v) { return {v, db::FieldType::DateTime}; }
// The moment cut to the whole second (the milliseconds dropped), so that a
// value written and then looked up again compares equal on every engine.
inline QDateTime AoSegundo(TDateTime t) {
  QDateTime q = os::ToQDateTime(t);
  q.setTime(QTime(q.time().hour(), q.time().minute(), q.time().second()));
  return q;
}
// A day, bound as a date.
inline db::BoundValue Dia(TDateTime v) { return {os::ToQDate(v), db::FieldType::Date}; }
inline db::BoundValue Dia(const QDate& d) { return {d, db::FieldType::Date}; }
// A day bound as a date but carried as the moment of its midnight (the form
// some callers always used; kept apart from Dia so that what they bind stays
// exactly as it was).
inline db::BoundValue DiaComoMomento(TDateTime v) { return {os::ToQDateTime(os::DateOf(v)), db::FieldType::Date}; }

// The one parameter NUNOTA.
inline Binds Nota(qint64 nuNota) { return {{QStringLiteral("NUNOTA"), Int(nuNota)}}; }

// ---- Readers of a dataset's current record ---------------------------------

// The column; a missing one throws (FieldByName).
inline db::Field& Campo(const db::DataSet& ds, const char* coluna) {
  return ds.FieldByName(QString::fromLatin1(coluna));
}
inline QString Texto(const db::DataSet& ds, const char* coluna) { return Campo(ds, coluna).AsString().trimmed(); }
inline qint64 Inteiro(const db::DataSet& ds, const char* coluna) { return Campo(ds, coluna).AsInteger(); }
inline double Numero(const db::DataSet& ds, const char* coluna) { return Campo(ds, coluna).AsFloat(); }
inline bool Nulo(const db::DataSet& ds, const char* coluna) { return Campo(ds, coluna).IsNull(); }
// A value that holds nothing: invalid or null.
inline bool Nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }
// The integer narrowed to an int (codes that fit one); a caller that binds
// it binds an int.
inline int InteiroCurto(const db::DataSet& ds, const char* coluna) {
  return static_cast<int>(Campo(ds, coluna).AsInteger());
}
// Trimmed and in capitals (codes compared in capitals).
inline QString TextoMaiusculo(const db::DataSet& ds, const char* coluna) {
  return Campo(ds, coluna).AsString().trimmed().toUpper();
}

// A missing column reads as null.
inline QString TextoOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f ? f->AsString().trimmed() : QString();
}
inline qint64 InteiroOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f ? f->AsInteger() : 0;
}
inline double NumeroOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f ? f->AsFloat() : 0.0;
}
// An amount of the current record as a decimal: 0 for a missing column or
// an empty value.
inline num::Decimal Quantia(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f && !f->IsNull() ? f->AsDecimal() : num::Decimal();
}
// The column's amount to `casas` places (rounded as ArredondaLonge): 0 for a
// missing column or an empty value.
inline num::Decimal QuantiaLonge(const db::DataSet& ds, const char* coluna, int casas) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f && !f->IsNull() ? f->AsDecimal().ArredondaLonge(casas) : num::Decimal();
}
inline TDateTime DataHoraOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f ? f->AsDateTime() : TDateTime(0);
}
inline bool NuloOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return !f || f->IsNull();
}

// The column's text as stored (not trimmed); a missing column reads as
// empty text.
inline QString TextoBrutoOpcional(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.FindField(QString::fromLatin1(coluna));
  return f ? f->AsString() : QString();
}

// The column's text as stored (not trimmed); empty when the dataset is
// closed or lacks the column.
inline QString TextoSeAberto(const db::DataSet& ds, const char* coluna) {
  const db::Field* f = ds.Active() ? ds.FindField(QString::fromLatin1(coluna)) : nullptr;
  return f ? f->AsString() : QString();
}

// The column of an open dataset; null when the dataset is closed or lacks
// it.
inline db::Field* CampoSeAberto(const db::DataSet& ds, const char* coluna) {
  return ds.Active() ? ds.FindField(QString::fromLatin1(coluna)) : nullptr;
}

// ---- Writers and states of a dataset ----------------------------------------

// Sets or clears the column when the dataset has it; nothing otherwise.
inline void PoeOpcional(db::DataSet& ds, const char* coluna, const QVariant& v) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(coluna))) f->SetValue(v);
}
inline void LimpaOpcional(db::DataSet& ds, const char* coluna) {
  if (db::Field* f = ds.FindField(QString::fromLatin1(coluna))) f->Clear();
}

// Whether the dataset is being edited or inserted into.
inline bool EmEdicao(const db::DataSet& ds) {
  return ds.State() == db::DataSetState::Edit || ds.State() == db::DataSetState::Insert;
}
// Puts the dataset in edit unless it is being edited or inserted into
// already.
inline void Edita(db::DataSet& ds) {
  if (ds.State() != db::DataSetState::Edit && ds.State() != db::DataSetState::Insert) ds.Edit();
}
// Puts the dataset in edit only from browsing (a closed dataset is left
// alone).
inline void EditaSeNavegando(db::DataSet& ds) {
  if (ds.State() == db::DataSetState::Browse) ds.Edit();
}

// ---- Readers of a field and of a row read into a map ----------------------

inline QString Texto(const db::Field& f) { return f.AsString().trimmed(); }

inline QString Texto(const QVariantMap& linha, const char* coluna) {
  return linha.value(QString::fromLatin1(coluna)).toString().trimmed();
}
// Not trimmed.
inline QString TextoBruto(const QVariantMap& linha, const char* coluna) {
  return linha.value(QString::fromLatin1(coluna)).toString();
}
inline qint64 Inteiro(const QVariantMap& linha, const char* coluna) {
  return linha.value(QString::fromLatin1(coluna)).toLongLong();
}
// The date part of a value read from a query (a date, a date and time, or
// the ISO text SQLite answers); a null date for a null value.
inline QDate DiaDe(const QVariant& v) {
  if (Nulo(v)) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
  return QDate::fromString(v.toString().left(10), Qt::ISODate);
}
// An amount kept in a row map (a QVariantMap of titles, say) as the decimal
// itself, so that what is summed and stored from the map is the amount, not
// a double near it. Quantia reads it back as it is; the readers of plain
// numbers still get its nearest double (toDouble) and its digits (toString).
inline QVariant ComoQuantia(const num::Decimal& v) {
  static const bool conversoes = [] {
    QMetaType::registerConverter<num::Decimal, double>([](const num::Decimal& d) { return d.Valor(); });
    QMetaType::registerConverter<num::Decimal, QString>([](const num::Decimal& d) { return d.Texto(); });
    return true;
  }();
  (void)conversoes;
  return QVariant::fromValue(v);
}
// Whether the value is an amount kept by ComoQuantia.
inline bool EQuantia(const QVariant& v) { return v.metaType() == QMetaType::fromType<num::Decimal>(); }
// An amount as the database handed it over, exactly: a text by its digits,
// a whole number as it is, a double from the shortest text that reads back
// to it (35.33, never its binary neighbour), a decimal kept by ComoQuantia
// as it is; 0 when it is empty.
inline num::Decimal Quantia(const QVariant& v) {
  if (EQuantia(v)) return v.value<num::Decimal>();
  if (Nulo(v)) return {};
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: return num::Decimal::Inteiro(v.toLongLong());
    case QMetaType::QString:
      if (const std::optional<num::Decimal> d = num::Decimal::DeTexto(v.toString().trimmed())) return *d;
      break;
    default: break;
  }
  const double d = v.toDouble();
  if (const std::optional<num::Decimal> r = num::Decimal::DeDoubleArredondado(d, num::Decimal::kCasas)) return *r;
  return num::Decimal::De(d);
}
// The same to the four places of a stored amount (rounded as ArredondaLonge).
inline num::Decimal Quantia4(const QVariant& v) { return Quantia(v).ArredondaLonge(4); }
inline double Numero(const QVariantMap& linha, const char* coluna) {
  return linha.value(QString::fromLatin1(coluna)).toDouble();
}

// The rows of a query, each a map from the upper-case column name to its
// value, the values bound by name; soPrimeira: the first row only.
inline QList<QVariantMap> Linhas(db::Connection& c, const QString& sql, const Binds& binds = {},
                                 bool soPrimeira = false) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{sql};
  for (const auto& b : binds) {
    q.ParamByName(b.first).Value = b.second.value;
    q.ParamByName(b.first).DataType = b.second.type;
  }
  q.Open();
  // The names once, in the map's order, a repeated name standing for its
  // last column (as inserting the columns one after the other keeps): each
  // row's map is then filled from its end, without a search per name.
  std::vector<std::pair<QString, int>> colunas;
  for (int i = 0; i < q.FieldCount(); ++i) colunas.emplace_back(q.Fields(i).FieldName().toUpper(), i);
  std::stable_sort(colunas.begin(), colunas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<QString, int>> nomes;
  for (auto& col : colunas)
    if (!nomes.empty() && nomes.back().first == col.first)
      nomes.back().second = col.second;
    else
      nomes.push_back(std::move(col));
  QList<QVariantMap> linhas;
  for (q.First(); !q.Eof(); q.Next()) {
    QVariantMap linha;
    for (const auto& [nome, i] : nomes) linha.insert(linha.cend(), nome, q.Fields(i).Value());
    linhas.append(std::move(linha));
    if (soPrimeira) break;
  }
  return linhas;
}

// The first row of a query (an empty map when there is none).
inline QVariantMap Linha(db::Connection& c, const QString& sql, const Binds& binds = {}) {
  const QList<QVariantMap> l = Linhas(c, sql, binds, true);
  return l.isEmpty() ? QVariantMap() : l.first();
}

// ---- Numbers and texts -----------------------------------------------------

// Every occurrence of `de` in each line replaced by `para`.
inline void TrocaNasLinhas(QStringList& linhas, const QString& de, const QString& para) {
  for (QString& l : linhas) l.replace(de, para);
}
// A number with thousands marks and two decimals in the regional
// separators ("1.234,50").
inline QString TextoValor(double v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v); }

// Whether the character is one of the digits 0 to 9 (no other script's).
inline bool EhDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The text, or one space when it is blank (key columns that hold " " for
// none).
inline QString OuEspaco(const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral(" ") : s; }

// A number with two decimals right-aligned in eight places, with the
// regional decimal separator ("   12,50").
inline QString Numero82(double v) {
  QString t = QString::asprintf("%8.2f", v);
  t.replace(QLatin1Char('.'), os::Regional().DecimalSeparator);
  return t;
}

// a / b, or 0 when b is 0.
inline double Razao(double a, double b) { return b == 0 ? 0 : a / b; }

// Whether the letter is one of the letters (a code of one letter).
inline bool Em(QChar letra, const char* letras) { return QString::fromLatin1(letras).contains(letra); }
inline bool Em(const QString& letra, const char* letras) {
  return letra.size() == 1 && QString::fromLatin1(letras).contains(letra);
}

// Refuses the operation with a message written in the source (UTF-8).
[[noreturn]] inline void Recusa(const char* mensagem) { throw Exception(QString::fromUtf8(mensagem)); }

}  // namespace conv
