// The tax settings of an operation and the ICMS rate row of the note
// engine: restriction letters and their values, priorities and ties, the
// final-consumer variant, the operations that take no rate, cities and
// states, the interstate answer, IPI in the ICMS base, the ICMS
// classification and raw materials taxed as their finished product.
#include <gtest/gtest.h>

#include "base/parametrosDV.h"
#include "commercial/noteheader/dmImpostosProdutoEmpresa.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

const char* const kClassifInvalida = "Classificação de ICMS do parceiro inválida para ser usada com esta TOP.";

// States 35 (cities 10 and 11), 41 (city 20) and 33 (city 30). Company 1 in
// city 10; company 2 in city 30, Simples Nacional. Partners: 100 in city 20
// (type 7, TARE "S"), 101 in city 11, 102 in city 30, 103 in city 20 (TARE
// "N"). Product 1 of group 5.
class AliquotasTest : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    for (auto [cid, uf] : {std::pair{10, 35}, {11, 35}, {20, 41}, {30, 33}})
      Insere(QStringLiteral("TSICID"), {{"CODCID", cid}, {"NOMECID", QStringLiteral("CIDADE %1").arg(cid)}, {"UF", uf}});
    Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 10 WHERE CODEMP = 1"));
    Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"CODEMPMATRIZ", 0},
                                      {"SIMPLES", "S"}, {"CODREGTRIB", 1}, {"CODCID", 30}});
    Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"NFE", "N"}, {"NFSE", "N"}});
    Parceiro(100, {{"CODCID", 20}, {"CODTIPPARC", 7}, {"TARE", "S"}});
    Parceiro(101, {{"CODCID", 11}});
    Parceiro(102, {{"CODCID", 30}});
    Parceiro(103, {{"CODCID", 20}});
    Insere(QStringLiteral("TGFGRU"), {{"CODGRUPOPROD", 5}, {"GRUPOICMS", 50}});
    Produto(1, {{"CODGRUPOPROD", 5}, {"GRUPOICMS", 40}});
    TOP(10, QStringLiteral("V"));
    TOP(20, QStringLiteral("C"));
  }
  void TearDown() override {
    RegistroImpostosProdutoEmpresa::Registra({});
    MotorNotasTest::TearDown();
  }
  // A fresh engine (the rate queries and the types in use start anew).
  TdmNumeracaoMotor& Novo() {
    RegistroDmNumeracao::Registra({});
    return Motor();
  }
  void Pri(const char* t1, const char* t2, int prioridade) {
    Insere(QStringLiteral("TGFPRI"), {{"TIPRESTRICAO", t1}, {"TIPRESTRICAO2", t2}, {"PRIORIDADE", prioridade}});
  }
  void Icm(int ufOrig, int ufDest, const char* t1, int c1, const char* t2, int c2, double aliq,
           const QVariantMap& extra = {}) {
    QVariantMap c{{"CODUFORIG", ufOrig}, {"CODUFDEST", ufDest}, {"TIPRESTRICAO", t1}, {"CODRESTRICAO", c1},
                  {"TIPRESTRICAO2", t2}, {"CODRESTRICAO2", c2}, {"ALIQUOTA", aliq}};
    c.insert(extra);
    Insere(QStringLiteral("TGFICM"), c);
  }
  // A sale of product 1 by company 1 to the partner (TOP 10).
  bool Venda(TdmNumeracaoMotor& m, int codParc, int codTipOper = 10, const QString& tipMov = QStringLiteral("V")) {
    return m.BuscaAliquotaICMS(1, 5, Data(2020, 1, 1), tipMov, 0, 0, codParc, 0, 1, codTipOper);
  }
};

