// Lists of codes kept in parameters: only integers, joined by commas, and
// the messages that name a badly configured key.
#include <gtest/gtest.h>

#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

using db::FieldType;

QString U(const char* s) { return QString::fromUtf8(s); }

// Fixture for settings in TSIPAR: each test writes the keys it needs for user 0 and compares the
// list that dm returns, or the message of the exception it throws.
class ListasParametros : public DmTSITest {
 protected:
  // A setting with these values (a row the data model seeds is replaced).
  void Parametro(const char* chave, const QVariant& inteiro, const QString& texto = QString()) {
    // Removing the row first leaves exactly one per key for user 0, so the helper also works on a
    // key that already exists and may be called twice.
    Db().ExecSQL(QStringLiteral("DELETE FROM TSIPAR WHERE CHAVE = :K AND CODUSU = 0"),
                 {{QStringLiteral("K"), {QString::fromLatin1(chave), FieldType::String}}});
    // A null texto, which is the default, is bound as a database null, so a setting can hold a
    // number and no text at all.
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO, TEXTO) VALUES (:K, 0, 'T', :I, :T)"),
                 {{QStringLiteral("K"), {QString::fromLatin1(chave), FieldType::String}},
                  {QStringLiteral("I"), {inteiro, FieldType::Integer}},
                  {QStringLiteral("T"), {texto.isNull() ? QVariant() : QVariant(texto), FieldType::String}}});
  }
  // The version is an argument, so one operation code can have several rows, as 40 does in
  // TOPsDeTrocaPeloTipoDeMovimento.
  void Top(int cod, const char* tipMov, const QDateTime& versao) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (:C, :D, :T)"),
                 {{QStringLiteral("C"), {cod, FieldType::Integer}},
                  {QStringLiteral("D"), {versao, FieldType::DateTime}},
                  {QStringLiteral("T"), {QString::fromLatin1(tipMov), FieldType::String}}});
  }
  void Nota(int nuNota, int top) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER) VALUES (:N, 1, :T, :D)"),
                 {{QStringLiteral("N"), {nuNota, FieldType::Integer}},
                  {QStringLiteral("T"), {top, FieldType::Integer}},
                  {QStringLiteral("D"), {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), FieldType::DateTime}}});
  }
};

TEST_P(ListasParametros, ListaCodigosParametro) {
  // One code per line: "5\r\n12\r\n" gives "5,12", and the final line break adds no empty code.
  Parametro("TOPSBONUS", 0, QStringLiteral("5\r\n12\r\n"));
  Parametro("TOPSRUINS", 0, QStringLiteral("5\r\nA"));
  Parametro("TOPSVAZIO", 0, QStringLiteral("\r\n  \r\n"));
  Parametro("TOPSINJECAO", 0, QStringLiteral("5\r\n1) OR (1=1"));
  Parametro("TOPSMISTO", 0, QStringLiteral("5\nA\n 7 \n"));
  EXPECT_EQ(dm->ListaCodigosParametro(QStringLiteral("TOPSBONUS")), QStringLiteral("5,12"));
  // One bad line refuses the whole list; the good code 5 is not returned on its own.
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametro(QStringLiteral("TOPSRUINS")); }),
            U("Parâmetro TOPSRUINS tem valores inválidos."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametro(QStringLiteral("TOPSINJECAO")); }),
            U("Parâmetro TOPSINJECAO tem valores inválidos."));
  // A text of nothing but blanks and line breaks gets the same message as a key that does not
  // exist.
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametro(QStringLiteral("TOPSVAZIO")); }),
            U("Parâmetro TOPSVAZIO não foi configurado."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametro(QStringLiteral("NAOEXISTE")); }),
            U("Parâmetro NAOEXISTE não foi configurado."));
  // The optional form: the key in upper case; messages only when required.
  EXPECT_EQ(dm->ListaCodigosParametroOpc(QStringLiteral("topsmisto"), false), QStringLiteral("5,7"));
  EXPECT_EQ(dm->ListaCodigosParametroOpc(QStringLiteral("naoexiste"), false), QString());
  // The text that gave "5,7" a moment ago is now refused: when the list is required, "A" is an
  // error instead of being left out.
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametroOpc(QStringLiteral("topsmisto"), true); }),
            U("Parâmetro TOPSMISTO tem valores inválidos."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaCodigosParametroOpc(QStringLiteral("naoexiste"), true); }),
            U("Parâmetro NAOEXISTE não foi configurado."));
}

