// The report functions: pure cases as one table, the memory variables, and
// the look-ups and database variables on both engines.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "base/report/dmTCB.h"
#include "base/report/dmTqrEval.h"
#include "base/report/funcoesRelatorio.h"
#include "platform/db/Field.h"
#include "platform/expr/Avaliador.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/report/MostraResultado.h"

namespace {

using expr::Resultado;
using expr::TipoResultado;

// Each call builds a fresh evaluator, so whatever survives from one expression to the next (memory
// variables, the current report, the dialog) is held outside it. Registration runs before every
// evaluation and therefore has to tolerate being repeated.
Resultado AvaliaRel(const QString& expressao) {
  RegistraFuncoesRelatorio();
  expr::Avaliador av;
  return av.Avalia(expressao);
}

QString MostraRel(const Resultado& r) { return MostraResultado(r); }

// The expected texts depend on regional formats, a decimal comma in Val('12,5') and day/month/year
// dates, hence the reset before the first case. SeMenor reads limit and result pairs from the
// left: with base 15, 15 < 10 fails and 15 < 20 holds, so the answer is 2 and the trailing default
// 3 is not used.
TEST(FuncoesRelatorio, CasosSemBanco) {
  os::ResetRegional();
  // Rows are independent of each other. Day number 45000 stands for 15/03/2023 in both directions:
  // DTOC(45000.7) drops the fraction of the day, and CTOD gives back 45000. StrZero pads but does
  // not cut, so 123456 at width 3 keeps its six digits, while 42.9 loses its fraction before
  // padding.
  struct {
    const char* expressao;
    // The exact text including the error message, so rewording a message in the functions breaks
    // its row here.
    const char* esperado;
  } const casos[] = {
      {"SIMNAO('S')", "T:Sim"},
      {"SIMNAO('s')", "T:Não"},  // exact comparison
      {"SIMNAO(1)", "T:Não"},
      {"SeMenor(5, 10, 1, 20, 2, 3)", "N:1"},
      {"SeMenor(15, 10, 1, 20, 2, 3)", "N:2"},
      {"SeMenor(25, 10, 1, 20, 2, 3)", "N:3"},
      {"SeMenor(25, 10, 1, 20, 2, 30)", "N:30"},  // the default even when greater than the base
      {"SeMenor(10, 10, 1, 20, 2, 3)", "N:2"},    // a base equal to a limit passes on
      {"SeMenor(5, 10, 1, 20)", "N:1"},
      {"SeMenor(25, 10, 1, 20, 2)", "E:Erro na função SEMENOR."},  // no default, no match
      {"SeMenor(1, 2, 3)", "E:Nro de parâmetros inválido."},
      {"SeMenor('a', 10, 1, 3)", "E:Parâmetro de posição 0 deve ser um valor."},
      {"SeMenor(15, 10, 'x', 20, 2, 3)", "N:2"},  // a result passed over is not read
      {"SeMenor(15, 10, 1, 20, 'x', 3)", "E:Parâmetro de posição 4 deve ser um valor."},
      {"SeMenor(25, 10, 1, 20, 2, 'x')", "E:Parâmetro de posição 5 deve ser um valor."},
      {"Round(2.345, 2)", "N:2.35"},
      {"Round(-2.5)", "N:-2"},  // the system's rounding: a negative tie goes towards zero
      {"Round(2.5, 0.9)", "N:3"},
      {"Round()", "E:ERRO: O primeiro argumento deve ser o número a ser arredondado!"},
      {"Round('a', 2)", "E:ERRO: O primeiro argumento deve ser o número a ser arredondado!"},
      {"Round(1, 'a')", "E:ERRO: O segundo argumento deve ser a qtd de casas decimais!"},
      {"Round(2.345, 2, 'ignorado')", "N:2"},  // more than two: decimals 0
      {"Trunc(2.999, 2)", "N:2.99"},
      {"Trunc(2.999, 2.0)", "E:ERRO: O segundo argumento deve ser a qtd de casas decimais!"},
      {"Trunc()", "E:ERRO: O número a truncar é obrigatório na função TRUNC."},
      {"Trunc('a')", "E:ERRO: O primeiro argumento deve ser o número a ser truncado!"},
      {"Floor(-2.5)", "N:-2"},
      {"Floor(2.999, 2.0)", "N:2.99"},
      {"Pad('ABC', 5)", "T:ABC  "},
      {"Pae('ABC', 5)", "T:  ABC"},
      {"Pad('ABC', 2)", "T:AB"},
      {"Pae('ABC', 2)", "T:AB"},
      {"Pad('ABC', '5')", "T:"},
      {"EspacaTexto('ABC')", "T:A B C "},
      {"EspacaTexto('AB', 2)", "T:A  B  "},
      {"EspacaTexto()", "E:ERRO: número de argumentos inválidos!"},
      {"EspacaTexto('A', 1, 1)", "E:ERRO: número de argumentos inválidos!"},
      {"EspacaTexto(1)", "E:ERRO: tipo dos argumentos inválido!"},
      {"StrZero(42.9, 5)", "T:00042"},
      {"StrZero(123456, 3)", "T:123456"},
      {"StrZero(1)", "E:ERRO: Os argumentos devem ser o número e o tamanho!"},
      {"SUBSTR('ABCDEF', 2, 3)", "T:BCD"},
      {"SUBSTR('ABCDEF', 2)", "E:Erro na Expressão!"},
      {"RIGHT('ABCDEF', 2)", "T:EF"},
      {"LEFT('ABCDEF', 10)", "T:ABCDEF"},
      {"Substitui('a', 'banana', 'o')", "T:bonono"},
      {"Substitui('a', 1, 'o')", "T:Substitui(erro)"},
      {"RemoverEnter(1)", "T:Remover(erro)"},
      {"Val('12,5')", "N:12.5"},
      {"Val('doze')", "N:0"},
      {"Trim('  a b  ')", "T:a b"},
      {"Trim(1)", "T:"},
      {"ABS(-3)", "I:3"},
      {"ABS('x')", "E:Erro na função ABS."},
      {"DTOC(45000.7)", "T:15/03/2023"},
      {"CTOD('15/03/2023')", "N:45000"},
      {"CTOD('31/02/2023')", "E:Erro na função CTOD."},
      {"DDMMYYYY('15/03/2023 10:00:00')", "T:15032023"},
      {"DDMMYYYY('')", "T:00000000"},
      {"DIA('15/03/2023')", "I:15"},
      {"MES('15/03/2023')", "I:3"},
      {"ANO('15/03/2023')", "I:2023"},
      {"ANO('nada')", "I:0"},
      {"MESEXT('15/03/2023')", "T:Março"},
      {"MESEXT('nada')", "T:Data inválida"},
      {"DIAEXT('15/03/2023')", "T:Quarta"},
      {"TrocaEsp('Ação É')", "T:Acao E"},
      {"FormataTexto('(99) 9999-9999;0;_', '1133334444')", "T:(11) 3333-4444"},
      {"FormataTexto('99/99;1;_', '12/3')", "T:12/3_"},
      {"FormataTexto('a')", "E:ERRO: A função deve receber dois argumentos!"},
      {"FormataTexto('a', 1)", "E:ERRO: Os argumentos da função devem ser do tipo Texto!"},
      {"Pagina", "I:0"},  // no report being printed
      {"Variavel(1)", "T:"},
  };
  for (const auto& c : casos) {
    // Both sides are decoded as UTF-8 because expressions and messages carry accents. EXPECT lets
    // the remaining rows run after a failure, and the streamed expression tells which row it was.
    EXPECT_EQ(MostraRel(AvaliaRel(QString::fromUtf8(c.expressao))), QString::fromUtf8(c.esperado)) << c.expressao;
  }
  // A line break pair becomes one blank; a lone line feed stays.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("RemoverEnter('a\r\nb\nc')"))), QStringLiteral("T:a b\nc"));
  // An invalid date in DiaExt raises; the evaluator shows a failure.
  EXPECT_EQ(AvaliaRel(QStringLiteral("DIAEXT('nada')")).tipo, TipoResultado::Erro);
}

TEST(FuncoesRelatorio, PaginaEVariavelDoDialogo) {
  // Held by a unique_ptr so that the object can be destroyed halfway through the test, while its
  // callback is still registered.
  auto relatorio = std::make_unique<QObject>();
  // The object marks how long the callback is valid; the callback itself supplies the page number.
  DefineRelatorioAtual(relatorio.get(), [] { return 7; });
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Pagina"))), QStringLiteral("I:7"));
  // The argument is added to the page, and a text that reads as a number is accepted: 7 + 3 = 10.
  // A text that does not, as in the next check, is an error and not zero.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Pagina('3')"))), QStringLiteral("I:10"));
  EXPECT_EQ(AvaliaRel(QStringLiteral("Pagina('x')")).tipo, TipoResultado::Erro);
  relatorio.reset();  // the report is gone
  // Once its object is destroyed the callback must no longer be used, and the result is the same 0
  // as when no report was ever set. This also leaves no report behind for later tests.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Pagina"))), QStringLiteral("I:0"));

  auto dialogo = std::make_unique<QObject>();
  // The index written in the expression reaches the callback unchanged, so 2 comes back as v2.
  DefineDialogoVariaveis(dialogo.get(), [](int i) { return QStringLiteral("v%1").arg(i); });
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Variavel(2)"))), QStringLiteral("T:v2"));
  // Unlike Pagina, a text is not converted here: '2' gives the empty text even though the dialog
  // is present.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Variavel('2')"))), QStringLiteral("T:"));
  dialogo.reset();
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("Variavel(2)"))), QStringLiteral("T:"));
}

