// Reversal of a write-off: the titles of a bank movement (or of a cheque
// return) are reopened, the movement removed, the links the write-off made
// undone, and the written-off parts of partial payments merged back into
// the open remainders they were split from. Early settlements, discountings
// of receivables and credits to compensate have reversals of their own.
#include <QSet>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "finance/dmTGF.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace dmTGFEstorno {

using Params = QList<QPair<QString, db::BoundValue>>;

QString Num(qint64 v) { return QString::number(v); }

// One shared text for a declined reversal. Several paths throw it, which leaves their Commit
// unreached; EstornaBaixa also shows it in a message box at a point where nothing is open yet.
const QString& Cancelado() {
  static const QString t = QStringLiteral("Cancelado a pedido do usuário.");
  return t;
}

// The amounts of a written-off part that its open remainder takes back.
const char* const kValores[] = {"VLRDESDOB",    "VLRDESC",       "VLRJURO",   "VLRMULTA", "VLRDESCEMBUT", "VLRJUROEMBUT",
                                "VLRMULTAEMBUT", "VLRVENDOR",    "VLRIRF",    "VLRISS",   "VLRINSS",      "VLRPROV",
                                "BASEICMS",     "ALIQICMS",      "DESPCART",  "CARTAODESC", "M2"};

// The columns that tie a written-off part to its open remainder; a column
// null on both sides matches (the first five are the ones usually null).
const char* const kIguaisNulos[] = {"DTVENCINIC", "CODTIPOPER", "DHTIPOPER", "DESDOBRAMENTO", "NUMDUPL"};
// Both lists pass through the same comparison in PreparaRecomposicao, so a null in one of these
// columns is matched as null too. Each name is used both as the column and as the bind parameter,
// so an entry must be a plain TGFFIN column name.
const char* const kIguais[] = {"NUMNOTA", "DTNEG",    "CODPARC", "CODEMP",  "CODNAT",  "RECDESP", "PROVISAO",
                               "CODTIPTIT", "CODCENCUS", "CODPROJ", "CODBCO", "CODVEND", "CODMOEDA"};

// The date-time a reopened title's write-off operation type carries.
QDateTime DataTopBaixaVazia() { return QDateTime(QDate(1998, 1, 1), QTime(0, 0)); }

// Finds the titles through TGFFIN.NUBCO, so it has to run before ExecutaEstorno: that statement
// nulls the column and this delete would then match no row. Taxes not marked as monthly stay;
// RecompoeTitulos deals with those when it merges titles.
void ExcluiImpostosMensais(db::Connection& c, qint64 nuBco) {
  c.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN IN (SELECT NUFIN FROM TGFFIN WHERE NUBCO = :NUBCO)"
                           " AND CODIMP IN (SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')"),
            {{QStringLiteral("NUBCO"), conv::Int(nuBco)}});
}

// The stamp comes after the delete and marks the rows TGFFIN_EXC holds under that number with the
// logged user. Nothing here inserts such rows; if there are none, the update simply changes
// nothing. Rows of other tables that point at the title must be moved or removed by the caller
// beforehand.
void ExcluiTitulo(TDmTSI& dm, qint64 nuFin) {
  const Params p = {{QStringLiteral("NUFIN"), conv::Int(nuFin)}};
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFFIN WHERE NUFIN = :NUFIN"), p);
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN_EXC SET CODUSU = :CODUSU WHERE NUFIN = :NUFIN"),
                 {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
}

// What a reversal needs to know of a bank movement. With Existe false the other fields are just
// their defaults and mean nothing, so callers test it first.
struct Movimento {
  bool Existe = false;
  TDateTime DtLanc = 0;
  bool Conciliado = false;
  num::Decimal VlrLanc;
  qint64 CodMoeda = 0;
};

// The left join keeps a movement whose account has no row in TSICTA; its currency then reads as 0,
// the same as an account without a currency code.
Movimento LeMovimento(db::Connection& c, qint64 nuBco) {
  db::Query q(nullptr, &c);
  q.SQL = {QStringLiteral("SELECT MBC.DTLANC, MBC.CONCILIADO, MBC.VLRLANC, COALESCE(CTA.CODMOEDA, 0) AS CODMOEDA"),
           QStringLiteral("FROM TGFMBC MBC LEFT JOIN TSICTA CTA ON CTA.CODCTABCOINT = MBC.CODCTABCOINT"),
           QStringLiteral("WHERE MBC.NUBCO = :NUBCO")};
  q.ParamByName(QStringLiteral("NUBCO")).SetAsInteger(nuBco);
  q.Open();
  Movimento m;
  if (q.IsEmpty()) return m;
  m.Existe = true;
  m.DtLanc = q.FieldByName(QStringLiteral("DTLANC")).AsDateTime();
  // Trimmed so that a value padded with blanks still compares equal to S; anything else, null
  // included, counts as not reconciled.
  m.Conciliado = q.FieldByName(QStringLiteral("CONCILIADO")).AsString().trimmed() == QLatin1String("S");
  m.VlrLanc = conv::Quantia(q.FieldByName(QStringLiteral("VLRLANC")).Value());
  m.CodMoeda = q.FieldByName(QStringLiteral("CODMOEDA")).AsInteger();
  return m;
}

// Throws when the movement's date lies outside the days back and days ahead allowed by the finance
// parameters. It reads those parameters as they stand in fin, which is why EstornaBaixa loads them
// before it or EstornaAntecipacao gets here.
void ValidaJanela(TdmTGF& fin, TDateTime dtLanc) {
  if (!DataDentroJanela(static_cast<int>(fin.ParametrosFinanceiro.DiasRetroacao),
                        static_cast<int>(fin.ParametrosFinanceiro.DiasFuturo), dtLanc))
    throw Exception(QStringLiteral("Data da baixa fora do período permitido !"));
}

}  // namespace dmTGFEstorno

using num::Decimal;
namespace est = dmTGFEstorno;

// Reopens all titles of a movement in one statement and returns the number of rows changed. As it
// also cuts the titles loose from the movement, whatever looks them up by NUBCO (monthly taxes,
// credits, pairs to merge) must be done earlier. A second call for the same movement matches no
// title.
int TdmTGFFinanceiro::ExecutaEstorno(qint64 nuBco, bool zeraMulta, bool limpaReneg) {
  TDmTSI& dm = DmTSI();
  QString sql = QStringLiteral(
      "UPDATE TGFFIN SET CODEMPBAIXA = CODEMP, VLRVARCAMBIAL = 0, CODTIPOPERBAIXA = 0, DHTIPOPERBAIXA = :DHTIPOPERBAIXA,"
      " DHBAIXA = NULL, VLRBAIXA = 0, VLRMOEDABAIXA = 0, CODUSUBAIXA = :CODUSUBAIXA, DTALTER = :DTALTER");
  // The two options add to the SET list, so they must be appended before the WHERE below. They
  // come in as arguments, which lets the other reversals pass false for both.
  if (zeraMulta) sql += QStringLiteral(", VLRMULTA = 0");
  if (limpaReneg) sql += QStringLiteral(", NURENEG = NULL");
  // The WHERE is evaluated on the row as it was, so a title is found by the very number this SET
  // clears.
  sql += QStringLiteral(", NUBCO = NULL WHERE NUBCO = :NUBCO");
  return dm.dba.ExecSQL(sql, {{QStringLiteral("DHTIPOPERBAIXA"), {est::DataTopBaixaVazia(), db::FieldType::DateTime}},
                              {QStringLiteral("CODUSUBAIXA"), conv::Int(dm.CodUsuLogado)},
                              {QStringLiteral("DTALTER"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
                              {QStringLiteral("NUBCO"), conv::Int(nuBco)}});
}

// Throws if a title of the movement has a cheque transfer with an original movement recorded, and
// names the lowest-numbered such title. It only reads, so it can stand ahead of the confirmation.
void TdmTGFFinanceiro::VerificaTransferenciaCheque(qint64 nuBco) {
  const QVariant n = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT MIN(FIN.NUFIN) FROM TGFFIN FIN, TGFTRC TRC"
                     " WHERE FIN.NUBCO = :NUBCO AND TRC.NUFIN = FIN.NUFIN AND TRC.NUBCOORIG IS NOT NULL"),
      {{QStringLiteral("NUBCO"), conv::Int(nuBco)}});
  // MIN over no rows still returns one row holding null, so a valid variant alone does not prove
  // that a title was found.
  if (n.isValid() && !n.isNull())
    throw Exception(QStringLiteral("O título número ") + est::Num(n.toLongLong()) +
                    QStringLiteral(" foi movimentado por uma transferência de cheque. Não pode ser estornado."));
}

