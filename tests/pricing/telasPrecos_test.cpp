// The two price screens driven headless: the sale-price update from a
// purchase note (suggested value, percentage, re-update question, the
// confirmation's rights, versions and transaction) and the price variation
// consult (previous price, variation, filters and sorting).
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <memory>

#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovGrade.h"
#include "base/TovQuery.h"
#include "base/forms/intervalos.h"
#include "pricing/frmAplicPerc.h"
#include "pricing/frmCarForm.h"
#include "pricing/frmVarPreProduto.h"
#include "pricing/paramComerciais.h"
#include "pricing/telasPrecos.h"
#include "base/security/modeloMenu.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "platform/db/GridModel.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace telas_precos_test {

using ParamsTelas = QList<QPair<QString, db::BoundValue>>;

// The screen at 1366x768, into the tests' screenshot folder when one is set.
void SalvaTela(QWidget& tela, const char* nome) {
  tela.resize(1366, 768);
  // The picture is taken only after the widget has its size and is shown, so that the layout has
  // been applied.
  tela.show();
  dvtest::Foto(tela, QString::fromUtf8(nome) + QStringLiteral(".png"));
}

// Gives the model column whose field has this name; the comparison is case-sensitive. A missing
// field records a test failure and returns -1, but the calling test goes on.
int ColunaDe(TTovGrade& g, const char* campo) {
  for (int c = 0; c < g.Modelo()->columnCount(); ++c)
    if (g.CampoDaColuna(c)->FieldName() == QLatin1String(campo)) return c;
  ADD_FAILURE() << campo;
  return -1;
}

