#pragma once
// The 44-digit NF-e access key: its fields, their widths by the company's
// NF-e version, and its modulus-11 check digit.
#include <QDate>
#include <QString>

struct TCamposChaveNFe {
  int cUF = 0;            // the company's state code (2 digits)
  QDate dtNeg;            // year and month (AAMM)
  QString cnpj;           // the company's CNPJ as stored (14 digits)
  QString modelo;         // the government document model ("55")
  int serie = 0;          // 3 digits
  qint64 numero = 0;      // nNF, 9 digits
  int tipoEmissao = 1;    // 1 digit, only from version 401 on
  qint64 codigo = 0;      // cNF: 9 digits up to version 400, 8 from 401 on
  int versaoNFe = 0;      // the company's VERSAONFE
};

// The check digit of the digits: weights 2 to 9 from the rightmost digit,
// again from 2; a remainder of 0 or 1 gives 0, otherwise 11 minus it.
int DigitoModulo11(const QString& digitos);
// The key of the fields. A field whose value does not fit its width (or is
// negative, or a CNPJ that is not 14 digits) is refused naming the field.
QString MontaChaveNFe(const TCamposChaveNFe& campos);
// True for 44 digits whose last is the check digit of the others.
bool ChaveNFeValida(const QString& chave);
// The random-code limit of a company version: 99,999,999 from 401 on,
// otherwise 999,999,999.
int LimiteCodigoNumerico(int versaoNFe);
