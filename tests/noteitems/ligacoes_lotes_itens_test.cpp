// The links, lots and deletion of an item, on both engines: the served
// quantities of the orders an item serves follow its quantity; raw
// materials are totalled into their parent item; a lot-controlled item is
// cut into lots automatically; a deletion removes what the item left and is
// one unit of work; a price-table version still used by a note survives the
// pricing removal. Two workstations serving one order at once (PostgreSQL)
// never serve it beyond its quantity.
#include <gtest/gtest.h>

#include "platform/db/Conflito.h"
#include "platform/db/Query.h"

#include <QLabel>
#include <QPushButton>
#include <deque>
#include <optional>

#include "base/forms/DBInsp.h"
#include "base/security/senha.h"
#include "base/servicos/IFilDatSaldoEst.h"
#include "commercial/noteitems/frmLoteInfo.h"
#include "commercial/notes/dmNumeracao.h"
#include "platform/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/ui/Dialogs.h"
#include "tests/noteitems/NotaItensTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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

// ---- kit explosion -------------------------------------------------------------------------------

// A kit item stored with EDITMPEXPLOD becomes its formula's components
// (through the kit module): each linked to it inside the note with its
// quantity times the formula's, the kit's total spread over them. An edit
// that changes only the price leaves them; one that changes the quantity
// builds them again.
TEST_P(NoteLinksLotsItems, KitExplodidoNosComponentes) {
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  ParamLogico(QStringLiteral("EDITMPEXPLOD"), "S");
  TOP(10, "V", {{"ATUALESTMP", 0}});
  TPV(1);
  Produto(50, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Produto(2, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Insere(QStringLiteral("TGFFCP"), {{"CODPROD", 50}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                    {"FORMPRINCIPAL", "S"}});
  Insere(QStringLiteral("TGFICP"), {{"CODPROD", 50}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                    {"CODMATPRIMA", 1}, {"QTDMISTURA", 2}, {"CODVOL", "UN"}});
  Insere(QStringLiteral("TGFICP"), {{"CODPROD", 50}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VARIACAO", 1},
                                    {"CODMATPRIMA", 2}, {"QTDMISTURA", 3}, {"CODVOL", "UN"}});
  Nota(1, 10, "V", {{"CODTIPVENDA", 1}, {"DHTIPVENDA", DtHr(2020, 1, 1)}});
  Item(1, 1, 50, 1, 100);
  // The components' prices (version 1 of table 0): what the kit's total is
  // spread by.
  Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 1}, {"CODTAB", 0}, {"DTVIGOR", Dt(2000, 1, 1)}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 10}});
  Insere(QStringLiteral("TGFEXC"), {{"NUTAB", 1}, {"CODPROD", 2}, {"CODLOCAL", 0}, {"CONTROLE", " "}, {"VLRVENDA", 20}});
  Aba(1);
  const auto componentes = [this] {
    QStringList l;
    db::Query q(nullptr, &dm->dba);
    q.SQL = {QStringLiteral("SELECT I.SEQUENCIA, I.CODPROD, I.QTDNEG FROM TGFITE I, TGFVAR V WHERE I.NUNOTA = 1"
                            " AND V.NUNOTA = 1 AND V.NUNOTAORIG = 1 AND V.SEQUENCIAORIG = 1"
                            " AND V.SEQUENCIA = I.SEQUENCIA ORDER BY I.CODPROD")};
    q.Open();
    for (; !q.Eof(); q.Next())
      l << QStringLiteral("%1:%2").arg(q.FieldByName(QStringLiteral("CODPROD")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("QTDNEG")).AsFloat());
    return l;
  };
  const auto somaComponentes = [this] {
    return Num(QStringLiteral("SELECT SUM(VLRTOT) FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA <> 1"));
  };
  EXPECT_EQ(GravaItem({{"QTDNEG", 2}, {"VLRTOT", 200}}).toStdString(), "");
  EXPECT_EQ(componentes(), (QStringList{QStringLiteral("1:4"), QStringLiteral("2:6")}));
  EXPECT_NEAR(somaComponentes(), 200, 1e-9);
  const qint64 maior = Conta(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = 1"));
  // Only the price: the same components (same sequences).
  EXPECT_EQ(GravaItem({{"VLRUNIT", 120}, {"VLRTOT", 240}}).toStdString(), "");
  EXPECT_EQ(componentes(), (QStringList{QStringLiteral("1:4"), QStringLiteral("2:6")}));
  EXPECT_EQ(Conta(QStringLiteral("SELECT MAX(SEQUENCIA) FROM TGFITE WHERE NUNOTA = 1")), maior);
  // The quantity: built again for 3 kits.
  EXPECT_EQ(GravaItem({{"QTDNEG", 3}, {"VLRTOT", 360}}).toStdString(), "");
  EXPECT_EQ(componentes(), (QStringList{QStringLiteral("1:6"), QStringLiteral("2:9")}));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), 3);
  EXPECT_NEAR(somaComponentes(), 360, 1e-9);
}

