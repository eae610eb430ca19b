// Lots and validity of billed items: the lots that can serve an item
// (first-expiring-first, in the companies the product group's stock
// validation reaches), the lot of a new item and the split of an item over
// lots, the expired-lot and lab-report refusals, the validity kept on the
// destination's stock rows, the critical date of a sales channel, the lots
// of a whole note and the drum lots of a note.
#include <QDate>
#include <QRegularExpression>
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmLaudo.h"
#include "commercial/notes/dmFaturamento.h"

#include <QCoreApplication>

#include "base/servicos/LotesCaixas.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmProd.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSQL.h"

namespace {
namespace dmFaturamentoLotes {

// The three lot queries differ only in the company condition.
enum class LotEscopo { Empresa, Soma, Global };

// Blocks that depend on settings travel inside SQL comments, and ConsultaLotes switches them on by
// replacing the exact marker text. A marker edited here must be edited there too, or its block
// stays off without an error.
QString LotTextoBase(LotEscopo escopo) {
  QStringList l{
      QStringLiteral("SELECT E.CONTROLE, SUM(E.ESTOQUE - E.RESERVADO) AS ESTOQUE, E.DTVAL, E.CODLOCAL,"),
      QStringLiteral("       MIN(E.DTFABRICACAO) AS DTFABRICACAO"),
      QStringLiteral("FROM TGFEST E"),
      QStringLiteral("WHERE E.CODPROD = :CODPROD"),
      QStringLiteral("AND (:CODLOCAL = 0 OR E.CODLOCAL = :CODLOCAL)")};
  // The Global scope adds no company condition, so its text has no :CODEMP parameter and its sums
  // run over every company.
  if (escopo == LotEscopo::Empresa) l << QStringLiteral("AND E.CODEMP = :CODEMP");
  // Soma reaches each company that shares the EMPSOMA of the given one. If companies 1 and 2 both
  // have EMPSOMA 1, asking for company 2 sums the stock of both.
  if (escopo == LotEscopo::Soma)
    l << QStringLiteral("AND E.CODEMP IN (SELECT E2.CODEMP FROM TGFEMP E2, TGFEMP E1")
      << QStringLiteral("                 WHERE E1.CODEMP = :CODEMP AND E2.EMPSOMA = E1.EMPSOMA)");
  l << QStringLiteral("AND E.CODPARC = 0") << QStringLiteral("AND E.CONTROLE <> ' '")
    << QStringLiteral("AND (:STATUSLOTE = 'N' OR E.STATUSLOTE = :STATUSLOTE)")
    << QStringLiteral("AND (:CONTROLE = '[TODOS]' OR E.CONTROLE = :CONTROLE)") << QStringLiteral("/*DATA_VALIDADE*/")
    << QStringLiteral("/* FATLOCFIFO AND NOT EXISTS (SELECT 1 FROM TGFLOC L WHERE L.CODLOCAL = E.CODLOCAL"
                      " AND L.VALESTINDEP = 'S') FATLOCFIFO */")
    << QStringLiteral("/*AND (EXISTS(SELECT 1 FROM TGFRAM RAM, TGACLL CLL, TGACLP CLP")
    << QStringLiteral("  WHERE RAM.CODPROD = E.CODPROD AND RAM.CONTROLE = E.CONTROLE AND CLL.NUCLL = RAM.NUCLL")
    << QStringLiteral("  AND CLP.DTVALIDADE >= :DTHOJE AND CLL.NUCLL = CLP.NULAUDOPAI)")
    << QStringLiteral("  OR (EXISTS(SELECT 1 FROM TGAASL ASL WHERE ASL.CODPROD = E.CODPROD AND ASL.CONTROLE = E.CONTROLE")
    << QStringLiteral("  AND ASL.DTALTER >= :DTANALISE)")
    << QStringLiteral("  AND NOT EXISTS(SELECT 1 FROM TGFRAM RAM, TGACLP CLP WHERE RAM.CODPROD = E.CODPROD")
    << QStringLiteral("  AND RAM.CONTROLE = E.CONTROLE AND RAM.NUCLL = CLP.NULAUDOPAI) ) )*/")
    << QStringLiteral("GROUP BY E.DTVAL, E.CONTROLE, E.CODLOCAL")
    << QStringLiteral("HAVING SUM(E.ESTOQUE - E.RESERVADO) > 0")
    << QStringLiteral("ORDER BY E.DTVAL, E.CONTROLE, E.CODLOCAL");
  // One joined text lets ConsultaLotes replace markers that open and close on different lines; it
  // splits the result into lines again before using it.
  return l.join(QLatin1Char('\n'));
}

// Blank-lot items of lot-controlled products that take stock out or
// reserve, in a note.
const char* const kItensSemLote =
    " FROM TGFITE ITE, TGFPRO PRO"
    " WHERE ITE.NUNOTA = :NUNOTA AND (ITE.CONTROLE IS NULL OR ITE.CONTROLE = ' ' OR ITE.CONTROLE = '')"
    " AND (ITE.ATUALESTOQUE = -1 OR ITE.RESERVA = 'S') AND PRO.CODPROD = ITE.CODPROD AND PRO.TIPCONTEST = 'L'"
    " AND ITE.SEQUENCIA > 0";

// The note engine, registered on first use.
TdmNumeracaoMotor& LotMotor(TDmTSI& dm) {
  // Registering only when nothing is registered keeps an engine that was put there earlier.
  if (!RegistroDmNumeracao::Registrado()) RegistraDmNumeracaoMotor(dm);
  return DmNumeracao();
}

// Locks the note's header inside the transaction: the items a lot split adds
// take their sequences after the note's last one, read under this lock, so
// two sessions splitting items of one note never pick the same number.
void TravaCabecalhoLotes(db::Connection& c, qint64 nuNota) {
  // The dialect gives the suffix that turns a plain SELECT into a locking one; an empty suffix
  // means this database needs no such clause.
  const QString trava = c.GetDialect().RowLockSql();
  if (trava.isEmpty()) return;  // the transaction already keeps other writers out
  // The value read is dropped: the statement runs only for its row lock, which lasts until the
  // surrounding transaction ends. It must therefore run after the transaction has begun and before
  // MAX(SEQUENCIA) is read.
  c.SelectValue(QStringLiteral("SELECT NUNOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA") + trava,
                {{QStringLiteral("NUNOTA"), db::BoundValue{nuNota, db::FieldType::Integer}}});
}

}  // namespace dmFaturamentoLotes
}  // namespace

// ---- set-up ----------------------------------------------------------------------------------

