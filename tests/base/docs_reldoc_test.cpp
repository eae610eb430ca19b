#include <QFile>

#include "base/dmRelDoc.h"
#include "base/servicos/IExtenso.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "platform/report/LayoutTexto.h"
#include "platform/report/Motor.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace {

// A document layout whose one control calls EXTENSO over "Campos".
QString RelDocLayoutComExtenso() {
  rel::Relatorio r;
  r.nome = QStringLiteral("prReport1");
  rel::TornaLayoutDeDocumento(r);
  rel::Controle& c = r.Adiciona(rel::TipoBanda::Detalhe, QStringLiteral("MasterData1"))
                         .Adiciona(rel::TipoControle::Expressao, QStringLiteral("Memo1"));
  c.expressao = QStringLiteral("Campos.TEXTO + ' ' + EXTENSO(Campos.CODCOS, 5)");
  c.largura = 400;
  return rel::EscreveLayout(r);
}

QString RelDocPreenchido(const QString& palavras, int largura) {
  QString t = palavras;
  for (int i = 0; i < 5; ++i) t += QStringLiteral(" #####");
  return t.left(largura);
}

class RelDocTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraServicoExtenso({[](const QString& v) { return QStringLiteral("VALOR ") + v; }, {}});
  }
  void TearDown() override {
    RegistraServicoExtenso({});
    DmTSITest::TearDown();
  }
  void Definicao(int codigo, const QString& nome, const QVariant& sql, const QVariant& grafico,
                 const QString& params = QString(), const QString& tipo = QStringLiteral("FOLRELDOC")) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIIMP (TIPO, CODEMP, CODREL, NOME, LAYOUT, PARAMSGEN) "
                                   "VALUES (:T, 1, :C, :N, :L, :P)"),
                    {{QStringLiteral("T"), {tipo}},
                     {QStringLiteral("C"), {codigo}},
                     {QStringLiteral("N"), {nome}},
                     {QStringLiteral("L"), {sql}},
                     {QStringLiteral("P"), {params}}});
    if (!grafico.isNull())
      dm->dba.ExecSQL(QStringLiteral("UPDATE TSIIMP SET GRAFIC = :G WHERE CODEMP = 1 AND TIPO = :T AND CODREL = :C"),
                      {{QStringLiteral("T"), {tipo}}, {QStringLiteral("C"), {codigo}}, {QStringLiteral("G"), {grafico}}});
  }
  void Parametro(const QString& chave, int valor) {
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, INTEIRO) VALUES (:C, 0, 'I', :V)"),
                    {{QStringLiteral("C"), {chave}}, {QStringLiteral("V"), {valor}}});
  }
  void Ordem(int os, int item, int produto, const QString& previsao, int ocorrencia = 1) {
    if (!dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSOSE WHERE NUMOS = :N"), {{QStringLiteral("N"), {os}}}).toInt())
      dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOSE (NUMOS, CODCOS) VALUES (:N, 1)"), {{QStringLiteral("N"), {os}}});
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSITE (NUMOS, NUMITEM, CODPROD, CODUSU, CODOCOROS, DHPREVISTA, "
                                   "AD_MEDIDOR_MEC, DESCSERV) VALUES (:N, :I, :P, 5, :O, :D, 1500, :S)"),
                    {{QStringLiteral("N"), {os}},
                     {QStringLiteral("I"), {item}},
                     {QStringLiteral("P"), {produto}},
                     {QStringLiteral("O"), {ocorrencia}},
                     {QStringLiteral("D"), {QDateTime::fromString(previsao, Qt::ISODate), db::FieldType::DateTime}},
                     {QStringLiteral("S"), {QString(60, QLatin1Char('s'))}}});
  }
};

