// The shared commercial module's lookups and their display texts, its code
// lists, the positioning of the partner, product and service details, and
// the user's cancel right and form-setting row.
#include <gtest/gtest.h>

#include <memory>

#include "pricing/dmEstComercial.h"
#include "pricing/dmTPVTaxas.h"
#include "pricing/paramComerciais.h"
#include "platform/db/Field.h"
#include "platform/db/MemoryTable.h"
#include "platform/db/Query.h"
#include "tests/pricing/ModuloComercialTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace {

// The fixture adds two shorthands to the shared commercial fixture, whose dm supplies the
// connection and whose est holds the datasets under test. Each test writes its own rows with Exec
// and then reads them back through the module's queries.
class CadastroComercial : public ModuloComercialTest {
 protected:
  // Statements go straight to the connection, past the module's datasets. A query that is already
  // open may not show the new rows, so insert before the first Texto call on that query.
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  // The display text of a column on the row where KEY has the value.
  QString Texto(db::Query* q, const char* chave, const QVariant& valor, const char* campo) {
    // The query is opened on the first call and left open for the following ones; nothing here
    // refreshes or closes it.
    if (!q->Active()) q->Open();
    // A missing row returns a marker instead of an empty string, so that a row whose display text
    // is empty, such as SUBTIPOVENDA 9, cannot be mistaken for a row the lookup leaves out.
    if (!q->Locate(QString::fromLatin1(chave), {valor})) return QStringLiteral("<sem linha>");
    return q->FieldByName(QString::fromLatin1(campo)).DisplayText();
  }
};