void TdmFaturamento::InstalaLotes() {
  // These texts are only the starting state. ConsultaLotes rebuilds the SQL from LotTextoBase at
  // each call, so a block switched on for one item does not leak into the next.
  queLotesEmpresa = NovaConsultaComercial(this, dm_, "queLotesEmpresa", dmFaturamentoLotes::LotTextoBase(dmFaturamentoLotes::LotEscopo::Empresa).split('\n'));
  queLotesSoma = NovaConsultaComercial(this, dm_, "queLotesSoma", dmFaturamentoLotes::LotTextoBase(dmFaturamentoLotes::LotEscopo::Soma).split('\n'));
  queLotesGlobal = NovaConsultaComercial(this, dm_, "queLotesGlobal", dmFaturamentoLotes::LotTextoBase(dmFaturamentoLotes::LotEscopo::Global).split('\n'));
  // An aggregate without GROUP BY returns one row even when nothing matches. A lot without a
  // report therefore gives a null DTVALIDADE, and since null < :AGORA is not true, LAUDOVENCIDO is
  // 'N'. ValidadeLaudoLote tells that case apart by the empty date, not by an empty result.
  queLaudoLote = NovaConsultaComercial(
      this, dm_, "queLaudoLote",
      {QStringLiteral("SELECT MAX(CLP.DTVALIDADE) AS DTVALIDADE,"),
       QStringLiteral("       CASE WHEN MAX(CLP.DTVALIDADE) < :AGORA THEN 'S' ELSE 'N' END AS LAUDOVENCIDO"),
       QStringLiteral("FROM TGFRAM RAM, TGACLL CLL, TGACLP CLP"),
       QStringLiteral("WHERE RAM.CODPROD = :CODPROD AND RAM.CONTROLE = :CONTROLE"),
       QStringLiteral("AND CLL.NUCLL = RAM.NUCLL AND CLP.NULAUDOPAI = CLL.NUCLL")});
  // The analysis date plus the days is not before now: the analysis is
  // not older than now minus the days (bound).
  queAnaliseLote = NovaConsultaComercial(this, dm_, "queAnaliseLote", SQLAnaliseLote(TDialetoFat::Portavel));
  // DistribuiLotesDataCritica sets this same text again before it edits the company condition in
  // place, so a change to the query has to be made in both places.
  queDataCritica = NovaConsultaComercial(
      this, dm_, "queDataCritica",
      {QStringLiteral("SELECT EST.CONTROLE, EST.DTVAL, SUM(EST.ESTOQUE - EST.RESERVADO) AS ESTOQUE"),
       QStringLiteral("FROM TGFEST EST, TGFCAB CAB /*VALIDAESTOQUE TABELA*/"),
       QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND EST.CODPROD = :CODPROD AND EST.CODLOCAL = :CODLOCAL"),
       QStringLiteral("AND EST.CODPARC = 0 AND EST.CONTROLE <> ' '"), QStringLiteral("AND EST.CODEMP = CAB.CODEMP"),
       QStringLiteral("AND EST.DTVAL >= :DTCRITICA"), QStringLiteral("GROUP BY EST.CONTROLE, EST.DTVAL"),
       QStringLiteral("HAVING SUM(EST.ESTOQUE - EST.RESERVADO) > 0"),
       QStringLiteral("ORDER BY EST.DTVAL, SUM(EST.ESTOQUE - EST.RESERVADO), EST.CONTROLE")});
  // TGFIGA is summed per drum before the join so that the sample weight comes off once per drum. A
  // drum with rows of 100 and 50 and a sample of 1 gives 150 - 1 = 149; joining the rows directly
  // would take the sample off twice and give 148. A PESO of 204 gives 204 / 1.02 = 200 LITROS.
  queLotesGaloes = NovaConsultaComercial(
      this, dm_, "queLotesGaloes",
      {QStringLiteral("SELECT GAL.LOTE, GAL.ANO, SUM(IGA.PESOLIQUIDO - GAL.PESOAMOSTRA) AS PESO,"),
       QStringLiteral("       SUM(IGA.PESOLIQUIDO - GAL.PESOAMOSTRA) / 1.02 AS LITROS"),
       QStringLiteral("FROM TGFGAL GAL,"),
       QStringLiteral("     (SELECT GALAO, LOTE, ANO, SUM(PESOLIQUIDO) AS PESOLIQUIDO FROM TGFIGA"),
       QStringLiteral("      GROUP BY GALAO, LOTE, ANO) IGA"),
       QStringLiteral("WHERE GAL.NUNOTA = :NUNOTA AND IGA.GALAO = GAL.GALAO AND IGA.LOTE = GAL.LOTE AND IGA.ANO = GAL.ANO"),
       QStringLiteral("GROUP BY GAL.LOTE, GAL.ANO"), QStringLiteral("ORDER BY GAL.ANO, GAL.LOTE")});

  // DefineLoteItem is reached through this hook. The column passed is the one of the origin row
  // that is reduced when a lot is short.
  LoteAutomaticoItem = [this] {
    // AD_QTDNEG is used only when the option is on and the origin query really brings the column;
    // otherwise the quantity comes off QTDNEG.
    const bool destinatario = OpcoesAtuais.FaturaDestinatario && queSomaITE->FindField(QStringLiteral("AD_QTDNEG"));
    return DefineLoteItem(destinatario ? QStringLiteral("AD_QTDNEG") : QStringLiteral("QTDNEG"));
  };
  CriaLoteEstoque = [this](int codProd, int codLocal, TDateTime dtVal, const QString& lote, int codEmp) {
    GravaLoteEstoque(codProd, codLocal, dtVal, lote, codEmp);
  };
  // A function that is already set is kept, so whoever sets it before this set-up wins.
  if (!PurezaGerminacaoFn)
    PurezaGerminacaoFn = [this](double& pureza, double& germinacao) {
      // The note number is read from the origin row when the hook is called, not when it is
      // installed, so the hook follows the row queSomaITE stands on.
      RegistroDmLaudo::Instancia().PurezaGerminacao(conv::InteiroOpcional(*queSomaITE, "NUNOTA"), pureza, germinacao);
    };
}

// A lot without a validity passes in each dialect. ConsultaLotes asks for the Portavel text, which
// is the one that uses the E alias and the :DTHOJE parameter of the lot queries.
QString TdmFaturamento::FiltroValidadeLotes(TDialetoFat dialeto) {
  switch (dialeto) {
    case TDialetoFat::Oracle: return QStringLiteral("AND ( DTVAL IS NULL OR DTVAL >= TRUNC(SYSDATE) )");
    case TDialetoFat::SQLServer:
      return QStringLiteral("AND ((DTVAL IS NULL) OR (DTVAL >= CONVERT(VARCHAR(10), GETDATE(), 103)))");
    case TDialetoFat::Portavel: break;
  }
  // :DTHOJE is bound to the server's day without the time, so a lot that expires today still
  // passes.
  return QStringLiteral("AND ((E.DTVAL IS NULL) OR (E.DTVAL >= :DTHOJE))");
}

// The two forms return different dates. The Oracle text gives DTALTER with the days already added,
// while the portable one gives the bare DTALTER and expects the caller to take the days off
// :LIMITE and add them to the result, as ValidadeLaudoLote does.
QStringList TdmFaturamento::SQLAnaliseLote(TDialetoFat dialeto) {
  if (dialeto == TDialetoFat::Oracle)
    return {QStringLiteral("SELECT (DTALTER + NVL((SELECT INTEIRO FROM TSIPAR WHERE CHAVE='DIASDTVALALTSLT'), 0)) AS DTALTER"),
            QStringLiteral("FROM TGAASL"), QStringLiteral("WHERE CODPROD = :CODPROD"), QStringLiteral("AND CONTROLE = :CONTROLE"),
            QStringLiteral("AND (DTALTER + NVL((SELECT INTEIRO FROM TSIPAR WHERE CHAVE='DIASDTVALALTSLT'), 0)) >= SYSDATE")};
  // The descending order puts the latest analysis on the first row, the only one ValidadeLaudoLote
  // reads.
  return {QStringLiteral("SELECT DTALTER"), QStringLiteral("FROM TGAASL"), QStringLiteral("WHERE CODPROD = :CODPROD"),
          QStringLiteral("AND CONTROLE = :CONTROLE"), QStringLiteral("AND DTALTER >= :LIMITE"),
          QStringLiteral("ORDER BY DTALTER DESC")};
}

// ---- the lot queries -------------------------------------------------------------------------

