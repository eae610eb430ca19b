// "Sintegra" as a fiscal clerk meets it: opened from the main window's
// Fiscal menu, a run with its progress, the chooser of several companies
// and the settings kept for the next time.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include "base/TovOkCan.h"
#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/dualList.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmSintegra.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/fiscal/sintegra/SintegraTest.h"
#include "tests/support/Fotos.h"

namespace telaSintegra_test {

using namespace sintegra_teste;

class SintegraCoreTela : public SintegraTest {
 protected:
  void SetUp() override {
    SintegraTest::SetUp();
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S'"));
    fiscal::RegistraTelaSintegra(modelo);
  }
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmSintegra"));
    SintegraTest::TearDown();
  }
  // The window with the fixture's month, folder and file.
  void Preenche(TfrmSintegra& j, const QString& empresa) {
    j.pesEmpresa->SetText(empresa);
    j.datIni->SetValue(Data(2010, 3, 1));
    j.datFim->SetValue(Data(2010, 3, 31));
    j.dirEntrada->setText(pasta.path());
    j.ediArqEntrada->setText(QStringLiteral("sint.txt"));
    j.ediResponsavel->setText(QStringLiteral("FULANO"));
  }
  TModeloMenu modelo;
  ui::ScopedScript roteiro;
};

TEST_P(SintegraCoreTela, AbertaPeloMenuEGeraComProgresso) {
  EXPECT_EQ(modelo.ClassesDoCodigo(17113), QStringList{QStringLiteral("TFRMSINTEGRA")});
  Livro(101, 1);
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 900);
  principal.show();
  TfrmSintegra* janela = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmSintegra")) {
      a->trigger();
      QApplication::processEvents();
      janela = qobject_cast<TfrmSintegra*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->comUF->itemText(0), QStringLiteral(" TODAS"));
  EXPECT_EQ(janela->comUF->count(), 28);
  // Registers this version writes are offered; the others wait, saying why.
  EXPECT_TRUE(janela->chkReg51->isEnabled());
  EXPECT_TRUE(janela->chkReg55->isEnabled());
  auto* r60 = janela->findChild<QCheckBox*>(QStringLiteral("chkReg60D"));
  EXPECT_FALSE(r60->isEnabled());
  auto* r88 = janela->findChild<QCheckBox*>(QStringLiteral("chk88Pe"));
  EXPECT_FALSE(r88->isEnabled());
  EXPECT_FALSE(r88->toolTip().isEmpty());
  EXPECT_TRUE(dvtest::Foto(principal, "sintegra.png"));

  Preenche(*janela, QStringLiteral("1"));
  janela->chkReg51->setChecked(true);
  QString durante;
  bool progressoVisivel = false;
  janela->AoProgredir = [&] {
    if (!durante.isEmpty() || !janela->labID->text().endsWith(QLatin1String("001234"))) return;
    durante = janela->labRegistro->text() + QLatin1Char('|') + janela->labID->text();
    progressoVisivel = janela->grpProgresso->isVisible() && !janela->btnOK->isEnabled();
    dvtest::Foto(principal, "sintegra_progresso.png");
  };
  janela->btnOKClick();
  EXPECT_EQ(durante, livros_teste::U("Tipo de Registro: 50|Nº Nota: 001234"));
  EXPECT_TRUE(progressoVisivel);
  EXPECT_FALSE(janela->grpProgresso->isVisible());
  EXPECT_TRUE(janela->btnOK->isEnabled());
  EXPECT_EQ(roteiro.script.Last().text, livros_teste::U("Geração concluída com sucesso!"));
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});
  // A period with a book row the file cannot hold is no success: the
  // message names the note and why.
  Livro(109, 1, {{"NUMNOTA", 779}, {"CODMODDOC", 0}});
  janela->btnOKClick();
  EXPECT_EQ(roteiro.script.Last().text,
            livros_teste::U("Arquivo gerado sem notas do período:\nNotas do período sem modelo de documento no livro "
                            "fiscal (informe o modelo na TOP ou na nota e gere os livros fiscais de novo): 779."));
  Exec(QStringLiteral("DELETE FROM TGFLIV WHERE NUNOTA = 109"));
  QFile::remove(pasta.filePath(QStringLiteral("sint.txt.erro")));

  // The choices come back in the next window.
  janela->comUF->setCurrentIndex(26);
  janela->findChild<QCheckBox*>(QStringLiteral("chk88sp3"))->setChecked(true);
  janela->fil88sp3->setText(QStringLiteral("1,5"));
  janela->FormClose();
  TfrmSintegra outra;
  EXPECT_EQ(outra.fil88sp3->text(), QStringLiteral("1,5"));
  EXPECT_TRUE(outra.fil88sp3->isEnabled());
  EXPECT_EQ(outra.pesEmpresa->Text(), QStringLiteral("1"));
  EXPECT_EQ(outra.comUF->currentText(), QStringLiteral("SP"));
  EXPECT_TRUE(outra.chkReg51->isChecked());
  EXPECT_FALSE(outra.chkReg55->isChecked());
  EXPECT_EQ(outra.ediResponsavel->text(), QStringLiteral("FULANO"));
}

