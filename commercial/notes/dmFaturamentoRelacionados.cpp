// Rows that hang on an origin note and follow it into a new note (TGFCCM,
// transport and discount detail, serial numbers, asset links), kit parent
// totals, the raw material of production orders, warehouse volumes, returns
// priced at the average of their origin notes and the flexible-price test.
// Every copy is a bound INSERT ... SELECT; a failure propagates to the
// billing, which gives the note back.
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "commercial/notes/dmFaturamento.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
namespace dmFaturamentoRelacionados {

// The column names of a table as the database gives them (no row read).
QStringList ColunasTabela(db::Connection& c, const QString& tabela) {
  // The false condition makes the database return the column list without reading data. The table
  // name is joined into the text because an identifier cannot be bound, so callers must pass a
  // fixed name, as both do here. Names are upper-cased because callers compare them with
  // upper-case literals.
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT * FROM ") + tabela + QStringLiteral(" WHERE 1 = 0")};
  q.Open();
  QStringList r;
  for (const QString& n : q.FieldNames()) r << n.toUpper();
  return r;
}

}  // namespace dmFaturamentoRelacionados
}  // namespace

// ---- statement copies ------------------------------------------------------------------

void TdmFaturamento::CopiaTGFCCM(qint64 nuNota) { CopiaTGFCCM(NuNotaOrigemAtual, nuNota); }

// The new header row must not have a TGFCCM row of its own under a clashing key, because this is a
// plain INSERT with no update path. An origin without rows copies nothing and raises no error.
void TdmFaturamento::CopiaTGFCCM(qint64 nuNotaOrig, qint64 nuNotaNova) {
  db::Connection& c = Dm().dba;
  // Every column in its order, NUNOTA taking the new note (names from the
  // catalogue, values bound).
  const QStringList colunas = dmFaturamentoRelacionados::ColunasTabela(c, QStringLiteral("TGFCCM"));
  QStringList valores;
  // One list feeds both the INSERT columns and the SELECT values, so the positions cannot drift
  // apart. With columns NUNOTA, A, B the values become :NOVA, A, B. A column added to the table
  // later is copied without a change here.
  for (const QString& n : colunas) valores << (n == QLatin1String("NUNOTA") ? QStringLiteral(":NOVA") : n);
  c.ExecSQL(QStringLiteral("INSERT INTO TGFCCM (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                valores.join(QStringLiteral(", ")) + QStringLiteral(" FROM TGFCCM WHERE NUNOTA = :ORIGEM"),
            {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)}, {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)}});
}

// Takes the origin from NuNotaOrigemAtual, so that member must already hold the note being billed
// when this form is called.
void TdmFaturamento::CopiaTGFNCE(qint64 nuNota) { CopiaTGFNCE(NuNotaOrigemAtual, nuNota); }

// Unlike CopiaTGFCCM, the columns are written out: a new column of TGFNCE has to be added to both
// the INSERT and the SELECT list, in the same position, or it is left out of the copy.
void TdmFaturamento::CopiaTGFNCE(qint64 nuNotaOrig, qint64 nuNotaNova) {
  Dm().dba.ExecSQL(QStringLiteral("INSERT INTO TGFNCE (NUNOTA, SEQUENCIA, TIPO, TIPOTRANSP, CODPARC, CGC_CPF, INSCESTAD,"
                                  " CODMUNFIS)"
                                  " SELECT :NOVA, SEQUENCIA, TIPO, TIPOTRANSP, CODPARC, CGC_CPF, INSCESTAD, CODMUNFIS"
                                  " FROM TGFNCE WHERE NUNOTA = :ORIGEM"),
                   {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)}, {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)}});
}

// Same dependence on NuNotaOrigemAtual as the other one-argument copies; use the two-argument form
// when the origin is not the note being billed.
void TdmFaturamento::CopiaDescontosNota(qint64 nuNota) { CopiaDescontosNota(NuNotaOrigemAtual, nuNota); }