TEST_P(CadastroComercial, EveryDatasetOpensAndTheLookupsShowTheRowsTheyOffer) {
  // Rows inside and outside each lookup's choice: inactive rows, code 0,
  // CFOPs on either side of 8000, older versions of a negotiation type,
  // products that are no service or no warranty extension.
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, ATIVO) VALUES (1, 'AAA1111', 'S')");
  // Vehicle 2 is the inactive one and must be missing from the list.
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, ATIVO) VALUES (2, 'BBB2222', 'N')");
  // ATIVO is left out of this insert, yet vehicle 3 is expected in the list: a row without an
  // explicit 'N' still counts as one to offer.
  Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA) VALUES (3, 'CCC3333')");
  // 7999 and 8000 sit on the boundary: quelTGFCFO must stop at the first and quelTGFCFPS begin at
  // the second. Code 0 is expected in both lists.
  for (int cfo : {0, 5102, 7999, 8000, 9101})
    dm->dba.ExecSQL(QStringLiteral("INSERT INTO TGFCFO (CODCFO, DESCRCFO) VALUES (%1, 'CFOP')").arg(cfo));
  Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL, ATIVO) VALUES (1, 'LOJA', 'S')");
  Exec("INSERT INTO TGFLOC (CODLOCAL, DESCRLOCAL, ATIVO) VALUES (2, 'ANTIGO', 'N')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, ATIVO) VALUES (0, 'RAIZ', 'S')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, ATIVO) VALUES (10, 'ATIVO', 'S')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, ATIVO) VALUES (11, 'INATIVO', 'N')");
  // Code 0 is left out of the negotiation types, just as group 0 is left out of the groups,
  // although CFOP 0 is offered.
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (0, '2024-01-01 00:00:00', 'NENHUM')");
  // Two rows share code 5 and differ in DHALTER. Only the later one may appear, so the expected
  // list holds "5=ATUAL" once and no "5=ANTIGA".
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (5, '2023-01-01 00:00:00', 'ANTIGA')");
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA) VALUES (5, '2024-01-01 00:00:00', 'ATUAL')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO) VALUES (20, 'INSTALACAO', 'S', 'S')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO) VALUES (21, 'REPARO', 'S', 'N')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, ATIVO) VALUES (22, 'GARANTIA', 'R', 'S')");
  // This row makes product 22 a warranty extension. Its USOPROD is 'R', so it stays out of the
  // services, while products 20 and 21 stay out of the extensions because they have no TGFGAR row.
  Exec("INSERT INTO TGFGAR (CODGAR, CODPLANO) VALUES (22, 1)");
  Exec("INSERT INTO TGFTDP (CODTIPDESC, DESCRICAO, ATIVO) VALUES (1, 'A VISTA', 'S')");
  Exec("INSERT INTO TGFTDP (CODTIPDESC, DESCRICAO, ATIVO) VALUES (2, 'ANTIGO', 'N')");
  Exec("INSERT INTO TGFSTG (CHAVE, CODIGO, DESCRICAO) VALUES (1, '01', 'GENERO')");
  // The two rows differ in CHAVE, and only the one with CHAVE 1 is expected from quelTGFGENERO.
  Exec("INSERT INTO TGFSTG (CHAVE, CODIGO, DESCRICAO) VALUES (2, '02', 'OUTRA TABELA')");
  // dataset | key column | "key=description" of the rows it offers
  const struct {
    db::Query* q;
    const char* chave;
    QStringList linhas;
  } esperados[] = {
      {est->quelTGFVEI, "CODVEICULO", {"1=AAA1111", "3=CCC3333"}},
      {est->quelTGFCFO, "CODCFO", {"0=CFOP", "5102=CFOP", "7999=CFOP"}},
      {est->quelTGFCFPS, "CODCFPS", {"0=CFOP", "8000=CFOP", "9101=CFOP"}},
      {est->quelTGFLOC, "CODLOCAL", {"1=LOJA"}},
      {est->quelTGFGRU, "CODGRUPOPROD", {"10=ATIVO"}},
      {est->quelTGFGRUsint, "CODGRUPOPROD", {"10=ATIVO"}},
      {est->quelTGFTPV, "CODTIPVENDA", {"5=ATUAL"}},
      {est->quelTGFServ, "CODPROD", {"20=INSTALACAO"}},
      {est->quelExtensaoGarantia, "CODPROD", {"22=GARANTIA"}},
      {est->quelTGFTDP, "CODTIPDESC", {"1=A VISTA"}},
      {est->quelTGFGENERO, "CODIGO", {"01=GENERO"}},
  };
  // Each lookup is walked from first to last row and turned into "key=LOONOME" texts, so one list
  // comparison covers missing rows, extra rows, wrong descriptions and wrong order.
  for (const auto& e : esperados) {
    e.q->Open();
    QStringList linhas;
    for (e.q->First(); !e.q->Eof(); e.q->Next())
      linhas << e.q->FieldByName(QString::fromLatin1(e.chave)).AsString().trimmed() + QLatin1Char('=') +
                    e.q->FieldByName(QStringLiteral("LOONOME")).AsString();
    // The dataset's object name goes into the failure text because the loop would otherwise not
    // tell which lookup differed.
    EXPECT_EQ(linhas, e.linhas) << e.q->objectName().toStdString();
    // Closing matters here: these same lookups are opened again in the loop below, which should
    // start from a closed query.
    e.q->Close();
  }

  // The lookups open as the screens open them; the queries other modules
  // use open with their parameters set.
  const QList<db::Query*> conjuntos = {
      est->quelTGFVEI,    est->quelTGFORD,     est->quelTGFVOL,     est->quelTGFOBS,       est->quelTGFIPI,
      est->quelTGFCFO,    est->quelTGFCFPS,    est->quelTGFLOC,     est->quelTGFPRO,       est->quelTGFGRU,
      est->quelTGFGRUsint, est->quelTGFTPV,    est->quelTGFFOR,     est->quedTGFServ,      est->quelTGFServ,
      est->quelTGFTransp, est->quedTGFHCO,     est->quedTGFHTE,     est->quelTSIEVE,       est->quelTGFROT,
      est->quedTGFROTA,   est->quelPlanos,     est->quelExtensaoGarantia, est->quelTGFTCF, est->quelTGFGENERO,
      est->quelTGFLST,    est->quelTGFCAV,     est->quelTGAMTP,     est->quelimo,          est->quelTPQQU1,
      est->quelCanal,     est->quelMotorista,  est->quelTGFTDP,     est->quedCli,          est->quedPro,
      est->quedServ,      est->queDBI,         est->queSomaIte,     est->queSomaITEDesc,   est->queSomaDIN,
      est->queUltVlr,     est->queTGFVOA,      est->queUnidCad,     est->queValTransp,     est->queCountObs,
      est->queTGFIPI,     est->queTGFEMP,      est->quePreco,       est->queReferencia,    est->queNuTab,
      est->quePrecoTab0,  est->queAliq,        est->queTGFVolAlt};
  // This pass checks only that the SQL and its parameters are accepted by the database; the rows
  // returned are not looked at.
  for (db::Query* q : conjuntos) {
    // The fatal form ends the test on a null dataset, since the next line would dereference it.
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < q->Params().Count(); ++i) {
      db::Param& p = q->Params()[i];
      // Parameters that already carry a type keep the type and value they have. Only untyped ones
      // are filled here, by name: text parameters get "N", dates get 1 March 2024 and the rest get
      // 0. A new text or date parameter needs its name added to the lists below, or it is bound as
      // an integer.
      if (p.DataType != db::FieldType::Unknown) continue;
      const QString nome = p.Name.toUpper();
      if (nome == QLatin1String("APENASDESCPERMITIDO") || nome == QLatin1String("COMPROMOCAO") ||
          nome == QLatin1String("COMKIT") || nome == QLatin1String("PORLOCAL") || nome == QLatin1String("PORCONTROLE") ||
          nome == QLatin1String("CONTROLE") || nome == QLatin1String("TIPMOV") || nome == QLatin1String("REFERENCIA") ||
          nome == QLatin1String("CODVOL"))
        p.SetAsString(QStringLiteral("N"));
      else if (nome == QLatin1String("DATA") || nome == QLatin1String("HOJE"))
        p.SetAsDate(os::EncodeDate(2024, 3, 1));
      else
        p.SetAsInteger(0);
    }
    // A failing query is reported and the loop goes on, so one run names each dataset that does
    // not open.
    EXPECT_NO_THROW(q->Open()) << q->objectName().toStdString();
    q->Close();
  }
  // The pointer comparison proves that the child found under est is the very object Instancia()
  // returns, not a second copy.
  EXPECT_EQ(est->findChild<TdmTPVTaxas*>(), &TdmTPVTaxas::Instancia()) << "the rates module is the module's own";
}

