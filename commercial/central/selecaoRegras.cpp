/*
 * Turns what the selection hub knows of a note, an item or the filter panel into letters, texts,
 * colours, quantities and pieces of SQL; it runs no statement itself. The functions share no
 * changing state, so a caller may use them in whatever order suits it. Refused input leaves as an
 * exception: ErroIntervalo for the filter intervals, a plain Exception for sorting and parameter
 * lists. The SQL pieces for the note list expect the note under the alias CAB, and the WMS status
 * also expects TPO, while bound values travel apart from the text under the parameter names
 * written in it.
 */
#include "commercial/central/selecaoRegras.h"

#include "pricing/unidadesAlternativas.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "platform/db/Field.h"

namespace {
namespace selecaoRegras {

const QString kRecusaOrdem = QStringLiteral("Impossível ordenar por este campo !");

// A typed code: blank is unset; anything but an integer refuses.
std::optional<qint64> Codigo(const QString& texto, selecao::TIntervalo qual, const QString& mensagem) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Eighteen digits stay within a qint64, whose limit has nineteen, so toLongLong below cannot
  // overflow. A longer code is refused like a text that is no number, and so is one with a plus
  // sign.
  static const QRegularExpression inteiro(QStringLiteral("^-?\\d{1,18}$"));
  if (!inteiro.match(t).hasMatch()) throw selecao::ErroIntervalo(qual, mensagem);
  return t.toLongLong();
}

// The sums of the note's items that the WMS status compares.
QString SomaItens(const QString& expr, bool soWMS) {
  // The outer COALESCE gives 0 for a note without matching items, so the comparisons in
  // ExprStatusWMS do not meet a null.
  return QStringLiteral("(SELECT COALESCE(SUM(%1), 0) FROM TGFITE IWMS JOIN TGFPRO PWMS ON PWMS.CODPROD = IWMS.CODPROD"
                        " WHERE IWMS.NUNOTA = CAB.NUNOTA AND IWMS.SEQUENCIA > 0%2)")
      .arg(expr, soWMS ? QStringLiteral(" AND PWMS.UTILIZAWMS = 'S'") : QString());
}

// The release requests and budget movements of the note.
QString Lib(const QString& cond) {
  // The condition is pasted straight behind the IN list, so it must bring its own leading " AND ";
  // an empty one asks whether the note has a release row at all.
  return QStringLiteral("EXISTS (SELECT 1 FROM TSILIB LIB WHERE LIB.NUCHAVE = CAB.NUNOTA AND LIB.TABELA IN ('TGFCAB', "
                        "'TGFITE')%1)")
      .arg(cond);
}
QString Tra(const QString& cond) {
  // A row whose TIPO is null fails the "<> 'C'" test as well and does not count.
  return QStringLiteral("EXISTS (SELECT 1 FROM TGMTRA TRA WHERE TRA.NUNOTA = CAB.NUNOTA AND TRA.TIPO <> 'C' AND "
                        "TRA.SINAL = 1%1)")
      .arg(cond);
}

// An alternative unit that converts (QUANTIDADE neither 1 nor 0: a unit
// of 0 would divide by zero and is shown as found none).
bool Converte(const selecao::TUnidadeAlternativa& u) {
  // Units that fail this test make QtdNaUnidade and QtdDaUnidade hand the value back as it came,
  // without rounding.
  return u.Encontrada && !u.Quantidade.Zero() && u.Quantidade != num::Decimal::Inteiro(1);
}

}  // namespace selecaoRegras
}  // namespace

