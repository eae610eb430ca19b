// The item dialogs and commands of the barcode entry, the lots, the tax
// rows, the warranty plans and the import declarations, driven by calling
// their public entry points over a small note.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "base/frmPesq.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "commercial/noteitems/dialogs/frmLancCodBarra.h"
#include "commercial/noteitems/dialogs/frmLotes.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/support/Fotos.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include "platform/Exception.h"
#include "tests/noteitems/NotaItensTest.h"
#include "base/componentes/TovGrade.h"

namespace dialogos_itens_test {

using num::Decimal;

class NoteItemDialogs : public ItensNotaTest {
 protected:
  static TParteItem Parte(double qtd, const QString& lote, int local = 0) {
    TParteItem p;
    p.qtd = num::Dec(qtd);
    p.controle = lote;
    p.codLocal = local;
    return p;
  }
  double Num(const QString& sql) { return Valor(sql).toDouble(); }
  // The links of an item as "origin:quantity" in origin order.
  QStringList Ligacoes(qint64 nuNota, int seq) {
    QStringList r;
    for (const QVariantMap& l : conv::Linhas(dm->dba,
                                             QStringLiteral("SELECT NUNOTAORIG, QTDATENDIDA, STATUSNOTA, ORDEMPROD FROM TGFVAR"
                                                            " WHERE NUNOTA = :N AND SEQUENCIA = :S ORDER BY NUNOTAORIG"),
                                             {{QStringLiteral("N"), conv::Int(nuNota)}, {QStringLiteral("S"), conv::Int(seq)}}))
      r << QStringLiteral("%1:%2:%3:%4")
               .arg(conv::Inteiro(l, "NUNOTAORIG"))
               .arg(conv::Numero(l, "QTDATENDIDA"))
               .arg(conv::Texto(l, "STATUSNOTA"))
               .arg(conv::Inteiro(l, "ORDEMPROD"));
    return r;
  }
};

// Values by quantity, the remainder on the last part; the first part keeps
// the item, the copies follow the note's greatest sequence.
TEST_P(NoteItemDialogs, DivisaoRateiaValoresERestoNaUltimaParte) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 10, 3.333, {{"VLRTOT", 33.33}, {"VLRDESC", 1.0}});
  Item(1, 4, 1, 1, 1);
  const QList<TParteItem> r =
      DivideItem(dm->dba, 1, 1, {Parte(3, "L1", 2), Parte(3, "L2", 3), Parte(4, "L3", 4)});
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[0].sequencia, 1);
  EXPECT_EQ(r[1].sequencia, 5);
  EXPECT_EQ(r[2].sequencia, 6);
  const struct {
    int seq;
    double qtd, tot, desc;
    const char* lote;
    int local;
  } esperado[] = {{1, 3, 10.00, 0.30, "L1", 2}, {5, 3, 10.00, 0.30, "L2", 3}, {6, 4, 13.33, 0.40, "L3", 4}};
  for (const auto& e : esperado) {
    const QString onde = QStringLiteral(" FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = %1").arg(e.seq);
    EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT QTDNEG") + onde), e.qtd) << e.seq;
    EXPECT_NEAR(Num(QStringLiteral("SELECT VLRTOT") + onde), e.tot, 1e-9) << e.seq;
    EXPECT_NEAR(Num(QStringLiteral("SELECT VLRDESC") + onde), e.desc, 1e-9) << e.seq;
    EXPECT_NEAR(Num(QStringLiteral("SELECT VLRUNIT") + onde), 3.333, 1e-9) << e.seq;
    EXPECT_EQ(Valor(QStringLiteral("SELECT CONTROLE") + onde).toString().trimmed(), QString::fromLatin1(e.lote));
    EXPECT_EQ(Valor(QStringLiteral("SELECT CODLOCALORIG") + onde).toInt(), e.local);
  }
  EXPECT_FALSE(dm->dba.InTransaction());
}

