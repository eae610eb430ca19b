/*
 * Pins down the general routines with fixed inputs and expected results: texts, a reversible
 * scrambler, numbers, conversions, address checks, focus inside tab pages, system calls and the
 * saving of event handlers. Many tests are tables run by one loop, and where a routine reports by
 * exception, MensagemDe turns it into text, with an empty string for a call that went through.
 * Some routines read the process-wide regional settings, so a test that changes them resets them
 * before it ends. The event stores keep handlers between two calls, so a save has to come before
 * its restore.
 */
#include "base/rotinas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <functional>

#include "platform/Exception.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// Decodes the literals as UTF-8, so that an accented letter counts as one character in the width
// and reversal cases.
const QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- Texts -------------------------------------------------------------------

struct CasoLargura {
  const char* rotina;
  // A std::function, so that plain two-argument functions and the lambdas that fix a fill
  // character fit the same table.
  std::function<QString(const QString&, int)> f;
  const char* texto;
  int largura;
  const char* esperado;
};

TEST(RotinasTexto, PreencheAlinhaECopiaCortamEPreenchemAteALargura) {
  // The lambdas fix the fill character, the third argument that the table's signature has no room
  // for.
  const auto pe = [](const QString& t, int n) { return PreencheEsquerda(t, n, QLatin1Char('0')); };
  const auto pd = [](const QString& t, int n) { return PreencheDireita(t, n, QLatin1Char('*')); };
  // Too long a text keeps its beginning, even in the routines that fill on the left: "12345" at
  // width 3 gives "123". CopiaDireita is the exception and keeps the end. Widths of zero or less
  // give an empty text.
  const CasoLargura casos[] = {
      {"PreencheEsquerda", pe, "12345", 3, "123"},  // the end is lost
      {"PreencheEsquerda", pe, "7", 3, "007"},
      {"PreencheEsquerda", pe, "abc", 3, "abc"},
      {"PreencheEsquerda", pe, "abc", 0, ""},
      {"PreencheEsquerda", pe, "abc", -2, ""},
      {"PreencheDireita", pd, "12345", 3, "123"},
      {"PreencheDireita", pd, "7", 3, "7**"},
      {"PreencheDireita", pd, "", 2, "**"},
      {"PreencheDireita", pd, "abc", 0, ""},
      {"AlinhaEsquerda", AlinhaEsquerda, "ab", 4, "ab  "},
      {"AlinhaEsquerda", AlinhaEsquerda, "abcdef", 4, "abcd"},
      {"AlinhaDireita", AlinhaDireita, "ab", 4, "  ab"},
      {"AlinhaDireita", AlinhaDireita, "abcdef", 4, "abcd"},
      {"AlinhaDireita", AlinhaDireita, "abc", -1, ""},
      {"CopiaEsquerda", CopiaEsquerda, "abcdef", 2, "ab"},
      {"CopiaEsquerda", CopiaEsquerda, "ab", 5, "ab"},
      {"CopiaEsquerda", CopiaEsquerda, "ab", 0, ""},
      {"CopiaDireita", CopiaDireita, "abcdef", 2, "ef"},
      {"CopiaDireita", CopiaDireita, "ab", 5, "ab"},
      {"CopiaDireita", CopiaDireita, "ab", -3, ""},
  };
  for (const CasoLargura& c : casos)
    EXPECT_EQ(c.f(S(c.texto), c.largura), S(c.esperado)) << c.rotina << "(" << c.texto << ", " << c.largura << ")";
  EXPECT_EQ(Replica(QLatin1Char('-'), 3), QStringLiteral("---"));
  EXPECT_EQ(Replica(QLatin1Char('-'), -1), QString());
  EXPECT_EQ(Espacos(2), QStringLiteral("  "));
}

TEST(RotinasTexto, BrancosEVazios) {
  // Only spaces at the end go. The cut stops at the tab, and the leading spaces stay.
  EXPECT_EQ(TiraBrancosDireita(QStringLiteral("  a b \t  ")), QStringLiteral("  a b \t"));
  EXPECT_EQ(TiraBrancosDireita(QStringLiteral("   ")), QString());
  EXPECT_TRUE(EhVazio(QString()));
  // Here tabs and line breaks do count as blank, unlike in TiraBrancosDireita above.
  EXPECT_TRUE(EhVazio(QStringLiteral(" \t\r\n ")));
  EXPECT_FALSE(EhVazio(QStringLiteral("  x ")));
  EXPECT_EQ(TrocaCaractere(QStringLiteral("1,50,2"), QLatin1Char(','), QLatin1Char('.')), QStringLiteral("1.50.2"));
  EXPECT_EQ(InverteTexto(S("ação")), S("oãça"));
  EXPECT_EQ(SoDigitos(QStringLiteral("12.345-67/8a")), QStringLiteral("12345678"));
}