db::Query* TdmFaturamento::ConsultaLotes(int codProd, int codLocal, const QString& controle, const QString& statusLote,
                                         bool validaLaudo, int codEmp) {
  // The result is one of the module's own three queries, open on its first lot, and not a new
  // object: the caller must not delete it, and the next call with the same scope overwrites it. A
  // blank status becomes 'N', the value the SQL takes as any status.
  const QString status = statusLote.trimmed().isEmpty() ? QStringLiteral("N") : statusLote.trimmed();
  // Cleared before the first return, so that a null or empty result does not leave the validity of
  // an earlier lot behind.
  ValidadeLoteAtual = 0;
  // The product's stock validation code picks the scope: A, L and E look at the item's company, S
  // at the companies that share its EMPSOMA, G at all of them.
  const QString valEst = CriarDmProd().ValEst(codProd);
  dmFaturamentoLotes::LotEscopo escopo;
  db::Query* q;
  if (valEst == QLatin1String("A") || valEst == QLatin1String("L") || valEst == QLatin1String("E")) {
    escopo = dmFaturamentoLotes::LotEscopo::Empresa;
    q = queLotesEmpresa;
  } else if (valEst == QLatin1String("S")) {
    escopo = dmFaturamentoLotes::LotEscopo::Soma;
    q = queLotesSoma;
  } else if (valEst == QLatin1String("G")) {
    escopo = dmFaturamentoLotes::LotEscopo::Global;
    q = queLotesGlobal;
  } else {
    // With any other code there is no lot search. DefineLoteItem treats the null as no stock,
    // DefineLotesNota as an error.
    return nullptr;
  }

  // The text as the settings prepare it: FATLOCFIFO switches the location
  // block on; FATEST-RESERV "N" counts stock without the reservations
  // (unless the caller asks them subtracted for a reserving item).
  QString texto = dmFaturamentoLotes::LotTextoBase(escopo);
  // Both ends of the comment have to go together. Once open, the block leaves out locations with
  // VALESTINDEP = 'S'.
  if (Param.FatLocFifo != 0)
    texto.replace(QStringLiteral("/* FATLOCFIFO"), QString()).replace(QStringLiteral("FATLOCFIFO */"), QString());
  // The replacement hits both the SELECT and the HAVING, so the quantity shown and the filter
  // agree. A lot with 10 in stock and 4 reserved counts 10 here, and 6 when the text is left
  // alone.
  if (!Param.FatEstReserv && !property("dvLotesComReserva").toBool())
    texto.replace(QStringLiteral("- E.RESERVADO"), QString());
  // Only a search over all lots hides the expired ones; a lot asked for by name is returned
  // whatever its validity.
  if (controle == TodosLotes()) texto.replace(QStringLiteral("/*DATA_VALIDADE*/"), FiltroValidadeLotes(TDialetoFat::Portavel));
  // With this block on, a lot passes if it has a report valid today or later, or if it has a
  // recent enough analysis and no report at all. An expired report is therefore not rescued by a
  // newer analysis.
  if (validaLaudo)
    texto.replace(QStringLiteral("/*AND (EXISTS(SELECT 1"), QStringLiteral("AND (EXISTS(SELECT 1"))
        .replace(QStringLiteral("CLP.NULAUDOPAI) ) )*/"), QStringLiteral("CLP.NULAUDOPAI) ) )"));

  q->Close();
  // The text is set before any parameter is bound, because the settings above decide which
  // parameters it contains.
  q->SQL = texto.split(QLatin1Char('\n'));
  const TDateTime hoje = os::DateOf(dm_.DataServidor());
  q->ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q->ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  q->ParamByName(QStringLiteral("STATUSLOTE")).SetAsString(status);
  q->ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  if (escopo != dmFaturamentoLotes::LotEscopo::Global) q->ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  // :DTHOJE and :DTANALISE belong to optional blocks, so they are looked up with FindParam and
  // skipped when absent.
  if (db::Param* p = q->Params().FindParam(QStringLiteral("DTHOJE"))) p->SetAsDate(hoje);
  // The oldest analysis accepted is today less the configured days: with 30 days, one made 30 days
  // ago still counts and one made 31 days ago does not.
  if (db::Param* p = q->Params().FindParam(QStringLiteral("DTANALISE"))) p->SetAsDateTime(hoje - Param.DiasDtValAltSLT);
  q->Open();
  q->First();
  // This is the validity of the first row only. A caller that moves on to a later lot has to set
  // ValidadeLoteAtual again.
  if (!q->Eof()) ValidadeLoteAtual = conv::DataHoraOpcional(*q, "DTVAL");
  return q;
}

namespace {
namespace dmFaturamentoLotes {

// What the other items of a note already took of a lot in a location (items
// of location 0 took from any): the stock rows move only when the note is
// confirmed, so a lot must not serve the same quantity twice while the note
// is being built.
double LotTomado(TDmTSI& dm, qint64 nuNota, int codProd, const QString& controle, int codLocal, qint64 excetoSeq) {
  // A note without a number has no items in the table yet, so nothing can have been taken.
  if (nuNota == 0) return 0;
  // The item being placed is left out by its SEQUENCIA, otherwise its own quantity would count
  // against it. An item of location 0 counts in every location: if it took 5 of a lot kept in
  // locations 1 and 2, both are reduced by 5.
  return dm.dba
      .SelectValue(QStringLiteral("SELECT COALESCE(SUM(QTDNEG), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"
                                  " AND CODPROD = :CODPROD AND CONTROLE = :CONTROLE"
                                  " AND (CODLOCALORIG = :CODLOCAL OR CODLOCALORIG = 0)"
                                  " AND SEQUENCIA <> :SEQUENCIA"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
                    {QStringLiteral("CODPROD"), conv::Int(codProd)},
                    {QStringLiteral("CONTROLE"), conv::Txt(controle)},
                    {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                    {QStringLiteral("SEQUENCIA"), conv::Int(excetoSeq)}})
      .toDouble();
}

// Moves the lot query to the first lot that still has stock once what the
// note took is subtracted; returns that stock (0: none).
double LotPrimeiroDisponivel(TDmTSI& dm, db::Query& lotes, qint64 nuNota, int codProd, qint64 excetoSeq) {
  // The query is left standing on the lot found, and callers read CONTROLE, DTVAL and CODLOCAL
  // from that row. With lots A = 10 and B = 5, and 10 of A already in the note, A gives 0, the
  // loop moves on and 5 is returned with the cursor on B.
  for (lotes.First(); !lotes.Eof(); lotes.Next()) {
    const double disp = conv::NumeroOpcional(lotes, "ESTOQUE") - LotTomado(dm, nuNota, codProd, conv::TextoOpcional(lotes, "CONTROLE"),
                                                             static_cast<int>(conv::InteiroOpcional(lotes, "CODLOCAL")), excetoSeq);
    // The tolerance keeps a rounding remainder of the subtraction from passing as stock.
    if (disp > 1e-9) return disp;
  }
  return 0;
}

}  // namespace dmFaturamentoLotes
}  // namespace

// Whole days are compared, so a lot may still be used on the day it expires. A validity of 0 means
// none is recorded and is accepted.
void TdmFaturamento::ValidaValidadeLote(int codProd, TDateTime dtVal, const QString& rotulo, const QString& controle) {
  if (dtVal == 0 || os::DateOf(dtVal) >= os::DateOf(dm_.DataServidor())) return;
  throw Exception(QStringLiteral(" Produto %1 com data de validade vencida para o %2 [%3]. ")
                      .arg(codProd)
                      .arg(rotulo, controle));
}

// Returns true when the item is settled, with a lot or with quantity 0, and false when the lot was
// short and the origin row still holds quantity for a further item. The lot is chosen and checked
// before anything is written, so a refusal by exception leaves CONTROLE and QTDNEG as they were.
bool TdmFaturamento::DefineLoteItem(const QString& colunaQtd) {
  db::Query& ite = *queTGFITE;
  db::Query& soma = *queSomaITE;
  const int codProd = static_cast<int>(conv::InteiroOpcional(ite, "CODPROD"));
  // An item in the FIFO location set in the parameters is searched over all locations, with 0 as
  // the filter; the location of the lot found is written back to the item further down.
  const bool fifo = Param.FatLocFifo != 0 && conv::InteiroOpcional(ite, "CODLOCALORIG") == Param.FatLocFifo;
  const int codLocal = fifo ? 0 : static_cast<int>(conv::InteiroOpcional(ite, "CODLOCALORIG"));
  const bool topAtiva = queTOP->Active();
  const bool laudo = topAtiva && conv::TextoOpcional(*queTOP, "VALVCTLAUDOEST") == QLatin1String("S");
  db::Query* lotes = ConsultaLotes(codProd, codLocal, TodosLotes(), conv::TextoOpcional(ite, "STATUSLOTE"), laudo,
                                   static_cast<int>(conv::InteiroOpcional(ite, "CODEMP")));
  // An item that does not carry its note number yet takes it from the header, so that what the
  // note already took is still discounted.
  qint64 nuNota = conv::InteiroOpcional(ite, "NUNOTA");
  if (nuNota == 0 && queTGFCAB->Active()) nuNota = conv::InteiroOpcional(*queTGFCAB, "NUNOTA");
  const double estoque =
      lotes ? dmFaturamentoLotes::LotPrimeiroDisponivel(dm_, *lotes, nuNota, codProd, conv::InteiroOpcional(ite, "SEQUENCIA")) : 0;
  // This covers both a null query and lots that are all used up. Quantity 0 marks that nothing
  // could be served, and true stops further attempts for the same origin row.
  if (estoque <= 0) {
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(0);
    return true;
  }
  const QString lote = conv::TextoOpcional(*lotes, "CONTROLE");
  // The lot chosen may not be the first row, whose date ConsultaLotes stored, so the validity is
  // taken again from the row the cursor is on.
  ValidadeLoteAtual = conv::DataHoraOpcional(*lotes, "DTVAL");
  if (topAtiva && conv::TextoOpcional(*queTOP, "BLOQESTVENC") == QLatin1String("S"))
    ValidaValidadeLote(codProd, ValidadeLoteAtual, QStringLiteral("Lote/Controle"), lote);
  // Called for its exception only; the date it returns is not needed here.
  if (laudo) ValidadeLaudoLote(codProd, lote);

  ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote);
  if (fifo) ite.FieldByName(QStringLiteral("CODLOCALORIG")).SetAsInteger(conv::InteiroOpcional(*lotes, "CODLOCAL"));
  LoteAtribuido = true;
  const double qtd = ite.FieldByName(QStringLiteral("QTDNEG")).AsFloat();
  // The tolerance keeps two quantities that are equal but for floating-point noise from causing a
  // split.
  if (qtd <= estoque + 1e-9) return true;

