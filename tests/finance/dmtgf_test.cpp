// The finance data module as a service: the plain module answers as an
// absent service; the finance module's lists, settings query and questions
// run on both engines; the record panel keeps its layout per user and the
// obligatory marks under user 0 through the settings query.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "base/forms/DBInsp.h"
#include "base/servicos/IDmTGF.h"
#include "finance/dmTGF.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// The finance module is reached through dmTGF(), and what it answers depends on the factory
// registered before the call. With a null factory the tests meet the plain module; RegistraDmTGF
// puts the finance one on top of the central module that DmTSITest builds. Most tests write rows
// with plain SQL and then compare what the module's lists and questions return. The settings tests
// go the other way: they write through queDBI, directly or through an inspector, and check the
// stored row with a separate SELECT.
TEST(DmTGFAusente, ListasVaziasSemConfiguracaoERespostasFalsas) {
  RegistraFabricaDmTGF(nullptr);
  TdmTGF& m = dmTGF();
  EXPECT_EQ(&m, &dmTGF());  // one shared instance
  // Each list is open and has its LOONOME column even without the finance module, so a caller can
  // look up a description and simply find no row.
  for (db::DataSet* lista : {&m.quelTGFNatA(), &m.quelTCSPRJ(), &m.quelTGFVen(), &m.quelTGFTipP(), &m.quelTGFEmp(),
                             &m.quelTGFTit(), &m.quelTGFCri(), &m.quelTGFTop(), &m.quelTGFPar(), &m.quelPesqParc()}) {
    EXPECT_TRUE(lista->Active());
    EXPECT_TRUE(lista->IsEmpty());
    EXPECT_NE(lista->FindField(QStringLiteral("LOONOME")), nullptr);
  }
  EXPECT_NE(m.quelTGFNatA().FindField(QStringLiteral("CODNAT")), nullptr);
  // Unlike the lists, the settings query is handed out as a pointer and is null here, so a caller
  // has to test it before use.
  EXPECT_EQ(m.queDBI(), nullptr);
  EXPECT_FALSE(m.UsaRazaoSocial());
  EXPECT_FALSE(m.EventoLimiteConfigurado(32));
  EXPECT_FALSE(m.TemDescontoFinanceiroParceiro(1));
  LiberaDmTGF();
}

class DmTGFTest : public DmTSITest {
 protected:
  // The central module must exist first, because the finance module becomes its child.
  void SetUp() override {
    DmTSITest::SetUp();
    RegistraDmTGF();
  }
  // Reverse order of SetUp: the factory goes before the central module is torn down.
  void TearDown() override {
    RegistraFabricaDmTGF(nullptr);
    DmTSITest::TearDown();
  }
  // Reads the stored text by direct SELECT instead of through queDBI, so a check sees what reached
  // the table and not what the query holds in memory.
  QString Conf(int codUsu, const QString& form) {
    return Db()
        .SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = :U AND FORM = :F"),
                     {{QStringLiteral("U"), {codUsu, db::FieldType::Integer}},
                      {QStringLiteral("F"), {form, db::FieldType::String}}})
        .toString();
  }
  // Counts the rows of all users and forms, so a row written under an unexpected key shows up too.
  int Linhas() { return Db().SelectValue(QStringLiteral("SELECT COUNT(*) FROM TSICONF")).toInt(); }
};

TEST_P(DmTGFTest, ModuloDoFinanceiroEhOCompartilhadoEMorreComOCentral) {
  TdmTGF& m = dmTGF();
  EXPECT_NE(dynamic_cast<TdmTGFFinanceiro*>(&m), nullptr);
  EXPECT_EQ(m.parent(), dm.get());
  // QPointer turns null when its QObject is destroyed. After dm.reset() the reference m dangles,
  // so only vigia may be looked at.
  QPointer<TdmTGF> vigia(&m);
  dm.reset();
  EXPECT_TRUE(vigia.isNull());
}

