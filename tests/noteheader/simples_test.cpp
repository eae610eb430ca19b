// Tax records from typed item values (ICMS, ST, IPI, ISS), the Simples
// Nacional company, rate table and ICMS, the zeroing of the ICMS, fiscal
// coupons, the destination-state fuel ICMS, the TOPs priced without ICMS
// and the decimals of an item's unit price.
#include <gtest/gtest.h>

#include <memory>

#include "commercial/noteheader/dmImpostosProdutoEmpresa.h"
#include "pricing/dmDadosImpostos.h"
#include "pricing/dmProd.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Company 1 (not in the regime) and company 2 (Simples Nacional); note 500
// of company 2 (sale TOP 10) with item 1 of product 1.
class ImpostoSimplesTest : public MotorNotasTest {
 protected:
  // SIMPLES "S" alone does not put a company in the regime; CODREGTRIB has to be 1 as well, so
  // company 2 gets both.
  void SetUp() override {
    MotorNotasTest::SetUp();
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"CODEMPMATRIZ", 0},
                                      {"SIMPLES", "S"}, {"CODREGTRIB", 1}});
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}});
    Produto(1);
    TOP(10, QStringLiteral("V"));
    TOP(20, QStringLiteral("C"));
  }
  // The open dataset hangs on dm->dba, so it is destroyed before the base class takes its own
  // fixture down.
  void TearDown() override {
    item.reset();
    MotorNotasTest::TearDown();
  }
  // Note 500 with item 1 carrying the given columns; the item dataset open.
  db::Query& NotaItem(const QVariantMap& colunas, int codEmp = 2, const QVariantMap& cab = {}) {
    QVariantMap c{{"CODEMP", codEmp}};
    // QMap::insert replaces keys already present, so a caller's own CODEMP in the map wins over
    // codEmp. The item's columns below follow the same rule.
    c.insert(cab);
    Nota(500, 10, QStringLiteral("V"), c);
    QVariantMap i{{"CODEMP", codEmp}};
    i.insert(colunas);
    Item(500, 1, 1, 10, 100, i);
    return AbreItem();
  }
  // Each call destroys the previous dataset, so a reference returned earlier by NotaItem or
  // AbreItem must not be used afterwards. Tests call it again after a direct UPDATE, as an open
  // dataset still holds the old values.
  db::Query& AbreItem() {
    item = std::make_unique<db::Query>(nullptr, &dm->dba);
    item->SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")};
    item->Open();
    return *item;
  }
  // The TGFDIN row of item 1 (empty map when none).
  QVariantMap Din(int codImp, int codInc = 1) {
    db::Query q(nullptr, &dm->dba);
    q.SQL = QStringList{QStringLiteral("SELECT * FROM TGFDIN WHERE NUNOTA = 500 AND SEQUENCIA = 1 "
                                       "AND CODIMP = :CODIMP AND CODINC = :CODINC")};
    q.ParamByName(QStringLiteral("CODIMP")).SetAsInteger(codImp);
    q.ParamByName(QStringLiteral("CODINC")).SetAsInteger(codInc);
    q.Open();
    QVariantMap r;
    if (!q.Eof())
      for (const char* c : {"BASE", "BASERED", "ALIQUOTA", "VALOR", "VLRREPRED", "PAUTA", "IVA", "CST", "PERCREDBASE"})
        r.insert(QString::fromLatin1(c), q.FieldByName(QString::fromLatin1(c)).IsNull()
                                             ? QVariant()
                                             : QVariant(q.FieldByName(QString::fromLatin1(c)).AsFloat()));
    return r;
  }
  // Reads the table through a query of its own and not through the open dataset, so it shows what
  // the engine really wrote to the database.
  QVariant Ite(const char* coluna) {
    return Valor(QStringLiteral("SELECT %1 FROM TGFITE WHERE NUNOTA = 500 AND SEQUENCIA = 1")
                     .arg(QString::fromLatin1(coluna)));
  }
  double IteNum(const char* coluna) { return Ite(coluna).toDouble(); }
  // DIGITADO "S" marks a row the engine has to leave as it is, whatever the item says.
  void DinDigitado(int codImp, double base) {
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", codImp}, {"CODINC", 1},
                                      {"BASE", base}, {"DIGITADO", "S"}});
  }
  // DIGITADO "N" marks a row the engine may replace or delete. The tests give it a base unlike the
  // expected one, so that a row left over is noticed.
  void DinCalculado(int codImp, double base) {
    Insere(QStringLiteral("TGFDIN"), {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", codImp}, {"CODINC", 1},
                                      {"BASE", base}, {"DIGITADO", "N"}});
  }
  // One partition may hold rates of several types, so the TGFEMPSN row is inserted only on the
  // first call for a company and partition, while each call adds a TGFPSN row. On later calls for
  // the same pair dtRef is ignored.
  void Partilha(int codEmp, QVariant dtRef, int nuPartilha, int tipoSN, double aliqICMS, double aliqISS = 0) {
    if (Valor(QStringLiteral("SELECT COUNT(*) FROM TGFEMPSN WHERE CODEMP = :E AND NUPARTILHA = :P"),
              {{"E", db::BoundValue{codEmp}}, {"P", db::BoundValue{nuPartilha}}})
            .toInt() == 0)
      Insere(QStringLiteral("TGFEMPSN"), {{"CODEMP", codEmp}, {"DTREF", dtRef}, {"NUPARTILHA", nuPartilha}});
    Insere(QStringLiteral("TGFPSN"),
           {{"NUPARTILHA", nuPartilha}, {"TIPOSN", tipoSN}, {"ALIQICMS", aliqICMS}, {"ALIQISS", aliqISS}});
  }
  // Owns the dataset that NotaItem and AbreItem return by reference.
  std::unique_ptr<db::Query> item;
};

