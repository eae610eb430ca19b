#pragma once
// The code lists the financial screens search and show beside a code:
// natures and projects (the finance module's lists), analytic centres of
// result, contracts with their partner's name, analytic accounting accounts,
// partners, sites, criteria, banks and internal bank accounts. Every list
// has the code column and a description column LOONOME and is opened on
// first use and kept.
//
// The search of a column opens the search window on the column's list and,
// on OK, puts the dataset into edit (when it is not) and gives the column
// the chosen code.
#include <QHash>
#include <QObject>
#include <functional>

class QWidget;
class TDmTSI;
class TfrmPesq;
namespace db {
class Connection;
class DataSet;
class Field;
class Query;
}  // namespace db

// A nature, centre of result, project or partner profile code ("CODNAT",
// "CODCENCUS", "CODPROJ", "CODTIPPARC" give the kind) shown and typed in the central data module's
// mask of its kind; without a mask the plain number.
void MascaraHierarquica(db::Field& campo, TDmTSI& dm, const QString& tipo);
// The text of such a code in its kind's mask (the plain number without one).
QString TextoHierarquico(TDmTSI* dm, const QString& tipo, qint64 codigo);

class TListasPesquisa : public QObject {
 public:
  TListasPesquisa(QObject* dono, db::Connection* con);

  // The opened list of a code column ("CODNAT", "CODCENCUS", ...);
  // nullptr for a column that has none.
  db::DataSet* Lista(const QString& campo);
  // The search of column `campo` of `alvo` over the list of column
  // `lista` (the same column when empty). True when a code was taken;
  // false when the column has no list or the search was cancelled.
  bool Pesquisa(QWidget* dono, db::DataSet& alvo, const QString& campo, const QString& lista = QString());

  // How the search window is shown (empty: modally; tests answer without
  // a person).
  static std::function<int(TfrmPesq&)> MostraPesquisa;

 private:
  db::Connection* con_;
  QHash<QString, db::Query*> listas_;
};
