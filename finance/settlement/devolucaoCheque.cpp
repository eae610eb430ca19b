/*
 * Undoes the settlement of a title whose cheque came back. Valida checks the user's input and
 * writes nothing; Processa repeats only its access check, so callers run Valida first. Processa
 * then marks the original title with a return number, copies the deposit into an opposite bank
 * movement, and copies the title twice: once as a settled reversal on that movement, once as a new
 * open title. Commissions already paid are offset between the two copies, and a TGFMDC row ties
 * all three titles together. All writes share one transaction, so a refusal partway commits
 * nothing.
 */
#include "finance/settlement/devolucaoCheque.h"

#include <QDate>
#include <QMap>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/security/dmRestTOP.h"
#include "base/servicos/IDmTGF.h"
#include "finance/settlement/compensacao.h"
#include "finance/settlement/dmValidacaoProcedure.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"

namespace devolucaoCheque {

using conv::Binds;
using conv::Int;
using conv::Txt;

namespace {

db::BoundValue ValorDc(Decimal v) { return conv::Num(v.Valor()); }
// A null amount reads as zero, so the zero tests further down also cover columns that were never
// filled.
Decimal QDc(const QVariant& v) { return v.isNull() ? Decimal() : Decimal::De(v.toDouble()); }

// The latest version of an operation type (its DHALTER).
TDateTime VersaoTop(TDmTSI& dm, int top) {
  // MAX always yields one row, with a null when the operation type has no version; that case comes
  // back as 0. The return date plays no part in the choice.
  const QVariant v = dm.dba.SelectValue(QStringLiteral("SELECT MAX(DHALTER) FROM TGFTOP WHERE CODTIPOPER = :T"),
                                        {{QStringLiteral("T"), Int(top)}});
  return v.isNull() ? 0 : os::FromQDateTime(v.toDateTime());
}

// The extra values a new title of the return starts without.
const char* const kAdicionais[] = {"VLRJURO",      "VLRMULTA",     "VLRVENDOR",   "VLRDESC",       "VLRIRF",
                                   "VLRISS",       "VLRINSS",      "DESPCART",    "CARTAODESC",    "VLRMULTANEGOC",
                                   "VLRJURONEGOC", "VLRMULTALIB",  "VLRJUROLIB",  "VLRVARCAMBIAL"};

// CopiaLinha carries over every column it is not given, so without these zeros the copies would
// repeat the original's interest, fines, discounts and taxes. Call it before setting any of these
// columns, because insert replaces an earlier value: the reversal sets DESPCART afterwards.
void ZeraValoresAdicionais(QMap<QString, db::BoundValue>& novos) {
  for (const char* c : kAdicionais) novos.insert(QString::fromLatin1(c), ValorDc({}));
}

// A null in the map given to CopiaLinha is not the same as a missing key: the null empties the
// column, while a missing key copies the source's value. The typed variant keeps the column's type
// although there is no value.
db::BoundValue NuloInt() { return {QVariant(QMetaType::fromType<qlonglong>()), db::FieldType::Integer}; }
db::BoundValue NuloData() { return {QVariant(QMetaType::fromType<QDateTime>()), db::FieldType::DateTime}; }

}  // namespace

QString MsgSemDireito() {
  return QStringLiteral("Usuário sem acesso especial à Movimentação Financeira para devolver cheques.");
}

// Of the five rights that are read, only the special one decides; the rights to include, change or
// delete do not matter here.
bool PodeDevolver(TDmTSI& dm) {
  bool inc = true, alt = true, exc = true, prop = true, esp = true;
  dm.PegaAcessoForm(QStringLiteral("TfrmMovFin"), inc, alt, exc, prop, esp);
  return esp;
}

void Valida(TDmTSI& dm, const TDados& d, Decimal valorBaixado) {
  if (!PodeDevolver(dm)) throw Exception(MsgSemDireito());
  // A cash operator is a logged user with an open cash desk. User 0 is let through even with one
  // open.
  if (dm.CodUsuLogado != 0 && dm.CaixaAberto != 0)
    throw Exception(QStringLiteral("Sistema não preparado para Operador de Caixa."));
  const std::pair<int, const char*> obrigatorios[] = {
      {d.codNat, "Escolha a Natureza da Devolução!!!"},  {d.codTipTit, "Escolha um tipo de Título válido!!!"},
      {d.topBaixa, "Escolha uma TOP de Baixa!!!"},       {d.topNovo, "Escolha uma TOP p/o novo título!!!"},
      {d.codLanc, "Digite um lançamento Válido!!!"},      {d.alinea, "Escolha a Alínea da Devolução!!!"}};
  // Zero stands for "not chosen" in all six codes. The first one missing, in the order of the
  // array, gives the message, so the order decides what the user is asked for first.
  for (const auto& [valor, msg] : obrigatorios)
    if (valor == 0) throw Exception(QString::fromUtf8(msg));
  if (d.historico.trimmed().isEmpty())
    throw Exception(QStringLiteral("Informe corretamente os dados sobre a devolução!"));
  if (d.dataDevolucao == 0) throw Exception(QStringLiteral("Informe a Data da Devolução."));
  // Zero means that no returned value was given, and the title's own value is used later. With 500
  // written off, 480 is refused, while 500 and 520 pass.
  if (!d.valorDevolvido.Zero() && d.valorDevolvido < valorBaixado)
    throw Exception(QStringLiteral("Valor da devolução deve ser maior ou igual ao valor baixado!"));
  if (d.codCtaBcoInt == 0) throw Exception(QStringLiteral("Informe a Conta Bancária."));
  const QVariant exclusivo = dm.dba.SelectValue(QStringLiteral("SELECT CODOPEREXCL FROM TSICTA WHERE CODCTABCOINT = :C"),
                                                {{QStringLiteral("C"), Int(d.codCtaBcoInt)}});
  // The account may be reserved for one operator (CODOPEREXCL). A missing account row or an empty
  // column becomes 0 through toInt.
  dm.ValidaContaDoCaixa(d.codCtaBcoInt, exclusivo.toInt());
  // The limits for past and future days are read from the service's shared parameters, so they
  // have to be loaded before the window test below.
  dmTGF().CarregaParametrosFinanceiro();
  const auto& p = dmTGF().ParametrosFinanceiro;
  if (!DataDentroJanela(dm, static_cast<int>(p.DiasRetroacao), static_cast<int>(p.DiasFuturo), d.dataDevolucao))
    throw Exception(QStringLiteral("A data da devolução deve observar os parâmetros\n\"Dias para Retroação\" e \"Dias "
                                   "para Lançamentos Futuros\"."));
  // Only the days are compared, so a due date on the day of the return passes whatever the hours.
  // Zero skips the test, because the new title then keeps the original's due dates.
  if (d.novoVencimento != 0 && os::DateOf(d.novoVencimento) < os::DateOf(d.dataDevolucao))
    throw Exception(QStringLiteral(
        "Data de Vencimento para Novo Título deve ser maior ou igual a Data da Devolução."));
}

qint64 Processa(TDmTSI& dm, const TDados& d, qint64 nuBco, qint64 nuFin) {
  if (!PodeDevolver(dm)) throw Exception(MsgSemDireito());
  const TDateTime agora = dm.DataHoraServidor();
  const QList<QVariantMap> mbc = conv::Linhas(dm.dba, QStringLiteral("SELECT * FROM TGFMBC WHERE NUBCO = :NUBCO"),
                                              {{QStringLiteral("NUBCO"), Int(nuBco)}}, true);
  if (mbc.isEmpty())
    throw Exception(QStringLiteral("Não encontrou as informações do Mov. Bancário %1 na tabela do Mov. Bancário.")
                        .arg(nuBco));
  const QList<QVariantMap> fin = conv::Linhas(dm.dba, QStringLiteral("SELECT * FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                              {{QStringLiteral("NUFIN"), Int(nuFin)}}, true);
  if (fin.isEmpty()) throw Exception(QStringLiteral("Não encontrou as informações do Financeiro %1.").arg(nuFin));
  // This is the title as it stood before any write. The code below takes the original title type,
  // sign and values from here, since the row itself changes once it is marked as returned.
  const QVariantMap& t = fin.first();
  const Decimal vlrCheque = QDc(t.value(QStringLiteral("VLRCHEQUE")));
  const Decimal vlrBaixa = QDc(t.value(QStringLiteral("VLRBAIXA")));
  // True when the cheque was written for an amount other than the one settled. With VLRCHEQUE 800
  // and VLRBAIXA 500, the reversal and the new title are for 800; with VLRCHEQUE zero, both are
  // for 500.
  const bool chequeDifere = !vlrCheque.Zero() && vlrCheque != vlrBaixa;
  const QVariant dhBaixa = t.value(QStringLiteral("DHBAIXA"));
  if (!dhBaixa.isNull() && os::FromQDateTime(dhBaixa.toDateTime()) > d.dataDevolucao)
    throw Exception(QStringLiteral("Não é possível processar a Devolução para o título %1\n\rporque a Data da Baixa é "
                                   "posterior a Data da Devolução informada.")
                        .arg(nuFin));
  const qint64 nuNota = conv::Inteiro(t, "NUNOTA");
  if (!d.permiteDevComisNaoPaga) {
    const QList<QVariantMap> com = conv::Linhas(
        dm.dba,
        QStringLiteral("SELECT NUFINORIG FROM TGFCOM WHERE NUNOTAORIG = :NUNOTA AND NUFIN = 0"
                       " AND (NUFINORIG = 0 OR NUFINORIG = :NUFIN) ORDER BY NUFINORIG DESC"),
        {{QStringLiteral("NUNOTA"), Int(nuNota)}, {QStringLiteral("NUFIN"), Int(nuFin)}}, true);
    // The descending order puts the title's own unpaid row (NUFINORIG = nuFin) ahead of a row with
    // NUFINORIG 0. The return is therefore refused only when the note has an unpaid row with 0 and
    // none for this title.
    if (!com.isEmpty() && conv::Inteiro(com.first(), "NUFINORIG") == 0)
      throw Exception(QStringLiteral("Não é possível processar a Devolução para o título %1 porque o mesmo ainda "
                                     "possui comissão a ser paga.")
                          .arg(nuFin));
  }
  const int tipTitOriginal = static_cast<int>(conv::Inteiro(t, "CODTIPTIT"));
  const bool dtNegDevolucao = dm.ParamLogico(QStringLiteral("DTNEGIGUALDTDEV")) == QLatin1String("S");
  const TDateTime dhTopBaixa = VersaoTop(dm, d.topBaixa);
  const TDateTime dhTopNovo = VersaoTop(dm, d.topNovo);
  const qint64 codParc = conv::Inteiro(t, "CODPARC");
  const int codEmp = static_cast<int>(conv::Inteiro(t, "CODEMP"));

  // Everything above only reads and may refuse freely. From here on each step depends on the ones
  // before it, and an exception leaves the scope without reaching the commit.
  db::Transaction tr(dm.dba);
  const qint64 nuDev = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUDEV"), 0, 0);
  // The title is taken only while it is written off and not yet returned:
  // a second return of the same cheque finds no row and is refused.
  const int tomados = dm.dba.ExecSQL(
      QStringLiteral("UPDATE TGFFIN SET NUDEV = :NUDEV, CODTIPTIT = :CODTIPTIT, CODUSU = :CODUSU, DTALTER = :AGORA"
                     " WHERE NUFIN = :NUFIN AND NUDEV IS NULL AND DHBAIXA IS NOT NULL"),
      {{QStringLiteral("NUDEV"), Int(nuDev)},
       {QStringLiteral("CODTIPTIT"), Int(d.altTipTitOrig ? d.codTipTit : tipTitOriginal)},
       {QStringLiteral("CODUSU"), Int(dm.CodUsuLogado)},
       {QStringLiteral("AGORA"), conv::DataHora(agora)},
       {QStringLiteral("NUFIN"), Int(nuFin)}});
  // The count of changed rows is the real test of the title's state, as the earlier reads took no
  // part in this update. Both copies of the title are made after it, so their source row already
  // carries NUDEV and possibly another CODTIPTIT; each copy must set these two columns itself.
  if (tomados != 1)
    throw Exception(QStringLiteral("O cheque do título %1 já foi devolvido ou o título não está baixado.").arg(nuFin));

  // The withdrawal: a copy of the deposit on the chosen account.
  const qint64 novoBco = dm.PegaCodigo(QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"), 0, 0);
  // Columns left out of this map come from the deposit. The sign is turned, so a deposit with
  // RECDESP 1 gives a movement with -1, and the reconciliation fields are reset because the copy
  // has not been matched to a bank statement.
  QMap<QString, db::BoundValue> bco{{QStringLiteral("NUBCO"), Int(novoBco)},
                                    {QStringLiteral("CODLANC"), Int(d.codLanc)},
                                    {QStringLiteral("DTLANC"), conv::DataHora(d.dataDevolucao)},
                                    {QStringLiteral("HISTORICO"), Txt(d.historico)},
                                    {QStringLiteral("CONCILIADO"), Txt(QStringLiteral("N"))},
                                    {QStringLiteral("RECDESP"), Int(-conv::Inteiro(mbc.first(), "RECDESP"))},
                                    {QStringLiteral("DTALTER"), conv::DataHora(agora)},
                                    {QStringLiteral("DTINCLUSAO"), conv::DataHora(agora)},
                                    {QStringLiteral("CODTIPOPER"), Int(d.topBaixa)},
                                    {QStringLiteral("DHTIPOPER"), conv::DataHora(dhTopBaixa)},
                                    {QStringLiteral("DHCONCILIACAO"), NuloData()},
                                    {QStringLiteral("CODCTABCOINT"), Int(d.codCtaBcoInt)},
                                    {QStringLiteral("CODUSU"), Int(dm.CodUsuLogado)}};
  // Without a returned value the copy keeps the deposit's amount for now. The last update before
  // the commit sets the final amount in either case.
  if (!d.valorDevolvido.Zero()) bco.insert(QStringLiteral("VLRLANC"), ValorDc(d.valorDevolvido));
  compensacao::CopiaLinha(dm.dba, QStringLiteral("TGFMBC"), QStringLiteral("NUBCO"), nuBco, bco);

  // Only a partner with BLOQUEAR 'N' is touched, and a reason already recorded is kept.
  if (d.bloquear)
    dm.dba.ExecSQL(QStringLiteral("UPDATE TGFPAR SET BLOQUEAR = 'S', MOTBLOQ = CASE WHEN MOTBLOQ IS NULL OR"
                                  " MOTBLOQ = '' THEN :MOTIVO ELSE MOTBLOQ END WHERE CODPARC = :CODPARC"
                                  " AND BLOQUEAR = 'N'"),
                   {{QStringLiteral("MOTIVO"), Txt(QStringLiteral("Devolução de Cheque"))},
                    {QStringLiteral("CODPARC"), Int(codParc)}});

  const int recDesp = static_cast<int>(conv::Inteiro(t, "RECDESP"));
  // The face value of both copies. It stays at the cheque's or the settled amount even when the
  // bank took more; the excess goes only into the reversal.
  const Decimal valorTitulo = chequeDifere ? vlrCheque : vlrBaixa;
  const db::BoundValue dtNeg =
      dtNegDevolucao ? conv::Dia(d.dataDevolucao) : db::BoundValue{t.value(QStringLiteral("DTNEG")), db::FieldType::Date};

  // The settled reversal of the title.
  const qint64 nuEstorno = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
  Decimal estornoBaixa = chequeDifere ? vlrCheque : vlrBaixa;
  QMap<QString, db::BoundValue> est;
  ZeraValoresAdicionais(est);
  // A larger returned value puts the difference into DESPCART and raises the settled amount. With
  // 500 settled and 520 returned, the reversal has VLRDESDOB 500, DESPCART 20 and VLRBAIXA 520,
  // while the new title is for 500. A value that is equal, lower or zero leaves the amounts as
  // they are.
  if (!d.valorDevolvido.Zero() && d.valorDevolvido > estornoBaixa) {
    est.insert(QStringLiteral("DESPCART"), ValorDc(d.valorDevolvido - valorTitulo));
    estornoBaixa = d.valorDevolvido;
  }
  est.insert(QStringLiteral("NUFIN"), Int(nuEstorno));
  // The opposite sign makes the reversal cancel the original: a receivable (1) is reversed by a
  // payable (-1).
  est.insert(QStringLiteral("RECDESP"), Int(-recDesp));
  // The company chosen for the write-off wins; with 0 the title's own company is used.
  est.insert(QStringLiteral("CODEMPBAIXA"), Int(d.codEmpBaixa != 0 ? d.codEmpBaixa : codEmp));
  est.insert(QStringLiteral("DHBAIXA"), conv::DataHora(d.dataDevolucao));
  est.insert(QStringLiteral("CODTIPOPERBAIXA"), Int(d.topBaixa));
  est.insert(QStringLiteral("DHTIPOPERBAIXA"), conv::DataHora(dhTopBaixa));
  est.insert(QStringLiteral("CODUSUBAIXA"), Int(dm.CodUsuLogado));
  est.insert(QStringLiteral("NUBCO"), Int(novoBco));
  est.insert(QStringLiteral("NUDEV"), Int(nuDev));
  est.insert(QStringLiteral("VLRDESDOB"), ValorDc(valorTitulo));
  est.insert(QStringLiteral("VLRBAIXA"), ValorDc(estornoBaixa));
  est.insert(QStringLiteral("HISTORICO"), Txt(d.historico));
  est.insert(QStringLiteral("CODTIPOPER"), Int(d.topNovo));
  est.insert(QStringLiteral("DHTIPOPER"), conv::DataHora(dhTopNovo));
  est.insert(QStringLiteral("ORIGEM"), Txt(QStringLiteral("F")));
  est.insert(QStringLiteral("CODNAT"), Int(d.codNat));
  est.insert(QStringLiteral("NURENEG"), NuloInt());
  // The reversal is detached from the note and, through NURENEG, from any renegotiation, so that
  // it does not count among their titles.
  est.insert(QStringLiteral("NUNOTA"), NuloInt());
  est.insert(QStringLiteral("CODTIPTIT"), Int(d.codTipTit));
  est.insert(QStringLiteral("DTNEG"), dtNeg);
  est.insert(QStringLiteral("DHMOV"), conv::DataHora(agora));
  est.insert(QStringLiteral("DTALTER"), conv::DataHora(agora));
  est.insert(QStringLiteral("CODUSU"), Int(dm.CodUsuLogado));
  // Both operation types are checked against the partner, company, seller and series before the
  // title is copied. This already runs inside the transaction, so a refusal also drops the mark on
  // the original and the bank movement.
  DmRestTOP().ValidaRestricoesTOPSemTPV(d.topNovo, codParc, codEmp, static_cast<int>(conv::Inteiro(t, "CODVEND")),
                                        dm.CodUsuLogado, t.value(QStringLiteral("SERIENOTA")).toString());
  DmRestTOP().ValidaRestricoesTOPSemTPV(d.topBaixa, codParc, codEmp, static_cast<int>(conv::Inteiro(t, "CODVEND")),
                                        dm.CodUsuLogado, t.value(QStringLiteral("SERIENOTA")).toString());
  compensacao::CopiaLinha(dm.dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), nuFin, est);
  // Kept for the end, where it becomes the amount of the bank movement, so that the movement and
  // the reversal's VLRBAIXA agree: 520 in the example above.
  const Decimal totalDevolucao = estornoBaixa;

  // The new open title the partner owes again.
  const qint64 nuNovo = dm.PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 0, 0);
  // RECDESP is not in this map, so the new title keeps the original's sign, and with it the
  // original's partner and company.
  QMap<QString, db::BoundValue> nov;
  ZeraValoresAdicionais(nov);
  nov.insert(QStringLiteral("NUFIN"), Int(nuNovo));
  nov.insert(QStringLiteral("HISTORICO"), Txt(d.historico));
  nov.insert(QStringLiteral("CODTIPOPER"), Int(d.topNovo));
  nov.insert(QStringLiteral("DHTIPOPER"), conv::DataHora(dhTopNovo));
  nov.insert(QStringLiteral("ORIGEM"), Txt(QStringLiteral("F")));
  nov.insert(QStringLiteral("VLRDESDOB"), ValorDc(valorTitulo));
  nov.insert(QStringLiteral("VLRBAIXA"), ValorDc({}));
  // The cheque number replaces the note number only when it is wholly numeric: "000123" gives 123,
  // while "12A" leaves NUMNOTA as copied from the original.
  if (d.passarNroChequeNroNota) {
    bool ok = false;
    const qint64 numero = t.value(QStringLiteral("NOSSONUM")).toString().trimmed().toLongLong(&ok);
    if (ok) nov.insert(QStringLiteral("NUMNOTA"), Int(numero));
  }
  nov.insert(QStringLiteral("CODNAT"), Int(d.codNat));
  nov.insert(QStringLiteral("CODTIPTIT"), Int(d.altTipTitRec ? d.codTipTit : tipTitOriginal));
  // The source row is a settled title already marked as returned, so these links must be emptied.
  // A NUDEV left in place would make a later return of the new title fail, since the update that
  // takes a title requires it to be null.
  for (const char* c : {"NURENEG", "NUNOTA", "CODEMPBAIXA", "CODUSUBAIXA", "NUBCO", "NUDEV"})
    nov.insert(QString::fromLatin1(c), NuloInt());
  // The null date is what makes the title open; a copied DHBAIXA would show it as written off.
  nov.insert(QStringLiteral("DHBAIXA"), NuloData());
  // An open title carries the neutral write-off operation type.
  nov.insert(QStringLiteral("CODTIPOPERBAIXA"), Int(0));
  nov.insert(QStringLiteral("DHTIPOPERBAIXA"), conv::DataHora(os::EncodeDate(1998, 1, 1)));
  nov.insert(QStringLiteral("DTNEG"), dtNeg);
  nov.insert(QStringLiteral("DHMOV"), conv::DataHora(agora));
  // Both due dates move together. Without a new date the copy keeps the original's, even if they
  // have already passed.
  if (d.novoVencimento != 0) {
    nov.insert(QStringLiteral("DTVENC"), conv::Dia(d.novoVencimento));
    nov.insert(QStringLiteral("DTVENCINIC"), conv::Dia(d.novoVencimento));
  }
  nov.insert(QStringLiteral("DTALTER"), conv::DataHora(agora));
  nov.insert(QStringLiteral("CODUSU"), Int(dm.CodUsuLogado));
  compensacao::CopiaLinha(dm.dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), nuFin, nov);

  // The paid commissions move to the two new titles.
  dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFCOM WHERE NUFINORIG = :NUFIN AND NUFIN < 0"),
                 {{QStringLiteral("NUFIN"), Int(nuFin)}});
  // Paid rows (NUFIN above 0) are added up by seller and TIPO, and the rows themselves stay as
  // they are. Payments of 30 and 20 to one seller give a row of -50 on the reversal and one of 50
  // on the new title, which together add nothing. Both are written with NUFIN 0, as not yet paid.
  for (const QVariantMap& g : conv::Linhas(dm.dba,
                                           QStringLiteral("SELECT CODVEND, TIPO, SUM(VLRCOM) AS VLRCOM FROM TGFCOM"
                                                          " WHERE NUFINORIG = :NUFIN AND NUFIN > 0"
                                                          " GROUP BY CODVEND, TIPO ORDER BY CODVEND, TIPO"),
                                           {{QStringLiteral("NUFIN"), Int(nuFin)}})) {
    const Decimal soma = QDc(g.value(QStringLiteral("VLRCOM")));
    for (const auto& [orig, valor] : {std::pair{nuEstorno, -soma}, std::pair{nuNovo, soma}})
      dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFCOM (NUFIN, NUFINORIG, NUNOTAORIG, CODVEND, TIPO, VLRCOM)"
                                    " VALUES (0, :ORIG, 0, :CODVEND, :TIPO, :VLRCOM)"),
                     {{QStringLiteral("ORIG"), Int(orig)},
                      {QStringLiteral("CODVEND"), Int(conv::Inteiro(g, "CODVEND"))},
                      {QStringLiteral("TIPO"), Txt(g.value(QStringLiteral("TIPO")).toString())},
                      {QStringLiteral("VLRCOM"), ValorDc(valor)}});
  }

  // CODTIPTIT records the title type from before the return, because the update of the original
  // may have replaced it. With the three title numbers, this row lets the return be traced from
  // its NUDEV.
  dm.dba.ExecSQL(QStringLiteral("INSERT INTO TGFMDC (NUDEV, NUFINORIG, NUFINDESP, NUFINREC, CODTIPTIT, ALINEACHEQDEV)"
                                " VALUES (:NUDEV, :NUFIN, :DESP, :REC, :CODTIPTIT, :ALINEA)"),
                 {{QStringLiteral("NUDEV"), Int(nuDev)},
                  {QStringLiteral("NUFIN"), Int(nuFin)},
                  {QStringLiteral("DESP"), Int(nuEstorno)},
                  {QStringLiteral("REC"), Int(nuNovo)},
                  {QStringLiteral("CODTIPTIT"), Int(tipTitOriginal)},
                  {QStringLiteral("ALINEA"), Int(d.alinea)}});
  // The withdrawal is what this return took out, not the whole deposit.
  dm.dba.ExecSQL(QStringLiteral("UPDATE TGFMBC SET VLRLANC = :V WHERE NUBCO = :NUBCO AND VLRLANC <> :V"),
                 {{QStringLiteral("V"), ValorDc(totalDevolucao)}, {QStringLiteral("NUBCO"), Int(novoBco)}});
  tr.Commit();
  return nuDev;
}

}  // namespace devolucaoCheque
