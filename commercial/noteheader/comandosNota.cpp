/*
 * Database commands on notes: removing generated ones, fitting an order item to a freight value,
 * numbering a freight note, recording the note it transports, and tying a return to the orders
 * behind the notes it returns. The functions do not call one another. Removal opens and commits
 * its own transaction; the others just run statements on the connection they receive, so a caller
 * that needs several of them to stand or fall together must hold the transaction itself.
 */
#include "commercial/noteheader/comandosNota.h"

#include <QSet>
#include <QStringList>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/servicos/IDmCancelNota.h"
#include "pricing/dmEstComercial.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace comandosNota {

// The caller's atual is set before a note is touched, so if an exception escapes it names the note
// being removed. The commit comes after the last note, so an error on one keeps the whole list
// from being committed.
void ExcluiNotasGeradas(TDmTSI& dm, const QList<qint64>& notas, qint64& atual) {
  db::Transaction t(dm.dba);
  const bool modulo = RegistroDmCancelNota::Registrado();
  for (qint64 nuNota : notas) {
    atual = nuNota;
    const QList<QPair<QString, db::BoundValue>> nota{{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}};
    if (dm.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota).toLongLong() == 0)
      continue;  // undone with the step's own transaction
    // Done on both paths, before the header goes.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFNCT WHERE NUNOTA = :NUNOTA"), nota);
    if (modulo) {
      RegistroDmCancelNota::Instancia().CancelaExcluiNota(nuNota, false, false, false);
    } else {
      // Without the cancellation module: the rows the note owns.
      DmEst().ExcluiItensFinanceiro(nuNota);
      // Removes the links in both directions: those where the note serves an origin and those
      // where it is itself the origin. The header is deleted last, after the rows that refer to
      // it.
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA OR NUNOTAORIG = :NUNOTA"), nota);
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCAB WHERE NUNOTA = :NUNOTA"), nota);
    }
  }
  t.Commit();
}