TEST(FuncoesRelatorio, VariaveisDeMemoria) {
  // The store is the program's: one object owned by the application.
  TTvlVariaveis& store = TvlVariaveis();
  // The Qt parent deletes the store along with the application object, so callers hold only a
  // reference and must not delete it.
  EXPECT_EQ(store.parent(), QCoreApplication::instance());
  EXPECT_EQ(store.objectName(), QStringLiteral("__TvlVariaveis"));

  // Incrementing a name that does not exist yet creates it with the increment as its value. The
  // store outlives this test, so the names used here must not be shared with other tests of the
  // program.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemIncVar('total_mi', 2)"))), QStringLiteral("N:2"));
  // Names are matched without regard to case: total_mi, Total_MI and TOTAL_MI are one variable,
  // and the error messages below quote the upper-case form.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemGetVar('Total_MI')"))), QStringLiteral("N:2"));
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemIncVar('TOTAL_MI', 0.5)"))), QStringLiteral("N:2.5"));
  // Run only for its effect: it creates the variable with 'A', so that the next increment has a
  // text to append to. For texts, incrementing means joining.
  AvaliaRel(QStringLiteral("MemIncVar('texto_mi', 'A')"));
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemIncVar('texto_mi', 'A')"))), QStringLiteral("T:AA"));
  // Each assignment gives the variable its kind.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemSetVar('texto_mi', 4)"))), QStringLiteral("N:4"));
  // Reading an undefined variable is an error, not an empty value. This holds only while nothing
  // else in the program defines that name.
  EXPECT_EQ(AvaliaRel(QStringLiteral("MemGetVar('nunca_definida')")).tipo, TipoResultado::Erro);
  // A logical value is refused as a variable's content. The message depends on whether the name
  // already exists: creation for this new one, update for total_mi, which was created above.
  EXPECT_EQ(AvaliaRel(QStringLiteral("MemSetVar('logico_mi', TRUE)")).erro,
            QStringLiteral("Erro na criação da variável \"LOGICO_MI\"."));
  EXPECT_EQ(AvaliaRel(QStringLiteral("MemSetVar('total_mi', TRUE)")).erro,
            QStringLiteral("Erro na atualização da variável \"TOTAL_MI\"."));
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemGetVar('total_mi')"))), QStringLiteral("N:2.5"));  // unchanged
}

