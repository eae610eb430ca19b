/*
 * Builds the collector's records from order items and keeps no state between calls. Arquivo passes
 * each item to Registro, which takes the code from Codigo and the amount from Quantidade, checks
 * both against their field widths and pads them. Codigo and Quantidade decide by the same test, a
 * bar code that is not blank, so the code and the amount refer to the same unit.
 */
#include "commercial/purchasing/coletor.h"

#include "platform/Exception.h"

namespace coletor {

namespace {
namespace coletor_cpp {

constexpr int kLarguraPedido = 6;
constexpr int kLarguraCodigo = 14;
constexpr int kLarguraQtde = 8;

bool TemCodigoBarra(const TItemColetor& item) { return !item.CodBarraAlt.trimmed().isEmpty(); }

}  // namespace coletor_cpp
}  // namespace

QString Codigo(const TItemColetor& item) {
  return coletor_cpp::TemCodigoBarra(item) ? item.CodBarraAlt.trimmed() : item.Referencia.trimmed();
}

// With a factor of 12, 5 becomes 60 under "D" and 60 becomes 5 under another letter. In the
// division a zero factor leaves the quantity unchanged.
num::Decimal Quantidade(const TItemColetor& item) {
  if (!coletor_cpp::TemCodigoBarra(item)) return item.QtdNeg;
  if (item.DivideMultiplica.trimmed() == QLatin1String("D")) return item.QtdNeg.Vezes(item.Quantidade);
  if (item.Quantidade.Zero()) return item.QtdNeg;
  return item.QtdNeg.Dividido(item.Quantidade);
}

QString Registro(const TItemColetor& item) {
  const QString produto = QString::number(item.CodProd);
  if (item.NumNota < 0 || item.NumNota > 999999)
    throw Exception(QStringLiteral("O número do pedido %1 não cabe no arquivo do coletor.").arg(item.NumNota));
  QString codigo = Codigo(item);
  // A 13-digit bar code fills the field with this zero; a shorter code gets the same single zero
  // and then spaces on its right.
  if (codigo.size() <= 13) codigo.prepend(QLatin1Char('0'));
  if (codigo.size() > coletor_cpp::kLarguraCodigo)
    throw Exception(QStringLiteral("O código \"%1\" do produto %2 não cabe no arquivo do coletor (máximo de 14 caracteres).")
                        .arg(Codigo(item), produto));
  // 2.5 prints as 00002500. Rounding comes before the range test, so an amount that rounds up to
  // nine digits is refused.
  const qint64 milesimos = Quantidade(item).Vezes(num::Decimal::Inteiro(1000)).ArredondaLonge(0).EmUnidades(0);
  if (milesimos < 0 || milesimos > 99999999)
    throw Exception(QStringLiteral("A quantidade do produto %1 não cabe no arquivo do coletor (de 0 a 99.999,999).")
                        .arg(produto));
  return QStringLiteral("%1").arg(item.NumNota, coletor_cpp::kLarguraPedido, 10, QLatin1Char('0')) +
         codigo.leftJustified(coletor_cpp::kLarguraCodigo, QLatin1Char(' ')) +
         QStringLiteral("%1").arg(milesimos, coletor_cpp::kLarguraQtde, 10, QLatin1Char('0'));
}

QString NomeArquivo(qint64 numNota) {
  return QStringLiteral("%1.SEP").arg(numNota, coletor_cpp::kLarguraPedido, 10, QLatin1Char('0'));
}

QByteArray Arquivo(const QList<TItemColetor>& itens) {
  QByteArray bytes;
  for (const TItemColetor& i : itens) {
    // The codes are references and bar codes: the file is Latin-1 text.
    bytes += Registro(i).toLatin1();
    bytes += "\r\n";
  }
  return bytes;
}

QStringList ArgumentosTransferencia(int porta, const QString& arquivo) {
  return {QStringLiteral("-s38"), QStringLiteral("-p%1").arg(porta == 1 ? 1 : 2), QStringLiteral("-x"), QStringLiteral("P"),
          arquivo};
}

}  // namespace coletor
