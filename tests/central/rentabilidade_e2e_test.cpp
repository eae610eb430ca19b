// The profitability analysis, its editable form and the manager release on
// a stored order of three items at fixed costs, and the weekly limit of a
// Sunday. With DV_SCREENSHOT_DIR set the windows are saved there.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "base/conversoes.h"
#include "base/security/senha.h"
#include "base/servicos/ExibirAnaliseRentabilidade.h"
#include "base/servicos/frmLimiteVodeDuzu.h"
#include "commercial/central/frmLimiteVodeDuzu.h"
#include "commercial/central/frmSenhaLiberacao.h"
#include "commercial/central/frmVerMargem.h"
#include "commercial/central/frmVerMargemEdicao.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "base/componentes/TovGrade.h"
#include "base/TovQuery.h"
#include "base/forms/intervalos.h"
#include "platform/db/MemoryTable.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/Erros.h"
#include "tests/support/Estacoes.h"
#include "tests/support/UmaEstacaoGrava.h"
#include "tests/support/Fotos.h"

namespace rentabilidade_e2e_test {

// Company 1 (and its pair 501): 2 % variable cost, 10 % fixed cost, no
// taxes on the operation type. Order 500 of partner 1 on 01/12/2026:
//   item 1: product 10, 2 x 150 = 300, replacement cost 80 (purchase 70)
//   item 2: product 20, 1 x 50, cost 25 (22)
//   item 3: product 30, 3 x 33.33 = 99.99, cost 20 (18)
// Margins: 300 - 6 - 160 = 134; 50 - 1 - 25 = 24; 99.99 - 1.9998 - 60 =
// 37.9902; revenue 449.99, CMV 245, GV 8.9998, GF 44.999, profit 150.9912.
class ProfitabilityReleaseE2E : public MotorNotasTest {
 protected:
  // The order of these steps matters. The parameters go into the database before
  // CarregarParamComerciais(true) loads them, and the analysis is registered last, on top of
  // finished data. Tests call Ordem(500) through here, so each one starts from the same open order
  // with three items and three cost rows, and a changed figure here shifts the expected numbers in
  // all of them.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Parametro(QStringLiteral("PERCCUSFIXO"), {{QStringLiteral("NUMDEC"), 10}});
    ParamInteiro(QStringLiteral("KEP-TIPOCUSTO"), 0);
    ParamInteiro(QStringLiteral("KEP-TIPOCUSTO2"), 0);
    ParamTexto(QStringLiteral("COMPRAANARENT"), QStringLiteral("ENTRADACOMICMS"));
    CarregarParamComerciais(true);
    // Company 501 is inserted before the UPDATE that follows. That statement has no WHERE, so both
    // companies end up with the same percentages, and an analysis that reads costs or rates
    // through the pair gives the same result as one for company 1.
    Exec(QStringLiteral("INSERT INTO TGFEMP (CODEMP, NFE, NFSE) VALUES (501, 'N', 'N')"));
    Exec(QStringLiteral("UPDATE TGFEMP SET PERCPIS = 0, PERCCSL = 0, PERCCOFINS = 0, PERCCUSVAR = 2, PERCMARGEM = 0, "
                        "PERCCFSERVICO = 0, PERCCFFAB = 0, PERCCFOUTROS = 0, ICMSGERENCIA = 'N', TEMREAICMS = 'N'"));
    // With PIS, CSL and COFINS switched off here, the variable cost is PERCCUSVAR alone: 2 % of
    // 300, 50 and 99.99 gives 6, 1 and 1.9998. Switching one of them on would move the margins in
    // the expectations below.
    TOP(1100, QStringLiteral("P"),
        {{"EDITANALISERENTAB", "S"}, {"TEMPIS", "N"}, {"TEMCSL", "N"}, {"TEMCOFINS", "N"}, {"KEPDEV", 1},
         {"BONIFICACAO", "N"}});
    Parceiro(1, {{"LIMCRED", 5000}});
    for (int p : {10, 20, 30}) Produto(p);
    Ordem(500);
    // The two costs of a product differ on purpose: the first goes to CUSREP and the second to
    // ENTRADACOMICMS. A test that mixed up the columns would show 70 where 80 is expected.
    Custo(10, 80, 70);
    Custo(20, 25, 22);
    Custo(30, 20, 18);
    Usuario(0, QStringLiteral("SUP"), QStringLiteral("x"), QString());
    RegistraAnaliseRentabilidade(*dm);
  }
  // The hooks are static and outlive the test, while the lambdas that tests store in them capture
  // local variables by reference. Left in place, the next test to open a window would write into
  // dead locals, so each hook gets its modal default back. The registrations made with this test's
  // dm are emptied before the base class tears down.
  void TearDown() override {
    TfrmVerMargem::ExecutaModal = [](TfrmVerMargem& f) { return f.exec(); };
    TfrmVerMargem::ImprimeDados = ImprimeDadosAnalise;
    TfrmVerMargemEdicao::ExecutaModal = [](TfrmVerMargemEdicao& f) { return f.exec(); };
    TfrmLimiteVodeDuzuJanela::ExecutaModal = [](TfrmLimiteVodeDuzuJanela& d) { return d.exec(); };
    RegistroAnaliseRentabilidade::Registra({});
    RegistroLimiteVodeDuzu::Registra({});
    MotorNotasTest::TearDown();
  }
  // Writes the same three items under any number and status, so a test can make independent copies
  // of the order. The status goes into the header and into each item. VLRNOTA is stored as 449.99
  // and not computed, which means that changing an item below also requires changing this figure.
  void Ordem(qint64 nuNota, const QString& status = QStringLiteral("A")) {
    Nota(nuNota, 1100, QStringLiteral("P"),
         {{"CODPARC", 1},       {"STATUSNOTA", status}, {"VLRNOTA", 449.99},  {"VLRICMS", 0},   {"VLRDESCTOT", 0},
          {"VLRDESCTOTITEM", 0}, {"VLRJURO", 0},        {"VLRDESTAQUE", 0},   {"VLREMB", 0},    {"IPIEMB", 0},
          {"VLRICMSEMB", 0},    {"TIPIPIEMB", "N"},    {"VLRFRETE", 0},      {"ICMSFRETE", 0}, {"TIPFRETE", "N"},
          {"CIF_FOB", "F"},     {"PERCDESC", 0},       {"VLRSEG", 0}});
    const QVariantMap zeros{{"VLRDESC", 0}, {"VLRREPRED", 0}, {"VLRSUBST", 0}, {"VLRIPI", 0}, {"VLRICMS", 0},
                            {"BASEICMS", 0}, {"AD_VLROUTROS", 0}, {"CODCFO", 5102}, {"STATUSNOTA", status}};
    // The last argument is the table price, stored as VLRCUS beside the price charged. The margin
    // figures do not use it; the release dialog does: 2 x 160 + 1 x 55 + 3 x 35 = 480 against
    // 449.99 charged is a discount of 30.01.
    auto item = [&](int seq, int prod, double qtd, double unit, double tabela) {
      QVariantMap e = zeros;
      e.insert(QStringLiteral("VLRCUS"), tabela);
      Item(nuNota, seq, prod, qtd, unit, e);
    };
    item(1, 10, 2, 150, 160);
    item(2, 20, 1, 50, 55);
    item(3, 30, 3, 33.33, 35);
  }
  // The row is dated 1 November 2026, a month before the order, so it is already in force on the
  // order's date. It belongs to company 1, location 0 and a blank control; costs of the paired
  // company have to be inserted separately.
  void Custo(int prod, double cusRep, double compra) {
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", prod}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2026, 11, 1)}, {"CUSREP", cusRep}, {"ENTRADACOMICMS", compra}});
  }
  // A QVariant that is empty or not numeric converts to 0. A comparison with 0 therefore proves
  // something only for queries that return a value in any case, such as COUNT(*).
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // Reads the whole column and leaves the dataset after its last row, so a caller that needs a
  // current row must position it again with First or Locate. QString::number writes a decimal
  // point whatever the regional settings, which is why these expectations read 134.0000 while
  // those taken from edit fields read 150,99.
  static QStringList Coluna(db::DataSet& ds, const char* campo, int casas = 2) {
    QStringList r;
    for (ds.First(); !ds.Eof(); ds.Next()) r << QString::number(ds.FieldByName(QLatin1String(campo)).AsFloat(), 'f', casas);
    return r;
  }
  // The digest is computed from the name together with the password, so a stored digest fits only
  // this user name; whoever changes INTERNO later must pass the same name again. The letters go to
  // CONTACESSO, from which the release dialog takes what the manager may do.
  void Usuario(int cod, const QString& nome, const QString& senha, const QString& letras) {
    Insere(QStringLiteral("TSIUSU"), {{"CODUSU", cod}, {"NOMEUSU", nome}, {"INTERNO", DigestSenha(nome, senha)},
                                      {"CONTACESSO", letras}});
  }
};