// Each restriction letter matches its row by the value of the operation; a
// row of the same letter with another code never does, and the unrestricted
// row stands behind them.
TEST_P(AliquotasTest, LetrasDeRestricaoESeusValores) {
  const char* letras[] = {"P", "G", "T", "O", "C", "D", "E", "I", "J", "R"};
  for (int i = 0; i < 10; ++i) Pri(letras[i], "S", i + 1);
  Pri("S", "S", 99);
  // The per-company data answer E, I and J.
  ParamLogico(QStringLiteral("EMPPRODIMPOST"), "S");
  Insere(QStringLiteral("TGFPAEM"), {{"CODPARC", 100}, {"CODEMP", 1}, {"GRUPOICMS", 60}});
  Insere(QStringLiteral("TGFPEM"), {{"CODPROD", 1}, {"CODEMP", 1}, {"GRUPOICMS", 41}, {"TEMICMS", "S"}});
  Insere(QStringLiteral("TGFGEM"), {{"CODGRUPOPROD", 5}, {"CODEMP", 1}, {"GRUPOICMS", 51}});
  RegistraImpostosProdutoEmpresa();

  struct Caso {
    const char* letra;
    int codigo;
    int parceiro;
  } casos[] = {
      {"P", 1, 100},  {"G", 5, 100},  {"T", 7, 100},  {"O", 10, 100}, {"C", 10, 100}, {"D", 20, 100},
      {"E", 60, 100}, {"I", 41, 100}, {"J", 51, 100}, {"R", 0, 100},  {"R", 1, 103},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.letra)).arg(c.codigo).toStdString());
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Icm(35, 41, c.letra, c.codigo, "S", 0, 7);
    Icm(35, 41, c.letra, c.codigo + 1000, "S", 0, 8);
    Icm(35, 41, "S", 0, "S", 0, 1);
    TdmNumeracaoMotor& m = Novo();
    ASSERT_TRUE(Venda(m, c.parceiro));
    EXPECT_EQ(m.AliquotaAtual(), 7);
    EXPECT_EQ(m.CampoAliquota(QStringLiteral("PRIORIDADE")).AsInteger(),
              std::find_if(std::begin(letras), std::end(letras),
                           [&c](const char* l) { return qstrcmp(l, c.letra) == 0; }) - std::begin(letras) + 1);
    // The same letter in the second restriction matches alike.
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Icm(35, 41, "S", 0, c.letra, c.codigo, 9);
    Icm(35, 41, "S", 0, "S", 0, 1);
    Exec(QStringLiteral("INSERT INTO TGFPRI (TIPRESTRICAO, TIPRESTRICAO2, PRIORIDADE) VALUES ('S', :T, 0)"),
         {{QStringLiteral("T"), {QString::fromLatin1(c.letra), db::FieldType::String}}});
    TdmNumeracaoMotor& m2 = Novo();
    ASSERT_TRUE(Venda(m2, c.parceiro));
    EXPECT_EQ(m2.AliquotaAtual(), 9);
    Exec(QStringLiteral("DELETE FROM TGFPRI WHERE TIPRESTRICAO = 'S' AND TIPRESTRICAO2 <> 'S'"));
  }
}

// A type no TGFPRI pair uses keeps its neutral value: product rows never
// match and the unrestricted pair serves every product; other states'
// rows are not taken.
TEST_P(AliquotasTest, TipoSemUsoNuncaRestringe) {
  Pri("S", "S", 1);
  Icm(35, 41, "P", 1, "S", 0, 7);
  Icm(35, 41, "S", 0, "S", 0, 12, {{"CODTRIB", 20}, {"REDBASE", 10}, {"REDBASEST", 5}, {"CODOBSPADRAO", 3}});
  Icm(35, 35, "S", 0, "S", 0, 18);
  TdmNumeracaoMotor& m = Novo();
  ASSERT_TRUE(Venda(m, 100));
  EXPECT_EQ(m.AliquotaAtual(), 12);
  EXPECT_EQ(m.CodTribAtual(), 20);
  EXPECT_EQ(m.RedBaseAtual(), 10);
  EXPECT_EQ(m.RedBaseSTAtual(), 5);
  EXPECT_EQ(m.CodObsAtual(), 3);
  // A null column reads 0.
  Exec(QStringLiteral("UPDATE TGFICM SET CODOBSPADRAO = NULL, CODTRIB = NULL"));
  TdmNumeracaoMotor& m2 = Novo();
  ASSERT_TRUE(Venda(m2, 100));
  EXPECT_EQ(m2.CodObsAtual(), 0);
  EXPECT_EQ(m2.CodTribAtual(), 0);
}