  // The lot is short: the item takes what it has, the origin row keeps the
  // rest (what it served less the lot's stock, so that a quantity already
  // delivered is not taken off twice) for the next item.
  ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(estoque);
  const bool cupom = topAtiva && UsaRegraCupom();
  db::UpdateSQL* anterior = soma.UpdateObject;
  db::UpdateSQL semEscrita;
  soma.UpdateObject = &semEscrita;
  soma.SetCachedUpdates(true);
  try {
    soma.Edit();
    db::Field& q = soma.FieldByName(colunaQtd);
    // With 100 in the origin row and 40 in the lot, the item gets 40 and the row keeps 60 for the
    // next call.
    q.SetAsFloat(q.AsFloat() - estoque);
    if (db::Field* tot = soma.FindField(QStringLiteral("VLRTOT")))
      tot->SetAsFloat(tot->AsFloat() - DmEst().CalculaValorTotal(cupom, estoque, conv::NumeroOpcional(soma, "VLRUNIT")));
    soma.Post();
    soma.CommitUpdates();
    soma.SetCachedUpdates(false);
  } catch (...) {
    // The open edit is cancelled before the cached changes are dropped and caching is switched
    // off; only then is the former UpdateSQL restored and the error passed on.
    if (soma.State() != db::DataSetState::Browse) soma.Cancel();
    soma.CancelUpdates();
    soma.SetCachedUpdates(false);
    soma.UpdateObject = anterior;
    throw;
  }
  soma.UpdateObject = anterior;
  return false;
}

// Gives how much of the item's quantity its own lot can serve, without changing the item. The
// first stock row in the query's order is the one read; rows are not added up.
double TdmFaturamento::QuantidadeDisponivelItem() {
  db::Query& ite = *queTGFITE;
  const int codProd = static_cast<int>(conv::InteiroOpcional(ite, "CODPROD"));
  // The origin row's company comes first when the query brings it, because that is where the stock
  // is sought; the item's own company is the fallback.
  const qint64 codEmp = queSomaITE->Active() && queSomaITE->FindField(QStringLiteral("CODEMP"))
                            ? conv::InteiroOpcional(*queSomaITE, "CODEMP")
                            : conv::InteiroOpcional(ite, "CODEMP");
  db::Query e(nullptr, &dm_.dba);
  e.SQL = {QStringLiteral("SELECT ESTOQUE - RESERVADO AS DISPONIVEL FROM TGFEST"),
           QStringLiteral("WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND CODEMP = :CODEMP"),
           QStringLiteral("AND (:CODLOCAL = 0 OR CODLOCAL = :CODLOCAL) AND ATIVO = 'S'"),
           QStringLiteral("ORDER BY CODLOCAL, CODPARC, STATUSLOTE")};
  e.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  e.ParamByName(QStringLiteral("CONTROLE")).SetAsString(conv::OuEspaco(conv::TextoOpcional(ite, "CONTROLE")));
  e.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  e.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(conv::InteiroOpcional(ite, "CODLOCALORIG"));
  e.Open();
  const double disponivel = e.Eof() ? 0 : conv::NumeroOpcional(e, "DISPONIVEL");
  const double qtd = conv::NumeroOpcional(ite, "QTDNEG");
  // The result stays between 0 and the quantity asked: asking 50 with 30 available gives 30, and a
  // negative balance gives 0.
  double r = disponivel <= 0 ? 0 : (qtd <= disponivel ? qtd : disponivel);
  if (queTOP->Active() && conv::TextoOpcional(*queTOP, "VALIDAAGRUPMIN") == QLatin1String("S")) {
    const double agrup = CriarDmProd().AgrupMin(codProd);
    // Rounds down to whole minimum groupings. With a grouping of 12, 25 becomes 24 and 10 becomes
    // 0. The small addition keeps an exact 24 from falling to 12 when the division yields
    // 1.9999999999.
    if (agrup != 0) r = agrup * std::floor(r / agrup + 1e-9);
  }
  return r;
}

// Tries the update first and inserts only when no row matched, so an existing stock row keeps its
// quantities and changes only its validity. Without a validity there is nothing to record and
// nothing happens.
void TdmFaturamento::GravaLoteEstoque(int codProd, int codLocal, TDateTime dtVal, const QString& lote, int codEmp) {
  if (dtVal == 0) return;
  ValidadeLoteAtual = dtVal;
  // A missing lot becomes a single space, the form in which the stock queries of this module
  // compare a blank CONTROLE.
  const QString controle = conv::OuEspaco(lote);
  const int n = dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFEST SET DTVAL = :DTVAL WHERE CODPROD = :CODPROD"
                                               " AND CODLOCAL = :CODLOCAL AND CONTROLE = :CONTROLE"
                                               " AND CODEMP = :CODEMP AND CODPARC = 0"),
                                {{QStringLiteral("DTVAL"), conv::DiaComoMomento(dtVal)},
                                 {QStringLiteral("CODPROD"), conv::Int(codProd)},
                                 {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
                                 {QStringLiteral("CONTROLE"), conv::Txt(controle)},
                                 {QStringLiteral("CODEMP"), conv::Int(codEmp)}});
  if (n > 0) return;
  // A new stock row of the destination: manufacture date and barcode of a
  // row of the same product, lot and validity.
  db::Query r(nullptr, &dm_.dba);
  // The search covers any company and location, since the same lot may already be stocked
  // elsewhere. When nothing matches, both values go in as null.
  r.SQL = {QStringLiteral("SELECT DTFABRICACAO, CODBARRA FROM TGFEST"),
           QStringLiteral("WHERE CODPROD = :CODPROD AND CONTROLE = :CONTROLE AND DTVAL = :DTVAL AND CODPARC = 0")};
  r.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  r.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
  r.ParamByName(QStringLiteral("DTVAL")).SetAsDate(dtVal);
  r.Open();
  const bool tem = !r.Eof();
  // The row starts with stock 0: this step records the validity and moves no goods. Columns that
  // are not listed take the table's defaults, and the update above finds the row next time only if
  // its CODPARC is 0.
  dm_.dba.ExecSQL(
      QStringLiteral("INSERT INTO TGFEST (CODPROD, CODLOCAL, CODEMP, ESTOQUE, CONTROLE, DTVAL, DTFABRICACAO, CODBARRA)"
                     " VALUES (:CODPROD, :CODLOCAL, :CODEMP, 0, :CONTROLE, :DTVAL, :DTFABRICACAO, :CODBARRA)"),
      {{QStringLiteral("CODPROD"), conv::Int(codProd)},
       {QStringLiteral("CODLOCAL"), conv::Int(codLocal)},
       {QStringLiteral("CODEMP"), conv::Int(codEmp)},
       {QStringLiteral("CONTROLE"), conv::Txt(controle)},
       {QStringLiteral("DTVAL"), conv::DiaComoMomento(dtVal)},
       {QStringLiteral("DTFABRICACAO"),
        tem && conv::DataHoraOpcional(r, "DTFABRICACAO") != 0 ? conv::DiaComoMomento(conv::DataHoraOpcional(r, "DTFABRICACAO"))
                                                    : db::BoundValue{QVariant(), db::FieldType::Date}},
       {QStringLiteral("CODBARRA"),
        tem && !r.FieldByName(QStringLiteral("CODBARRA")).IsNull() ? conv::Txt(conv::TextoOpcional(r, "CODBARRA"))
                                                                   : db::BoundValue{QVariant(), db::FieldType::String}}});
}

