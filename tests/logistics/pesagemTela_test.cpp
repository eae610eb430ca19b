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
#include "logistics/weighing/forms/frmImpRomaneio.h"
#include "logistics/weighing/forms/frmPesagemCaminhao.h"
#include "logistics/weighing/forms/frmSelNotaPesagem.h"
#include "logistics/weighing/dmPesagem.h"
#include "logistics/weighing/forms/frmVariasNotas.h"
#include "logistics/weighing/forms/frmNotasPendentes.h"
#include <QButtonGroup>
#include <QAbstractButton>
#include "platform/db/MemoryTable.h"
#include "logistics/weighing/romaneio.h"
#include "base/servicos/IDmNFE.h"
#include "print/dmImpressoraImpressao.h"
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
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
    RegistraTelaImpRomaneio(modelo);
    // Transport notes of TOP 40 come in; returns of TOP 43 and impurities
    // of 42 go out.
    ParamTexto(QStringLiteral("TOPSNFTRANSP"), QStringLiteral("40"));
    ParamTexto(QStringLiteral("TOPSNFSDEVOLARM"), QStringLiteral("43"));
    ParamInteiro(QStringLiteral("TOPIMPUREZAS"), 42);
    // The fixture's notes are of 01/12/2026: searched back a century.
    Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 36500 WHERE CHAVE = 'DIASNOTALAUDO'"));
    Motor();
    Exec(QStringLiteral("DELETE FROM TGAPCA"));
    Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 3}, {"PLACA", "ABC1234"}, {"MARCAMODELO", "CAMINHAO"}});
    Exec(QStringLiteral("UPDATE TGFCAB SET TIPMOV = 'N', CODVEICULO = 3, CODMOTORISTA = 8 WHERE NUNOTA = 100"));
    Exec(QStringLiteral("UPDATE TGFPAR SET MOTORISTA = 'S' WHERE CODPARC IN (8, 9)"));
    os::SettingsStore::WriteString(QStringLiteral("Balanca"), QStringLiteral("COM1"), escala.Dispositivo());
    balanca::SalvaConfig(balanca::CaminhoConfig(balanca::kArquivoCarga), balanca::AcessoDireto, {});
  }
  void TearDown() override {
    os::SettingsStore::DeleteValue(QStringLiteral("Balanca"), QStringLiteral("COM1"));
    ui::RemoveClasse(QStringLiteral("TfrmPesagem"));
    ui::RemoveClasse(QStringLiteral("TfrmImpRomaneio"));
    InstalaDmImpressora(nullptr);
    os::SettingsStore::DeleteValue(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("EPSON"));
    delete dmNFE.data();
    RegistraFabricaDmNFE({});
    RegistroFrmPesagem::Registra({});
    dm->CodUsuLogado = 0;
    dm->PesagemManual = true;
    dm->ListaAcessos.clear();
    ArmazemTest::TearDown();
  }
  template <class T = TfrmPesagemCaminhao>
  T* Abre(TfrmPrincipal& principal, const char* classe = "TfrmPesagem") {
    for (QAction* a : principal.EntradasDeTela())
      if (a->property("NomeClasse").toString() == QLatin1String(classe)) {
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* sub = principal.mdiArea->activeSubWindow();
        return sub ? qobject_cast<T*>(sub->widget()) : nullptr;
      }
    return nullptr;
  }
  // The dot-matrix printer "EPSON", the default one, writing to a file.
  QString Impressora() {
    const QString porta = pasta_.filePath(QStringLiteral("lpt1"));
    os::SettingsStore::WriteString(TdmImpressoraImpressao::SecaoCaminhos(), QStringLiteral("EPSON"), porta);
    InstalaDmImpressora(std::make_unique<TdmImpressoraImpressao>(QStringList{QStringLiteral("EPSON")},
                                                                 QStringLiteral("EPSON")));
    return porta;
  }
  static QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir pasta_;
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
  dm->PesagemManual = false;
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
  EXPECT_FALSE(f->chkPesagemManual->isVisibleTo(f));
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
  // Against the note's 30,000 the truck is 10,000 short: red.
  EXPECT_EQ(f->labPrevisto->text(), QStringLiteral("30000"));
  EXPECT_EQ(f->labDiferenca->text(), QStringLiteral("-10000"));
  EXPECT_EQ(f->labDiferenca->styleSheet(), QStringLiteral("color: red"));
  f->ediTara->setText(QStringLiteral("2000"));
  EXPECT_EQ(f->labDiferenca->text(), QStringLiteral("0"));
  EXPECT_EQ(f->labDiferenca->styleSheet(), QStringLiteral("color: green"));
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
  bool simuladorAntes = false;
  QTimer::singleShot(0, [&] {
    auto* config = qobject_cast<TfrmConfig*>(QApplication::activeModalWidget());
    if (!config) return;
    for (int i = 0; i < config->pagConfig->count(); ++i)
      if (config->pagConfig->isTabVisible(i)) abas << config->pagConfig->tabText(i);
    config->cboVelocidade->setCurrentText(QStringLiteral("9600"));
    simuladorAntes = config->chkSimulador->isChecked();
    dvtest::Foto(*config, "configuracoes.png");
    config->btnOK->click();
  });
  f->ediNumero->setText(QStringLiteral("4711"));
  f->btnLocalizar->click();
  EXPECT_EQ(abas, QStringList{QStringLiteral("Acesso Direto")});
  // The simulated scale's switch shows the station's setting and is kept.
  EXPECT_EQ(simuladorAntes, balanca::UsaSimulador());
  ASSERT_NE(f->Conexao(), nullptr);
  QFile lido(arquivo);
  ASSERT_TRUE(lido.open(QIODevice::ReadOnly));
  EXPECT_EQ(lido.readAll(), QByteArray("porta=COM1\r\nvelocidade=9600\r\ndados=7\r\nparidade=Par\r\nparada=2\r\n"
                                       "fluxo=Xon/Xoff\r\n"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// One truck with two open notes of one number: the operator chooses the
// note, by plate or by number; a single match is taken without asking.
TEST_P(TruckWeighingTela, VariasNotasDaPlacaOferecemAEscolha) {
  Nota(101, 40, QStringLiteral("N"), {{"CODPARC", 5}, {"NUMNOTA", 4711}, {"CODVEICULO", 3}, {"CODMOTORISTA", 8}});
  Item(101, 1, 7, 30000, 1, {{"CODVOL", "KG"}});
  dm->PesagemManual = true;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  f->chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  int mostrado = 0;
  QStringList linhas;
  int escolha = 1;
  TfrmSelNotaPesagem::ExecutaModal = [&](TfrmSelNotaPesagem& d) {
    ++mostrado;
    linhas.clear();
    for (int l = 0; l < d.griNotas->rowCount(); ++l) linhas << d.griNotas->item(l, 1)->text();
    if (mostrado == 1) dvtest::Foto(d, "selecao_nota.png");
    if (escolha < 0) return int(ui::mrCancel);
    d.griNotas->setCurrentCell(escolha, 0);
    d.btnOK->click();
    return d.result();
  };
  struct Caso {
    const char *placa, *numero;
    int escolha;
    qint64 nota;
    const char* mensagem;
  } casos[] = {{"ABC1234", "", 1, 101, nullptr},
               {"", "4711", 0, 100, nullptr},
               {"ABC1234", "", -1, 0, "Cancelado a pedido do usuário."},
               {"XYZ9999", "", 0, 0, "Não foi encontrado nota com veículo desta placa."},
               {"", "9999", 0, 0, "Não encontrado nota com este número [9999]."}};
  for (const Caso& c : casos) {
    f->Cancela();
    mostrado = 0;
    escolha = c.escolha;
    f->ediPlaca->setText(QString::fromLatin1(c.placa));
    f->ediNumero->setText(QString::fromLatin1(c.numero));
    f->btnLocalizar->click();
    EXPECT_EQ(f->NuNota, c.nota) << c.placa << c.numero;
    if (c.mensagem) EXPECT_EQ(ui.script.Last().text, QString::fromUtf8(c.mensagem));
    if (c.nota) EXPECT_EQ(linhas, (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
  }
  // With note 101 weighed, the number is one note's: no choice shown.
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 9}, {"NUNOTA", 101}, {"PESOBRUTO", 1}, {"TARA", 0}, {"PESOLIQ", 1},
                                    {"NUNOTADEST", 101}});
  f->Cancela();
  mostrado = 0;
  f->ediPlaca->clear();
  f->ediNumero->setText(QStringLiteral("4711"));
  f->btnLocalizar->click();
  EXPECT_EQ(f->NuNota, 100);
  EXPECT_EQ(mostrado, 0);
  TfrmSelNotaPesagem::ExecutaModal = [](TfrmSelNotaPesagem& d) { return d.exec(); };
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// A note weighed already is weighed anew only when the user says so: its
// weighing goes first.
TEST_P(TruckWeighingTela, NotaPesadaRefazAPesagem) {
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 5}, {"NUNOTA", 100}, {"PESOBRUTO", 32000}, {"TARA", 12000},
                                    {"PESOLIQ", 20000}, {"NUNOTADEST", 100}});
  dm->PesagemManual = true;
  TfrmPesagemCaminhao f;
  f.chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  ui.script.Push(ui::mrNo);
  try {
    f.CarregaNota(100, 0, u'N');
    ADD_FAILURE() << "prepared without asking";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Cancelado a pedido do usuário."));
  }
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Nota já foi pesada.\nDeseja refazer a pesagem?"));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100")).toInt(), 1);
  ui.script.Push(ui::mrYes);
  f.CarregaNota(100, 0, u'N');
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100")).toInt(), 0);
  EXPECT_TRUE(f.PesagemNova);
  EXPECT_TRUE(f.grpPesagem->isEnabled());
}

