/*
 * General helpers shared by the program: text cutting and padding, hexadecimal and scrambled
 * texts, number and time conversion, input checks, event switching on datasets and fields, focus
 * and a few system queries. The state that changes between calls is the two stores of saved events
 * and the input flag. Bad input is reported in two ways, so check before relying on a result: the
 * validations raise an Exception, while conversions such as TextoToInt return a neutral value.
 * Events switched off by a Desliga function come back only through the matching Restaura function.
 */
#include "base/rotinas.h"

#include "base/entrada.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/num/Decimal.h"
#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/Codec.h"
#include "platform/os/Regional.h"
#include "platform/os/TextosConversao.h"

namespace {

// Leading and trailing blanks and control characters (every code up to the
// blank) removed, as the texts typed and read from files are trimmed.
QString Apara(const QString& texto) {
  qsizetype ini = 0;
  qsizetype fim = texto.size();
  while (ini < fim && texto.at(ini).unicode() <= ' ') ++ini;
  while (fim > ini && texto.at(fim - 1).unicode() <= ' ') --fim;
  return texto.mid(ini, fim - ini);
}

QByteArray ParaCp1252(const QString& texto) { return os::ToCp1252(texto); }

QString DeCp1252(const QByteArray& bytes) { return os::FromCp1252(bytes); }

// Upper-case hexadecimal padded with blanks to at least 30 characters, then the mark "FF". The
// bytes of "AB" give "4142", 26 blanks and "FF"; from 15 bytes on there is no padding.
// DesembaralhaTexto relies on this layout to find where the data ends.
QString BytesParaHexa(const QByteArray& bytes) {
  QString saida = QString::fromLatin1(bytes.toHex().toUpper());
  if (saida.size() < 30) saida += Espacos(30 - static_cast<int>(saida.size()));
  return saida + QStringLiteral("FF");
}

// A character that is not a hexadecimal digit counts as 0 instead of raising an error.
int ValorHexa(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return 0;
}

// Reads two digits per byte; a last digit without a pair is ignored, so "41F" gives the single
// byte 0x41.
QByteArray HexaParaBytes(const QString& texto) {
  QByteArray bytes;
  bytes.reserve(texto.size() / 2);
  for (qsizetype i = 0; i + 1 < texto.size(); i += 2)
    bytes.append(static_cast<char>(ValorHexa(texto.at(i)) * 16 + ValorHexa(texto.at(i + 1))));
  return bytes;
}

// One step of the scrambler's key, in 16-bit arithmetic.
quint16 ProximaChave(quint16 chave, quint8 cifrado, int multiplicador, int soma) {
  // The ciphered byte, not the clear one, feeds the next key, so both directions can compute the
  // same sequence. Key 1000, byte 5, multiplier 3 and sum 7 give 1005 * 3 + 7 = 3022. Unsigned
  // arithmetic may wrap at 32 bits without changing the low 16 bits that are kept.
  const quint32 k = (static_cast<quint32>(chave) + cifrado) * static_cast<quint16>(multiplicador) +
                    static_cast<quint16>(soma);
  return static_cast<quint16>(k & 0xFFFF);
}

}  // namespace

// ---- Texts -----------------------------------------------------------------

QString TiraBrancosDireita(const QString& texto) {
  // Only blanks are removed; a tab or line break at the end stays, unlike in EhVazio, which also
  // ignores control characters.
  qsizetype fim = texto.size();
  while (fim > 0 && texto.at(fim - 1) == QLatin1Char(' ')) --fim;
  return texto.left(fim);
}

QString TrocaCaractere(const QString& texto, QChar antigo, QChar novo) {
  QString saida = texto;
  for (QChar& c : saida)
    if (c == antigo) c = novo;
  return saida;
}

// The result has exactly `largura` characters: "7" in 3 with '0' gives "007". A longer text loses
// its right end, so "12345" in 3 gives "123".
QString PreencheEsquerda(const QString& texto, int largura, QChar preenche) {
  if (largura <= 0) return QString();
  QString saida = texto;
  if (saida.size() < largura) saida.prepend(QString(largura - saida.size(), preenche));
  return saida.left(largura);
}

QString PreencheDireita(const QString& texto, int largura, QChar preenche) {
  if (largura <= 0) return QString();
  if (texto.size() >= largura) return texto.left(largura);
  return texto + QString(largura - texto.size(), preenche);
}

