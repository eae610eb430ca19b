#pragma once
// Access log (TSILAC), report log (TSILRE), the form rights of the logged
// user (the module's ListaAcessos) and the check of a user's name and
// password (a supervisor confirms an operation), with the data-sync
// parameters (TSDPAR).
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
  // Whether the logged user may open a form class (its consult right).
  bool PodeConsultarForm(const QString& classe) const;
  void GravaLogRelatorio(int nuRel, const QString& className, const QString& tipo, const QString& consulta,
                         const QString& impressora);

  // Refuses an unknown user, a wrong password, a user blocked by the login's
  // attempt limits and a user past his access date; the user's row stays
  // current in queSenha. The logged user does not change.
  void ValidaUsuarioSenha(const QString& nome, const QString& senha);
  // TEXTO of a general TSDPAR row; refuses a key without a row.
  QString ParamTextoTSDPAR(const QString& chave);

 private:
  // The six flags of the user on a form class.
  QString FlagsForm(const QString& classe) const;
  TDmTSI& dm_;
  db::Query* queTSILAC = nullptr;
  db::Query* queTSILOGREL = nullptr;
  db::Query* queSenha = nullptr;  // created at the first check
};

}  // namespace tsi