TEST_P(SintegraCoreTela, RegistrosDeCuponsInventarioEExportacao) {
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 900);
  principal.show();
  TfrmSintegra* janela = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmSintegra")) {
      a->trigger();
      QApplication::processEvents();
      janela = qobject_cast<TfrmSintegra*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(janela, nullptr);
  const auto caixa = [&](const char* nome) { return janela->findChild<QCheckBox*>(QLatin1String(nome)); };
  // The coupon boxes follow "Gerar Cupom Fiscal"; the inventory box the
  // counting date and the cost menu.
  EXPECT_TRUE(caixa("chkReg71")->isChecked());
  EXPECT_FALSE(janela->mnuCustoInventario->menuAction()->isVisible());
  janela->chkImpFiscal->setChecked(true);
  for (const char* nome : {"chkReg60D", "chkReg60I", "chkReg60R", "chk61R", "chkReg74", "chk74Zero", "chkReg85",
                           "chkReg86"}) {
    ASSERT_TRUE(caixa(nome)->isEnabled()) << nome;
    caixa(nome)->setChecked(true);
  }
  EXPECT_TRUE(janela->datInventario->isEnabled());
  EXPECT_TRUE(janela->mnuCustoInventario->menuAction()->isVisible());
  janela->datInventario->SetValue(Data(2010, 3, 31));
  EXPECT_TRUE(dvtest::Foto(principal, "sintegra_registros.png"));
  janela->chkImpFiscal->setChecked(false);
  EXPECT_FALSE(caixa("chkReg60D")->isChecked());
  EXPECT_FALSE(caixa("chkReg60D")->isEnabled());

  // The inventory needs its date.
  Preenche(*janela, QStringLiteral("1"));
  caixa("chkReg74")->setChecked(false);
  caixa("chkReg74")->setChecked(true);
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->btnOKClick(); }),
            livros_teste::U("Para gerar o \"74 - Inventário\", a data deve ser informada."));
  // A count at the date at the average cost reaches the file.
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 3, 31)}, {"CODEMP", 1}, {"CODPROD", 2},
                                    {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 4}});
  Insere(QStringLiteral("TGFCUS"), {{"CODPROD", 2}, {"CODEMP", 1}, {"CODLOCAL", 0}, {"CONTROLE", " "},
                                    {"DTATUAL", DtHr(2010, 3, 1)}, {"CUSMEDICM", 2.5}});
  janela->datInventario->SetValue(Data(2010, 3, 31));
  EXPECT_EQ(janela->IndiceCustoInventario(), 0);
  janela->btnOKClick();
  const QStringList l = os::ReadTextLines(pasta.filePath(QStringLiteral("sint.txt")));
  ASSERT_EQ(Tipo(l, "74").size(), 1);
  EXPECT_EQ(Tipo(l, "74")[0].left(51), QStringLiteral("7420100331") + QStringLiteral("2") + B(13) +
                                           QStringLiteral("0000000004000") + QStringLiteral("0000000001000") +
                                           QStringLiteral("1"));
  EXPECT_EQ(Tipo(l, "75").size(), 1);
}

