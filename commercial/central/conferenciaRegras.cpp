/*
 * Computes quantities, amounts, a query condition and menu states from its arguments alone, with
 * no database access. Atende and TRateio carry state between calls, the first in the caller's list
 * of origins and the second in the remainder it holds, so the order of the calls changes the
 * results. The items of one product must therefore go in turn through the same list or the same
 * TRateio, with the closing item last.
 */
#include "commercial/central/conferenciaRegras.h"

#include "base/sqltexto.h"

namespace conferencia {

QList<TAtendimento> Atende(num::Decimal quantidade, QList<TOrigem>& origens) {
  QList<TAtendimento> atendidos;
  for (TOrigem& o : origens) {
    if (quantidade <= num::Decimal()) break;
    if (o.Restante <= num::Decimal()) continue;
    // With 10 to serve and remainders of 4, 0 and 8, the first origin gives 4, the second is
    // skipped and the third gives 6, keeping 2.
    const num::Decimal parte = o.Restante < quantidade ? o.Restante : quantidade;
    // The quantity still to serve drops by what this origin served before
    // the origin's remainder is spent, so the next origins serve only the
    // rest.
    quantidade -= parte;
    o.Restante -= parte;
    atendidos.append({o.NuNota, o.Sequencia, parte});
  }
  return atendidos;
}

num::Decimal PrecoMedioPonderado(const QList<TPrecoOrigem>& origens) {
  num::Decimal soma, qtd;
  for (const TPrecoOrigem& o : origens) {
    soma += o.ValorLiquido / o.QtdNeg * o.QtdAtendida;
    qtd += o.QtdAtendida;
  }
  // Net 100 for 10 with 4 served, and net 60 for 5 with 1 served, give (40 + 12) / 5 = 10.4.
  return qtd.Zero() ? num::Decimal() : (soma / qtd).Arredonda(7);
}

num::Decimal TRateio::Parte(num::Decimal qtdContada, bool ultima) {
  if (ultima) return ParteFixa({}, true);
  // A sum of 100.00 over a note quantity of 3, counted one by one, gives 33.33, 33.33 and then the
  // remainder, 33.34.
  return ParteFixa((qtdContada * soma_ / qtdNota_).Arredonda(2), false);
}

num::Decimal TRateio::ParteFixa(num::Decimal parte, bool ultima) {
  if (ultima) {
    const num::Decimal resto = resto_;
    // Emptied so that a second closing call gives zero instead of handing out the same remainder
    // twice.
    resto_ = {};
    return resto;
  }
  resto_ -= parte;
  return parte;
}

TCondicaoPecas CondicaoPecas(const QString& lead, const QList<qint64>& notas) {
  TCondicaoPecas r;
  if (notas.size() == 1) {
    r.Texto = lead + QStringLiteral(" IPR.NUNOTA = :NUNOTA0 ");
    r.Valores.append({QStringLiteral("NUNOTA0"), notas.first()});
    return r;
  }
  const TCondicaoCodigos c = CondicaoListaCodigos(QStringLiteral("IPR.NUNOTA"), notas, QStringLiteral("NUNOTA"), 1000);
  r.Texto = lead + QLatin1Char(' ') + c.Texto + QLatin1Char(' ');
  r.Valores = c.Valores;
  return r;
}

TEstadoAcoes EstadoAcoes(const TLinhaAcoes& l) {
  TEstadoAcoes e;
  const bool confirmada = l.TemLinhas && l.StatusNota == QLatin1String("L");
  const bool exige = l.TemLinhas && l.ExigeConf == QLatin1String("S");
  e.ConfPedLoc = confirmada;
  e.ConfCodBarra = !l.CodBarraPorExigeConf || exige;
  e.ConferirPeso = exige;
  e.Complemento = l.TemLinhas && l.Complemento != QLatin1String("S");
  e.SolicitCompra = confirmada && l.NumCotacao == 0;
  e.ConhecimentoFrete = l.Marcadas > 1;
  e.AgruparBoleto = l.Marcadas >= 1;
  const QString uso = l.UtilizaWMS.trimmed();
  const bool usaWMS = !uso.isEmpty() && uso != QLatin1String("N");
  // The pending flag counts only for letters O and P; other letters pass whatever it holds.
  const bool pendenteOk = (l.Letra != QLatin1Char('O') && l.Letra != QLatin1Char('P')) || l.Pendente == QLatin1String("S");
  e.EnviarWMS = l.WMSAtivo && l.TemLinhas && usaWMS && l.StatusWMS != QLatin1String("Enviado totalmente") &&
                pendenteOk && (l.TipAtualWMS == QLatin1String("E") || confirmada);
  e.EnviarWMSTexto = l.TipAtualWMS == QLatin1String("E")   ? QStringLiteral("Enviar para o WMS (Recebimento)...")
                     : l.TipAtualWMS == QLatin1String("B") ? QStringLiteral("Enviar para o WMS (Expedição)...")
                                                           : QStringLiteral("Enviar para o WMS...");
  const bool agrupada = l.AgrupBol == QLatin1String("A");
  e.ReimprimirBoletaVisivel = l.OpcaoAgrupaBoleto && agrupada;
  e.ImpBoletaAgrupandoVisivel = l.OpcaoAgrupaBoleto && l.FinanceiroImediato && !agrupada;
  // An NF-e note needs status A here, while a note that is not NF-e passes with any status.
  e.GerarNotaRemessa = confirmada && l.TopRemessa > 0 && !(l.NotaNFe && l.StatusNFe != QLatin1String("A"));
  return e;
}

}  // namespace conferencia