TEST_P(DmTGFTest, ListasDeDescricoes) {
  db::DataSet& emp = dmTGF().quelTGFEmp();
  ASSERT_FALSE(emp.IsEmpty());
  EXPECT_EQ(emp.FieldByName(QStringLiteral("CODEMP")).AsInteger(), 1);
  EXPECT_EQ(emp.FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("EMPRESA 1"));
  // Inserted as 20 then 10, yet the list must start at COMPRAS, so it does not follow insertion
  // order. Ordering by name or by code would both pass here.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFNAT (CODNAT, DESCRNAT) VALUES (20, 'VENDAS'), (10, 'COMPRAS')"));
  db::DataSet& nat = dmTGF().quelTGFNatA();
  ASSERT_EQ(nat.RecordCount(), 2);
  EXPECT_EQ(nat.FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("COMPRAS"));
  EXPECT_EQ(nat.FieldByName(QStringLiteral("CODNAT")).AsInteger(), 10);
}

// Title types, criteria, the latest version of each operation type, and
// partners by name or by corporate name as the setting asks.
TEST_P(DmTGFTest, ListasDeTitulosCriteriosOperacoesEParceiros) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFTIT (CODTIPTIT, DESCRTIPTIT) VALUES (3, 'BOLETO')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFCRI (CODCRITERIO, DESCRICAO) VALUES (7, 'METADE')"));
  // Two versions of operation 9 that differ in DHALTER. The list must give one row, named VENDA as
  // in the 2021 version.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFTOP (CODTIPOPER, DHALTER, TIPMOV, DESCROPER) VALUES"
                              " (9, '2020-01-01 00:00:00', 'V', 'VENDA ANTIGA'), (9, '2021-01-01 00:00:00', 'V', 'VENDA')"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL, CGC_CPF) VALUES"
                              " (5, 'ZECA', 'ALFA LTDA', '11222333000181')"));
  // Holds a reference to the module's own list, so a case is valid only while that module lives.
  struct Caso {
    db::DataSet& lista;
    const char* codigo;
    qint64 valor;
    const char* nome;
  };
  TdmTGF& m = dmTGF();
  for (const Caso& c : {Caso{m.quelTGFTit(), "CODTIPTIT", 3, "BOLETO"}, Caso{m.quelTGFCri(), "CODCRITERIO", 7, "METADE"},
                        Caso{m.quelTGFTop(), "CODTIPOPER", 9, "VENDA"}}) {
    SCOPED_TRACE(c.codigo);
    ASSERT_EQ(c.lista.RecordCount(), 1);
    EXPECT_EQ(c.lista.FieldByName(QLatin1String(c.codigo)).AsInteger(), c.valor);
    EXPECT_EQ(c.lista.FieldByName(QStringLiteral("LOONOME")).AsString(), QLatin1String(c.nome));
  }
  // Looks the partner up by code instead of counting rows, so other partners in the base data do
  // not matter.
  ASSERT_TRUE(m.quelTGFPar().Locate({QStringLiteral("CODPARC")}, {5}));
  EXPECT_EQ(m.quelTGFPar().FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("ZECA"));
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'NOMERAZAOPARC' AND CODUSU = 0"));
  RegistraDmTGF();  // a fresh module reads the setting again
  // Asks dmTGF() again instead of using m, which was bound before the new registration.
  db::DataSet& pesq = dmTGF().quelPesqParc();
  ASSERT_TRUE(pesq.Locate({QStringLiteral("CODPARC")}, {5}));
  EXPECT_EQ(pesq.FieldByName(QStringLiteral("LOONOME")).AsString(), QStringLiteral("ALFA LTDA"));
  EXPECT_EQ(pesq.FieldByName(QStringLiteral("CGC_CPF")).AsString(), QStringLiteral("11222333000181"));
}

