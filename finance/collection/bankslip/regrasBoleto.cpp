/*
 * Computes a title's bank number and its boleto's bar code from plain values, without touching the
 * database. Helpers add up weighted digits, and the functions of digito turn the sums into check
 * characters by each bank's remainder rule. MontaNossoNumero pads and joins the parts of the
 * number; that text later enters MontaCodigoBarras, where CampoLivre cuts pieces out of it by
 * position, so the widths in the two switches have to agree. The general digit is computed before
 * the code and the line, which both contain it, and the bar pattern is drawn last, from the code.
 */
#include "finance/collection/bankslip/regrasBoleto.h"

#include <QList>
#include <vector>

#include "platform/Exception.h"
#include "platform/os/Regional.h"
#include "print/codigoBarras.h"

namespace regrasBoleto {

// A character read as a digit: anything else is a conversion error, as the
// reading of a number fails.
int Dig(QChar c) {
  // A letter such as the "X" or "P" some check digits produce ends up here if it is fed into
  // another sum.
  if (c < QLatin1Char('0') || c > QLatin1Char('9')) return static_cast<int>(os::StrToInt(QString(c)));
  return c.unicode() - '0';
}

// A text read as an integer (blanks around it ignored).
qint64 Int(const QString& texto) { return os::StrToInt(texto.trimmed()); }

// Both cuts return the whole text when it is shorter than k, so a short field is not filled here;
// padding is the caller's task.
QString Pri(const QString& s, int k) { return s.left(k); }
QString Ult(const QString& s, int k) { return s.right(k); }

// Sum of the digits weighted from the rightmost one: de, de + 1, ... up to
// ate, then again de.
int SomaDireita(const QString& d, int de, int ate) {
  // Counting from the right keeps each digit's weight when zeros are put in front. With 2 to 9,
  // "123" gives 3*2 + 2*3 + 1*4 = 16.
  int soma = 0, peso = de;
  for (int i = d.size() - 1; i >= 0; --i) {
    soma += Dig(d.at(i)) * peso;
    peso = peso == ate ? de : peso + 1;
  }
  return soma;
}

// Sum of the digits weighted from the leftmost one by a repeating list.
int SomaEsquerda(const QString& d, const std::vector<int>& pesos) {
  // Here the weight depends on the distance from the left, so the text has to have the exact width
  // the bank prescribes: one zero more in front would shift all the weights.
  int soma = 0;
  for (int i = 0; i < d.size(); ++i) soma += Dig(d.at(i)) * pesos[static_cast<size_t>(i) % pesos.size()];
  return soma;
}

// Weights 2 and 1 alternating, the rightmost 2; a product above 9 counts
// as the sum of its digits (the same as less 9).
int SomaModulo10(const QString& d) {
  int soma = 0, peso = 2;
  for (int i = d.size() - 1; i >= 0; --i) {
    // For "1234" the products from the right are 8, 3, 4 and 1, a sum of 16. A digit 7 under
    // weight 2 makes 14, which counts as 5.
    int p = Dig(d.at(i)) * peso;
    if (p > 9) p -= 9;
    soma += p;
    peso = peso == 2 ? 1 : 2;
  }
  return soma;
}

QString N1(int v) { return QString::number(v); }

// 11 − r with r 0 and 1 giving "0".
QString Onze01(int soma) {
  // Remainders 0 and 1 would give 11 and 10, which do not fit one digit. A sum of 16 leaves 5 and
  // gives "6".
  const int r = soma % 11;
  return r <= 1 ? QStringLiteral("0") : N1(11 - r);
}

// 10 − r with r 0 giving "0".
QString Dez(int soma) {
  const int r = soma % 10;
  return r == 0 ? QStringLiteral("0") : N1(10 - r);
}

// The two-digit year of a date.
QString Ano2(const QDate& d) { return QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0')); }

}  // namespace regrasBoleto

namespace boleto {

using namespace regrasBoleto;

// Refuses a value wider than the field instead of cutting it, since a cut sequence would repeat
// another title's number: 123 in 7 places is "0000123", while 12345 in 4 places raises an
// exception that names 9999 as the limit.
QString ZerosEsquerda(qint64 valor, int largura) {
  const QString texto = QString::number(valor);
  if (texto.size() > largura)
    throw Exception(QStringLiteral("Valor \"%1\" maior que o número permitido (%2).")
                        .arg(texto, QString(largura, QLatin1Char('9'))));
  return texto.rightJustified(largura, QLatin1Char('0'));
}

namespace digito {

// The remainder itself is the digit, not its complement to 11. With the 11 digits of bank 1 the
// weights run through the list once.
QString A(const QString& d) {
  const int r = SomaEsquerda(d, {7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9}) % 11;
  return r == 10 ? QStringLiteral("X") : N1(r);
}

// Differs from A in remainder 10, which gives "0" here, so this number stays numeric.
QString A0(const QString& d) {
  const int r = SomaEsquerda(d, {7, 8, 9, 2, 3, 4, 5, 6, 7, 8, 9}) % 11;
  return r == 10 ? QStringLiteral("0") : N1(r);
}

QString B(const QString& d) { return Onze01(SomaDireita(d, 2, 8)); }

// marcaRestoZero decides remainder 0 alone: "0" when set, "1" otherwise. MontaNossoNumero sets it
// for negative wallets. Remainder 1 gives "0" either way.
QString C(const QString& d, bool marcaRestoZero) {
  const int r = SomaDireita(d, 2, 9) % 11;
  if (r == 1) return QStringLiteral("0");
  if (r == 0) return marcaRestoZero ? QStringLiteral("0") : QStringLiteral("1");
  return N1(11 - r);
}

QString D(const QString& d) { return Dez(SomaModulo10(d)); }

QString E(const QString& d) {
  const int r = SomaDireita(d, 2, 7) % 11;
  if (r == 0) return QStringLiteral("0");
  // 11 - 1 would be 10, so the digit becomes the letter "P". The free field of bank 237 takes the
  // first 11 characters of the number and so leaves this letter out.
  if (r == 1) return QStringLiteral("P");
  return N1(11 - r);
}

QString G(const QString& d) { return Onze01(SomaDireita(d, 2, 9)); }

// Two digits: a modulo 10 digit, then a modulo 11 digit computed over the text with the first one
// added.
QString F(const QString& d) {
  int primeiro = Dig(D(d).at(0));
  // A remainder of 1 raises the first digit and the second is computed
  // again, until the remainder is another (9 becomes 0).
  for (int volta = 0; volta < 10; ++volta) {
    const int r = SomaDireita(d + N1(primeiro), 2, 7) % 11;
    if (r == 0) return N1(primeiro) + QStringLiteral("0");
    if (r >= 2) return N1(primeiro) + N1(11 - r);
    // The first digit stands under weight 2, so raising it by one turns remainder 1 into 3 and the
    // second digit into 8. Going from 9 to 0 takes 18 off the sum, which leaves remainder 5 and
    // digit 6. The second round therefore settles it.
    primeiro = (primeiro + 1) % 10;
  }
  return N1(primeiro) + QStringLiteral("0");
}

// The weights start again at 3 with the fifteenth digit, where an unbroken run would have reached
// 9. In bank 151 the first 14 digits are agency, wallet, a zero and account, and the rest is the
// sequence.
QString J(const QString& d) {
  const int soma = SomaEsquerda(d.left(14), {3, 1, 9, 7}) + SomaEsquerda(d.mid(14), {3, 1, 9, 7});
  return Dez(soma);
}

QString K(const QString& d) { return Dez(SomaEsquerda(d, {3, 1, 9, 7})); }

QString L(const QString& d) {
  const int r = SomaEsquerda(d, {5, 4, 3, 4, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  if (r == 1) return QStringLiteral("0");
  if (r == 0) return QStringLiteral("1");
  return N1(11 - r);
}

QString M(const QString& d) {
  const int u = SomaEsquerda(d, {7, 3, 1}) % 10;
  return u == 0 ? QStringLiteral("0") : N1(10 - u);
}

QString N(const QString& d) {
  // The remainder of ten times the sum equals 11 minus the plain remainder: a sum of 16 gives 160
  // % 11 = 6, as 11 - 5 does. The value 10 stands for a plain remainder of 1.
  const int r = SomaDireita(d, 2, 8) * 10 % 11;
  return r == 10 ? QStringLiteral("0") : N1(r);
}

QString O(const QString& d) {
  const int r = SomaDireita(d, 2, 7) % 11;
  if (r == 0) return QStringLiteral("1");
  if (r == 1) return QStringLiteral("0");
  return N1(11 - r);
}

// The products are not summed: their first figures are added in a, their second ones in b, and the
// two totals are written side by side as one number. For "15" the products are 2 and 35, so a is 2
// + 3 = 5, b is 5, and 55 leaves remainder 0.
QString P(const QString& d) {
  static const int pesos[] = {2, 7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int a = 0, b = 0;
  for (int i = 0; i < d.size() && i < 13; ++i) {
    const QString produto = N1(Dig(d.at(i)) * pesos[i]);
    a += produto.at(0).unicode() - '0';
    if (produto.size() > 1) b += produto.at(1).unicode() - '0';
  }
  // a and b are joined as text; adding them as numbers would give 10 instead of 55 in that case.
  const qint64 numero = (N1(a) + N1(b)).toLongLong();
  const int r = static_cast<int>(numero % 11);
  if (r == 0) return QStringLiteral("0");
  if (r == 1) return QStringLiteral("P");
  return N1(11 - r);
}

QString Q(const QString& d) {
  // As in A, the remainder itself is the digit, except that 0 and 10 give "1" and 1 gives "0".
  const int r = SomaDireita(d, 2, 9) % 11;
  if (r == 0 || r == 10) return QStringLiteral("1");
  if (r == 1) return QStringLiteral("0");
  return N1(r);
}

QString R(const QString& d) { return Dez(SomaModulo10(d)); }

QString S(const QString& d) {
  const int r = SomaDireita(d, 2, 9) % 11;
  if (r == 0) return QStringLiteral("1");
  if (r == 1) return QStringLiteral("0");
  return N1(11 - r);
}

QString T(const QString& d) {
  auto t = [](const QString& x) {
    const int r = SomaDireita(x, 2, 9) * 10 % 11;
    return r == 10 ? 0 : r;
  };
  // The first digit is an intermediate value: it is added to the text for the second round, and
  // that round's digit is the one returned.
  const int t1 = t(d);
  return N1(t(d + N1(t1)));
}

// Weights 9, 8, ... 2 from the rightmost digit, then again 9; modulo 11,
// 10 giving 0.
int RegraBoletoF399(const QString& x) {
  int soma = 0, peso = 9;
  for (int i = x.size() - 1; i >= 0; --i) {
    soma += Dig(x.at(i)) * peso;
    peso = peso == 2 ? 9 : peso - 1;
  }
  const int r = soma % 11;
  return r == 10 ? 0 : r;
}

// Returns three characters: a digit over the sequence, the type, and a digit over a total.
// Sequence 1 gives 9, so type 4 starts from 194; agreement 1000 and due date 5 March 2024 (50324)
// bring it to 51518, whose digit is 3, and the result is "943".
QString V(qint64 sequencia, char tipo, qint64 convenio, const QDate& vencimento) {
  const QString s = ZerosEsquerda(sequencia, 9);
  const int d1 = RegraBoletoF399(s);
  qint64 total = (s + N1(d1) + QLatin1Char(tipo)).toLongLong() + convenio;
  // The date is added as the number its ddMMyy text makes, for type 4 alone; type 5 is called with
  // a null date.
  if (tipo == '4') total += vencimento.toString(QStringLiteral("ddMMyy")).toLongLong();
  return N1(d1) + QLatin1Char(tipo) + N1(RegraBoletoF399(QString::number(total)));
}

QString W(const QString& d) { return Onze01(SomaDireita(d, 2, 7)); }

// The second digit covers a "1", the text and the first digit. The leading "1" is part of the sum,
// so the order of the three pieces matters.
QString X1(const QString& d) {
  const QString primeiro = Onze01(SomaDireita(d, 2, 9));
  return primeiro + Onze01(SomaDireita(QStringLiteral("1") + d + primeiro, 2, 9));
}

QString X2(const QString& d) {
  auto g = [](const QString& x) {
    const int r = SomaDireita(x, 2, 9) * 10 % 11;
    return r == 10 ? QStringLiteral("0") : N1(r);
  };
  const QString primeiro = g(d);
  return primeiro + g(QStringLiteral("1") + d + primeiro);
}

QString Y(const QString& seisDigitos) {
  const int r = SomaEsquerda(seisDigitos, {7, 6, 5, 4, 3, 2}) % 11;
  if (r == 0) return QStringLiteral("1");
  if (r == 1) return QStringLiteral("0");
  return N1(11 - r);
}

QString AA(const QString& d) {
  const int r = SomaDireita(d, 2, 9) * 10 % 11;
  return r == 10 ? QStringLiteral("0") : N1(r);
}

QString AB(const QString& d) {
  // The first digit looks at the last seven digits, which for bank 641 are the sequence; the
  // second covers the agreement, the sequence and the first digit.
  const int soma = SomaEsquerda(d.right(7), {8, 7, 6, 5, 4, 3, 2});
  QString primeiro;
  if (soma <= 11) {
    // Sums of 0 and 1 give 11 and 10 here, and cutting to one character makes both "1".
    primeiro = N1(11 - soma).left(1);
  } else {
    const int r = soma % 11;
    primeiro = r >= 2 ? N1(r) : QStringLiteral("0");
  }
  return primeiro + Onze01(SomaDireita(d + primeiro, 2, 9));
}

QString AE(const QString& d) { return Onze01(SomaEsquerda(d, {3, 1, 9, 7})); }

QString Banco424(const QString& d) {
  // Remainder 10 becomes 0 through the second modulo, and 0 becomes 1, so neither this digit nor
  // the second one is ever zero.
  QString primeiro = N1(SomaDireita(d, 2, 9) % 11 % 10);
  if (primeiro == QLatin1String("0")) primeiro = QStringLiteral("1");
  // Weights 1 and 2 alternating from the left, the rightmost 2.
  const QString x = d + primeiro;
  int soma = 0;
  for (int i = x.size() - 1, peso = 2; i >= 0; --i, peso = peso == 2 ? 1 : 2) {
    int p = Dig(x.at(i)) * peso;
    if (p > 9) p -= 9;
    soma += p;
  }
  QString segundo = N1(soma % 10);
  if (segundo == QLatin1String("0")) segundo = QStringLiteral("1");
  return primeiro + segundo;
}

}  // namespace digito

bool CarteiraSemAgencia(int carteira) {
  return carteira == 126 || carteira == 131 || carteira == 146 || carteira == 150 || carteira == 168;
}

namespace {
// Factors count days from this date: 1000 is 3 July 2000 and 9999 is 21 February 2025.
const QDate kBaseFator(1997, 10, 7);
}

// Moves forward one cycle at a time while that brings the date closer, so factor 1000 seen on 1
// March 2025 means 22 February 2025, not 3 July 2000. Factors below 1000 belong to the first count
// alone, and without a valid reference the first cycle is kept.
QDate VencimentoDoFator(int fator, const QDate& referencia) {
  QDate d = kBaseFator.addDays(fator);
  if (fator < 1000 || !referencia.isValid()) return d;
  // The factor restarts at 1000 every 9000 days: the date it means is the
  // one of its cycle nearest the reference.
  while (qAbs(d.addDays(9000).daysTo(referencia)) < qAbs(d.daysTo(referencia))) d = d.addDays(9000);
  return d;
}

TNossoNumero MontaNossoNumero(const TContaBoleto& conta, const TDadosNossoNumero& dados, const QString& suporte) {
  TNossoNumero res;
  const qint64 s = dados.Sequencia;
  const qint64 cv = dados.Convenio;
  int w = conta.Carteira;
  bool marca = false;
  // Agency and account are converted when a bank's rule asks for them, so a text that is not
  // numeric fails only for the banks that use it.
  auto AG = [&] { return Int(conta.Agencia); };
  auto CT = [&] { return Int(conta.ContaBanco); };
  QString nn;
  // Accounts of these classes get the plain sequence without a check digit, whatever the bank, and
  // CampoLivre gives them no bar code.
  if (conta.Classe.trimmed() == QLatin1String("X") || conta.Classe.trimmed() == QLatin1String("Z")) {
    res.Numero = ZerosEsquerda(s, 7);
    return res;
  }
  switch (conta.Banco) {
    case 1:
      if (w == 1835) nn = ZerosEsquerda(s, 10);
      else if (cv >= 1000000 && (w == 12 || w == 17 || w == 18 || w == 19)) nn = ZerosEsquerda(s, 10);
      else if (w == 1621 || w == 1821) nn = ZerosEsquerda(cv, 8) + ZerosEsquerda(s, 9);
      else {
        nn = ZerosEsquerda(cv, 6) + ZerosEsquerda(s, 5);
        nn += digito::A(nn);
      }
      break;
    case 4:
    case 334:
      nn = ZerosEsquerda(s, 7);
      nn += digito::B(nn);
      break;
    case 33:
      // The negative sign serves as a mark for remainder 0. The sequence and its digit make 13
      // characters, so the final cut drops the first, a zero for any sequence below 12 digits.
      marca = w < 0;
      nn = ZerosEsquerda(s, 12);
      nn += digito::C(nn, marca);
      break;
    case 48:
      nn = ZerosEsquerda(s, 7);
      nn += digito::D(nn);
      break;
    case 69:
    case 653:
      nn = ZerosEsquerda(s, 11) + digito::E(ZerosEsquerda(w, 2) + ZerosEsquerda(s, 11));
      break;
    case 70: {
      const QString base = QStringLiteral("1") + ZerosEsquerda(s, 6) + QStringLiteral("070");
      // The 23 digits checked here are the ones CampoLivre writes for bank 70, in the same order;
      // with these two digits they make its 25.
      nn = base + digito::F(QStringLiteral("000") + ZerosEsquerda(AG(), 3) + ZerosEsquerda(CT(), 7) + base);
      break;
    }
    case 104:
      // The order of the tests matters: 870 and 872 have to come before the range from 801 up,
      // which would take them too. Forms longer than 12 characters lose their front part at the
      // end; the free field puts the constants it needs back.
      if (w == 9) nn = ZerosEsquerda(w, 1) + ZerosEsquerda(s, 9), nn += digito::G(nn);
      else if (w == 24 || w == 14) nn = ZerosEsquerda(w, 2) + QStringLiteral("000000") + ZerosEsquerda(s, 9), nn += digito::G(nn);
      else if (w == 80 || w == 81 || w == 82) nn = ZerosEsquerda(w, 2) + ZerosEsquerda(s, 8), nn += digito::G(nn);
      else if (w == 870) nn = QStringLiteral("8000") + ZerosEsquerda(s, 11), nn += digito::G(nn);
      else if (w == 872) nn = QStringLiteral("8200") + ZerosEsquerda(s, 11), nn += digito::G(nn);
      else if (w >= 801) nn = ZerosEsquerda(w, 3) + ZerosEsquerda(s, 7), nn += digito::G(nn);
      else if (w == 12) nn = ZerosEsquerda(cv, 6) + ZerosEsquerda(s, 5), nn += digito::A0(nn);
      else nn = ZerosEsquerda(s, 10), nn += digito::G(nn);
      break;
    case 151:
      nn = ZerosEsquerda(s, 9) + digito::J(Pri(ZerosEsquerda(AG(), 5), 4) + ZerosEsquerda(w, 2) + QStringLiteral("0") +
                                           Pri(ZerosEsquerda(CT(), 7), 7) + ZerosEsquerda(s, 9));
      break;
    case 215:
      nn = ZerosEsquerda(s, 21);
      nn += digito::K(nn);
      break;
    case 230:
      nn = ZerosEsquerda(s, 5) + digito::L(ZerosEsquerda(AG(), 3) + QStringLiteral("1072") + ZerosEsquerda(s, 5));
      break;
    case 231:
      nn = QStringLiteral("6") + ZerosEsquerda(s, 10);
      nn += digito::M(nn);
      break;
    case 237:
      nn = ZerosEsquerda(w, 2) + Pri(ZerosEsquerda(AG(), 5), 4) + ZerosEsquerda(s, 7);
      nn += digito::E(nn);
      break;
    case 275:
    case 356:
      nn = ZerosEsquerda(s, 7);
      break;
    case 291:
      nn = ZerosEsquerda(s, 7);
      nn += digito::N(nn);
      break;
    case 302:
      nn = ZerosEsquerda(cv, 4) + ZerosEsquerda(s, 6);
      nn += digito::O(nn);
      break;
    case 320:
      if (w == 6 || w == 9)
        nn = ZerosEsquerda(cv, 5) + ZerosEsquerda(s, 6) +
             digito::P(ZerosEsquerda(w, 2) + ZerosEsquerda(cv, 5) + ZerosEsquerda(s, 6));
      else
        nn = ZerosEsquerda(s, 6) + digito::Q(Pri(ZerosEsquerda(AG(), 4), 3) + ZerosEsquerda(s, 6));
      break;
    case 341: {
      QString prefixo;
      // For these wallets agency and account take no part in the digit. Zeros in front add nothing
      // to a sum weighted from the right, so the nine zeros have that effect.
      if (CarteiraSemAgencia(w)) prefixo = QStringLiteral("000000000");
      else {
        const QString cb = conta.ContaBanco.trimmed();
        // The account's last character stays out of the digit: a longer text is cut to five, and a
        // shorter one is first padded to six. "1234" becomes "001234" and then "00123".
        prefixo = ZerosEsquerda(AG(), 4) + (cb.size() > 5 ? Pri(cb, 5) : Pri(ZerosEsquerda(CT(), 6), 5));
      }
      const QString corpo = ZerosEsquerda(w, 3) + ZerosEsquerda(s, 8);
      nn = corpo + digito::R(prefixo + corpo);
      break;
    }
    case 347:
      nn = ZerosEsquerda(s, 6) + digito::S(QStringLiteral("01") + ZerosEsquerda(s, 6));
      break;
    case 353:
      // The mark is taken before the sign is dropped, so that -5 follows wallet 5 in the next test
      // and differs only in how remainder 0 is shown.
      if (w == -5) marca = true, w = 5;
      if (w < 10 || w == 101 || w == 102) nn = ZerosEsquerda(s, 12), nn += digito::C(nn, marca);
      else
        nn = ZerosEsquerda(s, 6) + digito::T(Pri(ZerosEsquerda(AG(), 4), 3) + Pri(ZerosEsquerda(CT(), 8), 6) +
                                             ZerosEsquerda(s, 6));
      break;
    case 389: {
      QString p;
      // An agreement, when there is one, supplies the two leading digits; otherwise the wallet
      // chooses them.
      if (cv != 0) p = ZerosEsquerda(cv, 2);
      else p = w == 6 ? QStringLiteral("01") : w == 1 ? QStringLiteral("35") : w == 9 ? QStringLiteral("03") : QStringLiteral("04");
      const QString corpo = p + ZerosEsquerda(w, 2) + ZerosEsquerda(s, 6);
      nn = corpo + digito::G(ZerosEsquerda(AG(), 4) + corpo);
      break;
    }
    case 399:
      // The sequence and the three characters of V fill the 12 places exactly. CampoLivre takes
      // those three off again to recover the sequence.
      if (w == 8804) nn = ZerosEsquerda(s, 9) + digito::V(s, '4', cv, dados.Vencimento);
      else if (w == 8805) nn = ZerosEsquerda(s, 9) + digito::V(s, '5', cv, QDate());
      else nn = ZerosEsquerda(cv, 5) + ZerosEsquerda(s, 5), nn += digito::W(nn);
      break;
    case 409:
      if (w == -20) marca = true, w = 20;
      if (w == 20) nn = ZerosEsquerda(s, 11) + digito::C(QStringLiteral("0") + ZerosEsquerda(s, 11), marca);
      else if (w == 6) nn = ZerosEsquerda(cv, 1) + ZerosEsquerda(s, 9), nn += digito::X2(nn);
      else nn = ZerosEsquerda(cv, 6) + ZerosEsquerda(s, 4), nn += digito::X1(nn);
      break;
    case 422:
      nn = ZerosEsquerda(s, 8);
      nn += digito::S(nn);
      // This second digit covers "09", the year and the complete number with its own digit, so it
      // has to follow the line that adds that digit. It is returned apart from the number.
      if (w == 9 || dados.CepNaFaixa)
        res.DigSafra = digito::E(QStringLiteral("09") + Ano2(dados.DataServidor) + nn);
      break;
    case 424:
      if (w == 2) {
        // The sequence written six wide: a blank in it fails as a digit.
        const QString seis = QString::number(s).rightJustified(6, QLatin1Char(' '));
        // Called for its exception alone: a sequence wider than six digits is refused here, and
        // the text it returns is not used.
        if (seis.size() > 6) ZerosEsquerda(s, 6);
        // The digit is appended by arithmetic: for 123456 the weighted sum is 77, remainder 0
        // gives digit 1, and y is 1234561. It is then padded to 12 and its first zero dropped,
        // leaving "00001234561".
        const qint64 y = s * 10 + Dig(digito::Y(seis).at(0));
        nn = ZerosEsquerda(y, 12).mid(1, 11);
      } else {
        nn = ZerosEsquerda(s, 11);
        nn += digito::Banco424(nn);
      }
      break;
    case 453: {
      // Agency, the account's agreement (or "06" and the account) and the
      // sequence, weighted 3, 1, 9, 7.
      QString dois, oito;
      if (cv != 0) {
        // The agreement is split as text into its first two digits and up to eight that follow.
        // With fewer than three digits nothing is left for the second part, and the account takes
        // its place.
        const QString c = QString::number(conta.Convenio);
        dois = c.mid(0, 2);
        oito = c.size() < 3 ? ZerosEsquerda(CT(), 8) : c.mid(2, 8);
      } else {
        dois = QStringLiteral("06");
        oito = ZerosEsquerda(CT(), 8);
      }
      const QString z = digito::K(ZerosEsquerda(AG(), 4) + dois + oito + ZerosEsquerda(s, 7));
      // With a correspondent code the number takes another form, wallet and sequence with a modulo
      // 11 digit, and the digit z is returned in DigSafra instead of inside the number.
      if (conta.CodCorrBco != 0) {
        const QString corpo = ZerosEsquerda(w, 4) + ZerosEsquerda(s, 7);
        nn = corpo + digito::E(QStringLiteral("19") + corpo);
        res.DigSafra = z;
      } else {
        nn = ZerosEsquerda(s, 7) + z;
      }
      break;
    }
    case 479:
      nn = ZerosEsquerda(s, 8);
      nn += digito::AA(nn);
      break;
    case 641:
      nn = ZerosEsquerda(s, 7) + digito::AB(ZerosEsquerda(cv, 7) + ZerosEsquerda(s, 7));
      break;
    case 745:
      nn = ZerosEsquerda(s, 11);
      nn += digito::G(nn);
      break;
    case 748: {
      const qint64 c = cv == 0 ? 7 : cv;
      const QString b = ZerosEsquerda(AG(), 4) + ZerosEsquerda(c, 2) + ZerosEsquerda(CT(), 5) +
                        Ano2(dados.DataServidor) + QStringLiteral("2") + ZerosEsquerda(s, 5);
      // The digit covers all 19 characters, but the number shows the last eight and the digit: in
      // 2024, sequence 123 gives "24200123" and its digit. The year in front lets the sequence
      // start again each year.
      nn = Ult(b, 8) + digito::G(b);
      break;
    }
    case 756:
      nn = ZerosEsquerda(s, 7) + digito::AE(ZerosEsquerda(AG(), 4) + ZerosEsquerda(cv, 10) + ZerosEsquerda(s, 7));
      break;
    default:
      throw Exception(QStringLiteral("Cálculo do dígito para esse banco não implementado.\r\nEntre em contato com a ") +
                      suporte + QLatin1Char('!'));
  }
  // The common width limit. Longer forms lose characters on the left, where constants, padding or
  // the partner code's leading digits stand; shorter ones stay as they are.
  res.Numero = Ult(nn, 12);
  return res;
}

// Builds the 25 digits whose layout each bank defines for itself. An empty text means that no
// boleto can be made. bancoCodigo starts as the account's bank and is changed where the boleto is
// issued under another bank's code.
QString CampoLivre(const TContaBoleto& conta, qint64 cv, int codParc, const QString& nossoNumero, int fator,
                   const QDate& dataServidor, bool cepNaFaixa, int& bancoCodigo) {
  bancoCodigo = conta.Banco;
  const QString classe = conta.Classe.trimmed();
  if (classe == QLatin1String("X") || classe == QLatin1String("Z")) return QString();
  // The sign of the wallet matters for the check digit alone, which nossoNumero already contains;
  // here -20 is wallet 20.
  const int w = qAbs(conta.Carteira);
  const QString nn = nossoNumero;
  auto AG = [&] { return Int(conta.Agencia); };
  auto CT = [&] { return Int(conta.ContaBanco); };
  auto Z = [](qint64 v, int n) { return ZerosEsquerda(v, n); };
  // The agency without its check digit, and the account with an "X" digit
  // read as 0 (bank 1).
  auto agenciaSemDigito = [&] { return Int(conta.Agencia.trimmed().chopped(qMin(1, int(conta.Agencia.trimmed().size())))); };
  // The last character is dropped whatever it is, so the account must carry a check digit. qMin
  // keeps an empty text from being shortened below nothing.
  auto contaSemDigito = [&] { return Int(conta.ContaBanco.trimmed().chopped(qMin(1, int(conta.ContaBanco.trimmed().size())))); };
  switch (conta.Banco) {
    case 1: {
      if (w == 1835) return Z(0, 6) + Z(cv, 7) + Pri(nn, 10) + QStringLiteral("18");
      if (cv >= 1000000 && (w == 12 || w == 17 || w == 18 || w == 19)) return Z(0, 6) + Z(cv, 7) + Pri(nn, 10) + Z(w, 2);
      // The partner code is split over two places: its first five of eight digits stand here, and
      // its last three are the first three of nn. Partner 123 gives "00000" and an nn beginning
      // with "123".
      if (w == 1621 || w == 1821) return Z(cv, 6) + Pri(Z(codParc, 8), 5) + nn + QStringLiteral("21");
      QString contaX = conta.ContaBanco.trimmed().toUpper();
      contaX.replace(QLatin1Char('X'), QLatin1Char('0'));
      // The account is padded to nine and cut to eight, which removes its check digit: "12345X"
      // becomes 123450, then "000123450", then "00012345".
      return Pri(nn, 11) + Z(agenciaSemDigito(), 4) + Pri(Z(Int(contaX), 9), 8) + Z(w, 2);
    }
    case 4:
      return Z(agenciaSemDigito(), 4) + Z(CT(), 8) + Pri(nn, 8) + Z(w, 2) + QStringLiteral("000");
    case 33:
      return QStringLiteral("9") + Z(cv, 7) + QStringLiteral("0") + nn + QStringLiteral("0") + Z(w, 3);
    case 38:
      return QStringLiteral("1") + Z(AG(), 3) + Z(CT(), 7) + QStringLiteral("00") + nn + QStringLiteral("00");
    case 69:
      return Pri(Z(AG(), 5), 4) + Z(w, 2) + Pri(nn, 11) + Pri(Z(CT(), 8), 7) + QStringLiteral("0");
    case 70:
      return QStringLiteral("000") + Z(AG(), 3) + Z(CT(), 7) + nn;
    case 104: {
      if (w == 14 || w == 24) {
        // Ult and Pri together take the nine digits of the sequence without the check digit at the
        // end. The parts make 24 digits, and the digit over them completes the 25.
        const QString c = Z(cv, 7) + (w == 14 ? QStringLiteral("00010004") : QStringLiteral("00020004")) + Pri(Ult(nn, 10), 9);
        return c + digito::G(c);
      }
      if (w == 9 || w == 80 || w == 81 || w == 82 || w == 908)
        return Pri(nn, 10) + Z(AG(), 4) + QStringLiteral("870") + Z(cv, 8);
      if (w == 870 || w == 872) return Z(cv, 5) + Z(AG(), 4) + Z(w, 3) + QStringLiteral("00") + Pri(nn, 11);
      if (w == 12) return QString();
      if (w < 801) return QStringLiteral("1") + Z(cv, 6) + QStringLiteral("9") + QStringLiteral("000000") + nn;
      return Pri(nn, 10) + Z(AG(), 4) + Z(cv, 3) + Pri(Z(CT(), 9), 8);
    }
    case 151: {
      int codigo = 0;
      switch (w) {
        case 1: codigo = 1; break;
        case 4: codigo = 4; break;
        case 9: codigo = 9; break;
        case 13: codigo = 3; break;
        case 16: codigo = 6; break;
        case 17: codigo = 7; break;
        case 18: codigo = 8; break;
        default: codigo = 0;
      }
      const QString c = QStringLiteral("9") + nn.mid(1, 8) + Pri(Z(AG(), 5), 4) + N1(codigo) + Pri(Z(CT(), 7), 6) +
                        QStringLiteral("151");
      return c + digito::F(c);
    }
    case 215:
      return Z(AG(), 4) + Z(CT(), 8) + QStringLiteral("02") + Pri(nn, 7) + QStringLiteral("0") + nn.mid(7, 1) +
             QStringLiteral("00");
    case 231:
      return QStringLiteral("0") + Pri(conta.Agencia, 2) + QStringLiteral("06") + Z(CT(), 8) + nn;
    case 237:
      return Pri(Z(AG(), 5), 4) + Z(w, 2) + Pri(nn, 11) + Z(contaSemDigito(), 7) + QStringLiteral("0");
    case 275:
    case 356: {
      const QString cb = Pri(conta.ContaBanco, 7);
      const QString k = N1(Modulo10(Pri(nn, 7) + Z(AG(), 4) + cb));
      return Z(AG(), 4) + cb + k + QStringLiteral("000000") + nn;
    }
    case 291:
      return Z(AG(), 3) + Z(CT(), 7) + Pri(nn, 8) + QStringLiteral("0000001");
    case 320:
      // These wallets are issued under code 237. Positions 5 to 10 of nn are the sequence, behind
      // the five digits of the agreement: "12345000678" and its digit yield "000678".
      if (w == 6 || w == 9) {
        bancoCodigo = 237;
        return Z(AG(), 4) + Z(w, 2) + Z(cv, 5) + Z(Int(nn.mid(5, 6)), 6) + Z(contaSemDigito(), 7) + QStringLiteral("0");
      }
      return Pri(Z(AG(), 5), 4) + Z(w, 2) + Pri(nn, 11) + Pri(Z(CT(), 8), 7) + QStringLiteral("0");
    case 341:
      return nn + Z(AG(), 4) + Z(CT(), 6) + QStringLiteral("000");
    case 347:
      return Z(AG(), 3) + Z(CT(), 8) + Pri(nn, 9) + QStringLiteral("00000");
    case 353:
      return QStringLiteral("9") + Z(cv, 7) + Z(Int(nn), 13) + QStringLiteral("0") + Z(w, 3);
    case 389: {
      // The first of contract, agreement and account that is not zero fills the nine places.
      const qint64 fim = conta.NuContrato != 0 ? conta.NuContrato : cv != 0 ? cv : CT();
      return Z(AG(), 4) + nn + Z(fim, 9) + QStringLiteral("2");
    }
    case 399: {
      if (w == 8804 || w == 8805) {
        // Takes off the three characters V added, leaving the nine digits of the sequence.
        const qint64 m = Int(nn.left(qMax(0, int(nn.size()) - 3)));
        QString fim = QStringLiteral("0000");
        if (w == 8804) {
          const QDate venc = VencimentoDoFator(fator, dataServidor);
          // The due date in four digits, the day of the year and the last digit of the year: 5
          // March 2024 is day 65 and gives "0654". Wallet 8805 keeps "0000".
          fim = Z(venc.dayOfYear(), 3) + N1(venc.year() % 10);
        }
        return Z(cv, 7) + Z(m, 13) + fim + QStringLiteral("2");
      }
      return nn + Z(AG(), 4) + Z(CT(), 7) + QStringLiteral("00") + QStringLiteral("1");
    }
    case 409:
      if (w == 20) return QStringLiteral("5") + Z(cv, 7) + QStringLiteral("00") + QStringLiteral("000") + nn;
      return QStringLiteral("04") + VencimentoDoFator(fator, dataServidor).toString(QStringLiteral("yyMMdd")) + Z(AG(), 5) + nn;
    case 422:
      // The same choice as in MontaNossoNumero, so cepNaFaixa has to be the same in both calls.
      // The year is part of the field too.
      if (w == 9 || cepNaFaixa) {
        bancoCodigo = 237;
        return QStringLiteral("311409") + Ano2(dataServidor) + Pri(nn, 9) + QStringLiteral("0176300") + QStringLiteral("0");
      }
      if (w == 6) return QStringLiteral("7") + Z(cv, 6) + Z(0, 8) + Pri(nn, 9) + QStringLiteral("4");
      return QStringLiteral("7") + Z(AG(), 5) + Z(CT(), 9) + Pri(nn, 9) + Ult(N1(w), 1);
    case 453:
      if (conta.CodCorrBco != 0) {
        bancoCodigo = 237;
        return QStringLiteral("201119") + Pri(nn, 11) + QStringLiteral("0002103") + QStringLiteral("0");
      }
      return Z(AG(), 4) + (cv == 0 ? QStringLiteral("06") + Z(CT(), 8) : Z(CT(), 10)) + nn + QStringLiteral("000");
    case 479:
      return Z(cv, 9) + QStringLiteral("000000") + Ult(nn, 9) + (w == 2 ? QStringLiteral("9") : QStringLiteral("2"));
    case 641:
      return Z(cv, 7) + Pri(nn, 8) + Z(0, 10);
    case 653:
      if (w == 9) {
        bancoCodigo = 237;
        return QStringLiteral("237409") + Pri(nn, 11) + QStringLiteral("0113500") + QStringLiteral("0");
      }
      return QString();
    case 745:
      return QStringLiteral("3") + Z(w, 3) + Z(cv, 9) + nn;
    case 748: {
      // An agreement of 0 is read as 7 here as in MontaNossoNumero; changing it in one place would
      // make the number and the free field disagree.
      const qint64 c = cv == 0 ? 7 : cv;
      const QString v = (w == 1 ? QStringLiteral("1") : QStringLiteral("3")) + QStringLiteral("1") + Pri(nn, 9) +
                        Z(AG(), 4) + Z(c, 2) + Z(CT(), 5) + QStringLiteral("1") + QStringLiteral("0");
      return v + digito::G(v);
    }
    case 756: {
      const QString mod = conta.Modalidade ? Z(*conta.Modalidade, 2) : QStringLiteral("02");
      return Z(w, 1) + Z(AG(), 4) + mod + Z(cv, 7) + nn + QStringLiteral("001");
    }
    default:
      return QString();
  }
}

// Money goes into the code as whole cents: 1234.56 becomes 123456 and fills its ten places as
// "0000123456".
qint64 Centavos(const num::Decimal& valor) { return valor.Arredonda(2).EmUnidades(2); }

// The numeric form of the digit R gives as text: "1234" sums to 16 and gives 4.
int Modulo10(const QString& digitos) {
  const int r = SomaModulo10(digitos) % 10;
  return r == 0 ? 0 : 10 - r;
}

namespace {
// Bank, currency, factor, value and free field: the 43 digits the general
// digit is computed over, in the bar code's order without the digit.
QString BoletoSemGeral(int banco, int fator, const QString& campoLivre, const num::Decimal& valor) {
  // The final justification holds the length at 43: a short free field is filled with zeros on the
  // right and a long one is cut, so the weights of the digits before it do not move.
  return (ZerosEsquerda(banco, 3) + QStringLiteral("9") + ZerosEsquerda(fator, 4) + ZerosEsquerda(Centavos(valor), 10) +
          campoLivre)
      .leftJustified(43, QLatin1Char('0'), true);
}
}  // namespace

QString DigitoGeral(int banco, int fator, const QString& campoLivre, const num::Decimal& valor) {
  const int r = SomaDireita(BoletoSemGeral(banco, fator, campoLivre, valor), 2, 9) % 11;
  // Remainders 0 and 1 give "1" instead of 11 and 10, and 10 gives "1" by itself, so the general
  // digit is never zero.
  return r <= 1 ? QStringLiteral("1") : N1(11 - r);
}

QString CodigoBarras(int banco, int fator, const QString& geral, const QString& campoLivre, const num::Decimal& valor) {
  // The same order of parts as in BoletoSemGeral with the general digit in fifth place; a change
  // to one has to be made in the other, or the digit no longer matches the code.
  return (ZerosEsquerda(banco, 3) + QStringLiteral("9") + geral + ZerosEsquerda(fator, 4) +
          ZerosEsquerda(Centavos(valor), 10) + campoLivre)
      .leftJustified(44, QLatin1Char('0'), true);
}

QString LinhaDigitavel(int banco, int fator, const QString& geral, const QString& campoLivre, const num::Decimal& valor) {
  auto campo = [](const QString& d) {
    // Each field carries its own modulo 10 digit and a point after five characters: bank 341 with
    // a free field starting 17500 sums to 31, so the digit is 9 and the field reads "34191.75009".
    const QString c = d + N1(Modulo10(d));
    return c.left(5) + QLatin1Char('.') + c.mid(5);
  };
  const QString dois = QStringLiteral("  ");
  // The free field is spread over three fields of 5, 10 and 10 digits, and the first is preceded
  // by the bank and "9". The general digit, factor and value close the line without check digits
  // of their own.
  return campo(ZerosEsquerda(banco, 3) + QStringLiteral("9") + campoLivre.mid(0, 5)) + dois +
         campo(campoLivre.mid(5, 10)) + dois + campo(campoLivre.mid(15, 10).leftJustified(10, QLatin1Char('0'))) + dois +
         geral + QLatin1Char(' ') + ZerosEsquerda(fator, 4) + ZerosEsquerda(Centavos(valor), 10);
}

QString PadraoBarras(const QString& codigoBarras) {
  const QString elementos = codbar::ElementosI2de5(codigoBarras);
  if (elementos.isEmpty()) return QString();
  // The pattern starts with 33 blanks, which are part of the returned text.
  QString padrao(33, QLatin1Char(' '));
  for (int i = 0; i < elementos.size(); ++i) {
    // Elements alternate, bars at even positions and gaps at odd ones. A wide element takes three
    // characters and a narrow one a single character, so widths survive only in a fixed-pitch
    // type.
    const QChar unidade = i % 2 == 0 ? QChar(0x00B3) : QLatin1Char(' ');
    padrao.append(QString(elementos.at(i) == QLatin1Char('w') ? 3 : 1, unidade));
  }
  return padrao;
}

TCodigoBoleto MontaCodigoBarras(const TContaBoleto& conta, qint64 convenio, int codParc, const QString& nossoNumero,
                                int fator, const num::Decimal& valor, const QDate& dataServidor, bool cepNaFaixa) {
  TCodigoBoleto r;
  // A factor counted past 9999 restarts at 1000.
  const int f = fator > 9999 ? (fator - 1000) % 9000 + 1000 : fator;
  // A variable of its own because CampoLivre may replace it, for example 422 by 237. It has to run
  // before the steps below, which write this bank into the digit, the code and the line.
  int banco = conta.Banco;
  const QString livre = CampoLivre(conta, convenio, codParc, nossoNumero, f, dataServidor, cepNaFaixa, banco);
  // Without a free field the three texts are returned empty and no exception is raised.
  if (livre.isEmpty()) return r;
  const QString geral = DigitoGeral(banco, f, livre, valor);
  r.Codigo = CodigoBarras(banco, f, geral, livre, valor);
  r.Linha = LinhaDigitavel(banco, f, geral, livre, valor);
  r.Padrao = PadraoBarras(r.Codigo);
  return r;
}

}  // namespace boleto
