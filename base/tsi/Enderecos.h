#pragma once
// Address registers of the central data module (TSIEND, TSIBAI, TSICID): the
// editable datasets that show an address and add a missing name on the spot,
// the not-in-list handlers of the lookup combos and the company's state.
#include <QString>
#include "platform/db/Connection.h"

class TDmTSI;
namespace db {
class Field;
class Query;
}  // namespace db

namespace tsi {

class TEnderecos {
 public:
  explicit TEnderecos(TDmTSI& dm);

  // Opens a street dataset on one code (an empty code, 0 or a text that is
  // no integer closes it).
  void AbreEndereco(db::Query& dataSet, const QString& codigo);
  void PreparaQueriesEndereco();
  // The datasets accept new rows only when the user may include in the
  // register's own form.
  void AjustaEdicaoEnderecos();
  // Not-in-list of a lookup combo: the combo's data field, the typed text;
  // returns whether the text is accepted.
  bool BairroNotInList(db::Field& campoCombo, const QString& texto);
  bool CidadeNotInList(db::Field& campoCombo, const QString& texto);
  int UFEmpresa(int codEmp);

  // The city dataset through which the city-inclusion window appends a new
  // city (numbered, stamped and committed by the register's rules).
  db::Query& CidadeEditavel() { return *quedTSICid; }

 private:
  TDmTSI& dm_;
  db::Query* quedTSIEnd = nullptr;
  db::Query* queTSIEND = nullptr;
  db::Query* queTSIEndEntrega = nullptr;
  db::Query* queTSIEndReceb = nullptr;
  db::Query* queTSIEndTrab = nullptr;
  db::Query* quedTSICid = nullptr;
  db::Query* queTSICidEntrega = nullptr;
  db::Query* queTSICidReceb = nullptr;
  db::Query* quedTSIBAI = nullptr;
  db::Query* queTSIBaiEntrega = nullptr;
  db::Query* queTSIBaiReceb = nullptr;
  db::Query* queTSIBaiTrab = nullptr;
  db::Query* quelEnd = nullptr;
  db::Query* quelCID = nullptr;
  db::Query* quelBai = nullptr;
  db::Query* queUFEmp = nullptr;
  // The transaction a register's before-post began (none when it joined the
  // caller's).
  db::TransactionTicket transacaoEndereco_;
  int ufEmpCodEmp_ = -1;
};

}  // namespace tsi