TEST_P(DmTGFTest, PerguntasDoFinanceiro) {
  EXPECT_FALSE(dmTGF().UsaRazaoSocial());
  Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 1 WHERE CHAVE = 'NOMERAZAOPARC' AND CODUSU = 0"));
  // The same question now answers true without registering the module again, so the answer follows
  // the table and is not kept from the first call.
  EXPECT_TRUE(dmTGF().UsaRazaoSocial());

  // The question takes only the event, and one row belonging to user 4 is enough for event 29 to
  // count as configured.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSILIM (CODUSU, CODGRU, EVENTO, LIMITE) VALUES (4, 0, 29, 100)"));
  EXPECT_TRUE(dmTGF().EventoLimiteConfigurado(29));
  EXPECT_FALSE(dmTGF().EventoLimiteConfigurado(32));

  // The discount period of partner 7 includes both of its end dates, as titles 1 and 2 below
  // check.
  Db().ExecSQL(QStringLiteral("INSERT INTO TGFDFP (CODPARC, DTINICIO, DTFIM) VALUES (7, '2024-01-01', '2024-01-31')"));
  struct Titulo {
    int nuFin, recDesp, codParc;
    const char* dtNeg;
    bool desconto;
  };
  const Titulo titulos[] = {
      {1, 1, 7, "2024-01-01", true},    // first day of the period
      {2, 1, 7, "2024-01-31", true},    // last day
      {3, 1, 7, "2024-02-01", false},   // after it
      {4, -1, 7, "2024-01-15", false},  // a payable
      {5, 1, 8, "2024-01-15", false},   // another partner
  };
  // DTNEG and DTVENC both receive :D, so these cases do not show which of the two dates decides.
  for (const Titulo& t : titulos) {
    Db().ExecSQL(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, RECDESP, CODPARC, DTNEG, DTVENC, DHMOV, VLRDESDOB)"
                                " VALUES (:N, 1, :R, :P, :D, :D, :H, 10)"),
                 {{QStringLiteral("N"), {t.nuFin, db::FieldType::Integer}},
                  {QStringLiteral("R"), {t.recDesp, db::FieldType::Integer}},
                  {QStringLiteral("P"), {t.codParc, db::FieldType::Integer}},
                  {QStringLiteral("D"), {QDate::fromString(QLatin1String(t.dtNeg), Qt::ISODate), db::FieldType::Date}},
                  {QStringLiteral("H"), {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), db::FieldType::DateTime}}});
  }
  for (const Titulo& t : titulos) EXPECT_EQ(dmTGF().TemDescontoFinanceiroParceiro(t.nuFin), t.desconto) << t.nuFin;
  // A title that does not exist answers false instead of failing.
  EXPECT_FALSE(dmTGF().TemDescontoFinanceiroParceiro(99));
}

TEST_P(DmTGFTest, ConsultaDeConfiguracaoEhDoUsuarioLogadoEGravaNaHora) {
  dm->CodUsuLogado = 7;
  db::Query& q = *dmTGF().queDBI();
  q.ParamByName(QStringLiteral("FORM")).SetAsString(QStringLiteral("AD_TGFFIN"));
  q.ParamByName(QStringLiteral("CODUSU")).SetAsInteger(0);  // the open sets the logged user
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Append();
  // The new row takes the logged user 7, not the 0 given as parameter above.
  EXPECT_EQ(q.FieldByName(QStringLiteral("CODUSU")).AsInteger(), 7);
  q.FieldByName(QStringLiteral("FORM")).SetAsString(QStringLiteral("AD_TGFFIN"));
  q.FieldByName(QStringLiteral("CONF")).SetAsString(QStringLiteral("x"));
  q.Post();
  auto outra = Outra();  // another session sees it at once
  EXPECT_EQ(outra->SelectValue(QStringLiteral("SELECT CONF FROM TSICONF WHERE CODUSU = 7 AND FORM = 'AD_TGFFIN'"))
                .toString(),
            QStringLiteral("x"));
  // The user is applied when the query opens, so it has to be closed and opened again to follow
  // the change to user 8. FORM keeps its value, and the row of user 7 must not appear.
  q.Close();
  dm->CodUsuLogado = 8;
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
}

