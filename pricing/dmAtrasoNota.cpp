/*
 * Runs the commercial checks of one note and sorts the outcome into warnings, pending liberations
 * and errors. ValidarNota opens the note and its partner first, because the later steps read both
 * rows, then goes through the checks one after another. A check with a limit goes through the
 * local verifica, which passes an event number, the limit and the current value to
 * VerificaLiberacao. Several checks also drop the open request of their event when they no longer
 * apply. BaseNota and ValorItensBonificados supply amounts to those checks. Amounts are integers
 * with 10000 units to 1, and numbers of days are scaled the same way.
 */
#include <cmath>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "base/rotinas.h"
#include "base/servicos/IDmGeraFin.h"
#include "base/servicos/IDmNumeracao.h"
#include "pricing/dmAtrasoComercial.h"
#include "pricing/dmAtrasoInterno.h"
#include "pricing/dmDesconto.h"
#include "pricing/dmEstComercial.h"
#include "pricing/dmLimCredito.h"
#include "pricing/dmMargem.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/Query.h"
#include "platform/os/Regional.h"

namespace {
namespace dmAtrasoNota {

// Prefix for the checks whose message is built at run time. The two leading blanks match the other
// lines put in the lists.
const QString kAtrAguardando = QString::fromUtf8("  Aguardando Liberação: ");

// Clears the running flag however the checks end.
struct AtrEmValidacao {
  // Holds a reference, so the flag must outlive this object; here it belongs to the instance's own
  // state.
  explicit AtrEmValidacao(bool& f) : flag(f) { flag = true; }
  // Runs on the early returns and on a thrown exception too. Without it, one failed check would
  // leave the flag set and later calls would be refused.
  ~AtrEmValidacao() { flag = false; }
  bool& flag;
};

}  // namespace dmAtrasoNota
}  // namespace

// Works on the note already open in queNota and returns the value that the minimum profit and
// margin percentages apply to. SOMAPRECO is taken when it is not zero; otherwise the item sum has
// the item discounts added back. With SOMAPRECO 0, SOMA 950.00 and VLRDESCTOTITEM 50.00 the base
// starts at 1000.00, before the charges below.
qint64 TdmAtrasoComercial::BaseNota() {
  const db::Query& cab = *queNota;
  db::Query& soma = *DmEst().queSomaIte;
  soma.Close();
  soma.ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(AtrInteiro(cab, "NUNOTA"));
  soma.Open();
  const double somaPreco = Arredonda(soma.FieldByName(QStringLiteral("SOMAPRECO")).AsFloat(), 2);
  // The sums arrive as floating point and are rounded to 2 places before they become currency, so
  // that the integer additions below are exact.
  qint64 base = somaPreco != 0 ? num::ParaMoeda(somaPreco)
                               : num::ParaMoeda(Arredonda(soma.FieldByName(QStringLiteral("SOMA")).AsFloat(), 2)) +
                                     AtrMoedaCampo(cab, "VLRDESCTOTITEM");
  soma.Close();
  base += AtrMoedaCampo(cab, "VLRSEG") + AtrMoedaCampo(cab, "VLRDESTAQUE") + AtrMoedaCampo(cab, "VLRJURO");
  // Packaging and its IPI enter the base only when TIPIPIEMB is I, and freight only when TIPFRETE
  // is S.
  if (AtrCampo(cab, "TIPIPIEMB") == QLatin1String("I")) base += AtrMoedaCampo(cab, "IPIEMB") + AtrMoedaCampo(cab, "VLREMB");
  if (AtrCampo(cab, "TIPFRETE") == QLatin1String("S")) base += AtrMoedaCampo(cab, "VLRFRETE");
  return base;
}

qint64 TdmAtrasoComercial::ValorItensBonificados(qint64 nuNota) {
  return num::ParaMoeda(
      dm_.dba
          .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRTOT + COALESCE(VLRIPI, 0) + COALESCE(VLRSUBST, 0)"
                                      " - COALESCE(VLRDESC, 0)), 0) FROM TGFITE"
                                      " WHERE NUNOTA = :NUNOTA AND USOPROD IN ('F', 'B')"),
                       {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
          .toDouble());
}