// Reverses the write-off nuFin belongs to, with all titles of movement nuBco. Checks and questions
// come first, then one transaction does the writing in an order where each step still finds the
// links it needs. Discounts and early settlements are handed to their own methods and end there. A
// nuReneg of 0 means no renegotiation; vlrBaixa is the title's written-off amount, compared with
// the movement's total.
void TdmTGFFinanceiro::EstornaBaixa(qint64 nuFin, qint64 nuBco, qint64 nuReneg, Decimal vlrBaixa) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  const est::Params pBco = {{QStringLiteral("NUBCO"), conv::Int(nuBco)}};
  const est::Params pFin = {{QStringLiteral("NUFIN"), conv::Int(nuFin)}};
  if (nuBco == 0) throw Exception(QStringLiteral("Número Único não foi informado."));
  // Needed before ValidaJanela, here and in EstornaAntecipacao, which is called from below and
  // does not load the parameters itself.
  CarregaParametrosFinanceiro();

  // The catalog is asked first because the count would fail in a database without this table; the
  // && keeps the query from running there.
  if (c.Catalog().TableExists(QStringLiteral("TGFFRP")) &&
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFRP WHERE NUFINORIG = :NUFIN"), pFin).toLongLong() > 0)
    throw Exception(QStringLiteral("Este título participou de respasse de BPO, não pode ser estornado."));

  // A movement of origin F that no title points to any more has already been reversed. A movement
  // that does not exist gives an empty origin, passes here and is caught further down by
  // LeMovimento. The title count is repeated later under the row lock, since time passes while the
  // user answers.
  const QVariant origem = c.SelectValue(QStringLiteral("SELECT ORIGMOV FROM TGFMBC WHERE NUBCO = :NUBCO"), pBco);
  if (origem.toString().trimmed() == QLatin1String("F") &&
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO = :NUBCO"), pBco).toLongLong() == 0)
    throw Exception(QStringLiteral("Financeiro já foi estornado."));

  // The latest settlement link of the title decides.
  bool creditoCompensar = false;
  {
    // Only the first row is read. When two links share the same DHALTER, the descending type
    // breaks the tie: X comes before P, P before N, N before D. A first row of type P, or no row
    // at all, goes on to the ordinary reversal.
    db::Query fre(nullptr, &c);
    fre.SQL = {QStringLiteral("SELECT FRE.TIPACERTO, FRE.NUACERTO, FRE.NUFINORIG, FIN.RECDESP, FIN.VLRCHEQUE, FIN.VLRBAIXA"),
               QStringLiteral("FROM TGFFRE FRE, TGFFIN FIN"),
               QStringLiteral("WHERE FRE.NUFIN = :NUFIN AND FIN.NUFIN = FRE.NUFIN"),
               QStringLiteral("ORDER BY FRE.DHALTER DESC, FRE.TIPACERTO DESC")};
    fre.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
    fre.Open();
    if (!fre.IsEmpty()) {
      const QString tipo = fre.FieldByName(QStringLiteral("TIPACERTO")).AsString().trimmed();
      const bool receita = fre.FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1;
      const qint64 acerto = fre.FieldByName(QStringLiteral("NUACERTO")).AsInteger();
      // EstornaDescontoTitulos takes its settlement number from the member AcertoDesconto, not
      // from an argument, so it must be set right before the call. That method asks its own
      // questions and commits its own transaction.
      if (tipo == QLatin1String("D")) {
        AcertoDesconto = acerto;
        EstornaDescontoTitulos();
        return;
      }
      // An early settlement is reversed from its expense side. From a receivable the user is
      // refused and told the number of the linked expense.
      if (tipo == QLatin1String("N")) {
        if (receita)
          throw Exception(QStringLiteral("Este título é uma receita e participou de uma antecipação de baixa.\n\r"
                                         "Está ligado ao título de despesa com número único: ") +
                          est::Num(fre.FieldByName(QStringLiteral("NUFINORIG")).AsInteger()));
        if (!ui::PerguntaSimNao(QStringLiteral("Esta despesa participou de uma antecipação de baixa.\r"
                                               "Deseja estornar TODOS os títulos integrantes desta antecipação ?")))
          throw Exception(est::Cancelado());
        // Zero as the title means no filter: the whole settlement is undone, as the question above
        // announced.
        EstornaAntecipacao(acerto, 0);
        return;
      }
      // A receivable whose VLRCHEQUE equals its VLRBAIXA is taken as the credit itself and
      // refused. Other titles go on through the ordinary reversal with the flag set, after a first
      // check that the credit's expense is still open, made here so that the user hears of it
      // before being asked to confirm.
      if (tipo == QLatin1String("X")) {
        if (receita && conv::Quantia(fre.FieldByName(QStringLiteral("VLRCHEQUE")).Value()) ==
                           conv::Quantia(fre.FieldByName(QStringLiteral("VLRBAIXA")).Value()))
          throw Exception(QStringLiteral("Este é o Crédito a Compensar, estorne o título original."));
        ValidaEstornoCreditoCompensar(nuBco);
        creditoCompensar = true;
      }
    }
  }

  VerificaTransferenciaCheque(nuBco);
  ValidaEstornoCaixa(nuBco, true);
  // Declining here ends without message or exception; the caller cannot tell it from a completed
  // reversal by the return alone.
  if (!ui::PerguntaSimNao(QStringLiteral("Confirma o estorno?"))) return;

  const est::Movimento mov = est::LeMovimento(c, nuBco);
  if (!mov.Existe) throw Exception(QStringLiteral("Não encontramos a movimentação bancária. NUBCO: ") + est::Num(nuBco));
  est::ValidaJanela(*this, mov.DtLanc);
  if (mov.Conciliado && !ui::PerguntaSimNao(QStringLiteral("A Baixa já foi conciliada. Ainda assim deseja estornar?")))
    return;
  // A movement total that differs from this title's amount shows that other titles were written
  // off with it: a movement of 300.00 against a title of 100.00 brings the question. For an
  // account with a currency code the two amounts are not compared, so the question is skipped.
  if (mov.VlrLanc != vlrBaixa && mov.CodMoeda == 0 &&
      !ui::PerguntaSimNao(QStringLiteral("Este título foi baixado junto com outros.\r"
                                         "Deseja estornar TODOS os títulos integrantes desta baixa?"))) {
    ui::ShowMessage(est::Cancelado());
    return;
  }

  // Must come before ExecutaEstorno. It finds the written-off parts by their NUBCO and the
  // remainder by its null DHBAIXA; once the parts are reopened, neither test would tell them
  // apart.
  PreparaRecomposicao(nuBco);
  // The options of this reversal, decided now and handed to every
  // statement that reopens titles.
  bool limpaReneg = false;
  // The renegotiation number is cleared from the reopened titles only if no title of that
  // renegotiation has RECDESP 0. With a single such title left, the number stays on them.
  if (nuReneg != 0)
    limpaReneg = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NURENEG = :NURENEG AND RECDESP = 0"),
                               {{QStringLiteral("NURENEG"), conv::Int(nuReneg)}})
                     .toLongLong() == 0;
  const bool zeraMulta = dm.ParamLogico(QStringLiteral("ZERARMULTEST")).trimmed() == QLatin1String("S");

  db::Transaction t(c);
  // The movement's row is held until the end: a second user reversing the
  // same movement waits here and then finds it gone.
  const QVariant ainda = c.SelectValue(
      QStringLiteral("SELECT NUBCO FROM TGFMBC WHERE NUBCO = :NUBCO") + c.GetDialect().RowLockSql(), pBco);
  // The same test as at the start, now with the movement's row held: either the movement is gone
  // or no title refers to it, and both mean that somebody else finished first.
  if (!ainda.isValid() ||
      c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NUBCO = :NUBCO"), pBco).toLongLong() == 0)
    throw Exception(QStringLiteral("Financeiro já foi estornado."));

  // Goes first because it finds the credits through the titles' NUBCO. It leaves this movement's
  // own row in place, to be removed at the end of this method.
  if (creditoCompensar) EstornaCreditoCompensar(nuFin, nuBco, zeraMulta, limpaReneg);
  est::ExcluiImpostosMensais(c, nuBco);
  // With no pair to merge, RecompoeTitulos returns at once and would leave the partial-payment
  // link behind. The title is looked up now, while NUBCO still identifies it, and its link is
  // deleted after the reopening. Zero means there is none.
  qint64 tituloP = 0;
  if (Recomposicao.isEmpty())
    tituloP = c.SelectValue(QStringLiteral("SELECT MIN(FIN.NUFIN) FROM TGFFIN FIN WHERE FIN.NUBCO = :NUBCO AND EXISTS"
                                           " (SELECT 1 FROM TGFFRE FRE WHERE FRE.NUFIN = FIN.NUFIN AND FRE.TIPACERTO = 'P')"),
                            pBco)
                   .toLongLong();
  ExecutaEstorno(nuBco, zeraMulta, limpaReneg);
  if (tituloP != 0)
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE NUFIN = :NUFIN AND TIPACERTO = 'P'"),
              {{QStringLiteral("NUFIN"), conv::Int(tituloP)}});
  // Runs once the titles are open again, so that the merge joins two open titles. It does nothing
  // when PreparaRecomposicao found no pair, and the user may still decline.
  RecompoeTitulos();
  if (nuReneg != 0) {
    const est::Params pReneg = {{QStringLiteral("NURENEG"), conv::Int(nuReneg)}};
    // A renegotiation left with one title no longer groups anything, so its number is cleared. The
    // count comes after the reopening and the merge, because both can take titles out of the
    // group.
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NURENEG = :NURENEG"), pReneg).toLongLong() == 1)
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NURENEG = NULL WHERE NURENEG = :NURENEG"), pReneg);
  }
  // The movement goes after ExecutaEstorno has cleared the titles' NUBCO, so no title still points
  // at it when it is removed.
  ExcluiMovimentoBancario(nuBco);
  // The title's latest collection call becomes pending again, the highest NUREL being the latest.
  // If the merge removed nuFin together with its TGFREF rows, the subselect gives null and nothing
  // is updated.
  c.ExecSQL(QStringLiteral("UPDATE TGFTEL SET PENDENTE = 'S'"
                           " WHERE NUREL = (SELECT MAX(NUREL) FROM TGFREF WHERE NUFIN = :NUFIN)"),
            pFin);
  t.Commit();
}

