// The partner's contacts (codes per partner, document checks, rights of the
// sheet and the dialog), the telemarketing calls (next contact, call types,
// links to overdue titles, the collector, the executor rule) and the agenda
// (filters and marking under the same rights); two workstations creating
// partners and contacts at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

#include "base/componentes/PesqEdit.h"
#include "base/componentes/TovEdit.h"
#include "base/TovQuery.h"
#include "base/frmFiltros.h"
#include "base/frmPesq.h"
#include "base/forms/dmCamposAdicionais.h"
#include <QRadioButton>
#include <QTabWidget>

#include "base/security/senha.h"
#include "commercial/partners/frmFCAtendimentos.h"
#include "commercial/partners/frmFCContatos.h"
#include "platform/db/Catalogue.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/partners/PartnerRegistrationTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

// Drives the contact, call and agenda sheets against a test database, checking both the messages
// they raise and the rows they leave. This fixture adds three partners and their contacts to the
// base data, and the telemarketing fixture below derives from it and adds histories and titles.
// Modal dialogs are replaced through static hooks, so a test's lambda plays the user while the
// sheet waits for a result. The two-station suite at the end starts from the plain base fixture
// and compares what two runs wrote to the same tables.
class PartnerRegistrationContatos : public PartnerRegistrationBase {
 protected:
  void SetUp() override {
    PartnerRegistrationBase::SetUp();
    // 40 is its own head office, 41 is its branch and 42 stands apart. The contact terms of 0 and
    // 15 days feed the next-contact test, and collector 9 is the code later expected on the
    // overdue titles.
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ, PRAZOCONTATO, CODUSUCOBR) VALUES"
         " (40, 'MATRIZ', 40, 0, 9), (41, 'FILIAL', 40, 15, 9), (42, 'OUTRO', 42, 0, 9)");
    // The codes are neither contiguous nor in insertion order. Partner 40's highest is 7, so its
    // next contact must be 8, not 4 after the last row inserted for it and not 21 after partner
    // 42's contact.
    Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (40, 7, 'ANA', 'S'), (40, 3, 'BIA', 'N'),"
         " (42, 20, 'CAIO', 'S')");
  }
  void TearDown() override {
    // The hook is static and outlives the test, while the lambdas put in it capture the test's
    // locals by reference. Without this reset a later test would call into a dead stack frame.
    TfrmFCContatos::ExecutaCadCtt = [](TfrmCadCtt& d) { return d.exec(); };
    PartnerRegistrationBase::TearDown();
  }
};

TEST_P(PartnerRegistrationContatos, NewContactsTakeThePartnersNextCodeThroughTheDialog) {
  TfrmFCContatos f(nullptr);
  f.CodParcTitulo = 40;
  f.NomeParcTitulo = QStringLiteral("MATRIZ");
  f.CarregaContatos(false, 40, 40);
  QString erroCpf;
  // Runs in place of the modal dialog, with the sheet's Append still on the stack. One pass tries
  // a refused save, corrects the record and saves again.
  TfrmFCContatos::ExecutaCadCtt = [&](TfrmCadCtt& d) {
    EXPECT_EQ(d.lblNomeParc->text(), QStringLiteral("MATRIZ"));
    d.ediNome->setText(QStringLiteral("DUDA"));
    // The text is set from code rather than typed, so the link's Modified flag is raised by hand,
    // here and for the CPF below.
    d.ediNome->Link()->Modified = true;
    // Wrong in the last digit only: for 529982247 the CPF rule gives the check digits 2 and 5, and
    // this number ends in 24.
    d.ediCPF->setText(QStringLiteral("52998224724"));
    d.ediCPF->Link()->Modified = true;
    erroCpf = dvtest::MensagemDe([&] { d.Gravar(); });
    f.queContatos->FieldByName("CPF").SetAsString(QStringLiteral("00000000000"));  // zeros pass
    d.show();
    dvtest::Foto(d, "frmCadCtt.png");
    d.Gravar();
    return 1;
  };
  // The sheet's insert opens the dialog once and is itself dropped.
  EXPECT_THROW(f.queContatos->Append(), EAbort);
  // The new row was written by the dialog's own save, so the sheet's data set must be back in
  // browse, with no half-open insert, after the abort.
  EXPECT_EQ(f.queContatos->State(), db::DataSetState::Browse);
  EXPECT_EQ(erroCpf, QString::fromUtf8("CPF inválido!"));
  // Highest code 7 plus one. The refused first save must not use up a code, or this would be 9.
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFCTT WHERE CODPARC = 40 AND NOMECONTATO = 'DUDA'").toInt(), 8);
  EXPECT_EQ(Valor("SELECT ATIVO FROM TGFCTT WHERE CODPARC = 40 AND NOMECONTATO = 'DUDA'").toString(), QStringLiteral("S"));
  // One save was refused and one succeeded; neither may leave its transaction open.
  EXPECT_FALSE(dm->dba.InTransaction());
  // By head office a branch's contact is listed with its partner.
  f.CarregaContatos(true, 40, 41);
  // With contacts of several partners in one list, the partner code is needed to tell the rows
  // apart.
  EXPECT_TRUE(f.queContatos->FieldByName("CODPARC").Visible);
  f.show();
  dvtest::Foto(f, "frmFCContatos.png");
}

