/*
 * Checks and stores the split of a payable into receivables for several partners, tied together by
 * TGFRAP rows that share one NURATEIO, with RECDESP -1 for the payable and 1 for the receivables.
 * Confirma drives the work: it locks the payable, checks the list, deletes, updates and inserts in
 * that order, then sums the group as stored before committing. The smaller functions are its
 * checks and steps, and can also be called alone. Updates and deletions carry the partner and
 * value as read in their WHERE clause, so a row count of zero signals a conflict.
 */
#include "finance/titles/rateioParceiros.h"

#include <QVariantMap>

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

using num::Decimal;

namespace rateioParceiros {

void ConfereReceita(db::Connection& c, const TReceita& r) {
  if (r.CodParc == 0) throw Exception(QStringLiteral("Parceiro deve ser diferente de zero."));
  const QVariant ativo =
      c.SelectValue(QStringLiteral("SELECT ATIVO FROM TGFPAR WHERE CODPARC = :P"), {{QStringLiteral("P"), {r.CodParc}}});
  // A partner with no row yields no "S" either, so it is refused with the same message as an
  // inactive one.
  if (ativo.toString().trimmed() != QLatin1String("S")) throw Exception(QStringLiteral("Parceiro inativo."));
  if (r.Valor <= Decimal()) throw Exception(QStringLiteral("Valor do desdobramento deve ser maior que zero."));
}

void ConfereTotais(Decimal despesa, Decimal receitas) {
  // Both sides are rounded to cents first: 100.004 against 100.00 passes, 100.00 against 99.99 is
  // refused.
  if (despesa.Arredonda(2) != receitas.Arredonda(2))
    throw Exception(QStringLiteral("Diferença nos valores:\rTotal de Despesas = %1\rTotal de Receitas = %2")
                        .arg(despesa.TextoRegional(2, false), receitas.TextoRegional(2, false)));
}

qint64 GravaRateioParceiro(db::Connection& c, qint64 nuFin, int recDesp, qint64 nuRateio) {
  if (nuRateio == 0) {
    nuRateio = DmTSI().PegaCodigo(QStringLiteral("TGFRAP"), QStringLiteral("NURATEIO"), 1, 0);
    // The counter reports failure as -1, which must not be stored as a group number.
    if (nuRateio == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
  }
  c.ExecSQL(QStringLiteral("INSERT INTO TGFRAP (NURATEIO, NUFIN, RECDESP, TIPO) VALUES (:R, :N, :D, 'R')"),
            {{QStringLiteral("R"), {nuRateio}}, {QStringLiteral("N"), {nuFin}}, {QStringLiteral("D"), {static_cast<qint64>(recDesp)}}});
  return nuRateio;
}

QVariant VersaoTopFinanceira(db::Connection& c, qint64 codTipOper, const QDateTime& referencia) {
  // With versions dated 1 January and 1 March, a reference of 15 February picks the January one;
  // without a reference the March one is taken.
  const QVariant dh =
      referencia.isValid()
          ? c.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER <= :R"),
                          {{QStringLiteral("T"), {codTipOper}}, {QStringLiteral("R"), {referencia, db::FieldType::DateTime}}})
          : c.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :T"), {{QStringLiteral("T"), {codTipOper}}});
  // MAX over no rows gives a null rather than no row, hence the test for both.
  if (!dh.isValid() || dh.isNull()) throw Exception(QStringLiteral("TOP não encontrada."));
  const QString tipMov = c.SelectValue(QStringLiteral("SELECT TIPMOV FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER = :D"),
                                       {{QStringLiteral("T"), {codTipOper}}, {QStringLiteral("D"), {dh}}})
                             .toString()
                             .trimmed();
  if (tipMov != QLatin1String("I")) throw Exception(QStringLiteral("TOP não é do tipo \"Financeiro\"."));
  return dh;
}

qint64 DespesaDoRateio(db::Connection& c, qint64 nuFinReceita) {
  // Joins the table to itself: R finds the receivable's group and D the payable in that group. No
  // match converts to 0.
  return c.SelectValue(QStringLiteral("SELECT D.NUFIN FROM TGFRAP R, TGFRAP D WHERE R.NUFIN = :N AND D.NURATEIO = R.NURATEIO"
                                      " AND D.RECDESP = -1"),
                       {{QStringLiteral("N"), {nuFinReceita}}})
      .toLongLong();
}

namespace {

const QString& OutroUsuario() {
  static const QString m = QStringLiteral("Não é possível editar pois outro usuário já alterou o registro.");
  return m;
}

// The receivable as it was read: open, with the same partner and value.
QString ComoLida() {
  // Test and write happen in one statement, so nothing can change the row between them. A
  // written-off title matches no row.
  return QStringLiteral(" WHERE NUFIN = :N AND DHBAIXA IS NULL AND CODPARC = :OP AND VLRDESDOB = :OV");
}

QList<QPair<QString, db::BoundValue>> ParametrosLida(const TReceita& r) {
  // The names must match those in ComoLida. OP and OV hold the old partner and value, leaving P
  // and V free for the new ones in the same UPDATE.
  return {{QStringLiteral("N"), {r.NuFin}},
          {QStringLiteral("OP"), {r.CodParcLido}},
          {QStringLiteral("OV"), {r.ValorLido.Valor(), db::FieldType::Float}}};
}

}  // namespace

qint64 Confirma(db::Connection& c, qint64 nuFinDespesa, const QList<TReceita>& receitas, const TParametros& p,
                const QList<TReceita>& excluidas) {
  TDmTSI& dm = DmTSI();
  db::Transaction tr(c);
  // The payable's row stays locked to the end: two confirmations of one
  // group run one after the other.
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :N") + c.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("N")).SetValue(nuFinDespesa);
  q.Open();
  if (q.IsEmpty()) throw Exception(QStringLiteral("Não foi encontrado um título de Despesa, para esta Receita!"));
  QVariantMap despesa;
  QList<QPair<QString, db::FieldType>> colunas;
  for (int k = 0; k < q.FieldCount(); ++k) {
    despesa[q.Fields(k).FieldName().toUpper()] = q.Fields(k).Value();
    colunas << qMakePair(q.Fields(k).FieldName().toUpper(), q.Fields(k).DataType());
  }
  q.Close();
  // The total is measured against the payable's value as locked, not against one supplied by the
  // caller.
  const Decimal valorDespesa = Decimal::De(despesa.value(QStringLiteral("VLRDESDOB")).toDouble());
  Decimal total;
  for (const TReceita& r : receitas) {
    // Unchanged shares skip the partner and value checks but still count in the total: a payable
    // of 100 split as 33.33, 33.33 and 33.34 passes even if only the last one is new.
    if (r.Alterada()) ConfereReceita(c, r);
    total += r.Valor;
  }
  ConfereTotais(valorDespesa, total);
  // Taken once, so every row written by this confirmation carries the same stamp.
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  const qint64 codUsu = dm.CodUsuLogado;
  // Deleted shares.
  for (const TReceita& r : excluidas) {
    // A share that was never stored has nothing to delete.
    if (r.NuFin == 0) continue;
    if (c.ExecSQL(QStringLiteral("DELETE FROM TGFFIN") + ComoLida(), ParametrosLida(r)) == 0) {
      // No row matched, so the title is looked up again just to choose the message: written off,
      // or changed or removed by another user.
      const QVariant dh = c.SelectValue(QStringLiteral("SELECT DHBAIXA FROM TGFFIN WHERE NUFIN = :N"), {{QStringLiteral("N"), {r.NuFin}}});
      if (dh.isValid() && !dh.isNull()) throw Exception(QStringLiteral("Este lançamento já foi baixado.\rNão pode ser excluído."));
      throw Exception(OutroUsuario());
    }
    // The group row goes too, otherwise the group would keep pointing at a title that no longer
    // exists.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {r.NuFin}}});
    c.ExecSQL(QStringLiteral("UPDATE TGFFIN_EXC SET CODUSU = :U WHERE NUFIN = :N"),
              {{QStringLiteral("U"), {codUsu}}, {QStringLiteral("N"), {r.NuFin}}});
  }
  // Changed shares: only their partner and value, and only as they were read.
  for (const TReceita& r : receitas) {
    // New shares are inserted further down, and unchanged ones keep their stored row and stamp.
    if (r.NuFin == 0 || !r.Alterada()) continue;
    auto params = ParametrosLida(r);
    params << qMakePair(QStringLiteral("P"), db::BoundValue{r.CodParc})
           << qMakePair(QStringLiteral("V"), db::BoundValue{r.Valor.Valor(), db::FieldType::Float})
           << qMakePair(QStringLiteral("DT"), db::BoundValue{agora, db::FieldType::DateTime})
           << qMakePair(QStringLiteral("U"), db::BoundValue{codUsu});
    if (c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODPARC = :P, VLRDESDOB = :V, DTALTER = :DT, CODUSU = :U") + ComoLida(),
                  params) == 0)
      throw Exception(OutroUsuario());
  }
  QVariant grupo =
      c.SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {nuFinDespesa}}});
  qint64 nuRateio = grupo.isValid() ? grupo.toLongLong() : 0;
  // The payable's group row comes first because each receivable needs its number. An existing
  // group is reused, so confirming again adds to it.
  if (nuRateio == 0 && !receitas.isEmpty()) nuRateio = GravaRateioParceiro(c, nuFinDespesa, -1, 0);
  QVariant dhTop;
  // Resolved once before the loop, so all the copies share one version; an operation type that is
  // missing or not financial refuses the whole confirmation.
  if (p.CodTipOper != 0) dhTop = VersaoTopFinanceira(c, p.CodTipOper);
  for (const TReceita& r : receitas) {
    if (r.NuFin != 0) {
      // A share of the list without its group row gets one.
      if (!c.SelectValue(QStringLiteral("SELECT NURATEIO FROM TGFRAP WHERE NUFIN = :N"), {{QStringLiteral("N"), {r.NuFin}}})
               .isValid())
        GravaRateioParceiro(c, r.NuFin, 1, nuRateio);
      continue;
    }
    // Typed columns replace the payable's copy entirely; the two are not merged. Keys have to be
    // upper case to match the column list used for the INSERT.
    QVariantMap linha = r.Colunas.isEmpty() ? despesa : r.Colunas;
    const qint64 novo = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
    if (novo == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
    linha[QStringLiteral("NUFIN")] = novo;
    linha[QStringLiteral("RECDESP")] = 1;
    linha[QStringLiteral("CODPARC")] = r.CodParc;
    linha[QStringLiteral("VLRDESDOB")] = r.Valor.Valor();
    linha[QStringLiteral("TIPMARCCHEQ")] = QStringLiteral("I");
    linha[QStringLiteral("DTALTER")] = agora;
    linha[QStringLiteral("CODUSU")] = codUsu;
    // A new receivable is open, whatever the payable it copies.
    for (const char* baixa : {"DHBAIXA", "VLRBAIXA", "NUBCO", "CODUSUBAIXA", "CODEMPBAIXA", "CODTIPOPERBAIXA", "DHTIPOPERBAIXA",
                              "VLRMOEDABAIXA", "DTCONTABBAIXA", "NURENEG"})
      linha.remove(QLatin1String(baixa));
    // The window's parameters apply only to copies of the payable; a receivable typed in the
    // window keeps its own operation type, title type and due date.
    if (r.Colunas.isEmpty()) {
      if (p.CodTipOper != 0) {
        linha[QStringLiteral("CODTIPOPER")] = p.CodTipOper;
        linha[QStringLiteral("DHTIPOPER")] = dhTop;
      }
      if (p.CodTipTit != 0) linha[QStringLiteral("CODTIPTIT")] = p.CodTipTit;
      if (p.DtVenc.isValid()) linha[QStringLiteral("DTVENC")] = p.DtVenc.startOfDay();
    }
    QStringList nomes, marcas;
    QList<QPair<QString, db::BoundValue>> params;
    // Walking the table's columns instead of the map drops any key the table lacks and gives each
    // value its column's type.
    for (const auto& [nome, tipo] : colunas) {
      const QVariant v = linha.value(nome);
      if (!v.isValid() || v.isNull()) continue;
      nomes << nome;
      marcas << QLatin1Char(':') + nome;
      params << qMakePair(nome, db::BoundValue{v, tipo});
    }
    c.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (") + nomes.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marcas.join(QStringLiteral(", ")) + QStringLiteral(")"),
              params);
    GravaRateioParceiro(c, novo, 1, nuRateio);
  }
  // The group as stored (other users' shares included) must add up.
  if (nuRateio != 0) {
    // The earlier total covered only the caller's list. If that list adds up to 100 but another
    // user has stored a further share of 20 in the group, this sum is 120 and the confirmation is
    // refused.
    const Decimal gravado = Decimal::De(
        c.SelectValue(QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB), 0) FROM TGFRAP RAP, TGFFIN FIN WHERE RAP.NURATEIO = :R"
                                     " AND RAP.RECDESP = 1 AND FIN.NUFIN = RAP.NUFIN"),
                      {{QStringLiteral("R"), {nuRateio}}})
            .toDouble());
    ConfereTotais(valorDespesa, gravado);
  }
  // Any exception raised above leaves before this point, so the deletions, changes and inserts
  // stand or fall together.
  tr.Commit();
  return nuRateio;
}

}  // namespace rateioParceiros