// Reversal by cheque return instead of bank movement: titles are found by NUDEV and no movement is
// removed. The cash checks and record lie in the same transaction as the reopening, so the
// exception for zero reopened titles comes before anything is committed.
void TdmTGFFinanceiro::EstornaDevolucao(qint64 nuDev) {
  TDmTSI& dm = DmTSI();
  if (nuDev == 0) throw Exception(QStringLiteral("Número Único não foi informado."));
  if (!ui::PerguntaSimNao(QStringLiteral("Confirma o estorno?"))) return;
  db::Transaction t(dm.dba);
  // The cash register takes part only when one is open. The first argument 0 of
  // RegistraEstornoCaixa stands where a movement number would go; the return is the second.
  if (dm.CaixaAberto != 0) {
    ValidaEstornoCaixa(nuDev, false);
    RegistraEstornoCaixa(0, nuDev);
  }
  // The update clears the same NUDEV it searches by, so its row count doubles as the test for a
  // reversal already done: the second of two users gets 0.
  const int reabertos = dm.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET CODEMPBAIXA = CODEMP, CODTIPOPERBAIXA = 0, DHTIPOPERBAIXA = :DHTIPOPERBAIXA,"
                     " DHBAIXA = NULL, VLRBAIXA = 0, CODUSUBAIXA = :CODUSUBAIXA, DTALTER = :DTALTER, NUDEV = NULL"
                     " WHERE NUDEV = :NUDEV"),
      {{QStringLiteral("DHTIPOPERBAIXA"), {est::DataTopBaixaVazia(), db::FieldType::DateTime}},
       {QStringLiteral("CODUSUBAIXA"), conv::Int(dm.CodUsuLogado)},
       {QStringLiteral("DTALTER"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
       {QStringLiteral("NUDEV"), conv::Int(nuDev)}});
  // Another user reversed it first: nothing was reopened here.
  if (reabertos == 0) throw Exception(QStringLiteral("Financeiro já foi estornado."));
  t.Commit();
}

