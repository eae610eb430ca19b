// The partner's contacts (codes per partner, document checks, rights of the
// sheet and the dialog), the telemarketing calls (next contact, call types,
// links to overdue titles, the collector, the executor rule) and the agenda
// (filters and marking under the same rights); two workstations creating
// partners and contacts at once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

#include "base/componentes/TovEdit.h"

#include "base/security/senha.h"
#include "commercial/partners/frmFCAtendimentos.h"
#include "commercial/partners/frmFCContatos.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/os/DateTime.h"
#include "tests/partners/PartnerRegistrationTest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"

namespace {

class PartnerRegistrationContatos : public PartnerRegistrationBase {
 protected:
  void SetUp() override {
    PartnerRegistrationBase::SetUp();
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ, PRAZOCONTATO, CODUSUCOBR) VALUES"
         " (40, 'MATRIZ', 40, 0, 9), (41, 'FILIAL', 40, 15, 9), (42, 'OUTRO', 42, 0, 9)");
    Exec("INSERT INTO TGFCTT (CODPARC, CODCONTATO, NOMECONTATO, ATIVO) VALUES (40, 7, 'ANA', 'S'), (40, 3, 'BIA', 'N'),"
         " (42, 20, 'CAIO', 'S')");
  }
  void TearDown() override {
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
  TfrmFCContatos::ExecutaCadCtt = [&](TfrmCadCtt& d) {
    EXPECT_EQ(d.lblNomeParc->text(), QStringLiteral("MATRIZ"));
    d.ediNome->setText(QStringLiteral("DUDA"));
    d.ediNome->Link()->Modified = true;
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
  EXPECT_EQ(f.queContatos->State(), db::DataSetState::Browse);
  EXPECT_EQ(erroCpf, QString::fromUtf8("CPF inválido!"));
  EXPECT_EQ(Valor("SELECT CODCONTATO FROM TGFCTT WHERE CODPARC = 40 AND NOMECONTATO = 'DUDA'").toInt(), 8);
  EXPECT_EQ(Valor("SELECT ATIVO FROM TGFCTT WHERE CODPARC = 40 AND NOMECONTATO = 'DUDA'").toString(), QStringLiteral("S"));
  EXPECT_FALSE(dm->dba.InTransaction());
  // By head office a branch's contact is listed with its partner.
  f.CarregaContatos(true, 40, 41);
  EXPECT_TRUE(f.queContatos->FieldByName("CODPARC").Visible);
  f.show();
  dvtest::Foto(f, "frmFCContatos.png");
}

TEST_P(PartnerRegistrationContatos, TheSheetsRightsRefuseInsertChangeAndDelete) {
  Usuario(5, {QStringLiteral("TFRMFCCONTATOS=000100")});
  TfrmFCContatos f(nullptr);
  f.CarregaContatos(false, 40, 40);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Append(); }),
            QString::fromUtf8("Inclusão proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Edit(); }),
            QString::fromUtf8("Alteração proibida pelo controle de acesso."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queContatos->Delete(); }),
            QString::fromUtf8("Exclusão proibida pelo controle de acesso."));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFCTT WHERE CODPARC = 40").toInt(), 2);
}

// ---- telemarketing ----------------------------------------------------------------------------------

