// The evaluator's environment: entries defined by expression texts or replaced
// by typed values, lookup of undefined entries, refresh over datasets, the
// order in which a bare name is resolved, and the PRETTY and TYPEOF functions.
#include <gtest/gtest.h>

#include "platform/db/MemoryTable.h"
#include "platform/expr/Avaliador.h"

namespace ambiente_test {

using expr::Ambiente;
using expr::Avaliador;
using expr::Resultado;
using expr::TipoResultado;

// One row with a numeric and a text field, named "queProd".
struct Produto {
  Produto() {
    t.setObjectName(QStringLiteral("queProd"));
    t.FieldDefs = {{QStringLiteral("MARGLUCRO"), db::FieldType::Float, 0, false},
                   {QStringLiteral("INDTOT"), db::FieldType::Float, 0, false},
                   {QStringLiteral("DESCRPROD"), db::FieldType::String, 40, false}};
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("MARGLUCRO")).SetValue(25.0);
    t.FieldByName(QStringLiteral("INDTOT")).SetValue(9.0);
    t.FieldByName(QStringLiteral("DESCRPROD")).SetValue(QStringLiteral("parafuso"));
    t.Post();
  }
  db::MemoryTable t;
};

TEST(AmbienteExpressao, DefineSubstituiConsultaEAtualiza) {
  Ambiente amb;
  amb.Define(QStringLiteral("IndTot"), QStringLiteral("1"));
  amb.Define(QStringLiteral("Dobro"), QStringLiteral("INDTOT * 2"));
  amb.Define(QStringLiteral("Texto"), QStringLiteral("'abc'"));
  amb.Atualiza();

  struct Caso {
    const char* nome;
    TipoResultado tipo;
    QString texto;
  };
  const Caso antes[] = {{"indtot", TipoResultado::Inteiro, QStringLiteral("1")},
                        {"DOBRO", TipoResultado::Inteiro, QStringLiteral("2")},
                        {"Texto", TipoResultado::Texto, QStringLiteral("abc")},
                        {"NaoExiste", TipoResultado::Erro, QStringLiteral("Variável não definida: NaoExiste.")}};
  for (const Caso& c : antes) {
    const Resultado r = amb.Consulta(QString::fromLatin1(c.nome));
    EXPECT_EQ(r.tipo, c.tipo) << c.nome;
    EXPECT_EQ(r.ComoTexto(), c.texto) << c.nome;
  }

  // A replaced value is typed and kept: the refresh recomputes only the
  // entries still held as texts.
  EXPECT_TRUE(amb.Substitui(QStringLiteral("INDTOT"), Resultado::DeDecimal(1.5)));
  EXPECT_FALSE(amb.Substitui(QStringLiteral("OUTRA"), Resultado::DeInteiro(3)));
  EXPECT_FALSE(amb.Existe(QStringLiteral("OUTRA")));
  amb.Atualiza();
  EXPECT_EQ(amb.Consulta(QStringLiteral("IndTot")).tipo, TipoResultado::Decimal);
  EXPECT_DOUBLE_EQ(amb.Consulta(QStringLiteral("Dobro")).ComoNumero(), 3.0);
  EXPECT_EQ(amb.Nomes(), (QStringList{QStringLiteral("Dobro"), QStringLiteral("IndTot"), QStringLiteral("Texto")}));

  amb.Limpa();
  EXPECT_FALSE(amb.Existe(QStringLiteral("IndTot")));
  EXPECT_EQ(amb.Consulta(QStringLiteral("IndTot")).tipo, TipoResultado::Erro);
}