namespace selecao {

// Letters outside the list, such as L, M and Z, give the null QChar, which the caller has to test
// for. For N the seed option counts only together with the storage option: both give C, storage
// alone gives 3, and without storage the answer is 1.
QChar LetraGerada(QChar l, bool armazem, bool sementes) {
  switch (l.unicode()) {
    case 'P': case 'D': return QLatin1Char('V');
    case 'O': case 'E': return QLatin1Char('C');
    case 'C': return QLatin1Char('E');
    case 'V': return QLatin1Char('D');
    case 'J': return QLatin1Char('Q');
    case 'Q': return QLatin1Char('L');
    case 'K': return QLatin1Char('T');
    case 'T': return QLatin1Char('M');
    case '8': return QLatin1Char('N');
    case 'N': return armazem ? (sementes ? QLatin1Char('C') : QLatin1Char('3')) : QLatin1Char('1');
    case '1': return QLatin1Char('2');
    case '2': case '3': return QLatin1Char('3');
    case '4': case '5': case '6': return l;
    default: return {};
  }
}

int GrupoTipMov(QChar l, bool armazem) {
  switch (l.unicode()) {
    case 'D': case 'P': case 'V': return 1;
    case 'E': case 'O': return 2;
    case 'J': case 'K': case 'L': case 'M': case 'Q': case 'T': return 3;
    case 'Z': return 4;
    // With the storage option C leaves the purchase family and shares 9 with the unlisted letters.
    case 'C': return armazem ? 9 : 2;
    default: return 9;
  }
}

// 0 means that the letter has no entry code. C shares 17 with letter 4 under the storage option
// and 2 with Q and V otherwise.
int CodigoCentral(QChar l, bool armazem) {
  switch (l.unicode()) {
    case 'J': case 'O': case 'P': return 1;
    case 'Q': case 'V': return 2;
    case 'D': case 'E': case 'L': return 3;
    case 'T': return 4;
    case '8': return 8;
    case 'N': return 9;
    case '1': return 10;
    case '2': return 11;
    case '3': return 12;
    case 'K': return 14;
    case 'M': return 16;
    case '4': return 17;
    case 'C': return armazem ? 17 : 2;
    default: return 0;
  }
}

// Takes no account of the storage option: C stays on the purchase side here even where GrupoTipMov
// answers 9 for it.
bool LadoCompra(QChar l) { return l == QLatin1Char('C') || l == QLatin1Char('E') || l == QLatin1Char('O'); }

// The same ten letters, in another order, open the CASE in ExprStatusWMS; a change to one set has
// to be weighed against the other.
bool EhTipMovWMS(QChar l) { return QStringLiteral("CDEJLOPQTV").contains(l); }

// Both fields are filled in each case, so a condition that accepts either value works unchanged:
// two equal boxes give S and N, only "sim" gives S and S, only "nao" gives N and N.
TParPendentes ParPendentes(bool sim, bool nao) {
  if (sim == nao) return {QStringLiteral("S"), QStringLiteral("N")};
  return sim ? TParPendentes{QStringLiteral("S"), QStringLiteral("S")} : TParPendentes{QStringLiteral("N"), QStringLiteral("N")};
}

TParAprovados ParAprovados(bool sim, bool nao) {
  if (sim == nao) return {QStringLiteral("*"), QStringLiteral("S"), QStringLiteral("N")};
  return sim ? TParAprovados{QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("S")}
             : TParAprovados{QStringLiteral("1"), QStringLiteral("N"), QStringLiteral("N")};
}

// Takes the state after the click. Unticking "sim" while "nao" was already off arrives as (false,
// false, true) and returns (false, true); a pair with a box still ticked returns unchanged.
QPair<bool, bool> MantemUmMarcado(bool sim, bool nao, bool clicouSim) {
  if (!sim && !nao) {
    if (clicouSim) nao = true;
    else sim = true;
  }
  return {sim, nao};
}

TFiltroIntervalos ValidaIntervalos(const TIntervalos& i) {
  using selecaoRegras::Codigo;
  // An end of 0 is unset, so an interval open on one side passes, and equal ends are accepted. The
  // checks run dates, partner, then order number, and the first failure is the one reported.
  if (i.DtNegIni != 0 && i.DtNegFim != 0 && i.DtNegIni > i.DtNegFim)
    throw ErroIntervalo(TIntervalo::DtNeg, QStringLiteral("Data da Negociação inválida."));
  if (i.DtMovIni != 0 && i.DtMovFim != 0 && i.DtMovIni > i.DtMovFim)
    throw ErroIntervalo(TIntervalo::DtMov, QStringLiteral("Data do Movimento inválida."));
  // One message serves both refusals, the text that is no integer and the interval whose end lies
  // before its start.
  const QString msgParc = QStringLiteral("Parceiro inválido.");
  const auto parcIni = Codigo(i.ParceiroIni, TIntervalo::Parceiro, msgParc);
  const auto parcFim = Codigo(i.ParceiroFim, TIntervalo::Parceiro, msgParc);
  if (parcIni && parcFim && *parcFim < *parcIni) throw ErroIntervalo(TIntervalo::Parceiro, msgParc);
  const QString msgPed = QLatin1Char('"') + i.TituloPedido + QStringLiteral("\" inválido.");
  const auto pedIni = Codigo(i.PedidoIni, TIntervalo::Pedido, msgPed);
  const auto pedFim = Codigo(i.PedidoFim, TIntervalo::Pedido, msgPed);
  if (pedIni && pedFim && *pedFim < *pedIni) throw ErroIntervalo(TIntervalo::Pedido, msgPed);

  // Filled only after the last check, so a refusal does not leave a half-built filter behind.
  TFiltroIntervalos r;
  // The name must match the parameter written in the line. It also goes into Datas because the
  // value is stored as a plain double, from which the caller could not tell that it is a date.
  auto data = [&r](TDateTime v, const char* linha, const char* nome) {
    if (v == 0) return;
    r.Linhas << QString::fromLatin1(linha);
    r.Valores.append({QString::fromLatin1(nome), QVariant(static_cast<double>(v))});
    r.Datas << QString::fromLatin1(nome);
  };
  data(i.DtNegIni, " AND CAB.DTNEG >= :DTNEGINI ", "DTNEGINI");
  data(i.DtNegFim, " AND CAB.DTNEG <= :DTNEGFIM ", "DTNEGFIM");
  data(i.DtMovIni, " AND CAB.DTMOV >= :DTMOVINI ", "DTMOVINI");
  data(i.DtMovFim, " AND CAB.DTMOV <= :DTMOVFIM ", "DTMOVFIM");
  // Tests whether a code was typed, not its value: a typed 0 becomes a real bound, whereas a date
  // of 0 is left out.
  auto codigo = [&r](const std::optional<qint64>& v, const char* linha, const char* nome) {
    if (!v) return;
    r.Linhas << QString::fromLatin1(linha);
    r.Valores.append({QString::fromLatin1(nome), QVariant(*v)});
  };
  codigo(parcIni, " AND CAB.CODPARC >= :CODPARCINI ", "CODPARCINI");
  codigo(parcFim, " AND CAB.CODPARC <= :CODPARCFIM ", "CODPARCFIM");
  codigo(pedIni, " AND CAB.NUMNOTA >= :NUMNOTAINI ", "NUMNOTAINI");
  codigo(pedFim, " AND CAB.NUMNOTA <= :NUMNOTAFIM ", "NUMNOTAFIM");
  return r;
}

QList<int> OrdemMarcadas(const QList<int>& marcadas, int atual, bool multSelOrd) {
  // A negative current row stands for none, and the operation then gets an empty list.
  if (marcadas.isEmpty()) return atual >= 0 ? QList<int>{atual} : QList<int>{};
  QList<int> r = marcadas;
  // Rows marked as 5, 2, 9 come out as 2, 5, 9 with the option on and as 5, 2, 9 without it.
  if (multSelOrd) std::sort(r.begin(), r.end());
  return r;
}

// The refusal of LIBERACAO ignores upper and lower case. A field without an origin is ordered by
// its own name.
QString ColunaOrdenacao(const db::Field& campo) {
  const db::FieldType t = campo.DataType();
  if (campo.IsCalculated() || t == db::FieldType::Memo || t == db::FieldType::Blob ||
      campo.FieldName().compare(QLatin1String("LIBERACAO"), Qt::CaseInsensitive) == 0)
    throw Exception(selecaoRegras::kRecusaOrdem);
  return campo.Origin.isEmpty() ? campo.FieldName() : campo.Origin;
}

TOrdem CliqueTitulo(const TOrdem& atual, const QString& coluna) {
  // Keeps the spelling of the column already stored and only flips the direction, so a third click
  // on the same title is ascending again.
  if (atual.Coluna.compare(coluna, Qt::CaseInsensitive) == 0) return {atual.Coluna, !atual.Desc};
  return {coluna, false};
}

QString TextoSimNaoS(const QString& v) { return v == QLatin1String("S") ? QStringLiteral("Sim") : QStringLiteral("Não"); }

QString TextoConfirmada(const QString& s) { return s == QLatin1String("L") ? QStringLiteral("Sim") : QStringLiteral("Não"); }

QString TextoEmiteBoleta(const QString& v) {
  if (v == QLatin1String("S")) return QStringLiteral("na Confirmação");
  if (v == QLatin1String("Z")) return QStringLiteral("Nunca");
  // Unlisted values, the empty one included, read as manual here, while TextoEmiteNota shows
  // nothing for them.
  return QStringLiteral("Manual");
}

QString TextoEmiteNota(const QString& v) {
  if (v == QLatin1String("S")) return QStringLiteral("na Confirmação");
  if (v == QLatin1String("N")) return QStringLiteral("Manual");
  if (v == QLatin1String("O")) return QStringLiteral("Opcional");
  if (v == QLatin1String("P")) return QStringLiteral("Proibido");
  return {};
}

QString TextoValidaAtraso(const QString& v) {
  if (v == QLatin1String("N")) return QStringLiteral("Não validar");
  if (v == QLatin1String("A")) return QStringLiteral("Validar e avisar");
  // Whatever is neither N nor A, an empty value included, is shown as the blocking check.
  return QStringLiteral("Validar e bloquear");
}

QString TextoUtilizaWMS(const QString& v) {
  if (v == QLatin1String("A")) return QStringLiteral("Automática");
  if (v == QLatin1String("M")) return QStringLiteral("Manual");
  return QStringLiteral("Não Utiliza");
}

QString TextoAgrupBol(const QString& v) {
  if (v == QLatin1String("N")) return QStringLiteral("Não agrupado");
  if (v == QLatin1String("A")) return QStringLiteral("Agrupado");
  if (v == QLatin1String("E")) return QStringLiteral("Erro no agrupamento");
  if (v == QLatin1String("I")) return QStringLiteral("Inválido");
  return {};
}

QString TextoReservado(const QString& a) { return a == QLatin1String("R") ? QStringLiteral("Sim") : QStringLiteral("Não"); }

QString TextoValEst(const QString& v) {
  if (v == QLatin1String("A")) return QStringLiteral("Pela EMPRESA, mas aceita");
  if (v == QLatin1String("E")) return QStringLiteral("Pela EMPRESA");
  if (v == QLatin1String("G")) return QStringLiteral("Pela soma de TODAS AS EMPRESAS");
  if (v == QLatin1String("L")) return QStringLiteral("Pelo LOCAL");
  if (v == QLatin1String("N")) return QStringLiteral("Não valida");
  if (v == QLatin1String("S")) return QStringLiteral("Pelo GRUPO DE EMPRESAS");
  // An unknown code is shown as stored. The comparisons above are exact, while
  // SQLEstoqueDisponivel takes the first letter in upper case: a stored "e" is displayed as "e"
  // but selects the stock as E does.
  return v.trimmed().isEmpty() ? QString() : v;
}

QString TextoStatusItem(const QString& v) {
  if (v == QLatin1String("L")) return QStringLiteral("Liberada");
  if (v == QLatin1String("P")) return QStringLiteral("Pendente");
  if (v == QLatin1String("A")) return QStringLiteral("Atendimento");
  return v;
}

QColor CorFundoNota(double impExped, double impNota) {
  // The order decides when both values are above 0: yellow wins over cyan.
  if (impExped > 0) return QColor(Qt::yellow);
  if (impNota > 0) return QColor(Qt::cyan);
  return {};
}

QColor CorFonteNota(const QString& r) { return r == QLatin1String("S") ? QColor(Qt::red) : QColor(); }

QColor CorFonteItem(const QString& ativo) { return ativo == QLatin1String("N") ? QColor(Qt::red) : QColor(); }

// With a total of 100, a discount of 10, IPI 5, substitution 5 and a quantity of 5, the answer is
// 90 / 5 = 18; under rule 9 outside purchases it is 100 / 5 = 20. The zero test comes first
// because the quantity is the divisor.
std::optional<num::Decimal> VlrLiquido(const TValoresItem& v, int regraTabela, bool ladoCompra) {
  if (v.QtdNeg.Zero()) return std::nullopt;
  num::Decimal liq = v.VlrTot - v.VlrDesc - v.VlrRepred;
  if (regraTabela == 9 && !ladoCompra) liq += v.VlrIpi + v.VlrSubst;
  return liq / v.QtdNeg;
}

num::Decimal QtdNaUnidade(num::Decimal valor, const TUnidadeAlternativa& u, int casas) {
  if (!selecaoRegras::Converte(u)) return valor;
  // When the helper gives no result the original value is kept, but still rounded. Rounding means
  // that a trip through both functions may not return the start: 10 in a dividing unit of 12 at
  // two places shows 0.83, and 0.83 typed back gives 9.96.
  return unidades::QtdNaUnidade(valor, {u.Quantidade, u.DivideMultiplica, {}}).value_or(valor).Arredonda(casas);
}

num::Decimal QtdDaUnidade(num::Decimal digitado, const TUnidadeAlternativa& u, int casas) {
  if (!selecaoRegras::Converte(u)) return digitado;
  return unidades::QtdDaUnidade(digitado, {u.Quantidade, u.DivideMultiplica, {}}).value_or(digitado).Arredonda(casas);
}

num::Decimal PendenteWMS(QChar letra, num::Decimal qtdNeg, num::Decimal qtdWMS, num::Decimal qtdEntregue,
                         num::Decimal qtdConferida) {
  // With 10 negotiated, 4 in the WMS, 3 delivered and 1 checked, C and V leave 2 and the other
  // letters leave 5. The result is not held at 0, so it turns negative when the parts exceed the
  // negotiated quantity.
  if (letra == QLatin1Char('C') || letra == QLatin1Char('V')) return qtdNeg - qtdWMS - qtdEntregue - qtdConferida;
  return qtdNeg - qtdWMS - qtdConferida;
}

QString SQLEstoqueDisponivel(const QString& valEst, bool reservadoDisponivel) {
  const QString modo = valEst.trimmed().left(1).toUpper();
  // No statement is built for a blank mode, so the caller has to test for the empty text before
  // running it.
  if (modo.isEmpty()) return {};
  // CONTROLE1 and CONTROLE2 are two names for the same batch value and both need binding; a blank
  // in the first switches the batch filter off. Null stock or reserve counts as 0, and so does a
  // product without rows: rows of 10 with 3 reserved and 5 with a null reserve give 12.
  QString sql = QStringLiteral(
                    "SELECT COALESCE(SUM(COALESCE(EST.ESTOQUE, 0)%1), 0) AS DISPONIVEL FROM TGFEST EST"
                    " WHERE EST.CODPROD = :CODPROD AND (:CONTROLE1 = ' ' OR EST.CONTROLE = :CONTROLE2)")
                    .arg(reservadoDisponivel ? QString() : QStringLiteral(" - COALESCE(EST.RESERVADO, 0)"));
  // The parameters depend on the mode: CODEMP exists only for A, E, L and S, and CODLOCAL only for
  // L, so the binding has to follow the same choice. Other letters add no filter and sum over the
  // companies. In mode S a company whose EMPSOMA is null matches no row, which gives a stock of 0.
  if (modo == QLatin1String("A") || modo == QLatin1String("E"))
    sql += QStringLiteral(" AND EST.CODEMP = :CODEMP");
  else if (modo == QLatin1String("L"))
    sql += QStringLiteral(" AND EST.CODEMP = :CODEMP AND EST.CODLOCAL = :CODLOCAL");
  else if (modo == QLatin1String("S"))
    sql += QStringLiteral(
        " AND EST.CODEMP IN (SELECT E2.CODEMP FROM TGFEMP E2 WHERE E2.EMPSOMA ="
        " (SELECT E1.EMPSOMA FROM TGFEMP E1 WHERE E1.CODEMP = :CODEMP))");
  return sql;
}

QString ExprLiberacao() {
  using selecaoRegras::Lib;
  using selecaoRegras::Tra;
  // The first matching WHEN wins, so the order ranks the states: a note with one rejected and one
  // pending request is REPROVADO, and APROVADO is what remains when requests exist but none is
  // rejected or pending. The four texts must stay identical to those CondicaoLiberacoes compares
  // with.
  return QStringLiteral("CASE WHEN NOT ") + Lib({}) + QStringLiteral(" AND NOT ") + Tra({}) +
         QStringLiteral(" THEN 'SEM PENDÊNCIA' WHEN ") + Lib(QStringLiteral(" AND LIB.REPROVADO = 'S'")) +
         QStringLiteral(" OR ") + Tra(QStringLiteral(" AND TRA.STATUS = 'R'")) + QStringLiteral(" THEN 'REPROVADO' WHEN ") +
         Lib(QStringLiteral(" AND (LIB.DHLIB IS NULL OR LIB.VLRANTERIOR > 0 OR LIB.PERCANTERIOR > 0)")) +
         QStringLiteral(" OR ") + Tra(QStringLiteral(" AND TRA.STATUS IN ('P', '1', '2', '3')")) +
         QStringLiteral(" THEN 'PENDENTE' ELSE 'APROVADO' END");
}

QString CondicaoLiberacoes(bool semPendencia, bool reprovado, bool pendente, bool aprovado) {
  const int n = int(semPendencia) + int(reprovado) + int(pendente) + int(aprovado);
  // All four boxes would accept each state the expression can give, so the condition is dropped
  // and the query is spared its subqueries.
  if (n == 0 || n == 4) return {};
  QStringList estados;
  if (semPendencia) estados << QStringLiteral("'SEM PENDÊNCIA'");
  if (reprovado) estados << QStringLiteral("'REPROVADO'");
  if (pendente) estados << QStringLiteral("'PENDENTE'");
  if (aprovado) estados << QStringLiteral("'APROVADO'");
  // The text starts with "AND" and no blank before it, so the caller has to separate it from what
  // precedes. Reprovado and Pendente ticked end it with IN ('REPROVADO', 'PENDENTE').
  return QStringLiteral("AND (") + ExprLiberacao() + QStringLiteral(") IN (") + estados.join(QStringLiteral(", ")) +
         QLatin1Char(')');
}

QString ExprStatusWMS(QChar letra) {
  using selecaoRegras::SomaItens;
  if (!QStringLiteral("COPVDEJQLT").contains(letra)) return QStringLiteral("'Não Controlado pelo WMS'");
  // The first two sums cover only products under WMS control and the next two cover all items of
  // the note, so the sent test and the cut test work on different bases.
  const QString neg = SomaItens(QStringLiteral("IWMS.QTDNEG"), true);
  const QString wms = SomaItens(QStringLiteral("COALESCE(IWMS.QTDWMS, 0)"), true);
  const QString negTodos = SomaItens(QStringLiteral("IWMS.QTDNEG"), false);
  const QString conf = SomaItens(QStringLiteral("COALESCE(IWMS.QTDCONFERIDA, 0)"), false);
  // The order of the branches matters. The test for a zero negotiated sum must precede the one for
  // a zero sent sum, or a note without WMS products would fall into the cut and not-sent texts.
  // With 10 negotiated, all under WMS: 4 sent is partly sent, 0 sent with 3 checked is partly cut,
  // and 0 sent with 10 checked is totally cut.
  return QStringLiteral(
             "CASE WHEN COALESCE(TPO.UTILIZAWMS, 'N') = 'N' OR COALESCE((SELECT EWMS.UTILIZAWMS FROM TGFEMP EWMS"
             " WHERE EWMS.CODEMP = CAB.CODEMP), 'N') <> 'S' THEN 'Não Controlado pelo WMS'"
             " WHEN TPO.TIPATUALWMS = 'E' THEN CASE WHEN EXISTS (SELECT 1 FROM TGWREC RWMS WHERE RWMS.NUNOTA ="
             " CAB.NUNOTA) THEN 'Enviado totalmente' ELSE 'Não enviado' END"
             " WHEN %1 = 0 THEN 'Não Controlado pelo WMS'"
             " WHEN %2 = 0 THEN CASE WHEN %3 = %4 THEN 'Pedido totalmente cortado' WHEN %4 > 0 THEN"
             " 'Pedido parcialmente cortado' ELSE 'Não enviado' END"
             " WHEN %2 = %1 THEN 'Enviado totalmente' ELSE 'Enviado parcialmente' END")
      .arg(neg, wms, negTodos, conf);
}

// Receiving letters read one view and dispatching letters the other; a note without a row there
// shows as not sent. The remaining letters give an empty text, which cannot stand as a column in a
// SELECT list.
QString ExprSituacaoWMS(QChar letra) {
  if (QStringLiteral("CDO").contains(letra))
    return QStringLiteral(
        "COALESCE((SELECT VREC.DESCR_SITUACAO FROM VGWRECSITUACAO VREC WHERE VREC.NUNOTA = CAB.NUNOTA), 'Não Enviado')");
  if (QStringLiteral("EPV").contains(letra))
    return QStringLiteral(
        "COALESCE((SELECT VSEP.DESCR_SITUACAO FROM VGWSEPSITUACAO VSEP WHERE VSEP.NUNOTA = CAB.NUNOTA), 'Não Enviado')");
  return {};
}

// Zeros before the first contract are passed over, later ones are not: 0, 5, 5 agrees, 5, 0 does
// not, and an empty list or one of zeros agrees.
bool MesmoContrato(const QList<qint64>& contratos) {
  qint64 primeiro = 0;
  for (qint64 c : contratos) {
    if (primeiro != 0 && c != primeiro) return false;
    if (primeiro == 0) primeiro = c;
  }
  return true;
}

QList<qint64> ListaInteirosParametro(const QString& chave, const QString& texto) {
  QList<qint64> r;
  static const QRegularExpression inteiro(QStringLiteral("^-?\\d{1,18}$"));
  // Runs of line breaks count as one separator and lines of blanks are skipped below, so trailing
  // empty lines in the parameter are harmless.
  for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
    const QString l = linha.trimmed();
    if (l.isEmpty()) continue;
    if (!inteiro.match(l).hasMatch())
      throw Exception(QStringLiteral("Verifique as informações do parâmetro \"%1\", pois nem todas são números inteiros.")
                          .arg(chave));
    r << l.toLongLong();
  }
  // Sorting keeps duplicates; ConjuntoTOPs drops them by building a set.
  std::sort(r.begin(), r.end());
  return r;
}

