// The digital fiscal book window as a fiscal clerk meets it: opened from the
// main window's Fiscal menu, its checks, the company chooser, a run stopped
// from its progress panel, several companies and the error listing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/dualList.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmEFD.h"
#include "tests/support/ErrosDoTeste.h"
#include "platform/os/DateTime.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/notes/MotorNotasTest.h"
#include "tests/support/ErrosDoTeste.h"
#include "tests/support/Fotos.h"
#include "tests/support/Modal.h"

namespace telaEFD_test {

QString U(const char* t) { return QString::fromUtf8(t); }

class EfdTela : public MotorNotasTest {
 protected:
  void SetUp() override {
    MotorNotasTest::SetUp();
    // Companies whose 0000 has every field the layout requires.
    Insere("TSICID", {{"CODCID", 1}, {"NOMECID", "SAO PAULO"}, {"UF", 35}, {"CODMUNFIS", 3550308}});
    for (int codemp : {7, 12}) {
      Insere("TSIEMP", {{"CODEMP", codemp}, {"RAZAOSOCIAL", QStringLiteral("EMPRESA %1").arg(codemp)},
                        {"NOMEFANTASIA", QStringLiteral("EMPRESA %1").arg(codemp)}, {"RAZAOABREV", "E"},
                        {"CODEMPMATRIZ", 0}, {"SIMPLES", "N"}, {"CODCID", 1}, {"INSCESTAD", "110.042.490.114"},
                        {"CGC", "12345678000195"}});
      Insere("TGFEMP", {{"CODEMP", codemp}, {"GERARLIVROS", "S"}, {"PERFILEFD", "B"}, {"TIPOATIVIDADE", "1"}});
      for (const char* r : {"0000", "0150", "0990", "9999"})
        Insere("TGFEFR", {{"CODEMP", codemp}, {"BLOCO", QString::fromLatin1(r).left(1)}, {"REGISTRO", r},
                          {"TIPO", 0}, {"GERARREGISTRO", "S"}, {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
      for (const char* b : {"0", "9"})
        Insere("TGFEFB", {{"CODEMP", codemp}, {"BLOCO", b}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
    }
    fiscal::RegistraTelaEFD(modelo);
  }
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmEFD"));
    ui::RemoveClasse(QStringLiteral("TfrmAjustesApuracao"));
    MotorNotasTest::TearDown();
  }
  void Preenche(TfrmEFD& j, const QString& empresa) {
    j.pesEmpresa->SetText(empresa);
    j.datIni->SetValue(os::EncodeDate(2012, 12, 1));
    j.datFim->SetValue(os::EncodeDate(2012, 12, 31));
    j.ediDiretorio->setText(pasta.path());
    j.ediArquivo->setText("efd.txt");
  }
  TModeloMenu modelo;
  QTemporaryDir pasta;
};

TEST_P(EfdTela, OpenedFromTheFiscalMenuWithItsChecks) {
  EXPECT_EQ(modelo.ClassesDoCodigo(18103), QStringList{QStringLiteral("TFRMEFD")});
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  TfrmEFD* j = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmEFD")) {
      a->trigger();
      QApplication::processEvents();
      j = qobject_cast<TfrmEFD*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->windowTitle(), U("Geração de Arquivo - EFD - Escrituração Fiscal Digital"));
  EXPECT_EQ(j->comUF->currentText(), " TODAS");
  EXPECT_FALSE(j->cboVersao->isEnabled());
  EXPECT_FALSE(j->grpProgresso->isVisible());
  Preenche(*j, "7");
  j->pesEmpresaExit();
  EXPECT_EQ(j->ediPerfilEFD->text(), "Perfil B");
  EXPECT_TRUE(dvtest::Foto(principal, "efd_janela.png"));

  j->datIni->SetValue(os::EncodeDate(2012, 11, 25));
  j->datFim->SetValue(os::EncodeDate(2012, 12, 5));
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnOKClick(); }), U("Período inválido."));
  EXPECT_TRUE(j->btnOK->isEnabled());
  Preenche(*j, "7");
  j->comUF->setCurrentText("XX");
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnOKClick(); }), U("Informe uma UF válida na lista de UFs."));
  j->comUF->setCurrentText("sp");
  j->btnOKClick();
  EXPECT_EQ(j->comUF->currentText(), "SP");
  EXPECT_EQ(j->cboVersao->currentIndex(), 5);
  EXPECT_TRUE(script.script.Last().text.startsWith(U("Geração concluída com sucesso! Em ")));
  EXPECT_TRUE(QFile::exists(pasta.filePath("efd.txt")));
  // No data problems: no listing is opened.
  EXPECT_TRUE(script.script.openedDocuments.isEmpty());
  // The timing list only when asked for, and the choice kept.
  EXPECT_FALSE(QFile::exists(pasta.filePath("tempos_efd.txt")));
  j->popTempos->setChecked(true);
  j->btnOKClick();
  EXPECT_TRUE(QFile::exists(pasta.filePath("tempos_efd.txt")));
  j->SalvaConfiguracoes();
  TfrmEFD outra;
  EXPECT_TRUE(outra.popTempos->isChecked());
}

