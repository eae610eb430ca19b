// The report-expression evaluator: literals and operators, the built-in
// functions, fields of the listed datasets, the function registry, hostile
// input and the cost of evaluating a prepared expression per row.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "platform/Exception.h"
#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"
#include "platform/os/DateTime.h"
#include "platform/os/Regional.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using expr::Avaliador;
using expr::Resultado;
using expr::TipoResultado;
using T = TipoResultado;

namespace {

// Gives the kind a readable name, so a mismatch in ConfereCasos prints "Decimal" against "Inteiro"
// rather than two bare numbers. The switch has no default label, which lets a compiler warn when
// an enumerator is added without a name here; the "?" after it answers a value outside the
// enumeration.
const char* NomeTipo(TipoResultado t) {
  switch (t) {
    case T::Inteiro: return "Inteiro";
    case T::Decimal: return "Decimal";
    case T::Texto: return "Texto";
    case T::Logico: return "Logico";
    case T::Erro: return "Erro";
  }
  return "?";
}

// One row of a case table. Both texts are UTF-8 and must be read with fromUtf8, since names and
// messages carry accents. Expected decimals use the comma of the default regional settings, so a
// table only holds while those settings are in force.
struct Caso {
  const char* expressao;
  TipoResultado tipo;
  const char* esperado;  // ComoTexto() of the result (the message for errors)
};

// Evaluates the rows one after another with the caller's evaluator, so the datasets it lists are
// seen by the expressions. The kind is compared as well as the text because the text alone is
// ambiguous: 6 / 3 and 1 + 1 both print "2", yet one is Decimal and the other Inteiro. EXPECT is
// used, not ASSERT, so a wrong row does not hide the rows after it.
void ConfereCasos(Avaliador& av, std::initializer_list<Caso> casos) {
  for (const Caso& c : casos) {
    const Resultado r = av.Avalia(QString::fromUtf8(c.expressao));
    EXPECT_STREQ(NomeTipo(r.tipo), NomeTipo(c.tipo)) << c.expressao << " -> " << r.ComoTexto().toStdString();
    EXPECT_EQ(r.ComoTexto(), QString::fromUtf8(c.esperado)) << c.expressao;
  }
}

// The rows are chosen so that a wrong grouping gives another answer. 10 - 2 - 3 is 5 from the left
// but 11 from the right; TRUE OR FALSE AND FALSE would be False if OR were taken first; NOT 1 = 2
// would be a type error if NOT took the 1 alone. Integer arithmetic past 64 bits goes on as a
// decimal instead of wrapping round.
TEST(ExprOperadores, LiteraisEOperacoes) {
  Avaliador av;
  ConfereCasos(av, {
      {"1 + 1", T::Inteiro, "2"},
      {"'A' + 'B'", T::Texto, "AB"},
      {"'abc' + \"Def\"", T::Texto, "abcDef"},  // literals keep their case
      {"'It''s'", T::Texto, "It's"},
      {"\"a\"\"b\"", T::Texto, "a\"b"},
      {"''", T::Texto, ""},
      {"7 / 2", T::Decimal, "3,5"},
      {"6 / 3", T::Decimal, "2"},  // division always gives a decimal
      {"2 * 3 + 4", T::Inteiro, "10"},
      {"2 * (3 + 4)", T::Inteiro, "14"},
      {"10 - 2 - 3", T::Inteiro, "5"},  // left to right
      {"1.5 * 2", T::Decimal, "3"},
      {".5 + 1", T::Decimal, "1,5"},
      {"-3 + 5", T::Inteiro, "2"},
      {"- -3", T::Inteiro, "3"},
      {"-(2 + 3) * 2", T::Inteiro, "-10"},
      {"+4", T::Inteiro, "4"},
      {"9223372036854775807 + 1", T::Decimal, "9,22337203685478E18"},  // past 64 bits
      {"99999999999999999999", T::Decimal, "1E20"},
      {"1 = 1.0", T::Logico, "True"},
      {"2 <> 2", T::Logico, "False"},
      {"1 < 2", T::Logico, "True"},
      {"2 <= 2", T::Logico, "True"},
      {"3 >= 4", T::Logico, "False"},
      {"2.5 > 2", T::Logico, "True"},
      {"'a' < 'b'", T::Logico, "True"},
      {"'a' = 'A'", T::Logico, "False"},  // texts compare exactly
      {"TRUE = true", T::Logico, "True"},
      {"NOT FALSE", T::Logico, "True"},
      {"1 < 2 AND 3 > 2", T::Logico, "True"},
      {"1 > 2 OR 3 > 2", T::Logico, "True"},
      {"TRUE OR FALSE AND FALSE", T::Logico, "True"},  // AND binds tighter
      {"NOT 1 = 2", T::Logico, "True"},                // NOT of the comparison
      {"not (1 = 1) or true", T::Logico, "True"},
      {"IF(1 > 2, 'x', 'y')", T::Texto, "y"},
      {"if(TRUE, 1, 2) + 1", T::Inteiro, "2"},
      {"IF(TRUE, 1, 1 / 0)", T::Inteiro, "1"},         // only the chosen value is evaluated
      {"FALSE AND 1 / 0 = 1", T::Logico, "False"},     // and so is AND's right side
      {"\t1\r\n+\n2 ", T::Inteiro, "3"},
  });
}

// Positions in the messages count from 1: in UPPER('a' 'b') the second text opens at the 11th
// character, where a closing parenthesis was due. Numbers have no exponent form, so 1e400 is the
// number 1 followed by an unexpected symbol at position 2. FALSE OR 'x' fails because FALSE does
// not settle an OR, so the right side is evaluated and its kind checked.
TEST(ExprOperadores, ErrosSaoResultadosComMensagem) {
  Avaliador av;
  ConfereCasos(av, {
      {"1 / 0", T::Erro, "Divisão por zero."},
      {"1.5 / 0.0", T::Erro, "Divisão por zero."},
      {"1 + 'a'", T::Erro, "Tipos incompatíveis na operação \"+\"."},
      {"'a' * 2", T::Erro, "Tipos incompatíveis na operação \"*\"."},
      {"-'a'", T::Erro, "Tipos incompatíveis na operação \"-\"."},
      {"NOT 1", T::Erro, "Tipos incompatíveis na operação \"NOT\"."},
      {"1 AND TRUE", T::Erro, "Tipos incompatíveis na operação \"AND\"."},
      {"FALSE OR 'x'", T::Erro, "Tipos incompatíveis na operação \"OR\"."},
      {"1 = '1'", T::Erro, "Tipos incompatíveis na operação \"=\"."},
      {"TRUE < 1", T::Erro, "Tipos incompatíveis na operação \"<\"."},
      {"IF(1, 2, 3)", T::Erro, "A condição da função IF deve ser um valor lógico."},
      {"IF(TRUE, 2)", T::Erro, "Número de argumentos inválido na função IF."},
      {"NADA", T::Erro, "Campo ou função desconhecida: NADA."},
      {"NADA(1)", T::Erro, "Função desconhecida: NADA."},
      {"X.Y", T::Erro, "Campo desconhecido: X.Y."},
      {"(1 + 2", T::Erro, "Expressão incompleta."},
      {"1 +", T::Erro, "Expressão incompleta."},
      {"'abc", T::Erro, "Texto sem aspas de fechamento na posição 1."},
      {"1 2", T::Erro, "Símbolo inesperado \"2\" na posição 3."},
      {"(1))", T::Erro, "Símbolo inesperado \")\" na posição 4."},
      {"UPPER('a' 'b')", T::Erro, "Esperado \")\" na posição 11."},
      {"2 # 3", T::Erro, "Caractere inválido \"#\" na posição 3."},
      {"", T::Erro, "Expressão vazia."},
      {"   ", T::Erro, "Expressão vazia."},
      {"1e400", T::Erro, "Símbolo inesperado \"e400\" na posição 2."},
      {"3 / 0 + 1", T::Erro, "Divisão por zero."},  // an error travels up unchanged
  });
  // A number too large for a double, and arithmetic leaving the range.
  EXPECT_EQ(av.Avalia(QString(400, QLatin1Char('9')) + QStringLiteral(".5")).erro,
            QStringLiteral("Número inválido na posição 1."));
  // Here the literals themselves fit in a double and the product does not: 1E20 * 1E20 is 1E40,
  // and times about 1E300 it passes the limit near 1.8E308. The evaluator must answer an error,
  // not an infinity. The 400-digit number above already fails while it is being read.
  EXPECT_EQ(av.Avalia(QStringLiteral("99999999999999999999 * 99999999999999999999 * ") +
                      QString(300, QLatin1Char('9')))
                .erro,
            QStringLiteral("Resultado numérico fora dos limites."));
}

// Covers the states of an evaluator: before Prepare, after a Prepare that failed, and after one
// that worked. Prepare does not report a syntax error itself; the error is kept and handed out by
// Value(), so Preparado() is true even for a broken expression and cannot serve as a check of
// validity.
TEST(ExprOperadores, ValueAntesDePrepareEErroDeSintaxeGuardado) {
  Avaliador av;
  EXPECT_FALSE(av.Preparado());
  EXPECT_EQ(av.Value().tipo, T::Erro);
  av.Prepare(QStringLiteral("1 +"));
  EXPECT_TRUE(av.Preparado());
  EXPECT_EQ(av.Value().erro, QStringLiteral("Expressão incompleta."));
  // Asked a second time on purpose: reading the stored error must not use it up.
  EXPECT_EQ(av.Value().erro, QStringLiteral("Expressão incompleta."));
  av.Prepare(QStringLiteral("2 + 2"));  // a new expression replaces the error
  EXPECT_EQ(av.Value().inteiro, 4);
}

// Base for tests that may change the regional settings, which are shared by the whole process. The
// reset sits in TearDown because that also runs after a failed ASSERT; otherwise a changed decimal
// separator would break the comma expected by later tests.
class ExprFuncoes : public ::testing::Test {
 protected:
  void TearDown() override { os::ResetRegional(); }
};

// Edge values worth knowing: COPY counts from 1 and takes a start of 0 as 1 without shortening the
// count, so COPY('abcdef', 0, 2) is "ab". Fractional positions are cut, 2.9 to 2. DIV cuts toward
// zero, so -7 by 2 is -3 and not -4. MAX(2, 1.5) answers a Decimal although the integer wins,
// because the arguments are mixed. ABS of the lowest 64-bit integer has no 64-bit positive and
// becomes a decimal.
TEST_F(ExprFuncoes, FuncoesEmbutidas) {
  Avaliador av;
  ConfereCasos(av, {
      {"UPPER('ação')", T::Texto, "AÇÃO"},
      {"lower('ABC')", T::Texto, "abc"},
      {"Copy('abcdef', 2, 3)", T::Texto, "bcd"},
      {"COPY('abcdef', 0, 2)", T::Texto, "ab"},
      {"COPY('abcdef', 5, 10)", T::Texto, "ef"},
      {"COPY('abc', 4, 1)", T::Texto, ""},
      {"COPY('abc', 2, -1)", T::Texto, ""},
      {"COPY('abcdef', 2.9, 2.9)", T::Texto, "bc"},
      {"COPY('abc', 9223372036854775807, 9223372036854775807)", T::Texto, ""},
      {"COPY('abc', 1, 9223372036854775807)", T::Texto, "abc"},
      {"LENGTH('abc')", T::Inteiro, "3"},
      {"LENGTH('')", T::Inteiro, "0"},
      {"TRIM('  a b \t')", T::Texto, "a b"},
      {"POS('c', 'abcd')", T::Inteiro, "3"},
      {"POS('x', 'abcd')", T::Inteiro, "0"},
      {"POS('', 'abcd')", T::Inteiro, "0"},
      {"STR(12)", T::Texto, "12"},
      {"STR(1.5)", T::Texto, "1,5"},
      {"STR(12) + 'x'", T::Texto, "12x"},
      {"INT(2.7)", T::Inteiro, "2"},
      {"INT(-2.7)", T::Inteiro, "-2"},
      {"INT(5)", T::Inteiro, "5"},
      {"FRAC(2.75)", T::Decimal, "0,75"},
      {"FRAC(-2.75)", T::Decimal, "-0,75"},
      {"FRAC(3)", T::Decimal, "0"},
      {"ROUND(2.345, 2)", T::Decimal, "2,35"},
      {"ROUND(2.675, 2)", T::Decimal, "2,68"},  // the decimal text, not the binary value
      {"ROUND(1.005, 2)", T::Decimal, "1,01"},
      {"ROUND(2.5, 0)", T::Decimal, "3"},
      {"ROUND(-2.5, 0)", T::Decimal, "-3"},     // halves away from zero
      {"ROUND(-2.345, 2)", T::Decimal, "-2,35"},
      {"ROUND(2.4)", T::Decimal, "2"},
      {"ROUND(1250, -2)", T::Decimal, "1300"},
      {"ROUND(7, 2)", T::Decimal, "7"},
      {"ROUND(1.23456789, 40)", T::Decimal, "1,23456789"},
      {"ABS(-3)", T::Inteiro, "3"},
      {"ABS(-2.5)", T::Decimal, "2,5"},
      {"ABS(-9223372036854775807 - 1)", T::Decimal, "9,22337203685478E18"},
      {"SQRT(16)", T::Decimal, "4"},
      {"DIV(7, 2)", T::Inteiro, "3"},
      {"DIV(-7, 2)", T::Inteiro, "-3"},
      {"DIV(7.9, 2)", T::Inteiro, "3"},
      {"MAX(1, 5, 3)", T::Inteiro, "5"},
      {"MIN(2, 1.5)", T::Decimal, "1,5"},
      {"MAX(2, 1.5)", T::Decimal, "2"},
      {"MAX('abc', 'abd')", T::Texto, "abd"},
      {"MIN(4)", T::Inteiro, "4"},
      {"FORMATNUMERIC('#,##0.00', 1234.5)", T::Texto, "1.234,50"},
      {"FORMATNUMERIC('000', 7)", T::Texto, "007"},
      // wrong counts and kinds
      {"UPPER(1)", T::Erro, "Tipo de argumento inválido na função UPPER."},
      {"UPPER('a', 'b')", T::Erro, "Número de argumentos inválido na função UPPER."},
      {"COPY('abc', 1)", T::Erro, "Número de argumentos inválido na função COPY."},
      {"COPY('abc', '1', 2)", T::Erro, "Tipo de argumento inválido na função COPY."},
      {"LENGTH(12)", T::Erro, "Tipo de argumento inválido na função LENGTH."},
      {"STR('a')", T::Erro, "Tipo de argumento inválido na função STR."},
      {"INT('2')", T::Erro, "Tipo de argumento inválido na função INT."},
      {"ROUND(1, 2, 3)", T::Erro, "Número de argumentos inválido na função ROUND."},
      {"SQRT(-1)", T::Erro, "Raiz quadrada de número negativo."},
      {"DIV(1, 0)", T::Erro, "Divisão por zero."},
      {"MAX(1, 'a')", T::Erro, "Tipo de argumento inválido na função MAX."},
      {"MAX()", T::Erro, "Número de argumentos inválido na função MAX."},
      {"DATE(1)", T::Erro, "Número de argumentos inválido na função DATE."},
      {"FORMATNUMERIC(1, 2)", T::Erro, "Tipo de argumento inválido na função FORMATNUMERIC."},
      {"UPPER(1 / 0)", T::Erro, "Divisão por zero."},  // an argument's error wins
  });
}

// The expected date is built with the same os functions the settings drive, so the test holds on
// whatever day it runs. For the time just the shape is checked, eight characters with a colon at
// index 2, since the clock moves between two readings.
TEST_F(ExprFuncoes, DataEHoraPelasConfiguracoesRegionais) {
  Avaliador av;
  const QString hoje = os::DateToStr(os::Date());
  EXPECT_EQ(av.Avalia(QStringLiteral("DATE")).texto, hoje);  // without parentheses too
  EXPECT_EQ(av.Avalia(QStringLiteral("date()")).texto, hoje);
  EXPECT_EQ(hoje.size(), 10);
  EXPECT_EQ(hoje[2], QLatin1Char('/'));
  const Resultado hora = av.Avalia(QStringLiteral("TIME"));
  ASSERT_EQ(hora.tipo, T::Texto);
  EXPECT_EQ(hora.texto.size(), 8);
  EXPECT_EQ(hora.texto[2], QLatin1Char(':'));

  // The settings change while the evaluator already exists: the same object must answer in the new
  // format, which shows that it did not keep a copy of the settings when it was created.
  os::Regional().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  os::Regional().DateSeparator = QLatin1Char('-');
  EXPECT_EQ(av.Avalia(QStringLiteral("DATE")).texto, os::FormatDateTime(QStringLiteral("yyyy-mm-dd"), os::Date()));
  // Numbers as text follow the settings as well.
  os::Regional().DecimalSeparator = QLatin1Char('.');
  EXPECT_EQ(av.Avalia(QStringLiteral("STR(1.5)")).texto, QStringLiteral("1.5"));
  // Compared as a number, not as text. ROUND works on decimal digits, so a regional separator
  // leaking into that step would spoil the result; 2.675 must still give 2.68 after the separator
  // became a point.
  EXPECT_EQ(av.Avalia(QStringLiteral("ROUND(2.675, 2)")).decimal, 2.68);
}

// ---- Fields ------------------------------------------------------------------

class ExprCampos : public ::testing::Test {
 protected:
  // Two datasets that share the column NOMEPARC, so that lookup order and prefixes can be told
  // apart. The first one is opened without rows and each test adds what it needs; the second
  // already has its row. The order in the DataSets list matters: a bare NOMEPARC is answered by
  // the first entry.
  void SetUp() override {
    // The object name is what an expression writes before the point, and it is matched without
    // regard to case: QUEINSERIR.NOMEPARC finds this table.
    inserir.setObjectName(QStringLiteral("queInserir"));
    inserir.FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer, 0, false},
                         {QStringLiteral("NOMEPARC"), db::FieldType::String, 40, false},
                         {QStringLiteral("VLRNOTA"), db::FieldType::Float, 0, false},
                         {QStringLiteral("VLRBCD"), db::FieldType::BCD, 0, false},
                         {QStringLiteral("ATIVO"), db::FieldType::Boolean, 0, false},
                         {QStringLiteral("DTNEG"), db::FieldType::Date, 0, false},
                         {QStringLiteral("QTD"), db::FieldType::SmallInt, 0, false}};
    inserir.Open();
    planilha.setObjectName(QStringLiteral("Planilha"));
    planilha.FieldDefs = {{QStringLiteral("NOMEPARC"), db::FieldType::String, 40, false},
                          {QStringLiteral("Preço"), db::FieldType::Float, 0, false}};
    planilha.Open();
    planilha.Append();
    planilha.FieldByName("NOMEPARC").SetAsString(QStringLiteral("Da Planilha"));
    planilha.FieldByName("Preço").SetAsFloat(2.5);
    planilha.Post();
    av.DataSets = {&inserir, &planilha};
  }

  // Appends a row with a value in all seven columns and leaves it as the current record, which is
  // the one expressions read. No value is zero, empty or false, so a field wrongly read as null
  // shows up. Day 1 and month 2 differ, so the date text also proves the order of day and month.
  void LinhaCompleta() {
    inserir.Append();
    inserir.FieldByName("CODPARC").SetAsInteger(10);
    inserir.FieldByName("NOMEPARC").SetAsString(QStringLiteral("Maria"));
    inserir.FieldByName("VLRNOTA").SetAsFloat(12.5);
    inserir.FieldByName("VLRBCD").SetAsFloat(3.25);
    inserir.FieldByName("ATIVO").SetAsBoolean(true);
    inserir.FieldByName("DTNEG").SetAsDateTime(os::EncodeDate(2024, 2, 1));
    inserir.FieldByName("QTD").SetAsInteger(3);
    inserir.Post();
  }

  // The evaluator keeps plain pointers to these tables. Members are destroyed in reverse order of
  // declaration, so with av declared last it goes first and its pointers do not outlive the
  // tables.
  db::MemoryTable inserir, planilha;
  Avaliador av;
};