// Links of 6 (A) and 6 (B) into parts of 5 and 7: 5 A on the first, then
// 1 A and 6 B, each new row with its own source link's columns.
TEST_P(NoteItemDialogs, DivisaoRepartLigacoesPelaOrigem) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 12, 1);
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 1}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 100}, {"SEQUENCIAORIG", 1},
                                     {"QTDATENDIDA", 6}, {"STATUSNOTA", "L"}, {"ORDEMPROD", 7}, {"CUSATEND", 2.5}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 1}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 200}, {"SEQUENCIAORIG", 3},
                                     {"QTDATENDIDA", 6}, {"STATUSNOTA", "P"}, {"ORDEMPROD", 9}, {"FIXACAO", "S"}});
  DivideItem(dm->dba, 1, 1, {Parte(5, "A"), Parte(7, "B")});
  EXPECT_EQ(Ligacoes(1, 1), QStringList{"100:5:L:7"});
  EXPECT_EQ(Ligacoes(1, 2), (QStringList{"100:1:L:7", "200:6:P:9"}));
  EXPECT_DOUBLE_EQ(Num("SELECT CUSATEND FROM TGFVAR WHERE SEQUENCIA = 2 AND NUNOTAORIG = 100"), 2.5);
  EXPECT_EQ(Valor("SELECT FIXACAO FROM TGFVAR WHERE SEQUENCIA = 2 AND NUNOTAORIG = 200").toString(), "S");
  // The order's served quantity is unchanged by the split.
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTA = 1"), 12);
}

// A link quantity beyond what the parts take stays on the first part; the
// refusals leave everything as it was.
TEST_P(NoteItemDialogs, DivisaoSobraDeLigacaoERecusas) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 4, 1);
  Ligacao(1, 1, 100, 1, 6);
  DivideItem(dm->dba, 1, 1, {Parte(1, "A"), Parte(3, "B")});
  EXPECT_EQ(Ligacoes(1, 1), QStringList{"100:3::0"});
  EXPECT_EQ(Ligacoes(1, 2), QStringList{"100:3::0"});

  Item(1, 3, 1, 10, 1);
  Ligacao(1, 3, 1, 1, 10);  // a link to the note itself
  const struct {
    QList<TParteItem> partes;
    TLigacaoPropria propria;
    QString msg;
  } casos[] = {{{Parte(5, "A"), Parte(4.999, "B")}, TLigacaoPropria::Recusa, kQtdDiferenteDaNota},
               {{}, TLigacaoPropria::Recusa, kQtdDiferenteDaNota},
               {{Parte(5, "A"), Parte(5, "B")}, TLigacaoPropria::Recusa, kLigacaoPropriaNota}};
  for (const auto& c : casos) {
    EXPECT_EQ(dvtest::MensagemDe([&] { DivideItem(dm->dba, 1, 3, c.partes, c.propria); }), c.msg);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 3);
    EXPECT_FALSE(dm->dba.InTransaction());
  }
  EXPECT_EQ(dvtest::MensagemDe([&] { DivideItem(dm->dba, 1, 9, {Parte(1, "A")}); }), kItemExcluidoPorOutro);
  // Kept on the first part when the caller says so.
  DivideItem(dm->dba, 1, 3, {Parte(5, "A"), Parte(5, "B")}, TLigacaoPropria::Mantem);
  EXPECT_EQ(Ligacoes(1, 3), QStringList{"1:10::0"});
}

DV_DB_TEST_SUITE(NoteItemDialogs);

// ---- barcode entry ---------------------------------------------------------------------

