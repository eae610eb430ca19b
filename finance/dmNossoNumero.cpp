/*
 * Builds the numbers and bar codes of boletos and writes them to the financial titles in TGFFIN.
 * An internal account's row supplies the bank data and a counter; the counter plus a check digit
 * gives the bank number, which then goes into the free field, the 44-digit code, the typeable line
 * and the printable bar pattern. The Monta methods hand their results back through reference
 * parameters, and the Grava methods store them on titles. Duplicate numbers follow a separate path
 * with a counter per company. The print queue methods share one lookup of the logged-in user's
 * queue, which FILABOLETA switches on.
 */
#include "finance/dmNossoNumero.h"

#include "base/DmTSI.h"
#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/db/Errors.h"
#include "platform/db/Query.h"
#include "platform/num/Decimal.h"
#include "platform/os/Regional.h"
#include "print/codigoBarras.h"

namespace {

using DmNossoNumeroParams = QList<QPair<QString, db::BoundValue>>;

db::BoundValue DmNossoNumeroInt(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue DmNossoNumeroTexto(const QString& v) { return {v, db::FieldType::String}; }

// Keeps the digits in their order and drops everything else, so "12.345-6" gives "123456" and a
// text without digits gives an empty string.
QString DmNossoNumeroDigitos(const QString& texto) {
  QString d;
  for (QChar c : texto)
    if (c.isDigit()) d.append(c);
  return d;
}

// The digits of a text, their last `largura` ones, zero-filled on the left.
QString DmNossoNumeroDigitosDireita(const QString& texto, int largura) {
  // Cutting comes before filling, so the result has exactly `largura` characters: "12-3" at width
  // 5 gives "00123", and "123456" at width 4 loses its leading digits and gives "3456".
  return DmNossoNumeroDigitos(texto).right(largura).rightJustified(largura, QLatin1Char('0'));
}

// A value of money (four decimals) in whole cents, the fraction of a cent cut.
qint64 DmNossoNumeroCentavos(double valor) { return num::ParaMoeda(valor) / 100; }

// The row of an internal account.
struct DmNossoNumeroConta {
  // Stays false when the account has no row. The other fields then hold their defaults, which
  // can't be told from a row with empty columns, so this is the flag to test.
  bool existe = false;
  int banco = 0;
  QString agencia, contaBanco, exclusiva;
  int codEmp = 0;
  double vlrMinBoleta = 0, taxa = 0;
};

// Reads one account by its internal code. A missing row is not an error here: the struct comes
// back with `existe` false and the caller decides what to do.
DmNossoNumeroConta DmNossoNumeroLeConta(TDmTSI& dm, int conta) {
  DmNossoNumeroConta c;
  db::Query q(nullptr, &dm.dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODBCO, CODAGE, CODCTABCO, EXCLUSIVA, CODEMP, VLRMINBOLETA, TAXA"),
                      QStringLiteral("FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT")};
  q.ParamByName(QStringLiteral("CODCTABCOINT")).SetAsInteger(conta);
  q.Open();
  if (q.IsEmpty()) return c;
  c.existe = true;
  c.banco = static_cast<int>(q.FieldByName(QStringLiteral("CODBCO")).AsInteger());
  c.agencia = q.FieldByName(QStringLiteral("CODAGE")).AsString();
  c.contaBanco = q.FieldByName(QStringLiteral("CODCTABCO")).AsString();
  c.exclusiva = q.FieldByName(QStringLiteral("EXCLUSIVA")).AsString();
  c.codEmp = static_cast<int>(q.FieldByName(QStringLiteral("CODEMP")).AsInteger());
  c.vlrMinBoleta = q.FieldByName(QStringLiteral("VLRMINBOLETA")).AsFloat();
  c.taxa = q.FieldByName(QStringLiteral("TAXA")).AsFloat();
  return c;
}

// Weighted sum of modulo 11: weights 2 to 9 from the rightmost digit.
int DmNossoNumeroSoma11(const QString& digitos) {
  int soma = 0, peso = 2;
  for (int i = digitos.size() - 1; i >= 0; --i) {
    soma += digitos.at(i).digitValue() * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  return soma;
}

}  // namespace

// The parameters are read once, so a change to them is not seen by an object that already exists.
// `taxaNoTitulo_` is turned on by the value "N", not "S", and the interest type stored with a fee
// is "1" or "2" according to TAXBOLNOTTJ.
TDMNossoNumeroFinanceiro::TDMNossoNumeroFinanceiro(TDmTSI& dm, QObject* dono) : TDMNossoNumero(dono), dm_(dm) {
  filaBoleta_ = dm_.ParamLogico(QStringLiteral("FILABOLETA")) == QLatin1String("S");
  taxaNoTitulo_ = dm_.ParamLogico(QStringLiteral("TAXBOLNOT")) == QLatin1String("N");
  tipoJuroTaxa_ = dm_.ParamLogico(QStringLiteral("TAXBOLNOTTJ")) == QLatin1String("S") ? QStringLiteral("1")
                                                                                       : QStringLiteral("2");
}

// ---- check digits and layout -------------------------------------------------------------

QString TDMNossoNumeroFinanceiro::ZerosEsquerda(qint64 valor, int largura) {
  const QString texto = QString::number(valor);
  if (texto.size() > largura)
    throw Exception(QStringLiteral("Valor \"%1\" maior que o número permitido (%2).")
                        .arg(texto, QString(largura, QLatin1Char('9'))));
  return texto.rightJustified(largura, QLatin1Char('0'));
}

// Weights alternate 2, 1, 2 from the rightmost digit, and a product above 9 is reduced to the sum
// of its digits by taking off 9. For "27": 7*2 = 14 becomes 5, 2*1 = 2, the sum is 7 and the check
// digit 3. A sum that is a multiple of 10 gives 0, not 10.
int TDMNossoNumeroFinanceiro::Modulo10(const QString& digitos) {
  int soma = 0, peso = 2;
  for (int i = digitos.size() - 1; i >= 0; --i) {
    int p = digitos.at(i).digitValue() * peso;
    if (p > 9) p -= 9;
    soma += p;
    peso = peso == 2 ? 1 : 2;
  }
  const int resto = soma % 10;
  return resto == 0 ? 0 : 10 - resto;
}

// Check digit of the whole bar code. It is never 0: a remainder of 0 or 1 would give 11 or 10, and
// both become 1. DigitoNossoNumero uses the same sum but turns those cases into 0, so the two
// can't be swapped.
int TDMNossoNumeroFinanceiro::DigitoGeral(const QString& digitos) {
  const int d = 11 - DmNossoNumeroSoma11(digitos) % 11;
  return d == 0 || d == 10 || d == 11 ? 1 : d;
}

// A sum of 2 gives 11 - 2 = 9; a sum of 12 leaves remainder 1, which gives 10 and is stored as 0
// to keep a single digit.
int TDMNossoNumeroFinanceiro::DigitoNossoNumero(const QString& digitos) {
  const int d = 11 - DmNossoNumeroSoma11(digitos) % 11;
  return d >= 10 ? 0 : d;
}

// Lays out 44 digits: bank (3), currency digit 9, check digit, factor (4), value in cents (10),
// free field (25). The check digit is computed over the other 43 and then put in fifth place, so
// any change to a field must come before it. A value of 12.34 is written as 0000001234. The free
// field is cut or zero-filled on the right to 25.
QString TDMNossoNumeroFinanceiro::CodigoBarras(int banco, int fator, double valor, const QString& campoLivre) {
  const QString inicio = ZerosEsquerda(banco, 3) + QLatin1Char('9');
  const QString resto = ZerosEsquerda(fator, 4) + ZerosEsquerda(DmNossoNumeroCentavos(valor), 10) +
                        campoLivre.left(25).leftJustified(25, QLatin1Char('0'));
  const int geral = DigitoGeral(inicio + resto);
  return inicio + QString::number(geral) + resto;
}

// Rearranges the 44 digits into the typeable line; any other length gives an empty string. The
// first field takes the bank, the currency digit and 5 digits of the free field, the next two take
// 10 each, and each of these fields gains its own Modulo10 digit. The general check digit follows,
// then factor and value together. The line holds 47 digits in all.
QString TDMNossoNumeroFinanceiro::LinhaDigitavel(const QString& codigoBarras) {
  if (codigoBarras.size() != 44) return QString();
  const QString livre = codigoBarras.mid(19, 25);
  // The dot goes after the fifth digit, so the first field reads 5.5 and the other two 5.6, check
  // digit included.
  auto campo = [](const QString& digitos) {
    const QString c = digitos + QString::number(Modulo10(digitos));
    return c.left(5) + QLatin1Char('.') + c.mid(5);
  };
  const QString dois = QStringLiteral("  ");
  return campo(codigoBarras.left(4) + livre.left(5)) + dois + campo(livre.mid(5, 10)) + dois +
         campo(livre.mid(15, 10)) + dois + codigoBarras.at(4) + QLatin1Char(' ') + codigoBarras.mid(5, 14);
}

// Draws the bars as text after a margin of 33 spaces. Elements at even positions are bars and
// those at odd positions are gaps; a wide one takes three characters and a narrow one takes one,
// so "wn" becomes three bar characters and one space. Code that can't be encoded into elements
// gives an empty string, without the margin.
QString TDMNossoNumeroFinanceiro::PadraoBarras(const QString& codigoBarras) {
  const QString elementos = codbar::ElementosI2de5(codigoBarras);
  if (elementos.isEmpty()) return QString();
  QString padrao(33, QLatin1Char(' '));
  for (int i = 0; i < elementos.size(); ++i) {
    const QChar unidade = i % 2 == 0 ? QChar(0x00B3) : QLatin1Char(' ');
    padrao.append(QString(elementos.at(i) == QLatin1Char('w') ? 3 : 1, unidade));
  }
  return padrao;
}

// Gives 11 digits, ten of sequence and one check digit, with the same rule for every bank.
// Sequence 1 sums to 2 and gives "00000000019"; sequence 6 sums to 12 and gives "00000000060".
QString TDMNossoNumeroFinanceiro::NumeroDaConta(int banco, qint64 sequencia) {
  Q_UNUSED(banco);
  const QString numero = ZerosEsquerda(sequencia, 10);
  return numero + QString::number(DigitoNossoNumero(numero));
}

QString TDMNossoNumeroFinanceiro::CampoLivre(int banco, const QString& agencia, const QString& contaBanco,
                                             const QString& nossoNumero) {
  Q_UNUSED(banco);
  // Without a bank number there is no free field, and the empty result tells MontaCodigoBarras to
  // produce nothing.
  if (DmNossoNumeroDigitos(nossoNumero).isEmpty()) return QString();
  // The widths 4, 10 and 11 add up to the 25 digits CodigoBarras reserves; changing one means
  // adjusting another. Account "56.789-0" enters as 0000567890.
  return DmNossoNumeroDigitosDireita(agencia, 4) + DmNossoNumeroDigitosDireita(contaBanco, 10) +
         DmNossoNumeroDigitosDireita(nossoNumero, 11);
}

// ---- bank numbers and bar codes ---------------------------------------------------------

void TDMNossoNumeroFinanceiro::MontaNossoNumero(int conta, qint64& duplicata, QString& nossoNumero, int codParc,
                                                qint64 nuFin, const QDate& vencimento) {
  Q_UNUSED(codParc);
  Q_UNUSED(vencimento);
  duplicata = 0;
  nossoNumero.clear();
  const DmNossoNumeroConta c = DmNossoNumeroLeConta(dm_, conta);
  if (!c.existe) return;
  // The account's counter moves in one statement, so two workstations never
  // draw the same number.
  qint64 sequencia = 0;
  dm_.dba.InOwnTransaction([&] {
    const DmNossoNumeroParams p{{QStringLiteral("CODCTABCOINT"), DmNossoNumeroInt(conta)}};
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TSICTA SET REMBCO = COALESCE(REMBCO, 0) + 1 WHERE CODCTABCOINT = :CODCTABCOINT"),
                    p);
    // Read inside the same transaction as the UPDATE, while the changed row is still held, so it
    // returns this caller's own number. Read after the transaction, it could already be another
    // workstation's.
    sequencia = dm_.dba.SelectValue(QStringLiteral("SELECT REMBCO FROM TSICTA WHERE CODCTABCOINT = :CODCTABCOINT"), p)
                    .toLongLong();
  });
  nossoNumero = NumeroDaConta(c.banco, sequencia).right(12);
  // Only looks up a duplicate number the title already has; a title without one gives 0. Drawing a
  // new one is the work of DefineNumeroDuplicata.
  if (nuFin != 0)
    duplicata = dm_.dba
                    .SelectValue(QStringLiteral("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = :NUFIN"),
                                 {{QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}})
                    .toLongLong();
}

// The three outputs are cleared first, so an unknown account or a number without digits leaves all
// of them empty rather than holding an earlier title's codes. The factor is wrapped to fit its
// four digits: 10000 becomes 1000 and 10001 becomes 1001.
void TDMNossoNumeroFinanceiro::MontaCodigoBarras(int conta, int fator, QString& linhaDigitavel, int doArquivoBanco,
                                                 int codParc, QString& codigoBarras, QString& padraoBarras,
                                                 const QString& nossoNumero, double valor) {
  Q_UNUSED(doArquivoBanco);
  Q_UNUSED(codParc);
  linhaDigitavel.clear();
  codigoBarras.clear();
  padraoBarras.clear();
  const DmNossoNumeroConta c = DmNossoNumeroLeConta(dm_, conta);
  if (!c.existe) return;
  const QString livre = CampoLivre(c.banco, c.agencia, c.contaBanco, nossoNumero);
  if (livre.isEmpty()) return;
  // A factor counted past 9999 restarts at 1000.
  const int f = fator > 9999 ? (fator - 1000) % 9000 + 1000 : fator;
  codigoBarras = CodigoBarras(c.banco, f, valor, livre);
  linhaDigitavel = LinhaDigitavel(codigoBarras);
  padraoBarras = PadraoBarras(codigoBarras);
}

void TDMNossoNumeroFinanceiro::GravaNossoNumero(qint64 nuFin, int conta, double convenio, const QString& nossoNumero) {
  const QString numero = nossoNumero.right(12);
  if (filaBoleta_) {
    // Asks only whether a row exists with the same account, agreement and number; an invalid
    // QVariant is taken as none. The check is tied to the queue parameter, so with it off the
    // number is written without this lookup.
    const QVariant usado = dm_.dba.SelectValue(
        QStringLiteral("SELECT 1 FROM TGFFIN WHERE CODCTABCOINT = :CODCTABCOINT AND CONVENIO = :CONVENIO AND NOSSONUM = :NOSSONUM"),
        {{QStringLiteral("CODCTABCOINT"), DmNossoNumeroInt(conta)},
         {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}},
         {QStringLiteral("NOSSONUM"), DmNossoNumeroTexto(numero)}});
    if (usado.isValid())
      throw Exception(QStringLiteral("Já existe no financeiro um registro para a conta %1, Convênio %2 e Nosso Número %3.")
                          .arg(conta)
                          .arg(os::FormatFloat(QStringLiteral("0.00"), convenio))
                          .arg(numero));
  }
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NOSSONUM = :NOSSONUM, CONVENIO = :CONVENIO WHERE NUFIN = :NUFIN"),
                    {{QStringLiteral("NOSSONUM"), DmNossoNumeroTexto(numero)},
                     {QStringLiteral("CONVENIO"), {convenio, db::FieldType::Float}},
                     {QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}});
  });
}