// Stored codes are written first and then read through DisplayText, which runs the field's
// formatting. Each group of codes includes one without a text of its own, because the lookups
// treat that case differently: empty for SUBTIPOVENDA, neutral for SINAL, the stored letter for
// VALEST and USOPROD.
TEST_P(CadastroComercial, LookupDisplayTexts) {
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA, ATIVO) "
       "VALUES (1, '2024-01-01 00:00:00', 'VISTA', 1, 'S')");
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA, ATIVO) "
       "VALUES (2, '2024-01-01 00:00:00', 'CARTAO', 7, 'N')");
  Exec("INSERT INTO TGFTPV (CODTIPVENDA, DHALTER, DESCRTIPVENDA, SUBTIPOVENDA, ATIVO) "
       "VALUES (3, '2024-01-01 00:00:00', 'OUTRO', 9, 'S')");
  EXPECT_EQ(Texto(est->quelTGFTPV, "CODTIPVENDA", 1, "SUBTIPOVENDA"), QStringLiteral("A vista"));
  EXPECT_EQ(Texto(est->quelTGFTPV, "CODTIPVENDA", 2, "SUBTIPOVENDA"), QStringLiteral("Cartão de Crédito"));
  // Subtype 9 has no text, and the result is empty rather than the number.
  EXPECT_EQ(Texto(est->quelTGFTPV, "CODTIPVENDA", 3, "SUBTIPOVENDA"), QString());
  // Type 2 is inactive and is still found: this lookup shows the state as a text instead of hiding
  // the row.
  EXPECT_EQ(Texto(est->quelTGFTPV, "CODTIPVENDA", 2, "ATIVO"), QStringLiteral("Não"));

  Exec("INSERT INTO TSIEVE (CODEVENTO, DESCREVENTO, SINAL) VALUES (1, 'R', 1)");
  Exec("INSERT INTO TSIEVE (CODEVENTO, DESCREVENTO, SINAL) VALUES (2, 'D', -1)");
  Exec("INSERT INTO TSIEVE (CODEVENTO, DESCREVENTO, SINAL) VALUES (3, 'N', 5)");
  EXPECT_EQ(Texto(est->quelTSIEVE, "CODEVENTO", 1, "SINAL"), QStringLiteral("1-Receita"));
  EXPECT_EQ(Texto(est->quelTSIEVE, "CODEVENTO", 2, "SINAL"), QStringLiteral("-1-Despesa"));
  // The stored 5 is neither 1 nor -1 and is shown as "0-Neutro", so the number in the text is not
  // the stored one.
  EXPECT_EQ(Texto(est->quelTSIEVE, "CODEVENTO", 3, "SINAL"), QStringLiteral("0-Neutro"));

  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TEXTO) VALUES ('DESCRLOCAL', 0, 'Depósito')"));
  // The parameter row must exist before this reload, and the reload must come before the VALEST
  // texts are read: "Depósito" in the expected text is the value of DESCRLOCAL.
  CarregarParamComerciais(true);
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, ATIVO) VALUES (10, 'A', 'L', 'S')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, ATIVO) VALUES (11, 'B', 'G', 'S')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, ATIVO) VALUES (12, 'C', 'X', 'S')");
  Exec("INSERT INTO TGFGRU (CODGRUPOPROD, DESCRGRUPOPROD, VALEST, ATIVO) VALUES (13, 'D', 'L', 'N')");
  EXPECT_EQ(Texto(est->quelTGFGRU, "CODGRUPOPROD", 10, "VALEST"), QStringLiteral("Pela EMPRESA/Depósito"));
  EXPECT_EQ(Texto(est->quelTGFGRU, "CODGRUPOPROD", 11, "VALEST"), QStringLiteral("Pela soma de TODAS AS EMPRESAS"));
  EXPECT_EQ(Texto(est->quelTGFGRU, "CODGRUPOPROD", 12, "VALEST"), QStringLiteral("X")) << "other letters as stored";
  // Group 13 has the known letter 'L', so its absence can only come from ATIVO = 'N'.
  EXPECT_EQ(Texto(est->quelTGFGRUsint, "CODGRUPOPROD", 13, "VALEST"), QStringLiteral("<sem linha>")) << "inactive";

  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (1, 'A', 'D')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (2, 'B', 'K')");
  EXPECT_EQ(Texto(est->quelTGFPRO, "CODPROD", 1, "USOPROD"), QStringLiteral("Revenda (por Fórmula)"));
  EXPECT_EQ(Texto(est->quelTGFPRO, "CODPROD", 2, "USOPROD"), QStringLiteral("K"));
}

