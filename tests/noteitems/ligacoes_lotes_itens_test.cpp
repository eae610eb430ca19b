// The links, lots and deletion of an item, on both engines: the served
// quantities of the orders an item serves follow its quantity; raw
// materials are totalled into their parent item; a lot-controlled item is
// cut into lots automatically; a deletion removes what the item left and is
// one unit of work; a price-table version still used by a note survives the
// pricing removal. Two workstations serving one order at once (PostgreSQL)
// never serve it beyond its quantity.
#include <gtest/gtest.h>

#include <QLabel>

#include "base/security/senha.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace ligacoes_lotes_itens_test {

class NoteLinksLotsItems : public ItensNotaTest {
 protected:
  // Automatic lots on: sale 1 of lot product 1 (stock validated by
  // company), whose lot L1 has 10 in stock.
  void NotaDeProdutoComLotes() {
    ParamLogico(QStringLiteral("LOTAUTCENT"), "S");
    TOP(10, "V", {{"ATUALEST", "B"}, {"ADIARATUALEST", "N"}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 7}, {"DESCRGRUPOPROD", "GRUPO 7"}, {"VALEST", "A"}});
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"TIPCONTEST", "L"}, {"CODGRUPOPROD", 7}});
    Nota(1, 10, "V");
    Estoque(1, 0, QStringLiteral("L1"), 10, {{"DTVAL", Dt(2099, 1, 1)}});
  }
  void TearDown() override {
    TfrmNotaItensGrade::PassoExclusao = nullptr;
    mp.reset();
    ItensNotaTest::TearDown();
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  qint64 Conta(const QString& sql) { return Valor(sql).toLongLong(); }
  // Sale 1 (TOP 10) of product 1, item 1 of `qtd` units, serving order 2
  // (older) and order 3 (newer), each an order item 1 of product 1 with
  // its quantity and delivered quantity, linked with `atendida2` and
  // `atendida3`.
  void Ligacoes(double qtd, double qtdPed2, double entregue2, double atendida2, double qtdPed3, double entregue3,
                double atendida3, const QVariantMap& top = {}) {
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    TOP(10, "V", top);
    TOP(11, "P");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Nota(1, 10, "V");
    Nota(2, 11, "P");
    Nota(3, 11, "P");
    Item(2, 1, 1, qtdPed2, 10, {{"QTDENTREGUE", entregue2}, {"PENDENTE", "S"}});
    Item(3, 1, 1, qtdPed3, 10, {{"QTDENTREGUE", entregue3}, {"PENDENTE", "S"}});
    Item(1, 1, 1, qtd, 10);
    Ligacao(1, 1, 2, 1, atendida2);
    Ligacao(1, 1, 3, 1, atendida3);
    Aba(1);
  }
  double Atendida(int nuNotaOrig) {
    return Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 1 AND NUNOTAORIG = %1")
                   .arg(nuNotaOrig));
  }
  double Entregue(int nuNota) {
    return Num(QStringLiteral("SELECT QTDENTREGUE FROM TGFITE WHERE NUNOTA = %1 AND SEQUENCIA = 1").arg(nuNota));
  }
  std::unique_ptr<QWidget> paginaMP;
  std::unique_ptr<TfrmNotaItensGrade> mp;
};

// ---- served quantities ----------------------------------------------------------------------

struct CasoAtendida {
  const char* nome;
  double qtd, novaQtd;
  double qtdPed2, entregue2, atendida2, qtdPed3, entregue3, atendida3;
  const char* exigeCotacao;
  const char* recusa;
  double atendida2Depois, atendida3Depois;
};

