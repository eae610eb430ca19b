// Note-level tax helpers of the totals: the IPI, ICMS and ST of the
// header's accessory values, the ICMS of the freight, the factor a service
// discount leaves on the services, the income tax withheld on the note and
// the guaranteed-ST row. Amounts are exact decimals rounded to 2 places at
// each step; ratios are floating point, a zero denominator giving 0.
#include <QVariantMap>
#include <functional>

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "commercial/notes/consultaMotor.h"
#include "commercial/notes/dmNumeracao.h"
#include "pricing/dadosImposto.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmImpostosDecimal.h"
#include "pricing/paramComerciais.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

using impostos::Dec;
using impostos::TDecimal;

namespace {
namespace dmNumeracaoImpostosNota {

// Hands the assignment to GravaSemEventos as a lambda. Both methods that use it call conv::Edita
// on the header before the first write.
void GravaValorCab(db::DataSet& ds, const char* campo, double valor) {
  GravaSemEventos(ds, campo, [valor](db::Field& f) { f.SetAsFloat(valor); });
}

// The query must name its single parameter :COD. The text comes back trimmed, so a flag padded
// with blanks still equals a one-letter literal, and a null column reads as an empty string, which
// differs from both "N" and "S".
QString ColunaNota(TDmTSI& dm, const QString& sql, qint64 codigo) {
  return dm.dba.SelectValue(sql, {{QStringLiteral("COD"), conv::Int(codigo)}}).toString().trimmed();
}

}  // namespace dmNumeracaoImpostosNota
}  // namespace

// ---- taxes of the accessory values ----------------------------------------------------

void TdmNumeracaoMotor::SomaIPIAcessorio(double& baseTotal, double& valorTotal, double& valor, double fator,
                                         double taxa, double acessorio, bool aplica) {
  // Cleared before the guard, so an accessory that does not apply returns 0 and leaves both totals
  // as they were.
  valor = 0;
  if (!aplica || !(acessorio > 0) || !(taxa > 0)) return;
  // The base is rounded before the rate is applied, and taxa is a multiplier rather than a
  // percentage: an accessory of 200 with factor 0.5 and rate 0.1 gives a base of 100.00 and a tax
  // of 10.00.
  const TDecimal base = Dec(acessorio).Vezes(Dec(fator)).Arredonda(2);
  const TDecimal v = Dec(taxa).Vezes(base).Arredonda(2);
  valor = v.Valor();
  baseTotal = (Dec(baseTotal) + base).Valor();
  valorTotal = (Dec(valorTotal) + v).Valor();
}

// Works like SomaIPIAcessorio but also hands back the base, which SomaSTAcessorio takes as input.
// With an accessory of 100, factor 1, IPI of 10 included and rate 0.18, the base is 110.00 and the
// tax 19.80.
void TdmNumeracaoMotor::SomaICMSAcessorio(double& baseTotal, double& valorTotal, double& base, double& valor,
                                          double acessorio, double ipi, double fator, double taxa, bool somaIPI,
                                          bool aplica) {
  TDecimal b = Dec(acessorio).Vezes(Dec(fator)).Arredonda(2);
  // The IPI joins after the factor, so it is never reduced by it. The test below looks at the sum,
  // so an accessory of 0 with a positive IPI still yields a base.
  if (somaIPI) b += Dec(ipi);
  if (!aplica || !(b > TDecimal())) {
    base = 0;
    valor = 0;
    return;
  }
  const TDecimal v = b.Vezes(Dec(taxa)).Arredonda(2);
  base = b.Valor();
  valor = v.Valor();
  baseTotal = (Dec(baseTotal) + b).Valor();
  valorTotal = (Dec(valorTotal) + v).Valor();
}

