// Early settlement of a group of payables: the list of the group, the
// checks before a run, the fee receivables written off with their bank
// movements and their links to the paid titles, the group's removal.
#include "finance/settlement/antecipacaoBaixa.h"

#include "base/DmTSI.h"
#include "base/forms/tovr1DB.h"
#include "base/conversoes.h"
#include "base/servicos/dmTGF.h"
#include "finance/settlement/compensacao.h"
#include "finance/settlement/frmBaixaAutMotor.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"
#include "platform/ui/Dialogs.h"

#include <QHash>

namespace antecipacao {

// Text already as wide as asked, or wider, comes back whole, so an amount is never cut.
QString PreencheEsquerda(const QString& texto, int largura, QChar com) {
  return texto.size() >= largura ? texto : QString(largura - texto.size(), com) + texto;
}

// The widths complement the labels so that the three lines are 45 characters long and the amounts
// end in the same column: 6 + 39 for Valor and Total, 9 + 36 for Desconto. This holds as long as
// an amount fits its width.
QStringList LinhasValores(num::Decimal valor, num::Decimal desconto) {
  const auto f = [](num::Decimal v) { return os::FormatFloat(QStringLiteral("#,##0.00"), v.Valor()); };
  return {QStringLiteral("Valor ") + PreencheEsquerda(f(valor), 39, QLatin1Char('.')),
          QStringLiteral("Desconto ") + PreencheEsquerda(f(desconto), 36, QLatin1Char('.')),
          QStringLiteral("Total ") + PreencheEsquerda(f(valor - desconto), 39, QLatin1Char('.'))};
}

}  // namespace antecipacao

namespace baixaAut {

namespace {
using Binds = QList<QPair<QString, db::BoundValue>>;
// A null that still carries its column type, for binds where there is no value to infer the type
// from.
db::BoundValue Nulo(db::FieldType t) { return {QVariant(), t}; }
// Blank or non-numeric text becomes 0, the value PreparaBaixaAntecipacao takes as a preference not
// filled in.
int Numero(const QString& t) {
  bool ok = false;
  const int n = t.trimmed().toInt(&ok);
  return ok ? n : 0;
}
}  // namespace

// Reads the settings stored for the logged user under chave. Nothing is rejected here: missing
// numbers come back as 0, and PreparaBaixaAntecipacao decides which of them stop a run.
TBaixaAut::TPreferenciasAntecipacao TBaixaAut::CarregaPreferenciasAntecipacao(TDmTSI& dm, const QString& chave) {
  QStringList l;
  dm.CarregarConfiguracao(dm.CodUsuLogado, chave, l);
  auto v = [&](const char* nome) { return basesForm::Preferencia(l, QLatin1String(nome)); };
  TPreferenciasAntecipacao p;
  p.Top = Numero(v("Top"));
  p.TipTit = Numero(v("TipTit"));
  p.Natureza = Numero(v("Natureza"));
  p.CenCus = Numero(v("CenCus"));
  p.ContaBaixa = Numero(v("ContaBaixa"));
  p.TopBaixa = Numero(v("TopBaixa"));
  p.LancBaixa = Numero(v("LancBaixa"));
  // The bank movement's history holds 45 characters.
  p.HistBaixa = v("HistBaixa").left(45);
  p.Impressora = v("Impressora").trimmed();
  return p;
}

// A single written-off title still linked to the group blocks the whole group. EncerraAntecipacao
// deletes the links of the titles a run paid, which is what lets the remaining ones pass this
// check in a later run. Number 0 means no group is chosen and skips the check.
void TBaixaAut::VerificaAntecipacaoBaixada() {
  if (NuAntecipa == 0) return;
  if (dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFABF ABF, TGFFIN FIN WHERE ABF.NUANTECIPA = :N"
                                         " AND FIN.NUFIN = ABF.NUFIN AND FIN.DHBAIXA IS NOT NULL"),
                          {{QStringLiteral("N"), conv::Int(NuAntecipa)}})
          .toInt() > 0)
    throw Exception(QStringLiteral("A Antecipação de Baixa já possui algum título baixado. Não pode efetuar a baixa."));
}

