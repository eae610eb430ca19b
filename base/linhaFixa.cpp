/*
 * Builds fixed-width text lines by appending one field after another. The static Campo functions
 * turn a value into exactly as many characters as its width, and the chained methods add that
 * result to the line and return the object. Numbers, amounts and quantities all meet in
 * ZerosEsquerda as whole numbers. Since nothing separates the fields, the order of the calls alone
 * sets each field's position.
 */
#include "base/linhaFixa.h"

#include "platform/os/Codec.h"

namespace linhaFixa_cpp {

QString Corta(QString texto, int largura) {
  // A zero or negative width gives an empty field, so it adds nothing to the line.
  if (largura <= 0) return {};
  if (texto.size() > largura) texto.truncate(largura);
  return texto;
}

// Zeros before the digits, the sign (if any) first, the whole cut to width.
QString ZerosEsquerda(qint64 numero, int largura) {
  const bool negativo = numero < 0;
  // The magnitude as unsigned: the lowest qint64 has no positive twin.
  const quint64 magnitude = negativo ? 0 - static_cast<quint64>(numero) : static_cast<quint64>(numero);
  QString digitos = QString::number(magnitude);
  // The sign takes one place of the width: -5 in 5 pads "5" to four digits before the "-" goes in
  // front.
  const int espaco = largura - (negativo ? 1 : 0);
  while (digitos.size() < espaco) digitos.prepend(QLatin1Char('0'));
  if (negativo) digitos.prepend(QLatin1Char('-'));
  return Corta(digitos, largura);
}

// Fits a qint64 up to 18 places; CampoQuantidade asks for at most 6.
qint64 Potencia10(int casas) {
  qint64 p = 1;
  for (int i = 0; i < casas; ++i) p *= 10;
  return p;
}

}  // namespace linhaFixa_cpp

QString TLinhaFixa::CampoTexto(const QString& texto, int largura, QChar preenche) {
  QString t = linhaFixa_cpp::Corta(texto, largura);
  while (t.size() < largura) t.append(preenche);
  return t;
}

QString TLinhaFixa::CampoNumero(qint64 numero, int largura) { return linhaFixa_cpp::ZerosEsquerda(numero, largura); }

QString TLinhaFixa::CampoValor(num::Decimal valor, int largura) {
  return linhaFixa_cpp::ZerosEsquerda(valor.EmUnidades(2), largura);
}

QString TLinhaFixa::CampoQuantidade(num::Decimal quantidade, int casas, int largura) {
  // Decimals outside 0 to 6 are clamped, so 9 counts as 6 and 2.5 becomes 2500000.
  casas = qBound(0, casas, 6);
  const num::Decimal escala = num::Decimal::Inteiro(linhaFixa_cpp::Potencia10(casas));
  return linhaFixa_cpp::ZerosEsquerda(quantidade.Vezes(escala).EmUnidades(0), largura);
}

TLinhaFixa& TLinhaFixa::Texto(const QString& texto, int largura, QChar preenche) {
  linha_ += CampoTexto(texto, largura, preenche);
  return *this;
}

TLinhaFixa& TLinhaFixa::TextoEsquerda(const QString& texto, int largura, QChar preenche) {
  // Padding comes before the cut, so a longer text keeps its left end: "12345" in 4 gives "1234".
  QString t = texto;
  while (t.size() < largura) t.prepend(preenche);
  linha_ += linhaFixa_cpp::Corta(t, largura);
  return *this;
}

TLinhaFixa& TLinhaFixa::Numero(qint64 numero, int largura) {
  linha_ += CampoNumero(numero, largura);
  return *this;
}

TLinhaFixa& TLinhaFixa::Valor(num::Decimal valor, int largura) {
  linha_ += CampoValor(valor, largura);
  return *this;
}

TLinhaFixa& TLinhaFixa::Quantidade(num::Decimal quantidade, int casas, int largura) {
  linha_ += CampoQuantidade(quantidade, casas, largura);
  return *this;
}

TLinhaFixa& TLinhaFixa::Data(const QDate& data) {
  // An invalid date still fills its eight places, or every later field would shift left.
  linha_ += data.isValid() ? data.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '));
  return *this;
}

TLinhaFixa& TLinhaFixa::Hora(const QTime& hora) {
  linha_ += hora.isValid() ? hora.toString(QStringLiteral("HHmmss")) : QString(6, QLatin1Char(' '));
  return *this;
}

TLinhaFixa& TLinhaFixa::Repete(QChar c, int n) {
  // A zero or negative count adds nothing.
  if (n > 0) linha_ += QString(n, c);
  return *this;
}

void GravaLinhasFixas(const QString& arquivo, const QStringList& linhas) { os::WriteTextLines(arquivo, linhas); }
