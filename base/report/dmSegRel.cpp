/*
 * Reads and edits the TSIACI rights rows that decide who may see a report definition and which of
 * its tabs. CarregaSeguranca stores the definition's code in codRel_ and opens the group list,
 * whose scroll event reopens the two user lists, so they follow the current group. A post first
 * passes a BeforePost handler that evens out the flags, then an AfterPost handler that writes the
 * row through Grava and, for a new row, reloads the list. Direitos answers from a query of its own
 * and leaves the editing datasets alone, while the free functions serve lists of definitions and
 * copies of rights.
 */
#include "base/report/dmSegRel.h"

#include <QCoreApplication>
#include <QPointer>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"
#include "platform/ui/Dialogs.h"

namespace segrel {

// Holds the shared module as a QPointer, which turns null by itself when the object is destroyed,
// for instance by its owner.
QPointer<TDMSegRel>& InstanciaSegRel() {
  static QPointer<TDMSegRel> instancia;
  return instancia;
}

// The two arrays run in parallel and CONS must stay first: RegraConsulta starts its loops at 1 to
// reach the other rights. A new flag also means changing the literal 5 in the loops and the SQL
// column lists.
const char* const kFlags[] = {"CONS", "ALTERA", "FILTRO", "RESUMO", "SEGURANCA"};
const char* const kRotulos[] = {"Consultar", "Alterar", "Aba Filtros", "Aba Resumo", "Aba Segurança"};

QString S(const char* s) { return QString::fromUtf8(s); }

// Adds one field per flag and appends its check box entry to the caller's list, for example
// "CONS;CheckBox;S;N", where S is the checked value and N the unchecked one.
void CamposFlags(db::DataSet& ds, QStringList& controle) {
  for (int i = 0; i < 5; ++i) {
    db::Field& f = ds.AddField(S(kFlags[i]), db::FieldType::String, 1);
    f.DisplayLabel = S(kRotulos[i]);
    f.DisplayWidth = static_cast<int>(f.DisplayLabel.size()) + 2;  // the label shows whole
    controle << S(kFlags[i]) + QStringLiteral(";CheckBox;S;N");
  }
}

// With CONS "N" no other right stays: a notice when one was chosen.
void RegraConsulta(db::DataSet& ds) {
  // Blank flags become "N" first, so the comparisons below and the stored row deal with a definite
  // value.
  for (const char* flag : kFlags)
    if (ds.FieldByName(S(flag)).AsString().trimmed().isEmpty()) ds.FieldByName(S(flag)).SetAsString(QStringLiteral("N"));
  // With CONS "N" and ALTERA "S" the notice appears and ALTERA goes back to "N". The post itself
  // is not stopped: the row is saved with five "N" flags.
  if (ds.FieldByName(QStringLiteral("CONS")).AsString() != QStringLiteral("N")) return;
  bool algum = false;
  for (int i = 1; i < 5; ++i) algum = algum || ds.FieldByName(S(kFlags[i])).AsString() == QStringLiteral("S");
  if (algum) ui::ShowMessage(QStringLiteral("No mínimo a Consulta precisa ser escolhida."));
  for (int i = 1; i < 5; ++i) ds.FieldByName(S(kFlags[i])).SetAsString(QStringLiteral("N"));
}

}  // namespace segrel

// ---- the visibility rule -------------------------------------------------------------------

QString CondicaoVisibilidadeRelatorios() {
  // The text starts with AND, so the query it joins must already have a WHERE clause. A user code
  // of 0 lets every definition through. Otherwise either the user's own row grants CONS, or the
  // group's row does and no own row denies it: with group 3 at "S" and user 7 at "N", user 7 does
  // not see the definition.
  return QStringLiteral(
      "AND (:CODUSU = 0 OR "
      "EXISTS ( SELECT 1 FROM TSIACI A1 WHERE A1.CODREL = TSIIMP.CODREL AND A1.CONS = 'S' "
      "AND ((A1.CODUSU = :CODUSU AND A1.CODGRUPO = 0) OR "
      "(A1.CODGRUPO = :CODGRUPO AND A1.CODUSU = 0 AND NOT EXISTS "
      "(SELECT 1 FROM TSIACI A2 WHERE A2.CODREL = A1.CODREL AND A2.CONS='N' "
      "AND A2.CODUSU = :CODUSU AND A2.CODGRUPO = 0)) ) "
      ") "
      ")");
}

