#pragma once
// Who sees which report definition (TSIIMP.CODREL) and which of its tabs,
// from the rights table TSIACI: a row per group (CODUSU 0) or per user
// (CODGRUPO 0); a user's own row wins over his group's in both directions.
// With the logical parameter RELSEGUR other than "S", or for user 0, no
// rights apply.
//
// TDMSegRel edits the rights of one definition: the active groups with
// their rights (dsGrupos), the users of the current group that have rows of
// their own (dsoUsu) and the users of that group to pick from (dsUsuSel).
// Every post and delete is written at once in a transaction of its own,
// rolled back when the write fails.
#include <QObject>
#include <functional>

class TDmTSI;
class TTovQuery;
namespace db {
class Connection;
class DataSet;
class Query;
class UpdateSQL;
}  // namespace db

// The condition a definition list adds to its query (over TSIIMP, without
// an alias) to show only the definitions the user may see; its parameters
// are bound by ParametrosVisibilidade.
QString CondicaoVisibilidadeRelatorios();
// CODUSU: the logged user when report security is on, else 0; CODGRUPO: the
// user's group.
void ParametrosVisibilidade(db::Query& query, TDmTSI& dm);
// Report security is on (RELSEGUR "S").
bool SegurancaRelatoriosLigada(TDmTSI& dm);
// Gives definition `destino` the rights rows of `origem` in place of its own;
// answers how many rows were copied. Runs in the caller's transaction.
int CopiaAcessosRelatorio(db::Connection& c, qint64 origem, qint64 destino);

// What the current user may do with a definition.
struct TDireitosRelatorio {
  bool Layout = false;     // the layout tab; the list of fields editable
  bool Resumo = false;     // the summary tab
  bool Seguranca = false;  // the security tab
  bool Filtro = false;     // the filter tab
};

class TDMSegRel : public QObject {
  Q_OBJECT
 public:
  explicit TDMSegRel(QObject* dono = nullptr);
  ~TDMSegRel() override;

  // Remembers the definition; with a code other than 0 opens the groups,
  // the users of the current group and the users to pick; with 0 closes
  // the user list.
  void CarregaSeguranca(int codRel);
  // Gives the user every right on the definition (its creator).
  void LiberaUsuario(int codRel, int codUsu);
  int CodRel() const { return codRel_; }

  // The rights of the logged user on the definition; `inserindo` while a
  // new definition is being made.
  TDireitosRelatorio Direitos(int codRel, bool inserindo);

  TTovQuery* dsGrupos = nullptr;
  TTovQuery* dsoUsu = nullptr;
  db::Query* dsUsuSel = nullptr;
  db::Query* qryDireitos = nullptr;
  db::UpdateSQL* updGrupos = nullptr;
  db::UpdateSQL* updUsu = nullptr;

  // Handlers of the datasets.
  void dsGruposBeforePost(db::DataSet& ds);
  void dsGruposAfterPost(db::DataSet& ds);
  void dsGruposAfterScroll(db::DataSet& ds);
  void dsoUsuNewRecord(db::DataSet& ds);
  void dsoUsuBeforePost(db::DataSet& ds);
  void dsoUsuAfterPost(db::DataSet& ds);
  void AposExcluir(db::DataSet& ds);

 private:
  void AbreUsuarios();
  // Runs the write in a transaction of its own (or in the caller's, which
  // stays the caller's to end); a failure rolls back what it started, puts
  // the dataset's rows back as read and raises.
  void Grava(TTovQuery& ds, const std::function<void()>& escrita);
  int codRel_ = 0;
  bool novoGrupo_ = false;
  bool novoUsuario_ = false;
};

// The program's module (made, owned by the central data module, when absent).
TDMSegRel& DMSegRel();
