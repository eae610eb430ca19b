#pragma once
// Access log (TSILAC), report log (TSILRE) and the form rights of the
// logged user (the module's ListaAcessos).
#include <QString>

class TDmTSI;
namespace db {
class Query;
}

namespace tsi {

class TAcessos {
 public:
  explicit TAcessos(TDmTSI& dm);
  ~TAcessos();
  TAcessos(const TAcessos&) = delete;
  TAcessos& operator=(const TAcessos&) = delete;

  // Logs the opening of a module ("class-caption" turned into
  // "caption-class"); an access already logged at the same moment is
  // ignored without undoing the caller's transaction.
  void GravaLogAcesso(const QString& modulo);
  // The rights of the logged user on a form class (user 0 has them all).
  void PegaAcessoForm(const QString& classe, bool& podeIncluir, bool& podeAlterar, bool& podeExcluir, bool& podeProp,
                      bool& podeEspeciais);
  // Logs a report run; a failure to log never fails the report.
  void GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                         const QString& impressora);

 private:
  TDmTSI& dm_;
  db::Query* queTSILAC = nullptr;
  db::Query* queTSILOGREL = nullptr;
};

}  // namespace tsi