class NoteItemDialogsCodBarra : public NoteItemDialogs {
 protected:
  void SetUp() override {
    NoteItemDialogs::SetUp();
    ParamTexto(QStringLiteral("FORMABARRASQTD"),
               QStringLiteral("POSCODPROD=2\r\nTAMCODPROD=5\r\nPOSQTD=8\r\nTAMQTD=5\r\nDECQTD=3"));
    // The dialog is driven by the test, not shown modally.
    TfrmLancCodBarra::ExecutaModal = [](TfrmLancCodBarra&) { return int(ui::mrOk); };
  }
  void TearDown() override {
    TfrmLancCodBarra::ExecutaModal = [](TfrmLancCodBarra& d) { return d.exec(); };
    NoteItemDialogs::TearDown();
  }
  // The list as "code:quantity:product:lot:local" lines.
  static QStringList Lista(TfrmLancCodBarra& d) {
    QStringList r;
    db::MemoryTable& t = *d.queTGFCON;
    for (t.First(); !t.Eof(); t.Next())
      r << QStringLiteral("%1:%2:%3:%4:%5")
               .arg(conv::Texto(t, "CODBARRA"))
               .arg(conv::Numero(t, "QTD"))
               .arg(conv::Inteiro(t, "CODPROD"))
               .arg(conv::Texto(t, "CONTROLE"))
               .arg(conv::Inteiro(t, "CODLOCAL"));
    return r;
  }
  static void Le(TfrmLancCodBarra& d, const QString& codigo) {
    d.ediCodBarra->setText(codigo);
    d.LeCodigo();
  }
};

TEST(NoteItemDialogsEtiqueta, LayoutEEtiquetaDeBalanca) {
  const TLayoutEtiqueta l = LeLayoutEtiqueta(QStringLiteral("POSCODPROD=2\nTAMCODPROD=5\nPOSQTD=8\nTAMQTD=5\nDECQTD=3"));
  const TEtiquetaBalanca e = LeEtiquetaBalanca(QStringLiteral("2001239012507"), l);
  EXPECT_EQ(e.codProd, 123);
  ASSERT_TRUE(e.qtd.has_value());
  EXPECT_EQ(*e.qtd, num::Dec(1.25));
  // A malformed layout is refused with its own message.
  for (const char* t : {"POSCODPROD=2\nTAMCODPROD=5\nPOSQTD=8\nTAMQTD=5", "POSCODPROD=x\nTAMCODPROD=5\nPOSQTD=8\nTAMQTD=5\nDECQTD=3",
                        "", "POSCODPROD=0\nTAMCODPROD=5\nPOSQTD=8\nTAMQTD=5\nDECQTD=3"})
    EXPECT_EQ(dvtest::MensagemDe([&] { LeLayoutEtiqueta(QString::fromLatin1(t)); }), kLayoutEtiquetaInvalido) << t;
  EXPECT_FALSE(LeEtiquetaBalanca(QStringLiteral("2001239A12507"), l).qtd.has_value());
}

// A scale label gives product 123 and its quantity (1 without
// USACODBARRASQTD), on a line keyed by the product's reference.
TEST_P(NoteItemDialogsCodBarra, EtiquetaDeBalanca) {
  Produto(123, {{"REFERENCIA", "REF123"}, {"USACODBARRASQTD", "S"}});
  Produto(124, {{"REFERENCIA", "REF124"}});
  TfrmLancCodBarra d(*dm);
  d.Executa(1, 1);
  Le(d, QStringLiteral("2001239012507"));
  Le(d, QStringLiteral("2001249012507"));
  EXPECT_EQ(Lista(d), (QStringList{"REF123:1.25:123::0", "REF124:1:124::0"}));
  EXPECT_EQ(d.labTotal->text(), QStringLiteral("Total : 2"));
  // "Subtrair" still adds the label's quantity; a plain code loses one.
  d.mnuSubtrair->setChecked(true);
  d.mnuSubtrairClick();
  EXPECT_EQ(d.btnIncluir->text(), QStringLiteral("Subtrair"));
  Le(d, QStringLiteral("2001239012507"));
  Le(d, QStringLiteral("REF124"));
  EXPECT_EQ(Lista(d), (QStringList{"REF123:2.5:123::0", "REF124:0:124::0"}));
  // A malformed layout stops the read with its message.
  ParamTexto(QStringLiteral("FORMABARRASQTD"), QStringLiteral("POSCODPROD=2"));
  TfrmLancCodBarra d2(*dm);
  d2.Executa(1, 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { Le(d2, QStringLiteral("2001239012507")); }), kLayoutEtiquetaInvalido);
  EXPECT_TRUE(d2.queTGFCON->IsEmpty());
}

