/*
 * Checks the counted quantities of a note's products against the note and, once they agree,
 * reshapes the note's items to match the counted batches. LocalizaProduto finds a product by bar
 * code with what is left to count, IncluiConferencia stores counts in TGFCON, and
 * ConcluiConferencia demands full agreement, splits each product through ConcluiProduto and marks
 * the note approved. AprovaSemConferencia is the other way to approval and does not read TGFCON.
 * The operations that write a count or an approval lock the note's row first within their own
 * transaction, so counters of the same note take turns.
 */
#include "commercial/central/conferenciaNota.h"

#include <QHash>
#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IFrmConferencia.h"
#include "commercial/central/conferenciaRegras.h"
#include "base/copiaRegistro.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace conferencia {

namespace conferenciaNota {

using conv::Binds;

// A null value reads as 0, so sums over no rows or over null columns count as zero.
num::Decimal Dec(const QVariant& v) { return num::Decimal::De(v.toDouble()); }
db::BoundValue DecBind(num::Decimal v) { return {v.Valor(), db::FieldType::Float}; }

// The columns of an item that the split apportions besides VLRTOT.
const QStringList& ColunasItem() {
  // This one list drives the sums, the apportioning and the UPDATE in ConcluiProduto, so a column
  // added here is handled in all three. VLRTOT is kept apart because its parts come from the unit
  // price.
  static const QStringList c{QStringLiteral("BASEICMS"),      QStringLiteral("VLRICMS"),
                             QStringLiteral("VLRDESC"),       QStringLiteral("BASESUBSTIT"),
                             QStringLiteral("VLRSUBST"),      QStringLiteral("QTDPECA"),
                             QStringLiteral("BASEIPI"),       QStringLiteral("VLRIPI"),
                             QStringLiteral("VLRDESCBONIF"),  QStringLiteral("BASESUBSTSEMRED"),
                             QStringLiteral("VLRACRESCDESC"), QStringLiteral("VLRREPRED"),
                             QStringLiteral("VLRRETENCAO"),   QStringLiteral("BASICMSTMOD"),
                             QStringLiteral("QTDFAT"),        QStringLiteral("BASESTUFDEST"),
                             QStringLiteral("VLRICMSUFDEST"), QStringLiteral("BASESTANT"),
                             QStringLiteral("QTDVOL"),        QStringLiteral("BASEISS"),
                             QStringLiteral("VLRISS")};
  return c;
}
// The columns of a tax row that the split apportions.
const QStringList& ColunasImposto() {
  // Serves the sums and the UPDATE of TGFDIN in the same way, once for each tax and incidence.
  static const QStringList c{QStringLiteral("BASE"), QStringLiteral("BASERED"), QStringLiteral("VLRREPRED"),
                             QStringLiteral("VALOR"), QStringLiteral("VLRCRED")};
  return c;
}

// Call it inside a transaction and before reading quantities or sequences, since the row lock
// lasts only as long as the transaction. A missing note raises, so later steps can take for
// granted that it exists.
void TravaNota(TDmTSI& dm, qint64 nuNota) {
  const QVariant v = dm.dba.SelectValue(
      QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + dm.dba.GetDialect().RowLockSql(),
      conv::Nota(nuNota));
  if (!v.isValid()) throw Exception(QStringLiteral("Nota %1 não encontrada.").arg(nuNota));
}

// Copies one row of a note's table (TGFITE, TGFDIN) to a new SEQUENCIA.
void CopiaLinha(TDmTSI& dm, const QString& tabela, qint64 nuNota, int sequencia, int novaSequencia) {
  // For TGFDIN the condition names neither tax nor incidence, so it matches whatever tax rows the
  // item has.
  copia_registro::CopiaRegistro(dm.dba, tabela, QStringLiteral("NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"),
                                {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                 {QStringLiteral("SEQ"), conv::Int(sequencia)}},
                                {{QStringLiteral("SEQUENCIA"), conv::Int(novaSequencia)}});
}

// A counted row of TGFCON. The validity stays a variant so that a null date reaches the stock row
// as null.
struct TContado {
  int Sequencia = 0;
  num::Decimal Qtd;
  QString Lote;
  QVariant Validade;
};

// What is needed of an existing item to price its share and find its stock. A null location is
// read as 0, which AtualizaLoteEstoque takes as any location.
struct TItem {
  int Sequencia = 0;
  int CodEmp = 0, CodLocal = 0;
  num::Decimal VlrUnit;
};

// Writes the counted validity to the batch's stock row (any location when
// the item's is 0), or makes that row with no stock.
void AtualizaLoteEstoque(TDmTSI& dm, int codProd, const TItem& item, const TContado& c) {
  // The order matters: the update below replaces the entry at index 2, which has to remain
  // CODLOCAL.
  const Binds b{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                {QStringLiteral("CODEMP"), conv::Int(item.CodEmp)},
                {QStringLiteral("CODLOCAL"), conv::Int(item.CodLocal)},
                {QStringLiteral("CONTROLE"), conv::Txt(c.Lote)}};
  db::Query q(nullptr, &dm.dba);
  // The item's location is bound under two names, one to compare and one to test for 0. The
  // ordering makes the choice repeatable when several rows fit: for an item with location 0 and
  // stock rows at 3 and 7, the row at 3 is taken.
  q.SQL = {QStringLiteral("SELECT CODLOCAL, CODPARC FROM TGFEST WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"),
           QStringLiteral("AND CONTROLE = :CONTROLE AND (CODLOCAL = :CODLOCAL OR :CODLOCAL2 = 0)"),
           QStringLiteral("ORDER BY CODLOCAL, CODPARC")};
  for (const auto& [n, v] : b) q.ParamByName(n).SetValue(v.value);
  q.ParamByName(QStringLiteral("CODLOCAL2")).SetAsInteger(item.CodLocal);
  q.Open();
  const db::BoundValue validade{c.Validade, db::FieldType::Date};
  if (!q.Eof()) {
    Binds u = b;
    // The location and partner of the row found replace the item's, so the update reaches that row
    // alone even when the item's location is 0.
    u[2] = {QStringLiteral("CODLOCAL"), conv::Int(conv::Inteiro(q, "CODLOCAL"))};
    u << qMakePair(QStringLiteral("CODPARC"), conv::Int(conv::Inteiro(q, "CODPARC")))
      << qMakePair(QStringLiteral("DTVAL"), validade);
    q.Close();
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP"
                                  " AND CONTROLE = :CONTROLE AND CODLOCAL = :CODLOCAL AND CODPARC = :CODPARC"),
                   u);
    return;
  }
  // The new row carries no stock and no reservation, so recording a validity does not alter
  // quantities. It is made at the item's own location, which may be 0, with CODPARC 0.
  Binds i = b;
  i << qMakePair(QStringLiteral("DTVAL"), validade);
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEST (CODEMP, CODPROD, CODLOCAL, CONTROLE, CODPARC, STATUSLOTE,"
                                " ESTOQUE, RESERVADO, DTVAL) VALUES (:CODEMP, :CODPROD, :CODLOCAL, :CONTROLE, 0,"
                                " 'N', 0, 0, :DTVAL)"),
                 i);
}

