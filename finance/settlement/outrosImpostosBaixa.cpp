/*
 * Works the tax rows of TGFIMF into the titles of a payment along two paths. One reads the listed
 * titles' rows, signs each by TIPIMP and moves the write-off value of the matching payment row.
 * The other splits a master title's monthly taxes over the payment rows and deletes them from the
 * master; a later call writes the shares and raises VLRDESDOB. Between those two calls the shares
 * live just in the returned vector, so both belong in one transaction of the caller. The spreading
 * of the master's other values is plain arithmetic and touches no table.
 */
#include "finance/settlement/outrosImpostosBaixa.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace outrosImpostosBaixa {

using num::Decimal;

namespace outrosImpostosBaixaLocal {

db::BoundValue Int(qint64 v) { return {v, db::FieldType::Integer}; }
Decimal Dec(const db::Field& f) { return Decimal::De(f.AsFloat()); }

// "NUFIN = :NUFIN" or "NUFIN IN (:T0, :T1, ...)" with its values bound.
QString CondicaoTitulos(qint64 nuFin, const QList<qint64>& titulos, QList<QPair<QString, db::BoundValue>>& p) {
  // An empty list selects the single title; with a list, nuFin is ignored.
  if (titulos.isEmpty()) {
    p << qMakePair(QStringLiteral("NUFIN"), Int(nuFin));
    return QStringLiteral("NUFIN = :NUFIN");
  }
  QStringList marcas;
  // Titles 101 and 102 give "NUFIN IN (:T0, :T1)", with T0 bound to 101 and T1 to 102. The caller
  // must bind p under these same names.
  for (int i = 0; i < titulos.size(); ++i) {
    const QString nome = QStringLiteral("T%1").arg(i);
    marcas << QLatin1Char(':') + nome;
    p << qMakePair(nome, Int(titulos[i]));
  }
  return QStringLiteral("NUFIN IN (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void AplicaImpostos(db::Connection& c, std::vector<TLinha>& linhas, const QList<qint64>& titulos, int sentido) {
  // Without this return an empty list would make CondicaoTitulos fall back to NUFIN = 0.
  if (titulos.isEmpty()) return;
  QList<QPair<QString, db::BoundValue>> p;
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT NUFIN, VALOR, TIPIMP FROM TGFIMF WHERE ") + CondicaoTitulos(0, titulos, p)};
  for (const auto& par : p) q.ParamByName(par.first).SetValue(par.second.value);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const qint64 n = q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    // TIPIMP serves as the sign: a VALOR of 50.00 with TIPIMP -1 gives -50.00, which lowers
    // VlrBaixa by 50.00 when sentido is 1 and raises it by 50.00 when it is -1.
    const Decimal efeito = Dec(q.FieldByName(QStringLiteral("VALOR"))) *
                           Decimal::Inteiro(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger());
    for (TLinha& l : linhas)
      if (l.NuFin == n) {
        l.VlrBaixa += sentido > 0 ? efeito : -efeito;
        // The first row of the title takes the whole tax; going on would count it again when the
        // title stands on several rows.
        break;
      }
  }
}

}  // namespace outrosImpostosBaixaLocal

namespace local = outrosImpostosBaixaLocal;

QList<qint64> MontaListaTitulos(const std::vector<TLinha>& linhas, int recDesp) {
  QList<qint64> r;
  for (const TLinha& l : linhas)
    if (l.RecDesp == recDesp) r << l.NuFin;
  return r;
}

QString TextoLista(const QList<qint64>& titulos) {
  QStringList t;
  for (qint64 n : titulos) t << QString::number(n);
  return t.join(QLatin1Char(','));
}

void AbateOutrosImpostos(db::Connection& c, std::vector<TLinha>& linhas, const QList<qint64>& titulos) {
  local::AplicaImpostos(c, linhas, titulos, 1);
}