TEST_P(NoteLinksLotsItems, QuantidadesAtendidasSeguemAQuantidadeDoItem) {
  const CasoAtendida casos[] = {
      // The newest order gives back first.
      {"baixa", 10, 6, 10, 3, 3, 10, 5, 5, "N", "", 3, 1},
      // The oldest order serves first, each as far as it is open.
      {"alta", 6, 10, 5, 3, 3, 6, 1, 1, "N", "", 5, 3},
      // Beyond every open quantity: refused where the TOP demands it...
      {"acima recusada", 6, 20, 5, 3, 3, 6, 1, 1, "S", "A quantidade entregue não pode ser maior que a quantidade negociada.",
       3, 1},
      // ... and otherwise the rest simply stays unlinked.
      {"acima sem ligacao", 6, 20, 5, 3, 3, 6, 1, 1, "N", "", 5, 6},
  };
  for (const CasoAtendida& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    Ligacoes(c.qtd, c.qtdPed2, c.entregue2, c.atendida2, c.qtdPed3, c.entregue3, c.atendida3,
             {{"EXIGECOTACAO", c.exigeCotacao}});
    // A raw material of the item (a link inside the note) is never touched.
    Item(1, 2, 1, 1, 0, {{"USOPROD", "M"}});
    Ligacao(1, 2, 1, 1, 0);
    EXPECT_EQ(GravaItem({{"QTDNEG", c.novaQtd}, {"VLRTOT", c.novaQtd * 10}}), QString::fromUtf8(c.recusa));
    EXPECT_DOUBLE_EQ(Atendida(2), c.atendida2Depois);
    EXPECT_DOUBLE_EQ(Atendida(3), c.atendida3Depois);
    // The orders' delivered quantities moved with their links.
    EXPECT_DOUBLE_EQ(Entregue(2), c.entregue2 + c.atendida2Depois - c.atendida2);
    EXPECT_DOUBLE_EQ(Entregue(3), c.entregue3 + c.atendida3Depois - c.atendida3);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 0);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")),
                     *c.recusa ? c.qtd : c.novaQtd);
  }
}

// ---- raw materials into their parent ---------------------------------------------------------

TEST_P(NoteLinksLotsItems, MateriasPrimasTotalizadasNoItemPai) {
  struct Caso {
    const char* nome;
    const char* explode;
    double vlrCus;
    const char* recusa;
    double vlrUnit;
  } casos[] = {
      {"sem preco de tabela com explosao", "S", 0, "", 33.333333333},
      {"com preco de tabela", "N", 2, "", 35.333333333},
      {"sem preco de tabela", "N", 0, "Produto principal TEM que ter Preço de Tabela.", 7},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    ParamInteiro(QStringLiteral("EDITMP"), 1);
    ParamLogico(QStringLiteral("EDITMPSOMAEXT"), "S");
    ParamLogico(QStringLiteral("EDITMPEXPLOD"), c.explode);
    TOP(10, "V");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"USOPROD", "M"}});
    Nota(1, 10, "V");
    Item(1, 1, 1, 3, 7, {{"VLRCUS", c.vlrCus}, {"VLRTOT", 21}});
    Item(1, 2, 2, 6, 10, {{"USOPROD", "M"}});
    Item(1, 3, 2, 4, 10, {{"USOPROD", "M"}});
    Ligacao(1, 2, 1, 1, 0);
    Ligacao(1, 3, 1, 1, 0);
    TfrmNotaItensGrade& pai = Aba(1);
    pai.dsetSingle->First();
    const QString msg = Mensagem([&] { pai.TotalizaMateriaPrima(false, true); });
    EXPECT_EQ(msg.toStdString(), std::string(c.recusa));
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_NEAR(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), c.vlrUnit, 1e-10);
  }
}

