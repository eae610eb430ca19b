// Address conversion: cutting a street line, and the codes of the address
// tables (found, added, or refused).
#include <gtest/gtest.h>

#include "app/DTMConv.h"
#include "tests/app/ImportacaoTest.h"

namespace {

// Checks how an address text becomes codes of the address tables, in two layers. The plain tests
// need no database: they cut a street line into type, name, number and complement, and look at the
// QString passed in too, because the helpers may shorten it. The fixture tests go through
// lodvar->ConverteEndereco, which chooses the conversion by table and column and returns a code,
// SemValor or SemConversao, or throws for a city whose state is malformed or unknown. Row counts
// taken before and after tell a row that was found from one that was added.
TEST(SeparaEndereco, CutsTypeNameNumberAndComplement) {
  // Several rows guard against cutting too eagerly. In "N. S. APARECIDA 200" the "N." is part of
  // the name, as no number follows it. "S/N" gives an empty number and still separates the
  // complement. Roads keep their "KM 10" in the name, and "BR 153" counts as a road without a type
  // word. VIELA is not a recognised type, so it stays as the name.
  const struct {
    const char* endereco;
    const char* tipo;
    const char* nome;
    const char* numero;
    const char* complemento;
  } casos[] = {
      {"AV. BRASIL, 1234 APTO 5", "AV", "BRASIL", "1234", "APTO 5"},
      {"RUA DAS FLORES N. 10", "RUA", "DAS FLORES", "10", ""},
      {"AVENIDA N. S. APARECIDA 200", "AV", "N. S. APARECIDA", "200", ""},
      {"RUA SEM NOME S/N FUNDOS", "RUA", "SEM NOME", "", "FUNDOS"},
      {"RODOVIA BR 050 KM 10", "ROD", "BR 050 KM 10", "", ""},
      {"BR 153 KM 4", "ROD", "BR 153 KM 4", "", ""},
      {"TRAVESSA ALFA BLOCO 2", "TV", "ALFA", "", "BLOCO 2"},
      {"VIELA 5", "", "VIELA", "5", ""},
      {"r. tiradentes nº 1.234 casa 2", "RUA", "TIRADENTES", "1234", "CASA 2"},
      {"AL SANTOS NUM 55", "ALA", "SANTOS", "55", ""},
      {"PRAÇA XV  12 LOJA", "PCA", "XV", "12", "LOJA"},
      {"FAZENDA BOA VISTA, 3", "FAZ", "BOA VISTA, 3", "", ""},
      {"CENTRO", "", "CENTRO", "", ""},
  };
  for (const auto& c : casos) {
    QString texto = QString::fromUtf8(c.endereco);
    const TDTMConv::Endereco e = TDTMConv::SeparaEndereco(texto);
    EXPECT_EQ(e.tipo, QString::fromUtf8(c.tipo)) << c.endereco;
    EXPECT_EQ(e.nome, QString::fromUtf8(c.nome)) << c.endereco;
    EXPECT_EQ(e.numero, QString::fromUtf8(c.numero)) << c.endereco;
    EXPECT_EQ(e.complemento, QString::fromUtf8(c.complemento)) << c.endereco;
    // The argument is changed by the call: it ends up holding just the street name, so a caller
    // that needs the full line must keep a copy.
    EXPECT_EQ(texto, e.nome);
  }
}

TEST(SeparaEndereco, NumberHelpers) {
  QString t = QStringLiteral(" -1.234 FUNDOS");
  // The leading blank, the sign and the thousands point are consumed but not returned; the blank
  // after the number stays in the text.
  EXPECT_EQ(TDTMConv::ExtraiNumero(t), QStringLiteral("1234"));
  EXPECT_EQ(t, QStringLiteral(" FUNDOS"));
  t = QStringLiteral("SEM NUMERO");
  EXPECT_EQ(TDTMConv::ExtraiNumero(t), QString());
  // Without a number nothing is consumed.
  EXPECT_EQ(t, QStringLiteral("SEM NUMERO"));
  EXPECT_EQ(TDTMConv::PosicaoNumeroFinal(QStringLiteral("VIELA 5")), 6);
  // A text of digits alone gives 0, the same as a text without a number, so 0 means there is
  // nothing to cut off the end.
  EXPECT_EQ(TDTMConv::PosicaoNumeroFinal(QStringLiteral("12345")), 0);
  EXPECT_EQ(TDTMConv::PosicaoNumeroFinal(QStringLiteral("VIELA")), 0);
  t = QStringLiteral("VIELA 5");
  EXPECT_EQ(TDTMConv::TipoLogradouro(t), QString());
  EXPECT_EQ(t, QStringLiteral("VIELA 5"));
}

class ConversaoEnderecoTest : public ImportacaoTest {
 protected:
  TDTMConv& conv() { return lodvar->DTMConv(); }
  // Converts a city for TGFPAR with no fixed value, since a fixed value would switch the
  // conversion off. With temCodUF false the state has to come after "#" in texto; with true it is
  // taken from uf.
  qint64 Cidade(const QString& texto, bool temCodUF = false, const QString& uf = QString()) {
    return lodvar->ConverteEndereco(QStringLiteral("TGFPAR"), QStringLiteral("CODCID"), texto, QString(), temCodUF, uf);
  }
};
DV_DB_TEST_SUITE(ConversaoEnderecoTest);

TEST_P(ConversaoEnderecoTest, CityWithStateIsFoundOrAddedOnce) {
  const qint64 antes = Conta(QStringLiteral("SELECT COUNT(*) FROM TSICID"));
  const qint64 a = Cidade(QStringLiteral("sao paulo#sp"));
  const qint64 b = Cidade(QStringLiteral("SAO PAULO # SP"));
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0);
  // The two spellings differ in case and in the blanks around "#", yet only one row was added.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSICID")), antes + 1);
  // The city row refers to its state by numeric code, 35 for SP, not by acronym.
  EXPECT_EQ(Conta(QStringLiteral("SELECT UF FROM TSICID WHERE NOMECID = 'SAO PAULO'")), 35);
  // The state from the CODUF column of the row, by acronym or by name.
  EXPECT_EQ(Cidade(QStringLiteral("SAO PAULO"), true, QStringLiteral("sp")), a);
  // C++ does not fix which argument is evaluated first, so either call may add UBERLANDIA; the
  // other must then find it.
  EXPECT_EQ(Cidade(QStringLiteral("UBERLANDIA"), true, QStringLiteral("minas gerais")),
            Cidade(QStringLiteral("UBERLANDIA#MG")));
  // DTALTER comes from the server clock.
  const QVariant dt = dm->dba.SelectValue(QStringLiteral("SELECT DTALTER FROM TSICID WHERE NOMECID = 'SAO PAULO'"));
  ASSERT_TRUE(dt.isValid() && !dt.isNull());
  EXPECT_LT(std::abs(dt.toDateTime().secsTo(os::ToQDateTime(dm->DataHoraServidor()))), 60);
}