// The two codes must differ: the delete runs first, so with equal codes there would be no rows
// left to copy. Both statements belong in one transaction, otherwise a failed insert leaves the
// target without rights.
int CopiaAcessosRelatorio(db::Connection& c, qint64 origem, qint64 destino) {
  const db::BoundValue para{destino, db::FieldType::Integer};
  c.ExecSQL(QStringLiteral("DELETE FROM TSIACI WHERE CODREL = :DESTINO"), {{QStringLiteral("DESTINO"), para}});
  // The CAST gives the parameter a type, which some engines cannot infer for a bare parameter in a
  // select list.
  return c.ExecSQL(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                                  "SELECT CODUSU, CODGRUPO, CAST(:DESTINO AS INTEGER), CONS, ALTERA, FILTRO, RESUMO, "
                                  "SEGURANCA FROM TSIACI WHERE CODREL = :ORIGEM"),
                   {{QStringLiteral("DESTINO"), para}, {QStringLiteral("ORIGEM"), {origem, db::FieldType::Integer}}});
}

bool SegurancaRelatoriosLigada(TDmTSI& dm) { return dm.ParamLogico(QStringLiteral("RELSEGUR")) == QStringLiteral("S"); }

void ParametrosVisibilidade(db::Query& query, TDmTSI& dm) {
  // Binding 0 when security is off makes the condition's first test true, so the same SQL serves
  // both cases.
  query.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(SegurancaRelatoriosLigada(dm) ? dm.CodUsuLogado : 0);
  query.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
}

// ---- the module --------------------------------------------------------------------------------