TEST_P(PartnerRegistrationContatos, TheSheetsRightsRefuseInsertChangeAndDelete) {
  Usuario(5, {QStringLiteral("TFRMFCCONTATOS=000100")});
  TfrmFCContatos f(nullptr);
  f.CarregaContatos(false, 40, 40);
  // The refusal comes as a message before the dialog hook is reached. With the rights in place,
  // Append and Edit open the dialog and end in EAbort instead.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Append(); }),
            QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Edit(); }),
            QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Delete(); }),
            QString::fromUtf8("Exclusão proibida pelo controle de acesso."));
  // Still ANA and BIA from the fixture, so the refused delete removed nothing and the refused
  // insert added nothing.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCTT WHERE CODPARC = 40").toInt(), 2);
}


// The contacts sort by a title click and keep the column per user; the
// profiles of a contact are chosen in the search window and follow the
// sheet's rights.
TEST_P(PartnerRegistrationContatos, SortKeptPerUserAndProfilesThroughTheSearchWindow) {
  // With the two updates below, the nicknames run ZECA (AAA), ANA (MMM), BIA (ZZZ), while the
  // names run ANA, BIA, ZECA. The first row therefore tells the name order, the ascending and the
  // descending nickname order apart.
  Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, APELIDO, ATIVO) VALUES (40, 9, 'ZECA', 'AAA', 'S')");
  Exec("UPDATE TGFCTT SET APELIDO = 'MMM' WHERE CODPARC = 40 AND CODCONTATO = 7");
  Exec("UPDATE TGFCTT SET APELIDO = 'ZZZ' WHERE CODPARC = 40 AND CODCONTATO = 3");
  {
    TfrmFCContatos f(nullptr);
    f.CarregaContatos(false, 40, 40);
    EXPECT_EQ(f.queContatos->FieldByName("NOMECONTATO").AsString(), QStringLiteral("ANA"));
    // A column that does not exist is refused with a message and leaves the name order in force
    // for the clicks that follow.
    EXPECT_EQ(dvtest::MensagemDe([&] { f.griContatosTitleClick(QStringLiteral("NAOEXISTE")); }),
              QString::fromUtf8("Impossível ordenar por este campo !"));
    f.griContatosTitleClick(QStringLiteral("APELIDO"));
    f.queContatos->First();
    EXPECT_EQ(f.queContatos->FieldByName("NOMECONTATO").AsString(), QStringLiteral("ZECA"));
    // A second click on the column already sorted by turns the order round: BIA, with ZZZ, comes
    // first. The ORDER BY is kept as the last line of the SQL, which is what the check below
    // reads.
    f.griContatosTitleClick(QStringLiteral("APELIDO"));
    f.queContatos->First();
    EXPECT_EQ(f.queContatos->FieldByName("NOMECONTATO").AsString(), QStringLiteral("BIA"));
    EXPECT_EQ(f.queContatos->SQL.last(), QStringLiteral("ORDER BY APELIDO Desc"));
    // The current contact's profile, chosen in the search window.
    ASSERT_TRUE(f.queContatos->Locate({QStringLiteral("CODCONTATO")}, {7}));
    TfrmFCContatos::MostraPesquisa = [](TfrmPesq& p) {
      EXPECT_TRUE(p.Lista()->Locate({QStringLiteral("CODTIPPARC")}, {2}));
      return static_cast<int>(ui::mrOk);
    };
    // The chosen profile goes to the contact the sheet stands on, which is why contact 7 was
    // located first: the descending sort had left BIA current.
    f.PesquisaPerfil();
    // Put back at once, because TearDown restores only the dialog's hook and not this one.
    TfrmFCContatos::MostraPesquisa = [](TfrmPesq& p) { return p.exec(); };
    f.quePerfilContatos->Post();
    EXPECT_EQ(Valor("SELECT CODTIPPARC FROM TGFPPA WHERE CODPARC = 40 AND CODCONTATO = 7").toInt(), 2);
    // The code is shown through the profiles' mask (DV_MASCTIPPARC).
    dm->HierTipoParc = {QStringLiteral("99.99;0"), 4};
    // The mask has four digits, so code 2 is padded to 0002 and shown as 00.02.
    EXPECT_EQ(f.quePerfilContatos->FieldByName("CODTIPPARC").DisplayText(), QStringLiteral("00.02"));
    // The mask is looked up when the text is asked for, so clearing it changes the display of a
    // row that is already loaded.
    dm->HierTipoParc = {};
    EXPECT_EQ(f.quePerfilContatos->FieldByName("CODTIPPARC").DisplayText(), QStringLiteral("2"));
  }
  // A new sheet of the same user orders by the remembered column.
  TfrmFCContatos g(nullptr);
  // The remembered column is there as soon as the sheet is constructed, before any contacts are
  // loaded.
  EXPECT_EQ(g.Ordem, QStringLiteral("APELIDO"));
  g.CarregaContatos(false, 40, 40);
  // Only the column is remembered, not the direction: the previous sheet ended on Desc and this
  // one starts ascending.
  EXPECT_EQ(g.queContatos->SQL.last(), QStringLiteral("ORDER BY APELIDO"));
  // Profile rows follow the sheet's rights.
  Usuario(5, {QStringLiteral("TFRMFCCONTATOS=000100")});
  TfrmFCContatos h(nullptr);
  h.CarregaContatos(false, 40, 40);
  ASSERT_TRUE(h.queContatos->Locate({QStringLiteral("CODCONTATO")}, {7}));
  EXPECT_EQ(dvtest::MensagemDe([&] { h.quePerfilContatos->Append(); }),
            QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  // The profile posted for contact 7 earlier in this test. It gives the delete below a row to be
  // refused on.
  ASSERT_EQ(h.quePerfilContatos->RecordCount(), 1);
  EXPECT_EQ(dvtest::MensagemDe([&] { h.quePerfilContatos->Delete(); }),
            QString::fromUtf8("Exclusão proibida pelo controle de acesso."));
  EXPECT_EQ(h.Ordem, QStringLiteral("NOMECONTATO"));  // another user's own setting
}