TEST_P(ConversaoEnderecoTest, CityEdges) {
  // A blank city gives no value.
  EXPECT_EQ(Cidade(QStringLiteral("   ")), TdmLodvar::SemValor);
  // A state without a city name counts as a blank city, not as a format error.
  EXPECT_EQ(Cidade(QStringLiteral("#SP")), TdmLodvar::SemValor);
  // The state part must have two letters.
  try {
    Cidade(QStringLiteral("SAO PAULO#SAP"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Formato de Cidade/UF inválido.\r\nExemplo válido: \r\nUBERLANDIA#MG"));
  }
  // An unknown state, or none, fails instead of creating a state row.
  const qint64 estados = Conta(QStringLiteral("SELECT COUNT(*) FROM TSIUFS"));
  EXPECT_THROW(Cidade(QStringLiteral("CIDADE#XX")), Exception);
  EXPECT_THROW(Cidade(QStringLiteral("CIDADE")), Exception);
  EXPECT_THROW(Cidade(QStringLiteral("CIDADE"), true, QStringLiteral("ESTADO NENHUM")), Exception);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSIUFS")), estados);
  // The refused calls must not leave a city row behind either.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSICID WHERE NOMECID = 'CIDADE'")), 0);
}

// Names keep what their column holds (40 characters in our data model): a
// long name stored once is found again, two names alike in their first 20
// characters stay apart, and only what passes the column is cut.
TEST_P(ConversaoEnderecoTest, LongNamesKeepTheColumnsWidth) {
  const QString vinte = QStringLiteral("JARDIM DAS PALMEIRAS");  // 20 characters
  const QString longo = vinte + QStringLiteral(" DO SUL");
  const QString outro = vinte + QStringLiteral(" DO NORTE");
  // 45 characters, so the last 5 do not fit the 40 of the column. longo has 27 and outro 29, and
  // both fit whole.
  const QString passa = QStringLiteral("X").repeated(45);
  const struct {
    const char* coluna;
    const char* tabela;
    const char* campoNome;
    const char* campoCodigo;
    QString sufixo;  // what the source text adds after the name
  } casos[] = {
      {"CODBAI", "TSIBAI", "NOMEBAI", "CODBAI", QString()},
      {"CODCID", "TSICID", "NOMECID", "CODCID", QStringLiteral("#SP")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.coluna);
    auto converte = [&](const QString& nome) {
      return lodvar->ConverteEndereco(QStringLiteral("TGFPAR"), QString::fromLatin1(c.coluna), nome + c.sufixo,
                                      QString(), false, QString());
    };
    auto nomeDe = [&](qint64 codigo) {
      // Table and column names are put in with arg() because an SQL parameter can stand for a
      // value only; the code itself is bound as :C.
      return dm->dba
          .SelectValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :C")
                           .arg(QString::fromLatin1(c.campoNome), QString::fromLatin1(c.tabela),
                                QString::fromLatin1(c.campoCodigo)),
                       {{"C", {codigo, db::FieldType::Integer}}})
          .toString();
    };
    const QString conta = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(c.tabela));
    const qint64 antes = Conta(conta);
    const qint64 a = converte(longo);
    EXPECT_EQ(nomeDe(a), longo);
    EXPECT_EQ(converte(longo.toLower()), a) << "a long name stored once is found again";
    const qint64 b = converte(outro);
    EXPECT_NE(b, a) << "names alike in 20 characters are two names";
    EXPECT_EQ(nomeDe(b), outro);
    const qint64 d = converte(passa);
    EXPECT_EQ(nomeDe(d), passa.left(40));
    // The full 45 characters were cut before being stored, so the 40-character form must lead to
    // the same row and not to a second one.
    EXPECT_EQ(converte(passa.left(40)), d);
    // Five conversions, three new rows: longo, outro and passa. The lower-case repeat and the cut
    // form find what is there.
    EXPECT_EQ(Conta(conta), antes + 3);
  }
}

