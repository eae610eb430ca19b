#include "finance/titles/gravaTitulo.h"

#include "base/servicos/IDmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Conflito.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"

namespace gravaTitulo {

bool Nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool Iguais(const QVariant& a, const QVariant& b) {
  if (Nulo(a) || Nulo(b)) return Nulo(a) && Nulo(b);
  const int ta = a.typeId(), tb = b.typeId();
  auto numero = [](int t) {
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::UInt ||
           t == QMetaType::ULongLong || t == QMetaType::Short || t == QMetaType::Float;
  };
  if (numero(ta) && numero(tb)) return num::Decimal::De(a.toDouble()).Arredonda(6) == num::Decimal::De(b.toDouble()).Arredonda(6);
  if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime || ta == QMetaType::QDate || tb == QMetaType::QDate)
    return a.toDateTime() == b.toDateTime();
  return a.toString().trimmed() == b.toString().trimmed();
}

void EscreveTitulo(db::Connection& c, const db::DataSet& titulo, const QVariantMap& espelho, bool novo) {
  QStringList colunas;
  for (const db::ColumnInfo& col : c.Catalog().Columns(QStringLiteral("TGFFIN"))) colunas << col.name.toUpper();
  QList<QPair<QString, db::BoundValue>> p;
  auto valor = [&titulo](const db::Field& f) { return db::BoundValue{f.Value(), f.DataType()}; };
  if (novo) {
    QStringList nomes;
    for (const QString& col : colunas) {
      const db::Field* f = titulo.FindField(col);
      if (!f || f->IsCalculated() || f->IsNull()) continue;
      nomes << col;
      p << qMakePair(col, valor(*f));
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (") + nomes.join(QLatin1String(", ")) + QStringLiteral(") VALUES (:") +
                  nomes.join(QLatin1String(", :")) + QLatin1Char(')'),
              p);
    return;
  }
  QStringList atribuicoes;
  // Each changed column is written only while it still holds the value
  // this user read: another user's save of the same field refuses this one.
  QStringList comoLido;
  for (const QString& col : colunas) {
    const db::Field* f = titulo.FindField(col);
    if (!f || f->IsCalculated() || Iguais(f->Value(), espelho.value(col))) continue;
    if (f->IsNull()) {
      atribuicoes << col + QStringLiteral(" = NULL");
    } else {
      atribuicoes << col + QStringLiteral(" = :") + col;
      p << qMakePair(col, valor(*f));
    }
    if (col == QLatin1String("DHBAIXA") || f->DataType() == db::FieldType::Blob) continue;
    const QVariant lido = espelho.value(col);
    if (Nulo(lido)) {
      comoLido << col + QStringLiteral(" IS NULL");
    } else {
      comoLido << c.GetDialect().SameValueSql(col, QStringLiteral(":OLD_") + col, f->DataType());
      p << qMakePair(QStringLiteral("OLD_") + col, db::BoundValue{lido, f->DataType()});
    }
  }
  if (atribuicoes.isEmpty()) return;
  // The row is changed only as it was read: an open title still open, a
  // written-off one with the same write-off (another user's write-off or
  // reversal meanwhile refuses the edit).
  const QVariant dhBaixa = espelho.value(QStringLiteral("DHBAIXA"));
  QString onde = QStringLiteral(" WHERE NUFIN = :OLD_NUFIN AND DHBAIXA IS NULL");
  if (!Nulo(dhBaixa)) {
    onde = QStringLiteral(" WHERE NUFIN = :OLD_NUFIN AND DHBAIXA = :OLD_DHBAIXA");
    p << qMakePair(QStringLiteral("OLD_DHBAIXA"), db::BoundValue{dhBaixa, db::FieldType::DateTime});
  }
  p << qMakePair(QStringLiteral("OLD_NUFIN"), db::BoundValue{espelho.value(QStringLiteral("NUFIN"))});
  for (const QString& cond : comoLido) onde += QStringLiteral(" AND ") + cond;
  if (c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET ") + atribuicoes.join(QLatin1String(", ")) + onde, p) == 0)
    throw Exception(QStringLiteral("Não é possível editar pois outro usuário já alterou o registro."));
}

void GravaValorMoeda(db::Connection& c, qint64 nuFin, const QVariant& vlrMoeda) {
  c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRMOEDA = :VLRMOEDA WHERE NUFIN = :NUFIN"),
            {{QStringLiteral("VLRMOEDA"), {vlrMoeda}}, {QStringLiteral("NUFIN"), {nuFin}}});
}

void ConfereAntesDeExcluir(db::Connection& c, qint64 nuFin, const db::DataSet& titulo, const QVariantMap& espelho) {
  db::Query atual(nullptr, &c);
  atual.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN") + c.GetDialect().RowLockSql()};
  atual.ParamByName(QStringLiteral("NUFIN")).SetValue(nuFin);
  atual.Open();
  if (atual.IsEmpty()) throw db::ERecordNotFound(db::MensagemRegistroAlterado());
  if (!atual.FieldByName(QStringLiteral("DHBAIXA")).IsNull())
    throw Exception(QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
  for (int i = 0; i < atual.FieldCount(); ++i) {
    const db::Field& f = atual.Fields(i);
    if (f.DataType() == db::FieldType::Blob || !espelho.contains(f.FieldName())) continue;
    const QVariant lido = espelho.value(f.FieldName());
    const db::Field* tela = titulo.FindField(f.FieldName());
    if (!tela || tela->IsCalculated()) continue;
    if (Nulo(lido) != f.IsNull() || (!f.IsNull() && !Iguais(f.Coerce(lido), f.Value())))
      throw db::ERecordNotFound(db::MensagemRegistroAlterado());
  }
}

void ExcluiTitulo(db::Connection& c, qint64 nuFin, const db::DataSet& titulo, const QVariantMap& espelho,
                  const QStringList& titulosRepasse, qint64 codUsu) {
  db::Transaction tr(c);
  // The title as it stands now, under its row lock: deleted only while it
  // is still open and not written off, and as this user read it (another
  // user's write-off or edit meanwhile refuses the delete).
  ConfereAntesDeExcluir(c, nuFin, titulo, espelho);
  if (!titulosRepasse.isEmpty()) dmTGF().ExcluiTitulosRepasse(nuFin, titulosRepasse);
  const QVariant nuRateio =
      c.SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {nuFin}}});
  if (nuRateio.isValid())
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN IN (SELECT RAP.NUFIN FROM TGFRAP RAP WHERE RAP.NURATEIO = :NURATEIO"
                             " AND RAP.RECDESP = 1)"),
              {{QStringLiteral("NURATEIO"), {nuRateio}}});
  db::Query mdc(nullptr, &c);
  mdc.SQL = {QStringLiteral("SELECT NUDEV, NUFINORIG, NUFINDESP, CODTIPTIT FROM TGFMDC WHERE NUFINREC = :N")};
  mdc.ParamByName(QStringLiteral("N")).SetValue(nuFin);
  mdc.Open();
  if (!mdc.IsEmpty()) {
    const QVariant orig = mdc.FieldByName(QStringLiteral("NUFINORIG")).Value();
    const QVariant desp = mdc.FieldByName(QStringLiteral("NUFINDESP")).Value();
    const QVariant tipTit = mdc.FieldByName(QStringLiteral("CODTIPTIT")).Value();
    c.ExecSQL(QStringLiteral("DELETE FROM TGFMDC WHERE NUFINREC = :N"), {{QStringLiteral("N"), {nuFin}}});
    const QVariant nuBco = c.SelectValue(QStringLiteral("SELECT MBC.NUBCO FROM TGFFIN FIN, TGFMBC MBC WHERE FIN.NUFIN = :D"
                                                        " AND MBC.NUBCO = FIN.NUBCO AND COALESCE(MBC.CONCILIADO, 'N') = 'N'"),
                                         {{QStringLiteral("D"), {desp}}});
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUBCO = NULL WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), {desp}}});
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), {desp}}});
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUDEV = NULL, CODTIPTIT = :CODTIPTIT WHERE NUFIN = :NUFIN"),
              {{QStringLiteral("CODTIPTIT"), {tipTit}}, {QStringLiteral("NUFIN"), {orig}}});
    if (nuBco.isValid())
      c.ExecSQL(QStringLiteral("DELETE FROM TGFMBC WHERE NUBCO = :NUBCO"), {{QStringLiteral("NUBCO"), {nuBco}}});
  }
  c.ExecSQL(QStringLiteral("DELETE FROM TGMTRA WHERE NUFIN = :N"), {{QStringLiteral("N"), {nuFin}}});
  if (nuRateio.isValid())
    c.ExecSQL(QStringLiteral("DELETE FROM TGFRAP WHERE NURATEIO = :R"), {{QStringLiteral("R"), {nuRateio}}});
  if (c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN AND DHBAIXA IS NULL"),
                {{QStringLiteral("NUFIN"), {nuFin}}}) == 0)
    throw db::ERecordNotFound(db::MensagemRegistroAlterado());
  c.ExecSQL(QStringLiteral("UPDATE TGFFIN_EXC SET CODUSU = :CODUSU WHERE NUFIN = :NUFIN"),
            {{QStringLiteral("CODUSU"), {codUsu}}, {QStringLiteral("NUFIN"), {nuFin}}});
  tr.Commit();
}

}  // namespace gravaTitulo