// The two directions are tested apart: display texts come from rows read through quelMotorista,
// while the typed texts are handed directly to the static SetText handler with a field of an
// in-memory table.
TEST_P(CadastroComercial, DriverRatingAndPersonTypeAsTypedAndShown) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, MOTORISTA, TIPPESSOA, SITUACAO, ATIVO) "
       "VALUES (1, 'JOAO', 'S', 'F', 'B', 'S')");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, MOTORISTA, TIPPESSOA, SITUACAO, ATIVO) "
       "VALUES (2, 'TRANSP', 'S', 'J', 'O', 'S')");
  // MOTORISTA = 'N' keeps partner 3 out of the lookup, although the row is active.
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, MOTORISTA, TIPPESSOA, ATIVO) VALUES (3, 'FORA', 'N', 'F', 'S')");
  EXPECT_EQ(Texto(est->quelMotorista, "CODPARC", 1, "TIPPESSOA"), QStringLiteral("Física"));
  EXPECT_EQ(Texto(est->quelMotorista, "CODPARC", 2, "TIPPESSOA"), QStringLiteral("Jurídica"));
  EXPECT_EQ(Texto(est->quelMotorista, "CODPARC", 2, "SITUACAO"), QStringLiteral("Ótimo"));
  EXPECT_EQ(Texto(est->quelMotorista, "CODPARC", 3, "CODPARC"), QStringLiteral("<sem linha>"));

  db::MemoryTable t;
  t.FieldDefs = {{QStringLiteral("SITUACAO"), db::FieldType::String, 1}};
  t.Open();
  // The handler writes into the field, so the table needs a current record before it is called.
  t.Append();
  db::Field& f = t.FieldByName(QStringLiteral("SITUACAO"));
  const struct {
    const char* texto;
    const char* letra;
  } casos[] = {{"Péssimo", "P"}, {"Regular", "R"}, {"Bom", "B"}, {"Ótimo", "O"}, {"Excelente", "E"}, {"ruim", "E"}};
  // The cases share one field and depend on their order. "ruim" comes last and expects "E", which
  // is what "Excelente" stored just before; moved elsewhere, it would need the letter of its new
  // predecessor.
  for (const auto& c : casos) {
    TDmEstComercial::quelMotoristaSITUACAOSetText(f, QString::fromUtf8(c.texto));
    EXPECT_EQ(f.AsString(), QString::fromLatin1(c.letra)) << c.texto << ": an unknown text leaves the field";
  }
}