// The kind of a result follows the field's type, not its value: VLRNOTA * 2 is 25 yet still
// Decimal. DTNEG reads as "01/02/2024", so COPY(DTNEG, 4, 2) picks the month, "02". PREÇO without
// a prefix is found by going on to the second dataset, while a prefix confines the search to the
// dataset named. CODPAR must fail although it begins the name CODPARC: names match whole.
TEST_F(ExprCampos, CamposTipadosPeloCampo) {
  LinhaCompleta();
  ConfereCasos(av, {
      {"CODPARC + 1", T::Inteiro, "11"},
      {"codparc * qtd", T::Inteiro, "30"},      // SmallInt is an integer too
      {"VLRNOTA * 2", T::Decimal, "25"},
      {"VLRBCD", T::Decimal, "3,25"},
      {"ATIVO", T::Logico, "True"},
      {"NOT ativo", T::Logico, "False"},
      {"DTNEG", T::Texto, "01/02/2024"},         // dates as their text
      {"COPY(DTNEG, 4, 2)", T::Texto, "02"},
      {"NomeParc", T::Texto, "Maria"},            // the first listed dataset wins
      {"planilha.nomeparc", T::Texto, "Da Planilha"},
      {"QUEINSERIR.NOMEPARC + ' ' + Planilha.NOMEPARC", T::Texto, "Maria Da Planilha"},
      {"PREÇO * 2", T::Decimal, "5"},
      {"UPPER(NOMEPARC)", T::Texto, "MARIA"},
      {"IF(VLRNOTA > 10, 'alto', 'baixo')", T::Texto, "alto"},
      {"queInserir.PRECO", T::Erro, "Campo desconhecido: queInserir.PRECO."},
      {"Outro.NOMEPARC", T::Erro, "Campo desconhecido: Outro.NOMEPARC."},
      {"CODPAR", T::Erro, "Campo ou função desconhecida: CODPAR."},
  });
}