// Returns the date until which the lot may be used: the report's validity or, without a report,
// the latest analysis plus the configured days. An expired report, or neither a report nor a
// recent analysis, raises an exception, so callers may ignore the result and rely on the refusal.
TDateTime TdmFaturamento::ValidadeLaudoLote(int codProd, const QString& controle) {
  db::Query& laudo = *queLaudoLote;
  // The separator keeps pairs apart that would otherwise join to the same text, such as product 1
  // with lot 23 and product 12 with lot 3.
  const QString chave = QStringLiteral("%1|%2").arg(codProd).arg(controle);
  // Repeated calls for the same product and lot use the open result again. The key is stored only
  // after a successful Open, so a failed query is not taken for a cached one.
  if (!laudo.Active() || property("dvUltimoLaudoLote").toString() != chave) {
    laudo.Close();
    laudo.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    laudo.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    laudo.ParamByName(QStringLiteral("AGORA")).SetAsDateTime(dm_.DataHoraServidor());
    laudo.Open();
    setProperty("dvUltimoLaudoLote", chave);
  }
  const TDateTime validade = conv::DataHoraOpcional(laudo, "DTVALIDADE");
  bool analise = false;
  TDateTime dataAnalise = 0;
  bool vencido = conv::TextoOpcional(laudo, "LAUDOVENCIDO") == QLatin1String("S") && validade != 0;
  // Only a lot with no report at all gets here. With 30 days configured and the server at day 120,
  // the limit is day 90: an analysis of day 100 is found and gives day 130, while one of day 80 is
  // not found and the lot counts as expired.
  if (validade == 0) {
    analise = true;
    db::Query& a = *queAnaliseLote;
    a.Close();
    a.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
    a.ParamByName(QStringLiteral("CONTROLE")).SetAsString(controle);
    a.ParamByName(QStringLiteral("LIMITE")).SetAsDateTime(dm_.DataHoraServidor() - Param.DiasDtValAltSLT);
    a.Open();
    if (a.Eof())
      vencido = true;
    else
      dataAnalise = conv::DataHoraOpcional(a, "DTALTER") + Param.DiasDtValAltSLT;
  }
  if (vencido)
    throw Exception(QStringLiteral(" Produto %1 com laudo vencido para o Lote/Controle [%2]. ").arg(codProd).arg(controle));
  return analise ? dataAnalise : validade;
}