void TDMNossoNumeroFinanceiro::GravaLinhaDigitavel(qint64 nuFin, const QString& linha, const QString& codigoBarras) {
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(
        QStringLiteral("UPDATE TGFFIN SET LINHADIGITAVEL = :LINHADIGITAVEL, CODIGOBARRA = :CODIGOBARRA WHERE NUFIN = :NUFIN"),
        {{QStringLiteral("LINHADIGITAVEL"), DmNossoNumeroTexto(linha)},
         {QStringLiteral("CODIGOBARRA"), DmNossoNumeroTexto(codigoBarras)},
         {QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}});
  });
}

void TDMNossoNumeroFinanceiro::GravaLinhaDigitavelPorNossoNumero(const QString& nossoNumero, const QString& linha,
                                                                 const QString& codigoBarras) {
  // A blank number identifies no title, and using it in the filter could reach titles whose number
  // is blank too.
  if (nossoNumero.trimmed().isEmpty()) return;
  dm_.dba.InOwnTransaction([&] {
    dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET LINHADIGITAVEL = :LINHADIGITAVEL, CODIGOBARRA = :CODIGOBARRA "
                                   "WHERE NOSSONUM = :NOSSONUM"),
                    {{QStringLiteral("LINHADIGITAVEL"), DmNossoNumeroTexto(linha)},
                     {QStringLiteral("CODIGOBARRA"), DmNossoNumeroTexto(codigoBarras)},
                     {QStringLiteral("NOSSONUM"), DmNossoNumeroTexto(nossoNumero)}});
  });
}