// "&Pendentes": the truck weighed once, chosen among the entries waiting
// for their second weighing, is found by its note; a note older than the
// search's days is not.
TEST_P(TruckWeighingTela, PendentesEDiasDaPesquisa) {
  dm->PesagemManual = true;
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '1' WHERE CHAVE = 'EMPFUNCBAL' AND CODUSU = 0"));
  TfrmPesagemCaminhao f;
  f.chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  f.ediPlaca->setText(QStringLiteral("ABC1234"));
  f.btnLocalizar->click();
  f.ediPesoBruto->setText(QStringLiteral("32000"));
  f.btnOK->click();
  ASSERT_EQ(ui.script.Last().text, QStringLiteral("Pesagem efetuada com sucesso."));
  int linhas = -1;
  TfrmPesagemCaminhao::ExecutaPendentes = [&](QDialog& d) {
    auto* p = d.findChild<TfrmNotasPendentes*>();
    QApplication::processEvents();
    linhas = p->griEntradas->rowCount();
    if (linhas > 0) {
      p->griEntradas->setCurrentCell(0, 0);
      emit p->griEntradas->cellDoubleClicked(0, 0);
    }
    return d.result();
  };
  f.btnPendentes->click();
  TfrmPesagemCaminhao::ExecutaPendentes = [](QDialog& d) { return d.exec(); };
  EXPECT_EQ(linhas, 1);
  EXPECT_EQ(f.NuNota, 100);
  EXPECT_FALSE(f.PesagemNova);
  EXPECT_TRUE(f.LeituraNaTara);
  f.Cancela();
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 2 WHERE CHAVE = 'DIASNOTALAUDO'"));
  Exec(QStringLiteral("UPDATE TGFCAB SET DTNEG = :D WHERE NUNOTA = 100"),
       {{QStringLiteral("D"), {QDateTime(QDate::currentDate().addDays(-3), QTime(0, 0)), db::FieldType::Date}}});
  f.ediPlaca->setText(QStringLiteral("ABC1234"));
  f.btnLocalizar->click();
  EXPECT_EQ(f.NuNota, 0);
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Não foi encontrado nota com veículo desta placa."));
}

