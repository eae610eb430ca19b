// "Geração ICMS/IPI" as a fiscal clerk meets it: opened from the main
// window's Fiscal menu, its date checks, the IPI question, a quiet run, the
// stop button, a restricted user and the one-time move of old options.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "base/componentes/CalendarioEdit.h"
#include "base/componentes/PesqEdit.h"
#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "fiscal/forms/frmGeracao.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/fiscal/books/LivrosTest.h"
#include "tests/support/Fotos.h"

namespace telaGeracao_test {

using namespace livros_teste;

class LivrosGeracaoTela : public LivroFiscal {
 protected:
  void SetUp() override {
    LivroFiscal::SetUp();
    Exec(QStringLiteral("UPDATE TGFEMP SET GERARLIVROS = 'S', TRABCOMIPI = 'N', COMPIPI = 'N'"));
    fiscal::RegistraTelasLivros(modelo);
  }
  void TearDown() override {
    ui::RemoveClasse(QStringLiteral("TfrmGeracao"));
    LivroFiscal::TearDown();
  }
  std::unique_ptr<TfrmGeracao> Janela() {
    auto j = std::make_unique<TfrmGeracao>();
    j->datIni->SetValue(Data(2026, 12, 1));
    j->datFim->SetValue(Data(2026, 12, 31));
    return j;
  }
  TModeloMenu modelo;
};

TEST_P(LivrosGeracaoTela, AbertaPeloMenuFiscal) {
  EXPECT_EQ(modelo.ClassesDoCodigo(17103), QStringList{QStringLiteral("TFRMGERACAO")});
  dvtest::PastaFotosGarantida fotos;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1366, 768);
  principal.show();
  TfrmGeracao* janela = nullptr;
  for (QAction* a : principal.EntradasDeTela())
    if (a->property("NomeClasse").toString() == QLatin1String("TfrmGeracao")) {
      a->trigger();
      QApplication::processEvents();
      janela = qobject_cast<TfrmGeracao*>(principal.mdiArea->activeSubWindow()->widget());
    }
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->windowTitle(), U("Geração ICMS/IPI"));
  EXPECT_TRUE(janela->chkEntrada->isChecked());
  EXPECT_FALSE(janela->chkTransf->isVisible());
  EXPECT_FALSE(janela->ediNuNota->isVisible());
  janela->labEmpresaDblClick();
  EXPECT_TRUE(janela->ediNuNota->isVisible());
  EXPECT_TRUE(dvtest::Foto(principal, "geracao_icms_ipi.png"));
}

TEST_P(LivrosGeracaoTela, DatasPerguntaDeIPIESilencioso) {
  auto j = Janela();
  j->datIni->SetValue(0);
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnNotasClick(); }), U("Informe a data inicial."));
  j->datIni->SetValue(Data(2026, 12, 2));
  j->datFim->SetValue(Data(2026, 12, 1));
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnNotasClick(); }), U("A data inicial tem que ser anterior à data final."));
  // A one-day period.
  NotaLivro(1, 30, "V", 10, {{"VLRNOTA", 100}});
  ItemLivro(1, 1, 100);
  j->datIni->SetValue(Data(2026, 12, 1));
  j->datFim->SetValue(Data(2026, 12, 1));
  j->btnNotasClick();
  EXPECT_EQ(script.script.Last().text, QStringLiteral(" 1 nota gerada.\nTempo:00:00:00."));
  // A company without IPI that compensates it: the question; "No" stops.
  Exec(QStringLiteral("UPDATE TGFEMP SET COMPIPI = 'S'"));
  script.script.Push(ui::mrNo);
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnNotasClick(); }), U("Cancelado a pedido do usuário."));
  EXPECT_TRUE(script.script.Last().text.contains(QStringLiteral("MARCADOS")));
  EXPECT_TRUE(script.script.Last().text.startsWith(QStringLiteral("Empresa(s):1\n")));
  // Quiet: no result message.
  Exec(QStringLiteral("UPDATE TGFEMP SET COMPIPI = 'N'"));
  const size_t antes = script.script.shown.size();
  j->Silencioso = true;
  j->btnNotasClick();
  j->btnCanceladaClick();
  j->btnFinClick();
  EXPECT_EQ(script.script.shown.size(), antes);
  EXPECT_EQ(Linhas(1), 1);
}