// A variable incremented row by row is a running total: ten increments of
// 0.1 make exactly 1 and 0.1 + 0.2 exactly 0.3 (in binary floating point
// they miss by a hair and the comparison fails), negatives included.
TEST(FuncoesRelatorio, VariavelIncrementadaSomaExata) {
  struct Caso {
    const char* nome;
    // Kept as text because each term is pasted into an expression, so the evaluator parses the
    // decimal itself and no C++ double comes in between.
    QList<const char*> parcelas;
    const char* comparacao;
  };
  // In the cents case 1.1 + 2.2 in binary gives slightly more than 3.3, and subtracting 3.3 would
  // leave a tiny remainder that is not equal to 0.
  const Caso casos[] = {
      {"dez_decimos", {"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"}, "1"},
      {"tres_decimos", {"0.1", "0.2"}, "0.3"},
      {"negativos", {"-0.1", "-0.2", "-0.3"}, "-0.6"},
      {"centavos", {"1.1", "2.2", "-3.3"}, "0"},
      // Far beyond any amount the sum is kept in binary, not lost.
      {"enorme", {"1000000000000000000000000000000", "1"}, "1000000000000000000000000000000"},
  };
  for (const Caso& c : casos) {
    // The quotes are part of the string, so the same piece fits as the name argument in all three
    // expressions below.
    const QString nome = QStringLiteral("'soma_%1'").arg(QLatin1String(c.nome));
    // Starting from 0 makes the variable numeric and discards any value left under that name.
    AvaliaRel(QStringLiteral("MemSetVar(%1, 0)").arg(nome));
    // Every term is a separate evaluation, so exactness has to survive being stored and read back
    // between increments, not just within one sum.
    for (const char* p : c.parcelas) AvaliaRel(QStringLiteral("MemIncVar(%1, %2)").arg(nome, QLatin1String(p)));
    // The comparison runs inside the expression language, so the evaluator's own equality is
    // tested; L:1 is true.
    EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemGetVar(%1) = %2").arg(nome, QLatin1String(c.comparacao)))),
              QStringLiteral("L:1"))
        << c.nome;
  }
}