// Each known letter must give its numbering key, and an unknown one must raise an error quoting
// the letter. The two description functions below behave differently: they return an unknown
// letter unchanged.
TEST_P(CadastroComercial, NumberingKeyOfEachBaseLetter) {
  const struct {
    const char* letra;
    const char* chave;
  } casos[] = {{"P", "PEDVEN"}, {"V", "VENDA"},  {"T", "TOP"},    {"Q", "REQUIS"}, {"D", "DEVVEN"}, {"L", "LOTEPRODUC"},
               {"O", "PEDCOM"}, {"C", "COMPRA"}, {"E", "DEVCOM"}, {"S", "SEMNUM"}, {"I", "IMP-"},   {"A", "DAV"}};
  for (const auto& c : casos) EXPECT_EQ(ChaveNumeracao(QString::fromLatin1(c.letra)), QString::fromLatin1(c.chave));
  // The complete message is compared, line break included, so a change in its wording has to be
  // made here too.
  EXPECT_EQ(dvtest::MensagemDe([] { ChaveNumeracao(QStringLiteral("X")); }),
            QStringLiteral("Base de numeração: \"X\" não prevista na aplicação.\r\n"
                           "Corrija a coluna BASENUMERACAO da tabela TGFTOP (tipos de operação) e importe-a de novo."));
  EXPECT_EQ(DescrUsoProd(QStringLiteral("V")), QStringLiteral("Venda (Fabricação Própria)"));
  EXPECT_EQ(DescrUsoProd(QStringLiteral("Z")), QStringLiteral("Z"));
  EXPECT_EQ(DescrAtualEstTerc(QStringLiteral("R")), QStringLiteral("Subtrair do estoque próprio em poder de terceiros"));
  EXPECT_EQ(DescrAtualEstTerc(QStringLiteral("Z")), QStringLiteral("Z"));
}