void TBaixaAut::ValidaAntecipacao() {
  VerificaAntecipacaoBaixada();
  if (ParceiroAntecipa != 0 &&
      dm_.dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TGFPAR WHERE CODPARC = :P"), {{QStringLiteral("P"), conv::Int(ParceiroAntecipa)}})
              .toInt() == 0)
    throw Exception(MsgValorInexistente());
}

// Returns the statement line by line and appends the binds for the group or the partner. The
// parameters REC and DESP are named in the text but not bound here, so the caller has to supply
// them. Validation comes first, so a refused filter leaves binds and ModoAntecipacao unchanged.
QStringList TBaixaAut::MontaSelecaoAntecipacao(Binds& binds) {
  ValidaAntecipacao();
  QStringList sql{QStringLiteral("SELECT FIN.*, PAR.NOMEPARC, PAR.RAZAOSOCIAL, PAR.CODPARCMATRIZ"),
                  QStringLiteral(",PAR.TIPPESSOA, PAR.CGC_CPF, PAR.CEP"), QStringLiteral("FROM TGFABF ABF"),
                  QStringLiteral(", TGFFIN FIN"), QStringLiteral(", TGFPAR PAR"), QStringLiteral("WHERE")};
  if (NuAntecipa != 0) {
    // The group number wins over the partner filter. Clearing the partner matters later, because
    // PreparaBaixaAntecipacao refuses to run while one is set.
    ParceiroAntecipa = 0;
    sql << QStringLiteral("ABF.NUANTECIPA = :NUANTECIPA");
    binds.append({QStringLiteral("NUANTECIPA"), conv::Int(NuAntecipa)});
  } else {
    // By partner the listing can span several groups, so it serves for consultation; the run
    // itself works on one group number.
    sql << QStringLiteral("ABF.NUANTECIPA <> 0") << QStringLiteral("AND FIN.CODPARC = :PARCANTECIPA");
    binds.append({QStringLiteral("PARCANTECIPA"), conv::Int(ParceiroAntecipa)});
  }
  // Provisional titles, those already written off and those with a nonzero CODMOEDA are not listed
  // although they may belong to the group. The fee total and the final removal therefore go by the
  // titles listed or paid, not by the group.
  sql << QStringLiteral("AND FIN.NUFIN = ABF.NUFIN") << QStringLiteral("AND FIN.DHBAIXA IS NULL")
      << QStringLiteral("AND FIN.PROVISAO = 'N'") << QStringLiteral("AND (FIN.RECDESP = :REC OR FIN.RECDESP = :DESP)")
      << QStringLiteral("AND FIN.CODPARC = PAR.CODPARC ") << QStringLiteral("AND FIN.CODMOEDA = 0 ");
  // From here on VerificaParceiroUnico leaves the list alone.
  ModoAntecipacao = true;
  return sql;
}

// MIN over no rows gives null, so one query both tells whether the current title is in a group and
// yields the number for the message.
void TBaixaAut::VerificaTituloAntecipado() {
  const QVariant n = dm_.dba.SelectValue(QStringLiteral("SELECT MIN(NUANTECIPA) FROM TGFABF WHERE NUFIN = :NUFIN"),
                                         {{QStringLiteral("NUFIN"), conv::Int(conv::Inteiro(*queTGFFIN, "NUFIN"))}});
  if (!n.isNull())
    throw Exception(QStringLiteral("Esse título pertence a Antecipação de Baixa número ") + n.toString() +
                    QStringLiteral(", não pode ser baixado individualmente."));
}