void TdmNumeracaoMotor::SomaSTAcessorio(double& baseTotal, double& valorTotal, double& valor, double base,
                                        double icms, double taxaST, double fatorBase, double fatorICMS,
                                        bool aplicaST, bool aplicaICMS) {
  // The ST is the tax on the enlarged base less the ICMS already due: base 100, fatorBase 1.4,
  // taxaST 0.18, icms 18 and fatorICMS 1 give 140.00 x 0.18 - 18 = 7.20.
  valor = 0;
  if (aplicaST && base > 0 && fatorBase > 0) {
    const TDecimal b = Dec(base).Vezes(Dec(fatorBase)).Arredonda(2);
    const TDecimal v = (b.Vezes(Dec(taxaST)) - Dec(icms).Vezes(Dec(fatorICMS))).Arredonda(2);
    // When the ICMS deduction reaches or exceeds the ST, neither the base nor the value enters the
    // totals.
    if (v > TDecimal()) {
      valor = v.Valor();
      baseTotal = (Dec(baseTotal) + b).Valor();
      valorTotal = (Dec(valorTotal) + v).Valor();
    }
  }
  // Without ST on the accessory, the ST total is lowered by its ICMS.
  if (!aplicaST && icms != 0 && aplicaICMS && !((Dec(valorTotal) - Dec(icms)) < TDecimal()) &&
      !Dm().OpcionalArmazemExterno) {
    // The condition above lets the total fall to 0 but not below: a total of 5 with an ICMS of 7
    // stays at 5. The negative valor tells the caller how much was taken off; baseTotal is not
    // touched.
    valorTotal = (Dec(valorTotal) - Dec(icms)).Valor();
    valor = -icms;
  }
}

// ---- ICMS of the freight ----------------------------------------------------------------