// The steps build on each other: each call starts from the row the previous one left in quedCli,
// so their order cannot be changed freely.
TEST_P(CadastroComercial, DetailPositionedOnTheCodeBoundAndReusedForTheSameCode) {
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, TIPPESSOA) VALUES (1, 'UM', 'F')");
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, TIPPESSOA) VALUES (2, 'DOIS', 'J')");
  est->AbreParceiro(QStringLiteral("   "));
  EXPECT_FALSE(est->quedCli->Active()) << "a blank code does nothing";
  // The surrounding blanks must not prevent the match: " 1 " opens partner 1.
  est->AbreParceiro(QStringLiteral(" 1 "));
  ASSERT_TRUE(est->quedCli->Active());
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("UM"));
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("TIPPESSOA")).DisplayText(), QStringLiteral("Física"));
  // The last SQL line is the one that picks the partner, and it has to contain the parameter name
  // and not the value 1.
  EXPECT_EQ(est->quedCli->SQL.last(), QStringLiteral("AND CODPARC = :CODPARC")) << "no code in the SQL text";
  // An empty code leaves the dataset as it was, still open on partner 1.
  est->AbreParceiro(QString());
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("UM"));

  // The name is changed behind the open dataset. Whether the next read gives "UM" or "UM NOVO"
  // then tells if the query was run again.
  Exec("UPDATE TGFPAR SET NOMEPARC = 'UM NOVO' WHERE CODPARC = 1");
  est->AbreParceiro(QStringLiteral("1"));
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("UM"))
      << "already on that code: not reopened";
  est->AbreParceiro(QStringLiteral("2"));
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("DOIS"));
  // Going to partner 2 and back forces a new read of partner 1, so the name changed above finally
  // appears.
  est->AbreParceiro(QStringLiteral("1"));
  EXPECT_EQ(est->quedCli->FieldByName(QStringLiteral("NOMEPARC")).AsString(), QStringLiteral("UM NOVO"));

  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD) VALUES (5, 'PECA', 'R')");
  Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD, USOPROD, TIPCONTEST) VALUES (6, 'MAO DE OBRA', 'S', 'N')");
  est->AbreProduto(QStringLiteral("5"));
  EXPECT_EQ(est->quedPro->FieldByName(QStringLiteral("DESCRPROD")).AsString(), QStringLiteral("PECA"));
  // Product 5 exists but has USOPROD 'R'. The service dataset still opens and is merely empty, so
  // callers must check for a row before reading fields.
  est->AbreServico(QStringLiteral("5"));
  EXPECT_TRUE(est->quedServ->IsEmpty()) << "not a service";
  est->AbreServico(QStringLiteral("6"));
  EXPECT_EQ(est->quedServ->FieldByName(QStringLiteral("DESCRPROD")).AsString(), QStringLiteral("MAO DE OBRA"));
  EXPECT_EQ(est->quedServ->FieldByName(QStringLiteral("TIPCONTEST")).DisplayText(),
            QStringLiteral("Sem controle adicional"));
}

TEST_P(CadastroComercial, CancelRightAndTheUserFormSettingRow) {
  // Apart from their names the two users differ only in CONTACESSO: with 'ABC' cancelling is
  // refused, with 'AB' it is allowed.
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO) VALUES (7, 'ANA', 'X', 'ABC')");
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO, CONTACESSO) VALUES (8, 'RUI', 'X', 'AB')");
  dm->CodUsuLogado = 7;
  EXPECT_FALSE(est->PodeCancelar());
  // The answer follows CodUsuLogado at the time of the call; est is not rebuilt between the two
  // users. User 8 also stays logged in for the form setting below.
  dm->CodUsuLogado = 8;
  EXPECT_TRUE(est->PodeCancelar());

  est->queDBI->Open();
  // CODUSU is not filled in here. The row is expected to carry 8, the logged user, so the dataset
  // supplies it itself.
  est->queDBI->Append();
  est->queDBI->FieldByName(QStringLiteral("FORM")).SetAsString(QStringLiteral("FRMNOTA"));
  est->queDBI->FieldByName(QStringLiteral("CONF")).SetAsString(QStringLiteral("COLUNAS=3"));
  est->queDBI->Post();
  // A separate query reads the table itself, so a row that existed only in the buffer of queDBI
  // would not be found.
  db::Query q(nullptr, &dm->dba);
  q.SQL = QStringList{QStringLiteral("SELECT CODUSU, CONF FROM TSICONF WHERE FORM = 'FRMNOTA'")};
  q.Open();
  ASSERT_FALSE(q.Eof()) << "written at once";
  EXPECT_EQ(q.Fields(0).AsInteger(), 8);
  EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("COLUNAS=3"));
  // Post alone must have written the row, with no cached change left for a later apply.
  EXPECT_FALSE(est->queDBI->UpdatesPending());
}

// TEST_P cases run only when the suite is instantiated, which is left to this macro.
DV_DB_TEST_SUITE(CadastroComercial);

}  // namespace