QString AlinhaEsquerda(const QString& texto, int largura) {
  return PreencheDireita(texto, largura, QLatin1Char(' '));
}

// A text that is too long is cut on the right before it is aligned, so its beginning is what
// remains.
QString AlinhaDireita(const QString& texto, int largura) {
  if (largura <= 0) return QString();
  const QString corte = texto.left(largura);
  return QString(largura - corte.size(), QLatin1Char(' ')) + corte;
}

QString CopiaEsquerda(const QString& texto, int n) {
  return n <= 0 ? QString() : texto.left(n);
}

QString CopiaDireita(const QString& texto, int n) {
  return n <= 0 ? QString() : texto.right(n);
}

QString Replica(QChar c, int n) {
  return n <= 0 ? QString() : QString(n, c);
}

QString Espacos(int n) {
  return Replica(QLatin1Char(' '), n);
}

bool EhVazio(const QString& texto) {
  return Apara(texto).isEmpty();
}

// The search text comes first and the text to change second; all three are strings, so swapped
// arguments still compile.
QString TrocaTexto(const QString& procura, const QString& texto, const QString& troca) {
  if (procura.isEmpty() || procura == troca) return texto;
  QString saida = texto;
  return saida.replace(procura, troca, Qt::CaseSensitive);
}

// Changes `texto` in place and tells whether anything was replaced. An empty search text returns
// false at once, as it would match at every position.
bool SubstituiTexto(QString& texto, const QString& procura, const QString& troca, bool todos) {
  if (procura.isEmpty()) return false;
  qsizetype pos = texto.indexOf(procura, 0, Qt::CaseSensitive);
  if (pos < 0) return false;
  // The scan goes on after each replacement, so a replacement that contains
  // the search text is not replaced again.
  while (pos >= 0) {
    texto.replace(pos, procura.size(), troca);
    if (!todos) break;
    pos = texto.indexOf(procura, pos + troca.size(), Qt::CaseSensitive);
  }
  return true;
}

QString InverteTexto(const QString& texto) {
  QString saida = texto;
  std::reverse(saida.begin(), saida.end());
  return saida;
}

// Empty pieces in the middle are kept, so positions stay meaningful: "a;;b;" gives "a", "" and
// "b". Just one empty piece is dropped at the end, so "a;;" gives "a" and "".
QStringList SeparaTexto(const QString& texto, QChar delimitador) {
  QStringList linhas = Apara(texto).split(delimitador, Qt::KeepEmptyParts);
  // The piece after the last delimiter (or of an empty text) counts only
  // when it holds something.
  if (!linhas.isEmpty() && linhas.last().isEmpty()) linhas.removeLast();
  return linhas;
}

QString SoDigitos(const QString& texto) {
  QString saida;
  for (QChar c : texto)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) saida += c;
  return saida;
}

// The two strings are matched by position, so a letter added to one needs its plain form at the
// same place in the other. The length never changes: with `soAscii`, whatever is still outside
// codes 32 to 126 becomes one blank.
QString RemoveAcentos(const QString& texto, bool soAscii) {
  static const QString comAcento = QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ");
  static const QString semAcento = QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU");
  QString saida = texto;
  for (QChar& c : saida) {
    const qsizetype pos = comAcento.indexOf(c);
    if (pos >= 0) c = semAcento.at(pos);
    if (soAscii && (c.unicode() < 32 || c.unicode() > 126)) c = QLatin1Char(' ');
  }
  return saida;
}

// Turns a text with one integer per line into a single list, sorted and without repeated entries,
// with a blank added after each separator. One line that is not a 32-bit integer rejects the whole
// list.
QString JuntaListaInteiros(const QString& linhas, const QString& separador) {
  // Lines end at CR LF, LF or CR; a final line break adds no empty line.
  QStringList lista;
  QString atual;
  bool pendente = false;
  for (qsizetype i = 0; i < linhas.size(); ++i) {
    const QChar c = linhas.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lista << atual;
      atual.clear();
      pendente = false;
      if (c == QLatin1Char('\r') && i + 1 < linhas.size() && linhas.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      atual += c;
      pendente = true;
    }
  }
  if (pendente) lista << atual;

  for (const QString& linha : lista) {
    qint64 valor = 0;
    if (!os::TryStrToInt(linha, valor) || valor < INT32_MIN || valor > INT32_MAX)
      throw Exception(QStringLiteral("Nem todos os elementos da lista são números inteiros."));
  }
  const auto menor = [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  };
  const auto igual = [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
  };
  // Lines are compared as texts, not as numbers: 9, 10 and 2 come out as "10, 2, 9" with a comma,
  // and "7" and "07" both stay. The sort must come before the removal, because std::unique only
  // drops equal neighbours.
  std::stable_sort(lista.begin(), lista.end(), menor);
  lista.erase(std::unique(lista.begin(), lista.end(), igual), lista.end());
  return lista.join(separador + QLatin1Char(' '));
}