TDMSegRel::TDMSegRel(QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("DMSegRel"));
  // Only the first instance becomes the shared one; a later one works on its own without replacing
  // it.
  if (!segrel::InstanciaSegRel()) segrel::InstanciaSegRel() = this;
  // Without the central module the datasets are still built, but with no connection.
  db::Connection* c = DmTSIExiste() ? &DmTSI().dba : nullptr;

  // Every active group once: with its row for the definition, or with every
  // flag "N" and code 0 when it has none.
  updGrupos = new db::UpdateSQL(this);
  // There is no InsertSQL here because a group without a row is shown from constants;
  // dsGruposAfterPost writes its first row with an INSERT of its own.
  updGrupos->ModifySQL = {QStringLiteral(
      "UPDATE TSIACI SET CONS = :CONS, ALTERA = :ALTERA, FILTRO = :FILTRO, RESUMO = :RESUMO, "
      "SEGURANCA = :SEGURANCA WHERE CODUSU = 0 AND CODGRUPO = :OLD_CODGRUPO AND CODREL = :OLD_CODREL")};
  updGrupos->DeleteSQL = {QStringLiteral(
      "DELETE FROM TSIACI WHERE CODUSU = 0 AND CODGRUPO = :OLD_CODGRUPO AND CODREL = :OLD_CODREL")};
  dsGrupos = new TTovQuery(this, c);
  dsGrupos->setObjectName(QStringLiteral("dsGrupos"));
  // The NOT EXISTS in the second half keeps the halves apart, so a group cannot appear both with
  // its rights and with the constants. ORDER BY 2 sorts the whole union by group name.
  dsGrupos->SQL = QStringList{
      QStringLiteral("SELECT G.CODGRUPO, G.NOMEGRUPO, A.CONS, A.ALTERA, A.FILTRO, A.RESUMO, A.SEGURANCA, A.CODREL"),
      QStringLiteral("FROM TSIGRU G INNER JOIN TSIACI A ON A.CODGRUPO = G.CODGRUPO AND A.CODUSU = 0 "
                     "AND A.CODREL = :CODREL"),
      QStringLiteral("WHERE G.ATIVO = 'S' AND G.CODGRUPO <> 0"),
      QStringLiteral("UNION"),
      QStringLiteral("SELECT G.CODGRUPO, G.NOMEGRUPO, 'N', 'N', 'N', 'N', 'N', 0"),
      QStringLiteral("FROM TSIGRU G"),
      QStringLiteral("WHERE G.ATIVO = 'S' AND G.CODGRUPO <> 0"),
      QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TSIACI A WHERE A.CODGRUPO = G.CODGRUPO AND A.CODUSU = 0 "
                     "AND A.CODREL = :CODREL)"),
      QStringLiteral("ORDER BY 2")};
  dsGrupos->UpdateObject = updGrupos;
  {
    db::Field& cod = dsGrupos->AddField(QStringLiteral("CODGRUPO"), db::FieldType::Integer);
    cod.DisplayLabel = QStringLiteral("Código");
    cod.ReadOnly = true;
    db::Field& nome = dsGrupos->AddField(QStringLiteral("NOMEGRUPO"), db::FieldType::String, 40);
    nome.DisplayLabel = QStringLiteral("Grupo");
    nome.DisplayWidth = 30;
    nome.ReadOnly = true;
    segrel::CamposFlags(*dsGrupos, dsGrupos->ControlType);
    // Hidden from the user but needed: its 0 is how dsGruposBeforePost recognises a group that has
    // no row yet.
    dsGrupos->AddField(QStringLiteral("CODREL"), db::FieldType::Integer).Visible = false;
  }
  // A post stays in the dataset's cache until the AfterPost handler applies it, which lets Grava
  // undo the change on screen when the write fails.
  dsGrupos->SetCachedUpdates(true);
  dsGrupos->BeforePost = [this](db::DataSet& ds) { dsGruposBeforePost(ds); };
  dsGrupos->AfterPost = [this](db::DataSet& ds) { dsGruposAfterPost(ds); };
  dsGrupos->AfterScroll = [this](db::DataSet& ds) { dsGruposAfterScroll(ds); };
  dsGrupos->AfterDelete = [this](db::DataSet& ds) { AposExcluir(ds); };

  // The users of the current group with rows of their own.
  updUsu = new db::UpdateSQL(this);
  // CODGRUPO is the literal 0, which marks the row as a user's own whatever group the user belongs
  // to.
  updUsu->InsertSQL = {QStringLiteral(
      "INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
      "VALUES (:CODUSU, 0, :CODREL, :CONS, :ALTERA, :FILTRO, :RESUMO, :SEGURANCA)")};
  updUsu->ModifySQL = {QStringLiteral(
      "UPDATE TSIACI SET CONS = :CONS, ALTERA = :ALTERA, FILTRO = :FILTRO, RESUMO = :RESUMO, "
      "SEGURANCA = :SEGURANCA WHERE CODUSU = :OLD_CODUSU AND CODGRUPO = 0 AND CODREL = :OLD_CODREL")};
  updUsu->DeleteSQL = {QStringLiteral(
      "DELETE FROM TSIACI WHERE CODUSU = :OLD_CODUSU AND CODGRUPO = 0 AND CODREL = :OLD_CODREL")};
  dsoUsu = new TTovQuery(this, c);
  dsoUsu->setObjectName(QStringLiteral("dsoUsu"));
  // The group filter is on TSIUSU because a user's rights row carries CODGRUPO 0 and cannot tell
  // the user's group.
  dsoUsu->SQL = QStringList{
      QStringLiteral("SELECT A.CODUSU, U.NOMEUSU, A.CONS, A.ALTERA, A.FILTRO, A.RESUMO, A.SEGURANCA, A.CODGRUPO, A.CODREL"),
      QStringLiteral("FROM TSIACI A INNER JOIN TSIUSU U ON U.CODUSU = A.CODUSU"),
      QStringLiteral("WHERE A.CODREL = :CODREL AND A.CODGRUPO = 0 AND A.CODUSU <> 0 AND U.CODGRUPO = :CODGRUPO"),
      QStringLiteral("ORDER BY U.NOMEUSU")};
  dsoUsu->UpdateObject = updUsu;
  {
    db::Field& cod = dsoUsu->AddField(QStringLiteral("CODUSU"), db::FieldType::Integer);
    cod.DisplayLabel = QStringLiteral("Código");
    db::Field& nome = dsoUsu->AddField(QStringLiteral("NOMEUSU"), db::FieldType::String, 30);
    nome.DisplayLabel = QStringLiteral("Usuário");
    nome.DisplayWidth = 30;
    segrel::CamposFlags(*dsoUsu, dsoUsu->ControlType);
    dsoUsu->AddField(QStringLiteral("CODGRUPO"), db::FieldType::Integer).Visible = false;
    dsoUsu->AddField(QStringLiteral("CODREL"), db::FieldType::Integer).Visible = false;
    dsoUsu->ControlType << QStringLiteral("CODUSU;CustomEdit;cbUsuSel");
  }
  dsoUsu->SetCachedUpdates(true);
  dsoUsu->OnNewRecord = [this](db::DataSet& ds) { dsoUsuNewRecord(ds); };
  dsoUsu->BeforePost = [this](db::DataSet& ds) { dsoUsuBeforePost(ds); };
  dsoUsu->AfterPost = [this](db::DataSet& ds) { dsoUsuAfterPost(ds); };
  dsoUsu->AfterDelete = [this](db::DataSet& ds) { AposExcluir(ds); };

  // The users of the current group to pick from.
  dsUsuSel = new db::Query(this, c);
  dsUsuSel->setObjectName(QStringLiteral("dsUsuSel"));
  dsUsuSel->SQL = QStringList{QStringLiteral("SELECT CODUSU, NOMEUSU FROM TSIUSU WHERE CODGRUPO = :CODGRUPO"),
                              QStringLiteral("ORDER BY NOMEUSU")};
  dsUsuSel->AddField(QStringLiteral("CODUSU"), db::FieldType::Integer);
  dsUsuSel->AddField(QStringLiteral("NOMEUSU"), db::FieldType::String, 30);
  // The picked user's name shows at once.
  dsoUsu->FieldByName(QStringLiteral("CODUSU")).OnChange = [this](db::Field& f) {
    // The name comes from the pick list already in memory, without another query. While that list
    // is closed an empty value is written, so the previous user's name does not remain.
    const QVariant nome = dsUsuSel->Active()
                              ? dsUsuSel->Lookup(QStringLiteral("CODUSU"), {f.Value()}, QStringLiteral("NOMEUSU"))
                              : QVariant();
    f.Owner().FieldByName(QStringLiteral("NOMEUSU")).SetValue(nome);
  };

  qryDireitos = new db::Query(this, c);
  qryDireitos->setObjectName(QStringLiteral("qryDireitos"));
  // The first row decides: the user's own row, when there is one, wins over
  // the group's in both directions (an own row without CONS closes every
  // tab even where the group grants them).
  qryDireitos->SQL = QStringList{QStringLiteral("SELECT ALTERA, RESUMO, FILTRO, SEGURANCA, A1.CODUSU, A1.CONS"),
                                 QStringLiteral("FROM TSIACI A1"),
                                 QStringLiteral("WHERE A1.CODREL = :CODREL"),
                                 QStringLiteral("AND ((A1.CODUSU = :CODUSU AND A1.CODGRUPO = 0) OR"),
                                 QStringLiteral("(A1.CODGRUPO = :CODGRUPO AND A1.CODUSU = 0))"),
                                 QStringLiteral("ORDER BY A1.CODUSU DESC")};

  // This comes after all the fields are created, since the adjustments look them up by name.
  if (DmTSIExiste()) {
    TDmTSI& dm = DmTSI();
    dm.AdaptaCamposDataModule(this);
    dm.AjustaTamanhoNomeUsu(dsoUsu->FieldByName(QStringLiteral("NOMEUSU")));
    dm.AjustaTamanhoNomeUsu(dsUsuSel->FieldByName(QStringLiteral("NOMEUSU")));
    db::Field* codRel = &dsoUsu->FieldByName(QStringLiteral("CODREL"));
    dm.AjustaTipoCodRel(codRel);
  }
}

