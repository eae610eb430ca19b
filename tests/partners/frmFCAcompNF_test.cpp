// The note follow-up dialog: the lot observation shown or not, a new entry
// stamped by the server with the logged user, references stored by their
// letters (an entry that leaves "Produto" belongs to no item), any number
// of entries on the note itself (each with its own key, also from two
// workstations at once), and the service registered for the note header.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "base/rotinas.h"
#include "base/security/senha.h"
#include "commercial/partners/frmFCAcompNF.h"
#include "platform/db/Field.h"
#include "platform/db/GridModel.h"
#include "tests/base/DmTSITest.h"
#include "tests/support/Estacoes.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace {

// Note 1 has everything the dialog can refer to: partner 7, carrier 8, vehicle 3, two lots and
// product 100 as item 2. Note 2 has zeros there, for the cases where nothing is to be shown.
class NoteFollowUp : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    Exec("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (5, 'MARIA', 'x')");
    dm->CodUsuLogado = 5;
    Exec("INSERT INTO TGFPAR (CODPARC, NOMEPARC, RAZAOSOCIAL) VALUES (7, 'FORNECEDOR X', 'FORNECEDOR X LTDA'),"
         " (8, 'TRANSPORTES Y', 'TRANSPORTES Y SA')");
    Exec("UPDATE TSIEMP SET RAZAOSOCIAL = 'EMPRESA UM SA', NOMEFANTASIA = 'EMPRESA UM' WHERE CODEMP = 1");
    Exec("INSERT INTO TGFVEI (CODVEICULO, PLACA, ESPECIETIPO) VALUES (3, 'ABC1234', 'CAMINHAO')");
    Exec("INSERT INTO TGFPRO (CODPROD, DESCRPROD) VALUES (100, 'PARAFUSO')");
    Exec("INSERT INTO TGFLNF (NULOTE, OBSERVACAO) VALUES (40, 'Lote autorizado'), (41, 'Lote de servicos')");
    // Note 1 belongs to lot 40 and also to lot 41, each with its own observation, so the test can
    // tell which of the two is preferred.
    Exec("INSERT INTO TGFCAB (NUNOTA, CODEMP, CODTIPOPER, DHTIPOPER, CODPARC, CODPARCTRANSP, CODVEICULO, NUMNOTA,"
         " NULOTENFE, NULOTENFSE, DTNEG) VALUES (1, 1, 1, '2026-01-01 00:00:00', 7, 8, 3, 555, 40, 41, '2026-01-10'),"
         " (2, 1, 1, '2026-01-01 00:00:00', 7, 0, 0, 556, 0, 0, '2026-01-10')");
    Exec("INSERT INTO TGFITE (NUNOTA, SEQUENCIA, CODEMP, CODPROD) VALUES (1, 2, 1, 100)");
  }
  void Exec(const char* sql) { dm->dba.ExecSQL(QString::fromUtf8(sql)); }
  QVariant Valor(const char* sql) { return dm->dba.SelectValue(QString::fromUtf8(sql)); }
};

TEST_P(NoteFollowUp, LotObservationNFeFirstAndNoneHidesIt) {
  TfrmFCAcompNFJanela f;
  // The second argument is the item's sequence; 0 opens the follow-up of the note itself.
  f.AbrirAcompanhamento(1, 0);
  EXPECT_EQ(f.lblObsLote->text(), QString::fromUtf8("Observação do Lote NF-e"));
  EXPECT_EQ(f.memObsLote->toPlainText(), QStringLiteral("Lote autorizado"));
  EXPECT_FALSE(f.memObsLote->isHidden());
  dvtest::Foto(f, "frmFCAcompNF.png");

  TfrmFCAcompNFJanela g;
  // The height is taken before opening, because opening a note without a lot hides the observation
  // and shrinks the form.
  const int altura = g.height();
  g.AbrirAcompanhamento(2, 0);
  EXPECT_TRUE(g.memObsLote->isHidden());
  EXPECT_TRUE(g.lblObsLote->isHidden());
  EXPECT_LT(g.height(), altura);
}

