// The partner card's notes sheet: the movement kinds chosen, the
// consignment operation lists read as numbers, the sort whitelist; and on
// both engines the notes each option lists, the list with its totals and
// items, no look-back limit for NRODIASNOTA 0, and the service central's
// entries ("Exibir Nota na Central...", "Inserir Produto na Central...")
// reaching a test shell that records them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>

#include "base/DmTSI.h"
#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/forms/dmCamposAdicionais.h"
#include "base/forms/tovr1DB.h"
#include "base/servicos/TIncProd.h"
#include "base/servicos/dmEst.h"
#include "commercial/partners/fichaNotas.h"
#include "commercial/partners/frmFCNota.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Query.h"
#include "platform/ui/JanelaPrincipal.h"
#include "platform/ui/Mensagens.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Erros.h"
#include "tests/support/Fotos.h"

namespace {

using namespace fichaNotas;

TEST(PartnerFinanceSheetNotas, TiposDeMovimentoEConsignacoes) {
  struct Caso {
    bool v, pv, pvn, dv, c, pc, pcn, dc;
    const char* tipos;
  } casos[] = {
      {true, false, false, true, true, false, false, true, "V,D,C,E"},
      {false, true, false, false, false, false, true, false, "P,O"},
      {false, true, true, false, false, false, false, false, "P"},
      {false, false, false, false, false, false, false, false, ""},
  };
  for (const Caso& c : casos) {
    TOpcoesNotas o;
    o.Venda = c.v, o.PedVenda = c.pv, o.PedVendaN = c.pvn, o.DevVenda = c.dv;
    o.Compra = c.c, o.PedCompra = c.pc, o.PedCompraN = c.pcn, o.DevCompra = c.dc;
    EXPECT_EQ(MontaTipMov(o).join(QLatin1Char(',')), QLatin1String(c.tipos));
  }
  EXPECT_EQ(*LeListaTops(QStringLiteral("10, 20,30")), (QList<qint64>{10, 20, 30}));
  EXPECT_TRUE(LeListaTops(QStringLiteral("  "))->isEmpty());
  for (const char* ruim : {"10,", "10; DELETE FROM TGFCAB", "1) OR (1=1", "a,b"})
    EXPECT_FALSE(LeListaTops(QLatin1String(ruim)).has_value()) << ruim;

  EXPECT_EQ(OrdemNotasValida(QStringLiteral("vlrnota")), QStringLiteral("VLRNOTA"));
  for (const char* hostil : {"DTNEG; DROP TABLE TGFCAB", "OBSERVACAO", "ACOMPANHAMENTO", "1"})
    EXPECT_EQ(OrdemNotasValida(QLatin1String(hostil)), QStringLiteral("DTNEG")) << hostil;
  EXPECT_EQ(OrdemItensValida(QStringLiteral("x,y")), QStringLiteral("DESCRPROD"));
  // An extra column sorts by its field name, only when listed as sortable.
  const QStringList extras{QStringLiteral("CAB.AD_PRIOR AS CABAD_PRIOR")};
  EXPECT_EQ(OrdemNotasValida(QStringLiteral("cabad_prior"), extras), QStringLiteral("CABAD_PRIOR"));
  EXPECT_EQ(ExpressaoOrdemNotas(QStringLiteral("CABAD_PRIOR"), extras), QStringLiteral("CAB.AD_PRIOR"));
  EXPECT_EQ(OrdemNotasValida(QStringLiteral("CABAD_PRIOR")), QStringLiteral("DTNEG"));
  EXPECT_EQ(OrdemNotasValida(QStringLiteral("CABAD_PRIOR DESC; DROP TABLE TGFCAB"), extras), QStringLiteral("DTNEG"));
}

// An item in an alternative unit: quantities in factor units, values the
// other way, "D" reversing both; a factor of 0 leaves the value alone.
TEST(PartnerFinanceSheetNotas, UnidadeAlternativa) {
  using num::Decimal;
  auto D = [](const char* v) { return *Decimal::DeTexto(QLatin1String(v)); };
  struct Caso {
    const char *qtd, *vlr, *fator;
    bool multiplica;
    const char *qtdVista, *vlrVista;
  };
  for (const Caso& c : {Caso{"24", "5", "12", false, "2", "60"}, Caso{"2", "60", "12", true, "24", "5"},
                        Caso{"10", "1", "3", false, "3.33", "3"}, Caso{"7", "9", "0", false, "7", "9"}}) {
    SCOPED_TRACE(c.qtd);
    const TFatorUnidade f{D(c.fator), c.multiplica};
    EXPECT_EQ(QuantidadeNaUnidade(D(c.qtd), f, 2), D(c.qtdVista));
    EXPECT_EQ(ValorNaUnidade(D(c.vlr), f, 2), D(c.vlrVista));
  }
  EXPECT_EQ(CasasDaMascara(QStringLiteral("###,###,##0.000")), 3);
  EXPECT_EQ(CasasDaMascara(QStringLiteral("#,##0")), 0);
  EXPECT_EQ(CasasDaMascara(QStringLiteral("0.00;-0.00")), 2);
}

// Stand-ins of the service central, its note header and the sales central
// window: they record the messages they receive.
class Gravador : public QWidget, public ui::TReceptorMensagens {
 public:
  bool RecebeMensagem(int m, QWidget*) override {
    recebidas << qMakePair(m, qint64{-1});
    return true;
  }
  bool RecebeMensagemParametros(int m, QWidget*, qint64 w, qint64 l) override {
    recebidas << qMakePair(m, w * 1000 + l);
    return true;
  }
  QList<QPair<int, qint64>> recebidas;
};
class TfrmCentralVenda : public Gravador {
  Q_OBJECT
};

// The product's alternative units: boxes of 12 of product 50, pieces of
// factor 1 of product 60.
class TEstUnidades : public TDmEst {
 public:
  TEstUnidades() : TDmEst(nullptr) {}
  std::optional<TUnidadeAlternativa> LocalizaVolumeAlternativo(int codProd, const QString& codVol,
                                                               const QString&) override {
    TUnidadeAlternativa u;
    if (codProd == 50 && codVol == QLatin1String("CX")) u.Quantidade = 12;
    else if (codProd == 60 && codVol == QLatin1String("PC")) u.Quantidade = 1;
    else return std::nullopt;
    return u;
  }
};

class PartnerFinanceSheetNotasTela : public DmTSITest {
 protected:
  void TearDown() override {
    RegistroDmEst::Registra({});
    LiberaCamposAdicionais();
    DmTSITest::TearDown();
  }
  void Exec(const QString& sql) { Db().ExecSQL(sql); }
};

TEST_P(PartnerFinanceSheetNotasTela, ListaTotaisItensECentral) {
  const QString d = QDate::currentDate().addDays(-400).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7), "
                      "(8, 'FILIAL', 'F', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA, "
                      "PENDENTE) VALUES (1, 101, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 150, 'N'), "
                      "(2, 102, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'P', 80, 'S'), "
                      "(3, 103, 1, 1, '2026-01-01 00:00:00', 8, '%1', 'V', 300, 'N')")
           .arg(d));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL, USOPROD, PESOBRUTO) VALUES "
                      "(50, 'PARAFUSO', 1, 'UN', 'R', 0.5), (60, 'INSTALACAO', 1, 'UN', 'S', 0)"));
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC) VALUES (1, 1, 1, 50, 0, 'L1', 'UN', 10, 10, 100, 5), "
                      "(1, 2, 1, 60, 0, ' ', 'UN', 1, 50, 50, 0)"));
  Exec(QStringLiteral("INSERT INTO TGFACT (NUNOTA, SEQUENCIA, DHOCOR, CODUSU, OCORRENCIAS) VALUES "
                      "(2, 0, '2026-01-02 00:00:00', 0, 'LIGOU')"));
  TfrmFCNota f(nullptr);
  f.chkPedVenda->setChecked(true);
  f.CarregaNotas(false, 7, 7);
  ASSERT_EQ(f.queCab->RecordCount(), 2);  // no look-back limit without NRODIASNOTA
  EXPECT_EQ(f.QtdNotas, 2);
  EXPECT_EQ(f.Total, num::Decimal::Inteiro(230));
  EXPECT_EQ(f.lblMaiorNegoc->text(), QStringLiteral("150,00"));
  ASSERT_TRUE(f.queCab->Locate(QStringLiteral("NUNOTA"), {1}));
  EXPECT_EQ(f.queCab->FieldByName(QStringLiteral("ACOMPANHAMENTO")).AsString(), QStringLiteral("Não"));
  EXPECT_EQ(f.queIte->RecordCount(), 2);
  EXPECT_EQ(f.QtdProd, 1);
  EXPECT_EQ(f.QtdServ, 1);
  EXPECT_EQ(f.TotalItens, num::Decimal::Inteiro(145));
  EXPECT_EQ(f.PesoTotal, num::Decimal::Inteiro(5));
  ASSERT_TRUE(f.queCab->Locate(QStringLiteral("NUNOTA"), {2}));
  EXPECT_EQ(f.queCab->FieldByName(QStringLiteral("ACOMPANHAMENTO")).AsString(), QStringLiteral("Sim"));
  dvtest::Foto(f, "ficha_notas.png");
  // By head office: the branch's note too.
  f.CarregaNotas(true, 7, 7);
  EXPECT_EQ(f.queCab->RecordCount(), 3);
  EXPECT_TRUE(f.queCab->FieldByName(QStringLiteral("NOMEPARC")).Visible);
  // No kind at all is refused.
  for (QCheckBox* c : {f.chkVenda, f.chkPedVenda, f.chkDevVenda, f.chkCompra, f.chkDevCompra}) c->setChecked(false);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.btnAplicarClick(); }),
            QStringLiteral("É obrigatória a escolha de pelo menos um tipo de movimento."));
  f.chkVenda->setChecked(true);
  f.CarregaNotas(false, 7, 7);

  // "Exibir Nota na Central...": the sales central gets (tag, NUNOTA).
  ASSERT_TRUE(f.queCab->Locate(QStringLiteral("NUNOTA"), {1}));
  TfrmCentralVenda centralVenda;
  f.ExibeNotaCentral();
  ASSERT_EQ(centralVenda.recebidas.size(), 1);
  EXPECT_EQ(centralVenda.recebidas.first(), qMakePair(ui::MSG_ABRE_NOTA, qint64{2 * 1000 + 1}));

  // "Inserir Produto na Central...": the central shows the header's entry,
  // the header is told to add the item's product.
  Gravador central, resumo;
  resumo.setProperty("Tag", 2);
  TIncProd inc;
  f.popInserirProduto->trigger();  // not in the central: nothing
  f.Central = &central;
  f.Resumo = &resumo;
  f.IncProd = &inc;
  ASSERT_TRUE(f.queIte->Locate(QStringLiteral("CODPROD"), {50}));
  f.InserirProdutoCentral();
  EXPECT_EQ(inc.CodProd, 50);
  EXPECT_EQ(inc.Controle, QStringLiteral("L1"));
  EXPECT_DOUBLE_EQ(inc.Quantidade, 10.0);
  ASSERT_EQ(central.recebidas.size(), 1);
  EXPECT_EQ(central.recebidas.first(), qMakePair(ui::MSG_MOSTRA_LANCAMENTO, qint64{2 * 1000}));
  ASSERT_EQ(resumo.recebidas.size(), 1);
  EXPECT_EQ(resumo.recebidas.first().first, ui::MSG_INCLUI_PRODUTO);
}

