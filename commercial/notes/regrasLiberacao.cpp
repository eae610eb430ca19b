// The release checks of a sale (see regrasLiberacao.h).
#include "commercial/notes/regrasLiberacao.h"

#include <cstdlib>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "pricing/frmAvaliador.h"
#include "platform/Exception.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"

namespace regrasLiberacao {
namespace {

// Gate of the sale checks. For other letters the profit, margin, overdue and credit limit checks
// withdraw their event, while ValidaDescontoNota and ValidaPrazos return and leave the requests as
// they are.
bool RglVenda(QChar l) { return l == QLatin1Char('L') || l == QLatin1Char('P') || l == QLatin1Char('V'); }

// The note's number, 0 before it has one.
qint64 RglNuNota(const TNotaVista& n) { return n.NuNota() > 0 ? n.NuNota() : 0; }

// The checks call this where a rule does not apply, is met or only warns, so an earlier request
// for the event does not linger. A caller without Remove simply gets no withdrawal.
void RglRetira(const TLiberacoes& lib, int evento) {
  if (lib.Remove) lib.Remove(evento);
}

// Asks the release of the value against the limit (negative: a least
// value); answers whether a release moved the limit.
bool RglPede(const TLiberacoes& lib, qint64 nuNota, int evento, const QString& texto, const num::Decimal& base,
             const num::Decimal& atual, num::Decimal& limite) {
  // Without SolicitaAte the answer is false and limite keeps the value it came with, so the
  // calling check compares against the unreleased limit and words its refusal accordingly.
  return lib.SolicitaAte && lib.SolicitaAte(nuNota, evento, texto, base, atual, limite);
}

// With no Aviso the notice is dropped and the check goes on as if it had been given.
void RglAvisa(const TCabecalhoLiberacao& c, const QString& texto) {
  if (c.Aviso) c.Aviso(texto);
}

// The caller's reader wins over the company's parameter. From the latter only the exact text "S"
// counts as true.
bool RglParamLogico(TDmTSI& dm, const TCabecalhoLiberacao& c, const char* chave) {
  const QString k = QLatin1String(chave);
  return c.ParamLogico ? c.ParamLogico(k) : dm.ParamLogico(k) == QLatin1String("S");
}

qint64 RglParamInteiro(TDmTSI& dm, const TCabecalhoLiberacao& c, const char* chave) {
  const QString k = QLatin1String(chave);
  return c.ParamInteiro ? c.ParamInteiro(k) : dm.ParamInteiro(k);
}

// Without the callback the text is empty, which is not "C": the note is then treated as one for a
// partner that is not a consumer.
QString RglClassificacaoICMS(const TCabecalhoLiberacao& c) {
  return c.ClassificacaoICMS ? c.ClassificacaoICMS() : QString();
}

// A null column becomes empty text, so a missing type, column or version fails the comparisons
// with "S" or a sub-type instead of raising an error.
QString RglTipoNegociacaoTexto(TDmTSI& dm, const TNotaVista& n, const char* coluna) {
  return CampoTipoNegociacao(dm, n, QLatin1String(coluna)).toString().trimmed();
}

// Stays a QVariant because null and 0 mean different things to the callers: ValidaAtraso refuses a
// recorded 0, and ValidaPrazos takes 0 as a limit of no days but ignores null.
QVariant RglPrazoParceiro(TDmTSI& dm, qint64 codParc) {
  return dm.dba.SelectValue(QStringLiteral("SELECT PRAZOPAG FROM TGFPAR WHERE CODPARC = :CODPARC"),
                            {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}});
}

bool RglParceiroConsumidor(TDmTSI& dm, const TNotaVista& n) {
  const qint64 codParc = n.CabInt("CODPARC");
  if (codParc == 0) return false;
  const QString nome = dm.dba
                           .SelectValue(QStringLiteral("SELECT NOMEPARC FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                        {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}})
                           .toString();
  // The whole name must match after trimming: " Consumidor " does, "CONSUMIDOR FINAL" does not.
  return nome.trimmed().toUpper() == QLatin1String("CONSUMIDOR");
}

// A broken credit limit asks its release; refuses when it does not cover
// the amount.
void RglPedeCredito(const TLiberacoes& lib, qint64 nuNota, int evento, qint64 limite, qint64 usado,
                    const QString& mensagem, const QString& mensagemLiberacao) {
  // lim goes in as the broken limit and comes back as whatever the release allows. With a limit of
  // 1000 and 1200 used, a release up to 1200 or more lets the sale pass, and one up to 1100 still
  // refuses it.
  num::Decimal lim = num::DecimalDeMoeda(limite);
  const num::Decimal atual = num::DecimalDeMoeda(usado);
  const bool haLiberacao = RglPede(lib, nuNota, evento, QString(), {}, atual, lim);
  // The message tells the two refusals apart: mensagemLiberacao when a release moved the limit but
  // not far enough, mensagem when there was none. Returning without an exception leaves the
  // request in place.
  if (num::ParaMoeda(lim) < usado) throw Exception(haLiberacao ? mensagemLiberacao : mensagem);
}

// The note base of the profit, margin and negotiation-discount checks.
num::Decimal RglBaseNota(qint64 nuNota) {
  // AbreNota has to come first: BaseNota takes no argument and answers for the note opened in this
  // module.
  TdmAtrasoComercial& atraso = DmAtraso();
  atraso.AbreNota(nuNota);
  return num::DecimalDeMoeda(atraso.BaseNota());
}

// The least profit (event 19) or least margin (event 48) of a sale.
void RglValidaMinimo(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                     bool lucro) {
  // One routine serves both rules; lucro selects the event, the column of the negotiation type,
  // the figure from TdmMargem and the wording.
  const int evento = lucro ? 19 : 48;
  // A null column converts to 0, which the test below takes as no minimum set.
  const double minimoPerc =
      CampoTipoNegociacao(dm, n, lucro ? QStringLiteral("LUCROMIN") : QStringLiteral("MARGEMMIN")).toDouble();
  const qint64 nuNota = RglNuNota(n);
  // These conditions come before the base and the margin are worked out, so a note without a
  // minimum costs only the column lookups.
  if (!RglVenda(n.Letra()) || num::ParaMoeda(minimoPerc) == 0 ||
      CampoTipoNegociacao(dm, n, QStringLiteral("CODTIPVENDA")).isNull()) {
    RglRetira(lib, evento);
    return;
  }
  // 1. and 2.
  const num::Decimal base = RglBaseNota(nuNota);
  // The percentage becomes an amount rounded to two places, as the profit or margin is below. A
  // base of 1000.00 with a minimum of 12.5 gives 125.00.
  const num::Decimal minimo = base.Percentual(num::Dec(minimoPerc)).Arredonda(2);
  // Margem must be set by a caller whose negotiation types carry a minimum, since calling an empty
  // std::function throws std::bad_function_call.
  TdmMargem& margem = c.Margem();
  const num::Decimal valor = num::Dec(lucro ? margem.LucroNota(static_cast<int>(nuNota))
                                            : margem.MargemContribNota(static_cast<int>(nuNota)))
                                 .Arredonda(2);
  // 3.
  if (num::ParaMoeda(minimo) <= num::ParaMoeda(valor)) {
    // A value equal to the minimum passes.
    RglRetira(lib, evento);
    return;
  }
  const QString texto =
      lucro ? QString::fromUtf8("Lucro: ") + conv::Numero82(valor.Valor()) +
                  QString::fromUtf8("\rMínimo no tipo de negociação: ") + conv::Numero82(minimo.Valor()) +
                  QString::fromUtf8("\r\rLucro abaixo do permitido no tipo de negociação!!")
            : QString::fromUtf8("Margem: ") + conv::Numero82(valor.Valor()) +
                  QString::fromUtf8("\rMínima no tipo de negociação: ") + conv::Numero82(minimo.Valor()) +
                  QString::fromUtf8("\r\rMargem abaixo do permitido no tipo de negociação!!");
  num::Decimal limite = -minimo;
  const bool haLiberacao = RglPede(lib, nuNota, evento, QString(), base, valor, limite);
  if (num::ParaMoeda(limite) > num::ParaMoeda(valor))
    throw Exception(haLiberacao ? (lucro ? QString::fromUtf8("Lucro abaixo do permitido na liberação.")
                                         : QString::fromUtf8("Margem abaixo do permitido na liberação."))
                                : texto);
}

// The negotiation type's discount formula (event 21).
void RglValidaDescontoFormula(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                              num::Decimal desconto, num::Decimal base) {
  const qint64 nuNota = RglNuNota(n);
  // A null or zero form code means the type has no formula, and the evaluator is not asked for.
  if (CampoTipoNegociacao(dm, n, QStringLiteral("CODFORMDESCMAX")).toLongLong() == 0) {
    RglRetira(lib, 21);
    return;
  }
  double maximo = 0;
  // Needs c.Avaliador to be set. The evaluator hands the formula's result back through maximo,
  // which starts at 0.
  c.Avaliador().CalculaDescontoMaximo(static_cast<int>(nuNota), maximo);
  // Both sides are compared as money amounts, not as raw doubles; a discount equal to the maximum
  // passes.
  if (num::ParaMoeda(maximo) >= num::ParaMoeda(desconto)) {
    RglRetira(lib, 21);
    return;
  }
  // Mode 1 only warns, so the request is withdrawn and the sale goes on.
  if (c.ValDescMax == 1) {
    RglAvisa(c, QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação!!"));
    RglRetira(lib, 21);
    return;
  }
  // limite starts at the formula's maximum and may be moved by the release. With a maximum of 40
  // and a discount of 60, a release up to 60 passes and one up to 50 is refused with the release's
  // message.
  num::Decimal limite = num::Dec(maximo);
  const bool haLiberacao = RglPede(lib, nuNota, 21, QString(), base, desconto, limite);
  // Within the limit the request stays.
  if (num::ParaMoeda(desconto) <= num::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                              : QString::fromUtf8("Desconto acima do permitido na fórmula do Tipo de Negociação."));
}

// The monthly credit limit (event 15).
void RglValidaLimiteCreditoMensal(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c,
                                  const TLiberacoes& lib) {
  const qint64 codParc = n.CabInt("CODPARC");
  const qint64 nuNota = RglNuNota(n);
  const num::Decimal limMensal =
      conv::Quantia(dm.dba.SelectValue(QStringLiteral("SELECT LIMCREDMENSAL FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                       {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  // Stays empty both when the limit is kept and when it is not examined; either way event 15 is
  // withdrawn at the end. When filled, RglPedeCredito throws or accepts the release, and the
  // request stays.
  QString mensagem;
  // LIMCREDMATRIZ forces the check even if this partner's own monthly limit is zero; without it a
  // zero limit means nothing to check.
  if (RglParamLogico(dm, c, "LIMCREDMATRIZ") || num::ParaMoeda(limMensal) != 0) {
    qint64 limite = 0, usado = 0;
    ValidarLimiteCredMensal(nuNota, static_cast<int>(codParc), limite, usado, mensagem);
    if (!mensagem.isEmpty())
      RglPedeCredito(lib, nuNota, 15, limite, usado, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.Mensal."));
  }
  if (mensagem.isEmpty()) RglRetira(lib, 15);
}

}  // namespace

QVariant CampoTipoNegociacao(TDmTSI& dm, const TNotaVista& n, const QString& coluna) {
  if (n.CabVazio("CODTIPVENDA")) return QVariant();
  // A column missing from this database's TGFTPV reads as null, where the query would fail. The
  // rules can thus name columns that not every database has.
  if (!dm.dba.Catalog().ColumnExists(QStringLiteral("TGFTPV"), coluna)) return QVariant();
  db::Query q(nullptr, &dm.dba);
  // The column name is put into the text because SQL cannot bind an identifier. The descending
  // order puts the newest version first, and only that first row is read.
  q.SQL = QStringList{QStringLiteral("SELECT TPV.%1 AS VALOR FROM TGFTPV TPV WHERE TPV.CODTIPVENDA = :CODTIPVENDA"
                                     " ORDER BY TPV.DHALTER DESC").arg(coluna)};
  // With versions of 1 January and 1 March, a DHTIPVENDA of 15 February picks the January row,
  // while an empty one picks March. DHALTER is bound only here because the other text has no such
  // parameter.
  if (!n.CabVazio("DHTIPVENDA")) {
    q.SQL = QStringList{QStringLiteral("SELECT TPV.%1 AS VALOR FROM TGFTPV TPV WHERE TPV.CODTIPVENDA = :CODTIPVENDA"
                                       " AND TPV.DHALTER <= :DHALTER ORDER BY TPV.DHALTER DESC").arg(coluna)};
    q.ParamByName(QStringLiteral("DHALTER")).SetAsDateTime(n.CabDataHora("DHTIPVENDA"));
  }
  q.ParamByName(QStringLiteral("CODTIPVENDA")).SetAsInteger(n.CabInt("CODTIPVENDA"));
  q.Open();
  // No row is left when, for instance, DHTIPVENDA is earlier than the type's first version.
  return q.Eof() ? QVariant() : q.FieldByName(QStringLiteral("VALOR")).Value();
}

bool DispensaAnaliseCredito(TDmTSI& dm, const TNotaVista& n, bool bloqVendaVist) {
  if (RglParceiroConsumidor(dm, n)) return true;
  const QString subTipo = RglTipoNegociacaoTexto(dm, n, "SUBTIPOVENDA");
  // bloqVendaVist affects sub-type 1 alone: sub-types 6 and 7 and the consumer partner are exempt
  // whatever its value.
  if (subTipo == QLatin1String("1")) return !bloqVendaVist;
  return subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

// Unlike DispensaAnaliseCredito this ignores BLOQVENDAVIST. With that parameter on, a sub-type 1
// sale still skips the partner's credit limit but goes through the overdue and block checks.
bool EhVendaConsumidor(TDmTSI& dm, const TNotaVista& n) {
  if (RglParceiroConsumidor(dm, n)) return true;
  const QString subTipo = RglTipoNegociacaoTexto(dm, n, "SUBTIPOVENDA");
  return subTipo == QLatin1String("1") || subTipo == QLatin1String("6") || subTipo == QLatin1String("7");
}

void ValidaLucroMinimo(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib) {
  RglValidaMinimo(dm, n, c, lib, true);
}

void ValidaMargemMinima(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib) {
  RglValidaMinimo(dm, n, c, lib, false);
}

// Events are handled in the order 2, 21, 1, and an exception in one stops those after it. Mode 0
// and notes that are no sale leave earlier requests untouched.
void ValidaDescontoNota(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib) {
  const int modo = c.ValDescMax;
  if (modo == 0 || !RglVenda(n.Letra())) return;
  const qint64 nuNota = RglNuNota(n);
  // 1. The item sums of the lists, each item checked against its own maximum.
  num::Decimal descMaximo, descDado, baseItens, descSemMaximo, abatimento;
  bool temQtdNegativa = false;
  if (c.DescontosItens)
    for (const TDescontosItens& s : c.DescontosItens()) {
      // The amounts add up across the lists, while a single list with a negative quantity is
      // enough to set temQtdNegativa for the whole note.
      descMaximo += s.DescontoMaximo;
      descDado += s.DescontoDado;
      baseItens += s.BaseValorItens;
      descSemMaximo += s.DescontoSemMaximo;
      abatimento += s.AbatimentoInterestadual;
      temQtdNegativa = temQtdNegativa || s.TemQtdNegativa;
    }
  // A negative allowance would lower the negotiation type's limit further on, so it counts as
  // zero.
  if (abatimento < num::Decimal()) abatimento = {};
  // 2.
  const num::Decimal descCab = n.CabQuantia("VLRDESCTOT") + n.CabQuantia("VLRDESCSERV");
  // Header and item discounts are judged together: 30 in the header and 70 on the items are a
  // discount of 100.
  const num::Decimal desconto = descCab + descDado;
  // 3.
  if (!c.DescTroca && num::ParaMoeda(desconto) != 0 && temQtdNegativa)
    throw Exception(QString::fromUtf8("Não pode ser dado desconto em nota de troca."));
  // The base only accompanies the release requests of events 2 and 21; it takes no part in the
  // comparisons here.
  const num::Decimal base = num::ParaMoeda(baseItens) != 0 ? baseItens : n.CabQuantia("VLRNOTA");
  // 4.
  if (!c.VordaLine && (modo == 4 || num::ParaMoeda(descCab) > 0)) {
    // Withdrawn before the test, so that a passing or merely warned note keeps no request and a
    // failing one asks anew with current amounts.
    RglRetira(lib, 2);
    // Two ways to fail: the total exceeds what the items allow, or some discount was given on
    // items that have no maximum.
    if (num::ParaMoeda(descMaximo) < num::ParaMoeda(desconto) || num::ParaMoeda(descSemMaximo) > 0) {
      if (modo == 1) {
        RglAvisa(c, QString::fromUtf8("Desconto acima do permitido no cadastro."));
      } else {
        // Picks which failure is put up for release. Allowed 50 and given 80 asks 80 against 50;
        // allowed 100 and given 80, with 20 of it on items without a maximum, asks 20 against 0.
        const bool acimaMaximo = num::ParaMoeda(descMaximo) < num::ParaMoeda(desconto);
        const num::Decimal atual = acimaMaximo ? desconto : descSemMaximo;
        num::Decimal limite = acimaMaximo ? descMaximo : num::Decimal();
        const bool haLiberacao = RglPede(lib, nuNota, 2, QStringLiteral("Prod"), base, atual, limite);
        if (num::ParaMoeda(limite) < num::ParaMoeda(atual))
          throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.")
                                      : QString::fromUtf8("Desconto acima do permitido no cadastro de produto."));
      }
    }
  }
  // 5.
  RglValidaDescontoFormula(dm, n, c, lib, desconto, base);
  // Runs last and whether or not the item check above applied. It takes the capped allowance and
  // the discount without a maximum from the sums gathered here.
  ValidaDescontoTipoNegociacao(dm, n, c, lib, desconto, descSemMaximo, abatimento);
}

// Builds the amount DESCMAX is a percentage of, derives the limit from it, then passes, warns or
// asks for event 1. It tests neither the note's letter nor mode 0; ValidaDescontoNota does so
// before calling.
void ValidaDescontoTipoNegociacao(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c,
                                  const TLiberacoes& lib, num::Decimal desconto, num::Decimal descontoSemMaximo,
                                  num::Decimal abatimento) {
  const num::Decimal descMax = conv::Quantia(CampoTipoNegociacao(dm, n, QStringLiteral("DESCMAX")));
  // Both DESCMAXTPN and a non-zero DESCMAX are needed; otherwise the rule is off and its request
  // is withdrawn.
  if (!c.DescMaxTpn || num::ParaMoeda(descMax) == 0) {
    RglRetira(lib, 1);
    return;
  }
  const qint64 nuNota = RglNuNota(n);
  // 1. The item base, with the parameters of the discount-sum query.
  db::Query& soma = *DmEst().queSomaITEDesc;
  // The query object belongs to the DmEst module and may still be open from an earlier use, so it
  // is closed before its parameters change.
  soma.Close();
  soma.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  // Goes with the comparison further down, which under the same DistJDConf leaves out the discount
  // on items without a maximum.
  soma.ParamByName(QStringLiteral("APENASDESCPERMITIDO"))
      .SetAsString(c.DistJDConf ? QStringLiteral("S") : QStringLiteral("N"));
  soma.ParamByName(QStringLiteral("COMKIT")).SetAsString(c.ModoPrecoMP ? QStringLiteral("S") : QStringLiteral("N"));
  // Mode 3 is the one that passes "N" for promotions.
  soma.ParamByName(QStringLiteral("COMPROMOCAO"))
      .SetAsString(c.ValDescMax == 3 ? QStringLiteral("N") : QStringLiteral("S"));
  soma.Open();
  const num::Decimal somaPreco = conv::Quantia(soma, "SOMAPRECO").Arredonda(2);
  const auto d = [&n](const char* nome) { return n.CabQuantia(nome); };
  // Falls back to SOMA plus the header's VLRDESCTOTITEM when the price sum is zero: 950 and 50
  // give 1000.
  num::Decimal somaBase = num::ParaMoeda(somaPreco) != 0
                              ? somaPreco
                              : conv::Quantia(soma, "SOMA").Arredonda(2) + d("VLRDESCTOTITEM");
  // Closed only after SOMA may have been read by the fallback above.
  soma.Close();
  // 2.
  somaBase += d("VLRSEG") + d("VLRDESTAQUE") + d("VLRJURO");
  // Packing and its IPI enter the base only under type "I", and freight only under type "S";
  // insurance, VLRDESTAQUE and interest enter in any case.
  if (n.Cab("TIPIPIEMB") == QLatin1String("I")) somaBase += d("VLREMB") + d("IPIEMB");
  if (n.Cab("TIPFRETE") == QLatin1String("S")) somaBase += d("VLRFRETE");
  const num::Decimal base = somaBase;
  // 3. The interstate allowance.
  const num::Decimal permitido =
      c.NotaInterestadual && num::ParaMoeda(c.AliqDesc) != 0 && RglClassificacaoICMS(c) != QLatin1String("C")
          ? abatimento
          : num::Decimal();
  // 4.
  const num::Decimal limiteTipo = somaBase.Percentual(descMax).Arredonda(2) + permitido;
  // Example: a base of 1000 with DESCMAX 5 and an allowance of 10 gives a limit of 60. A discount
  // of 70, with 15 of it on items without a maximum, compares as 55 under DistJDConf and passes;
  // otherwise it is 70 and exceeds the limit.
  const num::Decimal comparado = c.DistJDConf ? desconto - descontoSemMaximo : desconto;
  // 5.
  if (num::ParaMoeda(limiteTipo) >= num::ParaMoeda(comparado)) {
    RglRetira(lib, 1);
    return;
  }
  // Built before the mode is known, as it serves both the notice of mode 1 and the refusal without
  // a release.
  const QString texto = QString::fromUtf8("Desconto: ") + conv::Numero82(comparado.Valor()) +
                        QString::fromUtf8("\rMáximo no tipo de negociação: ") + conv::Numero82(limiteTipo.Valor()) +
                        QString::fromUtf8("\r\rDesconto acima do permitido no tipo de negociação!!");
  if (c.ValDescMax == 1) {
    RglAvisa(c, texto);
    RglRetira(lib, 1);
    return;
  }
  num::Decimal limite = limiteTipo;
  const bool haLiberacao = RglPede(lib, nuNota, 1, QStringLiteral("TipNeg"), base, comparado, limite);
  // Returns without withdrawing event 1, so the request that covers this discount is kept.
  if (num::ParaMoeda(comparado) <= num::ParaMoeda(limite)) return;
  throw Exception(haLiberacao ? QString::fromUtf8("Desconto acima do permitido na liberação.") : texto);
}

void VerificaDiasSemNegociar(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                             qint64 codParc, bool posting) {
  const QChar l = n.Letra();
  // The magnitude is the number of days allowed and the sign the severity: 30 demands a release
  // after 30 days, -30 only gives a notice.
  const qint64 limiteDias = RglParamInteiro(dm, c, "DIASSEMVENDA");
  const bool compras = l == QLatin1Char('C') || l == QLatin1Char('E') || l == QLatin1Char('O');
  // Letter L is skipped here although RglVenda counts it as a sale. Outside posting, only a row
  // being edited is examined.
  if (DispensaAnaliseCredito(dm, n, c.BloqVendaVist) || compras || QStringLiteral("ZTJLQ").contains(l) ||
      limiteDias == 0 || (!posting && c.Estado != db::DataSetState::Edit)) {
    RglRetira(lib, 9);
    return;
  }
  const qint64 nuNota = n.NuNota();
  db::Query q(nullptr, &dm.dba);
  // The note itself is excluded so that its own date cannot count as the last negotiation. The
  // aggregates bring one row even when nothing matches, with VEZES 0 and ULTIMA null, hence the
  // test on both below.
  q.SQL = QStringList{QStringLiteral("SELECT MAX(DTNEG) AS ULTIMA, COUNT(*) AS VEZES FROM TGFCAB"),
                      QStringLiteral("WHERE CODPARC = :CODPARC AND TIPMOV IN ('P', 'V')"),
                      QStringLiteral("AND NUNOTA <> :NUNOTA AND STATUSNOTA = 'L'")};
  q.ParamByName(QStringLiteral("CODPARC")).SetAsInteger(codParc);
  q.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(nuNota);
  q.Open();
  const qint64 vezes = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("VEZES")).AsInteger();
  if (vezes == 0 || q.FieldByName(QStringLiteral("ULTIMA")).IsNull()) {
    // With no earlier sale there is nothing to measure, so the note is not refused; the notice is
    // given only outside posting.
    if (!posting) RglAvisa(c, QStringLiteral("Primeira negociação registrada no Banco de dados."));
    return;
  }
  const QDate ultima = os::ToQDateTime(q.FieldByName(QStringLiteral("ULTIMA")).AsDateTime()).date();
  // Times are cut off and the server's clock is used, so calendar days count: from 23:00 on the
  // 10th to 01:00 on the 12th is 2 days.
  const QDate hoje = os::ToQDateTime(dm.DataHoraServidor()).date();
  const qint64 dias = ultima.daysTo(hoje);
  const QString texto = QStringLiteral("Parceiro a %1 dias sem negociar.").arg(dias);
  // llabs lets both signs share this test. With 30 or -30, day 30 still passes and day 31 does
  // not.
  if (dias <= std::llabs(limiteDias)) {
    RglRetira(lib, 9);
    return;
  }
  if (limiteDias < 0) {
    RglAvisa(c, texto);
    RglRetira(lib, 9);
    return;
  }
  // Only a positive limit gets this far. The request carries days, not money, so the values are
  // compared as whole Decimals without ParaMoeda.
  num::Decimal limite = num::Decimal::Inteiro(limiteDias);
  const bool liberada = RglPede(lib, nuNota, 9, QStringLiteral("Inativo"), {}, num::Decimal::Inteiro(dias), limite);
  if (limite < num::Decimal::Inteiro(dias)) {
    if (liberada) throw Exception(QStringLiteral("DiasSemVenda acima do permitido na liberação."));
    throw Exception(texto);
  }
}

// parceiroVerificado is the caller's memory between calls: a different partner gets the full
// overdue examination, the same one only has its release read. The block and term checks at the
// end run either way.
void ValidaAtraso(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib,
                  bool verificaSempre, qint64& parceiroVerificado, bool& pendente) {
  const qint64 codParc = n.CabInt("CODPARC");
  // 1.
  if (!RglVenda(n.Letra()) || n.CabVazio("CODTIPVENDA") || codParc == 0) {
    // Forgetting the partner makes the next call on a complete sale examine it again, since a
    // valid code differs from 0.
    parceiroVerificado = 0;
    RglRetira(lib, 8);
    return;
  }
  const bool insercao = c.Estado == db::DataSetState::Insert;
  // 2.
  if (!verificaSempre && c.Estado != db::DataSetState::Edit && !insercao) {
    RglRetira(lib, 8);
    return;
  }
  // 3.
  if (RglTipoNegociacaoTexto(dm, n, "PODECONSUMIDOR") != QLatin1String("S") &&
      RglClassificacaoICMS(c) == QLatin1String("C")) {
    // Withdrawn before the exception, as nothing after the throw would run.
    RglRetira(lib, 8);
    throw Exception(
        QString::fromUtf8("Tipo de Negociação não pode ser usado para Parceiro com \"Classificação ICMS\" igual "
                          "a Consumidor."));
  }
  // 4.
  TdmAtrasoComercial& atraso = DmAtraso();
  // Called on every pass that gets here, before the test on the partner already examined.
  atraso.AvisoBloqueio(static_cast<int>(codParc));
  const qint64 nuNota = RglNuNota(n);
  if (codParc != parceiroVerificado) {
    // 5.
    bool liberado = false;
    const bool temTOP = n.CabInt("CODTIPOPER") != 0;
    const QString validaAtraso = n.Top("VALIDAATRASO");
    // Only "N" turns the examination off; an empty VALIDAATRASO leaves it on. A note without a TOP
    // is not examined, yet its partner is still recorded as such below.
    if (temTOP && validaAtraso != QLatin1String("N")) {
      // Loads the partner's overdue data that MensagemAtraso and DiasAtraso then answer from; an
      // empty message means nothing to report.
      atraso.Abre(static_cast<int>(codParc), 0);
      const QString mensagem = atraso.MensagemAtraso();
      if (!mensagem.isEmpty()) {
        // In these cases the overdue titles only give a notice, and the request is withdrawn after
        // the examination.
        if (validaAtraso == QLatin1String("A") || insercao || DispensaAnaliseCredito(dm, n, c.BloqVendaVist)) {
          RglAvisa(c, mensagem);
        } else {
          const num::Decimal dias = num::Dec(atraso.DiasAtraso());
          // Starts at zero, so no day of delay is tolerated without a release: 12 days overdue
          // need a release of at least 12.
          num::Decimal limite;
          const bool haLiberacao = RglPede(lib, nuNota, 8, QString(), {}, dias, limite);
          if (num::ParaMoeda(limite) >= num::ParaMoeda(dias))
            liberado = true;
          else
            throw Exception(haLiberacao ? QString::fromUtf8("Atraso acima do permitido na liberação.") : mensagem);
        }
      }
      // Reached only if nothing was thrown, so a refused partner is examined in full again on the
      // next call.
      parceiroVerificado = codParc;
    }
    // A request whose release covers the delay must survive, because later calls with
    // verificaSempre read it back.
    if (!liberado) RglRetira(lib, 8);
  } else if (verificaSempre && nuNota > 0) {
    // 6. The same partner: its overdue release decides whether the note waits.
    if (const auto linha = TdmNumeracaoMotor::PrimeiraLiberacao(dm, nuNota, QStringLiteral("TGFCAB"), 8)) {
      if (linha->Reprovada) throw Exception(QString::fromUtf8("Solicitação de Liberação de Atraso reprovada."));
      // The note waits when the release has no answer yet or covers too little, such as 12 days
      // asked and 10 released.
      if (!linha->TemDhLib || num::ParaMoeda(linha->VlrAtual) > num::ParaMoeda(linha->VlrLiberado)) pendente = true;
    }
  }
  // 7.
  if (DispensaAnaliseCredito(dm, n, c.BloqVendaVist)) {
    // Exempt sales end here: neither the blocked term of the partner nor VerificaBloqueioPrazo
    // applies to them.
    atraso.MensagemBloqueio(static_cast<int>(codParc));
    return;
  }
  // 8.
  if (RglTipoNegociacaoTexto(dm, n, "VALPRAZOCLIENTE") == QLatin1String("S")) {
    const QVariant prazo = RglPrazoParceiro(dm, codParc);
    // Only a recorded 0 blocks the term; a null or missing value does not.
    if (prazo.isValid() && !prazo.isNull() && prazo.toLongLong() == 0)
      throw Exception(QString::fromUtf8("Prazo bloqueado no cadastro de Parceiros."));
  }
  // 9.
  atraso.VerificaBloqueioPrazo(static_cast<int>(codParc));
}

// Three independent limits, each asked or withdrawn on its own event. A refusal throws at once, so
// the later events are then neither asked nor withdrawn.
void ValidaPrazos(TDmTSI& dm, const TNotaVista& n, const TLiberacoes& lib) {
  if (!RglVenda(n.Letra())) return;
  const qint64 nuNota = RglNuNota(n);
  const QVariant prazoPag = RglPrazoParceiro(dm, n.CabInt("CODPARC"));
  // The partner's term counts only if the type demands it and a value is recorded; a recorded 0 is
  // then a real limit.
  const bool prazoParceiro =
      RglTipoNegociacaoTexto(dm, n, "VALPRAZOCLIENTE") == QLatin1String("S") && prazoPag.isValid() && !prazoPag.isNull();
  // For the type's two columns null and 0 alike mean no limit.
  const qint64 prazoMedMax = CampoTipoNegociacao(dm, n, QStringLiteral("PRAZOMEDMAX")).toLongLong();
  const qint64 prazoMax = CampoTipoNegociacao(dm, n, QStringLiteral("PRAZOMAX")).toLongLong();
  const QString naLiberacao = QString::fromUtf8("Prazo médio de vencimento maior que o permitido na liberação.");
  // Asks the event of a term above its limit; refuses when still above.
  auto pede = [&](int evento, const char* texto, qint64 limiteDias, qint64 dias, const QString& mensagem) {
    num::Decimal limite = num::Decimal::Inteiro(limiteDias);
    const bool haLiberacao =
        RglPede(lib, nuNota, evento, QString::fromLatin1(texto), {}, num::Decimal::Inteiro(dias), limite);
    // A term equal to the limit, original or released, passes.
    if (limite < num::Decimal::Inteiro(dias)) throw Exception(haLiberacao ? naLiberacao : mensagem);
  };
  // 1.
  if (!prazoParceiro && prazoMedMax == 0) {
    // With neither average limit in force both events are withdrawn and the average is not
    // calculated.
    RglRetira(lib, 7);
    RglRetira(lib, 5);
  } else {
    // 2.
    const qint64 medio = DmEst().PrazoMedio(nuNota);
    // Both average limits are tested separately. With 28 days for the partner and 30 for the type,
    // an average of 29 asks event 7 alone, while 35 asks event 7 and, once that is released, event
    // 5.
    if (prazoParceiro && medio > prazoPag.toLongLong())
      pede(7, "Prz", prazoPag.toLongLong(), medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no cadastro de Parceiros."));
    else
      RglRetira(lib, 7);
    // 3.
    if (prazoMedMax != 0 && medio > prazoMedMax)
      pede(5, "PrzMed", prazoMedMax, medio,
           QString::fromUtf8("Prazo médio de vencimento maior que o permitido no Tipo de Negociação."));
    else
      RglRetira(lib, 5);
  }
  // 4. The longest term (its release message is the average term's one).
  if (prazoMax != 0) {
    const qint64 maior = DmEst().PrazoMax(nuNota);
    if (maior > prazoMax) {
      pede(6, "PrzMax", prazoMax, maior,
           QString::fromUtf8("Prazo de vencimento maior que o máximo permitido no Tipo de Negociação."));
      // Leaves before the withdrawal at the end, which would remove the release just used; the
      // other paths fall through to it.
      return;
    }
  }
  RglRetira(lib, 6);
}

void ValidaLimiteCredito(TDmTSI& dm, const TNotaVista& n, const TCabecalhoLiberacao& c, const TLiberacoes& lib) {
  // 0 turns the check off, and 3 limits it to notes whose TOP has a non-zero ATUALFIN.
  const qint64 valLimCred = RglParamInteiro(dm, c, "VALLIMCRED");
  // 1.
  if (valLimCred == 0 || !RglVenda(n.Letra()) || (valLimCred == 3 && n.Top("ATUALFIN").toLongLong() == 0) ||
      EhVendaConsumidor(dm, n)) {
    // Leaving here also skips the monthly limit, which is examined only after this one.
    RglRetira(lib, 3);
    return;
  }
  const qint64 codParc = n.CabInt("CODPARC");
  const qint64 nuNota = RglNuNota(n);
  const num::Decimal limCred =
      conv::Quantia(dm.dba.SelectValue(QStringLiteral("SELECT LIMCRED FROM TGFPAR WHERE CODPARC = :CODPARC"),
                                       {{QStringLiteral("CODPARC"), db::BoundValue{codParc}}}));
  // Filled by ValidarLimiteCred when the limit is broken. Left empty, also when no limit applies,
  // it leads to the withdrawal of event 3.
  QString mensagem;
  // 2. and 3.
  if (RglParamLogico(dm, c, "LIMCREDMATRIZ") || num::ParaMoeda(limCred) != 0) {
    // The bonus value is taken off the note's value before the check: a note of 1000 with 50 in
    // bonus items uses 950 of the credit. It needs both the parameter and the callback.
    const num::Decimal bonificacao = RglParamLogico(dm, c, "SEPARARITEMCAB") && c.ValorBonificacao
                                         ? c.ValorBonificacao()
                                         : num::Decimal();
    // A note without a date yet is judged on the server's date.
    const TDateTime data = n.CabVazio("DTNEG") ? dm.DataServidor() : n.CabDataHora("DTNEG");
    qint64 limite = 0, usado = 0;
    ValidarLimiteCred(static_cast<int>(codParc), nuNota, data, num::ParaMoeda(n.CabQuantia("VLRNOTA") - bonificacao),
                      limite, usado, mensagem);
    if (!mensagem.isEmpty())
      RglPedeCredito(lib, nuNota, 3, limite, usado, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Limite de Crédito."));
  }
  // 4.
  if (mensagem.isEmpty()) RglRetira(lib, 3);
  // 5.
  RglValidaLimiteCreditoMensal(dm, n, c, lib);
}

// Works like the other credit checks but is switched by the TOP alone: anything but "S" leaves
// mensagem empty, which withdraws event 26.
void ValidaCreditoMedia(const TNotaVista& n, const TLiberacoes& lib) {
  QString mensagem;
  if (n.Top("VALIDAMEDIANEGOC") == QLatin1String("S")) {
    const qint64 nuNota = RglNuNota(n);
    qint64 limite = 0, total = 0;
    ValidarLimiteCredPorMedia(nuNota, static_cast<int>(n.CabInt("CODPARC")), limite, total, mensagem);
    if (!mensagem.isEmpty())
      RglPedeCredito(lib, nuNota, 26, limite, total, mensagem,
                     QString::fromUtf8("Venda acima do permitido na liberação do Lim.Créd.por Média."));
  }
  if (mensagem.isEmpty()) RglRetira(lib, 26);
}

}  // namespace regrasLiberacao