TEST(RotinasTexto, TrocaTextoSubstituiTodasAsOcorrenciasSemSobreposicao) {
  struct Caso {
    // Same order as the arguments: search, text, replacement. SubstituiTexto below takes the text
    // first, so the two calls are easily mixed up.
    const char *procura, *texto, *troca, *esperado;
  } casos[] = {
      {"a", "banana", "o", "bonono"},
      {"aa", "aaa", "b", "ba"},         // left to right, not overlapping
      {"A", "banana", "o", "banana"},   // case-sensitive
      {"", "banana", "x", "banana"},    // empty search
      {"na", "banana", "na", "banana"}, // search equal to the replacement
      {"a", "banana", "", "bnn"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TrocaTexto(S(c.procura), S(c.texto), S(c.troca)), S(c.esperado)) << c.procura << " in " << c.texto;
}

TEST(RotinasTexto, SubstituiTextoPrimeiraOuTodasAsOcorrencias) {
  // SubstituiTexto changes its first argument in place and returns whether it replaced something.
  // The last argument chooses between all occurrences and the first one.
  QString t = QStringLiteral("a-a-a");
  EXPECT_TRUE(SubstituiTexto(t, QStringLiteral("a"), QStringLiteral("b"), false));
  EXPECT_EQ(t, QStringLiteral("b-a-a"));

  t = QStringLiteral("a-a-a");
  EXPECT_TRUE(SubstituiTexto(t, QStringLiteral("a"), QStringLiteral("aa"), true));
  EXPECT_EQ(t, QStringLiteral("aa-aa-aa"));  // the replacement is not scanned again

  t = QStringLiteral("abc");
  EXPECT_FALSE(SubstituiTexto(t, QStringLiteral("x"), QStringLiteral("y"), true));
  // An empty search text counts as not found: the result is false and the text stays as it was.
  EXPECT_FALSE(SubstituiTexto(t, QString(), QStringLiteral("y"), true));
  EXPECT_EQ(t, QStringLiteral("abc"));
}

// A delimiter at the end closes the last piece and does not open another: "a;;b;" gives three
// pieces, and ";" alone gives one empty piece. A blank text gives an empty list.
TEST(RotinasTexto, SeparaTexto) {
  struct Caso {
    const char* texto;
    char delimitador;
    QStringList esperado;
  } casos[] = {
      {"a;;b;", ';', {"a", "", "b"}},
      {";a", ';', {"", "a"}},
      {"  a ; b  ", ';', {"a ", " b"}},  // the text is trimmed, the pieces are not
      {"abc", ';', {"abc"}},
      {"   ", ';', {}},
      {"", ';', {}},
      {";", ';', {""}},
      {"1,2", ',', {"1", "2"}},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(SeparaTexto(S(c.texto), QLatin1Char(c.delimitador)), c.esperado) << c.texto;
}

TEST(RotinasTexto, RemoveAcentos) {
  EXPECT_EQ(RemoveAcentos(S("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ")), QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU"));
  // Letters outside the list stay without the flag, become blanks with it.
  EXPECT_EQ(RemoveAcentos(S("São João è ñ")), S("Sao Joao è ñ"));
  // With the flag, the space, the "è", the tab and the "ñ" come out as four blanks. The "~" is
  // kept.
  EXPECT_EQ(RemoveAcentos(S("São è\tñ~"), true), S("Sao    ~"));
}

TEST(RotinasTexto, JuntaListaInteirosOrdenaComoTexto) {
  // The elements are sorted as text, so 10 comes before 3. The line break after the last element
  // adds no empty one.
  EXPECT_EQ(JuntaListaInteiros(QStringLiteral("3\r\n1\r\n10\r\n"), QStringLiteral(",")), QStringLiteral("1, 10, 3"));
  // Duplicates are dropped, and one blank follows the separator, which is why " OR" needs a blank
  // only in front.
  EXPECT_EQ(JuntaListaInteiros(QStringLiteral("5\n5\n2"), QStringLiteral(" OR")), QStringLiteral("2 OR 5"));
  EXPECT_EQ(JuntaListaInteiros(QString(), QStringLiteral(",")), QString());
  const QString erro = S("Nem todos os elementos da lista são números inteiros.");
  EXPECT_EQ(MensagemDe([] { JuntaListaInteiros(QStringLiteral("1\nx\n2"), QStringLiteral(",")); }), erro);
  // An empty line between two elements is an error, although an entirely empty list is accepted
  // above.
  EXPECT_EQ(MensagemDe([] { JuntaListaInteiros(QStringLiteral("1\n\n2"), QStringLiteral(",")); }), erro);
  // Elements are parted by line breaks, not by the separator, so "1,5" is one element and no
  // integer.
  EXPECT_EQ(MensagemDe([] { JuntaListaInteiros(QStringLiteral("1,5"), QStringLiteral(",")); }), erro);
}

TEST(RotinasTexto, GruposRegexDevolveOsGruposNaoBrancos) {
  // The middle group matches a single blank and is left out. "ABC" is group 3 of the pattern but
  // element 1 of the result, so callers cannot index the list by group number.
  EXPECT_EQ(GruposRegex(QStringLiteral("Pedido 12 de ABC"), QStringLiteral("pedido (\\d+)( *)de (\\w+)")),
            QStringList({"12", "ABC"}));
  // Untrimmed groups that hold more than blanks.
  EXPECT_EQ(GruposRegex(QStringLiteral("x= a "), QStringLiteral("=(.*)")), QStringList({" a "}));
  // Multi-line and case-insensitive by default, neither with the flag.
  EXPECT_EQ(GruposRegex(QStringLiteral("linha\nCOD 7"), QStringLiteral("^cod (\\d)$")), QStringList({"7"}));
  // With the flag, "^" matches only at the start of the whole text and "cod" no longer matches
  // "COD". Either would be enough to fail here.
  EXPECT_TRUE(GruposRegex(QStringLiteral("linha\nCOD 7"), QStringLiteral("^cod (\\d)$"), true).isEmpty());
  EXPECT_EQ(GruposRegex(QStringLiteral("COD 7"), QStringLiteral("^COD (\\d)$"), true), QStringList({"7"}));
  EXPECT_TRUE(GruposRegex(QStringLiteral("abc"), QStringLiteral("(\\d)")).isEmpty());
}

TEST(RotinasTexto, MD5DosBytesWindows1252) {
  EXPECT_EQ(MD5Texto(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(MD5Texto(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
  // This is the case that depends on the encoding: "ação" is four bytes in Windows-1252 and six in
  // UTF-8, while ASCII text has the same digest in both.
  EXPECT_EQ(MD5Texto(S("ação")), QStringLiteral("ae4a7803202641a834921dad2d15bb2c"));
}

TEST(RotinasTexto, HexadecimalPreencheAte30EFechaComFF) {
  // Three characters make six digits, 24 blanks fill up to 30, and FF closes the text at 32. The
  // euro sign as 80 shows the Windows-1252 encoding.
  EXPECT_EQ(TextoParaHexa(S("Aç€")), QStringLiteral("41E780") + Espacos(24) + QStringLiteral("FF"));
  EXPECT_EQ(TextoParaHexa(QString()), Espacos(30) + QStringLiteral("FF"));
  const QString longo = Replica(QLatin1Char('a'), 16);
  // Sixteen letters already take 32 digits, so nothing is cut or filled and only the FF is added.
  EXPECT_EQ(TextoParaHexa(longo), QStringLiteral("61").repeated(16) + QStringLiteral("FF"));
  EXPECT_EQ(HexaParaTexto(QStringLiteral("41E780")), S("Aç€"));
}

// ---- Scrambler -----------------------------------------------------------------

TEST(Embaralhador, ValoresConhecidos) {
  // The layout is that of TextoParaHexa: five letters give ten digits, then 20 blanks and FF.
  EXPECT_EQ(EmbaralhaTexto(QStringLiteral("Senha"), 12345, 52845, 22719),
            QStringLiteral("63F6960B8E") + Espacos(20) + QStringLiteral("FF"));
  EXPECT_EQ(EmbaralhaTexto(S("Ação"), 47, 3, 7), QStringLiteral("41E6E579") + Espacos(22) + QStringLiteral("FF"));
  // The way back takes the text with its filling and FF, and needs the same three numbers.
  EXPECT_EQ(DesembaralhaTexto(QStringLiteral("63F6960B8E") + Espacos(20) + QStringLiteral("FF"), 12345, 52845, 22719),
            QStringLiteral("Senha"));
}

TEST(Embaralhador, IdaEVoltaDeTextosDe1A255Caracteres) {
  // Every byte value, at every length the scrambler serves; large factors
  // exercise the 16-bit wrap-around.
  QByteArray bytes;
  // Since 37 is odd, the 255 steps give 255 different bytes. The zero byte comes at i = 83 (83 *
  // 37 + 1 = 3072 = 12 * 256), so the longer texts also show that a zero does not end the text.
  for (int i = 0; i < 255; ++i) bytes.append(static_cast<char>((i * 37 + 1) % 256));
  const QString todos = HexaParaTexto(QString::fromLatin1(bytes.toHex().toUpper()));
  // left(n) returns a shorter text without complaint, so a byte lost in the conversion has to be
  // noticed here.
  ASSERT_EQ(todos.size(), 255);
  // 14, 15 and 16 lie around the 15 bytes that fill 30 digits exactly, where the blanks run out.
  for (int n : {1, 2, 14, 15, 16, 100, 255}) {
    const QString t = todos.left(n);
    const QString cifrado = EmbaralhaTexto(t, 65535, 65521, 65500);
    EXPECT_TRUE(cifrado.endsWith(QStringLiteral("FF")));
    EXPECT_EQ(DesembaralhaTexto(cifrado, 65535, 65521, 65500), t) << n;
    // Only the first of the three numbers differs, and that alone must spoil the result, even for
    // a single character.
    EXPECT_NE(DesembaralhaTexto(cifrado, 0x1234, 65521, 65500), t) << n;  // another key
  }
}

TEST(Embaralhador, TextoSemFFEhTomadoComoBytesCrus) {
  // Scrambling is its own inverse on raw bytes: the second pass gets the
  // scrambled bytes back to the plain text.
  const QString cifrado = EmbaralhaTexto(QStringLiteral("abc"), 100, 7, 9);
  // Three letters make six digits. Cutting there leaves out the blanks and the closing FF, whose
  // absence marks the text as raw bytes.
  const QString crus = HexaParaTexto(cifrado.left(6));
  EXPECT_EQ(DesembaralhaTexto(crus, 100, 7, 9), QStringLiteral("abc"));
}

// ---- Numbers ---------------------------------------------------------------------

TEST(RotinasNumero, IntToStrZero) {
  EXPECT_EQ(IntToStrZero(7, 3), QStringLiteral("007"));
  // The width is a minimum: longer numbers are not cut, unlike in PreencheEsquerda.
  EXPECT_EQ(IntToStrZero(1234, 2), QStringLiteral("1234"));
  // The zeros go in front of the sign, so a negative result no longer reads as a number.
  EXPECT_EQ(IntToStrZero(-5, 4), QStringLiteral("00-5"));
  EXPECT_EQ(IntToStrZero(0, 0), QStringLiteral("0"));
}

// Halves go up, towards the larger number: 2.5 gives 3 but -2.5 gives -2. The half is judged on
// the decimal value: 1.005 is stored slightly below that, yet gives 1.01. Negative places round
// left of the point, so 1250 to -2 gives 1300.
TEST(RotinasNumero, ArredondaComoOSistemaInteiro) {
  struct Caso {
    double valor;
    int decimais;
    double esperado;
  } casos[] = {
      {2.675, 2, 2.68},   {2.5, 0, 3},        {-2.5, 0, -2},        {0.285, 2, 0.29},
      {-0.285, 2, -0.28}, {1234, -2, 1200},   {1250, -2, 1300},     {1.005, 2, 1.01},
      {2.4999, 0, 2},     {-2.6, 0, -3},      {0, 2, 0},            {123456789012.345, 2, 123456789012.35},
      {1.23456, 4, 1.2346}, {-1234.5678, 1, -1234.6}, {99.995, 2, 100}, {0.0049, 2, 0},
  };
  for (const Caso& c : casos)
    EXPECT_DOUBLE_EQ(Arredonda(c.valor, static_cast<qint16>(c.decimais)), c.esperado)
        << c.valor << " to " << c.decimais;
}

// To 2 places, the value is first rounded to 7 and then cut. 2.999999999 becomes 3.0000000 and
// stays 3, while 2.9999999 has just 7 places, is not changed by the rounding and is cut to 2.99.
// The cut goes towards zero, so -2.555 gives -2.55.
TEST(RotinasNumero, TruncaDepoisDeArredondarCincoCasasAlem) {
  struct Caso {
    double valor;
    int decimais;
    double esperado;
  } casos[] = {
      {2.999999999, 2, 3.0}, {2.9999999, 2, 2.99}, {-2.555, 2, -2.55}, {1.239, 2, 1.23},
      {-1.239, 2, -1.23},    {7.8, 0, 7},          {1299, -2, 1200},   {0.001, 2, 0},
  };
  for (const Caso& c : casos)
    EXPECT_NEAR(Trunca(c.valor, static_cast<qint16>(c.decimais)), c.esperado, 1e-12) << c.valor << " to " << c.decimais;
  // With no places the rounding is at the fifth: 2.9999999999 becomes 3.00000 before the cut,
  // while 2.99 stays below 3.
  EXPECT_EQ(TruncaInt(2.9999999999, 0), 3);
  EXPECT_EQ(TruncaInt(2.99, 0), 2);
  EXPECT_EQ(TruncaInt(-7.9, 0), -7);
}

TEST(RotinasNumero, InteirosETextos) {
  EXPECT_EQ(Menor(3, -1), -1);
  EXPECT_EQ(Maior(3, -1), 3);
  EXPECT_EQ(TextoToInt(QStringLiteral("42")), 42);
  EXPECT_EQ(TextoToInt(QStringLiteral("-42")), -42);
  // Text that is no integer gives 0 instead of an exception, so the caller cannot tell it from a
  // typed zero.
  EXPECT_EQ(TextoToInt(QStringLiteral("4x")), 0);
  EXPECT_EQ(TextoToInt(QString()), 0);
  EXPECT_EQ(TextoToInt(QStringLiteral("1,5")), 0);
  EXPECT_EQ(TextoToInt(QStringLiteral("99999999999")), 0);  // beyond a 32-bit integer
}

TEST(RotinasNumero, EhNumeroIgnoraOsSeparadoresRegionais) {
  // The separators are skipped and what is left must be digits, at least one. That rules out a
  // sign, a blank and a text of separators alone.
  EXPECT_TRUE(EhNumero(QStringLiteral("1.234,56")));
  EXPECT_TRUE(EhNumero(QStringLiteral("007")));
  EXPECT_FALSE(EhNumero(QStringLiteral("-1")));
  EXPECT_FALSE(EhNumero(QStringLiteral("1 2")));
  EXPECT_FALSE(EhNumero(QStringLiteral("12a")));
  EXPECT_FALSE(EhNumero(QStringLiteral(".,")));
  EXPECT_FALSE(EhNumero(QString()));
  os::Regional().DecimalSeparator = QLatin1Char('.');
  os::Regional().ThousandSeparator = QLatin1Char(',');
  EXPECT_TRUE(EhNumero(QStringLiteral("1,234.5")));
  // With these settings the point and the comma are ordinary characters, so the text is refused.
  os::Regional().DecimalSeparator = QLatin1Char('#');
  os::Regional().ThousandSeparator = QLatin1Char(' ');
  EXPECT_FALSE(EhNumero(QStringLiteral("1.234,5")));
  // The settings belong to the whole process; without the reset later tests would run with "#" as
  // the decimal separator.
  os::ResetRegional();
}

// ---- Conversions -------------------------------------------------------------------

TEST(RotinasConversao, FlagsETextos) {
  EXPECT_EQ(IIF(true, 1, QStringLiteral("x")), QVariant(1));
  EXPECT_EQ(IIF(false, 1, QStringLiteral("x")), QVariant(QStringLiteral("x")));
  EXPECT_EQ(BoolToSN(true), QStringLiteral("S"));
  EXPECT_EQ(BoolToSN(false), QStringLiteral("N"));
  for (const char* verdade : {"1", "S", "T", "V", "Verdadeiro", "Sim"}) EXPECT_TRUE(TextoToBool(S(verdade))) << verdade;
  // The comparison is case-sensitive and does not trim: "s" and " S" are both false.
  for (const char* falso : {"", "s", "t", "v", "N", "0", " S"}) EXPECT_FALSE(TextoToBool(S(falso))) << falso;
}

TEST(RotinasConversao, DigitosEBits) {
  // The lowest bit comes first: 1 is "100", 4 is "001" and 6 = 2 + 4 is "011". The index is the
  // digit.
  const char* bits[] = {"000", "100", "010", "110", "001", "101", "011", "111"};
  for (int d = 0; d < 8; ++d) {
    const QChar digito(QLatin1Char(static_cast<char>('0' + d)));
    EXPECT_EQ(DigitoToBits(digito), QLatin1String(bits[d])) << d;
    EXPECT_EQ(BitsToDigito(QLatin1String(bits[d])), digito) << d;
  }
  // "101" is 1 + 4 = 5; the remaining characters are ignored.
  EXPECT_EQ(BitsToDigito(QStringLiteral("1011111")), QLatin1Char('5'));  // only the first three count
}

TEST(RotinasConversao, Datas) {
  // A TDateTime counts days, with the time as the fraction, so date and time can simply be added.
  const TDateTime d = os::EncodeDate(2024, 2, 29) + os::EncodeTime(13, 4, 5);
  EXPECT_EQ(AnoData(d), 2024);
  EXPECT_EQ(MesData(d), 2);
  EXPECT_EQ(DiaData(d), 29);
  EXPECT_EQ(DataCurta(d), QStringLiteral("29/02/24"));
  EXPECT_EQ(DataCurta(os::EncodeDate(2005, 7, 3)), QStringLiteral("03/07/05"));
}

TEST(RotinasConversao, HorasComoInteiros) {
  // The digits read hhmmss: 14 * 10000 + 5 * 100 + 9 = 140509.
  EXPECT_EQ(HoraToInt(os::EncodeTime(14, 5, 9)), 140509);
  // The date part is ignored and leading zeros vanish, so 00:00:07 is just 7.
  EXPECT_EQ(HoraToInt(os::EncodeDate(2024, 1, 1) + os::EncodeTime(0, 0, 7)), 7);
  EXPECT_DOUBLE_EQ(IntToHora(140509), os::EncodeTime(14, 5, 9));
  EXPECT_DOUBLE_EQ(IntToHora(7), os::EncodeTime(0, 0, 7));
  EXPECT_DOUBLE_EQ(IntToHora(235959), os::EncodeTime(23, 59, 59));
  // In turn: hour 25, minute 60, second 60, a negative number and one with seven digits.
  for (int invalida : {250000, 126000, 120060, -5, 1234567})
    EXPECT_THROW(IntToHora(invalida), EConvertError) << invalida;
  // HoraToInt depends on the regional time format: with dots in it, the same 14:05:09 that gave
  // 140509 above raises an error.
  os::Regional().LongTimeFormat = QStringLiteral("hh.nn.ss");
  os::Regional().TimeSeparator = QLatin1Char('.');
  EXPECT_THROW(HoraToInt(os::EncodeTime(14, 5, 9)), EConvertError);
  os::ResetRegional();
}

// ---- Validations -------------------------------------------------------------------

TEST(ValidaListaEmails, EnderecosValidos) {
  // A blank list is valid, blanks around an address are ignored, and a digit may come first.
  for (const char* lista : {"", "   ", "joao@empresa.com.br", "a1@x.com; 9b.c-d_e@y.org.br", "maria.silva@dominio.com"})
    EXPECT_EQ(MensagemDe([&] { ValidaListaEmails(S(lista)); }), QString()) << lista;
}

// The rules have a fixed order and the first broken one gives the message, so moving a rule
// changes which text the user sees. Unlike in SeparaTexto, a semicolon at the end does leave an
// empty last address, which then fails for lack of an "@".
TEST(ValidaListaEmails, PrimeiraRegraQuebradaDoPrimeiroEnderecoInvalido) {
  const QString invalidos = S("Existem caracteres inválidos (+, =, (, ), *, %, \\, vírgula, ;, >, <,  ª, ², ") +
                            QLatin1Char('"') + QStringLiteral(",?,!,|,],[,#,%,$,:");
  // The point must come after the "@": the one in "jo.ao@empresa" does not help. In the last case
  // the first address passes and the second is reported without its blanks.
  struct Caso {
    const char* lista;
    const char* endereco;
    QString regra;
  } casos[] = {
      {"joao.empresa.com", "joao.empresa.com", S("Falta @ no E-Mail.")},
      {"joao@empresa.com;", "", S("Falta @ no E-Mail.")},  // the empty last piece
      {"a@b@c.com", "a@b@c.com", S("Tem mais de um @ no E-Mail.")},
      {"joao@", "joao@", S("Falta informação após o @ no E-Mail.")},
      {"jo ao@x.com", "jo ao@x.com", S("Tem espaço no E-Mail.")},
      {"joao@empresa", "joao@empresa", S("Falta ponto (.) após o @ no E-Mail.")},
      {"jo.ao@empresa", "jo.ao@empresa", S("Falta ponto (.) após o @ no E-Mail.")},
      {"joão@x.com", "joão@x.com", S("Não pode usar acentos ou cedilha no E-Mail.")},
      {"jo+ao@x.com", "jo+ao@x.com", invalidos},
      {"joao@x.com:", "joao@x.com:", invalidos},
      {"j[1]@x.com", "j[1]@x.com", invalidos},
      {"joao.@x.com", "joao.@x.com", S(".@ não permitido no E-Mail.")},
      {"Joao.@x.com", "Joao.@x.com", S(".@ não permitido no E-Mail.")},  // rule 8 before rule 9
      {"Joao@x.com", "Joao@x.com", S("O primeiro caracter deve ser uma letra do tipo (a - z) ou um número (0 - 9)")},
      {"_joao@x.com", "_joao@x.com", S("O primeiro caracter deve ser uma letra do tipo (a - z) ou um número (0 - 9)")},
      {"joao@x.com.", "joao@x.com.", S("EMail não pode terminar com ponto.")},
      {"ok@x.com ;  ruim@x  ", "ruim@x", S("Falta ponto (.) após o @ no E-Mail.")},
  };
  // The whole message is compared, including the line break, which is "\n\r" in that order.
  for (const Caso& c : casos)
    EXPECT_EQ(MensagemDe([&] { ValidaListaEmails(S(c.lista)); }),
              QStringLiteral("E-Mail: ") + S(c.endereco) + QStringLiteral("\n\r") + c.regra)
        << c.lista;
}

TEST(ValidaIP, EnderecosEPortas) {
  // Includes both ends of the port range, 0 and 65535, octets with leading zeros, and localhost in
  // mixed case.
  for (const char* valido : {"192.168.0.1", "0.0.0.0", "255.255.255.255", "10.0.0.1:0", "10.0.0.1:65535",
                             "localhost", "LocalHost:8080", "001.02.3.4"})
    EXPECT_EQ(MensagemDe([&] { ValidaIP(S(valido)); }), QString()) << valido;

  // The form is checked before the port's range. 70000 has five digits, passes the form and gets
  // the port message; 123456 has six and is refused as an address, with the whole text quoted.
  struct Caso {
    const char *ip, *mensagem;
  } casos[] = {
      {"192.168.0.1:", "IP [192.168.0.1:] é inválido."},  // an empty port does not match
      {"192.168.0.256", "IP [192.168.0.256] é inválido."},
      {"192.168.0", "IP [192.168.0] é inválido."},
      {"1.2.3.4.5", "IP [1.2.3.4.5] é inválido."},
      {"1234.1.1.1", "IP [1234.1.1.1] é inválido."},
      {"", "IP [] é inválido."},
      {"servidor", "IP [servidor] é inválido."},
      {" 1.2.3.4", "IP [ 1.2.3.4] é inválido."},
      {"1.2.3.4:70000", "Porta [:70000] inválida."},
      {"localhost:99999", "Porta [:99999] inválida."},
      {"1.2.3.4:123456", "IP [1.2.3.4:123456] é inválido."},
      // One valid line inside a longer text is no address.
      {"lixo\n1.2.3.4", "IP [lixo\n1.2.3.4] é inválido."},
      {"1.2.3.4\n", "IP [1.2.3.4\n] é inválido."},
  };
  for (const Caso& c : casos) EXPECT_EQ(MensagemDe([&] { ValidaIP(S(c.ip)); }), S(c.mensagem)) << c.ip;
}

TEST(AguardaArquivo, ArquivoAusenteFalhaSemEsperar) {
  QTemporaryDir pasta;
  const QString ausente = pasta.filePath(QStringLiteral("nada.txt"));
  EXPECT_EQ(MensagemDe([&] { AguardaArquivo(ausente); }), S("O arquivo [%1] não foi encontrado.").arg(ausente));
  // A folder is no file either.
  EXPECT_EQ(MensagemDe([&] { AguardaArquivo(pasta.path()); }), S("O arquivo [%1] não foi encontrado.").arg(pasta.path()));
}

TEST(AguardaArquivo, ArquivoLegivelPassaNaPrimeiraTentativa) {
  QTemporaryDir pasta;
  const QString nome = pasta.filePath(QStringLiteral("pronto.txt"));
  QFile f(nome);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  // Closed before the call, so that the test itself does not hold the file open while it is being
  // probed.
  f.close();
  EXPECT_EQ(MensagemDe([&] { AguardaArquivo(nome); }), QString());
}

// ---- Controls ------------------------------------------------------------------------

// A window with a tab widget of two pages, each with an edit; the second page
// holds a nested tab widget whose second page holds a third edit.
struct JanelaComAbas : ::testing::Test {
  // Must stay the first member: members are built in the order of declaration, and the tab widget
  // below takes its address as parent. The pages start without a parent and pass to the tab
  // widgets in SetUp, so that the window deletes them all.
  QWidget janela;
  QTabWidget* abas = new QTabWidget(&janela);
  QWidget* pagina1 = new QWidget;
  QWidget* pagina2 = new QWidget;
  QLineEdit* edit1 = new QLineEdit(pagina1);
  QLineEdit* edit2 = new QLineEdit(pagina2);
  QTabWidget* internas = new QTabWidget(pagina2);
  QWidget* interna1 = new QWidget;
  QWidget* interna2 = new QWidget;
  QLineEdit* edit3 = new QLineEdit(interna2);

  void SetUp() override {
    auto* layout = new QVBoxLayout(&janela);
    layout->addWidget(abas);
    // The first page added becomes the current one, so the tests start on "Um" outside and "A"
    // inside.
    abas->addTab(pagina1, QStringLiteral("Um"));
    abas->addTab(pagina2, QStringLiteral("Dois"));
    // Moved down so that the inner tabs do not cover edit2, which shares the page without a
    // layout.
    internas->move(0, 30);
    internas->addTab(interna1, QStringLiteral("A"));
    internas->addTab(interna2, QStringLiteral("B"));
    // The pages count as visible only once the window itself is shown.
    janela.show();
  }
};

TEST_F(JanelaComAbas, FocaControleTrazAAbaEFocaOControle) {
  ASSERT_EQ(abas->currentWidget(), pagina1);
  // With an empty message FocaControle only moves the focus and raises nothing.
  EXPECT_EQ(MensagemDe([&] { FocaControle(edit2, QString()); }), QString());
  EXPECT_EQ(abas->currentWidget(), pagina2);
  // Asks the window for its own focus child, which does not need the window to be the active one
  // on the desktop.
  EXPECT_EQ(janela.focusWidget(), edit2);

  // With a message the page and the focus change first and the exception follows, so the user
  // finds the control ready when the text appears.
  EXPECT_EQ(MensagemDe([&] { FocaControle(edit1, S("Informe o código.")); }), S("Informe o código."));
  EXPECT_EQ(abas->currentWidget(), pagina1);
  EXPECT_EQ(janela.focusWidget(), edit1);
}

TEST_F(JanelaComAbas, AtivaAbaParaNaPrimeiraAbaInativa) {
  // Only the nearest inactive page is brought forward: the outer page stays.
  AtivaAbaDoControle(edit3);
  EXPECT_EQ(internas->currentWidget(), interna2);
  EXPECT_EQ(abas->currentWidget(), pagina1);
  // With the inner page active, the search goes on to the outer one.
  AtivaAbaDoControle(edit3);
  // A control two levels deep therefore needs two calls before it can be seen.
  EXPECT_EQ(abas->currentWidget(), pagina2);
}

TEST_F(JanelaComAbas, AbaEscondidaNaoEhAtivada) {
  abas->setTabVisible(1, false);
  // A page whose tab is hidden raises no error; the current page simply stays.
  FocaControle(edit2, QString());
  EXPECT_EQ(abas->currentWidget(), pagina1);
  EXPECT_NE(janela.focusWidget(), edit2);  // its page is not shown
}

TEST_F(JanelaComAbas, ControleDesabilitadoNaoRecebeFocoMasAMensagemSobe) {
  edit1->setFocus();
  edit2->setEnabled(false);
  EXPECT_EQ(MensagemDe([&] { FocaControle(edit2, QStringLiteral("Erro")); }), QStringLiteral("Erro"));
  // The page comes forward although the disabled control cannot take the focus.
  EXPECT_EQ(abas->currentWidget(), pagina2);
  EXPECT_NE(janela.focusWidget(), edit2);
  // A null control is accepted: there is nothing to focus, but the message is still raised.
  EXPECT_EQ(MensagemDe([] { FocaControle(nullptr, QStringLiteral("Sem controle")); }), QStringLiteral("Sem controle"));
}

// ---- System -----------------------------------------------------------------------------

TEST(RotinasSistema, ChamadasDoSistema) {
  EXPECT_EQ(EhWindows64(), sizeof(void*) == 8);
  EXPECT_FALSE(NomeComputador().isEmpty());

  // Starts as a non-null address, so that the null below proves that a failed load clears the
  // pointer.
  QFunctionPointer f = reinterpret_cast<QFunctionPointer>(&EhWindows64);
  EXPECT_FALSE(CarregaFuncaoDLL(QStringLiteral("biblioteca_que_nao_existe_xyz"), QStringLiteral("f"), f));
  EXPECT_EQ(f, nullptr);
  // An ASSERT, because the next line calls through the pointer. The library name ties this test to
  // Linux with glibc.
  ASSERT_TRUE(CarregaFuncaoDLL(QStringLiteral("libm.so.6"), QStringLiteral("cos"), f));
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(f)(0.0), 1.0);
  // The pointer still holds cos here: a library that is found but lacks the name must clear it as
  // well.
  EXPECT_FALSE(CarregaFuncaoDLL(QStringLiteral("libm.so.6"), QStringLiteral("nao_existe_xyz"), f));
  EXPECT_EQ(f, nullptr);

  // These three have no result to compare; the test shows that they return. The block is lifted
  // right after it is set.
  BloqueiaEntrada();
  LiberaEntrada();
  LimpaTeclado();

  QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
  // For the running program's own path the answer is the application version set above, not
  // something read from the file. That version is global, hence the reset that follows.
  EXPECT_EQ(VersaoArquivo(QCoreApplication::applicationFilePath()), QStringLiteral("1.2.3.4"));
  QCoreApplication::setApplicationVersion(QString());
  QTemporaryDir pasta;
  EXPECT_EQ(VersaoArquivo(pasta.filePath(QStringLiteral("nada.exe"))), QString());
}

// ---- Event stores -------------------------------------------------------------------------

class DataSetVazio : public db::DataSet {
 protected:
  // No rows are needed: the test works on the event members and never opens the dataset.
  std::vector<Row> InternalOpen() override { return {}; }
};

TEST(ArmazemDeEventos, DataSetGuardaLimpaERestauraOsDezenoveEventos) {
  using E = db::DataSetEvent db::DataSet::*;
  // Pointers to members, so that one index reaches the same event in both datasets.
  const E eventos[] = {
      &db::DataSet::AfterCancel,  &db::DataSet::AfterClose,   &db::DataSet::AfterDelete,
      &db::DataSet::AfterEdit,    &db::DataSet::AfterInsert,  &db::DataSet::AfterOpen,
      &db::DataSet::AfterPost,    &db::DataSet::AfterRefresh, &db::DataSet::AfterScroll,
      &db::DataSet::BeforeCancel, &db::DataSet::BeforeClose,  &db::DataSet::BeforeDelete,
      &db::DataSet::BeforeEdit,   &db::DataSet::BeforeInsert, &db::DataSet::BeforeOpen,
      &db::DataSet::BeforePost,   &db::DataSet::BeforeScroll, &db::DataSet::OnCalcFields,
      &db::DataSet::OnNewRecord,
  };
  DataSetVazio origem, destino;
  QList<int> chamados;
  // The index is captured by value. Handler i adds i to the list, so the list 0 to 18 at the end
  // proves that no event landed in another's place.
  for (int i = 0; i < 19; ++i) origem.*eventos[i] = [&chamados, i](db::DataSet&) { chamados << i; };
  int refresh = 0;
  origem.BeforeRefresh = [&refresh](db::DataSet&) { ++refresh; };

  // Saving also clears: the handlers now live in the store, outside the dataset.
  DesligaEventosDataSet(origem);
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(origem.*eventos[i]) << i;
  EXPECT_TRUE(origem.BeforeRefresh);  // not one of the nineteen

  // The saved set goes to whichever dataset is handed to the restore.
  RestauraEventosDataSet(destino);
  for (int i = 0; i < 19; ++i) {
    ASSERT_TRUE(destino.*eventos[i]) << i;
    (destino.*eventos[i])(destino);
  }
  EXPECT_EQ(chamados.size(), 19);
  // value(i) gives a default for a missing entry, so a short list fails the check instead of
  // stopping the run.
  for (int i = 0; i < 19; ++i) EXPECT_EQ(chamados.value(i), i);
  EXPECT_FALSE(destino.BeforeRefresh);

  // A second save overwrites the first.
  DesligaEventosDataSet(origem);  // all empty now
  // The store holds one set, not a stack: a second save before the restore loses the first.
  // Restoring an empty set also clears the handlers that the target had.
  RestauraEventosDataSet(destino);
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(destino.*eventos[i]) << i;
}

TEST(ArmazemDeEventos, CampoGuardaLimpaERestauraOsQuatroEventos) {
  db::Field origem(nullptr, QStringLiteral("A"), db::FieldType::String, 10);
  db::Field destino(nullptr, QStringLiteral("B"), db::FieldType::String, 10);
  QStringList chamados;
  origem.OnChange = [&](db::Field&) { chamados << QStringLiteral("change"); };
  origem.OnValidate = [&](db::Field&) { chamados << QStringLiteral("validate"); };
  // This handler answers through its reference argument, so it is checked by the text it leaves
  // and does not appear in the list of calls.
  origem.OnGetText = [&](const db::Field&, QString& texto, bool) { texto = QStringLiteral("get"); };
  origem.OnSetText = [&](db::Field&, const QString& texto) { chamados << texto; };

  DesligaEventosCampo(origem);
  EXPECT_FALSE(origem.OnChange);
  EXPECT_FALSE(origem.OnValidate);
  EXPECT_FALSE(origem.OnGetText);
  EXPECT_FALSE(origem.OnSetText);

  RestauraEventosCampo(destino);
  // An ASSERT, because the lines below call the handlers, and an empty one cannot be called.
  ASSERT_TRUE(destino.OnChange && destino.OnValidate && destino.OnGetText && destino.OnSetText);
  destino.OnChange(destino);
  destino.OnValidate(destino);
  destino.OnSetText(destino, QStringLiteral("set"));
  QString texto;
  destino.OnGetText(destino, texto, true);
  EXPECT_EQ(chamados, QStringList({"change", "validate", "set"}));
  EXPECT_EQ(texto, QStringLiteral("get"));
}

}  // namespace