// With PERMCNPJCONTATO the dialog offers the person kind: a contact holding
// only a CNPJ opens as a legal entity with the document box on the CNPJ;
// the extra columns of TGFCTT have their tab; a neighbourhood typed outside
// its list is registered on the spot.
TEST_P(PartnerRegistrationContatos, PersonKindWithTheCnpjOptionAndExtraColumns) {
  Logico("PERMCNPJCONTATO", "S");
  // The fixture gave contact 7 no CPF, so the CNPJ is its only document and decides the person
  // kind the dialog opens with.
  Exec("UPDATE TGFCTT SET CNPJ = '11222333000181' WHERE CODPARC = 40 AND CODCONTATO = 7");
  Exec("ALTER TABLE TGFCTT ADD COLUMN AD_SETOR VARCHAR(20)");
  Exec("INSERT INTO TSITAB (NUTABSIS, CODTABELA, NOMETAB) VALUES (71, 'TGFCTT', 'Contatos')");
  Exec("INSERT INTO TSICOL (NUTABSIS, CODCOLUNA, NOMECOLUNA, TAMCAMPO, TIPO, OBRIGATORIO, GRUPO, ORDEM)"
       " VALUES (71, 'AD_SETOR', 'Setor', 20, 'T', 'N', '', 1)");
  // The column was added by plain SQL, behind the cached catalogue's back. The cache is dropped so
  // that the table is described again with AD_SETOR in it.
  dm->dba.Catalog().Invalidate();
  struct Libera {
    // Releases the extra-column data on every way out, including the early return of the ASSERT
    // below. It is declared before the sheet, so it is destroyed after it.
    ~Libera() { LiberaCamposAdicionais(); }
  } libera;
  // The counter stands at 10, so the neighbourhood registered by the dialog must get code 11.
  Exec("INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD) VALUES ('TSIBAI', 1, ' ', 10)");
  // Queues the yes to the question that comes up when the typed neighbourhood is not in the list.
  script.script.Push(ui::mrYes);
  TfrmFCContatos f(nullptr);
  f.CarregaContatos(false, 40, 40);
  ASSERT_TRUE(f.queContatos->Locate({QStringLiteral("CODCONTATO")}, {7}));
  bool visivel = false, juridica = false;
  QString rotulo, campo, abas;
  TfrmFCContatos::ExecutaCadCtt = [&](TfrmCadCtt& d) {
    // The dialog is never shown here, so isVisible would be false for every child; isVisibleTo
    // asks whether the group would appear with its dialog.
    visivel = d.grpTipoPessoa->isVisibleTo(&d);
    juridica = d.rbJuridica->isChecked();
    rotulo = d.lblDocumento->text();
    // The same edit box serves both documents; for a legal entity its link is moved from the CPF
    // field to the CNPJ field.
    campo = d.ediCPF->Link()->DataField();
    for (int i = 0; i < d.pagContatos->count(); ++i) abas += d.pagContatos->tabText(i) + QLatin1Char('|');
    f.queContatos->FieldByName("AD_SETOR").SetAsString(QStringLiteral("VENDAS"));
    // A neighbourhood typed outside the list is registered on the spot.
    d.looBairro->setEditText(QStringLiteral("jardim"));
    // No focus moves in this hook, so the exit handler that looks the text up and registers it is
    // called by hand.
    d.looBairro->OnExit();
    d.Gravar();
    return 1;
  };
  EXPECT_THROW(f.queContatos->Edit(), EAbort);
  EXPECT_TRUE(visivel);
  EXPECT_TRUE(juridica);
  EXPECT_EQ(rotulo, QStringLiteral("CNPJ:"));
  EXPECT_EQ(campo, QStringLiteral("CNPJ"));
  EXPECT_EQ(abas, QStringLiteral("Contatos|Campos Adicionais|"));
  EXPECT_EQ(Valor("SELECT AD_SETOR FROM TGFCTT WHERE CODPARC = 40 AND CODCONTATO = 7").toString(), QStringLiteral("VENDAS"));
  // Typed as jardim and stored in capitals, under the next number of the counter.
  EXPECT_EQ(Valor("SELECT NOMEBAI FROM TSIBAI WHERE CODBAI = 11").toString(), QStringLiteral("JARDIM"));
  EXPECT_EQ(Valor("SELECT CODBAI FROM TGFCTT WHERE CODPARC = 40 AND CODCONTATO = 7").toInt(), 11);
}

