// Restrictions of the operation types: the message of each kind, exceptions
// against restrictions, the checks without negotiation types, the item
// checks, and TOP 0.
#include <gtest/gtest.h>

#include "base/security/dmRestTOP.h"
#include "platform/Exception.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// Checks which headers and items an operation type accepts. Each case writes rules to TGFREP with
// Regra, then runs DmRestTOP through Cab, SemTPV or Item, which turn a refusal into its message
// and a pass into an empty text. A rule marked S admits just the listed codes, one marked N shuts
// the listed codes out. Header and item checks read rules of different kinds, and item lookups can
// be reused while header checks see new rules at once.
class RestricoesTOPTest : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // Some rows are shaped for a check: company 3 has spaces around its name, which the message
    // must trim; negotiation type 4 exists in two versions, which must still give one description;
    // partner 8 has profile 0, for which no description is inserted here.
    for (const char* sql : {
             "INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL) VALUES (2, 'EMPRESA DOIS')",
             "INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL) VALUES (3, '  EMPRESA TRES  ')",
             "INSERT INTO TGFTPP (CODTIPPARC, DESCRTIPPARC) VALUES (9, 'ATACADO')",
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODTIPPARC) VALUES (7, 'SETE', 'PARCEIRO SETE', 9)",
             "INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CODTIPPARC) VALUES (8, 'OITO', 'PARCEIRO OITO', 0)",
             "INSERT INTO TGFVEN (CODVEND, APELIDO) VALUES (2, 'ZE')",
             "INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (4, '2026-01-01 00:00:00', 'A PRAZO')",
             "INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (4, '2026-02-01 00:00:00', 'A PRAZO')",
             "INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (3, 'CARLA', 'x')",
             "INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD) VALUES (20, 'BEBIDAS')",
             "INSERT INTO TGFPRO (CODPROD, DESCRPROD, CODGRUPOPROD) VALUES (100, 'CERVEJA', 20)",
             "INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL) VALUES (2, 'DEPOSITO')",
         })
      Db().ExecSQL(QString::fromUtf8(sql));
  }
  // The kind is a letter: E company, A partner, V seller, T negotiation type, L partner profile, U
  // user, S series, G product group, B location, P product. A series rule carries its value in
  // serie and leaves the code 0; the others use the code. S thus has two meanings, depending on
  // the argument.
  void Regra(int top, const char* restricao, const char* tipo, int codigo, const char* serie = "") {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFREP (CODTIPOPER, RESTRICAO, TIPREST, CODCOLREST, SERIE) "
                                "VALUES (:T, :R, :K, :C, :S)"),
                 {{"T", {top, db::FieldType::Integer}},
                  {"R", {QLatin1String(restricao), db::FieldType::String}},
                  {"K", {QLatin1String(tipo), db::FieldType::String}},
                  {"C", {codigo, db::FieldType::Integer}},
                  {"S", {QLatin1String(serie), db::FieldType::String}}});
  }
  // A header with allowed values everywhere but what the case changes.
  struct Cabecalho {
    int top = 10;
    // Partner 8 is the neutral one: 7 is named in a rule and carries profile 9, so it is chosen
    // where a case needs either.
    qint64 parc = 8;
    int tipVenda = 1;
    int emp = 1;
    int vend = 1;
    int usu = 1;
    QString serie = QStringLiteral("1");
  };
  static QString Cab(const Cabecalho& c) {
    return dvtest::MensagemDe(
        [&] { DmRestTOP().ValidaRestricoesTOP(c.top, c.parc, c.tipVenda, c.emp, c.vend, c.usu, c.serie); });
  }
  // The negotiation type of the header is not passed on, so changing it has no effect here.
  static QString SemTPV(const Cabecalho& c) {
    return dvtest::MensagemDe(
        [&] { DmRestTOP().ValidaRestricoesTOPSemTPV(c.top, c.parc, c.emp, c.vend, c.usu, c.serie); });
  }
  static QString Item(int top, qint64 prod, qint64 grupo, qint64 local) {
    return dvtest::MensagemDe([&] { DmRestTOP().ValidaRestricoesTOPItem(top, prod, grupo, local); });
  }
};
DV_DB_TEST_SUITE(RestricoesTOPTest);