void TdmFaturamento::GravaRetDataCritica(qint64 nuNota, const QString& valor) {
  db::Connection& c = dm_.dba;
  // Committed when a row changed (inside a caller's transaction a savepoint
  // is released and the caller commits); undone otherwise and on failure.
  db::Transaction t(c);
  // The count is 0 when the note does not exist, which takes the rollback branch below.
  const int n = c.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RETDATACRITICA = :VALOR WHERE NUNOTA = :NUNOTA"),
                          {{QStringLiteral("VALOR"), conv::Txt(valor)}, {QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
  if (n > 0)
    t.Commit();
  else
    t.Rollback();
}

// ---- the critical date of a sales channel ---------------------------------------------------

void TdmFaturamento::DistribuiLotesDataCritica(int codProd, int codLocal, double& qtdRestante, double qtdOrigem,
                                               double& totalValor, double& totalBase, double& totalICMS,
                                               const std::function<void()>& ligaItem,
                                               const std::function<void()>& ajustaQtd) {
  // The caller hands over an item that is being edited or inserted. Each short lot posts that item
  // and appends another, and the last one is left unposted for the caller to finish. With 100 to
  // place and lots of 30, 50 and 40, items of 30 and 50 are posted and the third is left with 20.
  // On return qtdRestante is 0, or the part no lot could serve.
  db::Query& ite = *queTGFITE;
  db::Query& cab = *queTGFCAB;
  const qint64 nuNota = conv::InteiroOpcional(cab, "NUNOTA");

  // The critical date: the note's negotiation date plus the critical days
  // of its project's channel (no channel: no lot reaches it).
  db::Query d(nullptr, &dm_.dba);
  d.SQL = {QStringLiteral("SELECT CAB.DTNEG, CVN.DTACRITICA FROM TGFCAB CAB, TGFCVN CVN"),
           QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND CVN.CODPROJ = CAB.CODPROJ")};
  d.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  d.Open();

  db::Query& q = *queDataCritica;
  q.Close();
  // The text is set anew at each call because the company condition is edited in place below, and
  // the edit made for one product must not carry over to the next.
  q.SQL = {QStringLiteral("SELECT EST.CONTROLE, EST.DTVAL, SUM(EST.ESTOQUE - EST.RESERVADO) AS ESTOQUE"),
           QStringLiteral("FROM TGFEST EST, TGFCAB CAB /*VALIDAESTOQUE TABELA*/"),
           QStringLiteral("WHERE CAB.NUNOTA = :NUNOTA AND EST.CODPROD = :CODPROD AND EST.CODLOCAL = :CODLOCAL"),
           QStringLiteral("AND EST.CODPARC = 0 AND EST.CONTROLE <> ' '"), QStringLiteral("AND EST.CODEMP = CAB.CODEMP"),
           QStringLiteral("AND EST.DTVAL >= :DTCRITICA"), QStringLiteral("GROUP BY EST.CONTROLE, EST.DTVAL"),
           QStringLiteral("HAVING SUM(EST.ESTOQUE - EST.RESERVADO) > 0"),
           QStringLiteral("ORDER BY EST.DTVAL, SUM(EST.ESTOQUE - EST.RESERVADO), EST.CONTROLE")};
  const QString valEst = CriarDmProd().ValEst(codProd);
  if (valEst == QLatin1String("G")) {
    // removeAll compares whole lines, so the company condition must stay a line of its own in the
    // text above.
    q.SQL.removeAll(QStringLiteral("AND EST.CODEMP = CAB.CODEMP"));
  } else if (valEst == QLatin1String("S")) {
    // The company table joins on the note's company so that it adds no
    // rows to the sums.
    q.SQL.replaceInStrings(QStringLiteral("/*VALIDAESTOQUE TABELA*/"), QStringLiteral(",TGFEMP EMP"));
    // Here stock is read in the company whose code is the EMPSOMA of the note's company, unlike
    // the lot queries of ConsultaLotes, which take each company sharing that EMPSOMA.
    const int i = q.SQL.indexOf(QStringLiteral("AND EST.CODEMP = CAB.CODEMP"));
    q.SQL[i] = QStringLiteral(
        "AND EST.CODEMP = (SELECT E1.EMPSOMA FROM TGFEMP E1 WHERE E1.CODEMP = CAB.CODEMP) AND EMP.CODEMP = CAB.CODEMP");
  }
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
  q.ParamByName(QStringLiteral("CODLOCAL")).SetAsInteger(codLocal);
  // A note negotiated on 10 March with 60 critical days needs lots valid until 9 May or later.
  q.ParamByName(QStringLiteral("DTCRITICA")).SetAsDate(conv::DataHoraOpcional(d, "DTNEG") + conv::NumeroOpcional(d, "DTACRITICA"));
  // When the project has no channel the query stays closed, the loop below is skipped and the
  // whole quantity goes to the part without lot.
  if (!d.Eof()) q.Open();

  const bool cupom = queTOP->Active() && UsaRegraCupom();
  const QString tipMovNovo = conv::TextoOpcional(cab, "TIPMOV");
  const QString calcICMS = queTOP->Active() ? conv::TextoOpcional(*queTOP, "CALCICMS") : QString();
  if (q.Active()) q.First();
  for (; q.Active() && !q.Eof() && qtdRestante > 1e-9; q.Next()) {
    const double disp = conv::NumeroOpcional(q, "ESTOQUE");
    // This lot covers all that is left. The item is filled in but not posted, and returning here
    // also skips the critical-date mark.
    if (disp >= qtdRestante - 1e-9) {
      ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(conv::TextoOpcional(q, "CONTROLE"));
      ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtdRestante);
      qtdRestante = 0;
      return;
    }
    // The lot takes what it has; the item is written and a new one goes on.
    const double vlrUnit = conv::NumeroOpcional(ite, "VLRUNIT");
    const double vlrCus = conv::NumeroOpcional(ite, "VLRCUS");
    ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(conv::TextoOpcional(q, "CONTROLE"));
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(disp);
    conv::PoeOpcional(ite, "VLRTOT", DmEst().CalculaValorTotal(cupom, disp, vlrUnit));
    // The adjustment is needed only when the item's quantity is no longer that of the origin.
    if (ajustaQtd && std::fabs(disp - qtdOrigem) > 1e-9) ajustaQtd();
    // Quantity and total are already set at this point, so the discount and the CST are worked out
    // on the part this lot serves.
    CalculaDescontoItem();
    AjustaCSTIPI(ite.FindField(QStringLiteral("CSTIPI")), tipMovNovo, calcICMS);
    qtdRestante -= disp;
    ite.Post();
    // Items with USOPROD 'D' are written but stay out of the running totals of the note.
    if (conv::TextoOpcional(ite, "USOPROD") != QLatin1String("D")) {
      auto v = [&ite](const char* nome) { return num::Dec(conv::NumeroOpcional(ite, nome)); };
      // For example, a total of 100 with IPI 5, discount 3 and no VLRREPRED adds 102. The sum is
      // done in decimals so that cents do not drift over many items.
      SomaValor(totalValor, v("VLRTOT") + v("VLRIPI") - v("VLRDESC") - v("VLRREPRED"));
      SomaValor(totalBase, v("BASEICMS"));
      SomaValor(totalICMS, v("VLRICMS"));
    }
    // Runs after the Post, when the item's row already exists for the link to refer to.
    if (ligaItem) ligaItem();
    // Products controlled by series take the series of the origin item, except when the TOP being
    // searched has TIPMOV 'T'.
    if (CriarDmProd().TipContEst(codProd) == QLatin1String("E") && CopiaSeriesOrigem &&
        !(quePesqTOP->Active() && conv::TextoOpcional(*quePesqTOP, "TIPMOV") == QLatin1String("T")) && queSomaITE->Active())
      CopiaSeriesOrigem(conv::InteiroOpcional(*queSomaITE, "NUNOTA"), static_cast<int>(conv::InteiroOpcional(*queSomaITE, "SEQUENCIA")));
    ite.Append();  // the new-record rule copies the origin and gives the next SEQUENCIA
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtdRestante);
    // The new record may bring another unit price. The one in use before is then put back and the
    // total worked out again for the quantity left.
    if (std::fabs(conv::NumeroOpcional(ite, "VLRUNIT") - vlrUnit) > 1e-12) {
      conv::PoeOpcional(ite, "VLRUNIT", vlrUnit);
      conv::PoeOpcional(ite, "VLRTOT", DmEst().CalculaValorTotal(cupom, qtdRestante, vlrUnit));
    }
    conv::PoeOpcional(ite, "VLRCUS", vlrCus);
  }

  // No lot reaches the critical date for the rest: it stays without lot and
  // the note is marked (and mailed) once.
  if (qtdRestante > 1e-9) {
    ite.FieldByName(QStringLiteral("CONTROLE")).SetAsString(QStringLiteral(" "));
    ite.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(qtdRestante);
    // The mark is also the memory that the mail went out: the next product of the same note finds
    // 'S' and sends nothing.
    if (conv::TextoOpcional(cab, "RETDATACRITICA") != QLatin1String("S")) {
      const db::DataSetState estado = cab.State();
      // A header that is already being edited keeps its state, and its post is left to whoever
      // opened the edit.
      if (estado == db::DataSetState::Browse) cab.Edit();
      conv::PoeOpcional(cab, "RETDATACRITICA", QStringLiteral("S"));
      if (estado == db::DataSetState::Browse) cab.Post();
      // The header dataset may still be unposted here, so the mark is also written straight to the
      // table, before the mail routine runs.
      dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET RETDATACRITICA = 'S' WHERE NUNOTA = :NUNOTA"),
                      {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      TFiltroEmailNota filtro;
      filtro.SomenteDataCritica = true;
      dmFaturamentoLotes::LotMotor(dm_).EnviaEmailNota(nuNota, nullptr, filtro, false);
    }
  }
}

// ---- lots of a whole note ---------------------------------------------------------------------

void TdmFaturamento::DefineLotesNota(qint64 nuNota) {
  // Gives lots to the blank-lot items of a note, product by product, and splits an item when its
  // lot is short. It does nothing unless the LoteEnvioWMS setting is on.
  if (!Param.LoteEnvioWMS) return;
  TDmTSI& dm = dm_;
  db::Query prods(nullptr, &dm.dba);
  prods.SQL = {QStringLiteral("SELECT DISTINCT ITE.CODPROD") + QString::fromLatin1(dmFaturamentoLotes::kItensSemLote),
               QStringLiteral("ORDER BY ITE.CODPROD")};
  prods.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  prods.Open();
  if (prods.Eof()) return;

  // The note's TOP version (kept while the TOP and its date stay the same).
  db::Query cab(nullptr, &dm.dba);
  cab.SQL = {QStringLiteral("SELECT CODTIPOPER, DHTIPOPER, SERIENOTA FROM TGFCAB WHERE NUNOTA = :NUNOTA")};
  cab.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  cab.Open();
  // Code and date together name one version of the TOP. Its settings are kept in dynamic
  // properties of the module and read again only when this key changes.
  const QString chaveTop =
      QStringLiteral("%1|%2").arg(conv::InteiroOpcional(cab, "CODTIPOPER")).arg(conv::DataHoraOpcional(cab, "DHTIPOPER"), 0, 'f', 6);
  if (property("dvTopLotesChave").toString() != chaveTop) {
    db::Query top(nullptr, &dm.dba);
    top.SQL = {QStringLiteral("SELECT CALCICMS, VALVCTLAUDOEST, BLOQESTVENC, CUPOMFISCAL, BASENUMERACAO FROM TGFTOP"),
               QStringLiteral("WHERE CODTIPOPER = :CODTIPOPER AND DHALTER = :DHALTER")};
    top.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(conv::InteiroOpcional(cab, "CODTIPOPER"));
    top.ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(conv::DataHoraOpcional(cab, "DHTIPOPER"));
    top.Open();
    setProperty("dvTopLotesCalcICMS", conv::TextoOpcional(top, "CALCICMS"));
    setProperty("dvTopLotesLaudo", conv::TextoOpcional(top, "VALVCTLAUDOEST") == QLatin1String("S"));
    setProperty("dvTopLotesVencido", conv::TextoOpcional(top, "BLOQESTVENC") == QLatin1String("S"));
    setProperty("dvTopLotesCupom", conv::TextoOpcional(top, "CUPOMFISCAL") == QLatin1String("S") ||
                                       conv::TextoOpcional(top, "BASENUMERACAO") == QLatin1String("A"));
    setProperty("dvTopLotesChave", chaveTop);
  }
  const QString calcICMS = property("dvTopLotesCalcICMS").toString();
  const bool laudo = property("dvTopLotesLaudo").toBool();
  const bool bloqVencido = property("dvTopLotesVencido").toBool();
  // The series belongs to the note and not to the TOP, so it is tested here instead of being kept
  // with the settings above.
  const bool cupom = property("dvTopLotesCupom").toBool() || conv::TextoOpcional(cab, "SERIENOTA") == QLatin1String("CF");
  // Refused before the transaction starts, so no item has been touched yet.
  if (calcICMS == QLatin1String("B"))
    throw Exception(QStringLiteral("Rotina de definição de Lote não preparada para TOP com marcação de Não Calcula e Digita."));

  // The whole assignment is one unit: a refused lot leaves the note as it was.
  db::Connection& c = dm.dba;
  db::Transaction t(c);
  // The lock comes before the first MAX(SEQUENCIA), so the numbers given to the split items hold
  // until the commit.
  dmFaturamentoLotes::TravaCabecalhoLotes(c, nuNota);
  {
    bool recalcula = false;
    db::Query item(nullptr, &c);
    item.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA")};
    item.RequestLive = true;
    for (prods.First(); !prods.Eof(); prods.Next()) {
      const int codProd = static_cast<int>(conv::InteiroOpcional(prods, "CODPROD"));
      db::Query seqs(nullptr, &c);
      seqs.SQL = {QStringLiteral("SELECT ITE.SEQUENCIA") + QString::fromLatin1(dmFaturamentoLotes::kItensSemLote),
                  QStringLiteral("AND ITE.CODPROD = :CODPROD ORDER BY ITE.SEQUENCIA")};
      seqs.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
      seqs.ParamByName(QStringLiteral("CODPROD")).SetAsInteger(codProd);
      seqs.Open();
      QList<qint64> fila;
      // The sequences are copied to a list first, because the loop below gives lots to these rows
      // and adds new ones, which changes what the query would return.
      for (seqs.First(); !seqs.Eof(); seqs.Next()) fila << conv::InteiroOpcional(seqs, "SEQUENCIA");
      while (!fila.isEmpty()) {
        const qint64 seq = fila.takeFirst();
        item.Close();
        item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
        item.ParamByName(QStringLiteral("SEQUENCIA")).SetAsInteger(seq);
        item.Open();
        if (item.Eof()) continue;
        const bool reserva = conv::TextoOpcional(item, "RESERVA") == QLatin1String("S");
        // The property works as a hidden argument of ConsultaLotes: for an item that reserves,
        // stock must be counted less the reservations even when the general setting ignores them.
        setProperty("dvLotesComReserva", !Param.FatEstReserv && reserva);
        db::Query* lotes = nullptr;
        try {
          lotes = ConsultaLotes(codProd, static_cast<int>(conv::InteiroOpcional(item, "CODLOCALORIG")), TodosLotes(),
                                conv::TextoOpcional(item, "STATUSLOTE"), laudo, static_cast<int>(conv::InteiroOpcional(item, "CODEMP")));
        } catch (...) {
          // Cleared on failure as well, since the property lives on the module and would change
          // the stock seen by later searches.
          setProperty("dvLotesComReserva", false);
          throw;
        }
        setProperty("dvLotesComReserva", false);
        // A null query means the product's stock validation code has no lot search.
        if (!lotes) throw Exception(QStringLiteral(" Produto %1, impossível definir os Lotes. ").arg(codProd));
        // Items handled earlier in this loop are already posted, so their quantities are
        // discounted and a lot is not handed out twice within the note.
        const double estoque = dmFaturamentoLotes::LotPrimeiroDisponivel(dm, *lotes, nuNota, codProd, seq);
        if (estoque <= 0) throw Exception(QStringLiteral(" Produto %1 com estoque insuficiente. ").arg(codProd));
        const QString lote = conv::TextoOpcional(*lotes, "CONTROLE");
        const TDateTime dtVal = conv::DataHoraOpcional(*lotes, "DTVAL");
        // Both checks come before the item is edited; an exception from either leaves the
        // transaction uncommitted.
        if (laudo) ValidadeLaudoLote(codProd, lote);
        if (bloqVencido) ValidaValidadeLote(codProd, dtVal, CriarDmProd().TitContEst(codProd), lote);

        item.Edit();
        item.FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote);
        const double qtd = conv::NumeroOpcional(item, "QTDNEG");
        if (qtd <= estoque + 1e-9) {
          item.Post();
          continue;
        }
        // Cut to the lot's stock; the rest goes to a new item that looks
        // for its own lot.
        const double totalAntes = conv::NumeroOpcional(item, "VLRTOT");
        const double descAntes = conv::NumeroOpcional(item, "VLRDESC");
        // The part kept is valued on its own. For an item of 100 at 2.00 with 10% discount and a
        // lot of 40, the total goes from 200 to 80 and the discount from 20 to 8.
        const double vlrTot = DmEst().CalculaValorTotal(cupom, estoque, conv::NumeroOpcional(item, "VLRUNIT"));
        const double vlrDesc = num::Dec(vlrTot).Percentual(num::Dec(conv::NumeroOpcional(item, "PERCDESC"))).Arredonda(2).Valor();
        item.FieldByName(QStringLiteral("QTDNEG")).SetAsFloat(estoque);
        conv::PoeOpcional(item, "VLRTOT", vlrTot);
        conv::PoeOpcional(item, "VLRDESC", vlrDesc);
        // CALCICMS 'A' asks for no recalculation, 'G' only when the item's STATUSNOTA is 'L', and
        // any other value for one whenever an item is split.
        if (calcICMS != QLatin1String("A") &&
            (calcICMS != QLatin1String("G") || conv::TextoOpcional(item, "STATUSNOTA") == QLatin1String("L")))
          recalcula = true;
        item.Post();
        if (dtVal != 0)
          GravaLoteEstoque(codProd, static_cast<int>(conv::InteiroOpcional(item, "CODLOCALORIG")), dtVal, lote,
                           static_cast<int>(conv::InteiroOpcional(item, "CODEMP")));
        // Read for each split, because an earlier split in this same loop may already have taken
        // the next number.
        const qint64 novaSeq =
            c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                .toLongLong();
        // The values are saved before the Append, which moves the cursor away from the row they
        // come from.
        QVariantMap copia;
        for (const QString& nome : item.FieldNames()) copia.insert(nome, item.FieldByName(nome).Value());
        item.Append();
        for (auto it = copia.cbegin(); it != copia.cend(); ++it) item.FieldByName(it.key()).SetValue(it.value());
        conv::PoeOpcional(item, "SEQUENCIA", novaSeq);
        conv::PoeOpcional(item, "CONTROLE", QStringLiteral(" "));
        conv::PoeOpcional(item, "QTDNEG", qtd - estoque);
        // The rest is found by subtraction, not worked out again, so that both parts add up to the
        // item's earlier figures: 200 - 80 = 120 here and 20 - 8 = 12 for the discount.
        conv::PoeOpcional(item, "VLRTOT", totalAntes - vlrTot);
        conv::PoeOpcional(item, "VLRDESC", descAntes - vlrDesc);
        // The copy would repeat taxes the first part still carries, so they start at zero; the
        // ICMS run at the end works on the note as split.
        for (const char* z : {"VLRREPRED", "BASESUBSTIT", "VLRSUBST", "ALIQICMS", "ALIQICMSRED", "BASEICMS", "VLRICMS",
                              "ALIQIPI", "BASEIPI", "VLRIPI"})
          conv::PoeOpcional(item, z, 0.0);
        item.Post();
        // The rest goes to the head of the queue and looks for a lot before the product's other
        // items. An item of 100 with lots of 40, 35 and 50 ends as 40, 35 and 25. Each split uses
        // up a lot, so the loop ends with a full fit or with the insufficient-stock exception.
        fila.prepend(novaSeq);
      }
    }
    // Done once after all splits and before the commit, so the taxes and the new items are saved
    // or undone together.
    if (recalcula) dmFaturamentoLotes::LotMotor(dm_).CalculaICMS(nuNota, 1);
  }
  t.Commit();
}

// ---- drum lots -----------------------------------------------------------------------------------

bool TdmFaturamento::TemLotesGaloes(qint64 nuNota) {
  // The query is left open on purpose: ExplodeLotesGaloes goes through this same result.
  db::Query& g = *queLotesGaloes;
  g.Close();
  g.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  g.Open();
  return !g.Eof();
}

// Replaces the first item of the note with one item per drum lot. It needs at least one lot from
// TemLotesGaloes, since the item is deleted at the end whatever the loop has added.
void TdmFaturamento::ExplodeLotesGaloes(qint64 nuNota) {
  db::Query& g = *queLotesGaloes;
  // A result that is already open is used as it stands, so the last TemLotesGaloes call must have
  // been for this same note.
  if (!g.Active()) TemLotesGaloes(nuNota);
  db::Connection& c = dm_.dba;
  db::Query item(nullptr, &c);
  item.SQL = {QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = :NUNOTA ORDER BY SEQUENCIA")};
  item.RequestLive = true;
  item.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  item.Open();
  item.First();
  if (item.Eof()) return;
  const int codProd = static_cast<int>(conv::InteiroOpcional(item, "CODPROD"));
  TdmProd& prod = CriarDmProd();
  // The drum query works in weight, so the product must be registered in KG for its quantities to
  // be comparable.
  if (prod.CodVol(codProd).trimmed() != QLatin1String("KG"))
    throw Exception(QStringLiteral("A unidade do cadastro de Produtos deve ser KG.\rProduto: ") + prod.DescrProd(codProd));
  // The copies made below carry a lot, so a first item that already has one is left alone.
  if (!conv::TextoOpcional(item, "CONTROLE").isEmpty()) return;

  // Price, discount, surcharge, key and quantity are read now, because the appends below move the
  // cursor away from this item.
  const double vlrUnit = conv::NumeroOpcional(item, "VLRUNIT");
  const double vlrDesc = conv::NumeroOpcional(item, "VLRDESC");
  const double vlrAcresc = conv::NumeroOpcional(item, "VLRACRESCDESC");
  const qint64 seqItem = conv::InteiroOpcional(item, "SEQUENCIA");
  const double qtdItem = conv::NumeroOpcional(item, "QTDNEG");
  const QString unidade = conv::TextoOpcional(item, "CODVOL");
  // A transaction of this routine (a savepoint inside the caller's):
  // committed or released at the end, undone on failure.
  db::Transaction t(c);
  // Taken before MAX(SEQUENCIA) is read, for the same reason as in DefineLotesNota.
  dmFaturamentoLotes::TravaCabecalhoLotes(c, nuNota);
  {
    QVariantMap copia;
    for (const QString& nome : item.FieldNames()) copia.insert(nome, item.FieldByName(nome).Value());
    // The copies follow the note's last item, so that they take no key
    // already in use.
    qint64 seq = c.SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TGFITE WHERE NUNOTA = :NUNOTA"),
                               {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}})
                     .toLongLong();
    for (g.First(); !g.Eof(); g.Next()) {
      // The lot code is the number padded to three digits followed by the year padded to two: lot
      // 7 of year 24 becomes "00724". The widths are minimums, so longer numbers are not cut.
      const QString lote = QStringLiteral("%1%2")
                               .arg(conv::InteiroOpcional(g, "LOTE"), 3, 10, QLatin1Char('0'))
                               .arg(conv::InteiroOpcional(g, "ANO"), 2, 10, QLatin1Char('0'));
      // Items in LT take the litres and items in KG the weight of the drum lot; any other unit
      // starts from the item's own quantity.
      double qtd = unidade == QLatin1String("LT") ? conv::NumeroOpcional(g, "LITROS")
                   : unidade == QLatin1String("KG") ? conv::NumeroOpcional(g, "PESO")
                                                     : qtdItem;
      if (auto alt = DmEst().LocalizaVolumeAlternativo(codProd, unidade, lote)) {
        // With 'D' the quantity is divided by the factor, otherwise multiplied: 200 with factor 50
        // gives 4 for 'D'. A zero factor skips the division. The result is rounded to the decimals
        // of the product.
        qtd = alt->DivideMultiplica.trimmed() == QLatin1String("D")
                  ? (alt->Quantidade != 0 ? qtd / alt->Quantidade : qtd)
                  : alt->Quantidade * qtd;
        qtd = Arredonda(qtd, static_cast<qint16>(prod.DecQtd(codProd)));
      }
      item.Append();
      for (auto it = copia.cbegin(); it != copia.cend(); ++it) item.FieldByName(it.key()).SetValue(it.value());
      conv::PoeOpcional(item, "SEQUENCIA", ++seq);
      conv::PoeOpcional(item, "CONTROLE", lote);
      conv::PoeOpcional(item, "QTDNEG", qtd);
      conv::PoeOpcional(item, "CODVOL", unidade);
      conv::PoeOpcional(item, "VLRUNIT", vlrUnit);
      conv::PoeOpcional(item, "VLRTOT", DmEst().CalculaValorTotal(false, qtd, vlrUnit));
      // The item's discount and surcharge in the share of its quantity the lot takes.
      auto parte = [&](double v) {
        // A lot of 50 out of an item of 200 with a discount of 10 gets 10 x 50 / 200 = 2.50. Each
        // lot is rounded to cents separately.
        return num::Dec(v).Vezes(num::Dec(qtd)).Dividido(num::Dec(qtdItem)).Arredonda(2).Valor();
      };
      conv::PoeOpcional(item, "VLRDESC", parte(vlrDesc));
      conv::PoeOpcional(item, "VLRACRESCDESC", parte(vlrAcresc));
      // These quantities describe what already happened to the replaced item, and copying them
      // would repeat them for each lot.
      for (const char* z : {"QTDWMS", "QTDFIXADA", "QTDENTREGUE", "QTDCONFERIDA"}) conv::PoeOpcional(item, z, 0.0);
      item.Post();
    }
    // The item goes only after its copies are in place, within the same transaction, so a failure
    // leaves the note with the item it had.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFITE WHERE NUNOTA = :NUNOTA AND SEQUENCIA = :SEQUENCIA"),
              {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("SEQUENCIA"), conv::Int(seqItem)}});
    // Runs after the delete, so that the replaced item is not counted together with its copies.
    dmFaturamentoLotes::LotMotor(dm_).CalculaICMS(nuNota, 1);
  }
  t.Commit();
}