TEST_P(ProfitabilityReleaseE2E, AnalysisPerProductWithBarsAndBands) {
  // The first entry names the figure to be rated and the others are bands of threshold, font
  // colour, background and text. Item 3 has 37.9902 / 99.99 = 37.99 %, below 40, and becomes
  // BAIXA. Item 1 has 44.67 %, passes over the short line at 50 and reaches BOA at 999.
  dm->SalvarConfiguracao(0, QStringLiteral("ESTUPRAR"),
                         {QStringLiteral("Margem de Contribuição"), QStringLiteral("40;clWhite;clRed;BAIXA"),
                          QStringLiteral("50;clBlack;clYellow"), QStringLiteral("999;clBlack;clLime;BOA")});
  // The form is reachable only inside the modal hook, so the hook copies what it sees into these
  // locals and the assertions follow once the call has returned. The same lambdas serve both calls
  // below, hence lists filled by appending are cleared first.
  QStringList margens, bandas, impressas;
  rentab::TBarras barras;
  QString lucro, faturamento;
  bool valoresVisiveis = false;
  // Stands in for the printer and notes the title and the visible fields only. A column hidden
  // from the user thus counts as not printed, which is what the LUCRO and CODPROD checks rely on.
  TfrmVerMargem::ImprimeDados = [&](const QString& titulo, db::DataSet& dados) {
    impressas.clear();
    impressas << titulo;
    for (int i = 0; i < dados.FieldCount(); ++i)
      if (dados.Fields(i).Visible) impressas << dados.Fields(i).FieldName();
  };
  TfrmVerMargem::ExecutaModal = [&](TfrmVerMargem& f) {
    margens = Coluna(*f.queItens, "MARGEMCONTRIB", 4);
    bandas.clear();
    for (f.queItens->First(); !f.queItens->Eof(); f.queItens->Next())
      bandas << f.queItens->FieldByName(QStringLiteral("PREFERENCIA")).AsString();
    // The click has to come before the panel is read. Walking the rows above moved the cursor, and
    // only this button draws the totals of the whole order, 449,99 and 150,99, instead of the
    // figures of one row.
    f.btnApresentarClick();
    barras = f.painel->Ultimo;
    lucro = f.painel->ediLucro->text();
    faturamento = f.painel->ediFAT->text();
    // The hook replaces exec(), so the form has not been shown and isVisible() would be false in
    // either case. isVisibleTo asks whether the panel would appear if the form were shown.
    valoresVisiveis = f.panSuperior->isVisibleTo(&f);
    f.Imprimir1Click();
    // The picture is taken only in the run with amounts, so the second call, for user 7, does not
    // overwrite it with a window that has none.
    if (f.ExibeValores) {
      f.resize(1000, 640);
      dvtest::Foto(f, "frmVerMargem.png");
    }
    return 0;
  };
  ExibirAnaliseRentabilidade(500, -1);
  EXPECT_EQ(margens, (QStringList{"134.0000", "24.0000", "37.9902"}));
  // MC of each product over its revenue: 44.7 %, 48 %, 38 %; the three-field
  // line gives no band.
  EXPECT_EQ(bandas, (QStringList{"BOA", "BOA", "BAIXA"}));
  EXPECT_EQ(faturamento, QStringLiteral("449,99"));
  EXPECT_EQ(lucro, QStringLiteral("150,99"));
  // Widths are shares of 343 pixels cut to whole numbers: 245 / 449.99 x 343 = 186.7 gives 186,
  // and the variable cost's 6.9 gives 6. Margin and profit run to the right edge at 356, so they
  // take up the lost pixels: 205 + 151 and 239 + 117 both end there.
  EXPECT_EQ(barras.cmv, (rentab::TRetangulo{13, 59, 186, 44}));
  EXPECT_EQ(barras.mc, (rentab::TRetangulo{205, 59, 151, 44}));
  EXPECT_EQ(barras.lucro, (rentab::TRetangulo{239, 103, 117, 44}));
  EXPECT_TRUE(valoresVisiveis);
  EXPECT_TRUE(impressas.contains(QStringLiteral("LUCRO")));
  EXPECT_FALSE(impressas.contains(QStringLiteral("CODPROD")));
  EXPECT_TRUE(script.script.shown.empty()) << "every product has a cost";

  // A product without a cost row drops out, with the notice; a user who may
  // not see values sees no amounts, neither on screen nor in print.
  Exec(QStringLiteral("DELETE FROM TGFCUS WHERE CODPROD = 30"));
  Usuario(7, QStringLiteral("VENDEDOR"), QStringLiteral("x"), QString());
  // Usuario does not fill this column, so it is set afterwards. The second call passes 7 and
  // follows this user's setting, whereas the first passed -1 and showed the amounts.
  Exec(QStringLiteral("UPDATE TSIUSU SET EXIBIRVALANALRENT = 'N' WHERE CODUSU = 7"));
  ExibirAnaliseRentabilidade(500, 7);
  EXPECT_EQ(margens, (QStringList{"134.0000", "24.0000"}));
  ASSERT_FALSE(script.script.shown.empty());
  EXPECT_EQ(script.script.Last().text,
            QStringLiteral("Não serão apresentados todos os Produtos desta NF porque \r\nalguns produtos estão sem Custo!"));
  EXPECT_FALSE(valoresVisiveis);
  EXPECT_FALSE(impressas.contains(QStringLiteral("LUCRO")));
}