// SEQUENCIA and ORDEM are kept from the origin, so a second call for the same pair of notes would
// insert the same rows again. Amounts are copied as they stand and are not recalculated for a
// partly billed note.
void TdmFaturamento::CopiaDescontosNota(qint64 nuNotaOrig, qint64 nuNotaNova) {
  Dm().dba.ExecSQL(QStringLiteral("INSERT INTO TGFNDP (NUNOTA, SEQUENCIA, CODTIPDESC, BASEDESC, PERCDESC, VLRDESC, ORDEM)"
                                  " SELECT :NOVA, SEQUENCIA, CODTIPDESC, BASEDESC, PERCDESC, VLRDESC, ORDEM"
                                  " FROM TGFNDP WHERE NUNOTA = :ORIGEM"),
                   {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)}, {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)}});
}

// ---- serial numbers and assets ---------------------------------------------------------

void TdmFaturamento::CopiaSeries(const QString& tipMov, qint64 nuNotaNova, int sequenciaOrig, qint64 nuNotaOrig,
                                 int sequenciaNova) {
  TDmTSI& dm = Dm();
  // The reference date of the running billing stamps the serial rows, so they carry the same
  // moment as the rest of it. Outside a billing it is 0 and the server clock is used.
  const TDateTime momento = DataReferencia != 0 ? DataReferencia : dm.DataHoraServidor();
  // Copies all serials of one origin item to the given sequence. ATUALESTOQUE is written as 0
  // instead of the origin value, and the user and change date are those of this run.
  auto copia = [&](int sequencia) {
    dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFSER (NUNOTA, CODPROD, SEQUENCIA, SERIE, ATUALESTOQUE, CODUSU, DTALTER,"
                                  " DTVEICULA, SMARTCARD)"
                                  " SELECT :NOVA, CODPROD, :SEQNOVA, SERIE, 0, :CODUSU, :DTALTER, DTVEICULA, SMARTCARD"
                                  " FROM TGFSER WHERE NUNOTA = :ORIGEM AND SEQUENCIA = :SEQORIG"),
                   {{QStringLiteral("NOVA"), conv::Int(nuNotaNova)},
                    {QStringLiteral("SEQNOVA"), conv::Int(sequencia)},
                    {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                    {QStringLiteral("DTALTER"), conv::DataHora(momento)},
                    {QStringLiteral("ORIGEM"), conv::Int(nuNotaOrig)},
                    {QStringLiteral("SEQORIG"), conv::Int(sequenciaOrig)}});
  };
  copia(sequenciaNova);
  // A transfer keeps a second set of serials under the negated sequence: origin item 7 copied to
  // item 3 gives rows for 3 and for -3. Other movements get the positive one alone.
  if (tipMov.trimmed() == QLatin1String("T")) copia(-sequenciaNova);
}

// COALESCE turns the NULL of an empty set into 0, so the caller can add 1 and start the numbering
// at 1.
int TdmFaturamento::UltimaOrdemBem(qint64 nuNota, int sequencia, int codProd) {
  return Dm()
      .dba
      .SelectValue(QStringLiteral("SELECT COALESCE(MAX(ORDEM), 0) FROM TCIIBE"
                                  " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
                    {QStringLiteral("CODPROD"), conv::Int(codProd)}})
      .toInt();
}

void TdmFaturamento::CopiaBensItem(qint64 nuNotaNova, int sequenciaNova, const QString& atualBem, int codProdOrig,
                                   int sequenciaOrig, qint64 nuNotaOrig, int codProdNovo) {
  // The assets belong to the origin product. When the new item carries another product nothing is
  // copied, which also makes codProdOrig and codProdNovo interchangeable below.
  if (codProdOrig != codProdNovo) return;
  db::Connection& c = Dm().dba;
  db::Query bens(nullptr, &c);
  bens.SQL = {QStringLiteral("SELECT CODBEM, TIPMOVBEMSPED FROM TCIIBE"),
              QStringLiteral("WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA AND CODPROD = :CODPROD"),
              QStringLiteral("ORDER BY ORDEM, CODBEM")};
  bens.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNotaOrig);
  bens.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(sequenciaOrig);
  bens.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProdOrig);
  bens.Open();
  for (bens.First(); !bens.Eof(); bens.Next()) {
    // The order is read again for each asset because the insert below raises the maximum. If the
    // new item already has orders 1 and 2, the copied assets get 3, 4 and so on, in their origin
    // order, instead of clashing with the existing rows.
    const int ordem = UltimaOrdemBem(nuNotaNova, sequenciaNova, codProdNovo) + 1;
    c.ExecSQL(QStringLiteral("INSERT INTO TCIIBE (NUNOTA, SEQUENCIA, CODPROD, CODBEM, ORDEM, TIPMOVBEMSPED, ATUALBEM)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :CODPROD, :CODBEM, :ORDEM, :TIPMOVBEMSPED, :ATUALBEM)"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNotaNova)},
               {QStringLiteral("SEQUENCIA"), conv::Int(sequenciaNova)},
               {QStringLiteral("CODPROD"), conv::Int(codProdNovo)},
               {QStringLiteral("CODBEM"), conv::Txt(conv::Campo(bens, "CODBEM").AsString())},
               {QStringLiteral("ORDEM"), conv::Int(ordem)},
               {QStringLiteral("TIPMOVBEMSPED"), conv::Txt(conv::Texto(bens, "TIPMOVBEMSPED"))},
               {QStringLiteral("ATUALBEM"), conv::Txt(atualBem)}});
  }
}

