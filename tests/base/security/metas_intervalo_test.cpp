// Budgets of one single interval: the end date, the quantity per product
// against the forecast, warnings, releases already decided and the
// quantities other notes realised.
#include "tests/base/security/MetasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Note 900, dated 20/03/2026, and product 1 exist before each test. Confere runs the check for
// that note, and its result shows in three places: a refusal is an exception, a release request is
// an entry in pedidosQuantidade, and a warning is a box read through Avisos.
class MetasIntervalo : public MetasTest {
 protected:
  void SetUp() override {
    MetasTest::SetUp();
    Insere("TGFPRO", {{"CODPROD", I(1)}, {"DESCRPROD", S("CIMENTO")}, {"CODGRUPOPROD", I(0)}});
    NotaM(900, QDate(2026, 3, 20), 0, 0, {{"STATUSNOTA", S("A")}});
  }
  // A budget of one interval by product, linked to TOP 10.
  void MetaIntervalo(int codMeta, const QDate& fim, const char* reacao, double percAviso = 0, int produto = 1) {
    Meta(codMeta, {{"PERIODO", I(10)}, {"TIPOMSG", S(reacao)}, {"PRODUTO", I(produto)}, {"CENTRORESULTADO", I(0)},
                   {"PERCAVISO", F(percAviso)}});
    // The start is fixed at 01/01/2026, before the note's date, so only the end passed in decides
    // whether note 900 falls inside the interval.
    Insere("TGMCFGI", {{"CODMETA", I(codMeta)}, {"DTINIC", D(QDate(2026, 1, 1))}, {"DTFIM", D(fim)}});
  }
  void Item(qint64 nuNota, int seq, double qtd, double entregue = 0) {
    Insere("TGFITE", {{"NUNOTA", I(nuNota)}, {"SEQUENCIA", I(seq)}, {"CODEMP", I(1)}, {"CODPROD", I(1)}, {"QTDNEG", F(qtd)},
                      {"QTDENTREGUE", F(entregue)}, {"PENDENTE", S("S")}, {"CODLOCALORIG", I(0)}});
  }
  void Confere() { M().ValidaIntervaloUnicoNota(10, 900); }
};

// Note 900 lies inside the interval of budget 1 (end 31/03) and after that of budget 2 (end
// 10/03). The message must name budget 2, so passing one budget does not end the check.
TEST_P(MetasIntervalo, DataDepoisDoFimDoIntervalo) {
  MetaIntervalo(1, QDate(2026, 3, 31), "L");
  MetaIntervalo(2, QDate(2026, 3, 10), "L");
  // The later end is tested first; the note is after the earlier end.
  EXPECT_EQ(dvtest::MensagemDe([&] { Confere(); }),
            "Data posterior a data máxima 10/03/2026 permitida no Orçamento 2.");
  // A note without items is refused all the same.
  EXPECT_TRUE(pedidosQuantidade.isEmpty());
}

