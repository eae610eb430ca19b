// Hierarchical codes through their masks, the divisors of the levels, codes
// typed by users, and the module's display and entry events of the central
// lookups (hierarchies, stock validation, colours).
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>

#include "base/hierarquia.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

using db::FieldType;

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(Hierarquia, FormataCodigoHierarquico) {
  // The code is one integer holding the digits of its levels side by side, and the width is the
  // number of digit places in the mask: 9.99.9999 has 1 + 2 + 4 = 7. The part after the semicolon
  // is not counted.
  struct Caso {
    qint64 codigo;
    int largura;
    const char* mascara;
    const char* esperado;
  } casos[] = {
      {0, 7, "9.99.9999;0", "0"},
      {1020003, 7, "9.99.9999;0", "1.02.0003"},
      {1020000, 7, "9.99.9999;0", "1.02"},
      {1000000, 7, "9.99.9999;0", "1"},
      {20003, 7, "9.99.9999;0", "0.02.0003"},
      {1020003, 7, "9\\.99\\.9999;0", "1.02.0003"},  // escaped separators
      {1000003, 7, "9.99.9999;0", "1.00.0000"},      // no digits below an empty level
      {1000, 4, "99.99;0", "10"},
      {12345678, 7, "9.99.9999;0", "1.23.45678"},    // a longer number stays whole
      {1020003, 7, "", "1020003"},
  };
  // The number is filled with zeros on the left to the width and then split by the mask: 20003
  // becomes 0020003 and so 0.02.0003. Empty levels at the end are dropped, which turns 1020000
  // into 1.02, and 0 alone stays "0". Without a mask the plain number is shown.
  for (const Caso& c : casos)
    EXPECT_EQ(FormataCodigoHierarquico(c.codigo, c.largura, U(c.mascara)), U(c.esperado)) << c.codigo << " " << c.mascara;
}

TEST(Hierarquia, NormalizaCodigoNiveis) {
  struct Caso {
    const char* texto;
    bool separadores;
    const char* esperado;
  } casos[] = {
      {"01. .03", true, "01.0.00"},   // the filled level below the empty one is zeroed
      {"1.02.0003", false, "1020003"},
      {" 1. 2", false, "0102"},
      {"1.  .  ", false, "10000"},
      {"  .02", true, "00.02"},       // leading blanks become zeros
      {"1.  .  ", true, "1.  .  "},
      {"1.02.  ", true, "1.02.  "},
      {" .05. 3.  ", true, "0.05.03.  "},
      {"", true, ""},
  };
  // Blanks inside a filled level become zeros. With separators kept, empty levels at the end stay
  // blank so that the user can go on typing; without them they turn into zeros, so "1.  .  " gives
  // 10000. A blank level before the first filled one does not zero what follows: " .05. 3.  "
  // keeps its 05 and 03.
  for (const Caso& c : casos)
    EXPECT_EQ(NormalizaCodigoNiveis(U(c.texto), c.separadores), U(c.esperado)) << "[" << c.texto << "]";
  EXPECT_EQ(TiraNiveisVazios(QStringLiteral("1.01.002")), QStringLiteral("1.01.002"));
  // Blank levels at the end go together with their separators, leaving no trailing dot.
  EXPECT_EQ(TiraNiveisVazios(QStringLiteral("1.01. .  ")), QStringLiteral("1.01"));
  EXPECT_EQ(TiraNiveisVazios(QString()), QString());
}