// Rebuilds, inside the new note, the links between asset-bearing component items and their
// parents. Each entry of mapa pairs an origin key, written as note|sequence, with the sequence
// that item received in the new note. The items must already be mapped, parents included, before
// this runs.
void TdmFaturamento::LigaBensNota(qint64 nuNotaNova, const QString& statusNota, const QList<QPair<QString, int>>& mapa) {
  db::Connection& c = Dm().dba;
  // Linear search for an origin key. The first match wins, and seq is written only when the key is
  // found.
  auto novaSequencia = [&mapa](const QString& chave, int& seq) {
    for (const auto& [k, v] : mapa)
      if (k == chave) {
        seq = v;
        return true;
      }
    return false;
  };
  for (const auto& [chave, seqNova] : mapa) {
    const QStringList partes = chave.split(QLatin1Char('|'));
    if (partes.size() != 2) continue;
    bool ok1 = false, ok2 = false;
    const qint64 notaOrig = partes.at(0).trimmed().toLongLong(&ok1);
    const int seqOrig = partes.at(1).trimmed().toInt(&ok2);
    // A key that does not split into two whole numbers is skipped, so one malformed entry does not
    // stop the others.
    if (!ok1 || !ok2) continue;
    const QList<QPair<QString, db::BoundValue>> chaveOrig{{QStringLiteral("NUNOTA"), conv::Int(notaOrig)},
                                                          {QStringLiteral("SEQUENCIA"), conv::Int(seqOrig)}};
    const QString uso =
        c.SelectValue(QStringLiteral("SELECT USOPROD FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      chaveOrig)
            .toString()
            .trimmed();
    // Only items with USOPROD "D" in the origin note are linked here; a missing origin item gives
    // an empty text and is skipped by the same test.
    if (uso != QLatin1String("D")) continue;
    // The item must also have at least one asset in the origin note. No row comes back as an
    // invalid value.
    if (!c.SelectValue(QStringLiteral("SELECT 1 FROM TCIIBE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chaveOrig)
             .isValid())
      continue;
    // A TGFVAR row whose NUNOTAORIG equals its own NUNOTA is a link within one note, from a
    // component to its parent. Links to other notes, which record what was billed from where, are
    // left out by that condition.
    const QVariant pai = c.SelectValue(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                                      " AND SEQUENCIA = :SEQUENCIA AND NUNOTAORIG = NUNOTA"),
                                       chaveOrig);
    if (!pai.isValid() || pai.isNull()) continue;
    int seqPaiNova = 0;
    // The parent is looked up with the same note|sequence text. The comparison is exact, so keys
    // need the form 123|4 without blanks. A parent that did not come into the new note leaves the
    // item without a link.
    if (!novaSequencia(QStringLiteral("%1|%2").arg(notaOrig).arg(pai.toLongLong()), seqPaiNova)) continue;
    // Both ends of the link lie in the new note, hence NUNOTA bound twice. If origin items 123|1
    // (parent) and 123|4 became 1 and 2, the row says that item 2 hangs on item 1. The quantity is
    // 0 because the link attends no order.
    c.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, CUSATEND,"
                             " ORDEMPROD, STATUSNOTA)"
                             " VALUES (:NUNOTA, :SEQUENCIA, :NUNOTA, :SEQPAI, 0, NULL, NULL, :STATUSNOTA)"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNotaNova)},
               {QStringLiteral("SEQUENCIA"), conv::Int(seqNova)},
               {QStringLiteral("SEQPAI"), conv::Int(seqPaiNova)},
               {QStringLiteral("STATUSNOTA"), conv::Txt(statusNota)}});
  }
}

