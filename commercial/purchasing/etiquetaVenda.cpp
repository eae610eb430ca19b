/*
 * Checks a sales label's values and turns them into the command lines of one EPL2 label. Comandos
 * draws the same four values twice, packed by CodigoBarras into a bar code and again as text, with
 * the same padding for both. That padding widens but does not cut, so the fixed widths hold only
 * for values that pass Valida; nothing here calls it, so the caller must do so first.
 */
#include "commercial/purchasing/etiquetaVenda.h"

#include "platform/Exception.h"
#include "platform/os/Codec.h"

namespace etiquetaVenda {

namespace {
namespace etiquetaVendaTexto {

// A text inside a quoted EPL2 field: the printer reads \" and \\ there.
QString Aspas(QString t) {
  // Backslashes are doubled first; in the other order the backslash added before a quote would be
  // doubled too, and the quote would end the field.
  t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  t.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return t;
}

}  // namespace etiquetaVendaTexto
}  // namespace

void Valida(const TEtiqueta& e) {
  if (e.Quantidade.Zero()) throw Exception(QStringLiteral("Informe a quantidade!"));
  if (e.Unidade.trimmed().isEmpty()) throw Exception(QStringLiteral("Informe a unidade!"));
  // A negative quantity is not zero, so it gets past the first check and is refused here.
  const bool foraDoLimite = e.Quantidade < num::Decimal() || e.Quantidade >= num::Decimal::Inteiro(100) ||
                            e.CodProd <= 0 || e.CodProd > 99999 || e.Vendedor < 0 || e.Vendedor > 999 ||
                            e.Unidade.trimmed().size() != 2;
  if (foraDoLimite) throw Exception(QStringLiteral("Valor fora do limite da etiqueta."));
}

QString Quantidade5(num::Decimal q) {
  return QString::number(q.Arredonda(2).EmUnidades(2)).rightJustified(5, QLatin1Char('0'));
}

QString CodigoBarras(const TEtiqueta& e) {
  // Fixed widths let a reader split the code by position: 1 + 5 + 2 + 3 + 5 = 16 characters.
  return QLatin1Char('#') + QString::number(e.CodProd).rightJustified(5, QLatin1Char('0')) + e.Unidade.trimmed() +
         QString::number(e.Vendedor).rightJustified(3, QLatin1Char('0')) + Quantidade5(e.Quantidade);
}

QByteArray Comandos(const TEtiqueta& e) {
  using etiquetaVendaTexto::Aspas;
  const QString c5 = QString::number(e.CodProd).rightJustified(5, QLatin1Char('0'));
  const QString u = e.Unidade.trimmed();
  const QString v3 = QString::number(e.Vendedor).rightJustified(3, QLatin1Char('0'));
  const QString q5 = Quantidade5(e.Quantidade);
  // "01250" becomes "012,50".
  const QString qd = q5.left(3) + QLatin1Char(',') + q5.mid(3, 2);
  // Cut and padded before Aspas, so the 30 counts printed characters and not the added
  // backslashes.
  const QString d30 = e.Descricao.left(30).leftJustified(30, QLatin1Char(' '));
  const QStringList linhas{
      QStringLiteral("N"),
      QStringLiteral("q832"),
      QStringLiteral("D15"),
      QStringLiteral("S2"),
      QStringLiteral("ZB"),
      QStringLiteral("B10,10,0,1,2,1,70,N,\"%1\"").arg(Aspas(CodigoBarras(e))),
      QStringLiteral("A30,100,0,2,1,1,N,\"Codigo\""),
      QStringLiteral("A130,100,0,2,1,1,N,\"Qtde\""),
      QStringLiteral("A250,100,0,2,1,1,N,\"Un\""),
      QStringLiteral("A300,100,0,2,1,1,N,\"Vendedor\""),
      QStringLiteral("A30,120,0,3,1,1,N,\"%1\"").arg(c5),
      QStringLiteral("A130,120,0,3,1,1,N,\"%1\"").arg(qd),
      QStringLiteral("A250,120,0,3,1,1,N,\"%1\"").arg(Aspas(u)),
      QStringLiteral("A300,120,0,3,1,1,N,\"%1\"").arg(v3),
      QStringLiteral("A30,160,0,2,1,1,N,\"%1\"").arg(Aspas(d30)),
      QStringLiteral("P1"),
      QString()};
  QByteArray b;
  for (const QString& l : linhas) b += os::ToCp1252(l + QStringLiteral("\r\n"));
  return b;
}

}  // namespace etiquetaVenda