// ---- lot data asked after the store --------------------------------------------------------------

// The date service as a person would answer it: each answer is a date (0:
// empty) or a cancel (nullopt); the captions asked are recorded.
class DatasRoteirizadas : public TfilDatSaldoEst {
 public:
  std::deque<std::optional<TDateTime>> respostas;
  QStringList titulos;
  QList<TDateTime> propostas;
  bool PerguntaDataTitulo(const QString& titulo, TDateTime& data) override {
    titulos << titulo;
    propostas << data;
    if (respostas.empty()) throw Exception(QStringLiteral("pergunta inesperada: ") + titulo);
    const std::optional<TDateTime> r = respostas.front();
    respostas.pop_front();
    if (!r) return false;
    data = *r;
    return true;
  }
};

class NoteLinksLotsItemsLotes : public NoteLinksLotsItems {
 protected:
  void SetUp() override {
    NoteLinksLotsItems::SetUp();
    datas = new DatasRoteirizadas;
    RegistroFilDatSaldoEst::Registra([this] { return datas; });
    hoje = os::DateOf(dm->DataServidor());
  }
  void TearDown() override {
    RegistroFilDatSaldoEst::Registra({});
    TfrmLoteInfo::ExecutaModal = [](TfrmLoteInfo& d) { return d.exec(); };
    NoteLinksLotsItems::TearDown();
  }
  // Purchase 1 (TOP 20, stock in) of lot product 1: item 1 of lot L1 at
  // location 0, whose stock row exists.
  void Compra(const QVariantMap& top = {}) {
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
    ParamLogico(QStringLiteral("UTILIZACONTROLE"), "S");
    QVariantMap t{{"ATUALEST", "E"}};
    t.insert(top);
    TOP(20, "C", t);
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"TIPCONTEST", "L"}});
    Nota(1, 20, "C", {{"CODPARC", 3}});
    Item(1, 1, 1, 5, 10, {{"CONTROLE", "L1"}, {"ATUALESTOQUE", 1}});
    Estoque(1, 0, QStringLiteral("L1"), 5, {{"DTFABRICACAO", Dt(2026, 1, 10)}});
  }
  // A date column of the first row as the field layer reads it (0: null).
  TDateTime DataDe(const QString& sql) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = {sql};
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? TDateTime(0) : os::DateOf(q.Fields(0).AsDateTime());
  }
  TDateTime Validade() {
    return DataDe(QStringLiteral("SELECT DTVAL FROM TGFEST WHERE CODPROD = 1 AND CONTROLE = 'L1' AND CODLOCAL = 0"));
  }
  TDateTime Fabricacao() { return DataDe(QStringLiteral("SELECT DTFABRICACAO FROM TGFEST WHERE CODPROD = 1")); }
  DatasRoteirizadas* datas = nullptr;
  TDateTime hoje = 0;
};