// The lowest priority wins; equal priorities go by the row's key (first
// restriction type, then its code ...), whatever the insertion order.
TEST_P(AliquotasTest, PrioridadeEDesempate) {
  struct Caso {
    int prioP, prioG, prioT;
    double esperada;
  } casos[] = {
      {1, 2, 3, 7},  // product first
      {3, 2, 1, 5},  // partner type first
      {5, 5, 9, 12}, // tie P and G: "G" < "P"
      {9, 5, 5, 12}, // tie G and T: "G" < "T"
      {5, 9, 5, 7},  // tie P and T: "P" < "T"
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperada);
    Exec(QStringLiteral("DELETE FROM TGFPRI"));
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Pri("T", "S", c.prioT);
    Pri("P", "S", c.prioP);
    Pri("G", "S", c.prioG);
    Icm(35, 41, "T", 7, "S", 0, 5);
    Icm(35, 41, "P", 1, "S", 0, 7);
    Icm(35, 41, "G", 5, "S", 0, 12);
    TdmNumeracaoMotor& m = Novo();
    ASSERT_TRUE(Venda(m, 100));
    EXPECT_EQ(m.AliquotaAtual(), c.esperada);
  }
  // Two rows of one pair: the lower code of the second restriction first.
  Exec(QStringLiteral("DELETE FROM TGFICM"));
  Pri("S", "S", 0);
  Icm(35, 41, "S", 0, "S", 9, 3);
  Icm(35, 41, "S", 0, "S", 2, 4);
  TdmNumeracaoMotor& m = Novo();
  ASSERT_TRUE(Venda(m, 100));
  EXPECT_EQ(m.AliquotaAtual(), 4);
}

// Final consumers: their own kind's rows first; without one, "C" and "X"
// are taxed inside the origin state and "P" keeps the destination.
TEST_P(AliquotasTest, ConsumidorFinal) {
  Pri("N", "S", 1);
  Pri("X", "S", 1);
  Pri("L", "S", 1);
  Pri("S", "S", 9);
  struct Caso {
    const char* classif;
    const char* tipoLinha;  // the consumer row's kind, or nullptr
    int ufDestLinha;
    double aliqLinha;
    double esperada;
    bool achou;
    int ufDestino;
  } casos[] = {
      {"C", nullptr, 0, 0, 18, false, 35}, {"C", "N", 35, 17, 17, true, 35}, {"C", "N", 41, 6, 18, false, 35},
      {"X", nullptr, 0, 0, 18, false, 35}, {"X", "X", 41, 4, 4, true, 41},   {"P", nullptr, 0, 0, 12, false, 41},
      {"P", "L", 41, 5, 5, true, 41},      {"R", "N", 41, 6, 12, false, 41},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.classif), QLatin1String(c.tipoLinha ? c.tipoLinha : "-"))
                     .toStdString());
    Exec(QStringLiteral("DELETE FROM TGFICM"));
    Icm(35, 41, "S", 0, "S", 0, 12);
    Icm(35, 35, "S", 0, "S", 0, 18);
    if (c.tipoLinha) Icm(35, c.ufDestLinha, c.tipoLinha, 0, "S", 0, c.aliqLinha);
    Exec(QStringLiteral("UPDATE TGFPAR SET CLASSIFICMS = :C WHERE CODPARC = 100"),
         {{QStringLiteral("C"), {QString::fromLatin1(c.classif), db::FieldType::String}}});
    TdmNumeracaoMotor& m = Novo();
    ASSERT_TRUE(Venda(m, 100));
    EXPECT_EQ(m.AchouAliquotaConsumidor, c.achou);
    EXPECT_EQ(m.AliquotaAtual(), c.esperada);
    EXPECT_EQ(m.UFDestinoICMS, c.ufDestino);
  }
}