// ---- raw material of production orders -------------------------------------------------

bool TdmFaturamento::IncluiMateriaPrimaOP(qint64 pedido, int seqPedido) {
  db::Connection& c = Dm().dba;
  db::Query& ite = *queTGFITE;
  db::Query& soma = *queSomaITE;
  db::Query mp(nullptr, &c);
  // Walks from the order line to the note that attended it (V, PI), then through the links inside
  // that note (K) to the components measured in KG (CI). The produced item must be the product of
  // the current item and have DIMENSOES "S".
  mp.SQL = {QStringLiteral("SELECT CI.CODPROD, CI.QTDNEG AS QTDCOMP, PI.QTDNEG AS QTDPROD"),
            QStringLiteral("FROM TGFVAR V, TGFITE PI, TGFPRO P, TGFVAR K, TGFITE CI"),
            QStringLiteral("WHERE V.NUNOTAORIG = :PEDIDO AND V.SEQUENCIAORIG = :SEQPEDIDO AND V.NUNOTA <> V.NUNOTAORIG"),
            QStringLiteral("AND PI.NUNOTA = V.NUNOTA AND PI.SEQUENCIA = V.SEQUENCIA AND PI.CODPROD = :CODPROD"),
            QStringLiteral("AND P.CODPROD = PI.CODPROD AND P.DIMENSOES = 'S' AND PI.QTDNEG <> 0"),
            QStringLiteral("AND K.NUNOTA = PI.NUNOTA AND K.NUNOTAORIG = PI.NUNOTA AND K.SEQUENCIAORIG = PI.SEQUENCIA"),
            QStringLiteral("AND K.SEQUENCIA <> PI.SEQUENCIA"),
            QStringLiteral("AND CI.NUNOTA = K.NUNOTA AND CI.SEQUENCIA = K.SEQUENCIA AND CI.CODVOL = 'KG'"),
            QStringLiteral("ORDER BY CI.SEQUENCIA")};
  // A negative pedido or seqPedido means "use the current row of queSomaITE", so that query must
  // then be open and placed on the right line.
  mp.ParamByName(QStringLiteral("PEDIDO")).SetAsInteger(pedido >= 0 ? pedido : conv::Inteiro(soma, "NUNOTA"));
  mp.ParamByName(QStringLiteral("SEQPEDIDO")).SetAsInteger(seqPedido >= 0 ? seqPedido : conv::Inteiro(soma, "SEQUENCIA"));
  mp.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(conv::Inteiro(ite, "CODPROD"));
  mp.Open();
  // False tells the caller that no raw-material line was added. ContadorItens is still untouched
  // at this point, so no sequence is lost.
  if (mp.RecordCount() == 0) return false;
  const double qtdProd = conv::Numero(mp, "QTDPROD");
  if (qtdProd == 0) return false;
  // Component weight per produced unit, taken from the first row found, the lowest component
  // sequence. With 50 KG used for 20 units the ratio is 2.5, and a new item of 8 units gets a line
  // of 20 KG.
  const double proporcao = conv::Numero(mp, "QTDCOMP") / qtdProd;

  // A copy of the new item with the overrides of a raw-material line.
  const qint64 nuNota = conv::Inteiro(ite, "NUNOTA");
  // The shared item counter is advanced, so later items of this note continue after the
  // raw-material line and do not reuse its sequence.
  const int sequencia = ++ContadorItens;
  // The names must be upper case and match the table's columns to take effect. Columns not listed,
  // NUNOTA among them, are carried over from the current item. Stock update and IPI are zeroed so
  // that the added line does not count the finished item's values again.
  const QList<QPair<QString, db::BoundValue>> trocas{
      {QStringLiteral("SEQUENCIA"), conv::Int(sequencia)},
      {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(mp, "CODPROD"))},
      {QStringLiteral("QTDNEG"), conv::Num(proporcao * conv::Numero(ite, "QTDNEG"))},
      {QStringLiteral("CODVOL"), conv::Txt(QStringLiteral("KG"))},
      {QStringLiteral("USOPROD"), conv::Txt(QStringLiteral("D"))},
      {QStringLiteral("ATUALESTOQUE"), conv::Int(0)},
      {QStringLiteral("BASEIPI"), conv::Num(0)},
      {QStringLiteral("VLRIPI"), conv::Num(0)},
      {QStringLiteral("QTDWMS"), conv::Num(0)},
      {QStringLiteral("QTDFIXADA"), conv::Num(0)},
      {QStringLiteral("QTDENTREGUE"), conv::Num(0)},
      {QStringLiteral("QTDCONFERIDA"), conv::Num(0)}};
  const QStringList colunas = dmFaturamentoRelacionados::ColunasTabela(c, QStringLiteral("TGFITE"));
  QStringList valores;
  QList<QPair<QString, db::BoundValue>> binds;
  for (const QString& n : colunas) {
    QString v = n;
    // A value is bound only if its column exists in the table, which keeps the bind list in step
    // with the placeholders in the statement.
    for (const auto& [nome, valor] : trocas)
      if (nome == n) {
        v = QLatin1Char(':') + nome;
        binds.append({nome, valor});
      }
    valores << v;
  }
  // The X prefix keeps the key of the source row apart from the :SEQUENCIA override, which holds
  // the new sequence. The row is read from the table and not from the dataset, so the current item
  // must already be posted.
  binds.append({QStringLiteral("XNUNOTA"), conv::Int(nuNota)});
  binds.append({QStringLiteral("XSEQUENCIA"), conv::Int(conv::Inteiro(ite, "SEQUENCIA"))});
  c.ExecSQL(QStringLiteral("INSERT INTO TGFITE (") + colunas.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ") +
                valores.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM TGFITE WHERE NUNOTA = :XNUNOTA AND SEQUENCIA = :XSEQUENCIA"),
            binds);
  return true;
}