// Splits one product's items among its counted rows.
void ConcluiProduto(TDmTSI& dm, qint64 nuNota, const QString& statusNota, int codProd) {
  // The statement that deletes the links picks these binds by position: the note at 0, the product
  // at 1.
  const Binds np{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}};
  auto binda = [&np](db::Query& q) {
    for (const auto& [n, v] : np) q.ParamByName(n).SetValue(v.value);
  };
  // Item sums, the note quantity and the items in sequence order.
  QStringList somas{QStringLiteral("SUM(QTDNEG) AS QTDNEG"), QStringLiteral("SUM(VLRTOT) AS VLRTOT")};
  // Each sum keeps its column's name as alias, so the same list can read the results back.
  for (const QString& c : ColunasItem()) somas << QStringLiteral("SUM(%1) AS %1").arg(c);
  db::Query qs(nullptr, &dm.dba);
  qs.SQL = {QStringLiteral("SELECT ") + somas.join(QLatin1Char(',')),
            QStringLiteral("FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD")};
  binda(qs);
  qs.Open();
  // The note quantity is the base over which every total is shared out. Before it gets here
  // ConcluiConferencia has made sure that the counts add up to it.
  const num::Decimal qtdNota = Dec(qs.FieldByName(QStringLiteral("QTDNEG")).Value());
  TRateio vlrTot(Dec(qs.FieldByName(QStringLiteral("VLRTOT")).Value()), qtdNota);
  // One TRateio per column lives through the whole loop over the counts, and the loop tells it
  // which part is the last.
  QHash<QString, TRateio> rateioItem;
  for (const QString& c : ColunasItem()) rateioItem.insert(c, TRateio(Dec(qs.FieldByName(c).Value()), qtdNota));
  qs.Close();

  // Tax sums per tax and incidence.
  QStringList somasDin;
  for (const QString& c : ColunasImposto()) somasDin << QStringLiteral("SUM(DIN.%1) AS %1").arg(c);
  db::Query qd(nullptr, &dm.dba);
  qd.SQL = {QStringLiteral("SELECT DIN.CODIMP, DIN.CODINC, ") + somasDin.join(QLatin1Char(',')),
            QStringLiteral("FROM TGFDIN DIN JOIN TGFITE ITE ON ITE.NUNOTA = DIN.NUNOTA AND ITE.SEQUENCIA = DIN.SEQUENCIA"),
            QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD GROUP BY DIN.CODIMP, DIN.CODINC")};
  binda(qd);
  qd.Open();
  QMap<QPair<int, int>, QHash<QString, TRateio>> rateioDin;
  for (; !qd.Eof(); qd.Next()) {
    // The query groups by tax and incidence, so each pair comes once and gets its own set of
    // apportioners, whichever of the product's items carried the tax.
    QHash<QString, TRateio>& r = rateioDin[{conv::InteiroCurto(qd, "CODIMP"), conv::InteiroCurto(qd, "CODINC")}];
    for (const QString& c : ColunasImposto()) r.insert(c, TRateio(Dec(qd.FieldByName(c).Value()), qtdNota));
  }
  qd.Close();

  // Origin links with the quantity each still has to serve.
  db::Query qv(nullptr, &dm.dba);
  // Items served by the same origin line are merged into one link here, since the split may place
  // their quantity on other rows. The ordering settles the sequence in which the origins are
  // offered to Atende.
  qv.SQL = {QStringLiteral("SELECT VAR.NUNOTAORIG, VAR.SEQUENCIAORIG, SUM(VAR.QTDATENDIDA) AS QTD FROM TGFVAR VAR"),
            QStringLiteral("JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"),
            QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND ITE.CODPROD = :CODPROD"),
            QStringLiteral("GROUP BY VAR.NUNOTAORIG, VAR.SEQUENCIAORIG ORDER BY VAR.NUNOTAORIG, VAR.SEQUENCIAORIG")};
  binda(qv);
  qv.Open();
  QList<TOrigem> ligacoes;
  for (; !qv.Eof(); qv.Next())
    ligacoes.append({conv::Inteiro(qv, "NUNOTAORIG"), conv::InteiroCurto(qv, "SEQUENCIAORIG"),
                     Dec(qv.FieldByName(QStringLiteral("QTD")).Value())});
  qv.Close();

  // The sequence order decides which item gets which count: the first item takes the first count,
  // and so on.
  db::Query qi(nullptr, &dm.dba);
  qi.SQL = {QStringLiteral("SELECT SEQUENCIA, CODEMP, CODLOCALORIG, VLRUNIT FROM TGFITE"),
            QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD ORDER BY SEQUENCIA")};
  binda(qi);
  qi.Open();
  QList<TItem> itens;
  for (; !qi.Eof(); qi.Next())
    itens.append({conv::InteiroCurto(qi, "SEQUENCIA"), conv::InteiroCurto(qi, "CODEMP"),
                  static_cast<int>(conv::InteiroOpcional(qi, "CODLOCALORIG")), conv::Quantia(qi, "VLRUNIT")});
  qi.Close();

  db::Query qc(nullptr, &dm.dba);
  // The order of number and sequence is the order in which the counts were entered.
  qc.SQL = {QStringLiteral("SELECT SEQUENCIA, QTD, CONTROLE, DTVAL FROM TGFCON"),
            QStringLiteral("WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD ORDER BY NUCONF, SEQUENCIA")};
  binda(qc);
  qc.Open();
  QList<TContado> contados;
  for (; !qc.Eof(); qc.Next())
    contados.append({conv::InteiroCurto(qc, "SEQUENCIA"), conv::Quantia(qc, "QTD"), conv::Texto(qc, "CONTROLE"),
                     qc.FieldByName(QStringLiteral("DTVAL")).Value()});
  qc.Close();
  // Leaves before anything is deleted. A product whose items add up to zero and that has no counts
  // passes the comparison in ConcluiConferencia and ends here with its items and links untouched.
  if (contados.isEmpty() || itens.isEmpty()) return;

  // The links of all the product's items go first (their quantities were
  // read above and are written again below), so that no link of an item
  // removed next is left behind serving its origin a second time.
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA IN"
                                " (SELECT SEQUENCIA FROM TGFITE WHERE NUNOTA = :NUNOTA2 AND CODPROD = :CODPROD)"),
                 {np[0], {QStringLiteral("NUNOTA2"), conv::Int(nuNota)}, np[1]});
  // Fewer counts than items: the last items go, with their taxes.
  while (itens.size() > contados.size()) {
    // Nothing of a removed item is lost: its amounts are in the sums read above and go to the rows
    // that remain. With three items of 2 and counts of 5 and 1, the third item goes and the first
    // two end with 5 and 1.
    const Binds s{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(itens.last().Sequencia)}};
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), s);
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"), s);
    itens.removeLast();
  }
  // The maximum is taken over the whole note, not the product, so that copies do not collide with
  // items of other products. It is read again for each product because the previous one may have
  // added rows.
  int ultimaSeq = static_cast<int>(
      dm.dba.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
          .toLongLong());

  QStringList sets{QStringLiteral("QTDNEG = :QTDNEG"), QStringLiteral("VLRTOT = :VLRTOT"),
                   QStringLiteral("CONTROLE = :CONTROLE")};
  for (const QString& c : ColunasItem()) sets << QStringLiteral("%1 = :%1").arg(c);
  // The statement is the same for all counts, with parameters named like their columns, so the
  // text is built once before the loop.
  const QString updItem = QStringLiteral("UPDATE TGFITE SET ") + sets.join(QLatin1Char(',')) +
                          QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ");
  QStringList setsDin;
  for (const QString& c : ColunasImposto()) setsDin << QStringLiteral("%1 = :%1").arg(c);
  const QString updDin = QStringLiteral("UPDATE TGFDIN SET ") + setsDin.join(QLatin1Char(',')) +
                         QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ AND CODIMP = :CODIMP"
                                        " AND CODINC = :CODINC");

  // Once the counts outnumber the items this stays on the last item, which is then the source of
  // the copies. It is set in the first round, as there is at least one item by now.
  const TItem* atual = nullptr;
  for (int k = 0; k < contados.size(); ++k) {
    const TContado& c = contados.at(k);
    const bool ultima = k == contados.size() - 1;
    int seq = 0;
    if (k < itens.size()) {
      atual = &itens.at(k);
      seq = atual->Sequencia;
    } else {
      // More counts than items: a copy of the last item with its taxes.
      seq = ++ultimaSeq;
      // The source row may already hold its own share by now, which does no harm because the
      // updates below overwrite the apportioned columns. One item of 10 with sequence 1 and counts
      // of 6 and 4 ends as sequence 1 with 6 and a new row with 4.
      CopiaLinha(dm, QStringLiteral("TGFITE"), nuNota, atual->Sequencia, seq);
      CopiaLinha(dm, QStringLiteral("TGFDIN"), nuNota, atual->Sequencia, seq);
    }
    // The item total is the unit price times the counted quantity, rounded to cents: 2.50 x 4
    // gives 10.00. It goes through ParteFixa with the flag for the last count, and a count without
    // a batch is stored as a single blank.
    Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
            {QStringLiteral("SEQ"), conv::Int(seq)},
            {QStringLiteral("QTDNEG"), DecBind(c.Qtd)},
            {QStringLiteral("VLRTOT"), DecBind(vlrTot.ParteFixa((atual->VlrUnit * c.Qtd).Arredonda(2), ultima))},
            {QStringLiteral("CONTROLE"), conv::Txt(c.Lote.isEmpty() ? QStringLiteral(" ") : c.Lote)}};
    for (const QString& col : ColunasItem()) b << qMakePair(col, DecBind(rateioItem[col].Parte(c.Qtd, ultima)));
    dm.dba.ExecSQL(updItem, b);

    db::Query qt(nullptr, &dm.dba);
    // Items of one product may carry different taxes, so the rows to update are read from this
    // item, copies included. The list is complete and the query closed before the updates begin.
    qt.SQL = {QStringLiteral("SELECT CODIMP, CODINC FROM TGFDIN WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQ"
                             " ORDER BY CODIMP, CODINC")};
    qt.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    qt.ParamByName(QStringLiteral("SEQ")).SetAsInteger(seq);
    qt.Open();
    QList<QPair<int, int>> impostos;
    for (; !qt.Eof(); qt.Next()) impostos.append({conv::InteiroCurto(qt, "CODIMP"), conv::InteiroCurto(qt, "CODINC")});
    qt.Close();
    for (const auto& imp : impostos) {
      // The entry is there already, because the tax sums covered every item of the product and
      // copies bring no new taxes.
      QHash<QString, TRateio>& r = rateioDin[imp];
      Binds bd{{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQ"), conv::Int(seq)},
               {QStringLiteral("CODIMP"), conv::Int(imp.first)}, {QStringLiteral("CODINC"), conv::Int(imp.second)}};
      for (const QString& col : ColunasImposto()) bd << qMakePair(col, DecBind(r[col].Parte(c.Qtd, ultima)));
      dm.dba.ExecSQL(updDin, bd);
    }

    // Company and location come from the source item even when the row is a copy, whereas the
    // links below go to the row's own sequence.
    AtualizaLoteEstoque(dm, codProd, *atual, c);
    // Plain inserts are enough here because the product's old links were deleted before the loop.
    GravaLigacoes(dm, nuNota, seq, Atende(c.Qtd, ligacoes), statusNota);
  }
}

}  // namespace conferenciaNota