// Grouping on: one line of 3; off: three lines. The barcode length reads
// a code by itself (15 when the parameter is 0); a code known only to the
// stock takes the row with the largest stock.
TEST_P(NoteItemDialogsCodBarra, AgrupamentoLeituraAutomaticaEEstoque) {
  Produto(5, {{"REFERENCIA", "789"}});
  {
    TfrmLancCodBarra d(*dm);
    EXPECT_EQ(d.TamanhoCodBarra(), 15);
    d.Executa(1, 1);
    for (int i = 0; i < 3; ++i) Le(d, QStringLiteral("789"));
    EXPECT_EQ(Lista(d), QStringList{"789:3:5::0"});
    d.mnuAgrupar->setChecked(false);
  }
  // The choice is kept for the user.
  TfrmLancCodBarra d(*dm);
  EXPECT_FALSE(d.mnuAgrupar->isChecked());
  d.Executa(1, 1);
  for (int i = 0; i < 3; ++i) Le(d, QStringLiteral("789"));
  EXPECT_EQ(Lista(d), (QStringList{"789:1:5::0", "789:1:5::0", "789:1:5::0"}));
  EXPECT_EQ(d.Total(), 3);

  ParamInteiro(QStringLiteral("TAMCODBARRA"), 6);
  Produto(6);
  Estoque(6, 2, QStringLiteral("L1"), 5, {{"CODBARRA", "777777"}});
  Estoque(6, 3, QStringLiteral("L2"), 9, {{"CODBARRA", "777777"}});
  TfrmLancCodBarra a(*dm);
  a.Executa(1, 1);
  a.show();
  a.ediCodBarra->setFocus();
  QTest::keyClicks(a.ediCodBarra, QStringLiteral("777777"));
  EXPECT_EQ(Lista(a), QStringList{"777777:1:6:L2:3"});
  EXPECT_TRUE(a.ediCodBarra->text().isEmpty());
  Le(a, QStringLiteral("000000"));
  EXPECT_EQ(ui_.script.shown.back().text, QStringLiteral("Produto inexistente."));
  dvtest::Foto(a, "itens_lancamento_cod_barra.png");
}

// ---- commands of the item tab ----------------------------------------------------------------

class NoteItemDialogsComandos : public NoteItemDialogs {
 protected:
  void SetUp() override {
    NoteItemDialogs::SetUp();
    ParamLogico(QStringLiteral("ACEITARVLRZERO"), "S");
  }
  void TearDown() override {
    TfrmLancCodBarra::ExecutaModal = [](TfrmLancCodBarra& d) { return d.exec(); };
    TfrmLotes::ExecutaModal = [](TfrmLotes& d) { return d.exec(); };
    TfrmLotes::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    NoteItemDialogs::TearDown();
  }
  // The dialog reads the codes and closes with OK.
  static void Leituras(const QStringList& codigos) {
    TfrmLancCodBarra::ExecutaModal = [codigos](TfrmLancCodBarra& d) {
      for (const QString& c : codigos) {
        d.ediCodBarra->setText(c);
        d.LeCodigo();
      }
      d.btnOKClick();
      return d.result();
    };
  }
};

// The barcode split shares the order link: the order's served quantity
// stays 10; lines of another product or another total change nothing.
TEST_P(NoteItemDialogsComandos, SeparacaoPorCodBarraMantemAtendidoDoPedido) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(7);
  Estoque(7, 0, QStringLiteral("A"), 20, {{"CODBARRA", "BA"}});
  Estoque(7, 0, QStringLiteral("B"), 20, {{"CODBARRA", "BB"}});
  Produto(8, {{"REFERENCIA", "R8"}});
  Item(1, 1, 7, 10, 2);
  Ligacao(1, 1, 100, 1, 10);
  TfrmNotaItensGrade& a = Aba(1);
  const struct {
    QStringList codigos;
    QString msg;
  } recusas[] = {{{"BA", "R8"}, "Produto lançado por cód.de barra diferente do produto original."},
                 {{"BA", "BB"}, "Quantidade lançada por cód.de barra diferente da quantidade original."}};
  for (const auto& r : recusas) {
    Leituras(r.codigos);
    EXPECT_EQ(Mensagem([&] { a.popLancCodBarra2Click(); }), r.msg);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 1);
  }
  QStringList codigos{"BA", "BA", "BA", "BA"};
  for (int i = 0; i < 6; ++i) codigos << "BB";
  Leituras(codigos);
  a.popLancCodBarra2Click();
  EXPECT_EQ(Valor("SELECT CONTROLE FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 1").toString().trimmed(), "A");
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND SEQUENCIA = 2"), 6);
  EXPECT_EQ(Ligacoes(1, 1), QStringList{"100:4::0"});
  EXPECT_EQ(Ligacoes(1, 2), QStringList{"100:6::0"});
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 100"), 10);
  EXPECT_EQ(a.dsetSingle->RecordCount(), 2);
}