// ---- duplicate numbers ---------------------------------------------------------------

qint64 TDMNossoNumeroFinanceiro::DefineNumeroDuplicata(qint64 nuNota, qint64 nuFin, int codEmp) {
  qint64 numero = 0;
  db::Transaction t(dm_.dba);
  const DmNossoNumeroParams titulo{{QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}};
  // The title is locked and read again: a number another workstation gave
  // it meanwhile is its number.
  numero = dm_.dba
               .SelectValue(QStringLiteral("SELECT NUMDUPL FROM TGFFIN WHERE NUFIN = :NUFIN") +
                                dm_.dba.GetDialect().RowLockSql(),
                            titulo)
               .toLongLong();
  if (numero != 0) {
    t.Commit();
    UltimaDuplicata = QString::number(numero);
    return numero;
  }
  // Titles of one note share a duplicate number, so the second instalment takes the first one's
  // and the counter stays put. A `nuNota` of 0 means there is no note to look in.
  if (nuNota != 0)
    numero = dm_.dba
                 .SelectValue(QStringLiteral("SELECT MAX(NUMDUPL) FROM TGFFIN WHERE NUNOTA = :NUNOTA AND NUMDUPL IS NOT NULL"),
                              {{QStringLiteral("NUNOTA"), DmNossoNumeroInt(nuNota)}})
                 .toLongLong();
  if (numero == 0) {
    const DmNossoNumeroParams p{{QStringLiteral("CODEMP"), DmNossoNumeroInt(codEmp)}};
    // The company's counter moves in one statement, which keeps its row
    // locked until the transaction ends; the first number of a company
    // creates the row, and a row another workstation created first is
    // moved like any other.
    for (int tentativa = 1;; ++tentativa) {
      // No row changed means the company has no counter yet, and only then is the insert tried. A
      // counter at 41 moves to 42; a new company starts at 1.
      if (dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFNUM SET ULTCOD = ULTCOD + 1 WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = :CODEMP"),
                          p) > 0)
        break;
      try {
        // The insert gets a transaction of its own inside the outer one, so a key violation can be
        // caught and the loop can return to the UPDATE with the title's work still open.
        db::Transaction sp(dm_.dba);
        dm_.dba.ExecSQL(QStringLiteral("INSERT INTO TGFNUM (ARQUIVO, CODEMP, ULTCOD) VALUES ('DUPLICATAS', :CODEMP, 1)"), p);
        sp.Commit();
        break;
      } catch (const db::EKeyViolation&) {
        // The fifth violation is passed on to the caller, which keeps the loop from running
        // forever.
        if (tentativa >= 5) throw;
      }
    }
    numero = dm_.dba
                 .SelectValue(QStringLiteral("SELECT MAX(ULTCOD) FROM TGFNUM WHERE ARQUIVO = 'DUPLICATAS' AND CODEMP = :CODEMP"), p)
                 .toLongLong();
  }
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET NUMDUPL = :NUMDUPL WHERE NUFIN = :NUFIN"),
                  {{QStringLiteral("NUMDUPL"), DmNossoNumeroInt(numero)}, {QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}});
  t.Commit();
  UltimaDuplicata = QString::number(numero);
  return numero;
}