// Only warns and sets VariosParceiros; it does not stop the write-off. The flag is cleared before
// the early return so that a previous list's result does not linger. Comparing with the first row
// is enough, since one different partner settles the question. The scan moves the dataset's cursor
// and leaves it on the first row.
void TBaixaAut::VerificaParceiroUnico() {
  VariosParceiros = false;
  if (!AntecipacaoDisponivel || ModoAntecipacao || !queTGFFIN->Active() || queTGFFIN->RecordCount() == 0) return;
  queTGFFIN->First();
  const qint64 primeiro = conv::Inteiro(*queTGFFIN, "CODPARC");
  for (; !queTGFFIN->Eof(); queTGFFIN->Next())
    if (conv::Inteiro(*queTGFFIN, "CODPARC") != primeiro) {
      ui::ShowMessage(QStringLiteral("Atenção! Existem parceiros diferentes entre os títulos.\n\rNão será possível imprimir o recibo."));
      VariosParceiros = true;
      break;
    }
  queTGFFIN->First();
}

// TGFTOP can hold several rows for one code, told apart by DHALTER, and the newest is taken.
// Titles and movements store the code together with this date, so both must come from the same
// lookup. On failure it raises and dh keeps its value.
void TBaixaAut::LocalizaTOPPreferencia(int top, TDateTime& dh) {
  const QVariant v = dm_.dba.SelectValue(
      QStringLiteral("SELECT T1.DHALTER FROM TGFTOP T1 WHERE T1.CODTIPOPER = :CODTIPOPER"
                     " AND T1.DHALTER = (SELECT MAX(T2.DHALTER) FROM TGFTOP T2 WHERE T2.CODTIPOPER = T1.CODTIPOPER)"),
      {{QStringLiteral("CODTIPOPER"), conv::Int(top)}});
  if (v.isNull())
    throw Exception(QStringLiteral("Preferências da antecipação de baixa. Não foi possível localizar a TOP %1.").arg(top));
  dh = os::FromQDateTime(v.toDateTime());
}

// Must run before the titles are paid: it loads the preferences and clears the totals that
// GeraReceitaAntecipacao uses and adds to. The refusals come first, so a rejected run keeps the
// previous totals and list of paid titles.
void TBaixaAut::PreparaBaixaAntecipacao() {
  if (ParceiroAntecipa != 0)
    throw Exception(QStringLiteral("Antecipação de Baixa não permite baixar quando o parceiro foi usado como filtro."));
  VerificaAntecipacaoBaixada();
  PrefAntecipacao = CarregaPreferenciasAntecipacao(dm_, QStringLiteral("FINUPANT"));
  const TPreferenciasAntecipacao& p = PrefAntecipacao;
  // The centre of result and the history text are not required; the centre goes into the
  // receivable as 0 when it is not set.
  if (p.Top == 0 || p.TipTit == 0 || p.Natureza == 0 || p.ContaBaixa == 0 || p.TopBaixa == 0 || p.LancBaixa == 0 ||
      p.Impressora.isEmpty())
    throw Exception(QStringLiteral("Verifique as Preferências da Antecipação de Baixa, algum campo está sem preenchimento."));
  // Zero makes the first fee of the run take a new settlement number, which the later fees then
  // share.
  NuAcerto = 0;
  TotalTaxa = TotalPago = Decimal();
  PagosAntecipacao.clear();
  // The fees of the titles this run pays: a title of the group that is not
  // listed (provisional, in a currency) is not paid and gives no fee.
  QHash<qint64, Decimal> taxas;
  for (const QVariantMap& r : conv::Linhas(dm_.dba, QStringLiteral("SELECT NUFIN, VLRTAXA FROM TGFABF WHERE NUANTECIPA = :N"),
                                           {{QStringLiteral("N"), conv::Int(NuAntecipa)}}))
    taxas[conv::Inteiro(r, "NUFIN")] += Decimal::De(conv::Numero(r, "VLRTAXA")).Arredonda(2);
  // A listed title without a row in the group adds zero. With fees of 5.00 and 7.50 on listed
  // titles and 2.00 on an unlisted one, TotalTaxa is 12.50. The cursor goes back to the first row
  // for whoever walks the list next.
  for (queTGFFIN->First(); !queTGFFIN->Eof(); queTGFFIN->Next())
    TotalTaxa += taxas.value(conv::Inteiro(*queTGFFIN, "NUFIN"));
  queTGFFIN->First();
}

QString MsgAntecipacaoSemSelecao() { return QStringLiteral("Antecipação de Baixa não permite selecionar títulos."); }

