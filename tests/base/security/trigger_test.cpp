// The trigger tools: identification of the database's triggers against a
// standard list (window, difference file, e-mail, report), the trigger
// audit list with its comparison of two versions, and the launcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "base/TovQuery.h"
#include "base/componentes/TovGrade.h"
#include "base/dmEmail.h"
#include "base/security/frmAuditoria.h"
#include "base/security/frmAuditoriaTrigger.h"
#include "base/security/frmComparacao.h"
#include "base/security/frmIdentificadorTrigger.h"
#include "base/security/relIdentificadorTrigger.h"
#include "platform/db/Dialect.h"
#include "platform/db/MemoryTable.h"
#include "platform/os/Codec.h"
#include "platform/report/Motor.h"
#include "platform/report/Saidas.h"
#include "tests/base/DmTSITest.h"
#include "tests/base/email_servidorSmtp.h"
#include "tests/support/ErrosDoTeste.h"

using dvtest::MensagemDe;

namespace trigger_test {

// Triggers are created for real in the test database, while standard lists and difference files
// live in a temporary folder that goes away with the fixture.
class Triggers : public DmTSITest {
 protected:
  void SetUp() override {
    DmTSITest::SetUp();
    // A PostgreSQL trigger can only call a function, so one that does nothing is needed before
    // CriaTrigger.
    if (Pg())
      Db().ExecSQL(QStringLiteral(
          "CREATE FUNCTION DV_TESTE_TRG() RETURNS trigger AS $$ BEGIN RETURN NEW; END $$ LANGUAGE plpgsql"));
    // Fixes the version that appears in the difference file's name. The row is updated, not
    // inserted, so the base SetUp must have created it.
    Db().ExecSQL(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2010004 WHERE CHAVE = 'VERSAOATUALDB' AND CODUSU = 0"));
  }
  // A trigger on TSIEMP; `nome` as written in the DDL (quotes keep its case).
  void CriaTrigger(const QString& nome) {
    // The name goes into the DDL unchanged, so quotes passed by the caller reach the database.
    Db().ExecSQL(Pg() ? QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON TSIEMP FOR EACH ROW EXECUTE FUNCTION "
                                       "DV_TESTE_TRG()")
                            .arg(nome)
                      : QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON TSIEMP BEGIN SELECT 1; END").arg(nome));
  }
  // A standard file of scrambled names (default scrambling).
  QString Padrao(const QString& nome, const QStringList& triggers, TChaveListaTriggers chave = {27183, 31415, 14142}) {
    QStringList linhas;
    // The window decodes the file with the key from ChaveListaTriggers, so a list written with any
    // other key would not give back these names. The default here applies while no parameter sets
    // one.
    for (const QString& t : triggers) linhas << EmbaralhaNomeTrigger(t, chave);
    const QString arquivo = pasta_.filePath(nome);
    os::WriteTextLines(arquivo, linhas);
    return arquivo;
  }
  // Leaves the data set at its end. With texto it reads the displayed text, such as "Sim" or
  // "Não", instead of the stored value.
  static QStringList Coluna(db::DataSet& ds, const QString& campo, bool texto = false) {
    QStringList valores;
    for (ds.First(); !ds.Eof(); ds.Next()) valores << (texto ? ds.FieldByName(campo).Text() : ds.FieldByName(campo).AsString());
    return valores;
  }
  QTemporaryDir pasta_;
};

// The names are created out of order and with mixed case to show that the list is sorted with
// capitals before small letters, and that XTRG_FORA is left out.
TEST_P(Triggers, CatalogueListsTheTriggersStartingWithT) {
  CriaTrigger(QStringLiteral("TGF_B"));
  CriaTrigger(QStringLiteral("\"Tgf_Misto\""));
  CriaTrigger(QStringLiteral("XTRG_FORA"));
  CriaTrigger(QStringLiteral("tgf_a"));
  // Unquoted names are one name whatever their case: PostgreSQL keeps them
  // folded, and they come back as the data model writes them.
  EXPECT_EQ(TfrmIdentificadorTrigger::TriggersDaBase(*dm),
            Pg() ? QStringList({"TGF_A", "TGF_B", "Tgf_Misto"}) : QStringList({"TGF_B", "Tgf_Misto", "tgf_a"}));
}

TEST_P(Triggers, IdentificationWritesTheDifferenceFile) {
  // The quoted name keeps its mixed case in the database, while the standard list below has it in
  // capitals.
  for (const char* t : {"TGFCAB_ATU", "TGFFIN_INS", "TGFEXTRA", "\"Tgfmix_Caso\""}) CriaTrigger(QLatin1String(t));
  const QString arquivo =
      Padrao(QStringLiteral("SQL_padrao.txt"), {"TGFCAB_ATU", "TGFFIN_INS", "TSIUSU_DEL", "TGFMIX_CASO"});
  TfrmIdentificadorTrigger w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Identificador de Triggers"));
  // The blanks around the path check that it is trimmed before use.
  w.edtArquivo->setText(QStringLiteral("  ") + arquivo + QStringLiteral(" "));
  // Chosen before executing to show that a new run goes back to "both" and lists all the rows.
  w.rbNao->setChecked(true);
  w.btnExecutarClick();

  EXPECT_TRUE(w.rbAmbos->isChecked());
  // The standard names keep the order of the file, in the raw list as well as in the compared one.
  EXPECT_EQ(Coluna(*w.rxArqPadrao, QStringLiteral("NomeTrigger")),
            QStringList({"TGFCAB_ATU", "TGFFIN_INS", "TSIUSU_DEL", "TGFMIX_CASO"}));
  EXPECT_EQ(Coluna(*w.rxModelo, QStringLiteral("NomeTrigger")),
            QStringList({"TGFCAB_ATU", "TGFFIN_INS", "TSIUSU_DEL", "TGFMIX_CASO"}));
  // A name differing only in case is missing, and the database's one is not official.
  EXPECT_EQ(Coluna(*w.rxModelo, QStringLiteral("Existe"), true), QStringList({"Sim", "Sim", "Não", "Não"}));
  // The opposite direction: what the database has and the standard list lacks.
  EXPECT_EQ(Coluna(*w.rxBase, QStringLiteral("NomeTrigger")), QStringList({"TGFEXTRA", "Tgfmix_Caso"}));

  // Written next to the standard file, with the version from SetUp in its name.
  EXPECT_EQ(w.ArquivoDiferenca, pasta_.filePath(QStringLiteral("SQL_2010004_ArqDiferenca.txt")));
  const TChaveListaTriggers chave = ChaveListaTriggers(*dm);
  // Built from UTF-8 because the suffix "Não existe" has an accent; name and suffix are scrambled
  // together as one line.
  const auto e = [&](const char* t) { return EmbaralhaNomeTrigger(QString::fromUtf8(t), chave); };
  const QString a46(46, QLatin1Char('*')), a50(50, QLatin1Char('*'));
  // Frames and headings stay readable and only the trigger lines are scrambled. The position of
  // each line matters, as a later test picks lines by index.
  EXPECT_EQ(os::ReadTextLines(w.ArquivoDiferenca),
            QStringList({a46, "Relação de triggers existentes ou não na base.", a46, "", e("TGFCAB_ATU  -  Existe"),
                         e("TGFFIN_INS  -  Existe"), e("TSIUSU_DEL  -  Não existe"), e("TGFMIX_CASO  -  Não existe"), "",
                         a50, "Relação de triggers que não tem no arquivo padrão.", a50, "", e("TGFEXTRA"),
                         e("Tgfmix_Caso")}));
  // The same run also fills the report: group 1 for triggers found, 2 for those missing and 3 for
  // those not official, two rows each here.
  EXPECT_EQ(Coluna(w.Relatorio->rxRelatorio(), QStringLiteral("CHAVE")), QStringList({"1", "1", "2", "2", "3", "3"}));

  // "A&plicar" filters the model rows by the choice.
  const struct {
    QRadioButton* botao;
    QStringList nomes;
  } escolhas[] = {{w.rbNao, {"TSIUSU_DEL", "TGFMIX_CASO"}},
                  {w.rbSim, {"TGFCAB_ATU", "TGFFIN_INS"}},
                  {w.rbAmbos, {"TGFCAB_ATU", "TGFFIN_INS", "TSIUSU_DEL", "TGFMIX_CASO"}}};
  // The choices follow one another on the same window, so each filter must replace the one before.
  // If they added up, "Sim" after "Não" would leave no rows.
  for (const auto& c : escolhas) {
    c.botao->setChecked(true);
    w.btnAplicarClick();
    EXPECT_EQ(Coluna(*w.rxModelo, QStringLiteral("NomeTrigger")), c.nomes) << c.botao->text().toStdString();
  }
}

TEST_P(Triggers, AllStandardTriggersAndNoOthers) {
  CriaTrigger(QStringLiteral("TGFCAB_ATU"));
  CriaTrigger(QStringLiteral("TGFFIN_INS"));
  // Scrambled with the parameter's key, not the default one.
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('DV_EMBTRIGGER', 0, 'T', "
                              "'101;202;303')"));
  // The three numbers of the parameter's text, in the same order.
  const TChaveListaTriggers chave{101, 202, 303};
  TfrmIdentificadorTrigger w;
  // Listed in the reverse of alphabetical order, so the lines checked below prove that the file's
  // order is kept.
  w.edtArquivo->setText(Padrao(QStringLiteral("SQL_todos.txt"), {"TGFFIN_INS", "TGFCAB_ATU"}, chave));
  w.btnExecutarClick();
  EXPECT_EQ(Coluna(*w.rxModelo, QStringLiteral("Existe"), true), QStringList({"Sim", "Sim"}));
  EXPECT_TRUE(w.rxBase->IsEmpty());
  const QStringList linhas = os::ReadTextLines(w.ArquivoDiferenca);
  EXPECT_EQ(linhas.mid(4, 2), QStringList({EmbaralhaNomeTrigger(QStringLiteral("TGFFIN_INS  -  Existe"), chave),
                                            EmbaralhaNomeTrigger(QStringLiteral("TGFCAB_ATU  -  Existe"), chave)}));
  // After the names come a blank line at 6 and the second heading at 7 to 9. With no unofficial
  // trigger, a scrambled sentence takes the place of the list.
  EXPECT_EQ(linhas.mid(10),
            QStringList({"", EmbaralhaNomeTrigger(QStringLiteral("Nesta base não existe triggers não oficiais."), chave)}));
}

TEST_P(Triggers, RefusalsAndButtonsBeforeExecuting) {
  TfrmIdentificadorTrigger w;
  // The three buttons need the result of an execution; before one they show a message and return,
  // without raising.
  for (auto botao : {&TfrmIdentificadorTrigger::btnAplicarClick, &TfrmIdentificadorTrigger::btnEmailClick,
                     &TfrmIdentificadorTrigger::btnRelatorioClick}) {
    (w.*botao)();
    EXPECT_EQ(script.script.Last().text, QStringLiteral("Favor primeiro clicar no botão executar."));
  }
  // A missing file is raised as an exception, unlike the messages above, so it stops the
  // execution.
  EXPECT_EQ(MensagemDe([&] { w.btnExecutarClick(); }), QStringLiteral("Favor selecionar um arquivo padrão."));

  // No trigger in the database.
  w.edtArquivo->setText(Padrao(QStringLiteral("SQL_p.txt"), {"TGFCAB_ATU"}));
  // With a valid list but no trigger in the database, the run ends in a message, not an exception.
  w.btnExecutarClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Não existem registros!"));

  // An Oracle database wants an "ORCL_" file: the edit and both grids are cleared.
  CriaTrigger(QStringLiteral("TGFEXTRA"));
  // Fills both grids first; without a row in each, finding them empty after the refusal would
  // prove nothing.
  w.btnExecutarClick();
  ASSERT_EQ(w.rxModelo->RecordCount(), 1);
  ASSERT_EQ(w.rxBase->RecordCount(), 1);
  // Only the flag changes, the connection stays the same. It is enough because the refusal depends
  // on the file name's prefix.
  dm->BancoOracle = true;
  EXPECT_EQ(MensagemDe([&] { w.btnExecutarClick(); }), QStringLiteral("Favor selecionar um arquivo padrão Oracle."));
  EXPECT_TRUE(w.edtArquivo->text().isEmpty());
  EXPECT_TRUE(w.rxModelo->IsEmpty());
  EXPECT_TRUE(w.rxBase->IsEmpty());
  dm->BancoOracle = false;
  // No such file was created, yet the refusal is about the prefix: the name is checked before the
  // file is read.
  w.edtArquivo->setText(pasta_.filePath(QStringLiteral("ORCL_p.txt")));
  EXPECT_EQ(MensagemDe([&] { w.btnExecutarClick(); }), QStringLiteral("Favor selecionar um arquivo padrão SQL."));
}

TEST_P(Triggers, PathIsKeptPerUserAndAnUnreadableFileKeepsTheLinesLoaded) {
  CriaTrigger(QStringLiteral("TGFCAB_ATU"));
  const QString arquivo = Padrao(QStringLiteral("SQL_p.txt"), {"TGFCAB_ATU"});
  {
    // On the heap because closing the window deletes it; a local object would be destroyed twice.
    auto* w = new TfrmIdentificadorTrigger;
    // Queues the path that the file dialog opened by the next click will answer.
    script.script.PushText(arquivo);
    w->btnAbrirClick();
    EXPECT_EQ(w->edtArquivo->text(), arquivo);
    EXPECT_EQ(w->Linhas.size(), 1);
    w->close();  // stores the path and frees the window
    // No event loop runs here, so the pending deletion has to be carried out by hand before a
    // second window is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TfrmIdentificadorTrigger w;
  EXPECT_EQ(w.edtArquivo->text(), arquivo);
  // Set by hand, standing for lines loaded earlier, and scrambled with the key the window will use
  // to decode them.
  w.Linhas = QStringList{EmbaralhaNomeTrigger(QStringLiteral("TGFCAB_ATU"), ChaveListaTriggers(*dm))};
  // A folder of that name now: there, but not readable as a file.
  ASSERT_TRUE(QFile::remove(arquivo));
  // A folder under the same name passes a test for existence but cannot be opened as a file, which
  // is the failure wanted. The run then has to use the lines already in memory.
  ASSERT_TRUE(QDir().mkdir(arquivo));
  w.btnExecutarClick();
  EXPECT_EQ(Coluna(*w.rxModelo, QStringLiteral("NomeTrigger")), QStringList{"TGFCAB_ATU"});
}

TEST_P(Triggers, EmailCarriesTheDifferenceFileToSupport) {
  CriaTrigger(QStringLiteral("TGFCAB_ATU"));
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIPAR (CHAVE, CODUSU, TIPO, TEXTO) VALUES ('EMAILSUPTVL', 0, 'T', "
                              "'suporte@datavarro.com.br')"));
  // A local server receives the message, so nothing leaves the machine; its port is asked for at
  // run time.
  ServidorSmtpTeste servidor;
  dm->ConfigSMTP.ServidorSMTP = QStringLiteral("127.0.0.1");
  dm->ConfigSMTP.PortaSMTP = servidor.Porta();
  dm->ConfigSMTP.SegurancaSMTP = QStringLiteral("N");
  dm->ConfigSMTP.TipoSMTP = QStringLiteral("N");
  dm->NomeUsuLogado = QStringLiteral("ANA");
  dm->EmailUsuLogado = QStringLiteral("ana@empresa.com.br");
  TfrmIdentificadorTrigger w;
  w.edtArquivo->setText(Padrao(QStringLiteral("SQL_p.txt"), {"TGFCAB_ATU"}));
  // The difference file must exist first, as the e-mail button refuses to act before an execution.
  w.btnExecutarClick();
  w.btnEmailClick();
  const auto msgs = servidor.Mensagens();
  ASSERT_EQ(msgs.size(), 1);
  // The sender is the logged user's address and the recipient comes from the EMAILSUPTVL
  // parameter.
  EXPECT_EQ(msgs.at(0).remetente, "<ana@empresa.com.br>");
  EXPECT_EQ(msgs.at(0).destinatarios, QList<QByteArray>{"<suporte@datavarro.com.br>"});
  // The subject has accents, so it travels as a Base64 encoded word in ISO-8859-1, and the
  // expected header is built the same way.
  EXPECT_TRUE(msgs.at(0).dados.contains(
      "Subject: =?ISO-8859-1?B?" + QStringLiteral("Arquivo de relação de triggers").toLatin1().toBase64() + "?="));
  EXPECT_TRUE(msgs.at(0).dados.contains("filename=\"SQL_2010004_ArqDiferenca.txt\""));
}

TEST_P(Triggers, ReportGroupsTheRowsForTheCompany) {
  Db().ExecSQL(QStringLiteral("INSERT INTO TSIEMP (CODEMP, RAZAOSOCIAL, CGC, SIMPLES) VALUES (7, 'ACME LTDA', "
                              "'12345678000190', 'N')"));
  // Rows are added with the groups mixed (3, 1, 2, 1), so that the order in the printed report can
  // only come from sorting.
  TrelIdentificadorTrigger r;
  r.Adiciona(3, QStringLiteral("TGFEXTRA"));
  r.Adiciona(1, QStringLiteral("TGFCAB_ATU"));
  r.Adiciona(2, QStringLiteral("TSIUSU_DEL"));
  r.Adiciona(1, QStringLiteral("TGFFIN_INS"));
  r.Prepara(7);
  rel::SaidaDespejo despejo;
  rel::Motor(r.Relatorio()).Imprime(despejo);
  QStringList textos;
  // The first four fields of a dumped line are skipped. Taking everything from the fifth onwards
  // keeps a text whole even when it contains a semicolon.
  for (const QString& l : despejo.resultado.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) textos << l.section(QLatin1Char(';'), 4);
  // Finds a whole text, not a part of one, and gives -1 when it is absent.
  const auto pos = [&](const char* t) { return textos.indexOf(QString::fromUtf8(t)); };
  for (const char* t : {"Relatório Comparativo de Triggers", "Empresa:", "ACME LTDA", "CNPJ:", "12345678000190",
                        "Responsável pela Empresa", "Implantador", "Consultor/Monitor"})
    EXPECT_GE(pos(t), 0) << t;
  // One signature line for each of the three signers looked for above.
  EXPECT_EQ(textos.count(QStringLiteral("__________________________")), 3);
  // Groups in CHAVE order, the file's order kept inside a group.
  const int g1 = pos("Triggers que existem na base"), g2 = pos("Triggers que NÃO existem na base"),
            g3 = pos("Triggers não Oficiais");
  // A missing text has position -1 and would pass as "before" the next one. With the first
  // position known to be valid, the strict chain below also fails if any later text is missing.
  ASSERT_GE(g1, 0);
  EXPECT_LT(g1, pos("TGFCAB_ATU"));
  EXPECT_LT(pos("TGFCAB_ATU"), pos("TGFFIN_INS"));
  EXPECT_LT(pos("TGFFIN_INS"), g2);
  EXPECT_LT(g2, pos("TSIUSU_DEL"));
  EXPECT_LT(pos("TSIUSU_DEL"), g3);
  EXPECT_LT(g3, pos("TGFEXTRA"));
}

// ---- the audit list -----------------------------------------------------------------

class AuditoriaTrigger : public DmTSITest {
 protected:
  // The date is ISO text and the body is bound as a memo, so line breaks inside it reach the table
  // as given.
  void Log(int id, const char* data, const char* tipo, const char* nome, const QString& corpo) {
    Db().ExecSQL(QStringLiteral("INSERT INTO AUDIT_DDL_TRG (LOG_ID, DTALTER, USER_OS, TIPO_OBJETO, NAME_OBJETO, "
                                "EVENTO, BEFORE_TRG_BODY) VALUES (:ID, :DT, 'ana', :TIPO, :NOME, 'ALTER', :CORPO)"),
                 {{QStringLiteral("ID"), {id, db::FieldType::Integer}},
                  {QStringLiteral("DT"), {QDateTime::fromString(QLatin1String(data), Qt::ISODate), db::FieldType::DateTime}},
                  {QStringLiteral("TIPO"), {QLatin1String(tipo), db::FieldType::String}},
                  {QStringLiteral("NOME"), {QLatin1String(nome), db::FieldType::String}},
                  {QStringLiteral("CORPO"), {corpo, db::FieldType::Memo}}});
  }
  // The system's temporary folder is shared, so the test compares this list before and after
  // instead of expecting it to be empty.
  QStringList Temporarios() {
    return QDir(QDir::tempPath()).entryList({QStringLiteral("trigger-*")}, QDir::Files);
  }
};

TEST_P(AuditoriaTrigger, ComparesTwoVersionsAndRemovesTheirFiles) {
  // The two versions also differ in their line ends, LF here and CRLF in the older one. Only the
  // second line may show as changed, so line ends must not count as a difference.
  Log(1, "2026-03-02T10:00:00", "TRIGGER", "TGFCAB_ATU", QStringLiteral("begin\nx := 2;\ny := 0;\nend;"));
  Log(2, "2026-03-01T10:00:00", "TRIGGER", "TGFCAB_ATU", QStringLiteral("begin\r\nx := 1;\r\ny := 0;\r\nend;"));
  Log(3, "2026-03-01T09:00:00", "TRIGGER", "TGFAAA", QStringLiteral("begin end;"));
  TfrmAuditoriaTrigger w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Auditoria de Trigger"));
  EXPECT_TRUE(w.mnuCompararTrigger->isEnabled());
  // Ordered by object name.
  ASSERT_EQ(w.queAuditoria->RecordCount(), 3);
  w.queAuditoria->First();
  EXPECT_EQ(w.queAuditoria->FieldByName(QStringLiteral("NAME_OBJETO")).AsString(), QStringLiteral("TGFAAA"));
  EXPECT_FALSE(w.queAuditoria->FieldByName(QStringLiteral("LOG_ID")).Visible);
  EXPECT_EQ(w.queAuditoria->FieldByName(QStringLiteral("BEFORE_TRG_BODY")).DisplayLabel, QStringLiteral("Script"));

  const QStringList antes = Temporarios();
  // Row 0 is TGFAAA and rows 1 and 2 are the versions of TGFCAB_ATU. The third selection is
  // refused and the first two stay selected.
  w.SelecionaLinha(0);
  w.SelecionaLinha(1);
  EXPECT_EQ(MensagemDe([&] { w.SelecionaLinha(2); }),
            QStringLiteral("Somente dois registros podem ser selecionados para comparação."));
  EXPECT_EQ(w.LinhasSelecionadas(), (QList<int>{0, 1}));
  EXPECT_EQ(MensagemDe([&] { w.mnuCompararTriggerClick(); }),
            QStringLiteral("Objetos diferentes não podem ser comparados."));
  // A refused comparison leaves no temporary file behind.
  EXPECT_EQ(Temporarios(), antes);

  w.grdAuditoria->clearSelection();
  w.SelecionaLinha(2);
  EXPECT_EQ(MensagemDe([&] { w.mnuCompararTriggerClick(); }),
            QStringLiteral("Selecione dois registros do mesmo objeto para comparação."));
  w.SelecionaLinha(1);
  QStringList grade;
  QStringList arquivos;
  // The comparison opens a modal dialog that blocks the click below, so this is armed first and
  // fires inside the dialog's own event loop. It reads the grid and then rejects the dialog;
  // without that the test would hang.
  QTimer::singleShot(0, [&] {
    for (QWidget* janela : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TfrmComparacao*>(janela)) {
        // Starts at 1 because row 0 is not part of the compared text.
        for (int r = 1; r < c->Comparacao.Linhas(); ++r)
          grade << c->Comparacao.Coluna(0, r) + QLatin1Char('|') + c->Comparacao.Coluna(1, r) + QLatin1Char('|') +
                       c->Comparacao.Coluna(2, r);
        // Copied while the dialog is open, when the files must still exist; they are checked again
        // once it has closed.
        arquivos = w.UltimosArquivos;
        for (const QString& a : arquivos) EXPECT_TRUE(QFileInfo::exists(a)) << a.toStdString();
        c->reject();
      }
  });
  // Each row read is the line number, the left text and the right text, with "x" marking a changed
  // line. LOG_ID 1 has the later date, so ascending ids would put the versions on the wrong sides.
  w.mnuCompararTriggerClick();
  // The older version on the left.
  EXPECT_EQ(grade.join(QLatin1Char('/')).toStdString(), "  1|begin|begin/x 2|x := 1;|x := 2;/  3|y := 0;|y := 0;/  4|end;|end;");
  ASSERT_EQ(arquivos.size(), 2);
  // Both files are gone after the comparison, and their names do not reveal the object compared.
  for (const QString& a : arquivos) {
    EXPECT_FALSE(QFileInfo::exists(a)) << a.toStdString();
    EXPECT_FALSE(QFileInfo(a).fileName().contains(QStringLiteral("TGFCAB"), Qt::CaseInsensitive));
  }
}

TEST_P(AuditoriaTrigger, LauncherOpensEachToolAndAsksToEnd) {
  TfrmAuditoria launcher;
  EXPECT_EQ(launcher.windowTitle(), QStringLiteral("Auditoria"));
  EXPECT_TRUE(launcher.tvAuditoria->topLevelItem(0)->isExpanded());
  QStringList abertas;
  // The function that shows a window is a static member shared by all launchers, so the current
  // one is kept to be put back.
  const auto anterior = TfrmAuditoria::ExibeModal;
  // Notes the class of each window and closes it at once, so no modal loop waits for a user.
  TfrmAuditoria::ExibeModal = [&](QWidget* janela) {
    abertas << QString::fromLatin1(janela->metaObject()->className());
    janela->close();
  };
  // The answer is queued before the double click because the question comes within that call. "No"
  // leaves the launcher open, so the second tool can be opened from it.
  script.script.Push(ui::mrNo);
  launcher.tvAuditoriaDblClick(launcher.itmIdentificador);
  EXPECT_EQ(script.script.Last().text, QStringLiteral("Deseja encerrar auditoria?"));
  EXPECT_NE(launcher.result(), QDialog::Accepted);
  script.script.Push(ui::mrYes);
  launcher.tvAuditoriaDblClick(launcher.itmConteudo);
  EXPECT_EQ(launcher.result(), QDialog::Accepted);
  // Must happen before the test ends: the replacement refers to the local list abertas, which no
  // longer exists afterwards.
  TfrmAuditoria::ExibeModal = anterior;
  // Carries out the deletions that closing the windows left pending, as no event loop runs here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(abertas, QStringList({"TfrmIdentificadorTrigger", "TfrmAuditoriaTrigger"}));
}

// A TEST_P only runs once its suite is instantiated, so each of the two fixtures needs its own
// line.
DV_DB_TEST_SUITE(Triggers);
DV_DB_TEST_SUITE(AuditoriaTrigger);

}  // namespace trigger_test
