/*
 * Measures what a partner owes or negotiates against its credit limits, with queries that the
 * constructor builds once and later checks reuse. The Validar functions at the end refuse partner
 * zero where their check runs and pass the call to one shared TdmLimCredito. A check resets its
 * results, finds the limit, binds and opens its query, and fills the message only when the amount
 * is above the limit. The queries and their SQL text are shared state, so the debt and group
 * checks must put their variable SQL line in place before they bind parameters.
 */
#include "platform/num/Decimal.h"
#include "pricing/dmLimCredito.h"

#include <QPointer>
#include <cmath>

#include "base/DmTSI.h"
#include "base/datas.h"
#include "base/rotinas.h"
#include "pricing/consultaComercial.h"
#include "pricing/dmMargem.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
namespace dmLimCredito {

// An SQL comment, so the statement stays valid with the marker left in it. It holds the place of
// the partner condition, which in queMensal_ has to come before GROUP BY and so cannot simply be
// added at the end.
const QString kMarcador = QStringLiteral("/* TROCAR NO FONTE */");

// The marker line, searched from the last line upwards.
int LinhaMarcador(const QStringList& sql) {
  for (int i = sql.size() - 1; i >= 0; --i)
    if (sql[i].contains(kMarcador)) return i;
  // TrocaParceiro uses the index without testing it, so a query handed to it must contain the
  // marker.
  return -1;
}

// The window of titles that every check without a month of its own uses.
TDateTime InicioJanelaPadrao() { return os::EncodeDate(2000, 1, 1); }
// The total and group queries have a fixed BETWEEN on DTNEG, so even a check without a month must
// bind two dates. Both ends are inclusive: a title negotiated after 1 December 2100 would not be
// counted.
TDateTime FimJanelaPadrao() { return os::EncodeDate(2100, 12, 1); }

// Year and month as one number that can be compared and taken apart again: 15 March 2024 gives
// 2024 * 100 + 3 = 202403, from which % 100 gives 3 and / 100 gives 2024.
int AnoMes(TDateTime d) {
  int a, m, dia;
  os::DecodeDate(d, a, m, dia);
  return a * 100 + m;
}

// The pointer is a QPointer because the module can be destroyed by its owner as well as by
// LiberaDmLimCredito; it turns null in both cases, and callers can test it instead of holding a
// dangling address.
QPointer<TdmLimCredito>& Compartilhado() {
  static QPointer<TdmLimCredito> instancia;
  return instancia;
}

void ParceiroZero(int codParc) {
  if (codParc == 0) throw Exception(QString::fromUtf8("Não existe Limite para o parceiro zero."));
}

}  // namespace dmLimCredito
}  // namespace

// The number is formatted without its sign and the minus is put before the currency symbol. With
// two currency decimals the mask is "#,##0.00", and -12345600 (scaled by 10,000) becomes "-R$
// 1.234,56" under Brazilian settings; with zero decimals the mask has no decimal point.
QString FormataMoeda(qint64 valor) {
  const os::FormatSettings& r = os::Regional();
  QString mascara = QStringLiteral("#,##0");
  if (r.CurrencyDecimals > 0) mascara += QLatin1Char('.') + QString(r.CurrencyDecimals, QLatin1Char('0'));
  const QString numero = os::FormatFloat(mascara, std::fabs(num::DeMoeda(valor)));
  return (valor < 0 ? QStringLiteral("-") : QString()) + r.CurrencyString + QLatin1Char(' ') + numero;
}

