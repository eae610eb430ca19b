// Stored form of passwords, the checks' trimming, the aliases a login
// offers, the formation rules of new passwords and the version number.
#include <gtest/gtest.h>

#include "base/security/dmSE.h"
#include "base/security/frmSenha.h"
#include "base/security/senha.h"
#include "platform/Exception.h"

// The expected digests are literals on purpose: they pin the stored form itself, so a change in
// how name and password are joined, trimmed or encoded shows up here even when DigestSenha and
// SenhaConfere still agree with each other. Passwords already stored would stop matching after
// such a change.
TEST(Senha, DigestOfTrimmedNameAndPasswordOverWindows1252) {
  EXPECT_EQ(DigestSenha(QStringLiteral("ANA"), QStringLiteral("segredo")),
            QStringLiteral("d6bdd101137ce47b651c8a4b7a873553"));
  // Blanks and control characters at both ends drop out; inside they stay.
  EXPECT_EQ(DigestSenha(QStringLiteral(" ANA\t"), QStringLiteral("\r\nsegredo  ")),
            DigestSenha(QStringLiteral("ANA"), QStringLiteral("segredo")));
  EXPECT_NE(DigestSenha(QStringLiteral("ANA"), QStringLiteral("se gredo")),
            DigestSenha(QStringLiteral("ANA"), QStringLiteral("segredo")));
  // Accented letters count as their single Windows-1252 byte.
  EXPECT_EQ(DigestSenha(QStringLiteral("JOSÉ"), QStringLiteral("ação")), QStringLiteral("69af9505ea847babbc1f9a1d8138fa52"));
}

// The name is part of what is hashed, so the same password gives another digest for another user.
// The last assertions cover stored values that must match nothing.
TEST(Senha, StoredFormMatchesOnlyTheSameDigest) {
  const QString interno = DigestSenha(QStringLiteral("ANA"), QStringLiteral("segredo"));
  EXPECT_TRUE(SenhaConfere(interno, QStringLiteral("ANA"), QStringLiteral(" segredo ")));
  // Blanks after the stored digest are ignored, as a padded column would return them.
  EXPECT_TRUE(SenhaConfere(interno + QStringLiteral("  "), QStringLiteral("ANA"), QStringLiteral("segredo")));
  EXPECT_FALSE(SenhaConfere(interno, QStringLiteral("ANA"), QStringLiteral("Segredo")));
  EXPECT_FALSE(SenhaConfere(interno, QStringLiteral("BIA"), QStringLiteral("segredo")));
  // The stored side is compared with its case: the same hexadecimal digits in capitals are
  // refused.
  EXPECT_FALSE(SenhaConfere(interno.toUpper(), QStringLiteral("ANA"), QStringLiteral("segredo")));
  // An empty stored value is no password at all; it does not let an empty input in.
  EXPECT_FALSE(SenhaConfere(QString(), QStringLiteral("ANA"), QString()));
  // 31 of the 32 digits are not enough: the whole digest has to match, not its beginning.
  EXPECT_FALSE(SenhaConfere(interno.left(31), QStringLiteral("ANA"), QStringLiteral("segredo")));
}

TEST(Senha, AliasesOfferedByNameAndTheEmbeddedOne) {
  // DATAVARRO contains none of the words asked for below, yet it is kept because it is the
  // embedded alias. VEL shows the direction of the search: the name must contain the word, so a
  // name shorter than VELU drops out.
  const QStringList nomes{QStringLiteral("xvexy"),   QStringLiteral("OUTRO"),  QStringLiteral("DATAVARRO"),
                          QStringLiteral("Pelva_2"), QStringLiteral("BASE_VELU"), QStringLiteral("tovrela"),
                          QStringLiteral("VEL")};
  // Words match anywhere in the name and in either case (VEX finds xvexy), names keep their own
  // spelling, and the result comes back sorted rather than in the order given.
  EXPECT_EQ(FiltraAliases(nomes, {QStringLiteral("VEX"), QStringLiteral("PELVA"), QStringLiteral("VELU"),
                                  QStringLiteral("TOVRELA")}),
            (QStringList{QStringLiteral("BASE_VELU"), QStringLiteral("DATAVARRO"), QStringLiteral("Pelva_2"),
                         QStringLiteral("tovrela"), QStringLiteral("xvexy")}));
  // The secondary login's list asks for the longer word.
  EXPECT_EQ(FiltraAliases({QStringLiteral("TOVRELA"), QStringLiteral("TOVRELANORUX1")}, {QStringLiteral("TOVRELANORUX")}),
            QStringList{QStringLiteral("TOVRELANORUX1")});
}