// Works out which titles can be merged and only reads the database; the result stays in
// Recomposicao and AcertoRecomposicao until RecompoeTitulos uses it. A title without settlement
// links is matched to its remainder by equal columns, one with a P link through the settlement. In
// each pair NuFinAnt is the title that will disappear and NuFin the one that survives.
void TdmTGFFinanceiro::PreparaRecomposicao(qint64 nuBco) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  // Both members outlive a call, so pairs of an earlier reversal must be dropped before the early
  // return below can be reached.
  Recomposicao.clear();
  AcertoRecomposicao = 0;
  db::Query titulos(nullptr, &c);
  // A title that appears as NUFIN in TGFCOM, that is, one that carries commissions itself, is
  // never a candidate for merging.
  titulos.SQL = {QStringLiteral("SELECT FIN.* FROM TGFFIN FIN WHERE FIN.NUBCO = :NUBCO"),
                 QStringLiteral("AND NOT EXISTS (SELECT 1 FROM TGFCOM COM WHERE COM.NUFIN = FIN.NUFIN)"),
                 QStringLiteral("ORDER BY FIN.NUFIN")};
  titulos.ParamByName(QStringLiteral("NUBCO")).SetAsInteger(nuBco);
  titulos.Open();
  // The amounts are copied before the reopening changes the row. A column the dataset lacks is
  // left out of the map, and the sum in RecompoeTitulos then uses a default value for it.
  auto copiaValores = [](db::DataSet& ds) {
    QMap<QString, Decimal> v;
    for (const char* col : est::kValores) {
      const QString nome = QLatin1String(col);
      if (db::Field* f = ds.FindField(nome)) v[nome] = conv::Quantia(f->Value());
    }
    return v;
  };
  for (; !titulos.Eof(); titulos.Next()) {
    const qint64 nuFin = titulos.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    const est::Params pFin = {{QStringLiteral("NUFIN"), conv::Int(nuFin)}};
    const qint64 ligacoes =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE NUFIN = :NUFIN"), pFin).toLongLong();
    // No link of whatever type: the part can be recognised only by the columns it shares with its
    // remainder.
    if (ligacoes == 0) {
      // The open remainder: the one open title of the same instalment (a
      // column null on both sides matches).
      QString sql = QStringLiteral("SELECT NUFIN FROM TGFFIN WHERE DHBAIXA IS NULL");
      est::Params p;
      // Adds one condition per column, in the part's own value and type. A filled NUMNOTA gives
      // "AND NUMNOTA = :NUMNOTA" with a bound value; a null one gives "AND NUMNOTA IS NULL" and
      // binds nothing, since an equality with null matches no row in SQL.
      auto iguala = [&](const char* col) {
        const QString nome = QLatin1String(col);
        const db::Field& f = titulos.FieldByName(nome);
        if (f.IsNull()) {
          sql += QStringLiteral(" AND %1 IS NULL").arg(nome);
        } else {
          sql += QStringLiteral(" AND %1 = :%1").arg(nome);
          p << qMakePair(nome, db::BoundValue{f.Value(), f.DataType()});
        }
      };
      for (const char* col : est::kIguais) iguala(col);
      for (const char* col : est::kIguaisNulos) iguala(col);
      const QVariantList restos = c.SelectColumn(sql, p);
      // None or several candidates make the match uncertain, and the merge is then given up for
      // the whole movement, not just for this title. If the first two titles found their remainder
      // and the third finds two, the first two pairs are dropped as well. EstornaBaixa then simply
      // reopens the titles.
      if (restos.size() != 1) {
        Recomposicao.clear();
        return;
      }
      const qint64 resto = restos.first().toLongLong();
      TParRecomposicao par;
      par.NuFin = resto;
      par.NuFinAnt = nuFin;
      // The renegotiation number is taken from the remainder, the title that survives, to see
      // after the merge whether its group has shrunk to one.
      par.NuReneg = c.SelectValue(QStringLiteral("SELECT COALESCE(NURENEG, 0) FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                  {{QStringLiteral("NUFIN"), conv::Int(resto)}})
                        .toLongLong();
      par.Valores = copiaValores(titulos);
      Recomposicao << par;
      continue;
    }
    // The newest P link names the settlement. A title with links of other types alone yields
    // nothing and is skipped, without affecting the pairs of the others.
    const QVariant acertoP = c.SelectValue(
        QStringLiteral("SELECT NUACERTO FROM TGFFRE WHERE NUFIN = :NUFIN AND TIPACERTO = 'P' ORDER BY DHALTER DESC"), pFin);
    if (!acertoP.isValid() || acertoP.isNull()) continue;
    const qint64 acerto = acertoP.toLongLong();
    // This title and the lowest-numbered other open title of the same
    // settlement and direction, by the links' sequence, highest first.
    db::Query par(nullptr, &c);
    par.SQL = {QStringLiteral("SELECT FIN.*, FRE.SEQUENCIA AS SEQFRE FROM TGFFRE FRE, TGFFIN FIN"),
               QStringLiteral("WHERE FRE.NUACERTO = :NUACERTO AND FRE.TIPACERTO = 'P' AND FIN.NUFIN = FRE.NUFIN"),
               QStringLiteral("AND (FIN.NUFIN = :NUFIN OR FIN.NUFIN = (SELECT MIN(F2.NUFIN) FROM TGFFRE R2, TGFFIN F2"),
               QStringLiteral("  WHERE R2.NUACERTO = :NUACERTO AND R2.TIPACERTO = 'P' AND F2.NUFIN = R2.NUFIN"),
               QStringLiteral("  AND F2.NUFIN <> :NUFIN AND F2.DHBAIXA IS NULL AND F2.RECDESP = :RECDESP))"),
               QStringLiteral("ORDER BY FRE.SEQUENCIA DESC, FIN.NUFIN")};
    par.ParamByName(QStringLiteral("NUACERTO")).SetAsInteger(acerto);
    par.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
    par.ParamByName(QStringLiteral("RECDESP")).SetAsInteger(titulos.FieldByName(QStringLiteral("RECDESP")).AsInteger());
    par.Open();
    if (par.IsEmpty()) continue;
    // Kept for RecompoeTitulos, which removes the P links of this settlement from the merged part
    // and later any last one left over.
    AcertoRecomposicao = acerto;
    // Without a second title there is nothing to merge into: the part is
    // only reopened.
    if (par.RecordCount() < 2) continue;
    TParRecomposicao novo;
    // The first row, with the higher sequence, is the title that disappears, whichever of the two
    // was written off. With title 50 at sequence 1 and title 51 at sequence 2, 51 is read first
    // and becomes NuFinAnt, its amounts are copied, and after Next title 50 becomes NuFin.
    novo.NuFinAnt = par.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    novo.NuReneg = par.FieldByName(QStringLiteral("NURENEG")).AsInteger();
    novo.Valores = copiaValores(par);
    const QString historico = par.FieldByName(QStringLiteral("HISTORICO")).AsString();
    // Only this exact history text is carried over to the survivor. For other texts Historico
    // stays empty, and RecompoeTitulos then leaves the survivor's history alone.
    if (historico.trimmed() == QLatin1String("Diferença não recebida em pagto bancário")) novo.Historico = historico;
    par.Next();
    novo.NuFin = par.FieldByName(QStringLiteral("NUFIN")).AsInteger();
    Recomposicao << novo;
  }
}

// Merges each prepared pair inside the transaction of EstornaBaixa. Links, taxes, commissions and
// calls of the part are moved or removed first, then the part is deleted, and last its copied
// amounts are added to the survivor. The cleanup of groups left with one member waits until all
// pairs are done.
void TdmTGFFinanceiro::RecompoeTitulos() {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  // A first pair naming the same title twice offers nothing to merge, and going on would delete
  // the title that should survive.
  if (Recomposicao.isEmpty() || Recomposicao.first().NuFinAnt == Recomposicao.first().NuFin) return;
  // Declining leaves the titles reopened but separate; the reversal itself carries on.
  if (!ui::PerguntaSimNao(QStringLiteral("Deseja tentar recompor os títulos originais?"))) return;
  const QDateTime agora = os::ToQDateTime(dm.DataHoraServidor());
  // The hook is optional. It receives the survivor and the part before each pair is merged, and
  // two zeros when the merging ends.
  auto chamaHook = [&](qint64 a, qint64 b) {
    if (!SetRecomposicao) return;
    try {
      SetRecomposicao(a, b);
    } catch (const std::exception&) {
      // The hook's failures do not stop the merge.
    }
  };
  // The destructor sends the closing zeros however the method is left, by its end or by an
  // exception. It is declared after the early returns, so a merge that never starts sends no
  // closing call either. As chamaHook swallows standard exceptions, those do not escape from the
  // destructor.
  struct Fim {
    std::function<void()> f;
    ~Fim() { f(); }
  } fim{[&] { chamaHook(0, 0); }};

  for (const TParRecomposicao& par : Recomposicao) {
    const est::Params pAnt = {{QStringLiteral("ANT"), conv::Int(par.NuFinAnt)}};
    const est::Params pAmbos = {{QStringLiteral("NUFIN"), conv::Int(par.NuFin)}, {QStringLiteral("ANT"), conv::Int(par.NuFinAnt)}};
    chamaHook(par.NuFin, par.NuFinAnt);
    // The P links of the settlement being undone are deleted before the loop below, which would
    // otherwise carry them over to the survivor.
    if (AcertoRecomposicao != 0)
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE NUFIN = :ANT AND NUACERTO = :NUACERTO AND TIPACERTO = 'P'"),
                {{QStringLiteral("ANT"), conv::Int(par.NuFinAnt)}, {QStringLiteral("NUACERTO"), conv::Int(AcertoRecomposicao)}});

    // Settlement links move to the surviving title; one it already has is dropped.
    db::Query links(nullptr, &c);
    // One row per settlement and type is enough, because the statements in the loop act on all
    // links of the part with that pair.
    links.SQL = {QStringLiteral("SELECT DISTINCT NUACERTO, TIPACERTO FROM TGFFRE WHERE NUFIN = :ANT")};
    links.ParamByName(QStringLiteral("ANT")).SetAsInteger(par.NuFinAnt);
    links.Open();
    for (; !links.Eof(); links.Next()) {
      const est::Params p = {{QStringLiteral("NUFIN"), conv::Int(par.NuFin)},
                             {QStringLiteral("ANT"), conv::Int(par.NuFinAnt)},
                             {QStringLiteral("NUACERTO"), {links.FieldByName(QStringLiteral("NUACERTO")).Value(), db::FieldType::Integer}},
                             {QStringLiteral("TIPACERTO"), {links.FieldByName(QStringLiteral("TIPACERTO")).AsString(), db::FieldType::String}}};
      const QString onde = QStringLiteral(" AND NUACERTO = :NUACERTO AND TIPACERTO = :TIPACERTO");
      const QString apaga = QStringLiteral("DELETE FROM TGFFRE WHERE NUFIN = :ANT") + onde;
      // Counted first so that the usual duplicate is dropped without provoking a key error.
      bool duplicaria = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE NUFIN = :NUFIN") + onde, p).toLongLong() > 0;
      if (!duplicaria) {
        // The count does not exclude a collision on the table's keys. Guarded confines a refused
        // update, so the transaction can continue, and the link is then treated as a duplicate and
        // deleted.
        try {
          c.Guarded([&] { c.ExecSQL(QStringLiteral("UPDATE TGFFRE SET NUFIN = :NUFIN WHERE NUFIN = :ANT") + onde, p); });
        } catch (const db::EKeyViolation&) {
          duplicaria = true;
        }
      }
      if (duplicaria) c.ExecSQL(apaga, p);
    }
    // Links of other titles that name the part as their origin are pointed at the survivor before
    // the part is deleted.
    c.ExecSQL(QStringLiteral("UPDATE TGFFRE SET NUFINORIG = :NUFIN WHERE NUFINORIG = :ANT"), pAmbos);

    // Other taxes (not the monthly ones): added to the same tax of the
    // surviving title, or copied to it.
    db::Query imp(nullptr, &c);
    imp.SQL = {QStringLiteral("SELECT CODIMP, TIPIMP, BASE, VALOR, ALIQUOTA, DIGITADO FROM TGFIMF WHERE NUFIN = :ANT"),
               QStringLiteral("AND CODIMP NOT IN (SELECT CODIMP FROM TGFIMC WHERE CALCBASEMENSAL = 'S')")};
    imp.ParamByName(QStringLiteral("ANT")).SetAsInteger(par.NuFinAnt);
    imp.Open();
    for (; !imp.Eof(); imp.Next()) {
      const est::Params chave = {{QStringLiteral("NUFIN"), conv::Int(par.NuFin)},
                                 {QStringLiteral("CODIMP"), conv::Int(imp.FieldByName(QStringLiteral("CODIMP")).AsInteger())}};
      db::Query atual(nullptr, &c);
      atual.SQL = {QStringLiteral("SELECT TIPIMP, BASE, VALOR FROM TGFIMF WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP")};
      atual.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(par.NuFin);
      atual.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(imp.FieldByName(QStringLiteral("CODIMP")).AsInteger());
      atual.Open();
      const Decimal base = conv::Quantia(imp.FieldByName(QStringLiteral("BASE")).Value());
      const Decimal valor = conv::Quantia(imp.FieldByName(QStringLiteral("VALOR")).Value());
      // The survivor lacks this tax, so the row is copied whole, with its rate and its DIGITADO
      // mark.
      if (atual.IsEmpty()) {
        est::Params p = chave;
        p << qMakePair(QStringLiteral("TIPIMP"), conv::Int(imp.FieldByName(QStringLiteral("TIPIMP")).AsInteger()))
          << qMakePair(QStringLiteral("BASE"), db::BoundValue{base.Valor(), db::FieldType::Float})
          << qMakePair(QStringLiteral("VALOR"), db::BoundValue{valor.Valor(), db::FieldType::Float})
          << qMakePair(QStringLiteral("ALIQUOTA"), db::BoundValue{imp.FieldByName(QStringLiteral("ALIQUOTA")).AsFloat(), db::FieldType::Float})
          << qMakePair(QStringLiteral("DIGITADO"), db::BoundValue{imp.FieldByName(QStringLiteral("DIGITADO")).AsString(), db::FieldType::String});
        c.ExecSQL(QStringLiteral("INSERT INTO TGFIMF (NUFIN, CODIMP, TIPIMP, BASE, VALOR, ALIQUOTA, DIGITADO)"
                                 " VALUES (:NUFIN, :CODIMP, :TIPIMP, :BASE, :VALOR, :ALIQUOTA, :DIGITADO)"),
                  p);
      } else if (atual.FieldByName(QStringLiteral("TIPIMP")).AsInteger() == imp.FieldByName(QStringLiteral("TIPIMP")).AsInteger()) {
        // Reached when both rows have the same TIPIMP. Base and value are added and the survivor's
        // rate stays: 100.00 with 1.50 plus 50.00 with 0.75 becomes 150.00 with 2.25. With
        // different types the survivor's row is left as it is.
        est::Params p = chave;
        p << qMakePair(QStringLiteral("BASE"),
                       db::BoundValue{(conv::Quantia(atual.FieldByName(QStringLiteral("BASE")).Value()) + base).Valor(),
                                      db::FieldType::Float})
          << qMakePair(
                 QStringLiteral("VALOR"),
                 db::BoundValue{(conv::Quantia(atual.FieldByName(QStringLiteral("VALOR")).Value()) + valor).Valor(),
                                db::FieldType::Float});
        c.ExecSQL(QStringLiteral("UPDATE TGFIMF SET BASE = :BASE, VALOR = :VALOR WHERE NUFIN = :NUFIN AND CODIMP = :CODIMP"), p);
      }
    }
    // The merged part goes, so its tax rows go with it.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFIMF WHERE NUFIN = :ANT"), pAnt);

    // Commissions of the part join the same commission of the survivor; one
    // the survivor lacks moves to it whole.
    db::Query com(nullptr, &c);
    // The part may hold several rows for the same commission title, seller and type, so they are
    // summed before the comparison. Commissions that come from a note, with NUNOTAORIG filled, are
    // not touched.
    com.SQL = {QStringLiteral("SELECT NUFIN, CODVEND, TIPO, SUM(VLRCOM) AS VLRCOM FROM TGFCOM"),
               QStringLiteral("WHERE NUFINORIG = :ANT AND COALESCE(NUNOTAORIG, 0) = 0 GROUP BY NUFIN, CODVEND, TIPO")};
    com.ParamByName(QStringLiteral("ANT")).SetAsInteger(par.NuFinAnt);
    com.Open();
    for (; !com.Eof(); com.Next()) {
      const est::Params p = {{QStringLiteral("NUFIN"), conv::Int(par.NuFin)},
                             {QStringLiteral("ANT"), conv::Int(par.NuFinAnt)},
                             {QStringLiteral("COMFIN"), {com.FieldByName(QStringLiteral("NUFIN")).Value(), db::FieldType::Integer}},
                             {QStringLiteral("CODVEND"), {com.FieldByName(QStringLiteral("CODVEND")).Value(), db::FieldType::Integer}},
                             {QStringLiteral("TIPO"), {com.FieldByName(QStringLiteral("TIPO")).Value(), db::FieldType::String}}};
      // The two conditions differ only in the origin title, survivor here and part below, so one
      // parameter list serves both.
      const QString destino = QStringLiteral(
          " WHERE NUFINORIG = :NUFIN AND CODVEND = :CODVEND AND COALESCE(NUNOTAORIG, 0) = 0 AND NUFIN = :COMFIN AND TIPO = :TIPO");
      const QString origem = QStringLiteral(
          " WHERE NUFINORIG = :ANT AND CODVEND = :CODVEND AND COALESCE(NUNOTAORIG, 0) = 0 AND NUFIN = :COMFIN AND TIPO = :TIPO");
      const QVariant atual = c.SelectValue(QStringLiteral("SELECT VLRCOM FROM TGFCOM") + destino, p);
      // An invalid variant means no row was found, which differs from a commission of zero. All
      // rows of the part's group then just change their origin title.
      if (!atual.isValid()) {
        c.ExecSQL(QStringLiteral("UPDATE TGFCOM SET NUFINORIG = :NUFIN") + origem, p);
        continue;
      }
      // The part's total is added to the survivor's value and its rows are deleted afterwards, so
      // 12.00 and 8.00 end as a single 20.00 and are not counted twice.
      est::Params soma = p;
      soma << qMakePair(
          QStringLiteral("VLRCOM"),
          db::BoundValue{
              (conv::Quantia(atual) + conv::Quantia(com.FieldByName(QStringLiteral("VLRCOM")).Value())).Valor(),
              db::FieldType::Float});
      c.ExecSQL(QStringLiteral("UPDATE TGFCOM SET VLRCOM = :VLRCOM") + destino, soma);
      c.ExecSQL(QStringLiteral("DELETE FROM TGFCOM") + origem, p);
    }

    c.ExecSQL(QStringLiteral("UPDATE TGFMDC SET NUFINREC = :NUFIN WHERE NUFINREC = :ANT"), pAmbos);
    // Collection calls of the part; a call other titles still refer to stays.
    const QVariantList chamadas = c.SelectColumn(QStringLiteral("SELECT NUREL FROM TGFREF WHERE NUFIN = :ANT"), pAnt);
    // The call numbers were read just above because this delete loses them. The part's references
    // must go before the calls are tested: a call shared by titles 50 and 51 still has the
    // reference of 50 after 51 is merged, so it stays, while one that belonged to 51 alone is
    // removed.
    c.ExecSQL(QStringLiteral("DELETE FROM TGFREF WHERE NUFIN = :ANT"), pAnt);
    for (const QVariant& nuRel : chamadas)
      c.ExecSQL(QStringLiteral("DELETE FROM TGFTEL WHERE NUREL = :NUREL AND NOT EXISTS"
                               " (SELECT 1 FROM TGFREF WHERE TGFREF.NUREL = TGFTEL.NUREL)"),
                {{QStringLiteral("NUREL"), conv::Int(nuRel.toLongLong())}});
    // By now links, taxes, commissions and calls have left the part. Its amounts survive in
    // par.Valores, read before the reopening, so deleting the row loses none of them.
    est::ExcluiTitulo(dm, par.NuFinAnt);

    // The survivor takes the part's amounts; its ICMS rate stays its own
    // (two parts at 12 % are still at 12 %).
    db::Query sobre(nullptr, &c);
    QStringList cols;
    // The same list builds the read and the update, so a column added to kValores is copied,
    // locked and summed without a change here.
    for (const char* col : est::kValores) cols << QLatin1String(col);
    // Held until the end: nobody changes the survivor between this read and the write.
    sobre.SQL = {QStringLiteral("SELECT %1 FROM TGFFIN WHERE NUFIN = :NUFIN").arg(cols.join(QStringLiteral(", "))) +
                 c.GetDialect().RowLockSql()};
    sobre.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(par.NuFin);
    sobre.Open();
    if (sobre.IsEmpty()) continue;
    QString sql = QStringLiteral("UPDATE TGFFIN SET VLRBAIXA = 0, CODUSU = :CODUSU, DTALTER = :DTALTER");
    est::Params p = {{QStringLiteral("CODUSU"), conv::Int(dm.CodUsuLogado)},
                     {QStringLiteral("DTALTER"), {agora, db::FieldType::DateTime}},
                     {QStringLiteral("NUFIN"), conv::Int(par.NuFin)}};
    for (const QString& col : cols) {
      if (col == QLatin1String("ALIQICMS")) continue;
      // The remainder takes back what was split off: 400.00 still open plus a part of 600.00
      // restores a title of 1000.00.
      const Decimal soma = conv::Quantia(sobre.FieldByName(col).Value()) + par.Valores.value(col);
      sql += QStringLiteral(", %1 = :%1").arg(col);
      p << qMakePair(col, db::BoundValue{soma.Valor(), db::FieldType::Float});
    }
    c.ExecSQL(sql + QStringLiteral(" WHERE NUFIN = :NUFIN"), p);
    if (!par.Historico.isEmpty())
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET HISTORICO = :HISTORICO WHERE NUFIN = :NUFIN"),
                {{QStringLiteral("HISTORICO"), {par.Historico, db::FieldType::String}},
                 {QStringLiteral("NUFIN"), conv::Int(par.NuFin)}});
  }

  // Done after all merges, since each deleted part may have shrunk its group. If two pairs share a
  // renegotiation, the first pass clears it and the second counts 0 and does nothing.
  for (const TParRecomposicao& par : Recomposicao) {
    if (par.NuReneg == 0) continue;
    const est::Params p = {{QStringLiteral("NURENEG"), conv::Int(par.NuReneg)}};
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFIN WHERE NURENEG = :NURENEG"), p).toLongLong() == 1)
      c.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NURENEG = NULL WHERE NURENEG = :NURENEG"), p);
  }
  // A single P link left in the settlement joins its title to no other, so it goes. With two or
  // more the settlement still holds and is kept.
  if (AcertoRecomposicao != 0) {
    const est::Params p = {{QStringLiteral("NUACERTO"), conv::Int(AcertoRecomposicao)}};
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFFRE WHERE NUACERTO = :NUACERTO AND TIPACERTO = 'P'"), p)
            .toLongLong() == 1)
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE NUACERTO = :NUACERTO AND TIPACERTO = 'P'"), p);
  }
}