// Builds the notes, costs and prices in the database and drives the update screen through its
// handlers. Results are read back either from the screen's dataset or from TGFTAB and TGFEXC, so a
// test can tell what was calculated from what was stored.
class PriceScreensE2E : public ModuloComercialTest {
 protected:
  void SetUp() override {
    ModuloComercialTest::SetUp();
    // Partner 10 is the supplier that the purchase note in Nota refers to.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, FORNECEDOR) VALUES (10, 'FORNECEDOR', 'S')");
  }
  void Exec(const QString& sql, const ParamsTelas& p = {}) { dm->dba.ExecSQL(sql, p); }
  // Takes literals as UTF-8 and passes them to the QString overload.
  void Exec(const char* sql, const ParamsTelas& p = {}) { Exec(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const ParamsTelas& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }
  // Cuts off the time and binds the value as a Date, so that an equality test on DTVIGOR matches
  // the day.
  static db::BoundValue Dia(TDateTime d) { return {os::ToQDateTime(os::DateOf(d)), db::FieldType::Date}; }
  TDateTime Hoje() { return os::DateOf(dm->DataServidor()); }

  void Produto(int cod, const char* descr, double margem) {
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, MARGLUCRO) VALUES (:P, :D, :M)",
         {{QStringLiteral("P"), {cod}}, {QStringLiteral("D"), {QString::fromUtf8(descr)}},
          {QStringLiteral("M"), {margem}}});
  }
  // One cost row for company 1, location 0 and a blank control, dated before the note of 10
  // January. The same amount goes into the main cost columns, so the suggested price does not
  // depend on which of those is used; CUSVARIAVEL stays 0.
  void Custo(int codProd, double cusGer) {
    Exec("INSERT INTO TGFCUS (CODPROD, CODEMP, CODLOCAL, CONTROLE, DTATUAL, CUSGER, CUSREP, CUSVARIAVEL, "
         "ENTRADACOMICMS, ENTRADASEMICMS) VALUES (:P, 1, 0, ' ', :D, :G, :G, 0, :G, :G)",
         {{QStringLiteral("P"), {codProd}},
          {QStringLiteral("D"), {os::ToQDateTime(os::EncodeDate(2024, 1, 5)), db::FieldType::DateTime}},
          {QStringLiteral("G"), {cusGer}}});
  }
  // Purchase note 100 of 10/01/2024 with one item per product.
  void Nota(const QList<int>& produtos, const QList<int>& comSubstituicao = {}) {
    const QDateTime dia = os::ToQDateTime(os::EncodeDate(2024, 1, 10));
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, TIPMOV, DTNEG, DTMOV, DTENTSAI) "
         "VALUES (100, 1, 1, :D, 10, 'C', :D, :D, :D)",
         {{QStringLiteral("D"), {dia, db::FieldType::DateTime}}});
    // Items are numbered from 1 in the order of the list, so Nota({1, 2}) puts product 1 at
    // SEQUENCIA 1. Campo finds rows by that number. Products also listed in comSubstituicao get a
    // VLRSUBST of 1.5, the others 0.
    int seq = 0;
    for (int p : produtos)
      Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRUNIT, VLRTOT, VLRSUBST) "
           "VALUES (100, :S, 1, :P, 1, 8, 8, :ST)",
           {{QStringLiteral("S"), {++seq}}, {QStringLiteral("P"), {p}},
            {QStringLiteral("ST"), {comSubstituicao.contains(p) ? 1.5 : 0.0}}});
  }
  // NUTAB is the number of one version and CODTAB the price table it belongs to, so one table can
  // have several versions with different starting days.
  void Versao(int nuTab, int codTab, TDateTime dia) {
    Exec("INSERT INTO TGFTAB (NUTAB, CODTAB, DTVIGOR, NOMETAB) VALUES (:N, :T, :D, 'TABELA')",
         {{QStringLiteral("N"), {nuTab}}, {QStringLiteral("T"), {codTab}}, {QStringLiteral("D"), Dia(dia)}});
  }
  void Preco(int nuTab, int codProd, double valor) {
    Exec("INSERT INTO TGFEXC (NUTAB, CODPROD, CODLOCAL, CONTROLE, TIPO, VLRVENDA) VALUES (:N, :P, 0, ' ', 'V', :V)",
         {{QStringLiteral("N"), {nuTab}}, {QStringLiteral("P"), {codProd}}, {QStringLiteral("V"), {valor}}});
  }
  // Today's table-0 price of the product (invalid when none).
  QVariant PrecoHoje(int codProd) {
    // An invalid QVariant, unlike a price of 0, means that no row exists. Tests use that to show
    // that nothing was written.
    return Valor("SELECT EXC.VLRVENDA FROM TGFEXC EXC INNER JOIN TGFTAB TAB ON TAB.NUTAB = EXC.NUTAB "
                 "WHERE TAB.CODTAB = 0 AND TAB.DTVIGOR = :D AND EXC.CODPROD = :P",
                 {{QStringLiteral("D"), Dia(Hoje())}, {QStringLiteral("P"), {codProd}}});
  }
  int VersoesHoje() {
    return Valor("SELECT COUNT(*) FROM TGFTAB WHERE CODTAB = 0 AND DTVIGOR = :D", {{QStringLiteral("D"), Dia(Hoje())}})
        .toInt();
  }

  std::unique_ptr<TfrmAplicPerc> Atualizacao() {
    auto t = std::make_unique<TfrmAplicPerc>();
    // The unique_ptr owns the form. With delete-on-close left on, closing it would free it a
    // second time.
    t->setAttribute(Qt::WA_DeleteOnClose, false);
    t->pesNuNota->setText(QStringLiteral("100"));
    return t;
  }
  // Loads the note, applies the percentage and calculates.
  void Calcula(TfrmAplicPerc& t, const char* percentual) {
    // The order matters: the list must be loaded before a percentage can be spread over its rows,
    // and the prices are calculated from the percentages in those rows.
    t.btnAplicarClick();
    t.edtPercentual->setText(QString::fromUtf8(percentual));
    t.btnPercentualClick();
    t.btnCalcularClick();
  }
  double Campo(TfrmAplicPerc& t, int seq, const char* campo) {
    // Locate moves the screen's cursor and leaves it on the row found, which is why some tests
    // call First afterwards.
    EXPECT_TRUE(t.dsetSingle->Locate(QStringLiteral("SEQUENCIA"), {seq}));
    return t.dsetSingle->FieldByName(QLatin1String(campo)).AsFloat();
  }
  // The texts of the messages shown so far, in order, as recorded by the dialog script.
  QStringList Mostrados() { return script.script.Texts(); }
};

