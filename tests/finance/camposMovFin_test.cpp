// Column rules of the financial movement window's titles: texts shown and
// typed, and the columns an advance or loan refuses.
#include <gtest/gtest.h>

#include "finance/titles/camposMovFin.h"
#include "platform/db/MemoryTable.h"
#include "tests/base/DmTSITest.h"

namespace {

using namespace camposMovFin;

// An empty cheque mark takes its text from the sign of recDesp: -1 gives "Nominal ao fornecedor"
// and 1 gives "Sem emitir cheque". An unknown letter such as Z gives an empty text instead of
// either default.
TEST(FinanceMovementCampos, TextosDosCodigos) {
  const struct {
    const char* valor;
    int recDesp;
    const char* texto;
  } marcas[] = {{"A", 1, "Nominal ao fornecedor"}, {"I", -1, "Sem emitir cheque"}, {"K", 1, "Agrupar nominal à empresa"},
                {"", -1, "Nominal ao fornecedor"}, {"", 1, "Sem emitir cheque"},  {"Z", -1, ""}};
  for (const auto& m : marcas)
    EXPECT_EQ(TextoTipMarcCheq(QString::fromUtf8(m.valor), m.recDesp), QString::fromUtf8(m.texto)) << m.valor;
  EXPECT_EQ(LetraTipMarcCheq(QStringLiteral("Nominal ao histórico")), QStringLiteral("G"));
  // The way back from text to letter needs the whole text; "Nominal" begins several of them and
  // yields no letter.
  EXPECT_FALSE(LetraTipMarcCheq(QStringLiteral("Nominal")).has_value());
  EXPECT_EQ(TextoOrigem(QStringLiteral("E")), QStringLiteral("Estoque"));
  EXPECT_EQ(TextoOrigem(QStringLiteral("P")), QStringLiteral("Pessoal"));
  // An unknown origin is shown as its own code, unlike an unknown cheque mark, which is shown
  // empty.
  EXPECT_EQ(TextoOrigem(QStringLiteral("X")), QStringLiteral("X"));
  EXPECT_EQ(TextoCgcCpf(QStringLiteral("12345678901"), QStringLiteral("F")), QStringLiteral("123.456.789-01"));
  EXPECT_EQ(TextoCgcCpf(QStringLiteral("11222333000181"), QStringLiteral("J")), QStringLiteral("11.222.333/0001-81"));
  EXPECT_EQ(TextoCgcCpf(QStringLiteral("  "), QStringLiteral("F")), QString());
  EXPECT_EQ(DigitosCgcCpf(QStringLiteral("123.456.789-01")), QStringLiteral("12345678901"));
  // Blank input counts as zero, while text that is no number gives no value at all. The dot groups
  // thousands and the comma marks decimals, with rounding to five places: "5,1234567" becomes
  // 5.12346, and "1.234,000004" drops its sixth decimal to become 1234.
  const struct {
    const char* texto;
    std::optional<double> valor;
  } cotacoes[] = {{"", 0.0}, {"  ", 0.0}, {"5,1234567", 5.12346}, {"1.234,000004", 1234.0}, {"abc", std::nullopt}};
  for (const auto& c : cotacoes) EXPECT_EQ(CotacaoDigitada(QString::fromUtf8(c.texto)), c.valor) << c.texto;
}

class FinanceMovementCamposTitulo : public DmTSITest {};

TEST_P(FinanceMovementCamposTitulo, HandlersDoTitulo) {
  db::MemoryTable t;
  for (const auto& [nome, tipo] : {std::pair{"TIPMARCCHEQ", db::FieldType::String}, {"RECDESP", db::FieldType::Integer},
                                   {"CGC_CPF", db::FieldType::String}, {"TIPPESSOA", db::FieldType::String},
                                   {"VLRMOEDA", db::FieldType::Float}, {"PDD", db::FieldType::String},
                                   {"VLRDESDOB", db::FieldType::Float}, {"CODNAT", db::FieldType::Integer},
                                   {"HISTORICO", db::FieldType::String}})
    t.FieldDefs.push_back({QLatin1String(nome), tipo, tipo == db::FieldType::String ? 20 : 0});
  t.Open();
  bool adiantamento = false;
  // The lambda captures the flag by reference, so changing adiantamento later switches the guard
  // on without applying the rules again.
  AplicaRegrasCampos(t, [&adiantamento] { return adiantamento; });
  t.Append();
  auto campo = [&t](const char* n) -> db::Field& { return t.FieldByName(QLatin1String(n)); };
  // RECDESP has to be set first, because the text of the still empty TIPMARCCHEQ depends on it.
  campo("RECDESP").SetAsInteger(-1);
  EXPECT_EQ(campo("TIPMARCCHEQ").DisplayText(), QStringLiteral("Nominal ao fornecedor"));
  campo("TIPMARCCHEQ").SetText(QStringLiteral("Sem emitir cheque"));
  EXPECT_EQ(campo("TIPMARCCHEQ").AsString(), QStringLiteral("I"));
  // A text that matches no letter leaves the stored "I" as it was; it neither clears the column
  // nor raises an error.
  campo("TIPMARCCHEQ").SetText(QStringLiteral("outro"));
  EXPECT_EQ(campo("TIPMARCCHEQ").AsString(), QStringLiteral("I"));
  // The person type is filled before the document is read back, since the display mask depends on
  // it. The column itself keeps bare digits, so 123.456.789-01 is stored as 12345678901.
  campo("TIPPESSOA").SetAsString(QStringLiteral("F"));
  campo("CGC_CPF").SetText(QStringLiteral("123.456.789-01"));
  EXPECT_EQ(campo("CGC_CPF").AsString(), QStringLiteral("12345678901"));
  EXPECT_EQ(campo("CGC_CPF").DisplayText(), QStringLiteral("123.456.789-01"));
  campo("VLRMOEDA").SetText(QStringLiteral("3,123456"));
  EXPECT_DOUBLE_EQ(campo("VLRMOEDA").AsFloat(), 3.12346);
  campo("PDD").SetAsString(QStringLiteral("S"));
  EXPECT_EQ(campo("PDD").DisplayText(), QStringLiteral("Sim"));
  campo("VLRDESDOB").SetText(QStringLiteral("10"));
  campo("CODNAT").SetText(QStringLiteral("101"));
  EXPECT_EQ(campo("CODNAT").AsInteger(), 101);
  // An advance or loan: its guarded columns refuse a typed value, others not.
  adiantamento = true;
  // The label is what the refusal message shows in place of the column name; only for PDD are the
  // two the same.
  const struct {
    const char* coluna;
    const char* rotulo;
  } guardadas[] = {{"VLRDESDOB", "Valor do Desdobramento"}, {"CODNAT", "Natureza"}, {"PDD", "PDD"}};
  for (const auto& g : guardadas) {
    try {
      campo(g.coluna).SetText(QStringLiteral("2"));
      // Reached only when SetText did not throw. It records the failure without stopping, so the
      // remaining columns are still tried.
      ADD_FAILURE() << g.coluna;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Não pode alterar %1 de Adiantamento/Empréstimo.").arg(QString::fromUtf8(g.rotulo)));
    }
  }
  // The refused "2" must not have reached the record: the 10 typed before the flag changed is
  // still there.
  EXPECT_DOUBLE_EQ(campo("VLRDESDOB").AsFloat(), 10.0);
  campo("HISTORICO").SetText(QStringLiteral("LIVRE"));
  EXPECT_EQ(campo("HISTORICO").AsString(), QStringLiteral("LIVRE"));
}

}  // namespace

DV_DB_TEST_SUITE(FinanceMovementCamposTitulo);