TEST_P(LivrosGeracaoTela, ParadaNaJanelaEMigracaoDeOpcoes) {
  for (int n = 1; n <= 3; ++n) {
    NotaLivro(n, 30, "V", 10, {{"VLRNOTA", 100}});
    ItemLivro(n, 1, 100);
  }
  auto j = Janela();
  j->Silencioso = true;
  j->resize(1366, 768);
  j->show();
  dvtest::PastaFotosGarantida fotos;
  bool fotografada = false;
  j->dmGeracao->AntesDaTrava = [&] {
    EXPECT_TRUE(j->aniProgresso->isVisible());
    EXPECT_FALSE(j->btnNotas->isEnabled());
    fotografada = dvtest::Foto(*j, "geracao_em_andamento.png");
  };
  j->btnNotasClick();
  EXPECT_TRUE(fotografada);
  j->dmGeracao->AntesDaTrava = nullptr;
  ASSERT_EQ(Linhas(1), 1);
  // Cancelar pressed while the run goes: nothing of it is kept, and the
  // window is usable again.
  Exec(QStringLiteral("UPDATE TGFCAB SET VLRNOTA = 500"));
  QTimer::singleShot(0, j->btnPararGeracao, &QPushButton::click);
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnNotasClick(); }), U("Cancelado a pedido do usuário."));
  EXPECT_EQ(LivD(1, 1, "VLRCTB"), D("100"));
  EXPECT_TRUE(j->btnNotas->isEnabled());
  EXPECT_FALSE(j->aniProgresso->isVisible());
  // A company never configured takes the user's old options once.
  Exec(QStringLiteral("UPDATE TGFEMP SET COMPIPI = NULL, TRATARTRIBUTDEFEMP = 'S'"));
  dm->SalvarConfiguracao(0, QStringLiteral("LIVUGER"),
                         {QStringLiteral("mnuCompensaIPI=S"), QStringLiteral("chkOBS=S"), QStringLiteral("Emp=1")});
  j->pesEmp->SetText(QStringLiteral("1"));
  j->MigraConfiguracaoEmpresa();
  const QVariantMap emp = conv::Linha(dm->dba, QStringLiteral("SELECT * FROM TGFEMP WHERE CODEMP = 1"));
  EXPECT_EQ(conv::Texto(emp, "COMPIPI"), QStringLiteral("S"));
  EXPECT_EQ(conv::Texto(emp, "GRAVAROBSNOTA"), QStringLiteral("S"));
  EXPECT_EQ(conv::Texto(emp, "GERNOTAENT"), QStringLiteral("N"));
  EXPECT_EQ(conv::Texto(emp, "TRATARTRIBUTDEFEMP"), QStringLiteral("N"));
  // Once: a configured company keeps its options.
  Exec(QStringLiteral("UPDATE TGFEMP SET GRAVAROBSNOTA = 'N'"));
  j->MigraConfiguracaoEmpresa();
  EXPECT_EQ(Valor(QStringLiteral("SELECT GRAVAROBSNOTA FROM TGFEMP WHERE CODEMP = 1")).toString(), QStringLiteral("N"));
  // A typed company that does not exist is refused.
  j->pesEmp->SetText(QStringLiteral("77"));
  EXPECT_THROW(j->btnFinClick(), Exception);
}

TEST_P(LivrosGeracaoTela, UsuarioRestritoAAlgumasEmpresas) {
  Insere(QStringLiteral("TSIEMP"), {{"CODEMP", 2}, {"RAZAOSOCIAL", "EMPRESA 2"}, {"NOMEFANTASIA", "EMPRESA 2"},
                                    {"RAZAOABREV", "EMPRESA 2"}, {"CODEMPMATRIZ", 1}, {"SIMPLES", "N"}, {"CODCID", 2}});
  Insere(QStringLiteral("TGFEMP"), {{"CODEMP", 2}, {"GERARLIVROS", "S"}});
  // A rule that hides company 2 from user 5.
  dm->CodUsuLogado = 5;
  Exec(QStringLiteral("INSERT INTO TGFREG (CODREGRA, TIPO, INSTPRINC, DESCRREGRA) VALUES (7, 'R', 'Empresa', 'R')"));
  Exec(QStringLiteral("INSERT INTO TGFITR (CODREGRA, SEQUENCIA, ATIVO, CODINSTPRINC, CODINSTPRINCFIN) "
                      "VALUES (7, 1, 'S', 2, 2)"));
  Exec(QStringLiteral("INSERT INTO TGFCER (TIPO, CHAVE, CODREGRA, ATIVO, FILTRAR) VALUES ('U', 5, 7, 'S', 'S')"));
  auto j = Janela();
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnFinClick(); }),
            U("De acordo com as regras definidas pela Central de Certificação, \rusuário possui permissão para "
              "visualizar ou gerar dados apenas\rda(s) Empresa(s): 1."));
  j->pesEmp->SetText(QStringLiteral("2"));
  EXPECT_EQ(dvtest::MensagemDe([&] { j->btnCanceladaClick(); }),
            U("De acordo com as regras definidas pela Central de Certificação, \rusuário não tem permissão para "
              "visualizar/gerar dados da Empresa: 2."));
  // Visible: generated.
  j->pesEmp->SetText(QStringLiteral("1"));
  j->Silencioso = true;
  j->btnFinClick();
  dm->CodUsuLogado = 0;
}

INSTANTIATE_TEST_SUITE_P(Engines, LivrosGeracaoTela, ::testing::ValuesIn(dvtest::TestEngines()), dvtest::EngineName);

}  // namespace telaGeracao_test