// Returns the capture groups of the first match, without the whole match. Groups that are blank or
// took no part are left out, so an index in the list need not be the group's number in the
// pattern. An invalid pattern gives an empty list, like no match.
QStringList GruposRegex(const QString& texto, const QString& padrao, bool caixaExata) {
  QRegularExpression::PatternOptions opcoes = QRegularExpression::NoPatternOption;
  // Ignoring case also brings multi-line mode, where ^ and $ match at every line and not just at
  // the ends of the text.
  if (!caixaExata)
    opcoes = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
  const QRegularExpression expressao(padrao, opcoes);
  QStringList grupos;
  const QRegularExpressionMatch achado = expressao.match(texto);
  if (!achado.hasMatch()) return grupos;
  for (int i = 1; i <= expressao.captureCount(); ++i) {
    const QString grupo = achado.captured(i);
    if (!Apara(grupo).isEmpty()) grupos << grupo;
  }
  return grupos;
}

// The digest is taken over the Windows-1252 bytes, so an accented text gives a different value
// from one hashed as UTF-8.
QString MD5Texto(const QString& texto) {
  return QString::fromLatin1(
      QCryptographicHash::hash(ParaCp1252(texto), QCryptographicHash::Md5).toHex());
}

QString MD5Arquivo(const QString& arquivo) {
  QFile f(arquivo);
  QCryptographicHash md5(QCryptographicHash::Md5);
  // The file is read through the device, not loaded whole. A failed read raises the same message
  // as a file that does not open.
  if (!f.open(QIODevice::ReadOnly) || !md5.addData(&f))
    throw Exception(QStringLiteral("Arquivo %1 não encontrado.").arg(arquivo));
  return QString::fromLatin1(md5.result().toHex());
}

QString TextoParaHexa(const QString& texto) {
  return BytesParaHexa(ParaCp1252(texto));
}

QString HexaParaTexto(const QString& texto) {
  return DeCp1252(HexaParaBytes(texto));
}

// ---- Keyed scrambler ----------------------------------------------------------

QString EmbaralhaTexto(const QString& texto, int chave, int multiplicador, int soma) {
  const QByteArray claro = ParaCp1252(texto);
  QByteArray cifrado(claro.size(), '\0');
  quint16 k = static_cast<quint16>(chave);
  for (qsizetype i = 0; i < claro.size(); ++i) {
    const quint8 saida = static_cast<quint8>(claro.at(i)) ^ static_cast<quint8>(k >> 8);
    cifrado[i] = static_cast<char>(saida);
    k = ProximaChave(k, saida, multiplicador, soma);
  }
  return BytesParaHexa(cifrado);
}

QString DesembaralhaTexto(const QString& texto, int chave, int multiplicador, int soma) {
  QByteArray cifrado;
  // The final "FF" marks hexadecimal data: the mark goes first, then the padding blanks, which
  // would otherwise be read as zero digits. A text without the mark is taken as the ciphered bytes
  // themselves.
  if (texto.endsWith(QStringLiteral("FF")))
    cifrado = HexaParaBytes(Apara(texto.left(texto.size() - 2)));
  else
    cifrado = ParaCp1252(texto);
  QByteArray claro(cifrado.size(), '\0');
  quint16 k = static_cast<quint16>(chave);
  for (qsizetype i = 0; i < cifrado.size(); ++i) {
    // The key advances with the byte as read, before the XOR, as EmbaralhaTexto advanced it with
    // the byte it wrote. Using the clear byte would spoil everything after the first one.
    const quint8 byte = static_cast<quint8>(cifrado.at(i));
    claro[i] = static_cast<char>(byte ^ static_cast<quint8>(k >> 8));
    k = ProximaChave(k, byte, multiplicador, soma);
  }
  return DeCp1252(claro);
}