// ---- kit parents -----------------------------------------------------------------------

void TdmFaturamento::TotalizaItensPai(qint64 nuNota) {
  db::Connection& c = Dm().dba;
  db::Query pais(nullptr, &c);
  // One row per parent, with the sums of its components. The condition on unequal sequences keeps
  // a self-link from adding the parent to its own total. VLRCUS is a unit cost on the component,
  // so it is multiplied by the quantity before summing.
  pais.SQL = {QStringLiteral("SELECT V.SEQUENCIAORIG AS PAI, P.VLRTOT AS VLRTOTPAI,"),
              QStringLiteral(" SUM(I.VLRTOT) AS VLRTOT, SUM(I.VLRDESC) AS VLRDESC,"),
              QStringLiteral(" SUM(COALESCE(I.VLRCUS, 0) * I.QTDNEG) AS VLRCUS,"),
              QStringLiteral(" SUM(CASE WHEN I.USOPROD = 'S' THEN 0 ELSE I.VLRTOT END) AS VLRTOTSEMSERV"),
              QStringLiteral("FROM TGFVAR V, TGFITE I, TGFITE P"),
              QStringLiteral("WHERE V.NUNOTA = :NUNOTA AND V.NUNOTAORIG = V.NUNOTA AND V.SEQUENCIA <> V.SEQUENCIAORIG"),
              QStringLiteral("AND I.NUNOTA = V.NUNOTA AND I.SEQUENCIA = V.SEQUENCIA"),
              QStringLiteral("AND P.NUNOTA = V.NUNOTA AND P.SEQUENCIA = V.SEQUENCIAORIG"),
              QStringLiteral("GROUP BY V.SEQUENCIAORIG, P.VLRTOT"), QStringLiteral("ORDER BY V.SEQUENCIAORIG")};
  pais.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  pais.Open();
  for (pais.First(); !pais.Eof(); pais.Next()) {
    const double total = conv::Numero(pais, "VLRTOT");
    // Compared to the cent, so floating-point noise causes no update. A parent whose total already
    // agrees is skipped whole: its cost and discount are not refreshed either.
    if (Arredonda(conv::Numero(pais, "VLRTOTPAI"), 2) == Arredonda(total, 2)) continue;
    const double desconto = conv::Numero(pais, "VLRDESC");
    const double semServicos = conv::Numero(pais, "VLRTOTSEMSERV");
    // A parent of services only has no base for the percentage: 0.
    const double perc = semServicos != 0 ? Arredonda(desconto / semServicos * 100, 2) : 0.0;
    // The unit price comes from the total and the parent's own quantity, to four decimals: 100
    // over 3 gives 33.3333 while VLRTOT stays 100. A zero quantity keeps the old price. As for
    // PERCDESC, a discount of 15 on components of 300, 100 of them services, is 15 / 200, or 7.5.
    c.ExecSQL(QStringLiteral("UPDATE TGFITE SET"
                             " VLRUNIT = CASE WHEN QTDNEG <> 0 THEN ROUND(CAST(:TOTAL / QTDNEG AS NUMERIC(18, 6)), 4)"
                             " ELSE VLRUNIT END,"
                             " VLRCUS = :VLRCUS, VLRTOT = :VLRTOT, VLRDESC = :VLRDESC, PERCDESC = :PERCDESC"
                             " WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("TOTAL"), conv::Num(total)},
               {QStringLiteral("VLRCUS"), conv::Num(conv::Numero(pais, "VLRCUS"))},
               {QStringLiteral("VLRTOT"), conv::Num(Arredonda(total, 2))},
               {QStringLiteral("VLRDESC"), conv::Num(desconto)},
               {QStringLiteral("PERCDESC"), conv::Num(perc)},
               {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
               {QStringLiteral("SEQUENCIA"), conv::Int(conv::Inteiro(pais, "PAI"))}});
  }

  // Kit parents billed without any component leave the note with their
  // links.
  const QVariantList orfaos = c.SelectColumn(
      QStringLiteral("SELECT I.SEQUENCIA FROM TGFITE I, TGFVAR V"
                     " WHERE I.NUNOTA = :NUNOTA AND I.USOPROD <> 'S' AND I.USOPROD <> 'D'"
                     " AND V.NUNOTA = I.NUNOTA AND V.SEQUENCIA = I.SEQUENCIA AND V.NUNOTAORIG <> V.NUNOTA"
                     " AND NOT EXISTS (SELECT 1 FROM TGFVAR F WHERE F.NUNOTA = I.NUNOTA AND F.NUNOTAORIG = I.NUNOTA"
                     " AND F.SEQUENCIAORIG = I.SEQUENCIA AND F.SEQUENCIA <> I.SEQUENCIA)"
                     " AND EXISTS (SELECT 1 FROM TGFVAR K WHERE K.NUNOTA = V.NUNOTAORIG AND K.NUNOTAORIG = K.NUNOTA"
                     " AND K.SEQUENCIAORIG = V.SEQUENCIAORIG AND K.SEQUENCIA <> K.SEQUENCIAORIG)"),
      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  // These items had components in their origin note but have none here. The sequences were read in
  // full before the first delete, so removing rows does not disturb the list.
  for (const QVariant& s : orfaos) {
    const QList<QPair<QString, db::BoundValue>> chave{{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                                                      {QStringLiteral("SEQUENCIA"), conv::Int(s.toLongLong())}};
    // The links go before the item, so no TGFVAR row is left naming an item that no longer exists.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFVAR WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave);
    c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"), chave);
  }
}

// ---- warehouse volumes -----------------------------------------------------------------

void TdmFaturamento::CalculaVolumesWMS(qint64 nuNota) {
  // Each origin order gets its volumes recalculated and stored on its own header; the sum over the
  // orders then goes to the new note. The links to the orders must exist in TGFVAR beforehand, or
  // nothing is updated.
  TDmTSI& dm = Dm();
  db::Connection& c = dm.dba;
  const QVariantList pedidos =
      c.SelectColumn(QStringLiteral("SELECT DISTINCT NUNOTAORIG FROM TGFVAR WHERE NUNOTA = :NUNOTA"
                                    " AND NUNOTAORIG <> NUNOTA ORDER BY NUNOTAORIG"),
                     {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  double totalNota = 0;
  for (const QVariant& p : pedidos) {
    const qint64 pedido = p.toLongLong();
    // The separated quantities not invoiced yet, in volumes per product and
    // reduced unit (a conversion of 0 or none counts as 1).
    db::Query sep(nullptr, &c);
    sep.SQL = {QStringLiteral("SELECT I.CODPROD, PR.CODVOLRES, PR.CONVERVOL, W.QTDWMS"),
               QStringLiteral("FROM TGWITE W, TGWSEP S, TGFITE I, TGFPRO PR"),
               QStringLiteral("WHERE W.NUNOTA = :PEDIDO AND S.NUSEPARACAO = W.NUSEPARACAO AND S.NUMNOTA = 0"),
               QStringLiteral("AND I.NUNOTA = W.NUNOTA AND I.SEQUENCIA = W.SEQNOTA AND PR.CODPROD = I.CODPROD"),
               QStringLiteral("ORDER BY I.CODPROD")};
    sep.ParamByName(QStringLiteral("PEDIDO")).SetAsInteger(pedido);
    sep.Open();
    // Small list used as a map, keyed by product and unit; insertion order follows the product
    // order of the query.
    QList<QPair<QPair<qint64, QString>, double>> volumes;
    for (sep.First(); !sep.Eof(); sep.Next()) {
      // A product without a reduced unit is grouped under "0", which gives the key and the CODVOL
      // column a value.
      QString unid = conv::Texto(sep, "CODVOLRES");
      if (unid.isEmpty()) unid = QStringLiteral("0");
      // This local hides the conv namespace for plain uses, but conv::Numero and conv::Inteiro
      // below still resolve, since a name before :: is looked up among namespaces and types.
      const double conv = conv::Numero(sep, "CONVERVOL");
      // Each separated row is rounded up to whole volumes before it is summed: 25 units at 10 per
      // volume make 3, and two rows of 15 make 2 + 2 = 4, not 3. The small subtraction stops a
      // quotient such as 3.0000000001 from becoming 4.
      const double vol = std::ceil(conv::Numero(sep, "QTDWMS") / (conv != 0 ? conv : 1.0) - 1e-9);
      const QPair<qint64, QString> chave{conv::Inteiro(sep, "CODPROD"), unid};
      bool achou = false;
      for (auto& v : volumes)
        if (v.first == chave) {
          v.second += vol;
          achou = true;
        }
      if (!achou) volumes.append({chave, vol});
    }
    for (const auto& [chave, vol] : volumes) {
      const QList<QPair<QString, db::BoundValue>> k{{QStringLiteral("NUNOTA"), conv::Int(pedido)},
                                                    {QStringLiteral("CODPROD"), conv::Int(chave.first)},
                                                    {QStringLiteral("CODVOL"), conv::Txt(chave.second)}};
      // Only calculated rows (DIGITADO "N") are replaced, so a repeated run does not pile up
      // volumes and typed ones survive.
      c.ExecSQL(QStringLiteral("DELETE FROM TGFVOR WHERE NUNOTA = :NUNOTA AND CODPROD = :CODPROD AND CODVOL = :CODVOL"
                               " AND DIGITADO = 'N'"),
                k);
      QList<QPair<QString, db::BoundValue>> ins = k;
      ins.append({QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)});
      // The volumes are sums of ceilings and thus whole numbers, so the cast drops no fraction.
      ins.append({QStringLiteral("QTDVOL"), conv::Int(static_cast<qint64>(vol))});
      c.ExecSQL(QStringLiteral("INSERT INTO TGFVOR (NUNOTA, CODUSU, CODVOL, DIGITADO, CODPROD, QTDVOL)"
                               " VALUES (:NUNOTA, :CODUSU, :CODVOL, 'N', :CODPROD, :QTDVOL)"),
                ins);
    }
    // The sum covers all volume rows of the order, typed ones included, not just those written
    // above.
    const QVariant soma = c.SelectValue(QStringLiteral("SELECT SUM(QTDVOL) FROM TGFVOR WHERE NUNOTA = :NUNOTA"),
                                        {{QStringLiteral("NUNOTA"), conv::Int(pedido)}});
    // SUM over no rows is NULL; the order then keeps its QTDVOL and adds nothing to the note.
    if (soma.isNull() || !soma.isValid()) continue;
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :QTDVOL WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("QTDVOL"), conv::Num(soma.toDouble())}, {QStringLiteral("NUNOTA"), conv::Int(pedido)}});
    totalNota += soma.toDouble();
  }
  // A total of 0 leaves the new note's own QTDVOL as it was instead of clearing it.
  if (totalNota != 0)
    c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET QTDVOL = :QTDVOL WHERE NUNOTA = :NUNOTA"),
              {{QStringLiteral("QTDVOL"), conv::Num(totalNota)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
}

// ---- flexible prices -------------------------------------------------------------------

bool TdmFaturamento::TemFlex(qint64 nuNota) {
  // True only when the operation type, sale type, partner, seller and company all meet their
  // condition. These are inner joins, so one missing row is enough for false. The DHALTER
  // conditions pick the versions of the operation and sale types recorded on the note, not the
  // newest ones.
  return Dm()
      .dba
      .SelectValue(QStringLiteral("SELECT 1 FROM TGFCAB C, TGFTOP T, TGFTPV V, TGFPAR P, TGFVEN E, TGFEMP M"
                                  " WHERE C.NUNOTA = :NUNOTA"
                                  " AND T.CODTIPOPER = C.CODTIPOPER AND T.DHALTER = C.DHTIPOPER"
                                  " AND COALESCE(T.ATUALACDC, 'N') <> 'N'"
                                  " AND V.CODTIPVENDA = C.CODTIPVENDA AND V.DHALTER = C.DHTIPVENDA AND V.FLEX = 'S'"
                                  " AND P.CODPARC = C.CODPARC AND P.FLEX = 'S'"
                                  " AND E.CODVEND = C.CODVEND AND COALESCE(TRIM(E.GRUPORETENCAO), '') <> ''"
                                  " AND M.CODEMP = C.CODEMP AND M.FLEX = 'S'"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
      .isValid();
}

// ---- returns priced at the average of their origin notes -------------------------------

void TdmFaturamento::PrecoMediaNotasOrigem() {
  db::Query& cab = *queTGFCAB;
  db::Query& ite = *queTGFITE;
  // The return type decides which origin movement is averaged: "D" looks at "V" notes and "E" at
  // "C" notes. Other types stop here, before anything is posted or linked.
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  QString letra;
  if (tipMov == QLatin1String("D"))
    letra = QStringLiteral("V");
  else if (tipMov == QLatin1String("E"))
    letra = QStringLiteral("C");
  else
    throw Exception(QString::fromUtf8("Usar para preço \"Média das notas de origem\" só pode ser usado com Devolução "
                                      "de Venda ou Devolução de Compra."));
  // Pending edits are saved first, because the steps below work by note number and the item query
  // is closed and reopened; an unposted item would be missed.
  if (ite.State() == db::DataSetState::Edit || ite.State() == db::DataSetState::Insert) ite.Post();
  const TLigacaoOrigens& l = LigacaoOrigens;
  // The three callbacks are supplied from outside and are needed together. If one is unset the
  // method ends quietly, with the item posted but its price unchanged.
  if (!l.LigaItensPedidos || !l.VerificaAtendimento || !l.ValorAtendido) return;
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  // The order matters: the items are linked to their origins, the fulfilment is checked, and only
  // then is the attended value read.
  l.LigaItensPedidos(nuNota, tipMov, conv::Inteiro(cab, "CODPARC"));
  l.VerificaAtendimento(nuNota, letra);
  // Reopening brings in what the callbacks may have changed in the rows. It also loses the cursor
  // position, hence the move to the last row, which is the one item repriced here.
  ite.Close();
  ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  ite.Open();
  ite.Last();
  if (ite.RecordCount() == 0) return;
  ite.Edit();
  // The total is rounded first and the unit price derived from it. For 100.00 over 3 units at two
  // decimals the price is 33.33 and VLRTOT stays 100.00, so price times quantity can differ from
  // the total by a rounding remainder.
  const double total = Arredonda(l.ValorAtendido(nuNota, static_cast<int>(conv::Inteiro(ite, "SEQUENCIA")), letra), 2);
  const double qtd = conv::Numero(ite, "QTDNEG");
  conv::Campo(ite, "VLRTOT").SetAsFloat(total);
  // A zero quantity has no unit price to average.
  conv::Campo(ite, "VLRUNIT").SetAsFloat(
      qtd != 0 ? Arredonda(total / qtd, CriarDmProd().DecVlr(static_cast<int>(conv::Inteiro(ite, "CODPROD")))) : 0.0);
  ite.Post();
}
