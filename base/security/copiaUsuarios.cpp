/*
 * Gives one user the settings and rights of another by replacing the destination's rows with
 * copies of the source's. Each public copy runs in its own transaction, so a failure undoes that
 * copy but not those a caller has already finished. Access rights and report rights are read into
 * memory and limited by what the logged operator holds, so he cannot pass on more than he has.
 * Personal settings, operation restrictions and web services are copied without that limit.
 */
#include "base/security/copiaUsuarios.h"

#include <functional>

#include "base/DmTSI.h"
#include "base/rotinas.h"
#include "base/security/usuarios.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

db::BoundValue IntCopia(qint64 v) { return {QVariant(v), db::FieldType::Integer}; }
db::BoundValue TxtCopia(const QString& v) { return {QVariant(v), db::FieldType::String}; }

// Runs the copy in a transaction: committed when it ends, rolled back when
// anything in it fails.
void EmTransacaoCopia(TDmTSI& dm, const std::function<void()>& copia) {
  db::Transaction t(dm.dba);
  copia();
  t.Commit();
}

// The rows of a query with the user bound as CODUSU.
template <class F>
void ParaCadaLinhaCopia(TDmTSI& dm, const QStringList& sql, const QList<QPair<QString, qint64>>& params, F f) {
  // The callback gets the query itself, placed on the current row. It must take out the values it
  // needs and leave the cursor alone; with no rows it is not called.
  db::Query q(nullptr, &dm.dba);
  q.SQL = sql;
  for (const auto& [nome, valor] : params) q.ParamByName(nome).SetAsInteger(valor);
  q.Open();
  for (; !q.Eof(); q.Next()) f(q);
}

// The operator holds the security right on the report: his own row decides,
// else his group's.
bool OperadorTemSegurancaCopia(TDmTSI& dm, int codRel) {
  // User 0 holds the right on every report without a row in TSIACI, as in TipoAcessoOperador.
  if (dm.CodUsuLogado == 0) return true;
  db::Query q(nullptr, &dm.dba);
  // A user's row has CODGRUPO 0 and a group's row has CODUSU 0, so the descending order puts the
  // user's own row first, and only the first row is read. For operator 7 in group 3, an "N" on row
  // 7 refuses even when the group's row says "S".
  q.SQL = QStringList{QStringLiteral("SELECT CONS, SEGURANCA, CODUSU FROM TSIACI"),
                      QStringLiteral("WHERE CODREL = :CODREL"),
                      QStringLiteral("AND ((CODUSU = :CODUSU AND CODGRUPO = 0) OR (CODGRUPO = :CODGRUPO AND CODUSU = 0))"),
                      QStringLiteral("ORDER BY CODUSU DESC")};
  q.ParamByName(QStringLiteral("CODREL")).SetAsInteger(codRel);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
  q.Open();
  // Both flags must be "S": the security right without the right to consult is not enough, and no
  // row at all means no.
  return !q.Eof() && q.FieldByName(QStringLiteral("CONS")).AsString() == QStringLiteral("S") &&
         q.FieldByName(QStringLiteral("SEGURANCA")).AsString() == QStringLiteral("S");
}

}  // namespace

// Returns the operator's own row for the permission, else his group's, else 0. The 0 makes
// IntersecaoTipoAcesso remove everything.
int copiausuarios::TipoAcessoOperador(TDmTSI& dm, const QString& permissao) {
  // Each digit 7 has its three low bits set, so the intersection with 77 leaves digits from 0 to 7
  // as they are: user 0 passes on the source's rights in full.
  if (dm.CodUsuLogado == 0) return 77;
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT TIPOACESSO, CODUSU FROM TSIPER"),
                      QStringLiteral("WHERE PERMISSAO = :PERMISSAO"),
                      QStringLiteral("AND ((CODGRUPO = :CODGRUPO AND CODUSU = 0) OR (CODGRUPO = 0 AND CODUSU = :CODUSU))"),
                      QStringLiteral("ORDER BY CODUSU DESC")};
  q.ParamByName(QStringLiteral("PERMISSAO")).SetAsString(permissao);
  q.ParamByName(QStringLiteral("CODGRUPO")).SetAsInteger(dm.CodGrupoUsu);
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(dm.CodUsuLogado);
  q.Open();
  return q.Eof() ? 0 : static_cast<int>(q.FieldByName(QStringLiteral("TIPOACESSO")).AsInteger());
}

