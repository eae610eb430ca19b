/*
 * Spreads one row of TGFITE, together with its TGFVAR links, over several rows. DivideItem first
 * reads and checks: under the note's lock it loads the item, compares the parts with the stored
 * quantity, numbers them, and works out the value shares and the list of links in memory. Only
 * then does it write: the stored row is cut down to the first part, the other parts are inserted
 * from it, and the link quantities are handed out in the same order. Index 0 stands for the stored
 * row throughout, in partes, in the shares and in the link loop.
 */
#include "commercial/noteitems/dialogs/divideItem.h"

#include <QMap>
#include <QSet>

#include "base/conversoes.h"
#include "commercial/notes/rotinasNotas.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Connection.h"

using num::Decimal;

namespace {
namespace divideItem {

// Columns of an item that a copy never takes (document keys, deliveries,
// write-offs); they keep their defaults on the copy.
const QSet<QString> kNaoCopiados{
    QStringLiteral("QTDENTREGUE"), QStringLiteral("QTDCONFERIDA"), QStringLiteral("QTDWMS"),
    QStringLiteral("QTDFIXADA"),   QStringLiteral("NUMPEDIDO"),    QStringLiteral("SEQPEDIDO"),
    QStringLiteral("NUMPEDIDO2"),  QStringLiteral("SEQPEDIDO2"),   QStringLiteral("SEQUENCIAFISCAL")};

// The value columns shared by quantity (those the item table has).
const QStringList kValores{QStringLiteral("VLRTOT"),   QStringLiteral("VLRDESC"),     QStringLiteral("BASEICMS"),
                           QStringLiteral("VLRICMS"),  QStringLiteral("BASEIPI"),     QStringLiteral("VLRIPI"),
                           QStringLiteral("BASESUBSTIT"), QStringLiteral("VLRSUBST")};

// A NULL column converts to the double 0, so the sums and shares below need no null test.
Decimal DecimalDivisao(const QVariant& v) { return num::Dec(v.toDouble()); }

db::BoundValue ValorDivisao(Decimal d) { return conv::Num(d.Valor()); }

// One link row while its quantity is being handed out. resta starts equal to qtd and falls with
// each take, while primeira grows only for part 0. qtd stays as read, so that the end can tell
// whether the stored row has to change.
struct Ligacao {
  qint64 nuNotaOrig = 0, seqOrig = 0;
  Decimal qtd;      // as stored
  Decimal resta;    // not yet taken by a part
  Decimal primeira; // taken by the first part
};

}  // namespace divideItem
}  // namespace

// Shares rounded one by one could miss the value by a cent, so resto carries what is still to give
// and closes the list. With valor 10.00, total 3 and three quantities of 1, the shares are 3.33,
// 3.33 and 3.34.
QList<Decimal> RateiaPorQuantidade(Decimal valor, Decimal total, const QList<Decimal>& qtds) {
  QList<Decimal> r;
  Decimal resto = valor;
  for (int i = 0; i < qtds.size(); ++i) {
    if (i == qtds.size() - 1) {
      r << resto;
      break;
    }
    // A zero total cannot be divided by: the earlier shares are then zero and the last part
    // receives the whole value.
    const Decimal parte = total.Zero() ? Decimal() : (valor * qtds[i] / total).Arredonda(2);
    r << parte;
    resto -= parte;
  }
  return r;
}

