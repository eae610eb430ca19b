/*
 * Computes one asset's straight-line depreciation for one month and stores it as a movement in
 * TCIMOV and a running balance in TCISAL. The month is prepared first, because the queries and
 * inserts below share its first day, its last day and two flags that spare lookups. The asset is
 * then worked out in one transaction: the month's earlier results are removed, the write-off,
 * rate, value movements and last balance are read, and the new rows are inserted. The public
 * entries convert their arguments and end in DepreciaBem, which prepares the month itself when it
 * differs from the current one.
 */
#include "assets/fixed/dmCalcDepreciacaoBens.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "platform/db/Dialect.h"

namespace dmCalcDepreciacaoBens {

// The order of the pairs matters: TaxaMensal replaces the asset code by position, as the second
// entry.
conv::Binds Chave(int codProd, const QString& codBem) {
  return {{QStringLiteral("CODPROD"), conv::Int(codProd)}, {QStringLiteral("CODBEM"), conv::Txt(codBem)}};
}

}  // namespace dmCalcDepreciacaoBens

using num::Decimal;

// CALDEPCR is read once here, so a change to the parameter reaches only objects created
// afterwards.
TdmCalcDepreciacaoBens::TdmCalcDepreciacaoBens(QObject* dono) : TdmCalcDepreciacao(dono), dm_(DmTSI()) {
  centroResultado_ = dm_.ParamLogico(QStringLiteral("CALDEPCR")) == QLatin1String("S");
}

// A dtBaixa of zero or less becomes a null date. The three values go on in the reverse of the
// order they arrive in, so keep both signatures in view when changing either.
void TdmCalcDepreciacaoBens::CalculaDepreciacaoMes(int codProd, const QString& codBem, double vlrSaldo,
                                                   double vlrAquisicao, double vlrDep, TDateTime dtBaixa,
                                                   TDateTime mes) {
  CalculaDepreciacao(codProd, codBem, os::ToQDate(mes), dtBaixa > 0 ? os::ToQDate(dtBaixa) : QDate(),
                     Decimal::De(vlrDep), Decimal::De(vlrAquisicao), Decimal::De(vlrSaldo));
}

// The month is prepared on every call, even when unchanged, so the flags are fresh. The write-off
// date argument has no effect on the result; DepreciaBem looks it up in the notes.
void TdmCalcDepreciacaoBens::CalculaDepreciacao(int codProd, const QString& codBem, QDate referencia, QDate,
                                                Decimal vlrDep, Decimal vlrAquisicao, Decimal vlrSaldo) {
  PreparaReferencia(referencia);
  DepreciaBem(codProd, codBem, referencia, vlrDep, vlrAquisicao, vlrSaldo);
}

void TdmCalcDepreciacaoBens::PreparaReferencia(QDate referencia) {
  // Any day of the month will do: 17 February 2024 gives 1 February and 29 February.
  referencia_ = QDate(referencia.year(), referencia.month(), 1);
  fimMes_ = referencia_.addMonths(1).addDays(-1);
  // Both flags cover the whole table, not one asset, so a run over many assets can skip queries
  // that would find nothing. Rates or movements added after this point may go unnoticed until the
  // month is prepared again.
  temTaxasBem_ =
      dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCITAX WHERE CODBEM <> '<TODOS>'")).toLongLong() > 0;
  temMovimentos_ = dm_.dba
                       .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIMOV WHERE REFERENCIA = :REF"
                                                   " AND TIPMOV IN ('B', '1')"),
                                    {{QStringLiteral("REF"), conv::Dia(referencia_)}})
                       .toLongLong() > 0;
}