TdmLimCredito::TdmLimCredito(TDmTSI& dm, QObject* dono) : QObject(dono), dm_(dm) {
  setObjectName(QStringLiteral("dmLimCredito"));
  // Loaded before LimCredMatriz is assigned below, so that the value read here is the one that
  // remains.
  CarregarParamComerciais();
  // The head-office rule is read again here into the commercial parameters.
  limCredMatriz_ = dm.ParamLogico(QStringLiteral("LIMCREDMATRIZ")) == QLatin1String("S");
  ParamComerciais.LimCredMatriz = limCredMatriz_;
  // These two and the head-office rule are kept for the life of the module: a changed parameter
  // counts only once the module is created again. ValLimCred, in contrast, is read from
  // ParamComerciais at each check.
  qtdMesMedNegoc_ = static_cast<int>(dm.ParamInteiro(QStringLiteral("QTDMESMEDNEGOC")));
  perAumMedNegoc_ = dm.ParamDecimal(QStringLiteral("PERAUMMEDNEGOC"));

  queLimite_ = NovaConsultaComercial(this, dm, "queLimite",
                                     {QStringLiteral("SELECT CODPARC, CODPARCMATRIZ, LIMCRED, LIMCREDMENSAL"),
                                      QStringLiteral("FROM TGFPAR"), QStringLiteral("WHERE CODPARC = :CODPARC")});

  // Open receivables: not settled, or settled after the reference date;
  // provisional titles only while open; the note under test left out; notes
  // of a credit-card negotiation (SUBTIPOVENDA 7) left out.
  queDebito_ = NovaConsultaComercial(
      this, dm, "queDebito",
      {QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB), 0) AS VLRDESDOB"), QStringLiteral("FROM TGFFIN FIN"),
       QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA"),
       QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"),
       QStringLiteral("WHERE FIN.RECDESP = 1"), QStringLiteral("AND (FIN.DHBAIXA IS NULL OR FIN.DHBAIXA > :DTBAIXA)"),
       QStringLiteral("AND (FIN.PROVISAO = 'N' OR FIN.DHBAIXA IS NULL)"),
       QStringLiteral("AND (FIN.NUNOTA IS NULL OR FIN.NUNOTA <> :NUNOTA)"),
       QStringLiteral("AND FIN.PROVISAO <> :PROVISAO"), QStringLiteral("AND FIN.DTNEG BETWEEN :DTINI AND :DTFIM"),
       QStringLiteral("AND COALESCE(TPV.SUBTIPOVENDA, 0) <> 7"), dmLimCredito::kMarcador});
  // The index is found once and stays valid because TrocaParceiro replaces the line in place and
  // never changes the number of lines. Code that inserts or removes lines in this query must find
  // it again.
  marcaDebito_ = dmLimCredito::LinhaMarcador(queDebito_->SQL);

  // The same titles, the note's own included whatever their RECDESP, per due
  // date in ascending order.
  queMensal_ = NovaConsultaComercial(
      this, dm, "queMensal",
      {QStringLiteral("SELECT FIN.DTVENC, SUM(FIN.VLRDESDOB) AS VLRDESDOB"), QStringLiteral("FROM TGFFIN FIN"),
       QStringLiteral("LEFT JOIN TGFCAB CAB ON CAB.NUNOTA = FIN.NUNOTA"),
       QStringLiteral("LEFT JOIN TGFTPV TPV ON TPV.CODTIPVENDA = CAB.CODTIPVENDA AND TPV.DHALTER = CAB.DHTIPVENDA"),
       QStringLiteral("WHERE (FIN.RECDESP = 1 OR FIN.NUNOTA = :NUNOTA)"),
       QStringLiteral("AND (FIN.DHBAIXA IS NULL OR FIN.DHBAIXA > :DTBAIXA)"),
       QStringLiteral("AND (FIN.PROVISAO = 'N' OR FIN.DHBAIXA IS NULL)"),
       QStringLiteral("AND COALESCE(TPV.SUBTIPOVENDA, 0) <> 7"), dmLimCredito::kMarcador, QStringLiteral("GROUP BY FIN.DTVENC"),
       QStringLiteral("ORDER BY FIN.DTVENC")});
  marcaMensal_ = dmLimCredito::LinhaMarcador(queMensal_->SQL);

  // Negotiation totals: the given note, confirmed pending orders, confirmed
  // sales and confirmed sales returns, the returns with the return sign.
  queNegociado_ = NovaConsultaComercial(
      this, dm, "queNegociado",
      {QStringLiteral("SELECT TGFCAB.DTNEG, SUM(VLRNOTA) AS VLRNOTA"), QStringLiteral("FROM TGFCAB"),
       QStringLiteral("WHERE TGFCAB.CODPARC = :CODPARC"), QStringLiteral("AND TGFCAB.DTNEG BETWEEN :DATINI AND :DATFIM"),
       QStringLiteral("AND (TGFCAB.NUNOTA = :NUNOTA"),
       QStringLiteral("  OR (TGFCAB.TIPMOV = 'P' AND TGFCAB.STATUSNOTA = 'L' AND TGFCAB.PENDENTE = 'S')"),
       QStringLiteral("  OR (TGFCAB.TIPMOV = 'V' AND TGFCAB.STATUSNOTA = 'L')"),
       QStringLiteral("  OR (TGFCAB.TIPMOV = 'D' AND TGFCAB.STATUSNOTA = 'L'))"),
       QStringLiteral("GROUP BY TGFCAB.DTNEG"), QStringLiteral("ORDER BY TGFCAB.DTNEG")});
  // The replacement depends on the exact text "SUM(VLRNOTA)" in the first SQL line. If that line
  // is reworded, replace finds nothing and raises no error, and returns would be added to the
  // totals instead of taken off.
  queNegociado_->SQL[0].replace(QStringLiteral("SUM(VLRNOTA)"),
                                QStringLiteral("SUM(VLRNOTA ") + SqlSinalDevolucao(TBancoMargem::Nossos) +
                                    QLatin1Char(')'));

  // A note's titles (RECDESP not -1) per credit group in which the partner
  // has a limit.
  queGrupoNota_ = NovaConsultaComercial(
      this, dm, "queGrupoNota",
      {QStringLiteral("SELECT TIT.GRUPOLIMCRED, LCP.LIMCRED,"),
       QStringLiteral("SUM(FIN.VLRDESDOB + COALESCE(FIN.VLRVENDOR, 0)) AS VALOR"), QStringLiteral("FROM TGFFIN FIN"),
       QStringLiteral("JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT"),
       QStringLiteral("JOIN TGFLCP LCP ON LCP.GRUPOLIMCRED = TIT.GRUPOLIMCRED AND LCP.CODPARC = :CODPARC"),
       QStringLiteral("WHERE FIN.NUNOTA = :NUNOTA"), QStringLiteral("AND FIN.RECDESP <> -1"),
       QStringLiteral("GROUP BY TIT.GRUPOLIMCRED, LCP.LIMCRED"), QStringLiteral("ORDER BY TIT.GRUPOLIMCRED")});
  // The credit group of a title type when the partner has a limit in it.
  queGrupoTitulo_ = NovaConsultaComercial(
      this, dm, "queGrupoTitulo",
      {QStringLiteral("SELECT TIT.GRUPOLIMCRED, LCP.LIMCRED"), QStringLiteral("FROM TGFTIT TIT"),
       QStringLiteral("JOIN TGFLCP LCP ON LCP.GRUPOLIMCRED = TIT.GRUPOLIMCRED AND LCP.CODPARC = :CODPARC"),
       QStringLiteral("WHERE TIT.CODTIPTIT = :CODTIPTIT"), QStringLiteral("ORDER BY TIT.GRUPOLIMCRED")});
  // The open amount of the partner and of its branches in a group.
  queGrupoAberto_ = NovaConsultaComercial(
      this, dm, "queGrupoAberto",
      {QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB + COALESCE(FIN.VLRVENDOR, 0)), 0) AS VALOR"),
       QStringLiteral("FROM TGFFIN FIN"), QStringLiteral("JOIN TGFTIT TIT ON TIT.CODTIPTIT = FIN.CODTIPTIT"),
       QStringLiteral("WHERE FIN.RECDESP = 1"), QStringLiteral("AND (FIN.DHBAIXA IS NULL OR FIN.DHBAIXA > :DTBAIXA)"),
       QStringLiteral("AND (FIN.PROVISAO = 'N' OR FIN.DHBAIXA IS NULL)"),
       QStringLiteral("AND FIN.PROVISAO IN ('N', :PROVISAO)"),
       QStringLiteral("AND FIN.DTNEG BETWEEN :DTINI AND :DTFIM"), QStringLiteral("AND TIT.GRUPOLIMCRED = :GRUPO"),
       QStringLiteral("AND FIN.CODPARC IN (SELECT CODPARC FROM TGFPAR WHERE CODPARCMATRIZ = :CODPARC OR CODPARC = :CODPARC)"),
       QStringLiteral("/*ORIGEM*/")});
}

