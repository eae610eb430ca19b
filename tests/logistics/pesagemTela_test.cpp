// The weighing window opened from the main window's menu with the user's
// right and driven on a serial scale simulated on a pseudo-terminal: the
// note found by the truck's plate, the scale's frames on the gross weight
// edit, and the first weighing confirmed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "base/forms/frmPrincipal.h"
#include "base/security/modeloMenu.h"
#include "base/servicos/IFrmPesagem.h"
#include "logistics/weighing/balanca.h"
#include "logistics/weighing/forms/frmConfigBalanca.h"
#include "logistics/weighing/forms/frmPesagemCaminhao.h"
#include "platform/devices/BalancaSimulada.h"
#include "platform/os/SettingsStore.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Dialogs.h"
#include "tests/logistics/ArmazemTest.h"
#include "tests/support/Fotos.h"

namespace pesagemTela_test {

class TruckWeighingTela : public ArmazemTest {
 protected:
  void SetUp() override {
    ArmazemTest::SetUp();
    RegistraTelaPesagemCaminhao(modelo);
    Motor();
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 3}, {"PLACA", "ABC1234"}, {"MARCAMODELO", "CAMINHAO"}});
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'N', CODVEICULO = 3, CODMOTORISTA = 8 WHERE NUNOTA = 100"));
    os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("COM1"), escala.Dispositivo());
    balanca::SalvaConfig(balanca::CaminhoConfig(balanca::kArquivoCarga), balanca::AcessoDireto, {});
  }
  void TearDown() override {
    os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("COM1"));
    ui::RemoveClasse(QStringLiteral("TfrmPesagem"));
    RegistroFrmPesagem::Registra({});
    dm->CodUsuLogado = 0;
    dm->ListaAcessos.clear();
    ArmazemTest::TearDown();
  }
  TfrmPesagemCaminhao* Abre(TfrmPrincipal& principal) {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String("TfrmPesagem")) {
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
        return sub ? qobject_cast<TfrmPesagemCaminhao*>(sub->widget()) : nullptr;
      }
    return nullptr;
  }
  // Sends a frame and waits until the window has read it.
  bool Envia(TfrmPesagemCaminhao& f, const char* quadro) {
    const qsizetype antes = f.Conexao() ? f.Conexao()->Log().size() : -1;
    escala.Envia(quadro);
    QDeadlineTimer prazo(2000);
    while (f.Conexao() && f.Conexao()->Log().size() == antes && !prazo.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return f.Conexao() && f.Conexao()->Log().size() > antes;
  }
  dispositivos::TBalancaSerialSimulada escala;
  TModeloMenu modelo;
};

TEST_P(TruckWeighingTela, PelaPlacaComABalancaSerial) {
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=000000")};
  {
    TfrmPrincipal semDireito(nullptr, &modelo);
    EXPECT_EQ(Abre(semDireito), nullptr);
  }
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 700);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Pesagem"));
  EXPECT_FALSE(f->chkPesagemManual->isEnabled());
  ui::ScopedScript ui;
  f->ediPlaca->setText(QStringLiteral("abc1234"));
  f->btnLocalizar->click();
  ASSERT_EQ(f->NuNota, 100);
  ASSERT_NE(f->Conexao(), nullptr);
  EXPECT_TRUE(f->ediPesoBruto->isReadOnly());
  struct {
    const char* quadro;
    const char* mostrado;
  } leituras[] = {{"P000123450000\r\n", "123"},
                  {"P000500000000\r\n", "500"},
                  {"P000000000000\r\n", "500"},  // one zero after a weight is ignored
                  {"P000000000000\r\n", "0"},
                  {"P032000000000\r\n", "32000"}};
  for (const auto& l : leituras) {
    ASSERT_TRUE(Envia(*f, l.quadro)) << l.quadro;
    EXPECT_EQ(f->ediPesoBruto->text(), QString::fromLatin1(l.mostrado)) << l.quadro;
  }
  dvtest::Foto(principal, "pesagem.png");
  f->btnOK->click();
  EXPECT_EQ(ui.script.Last().text, QStringLiteral("Pesagem efetuada com sucesso."));
  EXPECT_EQ(f->Conexao(), nullptr);
  EXPECT_TRUE(f->grpPesquisa->isEnabled());
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOBRUTO FROM TGAPCA WHERE NUNOTA = 100 AND PESOLIQ IS NULL")), 32000);
  // The second weighing reads into the tare.
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->btnLocalizar->click();
  EXPECT_TRUE(f->LeituraNaTara);
  EXPECT_EQ(f->ediPesoBruto->text(), QStringLiteral("32000"));
  ASSERT_TRUE(Envia(*f, "P012000000000\r\n"));
  EXPECT_EQ(f->ediTara->text(), QStringLiteral("12000"));
  EXPECT_EQ(f->labLiquido->text(), QStringLiteral("20000"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

TEST_P(TruckWeighingTela, PelaNotaModal) {
  ui::ScopedScript ui;
  TfrmPesagem& pesagem = RegistroFrmPesagem::Instancia();
  pesagem.CarregaNota(100, QStringLiteral("N"));
  bool preparada = false, oculta = false;
  QTimer::singleShot(0, [&] {
    auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    TfrmPesagemCaminhao* f = dialogo ? dialogo->findChild<TfrmPesagemCaminhao*>() : nullptr;
    if (!f) return;
    preparada = f->NuNota == 100 && f->grpPesagem->isEnabled();
    oculta = f->grpPesquisa->isHidden();
    dvtest::Foto(*dialogo, "pesagem_nota.png");
    if (Envia(*f, "P031500000000\r\n")) f->btnOK->click();
    dialogo->reject();  // not reached when the weighing was stored
  });
  EXPECT_EQ(pesagem.Exibe(nullptr), ui::mrOk);
  EXPECT_TRUE(preparada);
  EXPECT_TRUE(oculta);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOBRUTO FROM TGAPCA WHERE NUNOTA = 100 AND PESOLIQ IS NULL")), 31500);
}

TEST_P(TruckWeighingTela, SemArquivoAsConfiguracoesAparecem) {
  const QString arquivo = balanca::CaminhoConfig(balanca::kArquivoCarga);
  QFile::remove(arquivo);
  TfrmPrincipal principal(nullptr, &modelo);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  QStringList abas;
  QTimer::singleShot(0, [&] {
    auto* config = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
    if (!config) return;
    for (int i = 0; i < config->pagConfig->count(); ++i)
      if (config->pagConfig->isTabVisible(i)) abas << config->pagConfig->tabText(i);
    config->cboVelocidade->setCurrentText(QStringLiteral("9600"));
    dvtest::Foto(*config, "configuracoes.png");
    config->btnOK->click();
  });
  f->ediNumero->setText(QStringLiteral("4711"));
  f->btnLocalizar->click();
  EXPECT_EQ(abas, QStringList{QStringLiteral("Acesso Direto")});
  ASSERT_NE(f->Conexao(), nullptr);
  QFile lido(arquivo);
  ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
  EXPECT_EQ(lido.readAll(), QByteArray("porta=COM1\r\nvelocidade=9600\r\ndados=7\r\nparidade=Par\r\nparada=2\r\n"
                                       "fluxo=Xon/Xoff\r\n"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

DV_DB_TEST_SUITE(TruckWeighingTela);

}  // namespace pesagemTela_test