void TdmAtrasoComercial::ValidarNota(qint64 nuNota, QStringList& avisos, QStringList& pendentes, QStringList& erros) {
  // The instance keeps the opened note and partner: a second run while one
  // is going would check with the other's rows.
  if (d_->validando) throw Exception(QString::fromUtf8("Verificação comercial já em andamento."));
  // Created after the test above, so a refused call does not clear the flag of the run in
  // progress. It also comes before the first return.
  dmAtrasoNota::AtrEmValidacao emValidacao(d_->validando);
  // The results of an earlier call are dropped here, so a note that leaves early below comes back
  // with empty lists.
  Rastro.clear();
  avisos.clear();
  pendentes.clear();
  erros.clear();
  if (nuNota == 0) return;

  Rastro << QStringLiteral("Abrir Cab");
  AbreNota(nuNota);
  // A reference to the query, not a copy of the row: once AbreNota runs again after the tax
  // calculation, the reads through cab see the new row.
  const db::Query& cab = *queNota;
  if (cab.IsEmpty()) return;
  const int codTipOper = static_cast<int>(AtrInteiro(cab, "CODTIPOPER"));
  const QString tipMov = AtrCampo(cab, "TIPMOV");
  const int codParc = static_cast<int>(AtrInteiro(cab, "CODPARC"));
  // Only movements V, P and L are checked, with a partner and an operation type other than the one
  // in TopImpFiscal. Other notes end here without a message.
  if (codTipOper == 0 || codTipOper == ParamComerciais.TopImpFiscal ||
      (tipMov != QLatin1String("V") && tipMov != QLatin1String("P") && tipMov != QLatin1String("L")) || codParc == 0)
    return;

  Rastro << QStringLiteral("Abrir Parc");
  d_->AbreParceiro(*queParceiro, codParc);
  // Must be set before the first ExcluiLiberacaoPendente, which is given only the event and not
  // the note.
  d_->nuNotaExclusao = nuNota;
  const db::Query& par = *queParceiro;
  TdmNumeracao& numeracao = RegistroDmNumeracao::Instancia();

  // One liberation check: the pending line when a request was registered.
  auto verifica = [&](int evento, qint64 limite, qint64 atual, double total, const QString& linha) {
    // The return value and the request are separate answers: solicitou tells whether a pending
    // line is due, ok whether the check passed. Profit and margin pass a null line, so they add no
    // pending entry and use the returned value to decide on an error.
    bool solicitou = false;
    const bool ok = VerificaLiberacao(nuNota, evento, limite, atual, total, solicitou, false);
    if (solicitou && !linha.isNull()) pendentes << linha;
    return ok;
  };

  if (tipMov == QLatin1String("P")) {
    Rastro << QStringLiteral("ValidarCapM3");
    ValidarCapM3(nuNota, &pendentes, false, &erros);
  }

  Rastro << QStringLiteral("dmNumeracao.ValidarTipNegoc");
  numeracao.ValidarTipNegoc(nuNota, erros);

  // Partner blocks.
  const QString motBloq = par.FieldByName(QStringLiteral("MOTBLOQ")).AsString();
  // A reason made of blanks counts as none, while the messages show the text as it was stored.
  const bool temMotivo = !motBloq.trimmed().isEmpty();
  const bool bloqueado = AtrCampo(par, "BLOQUEAR") == QLatin1String("S");
  const bool vista = EhVendaVista();
  // The reason of a partner that is not blocked is only a warning. On a blocked partner it is an
  // error for a cash sale here, and for a term sale in the test further down.
  if (!bloqueado && temMotivo) avisos << QStringLiteral("  Aviso: ") + motBloq;
  if (vista && bloqueado && temMotivo) erros << QStringLiteral("  Erro: ") + motBloq;
  const bool prazoCliente = AtrCampo(cab, "VALPRAZOCLIENTE") == QLatin1String("S");
  // NULL and 0 differ: NULL means the partner has no term on record and skips both tests of it,
  // whereas 0 blocks the term.
  const db::Field& prazoPag = par.FieldByName(QStringLiteral("PRAZOPAG"));
  if (prazoCliente && !prazoPag.IsNull() && prazoPag.AsInteger() == 0)
    erros << QString::fromUtf8("  Erro: Prazo bloqueado no cadastro de Parceiros.");
  if (!vista) {
    QString motivoMatriz;
    // The partner's own block comes first. The head office is asked only when the partner is free,
    // so a term sale gets at most one of these two errors.
    if (bloqueado)
      erros << QString::fromUtf8("  Erro: Venda à prazo bloqueada. Motivo: ") + motBloq;
    else if (d_->MatrizBloqueada(*this, motivoMatriz) != 0)
      erros << QString::fromUtf8("  Erro: Venda à prazo bloqueada pela Matriz. Motivo: ") + motivoMatriz;
  }

  // Payment terms (days passed as currency values).
  Rastro << QStringLiteral("DMEST.PrazoMedio");
  const qint64 prazoMedMax = AtrInteiro(cab, "PRAZOMEDMAX");
  // A limit of 0 means the negotiation type sets none, so an open request of event 5 is removed
  // instead. With PRAZOMEDMAX 30 and an average of 45 days, the call compares 300000 with 450000.
  if (prazoMedMax != 0)
    verifica(5, prazoMedMax * 10000, static_cast<qint64>(DmEst().PrazoMedio(nuNota)) * 10000, 0,
             QString::fromUtf8("  Aguardando Liberação: Prazo médio de vencimento maior que o permitido no Tipo de "
                        "Negociação."));
  else
    ExcluiLiberacaoPendente(5);
  Rastro << QStringLiteral("DMEST.PrazoMax");
  const qint64 prazoMax = AtrInteiro(cab, "PRAZOMAX");
  // Same pattern as the average term, but for the longest term of the note and event 6.
  if (prazoMax != 0)
    verifica(6, prazoMax * 10000, static_cast<qint64>(DmEst().PrazoMax(nuNota)) * 10000, 0,
             QString::fromUtf8("  Aguardando Liberação: Prazo de vencimento maior que o máximo permitido no Tipo de "
                        "Negociação."));
  else
    ExcluiLiberacaoPendente(6);
  Rastro << QString::fromUtf8("Prazo Médio");
  // The average term is checked a second time, now against the partner's own limit, and only when
  // the negotiation type asks for it through VALPRAZOCLIENTE.
  if (prazoCliente && !prazoPag.IsNull())
    verifica(7, prazoPag.AsInteger() * 10000, static_cast<qint64>(DmEst().PrazoMedio(nuNota)) * 10000, 0,
             QString::fromUtf8("  Aguardando Liberação: Prazo médio de vencimento maior que o permitido no cadastro de "
                        "Parceiros."));

  // Overdue titles at the server's date of this call.
  Rastro << QStringLiteral("Atraso");
  const QString validaAtraso = AtrCampo(cab, "VALIDAATRASO");
  // N skips the check and A only warns. A cash sale only warns as well, whatever other value is
  // set. In the remaining cases a liberation is asked for.
  if (validaAtraso != QLatin1String("N")) {
    // Abre has to come before MensagemAtraso and DiasAtraso, which take no partner and answer for
    // the one last opened.
    Abre(codParc);
    const QString mensagem = MensagemAtraso();
    if (!mensagem.isEmpty()) {
      // No delay is tolerated by the request itself: the limit is 0, so 10 days overdue go in as
      // 100000 against 0.
      if (validaAtraso == QLatin1String("A") || EhVendaVista())
        avisos << QStringLiteral("  Aviso: ") + mensagem;
      else
        verifica(8, 0, static_cast<qint64>(DiasAtraso()) * 10000, 0, dmAtrasoNota::kAtrAguardando + mensagem);
    }
  }

  // Taxes and titles brought in line before the checks read them.
  const QString calcIcms = AtrCampo(cab, "CALCICMS");
  // The calculation is limited to notes whose STATUSNOTA is not L and whose ICMS base is still
  // zero, so a base already present is not replaced from here.
  if (AtrCampo(cab, "STATUSNOTA") != QLatin1String("L") && AtrMoedaCampo(cab, "BASEICMS") == 0 &&
      (calcIcms == QLatin1String("G") || calcIcms == QLatin1String("C"))) {
    Rastro << QStringLiteral("dmNumeracao.CalculaICMS");
    // The numbering module is a shared instance. Silencioso is therefore put back on both paths,
    // since leaving it on after an exception would also affect its other users.
    numeracao.Silencioso = true;
    try {
      numeracao.CalculaICMS(nuNota, 1);
    } catch (...) {
      numeracao.Silencioso = false;
      throw;
    }
    numeracao.Silencioso = false;
    // Reopened so that the financial fields below and the note value read later come from the row
    // as it stands after the calculation.
    AbreNota(nuNota);
    const int atualFin = static_cast<int>(AtrInteiro(cab, "ATUALFIN"));
    if (atualFin != 0) {
      Rastro << QStringLiteral("dmGeraFin");
      const QString provisao = AtrCampo(cab, "TIPATUALFIN") == QLatin1String("P") ? QStringLiteral("S")
                                                                                   : QStringLiteral("N");
      // A note without titles gets them generated, and one that has them only gets its instalments
      // recalculated; generating again would work on top of the existing ones.
      if (GeraFin().QuantidadeTitulos(nuNota) == 0)
        GeraFin().GeraFinanceiro(nuNota, atualFin, 0, provisao);
      else
        GeraFin().RecalculaParcelasFormula(nuNota, atualFin, provisao);
    }
  }

  // Read only now, because the calculation above may have changed the note. The checks below use
  // this one value.
  const qint64 vlrNota = AtrMoedaCampo(cab, "VLRNOTA");
  const TDateTime dtNeg = cab.FieldByName(QStringLiteral("DTNEG")).AsDateTime();
  const qint64 brinde = ValorItensBonificados(nuNota);

  // Credit limits.
  const bool creditoAtivo = ParamComerciais.ValLimCred != 0;
  Rastro << QStringLiteral("ValidarLimiteCred");
  {
    qint64 limite = 0, debito = 0;
    QString mensagem;
    // The partner's limit matters only when it is not zero, unless LimCredMatriz is on. The value
    // tested leaves out the bonus items: a note of 1000.00 with 100.00 of them counts 900.00. When
    // the check is skipped the message stays empty, which removes the open request of event 3.
    if (creditoAtivo && !EhVendaVistaOuConsumidor() &&
        (ParamComerciais.LimCredMatriz || AtrMoedaCampo(par, "LIMCRED") != 0))
      ValidarLimiteCred(codParc, nuNota, dtNeg, vlrNota - brinde, limite, debito, mensagem);
    if (!mensagem.isEmpty())
      verifica(3, limite, debito, 0, dmAtrasoNota::kAtrAguardando + mensagem);
    else
      ExcluiLiberacaoPendente(3);
  }
  Rastro << QStringLiteral("ValidarLimiteCredMensal");
  {
    qint64 limite = 0, debito = 0;
    QString mensagem;
    // Same gate as above, but with the monthly limit of the partner.
    if (creditoAtivo && !EhVendaVistaOuConsumidor() &&
        (ParamComerciais.LimCredMatriz || AtrMoedaCampo(par, "LIMCREDMENSAL") != 0))
      ValidarLimiteCredMensal(nuNota, codParc, limite, debito, mensagem);
    if (!mensagem.isEmpty())
      verifica(15, limite, debito, 0, dmAtrasoNota::kAtrAguardando + mensagem);
    else
      ExcluiLiberacaoPendente(15);
  }
  Rastro << QStringLiteral("dmLimCredito.ValidarGrupoLimCred");
  {
    qint64 limite = 0, valor = 0;
    QString mensagem;
    // Cash sales and consumers are not exempted here, unlike in the two checks above; only the
    // general credit switch counts.
    if (creditoAtivo) LimCredito().ValidarGrupoLimCred(nuNota, codParc, dtNeg, limite, valor, mensagem);
    if (!mensagem.isEmpty())
      verifica(42, limite, valor, 0, dmAtrasoNota::kAtrAguardando + mensagem);
    else
      ExcluiLiberacaoPendente(42);
  }

  // Note value against the negotiation type.
  Rastro << QString::fromUtf8("Venda Mínima");
  const qint64 vendaMin = AtrMoedaCampo(cab, "VENDAMIN");
  // A minimum is passed with its sign inverted, as events 12, 19 and 48 also do, while a maximum
  // keeps its sign. A VENDAMIN of 500.00 goes in as -5000000.
  if (vendaMin != 0 && vendaMin > vlrNota)
    verifica(13, -vendaMin, vlrNota - brinde, 0,
             QString::fromUtf8("  Aguardando Liberação: Valor da nota inferior ao limite mínimo do tipo de negociação."));
  Rastro << QString::fromUtf8("Venda Máxima");
  const qint64 vendaMax = AtrMoedaCampo(cab, "VENDAMAX");
  if (vendaMax != 0 && vendaMax < vlrNota)
    verifica(14, vendaMax, vlrNota - brinde, 0,
             QString::fromUtf8("  Aguardando Liberação: Valor da nota superior ao limite máximo do tipo de negociação."));

  Rastro << QString::fromUtf8("Exigir Liberação");
  // The note value plays no part: a fixed 1 (10000) is set against a limit of 0, so the marked TOP
  // alone leads to the request. Event 41 works the same way.
  if (AtrCampo(cab, "EXIGELIB") == QLatin1String("S"))
    verifica(18, 0, 10000, 1,
             QString::fromUtf8("  Aguardando Liberação: \"Exigir Liberação antes da Confirmação\" marcado na TOP."));

  Rastro << QStringLiteral("ValidarDesconto");
  // The lists go in the order warnings, errors, pending, unlike the parameters of this method.
  // They share one type, so the compiler would not notice a swap.
  ValidaDescontosNota(avisos, erros, pendentes);

  Rastro << QString::fromUtf8("Bonificação");
  const bool topBonificacao = AtrCampo(cab, "BONIFICACAO") == QLatin1String("S");
  if (topBonificacao) {
    const QString descBonif = AtrCampo(par, "DESCBONIF");
    // P and J refuse the bonus outright. S has it measured by ValidaBonificacao, and only when
    // DESCPROM is L.
    if (descBonif == QLatin1String("P") || descBonif == QLatin1String("J"))
      erros << QString::fromUtf8("  Erro: A TOP permite Desconto de Bonificação mas o cadastro de parceiro não permite.");
    else if (descBonif == QLatin1String("S") && AtrCampo(cab, "DESCPROM") == QLatin1String("L") &&
             !Desconto().ValidaBonificacao(nuNota))
      erros << QString::fromUtf8("  Erro: Bonificação superior ao limite permitido.");
  }

  Rastro << QString::fromUtf8("Desconto Bonificado");
  if (Param.DescBonif) {
    // On a bonus TOP the whole note is the bonus; on others it is the sum of the item bonus
    // discounts. A result of 0 asks for nothing.
    const qint64 bonificacao =
        topBonificacao
            ? vlrNota
            : num::ParaMoeda(dm_.dba
                               .SelectValue(QStringLiteral("SELECT COALESCE(SUM(VLRDESCBONIF), 0) FROM TGFITE"
                                                           " WHERE NUNOTA = :NUNOTA"),
                                            {{QStringLiteral("NUNOTA"), {nuNota, db::FieldType::Integer}}})
                               .toDouble());
    if (bonificacao != 0)
      verifica(23, 0, bonificacao, 0,
               QString::fromUtf8("  Aguardando Liberação: Desconto de Bonificação acima do permitido na liberação."));
  }

  Rastro << QStringLiteral("ValidarLimiteCredPorMedia");
  {
    qint64 limite = 0, total = 0;
    QString mensagem;
    if (AtrCampo(cab, "VALIDAMEDIANEGOC") == QLatin1String("S"))
      ValidarLimiteCredPorMedia(nuNota, codParc, limite, total, mensagem);
    if (!mensagem.isEmpty())
      verifica(26, limite, total, 0, dmAtrasoNota::kAtrAguardando + mensagem);
    else
      ExcluiLiberacaoPendente(26);
  }

  Rastro << QString::fromUtf8("Exige Análise de Itens");
  if (AtrCampo(cab, "EXIGANALITENS") == QLatin1String("S"))
    verifica(41, 0, 10000, 1,
             QString::fromUtf8("  Aguardando Liberação: \"Exigir liberação com análise dos itens antes da confirmação\" "
                        "marcado na TOP."));

  Rastro << QString::fromUtf8("Exige Liberação Sempre");
  // Here the value of the note itself is set against a limit of 0, and the same amount is also
  // passed as a plain number.
  if (AtrCampo(cab, "EXIGELIBSEMPRE") == QLatin1String("S"))
    verifica(44, 0, vlrNota, num::DeMoeda(vlrNota),
             QString::fromUtf8("  Aguardando Liberação: \"TOP marcada para sempre exigir liberação."));

  // Freight.
  Rastro << QStringLiteral("Frete CIF");
  const QString cifFob = AtrCampo(cab, "CIF_FOB");
  if (cifFob == QLatin1String("C")) {
    // The LIMCIF parameter counts for movements P and V; for L it is taken as 0.
    const qint64 limCif = tipMov == QLatin1String("P") || tipMov == QLatin1String("V") ? Param.LimCIF : 0;
    qint64 minimo = 0;
    QString motivo;
    const qint64 codReg = AtrInteiro(par, "CODREG");
    // The region's minimum is looked up only when the partner has a region and the note updates
    // the financial side.
    if (codReg != 0 && AtrInteiro(cab, "ATUALFIN") != 0) {
      minimo = num::ParaMoeda(dm_.dba
                                .SelectValue(QStringLiteral("SELECT FRETEMIN FROM TSIREG WHERE CODREG = :CODREG"),
                                             {{QStringLiteral("CODREG"), {codReg, db::FieldType::Integer}}})
                                .toDouble());
      if (vlrNota < minimo) motivo = QString::fromUtf8("(Cadastro de Região).");
    }
    // LIMCIF is the fallback for a region without a minimum. It applies only when company and
    // partner are in different cities, which is why the company's city is looked up this late.
    if (minimo == 0 && limCif != 0 && limCif > vlrNota) {
      const qint64 cidEmp =
          dm_.dba
              .SelectValue(QStringLiteral("SELECT CODCID FROM TSIEMP WHERE CODEMP = :CODEMP"),
                           {{QStringLiteral("CODEMP"), {AtrInteiro(cab, "CODEMP"), db::FieldType::Integer}}})
              .toLongLong();
      if (cidEmp != AtrInteiro(par, "CODCID")) {
        minimo = limCif;
        motivo = QString::fromUtf8("(Parâmetro LIMCIF).");
      }
    }
    if (limCif > vlrNota && minimo != 0)
      verifica(12, -minimo, vlrNota, 0, QString::fromUtf8("  Valor mínimo de Nota p/frete CIF não atingido ") + motivo);
  } else {
    // A blank freight type is treated like F. Freight with a value but no carrier is an error, not
    // a request.
    if ((cifFob == QLatin1String("F") || cifFob.isEmpty()) && AtrInteiro(cab, "CODPARCTRANSP") == 0 &&
        AtrMoedaCampo(cab, "VLRFRETE") != 0)
      erros << QStringLiteral("  Frete FOB exige que a transportadora seja informada.");
    ExcluiLiberacaoPendente(12);
  }

  // Origin documents.
  if (AtrCampo(cab, "EXIGECOTACAO") == QLatin1String("S") && !numeracao.TodosItensComOrigem(nuNota))
    erros << (tipMov == QLatin1String("V") ? QStringLiteral("  A TOP exige que tenha Pedido de origem.")
                                           : QStringLiteral("  A TOP exige que tenha Nota de origem."));

  // Fixed assets: checked only; their purchase data and write-off belong to
  // the confirmation of the note.
  if (AtrCampo(cab, "ATUALBEM") != QLatin1String("N")) numeracao.ValidaImobilizado(nuNota);

  // Minimum profit and margin of the negotiation type.
  if (AtrInteiro(cab, "CODTIPVENDA") != 0) {
    const double lucroMin = cab.FieldByName(QStringLiteral("LUCROMIN")).AsFloat();
    const double margemMin = cab.FieldByName(QStringLiteral("MARGEMMIN")).AsFloat();
    // Both minimums off means BaseNota and its query are not needed.
    const double base = lucroMin != 0 || margemMin != 0 ? num::DeMoeda(BaseNota()) : 0;
    Rastro << QString::fromUtf8("Lucro Mínimo");
    if (lucroMin != 0) {
      // With a base of 1000.00 and LUCROMIN 15 the minimum is 150.00. A profit of 120.00 falls
      // short, so event 19 gets -1500000 and 1200000, with 15 as the total.
      const double minimo = num::Dec(base).Percentual(num::Dec(lucroMin)).Arredonda(2).Valor();
      const double lucro = Arredonda(Margem().LucroNota(static_cast<int>(nuNota)), 2);
      // The liberation is tried first, and the error is added only when it is not granted. The &&
      // keeps verifica from running when the profit is sufficient.
      if (minimo > lucro &&
          !verifica(19, -num::ParaMoeda(minimo), num::ParaMoeda(lucro), lucroMin, QString()))
        erros << QStringLiteral("  ") +
                     QString::fromUtf8("Lucro: %1\rMínimo no tipo de negociação: %2\r\rLucro abaixo do permitido no tipo de "
                                "negociação!!")
                         .arg(conv::Numero82(lucro), conv::Numero82(minimo));
    }
    Rastro << QString::fromUtf8("Margem Mínima");
    if (margemMin != 0) {
      // Same calculation as for the profit, with the contribution margin and event 48.
      const double minimo = num::Dec(base).Percentual(num::Dec(margemMin)).Arredonda(2).Valor();
      const double margem = Arredonda(Margem().MargemContribNota(static_cast<int>(nuNota)), 2);
      if (minimo > margem &&
          !verifica(48, -num::ParaMoeda(minimo), num::ParaMoeda(margem), margemMin, QString()))
        erros << QStringLiteral("  ") +
                     QString::fromUtf8("Margem: %1\rMínima no tipo de negociação: %2\r\rMargem abaixo do permitido no tipo "
                                "de negociação!!")
                         .arg(conv::Numero82(margem), conv::Numero82(minimo));
    }
  }

  // The item formula check, except on the company's accompanying TOP.
  ExcluiLiberacaoPendente(27);
  // The removal above runs for the accompanying TOP as well, so that no open request of event 27
  // stays behind when the check is skipped.
  if (codTipOper != dm_.CodTipOperAcomp(static_cast<int>(AtrInteiro(cab, "CODEMP")))) {
    Rastro << QStringLiteral("Validar Descontos");
    ValidaFormulaItens(avisos, erros, pendentes);
  }
}