using namespace conferenciaNota;

// Adds up the counts of the product over all its batches; with none the result is 0.
num::Decimal QtdConferidaProduto(TDmTSI& dm, qint64 nuNota, int codProd) {
  return Dec(dm.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(QTD), 0) FROM TGFCON WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}}));
}

// Several items of the same product count as one quantity, so a count need not follow the way the
// note divides them.
num::Decimal QtdNotaProduto(TDmTSI& dm, qint64 nuNota, int codProd) {
  return Dec(dm.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(SUM(QTDNEG), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODPROD"), conv::Int(codProd)}}));
}

// The code may be the product's reference or one of the bar codes in TGFVOA and TGFBAR. If it fits
// several products of the note, the one with the lowest CODPROD is taken, because the reading loop
// stops when the product changes. A code that fits none raises.
TProdutoConferencia LocalizaProduto(TDmTSI& dm, qint64 nuNota, const QString& codBarra) {
  const QString codigo = codBarra.trimmed();
  db::Query q(nullptr, &dm.dba);
  // Grouping by batch and company gives a line to count for each batch, even when the note spreads
  // the batch over several items.
  q.SQL = {QStringLiteral("SELECT ITE.CODPROD, PRO.DESCRPROD, ITE.CODVOL, ITE.CONTROLE, ITE.CODEMP,"),
           QStringLiteral(" MIN(COALESCE(ITE.CODLOCALORIG, 0)) AS CODLOCAL, SUM(ITE.QTDNEG) AS QTDNEG"),
           QStringLiteral("FROM TGFITE ITE JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"),
           QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA AND (PRO.REFERENCIA = :COD1"),
           QStringLiteral(" OR EXISTS (SELECT 1 FROM TGFVOA VOA WHERE VOA.CODPROD = ITE.CODPROD AND VOA.CODBARRA = :COD2)"),
           QStringLiteral(" OR EXISTS (SELECT 1 FROM TGFBAR BAR WHERE BAR.CODPROD = ITE.CODPROD AND BAR.CODBARRA = :COD3))"),
           QStringLiteral("GROUP BY ITE.CODPROD, PRO.DESCRPROD, ITE.CODVOL, ITE.CONTROLE, ITE.CODEMP"),
           QStringLiteral("ORDER BY ITE.CODPROD, ITE.CONTROLE")};
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  for (const char* p : {"COD1", "COD2", "COD3"}) q.ParamByName(QLatin1String(p)).SetAsString(codigo);
  q.Open();
  if (q.Eof())
    throw Exception(QStringLiteral("O código de barras (") + codigo +
                    QStringLiteral(") não representa nenhum produto da nota."));
  TProdutoConferencia p;
  p.CodProd = conv::InteiroCurto(q, "CODPROD");
  p.DescrProd = conv::Texto(q, "DESCRPROD");
  p.CodVol = conv::Texto(q, "CODVOL");
  for (; !q.Eof() && conv::Inteiro(q, "CODPROD") == p.CodProd; q.Next()) {
    TLinhaConferencia l;
    l.Lote = conv::Texto(q, "CONTROLE");
    const Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                  {QStringLiteral("CODPROD"), conv::Int(p.CodProd)},
                  {QStringLiteral("CONTROLE"), conv::Txt(l.Lote)}};
    // The line shows what is still open, not the note's quantity: with 10 on the note and 4
    // counted, 6 remain. The stored batch is trimmed for the comparison because an item without a
    // batch may hold a blank.
    l.QtdNota = conv::Quantia(q, "QTDNEG") -
                Dec(dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTD), 0) FROM TGFCON WHERE NUNOTA = :NUNOTA"
                                                      " AND CODPROD = :CODPROD AND TRIM(CONTROLE) = :CONTROLE"),
                                       b));
    if (!l.Lote.isEmpty()) {
      db::Query e(nullptr, &dm.dba);
      // The descending order puts the item's own location before location 0, so its dates are
      // preferred. Just the first row is used.
      e.SQL = {QStringLiteral("SELECT DTVAL, DTFABRICACAO FROM TGFEST WHERE CODEMP = :CODEMP AND CODPROD = :CODPROD"),
               QStringLiteral("AND CONTROLE = :CONTROLE AND CODLOCAL IN (0, :CODLOCAL) ORDER BY CODLOCAL DESC")};
      e.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(conv::Inteiro(q, "CODEMP"));
      e.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(p.CodProd);
      // This comparison does not trim the column, so the batch goes in exactly as the item stores
      // it and not as l.Lote.
      e.ParamByName(QStringLiteral("CONTROLE")).SetAsString(conv::Campo(q, "CONTROLE").AsString());
      e.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(conv::Inteiro(q, "CODLOCAL"));
      e.Open();
      // Without a stock row both dates stay unset, and the validity has to be entered before
      // IncluiConferencia accepts the line.
      if (!e.Eof()) {
        l.Validade = e.FieldByName(QStringLiteral("DTVAL")).Value().toDate();
        l.Fabricacao = e.FieldByName(QStringLiteral("DTFABRICACAO")).Value().toDate();
      }
    }
    p.Lotes.append(l);
  }
  return p;
}

