/*
 * Turns the surplus of a write-off into credit titles in TGFFIN and ties them together through
 * link rows in TGFFRE that share one settlement number. The preferences are loaded first, since
 * their operation type, nature, cost centre and project go into each credit title. Both ways of
 * recording a credit start from the same row of defaults, complete it, give it a number, insert it
 * and then link it. No transaction is opened here, so the caller's has to span the whole sequence,
 * or a failure halfway would leave titles without their links.
 */
#include "finance/settlement/creditoCompensar.h"

#include <QStringList>

#include "base/DmTSI.h"
#include "base/servicos/dmTGF.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"

namespace creditoCompensar {

namespace {
db::BoundValue Int(qint64 v) { return {v, db::FieldType::Integer}; }
// Drops the milliseconds that a floating-point date can carry, so that the operation type's
// version is stored in the titles as a whole second.
QDateTime Segundos(TDateTime t) {
  QDateTime q = os::ToQDateTime(t);
  q.setTime(QTime(q.time().hour(), q.time().minute(), q.time().second()));
  return q;
}
// Finds the first "name=value" line whose name matches, ignoring case and surrounding blanks:
// "codnat = 105" gives 105 for CodNat. A line that starts with "=" has no name and is passed over.
int Numero(const QStringList& lista, const QString& nome) {
  for (const QString& linha : lista) {
    const qsizetype i = linha.indexOf(QLatin1Char('='));
    if (i > 0 && linha.left(i).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return linha.mid(i + 1).trimmed().toInt();
  }
  return 0;  // missing or not a number
}
}  // namespace

TPreferenciasCredito CarregaPreferenciasCredito(TDmTSI& dm, int codUsu, TDateTime dhBaixa) {
  QStringList lista;
  dm.CarregarConfiguracao(codUsu, QStringLiteral("FINPCC"), lista);
  // Empty entries go first, so that a list holding nothing else counts as not configured instead
  // of giving four zero codes.
  lista.removeAll(QString());
  if (lista.isEmpty()) throw Exception(QStringLiteral("As Preferências para Crédito a Compensar não foram configuradas."));
  TPreferenciasCredito p;
  p.CodNat = Numero(lista, QStringLiteral("CodNat"));
  p.CodCenCus = Numero(lista, QStringLiteral("CodCenCus"));
  p.CodTop = Numero(lista, QStringLiteral("CodTop"));
  p.CodProj = Numero(lista, QStringLiteral("CodProj"));
  db::Query q(nullptr, &dm.dba);
  // Operation types are versioned by DHALTER, and the subquery picks the newest version not later
  // than DTREF. Without it the query would return one row per version of the same code.
  q.SQL = {QStringLiteral("SELECT * FROM TGFTOP T WHERE T.CODTIPOPER = :CODTIPOPER AND T.DHALTER = (SELECT MAX(T.DHALTER)"
                          " FROM TGFTOP T WHERE T.CODTIPOPER = :CODTIPOPER AND T.DHALTER <= :DTREF)")};
  q.ParamByName(QStringLiteral("CODTIPOPER")).SetAsInteger(p.CodTop);
  // The cast cuts off the time of day, so the reference is midnight at the start of the write-off
  // date. With 45000.75 the limit is 45000.0, and a version stamped 45000.5 is not taken.
  q.ParamByName(QStringLiteral("DTREF")).SetAsDateTime(static_cast<double>(static_cast<qint64>(dhBaixa)));
  q.Open();
  if (q.Eof()) throw Exception(QStringLiteral("TOP informada nas Preferências para Crédito a Compensar não encontrada."));
  if (q.FieldByName(QStringLiteral("TIPMOV")).AsString().trimmed() != QLatin1String("I"))
    throw Exception(QStringLiteral("TOP informada nas Preferências para Crédito a Compensar não é do tipo \"Financeiro\"."));
  // The version is kept beside the code because a title stores both, CODTIPOPER and DHTIPOPER; the
  // code alone would not tell which version applied.
  p.DhAlterTop = Segundos(q.FieldByName(QStringLiteral("DHALTER")).AsDateTime());
  return p;
}

// Hands the refusal back as text and raises nothing, so the caller must test the result for
// emptiness. It is empty when the parameter is off, and also when TGFABF has no settlement number
// for the title.
QString VerificaAntecipacao(TDmTSI& dm, qint64 nuFin) {
  if (dm.ParamLogico(QStringLiteral("USAANTECIPBAIX")) != QLatin1String("S")) return QString();
  const QString nu = dm.dba.SelectValue(QStringLiteral("SELECT NUANTECIPA FROM TGFABF WHERE NUFIN = :NUFIN"),
                                        {{QStringLiteral("NUFIN"), Int(nuFin)}})
                         .toString()
                         .trimmed();
  if (nu.isEmpty()) return QString();
  return QStringLiteral("Esse título pertence a Antecipação de Baixa número ") + nu +
         QStringLiteral(", não pode ser baixado individualmente.");
}

// NUFINORIG is written as null for every link made here. The title's role in the settlement is
// told only by tipAcerto and by the title itself.
void InsereLigacao(db::Connection& con, qint64 nuAcerto, qint64 nuFin, int codUsu, const QDateTime& dhAlter,
                   const QString& tipAcerto) {
  con.ExecSQL(QStringLiteral("INSERT INTO TGFFRE (NUACERTO, NUFIN, CODUSU, DHALTER, TIPACERTO, NUFINORIG)"
                             " VALUES (:NUACERTO, :NUFIN, :CODUSU, :DHALTER, :TIPACERTO, :NUFINORIG)"),
              {{QStringLiteral("NUACERTO"), Int(nuAcerto)},
               {QStringLiteral("NUFIN"), Int(nuFin)},
               {QStringLiteral("CODUSU"), Int(codUsu)},
               {QStringLiteral("DHALTER"), {dhAlter, db::FieldType::DateTime}},
               {QStringLiteral("TIPACERTO"), {tipAcerto, db::FieldType::String}},
               {QStringLiteral("NUFINORIG"), {QVariant(), db::FieldType::Integer}}});
}

namespace {

// A credit title with the defaults taken from the overpaid title and the
// preferences.
lancamentoBaixa::TLinha NovoTitulo(const TPreferenciasCredito& pref, const TCreditoBaixa& b, qint64 nuAcerto) {
  using lancamentoBaixa::TLinha;
  // Mestre is dereferenced without a test, so the caller must set it and keep that row alive
  // during the call. Its DHBAIXA must be filled too, since the new title's dates come from it.
  const TLinha& m = *b.Mestre;
  TLinha t;
  const QDate dtNeg = m.T(QStringLiteral("DHBAIXA")).date();
  t.Poe(QStringLiteral("CODEMP"), m.I(QStringLiteral("CODEMP")));
  // Negotiation, entry and both due dates all take the day of the write-off, so the credit is due
  // from the day it arises.
  for (const char* c : {"DTNEG", "DTENTSAI", "DTVENCINIC", "DTVENC"}) t.PoeDia(QLatin1String(c), dtNeg);
  t.Poe(QStringLiteral("CODPARC"), m.I(QStringLiteral("CODPARC")));
  t.Poe(QStringLiteral("CODVEND"), 0);
  t.Poe(QStringLiteral("CODMOEDA"), m.I(QStringLiteral("CODMOEDA")));
  t.Poe(QStringLiteral("PROVISAO"), "N");
  t.Poe(QStringLiteral("ORIGEM"), "F");
  t.Poe(QStringLiteral("CODEMPBAIXA"), m.I(QStringLiteral("CODEMP")));
  // Operation type 0 with the 1998 date is the neutral write-off pair of an open title. The
  // receivable credit later replaces both values with the real ones; the payable credit keeps
  // them.
  t.Poe(QStringLiteral("CODTIPOPERBAIXA"), 0);
  t.PoeData(QStringLiteral("DHTIPOPERBAIXA"), QDateTime(QDate(1998, 1, 1), QTime(0, 0)));
  for (const char* c : {"BASEICMS", "ALIQICMS", "VLRIRF", "VLRINSS", "VLRISS", "VLRVENDOR", "VLRMULTA", "VLRJURO",
                        "VLRDESC", "CARTAODESC", "DESPCART", "VLRJURONEGOC", "VLRMULTANEGOC", "VLRJUROLIB",
                        "VLRMULTALIB", "VLRJUROEMBUT", "VLRMULTAEMBUT"})
    t.Poe(QLatin1String(c), num::Decimal());
  t.Poe(QStringLiteral("IRFRETIDO"), "S");
  t.Poe(QStringLiteral("TIPMARCCHEQ"), "I");
  t.PoeData(QStringLiteral("DTALTER"), b.DhAlter);
  t.PoeData(QStringLiteral("DHMOV"), b.DhAlter);
  t.Poe(QStringLiteral("CODUSU"), b.CodUsu);
  if (!m.Nulo(QStringLiteral("CODCONTATO"))) t.Poe(QStringLiteral("CODCONTATO"), m.I(QStringLiteral("CODCONTATO")));
  t.Poe(QStringLiteral("CODTIPOPER"), pref.CodTop);
  t.PoeData(QStringLiteral("DHTIPOPER"), pref.DhAlterTop);
  t.Poe(QStringLiteral("CODNAT"), pref.CodNat);
  t.Poe(QStringLiteral("CODCENCUS"), pref.CodCenCus);
  t.Poe(QStringLiteral("CODPROJ"), pref.CodProj);
  t.Poe(QStringLiteral("HISTORICO"), QStringLiteral("Compensação NUFIN=") + QString::number(m.I(QStringLiteral("NUFIN"))));
  t.Poe(QStringLiteral("DESDOBDUPL"), "ZZ");
  t.Poe(QStringLiteral("NUMDUPL"), nuAcerto);
  // Optional columns are copied only when the overpaid title has them. Otherwise they stay out of
  // the row, and so out of the INSERT.
  for (const char* c : {"CODBCO", "CODCTABCOINT", "ORDEMCARGA"})
    if (!m.Nulo(QLatin1String(c))) t.Poe(QLatin1String(c), m.I(QLatin1String(c)));
  if (!m.Nulo(QStringLiteral("NOSSONUM"))) t.Poe(QStringLiteral("NOSSONUM"), m.S(QStringLiteral("NOSSONUM")));
  return t;
}

// Builds the column list from the row's keys and binds the values under the same names. The keys
// become part of the SQL text, so they must be column names fixed in code. A null value is
// skipped, which leaves that column to the table's default.
void Insere(db::Connection& con, const lancamentoBaixa::TLinha& t) {
  QStringList nomes, marcas;
  QList<QPair<QString, db::BoundValue>> p;
  for (auto it = t.v.cbegin(); it != t.v.cend(); ++it) {
    if (t.Nulo(it.key())) continue;
    nomes << it.key();
    marcas << QLatin1Char(':') + it.key();
    p.append({it.key(), it.value()});
  }
  con.ExecSQL(QStringLiteral("INSERT INTO TGFFIN (%1) VALUES (%2)").arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))), p);
}