// partes comes by value: the sequences are written into this copy and reach the caller only
// through the returned list.
QList<TParteItem> DivideItem(db::Connection& c, qint64 nuNota, qint64 sequencia, QList<TParteItem> partes,
                             TLigacaoPropria propria) {
  using namespace divideItem;
  const db::TransactionTicket t = c.Begin();
  try {
    // The note's row locked first: the sequences below are taken under it.
    TravaNota(c, nuNota);
    const conv::Binds chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                            {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)}};
    const QList<QVariantMap> item = conv::Linhas(
        c, QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave, true);
    // Thrown inside the try, like the refusals below, so the transaction ends through the
    // rollback.
    if (item.isEmpty()) throw Exception(kItemExcluidoPorOutro);
    const QVariantMap& linha = item.first();
    const Decimal qtdItem = DecimalDivisao(linha.value(QStringLiteral("QTDNEG")));
    Decimal soma;
    QList<Decimal> qtds;
    for (const TParteItem& p : partes) {
      soma += p.qtd;
      qtds << p.qtd;
    }
    // The empty list is refused by itself, because its sum of zero would match an item of quantity
    // zero and partes[0] is read further down. Both sides are rounded to six decimals, so a
    // difference that rounding removes does not refuse the split.
    if (partes.isEmpty() || soma.Arredonda(6) != qtdItem.Arredonda(6)) throw Exception(kQtdDiferenteDaNota);

    // Sequences: the item keeps its own; the copies follow the note's
    // greatest one.
    const qint64 maior =
        c.SelectValue(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = :NUNOTA"), conv::Nota(nuNota))
            .toLongLong();
    // With item 3, a greatest sequence of 7 and three parts, the parts become 3, 8 and 9.
    for (int i = 0; i < partes.size(); ++i) partes[i].sequencia = i == 0 ? sequencia : maior + i;

    // Values shared by quantity.
    QMap<QString, QList<Decimal>> rateios;
    // The SELECT * row tells which of these columns exist; one that is absent gets no share and so
    // never enters the UPDATE or the INSERT.
    for (const QString& col : kValores)
      if (linha.contains(col)) rateios[col] = RateiaPorQuantidade(DecimalDivisao(linha.value(col)), qtdItem, qtds);

    // The links to other notes, oldest origin first.
    QList<Ligacao> ligacoes;
    for (const QVariantMap& l :
         conv::Linhas(c, QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR"
                                        " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                        " ORDER BY NUNOTAORIG, SEQUENCIAORIG"),
                      chave)) {
      Ligacao g;
      g.nuNotaOrig = conv::Inteiro(l, "NUNOTAORIG");
      g.seqOrig = conv::Inteiro(l, "SEQUENCIAORIG");
      // Under Mantem the own-note link stays out of ligacoes, so no part takes from it and the
      // closing loop neither updates nor deletes it.
      if (g.nuNotaOrig == nuNota) {
        if (propria == TLigacaoPropria::Recusa) throw Exception(kLigacaoPropriaNota);
        continue;
      }
      g.qtd = g.resta = DecimalDivisao(l.value(QStringLiteral("QTDATENDIDA")));
      ligacoes << g;
    }

    // The item itself: the first part.
    {
      QStringList sets{QStringLiteral("QTDNEG = :QTDNEG"), QStringLiteral("CONTROLE = :CONTROLE"),
                       QStringLiteral("CODLOCALORIG = :CODLOCALORIG")};
      conv::Binds b = chave;
      b << qMakePair(QStringLiteral("QTDNEG"), ValorDivisao(partes[0].qtd))
        << qMakePair(QStringLiteral("CONTROLE"), conv::Txt(conv::OuEspaco(partes[0].controle)))
        << qMakePair(QStringLiteral("CODLOCALORIG"), conv::Int(partes[0].codLocal));
      for (auto it = rateios.cbegin(); it != rateios.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = :") + it.key();
        b << qMakePair(it.key(), ValorDivisao(it.value().at(0)));
      }
      c.ExecSQL(QStringLiteral("UPDATE TGFITE SET ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                b);
    }
    // The copies: every column of the item but those set here and those a
    // copy never takes.
    QStringList colunas, origem;
    for (auto it = linha.cbegin(); it != linha.cend(); ++it) {
      const QString col = it.key();
      if (kNaoCopiados.contains(col)) continue;
      colunas << col;
      // Columns that differ between the parts come from binds, the rest straight from the source
      // row. The N_ prefix keeps the new SEQUENCIA apart from the :SEQUENCIA that finds the source
      // row in the WHERE.
      if (col == QLatin1String("SEQUENCIA") || col == QLatin1String("QTDNEG") || col == QLatin1String("CONTROLE") ||
          col == QLatin1String("CODLOCALORIG") || rateios.contains(col))
        origem << QStringLiteral(":N_") + col;
      else
        origem << col;
    }
    // The source row already holds the first part's values at this point. That does no harm, since
    // each column changed by the UPDATE above is bound here and not selected.
    const QString copia = QStringLiteral("INSERT INTO TGFITE (") + colunas.join(QStringLiteral(", ")) +
                          QStringLiteral(") SELECT ") + origem.join(QStringLiteral(", ")) +
                          QStringLiteral(" FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA");
    for (int i = 1; i < partes.size(); ++i) {
      conv::Binds b = chave;
      b << qMakePair(QStringLiteral("N_SEQUENCIA"), conv::Int(partes[i].sequencia))
        << qMakePair(QStringLiteral("N_QTDNEG"), ValorDivisao(partes[i].qtd))
        << qMakePair(QStringLiteral("N_CONTROLE"), conv::Txt(conv::OuEspaco(partes[i].controle)))
        << qMakePair(QStringLiteral("N_CODLOCALORIG"), conv::Int(partes[i].codLocal));
      for (auto it = rateios.cbegin(); it != rateios.cend(); ++it)
        b << qMakePair(QStringLiteral("N_") + it.key(), ValorDivisao(it.value().at(i)));
      c.ExecSQL(copia, b);
    }

    // Links shared out: each part takes from the first link still holding
    // quantity; the new rows copy their own source link.
    QStringList colsVar, origemVar;
    // The column list comes from the catalogue, so a link copy carries the table's other columns
    // without naming them here. Names are put in upper case to match the comparisons.
    for (const db::ColumnInfo& ci : c.Catalog().Columns(QStringLiteral("TGFVAR"))) {
      const QString col = ci.name.toUpper();
      colsVar << col;
      origemVar << (col == QLatin1String("SEQUENCIA") || col == QLatin1String("QTDATENDIDA") ? QStringLiteral(":N_") + col
                                                                                           : col);
    }
    const QString copiaLigacao = QStringLiteral("INSERT INTO TGFVAR (") + colsVar.join(QStringLiteral(", ")) +
                                 QStringLiteral(") SELECT ") + origemVar.join(QStringLiteral(", ")) +
                                 QStringLiteral(" FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                                " AND NUNOTAORIG = :NUNOTAORIG AND SEQUENCIAORIG = :SEQUENCIAORIG");
    // Example: parts 6 and 4, links A with 7 and B with 3. Part 0 takes 6 from A; part 1 takes the
    // 1 left in A and then 3 from B, which gives it two link rows. When the links hold less than
    // the parts need, the remaining quantity simply gets no link.
    for (int i = 0; i < partes.size(); ++i) {
      Decimal q = partes[i].qtd;
      for (Ligacao& g : ligacoes) {
        if (q <= Decimal()) break;
        if (g.resta <= Decimal()) continue;
        const Decimal toma = g.resta < q ? g.resta : q;
        g.resta -= toma;
        q -= toma;
        // Part 0 already owns the stored link rows, so its take is only counted here and written
        // after the loop.
        if (i == 0) {
          g.primeira += toma;
          continue;
        }
        c.ExecSQL(copiaLigacao,
                  {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                   {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                   {QStringLiteral("NUNOTAORIG"), conv::Int(g.nuNotaOrig)},
                   {QStringLiteral("SEQUENCIAORIG"), conv::Int(g.seqOrig)},
                   {QStringLiteral("N_SEQUENCIA"), conv::Int(partes[i].sequencia)},
                   {QStringLiteral("N_QTDATENDIDA"), ValorDivisao(toma)}});
      }
    }
    // What the first part keeps: its own share and what no part took.
    for (const Ligacao& g : ligacoes) {
      // The stored link rows are changed only now because each copy above selects from them;
      // deleted earlier, they would leave the INSERT with no row to copy. In the example A keeps 6
      // + 0 and is updated, while B keeps 0 and is deleted.
      const Decimal fica = g.primeira + g.resta;
      const conv::Binds b{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                          {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                          {QStringLiteral("NUNOTAORIG"), conv::Int(g.nuNotaOrig)},
                          {QStringLiteral("SEQUENCIAORIG"), conv::Int(g.seqOrig)},
                          {QStringLiteral("QTD"), ValorDivisao(fica)}};
      const QString onde = QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"
                                          " AND NUNOTAORIG = :NUNOTAORIG AND SEQUENCIAORIG = :SEQUENCIAORIG");
      // A link that was stored with quantity zero meets neither condition and stays as it was.
      if (fica.Zero() && !g.qtd.Zero())
        c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR") + onde, b);
      else if (fica != g.qtd)
        c.ExecSQL(QStringLiteral("UPDATE TGFVAR SET QTDATENDIDA = :QTD") + onde, b);
    }
    c.Commit(t);
  } catch (...) {
    c.Rollback(t);
    throw;
  }
  return partes;
}