// All lines are checked before the first is written, so a refused line keeps the whole group out.
void IncluiConferencia(TDmTSI& dm, qint64 nuNota, int codProd, const QString& codBarra,
                       const QList<TLinhaConferencia>& linhas) {
  // The validity is judged by the server's date, so a wrong clock on the workstation does not
  // matter.
  const QDate hoje = os::ToQDate(dm.DataServidor());
  dm.dba.InOwnTransaction([&] {
    // Under the note's lock the counted sum and the sequences are those of
    // every counter of the note.
    TravaNota(dm, nuNota);
    const num::Decimal contada = QtdConferidaProduto(dm, nuNota, codProd);
    const num::Decimal nota = QtdNotaProduto(dm, nuNota, codProd);
    if (contada == nota) throw Exception(QStringLiteral("Conferência do item já foi concluída."));
    if (linhas.isEmpty())
      throw Exception(QStringLiteral("Efetue o lançamento do produto com Quantidade, Lote e Validade para incluir."));
    num::Decimal soma;
    for (const TLinhaConferencia& l : linhas) {
      // Lines without a positive quantity are passed over here and again in the insert loop. The
      // two conditions must stay alike, or a row could be written that was never checked.
      if (l.QtdConferida <= num::Decimal()) continue;
      if (l.Lote.trimmed().isEmpty() || !l.Validade.isValid())
        throw Exception(QStringLiteral("Só é possivel incluir conferências com Qtd. Conferida, Lote, Dt. Validade e "
                                       "Dt. Fabricação prenchidos."));
      // A batch that expires today is still accepted.
      if (l.Validade < hoje) throw Exception(QStringLiteral("Dt. Validade não pode ser menor que a data atual."));
      soma += l.QtdConferida;
    }
    // With 10 on the note and 4 counted, a group of 5 and 2 makes 11 and is refused, while 4 and 2
    // make exactly 10 and complete the product.
    if (soma + contada > nota)
      throw Exception(QStringLiteral("Total conferido mais a conferência atual é maior que a quantidade da nota."));
    // All counts of a note share one number. A maximum over no rows is null and reads as 0, which
    // makes the first count fetch a new number.
    qint64 nuConf = dm.dba.SelectValue(QStringLiteral("SELECT MAX(NUCONF) FROM TGFCON WHERE NUNOTA = :NUNOTA"),
                                       conv::Nota(nuNota))
                        .toLongLong();
    if (nuConf == 0) nuConf = dm.PegaCodigo(QStringLiteral("TGFCON"), QStringLiteral("NUCONF"), 0, 0);
    // Sequences run on across the products of the note and start at 1. The note's lock keeps two
    // counters from drawing the same one.
    qint64 seq = dm.dba.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFCON WHERE NUNOTA = :NUNOTA"),
                                    conv::Nota(nuNota))
                     .toLongLong();
    for (const TLinhaConferencia& l : linhas) {
      if (l.QtdConferida <= num::Decimal()) continue;
      // Code and batch are stored trimmed. A missing manufacturing date is stored as null.
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCON (NUCONF, SEQUENCIA, NUNOTA, CODPROD, CODBARRA, QTD, CONTROLE,"
                                    " DTVAL, DTFABRICACAO, CODUSU) VALUES (:NUCONF, :SEQ, :NUNOTA, :CODPROD, :CODBARRA,"
                                    " :QTD, :CONTROLE, :DTVAL, :DTFAB, :CODUSU)"),
                     {{QStringLiteral("NUCONF"), conv::Int(nuConf)},
                      {QStringLiteral("SEQ"), conv::Int(++seq)},
                      {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("CODBARRA"), conv::Txt(codBarra.trimmed())},
                      {QStringLiteral("QTD"), DecBind(l.QtdConferida)},
                      {QStringLiteral("CONTROLE"), conv::Txt(l.Lote.trimmed())},
                      {QStringLiteral("DTVAL"), conv::Dia(l.Validade)},
                      {QStringLiteral("DTFAB"), {l.Fabricacao.isValid() ? QVariant(l.Fabricacao) : QVariant(),
                                                 db::FieldType::Date}},
                      {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}});
    }
  });
}