// The bonus column and its footer with DESCBONIF; an extra column of the
// items; both lists' arrangement kept under the sheet's key; the sort marks;
// the profitability analysis only with its right and the note's central
// only with a right on that kind's note header; the sheet as a child of the
// main window's work area.
TEST_P(PartnerFinanceSheetNotasTela, BonificacaoColunasArranjoEDireitos) {
  const QString d = QDate::currentDate().addDays(-10).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA, "
                      "PENDENTE) VALUES (1, 101, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 150, 'N')")
           .arg(d));
  Exec(QStringLiteral("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (1, 'G')"));
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD, CODVOL, USOPROD, PESOBRUTO) VALUES "
                      "(50, 'PARAFUSO', 1, 'UN', 'R', 0.5), (60, 'PORCA', 1, 'UN', 'R', 0.1)"));
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD AD_COR VARCHAR(10)"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (902, 'TGFITE', 'Itens')"));
  Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) "
                      "VALUES (902, 'AD_COR', 'Cor do item', 10, 'T', 1)"));
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, VLRDESC, VLRDESCBONIF, AD_COR) VALUES "
                      "(1, 1, 1, 50, 0, ' ', 'UN', 10, 10, 100, 0, 3.5, 'azul'), "
                      "(1, 2, 1, 60, 0, ' ', 'UN', 1, 50, 50, 0, 1.25, 'verde'), "
                      "(1, 3, 1, 50, 0, ' ', 'CX', 24, 5, 120, 0, 0, ' '), "
                      "(1, 4, 1, 60, 0, ' ', 'PC', 3, 7, 21, 0, 0, ' ')"));
  RegistroDmEst::Registra([] { return new TEstUnidades; });
  Exec(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, LOGICO) VALUES ('DESCBONIF', 0, 'L', 'S')"));
  {
    TfrmFCNota f(nullptr);
    f.CarregaConfiguracao(QStringLiteral("P"));
    f.CarregaNotas(false, 7, 7);
    ASSERT_EQ(f.queIte->RecordCount(), 4);
    EXPECT_EQ(f.lblBonificacao->text(), QStringLiteral("4,75"));
    // Boxes of 12: 24 units are 2 boxes at 60,00; a factor of 1 changes nothing.
    ASSERT_TRUE(f.queIte->Locate(QStringLiteral("SEQUENCIA"), {3}));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("QTDNEG")).Text(), QStringLiteral("2,00"));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("VLRUNIT")).Text(), QStringLiteral("60,00"));
    ASSERT_TRUE(f.queIte->Locate(QStringLiteral("SEQUENCIA"), {4}));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("QTDNEG")).Text(), QStringLiteral("3,00"));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("VLRUNIT")).Text(), QStringLiteral("7,00"));
    EXPECT_FALSE(f.lblBonificacao->isHidden());
    EXPECT_TRUE(f.queIte->FieldByName(QStringLiteral("VLRDESCBONIF")).Visible);
    ASSERT_TRUE(f.queIte->Locate(QStringLiteral("CODPROD"), {50}));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("ITEAD_COR")).AsString(), QStringLiteral("azul"));
    EXPECT_EQ(f.queIte->FieldByName(QStringLiteral("ITEAD_COR")).DisplayLabel, QStringLiteral("Cor do item"));
    // Sort marks: the notes start descending, the items ascending.
    EXPECT_EQ(f.griCabCorTitulo(f.queCab->FieldByName(QStringLiteral("DTNEG"))), 0);
    EXPECT_EQ(f.griIteCorTitulo(f.queIte->FieldByName(QStringLiteral("DESCRPROD"))), 1);
    EXPECT_EQ(f.griIteCorTitulo(f.queIte->FieldByName(QStringLiteral("QTDNEG"))), -1);
    // The user's arrangement survives a new apply.
    f.queCab->SetPosicaoCampo(f.queCab->FieldByName(QStringLiteral("VLRNOTA")), 0);
    f.queIte->SetPosicaoCampo(f.queIte->FieldByName(QStringLiteral("QTDNEG")), 0);
    for (int c = 0; c < f.griIte->horizontalHeader()->count(); ++c)
      if (f.griIte->CampoDaColuna(c)->FieldName() == QLatin1String("QTDNEG"))
        f.griIte->horizontalHeader()->resizeSection(c, f.griIte->PixelsDe(13));
    f.btnAplicarClick();
    EXPECT_EQ(f.queCab->CampoNaPosicao(0).FieldName(), QStringLiteral("VLRNOTA"));
    EXPECT_EQ(f.queIte->CampoNaPosicao(0).FieldName(), QStringLiteral("QTDNEG"));
    dvtest::Foto(f, "ficha_notas_bonificacao.png");
  }
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCNOTAP"), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("C0=VLRNOTA"))) << conf.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(conf.contains(QStringLiteral("I0=QTDNEG")));
  EXPECT_TRUE(conf.contains(QStringLiteral("WI0=13")));
  {
    TfrmFCNota g(nullptr);
    g.CarregaConfiguracao(QStringLiteral("P"));
    g.CarregaNotas(false, 7, 7);
    EXPECT_EQ(g.queCab->CampoNaPosicao(0).FieldName(), QStringLiteral("VLRNOTA"));
    EXPECT_EQ(g.queIte->CampoNaPosicao(0).FieldName(), QStringLiteral("QTDNEG"));
    EXPECT_EQ(g.queIte->FieldByName(QStringLiteral("QTDNEG")).DisplayWidth, 13);
  }

  // A user without the profitability right and without a right on the
  // sales note header.
  dm->CodUsuLogado = 41;
  dm->GerenteCentral = false;
  dm->ListaAcessos = {QStringLiteral("TFRMRESUMOP=1")};
  TfrmFCNota h(nullptr);
  h.CarregaNotas(false, 7, 7);
  ASSERT_EQ(h.queCab->RecordCount(), 1);
  EXPECT_FALSE(h.popRentabilidade->isEnabled());
  EXPECT_FALSE(h.PodeExibirNaCentral());
  TfrmCentralVenda centralVenda;
  h.ExibeNotaCentral();
  EXPECT_TRUE(centralVenda.recebidas.isEmpty());
  dm->ListaAcessos = {QStringLiteral("TFRMRESUMOV=000100")};
  EXPECT_TRUE(h.PodeExibirNaCentral());
  h.ExibeNotaCentral();
  EXPECT_EQ(centralVenda.recebidas.size(), 1);

  // In the work area: a child window that frees itself with its owner.
  ui::TJanelaPrincipalMdi principal;
  auto dono = std::make_unique<QWidget>();
  QPointer<TfrmFCNota> m = TfrmFCNota::CreateComEstilo(dono.get(), TfrmFCNota::TEstilo::FilhoMdi);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->FilhoMdi);
  EXPECT_EQ(m->Sufixo, QStringLiteral("C"));
  EXPECT_EQ(principal.mdiArea->subWindowList().size(), 1);
  dono.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(m.isNull());
}