// A raw material stored on the raw-material tab (bound to the products
// tab's selected item) is linked to that item and re-totals it; the tab
// shows the parent and its sums.
TEST_P(NoteLinksLotsItems, AbaDeMateriasPrimasLigaERetotalizaOPai) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  ParamInteiro(QStringLiteral("EDITMP"), 1);
  ParamLogico(QStringLiteral("EDITMPSOMAEXT"), "S");
  ParamLogico(QStringLiteral("EDITMPEXPLOD"), "S");
  TOP(10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"USOPROD", "M"}});
  Nota(1, 10, "V");
  Item(1, 1, 1, 3, 0);
  Item(1, 2, 2, 6, 10, {{"USOPROD", "M"}});
  Ligacao(1, 2, 1, 1, 0);
  TfrmNotaItensGrade& pai = Aba(1);
  paginaMP = std::make_unique<QWidget>();
  mp = std::make_unique<TfrmNotaItensGrade>(TfrmNotaItens::TTipoAba::MateriasPrimas, paginaMP.get());
  mp->Cabecalho = cab.get();
  mp->Anfitriao = pagina.get();
  mp->Configura(QLatin1Char('V'), nullptr, true, false, false, false, top.get());
  ASSERT_TRUE(mp->EditaMP);
  mp->VinculaItensPai(&pai);
  pai.dsetSingle->First();
  ASSERT_TRUE(mp->dsetSingle->Active());
  EXPECT_EQ(mp->dsetSingle->RecordCount(), 1);
  // A new raw material of 4 units at 10.
  db::DataSet& ds = *mp->dsetSingle;
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(2);
  mp->Poe("QTDNEG", 4);
  mp->Poe("VLRUNIT", 10);
  mp->Poe("VLRTOT", 40);
  EXPECT_EQ(Mensagem([&] { ds.Post(); }).toStdString(), "");
  EXPECT_FALSE(dm->dba.InTransaction());
  const qint64 nova = Conta(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = 1"));
  EXPECT_EQ(nova, 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT SEQUENCIAORIG FROM TGFVAR WHERE NUNOTA = 1 AND NUNOTAORIG = 1 AND SEQUENCIA = %1")
                      .arg(nova)),
            1);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 33.333333333, 1e-10);
  // Deleting it there re-totals the parent again.
  ASSERT_TRUE(ds.Locate({QStringLiteral("SEQUENCIA")}, {nova}));
  ui_.script.Push(ui::mrYes);
  EXPECT_EQ(Mensagem([&] { ds.Delete(); }).toStdString(), "");
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 2);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1")), 1);
  EXPECT_NEAR(Num(QStringLiteral("SELECT VLRUNIT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 20, 1e-10);
}

// The raw-material tab's panels: the sums of the parent's raw materials
// when their prices make the parent's (EDITMPSOMPRECO 1), else, with
// KEP-CUSTOVEMMP, their total cost by the cost kind of KEP-TIPOCUSTO.
TEST_P(NoteLinksLotsItems, PaineisDaAbaDeMateriasPrimas) {
  struct Caso {
    const char* nome;
    bool somaPreco;
    const char* painel;
    const char* rotulo;
    const char* valor;
  } casos[] = {
      {"somas", true, "panTotal", "labMONTBRUT", "100,00"},
      {"custo", false, "panCusTotMP", "labCUSTOTOTAL", "25,00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    ParamInteiro(QStringLiteral("EDITMP"), 1);
    if (c.somaPreco) {
      ParamInteiro(QStringLiteral("EDITMPSOMPRECO"), 1);
    } else {
      ParamLogico(QStringLiteral("KEP-CUSTOVEMMP"), "S");
      ParamInteiro(QStringLiteral("KEP-TIPOCUSTO"), 4);
    }
    TOP(10, "V");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"USOPROD", "M"}});
    Nota(1, 10, "V");
    Item(1, 1, 1, 3, 0);
    Item(1, 2, 2, 6, 10, {{"USOPROD", "M"}, {"VLRDESC", 0}});
    Item(1, 3, 2, 4, 10, {{"USOPROD", "M"}, {"VLRDESC", 0}});
    Ligacao(1, 2, 1, 1, 0);
    Ligacao(1, 3, 1, 1, 0);
    Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 2}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                      {"DTATUAL", DtHr(2020, 1, 1)}, {"CUSMEDICM", 2.5}});
    TfrmNotaItensGrade& pai = Aba(1);
    paginaMP = std::make_unique<QWidget>();
    paginaMP->resize(900, 300);
    mp = std::make_unique<TfrmNotaItensGrade>(TfrmNotaItens::TTipoAba::MateriasPrimas, paginaMP.get());
    mp->Cabecalho = cab.get();
    mp->Anfitriao = pagina.get();
    mp->Configura(QLatin1Char('V'), nullptr, true, false, false, false, top.get());
    mp->VinculaItensPai(&pai);
    pai.dsetSingle->First();
    EXPECT_EQ(mp->dsetSingle->RecordCount(), 2);
    auto* painel = paginaMP->findChild<QWidget*>(QString::fromLatin1(c.painel));
    ASSERT_NE(painel, nullptr);
    EXPECT_FALSE(painel->isHidden());
    auto* valor = painel->findChild<QLabel*>(QString::fromLatin1(c.rotulo));
    ASSERT_NE(valor, nullptr);
    EXPECT_EQ(valor->text().toStdString(), c.valor);
    auto* labPai = paginaMP->findChild<QLabel*>(QStringLiteral("labPai"));
    ASSERT_NE(labPai, nullptr);
    EXPECT_EQ(labPai->text(), QStringLiteral("PRODUTO 1"));
    paginaMP->show();
    dvtest::Foto(*paginaMP, QStringLiteral("aba_materias_primas_") + QString::fromLatin1(c.nome) + QStringLiteral(".png"));
  }
}