// ---- telemarketing ----------------------------------------------------------------------------------

class PartnerRegistrationTelemarketing : public PartnerRegistrationContatos {
 protected:
  void SetUp() override {
    PartnerRegistrationContatos::SetUp();
    // History 1 is outside collection and records no collector, 2 is for collection and records
    // one, and 3 is offered in collection without recording one. The tests below choose by these
    // differences.
    Exec("INSERT INTO TGFHTE (CODHIST, DESCRHIST, COBRANCA, GRAVCOBRADOR) VALUES (1, 'VENDA', 'N', 'N'),"
         " (2, 'COBRANCA', 'S', 'S'), (3, 'AVISO', 'A', 'N')");
    // Taken from the database server so that the titles stay overdue or not yet due whatever day
    // the test runs.
    hoje = os::ToQDate(dm->DataServidor());
    // Titles of partner 40: two overdue receivables, one due later, one
    // settled, one provisional.
    auto titulo = [this](int nufin, int dias, const char* baixa, const char* prov) {
      // The settlement value goes in without quotes, so a caller passes either the word NULL or a
      // literal with its own quotes. The other texts are quoted by the statement.
      Exec(QStringLiteral("INSERT INTO TGFFIN (NUFIN, CODEMP, NUMNOTA, RECDESP, PROVISAO, CODPARC, DTNEG, DTVENC, DHBAIXA,"
                          " VLRDESDOB, DHMOV) VALUES (%1, 1, 0, 1, '%2', 40, '%3', '%4', %5, 10, '%3 00:00:00')")
               .arg(nufin)
               .arg(QLatin1String(prov), hoje.addDays(-60).toString(Qt::ISODate), hoje.addDays(dias).toString(Qt::ISODate),
                    QLatin1String(baixa)));
    };
    titulo(101, -10, "NULL", "N");
    titulo(102, -1, "NULL", "N");
    titulo(103, 5, "NULL", "N");
    titulo(104, -3, "'2026-01-01 00:00:00'", "N");
    titulo(105, -3, "NULL", "S");
  }
  // Set in SetUp; the tests also use it to date their calls today.
  QDate hoje;
};

