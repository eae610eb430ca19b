/*
 * Closes a production note by taking each product item from the lots standing at its final stage,
 * oldest first, and adding to the note the raw materials those lots used. FecharLote drives the
 * work: LocalizaEtapaFinal picks the stage, TGFEAC gives the lot balances, and Preco values each
 * raw-material line. A balance is the sum of QTD times ATUALESTOQUE, so a movement with -1 takes
 * stock out without changing older rows. All the writing is done in one transaction, committed
 * only after every item has been filled in full.
 */
#include "assets/production/dmFecharLoteProducao.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Dialect.h"
#include "platform/Exception.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "pricing/dmTPVTaxas.h"
#include "platform/db/MemoryTable.h"
#include "platform/num/Decimal.h"

using num::Decimal;

namespace dmFecharLoteProducao {

// A blank control becomes one space, so that empty and blank values compare as equal and are
// stored alike. Other text comes back as it was, with its outer spaces.
QString Controle(const QString& c) { return c.trimmed().isEmpty() ? QStringLiteral(" ") : c; }

// What the partner holds of the product at the stage and location.
Decimal SaldoParceiro(TDmTSI& dm, qint64 codParc, int codProd, int etapa, int codLocal) {
  // The partner is that of the note that made the movement (NUNOTA), not of the production note
  // (NUPROD). Movements of 10 with ATUALESTOQUE 1 and of 4 with -1 give a balance of 6.
  return conv::Quantia(dm.dba.SelectValue(
      QStringLiteral("SELECT SUM(EAC.QTD * EAC.ATUALESTOQUE) FROM TGFEAC EAC JOIN TGFCAB PAR ON PAR.NUNOTA = EAC.NUNOTA"
                     " WHERE EAC.CODPROD = :CODPROD AND EAC.CODETAPA = :ETAPA AND EAC.CODLOCAL = :CODLOCAL"
                     " AND PAR.CODPARC = :CODPARC"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("ETAPA"), conv::Int(etapa)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
       {QStringLiteral("CODPARC"), conv::Int(codParc)}}));
}

// The price of a raw-material line: the price-table version of the note's
// company, partner, negotiation type and seller at the raw material's
// location; its price, once lowered or raised by the negotiation type's
// rate. VLRDESC is the discount rate over the line's total.
struct PrecoMP {
  // Stays false when no price-table version applies; the amounts below then stay at zero.
  bool temTabela = false;
  // vlrCus is the table price before the negotiation type's rate, vlrUnit the price after it.
  Decimal vlrCus, vlrUnit, percDesc;
};
PrecoMP Preco(const QVariantMap& cab, int codProd, int codLocal, const QString& controle, TDateTime agora) {
  PrecoMP r;
  TDmEstComercial& est = DmEst();
  const std::optional<int> nuTab =
      est.ObtemNuTab(static_cast<int>(conv::Inteiro(cab, "CODEMP")), static_cast<int>(conv::Inteiro(cab, "CODPARC")), agora,
                     codLocal, static_cast<int>(conv::Inteiro(cab, "CODTIPVENDA")), static_cast<int>(conv::Inteiro(cab, "CODVEND")));
  // Not an error: the caller still writes the raw material, with zero price and cost.
  if (!nuTab) return r;
  r.temTabela = true;
  const double preco = est.ObtemPreco(*nuTab, codProd, controle, agora, codLocal);
  r.vlrCus = Decimal::De(preco);
  // A price of zero or less is kept as the cost, but no rate is applied to it and vlrUnit stays
  // zero.
  if (preco <= 0) return r;
  // AplicarTaxa works on dataset fields rather than plain numbers, so a one-row table in memory
  // lends it the two it needs. They are filled with the table price and a zero discount before the
  // call.
  db::MemoryTable mem;
  mem.FieldDefs = {{QStringLiteral("VLRUNIT"), db::FieldType::Float, 0}, {QStringLiteral("PERCDESC"), db::FieldType::Float, 0}};
  mem.Open();
  mem.Append();
  db::Field& unit = mem.FieldByName(QStringLiteral("VLRUNIT"));
  db::Field& perc = mem.FieldByName(QStringLiteral("PERCDESC"));
  unit.SetAsFloat(preco);
  perc.SetAsFloat(0);
  const QVariant dh = cab.value(QStringLiteral("DHTIPVENDA"));
  TdmTPVTaxas::Instancia().AplicarTaxa(codProd, CriarDmProd().DecVlr(codProd), &perc, unit, preco,
                                       dh.isNull() ? 0 : os::FromQDateTime(dh.toDateTime()),
                                       static_cast<int>(conv::Inteiro(cab, "CODTIPVENDA")));
  // Both are read back from the fields, where the rate left its result.
  r.vlrUnit = Decimal::De(unit.AsFloat());
  r.percDesc = Decimal::De(perc.AsFloat());
  return r;
}

}  // namespace dmFecharLoteProducao