// The validity of the item's lot: an empty date and a past one are asked
// again (with their messages), a valid one lands on the lot's stock row; a
// purchase short of MINDIASVALENT is told so and its event-61 request goes;
// a cancel ends the command silently and changes nothing.
TEST_P(NoteLinksLotsItemsLotes, ValidadeDoLoteAteUmaDataValida) {
  Compra();
  ParamInteiro(QStringLiteral("MINDIASVALENT"), 30);
  Insere(QStringLiteral("TSILIB"), {{"NUCHAVE", 1}, {"TABELA", "TGFCAB"}, {"EVENTO", 61}, {"SEQUENCIA", 0},
                                    {"VLRATUAL", 1}, {"VLRLIBERADO", 0}});
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  // Cancelled: nothing.
  datas->respostas = {std::nullopt};
  EXPECT_EQ(Mensagem([&] { a.popLoteDtValClick(); }), QString());
  EXPECT_EQ(Validade(), 0);
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 61")), 1);
  // Empty, then yesterday, then ten days ahead (short of the 30 days).
  datas->titulos.clear();
  datas->respostas = {TDateTime(0), hoje - 1, hoje + 10};
  EXPECT_EQ(Mensagem([&] { a.popLoteDtValClick(true); }), QString());
  EXPECT_EQ(datas->titulos, (QStringList{QStringLiteral("Data de Validade"), QString::fromUtf8("Data de Validade (Usuário)"),
                                         QString::fromUtf8("Data de Validade (Usuário)")}));
  const QStringList textos = ui_.script.Texts();
  EXPECT_TRUE(textos.contains(QStringLiteral("Data de Validade deve ser informada.")));
  EXPECT_TRUE(textos.contains(QString::fromUtf8("Data de Validade não pode ser menor que data do sistema.")));
  EXPECT_TRUE(std::any_of(textos.begin(), textos.end(), [](const QString& t) {
    return t.contains(QStringLiteral("MINDIASVALENT")) &&
           t.endsWith(QString::fromUtf8("Será solicitado liberação para esta na confirmação da nota."));
  }));
  EXPECT_EQ(Validade(), hoje + 10);
  // The lot's manufacturing date stays on the row.
  EXPECT_EQ(Fabricacao(), Data(2026, 1, 10));
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSILIB WHERE EVENTO = 61")), 0);
  // The lot's own validity is proposed the next time.
  datas->respostas = {hoje + 40};
  a.popLoteDtValClick();
  EXPECT_EQ(os::DateOf(datas->propostas.last()), hoje + 10);
}

// A lot without a stock row gets one with the date; with PERPRODVENC a
// past date only warns.
TEST_P(NoteLinksLotsItemsLotes, ValidadeCriaALinhaDoLote) {
  Compra();
  ParamLogico(QStringLiteral("PERPRODVENC"), "S");
  Exec(QStringLiteral("DELETE FROM TGFEST"));
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  datas->respostas = {hoje - 2};
  EXPECT_EQ(Mensagem([&] { a.popLoteDtValClick(); }), QString());
  EXPECT_EQ(ui_.script.Texts(), QStringList{QString::fromUtf8("Data de Validade menor que a data do sistema.")});
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 1 AND CONTROLE = 'L1'")), 1);
  EXPECT_EQ(Validade(), hoje - 2);
}

// The manufacturing date: a future date is refused and asked again, a
// cancel raises "Cancelado a pedido do usuário." and writes nothing.
TEST_P(NoteLinksLotsItemsLotes, DataDeFabricacaoCanceladaOuFutura) {
  Compra();
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  datas->respostas = {std::nullopt};
  EXPECT_EQ(Mensagem([&] { a.InformaDataFabricacao(); }), QString::fromUtf8("Cancelado a pedido do usuário."));
  EXPECT_EQ(Fabricacao(), Data(2026, 1, 10));
  EXPECT_EQ(datas->titulos, QStringList{QString::fromUtf8("Data de Fabricação")});
  datas->respostas = {hoje + 1, hoje - 1};
  EXPECT_EQ(Mensagem([&] { a.InformaDataFabricacao(); }),
            QString::fromUtf8("Data de Fabricação não pode ser maior que data do sistema."));
  EXPECT_EQ(Fabricacao(), hoje - 1);
}

// The item menu's "Data de Fabricação" runs the same step.
TEST_P(NoteLinksLotsItemsLotes, DataDeFabricacaoPeloMenu) {
  Compra();
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  QAction* entrada = a.EntradaItem(QString::fromUtf8("Data de Fabricação"));
  ASSERT_NE(entrada, nullptr);
  datas->respostas = {hoje - 3};
  entrada->trigger();
  EXPECT_EQ(datas->titulos, QStringList{QString::fromUtf8("Data de Fabricação")});
  EXPECT_EQ(Fabricacao(), hoje - 3);
}