// Product 1: cost 8.00 at margin 20 % suggests 10.00; product 2: a margin of
// 100 % has no price and suggests 0.
TEST_P(PriceScreensE2E, PercentualSobreOSugeridoGravaSoPrecosPositivos) {
  // The margin is taken on the selling price: 8.00 / (1 - 0.20) = 10.00. At 100 % the divisor
  // would be zero, so the suggestion is 0 instead.
  Produto(1, "PARAFUSO", 20);
  Produto(2, "PORCA", 100);
  Custo(1, 8);
  Custo(2, 8);
  Nota({1, 2});
  auto t = Atualizacao();
  Calcula(*t, "25");
  EXPECT_TRUE(Mostrados().contains(QStringLiteral("Existem produtos com o valor sugerido igual a zero.")));
  // The percentage goes on top of the suggestion: 10.00 x 1.25 = 12.50. For product 2, 25 % of
  // nothing stays 0.
  EXPECT_DOUBLE_EQ(Campo(*t, 1, "vlrsug"), 10.00);
  EXPECT_DOUBLE_EQ(Campo(*t, 1, "VLRCALC"), 12.50);
  EXPECT_DOUBLE_EQ(Campo(*t, 2, "vlrsug"), 0);
  EXPECT_DOUBLE_EQ(Campo(*t, 2, "VLRCALC"), 0);
  // Campo left the cursor on item 2, so it goes back to the first row before confirming.
  t->dsetSingle->First();
  ASSERT_TRUE(t->btnConfirma->isEnabled());
  EXPECT_TRUE(t->btnRejeita->isEnabled());

  t->btnConfirmaClick();
  EXPECT_EQ(Mostrados().last(), QStringLiteral("Produto(s) atualizados com sucesso."));
  EXPECT_DOUBLE_EQ(PrecoHoje(1).toDouble(), 12.50);
  // A calculated value of 0 is skipped by the confirmation: product 2 gets no row, not a row with
  // price 0.
  EXPECT_FALSE(PrecoHoje(2).isValid());
  // The confirmation opened its own transaction here and must have ended it.
  EXPECT_FALSE(dm->dba.InTransaction());
  // Once stored, the same calculation cannot be confirmed again without a new one.
  EXPECT_FALSE(t->btnConfirma->isEnabled());
  // The version's number comes from the counters.
  EXPECT_EQ(Valor("SELECT NUTAB FROM TGFTAB WHERE CODTAB = 0").toLongLong(),
            Valor("SELECT ULTCOD FROM TGFNUM WHERE ARQUIVO = 'TGFTAB'").toLongLong());
}

