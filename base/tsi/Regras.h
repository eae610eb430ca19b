#pragma once
// Business rules of the central data module: EAN-13 numbering of products
// and the CFOP of a note item. The service CFOPs (CFOPAQUSERVDEN, ...) stay
// on the module, which CarregaCFOPServico fills.
#include <QString>
#include <QVariant>
#include <optional>

class TDmTSI;
namespace db {
class DataSet;
class Query;
class StoredProc;
}  // namespace db

namespace tsi {

class TRegras {
 public:
  explicit TRegras(TDmTSI& dm);

  // EAN-13 codes under the company prefix of parameter "EAN13" (TSIPAR:
  // NUMDEC the prefix, INTEIRO the last item reference). Neither commits.
  void GeraEAN13Produtos(db::DataSet& produtos, bool somenteVazios);
  QString GeraEAN13(qint64 codProd);

  // CFOP of a note item.
  int CFOPDaTOP(qint64 nuNota);
  bool OperacaoInterestadual(int codEmp, int codEmpNegoc, const QString& tipMov, qint64 codParcDest,
                             qint64 codParcConsignatario, qint64 codParcRemetente, qint64 codParc);
  int AjustaCFOP(const QString& tipSubst, const QString& classificIcms, bool bonificacao, bool servicoIss,
                 int classeSubst, int grupoIcms, int cfopBase, int codTrib, double baseIcms, double baseSubst,
                 const QString& tipMov, const QString& usoProd);
  void CarregaCFOPServico();

 private:
  // Creates the datasets below on first use (the stored routines on their
  // first call).
  void CriaDataSets();

  TDmTSI& dm_;
  db::Query* queEAN13 = nullptr;
  db::Query* queTGFEST = nullptr;
  db::Query* queParamCFO = nullptr;
  db::Query* queUF = nullptr;
  db::StoredProc* stpEndIcms = nullptr;
  db::StoredProc* stpUF = nullptr;
  // The states of the last movement OperacaoInterestadual asked for.
  struct {
    bool valido = false;
    QString tipMov;
    int codEmp = 0, codEmpNeg = 0;
    qint64 codParc = 0;
    QVariant ufOrig, ufDest;
  } ultimaUFOrigDest_;
  // The ICMS group of the decree's goods (TSIPAR integer GRUPODECR5510),
  // read the first time an item comes with a product-group ICMS group.
  std::optional<int> grupoDecreto_;
};

}  // namespace tsi