class PartnerRegistrationTelemarketing : public PartnerRegistrationContatos {
 protected:
  void SetUp() override {
    PartnerRegistrationContatos::SetUp();
    Exec("INSERT INTO TGFHTE (CODHIST, DESCRHIST, COBRANCA, GRAVCOBRADOR) VALUES (1, 'VENDA', 'N', 'N'),"
         " (2, 'COBRANCA', 'S', 'S'), (3, 'AVISO', 'A', 'N')");
    hoje = os::ToQDate(dm->DataServidor());
    // Titles of partner 40: two overdue receivables, one due later, one
    // settled, one provisional.
    auto titulo = [this](int nufin, int dias, const char* baixa, const char* prov) {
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
  QDate hoje;
};

TEST_P(PartnerRegistrationTelemarketing, NextContactTypesAndTheContactCheck) {
  TfrmFCAtendimentos f(nullptr);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  f.queTel->Append();
  const TDateTime chamada = f.queTel->FieldByName("DHCHAMADA").AsDateTime();
  EXPECT_DOUBLE_EQ(f.queTel->FieldByName("DHPROXCHAM").AsDateTime() - chamada, 7.0);
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(3);
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Post(); }), QString::fromUtf8("Contato inativo."));
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(20);  // another partner's
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Post(); }), QString::fromUtf8("Contato não encontrado."));
  EXPECT_FALSE(dm->dba.InTransaction());
  f.queTel->FieldByName("CODCONTATO").SetAsInteger(7);
  f.queTel->FieldByName("TIPCHAM").SetAsString(QStringLiteral("Z"));
  EXPECT_EQ(f.queTel->FieldByName("TIPCHAM").DisplayText(), QStringLiteral("Nenhum"));
  f.queTel->FieldByName("TIPCHAM").SetText(QStringLiteral("Nenhum"));
  EXPECT_EQ(f.queTel->FieldByName("TIPCHAM").AsString(), QStringLiteral("P"));
  f.queTel->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFTEL WHERE CODPARC = 40 AND CODCONTATO = 7 AND TIPCHAM = 'P'").toInt(), 1);
  // Fifteen days for a partner whose term is 15.
  TfrmFCAtendimentos g(nullptr);
  g.CarregaAtendimentos(false, 0, QDateTime(), 41);
  g.queTel->Append();
  EXPECT_DOUBLE_EQ(g.queTel->FieldByName("DHPROXCHAM").AsDateTime() - g.queTel->FieldByName("DHCHAMADA").AsDateTime(), 15.0);
  g.queTel->Cancel();
  f.show();
  dvtest::Foto(f, "frmFCAtendimentos.png");
}

TEST_P(PartnerRegistrationTelemarketing, OverdueTitlesLinksTheCollectorAndTheHistoryRule) {
  Logico("FILTGERCOB", "S");
  Exec("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, PENDENTE, CODUSU, CODATENDENTE) VALUES (900, 40, '2026-01-02 10:00:00', 'S', 0, 0)");
  Exec("INSERT INTO TGFREF (NUREL, NUFIN) VALUES (900, 101)");
  TfrmFCAtendimentos f(nullptr);
  f.DefineTituloCobranca(101);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  f.queTel->Append();
  f.queTel->FieldByName("CODHIST").SetAsInteger(2);
  f.queTel->Post();
  const qint64 nuRel = f.queTel->FieldByName("NUREL").AsInteger();
  // Linked to the collection title once and to every other overdue title;
  // the earlier pending call of that title is resolved, the new one is not.
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFREF WHERE NUREL = %1").arg(nuRel)).toInt(), 2);
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGFREF WHERE NUREL = %1 AND NUFIN = 102").arg(nuRel)).toInt(), 1);
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 900").toString(), QStringLiteral("N"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT PENDENTE FROM TGFTEL WHERE NUREL = %1").arg(nuRel)).toString(), QStringLiteral("S"));
  // The history records the collector on the overdue open titles only.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFFIN WHERE CODUSUCOBR = 9").toInt(), 2);
  // An existing call may not leave a history that records the collector.
  f.queTel->Edit();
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
  Exec(QStringLiteral("INSERT INTO TGFTEL (NUREL, CODPARC, DHCHAMADA, DHPROXCHAM, PENDENTE, CODUSU, CODATENDENTE) VALUES"
                      " (901, 40, '%1 09:00:00', '%1 10:00:00', 'S', 6, 6), (902, 40, '%1 09:30:00', '%1 10:00:00', 'S', 5, 5)")
           .arg(hoje.toString(Qt::ISODate)));
  TfrmFCAtendimentos f(nullptr);
  f.CarregaAtendimentos(false, 0, QDateTime(), 40);
  ASSERT_TRUE(f.queTel->Locate({QStringLiteral("NUREL")}, {901}));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.MarcarResolvido(); }), QString::fromUtf8("Só o Executante pode alterar."));
  EXPECT_EQ(dvtest::MensagemDe([&] { f.queTel->Delete(); }), QString::fromUtf8("Só o Executante pode excluir."));
  ASSERT_TRUE(f.queTel->Locate({QStringLiteral("NUREL")}, {902}));
  f.MarcarResolvido();
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 902").toString(), QStringLiteral("N"));

  // The agenda marks under the same rules.
  TfrmFCAgenda a(nullptr);
  a.chkUsuario->setChecked(true);  // hidden: the user has neither E nor T
  a.CarregaAgenda(false, 0, 40);
  EXPECT_FALSE(a.chkUsuario->isVisibleTo(&a));
  ASSERT_EQ(a.queTel->RecordCount(), 0);  // 901 is another user's, 902 is resolved
  a.chkResolvidos->setChecked(true);
  a.btnAplicarClick();
  ASSERT_EQ(a.queTel->RecordCount(), 1);
  a.MarcarPendente();
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 902").toString(), QStringLiteral("S"));
  Exec("UPDATE TSIUSU SET CONTACESSO = 'T' WHERE CODUSU = 5");
  TfrmFCAgenda todos(nullptr);
  todos.chkUsuario->setChecked(true);
  todos.CarregaAgenda(false, 0, 40);
  ASSERT_EQ(todos.queTel->RecordCount(), 2);
  ASSERT_TRUE(todos.queTel->Locate({QStringLiteral("NUREL")}, {901}));
  EXPECT_EQ(dvtest::MensagemDe([&] { todos.MarcarResolvido(); }), QString::fromUtf8("Só o Executante pode alterar."));
  EXPECT_EQ(Valor("SELECT PENDENTE FROM TGFTEL WHERE NUREL = 901").toString(), QStringLiteral("S"));
  todos.show();
  dvtest::Foto(todos, "frmFCAgenda.png");
}