// Operations that take no rate answer false; a sale to a partner of
// classification "I" is looked up as "R".
TEST_P(AliquotasTest, OperacoesSemAliquota) {
  Pri("S", "S", 1);
  Icm(35, 41, "S", 0, "S", 0, 12);
  Icm(41, 35, "S", 0, "S", 0, 7);
  TOP(30, QStringLiteral("V"), {{"CALCICMS", "A"}});
  TOP(31, QStringLiteral("V"), {{"CALCICMS", "B"}});
  TOP(32, QStringLiteral("V"), {{"CALCICMS", "S"}});
  Parceiro(104, {{"CODCID", 20}, {"CLASSIFICMS", "I"}});
  Produto(2, {{"TEMICMS", "N"}});
  struct Caso {
    int top;
    const char* tipMov;
    int parceiro;
    int produto;
    bool esperado;
    double aliq;
  } casos[] = {
      {30, "V", 100, 1, false, 0}, {31, "V", 100, 1, false, 0}, {32, "V", 100, 1, true, 12},
      {20, "C", 104, 1, false, 0}, {10, "V", 104, 1, true, 12}, {10, "V", 100, 2, false, 0},
      {20, "C", 100, 1, true, 7},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("TOP %1 parceiro %2 produto %3").arg(c.top).arg(c.parceiro).arg(c.produto).toStdString());
    TdmNumeracaoMotor& m = Novo();
    EXPECT_EQ(m.BuscaAliquotaICMS(c.produto, 0, Data(2020, 1, 1), QString::fromLatin1(c.tipMov), 0, 0, c.parceiro, 0,
                                  1, c.top),
              c.esperado);
    if (c.esperado) EXPECT_EQ(m.AliquotaAtual(), c.aliq);
  }
  // Before any lookup opened a rate dataset the row cannot be read; a
  // partner classified "T" is refused.
  TdmNumeracaoMotor& m = Novo();
  EXPECT_EQ(dvtest::MensagemDe([&] { m.AliquotaAtual(); }), QStringLiteral("Alíquota não foi inicializada."));
  EXPECT_FALSE(m.TemAliquotaAtual());
  Exec(QStringLiteral("UPDATE TGFPAR SET CLASSIFICMS = 'T' WHERE CODPARC = 100"));
  EXPECT_EQ(dvtest::MensagemDe([&] { Venda(m, 100); }), QString::fromUtf8(kClassifInvalida));
}

// Origin and destination cities (and their states) by movement kind.
TEST_P(AliquotasTest, CidadesPorTipoDeMovimento) {
  struct Caso {
    const char* tipMov;
    int codEmp, codEmpNegoc, dest, remet, parc;
    int cidOrig, cidDest, ufOrig, ufDest;
  } casos[] = {
      {"V", 1, 0, 0, 0, 100, 10, 20, 35, 41},   {"P", 1, 0, 0, 0, 100, 10, 20, 35, 41},
      {"C", 1, 0, 0, 0, 100, 20, 10, 41, 35},   {"O", 1, 0, 0, 0, 100, 20, 10, 41, 35},
      {"E", 1, 0, 0, 0, 100, 20, 10, 41, 35},   {"E", 2, 0, 0, 0, 100, 30, 20, 33, 41},
      {"T", 1, 0, 0, 0, 0, 10, 10, 35, 35},     {"T", 1, 1, 0, 0, 0, 10, 10, 35, 35},
      {"T", 1, 2, 0, 0, 0, 10, 30, 35, 33},     {"T", 1, 2, 100, 0, 0, 10, 20, 35, 41},
      {"Q", 1, 0, 0, 0, 100, 10, 10, 35, 35},   {"V", 1, 0, 100, 101, 102, 11, 20, 35, 41},
      {"C", 1, 0, 100, 101, 102, 30, 10, 33, 35}, {"V", 1, 0, 0, 101, 102, 10, 30, 35, 33},
  };
  TdmNumeracaoMotor& m = Novo();
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 emp %2/%3 dest %4 remet %5 parc %6")
                     .arg(QLatin1String(c.tipMov)).arg(c.codEmp).arg(c.codEmpNegoc).arg(c.dest).arg(c.remet).arg(c.parc)
                     .toStdString());
    m.BuscaCidadesICMS(c.codEmp, c.codEmpNegoc, QString::fromLatin1(c.tipMov), c.dest, c.remet, c.parc);
    EXPECT_EQ(m.CidOrigemICMS, c.cidOrig);
    EXPECT_EQ(m.CidDestinoICMS, c.cidDest);
    EXPECT_EQ(m.UFOrigemICMS, c.ufOrig);
    EXPECT_EQ(m.UFDestinoICMS, c.ufDest);
  }
}