// ---- Numbers ----------------------------------------------------------------

QString IntToStrZero(qint64 valor, int largura) {
  const QString texto = QString::number(valor);
  if (texto.size() >= largura) return texto;
  return QString(largura - texto.size(), QLatin1Char('0')) + texto;
}

double Arredonda(double valor, qint16 decimais) {
  // The decimal type's rounding of the value's nearest billionth: 2.675
  // (stored a hair below) is the tie it was typed as; halves go upwards.
  return num::Decimal::De(valor).Arredonda(decimais).Valor();
}

double Trunca(double valor, qint16 decimais) {
  // Places outside the decimal type's range, such as negative ones, are cut through text below.
  // 1234 with -2 becomes 12.34, is cut to 12 and divided by 0.01, giving 1200.
  if (decimais >= 0 && decimais <= num::Decimal::kCasas) return num::Decimal::De(valor).Trunca(decimais).Valor();
  const double potencia = std::pow(10.0, decimais);
  // Five fixed decimals absorb small binary errors before the cut: a product of 12.9999999 is
  // written as 13.00000 and stays 13.
  const QString texto = os::FormatFloat(QStringLiteral("0.00000"), valor * potencia);
  const qsizetype pos = texto.indexOf(os::Regional().DecimalSeparator);
  return os::StrToFloat(pos < 0 ? texto : texto.left(pos)) / potencia;
}

int TruncaInt(double valor, qint16 decimais) {
  return static_cast<int>(std::trunc(Trunca(valor, decimais)));
}

int Menor(int a, int b) { return a < b ? a : b; }
int Maior(int a, int b) { return a > b ? a : b; }

// Text that is not an integer, or does not fit in 32 bits, gives 0, so the caller cannot tell it
// from a typed "0".
int TextoToInt(const QString& texto) {
  qint64 valor = 0;
  if (!os::TryStrToInt(texto, valor) || valor < INT32_MIN || valor > INT32_MAX) return 0;
  return static_cast<int>(valor);
}

// Checks the characters only, not where the separators stand. A sign or a blank makes it false, as
// does a text made of separators alone.
bool EhNumero(const QString& texto) {
  QString resto = texto;
  resto.remove(os::Regional().ThousandSeparator);
  resto.remove(os::Regional().DecimalSeparator);
  if (resto.isEmpty()) return false;
  for (QChar c : resto)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// ---- Conversions --------------------------------------------------------------

QVariant IIF(bool condicao, const QVariant& seVerdadeiro, const QVariant& seFalso) {
  return condicao ? seVerdadeiro : seFalso;
}

QString BoolToSN(bool valor) {
  return valor ? QStringLiteral("S") : QStringLiteral("N");
}

// Only the first character counts and it must be upper case: "Sim" is true, "sim" is false.
bool TextoToBool(const QString& texto) {
  if (texto.isEmpty()) return false;
  const QChar c = texto.at(0);
  return c == QLatin1Char('1') || c == QLatin1Char('S') || c == QLatin1Char('T') ||
         c == QLatin1Char('V');
}

// The lowest bit comes first: '6' is 4 + 2 and gives "011". Only three bits are kept, so '9' gives
// the same as '1'.
QString DigitoToBits(QChar digito) {
  const int valor = (digito.unicode() - '0') & 7;
  QString bits;
  for (int bit = 0; bit < 3; ++bit) bits += (valor & (1 << bit)) ? QLatin1Char('1') : QLatin1Char('0');
  return bits;
}

// The inverse of DigitoToBits: "011" gives 2 + 4 = '6'. Missing positions count as zero and those
// after the third are ignored.
QChar BitsToDigito(const QString& bits) {
  int valor = 0;
  for (int bit = 0; bit < 3 && bit < bits.size(); ++bit)
    if (bits.at(bit) == QLatin1Char('1')) valor |= 1 << bit;
  return QChar('0' + valor);
}

int AnoData(TDateTime data) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  return ano;
}

int MesData(TDateTime data) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  return mes;
}

int DiaData(TDateTime data) {
  int ano, mes, dia;
  os::DecodeDate(data, ano, mes, dia);
  return dia;
}

QString DataCurta(TDateTime data) {
  return os::FormatDateTime(QStringLiteral("dd/mm/yy"), data);
}