void TdmNumeracaoMotor::CalculaICMSFrete(db::DataSet& cab, const QString& somaIPI, double taxa, double ipiFrete) {
  // The stored base and ICMS are read first so that the end of the method can tell whether
  // anything changed.
  const TDecimal frete = Dec(conv::Numero(cab, "VLRFRETE"));
  const TDecimal baseAtual = Dec(conv::Numero(cab, "BASEICMSFRETE"));
  const TDecimal icmsAtual = Dec(conv::Numero(cab, "ICMSFRETE"));
  const QString tipMov = conv::Texto(cab, "TIPMOV");
  // Both start at zero, so a note without freight falls through to the comparison and has its
  // stored values cleared. The early returns inside the block, by contrast, leave the stored
  // values alone.
  TDecimal base, icms;
  if (!frete.Zero()) {
    // Typed freight ICMS of a sale whose freight is not charged apart.
    if (Param.FretDigIcmCac && EhTipMovSaida(tipMov) && conv::Texto(cab, "TIPFRETE") == QLatin1String("N")) return;
    if (EhTipMovEntrada(tipMov)) return;
    const int codEmp = static_cast<int>(conv::Inteiro(cab, "CODEMP"));
    // An operation that takes no rate leaves the previous lookup's row
    // current: it counts as no row.
    const bool consultou = BuscaAliquotaICMS(0, 0, cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime(), tipMov,
                      static_cast<int>(conv::Inteiro(cab, "CODPARCREMETENTE")),
                      static_cast<int>(conv::Inteiro(cab, "CODPARCDEST")), static_cast<int>(conv::Inteiro(cab, "CODPARC")),
                      static_cast<int>(conv::Inteiro(cab, "CODEMPNEGOC")), codEmp,
                      static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")));
    // CampoAliquota reads the row the lookup left current, so both conditions have to hold before
    // it is called.
    if (!consultou || !TemAliquotaAtual()) return;
    const double aliqFrete = CampoAliquota(QStringLiteral("ALIQFRETE")).AsFloat();
    const double redBaseFrete = CampoAliquota(QStringLiteral("REDBASEFRETE")).AsFloat();
    TDecimal valorBase = frete;
    if (somaIPI.trimmed() == QLatin1String("S") && EmpresaIPINaBaseICMS(codEmp, true)) valorBase += Dec(ipiFrete);
    // The looked-up rate and reduction are percentages: freight 100, reduction 20 and rate 12 give
    // a base of 80.00 and an ICMS of 9.60. A reduction of 100 takes this branch too, even with
    // rate 0, and brings the base to 0.
    if (conv::Texto(cab, "TIPFRETE") != QLatin1String("S") || aliqFrete != 0 || redBaseFrete == 100) {
      base = valorBase.Vezes(Dec(1) - Dec(redBaseFrete).Percentual(Dec(1))).Arredonda(2);
      icms = base.Percentual(Dec(aliqFrete)).Arredonda(2);
    } else {
      base = valorBase.Arredonda(2);
      // Here the caller's taxa is a plain multiplier: 100.00 x 0.12 = 12.00.
      icms = base.Vezes(Dec(taxa)).Arredonda(2);
    }
  }
  // Nothing changed, so the header is not put into edit mode.
  if (base == baseAtual && icms == icmsAtual) return;
  conv::Edita(cab);
  dmNumeracaoImpostosNota::GravaValorCab(cab, "BASEICMSFRETE", base.Arredonda(2).Valor());
  dmNumeracaoImpostosNota::GravaValorCab(cab, "ICMSFRETE", icms.Valor());
}

// ---- service discount -------------------------------------------------------------------

double TdmNumeracaoMotor::FatorDescontoServicos(db::DataSet& cab) {
  // The result multiplies a service's value: 1 means no discount, while a discount of 50 on
  // services worth 200 gives 0.75.
  const TDecimal desconto = Dec(conv::Numero(cab, "VLRDESCSERV"));
  if (!(desconto > TDecimal())) return 1;
  const QVariant t = Dm().dba.SelectValue(
      QStringLiteral("SELECT SUM(COALESCE(VLRTOT, 0) - COALESCE(VLRDESC, 0)) FROM TGFITE"
                     " WHERE NUNOTA = :NUNOTA AND USOPROD = 'S'"),
      {{QStringLiteral("NUNOTA"), conv::Int(conv::Inteiro(cab, "NUNOTA"))}});
  // A note without service lines sums to null, read here as 0, so a positive discount on it raises
  // the exception. A discount equal to the total is accepted and gives factor 0.
  const TDecimal total = Dec(t.toDouble());
  if (total < desconto)
    throw Exception(QString::fromUtf8("Desconto dos serviços no total na nota é maior que o total dos serviços."));
  return 1 - conv::Razao(desconto.Valor(), total.Valor());
}

// ---- income tax withheld on the note -----------------------------------------------------

void TdmNumeracaoMotor::CalculaIRFNota(db::DataSet& cab) {
  // Removes the note's previous tax row, recalculates, and then applies or cancels the pending tax
  // changes depending on whether a base resulted. The record returned by DadosImposto is reused
  // for the exclusion and for each item written.
  TDmTSI& dm = Dm();
  const qint64 nuNota = conv::Inteiro(cab, "NUNOTA");
  TDadosImposto& d = DadosImposto();
  TdmDadosImpostos& din = DadosImpostos();
  d.Limpa();
  d.Nunota = static_cast<qint32>(nuNota);
  d.TipoImposto = 7;
  d.TipoIncidencia = 0;
  din.ExcluiImpostoNota(d);

  conv::Edita(cab);
  AbreTOP(static_cast<int>(conv::Inteiro(cab, "CODTIPOPER")), cab.FieldByName(QStringLiteral("DHTIPOPER")).AsDateTime());
  // The partner's RETEMINSS serves as its income-tax withholding flag.
  const QString calcIRFParceiro =
      dmNumeracaoImpostosNota::ColunaNota(dm, QStringLiteral("SELECT RETEMINSS FROM TGFPAR WHERE CODPARC = :COD"), conv::Inteiro(cab, "CODPARC"));

  TDecimal valor, base;
  if (queTGFTOP->FieldByName(QStringLiteral("TEMIRF")).AsString().trimmed() != QLatin1String("N") &&
      calcIRFParceiro != QLatin1String("N")) {
    // The freight calculation goes first; the items are considered only when it yields zero and
    // the company's CALCIRRF is "S".
    valor = Dec(CalculaIRRFFrete(cab));
    if (valor.Zero() && dmNumeracaoImpostosNota::ColunaNota(dm, QStringLiteral("SELECT CALCIRRF FROM TGFEMP WHERE CODEMP = :COD"),
                                   conv::Inteiro(cab, "CODEMP")) == QLatin1String("S")) {
      QString sql = QStringLiteral(
          "SELECT ITE.SEQUENCIA, ITE.VLRTOT, ITE.VLRDESC, PRO.PERCIRF, PRO.REDBASEIRF"
          " FROM TGFITE ITE INNER JOIN TGFPRO PRO ON PRO.CODPROD = ITE.CODPROD"
          " WHERE ITE.NUNOTA = :NUNOTA AND ITE.SEQUENCIA > 0 AND PRO.TEMIRF = 'S' AND PRO.PERCIRF > 0");
      if (!Param.CalcImpMP) sql += QStringLiteral(" AND ITE.USOPROD NOT IN ('D', 'M')");
      sql += QStringLiteral(" ORDER BY ITE.SEQUENCIA");
      const QList<QVariantMap> itens = LinhasConsulta(dm, sql, {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}});
      const double fator = FatorDescontoServicos(cab);
      struct ItemIRF {
        int sequencia;
        TDecimal vlrItem, base, valor;
        double aliquota;
      };
      // The minimum is judged on the sum of all items, so the results are held here and written
      // only once that sum is known.
      QList<ItemIRF> calculados;
      for (const auto& r : itens) {
        const TDecimal vlrItem =
            Dec(r.value(QStringLiteral("VLRTOT")).toDouble()) - Dec(r.value(QStringLiteral("VLRDESC")).toDouble());
        const TDecimal baseIRF =
            vlrItem.Vezes(Dec(1) - Dec(r.value(QStringLiteral("REDBASEIRF")).toDouble()).Percentual(Dec(1)));
        ItemIRF i;
        i.sequencia = r.value(QStringLiteral("SEQUENCIA")).toInt();
        i.vlrItem = vlrItem.Arredonda(2);
        i.aliquota = r.value(QStringLiteral("PERCIRF")).toDouble();
        // For a net item of 1000, a reduction of 10 percent, a service factor of 0.9 and PERCIRF
        // 1.5, the base is 1000 x 0.9 x 0.9 = 810.00 and the tax 12.15.
        i.base = Dec(baseIRF.Valor() * fator).Arredonda(2);
        i.valor = i.base.Percentual(Dec(i.aliquota)).Arredonda(2);
        valor += i.valor;
        calculados.append(i);
      }
      // No withholding up to the minimum IRF (equality included).
      if (valor <= Dec(ParamComerciais.VlrCalIRRF)) {
        valor = TDecimal();
      } else {
        for (const auto& i : calculados) {
          // The shared record still holds the previous item's data, so it is cleared before being
          // refilled.
          d.Limpa();
          d.Nunota = static_cast<qint32>(nuNota);
          d.Sequencia = i.sequencia;
          d.TipoImposto = 7;
          d.TipoIncidencia = 0;
          d.SetVlrItem(i.vlrItem.Valor());
          d.SetBase(i.base.Valor());
          d.SetBaseRed(i.base.Valor());
          d.SetAliquota(i.aliquota);
          d.SetValor(i.valor.Valor());
          d.Tipo = -1;
          din.GravaImposto(d, false, false);
          // The base grows only for items that are written; at or under the minimum it stays 0 and
          // the header receives zeros.
          base += i.base;
        }
      }
    }
  }

  conv::Edita(cab);
  dmNumeracaoImpostosNota::GravaValorCab(cab, "BASEIRF", base.Valor());
  dmNumeracaoImpostosNota::GravaValorCab(cab, "VLRIRF", valor.Valor());
  if (!base.Zero()) {
    // The header shows an effective rate: 12.15 over 810.00 gives 1.5, and items with different
    // rates give their weighted mean.
    dmNumeracaoImpostosNota::GravaValorCab(cab, "ALIQIRF", Dec(conv::Razao(valor.Valor(), base.Valor()) * 100).Arredonda(2).Valor());
    din.AplicaAlteracoes();
  } else {
    // Without a base the rate is null rather than 0.
    GravaSemEventos(cab, "ALIQIRF", [](db::Field& f) { f.Clear(); });
    din.CancelaAlteracoes();
  }
}