// The map must carry, besides the item's key, quantities and values, DECVLR (decimals of the unit
// price) and SEQMAX (the sequence after which the new item is numbered).
void PreparaItemFrete(db::Connection& c, const QVariantMap& item, num::Decimal frete) {
  const qint64 nuNotaPedido = conv::Inteiro(item, "NUNOTA");
  const int decVlr = static_cast<int>(conv::Inteiro(item, "DECVLR"));
  const num::Decimal qtdNeg = num::Dec(conv::Numero(item, "QTDNEG"));
  const num::Decimal entregue = num::Dec(conv::Numero(item, "QTDENTREGUE"));
  const num::Decimal saldoQtd = qtdNeg - entregue;
  // Rounded to two places so that it can be compared exactly with the freight. With 10 ordered, 4
  // delivered and a unit price of 50, the balance is 6 units worth 300.00: a freight of 300 takes
  // the second branch, one of 120 the first.
  const num::Decimal saldoVlr = (saldoQtd * num::Dec(conv::Numero(item, "VLRUNIT"))).Arredonda(2);
  const qint64 sequencia = conv::Inteiro(item, "SEQUENCIA");
  QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUNOTA"), db::BoundValue{nuNotaPedido}},
                                              {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}}};
  if (saldoVlr != frete) {
    // One unit carrying the freight's value is split off the order item;
    // the rest of the item keeps the remaining value.
    const num::Decimal novaQtd = qtdNeg > num::Decimal::Inteiro(1) ? qtdNeg - num::Decimal::Inteiro(1) : qtdNeg;
    // For 10 units totalling 500 and a freight of 120, the item keeps 9 units, 380 in total and
    // 42.22 each with two decimals. The split-off unit carries the 120, so both rows still add up
    // to 500. A quantity of 1 or less is not reduced, which would leave the item with nothing or
    // less.
    const num::Decimal novoTotal = num::Dec(conv::Numero(item, "VLRTOT")) - frete;
    const num::Decimal novoUnit = novaQtd.Sinal() != 0 ? (novoTotal / novaQtd).Arredonda(decVlr) : num::Decimal();
    auto b = chave;
    b.append({QStringLiteral("QTDNEG"), db::BoundValue{novaQtd.Valor()}});
    b.append({QStringLiteral("VLRTOT"), db::BoundValue{novoTotal.Valor()}});
    b.append({QStringLiteral("VLRUNIT"), db::BoundValue{novoUnit.Valor()}});
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, QTDCONFERIDA = :QTDNEG, VLRTOT = :VLRTOT,"
                             " VLRUNIT = :VLRUNIT WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              b);
    // The new item is a copy of the stored row. Selecting every column keeps the copy complete
    // when the table gains columns, without listing them here.
    db::Query origem(nullptr, &c);
    origem.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
    origem.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaPedido);
    origem.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequencia);
    origem.Open();
    QStringList colunas, marcas;
    QList<QPair<QString, db::BoundValue>> valores;
    // Columns not copied as they stand. Sequence, quantity and values get their own cases in the
    // loop; the delivered and checked quantities fall to the generic one and start at zero.
    const QSet<QString> trocados{QStringLiteral("SEQUENCIA"), QStringLiteral("QTDNEG"), QStringLiteral("VLRUNIT"),
                                 QStringLiteral("VLRTOT"), QStringLiteral("QTDENTREGUE"),
                                 QStringLiteral("QTDCONFERIDA")};
    // Names are upper-cased for the comparisons and double as parameter names, so columns, markers
    // and values stay in step. Copied values keep their field type, which a null could not convey
    // by itself.
    for (int i = 0; i < origem.FieldCount(); ++i) {
      const db::Field& f = origem.Fields(i);
      const QString nome = f.FieldName().toUpper();
      colunas << nome;
      marcas << QLatin1Char(':') + nome;
      // With SEQMAX 5 the new item is 6. The number comes from the map, not the table, so another
      // split on the same order needs an updated SEQMAX.
      if (nome == QLatin1String("SEQUENCIA"))
        valores.append({nome, db::BoundValue{conv::Inteiro(item, "SEQMAX") + 1}});
      else if (nome == QLatin1String("QTDNEG"))
        valores.append({nome, db::BoundValue{1.0}});
      else if (nome == QLatin1String("VLRUNIT") || nome == QLatin1String("VLRTOT"))
        valores.append({nome, db::BoundValue{frete.Valor()}});
      else if (trocados.contains(nome))
        valores.append({nome, db::BoundValue{0.0}});
      else
        valores.append({nome, db::BoundValue{f.Value(), f.DataType()}});
    }
    origem.Close();
    c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (%1) VALUES (%2)").arg(colunas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
              valores);
  } else {
    // The whole balance is the freight: the item delivers one more unit
    // at the freight's value.
    auto b = chave;
    QString sql = QStringLiteral("UPDATE TGFITE SET QTDNEG = :QTDNEG, QTDCONFERIDA = 0");
    // With 4 delivered the quantity becomes 5, leaving exactly one unit to deliver.
    b.append({QStringLiteral("QTDNEG"), db::BoundValue{(entregue + num::Decimal::Inteiro(1)).Valor()}});
    // If one unit was already the balance, its price matches the freight and is kept. With 6 units
    // at 50 it becomes 300, so that the single unit left is worth the whole balance.
    if (saldoQtd != num::Decimal::Inteiro(1)) {
      sql += QStringLiteral(", VLRUNIT = :VLRUNIT");
      b.append({QStringLiteral("VLRUNIT"), db::BoundValue{frete.Valor()}});
    }
    c.ExecSQL(sql + QStringLiteral(" WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), b);
  }
}

// A note that does not exist is not reported: the update just changes no row.
void NumeraNotaFrete(db::Connection& c, qint64 nuNota, qint64 numCF) {
  c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET NUMNOTA = :NUMNOTA WHERE NUNOTA = :NUNOTA"),
            {{QStringLiteral("NUMNOTA"), db::BoundValue{numCF}}, {QStringLiteral("NUNOTA"), db::BoundValue{nuNota}}});
}