// Every read line becomes an item, or adds to the item of the same
// product, location and lot.
TEST_P(NoteItemDialogsComandos, LancamentoPorCodBarraIncluiItens) {
  TOP(10, "V", {{"PRODREP", "N"}});
  Nota(1, 10, "V");
  Produto(5, {{"REFERENCIA", "789"}});
  Produto(6, {{"REFERENCIA", "790"}});
  TfrmNotaItensGrade& a = Aba(1);
  Leituras({"789", "789", "790"});
  a.popLancCodBarraClick();
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND CODPROD = 5"), 2);
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND CODPROD = 6"), 1);
  Leituras({"789"});
  a.popLancCodBarraClick();
  EXPECT_DOUBLE_EQ(Num("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = 1 AND CODPROD = 5"), 3);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 2);
}

// The lots dialog: a single lot and a wrong total are refused; lots of 3,
// 3 and 4 split the item and write their validity into the stock rows.
TEST_P(NoteItemDialogsComandos, DesmembrarPorLote) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 10, 3.333, {{"VLRTOT", 33.33}});
  Estoque(1, 0, QStringLiteral("L1"), 5);
  TfrmNotaItensGrade& a = Aba(1);
  auto lotes = [](QList<std::pair<QString, double>> l) {
    TfrmLotes::ExecutaModal = [l](TfrmLotes& d) {
      for (const auto& [lote, qtd] : l) {
        d.memLotes->Append();
        d.memLotes->FieldByName(QStringLiteral("CONTROLE")).SetAsString(lote);
        d.memLotes->FieldByName(QStringLiteral("DATA")).SetValue(QDate(2027, 5, 1));
        d.memLotes->FieldByName(QStringLiteral("QTDE")).SetAsFloat(qtd);
        d.memLotes->Post();
      }
      dvtest::Foto(d, "itens_desmembrar_lote.png");
      Protegido([&] { d.btnOKClick(); });
      return d.result();
    };
  };
  const struct {
    QList<std::pair<QString, double>> l;
    QString msg;
  } recusas[] = {{{{"L1", 10}}, "Esta tela não está preparada para apenas um lote. Apenas um, voce deve usar a central."},
                 {{{"L1", 3}, {"L2", 3}}, kQtdDiferenteDaNota},
                 {{}, kQtdDiferenteDaNota}};
  for (const auto& r : recusas) {
    lotes(r.l);
    const size_t antes = ui_.script.shown.size();
    a.DesmembrarItemPorLote1Click();
    ASSERT_GT(ui_.script.shown.size(), antes);
    EXPECT_EQ(ui_.script.shown.back().text, r.msg);
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 1);
  lotes({{"L1", 3}, {"L2", 3}, {"L3", 4}});
  a.DesmembrarItemPorLote1Click();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_NEAR(Num("SELECT VLRTOT FROM TGFITE WHERE NUNOTA = 1 AND CONTROLE = 'L3'"), 13.33, 1e-9);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFEST WHERE CODPROD = 1 AND DTVAL IS NOT NULL").toInt(), 3);
  EXPECT_DOUBLE_EQ(Num("SELECT ESTOQUE FROM TGFEST WHERE CODPROD = 1 AND CONTROLE = 'L1'"), 5);
  EXPECT_EQ(a.dsetSingle->RecordCount(), 3);
}

