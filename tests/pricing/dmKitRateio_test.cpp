// A kit item and its components kept consistent: the spread of the kit's
// value and discount by cost (rest on the largest, four-decimal mode, rows
// written only when changed, a caller's transaction left open), cuts and
// conferred quantities, inactive components, partner-owned raw materials
// from pending entries, and the link helpers; on both engines.
#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "pricing/dmKit.h"
#include "pricing/dmProd.h"
#include "platform/db/Query.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

using KrtBinds = QList<QPair<QString, db::BoundValue>>;
db::BoundValue KrtI(qint64 v) { return {v, db::FieldType::Integer}; }
db::BoundValue KrtS(const char* v) { return {QString::fromUtf8(v), db::FieldType::String}; }
db::BoundValue KrtF(double v) { return {v, db::FieldType::Float}; }
db::BoundValue KrtD(int y, int m, int d) { return {QDateTime(QDate(y, m, d), QTime(0, 0)), db::FieldType::DateTime}; }

class KitRateioNoteChecksE2E : public ModuloComercialTest {
 protected:
  void SetUp() override {
    ModuloComercialTest::SetUp();
    kit = std::make_unique<TdmKit>(*dm);
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALESTTERC) VALUES (10, :DH, 'V', 'N')",
         {{"DH", KrtD(2020, 1, 1)}});
    Exec("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, ATUALESTTERC) VALUES (30, :DH, 'C', 'T')",
         {{"DH", KrtD(2020, 1, 1)}});
  }
  void TearDown() override {
    kit.reset();
    ModuloComercialTest::TearDown();
  }

 public:
  void Exec(const char* sql, const KrtBinds& p = {}) { dm->dba.ExecSQL(QString::fromUtf8(sql), p); }
  QVariant Valor(const char* sql, const KrtBinds& p = {}) { return dm->dba.SelectValue(QString::fromUtf8(sql), p); }

  void Produto(int codProd, const char* descr, const char* ativo = "S", const char* usaLocal = "N") {
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, ATIVO, USALOCAL) VALUES (:P, :D, :A, :L)",
         {{"P", KrtI(codProd)}, {"D", KrtS(descr)}, {"A", KrtS(ativo)}, {"L", KrtS(usaLocal)}});
  }
  void Nota(qint64 nuNota, const char* tipMov = "V", int codParc = 7, int top = 10, int numNota = 0,
            QDate dtNeg = QDate(2024, 1, 1), const char* pendente = "S") {
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, TIPMOV, CODPARC, NUMNOTA, DTNEG, PENDENTE, "
         "STATUSNOTA) VALUES (:N, 1, :T, :DH, :M, :P, :NN, :DT, :PD, 'A')",
         {{"N", KrtI(nuNota)}, {"T", KrtI(top)}, {"DH", KrtD(2020, 1, 1)}, {"M", KrtS(tipMov)}, {"P", KrtI(codParc)},
          {"NN", KrtI(numNota)}, {"DT", {QDateTime(dtNeg, QTime(0, 0)), db::FieldType::Date}}, {"PD", KrtS(pendente)}});
  }
  struct Ite {
    int seq, codProd = 1;
    double qtdNeg = 1, vlrCus = 0, vlrUnit = 0, vlrTot = 0, vlrDesc = 0;
    const char* usoProd = "D";
  };
  void Item(qint64 nuNota, const Ite& i) {
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD, QTDNEG, VLRCUS, VLRUNIT, VLRTOT, VLRDESC, "
         "PERCDESC, USOPROD) VALUES (:N, :S, 1, :P, :Q, :C, :U, :T, :D, 0, :UP)",
         {{"N", KrtI(nuNota)}, {"S", KrtI(i.seq)}, {"P", KrtI(i.codProd)}, {"Q", KrtF(i.qtdNeg)}, {"C", KrtF(i.vlrCus)},
          {"U", KrtF(i.vlrUnit)}, {"T", KrtF(i.vlrTot)}, {"D", KrtF(i.vlrDesc)}, {"UP", KrtS(i.usoProd)}});
  }
  void Vinculo(qint64 nuNota, int seq, qint64 nuNotaOrig, int seqOrig, double qtd = 0) {
    Exec("INSERT INTO TGFVAR (NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA) VALUES (:N, :S, :NO, :SO, :Q)",
         {{"N", KrtI(nuNota)}, {"S", KrtI(seq)}, {"NO", KrtI(nuNotaOrig)}, {"SO", KrtI(seqOrig)}, {"Q", KrtF(qtd)}});
  }
  // "column=value" of one item's columns, numbers as QString::number gives them.
  QString Linha(qint64 nuNota, int seq, const QStringList& colunas) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = :S")
                            .arg(colunas.join(QStringLiteral(", ")))};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.ParamByName(QStringLiteral("S")).SetAsInteger(seq);
    q.Open();
    if (q.IsEmpty()) return QStringLiteral("(nenhum)");
    QStringList r;
    for (const QString& c : colunas) {
      const QVariant v = q.FieldByName(c).Value();
      r << c + QLatin1Char('=') +
               (v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString::number(v.toDouble(), 'g', 10));
    }
    return r.join(QLatin1Char(' '));
  }
  QString Valores(qint64 nuNota, int seq) {
    return Linha(nuNota, seq, {QStringLiteral("VLRUNIT"), QStringLiteral("VLRTOT"), QStringLiteral("VLRDESC"),
                               QStringLiteral("PERCDESC")});
  }
  // "nunota/seq<-nunotaorig/seqorig:qtd:status" of a note's links, in key order.
  QStringList Vinculos(qint64 nuNota) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT NUNOTA, SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG, QTDATENDIDA, STATUSNOTA "
                                       "FROM TGFVAR WHERE NUNOTA = :N ORDER BY SEQUENCIA, NUNOTAORIG, SEQUENCIAORIG")};
    q.ParamByName(QStringLiteral("N")).SetAsInteger(nuNota);
    q.Open();
    QStringList r;
    for (; !q.Eof(); q.Next())
      r << QStringLiteral("%1/%2<-%3/%4:%5:%6")
               .arg(q.FieldByName(QStringLiteral("NUNOTA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("SEQUENCIA")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("NUNOTAORIG")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("SEQUENCIAORIG")).AsInteger())
               .arg(q.FieldByName(QStringLiteral("QTDATENDIDA")).AsFloat())
               .arg(q.FieldByName(QStringLiteral("STATUSNOTA")).AsString().trimmed());
    return r;
  }

  std::unique_ptr<TdmKit> kit;
};

// ---- price spread ------------------------------------------------------------------

// Kit 1 of note 100 (linked to itself, as printing marks a kit line) with
// components of cost totals 30 (seq 2), 10 (seq 3) and 20 (seq 4); seq 6
// belongs to another kit.
class KitRateioPrecoNoteChecksE2E : public KitRateioNoteChecksE2E {
 protected:
  void SetUp() override {
    KitRateioNoteChecksE2E::SetUp();
    Nota(100);
    Item(100, {1, 1, 1, 60, 100, 100, 0, "R"});
    Item(100, {2, 2, 3, 10});
    Item(100, {3, 3, 1, 10});
    Item(100, {4, 4, 2, 10});
    Item(100, {5, 5, 1, 5, 0, 0, 0, "R"});
    Item(100, {6, 6, 1, 5, 9, 9});
    Vinculo(100, 1, 100, 1);
    for (int s : {2, 3, 4}) Vinculo(100, s, 100, 1);
    Vinculo(100, 6, 100, 5);
  }
};

TEST_P(KitRateioPrecoNoteChecksE2E, RateiaPorCustoComRestoNoMaior) {
  kit->RateiaPrecoComponentes(100, 1, 100, 10, false);
  // Each unit 16.67 (cost share of 100); totals 16.67 + 33.34 + 50.01 = 100.02,
  // so the largest (seq 2) gives back 0.02.
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=16.67 VLRTOT=16.67 VLRDESC=1.67 PERCDESC=10.018");
  EXPECT_EQ(Valores(100, 4), "VLRUNIT=16.67 VLRTOT=33.34 VLRDESC=3.33 PERCDESC=9.988");
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=16.67 VLRTOT=49.99 VLRDESC=5 PERCDESC=10.002");
  // The kit line and the other kit's component are left alone.
  EXPECT_EQ(Valores(100, 1), "VLRUNIT=100 VLRTOT=100 VLRDESC=0 PERCDESC=0");
  EXPECT_EQ(Valores(100, 6), "VLRUNIT=9 VLRTOT=9 VLRDESC=0 PERCDESC=0");
}

TEST_P(KitRateioPrecoNoteChecksE2E, SoGravaLinhasQueMudaram) {
  kit->RateiaPrecoComponentes(100, 1, 100, 10, false);
  // A marker the spread never sets: a row written again loses it.
  Exec("UPDATE TGFITE SET PERCDESC = 99 WHERE NUNOTA = 100 AND SEQUENCIA IN (2, 3, 4)");
  kit->RateiaPrecoComponentes(100, 1, 100, 10, false);
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=16.67 VLRTOT=16.67 VLRDESC=1.67 PERCDESC=99");
  EXPECT_EQ(Valores(100, 4), "VLRUNIT=16.67 VLRTOT=33.34 VLRDESC=3.33 PERCDESC=99");
  // The largest is set to 50.01 again before it takes the rest: written.
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=16.67 VLRTOT=49.99 VLRDESC=5 PERCDESC=10.002");
}

TEST_P(KitRateioPrecoNoteChecksE2E, TransacaoDoChamadorNaoEEncerrada) {
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  kit->RateiaPrecoComponentes(100, 1, 100, 10, false);
  EXPECT_TRUE(dm->dba.InTransaction());
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=16.67 VLRTOT=16.67 VLRDESC=1.67 PERCDESC=10.018");
  dm->dba.Rollback(tChamador);
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=0 VLRTOT=0 VLRDESC=0 PERCDESC=0");
}

TEST_P(KitRateioNoteChecksE2E, RateioComQuantidadeZeroECustoIgualAoValor) {
  Nota(100);
  Item(100, {1, 1, 1, 0, 103, 103, 0, "R"});
  Item(100, {2, 2, 2, 25, 30, 60});
  Item(100, {3, 3, 0, 5, 7, 3});
  for (int s : {2, 3}) Vinculo(100, s, 100, 1);
  // Cost 50 spread to 103: seq 2 51.50 each; seq 3 has no quantity, so its
  // unit goes to 0 and its total stays, and the rest lands on seq 2.
  kit->RateiaPrecoComponentes(100, 1, 103, 0, false);
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=0 VLRTOT=3 VLRDESC=0 PERCDESC=0");
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=51.5 VLRTOT=100 VLRDESC=0 PERCDESC=0");

  // A kit value equal to the cost keeps units and totals; only the discount
  // is spread.
  Exec("UPDATE TGFITE SET VLRUNIT = 25, VLRTOT = 50 WHERE NUNOTA = 100 AND SEQUENCIA = 2");
  Exec("UPDATE TGFITE SET VLRTOT = 0 WHERE NUNOTA = 100 AND SEQUENCIA = 3");
  kit->RateiaPrecoComponentes(100, 1, 50, 5, false);
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=25 VLRTOT=50 VLRDESC=5 PERCDESC=10");
}

TEST_P(KitRateioNoteChecksE2E, RateioQuatroDecimaisDeixaServicosDeFora) {
  kit->Param.Rateio4Decimais = true;
  Nota(100);
  Item(100, {1, 1, 1, 0, 120, 120, 0, "R"});
  Item(100, {2, 2, 3, 2});
  Item(100, {3, 3, 3, 8});
  Item(100, {4, 4, 1, 20, 20, 20, 0, "S"});
  for (int s : {2, 3, 4}) Vinculo(100, s, 100, 1);
  // 120 less the service's 20 over a cost of 30: units at four places.
  kit->RateiaPrecoComponentes(100, 1, 120, 0, false);
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=6.6667 VLRTOT=20 VLRDESC=0 PERCDESC=0");
  EXPECT_EQ(Valores(100, 3), "VLRUNIT=26.6667 VLRTOT=80 VLRDESC=0 PERCDESC=0");
  EXPECT_EQ(Valores(100, 4), "VLRUNIT=20 VLRTOT=20 VLRDESC=0 PERCDESC=0");

  // Only services carry cost: refused, nothing written.
  Exec("UPDATE TGFITE SET USOPROD = 'S' WHERE NUNOTA = 100 AND SEQUENCIA IN (2, 3)");
  EXPECT_EQ(dvtest::MensagemDe([&] { kit->RateiaPrecoComponentes(100, 1, 50, 0, false); }),
            QStringLiteral("Pelo menos uma Mat.Prima deve ter preço."));
  EXPECT_EQ(Valores(100, 2), "VLRUNIT=6.6667 VLRTOT=20 VLRDESC=0 PERCDESC=0");
  // Without the four-decimal mode the same components are spread.
  kit->Param.Rateio4Decimais = false;
  EXPECT_NO_THROW(kit->RateiaPrecoComponentes(100, 1, 50, 0, false));
}

TEST_P(KitRateioNoteChecksE2E, RateioSemComponentesNaoFazNada) {
  Nota(100);
  Item(100, {1, 1, 1, 10, 10, 10, 0, "R"});
  EXPECT_NO_THROW(kit->RateiaPrecoComponentes(100, 1, 50, 0, false));
  EXPECT_EQ(Valores(100, 1), "VLRUNIT=10 VLRTOT=10 VLRDESC=0 PERCDESC=0");
}

// ---- cuts and inactive components --------------------------------------------------

TEST_P(KitRateioNoteChecksE2E, PropagaCorteEConferidoAosComponentes) {
  Nota(100);
  // Kit 1: 10 with 4 conferred; kit 3: 2 with 2 conferred; component 2
  // (formula 5) of kit 1, component 4 (formula 3) of kit 3.
  Item(100, {1, 1, 10, 0, 0, 0, 0, "R"});
  Item(100, {2, 2, 5});
  Item(100, {3, 3, 2, 0, 0, 0, 0, "R"});
  Item(100, {4, 4, 3});
  Exec("UPDATE TGFITE SET QTDFORMULA = QTDNEG, QTDCONFERIDA = 0, FATURAR = 'S', PENDENTE = 'S' WHERE NUNOTA = 100");
  Exec("UPDATE TGFITE SET QTDCONFERIDA = 4, FATURAR = 'N', PENDENTE = 'N' WHERE NUNOTA = 100 AND SEQUENCIA = 1");
  Exec("UPDATE TGFITE SET QTDCONFERIDA = 2, FATURAR = 'X', PENDENTE = 'Y' WHERE NUNOTA = 100 AND SEQUENCIA = 3");
  Vinculo(100, 2, 100, 1);
  Vinculo(100, 4, 100, 3);
  const QStringList cols{QStringLiteral("QTDCONFERIDA"), QStringLiteral("FATURAR"), QStringLiteral("PENDENTE")};

  EXPECT_TRUE(kit->PropagaCorteComponentes(100, 1));
  EXPECT_EQ(Linha(100, 2, cols), "QTDCONFERIDA=2 FATURAR=N PENDENTE=N");
  EXPECT_EQ(Linha(100, 4, cols), "QTDCONFERIDA=0 FATURAR=S PENDENTE=S");

  EXPECT_TRUE(kit->PropagaCorteComponentes(100, 0));  // every kit of the note
  EXPECT_EQ(Linha(100, 4, cols), "QTDCONFERIDA=3 FATURAR=X PENDENTE=Y");
  // A component or an item that is no kit changes nothing.
  EXPECT_FALSE(kit->PropagaCorteComponentes(100, 2));
  EXPECT_FALSE(kit->PropagaCorteComponentes(999, 0));
}

TEST_P(KitRateioNoteChecksE2E, ComponenteInativoPendente) {
  Produto(1, "ATIVO");
  Produto(2, "INATIVO", "N");
  struct Caso {
    const char* nome;
    int codProd;
    const char* usoProd;
    const char* pendente;
    double qtdNeg, entregue, conferida;
    bool esperado;
  };
  const std::vector<Caso> casos{
      {"inativo com saldo", 2, "D", "S", 5, 2, 2, true},
      {"inativo atendido", 2, "D", "S", 5, 3, 2, false},
      {"inativo nao pendente", 2, "D", "N", 5, 0, 0, false},
      {"produto ativo", 1, "D", "S", 5, 0, 0, false},
      {"kit inativo", 2, "R", "S", 5, 0, 0, false},
  };
  qint64 n = 100;
  for (const Caso& c : casos) {
    Nota(++n);
    Item(n, {1, c.codProd, c.qtdNeg, 0, 0, 0, 0, c.usoProd});
    Exec("UPDATE TGFITE SET PENDENTE = :P, QTDENTREGUE = :E, QTDCONFERIDA = :C WHERE NUNOTA = :N",
         {{"P", KrtS(c.pendente)}, {"E", KrtF(c.entregue)}, {"C", KrtF(c.conferida)}, {"N", KrtI(n)}});
    EXPECT_EQ(kit->TemComponenteInativo(n), c.esperado) << c.nome;
  }
}

// ---- links -------------------------------------------------------------------------

TEST_P(KitRateioNoteChecksE2E, CopiaEIncluiVinculo) {
  Nota(100);
  Vinculo(100, 2, 50, 7, 9);
  Vinculo(100, 2, 50, 8, 1);

  kit->CopiaVinculo(100, 3, 4, 5, "A");  // item 3 has no link
  EXPECT_EQ(Vinculos(100), QStringList({"100/2<-50/7:9:", "100/2<-50/8:1:"}));

  kit->CopiaVinculo(100, 2, 5, 4, "A");  // the first link of item 2
  kit->IncluiVinculo(100, 6, 60, 1, 2.5, "L");
  EXPECT_EQ(Vinculos(100),
            QStringList({"100/2<-50/7:9:", "100/2<-50/8:1:", "100/5<-50/7:4:A", "100/6<-60/1:2.5:L"}));
}

// ---- partner-owned raw materials ---------------------------------------------------

// Partner 7 produced 5 of product 100 (batch "L1") in production note 500,
// using 10 of its own raw material 200 (batch "M"). Entries of 200 from the
// partner: note 601 with 3 left, note 602 with 5 left; a later entry of
// another partner and an entry through a TOP that is no partner-owned entry
// are not used. Note 700 holds the production item (seq 1) with another
// item (seq 2).
class KitTerceirosNoteChecksE2E : public KitRateioNoteChecksE2E {
 protected:
  void SetUp() override {
    KitRateioNoteChecksE2E::SetUp();
    Produto(100, "PRODUZIDO");
    Produto(200, "MP DO PARCEIRO", "S", "S");
    Nota(500, "F");
    Item(500, {1, 100, 5, 0, 0, 0, 0, "V"});
    Item(500, {2, 200, 10, 0, 0, 0, 0, "M"});
    Exec("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 500 AND SEQUENCIA = 1");
    Exec("UPDATE TGFITE SET CONTROLE = 'M', TERCEIROS = 'S', CODLOCALORIG = 11 WHERE NUNOTA = 500 AND SEQUENCIA = 2");
    Vinculo(500, 2, 500, 1);

    Entrada(601, 7, 30, QDate(2024, 1, 1), 5, 2, 10, 25, 21);
    Entrada(602, 7, 30, QDate(2024, 2, 1), 5, 0, 2, 40, 22);
    Entrada(603, 8, 30, QDate(2023, 1, 1), 50, 0, 1, 0, 23);
    Entrada(604, 7, 10, QDate(2023, 1, 1), 50, 0, 1, 0, 24);

    Nota(700, "V");
    Item(700, {1, 100, 2, 0, 0, 0, 0, "V"});
    Item(700, {2, 1, 1});
    Exec("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 700 AND SEQUENCIA = 1");
  }
  void Entrada(qint64 nuNota, int codParc, int top, QDate dtNeg, double qtdNeg, double entregue, double vlrUnit,
               double baseIcms, int local) {
    Nota(nuNota, "C", codParc, top, static_cast<int>(nuNota), dtNeg);
    Item(nuNota, {1, 200, qtdNeg, 0, vlrUnit, vlrUnit * qtdNeg, 0, "M"});
    Exec("UPDATE TGFITE SET CONTROLE = 'M', PENDENTE = 'S', QTDENTREGUE = :E, BASEICMS = :B, ALIQICMS = 18, "
         "CODVOL = 'KG', CODCFO = 1902, CODLOCALORIG = :L WHERE NUNOTA = :N",
         {{"E", KrtF(entregue)}, {"B", KrtF(baseIcms)}, {"L", KrtI(local)}, {"N", KrtI(nuNota)}});
  }
  bool Busca(const char* modoLocal = "E", double quantidade = 2) {
    return kit->BuscaMPTerceirosProducao(700, 1, -1, 5124, 7, 100, 33, QStringLiteral("L1"), QStringLiteral("T"),
                                         QStringLiteral("A"), QString::fromLatin1(modoLocal), quantidade);
  }
  QString MP(int seq) {
    return Linha(700, seq,
                 {QStringLiteral("CODPROD"), QStringLiteral("CONTROLE"), QStringLiteral("QTDNEG"),
                  QStringLiteral("VLRUNIT"), QStringLiteral("VLRTOT"), QStringLiteral("BASEICMS"),
                  QStringLiteral("VLRICMS"), QStringLiteral("CODVOL"), QStringLiteral("USOPROD"),
                  QStringLiteral("TERCEIROS"), QStringLiteral("ATUALESTOQUE"), QStringLiteral("CODCFO"),
                  QStringLiteral("PENDENTE")});
  }
  int Itens() { return Valor("SELECT COUNT(*) FROM TGFITE WHERE NUNOTA = 700").toInt(); }
};

TEST_P(KitTerceirosNoteChecksE2E, ConsomeEntradasPelaOrdemDeChegada) {
  // 10 / 5 x 2 = 4 needed: 3 from note 601, 1 from note 602.
  EXPECT_TRUE(Busca());
  EXPECT_EQ(MP(3), "CODPROD=200 CONTROLE=M QTDNEG=3 VLRUNIT=10 VLRTOT=30 BASEICMS=25 VLRICMS=4.5 CODVOL=KG "
                   "USOPROD=D TERCEIROS=S ATUALESTOQUE=-1 CODCFO=5124 PENDENTE=N");
  // Base 40 x 1 / 5 = 8 is above the total of 2: cut to 2 before the ICMS.
  EXPECT_EQ(MP(5), "CODPROD=200 CONTROLE=M QTDNEG=1 VLRUNIT=2 VLRTOT=2 BASEICMS=2 VLRICMS=0.36 CODVOL=KG "
                   "USOPROD=D TERCEIROS=S ATUALESTOQUE=-1 CODCFO=5124 PENDENTE=N");
  EXPECT_EQ(Itens(), 4);
  EXPECT_EQ(Vinculos(700), QStringList({"700/3<-601/1:3:A", "700/3<-700/1:0:A", "700/5<-602/1:1:A",
                                        "700/5<-700/1:0:A"}));

  // A second run replaces the raw materials (and their links) it made.
  EXPECT_TRUE(Busca());
  EXPECT_EQ(Itens(), 4);
  EXPECT_EQ(Vinculos(700).size(), 4);
}

TEST_P(KitTerceirosNoteChecksE2E, EntradaTomadaPorOutraNotaPendenteNaoServeDeNovo) {
  ASSERT_TRUE(Busca());  // note 700 takes 3 of 601 and 1 of 602
  // A second production item of another note, not yet confirmed: 601 is
  // used up by note 700's links, and 602 has 4 left.
  Nota(701, "V");
  Item(701, {1, 100, 2, 0, 0, 0, 0, "V"});
  Exec("UPDATE TGFITE SET CONTROLE = 'L1' WHERE NUNOTA = 701 AND SEQUENCIA = 1");
  EXPECT_TRUE(kit->BuscaMPTerceirosProducao(701, 1, -1, 5124, 7, 100, 33, QStringLiteral("L1"), QStringLiteral("T"),
                                            QStringLiteral("A"), QStringLiteral("E"), 2));
  EXPECT_EQ(Vinculos(701), QStringList({"701/2<-602/1:4:A", "701/2<-701/1:0:A"}));
  // Once note 700 is confirmed its share counts through QTDENTREGUE only.
  Exec("UPDATE TGFCAB SET STATUSNOTA = 'L' WHERE NUNOTA = 700");
  Exec("UPDATE TGFITE SET QTDENTREGUE = 5 WHERE NUNOTA = 601");
  Exec("UPDATE TGFITE SET QTDENTREGUE = 1 WHERE NUNOTA = 602");
  EXPECT_TRUE(kit->BuscaMPTerceirosProducao(701, 1, -1, 5124, 7, 100, 33, QStringLiteral("L1"), QStringLiteral("T"),
                                            QStringLiteral("A"), QStringLiteral("E"), 2));
  EXPECT_EQ(Vinculos(701), QStringList({"701/2<-602/1:4:A", "701/2<-701/1:0:A"}));
}

TEST_P(KitTerceirosNoteChecksE2E, LocalPeloModo) {
  struct Caso {
    const char* modo;
    int local;
  };
  for (const Caso& c : std::vector<Caso>{{"P", 11}, {"E", 21}, {"S", 33}, {"X", 0}}) {
    Busca(c.modo);
    EXPECT_EQ(Linha(700, 3, {QStringLiteral("CODLOCALORIG")}), QStringLiteral("CODLOCALORIG=%1").arg(c.local))
        << c.modo;
  }
  // A product not kept by location gets location 0 whatever the mode.
  Exec("UPDATE TGFPRO SET USALOCAL = 'N' WHERE CODPROD = 200");
  CriarDmProd().LimparCache();
  Busca("E");
  EXPECT_EQ(Linha(700, 3, {QStringLiteral("CODLOCALORIG")}), "CODLOCALORIG=0");
}

TEST_P(KitTerceirosNoteChecksE2E, EntradasInsuficientesNaoDeixamNadaGravado) {
  ASSERT_TRUE(Busca());
  const QStringList antes = Vinculos(700);
  const QString mp3 = MP(3);
  // 10 needed for 5, only 8 left in the entries.
  EXPECT_EQ(dvtest::MensagemDe([&] { Busca("E", 5); }),
            QStringLiteral("Não encontramos MP de Terceiros suficiente p/a produção.\nMP DO PARCEIRO\n"
                           "NUNota da produção: 500"));
  EXPECT_FALSE(dm->dba.InTransaction());
  EXPECT_EQ(Itens(), 4);
  EXPECT_EQ(Vinculos(700), antes);
  EXPECT_EQ(MP(3), mp3);
}

// SQLite keeps other writers out as a whole: the lock is the server's.
class KitTerceirosServidorNoteChecksE2E : public KitTerceirosNoteChecksE2E {};

TEST_P(KitTerceirosServidorNoteChecksE2E, EntradasUsadasFicamTravadasAteOFimDaTransacao) {
  const db::TransactionTicket tChamador = dm->dba.StartTransaction();
  ASSERT_TRUE(Busca());
  auto outra = Outra();
  db::TransactionTicket tOutra = outra->StartTransaction();
  auto trava = [&](int nuNota) {
    return dvtest::MensagemDe([&] {
      outra->SelectValue(QStringLiteral("SELECT QTDNEG FROM TGFITE WHERE NUNOTA = :N AND SEQUENCIA = 1 FOR UPDATE NOWAIT"),
                         {{QStringLiteral("N"), KrtI(nuNota)}});
    });
  };
  EXPECT_NE(trava(601), QString());
  outra->Rollback(tOutra);
  tOutra = outra->StartTransaction();
  EXPECT_EQ(trava(603), QString());  // another partner's entry stays free
  outra->Rollback(tOutra);
  dm->dba.Rollback(tChamador);
}

TEST_P(KitTerceirosNoteChecksE2E, SemProducaoNadaIncluido) {
  EXPECT_FALSE(kit->BuscaMPTerceirosProducao(700, 1, -1, 5124, 8, 100, 33, QStringLiteral("L1"),
                                             QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("E"), 2));
  EXPECT_EQ(Itens(), 2);
}

DV_DB_TEST_SUITE(KitRateioNoteChecksE2E);
DV_DB_TEST_SUITE(KitRateioPrecoNoteChecksE2E);
DV_DB_TEST_SUITE(KitTerceirosNoteChecksE2E);
DV_DB_TEST_SUITE_POSTGRES(KitTerceirosServidorNoteChecksE2E);

}  // namespace