// ---- guaranteed ST ------------------------------------------------------------------------

void TdmNumeracaoMotor::GravaImpostoGarantido(qint64 nuNota, double& baseST, double totalBaseST,
                                              double totalValorST, double& valorST) {
  // Moves the part of the ST that belongs to items with the guaranteed observation into its own
  // TGFIMN row. baseST and valorST go in whole and come out less that part.
  TDmTSI& dm = Dm();
  const int codObs = Param.CodObsGarantido;
  const int codImp = ParamComerciais.CodImpGarantido;
  dm.ValidaParametroGarantido(codObs, QStringLiteral("CODOBSGARANTIDO"));
  dm.ValidaParametroGarantido(codImp, QStringLiteral("CODIMPGARANTIDO"));

  db::Transaction transacao(dm.dba);
  {
    // Runs even when there is no ST base, so a row from an earlier calculation does not outlive
    // its reason.
    dm.dba.ExecSQL(QStringLiteral("DELETE FROM TGFIMN WHERE NUNOTA = :NUNOTA AND CODIMP = :CODIMP"),
                   {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODIMP"), conv::Int(codImp)}});
    if (totalBaseST > 0) {
      const QList<QVariantMap> somas = LinhasConsulta(
          dm,
          QStringLiteral("SELECT SUM(COALESCE(BASESUBSTIT, 0)) AS BASE, SUM(COALESCE(VLRSUBST, 0)) AS VALOR"
                         " FROM TGFITE WHERE NUNOTA = :NUNOTA AND CODOBSPADRAO = :CODOBS"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)}, {QStringLiteral("CODOBS"), conv::Int(codObs)}});
      const double somaBase = somas.isEmpty() ? 0 : somas.first().value(QStringLiteral("BASE")).toDouble();
      const double somaValor = somas.isEmpty() ? 0 : somas.first().value(QStringLiteral("VALOR")).toDouble();
      // The items' sum is scaled by the share baseST has in the total: 400 x 900 / 1000 = 360.00,
      // leaving baseST at 540.00.
      const TDecimal g = Dec(somaBase * conv::Razao(baseST, totalBaseST)).Arredonda(2);
      const TDecimal h = Dec(somaValor * conv::Razao(valorST, totalValorST)).Arredonda(2);
      baseST = (Dec(baseST) - g).Valor();
      valorST = (Dec(valorST) - h).Valor();
      // Must follow the subtraction, because h plus the reduced valorST rebuilds the original
      // value. With h 64.80 and 25.20 left of 90.00, accessories of 10.00 become 2.80.
      TotalSTAcessorios = Dec(TotalSTAcessorios.Valor() * conv::Razao(valorST, h.Valor() + valorST)).Arredonda(2);
      dm.dba.ExecSQL(
          QStringLiteral("INSERT INTO TGFIMN (NUNOTA, SEQUENCIA, CODIMP, CODCID, BASE, VALOR, ALIQUOTA, TIPIMP,"
                         " DIGITADO) VALUES (:NUNOTA, 0, :CODIMP, 0, :BASE, :VALOR, 0, 0, 'N')"),
          {{QStringLiteral("NUNOTA"), conv::Int(nuNota)},
           {QStringLiteral("CODIMP"), conv::Int(codImp)},
           {QStringLiteral("BASE"), conv::Num(g.Valor())},
           {QStringLiteral("VALOR"), conv::Num(h.Valor())}});
    }
    transacao.Commit();
  }
}