TEST_P(RestricoesTOPTest, HeaderMessagesPerKind) {
  Regra(10, "S", "E", 1);
  // Two S rows of one kind add up to a list: companies 1 and 2 are accepted, and 3 is refused.
  Regra(10, "S", "E", 2);
  Regra(11, "N", "A", 7);
  Regra(12, "S", "V", 1);
  Regra(13, "N", "T", 4);
  Regra(14, "N", "L", 9);
  Regra(15, "S", "U", 1);
  Regra(15, "S", "U", 2);
  Regra(16, "N", "S", 0, "2");
  Regra(17, "S", "L", 9);
  Regra(18, "S", "S", 0, "1");
  struct Caso {
    const char* nome;
    Cabecalho cab;
    const char* mensagem;
  };
  // Starts each case from the default header and applies its change, so a refusal can be traced to
  // the fields named in that row.
  auto cab = [](auto muda) {
    Cabecalho c;
    muda(c);
    return c;
  };
  // The profile is not part of the header but is looked up from the partner: 7 gives 9 and passes
  // TOP 17, while 8 gives 0 and is refused with an empty description, "0-". The user message is
  // the one that leaves out the TOP number.
  const Caso casos[] = {
      {"empresa restrita", cab([](Cabecalho& c) { c.emp = 3; }),
       "Empresa \"3-EMPRESA TRES\" não pode ser usada com a TOP 10."},
      {"empresa listada", cab([](Cabecalho& c) { c.emp = 2; }), ""},
      {"parceiro exceção", cab([](Cabecalho& c) { c.top = 11; c.parc = 7; }),
       "Parceiro \"7-PARCEIRO SETE\" não pode ser usado com a TOP 11."},
      {"outro parceiro", cab([](Cabecalho& c) { c.top = 11; }), ""},
      {"vendedor", cab([](Cabecalho& c) { c.top = 12; c.vend = 2; }),
       "Vendedor/Comprador \"2-ZE\" não pode ser usado com a TOP 12."},
      {"tipo de negociação", cab([](Cabecalho& c) { c.top = 13; c.tipVenda = 4; }),
       "Tipo de Negociação \"4-A PRAZO\" não pode ser usado com a TOP 13."},
      {"perfil do parceiro", cab([](Cabecalho& c) { c.top = 14; c.parc = 7; }),
       "Perfil \"9-ATACADO\" não pode ser usado com a TOP 14."},
      {"perfil restrito, parceiro sem ele", cab([](Cabecalho& c) { c.top = 17; c.parc = 8; }),
       "Perfil \"0-\" não pode ser usado com a TOP 17."},
      {"perfil restrito, parceiro com ele", cab([](Cabecalho& c) { c.top = 17; c.parc = 7; }), ""},
      {"usuário", cab([](Cabecalho& c) { c.top = 15; c.usu = 3; }), "Usuário \"3-CARLA\" não pode usar esta TOP."},
      {"série exceção", cab([](Cabecalho& c) { c.top = 16; c.serie = QStringLiteral("2"); }),
       "Série \"2\" não pode ser usada com a TOP 16."},
      {"outra série", cab([](Cabecalho& c) { c.top = 16; }), ""},
      {"série restrita", cab([](Cabecalho& c) { c.top = 18; c.serie = QStringLiteral("3"); }),
       "Série \"3\" não pode ser usada com a TOP 18."},
      {"TOP sem regras", cab([](Cabecalho& c) { c.top = 99; c.emp = 3; c.usu = 3; }), ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(Cab(c.cab), QString::fromUtf8(c.mensagem)) << c.nome;
}

TEST_P(RestricoesTOPTest, WithoutNegotiationTypesAndBackAfterAFailure) {
  Regra(13, "N", "T", 4);
  Regra(13, "S", "E", 1);
  Cabecalho c;
  c.top = 13;
  c.tipVenda = 4;
  // The full check would refuse this header, since type 4 is shut out of TOP 13; company 1 is the
  // listed one, so nothing else stands in the way.
  EXPECT_EQ(SemTPV(c), QString());
  // A failed check without negotiation types switches them back on.
  c.emp = 3;
  EXPECT_EQ(SemTPV(c), QStringLiteral("Empresa \"3-EMPRESA TRES\" não pode ser usada com a TOP 13."));
  // The refusal leaves the check by an exception, and the switch must be restored on that path as
  // well; otherwise the next full check would skip negotiation types.
  EXPECT_EQ(DmRestTOP().VALIDATPV, QStringLiteral("S"));
  c.emp = 1;
  EXPECT_EQ(Cab(c), QStringLiteral("Tipo de Negociação \"4-A PRAZO\" não pode ser usado com a TOP 13."));
  // A negotiation-type restriction is left out too.
  Regra(19, "S", "T", 5);
  c.top = 19;
  EXPECT_EQ(SemTPV(c), QString());
  EXPECT_EQ(Cab(c), QStringLiteral("Tipo de Negociação \"4-A PRAZO\" não pode ser usado com a TOP 19."));
}

TEST_P(RestricoesTOPTest, RuleAddedMeanwhileAppliesToTheNextHeader) {
  Cabecalho c;
  c.top = 20;
  c.usu = 3;
  // Passing once before the rule exists matters: had the check kept the empty rule set of TOP 20,
  // the same header would wrongly pass again below.
  EXPECT_EQ(Cab(c), QString());
  Regra(20, "N", "U", 3);
  EXPECT_EQ(Cab(c), QStringLiteral("Usuário \"3-CARLA\" não pode usar esta TOP."));
  Regra(21, "S", "E", 2);
  c.top = 21;
  c.usu = 1;
  // Company 1 is refused for being absent from the list, as the single S row names company 2.
  EXPECT_EQ(Cab(c), QStringLiteral("Empresa \"1-EMPRESA 1\" não pode ser usada com a TOP 21."));
}

TEST_P(RestricoesTOPTest, ItemChecks) {
  Regra(30, "N", "G", 20);
  Regra(31, "S", "B", 1);
  Regra(32, "N", "P", 100);
  Regra(33, "S", "P", 100);
  Regra(33, "S", "G", 21);
  EXPECT_EQ(Item(30, 100, 20, 1), QStringLiteral("Grupo de Produto \"20-BEBIDAS\" não pode ser usado com a TOP 30."));
  // Product 100 is stored under group 20, yet passing 21 is accepted: the check goes by the group
  // it is given, not by the product's own.
  EXPECT_EQ(Item(30, 100, 21, 1), QString());
  EXPECT_EQ(Item(31, 100, 20, 2), QStringLiteral("Local \"2-DEPOSITO\" não pode ser usado com a TOP 31."));
  EXPECT_EQ(Item(31, 100, 20, 1), QString());
  EXPECT_EQ(Item(32, 100, 20, 1), QStringLiteral("Produto \"100-CERVEJA\" não pode ser usado com a TOP 32."));
  EXPECT_EQ(Item(32, 101, 20, 1), QString());
  // Restricted to product 100 and group 21: both must be listed.
  EXPECT_EQ(Item(33, 100, 20, 1), QStringLiteral("Grupo de Produto \"20-BEBIDAS\" não pode ser usado com a TOP 33."));
  // Product 100 and group 21 are both listed, so the pair passes; the line before failed on the
  // group alone.
  EXPECT_EQ(Item(33, 100, 21, 1), QString());
  // Header rules of a TOP do not touch its items, nor item rules its header.
  Regra(34, "S", "E", 2);
  EXPECT_EQ(Item(34, 100, 20, 1), QString());
  Cabecalho c;
  c.top = 32;
  // TOP 32 has just a product rule, which the header check must ignore.
  EXPECT_EQ(Cab(c), QString());
}

TEST_P(RestricoesTOPTest, TopZeroAndRepeatedItemsRunNoQuery) {
  Regra(40, "N", "P", 100);
  // This first call reads the rules while the table still exists, so the repeat below has a result
  // to reuse.
  EXPECT_EQ(Item(40, 101, 20, 1), QString());
  // Without the rules table, only checks that read nothing can pass.
  Db().ExecSQL(QStringLiteral("DROP TABLE TGFREP"));
  EXPECT_EQ(Item(40, 101, 20, 1), QString());  // the lookup of the same TOP and product is reused
  Cabecalho c;
  c.top = 0;
  // Company 3 and the location below would be open to refusal under a real TOP; with TOP 0 the
  // checks return before reading any rule.
  c.emp = 3;
  EXPECT_EQ(Cab(c), QString());
  EXPECT_EQ(SemTPV(c), QString());
  EXPECT_EQ(Item(0, 100, 20, 2), QString());
  c.top = 40;
  // Proves the table is really gone: a header check of a nonzero TOP does query it and fails. It
  // is called directly because the exception is what counts here, not its text.
  EXPECT_THROW(DmRestTOP().ValidaRestricoesTOP(c.top, c.parc, c.tipVenda, c.emp, c.vend, c.usu, c.serie), Exception);
}

}  // namespace