// Account, entry code and history come from the preferences, so PrepareBaixaAntecipacao must have
// loaded them. The lookup of the operation date comes first and raises before any movement is
// inserted.
void TBaixaAut::InsereMovimentoAntecipacao(qint64 nuBco, int top, Decimal valor, TDateTime agora, qint64 numDoc) {
  TDateTime dhTop = 0;
  LocalizaTOPPreferencia(top, dhTop);
  TMovimento m;
  m.nuBco = nuBco;
  m.codTipOper = top;
  m.dhTipOper = dhTop;
  m.dtLanc = agora;
  m.codLanc = PrefAntecipacao.LancBaixa;
  m.conta = PrefAntecipacao.ContaBaixa;
  m.historico = PrefAntecipacao.HistBaixa;
  m.recDesp = 1;
  m.numDoc = numDoc;
  m.valor = valor;
  InsereMovimento(m);
}

// Handles the fee of one paid title: counts the title, then creates a receivable for the fee that
// is already written off, ties it to a bank movement and links both titles under the run's
// settlement number. It reads VLRBAIXA back from the table, so the title's own write-off must be
// stored before the call.
void TBaixaAut::GeraReceitaAntecipacao(qint64 nuFin, qint64 nuBco) {
  const QList<QVariantMap> abf = conv::Linhas(
      dm_.dba, QStringLiteral("SELECT VLRTAXA FROM TGFABF WHERE NUANTECIPA = :N AND NUFIN = :NUFIN"),
      {{QStringLiteral("N"), conv::Int(NuAntecipa)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
  if (abf.isEmpty())
    throw Exception(QStringLiteral("O título de número único %1 não foi encontrado na Antecipação de Baixa para o lançamento da receita.")
                        .arg(nuFin));
  // Every paid title counts in the receipt, with a fee or without.
  PagosAntecipacao << nuFin;
  TotalPago += Decimal::De(dm_.dba.SelectValue(QStringLiteral("SELECT VLRBAIXA FROM TGFFIN WHERE NUFIN = :N"),
                                               {{QStringLiteral("N"), conv::Int(nuFin)}})
                               .toDouble());
  const Decimal taxa = Decimal::De(conv::Numero(abf[0], "VLRTAXA")).Arredonda(2);
  // A title without a fee is counted above but creates no receivable, movement or link.
  if (taxa.Zero()) return;
  // A result of -1 from PegaCodigo means no number was obtained, and raising here keeps it from
  // being stored as a key.
  auto novoCodigo = [&](const char* tabela, const char* campo) {
    const qint64 n = dm_.PegaCodigo(QLatin1String(tabela), QLatin1String(campo), 0, 0);
    if (n == -1) throw Exception(QStringLiteral("Não conseguimos um código novo para realizar a inclusão."));
    return n;
  };
  if (NuAcerto == 0) NuAcerto = novoCodigo("TGFFRE", "NUACERTO");
  const qint64 novo = novoCodigo("TGFFIN", "NUFIN");
  const TDateTime agora = dm_.DataHoraServidor();
  const TDateTime hoje = os::DateOf(agora);
  TDateTime dhTop = 0, dhTopBaixa = 0;
  // Both operation dates are resolved before the first insert below, so a missing operation raises
  // before a movement or receivable is written.
  LocalizaTOPPreferencia(PrefAntecipacao.Top, dhTop);
  LocalizaTOPPreferencia(PrefAntecipacao.TopBaixa, dhTopBaixa);
  // With no movement number given, the fee gets a movement of its own under the note number of the
  // paid title. With one given, the receivable just refers to it and no movement is inserted here.
  if (nuBco == 0) {
    nuBco = NovoNubco();
    const qint64 numNota = dm_.dba.SelectValue(QStringLiteral("SELECT NUMNOTA FROM TGFFIN WHERE NUFIN = :N"),
                                               {{QStringLiteral("N"), conv::Int(nuFin)}})
                               .toLongLong();
    InsereMovimentoAntecipacao(nuBco, PrefAntecipacao.TopBaixa, taxa, agora, numNota);
  }
  const db::BoundValue zero = conv::Num(0);
  // The new receivable starts as a copy of the paid title, and the columns listed replace the
  // copied values. A column left out keeps the paid title's value, so any new column that
  // describes a write-off or a bank document has to be added here. VLRDESDOB and VLRBAIXA both
  // hold the fee and DHBAIXA is today, which makes the receivable settled in full from the start.
  compensacao::CopiaLinha(
      dm_.dba, QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), nuFin,
      {{QStringLiteral("NUFIN"), conv::Int(novo)},
       {QStringLiteral("RECDESP"), conv::Int(1)},
       {QStringLiteral("DTNEG"), conv::Dia(hoje)},
       {QStringLiteral("DTVENC"), conv::Dia(hoje)},
       {QStringLiteral("DTVENCINIC"), conv::Dia(hoje)},
       {QStringLiteral("NUNOTA"), Nulo(db::FieldType::Integer)},
       {QStringLiteral("CODTIPOPER"), conv::Int(PrefAntecipacao.Top)},
       {QStringLiteral("DHTIPOPER"), conv::DataHora(dhTop)},
       {QStringLiteral("CODTIPTIT"), conv::Int(PrefAntecipacao.TipTit)},
       {QStringLiteral("CODNAT"), conv::Int(PrefAntecipacao.Natureza)},
       {QStringLiteral("CODCENCUS"), conv::Int(PrefAntecipacao.CenCus)},
       {QStringLiteral("VLRDESDOB"), conv::Num(taxa.Valor())},
       {QStringLiteral("VLRBAIXA"), conv::Num(taxa.Valor())},
       {QStringLiteral("CODTIPOPERBAIXA"), conv::Int(PrefAntecipacao.TopBaixa)},
       {QStringLiteral("DHTIPOPERBAIXA"), conv::DataHora(dhTopBaixa)},
       {QStringLiteral("DHBAIXA"), conv::DiaComoMomento(hoje)},
       {QStringLiteral("NUBCO"), conv::Int(nuBco)},
       {QStringLiteral("BASEICMS"), zero}, {QStringLiteral("ALIQICMS"), zero}, {QStringLiteral("VLRIRF"), zero},
       {QStringLiteral("VLRINSS"), zero}, {QStringLiteral("VLRISS"), zero}, {QStringLiteral("VLRVENDOR"), zero},
       {QStringLiteral("VLRMULTA"), zero}, {QStringLiteral("VLRJURO"), zero}, {QStringLiteral("VLRDESC"), zero},
       {QStringLiteral("CARTAODESC"), zero}, {QStringLiteral("DESPCART"), zero},
       {QStringLiteral("DTALTER"), conv::DataHora(agora)},
       // Not copied from the paid title: its write-off and its documents.
       {QStringLiteral("CODEMPBAIXA"), Nulo(db::FieldType::Integer)},
       {QStringLiteral("CODUSUBAIXA"), Nulo(db::FieldType::Integer)},
       {QStringLiteral("TIPMARCCHEQ"), Nulo(db::FieldType::String)},
       {QStringLiteral("NOSSONUM"), Nulo(db::FieldType::String)},
       {QStringLiteral("CODBARRA"), Nulo(db::FieldType::String)},
       {QStringLiteral("CODIGOBARRA"), Nulo(db::FieldType::String)},
       {QStringLiteral("LINHADIGITAVEL"), Nulo(db::FieldType::String)},
       {QStringLiteral("NUMREMESSA"), Nulo(db::FieldType::Integer)}});
  // The fee goes into the cash register's movements only while the user has one open.
  if (dm_.CaixaAberto != 0) dmTGF().RegistraMovimentoCaixa(novo, 1, nuBco, QStringLiteral("F"), taxa);
  // Two links share the settlement number: the paid title without an origin, and the receivable
  // with the paid title as its origin. For paid title 100 and receivable 205 the pairs are (100,
  // null) and (205, 100); origin 0 stands for null.
  for (const auto& [titulo, origem] : {std::pair<qint64, qint64>{nuFin, 0}, std::pair<qint64, qint64>{novo, nuFin}})
    dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFFRE (NUNOTA, NUACERTO, NUFIN, NUFINORIG, CODUSU, DHALTER, TIPACERTO)"
                                   " VALUES (0, :NUACERTO, :NUFIN, :NUFINORIG, :CODUSU, :DHALTER, 'N')"),
                    {{QStringLiteral("NUACERTO"), conv::Int(NuAcerto)},
                     {QStringLiteral("NUFIN"), conv::Int(titulo)},
                     {QStringLiteral("NUFINORIG"), origem ? conv::Int(origem) : Nulo(db::FieldType::Integer)},
                     {QStringLiteral("CODUSU"), conv::Int(dm_.CodUsuLogado)},
                     {QStringLiteral("DHALTER"), conv::DataHora(agora)}});
}