// The digits are read as one number, so leading zeros vanish: 08:05:30 becomes 80530. IntToHora
// puts them back.
int HoraToInt(TDateTime hora) {
  QString texto = os::TimeToStr(hora);
  texto.remove(QLatin1Char(':'));
  return static_cast<int>(os::StrToInt(texto));
}

TDateTime IntToHora(int valor) {
  const QString digitos = IntToStrZero(valor, 6);
  // The sign needs its own test: -1234 is padded to "0-1234", which also has six characters. A
  // number with more than six digits is refused by the length.
  if (valor < 0 || digitos.size() != 6)
    throw EConvertError(os::TextoHoraInvalida(digitos));
  const QChar sep = os::Regional().TimeSeparator;
  return os::StrToTime(digitos.mid(0, 2) + sep + digitos.mid(2, 2) + sep + digitos.mid(4, 2));
}

// ---- Validations ------------------------------------------------------------

namespace {

void ValidaEmail(const QString& email) {
  // Always raises, so each rule below can count on the earlier ones having passed; the first
  // broken rule is the one reported.
  const auto falha = [&email](const QString& regra) {
    throw Exception(QStringLiteral("E-Mail: ") + email + QStringLiteral("\n\r") + regra);
  };
  const qsizetype arroba = email.indexOf(QLatin1Char('@'));
  if (arroba < 0) falha(QStringLiteral("Falta @ no E-Mail."));
  const QString depois = email.mid(arroba + 1, 255);
  if (depois.contains(QLatin1Char('@'))) falha(QStringLiteral("Tem mais de um @ no E-Mail."));
  if (depois.isEmpty()) falha(QStringLiteral("Falta informação após o @ no E-Mail."));
  if (email.contains(QLatin1Char(' '))) falha(QStringLiteral("Tem espaço no E-Mail."));
  if (!depois.contains(QLatin1Char('.'))) falha(QStringLiteral("Falta ponto (.) após o @ no E-Mail."));
  // RemoveAcentos serves as the detector here: if it would change anything, the address holds an
  // accented letter or a cedilla.
  if (RemoveAcentos(email) != email) falha(QStringLiteral("Não pode usar acentos ou cedilha no E-Mail."));
  static const QString invalidos = QStringLiteral("+=()*%\\,;><\"?ª²!|[]#$:");
  for (QChar c : email)
    if (invalidos.contains(c))
      falha(QStringLiteral("Existem caracteres inválidos (+, =, (, ), *, %, \\, vírgula, ;, >, <,  ª, ², ") +
            QLatin1Char('"') + QStringLiteral(",?,!,|,],[,#,%,$,:"));
  if (email.contains(QStringLiteral(".@"))) falha(QStringLiteral(".@ não permitido no E-Mail."));
  // The address has at least an @ by now, so there is a first character. An upper-case letter is
  // refused as well.
  const QChar primeiro = email.at(0);
  if (!((primeiro >= QLatin1Char('0') && primeiro <= QLatin1Char('9')) ||
        (primeiro >= QLatin1Char('a') && primeiro <= QLatin1Char('z'))))
    falha(QStringLiteral("O primeiro caracter deve ser uma letra do tipo (a - z) ou um número (0 - 9)"));
  if (email.endsWith(QLatin1Char('.'))) falha(QStringLiteral("EMail não pode terminar com ponto."));
}

}  // namespace

void ValidaListaEmails(const QString& emails) {
  if (EhVazio(emails)) return;
  for (const QString& email : emails.split(QLatin1Char(';'), Qt::KeepEmptyParts))
    ValidaEmail(Apara(email));
}

void ValidaIP(const QString& ip) {
  const QString invalido = QStringLiteral("IP [%1] é inválido.").arg(ip);
  // The pattern is matched in multi-line mode, so a line break would let one
  // valid line of a longer text pass: an address never holds one.
  if (ip.contains(QLatin1Char('\n')) || ip.contains(QLatin1Char('\r'))) throw Exception(invalido);
  const QStringList grupos = GruposRegex(
      ip,
      QStringLiteral("^(([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})|localhost)(:[0-9]{1,5}){0,1}$"));
  if (grupos.isEmpty()) throw Exception(invalido);
  for (qsizetype i = 1; i < grupos.size(); ++i) {
    const QString& grupo = grupos.at(i);
    bool ok = false;
    if (grupo.startsWith(QLatin1Char(':'))) {
      const int porta = grupo.mid(1).toInt(&ok);
      if (!ok || porta < 0 || porta > 65535)
        throw Exception(QStringLiteral("Porta [%1] inválida.").arg(grupo));
    } else {
      const int parte = grupo.toInt(&ok);
      if (!ok || parte < 0 || parte > 255) throw Exception(invalido);
    }
  }
}