TEST_P(PriceScreensE2E, ErrosDaTela) {
  Produto(1, "PARAFUSO", 20);
  Custo(1, 8);
  Nota({1});
  auto t = Atualizacao();
  t->pesNuNota->clear();
  EXPECT_EQ(dvtest::MensagemDe([&] { t->btnAplicarClick(); }), QStringLiteral("Informe o nro único da nota de compra."));
  t->pesNuNota->setText(QStringLiteral("100"));
  // The note exists but the product filter leaves nothing, which has its own message and keeps the
  // percentage button off.
  t->pesProduto->setText(QStringLiteral("2"));  // no item of product 2
  EXPECT_EQ(dvtest::MensagemDe([&] { t->btnAplicarClick(); }), QStringLiteral("Nenhum registro foi encontrado."));
  EXPECT_FALSE(t->btnPercentual->isEnabled());
  // Loads a real list, since the checks that follow need rows to work on.
  t->pesProduto->setText(QStringLiteral("1"));
  t->btnAplicarClick();
  struct Caso {
    const char* percentual;
    const char* mensagem;
  };
  // An empty text and 0 both count as no percentage given, while a negative number is refused with
  // a message of its own.
  for (const Caso& c : {Caso{"", "Não existe percentual para colocar nos produtos."},
                        Caso{"0", "Não existe percentual para colocar nos produtos."},
                        Caso{"-5", "Informe um percentual positivo."}}) {
    t->edtPercentual->setText(QString::fromUtf8(c.percentual));
    EXPECT_EQ(dvtest::MensagemDe([&] { t->btnPercentualClick(); }), QString::fromUtf8(c.mensagem)) << c.percentual;
  }
  // The rule also holds for a value typed straight into the grid, where the dataset refuses it on
  // Post.
  t->dsetSingle->Edit();
  t->dsetSingle->FieldByName(QStringLiteral("PERCENTUAL")).SetAsFloat(-1);
  EXPECT_EQ(dvtest::MensagemDe([&] { t->dsetSingle->Post(); }), QStringLiteral("Informe um percentual positivo."));
  // The refused Post leaves the row in edit, so the change has to be dropped before the sorting
  // check.
  t->dsetSingle->Cancel();
  // The suggested value is calculated: the list refuses sorting by it.
  EXPECT_EQ(dvtest::MensagemDe([&] { t->griItensTitleButtonClick(t->dsetSingle->FieldByName(QStringLiteral("vlrsug"))); }),
            QStringLiteral("Impossível ordenar por este campo !"));
}

// A formula picked in the dialog becomes every row's formula; an item whose
// tax substitution was paid keeps the margin rule.
TEST_P(PriceScreensE2E, FormulaEscolhidaNoDialogoExcetoSubstituicao) {
  Produto(1, "PARAFUSO", 20);
  Produto(2, "PORCA", 20);
  Custo(1, 8);
  Custo(2, 8);
  // Item 2 is the one with tax substitution paid; apart from that the two products have the same
  // cost and margin.
  Nota({1, 2}, {2});
  Exec("INSERT INTO TGFFOR (CODFORMPREC, DESCRFORM, FORPRECOTAB) VALUES (5, 'FIXO', '20')");
  auto t = Atualizacao();
  t->btnAplicarClick();
  // Must be set up before popFormPrecoClick: the dialog is modal, so that call does not return
  // until the prepared steps have filled in the key and pressed OK.
  auto timer = dvtest::QuandoModal<TfrmCarForm>([](TfrmCarForm& d) {
    d.pesChave->setText(QStringLiteral("5"));
    d.btnOK->click();
  });
  t->popFormPrecoClick();
  EXPECT_EQ(t->FormulaEscolhida, QStringLiteral("5"));
  EXPECT_EQ(Campo(*t, 1, "CODFORMPREC"), 5);
  // The formula is written on the substitution row too. It is only the suggested value that
  // ignores it.
  EXPECT_EQ(Campo(*t, 2, "CODFORMPREC"), 5);
  // Formula 5 is the constant 20, so item 1 suggests 20.00, while item 2 keeps 8.00 / 0.80 =
  // 10.00.
  EXPECT_DOUBLE_EQ(Campo(*t, 1, "vlrsug"), 20.00);
  EXPECT_DOUBLE_EQ(Campo(*t, 2, "vlrsug"), 10.00);
  SalvaTela(*t, "precos_atualizacao_formula");
}

TEST_P(PriceScreensE2E, ConfirmarDuasVezesNoDiaEditaAMesmaVersao) {
  Produto(1, "PARAFUSO", 20);
  Custo(1, 8);
  Nota({1});
  auto t = Atualizacao();
  Calcula(*t, "25");
  t->btnConfirmaClick();
  // The second round reads the note again and starts from the suggestion, not from the price just
  // stored: 10.00 x 1.30 = 13.00, not 12.50 x 1.30.
  Calcula(*t, "30");  // the re-update question is answered Yes (the script's default)
  EXPECT_TRUE(Mostrados().contains(QStringLiteral("O preço do produto 1 - PARAFUSO\r\njá foi atualizado hoje . Deseja atualizar novamente ?")));
  t->btnConfirmaClick();
  // A version of table 0 that starts today already exists, so it is reused. The product's row in
  // it is changed as well, leaving a single TGFEXC row.
  EXPECT_EQ(VersoesHoje(), 1);
  EXPECT_DOUBLE_EQ(PrecoHoje(1).toDouble(), 13.00);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFEXC").toInt(), 1);
}