TEST_P(RelDocTest, OneAllowedLayoutRunsWithoutChoiceAndKeysReplacedInLowerCaseSql) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOSE (NUMOS, CODCOS) VALUES (77, 3)"));
  const QString layout = RelDocLayoutComExtenso();
  Definicao(1, QStringLiteral("Ordem"),
            QStringLiteral("select numos, codcos, 'abc' as texto, [int_chave_item] as item\nfrom tcsose where numos = [int_chave]"),
            layout, QStringLiteral("ImprimirLogomarca=S\nPathLogomarca=/nao/existe.png"));
  Definicao(2, QStringLiteral("Outro"), QStringLiteral("SELECT 1 AS X FROM TCSOSE"), QStringLiteral("<layout/>"));
  TdmFreeReport rel(*dm);
  int escolhas = 0;
  rel.EscolheDocumento = [&](db::DataSet&) { return ++escolhas, true; };
  rel.ImprimeDocumentos({1}, 77, QStringLiteral("FOLRELDOC"), 4, true);
  EXPECT_EQ(escolhas, 0);
  ASSERT_TRUE(rel.Campos->Active());
  EXPECT_EQ(rel.Campos->FieldByName(QStringLiteral("TEXTO")).AsString(), QStringLiteral("ABC"));
  EXPECT_EQ(rel.Campos->FieldByName(QStringLiteral("ITEM")).AsInteger(), 4);
  EXPECT_EQ(rel.Campos->FieldByName(QStringLiteral("CODCOS")).AsInteger(), 3);
  EXPECT_TRUE(rel.ImprimirLogomarca);
  EXPECT_TRUE(rel.repDoc.Logomarca.isEmpty());  // missing file skipped
  EXPECT_EQ(rel.repDoc.Layout, layout);
  EXPECT_TRUE(rel.repDoc.Despejo().contains(QStringLiteral(";ABC ") +
                                            RelDocPreenchido(QStringLiteral("VALOR 3,00"), 20)))
      << rel.repDoc.Despejo().toStdString();
  EXPECT_EQ(rel.repDoc.Funcoes, TfrTvlFunctionLibrary::Funcoes());
  ASSERT_EQ(script.script.openedDocuments.size(), 1);
  QFile pdf(script.script.openedDocuments.first());
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  pdf.close();
  QFile::remove(pdf.fileName());
  // QTDOSPAG2 = 0: no page 2.
  EXPECT_EQ(rel.Dados_Pagina2->RecordCount(), 0);
}