// Interstate answers.
TEST_P(AliquotasTest, Interestadual) {
  struct Caso {
    const char* tipMov;
    int codEmp, codEmpNegoc, parc, remet, dest;
    bool esperado;
  } casos[] = {
      {"V", 1, 0, 100, 0, 0, true},    {"V", 1, 0, 101, 0, 0, false},  {"V", 1, 0, 0, 0, 0, false},
      {"V", 0, 0, 100, 0, 0, false},   {"T", 1, 1, 0, 0, 0, false},    {"T", 1, 0, 0, 0, 0, false},
      {"T", 1, 2, 0, 0, 0, true},      {"T", 1, 1, 0, 0, 100, true},   {"V", 1, 0, 100, 101, 101, false},
      {"V", 1, 0, 101, 101, 100, true}, {"V", 1, 0, 100, 101, 0, true}, {"C", 1, 0, 101, 101, 100, false},
  };
  TdmNumeracaoMotor& m = Novo();
  for (const Caso& c : casos) {
    SCOPED_TRACE(QStringLiteral("%1 emp %2/%3 parc %4 remet %5 dest %6")
                     .arg(QLatin1String(c.tipMov)).arg(c.codEmp).arg(c.codEmpNegoc).arg(c.parc).arg(c.remet).arg(c.dest)
                     .toStdString());
    EXPECT_EQ(m.EhInterestadual(c.codEmp, c.codEmpNegoc, c.parc, c.remet, 0, c.dest, QString::fromLatin1(c.tipMov)),
              c.esperado);
  }
}

// With the purchase switch, a purchase between a sender and a destination
// partner takes its cities (and its restricting partner) from the two
// partners, as a sale does.
TEST_P(AliquotasTest, CompraEntreRemetenteEDestinatarioComChave) {
  ParamLogico(QString::fromLatin1(dv::kRemetenteDestinoCompra), "S");
  Pri("S", "S", 9);
  Pri("T", "S", 1);
  Icm(35, 41, "S", 0, "S", 0, 12);
  Icm(35, 41, "T", 7, "S", 0, 4);
  TdmNumeracaoMotor& m = Novo();
  EXPECT_TRUE(m.EhInterestadual(1, 0, 101, 101, 0, 100, QStringLiteral("C")));
  m.BuscaCidadesICMS(1, 0, QStringLiteral("C"), 100, 101, 102);
  EXPECT_EQ(m.CidOrigemICMS, 11);
  EXPECT_EQ(m.CidDestinoICMS, 20);
  // The destination partner (type 7) restricts the row.
  ASSERT_TRUE(m.BuscaAliquotaICMS(1, 5, Data(2020, 1, 1), QStringLiteral("C"), 101, 100, 102, 0, 1, 20));
  EXPECT_EQ(m.AliquotaAtual(), 4);
}

