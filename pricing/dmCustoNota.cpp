// The per-note work of the cost module: the cost rows of a note's items, the
// items' CUSTO from those rows (computed and then undone) and the ST base of
// an item from the variable cost of the product's recent entries or from a
// recent quotation, with the TGFCTD rows that record what was used.
#include <algorithm>

#include <QSet>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "base/rotinas.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmCusto.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/frmAvaliador.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace {
namespace dmCustoNota {

// Serves as the whitelist for the one column name that is pasted into SQL text. Each name here
// must also be selected by the header queries below, because the chosen one is then read back with
// FieldByName.
const QStringList& CamposDataCustoNota() {
  static const QStringList campos{QStringLiteral("DTNEG"), QStringLiteral("DTENTSAI"), QStringLiteral("DTFATUR"),
                                  QStringLiteral("DTMOV"), QStringLiteral("HRENTSAI")};
  return campos;
}

// A date bound so that both engines compare it with DATE and TIMESTAMP
// columns alike: a whole day as a date, a moment as a date and time.
db::BoundValue DataCustoNota(TDateTime d) {
  // A time of exactly midnight counts as "no time", so 5 March 00:00 is bound as a Date, while 5
  // March 14:30 is bound as a DateTime with its minutes kept.
  if (os::TimeOf(d) == 0) return {os::ToQDate(d), db::FieldType::Date};
  return {os::ToQDateTime(d), db::FieldType::DateTime};
}

// The last second of the day of a date without time; a moment as it is.
TDateTime FimDiaCustoNota(TDateTime d) { return os::TimeOf(d) != 0 ? d : os::DateOf(d) + os::EncodeTime(23, 59, 59); }

// An empty cost date falls back to DTNEG of the same row, so the data set passed in must hold both
// columns. The SQL counterpart is COALESCE(CAB.campo, CAB.DTNEG); the two have to stay in step, or
// the notes a query selects and the date computed here would disagree.
TDateTime DataCampoOuDtNegNota(db::DataSet& ds, const QString& campo) {
  db::Field& f = ds.FieldByName(campo);
  return f.IsNull() ? ds.FieldByName(QStringLiteral("DTNEG")).AsDateTime() : f.AsDateTime();
}

const QString kMensagemBaseSTCusto = QStringLiteral(
    "Não encontramos o Custo ou a Cotação para calcular a Base da ST.\r\n"
    "Verifique os custos do produto ou os parâmetros COTCSTDEVTOP e COTCSTDEVDIA");

}  // namespace dmCustoNota
}  // namespace

// Picks the note column that dates the costs: campoDataCusto_ when it is set, otherwise the result
// of CampoDataCusto(). Only the first is trimmed and upper-cased here, and the check below is case
// sensitive, so the second has to arrive already in the exact form of the list.
QString TdmCusto::CampoDataCustoNota() const {
  const QString campo = campoDataCusto_.isEmpty() ? CampoDataCusto() : campoDataCusto_.trimmed().toUpper();
  // The field is pasted into SQL: only the known note dates pass.
  if (!dmCustoNota::CamposDataCustoNota().contains(campo)) throw Exception(QStringLiteral("Campo de data do custo inválido: %1.").arg(campo));
  return campo;
}

