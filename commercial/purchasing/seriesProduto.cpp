/*
 * Stores the serial numbers of one note item as table rows, one per unit, and holds them against
 * the serial stock. Define must run first: the item, rights, whole quantity and transfer flag it
 * leaves in the object steer the other methods, and DefineModos switches whole groups of checks on
 * or off. Inclui and Exclui work on one serial, while GravaDatas and ExcluiTodas repeat the same
 * steps for a list inside one transaction. ChecaOK compares the final count with the quantity. The
 * free functions at the end only build lists of dates or serial texts; nothing is stored until
 * those are posted.
 */
#include "commercial/purchasing/seriesProduto.h"

#include <cmath>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"

namespace seriesProduto {

namespace {
namespace seriesProduto {

using Params = QList<QPair<QString, db::BoundValue>>;

// Pads but does not cut: 7 with 4 digits gives "0007", while 12345 with 4 digits stays "12345".
QString NumeroComZeros(qint64 n, int digitos) { return QString::number(n).rightJustified(digitos, QLatin1Char('0')); }

}  // namespace seriesProduto
}  // namespace

// A table name cannot be a bound parameter, so it is joined into the SQL text of the methods
// below; that is why any name but these two, compared with case, is refused here. The connection
// is kept by reference and must outlive the object.
TSeries::TSeries(db::Connection& c, const QString& tabela, int codUsu, bool copiarSeries)
    : c_(c), tabela_(tabela), codUsu_(codUsu), copiarSeries_(copiarSeries) {
  // Only the two serial tables ever reach the statements.
  if (tabela_ != QLatin1String("TGFSER") && tabela_ != QLatin1String("TCESER"))
    throw Exception(QStringLiteral("Tabela de séries inválida: ") + tabela_);
}

// Replaces the state of the previous item, but leaves the smart-card and date modes as they were.
// A caller moving to an item with other modes has to call DefineModos as well.
void TSeries::Define(const TItemSerie& item, TDateTime agora) {
  item_ = item;
  agora_ = agora;
  // Taken before COPIARSERIES zeroes the locations in item_ further down; PreparaSeriesEstoque
  // still needs the real ones.
  locOrigPassado_ = item.CodLocalOrig;
  locDestPassado_ = item.CodLocalDest;
  // A note that is not confirmed allows everything.
  const bool aberta = item.StatusNota.trimmed() != QLatin1String("L");
  // Any status other than "L" counts as open, an empty one included.
  incluir_ = item.PodeIncluir || aberta;
  alterar_ = item.PodeAlterar || aberta;
  excluir_ = item.PodeExcluir || aberta;
  // The fraction is dropped, since a row stands for a whole unit: 2.9 allows 2 serials, and 0.5
  // allows none.
  quantidade_ = static_cast<int>(std::trunc(item.Quantidade));
  if (copiarSeries_) item_.CodLocalOrig = item_.CodLocalDest = 0;
  transferencia_ = item.TipMov.trimmed() == QLatin1String("T");
}

// Leaves the query closed with its parameters set; the caller opens it. A serial that entered (+1)
// and left (-1) sums to 0 and is not offered.
void TSeries::PreparaSeriesEstoque(db::Query& q) const {
  const bool entradaTransf = transferencia_ && item_.AtualEstoque == 1;
  q.Close();
  // The card of a serial is that of its rows (an exit row may lack it).
  q.SQL = {QStringLiteral("SELECT SERIE, MAX(SMARTCARD) AS SMARTCARD FROM VGFSER"),
           QStringLiteral("WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL"),
           QStringLiteral("GROUP BY SERIE HAVING SUM(ATUALESTOQUE) >= 1"), QStringLiteral("ORDER BY SERIE")};
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(item_.CodProd);
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(entradaTransf ? item_.CodEmpNegoc : item_.CodEmp);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetValue(entradaTransf ? locDestPassado_ : locOrigPassado_);
}

// Mirror rows of a transfer sit at the negated sequence, so they do not appear here.
QStringList TSeries::Series() const {
  db::Query q(nullptr, &c_);
  q.SQL = {QStringLiteral("SELECT SERIE FROM ") + tabela_ +
           QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA ORDER BY SERIE")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(item_.NuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(item_.Sequencia);
  q.Open();
  QStringList r;
  for (q.First(); !q.Eof(); q.Next()) r << q.Fields(0).AsString();
  return r;
}

// Counts the item's own rows without the mirrors: a transfer of 3 units has 6 rows but counts 3,
// which is what has to be compared with the quantity.
int TSeries::Contagem() const {
  return c_.SelectValue(QStringLiteral("SELECT COUNT(1) FROM ") + tabela_ +
                            QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("NUNOTA"), {item_.NuNota}}, {QStringLiteral("SEQUENCIA"), {item_.Sequencia}}})
      .toInt();
}