// ---- typed ICMS and ST --------------------------------------------------------------------

// Each case starts from a computed ICMS and ST row and a typed IPI row.
TEST_P(ImpostoSimplesTest, ICMSESTDigitados) {
  // The expected maps name only the columns to check. The ST rate counts the ICMS value too: in
  // the first case (90 + 180) / 1500 gives 18%, and the IVA is 1500 / 1000 = 1.5. Without an ICMS
  // base only the ST value counts, 10 / 200 = 5%.
  struct Caso {
    const char* nome;
    QVariantMap item;
    bool complemento;
    QVariantMap icms;  // empty: no ICMS row
    QVariantMap st;    // empty: no ST row
  } casos[] = {
      {"icms e st",
       {{"BASEICMS", 1000.0}, {"ALIQICMS", 18.0}, {"VLRICMS", 180.0}, {"VLRREPRED", 5.0}, {"BASESUBSTIT", 1500.0},
        {"VLRSUBST", 90.0}},
       false,
       {{"BASE", 1000.0}, {"BASERED", 1000.0}, {"ALIQUOTA", 18.0}, {"VALOR", 180.0}, {"VLRREPRED", 5.0}},
       {{"BASE", 1500.0}, {"BASERED", 1500.0}, {"ALIQUOTA", 18.0}, {"VALOR", 90.0}, {"PAUTA", 0.0}, {"IVA", 1.5}}},
      // (20 + 10) / 900 = 3.333..% rounds to 3.33; the ICMS base above the
      // ST base gives no IVA; the CSOSN goes to the record's CST.
      {"iva zero e csosn",
       {{"BASEICMS", 1000.0}, {"ALIQICMS", 1.0}, {"VLRICMS", 10.0}, {"BASESUBSTIT", 900.0}, {"VLRSUBST", 20.0},
        {"CSOSN", 500}},
       false,
       {{"BASE", 1000.0}, {"ALIQUOTA", 1.0}, {"VALOR", 10.0}, {"CST", 500.0}},
       {{"BASE", 900.0}, {"ALIQUOTA", 3.33}, {"VALOR", 20.0}, {"IVA", 0.0}}},
      // Without a base the ICMS row goes and the ST rate leaves out the
      // ICMS value the item still showed.
      {"sem base de icms",
       {{"BASEICMS", 0.0}, {"VLRICMS", 7.0}, {"BASESUBSTIT", 200.0}, {"VLRSUBST", 10.0}},
       false,
       {},
       {{"BASE", 200.0}, {"ALIQUOTA", 5.0}, {"VALOR", 10.0}}},
      {"nada digitado", {{"BASEICMS", 0.0}, {"BASESUBSTIT", 0.0}, {"VLRSUBST", 0.0}}, false, {}, {}},
      // A complement writes both records, the ST without a base at rate 0.
      {"complemento",
       {{"BASEICMS", 0.0}, {"VLRICMS", 3.0}, {"BASESUBSTIT", 0.0}, {"VLRSUBST", 12.0}},
       true,
       {{"BASE", 0.0}, {"VALOR", 3.0}},
       {{"BASE", 0.0}, {"ALIQUOTA", 0.0}, {"VALOR", 12.0}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Every case inserts note 500 again, so the rows of the previous one go first, from the taxes
    // up to the header.
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    QVariantMap colunas = c.item;
    // The two base modes and the CSOSN start filled in, so that finding them NULL after the call
    // proves they were cleared and not merely never set.
    colunas.insert(QStringLiteral("BASICMMOD"), 3);
    colunas.insert(QStringLiteral("BASICMSTMOD"), 4);
    if (!colunas.contains(QStringLiteral("CSOSN"))) colunas.insert(QStringLiteral("CSOSN"), 102);
    db::Query& it = NotaItem(colunas);
    // Two computed rows with base 1 wait to be replaced or removed; none of the cases expects a
    // base of 1, so a stale row cannot pass for a result. The typed row of tax 3 has to survive.
    DinCalculado(1, 1);
    DinCalculado(2, 1);
    DinDigitado(3, 77);
    Motor().GravaICMSDigitado(it, true, c.complemento);

    const QVariantMap icms = Din(1), st = Din(2);
    // Presence is compared apart from the values, because the loop below checks nothing when the
    // expected map is empty.
    EXPECT_EQ(icms.isEmpty(), c.icms.isEmpty());
    for (auto e = c.icms.cbegin(); e != c.icms.cend(); ++e)
      EXPECT_DOUBLE_EQ(icms.value(e.key()).toDouble(), e.value().toDouble()) << e.key().toStdString();
    EXPECT_EQ(st.isEmpty(), c.st.isEmpty());
    for (auto e = c.st.cbegin(); e != c.st.cend(); ++e)
      EXPECT_DOUBLE_EQ(st.value(e.key()).toDouble(), e.value().toDouble()) << e.key().toStdString();
    EXPECT_EQ(Din(3).value(QStringLiteral("BASE")).toDouble(), 77.0);  // other taxes untouched
    // When the ICMS record goes, the item must not keep showing its value, rate, mode or CSOSN.
    // The ST columns follow their own record in the same way, independently of the ICMS.
    if (c.icms.isEmpty()) {
      EXPECT_EQ(IteNum("VLRICMS"), 0.0);
      EXPECT_EQ(IteNum("ALIQICMS"), 0.0);
      EXPECT_TRUE(Ite("BASICMMOD").isNull());
      EXPECT_TRUE(Ite("CSOSN").isNull());
    } else {
      EXPECT_EQ(Ite("BASICMMOD").toInt(), 3);
    }
    if (c.st.isEmpty()) {
      EXPECT_EQ(IteNum("VLRSUBST"), 0.0);
      EXPECT_TRUE(Ite("BASICMSTMOD").isNull());
    } else {
      EXPECT_EQ(Ite("BASICMSTMOD").toInt(), 4);
    }
  }
}

// A typed row is never replaced; a negative ST value is refused.
TEST_P(ImpostoSimplesTest, ICMSDigitadoPeloUsuarioENegativo) {
  // With both bases at zero, computed rows would be deleted, as in "nada digitado" above. Here
  // DIGITADO "S" keeps them with their bases of 55 and 66.
  db::Query& it = NotaItem({{"BASEICMS", 0.0}, {"BASESUBSTIT", 0.0}});
  DinDigitado(1, 55);
  DinDigitado(2, 66);
  Motor().GravaICMSDigitado(it, true, false);
  EXPECT_EQ(Din(1).value(QStringLiteral("BASE")).toDouble(), 55.0);
  EXPECT_EQ(Din(2).value(QStringLiteral("BASE")).toDouble(), 66.0);

  // One cent below zero is enough to be refused. The change goes straight to the table, so the
  // item is opened again for the engine to see it, and `it` is no longer valid from there on.
  Exec(QStringLiteral("UPDATE TGFITE SET VLRSUBST = -0.01, BASESUBSTIT = 10"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Motor().GravaICMSDigitado(AbreItem(), true, false); }),
            QStringLiteral("Valor da substituição não pode ficar negativo. Produto: 1"));
}

// ---- typed IPI and ISS --------------------------------------------------------------------

TEST_P(ImpostoSimplesTest, IPIDigitado) {
  // There is no reduction for a typed IPI: the reduced base is written equal to the base.
  db::Query& it = NotaItem({{"BASEIPI", 200.0}, {"ALIQIPI", 10.0}, {"VLRIPI", 20.0}});
  Motor().GravaIPIDigitado(it, true, false);
  const QVariantMap r = Din(3);
  EXPECT_EQ(r.value(QStringLiteral("BASE")).toDouble(), 200.0);
  EXPECT_EQ(r.value(QStringLiteral("BASERED")).toDouble(), 200.0);
  EXPECT_EQ(r.value(QStringLiteral("ALIQUOTA")).toDouble(), 10.0);
  EXPECT_EQ(r.value(QStringLiteral("VALOR")).toDouble(), 20.0);

  // Without a base (and no complement) the row goes and the item is cleared;
  // a complement keeps a record with base 0.
  Exec(QStringLiteral("UPDATE TGFITE SET BASEIPI = 0"));
  // The complement has to come first. It still finds the 20.00 in the item, while the call without
  // complement clears the rate and the value and would leave nothing to keep.
  Motor().GravaIPIDigitado(AbreItem(), true, true);
  EXPECT_EQ(Din(3).value(QStringLiteral("VALOR")).toDouble(), 20.0);
  Motor().GravaIPIDigitado(AbreItem(), true, false);
  EXPECT_TRUE(Din(3).isEmpty());
  EXPECT_EQ(IteNum("ALIQIPI"), 0.0);
  EXPECT_EQ(IteNum("VLRIPI"), 0.0);
}

TEST_P(ImpostoSimplesTest, ISSDigitadoCompletaOQueFalta) {
  // Any one missing value is worked out from the other two: the base as 50 / 5% = 1000, the rate
  // as 50 / 1000 = 5%, the value as 10.10 x 5% = 0.505, rounded to 0.51. 10 / 333.33 gives
  // 3.00003%, rounded to 3. Three typed values are kept even when they disagree, such as 2% of 100
  // against 3.00. With two missing, or a base of zero, everything becomes zero.
  struct Caso {
    const char* nome;
    QVariant base, aliq, valor;
    double eBase, eAliq, eValor;
  } casos[] = {
      {"sem base", QVariant(), 5.0, 50.0, 1000.0, 5.0, 50.0},
      {"sem aliquota", 1000.0, QVariant(), 50.0, 1000.0, 5.0, 50.0},
      {"sem valor, meio centavo", 10.10, 5.0, QVariant(), 10.10, 5.0, 0.51},
      {"aliquota arredondada", 333.33, QVariant(), 10.0, 333.33, 3.0, 10.0},
      {"tudo digitado", 100.0, 2.0, 3.0, 100.0, 2.0, 3.0},
      {"sem base e sem aliquota", QVariant(), QVariant(), 50.0, 0, 0, 0},
      {"base zero", 0.0, 5.0, 50.0, 0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    db::Query& it = NotaItem({{"USOPROD", "S"}});
    // An empty QVariant has no type of its own, so Float is stated for the missing values to reach
    // the numeric columns as NULL. NULL and zero differ here: a NULL base is worked out, a zero
    // base cancels the ISS.
    Exec(QStringLiteral("UPDATE TGFITE SET BASEISS = :B, ALIQISS = :A, VLRISS = :V"),
         {{"B", db::BoundValue{c.base, db::FieldType::Float}},
          {"A", db::BoundValue{c.aliq, db::FieldType::Float}},
          {"V", db::BoundValue{c.valor, db::FieldType::Float}}});
    // The ISS record lives under CODINC 2, unlike the other taxes of these tests. This computed
    // row with base 1 must be overwritten, or removed when there is no ISS.
    Insere(QStringLiteral("TGFDIN"),
           {{"NUNOTA", 500}, {"SEQUENCIA", 1}, {"CODIMP", 4}, {"CODINC", 2}, {"BASE", 1.0}, {"DIGITADO", "N"}});
    AbreItem();
    // No case expects -1, so the checks also prove that the call sets both output arguments when
    // the result is zero.
    double base = -1, valor = -1;
    // The dataset is passed as *item because AbreItem() has just replaced the one `it` refers to.
    Motor().GravaISSDigitado(*item, base, valor, true);
    (void)it;
    EXPECT_DOUBLE_EQ(base, c.eBase);
    EXPECT_DOUBLE_EQ(valor, c.eValor);
    EXPECT_DOUBLE_EQ(IteNum("BASEISS"), c.eBase);
    EXPECT_DOUBLE_EQ(IteNum("ALIQISS"), c.eAliq);
    EXPECT_DOUBLE_EQ(IteNum("VLRISS"), c.eValor);
    const QVariantMap r = Din(4, 2);
    if (c.eBase == 0) {
      EXPECT_TRUE(r.isEmpty());
    } else {
      EXPECT_DOUBLE_EQ(r.value(QStringLiteral("BASE")).toDouble(), c.eBase);
      EXPECT_DOUBLE_EQ(r.value(QStringLiteral("ALIQUOTA")).toDouble(), c.eAliq);
      EXPECT_DOUBLE_EQ(r.value(QStringLiteral("VALOR")).toDouble(), c.eValor);
    }
  }
}

// ---- Simples Nacional -------------------------------------------------------------------

TEST_P(ImpostoSimplesTest, EmpresaNoSimplesNacional) {
  // Both conditions must hold: SIMPLES "S" with CODREGTRIB 3 or NULL is outside the regime, and so
  // is CODREGTRIB 1 with SIMPLES "N". The codes start at 3 because 1 and 2 are already taken.
  struct Caso {
    int codEmp;
    const char* simples;
    QVariant regTrib;
    bool esperado;
  } casos[] = {{3, "S", 1, true}, {4, "S", 3, false}, {5, "N", 1, false}, {6, "S", QVariant(), false}};
  for (const Caso& c : casos)
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", c.codEmp}, {"RAZAOSOCIAL", "E"}, {"CODEMPMATRIZ", 0},
                                      {"SIMPLES", c.simples}, {"CODREGTRIB", c.regTrib}});
  TdmNumeracaoMotor& m = Motor();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codEmp);
    EXPECT_EQ(m.EmpresaSimplesNacional(c.codEmp), c.esperado);
    // For a sale the partner's "N" does not matter, so the answer is the same as for the company
    // alone.
    EXPECT_EQ(m.EmpresaSNSemICMS(QStringLiteral("V"), QStringLiteral("N"), c.codEmp), c.esperado);
  }
  // Purchases and purchase orders keep their ICMS unless the partner is in
  // the regime too.
  struct Mov {
    // The partner's flag decides only for "C" and "O": a "C" turns from false to true with "S",
    // whereas "D" with "N" and "V" with an empty flag are true because company 2 is in the regime.
    const char* tipMov;
    const char* simplesParceiro;
    bool esperado;
  } movs[] = {{"C", "N", false}, {"O", "N", false}, {"C", "S", true}, {"D", "N", true}, {"V", "", true}};
  for (const Mov& v : movs) {
    SCOPED_TRACE(v.tipMov);
    EXPECT_EQ(m.EmpresaSNSemICMS(QString::fromLatin1(v.tipMov), QString::fromLatin1(v.simplesParceiro), 2),
              v.esperado);
  }
}