// IPI in the ICMS base: the TOP's answer unless "A" or empty, then the
// partner's; the company's flag only when asked.
TEST_P(AliquotasTest, IPINaBaseICMS) {
  Exec(QStringLiteral("UPDATE TGFPAR SET IPIINCICMS = 'S' WHERE CODPARC = 100"));
  struct Caso {
    QVariant top;
    int parceiro;
    const char* esperado;
  } casos[] = {
      {QStringLiteral("N"), 100, "N"}, {QStringLiteral("S"), 101, "S"}, {QStringLiteral("A"), 100, "S"},
      {QStringLiteral("A"), 101, "N"}, {QVariant(), 100, "S"},
  };
  TdmNumeracaoMotor& m = Novo();
  int top = 40;
  for (const Caso& c : casos) {
    TOP(top, QStringLiteral("V"), {{"IPIINCICMS", c.top}});
    m.AbreTOP(top++, Data(2020, 1, 1));
    m.AbreParceiroICMS(c.parceiro);
    QString valor;
    m.IPINaBaseICMS(valor);
    EXPECT_EQ(valor, QString::fromLatin1(c.esperado)) << c.top.toString().toStdString() << " " << c.parceiro;
  }
  Exec(QStringLiteral("UPDATE TGFEMP SET IPIINCICMS = 'S' WHERE CODEMP = 2"));
  EXPECT_TRUE(m.EmpresaIPINaBaseICMS(2, true));
  EXPECT_FALSE(m.EmpresaIPINaBaseICMS(2, false));
  EXPECT_FALSE(m.EmpresaIPINaBaseICMS(1, true));
}

// The ICMS classification: TOP, then the partner's row for the company
// (unless empty or "Z"), then the partner; "T" is refused.
TEST_P(AliquotasTest, ClassificacaoICMS) {
  struct Caso {
    QVariant top, porEmpresa, parceiro;
    int codEmp;
    const char* esperado;  // nullptr: refused
  } casos[] = {
      {QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("X"), 1, "R"},
      {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("X"), 1, "C"},
      {QVariant(), QStringLiteral("C"), QStringLiteral("X"), 1, "C"},
      {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("X"), 2, "X"},  // row of another company
      {QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("X"), 1, "X"},
      {QStringLiteral("A"), QVariant(), QStringLiteral("P"), 1, "P"},
      {QStringLiteral("A"), QVariant(), QStringLiteral("T"), 1, nullptr},
      {QStringLiteral("A"), QStringLiteral("T"), QStringLiteral("R"), 1, nullptr},
      {QStringLiteral("T"), QVariant(), QStringLiteral("R"), 1, nullptr},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(n);
    const int top = 50 + n, parc = 200 + n;
    ++n;
    TOP(top, QStringLiteral("V"), {{"CLASSIFICMS", c.top}});
    Parceiro(parc, {{"CLASSIFICMS", c.parceiro}});
    Insere(QStringLiteral("TGFPAEM"), {{"CODPARC", parc}, {"CODEMP", 1}, {"CLASSIFICMS", c.porEmpresa}});
    Nota(1000 + n, top, QStringLiteral("V"), {{"CODPARC", parc}, {"CODEMP", c.codEmp}});
    TdmNumeracaoMotor& m = Novo();
    QString classif;
    const QString erro = dvtest::MensagemDe([&] { m.ClassificacaoICMSNota(1000 + n, classif); });
    if (c.esperado) {
      EXPECT_EQ(erro, QString());
      EXPECT_EQ(classif, QString::fromLatin1(c.esperado));
    } else {
      EXPECT_EQ(erro, QString::fromUtf8(kClassifInvalida));
    }
  }
}