namespace {
namespace dmFaturamentoLotes {

// An invoicing module of its own, made on first use and freed with the
// service (the module keeps the central data module it was made with).
class TLotesCaixasFaturamento : public TLotesCaixas {
 public:
  TLotesCaixasFaturamento(TDmTSI& dm, QObject* dono) : TLotesCaixas(dono), dm_(dm) {}
  // This call and ExplodeLotesCaixas reach the same module instance, so what one leaves loaded
  // there is still present for the other.
  bool TemLotesCaixas(qint64 nuNota) override { return Faturamento().TemLotesCaixas(nuNota); }
  void ExplodeLotesCaixas(qint64 nuNota) override { Faturamento().ExplodeLotesCaixas(nuNota); }

 private:
  TdmFaturamento& Faturamento() {
    // Passing this object as owner hands the module to the Qt parent, which is why there is no
    // delete here.
    if (!fat_) fat_ = new TdmFaturamento(dm_, this);
    return *fat_;
  }
  TDmTSI& dm_;
  TdmFaturamento* fat_ = nullptr;
};

}  // namespace dmFaturamentoLotes
}  // namespace

// Only a factory is registered; the service is built when it is first needed. The factory keeps a
// pointer to the data module, which must therefore outlive the registration.
void RegistraLotesCaixas(TDmTSI& dm) {
  TDmTSI* p = &dm;
  // The application object is looked up when the factory runs, not now, and becomes the owner of
  // the service, so it must exist by then.
  RegistroLotesCaixas::Registra(
      [p] { return new dmFaturamentoLotes::TLotesCaixasFaturamento(*p, QCoreApplication::instance()); });
}