TEST(Hierarquia, MascaraDeEdicaoEDigitos) {
  // The mask's second part tells whether the text includes the separators: with 0 the input is
  // "12", with 1 it is "12/3". Unfilled places come out as spaces, even where the mask names "_"
  // as its blank character. A leading "!" puts the blanks on the left.
  EXPECT_EQ(FormataTextoMascara(QStringLiteral("99.99;0"), QStringLiteral("12")), QStringLiteral("12.  "));
  EXPECT_EQ(FormataTextoMascara(QStringLiteral("99/99;1;_"), QStringLiteral("12/3")), QStringLiteral("12/3 "));
  EXPECT_EQ(FormataTextoMascara(QStringLiteral("!999;0"), QStringLiteral("12")), QStringLiteral(" 12"));
  EXPECT_EQ(FormataTextoMascara(QStringLiteral(">aa;0"), QStringLiteral("xy")), QStringLiteral("XY"));
  // With true the result is bare digits fitted to the mask's 7 places, filled with zeros on the
  // right or cut at the end. With false the separators are inserted.
  EXPECT_EQ(AplicaMascaraCodigo(QStringLiteral("12"), QStringLiteral("9.99.9999;0"), true), QStringLiteral("1200000"));
  EXPECT_EQ(AplicaMascaraCodigo(QStringLiteral("123456789"), QStringLiteral("9.99.9999;0"), true),
            QStringLiteral("1234567"));
  EXPECT_EQ(AplicaMascaraCodigo(QStringLiteral("1020003"), QStringLiteral("9.99.9999;0"), false),
            QStringLiteral("1.02.0003"));
  // Letter places count as well: 1 + 2 + 2 = 5.
  EXPECT_EQ(ContaDigitosMascara(QStringLiteral("9.99.aa;0")), 5);
}

TEST(Hierarquia, DivisoresDosNiveis) {
  QList<qint64> d;
  CalculaDivisoresMascara(QStringLiteral("9.999.99;0"), d, 2);
  // Entry 0 is ten to the number of all digits, and each later entry is ten to the number of
  // digits below that level. For 9.999.99 these are 6, 5 and 2 digits. The last argument is the
  // deepest level index, so 2 gives three entries.
  EXPECT_EQ(d, (QList<qint64>{1000000, 100000, 100}));
  // A code cut to the ancestor of level 1 of 1.234.56: 1.000.00.
  EXPECT_EQ(123456 / d[1] * d[1], 100000);
  CalculaDivisoresMascara(QStringLiteral("9\\.999\\.999\\.99;0"), d, 3);  // 9 digit places
  EXPECT_EQ(d, (QList<qint64>{1000000000, 100000000, 100000, 100}));
  CalculaDivisoresMascara(QStringLiteral("99.99"), d, 3);  // fewer levels than entries
  EXPECT_EQ(d, (QList<qint64>{10000, 100, 1, 1}));
  CalculaDivisoresMascara(QStringLiteral("9.999.99;0"), d, 1);  // deeper levels left out
  // With depth 1 the mask is counted up to its second level, 1 + 3 = 4 digits, so these divisors
  // fit a code cut to those levels, not the full six-digit one. The list is reused from above, and
  // just the entries for the requested levels are compared.
  EXPECT_EQ(d.mid(0, 2), (QList<qint64>{10000, 1000}));
  // This mask has 2 + 3 + 3 + 2 = 10 digit places, one above the limit. The text is compared in
  // full, including its CRLF line ends and the mask quoted as given.
  EXPECT_EQ(MensagemDe([&] { CalculaDivisoresMascara(QStringLiteral("99\\.999\\.999\\.99;0"), d, 3); }),
            U("Máscara [99\\.999\\.999\\.99;0] configurada com valor maior que o permitido.\r\n"
              "O máximo permitido são 9 dígitos válidos.\r\n"
              "Exemplo válido: \"9\\.999\\.999\\.99;0\"\r\n"
              "Exemplo inválido: \"99\\.999\\.999\\.99;0\""));
}