// The row is posted with no column assigned, so its fields are null. A null still has the kind of
// its field, which keeps a prepared expression from changing kind between rows: CODPARC + VLRNOTA
// is an Inteiro zero plus a Decimal zero, hence Decimal.
TEST_F(ExprCampos, CamposNulosDaoVazioOuZero) {
  inserir.Append();
  inserir.Post();
  ConfereCasos(av, {
      {"CODPARC", T::Inteiro, "0"},
      {"VLRNOTA", T::Decimal, "0"},
      {"ATIVO", T::Logico, "False"},
      {"NOMEPARC", T::Texto, ""},
      {"DTNEG", T::Texto, ""},
      {"CODPARC + VLRNOTA", T::Decimal, "0"},
  });
}

TEST_F(ExprCampos, PreparaUmaVezEAvaliaCadaLinha) {
  // The row being inserted: columns assigned so far are seen at once.
  av.Prepare(QStringLiteral("CODPARC * 10 + QTD"));
  // With CODPARC at 4 and QTD still null, read as 0, the result is 4 * 10 + 0 = 40; assigning QTD
  // makes it 42 before the row is even posted. The second row has no QTD and gives 70.
  inserir.Append();
  inserir.FieldByName("CODPARC").SetAsInteger(4);
  EXPECT_EQ(av.Value().inteiro, 40);
  inserir.FieldByName("QTD").SetAsInteger(2);
  EXPECT_EQ(av.Value().inteiro, 42);
  inserir.Post();
  inserir.Append();
  inserir.FieldByName("CODPARC").SetAsInteger(7);
  inserir.Post();
  // Moving the cursor is enough to change the answer, with no new Prepare: the first row gives 42
  // again and the second 70. The cursor stays on the second row, which the check for 70 further
  // down relies on.
  inserir.First();
  EXPECT_EQ(av.Value().inteiro, 42);
  inserir.Next();
  EXPECT_EQ(av.Value().inteiro, 70);

  // The list is read at each evaluation: a dataset taken out is no longer seen,
  // a repeated or null entry changes nothing.
  av.DataSets = {nullptr, &planilha, &planilha};
  EXPECT_EQ(av.Value().erro, QStringLiteral("Campo ou função desconhecida: CODPARC."));
  av.DataSets = {&inserir, &inserir};
  EXPECT_EQ(av.Value().inteiro, 70);

  // A closed dataset has no record: its fields read as null.
  inserir.Close();
  // Just the kind is checked: the column names of the closed table must still resolve, giving an
  // Inteiro instead of an unknown-field error.
  EXPECT_EQ(av.Value().tipo, T::Inteiro);
}