// The lot search of the split: stock of the item's company and local, only
// with stock unless the group keeps no stock value, every company for a
// group valued as a whole, and locals valued on their own left out under
// FATLOCFIFO. The button of the lot cell fills lot, validity and local.
TEST_P(NoteItemDialogsComandos, PesquisaDeLotesDoDesmembramento) {
  for (const auto& [grupo, valEst] : {std::pair{5, "E"}, {6, "N"}, {7, "G"}, {8, "S"}})
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", grupo}, {"DESCRGRUPOPROD", "GRUPO"}, {"VALEST", valEst}});
  Insere(QStringLiteral("TGFLOC"), {{"CODLOCAL", 3}, {"DESCRLOCAL", "INDEPENDENTE"}, {"VALESTINDEP", "S"}});
  for (int p : {1, 2, 3, 4}) Produto(p, {{"CODGRUPOPROD", 4 + p}});
  // Companies 1 and 2 sum into 9; company 3 does not.
  for (int e : {1, 2, 3}) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMP WHERE CODEMP = %1").arg(e)).toInt() == 0)
      Insere(QStringLiteral("TGFEMP"), {{"CODEMP", e}});
    Exec(QStringLiteral("UPDATE TGFEMP SET EMPSOMA = %1 WHERE CODEMP = %2").arg(e == 3 ? 3 : 9).arg(e));
  }
  Estoque(4, 0, QStringLiteral("S1"), 1);
  Estoque(4, 0, QStringLiteral("S2"), 1, {{"CODEMP", 2}});
  Estoque(4, 0, QStringLiteral("S3"), 1, {{"CODEMP", 3}});
  Estoque(1, 0, QStringLiteral("L1"), 5, {{"DTVAL", Dt(2027, 3, 1)}});
  Estoque(1, 0, QStringLiteral("L0"), 0);
  Estoque(1, 3, QStringLiteral("L3"), 4);
  Estoque(1, 0, QStringLiteral("X2"), 9, {{"CODEMP", 2}});
  Estoque(2, 0, QStringLiteral("M1"), 1);
  Estoque(2, 0, QStringLiteral("M0"), 0);
  Estoque(3, 0, QStringLiteral("G1"), 1);
  Estoque(3, 0, QStringLiteral("G2"), 1, {{"CODEMP", 2}});
  const struct {
    int produto, local, fatLocFifo;
    QStringList lotes;
  } casos[] = {{1, 0, 0, {"L1@0", "L3@3"}},
               {1, 3, 0, {"L3@3"}},
               {1, 3, 3, {"L1@0"}},
               {2, 0, 0, {"M0@0", "M1@0"}},
               {3, 0, 0, {"G1@0", "G2@0"}},
               {4, 0, 0, {"S1@0", "S2@0"}}};
  for (const auto& c : casos) {
    ParamInteiro(QStringLiteral("FATLOCFIFO"), c.fatLocFifo);
    TfrmLotes d(*dm);
    d.Executa(1, c.local, 1, 1, c.produto, num::Dec(2));
    QStringList lotes;
    TfrmLotes::MostraPesquisa = [&](TfrmPesq& p) {
      for (p.Lista()->First(); !p.Lista()->Eof(); p.Lista()->Next())
        lotes << p.Lista()->FieldByName(QStringLiteral("CONTROLE")).AsString().trimmed() + QLatin1Char('@') +
                       QString::number(p.Lista()->FieldByName(QStringLiteral("CODLOCAL")).AsInteger());
      return int(ui::mrCancel);
    };
    d.pesLoteCustomDlg();
    EXPECT_EQ(lotes, c.lotes) << c.produto << " " << c.local << " " << c.fatLocFifo;
    EXPECT_TRUE(d.memLotes->IsEmpty());  // cancelled: nothing typed
  }
  ParamInteiro(QStringLiteral("FATLOCFIFO"), 0);
  TfrmLotes d(*dm);
  d.Executa(1, 0, 1, 1, 1, num::Dec(2));
  // The cell's button: the chosen row fills the lot.
  auto escolhe = [](const char* lote) {
    TfrmLotes::MostraPesquisa = [lote](TfrmPesq& p) {
      dvtest::Foto(p, "itens_desmembrar_lote_busca.png");
      return p.Lista()->Locate(QStringLiteral("CONTROLE"), {QString::fromLatin1(lote)}) ? int(ui::mrOk)
                                                                                          : int(ui::mrCancel);
    };
  };
  d.show();
  auto botao = [&] {
    const QModelIndex celula = d.griLOTES->model()->index(0, 0);
    d.griLOTES->setCurrentIndex(celula);
    d.griLOTES->edit(celula);
    QWidget* editor = d.griLOTES->indexWidget(celula);
    ASSERT_NE(editor, nullptr);
    dvtest::Foto(d, "itens_desmembrar_lote_celula.png");
    QAction* a = editor->findChild<QAction*>(QStringLiteral("btnCelula"));
    EXPECT_NE(a, nullptr);
    if (a) a->trigger();
    EXPECT_EQ(d.griLOTES->indexWidget(celula), nullptr);  // closed
  };
  escolhe("L1");
  d.memLotes->Append();  // the first row of the grid
  d.memLotes->FieldByName(QStringLiteral("QTDE")).SetAsFloat(2);
  botao();
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("L1"));
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("DATA")).Value().toDate(), QDate(2027, 3, 1));
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger(), 0);
  // A lot without validity keeps the typed date; its local comes along.
  escolhe("L3");
  botao();
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("CONTROLE")).AsString(), QStringLiteral("L3"));
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("DATA")).Value().toDate(), QDate(2027, 3, 1));
  EXPECT_EQ(d.memLotes->FieldByName(QStringLiteral("CODLOCAL")).AsInteger(), 3);
  d.memLotes->Post();
  dvtest::Foto(d, "itens_desmembrar_lote_pesquisa.png");
}

