// Accented searches give the same rows on both engines: the database folds
// every Unicode letter in UPPER and LOWER, and LIKE compares letters the same
// way everywhere. One table of searches runs through the parameter window's
// search, the search window (on-demand and positioning lists) and the filter
// editor's Like lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "base/frmParametros.h"
#include "base/frmPesq.h"
#include "base/montaWhere.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

class JanelaParametros : public TfrmManutParametros {
 public:
  using TfrmManutParametros::TfrmManutParametros;

 protected:
  int Mostra() override { return 0; }
};

const char* const kDescricoes[] = {"Tabela de preço", "TABELA DE PREÇO", "Preço de custo", "Ação comercial",
                                   "Preco sem acento", "ÍNDICE ÚNICO"};

class BuscaAcentos : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    int i = 0;
    for (const char* d : kDescricoes) {
      ++i;
      Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, DESCRICAO, TIPO, MODULO, CLASSE, ABA, INTEIRO) "
                                  "VALUES (:K, 0, :D, 'I', 'E', 'Diversas', 'Geral', 0)"),
                   {{QStringLiteral("K"), {QStringLiteral("ACENTO%1").arg(i), db::FieldType::String}},
                    {QStringLiteral("D"), {QString::fromUtf8(d), db::FieldType::String}}});
      Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODREG) VALUES (:C, :N, 0)"),
                   {{QStringLiteral("C"), {i, db::FieldType::Integer}},
                    {QStringLiteral("N"), {QString::fromUtf8(d), db::FieldType::String}}});
    }
  }
  static QStringList Lista(std::initializer_list<const char*> l) {
    QStringList r;
    for (const char* s : l) r << QString::fromUtf8(s);
    r.sort();
    return r;
  }
  QStringList Coluna(db::DataSet& ds, const char* campo) {
    QStringList r;
    for (ds.First(); !ds.Eof(); ds.Next()) r << ds.FieldByName(QLatin1String(campo)).AsString();
    r.sort();
    return r;
  }
};

TEST_P(BuscaAcentos, UpperELowerDobramTodasAsLetras) {
  const struct {
    const char* expressao;
    const char* esperado;
  } casos[] = {{"UPPER('preço ação')", "PREÇO AÇÃO"}, {"LOWER('ÍNDICE ÚNICO Ñ')", "índice único ñ"},
               {"UPPER('straße')", "STRAßE"},         {"UPPER('abc123')", "ABC123"}};
  for (const auto& c : casos)
    EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT ") + QString::fromUtf8(c.expressao)).toString(),
              QString::fromUtf8(c.esperado))
        << c.expressao;
  EXPECT_TRUE(Db().SelectValue(QStringLiteral("SELECT UPPER(CAST(NULL AS VARCHAR(5)))")).isNull());
}

// LIKE answers alike on both engines: letters compared exactly, "_" one
// character (an accented one too), "%" any run, a backslash escaping by
// default.
TEST_P(BuscaAcentos, LikeIgualNosDoisBancos) {
  const struct {
    const char* texto;
    const char* padrao;
    bool casa;
  } casos[] = {{"abc", "a%c", true},     {"abc", "a_c", true},      {"ac", "a_c", false},
               {"aXbXc", "%X%c", true},  {"aXbXd", "%X%c", false}, {"preço", "PREÇO", false},
               {"Preço", "preço", false}, {"ção", "_ão", true},     {"", "%", true},
               {"a%b", "a\\%b", true},   {"axb", "a\\%b", false}, {"abc", "abc%%", true}};
  for (const auto& c : casos)
    EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CASE WHEN :T LIKE :P THEN 1 ELSE 0 END"),
                               {{QStringLiteral("T"), {QString::fromUtf8(c.texto), db::FieldType::String}},
                                {QStringLiteral("P"), {QString::fromUtf8(c.padrao), db::FieldType::String}}})
                  .toInt(),
              c.casa ? 1 : 0)
        << c.texto << " LIKE " << c.padrao;
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CASE WHEN 'a_b' LIKE 'a!_b' ESCAPE '!' THEN 1 ELSE 0 END")).toInt(), 1);
  EXPECT_EQ(Db().SelectValue(QStringLiteral("SELECT CASE WHEN 'axb' LIKE 'a!_b' ESCAPE '!' THEN 1 ELSE 0 END")).toInt(), 0);
}