// Raw materials linked to a finished-product item of the same note are
// taxed as that product and take its CFOP only with ICMSPANASMPS on; the
// fiscal codes are handed to the linked components alone.
TEST_P(AliquotasTest, MateriasPrimasDoProdutoAcabado) {
  Produto(2);
  Produto(3);
  Nota(70, 10, QStringLiteral("V"));
  Item(70, 1, 1, 1, 10, {{"CODCFO", 5101}, {"CODTRIB", 0}});
  Item(70, 2, 2, 1, 10, {{"CODCFO", 5102}, {"CODTRIB", 0}});
  Item(70, 3, 3, 1, 10, {{"CODCFO", 5102}, {"CODTRIB", 0}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 70}, {"SEQUENCIA", 2}, {"NUNOTAORIG", 70}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 1}, {"STATUSNOTA", "A"}});
  auto item = [this](int seq) {
    auto q = std::make_unique<db::Query>(nullptr, &dm->dba);
    q->SQL = QStringList{QStringLiteral("SELECT * FROM TGFITE WHERE NUNOTA = 70 AND SEQUENCIA = %1").arg(seq)};
    q->Open();
    return q;
  };
  {
    TdmNumeracaoMotor& m = Novo();
    EXPECT_EQ(m.ProdutoCalculoICMS(*item(2)), 2);
    EXPECT_EQ(m.CFOPOrigem(70, 2), 0);
  }
  ParamLogico(QStringLiteral("ICMSPANASMPS"), "S");
  TdmNumeracaoMotor& m = Novo();
  EXPECT_EQ(m.ProdutoCalculoICMS(*item(2)), 1);
  EXPECT_EQ(m.ProdutoCalculoICMS(*item(3)), 3);
  EXPECT_EQ(m.CFOPOrigem(70, 2), 5101);
  EXPECT_EQ(m.CFOPOrigem(70, 3), 0);
  m.AtualizaFiscalMPs(70, 1, 6101, 60);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 70 AND SEQUENCIA = 2")).toInt(), 6101);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODTRIB FROM TGFITE WHERE NUNOTA = 70 AND SEQUENCIA = 2")).toInt(), 60);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 70 AND SEQUENCIA = 1")).toInt(), 5101);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODCFO FROM TGFITE WHERE NUNOTA = 70 AND SEQUENCIA = 3")).toInt(), 5102);
}

// Simples Nacional: only a company in the regime (SIMPLES "S" and regime
// 1), and on purchases only with a partner in the regime too.
TEST_P(AliquotasTest, SimplesNacionalNaOperacao) {
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 3}, {"RAZAOSOCIAL", "EMPRESA 3"}, {"CODEMPMATRIZ", 0},
                                    {"SIMPLES", "S"}, {"CODREGTRIB", 3}});
  struct Caso {
    const char* tipMov;
    const char* simples;
    int codEmp;
    bool esperado;
  } casos[] = {{"V", "N", 2, true},  {"C", "N", 2, false}, {"O", "N", 2, false}, {"C", "S", 2, true},
               {"V", "S", 1, false}, {"V", "N", 3, false}};
  TdmNumeracaoMotor& m = Novo();
  for (const Caso& c : casos)
    EXPECT_EQ(m.SimplesNacionalNaOperacao(QString::fromLatin1(c.tipMov), QString::fromLatin1(c.simples), c.codEmp),
              c.esperado)
        << c.tipMov << " " << c.simples << " " << c.codEmp;
}

// The service's form of the lookup takes the partners of the loaded note
// when it is of the same company and TOP, and answers true only with a row.
TEST_P(AliquotasTest, FormaDoServicoUsaNotaCarregada) {
  Pri("S", "S", 1);
  Icm(35, 41, "S", 0, "S", 0, 12);
  Nota(80, 10, QStringLiteral("V"), {{"CODPARC", 100}});
  TdmNumeracao& servico = Novo();
  DmNumeracao().CarregaNota(80);
  ASSERT_TRUE(servico.BuscaAliquotaICMS(1, 5, Data(2020, 1, 1), QStringLiteral("V"), 1, 10));
  EXPECT_EQ(servico.AliquotaAtual(), 12);
  // Another TOP: no partner, so no destination state and no row.
  EXPECT_FALSE(servico.BuscaAliquotaICMS(1, 5, Data(2020, 1, 1), QStringLiteral("V"), 1, 20));
}

DV_DB_TEST_SUITE(AliquotasTest);

}  // namespace