// Gathers the texts of the receipt and hands them to the finance module. Names come from the
// company, partner and user tables, and the date from the server rather than the workstation.
void TBaixaAut::AtribuiVariaveisRecibo(const TRecibo& r) {
  const QList<QVariantMap> emp = conv::Linhas(
      dm_.dba,
      QStringLiteral("SELECT E.RAZAOSOCIAL, E.NOMEFANTASIA, C.NOMECID, U.UF FROM TSIEMP E LEFT JOIN TSICID C ON C.CODCID = E.CODCID"
                     " LEFT JOIN TSIUFS U ON U.CODUF = C.UF WHERE E.CODEMP = :E"),
      {{QStringLiteral("E"), conv::Int(r.codEmp)}});
  // Gives an empty map when the company is not found, so its texts come out blank instead of
  // failing.
  const QVariantMap e = emp.value(0);
  const QString parceiro = dm_.dba.SelectValue(QStringLiteral("SELECT RAZAOSOCIAL FROM TGFPAR WHERE CODPARC = :P"),
                                               {{QStringLiteral("P"), conv::Int(r.codParc)}})
                               .toString();
  const QString usuario = dm_.dba.SelectValue(QStringLiteral("SELECT NOMEUSU FROM TSIUSU WHERE CODUSU = :U"),
                                              {{QStringLiteral("U"), conv::Int(dm_.CodUsuLogado)}})
                              .toString();
  const QDate hoje = os::ToQDate(dm_.DataHoraServidor());
  // Builds the place and date line. The day is padded to two digits, so 5 becomes 05, and the
  // month names are indexed from 0, hence month() - 1.
  const QString cidade = conv::Texto(e, "NOMECID") + QStringLiteral(" - ") + conv::Texto(e, "UF") + QStringLiteral(", ") +
                         QStringLiteral("%1").arg(hoje.day(), 2, 10, QLatin1Char('0')) + QStringLiteral(" de ") +
                         os::Regional().LongMonthNames.value(hoje.month() - 1) + QStringLiteral(" de ") +
                         QString::number(hoje.year());
  const QStringList linhas = antecipacao::LinhasValores(r.valor, r.desconto);
  dmTGF().AtribuiVariaveisRecibo(conv::Texto(e, "RAZAOSOCIAL"), QString::number(r.codParc) + QStringLiteral(" - ") + parceiro,
                                 usuario, cidade, linhas[0], linhas[1], linhas[2], r.tipo, conv::Texto(e, "NOMEFANTASIA"));
}

// Relies on PagosAntecipacao as GeraReceitaAntecipacao filled it, so it must run after the titles
// are paid and before another PreparaBaixaAntecipacao clears the list.
void TBaixaAut::EncerraAntecipacao() {
  // Only the rows of the titles paid leave the group: a title the run did
  // not pay stays in it, to be paid by a later run.
  for (const qint64 nuFin : PagosAntecipacao)
    dm_.dba.ExecSQL(QStringLiteral("DELETE FROM TGFABF WHERE NUANTECIPA = :NUANTECIPA AND NUFIN = :NUFIN"),
                    {{QStringLiteral("NUANTECIPA"), conv::Int(NuAntecipa)}, {QStringLiteral("NUFIN"), conv::Int(nuFin)}});
}

}  // namespace baixaAut