// The lot information dialog: one editor per attribute in ORDEM order
// (types without an editor left out), the stored values loaded, OK stores
// each in its column; a product without attributes shows nothing.
TEST_P(NoteLinksLotsItemsLotes, InformacoesDoLote) {
  Compra();
  const struct {
    const char* titulo;
    const char* tipo;
    int ordem, tamanho;
    const char* lista;
  } defs[] = {{"Número do lote", "T", 2, 15, ""},
              {"SAFRA", "I", 1, 0, ""},
              {"PUREZA", "N", 3, 0, ""},
              {"COLHEITA", "D", 4, 0, ""},
              {"COR", "M", 5, 10, "AZUL\r\nVERDE"},
              {"IGNORADO", "X", 6, 0, ""}};
  for (const auto& d : defs)
    Insere(QStringLiteral("TCIEST"), {{"CODPROD", 1}, {"TITULO", QString::fromUtf8(d.titulo)}, {"TIPO", d.tipo},
                                      {"ORDEM", d.ordem}, {"TAMANHO", d.tamanho},
                                      {"LISTA", QString::fromUtf8(d.lista)}});
  Insere(QStringLiteral("TGFLOT"), {{"CODPROD", 1}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", "L1"},
                                    {"TITULO", "SAFRA"}, {"INTEIRO", 2025}});
  TfrmLoteInfo::ExecutaModal = [&](TfrmLoteInfo& d) {
    QStringList nomes;
    for (int i = 0; i < d.memCampos->FieldCount(); ++i) nomes << d.memCampos->Fields(i).FieldName();
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("SAFRA"), QStringLiteral("Numero_do_lote"), QStringLiteral("PUREZA"),
                                  QStringLiteral("COLHEITA"), QStringLiteral("COR")}));
    EXPECT_EQ(d.memCampos->FieldByName(QStringLiteral("SAFRA")).AsInteger(), 2025);
    EXPECT_EQ(d.memCampos->FieldByName(QStringLiteral("Numero_do_lote")).DisplayLabel, QString::fromUtf8("Número do lote"));
    EXPECT_EQ(d.height(), (TDBInspector::AlturaLinha + 1) * 5 + 84);
    TDBLine* cor = d.dbiEstrutura->Lines().LinhaPorCampo(QStringLiteral("COR"));
    EXPECT_TRUE(cor && cor->Items == (QStringList{QStringLiteral("AZUL"), QStringLiteral("VERDE")}));
    d.memCampos->Edit();
    d.memCampos->FieldByName(QStringLiteral("SAFRA")).SetValue(2026);
    d.memCampos->FieldByName(QStringLiteral("Numero_do_lote")).SetValue(QStringLiteral("F-77"));
    d.memCampos->FieldByName(QStringLiteral("PUREZA")).SetValue(98.5);
    d.memCampos->FieldByName(QStringLiteral("COR")).SetValue(QStringLiteral("VERDE"));
    d.memCampos->Post();
    d.show();
    dvtest::Foto(d, "informacoes_do_lote.png");
    d.btnOK->click();
    return d.result();
  };
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  const QString lote = QStringLiteral("SELECT %1 FROM TGFLOT WHERE CODPROD = 1 AND CODEMP = 1 AND CODLOCAL = 0"
                                      " AND CONTROLE = 'L1' AND TITULO = '%2'");
  EXPECT_EQ(Conta(lote.arg(QStringLiteral("INTEIRO"), QStringLiteral("SAFRA"))), 2026);
  EXPECT_EQ(Valor(lote.arg(QStringLiteral("TEXTO"), QString::fromUtf8("Número do lote"))).toString(), QStringLiteral("F-77"));
  EXPECT_NEAR(Num(lote.arg(QStringLiteral("NUMERO"), QStringLiteral("PUREZA"))), 98.5, 1e-9);
  EXPECT_EQ(Valor(lote.arg(QStringLiteral("TEXTO"), QStringLiteral("COR"))).toString(), QStringLiteral("VERDE"));
  EXPECT_TRUE(Valor(lote.arg(QStringLiteral("DATA"), QStringLiteral("COLHEITA"))).isNull());
  // New rows carry the note's partner; the existing one keeps its own.
  EXPECT_EQ(Conta(lote.arg(QStringLiteral("FORNECEDOR"), QStringLiteral("PUREZA"))), 3);
  EXPECT_TRUE(Valor(lote.arg(QStringLiteral("FORNECEDOR"), QStringLiteral("SAFRA"))).isNull());
  // Without attributes: nothing is shown.
  Exec(QStringLiteral("DELETE FROM TCIEST"));
  int mostrou = 0;
  TfrmLoteInfo::ExecutaModal = [&](TfrmLoteInfo&) { return ++mostrou; };
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  EXPECT_EQ(mostrou, 0);
}