// The count is tested before the rights, so a complete item reports its quantity even to a user
// without rights. With quantity 3, the third serial passes (2 stored) and the fourth is refused.
// Either the insert or the change right is enough.
void TSeries::ChecaInclusao() const {
  if (qtdDatas_ != 0) return;
  if (Contagem() >= quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
  if (!incluir_ && !alterar_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
}

// Only whether qtdDatas is zero matters in this class; the number of dates required by GravaDatas
// comes from the item's quantity.
void TSeries::DefineModos(bool smartCard, int qtdDatas) {
  smartCard_ = smartCard;
  qtdDatas_ = qtdDatas;
}

// Outside the date mode both paths throw; the count only decides which message the user sees.
void TSeries::ChecaAlteracao() const {
  if (qtdDatas_ != 0) return;
  if (Contagem() >= quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
  throw Exception(QStringLiteral("Alteração proibida pelo controle de acesso."));
}

// Call it inside a transaction and before the stock is read. Outside one, the lock would not last
// until the write that depends on the check.
void TSeries::TravaEstoque(int codEmp) const {
  // The stock rows of the product at the company, held until the
  // transaction ends (SQLite's write transaction already keeps others out).
  db::Query q(nullptr, &c_);
  q.SQL = {QStringLiteral("SELECT CODPROD FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD") +
           c_.GetDialect().RowLockSql()};
  q.ParamByName(QStringLiteral("CODEMP")).SetValue(codEmp);
  q.ParamByName(QStringLiteral("CODPROD")).SetValue(item_.CodProd);
  q.Open();
  // The rows themselves are not used. Closing the cursor does not release the locks, which belong
  // to the transaction.
  q.Close();
}

// Two sums give two different refusals. A serial with 1 at location 10 and nothing at location 20
// passes the company test, then fails for location 20. A serial without rows sums to 0 through
// COALESCE and fails the first test.
void TSeries::ValidaEstoqueSerie(int codEmp, int codLocal, const QString& serie) const {
  if (qtdDatas_ != 0) return;
  const QString base = QStringLiteral("SELECT COALESCE(SUM(ATUALESTOQUE), 0) FROM VGFSER"
                                      " WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD AND SERIE = :SERIE");
  seriesProduto::Params p{{QStringLiteral("CODEMP"), {codEmp}},
                          {QStringLiteral("CODPROD"), {item_.CodProd}},
                          {QStringLiteral("SERIE"), {serie}}};
  if (c_.SelectValue(base, p).toLongLong() < 1)
    throw Exception(QStringLiteral("Não existe esta série no estoque por Empresa."));
  // With COPIARSERIES, Define has set the item's locations to 0, so a location test would look in
  // the wrong place.
  if (copiarSeries_) return;
  p.append({QStringLiteral("CODLOCAL"), {codLocal}});
  if (c_.SelectValue(base + QStringLiteral(" AND CODLOCAL = :CODLOCAL"), p).toLongLong() < 1)
    throw Exception(QStringLiteral("Não existe esta série no estoque por Empresa/Local."));
}

// The serial and the card are trimmed before use, so the checks and the stored row see the same
// text. A refusal inside the transaction block throws, and then neither the row nor its mirror
// remains.
void TSeries::Inclui(const QString& serieDigitada, const QString& smartCard, const QDate& dtVeicula) {
  const QString serie = serieDigitada.trimmed();
  if (serie.isEmpty()) throw Exception(QStringLiteral("Informe a série."));
  // Refuses the plain cases before a transaction is opened. The result may be out of date by the
  // time of the write, hence the second count below.
  ChecaInclusao();
  const QString cartao = smartCard.trimmed();
  c_.InOwnTransaction([&] {
    // Where the serial must be: a transfer in at the receiving side, any
    // exit where it leaves; an entry is not checked.
    if (transferencia_ && item_.AtualEstoque == 1) {
      // The company locked must be the one checked next, otherwise another session could take the
      // serial between the check and the insert.
      TravaEstoque(item_.CodEmpNegoc);
      ValidaEstoqueSerie(item_.CodEmpNegoc, item_.CodLocalDest, serie);
    } else if (item_.AtualEstoque == -1) {
      TravaEstoque(item_.CodEmp);
      ValidaEstoqueSerie(item_.CodEmp, item_.CodLocalOrig, serie);
    }
    if (smartCard_) {
      if (cartao.isEmpty()) throw Exception(QStringLiteral("Informe o Nro. do SmartCard."));
      // Only a different serial is an obstacle; the same serial may repeat its card, as when it
      // enters on one note and leaves on another.
      if (SmartCardEmOutraSerie(serie, cartao))
        throw Exception(QStringLiteral("Este SmartCart já está cadastrado para outra Série e não poderá ser usado."));
    }
    // The item's count again, inside the transaction.
    if (qtdDatas_ == 0 && Contagem() >= quantidade_)
      throw Exception(QStringLiteral("Deve(m) ser informada(s) somente %1 série(s).").arg(quantidade_));
    const QString insere =
        QStringLiteral("INSERT INTO ") + tabela_ +
        QStringLiteral(" (NUNOTA, SEQUENCIA, SERIE, CODPROD, ATUALESTOQUE, CODUSU, DTALTER, SMARTCARD, DTVEICULA)"
                       " VALUES (:NUNOTA, :SEQUENCIA, :SERIE, :CODPROD, :ATUALESTOQUE, :CODUSU, :DTALTER, :SMARTCARD,"
                       " :DTVEICULA)");
    // Builds the parameters for both the item's row and its mirror, which differ only in sequence
    // and stock effect. A blank card or an invalid date is written as NULL, and DatasGravadas
    // relies on that to leave out rows without a date.
    auto linha = [&](int sequencia, int atualEstoque) {
      return seriesProduto::Params{{QStringLiteral("NUNOTA"), {item_.NuNota}},
                                   {QStringLiteral("SEQUENCIA"), {sequencia}},
                                   {QStringLiteral("SERIE"), {serie}},
                                   {QStringLiteral("CODPROD"), {item_.CodProd}},
                                   {QStringLiteral("ATUALESTOQUE"), {atualEstoque}},
                                   {QStringLiteral("CODUSU"), {codUsu_}},
                                   {QStringLiteral("DTALTER"), {os::ToQDateTime(agora_), db::FieldType::DateTime}},
                                   {QStringLiteral("SMARTCARD"), {cartao.isEmpty() ? QVariant() : QVariant(cartao),
                                                                  db::FieldType::String}},
                                   {QStringLiteral("DTVEICULA"), {dtVeicula.isValid() ? QVariant(QDateTime(dtVeicula, QTime(0, 0)))
                                                                                      : QVariant(),
                                                                  db::FieldType::Date}}};
    };
    c_.ExecSQL(insere, linha(item_.Sequencia, item_.AtualEstoque));
    if (transferencia_) {
      // The mirror carries the opposite effect: an exit at sequence 3 with -1 gets a row at
      // sequence -3 with +1. It is looked up first so that one already there is not written twice.
      const bool espelho = c_.SelectValue(QStringLiteral("SELECT COUNT(1) FROM ") + tabela_ +
                                              QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                                             " AND SERIE = :SERIE"),
                                          {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                                           {QStringLiteral("SEQUENCIA"), {-item_.Sequencia}},
                                           {QStringLiteral("SERIE"), {serie}}})
                                   .toInt() > 0;
      if (!espelho) c_.ExecSQL(insere, linha(-item_.Sequencia, -item_.AtualEstoque));
    }
  });
}

// The slash in the key keeps company 1 with product 23 apart from company 12 with product 3. The
// entries are read from TGFSER even when the object works on TCESER. A serial with several entries
// keeps the card of the last row read.
QString TSeries::CartaoEmEstoque(const QString& serie) {
  // The entries of the product at the item's company, row by row.
  const QString chave = QStringLiteral("%1/%2").arg(item_.CodEmp).arg(item_.CodProd);
  if (chave != chaveCartoes_) {
    cartoes_.clear();
    db::Query q(nullptr, &c_);
    q.SQL = {QStringLiteral("SELECT SER.SERIE, SER.SMARTCARD FROM TGFSER SER"),
             QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = SER.NUNOTA AND ITE.SEQUENCIA = SER.SEQUENCIA"),
             QStringLiteral("WHERE ITE.CODEMP = :CODEMP AND COALESCE(SER.CODPROD, ITE.CODPROD) = :CODPROD"),
             QStringLiteral("  AND SER.ATUALESTOQUE > 0")};
    q.ParamByName(QStringLiteral("CODEMP")).SetValue(item_.CodEmp);
    q.ParamByName(QStringLiteral("CODPROD")).SetValue(item_.CodProd);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) cartoes_.insert(q.Fields(0).AsString(), q.Fields(1).AsString());
    chaveCartoes_ = chave;
  }
  return cartoes_.value(serie);
}

bool TSeries::SmartCardEmOutraSerie(const QString& serie, const QString& smartCard) const {
  return c_.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TGFSER WHERE SERIE <> :SERIE AND SMARTCARD = :SMARTCARD"),
                        {{QStringLiteral("SERIE"), {serie}}, {QStringLiteral("SMARTCARD"), {smartCard}}})
             .toLongLong() > 0;
}