// ---- Registry ----------------------------------------------------------------

TEST(ExprRegistro, FuncoesEmbutidasRegistradasComAjuda) {
  // The functions are looked up in lower case while the list and the stored name are in capitals,
  // so this also checks that lookup ignores case. A missing function must stop the test at once,
  // as the pointer is read right after; likewise the argument code must not be empty before its
  // first character is taken.
  const QStringList nomes = expr::NomesFuncoes();
  for (const char* n : {"IF", "UPPER", "LOWER", "COPY", "LENGTH", "TRIM", "POS", "STR", "INT", "FRAC",
                        "ROUND", "ABS", "SQRT", "MAX", "MIN", "DATE", "TIME", "FORMATNUMERIC", "DIV"}) {
    const expr::DefinicaoFuncao* d = expr::Funcao(QString::fromLatin1(n).toLower());
    ASSERT_NE(d, nullptr) << n;
    EXPECT_TRUE(nomes.contains(QLatin1String(n))) << n;
    EXPECT_EQ(d->nome, QLatin1String(n));
    // Call form, a bar, a description; the argument code starts with the group digit.
    EXPECT_TRUE(d->ajuda.startsWith(d->nome)) << n;
    EXPECT_EQ(d->ajuda.count(QLatin1Char('|')), 1) << n;
    EXPECT_FALSE(d->grupo.isEmpty()) << n;
    ASSERT_FALSE(d->argumentos.isEmpty()) << n;
    EXPECT_TRUE(d->argumentos[0].isDigit()) << n;
  }
  EXPECT_TRUE(std::is_sorted(nomes.begin(), nomes.end()));
  EXPECT_EQ(expr::Funcao(QStringLiteral("NAOEXISTE")), nullptr);
}