// "LOTE FORNECEDOR": the same supplier lot typed again today for the same
// partner asks whether the item takes the earlier lot; the first entry asks
// nothing.
TEST_P(NoteLinksLotsItemsLotes, LoteDoFornecedorRepetidoNoDia) {
  Compra();
  Item(1, 2, 1, 5, 10, {{"CONTROLE", "L2"}, {"ATUALESTOQUE", 1}});
  Insere(QStringLiteral("TCIEST"), {{"CODPROD", 1}, {"TITULO", "LOTE FORNECEDOR"}, {"TIPO", "T"}, {"ORDEM", 1},
                                    {"TAMANHO", 20}});
  TfrmLoteInfo::ExecutaModal = [](TfrmLoteInfo& d) {
    d.memCampos->Edit();
    d.memCampos->FieldByName(QStringLiteral("LOTE_FORNECEDOR")).SetValue(QStringLiteral("NBA-9"));
    d.memCampos->Post();
    d.btnOK->click();
    return d.result();
  };
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  EXPECT_TRUE(ui_.script.Texts().isEmpty());
  a.dsetSingle->Locate({QStringLiteral("SEQUENCIA")}, {2});
  ui_.script.Push(ui::mrYes);
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  EXPECT_EQ(ui_.script.Texts().value(0),
            QString::fromUtf8("Existem entradas deste produto 1 com o mesmo lote \"NBA-9\"\n\r"
                              "Deseja usar o mesmo NBA lançado anteriormente?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("L1"));
}

// A supplier lot is compared as typed: "%" matches no earlier entry of the
// day (no question, the item keeps its lot).
class NoteItemDialogsLoteFornecedor : public NoteLinksLotsItemsLotes {};

TEST_P(NoteItemDialogsLoteFornecedor, CuringaDigitadoNaoCasaComNada) {
  Compra();
  Item(1, 2, 1, 5, 10, {{"CONTROLE", "L2"}, {"ATUALESTOQUE", 1}});
  Insere(QStringLiteral("TCIEST"), {{"CODPROD", 1}, {"TITULO", "LOTE FORNECEDOR"}, {"TIPO", "T"}, {"ORDEM", 1},
                                    {"TAMANHO", 20}});
  QString valor = QStringLiteral("NBA-9");
  TfrmLoteInfo::ExecutaModal = [&valor](TfrmLoteInfo& d) {
    d.memCampos->Edit();
    d.memCampos->FieldByName(QStringLiteral("LOTE_FORNECEDOR")).SetValue(valor);
    d.memCampos->Post();
    d.btnOK->click();
    return d.result();
  };
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  valor = QStringLiteral("%");
  a.dsetSingle->Locate({QStringLiteral("SEQUENCIA")}, {2});
  ui_.script.Push(ui::mrYes);
  EXPECT_EQ(Mensagem([&] { a.popLoteInfoClick(); }), QString());
  EXPECT_TRUE(ui_.script.Texts().isEmpty());
  EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2")).toString(),
            QStringLiteral("L2"));
}
DV_DB_TEST_SUITE(NoteItemDialogsLoteFornecedor);

// After the store of a purchase's lot item the lot dialogs run in their
// order (information, validity, manufacturing date); a cancelled validity
// undoes the store.
TEST_P(NoteLinksLotsItemsLotes, DialogosDoLoteDepoisDaGravacao) {
  ParamLogico(QStringLiteral("LOTEINFO"), "S");
  ParamLogico(QStringLiteral("LOTEDTVAL"), "S");
  ParamLogico(QStringLiteral("LOTEDTFAB"), "S");
  Compra();
  Insere(QStringLiteral("TCIEST"), {{"CODPROD", 1}, {"TITULO", "COR"}, {"TIPO", "T"}, {"ORDEM", 1}, {"TAMANHO", 10}});
  int info = 0;
  TfrmLoteInfo::ExecutaModal = [&](TfrmLoteInfo& d) {
    ++info;
    d.btnOK->click();
    return d.result();
  };
  Aba(1);
  datas->respostas = {hoje + 100, hoje - 3};
  EXPECT_EQ(GravaItem({{"QTDNEG", 6}, {"VLRTOT", 60}}), QString());
  EXPECT_EQ(info, 1);
  EXPECT_EQ(datas->titulos, (QStringList{QString::fromUtf8("Data de Validade (Usuário)"),
                                         QString::fromUtf8("Data de Fabricação")}));
  EXPECT_EQ(Validade(), hoje + 100);
  EXPECT_EQ(Fabricacao(), hoje - 3);
  // The validity cancelled: the item keeps its stored quantity.
  datas->respostas = {std::nullopt};
  GravaItem({{"QTDNEG", 7}, {"VLRTOT", 70}});
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 6);
  EXPECT_EQ(Validade(), hoje + 100);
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

// A purchase's item whose production samples are past pending stays, before
// any question.
TEST_P(NoteLinksLotsItemsExclusao, AmostrasDeProducaoNaoPendentes) {
  for (const char* status : {"P", "A"}) {
    SCOPED_TRACE(status);
    Recria();
    TOP(20, "C");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Nota(1, 20, "C");
    Item(1, 1, 1, 1, 10);
    Insere(QStringLiteral("TGFRAM"), {{"CODPROD", 1}, {"CONTROLE", " "}, {"NUCLL", 1}, {"NUNOTA", 1},
                                      {"SEQUENCIA", 1}, {"STATUS", status}});
    Aba(1);
    aba->dsetSingle->First();
    ui_.script.Push(ui::mrYes);
    const QString msg = Mensagem([&] { aba->dsetSingle->Delete(); });
    const bool pendente = QLatin1String(status) == QLatin1String("P");
    EXPECT_EQ(msg, pendente ? QString()
                            : QString::fromUtf8("Não Pode mais alterar/excluir este item, pois as amostras de produção "
                                                "já não estão mais pendentes."));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), pendente ? 0 : 1);
  }
}