// Rows without a date are skipped, so the list can be shorter than Contagem.
QList<QDate> TSeries::DatasGravadas() const {
  db::Query q(nullptr, &c_);
  q.SQL = {QStringLiteral("SELECT DTVEICULA FROM ") + tabela_ +
           QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND DTVEICULA IS NOT NULL ORDER BY DTVEICULA")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetValue(item_.NuNota);
  q.ParamByName(QStringLiteral("SEQUENCIA")).SetValue(item_.Sequencia);
  q.Open();
  QList<QDate> r;
  for (q.First(); !q.Eof(); q.Next()) r << os::ToQDateTime(q.Fields(0).AsDateTime()).date();
  return r;
}

void TSeries::GravaDatas(const QList<QDate>& datas) {
  if (datas.size() != quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) %1 Data(s) de Veiculação(ões).").arg(quantidade_));
  // Tested here because in the date mode ChecaInclusao returns before it reaches the rights.
  if (!incluir_ && !alterar_) throw Exception(QStringLiteral("Inclusão proibida pelo controle de acesso."));
  // The stored rows go only with the new ones written.
  c_.InOwnTransaction([&] {
    // The old rows must go first: outside the date mode Inclui counts the stored rows and would
    // refuse the new ones as exceeding the quantity.
    c_.ExecSQL(QStringLiteral("DELETE FROM ") + tabela_ +
                   QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"
                                  " AND ATUALESTOQUE = :ATUALESTOQUE"),
               {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                {QStringLiteral("SEQUENCIA"), {item_.Sequencia}},
                {QStringLiteral("CODPROD"), {item_.CodProd}},
                {QStringLiteral("ATUALESTOQUE"), {item_.AtualEstoque}}});
    for (const QDate& d : datas) {
      // The date itself, as text, is the serial: 5 March 2024 is stored as "05/03/2024". With
      // smart cards on, a date for which no card is found makes Inclui throw, and the deletion
      // above is undone too.
      const QString serie = d.toString(QStringLiteral("dd/MM/yyyy"));
      Inclui(serie, smartCard_ ? CartaoEmEstoque(serie) : QString(), d);
    }
  });
}

