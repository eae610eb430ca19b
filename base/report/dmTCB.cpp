/*
 * Computes accounting balances with a single query, built in the constructor and reused by each
 * SaldoConta call. SaldoConta adapts the query's text to the database engine, binds the account,
 * date and cost centres, and adds up the rows in integer currency units. The first module created
 * becomes the shared one that DmTCB() returns.
 */
#include "base/report/dmTCB.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>

#include "base/DmTSI.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"

namespace dmtcb {
QPointer<TDmTCB>& InstanciaTCB() {
  static QPointer<TDmTCB> instancia;
  return instancia;
}
}  // namespace dmtcb

TDmTCB::TDmTCB(QObject* dono) : QObject(dono) {
  setObjectName(QStringLiteral("DmTCB"));
  if (!dmtcb::InstanciaTCB()) dmtcb::InstanciaTCB() = this;
  queTCBSAL = new db::Query(this, DmTSIExiste() ? &DmTSI().dba : nullptr);
  queTCBSAL->setObjectName(QStringLiteral("queTCBSAL"));
  // The marked SUM( text is also what SaldoConta searches for, so changing its spacing or comment
  // here would stop the rewrite. Example for 15 March with a latest reference of 1 March: an
  // opening balance of 1000.00, entries of 200.00 and an "R" entry of 50.00 between 1 and 14 March
  // give 1150.00.
  queTCBSAL->SQL = QStringList{
      QStringLiteral("SELECT SUM( /*ALTERADO NO FONTE*/ T1.SALDOINICMES) AS SALDOINIC,"),
      QStringLiteral("       SUM( /*ALTERADO NO FONTE*/ (SELECT SUM(CASE WHEN LAN.TIPLANC = 'R' THEN LAN.VLRLANC * -1 "
                     "ELSE LAN.VLRLANC END)"),
      QStringLiteral("          FROM TCBLAN LAN"),
      QStringLiteral("          WHERE LAN.CODEMP = T1.CODEMP"),
      QStringLiteral("          AND LAN.CODCTACTB = T1.CODCTACTB"),
      QStringLiteral("          AND LAN.CODCENCUS = T1.CODCENCUS"),
      QStringLiteral("          AND LAN.LIBERADO = 'S'"),
      QStringLiteral("          AND LAN.DTMOV >= T1.REFERENCIA"),
      QStringLiteral("          AND LAN.DTMOV < :DATA)) AS MOVTO"),
      QStringLiteral("FROM TCBSAL T1"),
      QStringLiteral("WHERE T1.CODEMP = :CODEMP"),
      QStringLiteral("AND T1.CODCTACTB = :CODCTACTB"),
      QStringLiteral("AND T1.CODCENCUS BETWEEN :CRINI AND :CRFIM"),
      QStringLiteral("AND T1.SALDOINICMES IS NOT NULL"),
      QStringLiteral("AND T1.REFERENCIA ="),
      QStringLiteral("(SELECT MAX(T2.REFERENCIA)"),
      QStringLiteral("FROM TCBSAL T2"),
      QStringLiteral("WHERE T2.CODEMP  = T1.CODEMP"),
      QStringLiteral("AND T2.REFERENCIA <= :DATA"),
      QStringLiteral("AND T2.CODCTACTB = T1.CODCTACTB"),
      QStringLiteral("AND T2.CODCENCUS = T1.CODCENCUS)")};
  DmCTBCreate();
}

TDmTCB::~TDmTCB() { DmCTBDestroy(); }

void TDmTCB::DmCTBCreate() { CodEmp = 0; }

void TDmTCB::DmCTBDestroy() {
  // Leaves the registration alone when another instance holds it.
  if (dmtcb::InstanciaTCB() == this) dmtcb::InstanciaTCB() = nullptr;
}

qint64 TDmTCB::SaldoConta(int codEmp, int codCtaCtb, TDateTime data, int crIni, int crFim) {
  db::Query& q = *queTCBSAL;
  if (DmTSIExiste()) {
    const TDmTSI& dm = DmTSI();
    if (!dm.BancoOracle && !dm.BancoInterbase) {
      // One row per cost centre: these engines refuse an aggregate over a
      // subquery.
      const QString marca = QStringLiteral("SUM( /*ALTERADO NO FONTE*/");
      QStringList linhas = q.SQL;
      for (QString& l : linhas) l.replace(marca, QStringLiteral("("));
      // Only the first call finds the marker; later calls see equal text and leave the query as it
      // is. The inner SUM over the entries has no marker and stays.
      if (linhas != q.SQL) {
        q.Close();
        q.SQL = linhas;
      }
    }
  }
  q.Close();
  q.ParamByName(QStringLiteral("CODEMP")).SetAsInteger(codEmp);
  q.ParamByName(QStringLiteral("CODCTACTB")).SetAsInteger(codCtaCtb);
  // The time of day is dropped, so the query's "< :DATA" leaves out the whole day.
  q.ParamByName(QStringLiteral("DATA")).SetAsDate(os::DateOf(data));
  q.ParamByName(QStringLiteral("CRINI")).SetAsInteger(crIni);
  q.ParamByName(QStringLiteral("CRFIM")).SetAsInteger(crFim);
  q.Open();
  qint64 saldo = 0;
  // One loop serves both forms of the query: a single total row, or one row per cost centre to add
  // up here.
  for (q.First(); !q.Eof(); q.Next()) {
    const db::Field& inicial = q.FieldByName(QStringLiteral("SALDOINIC"));
    const db::Field& movimento = q.FieldByName(QStringLiteral("MOVTO"));
    // MOVTO is null for a centre without entries and counts as 0. Each amount is converted before
    // adding, so the total is exact integer arithmetic: 10000000 + 1500000 = 11500000, meaning
    // 1150.00.
    saldo += (inicial.IsNull() ? 0 : num::ParaMoeda(inicial.AsFloat())) + (movimento.IsNull() ? 0 : num::ParaMoeda(movimento.AsFloat()));
  }
  q.Close();
  return saldo;
}

TDmTCB& DmTCB() {
  if (!dmtcb::InstanciaTCB()) new TDmTCB(&DmTSI());
  return *dmtcb::InstanciaTCB();
}

// Asks without creating the module, unlike DmTCB().
bool DmTCBExiste() { return !dmtcb::InstanciaTCB().isNull(); }