TEST_P(DmTGFTest, InspetorGuardaLayoutPorUsuarioEObrigatoriosNoUsuarioZero) {
  db::MemoryTable t;
  t.AddField(QStringLiteral("AD_OBS"), db::FieldType::String, 40);
  t.AddField(QStringLiteral("AD_QTD"), db::FieldType::Integer);
  t.AddField(QStringLiteral("AD_DATA"), db::FieldType::Date);
  t.Open();
  // Builds an inspector as a screen would. The query, key and field names are set before
  // SetSaveSettings(true), and the inspector returned already carries the stored layout. Changes
  // are checked only after each block ends and the inspector is destroyed.
  auto inspetor = [&] {
    auto insp = std::make_unique<TDBInspector>();
    insp->SetDataSource(&t);
    for (auto [campo, tipo] : {std::pair{"AD_OBS", ctEdit}, std::pair{"AD_QTD", ctSpin}, std::pair{"AD_DATA", ctDate}}) {
      TDBLine& l = insp->Lines().Add();
      l.SetFieldName(QLatin1String(campo));
      l.SetControlType(tipo);
    }
    insp->SetDataSetToSave(dmTGF().queDBI());
    insp->KeyFieldToSave = QStringLiteral("FORM");
    insp->FieldToSave = QStringLiteral("CONF");
    insp->KeyToSave = QStringLiteral("AD_TGFFIN");
    insp->SetSaveSettings(true);
    return insp;
  };
  auto linha = [](TDBInspector& i, const char* c) -> TDBLine& { return *i.Lines().LinhaPorCampo(QLatin1String(c)); };

  // User 5 may set the shared marks (the screen's properties right).
  dm->CodUsuLogado = 5;
  {
    auto insp = inspetor();
    EXPECT_FALSE(insp->PodeGravarObrigatorios());
    insp->SetPodeGravarObrigatorios(true);
    // Moving AD_DATA to position 0 pushes the others down: AD_OBS becomes 1 and AD_QTD 2.
    linha(*insp, "AD_DATA").SetControlOrder(0);
    linha(*insp, "AD_QTD").SetFixo(true);
    linha(*insp, "AD_QTD").SetValorDefault(QStringLiteral("3"));
    linha(*insp, "AD_OBS").Obrigatorio = true;
  }
  // Each line holds position, fixed mark, default value, field and visible mark. AD_QTD, fixed
  // with default 3 and in third place, gives 002;S;3;AD_QTD;S.
  EXPECT_EQ(Conf(5, QStringLiteral("AD_TGFFIN")),
            QStringLiteral("000;N;;AD_DATA;S\r\n001;N;;AD_OBS;S\r\n002;S;3;AD_QTD;S\r\n"));
  // The obligatory marks go in a second row, whose form name is the key plus Obriga. Its lines
  // follow the order of user 5's layout.
  EXPECT_EQ(Conf(0, QStringLiteral("AD_TGFFINObriga")),
            QStringLiteral("000;AD_DATA;N;\r\n001;AD_OBS;S;\r\n002;AD_QTD;N;\r\n"));
  EXPECT_EQ(Linhas(), 2);

  // User 6 has his own layout but the shared marks; he may not change them.
  dm->CodUsuLogado = 6;
  {
    auto insp = inspetor();
    // With no layout of his own, user 6 gets the order in which the lines were added, not that of
    // user 5.
    EXPECT_EQ(linha(*insp, "AD_OBS").ControlOrder(), 0);
    EXPECT_FALSE(linha(*insp, "AD_QTD").Fixo());
    EXPECT_TRUE(linha(*insp, "AD_OBS").Obrigatorio);
    // Changed without PodeGravarObrigatorios, so the shared row must still show S for AD_OBS
    // afterwards.
    linha(*insp, "AD_OBS").Obrigatorio = false;
    linha(*insp, "AD_DATA").Visible = false;
  }
  // Hiding AD_DATA changes only the last mark of its line to N; it keeps position 2.
  EXPECT_EQ(Conf(6, QStringLiteral("AD_TGFFIN")),
            QStringLiteral("000;N;;AD_OBS;S\r\n001;N;;AD_QTD;S\r\n002;N;;AD_DATA;N\r\n"));
  EXPECT_EQ(Conf(0, QStringLiteral("AD_TGFFINObriga")),
            QStringLiteral("000;AD_DATA;N;\r\n001;AD_OBS;S;\r\n002;AD_QTD;N;\r\n"));

  // User 5 finds his layout again; nothing changed, nothing is written.
  dm->CodUsuLogado = 5;
  {
    auto insp = inspetor();
    EXPECT_EQ(linha(*insp, "AD_DATA").ControlOrder(), 0);
    EXPECT_TRUE(linha(*insp, "AD_QTD").Fixo());
    EXPECT_EQ(linha(*insp, "AD_QTD").ValorDefault(), QStringLiteral("3"));
    EXPECT_TRUE(linha(*insp, "AD_QTD").Editor()->property("Tag").isValid());
    EXPECT_EQ(insp->ConfiguracaoCarregada(), Conf(5, QStringLiteral("AD_TGFFIN")));
  }
  // Three rows: the layouts of users 5 and 6 and the shared marks under user 0.
  EXPECT_EQ(Linhas(), 3);
}

// The TEST_P bodies need this instantiation to run; the DmTGFAusente test is a plain TEST and does
// not depend on it.
DV_DB_TEST_SUITE(DmTGFTest);

}  // namespace