// Reads what the cost routines need to know of a note. For a note that isn't there the result
// comes back as constructed, without existe being set, so callers test existe or qualifica before
// they use the other fields.
TdmCusto::CabecalhoCustoNota TdmCusto::LeCabecalhoCustoNota(int nuNota) {
  CabecalhoCustoNota r;
  const QString campo = CampoDataCustoNota();
  db::Query cab(nullptr, &dm_.dba);
  // The TOP is joined by code and by DHALTER, which gives the version the note was made with and
  // not the current one. The join is a LEFT one so that a note without a matching version is still
  // found; its CODTOP is then null, which keeps it from qualifying below.
  cab.SQL = QStringList{
      QStringLiteral("SELECT CAB.NUNOTA, CAB.STATUSNOTA, CAB.TIPMOV, CAB.CODEMP, CAB.CODEMPNEGOC,"),
      QStringLiteral("  CAB.DTNEG, CAB.DTENTSAI, CAB.DTFATUR, CAB.DTMOV, CAB.HRENTSAI,"),
      QStringLiteral("  TOPE.CODTIPOPER AS CODTOP, TOPE.PRECIFICA, TOPE.COMPLEMENTO"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("LEFT JOIN TGFTOP TOPE ON TOPE.CODTIPOPER = CAB.CODTIPOPER AND TOPE.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  if (cab.Eof()) return r;
  r.existe = true;
  r.tipMov = cab.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed();
  r.codEmp = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  r.codEmpNegoc = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMPNEGOC")).AsInteger());
  // Confirmed, with a TOP version that prices (PRECIFICA not "N").
  r.qualifica = cab.FieldByName(QStringLiteral("STATUSNOTA")).AsString() == QLatin1String("L") &&
                !cab.FieldByName(QStringLiteral("CODTOP")).IsNull() &&
                cab.FieldByName(QStringLiteral("PRECIFICA")).AsString() != QLatin1String("N");
  // datas points to the row the date is taken from. origem is declared outside the if because
  // datas may still point to it when the date is read after the block.
  db::DataSet* datas = &cab;
  db::Query origem(nullptr, &dm_.dba);
  if (dtCompCalcCusto_ != 0 && cab.FieldByName(QStringLiteral("COMPLEMENTO")).AsString() == QLatin1String("S")) {
    // A complement is dated by its origin note: the greatest of its links.
    origem.SQL = QStringList{
        QStringLiteral("SELECT CAB.DTNEG, CAB.DTENTSAI, CAB.DTFATUR, CAB.DTMOV, CAB.HRENTSAI FROM TGFCAB CAB"),
        QStringLiteral("WHERE CAB.NUNOTA = (SELECT MAX(VAR.NUNOTAORIG) FROM TGFVAR VAR WHERE VAR.NUNOTA = :NUNOTA)")};
    origem.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    origem.Open();
    // A complement without links gets NULL from the MAX, so no origin row comes back and the note
    // keeps its own dates.
    if (!origem.Eof()) datas = &origem;
  }
  // The DTNEG fallback is taken from the same row as the field, so a complement dated by its
  // origin falls back to the origin's DTNEG and not to its own.
  r.dataCusto = dmCustoNota::DataCampoOuDtNegNota(*datas, campo);
  // Without modoHora_ the time is cut off, so notes of 09:00 and 14:30 on one day get the same
  // cost date and share a cost row. CalculaCustoNota relies on this when it compares cost dates
  // for equality.
  if (!modoHora_) r.dataCusto = os::DateOf(r.dataCusto);
  return r;
}

// Gives the company part of the cost key. When costs aren't kept by company, they are all filed
// under company 1. Otherwise, in a transfer, sequence -2 belongs to codEmpNegoc and sequence 2 to
// codEmp.
int TdmCusto::EmpresaCustoItem(const CabecalhoCustoNota& cab, int sequencia) const {
  if (!ParamComerciais.Custo.CustoPorEmp) return 1;
  // A transfer's receiving side (negative sequences) is the other company.
  return cab.tipMov == QLatin1String("T") && sequencia < 0 ? cab.codEmpNegoc : cab.codEmp;
}

// Rebuilds the cost rows that the note's items feed, in one transaction: it clears the old
// quantities, gathers the notes that share the cost date and passes their items to the evaluator
// in a fixed order. The count in mensagem covers this note's own items only, though items of other
// notes are recomputed with them.
void TdmCusto::CalculaCustoNota(int nuNota, QString& mensagem) {
  int itens = 0;
  // A far date that stands for "nothing computed yet". It is replaced at the end by the note's
  // cost date, and only if at least one of its items was processed.
  dataInicialCusto_ = os::EncodeDate(2100, 1, 1);
  TfrmAvaliador& aval = Avaliador();
  aval.IniciaVariaveis();
  dm_.dba.InOwnTransaction([&] {
    const CabecalhoCustoNota info = LeCabecalhoCustoNota(nuNota);
    // This leaves the transaction body only. The message is still set afterwards, and for a note
    // that doesn't qualify it reports 0 lines.
    if (!info.qualifica) return;
    // A note's header and the items that make its cost rows: for a transfer
    // the receiving side (negative sequences), otherwise the positive ones.
    auto abre = [&](int nota, const CabecalhoCustoNota& c, db::Query& cab, db::Query& ite) {
      cab.SQL = QStringList{QStringLiteral("SELECT CAB.* FROM TGFCAB CAB WHERE CAB.NUNOTA = :NUNOTA")};
      cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nota);
      cab.Open();
      // The sign of the sequence is chosen from the header passed in, not from the note being
      // computed, since another note of the same day may be a transfer when this one isn't, or the
      // reverse.
      ite.SQL = QStringList{QStringLiteral("SELECT ITE.* FROM TGFITE ITE WHERE ITE.NUNOTA = :NUNOTA"),
                            c.tipMov == QLatin1String("T") ? QStringLiteral("AND ITE.SEQUENCIA < 0")
                                                           : QStringLiteral("AND ITE.SEQUENCIA > 0"),
                            QStringLiteral("ORDER BY ITE.SEQUENCIA")};
      ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nota);
      ite.Open();
    };
    // The key of a cost row apart from its date. Texto() makes it comparable in a set, for example
    // "1|500|0|A" for company 1, product 500, no location and control A. The control comes last
    // because it is free text: a "|" inside it can't be confused with the separators of the
    // numbers before it.
    struct ChaveItem {
      int codEmp, codProd, codLocal;
      QString controle;
      QString Texto() const { return QStringLiteral("%1|%2|%3|%4").arg(codEmp).arg(codProd).arg(codLocal).arg(controle); }
    };
    // Brings an item to the key its cost is filed under. Location becomes 0 when costs aren't kept
    // by location, so items from different locations then fall on one key. The same key is built
    // for this note and for the others, which is what makes the set lookup further down work.
    auto chaveItem = [&](const CabecalhoCustoNota& c, db::DataSet& ite) {
      const int sequencia = static_cast<int>(ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
      return ChaveItem{EmpresaCustoItem(c, sequencia), static_cast<int>(ite.FieldByName(QStringLiteral("CODPROD")).AsInteger()),
                       ParamComerciais.Custo.CustoPorLoc
                           ? static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger())
                           : 0,
                       ControleCusto(ite.FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed())};
    };

    // These two stay open over the whole transaction body: the items are walked once to collect
    // the keys and again, rewound with First(), to compute the costs.
    db::Query cab(nullptr, &dm_.dba), ite(nullptr, &dm_.dba);
    abre(nuNota, info, cab, ite);
    // The cost row of a key and date holds every entry of that date. It is
    // rebuilt: it first gives up the quantity an earlier computation left,
    // so that its first entry replaces it, and the entries of the date are
    // averaged into it by their quantities: this note's lines and those of
    // the other notes of the same cost date.
    QSet<QString> chaves;
    QList<int> produtos;
    for (; !ite.Eof(); ite.Next()) {
      const ChaveItem k = chaveItem(info, ite);
      // Items that share a key share a cost row, so one reset per key is enough.
      if (chaves.contains(k.Texto())) continue;
      chaves.insert(k.Texto());
      if (!produtos.contains(k.codProd)) produtos << k.codProd;
      // Every reset has to be done before the first CalculaCustoItem call below. Resetting a row
      // between entries would throw away the quantity of those already averaged into it. If a key
      // has no row yet, the update matches nothing and creates nothing.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCUS SET QTDNEG = 0 WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP "
                                     "AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE AND DTATUAL = :DTATUAL"),
                      {{QStringLiteral("CODPROD"), {k.codProd, db::FieldType::Integer}},
                       {QStringLiteral("CODEMP"), {k.codEmp, db::FieldType::Integer}},
                       {QStringLiteral("CODLOCAL"), {k.codLocal, db::FieldType::Integer}},
                       {QStringLiteral("CONTROLE"), {k.controle, db::FieldType::String}},
                       {QStringLiteral("DTATUAL"), {os::ToQDateTime(info.dataCusto), db::FieldType::DateTime}}});
    }
    // The note itself is in the list from the start, so it is computed even when no other note
    // shares its date.
    QList<int> notas{nuNota};
    // With no products the IN list below would be empty, which is not valid SQL.
    if (!produtos.isEmpty()) {
      // Other confirmed notes with these products dated on the same day (or
      // moment), or complements whose origin is; each is then checked for
      // the cost date it really has.
      const QString campo = CampoDataCustoNota();
      // One numbered parameter for each product, :P0, :P1 and so on, filled by the same index
      // further down.
      QStringList marcas;
      for (int i = 0; i < produtos.size(); ++i) marcas << QStringLiteral(":P%1").arg(i);
      db::Query outras(nullptr, &dm_.dba);
      // This query only narrows the candidates by product and date. Company, location and control
      // are not compared here; that happens item by item through the keys.
      outras.SQL = QStringList{
          QStringLiteral("SELECT CAB.NUNOTA FROM TGFCAB CAB WHERE CAB.STATUSNOTA = 'L' AND CAB.NUNOTA <> :NUNOTA"),
          QStringLiteral("AND EXISTS (SELECT 1 FROM TGFITE ITE WHERE ITE.NUNOTA = CAB.NUNOTA AND ITE.CODPROD IN (%1))")
              .arg(marcas.join(QStringLiteral(", "))),
          QStringLiteral("AND ((COALESCE(CAB.%1, CAB.DTNEG) >= :DTINI AND COALESCE(CAB.%1, CAB.DTNEG) <= :DTFIM)")
              .arg(campo)};
      // The text above opens a parenthesis that is closed only before the ORDER BY, so this OR
      // widens the date condition alone. Outside that parenthesis it would also bring in notes
      // that aren't confirmed or don't have these products.
      if (dtCompCalcCusto_ != 0)
        outras.SQL << QStringLiteral("OR EXISTS (SELECT 1 FROM TGFVAR VAR INNER JOIN TGFCAB ORIG ON ORIG.NUNOTA = "
                                     "VAR.NUNOTAORIG WHERE VAR.NUNOTA = CAB.NUNOTA AND COALESCE(ORIG.%1, ORIG.DTNEG) "
                                     ">= :DTINI AND COALESCE(ORIG.%1, ORIG.DTNEG) <= :DTFIM)")
                          .arg(campo);
      outras.SQL << QStringLiteral(") ORDER BY CAB.NUNOTA");
      outras.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      for (int i = 0; i < produtos.size(); ++i) outras.ParamByName(QStringLiteral("P%1").arg(i)).SetAsInteger(produtos[i]);
      // For a cost date of 5 March without time the bounds are 5 March and 5 March 23:59:59. For 5
      // March 14:30 both bounds are 14:30, so only notes of that very moment are found.
      const db::BoundValue ini = dmCustoNota::DataCustoNota(info.dataCusto);
      outras.ParamByName(QStringLiteral("DTINI")).Value = ini.value;
      outras.ParamByName(QStringLiteral("DTINI")).DataType = ini.type;
      outras.ParamByName(QStringLiteral("DTFIM")).SetAsDateTime(dmCustoNota::FimDiaCustoNota(info.dataCusto));
      outras.Open();
      for (; !outras.Eof(); outras.Next()) {
        const int outra = static_cast<int>(outras.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
        const CabecalhoCustoNota c = LeCabecalhoCustoNota(outra);
        // The query accepts a complement by its own date or by its origin's, while the header read
        // gives the single date that counts. A complement entered on this day whose origin has
        // another date drops out here. The TOP's PRECIFICA, which the query doesn't look at, is
        // also checked here through qualifica.
        if (c.qualifica && c.dataCusto == info.dataCusto) notas << outra;
      }
      // With note 120 being computed and 95 and 130 found, the order becomes 95, 120, 130. The
      // order matters because the first entry replaces the cleared row and the later ones are
      // averaged into it.
      std::sort(notas.begin(), notas.end());
    }

    // The notes in number order, so that the row is the same whichever of
    // them is recomputed; of the others only the entries of this note's keys.
    for (int nota : notas) {
      const bool propria = nota == nuNota;
      const CabecalhoCustoNota c = propria ? info : LeCabecalhoCustoNota(nota);
      // Declared inside the loop, so each other note gets its own queries and they are released
      // before the next note is opened.
      db::Query cabOutra(nullptr, &dm_.dba), iteOutra(nullptr, &dm_.dba);
      if (!propria) abre(nota, c, cabOutra, iteOutra);
      db::Query& cabN = propria ? cab : cabOutra;
      db::Query& iteN = propria ? ite : iteOutra;
      // The header has to be loaded before the items of its note, because CalculaCustoItem
      // receives only the item and its key.
      aval.CarregaCabecalho(cabN, true);
      for (iteN.First(); !iteN.Eof(); iteN.Next()) {
        const ChaveItem k = chaveItem(c, iteN);
        // Other items of the other notes are skipped because their rows were not reset above;
        // running them again would count their quantities a second time.
        if (!propria && !chaves.contains(k.Texto())) continue;
        double custoComICMS = 0;
        // All entries are filed under the date of the note being computed, which the filter above
        // has made equal to the cost date of the others.
        aval.CalculaCustoItem(iteN, k.codLocal, custoComICMS, info.dataCusto, k.controle, k.codEmp);
        if (propria) ++itens;
      }
    }
    // The evaluator and the note taxes of the shared module are left on this
    // note's header, as its callers expect.
    if (notas.last() != nuNota) aval.CarregaCabecalho(cab, true);
    if (itens > 0 && info.dataCusto < dataInicialCusto_) dataInicialCusto_ = info.dataCusto;
  });
  mensagem = QStringLiteral("%1 linha(s) afetadas.").arg(itens);
}