TEST_P(PriceScreensE2E, ProdutoJaAtualizadoHojeRespondidoNaoMantemSeuPreco) {
  Produto(1, "PARAFUSO", 20);
  Produto(2, "PORCA", 20);
  Custo(1, 8);
  Custo(2, 8);
  Nota({1, 2});
  // Gives product 1 a price of 11 in today's version before the screen is opened, so the question
  // is raised without a previous confirmation.
  Versao(50, 0, Hoje());
  Preco(50, 1, 11);
  auto t = Atualizacao();
  // The answer must be queued before calculating, because the question comes up inside Calcula.
  script.script.Push(ui::mrNo);
  Calcula(*t, "25");
  EXPECT_EQ(Mostrados().filter(QStringLiteral("já foi atualizado hoje")).size(), 1);  // product 2 has no price today
  // Answering No leaves the calculated value at 0, and the confirmation passes over such rows.
  // That is how the price of 11.00 survives.
  EXPECT_DOUBLE_EQ(Campo(*t, 1, "VLRCALC"), 0);
  t->dsetSingle->First();
  t->btnConfirmaClick();
  EXPECT_DOUBLE_EQ(PrecoHoje(1).toDouble(), 11.00);
  // Product 2 is still written, into the existing version 50, so today keeps a single version.
  EXPECT_DOUBLE_EQ(PrecoHoje(2).toDouble(), 12.50);
  EXPECT_EQ(VersoesHoje(), 1);
}

TEST_P(PriceScreensE2E, ConfirmarSemDireitoDeAlterarERecusado) {
  Produto(1, "PARAFUSO", 20);
  Custo(1, 8);
  Nota({1});
  auto t = Atualizacao();
  Calcula(*t, "25");
  // The user changes only after the calculation, so the refusal can come from nothing but the
  // confirmation.
  dm->CodUsuLogado = 7;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMAPLICPERC=100100")};
  EXPECT_EQ(dvtest::MensagemDe([&] { t->btnConfirmaClick(); }), QStringLiteral("Alteração proibida pelo controle de acesso."));
  // Goes back to user 0 before the rest of the test and the teardown run.
  dm->CodUsuLogado = 0;
  // Neither a version nor a price may exist, so the right is checked before anything is stored.
  EXPECT_EQ(VersoesHoje(), 0);
  EXPECT_FALSE(PrecoHoje(1).isValid());
}