// The counter signals an exhausted number range with -1, which must never reach the table as a
// title number.
qint64 NovoNuFin(TDmTSI& dm) {
  const qint64 n = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
  if (n == -1) throw Exception(QStringLiteral("Numeração estourada para Financeiro!"));
  return n;
}

// The payable side of a credit, left open (no cash movement): numbered,
// written and linked to its settlement with the given kind.
qint64 InsereCreditoDespesa(TDmTSI& dm, lancamentoBaixa::TLinha desp, const TCreditoBaixa& b, Decimal valor,
                            qint64 nuAcerto, const QString& tipo) {
  // The row arrives by value, so the caller's copy is not changed. It must not carry DHBAIXA or
  // NUBCO: nothing here clears them, and the credit has to stay open for later use. The title is
  // inserted before its link, which refers to it by number.
  const qint64 nuFin = NovoNuFin(dm);
  desp.Poe(QStringLiteral("NUFIN"), nuFin);
  desp.Poe(QStringLiteral("NUMNOTA"), nuFin);
  desp.Poe(QStringLiteral("RECDESP"), -1);
  desp.Poe(QStringLiteral("CODTIPTIT"), b.TipTitCredCli);
  desp.Poe(QStringLiteral("VLRBAIXA"), Decimal());
  desp.Poe(QStringLiteral("VLRCHEQUE"), Decimal());
  desp.Poe(QStringLiteral("VLRDESDOB"), valor);
  desp.Poe(QStringLiteral("VLRPROV"), valor);
  Insere(dm.dba, desp);
  InsereLigacao(dm.dba, nuAcerto, nuFin, b.CodUsu, b.DhAlter, tipo);
  return nuFin;
}

}  // namespace