// The change right alone is enough to delete, as it is to insert.
void TSeries::ChecaExclusao() const {
  if (!alterar_ && !excluir_) throw Exception(QStringLiteral("Exclusão proibida pelo controle de acesso."));
}

// Deleting a row takes back the stock it brought, so a serial that has since moved on must block
// it: an entry of +1 followed by an exit of -1 sums to 0 and is refused. For the outgoing side of
// a transfer, the place to look is the receiving company and destination. Rows that brought
// nothing in are not checked.
void TSeries::ChecaEstoqueExclusao(const QString& serie) const {
  // What the row brought in must still be there.
  if (transferencia_ && item_.AtualEstoque == -1) {
    TravaEstoque(item_.CodEmpNegoc);
    ValidaEstoqueSerie(item_.CodEmpNegoc, item_.CodLocalDest, serie);
  } else if (item_.AtualEstoque == 1) {
    TravaEstoque(item_.CodEmp);
    ValidaEstoqueSerie(item_.CodEmp, item_.CodLocalOrig, serie);
  }
}

// Makes no check of its own. Callers run it inside a transaction, so that a row and its mirror
// disappear together.
void TSeries::ApagaLinha(const QString& serie) {
  const QString apaga = QStringLiteral("DELETE FROM ") + tabela_ +
                        QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND SERIE = :SERIE");
  c_.ExecSQL(apaga, {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                     {QStringLiteral("SEQUENCIA"), {item_.Sequencia}},
                     {QStringLiteral("SERIE"), {serie}}});
  if (transferencia_)
    c_.ExecSQL(apaga, {{QStringLiteral("NUNOTA"), {item_.NuNota}},
                       {QStringLiteral("SEQUENCIA"), {-item_.Sequencia}},
                       {QStringLiteral("SERIE"), {serie}}});
}

