#pragma once
// Certification of queries (the company-visibility rules of each user are
// written between the marker lines of a query's SQL) and adaptation of
// fields to the column types and widths of the connected database.
#include <QString>
#include <QStringList>

class QObject;
class TDmTSI;
namespace db {
class DataSet;
class Field;
class Query;
}  // namespace db

namespace tsi {

class TCertificacao {
 public:
  explicit TCertificacao(TDmTSI &dm);

  // ---- certification ----
  // Writes the rules of the user (0: the logged user) into the query; a
  // query that cannot take them is refused (it raises the reason when
  // opened) and the failure reaches the caller.
  void CertificaQuery(db::Query &query, int codUsu);
  // Every query of the form or data module; a failed one is left refused.
  void CertificaForm(QObject *form);
  void CertificaDataModule(QObject *dataModule);
  void InsereRegra(db::Query &query, const QString &tabelaRegra, const QString &prefixo, const QString &chave,
                   bool porTitulo, bool porNota, int codUsu, const QString &coluna);
  void InsereRegraUsuarioLogado(db::Query &query, const QString &tabelaRegra, const QString &chave, bool porTitulo,
                                bool porNota, const QString &coluna);
  static void LimpaCertificacao(db::Query &query);
  static QString TabelasCertificacao(const db::Query &query);
  static bool TabelaCertificavel(const QString &tabela);
  static QString InstanciaCertificacao(const QString &tabela);
  static QStringList SeparaTabelasFrom(const QStringList &linhas);
  static QString PrimeiroTermo(const QString &entrada);
  static QString RestoTermo(const QString &entrada);
  bool EmpresaCertificada(int codEmp);
  // True when the user's rules hide some company; the list then holds the
  // visible ones (empty when they hide every one).
  bool ListaEmpresasCertificadas(QString &lista);

  // ---- field adaptation ----
  // Reads the seven smallint flags and the widths TamanhoControle,
  // TamanhoNomeUsu and TamanhoMarca of the module from its connection, then
  // adapts the fields of the module's datasets.
  void ProvaColunas();
  void AdaptaCamposDataSet(db::DataSet &dataSet);
  void AdaptaCamposForm(QObject *form);
  void AdaptaCamposDataModule(QObject *dataModule);
  void AjustaTamanhoControle(db::Field &campo);
  void AjustaTamanhoNomeUsu(db::Field &campo);
  void AjustaTamanhoControle(QObject *componente);
  void AjustaTamanhoNomeUsu(QObject *componente);
  void AjustaTipoCodRel(db::Field *&campo);
  int TamanhoDescrCLT();
  int TamanhoNomeCLC();

 private:
  // The query of certified companies, created on first use.
  db::Query &QueryEmpresas(bool restauraRecusada);
  void CertificaFilhos(QObject *dono);
  void AdaptaFilhos(QObject *dono);

  TDmTSI &dm_;
  db::Query *queRegras = nullptr;
  db::Query *queEmpCertificacao = nullptr;
  db::Query *queDiversos = nullptr;
};

}  // namespace tsi