TEST(FuncoesRelatorio, MemEdtVarPerguntaComOValorAtual) {
  os::ResetRegional();
  // Must be alive before the first MemEdtVar: it answers the input box and records what was shown.
  // With no answer queued, the box counts as cancelled.
  ui::ScopedScript script;
  AvaliaRel(QStringLiteral("MemSetVar('edt_mi', 'abc')"));
  // Cancelling keeps the proposal: the variable's current value.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemEdtVar('edt_mi', 'x')"))), QStringLiteral("T:abc"));
  // ASSERT stops the test here, since Last() below needs at least one recorded dialog.
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().kind, QStringLiteral("InputQuery"));
  // The caption shows the name as typed in the expression, not the upper-case form.
  EXPECT_EQ(script.script.Last().caption, QStringLiteral("Informe o valor da Variável edt_mi"));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Valor:"));
  // An answer that reads as a number is stored as one.
  script.script.PushText(QStringLiteral("12,5"));
  // The variable held the text 'abc' and now becomes a number: the kind follows the answer, not
  // the earlier value. The second argument 'x' plays no part because the variable already exists.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemEdtVar('edt_mi', 'x')"))), QStringLiteral("N:12.5"));
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemGetVar('edt_mi')"))), QStringLiteral("N:12.5"));
  // A new variable proposes the second argument.
  EXPECT_EQ(MostraRel(AvaliaRel(QStringLiteral("MemEdtVar('edt_novo_mi', 7)"))), QStringLiteral("N:7"));
}

// ---- with a database -------------------------------------------------------------------------

class FuncoesRelatorioDb : public DmTSITest {
 protected:
  Resultado Av(const char* e) { return AvaliaRel(QString::fromUtf8(e)); }
  // Inserts one parameter row, with the value in the column named by coluna. User 0 is the general
  // row; any other code belongs to that user alone.
  void Par(const char* chave, int codUsu, const char* tipo, const char* coluna, const QVariant& valor,
           db::FieldType t) {
    // A column name cannot be bound, so coluna is pasted into the statement and must be a literal
    // from the tests. Everything else is bound with its type, which lets a value such as O'BRIEN
    // through intact.
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, %1) VALUES (:C, :U, :T, :V)")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("C"), {QString::fromUtf8(chave), db::FieldType::String}},
                  {QStringLiteral("U"), {codUsu, db::FieldType::Integer}},
                  {QStringLiteral("T"), {QString::fromUtf8(tipo), db::FieldType::String}},
                  {QStringLiteral("V"), {valor, t}}});
  }
};