TEST_P(PartnerRegistrationTelemarketing, NextContactTypesAndTheContactCheck) {
  TfrmFCAtendimentos f(nullptr);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  f.queTel->Append();
  const TDateTime chamada = f.queTel->FieldByName("DHCHAMADA").AsDateTime();
  // Partner 40 has a term of 0, which falls back to seven days. A TDateTime counts in days, so the
  // difference reads 7.0.
  EXPECT_DOUBLE_EQ(f.queTel->FieldByName("DHPROXCHAM").AsDateTime() - chamada, 7.0);
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(3);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Post(); }), QString::fromUtf8("Contato inativo."));
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(20);  // another partner's
  // Code 20 exists, but under partner 42. The lookup goes by partner and code together, so it
  // counts as not found rather than inactive.
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Post(); }), QString::fromUtf8("Contato não encontrado."));
  // The refused posts keep the record in insert with no transaction left open, which lets the
  // lines below correct it and post again.
  EXPECT_FALSE(dm->dba.InTransaction());
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(7);
  f.queTel->FieldByName("TIPCHAM").SetAsString(QStringLiteral("Z"));
  EXPECT_EQ(f.queTel->FieldByName("TIPCHAM").DisplayText(), QStringLiteral("Nenhum"));
  // An unknown type such as Z is shown with the label of P. Entering that label turns it back into
  // the code P, so P is what gets stored.
  f.queTel->FieldByName("TIPCHAM").SetText(QStringLiteral("Nenhum"));
  EXPECT_EQ(f.queTel->FieldByName("TIPCHAM").AsString(), QStringLiteral("P"));
  f.queTel->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFTEL WHERE CODPARC = 40 AND CODCONTATO = 7 AND TIPCHAM = 'P'").toInt(), 1);
  // Fifteen days for a partner whose term is 15.
  TfrmFCAtendimentos g(nullptr);
  g.CarregaAtendimentos(false, 0, QDateTime(), 41);
  g.queTel->Append();
  EXPECT_DOUBLE_EQ(g.queTel->FieldByName("DHPROXCHAM").AsDateTime() - g.queTel->FieldByName("DHCHAMADA").AsDateTime(), 15.0);
  // This sheet only served to read the proposed dates; the call is dropped unsaved.
  g.queTel->Cancel();
  f.show();
  dvtest::Foto(f, "frmFCAtendimentos.png");
}

TEST_P(PartnerRegistrationTelemarketing, OverdueTitlesLinksTheCollectorAndTheHistoryRule) {
  Logico("FILTGERCOB", "S");
  Exec("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, PENDENTE, CODUSU, CODATENDENTE) VALUES (900, 40, '2026-01-02 10:00:00', 'S', 0, 0)");
  // Ties the earlier pending call 900 to title 101, the only link through which the new call can
  // find and resolve it.
  Exec("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (900, 101)");
  TfrmFCAtendimentos f(nullptr);
  // The collection title is given before the call is appended and posted, since the post is what
  // links the call to it.
  f.DefineTituloCobranca(101);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  f.queTel->Append();
  // History 2 records the collector, so posting puts partner 40's collector 9 on titles 101 and
  // 102. Title 103 is not yet due, 104 is settled and 105 is provisional, so these three are left
  // alone.
  f.queTel->FieldByName("CODHIST").SetAsInteger(2);
  f.queTel->Post();
  const qint64 nuRel = f.queTel->FieldByName("NUREL").AsInteger();
  // Linked to the collection title once and to every other overdue title;
  // the earlier pending call of that title is resolved, the new one is not.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFREF WHERE NUREL = %1").arg(nuRel)).toInt(), 2);
  // The total of two above is 101 plus 102. Title 101 is both the collection title and overdue,
  // and must not be linked a second time.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFREF WHERE NUREL = %1 AND NUFIN = 102").arg(nuRel)).toInt(), 1);
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 900").toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFTEL WHERE NUREL = %1").arg(nuRel)).toString(), QStringLiteral("S"));
  // The history records the collector on the overdue open titles only.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE CODUSUCOBR = 9").toInt(), 2);
  // An existing call may not leave a history that records the collector.
  f.queTel->Edit();
  // History 1 does not record the collector, while the call was saved under history 2, which does.
  f.queTel->FieldByName("CODHIST").SetAsInteger(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Post(); }),
            QString::fromUtf8("O novo histórico deverá ter a opção \"Gravar cobrador no financeiro?\" marcada."));
  EXPECT_FALSE(dm->dba.InTransaction());
  f.queTel->Cancel();
}

