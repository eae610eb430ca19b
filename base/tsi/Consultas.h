#pragma once
// Small lookups and helpers of the central data module for business
// screens: protective equipment, protested titles, item checking, copies of
// accounting-integration rows, company defaults, sale parameters, a
// one-value lookup and the data-sync parameters.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDmTSI;
namespace db {
class DataSet;
class Query;
}  // namespace db

namespace tsi {

class TConsultas {
 public:
  explicit TConsultas(TDmTSI& dm);

  bool ProdutoEhEPI(qint64 codProd);
  bool NotaTemEPI(qint64 nuNota);
  bool ItemTemMovimentoEPI(qint64 nuNota, int sequencia);
  // The list holds title numbers only (integers separated by commas, or by
  // ") OR nufin IN (" as QueryTemTituloProtestado writes it).
  bool TemTituloProtestado(const QString& listaNufin);
  bool QueryTemTituloProtestado(db::DataSet& query);
  QString StatusConferencia(qint64 nuNota, int sequencia);
  int CopiaTCBINT(qint64 nuDestino, qint64 nuOrigem);
  int CodTipOperAcomp(int codEmp);
  bool EmpresaExiste(int codEmp);
  void ValidaParametroGarantido(qint64 valor, const QString& chave);
  // One value of a table: names checked against the catalogue, the
  // condition as column = value pairs joined by AND, values bound.
  QString BuscaCampo(const QString& coluna, const QString& tabela,
                     const QList<QPair<QString, QVariant>>& condicao = {});
  QString ParamTSDPAR(const QString& chave);
  bool UsaM2NosTitulos();
  int ValorGrupoProduto(int codGrupoProd);

 private:
  // Creates the datasets below on first use.
  void CriaDataSets();

  TDmTSI& dm_;
  db::Query* queExisteProdEPI = nullptr;
  db::Query* queExisteEPINota = nullptr;
  db::Query* queExisteMovimentoEPI = nullptr;
  db::Query* queTitProtestado = nullptr;
  db::Query* queTemConferencia = nullptr;
  db::Query* queTGFEMP = nullptr;
  db::Query* queTGFOBS = nullptr;
  db::Query* queTGFIMC = nullptr;
  db::Query* queTSDPARString = nullptr;
  db::Query* queTSIPER = nullptr;
};

}  // namespace tsi