// The partition in force at the note's date, by the rate type of the use.
TEST_P(ImpostoSimplesTest, AliquotaDoSimplesPorDataEUso) {
  // For note 500, of December 2026, the January partition has been superseded by the June one, and
  // that of 2027 is not yet in force. Note 501 is dated one day before the first partition, so it
  // finds none.
  Partilha(2, Dt(2026, 1, 1), 1, 1, 1.0);
  Partilha(2, Dt(2026, 6, 1), 2, 1, 2.0);
  Partilha(2, Dt(2026, 6, 1), 2, 2, 3.0);
  Partilha(2, Dt(2026, 6, 1), 2, 4, 0.0, 4.5);
  Partilha(2, Dt(2027, 1, 1), 3, 1, 9.0);
  Nota(500, 10, QStringLiteral("V"), {{"CODEMP", 2}, {"DTNEG", Dt(2026, 12, 1)}});
  Nota(501, 10, QStringLiteral("V"), {{"CODEMP", 2}, {"DTNEG", Dt(2025, 12, 31)}});
  TdmNumeracaoMotor& m = Motor();
  // Use "V" takes the rate of type 2 and "S" the ISS rate of type 4, while "R" and "C" both take
  // type 1. The last case repeats the first one after a failed search, which must neither leave
  // old rates behind nor spoil the next search.
  struct Caso {
    qint64 nuNota;
    const char* uso;
    bool achou;
    double icms, iss;
  } casos[] = {{500, "R", true, 2.0, 0}, {500, "V", true, 3.0, 0}, {500, "S", true, 0, 4.5},
               {500, "C", true, 2.0, 0}, {501, "R", false, 0, 0}, {500, "R", true, 2.0, 0}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.nuNota).arg(QLatin1String(c.uso)).toStdString());
    // The search leaves its rates in the engine and the two getters only read them back, so they
    // have to be called on the same engine right after it.
    EXPECT_EQ(m.CarregaAliquotaSimples(c.nuNota, 2, QString::fromLatin1(c.uso)), c.achou);
    EXPECT_DOUBLE_EQ(m.AliquotaICMSSimplesCarregada(), c.icms);
    EXPECT_DOUBLE_EQ(m.AliquotaISSSimplesCarregada(), c.iss);
  }
  // The same rates are given here as text. When no partition is found both texts are empty, where
  // the getters above give 0.
  m.AbreTabelaSimples(500, 2, QStringLiteral("S"), QStringLiteral("S"));
  EXPECT_EQ(m.AliquotaISSSimples.toDouble(), 4.5);
  m.AbreTabelaSimples(501, 2, QStringLiteral("S"), QStringLiteral("S"));
  EXPECT_TRUE(m.AliquotaISSSimples.isEmpty());
  EXPECT_TRUE(m.AliquotaICMSSimples.isEmpty());
}

