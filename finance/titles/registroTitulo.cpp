/*
 * Gives financial titles their number and works out the values and display texts of their columns.
 * NumeraTitulo changes the row it is given, and goes through NovoNumeroTitulo to the shared DmTSI
 * counter only when that row has no number yet. The remaining functions depend on their arguments
 * alone, so the caller passes the current moment in. The text functions treat unknown codes
 * differently: some give a fixed fallback, one gives an empty text and others hand the code back.
 */
#include "finance/titles/registroTitulo.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"

namespace registroTitulo {

qint64 NovoNumeroTitulo() {
  const qint64 numero = DmTSI().PegaCodigo(QStringLiteral("TGFFIN"), QStringLiteral("NUFIN"), 1, 0);
  // PegaCodigo reports failure as -1; throwing here keeps that value from ever reaching NUFIN.
  if (numero == -1) throw Exception(TDmTSI::MensagemSemCodigoNovo());
  return numero;
}

qint64 NumeraTitulo(db::DataSet& titulo) {
  db::Field& nuFin = titulo.FieldByName(QStringLiteral("NUFIN"));
  // Zero counts as unnumbered just like null. A second call on the same row returns the first
  // number and takes nothing from the counter.
  if (!nuFin.IsNull() && nuFin.AsInteger() != 0) return nuFin.AsInteger();
  const qint64 numero = NovoNumeroTitulo();
  // The number is never typed: the field may be read-only.
  const bool somenteLeitura = nuFin.ReadOnly;
  nuFin.ReadOnly = false;
  nuFin.SetAsInteger(numero);
  nuFin.ReadOnly = somenteLeitura;
  return numero;
}

int DiasAtraso(const QDateTime& dtVenc, const QDateTime& dhBaixa, const QDateTime& agora) {
  if (dhBaixa.isValid()) {
    // The divisor is the milliseconds of one day. Paid 36 hours late gives 1.5 and so 2, while 60
    // hours gives 2.5 and also 2, the even neighbour.
    const num::Decimal dias = num::Decimal::Inteiro(dtVenc.msecsTo(dhBaixa)).Dividido(num::Decimal::Inteiro(86400000));
    return static_cast<int>(dias.ArredondaPar(0).EmUnidades(0));
  }
  // This test includes the time but the subtraction below uses dates alone: due today at 00:00 and
  // seen at 15:00 passes the test and still counts 0.
  if (dtVenc >= agora) return 0;
  return static_cast<int>(dtVenc.date().daysTo(agora.date()));
}

num::Decimal ValorIcms(num::Decimal aliquota, num::Decimal base) {
  return aliquota.Vezes(base).Dividido(num::Decimal::Inteiro(100)).Arredonda(2);
}

QString TextoRecDesp(qint64 recDesp) {
  if (recDesp == 1) return QStringLiteral("Receita");
  if (recDesp == -1) return QStringLiteral("Despesa");
  return QStringLiteral("0");
}

qint64 RecDespDoTexto(const QString& texto) {
  if (texto == QLatin1String("Receita")) return 1;
  if (texto == QLatin1String("Despesa")) return -1;
  return 0;
}

QString TextoTipMultaJuro(const QString& tipo) {
  return tipo.trimmed() == QLatin1String("1") ? QStringLiteral("Incluso") : QStringLiteral("Extra Nota");
}

QString TextoTipMarcCheq(const QString& valor) {
  static const char* const textos[] = {"Nominal ao fornecedor",
                                       "Agrupar nominal ao fornecedor",
                                       "Nominal ao bco de pagto",
                                       "Agrupar nominal ao bco de pagto",
                                       "Não nominal",
                                       "Agrupar não nominal",
                                       "Nominal ao histórico",
                                       "Agrupar nominal ao histórico",
                                       "Sem emitir cheque",
                                       "Nominal à empresa",
                                       "Agrupar nominal à empresa"};
  const QString v = valor.trimmed();
  // The bounds keep the index inside the eleven texts: 'C' gives 2, "Nominal ao bco de pagto". A
  // lower-case letter gets the empty text.
  if (v.size() != 1 || v[0] < QLatin1Char('A') || v[0] > QLatin1Char('K')) return QString();
  return QString::fromUtf8(textos[v[0].unicode() - 'A']);
}

QString TextoAtualEstoque(const QString& valor) {
  const QString v = valor.trimmed();
  if (v == QLatin1String("N")) return QStringLiteral("Não atualiza");
  if (v == QLatin1String("E")) return QStringLiteral("Entrada");
  if (v == QLatin1String("B")) return QStringLiteral("Baixa");
  if (v == QLatin1String("R")) return QStringLiteral("Reserva");
  // An unknown code comes back as received, blanks included, so it stays visible on screen.
  return valor;
}

QString TextoTipoAtualFinanceiro(const QString& valor) {
  return valor.trimmed() == QLatin1String("P") ? QStringLiteral("Provisiona") : QStringLiteral("Inclui");
}

QString TextoAtualFinanceiro(const QString& valor) {
  const QString v = valor.trimmed();
  if (v == QLatin1String("0")) return QStringLiteral("Não atualiza");
  if (v == QLatin1String("-1")) return QStringLiteral("Despesas");
  if (v == QLatin1String("1")) return QStringLiteral("Receitas");
  return valor;
}

}  // namespace registroTitulo