// A write that fails at the second product undoes what the confirmation
// wrote, and only that: a transaction the caller had open keeps its work.
TEST_P(PriceScreensE2E, FalhaDesfazSoOQueAConfirmacaoGravou) {
  Produto(1, "PARAFUSO", 20);
  Produto(2, "PORCA", 20);
  Custo(1, 8);
  Custo(2, 8);
  Nota({1, 2});
  // The trigger lets product 1 through and fails on product 2, so there is already work to undo
  // when the error comes. PostgreSQL needs a separate function for it; the other branch raises the
  // error inside the trigger itself.
  if (Pg()) {
    Exec("CREATE FUNCTION DV_TESTE_FALHA_EXC() RETURNS trigger AS $$ BEGIN "
         "IF NEW.CODPROD = 2 THEN RAISE EXCEPTION 'falha simulada'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Exec("CREATE TRIGGER DV_TESTE_FALHA BEFORE INSERT ON TGFEXC FOR EACH ROW EXECUTE FUNCTION DV_TESTE_FALHA_EXC()");
  } else {
    Exec("CREATE TRIGGER DV_TESTE_FALHA BEFORE INSERT ON TGFEXC WHEN NEW.CODPROD = 2 "
         "BEGIN SELECT RAISE(ABORT, 'falha simulada'); END");
  }
  for (bool transacaoDoChamador : {false, true}) {
    SCOPED_TRACE(transacaoDoChamador ? "caller's transaction" : "own transaction");
    auto t = Atualizacao();
    Calcula(*t, "25");
    // Declared outside the if because the ticket is needed again at the end of the loop to roll
    // back.
    db::TransactionTicket tChamador;
    if (transacaoDoChamador) {
      // Opened after Calcula and just before confirming, with a row of its own as a marker of the
      // caller's work.
      tChamador = dm->dba.StartTransaction();
      Exec("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('DV_TESTE', 0, 'X')");
    }
    EXPECT_FALSE(dvtest::MensagemDe([&] { t->btnConfirmaClick(); }).isEmpty());
    // These reads run while the caller's transaction may still be open, so the version and the
    // price of product 1 must have been undone by the confirmation itself and not by a later
    // rollback.
    EXPECT_EQ(VersoesHoje(), 0);
    EXPECT_FALSE(PrecoHoje(1).isValid());
    // Its own transaction must be closed after the failure, while one belonging to the caller must
    // be left open.
    EXPECT_EQ(dm->dba.InTransaction(), transacaoDoChamador);
    if (transacaoDoChamador) {
      // The marker is still there, so only part of the transaction was undone. On PostgreSQL a
      // failed statement also blocks further queries until a rollback to a savepoint or of the
      // whole transaction, so the query working at all is part of the check.
      EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSIPAR WHERE CHAVE = 'DV_TESTE'").toInt(), 1);
      // Ends the transaction this test started, which takes the marker row with it.
      dm->dba.Rollback(tChamador);
    }
  }
}

TEST_P(PriceScreensE2E, TelaDaAtualizacao) {
  Produto(1, "PARAFUSO", 20);
  Custo(1, 8);
  Nota({1});
  auto t = Atualizacao();
  Calcula(*t, "25");
  // At 1000 pixels every column shows, "Vlr. Calculado" whole and with the
  // field's picture.
  t->resize(1000, 600);
  t->show();
  TTovGrade& g = *t->griItens;
  const int calculado = ColunaDe(g, "VLRCALC");
  // The right edge of the column must lie within the visible area, so it is neither cut off nor
  // scrolled out of view.
  EXPECT_LE(g.columnViewportPosition(calculado) + g.columnWidth(calculado), g.viewport()->width());
  // The calculated price shows four decimals and the percentage two, both with a decimal comma.
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, calculado)), QStringLiteral("12,5000"));
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, ColunaDe(g, "PERCENTUAL"))), QStringLiteral("25,00"));
  SalvaTela(*t, "precos_atualizacao");
  // Rejeitar reads the list again and leaves the main transaction alone.
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  t->btnRejeitaClick();
  EXPECT_TRUE(dm->dba.InTransaction());
  dm->dba.Rollback(tChamador);
  // The calculation lived only in the list, so reading it again brings the value back to 0 and
  // turns the confirm button off.
  EXPECT_DOUBLE_EQ(Campo(*t, 1, "VLRCALC"), 0);
  EXPECT_FALSE(t->btnConfirma->isEnabled());
}

TEST_P(PriceScreensE2E, TelasAbremPeloNomeDaClasseENoMenu) {
  TModeloMenu modelo;
  // Ties each screen's menu code to its class name. The menu gives the names in upper case, while
  // the screens are created below from the mixed-case spelling.
  RegistraTelasPrecos(modelo);
  EXPECT_EQ(modelo.ClassesDoCodigo(kCodigoTelaAplicPerc), QStringList{QStringLiteral("TFRMAPLICPERC")});
  EXPECT_EQ(modelo.ClassesDoCodigo(kCodigoTelaVarPreProduto), QStringList{QStringLiteral("TFRMVARPREPRODUTO")});
  std::unique_ptr<QWidget> atualizacao(ui::CriaPorNome(QStringLiteral("TfrmAplicPerc")));
  std::unique_ptr<QWidget> variacao(ui::CriaPorNome(QStringLiteral("TfrmVarPreProduto")));
  // The cast gives null for a missing widget or another class, and ASSERT stops the test before
  // the titles are read through such a pointer.
  ASSERT_TRUE(qobject_cast<TfrmAplicPerc*>(atualizacao.get()));
  ASSERT_TRUE(qobject_cast<TfrmVarPreProduto*>(variacao.get()));
  EXPECT_EQ(atualizacao->windowTitle(), QStringLiteral("Atualização do Preço de Venda pela Nota de Compra"));
  EXPECT_EQ(variacao->windowTitle(), QStringLiteral("Variação de Preços de Produtos"));
}