// Serving lots by validity: the earliest lot takes what it has (a copy of
// the item), the rest goes to the next lot.
TEST_P(NoteItemDialogsComandos, AtenderLotePorValidadeDivideItem) {
  TOP(10, "V", {{"ATUALEST", "B"}});
  Nota(1, 10, "V");
  Produto(1, {{"TIPCONTEST", "L"}});
  Estoque(1, 0, QStringLiteral("VELHO"), 4, {{"DTVAL", Dt(2027, 1, 1)}});
  Estoque(1, 0, QStringLiteral("NOVO"), 10, {{"DTVAL", Dt(2028, 1, 1)}});
  Item(1, 1, 1, 6, 1, {{"ATUALESTOQUE", -1}});
  Ligacao(1, 1, 100, 1, 6);
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  a.popLoteAtenderClick();
  QStringList itens;
  for (const QVariantMap& l : conv::Linhas(dm->dba, QStringLiteral("SELECT CONTROLE, QTDNEG FROM TGFITE WHERE NUNOTA = 1 ORDER BY SEQUENCIA")))
    itens << conv::Texto(l, "CONTROLE") + QLatin1Char(':') + QString::number(conv::Numero(l, "QTDNEG"));
  EXPECT_EQ(itens, (QStringList{"NOVO:2", "VELHO:4"}));
  EXPECT_DOUBLE_EQ(Num("SELECT SUM(QTDATENDIDA) FROM TGFVAR WHERE NUNOTAORIG = 100"), 6);
  // An item that neither takes out nor reserves stock is refused.
  Item(1, 5, 1, 1, 1);
  a.AtualizaItens();
  ASSERT_TRUE(a.dsetSingle->Locate(QStringLiteral("SEQUENCIA"), {5}));
  EXPECT_EQ(Mensagem([&] { a.popLoteAtenderClick(); }),
            QStringLiteral("Somente Baixas/Reservas de Estoque podem usar esta opção."));
}