TEST_P(ImpostoSimplesTest, ICMSDoSimplesNacional) {
  Partilha(2, Dt(2026, 1, 1), 1, 1, 1.25);
  // CSOSN 101 takes the partition's rate. CSOSN 500 still writes a record and the item's CSOSN,
  // but with base, rate and value at zero. The last two cases must write no record at all, since
  // EmpresaSNSemICMS is false for them.
  struct Caso {
    const char* nome;
    int codEmp;
    const char* tipMov;
    int csosn;
    double base;
    bool grava;
    double eBase, eAliq, eValor, eCST;
  } casos[] = {
      // 333.33 x 1.25% = 4.1666 rounds to 4.17.
      {"csosn 101", 2, "V", 101, 333.33, true, 333.33, 1.25, 4.17, 101},
      {"csosn 500", 2, "V", 500, 1000.0, true, 0, 0, 0, 500},
      {"compra de parceiro fora do regime", 2, "C", 101, 1000.0, false, 0, 0, 0, 0},
      {"empresa fora do regime", 1, "V", 101, 1000.0, false, 0, 0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFDIN"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    db::Query& it = NotaItem({}, c.codEmp);
    // The second base is 10% lower than the first, to show which one counts: 1.25% of the full
    // 333.33 gives the expected 4.17, while the lower base would give 3.75.
    Motor().CalculaICMSSimples(it, QString::fromLatin1(c.tipMov), QStringLiteral("N"), c.codEmp, c.csosn, c.base,
                               c.base * 0.9, 10, true);
    const QVariantMap r = Din(1);
    // An ASSERT, because the column checks below would read a missing record as zeros, which is
    // just what the CSOSN 500 case expects of most of them.
    ASSERT_EQ(!r.isEmpty(), c.grava);
    if (!c.grava) continue;
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("BASE")).toDouble(), c.eBase);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("ALIQUOTA")).toDouble(), c.eAliq);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("VALOR")).toDouble(), c.eValor);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("CST")).toDouble(), c.eCST);
    EXPECT_EQ(Ite("CSOSN").toInt(), c.csosn);
  }
  // A rate-taking CSOSN without a partition of the company is refused.
  Exec(QStringLiteral("DELETE FROM TGFPSN"));
  Exec(QStringLiteral("DELETE FROM TGFEMPSN"));
  // The engine holds on to the rates it has loaded, so the registration is emptied before the next
  // Motor(), now that the partition rows are gone.
  RegistroDmNumeracao::Registra({});
  // The item left by the last case belongs to company 1; the company searched for is the 2 given
  // as argument.
  EXPECT_EQ(dvtest::MensagemDe([&] {
              Motor().CalculaICMSSimples(AbreItem(), QStringLiteral("V"), QStringLiteral("N"), 2, 102, 100, 100, 0,
                                         true);
            }),
            QStringLiteral("Cálculo do ICMS. Não encontrou a Alíquota do SIMPLES Nacional cadastrada para a empresa."));
}