TEST_P(FuncoesRelatorioDb, BuscaTSIPARPeloTipoDaLinhaGeral) {
  Par("P_INT", 0, "I", "INTEIRO", 42, db::FieldType::Integer);
  Par("P_LOG", 0, "L", "LOGICO", QStringLiteral("S"), db::FieldType::String);
  Par("P_TXT", 0, "T", "TEXTO", QStringLiteral("O'BRIEN"), db::FieldType::String);
  Par("P_DEC", 0, "F", "NUMDEC", 1.25, db::FieldType::Float);
  Par("P_DAT", 0, "D", "DATA", os::ToQDateTime(os::EncodeDate(2024, 2, 29)), db::FieldType::DateTime);
  // A letter outside that set is an error even though TEXTO is filled.
  Par("P_XXX", 0, "X", "TEXTO", QStringLiteral("x"), db::FieldType::String);
  // Exists only for user 5, so the look-up, which reads user 0, must not find it.
  Par("P_USU", 5, "T", "TEXTO", QStringLiteral("só do usuário"), db::FieldType::String);
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_INT')")), QStringLiteral("I:42"));
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_LOG')")), QStringLiteral("T:S"));
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_TXT')")), QStringLiteral("T:O'BRIEN"));
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_DEC')")), QStringLiteral("N:1.25"));
  // The date comes back as formatted text, not as a day number.
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_DAT')")), QStringLiteral("T:29/02/2024"));
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_XXX')")), QStringLiteral("E:Erro na Expressão!"));
  // No general row: the empty text. A quote in the key is only a value.
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('P_USU')")), QStringLiteral("T:"));
  // The doubled quotes are the expression's escape, so the key searched for is X' OR '1'='1, which
  // matches no row.
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR('X'' OR ''1''=''1')")), QStringLiteral("T:"));
  EXPECT_EQ(MostraRel(Av("BuscaTSIPAR(1)")), QStringLiteral("E:Erro na Expressão!"));
}

