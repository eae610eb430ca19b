#include <QHash>
#include <QStringList>

#include "pricing/rotinasPreco.h"

#include "base/DmTSI.h"
#include "base/tsi/Numeracao.h"
#include "platform/Exception.h"
#include "platform/db/Errors.h"

#include "pricing/rotinasComerciais.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"

namespace {
namespace rotinasPreco {

// VLRVENDA of the price row of the version; 0 when it has none. The version
// (NUTAB) names one dated table already, so the validity date the callers
// pass (P_DTVIGOR) does not choose anything here.
// The price rows of a version at one location and lot: the one condition of
// the routines and of the whole-version read below.
const QString kCondicaoVersao = QStringLiteral("NUTAB = :NUTAB AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE");

double PrecoVersao(db::Connection& c, qint64 nuTab, qint64 codProd, qint64 codLocal, const QString& controle) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT VLRVENDA FROM TGFEXC"),
                      QStringLiteral("WHERE ") + kCondicaoVersao, QStringLiteral("AND CODPROD = :CODPROD")};
  q.ParamByName(QStringLiteral("NUTAB")).SetAsInteger(nuTab);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  q.Open();
  return q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
}

}  // namespace rotinasPreco
}  // namespace

void RegistraRotinasPreco() {
  // The price of the product in the version, at location 0 and lot " ".
  db::RegisterRoutine(QStringLiteral("STP_OBTEM_PRECO2"), [](db::Connection& c, db::Params& p) {
    p.ParamByName(QStringLiteral("P_PRECO"))
        .SetAsFloat(rotinasPreco::PrecoVersao(c, p.ParamByName(QStringLiteral("P_NUTAB")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger(), 0, QStringLiteral(" ")));
  });
  // The same for the location and lot given (a blank lot is " ").
  db::RegisterRoutine(QStringLiteral("STP_OBTEM_PRECO3"), [](db::Connection& c, db::Params& p) {
    QString controle = p.ParamByName(QStringLiteral("P_CONTROLE")).AsString();
    if (controle.trimmed().isEmpty()) controle = QStringLiteral(" ");
    p.ParamByName(QStringLiteral("P_PRECO"))
        .SetAsFloat(rotinasPreco::PrecoVersao(c, p.ParamByName(QStringLiteral("P_NUTAB")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODPROD")).AsInteger(),
                                p.ParamByName(QStringLiteral("P_CODLOCAL")).AsInteger(), controle));
  });
}

QHash<qint64, double> PrecosVersao(db::Connection& c, qint64 nuTab) {
  db::Query q(nullptr, &c);
  q.SQL = QStringList{QStringLiteral("SELECT CODPROD, VLRVENDA FROM TGFEXC"),
                      QStringLiteral("WHERE ") + rotinasPreco::kCondicaoVersao};
  q.ParamByName(QStringLiteral("NUTAB")).SetAsInteger(nuTab);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(0);
  q.ParamByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
  q.Open();
  QHash<qint64, double> precos;
  precos.reserve(q.RecordCount());
  const int prod = q.FieldByName(QStringLiteral("CODPROD")).Index();
  const int valor = q.FieldByName(QStringLiteral("VLRVENDA")).Index();
  for (q.First(); !q.Eof(); q.Next()) {
    const db::Field& v = q.Fields(valor);
    precos.insert(q.Fields(prod).AsInteger(), v.IsNull() ? 0.0 : v.AsFloat());
  }
  return precos;
}

qint64 VersaoTabelaPreco(TDmTSI& dm, int codTab, const db::BoundValue& dtVigor, const db::BoundValue& dtAlter,
                         bool comOrigem) {
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("CODTAB"), {codTab, db::FieldType::Integer}},
                                                    {QStringLiteral("DTVIGOR"), dtVigor}};
  const QString sqlVersao =
      QStringLiteral("SELECT NUTAB FROM TGFTAB WHERE CODTAB = :CODTAB AND DTVIGOR = :DTVIGOR ORDER BY NUTAB");
  // A version once made stays: found, it needs no lock.
  QVariant nuTab = dm.dba.SelectValue(sqlVersao, chave);
  if (nuTab.isValid() && !nuTab.isNull()) return nuTab.toLongLong();
  db::Transaction t(dm.dba);
  // The version counter's row serialises the workstations that make a
  // version: under its lock the day's version is read again.
  dm.Numeracao().CriaContador(QStringLiteral("TGFTAB"), 1);
  qint64 ultCod = 0;
  dm.Numeracao().TravaContadorChave(QStringLiteral("TGFTAB"), 1, ultCod);
  nuTab = dm.dba.SelectValue(sqlVersao, chave);
  if (!nuTab.isValid() || nuTab.isNull()) {
    const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFTAB"), QStringLiteral("NUTAB"), 1, 0);
    if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR, DTALTER, CODTABORIG) "
                                  "VALUES (:NUTAB, :CODTAB, :DTVIGOR, :DTALTER, :CODTABORIG)"),
                   {{QStringLiteral("NUTAB"), {novo, db::FieldType::Integer}},
                    {QStringLiteral("CODTAB"), {codTab, db::FieldType::Integer}},
                    {QStringLiteral("DTVIGOR"), dtVigor},
                    {QStringLiteral("DTALTER"), dtAlter},
                    {QStringLiteral("CODTABORIG"), {comOrigem ? QVariant(codTab) : QVariant(), db::FieldType::Integer}}});
    nuTab = dm.dba.SelectValue(sqlVersao, chave);
  }
  t.Commit();
  return nuTab.isValid() && !nuTab.isNull() ? nuTab.toLongLong() : 0;
}

void GravaPrecoVersao(db::Connection& c, qint64 nuTab, qint64 codProd, qint64 codLocal, const QString& controle,
                      double vlrVenda) {
  const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUTAB"), {nuTab, db::FieldType::Integer}},
                                                    {QStringLiteral("CODPROD"), {codProd, db::FieldType::Integer}},
                                                    {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
                                                    {QStringLiteral("CONTROLE"), {controle, db::FieldType::String}},
                                                    {QStringLiteral("VLRVENDA"), {vlrVenda, db::FieldType::Float}}};
  const QString altera = QStringLiteral(
      "UPDATE TGFEXC SET VLRVENDA = :VLRVENDA WHERE NUTAB = :NUTAB AND CODPROD = :CODPROD "
      "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE");
  if (c.ExecSQL(altera, chave) > 0) return;
  try {
    // A savepoint: a refused insert must not spoil the caller's transaction.
    db::Transaction sp(c);
    c.ExecSQL(QStringLiteral("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, TIPO, VLRVENDA) "
                             "VALUES (:NUTAB, :CODPROD, :CODLOCAL, :CONTROLE, 'V', :VLRVENDA)"),
              chave);
    sp.Commit();
  } catch (const db::EKeyViolation&) {
    c.ExecSQL(altera, chave);
  }
}
