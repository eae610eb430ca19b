#pragma once
// Parameters by key (TSIPAR: the general row, CODUSU 0, and a user's own
// row), the per-user settings of forms and queries (TSICONF) and the
// server's date and time.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "platform/os/DateTime.h"

class TDmTSI;
namespace db {
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

namespace tsi {

class TParametros {
 public:
  explicit TParametros(TDmTSI &dm);

  // ---- parameters by key: the general row; no row reads as empty or 0 ----
  QString ParamLogico(const QString &chave);
  qint64 ParamInteiro(const QString &chave);
  double ParamDecimal(const QString &chave);
  QString ParamTexto(const QString &chave);
  // The line of TEXTO that INTEIRO chooses (0 the first); empty when there
  // is no such line.
  QString ParamLista(const QString &chave);
  // The logged user's own row first, else the general row.
  QString ParamLogicoUsuario(const QString &chave);
  QString ParamTextoUsuario(const QString &chave);
  qint64 ParamInteiroUsuario(const QString &chave);
  // New-record event of queTSIPAR: CHAVE and CODUSU from its parameters.
  void queTSIPARNewRecord(db::DataSet &ds);

  // ---- per-user settings of a form, one line a setting ----
  void CarregarConfiguracao(int codUsu, const QString &form, QStringList &lista);
  // Writes the lines when they differ from the stored ones. Two
  // workstations of one user saving the same form at once: the second
  // replaces what the first stored, never refused by the key.
  void SalvarConfiguracao(int codUsu, const QString &form, const QStringList &lista);
  // The settings row of the user and key (already a key of ChaveFormulario)
  // made or replaced in one statement.
  void GravaConfiguracao(int codUsu, const QString &chave, const QString &texto);
  // Runs in SalvarConfiguracao after the stored row was read, before it is
  // written (tests meet another workstation there).
  std::function<void()> AntesDeGravarConfiguracao;
  static QString ChaveFormulario(const QString &form);
  // The settings dataset, which the grid layouts of the queries on the
  // module's connection share.
  db::Query &Configuracoes() { return *queTSICONF; }

  // ---- server date and time, in whole seconds ----
  TDateTime DataHoraServidor();
  TDateTime DataServidor();

 private:
  QVariant ParamGeral(const QString &chave, const QString &coluna);
  QVariant ParamUsuario(const QString &chave, const QString &coluna);

  TDmTSI &dm_;
  db::Query *queTSIPAR = nullptr;
  db::UpdateSQL *updTSICONF = nullptr;
  db::Query *queTSICONF = nullptr;
  // Its SQL is empty until the first read, which chooses the statement for
  // the database kind.
  db::Query *ServerDataHora = nullptr;
};

}  // namespace tsi