TdmLimCredito::~TdmLimCredito() = default;

// Replaces the whole line instead of adding to it, so repeated calls can switch between the two
// conditions. It must run before CODPARC is bound, because the debt queries contain that parameter
// only in this line.
void TdmLimCredito::TrocaParceiro(db::Query& q, int linhaMarcador, bool matriz) {
  q.Close();
  q.SQL[linhaMarcador] =
      matriz ? QStringLiteral("AND FIN.CODPARC IN (SELECT DISTINCT CODPARC FROM TGFPAR WHERE CODPARCMATRIZ = :CODPARC "
                              "OR CODPARC = :CODPARC) ") + dmLimCredito::kMarcador
             : QStringLiteral("AND FIN.CODPARC = :CODPARC ") + dmLimCredito::kMarcador;
}

// codParc is changed in place so that the caller goes on to sum the debt of the same partner whose
// limit was read. Only one step is taken: a head office that has a head office of its own is not
// followed further.
qint64 TdmLimCredito::LimiteParceiro(int& codParc, const QString& coluna) {
  // The column is read from the query's own fields (LIMCRED, LIMCREDMENSAL),
  // never put into the SQL text.
  queLimite_->Close();
  queLimite_->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  queLimite_->Open();
  if (queLimite_->Eof()) return 0;
  if (limCredMatriz_) {
    const qint64 matriz = queLimite_->FieldByName(QStringLiteral("CODPARCMATRIZ")).AsInteger();
    // A partner that is its own head office needs no second read, and 0 stands for no head office.
    if (matriz != 0 && matriz != codParc) {
      codParc = static_cast<int>(matriz);
      queLimite_->Close();
      queLimite_->ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
      queLimite_->Open();
      // codParc already holds the head office here, although the limit is answered as 0.
      if (queLimite_->Eof()) return 0;
    }
  }
  return num::ParaMoeda(queLimite_->FieldByName(coluna).AsFloat());
}

