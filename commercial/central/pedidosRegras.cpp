#include "commercial/central/pedidosRegras.h"

#include "base/sqltexto.h"

namespace pedidos {

bool TOPNaLista(const QString& lista, qint64 codTipOper) {
  if (lista.trimmed().isEmpty()) return false;
  return CodigosDoTexto(lista).contains(codTipOper);
}

QString MensagemRateioFrete(const QList<qint64>& ordens) {
  if (ordens.isEmpty()) return {};
  const QString inicio = QStringLiteral("Ainda não foi feita a Finalização/Rateio do Frete ");
  if (ordens.size() == 1) return inicio + QStringLiteral("da Ordem de Carga: ") + QString::number(ordens.first());
  QString lista;
  for (int i = 0; i < ordens.size(); ++i) {
    if (i > 0) lista += ((i + 1) % 10 == 0) ? QStringLiteral("\r\n") : QStringLiteral(", ");
    lista += QString::number(ordens.at(i));
  }
  return inicio + QStringLiteral("das Ordens de Carga: \r\n") + lista;
}

QString ListaChavesLiberacao(const QList<qint64>& notas) {
  QString lista;
  for (int i = 0; i < notas.size(); ++i) {
    if (i > 0) lista += ((i + 1) % 1000 == 0) ? QStringLiteral(") OR NUCHAVE IN (") : QStringLiteral(",");
    lista += QString::number(notas.at(i));
  }
  return lista;
}

QString LinhaPedidoLog(qint64 numNota, qint64 codParc, const QString& nomeParc, qint64 nuNota) {
  return QStringLiteral("Pedido: ") + QString::number(numNota) + QStringLiteral(" Parceiro: ") +
         QString::number(codParc) + QLatin1Char('-') + nomeParc + QStringLiteral(" Nro Único: ") +
         QString::number(nuNota);
}

QString MomentoLog(TDateTime momento) {
  return os::ToQDateTime(momento).toString(QStringLiteral("dd/MM/yyyy hh:mm"));
}

QStringList RodapeLog(int processados, int confirmados, TDateTime termino) {
  return {QString(), QString::number(processados) + QStringLiteral(" pedidos processados."),
          QString::number(confirmados) + QStringLiteral(" pedidos Confirmados."),
          QStringLiteral("Término: ") + MomentoLog(termino)};
}

TAtendimento CalculaAtendimento(const QList<TItemAtendimento>& itens) {
  TAtendimento r;
  for (const TItemAtendimento& i : itens) {
    const num::Decimal valor = (i.Quantidade * i.VlrUnit).Arredonda(2);
    r.Total += valor;
    if (i.Quantidade < i.Estoque) r.AAtender += valor;
    else if (num::Decimal() < i.Estoque) r.AAtender += (i.Estoque * i.VlrUnit).Arredonda(2);
  }
  r.Percentual = r.AAtender.BaseDe(r.Total).Arredonda(2);  // zero for a total of zero
  return r;
}

TResultadoCorte ValidaCorte(const TCorteItem& c) {
  TResultadoCorte r;
  num::Decimal negociada = c.Negociada;
  if (c.Entregue + c.Corte > c.Negociada) {
    if (!c.Safra) {
      r.Recusa = QStringLiteral("Corte acima da quantidade pendente.");
      return r;
    }
    if (c.Letra != QLatin1Char('8')) {
      r.Recusa = QStringLiteral("Quantidade à transportar acima da quantidade pendente.");
      return r;
    }
    negociada = c.Corte + c.Entregue;
    r.NovaNegociada = negociada;
  }
  if (c.EnviadaWMS && c.Corte > negociada - *c.EnviadaWMS) {
    r.Recusa = QStringLiteral("Corte acima da quantidade pendente no WMS.");
    r.NovaNegociada.reset();
  }
  return r;
}

QString FaturarAlinhado(const QString& faturar, const QString& marcarNaoPendente, bool ficaPendente) {
  if (marcarNaoPendente == QLatin1String("S")) return faturar == QLatin1String("S") ? QStringLiteral("N") : faturar;
  if (marcarNaoPendente == QLatin1String("N")) {
    if (!ficaPendente && faturar == QLatin1String("S")) return QStringLiteral("N");
    if (ficaPendente && faturar == QLatin1String("N")) return QStringLiteral("S");
  }
  return faturar;
}

QString RotuloControle(const QString& tipContest, const QString& titContest) {
  const QString t = tipContest.trimmed().toUpper();
  if (t == QLatin1String("I")) return titContest.trimmed().isEmpty() ? QStringLiteral("Controle") : titContest;
  if (t == QLatin1String("S")) return titContest;
  if (t == QLatin1String("L")) return QStringLiteral("Lote");
  if (t == QLatin1String("P")) return QStringLiteral("Parceiros");
  if (t == QLatin1String("V")) return QStringLiteral("Data");
  return QStringLiteral("Controle");
}

}  // namespace pedidos