// ---- price variation -----------------------------------------------------------------------

class PriceScreensE2EVariacao : public PriceScreensE2E {
 protected:
  // Two versions of table 0: product 1 goes from 10 to 12.5 and product 2 has only the January
  // price of 4. That gives one row with a previous price and two without.
  void SetUp() override {
    PriceScreensE2E::SetUp();
    Produto(1, "PARAFUSO", 20);
    Produto(2, "PORCA", 20);
    Versao(1, 0, os::EncodeDate(2024, 1, 10));
    Versao(2, 0, os::EncodeDate(2024, 2, 10));
    Preco(1, 1, 10);
    Preco(2, 1, 12.5);
    Preco(1, 2, 4);
  }
  std::unique_ptr<TfrmVarPreProduto> Variacao() {
    auto t = std::make_unique<TfrmVarPreProduto>();
    t->setAttribute(Qt::WA_DeleteOnClose, false);
    return t;
  }
  // The rows as "product date price variation previous difference".
  QStringList Linhas(TfrmVarPreProduto& t) {
    // Reads the rows in the dataset's current order, so it also serves to check sorting. It leaves
    // the cursor at the end.
    QStringList r;
    db::DataSet& d = *t.dsetSingle;
    auto num = [&](const char* n) {
      const db::Field& f = d.FieldByName(QLatin1String(n));
      // Null shows as "-" and so stays apart from a real 0.00.
      return f.IsNull() ? QStringLiteral("-") : QString::number(f.AsFloat(), 'f', 2);
    };
    for (d.First(); !d.Eof(); d.Next())
      r << QStringLiteral("%1 %2 %3 %4 %5 %6")
               .arg(d.FieldByName(QStringLiteral("CODPROD")).AsString(),
                    os::ToQDateTime(d.FieldByName(QStringLiteral("DTVIGOR")).AsDateTime()).date().toString(Qt::ISODate),
                    num("VLRVENDA"), num("VARIACAO"), num("VLRANTERIOR"), num("VARIACAOVLR"));
    return r;
  }
  db::Field& F(TfrmVarPreProduto& t, const char* n) { return t.dsetSingle->FieldByName(QLatin1String(n)); }
};

TEST_P(PriceScreensE2EVariacao, PrecoAnteriorEVariacao) {
  auto t = Variacao();
  t->btnAplicarClick();
  // The February row compares with January: 12.50 - 10.00 = 2.50, which is 25 % of 10.00. A
  // product's first price has nothing before it: the previous price is 0, the difference is the
  // whole price, and the percentage is null because it would divide by zero.
  EXPECT_EQ(Linhas(*t), (QStringList{QStringLiteral("1 2024-02-10 12.50 25.00 10.00 2.50"),
                                     QStringLiteral("1 2024-01-10 10.00 - 0.00 10.00"),
                                     QStringLiteral("2 2024-01-10 4.00 - 0.00 4.00")}));
  // The dates show whole, with their four-digit years.
  SalvaTela(*t, "precos_variacao");
  TTovGrade& g = *t->griDetalhe;
  const int vigor = ColunaDe(g, "DTVIGOR");
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, vigor)), QStringLiteral("10/02/2024"));
  // The text's width in the grid's own font plus 6 pixels of room, so the check holds for
  // whichever font is in use.
  EXPECT_GE(g.columnWidth(vigor), g.fontMetrics().horizontalAdvance(QStringLiteral("10/02/2024")) + 6);
  EXPECT_EQ(g.TextoCelula(g.Modelo()->index(0, ColunaDe(g, "VARIACAOVLR"))), QStringLiteral("2,50"));
}