QSet<qint64> ConjuntoTOPs(const QString& chave, const QString& texto) {
  QString linhas = texto;
  // Turns each run of separators into one line break so that ListaInteirosParametro can do the
  // parsing and the refusing: "10, 20;10" becomes three lines and then the set of 10 and 20.
  linhas.replace(QRegularExpression(QStringLiteral("[,;\\s]+")), QStringLiteral("\n"));
  const QList<qint64> lista = ListaInteirosParametro(chave, linhas);
  return QSet<qint64>(lista.begin(), lista.end());
}

QString TextoTpEmisNFe(const QString& v) {
  if (v == QLatin1String("1")) return QStringLiteral("Sec. da Faz.");
  if (v == QLatin1String("2")) return QStringLiteral("Danfe de Segurança");
  if (v == QLatin1String("3")) return QStringLiteral("S.C.Amb.Nac.");
  if (v == QLatin1String("4")) return QStringLiteral("DPEC");
  return QString();
}

QString TextoTpEmisNFSe(const QString& v) {
  if (v == QLatin1String("1")) return QStringLiteral("Sec.Munic. da Faz.");
  if (v == QLatin1String("2")) return QStringLiteral("RPS - Rec.Prov.Serviço");
  return QString();
}

TEstadoMenu EstadoMenu(const TLinhaMenu& l) {
  TEstadoMenu e;
  const bool confirmada = l.StatusNota == QLatin1String("L");
  e.PesquisarHabilitado = l.ListaAberta;
  e.PesquisarTexto = l.ListaAberta ? QStringLiteral("Pesquisar por ") + l.RotuloOrdem + QStringLiteral("...")
                                   : QStringLiteral("Pesquisar...");
  e.Colar = l.NotaCopiada;
  e.Duplicar = l.Letra != QLatin1Char('Z');
  e.Etiquetas = l.TemLinhas && l.DireitoImprimir;
  e.Exportacao = l.TemLinhas;
  // Needs the NF-e option, a row in the list and a TOP that emits NF-e; it changes only the
  // caption of the print entry, not whether the entry is enabled.
  const bool danfe = l.OpcaoNFe && l.TemLinhas && (l.TopNFe == QLatin1String("N") || l.TopNFe == QLatin1String("C") ||
                                               l.TopNFe == QLatin1String("A"));
  // In the harvest mode the orders of letter 2 print as orders, the rest
  // as notes; a TOP that emits NF-e prints the DANFE.
  const QString impressao = !l.Safra                     ? QStringLiteral("Imprimir Nota...")
                            : l.Letra == QLatin1Char('2') ? QStringLiteral("Imprime Pedido...")
                                                          : QStringLiteral("Imprime Nota...");
  e.ImprimirNotaTexto = danfe ? QStringLiteral("Imprimir Nota/DANFE...") : impressao;
  // The print right comes first and the block below can only take it away, so ImpNFCentral does
  // not give printing to a user without the right.
  e.ImprimirNota = e.ReimprimirNota = l.DireitoImprimir;
  if (!l.ImpNFCentral) {
    // Letter 8 loses printing only without the storage option; the other letters listed lose it in
    // both cases.
    const bool vedada = QStringLiteral("134CDENTV").contains(l.Letra) || (l.Letra == QLatin1Char('8') && !l.Armazem);
    if (vedada) e.ImprimirNota = e.ReimprimirNota = false;
  }
  // Has to follow the print rules, since it reads their final result. Letter P with ImpNaoConf "S"
  // then enables e-mail by itself, whatever the print right and the SMTP setting.
  e.EnviaEmail = e.ImprimirNota && l.SmtpConfigurado;
  if (!e.EnviaEmail) e.EnviaEmail = l.Letra == QLatin1Char('P') && l.ImpNaoConf == QLatin1String("S");
  // Open only while the note is unconfirmed, has budget records and has no note made from it.
  e.ExcLibOrc = l.TemLinhas && !confirmada && l.TemOrcamento && !l.TemDerivada;
  e.GerarTransferencia = (l.Letra == QLatin1Char('C') || l.Letra == QLatin1Char('T')) &&
                         l.GerarTransf == QLatin1String("S") && confirmada;
  // A unique number of 0 means there is no note to act on and hides both entries. The NF-e caption
  // below is built even then.
  e.NFeVisivel = l.OpcaoNFe && l.NuNota != 0;
  e.NFSeVisivel = l.OpcaoNFSe && l.NuNota != 0;
  e.NFeTexto = QStringLiteral("Nota Fiscal Eletrônica - Número Único: ") + QString::number(l.NuNota) +
               QStringLiteral("...");
  return e;
}

QString ValidaDataFaturamento(TDateTime data, TDateTime servidor, QChar letra, QChar gerada, TDateTime maxDtFatur) {
  // Whole days are compared, so a date at 08:00 passes when the server reads 15:00 of the same
  // day. A date of 0 and the listed letter O are accepted without further checks.
  if (data == 0 || std::floor(data) >= std::floor(servidor) || letra == QLatin1Char('O')) return {};
  // An earlier day is still accepted for generated letter V when no invoicing lies after it
  // (maxDtFatur 0); the other generated letters are refused for being before the server's date.
  if (gerada == QLatin1Char('V'))
    return maxDtFatur == 0 ? QString() : QStringLiteral("Existe faturamento posterior a esta data!");
  return QStringLiteral("Data anterior a data do servidor!");
}

}  // namespace selecao
