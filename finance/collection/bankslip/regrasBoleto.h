#pragma once
// The banks' collection rules of a boleto, as pure functions: the bank
// number (nosso número) of a title with its check digits, the 25-digit free
// field of the bar code, the 44-digit bar code with its general digit, the
// typeable line and the bar pattern a text printer prints. Each takes the
// internal account's row, the sequence, the agreement and the server date;
// nothing here reads or writes the database.
//
// Notation of the comments: Z(v, n) is v zero-filled to n digits
// (ZerosEsquerda), AG and CT the account's agency and bank account read as
// integers, W the wallet, S the sequence, CV the agreement.
#include <QDate>
#include <QString>
#include <optional>

#include "platform/num/Decimal.h"

namespace boleto {

// The internal account's row (TSICTA) as the rules read it.
struct TContaBoleto {
  int Banco = 0;            // CODBCO
  QString Agencia;          // CODAGE: agency followed by its check digit
  QString ContaBanco;       // CODCTABCO: account followed by its check digit
  qint64 Convenio = 0;      // CONVENIO of the account, without decimals
  int Carteira = 0;         // CARTEIRA; negative wallets mark some banks
  QString Classe;           // CLASSE: "X" and "Z" have no bank rule
  qint64 CodCorrBco = 0;    // CODCORRBCO: the bank correspondent (bank 453)
  qint64 NuContrato = 0;    // NUCONTRATO (bank 389)
  std::optional<int> Modalidade;  // MODALIDADE (bank 756)
};

// What the bank number needs beyond the account.
struct TDadosNossoNumero {
  qint64 Sequencia = 0;     // S
  qint64 Convenio = 0;      // CV: the partner's agreement or the account's
  qint64 NuFin = 0;         // the title (0: none)
  int CodParc = 0;
  QDate Vencimento;
  QDate DataServidor;
  bool CepNaFaixa = false;  // the bank-422 postal-code rule holds
};

struct TNossoNumero {
  QString Numero;                 // at most 12 characters
  std::optional<QString> DigSafra;  // the title's DIGSAFRA (banks 422 and 453)
};

// The value's decimal text left-filled with "0" to the width; raises
// "Valor "%s" maior que o número permitido (%s)." when it is wider.
QString ZerosEsquerda(qint64 valor, int largura);

// The bank number of a title of the account. Raises the width message, the
// platform's conversion error on a non-digit where a digit is read, and
// "Cálculo do dígito para esse banco não implementado." (followed by the
// support company's name) for a bank without a rule.
TNossoNumero MontaNossoNumero(const TContaBoleto& conta, const TDadosNossoNumero& dados, const QString& suporte);

// Wallets of bank 341 whose check digit leaves the agency out.
bool CarteiraSemAgencia(int carteira);

// The due date a due factor (TDMNossoNumero::FatorVencimento) stands for:
// of the dates it may mean, the nearest to the reference date.
QDate VencimentoDoFator(int fator, const QDate& referencia);

// The free field of a boleto of the account: 25 digits (a few banks give
// fewer), empty when the account gives no bar code. bancoCodigo receives
// the bank the bar code is made under (237 for some correspondents).
QString CampoLivre(const TContaBoleto& conta, qint64 convenio, int codParc, const QString& nossoNumero, int fator,
                   const QDate& dataServidor, bool cepNaFaixa, int& bancoCodigo);

// The value in cents of a boleto: rounded half up to cents, as printed.
qint64 Centavos(const num::Decimal& valor);

// The general check digit of the bar code (modulo 11; 0, 10 and 11 give 1).
QString DigitoGeral(int banco, int fator, const QString& campoLivre, const num::Decimal& valor);
// The modulo-10 digit of a typeable-line field (weights 2, 1 from the right).
int Modulo10(const QString& digitos);
// The 44 digits of the bar code.
QString CodigoBarras(int banco, int fator, const QString& geral, const QString& campoLivre, const num::Decimal& valor);
// "AAAAA.AAAAA  BBBBB.BBBBBB  CCCCC.CCCCCC  D FFFFVVVVVVVVVV".
QString LinhaDigitavel(int banco, int fator, const QString& geral, const QString& campoLivre, const num::Decimal& valor);
// 33 blanks and the Interleaved 2 of 5 elements of the bar code, a bar unit
// the character 179 and a space unit a blank, narrow one unit, wide three.
QString PadraoBarras(const QString& codigoBarras);

// The three outputs of a boleto; all empty when the account gives no free
// field.
struct TCodigoBoleto {
  QString Linha, Codigo, Padrao;
};
TCodigoBoleto MontaCodigoBarras(const TContaBoleto& conta, qint64 convenio, int codParc, const QString& nossoNumero,
                                int fator, const num::Decimal& valor, const QDate& dataServidor, bool cepNaFaixa);

// Check-digit rules of the banks, over texts of digits.
namespace digito {
QString A(const QString& d);
QString A0(const QString& d);
QString B(const QString& d);
QString C(const QString& d, bool marcaRestoZero);
QString D(const QString& d);
QString E(const QString& d);
QString G(const QString& d);  // also H, I, U, AC, AD and the 104/748 free-field digit
QString F(const QString& d);  // two digits, bank 70 and 151
QString J(const QString& d);
QString K(const QString& d);  // also AE's weights, modulo 10
QString L(const QString& d);
QString M(const QString& d);
QString N(const QString& d);
QString O(const QString& d);
QString P(const QString& d);
QString Q(const QString& d);
QString R(const QString& d);
QString S(const QString& d);
QString T(const QString& d);  // T2
QString V(qint64 sequencia, char tipo, qint64 convenio, const QDate& vencimento);
QString W(const QString& d);
QString X1(const QString& d);
QString X2(const QString& d);
QString Y(const QString& seisDigitos);
QString AA(const QString& d);
QString AB(const QString& d);
QString AE(const QString& d);
QString Banco424(const QString& d);
}  // namespace digito

}  // namespace boleto