TEST_P(ListasParametros, ParamCodigosSoComInteiros) {
  // The number comes first and the text after it: 3 with "7,9" gives "3,7,9". With no text the
  // number stands alone. The text is separated by commas here, not by lines as in
  // ListaCodigosParametro.
  Parametro("EMPSEXCL", 3, QStringLiteral("7,9"));
  Parametro("EMPSUMA", 4);
  Parametro("EMPSRUIM", 3, QStringLiteral("7,9) OR (1=1"));
  EXPECT_EQ(dm->ParamCodigos(QStringLiteral("EMPSEXCL")), QStringLiteral("3,7,9"));
  EXPECT_EQ(dm->ParamCodigos(QStringLiteral("EMPSUMA")), QStringLiteral("4"));
  EXPECT_EQ(MensagemDe([&] { dm->ParamCodigos(QStringLiteral("EMPSRUIM")); }), U("Parâmetro EMPSRUIM tem valores inválidos."));
}

TEST_P(ListasParametros, ListaTOPsParametro) {
  // The answer comes from three places depending on the key: the number itself (15), the operation
  // of the model note that the number points to (note 500 gives 31), or the lines of the text
  // ("4,8").
  Parametro("TOPROMANEIO", 15);
  Parametro("TOPIMPUREZAE", 0);
  Parametro("NOTAMODVENDA", 500);
  Parametro("NOTAMODZERO", 0);
  Parametro("NOTAMODSEMTOP", 501);
  Parametro("NOTAMODFALTA", 502);
  Parametro("TOPSLISTA", 0, QStringLiteral("4\r\n8"));
  Nota(500, 31);
  Nota(501, 0);
  EXPECT_EQ(dm->ListaTOPsParametro(QStringLiteral("toproMaNeio")), QStringLiteral("15"));
  EXPECT_EQ(MensagemDe([&] { dm->ListaTOPsParametro(QStringLiteral("TOPIMPUREZAE")); }),
            U("Parâmetro TOPIMPUREZAE não foi configurado."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaTOPsParametro(QStringLiteral("TOPIMPUREZAS")); }),
            U("Parâmetro TOPIMPUREZAS não foi configurado."));
  EXPECT_EQ(dm->ListaTOPsParametro(QStringLiteral("NOTAMODVENDA")), QStringLiteral("31"));
  // For a model-note key, 0 means that no note was given and has its own message. A note with
  // operation 0 (501) and a note that does not exist (502) share another one.
  EXPECT_EQ(MensagemDe([&] { dm->ListaTOPsParametro(QStringLiteral("NOTAMODZERO")); }),
            U("Parâmetro NOTAMODZERO deve ser preenchido."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaTOPsParametro(QStringLiteral("NOTAMODSEMTOP")); }),
            U("TOP não configurada na nota modelo do parâmetro NOTAMODSEMTOP."));
  EXPECT_EQ(MensagemDe([&] { dm->ListaTOPsParametro(QStringLiteral("NOTAMODFALTA")); }),
            U("TOP não configurada na nota modelo do parâmetro NOTAMODFALTA."));
  EXPECT_EQ(dm->ListaTOPsParametro(QStringLiteral("topslista")), QStringLiteral("4,8"));
}

TEST_P(ListasParametros, TOPsDeTrocaPeloTipoDeMovimento) {
  const QDateTime v1(QDate(2023, 1, 1), QTime(8, 0)), v2(QDate(2024, 1, 1), QTime(8, 0));
  Top(10, "C", v1);
  Top(20, "V", v1);
  Top(30, "D", v1);
  Top(40, "V", v1);
  Top(40, "O", v2);  // the latest version is a purchase order
  Parametro("TOPSACUMTROCA", 0, QStringLiteral(" 10 , 20,  30,40, 99, x, -5 "));
  // Operations 10 (C), 30 (D) and 40 stay; 40 counts by its latest version, "O", not by the older
  // "V". Sale 20 is dropped, and so are 99, which has no row, x and -5, without any message.
  EXPECT_EQ(dm->TOPsAcumulaTroca(true, true), QStringLiteral("10,30,40"));
  Parametro("TOPSUSATROCA", 0, QStringLiteral("10,20"));
  // The opposite choice of movement: of 10 and 20 only the sale remains.
  EXPECT_EQ(dm->TOPsUsaTroca(true, true), QStringLiteral("20"));
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET TEXTO = '' WHERE CHAVE = 'TOPSUSATROCA'"));
  // With the first argument true, the second picks how the complaint is made: false shows a
  // message and returns an empty list, true throws.
  EXPECT_EQ(dm->TOPsUsaTroca(true, false), QString());
  // ASSERT stops the test here if nothing was shown, so Last() is not asked for a message that is
  // not there.
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text, U("Parâmetro TOPSUSATROCA não foi configurado corretamente."));
  EXPECT_EQ(MensagemDe([&] { dm->TOPsUsaTroca(true, true); }), U("Parâmetro TOPSUSATROCA não foi configurado corretamente."));
  // Counted after the message above, so an unchanged count proves that the next call showed
  // nothing.
  const size_t mostradas = script.script.shown.size();
  EXPECT_EQ(dm->TOPsUsaTroca(false, false), QString());  // not required: silent
  EXPECT_EQ(script.script.shown.size(), mostradas);
}

DV_DB_TEST_SUITE(ListasParametros);

}  // namespace