TEST(Senha, VersionNumberAndItsMask) {
  // The last three parts take two decimal digits each: 1*1000000 + 2*10000 + 3*100 + 4 = 1020304.
  // This keeps versions comparable as plain integers as long as those parts stay below 100.
  EXPECT_EQ(TfrmSenha::NumeroVersao(QStringLiteral("1.2.3.4")), 1020304);
  EXPECT_EQ(TfrmSenha::NumeroVersao(QStringLiteral("2.1.0.5")), 2010005);
  EXPECT_EQ(TfrmSenha::NumeroVersao(QStringLiteral("10.20.30.40")), 10203040);
  EXPECT_EQ(TfrmSenha::NumeroVersao(QString()), 0);
  EXPECT_EQ(TfrmSenha::VersaoFormatada(2010005), QStringLiteral("2.01.00.05"));
  EXPECT_EQ(TfrmSenha::VersaoFormatada(1020304), QStringLiteral("1.02.03.04"));
  EXPECT_EQ(TfrmSenha::VersaoFormatada(0), QStringLiteral("0.00.00.00"));
}

namespace {

// One row of the table below: the rules in force, the password tried with its user and full name,
// and the message expected.
struct CasoRegra {
  // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
  // letters, digits or underscores, as GoogleTest requires.
  const char* nome;
  TRegrasSenha regras;
  QString senha;
  QString usuario;
  QString completo;
  QString erro;  // empty: accepted
};

// All arguments have the same type, so a swapped pair still compiles; the order is minimum length,
// four character classes, repetition or sequence limit, and name piece length. Zero leaves a rule
// off, except that the length never goes below 3.
TRegrasSenha Regras(qint64 tamMin, qint64 d1, qint64 d2, qint64 d3, qint64 d4, qint64 rep, qint64 nome) {
  TRegrasSenha r;
  r.TamMinSenha = tamMin;
  r.TipDig1 = d1;
  r.TipDig2 = d2;
  r.TipDig3 = d3;
  r.TipDig4 = d4;
  r.QtdMaxRepSeq = rep;
  r.QtdDigSeqNome = nome;
  return r;
}

// These texts are compared character for character with what ValidaSenha raises, accents and
// spelling included.
const QString kMinimo3 = QStringLiteral("A Senha deve ser composta de no mínimo 3 dígitos.");
const QString kMinimo10 = QStringLiteral("A Senha deve ser composta de no mínimo 10 dígitos.");
const QString kMenor = QStringLiteral("Senha menor que o permitido.");
const QString kFormacao = QStringLiteral("Senha não está respeitando as regras de formação.");
const QString kRepete = QStringLiteral("Senha está repetindo dígitos mais que o permitido.");
const QString kSobe = QStringLiteral("Senha contém seqüências maiores que o permitido.");
const QString kDesce = QStringLiteral("Senha contém seqüências descendentes maiores que o permitido.");
const QString kNome = QStringLiteral("Senha contem pedaço do Nome.");
const QString kInvertido = QStringLiteral("Senha contem pedaço do Nome invertido.");

class RegrasSenha : public ::testing::TestWithParam<CasoRegra> {};

// ValidaSenha reports only by raising, so erro stays empty when the password is accepted. Each
// case compares one message, which also fixes the order of the checks when a password breaks
// several rules.
TEST_P(RegrasSenha, FirstBrokenRuleNamesTheRefusal) {
  const CasoRegra& c = GetParam();
  TdmSE se(c.regras);
  QString erro;
  try {
    se.ValidaSenha(c.senha, c.usuario, c.completo);
  } catch (const Exception& e) {
    erro = e.Message();
  }
  EXPECT_EQ(erro, c.erro) << c.nome;
}

// J, the messages and Regras must stay above the table: objects of one source file are initialised
// in the order they are defined, and the table copies these strings.
const QString J = QStringLiteral("JOSE");
// Some rows turn on small details. "Ab1" is too short because the classes ask for 1 + 4 = 5
// characters. "abcddd" has an ascending run first, yet the repetition is reported. "xJ1O2Sx" is
// searched as letters only, xJOSx, and so contains JOS. JOSÉ shrinks to JOS, so "ose" is no piece
// of it. A name piece length of 4 cannot be met by the three letters of ANA, and a run limit of 1
// switches that rule off.
const CasoRegra kCasos[] = {
    {"noRulesThreeCharsNeeded", Regras(0, 0, 0, 0, 0, 0, 0), QStringLiteral("ab"), J, {}, kMinimo3},
    {"noRulesBlanksInsideCount", Regras(0, 0, 0, 0, 0, 0, 0), QStringLiteral(" a b "), J, {}, {}},
    {"noRulesAnyCharacter", Regras(0, 0, 0, 0, 0, 0, 0), QStringLiteral("a-b ç"), J, {}, {}},
    {"minimumAbove10CountsAs10", Regras(15, 0, 0, 0, 0, 0, 0), QStringLiteral("abcdefghi"), J, {}, kMinimo10},
    {"minimumAbove10Met", Regras(15, 0, 0, 0, 0, 0, 0), QStringLiteral("abcdefghij"), J, {}, {}},
    {"upperNeeded", Regras(0, 1, 0, 0, 0, 0, 0), QStringLiteral("abc123"), J, {}, kFormacao},
    {"upperGiven", Regras(0, 1, 0, 0, 0, 0, 0), QStringLiteral("Abc123"), J, {}, {}},
    {"dashRefusedWithClasses", Regras(0, 1, 0, 0, 0, 0, 0), QStringLiteral("Ab-c1"), J, {}, kFormacao},
    {"blankRefusedWithClasses", Regras(0, 1, 0, 0, 0, 0, 0), QStringLiteral("Ab c1"), J, {}, kFormacao},
    {"shorterThanClassSum", Regras(0, 1, 0, 4, 0, 0, 0), QStringLiteral("Ab1"), J, {}, kMenor},
    {"symbolsIncludeDiaeresis", Regras(0, 0, 0, 0, 2, 0, 0), QStringLiteral("ab#") + QChar(0xA8), J, {}, {}},
    {"symbolMissing", Regras(0, 0, 0, 0, 1, 0, 0), QStringLiteral("abc"), J, {}, kFormacao},
    {"twoEqualPass", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xaab"), J, {}, {}},
    {"threeEqualRefused", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xaaab"), J, {}, kRepete},
    {"twoAscendingPass", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xab9"), J, {}, {}},
    {"threeAscendingLetters", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xabc9"), J, {}, kSobe},
    {"threeAscendingDigits", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("x123"), J, {}, kSobe},
    {"threeDescending", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xcba9"), J, {}, kDesce},
    {"caseDoesNotBreakRun", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("xAbC"), J, {}, kSobe},
    {"repetitionPassRunsFirst", Regras(0, 0, 0, 0, 0, 2, 0), QStringLiteral("abcddd"), J, {}, kRepete},
    {"runRuleOffAtOne", Regras(0, 0, 0, 0, 0, 1, 0), QStringLiteral("aaaabcd"), J, {}, {}},
    {"namePiece", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("1jos2"), J, {}, kNome},
    {"namePieceLater", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("9ose9"), J, {}, kNome},
    {"namePieceReversed", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("xsojx"), J, {}, kInvertido},
    {"digitsBetweenDoNotHelp", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("xJ1O2Sx"), J, {}, kNome},
    {"twoLettersOfNamePass", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("jo9"), J, {}, {}},
    {"accentedLettersDropOut", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("xosex"), QStringLiteral("JOSÉ"), {}, {}},
    {"fullNameChecked", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("xsilx"), QStringLiteral("ANA"),
     QStringLiteral("Maria Silva"), kNome},
    {"emptyFullNameUserOnly", Regras(0, 0, 0, 0, 0, 0, 3), QStringLiteral("xsilx"), QStringLiteral("ANA"), {}, {}},
    {"shortNameNotLookedFor", Regras(0, 0, 0, 0, 0, 0, 4), QStringLiteral("xanax"), QStringLiteral("ANA"), {}, {}},
};

// Gives each row a test of its own, so one failing rule does not hide the others.
INSTANTIATE_TEST_SUITE_P(Casos, RegrasSenha, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoRegra>& i) { return std::string(i.param.nome); });

}  // namespace