void SomaOutrosImpostos(db::Connection& c, std::vector<TLinha>& linhas, const QList<qint64>& titulos) {
  local::AplicaImpostos(c, linhas, titulos, -1);
}

void ExcluiImpostosMensais(db::Connection& c, qint64 nuFin, const QList<qint64>& titulos) {
  QList<QPair<QString, db::BoundValue>> p;
  // Taxes whose TGFIMC row is not marked CALCBASEMENSAL = 'S' stay on the titles.
  const QString onde = local::CondicaoTitulos(nuFin, titulos, p);
  c.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE ") + onde +
                QStringLiteral(" AND CODIMP IN ( SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')"),
            p);
}

std::vector<TRegistroImpostosMensais> RateiaImpostosMensais(db::Connection& c, qint64 nuFinMestre, Decimal vlrBaixaMestre,
                                                            const std::vector<TLinha>& linhas) {
  std::vector<TRegistroImpostosMensais> r;
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP IN ( SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S' )"),
           QStringLiteral("ORDER BY CODIMP")};
  q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFinMestre);
  q.Open();
  // This return comes before the delete: without payment rows to take the shares, the master keeps
  // its taxes.
  if (q.IsEmpty() || linhas.empty()) return r;
  r.reserve(static_cast<size_t>(q.RecordCount()) * linhas.size());
  for (; !q.Eof(); q.Next()) {
    const Decimal base = local::Dec(q.FieldByName(QStringLiteral("BASE")));
    const Decimal valor = local::Dec(q.FieldByName(QStringLiteral("VALOR")));
    Decimal somaBase, somaValor;
    // A VALOR of 10.00 over three rows paying 100.00 each of a master's 300.00 gives 3.33 per row,
    // 9.99 in all.
    for (const TLinha& l : linhas) {
      TRegistroImpostosMensais e;
      e.NuFin = l.NuFin;
      e.CodImp = static_cast<int>(q.FieldByName(QStringLiteral("CODIMP")).AsInteger());
      // A master without a write-off value shares nothing.
      e.Base = l.VlrBaixa.Vezes(base).Dividido(vlrBaixaMestre).Arredonda(2);
      e.Valor = l.VlrBaixa.Vezes(valor).Dividido(vlrBaixaMestre).Arredonda(2);
      e.Aliquota = local::Dec(q.FieldByName(QStringLiteral("ALIQUOTA")));
      e.TipImp = static_cast<int>(q.FieldByName(QStringLiteral("TIPIMP")).AsInteger());
      e.Digitado = q.FieldByName(QStringLiteral("DIGITADO")).AsString();
      somaBase += e.Base;
      somaValor += e.Valor;
      r.push_back(e);
    }
    // The last share takes the missing cent (3.34 in the case of 9.99 against 10.00), so the
    // shares add up to the master's row. With a master value of 0 this step must be skipped, or
    // the last row would receive the whole tax.
    if (!vlrBaixaMestre.Zero()) {
      r.back().Base += base - somaBase;
      r.back().Valor += valor - somaValor;
    }
  }
  // The delete waits until the query has been read to its end, because the shares are built from
  // these rows. Leaving them would keep the taxes on the master as well as on the payment titles.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP IN ( SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S' )"),
            {{QStringLiteral("NUFIN"), local::Int(nuFinMestre)}});
  return r;
}

void InsereOutroImposto(db::Connection& c, qint64 nuFin, int codImp, const QString& digitado, Decimal aliquota,
                        Decimal valor, Decimal base, int tipImp) {
  // BASE and VALOR are rounded to 4 places as they are bound; ALIQUOTA is stored as received.
  c.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN ,CODIMP ,BASE ,VALOR ,ALIQUOTA ,TIPIMP ,DIGITADO)"
                           " VALUES ( :NUFIN , :CODIMP , :BASE , :VALOR , :ALIQUOTA , :TIPIMP , :DIGITADO)"),
            {{QStringLiteral("NUFIN"), local::Int(nuFin)},
             {QStringLiteral("CODIMP"), local::Int(codImp)},
             {QStringLiteral("BASE"), {base.ArredondaLonge(4).Valor(), db::FieldType::Float}},
             {QStringLiteral("VALOR"), {valor.ArredondaLonge(4).Valor(), db::FieldType::Float}},
             {QStringLiteral("ALIQUOTA"), {aliquota.Valor(), db::FieldType::Float}},
             {QStringLiteral("TIPIMP"), local::Int(tipImp)},
             {QStringLiteral("DIGITADO"), {digitado, db::FieldType::String}}});
}