// The parameter window: key or description containing the text, both sides
// folded by the database.
TEST_P(BuscaAcentos, PesquisaDeParametros) {
  const struct {
    const char* texto;
    QStringList achados;
  } casos[] = {
      {"preço", Lista({"Preço de custo", "TABELA DE PREÇO", "Tabela de preço"})},
      {"PREÇO DE", Lista({"Preço de custo"})},
      {"ação", Lista({"Ação comercial"})},
      {"preco", Lista({"Preco sem acento"})},
      {"índice", Lista({"ÍNDICE ÚNICO"})},
  };
  JanelaParametros w;
  for (const auto& c : casos) {
    w.ediPesq->setText(QString::fromUtf8(c.texto));
    w.btnAplicarClick();
    QStringList r;
    for (QTreeWidgetItemIterator it(w.treTudo); *it; ++it)  // leaves of these rows only, not the seeded ones
      if ((*it)->childCount() == 0 && (*it)->data(0, Qt::UserRole).toString().startsWith(QLatin1String("ACENTO")))
        r << (*it)->text(0).section(QStringLiteral(" = "), 0, 0);
    r.sort();
    EXPECT_EQ(r, c.achados) << c.texto;
  }
}

// The search window: an on-demand list reads the rows starting with the text
// (letters compared exactly); a positioning list, sorted by the chosen
// field, goes to the first row starting with it in any case.
TEST_P(BuscaAcentos, JanelaDePesquisa) {
  db::Query q(nullptr, &dm->dba);
  q.setObjectName(QStringLiteral("quedCLI"));
  q.SQL << QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR") << QStringLiteral("WHERE CODPARC = :CODPARC");
  TfrmPesq f;
  f.SetaDataSet(&q);
  f.comIndices->setCurrentIndex(f.CamposIndices().indexOf(QStringLiteral("NOMEPARC")));
  const struct {
    const char* texto;
    QStringList achados;
  } sobDemanda[] = {
      {"Tabela de preço", Lista({"Tabela de preço"})},
      {"TABELA DE PREÇO", Lista({"TABELA DE PREÇO"})},
      {"Preço", Lista({"Preço de custo"})},
      {"preço", {}},
      {"Ação", Lista({"Ação comercial"})},
  };
  for (const auto& c : sobDemanda) {
    f.ediChaveInicio->setText(QString::fromUtf8(c.texto));
    f.btnPesquisaClick();
    EXPECT_EQ(Coluna(q, "NOMEPARC"), c.achados) << c.texto;
  }

  db::Query lista(nullptr, &dm->dba);
  lista.setObjectName(QStringLiteral("queParceiros"));
  lista.SQL << QStringLiteral("SELECT CODPARC, NOMEPARC FROM TGFPAR") << QStringLiteral("ORDER BY CODPARC");
  TfrmPesq p;
  p.SetaDataSet(&lista);
  p.comIndices->setCurrentIndex(p.CamposIndices().indexOf(QStringLiteral("NOMEPARC")));
  const struct {
    const char* texto;
    const char* linha;
  } posiciona[] = {{"tabela de preço", "TABELA DE PREÇO"},  // the first in name order
                   {"ação", "Ação comercial"},
                   {"índ", "ÍNDICE ÚNICO"}};
  for (const auto& c : posiciona) {
    p.ediChaveInicio->setText(QString::fromUtf8(c.texto));
    EXPECT_EQ(lista.FieldByName(QStringLiteral("NOMEPARC")).AsString(), QString::fromUtf8(c.linha)) << c.texto;
  }
}

// The filter editor's Like lines, turned into SQL by the filter builder.
TEST_P(BuscaAcentos, LinhasLikeDoFiltro) {
  const struct {
    const char* linha;
    QStringList achados;
  } casos[] = {
      {"( :DESCRICAO: Like '%preço%')", Lista({"Tabela de preço"})},
      {"( :DESCRICAO: Like '%PREÇO%')", Lista({"TABELA DE PREÇO"})},
      {"( :DESCRICAO: Like 'Preço%')", Lista({"Preço de custo"})},
      {"( :DESCRICAO: Like '%ção%')", Lista({"Ação comercial"})},
      {"( :DESCRICAO: Like '%ÚNICO')", Lista({"ÍNDICE ÚNICO"})},
      {"NOT(( :DESCRICAO: Like '%e%'))", Lista({"ÍNDICE ÚNICO", "TABELA DE PREÇO"})},
  };
  for (const auto& c : casos) {
    db::Query q(nullptr, &dm->dba);
    q.SQL << QStringLiteral("SELECT CHAVE, DESCRICAO FROM TSIPAR")
          << QStringLiteral("WHERE CHAVE LIKE 'ACENTO%'") << QStringLiteral("ORDER BY CHAVE");
    q.Open();
    TMontaWhere mw;
    mw.SetQuery(&q);
    mw.Condicao << QString::fromUtf8(c.linha);
    mw.AtualizaQuery();
    q.Open();
    EXPECT_EQ(Coluna(q, "DESCRICAO"), c.achados) << c.linha;
  }
}

DV_DB_TEST_SUITE(BuscaAcentos);

}  // namespace