TEST_P(PartnerRegistrationTelemarketing, OnlyTheExecutorChangesMarksOrDeletes) {
  Logico("TMKALTQUEMINC", "S");
  Usuario(5, {QStringLiteral("TFRMFICHAPARCEIRO=111111")});
  Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'OUTRO', 'x')");
  // Call 901 belongs to user 6 and 902 to the logged user 5, in both user columns. Their next
  // contact is today.
  Exec(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, DHPROXCHAM, PENDENTE, CODUSU, CODATENDENTE) VALUES"
                      " (901, 40, '%1 09:00:00', '%1 10:00:00', 'S', 6, 6), (902, 40, '%1 09:30:00', '%1 10:00:00', 'S', 5, 5)")
           .arg(hoje.toString(Qt::ISODate)));
  TfrmFCAtendimentos f(nullptr);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  ASSERT_TRUE(f.queTel->Locate({QStringLiteral("NUREL")}, {901}));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MarcarResolvido(); }), QString::fromUtf8("Só o Executante pode alterar."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Delete(); }), QString::fromUtf8("Só o Executante pode excluir."));
  ASSERT_TRUE(f.queTel->Locate({QStringLiteral("NUREL")}, {902}));
  // The mark is written to the table at once; no Post follows before the check.
  f.MarcarResolvido();
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 902").toString(), QStringLiteral("N"));

  // The agenda marks under the same rules.
  TfrmFCAgenda a(nullptr);
  a.chkUsuario->setChecked(true);  // hidden: the user has neither E nor T
  a.CarregaAgenda(false, 0, 40);
  EXPECT_FALSE(a.chkUsuario->isVisibleTo(&a));
  ASSERT_EQ(a.queTel->RecordCount(), 0);  // 901 is another user's, 902 is resolved
  a.chkResolvidos->setChecked(true);
  // Ticking the box alone does not reload the list; the filter takes effect when it is applied.
  a.btnAplicarClick();
  ASSERT_EQ(a.queTel->RecordCount(), 1);
  // Makes 902 pending again, which the count of two further down relies on.
  a.MarcarPendente();
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 902").toString(), QStringLiteral("S"));
  // With access T the box for other users' calls becomes effective, so a new agenda lists 901 as
  // well as 902.
  Exec("UPDATE TSIUSU SET CONTACESSO = 'T' WHERE CODUSU = 5");
  TfrmFCAgenda todos(nullptr);
  todos.chkUsuario->setChecked(true);
  todos.CarregaAgenda(false, 0, 40);
  ASSERT_EQ(todos.queTel->RecordCount(), 2);
  ASSERT_TRUE(todos.queTel->Locate({QStringLiteral("NUREL")}, {901}));
  // Seeing another user's call does not give the right to change it: the executor rule still
  // refuses, and 901 stays pending.
  EXPECT_EQ(dvtest::MensagemDe([&] { todos.MarcarResolvido(); }), QString::fromUtf8("Só o Executante pode alterar."));
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 901").toString(), QStringLiteral("S"));
  todos.show();
  dvtest::Foto(todos, "frmFCAgenda.png");
}

// The calls sort by a title click (never while a call is being typed) and
// keep each user's column arrangement.
TEST_P(PartnerRegistrationTelemarketing, CallsSortByTitleAndKeepTheUsersColumns) {
  // Call 910 is earlier with history 3, and 911 is later with history 1. So 911 leads by date and
  // by ascending history, and 910 leads only when the history is descending.
  Exec(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, PENDENTE, CODUSU, CODATENDENTE, CODHIST) VALUES"
                      " (910, 40, '%1 09:00:00', 'S', 0, 0, 3), (911, 40, '%1 10:00:00', 'S', 0, 0, 1)")
           .arg(hoje.toString(Qt::ISODate)));
  {
    TfrmFCAtendimentos f(nullptr);
    f.CarregaAtendimentos(false, 0, QDateTime(), 40);
    EXPECT_EQ(f.queTel->FieldByName("NUREL").AsInteger(), 911);  // latest call first
    f.griTelTitleClick(QStringLiteral("CODHIST"));
    EXPECT_EQ(f.queTel->SQL.last(), QStringLiteral(" ORDER BY CODHIST"));
    EXPECT_EQ(f.queTel->FieldByName("NUREL").AsInteger(), 911);
    f.griTelTitleClick(QStringLiteral("CODHIST"));
    EXPECT_EQ(f.queTel->FieldByName("NUREL").AsInteger(), 910);
    f.queTel->Edit();
    EXPECT_EQ(dvtest::MensagemDe([&] { f.griTelTitleClick(QStringLiteral("NUREL")); }),
              QString::fromUtf8("É proibido reordenar enquanto em edição!"));
    f.queTel->Cancel();
    // Moves the comments to the first column. The arrangement is saved when the sheet goes at the
    // end of this block, and the next sheet must start with it.
    f.queTel->SetPosicaoCampo(f.queTel->FieldByName("COMENTARIOS"), 0);
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TSICONF WHERE FORM = 'FCATTEL' AND CODUSU = 0").toInt(), 1);
  TfrmFCAtendimentos g(nullptr);
  g.CarregaAtendimentos(false, 0, QDateTime(), 40);
  EXPECT_EQ(g.queTel->CampoNaPosicao(0).FieldName(), QStringLiteral("COMENTARIOS"));
}