TEST_P(PartnerRegistrationTelemarketing, TheLauncherOpensACollectionCall) {
  TfrmFCAtendimentosR r;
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
  EXPECT_EQ(historicos, (QStringList{"COBRANCA", "AVISO"}));
  r.show();
  dvtest::Foto(r, "frmFCAtendimentosR.png");
  r.Atendimentos->queTel->Cancel();
}

DV_DB_TEST_SUITE(PartnerRegistrationContatos);
DV_DB_TEST_SUITE(PartnerRegistrationTelemarketing);

// ---- two workstations ----------------------------------------------------------------------------

constexpr const char* kSenha = "cadastro-7";

class PartnerRegistrationEstacoes : public PartnerRegistrationBase {};

TEST_P(PartnerRegistrationEstacoes, PartnersAndContactsCreatedAtOnceGetDistinctCodes) {
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'CADASTRO', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("CADASTRO"), QString::fromLatin1(kSenha))}}});
  Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, CODPARCMATRIZ) VALUES (40, 'MATRIZ', 40)");
  const QString t = QStringLiteral("T=%1").arg(QDateTime::currentMSecsSinceEpoch() + 1500);
  auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("CADASTRO"), QString::fromLatin1(kSenha),
                                QStringLiteral("CadastroResumido"), {{t, "A", "6"}, {t, "B", "6"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) {
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("6"));
  }
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT CODPARC) FROM TGFPAR WHERE NOMEPARC LIKE 'ESTACAO%'").toInt(), 12);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFPPA PPA JOIN TGFPAR PAR ON PAR.CODPARC = PPA.CODPARC"
                  " WHERE PAR.NOMEPARC LIKE 'ESTACAO%'").toInt(), 12);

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
  EXPECT_EQ(Valor("SELECT MAX(CODCONTATO) FROM TGFCTT WHERE CODPARC = 40").toInt(), 16);
}

DV_DB_TEST_SUITE_POSTGRES(PartnerRegistrationEstacoes);

}  // namespace