// ---- zeroing of the ICMS and fiscal coupons ------------------------------------------------

TEST_P(ImpostoSimplesTest, ZeraICMSDoSimples) {
  // With the third flag off the ICMS is zeroed whatever the others say. With it on, the first flag
  // keeps the ICMS in modes 2 and 4, the second only in mode 2, and with neither it is zeroed. A
  // coupon, or a company outside the regime, keeps its ICMS in any case.
  struct Caso {
    const char* nome;
    int codEmp;
    const char* serie;
    const char* cupomTOP;
    int modo;
    bool nfe1, nfe2, nfe3;
    bool zera;
  } casos[] = {
      {"sem nfe", 2, "1", "N", 0, false, false, false, true},
      {"nfe: terceira marca desligada", 2, "1", "N", 2, true, true, false, true},
      {"nfe: primeira marca, modo 2", 2, "1", "N", 2, true, false, true, false},
      {"nfe: primeira marca, modo 4", 2, "1", "N", 4, true, false, true, false},
      {"nfe: primeira marca, modo 1", 2, "1", "N", 1, true, false, true, true},
      {"nfe: segunda marca, modo 2", 2, "1", "N", 2, false, true, true, false},
      {"nfe: segunda marca, modo 4", 2, "1", "N", 4, false, true, true, true},
      {"nfe: nenhuma marca", 2, "1", "N", 2, false, false, true, true},
      {"cupom pela serie", 2, "CF", "N", 0, false, false, false, false},
      {"cupom pela TOP", 2, "1", "S", 0, false, false, false, false},
      {"empresa fora do regime", 1, "1", "N", 0, false, false, false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    // TOP 10 is not inserted again for each case, so its coupon flag is set every time; otherwise
    // the "S" of one case would carry over to the next.
    Exec(QStringLiteral("UPDATE TGFTOP SET CUPOMFISCAL = :C WHERE CODTIPOPER = 10"),
         {{"C", db::BoundValue{QString::fromLatin1(c.cupomTOP)}}});
    // All the columns start different from zero, so that a zero afterwards can only come from the
    // call.
    const QVariantMap icms{{"BASEICMS", 100.0}, {"VLRICMS", 18.0}, {"ALIQICMS", 18.0}, {"VLRREPRED", 2.0},
                           {"ALIQICMSRED", 16.0}};
    // TIPFRETE "S" puts the freight inside the note, which is why its ICMS is expected to be
    // zeroed along with the rest.
    NotaItem(icms, c.codEmp,
             {{"SERIENOTA", c.serie}, {"BASEICMS", 100.0}, {"VLRICMS", 18.0}, {"VLRREPREDTOT", 2.0},
              {"TIPFRETE", "S"}, {"BASEICMSFRETE", 50.0}, {"ICMSFRETE", 9.0}});
    Motor().ZeraICMS(c.codEmp, 500, c.modo, QStringLiteral("V"), QStringLiteral("N"), c.nfe1, c.nfe2, c.nfe3);
    for (const char* col : {"BASEICMS", "VLRICMS", "ALIQICMS", "VLRREPRED", "ALIQICMSRED"})
      EXPECT_EQ(IteNum(col) == 0, c.zera) << col;
    for (const char* col : {"BASEICMS", "VLRICMS", "VLRREPREDTOT", "BASEICMSFRETE", "ICMSFRETE"})
      EXPECT_EQ(Valor(QStringLiteral("SELECT %1 FROM TGFCAB WHERE NUNOTA = 500").arg(QLatin1String(col))).toDouble() == 0,
                c.zera)
          << col;
    // Either sign is enough for a coupon: the series "CF" or the flag of the TOP. The company's
    // regime plays no part.
    EXPECT_EQ(Motor().EhCupomFiscal(500),
              QLatin1String(c.serie) == QLatin1String("CF") || QLatin1String(c.cupomTOP) == QLatin1String("S"));
  }
  // Freight outside the note keeps its ICMS; the confirmation's form zeroes
  // unless told the note is a coupon.
  Exec(QStringLiteral("UPDATE TGFTOP SET CUPOMFISCAL = 'N'"));
  // Works on the note of the last case above, which was not zeroed and so still has ICMSFRETE 9,
  // the value checked at the end. A zeroing case added at the end of the table would break that
  // check.
  Exec(QStringLiteral("UPDATE TGFCAB SET TIPFRETE = 'N', SERIENOTA = '1', VLRICMS = 18"));
  // A bool as third argument picks the other overload, which takes its two letters in the opposite
  // order. The coupon call goes first because the second one wipes the value it has to keep.
  Motor().ZeraICMS(2, 500, true, QStringLiteral("N"), QStringLiteral("V"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 500")).toDouble(), 18.0);
  Motor().ZeraICMS(2, 500, false, QStringLiteral("N"), QStringLiteral("V"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT VLRICMS FROM TGFCAB WHERE NUNOTA = 500")).toDouble(), 0.0);
  EXPECT_EQ(Valor(QStringLiteral("SELECT ICMSFRETE FROM TGFCAB WHERE NUNOTA = 500")).toDouble(), 9.0);
}

// The coupon flag of the TOP version in force at the note's DHTIPOPER.
TEST_P(ImpostoSimplesTest, CupomPelaVersaoDaTOP) {
  // Both versions share the code 30 and differ in DHALTER. Note 600, of 2021, comes before the
  // version of 2022 and sees "S"; note 601, of 2023, sees "N".
  TOP(30, QStringLiteral("V"), {{"CUPOMFISCAL", "S"}});
  TOP(30, QStringLiteral("V"), {{"CUPOMFISCAL", "N"}, {"DHALTER", DtHr(2022, 1, 1)}});
  Nota(600, 30, QStringLiteral("V"), {{"DHTIPOPER", DtHr(2021, 6, 1)}});
  Nota(601, 30, QStringLiteral("V"), {{"DHTIPOPER", DtHr(2023, 6, 1)}});
  EXPECT_TRUE(Motor().EhCupomFiscal(600));
  EXPECT_FALSE(Motor().EhCupomFiscal(601));
  // A note that does not exist is no coupon, and asking about it is no error.
  EXPECT_FALSE(Motor().EhCupomFiscal(999));
}

// ---- small helpers -----------------------------------------------------------------------

TEST_P(ImpostoSimplesTest, TOPsSemICMSEDecimaisDoPreco) {
  // The list is split at line breaks with blanks trimmed, and codes are compared whole: "2" does
  // not match 25, "100" does not match 10, and an empty code does not match the blank lines.
  ParamTexto(QStringLiteral("TOPVLRSEMICM"), QStringLiteral("10\r\n 25 \n\n"));
  // A product sold in a unit of this list keeps its own DECVLR of 3 even after the commercial
  // parameter becomes 5; product 3, in "UN", then follows the parameter.
  ParamTexto(QStringLiteral("UNIDADESACARIA"), QStringLiteral("SC"));
  Produto(2, {{"CODVOL", "SC"}, {"DECVLR", 3}});
  Produto(3, {{"CODVOL", "UN"}, {"DECVLR", 3}});
  TdmNumeracaoMotor& m = Motor();
  for (auto [cod, esperado] : {std::pair{"10", true}, {" 25", true}, {"2", false}, {"100", false}, {"", false}})
    EXPECT_EQ(m.TOPVlrSemICMS(QString::fromLatin1(cod)), esperado) << cod;
  EXPECT_EQ(m.DecimaisPrecoItem(2), 3);
  // Other units: the commercial decimals of unit values, the product's by
  // default.
  EXPECT_EQ(m.DecimaisPrecoItem(3), 3);
  ParamInteiro(QStringLiteral("DV_DECVLRUNALT"), 5);
  // Loads the commercial parameters again so that the 5 just written counts.
  CarregarParamComerciais(true);
  EXPECT_EQ(m.DecimaisPrecoItem(3), 5);
  EXPECT_EQ(m.DecimaisPrecoItem(2), 3);
}

// ---- fuel ICMS for the destination state ----------------------------------------------------

// Company 2 in state 35 sells to partner 100 in state 41; the rate row of
// that pair carries the fuel settings of each case.
class ImpostoSimplesCombustivelTest : public ImpostoSimplesTest {
 protected:
  void SetUp() override {
    ImpostoSimplesTest::SetUp();
    Insere(QStringLiteral("TSICID"), {{"CODCID", 10}, {"NOMECID", "CIDADE 10"}, {"UF", 35}});
    Insere(QStringLiteral("TSICID"), {{"CODCID", 20}, {"NOMECID", "CIDADE 20"}, {"UF", 41}});
    // Without a WHERE this moves every company to city 10, so the origin state is 35 for company 1
    // as well.
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10"));
    Parceiro(100, {{"CODCID", 20}});
    // The "S"/"S" pair is the same one the tests put in their TGFICM rows, with restriction codes
    // 0.
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", "S"}, {"TIPRESTRICAO2", "S"}, {"PRIORIDADE", 1}});
    // Table 7: versions of 2020 (price 2.00) and of the far future (9.00);
    // table 8: price 1.50.
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 70}, {"CODTAB", 7}, {"DTVIGOR", Dt(2020, 1, 1)}});
    // Guards against taking simply the newest version: its 9.00 would make the base 10 x 9.00 plus
    // 40% = 126.00 instead of 28.00.
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 71}, {"CODTAB", 7}, {"DTVIGOR", Dt(2099, 1, 1)}});
    Insere(QStringLiteral("TGFTAB"), {{"NUTAB", 80}, {"CODTAB", 8}, {"DTVIGOR", Dt(2020, 1, 1)}});
    for (auto [nuTab, preco] : {std::pair{70, 2.0}, {71, 9.0}, {80, 1.5}})
      Insere(QStringLiteral("TGFEXC"), {{"NUTAB", nuTab}, {"CODPROD", 1}, {"VLRVENDA", preco}});
  }
};

