// The finance module's cash and bank movements: cash movements of the
// user's register, the check that the register is still open, reversing
// movements, removal of a bank movement, exchange variation and the entry to
// the cash conference.
#include "finance/dmTGF.h"

#include "base/DmTSI.h"
#include "base/servicos/ValidaCaixaComEcf.h"
#include "platform/Exception.h"
#include "platform/db/Dialect.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace dmTGFCaixa {

db::BoundValue Inteiro(qint64 v) { return {v, db::FieldType::Integer}; }
// A null value converts to 0, so empty amounts enter the sums as zero; the rounding to four places
// removes the noise of the floating-point column.
num::Decimal Valor(const QVariant& v) { return num::Decimal::De(v.toDouble()).ArredondaLonge(4); }

}  // namespace dmTGFCaixa

using num::Decimal;

// Records one movement in this workstation's register, after checks made before the transaction
// starts. Without an open register it returns silently, so callers need not test for one.
void TdmTGFFinanceiro::RegistraMovimentoCaixa(qint64 nroUnico, int recDesp, qint64 nuBco, const QString& origem,
                                              Decimal valor) {
  TDmTSI& dm = DmTSI();
  const int nuCaixa = dm.CaixaAberto;
  if (nuCaixa == 0) return;
  // Only origin "F" stops the operation when the register was closed elsewhere; movements of other
  // origins go on without this check.
  if (origem == QLatin1String("F")) VerificaCaixaFechado();
  if (dm.UsaECF) ValidaCaixaComEcf(true);
  // A note is recorded once, in whichever register.
  if (origem == QLatin1String("E") && TemMovimentoCaixa(origem, nroUnico)) return;
  const db::BoundValue caixa = dmTGFCaixa::Inteiro(nuCaixa);
  dm.dba.InOwnTransaction([&] {
    // The register's row lock makes workstations of one register take
    // their sequences in turn.
    dm.dba.SelectValue(
        QStringLiteral("SELECT NUCAIXA FROM TGFCAI WHERE NUCAIXA = :NUCAIXA") + dm.dba.GetDialect().RowLockSql(),
        {{QStringLiteral("NUCAIXA"), caixa}});
    // The highest sequence must be read after the lock above. If the register's last row is 7,
    // this one takes 8; without the lock a second workstation could also read 7 and take 8. An
    // empty register starts at 1.
    const qint64 sequencia =
        dm.dba
            .SelectValue(QStringLiteral("SELECT COALESCE(MAX(SEQUENCIA), 0) + 1 FROM TGFMCX WHERE NUCAIXA = :NUCAIXA"),
                         {{QStringLiteral("NUCAIXA"), caixa}})
            .toLongLong();
    dm.dba.ExecSQL(
        QStringLiteral(
            "INSERT INTO TGFMCX (NUCAIXA, SEQUENCIA, ORIGEM, NROUNICO, DTALTER, VALOR, RECDESP, CODUSU, NUBCO)"
            " VALUES (:NUCAIXA, :SEQUENCIA, :ORIGEM, :NROUNICO, :DTALTER, :VALOR, :RECDESP, :CODUSU, :NUBCO)"),
        {{QStringLiteral("NUCAIXA"), caixa},
         {QStringLiteral("SEQUENCIA"), dmTGFCaixa::Inteiro(sequencia)},
         {QStringLiteral("ORIGEM"), {origem, db::FieldType::String}},
         {QStringLiteral("NROUNICO"), dmTGFCaixa::Inteiro(nroUnico)},
         {QStringLiteral("DTALTER"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
         {QStringLiteral("VALOR"), {valor.ArredondaLonge(4).Valor(), db::FieldType::Float}},
         {QStringLiteral("RECDESP"), dmTGFCaixa::Inteiro(recDesp)},
         {QStringLiteral("CODUSU"), dmTGFCaixa::Inteiro(dm.CodUsuLogado)},
         {QStringLiteral("NUBCO"), {nuBco == 0 ? QVariant() : QVariant(nuBco), db::FieldType::Integer}}});
  });
}

bool TdmTGFFinanceiro::TemMovimentoCaixa(const QString& origem, qint64 nroUnico) {
  const QVariant v = DmTSI().dba.SelectValue(
      QStringLiteral("SELECT COUNT(*) FROM TGFMCX WHERE ORIGEM = :ORIGEM AND NROUNICO = :NROUNICO"),
      {{QStringLiteral("ORIGEM"), {origem, db::FieldType::String}},
       {QStringLiteral("NROUNICO"), dmTGFCaixa::Inteiro(nroUnico)}});
  return v.toLongLong() > 0;
}

// Asks the database whether the register this workstation believes open still is. No register in
// use counts as not closed, so false does not mean that one is open. It can also throw, when the
// register belongs to a machine and the session works without ECF.
bool TdmTGFFinanceiro::CaixaFechado() {
  TDmTSI& dm = DmTSI();
  if (dm.CaixaAberto == 0) return false;
  // COALESCE keeps an open register without a machine apart from a missing row: the first answers
  // 0, the second an invalid value, which means closed or nonexistent.
  const QVariant maquina = dm.dba.SelectValue(
      QStringLiteral("SELECT COALESCE(CODMAQ, 0) FROM TGFCAI WHERE NUCAIXA = :NUCAIXA AND DTFECHAMENTO IS NULL"),
      {{QStringLiteral("NUCAIXA"), dmTGFCaixa::Inteiro(dm.CaixaAberto)}});
  if (!maquina.isValid()) return true;
  if (!dm.UsaECF && maquina.toLongLong() > 0)
    throw Exception(QStringLiteral("O caixa foi aberto para este usuário com um ECF\n"
                                   "É preciso fechar o caixa aberto para utilizar sem ECF"));
  return false;
}

// Returns normally only when the register is usable or none is in use. CaixaFechado's own
// exception about the ECF passes through unchanged.
void TdmTGFFinanceiro::VerificaCaixaFechado() {
  if (!CaixaFechado()) return;
  ui::Ui().ShowMessage(QStringLiteral("O Caixa Número %1 foi fechado em uma outra operação.").arg(DmTSI().CaixaAberto));
  // The operation stops here: its transactions roll back as it unwinds, and
  // the shell ends the session.
  throw ESessaoEncerrada();
}

// Lists the titles of a bank movement, or of a cheque return when porTitulo is false, and leaves
// the query open for RegistraEstornoCaixa. That method recognises the list by NumeroEstorno, so it
// must be given the same number as here. A later call replaces the list.
void TdmTGFFinanceiro::ValidaEstornoCaixa(qint64 numero, bool porTitulo) {
  if (!queTitulosEstorno) {
    queTitulosEstorno = new db::Query(this, &DmTSI().dba);
    queTitulosEstorno->setObjectName(QStringLiteral("queTitulosEstorno"));
  }
  // The query object is reused, and its filter column changes with porTitulo, so it is closed
  // before its SQL is replaced.
  queTitulosEstorno->Close();
  queTitulosEstorno->SQL = {
      QStringLiteral("SELECT FIN.NUFIN, FIN.RECDESP, FIN.VLRBAIXA, TIT.DESCRTIPTIT"),
      QStringLiteral("FROM TGFFIN FIN LEFT JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT"),
      porTitulo ? QStringLiteral("WHERE FIN.NUBCO = :NUMERO") : QStringLiteral("WHERE FIN.NUDEV = :NUMERO"),
      QStringLiteral("ORDER BY FIN.NUFIN")};
  queTitulosEstorno->ParamByName(QStringLiteral("NUMERO")).SetAsInteger(numero);
  queTitulosEstorno->Open();
  // Set only after a successful opening. If Open throws, the old number remains but the query is
  // closed, and RegistraEstornoCaixa does not take it.
  NumeroEstorno = numero;
}

// Writes the reversing cash movements for titles listed beforehand; it does not look the titles up
// itself. numero selects the list, while nuBco is the bank movement written on the new rows.
void TdmTGFFinanceiro::RegistraEstornoCaixa(qint64 nuBco, qint64 numero) {
  VerificaCaixaFechado();
  if (DmTSI().CaixaAberto == 0) return;
  db::DataSet* titulos = nullptr;
  // The list of ValidaEstornoCaixa is preferred, then the credit to compensate. Each must be open
  // and belong to this number, so a list left from another operation is not recorded; when neither
  // fits, nothing is written.
  if (queTitulosEstorno && queTitulosEstorno->Active() && numero == NumeroEstorno)
    titulos = queTitulosEstorno;
  else if (CreditoCompensar && CreditoCompensar->Active() && numero == NuBcoCreditoCompensar)
    titulos = CreditoCompensar;
  if (!titulos) return;
  // The direction is inverted and the amount keeps its sign: a title with RECDESP 1 and VLRBAIXA
  // 150.00 becomes a movement with RECDESP -1 and VALOR 150.00. Origin "F" makes
  // RegistraMovimentoCaixa check the register again for each title.
  for (titulos->First(); !titulos->Eof(); titulos->Next())
    RegistraMovimentoCaixa(titulos->FieldByName(QStringLiteral("NUFIN")).AsInteger(),
                           -static_cast<int>(titulos->FieldByName(QStringLiteral("RECDESP")).AsInteger()), nuBco,
                           QStringLiteral("F"), Decimal::De(titulos->FieldByName(QStringLiteral("VLRBAIXA")).AsFloat()));
}

// Removes a bank movement and, for a payment from a foreign-currency account, first undoes what
// ApuraVariacaoCambial did to the receipts. All of it shares one transaction, so balances are not
// returned for a movement that stays.
void TdmTGFFinanceiro::ExcluiMovimentoBancario(qint64 nuBco) {
  TDmTSI& dm = DmTSI();
  const db::BoundValue numero = dmTGFCaixa::Inteiro(nuBco);
  dm.dba.InOwnTransaction([&] {
    // The row is stamped with the user and time while it still exists; the delete at the end of
    // the same transaction removes it.
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET CODUSU = :CODUSU, DTALTER = :DTALTER WHERE NUBCO = :NUBCO"),
                   {{QStringLiteral("CODUSU"), dmTGFCaixa::Inteiro(dm.CodUsuLogado)},
                    {QStringLiteral("DTALTER"), {os::ToQDateTime(dm.DataHoraServidor()), db::FieldType::DateTime}},
                    {QStringLiteral("NUBCO"), numero}});
    // Only payments (RECDESP -1) of an account with a nonzero CODMOEDA have receipts to restore
    // here. The query joins the movement's own row, so it must run before that row is deleted.
    const QVariant pagamentoEmMoeda = dm.dba.SelectValue(
        QStringLiteral("SELECT 1 FROM TGFMBC MBC, TSICTA CTA WHERE MBC.NUBCO = :NUBCO AND MBC.RECDESP = -1"
                       " AND CTA.CODCTABCOINT = MBC.CODCTABCOINT AND COALESCE(CTA.CODMOEDA, 0) <> 0"),
        {{QStringLiteral("NUBCO"), numero}});
    if (pagamentoEmMoeda.isValid()) {
      // The receipts this payment used get their balance back.
      db::Query usados(nullptr, &dm.dba);
      usados.SQL = {QStringLiteral("SELECT NUBCOREC, VALOR FROM TGFMBS WHERE NUBCODESP = :NUBCO")};
      usados.ParamByName(QStringLiteral("NUBCO")).SetAsInteger(nuBco);
      usados.Open();
      for (; !usados.Eof(); usados.Next()) {
        const db::BoundValue recebimento = dmTGFCaixa::Inteiro(usados.FieldByName(QStringLiteral("NUBCOREC")).AsInteger());
        // The new balance is written as an absolute value, so the row is locked while it is read;
        // otherwise a concurrent change would be overwritten. A receipt with balance 300 and a
        // used part of 200 goes back to 500.
        const Decimal saldo = dmTGFCaixa::Valor(dm.dba.SelectValue(
            QStringLiteral("SELECT COALESCE(SALDO, 0) FROM TGFMBC WHERE NUBCO = :NUBCO") + dm.dba.GetDialect().RowLockSql(),
            {{QStringLiteral("NUBCO"), recebimento}}));
        dm.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET SALDO = :SALDO WHERE NUBCO = :NUBCO"),
                       {{QStringLiteral("SALDO"),
                         {(saldo + dmTGFCaixa::Valor(usados.FieldByName(QStringLiteral("VALOR")).Value())).Valor(),
                          db::FieldType::Float}},
                        {QStringLiteral("NUBCO"), recebimento}});
      }
      // The links go only after the loop has read them. Removing them with the balances restored
      // keeps the same parts from being returned a second time.
      dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFMBS WHERE NUBCODESP = :NUBCO"), {{QStringLiteral("NUBCO"), numero}});
    }
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFMBC WHERE NUBCO = :NUBCO"), {{QStringLiteral("NUBCO"), numero}});
  });
}

