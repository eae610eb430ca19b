// Item variables of note documents: names, discounts, units, masks, serial
// numbers, the ICMS rate slots and the note accumulators.
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "tests/print/ImpressaoTest.h"

class ItemVariablesNotePrintE2E : public ImpressaoTest {
 protected:
  void SetUp() override {
    ImpressaoTest::SetUp();
    Executa({QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV) VALUES (900, '2024-01-01 00:00:00', 'V')"),
             QStringLiteral("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, VLRNOTA) "
                            "VALUES (1, 1, 900, '2024-01-01 00:00:00', 'V', 1000)")});
  }
  void Executa(const QStringList& sqls) {
    for (const QString& s : sqls) ASSERT_GE(dm->dba.ExecSQL(s), 0) << qPrintable(s);
  }
  void Produto(int cod, const QString& descr, const QString& extra = QString(), const QString& valores = QString()) {
    Executa({QStringLiteral("INSERT INTO TGFPRO (CODPROD, DESCRPROD%1) VALUES (%2, '%3'%4)")
                 .arg(extra)
                 .arg(cod)
                 .arg(descr, valores)});
  }
  // One item line; the remaining values are zero.
  void Item(int seq, int prod, double qtd, double unit, double desc = 0, double aliq = 0, double base = 0,
            double icms = 0) {
    Executa({QStringLiteral("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, USOPROD, CODVOL, QTDNEG, "
                            "QTDENTREGUE, VLRUNIT, VLRTOT, VLRDESC, VLRIPI, BASEIPI, VLRSUBST, BASESUBSTIT, VLRCUS, "
                            "ALIQICMS, BASEICMS, VLRICMS, CODLOCALORIG) "
                            "VALUES (1, %1, 1, %2, 'R', 'UN', %3, 0, %4, %5, %6, 0, 0, 0, 0, 0, %7, %8, %9, 0)")
                  .arg(seq)
                  .arg(prod)
                  .arg(qtd)
                  .arg(unit)
                  .arg(qtd * unit)
                  .arg(desc)
                  .arg(aliq)
                  .arg(base)
                  .arg(icms)});
  }
  // Fills the item variables of every item of note 1 in sequence order and
  // keeps each item's values of the named variables.
  QList<QStringList> Imprime(const QStringList& nomes) {
    imp->TGFCAB->Close();
    imp->TGFCAB->ParamByName(QStringLiteral("NUNOTA")).SetAsInteger(1);
    imp->TGFCAB->Open();
    db::Query itens(nullptr, &dm->dba);
    itens.SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 1 ORDER BY SEQUENCIA")};
    itens.Open();
    QList<QStringList> linhas;
    for (; !itens.Eof(); itens.Next()) {
      imp->LimpaVariaveisItem();
      imp->TGFITEAfterScroll(itens);
      imp->CarregaItem(itens, false);
      QStringList valores;
      for (const QString& n : nomes) valores << imp->Variaveis.Consulta(n).ComoTexto();
      linhas << valores;
    }
    return linhas;
  }
};

TEST_P(ItemVariablesNotePrintE2E, NamesDiscountsUnitsAndSerials) {
  Produto(10, QStringLiteral("PARAFUSO"));
  Produto(11, QStringLiteral("PORCA"), QStringLiteral(", DECVLR, TIPCONTEST"), QStringLiteral(", 3, 'N'"));
  Produto(12, QStringLiteral("MOTOR"), QStringLiteral(", TIPCONTEST"), QStringLiteral(", 'E'"));
  Item(1, 10, -2, 5);
  Item(2, 11, 4, 1.5, 0.6);
  Item(3, 12, 3, 100);
  // Serials of a product not controlled by serial never print.
  Executa({QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 2, '999')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1002')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1001')"),
           QStringLiteral("INSERT INTO TGFSER (NUNOTA, SEQUENCIA, SERIE) VALUES (1, 3, '1003')")});
  const auto l = Imprime({QStringLiteral("vnom01"), QStringLiteral("vdes01"), QStringLiteral("vpde01"),
                          QStringLiteral("vqta01"), QStringLiteral("vqtd01"), QStringLiteral("vvlx01"),
                          QStringLiteral("vser01"), QStringLiteral("vnoc01")});
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l[0][0], QStringLiteral("DEVOLUÇÃO PARAFUSO").leftJustified(36));
  EXPECT_EQ(l[0][7], QStringLiteral("DEVOLUÇÃO PARAFUSO").leftJustified(30));
  EXPECT_EQ(l[0][1], QStringLiteral(" 0.00"));
  EXPECT_EQ(l[0][2], QStringLiteral("     %"));
  // Without an alternative unit the converted quantity is the item's own.
  EXPECT_EQ(l[0][3], l[0][4]);
  EXPECT_EQ(l[1][1], QStringLiteral("10,00"));
  // DECVLR 3: the price under ##,##0.000, right-aligned in 10 places.
  EXPECT_EQ(l[1][5], QStringLiteral("     1,500"));
  EXPECT_EQ(l[1][6], QString(84, QLatin1Char(' ')));
  EXPECT_EQ(l[2][6], QStringLiteral(" SERIE:1001,1002,1003").leftJustified(84));
}