// ---- automatic lots ------------------------------------------------------------------------------

TEST_P(NoteLinksLotsItems, LoteAutomaticoCortaOItemPeloEstoqueDoLote) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  NotaDeProdutoComLotes();
  Estoque(1, 0, QStringLiteral("L2"), 100, {{"DTVAL", Dt(2099, 6, 1)}});
  TfrmNotaItensGrade& a = Aba(1);
  db::DataSet& ds = *a.dsetSingle;
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
  a.Poe("QTDNEG", 25);
  a.Poe("VLRUNIT", 10);
  a.Poe("VLRTOT", 250);
  a.Poe("ATUALESTOQUE", -1);
  EXPECT_EQ(Mensagem([&] { ds.Post(); }), QString());
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")).toString(),
            QStringLiteral("L1"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 10);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("L2"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 15);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 150);
}

// Lots the note's other items already took whole leave no stock: the store
// stops with the insufficient-stock message (the same lot is not served
// twice while the note is being built); an item whose lot is typed is never
// given one.
TEST_P(NoteLinksLotsItems, LoteAutomaticoSemEstoqueOuJaInformado) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  ParamLogico(QStringLiteral("ACEITARPRODREP"), "S");
  NotaDeProdutoComLotes();
  Item(1, 1, 1, 10, 10, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", -1}});
  TfrmNotaItensGrade& a = Aba(1);
  EXPECT_EQ(a.MaiorSequencia(), 1);
  db::DataSet& ds = *a.dsetSingle;
  ds.Append();
  ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
  a.Poe("QTDNEG", 5);
  a.Poe("VLRUNIT", 10);
  a.Poe("VLRTOT", 50);
  a.Poe("ATUALESTOQUE", -1);
  EXPECT_EQ(Mensagem([&] { ds.Post(); }),
            QString::fromUtf8("Não foi possível concluir toda a movimentação. Estoque insuficiente."));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 1);
  Estoque(1, 0, QStringLiteral("L9"), 100, {{"DTVAL", Dt(2099, 6, 1)}});
  if (ds.State() == db::DataSetState::Browse) {
    ds.Append();
    ds.FieldByName(QStringLiteral("CODPROD")).SetValue(1);
    a.Poe("QTDNEG", 5);
    a.Poe("VLRUNIT", 10);
    a.Poe("VLRTOT", 50);
    a.Poe("ATUALESTOQUE", -1);
  }
  a.PoeSemEvento("CONTROLE", QStringLiteral("L9"));
  EXPECT_EQ(Mensagem([&] { ds.Post(); }), QString());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("L9"));
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")), 5);
}