// A missing file fails at once; one that exists but does not open yet is tried 21 times, half a
// second apart. This can hold the calling thread for about ten seconds.
void AguardaArquivo(const QString& arquivo) {
  const QFileInfo info(arquivo);
  if (!info.exists() || info.isDir())
    throw Exception(QStringLiteral("O arquivo [%1] não foi encontrado.").arg(arquivo));
  for (int tentativa = 0; tentativa < 21; ++tentativa) {
    QFile file(arquivo);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      file.close();
      return;
    }
    QThread::msleep(500);
  }
  throw Exception(QStringLiteral("Não foi possível abrir o arquivo [%1].").arg(arquivo));
}

// ---- Datasets and controls ----------------------------------------------------

namespace {

// The events saved and restored, in their fixed order.
constexpr db::DataSetEvent db::DataSet::* kEventosDataSet[] = {
    &db::DataSet::AfterCancel,  &db::DataSet::AfterClose,   &db::DataSet::AfterDelete,
    &db::DataSet::AfterEdit,    &db::DataSet::AfterInsert,  &db::DataSet::AfterOpen,
    &db::DataSet::AfterPost,    &db::DataSet::AfterRefresh, &db::DataSet::AfterScroll,
    &db::DataSet::BeforeCancel, &db::DataSet::BeforeClose,  &db::DataSet::BeforeDelete,
    &db::DataSet::BeforeEdit,   &db::DataSet::BeforeInsert, &db::DataSet::BeforeOpen,
    &db::DataSet::BeforePost,   &db::DataSet::BeforeScroll, &db::DataSet::OnCalcFields,
    &db::DataSet::OnNewRecord,
};
constexpr int kQtdEventosDataSet = sizeof(kEventosDataSet) / sizeof(kEventosDataSet[0]);
static_assert(kQtdEventosDataSet == 19);

// The two program-wide stores: one saved set each.
struct EventosCampo {
  // Taking the types from db::Field keeps the store in step with the field's event declarations.
  decltype(db::Field::OnChange) OnChange;
  decltype(db::Field::OnValidate) OnValidate;
  decltype(db::Field::OnGetText) OnGetText;
  decltype(db::Field::OnSetText) OnSetText;
};

// With a single set, each DesligaEventosDataSet needs its RestauraEventosDataSet before the next
// one: a second call overwrites the saved events, and on the same dataset it would save empty
// ones.
std::array<db::DataSetEvent, kQtdEventosDataSet>& EventosDataSetGuardados() {
  static std::array<db::DataSetEvent, kQtdEventosDataSet> eventos;
  return eventos;
}

// Kept apart from the dataset store, so the events of one dataset and of one field can be off at
// the same time.
EventosCampo& EventosCampoGuardados() {
  static EventosCampo eventos;
  return eventos;
}

// Visible, enabled and shown on the screen.
bool PodeReceberFoco(const QWidget* w) {
  return w->isVisible() && w->isEnabled();
}

}  // namespace

void DesligaEventosDataSet(db::DataSet& dataSet) {
  auto& guardados = EventosDataSetGuardados();
  for (int i = 0; i < kQtdEventosDataSet; ++i) {
    guardados[i] = dataSet.*kEventosDataSet[i];
    dataSet.*kEventosDataSet[i] = nullptr;
  }
}

void RestauraEventosDataSet(db::DataSet& dataSet) {
  const auto& guardados = EventosDataSetGuardados();
  // The saved set is not cleared, and whatever the dataset was given in the meantime is
  // overwritten.
  for (int i = 0; i < kQtdEventosDataSet; ++i) dataSet.*kEventosDataSet[i] = guardados[i];
}

void DesligaEventosCampo(db::Field& campo) {
  EventosCampo& guardados = EventosCampoGuardados();
  guardados.OnChange = campo.OnChange;
  guardados.OnValidate = campo.OnValidate;
  guardados.OnGetText = campo.OnGetText;
  guardados.OnSetText = campo.OnSetText;
  campo.OnChange = nullptr;
  campo.OnValidate = nullptr;
  campo.OnGetText = nullptr;
  campo.OnSetText = nullptr;
}

