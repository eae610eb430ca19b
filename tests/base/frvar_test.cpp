/*
 * Drives the dialog that asks for the variables of a report and puts the answers into filter lines
 * or SQL text. A scripted subclass replaces the question, so a test sets the answers and the
 * closing result, calls a substitution method and then compares the rewritten lines. Closing with
 * OK converts strictly, ignoring the missing answers substitutes placeholders, and cancelling
 * leaves the text as it was. Row types come from the marker's prefix, a dataset's fields or a
 * dictionary query. Other tests use the real widgets, for typing, focus and buttons.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "base/componentes/CalendarioEdit.h"
#include "base/frmFiltros.h"
#include "base/report/funcoesRelatorio.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/DateTime.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/Fotos.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"

namespace {

QString U8v(const char* s) { return QString::fromUtf8(s); }

// The variables dialog answering from a script instead of a person; it
// keeps what it offered before the answers were typed.
class FRVarRoteiro : public TfrmFRVar {
 public:
  using TfrmFRVar::TfrmFRVar;
  QStringList respostas;
  int resultado = ui::mrOk;
  int perguntas = 0;
  QStringList oferecidos;  // caption=answer shown, per row

 protected:
  // Stands in for showing the dialog. The offered texts are copied first, because typing the
  // answers would overwrite the remembered ones that some tests look for. When respostas is
  // shorter than Entradas, the remaining rows keep what was offered, and extra answers are
  // ignored.
  int Pergunta() override {
    ++perguntas;
    oferecidos.clear();
    for (int i = 0; i < Entradas.size(); ++i)
      oferecidos << grid->item(i, 0)->text() + QLatin1Char('=') + Entradas[i]->text();
    for (int i = 0; i < Entradas.size() && i < respostas.size(); ++i) Entradas[i]->setText(respostas[i]);
    return resultado;
  }
};

// One row of the table below: lines as typed, answers by row, the way the dialog closes, and
// either the resulting lines or the start of the error message. When erro is set, esperado is not
// compared.
struct CasoVar {
  const char* nome;
  QStringList digitado;
  QStringList respostas;
  int resultado;           // ui::mrOk strict, ui::mrIgnore lenient
  QStringList esperado;    // filter lines; empty when an error is expected
  const char* erro;        // message (start) of the error, or nullptr
};

// Without a field list or dictionary a "?" is a text row.
TEST(FRVarSubstituicao, TabelaDeRespostasPorTipoEModo) {
  // The prefix in brackets decides how an answer is written: NUM unquoted with a point, so "3,5"
  // becomes 3.5, DAT between # signs, INT and plain text in quotes. In lenient mode an answer that
  // is empty or does not convert becomes a placeholder: -0.010101 for numbers, 01/01/1800 for
  // dates, '>:-:<' for text. "?:" and a bracket without its closing one are not markers, so they
  // take no answer: in the "a?:b" case the single answer "c" goes to the second line.
  const std::vector<CasoVar> casos = {
      {"texto contendo", {"( :Nome: Like '%?%')"}, {"O'B"}, ui::mrOk, {"( :Nome: Like '%O'B%')"}, nullptr},
      {"texto comecando", {"( :Nome: Like '?%') .E.", "( :Cod: = 1)"}, {"Ab"}, ui::mrOk,
       {"( :Nome: Like 'Ab%') .E.", "( :Cod: = 1)"}, nullptr},
      {"texto entre aspas ja escritas", {"( :Nome: = '?')"}, {"x"}, ui::mrOk, {"( :Nome: = 'x')"}, nullptr},
      {"texto vazio estrito", {"( :Nome: = ?)"}, {""}, ui::mrOk, {"( :Nome: = '')"}, nullptr},
      {"texto vazio brando", {"( :Nome: = ?)"}, {" "}, ui::mrIgnore, {"( :Nome: = '>:-:<')"}, nullptr},
      {"contendo vazio", {"( :Nome: Like '%?%')"}, {""}, ui::mrOk, {"( :Nome: Like '%')"}, nullptr},
      {"?: nao e variavel", {"( :Nome: = 'a?:b') .OU.", "( :Nome: = ?)"}, {"c"}, ui::mrOk,
       {"( :Nome: = 'a?:b') .OU.", "( :Nome: = 'c')"}, nullptr},
      {"colchete inteiro entre aspas", {"( :Cod: = [INTCodigo]) .E.", "( :Cod2: <> [intcodigo])"}, {"12"}, ui::mrOk,
       {"( :Cod: = '12') .E.", "( :Cod2: <> [intcodigo])"}, nullptr},
      {"colchete numero sem aspas e virgula", {"( :Valor: >= [NUMValor])"}, {"3,5"}, ui::mrOk, {"( :Valor: >= 3.5)"},
       nullptr},
      {"colchete numero vazio brando", {"( :Valor: >= [NUMValor])"}, {""}, ui::mrIgnore, {"( :Valor: >= -0.010101)"},
       nullptr},
      {"colchete data e texto contendo", {"( :Data: >= [DATInicio]) .E.", "( :Nome: Like '%[Nome]%')"},
       {"01/02/2024", "Zé"}, ui::mrOk, {"( :Data: >= #01/02/2024#) .E.", "( :Nome: Like '%Zé%')"}, nullptr},
      {"colchete data invalida branda", {"( :Data: >= [DATInicio])"}, {"31/02/2024"}, ui::mrIgnore,
       {"( :Data: >= #01/01/1800#)"}, nullptr},
      {"colchete data invalida estrita", {"( :Data: >= [DATInicio])"}, {"31/02/2024"}, ui::mrOk, {}, "'31/02/2024'"},
      {"colchete sem fecho fica", {"( :Nome: = '[abc')"}, {}, ui::mrOk, {"( :Nome: = '[abc')"}, nullptr},
      {"duas variaveis na linha", {"( :A: = ?) .OU. ( :B: = ?)"}, {}, ui::mrOk, {},
       "Só pode ter uma variavel por linha!\r( :A: = ?) .OU. ( :B: = ?)"},
      {"sem campo", {"( Nome = ?)"}, {}, ui::mrOk, {}, "Filtros mal formados!\r( Nome = ?\rNão foi informado um campo!"},
  };
  for (const CasoVar& c : casos) {
    FRVarRoteiro v;
    v.respostas = c.respostas;
    v.resultado = c.resultado;
    QStringList filtros, digitado = c.digitado;
    // The call rewrites the list it is given, so it gets a copy of the case's lines. MensagemDe
    // yields an empty string when nothing is thrown; when something is, the inner EXPECT_TRUE is
    // not reached.
    const QString erro = dvtest::MensagemDe([&] { EXPECT_TRUE(v.SubstituiVariaveisFiltro(nullptr, filtros, digitado)); });
    if (c.erro) {
      EXPECT_TRUE(erro.startsWith(U8v(c.erro))) << c.nome << ": " << erro.toStdString();
      continue;
    }
    EXPECT_EQ(erro, QString()) << c.nome;
    EXPECT_EQ(filtros, c.esperado) << c.nome;
  }
}

// Numbers and dates that do not convert: the conversion error when strict,
// the placeholders when lenient. The process decimal separator stays.
TEST(FRVarSubstituicao, NumerosEDatasComFiltroDeCampos) {
  db::MemoryTable t;
  // The field types decide the row types when a field list is given: Float gives NUM, SmallInt
  // SMA, Date DAT and String TXT.
  t.FieldDefs = {{QStringLiteral("VALOR"), db::FieldType::Float, 0, false},
                 {QStringLiteral("QTD"), db::FieldType::SmallInt, 0, false},
                 {QStringLiteral("DATA"), db::FieldType::Date, 0, false},
                 {QStringLiteral("NOME"), db::FieldType::String, 20, false}};
  t.Open();
  // Each entry has the name used in filters, then the dataset field between "@" and "#". Padding
  // before "@" and text after "#" do not matter, and ":QTD:" matches "Qtd" regardless of case.
  const QStringList campos = {QStringLiteral("Valor     @VALOR#"), QStringLiteral("Qtd @QTD#"),
                              QStringLiteral("Data   @DATA#x"), QStringLiteral("Nome @NOME#")};
  const QStringList digitado = {QStringLiteral("( :Valor: > ?) .E."), QStringLiteral("( :QTD: = ?) .E."),
                                QStringLiteral("( :Data: >= ?) .E."), QStringLiteral("( :Nome: = ?)")};
  FRVarRoteiro v;
  v.respostas = QStringList{QStringLiteral("1,25"), QStringLiteral("7"), QStringLiteral("05/06/2020"), QString()};
  QStringList filtros, d = digitado;
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(&t, filtros, d, &campos));
  EXPECT_EQ(v.Tipos, (QStringList{"NUM", "SMA", "DAT", "TXT"}));
  EXPECT_EQ(v.Nomes.first(), QStringLiteral(":Valor: >"));
  EXPECT_EQ(filtros, (QStringList{"( :Valor: > 1.25) .E.", "( :QTD: = 7) .E.", "( :Data: >= #05/06/2020#) .E.",
                                  "( :Nome: = '')"}));
  EXPECT_EQ(t.property("Tag").toInt(), 0);
  // The filter needs "1.25" although the user types "1,25"; the process-wide separator must still
  // be a comma afterwards, or other code would read numbers differently.
  EXPECT_EQ(os::Regional().DecimalSeparator, QLatin1Char(','));

  // An empty answer and "abc" both end as the numeric placeholder in lenient mode. The same
  // answers are kept for the strict call below, where they raise EConvertError instead.
  v.respostas = QStringList{QString(), QStringLiteral("abc"), QString(), QString()};
  v.resultado = ui::mrIgnore;
  d = digitado;
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(&t, filtros, d, &campos));
  EXPECT_EQ(filtros, (QStringList{"( :Valor: > -0.010101) .E.", "( :QTD: = -0.010101) .E.",
                                  "( :Data: >= #01/01/1800#) .E.", "( :Nome: = '>:-:<')"}));
  v.resultado = ui::mrOk;
  d = digitado;
  EXPECT_THROW(v.SubstituiVariaveisFiltro(&t, filtros, d, &campos), EConvertError);

  // Cancel: false, the dataset's tag 1, nothing substituted.
  v.resultado = ui::mrCancel;
  // The list has to be restored before every call, since a successful one leaves substituted lines
  // without any "?" in it.
  d = digitado;
  EXPECT_FALSE(v.SubstituiVariaveisFiltro(&t, filtros, d, &campos));
  EXPECT_EQ(t.property("Tag").toInt(), 1);
  EXPECT_EQ(filtros, digitado);

  d = QStringList{QStringLiteral("( :Outro: = ?)")};
  EXPECT_EQ(dvtest::MensagemDe([&] { v.SubstituiVariaveisFiltro(&t, filtros, d, &campos); }),
            U8v("Impossível encontrar o campo Outro\rVerifique seus filtros."));
}

TEST(FRVarSubstituicao, SemVariavelNaoPerguntaERespostasLembradas) {
  FRVarRoteiro v;
  // With no marker the dialog is skipped, but the lines are still tidied: outer blanks are trimmed
  // and the empty line is dropped, in both lists.
  QStringList filtros, d = {QStringLiteral("  ( :A: = 1) .E. "), QString(), QStringLiteral("( :B: = 2)")};
  EXPECT_TRUE(v.SubstituiVariaveisFiltro(nullptr, filtros, d));
  EXPECT_EQ(v.perguntas, 0);
  EXPECT_EQ(filtros, (QStringList{QStringLiteral("( :A: = 1) .E."), QStringLiteral("( :B: = 2)")}));
  EXPECT_EQ(d, filtros);

  d = QStringList{QStringLiteral("( :Nome: = ?) .E."), QStringLiteral("( :Cod: = [INTCodigo])")};
  v.respostas = QStringList{QStringLiteral("Ana"), QStringLiteral("9")};
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(nullptr, filtros, d));
  // The first text reads ":Nome: ==" because the caption ":Nome: =" already ends in the operator,
  // the recorder adds its own "=", and the answer is still empty.
  EXPECT_EQ(v.oferecidos, (QStringList{QStringLiteral(":Nome: =="), QStringLiteral("[INTCodigo]=")}));
  // Answers are numbered from zero, so 1 is the second row. An index outside the rows gives an
  // empty string rather than an error.
  EXPECT_EQ(v.ValorVariavel(1), QStringLiteral("9"));
  EXPECT_EQ(v.ValorVariavel(2), QString());
  EXPECT_EQ(v.ValorVariavel(-1), QString());
  // The report function "Variavel" reads the answers of the current dialog.
  RegistraFuncoesRelatorio();
  SetaFRVarAtual(&v);
  EXPECT_EQ(expr::Avaliador().Avalia(QStringLiteral("Variavel(1)")).texto, QStringLiteral("9"));
  // The report function uses whichever dialog was set last; clearing it before v is destroyed
  // keeps a pointer to a dead object from staying behind. Without a dialog the function returns an
  // empty text.
  SetaFRVarAtual(nullptr);
  EXPECT_EQ(expr::Avaliador().Avalia(QStringLiteral("Variavel(1)")).texto, QString());
  // The same report again offers the first answers (names compared without
  // regard to case).
  d = QStringList{QStringLiteral("( :Nome: = ?) .E."), QStringLiteral("( :Cod: = [intCODIGO])")};
  // With no scripted answers the rows keep what the dialog offers, so the filters below can only
  // come from the remembered "Ana" and "9".
  v.respostas.clear();
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(nullptr, filtros, d));
  EXPECT_EQ(v.oferecidos, (QStringList{QStringLiteral(":Nome: ==Ana"), QStringLiteral("[intCODIGO]=9")}));
  EXPECT_EQ(filtros, (QStringList{QStringLiteral("( :Nome: = 'Ana') .E."), QStringLiteral("( :Cod: = '9')")}));
}

// One marker per line, in the order of the list: a line whose marker is not
// the next one in the list is an error.
TEST(FRVarSubstituicao, DinamicaForaDeOrdemRecusada) {
  FRVarRoteiro v;
  // After replacing ?DInicio? the search moves on to the next line for ?SNome?. It meets ?XNome?
  // there, so the error names SNome, the marker that was expected.
  QStringList sql = {QStringLiteral("SELECT ?DInicio? AS INICIO, ?SNome? AS NOME,"),
                     QStringLiteral("  ?XNome? AS BRUTO"), QStringLiteral("FROM TSIPAR")};
  v.respostas = QStringList{QStringLiteral("02/03/2021"), QStringLiteral("a"), QStringLiteral("b")};
  EXPECT_EQ(dvtest::MensagemDe([&] { v.SubstituiVariaveisDinamicas(sql, {"DInicio", "SNome", "XNome"}); }),
            U8v("Erro na substituição de variáveis\rSNome"));
  // The lines are changed as the search goes, so after the error the first one already holds
  // :DIN1. A caller cannot take the list as untouched when this throws.
  EXPECT_EQ(sql[0], QStringLiteral("SELECT :DIN1 AS INICIO, ?SNome? AS NOME,"));
}

TEST(FRVarSubstituicao, DinamicasUmaPorLinhaECancelamento) {
  FRVarRoteiro v;
  QStringList sql = {QStringLiteral("SELECT ?DInicio? AS INICIO,"), QStringLiteral("  ?SNome? AS NOME,"),
                     QStringLiteral("  ?XNome? AS BRUTO"), QStringLiteral("FROM TSIPAR")};
  const QStringList antes = sql;
  // Answers with a quote or a semicolon show that the text is not pasted into the SQL: the lines
  // get only :DIN1 to :DIN3, numbered in list order, and the values go to ParametrosDinamicos as
  // typed.
  v.respostas = QStringList{QStringLiteral("02/03/2021"), QStringLiteral("O'BRIEN"), QStringLiteral("1; DROP")};
  v.resultado = ui::mrCancel;
  v.SubstituiVariaveisDinamicas(sql, {"DInicio", "SNome", "XNome"});
  EXPECT_EQ(sql, antes);
  v.resultado = ui::mrOk;
  v.SubstituiVariaveisDinamicas(sql, {"DInicio", "SNome", "XNome"});
  EXPECT_EQ(sql, (QStringList{"SELECT :DIN1 AS INICIO,", "  :DIN2 AS NOME,", "  :DIN3 AS BRUTO", "FROM TSIPAR"}));
  ASSERT_EQ(v.ParametrosDinamicos.size(), 3);
  EXPECT_EQ(v.ParametrosDinamicos[0].second.type, db::FieldType::DateTime);
  // The typed date is read day first: 02/03/2021 is 2 March, not 3 February.
  EXPECT_EQ(v.ParametrosDinamicos[0].second.value.toDateTime().date(), QDate(2021, 3, 2));
  EXPECT_EQ(v.ParametrosDinamicos[1].second.value.toString(), QStringLiteral("O'BRIEN"));
  EXPECT_EQ(v.ParametrosDinamicos[2].second.value.toString(), QStringLiteral("1; DROP"));
  EXPECT_EQ(v.ParametrosDinamicos[2].second.type, db::FieldType::String);
  v.respostas = QStringList{QStringLiteral("ontem")};
  QStringList outra = {QStringLiteral("SELECT ?DInicio? AS INICIO"), QStringLiteral("FROM TSIPAR")};
  EXPECT_THROW(v.SubstituiVariaveisDinamicas(outra, {"DInicio"}), EConvertError);
}

class FRVarDicionario : public DmTSITest {};

// The kind of a "?" from the family's dictionary (TSIRHI Tipo).
TEST_P(FRVarDicionario, TipoDaLetraDoDicionario) {
  int cod = 0;
  // Each entry is a field name and its type letter. "$" and "F" give NUM, "D" DAT, "I" INT, "N"
  // SMA, "T" DTH and "S" TXT; the empty letter is stored as null and also falls back to TXT.
  for (const char* p : {"Valor|$", "Fator|F", "Data|D", "Codigo|I", "Numero|N", "Hora|T", "Nome|S", "Vazio|"}) {
    const QStringList c = U8v(p).split(QLatin1Char('|'));
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIRHI (CODUNI, PROGRAMA, DESCRICAO, TIPO) VALUES (:U, 'FAMTESTE', :D, :T)"),
                    {{QStringLiteral("U"), {++cod}}, {QStringLiteral("D"), {c[0]}},
                     {QStringLiteral("T"), {c[1].isEmpty() ? QVariant() : QVariant(c[1])}}});
  }
  db::Query dic(nullptr, &dm->dba);
  // The dialog supplies Descricao, the name between the colons of the filter line, and reads the
  // letter from the column Tipo, so the alias and the parameter name are part of the contract.
  dic.SQL << QStringLiteral("SELECT TIPO AS Tipo FROM TSIRHI WHERE PROGRAMA = 'FAMTESTE' AND DESCRICAO = :Descricao");
  FRVarRoteiro v;
  // Cancelling is enough here, because the row types are settled before the question is asked and
  // remain readable afterwards.
  v.resultado = ui::mrCancel;
  QStringList f, d;
  for (const char* r : {"Valor", "Fator", "Data", "Codigo", "Numero", "Hora", "Nome", "Vazio"})
    d << QStringLiteral("( :%1: = ?) .E.").arg(QLatin1String(r));
  EXPECT_FALSE(v.SubstituiVariaveisFiltro(nullptr, f, d, nullptr, &dic));
  EXPECT_EQ(v.Tipos, (QStringList{"NUM", "NUM", "DAT", "INT", "SMA", "DTH", "TXT", "TXT"}));
  EXPECT_EQ(dvtest::MensagemDe([&] {
              d = QStringList{QStringLiteral("( :Outro: = ?)")};
              v.SubstituiVariaveisFiltro(nullptr, f, d, nullptr, &dic);
            }),
            U8v("Não encontramos o campo \"Outro\" na tabela TSIRHI"));
}

// A TEST_P body runs only for an instantiated suite, which is why the dictionary tests need this
// line besides the fixture class.
DV_DB_TEST_SUITE(FRVarDicionario);

TEST(FRVarTela, BotoesECaptura) {
  FRVarRoteiro v;
  EXPECT_EQ(v.windowTitle(), U8v("Variáveis"));
  EXPECT_EQ(v.HelpContext, 1040);
  EXPECT_EQ(v.findChild<QPushButton*>("btnDespresar")->text(), U8v("&Desprezar não informados"));
  EXPECT_EQ(v.btnDespresar->toolTip(), U8v("Somente para filtros formados com \"OU\""));
  EXPECT_EQ(v.findChild<QPushButton*>("btnOK")->text(), QStringLiteral("&Ok"));
  EXPECT_EQ(v.findChild<QTableWidget*>("grid")->columnWidth(0), 258);
  // The "?" rows come before the bracket rows, whatever the order of the lines. So the answers are
  // for Cliente, Nome and then DATInicio, although the date line is first: "12" goes to the second
  // line and "01/01/2005" to the first.
  QStringList f, d = {QStringLiteral("( :Data Neg.: >= [DATInicio]) .E."), QStringLiteral("( :Cliente: = ?) .E."),
                      QStringLiteral("( :Nome: Like '%?%')")};
  v.respostas = QStringList{QStringLiteral("12"), QStringLiteral("O'BRIEN"), QStringLiteral("01/01/2005")};
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(nullptr, f, d));
  EXPECT_EQ(f, (QStringList{"( :Data Neg.: >= #01/01/2005#) .E.", "( :Cliente: = '12') .E.",
                            "( :Nome: Like '%O'BRIEN%')"}));
  // Enter moves to the next answer.
  v.show();
  v.activateWindow();
  // Keyboard focus is only reported in an active window, so the focus check below has to wait for
  // this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  v.Entradas[0]->setFocus();
  QTest::keyClick(v.Entradas[0], Qt::Key_Return);
  EXPECT_TRUE(v.Entradas[1]->hasFocus());
  // Return would normally press a dialog's default button; it must move the focus without closing
  // the dialog.
  EXPECT_TRUE(v.isVisible());
  v.hide();
  // The dialog itself: OK closes strict, "Desprezar" lenient.
  QTimer::singleShot(0, &v, [&] { v.btnDespresar->click(); });
  EXPECT_EQ(v.exec(), ui::mrIgnore);
  QTimer::singleShot(0, &v, [&] { v.btnOK->click(); });
  EXPECT_EQ(v.exec(), ui::mrOk);
  const QString fotos = qEnvironmentVariable("DV_SCREENSHOT_DIR");
  // The picture is taken only when the environment names a folder, which is created if needed.
  if (!fotos.isEmpty()) {
    v.show();
    QDir().mkpath(fotos);
    dvtest::Foto(v, QStringLiteral("variaveis.png"));
    v.hide();
  }
}

}  // namespace

namespace {

// The rows' pictures refuse what they do not accept as it is typed; a
// date-time row is a date and time picker whose answer is what was typed
// (the date alone without a time).
TEST(FRVarTela, MascarasEEditorDeDataHora) {
  FRVarRoteiro v;
  v.AdicionaVariavel(QStringLiteral("Valor"), QStringLiteral("NUM"));
  v.AdicionaVariavel(QStringLiteral("Código"), QStringLiteral("INT"));
  v.AdicionaVariavel(QStringLiteral("Número"), QStringLiteral("SMA"));
  v.AdicionaVariavel(QStringLiteral("Quando"), QStringLiteral("DTH"));
  v.AdicionaVariavel(QStringLiteral("Dia"), QStringLiteral("DAT"));
  v.AdicionaVariavel(QStringLiteral("Nome"), QStringLiteral("TXT"));
  // NUM takes ten digits and two decimals, so "12.345" stops at "12.34"; INT takes nine digits and
  // SMA five. A refused key is skipped and typing goes on, which turns "1,5" into "15" in an INT
  // row. A minus is kept only at the start, and the TXT row takes its input unchanged.
  const struct {
    int linha;
    const char* digitado;
    const char* fica;
  } casos[] = {
      {0, "-12,5", "-12,5"},   {0, "12.345", "12.34"},    {0, "1a2", "12"},       {0, "12345678901", "1234567890"},
      {0, "--1", "-1"},        {1, "-123x", "-123"},      {1, "1234567890", "123456789"},
      {1, "1,5", "15"},        {2, "123456", "12345"},    {2, "1-2", "12"},       {5, "a1,-", "a1,-"},
  };
  for (const auto& c : casos) {
    QLineEdit* e = v.Entradas[c.linha];
    e->clear();
    // The keys are sent one at a time, because refusal happens while typing and setting the whole
    // text at once would not exercise it.
    QTest::keyClicks(e, QString::fromUtf8(c.digitado));
    EXPECT_EQ(e->text(), QString::fromUtf8(c.fica)) << c.linha << " " << c.digitado;
  }

  auto* quando = qobject_cast<TDataHoraEdit*>(v.Entradas[3]);
  ASSERT_NE(quando, nullptr);
  quando->clear();
  EXPECT_EQ(v.ValorVariavel(3), QString());
  // Only digits are typed and the editor supplies the separators: eight digits answer with the
  // date alone, fourteen with date and time.
  QTest::keyClicks(quando, QStringLiteral("10012024"));
  EXPECT_EQ(v.ValorVariavel(3), QStringLiteral("10/01/2024"));
  quando->clear();
  QTest::keyClicks(quando, QStringLiteral("10012024083000"));
  EXPECT_EQ(v.ValorVariavel(3), QStringLiteral("10/01/2024 08:30:00"));
  // A day chosen in the picker keeps the time typed.
  quando->AbreCalendario();
  // The chosen day replaces 10 January, while 08:30:00, typed earlier, must survive the
  // confirmation in the calendar.
  quando->Calendario()->SetValue(os::EncodeDate(2024, 2, 3));
  quando->Calendario()->BOK01Click();
  EXPECT_EQ(v.ValorVariavel(3), QStringLiteral("03/02/2024 08:30:00"));
  v.show();
  dvtest::Foto(v, "variaveis.png");
}

// What the date-time row's picker gives goes into the filter.
TEST(FRVarSubstituicao, DataHoraDoEditor) {
  FRVarRoteiro v;
  v.respostas = QStringList{QStringLiteral("10/01/2024 08:30:00"), QStringLiteral("11/01/2024")};
  // The second answer has no time, so its line gets #11/01/2024# without a midnight added.
  QStringList f, d = {QStringLiteral("( :Data: >= [DTHInicio]) .E."), QStringLiteral("( :Data: <= [DTHFim])")};
  ASSERT_TRUE(v.SubstituiVariaveisFiltro(nullptr, f, d));
  EXPECT_TRUE(qobject_cast<TDataHoraEdit*>(v.Entradas[0]));
  EXPECT_EQ(f, (QStringList{QStringLiteral("( :Data: >= #10/01/2024 08:30:00#) .E."),
                            QStringLiteral("( :Data: <= #11/01/2024#)")}));
  // The next run offers the answers again.
  d = QStringList{QStringLiteral("( :Data: >= [DTHInicio])")};
  // Only the offered text matters in this run, so cancelling avoids another substitution; the same
  // marker name brings back its earlier answer, time included.
  v.resultado = ui::mrCancel;
  v.SubstituiVariaveisFiltro(nullptr, f, d);
  EXPECT_EQ(v.oferecidos, QStringList{QStringLiteral("[DTHInicio]=10/01/2024 08:30:00")});
}

}  // namespace