TDMSegRel::~TDMSegRel() {
  // An instance that was never the shared one must not clear the registration of the one that is.
  if (segrel::InstanciaSegRel() == this) segrel::InstanciaSegRel() = nullptr;
}

void TDMSegRel::CarregaSeguranca(int codRel) {
  // Must be set before dsGrupos opens: the scroll handler tests this code and AbreUsuarios binds
  // it.
  codRel_ = codRel;
  // Code 0 stands for no definition. The group list is not closed here, but its scroll handler
  // does nothing while codRel_ is 0.
  if (codRel == 0) {
    dsoUsu->Close();
    dsUsuSel->Close();
    return;
  }
  dsGrupos->Close();
  dsGrupos->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
  dsGrupos->Open();  // the scroll to its first row opens the user lists
  // An empty list has no first row to scroll to, so the user lists are refreshed directly;
  // otherwise they could keep the users of the previous definition.
  if (dsGrupos->IsEmpty()) AbreUsuarios();
}

void TDMSegRel::AbreUsuarios() {
  // Without a current group the lists are opened with -1 instead of staying on the previous
  // group's users.
  const int grupo = dsGrupos->Active() && !dsGrupos->IsEmpty()
                        ? static_cast<int>(dsGrupos->FieldByName(QStringLiteral("CODGRUPO")).AsInteger())
                        : -1;
  // The pick list opens first, so it is ready for the name lookup when a code is entered in
  // dsoUsu.
  dsUsuSel->Close();
  dsUsuSel->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(grupo);
  dsUsuSel->Open();
  dsoUsu->Close();
  dsoUsu->ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel_);
  dsoUsu->ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(grupo);
  dsoUsu->Open();
}