// The agenda: the user's partner visibility rules hold, a title click
// sorts, the filter editor offers the call types, and the settings and the
// grid layout share the user's row without losing each other's lines.
TEST_P(PartnerRegistrationTelemarketing, AgendaVisibilitySortFilterAndSettings) {
  Usuario(5, {QStringLiteral("TFRMFICHAPARCEIRO=111111")});
  Exec("UPDATE TSIUSU SET CONTACESSO = 'T' WHERE CODUSU = 5");
  Exec(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, DHPROXCHAM, PENDENTE, CODUSU, CODATENDENTE) VALUES"
                      " (920, 40, '%1 09:00:00', '%1 10:00:00', 'S', 5, 5), (921, 42, '%1 09:00:00', '%1 11:00:00', 'S', 5, 5)")
           .arg(hoje.toString(Qt::ISODate)));
  // Reads the call numbers in list order, which checks the sorting and the set of rows in one
  // comparison. It leaves the cursor at the end.
  auto nurels = [](TfrmFCAgenda& a) {
    QStringList l;
    for (a.queTel->First(); !a.queTel->Eof(); a.queTel->Next()) l << a.queTel->FieldByName("NUREL").AsString();
    return l;
  };
  {
    TfrmFCAgenda a(nullptr);
    // Without this the agenda would keep to partner 40, passed on the next line, and call 921 of
    // partner 42 would be missing.
    a.chkUmParceiro->setChecked(false);
    a.CarregaAgenda(false, 0, 40);
    EXPECT_EQ(nurels(a), (QStringList{"920", "921"}));
    a.griAgendaTitleClick(QStringLiteral("NOMEPARC"));
    EXPECT_EQ(a.queTel->SQL.last(), QStringLiteral(" ORDER BY NOMEPARC"));
    EXPECT_EQ(nurels(a), (QStringList{"920", "921"}));  // MATRIZ, OUTRO
    a.griAgendaTitleClick(QStringLiteral("NOMEPARC"));
    EXPECT_EQ(nurels(a), (QStringList{"921", "920"}));
    ASSERT_NE(a.Filtros, nullptr);
    EXPECT_TRUE(a.Filtros->Opcoes().contains(QStringLiteral("Tipo Chamada@Ativa='A'")));
    // The filter maps the label Nenhum to P, the same pair the calls sheet uses for the field.
    EXPECT_TRUE(a.Filtros->Opcoes().contains(QStringLiteral("Tipo Chamada@Nenhum='P'")));
    a.chkResolvidos->setChecked(true);
    a.popPorAtendimento->setChecked(true);
    // The settings are saved while the sheet lives; its grid layout is
    // written after them, when the sheet goes, into the same row.
    a.SalvaConfiguracao();
    a.queTel->SetPosicaoCampo(a.queTel->FieldByName("COMENTARIOS"), 0);
  }
  // Read after the sheet is gone, since the layout lines are written only then. Finding the box's
  // line beside them shows that the second write kept what the first had saved.
  const QString conf = Valor("SELECT CONF FROM TSICONF WHERE FORM = 'FCAGENDA' AND CODUSU = 5").toString();
  EXPECT_TRUE(conf.contains(QStringLiteral("chkResolvidos=S"))) << conf.toStdString();
  EXPECT_TRUE(conf.contains(QStringLiteral("C0=COMENTARIOS"))) << conf.toStdString();
  EXPECT_TRUE(conf.contains(QStringLiteral("WC0="))) << conf.toStdString();
  // Partner 42 hidden from the user by a rule.
  Exec("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, DESCRREGRA) VALUES (7, 'R', 'Parceiro', 'REGRA')");
  // The rule covers the range 42 to 42, that is one partner; the next row attaches it to user 5.
  Exec("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) VALUES (7, 1, 'S', 42, 42)");
  Exec("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES ('U', 5, 7, 'S', 'S')");
  TfrmFCAgenda b(nullptr);
  EXPECT_TRUE(b.chkResolvidos->isChecked());
  EXPECT_TRUE(b.popPorAtendimento->isChecked());
  // The agenda's last sort column is restored too, together with the two options set before.
  EXPECT_EQ(b.Ordem, QStringLiteral("NOMEPARC"));
  b.chkUmParceiro->setChecked(false);
  b.CarregaAgenda(false, 0, 40);
  // Both partners are asked for, so the rule alone removes 921.
  EXPECT_EQ(nurels(b), (QStringList{"920"}));
  EXPECT_EQ(b.queTel->CampoNaPosicao(0).FieldName(), QStringLiteral("COMENTARIOS"));
}