// ---- the user's print queue -----------------------------------------------------------

QString TDMNossoNumeroFinanceiro::FilaUsuario() {
  if (!filaBoleta_) return QString();
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT NOMEFILA FROM TSIUSU WHERE CODUSU = :CODUSU"),
                   {{QStringLiteral("CODUSU"), DmNossoNumeroInt(dm_.CodUsuLogado)}})
      .toString()
      .trimmed();
}

bool TDMNossoNumeroFinanceiro::TemFilaImpressao() { return !FilaUsuario().isEmpty(); }

QString TDMNossoNumeroFinanceiro::ImpressoraFila() {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return QString();
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT IMPRESSORA FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                   {{QStringLiteral("NOMEFILA"), DmNossoNumeroTexto(fila)}})
      .toString();
}

// Gives 0 without a queue, and also when the queue has no row or no type, so 0 alone doesn't tell
// these apart.
int TDMNossoNumeroFinanceiro::TipoImpressoraFila() {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return 0;
  return dm_.dba
      .SelectValue(QStringLiteral("SELECT TIPOIMPRESSORA FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                   {{QStringLiteral("NOMEFILA"), DmNossoNumeroTexto(fila)}})
      .toInt();
}

// Moves a title to the account of the user's print queue. It returns without writing when there is
// no queue, the queue has no account, the account is already `conta`, or the title doesn't exist.
void TDMNossoNumeroFinanceiro::AplicaContaFila(qint64 nuFin, int conta) {
  const QString fila = FilaUsuario();
  if (fila.isEmpty()) return;
  const int contaFila = dm_.dba
                            .SelectValue(QStringLiteral("SELECT CODCTABCOINT FROM TSIFIL WHERE NOMEFILA = :NOMEFILA"),
                                         {{QStringLiteral("NOMEFILA"), DmNossoNumeroTexto(fila)}})
                            .toInt();
  if (contaFila == 0 || contaFila == conta) return;

  db::Query titulo(nullptr, &dm_.dba);
  titulo.SQL = QStringList{QStringLiteral("SELECT CODEMP, CODPARC, VLRDESDOB, RECDESP, ORIGEM, VLRJURO, TIPJURO"),
                           QStringLiteral("FROM TGFFIN WHERE NUFIN = :NUFIN")};
  titulo.ParamByName(QStringLiteral("NUFIN")).SetAsInteger(nuFin);
  titulo.Open();
  if (titulo.IsEmpty()) return;
  const DmNossoNumeroConta c = DmNossoNumeroLeConta(dm_, contaFila);
  // Checked before any write, so a title of another company keeps its old account when this
  // throws.
  if (c.exclusiva == QLatin1String("S") && c.codEmp != titulo.FieldByName(QStringLiteral("CODEMP")).AsInteger())
    throw Exception(QStringLiteral("Conta exclusiva de outra empresa."));

  // The title's current interest is the starting value because the UPDATE writes both columns in
  // any case; held as a QVariant, a null can go back as null. With a minimum of 50 and a fee of 3,
  // a qualifying title of 40 gets 3 as interest, while one of exactly 50 keeps its own.
  QVariant juro = titulo.FieldByName(QStringLiteral("VLRJURO")).Value();
  QString tipoJuro = titulo.FieldByName(QStringLiteral("TIPJURO")).AsString();
  // A title below the account's minimum pays the account's boleto fee,
  // unless its partner is exempt.
  if (taxaNoTitulo_ && titulo.FieldByName(QStringLiteral("VLRDESDOB")).AsFloat() < c.vlrMinBoleta && c.taxa > 0 &&
      titulo.FieldByName(QStringLiteral("RECDESP")).AsInteger() == 1 &&
      titulo.FieldByName(QStringLiteral("ORIGEM")).AsString() == QLatin1String("E")) {
    // Only "S" exempts the partner; a partner without a row in TGFCPL reads as an empty string and
    // pays the fee.
    const QString isento =
        dm_.dba
            .SelectValue(QStringLiteral("SELECT ISENTOTAXAMINBOLETA FROM TGFCPL WHERE CODPARC = :CODPARC"),
                         {{QStringLiteral("CODPARC"), DmNossoNumeroInt(titulo.FieldByName(QStringLiteral("CODPARC")).AsInteger())}})
            .toString();
    if (isento != QLatin1String("S")) {
      juro = c.taxa;
      tipoJuro = tipoJuroTaxa_;
    }
  }
  titulo.Close();
  // The account is compared again in the filter, so a title already on the queue's account is left
  // untouched, fee included. The IS NULL test is needed because `<>` is not true for a null
  // column, and a title without an account would be skipped.
  dm_.dba.ExecSQL(QStringLiteral("UPDATE TGFFIN SET CODCTABCOINT = :CODCTABCOINT, CODBCO = :CODBCO, VLRJURO = :VLRJURO, "
                                 "TIPJURO = :TIPJURO WHERE NUFIN = :NUFIN AND (CODCTABCOINT IS NULL OR CODCTABCOINT <> :CODCTABCOINT)"),
                  {{QStringLiteral("CODCTABCOINT"), DmNossoNumeroInt(contaFila)},
                   {QStringLiteral("CODBCO"), DmNossoNumeroInt(c.banco)},
                   {QStringLiteral("VLRJURO"), {juro, db::FieldType::Float}},
                   {QStringLiteral("TIPJURO"), DmNossoNumeroTexto(tipoJuro)},
                   {QStringLiteral("NUFIN"), DmNossoNumeroInt(nuFin)}});
}

// Hands over a lambda that creates the object on request; nothing is built and no parameter is
// read at registration.
void RegistraDmNossoNumero() {
  RegistraFabricaNossoNumero([](TDmTSI& dm, QObject* dono) { return new TDMNossoNumeroFinanceiro(dm, dono); });
}