TEST_P(FuncoesRelatorioDb, PdesSoComNomesDoCatalogoEValoresLigados) {
  Par("PD1", 0, "T", "TEXTO", QStringLiteral("um"), db::FieldType::String);
  // Same key as the row above under another user, so only the AND CODUSU part of the condition
  // tells them apart.
  Par("PD1", 3, "T", "TEXTO", QStringLiteral("três"), db::FieldType::String);
  Par("PD2", 0, "F", "NUMDEC", 2.5, db::FieldType::Float);
  // Adding 0.5 puts the time at noon; the result expected below shows the date alone.
  Par("PD3", 0, "D", "DATA", os::ToQDateTime(os::EncodeDate(2024, 1, 31) + 0.5), db::FieldType::DateTime);
  struct {
    const char* expressao;
    const char* esperado;
  } const casos[] = {
      {"Pdes('TEXTO', 'TSIPAR', 'CHAVE = ''PD1'' AND CODUSU = 3')", "T:três"},
      {"Pdes('texto', 'tsipar', 'chave = ''PD1'' and codusu = 0')", "T:um"},
      {"Pdes('NUMDEC', 'TSIPAR', 'CHAVE = ''PD2''')", "T:2,5"},
      {"Pdes('DATA', 'TSIPAR', 'CHAVE = ''PD3''')", "T:31/01/2024"},
      {"Pdes('TEXTO', 'TSIPAR', 'CHAVE = ''NADA''')", "T:"},
      // Anything outside "COLUMN = value [AND ...]" or the catalogue is refused.
      {"Pdes('TEXTO', 'TSIPAR', 'CHAVE = ''PD1'' OR 1 = 1')", "E:Erro na Expressão!"},
      {"Pdes('TEXTO', 'TSIPAR', 'CHAVE IN (SELECT CHAVE FROM TSIPAR)')", "E:Erro na Expressão!"},
      {"Pdes('TEXTO', 'TSIPAR', 'CHAVE = ''PD1'' AND')", "E:Erro na Expressão!"},
      {"Pdes('TEXTO', 'TSIPAR; DROP TABLE TSIPAR', '')", "E:Erro na Expressão!"},
      {"Pdes('(SELECT 1)', 'TSIPAR', '')", "E:Erro na Expressão!"},
      {"Pdes('TEXTO', 'TSIPAR', 'NAOEXISTE = 1')", "E:Erro na Expressão!"},
      {"Pdes('TEXTO', 'TSIPAR')", "E:Erro na Expressão!"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(MostraRel(Av(c.expressao)), QString::fromUtf8(c.esperado)) << c.expressao;
  // The four rows are PD1 twice, PD2 and PD3. Finding them all proves that none of the refused
  // expressions, the DROP TABLE one included, changed the table.
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE LIKE 'PD%'")).toInt(), 4);
}

TEST_P(FuncoesRelatorioDb, VariaveisGuardadasNaLinhaGeral) {
  // A name without a line: the default, kept in memory too.
  EXPECT_EQ(MostraRel(Av("BDGETVAR('VARS_T', 'cont_bd', 0)")), QStringLiteral("N:0"));
  // Reads the default back from memory under the upper-case name, which shows that BDGETVAR also
  // defined the variable.
  EXPECT_EQ(MostraRel(Av("MemGetVar('CONT_BD')")), QStringLiteral("N:0"));
  // Changes memory only: 0 + 2.5 = 2.5. Nothing reaches the database until BDSETVAR, which takes
  // the value from memory and so has no value argument.
  Av("MemIncVar('cont_bd', 2.5)");
  EXPECT_EQ(MostraRel(Av("BDSETVAR('VARS_T', 'cont_bd')")), QStringLiteral("N:2.5"));
  // The general row (user 0) holds it, whoever is logged.
  QStringList lista;
  dm->CarregarConfiguracao(0, QStringLiteral("VARS_T"), lista);
  // Each variable is one NAME=value line, with the name in upper case and a decimal comma. On
  // failure the whole list is printed.
  EXPECT_TRUE(lista.contains(QStringLiteral("CONT_BD=2,5"))) << lista.join(QLatin1Char('|')).toStdString();
  Av("MemSetVar('cont_bd', 'outro')");
  // The stored line wins over both the default 0 and the 'outro' now in memory, and the next check
  // shows that it has replaced the memory value.
  EXPECT_EQ(MostraRel(Av("BDGETVAR('VARS_T', 'cont_bd', 0)")), QStringLiteral("N:2.5"));
  EXPECT_EQ(MostraRel(Av("MemGetVar('cont_bd')")), QStringLiteral("N:2.5"));
  // Writing needs the memory variable.
  EXPECT_EQ(Av("BDSETVAR('VARS_T', 'nao_existe_bd')").tipo, TipoResultado::Erro);
  // The default is required even when the line is already stored.
  EXPECT_EQ(Av("BDGETVAR('VARS_T', 'cont_bd')").tipo, TipoResultado::Erro);
}

TEST_P(FuncoesRelatorioDb, ModuloDaUmUsuarioAosLayoutsETrocaCampoPorMemo) {
  // Set before the expressions run, because CodigoUsuarioLogado and NomeUsuarioLogado take their
  // values from this module. The code is an integer here but reaches the layout as text.
  dm->CodUsuLogado = 12;
  dm->NomeUsuLogado = QStringLiteral("ANA");
  TdmTqrEval modulo;
  // While it is alive, the global accessor returns this local instance and not one of its own.
  EXPECT_EQ(&dmTqrEval(), &modulo);
  EXPECT_EQ(MostraRel(Av("CodigoUsuarioLogado")), QStringLiteral("T:12"));
  EXPECT_EQ(MostraRel(Av("NomeUsuarioLogado + '!'")), QStringLiteral("T:ANA!"));
  EXPECT_TRUE(DmTCBExiste());  // the accounting module comes with it

  db::Query q(nullptr, &dm->dba);
  q.SQL << QStringLiteral("SELECT CHAVE, DESCRICAO FROM TSIPAR");
  db::Field& campo = q.AddField(QStringLiteral("DESCRICAO"), db::FieldType::String, 50);
  campo.DisplayLabel = QStringLiteral("Expressão");
  q.AddField(QStringLiteral("CHAVE"), db::FieldType::String, 15);
  TrocaCampoPorMemo(q, campo);  // USAREXPLONGA off: nothing changes
  EXPECT_EQ(campo.DataType(), db::FieldType::String);
  // Inserted after the first call, so the same field is tried with the parameter absent and then
  // switched on.
  Par("USAREXPLONGA", 0, "L", "LOGICO", QStringLiteral("S"), db::FieldType::String);
  q.Open();
  // Called with the query open. The checks below still read through campo, so the reference must
  // stay valid across the change of type, the label must be carried over and the query must be
  // active afterwards.
  TrocaCampoPorMemo(q, campo);
  EXPECT_EQ(campo.DataType(), db::FieldType::Memo);
  EXPECT_EQ(campo.DisplayLabel, QStringLiteral("Expressão"));
  EXPECT_TRUE(q.Active());
}

// TEST_P bodies run only once their suite is instantiated with parameters; this does it for the
// database cases above.
DV_DB_TEST_SUITE(FuncoesRelatorioDb);

}  // namespace