// Discards the counts of every product of the note. The approval is left alone, and as no number
// remains in TGFCON the next count draws a new one.
void LimpaConferencia(TDmTSI& dm, qint64 nuNota) {
  dm.dba.InOwnTransaction([&] {
    TravaNota(dm, nuNota);
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCON WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
  });
}

// Every product is compared before any is split, and splitting, approval and time stamp belong to
// one transaction, so the products are not committed one by one.
void ConcluiConferencia(TDmTSI& dm, qint64 nuNota) {
  // Other database code tells by this session value that the note's items
  // are being reshaped; it is this connection's own, reset in every case.
  struct TMarcador {
    TDmTSI& dm;
    explicit TMarcador(TDmTSI& d) : dm(d) { dm.dba.SetSessionValue(QStringLiteral("CONFMULTCODBAR"), QStringLiteral("1")); }
    ~TMarcador() { dm.dba.SetSessionValue(QStringLiteral("CONFMULTCODBAR"), QStringLiteral("0")); }
  } marcador(dm);
  // The marker is created before the transaction starts and so outlives it: the session value is
  // still 1 while the changes are committed or undone, and goes back to 0 afterwards, on an
  // exception too.
  dm.dba.InOwnTransaction([&] {
    TravaNota(dm, nuNota);
    // Read under the lock, so no other conclusion can slip in between this check and the
    // splitting. A second split would start from items that were already reshaped.
    const QString aprovado =
        dm.dba.SelectValue(QStringLiteral("SELECT APROVADO FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
            .toString()
            .trimmed();
    if (aprovado == QLatin1String("S")) throw Exception(QStringLiteral("Conferência conlcuída."));
    db::Query q(nullptr, &dm.dba);
    q.SQL = {QStringLiteral("SELECT ITE.CODPROD, SUM(ITE.QTDNEG) AS QTDNEG,"),
             QStringLiteral(" (SELECT COALESCE(SUM(CON.QTD), 0) FROM TGFCON CON WHERE CON.NUNOTA = ITE.NUNOTA"),
             QStringLiteral("  AND CON.CODPROD = ITE.CODPROD) AS QTDCONF"),
             QStringLiteral("FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA GROUP BY ITE.NUNOTA, ITE.CODPROD ORDER BY ITE.CODPROD")};
    q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    q.Open();
    QList<int> produtos;
    // Differences are gathered for all products, so the user sees the full list at once, with
    // lines such as "Produto: 7 Qtd. Conferida: 8 Qtd. Nota: 10".
    QStringList faltas;
    for (; !q.Eof(); q.Next()) {
      produtos << conv::InteiroCurto(q, "CODPROD");
      const num::Decimal nota = conv::Quantia(q, "QTDNEG"), conf = conv::Quantia(q, "QTDCONF");
      // Counting too much is a difference as well, not just counting too little.
      if (nota != conf)
        faltas << QStringLiteral("Produto: %1 Qtd. Conferida: %2 Qtd. Nota: %3")
                      .arg(produtos.last())
                      .arg(conf.Texto())
                      .arg(nota.Texto());
    }
    q.Close();
    if (!faltas.isEmpty())
      throw Exception(QStringLiteral("Para concluir a conferência, todos os itens da nota tem que ser coferidos na "
                                     "integra. Detalhes:\r\n") +
                      faltas.join(QStringLiteral("\r\n")));
    // The links that ConcluiProduto writes anew carry the status of the note.
    const QString status =
        dm.dba.SelectValue(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
            .toString()
            .trimmed();
    // The product list was complete and its query closed before this loop, which changes the very
    // items that the query read.
    for (int codProd : std::as_const(produtos)) ConcluiProduto(dm, nuNota, status, codProd);
    // The approval comes after the splitting, and from then on another conclusion is refused by
    // the check above.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota));
    // Every count of the note gets the same server time, whenever it was entered.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCON SET DHCONF = :DH WHERE NUNOTA = :NUNOTA"),
                   {{QStringLiteral("DH"), conv::DataHora(dm.DataHoraServidor())},
                    {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  });
}

// Writes one row for each origin served: a count of 6 met by 4 from one origin and 2 from another
// gives two rows, and an empty list gives none. It neither opens a transaction nor removes earlier
// links, so the caller has to provide the first and clear the second.
void GravaLigacoes(TDmTSI& dm, qint64 nuNota, int sequencia, const QList<TAtendimento>& atendidos,
                   const QString& statusNota) {
  for (const TAtendimento& a : atendidos)
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                                  " STATUSNOTA) VALUES (:NUNOTA, :SEQ, :ORIG, :SEQORIG, :QTD, :STATUS)"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("SEQ"), conv::Int(sequencia)},
                    {QStringLiteral("ORIG"), conv::Int(a.NuNotaOrig)},
                    {QStringLiteral("SEQORIG"), conv::Int(a.SequenciaOrig)},
                    {QStringLiteral("QTD"), DecBind(a.Qtd)},
                    {QStringLiteral("STATUS"), conv::Txt(statusNota)}});
}

// For a transfer both the check of the counted totals and the call to the conference form are
// skipped, leaving just the lock and the approval.
void AprovaSemConferencia(TDmTSI& dm, qint64 nuNota, bool transferencia) {
  dm.dba.InOwnTransaction([&] {
    TravaNota(dm, nuNota);
    if (!transferencia) {
      // Looks for items that are pending, not fully delivered and counted beyond their quantity:
      // 10 negotiated, 4 delivered and 11 in TGFCOI is such a case. A null delivered quantity
      // counts as 0, and a single hit stops the approval.
      const qint64 excedidos = dm.dba
                                   .SelectValue(QStringLiteral(
                                                    "SELECT COUNT(*) FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA AND"
                                                    " ITE.PENDENTE = 'S' AND ITE.QTDNEG > COALESCE(ITE.QTDENTREGUE, 0)"
                                                    " AND (SELECT COALESCE(SUM(COI.QTD), 0) FROM TGFCOI COI WHERE"
                                                    " COI.NUNOTAORIG = ITE.NUNOTA AND COI.SEQUENCIAORIG = ITE.SEQUENCIA)"
                                                    " > ITE.QTDNEG"),
                                                conv::Nota(nuNota))
                                   .toLongLong();
      if (excedidos > 0) throw Exception(QStringLiteral("Total Conferido maior que Quantidade Negociada."));
      // Runs inside the same block and before the approval, so if it raises the note is not
      // marked.
      RegistroFrmConferencia::Instancia().GravarConferencia(nuNota);
    }
    // Just a note with STATUSNOTA 'L' that is not approved yet is changed. For any other the
    // statement touches no row and the call ends without an error.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET APROVADO = 'S' WHERE NUNOTA = :NUNOTA AND"
                                  " COALESCE(APROVADO, 'N') <> 'S' AND STATUSNOTA = 'L'"),
                   conv::Nota(nuNota));
  });
}

}  // namespace conferencia