TEST_P(EfdTela, TheMenusSwitchesAndCostKindReachTheRun) {
  TfrmEFD j;
  Preenche(j, "7");
  efd::OpcoesEFD o = j.ValidaFiltros();
  EXPECT_FALSE(o.tirarISS);
  EXPECT_EQ(o.custoInventario, 0);
  j.mnuTirarISS->setChecked(true);
  j.mnuCusto[3]->trigger();
  o = j.ValidaFiltros();
  EXPECT_TRUE(o.tirarISS);
  EXPECT_EQ(o.custoInventario, 3);
}

TEST_P(EfdTela, ChooserAndSeveralCompanies) {
  dvtest::PastaFotosGarantida fotos;
  TfrmEFD j;
  j.resize(800, 500);
  j.show();
  Preenche(j, "0");
  // Cancelled chooser.
  auto cancela = dvtest::QuandoModal<QDialog>([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Escolha as Empresas");
    EXPECT_TRUE(dvtest::Foto(d, "efd_escolha_empresas.png"));
    d.reject();
  });
  j.btnOKClick();
  EXPECT_EQ(script.script.Last().text, U("Cancelado pelo usuário."));
  EXPECT_EQ(j.pesEmpresa->Text(), "0");
  // Both companies chosen: one file each, named with the company code.
  auto escolhe = dvtest::QuandoModal<QDialog>([](QDialog& d) {
    auto* od = d.findChild<TOrigemDestino*>();
    od->IncluiTodosClick();
    d.accept();
  });
  j.btnOKClick();
  EXPECT_EQ(j.EmpresasEscolhidas, "00007-00012-");
  EXPECT_EQ(j.pesEmpresa->Text(), "0");
  EXPECT_TRUE(QFile::exists(pasta.filePath("efd007.txt")));
  EXPECT_TRUE(QFile::exists(pasta.filePath("efd012.txt")));
  EXPECT_TRUE(script.script.Last().text.startsWith(U("Geração concluída com sucesso! Em ")));
  // The choice is kept for the next time.
  j.SalvaConfiguracoes();
  TfrmEFD outra;
  EXPECT_EQ(outra.EmpresasEscolhidas, "00007-00012-");
  EXPECT_EQ(outra.ediDiretorio->text(), pasta.path());
}