// Works in two phases. The first computes the costs inside RunUndone and keeps only the figures in
// custos; the second opens its own transaction and writes them to the items and, on request, to
// the requisitions they serve. The order can't be merged, since whatever is written in the first
// phase is taken back.
void TdmCusto::AtualizaCustoItens(int nuNota, bool reprecificaRequisicoes) {
  struct CustoItem {
    int sequencia;
    double custo;
  };
  // Declared outside the undone block because it is the only thing that has to survive it.
  QList<CustoItem> custos;
  // The cost rows are recomputed only to be read: everything written here
  // is undone, and a caller's pending rows stay as they were.
  dm_.dba.RunUndone([&] {
    QString mensagem;
    CalculaCustoNota(nuNota, mensagem);
    const CabecalhoCustoNota info = LeCabecalhoCustoNota(nuNota);
    // Only existence is required, not qualifica. For a note that doesn't qualify CalculaCustoNota
    // changes no cost row, and the items then take the cost of rows already stored for that date,
    // if there are any.
    if (!info.existe) return;
    db::Query ite(nullptr, &dm_.dba);
    // Both signs of SEQUENCIA are read, so in a transfer the sending and the receiving items each
    // get a cost, looked up under their own company.
    ite.SQL = QStringList{
        QStringLiteral("SELECT ITE.SEQUENCIA, ITE.CODPROD, ITE.CODLOCALORIG, ITE.CONTROLE FROM TGFITE ITE"),
        QStringLiteral("WHERE ITE.NUNOTA = :NUNOTA ORDER BY ITE.SEQUENCIA")};
    ite.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
    ite.Open();
    // DTATUAL equal to the cost date, whether a date or a date and time was
    // stored for a whole day.
    const QString sqlCusto = QStringLiteral(
        "SELECT CUSSEMICM FROM TGFCUS WHERE CODPROD = :CODPROD AND CODEMP = :CODEMP AND CODLOCAL = :CODLOCAL "
        "AND CONTROLE = :CONTROLE AND DTATUAL >= :DTINI AND DTATUAL <= :DTFIM");
    for (; !ite.Eof(); ite.Next()) {
      const int sequencia = static_cast<int>(ite.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
      // The key must be normalised in the same way as when the row was written; otherwise the
      // lookup finds no row and the item silently keeps its old CUSTO.
      const int codLocal = LocalCusto(static_cast<int>(ite.FieldByName(QStringLiteral("CODLOCALORIG")).AsInteger()));
      const QString controle = ControleCusto(ite.FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed());
      const QVariant v = dm_.dba.SelectValue(
          sqlCusto, {{QStringLiteral("CODPROD"), {ite.FieldByName(QStringLiteral("CODPROD")).AsInteger(), db::FieldType::Integer}},
                     {QStringLiteral("CODEMP"), {EmpresaCustoItem(info, sequencia), db::FieldType::Integer}},
                     {QStringLiteral("CODLOCAL"), {codLocal, db::FieldType::Integer}},
                     {QStringLiteral("CONTROLE"), {controle, db::FieldType::String}},
                     {QStringLiteral("DTINI"), dmCustoNota::DataCustoNota(info.dataCusto)},
                     {QStringLiteral("DTFIM"), {os::ToQDateTime(info.dataCusto), db::FieldType::DateTime}}});
      // An invalid result adds nothing to the list, so the item keeps the CUSTO it has. A null
      // cost is a result and is written as 0.
      if (v.isValid()) custos.append({sequencia, v.isNull() ? 0.0 : v.toDouble()});
    }
  });

  QList<qint64> requisicoes;
  dm_.dba.InOwnTransaction([&] {
    db::Query req(nullptr, &dm_.dba);
    // Finds the items of requisitions (TIPMOV 'Q') that TGFVAR links to one item of this note as
    // their origin. The text is set once, and the query is closed and reopened with new parameters
    // for each item.
    req.SQL = QStringList{
        QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG FROM TGFVAR VAR"),
        QStringLiteral("INNER JOIN TGFITE ITE ON ITE.NUNOTA = VAR.NUNOTA AND ITE.SEQUENCIA = VAR.SEQUENCIA"),
        QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = VAR.NUNOTA"),
        QStringLiteral("WHERE VAR.NUNOTAORIG = :NUNOTA AND VAR.SEQUENCIAORIG = :SEQUENCIA AND CAB.TIPMOV = 'Q'"),
        QStringLiteral("ORDER BY ITE.NUNOTA, ITE.SEQUENCIA")};
    for (const CustoItem& c : custos) {
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET CUSTO = :CUSTO WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                      {{QStringLiteral("CUSTO"), {c.custo, db::FieldType::Float}},
                       {QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                       {QStringLiteral("SEQUENCIA"), {c.sequencia, db::FieldType::Integer}}});
      if (!reprecificaRequisicoes) continue;
      // The requisition items served by this item take its new cost as
      // their unit price.
      req.Close();
      req.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      req.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(c.sequencia);
      req.Open();
      for (; !req.Eof(); req.Next()) {
        const qint64 nuReq = req.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
        const double qtd = req.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
        // The product is formed in decimal arithmetic and rounded once, to cents: 3 units at 1.234
        // make 3.702 and are stored as 3.70. VLRUNIT itself keeps the unrounded cost.
        const double total = impostos::Dec(qtd).Vezes(impostos::Dec(c.custo)).Arredonda(2).Valor();
        dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFITE SET VLRUNIT = :VLRUNIT, VLRTOT = :VLRTOT "
                                       "WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                        {{QStringLiteral("VLRUNIT"), {c.custo, db::FieldType::Float}},
                         {QStringLiteral("VLRTOT"), {total, db::FieldType::Float}},
                         {QStringLiteral("NUNOTA"), {nuReq, db::FieldType::Integer}},
                         {QStringLiteral("SEQUENCIA"), {req.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger(), db::FieldType::Integer}}});
        // A requisition may be served by several items of the note, so it is listed once however
        // many of its lines change.
        if (!requisicoes.contains(nuReq)) requisicoes.append(nuReq);
      }
    }
    // Each repriced requisition gets its taxes and totals recomputed once,
    // after its last item.
    if (!requisicoes.isEmpty() && RegistroDmNumeracao::Registrado()) {
      // This step depends on a registered numbering service; without one the new prices are saved
      // and no taxes are recomputed here. It runs in the same transaction as the price updates,
      // after all of them, so the totals are built on the final prices.
      std::sort(requisicoes.begin(), requisicoes.end());
      for (qint64 nuReq : requisicoes) RegistroDmNumeracao::Instancia().CalculaICMS(nuReq, 1);
    }
  });
}