// One long run over the life of the editable analysis: draw, type a cost, reprice, write, reopen,
// and then four refused writes. The steps depend on each other, because the prices and costs
// written by the first form are what the reopened one reads. Orders 501 to 503 are fresh copies,
// so a refusal can be checked against the untouched price of 150.
TEST_P(ProfitabilityReleaseE2E, EditableAnalysisPricesAndWritesTheOrder) {
  Motor();
  QString sessao;
  QStringList custos, compras, sugestao, margem30, apos;
  double vlrUnitBanco = 0, custoDigitado = 0, margemDigitada = 0;
  bool marcado = false, marcadoCusto = false;
  int alturaTopo = 0;
  QStringList desenhos;
  QVariant fundoItem, fundoCusto;
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    sessao = f.Sessao;
    // Moving to a row draws it with its net value as revenue; a move that
    // leaves the grid at its beginning draws nothing.
    f.queMargemIte->First();
    f.queMargemIte->Next();
    desenhos << f.painel->ediFAT->text() + QLatin1Char('/') + f.painel->ediCMV->text();
    f.queMargemIte->First();
    desenhos << f.painel->ediFAT->text();
    // The button draws the whole order, 300 + 50 + 99.99 = 449,99. Entering the grid afterwards
    // returns the panel to the current row, item 1 with 300,00. The four texts in desenhos must be
    // collected in exactly this sequence.
    f.btnApresentarClick();
    desenhos << f.painel->ediFAT->text();
    f.griMargemEnter();
    desenhos << f.painel->ediFAT->text();
    custos = Coluna(*f.queMargemIte, "CUSREP");
    compras = Coluna(*f.queMargemIte, "CUSREP2");
    // A cost typed into the grid is kept in this analysis' row and marked.
    db::GridModel& modelo = *f.griMargem->Modelo();
    int coluna = -1;
    // The column is looked up by field name, so the test does not depend on the order in which the
    // grid arranges its columns.
    for (int c = 0; c < modelo.columnCount(); ++c)
      if (modelo.FieldAt(c)->FieldName() == QLatin1String("CUSREP")) coluna = c;
    // Without the fixed cost and profit the result area is 110 high; the
    // cells the user cannot change are painted in the button face colour.
    alturaTopo = f.panSuperior->maximumHeight();
    int colItem = -1;
    for (int c = 0; c < modelo.columnCount(); ++c)
      if (modelo.FieldAt(c)->FieldName() == QLatin1String("SEQUENCIA")) colItem = c;
    // Model rows count from 0, so row 1 is the item with SEQUENCIA 2. The same row is used for the
    // typed cost below.
    fundoItem = modelo.data(modelo.index(1, colItem), Qt::BackgroundRole);
    fundoCusto = modelo.data(modelo.index(1, coluna), Qt::BackgroundRole);
    // The text carries a decimal comma, as a user would type it. The row is posted by submit(),
    // and only after that can the query below find 30.5 in TGFARE. The query filters by this
    // form's Sessao because costs of a written result are kept in the same table under a blank
    // one.
    EXPECT_TRUE(modelo.setData(modelo.index(1, coluna), QStringLiteral("30,5")));
    modelo.submit();
    custoDigitado = Num(QStringLiteral("SELECT VLRCUSTO FROM TGFARE WHERE NUNOTA = 500 AND SEQUENCIA = 2 AND SESSAO = '%1'")
                            .arg(f.Sessao));
    marcadoCusto = f.Alteradas.contains(QStringLiteral("CUSREP2"));
    // The row is located by its key, since the cursor cannot be trusted after the recalculation.
    // The -1 keeps a failed search apart from the expected margin of 50 - 1 - 30.5 = 18.5.
    margemDigitada = f.queMargemIte->Locate(QStringLiteral("SEQUENCIA"), {2})
                         ? f.queMargemIte->FieldByName(QStringLiteral("MARGEMCONTRIB")).AsFloat()
                         : -1;
    f.ediSugCliente->setText(QStringLiteral("1000"));
    f.btnGerarSugestaoClick();
    sugestao = Coluna(*f.queMargemIte, "VLRUNIT");
    // Marks are made of the field name followed by the item's SEQUENCIA: VLRUNIT3 is the price of
    // item 3, and CUSREP2 above is the CUSREP typed on item 2.
    marcado = f.Alteradas.contains(QStringLiteral("VLRUNIT3"));
    // This is read before anything is written. The grid already shows 333.34 here while TGFITE
    // must still hold 150, since repricing works on the analysis only.
    vlrUnitBanco = Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1"));
    f.ediMargem1->setText(QStringLiteral("30"));
    f.rbtFixo->setChecked(true);
    // Starting from the suggested prices or from the original ones leads to the same result,
    // because the target depends on the cost. Item 1 comes down from 666.68 to 235.29, which is
    // 215.695 per unit, rounded to 215.70, and 333.34 - 215.70 = 117.64. Item 2 is priced from a
    // cost of 25, not the typed 30,5: 25 / 0.68 = 36.76.
    f.btnGerarBasMargem1Click();
    margem30 = Coluna(*f.queMargemIte, "VLRUNIT");
    dvtest::Foto(f, "frmVerMargemEdicao.png");
    // The suggestion is generated again so that the order is written with the prices for 1000 and
    // not with those of the 30 % margin, which were only needed for the check and the picture.
    f.ediSugCliente->setText(QStringLiteral("1000"));
    f.btnGerarSugestaoClick();
    f.btnGravaPedidoClick();
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(500);
  EXPECT_EQ(custos, (QStringList{"80.00", "25.00", "20.00"}));
  EXPECT_EQ(compras, (QStringList{"70.00", "22.00", "18.00"}));
  EXPECT_EQ(desenhos, (QStringList{"50,00/25,00", "50,00", "449,99", "300,00"}));
  EXPECT_EQ(alturaTopo, 110);
  EXPECT_EQ(fundoItem.value<QColor>(), QPalette().color(QPalette::Button));
  EXPECT_FALSE(fundoCusto.isValid()) << "an editable cell keeps the grid's own background";
  EXPECT_EQ(custoDigitado, 30.5);
  EXPECT_TRUE(marcadoCusto);
  EXPECT_DOUBLE_EQ(margemDigitada, 50 - 1 - 30.5) << "the recalculation used the typed cost";
  // 666.68 + 111.11 + 222.20 = 999.99: the cent goes to the last item.
  EXPECT_EQ(sugestao, (QStringList{"333.34", "111.11", "74.07"}));
  EXPECT_TRUE(marcado);
  EXPECT_EQ(vlrUnitBanco, 150) << "a recalculation leaves the note as it was";
  // n = Arredonda(cost / (1 - 0.30 - 2 %)): 235.29, 36.76, 88.24.
  EXPECT_EQ(margem30, (QStringList{"117.64", "36.76", "29.41"}));
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Pedido atualizado com sucesso."));
  const auto itens = conv::Linhas(dm->dba,
                                  QStringLiteral("SELECT VLRUNIT, VLRTOT, VLRDESC FROM TGFITE WHERE NUNOTA = 500 ORDER BY SEQUENCIA"));
  QStringList gravados;
  for (const auto& l : itens)
    gravados << QStringLiteral("%1/%2/%3").arg(conv::Numero(l, "VLRUNIT")).arg(conv::Numero(l, "VLRTOT")).arg(conv::Numero(l, "VLRDESC"));
  // The stored totals come from the rounded unit prices: 666.68 + 111.11 + 3 x 74.07 = 1000.00.
  // That is why the header total below can be compared with 1000.
  EXPECT_EQ(gravados, (QStringList{"333.34/666.68/0", "111.11/111.11/0", "74.07/222.21/0"}));
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 500")), 1000, 0.005)
      << "the note engine totalled the written prices";
  // The costs stay with the written result, under no analysis' key.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = 500 AND SESSAO = ' '")), 3);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = 500 AND SESSAO <> ' '")), 0);

  // Reopened, the analysis starts from the kept costs, not from TGFCUS.
  Exec(QStringLiteral("UPDATE TGFARE SET VLRCUSTO = 90 WHERE NUNOTA = 500 AND SEQUENCIA = 1"));
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    apos = Coluna(*f.queMargemIte, "CUSREP");
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(500);
  EXPECT_EQ(apos, (QStringList{"90.00", "25.00", "20.00"}));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = 500 AND SESSAO <> ' '")), 0)
      << "closing drops the analysis' own rows";

  // A confirmed order is refused and stays as it was.
  Ordem(501, QStringLiteral("L"));
  QString erro;
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    f.ediSugCliente->setText(QStringLiteral("1000"));
    f.btnGerarSugestaoClick();
    // MensagemDe runs the action and hands back the text of the error it raised, or an empty text
    // when there was none. The refusal can thus be compared after the form is closed.
    erro = dvtest::MensagemDe([&] { f.btnGravaPedidoClick(); });
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(501);
  EXPECT_EQ(erro, QStringLiteral("Nota confirmada não pode ser alterada."));
  EXPECT_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 501 AND SEQUENCIA = 1")), 150);

  // An order with an NF-e status, and one changed by someone else after it
  // was read, are refused and keep what they had.
  Ordem(502);
  // The order was created open, so the NF-e status is the one thing that can cause the refusal.
  // The hook installed for order 501 is still active and puts the new message into erro.
  Exec(QStringLiteral("UPDATE TGFCAB SET STATUSNFE = 'A' WHERE NUNOTA = 502"));
  ExibirAnaliseRentabilidadeEdicao(502);
  EXPECT_EQ(erro, QStringLiteral("Nota com situação de NF-e não pode ser alterada."));
  Ordem(503);
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    f.ediSugCliente->setText(QStringLiteral("1000"));
    f.btnGerarSugestaoClick();
    // This update plays the other user. It has to run between the form's reading of the order and
    // the click that writes. It touches item 2 only, yet item 1 must also keep its 150: one
    // changed item refuses the write as a whole.
    Exec(QStringLiteral("UPDATE TGFITE SET VLRDESC = 5 WHERE NUNOTA = 503 AND SEQUENCIA = 2"));
    erro = dvtest::MensagemDe([&] { f.btnGravaPedidoClick(); });
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(503);
  EXPECT_EQ(erro, QStringLiteral("Nota alterada por outro usuário."));
  EXPECT_EQ(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 503 AND SEQUENCIA = 1")), 150);

  // A user without the alter right of the order's header writes nothing.
  Usuario(8, QStringLiteral("SEMDIREITO"), QStringLiteral("x"), QString());
  // The user is changed before the form opens. Order 503 is read anew, with the discount of 5
  // already stored, so the conflict of the previous step cannot hide the missing right. User 0 is
  // logged in again at the end.
  dm->SetaUsuarioLogado(8);
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    erro = dvtest::MensagemDe([&] { f.btnGravaPedidoClick(); });
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(503);
  EXPECT_EQ(erro, QStringLiteral("Alteração proibida pelo controle de acesso."));
  dm->SetaUsuarioLogado(0);
}

// The purchase history of an item's product and its costs copied from a
// purchase of the paired company.
TEST_P(ProfitabilityReleaseE2E, PurchaseHistoryAndCopiedCosts) {
  Motor();
  ParamInteiro(QStringLiteral("NRODIASNOTA"), 30);
  Parceiro(2, {{"NOMEPARC", "FORNECEDOR"}});
  TOP(1200, QStringLiteral("C"));
  // The date is relative to today because the permitted start is counted back from today as well.
  // Five days lie well inside the 30 of NRODIASNOTA; a fixed date would drop out of the window
  // with time.
  const QDate compra = QDate::currentDate().addDays(-5);
  Nota(700, 1200, QStringLiteral("C"),
       {{"CODEMP", 501}, {"CODPARC", 2}, {"STATUSNOTA", "L"}, {"DTNEG", compra}, {"NUMNOTA", 4321}});
  Item(700, 1, 10, 10, 60, {{"CODEMP", 501}, {"ATUALESTOQUE", 1}, {"STATUSNOTA", "L"}, {"VLRDESC", 0}, {"VLRIPI", 0},
                            {"VLRSUBST", 0}});
  // The costs 77 and 65 differ from the 80 and 70 of company 1, so the copy is visible in both
  // columns. The row is dated on the day of the purchase, which makes it the cost in force at that
  // purchase.
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 10}, {"CODEMP", 501}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", QDateTime(compra, QTime(0, 0))}, {"CUSREP", 77}, {"ENTRADACOMICMS", 65}});
  QStringList fornecedores, copiados;
  QString limite, vazio;
  double custoGuardado = 0;
  TfrmVerMargemEdicao::ExecutaModal = [&](TfrmVerMargemEdicao& f) {
    f.queMargemIte->First();
    f.pagAnalise->setCurrentWidget(f.tbsCompras);
    f.btnAplicarClick();
    // VLRLIQ is the net value per unit: 10 units at 60 give a line of 600, and the list shows 60.
    // The loop ends after the last row, so First() below is needed before the costs can be copied
    // from the current purchase.
    for (f.queMovto->First(); !f.queMovto->Eof(); f.queMovto->Next())
      fornecedores << f.queMovto->FieldByName(QStringLiteral("NOMEPARC")).AsString() + QLatin1Char('/') +
                          QString::number(f.queMovto->FieldByName(QStringLiteral("VLRLIQ")).AsFloat());
    dvtest::Foto(f, "frmVerMargemEdicao_compras.png");
    f.queMovto->First();
    f.mnuCopiarCustosClick();
    f.LocalizaSequencia(1);
    copiados << QString::number(f.queMargemIte->FieldByName(QStringLiteral("CUSREP")).AsFloat())
             << QString::number(f.queMargemIte->FieldByName(QStringLiteral("CUSREP2")).AsFloat());
    // The copied cost is in TGFARE under this form's session straight away, before the order has
    // been written.
    custoGuardado = Num(QStringLiteral("SELECT VLRCUSTO2 FROM TGFARE WHERE NUNOTA = 500 AND SEQUENCIA = 1 AND SESSAO = '%1'")
                            .arg(f.Sessao));
    // A start before the permitted limit, and a product never bought.
    f.datPeriodo->SetInicio(os::DateOf(os::Now()) - 40);
    limite = dvtest::MensagemDe([&] { f.btnAplicarClick(); });
    // The refused start date is cleared first, otherwise it would be reported again in place of
    // the missing purchase. The tab is already the current one, so its show handler is called by
    // hand after moving to item 2, whose product 20 has no purchase.
    f.datPeriodo->SetInicio(0);
    f.LocalizaSequencia(2);
    f.tbsComprasShow();
    vazio = dvtest::MensagemDe([&] { f.btnAplicarClick(); });
    return 0;
  };
  ExibirAnaliseRentabilidadeEdicao(500);
  EXPECT_EQ(fornecedores, (QStringList{QStringLiteral("FORNECEDOR/60")}));
  // A purchase of company 501: CUSREP by the cost type of KEP-TIPOCUSTO2.
  EXPECT_EQ(copiados, (QStringList{QStringLiteral("77"), QStringLiteral("65")}));
  EXPECT_EQ(custoGuardado, 65);
  EXPECT_EQ(limite, QStringLiteral("Data inicial menor que o limite permitido (%1) conforme parâmetro \"NRODIASNOTA\".")
                        .arg(os::DateToStr(os::DateOf(os::Now()) - 30)));
  EXPECT_EQ(vazio, QStringLiteral("Não encontrado movimento de compra para o produto 20"));
}

