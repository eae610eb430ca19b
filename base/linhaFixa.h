#pragma once
// One line of a fixed-width fiscal file, built field by field.
//
// Every field has a width and is cut to it when its text is longer (the
// first `largura` characters stay). Numbers are filled with "0" on the left,
// texts with blanks on the right; amounts are written as whole cents of the
// decimal value (rounded), quantities as the quantity times 10 to the power of
// the product's quantity decimals. A negative number keeps its sign before
// the zeros ("-0005" for -5 in 5).
//
// The files these lines go into are Windows-1252 text with CR LF line ends
// (`GravaLinhasFixas`).
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include "platform/num/Decimal.h"

class TLinhaFixa {
 public:
  TLinhaFixa() = default;
  explicit TLinhaFixa(const QString& tipo) { linha_ = tipo; }

  // Text, filled with `preenche` on the right ("ABC", 5 gives "ABC  ").
  TLinhaFixa& Texto(const QString& texto, int largura, QChar preenche = QLatin1Char(' '));
  // Text, filled with `preenche` on the left ("12", 4, '0' gives "0012").
  TLinhaFixa& TextoEsquerda(const QString& texto, int largura, QChar preenche = QLatin1Char('0'));
  // Whole number, zeros on the left.
  TLinhaFixa& Numero(qint64 numero, int largura);
  // Amount in whole cents, zeros on the left (12,345 gives "1235").
  TLinhaFixa& Valor(num::Decimal valor, int largura);
  // Quantity times 10^casas, zeros on the left (1,5 at 3 gives "0001500").
  TLinhaFixa& Quantidade(num::Decimal quantidade, int casas, int largura = 7);
  // "yyyymmdd"; blanks for an invalid date.
  TLinhaFixa& Data(const QDate& data);
  // "hhmmss"; blanks for an invalid time.
  TLinhaFixa& Hora(const QTime& hora);
  // An integer time hhmmss as six digits.
  TLinhaFixa& Hora(qint64 hhmmss) { return Numero(hhmmss, 6); }
  // `n` copies of a character.
  TLinhaFixa& Repete(QChar c, int n);
  TLinhaFixa& Brancos(int n) { return Repete(QLatin1Char(' '), n); }
  TLinhaFixa& Zeros(int n) { return Repete(QLatin1Char('0'), n); }

  const QString& Linha() const { return linha_; }
  int Tamanho() const { return static_cast<int>(linha_.size()); }
  operator const QString&() const { return linha_; }

  // The field rules alone, for callers that compose a line themselves.
  static QString CampoTexto(const QString& texto, int largura, QChar preenche = QLatin1Char(' '));
  static QString CampoNumero(qint64 numero, int largura);
  static QString CampoValor(num::Decimal valor, int largura);
  static QString CampoQuantidade(num::Decimal quantidade, int casas, int largura = 7);

 private:
  QString linha_;
};

// Writes the lines as Windows-1252 text, each followed by CR LF, replacing
// the file. Throws Exception when the file cannot be written.
void GravaLinhasFixas(const QString& arquivo, const QStringList& linhas);