TEST(Hierarquia, CodigoDigitado) {
  struct Caso {
    const char* texto;
    const char* mascara;
    int largura;
    qint64 esperado;
  } casos[] = {
      {"1020003", "9.99.9999;0", 7, 1020003},  // first level of one digit: read whole
      {"12", "9.99.9999;0", 7, 12},
      {"001", "999.99.99;0", 7, 10000},
      {"1", "999.99.99;0", 7, 1000000},
      {"12345", "999.99.99;0", 7, 1234500},
      {"123456", "999.99.99;0", 7, 123456},    // more than the levels allow: a whole code
      {"001", "999\\.99\\.99;0", 7, 10000},
      {"5", "99.99.999;0", 7, 5000000},
      {"05", "99.99.999;0", 7, 5000000},
      {"123456789", "99.99.999;0", 7, 123456789},  // longer than the width: kept as typed
      {"12", "9999;0", 4, 12},
  };
  // Where the first level has several digits, a short entry is read as the upper levels and filled
  // with zeros on the right: "12345" in 999.99.99 becomes 1234500. "001" becomes 0010000, which as
  // an integer is 10000.
  for (const Caso& c : casos)
    EXPECT_EQ(CodigoDigitado(U(c.texto), U(c.mascara), c.largura), c.esperado) << c.texto << " " << c.mascara;
  EXPECT_THROW(CodigoDigitado(QStringLiteral("abc"), QStringLiteral("9.99;0"), 3), EConvertError);
}

class EventosLookups : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    t_.setObjectName(QStringLiteral("rxmCodigo"));
    t_.FieldDefs = {{QStringLiteral("CODIGO"), FieldType::Integer, 0, false},
                    {QStringLiteral("LETRA"), FieldType::String, 1, false}};
    t_.Open();
    t_.Append();
  }
  // An invalid QVariant clears the field, which lets a test tell a null code from code 0.
  db::Field& Codigo(const QVariant& v) {
    db::Field& f = t_.FieldByName(QStringLiteral("CODIGO"));
    if (v.isValid()) f.SetValue(v);
    else f.Clear();
    return f;
  }
  db::Field& Letra(const char* v) {
    db::Field& f = t_.FieldByName(QStringLiteral("LETRA"));
    f.SetAsString(QString::fromLatin1(v));
    return f;
  }
  // The row is inserted for user 0 as a text parameter, so a test sets a given key once. Text is
  // bound as a parameter, which lets accents and blanks through as they are.
  void Parametro(const char* chave, const QString& texto) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES (:K, 0, 'T', :T)"),
                 {{QStringLiteral("K"), {QString::fromLatin1(chave), FieldType::String}},
                  {QStringLiteral("T"), {texto, FieldType::String}}});
  }
  db::MemoryTable t_;
};

TEST_P(EventosLookups, CodigosHierarquicosPorTipo) {
  // Mask and width are set by hand here, without reading settings, so the width has to match the
  // digit places of the mask.
  dm->HierRegiao = {QStringLiteral("99.99;0"), 4};
  dm->HierGrupoProd = {QStringLiteral("9.99.9999;0"), 7};
  dm->HierCenCus = {QStringLiteral("999.99.99;0"), 7};
  dm->HierLocal = {QStringLiteral("9.9.99;0"), 4};
  QString t;
  dm->CodRegGetText(Codigo(0), t, true);
  EXPECT_EQ(t, QStringLiteral("0"));
  dm->CodRegGetText(Codigo(1200), t, true);
  EXPECT_EQ(t, QStringLiteral("12"));
  dm->CODGRUPOPRODGetText(Codigo(1020003), t, true);
  EXPECT_EQ(t, QStringLiteral("1.02.0003"));
  dm->quelTGFGRUSubCODGRUPOPRODGetText(Codigo(1020000), t, true);
  EXPECT_EQ(t, QStringLiteral("1.02"));
  dm->quelTSICUSSubCODCENCUSGetText(Codigo(1010000), t, true);
  EXPECT_EQ(t, QStringLiteral("101"));
  dm->CODLocGetText(Codigo(1201), t, true);
  EXPECT_EQ(t, QStringLiteral("1.2.01"));
  // Null gives an empty text, while code 0 above gives "0".
  dm->CODLocGetText(Codigo(QVariant()), t, true);
  EXPECT_EQ(t, QString());

  // Typed codes go back to their integers, through the field's entry handler.
  db::Field& f = Codigo(QVariant());
  f.OnSetText = [this](db::Field& c, const QString& texto) { dm->CodCenCusSetText(c, texto); };
  // SetText goes through the handler, so this covers the path of a user's entry. "001" fills the
  // three-digit first level and is widened to 0010000; "1234567" already has full width and is
  // stored unchanged.
  f.SetText(QStringLiteral("001"));
  EXPECT_EQ(f.AsInteger(), 10000);
  f.SetText(QStringLiteral("1234567"));
  EXPECT_EQ(f.AsInteger(), 1234567);
  dm->HierNatureza = {QStringLiteral("9.99.99;0"), 5};
  dm->CodNatSetText(f, QStringLiteral("10203"));
  EXPECT_EQ(f.AsInteger(), 10203);
}