TEST_P(ProfitabilityReleaseE2E, ManagerReleasesCreditAndDiscount) {
  ParamLogico(QStringLiteral("DV_LIBTSILIB"), "N");
  // The parameter is stored first and then the keys are reloaded, so that dm sees it. With N the
  // dialog works with its own figures and writes TGFLIB; the weekly limit test below shows the
  // default with those figures hidden.
  dm->CarregaChavesDV();
  Usuario(10, QStringLiteral("GERENTE"), QStringLiteral("segredo"), QStringLiteral("EF"));
  Usuario(11, QStringLiteral("ESTOQUE"), QStringLiteral("segredo"), QStringLiteral("E"));
  // An open receivable of 4700 for the same partner, not tied to the order. With the limit of 5000
  // from SetUp it leaves room for 300, less than the 449.99 of the order, so the limit is
  // exceeded.
  Insere(QStringLiteral("TGFFIN"), {{"NUFIN", 1}, {"CODEMP", 1}, {"NUNOTA", 0}, {"RECDESP", 1}, {"CODPARC", 1},
                                    {"DTNEG", Dt(2026, 11, 1)}, {"DTVENC", Dt(2026, 12, 20)}, {"DHMOV", DtHr(2026, 11, 1)},
                                    {"VLRDESDOB", 4700}, {"PROVISAO", "N"}});
  TfrmSenhaLiberacao dlg(*dm);
  EXPECT_FALSE(dlg.LiberacoesOcultas());
  // NuNota must be set before FormShowLiberacao, which loads the figures of that note. The handler
  // is called directly because the dialog is not shown here.
  dlg.NuNota = 500;
  dlg.FormShowLiberacao();
  EXPECT_EQ(dlg.ediVlrNota->text(), QStringLiteral("449,99"));
  EXPECT_EQ(dlg.ediLimite->text(), QStringLiteral("5.000,00"));
  EXPECT_EQ(dlg.ediDebito->text(), QStringLiteral("4.700,00"));
  EXPECT_TRUE(dlg.LimiteExcedido) << "5000 below 449.99 + 4700";
  // Table prices 320 + 55 + 105 = 480: 30.01 taken, 6.25 %.
  EXPECT_EQ(dlg.ediDesc->text(), QStringLiteral("30,01"));
  EXPECT_EQ(dlg.ediPercDesc->text(), QStringLiteral("6,25"));
  EXPECT_TRUE(dlg.btnOK->isEnabled());
  // The margin tab: shown for a manager (E) whose password is right; an
  // order without ICMS takes a typed rate into its variable cost.
  EXPECT_FALSE(dlg.pagLiberacao->isTabVisible(1));
  dlg.ediNomeUsu->setText(QStringLiteral("GERENTE"));
  dlg.ediSenha->setText(QStringLiteral("errada"));
  // Setting the text does not leave the field, so the exit handler that checks the password is
  // called by hand. The wrong password must leave the tab hidden, and the right one then reveals
  // it.
  dlg.ediSenhaExit();
  EXPECT_FALSE(dlg.pagLiberacao->isTabVisible(1));
  dlg.ediSenha->setText(QStringLiteral("segredo"));
  dlg.ediSenhaExit();
  EXPECT_TRUE(dlg.pagLiberacao->isTabVisible(1));
  EXPECT_FALSE(dlg.ediAliqICMS->isHidden());
  // The field is fetched again on each call, because the click with a rate changes the query's
  // result. It reads 2 % of 449.99 = 8.9998 first, and with 18 % of ICMS added 89.998.
  auto gasto = [&] { return dlg.queMargem->FieldByName(QStringLiteral("CUSTOVARIAVEL")).AsFloat(); };
  EXPECT_NEAR(gasto(), 8.9998, 1e-6);
  dlg.ediAliqICMS->setText(QStringLiteral("18"));
  dlg.btnICMClick();
  EXPECT_NEAR(gasto(), 8.9998 + 449.99 * 0.18, 1e-6);
  EXPECT_EQ(dlg.queProdMargem->RecordCount(), 3);
  dlg.ediAliqICMS->setText(QStringLiteral("18; DROP TABLE TGFCAB"));
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnICMClick(); }), QStringLiteral("Alíquota ICMS inválida."));
  dlg.ediAliqICMS->setText(QStringLiteral("0"));
  dlg.chkLimCred->setChecked(true);
  dlg.chkDescTotal->setChecked(true);
  dlg.memJustificativa->setPlainText(QStringLiteral("Cliente antigo"));
  dlg.ediNomeUsu->setText(QStringLiteral("GERENTE"));
  dlg.ediSenha->setText(QStringLiteral("segredo"));
  dvtest::Foto(dlg, "frmSenhaLiberacao.png");
  EXPECT_EQ(dvtest::MensagemDe([&] { dlg.btnOKClick(); }), QString());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const auto lib = conv::Linhas(dm->dba, QStringLiteral("SELECT CODUSU, LIBERACOES, OBS, DT FROM TGFLIB WHERE NUNOTA = 500"));
  ASSERT_EQ(lib.size(), 1);
  EXPECT_EQ(conv::Inteiro(lib.first(), "CODUSU"), 10);
  // Each released key ends with a semicolon and carries the amount that applied: the discount of
  // 30,01 and the credit limit itself, not the debt. Overdue and stock were not ticked and leave
  // no key.
  EXPECT_EQ(conv::TextoBruto(lib.first(), "LIBERACOES"), QStringLiteral("Prod=30,01;Limit=5.000,00;"));
  EXPECT_EQ(conv::Texto(lib.first(), "OBS"), QStringLiteral("Cliente antigo"));
  EXPECT_FALSE(lib.first().value(QStringLiteral("DT")).isNull());

  // A manager without F keeps the stored credit release, whatever its box.
  TfrmSenhaLiberacao sem(*dm);
  sem.NuNota = 500;
  sem.FormShowLiberacao();
  EXPECT_TRUE(sem.chkLimCred->isChecked()) << "the stored keys are shown";
  // The boxes are set against the stored state: the credit release is taken away and the overdue
  // one added. ESTOQUE has only the letter E, so the OK succeeds without an error and yet the
  // stored text stays exactly the same.
  sem.chkLimCred->setChecked(false);
  sem.chkAtraso->setChecked(true);
  sem.chkEstoque->setChecked(false);
  sem.ediNomeUsu->setText(QStringLiteral("ESTOQUE"));
  sem.ediSenha->setText(QStringLiteral("segredo"));
  EXPECT_EQ(dvtest::MensagemDe([&] { sem.btnOKClick(); }), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = 500")).toString(),
            QStringLiteral("Prod=30,01;Limit=5.000,00;"));

  // Three wrong passwords; the fourth press closes the dialog unchecked.
  TfrmSenhaLiberacao tres(*dm);
  tres.NuNota = 500;
  tres.FormShowLiberacao();
  tres.chkAtraso->setChecked(true);
  tres.ediNomeUsu->setText(QStringLiteral("GERENTE"));
  tres.ediSenha->setText(QStringLiteral("errada"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dvtest::MensagemDe([&] { tres.btnOKClick(); }), QStringLiteral("Usuário/Senha \"GERENTE\" com senha inválida!"));
  // The right password is used for the fourth press. The dialog still ends with mrCancel and the
  // row stays as it was, which shows that the number of failures decides and not the last input.
  tres.ediSenha->setText(QStringLiteral("segredo"));
  EXPECT_EQ(dvtest::MensagemDe([&] { tres.btnOKClick(); }), QString());
  EXPECT_EQ(tres.result(), ui::mrCancel);
  EXPECT_EQ(Valor(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = 500")).toString(),
            QStringLiteral("Prod=30,01;Limit=5.000,00;"));

  // Every key at once does not fit in the row.
  TfrmSenhaLiberacao cheio(*dm);
  cheio.NuNota = 500;
  cheio.FormShowLiberacao();
  // The boxes are collected by type and not by name, so a box added to the dialog joins this check
  // by itself.
  for (QCheckBox* c : cheio.findChildren<QCheckBox*>()) {
    c->setEnabled(true);
    c->setChecked(true);
  }
  cheio.ediNomeUsu->setText(QStringLiteral("GERENTE"));
  cheio.ediSenha->setText(QStringLiteral("segredo"));
  EXPECT_EQ(dvtest::MensagemDe([&] { cheio.btnOKClick(); }), QStringLiteral("Espaço para liberação esgotado."));

  // The hub's "Liberar Limites..." opens this dialog while TSILIB is off,
  // one instance kept for the application.
  QList<TfrmSenhaLiberacao*> mostrados;
  QList<qint64> notas;
  ExecutaSenhaLiberacao = [&](TfrmSenhaLiberacao& d) {
    mostrados << &d;
    notas << d.NuNota;
    return 0;
  };
  ExibeLiberacaoLimites(*dm, 500);
  ExibeLiberacaoLimites(*dm, 501);
  // TearDown does not restore this hook, and the lambda above captures two local lists, so it is
  // put back as soon as both calls are done. The two stored addresses must be equal while the note
  // numbers differ: one dialog, set to another note each time.
  ExecutaSenhaLiberacao = [](TfrmSenhaLiberacao& d) { return d.exec(); };
  ASSERT_EQ(mostrados.size(), 2);
  EXPECT_EQ(mostrados[0], mostrados[1]);
  EXPECT_EQ(notas, (QList<qint64>{500, 501}));
  EXPECT_EQ(mostrados[0]->windowTitle(), QStringLiteral("Liberação"));

  // A confirmed note can be looked at, not released.
  Ordem(501, QStringLiteral("L"));
  TfrmSenhaLiberacao conf(*dm);
  conf.NuNota = 501;
  conf.FormShowLiberacao();
  EXPECT_FALSE(conf.btnOK->isEnabled());
}

// Five sales around one week test both of its borders and the choice of product group. The week
// runs from Sunday 13 to Saturday 19 December 2026, including the evening of its last day.
TEST_P(ProfitabilityReleaseE2E, WeeklyLimitOfASundayCountsThatSunday) {
  // This registration is made only here and not in SetUp; TearDown clears it. Without it the
  // pop-up entry of the release dialog would have nothing to open.
  RegistraLimiteVodeDuzu(*dm);
  ParamInteiro(QStringLiteral("TABFUNCCOCA"), 5);
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 10}, {"DESCRGRUPOPROD", "REFRIGERANTES"}, {"LIMCURVA_C", 3}});
  Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 11}, {"DESCRGRUPOPROD", "SUCOS"}, {"LIMCURVA_C", 5}});
  Produto(100, {{"CODGRUPOPROD", 10}, {"ESTMAX", 12}});
  Produto(110, {{"CODGRUPOPROD", 11}, {"ESTMAX", 6}});
  TOP(1, QStringLiteral("V"));
  auto venda = [&](qint64 nuNota, const QDateTime& quando, int prod, double qtd) {
    Nota(nuNota, 1, QStringLiteral("V"), {{"CODPARC", 1}, {"DTNEG", quando}});
    Item(nuNota, 1, prod, qtd, 1);
  };
  // Only notes 600 and 601 count: 12 + 6 = 18 units against an ESTMAX of 12 give 1,50, and the 3
  // is LIMCURVA_C of the group. Either neighbouring note with its 60 units would raise this to 78
  // / 12 = 6,50.
  venda(600, QDateTime(QDate(2026, 12, 13), QTime(0, 0)), 100, 12);   // the Sunday itself, at midnight
  venda(601, QDateTime(QDate(2026, 12, 19), QTime(20, 30)), 100, 6);  // Saturday evening
  venda(602, QDateTime(QDate(2026, 12, 20), QTime(0, 0)), 100, 60);   // the next Sunday
  venda(603, QDateTime(QDate(2026, 12, 12), QTime(23, 0)), 100, 60);  // the Saturday before
  venda(604, QDateTime(QDate(2026, 12, 15), QTime(10, 0)), 110, 6);   // a group the note does not have
  QStringList linhas;
  TfrmLimiteVodeDuzuJanela::ExecutaModal = [&](TfrmLimiteVodeDuzuJanela& d) {
    linhas = d.TextoLinhas();
    dvtest::Foto(d, "frmLimiteVodeDuzu_semana.png");
    return 1;
  };
  // From the release dialog's pop-up entry, for note 600 of that Sunday.
  TfrmSenhaLiberacao dlg(*dm);
  EXPECT_TRUE(dlg.popExibeLimZuvo->isVisible());
  // With releases through TSILIB (the default) the older figures are hidden.
  EXPECT_TRUE(dlg.LiberacoesOcultas());
  EXPECT_FALSE(dlg.grpLiberacoes->isVisibleTo(&dlg));
  EXPECT_LE(dlg.pnlFiguras->maximumHeight(), 75);
  EXPECT_TRUE(dlg.calDtVigor->isVisibleTo(&dlg));
  dlg.NuNota = 600;
  dlg.FormShowLiberacao();
  dvtest::Foto(dlg, "frmSenhaLiberacao_tsilib.png");
  dlg.popExibeLimZuvoClick();
  EXPECT_EQ(linhas, (QStringList{QStringLiteral("3|1,50|REFRIGERANTES")}));
}