void TSeries::Exclui(const QString& serie) {
  ChecaExclusao();
  c_.InOwnTransaction([&] {
    // The stock has to be read while the row still counts in it, so the check comes before the
    // deletion.
    ChecaEstoqueExclusao(serie);
    ApagaLinha(serie);
  });
}

void TSeries::ExcluiTodas() {
  ChecaExclusao();
  c_.InOwnTransaction([&] {
    // Series returns a finished list, not an open cursor, so deleting rows inside the loop does
    // not disturb it.
    for (const QString& serie : Series()) {
      ChecaEstoqueExclusao(serie);
      ApagaLinha(serie);
    }
  });
}

// The count must match exactly, where ChecaInclusao only sets an upper limit, and this holds in
// the date mode too. An item whose whole quantity is 0 passes only without serials.
void TSeries::ChecaOK(bool emEdicao) const {
  if (emEdicao) throw Exception(QStringLiteral("Confirme ou cancele as informações primeiro."));
  if (Contagem() != quantidade_)
    throw Exception(QStringLiteral("Deve(m) ser informada(s) %1 série(s).").arg(quantidade_));
}

// The start date itself can be chosen. With Monday to Friday as working days, 3 dates from a
// Friday give Friday, Monday and Tuesday. A quantity of zero or less returns an empty list.
QList<QDate> DatasVeiculacao(const std::function<bool(const QDate&)>& util, const QDate& inicio, int quantidade) {
  QList<QDate> r;
  QDate d = inicio;
  for (int dias = 0; r.size() < quantidade; ++dias, d = d.addDays(1)) {
    // Reached only while dates are still lacking, so a list completed on the 366th day tested is
    // accepted. Without this limit, a calendar with no working days would loop forever.
    if (dias >= 366) throw Exception(QStringLiteral("Não há dias úteis suficientes."));
    if (util(d)) r << d;
  }
  return r;
}

// The typed length is a minimum width, so counting past it makes the text longer: "98" and 4 gives
// 98, 99, 100, 101. The start is validated even when no rows are lacking.
QStringList GeraAPartirDe(const QString& inicial, int faltam) {
  const QString t = inicial.trimmed();
  if (t.isEmpty()) throw Exception(QStringLiteral("Série inicial não informada."));
  bool ok = false;
  qint64 n = t.toLongLong(&ok);
  // A number too large for 64 bits also fails the conversion and is refused here.
  if (!ok || n < 0) throw Exception(QStringLiteral("Série inicial inválida."));
  QStringList r;
  for (int i = 0; i < faltam; ++i) r << seriesProduto::NumeroComZeros(n++, static_cast<int>(t.size()));
  return r;
}

// From 9 to 11 with 3 digits, "A" and "B" give A009B, A010B, A011B. The constant texts are used as
// typed, without trimming. Equal limits are accepted and give one serial.
QStringList GeraIntervalo(const QString& inicio, const QString& fim, qint64 nroIni, qint64 nroFim, int digitos) {
  // Testing the final number is enough, being the largest of the interval: 1000 does not fit in 3
  // digits, and padding alone would let it through with a longer text than the others.
  if (digitos < static_cast<int>(QString::number(nroFim).size()))
    throw Exception(QStringLiteral("Impossível converter o número final para a quantidade de dígitos."));
  if (nroFim < nroIni) throw Exception(QStringLiteral("Número inicial DEVE ser menor que número final."));
  QStringList r;
  for (qint64 n = nroIni; n <= nroFim; ++n) r << inicio + seriesProduto::NumeroComZeros(n, digitos) + fim;
  return r;
}

}  // namespace seriesProduto