// Gives the date of the asset's write-off in the prepared month, or a null date without one. The
// upper bound is the first day of the next month, exclusive, so a time of day on the last day
// still counts.
QDate TdmCalcDepreciacaoBens::DataNotaBaixa(int codProd, const QString& codBem) {
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("INI"), conv::Dia(referencia_)});
  p.append({QStringLiteral("FIM"), conv::Dia(fimMes_.addDays(1))});
  const QList<QVariantMap> notas = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT CAB.DTENTSAI, CAB.DTNEG FROM TCIIBE IBE"
                     " JOIN TGFCAB CAB ON CAB.NUNOTA = IBE.NUNOTA"
                     " JOIN TGFTOP TPO ON TPO.CODTIPOPER = CAB.CODTIPOPER AND TPO.DHALTER = CAB.DHTIPOPER"
                     " WHERE IBE.CODPROD = :CODPROD AND IBE.CODBEM = :CODBEM AND CAB.STATUSNOTA = 'L'"
                     " AND TPO.ATUALBEM IN ('B', '1')"
                     " AND COALESCE(CAB.DTENTSAI, CAB.DTNEG) >= :INI AND COALESCE(CAB.DTENTSAI, CAB.DTNEG) < :FIM"
                     " ORDER BY CAB.NUNOTA, TPO.ATUALBEM"),
      p);
  // With several notes in the month the lowest NUNOTA decides, and its DTENTSAI goes before its
  // DTNEG.
  if (notas.isEmpty()) return {};
  const QDate entSai = conv::DiaDe(notas.first().value(QStringLiteral("DTENTSAI")));
  return entSai.isValid() ? entSai : conv::DiaDe(notas.first().value(QStringLiteral("DTNEG")));
}

// Finds the rate with the latest DTINICIO not after the first of the month, so a rate starting on
// the 10th first counts in the next month.
Decimal TdmCalcDepreciacaoBens::TaxaMensal(int codProd, const QString& codBem) {
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("REF"), conv::Dia(referencia_)});
  const QString sql = QStringLiteral(
      "SELECT TAXA FROM TCITAX WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND DTINICIO ="
      " (SELECT MAX(DTINICIO) FROM TCITAX WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND DTINICIO <= :REF)");
  QVariant taxa;
  if (temTaxasBem_) taxa = dm_.dba.SelectValue(sql, p);
  if (conv::Nulo(taxa)) {
    p[1].second = conv::Txt(QStringLiteral("<TODOS>"));
    taxa = dm_.dba.SelectValue(sql, p);
  }
  if (conv::Nulo(taxa)) return {};
  // TAXA is a yearly percentage and the result a monthly fraction: 12 becomes 0.01, which on a
  // base of 1000 gives 10.00 a month.
  return Decimal::De(taxa.toDouble()) / Decimal::Inteiro(1200);
}

bool TdmCalcDepreciacaoBens::TemMovtoBaixa(int codProd, const QString& codBem, QDate referencia) {
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("REF"), conv::Dia(referencia)});
  return dm_.dba
             .SelectValue(QStringLiteral("SELECT COUNT(1) FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                                         " AND REFERENCIA = :REF AND TIPMOV IN ('C', '1')"),
                          p)
             .toLongLong() > 0;
}

// An asset without movements in the month gives 0, so its first row gets sequence 1. The lock
// DepreciaBem holds on the asset keeps two computations from taking the same number.
int TdmCalcDepreciacaoBens::UltimaSequencia(int codProd, const QString& codBem) {
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("REF"), conv::Dia(referencia_)});
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) FROM TCIMOV WHERE CODPROD = :CODPROD"
                                  " AND CODBEM = :CODBEM AND REFERENCIA = :REF"),
                   p)
      .toInt();
}