// A lot's information copied to a transfer's destination twice: the second
// copy adds nothing and fails nothing; the destination's own attributes
// stay.
TEST_P(NoteLinksLotsItems, InformacoesDoLoteCopiadasAoDestino) {
  TOP(10, "T");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"TIPCONTEST", "L"}});
  Nota(1, 10, "T");
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 1}, {"CONTROLE", "L1"},
                                    {"TITULO", "COR"}, {"TEXTO", "AZUL"}});
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 1}, {"CONTROLE", "L1"},
                                    {"TITULO", "SAFRA"}, {"INTEIRO", 2026}});
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 1}, {"CODEMP", 2}, {"CODLOCAL", 5}, {"CONTROLE", "L1"},
                                    {"TITULO", "COR"}, {"TEXTO", "VERDE"}});
  TfrmNotaItensGrade& a = Aba(1);
  for (int vez = 0; vez < 2; ++vez)
    EXPECT_EQ(Mensagem([&] { a.CopiaInfoLoteDestino(1, 1, QStringLiteral("L1"), 5, 2, 1); }), QString());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFLOT WHERE CODEMP = 2 AND CODLOCAL = 5")), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT TEXTO FROM TGFLOT WHERE CODEMP = 2 AND TITULO = 'COR'")).toString(),
            QStringLiteral("VERDE"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT INTEIRO FROM TGFLOT WHERE CODEMP = 2 AND TITULO = 'SAFRA'")), 2026);
}

// ---- deletion ---------------------------------------------------------------------------------------

class NoteLinksLotsItemsExclusao : public NoteLinksLotsItems {
 protected:
  // Sale 1 of lot product 1: item 1 (lot L1, taking stock out) with two raw
  // materials (items 2 and 3); the lot's stock row is empty.
  void Prepara() {
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    TOP(10, "V", {{"ATUALEST", "B"}});
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"TIPCONTEST", "L"}});
    Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"USOPROD", "M"}});
    Nota(1, 10, "V");
    Item(1, 1, 1, 2, 10, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", -1}});
    Item(1, 2, 2, 1, 5, {{"USOPROD", "M"}});
    Item(1, 3, 2, 1, 5, {{"USOPROD", "M"}});
    Ligacao(1, 2, 1, 1, 0);
    Ligacao(1, 3, 1, 1, 0);
    // The item serves 2 units of order 5.
    TOP(11, "P");
    Nota(5, 11, "P");
    Item(5, 1, 1, 2, 10, {{"QTDENTREGUE", 2}, {"PENDENTE", "N"}});
    Ligacao(1, 1, 5, 1, 2);
    Estoque(1, 0, QStringLiteral("L1"), 0);
    dm->CodUsuLogado = 7;
    Motor();
    Aba(1);
    aba->dsetSingle->First();
  }
};

TEST_P(NoteLinksLotsItemsExclusao, ExclusaoLevaMateriasPrimasEEstoqueVazio) {
  Prepara();
  ui_.script.Push(ui::mrYes);
  EXPECT_EQ(Mensagem([&] { aba->dsetSingle->Delete(); }).toStdString(), "");
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(ui_.script.Texts().value(0), QStringLiteral("Exclui o registro?"));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1")), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 1")), 0);
  // The order gets back what the item served, and is pending again.
  EXPECT_DOUBLE_EQ(Entregue(5), 0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFITE WHERE NUNOTA = 5")).toString(), QStringLiteral("S"));
  // The deletion log: the item and its raw materials, the item with the user.
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE_EXC WHERE NUNOTA = 1")), 3);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODUSU FROM TGFITE_EXC WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 7);
  EXPECT_EQ(Conta(QStringLiteral("SELECT CODPROD FROM TGFITE_EXC WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 1);
}

// A failure at any step once the deletion's unit of work began, before or
// after the row's own write, changes nothing; "No" changes nothing either.
TEST_P(NoteLinksLotsItemsExclusao, FalhaDepoisDoInicioNaoMudaNada) {
  for (const int passo : {0, 21, 23, 25, 103, 107, 108}) {
    SCOPED_TRACE(passo);
    Recria();
    Prepara();
    if (passo == 0) {
      ui_.script.Push(ui::mrNo);
    } else {
      ui_.script.Push(ui::mrYes);
      TfrmNotaItensGrade::PassoExclusao = [passo](int n) {
        if (n == passo) throw Exception(QStringLiteral("falha injetada"));
      };
    }
    const QString msg = Mensagem([&] { aba->dsetSingle->Delete(); });
    TfrmNotaItensGrade::PassoExclusao = nullptr;
    EXPECT_EQ(msg.toStdString(), passo == 0 ? "" : "falha injetada");
    EXPECT_FALSE(dm->dba.InTransaction());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 3);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1")), 3);
    EXPECT_DOUBLE_EQ(Entregue(5), 2);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 1")), 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE_EXC WHERE NUNOTA = 1")), 0);
    EXPECT_EQ(aba->dsetSingle->RecordCount(), 3);
  }
}