TEST_P(SintegraCoreTela, VariasEmpresasUmArquivoCada) {
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 12}, {"RAZAOSOCIAL", "FILIAL 12"}, {"NOMEFANTASIA", "FILIAL 12"},
                                    {"CGC", "12345678000276"}, {"INSCESTAD", "110042490115"}, {"CODCID", 1},
                                    {"SIMPLES", "N"}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 12}, {"GERARLIVROS", "S"}});
  Livro(101, 1);
  dvtest::PastaFotosGarantida fotos;
  TfrmSintegra j;
  j.resize(1000, 800);
  j.show();
  Preenche(j, QStringLiteral("0"));
  // Cancelling the chooser writes nothing.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<TfTovOkCan*>(QApplication::activeModalWidget())) d->reject();
  });
  j.btnOKClick();
  EXPECT_EQ(roteiro.script.Last().text, livros_teste::U("Cancelado pelo usuário."));
  EXPECT_TRUE(Arquivos().isEmpty());

  QString titulo;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfTovOkCan*>(QApplication::activeModalWidget());
    if (!d) return;
    titulo = d->windowTitle();
    auto* od = d->findChild<TOrigemDestino*>();
    // Companies 1 and 12, in that order.
    for (const char* cod : {"00001", "00012"}) {
      for (int i = 0; i < od->lstDisponiveis->count(); ++i)
        od->lstDisponiveis->item(i)->setSelected(od->lstDisponiveis->item(i)->text().startsWith(QLatin1String(cod)));
      od->IncluiClick();
    }
    dvtest::Foto(*d, "sintegra_empresas.png");
    d->btnOK->click();
  });
  const size_t antes = roteiro.script.shown.size();
  j.btnOKClick();
  EXPECT_EQ(titulo, QStringLiteral("Escolha as Empresas"));
  EXPECT_EQ(Arquivos(), (QStringList{QStringLiteral("sint001.txt"), QStringLiteral("sint012.txt")}));
  // One closing message for the whole run; the company field back at 0.
  ASSERT_EQ(roteiro.script.shown.size(), antes + 1);
  EXPECT_EQ(roteiro.script.Last().text, livros_teste::U("Geração concluída com sucesso!"));
  EXPECT_EQ(j.pesEmpresa->Text(), QStringLiteral("0"));
  QStringList conf;
  dm->CarregarConfiguracao(dm->CodUsuLogado, QStringLiteral("LIVUSINT"), conf);
  EXPECT_TRUE(conf.contains(QStringLiteral("EmpresaEscolhidas=00001-00012-")));
  // The next chooser starts from that choice.
  TOrigemDestino* painel = nullptr;
  auto d = j.CriaEscolhaEmpresas(painel);
  ASSERT_EQ(painel->lstEscolhidos->count(), 2);
  EXPECT_EQ(painel->lstDisponiveis->count(), 0);
}

TEST_P(SintegraCoreTela, CancelarEFalhaNaoDeixamArquivo) {
  Livro(101, 1);
  TfrmSintegra j;
  Preenche(j, QStringLiteral("1"));
  j.Silencioso = true;
  j.AoProgredir = [&] {
    if (j.labRegistro->text().endsWith(QLatin1String("50"))) j.btnCancelar->click();
  };
  EXPECT_EQ(dvtest::MensagemDe([&] { j.btnOKClick(); }), livros_teste::U("Geração do arquivo cancelada."));
  EXPECT_TRUE(Arquivos().isEmpty());
  EXPECT_FALSE(j.grpProgresso->isVisible());
  EXPECT_TRUE(j.btnOK->isEnabled());
  EXPECT_TRUE(j.FormCloseQuery());
  // A folder that does not exist: the message names the file.
  j.AoProgredir = nullptr;
  j.dirEntrada->setText(pasta.filePath(QStringLiteral("nao-existe")));
  EXPECT_TRUE(dvtest::MensagemDe([&] { j.btnOKClick(); }).contains(QLatin1String("sint.txt")));
  EXPECT_TRUE(j.btnOK->isEnabled());
  // With nothing to stop it, a quiet run shows no message.
  j.dirEntrada->setText(pasta.path());
  const size_t antes = roteiro.script.shown.size();
  j.btnOKClick();
  EXPECT_EQ(roteiro.script.shown.size(), antes);
  EXPECT_EQ(Arquivos(), QStringList{QStringLiteral("sint.txt")});
}