// Undoes an early settlement in two passes: first the movements are reversed, then the links are
// removed and the receivables deleted. With nuFin other than 0 it is limited to the links where
// that title is either the linked one or the origin. A failed check or a refusal throws, so that
// Commit is not reached with half of the movements done.
void TdmTGFFinanceiro::EstornaAntecipacao(qint64 nuAcerto, qint64 nuFin) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  struct Ligacao {
    qint64 NuFin, RecDesp, NuBco;
  };
  // Read into memory beforehand because the loop clears the titles' NUBCO and deletes the links
  // this list is built from.
  QList<Ligacao> ligacoes;
  {
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT FRE.NUFIN, FIN.RECDESP, COALESCE(FIN.NUBCO, 0) AS NUBCO FROM TGFFRE FRE, TGFFIN FIN"),
             QStringLiteral("WHERE FRE.NUACERTO = :NUACERTO AND FRE.TIPACERTO = 'N' AND FRE.NUFIN <> 0"),
             QStringLiteral("AND FIN.NUFIN = FRE.NUFIN")};
    if (nuFin != 0) q.SQL << QStringLiteral("AND (FRE.NUFIN = :NUFIN OR FRE.NUFINORIG = :NUFIN)");
    // Within one direction the titles of a movement come next to each other, which the loop below
    // relies on to handle it once.
    q.SQL << QStringLiteral("ORDER BY FIN.RECDESP DESC, FIN.NUBCO");
    q.ParamByName(QStringLiteral("NUACERTO")).SetAsInteger(nuAcerto);
    if (nuFin != 0) q.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
    q.Open();
    for (; !q.Eof(); q.Next())
      ligacoes << Ligacao{q.FieldByName(QStringLiteral("NUFIN")).AsInteger(), q.FieldByName(QStringLiteral("RECDESP")).AsInteger(),
                          q.FieldByName(QStringLiteral("NUBCO")).AsInteger()};
  }
  db::Transaction t(c);
  // Starts at -1, a value the movement number 0 of unlinked titles does not equal. For movements
  // 70, 70, 80 the second 70 is skipped and two reversals are made.
  qint64 anterior = -1;
  for (const Ligacao& l : ligacoes) {
    if (l.NuBco == anterior) continue;
    anterior = l.NuBco;
    if (l.NuBco == 0) continue;
    ValidaEstornoCaixa(l.NuBco, true);
    const est::Movimento mov = est::LeMovimento(c, l.NuBco);
    if (!mov.Existe) throw Exception(QStringLiteral("Não encontramos a movimentação bancária. NUBCO: ") + est::Num(l.NuBco));
    est::ValidaJanela(*this, mov.DtLanc);
    // Throws instead of returning, unlike the same question in EstornaBaixa: movements earlier in
    // the list may already have been reversed in this transaction.
    if (mov.Conciliado &&
        !ui::PerguntaSimNao(QStringLiteral("A Baixa já foi conciliada. Ainda assim deseja estornar?")))
      throw Exception(est::Cancelado());
    // Taxes, reopening, movement: the first needs NUBCO still on the titles, and the last needs it
    // gone.
    est::ExcluiImpostosMensais(c, l.NuBco);
    ExecutaEstorno(l.NuBco, false, false);
    ExcluiMovimentoBancario(l.NuBco);
  }
  // Titles without a movement are included here, although the first loop passed over them.
  // Receivables are deleted, while the other titles remain, reopened.
  for (const Ligacao& l : ligacoes) {
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE TIPACERTO = 'N' AND NUACERTO = :NUACERTO AND NUFIN = :NUFIN"),
              {{QStringLiteral("NUACERTO"), conv::Int(nuAcerto)}, {QStringLiteral("NUFIN"), conv::Int(l.NuFin)}});
    if (l.RecDesp == 1) est::ExcluiTitulo(dm, l.NuFin);
  }
  t.Commit();
}