void TdmLimCredito::LimiteCred(int codParc, qint64 nuNota, TDateTime dtNeg, qint64 valor, qint64& limite,
                               qint64& debito, QString& mensagem) {
  debito = 0;
  mensagem.clear();
  limite = LimiteParceiro(codParc, QStringLiteral("LIMCRED"));
  // A limit of zero means that the partner is not checked: debito stays 0 and the message empty,
  // however much is owed.
  if (limite == 0) return;

  // Mode 2 counts only titles negotiated in the month of dtNeg, and mode 4 adds the provisional
  // ones; other modes take the full window without provisional titles.
  const int modo = ParamComerciais.ValLimCred;
  TrocaParceiro(*queDebito_, marcaDebito_, limCredMatriz_);
  db::Query& q = *queDebito_;
  q.ParamByName(QStringLiteral("DTBAIXA")).SetAsDateTime(dm_.DataServidor());
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  // "*" lets every title through; "S" leaves the provisional ones out.
  q.ParamByName(QStringLiteral("PROVISAO")).SetAsString(modo == 4 ? QStringLiteral("*") : QStringLiteral("S"));
  if (modo == 2) {
    q.ParamByName(QStringLiteral("DTINI")).SetAsDate(PrimeiroDiaMes(dtNeg));
    q.ParamByName(QStringLiteral("DTFIM")).SetAsDate(UltimoDiaMes(dtNeg));
  } else {
    q.ParamByName(QStringLiteral("DTINI")).SetAsDate(dmLimCredito::InicioJanelaPadrao());
    q.ParamByName(QStringLiteral("DTFIM")).SetAsDate(dmLimCredito::FimJanelaPadrao());
  }
  q.Open();
  // The sum has no GROUP BY, so there is a row to read even when no title matches. The result is
  // answered within the limit too: a note of 300.00 with 800.00 open gives 1,100.00, which raises
  // the message for a limit of 1,000.00 but not for one of 1,100.00.
  debito = valor + num::ParaMoeda(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
  q.Close();
  if (limite < debito)
    mensagem = QString::fromUtf8("Limite Crédito: %1. \rFinanceiro pendente mais esta nota: %2.")
                   .arg(FormataMoeda(limite), FormataMoeda(debito));
}

// ValLimCred plays no part in this check: open provisional titles count in any mode, and there is
// no window on DTNEG. The note needs no value argument because its own titles come from the query.
void TdmLimCredito::LimiteCredMensal(qint64 nuNota, int codParc, qint64& limite, qint64& debito,
                                     QString& mensagem) {
  debito = 0;
  mensagem.clear();
  limite = LimiteParceiro(codParc, QStringLiteral("LIMCREDMENSAL"));
  if (limite == 0) return;

  TrocaParceiro(*queMensal_, marcaMensal_, limCredMatriz_);
  db::Query& q = *queMensal_;
  q.ParamByName(QStringLiteral("DTBAIXA")).SetAsDateTime(dm_.DataServidor());
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.Open();
  qint64 soma = 0, primeiro = 0;
  bool temPrimeiro = false;
  while (!q.Eof()) {
    // Taken before Next, which moves the query away from the row being added.
    const int mes = dmLimCredito::AnoMes(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime());
    soma += num::ParaMoeda(q.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat());
    q.Next();
    // Looks at the next row to see whether the month is complete, which relies on the query's
    // order by DTVENC. With a limit of 1,000.00 and rows of 400.00 on 5 March and 700.00 on 20
    // March, the first row only accumulates; the second closes March at 1,100.00 and raises the
    // message.
    const bool fimDoMes = q.Eof() || dmLimCredito::AnoMes(q.FieldByName(QStringLiteral("DTVENC")).AsDateTime()) != mes;
    if (!fimDoMes) continue;
    if (limite < soma) {
      mensagem = QString::fromUtf8("Limite Crédito Mensal: %1. \rMes/Ano: %2/%3\rFinanceiro pendente: %4.")
                     .arg(FormataMoeda(limite))
                     .arg(mes % 100)
                     .arg(mes / 100)
                     .arg(FormataMoeda(soma));
      // The check stops at the earliest month above the limit; later months are not examined or
      // reported.
      debito = soma;
      q.Close();
      return;
    }
    // When no month is above the limit, debito answers the first month whose sum is not zero, not
    // the total of the months.
    if (!temPrimeiro && soma != 0) {
      primeiro = soma;
      temPrimeiro = true;
    }
    soma = 0;
  }
  q.Close();
  debito = primeiro;
}

// Adjacent dates of one month are merged, which needs the ascending order of the query. A month
// without notes gets no entry, so the list can be shorter than the window. The result is a list of
// its own, so the same query can be reopened for another window.
QList<QPair<int, qint64>> TdmLimCredito::TotaisMensais(int codParc, qint64 nuNota, TDateTime ini, TDateTime fim) {
  db::Query& q = *queNegociado_;
  q.Close();
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.ParamByName(QStringLiteral("DATINI")).SetAsDate(ini);
  q.ParamByName(QStringLiteral("DATFIM")).SetAsDate(fim);
  q.Open();
  QList<QPair<int, qint64>> meses;
  for (; !q.Eof(); q.Next()) {
    const int mes = dmLimCredito::AnoMes(q.FieldByName(QStringLiteral("DTNEG")).AsDateTime());
    const qint64 v = num::ParaMoeda(q.FieldByName(QStringLiteral("VLRNOTA")).AsFloat());
    if (!meses.isEmpty() && meses.last().first == mes)
      meses.last().second += v;
    else
      meses.append({mes, v});
  }
  q.Close();
  return meses;
}

// Uses the partner as given, without moving to the head office, and compares negotiated note
// values instead of open titles.
void TdmLimCredito::LimiteCredPorMedia(qint64 nuNota, int codParc, qint64& limite, qint64& total,
                                       QString& mensagem) {
  limite = 0;
  total = 0;
  mensagem.clear();
  if (qtdMesMedNegoc_ <= 0) return;

  const TDateTime hoje = dm_.DataServidor();
  const TDateTime inicioMes = PrimeiroDiaMes(hoje);
  for (const auto& m : TotaisMensais(codParc, nuNota, inicioMes, UltimoDiaMes(hoje))) total += m.second;

  // The past window leaves the given note out (no note has number -1).
  qint64 soma = 0;
  // Counts only months with a positive total. A month where returns outweigh sales lowers soma but
  // does not enlarge the divisor.
  int meses = 0;
  for (const auto& m : TotaisMensais(codParc, -1, DecMes(inicioMes, qtdMesMedNegoc_), inicioMes - 1)) {
    soma += m.second;
    if (m.second > 0) ++meses;
  }
  // Months of 2,000.00, -500.00 and 1,000.00 give a sum of 2,500.00 over 2 positive months, an
  // average of 1,250.00; with perAumMedNegoc_ at 10 the limit is 1,375.00. Without a positive sum
  // the limit stays 0, and here zero does not skip the check: a positive total in the current
  // month raises the message.
  if (soma > 0 && meses > 0)
    limite = num::ParaMoeda(num::DecimalDeMoeda(soma)
                                .Dividido(num::Decimal::Inteiro(meses))
                                .Vezes(num::Decimal::Inteiro(1) + num::Dec(perAumMedNegoc_).Dividido(num::Decimal::Inteiro(100)))
                                .Arredonda(2));
  if (limite < total)
    mensagem = QString::fromUtf8("Limite Crédito pela Média de Negociações: %1. \rTotal do mes mais esta nota: %2.")
                   .arg(FormataMoeda(limite), FormataMoeda(total));
}

// Serves both group checks. With origem "NUNOTA", chave is the note and the amounts come from its
// titles; otherwise chave is the title's NUFIN, and valorTitulo and codTipTit describe it. The
// pointer valor may be null when the caller does not want the compared amount.
void TdmLimCredito::GruposLimite(const QString& origem, qint64 chave, int codParc, TDateTime dtNeg,
                                 qint64 valorTitulo, int codTipTit, qint64& limite, qint64* valor,
                                 QString& mensagem) {
  limite = 0;
  if (valor) *valor = 0;
  mensagem.clear();
  if (limCredMatriz_) {
    const QVariant matriz = dm_.dba.SelectValue(QStringLiteral("SELECT CODPARCMATRIZ FROM TGFPAR WHERE CODPARC = :C"),
                                                {{QStringLiteral("C"), {codParc, db::FieldType::Integer}}});
    if (!matriz.isNull() && matriz.toInt() != 0) codParc = matriz.toInt();
  }

  // The groups: of the note's titles, or of the title's type.
  struct Grupo {
    int grupo;
    // The group's limit, and the amount that the note or title under test adds to the group.
    qint64 limite, valor;
  };
  QList<Grupo> grupos;
  const bool porNota = origem == QLatin1String("NUNOTA");
  db::Query& g = porNota ? *queGrupoNota_ : *queGrupoTitulo_;
  g.Close();
  g.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  if (porNota)
    g.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(chave);
  else
    g.ParamByName(QStringLiteral("CODTIPTIT")).SetAsInteger(codTipTit);
  g.Open();
  for (; !g.Eof(); g.Next())
    grupos.append({static_cast<int>(g.FieldByName(QStringLiteral("GRUPOLIMCRED")).AsInteger()),
                   num::ParaMoeda(g.FieldByName(QStringLiteral("LIMCRED")).AsFloat()),
                   porNota ? num::ParaMoeda(g.FieldByName(QStringLiteral("VALOR")).AsFloat()) : valorTitulo});
  g.Close();
  // No title type involved belongs to a group in which the partner has a limit, so there is
  // nothing to compare and the results stay at zero.
  if (grupos.isEmpty()) return;

  const int modo = ParamComerciais.ValLimCred;
  db::Query& a = *queGrupoAberto_;
  a.Close();
  // The note's own titles, or the given title, are not part of the open
  // amount; the title check counts only titles never settled and their value.
  const int linhaOrigem = a.SQL.size() - 1;
  // Both lines are set in each branch because the query still holds the text of the previous call,
  // which may have been of the other kind. The parameter CHAVE exists only in the last line, so
  // this comes before the binding.
  if (porNota) {
    a.SQL[0] = QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB + COALESCE(FIN.VLRVENDOR, 0)), 0) AS VALOR");
    a.SQL[linhaOrigem] = QStringLiteral("AND (FIN.NUNOTA IS NULL OR FIN.NUNOTA <> :CHAVE) /*ORIGEM*/");
  } else {
    a.SQL[0] = QStringLiteral("SELECT COALESCE(SUM(FIN.VLRDESDOB), 0) AS VALOR");
    a.SQL[linhaOrigem] = QStringLiteral("AND FIN.NUFIN <> :CHAVE AND FIN.DHBAIXA IS NULL /*ORIGEM*/");
  }
  a.ParamByName(QStringLiteral("DTBAIXA")).SetAsDateTime(dm_.DataServidor());
  // "S" works the other way round from LimiteCred: there it excludes provisional titles, here it
  // joins 'N' in the IN list and admits them. Modes 2 and 4 therefore count open provisional
  // titles, and in other modes the list holds just 'N'.
  a.ParamByName(QStringLiteral("PROVISAO"))
      .SetAsString(modo == 2 || modo == 4 ? QStringLiteral("S") : QStringLiteral("N"));
  if (modo == 2) {
    a.ParamByName(QStringLiteral("DTINI")).SetAsDate(PrimeiroDiaMes(dtNeg));
    a.ParamByName(QStringLiteral("DTFIM")).SetAsDate(UltimoDiaMes(dtNeg));
  } else {
    a.ParamByName(QStringLiteral("DTINI")).SetAsDate(dmLimCredito::InicioJanelaPadrao());
    a.ParamByName(QStringLiteral("DTFIM")).SetAsDate(dmLimCredito::FimJanelaPadrao());
  }
  a.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  a.ParamByName(QStringLiteral("CHAVE")).SetAsInteger(chave);

  // Only GRUPO changes between the rounds; the other parameters keep the values bound above.
  for (const Grupo& gr : grupos) {
    a.Close();
    a.ParamByName(QStringLiteral("GRUPO")).SetAsInteger(gr.grupo);
    a.Open();
    const qint64 aberto = num::ParaMoeda(a.FieldByName(QStringLiteral("VALOR")).AsFloat());
    a.Close();
    // With 900.00 open, 250.00 from the note and a limit of 1,000.00 the excess is 150.00, and the
    // message shows the total as 150.00 + 1,000.00 = 1,150.00. An amount equal to the limit
    // passes. A group limit of zero is compared like the others, so a positive amount exceeds it.
    const qint64 excesso = aberto + gr.valor - gr.limite;
    if (excesso <= 0) continue;
    // limite and valor add up only the groups that were exceeded, so both stay 0 when the groups
    // are within their limits.
    limite += gr.limite;
    if (valor) *valor += aberto + gr.valor;
    if (!mensagem.isEmpty()) mensagem += QLatin1Char(' ');
    mensagem += QStringLiteral("Grupo: ") + QString::number(gr.grupo) + QStringLiteral(" Lim.: ") +
                os::FormatFloat(QStringLiteral("#,##0.00"), num::DeMoeda(gr.limite)) + QStringLiteral(" Total: ") +
                os::FormatFloat(QStringLiteral("#,##0.00"), num::DeMoeda(excesso + gr.limite));
  }
}