// Each decimal digit is a bit set of its own, so the digits are intersected apart. For 75 and 36
// the tens give 7 & 3 = 3 and the units 5 & 6 = 4, hence 34; a plain 75 & 36 would give 0.
int copiausuarios::IntersecaoTipoAcesso(int a, int b) {
  // The remainder drops anything above the tens, so 175 counts as 75.
  const int dezenas = ((a / 10) % 10) & ((b / 10) % 10);
  const int unidades = (a % 10) & (b % 10);
  return dezenas * 10 + unidades;
}

// Source and destination must be different users: the destination's rows are deleted before the
// source's are read. The three parts share one transaction, so an error in the last also brings
// back the reports and parameters deleted earlier.
void copiausuarios::CopiaPersonalizacoes(TDmTSI& dm, int origem, int destino) {
  EmTransacaoCopia(dm, [&] {
    // 1. Personal report definitions, each with a new report code.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIIMP WHERE TIPO LIKE :TIPO"),
                   {{QStringLiteral("TIPO"), TxtCopia(usuarios::PadraoRelatoriosUsuario(destino))}});
    // The source's CODREL has no place here, since each copy gets a code of its own.
    struct TRel {
      QString tipo, nome, filtros;
      qint64 codEmp;
    };
    // Collected first, so the reading query is gone before new codes are taken and rows are added
    // to the same table.
    QList<TRel> rels;
    {
      db::Query q(nullptr, &dm.dba);
      q.SQL = QStringList{QStringLiteral("SELECT TIPO, NOME, FILTROS, CODEMP, CODREL FROM TSIIMP WHERE TIPO LIKE :TIPO")};
      q.ParamByName(QStringLiteral("TIPO")).SetAsString(usuarios::PadraoRelatoriosUsuario(origem));
      q.Open();
      for (; !q.Eof(); q.Next())
        rels.append({q.FieldByName(QStringLiteral("TIPO")).AsString(), q.FieldByName(QStringLiteral("NOME")).AsString(),
                     q.FieldByName(QStringLiteral("FILTROS")).AsString(),
                     q.FieldByName(QStringLiteral("CODEMP")).AsInteger()});
    }
    for (const TRel& r : rels) {
      const qint64 codRel = dm.PegaCodigo(QStringLiteral("TSIIMP"), QStringLiteral("CODREL"), 1, 0);
      // -1 means no new code could be had. The exception skips the commit, so the destination
      // keeps the reports it had.
      if (codRel == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
      // The first six characters of TIPO are kept and the rest becomes the destination's code in
      // four digits: "ABCDEF0012" copied to user 7 becomes "ABCDEF0007".
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, NOME, FILTROS, CODEMP, CODREL) "
                                    "VALUES (:TIPO, :NOME, :FILTROS, :CODEMP, :CODREL)"),
                     {{QStringLiteral("TIPO"), TxtCopia(r.tipo.left(6) + IntToStrZero(destino, 4))},
                      {QStringLiteral("NOME"), TxtCopia(r.nome)},
                      {QStringLiteral("FILTROS"), TxtCopia(r.filtros)},
                      {QStringLiteral("CODEMP"), IntCopia(r.codEmp)},
                      {QStringLiteral("CODREL"), IntCopia(codRel)}});
    }
    // 2. Parameters, but the four personal keys; never the general rows.
    if (origem != 0) {
      // The general rows are those of user 0. With 0 as source this whole step is skipped and the
      // destination keeps its parameters; the CODUSU <> 0 test keeps the delete off them when 0 is
      // the destination.
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CODUSU = :CODUSU AND CODUSU <> 0 AND CHAVE NOT IN "
                                    "('DIASFUTURO', 'DIASRETROACAO', 'PARCF2', 'LOCALPADRAO')"),
                     {{QStringLiteral("CODUSU"), IntCopia(destino)}});
      // NOT EXISTS passes over the keys the destination still has, which are the personal ones
      // spared by the delete; without it they would be there twice. A personal key the destination
      // lacks is taken from the source. The cast gives a type to a parameter that stands alone in
      // the select list.
      dm.dba.ExecSQL(
          QStringLiteral("INSERT INTO TSIPAR (CHAVE, DESCRICAO, CODUSU, TIPO, MODULO, CLASSE, ABA, INTEIRO, LOGICO, "
                         "NUMDEC, DATA, TEXTO) SELECT CHAVE, DESCRICAO, CAST(:CODUSUNOVO AS SMALLINT), TIPO, MODULO, CLASSE, ABA, "
                         "INTEIRO, LOGICO, NUMDEC, DATA, TEXTO FROM TSIPAR T1 WHERE CODUSU = :CODUSU AND NOT EXISTS "
                         "(SELECT 1 FROM TSIPAR T2 WHERE CODUSU = :CODUSUNOVO AND CHAVE = T1.CHAVE)"),
          {{QStringLiteral("CODUSUNOVO"), IntCopia(destino)}, {QStringLiteral("CODUSU"), IntCopia(origem)}});
    }
    // 3. Form settings, but those that belong to the source alone.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSICONF WHERE CODUSU = :CODUSU"), {{QStringLiteral("CODUSU"), IntCopia(destino)}});
    // Forms whose name begins with "!" are the ones that stay with the source.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSICONF (CODUSU, FORM, CONF) SELECT CAST(:DESTINO AS SMALLINT), FORM, CONF FROM TSICONF "
                                  "WHERE CODUSU = :CODUSU AND FORM NOT LIKE '!%'"),
                   {{QStringLiteral("DESTINO"), IntCopia(destino)}, {QStringLiteral("CODUSU"), IntCopia(origem)}});
  });
}