// The truck and driver are the note's, changed only at the first weighing:
// another vehicle brings its own driver, and the notes take both; a driver
// who is not one is refused. Opened for a note, the settings it needs.
TEST_P(TruckWeighingTela, VeiculoEMotoristaNaPrimeiraPesagem) {
  Insere(QStringLiteral("TGFVEI"), {{"CODVEICULO", 4}, {"PLACA", "XYZ9876"}, {"CODMOTORISTA", 9}});
  dm->PesagemManual = true;
  TfrmPesagemCaminhao f;
  f.chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  f.ediPlaca->setText(QStringLiteral("ABC1234"));
  f.btnLocalizar->click();
  EXPECT_EQ(f.cmbVeiculo->currentText(), QStringLiteral("ABC1234"));
  EXPECT_EQ(f.cmbMotorista->currentData().toLongLong(), 8);
  EXPECT_TRUE(f.cmbVeiculo->isEnabled());
  EXPECT_FALSE(f.ediChegada->text().isEmpty());
  EXPECT_TRUE(f.ediSaida->text().isEmpty());
  f.cmbVeiculo->setCurrentIndex(f.cmbVeiculo->findData(4));
  emit f.cmbVeiculo->activated(f.cmbVeiculo->currentIndex());
  EXPECT_EQ(f.cmbMotorista->currentData().toLongLong(), 9);
  f.cmbMotorista->setCurrentIndex(-1);
  f.ediPesoBruto->setText(QStringLiteral("32000"));
  f.btnOK->click();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Motorista não encontrado."));
  f.ediPlaca->setText(QStringLiteral("ABC1234"));
  f.btnLocalizar->click();
  f.cmbVeiculo->setCurrentIndex(f.cmbVeiculo->findData(4));
  emit f.cmbVeiculo->activated(f.cmbVeiculo->currentIndex());
  f.ediPesoBruto->setText(QStringLiteral("32000"));
  f.btnOK->click();
  ASSERT_EQ(ui.script.Last().text, QStringLiteral("Pesagem efetuada com sucesso."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODVEICULO FROM TGFCAB WHERE NUNOTA = 100")).toInt(), 4);
  EXPECT_EQ(Valor(QStringLiteral("SELECT CODMOTORISTA FROM TGFCAB WHERE NUNOTA = 100")).toInt(), 9);
  // The second weighing keeps them.
  f.ediPlaca->setText(QStringLiteral("XYZ9876"));
  f.btnLocalizar->click();
  EXPECT_FALSE(f.PesagemNova);
  EXPECT_FALSE(f.cmbVeiculo->isEnabled());
  EXPECT_EQ(f.cmbVeiculo->currentData().toLongLong(), 4);
  EXPECT_FALSE(f.ediChegada->text().isEmpty());
  EXPECT_FALSE(f.ediSaida->text().isEmpty());
  f.Cancela();
  Exec(QStringLiteral("UPDATE TSIPAR SET INTEIRO = 0 WHERE CHAVE = 'CODUMIDADE'"));
  TfrmPesagemCaminhao g;
  EXPECT_EQ(Erro([&] { g.CarregaNota(100, 0, u'N'); }), QString::fromUtf8("Parâmetro CODUMIDADE deve ser preenchido."));
}

// The electronic sending, which these screens only reach.
class NFeNada : public TdmNFE {
 public:
  using TdmNFE::TdmNFE;
  void EnviaNotasEmLote(const QStringList&, bool, bool) override {}
};

// Two return notes on one truck chosen with "&Várias Notas": weighed empty,
// then loaded with 1,700 kg against the 1,500 they hold, the user spreading
// the weight; both confirmed and the exit romaneio declined.
TEST_P(TruckWeighingTela, VariasNotasDeSaida) {
  RegistraFabricaDmNFE([](QObject* dono) { return new NFeNada(dono); });
  TOP(43, QStringLiteral("3"), {{"BASENUMERACAO", "V"}, {"TIPONUMERACAO", "F"}, {"CALCICMS", "N"}, {"ATUALLIVFIS", "N"},
                                {"PRECIFICA", "N"}, {"TRAVAFIMIMP", "N"}, {"CUPOMFISCAL", "N"}, {"ATUALEST", "N"},
                                {"ATUALFIN", 0}});
  Nota(200, 40, QStringLiteral("C"), {{"CODPARC", 5}, {"DTNEG", Dt(2026, 11, 1)}});
  Item(200, 1, 7, 5000, 1, {{"CODVOL", "KG"}});
  Nota(250, 40, QStringLiteral("C"), {{"CODPARC", 5}});
  Item(250, 1, 7, 3000, 1, {{"CODVOL", "KG"}, {"QTDENTREGUE", 0}});
  Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", 250}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 200}, {"SEQUENCIAORIG", 1},
                                    {"QTDATENDIDA", 3000}});
  for (qint64 nota : {300, 301}) {
    Nota(nota, 43, QStringLiteral("3"), {{"CODPARC", 5}, {"CODVEICULO", 3}, {"CODMOTORISTA", 8}});
    Item(nota, 1, 7, nota == 300 ? 1000 : 500, 1, {{"CODVOL", "KG"}, {"QTDENTREGUE", 0}});
    Insere(QStringLiteral("TGFVAR"), {{"NUNOTA", nota}, {"SEQUENCIA", 1}, {"NUNOTAORIG", 250}, {"SEQUENCIAORIG", 1},
                                      {"QTDATENDIDA", nota == 300 ? 1000 : 500}});
  }
  TdmPesagemArmazem::JanelaVariosPedidos = [](const QList<qint64>&, num::Decimal) { return true; };
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 700);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  f->chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  f->rgTipoMov->button(1)->click();
  ASSERT_TRUE(f->btnVariasNotas->isVisible());
  TfrmPesagemCaminhao::ExecutaVariasNotas = [](TfrmVariasNotas& v) {
    v.pesVeiculo->setText(QStringLiteral("3"));
    v.btnAplicar->click();
    v.btnOK->click();
    return v.result();
  };
  f->btnVariasNotas->click();
  ASSERT_TRUE(f->VariasNotas) << ui.script.Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(f->ListaNotas, (QList<qint64>{300, 301}));
  EXPECT_EQ(f->NuNota, 300);
  EXPECT_TRUE(f->LeituraNaTara);  // an empty truck first
  EXPECT_FALSE(f->chkGeraNFTransporte->isVisibleTo(f));
  f->ediTara->setText(QStringLiteral("15000"));
  f->btnOK->click();
  ASSERT_EQ(ui.script.Last().text, QStringLiteral("Pesagem efetuada com sucesso."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE VARIASNOTAS = 'S'")).toInt(), 2);
  // Back loaded: the note that holds the open row is found by its unique
  // number.
  f->rgTipoMov->button(1)->click();
  f->ediNumero->setText(QStringLiteral("301"));
  f->btnLocalizar->click();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Não encontrado nota com este número único [301]."));
  f->ediNumero->setText(QStringLiteral("300"));
  f->btnLocalizar->click();
  ASSERT_EQ(f->NuNota, 300);
  EXPECT_FALSE(f->LeituraNaTara);
  EXPECT_EQ(f->ediTara->text(), QStringLiteral("15000"));
  f->ediPesoBruto->setText(QStringLiteral("16700"));
  TfrmPesagemCaminhao::ExecutaVariasNotas = [](TfrmVariasNotas& v) {
    dvtest::Foto(v, "varias_notas_distribuicao.png");
    for (const auto& [nota, pesado] : {std::pair{300, 1100.0}, {301, 600.0}}) {
      if (!v.queNotas->Locate(QStringLiteral("NUNOTA"), {nota})) ADD_FAILURE() << nota;
      v.queNotas->Edit();
      v.queNotas->FieldByName(QStringLiteral("PESADO")).SetAsFloat(pesado);
      v.queNotas->Post();
    }
    v.btnOK->click();
    return v.result();
  };
  ui.script.Push(ui::mrNo);  // no exit romaneio
  f->btnOK->click();
  TfrmPesagemCaminhao::ExecutaVariasNotas = [](TfrmVariasNotas& v) { return v.exec(); };
  TdmPesagemArmazem::JanelaVariosPedidos = {};
  const QStringList textos = ui.script.Texts();
  EXPECT_TRUE(textos.contains(QString::fromUtf8("Imprimir Romaneio de Saída?"))) << textos.join(QLatin1Char('|')).toStdString();
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOLIQ FROM TGAPCA WHERE NUNOTA = 300")), 1100);
  EXPECT_DOUBLE_EQ(Num(QStringLiteral("SELECT PESOLIQ FROM TGAPCA WHERE NUNOTA = 301")), 600);
  EXPECT_EQ(Texto(QStringLiteral("SELECT STATUSNOTA FROM TGFCAB WHERE NUNOTA = 301")), QStringLiteral("L"));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// "Excluir Pesagem..." of the window: the weighing of the note found, with
// the delete right.
TEST_P(TruckWeighingTela, ExcluiPesagemDaJanela) {
  dm->PesagemManual = true;
  TfrmPrincipal principal(nullptr, &modelo);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  f->chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  f->mnuExclusaoPesagem->trigger();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Informe a Placa ou o Nº da nota."));
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->btnLocalizar->click();
  f->ediPesoBruto->setText(QStringLiteral("32000"));
  f->btnOK->click();
  ASSERT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100")).toInt(), 1);
  dm->CodUsuLogado = 5;
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=000100")};
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->mnuExclusaoPesagem->trigger();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Usuário sem permissão para excluir pesagem."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100")).toInt(), 1);
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=111111")};
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->mnuExclusaoPesagem->trigger();
  EXPECT_EQ(ui.script.Last().text, QString::fromUtf8("Exclusão efetuada com sucesso."));
  EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TGAPCA WHERE NUNOTA = 100")).toInt(), 0);
  EXPECT_TRUE(f->grpPesquisa->isEnabled());
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}