void GravaImpostosMensais(db::Connection& c, const std::vector<TRegistroImpostosMensais>& registros,
                          const QList<qint64>& titulos) {
  // A share that rounds to 0 at 4 places gets no row, even when its Base is not 0.
  for (const TRegistroImpostosMensais& e : registros)
    if (!e.Valor.ArredondaLonge(4).Zero())
      InsereOutroImposto(c, e.NuFin, e.CodImp, e.Digitado, e.Aliquota, e.Valor, e.Base, e.TipImp);
  // Each title must stand once in the list: a repeated one would have its shares added to
  // VLRDESDOB again.
  for (qint64 n : titulos) {
    Decimal impostos;
    for (const TRegistroImpostosMensais& e : registros)
      if (e.NuFin == n) impostos += e.Valor;
    if (impostos.ArredondaLonge(4).Zero()) continue;
    // The new value builds on the one stored now: 500.00 with shares of 3.33 and 1.67 becomes
    // 505.00. Running this twice for the same shares would add them twice.
    const Decimal atual = Decimal::De(
        c.SelectValue(QStringLiteral("SELECT VLRDESDOB FROM TGFFIN WHERE NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), local::Int(n)}})
            .toDouble());
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET VLRDESDOB = :VLRDESDOB WHERE NUFIN = :NUFIN"),
              {{QStringLiteral("VLRDESDOB"), {(atual + impostos).ArredondaLonge(4).Valor(), db::FieldType::Float}},
               {QStringLiteral("NUFIN"), local::Int(n)}});
  }
}

// These names are the keys of the master's map and of each row's map; a column the master's map
// lacks is spread as 0.
const char* const kColunasRateio[9] = {"VLRJURO",   "VLRMULTA", "VLRDESC", "DESPCART", "CARTAODESC",
                                       "VLRVENDOR", "VLRIRF",   "VLRISS",  "VLRINSS"};

// Handles each column on its own. A total of 10.00 over rows of 100.00, 200.00 and 300.00, with a
// master of 600.00, gives 1.67, 3.33 and 5.00. The result has one map per row, in the order of
// vlrDesdobLinhas, and is empty without rows.
std::vector<QMap<QString, Decimal>> DistribuiValoresMestre(const QMap<QString, Decimal>& mestre, Decimal vlrDesdobMestre,
                                                           const std::vector<Decimal>& vlrDesdobLinhas) {
  std::vector<QMap<QString, Decimal>> r(vlrDesdobLinhas.size());
  for (const char* col : kColunasRateio) {
    const QString nome = QLatin1String(col);
    const Decimal total = mestre.value(nome);
    Decimal soma;
    for (size_t i = 0; i < vlrDesdobLinhas.size(); ++i) {
      // The last row is not computed by proportion but takes the rest, so the column adds up to
      // the master's total; a single row takes it whole.
      if (i + 1 == vlrDesdobLinhas.size()) {
        r[i][nome] = total - soma;
        break;
      }
      // A master value of 0 cannot be divided by: the earlier rows get 0 and the last one the full
      // total.
      const Decimal f = vlrDesdobMestre.Zero() ? Decimal()
                                               : vlrDesdobLinhas[i].Vezes(total).Dividido(vlrDesdobMestre).Arredonda(2);
      r[i][nome] = f;
      soma += f;
    }
  }
  return r;
}

}  // namespace outrosImpostosBaixa