TEST_P(EfdTela, StoppedRunLeavesNoFileAndErrorsAreOpened) {
  dvtest::PastaFotosGarantida fotos;
  TfrmEFD j;
  j.resize(800, 500);
  j.show();
  Preenche(j, "7");
  // Cancelar pressed while the run goes: no file is left behind.
  QTimer::singleShot(0, &j, [&] {
    EXPECT_TRUE(j.grpProgresso->isVisible());
    EXPECT_FALSE(j.btnOK->isEnabled());
    EXPECT_FALSE(j.labRegistro->text().isEmpty());
    EXPECT_TRUE(dvtest::Foto(j, "efd_em_andamento.png"));
    j.btnCancelar->click();
  });
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }), U("Cancelado pelo usuário."));
  EXPECT_TRUE(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(j.btnOK->isEnabled());
  EXPECT_FALSE(j.grpProgresso->isVisible());
  // A company without configuration: its message and no file.
  Exec("DELETE FROM TGFEFR WHERE CODEMP = 7");
  j.btnOKClick();
  EXPECT_EQ(script.script.Last().text, efd::MensagemSemConfiguracao(7));
  EXPECT_FALSE(QFile::exists(pasta.filePath("efd.txt")));
  // A company without CNPJ is refused before any file is written.
  Exec("INSERT INTO TGFEFB (CODEMP, BLOCO, TIPO, GERARBLOCO) VALUES (99, '0', 0, 'S')");
  Exec("INSERT INTO TGFEFR (CODEMP, BLOCO, REGISTRO, TIPO, GERARREGISTRO, GERARENTRADA, GERARSAIDA) "
       "VALUES (99, '0', '0000', 0, 'S', 'S', 'S')");
  Insere("TSIEMP", {{"CODEMP", 99}, {"RAZAOSOCIAL", "EMPRESA 99"}, {"RAZAOABREV", "E"}, {"CODEMPMATRIZ", 0},
                    {"SIMPLES", "N"}, {"INSCESTAD", "110042490114"}});
  j.pesEmpresa->SetText("99");
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }),
            U("A empresa 99 está sem CNPJ no cadastro de empresas: o arquivo não foi gerado."));
  EXPECT_FALSE(QFile::exists(pasta.filePath("efd.txt")));
  // A book row whose note has no items: the file and its error listing,
  // opened in the desktop's program.
  Exec("UPDATE TSIEMP SET CGC = '12345678000195' WHERE CODEMP = 99");
  for (const char* r : {"C001", "C100", "C170", "C990"})
    Insere("TGFEFR", {{"CODEMP", 99}, {"BLOCO", "C"}, {"REGISTRO", r}, {"TIPO", 0}, {"GERARREGISTRO", "S"},
                      {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  Insere("TGFEFB", {{"CODEMP", 99}, {"BLOCO", "C"}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  TOP(100, "C", {{"ATUALLIVFIS", "E"}});
  Nota(9901, 100, "C", {{"CODEMP", 99}, {"NUMNOTA", 77}, {"STATUSNOTA", "L"}, {"DTNEG", Dt(2012, 12, 5)}});
  Insere("TGFLIV", {{"NUNOTA", 9901}, {"SEQUENCIA", 1}, {"ORIGEM", "E"}, {"CODEMP", 99}, {"NUMNOTA", 77},
                    {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 12, 5)}, {"DHMOV", DtHr(2012, 12, 5)}, {"ENTSAI", "E"},
                    {"EMPPARC", "P"}, {"CODMODDOC", 55}, {"CODCFO", 1102}, {"VLRCTB", 10}});
  j.btnOKClick();
  EXPECT_EQ(script.script.openedDocuments, QStringList{pasta.filePath("efd.txt.erro")});
  EXPECT_TRUE(QFile::exists(pasta.filePath("efd.txt")));
  // The closing message says the listing has lines.
  EXPECT_TRUE(script.script.Last().text.endsWith(
      U("\nA listagem de erros tem linhas: confira-as antes de entregar o arquivo (") + pasta.filePath("efd.txt.erro") +
      ")."))
      << script.script.Last().text.toStdString();
}

TEST_P(EfdTela, TheRunWritesTheDocumentsAndCancelarStopsItInBlockC) {
  for (const char* r : {"C001", "C100", "C990"})
    Insere("TGFEFR", {{"CODEMP", 7}, {"BLOCO", "C"}, {"REGISTRO", r}, {"TIPO", 0}, {"GERARREGISTRO", "S"},
                      {"GERARENTRADA", "S"}, {"GERARSAIDA", "S"}});
  Insere("TGFEFB", {{"CODEMP", 7}, {"BLOCO", "C"}, {"TIPO", 0}, {"GERARBLOCO", "S"}});
  // A cancelled sale of December.
  Insere("TGFLIV", {{"NUNOTA", -1}, {"SEQUENCIA", 1}, {"ORIGEM", "C"}, {"CODEMP", 7}, {"NUMNOTA", 5},
                    {"SERIENOTA", "1"}, {"DTDOC", DtHr(2012, 12, 5)}, {"DHMOV", DtHr(2012, 12, 5)}, {"ENTSAI", "S"},
                    {"CODMODDOC", 55}, {"CODCFO", 5102}});
  TfrmEFD j;
  j.show();
  Preenche(j, "7");
  j.btnOKClick();
  QFile f(pasta.filePath("efd.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("\r\n|C100|1|0||55|02|1|5|"));
  f.close();
  // Cancelar while the documents are built: no file is left behind.
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, &j, [&] {
    if (j.labRegistro->text().startsWith(QStringLiteral("C100"))) j.btnCancelar->click();
  });
  vigia.start(0);
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }), U("Cancelado pelo usuário."));
  vigia.stop();
  EXPECT_TRUE(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, EfdTela, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace telaEFD_test
