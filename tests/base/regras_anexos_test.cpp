// Attachments window: new rows stamped and shown last, closing with pending
// changes, and opening files only after confirmation and never programs.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include "base/componentes/TovGrade.h"
#include "base/frmAnexos.h"
#include "platform/db/Query.h"
#include "tests/base/DmTSITest.h"

namespace {

// Drives the TfrmAnexos form through its dataset and button methods, with a scripted dialog
// service standing in for the operator. Answers are queued with Push or PushText before the call
// that asks the question, and the texts shown and documents opened are read back afterwards.
// AbreAnexos comes first in each test, because it chooses the code and type whose rows the later
// steps add to and check.
QString U(const char* s) { return QString::fromUtf8(s); }

class RegrasAnexos : public DmTSITest {
 protected:
  void Sql(const QString& s) { ASSERT_GE(dm->dba.ExecSQL(s), 0) << s.toStdString(); }
  // Fills only the file and the description, so any other column found set after the Post was not
  // given by the test.
  void Novo(TfrmAnexos& j, const QString& arquivo, const QString& descr) {
    j.queAnexos->Append();
    j.queAnexos->FieldByName(QStringLiteral("ARQUIVO")).SetAsString(arquivo);
    j.queAnexos->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(descr);
    j.queAnexos->Post();
  }
  QTemporaryDir temp;
};

TEST_P(RegrasAnexos, NovaLinhaCarimbadaEMostradaPorUltimo) {
  Sql(QStringLiteral("INSERT INTO TSIATA (TIPO, CODATA, SEQUENCIA, SEQUENCIAPR, DESCRICAO, ARQUIVO, DTALTER) VALUES "
                     "('N', 10, 0, 0, 'ANTIGO', '/x/a.txt', '2000-01-01 00:00:00')"));
  // Shares code 10 with the row above but has another type, so the count of 1 below shows that
  // AbreAnexos selects by type as well as by code.
  Sql(QStringLiteral("INSERT INTO TSIATA (TIPO, CODATA, SEQUENCIA, SEQUENCIAPR, DESCRICAO, ARQUIVO, DTALTER) VALUES "
                     "('P', 10, 0, 0, 'DE PARCEIRO', '/x/b.txt', '2000-01-01 00:00:00')"));
  dm->CodUsuLogado = 0;
  TfrmAnexos j;
  EXPECT_EQ(j.windowTitle(), U("Documentos Anexados"));
  j.AbreAnexos(10, QStringLiteral("N"), 0);
  EXPECT_EQ(j.queAnexos->RecordCount(), 1);
  Novo(j, QStringLiteral("/x/c.txt"), QStringLiteral("NOVO"));
  EXPECT_EQ(j.queAnexos->RecordCount(), 2);
  // The cursor must stay on the new row after the Post, since the field checks that follow read
  // the current record.
  EXPECT_EQ(j.queAnexos->RecNo(), 2);
  EXPECT_EQ(j.queAnexos->FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("NOVO"));
  EXPECT_EQ(j.queAnexos->FieldByName(QStringLiteral("TIPO")).AsString(), QStringLiteral("N"));
  EXPECT_FALSE(j.queAnexos->FieldByName(QStringLiteral("DTALTER")).IsNull());
  EXPECT_EQ(j.queAnexos->FieldByName(QStringLiteral("CODUSU")).AsInteger(), 0);
  // Required columns.
  j.queAnexos->Append();
  j.queAnexos->FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("SEM ARQUIVO"));
  EXPECT_THROW(j.queAnexos->Post(), Exception);
  // The refused Post leaves the row in Insert, and the closing steps below rely on it as their
  // pending change.
  EXPECT_EQ(j.queAnexos->State(), db::DataSetState::Insert);
  // Closing with the row pending: Cancel stays, No drops the row.
  script.script.Push(ui::mrCancel);
  // The question comes up even though the form is closed with mrOk; the queued Cancel keeps both
  // the form's row and its Insert state.
  j.done(ui::mrOk);
  EXPECT_EQ(script.script.Last().text, U("Janela Documentos Anexados:\nDeseja gravar as alterações ?"));
  EXPECT_EQ(j.queAnexos->State(), db::DataSetState::Insert);
  script.script.Push(ui::mrNo);
  j.done(ui::mrOk);
  EXPECT_EQ(j.queAnexos->State(), db::DataSetState::Browse);
  // Still 2 and not 3: the row without a file was dropped, while the posted ones stayed.
  EXPECT_EQ(j.queAnexos->RecordCount(), 2);
}

TEST_P(RegrasAnexos, AbreSoDocumentosConfirmados) {
  const QString doc = temp.filePath(QStringLiteral("nota.txt"));
  const QString prog = temp.filePath(QStringLiteral("instala.exe"));
  // Both files hold the same single byte, so the refusal of the program can only come from its
  // name.
  for (const QString& f : {doc, prog}) {
    QFile a(f);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("x");
  }
  TfrmAnexos j;
  j.AbreAnexos(11, QStringLiteral("P"), 0);
  j.btnVisualizarClick();  // no rows: nothing
  EXPECT_TRUE(script.script.shown.empty());
  struct Caso {
    QString arquivo;
    QString mensagem;
  } casos[] = {
      {temp.filePath(QStringLiteral("sumiu.txt")), U("Arquivo não encontrado!")},
      {temp.filePath(QStringLiteral("nao/existe/a.txt")), U("Diretório Inválido!")},
      {prog, U("Por segurança, programas não são abertos pelos documentos anexados.")},
  };
  int n = 0;
  for (const auto& c : casos) {
    Novo(j, c.arquivo, QStringLiteral("D%1").arg(++n));
    // Emptied on each turn so that the size of 1 counts the message of this click alone.
    script.script.shown.clear();
    j.btnVisualizarClick();
    ASSERT_EQ(script.script.shown.size(), 1u) << c.arquivo.toStdString();
    EXPECT_EQ(script.script.Last().text, c.mensagem);
    EXPECT_EQ(script.script.Last().type, ui::MsgDlgType::Error);
  }
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
  Novo(j, doc, QStringLiteral("DOC"));
  script.script.Push(ui::mrNo);
  j.btnVisualizarClick();
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
  script.script.Push(ui::mrYes);
  j.btnVisualizarClick();
  // Exactly one entry: the click answered No opened nothing, and the click answered Yes opened the
  // file once.
  EXPECT_EQ(script.script.openedDocuments, QStringList{doc});
}

TEST_P(RegrasAnexos, EscolheArquivo) {
  TfrmAnexos j;
  j.AbreAnexos(12, QStringLiteral("N"), 0);
  script.script.PushText(QStringLiteral("/docs/contrato.doc"));
  j.EscolheArquivo();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Escolha um Arquivo"));
  // Code 12 was opened without adding a row, so choosing a file starts the new record by itself
  // and leaves it unposted.
  EXPECT_EQ(j.queAnexos->State(), db::DataSetState::Insert);
  EXPECT_EQ(j.queAnexos->FieldByName(QStringLiteral("ARQUIVO")).AsString(), QStringLiteral("/docs/contrato.doc"));
}

DV_DB_TEST_SUITE(RegrasAnexos);

}  // namespace