TEST_P(ItemVariablesNotePrintE2E, AlternativeUnitConvertsQuantityAndPrice) {
  Produto(10, QStringLiteral("CAIXA"), QStringLiteral(", DECQTD, DECVLR"), QStringLiteral(", 2, 2"));
  Executa({QStringLiteral("INSERT INTO TGFVOA (CODPROD, CODVOL, CONTROLE, QUANTIDADE, DIVIDEMULTIPLICA) "
                          "VALUES (10, 'UN', ' ', 12, 'M')")});
  Item(1, 10, 24, 2);
  const auto l = Imprime({QStringLiteral("vqta01"), QStringLiteral("vqtd01"), QStringLiteral("vvla01")});
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l[0][0].trimmed(), QStringLiteral("2,00"));
  EXPECT_EQ(l[0][1].trimmed(), QStringLiteral("24,00"));
  EXPECT_EQ(l[0][2].trimmed(), QStringLiteral("24,00"));
}

TEST_P(ItemVariablesNotePrintE2E, EveryDistinctRateGetsASlot) {
  Produto(10, QStringLiteral("ITEM"));
  // Eleven distinct rates, one of them repeated, one only given by the value
  // over the base (12.5 / 100 rounds half to even to 12) and one with decimals.
  const double aliq[] = {1, 2, 3, 4, 5, 7, 12.6, 17, 18, 25, 27, 7};
  int seq = 0;
  for (double a : aliq) {
    ++seq;
    Item(seq, 10, 1, 100, 0, a, 100, a);
  }
  Item(++seq, 10, 1, 100, 0, 0, 100, 12.5);
  const auto l = Imprime({QStringLiteral("vicm01")});
  ASSERT_EQ(l.size(), 13);
  EXPECT_EQ(l[6][0], QStringLiteral("12,60%"));
  EXPECT_EQ(l[12][0], QStringLiteral("12,00%"));
  int comTaxa = 0;
  double soma = 0;
  for (const TFaixaICMS& f : imp->FaixasICMS) {
    if (f.Aliquota != 0) ++comTaxa;
    soma += f.Base;
  }
  EXPECT_EQ(comTaxa, 12);
  EXPECT_DOUBLE_EQ(soma, 1300.0);
  for (const TFaixaICMS& f : imp->FaixasICMS)
    if (f.Aliquota == 7) {
      EXPECT_DOUBLE_EQ(f.Base, 200.0);
      EXPECT_DOUBLE_EQ(f.Valor, 14.0);
    }
}

TEST_P(ItemVariablesNotePrintE2E, AccumulatorsOfTwoItems) {
  Produto(10, QStringLiteral("A"), QStringLiteral(", PESOLIQ, PESOBRUTO"), QStringLiteral(", 1.5, 2"));
  Produto(11, QStringLiteral("B"), QStringLiteral(", PESOLIQ, PESOBRUTO"), QStringLiteral(", 0.25, 0.5"));
  Item(1, 10, 3, 10, 3);
  Item(2, 11, 4, 2.5);
  const auto l = Imprime({QStringLiteral("qtdite"), QStringLiteral("vpes01")});
  ASSERT_EQ(l.size(), 2);
  EXPECT_EQ(l[0][0], QStringLiteral("  1"));
  EXPECT_EQ(l[1][0], QStringLiteral("  2"));
  const TAcumuladosNota& a = imp->Acumulados;
  EXPECT_EQ(a.QtdItens, 2);
  EXPECT_DOUBLE_EQ(a.PesoLiquido, 5.5);
  EXPECT_DOUBLE_EQ(a.PesoBruto, 8.0);
  EXPECT_DOUBLE_EQ(a.QtdConvertida, 7.0);
  EXPECT_DOUBLE_EQ(a.TotalProdutos, 40.0);
  EXPECT_DOUBLE_EQ(a.LiquidoProdutos, 37.0);
  EXPECT_DOUBLE_EQ(a.TotalItensSemSubst, 37.0);
  EXPECT_DOUBLE_EQ(a.TotalServicos, 0.0);
}

TEST_P(ItemVariablesNotePrintE2E, ResetBlanksThePartnerProductCode) {
  imp->SetaVariavel(QStringLiteral("codproparc"), QStringLiteral("X1"));
  imp->SetaVariavel(QStringLiteral("descrpropar"), QStringLiteral("PECA DO CLIENTE"));
  imp->SetaVariavel(QStringLiteral("qtdite"), QStringLiteral("  4"));
  imp->LimpaVariaveisItem();
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("codproparc")).ComoTexto(), QString());
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("descrpropar")).ComoTexto(), QString());
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("qtdite")).ComoTexto(), QStringLiteral("  4"));
  EXPECT_EQ(imp->Variaveis.Consulta(QStringLiteral("marvol")).ComoTexto(), QStringLiteral("S/M  "));
}

DV_DB_TEST_SUITE(ItemVariablesNotePrintE2E);