// The destination ends with one row for each row of the source, at the level that source and
// operator have in common.
void copiausuarios::CopiaAcessos(TDmTSI& dm, int origem, int destino) {
  EmTransacaoCopia(dm, [&] {
    struct TPer {
      qint64 grupo;
      QString permissao;
      int tipo;
    };
    // The rows are held in memory, so the query has ended before the same table is changed.
    QList<TPer> linhas;
    ParaCadaLinhaCopia(dm, {QStringLiteral("SELECT CODGRUPO, PERMISSAO, TIPOACESSO FROM TSIPER WHERE CODUSU = :CODUSU")},
                  {{QStringLiteral("CODUSU"), origem}}, [&](db::Query& q) {
                    linhas.append({q.FieldByName(QStringLiteral("CODGRUPO")).AsInteger(),
                                   q.FieldByName(QStringLiteral("PERMISSAO")).AsString(),
                                   static_cast<int>(q.FieldByName(QStringLiteral("TIPOACESSO")).AsInteger())});
                  });
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIPER WHERE CODUSU = :CODUSU"), {{QStringLiteral("CODUSU"), IntCopia(destino)}});
    for (const TPer& p : linhas) {
      // A source at 75 and an operator at 36 give 34. The row is written even when the result is
      // 0: a user's own row goes before the group's, so leaving it out would let the group's right
      // apply instead.
      const int tipo = IntersecaoTipoAcesso(p.tipo, TipoAcessoOperador(dm, p.permissao));
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIPER (CODGRUPO, PERMISSAO, CODUSU, TIPOACESSO) "
                                    "VALUES (:CODGRUPO, :PERMISSAO, :CODUSU, :TIPOACESSO)"),
                     {{QStringLiteral("CODGRUPO"), IntCopia(p.grupo)},
                      {QStringLiteral("PERMISSAO"), TxtCopia(p.permissao)},
                      {QStringLiteral("CODUSU"), IntCopia(destino)},
                      {QStringLiteral("TIPOACESSO"), IntCopia(tipo)}});
    }
  });
}