// Returns true with the stage in etapa, and etapaParceiro telling whether the lots must be limited
// to the partner. A stage of type "T" counts only if the partner has a balance there, and then
// ends the search at once. With stage 10 of type "T" and stage 20 of type "P", a partner balance
// of 5 at stage 10 gives 10 and true; with no balance there, the result is 20 and false.
bool TDMFecharLoteProducao::LocalizaEtapaFinal(qint64 codParc, int codProd, const QString& controle, int codLocal,
                                               int variacao, bool defeito, int& etapa, bool& etapaParceiro) {
  TDmTSI& dm = DmTSI();
  bool achou = false;
  etapaParceiro = false;
  // A stage registered for location 0 serves every location. For a defective item the control is
  // not compared, so the product's final stages of any control are candidates.
  for (const QVariantMap& r : conv::Linhas(
           dm.dba,
           QStringLiteral("SELECT EPR.CODETAPA, ETA.TIPO FROM TGFEPR EPR, TGFETA ETA WHERE EPR.CODPROD = :CODPROD"
                          " AND (EPR.CODLOCAL = :CODLOCAL OR EPR.CODLOCAL = 0) AND (:DEFEITO = 'S' OR EPR.CONTROLE = :CONTROLE)"
                          " AND EPR.FINAL = 'S' AND EPR.CODETAPA = ETA.CODETAPA AND EPR.VARIACAO = :VARIACAO"
                          " ORDER BY ETA.TIPO DESC"),
           {{QStringLiteral("CODPROD"), conv::Int(codProd)},
            {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
            {QStringLiteral("DEFEITO"), conv::Txt(defeito ? QStringLiteral("S") : QStringLiteral("N"))},
            {QStringLiteral("CONTROLE"), conv::Txt(dmFecharLoteProducao::Controle(controle))},
            {QStringLiteral("VARIACAO"), conv::Int(variacao)}})) {
    // Written before the stage is accepted, so etapa has a meaning only when the method returns
    // true.
    etapa = static_cast<int>(conv::Inteiro(r, "CODETAPA"));
    // Any other type is accepted without looking at its balance, but the loop goes on.
    if (conv::Texto(r, "TIPO") != QLatin1String("T")) {
      etapaParceiro = false;
      achou = true;
    } else if (dmFecharLoteProducao::SaldoParceiro(dm, codParc, codProd, etapa, codLocal) > Decimal()) {
      etapaParceiro = true;
      return true;
    }
  }
  return achou;
}

// Checks the whole note first, then handles its items in order of SEQUENCIA. Every refusal is an
// exception, thrown before the commit.
void TDMFecharLoteProducao::FecharLote(qint64 nuNota) {
  TDmTSI& dm = DmTSI();
  const QString contrDefeito = dm.ParamTexto(QStringLiteral("CONTRDEFEITO"));
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  // Lines with USOPROD "M" are raw materials, such as those inserted further down, and are not
  // closed themselves; COALESCE keeps lines whose USOPROD is null. The production variation is
  // read from VLRIPI. The header's columns are repeated on each row.
  const QList<QVariantMap> itens = conv::Linhas(
      dm.dba,
      QStringLiteral("SELECT CAB.CODEMP, CAB.STATUSNOTA, CAB.CODPARC, CAB.CODVEND, CAB.CODTIPVENDA, CAB.DHTIPVENDA,"
                     " CAB.CODTIPOPER, CAB.DHTIPOPER, CAB.DTMOV, ITE.SEQUENCIA, ITE.CODPROD, ITE.CODLOCALORIG,"
                     " ITE.CONTROLE, ITE.QTDNEG, ITE.RESERVA, ITE.PENDENTE, ITE.ATUALESTOQUE, ITE.VLRIPI AS VARIACAO"
                     " FROM TGFCAB CAB JOIN TGFITE ITE ON ITE.NUNOTA = CAB.NUNOTA WHERE CAB.NUNOTA = :NUNOTA"
                     " AND COALESCE(ITE.USOPROD, ' ') <> 'M' AND ITE.SEQUENCIA > 0 ORDER BY ITE.SEQUENCIA"),
      conv::Nota(nuNota));
  if (itens.isEmpty())
    throw Exception(QStringLiteral("Não encontrou a Nota para realizar o fechamento do lote de produção."));
  // An item is defective when its control, exactly as stored, equals the CONTRDEFEITO parameter.
  // Two defective items and one good one refuse the note.
  int comDefeito = 0, semDefeito = 0;
  for (const QVariantMap& i : itens) (conv::TextoBruto(i, "CONTROLE") == contrDefeito ? comDefeito : semDefeito)++;
  if (comDefeito > 0 && semDefeito > 0)
    throw Exception(QStringLiteral("Não é permitido nota que possua itens sem defeito e itens com defeito."));
  // After the check above one flag holds for all the items.
  const bool defeito = comDefeito > 0;
  // Any row would do for the header's columns; the list is not empty at this point.
  const QVariantMap& cab = itens.first();
  // Read from the version of the operation type that the note recorded (CODTIPOPER with
  // DHTIPOPER). It becomes the ATUALESTOQUE of the raw-material lines; a blank value turns into 0.
  const QString atualEstMP = dm.dba
                                 .SelectValue(QStringLiteral("SELECT ATUALESTMP FROM TGFTOP WHERE CODTIPOPER = :T AND DHALTER = :D"),
                                              {{QStringLiteral("T"), conv::Int(conv::Inteiro(cab, "CODTIPOPER"))},
                                               {QStringLiteral("D"), {cab.value(QStringLiteral("DHTIPOPER")), db::FieldType::DateTime}}})
                                 .toString()
                                 .trimmed();
  const qint64 codParc = conv::Inteiro(cab, "CODPARC");

  db::Transaction transacao(dm.dba);
  // The first free sequence: a note whose highest is 3 goes on at 4. The counter is shared by all
  // the items, so it must not be restarted inside the loop.
  qint64 proximaSeq = dm.dba.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                                         conv::Nota(nuNota))
                          .toLongLong() + 1;
  bool esperou = false;
  for (const QVariantMap& item : itens) {
    const int codProd = static_cast<int>(conv::Inteiro(item, "CODPROD"));
    const int codLocal = static_cast<int>(conv::Inteiro(item, "CODLOCALORIG"));
    const QString controle = dmFecharLoteProducao::Controle(conv::TextoBruto(item, "CONTROLE"));
    int etapa = 0;
    bool doParceiro = false;
    if (!LocalizaEtapaFinal(codParc, codProd, controle, codLocal, static_cast<int>(conv::Inteiro(item, "VARIACAO")),
                            defeito, etapa, doParceiro))
      throw Exception(QStringLiteral("Não encontrou a etapa final do item\r\nCódigo: %1\r\nLocal: %2\r\nControle: %3")
                          .arg(codProd).arg(codLocal).arg(controle));
    // The hook, when set, runs once per closing: after the first item's stage is found and before
    // the first lock is requested.
    if (!esperou && AntesDeTravar) AntesDeTravar();
    esperou = true;
    // The product's stage movements are locked before the lots are summed:
    // a second closing of the same lots waits and then sees what this one
    // took.
    const conv::Binds doProduto{{QStringLiteral("CODPROD"), conv::Int(codProd)}};
    // The code selected is not used; the query is there for the lock. The product's row in TGFPRO
    // stands for all its movements in TGFEAC.
    dm.dba.SelectColumn(QStringLiteral("SELECT CODPROD FROM TGFPRO WHERE CODPROD = :CODPROD") +
                            dm.dba.GetDialect().RowLockSql(),
                        doProduto);
    conv::Binds pl{{QStringLiteral("CODPROD"), conv::Int(codProd)},
                   {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                   {QStringLiteral("ETAPA"), conv::Int(etapa)}};
    QString parceiro;
    // At a partner's stage only movements made by this partner's notes may be counted, or the
    // closing would take what others hold. CODPARC is bound only here because the SQL names it
    // only with this join.
    if (doParceiro) {
      parceiro = QStringLiteral(" JOIN TGFCAB PAR ON PAR.NUNOTA = EAC.NUNOTA AND PAR.CODPARC = :CODPARC");
      pl << qMakePair(QStringLiteral("CODPARC"), conv::Int(codParc));
    }
    // One row per lot and control with a positive balance. CAB is the production note, so DTMOV is
    // the lot's own date and the oldest production goes first. The query runs again for each item,
    // so a second item of the same product sees what the first one took.
    const QList<QVariantMap> lotes = conv::Linhas(
        dm.dba,
        QStringLiteral("SELECT CAB.DTMOV, EAC.NUPROD, EAC.CONTROLE, SUM(EAC.QTD * EAC.ATUALESTOQUE) AS QTD"
                       " FROM TGFEAC EAC JOIN TGFCAB CAB ON CAB.NUNOTA = EAC.NUPROD") +
            parceiro +
            QStringLiteral(" WHERE EAC.CODPROD = :CODPROD AND EAC.CODLOCAL = :CODLOCAL AND EAC.CODETAPA = :ETAPA"
                           " GROUP BY CAB.DTMOV, EAC.NUPROD, EAC.CONTROLE HAVING SUM(EAC.QTD * EAC.ATUALESTOQUE) > 0"
                           " ORDER BY CAB.DTMOV, EAC.CONTROLE"),
        pl);
    const Decimal qtdNeg = conv::Quantia(item.value(QStringLiteral("QTDNEG")));
    // What this item has taken so far, over all its lots.
    Decimal tirado;
    for (const QVariantMap& lote : lotes) {
      if (tirado >= qtdNeg) break;
      const QString controleLote = dmFecharLoteProducao::Controle(conv::TextoBruto(lote, "CONTROLE"));
      // A good item takes only from lots of its own control, compared after both went through
      // Controle. A defective one takes from any control.
      if (!defeito && controleLote != controle) continue;
      Decimal qtd = conv::Quantia(lote.value(QStringLiteral("QTD")));
      // The last lot gives only what is still needed: for 10 units and lots of 6 and 7, the first
      // gives 6 and the second 4.
      if (qtd > qtdNeg - tirado) qtd = qtdNeg - tirado;
      tirado += qtd;
      const qint64 nuProd = conv::Inteiro(lote, "NUPROD");
      const qint64 nuAcomp = dm.PegaCodigo(QStringLiteral("TGFEAC"), QStringLiteral("NUACOMP"), 1, 0);
      // The quantity is stored positive and ATUALESTOQUE -1 makes it an output. A lot of 6 that
      // gives 6 then sums to zero and drops out of the lot query. The movement has the lot's
      // control, not the item's, as the two may differ on a defective item.
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFEAC (NUACOMP, DHACOMP, CODUSU, NUPROD, NUNOTA, CODETAPA, CODPROD,"
                                    " CODLOCAL, CONTROLE, ATUALESTOQUE, QTD) VALUES (:NUACOMP, :DH, :CODUSU, :NUPROD,"
                                    " :NUNOTA, :ETAPA, :CODPROD, :CODLOCAL, :CONTROLE, -1, :QTD)"),
                     {{QStringLiteral("NUACOMP"), conv::Int(nuAcomp)},
                      {QStringLiteral("DH"), {cab.value(QStringLiteral("DTMOV")), db::FieldType::DateTime}},
                      {QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                      {QStringLiteral("NUPROD"), conv::Int(nuProd)},
                      {QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                      {QStringLiteral("ETAPA"), conv::Int(etapa)},
                      {QStringLiteral("CODPROD"), conv::Int(codProd)},
                      {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                      {QStringLiteral("CONTROLE"), conv::Txt(controleLote)},
                      {QStringLiteral("QTD"), conv::NumDe(qtd)}});
      // The raw materials of this lot, per unit it made, times what it gave.
      if (conv::Texto(item, "RESERVA") == QLatin1String("S"))
        throw Exception(QStringLiteral("Reserva não pode ser usada no processo de fechamento."));
      // From the production note's own movement (NUNOTA equal to NUPROD) to its product item, and
      // through TGFVAR to the raw materials tied to that item. The factor -1 makes QTDMP positive
      // for materials that left the stock with ATUALESTOQUE -1.
      const QList<QVariantMap> mps = conv::Linhas(
          dm.dba,
          QStringLiteral("SELECT MP.CODPROD, MP.CODLOCALORIG, MP.CONTROLE, MP.CODVOL,"
                         " SUM(MP.QTDNEG * MP.ATUALESTOQUE * -1) AS QTDMP, SUM(ITE.QTDNEG) AS QTDPA"
                         " FROM TGFEAC EAC JOIN TGFITE ITE ON ITE.NUNOTA = EAC.NUNOTA AND ITE.CODPROD = EAC.CODPROD"
                         " JOIN TGFVAR VAR ON VAR.NUNOTAORIG = ITE.NUNOTA AND VAR.SEQUENCIAORIG = ITE.SEQUENCIA"
                         " JOIN TGFITE MP ON MP.NUNOTA = VAR.NUNOTA AND MP.SEQUENCIA = VAR.SEQUENCIA"
                         " WHERE EAC.CODPROD = :CODPROD AND EAC.CODLOCAL = :CODLOCAL AND EAC.CONTROLE = :CONTROLE"
                         " AND EAC.NUPROD = :NUPROD AND (EAC.CODETAPA <> :ETAPA OR EAC.ATUALESTOQUE = 1)"
                         " AND EAC.NUNOTA = EAC.NUPROD"
                         " GROUP BY MP.CODPROD, MP.CODLOCALORIG, MP.CONTROLE, MP.CODVOL ORDER BY MP.CODPROD"),
          {{QStringLiteral("CODPROD"), conv::Int(codProd)},
           {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
           {QStringLiteral("CONTROLE"), conv::Txt(controleLote)},
           {QStringLiteral("NUPROD"), conv::Int(nuProd)},
           {QStringLiteral("ETAPA"), conv::Int(etapa)}});
      for (const QVariantMap& mp : mps) {
        const Decimal qtdPa = conv::Quantia(mp.value(QStringLiteral("QTDPA")));
        // With 20 of material for 10 units made, each unit used 2, and taking 4 units gives a line
        // of 8. A QTDPA of zero gives zero instead of a division by zero.
        const Decimal porUnidade = qtdPa.Zero() ? Decimal() : conv::Quantia(mp.value(QStringLiteral("QTDMP"))) / qtdPa;
        const Decimal qtdMp = porUnidade * qtd;
        // Priced at the raw material's own location and control, with the partner, seller and
        // negotiation type of the note being closed.
        const dmFecharLoteProducao::PrecoMP preco = dmFecharLoteProducao::Preco(
            cab, static_cast<int>(conv::Inteiro(mp, "CODPROD")), static_cast<int>(conv::Inteiro(mp, "CODLOCALORIG")),
            dmFecharLoteProducao::Controle(conv::TextoBruto(mp, "CONTROLE")), dm.DataHoraServidor());
        // The total is rounded first and the discount is worked out on the rounded total: 8 at
        // 1.25 is 10.00, and 5 percent of it is 0.50. The unit price itself is not rounded here.
        const Decimal vlrTot = (preco.vlrUnit * qtdMp).Arredonda(2);
        const Decimal vlrDesc = preco.percDesc.Zero() ? Decimal() : (vlrTot * preco.percDesc / Decimal::Inteiro(100)).Arredonda(2);
        // USOPROD "M" is what keeps this line out of the item query at the top. Company and status
        // come from the header, PENDENTE and RESERVA from the product item, and the tax fields
        // start at zero.
        dm.dba.ExecSQL(
            QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CODVOL, CONTROLE,"
                           " STATUSNOTA, USOPROD, PENDENTE, RESERVA, ATUALESTOQUE, QTDNEG, CODCFO, QTDCONFERIDA,"
                           " QTDENTREGUE, BASEICMS, VLRICMS, BASESUBSTIT, VLRSUBST, VLRDESC, BASEIPI, VLRIPI, VLRUNIT,"
                           " VLRTOT, VLRCUS, PERCDESC) VALUES (:NUNOTA, :SEQ, :CODEMP, :CODPROD, :CODLOCAL, :CODVOL,"
                           " :CONTROLE, :STATUS, 'M', :PENDENTE, :RESERVA, :ATUALEST, :QTD, 0, 0, 0, 0, 0, 0, 0, :VLRDESC,"
                           " 0, 0, :VLRUNIT, :VLRTOT, :VLRCUS, :PERCDESC)"),
            {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
             {QStringLiteral("SEQ"), conv::Int(proximaSeq)},
             {QStringLiteral("CODEMP"), conv::Int(conv::Inteiro(cab, "CODEMP"))},
             {QStringLiteral("CODPROD"), conv::Int(conv::Inteiro(mp, "CODPROD"))},
             {QStringLiteral("CODLOCAL"), conv::Int(conv::Inteiro(mp, "CODLOCALORIG"))},
             {QStringLiteral("CODVOL"), conv::Txt(conv::TextoBruto(mp, "CODVOL"))},
             {QStringLiteral("CONTROLE"), conv::Txt(dmFecharLoteProducao::Controle(conv::TextoBruto(mp, "CONTROLE")))},
             {QStringLiteral("STATUS"), conv::Txt(conv::TextoBruto(cab, "STATUSNOTA"))},
             {QStringLiteral("PENDENTE"), conv::Txt(conv::TextoBruto(item, "PENDENTE"))},
             {QStringLiteral("RESERVA"), conv::Txt(conv::TextoBruto(item, "RESERVA"))},
             {QStringLiteral("ATUALEST"), conv::Int(atualEstMP.toLongLong())},
             {QStringLiteral("QTD"), conv::NumDe(qtdMp)},
             {QStringLiteral("VLRDESC"), conv::NumDe(vlrDesc)},
             {QStringLiteral("VLRUNIT"), conv::NumDe(preco.vlrUnit)},
             {QStringLiteral("VLRTOT"), conv::NumDe(vlrTot)},
             {QStringLiteral("VLRCUS"), conv::NumDe(preco.vlrCus)},
             {QStringLiteral("PERCDESC"), conv::NumDe(preco.percDesc)}});
        // Ties the raw-material line to its product item. Both are in this note, so NUNOTA fills
        // the two note columns and only the sequences differ.
        dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA,"
                                      " CUSATEND, ORDEMPROD, STATUSNOTA) VALUES (:NUNOTA, :SEQ, :NUNOTA, :ORIG, 0, 0, 0,"
                                      " :STATUS)"),
                       {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                        {QStringLiteral("SEQ"), conv::Int(proximaSeq)},
                        {QStringLiteral("ORIG"), conv::Int(conv::Inteiro(item, "SEQUENCIA"))},
                        {QStringLiteral("STATUS"), conv::Txt(conv::TextoBruto(cab, "STATUSNOTA"))}});
        // Moves on only after both inserts, which must share the same sequence.
        ++proximaSeq;
      }
    }
    // A closing the lots cannot fill is refused.
    if (tirado < qtdNeg)
      throw Exception(QStringLiteral("Quantidade insuficiente nos lotes do produto %1 para fechar.").arg(codProd));
  }
  // Reached only when every item was filled; an exception on a later item leaves the earlier ones
  // uncommitted too.
  transacao.Commit();
  Q_UNUSED(agora);
}