// The masks come from their settings when the settings are read: an empty,
// digitless or over-long mask leaves the kind plain, as it was before.
TEST_P(EventosLookups, MascarasLidasDosParametros) {
  Parametro("DV_MASCGRUPRO", QStringLiteral("9.99.9999;0"));
  Parametro("DV_MASCLOCAL", QStringLiteral(" 9.9.99 "));
  Parametro("DV_MASCCENCUS", QStringLiteral("999.99.99;0"));
  Parametro("DV_MASCNATUR", QStringLiteral("9.99.99"));
  Parametro("DV_MASCPROJ", QStringLiteral("99.99"));
  Parametro("DV_MASCDEPTO", QStringLiteral("9.9"));
  Parametro("DV_MASCREGIAO", QStringLiteral("..;0"));                      // no digit places
  Parametro("DV_MASCGRUREL", QString(31, QLatin1Char('9')));                // too long
  // DV_MASCTIPPARC not set
  dm->HierTipoParc = {QStringLiteral("9.9"), 2};
  // The parameters must be in the database before this call, because the masks and widths are
  // copied into the module here and the display events then use those copies. Blanks around a mask
  // are trimmed, while a ";0" ending is kept and not counted in the width.
  dm->CarregaChavesDV();
  struct Caso {
    const TDmTSI::TMascaraHierarquia& h;
    const char* mascara;
    int largura;
  } casos[] = {{dm->HierGrupoProd, "9.99.9999;0", 7}, {dm->HierLocal, "9.9.99", 4},
               {dm->HierCenCus, "999.99.99;0", 7},  {dm->HierNatureza, "9.99.99", 5},
               {dm->HierProjeto, "99.99", 4},       {dm->HierDepartamento, "9.9", 2},
               {dm->HierRegiao, "", 0},             {dm->HierGrupoRel, "", 0},
               {dm->HierTipoParc, "", 0}};
  for (const Caso& c : casos) {
    EXPECT_EQ(c.h.Mascara, U(c.mascara));
    EXPECT_EQ(c.h.Largura, c.largura) << c.mascara;
  }
  QString t;
  dm->CODGRUPOPRODGetText(Codigo(1020003), t, true);
  EXPECT_EQ(t, QStringLiteral("1.02.0003"));
  dm->CODLocGetText(Codigo(1201), t, true);
  EXPECT_EQ(t, QStringLiteral("1.2.01"));
  dm->CodRegGetText(Codigo(1200), t, true);
  // The region mask was rejected, so 1200 is shown as a plain number; with 99.99 it would have
  // been "12".
  EXPECT_EQ(t, QStringLiteral("1200"));
}