TEST_P(NoteFollowUp, NewEntriesTheirReferencesAndItem) {
  TfrmFCAcompNFJanela f;
  f.AbrirAcompanhamento(1, 2);
  // A product entry keeps the item given.
  f.Incluir();
  EXPECT_EQ(f.ediUsuario->text(), QStringLiteral("MARIA"));
  // The argument is the position in the reference group: 3 is the product, 7 the vehicle and 8 the
  // freight. The click handler is called directly with it.
  f.rgReferenciaClick(3);
  EXPECT_FALSE(f.looProduto->isHidden());
  EXPECT_TRUE(f.ediReferencia->isHidden());
  EXPECT_EQ(f.looProduto->currentText(), QStringLiteral("PARAFUSO"));
  f.memOcorrencias->setPlainText(QStringLiteral("Caixa amassada"));
  f.Gravar();
  EXPECT_EQ(Valor("SELECT REFERENCIA FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2").toString(), QStringLiteral("R"));
  EXPECT_EQ(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2").toString(),
            QStringLiteral("Caixa amassada"));
  EXPECT_EQ(Valor("SELECT CODUSU FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2").toInt(), 5);
  // Server date and time (the local clock stands for the server on SQLite).
  const TDateTime agora = dm->DataHoraServidor();
  EXPECT_EQ(os::ToQDate(agora), Valor("SELECT DHOCOR FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2").toDate());
  // The server's time is read again after the entry was written, so the two values may differ a
  // little; the tolerance covers that gap.
  EXPECT_NEAR(Valor("SELECT HRACT FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2").toInt(), HoraToInt(agora), 100);

  // An entry made for the item and switched to another reference belongs
  // to no item; "Veículo" stores "I" and shows kind and plate.
  f.Incluir();
  // The product is chosen first so that the entry holds item 2. Going on to the vehicle has to
  // take it off again, and the row is then found under SEQUENCIA 0.
  f.rgReferenciaClick(3);
  f.rgReferenciaClick(7);
  EXPECT_EQ(f.ediReferencia->text(), QStringLiteral("CAMINHAO( ABC1234 )"));
  EXPECT_EQ(f.lblReferencia->text(), QString::fromUtf8("Veículo:"));
  f.Gravar();
  EXPECT_EQ(Valor("SELECT REFERENCIA FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 0").toString(), QStringLiteral("I"));
  // The list shows both entries, the one of item 2 and the one that ended up with no item.
  EXPECT_EQ(f.modelo->rowCount(), 2);
  // The freight hides label and box; a word outside the table has no letter.
  f.rgReferenciaClick(8);
  EXPECT_TRUE(f.lblReferencia->isHidden());
  EXPECT_TRUE(f.ediReferencia->isHidden());
  EXPECT_EQ(TfrmFCAcompNFJanela::LetraReferencia(QStringLiteral("Outro")), QString());
  EXPECT_EQ(TfrmFCAcompNFJanela::PalavraReferencia(QStringLiteral("T")), QStringLiteral("Transportadora"));
}