TEST_P(ImpostoSimplesCombustivelTest, ICMSDaUFDeDestino) {
  ParamLogico(QStringLiteral("COMBUSTIVEL"), "S");
  // An unknown base kind writes zeros, as does a previous-ST table of 0. A table with no version
  // in force is different: nothing is written, and the item keeps the 5, 6 and 7 it came with.
  struct Caso {
    const char* nome;
    QVariantMap linha;
    double baseUFDest, icmsUFDest, baseAnt;
  } casos[] = {
      // 10 x 2.00 = 20.00, plus 40% = 28.00; 17% of it = 4.76; 10 x 1.50.
      {"pela tabela",
       {{"CODTABSTUFDEST", 7}, {"BASESTUFDEST", "P"}, {"MVASTUFDEST", 40.0}, {"ALIQUFDEST", 17.0}, {"CODTABSTANT", 8}},
       28.0, 4.76, 15.0},
      // (1000 - 0.05) x 1.333 = 1332.93 (1332.933...); 12% = 159.95 (159.9516).
      {"pelo valor",
       {{"CODTABSTUFDEST", 0}, {"BASESTUFDEST", "V"}, {"MVASTUFDEST", 33.3}, {"ALIQUFDEST", 12.0}, {"CODTABSTANT", 0}},
       1332.93, 159.95, 0},
      {"outra base", {{"BASESTUFDEST", "X"}, {"MVASTUFDEST", 40.0}, {"ALIQUFDEST", 17.0}}, 0, 0, 0},
      {"tabela sem versao vigente",
       {{"CODTABSTUFDEST", 9}, {"BASESTUFDEST", "P"}, {"ALIQUFDEST", 17.0}, {"CODTABSTANT", 9}}, 5.0, 6.0, 7.0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Exec(QStringLiteral("DELETE FROM TGFITE"));
    Exec(QStringLiteral("DELETE FROM TGFCAB"));
    QVariantMap icm{{"CODUFORIG", 35}, {"CODUFDEST", 41}, {"TIPRESTRICAO", "S"}, {"CODRESTRICAO", 0},
                    {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}, {"ALIQUOTA", 12.0}};
    icm.insert(c.linha);
    Insere(QStringLiteral("TGFICM"), icm);
    // The three result columns start at 5, 6 and 7, so that "set to zero" and "left alone" can be
    // told apart. The quantity of 10 comes from NotaItem.
    db::Query& it = NotaItem({{"VLRTOT", 1000.0}, {"VLRDESC", 0.05}, {"BASESTUFDEST", 5.0},
                              {"VLRICMSUFDEST", 6.0}, {"BASESTANT", 7.0}},
                             2, {{"CODPARC", 100}});
    // The rate row has just been replaced, so the registration is emptied before Motor() is
    // called, to keep the row loaded in the previous case out of this one.
    RegistroDmNumeracao::Registra({});
    TdmNumeracaoMotor& m = Motor();
    // The search leaves the rate row it found in the engine, and CalculaICMSUFDestino takes the
    // fuel settings from there. It has to come first, on the same engine.
    ASSERT_TRUE(m.BuscaAliquotaICMS(1, 0, Data(2020, 1, 1), QStringLiteral("V"), 0, 0, 100, 0, 2, 10));
    ASSERT_TRUE(m.TemAliquotaAtual());
    m.CalculaICMSUFDestino(it);
    EXPECT_DOUBLE_EQ(IteNum("BASESTUFDEST"), c.baseUFDest);
    EXPECT_DOUBLE_EQ(IteNum("VLRICMSUFDEST"), c.icmsUFDest);
    EXPECT_DOUBLE_EQ(IteNum("BASESTANT"), c.baseAnt);
  }
}

// A rate row with ZERAR "S" leaves the Simples Nacional record at zero.
TEST_P(ImpostoSimplesCombustivelTest, LinhaQueZeraOICMSDoSimples) {
  // Without ZERAR this partition would give 1.25% of 1000 = 12.50, so the zeros below can only
  // come from the rate row.
  Partilha(2, Dt(2026, 1, 1), 1, 1, 1.25);
  Insere(QStringLiteral("TGFICM"), {{"CODUFORIG", 35}, {"CODUFDEST", 41}, {"TIPRESTRICAO", "S"}, {"CODRESTRICAO", 0},
                                    {"TIPRESTRICAO2", "S"}, {"CODRESTRICAO2", 0}, {"ALIQUOTA", 12.0}, {"ZERAR", "S"}});
  db::Query& it = NotaItem({}, 2, {{"CODPARC", 100}});
  TdmNumeracaoMotor& m = Motor();
  ASSERT_TRUE(m.BuscaAliquotaICMS(1, 0, Data(2020, 1, 1), QStringLiteral("V"), 0, 0, 100, 0, 2, 10));
  m.CalculaICMSSimples(it, QStringLiteral("V"), QStringLiteral("N"), 2, 101, 1000, 1000, 10, true);
  const QVariantMap r = Din(1);
  // Has to be checked first, since a missing record would also read as zero in the loop below.
  ASSERT_FALSE(r.isEmpty());
  for (const char* c : {"BASE", "BASERED", "ALIQUOTA", "VALOR", "PERCREDBASE"})
    EXPECT_EQ(r.value(QString::fromLatin1(c)).toDouble(), 0.0) << c;
}

// Without COMBUSTIVEL nothing is computed.
TEST_P(ImpostoSimplesCombustivelTest, SemParametroNadaMuda) {
  db::Query& it = NotaItem({{"BASESTUFDEST", 5.0}, {"BASESTANT", 7.0}}, 2, {{"CODPARC", 100}});
  Motor().CalculaICMSUFDestino(it);
  EXPECT_EQ(IteNum("BASESTUFDEST"), 5.0);
  EXPECT_EQ(IteNum("BASESTANT"), 7.0);
}

// TEST_P only defines the tests; they run once their suite is instantiated, and a derived fixture
// is a suite of its own, hence one line for each.
DV_DB_TEST_SUITE(ImpostoSimplesTest);
DV_DB_TEST_SUITE(ImpostoSimplesCombustivelTest);

}  // namespace