// Raw materials on a tab without raw-material editing cannot be deleted,
// before any question.
TEST_P(NoteLinksLotsItemsExclusao, MateriaPrimaSemEdicaoRecusada) {
  Prepara();
  TfrmNotaItensGrade& m = Aba(1, TfrmNotaItens::TTipoAba::MateriasPrimas);
  m.dsetSingle->First();
  EXPECT_EQ(Mensagem([&] { m.dsetSingle->Delete(); }), QString::fromUtf8("Não é permitida a exclusão de Matéria Prima."));
  EXPECT_TRUE(ui_.script.Texts().isEmpty());
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 3);
}

// The pricing a confirmed note produced: the item's exception goes; the
// table version goes with its last exception only when no note's item was
// priced from it.
TEST_P(NoteLinksLotsItems, ExcluiPrecificacaoPoupaVersaoReferenciada) {
  for (const bool referenciada : {true, false}) {
    SCOPED_TRACE(referenciada);
    Recria();
    TOP(10, "V");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Nota(1, 10, "V");
    Nota(2, 10, "V");
    Item(1, 1, 1, 1, 10);
    if (referenciada) Item(2, 1, 1, 1, 10, {{"NUTAB", 5}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 5}, {"CODTAB", 0}, {"DTVIGOR", Dt(2026, 12, 1)}});
    Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 5}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 10}});
    TfrmNotaItensGrade& a = Aba(1);
    a.ExcluiPrecificacao(1, 0, Data(2026, 12, 1), QStringLiteral(" "));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEXC WHERE NUTAB = 5")), 0);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFTAB WHERE NUTAB = 5")), referenciada ? 1 : 0);
  }
}

DV_DB_TEST_SUITE(NoteLinksLotsItems);
DV_DB_TEST_SUITE(NoteLinksLotsItemsExclusao);

// Two workstations raise the quantities of items of two notes serving the
// same order item at the same moment (PostgreSQL): the order is served up
// to its quantity and no further, and its delivered quantity is the sum of
// what the links served (no update lost).
class NoteLinksLotsItemsEstacoes : public NoteLinksLotsItems {};

TEST_P(NoteLinksLotsItemsEstacoes, DuasNotasAtendemOMesmoPedido) {
  const QString senha = QStringLiteral("senha de teste");
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  TOP(11, "P");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Nota(2, 11, "P");
  Item(2, 1, 1, 10, 10, {{"QTDENTREGUE", 2}, {"PENDENTE", "S"}});
  for (const int n : {1, 3}) {
    Nota(n, 10, "V");
    Item(n, 1, 1, 1, 10);
    Ligacao(n, 1, 2, 1, 1);
  }
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                      QStringLiteral("AlteraQuantidadeItem"),
                                      {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("7")},
                                       {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7")}},
                                      180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  // 8 were open; each note asked for 6 more.
  EXPECT_DOUBLE_EQ(Entregue(2), 10);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 2")), 10);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1")), 7);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 3")), 7);
}

DV_DB_TEST_SUITE_POSTGRES(NoteLinksLotsItemsEstacoes);

}  // namespace ligacoes_lotes_itens_test