// Covers a payment with the account's receipts, first in, first out, and records the exchange
// variation of each part. For valor 250 at 5.50, with receipts of 100 at 5.00 and 300 at 5.20, it
// uses 100 (variation 50) and then 150 (variation 45), leaving the second receipt a balance of
// 150.
void TdmTGFFinanceiro::ApuraVariacaoCambial(qint64 nuBcoDesp, int codCtaBcoInt, Decimal valor, Decimal cotacao,
                                            const QDateTime& dtLanc) {
  TDmTSI& dm = DmTSI();
  dm.dba.InOwnTransaction([&] {
    // The account's reconciled receipts with a balance, oldest first, held
    // until the end of the transaction so that two payments never use the
    // same balance.
    db::Query recebimentos(nullptr, &dm.dba);
    recebimentos.SQL = {
        QStringLiteral("SELECT NUBCO, SALDO, VLRMOEDA FROM TGFMBC"),
        QStringLiteral("WHERE CODCTABCOINT = :CONTA AND RECDESP = 1 AND CONCILIADO = 'S' AND SALDO > 0"),
        QStringLiteral("AND DTLANC < :FIM"), QStringLiteral("ORDER BY DTLANC, NUBCO") + dm.dba.GetDialect().RowLockSql()};
    recebimentos.ParamByName(QStringLiteral("CONTA")).SetAsInteger(codCtaBcoInt);
    // The limit is midnight of the next day and is exclusive, so receipts of the whole launch day
    // count, whatever the time in dtLanc.
    recebimentos.ParamByName(QStringLiteral("FIM")).SetAsDateTime(os::FromQDateTime(QDateTime(dtLanc.date().addDays(1), QTime(0, 0))));
    recebimentos.Open();
    Decimal resta = valor;
    // Stops as soon as the payment is covered, leaving later receipts untouched. A zero or
    // negative valor uses no receipt and raises no error.
    for (; resta > Decimal() && !recebimentos.Eof(); recebimentos.Next()) {
      const Decimal saldo = dmTGFCaixa::Valor(recebimentos.FieldByName(QStringLiteral("SALDO")).Value());
      const Decimal parte = saldo < resta ? saldo : resta;
      const qint64 nuBcoRec = recebimentos.FieldByName(QStringLiteral("NUBCO")).AsInteger();
      // Positive when the payment's quotation is above the receipt's, negative when below. An
      // empty VLRMOEDA would count as a quotation of zero.
      const Decimal variacao =
          parte.Vezes(cotacao - Decimal::De(recebimentos.FieldByName(QStringLiteral("VLRMOEDA")).AsFloat()));
      // These rows are what ExcluiMovimentoBancario later reads to give each receipt its balance
      // back, so VALOR must equal the amount taken from SALDO below.
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFMBS (NUBCOREC, NUBCODESP, VALOR, VLRVARCAMBIAL)"
                                    " VALUES (:NUBCOREC, :NUBCODESP, :VALOR, :VLRVARCAMBIAL)"),
                     {{QStringLiteral("NUBCOREC"), dmTGFCaixa::Inteiro(nuBcoRec)},
                      {QStringLiteral("NUBCODESP"), dmTGFCaixa::Inteiro(nuBcoDesp)},
                      {QStringLiteral("VALOR"), {parte.Valor(), db::FieldType::Float}},
                      {QStringLiteral("VLRVARCAMBIAL"), {variacao.Valor(), db::FieldType::Float}}});
      // The part used leaves the receipt's balance.
      dm.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET SALDO = :SALDO WHERE NUBCO = :NUBCO"),
                     {{QStringLiteral("SALDO"), {(saldo - parte).Valor(), db::FieldType::Float}},
                      {QStringLiteral("NUBCO"), dmTGFCaixa::Inteiro(nuBcoRec)}});
      resta -= parte;
    }
    // Throwing inside the transaction's function undoes the links and balances already written:
    // with receipts of 400 for a payment of 500, the remaining 100 leaves all of them as they
    // were.
    if (resta > Decimal())
      throw Exception(QStringLiteral("Não encontramos saldo, em lançamentos, suficiente p/apuração da Variação Cambial.\n"
                                     "Seu lançamento foi eliminado."));
  });
}