// The second weighing typed by hand: stored, then the entry romaneio it
// made printed on the default printer when the operator says so.
TEST_P(TruckWeighingTela, SegundaPesagemImprimeORomaneio) {
  RegistraFabricaDmNFE([](QObject* dono) { return new NFeNada(dono); });
  Exec(QStringLiteral("UPDATE TCSPSC SET KITSERVICOS = 'N' WHERE NUMCONTRATO = 10"));
  Exec(QStringLiteral("UPDATE TSIPAR SET TEXTO = '1' WHERE CHAVE = 'GERACAOROMANEIO' AND CODUSU = 0"));
  const QString porta = Impressora();
  // A user whose access letters allow typing the weight.
  Insere(QStringLiteral("TSIUSU"), {{"CODUSU", 6}, {"NOMEUSU", "BALANCEIRO"}, {"INTERNO", "x"}, {"CONTACESSO", "P"}});
  dm->SetaUsuarioLogado(6);
  dm->ListaAcessos = QStringList{QStringLiteral("TFRMPESAGEM=000100")};
  TfrmPrincipal principal(nullptr, &modelo);
  principal.show();
  TfrmPesagemCaminhao* f = Abre(principal);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->chkPesagemManual->isVisibleTo(f));
  f->chkPesagemManual->setChecked(true);
  ui::ScopedScript ui;
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->btnLocalizar->click();
  ASSERT_FALSE(f->ediPesoBruto->isReadOnly());
  f->ediPesoBruto->setText(QStringLiteral("32000"));
  f->btnOK->click();
  ASSERT_EQ(ui.script.Last().text, QStringLiteral("Pesagem efetuada com sucesso."));
  EXPECT_FALSE(QFile::exists(porta));  // nothing to print at the first weighing
  f->ediPlaca->setText(QStringLiteral("ABC1234"));
  f->btnLocalizar->click();
  f->ediTara->setText(QStringLiteral("12000"));
  ui.script.Push(ui::mrYes);
  f->btnOK->click();
  const QStringList textos = ui.script.Texts();
  const qsizetype sucesso = textos.indexOf(QStringLiteral("Pesagem efetuada com sucesso."), 1);
  ASSERT_GT(sucesso, 0) << textos.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(textos.value(sucesso + 1), QStringLiteral("Imprimir Romaneio de Entrada?"));
  const qint64 rom = Valor(QStringLiteral("SELECT NUNOTADEST FROM TGAPCA WHERE NUNOTA = 100 AND PESOLIQ > 0")).toLongLong();
  ASSERT_GT(rom, 0);
  ASSERT_NE(rom, 100);
  EXPECT_EQ(Le(porta), romaneio::TextoRomaneio(MontaRomaneio(*dm, rom, u'E')));
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