TEST_P(PartnerRegistrationTelemarketing, TheLauncherOpensACollectionCall) {
  TfrmFCAtendimentosR r;
  // The launcher takes the partner from its labels, as text. Labels and fields are filled before
  // Mostra, which builds the calls sheet from them.
  r.lblCodParc->setText(QStringLiteral("40"));
  r.lblNomeParc->setText(QStringLiteral("MATRIZ"));
  r.Cobranca = true;
  r.Incluir = true;
  r.NuFin = 102;
  r.Mostra();
  ASSERT_TRUE(r.Atendimentos);
  EXPECT_EQ(r.Atendimentos->queTel->State(), db::DataSetState::Insert);
  EXPECT_EQ(r.Atendimentos->NuFinCobranca, 102);
  // Collection mode offers histories of collection only.
  QStringList historicos;
  for (r.Atendimentos->queHistorico->First(); !r.Atendimentos->queHistorico->Eof(); r.Atendimentos->queHistorico->Next())
    historicos << r.Atendimentos->queHistorico->FieldByName("DESCRHIST").AsString();
  // History 1 is left out because its collection mark is N; the marks S and A both qualify.
  EXPECT_EQ(historicos, (QStringList{"COBRANCA", "AVISO"}));
  r.show();
  dvtest::Foto(r, "frmFCAtendimentosR.png");
  // The launcher opened the sheet with a call being inserted; it is cancelled so that no edit is
  // pending when the window is destroyed.
  r.Atendimentos->queTel->Cancel();
}

// Parameterised tests run only once their suite is instantiated. The telemarketing fixture
// inherits from this one but is a suite of its own, so it needs the line below.
DV_DB_TEST_SUITE(PartnerRegistrationContatos);
DV_DB_TEST_SUITE(PartnerRegistrationTelemarketing);

// ---- two workstations ----------------------------------------------------------------------------

constexpr const char* kSenha = "cadastro-7";

// Uses the base fixture directly, so no contacts exist beforehand and the totals below count only
// what the stations create.
class PartnerRegistrationEstacoes : public PartnerRegistrationBase {};

TEST_P(PartnerRegistrationEstacoes, PartnersAndContactsCreatedAtOnceGetDistinctCodes) {
  // The stations log in with this name and password, so the stored value must be the digest of
  // that same pair.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CADASTRO', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CADASTRO"), QString::fromLatin1(kSenha))}}});
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ) VALUES (40, 'MATRIZ', 40)");
  // A moment 1.5 seconds ahead, passed to both stations so that they begin together and compete
  // for the same codes.
  const QString t = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500);
  auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CADASTRO"), QString::fromLatin1(kSenha),
                                QStringLiteral("CadastroResumido"), {{t, "A", "6"}, {t, "B", "6"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    // Each station prints how many records it created, which must equal the number it was asked
    // for.
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("6"));
  }
  // Two stations with six partners each. Counting distinct codes would expose a code handed out
  // twice.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT CODPARC) FROM TGFPAR WHERE NOMEPARC LIKE 'ESTACAO%'").toInt(), 12);
  // Each new partner must also have its profile row, so the join gives twelve again.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPPA PPA JOIN TGFPAR PAR ON PAR.CODPARC = PPA.CODPARC"
                  " WHERE PAR.NOMEPARC LIKE 'ESTACAO%'").toInt(), 12);

  // The start moment of the first run has passed by now, so new ones are worked out for this run.
  r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CADASTRO"), QString::fromLatin1(kSenha),
                           QStringLiteral("ContatosParceiro"),
                           {{QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500), "40", "A", "8"},
                            {QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500), "40", "B", "8"}},
                           120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("8"));
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCTT WHERE CODPARC = 40").toInt(), 16);
  // Sixteen contacts, from an empty list, with 16 as the highest code: the two stations shared one
  // sequence without leaving a gap.
  EXPECT_EQ(Valor("SELECT MAX(CODCONTATO) FROM TGFCTT WHERE CODPARC = 40").toInt(), 16);
}

// Instantiated for PostgreSQL alone, unlike the two suites above.
DV_DB_TEST_SUITE_POSTGRES(PartnerRegistrationEstacoes);

}  // namespace