// A sales order's warranty item tied to its product item goes only with a
// stock manager's authorisation; its link goes with it.
TEST_P(NoteLinksLotsItemsExclusao, GarantiaExigeAutorizacao) {
  for (const bool autoriza : {false, true}) {
    SCOPED_TRACE(autoriza);
    Recria();
    ParamLogico(QStringLiteral("EXTGARANTOBRIG"), "S");
    TOP(11, "P");
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Produto(9, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}, {"USOPROD", "S"}});
    Nota(1, 11, "P");
    Item(1, 1, 9, 1, 30, {{"USOPROD", "S"}});
    Item(1, 2, 1, 1, 300);
    Ligacao(1, 1, 1, 2, 0);
    int pedidos = 0;
    TfrmNotaItensGrade::AutorizaGerenteGarantia = [&] {
      ++pedidos;
      return autoriza;
    };
    Aba(1, TfrmNotaItens::TTipoAba::Servicos);
    aba->dsetSingle->First();
    ui_.script.Push(ui::mrYes);
    const QString msg = Mensagem([&] { aba->dsetSingle->Delete(); });
    TfrmNotaItensGrade::AutorizaGerenteGarantia = nullptr;
    EXPECT_EQ(pedidos, 1);
    EXPECT_EQ(msg, autoriza ? QString() : QString::fromUtf8("Exclusão de Garantia não autorizado."));
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), autoriza ? 0 : 1);
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFVAR WHERE NUNOTA = 1")), autoriza ? 0 : 1);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
}