void RestauraEventosCampo(db::Field& campo) {
  const EventosCampo& guardados = EventosCampoGuardados();
  campo.OnChange = guardados.OnChange;
  campo.OnValidate = guardados.OnValidate;
  campo.OnGetText = guardados.OnGetText;
  campo.OnSetText = guardados.OnSetText;
}

// Climbs from the control towards its window and brings forward the nearest tab page that is not
// the current one. It makes at most one switch per call and goes past hidden tabs.
void AtivaAbaDoControle(QWidget* controle) {
  if (!controle) return;
  QWidget* atual = controle;
  for (;;) {
    QWidget* pai = atual->parentWidget();
    // The climb ends below the window, so a control in a dialog never changes the tabs of the
    // window that owns the dialog.
    if (!pai || pai->isWindow()) return;
    // A tab page sits in the tab widget's stack of pages.
    auto* pilha = qobject_cast<QStackedWidget*>(pai->parentWidget());
    auto* abas = pilha ? qobject_cast<QTabWidget*>(pilha->parentWidget()) : nullptr;
    const int indice = abas ? abas->indexOf(pai) : -1;
    if (indice >= 0 && abas->isTabVisible(indice) && abas->currentIndex() != indice) {
      abas->setCurrentIndex(indice);
      return;
    }
    atual = pai;
  }
}

void FocaControle(QWidget* controle, const QString& mensagem) {
  if (controle) {
    // The page must come forward first: a control on a tab that is not current is not visible and
    // would fail the focus test below.
    AtivaAbaDoControle(controle);
    QWidget* pai = controle->parentWidget();
    QWidget* avo = pai ? pai->parentWidget() : nullptr;
    if (PodeReceberFoco(controle) && (!pai || PodeReceberFoco(pai)) && (!avo || PodeReceberFoco(avo)))
      controle->setFocus(Qt::OtherFocusReason);
  }
  // Raised last, with the focus already on the field at fault, and even when there is no control.
  // With a message the call does not return normally; without one it only moves the focus.
  if (!mensagem.isEmpty()) throw Exception(mensagem);
}

// ---- System -----------------------------------------------------------------

bool EhWindows64() {
  // There is no 32-bit emulation layer here: the answer is whether this
  // process itself runs as a 64-bit program.
  return sizeof(void*) == 8;
}

QString NomeComputador() {
  return QSysInfo::machineHostName();
}

bool CarregaFuncaoDLL(const QString& biblioteca, const QString& funcao, QFunctionPointer& ponteiro) {
  // Cleared first, so a library that does not load leaves a null pointer and not the caller's old
  // value. False covers both a missing library and a missing function.
  ponteiro = nullptr;
  // The QLibrary object is only a handle: the library stays loaded after it
  // goes out of scope.
  QLibrary lib(biblioteca);
  if (!lib.load()) return false;
  ponteiro = lib.resolve(funcao.toLatin1().constData());
  return ponteiro != nullptr;
}

namespace {
// A flag, not a counter: one LiberaEntrada undoes any number of BloqueiaEntrada calls.
bool g_entradaBloqueada = false;
}

void BloqueiaEntrada() {
  // No system-wide blocking of keyboard and mouse input is offered to an
  // ordinary program here; as with a missing entry point, nothing is done
  // but the state is kept for whoever frees input around a message box.
  g_entradaBloqueada = true;
}

bool EntradaBloqueada() { return g_entradaBloqueada; }

void LiberaEntrada() {
  // See BloqueiaEntrada: input is never blocked, so only the state changes.
  g_entradaBloqueada = false;
}

void LimpaTeclado() {
  // Key presses waiting in the window system's queue cannot be taken out
  // from here (Qt only removes events it has already posted itself), so this
  // does nothing.
}

QString VersaoArquivo(const QString& arquivo) {
  // Only the program's own executable carries a version we can read: the
  // application version. Other files have no version information.
  const QString esse = QFileInfo(arquivo).canonicalFilePath();
  // Both paths are canonical, so a symbolic link to the executable also matches. The path of a
  // file that does not exist is empty, hence the first test.
  if (!esse.isEmpty() && esse == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
    return QCoreApplication::applicationVersion();
  return QString();
}