void TdmCalcDepreciacaoBens::GravaMovimento(int codProd, const QString& codBem, Decimal vlrDep,
                                            const QString& tipMov) {
  qint64 codDep = 0, codCenCus = 0;
  // The department is the last one the asset entered before the end of the month, so recomputing
  // an old month does not pick up a later move.
  if (centroResultado_) {
    conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
    p.append({QStringLiteral("FIM"), conv::Dia(fimMes_.addDays(1))});
    const QVariantMap loc = conv::Linha(
        dm_.dba,
        QStringLiteral("SELECT LOC.CODDEPTO, DEP.CODCENCUS FROM TCILOC LOC LEFT JOIN TFPDEP DEP ON DEP.CODDEP = LOC.CODDEPTO"
                       " WHERE LOC.CODPROD = :CODPROD AND LOC.CODBEM = :CODBEM AND LOC.DTENTRADA ="
                       " (SELECT MAX(L2.DTENTRADA) FROM TCILOC L2 WHERE L2.CODPROD = :CODPROD AND L2.CODBEM = :CODBEM"
                       " AND L2.DTENTRADA < :FIM)"),
        p);
    codDep = conv::Inteiro(loc, "CODDEPTO");
    codCenCus = conv::Inteiro(loc, "CODCENCUS");
  }
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("REF"), conv::Dia(referencia_)});
  p.append({QStringLiteral("SEQ"), conv::Int(UltimaSequencia(codProd, codBem) + 1)});
  p.append({QStringLiteral("DTMOVTO"), conv::Dia(fimMes_)});
  p.append({QStringLiteral("VLRDEP"), conv::NumDe(vlrDep)});
  p.append({QStringLiteral("TIPMOV"), conv::Txt(tipMov)});
  p.append({QStringLiteral("CODCENCUS"), conv::Int(codCenCus)});
  p.append({QStringLiteral("CODDEP"), conv::Int(codDep)});
  // VALOR goes in as 0 because the cleanup in DepreciaBem recognises computed rows by it; with
  // another value they would survive a recomputation and be doubled.
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCIMOV (CODPROD, CODBEM, REFERENCIA, SEQUENCIA, DTMOVTO, VALOR, VLRDEP,"
                                 " TIPO, TIPMOV, CODCENCUS, CODDEP) VALUES (:CODPROD, :CODBEM, :REF, :SEQ, :DTMOVTO,"
                                 " 0, :VLRDEP, 1, :TIPMOV, :CODCENCUS, :CODDEP)"),
                  p);
}

// A plain insert, which relies on DepreciaBem having deleted the month's balance first.
void TdmCalcDepreciacaoBens::GravaSaldo(int codProd, const QString& codBem, Decimal saldo, Decimal totalDep) {
  conv::Binds p = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  p.append({QStringLiteral("REF"), conv::Dia(referencia_)});
  p.append({QStringLiteral("SALDO"), conv::NumDe(saldo)});
  p.append({QStringLiteral("TOTALDEP"), conv::NumDe(totalDep)});
  dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TCISAL (CODPROD, CODBEM, REFERENCIA, SALDO, TOTALDEP)"
                                 " VALUES (:CODPROD, :CODBEM, :REF, :SALDO, :TOTALDEP)"),
                  p);
}