// The sequence is fixed at 1, so this is meant to run once per note. The time of day is dropped
// from the issue date. ExcluiNotasGeradas deletes these rows with the note.
void LigaNotaTransportada(db::Connection& c, qint64 nuNota, qint64 numNota, TDateTime dtNeg, const num::Decimal& vlrNota,
                          int codModDoc) {
  c.ExecSQL(QStringLiteral("INSERT INTO TGFNCT (NUNOTA, SEQUENCIA, NUMERO, DTEMISSAO, VLRNOTA, CODMODDOC)"
                           " VALUES (:NUNOTA, 1, :NUMERO, :DTEMISSAO, :VLRNOTA, :CODMODDOC)"),
            {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota}},
             {QStringLiteral("NUMERO"), db::BoundValue{numNota}},
             {QStringLiteral("DTEMISSAO"), db::BoundValue{os::ToQDateTime(os::DateOf(dtNeg)).date(), db::FieldType::Date}},
             {QStringLiteral("VLRNOTA"), conv::NumDe(vlrNota)},
             {QStringLiteral("CODMODDOC"), db::BoundValue{codModDoc}}});
}

// Follows the links in two steps, from the return to the notes it returns and from those to the
// orders they served, then links the return straight to the orders with negative quantities.
void LigaDevolucaoOrigem(db::Connection& c, qint64 nuNota) {
  const db::BoundValue nota{nuNota};
  db::Query ligacoes(nullptr, &c);
  ligacoes.SQL = QStringList{QStringLiteral("SELECT SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR "
                                            "WHERE NUNOTA = :NUNOTA AND NUNOTAORIG <> :NUNOTA AND QTDATENDIDA > 0 "
                                            "ORDER BY SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG")};
  ligacoes.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ligacoes.Open();
  // Total returned over all links, added up in a first pass. It limits the second pass, which
  // rewinds the same query.
  num::Decimal falta;
  for (ligacoes.First(); !ligacoes.Eof(); ligacoes.Next())
    falta += num::Dec(ligacoes.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
  db::Query origens(nullptr, &c);
  // Reused for every link with new parameters, hence the Close before they change. Orders with
  // higher numbers are taken first.
  origens.SQL = QStringList{QStringLiteral("SELECT NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA FROM TGFVAR WHERE NUNOTA = "
                                           ":NUNOTA AND SEQUENCIA = :SEQUENCIA AND NUNOTAORIG <> :NUNOTA AND "
                                           "QTDATENDIDA > 0 ORDER BY NUNOTAORIG DESC, SEQUENCIAORIG")};
  for (ligacoes.First(); !ligacoes.Eof() && falta > num::Decimal(); ligacoes.Next()) {
    const qint64 sequencia = ligacoes.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
    // What is left to place of this link alone. If the order links run out first, the rest stays
    // unplaced.
    num::Decimal f = num::Dec(ligacoes.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
    origens.Close();
    origens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(ligacoes.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger());
    origens.ParamByName(QStringLiteral("SEQUENCIA"))
        .SetAsInteger(ligacoes.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger());
    origens.Open();
    for (; !origens.Eof() && f > num::Decimal() && falta > num::Decimal(); origens.Next()) {
      const num::Decimal atendida = num::Dec(origens.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat());
      // The order link takes what it served while the returned quantity
      // exceeds it; the rest of the link otherwise.
      num::Decimal h = f;
      // Returning 7 against order links of 5 and 4 places 5 on the first, leaving 2, and 2 on the
      // second, so -5 and -2 are written.
      if (f - atendida > num::Decimal()) {
        h = atendida;
        f = f - atendida;
      } else {
        f = num::Decimal();
      }
      // The row takes the return's own item sequence and the order's key. Being negative, it is
      // passed over by both queries above, which read quantities greater than zero.
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) "
                               "VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, :QTDATENDIDA)"),
                {{QStringLiteral("NUNOTA"), nota},
                 {QStringLiteral("SEQUENCIA"), db::BoundValue{sequencia}},
                 {QStringLiteral("NUNOTAORIG"), db::BoundValue{origens.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger()}},
                 {QStringLiteral("SEQUENCIAORIG"),
                  db::BoundValue{origens.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger()}},
                 {QStringLiteral("QTDATENDIDA"), db::BoundValue{(num::Decimal() - h).Valor()}}});
      falta = falta - h;
    }
  }
}

}  // namespace comandosNota