// Follows one function through the registry: absent, registered, replaced and removed, with calls
// prepared beforehand. The registry is shared by the whole process, so whatever is registered here
// has to be removed at the end or later tests would see it.
TEST(ExprRegistro, FuncoesDeOutrosSubsistemas) {
  Avaliador av;
  // Prepared before the function exists: the call is looked up when evaluated.
  av.Prepare(QStringLiteral("dobro_teste(21) + Dobro_Teste(0.5)"));
  EXPECT_EQ(av.Value().erro, QStringLiteral("Função desconhecida: DOBRO_TESTE."));

  // The fields are name, group, help, argument code and body. The name is given in mixed case and
  // must be stored in capitals, since error messages and the list of names use that form.
  expr::RegistraFuncao({QStringLiteral("Dobro_Teste"), QStringLiteral("TOVRELA"),
                        QStringLiteral("Dobro_Teste(<Valor>)|Dobra o valor."), QStringLiteral("7N"),
                        [](const QList<Resultado>& a) {
                          // The body checks the argument count itself; the code "7N" does not stop
                          // a call without arguments from reaching it. Answering an error with an
                          // empty text leaves the wording to the evaluator.
                          if (a.size() != 1) return Resultado::DeErro(QString());
                          if (a[0].tipo == T::Inteiro) return Resultado::DeInteiro(a[0].inteiro * 2);
                          return Resultado::DeDecimal(a[0].ComoNumero() * 2);
                        }});
  const expr::DefinicaoFuncao* d = expr::Funcao(QStringLiteral("DOBRO_TESTE"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nome, QStringLiteral("DOBRO_TESTE"));
  EXPECT_EQ(d->grupo, QStringLiteral("TOVRELA"));
  EXPECT_EQ(d->argumentos, QStringLiteral("7N"));
  // The expression prepared before the registration is evaluated again: 21 doubles to the Inteiro
  // 42, 0.5 to the Decimal 1, and the mixed sum is the Decimal 43.
  const Resultado r = av.Value();
  EXPECT_EQ(r.tipo, T::Decimal);
  EXPECT_EQ(r.decimal, 43);

  // An error answer without a message gets one; a message in the text value
  // is taken as the error text.
  EXPECT_EQ(av.Avalia(QStringLiteral("DOBRO_TESTE()")).erro, QStringLiteral("Erro na função DOBRO_TESTE."));
  expr::RegistraFuncao({QStringLiteral("DOBRO_TESTE"), QString(), QString(), QString(), [](const QList<Resultado>&) {
                          Resultado e = Resultado::DeErro(QString());
                          e.texto = QStringLiteral("Erro na Expressão!");
                          return e;
                        }});
  EXPECT_EQ(av.Avalia(QStringLiteral("DOBRO_TESTE(1)")).erro, QStringLiteral("Erro na Expressão!"));

  // Replacing after Prepare: the prepared call uses the new function.
  av.Prepare(QStringLiteral("DOBRO_TESTE(1)"));
  // Registered under the name in small letters, this takes the place of the entry above instead of
  // standing beside it.
  expr::RegistraFuncao({QStringLiteral("dobro_teste"), QString(), QString(), QString(),
                        [](const QList<Resultado>&) { return Resultado::DeTexto(QStringLiteral("novo")); }});
  EXPECT_EQ(av.Value().texto, QStringLiteral("novo"));

  // A registered function without body, and a removed one.
  expr::RegistraFuncao({QStringLiteral("VAZIA_TESTE"), QString(), QString(), QString(), nullptr});
  // An entry whose body is null must answer an error; calling an empty std::function would throw.
  EXPECT_EQ(av.Avalia(QStringLiteral("VAZIA_TESTE")).tipo, T::Erro);
  expr::RemoveFuncao(QStringLiteral("VAZIA_TESTE"));
  expr::RemoveFuncao(QStringLiteral("Dobro_teste"));
  EXPECT_EQ(expr::Funcao(QStringLiteral("DOBRO_TESTE")), nullptr);
  EXPECT_EQ(av.Avalia(QStringLiteral("DOBRO_TESTE(1)")).erro, QStringLiteral("Função desconhecida: DOBRO_TESTE."));
}

// The same function throws two unrelated types, chosen by whether it got an argument: the
// platform's Exception without one, a standard exception with one. Both are raised deep inside a
// larger expression, and in both cases the exception's own message must come out as the error
// text.
TEST(ExprRegistro, ExcecaoDeUmaFuncaoViraResultado) {
  // Functions that reach the database may raise; Value() answers an error.
  expr::RegistraFuncao({QStringLiteral("FALHA_TESTE"), QString(), QString(), QString(),
                        [](const QList<Resultado>& a) -> Resultado {
                          if (a.isEmpty()) throw Exception(QStringLiteral("Falhou no banco."));
                          throw std::runtime_error("falha interna");
                        }});
  Avaliador av;
  EXPECT_EQ(av.Avalia(QStringLiteral("1 + FALHA_TESTE()")).erro, QStringLiteral("Falhou no banco."));
  EXPECT_EQ(av.Avalia(QStringLiteral("IF(TRUE, FALHA_TESTE(1), 0)")).erro, QStringLiteral("falha interna"));
  expr::RemoveFuncao(QStringLiteral("FALHA_TESTE"));
}

// The original definition is copied by value before the replacement, because it has to be put
// back: without the last registration, other tests that use ABS would get the substitute. The
// closing check proves that the built-in body answers again.
TEST(ExprRegistro, SubstituirUmaEmbutida) {
  // The report library registers its own ABS; the evaluator then uses it.
  const expr::DefinicaoFuncao original = *expr::Funcao(QStringLiteral("ABS"));
  expr::RegistraFuncao({QStringLiteral("ABS"), QStringLiteral("Mate & trig"),
                        QStringLiteral("ABS(<Valor>)|Retorna o valor sem sinal."), QStringLiteral("2N"),
                        [](const QList<Resultado>&) { return Resultado::DeTexto(QStringLiteral("substituta")); }});
  Avaliador av;
  EXPECT_EQ(av.Avalia(QStringLiteral("abs(-1)")).texto, QStringLiteral("substituta"));
  expr::RegistraFuncao(original);
  EXPECT_EQ(av.Avalia(QStringLiteral("abs(-1)")).inteiro, 1);
}

// ---- Hostile input -----------------------------------------------------------

TEST(ExprRobustez, EntradasPatologicasNaoDerrubam) {
  // Depth has to be refused by a limit, since recursion over 100000 levels could exhaust the stack
  // and end the process instead of giving an error. The limit is reached before the text is read
  // to its end: the unclosed UPPER( calls report complexity, not an incomplete expression.
  Avaliador av;
  const QString muitoFundo = QStringLiteral("Expressão muito complexa.");
  EXPECT_EQ(av.Avalia(QString(100000, QLatin1Char('(')) + QStringLiteral("1") + QString(100000, QLatin1Char(')'))).erro,
            muitoFundo);
  EXPECT_EQ(av.Avalia(QString(100000, QLatin1Char('-')) + QStringLiteral("1")).erro, muitoFundo);
  EXPECT_EQ(av.Avalia(QStringLiteral("NOT ").repeated(50000) + QStringLiteral("TRUE")).erro, muitoFundo);
  EXPECT_EQ(av.Avalia(QStringLiteral("UPPER(").repeated(50000)).erro, muitoFundo);
  // No parentheses here, but operators group from the left, so a chain of 100000 additions builds
  // a tree as deep as the chain is long. The shorter chain below, 1 plus 300 ones, stays within
  // the limit and gives 301.
  EXPECT_EQ(av.Avalia(QStringLiteral("1") + QStringLiteral("+1").repeated(100000)).erro, muitoFundo);
  // Moderate nesting and long chains still work.
  EXPECT_EQ(av.Avalia(QString(50, QLatin1Char('(')) + QStringLiteral("1") + QString(50, QLatin1Char(')'))).inteiro, 1);
  EXPECT_EQ(av.Avalia(QStringLiteral("1") + QStringLiteral("+1").repeated(300)).inteiro, 301);
  EXPECT_EQ(av.Avalia(QStringLiteral("UPPER(").repeated(40) + QStringLiteral("'a'") + QString(40, QLatin1Char(')'))).texto,
            QStringLiteral("A"));
  // Characters outside the language, control characters, a lone surrogate.
  for (const QString& s : {QStringLiteral("1 ; 2"), QStringLiteral("a.b.c"), QStringLiteral("A."),
                           QString(QChar(0)), QStringLiteral("1\x01"), QString(QChar(0xD800)),
                           QStringLiteral("'a' + 'b"), QStringLiteral(",")}) {
    // The inputs include a string of a single null character, which is not an empty string.
    // Besides not crashing, the evaluator must explain itself: an error without a message would
    // leave a user with nothing to read.
    const Resultado r = av.Avalia(s);
    EXPECT_EQ(r.tipo, T::Erro) << s.toStdString();
    EXPECT_FALSE(r.erro.isEmpty()) << s.toStdString();
  }
}

TEST(ExprRobustez, LixoAleatorio) {
  // Random strings over the language's own pieces and arbitrary characters:
  // every answer is a result of one of the five kinds, errors with a message.
  static const char* const pedacos[] = {
      "(", ")", ",", "+", "-", "*", "/", "=", "<>", "<", ">", "<=", ">=", " AND ", " OR ", " NOT ",
      "TRUE", "FALSE", "IF(", "UPPER(", "COPY(", "ROUND(", "MAX(", "DIV(", "FORMATNUMERIC(", "POS(",
      "SQRT(", "INT(", "STR(", "DATE", "'x'", "'", "\"", "''", "1", "0", "2.5", ".", "9223372036854775807",
      "CODPARC", "T.CODPARC", "T.", "NOMEPARC", " ", "#", "\n", "é", "_", "1e5"};
  db::MemoryTable t;
  t.setObjectName(QStringLiteral("T"));
  t.FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer, 0, false},
                 {QStringLiteral("NOMEPARC"), db::FieldType::String, 10, false}};
  t.Open();
  t.Append();
  t.FieldByName("CODPARC").SetAsInteger(5);
  t.Post();
  Avaliador av;
  av.DataSets = {&t};
  // The seed is fixed, so each run tries the same 20000 strings and a failure can be repeated; the
  // message prints the string that caused it.
  QRandomGenerator rnd(20240201);
  int erros = 0, valores = 0;
  for (int i = 0; i < 20000; ++i) {
    QString s;
    // The upper bound is exclusive: a string has 1 to 13 pieces. About one in eight is an
    // arbitrary UTF-16 unit, which may be half of a surrogate pair, and the rest come from the
    // table above.
    const int n = static_cast<int>(rnd.bounded(1, 14));
    for (int k = 0; k < n; ++k) {
      if (rnd.bounded(8) == 0) s += QChar(static_cast<char16_t>(rnd.bounded(1, 0xFFFF)));
      else s += QString::fromUtf8(pedacos[rnd.bounded(static_cast<int>(std::size(pedacos)))]);
    }
    const Resultado r = av.Avalia(s);
    ASSERT_TRUE(r.tipo == T::Inteiro || r.tipo == T::Decimal || r.tipo == T::Texto || r.tipo == T::Logico ||
                r.tipo == T::Erro);
    if (r.tipo == T::Erro) {
      ++erros;
      ASSERT_FALSE(r.erro.isEmpty()) << s.toStdString();
    } else {
      ++valores;
    }
  }
  // Both counters must have moved. If the generator produced nothing but errors, or nothing but
  // values, the loop would pass while testing half of what it claims.
  EXPECT_GT(erros, 0);
  EXPECT_GT(valores, 0);  // the generator does reach valid expressions
}