// Returns the average unit cost times the quantity. The average comes from the entries of the
// product or, if that isn't above zero, from a quotation. The rows that justify the figure are
// only kept in memory; they reach TGFCTD when AplicaCustosST is called and are dropped by
// CancelaCustosST.
double TdmCusto::BaseSTCusto(int nuNota, int sequencia, double quantidade, const QString& controle, int codLocal,
                             int codProd) {
  // The item's earlier rows go, in the cache and when applied.
  for (int i = custosST_.size() - 1; i >= 0; --i)
    if (custosST_[i].nuNota == nuNota && custosST_[i].sequencia == sequencia) custosST_.removeAt(i);
  // The item is remembered even if no row is added for it later. AplicaCustosST then still deletes
  // what an earlier calculation stored, also when this one ends in the return of 0 below.
  if (!itensCustoST_.contains(qMakePair(nuNota, sequencia))) itensCustoST_.append(qMakePair(nuNota, sequencia));

  const QString campo = CampoDataCustoNota();
  db::Query cab(nullptr, &dm_.dba);
  cab.SQL = QStringList{
      QStringLiteral("SELECT CAB.CODEMP, CAB.DTNEG, CAB.DTENTSAI, CAB.DTFATUR, CAB.DTMOV, CAB.HRENTSAI, TOPE.USACUSMEDBASEST"),
      QStringLiteral("FROM TGFCAB CAB"),
      QStringLiteral("INNER JOIN TGFTOP TOPE ON TOPE.CODTIPOPER = CAB.CODTIPOPER AND TOPE.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  // Without USACUSMEDBASEST = 'S' in the note's TOP version the cost plays no part in the base,
  // and neither does a note or TOP version that isn't found. The caller gets 0, not an error.
  if (cab.Eof() || cab.FieldByName(QStringLiteral("USACUSMEDBASEST")).AsString() != QLatin1String("S")) return 0;

  const int codEmp = static_cast<int>(cab.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  const TDateTime dataRef = dmCustoNota::DataCampoOuDtNegNota(cab, campo);
  // Read once, so that all rows of this calculation carry the same moment.
  const TDateTime dhAlter = dm_.DataHoraServidor();
  const bool porEmp = ParamComerciais.Custo.CustoPorEmp;
  const bool porLoc = ParamComerciais.Custo.CustoPorLoc;
  const bool porCont = ParamComerciais.Custo.CustoPorCont;
  // Two company values are needed: codEmp filters notes, which carry their real company, while
  // empCusto looks up cost rows, which sit under company 1 when costs aren't kept by company.
  const int empCusto = porEmp ? codEmp : 1;
  const int localCusto = LocalCusto(codLocal);
  const QString controleCusto = ControleCusto(controle.trimmed());
  // Pasted into three places of the queries below. It is acceptable as text only because
  // CampoDataCustoNota has checked campo against the fixed list.
  const QString dataEntrada = QStringLiteral("COALESCE(CAB.%1, CAB.DTNEG)").arg(campo);

  // Entries of the last three months that move stock in, or complements
  // that touch the fiscal books.
  db::Query ent(nullptr, &dm_.dba);
  // A null PRECIFICA counts as 'S', so only an explicit 'N' excludes a TOP. Sequences above zero
  // leave out the receiving side of transfers.
  ent.SQL = QStringList{
      QStringLiteral("SELECT ITE.NUNOTA, ITE.SEQUENCIA, ITE.QTDNEG, ITE.ATUALESTOQUE, TOPE.COMPLEMENTO, %1 AS DTCUSTO")
          .arg(dataEntrada),
      QStringLiteral("FROM TGFITE ITE"),
      QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
      QStringLiteral("INNER JOIN TGFTOP TOPE ON TOPE.CODTIPOPER = CAB.CODTIPOPER AND TOPE.DHALTER = CAB.DHTIPOPER"),
      QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND CAB.STATUSNOTA = 'L' AND COALESCE(TOPE.PRECIFICA, 'S') <> 'N'"),
      QStringLiteral("AND ITE.RESERVA = 'N' AND ITE.SEQUENCIA > 0"),
      QStringLiteral("AND (ITE.ATUALESTOQUE = 1 OR (TOPE.COMPLEMENTO = 'S' AND TOPE.ATUALLIVFIS IN ('A', 'E')))"),
      QStringLiteral("AND %1 >= :DTINI AND %1 <= :DTFIM").arg(dataEntrada)};
  // Each filter is added only if costs are kept by that key. Its parameter is set under the same
  // condition further down; the two groups of ifs must be changed together, or a parameter is
  // missing or has no place in the text.
  if (porEmp) ent.SQL << QStringLiteral("AND CAB.CODEMP = :CODEMP");
  if (porLoc) ent.SQL << QStringLiteral("AND ITE.CODLOCALORIG = :CODLOCAL");
  if (porCont) ent.SQL << QStringLiteral("AND ITE.CONTROLE = :CONTROLE");
  ent.SQL << QStringLiteral("ORDER BY ITE.NUNOTA, ITE.SEQUENCIA");
  ent.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  ent.ParamByName(QStringLiteral("DTINI")).SetAsDate(DecMes(dataRef, 3));
  ent.ParamByName(QStringLiteral("DTFIM")).SetAsDateTime(dmCustoNota::FimDiaCustoNota(dataRef));
  if (porEmp) ent.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  if (porLoc) ent.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  if (porCont) ent.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controleCusto);
  ent.Open();

  // The cost an entry came in with: the latest cost row of the keys not
  // after the entry's cost date.
  const QString sqlCusto = QStringLiteral(
      "SELECT CUS.DTATUAL, CUS.CUSVARIAVEL FROM TGFCUS CUS WHERE CUS.CODPROD = :CODPROD AND CUS.CODEMP = :CODEMP "
      "AND CUS.CODLOCAL = :CODLOCAL AND CUS.CONTROLE = :CONTROLE AND CUS.DTATUAL <= :DTFIM ORDER BY CUS.DTATUAL DESC");
  db::Query cus(nullptr, &dm_.dba);
  cus.SQL = QStringList{sqlCusto};
  impostos::TDecimal soma, pesos;
  QList<CustoST> usados;
  for (; !ent.Eof(); ent.Next()) {
    const TDateTime dtEntrada = ent.FieldByName(QStringLiteral("DTCUSTO")).AsDateTime();
    cus.Close();
    cus.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    cus.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(empCusto);
    cus.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(localCusto);
    cus.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controleCusto);
    // For an entry dated as a whole day the limit is 23:59:59, so a cost row stamped at any time
    // of that day counts. An entry with a time sees only rows up to that moment.
    cus.ParamByName(QStringLiteral("DTFIM")).SetAsDateTime(dmCustoNota::FimDiaCustoNota(dtEntrada));
    cus.Open();
    // An entry without a cost row adds neither value nor weight, and so doesn't pull the average
    // towards zero.
    if (cus.Eof()) continue;
    const double qtd = ent.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
    // The weight is the quantity times ATUALESTOQUE, and a complement adds its quantity on top. A
    // complement of 10 units that doesn't move stock (ATUALESTOQUE 0) therefore weighs 10 and not
    // 0; without that it would have no influence on the average.
    impostos::TDecimal peso = impostos::Dec(qtd).Vezes(impostos::Dec(ent.FieldByName(QStringLiteral("ATUALESTOQUE")).AsFloat()));
    if (ent.FieldByName(QStringLiteral("COMPLEMENTO")).AsString() == QLatin1String("S")) peso += impostos::Dec(qtd);
    const double cusVariavel = cus.FieldByName(QStringLiteral("CUSVARIAVEL")).AsFloat();
    // Builds a weighted average: 10 units at 5.00 and 30 at 6.00 give 50 + 180 = 230 over a weight
    // of 40, that is 5.75.
    soma += impostos::Dec(cusVariavel).Vezes(peso);
    pesos += peso;
    CustoST c;
    c.nuNota = nuNota;
    c.sequencia = sequencia;
    c.nuNotaOrig = static_cast<int>(ent.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
    c.sequenciaOrig = static_cast<int>(ent.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger());
    c.dhCusto = cus.FieldByName(QStringLiteral("DTATUAL")).AsDateTime();
    c.vlrCus = cusVariavel;
    c.codUsu = dm_.CodUsuLogado;
    c.dhAlter = dhAlter;
    usados.append(c);
  }
  // Entries whose weights don't add up to more than zero give 0, which avoids a division by zero
  // and leads on to the quotation.
  double media = pesos > impostos::TDecimal() ? soma.Valor() / pesos.Valor() : 0;

  if (media <= 0) {
    // No cost from entries: the latest quotation of the configured TOPs.
    const QList<int> tops = topsCotacao_.isEmpty() ? QList<int>{0} : topsCotacao_;
    QStringList marcas;
    for (int i = 0; i < tops.size(); ++i) marcas << QStringLiteral(":TOP%1").arg(i);
    db::Query cot(nullptr, &dm_.dba);
    cot.SQL = QStringList{
        QStringLiteral("SELECT CAB.NUNOTA, ITE.VLRUNIT, %1 AS DTCUSTO FROM TGFITE ITE").arg(dataEntrada),
        QStringLiteral("INNER JOIN TGFCAB CAB ON CAB.NUNOTA = ITE.NUNOTA"),
        QStringLiteral("WHERE ITE.CODPROD = :CODPROD AND CAB.STATUSNOTA = 'L' AND CAB.DTNEG >= :DTMIN"),
        QStringLiteral("AND CAB.CODTIPOPER IN (%1)").arg(marcas.join(QStringLiteral(", ")))};
    if (porEmp) cot.SQL << QStringLiteral("AND CAB.CODEMP = :CODEMP");
    // Only the first row is read below: the latest DTNEG and, on the same date, the highest note
    // number. If that quotation has no positive price, older ones are not tried.
    cot.SQL << QStringLiteral("ORDER BY CAB.DTNEG DESC, CAB.NUNOTA DESC");
    cot.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    // Counted in whole days back from the reference date: with diasCotacao_ at 30, a note of 31
    // May at any hour accepts quotations from 1 May on.
    cot.ParamByName(QStringLiteral("DTMIN")).SetAsDate(os::DateOf(dataRef) - diasCotacao_);
    for (int i = 0; i < tops.size(); ++i) cot.ParamByName(QStringLiteral("TOP%1").arg(i)).SetAsInteger(tops[i]);
    if (porEmp) cot.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
    cot.Open();
    if (!cot.Eof() && cot.FieldByName(QStringLiteral("VLRUNIT")).AsFloat() > 0) {
      media = cot.FieldByName(QStringLiteral("VLRUNIT")).AsFloat();
      CustoST c;
      c.nuNota = nuNota;
      c.sequencia = sequencia;
      c.dhCusto = cot.FieldByName(QStringLiteral("DTCUSTO")).AsDateTime();
      c.vlrCus = media;
      // Marks the row as coming from a quotation; AplicaCustosST writes a zero here as null.
      c.nuNotaCotacao = static_cast<int>(cot.FieldByName(QStringLiteral("NUNOTA")).AsInteger());
      c.codUsu = dm_.CodUsuLogado;
      c.dhAlter = dhAlter;
      usados.append(c);
    } else {
      // This drops the pending rows of all items, not just of this one, so after the exception the
      // earlier items have to be calculated again before anything can be applied.
      CancelaCustosST();
      throw Exception(dmCustoNota::kMensagemBaseSTCusto);
    }
  }
  // The rows join the cache only now, once a cost has been found.
  custosST_.append(usados);
  // Rounding comes last, on the product: 5.75 times 4 units gives 23. Rounding the average first
  // would multiply its error by the quantity.
  return Arredonda(media * quantidade, static_cast<qint16>(custoDec_));
}

// Writes the result of the BaseSTCusto calls made since the last apply or cancel. Deletes and
// inserts share one transaction, so an item's stored rows are replaced together. The cache ends up
// empty on success as well as on failure.
void TdmCusto::AplicaCustosST() {
  try {
    dm_.dba.InOwnTransaction([&] {
      dm_.dba.Guarded([&] {
        // All deletes come before the inserts. They cover each calculated item, including those
        // that have no new rows.
        for (const auto& item : itensCustoST_)
          dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                          {{QStringLiteral("NUNOTA"), {item.first, db::FieldType::Integer}},
                           {QStringLiteral("SEQUENCIA"), {item.second, db::FieldType::Integer}}});
        for (const CustoST& c : custosST_)
          dm_.dba.ExecSQL(
              QStringLiteral("INSERT INTO TGFCTD (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, DHCUSTO, VLRCUS, "
                             "NUNOTACOTACAO, CODUSU, DHALTER) VALUES (:NUNOTA, :SEQUENCIA, :NUNOTAORIG, :SEQUENCIAORIG, "
                             ":DHCUSTO, :VLRCUS, :NUNOTACOTACAO, :CODUSU, :DHALTER)"),
              {{QStringLiteral("NUNOTA"), {c.nuNota, db::FieldType::Integer}},
               {QStringLiteral("SEQUENCIA"), {c.sequencia, db::FieldType::Integer}},
               {QStringLiteral("NUNOTAORIG"), {c.nuNotaOrig, db::FieldType::Integer}},
               {QStringLiteral("SEQUENCIAORIG"), {c.sequenciaOrig, db::FieldType::Integer}},
               {QStringLiteral("DHCUSTO"), {os::ToQDateTime(c.dhCusto), db::FieldType::DateTime}},
               {QStringLiteral("VLRCUS"), {c.vlrCus, db::FieldType::Float}},
               {QStringLiteral("NUNOTACOTACAO"),
                {c.nuNotaCotacao ? QVariant(c.nuNotaCotacao) : QVariant(QMetaType(QMetaType::Int)), db::FieldType::Integer}},
               {QStringLiteral("CODUSU"), {c.codUsu, db::FieldType::Integer}},
               {QStringLiteral("DHALTER"), {os::ToQDateTime(c.dhAlter), db::FieldType::DateTime}}});
      });
    });
  } catch (...) {
    // After a failure nothing stays pending, so calling this method again writes nothing; the
    // bases must be calculated anew.
    CancelaCustosST();
    throw;
  }
  CancelaCustosST();
}

void TdmCusto::CancelaCustosST() {
  // Both lists are emptied together. An item left in itensCustoST_ without its rows would have its
  // stored records deleted by the next apply.
  custosST_.clear();
  itensCustoST_.clear();
}

// Deletes the stored rows at once and doesn't touch the cache: rows still pending for the item
// would be inserted by a later AplicaCustosST. Note number 0 is ignored.
void TdmCusto::ExcluiCustosST(int nuNota, int sequencia) {
  if (nuNota == 0) return;
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCTD WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
                  {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}},
                   {QStringLiteral("SEQUENCIA"), {sequencia, db::FieldType::Integer}}});
}