void TdmLimCredito::ValidarGrupoLimCred(qint64 nuNota, int codParc, TDateTime dtNeg, qint64& limite,
                                        qint64& valor, QString& mensagem) {
  // The two zeros stand for the title value and title type, which are not used for a note.
  GruposLimite(QStringLiteral("NUNOTA"), nuNota, codParc, dtNeg, 0, 0, limite, &valor, mensagem);
}

void TdmLimCredito::ValidarGrupoLimCredTitulo(qint64 nuFin, int codParc, qint64 valorTitulo, TDateTime dtNeg,
                                              int codTipTit, qint64& limite, QString& mensagem) {
  // The caller gets no compared amount from this check, hence the null pointer; the total still
  // appears in the message.
  GruposLimite(QStringLiteral("NUFIN"), nuFin, codParc, dtNeg, valorTitulo, codTipTit, limite, nullptr, mensagem);
}

TdmLimCredito& DmLimCredito() {
  QPointer<TdmLimCredito>& i = dmLimCredito::Compartilhado();
  // Created again whenever the pointer is null, with the parameters read anew. A reference from an
  // earlier call must not be kept past LiberaDmLimCredito or the end of the central data module.
  if (!i) i = new TdmLimCredito(DmTSI(), &DmTSI());
  return *i;
}