TEST_P(EventosLookups, ValidacaoDeEstoqueDoGrupo) {
  QString t;
  dm->quelTGFGRUSubVALESTGetText(Letra("L"), t, true);
  EXPECT_EQ(t, QStringLiteral("Pela EMPRESA/Local"));
  // The same letter was shown with the default word "Local" just before. The new description must
  // appear trimmed and without reloading the module.
  Parametro("DESCRLOCAL", U("  Depósito "));
  dm->quelTGFGRUSubVALESTGetText(Letra("L"), t, true);
  EXPECT_EQ(t, U("Pela EMPRESA/Depósito"));
  const std::pair<const char*, const char*> casos[] = {
      {"A", "Pela EMPRESA, mas aceita"}, {"E", "Pela EMPRESA"}, {"G", "Pela soma de TODAS AS EMPRESAS"},
      {"N", "Não valida"},               {"S", "Pelo GRUPO DE EMPRESAS"}, {"X", ""}, {"", ""}};
  for (const auto& [letra, texto] : casos) {
    dm->quelTGFGRUSubVALESTGetText(Letra(letra), t, true);
    EXPECT_EQ(t, U(texto)) << letra;
  }
  dm->queANALITICOGetText(Letra("S"), t, true);
  EXPECT_EQ(t, U("Analítico"));
  dm->quelTSICtaATIVAGetText(Letra("N"), t, true);
  EXPECT_EQ(t, U("Não"));
}

TEST_P(EventosLookups, CoresPeloNome) {
  // The numbers have blue in the high byte and red in the low one, so blue is 0xFF0000. The name
  // is trimmed but compared with regard to case: " Azul " is found, while "azul" returns the
  // second argument. That default is 7 because 0 is a real result, black.
  EXPECT_EQ(TDmTSI::CorPeloNome(QStringLiteral(" Azul "), 7), 0xFF0000);
  EXPECT_EQ(TDmTSI::CorPeloNome(QStringLiteral("azul"), 7), 7);
  EXPECT_EQ(TDmTSI::CorPeloNome(U("Amarelo Limão"), 7), 0x00FF00);
  EXPECT_EQ(TDmTSI::CorPeloNome(U("Bordô"), 7), 0x000080);
  EXPECT_EQ(TDmTSI::CorPeloNome(QStringLiteral("Preto"), 7), 0);
}

TEST_P(EventosLookups, AplicaCoresSemConfiguracaoNaoMudaNada) {
  QLabel rotulo;
  const QPalette antes = rotulo.palette();
  dm->AplicaCores(&rotulo);
  // -1 means that no colour is set; 0 could not serve for that because it is black.
  EXPECT_EQ(dm->CorFundo, -1);
  EXPECT_EQ(dm->CorFonte, -1);
  EXPECT_EQ(rotulo.palette().color(QPalette::WindowText), antes.color(QPalette::WindowText));
  EXPECT_EQ(rotulo.palette().color(QPalette::Window), antes.color(QPalette::Window));
}

TEST_P(EventosLookups, AplicaCoresDosParametros) {
  Parametro("CORFUNDO", QStringLiteral("Azul"));
  Parametro("CORFRENTE", QStringLiteral("Branco"));
  QLabel rotulo;
  dm->AplicaCores(&rotulo);
  EXPECT_EQ(dm->CorFundo, 0xFF0000);
  // The byte order is turned round for Qt: the stored 0xFF0000 has to arrive as QColor(0, 0, 255).
  EXPECT_EQ(rotulo.palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_EQ(rotulo.palette().color(QPalette::Window), QColor(0, 0, 255));
  // A label does not paint its own background by default, so the new Window colour would not be
  // visible without this flag.
  EXPECT_TRUE(rotulo.autoFillBackground());
  QTableView grade;
  dm->AplicaCores(&grade);
  // An item view paints its cells with the Base role and not with Window, so a grid needs the
  // colour there, and in the selection role too.
  EXPECT_EQ(grade.palette().color(QPalette::Base), QColor(0, 0, 255));
  EXPECT_EQ(grade.palette().color(QPalette::Highlight), QColor(0, 0, 255));
}

DV_DB_TEST_SUITE(EventosLookups);

}  // namespace
