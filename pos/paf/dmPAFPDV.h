#pragma once
// The integrity data of the point of sale's sales tables: the digest of a
// record (the MD5 of a fixed list of its fields joined as text, in its own
// column MD5PAF) and the record counter of each watched table (its whole
// row count, an integer parameter of TSIPAR). Readers recompute and compare;
// the digests of other stations must match, so the field texts are those of
// the record layer under the Brazilian settings, built here without the
// process locale.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

#include "commercial/notes/ports/pontoVendaFiscal.h"
#include "platform/db/Field.h"

class TDmTSI;
namespace db {
class Connection;
class DataSet;
}

namespace paf {

// The text of one column value as the digests join it: integers in decimal
// digits; decimals in the shortest general form of up to 15 significant
// digits with "," ("10,5", "3"); dates "dd/mm/yyyy", plus " hh:nn:ss" unless
// the time is midnight; texts as stored; NULL as empty text.
QString TextoCampo(const QVariant& valor, db::FieldType tipo);
QString TextoDecimal(double valor);
QString TextoData(const QDateTime& valor);
// The joined texts of the current record's fields, from `primeiro` to
// `ultimo` (inclusive), and its digest in upper case.
QString TextoRegistro(const db::DataSet& registro, int primeiro, int ultimo);
QString Digest(const QString& texto);

// The records of a list of keys read in one statement per group of at most
// 900 keys (the last line of sql holds "%1" where the condition on `coluna`
// goes), each record handed to guarda; false when a read failed.
bool LeEmLotes(db::Connection& c, const QStringList& sql, const QString& coluna, const QList<qint64>& chaves,
               const std::function<void(const db::DataSet&)>& guarda);

}  // namespace paf

class TdmPAFPDV : public TdmPAF {
 public:
  explicit TdmPAFPDV(TDmTSI& dm, QObject* dono = nullptr);

  void GravaMD5Nota(qint64 nuNota) override;
  void GravaMD5Item(qint64 nuNota, int codProd, int sequencia) override;
  int ImpAutCFDav() override { return impAutCFDav_; }
  QString MD5Nota(qint64 nuNota) override;
  QString MD5Item(qint64 nuNota, int codProd, int sequencia) override;
  // Read in one statement per group of 900 notes.
  QHash<qint64, QString> MD5Notas(const QList<qint64>& notas) override;
  QHash<QString, QString> MD5Itens(const QList<ChaveItem>& itens) override;
  QString MD5Aplicativo(int codAplicativo) override;
  QString MD5Maquina(int codMaq) override;
  void GravaMD5Estoque(int codEmp, int codProd) override;
  void GravaMD5Aplicativo(int codAplicativo) override;
  bool ContadoresDivergentes(unsigned tabelas) override;
  void AtualizaContadores(unsigned tabelas) override;

  // The certification switch (CERTIFICACAOPAF "S"), read at each counter
  // operation so that every writer keeps the counters while it is on.
  bool Certificacao();
  // Runs after a counter's table was counted, before the count is written
  // (tests hold two stations there).
  std::function<void()> AntesDeGravarContador;

 private:
  TDmTSI& dm_;
  int impAutCFDav_ = 0;
};

namespace paf {
// Registers the module as the shared integrity module of the run.
void RegistraDmPAF();
}  // namespace paf