TEST_P(NoteFollowUp, SeveralEntriesOnTheNoteItselfEachWithItsKey) {
  TfrmFCAcompNFJanela f;
  f.AbrirAcompanhamento(1, 0);
  // Three entries share note, sequence and reference, so NUACT alone keeps them apart. Each is
  // saved before the next is started.
  for (const char* texto : {"Primeira", "Segunda", "Terceira"}) {
    f.Incluir();
    f.memOcorrencias->setPlainText(QString::fromLatin1(texto));
    f.Gravar();
    // The entry just written is the current one.
    EXPECT_EQ(f.memOcorrencias->toPlainText(), QString::fromLatin1(texto));
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 0 AND REFERENCIA = 'N'").toInt(), 3);
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUACT) FROM TGFACT WHERE NUNOTA = 1").toInt(), 3);
  EXPECT_EQ(f.modelo->rowCount(), 3);
  // An entry changed and one deleted touch only themselves.
  f.queACT->First();
  // The first entry by key is "Primeira" and the last is "Terceira". After this change and the
  // deletion, "Corrigida" and the untouched "Segunda" must remain.
  f.memOcorrencias->setPlainText(QStringLiteral("Corrigida"));
  f.Gravar();
  f.queACT->Last();
  f.Excluir();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1").toInt(), 2);
  EXPECT_EQ(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 1 ORDER BY NUACT").toString(), QStringLiteral("Corrigida"));
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE OCORRENCIAS = 'Segunda'").toInt(), 1);
  // The product box is bound to the entry's item.
  f.Incluir();
  f.rgReferenciaClick(3);
  f.looProduto->setCurrentIndex(0);
  // A combo box does not emit activated() when its index is set from code, so the signal a user's
  // choice would cause is sent by hand.
  emit f.looProduto->activated(0);
  f.Gravar();
  // The dialog was opened for the note itself, yet the entry is stored under item 2, the item of
  // the product chosen.
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 2 AND REFERENCIA = 'R'").toInt(), 1);
}

TEST_P(NoteFollowUp, OkAsksToSaveAPendingEntry) {
  TfrmFCAcompNFJanela f;
  f.AbrirAcompanhamento(2, 0);
  f.Incluir();
  f.memOcorrencias->setPlainText(QStringLiteral("Atraso"));
  // The answer is queued before the click, because the question is asked and answered inside
  // btnOKClick. With "No" the entry is dropped and the table stays empty.
  script.script.Push(ui::mrNo);
  f.btnOKClick();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 2").toInt(), 0);
  TfrmFCAcompNFJanela g;
  g.AbrirAcompanhamento(2, 0);
  g.Incluir();
  g.memOcorrencias->setPlainText(QStringLiteral("Atraso"));
  script.script.Push(ui::mrYes);
  g.btnOKClick();
  EXPECT_EQ(script.script.Last().text, QString::fromUtf8("Deseja salvar alterações?"));
  EXPECT_EQ(Valor("SELECT OCORRENCIAS FROM TGFACT WHERE NUNOTA = 2").toString(), QStringLiteral("Atraso"));
}

TEST_P(NoteFollowUp, TheServiceShowsTheDialogModally) {
  RegistraFCAcompNF();
  QString titulo;
  // The handler is set up before the dialog is opened, since the call below does not return until
  // the dialog is closed.
  auto fecha = dvtest::QuandoModal<TfrmFCAcompNFJanela>([&](TfrmFCAcompNFJanela& d) {
    titulo = d.windowTitle();
    d.btnCancelaClick();
  });
  RegistroFrmFCAcompNF::Instancia().AbrirAcompanhamento(1);
  EXPECT_EQ(titulo, QStringLiteral("Acompanhamento de notas"));
  // The registration is global, so it is taken back for the tests that follow.
  RegistroFrmFCAcompNF::Registra(nullptr);
}

DV_DB_TEST_SUITE(NoteFollowUp);

// A class of its own, so this test can be instantiated for PostgreSQL alone while the inherited
// fixture data stays the same.
class NoteFollowUpStations : public NoteFollowUp {};

TEST_P(NoteFollowUpStations, TwoWorkstationsAddEntriesToOneNoteAtOnce) {
  // The workstations log in as this user, so INTERNO has to hold the digest of the password they
  // are given.
  dm->dba.ExecSQL(QStringLiteral("INSERT INTO TSIUSU (CODUSU, NOMEUSU, INTERNO) VALUES (6, 'JOAO', :I)"),
                  {{QStringLiteral("I"), {DigestSenha(QStringLiteral("JOAO"), QStringLiteral("acomp-1"))}}});
  // Each workstation adds five entries to note 1, which makes ten rows in all.
  const auto r = dvtest::RodaEstacoes(fresh_->Params(), QStringLiteral("JOAO"), QStringLiteral("acomp-1"),
                                      QStringLiteral("IncluiAcompanhamento"), {{"1", "5"}, {"1", "5"}}, 120000);
  ASSERT_EQ(r.size(), 2u);
  for (const auto& e : r) EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM TGFACT WHERE NUNOTA = 1 AND SEQUENCIA = 0").toInt(), 10);
  // Ten rows with ten different keys: the two workstations never got the same number.
  EXPECT_EQ(Valor("SELECT COUNT(DISTINCT NUACT) FROM TGFACT WHERE NUNOTA = 1").toInt(), 10);
}

DV_DB_TEST_SUITE_POSTGRES(NoteFollowUpStations);

}  // namespace