void TDMSegRel::dsGruposAfterScroll(db::DataSet&) {
  // Reacts only in Browse state, so a group row being edited does not reload the user lists.
  if (codRel_ != 0 && dsGrupos->State() == db::DataSetState::Browse) AbreUsuarios();
}

// Relies on the dataset events: Append fills every flag with "S", and Post validates the row and
// writes it to the database. codRel must not be 0, as that closes dsoUsu, and a codUsu of 0 is
// refused by dsoUsuBeforePost with an exception. The new row does not depend on the group that
// happens to be current.
void TDMSegRel::LiberaUsuario(int codRel, int codUsu) {
  CarregaSeguranca(codRel);
  dsoUsu->Append();
  dsoUsu->FieldByName(QStringLiteral("CODUSU")).SetAsInteger(codUsu);
  dsoUsu->Post();
}

TDireitosRelatorio TDMSegRel::Direitos(int codRel, bool inserindo) {
  TDireitosRelatorio d;
  TDmTSI& dm = DmTSI();
  // With security off, or for user 0, every tab is open and the rights table is not read.
  if (!SegurancaRelatoriosLigada(dm) || dm.CodUsuLogado == 0) {
    d.Layout = d.Resumo = d.Seguranca = d.Filtro = true;
    return d;
  }
  // A definition still being made has no rights to look up, so only the layout and summary tabs
  // open.
  if (inserindo) {
    d.Layout = d.Resumo = true;
    return d;
  }
  db::Query& q = *qryDireitos;
  q.Close();
  q.ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
  q.Open();
  // Only the first row counts. An own row with CODUSU 7 sorts before the group's row with 0, so if
  // it has CONS "N" all four rights stay false, even where the group has ALTERA "S". No row at all
  // gives the same result.
  if (!q.Eof() && q.FieldByName(QStringLiteral("CONS")).AsString() == QStringLiteral("S")) {
    auto sim = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsString() == QStringLiteral("S"); };
    d.Layout = sim("ALTERA");
    d.Resumo = sim("RESUMO");
    d.Seguranca = sim("SEGURANCA");
    d.Filtro = sim("FILTRO");
  }
  q.Close();
  return d;
}

// ---- groups --------------------------------------------------------------------------------------

void TDMSegRel::dsGruposBeforePost(db::DataSet& ds) {
  db::Field& codRel = ds.FieldByName(QStringLiteral("CODREL"));
  // Decided before the next line overwrites CODREL, and kept in a member because after the post
  // the row no longer shows that it was new.
  novoGrupo_ = codRel.IsNull() || codRel.AsInteger() == 0;
  if (novoGrupo_) codRel.SetAsInteger(codRel_);
  segrel::RegraConsulta(ds);
}

// The transaction object lives inside the try block, so it is already destroyed, and its work
// undone, when the handler runs. The handler then drops the cached change, so a later post does
// not send it again, and passes the error on to the caller.
void TDMSegRel::Grava(TTovQuery& ds, const std::function<void()>& escrita) {
  db::Connection& c = ds.Database();
  try {
    db::Transaction t(c);
    escrita();
    t.Commit();
  } catch (...) {
    if (ds.UpdatesPending()) ds.CancelUpdates();
    throw;
  }
}

