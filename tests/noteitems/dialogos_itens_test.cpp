// The item dialogs and commands of the barcode entry, the lots, the tax
// rows, the warranty plans and the import declarations, driven by calling
// their public entry points over a small note.
#include <gtest/gtest.h>

#include "base/conversoes.h"
#include "commercial/noteitems/dialogs/divideItem.h"
#include "platform/Exception.h"
#include "tests/noteitems/NotaItensTest.h"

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

}  // namespace dialogos_itens_test