TEST_P(PriceScreensE2EVariacao, FiltrosEscondemColunas) {
  auto t = Variacao();
  t->pesProduto->setText(QStringLiteral("1"));
  t->pesSegundo->setText(QStringLiteral("0"));
  // The same day as start and end leaves a single version, so the date too is fixed by the
  // filters.
  t->gbIntervalo->SetInicio(os::EncodeDate(2024, 2, 10));
  t->gbIntervalo->SetFim(os::EncodeDate(2024, 2, 10));
  t->btnAplicarClick();
  EXPECT_EQ(t->dsetSingle->RecordCount(), 1);
  // A column that the filters hold to one value would repeat it in each row, so it is hidden.
  for (const char* n : {"CODPROD", "DESCRPROD", "CODTAB", "DTVIGOR"}) EXPECT_FALSE(F(*t, n).Visible) << n;
  // The product and table codes are bound parameters, never SQL text.
  EXPECT_FALSE(t->dsetSingle->SQL.join(QLatin1Char(' ')).contains(QStringLiteral("= 1)")));
  t->pesProduto->clear();
  t->pesSegundo->clear();
  // A zero date means no end, while the start of 10 February stays. Product 2 has no price from
  // then on, so one row remains even without the product filter.
  t->gbIntervalo->SetFim(0);
  t->btnAplicarClick();
  EXPECT_EQ(t->dsetSingle->RecordCount(), 1);  // from 10/02/2024 on
  // Visibility is worked out anew each time the filters are applied, so columns hidden by the
  // previous run come back.
  for (const char* n : {"CODPROD", "DESCRPROD", "CODTAB", "DTVIGOR"}) EXPECT_TRUE(F(*t, n).Visible) << n;
}

TEST_P(PriceScreensE2EVariacao, OrdenacaoEPreferencias) {
  auto t = Variacao();
  t->btnAplicarClick();
  EXPECT_EQ(dvtest::MensagemDe([&] { t->griDetalheTitleButtonClick(F(*t, "VARIACAO")); }),
            QStringLiteral("Impossível ordenar por este campo !"));
  // CODPROD is the starting column: one click reverses it, versions stay newest first.
  t->griDetalheTitleButtonClick(F(*t, "CODPROD"));
  const QStringList linhas = Linhas(*t);
  ASSERT_EQ(linhas.size(), 3);
  EXPECT_TRUE(linhas.at(0).startsWith(QStringLiteral("2 2024-01-10"))) << linhas.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(linhas.at(1).startsWith(QStringLiteral("1 2024-02-10"))) << linhas.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(linhas.at(2).startsWith(QStringLiteral("1 2024-01-10"))) << linhas.join(QLatin1Char('|')).toStdString();
  // A click on a different column starts in ascending order, which puts the price of 4.00 first.
  t->griDetalheTitleButtonClick(F(*t, "VLRVENDA"));
  EXPECT_TRUE(Linhas(*t).first().startsWith(QStringLiteral("2 2024-01-10 4.00")));
  t->gbIntervalo->SetInicio(os::EncodeDate(2024, 1, 1));
  t->close();  // saves "Coluna", "datini" and "datfim" under "estfvpve"
  // The new form is only created and never applied, so the column and the date must already have
  // been restored during its construction.
  auto outra = Variacao();
  EXPECT_EQ(outra->Coluna, QStringLiteral("VLRVENDA"));
  EXPECT_EQ(outra->gbIntervalo->Inicio(), os::EncodeDate(2024, 1, 1));
}

DV_DB_TEST_SUITE(PriceScreensE2E);
// Tests belong to the fixture they name, so the derived fixture needs its own line and does not
// run the update tests a second time.
DV_DB_TEST_SUITE(PriceScreensE2EVariacao);

}  // namespace telas_precos_test