// Returns true when it stored a balance or a closing movement, and false when nothing was left to
// depreciate and no closing was due.
bool TdmCalcDepreciacaoBens::DepreciaBem(int codProd, const QString& codBem, QDate referencia, Decimal vlrDep,
                                         Decimal vlrAquisicao, Decimal vlrSaldo) {
  if (referencia_ != QDate(referencia.year(), referencia.month(), 1)) PreparaReferencia(referencia);
  if (AntesDeTravar) AntesDeTravar();
  db::Transaction transacao(dm_.dba);
  const conv::Binds chave = dmCalcDepreciacaoBens::Chave(codProd, codBem);
  // The asset's row is locked, so that a second session computing the same
  // month waits and then replaces this one's rows instead of adding its own.
  dm_.dba.SelectValue(QStringLiteral("SELECT CODBEM FROM TCIBEM WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM") +
                          dm_.dba.GetDialect().RowLockSql(),
                      chave);
  conv::Binds doMes = chave;
  doMes.append({QStringLiteral("REF"), conv::Dia(referencia_)});
  // A month computed before is computed again: its own movements (the
  // depreciation and the closing, written with no value) and its balance go.
  dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TCIMOV WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND REFERENCIA = :REF"
                                 " AND TIPMOV IN ('A', 'C') AND COALESCE(VALOR, 0) = 0"),
                  doMes);
  dm_.dba.ExecSQL(
      QStringLiteral("DELETE FROM TCISAL WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND REFERENCIA = :REF"), doMes);

  const QDate dataBaixa = DataNotaBaixa(codProd, codBem);
  const bool temBaixa = dataBaixa.isValid();
  const Decimal taxa = TaxaMensal(codProd, codBem);

  Decimal diminui1, aumenta1, diminui2, aumenta2;
  if (temMovimentos_) {
    for (const QVariantMap& m : conv::Linhas(dm_.dba,
                                             QStringLiteral("SELECT DTMOVTO, VALOR, TIPO FROM TCIMOV WHERE CODPROD = :CODPROD"
                                                            " AND CODBEM = :CODBEM AND REFERENCIA = :REF"
                                                            " AND TIPMOV IN ('B', '1')"),
                                             doMes)) {
      const Decimal valor = conv::Quantia(m.value(QStringLiteral("VALOR")));
      const bool diminui = conv::Inteiro(m, "TIPO") == -1;
      // Movements up to day 15 change this month's base; later ones only change the balance saved
      // for the next. With a balance of 1000, an increase of 200 on day 10 depreciates 1200, while
      // on day 20 it depreciates 1000 and saves 1200.
      if (conv::DiaDe(m.value(QStringLiteral("DTMOVTO"))).day() <= 15)
        (diminui ? diminui1 : aumenta1) += valor;
      else
        (diminui ? diminui2 : aumenta2) += valor;
    }
  }

  // Takes the latest balance before this month, however old, so skipped months are not made up.
  const QVariantMap anterior = conv::Linha(
      dm_.dba,
      QStringLiteral("SELECT SALDO, TOTALDEP FROM TCISAL WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM AND REFERENCIA ="
                     " (SELECT MAX(REFERENCIA) FROM TCISAL WHERE CODPROD = :CODPROD AND CODBEM = :CODBEM"
                     " AND REFERENCIA < :REF)"),
      doMes);
  Decimal base, acumulado;
  if (!anterior.isEmpty()) {
    base = conv::Quantia(anterior.value(QStringLiteral("SALDO"))) - diminui1 + aumenta1;
    acumulado = conv::Quantia(anterior.value(QStringLiteral("TOTALDEP")));
  } else {
    // The first computation has no balance, so it starts from the values passed in: vlrDep if
    // positive, otherwise vlrAquisicao, with vlrSaldo as the depreciation already accumulated.
    base = (vlrDep > Decimal() ? vlrDep : vlrAquisicao) - diminui1 + aumenta1;
    acumulado = vlrSaldo;
  }
  const Decimal resta = base - acumulado;
  bool gravou = false;
  if (resta > Decimal()) {
    if (temBaixa) {
      // A write-off takes all that remains at once. With base 1000 and 400 accumulated, the
      // closing is 600 and both balance figures become 1000, which leaves nothing for later
      // months.
      GravaMovimento(codProd, codBem, resta, QStringLiteral("C"));
      GravaSaldo(codProd, codBem, base, base);
      gravou = true;
    } else {
      Decimal valor;
      if (taxa > Decimal()) valor = (base * taxa).Arredonda(2);
      // The last instalment is cut to what remains: with 995 of 1000 accumulated and 10.00 due,
      // only 5.00 is written, so the total never passes the base.
      if (valor > resta) valor = resta;
      if (valor > Decimal()) {
        GravaMovimento(codProd, codBem, valor, QStringLiteral("A"));
      } else if (!TemMovtoBaixa(codProd, codBem, referencia_)) {
        // Without a rate the month still gets a movement of zero, unless a closing movement is
        // already there, and the balance is carried forward unchanged apart from the month's value
        // movements.
        GravaMovimento(codProd, codBem, Decimal(), QStringLiteral("A"));
      }
      if (valor >= Decimal()) {
        GravaSaldo(codProd, codBem, base - diminui2 + aumenta2, acumulado + valor);
        gravou = true;
      }
    }
  } else if (temBaixa && dataBaixa >= referencia_ && dataBaixa <= fimMes_ &&
             !TemMovtoBaixa(codProd, codBem, referencia_)) {
    // An asset already fully depreciated gets a closing of zero to mark its write-off, and no
    // balance row.
    GravaMovimento(codProd, codBem, Decimal(), QStringLiteral("C"));
    gravou = true;
  }
  // The commit is also needed when nothing was written, since the month's old rows may have been
  // deleted above.
  transacao.Commit();
  return gravou;
}