// Extra columns of the notes as their sort: a title click and the kept
// "Coluna" entry sort by a plain extra column; a memo extra column refuses
// the click and is not taken from the settings.
// The statements of the list run on partner 7's notes: 1 a sale of TOP 10,
// 2 and 3 sales orders pending and not pending, 4 a return of TOP 20, 5 a
// sale of TOP 30 from long ago; items of note 1 sorted by an extra column.
TEST_P(PartnerFinanceSheetNotasTela, NotasPorTipoPendenciaDataEOperacao) {
  const QString hoje = QDate::currentDate().toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA, "
                      "PENDENTE) VALUES (1, 101, 1, 10, '2026-01-01 00:00:00', 7, '%1', 'V', 10, 'N'), "
                      "(2, 102, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'P', 20, 'S'), "
                      "(3, 103, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'P', 30, 'N'), "
                      "(4, 104, 1, 20, '2026-01-01 00:00:00', 7, '%1', 'D', 40, 'N'), "
                      "(5, 105, 1, 30, '2026-01-01 00:00:00', 7, '%2', 'V', 50, 'N')")
           .arg(hoje, QDate::currentDate().addDays(-400).toString(Qt::ISODate)));
  const auto notas = [this](const TOpcoesNotas& o) {
    db::Query q(nullptr, &Db());
    fichaFin::Vincula(q, SqlNotas(o));
    q.Open();
    QList<qint64> l;
    for (; !q.Eof(); q.Next()) l << q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    std::sort(l.begin(), l.end());
    return l;
  };
  TOpcoesNotas o;
  o.Codigo = 7;
  EXPECT_EQ(notas(o), (QList<qint64>{1, 4, 5}));
  // One order box: its pending condition; both: every order.
  o.PedVenda = true;
  EXPECT_EQ(notas(o), (QList<qint64>{1, 2, 4, 5}));
  o.PedVenda = false;
  o.PedVendaN = true;
  EXPECT_EQ(notas(o), (QList<qint64>{1, 3, 4, 5}));
  o.PedVenda = true;
  EXPECT_EQ(notas(o), (QList<qint64>{1, 2, 3, 4, 5}));
  // The look-back limit, then the consignment operations.
  o.DtRef = QDate::currentDate().addDays(-30);
  EXPECT_EQ(notas(o), (QList<qint64>{1, 2, 3, 4}));
  o.DtRef = {};
  o.TopsConsignacao = {10, 20};
  EXPECT_EQ(notas(o), (QList<qint64>{1, 4}));
  // The items sorted by an extra column.
  Exec(QStringLiteral("ALTER TABLE TGFITE ADD AD_COR VARCHAR(10)"));
  dm->dba.Catalog().Invalidate();
  Exec(QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODVOL, USOPROD) VALUES (50, 'PARAFUSO', 'UN', 'R')"));
  Exec(QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, CODLOCALORIG, CONTROLE, CODVOL, QTDNEG, "
                      "VLRUNIT, VLRTOT, AD_COR) VALUES (1, 1, 1, 50, 0, ' ', 'UN', 1, 1, 1, 'B'), "
                      "(1, 2, 1, 50, 0, ' ', 'UN', 1, 1, 1, 'A')"));
  db::Query q(nullptr, &Db());
  fichaFin::Vincula(q, SqlItens(1, QStringLiteral("ITEAD_COR"), true, {QStringLiteral("ITE.AD_COR AS ITEAD_COR")},
                                {QStringLiteral("ITE.AD_COR AS ITEAD_COR")}));
  q.Open();
  QList<qint64> seqs;
  for (; !q.Eof(); q.Next()) seqs << q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger();
  EXPECT_EQ(seqs, (QList<qint64>{2, 1}));
}