// Undoes the discounting whose number the caller left in AcertoDesconto. All titles are read and
// checked before the first question, so one reconciled title stops the whole reversal with nothing
// changed.
void TdmTGFFinanceiro::EstornaDescontoTitulos() {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  struct Titulo {
    qint64 NuFin, RecDesp, NuBco;
  };
  QList<Titulo> titulos;
  Decimal total;
  {
    db::Query q(nullptr, &c);
    q.SQL = {QStringLiteral("SELECT FIN.NUFIN, FIN.RECDESP, FIN.VLRBAIXA, COALESCE(FIN.NUBCO, 0) AS NUBCO, MBC.DHCONCILIACAO"),
             QStringLiteral("FROM TGFFRE FRE JOIN TGFFIN FIN ON FIN.NUFIN = FRE.NUFIN"),
             QStringLiteral("LEFT JOIN TGFMBC MBC ON MBC.NUBCO = FIN.NUBCO"),
             QStringLiteral("WHERE FRE.NUACERTO = :NUACERTO AND FRE.TIPACERTO = 'D' ORDER BY FIN.NUFIN")};
    q.ParamByName(QStringLiteral("NUACERTO")).SetAsInteger(AcertoDesconto);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const qint64 n = q.FieldByName(QStringLiteral("NUFIN")).AsInteger();
      // The left join gives null for a title without a movement, which therefore passes as not
      // reconciled.
      if (!q.FieldByName(QStringLiteral("DHCONCILIACAO")).IsNull())
        throw Exception(QStringLiteral("O título com número único:") + est::Num(n) +
                        QStringLiteral("\n está conciliado, não pode ser estornado."));
      const qint64 recDesp = q.FieldByName(QStringLiteral("RECDESP")).AsInteger();
      // RECDESP acts as the sign, so the total shown to the user is net: a receivable of 1000.00
      // and an expense of 50.00 give 950.00.
      total += Decimal::Inteiro(recDesp) * conv::Quantia(q.FieldByName(QStringLiteral("VLRBAIXA")).Value());
      titulos << Titulo{n, recDesp, q.FieldByName(QStringLiteral("NUBCO")).AsInteger()};
    }
  }
  if (!ui::PerguntaSimNao(QStringLiteral("Este Título participou de um Desconto de Títulos no total de ") +
                          total.TextoRegional(2, true) +
                          QStringLiteral(".\nFazer o estorno de todos os títulos participantes do desconto?")))
    throw Exception(est::Cancelado());
  if (!ui::PerguntaSimNao(QStringLiteral("Confirma o estorno?"))) return;
  db::Transaction t(c);
  for (const Titulo& tit : titulos) {
    if (tit.NuBco != 0) {
      // When titles share a movement, the first one reopens them all; for the next ones these two
      // statements match no title.
      est::ExcluiImpostosMensais(c, tit.NuBco);
      ExecutaEstorno(tit.NuBco, false, false);
      ExcluiMovimentoBancario(tit.NuBco);
    }
    c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE TIPACERTO = 'D' AND NUACERTO = :NUACERTO AND NUFIN = :NUFIN"),
              {{QStringLiteral("NUACERTO"), conv::Int(AcertoDesconto)}, {QStringLiteral("NUFIN"), conv::Int(tit.NuFin)}});
    // The reverse of EstornaAntecipacao: here the expense titles of the settlement are deleted and
    // the receivables stay, reopened.
    if (tit.RecDesp == -1) est::ExcluiTitulo(dm, tit.NuFin);
  }
  t.Commit();
}