DV_DB_TEST_SUITE(ProfitabilityReleaseE2E);

// Two users on the SAME order, each with a connection of its own: each
// analysis keeps its own costs, and of two writes into the order at once
// one is done and the other refused (it read the order before the first
// one changed it), never lost.
class ProfitabilityReleaseE2EEstacoes : public ProfitabilityReleaseE2E {};

TEST_P(ProfitabilityReleaseE2EEstacoes, TwoUsersOnTheSameOrder) {
  // The stations are separate logins with a real password, so the digest stored by SetUp is
  // replaced. It must be built with the name SUP, since the name is part of it.
  const QString senha = QStringLiteral("senha de teste");
  Exec(QStringLiteral("UPDATE TSIUSU SET INTERNO = :I WHERE CODUSU = 0"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("SUP"), senha)}}});
  // Both stations receive the same two absolute times, 9 and 11 seconds ahead. This lines up their
  // steps without a channel between them and leaves time for both to start and log in. They differ
  // only in the cost typed and the total suggested.
  const qint64 agora = QDateTime::currentMSecsSinceEpoch();
  auto args = [&](const char* custo, const char* sugestao) {
    return QStringList{QStringLiteral("T1=%1").arg(agora + 9000), QStringLiteral("T2=%1").arg(agora + 11000),
                       QStringLiteral("500"), QLatin1String(custo), QLatin1String(sugestao)};
  };
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("SUP"), senha, QStringLiteral("AnaliseMesmaNota"),
                                      {args("81", "1000"), args("82", "900")}, 120000);
  ASSERT_EQ(r.size(), 2u);
  QStringList finais;
  for (size_t i = 0; i < r.size(); ++i) {
    ASSERT_EQ(r[i].codigo, 0) << r[i].erro.toStdString();
    // A station answers with three parts: its own cost, the number of rows of other sessions it
    // sees, and the outcome of its write. The first two are fixed for each station, the third
    // depends on who came first.
    const QStringList partes = r[i].saida.trimmed().split(QLatin1Char(';'));
    ASSERT_EQ(partes.size(), 3) << r[i].saida.toStdString();
    EXPECT_EQ(partes[0], i == 0 ? QStringLiteral("custo=81") : QStringLiteral("custo=82")) << "each keeps its own cost";
    EXPECT_EQ(partes[1], QStringLiteral("outros=3")) << "and sees the other's rows beside";
    finais << partes[2];
  }
  // Which station wins is open, so the outcomes are sorted before the comparison; the exclamation
  // mark sorts before the letters of "ok".
  finais.sort();
  EXPECT_EQ(finais, (QStringList{QStringLiteral("!Nota alterada por outro usuário."), QStringLiteral("ok")}));
  // The order holds the one suggestion that was written, whole.
  const double total = Num(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 500"));
  // Accepts the total of either station but no mixture: prices from both suggestions in one order
  // would give a sum that is neither 1000 nor 900. The header must then agree with whichever it
  // is.
  EXPECT_TRUE(qAbs(total - 1000) < 0.005 || qAbs(total - 900) < 0.005) << total;
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRNOTA FROM TGFCAB WHERE NUNOTA = 500")), total, 0.005);
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = 500 AND SESSAO = ' '")), 3);
  // The refused station leaves no rows behind either. There are three kept costs and not six,
  // because only the successful write puts its rows under the blank key.
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFARE WHERE NUNOTA = 500 AND SESSAO <> ' '")), 0);
}