TEST_P(MetasIntervalo, QuantidadeContraAPrevisao) {
  struct Caso {
    const char* nome;
    const char* reacao;
    bool comPrevisao;
    double previsto, outras, qtd, percAviso;
    int pedidos;
    const char* aviso;
  };
  // The quantity of the other note plus that of the item is held against the forecast. 40 + 50 =
  // 90 of 100 is over 80 % but within the forecast, so it only warns; 60 + 50 = 110 asks for a
  // release under L and warns under A. S asks even for 5 of 100, and under L a missing forecast
  // row makes 1 unit enough.
  const Caso casos[] = {
      {"dentro", "L", true, 100, 0, 50, 0, 0, ""},
      {"aviso de percentual", "L", true, 100, 40, 50, 80, 0,
       "AVISO: \n\nOrçamento: 1 com mais de 80% do previsto.\nProduto: CIMENTO"},
      {"acima pede liberacao", "L", true, 100, 60, 50, 0, 1, ""},
      {"acima so avisa", "A", true, 100, 60, 50, 0, 0, "Qtd acima do permitido.\n\nOrçamento: 1\nProduto: CIMENTO"},
      {"S sempre pede", "S", true, 100, 0, 5, 0, 1, ""},
      {"sem linha de previsao", "L", false, 0, 0, 1, 0, 1, ""},
      {"I nao confere", "I", true, 1, 0, 50, 0, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // SetUp runs once for the whole table of cases, so each case removes the budget and items of
    // the one before. Note 900 stays because nothing here would write it again.
    for (const char* t : {"TGMCFG", "TGMTME", "TGMCFGI", "TGMMET", "TGFITE"}) Db().ExecSQL(QStringLiteral("DELETE FROM %1").arg(t));
    Db().ExecSQL("DELETE FROM TGFCAB WHERE NUNOTA <> 900");
    metas.reset();  // the cache of TOPs lives with the module
    pedidosQuantidade.clear();
    script.script.shown.clear();
    MetaIntervalo(1, QDate(2026, 12, 31), c.reacao, c.percAviso);
    if (c.comPrevisao)
      Insere("TGMMET", {{"CODMETA", I(1)}, {"DTREF", D(QDate(2026, 1, 1))}, {"CODPROD", I(1)}, {"QTDPREV", F(c.previsto)}});
    if (c.outras != 0) {
      NotaM(901, QDate(2026, 2, 1), 0, 0);
      // For 60 realised the item is written as 65 negotiated with 5 delivered, which leaves 60.
      Item(901, 1, c.outras + 5, 5);  // what was delivered does not count
    }
    Item(900, 1, c.qtd);
    Confere();
    EXPECT_EQ(pedidosQuantidade.size(), c.pedidos) << pedidosQuantidade.join("|").toStdString();
    EXPECT_EQ(M().LiberacaoSolicitada, c.pedidos > 0);
    if (QLatin1String(c.aviso).isEmpty())
      EXPECT_TRUE(Avisos().isEmpty()) << Avisos().join("|").toStdString();
    else
      EXPECT_EQ(Avisos(), QStringList{QString::fromUtf8(c.aviso)});
  }
}

TEST_P(MetasIntervalo, LiberacaoJaDecididaEDevolucoes) {
  MetaIntervalo(1, QDate(2026, 12, 31), "L");
  Insere("TGMMET", {{"CODMETA", I(1)}, {"DTREF", D(QDate(2026, 1, 1))}, {"CODPROD", I(1)}, {"QTDPREV", F(100)}});
  Item(900, 1, 150);
  // Replaces the release, so one row at most exists for item 1 of note 900.
  auto liberacao = [&](double liberado, const char* reprovado) {
    Db().ExecSQL("DELETE FROM TSILIB");
    Insere("TSILIB", {{"NUCHAVE", I(900)}, {"TABELA", S("TGFITE")}, {"EVENTO", I(54)}, {"SEQUENCIA", I(1)},
                      {"SEQCASCATA", I(0)}, {"VLRLIBERADO", F(liberado)}, {"REPROVADO", S(reprovado)}});
  };
  // The item has 150 against a forecast of 100. A release of 150 covers it and no new request is
  // made.
  liberacao(150, "N");
  Confere();
  EXPECT_TRUE(pedidosQuantidade.isEmpty());
  // A release below the item's quantity is refused with a message instead of being requested
  // again.
  liberacao(120, "N");
  EXPECT_EQ(dvtest::MensagemDe([&] { Confere(); }),
            "Qtd acima do permitido na liberação.\n\nOrçamento: 1\nProduto: CIMENTO");
  liberacao(0, "S");
  EXPECT_EQ(dvtest::MensagemDe([&] { Confere(); }).toStdString(),
            std::string("SOLICITAÇÃO REPROVADA.\n\nOrçamento: 1\nProduto: CIMENTO"));

  // A purchase return of another note lowers the realised quantity.
  Db().ExecSQL("DELETE FROM TSILIB");
  // With the release gone only the return can bring the quantity down: 150 - 60 = 90, within the
  // forecast of 100.
  NotaM(902, QDate(2026, 2, 1), 0, 0, {{"TIPMOV", S("E")}});
  Item(902, 1, 60);
  Confere();
  EXPECT_TRUE(pedidosQuantidade.isEmpty());
  EXPECT_FALSE(M().LiberacaoSolicitada);
}

DV_DB_TEST_SUITE(MetasIntervalo);

}  // namespace