// Reads the open register's totals into Conferencia, lets the user confirm the unusual cases and
// then opens the conference.
void TdmTGFFinanceiro::ConfereCaixa() {
  TDmTSI& dm = DmTSI();
  // Per title type, the titles of the register's movements: a note's
  // movement (origin "E") by the note's number, a title's ("F") by its own.
  db::Query q(nullptr, &dm.dba);
  // EXISTS counts a title once even when several movements lead to it, such as its note's and its
  // own; a join would add its value for each.
  q.SQL = {QStringLiteral("SELECT FIN.CODTIPTIT, FIN.VLRDESDOB FROM TGFFIN FIN"),
           QStringLiteral("WHERE EXISTS (SELECT 1 FROM TGFMCX MCX WHERE MCX.NUCAIXA = :NUCAIXA"),
           QStringLiteral("  AND ((MCX.ORIGEM = 'E' AND MCX.NROUNICO = FIN.NUNOTA)"),
           QStringLiteral("    OR (MCX.ORIGEM = 'F' AND MCX.NROUNICO = FIN.NUFIN)))"),
           QStringLiteral("ORDER BY FIN.CODTIPTIT")};
  q.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(dm.CaixaAberto);
  q.Open();
  // Cleared before the sums because the loop adds to what is there; a second conference would
  // otherwise double the totals. A title type seen for the first time starts from a default
  // Decimal.
  Conferencia = {};
  for (; !q.Eof(); q.Next())
    Conferencia.TotaisPorTipo[static_cast<int>(q.FieldByName(QStringLiteral("CODTIPTIT")).AsInteger())] +=
        dmTGFCaixa::Valor(q.FieldByName(QStringLiteral("VLRDESDOB")).Value());
  db::Query cai(nullptr, &dm.dba);
  cai.SQL = {QStringLiteral("SELECT SALDOINICIAL, CONFERIDO FROM TGFCAI WHERE NUCAIXA = :NUCAIXA")};
  cai.ParamByName(QStringLiteral("NUCAIXA")).SetAsInteger(dm.CaixaAberto);
  cai.Open();
  // Without a register row the cleared defaults stand: no opening balance and not conferred.
  if (!cai.Eof()) {
    Conferencia.SaldoInicial = dmTGFCaixa::Valor(cai.FieldByName(QStringLiteral("SALDOINICIAL")).Value());
    Conferencia.Conferido = cai.FieldByName(QStringLiteral("CONFERIDO")).AsString().trimmed() == QLatin1String("S");
  }
  // Any answer other than Yes, closing the dialog included, aborts. Conferencia keeps what was
  // read even then.
  if (Conferencia.TotaisPorTipo.isEmpty() &&
      ui::MessageDlg(QStringLiteral("Nenhuma Movimentação encontrada.\nDeseja Continuar?"), ui::MsgDlgType::Confirmation,
                     ui::mbYesNo) != ui::mrYes)
    throw EAbort();
  if (Conferencia.Conferido &&
      ui::MessageDlg(QStringLiteral("Já existe uma conferência para o caixa atual!\nDeseja Continuar?"),
                     ui::MsgDlgType::Confirmation, ui::mbYesNo) != ui::mrYes)
    throw EAbort();
  // Reached only when neither question applied or the user accepted those asked; with no movement
  // and an earlier conference, both are asked in turn.
  AbreConferenciaCaixa();
}