namespace dmTGFEstorno {

// One receivable with one of its settlements; a title that takes part in two settlements appears
// twice.
struct Credito {
  qint64 NuFin, NuAcerto;
};

// The receivables of the movement that hold a credit to compensate.
QList<Credito> CreditosDoMovimento(db::Connection& c, qint64 nuBco) {
  db::Query q(nullptr, &c);
  // A title whose note number equals its own unique number is left out. The COALESCE is needed
  // because a comparison with null is not true in SQL: a title without a note number would be lost
  // instead of kept.
  q.SQL = {QStringLiteral("SELECT DISTINCT FIN.NUFIN, FRE.NUACERTO FROM TGFFIN FIN, TGFFRE FRE"),
           QStringLiteral("WHERE FIN.NUBCO = :NUBCO AND FIN.RECDESP = 1 AND FRE.NUFIN = FIN.NUFIN AND FRE.TIPACERTO = 'X'"),
           QStringLiteral("AND COALESCE(FIN.NUMNOTA, 0) <> FIN.NUFIN ORDER BY FIN.NUFIN")};
  q.ParamByName(QStringLiteral("NUBCO")).SetAsInteger(nuBco);
  q.Open();
  QList<Credito> r;
  for (; !q.Eof(); q.Next())
    r << Credito{q.FieldByName(QStringLiteral("NUFIN")).AsInteger(), q.FieldByName(QStringLiteral("NUACERTO")).AsInteger()};
  return r;
}

}  // namespace dmTGFEstorno