DV_DB_TEST_SUITE_POSTGRES(ProfitabilityReleaseE2EEstacoes);

// Two managers release the same note at once, each held after the dialog
// showed the note's release row (none yet) and before the OK writes it: one
// release row is written; the second manager is told the row changed and his
// dialog reads it again.
class ProfitabilityReleaseE2EDoisGerentes : public ProfitabilityReleaseE2E {};

TEST_P(ProfitabilityReleaseE2EDoisGerentes, DoisGerentesLiberamAMesmaNota) {
  ParamLogico(QStringLiteral("DV_LIBTSILIB"), "N");
  Usuario(10, QStringLiteral("GERENTE"), QStringLiteral("segredo"), QStringLiteral("EF"));
  const QString senha = QStringLiteral("senha de teste");
  Exec(QStringLiteral("UPDATE TSIUSU SET INTERNO = :I WHERE CODUSU = 0"),
       {{QStringLiteral("I"), {DigestSenha(QStringLiteral("SUP"), senha)}}});
  // Both stations use the same manager and the same order, so what they write is alike. The second
  // is refused because the row has appeared since it looked, not because the contents differ.
  const QStringList args{QStringLiteral("500"), QStringLiteral("GERENTE"), QStringLiteral("segredo")};
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("SUP"), senha, QStringLiteral("LiberaNota"),
                                                 {args, args}, 120000);
  ASSERT_EQ(r.size(), 2u);
  // Checks that one station wrote and that the others were refused with this text. The count below
  // then rules out a second row inserted beside the first.
  dvtest::UmaEstacaoGravaAsOutrasRecusadas(r, QStringLiteral("Registro alterado por outro usuário. Os dados serão lidos novamente."));
  EXPECT_EQ(Num(QStringLiteral("SELECT COUNT(*) FROM TGFLIB WHERE NUNOTA = 500")), 1);
  EXPECT_TRUE(Valor(QStringLiteral("SELECT LIBERACOES FROM TGFLIB WHERE NUNOTA = 500")).toString().contains(QStringLiteral("Limit")));
}

DV_DB_TEST_SUITE(ProfitabilityReleaseE2EDoisGerentes);

}  // namespace rentabilidade_e2e_test