TEST_P(PartnerFinanceSheetNotasTela, OrdemPorColunaAdicional) {
  Exec(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODPARCMATRIZ) VALUES (7, 'CLIENTE', 'C', 7)"));
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD AD_PRIOR INTEGER"));
  Exec(QStringLiteral("ALTER TABLE TGFCAB ADD AD_HIST TEXT"));
  Exec(QStringLiteral("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (903, 'TGFCAB', 'Notas')"));
  Exec(QStringLiteral("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, ORDEM) VALUES "
                      "(903, 'AD_PRIOR', 'Prioridade', 4, 'G', 1), (903, 'AD_HIST', 'Histórico', 0, 'Y', 2)"));
  dm->dba.Catalog().Invalidate();
  LiberaCamposAdicionais();
  const QString d = QDate::currentDate().addDays(-5).toString(Qt::ISODate);
  Exec(QStringLiteral("INSERT INTO TGFCAB (NUNOTA, NUMNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, DTNEG, TIPMOV, VLRNOTA, "
                      "PENDENTE, AD_PRIOR, AD_HIST) VALUES "
                      "(1, 101, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 150, 'N', 3, 'c'), "
                      "(2, 102, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 80, 'N', 1, 'a'), "
                      "(3, 103, 1, 1, '2026-01-01 00:00:00', 7, '%1', 'V', 300, 'N', 2, 'b')")
           .arg(d));
  auto ordem = [](db::DataSet& q) {
    QList<qint64> r;
    for (q.First(); !q.Eof(); q.Next()) r << q.FieldByName(QStringLiteral("NUNOTA")).AsInteger();
    return r;
  };
  {
    TfrmFCNota f(nullptr);
    f.CarregaConfiguracao(QStringLiteral("P"));
    f.CarregaNotas(false, 7, 7);
    ASSERT_EQ(f.ExtrasCabOrdem, QStringList{QStringLiteral("CAB.AD_PRIOR AS CABAD_PRIOR")});
    f.griCabTitleClick(QStringLiteral("CABAD_PRIOR"));
    EXPECT_EQ(ordem(*f.queCab), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(f.griCabCorTitulo(f.queCab->FieldByName(QStringLiteral("CABAD_PRIOR"))), 1);
    f.griCabTitleClick(QStringLiteral("CABAD_PRIOR"));
    EXPECT_EQ(ordem(*f.queCab), (QList<qint64>{1, 3, 2}));
    for (const char* memo : {"CABAD_HIST", "OBSERVACAO"})
      EXPECT_EQ(dvtest::MensagemDe([&] { f.griCabTitleClick(QLatin1String(memo)); }),
                QString::fromUtf8("Impossível ordenar por este campo !"))
          << memo;
    EXPECT_EQ(f.Ordem, QStringLiteral("CABAD_PRIOR"));
  }
  {
    TfrmFCNota g(nullptr);  // the kept sort comes back
    g.CarregaConfiguracao(QStringLiteral("P"));
    EXPECT_EQ(g.Ordem, QStringLiteral("CABAD_PRIOR"));
  }
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCNOTAP"), conf);
  basesForm::GravaPreferencia(conf, QStringLiteral("Coluna"), QStringLiteral("CABAD_HIST"));
  dm->SalvarConfiguracao(dm->CodUsuLogado, QStringLiteral("FCNOTAP"), conf);
  TfrmFCNota h(nullptr);
  h.CarregaConfiguracao(QStringLiteral("P"));
  EXPECT_EQ(h.Ordem, QStringLiteral("DTNEG"));
  h.CarregaNotas(false, 7, 7);
  EXPECT_EQ(h.queCab->RecordCount(), 3);
}

DV_DB_TEST_SUITE(PartnerFinanceSheetNotasTela);

}  // namespace

#include "fichaNotas_test.moc"