// Refuses the reversal while the expense created for a credit is written off or renegotiated,
// since EstornaCreditoCompensar would delete that title. Called before the user confirms and again
// when the work starts.
void TdmTGFFinanceiro::ValidaEstornoCreditoCompensar(qint64 nuBco) {
  db::Connection& c = DmTSI().dba;
  for (const est::Credito& cr : est::CreditosDoMovimento(c, nuBco)) {
    db::Query q(nullptr, &c);
    // The expense is either a title of RECDESP -1 or one of RECDESP 0 numbered as the negative of
    // the receivable: for receivable 1234 that is -1234. The order puts -1 ahead of 0, and just
    // the first row is checked.
    q.SQL = {QStringLiteral("SELECT FIN.NUFIN, FIN.DHBAIXA, COALESCE(FIN.NURENEG, 0) AS NURENEG FROM TGFFIN FIN, TGFFRE FRE"),
             QStringLiteral("WHERE FRE.NUACERTO = :NUACERTO AND FIN.NUFIN = FRE.NUFIN"),
             QStringLiteral("AND (FIN.RECDESP = -1 OR (FIN.RECDESP = 0 AND FIN.NUFIN = :MENOS))"),
             QStringLiteral("ORDER BY FIN.RECDESP, FIN.NUFIN")};
    q.ParamByName(QStringLiteral("NUACERTO")).SetAsInteger(cr.NuAcerto);
    q.ParamByName(QStringLiteral("MENOS")).SetAsInteger(-cr.NuFin);
    q.Open();
    if (q.IsEmpty()) continue;
    const QString n = est::Num(q.FieldByName(QStringLiteral("NUFIN")).AsInteger());
    if (!q.FieldByName(QStringLiteral("DHBAIXA")).IsNull())
      throw Exception(QStringLiteral("Despesa do Crédito a Compensar já foi baixada, estorne-a primeiro. Nro Único: ") + n);
    if (q.FieldByName(QStringLiteral("NURENEG")).AsInteger() != 0)
      throw Exception(
          QStringLiteral("Despesa do Crédito a Compensar foi renegociada, desfaça a renegociação primeiro. Nro Único: ") + n);
  }
}

// For each credit of the movement, reverses and deletes the other titles of its settlement,
// leaving the receivable itself. It must run while the titles still carry nuBco; the reopening of
// the receivable and the removal of that movement are left to EstornaBaixa.
void TdmTGFFinanceiro::EstornaCreditoCompensar(qint64 nuFin, qint64 nuBco, bool zeraMulta, bool limpaReneg) {
  TDmTSI& dm = DmTSI();
  db::Connection& c = dm.dba;
  // Checked again because the user has been answering questions since the first check, and the
  // expense may have been paid in the meantime.
  ValidaEstornoCreditoCompensar(nuBco);
  db::Transaction t(c);
  for (const est::Credito& cr : est::CreditosDoMovimento(c, nuBco)) {
    db::Query outros(nullptr, &c);
    outros.SQL = {QStringLiteral("SELECT DISTINCT FIN.NUFIN, FIN.DHBAIXA, COALESCE(FIN.NUBCO, 0) AS NUBCO FROM TGFFIN FIN, TGFFRE FRE"),
                  QStringLiteral("WHERE FRE.NUACERTO = :NUACERTO AND FIN.NUFIN = FRE.NUFIN AND FIN.NUFIN <> :NUFIN"),
                  QStringLiteral("ORDER BY FIN.NUFIN")};
    outros.ParamByName(QStringLiteral("NUACERTO")).SetAsInteger(cr.NuAcerto);
    outros.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(cr.NuFin);
    outros.Open();
    struct Outro {
      qint64 NuFin, NuBco;
      bool Baixado;
    };
    // Copied out before the loop changes the same titles and links.
    QList<Outro> lista;
    for (; !outros.Eof(); outros.Next())
      lista << Outro{outros.FieldByName(QStringLiteral("NUFIN")).AsInteger(), outros.FieldByName(QStringLiteral("NUBCO")).AsInteger(),
                     !outros.FieldByName(QStringLiteral("DHBAIXA")).IsNull()};
    for (const Outro& o : lista) {
      // A title written off through a movement takes part in a bank entry, so that entry is
      // reversed before the title is deleted. An open title, or one without a movement, goes
      // straight to deletion.
      if (o.Baixado && o.NuBco != 0) {
        ExecutaEstorno(o.NuBco, zeraMulta, limpaReneg);
        // The movement under reversal is skipped: EstornaBaixa still holds its row and removes it
        // as one of its last steps.
        if (o.NuBco != nuBco) ExcluiMovimentoBancario(o.NuBco);
      }
      c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE TIPACERTO = 'X' AND NUACERTO = :NUACERTO AND NUFIN = :NUFIN"),
                {{QStringLiteral("NUACERTO"), conv::Int(cr.NuAcerto)}, {QStringLiteral("NUFIN"), conv::Int(o.NuFin)}});
      est::ExcluiTitulo(dm, o.NuFin);
    }
  }
  // The loop removed the links of the other titles; this takes the credit links of the title the
  // user chose, whatever their settlement.
  c.ExecSQL(QStringLiteral("DELETE FROM TGFFRE WHERE TIPACERTO = 'X' AND NUFIN = :NUFIN"), {{QStringLiteral("NUFIN"), conv::Int(nuFin)}});
  t.Commit();
}
