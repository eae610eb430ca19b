// Tokenizer: tokens between delimiters, delimiters as tokens, counting
// without moving, and the two refusals.
#include <gtest/gtest.h>

#include "base/tokenizer.h"
#include "platform/Exception.h"

namespace {

// Reads to the end and leaves the tokenizer there. It takes a reference, so the caller's object is
// the one used up.
QStringList Todos(TStringTokenizer& t) {
  QStringList r;
  while (t.HasMoreTokens()) r << t.NextToken();
  return r;
}

TEST(Tokenizer, TokensComESemDelimitadoresComoTokens) {
  struct Caso {
    const char* texto;
    const char* delimitadores;
    bool retorna;
    QStringList esperado;
  } casos[] = {
      {"a;;b", ";", false, {"a", "b"}},
      {"a;;b", ";", true, {"a", ";", ";", "b"}},
      {";a,b;", ";,", false, {"a", "b"}},
      {";a,b;", ";,", true, {";", "a", ",", "b", ";"}},
      {"  um  dois ", " ", false, {"um", "dois"}},
      {"sem", ";", false, {"sem"}},
      {";;;", ";", false, {}},
  };
  for (const Caso& c : casos) {
    TStringTokenizer t(QString::fromUtf8(c.texto), QString::fromUtf8(c.delimitadores), c.retorna);
    EXPECT_EQ(t.CountTokens(), c.esperado.size()) << c.texto << " " << c.retorna;
    EXPECT_EQ(Todos(t), c.esperado) << c.texto << " " << c.retorna;
  }
}

TEST(Tokenizer, NextTokenSemHasMoreTokensECountTokensNaoMove) {
  TStringTokenizer t(QStringLiteral("x|y|z"), QStringLiteral("|"));
  EXPECT_EQ(t.CountTokens(), 3);
  EXPECT_EQ(t.CountTokens(), 3);
  EXPECT_EQ(t.NextToken(), QStringLiteral("x"));
  // "x" has been taken, so y and z remain.
  EXPECT_EQ(t.CountTokens(), 2);
  EXPECT_TRUE(t.HasMoreTokens());
  EXPECT_TRUE(t.HasMoreTokens());  // asking twice does not skip a token
  EXPECT_EQ(t.NextToken(), QStringLiteral("y"));
  EXPECT_EQ(t.NextToken(), QStringLiteral("z"));
  EXPECT_EQ(t.CountTokens(), 0);
  try {
    // NextToken past the end throws instead of returning an empty text; FAIL() is reached only if
    // it does not.
    t.NextToken();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não há mais elementos."));
  }
}

TEST(Tokenizer, TextoVazioNaoTemTokens) {
  TStringTokenizer t(QString(), QStringLiteral(";"));
  EXPECT_FALSE(t.HasMoreTokens());
  EXPECT_EQ(t.CountTokens(), 0);
  try {
    t.NextToken();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Não há mais elementos."));
  }
}

TEST(Tokenizer, SemDelimitadoresRecusa) {
  for (bool retorna : {false, true}) {
    TStringTokenizer t(QStringLiteral("abc"), QString(), retorna);
    // Returns the message of the exception, or an empty text when f goes through, so a call that
    // is not refused fails the comparison.
    auto recusa = [](auto&& f) {
      try {
        f();
        return QString();
      } catch (const Exception& e) {
        return e.Message();
      }
    };
    const QString msg = QStringLiteral("Delimitador inválido.");
    // The refusal comes from each call and not from the constructor, which accepted the missing
    // delimiters, and it is the same in both modes.
    EXPECT_EQ(recusa([&] { t.HasMoreTokens(); }), msg) << retorna;
    EXPECT_EQ(recusa([&] { t.NextToken(); }), msg) << retorna;
    EXPECT_EQ(recusa([&] { t.CountTokens(); }), msg) << retorna;
    // Past the end of the text nothing is scanned, so nothing is refused.
    TStringTokenizer vazio(QString(), QString(), retorna);
    // This holds even though the delimiters are missing here too.
    EXPECT_EQ(vazio.CountTokens(), 0);
  }
}

}  // namespace
