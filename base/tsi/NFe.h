#pragma once
// NF-e and NFS-e questions about a note (company TGFEMP, the note's version
// of its operation type TGFTOP), status texts and the shared NF-e module; a
// note number 0 is never one.
#include <QString>

class TDmTSI;
namespace db {
class Field;
class Query;
}  // namespace db

namespace tsi {

class TNFe {
 public:
  explicit TNFe(TDmTSI& dm);
  TNFe(const TNFe&) = delete;
  TNFe& operator=(const TNFe&) = delete;

  // Creates the shared NF-e module once, owned by the application.
  void CriaDmNFE();
  static bool EmpresaUsaNFe(const QString& nfeEmpresa);
  static bool TOPUsaNFe(const QString& nfeTop);
  bool NotaEhNFe(qint64 nuNota);
  bool NotaEhNFeTerceiro(qint64 nuNota);
  bool NotaEhNFSe(qint64 nuNota);
  bool NotaNFSePorTxt(qint64 nuNota);
  static bool UsaVlrLiqItemNFe(const QString& modelo, const QString& configEmpresa, const QString& configTop);
  QString CodModDocGov(int codModDoc);
  bool EmpresaGeraCTRC(int codEmp);
  QString StatusNFeGetText(const db::Field& status, qint64 nuNota = 0);
  QString StatusNFSeGetText(const db::Field& status, qint64 nuNota = 0);
  static QString TpAmbNFeGetText(const db::Field& ambiente);

 private:
  struct DadosNota;
  DadosNota LeNota(qint64 nuNota);

  TDmTSI& dm_;
  db::Query* queVerificaNFE_NFSE = nullptr;
  db::Query* queNFSePorTxt = nullptr;
};

}  // namespace tsi