TEST_P(RelDocTest, ChoiceCancelledAndInvalidLayout) {
  Definicao(1, QStringLiteral("A"), QStringLiteral("SELECT 1 AS X FROM TCSOSE"), QStringLiteral("<l/>"));
  Definicao(2, QStringLiteral("B"), QStringLiteral("SELECT 1 AS X FROM TCSOSE"), QVariant());
  TdmFreeReport rel(*dm);
  int linhas = -1;
  rel.EscolheDocumento = [&](db::DataSet& lista) {
    linhas = lista.RecordCount();
    return false;
  };
  // Without codes every definition of the kind is offered.
  EXPECT_EQ(MensagemDe([&] { rel.ImprimeDocumentos({}, 1, QStringLiteral("FOLRELDOC"), 0, true); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(linhas, 2);
  // No definition of the kind: an empty list, and the cancel message.
  EXPECT_EQ(MensagemDe([&] { rel.ImprimeDocumentos({}, 1, QStringLiteral("OUTRO"), 0, true); }),
            QStringLiteral("Cancelado a pedido do usuário."));
  EXPECT_EQ(linhas, 0);
  // The choice of B, which has no graphic layout.
  rel.EscolheDocumento = [&](db::DataSet& lista) {
    return lista.Locate({QStringLiteral("CODREL")}, {2});
  };
  EXPECT_EQ(MensagemDe([&] { rel.ImprimeDocumentos({1, 2}, 1, QStringLiteral("FOLRELDOC"), 0, true); }),
            QStringLiteral("Layout inválido para o documento nº 2"));
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
}

TEST_P(RelDocTest, StoredSqlRunsOnlyAsAQuery) {
  Definicao(1, QStringLiteral("A"), QStringLiteral("DELETE FROM TCSOSE WHERE NUMOS = [INT_CHAVE]"), QStringLiteral("<l/>"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOSE (NUMOS, CODCOS) VALUES (5, 1)"));
  TdmFreeReport rel(*dm);
  EXPECT_FALSE(MensagemDe([&] { rel.ImprimeDocumento(1, 5, 0, true); }).isEmpty());
  EXPECT_EQ(dm->dba.SelectValue(QStringLiteral("SELECT COUNT(*) FROM TCSOSE")).toInt(), 1);

  struct Caso {
    const char* sql;
    bool ok;
  };
  for (const Caso& c : {Caso{"SELECT A FROM B", true}, Caso{" select a from b; ", true},
                        Caso{"WITH X AS (SELECT 1 AS A) SELECT A FROM X", true},
                        Caso{"SELECT 1; DELETE FROM B", false}, Caso{"UPDATE B SET A = 1", false},
                        Caso{"SELECT A FROM B WHERE 1 = (DELETE FROM C)", false}})
    EXPECT_EQ(SqlSomenteLeitura(QString::fromLatin1(c.sql)), c.ok) << c.sql;
}

TEST_P(RelDocTest, PageTwoListsEarlierOrdersOfTheProduct) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'TECNICO', 'x')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOOS (CODOCOROS, DESCROCOROS) VALUES (1, 'REVISAO')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOOS (CODOCOROS, DESCROCOROS) VALUES (38, 'IGNORADA')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSCOS (CODCOS, DESCRICAO) VALUES (1, 'CORRETIVA')"));
  Ordem(10, 1, 900, QStringLiteral("2026-03-01T10:00:00"));  // the document's own order and item
  Ordem(11, 1, 900, QStringLiteral("2026-02-01T10:00:00"));
  Ordem(11, 2, 900, QStringLiteral("2026-01-20T10:00:00"));
  Ordem(12, 1, 900, QStringLiteral("2026-01-10T10:00:00"));
  Ordem(13, 1, 900, QStringLiteral("2026-01-05T10:00:00"), 38);  // excluded occurrence
  Ordem(14, 1, 901, QStringLiteral("2026-01-05T10:00:00"));      // another product
  Parametro(QStringLiteral("QTDOSPAG2"), 2);
  Parametro(QStringLiteral("QTDPRODOSPAG2"), 3);
  TdmFreeReport rel(*dm);
  EXPECT_EQ(rel.QtdOSPag2, 2);
  rel.MontaPagina2(10, 1);
  auto& t = *rel.Dados_Pagina2;
  // Order 11 twice (its two items, no products) reaches the limit of two.
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldByName(QStringLiteral("NRO_OS")).AsInteger(), 11);
  EXPECT_EQ(t.FieldByName(QStringLiteral("NOME_TECNICO")).AsString(), QStringLiteral("TECNICO"));
  EXPECT_EQ(t.FieldByName(QStringLiteral("CLASSIFICACAO")).AsString(), QStringLiteral("CORRETIVA"));
  EXPECT_EQ(t.FieldByName(QStringLiteral("DESCRICAO_SERVICO")).AsString().size(), 50);
  EXPECT_FALSE(t.FieldByName(QStringLiteral("TOTAL_MECANICO")).AsString().isEmpty());
  EXPECT_TRUE(t.FieldByName(QStringLiteral("CODPROD")).IsNull());
}

// Two items of the same earlier order: the first brings the order's product
// rows (up to QTDPRODOSPAG2, each with its highest unit price), the second
// one row without products.
TEST_P(RelDocTest, PageTwoProductsOfAnEarlierOrder) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'TECNICO', 'x')"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TCSOOS (CODOCOROS, DESCROCOROS) VALUES (1, 'REVISAO')"));
  Ordem(10, 1, 900, QStringLiteral("2026-03-01T10:00:00"));
  Ordem(11, 1, 900, QStringLiteral("2026-02-01T10:00:00"));
  Ordem(11, 2, 900, QStringLiteral("2026-01-20T10:00:00"));
  for (int p : {700, 701, 702})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (:P, :D)"),
                    {{QStringLiteral("P"), {p}}, {QStringLiteral("D"), {QStringLiteral("PECA %1").arg(p)}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMOS) "
                                 "VALUES (50, 1, 1, :D, 'P', 11)"),
                  {{QStringLiteral("D"), {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, NUMOS) "
                                 "VALUES (51, 1, 1, :D, 'V', 11)"),
                  {{QStringLiteral("D"), {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
  struct Item {
    int nota, seq, prod;
    double qtd, vlr;
  };
  for (const Item& i : {Item{50, 1, 700, 2, 10}, Item{50, 2, 700, 3, 12}, Item{50, 3, 701, 1, 5},
                        Item{50, 4, 702, 1, 1}, Item{51, 1, 700, 9, 99}})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT) "
                                   "VALUES (:N, :S, 1, :P, :Q, :V)"),
                    {{QStringLiteral("N"), {i.nota}}, {QStringLiteral("S"), {i.seq}}, {QStringLiteral("P"), {i.prod}},
                     {QStringLiteral("Q"), {i.qtd}}, {QStringLiteral("V"), {i.vlr}}});
  Parametro(QStringLiteral("QTDOSPAG2"), 5);
  Parametro(QStringLiteral("QTDPRODOSPAG2"), 2);
  TdmFreeReport rel(*dm);
  rel.MontaPagina2(10, 1);
  auto& t = *rel.Dados_Pagina2;
  ASSERT_EQ(t.RecordCount(), 3);
  QMap<qint64, QPair<double, double>> produtos;
  int semProduto = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    EXPECT_EQ(t.FieldByName(QStringLiteral("NRO_OS")).AsInteger(), 11);
    if (t.FieldByName(QStringLiteral("CODPROD")).IsNull())
      ++semProduto;
    else
      produtos[t.FieldByName(QStringLiteral("CODPROD")).AsInteger()] = {
          t.FieldByName(QStringLiteral("QTDNEG")).AsFloat(), t.FieldByName(QStringLiteral("VLRUNIT")).AsFloat()};
  }
  EXPECT_EQ(semProduto, 1);
  ASSERT_EQ(produtos.size(), 2);
  if (produtos.contains(700)) {
    EXPECT_EQ(produtos[700].first, 5.0);  // the order note only, not the sale
    EXPECT_EQ(produtos[700].second, 12.0);
  }
}

DV_DB_TEST_SUITE(RelDocTest);

}  // namespace
