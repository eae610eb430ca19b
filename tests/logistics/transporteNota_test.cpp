// The rules of a note's transport pages: pickup/delivery places and the
// numbering of the rows per note.
#include <gtest/gtest.h>

#include "logistics/freight/transporteNota.h"
#include "platform/Exception.h"
#include "tests/logistics/FreteTest.h"

namespace transporteNota_test {

// Checks the transport rules without any form. A table of places goes through ValidaColetaEntrega,
// which either throws with the user's message or accepts the place and cleans its document in
// place; a database suite then checks that ProximaSequencia numbers each table per note.
TEST(TransporteNota, ColetaEntregaValidada) {
  struct Caso {
    const char* nome;
    transporte::TColetaEntrega local;
    const char* mensagem;  // nullptr: accepted
    // Compared only for accepted places, so the refused ones leave it empty.
    const char* documento;
  } casos[] = {
      {"parceiro com CNPJ", {21, QStringLiteral("11222333000181"), QString(), 0},
       "Quando parceiro estiver informado, não pode informar CNPJ, IE e Município.", ""},
      {"parceiro com município", {21, QString(), QString(), 3550308},
       "Quando parceiro estiver informado, não pode informar CNPJ, IE e Município.", ""},
      {"parceiro só", {21, QStringLiteral("  "), QString(), 0}, nullptr, ""},
      {"sem IE", {0, QStringLiteral("11222333000181"), QString(), 3550308},
       "Parceiro não foi informado, deve-se informar CNPJ, IE e Município.", ""},
      {"12 dígitos", {0, QStringLiteral("112223330001"), QStringLiteral("ISENTO"), 3550308},
       "Tamanho do CNPJ/CPF inválido.", ""},
      {"dígito errado", {0, QStringLiteral("529.982.247-24"), QStringLiteral("ISENTO"), 3550308},
       "CNPJ/CPF inválido!", ""},
      {"só zeros", {0, QStringLiteral("000.000.000-00"), QStringLiteral("ISENTO"), 3550308}, "CNPJ/CPF inválido!", ""},
      {"dígitos iguais", {0, QStringLiteral("11111111111111"), QStringLiteral("1"), 3550308}, "CNPJ/CPF inválido!", ""},
      {"município errado", {0, QStringLiteral("52998224725"), QStringLiteral("ISENTO"), 3550309},
       "Dígito verificador do Município de Domicílio Fiscal inválido.", ""},
      {"CPF com pontos", {0, QStringLiteral(" 529.982.247-25 "), QStringLiteral(" ISENTO "), 3550308}, nullptr,
       "52998224725"},
  };
  // The reference is not const because validation rewrites c.local: " 529.982.247-25 " becomes
  // "52998224725", and a document of two spaces becomes empty.
  for (Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      transporte::ValidaColetaEntrega(c.local);
      // Reached only when nothing was thrown, so a case that expected a message fails here.
      EXPECT_EQ(c.mensagem, nullptr);
      EXPECT_EQ(c.local.CgcCpf, QString::fromLatin1(c.documento));
    } catch (const Exception& e) {
      // Stops the test on an unexpected refusal, before the null message is used for the
      // comparison below.
      ASSERT_NE(c.mensagem, nullptr) << e.Message().toStdString();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
    }
  }
  EXPECT_THROW(transporte::ValidaConhecimento(0), Exception);
}

// Adds nothing to FreteTest but a suite name of its own, which TEST_P and the instantiation below
// need.
class TransporteSequencia : public FreteTest {};

TEST_P(TransporteSequencia, ProximaDepoisDeUmETres) {
  for (int s : {1, 3}) {
    Insere(QStringLiteral("TGFNCT"), {{"NUNOTA", 101}, {"NUMERO", s}, {"SEQUENCIA", s}, {"CODMODDOC", 57}});
    Insere(QStringLiteral("TGFNCE"), {{"NUNOTA", 101}, {"SEQUENCIA", s}, {"TIPO", "C"}});
  }
  // The highest sequence plus one, 3 + 1 = 4; counting the two rows would give 3, which is already
  // taken.
  EXPECT_EQ(transporte::ProximaSequencia(dm->dba, transporte::Tabela::Conhecimentos, 101), 4);
  EXPECT_EQ(transporte::ProximaSequencia(dm->dba, transporte::Tabela::ColetaEntrega, 101), 4);
  // Note 102 got no rows here, so it starts at 1: the rows of 101 must not count for it.
  EXPECT_EQ(transporte::ProximaSequencia(dm->dba, transporte::Tabela::ColetaEntrega, 102), 1);
}

DV_DB_TEST_SUITE(TransporteSequencia);

}  // namespace transporteNota_test