// ---- Cost per row --------------------------------------------------------------

TEST(ExprDesempenho, CemMilAvaliacoesDeUmaExpressaoPreparada) {
  db::MemoryTable t;
  t.setObjectName(QStringLiteral("queInserir"));
  t.FieldDefs = {{QStringLiteral("CODPARC"), db::FieldType::Integer, 0, false},
                 {QStringLiteral("NOMEPARC"), db::FieldType::String, 40, false},
                 {QStringLiteral("VLRNOTA"), db::FieldType::Float, 0, false}};
  t.Open();
  t.Append();
  t.FieldByName("CODPARC").SetAsInteger(3);
  t.FieldByName("VLRNOTA").SetAsFloat(1.5);
  t.Post();
  Avaliador av;
  av.DataSets = {&t};
  av.Prepare(QStringLiteral("CODPARC * 2 + VLRNOTA"));  // five nodes
  // The clock starts after Prepare, so parsing is left out and the time is that of evaluation
  // alone.
  QElapsedTimer relogio;
  relogio.start();
  double soma = 0;
  for (int i = 0; i < 100000; ++i) soma += av.Value().decimal;
  const qint64 ms = relogio.elapsed();
  // Each evaluation gives 3 * 2 + 1.5 = 7.5, and 100000 of them make 750000. An exact comparison
  // of doubles is sound here because 7.5 and the partial sums have exact binary forms; a value
  // such as 0.1 would not allow it.
  EXPECT_EQ(soma, 750000);
  // The limit allows 10 microseconds for each evaluation. It is elapsed time, not processor time,
  // so a heavily loaded machine counts against it.
  EXPECT_LT(ms, 1000) << "100000 evaluations took " << ms << " ms";
  std::cout << "[ ExprDesempenho ] 100000 evaluations: " << ms << " ms\n";
}

}  // namespace