// Destroying the object clears the shared pointer, so a second call deletes null and does nothing,
// and the next use creates a new module.
void LiberaDmLimCredito() { delete dmLimCredito::Compartilhado().data(); }

void ValidarLimiteCred(int codParc, qint64 nuNota, TDateTime dtNeg, qint64 valor, qint64& limite, qint64& debito,
                       QString& mensagem) {
  // Throws before the results are touched, so on partner zero the caller's variables keep their
  // old contents.
  dmLimCredito::ParceiroZero(codParc);
  DmLimCredito().LimiteCred(codParc, nuNota, dtNeg, valor, limite, debito, mensagem);
}

void ValidarLimiteCredMensal(qint64 nuNota, int codParc, qint64& limite, qint64& debito, QString& mensagem) {
  dmLimCredito::ParceiroZero(codParc);
  DmLimCredito().LimiteCredMensal(nuNota, codParc, limite, debito, mensagem);
}

void ValidarLimiteCredPorMedia(qint64 nuNota, int codParc, qint64& limite, qint64& total, QString& mensagem) {
  limite = 0;
  total = 0;
  mensagem.clear();
  // Tested before the partner, so with the average check turned off partner zero raises no
  // exception and gets cleared results.
  if (DmLimCredito().QtdMesMedNegoc() <= 0) return;
  dmLimCredito::ParceiroZero(codParc);
  DmLimCredito().LimiteCredPorMedia(nuNota, codParc, limite, total, mensagem);
}