void TDMSegRel::dsGruposAfterPost(db::DataSet&) {
  // Taken before the reload below, which loses the current row.
  const int grupo = static_cast<int>(dsGrupos->FieldByName(QStringLiteral("CODGRUPO")).AsInteger());
  // A group that already had a row goes through the cached update and its ModifySQL.
  if (!novoGrupo_) {
    Grava(*dsGrupos, [this] {
      dsGrupos->ApplyUpdates();
      dsGrupos->CommitUpdates();
    });
    return;
  }
  novoGrupo_ = false;
  // To the dataset this row is an edited one, so applying it would run an UPDATE keyed on the old
  // CODREL 0 and would not create the row. The values are therefore gathered here for a direct
  // INSERT.
  QList<QPair<QString, db::BoundValue>> valores = {
      {QStringLiteral("CODGRUPO"), {grupo, db::FieldType::Integer}},
      {QStringLiteral("CODREL"), {codRel_, db::FieldType::Integer}}};
  for (const char* flag : segrel::kFlags)
    valores.append({segrel::S(flag), {dsGrupos->FieldByName(segrel::S(flag)).AsString(), db::FieldType::String}});
  Grava(*dsGrupos, [&] {
    dsGrupos->Database().ExecSQL(
        QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                       "VALUES (0, :CODGRUPO, :CODREL, :CONS, :ALTERA, :FILTRO, :RESUMO, :SEGURANCA)"),
        valores);
  });
  // The cached change of the row is what the insert wrote: read the list again.
  dsGrupos->CancelUpdates();
  // Keeps the bound controls from following the close and reopen. Each path out, including the
  // exception, must enable them again.
  dsGrupos->DisableControls();
  try {
    dsGrupos->Close();
    dsGrupos->Open();
    dsGrupos->Locate(QStringLiteral("CODGRUPO"), {grupo});
  } catch (...) {
    dsGrupos->EnableControls();
    throw;
  }
  dsGrupos->EnableControls();
}

// ---- users ---------------------------------------------------------------------------------------

void TDMSegRel::dsoUsuNewRecord(db::DataSet& ds) {
  // These two codes make the row a user's own row for the current definition. CODUSU is left for
  // the caller or the user to fill in.
  ds.FieldByName(QStringLiteral("CODREL")).SetAsInteger(codRel_);
  ds.FieldByName(QStringLiteral("CODGRUPO")).SetAsInteger(0);
  for (const char* flag : segrel::kFlags) ds.FieldByName(segrel::S(flag)).SetAsString(QStringLiteral("S"));
}

void TDMSegRel::dsoUsuBeforePost(db::DataSet& ds) {
  const db::Field& codUsu = ds.FieldByName(QStringLiteral("CODUSU"));
  // CODUSU 0 marks a group's row, so a user row with that code would belong to neither a user nor
  // a group.
  if (codUsu.IsNull() || codUsu.AsInteger() == 0)
    throw Exception(QStringLiteral("Não pode ser dado acesso ao usuário de código zero."));
  // Must be read here: once the row is posted, the dataset is no longer in Insert state.
  novoUsuario_ = ds.State() == db::DataSetState::Insert;
  segrel::RegraConsulta(ds);
}

void TDMSegRel::dsoUsuAfterPost(db::DataSet&) {
  const qint64 usuario = dsoUsu->FieldByName(QStringLiteral("CODUSU")).AsInteger();
  Grava(*dsoUsu, [this] {
    dsoUsu->ApplyUpdates();
    dsoUsu->CommitUpdates();
  });
  // An edited row stays where it is. A new one needs the reload to take its place in the order by
  // name, after which Locate returns to it.
  if (!novoUsuario_) return;
  novoUsuario_ = false;
  dsoUsu->DisableControls();
  try {
    dsoUsu->Close();
    dsoUsu->Open();
    dsoUsu->Locate(QStringLiteral("CODUSU"), {usuario});
  } catch (...) {
    dsoUsu->EnableControls();
    throw;
  }
  dsoUsu->EnableControls();
}

// Serves both dsGrupos and dsoUsu. The cast holds because this handler is attached only to those
// two, and both are TTovQuery objects.
void TDMSegRel::AposExcluir(db::DataSet& ds) {
  TTovQuery& q = static_cast<TTovQuery&>(ds);
  Grava(q, [&q] {
    q.ApplyUpdates();
    q.CommitUpdates();
  });
}

TDMSegRel& DMSegRel() {
  // The new object is not lost: its constructor registers it as the shared instance, and the
  // central module owns it.
  if (!segrel::InstanciaSegRel()) new TDMSegRel(&DmTSI());
  return *segrel::InstanciaSegRel();
}