// A lot-status change runs the rights first: refused without them, and
// the stock rows keep their status.
TEST_P(NoteItemDialogsComandos, StatusDoLoteExigeDireitos) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1, {{"TIPCONTEST", "L"}});
  Estoque(1, 0, QStringLiteral("L1"), 4, {{"STATUSLOTE", "N"}});
  Item(1, 1, 1, 2, 1, {{"CONTROLE", "L1"}, {"STATUSLOTE", "N"}});
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  a.dsetSingle->Edit();
  a.PodeAlterar = false;
  EXPECT_EQ(Mensagem([&] { a.AlteraStatusLote(QStringLiteral("Q")); }),
            QStringLiteral("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(Valor("SELECT STATUSLOTE FROM TGFEST WHERE CODPROD = 1").toString(), "N");
  a.PodeAlterar = true;
  EXPECT_EQ(Mensagem([&] { a.AlteraStatusLote(QStringLiteral("P")); }),
            QStringLiteral("Só é permitido alterar o status lote somente para \"Aguardando Aprovação\" ou \"Quarentena\"."));
  EXPECT_TRUE(a.AlteraStatusLote(QStringLiteral("Q")));
  EXPECT_EQ(Valor("SELECT STATUSLOTE FROM TGFEST WHERE CODPROD = 1").toString(), "Q");
  EXPECT_EQ(Valor("SELECT STATUSLOTE FROM TGFITE WHERE NUNOTA = 1").toString(), "Q");
  EXPECT_EQ(a.dsetSingle->State(), db::DataSetState::Browse);
}

// The item's picture: with a scanner folder, only a file inside it (the
// path resolved) is taken; without one, the chosen file is.
TEST_P(NoteItemDialogsComandos, ImagemDaPecaDentroDaPastaDoScanner) {
  TOP(10, "V");
  Nota(1, 10, "V");
  Produto(1);
  Item(1, 1, 1, 1, 1);
  QTemporaryDir raiz;
  ASSERT_TRUE(raiz.isValid());
  QDir(raiz.path()).mkpath(QStringLiteral("scanner"));
  const QString pasta = raiz.path() + QStringLiteral("/scanner");
  for (const QString& f : {pasta + QStringLiteral("/peca.jpg"), raiz.path() + QStringLiteral("/fora.jpg")}) {
    QFile arq(f);
    ASSERT_TRUE(arq.open(QIODevice::WriteOnly));
  }
  ParamTexto(QStringLiteral("PATHSCANNER"), pasta + QLatin1Char('/'));
  ParamLogico(QStringLiteral("INDUSTVID"), "S");  // the picture column shows
  TfrmNotaItensGrade& a = Aba(1);
  a.dsetSingle->First();
  ui_.script.Push(1, pasta + QStringLiteral("/../fora.jpg"));
  EXPECT_EQ(Mensagem([&] { a.comImagemCodBarraCustomDlg(); }),
            QStringLiteral("A imagem deve estar na pasta do scanner (PATHSCANNER)."));
  ui_.script.Push(1, pasta + QStringLiteral("/peca.jpg"));
  a.comImagemCodBarraCustomDlg();
  EXPECT_EQ(a.Campo("ENDIMAGEM").AsString(), pasta + QStringLiteral("/peca.jpg"));
  a.dsetSingle->Cancel();
  // The button of the picture cell runs the same chooser.
  auto* modelo = static_cast<db::GridModel*>(a.gri1->model());
  int coluna = -1;
  for (int c = 0; c < modelo->columnCount(); ++c)
    if (modelo->FieldAt(c) && modelo->FieldAt(c)->FieldName() == QLatin1String("ENDIMAGEM")) coluna = c;
  ASSERT_GE(coluna, 0);
  const QModelIndex celula = modelo->index(0, coluna);
  a.gri1->setCurrentIndex(celula);
  a.gri1->edit(celula);
  QWidget* editor = a.gri1->indexWidget(celula);
  ASSERT_NE(editor, nullptr);
  QAction* botao = editor->findChild<QAction*>(QStringLiteral("btnCelula"));
  ASSERT_NE(botao, nullptr);
  ui_.script.Push(1, pasta + QStringLiteral("/peca.jpg"));
  botao->trigger();
  EXPECT_EQ(a.Campo("ENDIMAGEM").AsString(), pasta + QStringLiteral("/peca.jpg"));
  a.dsetSingle->Cancel();
}

DV_DB_TEST_SUITE(NoteItemDialogsCodBarra);
DV_DB_TEST_SUITE(NoteItemDialogsComandos);

}  // namespace dialogos_itens_test