// "Impressão de Romaneio" from the menu: the romaneio notes listed, the
// chosen one previewed and printed from the preview and at once.
TEST_P(TruckWeighingTela, ImpressaoDeRomaneio) {
  const QString porta = Impressora();
  // A romaneio of note 100's weighing.
  Nota(700, 41, QStringLiteral("N"), {{"CODPARC", 5}, {"NUMNOTA", 55}});
  Item(700, 1, 7, 19400, 1, {{"CODVOL", "KG"}});
  Exec(QStringLiteral("UPDATE TGAPCA SET NUNOTADEST = 700 WHERE NUNOTA = 100"));
  Insere(QStringLiteral("TGAPCA"), {{"NUPESAGEM", 2}, {"NUNOTA", 100}, {"PESOBRUTO", 32000}, {"TARA", 12000},
                                    {"PESOLIQ", 20000}, {"NUNOTADEST", 700}});
  TfrmPrincipal principal(nullptr, &modelo);
  principal.resize(1100, 700);
  principal.show();
  auto* f = Abre<TfrmImpRomaneio>(principal, "TfrmImpRomaneio");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Impressão de Romaneio"));
  QApplication::processEvents();
  ASSERT_EQ(f->griNotas->rowCount(), 1);
  EXPECT_EQ(f->cmbImpressora->currentText(), QStringLiteral("EPSON"));
  ui::ScopedScript ui;
  f->btnImprimir->click();
  EXPECT_EQ(ui.script.Last().text, QStringLiteral("Nota de romaneio não encontrada."));
  f->griNotas->setCurrentCell(0, 0);
  dvtest::Foto(principal, "impressao_romaneio.png");
  QString previa;
  TfrmImpRomaneio::ExecutaPreview = [&](QDialog& d) {
    previa = f->prePreview->toPlainText();
    dvtest::Foto(d, "impressao_romaneio_previa.png");
    d.findChild<QPushButton*>(QStringLiteral("btnImprimirPreview"))->click();
    return d.result();
  };
  f->btnVisualizar->click();
  TfrmImpRomaneio::ExecutaPreview = [](QDialog& d) { return d.exec(); };
  EXPECT_TRUE(previa.contains(QStringLiteral("PESAGEM NRO: 2")));
  EXPECT_FALSE(previa.contains(QLatin1Char('\x1b')));
  const QByteArray esperado = romaneio::TextoRomaneio(MontaRomaneio(*dm, 700, u'E'));
  EXPECT_EQ(Le(porta), esperado);
  QFile::remove(porta);
  f->btnImprimir->click();
  EXPECT_EQ(ui.script.Last().text, QStringLiteral("Romaneio impresso."));
  EXPECT_EQ(Le(porta), esperado);
  principal.mdiArea->closeAllSubWindows();
  QApplication::processEvents();
}

DV_DB_TEST_SUITE(TruckWeighingTela);

}  // namespace pesagemTela_test