// The flex increase an item gives back on deletion: without SALDOFLEXPEDIDO
// the owner's balance pays it; with it the note's own increases (net of its
// discounts) cover it first, and beyond them the increases and the balance.
TEST_P(NoteLinksLotsItemsExclusao, SaldoFlexNaExclusao) {
  const struct {
    const char* nome;
    const char* doPedido;
    double saldo;        // the seller's balance
    double descontoPed;  // another item's discount (negative flex)
    bool recusa;
  } casos[] = {
      {"saldo cobre", "N", 50, 0, false},
      {"saldo nao cobre", "N", 10, 0, true},
      {"acrescimos do pedido cobrem", "S", 0, -5, false},
      {"acrescimos mais saldo cobrem", "S", 5, -30, false},
      // (The note's increases include the item's own: only a balance below
      // zero leaves it uncovered.)
      {"nem acrescimos nem saldo", "S", -5, -30, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recria();
    ParamLogico(QStringLiteral("SALDOFLEXPEDIDO"), c.doPedido);
    TOP(11, "P", {{"ATUALACDC", "S"}});
    Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
    Insere(QStringLiteral("TGFVEN"), {{"CODVEND", 4}, {"APELIDO", "V4"}, {"SALDODISP", c.saldo},
                                      {"GRUPORETENCAO", "VENDEDOR"}});
    Nota(1, 11, "P", {{"CODVEND", 4}});
    Item(1, 1, 1, 1, 100, {{"VLRACRESCDESC", 20}});
    Item(1, 2, 1, 1, 100, {{"VLRACRESCDESC", c.descontoPed}});
    Aba(1);
    aba->dsetSingle->First();
    ui_.script.Push(ui::mrYes);
    EXPECT_EQ(Mensagem([&] { aba->dsetSingle->Delete(); }),
              c.recusa ? QString::fromUtf8("A exclusão deixará o Saldo Disponível do Vendedor negativo.") : QString());
    EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1")), c.recusa ? 2 : 1);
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
DV_DB_TEST_SUITE(NoteLinksLotsItemsLotes);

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

// Two users hold the same item (quantity 10, serving 10 of order 2) before
// either stores it, one setting 8, the other 6: one stores, the other is
// told another user saved first; item, link and order agree.
class NoteLinksLotsItemsDoisUsuarios : public NoteLinksLotsItems {};

TEST_P(NoteLinksLotsItemsDoisUsuarios, MesmoItemAlteradoPorDois) {
  const QString senha = QStringLiteral("senha de teste");
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  TOP(11, "P");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Nota(2, 11, "P");
  Item(2, 1, 1, 10, 10, {{"QTDENTREGUE", 10}, {"PENDENTE", "N"}});
  Nota(1, 10, "V");
  Item(1, 1, 1, 10, 10);
  Ligacao(1, 1, 2, 1, 10);
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoesComBarreira(fresh_->Params(), QStringLiteral("CAIXA1"), senha,
                                                 QStringLiteral("AlteraQuantidadeItem"),
                                                 {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("8")},
                                                  {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("6")}},
                                                 180000);
  ASSERT_EQ(r.size(), 2u);
  int gravou = -1;
  for (int i = 0; i < 2; ++i)
    if (r[i].codigo == 0) {
      EXPECT_EQ(gravou, -1) << "both stored";
      gravou = i;
    } else {
      EXPECT_TRUE(r[i].erro.contains(db::MensagemRegistroAlterado())) << r[i].erro.toStdString();
    }
  ASSERT_NE(gravou, -1) << r[0].erro.toStdString() << " / " << r[1].erro.toStdString();
  const double qtd = gravou == 0 ? 8 : 6;
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), qtd);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDATENDIDA FROM TGFVAR WHERE NUNOTA = 1 AND NUNOTAORIG = 2")), qtd);
  EXPECT_DOUBLE_EQ(Entregue(2), qtd);
}

// One user changes an item's quantity while another spreads the header's
// 10 % discount over the note's items, both holding the note before either
// stores: the discount stored is 10 % of the total stored, or the item's
// change is refused.
TEST_P(NoteLinksLotsItemsDoisUsuarios, ItemAlteradoEnquantoCabecalhoEspalhaDesconto) {
  const QString senha = QStringLiteral("senha de teste");
  ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  TOP(10, "V");
  Produto(1, {{"TIPLANCNOTA", "A"}, {"CODVOL", "UN"}});
  Nota(1, 10, "V");
  Item(1, 1, 1, 10, 10);
  dm->dba.ExecSQL(QStringLiteral("UPDATE TGFCAB SET PERCDESC = 10 WHERE NUNOTA = 1"));
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CAIXA1', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CAIXA1"), senha)}}});
  const auto r = dvtest::RodaEstacoesComBarreira(
      fresh_->Params(), QStringLiteral("CAIXA1"), senha, QStringLiteral("Um"),
      {{QStringLiteral("AlteraQuantidadeItem"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("6")},
       {QStringLiteral("EspalhaDesconto"), QStringLiteral("1")}},
      180000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) ASSERT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(r[1].saida.trimmed(), QStringLiteral("ok"));
  const double qtd = Num(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1"));
  if (r[0].saida.trimmed() == QLatin1String("6")) {
    EXPECT_DOUBLE_EQ(qtd, 6);
  } else {
    EXPECT_TRUE(r[0].saida.contains(db::MensagemRegistroAlterado())) << r[0].saida.toStdString();
    EXPECT_DOUBLE_EQ(qtd, 10);
  }
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), qtd * 10);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT VLRDESC FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), qtd);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PERCDESC FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1")), 10);
}

DV_DB_TEST_SUITE(NoteLinksLotsItemsDoisUsuarios);

}  // namespace ligacoes_lotes_itens_test