TTitulosCredito GeraCreditoCompensar(TDmTSI& dm, const TPreferenciasCredito& pref, const TCreditoBaixa& b,
                                     Decimal valor) {
  db::Connection& con = dm.dba;
  const QString tipo = QStringLiteral("X");
  TTitulosCredito r;
  // The settlement number as the counter gives it.
  r.NuAcerto = dm.PegaCodigo(QStringLiteral("TGFFRE"), QStringLiteral("NUACERTO"), 1, 0);
  // The first of three links under the same number: the overpaid title, then the receivable and
  // the payable credit. For a title of 100 paid with 130, valor is 30; the receivable of 30 is
  // settled on the bank movement at once, and the payable of 30 stays open as the customer's
  // credit.
  InsereLigacao(con, r.NuAcerto, b.Mestre->I(QStringLiteral("NUFIN")), b.CodUsu, b.DhAlter, tipo);

  // The receivable credit, written off on the write-off's bank movement.
  lancamentoBaixa::TLinha rec = NovoTitulo(pref, b, r.NuAcerto);
  r.NuFinReceita = NovoNuFin(dm);
  rec.Poe(QStringLiteral("NUFIN"), r.NuFinReceita);
  // Only the receivable credit keeps the overpaid title's note; the payable one is created without
  // NUNOTA.
  rec.Poe(QStringLiteral("NUNOTA"), b.Mestre->I(QStringLiteral("NUNOTA")));
  rec.Poe(QStringLiteral("NUMNOTA"), r.NuFinReceita);
  rec.Poe(QStringLiteral("RECDESP"), 1);
  rec.Poe(QStringLiteral("CODTIPTIT"), b.TipTitCredCli);
  rec.PoeData(QStringLiteral("DHBAIXA"), b.Mestre->T(QStringLiteral("DHBAIXA")));
  rec.Poe(QStringLiteral("CODTIPOPERBAIXA"), b.CodTipOperBaixa);
  rec.PoeData(QStringLiteral("DHTIPOPERBAIXA"), b.DhTipOperBaixa);
  rec.Poe(QStringLiteral("CODUSUBAIXA"), b.CodUsu);
  // Settled value and face value are equal, so nothing of the receivable remains due.
  for (const char* c : {"VLRBAIXA", "VLRCHEQUE", "VLRDESDOB", "VLRPROV"}) rec.Poe(QLatin1String(c), valor);
  rec.Poe(QStringLiteral("NUBCO"), b.NuBco);
  Insere(con, rec);
  dmTGF().RegistraMovimentoCaixa(r.NuFinReceita, 1, b.NuBco, QStringLiteral("F"), valor);
  InsereLigacao(con, r.NuAcerto, r.NuFinReceita, b.CodUsu, b.DhAlter, tipo);

  // The payable credit, left open (no cash movement).
  r.NuFinDespesa = InsereCreditoDespesa(dm, NovoTitulo(pref, b, r.NuAcerto), b, valor, r.NuAcerto, tipo);
  return r;
}

// Gives callers the shared defaults without writing anything. The row still lacks its number,
// sign, title type and face value, which the caller has to supply before it is inserted.
lancamentoBaixa::TLinha DefaultsTituloCredito(const TPreferenciasCredito& pref, const TCreditoBaixa& b,
                                              qint64 nuAcerto) {
  return NovoTitulo(pref, b, nuAcerto);
}

// Uses the settlement number it is given and draws none. It writes one payable title and one link,
// with no receivable counterpart and no link for the overpaid title, unlike GeraCreditoCompensar.
qint64 GeraCreditoDespesaSobra(TDmTSI& dm, const TPreferenciasCredito& pref, const TCreditoBaixa& b, Decimal valor,
                               qint64 nuAcerto) {
  lancamentoBaixa::TLinha desp = NovoTitulo(pref, b, nuAcerto);
  desp.Poe(QStringLiteral("NUCOMPENS"), nuAcerto);
  desp.Poe(QStringLiteral("NUMDUPL"), nuAcerto);
  return InsereCreditoDespesa(dm, desp, b, valor, nuAcerto, QStringLiteral("A"));
}

}  // namespace creditoCompensar