// Unlike CopiaAcessos, a row is copied whole or not at all, depending on the operator's security
// right on that report.
void copiausuarios::CopiaAcessosRelatorios(TDmTSI& dm, int origem, int destino) {
  EmTransacaoCopia(dm, [&] {
    QList<QList<QVariant>> linhas;
    ParaCadaLinhaCopia(dm,
                  {QStringLiteral("SELECT CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA FROM TSIACI "
                                  "WHERE CODUSU = :CODUSU")},
                  {{QStringLiteral("CODUSU"), origem}}, [&](db::Query& q) {
                    QList<QVariant> l;
                    // Values are taken by position, so the seven columns of the SELECT and the
                    // indexes l[0] to l[6] below must change together.
                    for (int i = 0; i < 7; ++i) l << q.Fields(i).Value();
                    linhas.append(l);
                  });
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TSIACI WHERE CODUSU = :CODUSU"), {{QStringLiteral("CODUSU"), IntCopia(destino)}});
    for (const auto& l : linhas) {
      // The destination's old rows are already deleted, so for a skipped report it ends with no
      // row of its own.
      if (!OperadorTemSegurancaCopia(dm, l[1].toInt())) continue;
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TSIACI (CODUSU, CODGRUPO, CODREL, CONS, ALTERA, FILTRO, RESUMO, SEGURANCA) "
                                    "VALUES (:CODUSU, :CODGRUPO, :CODREL, :CONS, :ALTERA, :FILTRO, :RESUMO, :SEGURANCA)"),
                     {{QStringLiteral("CODUSU"), IntCopia(destino)},
                      {QStringLiteral("CODGRUPO"), IntCopia(l[0].toLongLong())},
                      {QStringLiteral("CODREL"), IntCopia(l[1].toLongLong())},
                      {QStringLiteral("CONS"), TxtCopia(l[2].toString())},
                      {QStringLiteral("ALTERA"), TxtCopia(l[3].toString())},
                      {QStringLiteral("FILTRO"), TxtCopia(l[4].toString())},
                      {QStringLiteral("RESUMO"), TxtCopia(l[5].toString())},
                      {QStringLiteral("SEGURANCA"), TxtCopia(l[6].toString())}});
    }
  });
}

void copiausuarios::CopiaRestricoesTop(TDmTSI& dm, int origem, int destino) {
  EmTransacaoCopia(dm, [&] {
    // CODCOLREST is a user's code only on rows with TIPREST "U". Without that filter the delete
    // would also reach rows of another kind that carry the same number.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFREP WHERE CODCOLREST = :CODCOLREST AND TIPREST = :TIPREST"),
                   {{QStringLiteral("CODCOLREST"), IntCopia(destino)}, {QStringLiteral("TIPREST"), TxtCopia(QStringLiteral("U"))}});
    // The same "U" filter applies to the source, and TIPREST is copied from its rows, so the new
    // rows are again of the kind that the next delete finds. Here too the two users must differ,
    // or the delete would empty the source.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFREP (CODTIPOPER, CODCOLREST, TIPREST, SERIE, RESTRICAO) "
                                  "SELECT CODTIPOPER, CAST(:CODUSUDEST AS INTEGER), TIPREST, SERIE, RESTRICAO FROM TGFREP "
                                  "WHERE CODCOLREST = :CODUSUORIG AND TIPREST = :TIPREST"),
                   {{QStringLiteral("CODUSUDEST"), IntCopia(destino)},
                    {QStringLiteral("CODUSUORIG"), IntCopia(origem)},
                    {QStringLiteral("TIPREST"), TxtCopia(QStringLiteral("U"))}});
  });
}

void copiausuarios::CopiaServicosWeb(TDmTSI& dm, int origem, int destino) {
  EmTransacaoCopia(dm, [&] {
    // Clearing first makes the result an exact copy: services only the destination had are lost,
    // and a source without rows leaves it with none.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFSEU WHERE CODUSU = :CODUSU"), {{QStringLiteral("CODUSU"), IntCopia(destino)}});
    // The copy runs inside the database in a single statement, so the two users need separate
    // parameter names. They must be different users, as the delete has already run.
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFSEU (CODPROD, CODSERV, CODUSU) SELECT SEU.CODPROD, SEU.CODSERV, "
                                  "CAST(:CODUSU_DEST AS SMALLINT) FROM TGFSEU SEU WHERE SEU.CODUSU = :CODUSU_ORIG"),
                   {{QStringLiteral("CODUSU_DEST"), IntCopia(destino)}, {QStringLiteral("CODUSU_ORIG"), IntCopia(origem)}});
  });
}