// A city text with more than one "#": the pieces before the state make one
// name, a single blank between them.
TEST_P(ConversaoEnderecoTest, CityNameInPiecesIsOneNameWithBlanks) {
  const qint64 antes = Conta(QStringLiteral("SELECT COUNT(*) FROM TSICID"));
  const qint64 junto = Cidade(QStringLiteral("SAO PAULO#SP"));
  // The doubled "#" leaves an empty piece, which must not produce a second blank in the name.
  const char* textos[] = {"SAO#PAULO#SP", "sao # paulo # sp", "SAO##PAULO#SP"};
  for (const char* t : textos) EXPECT_EQ(Cidade(QString::fromLatin1(t)), junto) << t;
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSICID")), antes + 1);
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT NOMECID FROM TSICID WHERE CODCID = :C"),
                                {{"C", {junto, db::FieldType::Integer}}})
                .toString(),
            QStringLiteral("SAO PAULO"));
}

TEST_P(ConversaoEnderecoTest, DispatchByTableAndColumn) {
  auto conv = [&](const char* tabela, const char* coluna, const char* texto, const char* fixo = "") {
    return lodvar->ConverteEndereco(QString::fromUtf8(tabela), QString::fromUtf8(coluna), QString::fromUtf8(texto),
                                    QString::fromUtf8(fixo), false, QString());
  };
  // In its own table the code is the key of the row being imported, not a reference to look up, so
  // it is left unconverted. The same holds for CODEND in TSIEND.
  EXPECT_EQ(conv("TSICID", "CODCID", "SAO PAULO#SP"), TdmLodvar::SemConversao);
  EXPECT_EQ(conv("TSIEND", "CODEND", "RUA A, 1"), TdmLodvar::SemConversao);
  // A fixed value takes precedence over the text, so no conversion is made.
  EXPECT_EQ(conv("TGFPAR", "CODCID", "SAO PAULO#SP", "5"), TdmLodvar::SemConversao);
  EXPECT_EQ(conv("TGFPAR", "CODPARC", "12"), TdmLodvar::SemConversao);
  EXPECT_EQ(conv("TGFPAR", "CODUF", "mg"), 31);
  EXPECT_EQ(conv("TGFPAR", "CODUF", "Minas Gerais"), 31);
  // An unknown state gives 0 here, whereas a city that names an unknown state throws.
  EXPECT_EQ(conv("TGFPAR", "CODUF", "ZZ"), 0);
  EXPECT_EQ(conv("TGFPAR", "CODUF", ""), 0);

  const qint64 bairro = conv("TGFPAR", "CODBAI", "centro");
  EXPECT_GT(bairro, 0);
  EXPECT_EQ(conv("TGFPAR", "CODBAI", "CENTRO"), bairro);
  EXPECT_EQ(conv("TGFPAR", "CODBAI", "  "), 0);
  // A new name takes the code right after the last one added.
  EXPECT_EQ(conv("TGFPAR", "CODBAI", "OUTRO BAIRRO"), bairro + 1);

  const qint64 rua = conv("TGFPAR", "CODEND", "Av. Brasil, 1234 apto 5");
  EXPECT_GT(rua, 0);
  // The street is identified by type and name alone: "AVENIDA BRASIL 99" is cut to AV and BRASIL,
  // like the first text, and the differing number and complement do not matter.
  EXPECT_EQ(conv("TGFPAR", "CODEND", "AVENIDA BRASIL 99"), rua);
  EXPECT_NE(conv("TGFPAR", "CODEND", "RUA BRASIL 99"), rua);  // another type, another street
  EXPECT_NE(conv("TGFPAR", "CODEND", "BRASIL"), rua);         // no type
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT TIPO FROM TSIEND WHERE CODEND = :C"),
                                {{"C", {rua, db::FieldType::Integer}}}).toString(),
            QStringLiteral("AV"));
  EXPECT_EQ(conv("TGFPAR", "CODEND", ", 12"), 0);  // no street name
}

}  // namespace