TEST(AmbienteExpressao, ValorDeTextoNuncaEhAvaliadoDeNovo) {
  // A text value that looks like an expression stays that text, through the
  // refresh and when an expression reads it.
  const QString armadilha = QStringLiteral("' + BUSCATSIPAR('X') + '");
  Ambiente amb;
  amb.Define(QStringLiteral("OBS"), QStringLiteral("''"));
  amb.Substitui(QStringLiteral("OBS"), Resultado::DeTexto(armadilha));
  amb.Atualiza();
  EXPECT_EQ(amb.Consulta(QStringLiteral("OBS")).texto, armadilha);
  Avaliador av;
  av.Variaveis = &amb;
  const Resultado r = av.Avalia(QStringLiteral("'[' + OBS + ']'"));
  ASSERT_EQ(r.tipo, TipoResultado::Texto) << r.erro.toStdString();
  EXPECT_EQ(r.texto, QLatin1Char('[') + armadilha + QLatin1Char(']'));
}

TEST(AmbienteExpressao, NomeResolveVariavelAntesDeCampoEFuncao) {
  Produto p;
  Ambiente amb;
  amb.Define(QStringLiteral("IndTot"), QStringLiteral("2"));
  amb.Define(QStringLiteral("Margem"), QStringLiteral("queProd.MARGLUCRO + 1"));
  amb.Define(QStringLiteral("DATE"), QStringLiteral("7"));
  amb.Atualiza({&p.t});
  Avaliador av;
  av.DataSets = {&p.t};
  av.Variaveis = &amb;
  struct Caso {
    const char* expressao;
    double esperado;
  };
  const Caso casos[] = {
      {"INDTOT * 10", 20},          // the variable hides the field of the same name
      {"queProd.INDTOT * 10", 90},  // the dataset prefix reaches the field
      {"MARGLUCRO * 2", 50},        // a field without a variable
      {"Margem", 26},               // a definition evaluated over the datasets at the refresh
      {"DATE + 1", 8},              // the variable before the function without arguments
  };
  for (const Caso& c : casos) {
    const Resultado r = av.Avalia(QString::fromLatin1(c.expressao));
    ASSERT_NE(r.tipo, TipoResultado::Erro) << c.expressao << ": " << r.erro.toStdString();
    EXPECT_DOUBLE_EQ(r.ComoNumero(), c.esperado) << c.expressao;
  }
  // Without the environment the field answers again.
  av.Variaveis = nullptr;
  EXPECT_DOUBLE_EQ(av.Avalia(QStringLiteral("INDTOT")).ComoNumero(), 9.0);
}

TEST(AmbienteExpressao, DefinicoesCircularesFalhamSemDerrubar) {
  Ambiente amb;
  amb.Define(QStringLiteral("A"), QStringLiteral("B + 1"));
  amb.Define(QStringLiteral("B"), QStringLiteral("A + 1"));
  amb.Atualiza();
  EXPECT_EQ(amb.Consulta(QStringLiteral("A")).tipo, TipoResultado::Erro);
}

TEST(AmbienteExpressao, PrettyETypeOf) {
  Avaliador av;
  struct Caso {
    const char* expressao;
    const char* esperado;
  };
  const Caso casos[] = {
      {"PRETTY('jOÃO da SILVA')", "João da silva"}, {"PRETTY('')", ""},
      {"TYPEOF(1)", "INTEGER"},   {"TYPEOF(1.5)", "FLOAT"},
      {"TYPEOF('a')", "STRING"},  {"TYPEOF(1 = 1)", "BOOLEAN"},
  };
  for (const Caso& c : casos) {
    const Resultado r = av.Avalia(QString::fromUtf8(c.expressao));
    ASSERT_EQ(r.tipo, TipoResultado::Texto) << c.expressao << ": " << r.erro.toStdString();
    EXPECT_EQ(r.texto, QString::fromUtf8(c.esperado)) << c.expressao;
  }
  EXPECT_EQ(av.Avalia(QStringLiteral("PRETTY(1)")).tipo, TipoResultado::Erro);
  EXPECT_EQ(av.Avalia(QStringLiteral("TYPEOF(1, 2)")).tipo, TipoResultado::Erro);
}

}  // namespace ambiente_test