TEST_P(SintegraCoreTela, ExportacaoComPermissao) {
  // Registers 85 and 86 are offered to a user who holds the permission,
  // by user or by group; a row of group 0 and user 0 grants nothing.
  const int usuario = dm->CodUsuLogado, grupo = dm->CodGrupoUsu;
  dm->CodUsuLogado = 5;
  dm->CodGrupoUsu = 3;
  Insere(QStringLiteral("TSIPER"), {{"CODGRUPO", 0}, {"CODUSU", 0}, {"PERMISSAO", "466181"}, {"TIPOACESSO", 1}});
  const auto oferecida = [] {
    TfrmSintegra j;
    return !j.chkReg85->isHidden() && !j.chkReg86->isHidden();
  };
  EXPECT_FALSE(oferecida());
  Insere(QStringLiteral("TSIPER"), {{"CODGRUPO", 3}, {"CODUSU", 0}, {"PERMISSAO", "466181"}, {"TIPOACESSO", 1}});
  EXPECT_TRUE(oferecida());
  dm->CodUsuLogado = usuario;
  dm->CodGrupoUsu = grupo;
}

// The ST boxes are written now; the restitution asks the counting date
// and writes 10, 11, the ST stock and 90.
TEST_P(SintegraCoreTela, Caixas88ERestituicaoST) {
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 900);
  principal.show();
  TfrmSintegra* janela = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmSintegra")) {
      a->trigger();
      QApplication::processEvents();
      janela = qobject_cast<TfrmSintegra*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(janela, nullptr);
  const auto caixa = [&](const char* nome) { return janela->findChild<QCheckBox*>(QLatin1String(nome)); };
  for (const char* nome : {"chk88stes", "chk88STITNF", "chk88RestituicaoIcmsSt", "chk88SME", "chk88SMS", "chk88sp2",
                           "chk88sp3", "chk88SP4"})
    EXPECT_TRUE(caixa(nome)->isEnabled()) << nome;
  // The restitution file holds the ST records alone; ST ES and ST IT NF
  // go together.
  caixa("chk88STITNF")->setChecked(true);
  EXPECT_TRUE(caixa("chk88stes")->isChecked());
  caixa("chk88RestituicaoIcmsSt")->setChecked(true);
  EXPECT_FALSE(caixa("chk88stes")->isChecked() || caixa("chk88STITNF")->isChecked());
  caixa("chk88stes")->setChecked(true);
  EXPECT_FALSE(caixa("chk88RestituicaoIcmsSt")->isChecked());
  EXPECT_TRUE(caixa("chk88STITNF")->isChecked());
  caixa("chk88stes")->setChecked(false);
  caixa("chk88STITNF")->setChecked(false);
  EXPECT_EQ(caixa("chk88STITNF")->toolTip(), QStringLiteral("p/Modelos 2, 13, 14, 15, 16"));
  // The software house's identification is not set in this database.
  EXPECT_FALSE(caixa("chk88Software")->isEnabled());
  EXPECT_FALSE(caixa("chk88Software")->toolTip().isEmpty());
  EXPECT_TRUE(caixa("chk88Contador")->isEnabled());
  EXPECT_FALSE(janela->datInventario->isEnabled());
  caixa("chk88RestituicaoIcmsSt")->setChecked(true);
  EXPECT_TRUE(janela->datInventario->isEnabled());
  // The operation type of the collection notes is looked up among the
  // operation types; one that does not exist is refused.
  janela->pesTOP->SetText(QStringLiteral("40"));
  EXPECT_EQ(janela->PreparaConsultas().TopNotasST, 40);
  // 88 SP3's groups and 88 SP5 live with the SP3 box, SP5's situation and
  // visa date with its own; no situation is chosen at first.
  EXPECT_FALSE(janela->fil88sp3->isEnabled());
  EXPECT_FALSE(caixa("chk88SP5")->isEnabled());
  EXPECT_FALSE(janela->grpSP5->isEnabled());
  caixa("chk88sp3")->setChecked(true);
  EXPECT_TRUE(janela->fil88sp3->isEnabled());
  EXPECT_TRUE(caixa("chk88SP5")->isEnabled());
  caixa("chk88SP5")->setChecked(true);
  EXPECT_TRUE(janela->grpSP5->isEnabled());
  EXPECT_EQ(janela->rgpSituacaoSP5->currentIndex(), -1);
  EXPECT_TRUE(dvtest::Foto(principal, "sintegra_88.png"));
  Produto(7, {{"TIPSUBST", "S"}});
  Insere(QStringLiteral("TGFCTE"), {{"DTCONTAGEM", DtHr(2010, 2, 28)}, {"CODEMP", 1}, {"CODPROD", 7},
                                    {"CODLOCAL", 0}, {"CONTROLE", " "}, {"QTDEST", 4}});
  Preenche(*janela, QStringLiteral("1"));
  janela->datInventario->SetValue(Data(2010, 2, 28));
  // The ICMS groups of 88 SP3 are whole numbers only.
  caixa("chk88sp3")->setChecked(true);
  janela->fil88sp3->setText(QStringLiteral("1,5 OR 1=1"));
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->btnOKClick(); }),
            livros_teste::U("Grupos de ICMS do \"88 - SP3\" inválidos: informe números separados por vírgula."));
  janela->fil88sp3->setText(QStringLiteral("5"));
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->btnOKClick(); }),
            livros_teste::U("Informe o código da situação de ressarcimento de ST."));
  janela->rgpSituacaoSP5->setCurrentIndex(1);
  EXPECT_EQ(dvtest::MensagemDe([&] { janela->btnOKClick(); }),
            livros_teste::U("A data do visto para ressarcimento deve ser informada."));
  caixa("chk88sp3")->setChecked(false);
  EXPECT_FALSE(janela->fil88sp3->isEnabled());
  EXPECT_FALSE(caixa("chk88SP5")->isEnabled() || caixa("chk88SP5")->isChecked() || janela->grpSP5->isEnabled());
  janela->pesTOP->SetText(QStringLiteral("999"));
  EXPECT_FALSE(dvtest::MensagemDe([&] { janela->btnOKClick(); }).isEmpty());
  EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("sint.txt"))));
  janela->pesTOP->SetText(QString());
  janela->btnOKClick();
  EXPECT_EQ(roteiro.script.Last().text, livros_teste::U("Geração da Restituição do ICMS/ST concluída com sucesso!"));
  const QStringList l = os::ReadTextLines(pasta.filePath(QStringLiteral("sint.txt")));
  ASSERT_EQ(l.size(), 4);
  EXPECT_EQ(l[2].left(55), QStringLiteral("88STES") + cnpjEmp + QStringLiteral("20100228") +
                               AlinhaEsquerda(QStringLiteral("7"), 14) + QStringLiteral("0000000004000"));
  EXPECT_TRUE(l[3].startsWith(QLatin1String("90")));
  // The state records follow the company's state: an SP company has
  // neither; once in PE, "88 Pernambuco" only; a box that goes off is
  // unchecked.
  EXPECT_FALSE(janela->chk88Pe->isEnabled());
  EXPECT_FALSE(janela->chk88PB->isEnabled());
  Insere(QStringLiteral("TSICID"), {{"CODCID", 4}, {"NOMECID", "RECIFE"}, {"UF", 26}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 4 WHERE CODEMP = 1"));
  janela->pesEmpresa->SetText(QString());
  janela->pesEmpresa->SetText(QStringLiteral("1"));
  EXPECT_TRUE(janela->chk88Pe->isEnabled());
  EXPECT_FALSE(janela->chk88PB->isEnabled());
  janela->chk88Pe->setChecked(true);
  EXPECT_TRUE(dvtest::Foto(principal, "sintegra_88_pe.png"));
  janela->pesEmpresa->SetText(QString());
  EXPECT_FALSE(janela->chk88Pe->isEnabled());
  EXPECT_FALSE(janela->chk88Pe->isChecked());
  // A company of PB: "88 Paraíba" only.
  Insere(QStringLiteral("TSICID"), {{"CODCID", 5}, {"NOMECID", "JOAO PESSOA"}, {"UF", 25}});
  Exec(QStringLiteral("UPDATE TSIEMP SET CODCID = 5 WHERE CODEMP = 1"));
  janela->pesEmpresa->SetText(QStringLiteral("1"));
  EXPECT_FALSE(janela->chk88Pe->isEnabled());
  EXPECT_TRUE(janela->chk88PB->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Engines, SintegraCoreTela, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace telaSintegra_test
