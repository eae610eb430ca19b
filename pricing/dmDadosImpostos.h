#pragma once
// The item tax details of a note (TGFDIN): one row per note, item, tax and
// incidence. The module keeps the rows of one note in a cache, inserts or
// updates a row from a tax record (only what changed), never touches a row a
// user typed (DIGITADO "S"), applies or discards the cache, and translates
// tax and incidence kinds into table codes and header columns. It also
// spreads the note's accessory values (freight, insurance, packaging,
// interest, discount ...) over the items and reconciles the rows with the
// note's tax totals cent by cent (dmDadosImpostosRateio.cpp).
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/os/DateTime.h"

class TDmTSI;
class TDadosImposto;
namespace db {
class DataSet;
class Query;
}  // namespace db

class TdmDadosImpostos : public QObject {
  Q_OBJECT
 public:
  explicit TdmDadosImpostos(TDmTSI& dm, QObject* dono = nullptr);
  ~TdmDadosImpostos() override;

  // The shared instance of the run, made on first use.
  static TdmDadosImpostos& Instancia();

  // Translations of tax kinds (0..8) and incidence kinds (0..8).
  static QString NomeImposto(int tipoImposto);
  static int CodImp(int tipoImposto);
  static int CodInc(int tipoIncidencia);
  // Header (TGFCAB) columns of the note's base and value of the tax.
  static QPair<QString, QString> CamposImpostoCabecalho(int tipoImposto);

  // Inserts or updates the cached row of the record. apliqueAgora: writes
  // the cache at once when the item is already stored; mantemAliquotaNormal:
  // keeps the full ICMS rate of the row in ALIQUOTANORMAL.
  void GravaImposto(const TDadosImposto& d, bool apliqueAgora, bool mantemAliquotaNormal);
  // Writes the cached changes (own transaction when none is open) and
  // closes the cache; a failure discards them.
  void AplicaAlteracoes();
  void CancelaAlteracoes();
  // Deletes the computed rows (DIGITADO not "S") of the record's tax and
  // incidence: of every item of the note (closing the cache), or of its item.
  void ExcluiImpostoNota(const TDadosImposto& d);
  void ExcluiImpostoItem(const TDadosImposto& d);
  bool ItemExiste(const TDadosImposto& d);
  // Makes the cache hold the record's note. Refuses while the cache holds
  // unapplied changes of another note.
  void AbreImpostosNota(const TDadosImposto& d);
  bool LocalizaImposto(const TDadosImposto& d);
  // Opens the operation type's version (TIPOIMPKIT, DIGINFIMPORTA, ATUALLIVFIS).
  void AbreTOP(int codTipOper, TDateTime dhAlter);

  // ---- spreads of accessory values and reconciliation ----
  // Deletes the computed accessory rows (incidences 3..8) of ICMS, ST, IPI,
  // PIS and COFINS of the record's note.
  void ExcluiImpostosProporcionais(const TDadosImposto& d);
  // Spreads the record's Base (an accessory value of the note) over the
  // items for its tax and incidence, items in sequence order.
  void GravaImpostoProporcional(TDadosImposto& d);
  // Share and factors of the item in d.Sequencia; false when the item has
  // no base for the tax.
  bool CalculaIndices(TDadosImposto& d);
  // True when an exception rule (TGFIFE) applies to the item; the rule stays
  // current for ValorIPIExcecao.
  bool TemExcecaoImposto(const QString& nomeImposto, const QString& tipMov, int codParcDest, int codParc,
                         int codEmpNegoc, int codEmp, int codTipOper, int sequencia, int nuNota,
                         const QString& atualLivFis);
  // IPI the current rule adds to the base, as money scaled by 10,000.
  qint64 ValorIPIExcecao(int tipoIncidencia);
  // Reconciles ICMS, ST and IPI rows with the header totals.
  void AjustaTotaisImpostos(int nuNota);
  void AjustaTotalImposto(int nuNota, int tipoImposto);
  // ISS with incidence Serviço: spreads the differences between the
  // header's BASEISS / VLRISS (and its NUNOTA) and the service rows over
  // those rows, in proportion, the leftover cents on the first row.
  void AjustaTotalISSServico(const TDadosImposto& d, db::DataSet& cabecalho);
  // ISS: per rate of the note's rows, the row values are corrected to the
  // rate applied to their summed base; the header's VLRISS follows.
  void AjustaArredondamentoAliquota(db::DataSet& cabecalho, int tipoImposto);

  db::Query* queImpostos = nullptr;  // the cache of the current note
  db::Query* queTOP = nullptr;

 private:
  // Reads the first row of a query (an empty map when none).
  QVariantMap Linha(const QStringList& sql, const QList<QPair<QString, QVariant>>& params);
  // Loads the cache for a note with tax and incidence filters (0: all).
  void CarregaCache(int nuNota, int codImp, int codInc);
  TDmTSI& dm_;
  QStringList sqlRateio_;  // share query with the kit condition of the current spread
  int nuNotaCache_ = 0;
  TDateTime dhAlter_ = 0;  // change time of the note's new rows; 0 = not yet read
  int codObsGarantido_ = 0;
  int topAberta_ = -1;
  TDateTime dhTopAberta_ = -1;
  // Current exception rule.
  bool temRegra_ = false;
  QString regraPercVlr_, regraIPIIncBase_, regraDirecao_, regraTrabComIPI_;
  int regraCodTab_ = 0, regraCodProd_ = 0, regraNuNota_ = 0, regraSequencia_ = 0;
};

// The shared tax-detail module (TdmDadosImpostos::Instancia()).
inline TdmDadosImpostos& DadosImpostos() { return TdmDadosImpostos::Instancia(); }
